// The engine's file calls and the faults a test plans (see DaoFileIo.h).
#include "platform/daoengine/DaoFileIo.h"

#include <csignal>
#include <cstdint>
#include <type_traits>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace daofileio {

namespace {

std::atomic<Plan *> gPlan{nullptr};

// What the plan makes of one call.
struct Verdict {
    int failBefore = 0;   // errno to fail with, the call not made
    int failAfter = 0;    // errno to report once the call is made
    int signalAfter = 0;  // signal to raise once the call is made
};

}  // namespace

struct Gate {
    static Verdict decide(Plan &p, Kind kind, Op op)
    {
        Verdict v;
        int signalBefore = 0;
        {
            std::lock_guard<std::mutex> guard(p.FLock);
            ++p.FCounts[int(kind)][int(op)];
            for (size_t i = 0; i < p.FRules.size(); ++i) {
                const Rule &r = p.FRules[i];
                if (r.kind != kind || (r.op != Op::Any && r.op != op))
                    continue;
                const int seen = ++p.FSeen[i];
                if (seen != r.nth && !(r.action == Rule::FailFromThen && seen > r.nth))
                    continue;
                ++p.FFaults;
                const int signal = r.action == Rule::Stop ? SIGSTOP : r.action == Rule::Kill ? SIGKILL : 0;
                if (r.after) {
                    if (signal)
                        v.signalAfter = signal;
                    else
                        v.failAfter = r.error;
                } else if (signal) {
                    signalBefore = signal;
                } else {
                    v.failBefore = r.error;
                }
            }
        }
        if (p.watch)
            p.watch(kind, op);
        if (signalBefore)
            ::raise(signalBefore);
        return v;
    }
};

namespace {

// Makes `call` under the plan in force; `failed` is what the call returns
// when it fails.
template <class Call, class Result>
Result Run(Kind kind, Op op, Result failed, Call call)
{
    Plan *plan = gPlan.load(std::memory_order_acquire);
    if (__builtin_expect(plan == nullptr, 1))
        return call();
    const Verdict v = Gate::decide(*plan, kind, op);
    if (v.failBefore) {
        errno = v.failBefore;
        return failed;
    }
    Result r = call();
    if (v.signalAfter)
        ::raise(v.signalAfter);
    if (v.failAfter) {
        if constexpr (std::is_same_v<Result, int>) {
            if (op == Op::Open && r >= 0)
                ::close(r);
        } else if constexpr (std::is_same_v<Result, DIR *>) {
            if (r)
                ::closedir(r);
        }
        errno = v.failAfter;
        return failed;
    }
    return r;
}

// Moves a whole buffer at offset with pread or pwrite, again after EINTR
// and short transfers; a transfer of nothing (the end of the file, a disk
// that takes no more) fails with `nothingMoved`.
template <class Transfer, class Byte>
bool MoveWhole(Transfer transfer, int fd, Byte *p, size_t length, int64_t offset, int nothingMoved)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = transfer(fd, p + done, length - done, off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = nothingMoved;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

int Plan::count(Kind kind, Op op) const
{
    std::lock_guard<std::mutex> guard(FLock);
    if (op != Op::Any)
        return FCounts[int(kind)][int(op)];
    int all = 0;
    for (const int n : FCounts[int(kind)])
        all += n;
    return all;
}

int Plan::faults() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FFaults;
}

void SetPlan(Plan *plan) { gPlan.store(plan, std::memory_order_release); }

int Open(Kind kind, const char *path, int flags, mode_t mode)
{
    return Run(kind, Op::Open, -1, [&] {
        int fd;
        do
            fd = ::open(path, flags, mode);
        while (fd < 0 && errno == EINTR);
        return fd;
    });
}

bool ReadAt(Kind kind, int fd, void *out, size_t length, int64_t offset)
{
    return Run(kind, Op::Read, false,
               [&] { return MoveWhole(::pread, fd, static_cast<uint8_t *>(out), length, offset, ENODATA); });
}

bool WriteAt(Kind kind, int fd, const void *data, size_t length, int64_t offset)
{
    return Run(kind, Op::Write, false,
               [&] { return MoveWhole(::pwrite, fd, static_cast<const uint8_t *>(data), length, offset, ENOSPC); });
}

int Sync(Kind kind, int fd)
{
    return Run(kind, Op::Sync, -1, [&] { return ::fsync(fd); });
}

int DataSync(Kind kind, int fd)
{
    return Run(kind, Op::Sync, -1, [&] { return ::fdatasync(fd); });
}

int Truncate(Kind kind, int fd, int64_t length)
{
    return Run(kind, Op::Truncate, -1, [&] { return ::ftruncate(fd, off_t(length)); });
}

int Fstat(Kind kind, int fd, struct stat *st)
{
    return Run(kind, Op::Stat, -1, [&] { return ::fstat(fd, st); });
}

int Stat(Kind kind, const char *path, struct stat *st)
{
    return Run(kind, Op::Stat, -1, [&] { return ::stat(path, st); });
}

int Lstat(Kind kind, const char *path, struct stat *st)
{
    return Run(kind, Op::Stat, -1, [&] { return ::lstat(path, st); });
}

int Unlink(Kind kind, const char *path)
{
    return Run(kind, Op::Unlink, -1, [&] { return ::unlink(path); });
}

int Rename(Kind kind, const char *from, const char *to, unsigned flags)
{
    return Run(kind, Op::Rename, -1, [&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags); });
}

int Link(Kind kind, const char *from, const char *to)
{
    return Run(kind, Op::Rename, -1, [&] { return ::link(from, to); });
}

int Flock(Kind kind, int fd, int operation)
{
    return Run(kind, Op::Lock, -1, [&] { return ::flock(fd, operation); });
}

int LockRecord(Kind kind, int fd, int command, struct flock *lock)
{
    return Run(kind, Op::Lock, -1, [&] { return ::fcntl(fd, command, lock); });
}

DIR *OpenFolder(const char *path)
{
    return Run(Kind::Folder, Op::List, static_cast<DIR *>(nullptr), [&] { return ::opendir(path); });
}

int SyncFolder(const char *path)
{
    const int fd = Open(Kind::Folder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int rc = Sync(Kind::Folder, fd);
    const int err = errno;
    ::close(fd);
    errno = err;
    return rc;
}

}  // namespace daofileio
