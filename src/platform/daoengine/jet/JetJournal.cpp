/*
 * Keeps a rollback journal beside a Jet database file and plays it back after a crash. Before
 * pages are overwritten, Writer stores each page's old bytes along with one hash for each sector
 * of its new bytes, then marks the journal hot and flushes both the journal and its folder.
 * recover looks at the file's own journal name and at every "-journal" file in the folder that
 * names the same file. It refuses on anything damaged, foreign or ambiguous, and plays back a
 * single hot journal: it writes the old pages, cuts the file to its committed size, syncs it, then
 * ends and removes the journal. A Writer's calls run begin, append for each page, seal before the
 * file is touched, and end once the change is on disk.
 */
#include "platform/daoengine/jet/JetJournal.h"

#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/jet/JetBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <endian.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace jetbytes;
using daofileio::Kind;

namespace jetjournal {

namespace {

// The first eight bytes of every journal this code writes; examine uses them to tell a foreign
// file from one of ours.
constexpr char Magic[8] = {'M', 'Q', 'J', 'E', 'T', 'J', 'N', 'L'};
// A header carrying another value is reported as OtherFormat and is never played back.
constexpr uint32_t Format = 2;
constexpr int HeaderSize = 64;
// Records sit at fixed offsets after the header's block, so record i starts at 512 + i *
// RecordSize.
constexpr int64_t RecordsStart = 512;
constexpr int SectorSize = 512;
constexpr int Sectors = PageSize / SectorSize;
constexpr int RecordHead = 16;
// A record holds the page number (4 bytes), four zero bytes, an 8-byte checksum, one 8-byte hash
// per sector of the new page, then the whole old page. With 4096-byte pages that is 16 + 8 * 8 +
// 4096 = 4176 bytes.
constexpr int64_t RecordSize = RecordHead + Sectors * 8 + PageSize;
// playBack refuses a header whose page counts pass this bound.
constexpr uint32_t MaxPages = uint32_t((int64_t(2) << 30) / PageSize);  // a Jet file holds at most 2 GiB
// 64 records of 4176 bytes make 267264 bytes, which is the size both RecordReader and
// Writer::append buffer.
constexpr uint32_t ChunkRecords = 64;  // records read or written at once (about 260 KiB)

// Only Hot leads to playback. BeingWritten guards nothing yet, and Ended is a journal whose change
// is complete.
enum State : uint32_t { BeingWritten = 1, Hot = 2, Ended = 3 };

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

// Called here only with 31 and 27, so neither shift reaches 64.
uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// A 64-bit hash of n bytes (n a multiple of 8), seeded.
uint64_t hash(uint64_t seed, const uint8_t *p, size_t n)
{
    // The length is mixed into the seed, so inputs of different lengths start from different
    // states. Each 8-byte word is read little-endian, which gives the same hash on any host.
    uint64_t h = seed ^ (uint64_t(n) * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i + 8 <= n; i += 8) {
        uint64_t k;
        std::memcpy(&k, p + i, 8);
        k = le64toh(k) * 0x87C37B91114253D5ull;
        h ^= rotl(k, 31) * 0x4CF5AD432745937Full;
        h = rotl(h, 27) * 5 + 0x52DCE729;
    }
    // Final mixing, so every input bit reaches every output bit.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// FNV-1a over the header's bytes.
uint32_t headerChecksum(const uint8_t *p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// The two 32-bit halves go low half first, each in put32's byte order; get64 reverses this.
void put64(uint8_t *p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}
uint64_t get64(const uint8_t *p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

// The decoded fields of a journal header. encodeHeader places them after the magic, format and
// page size at offsets 16 to 48, and puts the checksum at 60.
struct Header {
    uint32_t state = 0;
    uint32_t salt = 0;
    // The file's page count at the last commit. playRecords cuts the file back to this size.
    uint32_t committedPages = 0;
    // The page count the uncommitted change may grow the file to. A file larger than this is in a
    // state the journal does not describe.
    uint32_t finalPages = 0;
    uint32_t records = 0;
    // device and inode identify the database file, so a hot journal left by a file later replaced
    // under the same name is not played back onto it.
    uint64_t device = 0;
    uint64_t inode = 0;
};

void encodeHeader(const Header &h, uint8_t *out)
{
    // Zeroing the gaps at 36 and 56 and the unused bytes keeps the checksum a function of the
    // fields alone.
    std::memset(out, 0, HeaderSize);
    std::memcpy(out, Magic, 8);
    put32(out + 8, Format);
    put32(out + 12, PageSize);
    put32(out + 16, h.state);
    put32(out + 20, h.salt);
    put32(out + 24, h.committedPages);
    put32(out + 28, h.finalPages);
    put32(out + 32, h.records);
    put64(out + 40, h.device);
    put64(out + 48, h.inode);
    // The checksum covers bytes 0 to 59 and is written last.
    put32(out + 60, headerChecksum(out, 60));
}

// The seed of a record's checksum.
uint64_t recordSeed(uint32_t salt, uint32_t page) { return (uint64_t(salt) << 32) | page; }

// Fills the record of a page at `out` (RecordSize bytes).
void encodeRecord(uint32_t salt, uint32_t page, const uint8_t *before, const uint8_t *after, uint8_t *out)
{
    put32(out, page);
    put32(out + 4, 0);
    for (int s = 0; s < Sectors; ++s)
        put64(out + RecordHead + 8 * s, hash(salt, after + s * SectorSize, SectorSize));
    std::memcpy(out + RecordHead + 8 * Sectors, before, PageSize);
    // The checksum covers everything after the 16-byte head; the page number is covered through
    // the seed instead.
    put64(out + 8, hash(recordSeed(salt, page), out + RecordHead, size_t(RecordSize - RecordHead)));
}

bool recordSound(uint32_t salt, const uint8_t *record)
{
    // Recomputes the checksum with the page number read from the record itself, so a torn write, a
    // record of another journal, or a changed page number all fail.
    return get64(record + 8) == hash(recordSeed(salt, get32(record)), record + RecordHead, size_t(RecordSize - RecordHead));
}

const uint8_t *recordBefore(const uint8_t *record) { return record + RecordHead + 8 * Sectors; }

// For example "/data/db.mdb-journal" gives "/data". A path whose only slash is at the start, or
// with no slash at all, gives "/".
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// What a file at a journal's name is.
enum class Found {
    Absent,
    Unreadable,  // it cannot be examined (what: the system's words)
    Foreign,     // not a journal of this program (what: what it is)
    Empty,       // an empty file: not hot
    NotHot,      // a journal being written or ended
    Hot,         // a journal to play back
    Unknown,     // its header is all zeros: not hot, nor known as ours
    Damaged,     // a header of this program that does not check out
    OtherFormat, // a journal of another version of this program
};

// What examine learned about one file at a journal's name. st is first filled from lstat and then
// replaced by fstat of the opened file.
struct Candidate {
    QString path;
    Found found = Found::Absent;
    QString what;
    Header header;
    bool mine = false;  // a regular file of one link, of this user or the database's owner
    struct stat st {};
};

// Why a journal that is a regular file is not taken for this program's
// (Candidate::mine false).
QString notMine(const Candidate &c)
{
    // Only called when mine is false, so a single link means the owner is what failed the test.
    return c.st.st_nlink != 1 ? QStringLiteral("has other names (hard links)")
                              : QStringLiteral("belongs to another user");
}

QString kindOfFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    // Anything left after the earlier tests, such as a character or block device, is reported as a
    // device. Regular files never reach this function.
    return QStringLiteral("a device");
}

// Looks at the file at a journal's name, never waiting on it and never
// changing it.
Candidate examine(const QString &path, const struct stat &file)
{
    Candidate c;
    c.path = path;
    const QByteArray name = QFile::encodeName(path);
    // lstat does not follow a symbolic link at the name, so such a link is reported as Foreign and
    // not read through.
    if (daofileio::Lstat(Kind::Journal, name.constData(), &c.st) != 0) {
        // A missing file leaves found as Absent with no text.
        if (errno != ENOENT) {
            c.found = Found::Unreadable;
            c.what = errnoText(errno);
        }
        return c;
    }
    if (!S_ISREG(c.st.st_mode)) {
        c.found = Found::Foreign;
        c.what = kindOfFile(c.st.st_mode);
        return c;
    }
    // O_NONBLOCK keeps a pipe put at the name in the meantime from blocking the open. O_NOFOLLOW
    // refuses a symbolic link.
    const int fd = daofileio::Open(Kind::Journal, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        c.found = Found::Unreadable;
        c.what = errnoText(errno);
        return c;
    }
    struct stat st {};
    uint8_t head[HeaderSize] = {};
    bool read = false;
    int err = 0;
    if (daofileio::Fstat(Kind::Journal, fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_dev != c.st.st_dev || st.st_ino != c.st.st_ino) {
        c.found = Found::Foreign;
        c.what = QStringLiteral("a file that changed while it was looked at");
    } else {
        c.st = st;
        // An empty file needs no read. A file shorter than 64 bytes leaves the rest of head
        // zeroed.
        read = st.st_size == 0
               || daofileio::ReadAt(Kind::Journal, fd, head, size_t(std::min<int64_t>(st.st_size, HeaderSize)), 0);
        if (!read)
            err = errno;
    }
    ::close(fd);
    if (c.found == Found::Foreign)
        return c;
    if (err != 0) {
        c.found = Found::Unreadable;
        c.what = errnoText(err);
        return c;
    }
    // The ownership test uses the opened file's stat, because c.st was replaced with it above.
    c.mine = c.st.st_nlink == 1 && (c.st.st_uid == ::geteuid() || c.st.st_uid == file.st_uid);
    if (c.st.st_size == 0) {
        c.found = Found::Empty;
        return c;
    }
    // An all-zero header is tested before the magic, so a journal cut short before its header was
    // written reads as Unknown, not as Foreign.
    if (std::all_of(head, head + HeaderSize, [](uint8_t b) { return b == 0; })) {
        c.found = Found::Unknown;
        return c;
    }
    if (std::memcmp(head, Magic, 8) != 0) {
        c.found = Found::Foreign;
        c.what = QStringLiteral("a file of another program");
        return c;
    }
    // From here on the file carries the magic, so it counts as Damaged unless its header checks
    // out. A file shorter than a header is Damaged even when its magic matches.
    c.found = Found::Damaged;
    if (c.st.st_size < HeaderSize || get32(head + 60) != headerChecksum(head, 60)) {
        c.what = QStringLiteral("its header does not check out");
        return c;
    }
    // A valid header of another format or page size is not decoded further.
    if (get32(head + 8) != Format || get32(head + 12) != PageSize) {
        c.found = Found::OtherFormat;
        return c;
    }
    Header &h = c.header;
    h.state = get32(head + 16);
    h.salt = get32(head + 20);
    h.committedPages = get32(head + 24);
    h.finalPages = get32(head + 28);
    h.records = get32(head + 32);
    h.device = get64(head + 40);
    h.inode = get64(head + 48);
    // Any state other than these three stays Damaged, with the text below as its reason.
    if (h.state == BeingWritten || h.state == Ended)
        c.found = Found::NotHot;
    else if (h.state == Hot)
        c.found = Found::Hot;
    else
        c.what = QStringLiteral("its header names no state this program writes");
    return c;
}

bool namesFile(const Header &h, const struct stat &file)
{
    // Both values are compared widened to 64 bits, as they are stored.
    return h.device == uint64_t(file.st_dev) && h.inode == uint64_t(file.st_ino);
}

// The journals of other names of the file in its folder: "*-journal" whose
// header names the file, or whose name without "-journal" is the file.
std::vector<Candidate> otherNames(const QString &ownJournal, const struct stat &file, QString *why)
{
    // These are journals written under another path (a hard link) of the same file, found by their
    // base name or by the device and inode in a hot or not-hot header.
    std::vector<Candidate> found;
    const QString folder = folderOf(ownJournal);
    DIR *dir = daofileio::OpenFolder(QFile::encodeName(folder).constData());
    if (!dir) {
        // A folder whose names may not be listed keeps them from this user
        // as from any: its own journal name alone is looked at.
        if (errno != EACCES)
            fail(why, QStringLiteral("its folder '%1' cannot be read: %2").arg(shown(folder), errnoText(errno)));
        return found;
    }
    const QByteArray suffix("-journal");
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        // A name that is exactly "-journal" has no base name and is skipped.
        if (!entry.endsWith(suffix) || entry.size() == suffix.size())
            continue;
        const QString path = folder + QLatin1Char('/') + QFile::decodeName(entry);
        if (path == ownJournal)
            continue;
        struct stat base {};
        const QByteArray baseName = QFile::encodeName(folder) + '/' + entry.left(entry.size() - suffix.size());
        // stat follows links here, so a base name that is a symbolic link to the database also
        // counts as naming it.
        const bool byName = daofileio::Stat(Kind::Database, baseName.constData(), &base) == 0
                            && base.st_dev == file.st_dev && base.st_ino == file.st_ino;
        // Entries that d_type shows are not regular files are skipped unless their base name
        // matched. DT_UNKNOWN is still examined because some file systems do not fill d_type.
        if (!byName && e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
            continue;
        Candidate c = examine(path, file);
        // A journal with a damaged or foreign header that matches neither by name nor by record is
        // dropped, and so never blocks recovery.
        const bool byRecord = (c.found == Found::Hot || c.found == Found::NotHot) && namesFile(c.header, file);
        if (byName || byRecord)
            found.push_back(std::move(c));
    }
    ::closedir(dir);
    return found;
}

// The records of a journal read a chunk at a time.
class RecordReader
{
public:
    RecordReader(int fd, uint32_t records) : FFd(fd), FRecords(records) {}
    // The next record, or nullptr at the end or on failure (*error then
    // holds errno).
    const uint8_t *next(int *error)
    {
        if (FAt == FRecords)
            return nullptr;
        // The cursor has passed the chunk in memory, so the next chunk is read. For example, the
        // 65th call reads records 64 to 127 from offset RecordsStart + 64 * RecordSize.
        if (FAt == FChunkFirst + FChunkCount) {
            FChunkFirst = FAt;
            FChunkCount = std::min(ChunkRecords, FRecords - FAt);
            FChunk.resize(size_t(FChunkCount * RecordSize));
            if (!daofileio::ReadAt(Kind::Journal, FFd, FChunk.data(), FChunk.size(),
                                   RecordsStart + int64_t(FChunkFirst) * RecordSize)) {
                *error = errno;
                // With an empty chunk, a later call tries the read again rather than handing out
                // bytes of the previous chunk.
                FChunkCount = 0;
                return nullptr;
            }
        }
        return FChunk.data() + size_t(FAt++ - FChunkFirst) * RecordSize;
    }
    uint32_t at() const { return FAt; }

private:
    int FFd;
    uint32_t FRecords;
    uint32_t FAt = 0;
    uint32_t FChunkFirst = 0;
    uint32_t FChunkCount = 0;
    std::vector<uint8_t> FChunk;
};

// Writes the records of a journal back into the file, cuts it to its size
// at the last commit and flushes it. With `check`, first reads the journal
// whole and makes sure the file is in the state it was written against.
enum class Played { Done, Damaged, OtherState, Failed };
Played playRecords(int jfd, const Header &h, int fd, bool check, QString *why)
{
    // The checking pass reads the whole journal before anything is written, so a damaged journal
    // or a file in another state leaves the file untouched.
    if (check) {
        struct stat st {};
        if (daofileio::Fstat(Kind::Database, fd, &st) != 0) {
            fail(why, QStringLiteral("the database cannot be examined: %1").arg(errnoText(errno)));
            return Played::Failed;
        }
        // With 4096-byte pages, committedPages 10 and finalPages 12, the file must hold between
        // 40960 and 49152 bytes.
        if (st.st_size < int64_t(h.committedPages) * PageSize || st.st_size > int64_t(h.finalPages) * PageSize) {
            fail(why, QStringLiteral("the database holds %1 bytes, where the journal was written for a file of %2 "
                                     "bytes growing to %3")
                          .arg(st.st_size)
                          .arg(int64_t(h.committedPages) * PageSize)
                          .arg(int64_t(h.finalPages) * PageSize));
            return Played::OtherState;
        }
        RecordReader records(jfd, h.records);
        std::vector<uint8_t> page(PageSize);
        int error = 0;
        while (const uint8_t *r = records.next(&error)) {
            const uint32_t n = get32(r);
            if (!recordSound(h.salt, r)) {
                fail(why, QStringLiteral("its record %1 does not check out").arg(records.at()));
                return Played::Damaged;
            }
            // Pages at or beyond the committed size are not restored from records; the truncate
            // below removes them.
            if (n >= h.committedPages) {
                fail(why, QStringLiteral("its record %1 names a page beyond the file").arg(records.at()));
                return Played::Damaged;
            }
            if (!daofileio::ReadAt(Kind::Database, fd, page.data(), PageSize, int64_t(n) * PageSize)) {
                fail(why, QStringLiteral("page %1 of the database cannot be read: %2").arg(n).arg(errnoText(errno)));
                return Played::Failed;
            }
            const uint8_t *before = recordBefore(r);
            // Each sector must hold either the old bytes or bytes that hash to what the change
            // wrote. Anything else means the file was changed by something other than this
            // journal's writer.
            for (int s = 0; s < Sectors; ++s) {
                const uint8_t *sector = page.data() + s * SectorSize;
                if (std::memcmp(sector, before + s * SectorSize, SectorSize) != 0
                    && hash(h.salt, sector, SectorSize) != get64(r + RecordHead + 8 * s)) {
                    fail(why, QStringLiteral("page %1 of the database holds neither what the unfinished change "
                                             "replaced nor what it wrote")
                                  .arg(n));
                    return Played::OtherState;
                }
            }
        }
        // The reader failed on the record after the last one returned, hence at() + 1.
        if (error != 0) {
            fail(why, QStringLiteral("its record %1 cannot be read: %2").arg(records.at() + 1).arg(errnoText(error)));
            return Played::Damaged;
        }
    }
    // The writing pass reads the records again from the journal and checks each one again, since a
    // read in the first pass says nothing about this one.
    RecordReader records(jfd, h.records);
    int error = 0;
    while (const uint8_t *r = records.next(&error)) {
        if (!recordSound(h.salt, r)) {
            fail(why, QStringLiteral("its record %1 does not check out").arg(records.at()));
            return Played::Damaged;
        }
        // Writes the old contents of the page back at its offset.
        if (!daofileio::WriteAt(Kind::Database, fd, recordBefore(r), PageSize, int64_t(get32(r)) * PageSize)) {
            fail(why, QStringLiteral("page %1 of the database cannot be written: %2").arg(get32(r)).arg(errnoText(errno)));
            return Played::Failed;
        }
    }
    if (error != 0) {
        fail(why, QStringLiteral("its record %1 cannot be read: %2").arg(records.at() + 1).arg(errnoText(error)));
        return Played::Failed;
    }
    // Cutting the file back to the committed size drops any pages the change appended.
    if (daofileio::Truncate(Kind::Database, fd, int64_t(h.committedPages) * PageSize) != 0) {
        fail(why, QStringLiteral("the database's size cannot be set: %1").arg(errnoText(errno)));
        return Played::Failed;
    }
    // The file is synced before the caller ends the journal, so an ended journal always describes
    // a file that is already restored on disk.
    if (daofileio::Sync(Kind::Database, fd) != 0) {
        fail(why, QStringLiteral("the database cannot be flushed to disk: %1").arg(errnoText(errno)));
        return Played::Failed;
    }
    return Played::Done;
}

// Writes the header of a journal open as `fd` and flushes it.
bool writeHeaderAt(int fd, const Header &h)
{
    uint8_t out[HeaderSize];
    encodeHeader(h, out);
    // The header counts only once it is synced.
    return daofileio::WriteAt(Kind::Journal, fd, out, HeaderSize, 0) && daofileio::DataSync(Kind::Journal, fd) == 0;
}

// Removes a journal known to be this program's and not hot. The folder is
// not flushed: should the journal come back after a power loss, it is
// still not hot, and the next open removes it.
bool removeJournal(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // A file that is already gone counts as removed.
    return daofileio::Unlink(Kind::Journal, name.constData()) == 0 || errno == ENOENT;
}

// Plays back the hot journal `c` of the file open as `fd`, ends and
// removes it.
Recovery playBack(const Candidate &c, int fd, QString *why)
{
    const QString journal = shown(c.path);
    auto refused = [&](const QString &text) {
        fail(why, text);
        return Recovery::Refused;
    };
    auto failed = [&](const QString &text) {
        fail(why, QStringLiteral("its rollback journal '%1' could not be played back: %2").arg(journal, text));
        return Recovery::Failed;
    };
    auto damaged = [&](const QString &what) {
        return refused(QStringLiteral("its rollback journal '%1' is damaged (%2), so the unfinished change it guards "
                                      "cannot be undone; the journal was left as it is and nothing was changed. Do "
                                      "not delete it: have the database repaired in Marquelle, or put back a copy")
                           .arg(journal, what));
    };
    const Header &h = c.header;
    // For example, committedPages above finalPages, or more records than committed pages, cannot
    // come from a journal this code writes, and is treated as damage before anything is opened.
    if (h.committedPages > h.finalPages || h.finalPages > MaxPages || h.records > h.committedPages)
        return damaged(QStringLiteral("its header counts pages beyond any file"));
    // The file must be long enough to hold every record the header counts.
    if (c.st.st_size < RecordsStart + int64_t(h.records) * RecordSize)
        return damaged(QStringLiteral("it is cut short"));
    const QByteArray name = QFile::encodeName(c.path);
    // Opened for writing because the header is rewritten as Ended after playback.
    const int jfd = daofileio::Open(Kind::Journal, name.constData(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (jfd < 0)
        return failed(QStringLiteral("it cannot be opened: %1").arg(errnoText(errno)));
    struct stat st {};
    // The journal must still be the file examine read, with the same device, inode and size.
    // Otherwise its header, read earlier, no longer describes it.
    if (daofileio::Fstat(Kind::Journal, jfd, &st) != 0 || st.st_dev != c.st.st_dev || st.st_ino != c.st.st_ino
        || st.st_size != c.st.st_size) {
        ::close(jfd);
        return refused(QStringLiteral("its rollback journal '%1' changed while it was read; nothing was changed. "
                                      "Open the database again")
                           .arg(journal));
    }
    QString reason;
    // Runs the checking pass first, so a refusal leaves both files unchanged.
    const Played played = playRecords(jfd, h, fd, true, &reason);
    if (played != Played::Done) {
        ::close(jfd);
        switch (played) {
        case Played::Damaged: return damaged(reason);
        case Played::OtherState:
            return refused(QStringLiteral("its rollback journal '%1' was written against another state of the "
                                          "database (%2): a copy was put back over the file, or another program "
                                          "changed it, since a program stopped while writing it. The journal was "
                                          "not played back and nothing was changed. If you put back a copy of the "
                                          "database, move the journal out of this folder and open the database again")
                               .arg(journal, reason));
        default: return failed(reason);
        }
    }
    // The header is marked Ended only after the file is restored and synced. A crash before this
    // point leaves it hot, and it is played back again.
    Header ended = h;
    ended.state = Ended;
    const bool ok = writeHeaderAt(jfd, ended);
    // errno is saved before close, which may change it.
    const int err = errno;
    ::close(jfd);
    if (!ok)
        return failed(QStringLiteral("the database was put back as at its last commit, but the journal cannot be "
                                     "ended: %1")
                          .arg(errnoText(err)));
    removeJournal(c.path);  // ended: should it stay, it is not hot
    return Recovery::RolledBack;
}

}  // namespace

QString journalPath(const QString &resolvedFile) { return resolvedFile + QStringLiteral("-journal"); }

Recovery recover(const QString &resolvedFile, int fd, Mode mode, QString *why)
{
    struct stat file {};
    if (daofileio::Fstat(Kind::Database, fd, &file) != 0) {
        fail(why, QStringLiteral("the file cannot be examined: %1").arg(errnoText(errno)));
        return Recovery::Failed;
    }
    // The file's own journal is examined first and sits at the front, which is how the loop tells
    // it apart from the others.
    const QString own = journalPath(resolvedFile);
    const auto refused = [&](const QString &text) {
        fail(why, text);
        return Recovery::Refused;
    };
    const auto inTheWay = [&](const Candidate &c, const QString &what) {
        return refused(QStringLiteral("'%1' lies where its rollback journal goes, and %2; it was left as it is. "
                                      "Move it out of the folder to write the database")
                           .arg(shown(c.path), what));
    };
    std::vector<Candidate> candidates;
    candidates.push_back(examine(own, file));
    QString listFailure;
    for (Candidate &c : otherNames(own, file, &listFailure))
        candidates.push_back(std::move(c));
    if (!listFailure.isEmpty()) {
        fail(why, listFailure);
        return Recovery::Failed;
    }
    const Candidate *hot = nullptr;
    // The first candidate that is unreadable, damaged or of another format ends the search, even
    // if a hot journal was found before it.
    for (const Candidate &c : candidates) {
        const bool ownName = &c == &candidates.front();
        const QString journal = shown(c.path);
        switch (c.found) {
        case Found::Absent: break;
        case Found::Unreadable:
            fail(why, QStringLiteral("its rollback journal '%1' cannot be read: %2").arg(journal, c.what));
            return Recovery::Failed;
        case Found::Damaged:
            return refused(QStringLiteral("its rollback journal '%1' is damaged (%2), so an unfinished change it "
                                          "may guard cannot be undone; the journal was left as it is and nothing "
                                          "was changed. Do not delete it: have the database repaired in Marquelle, "
                                          "or put back a copy")
                               .arg(journal, c.what));
        case Found::OtherFormat:
            return refused(QStringLiteral("its rollback journal '%1' was written by another version of this program, "
                                          "in a form this one does not play back; nothing was changed. Open the "
                                          "database once with the version that wrote the journal, and do not delete "
                                          "it")
                               .arg(journal));
        case Found::Hot:
            // A hot journal must name this file by device and inode, be owned as mine requires,
            // and be the only hot one.
            if (!namesFile(c.header, file))
                return refused(QStringLiteral("its rollback journal '%1' belongs to another file that had this name "
                                              "(the file was replaced after a program stopped while writing it); "
                                              "nothing was changed. Move the journal out of this folder to open the "
                                              "database as it is")
                                   .arg(journal));
            if (!c.mine)
                return refused(QStringLiteral("its rollback journal '%1' %2, so this program does not play it back; "
                                              "nothing was changed. Have the user who was writing the database open "
                                              "it, or move the journal away if it is not the database's")
                                   .arg(journal, notMine(c)));
            if (hot)
                return refused(QStringLiteral("two rollback journals beside it ('%1' and '%2') each guard an "
                                              "unfinished change; nothing was changed. Have the database repaired "
                                              "in Marquelle")
                                   .arg(shown(hot->path), journal));
            hot = &c;
            break;
        case Found::Empty:
        case Found::NotHot:
            // Only the file's own journal name is cleared, and never when only looking. A failed
            // removal is an error in Write mode alone.
            if (!ownName || mode == Mode::Look)
                break;
            if (c.mine) {
                if (!removeJournal(c.path) && mode == Mode::Write) {
                    fail(why, QStringLiteral("its old rollback journal '%1' cannot be removed: %2")
                                  .arg(journal, errnoText(errno)));
                    return Recovery::Failed;
                }
            } else if (mode == Mode::Write) {
                return inTheWay(c, notMine(c));
            }
            break;
        case Found::Foreign:
            // Foreign or Unknown files at the own name only stop a writer, which needs that name
            // for its journal.
            if (ownName && mode == Mode::Write)
                return inTheWay(c, QStringLiteral("it is %1, not a rollback journal of this program").arg(c.what));
            break;
        case Found::Unknown:
            if (ownName && mode == Mode::Write)
                return inTheWay(c, QStringLiteral("it holds no journal of this program (its header is empty: a "
                                                  "journal cut short before it guarded anything, or a file of "
                                                  "another program); the database was not changed by it"));
            break;
        }
    }
    if (!hot)
        return Recovery::None;
    // Looking never plays back; it only reports the hot journal.
    if (mode == Mode::Look) {
        fail(why, QStringLiteral("a program that stopped while writing it left an unfinished change (the journal "
                                 "'%1')")
                      .arg(shown(hot->path)));
        return Recovery::Hot;
    }
    return playBack(*hot, fd, why);
}

bool hotJournal(const QString &resolvedFile)
{
    const int fd = daofileio::Open(Kind::Database, QFile::encodeName(resolvedFile).constData(),
                                   O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;  // the open that follows says why
    // Refused and Failed also count as a journal being present, so any doubt about the journals
    // reports true.
    const Recovery r = recover(resolvedFile, fd, Mode::Look, nullptr);
    ::close(fd);
    return r != Recovery::None;
}

Writer::~Writer() { close(); }

bool Writer::begin(const QString &resolvedFile, const struct stat &file, uint32_t committedPages,
                   uint32_t finalPages, QString *why)
{
    close();
    FCreated = false;
    FPath = journalPath(resolvedFile);
    const QByteArray name = QFile::encodeName(FPath);
    const QString journal = shown(FPath);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // O_EXCL never reuses or truncates an existing file. The new journal takes the database's
        // read and write permission bits.
        fd = daofileio::Open(Kind::Journal, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             file.st_mode & 0666);
        if (fd >= 0)
            break;
        if (errno != EEXIST)
            return fail(why, QStringLiteral("cannot create the rollback journal '%1': %2").arg(journal, errnoText(errno)));
        const Candidate c = examine(FPath, file);
        // A stale journal is removed and creation tried again only on the first attempt, so a file
        // that reappears cannot make the loop run forever.
        if (attempt == 0 && c.mine && (c.found == Found::Empty || c.found == Found::NotHot)) {
            // Left by a commit whose journal's name could not be removed.
            if (!removeJournal(FPath))
                return fail(why, QStringLiteral("cannot remove the old rollback journal '%1': %2")
                                     .arg(journal, errnoText(errno)));
            continue;
        }
        if (c.found == Found::Hot || c.found == Found::Damaged || c.found == Found::OtherFormat)
            return fail(why, QStringLiteral("a rollback journal '%1' of an unfinished change lies beside the file; "
                                            "close the database and open it again in this program, which puts the "
                                            "file back")
                                 .arg(journal));
        return fail(why, QStringLiteral("'%1' lies where the rollback journal goes and is not one this program can "
                                        "use; it was left as it is. Move it out of the folder")
                             .arg(journal));
    }
    FFd = fd;
    FCreated = true;
    // A fresh salt for each journal makes the records of an older journal at the same name fail
    // their checksums under this header.
    FSalt = QRandomGenerator::global()->generate();
    FCommittedPages = committedPages;
    FFinalPages = finalPages;
    FDevice = uint64_t(file.st_dev);
    FInode = uint64_t(file.st_ino);
    FRecords = 0;
    FWritten = 0;
    FBuffer.clear();
    // The header goes in as BeingWritten, with zero records, until seal.
    return writeHeader(BeingWritten, why);
}

bool Writer::writeHeader(uint32_t state, QString *why)
{
    Header h;
    h.state = state;
    h.salt = FSalt;
    h.committedPages = FCommittedPages;
    h.finalPages = FFinalPages;
    h.records = FRecords;
    h.device = FDevice;
    h.inode = FInode;
    uint8_t out[HeaderSize];
    encodeHeader(h, out);
    if (!daofileio::WriteAt(Kind::Journal, FFd, out, HeaderSize, 0))
        return fail(why, QStringLiteral("cannot write the rollback journal '%1': %2").arg(shown(FPath), errnoText(errno)));
    // Being written, the journal guards nothing yet: its header need not
    // be on disk.
    if (state != BeingWritten && daofileio::DataSync(Kind::Journal, FFd) != 0)
        return fail(why, QStringLiteral("cannot flush the rollback journal '%1' to disk: %2")
                             .arg(shown(FPath), errnoText(errno)));
    return true;
}

bool Writer::append(uint32_t page, const uint8_t *before, const uint8_t *after, QString *why)
{
    const size_t at = FBuffer.size();
    // The record is encoded straight into the buffer and counted, but reaches the file only when
    // the buffer is flushed.
    FBuffer.resize(at + size_t(RecordSize));
    encodeRecord(FSalt, page, before, after, FBuffer.data() + at);
    ++FRecords;
    // The buffer is written once it holds 64 records. For example, the 64th append makes its size
    // equal 64 * RecordSize, which is not below the bound, so it flushes.
    return FBuffer.size() < ChunkRecords * size_t(RecordSize) || flushRecords(why);
}

bool Writer::flushRecords(QString *why)
{
    if (FBuffer.empty())
        return true;
    // FWritten counts the bytes already written past RecordsStart, so each batch lands right after
    // the one before.
    if (!daofileio::WriteAt(Kind::Journal, FFd, FBuffer.data(), FBuffer.size(), RecordsStart + FWritten))
        return fail(why, QStringLiteral("cannot write the rollback journal '%1': %2").arg(shown(FPath), errnoText(errno)));
    FWritten += int64_t(FBuffer.size());
    FBuffer.clear();
    return true;
}

bool Writer::seal(QString *why)
{
    // The records go to disk and are synced before the header says Hot, so a hot header never
    // counts records that are not on disk.
    if (!flushRecords(why))
        return false;
    if (daofileio::DataSync(Kind::Journal, FFd) != 0)
        return fail(why, QStringLiteral("cannot flush the rollback journal '%1' to disk: %2")
                             .arg(shown(FPath), errnoText(errno)));
    // The Hot header carries FRecords, the count of all records appended.
    if (!writeHeader(Hot, why))
        return false;
    // The journal's name on disk before the file is touched.
    const QString folder = folderOf(FPath);
    // Without syncing the folder, a power loss could lose the journal's name while the file's
    // changes survive.
    if (daofileio::SyncFolder(QFile::encodeName(folder).constData()) != 0)
        return fail(why, QStringLiteral("cannot flush the folder '%1' to disk: %2").arg(shown(folder), errnoText(errno)));
    return true;
}

bool Writer::playBack(int fd, QString *why)
{
    // playRecords without checking reads only the salt, the page counts and the record count, so
    // the other fields stay zero. It reads the records from the journal file open as FFd.
    Header h;
    h.salt = FSalt;
    h.committedPages = FCommittedPages;
    h.finalPages = FFinalPages;
    h.records = FRecords;
    return playRecords(FFd, h, fd, false, why) == Played::Done;
}

bool Writer::end(QString *why)
{
    // writeHeader's own message is dropped, and the text here is built from errno instead.
    if (!writeHeader(Ended, nullptr))
        return fail(why, QStringLiteral("the rollback journal '%1' cannot be ended: %2").arg(shown(FPath), errnoText(errno)));
    close();
    FCreated = false;
    // FCreated is cleared first, so a later remove does not touch the name again.
    removeJournal(FPath);  // ended: should it stay, it is not hot
    return true;
}

void Writer::close()
{
    // Safe to call repeatedly; it also runs from the destructor and at the start of begin.
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool Writer::remove(QString *why)
{
    close();
    // Only a journal this writer created is removed, so a hot journal another program left at the
    // name is never deleted here.
    if (!FCreated)
        return true;  // what lies at the name is not this writer's
    FCreated = false;
    // Should it come back after a power loss, the file it guards was not
    // touched: played back, it changes nothing.
    if (!removeJournal(FPath))
        return fail(why, QStringLiteral("its rollback journal '%1' cannot be removed: %2")
                             .arg(shown(FPath), errnoText(errno)));
    return true;
}

}  // namespace jetjournal
