#include "ImpressaoEstacao.h"

#include "Errors.h"
#include "LeituraLinha.h"
#include "Logging.h"
#include "Query.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace labels {

namespace {

QDateTime somaDias(const QDateTime &base, double dias)
{
    const double inteiros = std::trunc(dias);
    return base.addDays(qint64(inteiros)).addMSecs(qint64(std::llround((dias - inteiros) * 86400000.0)));
}

QDateTime dataObrigatoria(const QVariant &valor, const char *campo)
{
    const QDateTime dt = valor.isNull() ? QDateTime() : valor.toDateTime();
    if (!dt.isValid())
        throw trumo::Error(QStringLiteral("'%1' não é uma data válida").arg(QLatin1String(campo)));
    return dt;
}

} // namespace

QVariant ValidadeEtiqueta(
    const db::Query &detalhes, const QDateTime &p_data, const QString &Operacao, const QString &Origem)
{
    const double dias = detalhes.field(QStringLiteral("dias_validade")).toDouble();
    if (Operacao == QLatin1String("RE") || Origem == QLatin1String("T"))
        return somaDias(p_data, dias);
    const QVariant validade = detalhes.field(QStringLiteral("data_validade"));
    if (!validade.isNull())
        return validade.toDateTime();
    if (dias > 0)
        return somaDias(p_data, dias);
    const QVariant diasProduto = trumo::BuscaValor(QStringLiteral("TRUMO_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
        QStringLiteral("CODIGO_PRODUTO"), QString(), detalhes.field(QStringLiteral("codigo_produto")));
    return diasProduto.isNull() ? QVariant() : QVariant(somaDias(p_data, diasProduto.toDouble()));
}

double BuscaLayout(db::Query &Q_Layout_Ordem, db::Query &Q_Layout, const db::Query *Q_DetalhesProduto,
    const QString &Operacao, const QVariant &informarLayoutReprocesso)
{
    Q_Layout_Ordem.close();
    Q_Layout.close();
    const bool detalhes = Q_DetalhesProduto && Q_DetalhesProduto->isOpen();
    const QVariant produto = detalhes ? Q_DetalhesProduto->field(QStringLiteral("CODIGO_PRODUTO")) : QVariant();
    if (Operacao != QLatin1String("RE")) {
        const bool reprocesso = informarLayoutReprocesso.toDouble() == 1 && Operacao == QLatin1String("RP");
        Q_Layout_Ordem.setText(
            QStringLiteral("layout_reprocesso"), reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        Q_Layout_Ordem.setParam(QStringLiteral("codigo_produto"), produto, db::ParamType::Text);
        Q_Layout_Ordem.setParam(QStringLiteral("id_tabela_pcp"),
            detalhes ? Q_DetalhesProduto->field(QStringLiteral("id_tabela_pcp")) : QVariant(), db::ParamType::Real);
        Q_Layout_Ordem.open();
    }
    if (!Q_Layout_Ordem.isOpen() || Q_Layout_Ordem.isEmpty()) {
        Q_Layout.setParam(QStringLiteral("CODIGO_PRODUTO"), produto, db::ParamType::Text);
        Q_Layout.open();
        const QVariant ativo = Q_Layout.field(QStringLiteral("Ativo"));
        if (ativo.isNull() || ativo.toDouble() == 0)
            return 0;
        return Q_Layout.field(QStringLiteral("ID_LAYOUT_EXP")).toDouble();
    }
    // The order item's layout wins as it is: its active flag is not consulted.
    return Q_Layout_Ordem.field(QStringLiteral("ID_LAYOUT_EXP")).toDouble();
}

TEtiqueta MontaEtiquetaCaixa(int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados)
{
    const db::Query *detalhes = dados.Q_DetalhesProduto;
    if (!detalhes || !detalhes->isOpen())
        throw trumo::Error(QStringLiteral("Q_DetalhesProduto: o registro do produto não está aberto"));
    if (!dados.Q_Layout_Ordem || !dados.Q_Layout)
        throw trumo::Error(QStringLiteral("Q_Layout_Ordem e Q_Layout são necessários para escolher o layout"));

    TEtiqueta e;
    e.imprimeTesteira = true;
    e.usaSpoolImpressora = false;
    e.qtdEtiquetas = copias;
    e.numeroCaixa = numeroCaixa;
    e.portaImpressora = dados.portaImpressora1;
    e.idLayoutImpressao
        = BuscaLayout(*dados.Q_Layout_Ordem, *dados.Q_Layout, detalhes, dados.Operacao, dados.informarLayoutReprocesso);
    e.idLinhaProducao = dados.vLinhaProducao;
    e.codigoFabricaCodBar = dados.codigoFabrica;
    e.dataBaseName.clear();
    e.reprocessamento = 0;
    e.sequencialProduto = detalhes->field(QStringLiteral("sequencial_produto")).toDouble();
    e.codigoProduto = detalhes->field(QStringLiteral("codigo_produto")).toString();
    bool ok = false;
    const int pecas = dados.FPecas.trimmed().toInt(&ok);
    e.qtdPC = ok ? pecas : 0;
    e.pesoLiquido = dados.Peso_Gravar;
    e.pesoBruto = dados.Peso_Gravar + dados.taraAgregada;
    e.taraEmbalagem = dados.tara_embalagem;
    e.taraCaixa = dados.peso_embalagem_externa;
    e.dataProducao = dataObrigatoria(dados.data_producao, "data_producao");
    e.dataImpressa = dataObrigatoria(dados.p_data, "p_data");
    e.dataValidade
        = dataObrigatoria(ValidadeEtiqueta(*detalhes, dados.p_data, dados.Operacao, dados.Origem), "data_validade");
    const QVariant abate = detalhes->field(QStringLiteral("data_abate"));
    if (dados.Operacao != QLatin1String("RE") && dados.Origem != QLatin1String("T") && !abate.isNull())
        e.dataAbate = abate;
    const double lote = LeNumeroRegional(dados.numero_lote, &ok);
    e.numeroLote = ok ? lote : 0;
    e.idTabelaPcp = detalhes->field(QStringLiteral("ID_TABELA_PCP"));
    e.idItemTabelaPcp = detalhes->field(QStringLiteral("ID_ITEM_TABELA_PCP"));
    e.idIdioma = dados.idioma != 0 ? dados.idioma : dados.idioma_padrao;
    return e;
}

ResultadoEtiquetaCaixa ImprimeEtiqueta(
    int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados, QString *motivo)
{
    if (dados.FCodigoProduto.trimmed().isEmpty())
        return ResultadoEtiquetaCaixa::SemEtiqueta;
    TEtiqueta etiqueta;
    try {
        etiqueta = MontaEtiquetaCaixa(copias, numeroCaixa, dados);
    } catch (const std::exception &e) {
        const QString texto = QString::fromUtf8(e.what());
        qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numeroCaixa << "não preparada:" << texto;
        if (motivo)
            *motivo = texto;
        return ResultadoEtiquetaCaixa::FalhaPreparacao;
    }
    try {
        TGeraEtiquetaTesteira::CriarEtq(etiqueta, false);
    } catch (const std::exception &e) {
        // The station does not wait for its labels: a job that cannot start is only logged.
        qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numeroCaixa << "não enviada:" << e.what();
    }
    return ResultadoEtiquetaCaixa::Enviada;
}

// --- Error labels ----------------------------------------------------------------------------

void EsperaEtiqueta::interromper()
{
    QMutexLocker lock(&m_mutex);
    m_interrompida = true;
    if (m_atual)
        m_atual->acordar();
}

void EsperaEtiqueta::rearmar()
{
    QMutexLocker lock(&m_mutex);
    m_interrompida = false;
}

bool EsperaEtiqueta::interrompida() const
{
    QMutexLocker lock(&m_mutex);
    return m_interrompida;
}

void EsperaEtiqueta::vincula(const ConclusaoEtiquetaPtr &conclusao)
{
    QMutexLocker lock(&m_mutex);
    m_atual = conclusao;
}

bool ImpressaoErro(int copias, const QString &identificador, double idioma, const QString &portaImpressora1,
    const QVariant &idLayoutErro, EsperaEtiqueta *espera)
{
    try {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.usaSpoolImpressora = true;
        e.qtdEtiquetas = copias;
        e.numeroCaixa = identificador;
        e.portaImpressora = trumo::TrimPadrao(portaImpressora1);
        e.idLayoutImpressao = idLayoutErro.toDouble();
        e.idLayoutImpressaoSecundaria = 0;
        // idLinhaProducao stays 0, so the label's company is the session's.
        e.codigoEmpresa = trumo::EmpresaSessao();
        e.idIdioma = idioma == 0 ? 14.0 : idioma;
        e.dataBaseName = QStringLiteral("data_base");

        const ConclusaoEtiquetaPtr conclusao = TGeraEtiquetaTesteira::CriarEtq(e, false);
        if (espera)
            espera->vincula(conclusao);
        QCoreApplication *app = QCoreApplication::instance();
        const bool naInterface = app && QThread::currentThread() == app->thread();
        while (!conclusao->processoTerminado()) {
            if ((espera && espera->interrompida()) || QThread::currentThread()->isInterruptionRequested()) {
                qCInfo(lcLabels).noquote() << "espera da etiqueta de erro" << identificador << "interrompida";
                break;
            }
            if (naInterface) {
                // The job may need this thread to show a message.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
                conclusao->aguardar(QDeadlineTimer(10));
            } else {
                conclusao->aguardar(QDeadlineTimer(100));
            }
        }
        if (espera)
            espera->vincula(nullptr);
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcLabels).noquote() << "etiqueta de erro" << identificador << ":" << e.what();
    } catch (...) {
    }
    if (espera)
        espera->vincula(nullptr);
    return false;
}

} // namespace labels
