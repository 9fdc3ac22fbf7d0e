// Work on hostile input done in a child process of its own, within fixed
// limits (a metafile drawn, an XSL template applied).
//
// The child is forked, never executing a program. It gets a fixed amount
// of address space above what the caller holds, a processor-time limit a
// second above the wall-clock limit, no core file and the default actions
// of the fatal signals; it runs the work it is given and ends with the
// work's result as its exit status, without running any of the program's
// clean-up. Nothing of it reaches the caller but what it writes into the
// pipe it is handed, read by the caller within the wall-clock limit and
// with bounds of the caller's own; past the limit the child is killed.
//
// Only the forking thread lives on in the child: the work must not wait
// for what another thread of the caller holds (a lock taken at the fork
// stays taken; the wall-clock limit ends such a child). Calls the system
// (fork, pipes, limits, signals) and nothing of the program.
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>

#include <sys/types.h>

struct TConfinedLimits {
    int TimeMs = 5000;                     // wall-clock time from the start
    std::size_t MemoryBytes = 512u << 20;  // address space the child may add
};

class TConfinedProcess
{
public:
    // The exit status of a child whose work threw.
    static constexpr int WorkThrew = 70;

    TConfinedProcess() = default;
    ~TConfinedProcess();  // a child still running is killed and reaped
    TConfinedProcess(const TConfinedProcess &) = delete;
    TConfinedProcess &operator=(const TConfinedProcess &) = delete;

    // Forks the child, which runs Work(the pipe's writing end) within the
    // limits. False, with the system's reason in *Error, when no child
    // could be made.
    bool Start(const std::function<int(int out)> &Work, const TConfinedLimits &Limits, QString *Error);
    // Reads exactly Size bytes of what the child writes, within the limit.
    bool Read(void *Data, std::size_t Size);
    // Ends the child (killed first when Kill is set) and gives its wait
    // status; -1 when the system reaped it already (SIGCHLD ignored).
    int Finish(bool Kill);

    // Whether a wait status is the end the limits give: killed at the
    // wall-clock limit or out of processor time.
    static bool OutOfTime(int Status);
    // Writes all of Size bytes into fd (the child's pipe).
    static bool WriteAll(int Fd, const void *Data, std::size_t Size);

private:
    pid_t FPid = -1;
    int FIn = -1;
    std::chrono::steady_clock::time_point FDeadline;
};
