// The label thread: copies, numbering, the print lock, termination and its completion.
#include "GeraEtiquetaProducao.h"
#include "LabelsTestSupport.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace labels;
using labelstest::LabelsTest;

namespace {

class LabelThread : public LabelsTest
{
protected:
    void SetUp() override
    {
        LabelsTest::SetUp();
        // The box number and the factory code the label was printed with.
        labelstest::layoutZpl(900,
            "select cast(:NUMERO_CAIXA as varchar(30)) as \"N\", "
            "cast(:CODIGO_FABRICA as varchar(3)) as \"F\"",
            "^XA^FD<<N>>|<<F>>^XZ");
    }
    QStringList etiquetas(int n)
    {
        QStringList t;
        for (const QByteArray &b : impressora.aguardaTrabalhos(n))
            t << QString::fromUtf8(b).remove(QStringLiteral("^XA^FD")).remove(QStringLiteral("^XZ\r\n"));
        return t;
    }
    labelstest::Impressora impressora;
};

} // namespace

// Zero or fewer copies make one; a given number goes on the first copy and every later copy gets
// a new one; an empty number is numbered first (refreshing the factory code); ISENTO stays.
TEST_F(LabelThread, CopiesAndNumbering)
{
    const QRegularExpression novo(QStringLiteral("^\\d{8}003\\|003$"));
    struct Caso
    {
        int copias;
        QString numero;
        QStringList esperados; // "*" : a new number of line 3
    };
    const Caso casos[] = {
        {0, "777", {"777|XYZ"}},
        {-3, "777", {"777|XYZ"}},
        {3, "777", {"777|XYZ", "*", "*"}},
        {1, "", {"*"}},
        {2, "isento", {"isento|XYZ", "isento|XYZ"}},
        {1, "ISENTO", {"ISENTO|XYZ"}},
    };
    int total = 0;
    for (const Caso &c : casos) {
        TEtiqueta e = labelstest::trabalho(900, impressora.porta(), c.numero, c.copias);
        e.codigoFabricaCodBar = QStringLiteral("XYZ");
        const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(e);
        ASSERT_TRUE(labelstest::aguarda(fim)) << c.copias << " " << c.numero.toStdString();
        total += int(c.esperados.size());
        const QStringList impressas = etiquetas(total).mid(total - int(c.esperados.size()));
        ASSERT_EQ(impressas.size(), c.esperados.size());
        QSet<QString> novos;
        for (int i = 0; i < impressas.size(); ++i) {
            if (c.esperados[i] == QLatin1String("*")) {
                EXPECT_TRUE(novo.match(impressas[i]).hasMatch()) << impressas[i].toStdString();
                novos.insert(impressas[i]);
            } else {
                EXPECT_EQ(impressas[i], c.esperados[i]);
            }
        }
        EXPECT_EQ(novos.size(), c.esperados.count(QStringLiteral("*"))) << "every new number is another";
        const TEtiqueta saida = fim->etiqueta();
        EXPECT_EQ(saida.iteracaoEtiquetas, c.esperados.size());
        EXPECT_EQ(saida.qtdEtiquetas, std::max(c.copias, 1));
        EXPECT_TRUE(saida.retornoValidacaoTesteira);
        EXPECT_TRUE(fim->etiquetaImpressa());
        EXPECT_EQ(fim->numerosProduzidos().size(), c.esperados.size());
    }
    EXPECT_TRUE(mensagens->todas().empty()) << mensagens->textos().join(" / ").toStdString();

    // The jobs are gone, their completions are not.
    EXPECT_TRUE(TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(labelstest::kPrazoMs)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TGeraEtiquetaTesteira::emExecucao(), 0);
}

// Asked to end while it pauses after its first copy, a job of three ends there and frees the lock.
TEST_F(LabelThread, TerminationBetweenCopies)
{
    const ConclusaoEtiquetaPtr fim
        = TGeraEtiquetaTesteira::CriarEtq(labelstest::trabalho(900, impressora.porta(), "5", 3));
    ASSERT_EQ(impressora.aguardaTrabalhos(1).size(), 1);
    TGeraEtiquetaTesteira::TerminaTodas();
    ASSERT_TRUE(labelstest::aguarda(fim));
    EXPECT_EQ(fim->etiqueta().iteracaoEtiquetas, 1);
    EXPECT_EQ(fim->numerosProduzidos(), QStringList {"5"});
    EXPECT_EQ(impressora.trabalhos().size(), 1);
    ASSERT_TRUE(TravaImpressao().tryLock());
    TravaImpressao().unlock();
}

// A layout that does not exist: its message once (on the user-interface thread), no copy, and the
// job still ends and frees the lock.
TEST_F(LabelThread, MissingLayoutEndsTheJob)
{
    const ConclusaoEtiquetaPtr fim
        = TGeraEtiquetaTesteira::CriarEtq(labelstest::trabalho(4242, impressora.porta(), "5", 3));
    ASSERT_TRUE(labelstest::aguarda(fim));
    const auto m = mensagens->todas();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].texto, "Verifique a existência do Layout Informado(4242)!");
    EXPECT_EQ(m[0].fonte, 20);
    EXPECT_TRUE(m[0].som);
    EXPECT_TRUE(m[0].naInterface);
    EXPECT_TRUE(fim->numerosProduzidos().isEmpty());
    EXPECT_EQ(fim->etiqueta().iteracaoEtiquetas, 1);
    EXPECT_TRUE(impressora.trabalhos().isEmpty());
    ASSERT_TRUE(TravaImpressao().tryLock());
    TravaImpressao().unlock();
}

// While the print lock is held, port jobs wait for it and spooler jobs run at once.
TEST_F(LabelThread, SpoolerJobsNeverWaitForThePrintLock)
{
    TravaImpressao().lock();
    const ConclusaoEtiquetaPtr porta
        = TGeraEtiquetaTesteira::CriarEtq(labelstest::trabalho(900, impressora.porta(), "porta"));
    TEtiqueta spool = labelstest::trabalho(900, impressora.porta(), "spool");
    spool.usaSpoolImpressora = true;
    const ConclusaoEtiquetaPtr fila = TGeraEtiquetaTesteira::CriarEtq(spool);
    ASSERT_TRUE(labelstest::aguarda(fila));
    EXPECT_FALSE(porta->processoTerminado());
    EXPECT_EQ(etiquetas(1), QStringList {"spool|"});
    TravaImpressao().unlock();
    ASSERT_TRUE(labelstest::aguarda(porta));
    EXPECT_EQ(etiquetas(2), (QStringList {"spool|", "porta|"}));
}

// A label that could not be printed: its message, the outcome false and no pause. The pause is
// made far longer than the wait for the job, so a pause taken cannot pass for a short one.
TEST_F(LabelThread, NotPrintedShowsWhyAndSkipsThePause)
{
    quint16 livre = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        livre = s.serverPort();
    }
    const QString porta = QStringLiteral("tcp://127.0.0.1:%1").arg(livre);
    TGeraEtiquetaTesteira::setPausaConfirmacao(10 * labelstest::kPrazoMs);
    const ConclusaoEtiquetaPtr fim = TGeraEtiquetaTesteira::CriarEtq(labelstest::trabalho(900, porta, "5", 2));
    const bool terminou = labelstest::aguarda(fim);
    TGeraEtiquetaTesteira::setPausaConfirmacao(TGeraEtiquetaTesteira::kPausaConfirmacaoMs);
    ASSERT_TRUE(terminou) << "the job paused after a copy it could not print";
    EXPECT_FALSE(fim->etiqueta().retornoValidacaoTesteira);
    EXPECT_FALSE(fim->etiquetaImpressa());
    const auto m = mensagens->todas();
    ASSERT_EQ(m.size(), 2u);
    for (const auto &mensagem : m) {
        EXPECT_EQ(mensagem.texto, "Problemas ao abrir a porta " + porta + " da impressora !");
        EXPECT_EQ(mensagem.fonte, 20);
        EXPECT_TRUE(mensagem.som);
    }
}
