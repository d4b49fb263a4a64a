// The shift panel's statements with a busy day: 20,000 station records today (and ten earlier
// days of history, 20,000 a day), two boxes in three registered with a weight around 20 kg. Times the panel's
// whole read (records by hour and code, items, the histogram of the first item) for one line and
// for every line, and a full refresh of the panel with its charts drawn.
#include "BenchDatabase.h"
#include "Modulo.h"
#include "PainelTurno.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is built, so this has to be set before
    // that line; the benchmark then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    modulo::carregar();
    // The SQL below divides by this number, so it has to be above zero.
    const int porDia = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rodadas = 30;
    QTextStream out(stdout);

    // The process id in the name keeps two runs at the same time apart.
    BenchDatabase bench(QStringLiteral("bench_painel_%1").arg(QCoreApplication::applicationPid()));
    // Row g falls (g - 1) / N days back and is spread evenly within its day. With N = 20000, rows
    // 1 to 20000 are today's, 4.32 s apart from midnight on, and row 20001 is yesterday's first.
    // Accepted boxes are those where g is not a multiple of 3, and this test comes first in the
    // message too: row 50 is accepted although it has no pre-label, while row 150 gets ERROR_0004.
    bench.exec(QStringLiteral(R"(
        insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, peso_liquido)
        select 5000000000 + g, 1 + g % 4, '10101', 20 from generate_series(1, %1 * 11) g;
        insert into trumo_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, tara_total, quantidade,
                                            id_tabela_pcp, id_item_tabela_pcp, sequencial_produto,
                                            id_linha_producao, producao)
        select 7000000000 + g, lpad(g::text, 11, '0'), round((19.2 + random() * 1.6)::numeric, 3), 1, 12,
               1001, 2001, 1, 1 + g % 4, 1
          from generate_series(1, %1 * 11) g where g % 3 <> 0;
        insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                                   id_lote_entrada, data_criacao, mensagem_erro)
        select 9000000000 + g, 1 + g % 4,
               case when g % 50 = 0 then null else 5000000000 + g end,
               case when g % 3 <> 0 then 7000000000 + g end,
               current_date - ((g - 1) / %1) * interval '1 day' + ((g - 1) % %1) * interval '1 day' / %1,
               case when g % 3 <> 0 then 'Gerado Lote Entrada' when g % 50 = 0
                    then 'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)'
                    when g % 7 = 0 then 'ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)'
                    else 'ERROR_0008: Peso abaixo do permitido' end
          from generate_series(1, %1 * 11) g;
        analyze;)")
                   .arg(porDia));

    const QDate hoje = QDate::currentDate();
    for (const double linha : {1.0, 0.0}) {
        // Opening the panel: the whole day is read.
        std::vector<double> abrir;
        int aceitas = 0;
        for (int i = 0; i < rodadas; ++i) {
            // A new object each round, so that no round can profit from what an earlier one read.
            station::TConsultaTurno consulta;
            QElapsedTimer t;
            t.start();
            const station::ResumoTurno r = consulta.Resumo(linha, hoje);
            // front() on an empty list is undefined, hence the test; the histogram counts as part
            // of the opening time.
            if (!r.itens.empty())
                station::HistogramaDoItem(r.itens.front());
            abrir.push_back(double(t.nsecsElapsed()) / 1e6);
            // Taken before this pass inserts its own boxes, so the printed count leaves those out.
            aceitas = r.aceitas;
        }
        // Refreshing it while boxes come: each refresh reads the boxes registered since.
        station::TConsultaTurno consulta;
        // This first read of the whole day is left untimed, so that the rounds below measure
        // refreshes only.
        consulta.Resumo(linha, hoje);
        std::vector<double> ms;
        for (int i = 0; i < rodadas; ++i) {
            bench.exec(
                QStringLiteral("insert into trumo_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, "
                               "tara_total, quantidade, id_tabela_pcp, id_item_tabela_pcp, sequencial_produto, "
                               "id_linha_producao, producao) values (%1, 'N%1', 20.1, 1, 12, 1001, 2001, 1, 1, 1);"
                               "insert into trumo_pcp.producao_automatica (id_producao_automatica, "
                               "id_linha_producao, id_lote_entrada, data_criacao, mensagem_erro) values "
                               "(%2, 1, %1, localtimestamp, 'Gerado Lote Entrada')")
                    .arg(7900000000LL + i + (linha == 0 ? 1000 : 0))
                    .arg(9900000000LL + i + (linha == 0 ? 1000 : 0)));
            QElapsedTimer t;
            t.start();
            const station::ResumoTurno r = consulta.Resumo(linha, hoje);
            if (!r.itens.empty())
                station::HistogramaDoItem(r.itens.front());
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // The percentile at 1.0 is the largest value.
        out << QStringLiteral("panel queries, %1 records today, line %2: opening median %3 ms (p90 %4); "
                              "refresh after a box median %5 ms, p90 %6 ms, max %7 ms (%8 boxes accepted)\n")
                   .arg(porDia)
                   .arg(linha == 0 ? QStringLiteral("TODAS") : QString::number(linha))
                   .arg(percentile(abrir, 0.5), 0, 'f', 2)
                   .arg(percentile(abrir, 0.9), 0, 'f', 2)
                   .arg(percentile(ms, 0.5), 0, 'f', 2)
                   .arg(percentile(ms, 0.9), 0, 'f', 2)
                   .arg(percentile(ms, 1.0), 0, 'f', 2)
                   .arg(aceitas);
        out.flush();
    }

    TF_PainelTurno painel(Qt::red, Qt::yellow);
    painel.setSelecao(0, QStringLiteral("TODAS"), hoje);
    painel.show();
    // Lets the window handle its show events now, so that they don't fall into the first timed
    // round.
    QApplication::processEvents();
    std::vector<double> ms;
    for (int i = 0; i < rodadas; ++i) {
        QElapsedTimer t;
        t.start();
        painel.Atualiza();
        // repaint() draws before it returns, so the charts are inside the measured time; update()
        // would only queue the drawing.
        painel.repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    out << QStringLiteral("panel refresh with its charts drawn, TODAS: median %1 ms, p90 %2 ms\n")
               .arg(percentile(ms, 0.5), 0, 'f', 2)
               .arg(percentile(ms, 0.9), 0, 'f', 2);
    return 0;
}
