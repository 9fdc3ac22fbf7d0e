#include "app/InstanceSlot.h"

#include "platform/win/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

TInstanceSlot::TInstanceSlot(const QString &folder, int maxSlots)
{
    if (!QDir().mkpath(folder))
        return;
    for (int n = 0; n < maxSlots; ++n) {
        auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("instance-%1.lock").arg(n)));
        // Taken over only when its process is gone, never for its age.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            FLock = std::move(lock);
            FNumber = n;
            return;
        }
    }
}

TInstanceSlot::~TInstanceSlot() = default;

TInstanceSlot &TInstanceSlot::Program()
{
    static TInstanceSlot slot(QFileInfo(TRegistryStore::CurrentUserPath()).absolutePath()
                              + QStringLiteral("/instances"));
    return slot;
}

QPoint CascadedPosition(const QRect &placed, const QRect &workArea, int slot, int step)
{
    if (slot <= 0 || step <= 0)
        return placed.topLeft();
    const int fit = std::min((workArea.right() - placed.right()) / step, (workArea.bottom() - placed.bottom()) / step);
    if (fit < 1)
        return placed.topLeft();
    const int n = slot % (fit + 1);
    return placed.topLeft() + QPoint(n * step, n * step);
}
