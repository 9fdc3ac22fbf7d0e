#include "platform/win/ConfinedProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The address space this process holds now (0 when it cannot be told).
std::size_t AddressSpaceInUse()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    return std::size_t(std::strtoull(text, nullptr, 10)) * std::size_t(::sysconf(_SC_PAGESIZE));
}

// The forked child: it never returns into the caller's code and ends
// without running any of the program's clean-up.
[[noreturn]] void RunChild(const std::function<int(int)> &Work, int out, const TConfinedLimits &Limits,
                           std::size_t addressLimit)
{
    // A crash ends the process with no core file and none of the program's
    // own handlers.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE})
        ::signal(sig, SIG_DFL);
    const rlim_t seconds = rlim_t(Limits.TimeMs / 1000 + 1);
    const rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (addressLimit > 0) {
        const rlimit memory{addressLimit, addressLimit};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    int result = TConfinedProcess::WorkThrew;
    try {
        result = Work(out);
    } catch (...) {
    }
    ::_exit(result);
}

// Moves all of Size bytes through Step (a read or a write of the pipe),
// again after EINTR and short transfers; false when a step fails or moves
// nothing.
template <class Byte, class TStep>
bool MoveAll(Byte *p, std::size_t Size, TStep Step)
{
    while (Size > 0) {
        const ssize_t n = Step(p, Size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        Size -= std::size_t(n);
    }
    return true;
}

} // namespace

TConfinedProcess::~TConfinedProcess()
{
    if (FPid > 0)
        Finish(true);
}

bool TConfinedProcess::Start(const std::function<int(int)> &Work, const TConfinedLimits &Limits, QString *Error)
{
    if (FPid > 0)
        Finish(true);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (Error)
            *Error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const std::size_t inUse = AddressSpaceInUse();
    const std::size_t addressLimit = inUse > 0 ? inUse + Limits.MemoryBytes : 0;
    FDeadline = Clock::now() + std::chrono::milliseconds(Limits.TimeMs);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(Work, fds[1], Limits, addressLimit);
    }
    const int forkError = errno;
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        if (Error)
            *Error = QString::fromLocal8Bit(std::strerror(forkError));
        return false;
    }
    FPid = pid;
    FIn = fds[0];
    return true;
}

bool TConfinedProcess::Read(void *Data, std::size_t Size)
{
    if (FIn < 0)
        return Size == 0;
    return MoveAll(static_cast<char *>(Data), Size, [this](char *p, std::size_t n) -> ssize_t {
        // Each read waits for the pipe at most until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd pfd{FIn, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left));
        if (ready <= 0)
            return ready;
        return ::read(FIn, p, n);
    });
}

int TConfinedProcess::Finish(bool Kill)
{
    if (FIn >= 0)
        ::close(FIn);
    FIn = -1;
    if (FPid <= 0)
        return -1;
    const pid_t pid = FPid;
    FPid = -1;
    if (Kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid)
            return status;
        if (r < 0 && errno == EINTR)
            continue;
        return -1;  // reaped elsewhere (SIGCHLD ignored): nothing known
    }
}

bool TConfinedProcess::OutOfTime(int Status)
{
    return Status >= 0 && WIFSIGNALED(Status) && (WTERMSIG(Status) == SIGKILL || WTERMSIG(Status) == SIGXCPU);
}

bool TConfinedProcess::WriteAll(int Fd, const void *Data, std::size_t Size)
{
    return MoveAll(static_cast<const char *>(Data), Size,
                   [Fd](const char *p, std::size_t n) { return ::write(Fd, p, n); });
}
