#include "platform/daoengine/jet/JetJournal.h"

#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/jet/JetBytes.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace jetbytes;
using daofileio::Kind;

namespace jetjournal {

namespace {

constexpr char Magic[8] = {'M', 'Q', 'J', 'E', 'T', 'J', 'N', 'L'};
constexpr uint32_t Format = 1;
constexpr int SlotSize = 64;

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

// FNV-1a over the bytes, seeded.
uint32_t checksum(uint32_t seed, const uint8_t *p, size_t n)
{
    uint32_t h = 2166136261u ^ seed;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

uint32_t recordChecksum(uint32_t salt, uint32_t page, const uint8_t *bytes)
{
    uint8_t head[4];
    put32(head, page);
    const uint32_t h = checksum(salt, head, 4);
    return checksum(h, bytes, PageSize);
}

struct Header {
    uint32_t sequence = 0;
    uint32_t salt = 0;
    uint32_t committedPages = 0;
    uint32_t records = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

void put64(uint8_t *p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}
uint64_t get64(const uint8_t *p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

void encodeHeader(const Header &h, uint8_t *slot)
{
    std::memset(slot, 0, SlotSize);
    std::memcpy(slot, Magic, 8);
    put32(slot + 8, Format);
    put32(slot + 12, PageSize);
    put32(slot + 16, h.sequence);
    put32(slot + 20, h.salt);
    put32(slot + 24, h.committedPages);
    put32(slot + 28, h.records);
    put64(slot + 32, h.device);
    put64(slot + 40, h.inode);
    put32(slot + 60, checksum(0, slot, 60));
}

bool decodeHeader(const uint8_t *slot, Header *h)
{
    if (std::memcmp(slot, Magic, 8) != 0 || get32(slot + 8) != Format || get32(slot + 12) != PageSize
        || get32(slot + 60) != checksum(0, slot, 60))
        return false;
    h->sequence = get32(slot + 16);
    h->salt = get32(slot + 20);
    h->committedPages = get32(slot + 24);
    h->records = get32(slot + 28);
    h->device = get64(slot + 32);
    h->inode = get64(slot + 40);
    return true;
}

// The header that counts: the valid slot with the greatest sequence.
bool currentHeader(int fd, Header *h)
{
    uint8_t headerSlots[2 * SlotSize];
    struct stat st {};
    if (daofileio::Fstat(Kind::Journal, fd, &st) != 0 || st.st_size < 2 * SlotSize || !daofileio::ReadAt(Kind::Journal, fd, headerSlots, sizeof headerSlots, 0))
        return false;
    Header a, b;
    const bool va = decodeHeader(headerSlots, &a);
    const bool vb = decodeHeader(headerSlots + SlotSize, &b);
    if (!va && !vb)
        return false;
    *h = !vb || (va && a.sequence > b.sequence) ? a : b;
    return true;
}

bool syncDir(const QString &file)
{
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    const QByteArray dir = QFile::encodeName(slash > 0 ? file.left(slash) : QStringLiteral("/"));
    return daofileio::SyncFolder(dir.constData()) == 0;
}

// Writes the counted records of the journal `jfd` back into `fd`.
bool playRecords(int jfd, const Header &h, int fd, bool verifyOnly, QString *why)
{
    std::vector<uint8_t> record(RecordSize);
    for (uint32_t i = 0; i < h.records; ++i) {
        if (!daofileio::ReadAt(Kind::Journal, jfd, record.data(), record.size(), RecordsStart + int64_t(i) * RecordSize))
            return fail(why, QStringLiteral("its record %1 cannot be read").arg(i + 1));
        const uint32_t page = get32(record.data());
        if (get32(record.data() + 4) != recordChecksum(h.salt, page, record.data() + 8))
            return fail(why, QStringLiteral("its record %1 is damaged").arg(i + 1));
        if (page >= h.committedPages)
            return fail(why, QStringLiteral("its record %1 names a page beyond the file").arg(i + 1));
        if (!verifyOnly && !daofileio::WriteAt(Kind::Database, fd, record.data() + 8, PageSize, int64_t(page) * PageSize))
            return fail(why, QStringLiteral("the file cannot be written: %1").arg(errnoText()));
    }
    if (verifyOnly)
        return true;
    if (daofileio::Truncate(Kind::Database, fd, int64_t(h.committedPages) * PageSize) != 0
        || daofileio::Sync(Kind::Database, fd) != 0)
        return fail(why, QStringLiteral("the file cannot be written: %1").arg(errnoText()));
    return true;
}

}  // namespace

QString journalPath(const QString &resolvedFile) { return resolvedFile + QStringLiteral("-journal"); }

bool hotJournal(const QString &resolvedFile)
{
    const QByteArray path = QFile::encodeName(journalPath(resolvedFile));
    const int jfd = daofileio::Open(Kind::Journal, path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (jfd < 0)
        return false;
    Header h;
    const bool hot = currentHeader(jfd, &h);
    ::close(jfd);
    return hot;
}

Recovery recover(const QString &resolvedFile, int fd, QString *why)
{
    const QString jpath = journalPath(resolvedFile);
    const QByteArray jname = QFile::encodeName(jpath);
    struct stat jst {};
    if (daofileio::Lstat(Kind::Journal, jname.constData(), &jst) != 0)
        return Recovery::None;
    auto failed = [&](const QString &what) {
        if (why)
            *why = QStringLiteral("its rollback journal '%1' %2").arg(jpath, what);
        return Recovery::Failed;
    };
    if (!S_ISREG(jst.st_mode))
        return failed(QStringLiteral("is not a regular file"));
    const int jfd = daofileio::Open(Kind::Journal, jname.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (jfd < 0)
        return failed(QStringLiteral("cannot be opened: %1").arg(errnoText()));
    Header h;
    if (!currentHeader(jfd, &h)) {
        // Never flushed a header: the file was not touched.
        ::close(jfd);
        daofileio::Unlink(Kind::Journal, jname.constData());
        return Recovery::None;
    }
    struct stat st {};
    if (daofileio::Fstat(Kind::Database, fd, &st) != 0 || uint64_t(st.st_dev) != h.device || uint64_t(st.st_ino) != h.inode) {
        ::close(jfd);
        return failed(QStringLiteral("belongs to another file of this name (the file was replaced after a "
                                     "program stopped while writing it); move the journal away to open the file "
                                     "as it is"));
    }
    QString reason;
    // Checked whole before the first page is written back.
    if (!playRecords(jfd, h, fd, true, &reason)) {
        ::close(jfd);
        return failed(QStringLiteral("is damaged (%1), so the unfinished change it guards cannot be undone; "
                                     "the database needs repairing in Marquelle")
                          .arg(reason));
    }
    if (!playRecords(jfd, h, fd, false, &reason)) {
        ::close(jfd);
        return failed(QStringLiteral("could not be played back: %1").arg(reason));
    }
    if (daofileio::Truncate(Kind::Journal, jfd, 0) != 0 || daofileio::Sync(Kind::Journal, jfd) != 0) {
        ::close(jfd);
        return failed(QStringLiteral("cannot be emptied: %1").arg(errnoText()));
    }
    ::close(jfd);
    daofileio::Unlink(Kind::Journal, jname.constData());
    syncDir(jpath);
    return Recovery::RolledBack;
}

Writer::~Writer()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool Writer::open(const QString &resolvedFile, uint32_t committedPages, uint64_t device, uint64_t inode, int mode,
                  QString *why)
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    FPath = journalPath(resolvedFile);
    const QByteArray name = QFile::encodeName(FPath);
    const int fd = daofileio::Open(Kind::Journal, name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode & 0666);
    if (fd < 0)
        return fail(why, QStringLiteral("cannot create the rollback journal '%1': %2").arg(FPath, errnoText()));
    FFd = fd;
    FSalt = QRandomGenerator::global()->generate();
    FSequence = 0;
    FCommittedPages = committedPages;
    FDevice = device;
    FInode = inode;
    FRecords = FCounted = 0;
    // Both headerSlots start invalid: the journal counts nothing yet.
    uint8_t zeros[RecordsStart] = {};
    if (!daofileio::WriteAt(Kind::Journal, FFd, zeros, sizeof zeros, 0))
        return fail(why, QStringLiteral("cannot write the rollback journal '%1': %2").arg(FPath, errnoText()));
    return true;
}

int64_t Writer::append(uint32_t page, const uint8_t *bytes, QString *why)
{
    uint8_t head[8];
    put32(head, page);
    put32(head + 4, recordChecksum(FSalt, page, bytes));
    const int64_t at = RecordsStart + FRecords * RecordSize;
    if (!daofileio::WriteAt(Kind::Journal, FFd, head, 8, at) || !daofileio::WriteAt(Kind::Journal, FFd, bytes, PageSize, at + 8)) {
        fail(why, QStringLiteral("cannot write the rollback journal '%1': %2").arg(FPath, errnoText()));
        return -1;
    }
    return FRecords++;
}

bool Writer::sync(QString *why)
{
    if (FCounted == FRecords && FSequence > 0)
        return true;
    if (daofileio::DataSync(Kind::Journal, FFd) != 0)
        return fail(why, QStringLiteral("cannot flush the rollback journal '%1': %2").arg(FPath, errnoText()));
    Header h;
    h.sequence = ++FSequence;
    h.salt = FSalt;
    h.committedPages = FCommittedPages;
    h.records = uint32_t(FRecords);
    h.device = FDevice;
    h.inode = FInode;
    uint8_t slot[SlotSize];
    encodeHeader(h, slot);
    if (!daofileio::WriteAt(Kind::Journal, FFd, slot, SlotSize, int64_t(h.sequence % 2) * SlotSize)
        || daofileio::DataSync(Kind::Journal, FFd) != 0)
        return fail(why, QStringLiteral("cannot write the rollback journal '%1': %2").arg(FPath, errnoText()));
    if (FSequence == 1)
        syncDir(FPath);  // the journal's name reaches the disk before the file is touched
    FCounted = FRecords;
    return true;
}

bool Writer::read(int64_t n, uint8_t *out) const
{
    return n >= 0 && n < FRecords && daofileio::ReadAt(Kind::Journal, FFd, out, PageSize, RecordsStart + n * RecordSize + 8);
}

bool Writer::playBack(int fd, QString *why)
{
    Header h;
    h.salt = FSalt;
    h.committedPages = FCommittedPages;
    h.records = uint32_t(FRecords);
    return playRecords(FFd, h, fd, false, why);
}

bool Writer::finish(QString *why)
{
    if (FFd < 0)
        return true;
    const bool ok = daofileio::Truncate(Kind::Journal, FFd, 0) == 0 && daofileio::DataSync(Kind::Journal, FFd) == 0;
    ::close(FFd);
    FFd = -1;
    daofileio::Unlink(Kind::Journal, QFile::encodeName(FPath).constData());
    FRecords = FCounted = 0;
    if (!ok)
        return fail(why, QStringLiteral("cannot empty the rollback journal '%1': %2").arg(FPath, errnoText()));
    return true;
}

}  // namespace jetjournal
