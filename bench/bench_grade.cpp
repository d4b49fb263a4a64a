// Grid refresh with a busy day: 20,000 station records today (and ten earlier days of history),
// the time from the refresh button to the first page painted, for one line and for TODAS, and the
// grid query alone (the model's first page).
#include "BenchDatabase.h"
#include "JanelaTeste.h"
#include "Modulo.h"
#include "ProducaoAutomatizada.h"
#include "ProducaoAutomatizadaStatements.h"
#include "Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    modulo::carregar();
    const int porDia = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rodadas = 50;
    QTextStream out(stdout);

    BenchDatabase bench(QStringLiteral("bench_grade_%1").arg(QCoreApplication::applicationPid()));
    // Two boxes in three are good (pre-label and stock entry), the rest rejected; a few have no
    // pre-label at all. Lines 1 to 4 in turn.
    bench.exec(QStringLiteral(R"(
        insert into trumo_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, codigo_produto, peso_liquido)
        select 5000000000 + g, 1 + g % 4, '10101', 20 from generate_series(1, %1 * 11) g;
        insert into trumo_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, tara_total, quantidade,
                                            id_tabela_pcp, id_linha_producao, producao)
        select 7000000000 + g, lpad(g::text, 11, '0'), 20, 1, 12, 1001, 1 + g % 4, 1
          from generate_series(1, %1 * 11) g where g % 3 <> 0;
        insert into trumo_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,
                                                   id_lote_entrada, data_criacao, mensagem_erro)
        select 9000000000 + g, 1 + g % 4,
               case when g % 50 = 0 then null else 5000000000 + g end,
               case when g % 3 <> 0 then 7000000000 + g end,
               localtimestamp(0) - ((%1 * 11 - g) * interval '1 day' / %1),
               case when g % 3 <> 0 then 'Gerado Lote Entrada' when g % 50 = 0
                    then 'ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)'
                    else 'ERROR_0008: Peso abaixo do permitido' end
          from generate_series(1, %1 * 11) g;
        analyze;)")
                   .arg(porDia));

    TF_ProducaoAutomatizada janela;
    const JanelaTeste estacao(janela);
    janela.show();
    QApplication::processEvents();
    db::Query grade;
    grade.setSql(QString::fromUtf8(station::sql::MainTable));
    for (const double linha : {3.0, 0.0}) {
        estacao.escolheLinha(linha);
        std::vector<double> ms, consulta;
        for (int i = 0; i < rodadas; ++i) {
            QElapsedTimer t;
            t.start();
            estacao.btnatualizarClick();
            estacao.cxGrid1()->viewport()->repaint();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            // The grid query alone: its first page, without the model and the view.
            t.restart();
            grade.setDate(QStringLiteral("data_criacao"), QDate::currentDate());
            grade.setReal(QStringLiteral("id_linha_producao"), linha);
            grade.setInteger(QStringLiteral("limite"), MainTableModel::kPageSize);
            grade.setInteger(QStringLiteral("deslocamento"), 0);
            grade.open();
            for (bool ok = !grade.eof(); ok; ok = grade.next())
                grade.record();
            grade.close();
            consulta.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        out << QStringLiteral("grid refresh, %1 records today, line %2: median %3 ms, p90 %4 ms, rows shown %5; "
                              "the query alone: median %6 ms, p90 %7 ms\n")
                   .arg(porDia)
                   .arg(linha == 0 ? QStringLiteral("TODAS") : QString::number(linha))
                   .arg(percentile(ms, 0.5), 0, 'f', 2)
                   .arg(percentile(ms, 0.9), 0, 'f', 2)
                   .arg(estacao.MainTable()->rowCount())
                   .arg(percentile(consulta, 0.5), 0, 'f', 2)
                   .arg(percentile(consulta, 0.9), 0, 'f', 2);
        out.flush();
    }
    return 0;
}
