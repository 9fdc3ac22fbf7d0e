#include "platform/daoengine/jet/JetLock.h"

#include "platform/daoengine/DaoFileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jetlock {

namespace {

using daofileio::Kind;

constexpr int RecordSize = 64;    // Jet's record: the machine's name, the user's
constexpr int NameSize = 32;
constexpr int MaxRecords = 255;   // Jet's most users of one database

// The locks of this process, by file: how many are held, of which mode,
// how many Lock objects stand on the file (held or lost), and every
// descriptor of the file they opened (theirs, and those let go or refused),
// kept open while any of them stands.
struct Entry {
    int shared = 0;
    int exclusive = 0;
    int users = 0;
    std::vector<int> open;
};

std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

std::map<FileId, Entry> &registry()
{
    static std::map<FileId, Entry> files;
    return files;
}

void count(Entry &e, Mode mode, int by)
{
    (mode == Mode::Exclusive ? e.exclusive : e.shared) += by;
}

// Gives up a descriptor of the file: closed, unless another lock of this
// process is on the file (then kept with that file's descriptors).
void giveUp(FileId id, int fd)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    auto it = registry().find(id);
    if (it == registry().end()) {
        ::close(fd);
        return;
    }
    it->second.open.push_back(fd);
}

// One field of a record: printable ASCII, then at least one zero (a name
// fills at most 31 bytes), so a text file is never taken for a lock file.
bool plausibleName(const uint8_t *field)
{
    int n = 0;
    while (n < NameSize && field[n] >= 0x20 && field[n] < 0x7F)
        ++n;
    if (n == 0 || n == NameSize)
        return false;
    for (int i = n; i < NameSize; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

void putName(uint8_t *field, const QByteArray &name)
{
    std::memset(field, 0, NameSize);
    int n = 0;
    for (const char c : name) {
        if (n == NameSize - 1)
            break;
        field[n++] = uint8_t(c >= 0x20 && c < 0x7F ? c : '?');
    }
    if (n == 0)
        std::memcpy(field, "localhost", 9);
}

}  // namespace

QString lockFilePath(const QString &resolvedPath)
{
    const QFileInfo info(resolvedPath);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.absoluteDir().filePath(base + QStringLiteral(".ldb"));
}

Lock::Lock(Lock &&other) noexcept { *this = std::move(other); }

Lock &Lock::operator=(Lock &&other) noexcept
{
    if (this != &other) {
        release();
        FFd = std::exchange(other.FFd, -1);
        FHeld = std::exchange(other.FHeld, false);
        FMode = other.FMode;
        FId = other.FId;
        FLockFile = std::move(other.FLockFile);
        FError = other.FError;
    }
    return *this;
}

Outcome Lock::acquire(const QString &path, Mode mode, bool withLockFile)
{
    release();
    FError = 0;
    // O_NONBLOCK: a FIFO at the name does not hold the open up.
    const int fd = daofileio::Open(Kind::Database, QFile::encodeName(path).constData(),
                                   O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        FError = errno;
        return FError == ENOENT || FError == ENOTDIR ? Outcome::Missing : Outcome::Unreadable;
    }
    struct stat st {};
    if (daofileio::Fstat(Kind::Database, fd, &st) != 0) {
        FError = errno;
        ::close(fd);
        return Outcome::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Outcome::NotAFile;
    }
    const FileId id = idOf(st);
    if (daofileio::Flock(Kind::Database, fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        // Refused: held exclusively, or wanted alone while others have it.
        Outcome why = Outcome::HeldExclusively;
        if (mode == Mode::Exclusive && daofileio::Flock(Kind::Database, fd, LOCK_SH | LOCK_NB) == 0) {
            daofileio::Flock(Kind::Database, fd, LOCK_UN);
            why = Outcome::InUse;
        }
        giveUp(id, fd);
        return why;
    }
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        Entry &e = registry()[id];
        count(e, mode, 1);
        ++e.users;
        e.open.push_back(fd);
    }
    FFd = fd;
    FHeld = true;
    FMode = mode;
    FId = id;
    FLockFile.clear();
    if (withLockFile) {
        const QString resolved = QFileInfo(path).canonicalFilePath();
        if (!resolved.isEmpty())
            makeLockFile(resolved);
    }
    return Outcome::Locked;
}

void Lock::makeLockFile(const QString &resolvedPath)
{
    const QString name = lockFilePath(resolvedPath);
    if (name == resolvedPath)
        return;  // the database is named as its own lock file
    const QByteArray encoded = QFile::encodeName(name);
    struct stat st {};
    if (daofileio::Lstat(Kind::Lock, encoded.constData(), &st) == 0 && idOf(st) == FId)
        return;  // the database under another name
    FLockFile = name;
    const int fd = daofileio::Open(Kind::Lock, encoded.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return;  // there already, or a folder that may not be written
    uint8_t record[RecordSize];
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    putName(record, QByteArray(host));
    putName(record + NameSize, QByteArrayLiteral("Admin"));
    const bool written = daofileio::WriteAt(Kind::Lock, fd, record, sizeof record, 0);
    ::close(fd);
    if (!written)
        daofileio::Unlink(Kind::Lock, encoded.constData());  // ours, and not whole
}

void Lock::removeLockFile()
{
    const QByteArray encoded = QFile::encodeName(FLockFile);
    struct stat st {};
    if (daofileio::Lstat(Kind::Lock, encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || idOf(st) == FId
        || st.st_size < RecordSize || st.st_size > RecordSize * MaxRecords || st.st_size % RecordSize != 0)
        return;
    const int fd = daofileio::Open(Kind::Lock, encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat opened {};
    std::vector<uint8_t> bytes(size_t(st.st_size));
    const bool same = daofileio::Fstat(Kind::Lock, fd, &opened) == 0 && idOf(opened) == idOf(st)
                      && opened.st_size == st.st_size && daofileio::ReadAt(Kind::Lock, fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    if (!same)
        return;
    for (size_t at = 0; at < bytes.size(); at += RecordSize)
        if (!plausibleName(bytes.data() + at) || !plausibleName(bytes.data() + at + NameSize))
            return;
    daofileio::Unlink(Kind::Lock, encoded.constData());
}

void Lock::release()
{
    if (FFd < 0)
        return;
    if (FHeld) {
        // The last holder (it can have the file alone) removes the lock file.
        if (!FLockFile.isEmpty() && daofileio::Flock(Kind::Database, FFd, LOCK_EX | LOCK_NB) == 0)
            removeLockFile();
        daofileio::Flock(Kind::Database, FFd, LOCK_UN);
    }
    dispose();
}

void Lock::dispose()
{
    std::vector<int> toClose;
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        auto it = registry().find(FId);
        if (it != registry().end()) {
            Entry &e = it->second;
            if (FHeld)
                count(e, FMode, -1);
            if (--e.users == 0) {
                toClose = std::move(e.open);
                registry().erase(it);
            }
        } else {
            toClose.push_back(FFd);
        }
    }
    for (const int fd : toClose)
        ::close(fd);
    FFd = -1;
    FHeld = false;
    FLockFile.clear();
}

namespace {

// Moves a lock's note in the registry from one state to another.
void note(FileId id, bool heldBefore, Mode before, bool heldAfter, Mode after)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    auto it = registry().find(id);
    if (it == registry().end())
        return;
    if (heldBefore)
        count(it->second, before, -1);
    if (heldAfter)
        count(it->second, after, 1);
}

}  // namespace

void Lock::retakeShared()
{
    if (daofileio::Flock(Kind::Database, FFd, LOCK_SH | LOCK_NB) != 0) {
        note(FId, true, Mode::Shared, false, Mode::Shared);
        FHeld = false;
    }
}

bool Lock::makeExclusive()
{
    if (!held())
        return false;
    if (FMode == Mode::Exclusive)
        return true;
    if (daofileio::Flock(Kind::Database, FFd, LOCK_EX | LOCK_NB) == 0) {
        note(FId, true, Mode::Shared, true, Mode::Exclusive);
        FMode = Mode::Exclusive;
        return true;
    }
    retakeShared();
    return false;
}

bool Lock::exclusively(const std::function<void()> &work)
{
    if (!held())
        return false;
    if (FMode == Mode::Exclusive) {
        work();
        return true;
    }
    constexpr int Tries = 20;
    const auto backToShared = [this] {
        note(FId, true, Mode::Exclusive, true, Mode::Shared);
        FMode = Mode::Shared;
        retakeShared();
    };
    for (int attempt = 0; attempt < Tries; ++attempt) {
        if (daofileio::Flock(Kind::Database, FFd, LOCK_EX | LOCK_NB) == 0) {
            note(FId, true, Mode::Shared, true, Mode::Exclusive);
            FMode = Mode::Exclusive;
            try {
                work();
            } catch (...) {
                backToShared();
                throw;
            }
            backToShared();
            return true;
        }
        // The refused conversion let go of the shared lock: wait a moment
        // holding nothing, so that another open that wants the file alone
        // for the same reason can have it.
        daofileio::Flock(Kind::Database, FFd, LOCK_UN);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 8000)));
    }
    retakeShared();
    return false;
}

bool heldInProcess(FileId id, Mode *mode)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    const auto it = registry().find(id);
    if (it == registry().end() || it->second.shared + it->second.exclusive == 0)
        return false;
    if (mode)
        *mode = it->second.exclusive > 0 ? Mode::Exclusive : Mode::Shared;
    return true;
}

}  // namespace jetlock
