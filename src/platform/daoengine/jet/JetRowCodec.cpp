#include "platform/daoengine/jet/JetRowCodec.h"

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

int variableSlots(const JetTableDef &def)
{
    int slotCount = 0;
    bool any = false;
    for (const JetColumnInfo &c : def.columns)
        if (!c.fixed()) {
            any = true;
            slotCount = std::max(slotCount, c.varNumber + 1);
        }
    return any ? std::max(slotCount, def.varColumns) : 0;
}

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

// The field a long value of `length` bytes takes in its row.
QByteArray longValueRoom(qsizetype length)
{
    const qsizetype inlined = length <= JetLongValues::MaxInline ? length : 0;
    return QByteArray(12 + inlined, '\0');
}

void appendText16(QByteArray &b, const QString &s)
{
    for (QChar c : s)
        append16(b, c.unicode());
}

}  // namespace

QByteArray encodeText(const QString &s, bool mayCompress)
{
    QByteArray plain;
    plain.reserve(s.size() * 2);
    appendText16(plain, s);
    if (!mayCompress || s.isEmpty())
        return plain;
    QByteArray packed("\xFF\xFE", 2);
    bool compressed = true;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u & 0xFF) == 0)
            return plain;
        const bool narrow = u < 0x100;
        if (narrow != compressed) {
            packed.append('\0');
            compressed = narrow;
        }
        if (narrow)
            packed.append(char(u));
        else
            append16(packed, u);
    }
    return packed.size() < plain.size() ? packed : plain;
}

namespace {

// The row for the values; without `lv` nothing is written anywhere (long
// values take the room they will take in the row).
bool encodeRow(const JetTableDef &def, const std::vector<Variant> &values, JetLongValues *lv, QByteArray *rowOut,
               QString *why)
{
    if (values.size() != def.columns.size())
        return fail(why, QStringLiteral("%1 values for %2 columns").arg(values.size()).arg(def.columns.size()));
    const int columns = def.maxColumns;
    const int maskBytes = (columns + 7) / 8;
    QByteArray fixed(def.fixedAreaSize(), '\0');
    QByteArray mask(maskBytes, '\0');
    const int slotCount = variableSlots(def);
    std::vector<QByteArray> var(static_cast<size_t>(slotCount));
    auto setBit = [&](int n) { mask[n / 8] = char(uint8_t(mask[n / 8]) | (1u << (n % 8))); };

    for (size_t i = 0; i < def.columns.size(); ++i) {
        const JetColumnInfo &c = def.columns[i];
        const Variant &v = values[i];
        const QString at = QStringLiteral("column \"%1\"").arg(c.name);
        if (c.number >= columns)
            return fail(why, at + QStringLiteral(": column number beyond the row"));
        if (c.type == TypeBoolean) {
            if (!v.IsEmptyOrNull() && v.ToBool())
                setBit(c.number);
            continue;
        }
        if (v.IsEmptyOrNull())
            continue;
        try {
            QByteArray data;
            switch (c.type) {
            case TypeByte: data.append(char(uint8_t(v.ToInt()))); break;
            case TypeInteger: append16(data, uint16_t(int16_t(v.ToInt()))); break;
            case TypeLong: append32(data, uint32_t(v.ToInt())); break;
            case TypeCurrency: {
                const int64_t cy = v.ToCurrency().Value;
                data.resize(8);
                std::memcpy(data.data(), &cy, 8);
                break;
            }
            case TypeSingle: {
                const float f = float(v.ToDouble());
                data.resize(4);
                std::memcpy(data.data(), &f, 4);
                break;
            }
            case TypeDouble:
            case TypeDateTime: {
                const double d = c.type == TypeDateTime ? v.ToDate() : v.ToDouble();
                data.resize(8);
                std::memcpy(data.data(), &d, 8);
                break;
            }
            case TypeGuid:
                data = v.ToBytes();
                if (data.size() != 16)
                    return fail(why, at + QStringLiteral(": a GUID of %1 bytes").arg(data.size()));
                break;
            case TypeText: {
                const QString s = v.ToString();
                if (s.size() * 2 > c.length)
                    return fail(why, at + QStringLiteral(": text longer than %1 characters").arg(c.length / 2));
                data = encodeText(s, c.compressible);
                break;
            }
            case TypeBinary:
                data = v.ToBytes();
                if (data.size() > c.length)
                    return fail(why, at + QStringLiteral(": more than %1 bytes").arg(c.length));
                break;
            case TypeMemo: {
                const QString s = v.ToString();
                const QByteArray text = encodeText(s, c.compressible && s.size() <= 1024);
                if (text.size() > JetLongValues::MaxLength)
                    return fail(why, at + QStringLiteral(": a long value of %1 bytes is longer than Jet allows").arg(text.size()));
                if (!lv)
                    data = longValueRoom(text.size());
                else if (!lv->write(int(i), text, &data, why))
                    return false;
                break;
            }
            case TypeOle: {
                const QByteArray b = v.ToBytes();
                if (b.size() > JetLongValues::MaxLength)
                    return fail(why, at + QStringLiteral(": a long value of %1 bytes is longer than Jet allows").arg(b.size()));
                if (!lv)
                    data = longValueRoom(b.size());
                else if (!lv->write(int(i), b, &data, why))
                    return false;
                break;
            }
            default: return fail(why, at + QStringLiteral(": column type %1 is not written").arg(c.type));
            }
            if (c.fixed()) {
                if (c.fixedOffset + data.size() > fixed.size())
                    return fail(why, at + QStringLiteral(": value outside the fixed area"));
                std::memcpy(fixed.data() + c.fixedOffset, data.constData(), size_t(data.size()));
            } else {
                if (c.varNumber >= slotCount)
                    return fail(why, at + QStringLiteral(": variable slot out of range"));
                var[size_t(c.varNumber)] = data;
            }
        } catch (...) {
            return fail(why, at + QStringLiteral(": the value cannot be stored in a column of type %1").arg(c.type));
        }
        setBit(c.number);
    }

    QByteArray row;
    append16(row, uint32_t(columns));
    row.append(fixed);
    if (slotCount > 0) {
        std::vector<int> offsets;
        for (const QByteArray &v : var) {
            offsets.push_back(int(row.size()));
            row.append(v);
        }
        append16(row, uint32_t(row.size()));
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            append16(row, uint32_t(*it));
        append16(row, uint32_t(slotCount));
    }
    row.append(mask);
    if (row.size() > MaxRowSize)
        return fail(why, QStringLiteral("a row of %1 bytes does not fit a page").arg(row.size()));
    *rowOut = row;
    return true;
}

}  // namespace

bool checkValues(const JetTableDef &def, const std::vector<Variant> &values, QString *why)
{
    QByteArray row;
    return encodeRow(def, values, nullptr, &row, why);
}

bool encode(const JetTableDef &def, const std::vector<Variant> &values, JetLongValues &lv, QByteArray *row,
            QString *why)
{
    return encodeRow(def, values, &lv, row, why);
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
