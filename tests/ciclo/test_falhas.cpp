// The line keeps running through the faults of its devices: the station window with its reading
// thread on the demo plant, driven through each fault by real peers on loopback, pseudo-terminals
// and the line simulator's PLC.
#include "../opc/SimuladorPlc.h"
#include "Dialogs.h"
#include "JanelaTeste.h"
#include "LeituraLinha.h"
#include "ProducaoAutomatizada.h"
#include "SerialSim.h"
#include "TestDatabase.h"
#include "ThreadLeitura.h"

#include <QApplication>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A loopback port of the test's own that nothing listens on: connections to it are refused.
class PortaReservada
{
public:
    PortaReservada() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
            throw std::runtime_error(std::string("no port reserved: ") + std::strerror(errno));
        m_porta = ntohs(a.sin_port);
    }
    ~PortaReservada() { ::close(m_fd); }
    PortaReservada(const PortaReservada &) = delete;
    PortaReservada &operator=(const PortaReservada &) = delete;
    quint16 porta() const { return m_porta; }

private:
    int m_fd;
    quint16 m_porta = 0;
};

int registros()
{
    return testdb::scalar("select count(*) from trumo_pcp.producao_automatica").toInt();
}

QStringList mensagensDesde(int id)
{
    QStringList m;
    QSqlQuery q(testdb::host());
    q.exec(QStringLiteral("select coalesce(mensagem_erro, '<null>') from trumo_pcp.producao_automatica "
                          "where id_producao_automatica > %1 order by id_producao_automatica")
               .arg(id));
    while (q.next())
        m << q.value(0).toString();
    return m;
}

int ultimoId()
{
    return testdb::scalar("select coalesce(max(id_producao_automatica), 0) from trumo_pcp.producao_automatica").toInt();
}

void novaPreEtiqueta(qint64 id, int linha, const QString &produto, const QString &alfa = QString())
{
    testdb::exec(QStringLiteral("insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, "
                                "codigo_produto, sequencial_produto, peso_liquido) select %1, %2, %3, codigo_produto, "
                                "sequencial_produto, peso_liquido from trumo_ven.produto where codigo_produto = '%4'")
                     .arg(id)
                     .arg(alfa.isEmpty() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(alfa))
                     .arg(linha)
                     .arg(produto));
}

// The demo workstation's station window on a line, monitored, started by its button.
class Estacao
{
public:
    explicit Estacao(int linha)
    {
        qputenv("ClientName", "DEMO-ESTACAO");
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        QApplication::processEvents();
        teste().cbMonitorar()->click();
        teste().escolheLinha(linha);
        teste().btnInicio()->click();
    }
    ~Estacao()
    {
        if (janela->running())
            teste().btnInicio()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !teste().thread(); }, 15000)) << "the thread ended";
        janela->close();
        qunsetenv("ClientName");
    }
    QString status() const { return teste().status(); }
    QString monitor() const { return teste().monitor(); }

    // The window as tests reach it.
    JanelaTeste teste() const { return JanelaTeste(*janela); }

    std::unique_ptr<TF_ProducaoAutomatizada> janela;
};

// Replies carry no terminator: a burst is cut in front of every "200: " and "400: ".
QStringList separaRespostas(const QString &texto)
{
    QStringList out;
    qsizetype inicio = -1;
    for (qsizetype i = 0; i + 5 <= texto.size(); ++i) {
        const QString p = texto.mid(i, 5);
        if (p == QLatin1String("200: ") || p == QLatin1String("400: ")) {
            if (inicio >= 0)
                out << texto.mid(inicio, i - inicio);
            inicio = i;
        }
    }
    if (inicio >= 0)
        out << texto.mid(inicio);
    return out;
}

// A second session on the test's database that holds a lock the box in hand needs, so that a
// test decides when the box may finish.
class Trava
{
public:
    explicit Trava(const QString &tabela, const QString &modo = QStringLiteral("exclusive"))
        : m_db(testdb::open(testdb::name(), QStringLiteral("trava_") + tabela))
    {
        exec(QStringLiteral("begin"));
        exec(QStringLiteral("lock table %1 in %2 mode").arg(tabela, modo));
    }
    ~Trava()
    {
        solta();
        m_db.close();
    }
    // At least n sessions wait for a lock on the test's database (the box is held in hand).
    bool alguemEspera(int n = 1)
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("select count(distinct pid) from pg_locks where not granted and database = "
                              "(select oid from pg_database where datname = current_database())"));
        return q.next() && q.value(0).toInt() >= n;
    }
    void solta()
    {
        if (m_aberta)
            exec(QStringLiteral("commit"));
        m_aberta = false;
    }

private:
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    QSqlDatabase m_db;
    bool m_aberta = true;
};

} // namespace

// "Aplipack" messages end at a line end or when the controller goes quiet, never at their 25
// fields: a "NO LEIDO" text of any length is one ERROR_0023 record, and a message with a trailer
// after its fields is one box; the line goes on.
TEST(FalhasDaLinha, AplipackMessagesLongerThanTheirFieldsAreOneBoxEach)
{
    QTcpServer controlador;
    ASSERT_TRUE(controlador.listen(QHostAddress::LocalHost, 0));
    testdb::exec(QStringLiteral("update trumo_pcp.linha_producao set host_automatizacao = '127.0.0.1', "
                                "port_automatizacao = %1 where id_linha_producao = 2")
                     .arg(controlador.serverPort()));
    testdb::exec("update trumo_ven.produto set permite_peso_padrao = 0 where codigo_produto = '10102'");
    testdb::exec("update trumo_pec.destino_abate set utiliza_separacao_lote = 0");
    novaPreEtiqueta(1000002301, 2, "10102", "P200301");
    Estacao e(2);
    ASSERT_TRUE(controlador.waitForNewConnection(5000));
    QTcpSocket *estacao = controlador.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), QString("ERP Disponível - Aguardando Retorno Server Aplipack..."), 5000);

    const int desde = ultimoId();
    const auto envia = [&](const QByteArray &m, int total) {
        estacao->write(m);
        estacao->flush();
        QTRY_VERIFY_WITH_TIMEOUT(registros() >= total, 10000);
    };
    const int antes = registros();
    //      1234567890123456789012345
    envia("00 NO LEIDO 0000000 00.00 - etiqueta ilegivel na esteira 2\r\n", antes + 1);
    envia("NO LEIDO NO LEIDO NO LEIDO NO LEIDO", antes + 2); // no line end: ends when quiet
    envia("00P200101 010102010 18.45*5A\r\n", antes + 3);
    envia("00P200301 010102010 18.37    \r\n", antes + 4);
    QTest::qWait(300);
    EXPECT_EQ(mensagensDesde(desde),
        QStringList({"ERROR_0023: Não leitura de pré-etiqueta na Aplipack",
            "ERROR_0023: Não leitura de pré-etiqueta na Aplipack", "Gerado Lote Entrada", "Gerado Lote Entrada"}));
    EXPECT_EQ(testdb::scalar(QStringLiteral("select string_plc from trumo_pcp.producao_automatica "
                                            "where id_producao_automatica = %1")
                                 .arg(desde + 1))
                  .toString(),
        "00 NO LEIDO 0000000 00.00 - etiqueta ilegivel na esteira 2");
    EXPECT_TRUE(e.janela->running());
    EXPECT_TRUE(e.teste().thread());
}

namespace {
// The demo's "Torfresma" line (3, product 20201) on a free port, its controller host as given.
struct Torfresma : Estacao
{
    static int prepara(const QString &host, quint16 porta)
    {
        testdb::exec(QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1, "
                                    "host_automatizacao = %2, imprime_etiqueta_erro = 0 where id_linha_producao = 3")
                         .arg(porta)
                         .arg(host.isNull() ? QStringLiteral("null") : QStringLiteral("'%1'").arg(host)));
        return 3;
    }
    explicit Torfresma(const QString &host = QStringLiteral("127.0.0.1"), quint16 p = portaLivre())
        : Estacao(prepara(host, p)), porta(p)
    {
    }
    bool conecta(QTcpSocket &s)
    {
        s.connectToHost(QHostAddress::LocalHost, porta);
        return s.waitForConnected(5000);
    }
    quint16 porta;
};

QString leitura(int serial, int gramas = 15679)
{
    return QStringLiteral("000020201%1R1008%%2g").arg(serial, 10, 10, QLatin1Char('0')).arg(gramas);
}
} // namespace

// A controller the line does not expect is refused, and the window says so once per peer, in the
// status and the monitor; so does a line whose controller host is empty or does not resolve, from
// the start.
TEST(FalhasDaLinha, ARefusedControllerConnectionIsShown)
{
    struct Caso
    {
        const char *nome;
        QString host;
        QString status; // as soon as the station runs
        QString depois; // after a refused connection
    } casos[] = {
        {"another address", "127.0.0.2", "ERP Disponível - Aguardando...",
            "Conexão recusada de 127.0.0.1: a linha espera 127.0.0.2"},
        {"a name that does not resolve", "controlador.invalid",
            "O host do controlador controlador.invalid não resolve: nenhuma conexão será aceita",
            "O host do controlador controlador.invalid não resolve: nenhuma conexão será aceita | "
            "Conexão recusada de 127.0.0.1: a linha espera controlador.invalid"},
        {"empty", QString(), "A linha não tem host do controlador (host_automatizacao): nenhuma conexão será aceita",
            "A linha não tem host do controlador (host_automatizacao): nenhuma conexão será aceita | Conexão recusada "
            "de 127.0.0.1: a linha não tem host do controlador (host_automatizacao)"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Torfresma t(c.host);
        ASSERT_TRUE(t.janela->running());
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), c.status, 5000);
        for (int i = 0; i < 3; ++i) {
            QTcpSocket intruso;
            ASSERT_TRUE(t.conecta(intruso));
            QTRY_VERIFY_WITH_TIMEOUT(intruso.state() == QAbstractSocket::UnconnectedState, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), c.depois, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(t.monitor().contains("Conexão recusada de 127.0.0.1"), 5000);
        EXPECT_EQ(t.monitor().count("Conexão recusada de 127.0.0.1"), 1) << "once per peer";
        EXPECT_EQ(t.teste().dispositivos()->ssServerAutomatizacao->clientCount(), 0);
    }
}

// Local connections beyond the limit, idle or opened and closed in a burst, never take the
// controller's place: every box it sends is answered on its own connection.
TEST(FalhasDaLinha, SurplusConnectionsNeverEvictTheController)
{
    const int n = 40;
    for (int i = 0; i < n; ++i)
        testdb::exec(QStringLiteral("insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, "
                                    "codigo_produto, sequencial_produto, peso_liquido) select %1, 3, codigo_produto, "
                                    "sequencial_produto, peso_liquido from trumo_ven.produto "
                                    "where codigo_produto = '20201'")
                         .arg(1000003601 + i));
    Torfresma t;
    QTcpSocket controlador;
    ASSERT_TRUE(t.conecta(controlador));
    QString recebido;
    const auto aguardaRespostas = [&](int quantas) {
        QDeadlineTimer prazo(30000);
        while (separaRespostas(recebido).size() < quantas && !prazo.hasExpired()) {
            controlador.waitForReadyRead(20);
            QCoreApplication::processEvents();
            recebido += DeAnsi(controlador.readAll());
        }
        return separaRespostas(recebido).size();
    };
    controlador.write(ParaAnsi(leitura(1000003601)));
    ASSERT_EQ(aguardaRespostas(1), 1);

    std::vector<std::unique_ptr<QTcpSocket>> ociosas;
    for (int i = 0; i < 9; ++i) {
        ociosas.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(t.conecta(*ociosas.back()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        t.teste().dispositivos()->ssServerAutomatizacao->clientCount(), ControllerServer::kMaxConnections, 5000);
    for (int i = 1; i < n; ++i) {
        controlador.write(ParaAnsi(leitura(1000003601 + i)));
        controlador.flush();
        // A burst of connections opened and closed at once between the boxes.
        for (int k = 0; k < 3; ++k) {
            QTcpSocket rapida;
            if (t.conecta(rapida))
                rapida.abort();
        }
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(aguardaRespostas(n), n) << recebido.toStdString();
    EXPECT_EQ(separaRespostas(recebido).count("200: Transação OK"), n);
    EXPECT_EQ(controlador.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.producao_automatica where id_pre_etiqueta between "
                             "1000003601 and 1000003640 and mensagem_erro = 'Gerado Lote Entrada'")
                  .toInt(),
        n);
}

// The folder of the monitor log fills up while the station works (the process's file-size limit
// stands for the full disk: the first line is cut short, the rest refused): the box is answered as
// ever, one warning is logged, and once the file can grow again it says how many lines it lost,
// when and why, before going on; no half line is left in it.
TEST(FalhasDaLinha, TheMonitorLogSaysWhereItLostLines)
{
    static QMutex trava;
    static QStringList avisos;
    avisos.clear();
    const QtMessageHandler anterior
        = qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext &contexto, const QString &m) {
              QMutexLocker travado(&trava);
              if (tipo == QtWarningMsg && qstrcmp(contexto.category, "trumo.station") == 0)
                  avisos << m;
          });
    const auto restauraMensagens = qScopeGuard([&] { qInstallMessageHandler(anterior); });
    Torfresma t;
    QTcpSocket controlador;
    ASSERT_TRUE(t.conecta(controlador));
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QString("ERP Disponível - Aguardando..."), 5000);
    QString recebido;
    const auto envia = [&](int serial) {
        const int antes = separaRespostas(recebido).size();
        controlador.write(ParaAnsi(leitura(serial)));
        QDeadlineTimer prazo(30000);
        while (separaRespostas(recebido).size() == antes && !prazo.hasExpired()) {
            controlador.waitForReadyRead(20);
            QCoreApplication::processEvents();
            recebido += DeAnsi(controlador.readAll());
        }
        return separaRespostas(recebido).value(antes);
    };
    const QDir temp(QDir::tempPath());
    const QStringList temporarios = temp.entryList({QStringLiteral(".logEsteira_*.tmp")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(temporarios.size(), 1) << temporarios.join(' ').toStdString();
    const qint64 tamanho = QFileInfo(temp.filePath(temporarios.first())).size();
    {
        rlimit antes {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antes), 0);
        const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
        const auto restaura = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &antes);
            std::signal(SIGXFSZ, sinal);
        });
        rlimit cheio = antes;
        cheio.rlim_cur = rlim_t(tamanho + 10);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cheio), 0);
        EXPECT_TRUE(envia(1000009801).startsWith("400: ERROR_0004")) << recebido.toStdString();
    }
    EXPECT_TRUE(envia(1000009802).startsWith("400: ERROR_0004")) << recebido.toStdString();
    t.teste().btnInicio()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t.teste().thread(), 15000);

    const QStringList salvos = temp.entryList({QStringLiteral("logEsteira*.doc")}, QDir::Files);
    ASSERT_EQ(salvos.size(), 1);
    QFile arquivo(temp.filePath(salvos.first()));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(arquivo.readAll()).split('\n', Qt::SkipEmptyParts);
    static const QRegularExpression inicio(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3}: "));
    for (const QString &l : linhas)
        EXPECT_TRUE(inicio.match(l).hasMatch()) << "a whole line: " << l.toStdString();
    const QString causa = QString::fromLocal8Bit(std::strerror(EFBIG));
    static const QRegularExpression perda(
        QStringLiteral(": (\\d+) linhas? do monitor perdidas? (entre|às) \\d\\d:\\d\\d:\\d\\d\\.\\d{3}( e "
                       "\\d\\d:\\d\\d:\\d\\d\\.\\d{3})?: "));
    const QStringList notas = linhas.filter(perda);
    ASSERT_EQ(notas.size(), 1) << linhas.join('\n').toStdString();
    EXPECT_TRUE(notas.first().endsWith(": " + causa)) << notas.first().toStdString();
    EXPECT_GE(perda.match(notas.first()).captured(1).toInt(), 1);
    const qsizetype nota = linhas.indexOf(notas.first());
    EXPECT_TRUE(linhas.filter("1000009801").isEmpty()) << "the first box's lines were lost";
    const QStringList depois = linhas.mid(nota + 1);
    EXPECT_FALSE(depois.filter("1000009802").isEmpty()) << "the second box's lines follow the note";
    QMutexLocker travado(&trava);
    EXPECT_EQ(avisos.filter(causa).size(), 1) << avisos.join('\n').toStdString();
}

// SIGTERM while a box is in hand (held there by a lock on the table its registration writes): the
// headless host finishes the box, and its reply reaches the controller before the connection
// closes and the process ends. The host's grid at the end is held too (a lock on the pre-labels
// it reads) until the reading thread has ended, so that the window closes after the thread's last
// notifications were queued and before they ran.
TEST(FalhasDaLinha, SigtermMidBoxStillAnswersTheBox)
{
    const quint16 porta = portaLivre();
    Torfresma::prepara(QStringLiteral("127.0.0.1"), porta);
    QTemporaryDir dir;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    env.insert(QStringLiteral("ClientName"), QStringLiteral("DEMO-ESTACAO"));
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    const QString conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                 .arg(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"),
                                     qEnvironmentVariable("PGUSER"), testdb::name());
    host.start(
        QStringLiteral(TRUMO_HOST_FILE), {"--db", conninfo, "--headless", "--line", "3", "--start", "--grid-at-end"});
    QString saida;
    const auto aguardaSaida = [&](const QString &texto, int ms = 30000) {
        return QTest::qWaitFor(
            [&] {
                host.waitForReadyRead(20);
                saida += QString::fromUtf8(host.readAll());
                return saida.contains(texto);
            },
            ms);
    };
    ASSERT_TRUE(aguardaSaida("status: ERP Disponível - Aguardando...")) << saida.toStdString();
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, porta);
    ASSERT_TRUE(controlador.waitForConnected(5000));

    auto caixa = std::make_unique<Trava>(QStringLiteral("trumo_pcp.lote_entrada"));
    controlador.write(ParaAnsi(leitura(1000003101)));
    controlador.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return caixa->alguemEspera(); }, 30000)) << "the box is in hand";
    Trava grade(QStringLiteral("trumo_pcp.pre_etiqueta"), QStringLiteral("access exclusive"));
    ::kill(pid_t(host.processId()), SIGTERM);
    ASSERT_TRUE(aguardaSaida("status: Parado")) << saida.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grade.alguemEspera(2); }, 30000)) << "the grid waits";
    caixa.reset();
    // The thread writes its log file as it ends, after its reply and the release were queued.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !QDir(dir.path()).entryList({QStringLiteral("logEsteira*.doc")}, QDir::Files).isEmpty(); },
        30000));
    QTest::qWait(200);
    grade.solta();

    QByteArray resposta;
    QDeadlineTimer prazo(30000);
    while (controlador.state() == QAbstractSocket::ConnectedState && !prazo.hasExpired()) {
        controlador.waitForReadyRead(50);
        resposta += controlador.readAll();
    }
    resposta += controlador.readAll();
    EXPECT_EQ(DeAnsi(resposta), "200: Transação OK");
    EXPECT_EQ(controlador.state(), QAbstractSocket::UnconnectedState) << "closed after the reply";
    ASSERT_TRUE(host.waitForFinished(30000));
    saida += QString::fromUtf8(host.readAll());
    EXPECT_EQ(host.exitCode(), 0) << saida.toStdString();
    EXPECT_EQ(testdb::scalar("select mensagem_erro from trumo_pcp.producao_automatica where id_pre_etiqueta = "
                             "1000003101 order by id_producao_automatica desc limit 1")
                  .toString(),
        "Gerado Lote Entrada");
}

namespace {
// The demo's serial line (1) with its label reader and scale on pseudo-terminals, reached through
// links of the test's own, so that a device can vanish and come back under the same name.
class LinhaSerial
{
public:
    // The settings keep a port name in 30 characters: the links sit right in the test's own
    // temporary folder, under short names.
    LinhaSerial() : balanca(sim::FrameLayout(), 50)
    {
        leitorPty = std::make_unique<sim::PtyPair>();
        balancaPty = std::make_unique<sim::PtyPair>();
        leitorPty->link(caminhoLeitor());
        balancaPty->link(caminhoBalanca());
        leitor.attach(leitorPty.get());
        balanca.attach(balancaPty.get());
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set porta_leitor = '%1' "
                                    "where estacao = 'DEMO-ESTACAO'")
                         .arg(caminhoLeitor()));
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca_item set porta = '%1' "
                                    "where id_parametro_balanca_item = 1")
                         .arg(caminhoBalanca()));
        testdb::exec("update trumo_pcp.linha_producao set timeout_pesagem = 300, imprime_etiqueta_erro = 0 "
                     "where id_linha_producao = 1");
        balanca.setWeight(20350);
        balanca.start();
    }
    ~LinhaSerial()
    {
        QFile::remove(caminhoLeitor());
        QFile::remove(caminhoBalanca());
    }
    static QString caminhoLeitor() { return QDir::tempPath() + QStringLiteral("/ltr"); }
    static QString caminhoBalanca() { return QDir::tempPath() + QStringLiteral("/bal"); }

    std::unique_ptr<sim::PtyPair> leitorPty, balancaPty;
    sim::ReaderSim leitor;
    sim::ScaleSim balanca;
};
} // namespace

// The reader reads the label of the box on the scale again while the box is weighed: that is the
// same box, not a second one refused as used; the next label is a box of its own. (The weighing
// lasts 5 s here, far longer than a packet takes to reach the station.)
TEST(FalhasDaLinha, ARereadOfTheLabelInHandIsNotASecondBox)
{
    LinhaSerial linha;
    testdb::exec("update trumo_pcp.linha_producao set timeout_pesagem = 5000 where id_linha_producao = 1");
    Estacao e(1);
    ASSERT_TRUE(e.janela->running());
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), QString("ERP Disponível - Aguardando..."), 5000);
    const int desde = ultimoId();
    linha.leitor.sendPacket("0000101011000001105R1012%");
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), QString("Lendo Peso..."), 10000);
    linha.leitor.sendPacket("0000101011000001105R1012%");
    QTRY_VERIFY_WITH_TIMEOUT(mensagensDesde(desde).size() >= 1, 20000);
    linha.leitor.sendPacket("0000101011000001999R1012%");
    QTRY_VERIFY_WITH_TIMEOUT(mensagensDesde(desde).size() >= 2, 20000);
    QTest::qWait(500);
    EXPECT_EQ(mensagensDesde(desde),
        QStringList({"Gerado Lote Entrada", "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"}));
}

// A PLC that drops the connection in the middle of a box is connected to again at once and the
// box is read whole; a PLC that goes away is "desconectado" in the status and the monitor, with no
// record while it is away, and its boxes are read again when it comes back.
TEST(FalhasDaLinha, APlcThatDropsOrGoesAwayIsConnectedToAgain)
{
    for (int i = 1; i <= 3; ++i)
        novaPreEtiqueta(1000004600 + i, 4, "20202");
    sim::PlcOptions o = SimuladorPlc::opcoes();
    o.dropEvery = 2;
    SimuladorPlc plc(o,
        QStringLiteral("0000202021000004601R1014%22750g\n0000202021000004602R1014%22810g\n#!sleep 600000\n"
                       "0000202021000004603R1014%22870g\n"));
    testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set plc_tag_server = '%1' "
                                "where estacao = 'DEMO-ESTACAO'")
                     .arg(plc.nome()));
    testdb::exec("update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 where id_linha_producao = 4");
    const int desde = ultimoId();
    const auto registradas = [] {
        return testdb::scalar("select count(*) from trumo_pcp.producao_automatica where mensagem_erro = "
                              "'Gerado Lote Entrada' and id_pre_etiqueta between 1000004601 and 1000004603")
            .toInt();
    };
    Estacao e(4);
    ASSERT_TRUE(e.janela->running());
    QTRY_COMPARE_WITH_TIMEOUT(registradas(), 2, 30000);
    EXPECT_EQ(plc.no([&] { return plc.servidor().drops(); }), 1) << "the second box was dropped mid-read";

    const int antesDaQueda = registros();
    plc.no([&] { plc.servidor().setOffline(true); });
    QTRY_VERIFY_WITH_TIMEOUT(e.status().contains("PLC desconectado"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(e.monitor().count("PLC ainda desconectado") >= 2, 30000);
    EXPECT_EQ(registros(), antesDaQueda) << "no record while the PLC is away";
    EXPECT_TRUE(e.janela->running());
    // Recycles while the PLC is away wait for it: the station neither stops nor asks the operator.
    {
        ui::RecordingDialogs dialogos;
        ui::Dialogs::setInstance(&dialogos);
        int reciclagens = 0;
        QObject::connect(e.teste().TimerThread(), &QTimer::timeout, [&] { ++reciclagens; });
        e.teste().TimerThread()->setInterval(200);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reciclagens >= 3; }, 30000));
        e.teste().TimerThread()->setInterval(3600000);
        ui::Dialogs::setInstance(nullptr);
        EXPECT_TRUE(e.janela->running());
        EXPECT_TRUE(e.status().contains("PLC desconectado")) << e.status().toStdString();
        EXPECT_TRUE(dialogos.shown.isEmpty()) << dialogos.shown.join("\n").toStdString();
    }

    plc.no([&] { plc.servidor().setOffline(false); });
    QTRY_COMPARE_WITH_TIMEOUT(registradas(), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!e.status().contains("PLC desconectado"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(e.monitor().contains("PLC reconectado"), 5000);
    for (const QString &m : mensagensDesde(desde))
        EXPECT_TRUE(m == "Gerado Lote Entrada" || m.startsWith("ERROR_9997")) << m.toStdString();
}

// A PLC that is off when the station starts (nothing listens at its well-formed address): the
// station starts anyway, says "PLC desconectado" with no warning and no record, tries again, and
// once the PLC answers on that port it adds the tags and reads and registers the PLC's box.
TEST(FalhasDaLinha, APlcAbsentAtTheStartIsWaitedForAndItsBoxesRead)
{
    novaPreEtiqueta(1000004701, 4, "20202");
    // The PLC's port is held, bound and not listening, until the PLC comes: the station's attempts
    // are refused, and no other program's server can take the port meanwhile.
    auto reservada = std::make_unique<PortaReservada>();
    const quint16 porta = reservada->porta();
    testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set plc_tag_server = '127.0.0.1:%1' "
                                "where estacao = 'DEMO-ESTACAO';"
                                "update trumo_pcp.linha_producao set imprime_etiqueta_erro = 0 "
                                "where id_linha_producao = 4")
                     .arg(porta));
    const int antes = registros();
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    Estacao e(4);
    ui::Dialogs::setInstance(nullptr);
    ASSERT_TRUE(e.janela->running()) << dialogos.shown.join("\n").toStdString();
    EXPECT_TRUE(dialogos.shown.isEmpty()) << dialogos.shown.join("\n").toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(e.status().contains("PLC desconectado"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(e.monitor().contains("PLC ainda desconectado"), 30000);
    EXPECT_EQ(registros(), antes) << "no record while the PLC is away";

    sim::PlcOptions o = SimuladorPlc::opcoes();
    o.port = porta;
    reservada.reset();
    SimuladorPlc plc(o, QStringLiteral("0000202021000004701R1014%22750g\n"));
    const auto registrada = [] {
        return testdb::scalar("select count(*) from trumo_pcp.producao_automatica where mensagem_erro = "
                              "'Gerado Lote Entrada' and id_pre_etiqueta = 1000004701")
            .toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(registrada(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!e.status().contains("PLC desconectado"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(e.monitor().contains("PLC reconectado"), 5000);
    EXPECT_EQ(registros(), antes + 1) << "the box's record and nothing else";
    EXPECT_TRUE(e.janela->running());
}

// The reader's and the scale's devices vanish (an adapter unplugged): the status says which one is
// missing, the station reopens each port under the same name when its device is back, and the
// boxes presented then are weighed and registered.
TEST(FalhasDaLinha, SerialDevicesThatVanishAreReopened)
{
    LinhaSerial linha;
    Estacao e(1);
    ASSERT_TRUE(e.janela->running());
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), QString("ERP Disponível - Aguardando..."), 5000);
    const int desde = ultimoId();

    linha.leitorPty->vanish();
    linha.balancaPty->vanish();
    // The settings keep port names upper-cased; the station finds the device again regardless.
    const QString semLeitor = QStringLiteral("Leitor de etiquetas desconectado (porta %1) - reconectando...")
                                  .arg(linha.caminhoLeitor().toUpper());
    const QString semBalanca
        = QStringLiteral("Balança desconectada (porta %1) - reconectando...").arg(linha.caminhoBalanca().toUpper());
    QTRY_VERIFY_WITH_TIMEOUT(e.status().contains(semLeitor) && e.status().contains(semBalanca), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(e.monitor().contains(semLeitor) && e.monitor().contains(semBalanca), 5000);

    // The devices come back under the same names.
    auto leitorPty = std::make_unique<sim::PtyPair>();
    auto balancaPty = std::make_unique<sim::PtyPair>();
    ASSERT_TRUE(leitorPty->link(linha.caminhoLeitor()));
    ASSERT_TRUE(balancaPty->link(linha.caminhoBalanca()));
    linha.leitor.attach(leitorPty.get());
    linha.balanca.attach(balancaPty.get());
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), QString("ERP Disponível - Aguardando..."), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        e.monitor().contains("Leitor de etiquetas reconectado") && e.monitor().contains("Balança reconectada"), 5000);

    linha.leitor.sendPacket("0000101011000001105R1012%");
    QTRY_VERIFY_WITH_TIMEOUT(!mensagensDesde(desde).isEmpty(), 15000);
    EXPECT_EQ(mensagensDesde(desde), QStringList({"Gerado Lote Entrada"}));
    EXPECT_EQ(testdb::scalar("select string_plc from trumo_pcp.producao_automatica where id_pre_etiqueta = 1000001105")
                  .toString(),
        "0000101011000001105R1012%20350g");
}

// A network scale that goes away is connected to again when it is back, likewise.
TEST(FalhasDaLinha, ANetworkScaleThatGoesAwayIsConnectedToAgain)
{
    LinhaSerial linha;
    sim::FrameLayout tcp;
    tcp.pattern = QStringLiteral("\\x02{E}{W6}");
    auto rede = std::make_unique<sim::ScaleSim>(tcp, 50);
    ASSERT_TRUE(rede->listen(QHostAddress::LocalHost, 0));
    const quint16 porta = rede->serverPort();
    testdb::exec("update trumo_pcp.parametro_balanca_item set padrao = case id_parametro_balanca_item "
                 "when 2 then 1 else 0 end");
    testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca_item set ip = '127.0.0.1', ip_porta = %1 "
                                "where id_parametro_balanca_item = 2")
                     .arg(porta));
    rede->setWeight(20410);
    rede->start();
    Estacao e(1);
    ASSERT_TRUE(e.janela->running());
    QTRY_COMPARE_WITH_TIMEOUT(rede->clientCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), QString("ERP Disponível - Aguardando..."), 5000);

    rede->vanish();
    const QString semBalanca
        = QStringLiteral("Balança em rede desconectada (127.0.0.1:%1) - reconectando...").arg(porta);
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), semBalanca, 15000);
    rede = std::make_unique<sim::ScaleSim>(tcp, 50);
    ASSERT_TRUE(rede->listen(QHostAddress::LocalHost, porta));
    rede->setWeight(20410);
    rede->start();
    QTRY_COMPARE_WITH_TIMEOUT(rede->clientCount(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(e.status(), QString("ERP Disponível - Aguardando..."), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(e.monitor().contains("Balança em rede reconectada"), 5000);

    const int desde = ultimoId();
    linha.leitor.sendPacket("0000101011000001105R1012%");
    QTRY_VERIFY_WITH_TIMEOUT(!mensagensDesde(desde).isEmpty(), 15000);
    EXPECT_EQ(mensagensDesde(desde), QStringList({"Gerado Lote Entrada"}));
    EXPECT_EQ(testdb::scalar("select string_plc from trumo_pcp.producao_automatica where id_pre_etiqueta = 1000001105")
                  .toString(),
        "0000101011000001105R1012%20410g");
}
