// The station window on the demo plant: showing and starting, F10, Enter and Esc, controller
// warnings, recycling, the grid's rows, pages, colours and refreshes, the monitor, the status
// line, the window in English and the last-label panel.
#include "AvisoEtiquetas.h"
#include "DataModule_Library.h"
#include "Dialogs.h"
#include "GradeView.h"
#include "ImpressaoEstacao.h"
#include "JanelaTeste.h"
#include "MainTableModel.h"
#include "Modulo.h"
#include "PainelEtiqueta.h"
#include "PainelResultado.h"
#include "ProducaoAutomatizada.h"
#include "Rotinas.h"
#include "TestDatabase.h"
#include "ThreadLeitura.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Drives station windows and label panels against the test database and checks what an operator
// would see. Tests that need a window open it with abreJanela, set up rows through testdb::exec,
// press keys or buttons, and then read the widgets, the grid's model or the status back. Results
// of the station's thread arrive through this thread's event loop, so checks on them wait with
// qWaitFor or the QTRY macros rather than looking at once. The dialogs instance, the recycle
// interval, the translation file, the module's language and the message handler outlive a window,
// so the tests that change one reset it.
const QColor kVermelho(255, 117, 117);
// RowColours hands both colours to corMensagem and expects one of them back, so the test rests on
// the two being different, not on their exact shades.
const QColor kAmarelo(255, 255, 128);

// A station window shown, and the way in to it.
struct JanelaAberta
{
    // Declared before the accessor, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<TF_ProducaoAutomatizada> janela;
    JanelaTeste teste;
};

// Builds the accessor while the pointer still owns the window here, then moves the pointer out.
// The move changes the owner and not the window's address, so the accessor still refers to the
// same window afterwards.
JanelaAberta abreJanela()
{
    auto janela = std::make_unique<TF_ProducaoAutomatizada>();
    janela->show();
    // Serves the events that showing the window has queued, so the tests start from a window that
    // has settled.
    QApplication::processEvents();
    const JanelaTeste teste(*janela);
    return {std::move(janela), teste};
}

// Finds the row by the id kept as the item's data, not by its text. An id that is not in the list
// gives -1, and setting that as the current index leaves no line chosen.
int linhaDaLista(TF_ProducaoAutomatizada &j, double id)
{
    return JanelaTeste(j).DBLookupComboBox1()->findData(id);
}

// The panel's colour is read from its "cor" property. If the property were missing the result
// would be an invalid colour, which equals none of the expected ones, so the check fails instead
// of passing by chance.
QColor corPainel(TF_ProducaoAutomatizada &j)
{
    return JanelaTeste(j).pnInicio()->property("cor").value<QColor>();
}

} // namespace

TEST(StationWindow, ShowingFillsLinesDateWorkstationAndStatus)
{
    auto [j, t] = abreJanela();
    QStringList linhas;
    for (int i = 0; i < t.DBLookupComboBox1()->count(); ++i)
        linhas << t.DBLookupComboBox1()->itemText(i);
    QStringList esperado;
    // Puts the descriptions in one string so that a single scalar query brings them all; split
    // undoes this, which holds as long as no description contains a '|'.
    const QVariant banco
        = testdb::scalar("select string_agg(descricao, '|' order by descricao) from trumo_pcp.linha_producao "
                         "where ativa = 1 and utiliza_esteira_automatizada = 1");
    esperado = banco.toString().split('|');
    esperado << "TODAS";
    // Sorted again here because TODAS has to take its place among the names and the database's
    // collation may order them differently. The window's list is compared unsorted, so its order
    // is under test too.
    esperado.sort();
    EXPECT_EQ(linhas, esperado);
    EXPECT_EQ(t.cxDateEdit1()->date(), trumo::DataHoraServidor().date());
    EXPECT_EQ(t.edtestacao()->text(), trumo::NomeEstacao());
    EXPECT_EQ(t.status(), "Aguardando iniciar o processo...");
    EXPECT_EQ(t.codControleConexao(), 10);
    // No line is chosen at opening: the start panel waits for the operator's choice.
    EXPECT_EQ(t.DBLookupComboBox1()->currentIndex(), -1);
    // Workstation and date are already filled in at this point, so the missing line alone keeps
    // the panel disabled.
    EXPECT_FALSE(t.pnInicio()->isEnabled());
    EXPECT_EQ(corPainel(*j), TF_ProducaoAutomatizada::clMedGray);
    QTest::keyClick(t.cxGrid1(), Qt::Key_F10);
    EXPECT_FALSE(j->running()) << "F10 right after opening starts nothing";
    EXPECT_FALSE(t.TimerThread()->isActive());
    EXPECT_FALSE(t.cbReiniciaThread()->isVisible());
    EXPECT_FALSE(t.mmMonitorar()->isVisible());
}

// Starts from a window where only the line is missing, then takes the date away and gives it back,
// and last takes the line away. Each time the panel must follow at once, without a refresh or any
// other click.
TEST(StationWindow, StartPanelNeedsLineDateAndWorkstation)
{
    auto [j, t] = abreJanela();
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 3));
    EXPECT_TRUE(t.pnInicio()->isEnabled());
    EXPECT_EQ(corPainel(*j), TF_ProducaoAutomatizada::clGreen);
    t.cxDateEdit1()->clearDate();
    EXPECT_FALSE(t.pnInicio()->isEnabled());
    EXPECT_EQ(corPainel(*j), TF_ProducaoAutomatizada::clMedGray);
    // Sent to the grid and not to the button: a disabled button would ignore a key anyway, so this
    // tests the window's own handling of F10.
    QTest::keyClick(t.cxGrid1(), Qt::Key_F10);
    EXPECT_EQ(t.btnInicio()->text(), "Iniciar") << "F10 does nothing while the panel is disabled";

    t.cxDateEdit1()->setDate(QDate(2026, 12, 15));
    EXPECT_TRUE(t.pnInicio()->isEnabled());
    t.DBLookupComboBox1()->setCurrentIndex(-1);
    EXPECT_FALSE(t.pnInicio()->isEnabled());
}

namespace {
// The demo's Torfresma line, listening on a port nobody else uses.
void escolheLinhaTorfresma(TF_ProducaoAutomatizada &j)
{
    QTcpServer livre;
    livre.listen(QHostAddress::LocalHost, 0);
    // Has to be read before close(), after which the server reports port 0.
    const quint16 porta = livre.serverPort();
    livre.close();
    testdb::exec(
        QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = 3")
            .arg(porta));
    // Chosen after the update, so the window finds the new port whether it reads the line's
    // settings at the choice or at the start.
    JanelaTeste(j).DBLookupComboBox1()->setCurrentIndex(linhaDaLista(j, 3));
}

// The station started by its button on that line.
void iniciaNaLinhaTorfresma(TF_ProducaoAutomatizada &j)
{
    escolheLinhaTorfresma(j);
    JanelaTeste(j).btnInicio()->click();
}
} // namespace

TEST(StationWindow, F10StartsAndStopsAndTheStateFollows)
{
    auto [j, t] = abreJanela();
    escolheLinhaTorfresma(*j);
    QTest::keyClick(t.cxGrid1(), Qt::Key_F10);
    EXPECT_EQ(t.btnInicio()->text(), "Parar");
    // An assertion and not an expectation, because the next line goes through the pointer.
    ASSERT_TRUE(t.thread());
    EXPECT_TRUE(t.thread()->isRunning());
    EXPECT_EQ(corPainel(*j), QColor(204, 0, 0));
    EXPECT_TRUE(t.TimerThread()->isActive());
    EXPECT_EQ(t.TimerThread()->interval(), TF_ProducaoAutomatizada::timerThreadInterval());
    EXPECT_FALSE(t.DBLookupComboBox1()->isEnabled());
    EXPECT_FALSE(t.cxDateEdit1()->isEnabled());
    // The start returns before the thread has reported anything. This status comes through the
    // event loop, and the checks on the state and on the listening server below depend on having
    // waited for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.status() == QString("ERP Disponível - Aguardando..."); }, 5000))
        << ::testing::PrintToString(t.status());
    EXPECT_EQ(j->estadoStatus(), TF_ProducaoAutomatizada::EstadoStatus::Aguardando);
    EXPECT_TRUE(t.dispositivos()->ssServerAutomatizacao->isListening());

    QCloseEvent fechar;
    // The event is sent by itself instead of calling close(), so the window stays up and the same
    // one can be tested again after the stop. A QCloseEvent starts out accepted, so a false here
    // means that the window refused it.
    QApplication::sendEvent(j.get(), &fechar);
    EXPECT_FALSE(fechar.isAccepted()) << "no closing while running";

    // A QPointer turns null when the thread object is deleted. A plain pointer would go on holding
    // the old address and the wait below could not see the end.
    QPointer<TThreadLeitura> thread = t.thread();
    // The line list is disabled while the station runs, as checked above, and F10 sent to it must
    // stop the station all the same.
    QTest::keyClick(t.DBLookupComboBox1(), Qt::Key_F10);
    EXPECT_EQ(t.btnInicio()->text(), "Iniciar");
    EXPECT_EQ(t.status(), "Parado");
    EXPECT_EQ(t.edtprogresso()->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(corPainel(*j), TF_ProducaoAutomatizada::clGreen);
    EXPECT_FALSE(t.TimerThread()->isActive());
    EXPECT_TRUE(t.DBLookupComboBox1()->isEnabled());
    EXPECT_TRUE(t.cxDateEdit1()->isEnabled());
    // Checked before the wait for the thread's end: the server has to be closed by the time the
    // stop is done, not when the thread object goes away.
    EXPECT_FALSE(t.dispositivos()->ssServerAutomatizacao->isListening()) << "devices released at the stop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thread; }, 5000));
    // The window must also have let go of its own pointer, not only have deleted the thread.
    EXPECT_FALSE(t.thread());

    QCloseEvent fecharParado;
    QApplication::sendEvent(j.get(), &fecharParado);
    EXPECT_TRUE(fecharParado.isAccepted());
}

// Enter (a keyboard-wedge scanner ends every read with one) and Esc never start, stop or close
// a running station; stopped, Esc closes the window as its title bar would.
TEST(StationWindow, EnterAndEscLeaveARunningStationAlone)
{
    auto [j, t] = abreJanela();
    iniciaNaLinhaTorfresma(*j);
    ASSERT_TRUE(j->running());
    // The start button is tried with both Enter keys because a focused button is where Enter would
    // most easily count as a press, and a press here would stop the station.
    struct
    {
        Qt::Key tecla;
        QWidget *alvo;
    } casos[] = {
        {Qt::Key_Return, t.btnInicio()},
        {Qt::Key_Enter, t.btnInicio()},
        {Qt::Key_Return, t.cxGrid1()},
        {Qt::Key_Return, j.get()},
        {Qt::Key_Escape, j.get()},
        {Qt::Key_Escape, t.btnInicio()},
        {Qt::Key_Escape, t.cxGrid1()},
    };
    for (const auto &c : casos) {
        c.alvo->setFocus();
        QTest::keyClick(c.alvo, c.tecla);
        // Lets anything the key has queued take effect first; a stop or close that came through
        // the event loop would otherwise be missed.
        QApplication::processEvents();
        EXPECT_TRUE(j->running()) << c.tecla << " on " << c.alvo->objectName().toStdString();
        EXPECT_TRUE(j->isVisible()) << c.tecla << " on " << c.alvo->objectName().toStdString();
        EXPECT_EQ(t.btnInicio()->text(), "Parar");
    }
    t.btnInicio()->click();
    ASSERT_FALSE(j->running());
    // The same key on the now stopped window. Enter is tested before Esc because Esc closes the
    // window and ends the sequence.
    QTest::keyClick(j.get(), Qt::Key_Return);
    EXPECT_FALSE(j->running()) << "Enter does not start a stopped station either";
    QTest::keyClick(j.get(), Qt::Key_Escape);
    EXPECT_FALSE(j->isVisible()) << "stopped, Esc closes";
}

// A controller socket that cannot be opened: the warning carries the system's own text, the
// client's connection check follows, and the station starts anyway and waits.
TEST(StationWindow, ControllerSocketWarnings)
{
    // Holds a port for the whole test, so that the third case finds it taken. It must stay open
    // until the loop is over.
    QTcpServer ocupado;
    ASSERT_TRUE(ocupado.listen(QHostAddress::Any, 0));
    struct
    {
        const char *nome;
        int linha;
        QString update;
        // Each entry is a title and a text joined by '|', in the order in which the dialogs
        // appeared. Comparing the whole list also fails on an extra warning: a missing port gives
        // two, a missing host only the one about the connection.
        QStringList avisos;
    } casos[] = {
        {"aplipack without a port", 2, "host_automatizacao = '127.0.0.1', port_automatizacao = null",
            {".:: Advertência ::.|Não foi possível abrir a porta de comunicação \"Invalid argument",
                ".:: Advertência ::.|Porta de Comunicação parametrizada \"127.0.0.1:0\" não existe ou está "
                "indisponível."}},
        {"aplipack without a host", 2, "host_automatizacao = null, port_automatizacao = 9",
            {".:: Advertência ::.|Porta de Comunicação parametrizada \":9\" não existe ou está indisponível."}},
        {"torfresma on a port in use", 3, QStringLiteral("port_automatizacao = %1").arg(ocupado.serverPort()),
            {".:: Advertência ::.|Não foi possível abrir a porta de comunicação \"The bound address is already in "
             "use"}},
        {"torfresma on port 70000", 3, "port_automatizacao = 70000",
            {".:: Advertência ::.|Não foi possível abrir a porta de comunicação \"Invalid argument"}},
    };
    for (const auto &c : casos) {
        testdb::exec(QStringLiteral("update trumo_pcp.linha_producao set %1 where id_linha_producao = %2")
                         .arg(c.update)
                         .arg(c.linha));
        // Takes the place of the real dialogs, which would wait for somebody to answer. It is
        // declared before the window so that it outlives it.
        ui::RecordingDialogs dialogos;
        ui::Dialogs::setInstance(&dialogos);
        auto [j, t] = abreJanela();
        t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, c.linha));
        t.btnInicio()->click();
        // Withdrawn as soon as the click is done, before the recorder goes out of scope, so that
        // no pointer to a dead object is left for the next pass.
        ui::Dialogs::setInstance(nullptr);
        EXPECT_EQ(dialogos.shown, c.avisos) << c.nome;
        EXPECT_TRUE(j->running()) << c.nome << ": the station starts and waits";
        // Stops the station again, and the wait after it lets the thread end before this pass
        // destroys the window and the next one opens.
        t.btnInicio()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.thread(); }, 5000));
    }
}

// A serial line on a workstation without a scale: the set-up refuses the start with its warning
// and no thread is made.
TEST(StationWindow, ASerialLineWithoutAScaleDoesNotStart)
{
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    auto [j, t] = abreJanela();
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 1));
    t.btnInicio()->click();
    ui::Dialogs::setInstance(nullptr);
    EXPECT_EQ(t.btnInicio()->text(), "Iniciar");
    EXPECT_FALSE(t.thread());
    // Asserted before first() is called, which must not be used on an empty list. The size of
    // exactly one also rules out a second warning after the refusal.
    ASSERT_EQ(dialogos.shown.size(), 1);
    // Only the end of the entry is compared, since the dialog's title stands in front of the text.
    EXPECT_TRUE(dialogos.shown.first().endsWith("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."))
        << dialogos.shown.first().toStdString();
}

TEST(StationWindow, RecycleReplacesTheThreadAndKeepsTheStationRunning)
{
    // Shortens the recycle to 400 ms before the window opens, so that it happens within the test.
    // The value is static and applies to the class, not to one window.
    TF_ProducaoAutomatizada::setTimerThreadInterval(400);
    auto [j, t] = abreJanela();
    iniciaNaLinhaTorfresma(*j);
    QPointer<TThreadLeitura> primeira = t.thread();
    ASSERT_TRUE(primeira);
    // During the change the window may have no thread for a moment, so the new one must both exist
    // and differ. If the first is already deleted, primeira is null and a living thread still
    // counts as different.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.thread() && t.thread() != primeira; }, 10000));
    // Takes the 400 ms away from windows opened by later tests. This alone does not reach the
    // timer already running, which keeps its own interval, so the next line sets that one too and
    // no further recycle disturbs the checks.
    TF_ProducaoAutomatizada::setTimerThreadInterval(0);
    t.TimerThread()->setInterval(TF_ProducaoAutomatizada::timerThreadInterval());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !primeira; }, 5000)); // the ended thread is released
    EXPECT_EQ(t.btnInicio()->text(), "Parar");
    EXPECT_TRUE(t.TimerThread()->isActive());
    // The replacement thread exists before its server listens, so this needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.dispositivos()->ssServerAutomatizacao->isListening(); }, 5000));
    t.btnInicio()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.thread(); }, 5000));
}

// A start asked for after the stopped thread has ended but before the window heard of it (no
// event served between the two clicks): the devices the ended thread released stay released,
// and the new thread's server listens.
TEST(StationWindow, AStartRightAfterTheStoppedThreadEndedKeepsItsDevices)
{
    auto [j, t] = abreJanela();
    iniciaNaLinhaTorfresma(*j);
    QPointer<TThreadLeitura> primeira = t.thread();
    ASSERT_TRUE(primeira);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.dispositivos()->ssServerAutomatizacao->isListening(); }, 5000));
    t.btnInicio()->click();
    // QThread::wait blocks without serving events, which is the point here: qWaitFor would deliver
    // the end of the thread to the window and the situation under test would be gone.
    ASSERT_TRUE(primeira->wait(10000)); // its release and end are queued, not yet served
    t.btnInicio()->click();
    // Serves the queued end of the first thread and asks for both outcomes: the old object deleted
    // and a thread in place. A late clean-up that cleared the window's pointer to the new thread
    // would fail here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !primeira && t.thread(); }, 5000));
    QTest::qWait(100); // anything still queued
    EXPECT_TRUE(t.dispositivos()->ssServerAutomatizacao->isListening());
    // isListening only tells what the server object believes. A real connection to its port shows
    // that a controller could get in.
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, t.dispositivos()->ssServerAutomatizacao->serverPort());
    EXPECT_TRUE(controlador.waitForConnected(5000)) << controlador.errorString().toStdString();
    t.btnInicio()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.thread(); }, 5000));
}

TEST(StationWindow, RowColours)
{
    // An empty cor means that the row gets no colour of its own, which is different from an
    // expected colour that happens to be wrong.
    struct Caso
    {
        QVariant mensagem;
        std::optional<QColor> cor;
    };
    // Code 0005 is the yellow one; the other error codes tried here give red, even the unlisted
    // 9999 after leading blanks. A '*' in front, code 0000, letters in place of digits, an
    // ordinary message and a null give no colour.
    const Caso casos[] = {
        {"ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)", kAmarelo},
        {"ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática", kVermelho},
        {"ERROR_0001: Não leitura de pré-etiqueta na balança", kVermelho},
        {"  ERROR_9999: geral", kVermelho},
        {"Gerado Lote Entrada", std::nullopt},
        {"*ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)", std::nullopt},
        {"ERROR_0000: nada", std::nullopt},
        {"ERROR_abcd", std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Caso &c : casos) {
        const auto cor = corMensagem(c.mensagem, kVermelho, kAmarelo);
        EXPECT_EQ(cor.has_value(), c.cor.has_value()) << c.mensagem.toString().toStdString();
        // Both sides are tested before they are dereferenced. When only one has a colour, the
        // expectation above has already recorded the failure.
        if (cor && c.cor) {
            EXPECT_EQ(*cor, *c.cor) << c.mensagem.toString().toStdString();
        }
    }
}

TEST(StationWindow, GridShowsTheDayOfTheLineOrEveryLineForTodas)
{
    auto [j, t] = abreJanela();
    const QDate hoje = t.cxDateEdit1()->date();
    // Counts straight from the table, as an independent figure for the grid. The day runs from
    // midnight up to but not including the next midnight, so a record at 23:59:59 counts and one
    // at 00:00 of the next day does not.
    auto contaNoBanco = [&](const QString &filtroLinha) {
        return testdb::scalar(
            QStringLiteral("select count(*) from trumo_pcp.producao_automatica pa "
                           "where pa.data_criacao >= current_date and pa.data_criacao < current_date + 1 %1")
                .arg(filtroLinha))
            .toInt();
    };
    // The model loads page by page and rowCount tells only what is loaded so far. Without this
    // loop a day with more records than one page would never match the database's count.
    auto carregaTudo = [&] {
        while (t.MainTable()->canFetchMore({}))
            t.MainTable()->fetchMore({});
        return t.MainTable()->rowCount();
    };

    // Id 0 is the entry for all lines, so the count it is compared with has no line filter.
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 0));
    t.btnatualizar()->click();
    EXPECT_EQ(carregaTudo(), contaNoBanco(""));
    // Compares each row with the one before it. The ids must fall strictly, so a record listed
    // twice fails as well.
    for (int r = 1; r < t.MainTable()->rowCount(); ++r)
        EXPECT_GT(t.MainTable()->campo(r - 1, "id_producao_automatica").toDouble(),
            t.MainTable()->campo(r, "id_producao_automatica").toDouble())
            << "newest first";

    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 1));
    t.btnatualizar()->click();
    EXPECT_EQ(carregaTudo(), contaNoBanco("and coalesce(pa.id_linha_producao, 0) = 1"));
    // Collected over all rows, as it is enough that one record without a product is listed. A
    // query that joined the pre-labels too strictly would drop those records.
    bool semPreEtiqueta = false;
    for (int r = 0; r < t.MainTable()->rowCount(); ++r) {
        EXPECT_EQ(t.MainTable()->campo(r, "id_linha_producao").toInt(), 1);
        semPreEtiqueta |= t.MainTable()->campo(r, "codigo_produto").isNull();
    }
    EXPECT_TRUE(semPreEtiqueta) << "records without pre-label are listed too";
    EXPECT_EQ(hoje, QDate::currentDate());
}

TEST(StationWindow, GridLeavesOutManualRecordsWithPreLabelButKeepsUnknownPreLabels)
{
    // Both records have origem_automatica 0 and differ in the pre-label: the first points to one
    // that exists and must be left out, the second to a number found in no pre-label and must
    // stay.
    testdb::exec(
        "insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
        "id_pre_etiqueta, data_criacao, mensagem_erro, origem_automatica) values "
        "(800001, 2, (select min(id_pre_etiqueta) from trumo_pcp.pre_etiqueta), localtimestamp(0), 'manual', 0), "
        "(800002, 2, 4242424242, localtimestamp(0), 'ERROR_0004: desconhecida', 0)");
    auto [j, t] = abreJanela();
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 2));
    t.btnatualizar()->click();
    EXPECT_NE(t.MainTable()->campo(0, "id_producao_automatica").toInt(), 800001);
    bool desconhecida = false;
    for (int r = 0; r < t.MainTable()->rowCount(); ++r) {
        EXPECT_NE(t.MainTable()->campo(r, "id_producao_automatica").toInt(), 800001);
        if (t.MainTable()->campo(r, "id_producao_automatica").toInt() == 800002) {
            desconhecida = true;
            // Compared as text because 4242424242 is beyond the 2147483647 a 32-bit int can hold,
            // and toInt would give 0. The number comes from the record itself; product and tare
            // are null as there is no pre-label to supply them.
            EXPECT_EQ(t.MainTable()->campo(r, "id_pre_etiqueta").toString(), "4242424242");
            EXPECT_TRUE(t.MainTable()->campo(r, "codigo_produto").isNull());
            EXPECT_TRUE(t.MainTable()->campo(r, "tara").isNull());
        }
    }
    EXPECT_TRUE(desconhecida);
}

TEST(StationWindow, GridFetchesPagesOf28)
{
    testdb::exec("insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                 "data_criacao, mensagem_erro) select 900000 + g, 3, localtimestamp(0), 'ERROR_0004: x' "
                 "from generate_series(1, 70) g");
    auto [j, t] = abreJanela();
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 3));
    t.btnatualizar()->click();
    // The refresh loads the first page alone; each fetchMore then adds up to 28, so the second
    // call brings the count to 56.
    EXPECT_EQ(t.MainTable()->rowCount(), 28);
    EXPECT_TRUE(t.MainTable()->canFetchMore({}));
    t.MainTable()->fetchMore({});
    EXPECT_EQ(t.MainTable()->rowCount(), 56);
    // The demo's own records of the day count as well, so the final figure is taken from the
    // database and not fixed at 70.
    const int total = testdb::scalar("select count(*) from trumo_pcp.producao_automatica where id_linha_producao = 3 "
                                     "and data_criacao >= current_date and data_criacao < current_date + 1")
                          .toInt();
    while (t.MainTable()->canFetchMore({}))
        t.MainTable()->fetchMore({});
    EXPECT_EQ(t.MainTable()->rowCount(), total);
    // Column 10 is the message, the last one in the grid. Columns are given by position in
    // displayText but by field name in campo.
    EXPECT_EQ(t.MainTable()->displayText(0, 10), "ERROR_0004: x");
}

TEST(StationWindow, NumbersShowInTheRegionalFormat)
{
    // An order id such as 200000 shows as it is, never as 2e+05.
    testdb::exec("update trumo_pcp.lote_entrada set peso = 1234.5, id_tabela_pcp = 200000");
    auto [j, t] = abreJanela();
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 0));
    t.btnatualizar()->click();
    // Guards against a loop that matches nothing: without a lot entry among the loaded rows the
    // two format checks would never run and the test would pass empty.
    bool visto = false;
    for (int r = 0; r < t.MainTable()->rowCount(); ++r) {
        if (t.MainTable()->campo(r, "mensagem").toString() == "Gerado Lote Entrada") {
            // The weight has three decimals, a comma before them and a point for thousands, so
            // 1234.5 becomes 1.234,500.
            EXPECT_EQ(t.MainTable()->displayText(r, 6), "1.234,500");
            EXPECT_EQ(t.MainTable()->displayText(r, 8), "200000");
            visto = true;
        }
    }
    EXPECT_TRUE(visto);
}

TEST(StationWindow, EmptyGridTextComesFromTheTranslationFileWhenLoaded)
{
    // Read before a file is loaded, so this is the built-in text.
    EXPECT_EQ(GradeView::textoSemDados(), "<Nenhum registro para exibir>");
    QTemporaryDir dir;
    QFile f(dir.filePath("traducaodevexpress.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Languages]\nCount=2\n0=English\n1=Portuguese\n[Portuguese]\nNoDataToDisplay=Sem dados\n");
    f.close();
    TcxLocalizer &loc = TcxLocalizer::instance();
    loc.loadFromFile(f.fileName());
    // The index picks a name from the [Languages] list, and that name is the section the texts are
    // read from: 1 leads to [Portuguese].
    loc.setLanguageIndex(1);
    loc.setActive(true);
    EXPECT_EQ(GradeView::textoSemDados(), "Sem dados");
    // The localizer is shared by the whole program, so leaving it active would change the
    // empty-grid text for the tests that follow.
    loc.setActive(false);
}

// The reading thread asks for a refresh after every box: a burst is one refresh, at the end of
// the interval, showing the burst's last box; after a quiet spell the next box refreshes at once.
// Times are read on this side of each refresh, so no check needs the machine to be fast.
TEST(StationWindow, GridRefreshesAskedInABurstAreMerged)
{
    auto [j, t] = abreJanela();
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 3));
    std::vector<qint64> momentos;
    QElapsedTimer relogio;
    relogio.start();
    // Keeps the time of each refresh, so that one vector answers both how many there were and how
    // far apart.
    QObject::connect(j.get(), &TF_ProducaoAutomatizada::gridRefreshed, [&] { momentos.push_back(relogio.elapsed()); });
    // The requests come from another thread, which this one waits for: a burst is whole before
    // the window sees any of it.
    const auto pedidos = [&](int n) {
        std::thread thread([&] {
            for (int i = 0; i < n; ++i)
                t.PedeAtualizacaoGrade();
        });
        thread.join();
    };
    // Taken before the first request, so it is no later than the first refresh. If that came at 40
    // ms and the next at 1040, the difference from a start at 0 is still at least 1000, and a slow
    // machine can only make it larger.
    const qint64 antesDaPrimeira = relogio.elapsed();
    pedidos(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return momentos.size() == 1; }, 5000));
    // Added after the first refresh, so only the second one can show it. The id is too large for
    // 32 bits but exact in a double, which is why it is compared that way.
    testdb::exec("insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
                 "mensagem_erro) values (9000000300, 3, localtimestamp(0), 'ERROR_0001: x')");
    pedidos(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return momentos.size() == 2; }, 10000));
    EXPECT_GE(momentos[1] - antesDaPrimeira, 1000) << "a burst right after a refresh waits for the interval";
    EXPECT_EQ(t.MainTable()->campo(0, "id_producao_automatica").toDouble(), 9000000300.0) << "the burst's box shown";
    // Gives a surplus refresh the time to show itself before the count is checked again.
    QTest::qWait(300);
    EXPECT_EQ(momentos.size(), 2u) << "fifty requests, one refresh";

    // After a quiet spell, at once: as soon as the request reaches the window, with no timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relogio.elapsed() - momentos[1] > 1000; }, 5000));
    pedidos(1);
    // Delivers only the queued calls to the window and runs no timers. A refresh put off to a
    // timer would therefore not be counted, which proves that this one was immediate.
    QCoreApplication::sendPostedEvents(j.get(), QEvent::MetaCall);
    EXPECT_EQ(momentos.size(), 3u);
}

// The monitor on screen keeps the latest 5,000 lines, also when one batch of the thread's lines
// crosses the limit.
TEST(StationWindow, MonitorKeepsTheLatestLines)
{
    auto [j, t] = abreJanela();
    t.cbMonitorar()->click();
    std::thread worker([&] {
        for (int i = 0; i < 5100; ++i)
            t.monitorEsteira().adiciona(QStringLiteral("linha %1").arg(i));
    });
    // Joined before the next line is written, so that all 5,100 lines are already waiting and the
    // limit is crossed within one batch.
    worker.join();
    t.Monitoragem(QStringLiteral("linha 5100"));
    QTextDocument *d = t.mmMonitorar()->document();
    ASSERT_EQ(d->blockCount(), 5000);
    EXPECT_FALSE(d->isUndoRedoEnabled()) << "an edit history would grow with every line";
    // Only the end is compared because each line starts with its time.
    EXPECT_TRUE(d->firstBlock().text().endsWith(": linha 101")) << d->firstBlock().text().toStdString();
    EXPECT_TRUE(d->lastBlock().text().endsWith(": linha 5100")) << d->lastBlock().text().toStdString();
}

TEST(StationWindow, MonitorLinesOnlyWhenOnAndInTheOrderProduced)
{
    auto [j, t] = abreJanela();
    // Written while the monitor is off: it is dropped and not kept for later, so it must not
    // appear once the monitor is switched on.
    t.Monitoragem("antes");
    EXPECT_TRUE(t.monitor().isEmpty());
    t.cbMonitorar()->click();
    EXPECT_TRUE(t.mmMonitorar()->isVisible());
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            t.monitorEsteira().adiciona(QStringLiteral("linha %1").arg(i));
    });
    worker.join();
    // A line of this thread goes after the lines the other thread left waiting.
    t.Monitoragem("linha 50");
    // The other thread's lines reach the monitor by themselves a moment later.
    std::thread(([&] { t.monitorEsteira().adiciona("linha 51"); })).join();
    // Waits until all 52 lines are there but gives up after five seconds, so a lost line ends in
    // the failed size check and not in an endless loop.
    QDeadlineTimer prazo(5000);
    while (t.monitor().split('\n').size() < 52 && !prazo.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QStringList linhas = t.monitor().split('\n');
    ASSERT_EQ(linhas.size(), 52);
    // Day, month and year, then the time with its milliseconds after a colon. The captured number
    // must equal the line's position, which shows in one pass that nothing is lost, doubled or out
    // of order.
    const QRegularExpression formato(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:\d{3}: linha (\d+)$)");
    for (int i = 0; i < 52; ++i) {
        const auto m = formato.match(linhas[i]);
        ASSERT_TRUE(m.hasMatch()) << linhas[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i);
    }
    t.cbMonitorar()->click();
    EXPECT_FALSE(t.mmMonitorar()->isVisible());
    EXPECT_EQ(t.monitor().split('\n').size(), 52) << "lines are kept when hidden";
}

// Labels printed faster than the panel draws them: the panel skips to the latest, whatever thread
// printed it, and ends showing the last one.
TEST(LabelPanel, KeepsUpByDrawingTheLatestLabel)
{
    PainelEtiqueta painel;
    int desenhos = 0;
    QObject::connect(&painel, &PainelEtiqueta::desenhada, [&] { ++desenhos; });
    constexpr int kEtiquetas = 40;
    // The labels are announced from another thread while this one waits in join, so all 40 are out
    // before the panel's events are served here.
    std::thread impressora([] {
        for (int i = 1; i <= kEtiquetas; ++i)
            labels::AvisoEtiquetas::instancia().avisaEnviada(
                QStringLiteral("^XA^PW%1^LL100^FO10,10^GB20,20,20^FS^XZ").arg(100 + i).toLatin1(), 300);
    });
    impressora.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painel.imagem().width() == 100 + kEtiquetas; }, 10000))
        << ::testing::PrintToString(painel.imagem().width());
    // Fewer drawings than labels shows that some were skipped; drawing every one in turn would
    // also end on the right picture but would fail here.
    EXPECT_LT(desenhos, kEtiquetas);
    // The picture keeps its resolution in dots per metre. At 300 dpi that is 11811, and times
    // 0.0254 it gives 299.9994, hence the tolerance.
    EXPECT_NEAR(painel.imagem().dotsPerMeterX() * 0.0254, 300, 1);
    EXPECT_TRUE(painel.impressaEm().isValid());
}

// The grid at the screens a line's terminal has: the message column is on screen with room for
// a rejection's reason (the description gives way first), rows stay one line and a cell's whole
// text is its tool tip.
TEST(StationWindow, TheMessageColumnStaysOnScreenAtEverySize)
{
    const QString longa = QStringLiteral(
        "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria "
        "prima que entrou na produção!");
    testdb::exec(QStringLiteral("insert into trumo_pcp.producao_automatica (id_producao_automatica, "
                                "id_linha_producao, data_criacao, mensagem_erro) values (9100000001, 3, "
                                "localtimestamp(0), '%1')")
                     .arg(longa));
    auto [j, t] = abreJanela();
    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 3));
    t.btnatualizar()->click();
    const auto &cols = MainTableModel::columns();
    const int mensagem = int(cols.size()) - 1, descricao = 3;
    // For each screen, the least width of the message column and the exact width of the
    // description, where -1 means that the description may shrink and is not checked.
    const struct
    {
        QSize tela;
        int menorMensagem;
        int descricao;
    } casos[] = {
        {{1366, 768}, GradeView::kLarguraMensagem, 203},
        {{1920, 1080}, 800, 203},
        {{1137, 568}, GradeView::kLarguraMensagem / 2, -1},
    };
    for (const auto &c : casos) {
        // Leaves a maximized or full-screen state first, in which the resize would not give the
        // wanted size.
        j->setWindowState(Qt::WindowNoState);
        j->resize(c.tela);
        QApplication::processEvents();
        const QHeaderView *h = t.cxGrid1()->horizontalHeader();
        int total = 0;
        for (int k = 0; k < int(cols.size()); ++k) {
            total += h->sectionSize(k);
            // The message and the description share what the screen leaves over; the other columns
            // must keep the widths set in the model at each size.
            if (k != mensagem && k != descricao) {
                EXPECT_EQ(h->sectionSize(k), cols[k].width) << c.tela.width() << " " << cols[k].caption;
            }
        }
        // The sum must fit the visible part of the grid, otherwise the message, being last, would
        // be pushed off to the right.
        EXPECT_LE(total, t.cxGrid1()->viewport()->width()) << c.tela.width() << ": every column on screen";
        EXPECT_GE(h->sectionSize(mensagem), c.menorMensagem) << c.tela.width();
        if (c.descricao > 0) {
            EXPECT_EQ(h->sectionSize(descricao), c.descricao) << c.tela.width();
        }
        EXPECT_LT(t.cxGrid1()->rowHeight(0), 2 * t.cxGrid1()->fontMetrics().height()) << "one line";
    }
    EXPECT_EQ(t.MainTable()->index(0, mensagem).data(Qt::ToolTipRole).toString(), longa);

    // Short of room the message keeps its width and the description shrinks to its least; below
    // that they share.
    EXPECT_EQ(GradeView::divideResto(700, 203), std::make_pair(203, 497));
    // At 400 the description is down to 80. At 300 both give way, 60 and 240, and at 100 they get
    // half each.
    EXPECT_EQ(GradeView::divideResto(400, 203), std::make_pair(80, 320));
    EXPECT_EQ(GradeView::divideResto(300, 203), std::make_pair(60, 240));
    EXPECT_EQ(GradeView::divideResto(100, 203), std::make_pair(50, 50));
}

// The status line's colours follow the cycle: stopped, waiting, weighing, and a fault that
// holds the line (the database away) over whatever the cycle says.
TEST(StationWindow, StatusLineColourTellsTheState)
{
    using E = TF_ProducaoAutomatizada::EstadoStatus;
    auto [j, t] = abreJanela();
    // Text colour first and background second, the same order as the pair from CoresStatus, so the
    // two can be compared directly.
    const auto cores = [&] {
        const QPalette p = t.edtprogresso()->palette();
        return std::make_pair(p.color(QPalette::Text), p.color(QPalette::Base));
    };
    EXPECT_EQ(j->estadoStatus(), E::Neutro);
    iniciaNaLinhaTorfresma(*j);
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QString("ERP Disponível - Aguardando..."), 5000);
    EXPECT_EQ(j->estadoStatus(), E::Aguardando);
    const struct
    {
        const char *texto;
        E estado;
    } casos[] = {
        {"Lendo Peso...", E::Pesando},
        {"Executando Processo...", E::Pesando},
        {"ERP Disponível - Aguardando Retorno Server Aplipack...", E::Aguardando},
        {"ERP Disponível - Aguardando...", E::Aguardando},
    };
    for (const auto &c : casos) {
        // The state is derived from the status text. The two waiting texts differ in their ending
        // but must give the same state.
        t.MostraStatus(QString::fromUtf8(c.texto));
        EXPECT_EQ(j->estadoStatus(), c.estado) << c.texto;
        EXPECT_EQ(cores(), TF_ProducaoAutomatizada::CoresStatus(c.estado)) << c.texto;
    }
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    // From here the fault holds the line. The weighing text that follows must not change the
    // state, but it is remembered.
    t.MostraBancoIndisponivel("conexão perdida");
    t.MostraStatus("Lendo Peso...");
    ui::Dialogs::setInstance(nullptr);
    EXPECT_EQ(j->estadoStatus(), E::Falha) << "the fault stays over the cycle's texts";
    EXPECT_EQ(cores(), TF_ProducaoAutomatizada::CoresStatus(E::Falha));
    t.BancoDisponivel();
    // With the database back, the state is that of the last text received during the fault,
    // weighing, and not the waiting one from before it.
    EXPECT_EQ(j->estadoStatus(), E::Pesando);
    t.btnInicio()->click();
    EXPECT_EQ(j->estadoStatus(), E::Parado);
    EXPECT_EQ(cores().first, QColor(Qt::red));
    QTRY_VERIFY_WITH_TIMEOUT(!t.thread(), 5000);

    // Each state its own colours.
    QSet<QRgb> fundos;
    // A set keeps equal values once, so four entries mean four different backgrounds. The stopped
    // state is not part of this comparison; it was checked above by its red text.
    for (const E e : {E::Neutro, E::Aguardando, E::Pesando, E::Falha})
        fundos << TF_ProducaoAutomatizada::CoresStatus(e).second.rgb();
    EXPECT_EQ(fundos.size(), 4);
}

namespace {
// The module's language for one test.
struct Idioma
{
    explicit Idioma(int n) { modulo::dataModule()->siLangDispatcher_Main.setActiveLanguage(n); }
    ~Idioma() { modulo::dataModule()->siLangDispatcher_Main.setActiveLanguage(1); }
};
} // namespace

// In English the window shows English texts and numbers, while the values code compares and the
// records stay Portuguese.
TEST(StationWindow, EnglishShowsEnglishTextsAndNumbersAndKeepsThePortugueseValues)
{
    // The demo plant's day is today.
    testdb::exec("update trumo_pcp.producao_automatica set data_criacao = data_criacao + (current_date - "
                 "(select max(data_criacao)::date from trumo_pcp.producao_automatica)) * interval '1 day'");
    testdb::exec("update trumo_pcp.lote_entrada set peso = 1234.5");
    testdb::exec("insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, data_criacao, "
                 "mensagem_erro) values (9100000002, 3, localtimestamp(0), 'ERROR_0008: Peso abaixo do permitido')");
    // Set before the window opens, so its texts are already English when it is first shown, and
    // declared first so that the window is gone before the language changes back.
    const Idioma ingles(3);
    auto [j, t] = abreJanela();
    const struct
    {
        QString mostrado, esperado;
    } textos[] = {
        {t.btnInicio()->text(), "Start"},
        {t.status(), "Waiting to start the process..."},
        {t.Label1()->text(), "Production Line"},
        {t.lbERROR_0005()->text(), "Box already used"},
        {t.MainTable()->headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), "Message"},
    };
    // Inside this loop t is a row of the table and hides the window's accessor of the same name.
    for (const auto &t : textos)
        EXPECT_EQ(t.mostrado, t.esperado);
    // The original text stays beside the translated one in a property, so code can go on comparing
    // with the Portuguese whatever the screen shows.
    EXPECT_EQ(t.btnInicio()->property("textoOriginal").toString(), "Iniciar");
    EXPECT_EQ(t.edtprogresso()->property("textoOriginal").toString(), "Aguardando iniciar o processo...");

    t.DBLookupComboBox1()->setCurrentIndex(linhaDaLista(*j, 3));
    t.btnatualizar()->click();
    // The error code stays as it is and only the text after it is translated. The result panel
    // further down shows the same text without the code.
    EXPECT_EQ(t.MainTable()->displayText(0, 10), "ERROR_0008: Weight below the allowed");
    EXPECT_EQ(t.MainTable()->campo(0, "mensagem").toString(), "ERROR_0008: Peso abaixo do permitido")
        << "the record stays as stored";
    EXPECT_EQ(t.pnResultado()->lblMotivo->text(), "Weight below the allowed");
    bool numero = false;
    for (int r = 0; r < t.MainTable()->rowCount(); ++r) {
        // The search uses the stored Portuguese message even with the window in English, because
        // campo gives the record's value and displayText the one on screen.
        if (t.MainTable()->campo(r, "mensagem").toString() == "Gerado Lote Entrada") {
            EXPECT_EQ(t.MainTable()->displayText(r, 6), "1,234.500");
            numero = true;
        }
    }
    EXPECT_TRUE(numero);

    iniciaNaLinhaTorfresma(*j);
    EXPECT_EQ(t.btnInicio()->text(), "Stop");
    EXPECT_TRUE(j->running());
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QString("ERP Available - Waiting..."), 5000);
    EXPECT_EQ(t.edtprogresso()->property("textoOriginal").toString(), "ERP Disponível - Aguardando...");
    EXPECT_EQ(j->estadoStatus(), TF_ProducaoAutomatizada::EstadoStatus::Aguardando);
    // Standing device alerts: each in English, the values kept, the whole line a fault; the
    // status file's source stays Portuguese.
    t.AlertaDispositivo("plc", "PLC desconectado");
    t.AlertaDispositivo("servidor", "Conexão recusada de 10.0.0.9: a linha espera 10.0.0.7");
    EXPECT_EQ(t.status(), "PLC disconnected | Connection refused from 10.0.0.9: the line expects 10.0.0.7");
    EXPECT_EQ(t.edtprogresso()->property("textoOriginal").toString(),
        "PLC desconectado | Conexão recusada de 10.0.0.9: a linha espera 10.0.0.7");
    EXPECT_EQ(j->estadoStatus(), TF_ProducaoAutomatizada::EstadoStatus::Falha);
    EXPECT_EQ(t.edtprogresso()->palette().color(QPalette::Base),
        TF_ProducaoAutomatizada::CoresStatus(TF_ProducaoAutomatizada::EstadoStatus::Falha).second);
    // An empty text takes the device's alert down. Both must be cleared before the line is no
    // longer a fault.
    t.AlertaDispositivo("plc", QString());
    t.AlertaDispositivo("servidor", QString());
    EXPECT_NE(j->estadoStatus(), TF_ProducaoAutomatizada::EstadoStatus::Falha);
    t.btnInicio()->click();
    EXPECT_EQ(t.status(), "Stopped");
    EXPECT_EQ(t.edtprogresso()->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_FALSE(j->running());
    QTRY_VERIFY_WITH_TIMEOUT(!t.thread(), 5000);
}

// The last label as large as a 1366 x 768 screen allows, its blank margins cut, so its weight
// and box number can be read; a click still opens it whole.
TEST(LabelPanel, ShowsThePrintedPartLargeEnoughToRead)
{
    auto [j, t] = abreJanela();
    j->setWindowState(Qt::WindowNoState);
    j->resize(1366, 768);
    QApplication::processEvents();
    PainelEtiqueta *painel = t.pnEtiqueta();
    EXPECT_GE(painel->height(), 250);
    EXPECT_GE(painel->width(), 300);
    // 812 x 812 dots with print in a 400 x 200 block.
    labels::AvisoEtiquetas::instancia().avisaEnviada("^XA^PW812^LL812^FO200,300^GB400,200,200^FS^XZ", 203);
    QTRY_VERIFY_WITH_TIMEOUT(!painel->imagem().isNull(), 10000);
    const QPixmap miniatura = painel->miniatura();
    EXPECT_GT(double(miniatura.width()) / miniatura.height(), 1.6) << "the blank around the print is cut";
    EXPECT_GE(miniatura.width(), painel->width() - 20) << "as wide as the panel";
    QTest::mouseClick(painel, Qt::LeftButton);
    ASSERT_TRUE(painel->ampliada());
    EXPECT_TRUE(painel->ampliada()->isVisible());
    // The cut applies to the thumbnail alone; the picture behind it keeps its full size.
    EXPECT_EQ(painel->imagem().size(), QSize(812, 812));
}

// An error label whose layout does not exist holds the station with the dialog as it always did;
// the monitor and the log say which record, box and line it was for.
TEST(StationWindow, AMissingErrorLayoutIsNamedWithItsBoxAndLine)
{
    testdb::exec("insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                 "id_pre_etiqueta, data_criacao, mensagem_erro) values (9100000003, 3, 4242424242, localtimestamp(0), "
                 "'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)')");
    // Read from the database so that the expected message follows the name the line has there.
    const QString linha
        = testdb::scalar("select descricao from trumo_pcp.linha_producao where id_linha_producao = 3").toString();
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    // The label thread logs too: the handler is called from both threads.
    static QMutex trava;
    // Static because a message handler is a plain function pointer: the lambda cannot capture, so
    // the mutex and the list must be reachable without it. The list is cleared at the start since
    // it would survive a repeated run in the same process.
    static QStringList registro;
    registro.clear();
    const QtMessageHandler anterior
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
              QMutexLocker travado(&trava);
              registro << m;
          });
    auto [j, t] = abreJanela();
    t.cbMonitorar()->click();
    // Layout 999 is the one that does not exist. The call passes the record's id but neither box
    // nor line, so those two in the expected message must have been looked up from the record.
    labels::ImpressaoErro(1, QStringLiteral("9100000003"), 0, QStringLiteral("GENERIC"), QVariant(999));
    const QString esperado
        = QStringLiteral("layout 999 não existe (registro 9100000003, caixa 4242424242, linha %1)").arg(linha);
    QTRY_VERIFY_WITH_TIMEOUT(t.monitor().contains(esperado), 10000);
    // The previous handler goes back before the results are checked, so later messages no longer
    // reach this list.
    qInstallMessageHandler(anterior);
    ui::Dialogs::setInstance(nullptr);
    EXPECT_TRUE(dialogos.shown.contains("mensagem|Verifique a existência do Layout Informado(999)!"))
        << dialogos.shown.join('\n').toStdString();
    // The label thread may still be inside the handler it was given, so the list is read under the
    // same lock it is written under.
    QMutexLocker travado(&trava);
    // Exactly one log entry may hold the text, so a message logged twice fails too.
    EXPECT_TRUE(registro.filter(esperado).size() == 1) << registro.join('\n').toStdString();
}
