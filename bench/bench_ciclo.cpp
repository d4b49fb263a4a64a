// The "Torfresma" path under load: 5,000 boxes sent one after the other by a controller on
// loopback, each answered before the next. Prints the time from message sent to reply received
// (median, 99th percentile), boxes per second, statements per box (the station's and the grid
// refresh after every box) and the process's resident memory before and after.
#include "BenchDatabase.h"
#include "GeraEtiquetaProducao.h"
#include "JanelaTeste.h"
#include "LeituraLinha.h"
#include "Modulo.h"
#include "ProducaoAutomatizada.h"
#include "Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

namespace {
// The station and the controller's socket share this thread, so the wait runs an event loop: a
// blocking read on the socket would keep the station from handling the message. Returns whatever
// has arrived at the first readyRead, or an empty array after ms milliseconds.
QByteArray esperaResposta(QTcpSocket &s, int ms)
{
    QEventLoop loop;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&s, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&limite, &QTimer::timeout, &loop, &QEventLoop::quit);
    limite.start(ms);
    // Data that is already here may bring no further readyRead, and the loop would then sit out
    // the whole limit.
    if (!s.bytesAvailable())
        loop.exec();
    return s.readAll();
}
} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which chooses its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    modulo::carregar();
    const int caixas = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int aquecimento = 50;
    QTextStream out(stdout);

    BenchDatabase bench(QStringLiteral("bench_ciclo_%1").arg(QCoreApplication::applicationPid()));
    quint16 porta;
    {
        // Port 0 makes the system choose a free port. The block closes this server again so that
        // the station can listen on the same number.
        QTcpServer livre;
        livre.listen(QHostAddress::LocalHost, 0);
        porta = livre.serverPort();
    }
    // One row per box, warm-up included, with ids from 2000000001 upwards: the same ids the loop
    // below writes into its messages. The analyze gives the planner statistics on the new rows.
    bench.exec(QStringLiteral(R"(
        insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, sequencial_produto, peso_liquido)
        select 2000000000 + g, 3, codigo_produto, sequencial_produto, peso_liquido
          from trumo_ven.produto, generate_series(1, %1) g where codigo_produto = '20201';
        update trumo_pcp.item_tabela_pcp set quantidade_produzir = 99999999 where id_item_tabela_pcp = 2003;
        update trumo_pcp.linha_producao set port_automatizacao = %2 where id_linha_producao = 3;
        analyze;)")
                   .arg(caixas + aquecimento)
                   .arg(porta));

    // Declared after bench, so it is destroyed first, while the scratch database still exists.
    TF_ProducaoAutomatizada janela;
    const JanelaTeste teste(janela);
    janela.show();
    QApplication::processEvents();
    teste.escolheLinha(3.0);
    teste.btnInicio()->click();
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, porta);
    if (!controlador.waitForConnected(5000)) {
        out << "could not connect to the station: " << controlador.errorString() << " (" << teste.btnInicio()->text()
            << ", listening " << teste.dispositivos()->ssServerAutomatizacao->isListening() << " "
            << teste.dispositivos()->ssServerAutomatizacao->serverPort() << "/" << porta << ")\n";
        return 1;
    }
    // The socket counts as connected once the system has completed the handshake, but the server
    // takes the client in only when events run. Up to 50 turns of 20 ms, about a second, give it
    // that chance.
    for (int i = 0; i < 50 && teste.dispositivos()->ssServerAutomatizacao->clientCount() == 0; ++i)
        esperaResposta(controlador, 20);

    std::vector<double> ms;
    ms.reserve(size_t(caixas));
    // The station's own time, from the message's arrival to its reply going out.
    std::vector<double> estacao;
    bool medindo = false;
    // Runs inside esperaResposta's event loop. The flag keeps the warm-up's replies out of the
    // station's samples.
    QObject::connect(teste.dispositivos()->ssServerAutomatizacao, &ControllerServer::replied, [&](qint64 ns) {
        if (medindo)
            estacao.push_back(double(ns) / 1e6);
    });
    int ok = 0, rejeitadas = 0, semResposta = 0;
    double memoriaAntes = 0;
    quint64 instrucoesAntes = 0;
    QElapsedTimer total;
    for (int i = 1; i <= caixas + aquecimento; ++i) {
        // At box 51 the warm-up is over: the memory, statement and time baselines are taken
        // together, just before the first measured box.
        if (i == aquecimento + 1) {
            memoriaAntes = residentMb();
            instrucoesAntes = db::Query::statementCount();
            total.start();
            medindo = true;
        }
        // The first arg fills %1 with the id padded to ten digits, the second fills %2 and leaves
        // the other percent sign in the text. Box 51 sends "0000202012000000051R1008%15651g"; the
        // last number cycles through 15600 to 15899.
        const QString leitura
            = QStringLiteral("000020201%1R1008%%2g").arg(2000000000 + i, 10, 10, QLatin1Char('0')).arg(15600 + i % 300);
        QElapsedTimer t;
        t.start();
        controlador.write(ParaAnsi(leitura));
        const QByteArray resposta = esperaResposta(controlador, 5000);
        const double decorrido = double(t.nsecsElapsed()) / 1e6;
        if (i <= aquecimento)
            continue;
        // A box without a reply still leaves a sample, of about the 5000 ms limit, so timeouts
        // show in the percentiles.
        ms.push_back(decorrido);
        if (resposta.startsWith("200"))
            ++ok;
        else if (resposta.isEmpty())
            ++semResposta;
        else
            ++rejeitadas;
    }
    // Time and statements are read before processEvents, so work still pending in the event queue
    // enters neither figure.
    const double segundos = double(total.nsecsElapsed()) / 1e9;
    const quint64 instrucoes = db::Query::statementCount() - instrucoesAntes;
    QApplication::processEvents();
    const double memoriaDepois = residentMb();
    teste.btnInicio()->click();
    janela.close();
    // The label jobs still queued end before the scratch database goes.
    labels::TGeraEtiquetaTesteira::TerminaTodas();
    labels::TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(30000));

    out << QStringLiteral("Torfresma path, %1 boxes (%2 registered, %3 rejected, %4 without reply)\n")
               .arg(caixas)
               .arg(ok)
               .arg(rejeitadas)
               .arg(semResposta);
    // These samples come from the replied signal, so their number can differ from the number of
    // boxes; with none at all, percentile gives 0.
    out << QStringLiteral("  message received to reply sent (station): median %1 ms, p99 %2 ms\n")
               .arg(percentile(estacao, 0.5), 0, 'f', 2)
               .arg(percentile(estacao, 0.99), 0, 'f', 2);
    out << QStringLiteral("  message sent to reply read (controller): median %1 ms, p99 %2 ms\n")
               .arg(percentile(ms, 0.5), 0, 'f', 2)
               .arg(percentile(ms, 0.99), 0, 'f', 2);
    out << QStringLiteral("  throughput: %1 boxes/s\n").arg(double(caixas) / segundos, 0, 'f', 1);
    // The counter belongs to this process, which also runs the window, so the station's statements
    // and the grid's are counted together.
    out << QStringLiteral("  statements per box: %1 (with the grid refresh after each box)\n")
               .arg(double(instrucoes) / caixas, 0, 'f', 1);
    out << QStringLiteral("  resident memory: %1 MB after warm-up, %2 MB after the run (growth %3 MB)\n")
               .arg(memoriaAntes, 0, 'f', 1)
               .arg(memoriaDepois, 0, 'f', 1)
               .arg(memoriaDepois - memoriaAntes, 0, 'f', 2);
    return 0;
}
