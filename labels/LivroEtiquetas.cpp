// The label ledger at work: its thread, the live queue in box order under the workstation's print
// lock, labels made owed, and reprints, all kept in trumo_pcp.etiqueta_caixa.
#include "LivroEtiquetas.h"

#include "Connections.h"
#include "Dialogs.h"
#include "Errors.h"
#include "Espera.h"
#include "EtiquetaStatements.h"
#include "ImpressaoEstacao.h"
#include "LabelsLogging.h"
#include "MensagemPadrao.h"
#include "Query.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <utility>

namespace labels {

namespace {

// Connection alias used by every query here. Sessions belong to the calling thread, so the label
// thread works on its own and closes it when it ends.
const QString kAlias = QStringLiteral("Data_Base");

QString texto(const char *sql)
{
    return QString::fromUtf8(sql);
}

// The ledger's texts go into a column of 4,000 characters.
QString causaDoRegistro(const QString &causa)
{
    // left() counts UTF-16 units and returns a shorter text unchanged, so an overlong cause is cut
    // instead of making the statement fail on the column's length.
    return causa.left(4000);
}

// An unset, non-numeric or negative variable gives padrao. Zero is accepted, because for
// TRUMO_LABEL_MAX_LAG_MS it means that no label is ever too old.
int variavel(const char *nome, int padrao)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(nome, &ok);
    return ok && v >= 0 ? v : padrao;
}

// idLayout may be null: gravaImpressasPendentes has no layout to give. The explicit Real type lets
// the parameter be bound without a value.
void registraImpressa(double id, const QVariant &idLayout, bool reimpressao)
{
    db::Query q(kAlias);
    q.setSql(texto(reimpressao ? sql::EtiquetaReimpressa : sql::EtiquetaImpressa));
    q.setReal(QStringLiteral("id_lote_entrada"), id);
    q.setParam(QStringLiteral("id_layout_exp"), idLayout, db::ParamType::Real);
    q.execSql();
}

// A live label whose printer failed, still the box's.
void registraFalha(double id, const QString &causa)
{
    // The queue keeps this label, unlike after registraDevida: umaVolta calls this only while the
    // label still has retry time left.
    db::Query q(kAlias);
    q.setSql(texto(sql::EtiquetaFalhou));
    q.setReal(QStringLiteral("id_lote_entrada"), id);
    q.setText(QStringLiteral("causa"), causaDoRegistro(causa));
    q.execSql();
}

// A label no longer the box's at the printer, or one that cannot be made: owed, with why.
void registraDevida(double id, const QString &causa, bool tentativa)
{
    // tentativa tells whether the printer or the label maker was really tried this time; a label
    // given up for its age or for a newer one passes false.
    db::Query q(kAlias);
    q.setSql(texto(sql::EtiquetaFicaDevida));
    q.setReal(QStringLiteral("id_lote_entrada"), id);
    q.setText(QStringLiteral("causa"), causaDoRegistro(causa));
    q.setInteger(QStringLiteral("tentativa"), tentativa ? 1 : 0);
    q.execSql();
}

// The workstation's print lock, held for one label and released on the session that took it: a
// session that went took its lock with it, and another session does not own it.
class Trava
{
public:
    // Construction does not guarantee the lock: when another session holds it, the object exists
    // with travou() false, and callers must test that before printing.
    explicit Trava(const QString &estacao) : m_estacao(estacao)
    {
        db::Query q(kAlias);
        q.setSql(texto(sql::TravaEtiquetas));
        q.setText(QStringLiteral("estacao"), estacao);
        q.open();
        m_travou = q.field(QStringLiteral("travou")).toBool();
        // The session key is noted only when the lock was obtained; the destructor compares it to
        // learn whether the session that owns the lock is still the current one.
        if (m_travou)
            m_sessao = db::Connections::sessionKey(kAlias);
    }
    ~Trava()
    {
        if (!m_travou)
            return;
        // An exception leaving a destructor ends the program, and this one also runs while a
        // database error unwinds the stack, so a failed release is only logged.
        try {
            if (db::Connections::sessionKey(kAlias) != m_sessao)
                return;
            db::Query q(kAlias);
            q.setSql(texto(sql::LiberaEtiquetas));
            q.setText(QStringLiteral("estacao"), m_estacao);
            q.open();
        } catch (const std::exception &e) {
            // A session that is gone took its lock with it.
            qCInfo(lcLabels).noquote() << "trava das etiquetas não liberada:" << e.what();
        }
    }
    // A copy would release the same lock a second time, and the first release would end the
    // protection too early.
    Trava(const Trava &) = delete;
    Trava &operator=(const Trava &) = delete;
    bool travou() const { return m_travou; }

private:
    QString m_estacao;
    QString m_sessao;
    bool m_travou = false;
};

// What one attempt at a label came to.
struct Impressao
{
    // At most one of the three flags is set. All false means the label itself could not be made,
    // and causa says why. The brace returns in imprime rely on this field order; layout is filled
    // only for a printed label.
    bool impressa = false;
    bool falhaDaImpressora = false;
    bool interrompida = false;
    QString causa;
    QVariant layout;
};

// Prints one label, from the job kept for it or one rebuilt from its stock entry, on this thread
// and its session. A session lost on the way is thrown: the label stays as it was.
Impressao imprime(double id, const QVariant &idLayout, const TEtiqueta *guardada, const QString &porta,
    const QString &numero, const TGeraEtiquetaTesteira::OpcoesExecucao &opcoes)
{
    TEtiqueta etiqueta;
    if (guardada) {
        // Works on a copy, so the port override below does not change the kept job, which a retry
        // will use again.
        etiqueta = *guardada;
    } else {
        try {
            etiqueta = EtiquetaDaEntrada(id, idLayout, kAlias);
            // A rebuilt label is for one box, so one copy is printed whatever quantity the stock
            // entry yields.
            etiqueta.qtdEtiquetas = 1;
        } catch (const trumo::DatabaseError &e) {
            // A lost connection says nothing about the label, so it goes up to the caller and the
            // row stays unchanged. Any other database error is taken as the label's own fault and
            // makes it owed.
            if (e.connectionLost())
                throw;
            return {false, false, false, e.message(), {}};
        } catch (const trumo::Error &e) {
            return {false, false, false, e.message(), {}};
        }
    }
    if (!porta.isEmpty())
        etiqueta.portaImpressora = porta;
    // Executa's conclusion is read in a fixed order: printed comes first, so a label that did come
    // out counts as printed even if the session was lost meanwhile and is not printed again.
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::Executa(etiqueta, opcoes);
    if (fim->etiquetaImpressa())
        return {true, false, false, {}, etiqueta.idLayoutImpressao};
    if (fim->interrompida())
        return {false, false, true, fim->causa(), {}};
    // Raised as a lost connection so that it takes the same path as a failed query: in the label
    // thread, trabalha drops the session, pauses and takes the label up again.
    if (fim->sessaoPerdida())
        throw trumo::DatabaseError(
            QStringLiteral("sessão perdida durante a etiqueta da caixa ") + numero, {}, {}, true);
    // The cause must not be empty, because impressora() reads an empty text as a printer that
    // works again.
    const QString causa = fim->causa().isEmpty() ? QStringLiteral("etiqueta não impressa") : fim->causa();
    return {false, fim->falhaDaImpressora(), false, causa, {}};
}

} // namespace

// Fills only the retry time, the maximum lag and the queue warning limit, keeping the struct's own
// defaults as fallback. The station and the printer port are left for the caller.
ConfiguracaoLivro ConfiguracaoLivroDoAmbiente()
{
    ConfiguracaoLivro c;
    c.retentativaMs = variavel("TRUMO_LABEL_RETRY_MS", c.retentativaMs);
    c.atrasoMaximoMs = variavel("TRUMO_LABEL_MAX_LAG_MS", c.atrasoMaximoMs);
    c.limiteFila = variavel("TRUMO_LABEL_QUEUE_WARN", c.limiteFila);
    return c;
}

// Doubles from 500 ms up to a ceiling of 5 s: 0 gives 500, then 1000, 2000, 4000 and 5000, where
// it stays.
int LivroEtiquetas::proximaPausaImpressoraMs(int anterior)
{
    return anterior <= 0 ? 500 : std::min(anterior * 2, 5000);
}

// The run number is random, from 1 to INT_MAX - 1, and marks the rows this run queued. Two live
// runs could draw the same one; travaExecucao logs a warning when its lock is already taken.
LivroEtiquetas::LivroEtiquetas(QObject *parent)
    : QObject(parent), m_execucao(int(QRandomGenerator::system()->bounded(1, INT_MAX)))
{
}

// The thread works on this object's members, so it must have ended before they are destroyed.
LivroEtiquetas::~LivroEtiquetas()
{
    para();
}

// The first call with a station name starts the thread; later calls only replace the settings,
// which the thread copies at the start of its next round. After para() no thread is started again.
void LivroEtiquetas::configura(const ConfiguracaoLivro &configuracao)
{
    QMutexLocker lock(&m_mutex);
    m_configuracao = configuracao;
    m_novidade = true;
    m_mudou.wakeAll();
    if (m_thread || m_parar || configuracao.estacao.isEmpty())
        return;
    m_thread = QThread::create([this] { trabalha(); });
    m_thread->setObjectName(QStringLiteral("etiquetas"));
    m_thread->start();
}

ConfiguracaoLivro LivroEtiquetas::configuracao() const
{
    QMutexLocker lock(&m_mutex);
    return m_configuracao;
}

// Keeps the finished job in memory ahead of confirma. When kTrabalhosGuardados jobs are already
// held, this one is not stored, and the label is later rebuilt from its stock entry, so the limit
// costs time and not labels.
void LivroEtiquetas::entrega(double idLoteEntrada, const TEtiqueta &etiqueta)
{
    QMutexLocker lock(&m_mutex);
    m_ultimaEntrega = idLoteEntrada;
    if (m_trabalhos.size() < kTrabalhosGuardados)
        m_trabalhos[idLoteEntrada] = etiqueta;
}

// Wakes the thread to look at the ledger; the row there, not this call, decides what prints. The
// count rises only for the id last passed to entrega, and the signal goes out after the mutex is
// released.
void LivroEtiquetas::confirma(double idLoteEntrada)
{
    int aguardando = -1;
    {
        QMutexLocker lock(&m_mutex);
        if (m_trabalhos.count(idLoteEntrada))
            m_confirmados.insert(idLoteEntrada);
        // The label thread may be busy with a label for a while: the queue's length is told now,
        // and counted again from the ledger by the thread.
        if (idLoteEntrada == m_ultimaEntrega)
            aguardando = ++m_aguardando;
        m_novidade = true;
        m_mudou.wakeAll();
    }
    if (aguardando >= 0)
        emit aguardandoMudou(aguardando);
}

// Drops only what is held in memory. The ledger is not touched, so a row already queued there
// would still be printed, from its stock entry.
void LivroEtiquetas::retira(double idLoteEntrada)
{
    QMutexLocker lock(&m_mutex);
    m_trabalhos.erase(idLoteEntrada);
    m_confirmados.erase(idLoteEntrada);
}

// Adds to the requests still open. The thread serves them one per round, and only when no live
// label waits.
void LivroEtiquetas::reimprime(const QList<double> &idsLoteEntrada)
{
    QMutexLocker lock(&m_mutex);
    m_reimprimir.insert(idsLoteEntrada.begin(), idsLoteEntrada.end());
    m_novidade = true;
    m_mudou.wakeAll();
}

int LivroEtiquetas::pendentes() const
{
    QMutexLocker lock(&m_mutex);
    return m_pendentes;
}

int LivroEtiquetas::aguardando() const
{
    QMutexLocker lock(&m_mutex);
    return m_aguardando;
}

QString LivroEtiquetas::falhaImpressora() const
{
    QMutexLocker lock(&m_mutex);
    return m_falhaImpressora;
}

// Stops the thread and waits for it, however long the current job takes to end. Taking m_thread
// out under the mutex makes a second call return at once.
void LivroEtiquetas::para()
{
    QThread *thread = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_parar = true;
        // A job already running is told to end here; one that starts later finds m_parar set in
        // the emExecucao callback. Both happen under the mutex, so neither order misses the stop.
        if (m_emExecucao)
            m_emExecucao->Termina();
        m_mudou.wakeAll();
        thread = std::exchange(m_thread, nullptr);
    }
    if (!thread)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    const bool naInterface = app && QThread::currentThread() == app->thread();
    // On the interface thread the wait is cut into 10 ms slices with events handled in between, so
    // windows and queued calls keep working while the last job ends. Other threads simply block.
    while (!thread->wait(naInterface ? 10 : 1000)) {
        if (naInterface)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete thread;
}

// Negative ms waits without limit. The loop absorbs wakes that are not for this wait. As
// m_novidade is cleared only at the start of a round, news that came during the round ends the
// wait at once. Returns false when stopping.
bool LivroEtiquetas::espera(int ms, bool porNovidade)
{
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer prazo = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    while (!m_parar && !(porNovidade && m_novidade) && !prazo.hasExpired())
        trumo::AguardaCondicao(m_mudou, m_mutex, prazo);
    return !m_parar;
}

// exchange returns the old values, so each signal is emitted only on a change. Emission is outside
// the mutex because a directly connected slot may call pendentes() or aguardando(), which lock it.
void LivroEtiquetas::publica(int pendentes, int aguardando)
{
    bool mudouPendentes = false, mudouAguardando = false;
    {
        QMutexLocker lock(&m_mutex);
        mudouPendentes = std::exchange(m_pendentes, pendentes) != pendentes;
        mudouAguardando = std::exchange(m_aguardando, aguardando) != aguardando;
    }
    if (mudouPendentes)
        emit pendentesMudaram(pendentes);
    if (mudouAguardando)
        emit aguardandoMudou(aguardando);
}

// An empty text means the printer works. The comparison keeps repeated failures with the same
// cause from signalling again on every retry.
void LivroEtiquetas::impressora(const QString &falha)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_falhaImpressora == falha)
            return;
        m_falhaImpressora = falha;
    }
    if (falha.isEmpty())
        qCInfo(lcLabels) << "a impressora imprime novamente";
    emit impressoraMudou(falha);
}

// The job's message goes to the operator without holding the job: printing goes on as soon as the
// printer answers, whether or not the message was closed. One message window at a time, and one
// per printer outage; the rest are logged.
TGeraEtiquetaTesteira::OpcoesExecucao LivroEtiquetas::opcoes()
{
    TGeraEtiquetaTesteira::OpcoesExecucao o;
    o.emExecucao = [this](TGeraEtiquetaTesteira *job) {
        QMutexLocker lock(&m_mutex);
        m_emExecucao = job;
        if (job && m_parar)
            job->Termina();
    };
    // Read once per job, before it runs: if an outage is already known, this job's messages go
    // only to the log.
    const bool jaAvisada = !falhaImpressora().isEmpty();
    o.mensagem = [jaAvisada, aberta = m_mensagemAberta](const QString &texto, int fonte, bool som) {
        // The order matters: when the outage is already known, the exchange is skipped and the
        // flag stays free. Otherwise the exchange claims the one window, and the posted call frees
        // it after the message closes or fails.
        if (jaAvisada || aberta->exchange(true)) {
            qCInfo(lcLabels).noquote() << "mensagem não repetida ao operador:" << texto.simplified();
            return;
        }
        ui::postToUiThread([texto, fonte, som, aberta] {
            try {
                trumo::ExibeMensagemPadrao(texto, fonte, som);
            } catch (const std::exception &e) {
                qCWarning(lcLabels).noquote() << "mensagem não exibida:" << QString::fromUtf8(e.what());
            }
            *aberta = false;
        });
    };
    return o;
}

// The run's lock lives in the database session, so it is taken again whenever the session key has
// changed. If it was refused, m_execucaoTravada stays false and the next round asks again.
void LivroEtiquetas::travaExecucao()
{
    const QString sessao = db::Connections::sessionKey(kAlias);
    if (m_execucaoTravada && sessao == m_sessaoExecucao)
        return;
    db::Query q(kAlias);
    q.setSql(texto(sql::TravaExecucao));
    q.setInteger(QStringLiteral("execucao"), m_execucao);
    q.open();
    m_execucaoTravada = q.field(QStringLiteral("travou")).toBool();
    m_sessaoExecucao = sessao;
    if (!m_execucaoTravada)
        qCWarning(lcLabels) << "a execução" << m_execucao << "das etiquetas já é de outra sessão";
}

// Each round settles the run lock, then printed labels not yet recorded, then one label, and waits
// according to the result. Settings are copied per round, so no mutex is held during database or
// printer work.
void LivroEtiquetas::trabalha()
{
    int pausaBanco = 0;
    bool varrida = false;
    ConfiguracaoLivro configuracao;
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_parar)
                break;
            m_novidade = false;
            configuracao = m_configuracao;
        }
        // varrida is set only after the sweep has succeeded, so a database error here repeats it
        // next round. The run lock comes first, before any row is swept or printed under this
        // run's number.
        try {
            travaExecucao();
            if (!varrida) {
                // What an earlier run queued and never printed is no box's at the printer now.
                db::Query q(kAlias);
                q.setSql(texto(sql::DevidasDeExecucoesEncerradas));
                q.setText(QStringLiteral("estacao"), configuracao.estacao);
                q.setInteger(QStringLiteral("execucao"), m_execucao);
                q.setText(QStringLiteral("causa"), QStringLiteral("não impressa na execução anterior da estação"));
                q.execSql();
                m_contarDevidas = true;
                if (q.rowsAffected() > 0)
                    qCWarning(lcLabels).noquote()
                        << q.rowsAffected() << "etiquetas de uma execução anterior ficam devidas";
                varrida = true;
            }
            // Must precede umaVolta: a label that printed but could not be recorded is still
            // queued in the ledger and would otherwise be chosen and printed again.
            gravaImpressasPendentes();
            const Resultado r = umaVolta(configuracao);
            // Reset only after a complete round, so repeated database errors lengthen the pause
            // from 250 ms through 500, 1000, 2000 and 4000 to 5000.
            pausaBanco = 0;
            switch (r.passo) {
            case Passo::Impressa:
            case Passo::Devida:
            case Passo::Interrompida:
                break;
            case Passo::FalhaDaImpressora:
                // A newer label ends the wait: this one is then owed, and the new one goes first.
                espera(r.esperaMs, true);
                break;
            case Passo::Ocupada:
                // Another station of this workstation prints now.
                espera(100, false);
                break;
            case Passo::Nenhuma:
                // The owed count is the workstation's: others change it too.
                espera(5000, true);
                break;
            }
        } catch (const std::exception &e) {
            // The database: the session is dropped and a new one tried after a growing pause;
            // the label in hand stays as it was.
            pausaBanco = pausaBanco == 0 ? 250 : std::min(pausaBanco * 2, 5000);
            qCWarning(lcLabels).noquote()
                << "etiquetas: banco de dados indisponível:" << QString::fromUtf8(e.what()).simplified();
            db::Connections::closeBrokenThreadSessions();
            espera(pausaBanco, false);
        }
    }
    // What this run leaves unprinted is no box's at the printer any more.
    try {
        // Recorded before the rest is marked owed; otherwise labels that did print would be listed
        // as owed. If this throws, the marking is skipped too.
        gravaImpressasPendentes();
        db::Query q(kAlias);
        q.setSql(texto(sql::DevidasDaExecucao));
        q.setText(QStringLiteral("estacao"), configuracao.estacao);
        q.setInteger(QStringLiteral("execucao"), m_execucao);
        q.setText(QStringLiteral("causa"), QStringLiteral("a estação foi encerrada antes de imprimi-la"));
        q.execSql();
    } catch (const std::exception &e) {
        // The next start of the workstation finds them: this run's lock goes with its session.
        qCWarning(lcLabels).noquote() << "etiquetas da execução não marcadas devidas:" << e.what();
    }
    db::Connections::closeThreadSessions();
}

void LivroEtiquetas::gravaImpressasPendentes()
{
    // Works from a copy so the mutex is not held during the writes. Each id is erased only after
    // its own write, so a failure midway keeps the remaining ones for the next round.
    std::map<double, bool> impressas;
    {
        QMutexLocker lock(&m_mutex);
        impressas = m_impressasNaoGravadas;
    }
    for (const auto &[id, reimpressao] : impressas) {
        registraImpressa(id, QVariant(), reimpressao);
        QMutexLocker lock(&m_mutex);
        m_impressasNaoGravadas.erase(id);
    }
}

// Handles at most one label. It publishes the counts, chooses the next live label, gives it up if
// it is too late, and otherwise prints and records it under the print lock. Reprints get a turn
// only when the live queue is empty.
LivroEtiquetas::Resultado LivroEtiquetas::umaVolta(const ConfiguracaoLivro &configuracao)
{
    if (configuracao.estacao.isEmpty())
        return {};
    db::Query proxima(kAlias);
    proxima.setSql(texto(sql::ProximaEtiquetaViva));
    proxima.setText(QStringLiteral("estacao"), configuracao.estacao);
    proxima.setInteger(QStringLiteral("execucao"), m_execucao);
    proxima.open();
    const int aguardando = proxima.field(QStringLiteral("aguardando")).toInt();
    // The owed count grows with the day: it is counted again when this ledger changed it, and
    // every few seconds for the others' changes, not for every label.
    int pendentes = this->pendentes();
    // Recounts on the first round, after a reprint, or when the last count is over 2 s old. Other
    // rounds reuse the published number, which fazDevida keeps in step.
    if (m_contarDevidas || !m_devidasContadas.isValid() || m_devidasContadas.hasExpired(2000)) {
        pendentes = EtiquetasDevidas(configuracao.estacao);
        m_devidasContadas.start();
        m_contarDevidas = false;
    }
    publica(pendentes, aguardando);
    if (proxima.field(QStringLiteral("id_lote_entrada")).isNull()) {
        {
            // A confirmed job whose row left the queue was dealt with elsewhere (made owed).
            QMutexLocker lock(&m_mutex);
            // Dropping the kept jobs loses no label: one that still turns up in the queue is
            // rebuilt from its stock entry.
            for (const double id : m_confirmados)
                m_trabalhos.erase(id);
            m_confirmados.clear();
        }
        return umaReimpressao(configuracao);
    }
    const double id = proxima.field(QStringLiteral("id_lote_entrada")).toDouble();
    const QString numero = proxima.field(QStringLiteral("numero_caixa")).toString();
    const QVariant idLayout = proxima.field(QStringLiteral("id_layout_exp"));
    const qint64 idade = proxima.field(QStringLiteral("idade_ms")).toLongLong();
    const auto esquece = [&] {
        QMutexLocker lock(&m_mutex);
        m_trabalhos.erase(id);
        m_confirmados.erase(id);
    };
    // The ledger is written first; if that throws, the memory still matches the row. The counts
    // are then adjusted without a new query: with 3 owed and 2 waiting, 4 and 1 are published.
    const auto fazDevida = [&](const QString &causa, bool tentativa) {
        registraDevida(id, causa, tentativa);
        publica(pendentes + 1, std::max(0, aguardando - 1));
        esquece();
        m_falhaViva = {};
        qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numero << "fica devida:" << causa;
        return Resultado {Passo::Devida};
    };

    // A failure noted for another label is forgotten. If this same label failed before, it is
    // given up when a newer one waits (aguardando counts this one too, hence > 1) or its retry
    // time is over. No attempt is counted, as none was made this round.
    if (m_falhaViva.id != id)
        m_falhaViva = {};
    else if (aguardando > 1 || m_falhaViva.desde.elapsed() >= configuracao.retentativaMs)
        return fazDevida(m_falhaViva.causa, false);
    // Checked before taking the lock and printing, since a late label could land on another box.
    // Zero turns the limit off.
    if (configuracao.atrasoMaximoMs > 0 && idade > configuracao.atrasoMaximoMs)
        return fazDevida(QStringLiteral("etiqueta com %1 ms de atraso, além do máximo de %2 ms")
                             .arg(idade)
                             .arg(configuracao.atrasoMaximoMs),
            false);

    // Held until this method returns, so printing and its record both happen before another
    // station of the workstation can take a turn.
    const Trava trava(configuracao.estacao);
    if (!trava.travou())
        return {Passo::Ocupada};
    // Copied out under the mutex, because printing may take seconds and entrega, confirma and
    // retira need the mutex meanwhile.
    std::optional<TEtiqueta> guardada;
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_trabalhos.find(id); it != m_trabalhos.end())
            guardada = it->second;
    }
    const Impressao i
        = imprime(id, idLayout, guardada ? &*guardada : nullptr, configuracao.portaImpressora, numero, opcoes());
    if (i.impressa) {
        esquece();
        m_falhaViva = {};
        // Only a printed live label resets the pause; a label made owed leaves it, so the next one
        // in the same outage goes on from the longer pause.
        m_pausaImpressora = 0;
        try {
            registraImpressa(id, i.layout, false);
        } catch (...) {
            // Printed: never again, even if the database cannot be told now.
            QMutexLocker lock(&m_mutex);
            // false marks it as a live print, not a reprint. The rethrow lets trabalha replace the
            // session, after which gravaImpressasPendentes writes the record before any label is
            // chosen.
            m_impressasNaoGravadas[id] = false;
            throw;
        }
        impressora(QString());
        qCInfo(lcLabels).noquote() << "etiqueta da caixa" << numero << "impressa";
        return {Passo::Impressa};
    }
    // The row stays queued and untouched; when the ledger is stopping, trabalha marks it owed on
    // its way out.
    if (i.interrompida)
        return {Passo::Interrompida};
    // Trying again would not cure a label that cannot be made, so it is owed at once and the queue
    // moves on.
    if (!i.falhaDaImpressora)
        return fazDevida(i.causa, true);

    // The retry clock starts at the first failure and is not restarted by later ones, so the retry
    // time bounds the whole series of attempts.
    if (m_falhaViva.id != id) {
        m_falhaViva.id = id;
        m_falhaViva.desde.start();
    }
    m_falhaViva.causa = i.causa;
    impressora(i.causa);
    // Tested again because the attempt itself took time. With a retry time of 0 the first failure
    // already makes the label owed.
    if (aguardando > 1 || m_falhaViva.desde.elapsed() >= configuracao.retentativaMs)
        return fazDevida(i.causa, true);
    registraFalha(id, i.causa);
    qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numero << "não impressa, a impressora:" << i.causa;
    m_pausaImpressora = proximaPausaImpressoraMs(m_pausaImpressora);
    // The wait is the pause, cut to the time left: with 3000 ms allowed, 1700 ms gone and a pause
    // of 2000, it waits 1300. The minimum of 1 matters because a negative wait would have no limit
    // in espera.
    const qint64 resta = configuracao.retentativaMs - m_falhaViva.desde.elapsed();
    return {Passo::FalhaDaImpressora, int(std::clamp<qint64>(resta, 1, m_pausaImpressora))};
}

// Serves one request per call, so a live label can go between two reprints. The id stays in the
// set until its outcome is known; a busy lock, an interruption or an exception leaves it for a
// later round.
LivroEtiquetas::Resultado LivroEtiquetas::umaReimpressao(const ConfiguracaoLivro &configuracao)
{
    double id = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_reimprimir.empty())
            return {};
        id = *m_reimprimir.begin();
    }
    const ResultadoReimpressao r = ReimprimeEtiquetaDevida(configuracao, id, opcoes());
    m_contarDevidas = true;
    Passo passo = Passo::Impressa;
    bool fim = false;
    int impressas = 0, naoImpressas = 0;
    {
        QMutexLocker lock(&m_mutex);
        switch (r.resultado) {
        case Reimpressao::Ocupada:
            return {Passo::Ocupada};
        case Reimpressao::Interrompida:
            return {Passo::Interrompida};
        case Reimpressao::Impressa:
            ++m_reimpressas;
            m_reimprimir.erase(id);
            // Printed but not recorded: kept with true, for a reprint, so gravaImpressasPendentes
            // writes it later without printing again.
            if (!r.gravada)
                m_impressasNaoGravadas[id] = true;
            break;
        // Counted neither as printed nor as failed, since nothing was left to print for it.
        case Reimpressao::NaoDevida:
            m_reimprimir.erase(id);
            break;
        case Reimpressao::FalhaDaEtiqueta:
            ++m_naoReimpressas;
            m_reimprimir.erase(id);
            passo = Passo::Devida;
            break;
        case Reimpressao::FalhaDaImpressora:
            // The rest would fail the same way: the operator asks again once it is mended.
            m_naoReimpressas += int(m_reimprimir.size());
            m_reimprimir.clear();
            passo = Passo::Devida;
            break;
        }
        if (m_reimprimir.empty()) {
            fim = true;
            impressas = std::exchange(m_reimpressas, 0);
            naoImpressas = std::exchange(m_naoReimpressas, 0);
        }
    }
    // Only a print or a printer failure says something about the printer. For the other outcomes
    // the current text is passed back, which changes nothing and emits no signal.
    impressora(r.resultado == Reimpressao::FalhaDaImpressora ? r.causa
            : r.resultado == Reimpressao::Impressa           ? QString()
                                                             : falhaImpressora());
    if (fim) {
        qCInfo(lcLabels).noquote() << "reimpressão concluída:" << impressas << "impressas," << naoImpressas
                                   << "não impressas";
        emit reimpressaoConcluida(impressas, naoImpressas);
    }
    return {passo};
}

// Runs on the calling thread and its session. The owed row is read after the lock is taken, so two
// stations of the workstation cannot both find it owed and print it. Database errors outside the
// record of a print are thrown to the caller.
ResultadoReimpressao ReimprimeEtiquetaDevida(
    const ConfiguracaoLivro &configuracao, double idLoteEntrada, const TGeraEtiquetaTesteira::OpcoesExecucao &opcoes)
{
    ResultadoReimpressao r;
    const Trava trava(configuracao.estacao);
    if (!trava.travou()) {
        r.resultado = Reimpressao::Ocupada;
        return r;
    }
    db::Query q(kAlias);
    q.setSql(texto(sql::EtiquetaDevida));
    q.setReal(QStringLiteral("id_lote_entrada"), idLoteEntrada);
    q.setText(QStringLiteral("estacao"), configuracao.estacao);
    q.open();
    if (q.isEmpty())
        return r;
    r.numeroCaixa = q.field(QStringLiteral("numero_caixa")).toString();
    const Impressao i = imprime(idLoteEntrada, q.field(QStringLiteral("id_layout_exp")), nullptr,
        configuracao.portaImpressora, r.numeroCaixa, opcoes);
    if (i.impressa) {
        r.resultado = Reimpressao::Impressa;
        // Printed: recorded, on a new session if this one went meanwhile.
        for (int tentativa = 1;; ++tentativa) {
            try {
                registraImpressa(idLoteEntrada, i.layout, true);
                r.gravada = true;
                break;
            } catch (const trumo::DatabaseError &e) {
                // Only a lost connection is worth another try, three in all. After that gravada
                // stays false and causa holds the reason; the label did print, so the caller must
                // record it and not print it again.
                if (!e.connectionLost() || tentativa == 3) {
                    r.causa = e.message();
                    break;
                }
                db::Connections::closeBrokenThreadSessions();
            }
        }
        qCInfo(lcLabels).noquote() << "etiqueta da caixa" << r.numeroCaixa << "reimpressa";
        return r;
    }
    if (i.interrompida) {
        r.resultado = Reimpressao::Interrompida;
        return r;
    }
    r.resultado = i.falhaDaImpressora ? Reimpressao::FalhaDaImpressora : Reimpressao::FalhaDaEtiqueta;
    r.causa = i.causa;
    registraDevida(idLoteEntrada, i.causa, true);
    qCWarning(lcLabels).noquote() << "etiqueta da caixa" << r.numeroCaixa << "não reimpressa:" << i.causa;
    return r;
}

// Despite its name it inserts either state. Without a failure text the row is queued ("fila")
// under this run's number with 0 attempts; with one it is owed ("devida"), bound to no run, with 1
// attempt.
void RegistraEtiquetaDevida(double idLoteEntrada, const QString &numeroCaixa, const QString &estacao,
    int idLinhaProducao, const QVariant &idLayout, int execucao, const QString &falha)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::InsereEtiquetaCaixa));
    q.setReal(QStringLiteral("id_lote_entrada"), idLoteEntrada);
    q.setText(QStringLiteral("numero_caixa"), numeroCaixa);
    q.setText(QStringLiteral("estacao"), estacao);
    q.setReal(QStringLiteral("id_linha_producao"), idLinhaProducao);
    q.setParam(QStringLiteral("id_layout_exp"), idLayout, db::ParamType::Real);
    const bool falhou = !falha.isEmpty();
    q.setText(QStringLiteral("situacao"), falhou ? QStringLiteral("devida") : QStringLiteral("fila"));
    q.setParam(QStringLiteral("execucao"), falhou ? QVariant() : QVariant(execucao), db::ParamType::Integer);
    q.setInteger(QStringLiteral("tentativas"), falhou ? 1 : 0);
    q.setText(QStringLiteral("causa"), causaDoRegistro(falha));
    q.execSql();
}

// The port is looked up by station within the session's company, so the same station name in
// another company does not answer.
QString PortaImpressoraDaEstacao(const QString &estacao)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::PortaImpressoraEstacao));
    q.setReal(QStringLiteral("codigo_empresa"), trumo::EmpresaSessao());
    q.setText(QStringLiteral("estacao"), estacao);
    q.open();
    return q.field(QStringLiteral("porta_impressora_1")).toString();
}

int EtiquetasDevidas(const QString &estacao)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::EtiquetasDevidas));
    q.setText(QStringLiteral("estacao"), estacao);
    q.open();
    return q.field(QStringLiteral("pendentes")).toInt();
}

QList<EtiquetaDevida> ListaEtiquetasDevidas(const QString &estacao, const QStringList &numeros, int limite)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::ListaEtiquetasDevidas));
    q.setText(QStringLiteral("estacao"), estacao);
    q.setText(QStringLiteral("numeros"), numeros.join(QLatin1Char(',')));
    q.setInteger(QStringLiteral("limite"), limite);
    q.open();
    QList<EtiquetaDevida> lista;
    // open() leaves the query on the first row, so eof() covers an empty result and next() then
    // tells whether another row follows. The braces fill EtiquetaDevida by position: reordering
    // its fields means reordering these.
    for (bool ok = !q.eof(); ok; ok = q.next())
        lista.push_back({q.field(QStringLiteral("id_lote_entrada")).toDouble(),
            q.field(QStringLiteral("numero_caixa")).toString(), q.field(QStringLiteral("data_criacao")).toDateTime(),
            q.field(QStringLiteral("codigo_produto")).toString(), q.field(QStringLiteral("descricao")).toString(),
            q.field(QStringLiteral("peso")), q.field(QStringLiteral("causa")).toString()});
    return lista;
}

} // namespace labels
