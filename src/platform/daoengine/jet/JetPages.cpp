#include "platform/daoengine/jet/JetPages.h"
#include "platform/ole/Counted.h"

#include "platform/daoengine/jet/JetTdefLayout.h"
#include "platform/ole/AnsiCodePage.h"

#include <QStringDecoder>

#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int OffsetMask = 0x1FFF;
constexpr int MaxColumns = jettdef::MaxColumns;
constexpr int MaxColumnNumber = jettdef::MaxColumnNumber;
constexpr int64_t MaxIndexes = jettdef::MaxIndexes;
constexpr int MaxDefinitionPages = jettdef::MaxPages;
constexpr int MaxNameBytes = jettdef::MaxNameBytes;

uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Where the fields of a table definition lie in Jet 3 and Jet 4 (Jet 4:
// JetTdefLayout.h).
struct DefinitionOffsets {
    int varColumns, columns, logicalIndexes, physicalIndexes, usedMap, freeMap, entries;
    int physicalHead, columnEntry, nameLength, physicalEntry, logicalEntry;
    int columnNumber, varNumber, keyColumnsAt;
};
constexpr DefinitionOffsets Jet3Def{23, 25, 27, 31, 35, 39, 43, 8, 18, 1, 39, 20, 1, 3, 0};
constexpr DefinitionOffsets Jet4Def{jettdef::head::VarColumns,      jettdef::head::Columns,
                                    jettdef::head::LogicalIndexes,  jettdef::head::PhysicalIndexes,
                                    jettdef::head::UsedMap,         jettdef::head::FreeMap,
                                    jettdef::head::Size,            jettdef::counts::Size,
                                    jettdef::column::Size,          2,
                                    jettdef::physical::Size,        jettdef::logical::Size,
                                    jettdef::column::Number,        jettdef::column::VarNumber,
                                    jettdef::physical::Keys};

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

QString decodeCompressed(const uint8_t *data, int size)
{
    QString out;
    out.reserve(size);
    bool compressed = true;
    int i = 2;
    while (i < size) {
        if (data[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            out.append(QChar(char16_t(data[i])));
            ++i;
        } else {
            if (i + 1 >= size)
                break;
            out.append(QChar(char16_t(get16(data + i))));
            i += 2;
        }
    }
    return out;
}

}  // namespace

QString JetDecodeUnicode(const uint8_t *data, int size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return decodeCompressed(data, size);
    QString out(size / 2, Qt::Uninitialized);
    for (int i = 0; i < size / 2; ++i)
        out[i] = QChar(char16_t(get16(data + 2 * i)));
    return out;
}

void JetRc4(const uint8_t *key, int keyLength, uint8_t *data, int length)
{
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

bool JetPages::checkHeader(const QByteArray &file, JetLayout *layout, bool *unrecognized, QString *why)
{
    return checkHeader(file, file.size(), layout, unrecognized, why);
}

bool JetPages::checkHeader(const QByteArray &head, int64_t fileSize, JetLayout *layout, bool *unrecognized,
                           QString *why)
{
    *unrecognized = true;
    const auto *p = reinterpret_cast<const uint8_t *>(head.constData());
    if (head.size() < 0x100 || p[0] != 0)
        return fail(why, QStringLiteral("not a Jet database file"));
    if (std::memcmp(p + 4, "Standard ACE DB", 16) == 0)
        return fail(why, QStringLiteral("an Access 2007 or later (ACE) database, not a Jet 3 or Jet 4 file"));
    if (std::memcmp(p + 4, "Standard Jet DB", 16) != 0)
        return fail(why, QStringLiteral("not a Jet database file"));
    const uint32_t version = get32(p + 0x14);
    if (version > 1)
        return fail(why, QStringLiteral("Jet file version %1 is not Jet 3 or Jet 4").arg(version));
    JetLayout l;
    l.jet4 = version == 1;
    l.pageSize = l.jet4 ? 4096 : 2048;
    l.rowCountOffset = l.jet4 ? 12 : 8;
    uint8_t key[128];
    const int headLength = l.jet4 ? 128 : 126;
    std::memcpy(key, p + 0x18, size_t(headLength));
    const uint8_t rc4[4] = {0xC7, 0xDA, 0x39, 0x6B};
    JetRc4(rc4, 4, key, headLength);
    l.codePage = get16(key + 0x3C - 0x18);
    l.databaseKey = get32(key + 0x3E - 0x18);
    *unrecognized = false;
    if (fileSize % l.pageSize != 0)
        return fail(why, QStringLiteral("the file is truncated (%1 bytes is not a whole number of %2-byte pages)")
                             .arg(fileSize)
                             .arg(l.pageSize));
    if (fileSize / l.pageSize < 3)
        return fail(why, QStringLiteral("the file is truncated (fewer than 3 pages)"));
    *layout = l;
    return true;
}

void JetPages::decrypt(QByteArray *file, JetLayout *layout)
{
    if (layout->databaseKey == 0)
        return;
    auto *p = reinterpret_cast<uint8_t *>(file->data());
    const int64_t pages = file->size() / layout->pageSize;
    for (int64_t n = 1; n < pages; ++n) {
        const uint32_t k = layout->databaseKey ^ uint32_t(n);
        const uint8_t key[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
        JetRc4(key, 4, p + n * layout->pageSize, layout->pageSize);
    }
    // Clear the key inside the header's encrypted block.
    const uint8_t headKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    const int headLength = layout->jet4 ? 128 : 126;
    JetRc4(headKey, 4, p + 0x18, headLength);
    std::memset(p + 0x3E, 0, 4);
    JetRc4(headKey, 4, p + 0x18, headLength);
    layout->databaseKey = 0;
}

JetPages::JetPages(const QByteArray &file, const JetLayout &layout)
    : FFile(file), FLayout(layout), FPageCount(file.size() / layout.pageSize)
{
}

const uint8_t *JetPages::page(int64_t n) const
{
    if (n < 0 || n >= FPageCount)
        return nullptr;
    return reinterpret_cast<const uint8_t *>(FFile.constData()) + n * FLayout.pageSize;
}

bool JetPages::rowCount(uint32_t pageNo, int *count, QString *why) const
{
    const uint8_t *pg = page(pageNo);
    if (!pg || pg[0] != 0x01)
        return fail(why, QStringLiteral("page %1 is not a data page").arg(pageNo));
    const int n = get16(pg + FLayout.rowCountOffset);
    if (FLayout.rowCountOffset + 2 + 2 * n > FLayout.pageSize)
        return fail(why, QStringLiteral("page %1: row count %2 does not fit the page").arg(pageNo).arg(n));
    *count = n;
    return true;
}

bool JetPages::rowSpan(uint32_t pageNo, int row, RowSpan *span, QString *why) const
{
    int n = 0;
    if (!rowCount(pageNo, &n, why))
        return false;
    if (row < 0 || row >= n)
        return fail(why, QStringLiteral("page %1 has no row %2").arg(pageNo).arg(row));
    const uint8_t *pg = page(pageNo);
    const int table = FLayout.rowCountOffset + 2;
    const int raw = get16(pg + table + 2 * row);
    span->deleted = (raw & 0x8000) != 0;
    span->pointer = (raw & 0x4000) != 0;
    span->start = raw & OffsetMask;
    span->end = row == 0 ? FLayout.pageSize : (get16(pg + table + 2 * (row - 1)) & OffsetMask);
    span->bounded = span->start >= table + 2 * n && span->start <= span->end && span->end <= FLayout.pageSize;
    if (span->deleted)
        return true;  // its bytes are not read unless a pointer leads here
    if (!span->bounded)
        return fail(why, QStringLiteral("page %1, row %2: row bounds %3..%4 are outside the page")
                             .arg(pageNo)
                             .arg(row)
                             .arg(span->start)
                             .arg(span->end));
    return true;
}

bool JetPages::resolvePointer(uint32_t pointer, uint32_t *pageNo, RowSpan *span, QString *why) const
{
    *pageNo = pointer >> 8;
    if (!rowSpan(*pageNo, int(pointer & 0xFF), span, why))
        return false;
    // The row's real place is flagged deleted, so that a scan of its page
    // passes it by.
    if (!span->bounded || span->pointer)
        return fail(why, QStringLiteral("page %1, row %2: the pointer leads to no row").arg(*pageNo).arg(pointer & 0xFF));
    return true;
}

bool JetPages::rowBytes(uint32_t pointer, const uint8_t **data, int *size, QString *why) const
{
    uint32_t pageNo = 0;
    RowSpan span;
    if (!resolvePointer(pointer, &pageNo, &span, why))
        return false;
    *data = page(pageNo) + span.start;
    *size = span.end - span.start;
    return true;
}

bool JetPages::checkRowLayout(uint32_t pageNo, const RowSpan &span, bool tableHasVarColumns, int *rowColumns,
                              QString *why) const
{
    const uint8_t *r = page(pageNo) + span.start;
    const int size = span.end - span.start;
    const QString where = QStringLiteral("page %1, row at %2").arg(pageNo).arg(span.start);
    const int countSize = FLayout.jet4 ? 2 : 1;
    if (size < countSize + 1)
        return fail(why, where + QStringLiteral(": row too short"));
    const int cols = FLayout.jet4 ? get16(r) : r[0];
    const int mask = (cols + 7) / 8;
    if (countSize + mask > size)
        return fail(why, where + QStringLiteral(": null mask outside the row"));
    *rowColumns = cols;
    if (!tableHasVarColumns)
        return true;
    if (FLayout.jet4) {
        if (countSize + mask + 2 > size)
            return fail(why, where + QStringLiteral(": variable column count outside the row"));
        const int vars = get16(r + size - mask - 2);
        const int tableEnd = size - mask - 2 - 2 * (vars + 1);
        if (tableEnd < countSize)
            return fail(why, where + QStringLiteral(": variable column table outside the row"));
        int previous = countSize;
        for (int i = 0; i <= vars; ++i) {
            const int off = get16(r + size - mask - 4 - 2 * i);
            if (off < previous || off > tableEnd)
                return fail(why, where + QStringLiteral(": variable column offset %1 out of order").arg(off));
            previous = off;
        }
        return true;
    }
    // Jet 3: one byte per offset plus a jump table, as the format describes.
    if (countSize + mask + 1 > size)
        return fail(why, where + QStringLiteral(": variable column count outside the row"));
    const int rowEnd = size - 1;
    const int vars = r[rowEnd - mask];
    int jumps = (size - 1) / 256;
    const int colPtr = rowEnd - mask - jumps - 1;
    if (colPtr - vars < countSize)
        return fail(why, where + QStringLiteral(": variable column table outside the row"));
    if ((colPtr - vars) / 256 < jumps)
        --jumps;
    int used = 0;
    for (int i = 0; i <= vars; ++i) {
        while (used < jumps && i == r[rowEnd - mask - used - 1])
            ++used;
        const int off = r[colPtr - i] + used * 256;
        if (off > size)
            return fail(why, where + QStringLiteral(": variable column offset %1 outside the row").arg(off));
    }
    return true;
}

bool JetPages::checkUsageMap(uint32_t pointer, bool required, QString *why) const
{
    const uint8_t *map = nullptr;
    int size = 0;
    if (!rowBytes(pointer, &map, &size, why)) {
        if (!required)
            return true;
        return false;
    }
    if (size < 1)
        return fail(why, QStringLiteral("empty usage map"));
    if (map[0] == 0) {
        if (size < 5)
            return fail(why, QStringLiteral("usage map too short"));
        const int64_t first = get32(map + 1);
        for (int i = 0; i < (size - 5) * 8; ++i)
            if ((map[5 + i / 8] & (1 << (i % 8))) && first + i >= FPageCount)
                return fail(why, QStringLiteral("usage map names page %1 beyond the end of the file").arg(first + i));
    } else if (map[0] == 1) {
        const int64_t bitsPerPage = int64_t(FLayout.pageSize - 4) * 8;
        for (int k = 0; 1 + 4 * k + 4 <= size; ++k) {
            const uint32_t mp = get32(map + 1 + 4 * k);
            if (mp == 0)
                continue;
            const uint8_t *bits = page(mp);
            if (!bits)
                return fail(why, QStringLiteral("usage map page %1 beyond the end of the file").arg(mp));
            for (int64_t i = 0; i < bitsPerPage; ++i)
                if ((bits[4 + i / 8] & (1 << (i % 8))) && k * bitsPerPage + i >= FPageCount)
                    return fail(why, QStringLiteral("usage map names page %1 beyond the end of the file")
                                         .arg(k * bitsPerPage + i));
        }
    }
    return true;
}

bool JetPages::checkTableDefinition(uint32_t tdef, QString *why) const
{
    const QString where = QStringLiteral("table definition at page %1").arg(tdef);
    const uint8_t *first = page(tdef);
    // The chain of pages is the same in Jet 3.
    if (!first || first[0] != jettdef::PageType)
        return fail(why, where + QStringLiteral(": not a table definition page"));
    std::vector<uint8_t> s(first, first + FLayout.pageSize);
    std::set<uint32_t> seen{tdef};
    for (uint32_t next = get32(first + jettdef::NextPage); next != 0;) {
        const uint8_t *pg = page(next);
        if (!pg || pg[0] != jettdef::PageType || seen.count(next) || int(seen.size()) >= MaxDefinitionPages)
            return fail(why, where + QStringLiteral(": broken continuation page %1").arg(next));
        seen.insert(next);
        s.insert(s.end(), pg + jettdef::PageHeader, pg + FLayout.pageSize);
        next = get32(pg + jettdef::NextPage);
    }
    const DefinitionOffsets &o = FLayout.jet4 ? Jet4Def : Jet3Def;
    const size_t size = s.size();
    const uint8_t *d = s.data();
    const int cols = get16(d + o.columns);
    const int varCols = get16(d + o.varColumns);
    const int64_t logical = get32(d + o.logicalIndexes);
    const int64_t physical = get32(d + o.physicalIndexes);
    if (cols < 1 || cols > MaxColumns || varCols > cols)
        return fail(why, where + QStringLiteral(": ") + Counted(cols, QStringLiteral("column")));
    if (logical > MaxIndexes || physical > MaxIndexes)
        return fail(why, where + QStringLiteral(": ") + Counted(logical, QStringLiteral("index"), QStringLiteral("indexes")));
    size_t pos = size_t(o.entries) + size_t(physical) * size_t(o.physicalHead);
    const size_t columnsAt = pos;
    pos += size_t(cols) * size_t(o.columnEntry);
    if (pos > size)
        return fail(why, where + QStringLiteral(": column entries beyond the definition"));
    for (int c = 0; c < cols; ++c) {
        const uint8_t *e = d + columnsAt + size_t(c) * size_t(o.columnEntry);
        if (get16(e + o.columnNumber) > MaxColumnNumber || get16(e + o.varNumber) > MaxColumnNumber)
            return fail(why, where + QStringLiteral(": column number out of range"));
    }
    auto skipNames = [&](int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
            if (pos + size_t(o.nameLength) > size)
                return false;
            const int len = o.nameLength == 1 ? d[pos] : get16(d + pos);
            pos += size_t(o.nameLength) + size_t(len);
            if (len > MaxNameBytes || pos > size)
                return false;
        }
        return true;
    };
    if (!skipNames(cols))
        return fail(why, where + QStringLiteral(": column names beyond the definition"));
    const size_t physicalAt = pos;
    pos += size_t(physical) * size_t(o.physicalEntry) + size_t(logical) * size_t(o.logicalEntry);
    if (pos > size)
        return fail(why, where + QStringLiteral(": index entries beyond the definition"));
    for (int64_t i = 0; i < physical; ++i) {
        const uint8_t *e = d + physicalAt + size_t(i) * size_t(o.physicalEntry) + size_t(o.keyColumnsAt);
        for (int k = 0; k < 10; ++k) {
            const int col = get16(e + 3 * k);
            if (col != 0xFFFF && col >= cols)
                return fail(why, where + QStringLiteral(": index on column %1 of %2").arg(col).arg(cols));
        }
    }
    if (!skipNames(logical))
        return fail(why, where + QStringLiteral(": index names beyond the definition"));
    QString mapWhy;
    if (!checkUsageMap(get32(d + o.usedMap), true, &mapWhy) || !checkUsageMap(get32(d + o.freeMap), true, &mapWhy))
        return fail(why, where + QStringLiteral(": ") + mapWhy);
    return true;
}

bool JetPages::readLongValue(const uint8_t *field, int size, QByteArray *out, QString *why) const
{
    out->clear();
    if (size < 12)
        return fail(why, QStringLiteral("long value field of ") + Counted(size, QStringLiteral("byte")));
    const uint32_t raw = get32(field);
    const int64_t length = raw & 0x3FFFFFFF;
    const uint32_t pointer = get32(field + 4);
    if (raw & 0x80000000u) {
        if (12 + length > size)
            return fail(why, QStringLiteral("inline long value longer than its field"));
        *out = QByteArray(reinterpret_cast<const char *>(field + 12), qsizetype(length));
        return true;
    }
    if (length > FFile.size())
        return fail(why, QStringLiteral("long value of %1 in a smaller file").arg(Counted(length, QStringLiteral("byte"))));
    const uint8_t *data = nullptr;
    int rowSize = 0;
    if (raw & 0x40000000u) {
        if (!rowBytes(pointer, &data, &rowSize, why))
            return false;
        if (rowSize < length)
            return fail(why, QStringLiteral("long value row shorter than its length"));
        *out = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
        return true;
    }
    out->reserve(qsizetype(length));
    uint32_t next = pointer;
    int64_t steps = 0;
    while (out->size() < length) {
        if (next == 0)
            return fail(why, QStringLiteral("long value chain ends after %1 of %2").arg(out->size()).arg(Counted(length, QStringLiteral("byte"))));
        if (++steps > FPageCount * 256)
            return fail(why, QStringLiteral("long value chain loops"));
        if (!rowBytes(next, &data, &rowSize, why))
            return false;
        if (rowSize < 4)
            return fail(why, QStringLiteral("long value chain row too short"));
        next = get32(data);
        const int64_t take = std::min<int64_t>(rowSize - 4, length - out->size());
        out->append(reinterpret_cast<const char *>(data + 4), qsizetype(take));
    }
    return true;
}

QString JetPages::decodeText(const uint8_t *data, int size) const
{
    if (size <= 0)
        return QString();
    if (FLayout.jet4)
        return JetDecodeUnicode(data, size);
    const auto *chars = reinterpret_cast<const char *>(data);
    if (FLayout.codePage != 1252 && FLayout.codePage != 0) {
        QStringDecoder decoder(QByteArray("windows-") + QByteArray::number(FLayout.codePage));
        if (decoder.isValid())
            return decoder.decode(QByteArrayView(chars, size));
    }
    return FromAnsi(chars, size);
}
