#include "LivroEtiquetas.h"

#include "Connections.h"
#include "Errors.h"
#include "Espera.h"
#include "EtiquetaStatements.h"
#include "GeraEtiquetaProducao.h"
#include "ImpressaoEstacao.h"
#include "LabelsLogging.h"
#include "Query.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

namespace labels {

namespace {

const QString kAlias = QStringLiteral("Data_Base");

QString texto(const char *sql)
{
    return QString::fromUtf8(sql);
}

// The ledger's texts go into a column of 4,000 characters.
QString causaDoRegistro(const QString &causa)
{
    return causa.left(4000);
}

void registraImpressa(double id, const QVariant &idLayout)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::EtiquetaImpressa));
    q.setReal(QStringLiteral("id_lote_entrada"), id);
    q.setParam(QStringLiteral("id_layout_exp"), idLayout, db::ParamType::Real);
    q.execSql();
}

void registraFalha(double id, const QString &causa, int esperaMs)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::EtiquetaFalhou));
    q.setReal(QStringLiteral("id_lote_entrada"), id);
    q.setText(QStringLiteral("causa"), causaDoRegistro(causa));
    q.setParam(QStringLiteral("espera_ms"), esperaMs > 0 ? QVariant(esperaMs) : QVariant(), db::ParamType::Real);
    q.execSql();
}

// A lock held for one label; released also when the label ends in a failure.
class Trava
{
public:
    explicit Trava(const QString &estacao) : m_estacao(estacao)
    {
        db::Query q(kAlias);
        q.setSql(texto(sql::TravaEtiquetas));
        q.setText(QStringLiteral("estacao"), estacao);
        q.open();
        m_travou = q.field(QStringLiteral("travou")).toBool();
    }
    ~Trava()
    {
        if (!m_travou)
            return;
        try {
            db::Query q(kAlias);
            q.setSql(texto(sql::LiberaEtiquetas));
            q.setText(QStringLiteral("estacao"), m_estacao);
            q.open();
        } catch (const std::exception &e) {
            // A session that is gone took its lock with it.
            qCInfo(lcLabels).noquote() << "trava das etiquetas devidas não liberada:" << e.what();
        }
    }
    Trava(const Trava &) = delete;
    Trava &operator=(const Trava &) = delete;
    bool travou() const { return m_travou; }

private:
    QString m_estacao;
    bool m_travou = false;
};

} // namespace

int LivroEtiquetas::esperaAposFalhaMs(int tentativas)
{
    const int expoente = std::clamp(tentativas - 1, 0, 6);
    return std::min(5000 << expoente, 300000);
}

int LivroEtiquetas::proximaPausaImpressoraMs(int anterior)
{
    return anterior <= 0 ? 500 : std::min(anterior * 2, 5000);
}

LivroEtiquetas::LivroEtiquetas(QObject *parent) : QObject(parent) { }

LivroEtiquetas::~LivroEtiquetas()
{
    para();
}

void LivroEtiquetas::configura(const ConfiguracaoLivro &configuracao)
{
    QMutexLocker lock(&m_mutex);
    m_configuracao = configuracao;
    m_novidade = true;
    m_mudou.wakeAll();
}

ConfiguracaoLivro LivroEtiquetas::configuracao() const
{
    QMutexLocker lock(&m_mutex);
    return m_configuracao;
}

void LivroEtiquetas::entrega(double idLoteEntrada, const TEtiqueta &etiqueta)
{
    QMutexLocker lock(&m_mutex);
    if (m_trabalhos.size() < kTrabalhosGuardados)
        m_trabalhos[idLoteEntrada] = Trabalho {etiqueta, false};
    else
        qCInfo(lcLabels).noquote() << "etiqueta da entrada" << trumo::NumeroTexto(idLoteEntrada)
                                   << "será refeita da entrada de estoque quando for a sua vez";
}

void LivroEtiquetas::confirma(double idLoteEntrada)
{
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_trabalhos.find(idLoteEntrada); it != m_trabalhos.end())
            it->second.confirmado = true;
        m_novidade = true;
        m_mudou.wakeAll();
    }
    inicia();
}

void LivroEtiquetas::retira(double idLoteEntrada)
{
    QMutexLocker lock(&m_mutex);
    m_trabalhos.erase(idLoteEntrada);
}

void LivroEtiquetas::acorda()
{
    {
        QMutexLocker lock(&m_mutex);
        m_novidade = true;
        m_mudou.wakeAll();
    }
    inicia();
}

void LivroEtiquetas::reimprimePendentes()
{
    {
        QMutexLocker lock(&m_mutex);
        m_reimprimir = true;
        m_mudou.wakeAll();
    }
    inicia();
}

int LivroEtiquetas::pendentes() const
{
    QMutexLocker lock(&m_mutex);
    return m_pendentes;
}

void LivroEtiquetas::inicia()
{
    QMutexLocker lock(&m_mutex);
    if (m_thread || m_parar)
        return;
    m_thread = QThread::create([this] { trabalha(); });
    m_thread->setObjectName(QStringLiteral("etiquetas devidas"));
    m_thread->start();
}

void LivroEtiquetas::para()
{
    QThread *thread = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_parar = true;
        if (m_emExecucao)
            m_emExecucao->Termina();
        m_mudou.wakeAll();
        thread = std::exchange(m_thread, nullptr);
    }
    if (!thread)
        return;
    // The label in hand may be waiting for this thread to show its message.
    QCoreApplication *app = QCoreApplication::instance();
    const bool naInterface = app && QThread::currentThread() == app->thread();
    while (!thread->wait(naInterface ? 10 : 1000)) {
        if (naInterface)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete thread;
}

bool LivroEtiquetas::espera(int ms, bool porNovidade)
{
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer prazo = ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms);
    while (!m_parar && !m_reimprimir && !(porNovidade && m_novidade) && !prazo.hasExpired())
        trumo::AguardaCondicao(m_mudou, m_mutex, prazo);
    return !m_parar;
}

void LivroEtiquetas::publica(int pendentes)
{
    {
        QMutexLocker lock(&m_mutex);
        if (pendentes == m_pendentes)
            return;
        m_pendentes = pendentes;
    }
    emit pendentesMudaram(pendentes);
}

void LivroEtiquetas::trabalha()
{
    int pausaImpressora = 0;
    int pausaBanco = 0;
    for (;;) {
        ConfiguracaoLivro configuracao;
        bool reimprimir = false;
        {
            QMutexLocker lock(&m_mutex);
            if (m_parar)
                break;
            reimprimir = std::exchange(m_reimprimir, false);
            m_novidade = false;
            configuracao = m_configuracao;
        }
        try {
            gravaImpressasPendentes();
            if (reimprimir) {
                pausaImpressora = 0;
                db::Query q(kAlias);
                q.setSql(texto(sql::ReimprimeDevidas));
                q.setText(QStringLiteral("estacao"), configuracao.estacao);
                q.execSql();
            }
            const Resultado r = umaEtiqueta(configuracao);
            pausaBanco = 0;
            switch (r.passo) {
            case Passo::Impressa:
                pausaImpressora = 0;
                break;
            case Passo::FalhaDaEtiqueta:
            case Passo::Interrompida:
                break;
            case Passo::FalhaDaImpressora:
                pausaImpressora = proximaPausaImpressoraMs(pausaImpressora);
                espera(pausaImpressora, false);
                break;
            case Passo::Ocupada:
                // Another station of this workstation prints its labels now.
                espera(100, false);
                break;
            case Passo::Nenhuma:
                espera(r.esperaMs, true);
                break;
            }
        } catch (const std::exception &e) {
            // The database: its session is dropped and a new one tried after a growing pause;
            // the label in hand stays owed as it was.
            pausaBanco = pausaBanco == 0 ? 250 : std::min(pausaBanco * 2, 5000);
            qCWarning(lcLabels).noquote()
                << "etiquetas devidas: banco de dados indisponível:" << QString::fromUtf8(e.what()).simplified();
            db::Connections::closeBrokenThreadSessions();
            espera(pausaBanco, false);
        }
    }
    db::Connections::closeThreadSessions();
}

void LivroEtiquetas::gravaImpressasPendentes()
{
    std::set<double> impressas;
    {
        QMutexLocker lock(&m_mutex);
        impressas = m_impressasNaoGravadas;
    }
    for (const double id : impressas) {
        registraImpressa(id, QVariant());
        QMutexLocker lock(&m_mutex);
        m_impressasNaoGravadas.erase(id);
    }
}

LivroEtiquetas::Resultado LivroEtiquetas::umaEtiqueta(const ConfiguracaoLivro &configuracao)
{
    if (configuracao.estacao.isEmpty())
        return {};
    const Trava trava(configuracao.estacao);
    if (!trava.travou())
        return {Passo::Ocupada};

    db::Query proxima(kAlias);
    proxima.setSql(texto(sql::ProximaEtiquetaDevida));
    proxima.setText(QStringLiteral("estacao"), configuracao.estacao);
    proxima.open();
    const int pendentes = proxima.field(QStringLiteral("pendentes")).toInt();
    publica(pendentes);
    if (pendentes == 0) {
        // Jobs of labels another station printed meanwhile are no longer owed by anyone.
        QMutexLocker lock(&m_mutex);
        std::erase_if(m_trabalhos, [](const auto &t) { return t.second.confirmado; });
    }
    if (proxima.field(QStringLiteral("id_lote_entrada")).isNull()) {
        const QVariant espera = proxima.field(QStringLiteral("espera_ms"));
        return {Passo::Nenhuma, espera.isNull() ? -1 : std::max(1, espera.toInt())};
    }
    const double id = proxima.field(QStringLiteral("id_lote_entrada")).toDouble();
    const int tentativas = proxima.field(QStringLiteral("tentativas")).toInt();
    const QVariant idLayout = proxima.field(QStringLiteral("id_layout_exp"));
    const QString numero = proxima.field(QStringLiteral("numero_caixa")).toString();

    TEtiqueta etiqueta;
    bool guardada = false;
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_trabalhos.find(id); it != m_trabalhos.end()) {
            etiqueta = it->second.etiqueta;
            guardada = true;
        }
    }
    if (!guardada) {
        try {
            etiqueta = EtiquetaDaEntrada(id, idLayout, kAlias);
            etiqueta.qtdEtiquetas = 1;
        } catch (const trumo::DatabaseError &e) {
            if (e.connectionLost())
                throw;
            registraFalha(id, e.message(), esperaAposFalhaMs(tentativas + 1));
            return {Passo::FalhaDaEtiqueta};
        } catch (const trumo::Error &e) {
            registraFalha(id, e.message(), esperaAposFalhaMs(tentativas + 1));
            return {Passo::FalhaDaEtiqueta};
        }
    }
    if (!configuracao.portaImpressora.isEmpty())
        etiqueta.portaImpressora = configuracao.portaImpressora;

    TGeraEtiquetaTesteira::OpcoesExecucao opcoes;
    opcoes.silenciosa = tentativas > 0;
    opcoes.emExecucao = [this](TGeraEtiquetaTesteira *job) {
        QMutexLocker lock(&m_mutex);
        m_emExecucao = job;
        if (job && m_parar)
            job->Termina();
    };
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::Executa(etiqueta, opcoes);

    if (fim->etiquetaImpressa()) {
        {
            QMutexLocker lock(&m_mutex);
            m_trabalhos.erase(id);
        }
        try {
            registraImpressa(id, etiqueta.idLayoutImpressao);
        } catch (...) {
            // Printed: never again, even if the database cannot be told now.
            QMutexLocker lock(&m_mutex);
            m_impressasNaoGravadas.insert(id);
            throw;
        }
        qCInfo(lcLabels).noquote() << "etiqueta da caixa" << numero << "impressa"
                                   << (tentativas > 0 ? QStringLiteral("na tentativa %1").arg(tentativas + 1)
                                                      : QString());
        return {Passo::Impressa};
    }
    if (fim->interrompida())
        return {Passo::Interrompida};
    if (fim->sessaoPerdida())
        throw trumo::DatabaseError(
            QStringLiteral("sessão perdida durante a etiqueta da caixa ") + numero, {}, {}, true);
    const QString causa = fim->causa().isEmpty() ? QStringLiteral("etiqueta não impressa") : fim->causa();
    {
        // The prepared job is kept for the next attempt (unless it came from the stock entry).
        QMutexLocker lock(&m_mutex);
        if (!guardada && m_trabalhos.size() < kTrabalhosGuardados)
            m_trabalhos.emplace(id, Trabalho {etiqueta, true});
    }
    if (fim->falhaDaImpressora()) {
        qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numero << "não impressa, a impressora:" << causa;
        registraFalha(id, causa, 0);
        return {Passo::FalhaDaImpressora};
    }
    qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numero << "não impressa:" << causa;
    registraFalha(id, causa, esperaAposFalhaMs(tentativas + 1));
    return {Passo::FalhaDaEtiqueta};
}

void RegistraEtiquetaDevida(double idLoteEntrada, const QString &numeroCaixa, const QString &estacao,
    int idLinhaProducao, const QVariant &idLayout, const QString &falha)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::InsereEtiquetaCaixa));
    q.setReal(QStringLiteral("id_lote_entrada"), idLoteEntrada);
    q.setText(QStringLiteral("numero_caixa"), numeroCaixa);
    q.setText(QStringLiteral("estacao"), estacao);
    q.setReal(QStringLiteral("id_linha_producao"), idLinhaProducao);
    q.setParam(QStringLiteral("id_layout_exp"), idLayout, db::ParamType::Real);
    const bool falhou = !falha.isEmpty();
    q.setText(QStringLiteral("situacao"), falhou ? QStringLiteral("falha") : QStringLiteral("fila"));
    q.setInteger(QStringLiteral("tentativas"), falhou ? 1 : 0);
    q.setText(QStringLiteral("causa"), causaDoRegistro(falha));
    q.setParam(QStringLiteral("espera_ms"), falhou ? QVariant(LivroEtiquetas::esperaAposFalhaMs(1)) : QVariant(),
        db::ParamType::Real);
    q.execSql();
}

int EtiquetasDevidas(const QString &estacao)
{
    db::Query q(kAlias);
    q.setSql(texto(sql::EtiquetasDevidas));
    q.setText(QStringLiteral("estacao"), estacao);
    q.open();
    return q.field(QStringLiteral("pendentes")).toInt();
}

} // namespace labels
