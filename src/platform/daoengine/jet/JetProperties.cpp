// Jet's design properties (see JetProperties.h).
#include "platform/daoengine/jet/JetProperties.h"

#include "platform/daoengine/jet/JetPages.h"

#include <cstring>

namespace {

// Reads little-endian values within [data, end); every read is checked.
class Reader
{
public:
    Reader(const uint8_t *data, const uint8_t *end) : p(data), e(end) {}
    bool has(size_t n) const { return size_t(e - p) >= n; }
    template <typename T>
    bool read(T *v)
    {
        if (!has(sizeof(T)))
            return false;
        std::memcpy(v, p, sizeof(T));
        p += sizeof(T);
        return true;
    }
    const uint8_t *p;
    const uint8_t *e;
};

using TextDecoder = QString (*)(const void *context, const uint8_t *data, int size);

Variant ValueOf(int type, const uint8_t *v, int n, const void *pages, TextDecoder decodeText)
{
    auto fits = [&](int size) { return n >= size; };
    switch (type) {
    case 1: return Variant(n > 0 && v[0] != 0);
    case 2: if (fits(1)) return Variant(uint8_t(v[0])); break;
    case 3: if (fits(2)) { int16_t x; std::memcpy(&x, v, 2); return Variant(x); } break;
    case 4: if (fits(4)) { int32_t x; std::memcpy(&x, v, 4); return Variant(x); } break;
    case 5: if (fits(8)) { int64_t x; std::memcpy(&x, v, 8); return Variant(Currency{x}); } break;
    case 6: if (fits(4)) { float x; std::memcpy(&x, v, 4); return Variant(x); } break;
    case 7: if (fits(8)) { double x; std::memcpy(&x, v, 8); return Variant(x); } break;
    case 8: if (fits(8)) { double x; std::memcpy(&x, v, 8); return Variant::FromDate(x); } break;
    case 10:
    case 12: return Variant(decodeText(pages, v, n));
    default: break;
    }
    return Variant(QByteArray(reinterpret_cast<const char *>(v), n));
}

bool ReadProperties(const QByteArray &blob, const void *pages, TextDecoder decodeText, JetPropertySets *out,
                    QString *why)
{
    *out = JetPropertySets();
    const auto *begin = reinterpret_cast<const uint8_t *>(blob.constData());
    Reader r(begin, begin + blob.size());
    if (!r.has(4) || (std::memcmp(r.p, "MR2\0", 4) != 0 && std::memcmp(r.p, "KKD\0", 4) != 0)) {
        *why = QStringLiteral("not a property blob");
        return false;
    }
    r.p += 4;
    QStringList names;
    while (r.has(6)) {
        const uint8_t *blockStart = r.p;
        uint32_t length = 0;
        uint16_t kind = 0;
        r.read(&length);
        r.read(&kind);
        if (length < 6 || length > uint32_t(r.e - blockStart)) {
            *why = QStringLiteral("a block runs past the end");
            return false;
        }
        Reader b(r.p, blockStart + length);
        r.p = blockStart + length;
        if (kind == 0x80) {
            uint16_t n = 0;
            while (b.read(&n)) {
                if (!b.has(n)) {
                    *why = QStringLiteral("a property name runs past its block");
                    return false;
                }
                names << decodeText(pages, b.p, n);
                b.p += n;
            }
            continue;
        }
        if (kind > 0x02)
            continue;  // a kind this reader does not know
        uint32_t valuesLength = 0;
        uint16_t nameLength = 0;
        if (!b.read(&valuesLength) || !b.read(&nameLength) || !b.has(nameLength)) {
            *why = QStringLiteral("a value block is cut short");
            return false;
        }
        const QString owner = decodeText(pages, b.p, nameLength);
        b.p += nameLength;
        QList<JetProperty> values;
        while (b.has(8)) {
            const uint8_t *entry = b.p;
            uint16_t entryLength = 0, nameIndex = 0, valueLength = 0;
            uint8_t flags = 0, type = 0;
            b.read(&entryLength);
            b.read(&flags);
            b.read(&type);
            b.read(&nameIndex);
            b.read(&valueLength);
            if (entryLength < 8 || entryLength > size_t(b.e - entry) || valueLength > entryLength - 8) {
                *why = QStringLiteral("a property value runs past its block");
                return false;
            }
            if (nameIndex < names.size())
                values.append({names[nameIndex], ValueOf(type, b.p, valueLength, pages, decodeText), type, flags,
                               QByteArray(reinterpret_cast<const char *>(b.p), valueLength)});
            b.p = entry + entryLength;
        }
        if (kind == 0x00)
            out->object += values;
        else
            out->columns.append({owner, values});
    }
    return true;
}

}  // namespace

bool ReadJetProperties(const QByteArray &blob, const JetPages &pages, JetPropertySets *out, QString *why)
{
    return ReadProperties(
        blob, &pages,
        [](const void *p, const uint8_t *data, int size) { return static_cast<const JetPages *>(p)->decodeText(data, size); },
        out, why);
}

bool ReadJet4Properties(const QByteArray &blob, JetPropertySets *out, QString *why)
{
    return ReadProperties(
        blob, nullptr, [](const void *, const uint8_t *data, int size) { return JetDecodeUnicode(data, size); }, out,
        why);
}

namespace {

void put16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void put32(QByteArray &out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

QByteArray utf16(const QString &s)
{
    QByteArray out;
    for (const QChar c : s)
        put16(out, c.unicode());
    return out;
}

// The type code of a new value and its bytes.
uint8_t encodeValue(const JetProperty &p, QByteArray *bytes)
{
    const Variant &v = p.value;
    uint8_t type = p.type;
    if (!type) {
        switch (v.Type()) {
        case VT_BOOL: type = 1; break;
        case VT_UI1: type = 2; break;
        case VT_I2: type = 3; break;
        case VT_I4: type = 4; break;
        case VT_CY: type = 5; break;
        case VT_R4: type = 6; break;
        case VT_R8: type = 7; break;
        case VT_DATE: type = 8; break;
        case VT_BSTR: type = 12; break;
        default: type = 11; break;
        }
    }
    bytes->clear();
    auto raw = [&](const void *data, int n) { bytes->append(static_cast<const char *>(data), n); };
    switch (type) {
    case 1: bytes->append(char(v.ToBool() ? 1 : 0)); break;
    case 2: bytes->append(char(uint8_t(v.ToInt()))); break;
    case 3: { const int16_t x = int16_t(v.ToInt()); raw(&x, 2); break; }
    case 4: { const int32_t x = v.ToInt(); raw(&x, 4); break; }
    case 5: { const int64_t x = v.ToCurrency().Value; raw(&x, 8); break; }
    case 6: { const float x = float(v.ToDouble()); raw(&x, 4); break; }
    case 7:
    case 8: { const double x = v.ToDouble(); raw(&x, 8); break; }
    case 10:
    case 12: *bytes = utf16(v.ToString()); break;
    default: *bytes = v.RawBytes(); break;
    }
    return type;
}

}  // namespace

bool WriteJetProperties(const JetPropertySets &sets, QByteArray *blob, QString *why)
{
    blob->clear();
    bool any = !sets.object.isEmpty();
    for (const auto &c : sets.columns)
        any = any || !c.second.isEmpty();
    if (!any)
        return true;
    // Every length of the format is 16 bits: a name, an entry (8 bytes and
    // its value), a column's name.
    constexpr qsizetype MaxBytes = 0xFFFF - 8;
    QString tooLong;
    QStringList names;
    auto nameIndex = [&](const QString &name) {
        int i = names.indexOf(name);
        if (i < 0) {
            names << name;
            i = int(names.size()) - 1;
        }
        return uint16_t(i);
    };
    auto block = [&](const QString &owner, const QList<JetProperty> &values, uint16_t kind) {
        const QByteArray ownerBytes = utf16(owner);
        if (ownerBytes.size() > MaxBytes)
            tooLong = owner;
        QByteArray body;
        put32(body, uint32_t(6 + ownerBytes.size()));
        put16(body, uint16_t(ownerBytes.size()));
        body += ownerBytes;
        for (const JetProperty &p : values) {
            QByteArray value = p.raw;
            uint8_t type = p.type;
            if (p.raw.isEmpty() || !p.type)
                type = encodeValue(p, &value);
            if (value.size() > MaxBytes || p.name.size() * 2 > MaxBytes)
                tooLong = p.name;
            put16(body, uint16_t(8 + value.size()));
            body.append(char(p.flags)).append(char(type));
            put16(body, nameIndex(p.name));
            put16(body, uint16_t(value.size()));
            body += value;
        }
        QByteArray out;
        put32(out, uint32_t(6 + body.size()));
        put16(out, kind);
        return out + body;
    };
    QByteArray values = block(QString(), sets.object, 0x00);
    for (const auto &c : sets.columns)
        if (!c.second.isEmpty())
            values += block(c.first, c.second, 0x01);
    if (!tooLong.isNull()) {
        if (why)
            *why = QStringLiteral("the property \"%1\" is too long to be kept in the file").arg(tooLong);
        return false;
    }
    QByteArray nameBody;
    for (const QString &n : names) {
        const QByteArray b = utf16(n);
        put16(nameBody, uint16_t(b.size()));
        nameBody += b;
    }
    QByteArray out("MR2", 4);
    put32(out, uint32_t(6 + nameBody.size()));
    put16(out, 0x80);
    *blob = out + nameBody + values;
    return true;
}
