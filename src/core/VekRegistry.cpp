#include "core/VekRegistry.h"

#include <QtEndian>

#include <cstring>

double TVekRegIniFile::ReadFloat(const QString &section, const QString &ident, double def)
{
    const auto v = Store().ReadValue(SectionKey(section), ident);
    if (!v || v->Kind != rdBinary || v->Bytes.size() != 8)
        return def;
    const quint64 bits = qFromLittleEndian<quint64>(v->Bytes.constData());
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void TVekRegIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint64>(bits, bytes.data());
    const QString key = SectionKey(section);
    if (!Store().CreateKey(key) || !Store().WriteValue(key, ident, TRegValue::FromBinary(bytes)))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(ident));
}
