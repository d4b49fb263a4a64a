// Label jobs and the label threads that run them: the queues, box numbering, copies, the pause
// after each, the operator's messages, the job's end and the export files' names.
#include "GeraEtiquetaProducao.h"

#include "Connections.h"
#include "Dialogs.h"
#include "Espera.h"
#include "LabelsLogging.h"
#include "MensagemPadrao.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QThread>

#include <atomic>
#include <deque>

namespace labels {

namespace {

QMutex g_trava; // the print lock: one per process, never destroyed
std::atomic<int> g_pausaMs {-1}; // set by setPausaConfirmacao; -1: the default or the environment's

// Guards g_numerador, which setNumeradorCaixa may replace while label threads are reading it.
QMutex g_numeradorMutex;
NumeradorCaixa g_numerador;

// Jobs queued or running, so that the module can ask them to end before it goes, and the label
// threads with the jobs each kind of thread waits for (g_jobsMutex guards it all).
QMutex g_jobsMutex;
// Woken whenever a job leaves g_jobs or a label thread gives up its place in a queue, the two
// changes AguardaTodas waits for.
QWaitCondition g_jobsMudou;
// Doesn't own the jobs: a pointer stays here from hand-over until the end of Execute, and the job
// is destroyed only after that, so whoever holds g_jobsMutex may use any entry.
QSet<TGeraEtiquetaTesteira *> g_jobs;

// A first-in, first-out queue with the number of label threads serving it. Both threads and
// pendentes change only under g_jobsMutex, which keeps the decision to start a thread consistent
// with a thread's decision to leave.
struct Fila
{
    explicit Fila(int m) : maximo(m) { }
    const int maximo; // label threads at most
    int threads = 0; // running
    std::deque<TGeraEtiquetaTesteira *> pendentes;
};
Fila g_filaPorta(TGeraEtiquetaTesteira::kThreadsPorta);
Fila g_filaSpool(TGeraEtiquetaTesteira::kThreadsSpool);

// A label thread: runs the jobs of its queue in order, keeping its database session from one job
// to the next, and ends (closing the session) when the queue is empty.
void trabalhador(Fila &fila)
{
    for (;;) {
        TGeraEtiquetaTesteira *job = nullptr;
        {
            // The lock covers only taking the job out; holding it during Execute would block every
            // hand-over, and Execute itself takes g_jobsMutex at its end.
            QMutexLocker lock(&g_jobsMutex);
            if (!fila.pendentes.empty()) {
                job = fila.pendentes.front();
                fila.pendentes.pop_front();
            }
        }
        if (job) {
            job->Execute();
            // Execute has already removed the job from g_jobs, so TerminaTodas can no longer reach
            // it. Callers keep reading the end through their shared ConclusaoEtiqueta.
            delete job;
            continue;
        }
        // Nothing left: the session goes before the thread counts as gone, so that nobody who
        // waited for the jobs finds it still open (a database to drop, a module to unload).
        db::Connections::closeThreadSessions();
        QMutexLocker lock(&g_jobsMutex);
        // The queue is looked at again because a job may have arrived while the sessions were
        // closing without the lock. entrega would then have counted this thread as running and
        // started no other, so leaving now would strand the job. The check and the decrement below
        // must stay under the same lock.
        if (!fila.pendentes.empty())
            continue;
        --fila.threads;
        g_jobsMudou.wakeAll();
        return;
    }
}

// Queues a job, starting a label thread for its queue when fewer than the queue's maximum run.
void entrega(TGeraEtiquetaTesteira *job, Fila &fila)
{
    QMutexLocker lock(&g_jobsMutex);
    g_jobs.insert(job);
    fila.pendentes.push_back(job);
    // With the spooler's maximum of 4, a fifth job handed over while four threads run just stays
    // in the queue; whichever thread finishes first takes it.
    if (fila.threads >= fila.maximo)
        return;
    // Counted before the thread starts, still under the lock, so that another hand-over can't
    // exceed the maximum and AguardaTodas can't see zero threads in between.
    ++fila.threads;
    QThread *thread = QThread::create([&fila] { trabalhador(fila); });
    thread->setObjectName(QStringLiteral("etiqueta"));
    // Released by the user-interface thread's event loop once it has ended, whichever thread
    // started it (the reading thread has no event loop of its own).
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Must happen before start and on this thread: a QObject can only be moved away by the
        // thread it currently belongs to. The deleteLater connected below then runs in the
        // application thread's event loop.
        if (thread->thread() != app->thread())
            thread->moveToThread(app->thread());
    }
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Keeps a message on one log line; each CR and each LF becomes its own space, so a CR LF pair
// leaves two.
QString umaLinha(QString texto)
{
    return texto.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Whether this thread's session of the alias is gone: a label that failed then failed for the
// database, not for itself or its printer.
bool sessaoPerdida(const QString &alias)
{
    try {
        return db::Connections::isBroken(db::Connections::database(alias));
    } catch (const std::exception &) {
        // A session that can't even be obtained counts as lost.
        return true;
    }
}

} // namespace

QMutex &TravaImpressao()
{
    return g_trava;
}

// --- Completion --------------------------------------------------------------------------------

bool ConclusaoEtiqueta::processoTerminado() const
{
    QMutexLocker lock(&m_mutex);
    return m_terminado;
}

// acordar() is recognised by its counter, not by the wake-up itself: a spurious wake-up leaves
// m_acordadas unchanged and the loop goes on waiting. The count is read on entry, so an acordar()
// made before this call doesn't cut the wait short.
bool ConclusaoEtiqueta::aguardar(QDeadlineTimer prazo) const
{
    QMutexLocker lock(&m_mutex);
    const quint64 acordadas = m_acordadas;
    while (!m_terminado && m_acordadas == acordadas && !prazo.hasExpired())
        trumo::AguardaCondicao(m_mudou, m_mutex, prazo);
    return m_terminado;
}

void ConclusaoEtiqueta::acordar()
{
    QMutexLocker lock(&m_mutex);
    ++m_acordadas;
    m_mudou.wakeAll();
}

// Before the end there is no record yet and a default one is returned; the other getters likewise
// give their initial values, so callers should check processoTerminado() first.
TEtiqueta ConclusaoEtiqueta::etiqueta() const
{
    QMutexLocker lock(&m_mutex);
    return m_etiqueta ? *m_etiqueta : TEtiqueta();
}

bool ConclusaoEtiqueta::etiquetaImpressa() const
{
    QMutexLocker lock(&m_mutex);
    return m_fim.impressa;
}

QString ConclusaoEtiqueta::causa() const
{
    QMutexLocker lock(&m_mutex);
    return m_fim.causa;
}

bool ConclusaoEtiqueta::falhaDaImpressora() const
{
    QMutexLocker lock(&m_mutex);
    return m_fim.falhaDaImpressora;
}

bool ConclusaoEtiqueta::interrompida() const
{
    QMutexLocker lock(&m_mutex);
    return m_fim.interrompida;
}

bool ConclusaoEtiqueta::sessaoPerdida() const
{
    QMutexLocker lock(&m_mutex);
    return m_fim.sessaoPerdida;
}

QStringList ConclusaoEtiqueta::numerosProduzidos() const
{
    QMutexLocker lock(&m_mutex);
    return m_numeros;
}

// Record, outcome and numbers are stored under one lock together with m_terminado, so a reader
// that sees the job ended sees all of them complete.
void ConclusaoEtiqueta::concluir(const TEtiqueta &etiqueta, const Fim &fim, const QStringList &numeros)
{
    QMutexLocker lock(&m_mutex);
    m_etiqueta = std::make_unique<TEtiqueta>(etiqueta);
    m_fim = fim;
    m_numeros = numeros;
    m_terminado = true;
    m_mudou.wakeAll();
}

// --- The job ---------------------------------------------------------------------------------

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta &etq)
    : etiqueta(etq), m_conclusao(std::make_shared<ConclusaoEtiqueta>())
{
    // A blank alias falls back to "data_base"; the name selects the session used for box numbering
    // and for the lost-session check.
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty())
        dataBaseNameThread = QStringLiteral("data_base");
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() = default;

ConclusaoEtiquetaPtr TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq)
{
    auto *job = new TGeraEtiquetaTesteira(etq);
    // Copied before the hand-over: once entrega has queued the job, a label thread may run and
    // delete it at any moment, so job must not be touched afterwards.
    ConclusaoEtiquetaPtr conclusao = job->m_conclusao;
    entrega(job, job->etiqueta.usaSpoolImpressora ? g_filaSpool : g_filaPorta);
    return conclusao;
}

ConclusaoEtiquetaPtr TGeraEtiquetaTesteira::Executa(const TEtiqueta &etq, const OpcoesExecucao &opcoes)
{
    TGeraEtiquetaTesteira job(etq);
    job.m_silenciosa = opcoes.silenciosa;
    job.m_mensagem = opcoes.mensagem;
    {
        // Registered by hand because this job skips entrega; Execute takes it out again before the
        // stack object goes.
        QMutexLocker lock(&g_jobsMutex);
        g_jobs.insert(&job);
    }
    if (opcoes.emExecucao)
        opcoes.emExecucao(&job);
    job.Execute();
    if (opcoes.emExecucao)
        opcoes.emExecucao(nullptr);
    return job.m_conclusao;
}

int TGeraEtiquetaTesteira::pausaConfirmacaoMs()
{
    // Order of precedence: a value set by setPausaConfirmacao (0 counts and means no pause), then
    // a valid non-negative environment value, then the constant. Setting a negative value returns
    // to the last two.
    if (const int dada = g_pausaMs.load(); dada >= 0)
        return dada;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TRUMO_LABEL_PAUSE_MS", &ok);
    return ok && ms >= 0 ? ms : kPausaConfirmacaoMs;
}

void TGeraEtiquetaTesteira::setNumeradorCaixa(NumeradorCaixa numerador)
{
    QMutexLocker lock(&g_numeradorMutex);
    g_numerador = std::move(numerador);
}

void TGeraEtiquetaTesteira::TerminaTodas()
{
    // Holding g_jobsMutex keeps every job in the set alive during the loop. Termina takes the
    // job's m_pausaMutex inside it, so code holding m_pausaMutex must never ask for g_jobsMutex.
    QMutexLocker lock(&g_jobsMutex);
    for (TGeraEtiquetaTesteira *job : std::as_const(g_jobs))
        job->Termina();
}

bool TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer prazo)
{
    QCoreApplication *app = QCoreApplication::instance();
    const bool naInterface = app && QThread::currentThread() == app->thread();
    for (;;) {
        {
            QMutexLocker lock(&g_jobsMutex);
            if (g_jobs.isEmpty() && g_filaPorta.threads == 0 && g_filaSpool.threads == 0)
                return true;
            if (prazo.hasExpired())
                return false;
            // On the user-interface thread the wait is cut into slices of 10 ms, with events
            // served between them after the lock is released. A job showing a message needs that
            // thread to finish, so one long wait here would leave both waiting for each other.
            trumo::AguardaCondicao(g_jobsMudou, g_jobsMutex, naInterface ? QDeadlineTimer(10) : prazo);
        }
        if (naInterface)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

int TGeraEtiquetaTesteira::emExecucao()
{
    QMutexLocker lock(&g_jobsMutex);
    return int(g_jobs.size());
}

int TGeraEtiquetaTesteira::threadsAtivas()
{
    QMutexLocker lock(&g_jobsMutex);
    return g_filaPorta.threads + g_filaSpool.threads;
}

void TGeraEtiquetaTesteira::setPausaConfirmacao(int ms)
{
    g_pausaMs = ms;
}

void TGeraEtiquetaTesteira::Termina()
{
    // The flag is atomic, yet it is set under the mutex: otherwise the request could fall between
    // Pausa's check and its wait, and the wake-up would be lost until the pause ran out.
    QMutexLocker lock(&m_pausaMutex);
    m_parar = true;
    m_pausa.wakeAll();
}

// Sleeps the weighing-confirmation pause; a request to end cuts it short.
bool TGeraEtiquetaTesteira::Pausa()
{
    QMutexLocker lock(&m_pausaMutex);
    const QDeadlineTimer prazo(pausaConfirmacaoMs());
    while (!isInterruptionRequested() && !prazo.hasExpired())
        trumo::AguardaCondicao(m_pausa, m_pausaMutex, prazo);
    return !isInterruptionRequested();
}

// Runs the job from lock to completion. Whatever ends the copies (all done, a stop request or an
// exception), control reaches the part below the try, which releases the print lock, publishes the
// end and takes the job out of g_jobs.
void TGeraEtiquetaTesteira::Execute()
{
    bool travou = false;
    try {
        if (!etiqueta.usaSpoolImpressora) {
            // Tried in steps of 100 ms so that a stop request is noticed while another job holds
            // the lock. In that case travou is still false and the lock is not released below.
            while (!g_trava.tryLock(100)) {
                if (isInterruptionRequested())
                    throw ParadaSilenciosa();
            }
            travou = true;
        }
        etiqueta.iteracaoEtiquetas = 0;
        if (etiqueta.qtdEtiquetas <= 0)
            etiqueta.qtdEtiquetas = 1;
        for (int copia = 0; copia < etiqueta.qtdEtiquetas; ++copia) {
            if (isInterruptionRequested())
                break;
            m_causa.clear();
            m_detalheImpressora.clear();
            m_falhaImpressora = false;
            ++etiqueta.iteracaoEtiquetas;
            // With 3 copies and the number "A1", the first copy keeps "A1" and the other two ask
            // for new numbers; with no number given, all three ask. "ISENTO" in any case is kept
            // for every copy.
            if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO")
                && (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
                etiqueta.numeroCaixa = GeraNumeroCaixa();
            validouEtq = true;
            etiqueta.retornoValidacaoTesteira = true;
            if (etiqueta.imprimeTesteira)
                EmitirEtiqueta();
            // Recorded whether or not the copy was printed; an entry is empty when numbering
            // failed.
            m_numeros << etiqueta.numeroCaixa;
            // A copy that was not meant to be printed also pauses; one whose printing failed goes
            // straight on to the next copy.
            if (etiquetaImpressa || !etiqueta.imprimeTesteira)
                Pausa();
            else
                etiqueta.retornoValidacaoTesteira = false;
        }
    } catch (const ParadaSilenciosa &) {
    } catch (const std::exception &e) {
        qCWarning(lcLabels).noquote() << "trabalho de etiqueta encerrado:" << QString::fromUtf8(e.what());
        // A message already kept by Mensagem takes precedence over the exception's text.
        if (m_causa.isEmpty())
            m_causa = QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcLabels) << "trabalho de etiqueta encerrado por uma falha desconhecida";
    }
    if (travou)
        g_trava.unlock();
    ConclusaoEtiqueta::Fim fim;
    fim.impressa = etiquetaImpressa;
    if (!etiquetaImpressa) {
        fim.causa = m_causa;
        // Joins both accounts: message "M" with detail "D" gives "M (D)", and a detail alone gives
        // "(D)".
        if (!m_detalheImpressora.isEmpty())
            fim.causa += (fim.causa.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("(")
                + m_detalheImpressora + QStringLiteral(")");
        fim.falhaDaImpressora = m_falhaImpressora;
        fim.interrompida = isInterruptionRequested();
        if (fim.causa.isEmpty() && fim.interrompida)
            fim.causa = QStringLiteral("trabalho encerrado antes da etiqueta");
    }
    // A session the server dropped is no use to the next job: it opens a new one.
    fim.sessaoPerdida = !etiquetaImpressa && sessaoPerdida(dataBaseNameThread);
    // Must follow the sessaoPerdida check above, which needs the broken session still in place.
    db::Connections::closeBrokenThreadSessions();
    // Published before the job leaves g_jobs, so once AguardaTodas returns true every job's end
    // can be read.
    m_conclusao->concluir(etiqueta, fim, m_numeros);
    QMutexLocker lock(&g_jobsMutex);
    g_jobs.remove(this);
    g_jobsMudou.wakeAll();
}

QString TGeraEtiquetaTesteira::GeraNumeroCaixa()
{
    NumeradorCaixa numerador;
    {
        QMutexLocker lock(&g_numeradorMutex);
        // Called on a copy, outside the mutex, so that numbering on the database doesn't hold up
        // other threads' numbering or setNumeradorCaixa.
        numerador = g_numerador;
    }
    if (!numerador) {
        qCWarning(lcLabels) << "nenhuma numeração de caixas: a cópia fica sem número";
        return QString();
    }
    try {
        return numerador(etiqueta.idLinhaProducao, dataBaseNameThread, &etiqueta.codigoFabricaCodBar);
    } catch (const std::exception &e) {
        qCWarning(lcLabels).noquote() << "numeração da caixa:" << QString::fromUtf8(e.what());
        return QString();
    }
}

void TGeraEtiquetaTesteira::Mensagem(const QString &texto, int fonte, bool som)
{
    mensagemSincronizada = texto;
    tamanhoFonteMsg = fonte;
    disparaSomErro = som;
    // Kept before choosing where the message goes, so the job's end carries the cause even when
    // nothing is shown.
    m_causa = umaLinha(texto);
    if (m_silenciosa) {
        qCInfo(lcLabels).noquote() << "nova tentativa sem êxito:" << m_causa;
        return;
    }
    if (m_mensagem) {
        qCWarning(lcLabels).noquote() << "mensagem ao operador:" << m_causa;
        m_mensagem(texto, fonte, som);
        return;
    }
    MostrarMensagem();
}

void TGeraEtiquetaTesteira::FalhaDaImpressora(const QString &detalhe)
{
    m_falhaImpressora = true;
    m_detalheImpressora = detalhe;
}

void TGeraEtiquetaTesteira::MostrarMensagem()
{
    const QString texto = mensagemSincronizada;
    const int fonte = tamanhoFonteMsg;
    const bool som = disparaSomErro;
    qCWarning(lcLabels).noquote() << "mensagem ao operador:" << umaLinha(texto);
    // The lambda captures locals by reference, which relies on this call returning only after it
    // has run. A failure to display is logged here and doesn't end the job.
    ui::runOnUiThread([&] {
        try {
            trumo::ExibeMensagemPadrao(texto, fonte, som);
        } catch (const std::exception &e) {
            qCWarning(lcLabels).noquote() << "mensagem não exibida:" << QString::fromUtf8(e.what());
        }
    });
}

// --- Export files ----------------------------------------------------------------------------

QString NumeroCaixaParaArquivo(const QString &numeroCaixa)
{
    QString nome = numeroCaixa;
    for (QChar &c : nome) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('_');
    }
    return nome;
}

QString NomeArquivoExportacao(const QString &pasta, const QString &numeroCaixa,
    const std::function<bool(const QString &)> &existe, const std::function<QDateTime()> &agora)
{
    const QString base = pasta + QStringLiteral("etiqueta_") + NumeroCaixaParaArquivo(numeroCaixa);
    QString nome = base;
    int tentativas = 0;
    while (existe(nome)) {
        // Each timed name is built from base again, not from the previous attempt. The plain name
        // and up to 11 timed ones are checked, so existe is called at most 12 times.
        if (tentativas == 11)
            return QString();
        nome = base + agora().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        ++tentativas;
    }
    return nome;
}

QString PastaExportacao()
{
    // The closing separator is required: NomeArquivoExportacao appends the file name directly to
    // the folder.
    return trumo::CaminhoTemporario() + QStringLiteral("TRUMO") + QDir::separator();
}

} // namespace labels
