// Loading the tag library by file, and what happens when it cannot be loaded.
#include "BibliotecaOPC.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using opc::BibliotecaOPC;

namespace {

// Checks the run-time binding to the tag library in three situations: a folder without the file, a
// file that cannot serve as the library, and the real one beside the executable. The failing cases
// end in a shared helper, which requires -1 from the binding's operations and an unknown error
// type. This text belongs to the absent file alone, so one test expects it and the other requires
// a different message.
const QString kFaltando = QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"libwtclient.so\"!");

// Every operation of a binding that did not load fails without calling anything.
void esperaTudoFalhar(BibliotecaOPC &b)
{
    QString texto;
    qint64 tempo = 0;
    double data = 0;
    EXPECT_EQ(b.ConnectOPC(QString(), QStringLiteral("127.0.0.1:502"), -1), -1);
    EXPECT_EQ(b.AddOPCGroup(1, QString(), nullptr, nullptr), -1);
    EXPECT_EQ(b.NumberOfOPCItems(1), -1);
    EXPECT_EQ(b.GetOPCItemName(1, 0, texto), -1);
    EXPECT_EQ(b.AddOPCItem(1, 1, QStringLiteral("100")), -1);
    EXPECT_EQ(b.ReadOPCItem(1, 1, 1, texto, &tempo, nullptr), -1);
    EXPECT_EQ(b.ConvertFileTimeToVBDate(0, &data), -1);
    EXPECT_EQ(b.WriteOPCItem(1, 1, 1, QStringLiteral("1")), -1);
    EXPECT_EQ(b.RemoveOPCItem(1, 1, 1), -1);
    EXPECT_EQ(b.RemoveOPCGroup(1, 1), -1);
    EXPECT_EQ(b.DisconnectOPC(1), -1);
    // The error type comes from the library, and with none loaded there is no reason to pass on.
    EXPECT_EQ(b.tipoUltimoErro(), BibliotecaOPC::TipoDesconhecido);
}

} // namespace

TEST(BibliotecaOPC, AMissingFileGivesTheLoadFailureText)
{
    QTemporaryDir vazia;
    BibliotecaOPC b;
    EXPECT_FALSE(b.carrega(vazia.path()));
    EXPECT_FALSE(b.carregada());
    EXPECT_EQ(b.erro(), kFaltando);
    esperaTudoFalhar(b);
}

TEST(BibliotecaOPC, AFileThatIsNotALibraryOrLacksAnOperationFailsWithTheSystemsMessage)
{
    struct Caso
    {
        const char *nome;
        QByteArray conteudo;
        QString mencao;
    };
    // This one is a library, but without AddOPCGroup, so the failure has to come from looking up
    // the operation and name it.
    QFile incompleta(QStringLiteral(WTCLIENT_INCOMPLETO));
    ASSERT_TRUE(incompleta.open(QIODevice::ReadOnly));
    const Caso casos[] = {
        {"text file", "not a library\n", QStringLiteral("libwtclient.so")},
        {"empty file", QByteArray(), QStringLiteral("libwtclient.so")},
        {"library without AddOPCGroup", incompleta.readAll(), QStringLiteral("AddOPCGroup")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir pasta;
        // carrega takes a folder, so each content is written under the file name it looks for
        // there.
        QFile f(pasta.filePath(BibliotecaOPC::nomeArquivo()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.conteudo);
        f.close();
        BibliotecaOPC b;
        EXPECT_FALSE(b.carrega(pasta.path()));
        EXPECT_FALSE(b.carregada());
        EXPECT_NE(b.erro(), kFaltando);
        EXPECT_TRUE(b.erro().contains(c.mencao)) << b.erro().toStdString();
        esperaTudoFalhar(b);
    }
}

TEST(BibliotecaOPC, LoadsFromTheExecutablesFolderAndPassesTheLibrarysReasons)
{
    BibliotecaOPC b;
    ASSERT_TRUE(b.carrega()) << b.erro().toStdString();
    EXPECT_EQ(b.caminho(), QCoreApplication::applicationDirPath() + QStringLiteral("/libwtclient.so"));

    QTcpServer s;
    // With no port given the system picks a free one. Once closed, nothing listens there, so the
    // address is well formed but refuses the connection: unreachable, whereas the port "x" further
    // down is invalid.
    s.listen(QHostAddress::LocalHost);
    const quint16 fechada = s.serverPort();
    s.close();
    EXPECT_EQ(b.ConnectOPC(QString(), QStringLiteral("127.0.0.1:%1").arg(fechada), -1), -1);
    EXPECT_TRUE(b.ultimoErro().contains(QStringLiteral("127.0.0.1:%1").arg(fechada))) << b.ultimoErro().toStdString();
    EXPECT_EQ(b.tipoUltimoErro(), WTCLIENT_ERROR_UNREACHABLE);
    EXPECT_EQ(b.ConnectOPC(QString(), QStringLiteral("127.0.0.1:x"), -1), -1);
    EXPECT_EQ(b.tipoUltimoErro(), WTCLIENT_ERROR_INVALID);
    double data = 0;
    EXPECT_EQ(b.ConvertFileTimeToVBDate(116444736000000000LL, &data), 0); // 1970-01-01 (local)
    // Day 25569 is 1970-01-01 counted from 1899-12-30. The result is in local time, so the one-day
    // tolerance takes in the offset of whatever time zone the test runs in.
    EXPECT_NEAR(data, 25569.0, 1.0);
}
