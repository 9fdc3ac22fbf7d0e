#include "browse/schema/ComponentStream.h"

#include "platform/ole/AnsiCodePage.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char kSignature[4] = {'T', 'P', 'F', '0'};

QString InvalidPropertyValue() { return QStringLiteral("Invalid property value"); }

}  // namespace

QByteArray DoubleToExtended(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    int exp = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    uint64_t mant = 0;
    uint16_t e = 0;
    if (exp == 0x7FF) {
        e = 0x7FFF;
        mant = (uint64_t(1) << 63) | (frac << 11);
    } else if (exp == 0 && frac == 0) {
        e = 0;
        mant = 0;
    } else {
        if (exp == 0) {  // subnormal double: normalise
            exp = 1;
            while (!(frac & (uint64_t(1) << 52))) {
                frac <<= 1;
                --exp;
            }
            frac &= (uint64_t(1) << 52) - 1;
        }
        e = static_cast<uint16_t>(exp - 1023 + 16383);
        mant = (uint64_t(1) << 63) | (frac << 11);
    }
    QByteArray out(10, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((mant >> (8 * i)) & 0xFF);
    const uint16_t se = sign | e;
    out[8] = static_cast<char>(se & 0xFF);
    out[9] = static_cast<char>(se >> 8);
    return out;
}

double ExtendedToDouble(const char *bytes)
{
    uint64_t mant = 0;
    for (int i = 0; i < 8; ++i)
        mant |= uint64_t(static_cast<uint8_t>(bytes[i])) << (8 * i);
    const uint16_t se = uint16_t(static_cast<uint8_t>(bytes[8])) | uint16_t(static_cast<uint8_t>(bytes[9])) << 8;
    const bool negative = se & 0x8000;
    const int e = se & 0x7FFF;
    double r;
    if (e == 0x7FFF)
        r = (mant << 1) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else if (mant == 0)
        r = 0.0;
    else
        r = std::ldexp(static_cast<double>(mant), e - 16383 - 63);
    return negative ? -r : r;
}

// ---------------------------------------------------------------- TWriter

TWriter::TWriter(QByteArray &stream, qsizetype position)
    : FStream(stream), FPos(position < 0 || position > stream.size() ? stream.size() : position)
{
}

void TWriter::Put(const void *data, qsizetype size)
{
    if (FPos + size > FStream.size())
        FStream.resize(FPos + size);
    std::memcpy(FStream.data() + FPos, data, static_cast<size_t>(size));
    FPos += size;
}

template <typename T> void TWriter::PutLE(T value)
{
    unsigned char b[sizeof(T)];
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        b[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
    Put(b, sizeof(T));
}

void TWriter::WriteSignature() { Put(kSignature, 4); }

void TWriter::WriteValue(TValueType tag)
{
    const auto b = static_cast<uint8_t>(tag);
    Put(&b, 1);
}

void TWriter::WriteInteger(int64_t value)
{
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        PutLE<int8_t>(static_cast<int8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        PutLE<int16_t>(static_cast<int16_t>(value));
    } else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        WriteValue(vaInt32);
        PutLE<int32_t>(static_cast<int32_t>(value));
    } else {
        WriteValue(vaInt64);
        PutLE<int64_t>(value);
    }
}

void TWriter::WriteString(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    if (utf8.size() < 2 * value.size()) {
        bool ascii = true;
        for (char c : utf8)
            if (static_cast<uint8_t>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (!ascii) {
            WriteValue(vaUTF8String);
            PutLE<int32_t>(static_cast<int32_t>(utf8.size()));
        } else if (utf8.size() <= 255) {
            WriteValue(vaString);
            PutLE<uint8_t>(static_cast<uint8_t>(utf8.size()));
        } else {
            WriteValue(vaLString);
            PutLE<int32_t>(static_cast<int32_t>(utf8.size()));
        }
        Put(utf8.constData(), utf8.size());
    } else {
        WriteValue(vaWString);
        PutLE<int32_t>(static_cast<int32_t>(value.size()));
        for (QChar c : value)
            PutLE<uint16_t>(c.unicode());
    }
}

void TWriter::WriteIdent(const QString &value)
{
    if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        WriteValue(vaFalse);
    else if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        WriteValue(vaTrue);
    else if (value.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
        WriteValue(vaNull);
    else if (value.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
        WriteValue(vaNil);
    else {
        QByteArray utf8 = value.toUtf8();
        if (utf8.size() > 255) {
            // Cut before the character that does not fit whole: never
            // inside a UTF-8 sequence.
            qsizetype cut = 255;
            while (cut > 0 && (static_cast<uint8_t>(utf8.at(cut)) & 0xC0) == 0x80)
                --cut;
            utf8.truncate(cut);
        }
        WriteValue(vaIdent);
        PutLE<uint8_t>(static_cast<uint8_t>(utf8.size()));
        Put(utf8.constData(), utf8.size());
    }
}

void TWriter::WriteDouble(double value)
{
    WriteValue(vaExtended);
    const QByteArray ext = DoubleToExtended(value);
    Put(ext.constData(), 10);
}

void TWriter::WriteSingle(float value)
{
    WriteValue(vaSingle);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutLE<uint32_t>(bits);
}

void TWriter::WriteCurrency(Currency value)
{
    WriteValue(vaCurrency);
    PutLE<int64_t>(value.Value);
}

void TWriter::WriteDate(double oleDate)
{
    WriteValue(vaDate);
    uint64_t bits;
    std::memcpy(&bits, &oleDate, 8);
    PutLE<uint64_t>(bits);
}

void TWriter::WriteVariant(const Variant &value)
{
    switch (value.Type()) {
    case VT_EMPTY: WriteValue(vaNil); return;
    case VT_NULL: WriteValue(vaNull); return;
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT:
        WriteInteger(value.ToInt64());
        return;
    case VT_UI8: {
        // The widest tag is signed: larger values do not fit.
        const uint64_t u = static_cast<uint64_t>(value.RawI8());
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            throw EWriteError(QStringLiteral("Stream write error: the integer %1 is larger than a stream can hold "
                                             "(at most 9223372036854775807)")
                                  .arg(u));
        WriteInteger(static_cast<int64_t>(u));
        return;
    }
    case VT_R4: WriteSingle(value.RawR4()); return;
    case VT_R8: WriteDouble(value.RawR8()); return;
    case VT_CY: WriteCurrency(value.RawCY()); return;
    case VT_DATE: WriteDate(value.RawDate()); return;
    case VT_BOOL: WriteBoolean(value.RawBool()); return;
    case VT_BSTR: WriteString(value.RawString()); return;
    default: throw EWriteError(QStringLiteral("Stream write error"));
    }
}

// ---------------------------------------------------------------- TReader

TReader::TReader(const QByteArray &stream, qsizetype position)
    : FStream(stream), FPos(position < 0 ? 0 : position)
{
}

void TReader::Need(qsizetype size) const
{
    if (size < 0 || FPos > FStream.size() || FStream.size() - FPos < size)
        throw EReadError(QStringLiteral("Stream read error"));
}

template <typename T> T TReader::GetLE()
{
    Need(sizeof(T));
    std::make_unsigned_t<T> u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<std::make_unsigned_t<T>>(static_cast<uint8_t>(FStream.at(FPos + qsizetype(i)))) << (8 * i);
    FPos += sizeof(T);
    return static_cast<T>(u);
}

QByteArray TReader::GetBytes(qsizetype size)
{
    Need(size);
    QByteArray out = FStream.mid(FPos, size);
    FPos += size;
    return out;
}

void TReader::InvalidValue() const { throw EReadError(InvalidPropertyValue()); }

void TReader::ReadSignature()
{
    if (FStream.size() - FPos < 4 || std::memcmp(FStream.constData() + FPos, kSignature, 4) != 0)
        throw EReadError(QStringLiteral("Invalid stream format"));
    FPos += 4;
}

TValueType TReader::ReadValue()
{
    const auto tag = GetLE<uint8_t>();
    switch (tag) {
    case vaNull: case vaList: case vaInt8: case vaInt16: case vaInt32: case vaExtended:
    case vaString: case vaIdent: case vaFalse: case vaTrue: case vaLString: case vaNil:
    case vaSingle: case vaCurrency: case vaDate: case vaWString: case vaInt64: case vaUTF8String:
        return static_cast<TValueType>(tag);
    default:
        throw EReadError(QStringLiteral("Invalid stream format"));
    }
}

TValueType TReader::NextValue() const
{
    TReader peek(FStream, FPos);
    return peek.ReadValue();
}

bool ReaderNextIsString(const TReader &Reader)
{
    if (Reader.AtEnd())
        return false;
    try {
        const TValueType t = Reader.NextValue();
        return t == vaString || t == vaLString || t == vaWString || t == vaUTF8String;
    } catch (const EReadError &) {
        return false;
    }
}

void TReader::CheckValue(TValueType tag)
{
    if (ReadValue() != tag)
        InvalidValue();
}

bool TReader::ReadBoolean()
{
    const TValueType t = ReadValue();
    if (t == vaTrue) return true;
    if (t == vaFalse) return false;
    InvalidValue();
}

int64_t TReader::ReadInteger()
{
    switch (ReadValue()) {
    case vaInt8: return GetLE<int8_t>();
    case vaInt16: return GetLE<int16_t>();
    case vaInt32: return GetLE<int32_t>();
    case vaInt64: return GetLE<int64_t>();
    default: InvalidValue();
    }
}

QString TReader::ReadString()
{
    switch (ReadValue()) {
    case vaString: return FromAnsi(GetBytes(GetLE<uint8_t>()));
    case vaLString: return FromAnsi(GetBytes(GetLE<int32_t>()));
    case vaUTF8String: return QString::fromUtf8(GetBytes(GetLE<int32_t>()));
    case vaWString: {
        const qsizetype n = GetLE<int32_t>();
        if (n < 0 || n > (FStream.size() - FPos) / 2)
            throw EReadError(QStringLiteral("Stream read error"));
        QString s(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            s[i] = QChar(GetLE<uint16_t>());
        return s;
    }
    default: InvalidValue();
    }
}

QString TReader::ReadIdent()
{
    switch (ReadValue()) {
    case vaIdent: return QString::fromUtf8(GetBytes(GetLE<uint8_t>()));
    case vaFalse: return QStringLiteral("False");
    case vaTrue: return QStringLiteral("True");
    case vaNull: return QStringLiteral("Null");
    case vaNil: return QStringLiteral("nil");
    default: InvalidValue();
    }
}

Variant TReader::ReadVariant()
{
    const TValueType t = NextValue();
    switch (t) {
    case vaNull: ReadValue(); return Variant::Null();
    case vaNil: ReadValue(); return Variant();
    case vaInt8: ReadValue(); return Variant::FromI1(GetLE<int8_t>());
    case vaInt16: ReadValue(); return Variant(GetLE<int16_t>());
    case vaInt32: ReadValue(); return Variant(GetLE<int32_t>());
    case vaInt64: ReadValue(); return Variant(GetLE<int64_t>());
    case vaExtended: {
        ReadValue();
        Need(10);
        const double d = ExtendedToDouble(FStream.constData() + FPos);
        FPos += 10;
        return Variant(d);
    }
    case vaSingle: {
        ReadValue();
        const uint32_t bits = GetLE<uint32_t>();
        float f;
        std::memcpy(&f, &bits, 4);
        return Variant(f);
    }
    case vaCurrency: ReadValue(); return Variant(Currency{GetLE<int64_t>()});
    case vaDate: {
        ReadValue();
        const uint64_t bits = GetLE<uint64_t>();
        double d;
        std::memcpy(&d, &bits, 8);
        return Variant::FromDate(d);
    }
    case vaTrue: case vaFalse: return Variant(ReadBoolean());
    case vaString: case vaLString: case vaWString: case vaUTF8String: return Variant(ReadString());
    default: InvalidValue();
    }
}

void TReader::SkipValue()
{
    // Iterative so that a stream of nested lists cannot exhaust the stack.
    qsizetype depth = 0;
    do {
        const TValueType t = NextValue();
        if (t == vaList) {
            ReadValue();
            ++depth;
        } else if (t == vaNull && depth > 0) {
            ReadValue();
            --depth;
        } else if (t == vaIdent) {
            ReadIdent();
        } else {
            ReadVariant();
        }
    } while (depth > 0);
}
