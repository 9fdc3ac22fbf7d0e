// The registry INI view of the settings: the platform's TRegIniFile with
// floating-point values, stored as 8-byte binary values (IEEE double,
// little-endian).
#pragma once

#include "platform/win/Registry.h"

class TVekRegIniFile : public TRegIniFile
{
public:
    using TRegIniFile::TRegIniFile;

    // The value Ident of subkey Section read as an 8-byte float; Default
    // when the subkey or the value is missing or the value is not 8 bytes
    // of binary data.
    double ReadFloat(const QString &section, const QString &ident, double def);
    // Creates the subkey when needed and writes Value as 8 binary bytes.
    void WriteFloat(const QString &section, const QString &ident, double value);
};
