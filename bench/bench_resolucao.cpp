// Order and product resolution of one box (BuscaDetalhesProduto) on the demo plant with a year
// of closed orders: median time and statements sent, for a line with a default order (line 1)
// and one resolved by priority (line 2).
#include "BenchDatabase.h"
#include "JanelaTeste.h"
#include "Modulo.h"
#include "OrdemProducao.h"
#include "OrdemProducaoStatements.h"
#include "ProducaoAutomatizada.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdlib>

// Adds the closed orders to the demo plant, opens the station window to get a real context, and
// resolves the same product again and again for each case. The resolver is driven directly,
// without the reading thread. A refusal ends the run with exit code 1, since its time would not be
// that of a full resolution.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    modulo::carregar();
    // Has to be at least 1: the report dereferences min_element, which needs a value in the list.
    const int rodadas = argc > 1 ? std::atoi(argv[1]) : 500;
    QTextStream out(stdout);

    BenchDatabase bench(QStringLiteral("bench_resolucao_%1").arg(QCoreApplication::applicationPid()));
    // Closed orders of every line, two items each, and their stock entries.
    bench.exec(QStringLiteral(R"(
        insert into trumo_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, situacao,
                                          data_programacao, prioridade)
        select 100000 + g, 1, 'OP ' || g, 1 + g % 5, 'F', current_date - g / 10, 1
          from generate_series(1, 3650) g;
        insert into trumo_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                               id_processo, quantidade_produzir)
        select 200000 + g * 2 + k, 100000 + g, 1 + (g + k) % 5, 'C', 2, 100
          from generate_series(1, 3650) g cross join generate_series(0, 1) k;
        insert into trumo_pcp.lote_entrada (id_lote_entrada, peso, quantidade, producao, id_tabela_pcp,
                                            id_item_tabela_pcp, sequencial_produto)
        select 1000000 + g, 20, 12, 1, 100000 + g / 20, 200000 + (g / 20) * 2, 1
          from generate_series(1, 73000) g;
        analyze;)"));

    TF_ProducaoAutomatizada janela;
    const JanelaTeste estacao(janela);
    janela.show();
    QApplication::processEvents();

    // The branch text is only printed; it does not steer the resolution, which gets the line and
    // the code.
    struct Caso
    {
        int linha;
        const char *codigo;
        const char *ramo;
    } casos[] = {{1, "10101", "default order"}, {2, "10102", "priority order"}};

    for (const Caso &c : casos) {
        // The line is chosen before the context is taken from the window.
        estacao.escolheLinha(double(c.linha));
        const StationContext contexto = estacao.contexto();
        station::ResolucaoLinha linha(contexto);
        station::ResolucaoOrdem resolucao(contexto, linha);
        station::TCaixa caixa;
        caixa.vLinhaProducao = c.linha;
        // The line has to be selected before its tipo_processo can be read, and Origem is derived
        // from the operation set from that field.
        linha.linha(c.linha);
        caixa.Operacao = linha.campo(QStringLiteral("tipo_processo")).toString();
        caixa.v_origem = caixa.Operacao;
        caixa.Origem = OrigemProcesso(caixa.Operacao, caixa.Origem);

        std::vector<double> ms;
        quint64 instrucoes = 0;
        for (int i = 0; i < rodadas + 20; ++i) {
            // Only the product code and the pieces are filled in again for each box; line,
            // operation and origin are not set again in this loop.
            caixa = caixa.proxima();
            resolucao.novaCaixa();
            caixa.leitura.codigoProduto = QString::fromLatin1(c.codigo).toLongLong();
            caixa.leitura.pecas = 12;
            // statementCount() is a running total, so the statements of one resolution are the
            // difference around the call.
            const quint64 antes = db::Query::statementCount();
            QElapsedTimer relogio;
            relogio.start();
            const auto recusa = resolucao.BuscaDetalhesProduto(caixa);
            // Read at once, so that the checks and bookkeeping below stay out of the time.
            const double decorrido = double(relogio.nsecsElapsed()) / 1e6;
            if (recusa) {
                out << "resolution failed: " << recusa->texto << "\n";
                return 1;
            }
            if (i >= 20) // warm-up runs left out
                ms.push_back(decorrido);
            // Overwritten each round: the report shows the count of the last resolution, not an
            // average.
            instrucoes = db::Query::statementCount() - antes;
        }
        // Values go in by marker number, not by place in the text: the minimum is the last
        // argument and so %8, though it is printed before %6.
        out << QStringLiteral("BuscaDetalhesProduto, line %1 (%2, order %3): median %4 ms, p90 %5 ms, "
                              "min %8 ms, %6 statements per resolution, %7 runs\n")
                   .arg(c.linha)
                   .arg(QString::fromLatin1(c.ramo), caixa.numero_op)
                   .arg(percentile(ms, 0.5), 0, 'f', 3)
                   .arg(percentile(ms, 0.9), 0, 'f', 3)
                   .arg(instrucoes)
                   .arg(rodadas)
                   .arg(*std::min_element(ms.begin(), ms.end()), 0, 'f', 3);
        out.flush();
    }
    return 0;
}
