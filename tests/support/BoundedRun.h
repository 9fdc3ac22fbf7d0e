// Runs a piece of work in a forked child with a bound on its CPU time (and
// a generous one on its address space, so that a fault cannot take the
// machine's memory), and measures the memory it touched: the child's peak
// resident size above what it held when it started. Bounds of time are so
// the run's own (CPU seconds, not a clock on a loaded machine).
//
// The child runs only the work and ends with _exit; what it gives back is
// its exit status (Work's return value) and the peak, through a pipe.
#pragma once

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct TBoundedRun {
    bool Finished = false;  // ended by itself (not by a signal: SIGXCPU when over its time)
    int Code = -1;          // Work's return value when Finished
    int Signal = 0;
    int64_t PeakBytes = -1;  // resident memory above the start, at its highest
};

namespace bounded_run_detail {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM", "VmSize").
inline int64_t StatusBytes(const char *Field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(Field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

}  // namespace bounded_run_detail

inline TBoundedRun RunBounded(const std::function<int()> &Work, int CpuSeconds)
{
    using namespace bounded_run_detail;
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const rlimit cpu{rlim_t(CpuSeconds), rlim_t(CpuSeconds + 1)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const int64_t size = StatusBytes("VmSize");
        if (size > 0) {
            const rlimit as{rlim_t(size + (int64_t(3) << 30)), rlim_t(size + (int64_t(3) << 30))};
            ::setrlimit(RLIMIT_AS, &as);
        }
        // Starts the peak afresh (the parent's is not the child's).
        if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const int64_t start = StatusBytes("VmRSS");
        const int code = Work();
        const int64_t peak = StatusBytes("VmHWM") - start;
        (void)!::write(fds[1], &peak, sizeof peak);
        ::_exit(code);
    }
    ::close(fds[1]);
    TBoundedRun run;
    if (pid < 0) {
        ::close(fds[0]);
        return run;
    }
    int64_t peak = -1;
    if (::read(fds[0], &peak, sizeof peak) == ssize_t(sizeof peak))
        run.PeakBytes = peak;
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    run.Finished = WIFEXITED(status);
    run.Code = run.Finished ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}
