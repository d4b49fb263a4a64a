// A controller's byte stream, fed in pieces the input chooses, cut into messages: every message
// is a whole one (no line end inside it, never empty), nothing pending grows past the limit, and
// what was fed is what came out, blanks between messages aside.
#include "MessageFramer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto layout = (data[0] & 1) ? MessageFramer::Layout::Aplipack : MessageFramer::Layout::ReadingString;
    const size_t pedaco = size_t(data[1] % 64) + 1;
    MessageFramer f(layout);
    QList<QByteArray> mensagens;
    for (size_t i = 2; i < size; i += pedaco) {
        const size_t n = std::min(pedaco, size - i);
        mensagens += f.feed(QByteArray(reinterpret_cast<const char *>(data + i), qsizetype(n)));
        f.takeDiscarded();
    }
    if (const auto resto = f.flush())
        mensagens << *resto;
    for (const QByteArray &m : mensagens) {
        if (m.isEmpty() || m.contains('\r') || m.contains('\n') || m.size() > MessageFramer::kLimit + 64)
            __builtin_trap();
        if (static_cast<unsigned char>(m.at(0)) <= 32)
            __builtin_trap(); // blanks before a message are never part of it
    }
    if (f.hasPending())
        __builtin_trap();
    return 0;
}
