// Labels on the demo plant, to a raw TCP printer (the line simulator's sink) on loopback:
//  - rendering and sending one ZPL label (ImprimirLayoutZPL of the demo box label, as a label
//    job calls it, on a session already open);
//  - a whole box-label job, ZPL and export layouts: from submission to the label at the printer
//    (thread, its database session, layout, parameters, rendering, sending), the 800 ms pause
//    after each label left out;
//  - what the reading thread pays per box to hand its label over (layout choice, job filling,
//    thread start).
//   bench_labels [N]   N labels per measure (default 200)
#include "BenchDatabase.h"
#include "BenchPrinter.h"
#include "EtiquetaZPL.h"
#include "GeraEtiquetaProducao.h"
#include "ImpressaoEstacao.h"
#include "Modulo.h"
#include "OrdemProducaoStatements.h"
#include "Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdlib>

namespace {

labels::TEtiqueta boxLabel(qint64 layout, const QString &port, int n)
{
    labels::TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = QStringLiteral("%1003").arg(n, 8, 10, QLatin1Char('0'));
    e.portaImpressora = port;
    e.idLayoutImpressao = layout;
    e.idLinhaProducao = 3;
    e.codigoEmpresa = 1;
    e.codigoProduto = QStringLiteral("20201");
    e.sequencialProduto = 3;
    e.qtdPC = 8;
    e.pesoLiquido = 15.12;
    e.pesoBruto = 15.92;
    e.dataProducao = QDateTime(QDate::currentDate(), QTime(0, 0));
    e.dataImpressa = e.dataProducao;
    e.dataValidade = e.dataProducao.addDays(365);
    e.codigoFabricaCodBar = QStringLiteral("003");
    return e;
}

QString figures(std::vector<double> ms)
{
    return QStringLiteral("median %1 ms, p90 %2 ms, min %3 ms")
        .arg(percentile(ms, 0.5), 0, 'f', 2)
        .arg(percentile(ms, 0.9), 0, 'f', 2)
        .arg(*std::min_element(ms.begin(), ms.end()), 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ClientName", "DEMO-ESTACAO");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("trumo.devices.printer.info=false\n"
                                                    "trumo.labels.info=false\nlinha_sim.printer.info=false"));
    modulo::carregar();
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    QTextStream out(stdout);

    BenchDatabase bench(QStringLiteral("bench_labels_%1").arg(QCoreApplication::applicationPid()));
    BenchPrinter printer;

    // 1. Rendering and sending one ZPL label, on an open session.
    {
        labels::TParametrosEtiquetaList list;
        const labels::TEtiqueta e = boxLabel(1, printer.address(), 1);
        list.Add(new labels::TParametrosEtiqueta {"NUMERO_CAIXA", e.numeroCaixa, labels::ftString});
        list.Add(new labels::TParametrosEtiqueta {"PESO_LIQUIDO", e.pesoLiquido, labels::ftFloat});
        list.Add(new labels::TParametrosEtiqueta {"PESO_BRUTO", e.pesoBruto, labels::ftFloat});
        list.Add(new labels::TParametrosEtiqueta {"QUANTIDADE", e.qtdPC, labels::ftFloat});
        list.Add(new labels::TParametrosEtiqueta {"DATA_PRODUCAO", e.dataProducao, labels::ftDateTime});
        list.Add(new labels::TParametrosEtiqueta {"DATA_VALIDADE", e.dataValidade, labels::ftDateTime});
        list.Add(new labels::TParametrosEtiqueta {"EMPRESA", 1, labels::ftFloat});
        list.Add(new labels::TParametrosEtiqueta {"CODIGO_PRODUTO", e.codigoProduto, labels::ftString});
        std::vector<double> ms;
        const quint64 statements = db::Query::statementCount();
        for (int i = 0; i < n + 20; ++i) {
            QElapsedTimer t;
            t.start();
            list.ImprimirLayoutZPL(printer.address(), 1);
            if (i >= 20)
                ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        printer.waitFor(n + 20);
        out << "ZPL label rendered and sent (ImprimirLayoutZPL, demo layout 1, 203 dpi): " << figures(ms) << ", "
            << double(db::Query::statementCount() - statements) / (n + 20) << " statements per label, " << n
            << " labels\n";
    }

    // 2. Whole label jobs, submission to the label at the printer; the pause is cut short.
    for (const auto &[layout, name] : {std::pair {1, "ZPL (layout 1)"}, std::pair {2, "export (layout 2)"}}) {
        std::vector<double> ms;
        for (int i = 0; i < n / 2 + 5; ++i) {
            const int before = printer.jobs();
            QElapsedTimer t;
            t.start();
            const auto done = labels::TGeraEtiquetaTesteira::CriarEtq(boxLabel(layout, printer.address(), i + 10));
            if (!printer.waitFor(before + 1)) {
                out << "the label of layout " << layout << " did not arrive\n";
                return 1;
            }
            if (i >= 5)
                ms.push_back(double(t.nsecsElapsed()) / 1e6);
            labels::TGeraEtiquetaTesteira::TerminaTodas();
            while (!done->aguardar(QDeadlineTimer(10)))
                QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        out << "box label job, " << name << ", submission to printer (pause excluded): " << figures(ms) << ", " << n / 2
            << " jobs\n";
    }

    // 3. The reading thread's share: choosing the layout, filling the job, starting its thread.
    {
        db::Query detail;
        detail.setSql(QString::fromUtf8(station::sql::Q_DetalhesProduto));
        detail.setReal("ordem_producao", 1003);
        detail.setReal("id_item_tabela_pcp", 2003);
        detail.setText("codigo_produto", "20201");
        detail.setText("origem", "P");
        detail.open();
        labels::TDadosEtiquetaCaixa d;
        d.portaImpressora1 = printer.address();
        d.codigoFabrica = QStringLiteral("003");
        d.FCodigoProduto = QStringLiteral("20201");
        d.FPecas = QStringLiteral("08");
        d.Peso_Gravar = 15.12;
        d.vLinhaProducao = 3;
        d.Operacao = QStringLiteral("D");
        d.Origem = QStringLiteral("P");
        d.data_producao = QDateTime(QDate::currentDate(), QTime(0, 0));
        d.p_data = d.data_producao.toDateTime();
        d.detalhes = labels::TDetalhesEtiqueta {.codigo_produto = detail.field("codigo_produto").toString(),
            .sequencial_produto = detail.field("sequencial_produto").toLongLong(),
            .id_tabela_pcp = labels::IdOuNulo(detail.field("id_tabela_pcp")),
            .id_item_tabela_pcp = labels::IdOuNulo(detail.field("id_item_tabela_pcp")),
            .data_validade = detail.field("data_validade").toDateTime(),
            .dias_validade = detail.field("dias_validade").toDouble(),
            .data_abate = detail.field("data_abate").toDateTime()};
        // The jobs themselves print nothing here: they wait for the print lock, which this
        // thread holds, and are told to end.
        labels::TravaImpressao().lock();
        std::vector<double> ms;
        for (int i = 0; i < n + 20; ++i) {
            QElapsedTimer t;
            t.start();
            if (labels::ImprimeEtiqueta(1, QString::number(i), d) != labels::ResultadoEtiquetaCaixa::Enviada) {
                out << "box label not prepared\n";
                return 1;
            }
            if (i >= 20)
                ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        labels::TGeraEtiquetaTesteira::TerminaTodas();
        labels::TravaImpressao().unlock();
        labels::TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(60000));
        out << "reading thread's share per box (BuscaLayout, job filled, thread started): " << figures(ms) << ", " << n
            << " boxes\n";
    }
    out << "port labels follow each other at least " << labels::TGeraEtiquetaTesteira::kPausaConfirmacaoMs
        << " ms apart (the pause under the print lock): at most "
        << 1000.0 / labels::TGeraEtiquetaTesteira::kPausaConfirmacaoMs << " box labels per second per station\n";
    return 0;
}
