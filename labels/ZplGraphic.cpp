// Decoding of ^GF graphic payloads into one-bit images: compressed ASCII hex, binary bytes, :B64:
// and :Z64:, within a size limit.
#include "ZplGraphic.h"

#include "ZplParser.h"

#include <cstring>
#include <vector>
#include <zlib.h>

namespace zpl {

namespace {

// Inflates at most limit bytes; whatever the stream holds beyond that is left alone.
QByteArray inflateBounded(const QByteArray &in, qint64 limit, bool *ok)
{
    // The whole limit is allocated at once and zlib writes straight into it; the truncate at the
    // end cuts it to total_out, the bytes really produced.
    QByteArray out(qsizetype(limit), '\0');
    z_stream zs;
    // Null zalloc, zfree and opaque make zlib use its default allocator, and inflateInit reads
    // next_in and avail_in too, so they must be set before it.
    std::memset(&zs, 0, sizeof zs);
    *ok = false;
    if (inflateInit(&zs) != Z_OK)
        return {};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    int rc = Z_OK;
    // Input that runs out early ends in Z_BUF_ERROR with output space left, which counts as
    // failure; a buffer filled before the stream ends leaves the loop on Z_OK and counts as
    // success.
    while (rc == Z_OK && zs.avail_out > 0)
        rc = inflate(&zs, Z_NO_FLUSH);
    *ok = rc == Z_STREAM_END || rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0);
    out.truncate(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return out;
}

// Assembles the image a row at a time: digits gather in m_row, and commit copies a finished row
// into the image and moves on. Once the last row is written the calls do nothing, so callers may
// keep feeding it.
class Rows
{
public:
    // The image is borrowed, and its scan lines must hold at least bytesPerRow bytes, because
    // commit copies that many.
    Rows(QImage *image, qint64 bytesPerRow) : m_image(image), m_perRow(bytesPerRow), m_row(size_t(bytesPerRow), 0) { }

    bool full() const { return m_rowIndex >= m_image->height(); }
    int rowsDone() const { return m_rowIndex; }
    bool partial() const { return m_nibble > 0; }

    void nibble(int v)
    {
        if (full())
            return;
        // The high half comes first and overwrites the byte: 'A' then '5' gives 0xA0, then 0xA5.
        uchar &b = m_row[size_t(m_nibble / 2)];
        b = (m_nibble % 2) ? uchar(b | v) : uchar(v << 4);
        if (++m_nibble == m_perRow * 2)
            commit();
    }
    void fillRest(uchar value)
    {
        if (full())
            return;
        // With three digits held, the low half of byte 1 is completed here and the loop below
        // starts at (3 + 1) / 2 = 2, so digits already set stay as they are.
        if (m_nibble % 2)
            m_row[size_t(m_nibble / 2)] |= value & 0x0f;
        for (qint64 i = (m_nibble + 1) / 2; i < m_perRow; ++i)
            m_row[size_t(i)] = value;
        commit();
    }
    void repeatPrevious()
    {
        if (full())
            return;
        if (m_rowIndex == 0) {
            fillRest(0);
            return;
        }
        std::memcpy(m_row.data(), m_image->constScanLine(m_rowIndex - 1), size_t(m_perRow));
        commit();
    }
    void commit()
    {
        if (full())
            return;
        std::memcpy(m_image->scanLine(m_rowIndex), m_row.data(), size_t(m_perRow));
        std::fill(m_row.begin(), m_row.end(), 0);
        m_nibble = 0;
        ++m_rowIndex;
    }

private:
    QImage *m_image;
    qint64 m_perRow;
    std::vector<uchar> m_row;
    qint64 m_nibble = 0;
    int m_rowIndex = 0;
};

// ASCII hex with the printer's compression: G-Y and g-z repeat the next digit 1-19 and 20-400
// times (counts add up), ',' fills the row with zeros, '!' with ones, ':' repeats the row above.
// Returns false when bytes were left over.
bool decodeHex(const QByteArray &data, Rows *rows, QStringList *warnings)
{
    qint64 repeat = 0;
    bool oddChar = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // Tested after the blanks are skipped, so a line end behind the last row does not count as
        // left-over data.
        if (rows->full())
            return false;
        const int v = hexDigit(c);
        if (v >= 0) {
            // "gM5" counts 20 + 7 and writes 27 fives; a long run carries on into the following
            // rows, as nibble commits each one when it fills.
            const qint64 n = repeat ? repeat : 1;
            for (qint64 k = 0; k < n && !rows->full(); ++k)
                rows->nibble(v);
            repeat = 0;
        } else if (c >= 'G' && c <= 'Y') {
            repeat += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            repeat += (c - 'g' + 1) * 20;
        } else if (c == ',') {
            rows->fillRest(0x00);
            repeat = 0;
        } else if (c == '!') {
            rows->fillRest(0xff);
            repeat = 0;
        } else if (c == ':') {
            rows->repeatPrevious();
            repeat = 0;
        } else if (!oddChar) {
            oddChar = true;
            warnings->append(QStringLiteral("^GF: caractere inesperado nos dados (0x%1), ignorado")
                                 .arg(uchar(c), 2, 16, QLatin1Char('0')));
        }
    }
    if (rows->partial())
        rows->fillRest(0x00);
    return true;
}

} // namespace

QImage decodeGraphic(char format, qint64 totalBytes, qint64 bytesPerRow, const QByteArray &data, QStringList *warnings,
    const GraphicLimits &limits)
{
    if (bytesPerRow <= 0 || totalBytes <= 0) {
        warnings->append(QStringLiteral("^GF: tamanho declarado inválido (%1 bytes, %2 por linha)")
                             .arg(totalBytes)
                             .arg(bytesPerRow));
        return {};
    }
    // The second bound allows 4095 bytes a row, which is 32760 pixels, and keeps the width handed
    // to QImage well inside an int.
    if (bytesPerRow > limits.maxBytes || bytesPerRow * 8 > 32767) {
        warnings->append(QStringLiteral("^GF: linha de %1 bytes larga demais").arg(bytesPerRow));
        return {};
    }
    if (totalBytes % bytesPerRow)
        warnings->append(
            QStringLiteral("^GF: %1 bytes não é múltiplo de %2 por linha").arg(totalBytes).arg(bytesPerRow));
    qint64 rows = totalBytes / bytesPerRow;
    if (rows == 0)
        return {};
    // A row is known to fit in maxBytes at this point, so at least one row remains after the cut.
    if (rows * bytesPerRow > limits.maxBytes) {
        rows = limits.maxBytes / bytesPerRow;
        warnings->append(QStringLiteral("^GF: gráfico cortado em %1 linhas").arg(rows));
    }
    QImage image(int(bytesPerRow * 8), int(rows), QImage::Format_Mono);
    if (image.isNull()) {
        warnings->append(QStringLiteral("^GF: sem memória para o gráfico"));
        return {};
    }
    // Index 0 is fully transparent and index 1 opaque, so a blank dot leaves what is below it
    // unchanged when the image is painted.
    image.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255)});
    image.fill(0);
    Rows out(&image, bytesPerRow);

    const qint64 needed = rows * bytesPerRow;
    QByteArray bytes;
    bool leftOver = false;
    const QByteArray head = data.left(5).toUpper();
    if (format == 'B') {
        bytes = data;
    } else if (head == ":Z64:" || head == ":B64:") {
        // The base64 text runs from byte 5 to the next colon, or to the end when there is none.
        const qsizetype end = data.indexOf(':', 5);
        const QByteArray b64 = data.mid(5, end < 0 ? -1 : end - 5);
        const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            warnings->append(QStringLiteral("^GF: base64 inválido"));
            // A blank image of the declared size, not a null one, so the caller still has
            // something to place.
            return image;
        }
        if (head == ":Z64:") {
            bool ok = false;
            bytes = inflateBounded(*decoded, needed, &ok);
            if (!ok)
                warnings->append(QStringLiteral("^GF: dados Z64 corrompidos"));
        } else {
            bytes = *decoded;
        }
    } else {
        leftOver = !decodeHex(data, &out, warnings);
        if (out.rowsDone() < rows)
            warnings->append(QStringLiteral("^GF: dados mais curtos que o declarado (%1 de %2 linhas)")
                                 .arg(out.rowsDone())
                                 .arg(rows));
        if (leftOver)
            warnings->append(QStringLiteral("^GF: dados além do declarado, ignorados"));
        return image;
    }
    // Whole rows only. With 10 bytes a row and 25 bytes of data, rows 0 and 1 are copied here and
    // the last 5 bytes go into row 2 further down.
    for (qint64 r = 0; r < rows && (r + 1) * bytesPerRow <= bytes.size(); ++r)
        std::memcpy(image.scanLine(int(r)), bytes.constData() + r * bytesPerRow, size_t(bytesPerRow));
    if (bytes.size() < needed)
        warnings->append(
            QStringLiteral("^GF: dados mais curtos que o declarado (%1 de %2 bytes)").arg(bytes.size()).arg(needed));
    else if (bytes.size() > needed && format == 'B')
        warnings->append(QStringLiteral("^GF: dados além do declarado, ignorados"));
    if (bytes.size() < needed && bytes.size() % bytesPerRow) {
        const qint64 r = bytes.size() / bytesPerRow;
        std::memcpy(image.scanLine(int(r)), bytes.constData() + r * bytesPerRow, size_t(bytes.size() % bytesPerRow));
    }
    return image;
}

} // namespace zpl
