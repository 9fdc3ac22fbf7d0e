#include "platform/daoengine/jet/JetPageFile.h"

#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetPages.h"
#include "platform/daoengine/jet/JetRowPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace jetbytes;
using daofileio::Kind;

namespace {

constexpr int64_t MaxFileBytes = int64_t(2) << 30;  // Jet's limit: 2 GiB
constexpr int PageSize = JetPageFile::PageSize;
constexpr uint32_t MaxPages = uint32_t(MaxFileBytes / PageSize);
constexpr uint32_t BitsPerMapPage = (PageSize - 4) * 8;

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

int64_t mtimeNs(const struct stat &st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// The checks of a file to be written: its first two pages and its size.
bool checkWritable(const QByteArray &head, int64_t size, QString *why, bool *damaged)
{
    JetLayout layout;
    bool unrecognized = true;
    QString reason;
    *damaged = false;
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
    if (head.size() < 2 * PageSize) {
        *damaged = true;
        return fail(why, QStringLiteral("the file is truncated"));
    }
    uint8_t block[128];
    std::memcpy(block, head.constData() + 0x18, sizeof block);
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    JetRc4(key, 4, block, sizeof block);
    const uint8_t *order = block + 0x6E - 0x18;
    if (get16(order) != 0x0409 || order[3] != 0)
        return fail(why, QStringLiteral("its text sort order (%1, version %2) is not the General order this engine writes")
                             .arg(get16(order), 4, 16, QLatin1Char('0'))
                             .arg(order[3]));
    // Page 1 row 0: the global page map, inline or (in a larger file) a
    // reference map.
    const auto *p1 = reinterpret_cast<const uint8_t *>(head.constData()) + PageSize;
    int start = 0, end = 0;
    if (p1[0] != 0x01 || !jetrows::rowBounds(p1, 0, &start, &end) || end - start < 5 || p1[start] > 1) {
        *damaged = true;
        return fail(why, QStringLiteral("page 1 does not hold the map of free pages"));
    }
    return true;
}

}  // namespace

static size_t &defaultCacheLimit()
{
    static size_t pages = JetPageFile::DefaultCachePages;
    return pages;
}

void JetPageFile::setDefaultCacheLimit(size_t pages)
{
    defaultCacheLimit() = pages ? pages : DefaultCachePages;
}

std::unique_ptr<JetPageFile> JetPageFile::fromBytes(const QByteArray &bytes, QString *why)
{
    bool damaged = false;
    if (!checkWritable(bytes, bytes.size(), why, &damaged))
        return nullptr;
    auto f = std::unique_ptr<JetPageFile>(new JetPageFile);
    f->FImage = bytes;
    f->FCommittedPages = f->FPageCount = uint32_t(bytes.size() / PageSize);
    f->grow(f->FPageCount);
    return f;
}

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
    if (canonical.isEmpty() || daofileio::Stat(Kind::Database, name.constData(), &st) != 0)
        return refuse(Refusal::Failed, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    if (!S_ISREG(st.st_mode))
        return refuse(Refusal::Format, QStringLiteral("not a regular file"));
    // A file whose mode allows no writing is read-only for everyone, also
    // for a user the system would let write it anyway.
    if (!readOnly && (st.st_mode & 0222) == 0)
        return refuse(Refusal::ReadOnly, QStringLiteral("the file is read-only"));
    if (readOnly && jetjournal::hotJournal(canonical))
        return refuse(Refusal::Journal, QStringLiteral("a program that stopped while writing it left an unfinished "
                                                       "change (the journal '%1')")
                                            .arg(QDir::toNativeSeparators(jetjournal::journalPath(canonical))));
    const int fd = daofileio::Open(Kind::Database, name.constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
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
    QString reason;
    if (!readOnly && jetjournal::recover(canonical, fd, &reason) == jetjournal::Recovery::Failed)
        return refuse(Refusal::Journal, reason);
    if (daofileio::Fstat(Kind::Database, fd, &st) != 0)
        return refuse(Refusal::Failed, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    QByteArray head(2 * PageSize, '\0');
    const int64_t available = std::min<int64_t>(st.st_size, head.size());
    if (available < 0x100 || !daofileio::ReadAt(Kind::Database, fd, head.data(), size_t(available), 0))
        return refuse(Refusal::Format, QStringLiteral("not a Jet database file"));
    head.truncate(qsizetype(available));
    bool damaged = false;
    if (!checkWritable(head, st.st_size, &reason, &damaged))
        return refuse(damaged ? Refusal::Damaged : Refusal::Format, reason);
    f->FDevice = uint64_t(st.st_dev);
    f->FInode = uint64_t(st.st_ino);
    f->FMode = int(st.st_mode & 07777);
    f->FCommittedPages = f->FPageCount = uint32_t(st.st_size / PageSize);
    f->grow(f->FPageCount);
    f->setCacheLimit(defaultCacheLimit());
    f->noteFile();
    return f;
}

JetPageFile::~JetPageFile()
{
    // What was not committed is dropped: pages spilled are put back.
    if (FFd >= 0) {
        if (FJournal.isOpen())
            discard();
        ::close(FFd);
    }
}

void JetPageFile::grow(uint32_t pages)
{
    if (FFlags.size() < pages) {
        const size_t size = std::max<size_t>(pages, FFlags.size() + FFlags.size() / 4);
        FFlags.resize(size, 0);
        FLoggedEpoch.resize(size, 0);
    }
}

bool JetPageFile::readStored(uint32_t n, uint8_t *out) const
{
    if (FFd < 0) {
        if (n < FCommittedPages && qsizetype(n + 1) * PageSize <= FImage.size())
            std::memcpy(out, FImage.constData() + qsizetype(n) * PageSize, PageSize);
        else
            std::memset(out, 0, PageSize);
        return true;
    }
    if (n >= FCommittedPages && !(flags(n) & Spilled)) {
        std::memset(out, 0, PageSize);
        return true;
    }
    return daofileio::ReadAt(Kind::Database, FFd, out, PageSize, int64_t(n) * PageSize);
}

bool JetPageFile::readCommitted(uint32_t n, uint8_t *out) const
{
    if (flags(n) & Journaled) {
        const auto it = FJournalRecord.find(n);
        return it != FJournalRecord.end() && FJournal.read(it->second, out);
    }
    if (n >= FCommittedPages) {
        std::memset(out, 0, PageSize);
        return true;
    }
    if (FFd < 0)
        return readStored(n, out);
    return daofileio::ReadAt(Kind::Database, FFd, out, PageSize, int64_t(n) * PageSize);
}

bool JetPageFile::readFromFile(uint32_t n, uint8_t *out) const
{
    if (!FReadOnly)
        return readStored(n, out);
    if (!FReadFailure.isEmpty())
        return false;
    // Read without a lock against other programs, the file is looked at
    // now and then: pages of a file changed meanwhile may not fit together.
    constexpr uint64_t kChangeCheckEvery = 256;
    if (FPagesRead++ % kChangeCheckEvery == 0) {
        struct stat st {};
        if (daofileio::Fstat(Kind::Database, FFd, &st) != 0 || int64_t(st.st_size) != FSeenSize || mtimeNs(st) != FSeenMtimeNs) {
            FReadFailure = QStringLiteral("the file was changed by another program while it was read; close it "
                                          "and open it again");
            return false;
        }
    }
    if (readStored(n, out))
        return true;
    FReadFailure = QStringLiteral("page %1 of the file cannot be read: %2").arg(n).arg(errnoText());
    return false;
}

JetPageFile::Slot *JetPageFile::load(uint32_t n) const
{
    if (n >= FPageCount || !FReadFailure.isEmpty())
        return nullptr;
    const auto it = FCache.find(n);
    if (it != FCache.end()) {
        it->second.lastUse = ++FClock;
        return &it->second;
    }
    Slot slot;
    slot.data.reset(new uint8_t[PageSize]);
    if (!readFromFile(n, slot.data.get()))
        return nullptr;
    slot.lastUse = ++FClock;
    return &FCache.emplace(n, std::move(slot)).first->second;
}

const uint8_t *JetPageFile::page(uint32_t n) const
{
    const Slot *s = load(n);
    return s ? s->data.get() : nullptr;
}

bool JetPageFile::copyPage(uint32_t n, uint8_t *out) const
{
    if (n >= FPageCount || !FReadFailure.isEmpty())
        return false;
    const auto it = FCache.find(n);
    if (it != FCache.end()) {
        std::memcpy(out, it->second.data.get(), PageSize);
        return true;
    }
    return readFromFile(n, out);
}

void JetPageFile::logBefore(uint32_t n, Slot *slot)
{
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
    if (FReadOnly) {
        FLastError = QStringLiteral("the file is open read-only");
        return nullptr;
    }
    Slot *s = load(n);
    if (!s)
        return nullptr;
    if (!FMarks.empty() && FLoggedEpoch[n] < FEpoch) {
        if (n < FMarks.back().pageCount)
            logBefore(n, s);
        FLoggedEpoch[n] = FEpoch;
    }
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

// The lowest page the global map lists free (from the hint on), or 0.
uint32_t JetPageFile::findFreePage()
{
    const uint8_t *p1 = page(1);
    int start = 0, end = 0;
    if (!p1 || !jetrows::rowBounds(p1, 0, &start, &end) || end - start < 5)
        return 0;
    const uint8_t *map = p1 + start;
    const int size = end - start;
    auto scan = [&](const uint8_t *bits, int bytes, uint32_t first) -> uint32_t {
        const uint32_t from = FFreeHint > first ? FFreeHint - first : 0;
        for (uint32_t byte = from / 8; int(byte) < bytes; ++byte) {
            if (!bits[byte])
                continue;
            for (int b = 0; b < 8; ++b) {
                const uint32_t pageNo = first + byte * 8 + uint32_t(b);
                if (pageNo < FFreeHint || !(bits[byte] & (1u << b)))
                    continue;
                if (pageNo >= FPageCount)
                    return 0;
                if (pageNo >= 3)
                    return pageNo;
            }
        }
        return 0;
    };
    if (map[0] == 0)
        return scan(map + 5, size - 5, get32(map + 1));
    if (map[0] != 1)
        return 0;
    for (int k = 0; 1 + 4 * k + 4 <= size; ++k) {
        const uint32_t first = uint32_t(k) * BitsPerMapPage;
        if (first >= FPageCount)
            break;
        if (first + BitsPerMapPage <= FFreeHint)
            continue;
        const uint32_t mpNo = get32(map + 1 + 4 * k);
        if (mpNo == 0)
            continue;  // no map page: nothing there is known free
        const uint8_t *mp = page(mpNo);
        if (!mp || mp[0] != 0x05)
            return 0;
        if (const uint32_t n = scan(mp + 4, PageSize - 4, first))
            return n;
        // page() may have let p1 go: read it again.
        p1 = page(1);
        if (!p1)
            return 0;
        map = p1 + start;
    }
    return 0;
}

uint32_t JetPageFile::allocate()
{
    if (FReadOnly) {
        FLastError = QStringLiteral("the file is open read-only");
        return 0;
    }
    FLastError.clear();
    const uint32_t n = findFreePage();
    if (n != 0) {
        if (FInUseCheck) {
            QString why;
            if (FInUseCheck(n, page(n), &why)) {
                FLastError = QStringLiteral("its map of free pages lists page %1 as free, but %2").arg(n).arg(why);
                return 0;
            }
        }
        uint8_t *p = writable(n);
        if (!p)
            return 0;
        std::memset(p, 0, PageSize);
        setGlobalBit(n, false);
        FFreeHint = n + 1;
        return n;
    }
    if (FPageCount >= MaxPages) {
        FLastError = QStringLiteral("the file would grow beyond 2 GiB");
        return 0;
    }
    const uint32_t added = FPageCount;
    appendPage();
    setGlobalBit(added, false);
    return added;
}

void JetPageFile::release(uint32_t n)
{
    if (n < 3)
        return;
    uint8_t *p = writable(n);
    if (!p)
        return;
    std::memset(p, 0, 4);
    setGlobalBit(n, true);
    FFreeHint = std::min(FFreeHint, n);
}

void JetPageFile::setGlobalBit(uint32_t n, bool free)
{
    uint8_t *p1 = writable(1);
    int start = 0, end = 0;
    if (!p1 || !jetrows::rowBounds(p1, 0, &start, &end) || end - start < 5)
        return;
    uint8_t *map = p1 + start;
    const int size = end - start;
    auto setBit = [free](uint8_t *bits, uint32_t bit) {
        if (free)
            bits[bit / 8] |= uint8_t(1u << (bit % 8));
        else
            bits[bit / 8] &= uint8_t(~(1u << (bit % 8)));
    };
    auto newMapPage = [this] {
        uint8_t *mp = appendPage();
        mp[0] = 0x05;
        mp[1] = 0x01;
        std::memset(mp + 4, 0xFF, PageSize - 4);  // free until known in use
        return FPageCount - 1;
    };
    if (map[0] == 0) {
        const uint32_t first = get32(map + 1);
        if (n >= first && int64_t(n - first) < int64_t(size - 5) * 8) {
            setBit(map + 5, n - first);
            return;
        }
        if (free || n < first)
            return;  // outside the window counts as free already
        // A page in use beyond the window: the map becomes a reference map
        // whose map pages describe every page, so that no page in use
        // reads as free to another writer.
        std::vector<uint8_t> old(map, map + size);
        const uint32_t slotCount = uint32_t(size - 1) / 4;
        const uint32_t needed = std::min(slotCount, n / BitsPerMapPage + 1);
        std::vector<uint32_t> mapPages;
        for (uint32_t k = 0; k < needed; ++k)
            mapPages.push_back(newMapPage());
        for (uint32_t pageNo = 0; pageNo < FPageCount; ++pageNo) {
            const uint32_t k = pageNo / BitsPerMapPage;
            if (k >= needed)
                break;
            bool pageFree = false;
            if (pageNo >= first && int64_t(pageNo - first) < int64_t(size - 5) * 8) {
                const uint32_t bit = pageNo - first;
                pageFree = old[5 + bit / 8] & (1u << (bit % 8));
            }
            const uint32_t bit = pageNo % BitsPerMapPage;
            uint8_t *bits = writable(mapPages[k]) + 4;
            if (pageFree)
                bits[bit / 8] |= uint8_t(1u << (bit % 8));
            else
                bits[bit / 8] &= uint8_t(~(1u << (bit % 8)));
        }
        map = writable(1) + start;
        std::memset(map, 0, size_t(size));
        map[0] = 1;
        for (uint32_t k = 0; k < needed; ++k)
            put32(map + 1 + 4 * k, mapPages[k]);
        return;
    }
    if (map[0] != 1)
        return;
    const uint32_t k = n / BitsPerMapPage;
    if (1 + 4 * int(k) + 4 > size)
        return;
    uint32_t mp = get32(map + 1 + 4 * k);
    if (mp == 0) {
        if (free)
            return;
        mp = newMapPage();
        put32(writable(1) + start + 1 + 4 * k, mp);
        if (mp / BitsPerMapPage == k)
            setBit(writable(mp) + 4, mp % BitsPerMapPage);
        else
            setGlobalBit(mp, false);
    }
    uint8_t *bits = writable(mp);
    if (bits && bits[0] == 0x05)
        setBit(bits + 4, n % BitsPerMapPage);
}

bool JetPageFile::sameFile(QString *why) const
{
    struct stat st {};
    const auto changed = [&](const QString &how) {
        return fail(why, QStringLiteral("the database was %1 by another program since it was opened; nothing was "
                                        "written. Close it and open it again")
                             .arg(how));
    };
    if (daofileio::Stat(Kind::Database, QFile::encodeName(FPath).constData(), &st) != 0)
        return changed(QStringLiteral("deleted or moved"));
    if (uint64_t(st.st_dev) != FDevice || uint64_t(st.st_ino) != FInode)
        return changed(QStringLiteral("replaced"));
    if (daofileio::Fstat(Kind::Database, FFd, &st) != 0)
        return fail(why, QStringLiteral("the file cannot be examined: %1").arg(errnoText()));
    if (int64_t(st.st_size) != FSeenSize || mtimeNs(st) != FSeenMtimeNs)
        return changed(QStringLiteral("changed"));
    return true;
}

void JetPageFile::noteFile()
{
    struct stat st {};
    if (FFd >= 0 && daofileio::Fstat(Kind::Database, FFd, &st) == 0) {
        FSeenSize = int64_t(st.st_size);
        FSeenMtimeNs = mtimeNs(st);
    }
}

bool JetPageFile::journalPages(const std::vector<uint32_t> &pages, QString *why)
{
    if (!FJournal.isOpen()
        && !FJournal.open(FPath, FCommittedPages, FDevice, FInode, FMode, why))
        return false;
    uint8_t buffer[PageSize];
    for (const uint32_t n : pages) {
        if (n >= FCommittedPages || (FFlags[n] & Journaled))
            continue;
        // Not spilled yet: the file holds the committed bytes.
        if (!daofileio::ReadAt(Kind::Database, FFd, buffer, PageSize, int64_t(n) * PageSize))
            return fail(why, QStringLiteral("cannot read page %1 of the file: %2").arg(n).arg(errnoText()));
        const int64_t record = FJournal.append(n, buffer, why);
        if (record < 0)
            return false;
        FJournalRecord[n] = record;
        FFlags[n] |= Journaled;
    }
    return FJournal.sync(why);
}

bool JetPageFile::spill(const std::vector<uint32_t> &pages, QString *why)
{
    if (!sameFile(why) || !journalPages(pages, why))
        return false;
    for (const uint32_t n : pages) {
        Slot &slot = FCache.at(n);
        if (!daofileio::WriteAt(Kind::Database, FFd, slot.data.get(), PageSize, int64_t(n) * PageSize))
            return fail(why, QStringLiteral("cannot write page %1 of the file: %2").arg(n).arg(errnoText()));
        FFlags[n] |= Spilled;
        slot.dirty = false;
        --FDirty;
    }
    noteFile();
    return true;
}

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
    const size_t drop = FCache.size() - FCacheLimit / 2;
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(drop - 1), order.end());
    order.resize(drop);
    std::vector<uint32_t> dirty;
    for (const auto &[use, n] : order)
        if (FCache.at(n).dirty)
            dirty.push_back(n);
    bool ok = true;
    if (!dirty.empty()) {
        std::sort(dirty.begin(), dirty.end());
        ok = FFd >= 0 && spill(dirty, &FLastError);
    }
    for (const auto &[use, n] : order) {
        const auto it = FCache.find(n);
        if (it != FCache.end() && !it->second.dirty)
            FCache.erase(it);
    }
    return ok;
}

bool JetPageFile::changed() const { return FPendingCount > 0 || FPageCount != FCommittedPages; }

size_t JetPageFile::mark()
{
    FEpoch = FNextEpoch++;
    FMarks.push_back({FUndo.size(), FPageCount, FEpoch});
    return FMarks.size() - 1;
}

void JetPageFile::rollbackTo(size_t m)
{
    if (m >= FMarks.size())
        return;
    const MarkInfo at = FMarks[m];
    uint8_t buffer[PageSize];
    for (size_t i = FUndo.size(); i-- > at.undo;) {
        Undo &u = FUndo[i];
        const uint32_t n = u.page;
        // The page is logged as it was before this entry (the entry goes).
        FLoggedEpoch[n] = u.previousEpoch;
        if (n >= FPageCount)
            continue;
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
        // As committed: the file's bytes, or the journal's where it was
        // spilled (written back, so the file holds them again).
        if ((FFlags[n] & Spilled) && readCommitted(n, buffer)) {
            daofileio::WriteAt(Kind::Database, FFd, buffer, PageSize, int64_t(n) * PageSize);
            FFlags[n] &= uint8_t(~Spilled);
        }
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
    FEpoch = FMarks[m].epoch = FNextEpoch++;
    FFreeHint = 3;
    if (FFd >= 0)
        noteFile();
}

void JetPageFile::forget(size_t m)
{
    if (m >= FMarks.size())
        return;
    const size_t from = FMarks[m].undo;
    FMarks.resize(m);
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
    for (size_t i = from; i < FUndo.size(); ++i)
        if (FUndo[i].previousEpoch < FEpoch)
            FUndo[kept++] = std::move(FUndo[i]);
    FUndo.resize(kept);
}

void JetPageFile::clearPending()
{
    std::fill(FFlags.begin(), FFlags.end(), 0);
    FPendingCount = 0;
    FJournalRecord.clear();
    FUndo.clear();
    FMarks.clear();
    FEpoch = FNextEpoch++;
    FFreeHint = 3;
}

bool JetPageFile::commit(QString *why)
{
    if (FFd < 0) {
        FImage = bytes();
        for (auto &[n, slot] : FCache)
            slot.dirty = false;
        FDirty = 0;
        FCommittedPages = FPageCount;
        clearPending();
        return true;
    }
    if (!changed()) {
        FUndo.clear();
        FMarks.clear();
        return true;
    }
    std::vector<uint32_t> pending;
    for (uint32_t n = 0; n < FCommittedPages && n < FFlags.size(); ++n)
        if (FFlags[n] & Pending)
            pending.push_back(n);
    if (!sameFile(why) || !journalPages(pending, why)) {
        discard();
        return false;
    }
    // From here the journal guards the file: a failure plays it back.
    QString reason;
    bool ok = true;
    std::vector<uint32_t> dirty;
    for (const auto &[n, slot] : FCache)
        if (slot.dirty)
            dirty.push_back(n);
    std::sort(dirty.begin(), dirty.end());
    for (const uint32_t n : dirty) {
        if (!daofileio::WriteAt(Kind::Database, FFd, FCache.at(n).data.get(), PageSize, int64_t(n) * PageSize)) {
            ok = fail(&reason, QStringLiteral("cannot write page %1 of the file: %2").arg(n).arg(errnoText()));
            break;
        }
    }
    if (ok && daofileio::Truncate(Kind::Database, FFd, int64_t(FPageCount) * PageSize) != 0)
        ok = fail(&reason, QStringLiteral("cannot set the size of the file: %1").arg(errnoText()));
    if (ok && daofileio::Sync(Kind::Database, FFd) != 0)
        ok = fail(&reason, QStringLiteral("cannot flush the file: %1").arg(errnoText()));
    if (!ok) {
        discard();
        return fail(why, reason);
    }
    FJournal.finish(nullptr);
    for (auto &[n, slot] : FCache)
        slot.dirty = false;
    FDirty = 0;
    FCommittedPages = FPageCount;
    clearPending();
    noteFile();
    return true;
}

void JetPageFile::discard()
{
    if (FFd >= 0 && FJournal.isOpen()) {
        // The journal holds the committed bytes of every page the file may
        // hold changed.
        QString ignored;
        if (FJournal.playBack(FFd, &ignored))
            FJournal.finish(nullptr);
    } else if (FFd >= 0 && FPageCount > FCommittedPages) {
        struct stat st {};
        if (daofileio::Fstat(Kind::Database, FFd, &st) == 0 && st.st_size > int64_t(FCommittedPages) * PageSize)
            if (daofileio::Truncate(Kind::Database, FFd, int64_t(FCommittedPages) * PageSize) != 0) {
            }
    }
    for (auto it = FCache.begin(); it != FCache.end();)
        it = (it->second.dirty || it->first >= FCommittedPages || (flags(it->first) & Pending)) ? FCache.erase(it)
                                                                                                : std::next(it);
    FDirty = 0;
    FPageCount = FCommittedPages;
    clearPending();
    if (FFd >= 0)
        noteFile();
}

QByteArray JetPageFile::bytes() const
{
    QByteArray all(qsizetype(FPageCount) * PageSize, Qt::Uninitialized);
    for (uint32_t n = 0; n < FPageCount; ++n)
        if (!copyPage(n, reinterpret_cast<uint8_t *>(all.data()) + qsizetype(n) * PageSize))
            std::memset(all.data() + qsizetype(n) * PageSize, 0, PageSize);
    return all;
}
