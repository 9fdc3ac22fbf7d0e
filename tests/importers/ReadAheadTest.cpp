#include "importers/ReadAhead.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Where each record was freed, by its number.
struct FreedLog {
    std::mutex lock;
    std::map<int, std::thread::id> where;
};

struct Tracked {
    int Number = 0;
    std::shared_ptr<FreedLog> Log;
    Tracked() = default;
    Tracked(Tracked &&o) noexcept : Number(o.Number), Log(std::move(o.Log)) {}
    Tracked &operator=(Tracked &&o) noexcept
    {
        Free();
        Number = o.Number;
        Log = std::move(o.Log);
        return *this;
    }
    ~Tracked() { Free(); }
    void Free()
    {
        if (!Log)
            return;
        std::lock_guard<std::mutex> l(Log->lock);
        EXPECT_TRUE(Log->where.emplace(Number, std::this_thread::get_id()).second) << "freed twice: " << Number;
        Log = nullptr;
    }
};

} // namespace

// Records handed back are freed by the thread that made them while it
// reads; once it has ended, by the one handing them back. Each once.
TEST(ReadAhead, RecordsHandedBackAreFreedWhereTheyWereMade)
{
    constexpr int kRecords = 50;
    auto log = std::make_shared<FreedLog>();
    std::thread::id reading;
    int next = 0;
    TReadAhead<Tracked> ahead;
    ahead.Start(
        [&](Tracked &t) {
            reading = std::this_thread::get_id();
            if (next == kRecords)
                return false;
            t.Number = ++next;
            t.Log = log;
            return true;
        },
        1);
    Tracked t;
    int taken = 0;
    while (ahead.Next(t)) {
        EXPECT_EQ(t.Number, ++taken);
        ahead.Recycle(std::move(t));
    }
    ahead.Stop();
    EXPECT_EQ(taken, kRecords);
    ASSERT_EQ(log->where.size(), size_t(kRecords));
    // The reading is at most a record or two ahead: all but the last few
    // were handed back while it ran.
    for (int n = 1; n <= kRecords - 5; ++n)
        EXPECT_EQ(log->where[n], reading) << n;
}
