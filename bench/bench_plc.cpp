// The tag handshake of an "Asuan" line on loopback: how long after the PLC raises its flag the
// station writes its busy flag, polling with the unit's interval, and how many Modbus requests
// an idle station makes per second. The PLC is linha_sim's server on a thread of its own; the
// station side is the handshake unit driven as the reading thread drives it.
//   bench_plc [boxes (200)] [idle seconds (5)] [poll interval ms (TConexaoOPC::IntervaloLeitura)]
#include "ConexaoOPC.h"
#include "PlcServer.h"
#include "Script.h"
#include "Wire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The PLC on its own thread; `no` runs a call there and waits for it.
class Plc
{
public:
    Plc(sim::PlcOptions o, sim::Script script)
    {
        m_contexto.moveToThread(&m_thread);
        m_thread.start();
        no([&] {
            m_server = new sim::PlcServer(o, std::move(script));
            QObject::connect(m_server, &sim::PlcServer::boxTaken, [this](int, double ms) { m_tempos.push_back(ms); });
            m_server->start();
        });
    }
    ~Plc()
    {
        no([&] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    template <typename F> void no(F f) { QMetaObject::invokeMethod(&m_contexto, f, Qt::BlockingQueuedConnection); }
    quint64 pedidos() { return m_server->requestCount(); }
    QString nome()
    {
        quint16 porta = 0;
        no([&] { porta = m_server->serverPort(); });
        return QStringLiteral("127.0.0.1:%1").arg(porta);
    }
    std::vector<double> tempos()
    {
        std::vector<double> t;
        no([&] { t = m_tempos; });
        return t;
    }

private:
    QThread m_thread;
    QObject m_contexto;
    sim::PlcServer *m_server = nullptr;
    std::vector<double> m_tempos;
};

double percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

int falha(const QString &texto)
{
    QTextStream(stderr) << "bench_plc: " << texto << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int caixas = args.size() > 1 ? args[1].toInt() : 200;
    const int segundosOcioso = args.size() > 2 ? args[2].toInt() : 5;
    const std::chrono::milliseconds intervalo(
        args.size() > 3 ? args[3].toInt() : int(opc::TConexaoOPC::IntervaloLeitura.count()));
    if (caixas < 1 || segundosOcioso < 1 || intervalo.count() < 0)
        return falha(QStringLiteral("usage: bench_plc [boxes] [idle seconds] [poll interval ms]"));

    sim::Generator g;
    g.productCode = QStringLiteral("20202");
    g.firstPreLabel = QStringLiteral("1000004101");
    g.count = caixas;
    g.minGrams = 22000;
    g.maxGrams = 24000;
    g.pieces = 14;
    // Boxes come 0 to 80 ms after the station is ready again: out of step with its polls.
    QRandomGenerator aleatorio(7);
    sim::Script script;
    for (const sim::Step &caixa : sim::generate(g, sim::Layout::ReadingString)) {
        script << sim::Step {sim::Step::Kind::Sleep, {}, int(aleatorio.bounded(81))};
        script << caixa;
    }
    sim::PlcOptions o;
    o.intervalMs = 0;
    o.takeTimeoutMs = 10000;
    o.holdMs = 3600 * 1000;
    Plc plc(o, script);

    opc::TConexaoOPC c;
    if (const auto r = c.CarregaBiblioteca(); !r.ok())
        return falha(r.motivo);
    if (const auto r = c.ConectaServidorOPC(plc.nome()); !r.ok())
        return falha(r.motivo);
    c.AdicionaItensOPC(QStringLiteral("101"), QStringLiteral("100"), QStringLiteral("200"),
        [](const opc::Resultado &r) { falha(r.motivo); });
    const auto escreve = [&](const char *v) {
        c.EscreveItemOPC(QStringLiteral("101"), opc::TConexaoOPC::SlotEscrita, QString::fromLatin1(v));
    };

    // Boxes: poll, read the box, busy, some work, ready again.
    std::vector<double> leituraCaixa;
    int lidas = 0, erros = 0;
    QElapsedTimer total;
    total.start();
    escreve("1");
    QDeadlineTimer prazo(std::chrono::seconds(60 + caixas));
    while (lidas + erros < caixas && !prazo.hasExpired()) {
        QElapsedTimer t;
        t.start();
        const opc::Leitura l = c.GetValue();
        if (!l.resultado.ok()) {
            ++erros;
            continue;
        }
        if (l.texto.isEmpty()) {
            c.AguardaIntervalo(intervalo);
            continue;
        }
        leituraCaixa.push_back(t.nsecsElapsed() / 1e6);
        escreve("0");
        ++lidas;
        QThread::msleep(aleatorio.bounded(20)); // the box's checks and registration
        escreve("1");
    }
    const double segundosCaixas = total.elapsed() / 1000.0;
    const std::vector<double> tempos = plc.tempos();

    // Idle: the PLC has nothing to show.
    const quint64 antes = plc.pedidos();
    QElapsedTimer ocioso;
    ocioso.start();
    while (ocioso.elapsed() < segundosOcioso * 1000) {
        c.GetValue();
        c.AguardaIntervalo(intervalo);
    }
    const double porSegundo = double(plc.pedidos() - antes) / (ocioso.elapsed() / 1000.0);
    c.DesconectarThread();

    double soma = 0;
    for (double t : tempos)
        soma += t;
    std::printf("bench_plc: %d boxes on loopback, poll interval %lld ms\n", lidas, (long long)intervalo.count());
    std::printf("  PLC flag up -> station busy: mean %.1f ms, median %.1f, p95 %.1f, max %.1f ms (%zu boxes)\n",
        tempos.empty() ? 0.0 : soma / double(tempos.size()), percentil(tempos, 0.5), percentil(tempos, 0.95),
        tempos.empty() ? 0.0 : *std::max_element(tempos.begin(), tempos.end()), tempos.size());
    std::printf("  reading one box (flag and 32 characters): median %.2f ms, max %.2f ms\n",
        percentil(leituraCaixa, 0.5),
        leituraCaixa.empty() ? 0.0 : *std::max_element(leituraCaixa.begin(), leituraCaixa.end()));
    std::printf("  boxes per second (0-20 ms of work and 0-80 ms of gap each): %.1f; poll errors: %d\n",
        lidas / segundosCaixas, erros);
    std::printf("  idle: %.1f Modbus requests per second over %d s\n", porSegundo, segundosOcioso);
    return lidas == caixas && erros == 0 ? 0 : 1;
}
