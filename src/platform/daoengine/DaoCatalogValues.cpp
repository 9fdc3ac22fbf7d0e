// The value rules of a column's DAO type (see DaoCatalog.h): SQLite's
// declared type of each, values converted to a column's type, bound into
// statements and read back.
#include "platform/daoengine/DaoCatalog.h"

#include "platform/daoengine/DaoCatalogText.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace daoengine {

using namespace catalogtext;

namespace {

int64_t RoundToInt(const Variant &v)
{
    if (v.Type() == VT_I8)
        return v.RawI8();
    const double d = v.ToDouble();
    if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18)
        ThrowJet(kErrNumericOverflow);
    return static_cast<int64_t>(std::nearbyint(d));
}

}  // namespace

bool IsValidFieldType(int16_t type)
{
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 15: case 16: case 20:
        return true;
    default:
        return false;
    }
}

int32_t DefaultSizeOf(int16_t type)
{
    switch (type) {
    case 1: case 2: return 1;
    case 3: return 2;
    case 4: case 6: return 4;
    case 5: case 7: case 8: case 16: return 8;
    case 9: return 510;
    case 10: return 255;
    case 15: return 16;
    case 20: return 17;
    default: return 0;
    }
}

QString SqlTypeOf(const ColumnDef &c)
{
    if (c.IsAutoNumber())
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    switch (c.type) {
    case 1: return QStringLiteral("BIT");
    case 2: return QStringLiteral("BYTE");
    case 3: return QStringLiteral("SMALLINT");
    case 4: return QStringLiteral("INTEGER");
    case 5: return QStringLiteral("CURRENCY");
    case 6: return QStringLiteral("SINGLE");
    case 7: return QStringLiteral("DOUBLE");
    case 8: return QStringLiteral("DATETIME");
    case 9: return QStringLiteral("BINARY BLOB");
    case 10: return QStringLiteral("VARCHAR(%1) COLLATE JETTEXT").arg(c.size > 0 ? c.size : 255);
    case 11: return QStringLiteral("LONGBINARY BLOB");
    case 12: return QStringLiteral("LONGTEXT COLLATE JETTEXT");
    case 15: return QStringLiteral("GUID");
    case 16: return QStringLiteral("BIGINT");
    case 20: return QStringLiteral("DECIMAL");
    default: return QString();
    }
}

int16_t TypeOfDeclared(const QString &declType)
{
    const QString t = declType.toUpper();
    if (t.isEmpty())
        return 0;
    auto has = [&](const char *w) { return t.contains(QLatin1String(w)); };
    if (has("BIT") || has("BOOL") || has("YESNO") || has("LOGICAL"))
        return 1;
    if (has("BYTE") || has("TINYINT"))
        return 2;
    if (has("SMALLINT") || has("SHORT"))
        return 3;
    if (has("BIGINT"))
        return 16;
    if (has("CURRENCY") || has("MONEY"))
        return 5;
    if (has("LONGBINARY") || has("IMAGE") || has("OLE") || has("GENERAL"))
        return 11;
    if (has("BINARY"))
        return 9;
    if (has("BLOB"))
        return 11;
    if (has("INT") || has("COUNTER") || has("AUTOINCREMENT"))
        return 4;
    if (has("SINGLE") || has("FLOAT4") || has("REAL4"))
        return 6;
    if (has("DATE") || has("TIME"))
        return 8;
    if (has("GUID") || has("UNIQUEIDENTIFIER"))
        return 15;
    if (has("MEMO") || has("LONGTEXT") || has("LONGCHAR") || has("NOTE") || has("CLOB"))
        return 12;
    if (has("CHAR") || has("TEXT") || has("STRING"))
        return 10;
    if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL") || has("NUMBER"))
        return 7;
    return 0;
}

Variant CoerceToColumn(const ColumnDef &c, const Variant &in, bool checkSize)
{
    // Text into a text field and a Long into a Long are stored as they come.
    if (in.Type() == VT_BSTR && (c.type == 10 || c.type == 12)) {
        if (c.type == 10 && checkSize && c.size > 0 && in.RawString().size() > c.size)
            ThrowJet(kErrFieldTooSmall);
        return in;
    }
    if (in.Type() == VT_I4 && c.type == 4)
        return in;
    Variant v = in.Type() == VT_BYREF_VARIANT && in.RawByRef() ? *in.RawByRef() : in;
    if (v.IsNull() || v.IsEmpty())
        return Variant::Null();
    if (v.Type() == VT_ERROR || v.Type() == VT_DISPATCH || v.Type() == VT_UNKNOWN)
        ThrowJet(kErrConversion);
    try {
        switch (c.type) {
        case 1:
            return Variant(v.ToBool());
        case 2: {
            const int64_t n = RoundToInt(v);
            if (n < 0 || n > 255)
                ThrowJet(kErrNumericOverflow);
            return Variant(static_cast<uint8_t>(n));
        }
        case 3: {
            const int64_t n = RoundToInt(v);
            if (n < -32768 || n > 32767)
                ThrowJet(kErrNumericOverflow);
            return Variant(static_cast<int16_t>(n));
        }
        case 4: {
            const int64_t n = RoundToInt(v);
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                ThrowJet(kErrNumericOverflow);
            return Variant(static_cast<int32_t>(n));
        }
        case 16:
            return Variant(RoundToInt(v));
        case 5:
            return Variant(v.ToCurrency());
        case 6:
            return Variant(static_cast<float>(v.ToDouble()));
        case 7:
        case 20:
            return Variant(v.ToDouble());
        case 8:
            return Variant::FromDate(v.ToDate());
        case 10: {
            const QString s = v.ToString();
            if (checkSize && c.size > 0 && s.size() > c.size)
                ThrowJet(kErrFieldTooSmall);
            return Variant(s);
        }
        case 12:
        case 15:
            return Variant(v.IsByteArray() ? QString::fromUtf16(reinterpret_cast<const char16_t *>(v.RawBytes().constData()),
                                                                 v.RawBytes().size() / 2)
                                           : v.ToString());
        case 9: {
            const QByteArray b = v.ToBytes();
            if (checkSize && c.size > 0 && b.size() > c.size)
                ThrowJet(kErrFieldTooSmall);
            return Variant(b);
        }
        case 11:
            return Variant(v.ToBytes());
        default:
            return v;
        }
    } catch (const EVariantError &) {
        ThrowJet(kErrConversion);
    }
}

void BindValue(sqlite3_stmt *s, int i, const Variant &v)
{
    switch (v.Type()) {
    case VT_EMPTY:
    case VT_NULL:
        sqlite3_bind_null(s, i);
        break;
    case VT_BOOL:
        sqlite3_bind_int(s, i, v.RawBool() ? -1 : 0);
        break;
    case VT_I1: sqlite3_bind_int(s, i, v.RawI1()); break;
    case VT_UI1: sqlite3_bind_int(s, i, v.RawUI1()); break;
    case VT_I2: sqlite3_bind_int(s, i, v.RawI2()); break;
    case VT_UI2: sqlite3_bind_int(s, i, v.RawUI2()); break;
    case VT_I4: sqlite3_bind_int(s, i, v.RawI4()); break;
    case VT_UI4: sqlite3_bind_int64(s, i, v.RawUI4()); break;
    case VT_I8: sqlite3_bind_int64(s, i, v.RawI8()); break;
    case VT_R4: sqlite3_bind_double(s, i, v.RawR4()); break;
    case VT_R8:
    case VT_DATE: sqlite3_bind_double(s, i, v.RawR8()); break;
    case VT_CY: sqlite3_bind_double(s, i, v.RawCY().ToDouble()); break;
    case VT_BSTR: BindText(s, i, v.RawString()); break;
    case VT_BYTEARRAY:
        sqlite3_bind_blob(s, i, v.RawBytes().constData(), int(v.RawBytes().size()), SQLITE_TRANSIENT);
        break;
    default:
        try {
            BindText(s, i, v.ToString());
        } catch (const EVariantError &) {
            ThrowJet(kErrConversion);
        }
    }
}

Variant ReadValue(sqlite3_stmt *s, int col, int16_t type)
{
    const int kind = sqlite3_column_type(s, col);
    if (kind == SQLITE_NULL)
        return Variant::Null();
    switch (type) {
    case 1: return Variant(sqlite3_column_int64(s, col) != 0);
    case 2: return Variant(static_cast<uint8_t>(sqlite3_column_int(s, col)));
    case 3: return Variant(static_cast<int16_t>(sqlite3_column_int(s, col)));
    case 4: return Variant(static_cast<int32_t>(sqlite3_column_int64(s, col)));
    case 16: return Variant(static_cast<int64_t>(sqlite3_column_int64(s, col)));
    case 5: return Variant(Currency::FromDouble(sqlite3_column_double(s, col)));
    case 6: return Variant(static_cast<float>(sqlite3_column_double(s, col)));
    case 7:
    case 20: return Variant(sqlite3_column_double(s, col));
    case 8:
        if (kind == SQLITE_TEXT) {
            try {
                return Variant::FromDate(Variant(Text(s, col)).ToDate());
            } catch (const EVariantError &) {
                return Variant(Text(s, col));
            }
        }
        return Variant::FromDate(sqlite3_column_double(s, col));
    case 9:
    case 11: {
        const void *p = sqlite3_column_blob(s, col);
        return Variant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(s, col)));
    }
    case 10:
    case 12:
    case 15:
        return Variant(Text(s, col));
    default:
        break;
    }
    switch (kind) {
    case SQLITE_INTEGER: {
        const int64_t n = sqlite3_column_int64(s, col);
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            return Variant(static_cast<int32_t>(n));
        return Variant(n);
    }
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(s, col));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(s, col);
        return Variant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(s, col)));
    }
    default: return Variant(Text(s, col));
    }
}

Variant ReadSqliteValue(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return Variant::Null();
    case SQLITE_INTEGER: {
        const int64_t n = sqlite3_value_int64(v);
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
            return Variant(int32_t(n));
        return Variant(n);
    }
    case SQLITE_FLOAT: return Variant(sqlite3_value_double(v));
    case SQLITE_BLOB: {
        const void *p = sqlite3_value_blob(v);
        return Variant(QByteArray(static_cast<const char *>(p), sqlite3_value_bytes(v)));
    }
    default: {
        const void *p = sqlite3_value_text16(v);
        return Variant(p ? QString(static_cast<const QChar *>(p), sqlite3_value_bytes16(v) / 2) : QString());
    }
    }
}

Variant ReadComputedValue(sqlite3_stmt *s, int col, int16_t type)
{
    const int kind = sqlite3_column_type(s, col);
    const bool number = kind == SQLITE_INTEGER || kind == SQLITE_FLOAT;
    const double d = number ? sqlite3_column_double(s, col) : 0;
    const int64_t n = kind == SQLITE_INTEGER ? sqlite3_column_int64(s, col) : static_cast<int64_t>(d);
    const bool whole = kind == SQLITE_INTEGER || (number && std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18);
    auto fits = [&](int64_t lo, int64_t hi) { return whole && n >= lo && n <= hi; };
    switch (type) {
    case 1:
        if (number)
            return Variant(d != 0);
        break;
    case 2:
        if (fits(0, 255))
            return Variant(static_cast<uint8_t>(n));
        break;
    case 3:
        if (fits(-32768, 32767))
            return Variant(static_cast<int16_t>(n));
        break;
    case 4:
        if (fits(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
            return Variant(static_cast<int32_t>(n));
        break;
    case 5:
        if (number && std::fabs(d) < 9.2e14)
            return Variant(Currency::FromDouble(d));
        break;
    case 6:
        if (number && std::fabs(d) <= std::numeric_limits<float>::max())
            return Variant(static_cast<float>(d));
        break;
    case 7:
        if (number)
            return Variant(d);
        break;
    case 8:
        if (number && d > -657435.0 && d < 2958466.0)
            return Variant::FromDate(d);
        break;
    default:
        break;
    }
    return ReadValue(s, col, kind == SQLITE_NULL || number || kind == SQLITE_BLOB ? 0 : type);
}

}  // namespace daoengine
