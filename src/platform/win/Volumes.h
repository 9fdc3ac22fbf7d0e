// Volume information of drive roots ("C:\", "\\server\share\"). Linux has
// no drive letters and no shares named that way, so the real answer is
// "no such volume"; tests install a fake to mark roots ready.
#pragma once

#include <QString>

// The drive types of the platform's drive-type query.
constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_NO_ROOT_DIR = 1;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

class TVolumes
{
public:
    virtual ~TVolumes() = default;
    // Whether the volume information of Root can be read (a medium is
    // present). Never shows a message and never waits for a medium.
    virtual bool QueryVolume(const QString &root) const;
    // The drive type of Root.
    virtual int DriveType(const QString &root) const;
};

const TVolumes &Volumes();
void SetVolumes(const TVolumes *volumes);  // nullptr: the real answer

class ScopedVolumes
{
public:
    explicit ScopedVolumes(const TVolumes *volumes) { SetVolumes(volumes); }
    ~ScopedVolumes() { SetVolumes(nullptr); }
    ScopedVolumes(const ScopedVolumes &) = delete;
    ScopedVolumes &operator=(const ScopedVolumes &) = delete;
};
