// Serial ports without a database: the packet splitter, line settings, port names, the port
// settings file, and real pseudo-terminals for opening, probing and losing a port.
#include "DevicesLogging.h"
#include "LeituraSerial.h"
#include "PortaSerial.h"
#include "RotinasPorta.h"
#include "SerialSim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Tests the serial layer in steps: text pushed into a PacketSplitter, line settings applied to
// ports that stay closed, port names, the settings file, and ports opened on pseudo-terminal
// pairs. The last tests call the device handlers directly and take the results from their queues.
// The splitter and baud tables keep input and expected result together, and the PrintTo overloads
// make a failure show its case in readable form. Tests that write the settings file use the
// ArquivoDePortas fixture, which points the environment at a temporary folder and restores it
// afterwards, because the environment is shared by the whole process.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// --- Packet splitter ----------------------------------------------------------------------

struct CasoPacote
{
    // Also becomes the name of the test, so it must be unique and hold only characters GoogleTest
    // accepts there: letters, digits and underscores.
    const char *nome;
    // Empty means a packet has no start mark; an empty fim likewise means no end mark. With both
    // empty, each piece is a packet by itself.
    QString inicio;
    QString fim;
    bool incluiTextos;
    QStringList pedacos;
    QStringList pacotes;
};

// GoogleTest finds this overload through the namespace of the argument. Without it a failing case
// would be printed as raw bytes.
void PrintTo(const CasoPacote &c, std::ostream *os)
{
    *os << c.nome;
}

class Pacotes : public ::testing::TestWithParam<CasoPacote>
{
};

TEST_P(Pacotes, CortaEntreInicioEFim)
{
    const CasoPacote &c = GetParam();
    PacketSplitter p(lcReader);
    p.setStartString(c.inicio);
    p.setStopString(c.fim);
    p.setIncludeStrings(c.incluiTextos);
    QStringList recebidos;
    // The event loop does not run before the comparison, so the packets have to be emitted from
    // within addText itself.
    QObject::connect(&p, &PacketSplitter::packet, [&](const QString &t) { recebidos << t; });
    for (const QString &pedaco : c.pedacos)
        p.addText(pedaco);
    EXPECT_EQ(recebidos, c.pacotes);
}

// Must stay above kPacotes: within one source file such objects are initialised in the order of
// their definition, and the table copies this string.
const QString CR = QStringLiteral("\r");

// In FimCR the first piece gives "E012345" and leaves "E0123" waiting; "46\r" completes it to
// "E012346". In FimDeDoisCaracteres the "\r" at the end of the first piece is only half of the end
// mark, so "A" comes out with the second piece. Text before a start mark is dropped, as "zz" is in
// SoInicio. The literals with \x02 are cut where the next letter is a hex digit.
const CasoPacote kPacotes[] = {
    {"FimCR", {}, CR, false, {"E012345\rE0123", "46\r"}, {"E012345", "E012346"}},
    {"InicioEFim", QStringLiteral("\x02"), QStringLiteral("\x03"), false,
        {"xx\x02"
         "ABC\x03yy\x02"
         "DE",
            "F\x03"},
        {"ABC", "DEF"}},
    {"FimDeDoisCaracteres", {}, QStringLiteral("\r\n"), false, {"A\r", "\nB\r\n"}, {"A", "B"}},
    {"SemTextosCadaPedaco", {}, {}, false, {"abc", "de"}, {"abc", "de"}},
    {"SoInicio", QStringLiteral("#"), {}, false, {"zz#abc"}, {"abc"}},
    {"InicioEmDoisPedacos", QStringLiteral("<<"), QStringLiteral(">>"), false, {"x<", "<ab>", ">"}, {"ab"}},
    {"IncluiTextos", QStringLiteral("("), QStringLiteral(")"), true, {"(ab)"}, {"(ab)"}},
    // Past 1024 characters without an end the buffer is dropped and the search starts over.
    {"BufferCheio", {}, CR, false, {QString(1500, u'z'), "X\r"}, {"X"}},
};

INSTANTIATE_TEST_SUITE_P(
    Divisor, Pacotes, ::testing::ValuesIn(kPacotes), [](const auto &info) { return std::string(info.param.nome); });

// --- Line settings ------------------------------------------------------------------------

struct CasoBaud
{
    qint32 baud;
    // Chooses the list of accepted rates; the same rate can be valid for the scale and not for the
    // reader.
    TabelaBaud tabela;
    qint32 esperado;
};

void PrintTo(const CasoBaud &c, std::ostream *os)
{
    *os << c.baud << (c.tabela == TabelaBaud::Balanca ? " balança" : " leitor");
}

class Baud : public ::testing::TestWithParam<CasoBaud>
{
};

TEST_P(Baud, TabelaDaBalancaOuDoLeitor)
{
    SerialPort porta(lcScale, lcScaleWire);
    ConfiguraLinha(porta, GetParam().baud, 8, 1, ppNenhum, cfNenhum, GetParam().tabela);
    EXPECT_EQ(porta.baudRate(), GetParam().esperado);
}

// A rate outside the chosen list falls back to 9600: 1200 is kept for the scale but replaced for
// the reader, and 57600 is not in the reader's list either. Zero is treated like any other unknown
// rate.
INSTANTIATE_TEST_SUITE_P(Taxas, Baud,
    ::testing::Values(CasoBaud {1200, TabelaBaud::Balanca, 1200}, CasoBaud {1200, TabelaBaud::Leitor, 9600},
        CasoBaud {38400, TabelaBaud::Leitor, 38400}, CasoBaud {57600, TabelaBaud::Leitor, 9600},
        CasoBaud {256000, TabelaBaud::Balanca, 256000}, CasoBaud {12345, TabelaBaud::Balanca, 9600},
        CasoBaud {0, TabelaBaud::Balanca, 9600}),
    [](const auto &info) {
        // The suffix keeps the names unique, since 1200 appears once for each table.
        return std::to_string(info.param.baud) + (info.param.tabela == TabelaBaud::Balanca ? "Balanca" : "Leitor");
    });

TEST(Linha, BitsDeParadaDadosParidadeEFluxo)
{
    // Only 1 and 1.5 have a setting of their own. Other values tried, even 0 and 1.6, give two
    // stop bits.
    const std::pair<double, QSerialPort::StopBits> paradas[]
        = {{1, QSerialPort::OneStop}, {1.5, QSerialPort::OneAndHalfStop}, {1.6, QSerialPort::TwoStop},
            {2, QSerialPort::TwoStop}, {0, QSerialPort::TwoStop}};
    for (const auto &[valor, esperado] : paradas) {
        // A new port for each value, so that a setting left by the previous round cannot satisfy
        // the check.
        SerialPort porta(lcScale, lcScaleWire);
        ConfiguraLinha(porta, 9600, 8, valor, ppNenhum, cfNenhum, TabelaBaud::Balanca);
        EXPECT_EQ(porta.stopBits(), esperado) << valor;
    }
    // Sizes outside the valid ones, such as 9 or 0, become 8 data bits.
    const std::pair<qint32, QSerialPort::DataBits> dados[]
        = {{5, QSerialPort::Data5}, {7, QSerialPort::Data7}, {9, QSerialPort::Data8}, {0, QSerialPort::Data8}};
    for (const auto &[valor, esperado] : dados) {
        SerialPort porta(lcScale, lcScaleWire);
        ConfiguraLinha(porta, 9600, valor, 1, ppNenhum, cfNenhum, TabelaBaud::Leitor);
        EXPECT_EQ(porta.dataBits(), esperado) << valor;
    }
    const std::pair<TParidadePeriferico, QSerialPort::Parity> paridades[]
        = {{ppNenhum, QSerialPort::NoParity}, {ppPar, QSerialPort::EvenParity}, {ppImpar, QSerialPort::OddParity},
            {ppMarca, QSerialPort::MarkParity}, {ppEspaco, QSerialPort::SpaceParity}};
    for (const auto &[valor, esperado] : paridades) {
        SerialPort porta(lcScale, lcScaleWire);
        ConfiguraLinha(porta, 9600, 8, 1, valor, cfNenhum, TabelaBaud::Balanca);
        EXPECT_EQ(porta.parity(), esperado) << int(valor);
    }
    const std::pair<TControleFluxo, QSerialPort::FlowControl> fluxos[] = {{cfNenhum, QSerialPort::NoFlowControl},
        {cfHardware, QSerialPort::HardwareControl}, {cfSoftware, QSerialPort::SoftwareControl}};
    for (const auto &[valor, esperado] : fluxos) {
        SerialPort porta(lcScale, lcScaleWire);
        ConfiguraLinha(porta, 9600, 8, 1, ppNenhum, valor, TabelaBaud::Balanca);
        EXPECT_EQ(porta.flowControl(), esperado) << int(valor);
    }
}

// --- Port names ---------------------------------------------------------------------------

TEST(NomesDePorta, ComEDispositivosECaminhos)
{
    // COM numbers start at 1 and the ttyS devices at 0, so COM1 is ttyS0 and com12 is ttyS11, in
    // either case. A bare device name gets /dev/ in front, and an absolute path stays as it is.
    EXPECT_EQ(CaminhoPorta(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(CaminhoPorta(QStringLiteral("com12")), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(CaminhoPorta(QStringLiteral("ttyUSB7")), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(CaminhoPorta(QStringLiteral("/dev/serial0")), QStringLiteral("/dev/serial0"));
    EXPECT_EQ(CaminhoPorta(QString()), QString());

    // The settings keep port names upper-cased: a path is found again without regard to case.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("Porta-Da-Balanca"));
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // toUpper changes the whole path, the temporary folder's own name included, so on a
    // case-sensitive file system the folders have to be matched as well as the file name.
    EXPECT_EQ(CaminhoPorta(real.toUpper()), real);
}

// --- The port settings file -----------------------------------------------------------------

// The station's private folder under a state folder of the test's own; TMPDIR, where the file
// used to be, is another.
class ArquivoDePortas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Saved before anything is changed. qgetenv returns a null array for a variable that is
        // not set, and TearDown relies on that to tell it from one set to an empty value.
        for (const char *nome : {"TMPDIR", "XDG_STATE_HOME", "STATE_DIRECTORY"})
            m_ambiente.emplace_back(nome, qgetenv(nome));
        // The temporary folder is created here because TMPDIR should name an existing one; the
        // state folder is left for PastaPrivada to make.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(caminho(QStringLiteral("tmp"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(caminho(QStringLiteral("estado"))));
        // This variable takes precedence over XDG_STATE_HOME, so a value inherited from the
        // surroundings would lead the tests out of their own folder.
        qunsetenv("STATE_DIRECTORY");
    }
    void TearDown() override
    {
        for (const auto &[nome, valor] : m_ambiente) {
            if (valor.isNull())
                qunsetenv(nome);
            else
                qputenv(nome, valor);
        }
    }
    QString caminho(const QString &nome) const { return m_dir.filePath(nome); }
    // Keeps the final "/" because PastaPrivada returns it too and ini() appends the file name
    // directly.
    QString pasta() const { return caminho(QStringLiteral("estado/trumo-estacao/")); }
    QString ini() const { return pasta() + QStringLiteral("PORT.INI"); }
    // A file that is missing or cannot be opened reads as an empty text, so a test cannot tell it
    // from an empty file by this result.
    static QString texto(const QString &arquivo)
    {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A failed ASSERT leaves only this function, not the test that called it. It also requires the
    // function to return void.
    static void grava(const QString &arquivo, const QByteArray &conteudo)
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
        f.write(conteudo);
    }
    // lstat describes a link itself rather than its target. The mask drops the file type and keeps
    // the permission bits; 0 stands for a failed call, which no expected mode here equals.
    static mode_t modo(const QString &caminho)
    {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(caminho).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Constructed before SetUp changes TMPDIR, so it lies in the real temporary folder. It
    // outlives TearDown and removes its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    // The names point to string literals, which stay valid for the whole run, so only the values
    // need to be copied.
    std::vector<std::pair<const char *, QByteArray>> m_ambiente;
};

TEST_F(ArquivoDePortas, PastaPrivadaDoUsuarioOuDoServicoSoDeleEFechada)
{
    // The user's state folder: made on first use, 0700, ending in "/".
    EXPECT_EQ(PastaPrivada(), pasta());
    EXPECT_EQ(modo(pasta()), 0700u);

    // Under systemd, the unit's state folder (the first of several), closed when it was open.
    const QString servico = caminho(QStringLiteral("servico"));
    ASSERT_TRUE(QDir().mkpath(servico));
    // Sets an open mode explicitly, whatever the umask gave, so that the 0700 found afterwards
    // must come from PastaPrivada.
    ASSERT_EQ(::chmod(QFile::encodeName(servico).constData(), 0755), 0);
    qputenv("STATE_DIRECTORY", QFile::encodeName(servico + QStringLiteral(":/var/lib/outra")));
    EXPECT_EQ(PastaPrivada(), servico + QStringLiteral("/"));
    EXPECT_EQ(modo(servico), 0700u);
}

TEST_F(ArquivoDePortas, PastaPrivadaPlantadaEhRecusada)
{
    const QString alvo = caminho(QStringLiteral("alvo"));
    ASSERT_TRUE(QDir().mkpath(alvo));
    // The target gets a mode other than 0700 on purpose: if the link were followed and its target
    // closed, the check after the loop would see it.
    ASSERT_EQ(::chmod(QFile::encodeName(alvo).constData(), 0755), 0);
    const QString atalho = caminho(QStringLiteral("atalho"));
    ASSERT_TRUE(QFile::link(alvo, atalho));
    const QString arquivo = caminho(QStringLiteral("arquivo"));
    grava(arquivo, "x");
    // Someone else's folder: one given away when this runs as root, else the root folder.
    QString alheia = QStringLiteral("/");
    // Root owns "/", so for root that folder would not be foreign. Only root can give a folder
    // away, hence the two ways of getting one.
    if (::geteuid() == 0) {
        alheia = caminho(QStringLiteral("alheia"));
        ASSERT_TRUE(QDir().mkpath(alheia));
        ASSERT_EQ(::chown(QFile::encodeName(alheia).constData(), 65534, 65534), 0);
    }
    const struct
    {
        QString pasta;
        const char *motivo;
    } casos[] = {
        {atalho, "é um atalho"},
        {arquivo, "não é uma pasta"},
        {alheia, "pertence a outro usuário"},
    };
    // Each refusal has to return an empty path and name its own reason, which shows that the right
    // check stopped it and not an earlier one.
    for (const auto &c : casos) {
        qputenv("STATE_DIRECTORY", QFile::encodeName(c.pasta));
        QString erro;
        EXPECT_EQ(PastaPrivada(&erro), QString()) << c.motivo;
        EXPECT_TRUE(erro.contains(QString::fromUtf8(c.motivo))) << erro.toStdString();
    }
    EXPECT_EQ(modo(alvo), 0755u) << "a link's target is left as it was";

    // Nothing is written where the folder was refused.
    qputenv("STATE_DIRECTORY", QFile::encodeName(atalho));
    SerialPort porta(lcScale, lcScaleWire);
    // The empty folder argument selects the private folder, which is refused here, so the file
    // must not appear behind the link.
    GravaConfiguracaoPorta(&porta, QString(), kArquivoPortas);
    EXPECT_FALSE(QFile::exists(alvo + QStringLiteral("/PORT.INI")));
}

// A link planted where the file is, or where it used to be (the shared temporary folder), is
// never followed: neither written through nor read.
TEST_F(ArquivoDePortas, AtalhoPlantadoNuncaEhSeguido)
{
    const QString vitima = caminho(QStringLiteral("vitima"));
    // The contents are valid settings, so reading them through the link would visibly change the
    // port name to /dev/vitima.
    grava(vitima, "[]\r\nPort=/dev/vitima\r\n");
    // Called also for its effect: it creates the state folder, without which the link could not be
    // placed in it.
    ASSERT_FALSE(PastaPrivada().isEmpty());
    ASSERT_TRUE(QFile::link(vitima, ini()));
    const QString antiga = caminho(QStringLiteral("tmp/BRIVANTO"));
    ASSERT_TRUE(QDir().mkpath(antiga));
    ASSERT_TRUE(QFile::link(vitima, antiga + QStringLiteral("/PORT.INI")));

    sim::PtyPair pty;
    SerialPort porta(lcReader, lcReaderWire);
    porta.setPortName(pty.slavePath());
    ASSERT_TRUE(porta.open());
    // Closing an open port normally writes its settings. Here the write is refused because of the
    // link, but the port must still be closed.
    FechaPeriferico(&porta);
    EXPECT_FALSE(porta.connected()) << "the port is released all the same";
    EXPECT_EQ(texto(vitima), QStringLiteral("[]\r\nPort=/dev/vitima\r\n"));
    EXPECT_TRUE(QFileInfo(ini()).isSymLink()) << "the link is left, not written through";

    // A port opened without settings does not take the link's contents either.
    AvisosOperador avisos;
    TParametrizacaoPeriferico p;
    // Without settings the port opens as it stands, so it must keep the pseudo-terminal's name and
    // produce no notice.
    p.Parametrizado = false;
    EXPECT_TRUE(AbrePortaLeitor(&porta, nullptr, p, avisos));
    EXPECT_EQ(porta.portName(), pty.slavePath());
    EXPECT_EQ(avisos, AvisosOperador());
    EXPECT_EQ(QDir(caminho(QStringLiteral("tmp"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList {QStringLiteral("BRIVANTO")})
        << "nothing new in the temporary folder";
}

TEST_F(ArquivoDePortas, GravaNaSecaoSemNomeELeDeVolta)
{
    SerialPort porta(lcScale, lcScaleWire);
    // Values other than the usual 9600, 8, 1 and none, so that a setting not written or not read
    // back would show in the second port.
    porta.setPortName(QStringLiteral("COM3"));
    porta.setBaudRate(14400);
    porta.setDataBits(QSerialPort::Data7);
    porta.setStopBits(QSerialPort::OneAndHalfStop);
    porta.setParity(QSerialPort::MarkParity);
    porta.setFlowControl(QSerialPort::SoftwareControl);
    // A folder of blanks counts as none and selects the private folder. The expected text has a
    // section with an empty name, its keys in alphabetical order, CR LF line ends and a blank line
    // at the end.
    GravaConfiguracaoPorta(&porta, QStringLiteral("  "), kArquivoPortas);
    EXPECT_EQ(texto(ini()),
        QStringLiteral("[]\r\nBaudRate=14400\r\nDataBits=7\r\nFlowControl=Software\r\n"
                       "Parity=Mark\r\nPort=COM3\r\nStopBits=1.5\r\n\r\n"));

    // A second port, so that the values checked can only have come from the file.
    SerialPort lida(lcScale, lcScaleWire);
    ASSERT_TRUE(lida.loadSettings(ini()));
    EXPECT_EQ(lida.portName(), QStringLiteral("COM3"));
    EXPECT_EQ(lida.baudRate(), 14400);
    EXPECT_EQ(lida.dataBits(), QSerialPort::Data7);
    EXPECT_EQ(lida.stopBits(), QSerialPort::OneAndHalfStop);
    EXPECT_EQ(lida.parity(), QSerialPort::MarkParity);
    EXPECT_EQ(lida.flowControl(), QSerialPort::SoftwareControl);

    // A rate outside the list goes as "Custom".
    porta.setBaudRate(31250);
    GravaConfiguracaoPorta(&porta, m_dir.path(), QStringLiteral("OUTRO.INI"));
    const QString outro = texto(QDir(m_dir.path()).filePath(QStringLiteral("OUTRO.INI")));
    EXPECT_TRUE(outro.contains(QStringLiteral("BaudRate=Custom\r\n")));
    EXPECT_TRUE(outro.contains(QStringLiteral("CustomBaudRate=31250\r\n")));
}

TEST_F(ArquivoDePortas, ChaveAusenteMantemOValorDaPorta)
{
    ASSERT_FALSE(PastaPrivada().isEmpty());
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the unnamed section counts: COM9 under [Outra] must not replace COM7. DataBits is
    // absent, so the port keeps its 7, while a Custom rate without its number gives 9600 and not
    // the 4800 set before.
    f.write("[]\r\nPort=COM7\r\nBaudRate=Custom\r\nParity=Even\r\n[Outra]\r\nPort=COM9\r\n");
    f.close();
    SerialPort porta(lcScale, lcScaleWire);
    porta.setBaudRate(4800);
    porta.setDataBits(QSerialPort::Data7);
    ASSERT_TRUE(porta.loadSettings(ini()));
    EXPECT_EQ(porta.portName(), QStringLiteral("COM7"));
    EXPECT_EQ(porta.baudRate(), 9600); // Custom without CustomBaudRate
    EXPECT_EQ(porta.parity(), QSerialPort::EvenParity);
    EXPECT_EQ(porta.dataBits(), QSerialPort::Data7);
}

// --- Real ports on pseudo-terminals ---------------------------------------------------------

TEST_F(ArquivoDePortas, FecharPortaFechadaNaoTocaNoArquivo)
{
    sim::PtyPair pty;
    SerialPort porta(lcReader, lcReaderWire);
    porta.setPortName(pty.slavePath());
    // The port has not been opened yet, so closing it must not create the settings file. The same
    // call after open() does write it.
    FechaPeriferico(&porta);
    EXPECT_FALSE(QFile::exists(ini()));

    ASSERT_TRUE(porta.open());
    FechaPeriferico(&porta);
    EXPECT_FALSE(porta.connected());
    EXPECT_TRUE(texto(ini()).contains(QStringLiteral("Port=") + pty.slavePath() + QStringLiteral("\r\n")));
}

TEST(Portas, ExisteSoUmTerminal)
{
    sim::PtyPair pty;
    EXPECT_TRUE(PortaExiste(pty.slavePath()));
    // An upper-cased path still finds the device. The plain file further down exists but is not a
    // terminal, so existence alone is not enough.
    EXPECT_TRUE(PortaExiste(pty.slavePath().toUpper()));
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("arquivo"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(PortaExiste(arquivo));
    EXPECT_FALSE(PortaExiste(dir.filePath(QStringLiteral("nada"))));
    EXPECT_FALSE(PortaExiste(QString()));
}

TEST(Portas, AbreComUmBitEMeioETestaAPorta)
{
    sim::PtyPair pty;
    SerialPort porta(lcScale, lcScaleWire);
    porta.setPortName(pty.slavePath());
    // Qt documents one and a half stop bits as a Windows-only setting, yet open() has to succeed
    // with it.
    porta.setStopBits(QSerialPort::OneAndHalfStop);
    ASSERT_TRUE(porta.open()) << porta.errorString().toStdString();

    // A silent port answers nothing after its 31 reads; one that sends is heard.
    EXPECT_EQ(TestaPorta(&porta, pty.slavePath()), QString());
    // Sent before the probe begins, so its reads find the data waiting. The answer comes back raw,
    // with the "\r" still on it.
    pty.write("E012345\r");
    EXPECT_EQ(TestaPorta(&porta, pty.slavePath()), QStringLiteral("E012345\r"));
    EXPECT_TRUE(porta.connected());
    // A name that cannot be opened answers nothing.
    EXPECT_EQ(TestaPorta(&porta, QStringLiteral("/dev/nao-existe")), QString());
    // Probing a name that fails leaves the port closed, although it was open before the call.
    EXPECT_FALSE(porta.connected());
}

TEST(Portas, PortaQueSomeFechaSemDerrubarNada)
{
    auto pty = std::make_unique<sim::PtyPair>();
    DispositivosSerial d;
    d.ComPortBalanca->setPortName(pty->slavePath());
    // Links the port to its splitter; packets ended by "\r" then go on to the scale's queue.
    d.DataPacketBalanca->setPort(d.ComPortBalanca);
    d.DataPacketBalanca->setStopString(QStringLiteral("\r"));
    ASSERT_TRUE(d.ComPortBalanca->open());
    pty->write("E012345\r");
    // Waits for one packet first, which proves that the port was working before its other end
    // disappears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.vRetornoComPortBalanca.size() == 1; }, 5000));
    pty->vanish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.ComPortBalanca->connected(); }, 5000));
    // The port has already closed itself by now. Closing it again must do no harm, and since it is
    // closed no settings file is written outside the fixture's folder.
    FechaPeriferico(d.ComPortBalanca);
}

// --- Device events --------------------------------------------------------------------------

TEST(Eventos, PacotesAparadosEmOrdem)
{
    DispositivosSerial d;
    // The handler is called directly, without a port. The leading control character and blank and
    // the final "\r" are trimmed; the next packet, blanks only, is not queued, so three calls
    // leave two entries.
    d.DataPacketLeitorPacket(QStringLiteral("\x02 0000101011000001101R1012%\r"));
    d.DataPacketLeitorPacket(QStringLiteral(" \t "));
    d.DataPacketLeitorPacket(QStringLiteral("segundo"));
    d.DataPacketBalancaPacket(QStringLiteral("  E012345"));
    ASSERT_EQ(d.vRetornoComPortLeitor.size(), 2u);
    EXPECT_EQ(d.vRetornoComPortLeitor.take()->text, QStringLiteral("0000101011000001101R1012%"));
    EXPECT_EQ(d.vRetornoComPortLeitor.take()->text, QStringLiteral("segundo"));
    // The scale's packet reaches the decoder without its leading blanks.
    EXPECT_EQ(d.vRetornoComPortBalanca.take()->text, QStringLiteral("E012345"));
}

TEST(Eventos, LeituraGenericaSoDuranteAPesagem)
{
    DispositivosSerial d;
    LeituraSerial serial(d);
    // Positions count from 1: in "E012345" the six characters from position 2 are "012345", and
    // three decimals make that 12.345.
    serial.objBalanca.setPosicaoInicioPeso(2);
    serial.objBalanca.setTamanhoPeso(6);
    serial.objBalanca.setCasasDecimaisPeso(3);
    // While pesagemAtiva is false the text is ignored altogether: no result, not marked as
    // processed, and the weight stays 0.
    EXPECT_EQ(serial.LeituraGenerica(QStringLiteral("E012345")), QString());
    EXPECT_FALSE(serial.objBalanca.StringProcessada());
    EXPECT_EQ(double(serial.objBalanca.Peso()), 0.0);

    serial.pesagemAtiva = true;
    EXPECT_EQ(serial.LeituraGenerica(QStringLiteral("E012345")), QStringLiteral("12,345"));
    EXPECT_DOUBLE_EQ(serial.Peso_Gravar, 12.345);
    // The weight is returned whether it is stable or not.
    EXPECT_FALSE(serial.objBalanca.PesoEstavel());
}

TEST(Eventos, PesoEmGramasNaFormaRegional)
{
    // Kilograms with a decimal comma become grams without group marks, and decimals appear only
    // when some are left: "12,3456" gives "12345,6". Empty text and a decimal dot both give an
    // empty result.
    EXPECT_EQ(PesoEmGramas(QStringLiteral("12,5")), QStringLiteral("12500"));
    EXPECT_EQ(PesoEmGramas(QStringLiteral("12,3456")), QStringLiteral("12345,6"));
    EXPECT_EQ(PesoEmGramas(QStringLiteral("12,35")), QStringLiteral("12350"));
    EXPECT_EQ(PesoEmGramas(QStringLiteral("0,001")), QStringLiteral("1"));
    EXPECT_EQ(PesoEmGramas(QString()), QString());
    EXPECT_EQ(PesoEmGramas(QStringLiteral("12.5")), QString());
}

TEST(Eventos, AberturaDeDispositivoDesconhecido)
{
    AvisosOperador avisos;
    QObject outro;
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    // An object that is not a serial port and a null pointer are handled alike: the call returns
    // false and adds the same notice to the list, which therefore holds it twice.
    EXPECT_FALSE(AbrePortaBalanca(&outro, p, avisos));
    EXPECT_FALSE(AbrePortaLeitor(nullptr, nullptr, p, avisos));
    const AvisoOperador esperado {QStringLiteral(".:: Advertência ::."),
        QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!")};
    EXPECT_EQ(avisos, AvisosOperador({esperado, esperado}));
}

} // namespace
