// The user's list of viewer programs by file extension, kept in the
// registry under a key of HKEY_CURRENT_USER.
//
// Only the construction is here so far: the entries with Load, Save and
// ViewFile follow with the registry store.
#pragma once

#include <QString>

class TFileViewerApps
{
public:
    // An empty list under RegKey, or "Software\Vek" when RegKey is empty.
    explicit TFileViewerApps(const QString &RegKey = QString())
        : FRegKey(RegKey.isEmpty() ? QStringLiteral("Software\\Vek") : RegKey) {}
    virtual ~TFileViewerApps() = default;

    const QString &RegKey() const { return FRegKey; }

private:
    QString FRegKey;
};
