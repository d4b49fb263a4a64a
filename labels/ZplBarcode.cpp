// Barcode encoding for the ZPL preview: Code 128 by the printer's own rules, EAN-13, Code 39,
// interleaved 2 of 5 and QR through libzint, DataMatrix with FNC1 through libdmtx.
#include "ZplBarcode.h"

#include <array>
#include <dmtx.h>
#include <memory>
#include <zint.h>

namespace zpl {

namespace {

// Bar and space widths of the Code 128 symbol values 0 to 106 (106 is the stop, seven elements).
constexpr const char *kCode128Patterns[107] = {
    "212222",
    "222122",
    "222221",
    "121223",
    "121322",
    "131222",
    "122213",
    "122312",
    "132212",
    "221213",
    "221312",
    "231212",
    "112232",
    "122132",
    "122231",
    "113222",
    "123122",
    "123221",
    "223211",
    "221132",
    "221231",
    "213212",
    "223112",
    "312131",
    "311222",
    "321122",
    "321221",
    "312212",
    "322112",
    "322211",
    "212123",
    "212321",
    "232121",
    "111323",
    "131123",
    "131321",
    "112313",
    "132113",
    "132311",
    "211313",
    "231113",
    "231311",
    "112133",
    "112331",
    "132131",
    "113123",
    "113321",
    "133121",
    "313121",
    "211331",
    "231131",
    "213113",
    "213311",
    "213131",
    "311123",
    "311321",
    "331121",
    "312113",
    "312311",
    "332111",
    "314111",
    "221411",
    "431111",
    "111224",
    "111422",
    "121124",
    "121421",
    "141122",
    "141221",
    "112214",
    "112412",
    "122114",
    "122411",
    "142112",
    "142211",
    "241211",
    "221114",
    "413111",
    "241112",
    "134111",
    "111242",
    "121142",
    "121241",
    "114212",
    "124112",
    "124211",
    "411212",
    "421112",
    "421211",
    "212141",
    "214121",
    "412121",
    "111143",
    "111341",
    "131141",
    "114113",
    "114311",
    "411113",
    "411311",
    "113141",
    "114131",
    "311141",
    "411131",
    "211412",
    "211214",
    "211232",
    "2331112",
};

enum : int {
    kShift = 98,
    kCodeC = 99,
    kCodeB = 100, // FNC4 in subset B
    kCodeA = 101, // FNC4 in subset A
    kFnc1 = 102,
    kStartA = 103,
    kStartB = 104,
    kStartC = 105,
    kStop = 106,
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The GS1 modulo-10 check digit of a run of digits.
char mod10(const QByteArray &digits)
{
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += (digits[i] - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return char('0' + (10 - sum % 10) % 10);
}

struct ZintSymbol
{
    ZintSymbol() : s(ZBarcode_Create()) { }
    ~ZintSymbol() { ZBarcode_Delete(s); }
    ZintSymbol(const ZintSymbol &) = delete;
    ZintSymbol &operator=(const ZintSymbol &) = delete;
    zint_symbol *operator->() const { return s; }
    zint_symbol *s;

    bool module(int row, int col) const { return (s->encoded_data[row][col >> 3] >> (col & 7)) & 1; }

    bool encode(const QByteArray &data, QString *error)
    {
        if (data.isEmpty()) {
            *error = QStringLiteral("sem dados");
            return false;
        }
        if (data.size() > ZINT_MAX_DATA_LEN) {
            *error = QStringLiteral("dados longos demais");
            return false;
        }
        const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
        if (rc >= ZINT_ERROR) {
            *error = QString::fromLatin1(s->errtxt);
            return false;
        }
        return true;
    }

    // The first row as alternating run lengths starting with a bar.
    std::vector<quint8> runs() const
    {
        std::vector<quint8> out;
        if (s->rows < 1)
            return out;
        bool bar = true;
        int run = 0;
        for (int x = 0; x < s->width; ++x) {
            if (module(0, x) == bar) {
                ++run;
            } else {
                out.push_back(quint8(std::min(run, 255)));
                bar = !bar;
                run = 1;
            }
        }
        if (run)
            out.push_back(quint8(std::min(run, 255)));
        return out;
    }

    void matrix(MatrixSymbol *out) const
    {
        out->rows = s->rows;
        out->cols = s->width;
        out->dark.assign(size_t(out->rows) * size_t(out->cols), false);
        for (int r = 0; r < out->rows; ++r)
            for (int c = 0; c < out->cols; ++c)
                out->dark[size_t(r) * size_t(out->cols) + size_t(c)] = module(r, c);
    }
};

// Elements of one or more wide bars and spaces become narrow (1) and wide (2).
std::vector<quint8> twoWidths(std::vector<quint8> runs)
{
    for (auto &r : runs)
        r = r > 1 ? 2 : 1;
    return runs;
}

void appendPattern(std::vector<quint8> *elements, int value)
{
    for (const char *p = kCode128Patterns[value]; *p; ++p)
        elements->push_back(quint8(*p - '0'));
}

// Symbol values of mode N data: start code and invocation codes as the printer reads them.
struct Code128Builder
{
    enum Set { A, B, C } set = B;
    std::vector<int> values;
    QString text;

    void start(Set s)
    {
        set = s;
        values.push_back(s == A ? kStartA : s == B ? kStartB : kStartC);
    }
    void switchTo(Set s)
    {
        if (s == set)
            return;
        values.push_back(s == A ? kCodeA : s == B ? kCodeB : kCodeC);
        set = s;
    }
    // One byte in subset A or B, shifting or switching where the byte is not in the set.
    void byte(unsigned char c)
    {
        if (set == C)
            switchTo(c < 32 ? A : B);
        if (c >= 128) {
            values.push_back(set == A ? kCodeA : kCodeB); // FNC4: extended character
            c = static_cast<unsigned char>(c - 128);
        }
        if (set == A) {
            if (c < 32)
                values.push_back(c + 64);
            else if (c < 96)
                values.push_back(c - 32);
            else {
                values.push_back(kShift);
                values.push_back(c - 32);
            }
        } else {
            if (c >= 32)
                values.push_back(c - 32);
            else {
                values.push_back(kShift);
                values.push_back(c + 64);
            }
        }
    }
};

} // namespace

std::vector<int> code128Values(const QByteArray &input, bool checkDigit, QString *text, QString *error)
{
    Code128Builder b;
    QByteArray data = input;
    qsizetype i = 0;
    if (data.size() >= 2 && data[0] == '>' && (data[1] == '9' || data[1] == ':' || data[1] == ';')) {
        b.start(data[1] == '9' ? Code128Builder::A : data[1] == ':' ? Code128Builder::B : Code128Builder::C);
        i = 2;
    } else {
        b.start(Code128Builder::B);
    }
    if (checkDigit) {
        QByteArray digits;
        for (qsizetype k = i; k < data.size(); ++k) {
            if (data[k] == '>' && k + 1 < data.size()) {
                ++k;
                continue;
            }
            if (isDigit(data[k]))
                digits += data[k];
        }
        if (!digits.isEmpty())
            data += mod10(digits);
    }
    while (i < data.size()) {
        const char c = data[i];
        if (c == '>' && i + 1 < data.size()) {
            const char code = data[i + 1];
            i += 2;
            switch (code) {
            case '<':
                b.byte('^');
                b.text += QLatin1Char('^');
                continue;
            case '0':
                b.byte('>');
                b.text += QLatin1Char('>');
                continue;
            case '=':
                b.byte('~');
                b.text += QLatin1Char('~');
                continue;
            case '1':
                b.values.push_back(95);
                continue;
            case '2':
                b.values.push_back(96);
                continue;
            case '3':
                b.values.push_back(97);
                continue;
            case '4':
                b.values.push_back(kShift);
                continue;
            case '5':
                b.switchTo(Code128Builder::C);
                continue;
            case '6':
                if (b.set == Code128Builder::B)
                    b.values.push_back(kCodeB);
                else
                    b.switchTo(Code128Builder::B);
                continue;
            case '7':
                if (b.set == Code128Builder::A)
                    b.values.push_back(kCodeA);
                else
                    b.switchTo(Code128Builder::A);
                continue;
            case '8':
                b.values.push_back(kFnc1);
                continue;
            default:
                i -= 1; // not an invocation code: the '>' is data
                b.byte('>');
                b.text += QLatin1Char('>');
                continue;
            }
        }
        if (b.set == Code128Builder::C) {
            if (i + 1 < data.size() && isDigit(c) && isDigit(data[i + 1])) {
                b.values.push_back((c - '0') * 10 + (data[i + 1] - '0'));
                b.text += QLatin1Char(c);
                b.text += QLatin1Char(data[i + 1]);
                i += 2;
                continue;
            }
        }
        b.byte(static_cast<unsigned char>(c));
        if (static_cast<unsigned char>(c) >= 32)
            b.text += QChar(static_cast<unsigned char>(c));
        ++i;
    }
    if (b.values.size() > 1 + 300) {
        *error = QStringLiteral("dados longos demais para Code 128");
        return {};
    }
    int sum = b.values[0];
    for (size_t k = 1; k < b.values.size(); ++k)
        sum = (sum + int(k) * b.values[k]) % 103;
    b.values.push_back(sum % 103);
    b.values.push_back(kStop);
    if (text)
        *text = b.text;
    return b.values;
}

namespace {

// Automatic mode: subset C for runs of digits long enough to save space, B otherwise (A for
// control characters).
std::vector<int> code128AutoValues(const QByteArray &data, QString *text)
{
    Code128Builder b;
    auto digitRun = [&](qsizetype from) {
        qsizetype k = from;
        while (k < data.size() && isDigit(data[k]))
            ++k;
        return k - from;
    };
    qsizetype i = 0;
    const qsizetype first = digitRun(0);
    if (first >= 4 && (first % 2 == 0 || first >= 5))
        b.start(Code128Builder::C);
    else
        b.start(!data.isEmpty() && static_cast<unsigned char>(data[0]) < 32 ? Code128Builder::A : Code128Builder::B);
    while (i < data.size()) {
        const qsizetype run = digitRun(i);
        const bool atEnd = i + run == data.size();
        if (b.set == Code128Builder::C || run >= 6 || (atEnd && run >= 4)) {
            qsizetype pairs = run / 2;
            if (b.set != Code128Builder::C && run % 2) {
                // An odd run: its first digit goes in the current set.
                b.byte(static_cast<unsigned char>(data[i]));
                b.text += QLatin1Char(data[i]);
                ++i;
            }
            if (pairs > 0) {
                b.switchTo(Code128Builder::C);
                for (qsizetype p = 0; p < pairs; ++p) {
                    b.values.push_back((data[i] - '0') * 10 + (data[i + 1] - '0'));
                    b.text += QLatin1Char(data[i]);
                    b.text += QLatin1Char(data[i + 1]);
                    i += 2;
                }
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(data[i]);
        b.byte(c);
        if (c >= 32)
            b.text += QChar(c);
        ++i;
    }
    int sum = b.values[0];
    for (size_t k = 1; k < b.values.size(); ++k)
        sum = (sum + int(k) * b.values[k]) % 103;
    b.values.push_back(sum % 103);
    b.values.push_back(kStop);
    *text = b.text;
    return b.values;
}

} // namespace

bool code128(const QByteArray &data, char mode, bool checkDigit, LinearSymbol *out, QString *error)
{
    if (data.isEmpty()) {
        *error = QStringLiteral("sem dados");
        return false;
    }
    if (mode == 'D') {
        ZintSymbol z;
        z->symbology = BARCODE_GS1_128;
        z->input_mode = GS1_MODE | GS1PARENS_MODE;
        if (!z.encode(data, error))
            return false;
        out->elements = z.runs();
        out->text = QString::fromUtf8(reinterpret_cast<const char *>(z->text));
        return true;
    }
    std::vector<int> values;
    QString text;
    if (mode == 'U') {
        // UCC case mode: 19 digits (padded with zeros), the check digit, FNC1 in subset C.
        QByteArray digits;
        for (char c : data)
            if (isDigit(c) && digits.size() < 19)
                digits += c;
        digits = digits.leftJustified(19, '0');
        values = code128Values(">;>8" + digits + mod10(digits), false, &text, error);
    } else if (mode == 'A') {
        values = code128AutoValues(data, &text);
    } else {
        values = code128Values(data, checkDigit, &text, error);
    }
    if (values.empty())
        return false;
    out->elements.clear();
    for (int v : values)
        appendPattern(&out->elements, v);
    out->text = text;
    return true;
}

bool ean13(const QByteArray &data, LinearSymbol *out, QString *error)
{
    QByteArray digits;
    for (char c : data) {
        if (!isDigit(c)) {
            *error = QStringLiteral("EAN-13 aceita só dígitos");
            return false;
        }
        digits += c;
    }
    // The printer takes twelve digits (padding on the left) and computes the check digit.
    digits = digits.left(12).rightJustified(12, '0');
    ZintSymbol z;
    z->symbology = BARCODE_EANX;
    if (!z.encode(digits, error))
        return false;
    out->elements = z.runs();
    out->text = QString::fromLatin1(reinterpret_cast<const char *>(z->text));
    out->guards = {{0, 3}, {45, 50}, {92, 95}};
    return true;
}

namespace {

// Code 39 and interleaved 2 of 5: narrow and wide elements, an optional check digit.
bool twoWidthSymbol(int symbology, const QByteArray &data, bool checkDigit, LinearSymbol *out, QString *error)
{
    ZintSymbol z;
    z->symbology = symbology;
    z->option_2 = checkDigit ? 1 : 0;
    if (!z.encode(data, error))
        return false;
    out->elements = twoWidths(z.runs());
    out->twoWidths = true;
    out->text = QString::fromLatin1(reinterpret_cast<const char *>(z->text));
    return true;
}

} // namespace

bool code39(const QByteArray &data, bool checkDigit, LinearSymbol *out, QString *error)
{
    return twoWidthSymbol(BARCODE_CODE39, data, checkDigit, out, error);
}

bool interleaved2of5(const QByteArray &data, bool checkDigit, LinearSymbol *out, QString *error)
{
    return twoWidthSymbol(BARCODE_C25INTER, data, checkDigit, out, error);
}

bool qrCode(const QByteArray &data, char eccLevel, MatrixSymbol *out, QString *error)
{
    ZintSymbol z;
    z->symbology = BARCODE_QRCODE;
    z->option_1 = eccLevel == 'L' ? 1 : eccLevel == 'M' ? 2 : eccLevel == 'H' ? 4 : 3;
    if (!z.encode(data, error))
        return false;
    z.matrix(out);
    return true;
}

namespace {

// libdmtx encodes FNC1 wherever the input holds one chosen byte value: the separator (0x1D) when
// the data does not use it, else the first value it does not use.
int fnc1Marker(const QByteArray &data)
{
    std::array<bool, 256> used {};
    for (char c : data)
        used[uchar(c)] = true;
    if (!used[0x1d])
        return 0x1d;
    for (int v = 0; v < 256; ++v)
        if (!used[size_t(v)])
            return v;
    return -1;
}

// The smallest square symbol of one encodation scheme; false when the data does not fit.
bool encodeWithLibdmtx(QByteArray input, int scheme, int marker, MatrixSymbol *out)
{
    DmtxEncode *enc = dmtxEncodeCreate();
    if (!enc)
        return false;
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 0);
    dmtxEncodeSetProp(enc, DmtxPropPixelPacking, DmtxPack8bppK);
    dmtxEncodeSetProp(enc, DmtxPropSizeRequest, DmtxSymbolSquareAuto);
    dmtxEncodeSetProp(enc, DmtxPropScheme, scheme);
    dmtxEncodeSetProp(enc, DmtxPropFnc1, marker);
    const bool ok
        = dmtxEncodeDataMatrix(enc, int(input.size()), reinterpret_cast<unsigned char *>(input.data())) == DmtxPass
        && enc->image;
    if (ok) {
        // One pixel a module, from the top row down.
        const int w = dmtxImageGetProp(enc->image, DmtxPropWidth);
        const int h = dmtxImageGetProp(enc->image, DmtxPropHeight);
        const int stride = dmtxImageGetProp(enc->image, DmtxPropRowSizeBytes);
        out->rows = h;
        out->cols = w;
        out->dark.assign(size_t(w) * size_t(h), false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out->dark[size_t(y) * size_t(w) + size_t(x)] = enc->image->pxl[y * stride + x] < 128;
    }
    dmtxEncodeDestroy(&enc);
    return ok;
}

} // namespace

bool dataMatrix(const QByteArray &data, const QList<qsizetype> &fnc1, MatrixSymbol *out, QString *error)
{
    if (fnc1.isEmpty()) {
        ZintSymbol z;
        z->symbology = BARCODE_DATAMATRIX;
        z->option_3 = DM_SQUARE;
        if (!z.encode(data, error))
            return false;
        z.matrix(out);
        return true;
    }
    // libzint's GS1 mode places the separators by its own table of application identifiers;
    // the printers put FNC1 where the data has it, so libdmtx encodes these symbols.
    const int marker = fnc1Marker(data);
    if (marker < 0) {
        *error = QStringLiteral("dados com todos os 256 valores de byte e FNC1");
        return false;
    }
    QByteArray input;
    input.reserve(data.size() + fnc1.size());
    qsizetype from = 0;
    for (qsizetype at : fnc1) {
        at = std::clamp(at, from, data.size());
        input += data.mid(from, at - from);
        input += char(marker);
        from = at;
    }
    input += data.mid(from);
    // libdmtx's search for the best mix of schemes takes milliseconds. Label data is mostly
    // digits, which ASCII packs two to a codeword; C40 (capitals) and Text (small letters) pack
    // three characters of their set into two, so they are tried only where a rough count of
    // codewords says they may give a smaller symbol.
    double digits = 0, upper = 0, lower = 0;
    for (char c : data) {
        digits += isDigit(c);
        upper += (c >= 'A' && c <= 'Z') || c == ' ';
        lower += (c >= 'a' && c <= 'z') || c == ' ';
    }
    const double n = double(data.size());
    const double ascii = digits / 2 + (n - digits);
    QList<int> schemes {DmtxSchemeAscii};
    if ((digits + upper) * 2 / 3 + (n - digits - upper) * 4 / 3 < ascii)
        schemes.append(DmtxSchemeC40);
    if ((digits + lower) * 2 / 3 + (n - digits - lower) * 4 / 3 < ascii)
        schemes.append(DmtxSchemeText);
    bool any = false;
    for (int scheme : schemes) {
        MatrixSymbol candidate;
        if (encodeWithLibdmtx(input, scheme, marker, &candidate) && (!any || candidate.rows < out->rows)) {
            *out = std::move(candidate);
            any = true;
        }
    }
    if (!any)
        *error = QStringLiteral("dados longos demais para DataMatrix");
    return any;
}

} // namespace zpl
