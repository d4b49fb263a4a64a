// The serial path: frames decoded per second by the scale decoder on one core; the CPU a
// 3-second weighing costs with a scale sending at 10 Hz; and boxes per second through the
// serial acquisition (reader packet, pre-label and line lookups, one weighing poll) with a
// weighing time of 0, on the demo plant with the simulated reader and scale on
// pseudo-terminals.
#include "BenchDatabase.h"
#include "CicloStatements.h"
#include "Dialogs.h"
#include "LeituraSerial.h"
#include "Modulo.h"
#include "OrdemProducaoStatements.h"
#include "Query.h"
#include "Resolucao.h"
#include "RotinaBalanca.h"
#include "SerialSim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QThread>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/resource.h>

namespace {

// CPU time of the calling thread alone, so both readings of a difference have to be taken on the
// same thread.
double cpuThreadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system time of all threads since the process started: 1.5 s of user and 0.25 s of
// system time give 1.75. Only differences between two calls are of use.
double cpuProcessSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The reading thread's part of a box's reading, with statements of its own.
class Ciclo
{
public:
    // The callbacks stand in for the station's own: a stop is never requested, and the start of a
    // weighing is ignored.
    Ciclo()
    {
        m_preEtiqueta.setSql(QString::fromUtf8(station::sql::PreEtiquetaLeitor));
        m_linha.setSql(QString::fromUtf8(station::sql::Q_LinhaProducao));
        ciclo.pararPedido = [] { return false; };
        // The lambda keeps this pointer, so a Ciclo must stay where it was built; a copy would
        // still call into the first object's statements.
        ciclo.resolve = [this](double id) { return station::ResolveEtiquetaSerial(m_preEtiqueta, m_linha, id); };
        ciclo.pesagemIniciada = [] {};
    }
    CicloLeitura ciclo;

private:
    db::Query m_preEtiqueta;
    db::Query m_linha;
};

// Runs f on a thread of its own while this thread serves the devices; returns when it ends.
void NaThread(const std::function<void()> &f)
{
    std::unique_ptr<QThread> t(QThread::create(f));
    QEventLoop espera;
    // Connected before the start, so that a very short f cannot finish unnoticed. The signal comes
    // from another thread and is queued for this one, so it is still there if f ends before exec()
    // runs.
    QObject::connect(t.get(), &QThread::finished, &espera, &QEventLoop::quit);
    t->start();
    espera.exec();
    // finished is emitted slightly before the thread has really ended, and destroying a QThread
    // that still runs aborts the program. After this wait the caller can also read what f wrote
    // through references.
    t->wait();
}

// The id is padded with zeros to 10 digits: 1000001101 gives 0000101011000001101R1012%. The last %
// has no digit after it, so arg() leaves it as text.
QString Pacote(qint64 preEtiqueta)
{
    return QStringLiteral("000010101%1R1012%").arg(preEtiqueta, 10, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    modulo::carregar();
    QTextStream out(stdout);
    const int quadros = argc > 1 ? std::atoi(argv[1]) : 5'000'000;

    // 1. Decoding, one core.
    {
        // The settings match the frames below: in E020350 character 1 is the stability mark and
        // characters 2 to 7, 020350, are the weight with three decimals.
        TBalanca b;
        b.setPosicaoInicioPeso(2);
        b.setTamanhoPeso(6);
        b.setCasasDecimaisPeso(3);
        b.setUtilizaEstabilizacaoBalanca(1);
        b.setPosicaoCaracterEstabilizacao(1);
        b.setCaracterPesoEstavel(QStringLiteral("E"));
        // Four kinds of input in turn: marked stable, marked otherwise, without the final carriage
        // return, and with a letter inside the weight. Their number has to stay a power of two, as
        // i & 3 picks the frame.
        const QString frames[] = {QStringLiteral("E020350\r"), QStringLiteral("I020347\r"), QStringLiteral("E020353"),
            QStringLiteral("I02035X\r")};
        double soma = 0;
        const double cpu0 = cpuThreadSeconds();
        QElapsedTimer relogio;
        relogio.start();
        for (int i = 0; i < quadros; ++i) {
            b.processarString(frames[i & 3]);
            // Using each result, and printing the sum, keeps the compiler from dropping the work.
            soma += double(b.Peso());
        }
        const double s = relogio.nsecsElapsed() / 1e9;
        // Wall time and CPU time are reported apart, as they differ when other processes take the
        // core.
        const double cpu = cpuThreadSeconds() - cpu0;
        out << "processarString: " << quadros << " frames in " << QString::number(s, 'f', 3)
            << " s: " << QString::number(quadros / s / 1e6, 'f', 2) << " million frames/s; "
            << QString::number(quadros / cpu / 1e6, 'f', 2) << " million per CPU second (checksum "
            << QString::number(soma, 'f', 0) << ")\n";
        out.flush();
    }

    BenchDatabase bench(QStringLiteral("bench_serial_%1").arg(QCoreApplication::applicationPid()));
    // Collects the messages in a list instead of waiting for someone to answer them; the list is
    // printed if the set-up is refused.
    ui::RecordingDialogs dialogos;
    ui::Dialogs::setInstance(&dialogos);
    sim::PtyPair leitorPty;
    sim::PtyPair balancaPty;
    // The station's reader and scale ports become the slave ends of the two pseudo-terminals, with
    // the simulators on the other ends. This has to be stored before VerificarPerifericos is
    // called.
    bench.exec(
        QStringLiteral("update trumo_pcp.parametro_balanca set porta_leitor = '%1' where estacao = 'DEMO-ESTACAO';"
                       "update trumo_pcp.parametro_balanca_item set porta = '%2' where id_parametro_balanca_item = 1;"
                       "update trumo_pcp.linha_producao set timeout_pesagem = 3000 where id_linha_producao = 1;")
            .arg(leitorPty.slavePath(), balancaPty.slavePath()));
    sim::ReaderSim leitor;
    leitor.attach(&leitorPty);
    // One frame every 100 ms, which is the 10 Hz of the measurement; the weight is in grams.
    sim::ScaleSim balanca(sim::FrameLayout(), 100);
    balanca.attach(&balancaPty);
    balanca.setWeight(20350);
    balanca.start();

    // Declared before the acquisition that uses it, so it is destroyed after it.
    DispositivosSerial dispositivos;
    LeituraSerial serial(dispositivos);
    if (!serial.VerificarPerifericos(1, QStringLiteral("DEMO-ESTACAO"))) {
        out << "set-up refused: " << dialogos.shown.join(QStringLiteral(" / ")) << "\n";
        return 1;
    }

    // 2. One 3-second weighing with the scale at 10 Hz.
    {
        double cpuLeitura = 0;
        ResultadoLeitura r;
        // The timer fires in the event loop inside NaThread, so the label arrives about 50 ms into
        // the measurement. The wall time printed includes that delay.
        QTimer::singleShot(50, &leitor, [&] { leitor.sendPacket(Pacote(1000001101)); });
        const double cpu0 = cpuProcessSeconds();
        QElapsedTimer relogio;
        relogio.start();
        NaThread([&] {
            // Built inside the thread that uses its statements, and before t0, so that preparing
            // them does not count as reading time.
            Ciclo c;
            const double t0 = cpuThreadSeconds();
            r = serial.GetValue(c.ciclo);
            cpuLeitura = cpuThreadSeconds() - t0;
        });
        const double s = relogio.nsecsElapsed() / 1e9;
        const double cpu = cpuProcessSeconds() - cpu0;
        out << "3-second weighing at 10 Hz: " << r.leitura << " " << r.vERRO.texto << " in "
            << QString::number(s, 'f', 3) << " s; reading thread CPU " << QString::number(cpuLeitura * 1000, 'f', 2)
            << " ms (" << QString::number(100 * cpuLeitura / s, 'f', 3)
            << " % of a core); whole process (devices, simulator, "
            << "event loop) " << QString::number(cpu * 1000, 'f', 1) << " ms ("
            << QString::number(100 * cpu / s, 'f', 2) << " %)\n";
        out.flush();
    }

    // 3. Boxes per second with a weighing time of 0: the labels are all read at once and the
    // acquisition takes them one after the other.
    {
        // A fast scale, so that frames also come between the boxes.
        balanca.stop();
        // The slow scale is stopped first because both write to the same pseudo-terminal and their
        // frames would mix.
        sim::ScaleSim rapida(sim::FrameLayout(), 1);
        rapida.attach(&balancaPty);
        rapida.setWeight(20350);
        rapida.start();
        const int caixas = 200;
        // Creates the ids 1000100001 to 1000100200, the same ones the loop below sends, so that
        // each label is found.
        bench.exec(
            QStringLiteral("update trumo_pcp.linha_producao set timeout_pesagem = 0 where id_linha_producao = 1;"
                           "insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, "
                           "sequencial_produto) "
                           "select 1000100000 + g, 1, '10101', 1 from generate_series(1, %1) g;")
                .arg(caixas));
        for (int i = 1; i <= caixas; ++i)
            leitor.sendPacket(Pacote(1000100000 + i));
        QElapsedTimer relogio;
        int boas = 0;
        const double cpu0 = cpuProcessSeconds();
        relogio.start();
        NaThread([&] {
            Ciclo c;
            for (int i = 0; i < caixas; ++i) {
                serial.ZeraLeituras();
                const ResultadoLeitura r = serial.GetValue(c.ciclo);
                // A box counts as good only without an error and with the simulated weight at the
                // end of the reading. Misses do not stop the run; they show as a lower count in
                // the report.
                if (r.vERRO.isEmpty() && r.leitura.endsWith(QStringLiteral("20350g")))
                    ++boas;
            }
        });
        // Includes starting the thread and building its statements once, spread over the 200
        // boxes: 0.5 s would read as 400 boxes/s and 2.50 ms a box.
        const double s = relogio.nsecsElapsed() / 1e9;
        const double cpu = cpuProcessSeconds() - cpu0;
        out << "acquisition with timeout_pesagem 0: " << caixas << " boxes (" << boas << " with weight) in "
            << QString::number(s, 'f', 3) << " s: " << QString::number(caixas / s, 'f', 0) << " boxes/s, "
            << QString::number(1000 * s / caixas, 'f', 2) << " ms a box; process CPU " << QString::number(cpu, 'f', 3)
            << " s\n";
    }
    // dialogos is a local object, so the global pointer to it is cleared before it goes away.
    ui::Dialogs::setInstance(nullptr);
    return 0;
}
