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
constexpr int kSpinMicroseconds = 200;

// Spins until done() or kSpinMicroseconds have passed; whether done().
template <class Done>
bool SpinUntil(Done done)
{
    if (done())
        return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    for (int i = 1;; ++i) {
        Pause();
        if (done())
            return true;
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return false;
    }
}

}  // namespace

void LockSpinning(sqlite3_mutex *lock)
{
    if (!lock)
        return;
    for (int i = 0; i < 2000; ++i) {
        if (sqlite3_mutex_try(lock) == SQLITE_OK)
            return;
        Pause();
    }
    sqlite3_mutex_enter(lock);
}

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

void StepBehind::WaitForWork(uint32_t written)
{
    auto queued = [&] { return FPushed.load(std::memory_order_acquire) != written; };
    if (SpinUntil(queued))
        return;
    for (;;) {
        // Push reads the flag after it moves the count, this side the
        // count after it sets the flag: one of the two sees the other.
        FWriterAsleep.store(true, std::memory_order_seq_cst);
        const uint32_t seen = FPushed.load(std::memory_order_seq_cst);
        if (seen == written)
            FPushed.wait(seen, std::memory_order_seq_cst);
        FWriterAsleep.store(false, std::memory_order_relaxed);
        if (queued())
            return;
    }
}

void StepBehind::WaitWritten(uint32_t number)
{
    auto written = [&] { return int32_t(FWritten.load(std::memory_order_acquire) - number) >= 0; };
    if (SpinUntil(written))
        return;
    for (;;) {
        // The writer wakes the caller once the insert waited for is
        // written (see Run), not at every one before it.
        FCallerWaitsFor.store(number, std::memory_order_seq_cst);
        FCallerAsleep.store(true, std::memory_order_seq_cst);
        const uint32_t seen = FWritten.load(std::memory_order_seq_cst);
        if (int32_t(seen - number) < 0)
            FWritten.wait(seen, std::memory_order_seq_cst);
        FCallerAsleep.store(false, std::memory_order_relaxed);
        if (written())
            return;
    }
}

uint32_t StepBehind::Push(sqlite3_stmt *s, std::vector<Variant> values)
{
    const uint32_t pushed = FPushed.load(std::memory_order_relaxed);
    WaitWritten(pushed - kDepth + 1);  // a slot free
    Job &job = FJobs[pushed % kDepth];
    job.stmt = s;
    job.values = std::move(values);
    // The writer reads its flag after it reads the count, this side the
    // flag after it moves the count: one of the two sees the other.
    FPushed.store(pushed + 1, std::memory_order_seq_cst);
    if (FWriterAsleep.load(std::memory_order_seq_cst))
        FPushed.notify_all();
    return pushed + 1;
}

bool StepBehind::WaitFor(uint32_t number)
{
    WaitWritten(number);
    return !FFailed.load(std::memory_order_acquire);
}

bool StepBehind::Finish(int *rc, QString *message, std::exception_ptr *error)
{
    WaitWritten(FPushed.load(std::memory_order_relaxed));
    if (!FFailed.load(std::memory_order_relaxed))
        return true;
    FFailed.store(false, std::memory_order_relaxed);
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
    LockSpinning(lock);
    if (!FFailed.load(std::memory_order_relaxed)) {
        try {
            for (size_t i = 0; i < job.values.size(); ++i)
                BindValue(job.stmt, int(i + 1), job.values[i]);
            ClearVectorUpperState();
            const int rc = sqlite3_step(job.stmt);
            if (rc != SQLITE_DONE) {
                FRc = sqlite3_extended_errcode(FDb);
                FMessage = QString::fromUtf8(sqlite3_errmsg(FDb));
                FFailed.store(true, std::memory_order_relaxed);
            }
        } catch (...) {
            FError = std::current_exception();
            FFailed.store(true, std::memory_order_relaxed);
        }
        sqlite3_reset(job.stmt);
        sqlite3_clear_bindings(job.stmt);
    }
    sqlite3_mutex_leave(lock);
    // The values are freed by the caller's thread, which made them, when
    // it fills the slot again: a free on the writer's thread would take
    // the lock of the caller's heap each time.
    job.stmt = nullptr;
}

void StepBehind::Run()
{
    uint32_t written = 0;
    for (;;) {
        WaitForWork(written);
        const uint32_t pushed = FPushed.load(std::memory_order_acquire);
        while (written != pushed) {
            Job &job = FJobs[written % kDepth];
            const bool stop = !job.stmt;
            if (!stop)
                Write(job);
            FWritten.store(++written, std::memory_order_seq_cst);
            if (FCallerAsleep.load(std::memory_order_seq_cst)
                && int32_t(written - FCallerWaitsFor.load(std::memory_order_seq_cst)) >= 0)
                FWritten.notify_all();
            if (stop)
                return;
        }
    }
}

}  // namespace daoengine
