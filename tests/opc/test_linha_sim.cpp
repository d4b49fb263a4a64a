// linha_sim --mode asuan as the demo runs it: boxes from the generator, one line per box and a
// summary, with the handshake unit playing the station.
#include "ConexaoOPC.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Reads the simulator's output until `padrao` matches a line; returns the match.
QRegularExpressionMatch aguardaLinha(QProcess &p, QString &saida, const QRegularExpression &padrao)
{
    QDeadlineTimer prazo(20000);
    for (;;) {
        const auto m = padrao.match(saida);
        if (m.hasMatch() || prazo.hasExpired() || p.state() == QProcess::NotRunning)
            return m;
        p.waitForReadyRead(int(std::max<qint64>(1, prazo.remainingTime())));
        saida += QString::fromUtf8(p.readAllStandardOutput());
    }
}

} // namespace

// The second box goes up seconds after the first is done, so the first is read again meanwhile
// however slowly the polls go.
TEST(LinhaSimAsuan, ReportsEachBoxTheStationTookAndASummary)
{
    QProcess p;
    p.start(QStringLiteral(LINHA_SIM_PROGRAM),
        {"--mode", "asuan", "--port", "0", "--product", "20202", "--first-pre-label", "1000004101", "--count", "2",
            "--pieces", "14", "--weight-min", "23.150", "--temperature", "C", "--interval", "2000", "--hold", "50",
            "--never-lower", "--timeout", "30"});
    ASSERT_TRUE(p.waitForStarted());
    QString saida;
    const auto escuta = aguardaLinha(p, saida, QRegularExpression(QStringLiteral("PLC escutando em ([0-9.]+:\\d+)")));
    ASSERT_TRUE(escuta.hasMatch()) << saida.toStdString();

    opc::TConexaoOPC c;
    ASSERT_TRUE(c.CarregaBiblioteca().ok());
    ASSERT_TRUE(c.ConectaServidorOPC(escuta.captured(1)).ok());
    ASSERT_TRUE(c.AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"), {}).ok());
    const auto escreve = [&](const char *v) { c.EscreveItemOPC(QStringLiteral("101"), 98, QString::fromLatin1(v)); };
    escreve("1");
    const QString caixa1 = QStringLiteral("0000202021000004101C1014%23150g");
    const QString caixa2 = QStringLiteral("0000202021000004102C1014%23150g");
    QStringList lidas;
    QDeadlineTimer prazo(20000);
    while (!lidas.contains(caixa2) && !prazo.hasExpired()) {
        // Its report of every re-read is taken as it comes: a full pipe would stop the simulator.
        p.waitForReadyRead(0);
        saida += QString::fromUtf8(p.readAllStandardOutput());
        const opc::Leitura l = c.GetValue();
        ASSERT_TRUE(l.resultado.ok()) << l.resultado.motivo.toStdString();
        if (l.texto.isEmpty()) {
            c.AguardaIntervalo();
            continue;
        }
        lidas << l.texto;
        escreve("0");
        escreve("1");
    }
    // The flag never goes down: the first box is read again until the second goes up.
    ASSERT_GE(lidas.size(), 3) << lidas.join(u' ').toStdString();
    EXPECT_EQ(lidas.first(), caixa1);
    EXPECT_GE(lidas.count(caixa1), 2);
    EXPECT_EQ(lidas.last(), caixa2);
    ASSERT_TRUE(p.waitForFinished(20000));
    saida += QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << saida.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("caixa 1: 0000202021000004101C1014%23150g -> lida em [0-9.]+ ms\\n"))
                    .match(saida)
                    .hasMatch())
        << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("caixa 1: lida de novo (a bandeira do PLC ficou em 1)")))
        << saida.toStdString();
    const auto resumo = QRegularExpression(QStringLiteral("resumo: caixas 2, lidas 2, não lidas 0, releituras (\\d+), "
                                                          "letras 0, derrubadas 0, requisições \\d+"))
                            .match(saida);
    ASSERT_TRUE(resumo.hasMatch()) << saida.toStdString();
    EXPECT_EQ(resumo.captured(1).toInt(), lidas.count(caixa1) - 1);
}

TEST(LinhaSimAsuan, RefusesRegistersThatOverlap)
{
    QProcess p;
    p.start(QStringLiteral(LINHA_SIM_PROGRAM),
        {"--mode", "asuan", "--port", "0", "--product", "20202", "--first-pre-label", "1000004101", "--plc-flag",
            "210"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("distinct addresses"));
}
