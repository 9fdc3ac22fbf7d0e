// Writing behind the caller: bound INSERTs stepped, in the order given, on
// a thread of their own while the caller goes on to its next records (see
// Connection::MayWriteBehind for when an insert may be written so, and
// Connection::Settle for how every other use of the connection waits for
// them). After a failure the inserts queued behind it are dropped, never
// written.
//
// May call: DaoCatalog (BindValue), SQLite.
#pragma once

#include "platform/ole/Variant.h"

#include <sqlite3.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace daoengine {

class StepBehind
{
public:
    explicit StepBehind(sqlite3 *db);
    // Waits for the inserts queued and drops their outcome.
    ~StepBehind();
    StepBehind(const StepBehind &) = delete;
    StepBehind &operator=(const StepBehind &) = delete;

    // Queues an insert: on the writer's thread `s` is bound with `values`
    // (as parameters 1..n), stepped once, reset and its bindings cleared.
    // Waits while the queue is full. (A null `s` stops the writer.)
    void Push(sqlite3_stmt *s, std::vector<Variant> values);
    // Waits until every insert queued is written (or dropped after a
    // failure). Returns false after a failure, with SQLite's code and
    // message, or the exception binding a value threw; the failure is
    // then forgotten.
    bool Finish(int *rc, QString *message, std::exception_ptr *error);

private:
    void Run();
    struct Job {
        sqlite3_stmt *stmt = nullptr;
        std::vector<Variant> values;
    };
    void Write(Job &job);
    // Spins a while until `done()`, then sleeps on `counter` until it is;
    // `asleep` tells the other side to wake this one.
    template <class Done>
    void WaitUntil(Done done, std::atomic<uint32_t> &counter, std::atomic<bool> &asleep, int spinMicroseconds);
    // Moves `counter` on and wakes the other side when it sleeps.
    static void Advance(std::atomic<uint32_t> &counter, uint32_t value, std::atomic<bool> &otherAsleep);

    static constexpr uint32_t kDepth = 256;

    sqlite3 *FDb;
    Job FJobs[kDepth];
    std::atomic<uint32_t> FPushed{0};   // inserts queued (the caller's)
    std::atomic<uint32_t> FWritten{0};  // inserts written or dropped (the writer's)
    std::atomic<bool> FWriterAsleep{false};
    std::atomic<bool> FCallerAsleep{false};
    // The first failure since the last Finish (the writer's until the
    // caller has seen FWritten reach FPushed).
    bool FFailed = false;
    int FRc = SQLITE_DONE;
    QString FMessage;
    std::exception_ptr FError;
    std::thread FThread;
};

}  // namespace daoengine
