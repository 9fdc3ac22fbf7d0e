#include "platform/win/Guid.h"

namespace {
bool &FailFlag()
{
    static bool fail = false;
    return fail;
}
} // namespace

bool CreateGUID(QUuid &guid)
{
    if (FailFlag())
        return false;
    guid = QUuid::createUuid();
    return !guid.isNull();
}

QString GUIDToString(const QUuid &guid)
{
    return guid.toString(QUuid::WithBraces).toUpper();
}

ScopedGUIDFailure::ScopedGUIDFailure() { FailFlag() = true; }
ScopedGUIDFailure::~ScopedGUIDFailure() { FailFlag() = false; }
