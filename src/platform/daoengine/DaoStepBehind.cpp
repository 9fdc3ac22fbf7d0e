#include "platform/daoengine/DaoStepBehind.h"

#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/VectorState.h"

#include <chrono>
#include <utility>

namespace daoengine {

namespace {

inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long each side spins before it sleeps: an insert takes some
// microseconds, the caller's work between two inserts about as long, and
// waking a sleeping thread costs more than either.
constexpr int kWriterSpinMicroseconds = 200;
constexpr int kCallerSpinMicroseconds = 200;

}  // namespace

StepBehind::StepBehind(sqlite3 *db) : FDb(db)
{
    FThread = std::thread([this] { Run(); });
}

StepBehind::~StepBehind()
{
    int rc = 0;
    QString message;
    std::exception_ptr error;
    Finish(&rc, &message, &error);
    Push(nullptr, {});  // the writer's last job: it stops there
    FThread.join();
}

template <class Done>
void StepBehind::WaitUntil(Done done, std::atomic<uint32_t> &counter, std::atomic<bool> &asleep, int spinMicroseconds)
{
    if (done())
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicroseconds);
    for (int i = 1;; ++i) {
        Pause();
        if (done())
            return;
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
            break;
    }
    for (;;) {
        // The other side reads `asleep` after it moves the counter, this
        // one the counter after it stores `asleep`: one of the two sees
        // the other.
        asleep.store(true, std::memory_order_seq_cst);
        const uint32_t seen = counter.load(std::memory_order_seq_cst);
        if (!done())
            counter.wait(seen, std::memory_order_seq_cst);
        asleep.store(false, std::memory_order_relaxed);
        if (done())
            return;
    }
}

void StepBehind::Advance(std::atomic<uint32_t> &counter, uint32_t value, std::atomic<bool> &otherAsleep)
{
    counter.store(value, std::memory_order_seq_cst);
    if (otherAsleep.load(std::memory_order_seq_cst))
        counter.notify_all();
}

void StepBehind::Push(sqlite3_stmt *s, std::vector<Variant> values)
{
    const uint32_t pushed = FPushed.load(std::memory_order_relaxed);
    WaitUntil([&] { return pushed - FWritten.load(std::memory_order_acquire) < kDepth; }, FWritten, FCallerAsleep,
              kCallerSpinMicroseconds);
    Job &job = FJobs[pushed % kDepth];
    job.stmt = s;
    job.values = std::move(values);
    Advance(FPushed, pushed + 1, FWriterAsleep);
}

bool StepBehind::Finish(int *rc, QString *message, std::exception_ptr *error)
{
    const uint32_t pushed = FPushed.load(std::memory_order_relaxed);
    WaitUntil([&] { return FWritten.load(std::memory_order_acquire) == pushed; }, FWritten, FCallerAsleep,
              kCallerSpinMicroseconds);
    if (!FFailed)
        return true;
    FFailed = false;
    *rc = FRc;
    message->swap(FMessage);
    FMessage.clear();
    *error = std::exchange(FError, nullptr);
    return false;
}

void StepBehind::Write(Job &job)
{
    // One turn of SQLite's lock for the whole insert, not one per call.
    sqlite3_mutex *lock = sqlite3_db_mutex(FDb);
    sqlite3_mutex_enter(lock);
    if (!FFailed) {
        try {
            for (size_t i = 0; i < job.values.size(); ++i)
                BindValue(job.stmt, int(i + 1), job.values[i]);
            ClearVectorUpperState();
            const int rc = sqlite3_step(job.stmt);
            if (rc != SQLITE_DONE) {
                FFailed = true;
                FRc = sqlite3_extended_errcode(FDb);
                FMessage = QString::fromUtf8(sqlite3_errmsg(FDb));
            }
        } catch (...) {
            FFailed = true;
            FError = std::current_exception();
        }
        sqlite3_reset(job.stmt);
        sqlite3_clear_bindings(job.stmt);
    }
    sqlite3_mutex_leave(lock);
    job.stmt = nullptr;
    job.values.clear();
}

void StepBehind::Run()
{
    uint32_t written = 0;
    for (;;) {
        WaitUntil([&] { return FPushed.load(std::memory_order_acquire) != written; }, FPushed, FWriterAsleep,
                  kWriterSpinMicroseconds);
        const uint32_t pushed = FPushed.load(std::memory_order_acquire);
        while (written != pushed) {
            Job &job = FJobs[written % kDepth];
            const bool stop = !job.stmt;
            if (!stop)
                Write(job);
            Advance(FWritten, ++written, FCallerAsleep);
            if (stop)
                return;
        }
    }
}

}  // namespace daoengine
