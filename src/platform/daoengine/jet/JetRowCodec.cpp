#include "platform/daoengine/jet/JetRowCodec.h"
#include "platform/ole/Counted.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetLongValue.h"
#include "platform/daoengine/jet/JetPages.h"
#include "platform/daoengine/jet/JetTableDef.h"

#include <cmath>
#include <cstring>

using namespace jetbytes;
using namespace jetkey;

namespace jetrow {

namespace {

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

int fixedSize(const JetColumnInfo &c)
{
    switch (c.type) {
    case TypeBoolean: return 0;
    case TypeByte: return 1;
    case TypeInteger: return 2;
    case TypeLong:
    case TypeSingle: return 4;
    case TypeCurrency:
    case TypeDouble:
    case TypeDateTime: return 8;
    case TypeGuid: return 16;
    default: return c.length;
    }
}

int variableSlots(const JetTableDef &def) { return def.variableSlots(); }

// Where the fields of a row lie.
struct RowView {
    const uint8_t *row = nullptr;
    int size = 0;
    int columns = 0;
    int maskBytes = 0;
    int varCount = 0;
    bool hasVar = false;

    bool open(const JetTableDef &def, const uint8_t *r, int n, QString *why)
    {
        row = r;
        size = n;
        if (size < 3)
            return fail(why, QStringLiteral("row too short"));
        columns = get16(row);
        maskBytes = (columns + 7) / 8;
        if (2 + maskBytes > size)
            return fail(why, QStringLiteral("row null mask outside the row"));
        hasVar = variableSlots(def) > 0;
        if (hasVar) {
            if (2 + maskBytes + 2 > size)
                return fail(why, QStringLiteral("row variable count outside the row"));
            varCount = get16(row + size - maskBytes - 2);
            if (size - maskBytes - 4 - 2 * varCount < 2)
                return fail(why, QStringLiteral("row variable table outside the row"));
        }
        return true;
    }
    bool notNull(int number) const
    {
        return number < columns && (row[size - maskBytes + number / 8] & (1u << (number % 8)));
    }
    // [start, end) of a column's bytes; false when absent or Null.
    bool span(const JetColumnInfo &c, int *start, int *end) const
    {
        if (!notNull(c.number))
            return false;
        if (c.fixed()) {
            *start = 2 + c.fixedOffset;
            *end = *start + fixedSize(c);
            return *end <= size - maskBytes;
        }
        if (!hasVar || c.varNumber >= varCount)
            return false;
        const int limit = size - maskBytes - 4 - 2 * varCount;
        *start = get16(row + size - maskBytes - 4 - 2 * c.varNumber);
        *end = get16(row + size - maskBytes - 4 - 2 * (c.varNumber + 1));
        return *start >= 2 && *start <= *end && *end <= limit;
    }
};

}  // namespace

void appendText(QByteArray *out, QStringView s, bool mayCompress)
{
    const qsizetype n = s.size();
    const char16_t *u = reinterpret_cast<const char16_t *>(s.data());
    // The compressed form: FF FE, one byte per character while in the
    // one-byte mode, two while not, 00 switching; never with a character
    // whose low byte is 0.
    qsizetype packed = 2;
    if (mayCompress && n > 0) {
        bool narrow = true;
        for (qsizetype i = 0; i < n && packed >= 0; ++i) {
            const char16_t c = u[i];
            if ((c & 0xFF) == 0) {
                packed = -1;
                break;
            }
            const bool one = c < 0x100;
            if (one != narrow) {
                ++packed;
                narrow = one;
            }
            packed += one ? 1 : 2;
        }
    }
    const qsizetype at = out->size();
    if (mayCompress && n > 0 && packed >= 0 && packed < 2 * n) {
        out->resize(at + packed);
        uint8_t *p = bytes(*out) + at;
        *p++ = 0xFF;
        *p++ = 0xFE;
        bool narrow = true;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u[i];
            const bool one = c < 0x100;
            if (one != narrow) {
                *p++ = 0;
                narrow = one;
            }
            *p++ = uint8_t(c);
            if (!one)
                *p++ = uint8_t(c >> 8);
        }
        return;
    }
    out->resize(at + 2 * n);
    uint8_t *p = bytes(*out) + at;
    for (qsizetype i = 0; i < n; ++i) {
        p[2 * i] = uint8_t(u[i]);
        p[2 * i + 1] = uint8_t(u[i] >> 8);
    }
}

QByteArray encodeText(const QString &s, bool mayCompress)
{
    QByteArray out;
    appendText(&out, s, mayCompress);
    return out;
}

bool encodeRow(const JetTableDef &def, const std::vector<Variant> &values, QByteArray *rowOut,
               std::vector<LongValuePlace> *longs, QString *why)
{
    if (values.size() != def.columns.size())
        return fail(why, QStringLiteral("%1 for %2").arg(Counted(qint64(values.size()), QStringLiteral("value")), Counted(qint64(def.columns.size()), QStringLiteral("column"))));
    const int columns = def.maxColumns;
    const int maskBytes = (columns + 7) / 8;
    const int fixedBytes = def.fixedAreaSize();
    const int slotCount = variableSlots(def);
    if (maskBytes > 32)
        return fail(why, Counted(columns, QStringLiteral("column")) + QStringLiteral(" in a row"));
    uint8_t mask[32] = {};
    QByteArray &row = *rowOut;
    row.resize(2 + fixedBytes);
    std::memset(row.data(), 0, size_t(row.size()));
    put16(bytes(row), uint32_t(columns));
    // The variable data, in column order, and where each slot's lies.
    thread_local QByteArray var;
    thread_local std::vector<int> slotStart, slotEnd;
    var.clear();
    slotStart.assign(size_t(slotCount), 0);
    slotEnd.assign(size_t(slotCount), 0);
    longs->clear();
    struct PendingLong {
        int slot;       // variable slot, or -1 for the fixed area
        int offset;     // within the fixed area or within `var`
        LongValuePlace place;
    };
    thread_local std::vector<PendingLong> pending;
    pending.clear();

    for (size_t i = 0; i < def.columns.size(); ++i) {
        const JetColumnInfo &c = def.columns[i];
        const Variant &v = values[i];
        auto bad = [&](const QString &what) { return fail(why, QStringLiteral("column \"%1\": %2").arg(c.name, what)); };
        if (c.number >= columns)
            return bad(QStringLiteral("column number beyond the row"));
        if (c.type == TypeBoolean) {
            try {
                if (!v.IsEmptyOrNull() && v.ToBool())
                    mask[c.number / 8] |= uint8_t(1u << (c.number % 8));
            } catch (...) {
                return bad(QStringLiteral("the value cannot be stored in a Yes/No column"));
            }
            continue;
        }
        if (v.IsEmptyOrNull())
            continue;
        // The column's bytes go to the fixed area or to the variable data.
        uint8_t scratch[16];
        const uint8_t *data = scratch;
        qsizetype size = 0;
        QByteArray owned;
        bool text = false;
        bool isLong = false;
        try {
            switch (c.type) {
            case TypeByte: scratch[0] = uint8_t(v.ToInt()); size = 1; break;
            case TypeInteger: put16(scratch, uint16_t(int16_t(v.ToInt()))); size = 2; break;
            case TypeLong: put32(scratch, uint32_t(v.ToInt())); size = 4; break;
            case TypeCurrency: {
                const int64_t cy = v.ToCurrency().Value;
                std::memcpy(scratch, &cy, 8);
                size = 8;
                break;
            }
            case TypeSingle: {
                const float f = float(v.ToDouble());
                std::memcpy(scratch, &f, 4);
                size = 4;
                break;
            }
            case TypeDouble:
            case TypeDateTime: {
                const double d = c.type == TypeDateTime ? v.ToDate() : v.ToDouble();
                std::memcpy(scratch, &d, 8);
                size = 8;
                break;
            }
            case TypeGuid:
                owned = v.ToBytes();
                if (owned.size() != 16)
                    return bad(QStringLiteral("a GUID of ") + Counted(owned.size(), QStringLiteral("byte")));
                data = bytes(owned);
                size = 16;
                break;
            case TypeText:
                if (v.Type() == VT_BSTR) {
                    if (v.RawString().size() * 2 > c.length)
                        return bad(QStringLiteral("text longer than ") + Counted(c.length / 2, QStringLiteral("character")));
                    text = true;
                } else {
                    const QString s = v.ToString();
                    if (s.size() * 2 > c.length)
                        return bad(QStringLiteral("text longer than ") + Counted(c.length / 2, QStringLiteral("character")));
                    owned = encodeText(s, c.compressible);
                    data = bytes(owned);
                    size = owned.size();
                }
                break;
            case TypeBinary:
                owned = v.ToBytes();
                if (owned.size() > c.length)
                    return bad(QStringLiteral("more than ") + Counted(c.length, QStringLiteral("byte")));
                data = bytes(owned);
                size = owned.size();
                break;
            case TypeMemo: {
                const QString s = v.ToString();
                appendText(&owned, s, c.compressible && s.size() <= 1024);
                isLong = true;
                break;
            }
            case TypeOle:
                owned = v.ToBytes();
                isLong = true;
                break;
            default: return bad(QStringLiteral("column type %1 is not written").arg(c.type));
            }
        } catch (...) {
            return bad(QStringLiteral("the value cannot be stored in a column of type %1").arg(c.type));
        }
        if (isLong) {
            if (owned.size() > JetLongValues::MaxLength)
                return bad(QStringLiteral("a long value of %1 is longer than Jet allows").arg(Counted(owned.size(), QStringLiteral("byte"))));
            // The field: 12 bytes, the data after them when it is short.
            const bool inlined = owned.size() <= JetLongValues::MaxInline;
            PendingLong p{-1, 0, {0, int(i), QByteArray()}};
            if (inlined) {
                uint8_t field[12] = {};
                put32(field, uint32_t(owned.size()) | 0x80000000u);
                owned.prepend(reinterpret_cast<const char *>(field), 12);
            } else {
                p.place.data = owned;
                owned = QByteArray(12, '\0');
            }
            data = bytes(owned);
            size = owned.size();
            if (!inlined) {
                if (c.fixed()) {
                    p.offset = c.fixedOffset;
                } else {
                    p.slot = c.varNumber;
                    p.offset = int(var.size());
                }
                pending.push_back(std::move(p));
            }
        }
        if (c.fixed()) {
            if (c.fixedOffset + size > fixedBytes)
                return bad(QStringLiteral("value outside the fixed area"));
            if (text)
                return bad(QStringLiteral("text in a fixed column"));
            std::memcpy(row.data() + 2 + c.fixedOffset, data, size_t(size));
        } else {
            if (c.varNumber >= slotCount)
                return bad(QStringLiteral("variable slot out of range"));
            slotStart[size_t(c.varNumber)] = int(var.size());
            if (text)
                appendText(&var, v.RawString(), c.compressible);
            else
                var.append(reinterpret_cast<const char *>(data), size);
            slotEnd[size_t(c.varNumber)] = int(var.size());
        }
        mask[c.number / 8] |= uint8_t(1u << (c.number % 8));
    }
    if (slotCount > 0) {
        const int varStart = int(row.size());
        // Slots in order; a slot no column filled is empty.
        thread_local std::vector<int> offsets;
        offsets.assign(size_t(slotCount), 0);
        for (int s = 0; s < slotCount; ++s) {
            offsets[size_t(s)] = int(row.size());
            row.append(var.constData() + slotStart[size_t(s)], slotEnd[size_t(s)] - slotStart[size_t(s)]);
        }
        for (PendingLong &p : pending)
            if (p.slot >= 0)
                p.offset = offsets[size_t(p.slot)] + (p.offset - slotStart[size_t(p.slot)]);
        (void)varStart;
        append16(row, uint32_t(row.size()));
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            append16(row, uint32_t(*it));
        append16(row, uint32_t(slotCount));
    }
    row.append(reinterpret_cast<const char *>(mask), maskBytes);
    if (row.size() > MaxRowSize)
        return fail(why, QStringLiteral("a row of %1 does not fit a page").arg(Counted(row.size(), QStringLiteral("byte"))));
    for (PendingLong &p : pending) {
        p.place.offset = p.slot >= 0 ? p.offset : 2 + p.offset;
        longs->push_back(std::move(p.place));
    }
    return true;
}

bool writeLongValues(JetLongValues &lv, QByteArray *row, std::vector<LongValuePlace> &longs, QString *why)
{
    QByteArray field;
    for (LongValuePlace &p : longs) {
        if (!lv.write(p.column, p.data, &field, why))
            return false;
        if (field.size() != 12 || p.offset + 12 > row->size())
            return fail(why, QStringLiteral("a long value's field does not fit its place"));
        std::memcpy(row->data() + p.offset, field.constData(), 12);
    }
    return true;
}

namespace {

// One column's value from a row opened in `view`.
bool decodeOne(const RowView &view, const JetColumnInfo &c, const JetLongValues &lv, Variant *out, QString *why)
{
    if (c.type == TypeBoolean) {
        *out = Variant(view.notNull(c.number));
        return true;
    }
    int start = 0, end = 0;
    if (!view.span(c, &start, &end)) {
        if (view.notNull(c.number) && (c.fixed() || c.varNumber < view.varCount))
            return fail(why, QStringLiteral("field \"%1\" lies outside its row").arg(c.name));
        *out = Variant::Null();
        return true;
    }
    const uint8_t *p = view.row + start;
    const int n = end - start;
    auto load = [&](auto v) {
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    switch (c.type) {
    case TypeByte: *out = Variant(load(uint8_t())); break;
    case TypeInteger: *out = Variant(load(int16_t())); break;
    case TypeLong: *out = Variant(load(int32_t())); break;
    case TypeCurrency: *out = Variant(Currency{load(int64_t())}); break;
    case TypeSingle: *out = Variant(load(float())); break;
    case TypeDouble: *out = Variant(load(double())); break;
    case TypeDateTime: *out = Variant::FromDate(load(double())); break;
    case TypeText: *out = Variant(JetDecodeUnicode(p, n)); break;
    case TypeMemo:
    case TypeOle: {
        QByteArray data;
        if (!lv.read(p, n, &data, why))
            return fail(why, QStringLiteral("field \"%1\": %2").arg(c.name, *why));
        if (c.type == TypeOle)
            *out = Variant(data);
        else
            *out = Variant(JetDecodeUnicode(bytes(data), int(data.size())));
        break;
    }
    default: *out = Variant(QByteArray(reinterpret_cast<const char *>(p), n)); break;
    }
    return true;
}

}  // namespace

bool decode(const JetTableDef &def, const uint8_t *row, int size, const JetLongValues &lv,
            std::vector<Variant> *values, QString *why)
{
    RowView view;
    if (!view.open(def, row, size, why))
        return false;
    values->resize(def.columns.size());
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (!decodeOne(view, def.columns[i], lv, &(*values)[i], why))
            return false;
    return true;
}

bool decodeColumn(const JetTableDef &def, const uint8_t *row, int size, size_t column, const JetLongValues &lv,
                  Variant *value, QString *why)
{
    RowView view;
    if (column >= def.columns.size())
        return fail(why, QStringLiteral("no column %1").arg(column));
    return view.open(def, row, size, why) && decodeOne(view, def.columns[column], lv, value, why);
}

std::vector<std::pair<int, QByteArray>> longValueFields(const JetTableDef &def, const uint8_t *row, int size)
{
    std::vector<std::pair<int, QByteArray>> out;
    RowView view;
    if (!view.open(def, row, size, nullptr))
        return out;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const JetColumnInfo &c = def.columns[i];
        int start = 0, end = 0;
        if (c.isLong() && view.span(c, &start, &end))
            out.emplace_back(int(i), QByteArray(reinterpret_cast<const char *>(row + start), end - start));
    }
    return out;
}

}  // namespace jetrow
