#include "platform/daoengine/jet/JetKey.h"
#include "platform/ole/Counted.h"

#include "platform/daoengine/jet/JetKeyTable.h"

#include <algorithm>
#include <cstring>

namespace jetkey {

namespace {

// The code of a code unit, and its two inline bytes (big-endian) where
// they are not the code's own: in a run that counts them up, and for a
// surrogate (see JetKey.h); else computedInline is -1.
struct UnitCode {
    const table::Code *code;
    int computedInline;
};

UnitCode codeOf(char16_t u)
{
    if (u < 0x100)
        return {&table::Codes[table::Latin1Code[u]], -1};
    const unsigned block = u >> 8;
    const uint16_t *from = table::RunFirst + table::BlockRun[block] + 1;
    const uint16_t *to = table::RunFirst + table::BlockRun[block + 1] + 1;
    const ptrdiff_t run = std::upper_bound(from, to, u) - table::RunFirst - 1;
    const uint16_t rc = table::RunCode[run];
    const table::Code &c = table::Codes[rc & ~table::Counting];
    if (rc & table::Counting)
        return {&c, (c.bytes[0] << 8 | c.bytes[1]) + (u - table::RunFirst[run])};
    if (c.kind == table::Surrogate) {
        if (u < 0xDC00)
            return {&c, u - 10238};
        const unsigned offset = u & 0x3FF;
        return {&c, u - (offset < 8 ? 9992 : offset < 262 ? 9990 : offset < 516 ? 9988 : offset < 770 ? 9986 : 9984)};
    }
    return {&c, -1};
}

// The key of one text, built code unit by code unit in fixed buffers: the
// inline bytes straight into the output, the other sections beside it
// until finish() puts them behind.
class TextKey
{
public:
    static constexpr int MaxUnits = 255;
    // inline bytes 4 per unit, 01, accents (a mark's byte, then at most
    // two per unit), 01 01, packed flags, their suffix and FF, 01, four
    // unprintable bytes per unit, and the two closing bytes of a
    // descending key.
    static constexpr int MaxSize = 4 * MaxUnits + 1 + (1 + 2 * MaxUnits) + 2 + (MaxUnits + 2) / 3 + 6 + 1
                                   + 4 * MaxUnits + 2;

    void add(char16_t u)
    {
        const UnitCode uc = codeOf(u);
        const table::Code &c = *uc.code;
        switch (c.kind) {
        case table::Ignored: return;
        case table::Unprintable: addUnprintable(c.value); return;
        case table::Mark: addMark(c.value); return;
        default: break;
        }
        const int at = FInlineUnits++;
        if (uc.computedInline >= 0) {
            FOut[FLength++] = uint8_t(uc.computedInline >> 8);
            FOut[FLength++] = uint8_t(uc.computedInline);
        } else {
            std::memcpy(FOut + FLength, c.bytes, c.inlineLength);
            FLength += c.inlineLength;
        }
        if (c.kind == table::Surrogate) {
            static const uint8_t surrogateAccent = 0x3F;
            addAccents(at, &surrogateAccent, 1);
        } else if (c.extraLength) {
            addAccents(at, c.bytes + c.inlineLength, c.extraLength);
        }
        if (c.kind == table::Flagged)
            FFlags[FFlagCount++] = c.value;
    }

    // Puts the sections behind the inline bytes; the key's bytes are
    // then data()[0..size()).
    void finish(bool descending)
    {
        put(0x01);
        int accents = FAccentLength;
        while (accents > 0 && FAccents[accents - 1] <= 0x02)
            --accents;
        putBytes(FAccents, accents);
        if (FUnprintableLength || FFlagCount) {
            put(0x01);
            put(0x01);
            if (FFlagCount) {
                int flags = FFlagCount;
                while (flags > 0 && FFlags[flags - 1] == 3)
                    --flags;
                for (int i = 0; i < flags; i += 3) {
                    uint8_t b = 0x80;
                    for (int j = 0; j < 3 && i + j < flags; ++j)
                        b |= uint8_t(FFlags[i + j] << (4 - 2 * j));
                    put(b);
                }
                static const uint8_t suffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
                putBytes(suffix, sizeof suffix);
                if (FUnprintableLength)
                    put(0xFF);
            }
            if (FUnprintableLength) {
                put(0x01);
                putBytes(FUnprintable, FUnprintableLength);
            }
        }
        if (descending) {
            put(0x00);
            for (int i = 0; i < FLength; ++i)
                FOut[i] = uint8_t(~FOut[i]);
        }
        put(0x00);
    }

    const char *data() const { return reinterpret_cast<const char *>(FOut); }
    int size() const { return FLength; }

private:
    void put(uint8_t b) { FOut[FLength++] = b; }
    void putBytes(const uint8_t *p, int n)
    {
        std::memcpy(FOut + FLength, p, size_t(n));
        FLength += n;
    }
    // Accent bytes describe the units with inline bytes in order; 02
    // stands for a unit without accent.
    void fillAccentsTo(int unit)
    {
        while (FAccentUnits < unit) {
            FAccents[FAccentLength++] = 0x02;
            ++FAccentUnits;
        }
    }
    void addAccents(int unit, const uint8_t *bytes, int n)
    {
        FAccentsStarted = true;
        fillAccentsTo(unit);
        std::memcpy(FAccents + FAccentLength, bytes, size_t(n));
        FAccentLength += n;
        ++FAccentUnits;
    }
    // A combining mark changes the accent of the unit before it; before
    // any unit with inline bytes its amount becomes a byte of its own, which
    // the unprintable positions do not count.
    void addMark(uint8_t amount)
    {
        FAccentsStarted = true;
        fillAccentsTo(FInlineUnits);
        if (FAccentLength > 0) {
            FAccents[FAccentLength - 1] = uint8_t(FAccents[FAccentLength - 1] + amount);
        } else {
            FAccents[FAccentLength++] = amount;
            FMarkPrefix = 1;
        }
    }
    // Per unprintable unit: 0x8000 | (7 + 4 * q) big-endian, 06, its code;
    // q is the number of units with inline bytes before it, counted in
    // accent bytes once accents have begun.
    void addUnprintable(uint8_t code)
    {
        const int q = FAccentsStarted ? FAccentLength + (FInlineUnits - FAccentUnits) - FMarkPrefix : FInlineUnits;
        const int v = 0x8000 | (7 + 4 * q);
        FUnprintable[FUnprintableLength++] = uint8_t(v >> 8);
        FUnprintable[FUnprintableLength++] = uint8_t(v);
        FUnprintable[FUnprintableLength++] = 0x06;
        FUnprintable[FUnprintableLength++] = code;
    }

    // Left uninitialised: only the bytes counted are read.
    uint8_t FOut[MaxSize];
    uint8_t FAccents[1 + 2 * MaxUnits];
    uint8_t FUnprintable[4 * MaxUnits];
    uint8_t FFlags[MaxUnits];
    int FLength = 0;
    int FInlineUnits = 0;
    int FAccentLength = 0;
    int FAccentUnits = 0;
    int FMarkPrefix = 0;
    bool FAccentsStarted = false;
    int FUnprintableLength = 0;
    int FFlagCount = 0;
};

// The General sort order's key of a text: its first 255 code units,
// trailing spaces dropped.
void appendText(QByteArray *key, QStringView text, bool descending)
{
    text = text.left(TextKey::MaxUnits);
    while (text.endsWith(u' '))
        text.chop(1);
    TextKey k;
    for (const QChar ch : text)
        k.add(ch.unicode());
    k.finish(descending);
    key->append(k.data(), k.size());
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

bool encodeText(const QString &text, bool descending, QByteArray *out, QString *)
{
    out->clear();
    appendText(out, text, descending);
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
                return fail(why, QStringLiteral("a GUID key of ") + Counted(g.size(), QStringLiteral("byte")));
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
        case TypeMemo:
            if (value.IsString())
                appendText(key, value.RawString(), descending);
            else
                appendText(key, value.ToString(), descending);
            return true;
        default: return fail(why, QStringLiteral("index keys of column type %1 are not supported").arg(typeCode));
        }
    } catch (...) {
        return fail(why, QStringLiteral("a key value of the wrong kind for column type %1").arg(typeCode));
    }
}

}  // namespace jetkey
