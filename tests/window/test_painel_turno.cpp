// The shift panel: its figures from the station records and stock entries of a day, its charts,
// the sentence of an empty day, and its refreshes following the grid's.
#include "ContagemTurno.h"
#include "JanelaTeste.h"
#include "PainelResultado.h"
#include "PainelTurno.h"
#include "ProducaoAutomatizada.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <functional>
#include <gtest/gtest.h>

using namespace station;

namespace {

const QDate kDia(2020, 3, 10);

// Line 4 on 10/03/2020. The pernil (product 4, standard 22 kg) is registered with its standard
// weight when it weighs 21.8 to 22.3 kg; one box of lombo without an order item. The box of
// 11:00 had its label fail: it has a second, rejected record. Around them, records
// the day's figures must leave out: another line, the next day, a record not made by the station.
void fixture()
{
    // One statement at a time: the driver reports the failure of the first statement of a text only.
    const QString sql = QStringLiteral(R"SQL(
update trumo_ven.produto set permite_peso_padrao = 1, tipo_peso_padrao = 'V',
       variacao_peso_padrao_minimo = 0.2, variacao_peso_padrao_maximo = 0.3
 where sequencial_produto = 4;
insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, sequencial_produto, peso_liquido)
select 4000000000 + n, 4, '20202', 4, 22 from generate_series(1, 20) n;
create temporary table caixa (n int, hora time, seq numeric, item numeric, peso numeric, real numeric,
                              mensagem varchar, lote boolean, linha numeric default 4, pre boolean default true,
                              dia date default '2020-03-10', origem numeric default 1);
insert into caixa (n, hora, seq, item, peso, real, mensagem, lote) values
  (1, '09:05', 4, 2004, 22.100, null, 'Gerado Lote Entrada', true),
  (2, '09:40', 4, 2004, 22.300, null, 'Gerado Lote Entrada', true),
  (3, '10:10', 4, 2004, 22.000, 22.150, 'Gerado Lote Entrada', true),
  (4, '10:20', 4, 2004, 21.900, null, 'Gerado Lote Entrada', true),
  (5, '10:30', 3, null, 15.500, null, 'Gerado Lote Entrada', true),
  (6, '11:00', 4, 2004, 22.050, null, 'Gerado Lote Entrada', true),
  (7, '09:10', null, null, null, null, 'ERROR_0008: Peso abaixo do permitido', false),
  (8, '09:50', null, null, null, null, 'ERROR_0008: Peso abaixo do permitido', false),
  (9, '10:40', null, null, null, null, 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)', false),
  (10, '11:10', null, null, null, null, 'Caixa com ERROR_0005', false);
insert into caixa (n, hora, mensagem, lote, pre) values
  (11, '11:05', 'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)', false, false);
insert into caixa (n, hora, seq, item, peso, mensagem, lote, linha, dia, origem) values
  (12, '09:00', 4, 2004, 30.000, 'Gerado Lote Entrada', true, 3, '2020-03-10', 1),
  (13, '00:00', 4, 2004, 30.000, 'Gerado Lote Entrada', true, 4, '2020-03-11', 1),
  (14, '09:30', null, null, null, 'ERROR_0009: Peso acima do permitido', false, 4, '2020-03-10', 0);
insert into trumo_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, peso_padrao_real,
                                    id_item_tabela_pcp, id_tabela_pcp, id_linha_producao, quantidade)
select 8000000000 + n, n::text, seq, peso, real, item, item - 1000, linha, 14 from caixa where lote;
insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                           id_lote_entrada, data_criacao, mensagem_erro, origem_automatica)
select 9000000000 + n, linha, case when pre then 4000000000 + n end, case when lote then 8000000000 + n end,
       dia + hora, mensagem, origem
  from caixa;
-- the label of the 11:00 box failed after it was registered
insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                           data_criacao, mensagem_erro)
values (9000000100, 4, 4000000006, '2020-03-10 11:00:01',
        'ERROR_9992: Erro na impressão da etiqueta testeira');
)SQL");
    for (const QString &statement : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty())
            testdb::exec(statement);
    }
}

std::vector<int> horas(const std::array<int, 24> &porHora, int de, int ate)
{
    return std::vector<int>(porHora.begin() + de, porHora.begin() + ate + 1);
}

// The station window shown on the fixture's line and day, as the operator picks them.
JanelaTeste mostraDiaDaFixture(TF_ProducaoAutomatizada &janela)
{
    janela.show();
    QApplication::processEvents();
    const JanelaTeste t(janela);
    t.escolheLinha(4);
    t.cxDateEdit1()->setDate(kDia);
    return t;
}

} // namespace

TEST(PainelTurno, FiguresOfADayFromRecordsAndStockEntries)
{
    fixture();
    TConsultaTurno consulta;
    const ResumoTurno r = consulta.Resumo(4, kDia);
    EXPECT_EQ(r.aceitas, 6);
    EXPECT_EQ(r.rejeitadas, 5);
    EXPECT_EQ(r.outros, 1) << "a message whose characters 7 to 10 are no number carries no code";
    EXPECT_EQ(r.ultimoRegistro, QDateTime(kDia, QTime(11, 10)));
    std::vector<std::pair<int, int>> porCodigo;
    for (const RejeicoesCodigo &c : r.rejeicoes)
        porCodigo.emplace_back(c.codigo, c.registros);
    EXPECT_EQ(porCodigo, (std::vector<std::pair<int, int>> {{8, 2}, {4, 1}, {5, 1}, {9992, 1}}));
    EXPECT_EQ(r.rejeicoes[2].cor, CorErro::CaixaUsada);
    EXPECT_EQ(r.rejeicoes[0].cor, CorErro::Geral);
    EXPECT_EQ(horas(r.aceitasPorHora, 8, 12), (std::vector<int> {0, 2, 3, 1, 0}));
    EXPECT_EQ(horas(r.rejeitadasPorHora, 8, 12), (std::vector<int> {0, 2, 1, 2, 0}));

    ASSERT_EQ(r.itens.size(), 2u);
    const ItemTurno &pernil = r.itens[0];
    EXPECT_EQ(pernil.idItem, 2004);
    EXPECT_EQ(pernil.codigoProduto, "20202");
    EXPECT_EQ(pernil.caixas, 5) << "the box whose label failed counts once";
    EXPECT_NEAR(pernil.media, 22.1, 1e-9) << "the standard-weight box counts with its real weight";
    EXPECT_NEAR(pernil.desvio, 0.145774, 1e-6);
    EXPECT_NEAR(pernil.menor, 21.9, 1e-9);
    EXPECT_NEAR(pernil.maior, 22.3, 1e-9);
    EXPECT_NEAR(*pernil.pesoPadrao, 22.0, 1e-9);
    EXPECT_NEAR(*pernil.sobrepeso, 0.6, 1e-9);
    EXPECT_NEAR(*pernil.sobrepesoPercentual(), 0.6 / 110 * 100, 1e-9);
    EXPECT_NEAR(pernil.pesoMinimo, 21.8, 1e-9) << "the standard-weight band";
    EXPECT_NEAR(pernil.pesoMaximo, 22.3, 1e-9);
    const ItemTurno &lombo = r.itens[1];
    EXPECT_EQ(lombo.idItem, 0);
    EXPECT_EQ(lombo.caixas, 1);
    EXPECT_EQ(lombo.desvio, 0);
    EXPECT_NEAR(lombo.pesoMinimo, 0.7 * 15.8, 1e-9) << "no item: 0.7 and 1.7 times the gross weight";
    EXPECT_NEAR(lombo.pesoMaximo, 1.7 * 15.8, 1e-9);
    EXPECT_NEAR(r.sobrepesoDia, 1.1, 1e-9);
    EXPECT_NEAR(r.pesoPadraoDia, 125, 1e-9);

    const Histograma h = HistogramaDoItem(pernil);
    EXPECT_NEAR(h.inicio, 21.9, 1e-9);
    EXPECT_NEAR(h.largura, 0.1, 1e-9);
    EXPECT_EQ(h.caixas, (std::vector<int> {1, 1, 2, 0, 1}));

    // Every line: line 3's box is in too, the next day's and the record not made by the station
    // are not.
    const ResumoTurno todas = consulta.Resumo(0, kDia);
    EXPECT_EQ(todas.aceitas, 7);
    EXPECT_EQ(todas.rejeitadas, 5);

    // Asked again, only the records added since are read: the figures are those of a fresh read.
    testdb::exec("insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
                 "mensagem_erro) values (9000000300, 3, '2020-03-10 16:30:00', 'ERROR_0012: x')");
    const ResumoTurno depois = consulta.Resumo(0, kDia);
    const ResumoTurno nova = TConsultaTurno().Resumo(0, kDia);
    EXPECT_EQ(depois.rejeitadas, 6);
    EXPECT_EQ(depois.rejeitadas, nova.rejeitadas);
    EXPECT_EQ(depois.aceitas, nova.aceitas);
    EXPECT_EQ(depois.rejeitadasPorHora, nova.rejeitadasPorHora);
    EXPECT_EQ(depois.rejeicoes.size(), nova.rejeicoes.size());
    EXPECT_EQ(depois.itens.size(), nova.itens.size());
}

TEST(PainelTurno, OpensFromTheWindowAndShowsTheChartsOrASentence)
{
    fixture();
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t = mostraDiaDaFixture(janela);
    // Next to the error table's button.
    EXPECT_EQ(t.btnPainelTurno()->parentWidget(), t.btnTabelaErros()->parentWidget());
    t.btnPainelTurno()->click();
    TF_PainelTurno *painel = janela.PainelTurno();
    ASSERT_TRUE(painel->isVisible());
    EXPECT_EQ(painel->idLinha(), 4);
    EXPECT_EQ(painel->pgConteudo->currentIndex(), 0);
    EXPECT_EQ(painel->cbItem->count(), 2);
    EXPECT_TRUE(painel->cbItem->currentText().startsWith("20202 - PERNIL"))
        << painel->cbItem->currentText().toStdString();
    EXPECT_TRUE(painel->lblFiguras->text().contains("22,100 kg")) << painel->lblFiguras->text().toStdString();
    EXPECT_EQ(painel->chHistograma->chart()->series().size(), 4) << "the bins and three marks";
    EXPECT_EQ(painel->chRejeicoes->chart()->series().size(), 1);

    // The other item: its weights, its marks.
    painel->cbItem->setCurrentIndex(1);
    emit painel->cbItem->activated(1);
    EXPECT_EQ(painel->itemAtual()->sequencialProduto, 3);
    EXPECT_EQ(painel->histograma().total(), 1);

    // A day with no record: a sentence, no chart.
    t.cxDateEdit1()->setDate(QDate(2001, 1, 1));
    t.btnPainelTurno()->click();
    EXPECT_EQ(painel->pgConteudo->currentWidget(), painel->lblVazio);
    EXPECT_TRUE(painel->lblVazio->text().contains("Nenhuma caixa foi registrada ou rejeitada"));
    EXPECT_TRUE(painel->lblVazio->text().contains("01/01/2001"));

    // Only rejections: the histogram says why it is empty.
    testdb::exec("delete from trumo_pcp.producao_automatica where id_lote_entrada is not null");
    t.cxDateEdit1()->setDate(kDia);
    t.btnPainelTurno()->click();
    EXPECT_EQ(painel->pgConteudo->currentIndex(), 0);
    EXPECT_TRUE(painel->chHistograma->chart()->series().isEmpty());
    EXPECT_TRUE(painel->chHistograma->chart()->title().contains("Nenhuma caixa aceita"));
    EXPECT_FALSE(painel->chRejeicoes->chart()->series().isEmpty());
}

// Times are read on this side of each refresh: a refresh is at least an interval after the start
// of the one before, which began after the test asked for it; no check needs the machine to be
// fast.
TEST(PainelTurno, RefreshesWithTheGridAtMostOncePerInterval)
{
    fixture();
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t = mostraDiaDaFixture(janela);
    TF_PainelTurno *painel = janela.PainelTurno();
    constexpr int kIntervalo = 400;
    painel->setIntervaloAtualizacao(kIntervalo);
    std::vector<qint64> momentos;
    QElapsedTimer relogio;
    relogio.start();
    QObject::connect(painel, &TF_PainelTurno::atualizado, [&] { momentos.push_back(relogio.elapsed()); });

    // Hidden, the panel does not follow the grid.
    t.btnatualizarClick();
    EXPECT_TRUE(momentos.empty());

    const qint64 antesDaPrimeira = relogio.elapsed();
    t.btnPainelTurno()->click();
    ASSERT_EQ(momentos.size(), 1u);
    EXPECT_EQ(painel->resumo().aceitas, 6);
    // A burst of boxes: one refresh at the end of the interval, with the last box in it.
    testdb::exec("insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
                 "mensagem_erro) values (9000000200, 4, '2020-03-10 15:00:00', 'ERROR_0001: x')");
    t.btnatualizarClick();
    for (int i = 0; i < 20; ++i)
        painel->PedeAtualizacao();
    // A burst that outlasted the interval (a very slow machine) rightly refreshes at once once.
    const bool rajadaNoIntervalo = relogio.elapsed() - antesDaPrimeira < kIntervalo;
    if (rajadaNoIntervalo) {
        EXPECT_EQ(momentos.size(), 1u) << "requests within the interval wait for its end";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return painel->resumo().rejeicoes.size() == 5; }, 10000))
        << "the new box's code is counted";
    if (rajadaNoIntervalo) {
        EXPECT_EQ(momentos.size(), 2u) << "a burst is one refresh";
    }
    EXPECT_GE(momentos[1] - antesDaPrimeira, kIntervalo);
    // Quiet again past the interval: the next box refreshes at once, before this returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relogio.elapsed() - momentos.back() > kIntervalo; }, 5000));
    const size_t antes = momentos.size();
    t.btnatualizarClick();
    EXPECT_EQ(momentos.size(), antes + 1);
}

namespace {

// A box of line 4 on the fixture's day, newer than every record there.
void novaCaixa(int n, const char *mensagem, bool registrada, double peso = 22.2)
{
    const double id = 9000001000.0 + n;
    testdb::exec(QStringLiteral("insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
                                "codigo_produto, sequencial_produto, peso_liquido) values (%1, 4, '20202', 4, 22)")
                     .arg(4100000000.0 + n, 0, 'f', 0));
    if (registrada)
        testdb::exec(QStringLiteral("insert into trumo_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                    "sequencial_produto, peso, id_item_tabela_pcp, id_tabela_pcp, id_linha_producao, "
                                    "quantidade) values (%1, 'N%2', 4, %3, 2004, 1004, 4, 14)")
                         .arg(8000001000.0 + n, 0, 'f', 0)
                         .arg(n)
                         .arg(peso));
    testdb::exec(QStringLiteral("insert into trumo_pcp.producao_automatica (id_producao_automatica, "
                                "id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_criacao, mensagem_erro, "
                                "origem_automatica) values (%1, 4, %2, %3, '2020-03-10 12:00:00', '%4', 1)")
                     .arg(id, 0, 'f', 0)
                     .arg(4100000000.0 + n, 0, 'f', 0)
                     .arg(registrada ? QString::number(8000001000.0 + n, 'f', 0) : QStringLiteral("null"))
                     .arg(QString::fromUtf8(mensagem)));
}

} // namespace

// The panel above the grid: the newest record's result, weight and colour, and the day's counts
// as the shift panel counts them, kept from the grid's own refreshes (also past a page of them).
TEST(PainelResultado, LastBoxAndTheShiftsCountsFollowTheGrid)
{
    fixture();
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t = mostraDiaDaFixture(janela);
    PainelResultado *p = t.pnResultado();
    const QColor vermelho(255, 117, 117), amarelo(255, 255, 128);

    struct Passo
    {
        const char *nome;
        std::function<void()> caixas;
        QString resultado;
        QString motivo; // start of the reason
        QColor cor;
        QString peso;
    };
    int n = 0;
    const Passo passos[] = {
        {"the day as it is: its last record is a failed label", [] {}, "ERROR_9992",
            "Erro na impressão da etiqueta testeira", vermelho, "22,000 kg"},
        {"a good box", [&] { novaCaixa(++n, "Gerado Lote Entrada", true, 22.15); }, "Caixa aceita", "",
            PainelResultado::kCorAceita, "22,150 kg"},
        {"a box already used", [&] { novaCaixa(++n, "ERROR_0005: Código com etiqueta de caixa gerada", false); },
            "ERROR_0005", "Código com etiqueta de caixa gerada", amarelo, "22,000 kg"},
        {"forty boxes between two refreshes",
            [&] {
                for (int i = 0; i < 40; ++i)
                    novaCaixa(++n, i % 4 ? "Gerado Lote Entrada" : "ERROR_0008: Peso abaixo do permitido", i % 4 != 0);
            },
            "Caixa aceita", "", PainelResultado::kCorAceita, "22,200 kg"},
        {"a cause after the code's text", [&] { novaCaixa(++n, "ERROR_9999: Erro geral: sem conexão", false); },
            "ERROR_9999", "Erro geral: sem conexão", vermelho, "22,000 kg"},
    };
    for (const Passo &passo : passos) {
        passo.caixas();
        t.btnatualizarClick();
        const ResumoTurno turno = TConsultaTurno().Resumo(4, kDia);
        EXPECT_EQ(p->lblAceitas->text(), QString::number(turno.aceitas)) << passo.nome;
        EXPECT_EQ(p->lblRejeitadas->text(), QString::number(turno.rejeitadas)) << passo.nome;
        EXPECT_EQ(p->lblResultado->text(), passo.resultado) << passo.nome;
        EXPECT_EQ(p->lblMotivo->text().left(passo.motivo.size()), passo.motivo) << passo.nome;
        EXPECT_EQ(p->corResultado(), passo.cor) << passo.nome;
        EXPECT_EQ(p->lblPeso->text(), passo.peso) << passo.nome;
    }
    EXPECT_EQ(p->lblAceitas->text(), "37") << "6 of the fixture, one good box, 30 of the forty";
    EXPECT_EQ(p->lblRejeitadas->text(), "17");

    // Another line or day: nothing until the grid is read for it; then its own counts.
    t.escolheLinha(0);
    EXPECT_EQ(p->lblAceitas->text(), "-");
    t.btnatualizarClick();
    const ResumoTurno todas = TConsultaTurno().Resumo(0, kDia);
    EXPECT_EQ(p->lblAceitas->text(), QString::number(todas.aceitas));
    EXPECT_EQ(p->lblRejeitadas->text(), QString::number(todas.rejeitadas));
    t.cxDateEdit1()->setDate(QDate(2001, 1, 1));
    t.btnatualizarClick();
    EXPECT_EQ(p->lblResultado->text(), "Nenhuma caixa");
    EXPECT_EQ(p->lblAceitas->text(), "0");
}

// The counting rule on its own: records already counted are not counted again, and rows that do
// not reach back to the last one counted are refused (the caller reads the gap).
TEST(PainelResultado, CountsEachRecordOnceAndRefusesAGap)
{
    using R = ContagemTurno::Registro;
    ContagemTurno c;
    c.reinicia(4, kDia);
    EXPECT_FALSE((c.adiciona(std::vector<R> {{5, "Gerado Lote Entrada", true}}, false)))
        << "a first page that is not the whole day";
    const std::vector<R> dia {{3, "ERROR_0008: x", false}, {2, "Gerado Lote Entrada", true}, {1, "manual", false}};
    ASSERT_TRUE(c.adiciona(dia, true));
    EXPECT_EQ(std::pair(c.aceitas(), c.rejeitadas()), std::pair(1, 1));
    const std::vector<R> depois {
        {5, "ERROR_0005: y", true}, {4, "Gerado Lote Entrada", true}, {3, "ERROR_0008: x", false}};
    ASSERT_TRUE(c.adiciona(depois, false));
    EXPECT_EQ(std::pair(c.aceitas(), c.rejeitadas()), std::pair(2, 2)) << "a registered box with a code is a rejection";
    EXPECT_FALSE(
        (c.adiciona(std::vector<R> {{9, "Gerado Lote Entrada", true}, {7, "Gerado Lote Entrada", true}}, false)))
        << "record 6 may be missing";
    EXPECT_EQ(c.ultimoId(), 5);
    c.soma(3, 1, 9);
    EXPECT_EQ(std::pair(c.aceitas(), c.rejeitadas()), std::pair(5, 3));
    EXPECT_TRUE(c.mesmoDia(4, kDia));
    EXPECT_FALSE(c.mesmoDia(0, kDia));
}

// The panel closes with its own button or Esc, whatever the window manager gives it; its charts'
// legends list every series with its colour key.
TEST(PainelTurno, ClosesWithItsButtonOrEscAndListsEveryLegendEntry)
{
    fixture();
    TF_ProducaoAutomatizada janela;
    const JanelaTeste t = mostraDiaDaFixture(janela);
    t.btnPainelTurno()->click();
    TF_PainelTurno *painel = janela.PainelTurno();
    ASSERT_TRUE(painel->isVisible());
    const auto legenda = [](QChartView *v) {
        QStringList textos;
        for (const QLabel *l : v->parentWidget()->findChildren<QLabel *>(QStringLiteral("lblLegenda")))
            textos << l->text();
        return textos;
    };
    EXPECT_EQ(legenda(painel->chRejeicoes), (QStringList {"Erros gerais", "Caixa já utilizada"}));
    EXPECT_EQ(legenda(painel->chPorHora), (QStringList {"Aceitas", "Rejeitadas"}));
    EXPECT_EQ(legenda(painel->chHistograma).size(), 4) << legenda(painel->chHistograma).join('|').toStdString();
    EXPECT_TRUE(legenda(painel->chHistograma).contains("Padrão 22,000 kg"));

    QTest::keyClick(painel->cbItem, Qt::Key_Escape);
    EXPECT_FALSE(painel->isVisible());
    EXPECT_TRUE(janela.isVisible()) << "Esc in the panel leaves the station window alone";
    t.btnPainelTurno()->click();
    ASSERT_TRUE(painel->isVisible());
    painel->btnFechar->click();
    EXPECT_FALSE(painel->isVisible());
}
