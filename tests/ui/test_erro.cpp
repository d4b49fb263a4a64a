// The error window and the handler DBSync installs (wording, worker threads, the technical copy),
// and the accounting inconsistencies' list and window, on the test database.
#include "Erro.h"
#include "Errors.h"
#include "ExceptionGuard.h"
#include "Modulo.h"
#include "ProcessarContabilizacaoInconsistencia.h"
#include "Query.h"
#include "TestDatabase.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <thread>

using uitest::Gravador;

namespace {

// Rows recorded at this moment; tests compare it with 0 once Translate is done, because showing
// the list also empties the table.
int inconsistencias()
{
    return testdb::scalar("select count(*) from trumo_fis.inconsistencia_contabilizacao").toInt();
}

// Counts hidden windows too, since allWidgets() lists them until they are destroyed: a list window
// that was closed but not deleted still shows up here.
int janelasDeInconsistencia()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets())
        n += qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(w) != nullptr;
    return n;
}

// The server's own message for a statement that breaks a unique key.
QString mensagemDeChaveDuplicada()
{
    // Company 1 must already exist for the insert to fail. The text is taken from the server
    // itself, so the comparison does not depend on the server's language.
    try {
        db::Query q;
        q.setSql("insert into trumo_fis.empresa (codigo_empresa, razao_social) values (1, 'X')");
        q.execSql();
    } catch (const trumo::DatabaseError &e) {
        return e.message();
    }
    // Reached only when the insert went through; the empty string then makes the caller's
    // comparisons fail as well.
    ADD_FAILURE() << "no duplicate key error";
    return {};
}

} // namespace

// An exception escaping a slot ends at the handler DBSync installs: the operator reads the
// host's wording, the server's message stays for copying.
TEST(ErrorWindow, DBSyncInstallsTranslateAsTheHandler)
{
    // With the recorder in place Translate adds an entry to shown instead of opening a window that
    // would wait for an operator.
    Gravador g;
    ASSERT_FALSE(F_Erro.isNull()) << "created when the module loads";
    modulo::DBSync(&testdb::host());
    // Caught here directly, outside the guard, to have the reference text; the same insert under
    // the guard below must then produce the same message.
    const QString tecnica = mensagemDeChaveDuplicada();
    ui::guarded([] {
        db::Query q;
        q.setSql("insert into trumo_fis.empresa (codigo_empresa, razao_social) values (1, 'X')");
        q.execSql();
    });
    ASSERT_EQ(g.dialogos.shown.size(), 1);
    // An entry reads kind|displayed wording|technical message, so this one line checks both what
    // the operator sees and what is kept for copying.
    EXPECT_EQ(g.dialogos.shown[0], "erro|Registro já cadastrado.\nVerifique as informações digitadas.|" + tecnica);
    EXPECT_EQ(F_Erro->sMensagemTecnica, tecnica);
    EXPECT_EQ(F_Erro->Memo1->toPlainText(), "Registro já cadastrado.\nVerifique as informações digitadas.");

    modulo::LibExit();
    EXPECT_TRUE(F_Erro.isNull()) << "LibExit releases the error window";
}

TEST(ErrorWindow, WordingByNumberTextOrTheMessageItself)
{
    struct Caso
    {
        QString mensagem;
        QString exibida;
    };
    // In order: found by the ORA number; found by its text in spite of the capitals; unknown, so
    // shown as it is, with \r\n turned into \n; and empty, which still gives one entry.
    const Caso casos[] = {
        {"ORA-02291: integrity constraint violated - parent key not found", "Registro relacionado não encontrado."},
        {"ERROR:  PERMISSION DENIED for table x", "Usuário sem permissão para esta operação."},
        {"Falha inesperada do leitor\r\nna linha 2", "Falha inesperada do leitor\nna linha 2"},
        {"", ""},
    };
    for (const Caso &c : casos) {
        Gravador g;
        TF_Erro janela;
        janela.Translate(nullptr, c.mensagem);
        ASSERT_EQ(g.dialogos.shown.size(), 1) << c.mensagem.toStdString();
        // The last part is c.mensagem itself: line breaks are changed for display, while the
        // technical copy keeps its \r\n.
        EXPECT_EQ(g.dialogos.shown[0], "erro|" + c.exibida + "|" + c.mensagem) << c.mensagem.toStdString();
        EXPECT_EQ(janela.sMensagemTecnica, c.mensagem);
    }
}

TEST(ErrorWindow, LookupFailureShowsTheTechnicalMessageAndSaysSo)
{
    // Without this function the lookup of the wording fails too. The drop spoils only this test's
    // database, which is replaced before the next test starts.
    testdb::exec("drop function trumo.pkg_erro_mensagem_erro(text)");
    Gravador g;
    TF_Erro janela;
    janela.Translate(nullptr, "conexão perdida");
    ASSERT_EQ(g.dialogos.shown.size(), 1);
    // The memo holds the original message, a blank line, the notice and then the lookup's own
    // error; sMensagemTecnica below must stay the original message alone.
    const QString memo = janela.Memo1->toPlainText();
    EXPECT_TRUE(memo.startsWith("conexão perdida\n\nNão foi possível obter a descrição do erro")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("pkg_erro_mensagem_erro")) << "the lookup's own failure is named";
    EXPECT_EQ(janela.sMensagemTecnica, "conexão perdida");
}

TEST(ErrorWindow, TranslateFromAWorkerRunsOnTheUserInterfaceThread)
{
    Gravador g;
    TF_Erro janela;
    std::atomic<bool> fim = false;
    // fim is set only after Translate has returned, so the wait below covers the whole call.
    std::thread t([&] {
        janela.Translate(nullptr, "ORA-00001: unique constraint violated");
        fim = true;
    });
    // qWaitFor keeps processing events on the user-interface thread, which has to carry out the
    // worker's request. Joining first would block that thread while the worker waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fim.load(); }, 10000));
    t.join();
    ASSERT_EQ(g.dialogos.shown.size(), 1);
    EXPECT_EQ(g.dialogos.shown[0],
        "erro|Registro já cadastrado.\nVerifique as informações digitadas.|"
        "ORA-00001: unique constraint violated");
}

TEST(ErrorWindow, CopyOfTechnicalInformationHasSixLinesForATwoLineMessage)
{
    TF_Erro janela;
    // The lone \r splits the displayed wording in two: heading, two lines, a blank, second heading
    // and technical message make the six lines.
    janela.preenche("Registro já cadastrado.\rVerifique as informações.", "ERROR: duplicate key value");
    janela.Copiarinformaestcnicas1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().split('\n'),
        QStringList({"****** Mensagem Exibida ******", "Registro já cadastrado.", "Verifique as informações.", "",
            "****** Mensagem Técnica ******", "ERROR: duplicate key value"}));
}

// The real window: borderless, the wording in the memo, closed by Enter (menu item "Fechar").
TEST(ErrorWindow, RealWindowShowsTheWordingAndClosesWithEnter)
{
    uitest::Janelas j;
    bool visto = false;
    // Armed before Translate, which does not return until the window is closed.
    uitest::quandoModal([&](QWidget *w) {
        auto *erro = qobject_cast<TF_Erro *>(w);
        // A failed ASSERT leaves just this lambda. quandoModal then closes the window, and visto,
        // still false, fails the test at its end.
        ASSERT_NE(erro, nullptr);
        visto = true;
        EXPECT_EQ(erro, F_Erro.data()) << "the module-wide window is reused";
        EXPECT_TRUE(erro->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(erro->windowTitle(), "Mensagem");
        EXPECT_EQ(erro->Memo1->toPlainText(), "Registro relacionado não encontrado.");
        EXPECT_TRUE(erro->Memo1->isReadOnly());
        EXPECT_EQ(erro->SpeedButton1->text(), "&OK");
        QStringList itens;
        for (QAction *a : erro->PopupMenu1->actions())
            itens << a->text();
        EXPECT_EQ(itens, QStringList({"Copiar informações técnicas", "Fechar"}));
        uitest::salvaTela(erro, "erro");
        // The key goes to the memo, not to a button, so this also shows that Enter works from the
        // read-only text. It closes the window, as quandoModal demands.
        QTest::keyClick(erro->Memo1, Qt::Key_Return);
    });
    // Blocks here until the lambda above closes the window; the checks after it see the window
    // already hidden.
    F_Erro->Translate(nullptr, "ORA-02291: integrity constraint violated\nparent key not found");
    EXPECT_TRUE(visto);
    EXPECT_FALSE(F_Erro->isVisible());
}

// CTB_ONLINE anywhere in the message: no error window; the recorded inconsistencies are listed
// when there are any, and the table is empty afterwards in every case.
TEST(AccountingInconsistencies, ListedWhenRecordedAndEmptiedAfterwards)
{
    struct Caso
    {
        const char *nome;
        bool comLinhas;
        bool falhaAoExibir;
    };
    // The third case has rows as well, but showing the list throws: the tables must be emptied and
    // the window released on that path too.
    const Caso casos[] = {{"with rows", true, false}, {"without rows", false, false}, {"showing fails", true, true}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The demo plant comes with rows of its own (three, as the last test here expects), which
        // would upset the counts.
        testdb::exec("delete from trumo_fis.inconsistencia_contabilizacao");
        if (c.comLinhas) {
            // K1 is dated now and K2 a day earlier, inserted in the opposite order to the one
            // expected, so a list left unsorted would fail.
            testdb::exec("insert into trumo_fis.inconsistencia_contabilizacao values "
                         "(1, localtimestamp(0), 'K1', 'ENTRADA', '10', 'Conta inexistente'),"
                         "(1, localtimestamp(0) - interval '1 day', 'K2', 'SAIDA', '11', 'Período fechado')");
            // One more the host still holds for this session: recorded before the list opens.
            testdb::exec("insert into trumo_fis.inconsistencia_contabil_pendente "
                         "(codigo_empresa, chave, especie, documento, descricao_erro) "
                         "values (1, 'K3', 'ENTRADA', '12', 'Histórico inexistente')");
        }
        Gravador g;
        QStringList chaves;
        QString total;
        // Plays the operator: rows and total are copied while the window exists, because it is
        // gone by the time the checks run.
        g.dialogos.onShowModal = [&](QDialog &w) -> int {
            // The cast to a reference throws std::bad_cast for any other dialog; the handler for
            // trumo::Error below does not catch that, so the test fails.
            auto &janela = dynamic_cast<TF_ProcessarContabilizacaoInconsistencia &>(w);
            // Column 2, counted from 0, is "Chave", after "Empresa" and "Data".
            for (int r = 0; r < janela.DS_Inconsistencia->rowCount(); ++r)
                chaves << janela.DS_Inconsistencia->index(r, 2).data().toString();
            total = janela.lblTotal->text();
            // Thrown after the rows were read, so the list's content is checked in this case too.
            if (c.falhaAoExibir)
                throw trumo::Error("falhou ao exibir");
            return QDialog::Accepted;
        };
        TF_Erro janela;
        try {
            janela.Translate(nullptr, "ORA-20010: CTB_ONLINE - lançamento rejeitado");
            // Reached when Translate returned normally, which the failing case must not do.
            EXPECT_FALSE(c.falhaAoExibir) << "the failure goes on to the caller";
        } catch (const trumo::Error &e) {
            EXPECT_TRUE(c.falhaAoExibir);
            EXPECT_EQ(e.message(), "falhou ao exibir");
        }
        // K2 comes first by date; the pending K3 makes the total three although two rows were
        // inserted into the table itself.
        if (c.comLinhas) {
            EXPECT_EQ(g.dialogos.shown, QStringList {"janela|Inconsistências Contábeis"});
            EXPECT_EQ(chaves, QStringList({"K2", "K1", "K3"})) << "by date, then kind";
            EXPECT_EQ(total, "Total:3");
        } else {
            EXPECT_TRUE(g.dialogos.shown.isEmpty()) << g.dialogos.shown.join(';').toStdString();
        }
        // Checked for all three cases, the one that threw included: neither table may carry rows
        // over to the next accounting message.
        EXPECT_EQ(inconsistencias(), 0);
        EXPECT_EQ(testdb::scalar("select count(*) from trumo_fis.inconsistencia_contabil_pendente").toInt(), 0);
        EXPECT_EQ(janelasDeInconsistencia(), 0) << "the window is released";
        EXPECT_TRUE(janela.sMensagemTecnica.isEmpty()) << "no error window was involved";
    }
}

TEST(AccountingInconsistencies, AFailingRecordRoutineReachesTheGuardWithTheOriginalMessage)
{
    // This makes the step that records the pending rows fail before any list can open.
    testdb::exec("drop function trumo_fis.pkg_inconsistencia_contabil_grava_inconsistencia()");
    Gravador g;
    F_Erro->Translate(nullptr, "x"); // warm-up: not an accounting message
    // Drops the warm-up's entry, so that the size checked below counts the guarded message alone.
    g.dialogos.shown.clear();
    // The same route as in the program: the guard hands the text to the handler, and the handler
    // to Translate.
    ui::setExceptionHandler([](const QString &m) { F_Erro->Translate(nullptr, m); });
    ui::guarded([] { throw trumo::Error("CTB_ONLINE: falha"); });
    // The handler belongs to the process, not to this test, so it is cleared before the next one
    // runs.
    ui::setExceptionHandler({});
    ASSERT_EQ(g.dialogos.shown.size(), 1);
    // Displayed wording and technical part both start with the original message; the routine's own
    // failure follows after a line break, so neither error hides the other.
    EXPECT_TRUE(g.dialogos.shown[0].startsWith("erro|CTB_ONLINE: falha|CTB_ONLINE: falha\n"))
        << g.dialogos.shown[0].toStdString();
    EXPECT_TRUE(g.dialogos.shown[0].contains("grava_inconsistencia"));
}

// The real window over the demo's inconsistencies, closed with "&Sair".
TEST(AccountingInconsistencies, RealWindowListsTheDemoRows)
{
    uitest::Janelas j;
    bool visto = false;
    uitest::quandoModal([&](QWidget *w) {
        auto *janela = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(w);
        ASSERT_NE(janela, nullptr);
        visto = true;
        EXPECT_EQ(janela->windowTitle(), "Inconsistências Contábeis");
        // Nothing is inserted here: these are the demo plant's own three rows.
        EXPECT_EQ(janela->cxGrid1->model()->rowCount(), 3);
        QStringList colunas;
        for (int c = 0; c < janela->cxGrid1->model()->columnCount(); ++c)
            colunas << janela->cxGrid1->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(colunas, QStringList({"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"}));
        EXPECT_EQ(janela->lblTotal->text(), "Total:3");
        EXPECT_EQ(janela->B_Imprime->text(), "&Imprime");
        EXPECT_EQ(janela->B_Imprime->toolTip(), "Imprimir o relatório");
        uitest::salvaTela(janela, "inconsistencias");
        // Closes the window, which lets Translate below return and the table be emptied.
        janela->B_Sair->click();
    });
    F_Erro->Translate(nullptr, "CTB_ONLINE");
    EXPECT_TRUE(visto);
    EXPECT_EQ(inconsistencias(), 0);
}
