/*
 * Keeps a Jet 4 database as fixed-size pages behind a cache and holds all changes until commit.
 * Writes stay in memory, or in an unnamed side file when trim() spills them. open() checks the
 * file, locks it, and plays back or refuses a waiting journal. page() and copyPage() read through
 * load() and readFromFile(). writable() and appendPage() mark pages Pending; while marks are set,
 * writable() logs before-images so that rollbackTo() and forget() can undo changes or fold marks
 * together. commit() checks the file is unchanged, journals the old pages, writes the new ones and
 * ends the journal. A failure plays the journal back; when recovery itself fails, FFailure is set
 * and blocks every later read and commit.
 */
#include "platform/daoengine/jet/JetPageFile.h"

#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetPages.h"
#include "platform/daoengine/jet/JetRowPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace jetbytes;
using daofileio::Kind;

namespace {

constexpr int PageSize = JetPageFile::PageSize;
constexpr int64_t MaxFileBytes = JetPageFile::MaxFileBytes;

// Stores the message only when why is given and always returns false.
bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

// Must be called before anything else can change errno.
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Modification time in nanoseconds. Together with the size it is used to detect changes made by
// other programs.
int64_t mtimeNs(const struct stat &st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// The checks of a file to be written: its first two pages and its size.
bool checkWritable(const QByteArray &head, int64_t size, QString *why, bool *damaged)
{
    // *damaged ends up true only for a file recognised as Jet but broken; refusals on format
    // grounds leave it false.
    JetLayout layout;
    bool unrecognized = true;
    QString reason;
    *damaged = false;
    // checkHeader sets unrecognized, which decides between a Damaged and a Format refusal.
    if (!JetPages::checkHeader(head, size, &layout, &unrecognized, &reason)) {
        *damaged = !unrecognized;
        return fail(why, reason);
    }
    if (!layout.jet4)
        return fail(why, QStringLiteral("a Jet 3 (Access 97) file; only Jet 4 files can be written"));
    if (layout.databaseKey != 0)
        return fail(why, QStringLiteral("an encrypted file"));
    if (size > MaxFileBytes)
        return fail(why, QStringLiteral("larger than 2 GiB"));
    // Page 1 is examined below, so both pages must be present.
    if (head.size() < 2 * PageSize) {
        *damaged = true;
        return fail(why, QStringLiteral("the file is truncated"));
    }
    uint8_t block[128];
    // 128 bytes from offset 0x18 are deciphered with the fixed 4-byte key before the sort order is
    // read at offset 0x6E within that range.
    std::memcpy(block, head.constData() + 0x18, sizeof block);
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    JetRc4(key, 4, block, sizeof block);
    const uint8_t *order = block + 0x6E - 0x18;
    // The order's 16-bit value and its version byte must both match; the message shows the value
    // in hex and the version.
    if (get16(order) != 0x0409 || order[3] != 0)
        return fail(why, QStringLiteral("its text sort order (%1, version %2) is not the General order this engine writes")
                             .arg(get16(order), 4, 16, QLatin1Char('0'))
                             .arg(order[3]));
    // Page 1 row 0: the global page map, inline or (in a larger file) a
    // reference map.
    const auto *p1 = reinterpret_cast<const uint8_t *>(head.constData()) + PageSize;
    int start = 0, end = 0;
    // Page 1 must be a data page whose row 0 is at least 5 bytes long and whose first byte is 0 or
    // 1.
    if (p1[0] != 0x01 || !jetrows::rowBounds(p1, 0, &start, &end) || end - start < 5 || p1[start] > 1) {
        *damaged = true;
        return fail(why, QStringLiteral("page 1 does not hold the map of free pages"));
    }
    return true;
}

}  // namespace

// A function-local static: one limit for the whole process, read by open() when it sets up each
// file.
static size_t &defaultCacheLimit()
{
    static size_t pages = JetPageFile::DefaultCachePages;
    return pages;
}

void JetPageFile::setDefaultCacheLimit(size_t pages)
{
    // 0 brings back the built-in default.
    defaultCacheLimit() = pages ? pages : DefaultCachePages;
}

// A file held only in memory: there is no descriptor, so reads come from FImage and commit()
// replaces FImage.
std::unique_ptr<JetPageFile> JetPageFile::fromBytes(const QByteArray &bytes, QString *why)
{
    bool damaged = false;
    if (!checkWritable(bytes, bytes.size(), why, &damaged))
        return nullptr;
    auto f = std::unique_ptr<JetPageFile>(new JetPageFile);
    f->FImage = bytes;
    // A partial trailing page is ignored.
    f->FCommittedPages = f->FPageCount = uint32_t(bytes.size() / PageSize);
    f->grow(f->FPageCount);
    return f;
}

// Every refusal records its kind in *refusal (when given) and returns null. After f exists, the
// unique_ptr's destructor closes the descriptor on any later refusal.
std::unique_ptr<JetPageFile> JetPageFile::open(const QString &path, QString *why, Refusal *refusal, bool readOnly)
{
    Refusal ignored = Refusal::None;
    Refusal &kind = refusal ? *refusal : ignored;
    auto refuse = [&](Refusal k, const QString &message) {
        kind = k;
        fail(why, message);
        return nullptr;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(Refusal::Missing, QStringLiteral("the file does not exist"));
    const QString canonical = info.canonicalFilePath();
    const QByteArray name = QFile::encodeName(canonical);
    struct stat st {};
    // The canonical path is empty when the name cannot be resolved.
    if (canonical.isEmpty() || daofileio::Stat(Kind::Database, name.constData(), &st) != 0)
        return refuse(Refusal::Failed, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    if (!S_ISREG(st.st_mode))
        return refuse(Refusal::Format, QStringLiteral("not a regular file"));
    // A file whose mode allows no writing is read-only for everyone, also
    // for a user the system would let write it anyway.
    if (!readOnly && (st.st_mode & 0222) == 0)
        return refuse(Refusal::ReadOnly, QStringLiteral("the file is read-only"));
    // O_NONBLOCK: a named pipe put at the name since it was looked at does
    // not hold the open up (it is refused below).
    const int fd = daofileio::Open(Kind::Database, name.constData(),
                                   (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (readOnly)
            return refuse(Refusal::Failed, QStringLiteral("the file cannot be opened: %1").arg(errnoText()));
        if (errno == EACCES || errno == EPERM)
            return refuse(Refusal::ReadOnly, QStringLiteral("you lack permission to write the file"));
        if (errno == EROFS)
            return refuse(Refusal::ReadOnly, QStringLiteral("the file lies on a read-only file system"));
        return refuse(Refusal::Failed, QStringLiteral("the file cannot be opened for writing: %1").arg(errnoText()));
    }
    auto f = std::unique_ptr<JetPageFile>(new JetPageFile);
    f->FFd = fd;
    f->FReadOnly = readOnly;
    f->FPath = canonical;
    // The descriptor is examined again, because the name may have pointed at something else
    // between stat and open.
    if (daofileio::Fstat(Kind::Database, fd, &st) != 0)
        return refuse(Refusal::Failed, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    if (!S_ISREG(st.st_mode))
        return refuse(Refusal::Format, QStringLiteral("not a regular file"));
    // The file's lock (JetLock.h) before anything reads it: the one an open
    // of this process holds, else one of its own (exclusive to write,
    // shared to read).
    f->FId = jetlock::idOf(st);
    jetlock::Mode held = jetlock::Mode::Shared;
    // An open elsewhere in this process shares its lock and mode. Otherwise this object takes its
    // own lock, and the file it locks must be the one the descriptor refers to.
    if (!jetlock::heldInProcess(f->FId, &held)) {
        held = readOnly ? jetlock::Mode::Shared : jetlock::Mode::Exclusive;
        if (f->FOwnLock.acquire(canonical, held, false) != jetlock::Outcome::Locked || !(f->FOwnLock.file() == f->FId))
            return refuse(Refusal::InUse, QStringLiteral("another program has the file open"));
    }
    // A journal beside the file is dealt with before anything reads it:
    // played back where the file is opened for writing and held
    // exclusively; else the file is refused while one waits (whoever may
    // write it plays it back, under the exclusive lock).
    QString reason;
    // Only a writer that holds the exclusive lock plays a journal back; every other open only
    // looks.
    const bool playBack = !readOnly && held == jetlock::Mode::Exclusive;
    switch (jetjournal::recover(canonical, fd, playBack ? jetjournal::Mode::Write : jetjournal::Mode::Look, &reason)) {
    case jetjournal::Recovery::None:
    case jetjournal::Recovery::RolledBack: break;
    case jetjournal::Recovery::Failed: return refuse(Refusal::Failed, reason);
    // Any other outcome means a journal is waiting that this open may not play back.
    default: return refuse(Refusal::Journal, reason);
    }
    // Examined again, because a playback may have changed the file's size.
    if (daofileio::Fstat(Kind::Database, fd, &st) != 0)
        return refuse(Refusal::Failed, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    QByteArray head(2 * PageSize, '\0');
    // Up to two pages are read. A file with fewer than 0x100 bytes is not taken as Jet.
    const int64_t available = std::min<int64_t>(st.st_size, head.size());
    if (available < 0x100)
        return refuse(Refusal::Format, QStringLiteral("not a Jet database file"));
    if (!daofileio::ReadAt(Kind::Database, fd, head.data(), size_t(available), 0))
        return refuse(Refusal::Failed, QStringLiteral("the file cannot be read: %1").arg(errnoText()));
    head.truncate(qsizetype(available));
    bool damaged = false;
    if (!checkWritable(head, st.st_size, &reason, &damaged))
        return refuse(damaged ? Refusal::Damaged : Refusal::Format, reason);
    // Kept so that sameFile() can detect the file being overwritten in place.
    f->FFirstPages = head.left(qsizetype(FirstPagesKept) * PageSize);
    f->FMode = int(st.st_mode & 07777);
    f->FCommittedPages = f->FPageCount = uint32_t(st.st_size / PageSize);
    f->grow(f->FPageCount);
    f->setCacheLimit(defaultCacheLimit());
    // Size and time at open; readFromFile() and sameFile() compare against them.
    f->FSeenSize = int64_t(st.st_size);
    f->FSeenMtimeNs = mtimeNs(st);
    return f;
}

JetPageFile::~JetPageFile()
{
    // What was not committed is dropped: the file holds none of it.
    closeSide();
    if (FFd >= 0)
        ::close(FFd);
}

// Grows the flag and epoch arrays by at least a quarter, so appending pages one at a time rarely
// resizes them. For example, 1000 entries and a request for 1001 become 1250.
void JetPageFile::grow(uint32_t pages)
{
    if (FFlags.size() < pages) {
        const size_t size = std::max<size_t>(pages, FFlags.size() + FFlags.size() / 4);
        FFlags.resize(size, 0);
        FLoggedEpoch.resize(size, 0);
    }
}

// Reads page n as it is currently stored. Without a file it comes from FImage. A spilled page
// comes from the side file. A page beyond the committed end reads as zeros, since it was appended
// and never written. Any other page comes from the database file.
bool JetPageFile::readStored(uint32_t n, uint8_t *out) const
{
    if (FFd < 0) {
        // Pages past the committed count or past the image read as zeros.
        if (n < FCommittedPages && qsizetype(n + 1) * PageSize <= FImage.size())
            std::memcpy(out, FImage.constData() + qsizetype(n) * PageSize, PageSize);
        else
            std::memset(out, 0, PageSize);
        return true;
    }
    // The latest bytes of a spilled page exist only in the side file.
    if (flags(n) & Spilled) {
        const auto at = FSideAt.find(n);
        if (at != FSideAt.end() && daofileio::ReadAt(Kind::Side, FSide, out, PageSize, at->second))
            return true;
        // Setting FFailure makes every later load and read refuse.
        FFailure = QStringLiteral("the pages of the transaction cannot be read back from the database's temporary "
                                  "file: %1; close the database and open it again")
                       .arg(errnoText());
        return false;
    }
    if (n >= FCommittedPages) {
        std::memset(out, 0, PageSize);
        return true;
    }
    if (daofileio::ReadAt(Kind::Database, FFd, out, PageSize, int64_t(n) * PageSize))
        return true;
    FFailure = QStringLiteral("page %1 of the file cannot be read: %2; close the database and open it again")
                   .arg(n)
                   .arg(errnoText());
    return false;
}

bool JetPageFile::readFromFile(uint32_t n, uint8_t *out) const
{
    // Once a failure is recorded, no page is read again.
    if (!FFailure.isEmpty())
        return false;
    // A writer holds the file exclusively, so no change check is needed.
    if (!FReadOnly)
        return readStored(n, out);
    // Read without a lock against other programs, the file is looked at
    // now and then: pages of a file changed meanwhile may not fit together.
    constexpr uint64_t kChangeCheckEvery = 256;
    // One read in every 256 compares the file's size and time with those seen at open.
    if (FPagesRead++ % kChangeCheckEvery == 0) {
        struct stat st {};
        if (daofileio::Fstat(Kind::Database, FFd, &st) != 0) {
            FFailure = QStringLiteral("the file cannot be examined: %1; close it and open it again").arg(errnoText());
            return false;
        }
        if (int64_t(st.st_size) != FSeenSize || mtimeNs(st) != FSeenMtimeNs) {
            FFailure = QStringLiteral("the file was changed by another program while it was read; close it "
                                      "and open it again");
            return false;
        }
    }
    return readStored(n, out);
}

// Returns page n's cache slot, reading the page on a miss. Each use takes a new clock value, which
// gives trim() its least-recently-used order. The cache only grows here; trim() is what shrinks
// it. Returns null, with noPage() setting the error, for a page beyond FPageCount, after a
// failure, or on a read error.
JetPageFile::Slot *JetPageFile::load(uint32_t n) const
{
    if (n >= FPageCount || !FFailure.isEmpty()) {
        noPage(n);
        return nullptr;
    }
    const auto it = FCache.find(n);
    if (it != FCache.end()) {
        it->second.lastUse = ++FClock;
        return &it->second;
    }
    Slot slot;
    slot.data.reset(new uint8_t[PageSize]);
    if (!readFromFile(n, slot.data.get())) {
        noPage(n);
        return nullptr;
    }
    slot.lastUse = ++FClock;
    return &FCache.emplace(n, std::move(slot)).first->second;
}

const uint8_t *JetPageFile::page(uint32_t n) const
{
    const Slot *s = load(n);
    return s ? s->data.get() : nullptr;
}

// Copies page n without adding it to the cache. A cached page gives its bytes as changed so far;
// otherwise the stored bytes are used.
bool JetPageFile::copyPage(uint32_t n, uint8_t *out) const
{
    if (n >= FPageCount || !FFailure.isEmpty())
        return noPage(n);
    const auto it = FCache.find(n);
    if (it != FCache.end()) {
        std::memcpy(out, it->second.data.get(), PageSize);
        return true;
    }
    // noPage() records the error and supplies the false result.
    return readFromFile(n, out) || noPage(n);
}

// FPageUnreadable is true only for a page that exists but could not be read. addRow() treats a
// page beyond the end as merely unusable, not as damage.
bool JetPageFile::noPage(uint32_t n) const
{
    FPageUnreadable = n < FPageCount;
    if (n >= FPageCount)
        FPageError = QStringLiteral("page %1 is beyond the end of the file (%2 pages)").arg(n).arg(FPageCount);
    else if (!FFailure.isEmpty())
        FPageError = FFailure;
    else
        FPageError = QStringLiteral("page %1 of the file cannot be read: %2").arg(n).arg(errnoText());
    return false;
}

void JetPageFile::logBefore(uint32_t n, Slot *slot)
{
    // Undo entry for page n. It keeps the page's previous log epoch, and its bytes only if the
    // page was already Pending. A page that was not Pending is restored by dropping it from the
    // cache (see rollbackTo()).
    Undo u;
    u.page = n;
    u.previousEpoch = FLoggedEpoch[n];
    if (FFlags[n] & Pending) {
        u.bytes.reset(new uint8_t[PageSize]);
        std::memcpy(u.bytes.get(), slot->data.get(), PageSize);
    }
    FUndo.push_back(std::move(u));
}

uint8_t *JetPageFile::writable(uint32_t n)
{
    // Read-only files never hand out writable pages. The page is not marked unreadable, so callers
    // do not report damage.
    if (FReadOnly) {
        FLastError = FPageError = QStringLiteral("the file is open read-only");
        FPageUnreadable = false;
        return nullptr;
    }
    Slot *s = load(n);
    if (!s)
        return nullptr;
    // While a mark is set, only the first write to a page in the current epoch logs it. Pages
    // appended after the newest mark are not logged, because rollbackTo() drops them by page
    // count.
    if (!FMarks.empty() && FLoggedEpoch[n] < FEpoch) {
        if (n < FMarks.back().pageCount)
            logBefore(n, s);
        // The epoch is recorded even when nothing is logged, so later writes in this epoch skip
        // the check.
        FLoggedEpoch[n] = FEpoch;
    }
    // Each page counts once towards FPendingCount, however often it is written.
    if (!(FFlags[n] & Pending)) {
        FFlags[n] |= Pending;
        ++FPendingCount;
    }
    if (!s->dirty) {
        s->dirty = true;
        ++FDirty;
    }
    return s->data.get();
}

// Adds a zeroed page at the end, already dirty and Pending. Its epoch is set to the current one so
// writable() never logs it. insert_or_assign replaces any slot left under that number.
uint8_t *JetPageFile::appendPage()
{
    const uint32_t n = FPageCount++;
    grow(FPageCount);
    Slot slot;
    slot.data.reset(new uint8_t[PageSize]());
    slot.dirty = true;
    slot.lastUse = ++FClock;
    ++FDirty;
    if (!(FFlags[n] & Pending)) {
        FFlags[n] |= Pending;
        ++FPendingCount;
    }
    FLoggedEpoch[n] = FEpoch;
    return FCache.insert_or_assign(n, std::move(slot)).first->second.data.get();
}

// Checks before a commit that this process holds the exclusive lock, that the path still names the
// opened file, that its size and time match what was last seen, and that its first pages match
// FFirstPages. On success *st holds the file's current state, which the journal needs.
bool JetPageFile::sameFile(struct stat *st, QString *why) const
{
    const auto changed = [&](const QString &how) {
        return fail(why, QStringLiteral("the database was %1 by another program since it was opened; nothing was "
                                        "written. Close it and open it again")
                             .arg(how));
    };
    jetlock::Mode held = jetlock::Mode::Shared;
    if (!jetlock::heldInProcess(FId, &held) || held != jetlock::Mode::Exclusive)
        return fail(why, QStringLiteral("the database is not held for writing (another open has it); nothing was "
                                        "written"));
    if (daofileio::Stat(Kind::Database, QFile::encodeName(FPath).constData(), st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return changed(QStringLiteral("deleted or moved"));
        return fail(why, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    }
    // Another file now lies at the path.
    if (!(jetlock::idOf(*st) == FId))
        return changed(QStringLiteral("replaced"));
    if (daofileio::Fstat(Kind::Database, FFd, st) != 0)
        return fail(why, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    // (Unknown after a commit whose file could not be examined: the first
    // pages alone tell.)
    if (FSeenSize >= 0 && (int64_t(st->st_size) != FSeenSize || mtimeNs(*st) != FSeenMtimeNs))
        return changed(QStringLiteral("changed"));
    // Written over in place with its size and time kept: its first pages
    // are not as this object last read or wrote them.
    for (uint32_t n = 0; n < uint32_t(FFirstPages.size() / PageSize); ++n) {
        uint8_t now[PageSize];
        if (!daofileio::ReadAt(Kind::Database, FFd, now, PageSize, int64_t(n) * PageSize))
            return fail(why, QStringLiteral("page %1 of the file cannot be read: %2").arg(n).arg(errnoText()));
        if (std::memcmp(now, FFirstPages.constData() + qsizetype(n) * PageSize, PageSize) != 0)
            return changed(QStringLiteral("written over"));
    }
    return true;
}

void JetPageFile::noteFirstPages()
{
    // The bytes written, not read back: a read that failed would keep the
    // pages as they were, and the next commit would take this one's write
    // for another program's. Those that cannot be had leave the check to
    // the size and time.
    QByteArray pages = FFirstPages;
    // Only Pending pages are updated; the others keep the bytes already held.
    uint8_t buffer[PageSize];
    for (uint32_t n = 0; n < uint32_t(pages.size() / PageSize); ++n) {
        const uint8_t *bytes = nullptr;
        if (!(flags(n) & Pending))
            continue;
        if (!pendingBytes(n, buffer, &bytes, nullptr)) {
            // Once cleared, FFirstPages stays empty, since this function starts from it; from then
            // on the check rests on size and time.
            FFirstPages.clear();
            return;
        }
        std::memcpy(pages.data() + qsizetype(n) * PageSize, bytes, PageSize);
    }
    FFirstPages = pages;
}

// Records size and time after a write by this object, so that its own change is not later taken
// for another program's.
void JetPageFile::noteFile()
{
    struct stat st {};
    if (FFd >= 0 && daofileio::Fstat(Kind::Database, FFd, &st) == 0) {
        FSeenSize = int64_t(st.st_size);
        FSeenMtimeNs = mtimeNs(st);
    } else {
        FSeenSize = -1;  // unknown: a change of size or time is no longer telling
    }
}

bool JetPageFile::openSide(QString *why)
{
    // The side file is opened once and reused until closeSide().
    if (FSide >= 0)
        return true;
    // A file of no name in the database's folder (on the file system that
    // takes the database's growth): nothing is left of it after a crash.
    // Where the file system cannot make one, a file of a random name is
    // made alone (O_EXCL, O_NOFOLLOW) and its name removed at once.
    const qsizetype slash = FPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? FPath.left(slash) : QStringLiteral("/");
    const QByteArray folderName = QFile::encodeName(folder);
    FSide = daofileio::Open(Kind::Side, folderName.constData(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // These errors mean the folder or file system cannot make an unnamed file, so a named one is
    // made instead.
    if (FSide < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        QByteArray name;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = folderName + "/." + QFile::encodeName(FPath.mid(slash + 1)) + "-pages-"
                   + QByteArray::number(QRandomGenerator::system()->generate(), 16);
            FSide = daofileio::Open(Kind::Side, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    0600);
            if (FSide >= 0 || errno != EEXIST)
                break;
        }
        // If the name cannot be removed, the file is closed and errno is kept for the message
        // below.
        if (FSide >= 0 && daofileio::Unlink(Kind::Side, name.constData()) != 0) {
            const int err = errno;
            ::close(FSide);
            FSide = -1;
            errno = err;
        }
    }
    if (FSide < 0) {
        // FSpillErrno keeps the cause of the failure.
        FSpillErrno = errno;
        return fail(why, QStringLiteral("cannot make a temporary file in the folder '%1' for the pages of a large "
                                        "transaction: %2")
                             .arg(QDir::toNativeSeparators(folder), errnoText()));
    }
    // A new side file starts empty, with no page placed in it.
    FSideEnd = 0;
    FSideAt.clear();
    return true;
}

void JetPageFile::closeSide()
{
    if (FSide >= 0)
        ::close(FSide);
    FSide = -1;
    FSideEnd = 0;
    FSideAt.clear();
}

// Writes dirty cached pages to the side file. A page keeps its offset once given one, so spilling
// it again overwrites its earlier copy. For example, new pages 5 and 6 with FSideEnd at 0 get
// offsets 0 and PageSize and go out in one write; a page already placed elsewhere ends the run and
// starts the next.
bool JetPageFile::spill(const std::vector<uint32_t> &pages, QString *why)
{
    if (!openSide(why))
        return false;
    // Pages whose places follow each other go in one write.
    std::vector<uint8_t> run(size_t(RunPages) * PageSize);
    for (size_t i = 0; i < pages.size();) {
        size_t count = 0;
        int64_t first = 0;
        for (; i + count < pages.size() && count < RunPages; ++count) {
            const uint32_t n = pages[i + count];
            const auto known = FSideAt.find(n);
            const int64_t place = known != FSideAt.end() ? known->second : FSideEnd;
            if (count == 0)
                first = place;
            else if (place != first + int64_t(count) * PageSize)
                break;
            if (known == FSideAt.end()) {
                FSideAt.emplace(n, place);
                FSideEnd += PageSize;
            }
            // FCache.at() requires every listed page to be cached, which trim() ensures.
            std::memcpy(run.data() + count * PageSize, FCache.at(n).data.get(), PageSize);
        }
        if (!daofileio::WriteAt(Kind::Side, FSide, run.data(), count * PageSize, first)) {
            FSpillErrno = errno;
            return fail(why, QStringLiteral("cannot write the pages of the transaction into the database's temporary "
                                            "file: %1")
                                 .arg(errnoText()));
        }
        // Once written, the pages are clean and Spilled, so trim() may drop them and reads fetch
        // them back from the side file.
        for (size_t k = 0; k < count; ++k) {
            FFlags[pages[i + k]] |= Spilled;
            FCache.at(pages[i + k]).dirty = false;
            --FDirty;
        }
        i += count;
    }
    return true;
}

// Once the cache exceeds FCacheLimit, trim() brings it down to half the limit. For example, with a
// limit of 1000 and 1200 pages cached, the 700 used longest ago are chosen. Dirty pages among them
// are spilled first, and then only clean ones are erased.
bool JetPageFile::trim()
{
    // Made from bytes, every page stays in memory: nothing to let go.
    if (FFd < 0 || FCache.size() <= FCacheLimit)
        return true;
    // Down to half the bound, the pages used longest ago first.
    std::vector<std::pair<uint64_t, uint32_t>> order;
    order.reserve(FCache.size());
    for (const auto &[n, slot] : FCache)
        order.emplace_back(slot.lastUse, n);
    // At least 1, because the cache holds more than the limit and the limit is at least its own
    // half.
    const size_t drop = FCache.size() - FCacheLimit / 2;
    // Partitions the list so the first drop entries are the oldest by lastUse.
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(drop - 1), order.end());
    order.resize(drop);
    std::vector<uint32_t> dirty;
    for (const auto &[use, n] : order)
        if (FCache.at(n).dirty)
            dirty.push_back(n);
    bool ok = true;
    if (!dirty.empty()) {
        std::sort(dirty.begin(), dirty.end());
        // When the spill fails, the dirty pages stay cached, FLastError is set and false is
        // returned.
        ok = spill(dirty, &FSpillFailure);
        if (ok)
            FSpillFailure.clear();
        else
            FLastError = FSpillFailure;
    }
    for (const auto &[use, n] : order) {
        const auto it = FCache.find(n);
        if (it != FCache.end() && !it->second.dirty)
            FCache.erase(it);
    }
    return ok;
}

// Any Pending page, or a page count different from the committed one, is something to commit.
bool JetPageFile::changed() const { return FPendingCount > 0 || FPageCount != FCommittedPages; }

// Starts a new epoch and records the undo length and page count at this point. The returned index
// is passed to rollbackTo() or forget().
size_t JetPageFile::mark()
{
    FEpoch = FNextEpoch++;
    FMarks.push_back({FUndo.size(), FPageCount, FEpoch});
    return FMarks.size() - 1;
}

// Undoes the entries made since mark m, newest first. It then drops the pages appended since the
// mark and keeps mark m, so it can be rolled back to again.
void JetPageFile::rollbackTo(size_t m)
{
    if (m >= FMarks.size())
        return;
    const MarkInfo at = FMarks[m];
    for (size_t i = FUndo.size(); i-- > at.undo;) {
        Undo &u = FUndo[i];
        const uint32_t n = u.page;
        // The page is logged as it was before this entry (the entry goes).
        FLoggedEpoch[n] = u.previousEpoch;
        if (n >= FPageCount)
            continue;
        // The saved bytes go back into the cache as a dirty, Pending page.
        if (u.bytes) {
            Slot &slot = FCache[n];
            if (!slot.data)
                slot.data = std::move(u.bytes);
            else
                std::memcpy(slot.data.get(), u.bytes.get(), PageSize);
            if (!slot.dirty) {
                slot.dirty = true;
                ++FDirty;
            }
            slot.lastUse = ++FClock;
            if (!(FFlags[n] & Pending)) {
                FFlags[n] |= Pending;
                ++FPendingCount;
            }
            continue;
        }
        // As committed: the file's bytes (the temporary file's copy goes).
        FFlags[n] &= uint8_t(~Spilled);
        const auto it = FCache.find(n);
        if (it != FCache.end()) {
            if (it->second.dirty)
                --FDirty;
            FCache.erase(it);
        }
        if (FFlags[n] & Pending) {
            FFlags[n] &= uint8_t(~Pending);
            --FPendingCount;
        }
    }
    FUndo.resize(at.undo);
    // Pages appended since the mark are removed along with their flags and counts.
    for (uint32_t n = at.pageCount; n < FPageCount; ++n) {
        const auto it = FCache.find(n);
        if (it != FCache.end()) {
            if (it->second.dirty)
                --FDirty;
            FCache.erase(it);
        }
        if (FFlags[n] & Pending)
            --FPendingCount;
        FFlags[n] = 0;
    }
    FPageCount = at.pageCount;
    FMarks.resize(m + 1);
    // A new epoch for mark m, so that writes after the rollback are logged against it again.
    FEpoch = FMarks[m].epoch = FNextEpoch++;
    // Pages taken after the mark are free again, so the free-page hint is reset as in discard().
    FFreeHint = 3;
    FSpillFailure.clear();
}

// Drops mark m and every mark after it, keeping their changes; rolling back to an older mark still
// undoes them.
void JetPageFile::forget(size_t m)
{
    if (m >= FMarks.size())
        return;
    const size_t from = FMarks[m].undo;
    FMarks.resize(m);
    // With no mark left, nothing can be rolled back, so every undo entry goes.
    if (FMarks.empty()) {
        FUndo.clear();
        FEpoch = FNextEpoch++;
        return;
    }
    // An entry of the marks dropped is kept only where the mark now newest
    // has none for its page: a page logged since that mark was logged
    // before this entry, and rolling back to the mark needs that one.
    FEpoch = FMarks.back().epoch;
    size_t kept = from;
    // Example: an entry whose previousEpoch is older than the epoch of the newest mark left is the
    // only record of that page before that mark, so it is kept.
    for (size_t i = from; i < FUndo.size(); ++i)
        if (FUndo[i].previousEpoch < FEpoch)
            FUndo[kept++] = std::move(FUndo[i]);
    FUndo.resize(kept);
}

// After a commit or a discard: nothing is Pending, the undo log and marks are empty, and the side
// file is closed.
void JetPageFile::clearPending()
{
    std::fill(FFlags.begin(), FFlags.end(), 0);
    FPendingCount = 0;
    FUndo.clear();
    FMarks.clear();
    FEpoch = FNextEpoch++;
    FSpillFailure.clear();
    closeSide();
}

bool JetPageFile::commit(QString *why)
{
    // In-memory file: the current image becomes the committed one.
    if (FFd < 0) {
        FImage = bytes();
        for (auto &[n, slot] : FCache)
            slot.dirty = false;
        FDirty = 0;
        FCommittedPages = FPageCount;
        clearPending();
        return true;
    }
    if (!FFailure.isEmpty())
        return fail(why, FFailure);
    // Nothing to write; the undo log and marks are simply dropped.
    if (!changed()) {
        FUndo.clear();
        FMarks.clear();
        return true;
    }
    // Ascending order, which writeJournal() and writePages() rely on to form runs.
    std::vector<uint32_t> pending;
    for (uint32_t n = 0; n < FPageCount; ++n)
        if (FFlags[n] & Pending)
            pending.push_back(n);
    struct stat st {};
    QString reason;
    // The file is not the one this object read, so its changes are discarded rather than written.
    if (!sameFile(&st, why)) {
        discard();
        return false;
    }
    if (!writeJournal(pending, st, &reason)) {
        // The file was not touched.
        QString how;
        // If a half-made journal cannot be removed, every later commit and read is refused.
        if (!FJournal.remove(&how))
            reason = enterErrorState(QStringLiteral("%1, and %2; the file was not changed. Close the database and "
                                                    "open it again")
                                         .arg(reason, how));
        discard();
        return fail(why, reason);
    }
    // From here the journal guards the file: a failure plays it back.
    bool ok = writePages(pending, &reason);
    // Sets the size to FPageCount pages, which grows or shrinks the file.
    if (ok && daofileio::Truncate(Kind::Database, FFd, int64_t(FPageCount) * PageSize) != 0)
        ok = fail(&reason, QStringLiteral("cannot set the size of the file: %1").arg(errnoText()));
    if (ok && daofileio::Sync(Kind::Database, FFd) != 0)
        ok = fail(&reason, QStringLiteral("cannot flush the file to disk: %1").arg(errnoText()));
    // Whether the new pages reached the disk before ending the journal failed; this changes what
    // the message can say.
    const bool written = ok;
    // The commit holds once the journal's end is on disk.
    if (ok && !FJournal.end(&reason))
        ok = false;
    if (!ok) {
        QString how;
        const QString journal = QDir::toNativeSeparators(FJournal.path());
        // Puts the old pages back from the journal, then ends the journal again.
        if (!FJournal.playBack(FFd, &how)) {
            FJournal.close();
            reason = enterErrorState(
                written ? QStringLiteral("the change was written, but %1, and the file could not be put back (%2): "
                                         "whether it is kept is settled by the next open of the database in this "
                                         "program, which finds the rollback journal '%3'. Close the database and open "
                                         "it again in this program before anything else; do not delete the journal")
                              .arg(reason, how, journal)
                        : QStringLiteral("%1, and the file could not be put back (%2): it is left half written, and "
                                         "its rollback journal '%3' keeps what it held. Close the database and open "
                                         "it again in this program before anything else, which puts it back as at "
                                         "its last commit; do not delete the journal")
                              .arg(reason, how, journal));
        } else if (!FJournal.end(&how)) {
            FJournal.close();
            reason = enterErrorState(QStringLiteral("%1; the file was put back as at its last commit, but %2. Close the "
                                           "database and open it again in this program before anything else; do not "
                                           "delete the rollback journal '%3'")
                                .arg(reason, how, journal));
        }
        if (FFailure.isEmpty())
            noteFile();  // as this object put it back
        discard();
        return fail(why, reason);
    }
    // Success: everything cached is now committed.
    for (auto &[n, slot] : FCache)
        slot.dirty = false;
    FDirty = 0;
    FCommittedPages = FPageCount;
    noteFirstPages();  // as written and flushed
    clearPending();
    noteFile();
    return true;
}

// Returns a cached page in place. Otherwise the page is read from the side file into buffer.
bool JetPageFile::pendingBytes(uint32_t n, uint8_t *buffer, const uint8_t **bytes, QString *why) const
{
    const auto it = FCache.find(n);
    if (it != FCache.end()) {
        *bytes = it->second.data.get();
        return true;
    }
    *bytes = buffer;
    return readSpilled(n, buffer, 1, why);
}

// Reads count pages that lie one after another in the side file, starting at page n's offset.
bool JetPageFile::readSpilled(uint32_t n, uint8_t *out, size_t count, QString *why) const
{
    const auto at = FSideAt.find(n);
    if (at != FSideAt.end() && daofileio::ReadAt(Kind::Side, FSide, out, count * PageSize, at->second))
        return true;
    return fail(why, QStringLiteral("cannot read the pages of the transaction back from the database's temporary "
                                    "file: %1")
                         .arg(errnoText()));
}

// Journals the old and new bytes of each pending page. Only pages below FCommittedPages have old
// bytes, and pending is ascending, so the loop stops at the first appended page.
bool JetPageFile::writeJournal(const std::vector<uint32_t> &pending, const struct stat &st, QString *why)
{
    if (!FJournal.begin(FPath, st, FCommittedPages, FPageCount, why))
        return false;
    // The pages it overwrites, in runs of neighbours read at once.
    std::vector<uint8_t> before(size_t(RunPages) * PageSize);
    uint8_t buffer[PageSize];
    for (size_t i = 0; i < pending.size() && pending[i] < FCommittedPages;) {
        size_t run = 1;
        // A run holds consecutive page numbers, all within the committed part, up to RunPages.
        while (i + run < pending.size() && run < RunPages && pending[i + run] == pending[i] + run
               && pending[i + run] < FCommittedPages)
            ++run;
        if (!daofileio::ReadAt(Kind::Database, FFd, before.data(), run * PageSize, int64_t(pending[i]) * PageSize))
            return fail(why, QStringLiteral("cannot read page %1 of the file: %2").arg(pending[i]).arg(errnoText()));
        for (size_t k = 0; k < run; ++k) {
            const uint8_t *after = nullptr;
            if (!pendingBytes(pending[i + k], buffer, &after, why)
                || !FJournal.append(pending[i + k], before.data() + k * PageSize, after, why))
                return false;
        }
        i += run;
    }
    // Seals the journal once all pages are appended; only then does commit() touch the file.
    return FJournal.seal(why);
}

bool JetPageFile::writePages(const std::vector<uint32_t> &pending, QString *why)
{
    // Runs of neighbours written at once, the pages of a run that lie in
    // the temporary file one after another read at once.
    std::vector<uint8_t> run(size_t(RunPages) * PageSize);
    for (size_t i = 0; i < pending.size();) {
        size_t count = 0;
        // Consecutive page numbers, up to RunPages, form one write.
        while (i + count < pending.size() && count < RunPages && pending[i + count] == pending[i] + count)
            ++count;
        for (size_t k = 0; k < count;) {
            uint8_t *into = run.data() + k * PageSize;
            const auto cached = FCache.find(pending[i + k]);
            if (cached != FCache.end()) {
                std::memcpy(into, cached->second.data.get(), PageSize);
                ++k;
                continue;
            }
            const auto at = FSideAt.find(pending[i + k]);
            size_t along = 1;
            if (at != FSideAt.end())
                while (k + along < count && !FCache.count(pending[i + k + along])) {
                    const auto next = FSideAt.find(pending[i + k + along]);
                    if (next == FSideAt.end() || next->second != at->second + int64_t(along) * PageSize)
                        break;
                    ++along;
                }
            if (!readSpilled(pending[i + k], into, along, why))
                return false;
            k += along;
        }
        if (!daofileio::WriteAt(Kind::Database, FFd, run.data(), count * PageSize, int64_t(pending[i]) * PageSize))
            return fail(why, QStringLiteral("cannot write page %1 of the file: %2").arg(pending[i]).arg(errnoText()));
        i += count;
    }
    return true;
}

// Stores the message in FFailure, where it blocks every later read and commit, and returns it for
// *why.
QString JetPageFile::enterErrorState(const QString &why)
{
    FFailure = QStringLiteral("an earlier commit failed: %1").arg(why);
    return why;
}

// Drops every uncommitted change. Cached pages that are dirty, Pending or beyond the committed end
// are erased, so the committed bytes are read again.
void JetPageFile::discard()
{
    for (auto it = FCache.begin(); it != FCache.end();)
        it = (it->second.dirty || it->first >= FCommittedPages || (flags(it->first) & Pending)) ? FCache.erase(it)
                                                                                                : std::next(it);
    FDirty = 0;
    FPageCount = FCommittedPages;
    clearPending();
    FFreeHint = 3;  // pages taken since the commit are free again
}

// The whole file as bytes. Any page that cannot be copied comes out as zeros.
QByteArray JetPageFile::bytes() const
{
    QByteArray all(qsizetype(FPageCount) * PageSize, Qt::Uninitialized);
    for (uint32_t n = 0; n < FPageCount; ++n)
        if (!copyPage(n, reinterpret_cast<uint8_t *>(all.data()) + qsizetype(n) * PageSize))
            std::memset(all.data() + qsizetype(n) * PageSize, 0, PageSize);
    return all;
}
