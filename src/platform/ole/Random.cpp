#include "platform/ole/Random.h"

#include <QRandomGenerator>

#include <mutex>

namespace {

std::mutex gMutex;

TRandomSource &Current()
{
    static TRandomSource source;
    return source;
}

} // namespace

int RandomInt(int range)
{
    if (range < 1)
        return 0;
    TRandomSource source;
    {
        std::lock_guard lock(gMutex);
        source = Current();
    }
    if (!source)
        return static_cast<int>(QRandomGenerator::global()->bounded(range));
    const int r = source(range) % range;
    return r < 0 ? r + range : r;
}

void SetRandomSource(TRandomSource source)
{
    std::lock_guard lock(gMutex);
    Current() = std::move(source);
}

ScopedRandomSource::ScopedRandomSource(TRandomSource source)
{
    std::lock_guard lock(gMutex);
    FSaved = Current();
    Current() = std::move(source);
}

ScopedRandomSource::~ScopedRandomSource()
{
    SetRandomSource(std::move(FSaved));
}
