// The ZPL command splitter and the label renderer on arbitrary bytes: nothing may crash, hang
// or allocate without bound, whatever a layout or a damaged job holds.
#include "ZplParser.h"
#include "ZplRenderer.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const zpl::Command &c : zpl::tokenize(bytes))
        (void)zpl::splitParams(c);

    // Small pictures keep every run fast; the cut-off paths are the same as at full size.
    zpl::RenderOptions options;
    options.defaultWidthInches = 1;
    options.defaultLengthInches = 1;
    options.maxBytes = 64 * 64;
    options.maxLabels = 2;
    const int dpi = size && data[size - 1] % 3 == 1 ? 300 : size && data[size - 1] % 3 == 2 ? 600 : 203;
    (void)zpl::renderZpl(bytes, dpi, options);
    return 0;
}
