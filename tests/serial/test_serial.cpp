// The serial path on the demo plant with real devices: the peripheral settings loader on
// fixture rows, the set-up of the reader and the scale on pseudo-terminals, the port search, and
// a box's code and weight read with GetValue on its own thread while the simulated reader and
// scale play the line.
#include "CicloStatements.h"
#include "CodigosErro.h"
#include "Dialogs.h"
#include "LeituraSerial.h"
#include "OrdemProducaoStatements.h"
#include "ParametrizacaoPeriferico.h"
#include "Query.h"
#include "Resolucao.h"
#include "RotinasPorta.h"
#include "SerialSim.h"
#include "TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kEstacao = QStringLiteral("DEMO-ESTACAO");
const QString kCaptionAdvertencia = QStringLiteral(".:: Advertência ::.");

// The label of a line-1 box: product 10101, the pre-label's serial, R, 1, a spare, 12 pieces, %.
QString Pacote(qint64 preEtiqueta)
{
    return QStringLiteral("000010101%1R1012%").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

// Every test keeps its private files (PORT.INI) in a state folder of its own and records the
// dialogs.
class Serial : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_estadoAnterior = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", m_tmp.path().toLocal8Bit());
        ui::Dialogs::setInstance(&dialogos);
    }
    void TearDown() override
    {
        ui::Dialogs::setInstance(nullptr);
        qunsetenv(kVariavelPortasCandidatas);
        if (m_estadoAnterior.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", m_estadoAnterior);
    }

    ui::RecordingDialogs dialogos;
    QTemporaryDir m_tmp;
    QByteArray m_estadoAnterior;
};

// --- Settings loader ------------------------------------------------------------------------

class Parametrizacao : public Serial
{
protected:
    void SetUp() override
    {
        Serial::SetUp();
        testdb::exec(QStringLiteral(R"(
            insert into trumo_pcp.balanca (id_balanca, descricao, rotina, forma_envio_peso,
                                           posicao_inicio_seq_pesagem, tamanho_seq_pesagem)
            values (50, 'modelo x', null, 3, 4, 5);
            insert into trumo_pcp.parametro_balanca (id_parametro_balanca, estacao, codigo_empresa, balanca,
                porta, sleep, caracter_estab, paridade, controle_fluxo, bits_parada, variacao_verificacao_peso,
                equip_clas_bits_parada, porta_leitor, bits_segundos_leitor, utiliza_estabilizacao_balanca,
                utiliza_estabilizacao_balancao, tamanho_string)
            values (50, 'FIXTURE-A', 1, 'modelo da estação', 'com9', 40, 'ST', null, 'XON', 1.5, 1.7,
                    2.9, 'ttyusb1', 19200, 0, null, 6);
            insert into trumo_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,
                id_balanca, padrao, comunicacao, porta, protocolo_captura_peso, tamanho_buffer, paridade, ip,
                ip_porta, tamanho_string)
            values (501, 50, 50, 1, 'S', 'com4', 2, 9, null, null, null, 7),
                   (502, 50, null, 0, 'I', null, null, null, 'Ímpar', '10.0.0.9', 40001, null);
            insert into trumo_pcp.parametro_balanca (id_parametro_balanca, estacao, codigo_empresa, porta,
                bits_segundos, paridade, controle_fluxo)
            values (51, 'FIXTURE-B', 1, 'COM2', 4800, 'par', 'Hardware');)"));
    }
};

TEST_F(Parametrizacao, ItemPadraoComPrecedenciasEPalavras)
{
    const TParametrizacaoPeriferico p = BuscaParametrizacaoPeriferico(1, QStringLiteral("FIXTURE-A"), 0);
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM4")); // the item's, upper-cased
    EXPECT_EQ(p.TamanhoString, 7); // the item's over the workstation's
    EXPECT_EQ(p.Balanca, QStringLiteral("MODELO X")); // the model's name
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G")); // no routine on the model
    EXPECT_EQ(p.FormaEnvioPeso, 3); // from the model
    EXPECT_EQ(p.TamanhoIndicadorPesagem, 5);
    EXPECT_EQ(p.CaracterEstab, QStringLiteral("S")); // "ST": its first character
    EXPECT_EQ(p.Paridade, ppEspaco); // no parity anywhere: space
    EXPECT_EQ(p.ControleFluxo, cfNenhum); // XON is no flow-control word
    EXPECT_EQ(p.protocoloBalancaPrix, 2);
    EXPECT_EQ(p.protocoloCapturaPeso, 2);
    EXPECT_EQ(p.TamanhoBuffer, 9);
    EXPECT_EQ(p.BitsParada, 1.5);
    EXPECT_EQ(p.VariacaoVerificacaoPeso, 1.0); // whole numbers only
    EXPECT_EQ(p.EquipClasBitsParada, 2.0);
    EXPECT_EQ(p.PortaComunicacaoLeitor, QStringLiteral("TTYUSB1"));
    EXPECT_EQ(p.BitsSegundosLeitor, 19200);
    EXPECT_EQ(p.TempoEspera, 40);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0); // null reads as 0
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 501.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 50.0);
}

TEST_F(Parametrizacao, OutroItemDaEstacao)
{
    const TParametrizacaoPeriferico p = BuscaParametrizacaoPeriferico(1, QStringLiteral("FIXTURE-A"), 502);
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(p.balancaIP, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(quint16(p.balancaIpPorta), 40001); // a port above 32767 keeps its bits
    EXPECT_EQ(p.Paridade, ppImpar);
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM9")); // the workstation's
    EXPECT_EQ(p.Balanca, QStringLiteral("MODELO DA ESTAÇÃO")); // no model: the workstation's
    EXPECT_EQ(p.TamanhoString, 6);
}

TEST_F(Parametrizacao, EstacaoSemItens)
{
    const TParametrizacaoPeriferico p = BuscaParametrizacaoPeriferico(1, QStringLiteral("FIXTURE-B"), 0);
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM2"));
    EXPECT_EQ(p.BitsSegundos, 4800);
    EXPECT_EQ(p.Paridade, ppPar);
    EXPECT_EQ(p.ControleFluxo, cfHardware);
    EXPECT_EQ(p.balancaComunicacao, QString());
    EXPECT_EQ(p.TamanhoBuffer, 0);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 51.0);
}

TEST_F(Parametrizacao, ItemDeOutraEstacaoOuEmpresa)
{
    for (const auto &[empresa, estacao, item] :
        {std::tuple {1, "FIXTURE-B", 501}, std::tuple {2, "FIXTURE-A", 0}, std::tuple {1, "NINGUEM", 0}}) {
        const TParametrizacaoPeriferico p = BuscaParametrizacaoPeriferico(empresa, QString::fromLatin1(estacao), item);
        EXPECT_FALSE(p.Parametrizado) << estacao;
        EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
        EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
        EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
    }
}

// --- Set-up ---------------------------------------------------------------------------------

// The demo workstation on pseudo-terminals: the reader and the default scale item's port.
class Montagem : public Serial
{
protected:
    void SetUp() override
    {
        Serial::SetUp();
        // As the window does: the device layer's warnings become its dialogs.
        QObject::connect(&dispositivos, &DispositivosSerial::avisoOperador,
            [](const QString &titulo, const QString &texto) { ui::Dialogs::instance().warning(titulo, texto); });
        leitorPty = std::make_unique<sim::PtyPair>();
        balancaPty = std::make_unique<sim::PtyPair>();
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set porta_leitor = '%1' where estacao = '%2';"
                                    "update trumo_pcp.parametro_balanca_item set porta = '%3' "
                                    "where id_parametro_balanca_item = 1")
                         .arg(leitorPty->slavePath(), kEstacao, balancaPty->slavePath()));
    }

    std::unique_ptr<sim::PtyPair> leitorPty;
    std::unique_ptr<sim::PtyPair> balancaPty;
    DispositivosSerial dispositivos;
};

TEST_F(Montagem, AbreLeitorEBalancaDoItemPadrao)
{
    LeituraSerial serial(dispositivos);
    ASSERT_TRUE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(dialogos.shown, QStringList());
    EXPECT_TRUE(serial.parametrizado);
    EXPECT_FALSE(serial.pesagemAtiva);
    EXPECT_TRUE(dispositivos.ComPortLeitor->connected());
    // COM1-like item, COM3 item, the TCP item without port: three devices, the first opened.
    ASSERT_EQ(serial.FListaDeBalanca.size(), 3u);
    EXPECT_TRUE(qobject_cast<SerialPort *>(serial.BalancaPorIndice(0)));
    EXPECT_TRUE(qobject_cast<SerialPort *>(serial.BalancaPorIndice(1)));
    EXPECT_TRUE(qobject_cast<QTcpSocket *>(serial.BalancaPorIndice(2)));
    EXPECT_EQ(serial.BalancaPorIndice(3), nullptr);
    EXPECT_EQ(serial.ComPortBalanca.data(), serial.BalancaPorIndice(0));
    ASSERT_TRUE(serial.ComPortBalanca->connected());
    // The default item's settings, not the last list row's, configure the scale and decoder.
    EXPECT_EQ(serial.parametroPeriferico.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(serial.objBalanca.PosicaoInicioPeso(), 2);
    EXPECT_EQ(serial.objBalanca.CaracterPesoEstavel(), QStringLiteral("E"));

    // Packets reach the queues through the splitters: the reader's ends with CR, the scale's too.
    leitorPty->write(Pacote(1000001101).toLatin1() + "\r");
    balancaPty->write("E020350\rE0203");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dispositivos.vRetornoComPortLeitor.size() == 1 && dispositivos.vRetornoComPortBalanca.size() == 1;
        },
        5000));
    EXPECT_EQ(dispositivos.vRetornoComPortLeitor.take()->text, Pacote(1000001101));
    EXPECT_EQ(dispositivos.vRetornoComPortBalanca.take()->text, QStringLiteral("E020350"));

    serial.DesconectarThread();
    EXPECT_FALSE(dispositivos.ComPortLeitor->connected());
    EXPECT_FALSE(serial.ComPortBalanca->connected());
}

TEST_F(Montagem, DoisItensPadraoAbremODispositivoDoPrimeiro)
{
    // Item 3 becomes a second default item on a port that sorts first: the first default item
    // (item 1) is then the second device of the list.
    testdb::exec("update trumo_pcp.parametro_balanca_item set padrao = 1, porta = '/dev/aaa-sem-porta' "
                 "where id_parametro_balanca_item = 3");
    LeituraSerial serial(dispositivos);
    ASSERT_TRUE(serial.VerificarPerifericos(1, kEstacao));
    ASSERT_EQ(serial.FListaDeBalanca.size(), 3u);
    EXPECT_EQ(serial.ComPortBalanca.data(), serial.BalancaPorIndice(1));
    ASSERT_TRUE(serial.ComPortBalanca->connected());
    EXPECT_EQ(serial.ComPortBalanca->portName(), balancaPty->slavePath().toUpper());
    EXPECT_EQ(serial.ComPortBalanca->baudRate(), 9600);
}

TEST_F(Montagem, SemBalancaPadraoRecusaOInicio)
{
    testdb::exec("update trumo_pcp.parametro_balanca_item set padrao = 0");
    LeituraSerial serial(dispositivos);
    EXPECT_FALSE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(dialogos.shown,
        QStringList({QStringLiteral("Aviso|ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.")}));
    EXPECT_FALSE(dispositivos.ComPortLeitor->connected());
}

TEST_F(Montagem, TerminalSemPortaSerialRecusaAntesDeAbrirPortas)
{
    testdb::exec("update trumo_pcp.parametro_balanca set terminal_sem_porta_serial = 1");
    LeituraSerial serial(dispositivos);
    EXPECT_FALSE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(dialogos.shown,
        QStringList({QStringLiteral("Aviso|ATENÇÃO! Terminal sem porta serial configurada. Por favor verifique.")}));
    EXPECT_FALSE(dispositivos.ComPortLeitor->connected());
    EXPECT_TRUE(serial.FListaDeBalanca.empty());
}

TEST_F(Montagem, PortasInexistentesSaoAvisadasEOInicioSegue)
{
    testdb::exec("update trumo_pcp.parametro_balanca set porta_leitor = 'ttyNAOEXISTE9';"
                 "update trumo_pcp.parametro_balanca_item set porta = 'COM99' where id_parametro_balanca_item = 1");
    LeituraSerial serial(dispositivos);
    EXPECT_TRUE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(dialogos.shown,
        QStringList({kCaptionAdvertencia
                + QStringLiteral("|Porta de Comunicação parametrizada \"TTYNAOEXISTE9\" não existe ou "
                                 "está indisponível."),
            kCaptionAdvertencia
                + QStringLiteral("|Porta de Comunicação parametrizada \"COM99\" não existe ou está "
                                 "indisponível.")}));
}

TEST_F(Montagem, BalancaEmRedeSemServidorAvisa)
{
    testdb::exec("update trumo_pcp.parametro_balanca_item set padrao = case id_parametro_balanca_item when 2 then 1 "
                 "else 0 end;"
                 "update trumo_pcp.parametro_balanca_item set ip_porta = 1 where id_parametro_balanca_item = 2");
    LeituraSerial serial(dispositivos);
    EXPECT_TRUE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(dialogos.shown,
        QStringList({kCaptionAdvertencia
            + QStringLiteral("|Porta de Comunicação parametrizada \"127.0.0.1:1\" não existe ou está "
                             "indisponível.")}));
}

// --- Port search ----------------------------------------------------------------------------

// A scale on a thread of its own: the search blocks the thread that owns the station's ports, as
// the set-up does, while the scale goes on sending.
class BalancaEmThread
{
public:
    explicit BalancaEmThread(bool envia)
    {
        m_thread.start();
        m_contexto.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_contexto,
            [this, envia] {
                m_pty = new sim::PtyPair;
                m_balanca = new sim::ScaleSim(sim::FrameLayout(), 20);
                m_balanca->attach(m_pty);
                m_balanca->setWeight(20350);
                if (envia)
                    m_balanca->start();
            },
            Qt::BlockingQueuedConnection);
    }
    ~BalancaEmThread()
    {
        QMetaObject::invokeMethod(
            &m_contexto,
            [this] {
                delete m_balanca;
                delete m_pty;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString caminho() const { return m_pty->slavePath(); }

private:
    QThread m_thread;
    QObject m_contexto;
    sim::PtyPair *m_pty = nullptr;
    sim::ScaleSim *m_balanca = nullptr;
};

class BuscaDePorta : public Montagem
{
protected:
    void configura(const QString &porta, const QStringList &candidatas)
    {
        testdb::exec(
            QStringLiteral("update trumo_pcp.parametro_balanca_item set detectar_porta_serial = 1, porta = '%1' "
                           "where id_parametro_balanca_item = 1")
                .arg(porta));
        qputenv(kVariavelPortasCandidatas, candidatas.join(QLatin1Char(';')).toLocal8Bit());
    }
    QString portaGravada()
    {
        return testdb::scalar("select porta from trumo_pcp.parametro_balanca_item where id_parametro_balanca_item = 1")
            .toString();
    }
};

TEST_F(BuscaDePorta, RespondeNaPortaConfiguradaNadaEGravado)
{
    BalancaEmThread balanca(true);
    sim::PtyPair muda;
    configura(balanca.caminho(), {muda.slavePath()});
    LeituraSerial serial(dispositivos);
    ASSERT_TRUE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(portaGravada(), balanca.caminho());
    EXPECT_EQ(dialogos.shown, QStringList());
    EXPECT_TRUE(serial.ComPortBalanca->connected());
}

TEST_F(BuscaDePorta, RespondeEmOutraPortaQueEGravada)
{
    BalancaEmThread balanca(true);
    sim::PtyPair muda;
    sim::PtyPair outraMuda;
    configura(muda.slavePath(), {outraMuda.slavePath(), balanca.caminho()});
    LeituraSerial serial(dispositivos);
    ASSERT_TRUE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(portaGravada(), balanca.caminho());
    EXPECT_EQ(serial.ComPortBalanca->portName(), balanca.caminho());
    EXPECT_TRUE(serial.ComPortBalanca->connected());
    // The next load of the settings names the port found.
    EXPECT_EQ(BuscaParametrizacaoPeriferico(1, kEstacao, 0).PortaComunicacao, balanca.caminho().toUpper());
}

TEST_F(BuscaDePorta, NenhumaRespostaAvisa)
{
    BalancaEmThread balanca(false);
    configura(balanca.caminho(), {QStringLiteral("/dev/nao-existe")});
    LeituraSerial serial(dispositivos);
    ASSERT_TRUE(serial.VerificarPerifericos(1, kEstacao));
    EXPECT_EQ(dialogos.shown, QStringList({QStringLiteral("Aviso|") + kMensagemBalancaNaoLocalizada}));
    EXPECT_EQ(portaGravada(), balanca.caminho());
}

// --- Reading a box ----------------------------------------------------------------------------

// What the reading thread lends: its own statements, made on the thread that runs GetValue, and
// its stop request.
class CicloTeste
{
public:
    explicit CicloTeste(const std::atomic<bool> &parar)
    {
        m_preEtiqueta.setSql(QString::fromUtf8(station::sql::PreEtiquetaLeitor));
        m_linha.setSql(QString::fromUtf8(station::sql::Q_LinhaProducao));
        ciclo.pararPedido = [&parar] { return parar.load(); };
        ciclo.resolve = [this](double id) { return station::ResolveEtiquetaSerial(m_preEtiqueta, m_linha, id); };
        ciclo.pesagemIniciada = [this] { ++sincronizacoes; };
    }

    std::atomic<int> sincronizacoes {0};
    CicloLeitura ciclo;

private:
    db::Query m_preEtiqueta;
    db::Query m_linha;
};

// A thread of the test, started at once and always joined before it goes. When it is still
// running at the end (a wait for it failed, or an assertion left early), `parar` is asked first,
// so that a thread waiting for bytes that never come ends and the test fails with its message
// instead of hanging.
class ThreadDoTeste
{
public:
    explicit ThreadDoTeste(std::function<void()> corpo, std::function<void()> parar = {})
        : m_thread(QThread::create(std::move(corpo))), m_parar(std::move(parar))
    {
        m_thread->start();
    }
    ~ThreadDoTeste() { encerra(); }
    ThreadDoTeste(const ThreadDoTeste &) = delete;
    ThreadDoTeste &operator=(const ThreadDoTeste &) = delete;

    // Whether it ends by itself within `ms`; this thread's events (the devices') go on meanwhile.
    bool terminaEm(int ms)
    {
        return QTest::qWaitFor([&] { return m_thread->isFinished(); }, ms);
    }
    void encerra()
    {
        if (m_thread->isRunning() && m_parar)
            m_parar();
        // The thread may need this thread's event loop to end: wait through it.
        if (!QTest::qWaitFor([&] { return !m_thread->isRunning(); }, 30000)) {
            std::fflush(stdout);
            qFatal("a thread of the test did not stop when asked to");
        }
        m_thread->wait();
    }

private:
    std::unique_ptr<QThread> m_thread;
    std::function<void()> m_parar;
};

class Leitura : public Montagem
{
protected:
    void SetUp() override
    {
        Montagem::SetUp();
        leitor.attach(leitorPty.get());
        balanca.attach(balancaPty.get());
        tempoPesagem(300);
    }
    void tempoPesagem(int ms)
    {
        testdb::exec(
            QStringLiteral("update trumo_pcp.linha_producao set timeout_pesagem = %1 where id_linha_producao = 1")
                .arg(ms));
    }
    void monta()
    {
        serial = std::make_unique<LeituraSerial>(dispositivos);
        ASSERT_TRUE(serial->VerificarPerifericos(1, kEstacao));
    }
    // GetValue on a thread of its own; `linha` plays the line meanwhile on this thread. A reading
    // that does not end within `prazoMs` fails the test and is stopped; so is one whose line
    // failed fatally (its box will not come).
    ResultadoLeitura leCaixa(const std::function<void()> &linha = {}, int prazoMs = 20000)
    {
        ResultadoLeitura r;
        parar = false;
        ThreadDoTeste t(
            [&] {
                CicloTeste c(parar);
                serial->ZeraLeituras();
                ciclo = &c;
                r = serial->GetValue(c.ciclo);
                sincronizacoes = c.sincronizacoes;
                ciclo = nullptr;
            },
            [this] {
                parar = true;
                serial->Acorda();
            });
        const bool falhouAntes = HasFatalFailure();
        if (linha)
            linha();
        if (HasFatalFailure() == falhouAntes) {
            EXPECT_TRUE(t.terminaEm(prazoMs)) << "the reading did not end within " << prazoMs << " ms";
        }
        t.encerra();
        return r;
    }

    // Reads the box's label once the scale's frames reach the station after the box began (which
    // cleared the earlier ones): the weighing has a weight to take however slow the machine is.
    void leComPeso(const QString &pacote)
    {
        MessageQueue &fila = serial->parametroPeriferico.balancaComunicacao == QLatin1String("I")
            ? dispositivos.vRetornossClientBalanca
            : dispositivos.vRetornoComPortBalanca;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ciclo.load() && fila.size() > 0; }, 10000)) << "no frame came";
        leitor.sendPacket(pacote);
    }

    sim::ReaderSim leitor;
    sim::ScaleSim balanca {sim::FrameLayout(), 50};
    std::unique_ptr<LeituraSerial> serial;
    std::atomic<CicloTeste *> ciclo {nullptr};
    std::atomic<bool> parar {false};
    int sincronizacoes = 0;
};

TEST_F(Leitura, CaixaBoaRecebeOsGramas)
{
    monta();
    balanca.setWeight(20350);
    balanca.start();
    const ResultadoLeitura r = leCaixa([&] { leComPeso(Pacote(1000001101)); });
    EXPECT_EQ(r.vERRO.codigo, 0);
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_EQ(r.leitura, Pacote(1000001101) + QStringLiteral("20350g"));
    EXPECT_EQ(r.vLinhaProducao, 1);
    EXPECT_EQ(r.vImprimiEtiquetaErro, 1);
    EXPECT_EQ(serial->vLimite, 300);
    EXPECT_EQ(sincronizacoes, 1);
    EXPECT_FALSE(serial->pesagemAtiva);
}

struct CasoLeitura
{
    const char *nome;
    QString pacote;
    sim::ScaleMode modo;
    QString leitura;
    int codigo;
    QString erro;
    bool consultaBanco;
};

void PrintTo(const CasoLeitura &c, std::ostream *os)
{
    *os << c.nome;
}

class LeituraComErro : public Leitura, public ::testing::WithParamInterface<CasoLeitura>
{
};

TEST_P(LeituraComErro, LeituraEErroDaCaixa)
{
    const CasoLeitura &c = GetParam();
    monta();
    balanca.setWeight(20350);
    balanca.setMode(c.modo);
    balanca.start();
    const quint64 antes = db::Query::statementCount();
    const ResultadoLeitura r = leCaixa([&] { QTimer::singleShot(100, &leitor, [&] { leitor.sendPacket(c.pacote); }); });
    EXPECT_EQ(r.leitura, c.leitura);
    EXPECT_EQ(r.vERRO.codigo, c.codigo);
    EXPECT_EQ(r.vERRO.texto, c.erro);
    if (!c.consultaBanco) {
        EXPECT_EQ(db::Query::statementCount(), antes);
    }
}

const QString kPacote = Pacote(1000001101);
using namespace trumo::erro;

INSTANTIATE_TEST_SUITE_P(Caixas, LeituraComErro,
    ::testing::Values(CasoLeitura {"Pacote24", kPacote.left(24), sim::ScaleMode::Stable, kLeituraPlaceholder, 19,
                          ERROR_0019.texto + QStringLiteral(": ") + kPacote.left(24), false},
        CasoLeitura {"Pacote26", kPacote + QStringLiteral("X"), sim::ScaleMode::Stable, kLeituraPlaceholder, 19,
            ERROR_0019.texto + QStringLiteral(": ") + kPacote + QStringLiteral("X"), false},
        CasoLeitura {"CaixaZerada", QStringLiteral("0000101010000000000R1012%"), sim::ScaleMode::Stable,
            QStringLiteral("0000101010000000000R1012%"), 1, ERROR_0001.texto, false},
        CasoLeitura {"PreEtiquetaDesconhecida", Pacote(1000009999), sim::ScaleMode::Stable, Pacote(1000009999), 4,
            ERROR_0004.texto, true},
        CasoLeitura {
            "LinhaManual", Pacote(1000005101), sim::ScaleMode::Stable, Pacote(1000005101), 14, ERROR_0014.texto, true},
        CasoLeitura {"BalancaMuda", kPacote, sim::ScaleMode::Silent, kPacote, 2, ERROR_0002.texto, true},
        CasoLeitura {"LetraNoPeso", kPacote, sim::ScaleMode::Letter, kPacote, 2, ERROR_0002.texto, true},
        CasoLeitura {"SinalNoPeso", kPacote, sim::ScaleMode::Sign, kPacote, 2, ERROR_0002.texto, true}),
    [](const auto &info) { return std::string(info.param.nome); });

TEST_F(Leitura, PesoQueOscilaFicaComOUltimoQuadro)
{
    monta();
    balanca.setWeight(20350);
    balanca.setMode(sim::ScaleMode::Flicker);
    balanca.start();
    const ResultadoLeitura r = leCaixa([&] { leComPeso(kPacote); });
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_TRUE(r.leitura == kPacote + QStringLiteral("20347g") || r.leitura == kPacote + QStringLiteral("20353g"))
        << r.leitura.toStdString();
}

TEST_F(Leitura, CaixaPesadaNuncaLevaOPesoDaAnterior)
{
    monta();
    balanca.setWeight(20350);
    balanca.start();
    ResultadoLeitura r = leCaixa([&] { leComPeso(kPacote); });
    ASSERT_EQ(r.leitura, kPacote + QStringLiteral("20350g"));

    // The next box only sends frames whose weight field cannot be read.
    balanca.setMode(sim::ScaleMode::Letter);
    balanca.setWeight(18000);
    r = leCaixa([&] { QTimer::singleShot(100, &leitor, [&] { leitor.sendPacket(Pacote(1000001102)); }); });
    EXPECT_EQ(r.leitura, Pacote(1000001102));
    EXPECT_EQ(r.vERRO, ERROR_0002);

    // And a scale that stops sending leaves the next one without weight.
    balanca.stop();
    r = leCaixa([&] { QTimer::singleShot(100, &leitor, [&] { leitor.sendPacket(Pacote(1000001103)); }); });
    EXPECT_EQ(r.vERRO, ERROR_0002);
}

TEST_F(Leitura, PesoQueMudaNaPesagemFicaComOUltimo)
{
    tempoPesagem(3000);
    monta();
    balanca.setWeight(12345);
    balanca.start();
    QElapsedTimer relogio;
    const ResultadoLeitura r = leCaixa([&] {
        relogio.start();
        leComPeso(kPacote);
        // A few frames into the weighing, the weight changes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return serial->pesagemAtiva.load(); }, 10000));
        const int quadros = balanca.framesSent();
        ASSERT_TRUE(QTest::qWaitFor([&] { return balanca.framesSent() >= quadros + 3; }, 10000));
        balanca.setWeight(12350);
    });
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_EQ(r.leitura, kPacote + QStringLiteral("12350g"));
    // The weighing lasts its whole time.
    EXPECT_GE(relogio.elapsed(), 3000);
}

TEST_F(Leitura, BytesGotejadosERuidoEntreQuadros)
{
    monta();
    balanca.setWeight(15800);
    balanca.setDribble(true);
    balanca.setGarbageEvery(2);
    leitor.setDribble(true);
    balanca.start();
    const ResultadoLeitura r = leCaixa([&] { leComPeso(kPacote); });
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_EQ(r.leitura, kPacote + QStringLiteral("15800g"));
}

TEST_F(Leitura, PortaQueSomeNaPesagemFicaComOUltimoPacote)
{
    tempoPesagem(1500);
    monta();
    balanca.setWeight(21000);
    balanca.start();
    const ResultadoLeitura r = leCaixa([&] {
        leComPeso(kPacote);
        ASSERT_TRUE(QTest::qWaitFor([&] { return serial->pesagemAtiva.load(); }, 10000));
        balanca.vanish();
    });
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_EQ(r.leitura, kPacote + QStringLiteral("21000g"));
    EXPECT_FALSE(serial->ComPortBalanca->connected());
}

TEST_F(Leitura, SemTempoDePesagemLeUmaVez)
{
    tempoPesagem(0);
    monta();
    balanca.setWeight(19990);
    balanca.start();
    // The scale has been sending before the box's label is read.
    const ResultadoLeitura r = leCaixa([&] { leComPeso(kPacote); });
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_EQ(r.leitura, kPacote + QStringLiteral("19990g"));
}

TEST_F(Leitura, PedidoDeParadaDuranteAEspera)
{
    monta();
    const ResultadoLeitura r = leCaixa([&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return ciclo.load() != nullptr; }, 5000));
        QTest::qWait(200);
        parar = true;
        serial->Acorda();
    });
    EXPECT_EQ(r.leitura, QString());
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_EQ(sincronizacoes, 0);
}

TEST_F(Leitura, PacotesQueChegamDuranteUmaCaixaEsperamAVez)
{
    monta();
    balanca.setWeight(20350);
    balanca.start();
    // Two labels read back to back: the second box is not lost while the first is weighed.
    ResultadoLeitura r = leCaixa([&] {
        leComPeso(kPacote);
        leitor.sendPacket(Pacote(1000001102));
    });
    EXPECT_EQ(r.leitura, kPacote + QStringLiteral("20350g"));
    r = leCaixa();
    EXPECT_EQ(r.leitura, Pacote(1000001102) + QStringLiteral("20350g"));
}

TEST_F(Leitura, BalancaEmRede)
{
    sim::FrameLayout tcp;
    tcp.pattern = QStringLiteral("\\x02{E}{W6}");
    sim::ScaleSim rede(tcp, 50);
    ASSERT_TRUE(rede.listen(QHostAddress::LocalHost, 0));
    testdb::exec(
        QStringLiteral("update trumo_pcp.parametro_balanca_item set padrao = case id_parametro_balanca_item "
                       "when 2 then 1 else 0 end;"
                       "update trumo_pcp.parametro_balanca_item set ip_porta = %1 where id_parametro_balanca_item = 2")
            .arg(rede.serverPort()));
    rede.setWeight(17250);
    rede.setDribble(true);
    rede.start();
    monta();
    EXPECT_EQ(dialogos.shown, QStringList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rede.clientCount() == 1; }, 5000));
    ResultadoLeitura r = leCaixa([&] { leComPeso(kPacote); });
    EXPECT_EQ(r.vERRO.texto, QString());
    EXPECT_EQ(r.leitura, kPacote + QStringLiteral("17250g"));

    // A network scale that sends nothing more leaves the next box without weight.
    rede.stop();
    QTest::qWait(100);
    r = leCaixa([&] { QTimer::singleShot(100, &leitor, [&] { leitor.sendPacket(Pacote(1000001102)); }); });
    EXPECT_EQ(r.vERRO, ERROR_0002);
    EXPECT_EQ(r.leitura, Pacote(1000001102));
}

// The helper itself: a box that never comes fails the test at its deadline, and the reading is
// stopped rather than left to hang the test.
TEST_F(Leitura, UmaLeituraQueNaoTerminaFalhaEEParada)
{
    monta();
    EXPECT_NONFATAL_FAILURE(leCaixa({}, 300), "the reading did not end within 300 ms");
    EXPECT_EQ(ciclo.load(), nullptr) << "the reading thread ended";
}

TEST_F(Leitura, FimDoCicloFechaOsDispositivosNaThreadDeles)
{
    monta();
    ThreadDoTeste t([&] { serial->FechaPerifericos(); });
    ASSERT_TRUE(t.terminaEm(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dispositivos.ComPortLeitor->connected(); }, 5000));
    EXPECT_FALSE(serial->ComPortBalanca->connected());
    EXPECT_TRUE(QFile::exists(PastaPrivada() + kArquivoPortas));
}

TEST(TextosDeErro, IguaisAosDaEstacao)
{
    for (const auto &[codigo, erro] : {std::pair {1, trumo::erro::ERROR_0001}, std::pair {2, trumo::erro::ERROR_0002},
             std::pair {4, trumo::erro::ERROR_0004}, std::pair {14, trumo::erro::ERROR_0014},
             std::pair {19, trumo::erro::ERROR_0019}})
        EXPECT_EQ(station::Rejeicao(codigo).texto, erro.texto) << codigo;
}

} // namespace
