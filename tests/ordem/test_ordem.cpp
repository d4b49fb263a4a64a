// Order and product resolution of the reading thread, on the demo plant (orders 1000 + line with
// items 2000 + line of the line's product, process 2) plus small fixtures per case. Boxes are
// prepared as the cycle prepares them: line opened in Q_LinhaProducao, process type and origin.
#include "CicloStatements.h"
#include "JanelaTeste.h"
#include "LoteSeparacaoStatements.h"
#include "OrdemProducaoStatements.h"
#include "ProducaoAutomatizada.h"
#include "RegistroStatements.h"
#include "Rotinas.h"
#include "StationStatements.h"
#include "TestDatabase.h"
#include "ThreadLeitura.h"

#include <QApplication>

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Kept as plain text because the case tables below store their expected error as a const char
// pointer; kErro0006 is the same message for comparisons with QString.
constexpr const char *kE0006 = "ERROR_0006: Código sem ordem de produção";
const QString kErro0006 = QString::fromUtf8(kE0006);
// Expected when the order was found but its item has situation C by the time that situation is
// read, as ItemConcludedMeanwhileGivesError0016 arranges.
const QString kErro0016 = "ERROR_0016: Item já concluído!";

// Applies a case's fixture to the database; several cases run on the demo plant as it is and carry
// an empty string.
void executa(const char *sql)
{
    // An empty fixture sends nothing, so a case without changes does not depend on how the
    // database takes an empty statement.
    if (*sql)
        testdb::exec(QString::fromUtf8(sql));
}

// A fixture order of line 1 for product 10101 that wins on priority: 1011 / item 2011.
const char *kOrdemConcorrente = R"(
insert into trumo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, prioridade)
values (1011, 1, 'OP CONCORRENTE', 1, 0);
insert into trumo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, prioridade_producao,
                                       id_processo, quantidade_produzir)
values (2011, 1011, 1, 1, 2, 100);
)";

// The resolution stage of a station's reading thread, with the line statement the cycle keeps and
// the box in hand, as the cycle runs them.
struct Estagio
{
    // The initialisers run in the order the members are declared: the context first, then the line
    // statement built on it, then the resolution built on both. Moving resolucao above linha in
    // the declarations would dereference a pointer not yet set.
    Estagio(const StationContext &c)
        : contexto(c), linha(std::make_unique<station::ResolucaoLinha>(contexto)),
          resolucao(std::make_unique<station::ResolucaoOrdem>(contexto, *linha))
    {
    }
    // Moves on to the next box. The box is replaced by what proxima() hands over rather than by an
    // empty one, because some values pass from box to box: the order last resolved, which RE lines
    // use, and the piece count of the tare.
    void ZeraVariaveisThread()
    {
        caixa = caixa.proxima();
        resolucao->novaCaixa();
    }
    // Returns the rejection, or nothing when the box was not rejected. An empty code becomes "no
    // code read" instead of 0; a text that is not a number would become 0 through toLongLong.
    std::optional<station::TRejeicao> BuscaDetalhesProduto(const QString &codigo)
    {
        caixa.leitura.codigoProduto = codigo.isEmpty() ? std::nullopt : std::optional<qint64>(codigo.toLongLong());
        return resolucao->BuscaDetalhesProduto(caixa);
    }
    // This pointer and the one from ordens() lead into the resolution object, so neither may be
    // kept past libera() or another inicia().
    const db::Query *detalhes() const { return &resolucao->detalhes(); }
    const db::Query *ordens() const { return &resolucao->ordens(); }
    // Works on the box in hand and the detail record left by the last resolution, so
    // BuscaDetalhesProduto has to come first.
    void VerificaQuantidadeProduzida() { resolucao->VerificaQuantidadeProduzida(caixa); }
    // Its statements go on the thread whose session they used.
    void libera()
    {
        // The resolution goes before the line statement it was built on, the reverse of
        // construction. The box itself stays, so its results can still be read afterwards.
        resolucao.reset();
        linha.reset();
    }

    // Declaration order matters here: contexto, linha and resolucao are each used to build the
    // next, and the default destruction takes them down in reverse.
    StationContext contexto;
    std::unique_ptr<station::ResolucaoLinha> linha;
    std::unique_ptr<station::ResolucaoOrdem> resolucao;
    station::TCaixa caixa;
};

// Common ground of the database tests: SetUp shows the window, inicia() starts a resolution stage
// on a line, and caixa() runs one box through it. A test changes the plant with SQL before or
// between these calls, depending on whether the change should meet a fresh stage or one already
// running.
class Resolucao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        // Handles the events queued by showing the window before a test touches its line list.
        QApplication::processEvents();
    }

    // The station started on a line (the window's line list): its resolution stage.
    Estagio &inicia(int linha)
    {
        // The accessor gives tests a way to the window's line list and station context; the stage
        // is built from the context taken after the line was selected.
        const JanelaTeste estacao(*janela);
        // The line number is looked up as a double, the type used for the list's data. An unknown
        // line gives -1.
        const int indice = estacao.DBLookupComboBox1()->findData(double(linha));
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and this
        // method returns a reference. An absent line therefore fails the test but does not end it
        // here.
        EXPECT_GE(indice, 0);
        estacao.DBLookupComboBox1()->setCurrentIndex(indice);
        // A second inicia() destroys the previous stage, and references to it from an earlier call
        // become invalid.
        estagio = std::make_unique<Estagio>(estacao.contexto());
        return *estagio;
    }

    // One box of the line, resolved as the cycle resolves it.
    static void caixa(Estagio &t, int linha, const QString &codigo, const QString &pecas = "12")
    {
        // The reset comes first because it replaces the whole box; anything set before it would be
        // lost.
        t.ZeraVariaveisThread();
        // An empty text gives 0 and "04" gives 4. Zero stands for a box without a piece count, as
        // PieceCountOfTheTareStaysFromBoxToBox shows.
        t.caixa.leitura.pecas = pecas.toInt();
        t.caixa.vLinhaProducao = linha;
        // Selects the line whose fields are read next, so it has to precede campo(). Passing the
        // line for every box lets one stage take boxes of different lines.
        t.linha->linha(linha);
        t.caixa.Operacao = t.linha->campo("tipo_processo").toString();
        // The raw process type is kept beside the mapped origin: for type D, v_origem is "D" while
        // Origem becomes "P".
        t.caixa.v_origem = t.caixa.Operacao;
        // Origem is both input and result: a type without a mapping, such as RE, leaves the value
        // already there.
        t.caixa.Origem = OrigemProcesso(t.caixa.Operacao, t.caixa.Origem);
        // No rejection becomes an empty TRejeicao, so tests can check isEmpty() or compare its
        // text with an empty string.
        t.caixa.vERRO = t.BuscaDetalhesProduto(codigo).value_or(station::TRejeicao());
    }

    std::unique_ptr<TF_ProducaoAutomatizada> janela;
    // Declared after the window so that it is destroyed before it; the stage was built from the
    // window's context.
    std::unique_ptr<Estagio> estagio;
};

} // namespace

// Pure rules ---------------------------------------------------------------------------------

TEST(DiaProducao, StartOfDayHourDecidesTheDay)
{
    // A fixed date keeps the expectations independent of the day the tests run.
    const QDate hoje(2026, 3, 10);
    struct
    {
        const char *inicio, *agora;
        QDate esperado;
    } casos[] = {
        {"06:00", "05:59", hoje.addDays(-1)},
        {"06:00", "06:00", hoje},
        {"06:00", "23:59", hoje},
        {"06:00", "00:00", hoje.addDays(-1)},
        {"", "05:59", hoje},
        {"00:00", "00:00", hoje},
    };
    // With a start at 06:00, 05:59 still belongs to 9 March and 06:00 exactly already to 10 March,
    // so the start minute is included in the new day. Without a start hour the calendar day is
    // used.
    for (const auto &c : casos)
        EXPECT_EQ(DiaProducao(c.inicio, c.agora, hoje), c.esperado) << c.inicio << " at " << c.agora;
    // Going back a day also crosses the month: 2026 is not a leap year, so the day before 1 March
    // is 28 February.
    EXPECT_EQ(DiaProducao("06:00", "05:59", QDate(2026, 3, 1)), QDate(2026, 2, 28));
}

// The second argument is the origin held before. "X" is no origin any of these types maps to, so a
// type that wrongly fell through to the previous origin would show it.
TEST(OrigemProcesso, MapsProcessTypes)
{
    EXPECT_EQ(OrigemProcesso("D", "X"), "P");
    for (const char *propria : {"E", "M", "I", "T"})
        EXPECT_EQ(OrigemProcesso(propria, "X"), propria);
    EXPECT_EQ(OrigemProcesso("RE", "P"), "P") << "any other type keeps the previous origin";
    // A line without a process type behaves like an unmapped one: the earlier origin E comes back.
    EXPECT_EQ(OrigemProcesso("", "E"), "E");
}

// The thread's statements --------------------------------------------------------------------

TEST_F(Resolucao, ThreadStatementsAndPerBoxReset)
{
    // The stage and the thread are separate objects here: the stage serves the per-box reset, the
    // thread serves the list of its statement texts.
    Estagio &t = inicia(1);
    auto thread = JanelaTeste(*janela).NovaThreadLeitura();
    QStringList esperados;
    for (const char *sql :
        {station::sql::Q_DetalhesProduto, station::sql::Q_OrdemProducao, station::sql::Q_Prioridade_OP,
            station::sql::Q_OrdemProducaoDefault, station::sql::Q_InsereLoteEntrada, station::sql::Q_Tara,
            station::sql::Q_InsereProducao_Automatica, station::sql::Q_LinhaProducao, station::sql::Q_ValidarEtiqueta,
            station::sql::Q_DestinoOP, station::sql::Q_LoteSeparacao, station::sql::Q_PreEtiquetaQtdAmostra,
            station::sql::Q_InsereLoteSeparacao, station::sql::Q_PreEtiqueta, station::sql::Q_AlteraPreEtiqueta,
            station::sql::Q_BuscaOPAtiva, station::sql::Q_Parametros, station::sql::Q_PreEtiquetaCaixa,
            station::sql::Q_PreEtiquetaAlfa, station::sql::Q_CaixaUtilizada, station::sql::PreEtiquetaLeitor,
            station::sql::SqLoteEntrada, station::sql::SqProducaoAutomatica, station::sql::EntradaGravada,
            station::sql::Q_AtualizaLoteSeparacao, station::sql::Q_FechaLoteSeparacao,
            station::sql::Q_UltimaSequenciaLote, station::sql::PontoEtiqueta, station::sql::VoltaAoPontoEtiqueta})
        esperados << QString::fromUtf8(sql);
    // Both lists are sorted because the order in which the thread holds its statements is not part
    // of the contract. Comparing whole lists also catches a statement that is missing, added or
    // held twice, so a new statement of the thread must be added to the list above.
    QStringList textos = thread->textos();
    esperados.sort();
    textos.sort();
    EXPECT_EQ(textos, esperados);

    // A resolved box fills the order, product and dates; without it the checks for empty values
    // below would pass on a box that never had any.
    caixa(t, 1, "10101");
    ASSERT_EQ(t.caixa.numero_op, "1001");
    // Three further fields are set by hand to values other than their defaults, so that the reset
    // is seen to clear them.
    t.caixa.FRetorno = "x";
    t.caixa.vIdLoteEntrada = 5;
    t.caixa.vPesoPadraoReal = 10;
    t.ZeraVariaveisThread();
    EXPECT_TRUE(t.caixa.numero_op.isEmpty() && t.caixa.FRetorno.isEmpty() && t.caixa.FSequencialProduto.isEmpty()
        && t.caixa.FCodigoProduto().isEmpty() && !t.caixa.leitura.pecas);
    EXPECT_TRUE(t.caixa.data_producao.isNull() && t.caixa.data_Validade.isNull() && t.caixa.data_abate.isNull());
    EXPECT_EQ(t.caixa.vIdLoteEntrada, 0);
    EXPECT_EQ(t.caixa.vPesoPadraoReal, 0);
    EXPECT_EQ(t.caixa.vIdProcesso, 0);
    EXPECT_EQ(t.caixa.ordem.idTabelaPcp, 1001) << "the order resolved is what a box leaves to the next";

    // After the release the thread holds no statement, which is visible as an empty list of texts.
    thread->LiberaQueries();
    EXPECT_TRUE(thread->textos().isEmpty());
}

// Order selection ----------------------------------------------------------------------------

namespace {

// One order-selection case: the fixture to apply, the box to read, and what the resolution must
// leave in the box and in the binds of the detail statement.
struct CasoOrdem
{
    const char *nome;
    const char *fixture;
    int linha;
    const char *codigo;
    const char *erro; // empty: resolved
    // Zero when no order was selected. An order can be bound here even though the product is not
    // resolved.
    double ordem; // bind ORDEM_PRODUCAO
    double item; // bind ID_ITEM_TABELA_PCP when resolved
    // Zero where the box ends without limits: when it has no order, when its product is not
    // resolved, or when the gross weight is zero and the item sets no weights.
    double pesoMinimo, pesoMaximo, pecaMinima, pecaMaxima;
    // Empty when the product is not resolved, which can happen without an error text.
    const char *sequencialProduto;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages; without it the structure would be shown as raw bytes.
void PrintTo(const CasoOrdem &c, std::ostream *os)
{
    *os << c.nome;
}

const CasoOrdem kCasosOrdem[] = {
    {"DefaultOrderTaken", "", 1, "10101", "", 1001, 2001, 19, 21.5, 10, 14, "1"},
    {"DefaultIgnoredForProcessTypeI",
        "update trumo_pcp.linha_producao set tipo_processo = 'I' where id_linha_producao = 1;"
        "update trumo_pcp.tabela_pcp set origem = 'I' where id_tabela_pcp in (1001, 1011);",
        1, "10101", "", 1011, 2011, 0.7 * 21, 1.7 * 21, 0, 0, "1"},
    {"ControlOnDefaultInProduction",
        "update trumo_pcp.parametros set utiliza_controle_producao = 1;"
        "insert into trumo_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao,"
        " data_inicio) values (1, 1001, 'A', localtimestamp), (2, 1001, 'S', localtimestamp),"
        " (3, 1011, 'A', localtimestamp);",
        1, "10101", "", 1001, 2001, 19, 21.5, 10, 14, "1"},
    {"ControlOnDefaultOnlyOpenedFallsToPriority",
        "update trumo_pcp.parametros set utiliza_controle_producao = 1;"
        "insert into trumo_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao,"
        " data_inicio) values (1, 1001, 'A', localtimestamp), (3, 1011, 'A', localtimestamp);",
        1, "10101", "", 1011, 2011, 0.7 * 21, 1.7 * 21, 0, 0, "1"},
    {"ControlOnEndedOrdersAreLeftOut",
        "update trumo_pcp.parametros set utiliza_controle_producao = 1;"
        "insert into trumo_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao,"
        " data_inicio, data_encerramento) values (1, 1001, 'S', localtimestamp, localtimestamp),"
        " (3, 1011, 'S', localtimestamp, localtimestamp);",
        1, "10101", kE0006, 0, 0, 0, 0, 0, 0, ""},
    {"NullControlExcludesDefault", "update trumo_pcp.parametros set utiliza_controle_producao = null;", 1, "10101", "",
        1011, 2011, 0.7 * 21, 1.7 * 21, 0, 0, "1"},
    {"ScheduledOrderMakesTheDefaultBranch",
        "update trumo_pcp.parametros set id_tabela_pcp = null, hora_inicio_dia = null;"
        "insert into trumo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, prioridade,"
        " data_programacao) values (1022, 1, 2, 5, current_date);"
        "insert into trumo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto,"
        " id_processo, qtd_maxima_pecas) values (2022, 1022, 2, 2, 11);",
        2, "10102", "", 1022, 2022, 0.7 * 18.9, 1.7 * 18.9, 0, 11, "2"},
    {"PriorityOrderWhenNoDefault",
        // 1012 comes after 1002; 1013 would come first but is outside its shift; 1014's item is
        // for another process.
        "insert into trumo_pcp.turno (id_turno, descricao, hora_inicio, hora_fim)"
        " values (1, 'FORA', localtimestamp + interval '1 hour', localtimestamp + interval '2 hours');"
        "insert into trumo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, prioridade, id_turno)"
        " values (1012, 1, 2, 2, null), (1013, 1, 2, 0, 1), (1014, 1, 2, 0, null);"
        "insert into trumo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_processo)"
        " values (2012, 1012, 2, 2), (2013, 1013, 2, 2), (2014, 1014, 2, 3);",
        2, "10102", "", 1002, 2002, 0.7 * 18.9, 1.7 * 18.9, 8, 12, "2"},
    {"NoOrderForTheProduct", "", 2, "10101", kE0006, 0, 0, 0, 0, 0, 0, ""},
    {"UnknownProduct", "", 1, "99999", kE0006, 0, 0, 0, 0, 0, 0, ""},
    {"SuspendedItemIsNotACandidate",
        "update trumo_pcp.item_tabela_pcp set situacao = 'S' where id_item_tabela_pcp = 2002;", 2, "10102", kE0006, 0,
        0, 0, 0, 0, 0, ""},
    {"GrossWeightZeroWithoutLimits", "update trumo_ven.produto set peso_bruto = 0 where sequencial_produto = 2;", 2,
        "10102", "", 1002, 2002, 0, 0, 8, 12, "2"},
    // The order's own origin does not match the line's: the order is found but the product is
    // not resolved, and nothing of an earlier box is left in the limits.
    {"OriginMismatchResolvesNoProduct", "update trumo_pcp.tabela_pcp set origem = 'E' where id_tabela_pcp = 1001;", 1,
        "10101", "", 1001, 2001, 0, 0, 0, 0, ""},
};

// Joins the database fixture with the case table; the other parameterised classes below are built
// the same way.
class Ordens : public Resolucao, public ::testing::WithParamInterface<CasoOrdem>
{
};

} // namespace

// Runs two boxes on one stage. The first leaves values behind, the plant is then changed, and the
// second is the one judged, so a case fails if old values survive or if the changed rows are not
// read again.
TEST_P(Ordens, Resolve)
{
    const CasoOrdem &c = GetParam();
    Estagio &t = inicia(c.linha);
    // An earlier box of line 2 leaves limits and a lot parameter behind.
    testdb::exec("update trumo_pcp.item_tabela_pcp set id_parametro_lote = 1 where id_item_tabela_pcp = 2002");
    caixa(t, 2, "10102");
    ASSERT_TRUE(t.caixa.vERRO.isEmpty()) << t.caixa.vERRO.texto.toStdString();
    // These conditions make the later zeros meaningful: a weight limit and lot L001 really were
    // present before the box under examination.
    ASSERT_GT(t.caixa.peso_maximo, 0);
    ASSERT_EQ(t.caixa.numero_lote, "L001");

    // Inserted after the first box, so that box is resolved on the plant without the competitor.
    testdb::exec(kOrdemConcorrente);
    executa(c.fixture);
    caixa(t, c.linha, c.codigo);
    EXPECT_EQ(t.caixa.vERRO.texto, c.erro);
    // Checked for failed cases too: ERROR_0006 goes with a bind of 0, not with the order of the
    // previous box.
    EXPECT_EQ(t.detalhes()->param("ORDEM_PRODUCAO").toDouble(), c.ordem);
    // OriginMismatchResolvesNoProduct takes this branch as well: it has no error text, and its
    // order and item are bound although the detail record yields no product.
    if (QString(c.erro).isEmpty()) {
        EXPECT_EQ(t.caixa.numero_op, QString::number(c.ordem));
        EXPECT_EQ(t.detalhes()->param("ID_ITEM_TABELA_PCP").toDouble(), c.item);
        EXPECT_EQ(t.ordens()->field("ID_TABELA_PCP").toDouble(), c.ordem);
    } else {
        EXPECT_TRUE(t.caixa.numero_op.isEmpty());
    }
    // Compared with a tolerance because products such as 0.7 × 21 are not exact in binary. The
    // piece limits are compared exactly.
    EXPECT_NEAR(t.caixa.peso_minimo, c.pesoMinimo, 1e-9);
    EXPECT_NEAR(t.caixa.peso_maximo, c.pesoMaximo, 1e-9);
    EXPECT_EQ(t.caixa.peca_minima, c.pecaMinima);
    EXPECT_EQ(t.caixa.peca_maxima, c.pecaMaxima);
    EXPECT_EQ(t.caixa.FSequencialProduto, c.sequencialProduto);
    // Items 2001 and 2002 have lot parameter 1; the others none.
    const bool comLote = (c.item == 2001 || c.item == 2002) && *c.sequencialProduto;
    // Having item 2001 is not enough for a lot: where the product is not resolved its sequential
    // is an empty string, comLote is false, and the lot must be empty although the item has a
    // parameter.
    EXPECT_EQ(t.caixa.numero_lote, comLote ? "L001" : "") << "the lot parameter is the item's alone";
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, Ordens, ::testing::ValuesIn(kCasosOrdem), [](const auto &info) { return std::string(info.param.nome); });

// Lines of process type RE select no order: their boxes take the order the previous box of the
// station resolved, and the first box of a station has none.
TEST_F(Resolucao, ReprocessLineKeepsThePreviousOrder)
{
    testdb::exec("update trumo_pcp.linha_producao set tipo_processo = 'RE' where id_linha_producao = 1;"
                 "update trumo_pcp.tabela_pcp set origem = 'P' where id_tabela_pcp = 1001");
    // The stage is started after the line became RE and has resolved nothing yet, so there is no
    // earlier order for its first box to take.
    Estagio &t = inicia(1);
    // The counter runs over the whole thread, so the difference before and after is what the box
    // itself sent.
    const quint64 antes = db::Query::threadStatementCount();
    caixa(t, 1, "10101");
    EXPECT_EQ(t.caixa.vERRO.texto, kErro0006);
    EXPECT_EQ(t.detalhes()->param("ORDEM_PRODUCAO").toDouble(), 0);
    // The order statement is not even opened for an RE line, in contrast to a search that finds no
    // rows.
    EXPECT_FALSE(t.ordens()->isOpen());
    EXPECT_EQ(db::Query::threadStatementCount() - antes, 1u) << "only the line was read";

    caixa(t, 2, "10102");
    ASSERT_TRUE(t.caixa.vERRO.isEmpty());
    // An RE line maps to no origin of its own and OrigemProcesso returns the one it is given, so
    // the origin is set here for the next box.
    t.caixa.Origem = "P";
    caixa(t, 1, "10102");
    EXPECT_TRUE(t.caixa.vERRO.isEmpty()) << t.caixa.vERRO.texto.toStdString();
    EXPECT_EQ(t.caixa.numero_op, "1002");
    EXPECT_EQ(t.detalhes()->param("ID_ITEM_TABELA_PCP").toDouble(), 2002);
    EXPECT_EQ(t.caixa.FSequencialProduto, "2");
    EXPECT_EQ(t.caixa.parametro_lote, 0) << "no lot parameter on RE lines";
}

TEST_F(Resolucao, CandidateListHoldsEveryRowOfTheSelectingQuery)
{
    testdb::exec(kOrdemConcorrente);
    testdb::exec("update trumo_pcp.linha_producao set tipo_processo = 'I', permite_selecionar_op = 1"
                 " where id_linha_producao = 1;"
                 "update trumo_pcp.tabela_pcp set origem = 'I' where id_tabela_pcp in (1001, 1011)");
    Estagio &t = inicia(1);
    caixa(t, 1, "10101");
    ASSERT_EQ(t.caixa.numero_op, "1011");
    // Read on the thread that resolved the box, because the IN-list belongs to the database
    // session and another thread would see its own.
    db::Query lista;
    lista.setSql("select numero from trumo.clausula_in where chave = 9 order by numero");
    lista.open();
    QList<double> numeros;
    // open() already stands on the first row, so the loop tests for an empty result first and
    // calls next() after each row is used.
    for (bool ok = !lista.eof(); ok; ok = lista.next())
        numeros << lista.field("numero").toDouble();
    // Sorted by number here, so the result says nothing of priority; that 1011 comes first shows
    // in numero_op.
    EXPECT_EQ(numeros, (QList<double> {1001, 1011}));
    EXPECT_EQ(t.ordens()->recordCount(), 2) << "a line that lets the operator choose lists every order";

    // Changed while the stage is running: the line is read again for the next box, and the order
    // statement then returns one row, the one with the best priority.
    testdb::exec("update trumo_pcp.linha_producao set permite_selecionar_op = 0 where id_linha_producao = 1");
    caixa(t, 1, "10101");
    EXPECT_EQ(t.ordens()->recordCount(), 1);
    EXPECT_EQ(t.caixa.numero_op, "1011");
}

// The item is concluded by another station after the orders were selected and before its
// situation is read: the shift routine, run inside the order statement, concludes it.
TEST_F(Resolucao, ItemConcludedMeanwhileGivesError0016)
{
    // PostgreSQL lets a volatile function update rows during a query, but the query goes on with
    // the snapshot taken at its start. The order row therefore still shows situation A while a
    // statement sent afterwards reads C, the same sequence another station would cause.
    testdb::exec(R"(
create or replace function trumo_pcp.pkg_linha_producao_visualizaopturno(
  p_id_tabela_pcp numeric, p_id_linha_producao numeric, p_tipo varchar)
returns numeric language plpgsql volatile as $$
begin
  update trumo_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 2001;
  return null;
end $$;)");
    Estagio &t = inicia(1);
    caixa(t, 1, "10101");
    EXPECT_EQ(t.caixa.vERRO.texto, kErro0016);
    // The rejected box keeps its order number: the rejection comes after the order was selected.
    EXPECT_EQ(t.caixa.numero_op, "1001");
    EXPECT_EQ(t.detalhes()->param("ORDEM_PRODUCAO").toDouble(), 1001);
    // Confirms that the order row was read before the conclusion, so the error came from the
    // separate reading of the item's situation.
    EXPECT_EQ(t.ordens()->field("situacao").toString(), "A");
}

TEST_F(Resolucao, ProcessOfTheItemAndLanguage)
{
    // The item loses its language and the product's material gets layout 77 with language 2, which
    // leaves the layout as the source of the expected value.
    testdb::exec("update trumo_pcp.item_tabela_pcp set id_idioma = null where id_item_tabela_pcp = 2001;"
                 "insert into trumo_ven.layout_exp (id_layout_exp, descricao, id_idioma) values (77, 'L', 2);"
                 "update trumo_mat.material set id_layout_exp = 77 where sequencial_produto = 1;");
    Estagio &t = inicia(1);
    caixa(t, 1, "10101");
    EXPECT_EQ(t.caixa.vIdProcesso, 2);
    EXPECT_EQ(t.caixa.idioma_padrao, 2) << "the layout's language when the item has none";
    EXPECT_EQ(t.caixa.ordem.codigoAlmoxarifado, 101);
    EXPECT_EQ(t.caixa.sexo, "M");
    EXPECT_EQ(t.caixa.parametro_lote, 1);
}

// Resolution on a thread of its own: its statements run on its own session, so the IN-list it
// fills is not the one of the user-interface thread's session.
TEST_F(Resolucao, ResolvesOnItsOwnThreadAndSession)
{
    Estagio &t = inicia(4);
    // The main session's list is cleared and given 4711, which is not one of the plant's orders,
    // so any writing by the other thread into this session would show.
    trumo::LimpaClausulaIn(9);
    trumo::InsereClausulaIn(9, 4711.0);
    // The backend process number identifies the session: two connections to the server have
    // different ones.
    const int sessaoPrincipal = testdb::scalar("select pg_backend_pid()").toInt();

    int sessaoThread = 0;
    QString erro, excecao;
    QList<double> lista;
    // The results are copied into local variables and checked after the join, so all assertions
    // stay on the main thread.
    std::thread leitura([&] {
        // An exception leaving the function of a std::thread ends the whole program; its text is
        // kept and reported after the join instead.
        try {
            caixa(t, 4, "20202", "14");
            erro = t.caixa.vERRO.texto;
            // This query lives inside the try block, so it is gone before the thread ends, as are
            // the stage's statements through libera().
            db::Query q;
            q.setSql("select pg_backend_pid() as pid, numero from trumo.clausula_in where chave = 9");
            q.open();
            sessaoThread = q.field("pid").toInt();
            for (bool ok = !q.eof(); ok; ok = q.next())
                lista << q.field("numero").toDouble();
        } catch (const std::exception &e) {
            excecao = e.what();
        }
        // Placed after the try block so that it also runs when the resolution threw; otherwise the
        // statements would be destroyed later on the main thread.
        t.libera();
    });
    // The join comes before any reading of the shared variables and the box; until then the other
    // thread may still be writing them.
    leitura.join();

    ASSERT_TRUE(excecao.isEmpty()) << excecao.toStdString();
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_EQ(t.caixa.numero_op, "1004");
    EXPECT_TRUE(t.caixa.utilizaControlePC);
    EXPECT_NE(sessaoThread, sessaoPrincipal);
    // The thread's session lists order 1004 alone, and the main session below still has its 4711:
    // neither touched the other's list.
    EXPECT_EQ(lista, QList<double> {1004});
    EXPECT_EQ(testdb::scalar("select string_agg(numero::text, ',') from trumo.clausula_in where chave = 9").toString(),
        "4711");
}

// One resolution sends the statements of its steps and no more: company parameters, server
// clock, the default orders, the IN-list (cleared, one order), the candidate orders, the detail
// record, the item's situation, the tares and the destination's piece control.
TEST_F(Resolucao, OneResolutionSendsOnlyItsStatements)
{
    Estagio &t = inicia(1);
    // A first box opens the line and completes a resolution, so the one counted afterwards runs on
    // a stage already in use.
    caixa(t, 1, "10101");
    // The reset is called directly and not through caixa(), which would read the line again inside
    // the counted span.
    t.ZeraVariaveisThread();
    t.caixa.leitura.codigoProduto = 10101;
    const quint64 antes = db::Query::threadStatementCount();
    t.caixa.vERRO = t.BuscaDetalhesProduto("10101").value_or(station::TRejeicao());
    // The IN-list takes two of the ten, one to clear it and one for its single order; each other
    // step listed above takes one. A second default order would add another insert.
    EXPECT_EQ(db::Query::threadStatementCount() - antes, 10u);
    EXPECT_TRUE(t.caixa.vERRO.isEmpty());

    const quint64 vazio = db::Query::threadStatementCount();
    // Neither a code of 0 nor an absent code reaches the database: the count must not move for
    // either.
    t.BuscaDetalhesProduto("0");
    t.BuscaDetalhesProduto("");
    EXPECT_EQ(db::Query::threadStatementCount(), vazio);
}

// Dates and validity ---------------------------------------------------------------------------

namespace {

// One case of the dates of a box. The fixture runs before the station starts, and an invalid
// validade means that the box must end without a validity date.
struct CasoDatas
{
    const char *nome;
    const char *fixture;
    QDateTime producao, abate, impressa, validade; // invalid abate: the server's clock
};

void PrintTo(const CasoDatas &c, std::ostream *os)
{
    *os << c.nome;
}

// Midnight local time, the form in which a date without a time comes back from the box.
const QDateTime D(int a, int m, int d)
{
    return QDate(a, m, d).startOfDay();
}

// Validity is a base date plus a number of days. Label date 10 March plus 30 gives 9 April;
// slaughter date 1 March plus 10 gives 11 March when the product counts from slaughter. With 0
// days on the item the product's count applies, and 5 March to 4 May is 60 days. Without days on
// either, the box has no validity, except for origin T, where it equals the production date.
const CasoDatas kCasosDatas[] = {
    {"ValidityOfTheItemFromItsLabelDate",
        "update trumo_pcp.item_tabela_pcp set data_producao = '2026-03-05', data_etiqueta = '2026-03-10',"
        " data_abate = '2026-03-01', dias_validade = 30 where id_item_tabela_pcp = 2001",
        D(2026, 3, 5), D(2026, 3, 1), D(2026, 3, 10), D(2026, 4, 9)},
    {"ValidityOfTheItemFromItsSlaughterDate",
        "update trumo_ven.produto set calcula_validade_sobre = 'A' where sequencial_produto = 1;"
        "update trumo_pcp.item_tabela_pcp set data_producao = '2026-03-05', data_etiqueta = '2026-03-10',"
        " data_abate = '2026-03-01', dias_validade = 10 where id_item_tabela_pcp = 2001",
        D(2026, 3, 5), D(2026, 3, 1), D(2026, 3, 10), D(2026, 3, 11)},
    {"ValidityFromTheItemsDays",
        "update trumo_pcp.item_tabela_pcp set data_producao = '2026-03-05', dias_validade = 20"
        " where id_item_tabela_pcp = 2001",
        D(2026, 3, 5), QDateTime(), D(2026, 3, 5), D(2026, 3, 25)},
    {"ValidityFromTheProduct",
        "update trumo_pcp.item_tabela_pcp set data_producao = '2026-03-05', dias_validade = 0"
        " where id_item_tabela_pcp = 2001",
        D(2026, 3, 5), QDateTime(), D(2026, 3, 5), D(2026, 5, 4)},
    {"NoValidityDaysAnywhere",
        "update trumo_ven.produto set dias_validade = null where sequencial_produto = 1;"
        "update trumo_pcp.item_tabela_pcp set data_producao = '2026-03-05' where id_item_tabela_pcp = 2001",
        D(2026, 3, 5), QDateTime(), D(2026, 3, 5), QDateTime()},
    // Origin T: validity counts from the production date even when the item has a label date.
    {"OriginTCountsFromTheProductionDate",
        "update trumo_pcp.linha_producao set tipo_processo = 'T' where id_linha_producao = 1;"
        "update trumo_pcp.tabela_pcp set origem = 'T' where id_tabela_pcp = 1001;"
        "update trumo_pcp.item_tabela_pcp set data_producao = '2026-03-05', data_etiqueta = '2026-03-10',"
        " dias_validade = 30 where id_item_tabela_pcp = 2001",
        D(2026, 3, 5), QDateTime(), D(2026, 3, 10), D(2026, 4, 4)},
    {"OriginTWithoutDaysIsTheProductionDate",
        "update trumo_pcp.linha_producao set tipo_processo = 'T' where id_linha_producao = 1;"
        "update trumo_pcp.tabela_pcp set origem = 'T' where id_tabela_pcp = 1001;"
        "update trumo_ven.produto set dias_validade = null where sequencial_produto = 1;"
        "update trumo_pcp.item_tabela_pcp set data_producao = '2026-03-05' where id_item_tabela_pcp = 2001",
        D(2026, 3, 5), QDateTime(), D(2026, 3, 5), D(2026, 3, 5)},
};

class Datas : public Resolucao, public ::testing::WithParamInterface<CasoDatas>
{
};

} // namespace

TEST_P(Datas, Resolve)
{
    const CasoDatas &c = GetParam();
    executa(c.fixture);
    Estagio &t = inicia(1);
    caixa(t, 1, "10101");
    ASSERT_TRUE(t.caixa.vERRO.isEmpty()) << t.caixa.vERRO.texto.toStdString();
    EXPECT_EQ(t.caixa.data_producao.toDateTime(), c.producao);
    EXPECT_EQ(t.caixa.p_data, c.producao);
    // The printed date is the item's label date, or the production date when there is none, as the
    // cases with a single date show.
    EXPECT_EQ(t.caixa.data_impressa.toDateTime(), c.impressa);
    EXPECT_EQ(t.caixa.data_Validade.toDateTime(), c.validade);
    // Checked apart from the value, so that a box without validity holds a real null.
    EXPECT_EQ(t.caixa.data_Validade.isNull(), !c.validade.isValid());
    if (c.abate.isValid()) {
        EXPECT_EQ(t.caixa.data_abate.toDateTime(), c.abate);
    } else {
        // The server's clock is read again after the box was resolved, so the difference cannot be
        // negative on a steady clock. A value cut to midnight would fail the limit of 60 seconds
        // except in the first minute of the day.
        const qint64 diferenca = t.caixa.data_abate.toDateTime().secsTo(trumo::DataHoraServidor());
        EXPECT_TRUE(diferenca >= 0 && diferenca < 60) << "the server's time, not truncated";
    }
    EXPECT_EQ(t.caixa.parametro_lote, t.caixa.v_origem == "T" ? 0 : 1) << "no lot parameter on T lines";
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Datas, ::testing::ValuesIn(kCasosDatas), [](const auto &info) { return std::string(info.param.nome); });

// The production day reaches the box's production date when the item has none. The start hour
// is put just after or at the server's current minute, so that it is on either side of it.
TEST_F(Resolucao, ProductionDayFollowsTheStartOfDayHour)
{
    Estagio &t = inicia(1);
    // Taken once, so that the three expectations below refer to the same day.
    const QDateTime agora = trumo::DataHoraServidor();
    // The two minutes added or subtracted must not cross midnight, since the hour alone is
    // compared. At 23:59 a start two minutes ahead would be 00:01, which has already passed today,
    // and the expected previous day would be wrong. The margins are wider than two minutes to
    // leave time for the test itself.
    if (agora.time() >= QTime(23, 56) || agora.time() < QTime(0, 3))
        GTEST_SKIP() << "too close to midnight";
    // The start of the day lies two minutes ahead, so the current moment still belongs to the
    // previous production day.
    testdb::exec("update trumo_pcp.parametros set hora_inicio_dia = localtimestamp(0) + interval '2 minutes'");
    caixa(t, 1, "10101");
    EXPECT_EQ(t.caixa.data_producao.toDateTime(), agora.date().addDays(-1).startOfDay());

    testdb::exec("update trumo_pcp.parametros set hora_inicio_dia = localtimestamp(0) - interval '2 minutes'");
    caixa(t, 1, "10101");
    EXPECT_EQ(t.caixa.data_producao.toDateTime(), agora.date().startOfDay());

    // Without a start hour the calendar day of the server applies.
    testdb::exec("update trumo_pcp.parametros set hora_inicio_dia = null");
    caixa(t, 1, "10101");
    EXPECT_EQ(t.caixa.data_producao.toDateTime(), agora.date().startOfDay());
}

// Tares ------------------------------------------------------------------------------------------

namespace {

// Product 10101 in a box of 0.500 kg holding pieces packed at 0.050 kg each: 10 pieces give a
// total tare of 1.000 kg.
const char *kEmbalagemTeste = R"(
insert into trumo_ven.embalagem (id_embalagem, descricao, peso_embalagem, peso_embalagem_individual,
                                 utiliza_embalagem_plastica, peso_embalagem_plastica)
values (9, 'TESTE', 0.500, 0.050, 0, 0.020);
update trumo_ven.produto set id_embalagem = 9 where sequencial_produto = 1;
)";

// One tare case for a box of 10 pieces. All weights are in kilograms; tara is the total and the
// others are the parts the box keeps separately.
struct CasoTara
{
    const char *nome;
    const char *fixture;
    double tara, agregada, plastico, externa, embalagem, carretilha, gancheira;
};

void PrintTo(const CasoTara &c, std::ostream *os)
{
    *os << c.nome;
}

// Without plastic the total is 0.500 for the box plus 10 × 0.050, or 1.000. With plastic the
// pieces do not count: 0.500 + 0.020 = 0.520. Class CCO adds the trolley, and the hook if the
// product uses one: 1.000 + 1.5 + 0.45 = 2.950. A trolley or hook tare on the product goes before
// the one in the parameters, but a hook tare of 0 counts as none.
const CasoTara kCasosTara[] = {
    {"PlasticPackaging", "update trumo_ven.embalagem set utiliza_embalagem_plastica = 1 where id_embalagem = 9", 0.520,
        0.500, 0.020, 0.500, 0.500, 0, 0},
    {"WithoutPlastic", "", 1.000, 0, 0, 0.500, 0.500, 0, 0},
    {"TaresOfTheItem",
        "update trumo_pcp.item_tabela_pcp set tara_embalagem = 0.300, tara_ordem_producao = 0.700"
        " where id_item_tabela_pcp = 2001",
        1.000, 0, 0, 0.700, 0.300, 0, 0},
    {"PackagingTareFromTheGrossWeightWithTheOrderBox",
        "update trumo_pcp.item_tabela_pcp set tara_ordem_producao = 0.800 where id_item_tabela_pcp = 2001", 0.800, 0, 0,
        0.800, 0.500, 0, 0},
    {"TrolleyFromTheParameters", "update trumo_ven.produto set tipo_classificacao = 'CCO' where sequencial_produto = 1",
        3.000, 0, 0, 0.500, 0.500, 2.0, 0},
    {"TrolleyOfTheProductAndHookFromTheParameters",
        "update trumo_ven.produto set tipo_classificacao = 'CCO', tara_carretilha = 1.5, utiliza_gancheira = 1,"
        " tara_gancheira = 0 where sequencial_produto = 1",
        2.950, 0, 0, 0.500, 0.500, 1.5, 0.45},
    {"HookOfTheProduct",
        "update trumo_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 1, tara_gancheira = 0.3"
        " where sequencial_produto = 1",
        3.300, 0, 0, 0.500, 0.500, 2.0, 0.3},
    {"HookTareOnlyWhenTheProductUsesHooks",
        "update trumo_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 0, tara_gancheira = 0.3"
        " where sequencial_produto = 1",
        3.000, 0, 0, 0.500, 0.500, 2.0, 0},
};

class Taras : public Resolucao, public ::testing::WithParamInterface<CasoTara>
{
};

} // namespace

TEST_P(Taras, Resolve)
{
    const CasoTara &c = GetParam();
    // The packaging has to exist before the case's own fixture, which may update it:
    // PlasticPackaging changes packaging 9.
    testdb::exec(kEmbalagemTeste);
    executa(c.fixture);
    Estagio &t = inicia(1);
    // Ten pieces, the count on which the totals in the table are based.
    caixa(t, 1, "10101", "10");
    ASSERT_TRUE(t.caixa.vERRO.isEmpty()) << t.caixa.vERRO.texto.toStdString();
    EXPECT_NEAR(t.caixa.p_tara, c.tara, 1e-9);
    EXPECT_NEAR(t.caixa.taraAgregada, c.agregada, 1e-9);
    EXPECT_NEAR(t.caixa.peso_embalagem_agregado, c.plastico, 1e-9);
    EXPECT_NEAR(t.caixa.peso_embalagem_externa, c.externa, 1e-9);
    EXPECT_NEAR(t.caixa.tara_embalagem, c.embalagem, 1e-9);
    EXPECT_NEAR(t.caixa.p_pesoCarretilha, c.carretilha, 1e-9);
    EXPECT_NEAR(t.caixa.p_pesoGancheira, c.gancheira, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Taras, ::testing::ValuesIn(kCasosTara), [](const auto &info) { return std::string(info.param.nome); });

// A box without a piece count takes the count of the last box that had one; before any, no
// pieces count (and the box does not stop the station).
TEST_F(Resolucao, PieceCountOfTheTareStaysFromBoxToBox)
{
    testdb::exec(kEmbalagemTeste);
    Estagio &t = inicia(1);
    // An empty count with no earlier box to borrow from leaves the box alone: 0.500.
    caixa(t, 1, "10101", "");
    EXPECT_NEAR(t.caixa.p_tara, 0.500, 1e-9);
    caixa(t, 1, "10101", "10");
    EXPECT_NEAR(t.caixa.p_tara, 1.000, 1e-9);
    // A count of 0 is treated like a missing one, so the 10 pieces of the previous box apply
    // again.
    caixa(t, 1, "10101", "0");
    EXPECT_NEAR(t.caixa.p_tara, 1.000, 1e-9);
    EXPECT_EQ(t.caixa.pecasDaTara, 10);
    caixa(t, 1, "10101", "04");
    // A new count replaces the remembered one, leading zero included: 0.500 + 4 × 0.050 = 0.700.
    EXPECT_NEAR(t.caixa.p_tara, 0.700, 1e-9);

    // A product that does not resolve has no tares.
    testdb::exec("update trumo_pcp.tabela_pcp set origem = 'E' where id_tabela_pcp = 1001");
    // This box has a piece count and a remembered one besides, yet the total and outer tares are
    // zero: nothing is left of the previous box's values.
    caixa(t, 1, "10101", "10");
    EXPECT_EQ(t.caixa.p_tara, 0);
    EXPECT_EQ(t.caixa.peso_embalagem_externa, 0);
}

// Piece-count control ----------------------------------------------------------------------------

namespace {

// One case of the piece-count control: the change to the plant, the box to read, and whether the
// control must be on afterwards.
struct CasoControlePC
{
    const char *nome;
    const char *fixture;
    int linha;
    const char *codigo;
    bool controle;
};

void PrintTo(const CasoControlePC &c, std::ostream *os)
{
    *os << c.nome;
}

const CasoControlePC kCasosControlePC[] = {
    {"DestinationOfTheSalesOrder", "", 4, "20202", true},
    {"LineSwitchesItOff",
        "update trumo_pcp.linha_producao set desativar_controle_pc_produz = 1 where id_linha_producao = 4", 4, "20202",
        false},
    {"LineWithNullSwitch",
        "update trumo_pcp.linha_producao set desativar_controle_pc_produz = null where id_linha_producao = 4", 4,
        "20202", true},
    {"SalesOrderOfTheItem",
        "update trumo_pcp.tabela_pcp set id_ordem_venda = null where id_tabela_pcp = 1004;"
        "update trumo_pcp.item_tabela_pcp set id_ordem_venda = 1 where id_item_tabela_pcp = 2004",
        4, "20202", true},
    {"DomesticMarketOff", "", 1, "10101", false},
    {"DomesticMarketOn", "update trumo_pec.destino_abate set utiliza_controle_peca = 1 where id_destino_abate = 1", 1,
        "10101", true},
    {"NotAProductionOrder",
        "update trumo_pec.destino_abate set utiliza_controle_peca = 1 where id_destino_abate = 1;"
        "update trumo_pcp.tabela_pcp set operacao = 'D' where id_tabela_pcp = 1001",
        1, "10101", false},
    {"NoDomesticDestination", "delete from trumo_pec.destino_abate where mercado_interno = 1", 1, "10101", false},
    {"SalesOrderWithoutDestination", "update trumo_ven.ordem_venda set id_destino_abate = 999 where id_ordem_venda = 1",
        4, "20202", false},
};

class ControlePC : public Resolucao, public ::testing::WithParamInterface<CasoControlePC>
{
};

} // namespace

TEST_P(ControlePC, Resolve)
{
    const CasoControlePC &c = GetParam();
    executa(c.fixture);
    Estagio &t = inicia(c.linha);
    // The opposite of the expected value is set beforehand, so a value merely carried over to the
    // next box could not satisfy the check.
    t.caixa.utilizaControlePC = !c.controle;
    caixa(t, c.linha, c.codigo, "14");
    ASSERT_TRUE(t.caixa.vERRO.isEmpty()) << t.caixa.vERRO.texto.toStdString();
    EXPECT_EQ(t.caixa.utilizaControlePC, c.controle);
}

INSTANTIATE_TEST_SUITE_P(Casos, ControlePC, ::testing::ValuesIn(kCasosControlePC),
    [](const auto &info) { return std::string(info.param.nome); });

// Pieces still available to an item: 100 heads × 2 for order 1004, minus the pieces of its
// production entries of the product, of its group and of products made from it.
TEST_F(Resolucao, PiecesStillAvailableToTheItem)
{
    Estagio &t = inicia(4);
    Q_UNUSED(t)
    db::Query validar;
    // Runs the thread's own statement text directly, without the cycle around it, so the figure
    // checked is what the query itself returns.
    validar.setSql(QString::fromUtf8(station::sql::Q_ValidarEtiqueta));
    // Binds and opens the statement anew at every call, so the second call sees the entries
    // inserted in between.
    auto restante = [&] {
        validar.setText("CODIGO_PRODUTO", "20202");
        validar.setReal("ID_ITEM_TABELA_PCP", 2004);
        validar.open();
        return validar.field("QUANTIDADE_PC_RESTANTE").toDouble();
    };
    // 100 heads at 2 pieces make 200, less 42 already produced: 158.
    EXPECT_EQ(restante(), 200 - 3 * 14) << "the demo's three entries of 14 pieces";

    // One row for each rule of the sum. Entry 2 adds 10 heads; entry 3 is reversed and adds none.
    // Of the production rows, 901 and 902 count, and each of the other four differs in one respect
    // that must exclude it: product, reversal, production flag or order.
    testdb::exec(R"(
insert into trumo_ven.produto (sequencial_produto, codigo_produto, descricao, id_grupo_peca) values
  (60, '60', 'PERNIL SEM OSSO', 7), (61, '61', 'KIT PERNIL', null), (62, '62', 'OUTRO', null);
update trumo_ven.produto set id_grupo_peca = 7 where sequencial_produto = 4;
insert into trumo_ven.composicao_produto (sequencial_produto, sequencial_produto_componente, quantidade_pecas)
values (61, 4, 0.5);
insert into trumo_pcp.entrada_peca_item_pcp (id_entrada_peca_item_pcp, id_item_tabela_pcp, origem, quantidade_cabecas, estorno)
values (2, 2004, 'D', 10, 0), (3, 2004, 'A', 50, 1);
insert into trumo_pcp.lote_entrada (id_lote_entrada, sequencial_produto, quantidade, producao, estorno, id_tabela_pcp) values
  (901, 60, 5, 1, 0, 1004),   -- same group
  (902, 61, 3, 1, 0, 1004),   -- 3 kits of half a leg each
  (903, 62, 9, 1, 0, 1004),   -- unrelated product
  (904, 4, 9, 1, 1, 1004),    -- reversed
  (905, 4, 9, 0, 0, 1004),    -- not production
  (906, 4, 9, 1, 0, 1003);    -- another order
)");
    // 110 heads at 2 pieces make 220. Off go the earlier 42, the 5 of the same group, and 3 kits
    // at 0.5 piece each, 1.5 in all, leaving 171.5.
    EXPECT_DOUBLE_EQ(restante(), 220 - 42 - 5 - 1.5);
}

// Conclusion of an item ----------------------------------------------------------------------

namespace {

// One case of concluding an item. Both SQL texts are inserted into the statement of the test
// below: item as the assignments of an update, entradas as the rows of a values list.
struct CasoConclusao
{
    const char *nome;
    const char *item; // settings of item 2001
    const char *entradas; // production entries of item 2001 (quantity, weight, producao)
    bool concluido;
};

void PrintTo(const CasoConclusao &c, std::ostream *os)
{
    *os << c.nome;
}

// Unit P compares the summed weight with the quantity, while U or null counts the entries. For a
// quantity of 50, 20 + 20 = 40 leaves the item open and 20 + 30 = 50 concludes it, so reaching the
// quantity is enough. A tolerance does not postpone the conclusion, and with a null quantity one
// entry is sufficient.
const CasoConclusao kCasosConclusao[] = {
    {"CountBelowQuantity", "quantidade_produzir = 3, tipo_unidade_medida = 'U'", "(1, 20, 1), (1, 20, 1)", false},
    {"CountReachesQuantity", "quantidade_produzir = 3, tipo_unidade_medida = 'U'", "(1, 20, 1), (1, 20, 1), (1, 20, 1)",
        true},
    {"NullUnitCountsBoxes", "quantidade_produzir = 2, tipo_unidade_medida = null", "(1, 20, 1), (1, 20, 1)", true},
    {"ToleranceIsNotAdded", "quantidade_produzir = 2, tipo_unidade_medida = 'U', tolerancia = 50",
        "(1, 20, 1), (1, 20, 1)", true},
    {"OnlyProductionEntriesCount", "quantidade_produzir = 2, tipo_unidade_medida = 'U'", "(1, 20, 1), (1, 20, 0)",
        false},
    {"WeightBelowQuantity", "quantidade_produzir = 50, tipo_unidade_medida = 'P'", "(1, 20, 1), (1, 20, 1)", false},
    {"WeightReachesQuantity", "quantidade_produzir = 50, tipo_unidade_medida = 'P'", "(1, 20, 1), (1, 30, 1)", true},
    {"NoQuantityConcludesAtTheFirstEntry", "quantidade_produzir = null, tipo_unidade_medida = 'P'", "(1, 20, 1)", true},
};

class Conclusao : public Resolucao, public ::testing::WithParamInterface<CasoConclusao>
{
};

} // namespace

TEST_P(Conclusao, Resolve)
{
    const CasoConclusao &c = GetParam();
    // The item's existing entries are deleted first so that the case's rows are its whole
    // production. Their keys are numbered from 901 by row_number().
    testdb::exec(QString("update trumo_pcp.item_tabela_pcp set %1 where id_item_tabela_pcp = 2001;"
                         "delete from trumo_pcp.lote_entrada where id_item_tabela_pcp = 2001;"
                         "insert into trumo_pcp.lote_entrada (id_lote_entrada, quantidade, peso, producao,"
                         " id_item_tabela_pcp, id_tabela_pcp, sequencial_produto)"
                         " select 900 + row_number() over (), v.q, v.p, v.prod, 2001, 1001, 1"
                         "   from (values %2) v(q, p, prod)")
                     .arg(c.item, c.entradas));
    Estagio &t = inicia(1);
    caixa(t, 1, "10101");
    ASSERT_TRUE(t.caixa.vERRO.isEmpty()) << t.caixa.vERRO.texto.toStdString();
    // Resolution alone does not conclude the item; this separate step does, using the item in the
    // detail record just read. That is why the box could be resolved although some cases have
    // already reached their quantity.
    t.VerificaQuantidadeProduzida();
    EXPECT_EQ(
        testdb::scalar("select situacao from trumo_pcp.item_tabela_pcp where id_item_tabela_pcp = 2001").toString(),
        c.concluido ? "C" : "A");
    // Counts over all items, so concluding another one in place of 2001, or along with it, fails
    // too.
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.item_tabela_pcp where situacao = 'C'").toInt(),
        c.concluido ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Casos, Conclusao, ::testing::ValuesIn(kCasosConclusao),
    [](const auto &info) { return std::string(info.param.nome); });

// The host's running totals of an item's production entries agree with counting and summing the
// entries themselves after every kind of change to them.
TEST_F(Resolucao, ItemTotalsFollowEveryChangeOfTheEntries)
{
    // Compares the totals of every item and names those that differ. With no difference string_agg
    // returns null, which reads as an empty text.
    const auto confere = [](const char *passo) {
        const QString diferencas = testdb::scalar(R"(
select string_agg(i.id_item_tabela_pcp::text, ',')
  from trumo_pcp.item_tabela_pcp i
 where trumo_pcp.teste_confere_producao_item(i.id_item_tabela_pcp) is false)")
                                       .toString();
        EXPECT_TRUE(diferencas.isEmpty()) << passo << ": items " << diferencas.toStdString();
    };
    // The reference counts and sums the entries directly. sum() over no rows is null, hence the
    // coalesce to 0, which an item without production has to report.
    testdb::exec(R"(
create function trumo_pcp.teste_confere_producao_item(p_item numeric) returns boolean
language sql as $$
  select trumo_pcp.pkg_item_tabela_pcp_quantidade_produzida(p_item, 'U')
           = (select count(*) from trumo_pcp.lote_entrada le where le.id_item_tabela_pcp = p_item and le.producao = 1)
     and trumo_pcp.pkg_item_tabela_pcp_quantidade_produzida(p_item, 'P')
           = coalesce((select sum(le.peso) from trumo_pcp.lote_entrada le
                        where le.id_item_tabela_pcp = p_item and le.producao = 1), 0)
$$;)");
    // Checked before any change, so that a later difference can be put down to the step named in
    // the message.
    confere("demo plant");
    // The steps build on each other and their order matters. After the insert, item 2001 gains
    // entries 901 and 902; the weight step makes both 21, one of them from null; the flag step
    // takes out 901 and brings in 903 with 7; the next moves 902 to item 2002. Changing both flag
    // directions and both items exercises additions and subtractions alike.
    const char *passos[][2] = {
        {"insert",
            "insert into trumo_pcp.lote_entrada (id_lote_entrada, peso, producao, id_item_tabela_pcp) values"
            " (901, 20.5, 1, 2001), (902, null, 1, 2001), (903, 7, 0, 2001), (904, 3, 1, 2002)"},
        {"weight", "update trumo_pcp.lote_entrada set peso = 21 where id_lote_entrada in (901, 902)"},
        {"producao", "update trumo_pcp.lote_entrada set producao = 1 - producao where id_lote_entrada in (901, 903)"},
        {"item", "update trumo_pcp.lote_entrada set id_item_tabela_pcp = 2002 where id_lote_entrada = 902"},
        {"no item", "update trumo_pcp.lote_entrada set id_item_tabela_pcp = null where id_lote_entrada = 904"},
        {"delete", "delete from trumo_pcp.lote_entrada where id_lote_entrada in (902, 903)"},
        {"truncate", "truncate trumo_pcp.lote_entrada"},
    };
    for (const auto &[nome, sql] : passos) {
        testdb::exec(QString::fromUtf8(sql));
        // Checked after every step, since a later one, above all the truncate, could hide an
        // earlier difference.
        confere(nome);
    }
}

// Without an item in the detail record the check finds nothing and changes nothing.
TEST_F(Resolucao, ConclusionWithoutItemChangesNothing)
{
    // The order's origin no longer matches the line's, so the order is found but the detail record
    // comes back empty, and without an error.
    testdb::exec("update trumo_pcp.tabela_pcp set origem = 'E' where id_tabela_pcp = 1001");
    Estagio &t = inicia(1);
    caixa(t, 1, "10101");
    ASSERT_TRUE(t.caixa.vERRO.isEmpty());
    // Makes sure that the situation under examination is really there before the check is run.
    ASSERT_EQ(t.detalhes()->recordCount(), 0);
    t.VerificaQuantidadeProduzida();
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.item_tabela_pcp where situacao = 'C'").toInt(), 0);
}

TEST_F(Resolucao, SuggestedStandardWeight)
{
    Estagio &t = inicia(1);
    // The weight is looked up by product code without any box having been resolved. An unknown or
    // empty code gives 0 instead of an error.
    EXPECT_EQ(t.resolucao->SugerePesoPadrao("10102"), 18.0);
    EXPECT_EQ(t.resolucao->SugerePesoPadrao("99999"), 0);
    EXPECT_EQ(t.resolucao->SugerePesoPadrao(QString()), 0);
}
