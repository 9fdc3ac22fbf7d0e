#include "platform/win/Volumes.h"

bool TVolumes::QueryVolume(const QString &) const
{
    return false;
}

int TVolumes::DriveType(const QString &) const
{
    return DRIVE_NO_ROOT_DIR;
}

namespace {
const TVolumes *&Installed()
{
    static const TVolumes *volumes = nullptr;
    return volumes;
}
} // namespace

const TVolumes &Volumes()
{
    static const TVolumes real;
    return Installed() ? *Installed() : real;
}

void SetVolumes(const TVolumes *volumes)
{
    Installed() = volumes;
}
