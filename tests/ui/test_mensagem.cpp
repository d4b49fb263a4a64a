// The standard message window: its text and size, a worker waiting for the operator, headless
// printing, and its sound.
#include "MensagemPadrao.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// The window as the operator sees it: trimmed text in the given size, only "Ok".
TEST(StandardMessage, TrimmedTextFontSizeAndOnlyOk)
{
    struct Caso
    {
        QString mensagem;
        int tamanho;
        QString exibida;
    };
    // Blanks, tabs and line breaks are trimmed at both ends, while a lone \r inside the text
    // becomes a line break: "Linha 1\rLinha 2" shows as two lines.
    const Caso casos[] = {
        {"   Etiqueta não impressa: impressora desligada   ", 18, "Etiqueta não impressa: impressora desligada"},
        {"\r\n\tLayout sem campos\r\n", 12, "Layout sem campos"},
        {"Linha 1\rLinha 2", 20, "Linha 1\nLinha 2"},
    };
    uitest::Janelas j;
    for (const Caso &c : casos) {
        bool visto = false;
        // Armed again for each case, because one call serves a single window.
        uitest::quandoModal([&](QWidget *w) {
            auto *m = qobject_cast<TF_MensagemPadrao *>(w);
            ASSERT_NE(m, nullptr);
            visto = true;
            EXPECT_EQ(m->lblMsg->text(), c.exibida);
            EXPECT_EQ(m->lblMsg->font().pointSize(), c.tamanho);
            EXPECT_TRUE(m->lblMsg->font().bold());
            EXPECT_EQ(m->lblMsg->font().family(), "Verdana");
            EXPECT_EQ(m->lblMsg->palette().color(QPalette::WindowText), QColor(Qt::red));
            EXPECT_TRUE(m->btnOk->isVisible());
            EXPECT_FALSE(m->btnSim->isVisible());
            EXPECT_FALSE(m->btnNao->isVisible());
            EXPECT_EQ(m->size(), QSize(710, 295));
            EXPECT_EQ(m->windowTitle(), "Mensagem");
            EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_FALSE(m->windowFlags() & Qt::WindowCloseButtonHint);
            EXPECT_FALSE(m->DisparaSomErro);
            // Just the first case has size 18, so one picture is saved.
            if (c.tamanho == 18)
                uitest::salvaTela(m, "mensagem_padrao");
            // Enter stands for "Ok"; without it ExibeMensagemPadrao below would not return.
            QTest::keyClick(m, Qt::Key_Return);
        });
        trumo::ExibeMensagemPadrao(c.mensagem, c.tamanho, false);
        EXPECT_TRUE(visto) << c.mensagem.toStdString();
    }
}

// A worker's message is shown by the user-interface thread; the worker waits for the operator.
TEST(StandardMessage, FromAWorkerTheCallerWaitsForTheOperator)
{
    uitest::Janelas j;
    // Set by the worker after its call returns and read by the user-interface thread, hence
    // atomic.
    std::atomic<bool> voltou = false;
    bool visto = false;
    uitest::quandoModal([&](QWidget *w) {
        auto *m = qobject_cast<TF_MensagemPadrao *>(w);
        ASSERT_NE(m, nullptr);
        visto = true;
        // The call comes from the worker, yet the window must belong to the application's thread,
        // as Qt requires of widgets.
        EXPECT_EQ(m->thread(), qApp->thread());
        EXPECT_EQ(m->lblMsg->text(), "Falha na etiqueta");
        // Gives a worker that did not wait 50 ms to set voltou, which the next check would then
        // catch.
        QTest::qWait(50);
        EXPECT_FALSE(voltou.load()) << "returned before the operator closed the window";
        m->btnOk->click();
    });
    std::thread worker([&] {
        trumo::ExibeMensagemPadrao("Falha na etiqueta", 14, false);
        voltou = true;
    });
    // Runs the event loop that shows the window and drives quandoModal's timer; a join in its
    // place would leave the worker waiting for good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return voltou.load(); }, 20000));
    worker.join();
    EXPECT_TRUE(visto);
}

// Headless, the message is printed and acknowledged without the user-interface thread.
TEST(StandardMessage, HeadlessPrintsAndGoesOnAtOnce)
{
    ui::HeadlessDialogs headless;
    ui::Dialogs::setInstance(&headless);
    // Capturing starts before the worker, whose text could otherwise be printed first and missed.
    testing::internal::CaptureStdout();
    std::thread worker([] { trumo::ExibeMensagemPadrao("  Impressora offline  ", 12, true); });
    worker.join(); // no event loop runs meanwhile
    const std::string saida = testing::internal::GetCapturedStdout();
    // headless is a local object, so it is taken out of use before it goes away.
    ui::Dialogs::setInstance(nullptr);
    EXPECT_EQ(saida, "[mensagem] Impressora offline\n");
}

TEST(StandardMessage, SoundIsAskedForAndNeverFails)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath("erro.wav");
    // Two ways for the sound to fail: a file that is missing and one that exists but holds no wave
    // data.
    for (const QString &arquivo : {dir.filePath("nao_existe.wav"), wav}) {
        if (arquivo == wav) {
            // f closes at the end of this block, so the text is on disk before the window tries to
            // play it.
            QFile f(wav);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not really a wave file");
        }
        TF_MensagemPadrao::setArquivoSomErro(arquivo);
        TF_MensagemPadrao m;
        m.prepara("x", 10, true);
        EXPECT_TRUE(m.DisparaSomErro);
        m.show(); // plays (or beeps) on showing; failures stay inside
        QApplication::processEvents();
        m.close();
    }
    // An empty path brings back the default, TRUMO_SOM_ERRO or else the fixed path, and keeps this
    // test's deleted folder out of later ones.
    TF_MensagemPadrao::setArquivoSomErro({});
    EXPECT_EQ(TF_MensagemPadrao::arquivoSomErro(),
        qEnvironmentVariableIsSet("TRUMO_SOM_ERRO") ? qEnvironmentVariable("TRUMO_SOM_ERRO")
                                                    : QString("/work/Erro.wav"));
}
