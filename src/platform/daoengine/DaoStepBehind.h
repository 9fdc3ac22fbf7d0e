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

// Takes SQLite's lock of a connection, trying a while before it sleeps on
// it: the other side holds it for one insert or one read, less than a
// thread takes to fall asleep and be woken.
void LockSpinning(sqlite3_mutex *lock);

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
    // Returns the insert's number in the queue's order.
    uint32_t Push(sqlite3_stmt *s, std::vector<Variant> values);
    // Waits until the insert of that number is written (or dropped);
    // false when one of the inserts up to there failed.
    bool WaitFor(uint32_t number);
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
    // Each side spins a while, then sleeps until woken: the writer until
    // an insert is queued after the `written` first, the caller until the
    // insert of that number is written.
    void WaitForWork(uint32_t written);
    void WaitWritten(uint32_t number);

    static constexpr uint32_t kDepth = 256;

    sqlite3 *FDb;
    Job FJobs[kDepth];
    std::atomic<uint32_t> FPushed{0};   // inserts queued (the caller's)
    std::atomic<uint32_t> FWritten{0};  // inserts written or dropped (the writer's)
    std::atomic<bool> FWriterAsleep{false};
    std::atomic<bool> FCallerAsleep{false};
    std::atomic<uint32_t> FCallerWaitsFor{0};  // the insert the sleeping caller waits for
    // The first failure since the last Finish (the writer's until the
    // caller has seen FWritten reach FPushed).
    std::atomic<bool> FFailed{false};
    int FRc = SQLITE_DONE;
    QString FMessage;
    std::exception_ptr FError;
    std::thread FThread;
};

}  // namespace daoengine
