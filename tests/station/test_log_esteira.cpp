// The monitor log file: written as the cycle goes, never through a planted link, never over
// another file, readable by its owner only.
#include "LogEsteira.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
