// The station's box and error labels: the layout of a box, its job filled from the cycle or rebuilt
// from its stock entry, the wait for an error label, and a preview's job.
#include "ImpressaoEstacao.h"

#include "DadosEtiqueta.h"
#include "Errors.h"
#include "EtiquetaStatements.h"
#include "LabelsLogging.h"
#include "LeituraLinha.h"
#include "Query.h"
#include "Rotinas.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace labels {

namespace {

// Splits the days so that a fraction counts as hours: 1.5 gives one calendar day plus 0.5 *
// 86400000 = 43200000 ms, twelve hours. Truncation is toward zero, so -1.5 goes back one day and
// twelve hours. An invalid base stays invalid, which dataObrigatoria later rejects.
QDateTime somaDias(const QDateTime &base, double dias)
{
    const double inteiros = std::trunc(dias);
    return base.addDays(qint64(inteiros)).addMSecs(qint64(std::llround((dias - inteiros) * 86400000.0)));
}

// Turns a null or unconvertible value into an error that names the field, so MontaEtiquetaCaixa
// stops instead of filling a job with a blank date.
QDateTime dataObrigatoria(const QVariant &valor, const char *campo)
{
    const QDateTime dt = valor.isNull() ? QDateTime() : valor.toDateTime();
    if (!dt.isValid())
        throw trumo::Error(QStringLiteral("'%1' não é uma data válida").arg(QLatin1String(campo)));
    return dt;
}

} // namespace

QDateTime ValidadeEtiqueta(
    const TDetalhesEtiqueta &detalhes, const QDateTime &p_data, const QString &Operacao, const QString &Origem)
{
    // The order of the tests is the rule. With p_data on 10 March, 30 days and an own date of 1
    // April, an "RE" operation or "T" origin gives 9 April, and other boxes give 1 April.
    const double dias = detalhes.dias_validade;
    // These boxes count from p_data even when the record has its own date, and with zero days the
    // result is p_data itself.
    if (Operacao == QLatin1String("RE") || Origem == QLatin1String("T"))
        return somaDias(p_data, dias);
    if (detalhes.data_validade.isValid())
        return detalhes.data_validade;
    // Zero means that the record gives no days, so the lookup in the product table below decides.
    if (dias > 0)
        return somaDias(p_data, dias);
    const QVariant diasProduto = trumo::BuscaValor(QStringLiteral("TRUMO_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
        QStringLiteral("CODIGO_PRODUTO"), QString(), detalhes.codigo_produto);
    // No days on the product either leaves the date null, and MontaEtiquetaCaixa then refuses the
    // label.
    return diasProduto.isNull() ? QDateTime() : somaDias(p_data, diasProduto.toDouble());
}

qint64 BuscaLayout(const std::optional<TDetalhesEtiqueta> &detalhes, const QString &Operacao,
    const QVariant &informarLayoutReprocesso, const QString &alias)
{
    const QVariant produto = detalhes ? QVariant(detalhes->codigo_produto) : QVariant();
    // "RE" skips the order item altogether and goes straight to the material's layout.
    if (Operacao != QLatin1String("RE")) {
        db::Query ordem(alias);
        ordem.setSql(QString::fromUtf8(sql::Q_Layout_Ordem));
        // Both conditions are needed for "S": an "RP" box of a company whose setting is null or 0
        // still asks for the normal layout.
        const bool reprocesso = informarLayoutReprocesso.toDouble() == 1 && Operacao == QLatin1String("RP");
        ordem.setText(QStringLiteral("layout_reprocesso"), reprocesso ? QStringLiteral("S") : QStringLiteral("N"));
        ordem.setParam(QStringLiteral("codigo_produto"), produto, db::ParamType::Text);
        // A missing detail record and a missing order are both bound as null, so the optional is
        // never read while empty.
        ordem.setParam(QStringLiteral("id_tabela_pcp"),
            detalhes && detalhes->id_tabela_pcp ? QVariant(*detalhes->id_tabela_pcp) : QVariant(), db::ParamType::Real);
        ordem.open();
        // The order item's layout wins as it is: its active flag is not consulted.
        if (!ordem.isEmpty())
            return ordem.field(QStringLiteral("ID_LAYOUT_EXP")).toLongLong();
    }
    db::Query material(alias);
    material.setSql(QString::fromUtf8(sql::Q_Layout));
    material.setParam(QStringLiteral("CODIGO_PRODUTO"), produto, db::ParamType::Text);
    material.open();
    const QVariant ativo = material.field(QStringLiteral("Ativo"));
    // An inactive material gives 0 even when its row names a layout, unlike the order item's
    // layout above.
    if (ativo.isNull() || ativo.toDouble() == 0)
        return 0;
    return material.field(QStringLiteral("ID_LAYOUT_EXP")).toLongLong();
}

TEtiqueta MontaEtiquetaCaixa(int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados)
{
    // Checked before the record is dereferenced below, and before any statement runs.
    if (!dados.detalhes)
        throw trumo::Error(QStringLiteral("Q_DetalhesProduto: o registro do produto não está aberto"));
    const TDetalhesEtiqueta &detalhes = *dados.detalhes;

    TEtiqueta e;
    e.imprimeTesteira = true;
    e.usaSpoolImpressora = false;
    e.qtdEtiquetas = copias;
    e.numeroCaixa = numeroCaixa;
    e.portaImpressora = dados.portaImpressora1;
    // No alias is passed, so this runs on the default "Data_Base" session. A database failure here
    // leaves through this method and is sorted out by PreparaEtiquetaCaixa.
    e.idLayoutImpressao = BuscaLayout(dados.detalhes, dados.Operacao, dados.informarLayoutReprocesso);
    e.idLinhaProducao = dados.vLinhaProducao;
    e.codigoFabricaCodBar = dados.codigoFabrica;
    e.dataBaseName.clear();
    e.sequencialProduto = detalhes.sequencial_produto;
    e.codigoProduto = detalhes.codigo_produto;
    // The piece count arrives as text. " 12 " gives 12, while an empty text or "12,5" is no whole
    // number and gives 0 rather than an error.
    bool ok = false;
    const int pecas = dados.FPecas.trimmed().toInt(&ok);
    e.qtdPC = ok ? pecas : 0;
    e.pesoLiquido = dados.Peso_Gravar;
    // Only taraAgregada makes up the gross weight: 20 net with 0.5 aggregated gives 20.5. The
    // packaging and box tares are carried beside it and not added again.
    e.pesoBruto = dados.Peso_Gravar + dados.taraAgregada;
    e.taraEmbalagem = dados.tara_embalagem;
    e.taraCaixa = dados.peso_embalagem_externa;
    e.dataProducao = dataObrigatoria(dados.data_producao, "data_producao");
    e.dataImpressa = dataObrigatoria(dados.p_data, "p_data");
    // ValidadeEtiqueta may return a null date; passing it through dataObrigatoria makes that a
    // failure of the whole label.
    e.dataValidade
        = dataObrigatoria(ValidadeEtiqueta(detalhes, dados.p_data, dados.Operacao, dados.Origem), "data_validade");
    // The same two exceptions as in ValidadeEtiqueta. EtiquetaDaCaixa repeats this test on the
    // stock entry, so a change here belongs there too, or a preview will differ from the printed
    // label.
    if (dados.Operacao != QLatin1String("RE") && dados.Origem != QLatin1String("T"))
        e.dataAbate = detalhes.data_abate;
    // The lot is read with the regional number format, and text that is not a number becomes 0
    // without stopping the label. The flag is the one used for the pieces, set anew by this call.
    const double lote = LeNumeroRegional(dados.numero_lote, &ok);
    e.numeroLote = ok ? lote : 0;
    e.idTabelaPcp = detalhes.id_tabela_pcp;
    e.idItemTabelaPcp = detalhes.id_item_tabela_pcp;
    // A language of 0 means none was chosen for the box, so the default one applies.
    e.idIdioma = dados.idioma != 0 ? dados.idioma : dados.idioma_padrao;
    return e;
}

ResultadoEtiquetaCaixa PreparaEtiquetaCaixa(
    int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados, TEtiqueta *etiqueta, QString *motivo)
{
    if (dados.FCodigoProduto.trimmed().isEmpty())
        return ResultadoEtiquetaCaixa::SemEtiqueta;
    // *etiqueta is assigned only after the whole job has been built, so a failure leaves the
    // caller's record as it was.
    try {
        *etiqueta = MontaEtiquetaCaixa(copias, numeroCaixa, dados);
    } catch (const trumo::DatabaseError &e) {
        // Only this exception type can tell a lost session from another database failure. The bare
        // throw hands the same exception on to the caller.
        if (e.connectionLost())
            throw;
        if (motivo)
            *motivo = e.message();
        qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numeroCaixa << "não preparada:" << e.message();
        return ResultadoEtiquetaCaixa::FalhaPreparacao;
    } catch (const std::exception &e) {
        const QString texto = QString::fromUtf8(e.what());
        qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numeroCaixa << "não preparada:" << texto;
        if (motivo)
            *motivo = texto;
        return ResultadoEtiquetaCaixa::FalhaPreparacao;
    }
    return ResultadoEtiquetaCaixa::Preparada;
}

ResultadoEtiquetaCaixa ImprimeEtiqueta(
    int copias, const QString &numeroCaixa, const TDadosEtiquetaCaixa &dados, QString *motivo)
{
    TEtiqueta etiqueta;
    // Outside the try below, so a lost session raised while filling the job reaches the caller
    // instead of being logged as a failure to send.
    const ResultadoEtiquetaCaixa r = PreparaEtiquetaCaixa(copias, numeroCaixa, dados, &etiqueta, motivo);
    if (r != ResultadoEtiquetaCaixa::Preparada)
        return r;
    try {
        // The returned completion object is dropped, since nothing here follows the job.
        TGeraEtiquetaTesteira::CriarEtq(etiqueta);
    } catch (const std::exception &e) {
        // The station does not wait for its labels: a job that cannot start is only logged.
        qCWarning(lcLabels).noquote() << "etiqueta da caixa" << numeroCaixa << "não enviada:" << e.what();
    }
    // Also returned after a failed start: the result tells whether the job could be filled, not
    // whether it was printed.
    return ResultadoEtiquetaCaixa::Enviada;
}

// --- Error labels ----------------------------------------------------------------------------

void EsperaEtiqueta::interromper()
{
    QMutexLocker lock(&m_mutex);
    // The flag is set before the wake-up and under the same lock, so the woken loop in
    // ImpressaoErro finds it set and does not wait again.
    m_interrompida = true;
    if (m_atual)
        m_atual->acordar();
}

void EsperaEtiqueta::rearmar()
{
    // The stop flag stays up until this call; without it, each later error label wait would end at
    // its first check.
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
    // Shares the lock with interromper, which therefore sees either the current job or none. A
    // null pointer unlinks the job.
    QMutexLocker lock(&m_mutex);
    m_atual = conclusao;
}

TEtiqueta MontaEtiquetaErro(
    int copias, const QString &identificador, qint64 idioma, const QString &portaImpressora1, qint64 idLayoutErro)
{
    // Product, weights and dates are left at the defaults of TEtiqueta, since an error label sets
    // none of them. EtiquetaParaPrevia builds its job here too, with an empty port.
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.usaSpoolImpressora = true;
    e.qtdEtiquetas = copias;
    e.numeroCaixa = identificador;
    e.portaImpressora = trumo::TrimPadrao(portaImpressora1);
    e.idLayoutImpressao = idLayoutErro;
    // idLinhaProducao stays 0, so the label's company is the session's.
    e.codigoEmpresa = trumo::EmpresaSessao();
    e.idIdioma = idioma == 0 ? 14 : idioma;
    e.dataBaseName = QStringLiteral("data_base");
    return e;
}

bool ImpressaoErro(int copias, const QString &identificador, qint64 idioma, const QString &portaImpressora1,
    const QVariant &idLayoutErro, EsperaEtiqueta *espera)
{
    try {
        const ConclusaoEtiquetaPtr conclusao = TGeraEtiquetaTesteira::CriarEtq(
            MontaEtiquetaErro(copias, identificador, idioma, portaImpressora1, idLayoutErro.toLongLong()));
        // A stop that came before this link has no job to wake, but its flag is seen at the loop's
        // first check.
        if (espera)
            espera->vincula(conclusao);
        QCoreApplication *app = QCoreApplication::instance();
        // On the interface thread a plain wait would freeze the windows and could block the job
        // itself, so that thread pumps events instead.
        const bool naInterface = app && QThread::currentThread() == app->thread();
        while (!conclusao->processoTerminado()) {
            if ((espera && espera->interrompida()) || QThread::currentThread()->isInterruptionRequested()) {
                qCInfo(lcLabels).noquote() << "espera da etiqueta de erro" << identificador << "interrompida";
                // Leaves only the loop, so the method still returns true: the job was submitted
                // and goes on.
                break;
            }
            if (naInterface) {
                // The job may need this thread to show a message.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
                // processEvents returns as soon as no event is pending, so this short wait keeps
                // the loop from spinning while the windows stay responsive.
                conclusao->aguardar(QDeadlineTimer(10));
            } else {
                conclusao->aguardar(QDeadlineTimer(100));
            }
        }
        // Unlinked so that a later stop request does not wake a job that nobody waits for any
        // more.
        if (espera)
            espera->vincula(nullptr);
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcLabels).noquote() << "etiqueta de erro" << identificador << ":" << e.what();
    } catch (...) {
    }
    // Both handlers end up here, so the link is dropped after a failure as well.
    if (espera)
        espera->vincula(nullptr);
    return false;
}

// --- Preview ---------------------------------------------------------------------------------

namespace {

// The job of the registered box on which q (sql::CaixaRegistrada or sql::CaixaDaEntrada) stands.
TEtiqueta EtiquetaDaCaixa(const db::Query &q, qint64 idLayout)
{
    // Reads from the row on which q stands, so the caller must have opened the query and checked
    // that it is not empty.
    const auto campo = [&q](const char *nome) { return q.field(QLatin1String(nome)); };

    // The values MontaEtiquetaCaixa took from the cycle, as the box's stock entry keeps them.
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = campo("numero_caixa").toString();
    e.idLayoutImpressao = idLayout;
    e.idLinhaProducao = campo("id_linha_producao").toLongLong();
    e.codigoFabricaCodBar = campo("codigo_fabrica").toString();
    e.sequencialProduto = campo("sequencial_produto").toLongLong();
    e.codigoProduto = campo("codigo_produto").toString();
    e.qtdPC = campo("quantidade").toInt();
    e.pesoLiquido = campo("peso").toDouble();
    e.taraEmbalagem = campo("tara_embalagem").toDouble();
    // Must be filled before the gross weight, which reads it: 20 net and a box of 0.8 give 20.8
    // with plastic packaging and 20 without.
    e.taraCaixa = campo("tara_caixa").toDouble();
    // The outer box's weight joins the gross weight only with plastic packaging.
    e.pesoBruto = e.pesoLiquido + (campo("utiliza_embalagem_plastica").toDouble() == 1 ? e.taraCaixa : 0);
    // Unlike in MontaEtiquetaCaixa, a null date is no error here and simply leaves the field
    // invalid.
    e.dataProducao = campo("data_producao").toDateTime();
    e.dataImpressa = campo("data_impressa").toDateTime();
    e.dataValidade = campo("data_validade").toDateTime();
    const QString operacao = campo("tipo_processo").toString();
    const QString origem = campo("origem").toString();
    if (operacao != QLatin1String("RE") && origem != QLatin1String("T"))
        e.dataAbate = campo("data_abate").toDateTime();
    bool ok = false;
    const double lote = LeNumeroRegional(campo("numero_lote").toString(), &ok);
    e.numeroLote = ok ? lote : 0;
    e.idTabelaPcp = IdOuNulo(campo("id_tabela_pcp"));
    e.idItemTabelaPcp = IdOuNulo(campo("id_item_tabela_pcp"));
    // The stock entry's language is taken as it stands, with no default behind it: null becomes 0.
    e.idIdioma = campo("id_idioma").toLongLong();
    return e;
}

} // namespace

TEtiqueta EtiquetaCaixaRegistrada(const QString &numeroCaixa, qint64 idLayout, const QString &alias)
{
    db::Query q(alias);
    q.setSql(QString::fromUtf8(sql::CaixaRegistrada));
    q.setText(QStringLiteral("numero_caixa"), numeroCaixa);
    q.open();
    if (q.isEmpty())
        throw trumo::Error(QStringLiteral("Caixa ") + numeroCaixa + QStringLiteral(" não encontrada"));
    // The number on the label comes from the row found, not from the argument.
    return EtiquetaDaCaixa(q, idLayout);
}

TEtiqueta EtiquetaDaEntrada(double idLoteEntrada, const QVariant &idLayout, const QString &alias)
{
    db::Query q(alias);
    q.setSql(QString::fromUtf8(sql::CaixaDaEntrada));
    q.setReal(QStringLiteral("id_lote_entrada"), idLoteEntrada);
    q.open();
    if (q.isEmpty())
        throw trumo::Error(QStringLiteral("Entrada de estoque ") + trumo::NumeroTexto(idLoteEntrada)
            + QStringLiteral(" não encontrada"));
    qint64 layout = idLayout.toLongLong();
    // Only a null layout starts the choice. An explicit 0 is kept as it is.
    if (idLayout.isNull()) {
        // The stock entry stands in for the cycle's detail record: its product and order.
        TDetalhesEtiqueta detalhes;
        detalhes.codigo_produto = q.field(QStringLiteral("codigo_produto")).toString();
        detalhes.id_tabela_pcp = IdOuNulo(q.field(QStringLiteral("id_tabela_pcp")));
        // The alias is passed on so that the layout is looked up on the same session as the stock
        // entry.
        layout = BuscaLayout(detalhes, q.field(QStringLiteral("tipo_processo")).toString(),
            q.field(QStringLiteral("informar_layout_reprocesso")), alias);
    }
    return EtiquetaDaCaixa(q, layout);
}

TEtiqueta EtiquetaParaPrevia(qint64 idLayout, const QString &caixa, const QString &alias)
{
    try {
        // The box number has precedence: "1234" is tried as a box first, and as a station record
        // identifier only when that fails.
        return EtiquetaCaixaRegistrada(caixa, idLayout, alias);
    } catch (const trumo::Error &) {
        bool numero = false;
        const double id = LeNumeroRegional(caixa, &numero);
        // Text that is no number cannot be an identifier, so the second query is skipped and the
        // error below is thrown.
        if (numero) {
            db::Query q(alias);
            q.setSql(QString::fromUtf8(sql::RegistroEstacao));
            q.setReal(QStringLiteral("id_producao_automatica"), id);
            q.open();
            // Language 0 becomes 14 in MontaEtiquetaErro.
            if (!q.isEmpty())
                return MontaEtiquetaErro(1, caixa, 0, QString(), idLayout);
        }
    }
    throw trumo::Error(QStringLiteral("Caixa ") + caixa
        + QStringLiteral(" não encontrada: nenhuma entrada de estoque com esse número de caixa nem registro da "
                         "estação com esse identificador"));
}

} // namespace labels
