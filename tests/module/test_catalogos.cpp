// The window's languages: every text the code shows (tr, QT_TRANSLATE_NOOP) has its translation
// in the Spanish and English catalogues the module is built with. lupdate reads the folders
// scripts/translations reads, into this test's own folder, and its texts are looked up in the
// catalogues.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <map>

namespace {

const QString kFonte = QStringLiteral(TRUMO_SOURCE_DIR);

// Each message of a catalogue (context and source text) and whether it has a finished translation.
std::map<std::pair<QString, QString>, bool> mensagens(const QString &arquivo)
{
    std::map<std::pair<QString, QString>, bool> out;
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
    QXmlStreamReader xml(&f);
    QString contexto, fonte;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            contexto = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            fonte = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            const QString tipo = xml.attributes().value(QLatin1String("type")).toString();
            const QString texto = xml.readElementText();
            // A type attribute such as unfinished marks a translation that does not count, even
            // when it has text. contexto and fonte still hold the values read before this element,
            // since a context's name precedes its messages and a source its translation. Two
            // messages with the same pair share one entry and the last one read decides.
            out[{contexto, fonte}] = tipo.isEmpty() && !texto.isEmpty();
        }
    }
    EXPECT_FALSE(xml.hasError()) << arquivo.toStdString() << ": " << xml.errorString().toStdString();
    return out;
}

QString lupdate()
{
    for (const char *nome : {"lupdate6", "lupdate"}) {
        const QString achado = QStandardPaths::findExecutable(QString::fromLatin1(nome));
        if (!achado.isEmpty())
            return achado;
    }
    // Tried when neither name is on the PATH. If nothing is there either, the process does not
    // start and waitForFinished returns false in the test.
    return QStringLiteral("/usr/lib/qt6/bin/lupdate");
}

} // namespace

TEST(Catalogos, EveryShownTextHasItsTranslation)
{
    QProcess pastas;
    pastas.setWorkingDirectory(kFonte);
    pastas.start(QStringLiteral("bash"), {QStringLiteral("scripts/translations"), QStringLiteral("--folders")});
    ASSERT_TRUE(pastas.waitForFinished(30000));
    // The split is on spaces alone, so the last name can still carry the script's line end; it is
    // trimmed when the path is built.
    const QStringList lidas = QString::fromUtf8(pastas.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    ASSERT_TRUE(lidas.contains(QStringLiteral("station")) && lidas.contains(QStringLiteral("core")))
        << lidas.join(u' ').toStdString();

    QTemporaryDir saida;
    ASSERT_TRUE(saida.isValid());
    int faltam = 0;
    for (const char *lingua : {"es", "en"}) {
        const QString ts = saida.filePath(QStringLiteral("codigo_%1.ts").arg(QLatin1String(lingua)));
        QProcess p;
        p.setWorkingDirectory(kFonte);
        QStringList args {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none")};
        for (const QString &pasta : lidas)
            args << QStringLiteral("%1/%2").arg(kFonte, pasta.trimmed());
        args << QStringLiteral("-ts") << ts;
        p.start(lupdate(), args);
        ASSERT_TRUE(p.waitForFinished(120000)) << p.errorString().toStdString();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        const auto codigo = mensagens(ts);
        const auto catalogo
            = mensagens(kFonte + QStringLiteral("/module/i18n/producao_automatizada_%1.ts").arg(QLatin1String(lingua)));
        // An extraction that found next to nothing would let the loop below pass without checking
        // much.
        ASSERT_GT(codigo.size(), 100u);
        for (const auto &[chave, _] : codigo) {
            const auto it = catalogo.find(chave);
            if (it == catalogo.end() || !it->second) {
                // ADD_FAILURE does not end the test, so one run lists the missing texts of both
                // languages.
                ++faltam;
                ADD_FAILURE() << lingua << ": no translation for [" << chave.first.toStdString() << "] "
                              << chave.second.toStdString() << " (scripts/translations, module/i18n/glossario.tsv)";
            }
        }
    }
    EXPECT_EQ(faltam, 0);
}
