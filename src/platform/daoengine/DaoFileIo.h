// DaoFileIo: the file calls the engine makes on a database it writes in
// place and on the files that go with it (its rollback journal, its side
// file, its lock file, its folder), in one place, so that a test can make
// any one of them fail as a failing disk would, or stop or end the process
// there as a crash would.
//
// Each call is the POSIX call of the same name, told the kind of file it
// concerns, and sets errno as that call does. ReadAt and WriteAt move a
// whole buffer (retrying after EINTR and short transfers) and count as one
// operation; ReadAt meeting the end of the file fails with ENODATA.
//
// Faults. With no plan set, which is the program's case, a call is the
// POSIX call behind one test of a pointer. A test sets a plan: rules, each
// picking the nth call (counted from when the plan was set) on one kind of
// file, of one operation or of any, and failing it with an errno, once or
// from then on, or stopping the process there (SIGSTOP, for a parent to
// look at the files and let it go on or kill it) or ending it (SIGKILL).
// A rule acts before the call, or after it: the call made and then
// reported failed (an fsync that wrote some of the data) or the process
// stopped or ended right after it. The plan counts the calls it sees, and
// may have each one told to a watcher (benchmarks time the phases of a
// commit so).
//
// May call: POSIX.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

struct flock;

namespace daofileio {

enum class Kind : uint8_t { Database, Journal, Side, Lock, Folder };
enum class Op : uint8_t { Open, Read, Write, Sync, Truncate, Stat, Unlink, Rename, Lock, List, Any };
constexpr int KindCount = 5;
constexpr int OpCount = int(Op::Any);

struct Rule {
    enum Action : uint8_t {
        Fail,          // the nth call fails with `error`
        FailFromThen,  // the nth and every later matching call fail
        Stop,          // the process stops (SIGSTOP) at the nth call
        Kill,          // the process ends (SIGKILL) at the nth call
    };
    Kind kind = Kind::Database;
    Op op = Op::Any;
    int nth = 1;
    Action action = Fail;
    int error = EIO;
    bool after = false;  // act once the call has been made
};

class Plan
{
public:
    Plan() = default;
    explicit Plan(std::vector<Rule> rules) : FRules(std::move(rules)), FSeen(FRules.size(), 0) {}
    // The calls seen on a kind of file, of one operation or of any.
    int count(Kind kind, Op op = Op::Any) const;
    // How many calls a rule has failed, stopped or ended.
    int faults() const;
    // Told of every call before it is made.
    std::function<void(Kind, Op)> watch;

private:
    friend struct Gate;
    std::vector<Rule> FRules;
    std::vector<int> FSeen;  // per rule: matching calls
    int FCounts[KindCount][OpCount] = {};
    int FFaults = 0;
    mutable std::mutex FLock;
};

// The plan in force (nullptr: none); it must outlive its time in force.
void SetPlan(Plan *plan);
// The plan in force while it stands.
class ScopedPlan
{
public:
    explicit ScopedPlan(Plan &plan) { SetPlan(&plan); }
    ~ScopedPlan() { SetPlan(nullptr); }
    ScopedPlan(const ScopedPlan &) = delete;
    ScopedPlan &operator=(const ScopedPlan &) = delete;
};

int Open(Kind kind, const char *path, int flags, mode_t mode = 0);
bool ReadAt(Kind kind, int fd, void *out, size_t length, int64_t offset);
bool WriteAt(Kind kind, int fd, const void *data, size_t length, int64_t offset);
int Sync(Kind kind, int fd);      // fsync
int DataSync(Kind kind, int fd);  // fdatasync
int Truncate(Kind kind, int fd, int64_t length);
int Fstat(Kind kind, int fd, struct stat *st);
int Stat(Kind kind, const char *path, struct stat *st);  // through links
int Lstat(Kind kind, const char *path, struct stat *st);
int Unlink(Kind kind, const char *path);
// renameat2 with its flags (RENAME_NOREPLACE ...).
int Rename(Kind kind, const char *from, const char *to, unsigned flags = 0);
int Link(Kind kind, const char *from, const char *to);
int Flock(Kind kind, int fd, int operation);
// fcntl's record locks: F_SETLK, F_OFD_SETLK, F_GETLK ...
int LockRecord(Kind kind, int fd, int command, struct flock *lock);
// The folder's entries (opendir); counted as a List of the folder.
DIR *OpenFolder(const char *path);
// Flushes the folder at `path` (its entries: names made or removed);
// 0, or -1 with errno.
int SyncFolder(const char *path);

}  // namespace daofileio
