// Render time of one plant box label in the ZPL preview, at 203, 300 and 600 dpi, and of the
// same label on 4 x 6 inch stock at 600 dpi (drawn whole).
//   bench_zpl [labels]      (default 300 per resolution)
#include "ZplRenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A 4 x 4 inch box label as plants print them, laid out at 203 dpi: accented product text,
// weights and dates, box number, GS1-128 and DataMatrix, frames and rules.
const char *const kLabel = R"(^XA^CI28^PW812^LL812^LH0,0
^FO16,16^GB780,780,4^FS
^FO32,28^A0N,44,40^FDFrigorífico São João Ltda.^FS
^FO32,76^A0N,26,24^FDSIF 1234 - Estabelecimento de Abate e Desossa^FS
^FO16,112^GB780,0,3^FS
^FO32,128^A0N,56,50^FDPICANHA BOVINA RESFRIADA^FS
^FO32,190^FB740,2,4,L^A0N,28,26^FDCorte embalado a vácuo. Conservar entre 0 °C e 4 °C. Produto não fracionado.^FS
^FO16,258^GB780,0,3^FS
^FO32,274^ADN,36,20^FDPESO LÍQUIDO^FS^FO420,274^ADN,36,20^FDPESO BRUTO^FS
^FT32,360^A0N,64,60^FD20,350 kg^FS^FT420,360^A0N,64,60^FD21,100 kg^FS
^FO32,376^A0N,28,26^FDPeças: 8   Lote: L240315-03^FS
^FO32,412^A0N,28,26^FDProdução: 15/03/2024   Validade: 14/05/2024^FS
^FO16,448^GB780,0,3^FS
^FO32,464^A0N,30,28^FDCaixa^FS^FO32,498^A0N,60,56^FD0001234003^FS
^FO630,462^BXN,5,200,,,,_^FD_10107891234567895_11524051410L240315-03_121000123400^FS
^FO40,610^BY2^BCN,120,Y,N,N^FD>;>80107891234567895310302035015240514>810L240315-03^FS
^FO772,462^A0R,20,20^FDLinha 3 - DEMO^FS
^XZ)";

// The same label laid out for another resolution: every number scaled.
QByteArray scaled(int dpi)
{
    QString zpl = QString::fromUtf8(kLabel);
    if (dpi == 203)
        return zpl.toUtf8();
    const double f = dpi / 203.0;
    QString out;
    const QRegularExpression command(QStringLiteral(R"(\^(FO|FT|GB|PW|LL|A0N|A0R|ADN|FB|BXN|BY|BCN),?([0-9,]*))"));
    qsizetype last = 0;
    auto it = command.globalMatch(zpl);
    while (it.hasNext()) {
        const auto m = it.next();
        out += zpl.mid(last, m.capturedStart(2) - last);
        QStringList nums = m.captured(2).split(QLatin1Char(','));
        for (qsizetype i = 0; i < nums.size(); ++i) {
            // ^BY's ratio and ^BX's quality stay; the rest are dots.
            const bool keep = (m.captured(1) == QLatin1String("BXN") && i > 0)
                || (m.captured(1) == QLatin1String("BCN") && i > 0) || (m.captured(1) == QLatin1String("FB") && i > 0);
            if (!nums[i].isEmpty() && !keep)
                nums[i] = QString::number(qRound(nums[i].toInt() * f));
        }
        out += nums.join(QLatin1Char(','));
        last = m.capturedEnd(2);
    }
    out += zpl.mid(last);
    return out.toUtf8();
}

// lengthInches: 0 keeps the label 4 inches long; anything else sets ^LL.
void run(int dpi, int count, double lengthInches = 0)
{
    QByteArray zpl = scaled(dpi);
    if (lengthInches > 0)
        zpl = QString::fromUtf8(zpl)
                  .replace(QRegularExpression(QStringLiteral(R"(\^LL[0-9]+)")),
                      QStringLiteral("^LL%1").arg(qRound(lengthInches * dpi)))
                  .toUtf8();
    const zpl::ZplRenderResult first = zpl::renderZpl(zpl, dpi); // fonts and caches warm up
    for (const QString &w : first.warnings)
        std::printf("  warning: %s\n", qPrintable(w));
    std::vector<double> ms;
    ms.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        const zpl::ZplRenderResult r = zpl::renderZpl(zpl, dpi);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (r.labels.size() != 1)
            std::printf("  unexpected: %d labels\n", int(r.labels.size()));
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%4d dpi: %4d x %4d dots, %d labels: mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms "
                "(first %s)\n",
        dpi, first.labels.value(0).width(), first.labels.value(0).height(), count, sum / count, ms[ms.size() / 2],
        ms[size_t(ms.size() * 0.95)], ms.back(), first.warnings.isEmpty() ? "clean" : "with warnings");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    std::printf("ZPL preview: one 4 x 4 inch box label (text with ^CI28, GS1-128, DataMatrix, ^FB, frames)\n");
    run(203, count);
    run(300, count);
    run(600, count);
    run(600, count, 6);
    return 0;
}
