/*
 * Turns Memo and OLE values into the 12-byte field stored in a row, and back again. Values too
 * long to fit inline are kept as rows on LVAL pages. write() chooses one of three forms by length:
 * inline, one LVAL row, or a chain of rows. Each LVAL row is placed by addRow(), which tries the
 * page recorded in FCurrent for the column, then pages from the column's free map, then a newly
 * allocated page. read() follows the field's data pointers through private copies of pages.
 * release() walks the same pointers, deleting each row and handing back pages that are left with
 * no live rows. FFault keeps the kind of failure of the last write().
 */
#include "platform/daoengine/jet/JetLongValue.h"
#include "platform/ole/Counted.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetRowPage.h"
#include "platform/daoengine/jet/JetTableDef.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <cstring>

using namespace jetbytes;

namespace {

// Stores the message only when why is given and always returns false, so a caller can return the
// result directly.
bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

// Linear search of the definition's long-value maps. Null means the column has no maps of its own,
// and then no usage map is read or changed.
const JetLongValueMaps *mapsOf(const JetTableDef &def, int column)
{
    for (const JetLongValueMaps &m : def.longValueMaps)
        if (m.column == column)
            return &m;
    return nullptr;
}

// A data page (first byte 0x01) whose bytes 4 to 7 spell LVAL. A null page never counts as one.
bool isLvalPage(const uint8_t *p) { return p && p[0] == 0x01 && std::memcmp(p + 4, "LVAL", 4) == 0; }

// The bytes of the LVAL row at dp within its page p, or false.
bool lvalRow(const uint8_t *p, uint32_t dp, const uint8_t **data, int *size)
{
    int start = 0, end = 0;
    // The low byte of a dp is the row number and the rest is the page number. rowBounds fails for
    // a row the page does not hold.
    if (!isLvalPage(p) || !jetrows::rowBounds(p, int(dp & 0xFF), &start, &end))
        return false;
    // A row flagged deleted is treated as missing, just like an absent one.
    if (jetrows::slot(p, int(dp & 0xFF)) & jetrows::Deleted)
        return false;
    *data = p + start;
    *size = end - start;
    return true;
}

// The same, the page read into `buffer` (a value read does not fill the
// page cache).
bool lvalRow(const JetPageFile &file, uint32_t dp, uint8_t *buffer, const uint8_t **data, int *size)
{
    // The page is copied into the caller's buffer rather than taken from page(), so reading a
    // value does not add pages to the cache.
    return file.copyPage(dp >> 8, buffer) && lvalRow(buffer, dp, data, size);
}

}  // namespace

// Places one row and gives back its dp. When pageOfItsOwn is set the search is skipped and a fresh
// page is always taken, which keeps each chain row on a page that no other value shares.
bool JetLongValues::addRow(int column, const QByteArray &row, bool pageOfItsOwn, uint32_t *dp, QString *why)
{
    const JetLongValueMaps *maps = mapsOf(FDef, column);
    // A page that could not be read fails the row (unreadable).
    bool unreadable = false;
    // A page that exists but cannot be read marks the table Damaged and passes on the file's page
    // error.
    const auto unread = [&] {
        FFault = JetFault::Damaged;
        return fail(why, FFile.pageError());
    };
    // A false result with unreadable still false only means the page is not an LVAL page or has no
    // room. page() is checked before writable() so that a page without room is never marked
    // pending or logged.
    auto tryPage = [&](uint32_t pageNo) -> bool {
        const uint8_t *p = FFile.page(pageNo);
        unreadable = !p && FFile.pageUnreadable();
        if (!isLvalPage(p) || !jetrows::fits(p, int(row.size())))
            return false;
        uint8_t *w = FFile.writable(pageNo);
        unreadable = !w;
        // r is -1 when no writable copy could be had; unreadable is already set in that case.
        const int r = w ? jetrows::addRow(w, row) : -1;
        if (r < 0)
            return false;
        *dp = dataPointer(pageNo, r);
        return true;
    };
    if (!pageOfItsOwn) {
        auto it = FCurrent.find(column);
        // The column's current page is tried first.
        if (it != FCurrent.end() && tryPage(it->second))
            return true;
        if (unreadable)
            return unread();
        // The free map is searched only when the column had no current page. If the current page
        // is full, the code goes straight to a new page below.
        if (maps && it == FCurrent.end()) {
            JetUsageMap freeMap(FFile, maps->freeDp);
            const std::vector<uint32_t> room = freeMap.pages();
            if (freeMap.unreadable())
                return unread();
            for (uint32_t p : room) {
                if (tryPage(p)) {
                    FCurrent[column] = p;
                    return true;
                }
                if (unreadable)
                    return unread();
                // A page that could not take this row leaves the free map, so later rows do not
                // try it again.
                freeMap.remove(p);
            }
        }
        // The current page that could not take the row also leaves the free map.
        if (it != FCurrent.end() && maps)
            JetUsageMap(FFile, maps->freeDp).remove(it->second);
    }
    // A return of 0 means no page was allocated. An error naming the 2 GiB limit counts as Full;
    // any other error counts as Damaged.
    const uint32_t pageNo = FFile.allocate();
    if (pageNo == 0) {
        FFault = FFile.lastError().contains(QLatin1String("2 GiB")) ? JetFault::Full : JetFault::Damaged;
        return fail(why, FFile.lastError());
    }
    uint8_t *fresh = FFile.writable(pageNo);
    if (!fresh)
        return unread();
    // The new page is formatted before any row is added.
    jetrows::initPage(fresh, 0, true);
    if (maps) {
        // Set in advance: a failure in either map update below returns with Damaged already
        // recorded.
        FFault = JetFault::Damaged;
        if (!JetUsageMap(FFile, maps->usedDp).add(pageNo, why))
            return false;
        if (!JetUsageMap(FFile, maps->freeDp).add(pageNo, why))
            return false;
    }
    // Chain pages are never remembered, so no other row is ever added to them.
    if (!pageOfItsOwn)
        FCurrent[column] = pageNo;
    // The pointer is fetched again after the map updates, which went through the same page file.
    fresh = FFile.writable(pageNo);
    if (!fresh)
        return unread();
    const int r = jetrows::addRow(fresh, row);
    // Even an empty page cannot hold the row.
    if (r < 0)
        return fail(why, QStringLiteral("a long value row of %1 does not fit a page").arg(Counted(row.size(), QStringLiteral("byte"))));
    *dp = dataPointer(pageNo, r);
    return true;
}

// Builds the 12-byte field (followed by the data when inline). For example, 100 bytes give one
// LVAL row with 100 | 0x40000000 in bytes 0 to 3 and the row's dp in bytes 4 to 7; 10000 bytes
// give a chain.
bool JetLongValues::write(int column, const QByteArray &data, QByteArray *field, QString *why)
{
    // Cleared first so that fault() describes only this call.
    FFault = JetFault::None;
    if (data.size() > MaxLength)
        return fail(why, QStringLiteral("a long value of %1 is longer than Jet allows").arg(Counted(data.size(), QStringLiteral("byte"))));
    // Twelve zero bytes. Bytes 8 to 11 are never written and stay 0.
    field->fill('\0', 12);
    uint8_t *f = bytes(*field);
    const uint32_t length = uint32_t(data.size());
    // 64 bytes or fewer: bit 31 is set and the data follows the header inside the field.
    if (data.size() <= MaxInline) {
        put32(f, length | 0x80000000u);
        field->append(data);
        return true;
    }
    if (data.size() <= MaxSingle) {
        uint32_t dp = 0;
        if (!addRow(column, data, false, &dp, why))
            return false;
        put32(bytes(*field), length | 0x40000000u);
        put32(bytes(*field) + 4, dp);
        return true;
    }
    // A chain, written from its end so each row knows the next.
    uint32_t next = 0;
    // Rounds up. For example, 10000 bytes make (10000 + 4071) / 4072 = 3 chunks, holding 4072,
    // 4072 and 1856 bytes.
    const qsizetype chunks = (data.size() + ChainChunk - 1) / ChainChunk;
    // Chunks are written from the last to the first. Each row starts with the dp of the row
    // written before it (0 for the last chunk), so the loop ends holding the first row's dp.
    for (qsizetype i = chunks - 1; i >= 0; --i) {
        QByteArray row;
        append32(row, next);
        row.append(data.mid(i * ChainChunk, ChainChunk));
        if (!addRow(column, row, true, &next, why))
            return false;
        // Trimming after each row stops a long chain from growing the cache in step with its
        // length.
        FFile.trim();  // a long value passes through the cache
    }
    // Neither flag bit is set, which marks a chain.
    put32(bytes(*field), length);
    put32(bytes(*field) + 4, next);
    return true;
}

// Decodes the field according to its flag bits. Every LVAL page is copied into a buffer on the
// stack, so the cache is not filled.
bool JetLongValues::read(const uint8_t *field, int size, QByteArray *out, QString *why) const
{
    out->clear();
    if (size < 12)
        return fail(why, QStringLiteral("a long value field of ") + Counted(size, QStringLiteral("byte")));
    const uint32_t raw = get32(field);
    // The low 30 bits hold the length; the flag bits are masked off.
    const int64_t length = raw & 0x3FFFFFFF;
    if (raw & 0x80000000u) {
        // The inline data must lie entirely within the field.
        if (12 + length > size)
            return fail(why, QStringLiteral("an inline long value longer than its field"));
        *out = QByteArray(reinterpret_cast<const char *>(field + 12), qsizetype(length));
        return true;
    }
    const uint8_t *data = nullptr;
    int rowSize = 0;
    uint8_t buffer[JetPageFile::PageSize];
    if (raw & 0x40000000u) {
        // A single row must hold at least length bytes; any bytes beyond that are ignored.
        if (!lvalRow(FFile, get32(field + 4), buffer, &data, &rowSize) || rowSize < length)
            return fail(why, QStringLiteral("a long value row is missing or short"));
        *out = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
        return true;
    }
    // A length larger than the whole file is refused before reserve(), so a damaged field cannot
    // ask for a huge buffer.
    if (length > int64_t(FFile.pageCount()) * JetPageFile::PageSize)
        return fail(why, QStringLiteral("a long value longer than the file"));
    out->reserve(qsizetype(length));
    uint32_t next = get32(field + 4);
    int64_t steps = 0;
    while (out->size() < length) {
        // Loop guard. The row number takes one byte of a dp, so a file of N pages holds at most N
        // * 256 rows, and more steps than that means the chain loops.
        if (next == 0 || ++steps > int64_t(FFile.pageCount()) * 256)
            return fail(why, QStringLiteral("a long value chain ends early or loops"));
        // Each chain row needs its 4-byte next pointer.
        if (!lvalRow(FFile, next, buffer, &data, &rowSize) || rowSize < 4)
            return fail(why, QStringLiteral("a long value chain row is missing"));
        next = get32(data);
        // The last row may hold more than is still needed; only the remainder is taken.
        const int64_t take = std::min<int64_t>(rowSize - 4, length - out->size());
        out->append(reinterpret_cast<const char *>(data + 4), qsizetype(take));
    }
    return true;
}

// Inline fields, and fields shorter than 12 bytes, own no LVAL rows, so there is nothing to
// release and the call succeeds.
bool JetLongValues::release(int column, const uint8_t *field, int size, QString *why)
{
    if (size < 12)
        return true;
    const uint32_t raw = get32(field);
    if (raw & 0x80000000u)
        return true;
    const JetLongValueMaps *maps = mapsOf(FDef, column);
    uint32_t next = get32(field + 4);
    const bool single = raw & 0x40000000u;
    int64_t steps = 0;
    // The same step bound as in read() guards against a looping chain.
    while (next != 0 && ++steps <= int64_t(FFile.pageCount()) * 256) {
        const uint8_t *data = nullptr;
        int rowSize = 0;
        // Read through the cache, because the page is written just below.
        const uint8_t *seen = FFile.page(next >> 8);
        if (!seen && FFile.pageUnreadable())
            return fail(why, FFile.pageError());
        // A missing or deleted row ends the walk with success; the rows reached before it have
        // been released.
        if (!lvalRow(seen, next, &data, &rowSize))
            return true;
        const uint32_t current = next;
        // The next pointer is read before the row is deleted. A single row, or a row too short to
        // hold a pointer, ends the walk.
        next = single || rowSize < 4 ? 0 : get32(data);
        const uint32_t pageNo = current >> 8;
        uint8_t *p = FFile.writable(pageNo);
        if (!p)
            return fail(why, FFile.pageError());
        jetrows::deleteRow(p, int(current & 0xFF));
        bool live = false;
        // Any row not flagged deleted keeps the page in use.
        for (int r = 0; r < jetrows::rowCount(p) && !live; ++r)
            live = !(jetrows::slot(p, r) & jetrows::Deleted);
        if (!live) {
            // Nothing left on the page: it goes back to the file.
            if (maps && (!JetUsageMap(FFile, maps->usedDp).remove(pageNo) || !JetUsageMap(FFile, maps->freeDp).remove(pageNo)))
                return fail(why, QStringLiteral("a map of long-value pages is broken"));
            // Every column whose current page this is forgets it, so addRow() never writes into a
            // released page.
            for (auto it = FCurrent.begin(); it != FCurrent.end();)
                it = it->second == pageNo ? FCurrent.erase(it) : std::next(it);
            if (!FFile.release(pageNo))
                return fail(why, FFile.lastError());
        } else if (maps && !JetUsageMap(FFile, maps->freeDp).add(pageNo, why)) {
            return false;
        }
        // Lets the cache shrink between the rows of a chain.
        FFile.trim();
    }
    return true;
}
