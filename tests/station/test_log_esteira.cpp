// The monitor log file: written as the cycle goes, never through a planted link, never over
// another file, readable by its owner only; and the monitor's hand-over of lines between threads.
#include "LogEsteira.h"
#include "MonitorEsteira.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A disk that fills up: writes take `espaco` more bytes (a write that does not fit is cut short
// there, the next one refused as on a full disk); a negative `espaco` is room enough.
struct Disco
{
    qint64 espaco = -1;

    TLogEsteira::Escrita escrita()
    {
        return [this](int fd, const void *dados, size_t tamanho) -> ssize_t {
            if (espaco < 0)
                return ::write(fd, dados, tamanho);
            if (espaco == 0) {
                errno = ENOSPC;
                return -1;
            }
            const ssize_t n = ::write(fd, dados, std::min<size_t>(tamanho, size_t(espaco)));
            if (n > 0)
                espaco -= n;
            return n;
        };
    }
};

// The warnings of the station's category while it lives.
class Avisos
{
public:
    Avisos() { m_anterior = qInstallMessageHandler(&Avisos::recebe); }
    ~Avisos()
    {
        qInstallMessageHandler(m_anterior);
        s_avisos.clear();
    }
    QStringList lista() const { return s_avisos; }

private:
    static void recebe(QtMsgType tipo, const QMessageLogContext &contexto, const QString &m)
    {
        if (tipo == QtWarningMsg && qstrcmp(contexto.category, "trumo.station") == 0)
            s_avisos << m;
    }
    static inline QStringList s_avisos;
    QtMessageHandler m_anterior = nullptr;
};

QStringList linhasDe(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
}

const QString kSemEspaco = QString::fromLocal8Bit(std::strerror(ENOSPC));

} // namespace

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

// Each outage: one warning when it begins, its lines counted, and one line telling them before the
// first line written after it. The line being written when the disk filled leaves nothing of itself.
TEST(LogEsteira, LinesLostToAFullDiskAreCountedAndToldWhenItWritesAgain)
{
    QTemporaryDir pasta;
    Disco disco;
    Avisos avisos;
    TLogEsteira log(pasta.path(), disco.escrita());
    log.escreve("linha 1");
    disco.espaco = 4; // "linh" of the next line fits
    const QDateTime antes = QDateTime::currentDateTime();
    for (const char *l : {"linha 2", "linha 3", "linha 4"})
        log.escreve(l);
    const QDateTime depois = QDateTime::currentDateTime();
    EXPECT_EQ(avisos.lista().size(), 1) << avisos.lista().join('\n').toStdString();
    EXPECT_TRUE(avisos.lista().value(0).contains(kSemEspaco)) << avisos.lista().join('\n').toStdString();
    disco.espaco = -1;
    log.escreve("linha 5");
    disco.espaco = 0;
    log.escreve("linha 6");
    disco.espaco = -1;
    log.escreve("linha 7");
    EXPECT_EQ(avisos.lista().size(), 2) << "one warning per outage";

    const QStringList linhas = linhasDe(log.fecha("logEsteira15122026_100000.doc"));
    ASSERT_EQ(linhas.size(), 5) << linhas.join('\n').toStdString();
    EXPECT_EQ(linhas[0], "linha 1");
    EXPECT_EQ(linhas[2], "linha 5");
    EXPECT_EQ(linhas[4], "linha 7");
    static const QRegularExpression tres(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3}: 3 linhas do monitor perdidas entre "
                       "(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) e (\\d\\d:\\d\\d:\\d\\d\\.\\d{3}): (.*)$"));
    const QRegularExpressionMatch m = tres.match(linhas[1]);
    ASSERT_TRUE(m.hasMatch()) << linhas[1].toStdString();
    EXPECT_EQ(m.captured(3), kSemEspaco);
    const QTime primeira = QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss.zzz"));
    const QTime ultima = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss.zzz"));
    if (antes.date() == depois.date()) {
        EXPECT_LE(antes.time(), primeira);
        EXPECT_LE(primeira, ultima);
        EXPECT_LE(ultima, depois.time());
    }
    static const QRegularExpression uma(
        QStringLiteral(": 1 linha do monitor perdida às \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: "));
    EXPECT_TRUE(uma.match(linhas[3]).hasMatch()) << linhas[3].toStdString();
}

// An outage that lasts until the file is closed is told in the warning log at the close, and in
// the file too when that last write goes through; a line cut short at the end is taken off.
TEST(LogEsteira, AnOutageUntilTheCloseIsToldThen)
{
    for (const bool voltaNoFim : {false, true}) {
        SCOPED_TRACE(voltaNoFim ? "the disk has room again at the close" : "the disk stays full");
        QTemporaryDir pasta;
        Disco disco;
        Avisos avisos;
        TLogEsteira log(pasta.path(), disco.escrita());
        log.escreve("linha 1");
        disco.espaco = 3;
        log.escreve("linha 2");
        log.escreve("linha 3");
        if (voltaNoFim)
            disco.espaco = -1;
        const QString nome = log.fecha("logEsteira15122026_100000.doc");
        ASSERT_FALSE(nome.isEmpty()) << log.erro().toStdString();
        const QStringList linhas = linhasDe(nome);
        ASSERT_EQ(linhas.size(), voltaNoFim ? 2 : 1) << linhas.join('\n').toStdString();
        EXPECT_EQ(linhas[0], "linha 1");
        static const QRegularExpression duas(
            QStringLiteral(": 2 linhas do monitor perdidas entre \\d\\d:\\d\\d:\\d\\d\\.\\d{3} e "
                           "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}: (.*)$"));
        if (voltaNoFim) {
            EXPECT_EQ(duas.match(linhas[1]).captured(1), kSemEspaco) << linhas[1].toStdString();
        }
        const QStringList lista = avisos.lista();
        ASSERT_EQ(lista.size(), 2) << lista.join('\n').toStdString();
        EXPECT_TRUE(lista[1].contains(nome)) << lista[1].toStdString();
        EXPECT_TRUE(lista[1].contains("2 linhas do monitor perdidas entre")) << lista[1].toStdString();
    }
}

// The reading thread's lines wait in order, stamped as the monitor keeps them, and whoever shows
// them is told once per batch (the window paints a batch, not a line); off, nothing is kept.
TEST(MonitorEsteira, HandsOverEveryLineInOrderWithOneNoticePerBatch)
{
    MonitorEsteira monitor;
    std::atomic<int> avisos {0};
    QObject::connect(&monitor, &MonitorEsteira::linhasEsperando, [&] { ++avisos; });
    EXPECT_TRUE(monitor.adiciona("desligado").isEmpty());
    EXPECT_TRUE(monitor.retira().isEmpty());

    monitor.liga(true);
    QStringList devolvidas;
    std::thread([&] {
        for (int i = 0; i < 100; ++i)
            devolvidas << monitor.adiciona(QStringLiteral("linha %1").arg(i));
    }).join();
    EXPECT_EQ(avisos.load(), 1) << "one notice for the lines added before any was taken";
    const QStringList linhas = monitor.retira();
    EXPECT_EQ(linhas, devolvidas) << "the log file keeps what the monitor shows";
    ASSERT_EQ(linhas.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(linhas[i].endsWith(QStringLiteral(": linha %1").arg(i))) << linhas[i].toStdString();
    EXPECT_TRUE(monitor.retira().isEmpty());

    monitor.adiciona("depois");
    EXPECT_EQ(avisos.load(), 2) << "a line after the take is a new batch";
    monitor.liga(false);
    EXPECT_TRUE(monitor.adiciona("desligado de novo").isEmpty());
    EXPECT_EQ(monitor.retira().size(), 1);
    EXPECT_EQ(avisos.load(), 2);
}
