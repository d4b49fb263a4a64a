#include "GeraEtiquetaProducao.h"

#include "Connections.h"
#include "Dialogs.h"
#include "Logging.h"
#include "MensagemPadrao.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

namespace labels {

namespace {

QMutex g_trava; // the print lock: one per process, never destroyed

QMutex g_numeradorMutex;
NumeradorCaixa g_numerador;

// Running jobs, so that the module can ask them to end before it goes.
QMutex g_jobsMutex;
QWaitCondition g_jobsMudou;
QSet<TGeraEtiquetaTesteira *> g_jobs;

QString umaLinha(QString texto)
{
    return texto.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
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

bool ConclusaoEtiqueta::aguardar(QDeadlineTimer prazo) const
{
    QMutexLocker lock(&m_mutex);
    const quint64 acordadas = m_acordadas;
    while (!m_terminado && m_acordadas == acordadas && !prazo.hasExpired())
        m_mudou.wait(&m_mutex, prazo);
    return m_terminado;
}

void ConclusaoEtiqueta::acordar()
{
    QMutexLocker lock(&m_mutex);
    ++m_acordadas;
    m_mudou.wakeAll();
}

TEtiqueta ConclusaoEtiqueta::etiqueta() const
{
    QMutexLocker lock(&m_mutex);
    return m_etiqueta;
}

bool ConclusaoEtiqueta::etiquetaImpressa() const
{
    QMutexLocker lock(&m_mutex);
    return m_impressa;
}

QStringList ConclusaoEtiqueta::numerosProduzidos() const
{
    QMutexLocker lock(&m_mutex);
    return m_numeros;
}

void ConclusaoEtiqueta::concluir(const TEtiqueta &etiqueta, bool impressa, const QStringList &numeros)
{
    QMutexLocker lock(&m_mutex);
    m_etiqueta = etiqueta;
    m_impressa = impressa;
    m_numeros = numeros;
    m_terminado = true;
    m_mudou.wakeAll();
}

// --- The job ---------------------------------------------------------------------------------

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta &etq, bool etqInterna)
    : etiqueta(etq), m_conclusao(std::make_shared<ConclusaoEtiqueta>())
{
    if (!etqInterna) {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.etiquetaInterna = false;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty())
        dataBaseNameThread = QStringLiteral("data_base");
    setObjectName(QStringLiteral("etiqueta"));
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira()
{
    wait();
}

ConclusaoEtiquetaPtr TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq, bool etqInterna)
{
    auto *job = new TGeraEtiquetaTesteira(etq, etqInterna);
    ConclusaoEtiquetaPtr conclusao = job->m_conclusao;
    {
        QMutexLocker lock(&g_jobsMutex);
        g_jobs.insert(job);
    }
    // The object is released by the user-interface thread's event loop once the job has ended,
    // whichever thread created it (the reading thread has no event loop of its own).
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (job->thread() != app->thread())
            job->moveToThread(app->thread());
    }
    connect(job, &QThread::finished, job, &QObject::deleteLater);
    job->start();
    return conclusao;
}

void TGeraEtiquetaTesteira::setNumeradorCaixa(NumeradorCaixa numerador)
{
    QMutexLocker lock(&g_numeradorMutex);
    g_numerador = std::move(numerador);
}

void TGeraEtiquetaTesteira::TerminaTodas()
{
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
            if (g_jobs.isEmpty())
                return true;
            if (prazo.hasExpired())
                return false;
            g_jobsMudou.wait(&g_jobsMutex, naInterface ? QDeadlineTimer(10) : prazo);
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

void TGeraEtiquetaTesteira::Termina()
{
    requestInterruption();
    QMutexLocker lock(&m_pausaMutex);
    m_pausa.wakeAll();
}

// Sleeps the weighing-confirmation pause; a request to end cuts it short.
bool TGeraEtiquetaTesteira::Pausa()
{
    QMutexLocker lock(&m_pausaMutex);
    const QDeadlineTimer prazo(kPausaConfirmacaoMs);
    while (!isInterruptionRequested() && !prazo.hasExpired())
        m_pausa.wait(&m_pausaMutex, prazo);
    return !isInterruptionRequested();
}

void TGeraEtiquetaTesteira::run()
{
    bool travou = false;
    try {
        if (!etiqueta.usaSpoolImpressora) {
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
            ++etiqueta.iteracaoEtiquetas;
            if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO")
                && (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
                etiqueta.numeroCaixa = GeraNumeroCaixa();
            validouEtq = true;
            etiqueta.retornoValidacaoTesteira = true;
            if (etiqueta.imprimeTesteira)
                EmitirEtiqueta();
            m_numeros << etiqueta.numeroCaixa;
            if (etiquetaImpressa || !etiqueta.imprimeTesteira)
                Pausa();
            else
                etiqueta.retornoValidacaoTesteira = false;
        }
    } catch (const ParadaSilenciosa &) {
    } catch (const std::exception &e) {
        qCWarning(lcLabels).noquote() << "trabalho de etiqueta encerrado:" << QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcLabels) << "trabalho de etiqueta encerrado por uma falha desconhecida";
    }
    if (travou)
        g_trava.unlock();
    // This thread's database sessions end with the job.
    db::Connections::closeThreadSessions();
    m_conclusao->concluir(etiqueta, etiquetaImpressa, m_numeros);
    QMutexLocker lock(&g_jobsMutex);
    g_jobs.remove(this);
    g_jobsMudou.wakeAll();
}

QString TGeraEtiquetaTesteira::GeraNumeroCaixa()
{
    NumeradorCaixa numerador;
    {
        QMutexLocker lock(&g_numeradorMutex);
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
    MostrarMensagem();
}

void TGeraEtiquetaTesteira::MostrarMensagem()
{
    const QString texto = mensagemSincronizada;
    const int fonte = tamanhoFonteMsg;
    const bool som = disparaSomErro;
    qCWarning(lcLabels).noquote() << "mensagem ao operador:" << umaLinha(texto);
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
        if (tentativas == 11)
            return QString();
        nome = base + agora().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        ++tentativas;
    }
    return nome;
}

QString PastaExportacao()
{
    return trumo::CaminhoTemporario() + QStringLiteral("TRUMO") + QDir::separator();
}

} // namespace labels
