#include "platform/ole/Variant.h"
#include "platform/ole/Counted.h"
#include "platform/ole/FormatSettings.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QDate kOleEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

[[noreturn]] void CastError()
{
    throw EVariantError(InvalidVariantCastMessage());
}

[[noreturn]] void OverflowError()
{
    throw EVariantError(QStringLiteral("Variant overflow"));
}

// The platform's Round: half to even.
double RoundHalfEven(double v) { return std::nearbyint(v); }

int64_t DoubleToInt64(double d)
{
    const double r = RoundHalfEven(d);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        OverflowError();
    return static_cast<int64_t>(r);
}

bool TextToBool(const QString &s, bool &out)
{
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) { out = true; return true; }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) { out = false; return true; }
    return false;
}

} // namespace

Currency Currency::FromDouble(double d)
{
    const double scaled = RoundHalfEven(d * 10000.0);
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
        throw EVariantError(QStringLiteral("Variant overflow"));
    return Currency{static_cast<int64_t>(scaled)};
}

double EncodeOleDate(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const QDate d(year, month, day);
    if (!d.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const double days = static_cast<double>(kOleEpoch.daysTo(d));
    const double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

double DateTimeToOleDate(const QDateTime &dt)
{
    if (!dt.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const QTime t = dt.time();
    return EncodeOleDate(dt.date().year(), dt.date().month(), dt.date().day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime OleDateToDateTime(double oleDate)
{
    if (!std::isfinite(oleDate) || oleDate < -657435.0 || oleDate >= 2958466.0)
        return QDateTime();
    double days = std::trunc(oleDate);
    double frac = std::fabs(oleDate - days);
    int64_t ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
    if (ms >= static_cast<int64_t>(kMsPerDay)) {
        ms -= static_cast<int64_t>(kMsPerDay);
        days += oleDate < 0 ? -1 : 1;
    }
    const QDate d = kOleEpoch.addDays(static_cast<qint64>(days));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

// --- construction -----------------------------------------------------------

Variant &Variant::operator=(const Variant &o)
{
    if (this != &o) {
        IUnknown *old = FObject;
        FObject = nullptr;
        CopyFrom(o);
        if (old) old->Release();
    }
    return *this;
}

Variant &Variant::operator=(Variant &&o) noexcept
{
    if (this != &o) {
        if (FObject) FObject->Release();
        FType = o.FType;
        u = o.u;
        FString = std::move(o.FString);
        FBytes = std::move(o.FBytes);
        FObject = o.FObject;
        o.FType = VT_EMPTY;
        o.FObject = nullptr;
    }
    return *this;
}

void Variant::CopyFrom(const Variant &o)
{
    FType = o.FType;
    u = o.u;
    // Most values carry neither a text nor bytes: nothing to share then.
    if (!(FString.isNull() && o.FString.isNull()))
        FString = o.FString;
    if (!(FBytes.isNull() && o.FBytes.isNull()))
        FBytes = o.FBytes;
    FObject = o.FObject;
    if (FObject) FObject->AddRef();
}

void Variant::Clear()
{
    if (FObject) FObject->Release();
    FObject = nullptr;
    FType = VT_EMPTY;
    u.i8 = 0;
    FString.clear();
    FBytes.clear();
}

Variant::Variant(bool b) : FType(VT_BOOL) { u.i2 = b ? -1 : 0; }
Variant::Variant(int16_t v) : FType(VT_I2) { u.i2 = v; }
Variant::Variant(int32_t v) : FType(VT_I4) { u.i4 = v; }
Variant::Variant(int64_t v) : FType(VT_I8) { u.i8 = v; }
Variant::Variant(uint8_t v) : FType(VT_UI1) { u.ui1 = v; }
Variant::Variant(uint16_t v) : FType(VT_UI2) { u.ui2 = v; }
Variant::Variant(uint32_t v) : FType(VT_UI4) { u.ui4 = v; }
Variant::Variant(float v) : FType(VT_R4) { u.r4 = v; }
Variant::Variant(double v) : FType(VT_R8) { u.r8 = v; }
Variant::Variant(Currency c) : FType(VT_CY) { u.i8 = c.Value; }
Variant::Variant(const QString &s) : FType(VT_BSTR), FString(s) {}
Variant::Variant(const char16_t *s) : FType(VT_BSTR), FString(QString::fromUtf16(s)) {}
Variant::Variant(const char *s) : FType(VT_BSTR), FString(QString::fromUtf8(s)) {}
Variant::Variant(const QByteArray &bytes) : FType(VT_BYTEARRAY), FBytes(bytes) {}
Variant::Variant(IDispatch *disp) : FType(VT_DISPATCH), FObject(disp)
{
    if (FObject) FObject->AddRef();
}

Variant Variant::Null()
{
    Variant v;
    v.FType = VT_NULL;
    return v;
}

Variant Variant::FromDate(double oleDate)
{
    Variant v;
    v.FType = VT_DATE;
    v.u.r8 = oleDate;
    return v;
}

Variant Variant::FromDateTime(const QDateTime &dt) { return FromDate(DateTimeToOleDate(dt)); }

Variant Variant::FromError(HRESULT scode)
{
    Variant v;
    v.FType = VT_ERROR;
    v.u.i4 = scode;
    return v;
}

Variant Variant::FromI1(int8_t x)
{
    Variant v;
    v.FType = VT_I1;
    v.u.i1 = x;
    return v;
}

Variant Variant::FromUI8(uint64_t x)
{
    Variant v;
    v.FType = VT_UI8;
    v.u.i8 = static_cast<int64_t>(x);
    return v;
}

Variant Variant::ByRef(Variant *target)
{
    Variant v;
    v.FType = VT_BYREF_VARIANT;
    v.u.ref = target;
    return v;
}

namespace {

// The elements of a VT_VARIANTARRAY, held by the variant as its object.
class VariantArray2D : public RefCounted<IUnknown>
{
public:
    VariantArray2D(int32_t n1, int32_t n2, std::vector<Variant> e) : size1(n1), size2(n2), elements(std::move(e))
    {
        elements.resize(size_t(n1) * size_t(n2));
    }
    const int32_t size1, size2;
    std::vector<Variant> elements;
};

const VariantArray2D &ArrayOf(const Variant &v)
{
    if (v.Type() != VT_VARIANTARRAY || !v.RawUnknown())
        throw EVariantError(QStringLiteral("Type mismatch"));
    return *static_cast<const VariantArray2D *>(v.RawUnknown());
}

}  // namespace

Variant Variant::Array2D(int32_t size1, int32_t size2, std::vector<Variant> elements)
{
    Variant v;
    v.FType = VT_VARIANTARRAY;
    v.FObject = new VariantArray2D(std::max(size1, 0), std::max(size2, 0), std::move(elements));
    v.FObject->AddRef();
    return v;
}

int32_t Variant::ArrayUBound(int dimension) const
{
    const VariantArray2D &a = ArrayOf(*this);
    if (dimension != 1 && dimension != 2)
        throw EVariantError(QStringLiteral("Subscript out of range"));
    return (dimension == 1 ? a.size1 : a.size2) - 1;
}

const Variant &Variant::ArrayElement(int32_t i, int32_t j) const
{
    const VariantArray2D &a = ArrayOf(*this);
    if (i < 0 || j < 0 || i >= a.size1 || j >= a.size2)
        throw EVariantError(QStringLiteral("Subscript out of range"));
    return a.elements[size_t(j) * size_t(a.size1) + size_t(i)];
}

bool Variant::IsNumeric() const
{
    switch (FType) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY:
        return true;
    default:
        return false;
    }
}

// --- conversions ------------------------------------------------------------

QString Variant::ToString() const
{
    const TFormatSettings &fs = FormatSettings();
    switch (FType) {
    case VT_EMPTY: return QString();
    case VT_BSTR: return FString;
    case VT_I1: return QString::number(u.i1);
    case VT_UI1: return QString::number(u.ui1);
    case VT_I2: return QString::number(u.i2);
    case VT_UI2: return QString::number(u.ui2);
    case VT_I4: case VT_INT: return QString::number(u.i4);
    case VT_UI4: case VT_UINT: return QString::number(u.ui4);
    case VT_I8: return QString::number(u.i8);
    case VT_UI8: return QString::number(static_cast<uint64_t>(u.i8));
    case VT_R4: {
        QString s = QString::number(static_cast<double>(u.r4), 'g', 7);
        if (s.contains(QLatin1Char('e')))
            return FloatToStr(QString::number(static_cast<double>(u.r4), 'g', 7).toDouble(), fs);
        if (fs.DecimalSeparator != QLatin1Char('.'))
            s.replace(QLatin1Char('.'), fs.DecimalSeparator);
        return s;
    }
    case VT_R8: return FloatToStr(u.r8, fs);
    case VT_CY: return CurrToStr(u.i8, fs);
    case VT_DATE: return DateTimeToStr(u.r8, fs);
    case VT_BOOL: return u.i2 ? QStringLiteral("True") : QStringLiteral("False");
    case VT_BYREF_VARIANT: if (u.ref) return u.ref->ToString(); break;
    default: break;
    }
    CastError();
}

int64_t Variant::ToInt64() const
{
    switch (FType) {
    case VT_EMPTY: return 0;
    case VT_I1: return u.i1;
    case VT_UI1: return u.ui1;
    case VT_I2: return u.i2;
    case VT_UI2: return u.ui2;
    case VT_I4: case VT_INT: return u.i4;
    case VT_UI4: case VT_UINT: return u.ui4;
    case VT_I8: return u.i8;
    case VT_UI8:
        if (static_cast<uint64_t>(u.i8) > uint64_t(std::numeric_limits<int64_t>::max())) OverflowError();
        return u.i8;
    case VT_BOOL: return u.i2 ? -1 : 0;
    case VT_R4: return DoubleToInt64(u.r4);
    case VT_R8: case VT_DATE: return DoubleToInt64(u.r8);
    case VT_CY: {
        // Currency to integer rounds half to even as well.
        const int64_t q = u.i8 / 10000, r = u.i8 % 10000;
        if (r > 5000 || (r == 5000 && (q & 1))) return q + 1;
        if (r < -5000 || (r == -5000 && (q & 1))) return q - 1;
        return q;
    }
    case VT_BSTR: {
        int64_t i;
        if (TryStrToInt64(FString, i)) return i;
        double d;
        if (TryStrToFloat(FString, d)) return DoubleToInt64(d);
        bool b;
        if (TextToBool(FString, b)) return b ? -1 : 0;
        break;
    }
    case VT_BYREF_VARIANT: if (u.ref) return u.ref->ToInt64(); break;
    default: break;
    }
    CastError();
}

int32_t Variant::ToInt() const
{
    const int64_t v = ToInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        OverflowError();
    return static_cast<int32_t>(v);
}

double Variant::ToDouble() const
{
    switch (FType) {
    case VT_EMPTY: return 0;
    case VT_R4: return u.r4;
    case VT_R8: case VT_DATE: return u.r8;
    case VT_CY: return static_cast<double>(u.i8) / 10000.0;
    case VT_UI8: return static_cast<double>(static_cast<uint64_t>(u.i8));
    case VT_BSTR: {
        double d;
        if (TryStrToFloat(FString, d)) return d;
        bool b;
        if (TextToBool(FString, b)) return b ? -1 : 0;
        CastError();
    }
    case VT_BYREF_VARIANT: if (u.ref) return u.ref->ToDouble(); CastError();
    default:
        if (IsNumeric() || FType == VT_BOOL)
            return static_cast<double>(ToInt64());
        CastError();
    }
}

bool Variant::ToBool() const
{
    switch (FType) {
    case VT_EMPTY: return false;
    case VT_BOOL: return u.i2 != 0;
    case VT_R4: return u.r4 != 0;
    case VT_R8: case VT_DATE: return u.r8 != 0;
    case VT_BSTR: {
        bool b;
        if (TextToBool(FString, b)) return b;
        int64_t i;
        if (TryStrToInt64(FString, i)) return i != 0;
        double d;
        if (TryStrToFloat(FString, d)) return d != 0;
        CastError();
    }
    case VT_BYREF_VARIANT: if (u.ref) return u.ref->ToBool(); CastError();
    default:
        if (IsNumeric())
            return FType == VT_CY ? u.i8 != 0 : ToInt64() != 0;
        CastError();
    }
}

double Variant::ToDate() const
{
    switch (FType) {
    case VT_DATE: return u.r8;
    case VT_BSTR: {
        double d;
        if (TryStrToDateTime(FString, d)) return d;
        CastError();
    }
    case VT_NULL: CastError();
    default: return ToDouble();
    }
}

QDateTime Variant::ToDateTime() const { return OleDateToDateTime(ToDate()); }

Currency Variant::ToCurrency() const
{
    switch (FType) {
    case VT_CY: return Currency{u.i8};
    case VT_EMPTY: return Currency{0};
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_BOOL:
        return Currency{ToInt64() * 10000};
    default: return Currency::FromDouble(ToDouble());
    }
}

QByteArray Variant::ToBytes() const
{
    switch (FType) {
    case VT_BYTEARRAY: return FBytes;
    case VT_EMPTY: return QByteArray();
    case VT_BSTR:
        return QByteArray(reinterpret_cast<const char *>(FString.utf16()), FString.size() * 2);
    case VT_BYREF_VARIANT: if (u.ref) return u.ref->ToBytes(); break;
    default: break;
    }
    CastError();
}

Variant Variant::ToOleArgument() const
{
    switch (FType) {
    case VT_BYREF_VARIANT:
        if (!u.ref) CastError();
        return u.ref->ToOleArgument();
    case VT_I1: return Variant(static_cast<int32_t>(u.i1));
    case VT_UI1: return Variant(static_cast<int32_t>(u.ui1));
    case VT_UI2: return Variant(static_cast<int32_t>(u.ui2));
    case VT_UI4:
        if (u.ui4 < 2147483648u) return Variant(static_cast<int32_t>(u.ui4));
        return Variant(static_cast<double>(u.ui4));
    case VT_I8:
        if (u.i8 >= std::numeric_limits<int32_t>::min() && u.i8 <= std::numeric_limits<int32_t>::max())
            return Variant(static_cast<int32_t>(u.i8));
        return *this;
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_DECIMAL: case VT_BYTEARRAY: case VT_VARIANTARRAY:
        return *this;
    default:
        throw EVariantError(QStringLiteral("Invalid variant type"));
    }
}

bool Variant::operator==(const Variant &o) const
{
    if (FType != o.FType)
        return false;
    switch (FType) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR: return FString == o.FString;
    case VT_BYTEARRAY: return FBytes == o.FBytes;
    case VT_DISPATCH: case VT_UNKNOWN: return FObject == o.FObject;
    case VT_VARIANTARRAY: {
        const VariantArray2D &a = ArrayOf(*this), &b = ArrayOf(o);
        return a.size1 == b.size1 && a.size2 == b.size2 && a.elements == b.elements;
    }
    case VT_R4: return u.r4 == o.u.r4;
    case VT_R8: case VT_DATE: return u.r8 == o.u.r8;
    case VT_I1: case VT_UI1: return u.ui1 == o.u.ui1;
    case VT_I2: case VT_UI2: case VT_BOOL: return u.ui2 == o.u.ui2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return u.ui4 == o.u.ui4;
    case VT_BYREF_VARIANT: return u.ref == o.u.ref;
    default: return u.i8 == o.u.i8;
    }
}

QString VarTypeName(uint16_t vt)
{
    switch (vt) {
    case VT_EMPTY: return QStringLiteral("VT_EMPTY");
    case VT_NULL: return QStringLiteral("VT_NULL");
    case VT_I2: return QStringLiteral("VT_I2");
    case VT_I4: return QStringLiteral("VT_I4");
    case VT_R4: return QStringLiteral("VT_R4");
    case VT_R8: return QStringLiteral("VT_R8");
    case VT_CY: return QStringLiteral("VT_CY");
    case VT_DATE: return QStringLiteral("VT_DATE");
    case VT_BSTR: return QStringLiteral("VT_BSTR");
    case VT_DISPATCH: return QStringLiteral("VT_DISPATCH");
    case VT_ERROR: return QStringLiteral("VT_ERROR");
    case VT_BOOL: return QStringLiteral("VT_BOOL");
    case VT_UNKNOWN: return QStringLiteral("VT_UNKNOWN");
    case VT_I1: return QStringLiteral("VT_I1");
    case VT_UI1: return QStringLiteral("VT_UI1");
    case VT_UI2: return QStringLiteral("VT_UI2");
    case VT_UI4: return QStringLiteral("VT_UI4");
    case VT_I8: return QStringLiteral("VT_I8");
    case VT_BYTEARRAY: return QStringLiteral("VT_ARRAY|VT_UI1");
    case VT_VARIANTARRAY: return QStringLiteral("VT_ARRAY|VT_VARIANT");
    case VT_BYREF_VARIANT: return QStringLiteral("VT_BYREF|VT_VARIANT");
    default: return QStringLiteral("VT_0x%1").arg(vt, 0, 16);
    }
}

QString Variant::DebugString() const
{
    QString v;
    switch (FType) {
    case VT_EMPTY: case VT_NULL: return VarTypeName(FType);
    case VT_BSTR: v = QLatin1Char('"') + FString + QLatin1Char('"'); break;
    case VT_BYTEARRAY: v = Counted(FBytes.size(), QStringLiteral("byte")); break;
    case VT_VARIANTARRAY: v = QStringLiteral("%1 x %2").arg(ArrayUBound(1) + 1).arg(ArrayUBound(2) + 1); break;
    case VT_DISPATCH: case VT_UNKNOWN: v = FObject ? QStringLiteral("object") : QStringLiteral("nil"); break;
    case VT_ERROR: v = QStringLiteral("0x%1").arg(static_cast<uint32_t>(u.i4), 8, 16, QLatin1Char('0')); break;
    case VT_BYREF_VARIANT: v = u.ref ? u.ref->DebugString() : QStringLiteral("nil"); break;
    case VT_R4: v = QString::number(static_cast<double>(u.r4)); break;
    case VT_R8: case VT_DATE: v = QString::number(u.r8, 'g', 17); break;
    case VT_CY: v = QString::number(u.i8) + QStringLiteral("/10000"); break;
    default: v = QString::number(ToInt64()); break;
    }
    return VarTypeName(FType) + QLatin1Char('(') + v + QLatin1Char(')');
}
