// The separation-lot and sample step: opening or continuing a lot, the lot's situation, the sample
// decision and the lot's updates.
#include "LoteSeparacao.h"

#include "CodigosErro.h"
#include "Errors.h"
#include "LoteSeparacaoStatements.h"
#include "Rotinas.h"

#include <QLocale>

#include <cmath>

namespace station {

namespace {

// Host numbers as the station reads them: null (or no row) is 0.
double num(const db::Query &q, const char *campo)
{
    return q.field(QLatin1String(campo)).toDouble();
}

// Weights are sums of decimal kilograms held in doubles; they are compared at a millionth of a
// kilogram so that 490 + 9.5 + 0.5 equals 500 as it does on paper.
double kg(double valor)
{
    return std::round(valor * 1e6) / 1e6;
}
bool acima(double a, double b)
{
    return kg(a) > kg(b);
}
bool abaixo(double a, double b)
{
    return kg(a) < kg(b);
}
bool igual(double a, double b)
{
    return kg(a) == kg(b);
}

QDateTime dataHora(const QVariant &valor)
{
    QDateTime dt;
    if (valor.typeId() == QMetaType::QDate)
        dt = valor.toDate().startOfDay();
    else if (!valor.isNull())
        dt = valor.toDateTime();
    if (!dt.isValid())
        throw trumo::Error(QStringLiteral("Data de produção inválida para o lote de separação!"));
    return dt;
}

} // namespace

bool AbreNovoLote(const TFigurasLote &lote, double peso, double tempoParada)
{
    return (acima(lote.pesoLote + peso, lote.pesoLimite) && lote.amostras == lote.totalAmostras)
        || lote.diasParado > tempoParada;
}

QString SituacaoLote(const TFigurasLote &lote, double peso)
{
    return acima(lote.pesoLote + peso + lote.media, lote.pesoLimite) ? QStringLiteral("F") : QStringLiteral("A");
}

TAmostraLote DecideAmostra(const TColetaLote &coleta, const TLoteDaCaixa &lote)
{
    TAmostraLote r;
    const double comMedia = lote.pesoProduzido + lote.media;
    if (coleta.utilizaColeta == 1) {
        if (coleta.primeira == 1 && lote.sequencia == 1) {
            r.amostra = true;
        } else if (coleta.ultima == 1
            && (igual(comMedia, lote.pesoLimite) || !abaixo(comMedia, coleta.quantidadeProduzir))) {
            r.amostra = true;
        } else if (coleta.aleatoria != 1) {
            r.recusa = erro::ERROR_0018;
        } else {
            // The lot is cut into N intervals; the k-th interval sample falls at k steps. A
            // destination with fewer than two samples has one interval (the host would divide
            // by zero, or sample every box with a negative step).
            const double intervalos = std::max(1.0, coleta.primeira + coleta.ultima + coleta.caixasColeta - 1);
            const double produzido = TLoteSeparacao::ArredondaPar(lote.pesoProduzido);
            double passo = TLoteSeparacao::ArredondaPar(lote.pesoLimite / intervalos);
            const double k = lote.automaticas - coleta.primeira + 1;
            if (k > 1)
                passo = k * passo;
            r.amostra = produzido >= passo;
        }
        if (r.amostra)
            r.recusa = erro::ERROR_0020;
    }
    // The sample count is that of the lot that was newest before this box; a lot this box has
    // just opened has none yet (with the old lot's count, the first box of a lot after a
    // complete one would be marked its last).
    r.ultima = lote.amostras == lote.totalAmostras || !abaixo(comMedia, coleta.quantidadeProduzir);
    return r;
}

ConsultasLote::ConsultasLote()
{
    Q_DestinoOP.setSql(QString::fromUtf8(sql::Q_DestinoOP));
    Q_LoteSeparacao.setSql(QString::fromUtf8(sql::Q_LoteSeparacao));
    Q_PreEtiquetaQtdAmostra.setSql(QString::fromUtf8(sql::Q_PreEtiquetaQtdAmostra));
    Q_InsereLoteSeparacao.setSql(QString::fromUtf8(sql::Q_InsereLoteSeparacao));
    Q_PreEtiqueta.setSql(QString::fromUtf8(sql::Q_PreEtiqueta));
    Q_AlteraPreEtiqueta.setSql(QString::fromUtf8(sql::Q_AlteraPreEtiqueta));
    Q_BuscaOPAtiva.setSql(QString::fromUtf8(sql::Q_BuscaOPAtiva));
}

QStringList TLoteSeparacao::textos() const
{
    return {Q_DestinoOP.sql(), Q_LoteSeparacao.sql(), Q_PreEtiquetaQtdAmostra.sql(), Q_InsereLoteSeparacao.sql(),
        Q_PreEtiqueta.sql(), Q_AlteraPreEtiqueta.sql(), Q_BuscaOPAtiva.sql(), Q_AtualizaLoteSeparacao.sql(),
        Q_FechaLoteSeparacao.sql(), Q_UltimaSequenciaLote.sql()};
}

TLoteSeparacao::TLoteSeparacao() : TLoteSeparacao(std::make_unique<ConsultasLote>()) { }

TLoteSeparacao::TLoteSeparacao(std::unique_ptr<ConsultasLote> proprias)
    : TLoteSeparacao(proprias->Q_DestinoOP, proprias->Q_LoteSeparacao, proprias->Q_PreEtiquetaQtdAmostra,
        proprias->Q_InsereLoteSeparacao, proprias->Q_PreEtiqueta, proprias->Q_AlteraPreEtiqueta,
        proprias->Q_BuscaOPAtiva)
{
    m_proprias = std::move(proprias);
}

TLoteSeparacao::TLoteSeparacao(db::Query &Q_DestinoOP, db::Query &Q_LoteSeparacao, db::Query &Q_PreEtiquetaQtdAmostra,
    db::Query &Q_InsereLoteSeparacao, db::Query &Q_PreEtiqueta, db::Query &Q_AlteraPreEtiqueta,
    db::Query &Q_BuscaOPAtiva)
    : Q_DestinoOP(Q_DestinoOP), Q_LoteSeparacao(Q_LoteSeparacao), Q_PreEtiquetaQtdAmostra(Q_PreEtiquetaQtdAmostra),
      Q_InsereLoteSeparacao(Q_InsereLoteSeparacao), Q_PreEtiqueta(Q_PreEtiqueta),
      Q_AlteraPreEtiqueta(Q_AlteraPreEtiqueta), Q_BuscaOPAtiva(Q_BuscaOPAtiva),
      Q_AtualizaLoteSeparacao(Q_LoteSeparacao.alias()), Q_FechaLoteSeparacao(Q_LoteSeparacao.alias()),
      Q_UltimaSequenciaLote(Q_LoteSeparacao.alias())
{
    Q_AtualizaLoteSeparacao.setSql(QLatin1String(sql::Q_AtualizaLoteSeparacao));
    Q_FechaLoteSeparacao.setSql(QLatin1String(sql::Q_FechaLoteSeparacao));
    Q_UltimaSequenciaLote.setSql(QLatin1String(sql::Q_UltimaSequenciaLote));
}

double TLoteSeparacao::ArredondaPar(double valor)
{
    if (std::abs(valor - std::trunc(valor)) == 0.5)
        return 2.0 * std::round(valor / 2.0);
    return std::round(valor);
}

bool TLoteSeparacao::AbreDestinoOP(double ordemProducao, const QString &sequencialProduto)
{
    Q_DestinoOP.close();
    Q_DestinoOP.setReal(QLatin1String(kDestinoOrdem), ordemProducao);
    Q_DestinoOP.setReal(QLatin1String(kDestinoProduto), sequencialProduto.trimmed().toDouble());
    Q_DestinoOP.open();
    return !Q_DestinoOP.isEmpty() && num(Q_DestinoOP, "UTILIZA_SEPARACAO_LOTE") == 1;
}

bool TLoteSeparacao::Executa(const TDadosLoteSeparacao &dados, TRejeicao &vERRO)
{
    if (!vERRO.isEmpty() || !Q_DestinoOP.isOpen() || Q_DestinoOP.isEmpty()
        || num(Q_DestinoOP, "UTILIZA_SEPARACAO_LOTE") != 1)
        return false;

    const QDateTime dataLote = dataHora(dados.data_producao);
    const QDate data = dataLote.date();
    const double produto = dados.FSequencialProduto.trimmed().toDouble();
    const double ordem = dados.ORDEM_PRODUCAO;
    const double peso = dados.Peso_Gravar;

    const double idDestino = num(Q_DestinoOP, "ID_DESTINO_ABATE");
    const double qtdeMaximaKgLote = num(Q_DestinoOP, "QTDE_MAXIMA_KG_LOTE");
    const double tempoParada = num(Q_DestinoOP, "TEMPO_PARADA_LOTE");
    TColetaLote coleta;
    coleta.primeira = num(Q_DestinoOP, "COLETA_PRIMEIRA_CAIXA_LOTE");
    coleta.aleatoria = num(Q_DestinoOP, "COLETA_ALEATORIA_CAIXA_LOTE");
    coleta.caixasColeta = num(Q_DestinoOP, "QTDE_CAIXA_COLETA_LOTE");
    coleta.ultima = num(Q_DestinoOP, "COLETA_ULTIMA_CAIXA_LOTE");
    coleta.utilizaColeta = num(Q_DestinoOP, "UTILIZA_COLETA_LOTE");
    coleta.quantidadeProduzir = num(Q_DestinoOP, "QUANTIDADE_PRODUZIR");
    const double quantidadeProduzir = coleta.quantidadeProduzir;
    const bool controlePorOp = num(Q_DestinoOP, "CONTROLE_LOTE_POR_OP") == 1;

    // 1. The newest lot of the product on the production day.
    Q_LoteSeparacao.close();
    Q_LoteSeparacao.setReal(QStringLiteral("SEQUENCIAL_PRODUTO"), produto);
    Q_LoteSeparacao.setReal(QStringLiteral("ID_LOTE_SEPARACAO"), 0);
    Q_LoteSeparacao.setDate(QStringLiteral("DATA_PRODUCAO"), data);
    Q_LoteSeparacao.open();
    const double loteAtual = num(Q_LoteSeparacao, "ID_LOTE_SEPARACAO");

    // 2. Its samples so far.
    Q_PreEtiquetaQtdAmostra.close();
    Q_PreEtiquetaQtdAmostra.setReal(QStringLiteral("ID_LOTE_SEPARACAO"), loteAtual);
    Q_PreEtiquetaQtdAmostra.open();
    const double qtdAmostras = num(Q_PreEtiquetaQtdAmostra, "QTD_AMOSTRAS");

    // 3. Figures of the newest lot of this product, order and day.
    Q_PreEtiqueta.close();
    Q_PreEtiqueta.setReal(QStringLiteral("SEQUENCIAL_PRODUTO"), produto);
    Q_PreEtiqueta.setReal(QStringLiteral("ID_PRE_ETIQUETA"), 0);
    Q_PreEtiqueta.setReal(QStringLiteral("ID_TABELA_PCP"), ordem);
    Q_PreEtiqueta.setDate(QStringLiteral("DATA_PRODUCAO"), data);
    Q_PreEtiqueta.setText(QStringLiteral("inicio_dia"), dados.horaInicioDia);
    Q_PreEtiqueta.open();
    const double media = num(Q_PreEtiqueta, "MEDIA_PESO_LIQUIDO");
    const double totalPeso = num(Q_PreEtiqueta, "TOTAL_PESO_LIQUIDO");
    const double ultimaSequencia = num(Q_PreEtiqueta, "ULTIMA_SEQUENCIA");
    const double totalAutomaticas = num(Q_PreEtiqueta, "TOTAL_AMOSTRA_AUTOMATICA");
    const QVariant criacao = Q_PreEtiqueta.field(QStringLiteral("DATA_CRIACAO"));

    // 4. Per-order control.
    if (controlePorOp) {
        if (loteAtual != 0 && acima(totalPeso + peso, quantidadeProduzir))
            vERRO = erro::ERROR_0021;

        if (vERRO.isEmpty()) {
            Q_BuscaOPAtiva.close();
            Q_BuscaOPAtiva.setReal(QStringLiteral("id_destino_abate"), idDestino);
            Q_BuscaOPAtiva.setReal(QStringLiteral("id_linha_producao"), dados.vLinhaProducao);
            Q_BuscaOPAtiva.setReal(QStringLiteral("sequencial_produto"), produto);
            Q_BuscaOPAtiva.setDate(QStringLiteral("DATA_PRODUCAO"), data);
            Q_BuscaOPAtiva.open();
            for (bool ok = Q_BuscaOPAtiva.first(); ok; ok = Q_BuscaOPAtiva.next()) {
                if (num(Q_BuscaOPAtiva, "ID_TABELA_PCP") == ordem) {
                    if (abaixo(num(Q_BuscaOPAtiva, "RESTANTE") - peso, 0))
                        vERRO = erro::ERROR_0021;
                    break;
                }
            }
        }

        if (vERRO.isEmpty()) {
            // Every matching order overwrites the text: the last one is reported.
            for (bool ok = Q_BuscaOPAtiva.first(); ok; ok = Q_BuscaOPAtiva.next()) {
                const double restante = num(Q_BuscaOPAtiva, "RESTANTE");
                if (acima(restante - media, 0) && acima(num(Q_BuscaOPAtiva, "PESO_LIQUIDO"), 0)
                    && num(Q_BuscaOPAtiva, "ID_TABELA_PCP") != ordem) {
                    vERRO = Rejeicao(22,
                        QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ")
                            + trumo::NumeroTexto(Q_BuscaOPAtiva.field(QStringLiteral("ID_TABELA_PCP")))
                            + QStringLiteral(" ), falta pesar ") + QLocale().toString(restante, 'f', 2)
                            + QStringLiteral(" Kg, é necessário concluir a mesma!"));
                }
            }
        }
    }
    if (!vERRO.isEmpty())
        return false;

    const double pecas = dados.pecas;
    const double serial = double(dados.idPreEtiqueta);

    // 5. A new lot when this box would pass the limit of a lot whose samples are complete, or
    // after a pause. A lot without weighed boxes dates from the zero date: always a pause.
    const QDateTime agora = trumo::DataHoraServidor();
    const QDateTime ultimaPesagem
        = criacao.isNull() ? QDateTime(QDate(1899, 12, 30), QTime(0, 0)) : criacao.toDateTime();
    TFigurasLote figuras;
    figuras.pesoLote = totalPeso;
    figuras.media = media;
    figuras.pesoLimite = num(Q_LoteSeparacao, "PESO_LIMITE_LOTE");
    figuras.amostras = qtdAmostras;
    figuras.totalAmostras = num(Q_LoteSeparacao, "TOTAL_AMOSTRAS");
    figuras.diasParado = double(ultimaPesagem.msecsTo(agora)) / 86'400'000.0;
    const bool novoLote = AbreNovoLote(figuras, peso, tempoParada);

    double lote = 0;
    double sequencia = 0;
    double automaticas = 0;
    if (!novoLote) {
        // 6. The box continues the lot; the lot is closed when one more mean box would pass its
        // limit. Q_LoteSeparacao keeps showing the lot as it was before this box. The weight is
        // added by the statement, so that two stations on one lot never lose each other's boxes.
        lote = loteAtual;
        sequencia = ultimaSequencia + 1;
        automaticas = totalAutomaticas;
        Q_AtualizaLoteSeparacao.setReal(QStringLiteral("peso"), peso);
        Q_AtualizaLoteSeparacao.setText(QStringLiteral("situacao"), SituacaoLote(figuras, peso));
        Q_AtualizaLoteSeparacao.setReal(QStringLiteral("id_lote_separacao"), lote);
        Q_AtualizaLoteSeparacao.execSql();
    } else {
        // 7. Close the current lot and open the next one of the day.
        Q_FechaLoteSeparacao.setReal(QStringLiteral("id_lote_separacao"), loteAtual);
        Q_FechaLoteSeparacao.execSql();

        Q_UltimaSequenciaLote.setDate(QStringLiteral("data_producao"), data);
        Q_UltimaSequenciaLote.open();
        const double sequenciaLote = num(Q_UltimaSequenciaLote, "SEQUENCIA_LOTE") + 1;
        Q_UltimaSequenciaLote.close();

        lote = trumo::ProximoSequencial(QStringLiteral("TRUMO_PCP.SQ_LOTE_SEPARACAO"));

        Q_InsereLoteSeparacao.close();
        Q_InsereLoteSeparacao.setText(QStringLiteral("situacao"), QStringLiteral("A"));
        Q_InsereLoteSeparacao.setReal(QStringLiteral("id_lote_separacao"), lote);
        Q_InsereLoteSeparacao.setValue(QStringLiteral("codigo_empresa"), dados.codigo_empresa);
        Q_InsereLoteSeparacao.setDateTime(QStringLiteral("data_lote"), dataLote);
        Q_InsereLoteSeparacao.setReal(QStringLiteral("sequencial_produto"), produto);
        Q_InsereLoteSeparacao.setReal(QStringLiteral("sequencia_lote"), sequenciaLote);
        Q_InsereLoteSeparacao.setReal(
            QStringLiteral("peso_limite_lote"), controlePorOp ? quantidadeProduzir : qtdeMaximaKgLote);
        Q_InsereLoteSeparacao.setReal(QStringLiteral("peso_produzido"), peso);
        Q_InsereLoteSeparacao.setReal(
            QStringLiteral("total_amostras"), coleta.primeira + coleta.ultima + coleta.caixasColeta);
        Q_InsereLoteSeparacao.execSql();

        sequencia = 1;
        automaticas = 0;
        Q_LoteSeparacao.close();
        Q_LoteSeparacao.setReal(QStringLiteral("ID_LOTE_SEPARACAO"), lote);
        Q_LoteSeparacao.open();
    }

    // 8. The pre-label's values; its sample marks stay as they are unless this box is a sample.
    Q_AlteraPreEtiqueta.close();
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("PESO_LIQUIDO"), peso);
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("TARA"), dados.p_tara);
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("PECAS"), pecas);
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("ID_LOTE_SEPARACAO"), lote);
    Q_AlteraPreEtiqueta.setDateTime(QStringLiteral("DATA_CRIACAO"), agora);
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("SEQUENCIA_ETIQUETA"), sequencia);
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("id_tabela_pcp"), ordem);

    Q_PreEtiqueta.close();
    Q_PreEtiqueta.setReal(QStringLiteral("SEQUENCIAL_PRODUTO"), produto);
    Q_PreEtiqueta.setReal(QStringLiteral("ID_PRE_ETIQUETA"), serial);
    Q_PreEtiqueta.setReal(QStringLiteral("ID_TABELA_PCP"), 0);
    Q_PreEtiqueta.setDate(QStringLiteral("DATA_PRODUCAO"), data);
    Q_PreEtiqueta.setText(QStringLiteral("inicio_dia"), dados.horaInicioDia);
    Q_PreEtiqueta.open();
    Q_AlteraPreEtiqueta.setText(QStringLiteral("AMOSTRA"), QStringLiteral("N"));
    Q_AlteraPreEtiqueta.setParam(QStringLiteral("AMOSTRA_AUTOMATICA"),
        Q_PreEtiqueta.field(QStringLiteral("AMOSTRA_AUTOMATICA")), db::ParamType::Real);
    Q_AlteraPreEtiqueta.setParam(QStringLiteral("DATA_SEPARACAO_AMOSTRA"),
        Q_PreEtiqueta.field(QStringLiteral("DATA_SEPARACAO_AMOSTRA")), db::ParamType::DateTime);
    Q_AlteraPreEtiqueta.setText(QStringLiteral("USER_SEPARACAO_AMOSTRA"),
        Q_PreEtiqueta.field(QStringLiteral("USER_SEPARACAO_AMOSTRA")).toString());

    // 9. Sampling, against the lot as Q_LoteSeparacao shows it; 10. the lot's last label.
    TLoteDaCaixa daCaixa;
    daCaixa.pesoProduzido = num(Q_LoteSeparacao, "PESO_PRODUZIDO");
    daCaixa.pesoLimite = num(Q_LoteSeparacao, "PESO_LIMITE_LOTE");
    daCaixa.totalAmostras = num(Q_LoteSeparacao, "TOTAL_AMOSTRAS");
    daCaixa.sequencia = sequencia;
    daCaixa.automaticas = automaticas;
    daCaixa.amostras = novoLote ? 0 : qtdAmostras;
    daCaixa.media = media;
    const TAmostraLote decisao = DecideAmostra(coleta, daCaixa);
    if (decisao.amostra) {
        Q_AlteraPreEtiqueta.setText(QStringLiteral("AMOSTRA"), QStringLiteral("S"));
        Q_AlteraPreEtiqueta.setReal(QStringLiteral("AMOSTRA_AUTOMATICA"), 1);
        Q_AlteraPreEtiqueta.setDateTime(QStringLiteral("DATA_SEPARACAO_AMOSTRA"), agora);
        Q_AlteraPreEtiqueta.setText(QStringLiteral("USER_SEPARACAO_AMOSTRA"), trumo::UsuarioSessao());
    }
    if (decisao.recusa)
        vERRO = *decisao.recusa;
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("ULTIMA_ETIQUETA_LOTE"), decisao.ultima ? 1 : 0);
    Q_AlteraPreEtiqueta.setReal(QStringLiteral("ID_PRE_ETIQUETA"), serial);
    Q_AlteraPreEtiqueta.execSql();
    return true;
}

} // namespace station
