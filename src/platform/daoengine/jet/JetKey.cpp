#include "platform/daoengine/jet/JetKey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace jetkey {

namespace {

// General sort order of U+0000..U+00FF, one entry per code point: "X"
// ignored, "Unn" unprintable with code nn, "Shh.." simple with its inline
// bytes, "Ihh..:ee" with inline bytes and accent byte ee.
const char *const GeneralCodes[256] = {
    "X",     "U03",   "U04",   "U05",   "U06",    "U07",   "U08",   "U09",
    "U0A",   "S0803", "S0804", "S0805", "S0806",  "S0807", "U0B",   "U0C",
    "U0D",   "U0E",   "U0F",   "U10",   "U11",    "U12",   "U13",   "U14",
    "U15",   "U16",   "U17",   "U18",   "U19",    "U1A",   "U1B",   "U1C",
    "S07",   "S09",   "S0A",   "S0C",   "S0E",    "S10",   "S12",   "U80",
    "S14",   "S16",   "S18",   "S2C",   "S1A",    "U82",   "S1C",   "S1E",
    "S36",   "S38",   "S3A",   "S3C",   "S3E",    "S40",   "S42",   "S44",
    "S46",   "S48",   "S20",   "S22",   "S2E",    "S30",   "S32",   "S24",
    "S26",   "S4A",   "S4C",   "S4D",   "S4F",    "S51",   "S53",   "S55",
    "S57",   "S59",   "S5B",   "S5C",   "S5E",    "S60",   "S62",   "S64",
    "S66",   "S68",   "S69",   "S6B",   "S6D",    "S6F",   "S71",   "S73",
    "S75",   "S76",   "S78",   "S27",   "S29",    "S2A",   "S2B02", "S2B03",
    "S2B07", "S4A",   "S4C",   "S4D",   "S4F",    "S51",   "S53",   "S55",
    "S57",   "S59",   "S5B",   "S5C",   "S5E",    "S60",   "S62",   "S64",
    "S66",   "S68",   "S69",   "S6B",   "S6D",    "S6F",   "S71",   "S73",
    "S75",   "S76",   "S78",   "S2B09", "S2B0B",  "S2B0D", "S2B0F", "U1D",
    "U1E",   "U1F",   "U20",   "U21",   "U22",    "U23",   "U24",   "U25",
    "U26",   "U27",   "U28",   "U29",   "U2A",    "U2B",   "U2C",   "U2D",
    "U2E",   "U2F",   "U30",   "U31",   "U32",    "U33",   "U34",   "U35",
    "U36",   "U37",   "U38",   "U39",   "U3A",    "U3B",   "U3C",   "U3D",
    "S0802", "S2B10", "S34A6", "S34A7", "S34A8",  "S34A9", "S2B11", "S34AA",
    "S2B12", "S34AB", "I4A:03", "S3305", "S34AC", "U83",   "S34AD", "S2B13",
    "S34AE", "S3304", "S3A",   "S3C",   "S2B14",  "S34AF", "S34B0", "S34B1",
    "S2B15", "S38",   "I64:03", "S3307", "S3712", "S3716", "S371A", "S2B16",
    "I4A:0F", "I4A:0E", "I4A:12", "I4A:19", "I4A:13", "I4A:1A", "S4A51", "I4D:1C",
    "I51:0F", "I51:0E", "I51:12", "I51:13", "I59:0F", "I59:0E", "I59:12", "I59:13",
    "I4F:68", "I62:19", "I64:0F", "I64:0E", "I64:12", "I64:19", "I64:13", "S3309",
    "I64:21", "I6F:0F", "I6F:0E", "I6F:12", "I6F:13", "I76:0E", "S6D57", "S6B6B",
    "I4A:0F", "I4A:0E", "I4A:12", "I4A:19", "I4A:13", "I4A:1A", "S4A51", "I4D:1C",
    "I51:0F", "I51:0E", "I51:12", "I51:13", "I59:0F", "I59:0E", "I59:12", "I59:13",
    "I4F:68", "I62:19", "I64:0F", "I64:0E", "I64:12", "I64:19", "I64:13", "S330A",
    "I64:21", "I6F:0F", "I6F:0E", "I6F:12", "I6F:13", "I76:0E", "S6D57", "I76:13",
};

// Characters beyond U+00FF whose codes the index entries of real files
// prove (the Cyrillic and Greek values of jackcess_testUnicodeCompV2003.mdb:
// each entry's bytes taken apart character by character); in code point
// order. Any other character is refused.
struct WideCode {
    char16_t code;
    const char *sortCode;  // written as the entries of GeneralCodes
};
const WideCode WideCodes[] = {
    {0x039A, "S7915"},    // GREEK CAPITAL LETTER KAPPA
    {0x03B1, "S790C"},    // GREEK SMALL LETTER ALPHA
    {0x03B3, "S790E"},    // GREEK SMALL LETTER GAMMA
    {0x03BB, "S7916"},    // GREEK SMALL LETTER LAMDA
    {0x03C0, "S791B"},    // GREEK SMALL LETTER PI
    {0x03C4, "S791E"},    // GREEK SMALL LETTER TAU
    {0x03C9, "S7923"},    // GREEK SMALL LETTER OMEGA
    {0x03F0, "I7915:03"}, // GREEK KAPPA SYMBOL
    {0x041C, "S7943"},    // CYRILLIC CAPITAL LETTER EM
    {0x0438, "S793B"},    // CYRILLIC SMALL LETTER I
    {0x0440, "S7948"},    // CYRILLIC SMALL LETTER ER
    {0x1F10, "X"},        // GREEK SMALL LETTER EPSILON WITH PSILI
    {0x1F76, "X"},        // GREEK SMALL LETTER IOTA WITH VARIA
    {0x1F79, "X"},        // GREEK SMALL LETTER OMICRON WITH OXIA
    {0x1F7B, "X"},        // GREEK SMALL LETTER UPSILON WITH OXIA
    {0x1F7C, "X"},        // GREEK SMALL LETTER OMEGA WITH VARIA
};

struct CharCode {
    char kind = 'X';
    uint8_t inlineLength = 0;
    uint8_t inlineBytes[2] = {0, 0};
    uint8_t extra = 0;  // I: the accent byte; U: the code
};

int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
uint8_t hexByte(const char *p) { return uint8_t(hexDigit(p[0]) * 16 + hexDigit(p[1])); }

CharCode parseCode(const char *s)
{
    CharCode cc;
    cc.kind = s[0];
    if (cc.kind == 'U') {
        cc.extra = hexByte(s + 1);
        return cc;
    }
    const char *p = s + 1;
    while (*p && *p != ':' && cc.inlineLength < 2) {
        cc.inlineBytes[cc.inlineLength++] = hexByte(p);
        p += 2;
    }
    if (*p == ':')
        cc.extra = hexByte(p + 1);
    return cc;
}

const std::array<CharCode, 256> &codes()
{
    static const std::array<CharCode, 256> table = [] {
        std::array<CharCode, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = parseCode(GeneralCodes[c]);
        return t;
    }();
    return table;
}

// The code of a character, or false when it has none known here.
bool codeOf(char16_t u, CharCode *out)
{
    if (u <= 0xFF) {
        *out = codes()[u];
        return true;
    }
    const auto it = std::lower_bound(std::begin(WideCodes), std::end(WideCodes), u,
                                     [](const WideCode &w, char16_t c) { return w.code < c; });
    if (it == std::end(WideCodes) || it->code != u)
        return false;
    *out = parseCode(it->sortCode);
    return true;
}

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

void appendBigEndian(QByteArray *key, uint64_t v, int bytes, bool flipSign, bool descending)
{
    for (int i = bytes - 1; i >= 0; --i) {
        uint8_t b = uint8_t(v >> (8 * i));
        if (flipSign && i == bytes - 1)
            b ^= 0x80;
        key->append(char(descending ? uint8_t(~b) : b));
    }
}

void appendFloat(QByteArray *key, uint64_t bits, int bytes, bool descending)
{
    const bool negative = (bits >> (8 * bytes - 1)) & 1;
    for (int i = bytes - 1; i >= 0; --i) {
        uint8_t b = uint8_t(bits >> (8 * i));
        if (negative)
            b = uint8_t(~b);
        else if (i == bytes - 1)
            b ^= 0x80;
        key->append(char(descending ? uint8_t(~b) : b));
    }
}

void appendBinary(QByteArray *key, const QByteArray &data, bool descending)
{
    const auto flip = [descending](uint8_t b) { return char(descending ? uint8_t(~b) : b); };
    qsizetype pos = 0;
    while (true) {
        const qsizetype rest = data.size() - pos;
        if (rest > 8) {
            for (int i = 0; i < 8; ++i)
                key->append(flip(uint8_t(data[pos + i])));
            key->append(char(0x09));
            pos += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i)
            key->append(flip(i < rest ? uint8_t(data[pos + i]) : 0));
        key->append(flip(uint8_t(rest)));
        return;
    }
}

}  // namespace

bool indexable(int typeCode)
{
    switch (typeCode) {
    case TypeBoolean:
    case TypeByte:
    case TypeInteger:
    case TypeLong:
    case TypeCurrency:
    case TypeSingle:
    case TypeDouble:
    case TypeDateTime:
    case TypeBinary:
    case TypeText:
    case TypeMemo:
    case TypeGuid: return true;
    default: return false;
    }
}

bool encodeText(const QString &textIn, bool descending, QByteArray *out, QString *why)
{
    QString text = textIn.left(255);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    QByteArray main, extra, unprintable;
    int pos = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        CharCode c;
        if (!codeOf(u, &c))
            return fail(why, QStringLiteral("the character U+%1 has no place in the sort order of Jet 4 indexes "
                                            "this engine knows")
                                 .arg(QString::number(int(u), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        switch (c.kind) {
        case 'X': break;
        case 'U': {
            const int q = 7 + 4 * pos;
            unprintable.append(char(0x80 | (q >> 8)));
            unprintable.append(char(q & 0xFF));
            unprintable.append(char(0x06));
            unprintable.append(char(c.extra));
            break;
        }
        default:
            if (c.kind == 'I') {
                while (extra.size() < pos)
                    extra.append(char(0x02));
                extra.append(char(c.extra));
            }
            main.append(reinterpret_cast<const char *>(c.inlineBytes), c.inlineLength);
            ++pos;
            break;
        }
    }
    while (!extra.isEmpty() && uint8_t(extra.back()) <= 0x02)
        extra.chop(1);
    QByteArray body = main;
    body.append(char(0x01));
    body.append(extra);
    if (!unprintable.isEmpty()) {
        body.append("\x01\x01\x01", 3);
        body.append(unprintable);
    }
    if (descending) {
        body.append(char(0x00));
        for (char &b : body)
            b = char(~uint8_t(b));
    }
    body.append(char(0x00));
    *out = body;
    return true;
}

bool appendSegment(QByteArray *key, int typeCode, const Variant &value, bool descending, QString *why)
{
    if (typeCode == TypeBoolean) {
        const bool on = !value.IsEmptyOrNull() && value.ToBool();
        key->append(char(descending ? 0x80 : 0x7F));
        key->append(char((on != descending) ? 0x00 : 0xFF));
        return true;
    }
    if (value.IsEmptyOrNull()) {
        key->append(char(descending ? 0xFF : 0x00));
        return true;
    }
    key->append(char(descending ? 0x80 : 0x7F));
    try {
        switch (typeCode) {
        case TypeByte: {
            const uint8_t b = uint8_t(value.ToInt());
            key->append(char(descending ? uint8_t(~b) : b));
            return true;
        }
        case TypeInteger: appendBigEndian(key, uint16_t(int16_t(value.ToInt())), 2, true, descending); return true;
        case TypeLong: appendBigEndian(key, uint32_t(value.ToInt()), 4, true, descending); return true;
        case TypeCurrency: appendBigEndian(key, uint64_t(value.ToCurrency().Value), 8, true, descending); return true;
        case TypeSingle: {
            const float f = float(value.ToDouble());
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            appendFloat(key, bits, 4, descending);
            return true;
        }
        case TypeDouble:
        case TypeDateTime: {
            const double d = typeCode == TypeDateTime ? value.ToDate() : value.ToDouble();
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            appendFloat(key, bits, 8, descending);
            return true;
        }
        case TypeBinary: appendBinary(key, value.ToBytes(), descending); return true;
        case TypeGuid: {
            const QByteArray g = value.ToBytes();
            if (g.size() != 16)
                return fail(why, QStringLiteral("a GUID key of %1 bytes").arg(g.size()));
            // Data1, Data2 and Data3 are stored little-endian; keys read them
            // in textual order.
            QByteArray ordered;
            for (int i : {3, 2, 1, 0, 5, 4, 7, 6})
                ordered.append(g[i]);
            ordered.append(g.mid(8));
            appendBinary(key, ordered, descending);
            return true;
        }
        case TypeText:
        case TypeMemo: {
            QByteArray text;
            if (!encodeText(value.ToString(), descending, &text, why))
                return false;
            key->append(text);
            return true;
        }
        default: return fail(why, QStringLiteral("index keys of column type %1 are not supported").arg(typeCode));
        }
    } catch (...) {
        return fail(why, QStringLiteral("a key value of the wrong kind for column type %1").arg(typeCode));
    }
}

}  // namespace jetkey
