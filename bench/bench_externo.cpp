// The station as a line controller in another process sees it: the stand-in host runs the
// station headless on the demo workstation (line 3, "Torfresma", monitor on, grid refreshing,
// every registered box's label printed to a raw TCP printer sink), and this program is the
// controller, sending one box at a time and waiting for each reply before the next. The day is
// run twice, each on a station and scratch database of its own: labels on, then labels off.
//
// Prints send-to-reply latency (median, p95, p99), boxes per second, the time per box near box
// 100 of the day and at its end, the statements and commits the box costs on the server
// (pg_stat_statements, pg_stat_database), the server's own time per box and the ratio of the
// station's median to it, the statements that take the server's time, the labels still waiting
// for the printer, and the station process's resident memory: its growth per 1,000 boxes with the
// printer slower than the line (labels on) and with the printer absent (labels off).
//
//   bench_externo [N] [--no-printer-sink | --printer-sink-only] [--keep-cpus-busy] [--all-statements] [--latencies
//   FILE]
//     N boxes in the day (10,000); the first 20 are the warm-up and are not in the figures.
//     --no-printer-sink: only the labels-off day (the workstation's printer is a port nobody
//     listens on, so every label job ends at once); --printer-sink-only: only the labels-on day.
//     --keep-cpus-busy: spinners at nice 19 on every processor, so that none sleeps between boxes
//     (a virtual machine's idle processors are slow to wake: the figure with and without shows it).
//     --all-statements: every statement, not only the twelve that
//     take the most time. --latencies: every box's send time and send-to-reply time, as CSV.
//
// Needs the private cluster (eval "$(scripts/pg --env)"); the server figures need
// pg_stat_statements, which `scripts/pg --stats` loads.
#include "BenchDatabase.h"
#include "BenchPrinter.h"
#include "GeraEtiquetaProducao.h"
#include "LeituraLinha.h"
#include "Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

quint16 portaLivre()
{
    QTcpServer livre;
    livre.listen(QHostAddress::LocalHost, 0);
    return livre.serverPort();
}

QVariant valor(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

struct Servidor
{
    bool medido = false;
    double chamadas = 0; // statements executed
    double ms = 0; // planning and execution
    double grade = 0; // of which the grid query, ms
    QStringList principais; // where the time goes
};

// What pg_stat_statements saw in this database since its reset.
Servidor servidor(QSqlDatabase &db, double caixas, bool todas)
{
    Servidor s;
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("select calls, total_plan_time + total_exec_time, regexp_replace(query, '\\s+', ' ', 'g') "
                           "  from pg_stat_statements s join pg_database d on d.oid = s.dbid "
                           " where d.datname = current_database() and query !~* 'pg_stat_statements|pg_stat_database' "
                           " order by 2 desc")))
        return s;
    s.medido = true;
    while (q.next()) {
        const double chamadas = q.value(0).toDouble();
        const double ms = q.value(1).toDouble();
        const QString texto = q.value(2).toString();
        s.chamadas += chamadas;
        s.ms += ms;
        if (texto.contains(QLatin1String("from trumo_pcp.producao_automatica r "))
            && texto.contains(QLatin1String("offset")))
            s.grade += ms;
        if (s.principais.size() < (todas ? 1000 : 12))
            s.principais << QStringLiteral("%1 ms/box  %2 calls/box  %3 ms/call  %4")
                                .arg(ms / caixas, 6, 'f', 3)
                                .arg(chamadas / caixas, 5, 'f', 2)
                                .arg(chamadas > 0 ? ms / chamadas : 0, 6, 'f', 3)
                                .arg(texto.left(90));
    }
    return s;
}

// What one statement costs at the least from this machine's client to its server: a prepared
// statement through the module's statement class, on a session already open.
double idaEVoltaMs()
{
    db::Query q;
    q.setSql(QStringLiteral("select cast(:v as numeric) as v"));
    std::vector<double> ms;
    for (int i = 0; i < 3000; ++i) {
        QElapsedTimer t;
        t.start();
        q.setReal(QStringLiteral("v"), i);
        q.open();
        q.field(0);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return percentile(ms, 0.5);
}

double commits(QSqlDatabase &db)
{
    return valor(db, QStringLiteral("select xact_commit from pg_stat_database where datname = current_database()"))
        .toDouble();
}

double mediana(const std::vector<double> &v, size_t de, size_t ate)
{
    if (de >= ate || ate > v.size())
        return 0;
    return percentile(std::vector<double>(v.begin() + std::ptrdiff_t(de), v.begin() + std::ptrdiff_t(ate)), 0.5);
}

struct Resultado
{
    double mediana = 0, p99 = 0, caixasPorSegundo = 0;
    double crescimentoMb = 0, crescimentoSegundaMb = 0; // per 1,000 boxes
};

// One day of boxes against a station of its own, on a scratch database of its own.
Resultado rodada(int caixas, bool sink, bool todas, const QString &arquivoLatencias)
{
    constexpr int aquecimento = 20;
    Resultado r;

    QTemporaryDir temp;
    BenchDatabase bench(
        QStringLiteral("bench_externo_%1_%2").arg(QCoreApplication::applicationPid()).arg(sink ? "on" : "off"));
    QSqlDatabase &db = bench.db();
    const bool estatisticas = valor(db, QStringLiteral("show shared_preload_libraries"))
                                  .toString()
                                  .contains(QLatin1String("pg_stat_statements"));
    if (estatisticas)
        bench.exec(QStringLiteral("create extension if not exists pg_stat_statements"));

    const double idaEVolta = idaEVoltaMs();

    std::unique_ptr<BenchPrinter> impressora;
    quint16 portaImpressora = portaLivre();
    if (sink) {
        impressora = std::make_unique<BenchPrinter>();
        portaImpressora = impressora->port();
    }
    const quint16 porta = portaLivre();
    // A plant's database has its history: the ten days before, as many boxes a day, on the same
    // generic order (its item's completion check counts them all).
    bench.exec(QStringLiteral(R"(
        insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, sequencial_produto,
                                            peso_liquido, data_criacao)
        select 3000000000 + g, 3, codigo_produto, sequencial_produto, peso_liquido,
               localtimestamp(0) - (g / %1 + 1) * interval '1 day'
          from trumo_ven.produto, generate_series(0, 10 * %1 - 1) g where codigo_produto = '20201';
        insert into trumo_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,
                                            quantidade, tara_total, producao, id_tabela_pcp, id_item_tabela_pcp,
                                            id_linha_producao, data_criacao)
        select 100000 + 10 * %1 - g, lpad(g::text, 11, '0'), current_date - (g / %1 + 1), 3, 15, 8, 0.8, 1, 1003, 2003, 3,
               localtimestamp(0) - (g / %1 + 1) * interval '1 day'
          from generate_series(0, 10 * %1 - 1) g;
        insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                                   id_lote_entrada, data_producao, data_criacao, string_plc,
                                                   mensagem_erro, id_tabela_pcp)
        select 100000 + 10 * %1 - g, 3, 3000000000 + g, 100000 + 10 * %1 - g, current_date - (g / %1 + 1),
               localtimestamp(0) - (g / %1 + 1) * interval '1 day', '', 'Gerado Lote Entrada', 1003
          from generate_series(0, 10 * %1 - 1) g;
        -- identifiers grow with time: today's come after the history's
        select setval('trumo_pcp.sq_producao_automatica', 200000 + 10 * %1);
        select setval('trumo_pcp.sq_lote_entrada', 200000 + 10 * %1);)")
                   .arg(caixas));
    bench.exec(QStringLiteral(R"(
        insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, sequencial_produto, peso_liquido)
        select 2000000000 + g, 3, codigo_produto, sequencial_produto, peso_liquido
          from trumo_ven.produto, generate_series(1, %1) g where codigo_produto = '20201';
        update trumo_pcp.item_tabela_pcp set quantidade_produzir = 99999999 where id_item_tabela_pcp = 2003;
        update trumo_pcp.linha_producao set port_automatizacao = %2 where id_linha_producao = 3;
        update trumo_pcp.parametro_balanca set porta_impressora_1 = 'tcp://127.0.0.1:%3' where estacao = 'DEMO-ESTACAO';
        analyze;)")
                   .arg(caixas)
                   .arg(porta)
                   .arg(portaImpressora));

    // The station: the stand-in host, headless, on the demo workstation.
    QProcess estacao;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ClientName"), QStringLiteral("DEMO-ESTACAO"));
    env.insert(QStringLiteral("TMPDIR"), temp.path()); // the thread's log file and label files
    estacao.setProcessEnvironment(env);
    estacao.setStandardOutputFile(QProcess::nullDevice());
    estacao.setStandardErrorFile(temp.filePath(QStringLiteral("estacao.err")));
    const QString conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                 .arg(db.hostName())
                                 .arg(db.port())
                                 .arg(db.userName(), db.databaseName());
    estacao.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trumo_host")),
        {QStringLiteral("--db"), conninfo, QStringLiteral("--headless"), QStringLiteral("--line"), QStringLiteral("3"),
            QStringLiteral("--start"), QStringLiteral("--grid-at-end"), QStringLiteral("--run-seconds"),
            QStringLiteral("100000")});
    if (!estacao.waitForStarted(10000)) {
        out() << "trumo_host not started: " << estacao.errorString() << Qt::endl;
        std::exit(1);
    }
    const qint64 pid = estacao.processId();

    QTcpSocket controlador;
    QElapsedTimer espera;
    espera.start();
    for (;;) {
        controlador.connectToHost(QHostAddress::LocalHost, porta);
        if (controlador.waitForConnected(1000))
            break;
        controlador.abort();
        if (espera.hasExpired(30000) || estacao.state() == QProcess::NotRunning) {
            QFile erro(temp.filePath(QStringLiteral("estacao.err")));
            erro.open(QIODevice::ReadOnly);
            out() << "the station does not listen on port " << porta << ":\n" << erro.readAll().right(2000) << Qt::endl;
            std::exit(1);
        }
        QThread::msleep(100);
    }

    std::vector<double> ms, enviadas; // per box: send to reply; when it was sent (ms since the start)
    ms.reserve(size_t(caixas));
    QElapsedTimer relogio;
    relogio.start();
    int registradas = 0, rejeitadas = 0, semResposta = 0;
    QString primeiraRejeicao;
    double memoriaAntes = 0, memoriaMeio = 0, commitsAntes = 0;
    int etiquetasAntes = 0;
    const int meio = caixas / 2 + 1;
    QElapsedTimer total;
    for (int i = 1; i <= caixas; ++i) {
        if (i == aquecimento + 1) {
            // Backends report their commits when they go idle, at most once a second, and an idle
            // backend within ten seconds: wait for the warm-up's to be in before counting.
            QThread::msleep(11000);
            memoriaAntes = residentMb(pid);
            etiquetasAntes = impressora ? impressora->jobs() : 0;
            commitsAntes = commits(db);
            if (estatisticas)
                valor(db,
                    QStringLiteral("select pg_stat_statements_reset(0, (select oid from pg_database where "
                                   "datname = current_database()), 0)"));
            total.start();
        }
        if (i == meio) {
            // By now the monitor holds its 5,000 lines: what grows after this point is not bounded.
            memoriaMeio = residentMb(pid);
        }
        const QString leitura
            = QStringLiteral("000020201%1R1008%%2g").arg(2000000000 + i, 10, 10, QLatin1Char('0')).arg(15600 + i % 300);
        QElapsedTimer t;
        t.start();
        enviadas.push_back(double(relogio.nsecsElapsed()) / 1e6);
        controlador.write(ParaAnsi(leitura));
        controlador.waitForBytesWritten(5000);
        QByteArray resposta;
        if (controlador.waitForReadyRead(5000))
            resposta = controlador.readAll();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i <= aquecimento)
            continue;
        if (resposta.startsWith("200"))
            ++registradas;
        else if (resposta.isEmpty())
            ++semResposta;
        else if (++rejeitadas == 1)
            primeiraRejeicao = QString::fromLatin1(resposta);
    }
    const double segundos = double(total.nsecsElapsed()) / 1e9;
    if (!arquivoLatencias.isEmpty()) {
        QFile f(arquivoLatencias);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream csv(&f);
            csv << "box,sent_ms,reply_ms\n";
            for (size_t i = 0; i < ms.size(); ++i)
                csv << i + 1 << ',' << enviadas[i] << ',' << ms[i] << '\n';
        }
    }
    const double memoriaDepois = residentMb(pid);
    const int etiquetasTotal = impressora ? impressora->jobs() : 0;
    const int etiquetas = etiquetasTotal - etiquetasAntes;
    controlador.disconnectFromHost();

    // The station's sessions report their last commits as they end.
    estacao.terminate();
    if (!estacao.waitForFinished(10000)) {
        estacao.kill();
        estacao.waitForFinished(5000);
    }
    QThread::msleep(1500);
    const double medidas = caixas - aquecimento;
    const double commitsPorCaixa = (commits(db) - commitsAntes) / medidas;
    const Servidor s = estatisticas ? servidor(db, medidas, todas) : Servidor();

    const std::vector<double> medido(ms.begin() + aquecimento, ms.end());
    const double med = percentile(medido, 0.5);
    out() << QStringLiteral("Torfresma line from a controller in another process: %1 boxes after %2 of warm-up "
                            "(%3 registered, %4 rejected, %5 without reply)\n")
                 .arg(medidas)
                 .arg(aquecimento)
                 .arg(registradas)
                 .arg(rejeitadas)
                 .arg(semResposta);
    if (!primeiraRejeicao.isEmpty())
        out() << "  first rejection: " << primeiraRejeicao << "\n";
    out() << QStringLiteral("  send to reply: median %1 ms, p95 %2 ms, p99 %3 ms, max %4 ms (p99 / median %5)\n")
                 .arg(med, 0, 'f', 2)
                 .arg(percentile(medido, 0.95), 0, 'f', 2)
                 .arg(percentile(medido, 0.99), 0, 'f', 2)
                 .arg(percentile(medido, 1.0), 0, 'f', 2)
                 .arg(med > 0 ? percentile(medido, 0.99) / med : 0, 0, 'f', 2);
    out() << QStringLiteral("  throughput: %1 boxes/s\n").arg(medidas / segundos, 0, 'f', 1);
    const double perto100 = mediana(ms, 50, 150);
    const double fim = mediana(ms, ms.size() - 100, ms.size());
    out() << QStringLiteral("  scale of the day: median of boxes 51-150 %1 ms, of the last 100 boxes (to box %2) %3 ms "
                            "(%4 %)\n")
                 .arg(perto100, 0, 'f', 2)
                 .arg(caixas)
                 .arg(fim, 0, 'f', 2)
                 .arg(perto100 > 0 ? 100.0 * (fim - perto100) / perto100 : 0, 0, 'f', 1);
    out() << QStringLiteral("  commits per box: %1 (pg_stat_database.xact_commit)\n").arg(commitsPorCaixa, 0, 'f', 2);
    if (s.medido) {
        const double porCaixa = s.ms / medidas;
        out() << QStringLiteral("  statements per box: %1 (pg_stat_statements, every session of the station)\n")
                     .arg(s.chamadas / medidas, 0, 'f', 2);
        out() << QStringLiteral("  server time per box: %1 ms (grid refreshes %2 ms of it); station median / server "
                                "time: %3\n")
                     .arg(porCaixa, 0, 'f', 3)
                     .arg(s.grade / medidas, 0, 'f', 3)
                     .arg(porCaixa > 0 ? med / porCaixa : 0, 0, 'f', 2);
        out() << "  where the server's time goes:\n";
        for (const QString &l : s.principais)
            out() << "    " << l << "\n";
    } else {
        out() << "  server time: not measured (pg_stat_statements is not loaded: scripts/pg --stats)\n";
    }
    // The labels the printer has not taken yet wait in the ledger, in the database, not in memory.
    const int naFila = sink ? registradas + aquecimento - etiquetasTotal : 0;
    if (sink)
        out() << QStringLiteral("  labels: %1 printed to the TCP sink during the measured boxes (%2 per second), %3 "
                                "waiting at the end\n")
                     .arg(etiquetas)
                     .arg(etiquetas / segundos, 0, 'f', 2)
                     .arg(naFila);
    const double crescimento = memoriaDepois - memoriaAntes;
    const double segundaMetade = memoriaDepois - memoriaMeio;
    out() << QStringLiteral("  station resident memory: %1 MB after warm-up, %2 MB at box %3, %4 MB after the run\n"
                            "    growth %5 MB over the run, %6 MB over the second half: %7 MB per 1,000 boxes (%8 in "
                            "the second half)\n")
                 .arg(memoriaAntes, 0, 'f', 1)
                 .arg(memoriaMeio, 0, 'f', 1)
                 .arg(meio)
                 .arg(memoriaDepois, 0, 'f', 1)
                 .arg(crescimento, 0, 'f', 2)
                 .arg(segundaMetade, 0, 'f', 2)
                 .arg(crescimento * 1000.0 / medidas, 0, 'f', 2)
                 .arg(segundaMetade * 1000.0 / (caixas - meio), 0, 'f', 2);
    out() << QStringLiteral("  floor: one prepared statement from a client here to the server takes %1 ms (median); "
                            "%2 statements a box take %3 ms\n")
                 .arg(idaEVolta, 0, 'f', 3)
                 .arg(s.medido ? s.chamadas / medidas : 0, 0, 'f', 1)
                 .arg(s.medido ? idaEVolta * s.chamadas / medidas : 0, 0, 'f', 2);
    out().flush();
    r.mediana = med;
    r.p99 = percentile(medido, 0.99);
    r.caixasPorSegundo = medidas / segundos;
    r.crescimentoMb = crescimento * 1000.0 / medidas;
    r.crescimentoSegundaMb = segundaMetade * 1000.0 / (caixas - meio);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("linha_sim.*=false"));
    int caixas = 10000;
    bool comEtiquetas = true, semEtiquetas = true;
    bool todas = false;
    bool ocupadas = false;
    QString arquivoLatencias;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--latencies") && i + 1 < argc) {
            arquivoLatencias = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        if (!std::strcmp(argv[i], "--no-printer-sink"))
            comEtiquetas = false;
        else if (!std::strcmp(argv[i], "--printer-sink-only"))
            semEtiquetas = false;
        else if (!std::strcmp(argv[i], "--all-statements"))
            todas = true;
        else if (!std::strcmp(argv[i], "--keep-cpus-busy"))
            ocupadas = true;
        else
            caixas = std::max(200, std::atoi(argv[i]));
    }
    // A processor that goes idle between boxes is slow to wake on a virtual machine; spinners at the
    // lowest priority keep every processor awake without taking time from anyone else.
    std::vector<std::unique_ptr<QProcess>> fiandeiros;
    if (ocupadas) {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            fiandeiros.push_back(std::make_unique<QProcess>());
            fiandeiros.back()->start(QStringLiteral("nice"),
                {QStringLiteral("-n"), QStringLiteral("19"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("while :; do :; done")});
        }
        out() << "(" << fiandeiros.size() << " spinners at nice 19 keep the processors out of idle)\n";
    }
    std::optional<Resultado> com, sem;
    if (comEtiquetas) {
        out() << "== labels on: every box's label printed to a TCP printer sink\n";
        com = rodada(caixas, true, todas, arquivoLatencias);
    }
    if (semEtiquetas) {
        out() << "== labels off: nobody listens on the printer's port (a printer that is absent)\n";
        sem = rodada(caixas, false, todas, comEtiquetas ? QString() : arquivoLatencias);
    }
    if (com && sem)
        out() << QStringLiteral("side by side (labels on / off): %1 / %2 boxes/s, median %3 / %4 ms, p99 %5 / %6 ms, "
                                "station memory growth %7 / %8 MB per 1,000 boxes (second half %9 / %10 MB)\n")
                     .arg(com->caixasPorSegundo, 0, 'f', 1)
                     .arg(sem->caixasPorSegundo, 0, 'f', 1)
                     .arg(com->mediana, 0, 'f', 2)
                     .arg(sem->mediana, 0, 'f', 2)
                     .arg(com->p99, 0, 'f', 2)
                     .arg(sem->p99, 0, 'f', 2)
                     .arg(com->crescimentoMb, 0, 'f', 2)
                     .arg(sem->crescimentoMb, 0, 'f', 2)
                     .arg(com->crescimentoSegundaMb, 0, 'f', 2)
                     .arg(sem->crescimentoSegundaMb, 0, 'f', 2);
    out().flush();
    for (auto &f : fiandeiros) {
        f->kill();
        f->waitForFinished(5000);
    }
    return 0;
}
