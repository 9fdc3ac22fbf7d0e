// Work done in a child process within limits of time and memory.
#include "platform/win/ConfinedProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TOutcome {
    bool read = false;   // the four bytes the work writes first came through
    int status = -1;
};

// Runs work in a child; the work writes "done" when it gets that far.
TOutcome RunConfined(const std::function<int()> &work, const TConfinedLimits &limits)
{
    TConfinedProcess child;
    QString error;
    TOutcome o;
    if (!child.Start([&](int out) {
            const int result = work();
            return TConfinedProcess::WriteAll(out, "done", 4) ? result : 99;
        }, limits, &error)) {
        ADD_FAILURE() << error.toStdString();
        return o;
    }
    char text[4] = {};
    o.read = child.Read(text, sizeof text) && std::memcmp(text, "done", 4) == 0;
    o.status = child.Finish(!o.read);
    return o;
}

} // namespace

TEST(ConfinedProcess, EndsWorkPastItsLimits)
{
    const TConfinedLimits limits{400, 64u << 20};
    // Ordinary work: its bytes and its result.
    TOutcome o = RunConfined([] { return 7; }, limits);
    EXPECT_TRUE(o.read);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 7) << o.status;

    // Work that throws ends with its own status.
    o = RunConfined([]() -> int { throw std::runtime_error("no"); }, limits);
    EXPECT_FALSE(o.read);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == TConfinedProcess::WorkThrew) << o.status;

    // More memory than the child may add: the allocation is refused.
    o = RunConfined([] {
        std::vector<char> v(std::size_t(256) << 20, 'x');
        return int(v.back());
    }, limits);
    EXPECT_FALSE(o.read);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == TConfinedProcess::WorkThrew) << o.status;

    // Work without end is killed once the time is up, sleeping or busy.
    for (bool busy : {false, true}) {
        o = RunConfined([busy] {
            volatile bool on = true;
            while (on)
                if (!busy)
                    ::pause();
            return 0;
        }, limits);
        EXPECT_FALSE(o.read);
        EXPECT_TRUE(TConfinedProcess::OutOfTime(o.status)) << o.status;
    }

    // A crash is the child's alone.
    o = RunConfined([] { return std::raise(SIGSEGV); }, limits);
    EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGSEGV) << o.status;
    EXPECT_FALSE(TConfinedProcess::OutOfTime(o.status));
}
