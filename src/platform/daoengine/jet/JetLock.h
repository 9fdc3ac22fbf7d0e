// JetLock: the lock that stands for Jet's opens of a database file (a Jet
// file or the engine's own), and Jet's lock file (.ldb) beside it.
//
// The lock. An open holds a BSD lock (flock) on the database file itself,
// through a descriptor and open file description of its own, taken
// without waiting before anything of the file is read, a journal played
// back or a byte written. Being on the file, it holds whatever name opened
// it: a symbolic link or another hard link meets the same lock. Two opens
// of one process meet each other as two of different processes do.
//   exclusive open (read-only or not: Jet's exclusive open keeps every
//     other open out)                    exclusive lock
//   shared open (read-only or not)       shared lock
// A refusal says why: HeldExclusively when another open holds the file
// exclusively (Jet's 3356), InUse when an exclusive lock was wanted and
// others have the file open shared (3045).
//
// Playing a journal back and writing need the exclusive lock. An exclusive
// open has it. A shared open converts its lock for a playback
// (exclusively(): never while another open holds the file) or, to write,
// once and for good (makeExclusive()). A flock conversion lets go of the
// old lock before it asks for the new one, so a refused conversion takes
// the shared lock again; when even that is refused (another open took the
// file exclusively in between) the lock is lost (held() false).
//
// Descriptors. Closing any descriptor of a file drops every POSIX record
// lock the process holds on it, SQLite's on the engine's own files among
// them. So a lock's descriptor is never closed while another lock of this
// process is on the same file (it is kept, unlocked, until the last one
// goes).
//
// The lock file. Once the lock is held, Jet's lock file is made beside the
// database under the resolved name with ".ldb" for the extension (x.mdb ->
// x.ldb), with O_CREAT|O_EXCL|O_NOFOLLOW, holding one record of Jet's
// shape: the machine's name and the user's ("Admin"), 32 bytes each, each
// at most 31 characters of printable ASCII padded with zeros. Whatever is at that name already (a
// file, a link, the database itself when it is named x.ldb) is left alone.
// The last holder of the lock (it can take the lock exclusively as it lets
// go) removes the lock file, when it is a regular file with one link that
// holds only such records (at most 255): nothing else is ever written or
// removed.
//
// May call: DaoFileIo (file calls), Qt Core.
#pragma once

#include <QString>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace jetlock {

enum class Mode { Shared, Exclusive };

// A file by its device and inode.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
    bool operator<(const FileId &o) const { return device != o.device ? device < o.device : inode < o.inode; }
};
// The file a stat describes.
inline FileId idOf(const struct stat &st) { return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

enum class Outcome {
    Locked,
    Missing,          // no such file
    NotAFile,         // not a regular file
    Unreadable,       // the file cannot be opened for reading (errno kept in error())
    HeldExclusively,  // another open holds it exclusively
    InUse,            // others have it open, and it was wanted alone
};

// Jet's lock file of the database whose resolved path is given.
QString lockFilePath(const QString &resolvedPath);

class Lock
{
public:
    Lock() = default;
    ~Lock() { release(); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    Lock(Lock &&other) noexcept;
    Lock &operator=(Lock &&other) noexcept;

    // Opens the file at `path` (links followed) and takes its lock without
    // waiting; with withLockFile the lock file is made too (see above).
    Outcome acquire(const QString &path, Mode mode, bool withLockFile = true);
    // Lets go (the lock file removed by the last holder).
    void release();

    bool held() const { return FFd >= 0 && FHeld; }
    Mode mode() const { return FMode; }
    FileId file() const { return FId; }
    // The descriptor the lock is held on (open for reading).
    int fd() const { return FFd; }
    // errno of an Unreadable outcome.
    int error() const { return FError; }

    // Runs `work` under the exclusive lock: at once when it is held so; a
    // shared lock is converted for the time of it and back, trying a few
    // times (unlocked between tries, so that two shared opens that both
    // want it do not keep each other out). False, without running `work`,
    // when another open holds the file meanwhile; the shared lock is then
    // held again, or lost (held() false) when another took it exclusively.
    bool exclusively(const std::function<void()> &work);
    // Holds the lock exclusively from now on; false when another open has
    // the file (the shared lock kept, or lost as above).
    bool makeExclusive();

private:
    void dispose();
    // Takes the shared lock again once a conversion let go of it (refused,
    // or given back): lost (held() false) when another open took the file
    // exclusively meanwhile.
    void retakeShared();
    void makeLockFile(const QString &resolvedPath);
    void removeLockFile();

    int FFd = -1;
    bool FHeld = false;
    Mode FMode = Mode::Shared;
    FileId FId;
    QString FLockFile;  // "" when there is none to look after
    int FError = 0;
};

// How this process holds the file: false when no lock of it is on it;
// else *mode is the strongest one held.
bool heldInProcess(FileId id, Mode *mode = nullptr);

}  // namespace jetlock
