// The monitor log file: written as the cycle goes, never through a planted link, never over
// another file, readable by its owner only.
#include "LogEsteira.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(LogEsteira, WrittenAsItGoesAndNamedAtTheEnd)
{
    QTemporaryDir pasta;
    TLogEsteira log(pasta.path());
    ASSERT_TRUE(log.erro().isEmpty()) << log.erro().toStdString();
    log.escreve("15/12/2026 10:00:00:000: Inicio do Execute ");
    log.escreve("15/12/2026 10:00:00:001: Inicia While");
    const QStringList durante = QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(durante.size(), 1);
    QFile parcial(QDir(pasta.path()).filePath(durante.first()));
    ASSERT_TRUE(parcial.open(QIODevice::ReadOnly));
    EXPECT_TRUE(parcial.readAll().contains("Inicia While")) << "lines reach the disk before the end";

    const QString nome = log.fecha("logEsteira15122026_100000.doc");
    EXPECT_EQ(nome, QDir(pasta.path()).filePath("logEsteira15122026_100000.doc"));
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "15/12/2026 10:00:00:000: Inicio do Execute \n15/12/2026 10:00:00:001: Inicia While\n");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(nome).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST(LogEsteira, ATakenNameOrAPlantedLinkGetsASuffixAndIsLeftAlone)
{
    QTemporaryDir pasta, alvo;
    const QString protegido = QDir(alvo.path()).filePath("protegido");
    {
        QFile p(protegido);
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        p.write("intocado");
    }
    const QDir d(pasta.path());
    ASSERT_EQ(::symlink(QFile::encodeName(protegido).constData(),
                  QFile::encodeName(d.filePath("logEsteira01012027_000000.doc")).constData()),
        0);
    {
        QFile existente(d.filePath("logEsteira01012027_000000_1.doc"));
        ASSERT_TRUE(existente.open(QIODevice::WriteOnly));
        existente.write("outro");
    }
    TLogEsteira log(pasta.path());
    log.escreve("linha");
    EXPECT_EQ(log.fecha("logEsteira01012027_000000.doc"), d.filePath("logEsteira01012027_000000_2.doc"));
    QFile p(protegido);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_EQ(p.readAll(), "intocado");
    QFile existente(d.filePath("logEsteira01012027_000000_1.doc"));
    ASSERT_TRUE(existente.open(QIODevice::ReadOnly));
    EXPECT_EQ(existente.readAll(), "outro");
}

// What earlier runs left: a temporary file goes when its process is gone, a finished log when it
// is older than the retention; nothing else in the folder, and never through a link.
TEST(LogEsteira, CleaningRemovesOnlyTheStationsOwnLeftovers)
{
    QTemporaryDir pasta, fora;
    const QDir d(pasta.path());
    const QDateTime agora = QDateTime::currentDateTime();
    QProcess terminado;
    terminado.start("true");
    ASSERT_TRUE(terminado.waitForStarted());
    const qint64 morto = terminado.processId();
    ASSERT_TRUE(terminado.waitForFinished());
    const QString alvo = QDir(fora.path()).filePath("alvo.doc");
    const struct
    {
        QString nome;
        int idadeDias; // -1: a link to alvo, that old
        bool removido;
    } casos[] = {
        {QStringLiteral(".logEsteira_%1_0badcafe.tmp").arg(morto), 0, true},
        {QStringLiteral(".logEsteira_%1_0badcafe.tmp").arg(::getpid()), 90, false}, // a run of this process
        {QStringLiteral(".logEsteira_%1_0badcafe.tmp").arg(::getppid()), 90, false}, // a live process
        {"logEsteira01012020_000000.doc", 31, true},
        {"logEsteira01012020_000000_2.doc", 31, true},
        {"logEsteira02012020_000000.doc", 29, false},
        {"logEsteira03012020_000000.doc", -1, false},
        {"logEsteiraX.doc", 90, false},
        {"relatorio.doc", 90, false},
    };
    const auto escreve = [](const QString &caminho, int dias, const QDateTime &agora) {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const timespec t {agora.addDays(-dias).toSecsSinceEpoch(), 0};
        const timespec ambos[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(caminho).constData(), ambos, AT_SYMLINK_NOFOLLOW), 0);
    };
    escreve(alvo, 90, agora);
    for (const auto &c : casos) {
        if (c.idadeDias < 0)
            ASSERT_EQ(
                ::symlink(QFile::encodeName(alvo).constData(), QFile::encodeName(d.filePath(c.nome)).constData()), 0);
        else
            escreve(d.filePath(c.nome), c.idadeDias, agora);
    }

    const TLimpezaLog feito = LimpaLogsEsteira(pasta.path(), 30, agora);
    EXPECT_EQ(feito.temporarios, 1);
    EXPECT_EQ(feito.antigos, 2);
    for (const auto &c : casos)
        EXPECT_EQ(QFileInfo::exists(d.filePath(c.nome)) || QFileInfo(d.filePath(c.nome)).isSymLink(), !c.removido)
            << c.nome.toStdString();
    EXPECT_TRUE(QFileInfo::exists(alvo));

    // 0 days keeps every finished log.
    escreve(d.filePath("logEsteira01012020_000000.doc"), 3650, agora);
    EXPECT_EQ(LimpaLogsEsteira(pasta.path(), 0, agora).antigos, 0);
    EXPECT_TRUE(QFileInfo::exists(d.filePath("logEsteira01012020_000000.doc")));
}

TEST(LogEsteira, ControlCharactersCannotForgeLines)
{
    EXPECT_EQ(EscapaControle("caixa\r\n15/12/2026 10:00:00:000: Gerado Lote Entrada"),
        "caixa\\x0d\\x0a15/12/2026 10:00:00:000: Gerado Lote Entrada");
    EXPECT_EQ(EscapaControle(QString::fromLatin1(QByteArray("a\0b\x7f"
                                                            "c",
                  5))),
        "a\\x00b\\x7fc");
    EXPECT_EQ(EscapaControle("Transação OK"), "Transação OK");
}
