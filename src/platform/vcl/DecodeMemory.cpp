#include "platform/vcl/DecodeMemory.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include <malloc.h>

namespace {

struct TBudget {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<uint64_t> Waiting;  // tickets, first come first served
    uint64_t NextTicket = 0;
    qint64 InUse = 0;
};

TBudget &Budget()
{
    static TBudget budget;
    return budget;
}

}  // namespace

void TDecodeMemory::Take(qint64 Bytes)
{
    if (FHeld > 0 || Bytes <= 0)
        return;
    const qint64 need = std::min(Bytes, kDecodeMemoryBudget);
    TBudget &b = Budget();
    std::unique_lock<std::mutex> lock(b.Lock);
    const uint64_t ticket = b.NextTicket++;
    b.Waiting.push_back(ticket);
    b.Changed.wait(lock, [&b, ticket, need] {
        return b.Waiting.front() == ticket && (b.InUse == 0 || b.InUse + need <= kDecodeMemoryBudget);
    });
    b.Waiting.pop_front();
    b.InUse += need;
    FHeld = need;
    // The next in line may fit too.
    b.Changed.notify_all();
}

void TDecodeMemory::Release()
{
    if (FHeld == 0)
        return;
    // What a large decoding freed goes back to the system: the allocator
    // would keep much of it in the arena of the thread that decoded (one
    // for each of the import's workers), beside the budget.
    if (FHeld >= kTrimAfterBytes)
        malloc_trim(0);
    TBudget &b = Budget();
    {
        std::lock_guard<std::mutex> guard(b.Lock);
        b.InUse -= FHeld;
    }
    FHeld = 0;
    b.Changed.notify_all();
}
