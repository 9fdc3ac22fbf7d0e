// Variant: the automation value that the database layer and the utilities
// pass around, with the OLE kinds (VT_*) and the platform's conversion rules.
//
// Empty and Null are distinct kinds. Currency is a 64-bit integer scaled by
// 10000. Dates are OLE dates: days since 1899-12-30 as a double, the
// fraction being the time of day (for negative dates the fraction counts
// forwards from the day's start, as OLE does).
//
// Conversions follow the platform's variant rules: Empty gives "", 0, False;
// Null refuses every conversion to text, number, date or Boolean with
// EVariantError and one fixed message; text converts with the program-wide
// format settings (FormatSettings.h).
#pragma once

#include "platform/ole/Exception.h"
#include "platform/ole/HResult.h"
#include "platform/ole/Unknown.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// The byte array kind (a SAFEARRAY of bytes): bookmarks, long binary values.
constexpr uint16_t VT_BYTEARRAY = VT_ARRAY | VT_UI1;  // 0x2011
constexpr uint16_t VT_BYREF_VARIANT = VT_BYREF | VT_VARIANT;  // 0x400C
// A two-dimensional array of variants (a SAFEARRAY of VARIANT with two
// dimensions, lower bounds 0), as GetRows returns: element (i, j) with i
// in the first dimension (the field) and j in the second (the row).
// Copies share the elements, which never change.
constexpr uint16_t VT_VARIANTARRAY = VT_ARRAY | VT_VARIANT;  // 0x200C

// Currency: a 64-bit integer scaled by 10000.
struct Currency {
    int64_t Value = 0;
    static Currency FromDouble(double d);
    double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
    bool operator==(const Currency &o) const { return Value == o.Value; }
};

using WideString = QString;
using TDateTime = double;

// OLE date <-> calendar. Invalid or out-of-range values give an invalid
// QDateTime / NaN respectively.
double DateTimeToOleDate(const QDateTime &dt);
QDateTime OleDateToDateTime(double oleDate);
double EncodeOleDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);

class Variant
{
public:
    Variant() = default;  // Empty
    // A value without a text, bytes or an object (most) is copied as its
    // kind and number alone.
    Variant(const Variant &o) : FType(o.FType), u(o.u)
    {
        if (!o.FString.isNull() || !o.FBytes.isNull() || o.FObject)
            CopyFrom(o);
    }
    Variant(Variant &&o) noexcept
        : FType(o.FType), u(o.u), FString(std::move(o.FString)), FBytes(std::move(o.FBytes)), FObject(o.FObject)
    {
        o.FType = VT_EMPTY;
        o.FObject = nullptr;
    }
    Variant &operator=(const Variant &o);
    Variant &operator=(Variant &&o) noexcept;
    ~Variant()
    {
        if (FObject)
            FObject->Release();
    }

    // Constructors by value kind.
    Variant(bool b);
    Variant(int16_t v);
    Variant(int32_t v);
    Variant(int64_t v);
    Variant(uint8_t v);
    Variant(uint16_t v);
    Variant(uint32_t v);
    Variant(float v);
    Variant(double v);
    Variant(Currency c);
    Variant(const QString &s);
    Variant(const char16_t *s);
    Variant(const char *s);
    Variant(const QByteArray &bytes);  // byte array (0x2011)
    Variant(IDispatch *disp);          // VT_DISPATCH (nil allowed)

    static Variant Null();
    static Variant Empty() { return Variant(); }
    static Variant FromDate(double oleDate);
    static Variant FromDateTime(const QDateTime &dt);
    static Variant FromError(HRESULT scode);
    static Variant FromI1(int8_t v);
    static Variant FromUI8(uint64_t v);
    static Variant ByRef(Variant *target);  // VT_BYREF | VT_VARIANT
    // A VT_VARIANTARRAY of rows1 x rows2 elements, `elements` in the
    // array's own order (the first index running fastest); missing ones
    // are Empty.
    static Variant Array2D(int32_t size1, int32_t size2, std::vector<Variant> elements);

    uint16_t Type() const { return FType; }
    bool IsEmpty() const { return FType == VT_EMPTY; }
    bool IsNull() const { return FType == VT_NULL; }
    bool IsEmptyOrNull() const { return FType == VT_EMPTY || FType == VT_NULL; }
    bool IsByteArray() const { return FType == VT_BYTEARRAY; }
    bool IsNumeric() const;
    bool IsString() const { return FType == VT_BSTR; }
    bool IsArray2D() const { return FType == VT_VARIANTARRAY; }

    void Clear();

    // Raw access (undefined unless the kind matches).
    int16_t RawI2() const { return u.i2; }
    int32_t RawI4() const { return u.i4; }
    float RawR4() const { return u.r4; }
    double RawR8() const { return u.r8; }
    Currency RawCY() const { return Currency{u.i8}; }
    double RawDate() const { return u.r8; }
    HRESULT RawError() const { return u.i4; }
    bool RawBool() const { return u.i2 != 0; }
    int8_t RawI1() const { return u.i1; }
    uint8_t RawUI1() const { return u.ui1; }
    uint16_t RawUI2() const { return u.ui2; }
    uint32_t RawUI4() const { return u.ui4; }
    int64_t RawI8() const { return u.i8; }
    const QString &RawString() const { return FString; }
    const QByteArray &RawBytes() const { return FBytes; }
    IDispatch *RawDispatch() const { return FType == VT_DISPATCH ? static_cast<IDispatch *>(FObject) : nullptr; }
    IUnknown *RawUnknown() const { return FObject; }
    Variant *RawByRef() const { return u.ref; }
    // Of a VT_VARIANTARRAY: the upper bound of dimension 1 or 2 (-1 when
    // empty), and element (i, j); EVariantError outside the bounds.
    int32_t ArrayUBound(int dimension) const;
    const Variant &ArrayElement(int32_t i, int32_t j) const;

    // Conversions with the platform's rules; raise EVariantError when the
    // value cannot be converted.
    QString ToString() const;
    int32_t ToInt() const;
    int64_t ToInt64() const;
    double ToDouble() const;
    bool ToBool() const;
    double ToDate() const;        // OLE date
    QDateTime ToDateTime() const; // calendar form of ToDate
    Currency ToCurrency() const;
    QByteArray ToBytes() const;   // byte arrays as they are; text as UTF-16LE bytes

    // The standard OLE variant conversion applied to arguments of automation
    // calls: by-reference variants are dereferenced, small integer kinds
    // widened to VT_I4, VT_UI4 above 2^31-1 to VT_R8, VT_I8 that fits to VT_I4.
    Variant ToOleArgument() const;
    // The same, without a copy where the value is already in that form: the
    // value itself, else its conversion held in `scratch`.
    const Variant &AsOleArgument(Variant &scratch) const
    {
        switch (FType) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
        case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
        case VT_DECIMAL: case VT_BYTEARRAY:
            return *this;
        default:
            scratch = ToOleArgument();
            return scratch;
        }
    }

    // Equality of kind and value (no conversion).
    bool operator==(const Variant &o) const;
    bool operator!=(const Variant &o) const { return !(*this == o); }

    // For diagnostics and tests: "VT_I4(3)", "VT_BSTR(\"x\")", ...
    QString DebugString() const;

private:
    void CopyFrom(const Variant &o);

    uint16_t FType = VT_EMPTY;
    union {
        int8_t i1;
        uint8_t ui1;
        int16_t i2;
        uint16_t ui2;
        int32_t i4;
        uint32_t ui4;
        int64_t i8;
        float r4;
        double r8;
        Variant *ref;
    } u{};
    QString FString;
    QByteArray FBytes;
    IUnknown *FObject = nullptr;  // one reference held for VT_DISPATCH/VT_UNKNOWN
};

// The value passed for an omitted optional argument of an automation call:
// VT_ERROR with DISP_E_PARAMNOTFOUND.
inline Variant OmittedParam() { return Variant::FromError(DISP_E_PARAMNOTFOUND); }

// The name of a variant type, as the conversion errors give it.
QString VarTypeName(uint16_t vt);
