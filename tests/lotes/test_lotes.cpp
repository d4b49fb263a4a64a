// The separation-lot and sample step on a small fixture: destination 90 (sales order 90), orders
// 9001 and 9002 of line 1 programmed for today with an item of product 1 each, free boxes
// 9000000001.. of that product, and lots with weighed boxes built per test.
#include "Errors.h"
#include "LoteSeparacao.h"
#include "LoteSeparacaoStatements.h"
#include "TestDatabase.h"

#include <QLocale>

#include <gtest/gtest.h>

using station::TDadosLoteSeparacao;
using station::TLoteSeparacao;

namespace {

const QString kErro0018 = "ERROR_0018: Coleta de amostra não realizada!";
const QString kErro0020 = "ERROR_0020: Caixa selecionada para amostra.";
const QString kErro0021 = "ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!";

QVariant sql(const QString &s)
{
    return testdb::scalar(s);
}

class Lotes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto [q, texto] :
            {std::pair {&Q_DestinoOP, station::sql::Q_DestinoOP}, {&Q_LoteSeparacao, station::sql::Q_LoteSeparacao},
                {&Q_PreEtiquetaQtdAmostra, station::sql::Q_PreEtiquetaQtdAmostra},
                {&Q_InsereLoteSeparacao, station::sql::Q_InsereLoteSeparacao},
                {&Q_PreEtiqueta, station::sql::Q_PreEtiqueta},
                {&Q_AlteraPreEtiqueta, station::sql::Q_AlteraPreEtiqueta},
                {&Q_BuscaOPAtiva, station::sql::Q_BuscaOPAtiva}})
            q->setSql(QString::fromUtf8(texto));

        testdb::exec(R"(
insert into trumo_pec.destino_abate (id_destino_abate, descricao, sigla, utiliza_separacao_lote,
       qtde_maxima_kg_lote, formatacao_lote, tempo_parada_lote, utiliza_coleta_lote,
       coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,
       qtde_caixa_coleta_lote, controle_lote_por_op)
values (90, 'TESTE', 'TS', 1, 500, 'SSS', 1, 0, 0, 0, 0, 0, 0);
insert into trumo_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate) values (90, 1, 90);
insert into trumo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao,
                                  data_programacao, prioridade, id_ordem_venda)
values (9001, 1, 'OP A', 1, current_date, 1, 90), (9002, 1, 'OP B', 1, current_date, 2, 90);
insert into trumo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto,
                                       quantidade_produzir, tipo_unidade_medida)
values (9101, 9001, 1, 100000, 'P'), (9102, 9002, 1, 100000, 'P');
insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto,
                                    sequencial_produto, data_criacao)
select 9000000000 + n, 1, '10101', 1, localtimestamp(0) - interval '3 days'
  from generate_series(1, 20) n;
select setval('trumo_pcp.sq_lote_separacao', 1000);
)");
        hoje = sql("select current_date").toDate();
    }

    void destino(const QString &sets)
    {
        testdb::exec("update trumo_pec.destino_abate set " + sets + " where id_destino_abate = 90");
    }

    // A lot of product 1 (id 500 + its sequence) dated today unless told otherwise.
    void lote(int sequencia, double limite, double produzido, int totalAmostras, const QString &dia = "current_date")
    {
        testdb::exec(QString("insert into trumo_pcp.lote_separacao (id_lote_separacao, codigo_empresa, "
                             "data_lote, sequencial_produto, sequencia_lote, peso_limite_lote, "
                             "peso_produzido, total_amostras, situacao) "
                             "values (%1, 1, %2, 1, %3, %4, %5, %6, 'A')")
                         .arg(500 + sequencia)
                         .arg(dia)
                         .arg(sequencia)
                         .arg(limite)
                         .arg(produzido)
                         .arg(totalAmostras));
    }

    // n weighed boxes of `peso` kg in lot `id`, the first `amostras` of them samples (the first
    // `automaticas` chosen by the station), weighed a few minutes ago unless told otherwise.
    void caixas(int id, int n, double peso, int ordem = 9001, int amostras = 0, int automaticas = 0,
        const QString &criacao = "greatest(current_date::timestamp, localtimestamp(0) - interval '5 minutes')")
    {
        testdb::exec(QString("insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
                             "codigo_produto, sequencial_produto, peso_liquido, tara, pecas, id_tabela_pcp, "
                             "id_lote_separacao, sequencia_etiqueta, amostra, amostra_automatica, data_criacao) "
                             "select 8000000000 + %1 * 1000 + s, 1, '10101', 1, %2, 1, 12, %3, %1, s, "
                             "case when s <= %4 then 'S' else 'N' end, case when s <= %5 then 1 else 0 end, %6 "
                             "from generate_series(1, %7) s")
                         .arg(id)
                         .arg(peso)
                         .arg(ordem)
                         .arg(amostras)
                         .arg(automaticas)
                         .arg(criacao)
                         .arg(n));
    }

    // Weighs box 900000000n for an order as the cycle does: destination settings, then the step.
    QString pesa(int n, double peso, double ordem = 9001, const QVariant &data = {})
    {
        TDadosLoteSeparacao d;
        d.ORDEM_PRODUCAO = ordem;
        d.FSequencialProduto = "1";
        d.data_producao = data.isValid() ? data : QVariant(hoje);
        d.horaInicioDia = inicioDia;
        d.Peso_Gravar = peso;
        d.p_tara = 0.9;
        d.pecas = 12;
        d.idPreEtiqueta = 9000000000LL + n;
        d.vLinhaProducao = 1;
        d.codigo_empresa = 1;
        station::TRejeicao vERRO;
        if (passo.AbreDestinoOP(d.ORDEM_PRODUCAO, d.FSequencialProduto))
            passo.Executa(d, vERRO);
        return vERRO.texto;
    }

    QVariant caixa(int n, const QString &coluna)
    {
        return sql(QString("select %1 from trumo_pcp.pre_etiqueta where id_pre_etiqueta = %2")
                       .arg(coluna)
                       .arg(9000000000LL + n));
    }

    QVariant doLote(double id, const QString &coluna)
    {
        return sql(QString("select %1 from trumo_pcp.lote_separacao where id_lote_separacao = %2").arg(coluna).arg(id));
    }

    db::Query Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra, Q_InsereLoteSeparacao, Q_PreEtiqueta,
        Q_AlteraPreEtiqueta, Q_BuscaOPAtiva;
    TLoteSeparacao passo {Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiquetaQtdAmostra, Q_InsereLoteSeparacao, Q_PreEtiqueta,
        Q_AlteraPreEtiqueta, Q_BuscaOPAtiva};
    QDate hoje;
    QString inicioDia; // the company's start of the production day
};

TEST_F(Lotes, FirstBoxOfTheDayOpensTheNextLotOfTheDayAndIsItsFirstSample)
{
    destino("utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1, coleta_ultima_caixa_lote = 1, "
            "qtde_caixa_coleta_lote = 2");
    // Today's lots of other products count; yesterday's lot of this product does not.
    testdb::exec("insert into trumo_pcp.lote_separacao (id_lote_separacao, data_lote, sequencial_produto, "
                 "sequencia_lote, situacao) values (601, current_date + time '01:00', 2, 3, 'A'), "
                 "(602, current_date - 1, 1, 9, 'A')");

    EXPECT_EQ(pesa(1, 19.75), kErro0020);

    const double id = caixa(1, "id_lote_separacao").toDouble();
    EXPECT_EQ(id, 1001);
    EXPECT_EQ(doLote(id, "sequencia_lote").toInt(), 4);
    EXPECT_EQ(doLote(id, "data_lote").toDateTime(), hoje.startOfDay());
    EXPECT_EQ(doLote(id, "codigo_empresa").toInt(), 1);
    EXPECT_EQ(doLote(id, "peso_limite_lote").toDouble(), 500);
    EXPECT_EQ(doLote(id, "peso_produzido").toDouble(), 19.75);
    EXPECT_EQ(doLote(id, "total_amostras").toInt(), 4);
    EXPECT_EQ(doLote(id, "situacao").toString(), "A");
    EXPECT_EQ(doLote(602, "situacao").toString(), "A") << "only the product's lot of the day is closed";

    EXPECT_EQ(caixa(1, "sequencia_etiqueta").toInt(), 1);
    EXPECT_EQ(caixa(1, "peso_liquido").toDouble(), 19.75);
    EXPECT_EQ(caixa(1, "tara").toDouble(), 0.9);
    EXPECT_EQ(caixa(1, "pecas").toInt(), 12);
    EXPECT_EQ(caixa(1, "id_tabela_pcp").toInt(), 9001);
    EXPECT_EQ(caixa(1, "amostra").toString(), "S");
    EXPECT_EQ(caixa(1, "amostra_automatica").toInt(), 1);
    EXPECT_EQ(caixa(1, "user_separacao_amostra").toString(), sql("select upper(session_user)").toString());
    EXPECT_LT(caixa(1, "extract(epoch from localtimestamp(0) - data_separacao_amostra)").toDouble(), 5);
    EXPECT_EQ(caixa(1, "data_criacao"), caixa(1, "data_separacao_amostra"));
    EXPECT_EQ(caixa(1, "ultima_etiqueta_lote").toInt(), 0);

    // Without first-box sampling the same box is simply taken.
    testdb::exec("delete from trumo_pcp.lote_separacao where id_lote_separacao = 1001");
    destino("coleta_primeira_caixa_lote = 0, coleta_aleatoria_caixa_lote = 1");
    EXPECT_EQ(pesa(2, 19.75), "");
    EXPECT_EQ(caixa(2, "amostra").toString(), "N");
    EXPECT_EQ(caixa(2, "amostra_automatica").toInt(), 0);
    EXPECT_TRUE(caixa(2, "data_separacao_amostra").isNull());
}

// 490 kg weighed in boxes of 10 kg: a box continues the lot, and closes it when one more mean box
// would pass the limit.
TEST_F(Lotes, BoxContinuesTheLotAndClosesItWhenAMeanBoxMoreWouldPassTheLimit)
{
    struct Caso
    {
        int caixas;
        double peso;
        const char *situacao;
    } casos[] = {{49, 9.5, "F"}, {48, 9.5, "A"}, {49, 0.5, "F"}, {48, 0.5, "A"}};
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString("%1 boxes + %2 kg").arg(c.caixas).arg(c.peso).toStdString());
        testdb::exec("delete from trumo_pcp.pre_etiqueta where id_lote_separacao = 501;"
                     "delete from trumo_pcp.lote_separacao");
        lote(1, 500, 10.0 * c.caixas, 0);
        caixas(501, c.caixas, 10);
        ++n;
        EXPECT_EQ(pesa(n, c.peso), "");
        EXPECT_EQ(caixa(n, "id_lote_separacao").toInt(), 501);
        EXPECT_EQ(caixa(n, "sequencia_etiqueta").toInt(), c.caixas + 1);
        EXPECT_DOUBLE_EQ(doLote(501, "peso_produzido").toDouble(), 10.0 * c.caixas + c.peso);
        EXPECT_EQ(doLote(501, "situacao").toString(), c.situacao);
    }
}

// A box that would pass the limit starts a new lot only once the lot has all its samples; a pause
// longer than the destination's starts one anyway.
TEST_F(Lotes, NewLotWhenLimitPassedWithSamplesCompleteOrAfterAPause)
{
    struct Caso
    {
        const char *nome;
        int amostras;
        double peso;
        const char *parada;
        bool novo;
    } casos[] = {
        {"samples incomplete: the lot grows past its limit", 1, 10, "1", false},
        {"samples complete", 3, 10, "1", true},
        {"under the limit", 3, 0, "1", false},
        {"pause of a minute passed", 1, 0, "0.000694", true},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        testdb::exec("delete from trumo_pcp.pre_etiqueta where id_lote_separacao is not null;"
                     "delete from trumo_pcp.lote_separacao");
        destino(QString("tempo_parada_lote = %1").arg(c.parada));
        lote(1, 500, 500, 3);
        // 50 boxes of 10 kg, or 49 when the box must stay under the limit.
        caixas(501, c.peso > 0 ? 50 : 49, 10, 9001, c.amostras, 0, "localtimestamp(0) - interval '5 minutes'");
        ++n;
        EXPECT_EQ(pesa(n, c.peso > 0 ? c.peso : 10), "");
        if (c.novo) {
            const double id = caixa(n, "id_lote_separacao").toDouble();
            EXPECT_GT(id, 1000);
            EXPECT_EQ(caixa(n, "sequencia_etiqueta").toInt(), 1);
            EXPECT_EQ(doLote(id, "sequencia_lote").toInt(), 2);
            EXPECT_EQ(doLote(501, "situacao").toString(), "F");
            EXPECT_EQ(doLote(501, "peso_produzido").toDouble(), 500);
        } else {
            EXPECT_EQ(caixa(n, "id_lote_separacao").toInt(), 501);
            EXPECT_EQ(caixa(n, "sequencia_etiqueta").toInt(), c.peso > 0 ? 51 : 50);
            EXPECT_EQ(doLote(501, "peso_produzido").toDouble(), 510);
            EXPECT_EQ(sql("select count(*) from trumo_pcp.lote_separacao").toInt(), 1);
        }
    }
}

// First, last and 3 interval samples (N = 4) in a lot of 1000 kg: the next interval sample comes
// at 250 kg produced, at 500 kg once one automatic sample beyond the first was taken.
TEST_F(Lotes, IntervalSamples)
{
    destino("utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1, coleta_ultima_caixa_lote = 1, "
            "coleta_aleatoria_caixa_lote = 1, qtde_caixa_coleta_lote = 3");
    struct Caso
    {
        double limite;
        double produzido;
        int automaticas;
        bool amostra;
    } casos[] = {
        {1000, 249, 1, false}, {1000, 250, 1, true}, {1000, 249.5, 1, true}, // 249.5 rounds to 250
        {1000, 250.4, 1, true}, {1000, 400, 2, false}, // k = 2: 500 kg
        {1000, 500, 2, true}, {1000, 740, 3, false}, // k = 3: 750 kg
        {1002, 250, 1, true}, // the step 250.5 rounds to the even 250, not 251
        {1004, 250.5, 1, false}, // 250.5 produced rounds to 250, under the step 251
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString("limit %1, produced %2, automatic samples %3")
                         .arg(c.limite)
                         .arg(c.produzido)
                         .arg(c.automaticas)
                         .toStdString());
        testdb::exec("delete from trumo_pcp.pre_etiqueta where id_lote_separacao is not null;"
                     "delete from trumo_pcp.lote_separacao");
        lote(1, c.limite, c.produzido, 5);
        caixas(501, 4, 10, 9001, c.automaticas, c.automaticas);
        ++n;
        EXPECT_EQ(pesa(n, 10), c.amostra ? kErro0020 : "");
        EXPECT_EQ(caixa(n, "amostra").toString(), c.amostra ? "S" : "N");
        EXPECT_EQ(caixa(n, "id_lote_separacao").toInt(), 501);
    }
}

// Interval sampling with fewer than two samples in all: one interval, the whole lot.
TEST_F(Lotes, IntervalSamplesOfADestinationWithOneSample)
{
    struct Caso
    {
        int qtde;
        double produzido;
        bool amostra;
    } casos[] = {{1, 100, false}, {1, 500, true}, {0, 100, false}, {0, 500, true}};
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString("%1 interval samples, %2 kg produced").arg(c.qtde).arg(c.produzido).toStdString());
        destino(QString("utiliza_coleta_lote = 1, coleta_aleatoria_caixa_lote = 1, qtde_caixa_coleta_lote = %1")
                    .arg(c.qtde));
        testdb::exec("delete from trumo_pcp.pre_etiqueta where id_lote_separacao is not null;"
                     "delete from trumo_pcp.lote_separacao");
        lote(1, 500, c.produzido, 1);
        caixas(501, 2, 10);
        ++n;
        EXPECT_EQ(pesa(n, 10), c.amostra ? kErro0020 : "");
    }
}

// Collection on, interval sampling off: only the first and the last box of a lot are samples, every
// other box is refused; the refused box still joins the lot.
TEST_F(Lotes, CollectionWithoutIntervalSamplesRefusesTheBoxesBetween)
{
    destino("utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1, coleta_ultima_caixa_lote = 1");
    struct Caso
    {
        double produzido;
        QString erro;
    } casos[] = {
        {480, kErro0018}, {490, kErro0020}, // 490 + the mean box of 10 is the limit exactly
        {495, kErro0018}, // past the limit is not the last box
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.produzido);
        testdb::exec("delete from trumo_pcp.pre_etiqueta where id_lote_separacao is not null;"
                     "delete from trumo_pcp.lote_separacao");
        lote(1, 500, c.produzido, 2);
        caixas(501, 3, 10);
        ++n;
        EXPECT_EQ(pesa(n, 10), c.erro);
        EXPECT_EQ(caixa(n, "id_lote_separacao").toInt(), 501);
        EXPECT_EQ(caixa(n, "sequencia_etiqueta").toInt(), 4);
        EXPECT_EQ(caixa(n, "amostra").toString(), c.erro == kErro0020 ? "S" : "N");
        EXPECT_EQ(doLote(501, "peso_produzido").toDouble(), c.produzido + 10);
    }

    // The first box of a lot is its sample.
    testdb::exec("delete from trumo_pcp.pre_etiqueta where id_lote_separacao is not null;"
                 "delete from trumo_pcp.lote_separacao");
    EXPECT_EQ(pesa(++n, 10), kErro0020);
    EXPECT_EQ(caixa(n, "sequencia_etiqueta").toInt(), 1);
}

// The order's planned weight (the item's kg, or its boxes times the product's net weight of 20 kg).
TEST_F(Lotes, PlannedWeightOfTheOrderReached)
{
    destino("controle_lote_por_op = 1, qtde_maxima_kg_lote = 100");
    struct Caso
    {
        const char *nome;
        const char *item;
        const char *dia;
        double peso;
        QString erro;
    } casos[] = {
        {"lot total passes the planned kg", "100, tipo_unidade_medida = 'P'", "current_date", 10, kErro0021},
        {"planned weight reached exactly", "100, tipo_unidade_medida = 'P'", "current_date", 5, ""},
        {"planned boxes of 20 kg", "5, tipo_unidade_medida = 'U'", "current_date", 10, kErro0021},
        {"what the destination leaves after the order's boxes of yesterday", "100000, tipo_unidade_medida = 'P'",
            "current_date - 1", 10, kErro0021},
        {"with room left", "100000, tipo_unidade_medida = 'P'", "current_date - 1", 5, ""},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        testdb::exec("delete from trumo_pcp.pre_etiqueta where id_lote_separacao is not null;"
                     "delete from trumo_pcp.lote_separacao");
        testdb::exec(QString("update trumo_pcp.item_tabela_pcp set quantidade_produzir = %1 "
                             "where id_item_tabela_pcp = 9101")
                         .arg(c.item));
        lote(1, 100, 95, 0, c.dia);
        caixas(501, 19, 5, 9001, 0, 0,
            QString("greatest((%1)::timestamp, (%1) + localtime(0) - interval '5 minutes')").arg(c.dia));
        ++n;
        EXPECT_EQ(pesa(n, c.peso), c.erro);
        EXPECT_EQ(caixa(n, "id_lote_separacao").isNull(), !c.erro.isEmpty()) << "a refused order writes nothing";
    }
}

// Per-order control: another order of the line, day, product and destination whose weighing has
// started must be finished first; the text names the last such order by priority.
TEST_F(Lotes, AnotherStartedOrderMustBeFinishedFirst)
{
    destino("controle_lote_por_op = 1, qtde_maxima_kg_lote = 100");
    testdb::exec("insert into trumo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, "
                 "data_programacao, prioridade, id_ordem_venda) values (9003, 1, 'OP C', 1, current_date, 3, 90);"
                 "insert into trumo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, "
                 "quantidade_produzir, tipo_unidade_medida) values (9103, 9003, 1, 100000, 'P')");
    // A sample still missing, so that no box is marked as the lot's last (which would end 9001).
    lote(1, 100000, 80, 1);
    caixas(501, 8, 10, 9001);
    // 9001's production ran in two periods: two rows of the active orders.
    testdb::exec("insert into trumo_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, "
                 "id_tabela_pcp, situacao, data_inicio, data_fechamento) values "
                 "(1, 9001, 'F', localtimestamp(0) - interval '2 hours', localtimestamp(0) - interval '1 hour'), "
                 "(2, 9001, 'S', localtimestamp(0) - interval '30 minutes', null)");

    EXPECT_EQ(pesa(1, 10, 9002),
        "ERROR_0022: Operação não permitida! A O.P ( 9001 ), falta pesar 20,00 Kg, "
        "é necessário concluir a mesma!");
    EXPECT_TRUE(caixa(1, "id_lote_separacao").isNull());

    // Two started orders: the later one by priority is named, with the regional separators.
    destino("qtde_maxima_kg_lote = 1314.5");
    testdb::exec("insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, "
                 "peso_liquido, id_tabela_pcp, id_lote_separacao, sequencia_etiqueta, data_criacao) "
                 "values (8000000999, 1, 1, 80, 9003, 501, 9, localtimestamp(0))");
    EXPECT_EQ(pesa(1, 10, 9002),
        "ERROR_0022: Operação não permitida! A O.P ( 9003 ), falta pesar 1.234,50 Kg, "
        "é necessário concluir a mesma!");

    // The order being weighed is never the one named; an order with no more left than the mean
    // box of the weighed order does not block it.
    EXPECT_TRUE(pesa(2, 10, 9001).contains("( 9003 )"));
    testdb::exec("update trumo_pcp.pre_etiqueta set peso_liquido = 1304.5 where id_pre_etiqueta = 8000000999");
    EXPECT_EQ(pesa(3, 10, 9001), "") << "9003 has 10 kg left, the mean box of 9001";
    EXPECT_EQ(caixa(3, "id_lote_separacao").toInt(), 501);

    // An order with a last lot label is no longer active.
    testdb::exec("update trumo_pcp.pre_etiqueta set ultima_etiqueta_lote = 1, peso_liquido = 80 "
                 "where id_pre_etiqueta = 8000000999");
    const QString erro = pesa(4, 10, 9002);
    EXPECT_TRUE(erro.startsWith("ERROR_0022: ") && erro.contains("( 9001 )")) << erro.toStdString();
}

// Step 10: the box gets the last-label mark when its lot has all its samples. A lot the box has
// just opened has none yet, whatever the previous lot had.
TEST_F(Lotes, LastLabelOfTheLot)
{
    destino("coleta_primeira_caixa_lote = 1, coleta_ultima_caixa_lote = 1");
    lote(1, 500, 500, 2);
    caixas(501, 50, 10, 9001, 2);
    EXPECT_EQ(pesa(1, 10), "");
    EXPECT_EQ(caixa(1, "id_lote_separacao").toInt(), 1001) << "samples complete: new lot";
    EXPECT_EQ(caixa(1, "ultima_etiqueta_lote").toInt(), 0);

    testdb::exec("delete from trumo_pcp.lote_separacao where id_lote_separacao = 1001");
    testdb::exec("update trumo_pcp.lote_separacao set peso_limite_lote = 1000");
    EXPECT_EQ(pesa(2, 10), "");
    EXPECT_EQ(caixa(2, "id_lote_separacao").toInt(), 501);
    EXPECT_EQ(caixa(2, "ultima_etiqueta_lote").toInt(), 1) << "continues a lot with its samples";

    testdb::exec("update trumo_pcp.lote_separacao set total_amostras = 3");
    EXPECT_EQ(pesa(3, 10), "");
    EXPECT_EQ(caixa(3, "ultima_etiqueta_lote").toInt(), 0);

    // The order item's planned weight reached by the lot and a mean box.
    testdb::exec("update trumo_pcp.item_tabela_pcp set quantidade_produzir = 530 where id_item_tabela_pcp = 9101");
    EXPECT_EQ(pesa(4, 10), "");
    EXPECT_EQ(caixa(4, "ultima_etiqueta_lote").toInt(), 1);
}

// A production day other than the server's: the boxes weighed now are created today, so the
// day's figures never see them and every box opens a lot of its own.
TEST_F(Lotes, ProductionDayOtherThanTheServerDay)
{
    const QDate ontem = hoje.addDays(-1);
    EXPECT_EQ(pesa(1, 10, 9001, ontem), "");
    EXPECT_EQ(pesa(2, 10, 9001, ontem), "");
    EXPECT_EQ(pesa(3, 10, 9001, QDateTime(ontem, QTime(14, 30))), "");
    EXPECT_EQ(sql("select string_agg(sequencia_lote || '/' || situacao || '/' || peso_produzido, ' ' "
                  "order by sequencia_lote) from trumo_pcp.lote_separacao where data_lote::date = current_date - 1")
                  .toString(),
        "1/F/10.000 2/F/10.000 3/A/10.000");
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(caixa(n, "sequencia_etiqueta").toInt(), 1);
    EXPECT_EQ(caixa(1, "data_criacao::date").toDate(), hoje);
}

// A night shift: before the company's start hour the boxes belong to the day before, and so do
// their lots, though the clock has passed midnight.
TEST_F(Lotes, BoxesWeighedBeforeTheStartHourContinueTheLotOfTheirProductionDay)
{
    // With the day starting at 23:59 the production day is yesterday but for a minute a day.
    inicioDia = "23:59";
    const QDate dia = sql("select case when to_char(localtimestamp, 'HH24:MI') < '23:59' then current_date - 1 "
                          "else current_date end")
                          .toDate();
    EXPECT_EQ(pesa(1, 10, 9001, dia), "");
    EXPECT_EQ(pesa(2, 10, 9001, dia), "");
    EXPECT_EQ(pesa(3, 10, 9001, dia), "");
    const double lote = caixa(1, "id_lote_separacao").toDouble();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(caixa(n, "id_lote_separacao").toDouble(), lote) << n;
        EXPECT_EQ(caixa(n, "sequencia_etiqueta").toInt(), n);
    }
    EXPECT_EQ(doLote(lote, "peso_produzido").toDouble(), 30);
    EXPECT_EQ(doLote(lote, "data_lote").toDateTime(), dia.startOfDay());
}

TEST_F(Lotes, DestinationsWithoutSeparationLotsAreLeftAlone)
{
    // Demo order 1001 has no sales order; a destination may not use lots.
    EXPECT_FALSE(passo.AbreDestinoOP(1001, "1"));
    EXPECT_FALSE(passo.AbreDestinoOP(9001, ""));
    destino("utiliza_separacao_lote = null");
    EXPECT_FALSE(passo.AbreDestinoOP(9001, "1"));
    EXPECT_EQ(Q_DestinoOP.recordCount(), 1);

    // The step itself does nothing on such settings.
    TDadosLoteSeparacao d;
    d.ORDEM_PRODUCAO = 9001;
    d.FSequencialProduto = "1";
    d.data_producao = hoje;
    d.Peso_Gravar = 10;
    d.pecas = 12;
    d.idPreEtiqueta = 9000000001;
    station::TRejeicao vERRO;
    passo.Executa(d, vERRO);
    EXPECT_TRUE(vERRO.isEmpty());
    EXPECT_EQ(sql("select count(*) from trumo_pcp.lote_separacao").toInt(), 0);
    EXPECT_TRUE(caixa(1, "id_lote_separacao").isNull());

    // Null settings read as 0.
    destino("utiliza_separacao_lote = 1, qtde_maxima_kg_lote = null, tempo_parada_lote = null, "
            "qtde_caixa_coleta_lote = null");
    EXPECT_EQ(pesa(1, 10), "");
    EXPECT_EQ(doLote(caixa(1, "id_lote_separacao").toDouble(), "peso_limite_lote").toDouble(), 0);
    EXPECT_EQ(doLote(caixa(1, "id_lote_separacao").toDouble(), "total_amostras").toDouble(), 0);
}

TEST_F(Lotes, FailuresReachTheCaller)
{
    testdb::exec("alter table trumo_pcp.lote_separacao rename to lote_separacao_x");
    EXPECT_THROW(pesa(1, 10), trumo::DatabaseError);
    testdb::exec("alter table trumo_pcp.lote_separacao_x rename to lote_separacao");

    TDadosLoteSeparacao d;
    d.ORDEM_PRODUCAO = 9001;
    d.FSequencialProduto = "1";
    d.Peso_Gravar = 10;
    d.pecas = 12;
    d.idPreEtiqueta = 9000000001;
    ASSERT_TRUE(passo.AbreDestinoOP(9001, "1"));
    station::TRejeicao vERRO;
    EXPECT_THROW(passo.Executa(d, vERRO), trumo::Error) << "no production date";
    EXPECT_EQ(sql("select count(*) from trumo_pcp.lote_separacao").toInt(), 0)
        << "nothing is written for a box the step cannot take";
    d.data_producao = hoje;

    vERRO = station::erro::ERROR_0008;
    passo.Executa(d, vERRO);
    EXPECT_EQ(vERRO, station::erro::ERROR_0008);
}

// The figures of Q_PreEtiqueta are per lot, over the selected boxes only.
TEST_F(Lotes, PreLabelFiguresPerLot)
{
    destino("formatacao_lote = 'AAMMDD/PPPPPPPPP-SS'");
    lote(1, 500, 0, 0);
    lote(2, 500, 0, 0);
    caixas(501, 3, 10.005);
    caixas(502, 2, 7, 9001, 1, 1);
    testdb::exec("update trumo_pcp.pre_etiqueta set id_tabela_pcp = 9002 where id_pre_etiqueta = 8000502002");

    Q_PreEtiqueta.setReal("SEQUENCIAL_PRODUTO", 1);
    Q_PreEtiqueta.setReal("ID_PRE_ETIQUETA", 0);
    Q_PreEtiqueta.setReal("ID_TABELA_PCP", 9001);
    Q_PreEtiqueta.setDate("DATA_PRODUCAO", hoje);
    Q_PreEtiqueta.open();
    ASSERT_EQ(Q_PreEtiqueta.recordCount(), 4);
    EXPECT_EQ(Q_PreEtiqueta.field("ID_PRE_ETIQUETA").toLongLong(), 8000502001) << "newest lot first";
    EXPECT_EQ(Q_PreEtiqueta.field("TOTAL_PESO_LIQUIDO").toDouble(), 7) << "order 9002's box left out";
    EXPECT_EQ(Q_PreEtiqueta.field("TOTAL_AMOSTRA_AUTOMATICA").toInt(), 1);
    EXPECT_EQ(Q_PreEtiqueta.field("DESCRICAO_AMOSTRA").toString(), "Pesagem Selecionada para Amostra");
    EXPECT_EQ(Q_PreEtiqueta.field("ETIQUETA_LOTE").toString(), hoje.toString("yyMMdd") + "/000010101-02");
    EXPECT_EQ(Q_PreEtiqueta.field("ETIQUETA").toString(), "0000101018000502001");
    ASSERT_TRUE(Q_PreEtiqueta.next());
    EXPECT_EQ(Q_PreEtiqueta.field("ID_PRE_ETIQUETA").toLongLong(), 8000501003) << "then the newest box";
    EXPECT_EQ(Q_PreEtiqueta.field("ULTIMA_SEQUENCIA").toInt(), 3);
    EXPECT_EQ(Q_PreEtiqueta.field("MEDIA_PESO_LIQUIDO").toDouble(), 10.01);
    EXPECT_TRUE(Q_PreEtiqueta.field("DESCRICAO_AMOSTRA").isNull());
}

TEST(LoteSeparacao, LotLabelPicture)
{
    const struct
    {
        const char *formato;
        const char *etiqueta;
    } casos[] = {
        {"null", "050324-10101-007"},
        {"''", "050324-10101-007"},
        {"'AAAAJJJ.PPPPPPPPP.SS x'", "2024065.000010101.07 x"},
        {"'L-S'", "L-7"},
        {"'D/M/AA'", "5/3/24"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(testdb::scalar(QString("select trumo_pcp.pkg_lote_separacao_etiqueta_lote("
                                         "timestamp '2024-03-05 10:00', '10101', 7, %1)")
                                     .arg(c.formato))
                      .toString(),
            c.etiqueta)
            << c.formato;
    EXPECT_EQ(testdb::scalar("select trumo_pcp.pkg_lote_separacao_etiqueta_lote(timestamp '2024-03-05', "
                             "'10101', 1234, 'SS')")
                  .toString(),
        "1234")
        << "never cut";
}

TEST(LoteSeparacao, RoundingHalvesToEven)
{
    const double casos[][2]
        = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {250.5, 250}, {251.5, 252}, {2.4, 2}, {2.6, 3}, {-2.5, -2}, {-3.5, -4}};
    for (const auto &c : casos)
        EXPECT_EQ(TLoteSeparacao::ArredondaPar(c[0]), c[1]) << c[0];
}

// The lot rules apart from the database: a new lot, the lot's situation, samples and the last label.
TEST(LoteSeparacao, NewLotAndSituationFromTheLotsFigures)
{
    struct Caso
    {
        const char *nome;
        station::TFigurasLote lote;
        double peso;
        bool novo;
        const char *situacao;
    } casos[] = {
        // pesoLote, media, pesoLimite, amostras, totalAmostras, diasParado
        {"room left", {400, 10, 500, 1, 3, 0}, 10, false, "A"},
        {"a mean box more passes the limit", {480, 15, 500, 1, 3, 0}, 10, false, "F"},
        {"exactly at the limit with a mean box", {480, 10, 500, 1, 3, 0}, 10, false, "A"},
        {"passes the limit, samples missing", {495, 10, 500, 2, 3, 0}, 10, false, "F"},
        {"passes the limit, samples complete", {495, 10, 500, 3, 3, 0}, 10, true, "F"},
        {"decimal sums at the limit", {0.1, 0, 0.3, 3, 3, 0}, 0.2, false, "A"},
        {"a pause longer than allowed", {10, 10, 500, 0, 3, 1.5}, 10, true, "A"},
        {"a pause as long as allowed", {10, 10, 500, 0, 3, 1}, 10, false, "A"},
    };
    for (const Caso &c : casos) {
        EXPECT_EQ(station::AbreNovoLote(c.lote, c.peso, 1), c.novo) << c.nome;
        EXPECT_EQ(station::SituacaoLote(c.lote, c.peso), c.situacao) << c.nome;
    }
}

TEST(LoteSeparacao, SampleAndLastLabelFromTheLotAsPlaced)
{
    using station::TColetaLote;
    using station::TLoteDaCaixa;
    // utilizaColeta, primeira, ultima, aleatoria, caixasColeta, quantidadeProduzir
    const TColetaLote intervalos {1, 1, 1, 1, 2, 10000};
    const TColetaLote semIntervalos {1, 1, 1, 0, 0, 10000};
    const TColetaLote semColeta {0, 1, 1, 1, 2, 10000};
    struct Caso
    {
        const char *nome;
        TColetaLote coleta;
        TLoteDaCaixa lote; // pesoProduzido, pesoLimite, totalAmostras, sequencia, automaticas, amostras, media
        bool amostra;
        const char *recusa; // empty: none
        bool ultima;
    } casos[] = {
        {"first box of the lot", intervalos, {0, 600, 4, 1, 0, 0, 10}, true, "ERROR_0020", false},
        {"before the first interval", intervalos, {100, 600, 4, 2, 1, 1, 10}, false, "", false},
        // 600 kg in three intervals: the first interval sample falls at 200 kg, the second at 400.
        {"at the first interval", intervalos, {200, 600, 4, 20, 1, 1, 10}, true, "ERROR_0020", false},
        {"between the first and second", intervalos, {300, 600, 4, 30, 2, 2, 10}, false, "", false},
        {"at the second interval", intervalos, {400, 600, 4, 40, 2, 2, 10}, true, "ERROR_0020", false},
        {"last box: a mean box fills the lot", intervalos, {590, 600, 4, 59, 3, 3, 10}, true, "ERROR_0020", false},
        {"samples complete: the last label", intervalos, {300, 600, 4, 30, 4, 4, 10}, false, "", true},
        {"no interval samples: boxes between refused", semIntervalos, {100, 600, 2, 5, 1, 1, 10}, false, "ERROR_0018",
            false},
        {"no sampling at all", semColeta, {0, 600, 4, 1, 0, 0, 10}, false, "", false},
        {"the order's planned weight reached", semColeta, {9995, 20000, 4, 9, 0, 0, 10}, false, "", true},
    };
    for (const Caso &c : casos) {
        const station::TAmostraLote r = station::DecideAmostra(c.coleta, c.lote);
        EXPECT_EQ(r.amostra, c.amostra) << c.nome;
        EXPECT_EQ(r.recusa ? r.recusa->texto.left(10) : QString(), QString::fromLatin1(c.recusa)) << c.nome;
        EXPECT_EQ(r.ultima, c.ultima) << c.nome;
    }
}

} // namespace
