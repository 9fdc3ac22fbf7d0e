// GUID creation (random, version 4). A test can make creation fail to
// reach the callers' error paths.
#pragma once

#include <QString>
#include <QUuid>

// A new GUID in Guid; False when the system cannot make one.
bool CreateGUID(QUuid &guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters, upper case.
QString GUIDToString(const QUuid &guid);

// While alive, CreateGUID fails.
class ScopedGUIDFailure
{
public:
    ScopedGUIDFailure();
    ~ScopedGUIDFailure();
    ScopedGUIDFailure(const ScopedGUIDFailure &) = delete;
    ScopedGUIDFailure &operator=(const ScopedGUIDFailure &) = delete;
};
