// A short day on every kind of line, run as the plant runs it: the station window with its
// reading thread on the demo plant, the line's own devices played for real (a controller on
// loopback, the PLC's Modbus server, a reader and a scale on pseudo-terminals) and the label
// printer on a TCP sink. Each day has good boxes, the refusals its line can give, a lot product
// with its first, interval and last samples, error labels and a recycle of the reading thread;
// every box is checked by its record, its stock entry, its reply and the labels received.
#include "../opc/SimuladorPlc.h"
#include "CodigosErro.h"
#include "Dialogs.h"
#include "JanelaTeste.h"
#include "LeituraLinha.h"
#include "PrinterSink.h"
#include "ProducaoAutomatizada.h"
#include "SerialSim.h"
#include "TestDatabase.h"
#include "ThreadLeitura.h"

#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

using namespace station;

namespace {

constexpr int kEspera = 30000; // a bound for events that must come, never a verdict

quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

qint64 ultimoRegistro()
{
    return testdb::scalar("select coalesce(max(id_producao_automatica), 0) from trumo_pcp.producao_automatica")
        .toLongLong();
}

// One box of the day.
struct Passo
{
    const char *nome;
    QString entrada; // what the line's device sends: the controller's message, the reader's packet
    int codigo = 0; // the outcome: 0 registered, else the error code
    int gramas = -1; // serial lines: the weight on the scale (-1: the scale sends nothing)
    std::function<void()> antes = {}; // the plant's doing before the box (a sample collected, ...)
    bool recicla = false; // the window restarts its reading thread first, as its timer does
};

// The line's devices, played by the test.
class Dispositivos
{
public:
    virtual ~Dispositivos() = default;
    // Before the station starts: the workstation's and line's settings point at them.
    virtual void prepara() { }
    // After every start: the station and its devices have found each other.
    virtual void conectado(TF_ProducaoAutomatizada &) { }
    virtual void apresenta(const Passo &p) = 0;
    // What the controller heard for the box, on lines whose controller hears a reply.
    virtual std::optional<QString> resposta(const QString &esperada) = 0;
};

// A "Torfresma" controller: a client of the station's server; every box has its reply.
class Torfresma : public Dispositivos
{
public:
    void prepara() override
    {
        porta = portaLivre();
        testdb::exec(QStringLiteral("update trumo_pcp.linha_producao set port_automatizacao = %1 "
                                    "where id_linha_producao = 3")
                         .arg(porta));
    }
    void conectado(TF_ProducaoAutomatizada &janela) override
    {
        // The station's server may still be coming up (after a recycle it listens again once the
        // old thread let go): try again until it takes the connection, serving the window's events.
        socket = std::make_unique<QTcpSocket>();
        QDeadlineTimer prazo(kEspera);
        while (socket->state() != QAbstractSocket::ConnectedState && !prazo.hasExpired()) {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->connectToHost(QHostAddress::LocalHost, porta);
            QTest::qWait(20);
        }
        ASSERT_EQ(socket->state(), QAbstractSocket::ConnectedState);
        QTRY_VERIFY_WITH_TIMEOUT(JanelaTeste(janela).dispositivos()->ssServerAutomatizacao->clientCount() > 0, kEspera);
        recebido.clear();
    }
    void apresenta(const Passo &p) override
    {
        recebido.clear();
        socket->write(ParaAnsi(p.entrada));
        socket->flush();
    }
    std::optional<QString> resposta(const QString &esperada) override
    {
        // Replies carry no terminator: the expected one is whole when that many bytes are in;
        // anything more (a second reply) shows up at the next box.
        QDeadlineTimer prazo(kEspera);
        for (;;) {
            recebido += DeAnsi(socket->readAll());
            if (recebido.size() >= esperada.size() || prazo.hasExpired())
                break;
            QTest::qWait(10);
        }
        const QString r = recebido;
        recebido.clear();
        return r;
    }
    quint16 porta = 0;
    std::unique_ptr<QTcpSocket> socket;
    QString recebido;
};

// An "Aplipack" controller: a server the station connects to; it hears nothing back.
class Aplipack : public Dispositivos
{
public:
    void prepara() override
    {
        ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
        testdb::exec(QStringLiteral("update trumo_pcp.linha_producao set host_automatizacao = '127.0.0.1', "
                                    "port_automatizacao = %1 where id_linha_producao = 2")
                         .arg(servidor.serverPort()));
    }
    void conectado(TF_ProducaoAutomatizada &) override
    {
        // After a recycle the station connects again: the newest connection is the line's.
        QTRY_VERIFY_WITH_TIMEOUT(servidor.hasPendingConnections(), kEspera);
        while (servidor.hasPendingConnections())
            cliente.reset(servidor.nextPendingConnection());
    }
    void apresenta(const Passo &p) override
    {
        cliente->write(ParaAnsi(p.entrada) + "\r\n");
        cliente->flush();
    }
    std::optional<QString> resposta(const QString &) override
    {
        EXPECT_EQ(cliente->bytesAvailable(), 0) << "nothing is ever sent to an Aplipack controller";
        return std::nullopt;
    }
    QTcpServer servidor;
    std::unique_ptr<QTcpSocket> cliente;
};

// A serial line: the label reader and the scale on pseudo-terminals.
class Serial : public Dispositivos
{
public:
    Serial() : balanca(sim::FrameLayout(), 50)
    {
        leitor.attach(&leitorPty);
        balanca.attach(&balancaPty);
    }
    void prepara() override
    {
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set porta_leitor = '%1' "
                                    "where estacao = 'DEMO-ESTACAO';"
                                    "update trumo_pcp.parametro_balanca_item set porta = '%2' "
                                    "where id_parametro_balanca_item = 1;"
                                    "update trumo_pcp.linha_producao set timeout_pesagem = 400 "
                                    "where id_linha_producao = 1")
                         .arg(leitorPty.slavePath(), balancaPty.slavePath()));
    }
    void conectado(TF_ProducaoAutomatizada &janela) override
    {
        QTRY_COMPARE_WITH_TIMEOUT(JanelaTeste(janela).status(), QString("ERP Disponível - Aguardando..."), kEspera);
    }
    void apresenta(const Passo &p) override
    {
        if (p.gramas < 0) {
            balanca.stop();
        } else {
            // The label goes once a frame of the box's weight is on its way, so the weighing has it
            // however slowly its time is served.
            balanca.setWeight(p.gramas);
            balanca.start();
            const int antes = balanca.framesSent();
            ASSERT_TRUE(QTest::qWaitFor([&] { return balanca.framesSent() > antes; }, kEspera));
        }
        leitor.sendPacket(p.entrada);
    }
    std::optional<QString> resposta(const QString &) override { return std::nullopt; }
    sim::PtyPair leitorPty, balancaPty;
    sim::ReaderSim leitor;
    sim::ScaleSim balanca;
};

// An "Asuan" PLC: the boxes appear in its registers one at a time; the station's flag is its
// answer (1 ready, 0 busy with a box).
class Asuan : public Dispositivos
{
public:
    explicit Asuan(int letrasNaCaixa)
        : plc(
            [&] {
                sim::PlcOptions o = SimuladorPlc::opcoes();
                o.lettersEvery = letrasNaCaixa;
                return o;
            }(),
            QString())
    {
    }
    void prepara() override
    {
        testdb::exec(QStringLiteral("update trumo_pcp.parametro_balanca set plc_tag_server = '%1' "
                                    "where estacao = 'DEMO-ESTACAO'")
                         .arg(plc.nome()));
    }
    void apresenta(const Passo &p) override
    {
        const sim::Script s = sim::parseScript(p.entrada + QLatin1Char('\n'));
        plc.no([&] { plc.servidor().append(s); });
    }
    std::optional<QString> resposta(const QString &) override { return std::nullopt; }
    SimuladorPlc plc;
};

// What the day left: every box's record, in order.
struct Desfecho
{
    qint64 registro = 0;
    QString mensagem;
    QString numeroCaixa; // registered boxes
};

class Dia
{
public:
    explicit Dia(int linha, const QString &produto) : linha(linha), produto(produto)
    {
        qputenv("ClientName", "DEMO-ESTACAO");
        sim::PrinterSinkOptions o;
        o.port = 0;
        o.directory = pasta.path();
        o.idleMs = 60000; // the station closes every job; a slow thread must not end one
        impressora = std::make_unique<sim::PrinterSink>(o);
        QString erro;
        if (!impressora->start(&erro))
            throw std::runtime_error(erro.toStdString());
        // The line prints error labels, and has pre-labels for the day: serial 1000000000 +
        // line * 1000 + 201..240, id_alfa P, the line and the number on five digits.
        testdb::exec(QStringLiteral(
            "update trumo_pcp.parametro_balanca set porta_impressora_1 = 'tcp://127.0.0.1:%1' "
            "where estacao = 'DEMO-ESTACAO';"
            "update trumo_pcp.linha_producao set imprime_etiqueta_erro = 1 where id_linha_producao = %2;"
            "insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao, codigo_produto, "
            "sequencial_produto, peso_liquido, amostra) "
            "select 1000000000 + %2 * 1000 + n, 'P%2' || lpad(n::text, 5, '0'), %2, codigo_produto, "
            "sequencial_produto, peso_liquido, 'N' from trumo_ven.produto, generate_series(201, 240) n "
            "where codigo_produto = '%3'")
                         .arg(impressora->port())
                         .arg(linha)
                         .arg(produto));
    }
    ~Dia()
    {
        if (janela) {
            if (janela->running())
                teste().btnInicio()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!teste().thread(), kEspera);
            janela->close();
        }
        ui::Dialogs::setInstance(nullptr);
        qunsetenv("ClientName");
    }

    static QString serial(int linha, int n) { return QString::number(1000000000LL + linha * 1000 + n); }

    // The line's product sold from here on to a destination that takes its boxes in lots of four
    // boxes of `pesoCaixa` kg: the first and last box of every lot and one at half the lot are
    // samples. The limit is three boxes and the mean box as the lot step rounds it, so that the
    // fourth box is exactly the last one whatever the weight's third decimal.
    void vendeEmLotes(double pesoCaixa)
    {
        const double limite = 3 * pesoCaixa + std::round(pesoCaixa * 100) / 100;
        testdb::exec(
            QStringLiteral("update trumo_pec.destino_abate set qtde_maxima_kg_lote = %1, qtde_caixa_coleta_lote = 1, "
                           "utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1, coleta_ultima_caixa_lote = 1, "
                           "coleta_aleatoria_caixa_lote = 1, controle_lote_por_op = 0 where id_destino_abate = 3;"
                           "update trumo_pcp.item_tabela_pcp set id_ordem_venda = 2 where id_item_tabela_pcp = %2;"
                           "update trumo_pcp.tabela_pcp set id_ordem_venda = 2 where id_tabela_pcp = %3")
                .arg(limite, 0, 'f', 3)
                .arg(2000 + linha)
                .arg(1000 + linha));
    }
    // The plant collected the sample of a pre-label.
    static void coletaAmostra(const QString &serial)
    {
        testdb::exec(
            "update trumo_pcp.pre_etiqueta set data_coleta_amostra = localtimestamp where id_pre_etiqueta = " + serial);
    }
    // The net weight of a box registered with that gross weight.
    static double pesoLiquido(int gramas)
    {
        return testdb::scalar(QStringLiteral("select le.peso from trumo_pcp.lote_entrada le "
                                             "join trumo_pcp.producao_automatica pa using (id_lote_entrada) "
                                             "where pa.string_plc like '%\\%%1g' order by 1 desc limit 1")
                                  .arg(gramas))
            .toDouble();
    }

    void executa(Dispositivos &d, const std::vector<Passo> &passos)
    {
        ui::Dialogs::setInstance(&dialogos);
        d.prepara();
        janela = std::make_unique<TF_ProducaoAutomatizada>();
        janela->show();
        QApplication::processEvents();
        teste().cbMonitorar()->click();
        teste().escolheLinha(linha);
        teste().btnInicio()->click();
        ASSERT_TRUE(janela->running()) << dialogos.shown.join("\n").toStdString();
        d.conectado(*janela);
        if (::testing::Test::HasFatalFailure())
            return;

        const qint64 inicio = ultimoRegistro();
        for (const Passo &p : passos) {
            SCOPED_TRACE(p.nome);
            if (p.recicla) {
                QPointer<TThreadLeitura> anterior = teste().thread();
                teste().btnInicio()->click();
                teste().btnInicio()->click();
                QTRY_VERIFY_WITH_TIMEOUT(!anterior && teste().thread(), kEspera);
                d.conectado(*janela);
            }
            if (p.antes)
                p.antes();
            const qint64 antes = ultimoRegistro();
            d.apresenta(p);
            QTRY_VERIFY_WITH_TIMEOUT(ultimoRegistro() > antes, kEspera);
            const Desfecho r = desfecho(antes);
            EXPECT_EQ(CodigoDaMensagem(r.mensagem), p.codigo) << r.mensagem.toStdString();
            EXPECT_EQ(!r.numeroCaixa.isEmpty(), p.codigo == 0) << "a stock entry exactly for a registered box";
            const QString esperada
                = p.codigo == 0 ? QStringLiteral("200: Transação OK") : QStringLiteral("400: ") + r.mensagem;
            if (const std::optional<QString> ouvida = d.resposta(esperada)) {
                EXPECT_EQ(*ouvida, esperada);
            }
            dia.push_back(r);
        }
        // The station finishes what it has in hand: one record a box, nothing more.
        teste().btnInicio()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!teste().thread(), kEspera);
        EXPECT_EQ(testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.producao_automatica "
                                                "where id_producao_automatica > %1")
                                     .arg(inicio))
                      .toInt(),
            int(passos.size()))
            << "one record a box";
        confereEtiquetas();
        EXPECT_TRUE(dialogos.shown.isEmpty()) << dialogos.shown.join("\n").toStdString();
    }

    // The first record after `antes` (the box's own).
    Desfecho desfecho(qint64 antes) const
    {
        QSqlQuery q(testdb::host());
        q.exec(QStringLiteral("select pa.id_producao_automatica, pa.mensagem_erro, le.numero_caixa "
                              "from trumo_pcp.producao_automatica pa "
                              "left join trumo_pcp.lote_entrada le using (id_lote_entrada) "
                              "where pa.id_producao_automatica > %1 order by 1 limit 1")
                   .arg(antes));
        Desfecho d;
        if (q.next()) {
            d.registro = q.value(0).toLongLong();
            d.mensagem = q.value(1).toString();
            d.numeroCaixa = q.value(2).toString();
        }
        return d;
    }

    // Every registered box's label reached the printer once with its number, and every refused
    // box its error label with its record and code.
    void confereEtiquetas()
    {
        // The line prints error labels: one label a box.
        QTRY_COMPARE_WITH_TIMEOUT(impressora->jobsSaved(), int(dia.size()), 60000);
        QList<QByteArray> trabalhos;
        for (const QString &f : QDir(pasta.path()).entryList(QDir::Files, QDir::Name)) {
            QFile arquivo(QDir(pasta.path()).filePath(f));
            EXPECT_TRUE(arquivo.open(QIODevice::ReadOnly));
            trabalhos << arquivo.readAll();
        }
        const auto quantos = [&](const QByteArray &marca) {
            int n = 0;
            for (const QByteArray &t : trabalhos)
                n += t.contains(marca) ? 1 : 0;
            return n;
        };
        for (const Desfecho &r : dia) {
            if (!r.numeroCaixa.isEmpty()) {
                EXPECT_EQ(quantos("^FD" + r.numeroCaixa.toLatin1() + "^FS"), 1)
                    << "box " << r.numeroCaixa.toStdString();
            } else {
                const QByteArray marca = "^FDRegistro " + QByteArray::number(r.registro) + " em";
                EXPECT_EQ(quantos(marca), 1) << "error label of record " << r.registro;
                for (const QByteArray &t : trabalhos) {
                    if (t.contains(marca)) {
                        EXPECT_TRUE(t.contains("^FD" + NomeCodigo(CodigoDaMensagem(r.mensagem)).toLatin1() + "^FS"))
                            << "the error label names the box's code";
                    }
                }
            }
        }
    }

    QString amostra(const QString &serial) const
    {
        return testdb::scalar("select amostra from trumo_pcp.pre_etiqueta where id_pre_etiqueta = " + serial)
            .toString();
    }
    int lotes() const
    {
        return testdb::scalar(QStringLiteral("select count(*) from trumo_pcp.lote_separacao ls "
                                             "join trumo_ven.produto p using (sequencial_produto) "
                                             "where p.codigo_produto = '%1'")
                                  .arg(produto))
            .toInt();
    }

    const int linha;
    const QString produto;
    QTemporaryDir pasta;
    std::unique_ptr<sim::PrinterSink> impressora;
    ui::RecordingDialogs dialogos;
    // The window as tests reach it.
    JanelaTeste teste() const { return JanelaTeste(*janela); }

    std::unique_ptr<TF_ProducaoAutomatizada> janela;
    std::vector<Desfecho> dia;
};

// The lot part of every day: boxes b1..b5 of equal weight in lots of four such boxes. b1 opens
// lot 1 and is its first-box sample; b2 continues it; b3 reaches half the lot (the interval
// sample); b4 fills it (the last box); b5 opens lot 2 (its first box). Once b1's sample is
// collected, b1 comes back and is registered; b2 again is a box already used.
void confereLotes(const Dia &d, const QStringList &b)
{
    EXPECT_EQ(d.lotes(), 2);
    for (int i : {2, 3, 4})
        EXPECT_EQ(d.amostra(b[i]), "S") << "sample " << b[i].toStdString();
    EXPECT_EQ(d.amostra(b[1]), "N");
    EXPECT_EQ(testdb::scalar("select count(*) from trumo_pcp.pre_etiqueta where id_lote_separacao is not null "
                             "and id_pre_etiqueta in ("
                  + b.join(',') + ")")
                  .toInt(),
        b.size())
        << "every lot box is in its lot, refused samples included";
    EXPECT_EQ(testdb::scalar("select string_agg(situacao, '' order by sequencia_lote) from trumo_pcp.lote_separacao")
                  .toString(),
        "FA");
}

QString leitura(const QString &produto, const QString &serial, const QString &pecas, int gramas)
{
    return QStringLiteral("%1%2R10%3%%4g").arg(produto, serial, pecas).arg(gramas);
}

} // namespace

TEST(Dia, Torfresma)
{
    Dia d(3, "20201");
    testdb::exec("update trumo_pcp.pre_etiqueta set amostra = 'S' where id_pre_etiqueta = 1000003239;"
                 "insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, "
                 "sequencial_produto, peso_liquido, amostra) select 1000005240, 5, codigo_produto, sequencial_produto, "
                 "peso_liquido, 'N' from trumo_ven.produto where codigo_produto = '30301';"
                 "insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, "
                 "sequencial_produto, peso_liquido, amostra) select 1000003280, 3, codigo_produto, sequencial_produto, "
                 "peso_liquido, 'N' from trumo_ven.produto where codigo_produto = '20202'");
    const auto s = [](int n) { return Dia::serial(3, n); };
    const auto l = [&](int n, const char *pecas, int g) { return leitura("000020201", s(n), pecas, g); };
    const QStringList b = {s(221), s(222), s(223), s(224), s(225)};
    const auto lote = [&](int i) { return leitura("000020201", b[i], "08", 15800); };
    Torfresma t;
    d.executa(t,
        {
            {"unknown pre-label, first box of the start", l(299, "08", 15800), 4},
            {"good", l(201, "08", 15800), 0},
            {"good again", l(202, "08", 15700), 0},
            {"no serial", leitura("000020201", "0000000000", "08", 15800), 1},
            {"weight not a number", l(203, "08", 0).replace("0g", "x0g"), 2},
            {"no weight", l(203, "08", 0), 2},
            {"box already used", l(201, "08", 15800), 5},
            {"too light", l(203, "08", 5000), 8},
            {"too heavy", l(203, "08", 40000), 9},
            {"too few pieces", l(203, "00", 15800), 11},
            {"too many pieces", l(203, "12", 15800), 12},
            {"manual line", leitura("000030301", "1000005240", "06", 12600), 14},
            {"no order for the product", leitura("000020202", "1000003280", "08", 15800), 6},
            {"sample not collected", l(239, "08", 15800), 18},
            {"recycled: unknown pre-label", l(298, "08", 15800), 4, -1, {}, true},
            {"lot 1, first box: sample", lote(0), 20, -1, [&] { d.vendeEmLotes(Dia::pesoLiquido(15800)); }},
            {"lot 1, second box", lote(1), 0},
            {"lot 1, half the lot: sample", lote(2), 20},
            {"lot 1, last box: sample", lote(3), 20},
            {"lot 2, first box: sample", lote(4), 20},
            {"first box back, sample collected", lote(0), 0, -1, [&] { Dia::coletaAmostra(b[0]); }},
            {"second box again", lote(1), 5},
        });
    confereLotes(d, b);
}

TEST(Dia, Aplipack)
{
    Dia d(2, "10102");
    // Positions: 3-9 the pre-label's id_alfa, 11-16 the product, 17-19 into the reading string's
    // 22-24 (the pieces), 21-25 the weight in kg.
    const auto m = [](const QString &alfa, const QString &produto, const QString &pecas, const QString &kg) {
        return QStringLiteral("01%1 %2 %3 %4").arg(alfa, produto, pecas, kg);
    };
    const auto a = [&](int n) { return QStringLiteral("P2%1").arg(n, 5, 10, QLatin1Char('0')); };
    const QStringList b
        = {Dia::serial(2, 221), Dia::serial(2, 222), Dia::serial(2, 223), Dia::serial(2, 224), Dia::serial(2, 225)};
    const auto lote = [&](int i) { return m(a(221 + i), "010102", "10", "19.00"); };
    Aplipack ap;
    d.executa(ap,
        {
            {"not read, first box of the start", QStringLiteral("01NO LEIDO"), 23},
            {"not read, a long message", QStringLiteral("NO LEIDO;") + QString(40, u'0') + QStringLiteral(";CRC7F"),
                23},
            {"product code not a number", m(a(201), "01A102", "10", "19.00"), 1},
            {"weight not a number", m(a(201), "010102", "10", "1X.00"), 2},
            {"no weight", m(a(201), "010102", "10", "00000"), 2},
            {"unknown pre-label", m("P299999", "010102", "10", "19.00"), 4},
            {"manual line", m("P500001", "030301", "06", "12.60"), 14},
            {"standard weight out of its band", m(a(202), "010102", "10", "25.00"), 15},
            {"recycled: not read", QStringLiteral("01NO LEIDO 2"), 23, -1, {}, true},
            {"lot 1, first box: sample", lote(0), 20, -1, [&] { d.vendeEmLotes(18.0); }},
            {"lot 1, second box", lote(1), 0},
            {"lot 1, half the lot: sample", lote(2), 20},
            {"lot 1, last box: sample", lote(3), 20},
            {"lot 2, first box: sample", lote(4), 20},
            {"first box back, sample collected", lote(0), 0, -1, [&] { Dia::coletaAmostra(b[0]); }},
            {"second box again", lote(1), 5},
        });
    confereLotes(d, b);
}

TEST(Dia, Serial)
{
    Dia d(1, "10101");
    const auto s = [](int n) { return Dia::serial(1, n); };
    const auto p = [&](int n) { return QStringLiteral("000010101%1R1012%").arg(s(n)); };
    const QStringList b = {s(221), s(222), s(223), s(224), s(225)};
    const auto lote = [&](int i) { return QStringLiteral("000010101%1R1012%").arg(b[i]); };
    Serial sr;
    d.executa(sr,
        {
            {"unknown pre-label, first box of the start", p(299), 4, 21000},
            {"good", p(201), 0, 21000},
            {"good again", p(202), 0, 20900},
            // The scale falls silent a box early: none of its frames is left for the box without
            // weight.
            {"label of the wrong length", p(203).left(20), 19, -1},
            {"no weight", p(203), 2, -1},
            {"too heavy", p(203), 9, 30000},
            {"box already used", p(201), 5, 21000},
            {"sample not collected", QStringLiteral("000010101%1R1012%").arg(s(104)), 18, 21000},
            {"recycled: unknown pre-label", p(298), 4, 21000, {}, true},
            {"lot 1, first box: sample", lote(0), 20, 21000, [&] { d.vendeEmLotes(Dia::pesoLiquido(21000)); }},
            {"lot 1, second box", lote(1), 0, 21000},
            {"lot 1, half the lot: sample", lote(2), 20, 21000},
            {"lot 1, last box: sample", lote(3), 20, 21000},
            {"lot 2, first box: sample", lote(4), 20, 21000},
            {"first box back, sample collected", lote(0), 0, 21000, [&] { Dia::coletaAmostra(b[0]); }},
            {"second box again", lote(1), 5, 21000},
        });
    confereLotes(d, b);
}

TEST(Dia, Asuan)
{
    Dia d(4, "20202");
    const auto s = [](int n) { return Dia::serial(4, n); };
    const auto l = [&](int n, const char *pecas, int g) { return leitura("000020202", s(n), pecas, g); };
    const QStringList b = {s(221), s(222), s(223), s(224), s(225)};
    const auto lote = [&](int i) { return leitura("000020202", b[i], "14", 23000); };
    // The PLC stores a letter in the box's first data register at the 9th box.
    Asuan as(9);
    d.executa(as,
        {
            {"unknown pre-label, first box of the start", l(299, "14", 23000), 4},
            {"good", l(201, "14", 23000), 0},
            {"good again", l(202, "14", 23100), 0},
            {"no pieces", l(203, "00", 23000), 10},
            {"no serial", leitura("000020202", "0000000000", "14", 23000), 1},
            {"too heavy", l(203, "14", 40000), 9},
            {"box already used", l(201, "14", 23000), 5},
            {"too many pieces", l(203, "20", 23000), 12},
            {"a letter in the data registers", l(203, "14", 23000), 9997},
            {"recycled: unknown pre-label", l(298, "14", 23000), 4, -1, {}, true},
            {"lot 1, first box: sample", lote(0), 20, -1, [&] { d.vendeEmLotes(Dia::pesoLiquido(23000)); }},
            {"lot 1, second box", lote(1), 0},
            {"lot 1, half the lot: sample", lote(2), 20},
            {"lot 1, last box: sample", lote(3), 20},
            {"lot 2, first box: sample", lote(4), 20},
            {"first box back, sample collected", lote(0), 0, -1, [&] { Dia::coletaAmostra(b[0]); }},
            {"second box again", lote(1), 5},
        });
    confereLotes(d, b);
    // The PLC heard the station: ready, busy, ready for every box, and 0 at the stop.
    const QVector<int> escritas = as.plc.escritasDaEstacao();
    ASSERT_FALSE(escritas.isEmpty());
    EXPECT_EQ(escritas.last(), 0);
    EXPECT_GE(escritas.count(0), 17) << "busy once a box";
}
