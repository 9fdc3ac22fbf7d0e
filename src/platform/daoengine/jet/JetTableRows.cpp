#include "platform/daoengine/jet/JetTableRows.h"
#include "platform/ole/Counted.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetIndexTree.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetRowCodec.h"
#include "platform/daoengine/jet/JetRowPage.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <algorithm>
#include <cstring>

using namespace jetbytes;

namespace {

// A page with less room than this leaves the free-space map.
constexpr int LittleRoom = 64;

QByteArray pointerBytes(uint32_t dp)
{
    QByteArray b;
    append32(b, dp);
    return b;
}

}  // namespace

JetTableRows::JetTableRows(JetPageFile &file, const JetTableDef &def) : FFile(file), FDef(def), FLongValues(file, FDef)
{
    for (const JetPhysicalIndex &ix : FDef.indexes)
        FTrees.push_back(std::make_unique<JetIndexTree>(FFile, FDef.tdefPage, ix.root, ix.mapDp));
}

bool JetTableRows::fail(JetFault kind, QString *why, const QString &message) const
{
    FFault = kind;
    if (why)
        *why = message;
    return false;
}

bool JetTableRows::pageFailed(QString *why) const
{
    return fail(JetFault::Damaged, why, FFile.pageError());
}

uint8_t *JetTableRows::change(uint32_t page, QString *why)
{
    uint8_t *p = FFile.writable(page);
    if (!p)
        pageFailed(why);
    return p;
}

JetIndexTree &JetTableRows::tree(size_t index) const { return *FTrees[index]; }

void JetTableRows::invalidate()
{
    JetTableDef fresh;
    if (JetTableDef::read(FFile, FDef.tdefPage, &fresh, nullptr)) {
        fresh.name = FDef.name;
        FDef = fresh;
    }
    FTrees.clear();
    for (const JetPhysicalIndex &ix : FDef.indexes)
        FTrees.push_back(std::make_unique<JetIndexTree>(FFile, FDef.tdefPage, ix.root, ix.mapDp));
    FLongValues.forget();
    FCurrentPage = 0;
    FRoomKnown = false;
    FRoom.clear();
}

bool JetTableRows::checkStructures(QString *why)
{
    if (FChecked)
        return true;
    const QString table = QStringLiteral("table \"%1\": ").arg(FDef.name);
    QString reason;
    if (!JetUsageMap(FFile, FDef.usedMap).check(&reason) || !JetUsageMap(FFile, FDef.freeMap).check(&reason))
        return fail(JetFault::Damaged, why, table + QStringLiteral("its map of pages: ") + reason);
    for (size_t i = 0; i < FDef.indexes.size(); ++i) {
        const JetPhysicalIndex &ix = FDef.indexes[i];
        const uint8_t *root = FFile.page(ix.root);
        if (!root || (root[0] != 0x03 && root[0] != 0x04) || get32(root + 4) != FDef.tdefPage)
            return fail(JetFault::Damaged, why,
                        table + QStringLiteral("the root of index \"%1\" (page %2) is not one of its index pages")
                                    .arg(ix.name)
                                    .arg(ix.root));
        JetUsageMap map(FFile, ix.mapDp);
        if (!map.check(&reason) || !map.contains(ix.root))
            return fail(JetFault::Damaged, why,
                        table + QStringLiteral("the map of pages of index \"%1\" is broken").arg(ix.name));
    }
    for (const JetLongValueMaps &m : FDef.longValueMaps)
        if (!JetUsageMap(FFile, m.usedDp).check(&reason) || !JetUsageMap(FFile, m.freeDp).check(&reason))
            return fail(JetFault::Damaged, why,
                        table + QStringLiteral("the map of long-value pages of column \"%1\": %2")
                                    .arg(FDef.columns[size_t(m.column)].name, reason));
    FChecked = true;
    return true;
}

bool JetTableRows::indexKey(size_t index, const std::vector<Variant> &values, QByteArray *key, bool *none,
                            QString *why) const
{
    const JetPhysicalIndex &ix = FDef.indexes[index];
    key->clear();
    bool allNull = true, anyNull = false;
    for (const JetIndexColumn &k : ix.columns) {
        const JetColumnInfo &c = FDef.columns[size_t(k.column)];
        const Variant &v = values[size_t(k.column)];
        const bool null = v.IsEmptyOrNull() && c.type != jetkey::TypeBoolean;
        allNull = allNull && null;
        anyNull = anyNull || null;
        QString reason;
        if (!jetkey::appendSegment(key, c.type, v, k.descending, &reason))
            return fail(JetFault::Value, why, QStringLiteral("column \"%1\": %2").arg(c.name, reason));
    }
    if (anyNull && ix.required())
        return fail(JetFault::Required, why,
                    QStringLiteral("index \"%1\" requires a value in each of its columns").arg(ix.name));
    *none = allNull && ix.ignoreNulls();
    return true;
}

bool JetTableRows::keyPrefix(size_t index, const std::vector<Variant> &values, QByteArray *key, QString *why) const
{
    const JetPhysicalIndex &ix = FDef.indexes[index];
    key->clear();
    for (size_t i = 0; i < values.size() && i < ix.columns.size(); ++i) {
        const JetColumnInfo &c = FDef.columns[size_t(ix.columns[i].column)];
        QString reason;
        if (!jetkey::appendSegment(key, c.type, values[i], ix.columns[i].descending, &reason))
            return fail(JetFault::Value, why, QStringLiteral("column \"%1\": %2").arg(c.name, reason));
    }
    return true;
}

int JetTableRows::indexOver(const std::vector<int> &columns) const
{
    for (size_t i = 0; i < FDef.indexes.size(); ++i) {
        const JetPhysicalIndex &ix = FDef.indexes[i];
        if (ix.columns.size() != columns.size())
            continue;
        bool all = true;
        for (const JetIndexColumn &k : ix.columns)
            all = all && std::find(columns.begin(), columns.end(), k.column) != columns.end();
        if (all)
            return int(i);
    }
    return -1;
}

bool JetTableRows::checkKeys(const std::vector<Variant> &values, const std::vector<QByteArray> *oldKeys,
                             std::vector<QByteArray> *keys, std::vector<bool> *none, QString *why) const
{
    keys->assign(FDef.indexes.size(), QByteArray());
    none->assign(FDef.indexes.size(), false);
    for (size_t i = 0; i < FDef.indexes.size(); ++i) {
        bool skip = false;
        if (!indexKey(i, values, &(*keys)[i], &skip, why))
            return false;
        (*none)[i] = skip;
        const JetPhysicalIndex &ix = FDef.indexes[i];
        if (skip || !ix.unique() || (oldKeys && (*oldKeys)[i] == (*keys)[i]))
            continue;
        bool allNull = true;
        for (const JetIndexColumn &k : ix.columns)
            allNull = allNull && values[size_t(k.column)].IsEmptyOrNull();
        if (allNull)
            continue;
        bool found = false;
        if (!tree(i).containsKey((*keys)[i], &found, why))
            return fail(JetFault::Damaged, nullptr, QString());
        if (found)
            return fail(JetFault::Duplicate, why, QStringLiteral("the index \"%1\" holds this key already").arg(ix.name));
    }
    return true;
}

bool JetTableRows::rowAt(uint32_t dp, const uint8_t **row, int *size, uint32_t *target, QString *why) const
{
    const auto where = [dp] { return QStringLiteral("row %1 of page %2").arg(dp & 0xFF).arg(dp >> 8); };
    for (int hop = 0; hop < 2; ++hop) {
        const uint8_t *p = FFile.page(dp >> 8);
        int start = 0, end = 0;
        if (!p || p[0] != 0x01 || get32(p + 4) != FDef.tdefPage || !jetrows::rowBounds(p, int(dp & 0xFF), &start, &end))
            return fail(JetFault::Damaged, why,
                        where() + QStringLiteral(" is not a row of table \"%1\"").arg(FDef.name));
        const uint16_t flags = jetrows::slot(p, int(dp & 0xFF));
        const bool deleted = flags & jetrows::Deleted;
        const bool pointer = flags & jetrows::Pointer;
        if (hop == 0 && deleted)
            return fail(JetFault::Damaged, why, where() + QStringLiteral(" is deleted"));
        if (hop == 0 && pointer) {
            if (end - start < 4)
                return fail(JetFault::Damaged, why, where() + QStringLiteral(": pointer row too short"));
            dp = get32(p + start);
            continue;
        }
        if (hop == 1 && pointer)
            return fail(JetFault::Damaged, why, where() + QStringLiteral(": the pointer leads to no row"));
        *row = p + start;
        *size = end - start;
        if (target)
            *target = dp;
        return true;
    }
    return fail(JetFault::Damaged, why, where() + QStringLiteral(": pointer loop"));
}

bool JetTableRows::read(uint32_t dp, std::vector<Variant> *values, QString *why) const
{
    const uint8_t *row = nullptr;
    int size = 0;
    if (!rowAt(dp, &row, &size, nullptr, why))
        return false;
    if (!jetrow::decode(FDef, row, size, FLongValues, values, why))
        return fail(JetFault::Damaged, nullptr, QString());
    return true;
}

bool JetTableRows::rowBytes(uint32_t dp, QByteArray *out, QString *why) const
{
    const uint8_t *row = nullptr;
    int size = 0;
    if (!rowAt(dp, &row, &size, nullptr, why))
        return false;
    out->resize(size);
    std::memcpy(out->data(), row, size_t(size));
    return true;
}

bool JetTableRows::column(const QByteArray &row, size_t column, Variant *value, QString *why) const
{
    if (!jetrow::decodeColumn(FDef, bytes(row), int(row.size()), column, FLongValues, value, why))
        return fail(JetFault::Damaged, nullptr, QString());
    return true;
}

std::vector<uint32_t> JetTableRows::dataPages(bool *readable) const
{
    const JetUsageMap map(FFile, FDef.usedMap);
    std::vector<uint32_t> pages = map.pages();
    if (readable)
        *readable = !map.unreadable();
    std::sort(pages.begin(), pages.end());
    return pages;
}

const uint8_t *JetTableRows::ownDataPage(uint32_t pageNo, bool *readable, QString *why) const
{
    const uint8_t *p = FFile.page(pageNo);
    *readable = p || (pageNo >= FFile.pageCount() && FFile.readFailure().isEmpty());
    if (!*readable) {
        fail(JetFault::Damaged, why,
             FFile.readFailure().isEmpty() ? QStringLiteral("page %1 cannot be read").arg(pageNo) : FFile.readFailure());
        return nullptr;
    }
    return p && p[0] == 0x01 && get32(p + 4) == FDef.tdefPage ? p : nullptr;
}

bool JetTableRows::forEachRow(const std::function<bool(uint32_t)> &visit, QString *why) const
{
    bool mapRead = true;
    const std::vector<uint32_t> pages = dataPages(&mapRead);
    if (!mapRead)
        return pageFailed(why);
    for (const uint32_t pageNo : pages) {
        bool readable = true;
        const uint8_t *p = ownDataPage(pageNo, &readable, why);
        if (!readable)
            return false;
        if (!p)
            continue;
        const int n = jetrows::rowCount(p);
        for (int r = 0; r < n && r < jetrows::MaxRows; ++r) {
            p = FFile.page(pageNo);  // the visit may have let the cache drop it
            if (!p)
                return fail(JetFault::Damaged, why, QStringLiteral("page %1 cannot be read").arg(pageNo));
            if (!(jetrows::slot(p, r) & jetrows::Deleted) && !visit(dataPointer(pageNo, r)))
                return true;
        }
    }
    return true;
}

bool JetTableRows::scan(const std::function<bool(uint32_t, const std::vector<Variant> &)> &callback, QString *why) const
{
    std::vector<Variant> values;
    bool readAll = true;
    const bool walked = forEachRow(
        [&](uint32_t dp) {
            if (!read(dp, &values, why)) {
                readAll = false;
                return false;
            }
            if (!callback(dp, values))
                return false;
            FFile.trim();
            return true;
        },
        why);
    return walked && readAll;
}

bool JetTableRows::noteRoom(uint32_t page, QString *why)
{
    QString reason;
    if (!JetUsageMap(FFile, FDef.freeMap).add(page, &reason))
        return fail(JetFault::Damaged, why, QStringLiteral("table \"%1\": its map of pages with room: %2").arg(FDef.name, reason));
    if (FRoomKnown && page != FCurrentPage && std::find(FRoom.begin(), FRoom.end(), page) == FRoom.end())
        FRoom.push_back(page);
    return true;
}

bool JetTableRows::placeRow(const QByteArray &row, uint16_t flags, uint32_t *dp, QString *why)
{
    // A page that could not be read fails the row (unreadable).
    bool unreadable = false;
    auto tryPage = [&](uint32_t pageNo) {
        const uint8_t *p = FFile.page(pageNo);
        unreadable = !p && FFile.pageUnreadable();
        if (!p || p[0] != 0x01 || get32(p + 4) != FDef.tdefPage || !jetrows::fits(p, int(row.size())))
            return false;
        uint8_t *w = FFile.writable(pageNo);
        unreadable = !w;
        const int r = w ? jetrows::addRow(w, row, flags) : -1;
        if (r < 0)
            return false;
        *dp = dataPointer(pageNo, r);
        FCurrentPage = pageNo;
        return true;
    };
    if (FCurrentPage && tryPage(FCurrentPage))
        return true;
    if (unreadable)
        return pageFailed(why);
    JetUsageMap freeMap(FFile, FDef.freeMap);
    if (FCurrentPage) {
        const uint8_t *p = FFile.page(FCurrentPage);
        if ((!p || jetrows::freeSpace(p) < LittleRoom) && !freeMap.remove(FCurrentPage))
            return fail(JetFault::Damaged, why,
                        QStringLiteral("table \"%1\": its map of pages with room is broken").arg(FDef.name));
        FCurrentPage = 0;
    }
    if (!FRoomKnown) {
        FRoom = freeMap.pages();
        if (freeMap.unreadable())
            return pageFailed(why);
        FRoomKnown = true;
        std::sort(FRoom.begin(), FRoom.end());
    }
    // The pages with room, the highest first; a few tries, then a new page.
    // A page of the map that is neither one of the table's data pages nor a
    // page given back to the file means the map is damaged.
    for (int tries = 0; !FRoom.empty() && tries < 16; ++tries) {
        const uint32_t candidate = FRoom.back();
        const uint8_t *p = FFile.page(candidate);
        if (!p && FFile.pageUnreadable())
            return pageFailed(why);
        const bool ours = p && p[0] == 0x01 && get32(p + 4) == FDef.tdefPage;
        if (!ours) {
            if (!p || get32(p) != 0)
                return fail(JetFault::Damaged, why,
                            QStringLiteral("table \"%1\": its map of pages with room lists page %2, which is not one "
                                           "of its data pages")
                                .arg(FDef.name)
                                .arg(candidate));
            FRoom.pop_back();
            freeMap.remove(candidate);
            continue;
        }
        if (tryPage(candidate))
            return true;
        p = FFile.page(candidate);
        if (unreadable || !p)
            return pageFailed(why);
        FRoom.pop_back();
        if (jetrows::freeSpace(p) < LittleRoom)
            freeMap.remove(candidate);
        else
            FRoom.insert(FRoom.begin(), candidate);  // room for smaller rows: tried again later
    }
    const uint32_t pageNo = FFile.allocate();
    if (pageNo == 0)
        return fail(FFile.lastError().contains(QLatin1String("2 GiB")) ? JetFault::Full : JetFault::Damaged, why,
                    FFile.lastError());
    uint8_t *fresh = change(pageNo, why);
    if (!fresh)
        return false;
    jetrows::initPage(fresh, FDef.tdefPage, false);
    QString reason;
    if (!JetUsageMap(FFile, FDef.usedMap).add(pageNo, &reason) || !freeMap.add(pageNo, &reason))
        return fail(JetFault::Damaged, why, reason);
    if (tryPage(pageNo))
        return true;
    if (unreadable)
        return pageFailed(why);
    return fail(JetFault::Value, why, QStringLiteral("a row of %1 does not fit a page").arg(Counted(row.size(), QStringLiteral("byte"))));
}

bool JetTableRows::insert(const std::vector<Variant> &values, uint32_t *dp, QString *why)
{
    FFault = JetFault::None;
    FFile.trim();
    if (values.size() != FDef.columns.size())
        return fail(JetFault::Value, why,
                    QStringLiteral("%1 for %2").arg(Counted(qint64(values.size()), QStringLiteral("value")), Counted(qint64(FDef.columns.size()), QStringLiteral("column"))));
    if (!checkStructures(why))
        return false;
    std::vector<QByteArray> keys;
    std::vector<bool> none;
    if (!checkKeys(values, nullptr, &keys, &none, why))
        return false;
    thread_local QByteArray row;
    thread_local std::vector<jetrow::LongValuePlace> longs;
    QString reason;
    if (!jetrow::encodeRow(FDef, values, &row, &longs, &reason))
        return fail(JetFault::Value, why, reason);
    if (!jetrow::writeLongValues(FLongValues, &row, longs, &reason))
        return fail(FLongValues.fault() == JetFault::None ? JetFault::Damaged : FLongValues.fault(), why, reason);
    if (!placeRow(row, 0, dp, why))
        return false;
    for (size_t i = 0; i < FDef.indexes.size(); ++i)
        if (!none[i] && !addEntry(i, keys[i], *dp, why))
            return false;
    noteAutoNumber(values);
    ++FDef.rowCount;
    return storeCounters(why);
}

bool JetTableRows::addEntry(size_t index, const QByteArray &key, uint32_t dp, QString *why)
{
    bool newKey = false;
    QString reason;
    if (!tree(index).insert(JetIndexTree::makeEntry(key, dp), &reason, &newKey))
        return fail(JetFault::Damaged, why,
                    QStringLiteral("index \"%1\": %2").arg(FDef.indexes[index].name, reason));
    if (newKey)
        ++FDef.uniqueCounts[index];
    return true;
}

void JetTableRows::noteAutoNumber(const std::vector<Variant> &values)
{
    for (size_t i = 0; i < FDef.columns.size(); ++i)
        if (FDef.columns[i].autoNumber() && !values[i].IsEmptyOrNull())
            FDef.lastAutoNumber = std::max(FDef.lastAutoNumber, values[i].ToInt());
}

bool JetTableRows::releaseMovedRow(uint32_t dp, const uint8_t *header, QString *why)
{
    const int headerRow = int(dp & 0xFF);
    int start = 0, end = 0;
    if (!jetrows::rowBounds(header, headerRow, &start, &end) || end - start < 4)
        return true;
    const uint32_t target = get32(header + start);
    const uint8_t *seen = FFile.page(target >> 8);
    if (!seen && FFile.pageUnreadable())
        return pageFailed(why);
    if (!seen || seen[0] != 0x01 || get32(seen + 4) != FDef.tdefPage)
        return fail(JetFault::Damaged, why,
                    QStringLiteral("row %1 of page %2 points to page %3, which holds no row of table \"%4\"")
                        .arg(headerRow)
                        .arg(dp >> 8)
                        .arg(target >> 8)
                        .arg(FDef.name));
    uint8_t *p = change(target >> 8, why);
    if (!p)
        return false;
    jetrows::deleteRow(p, int(target & 0xFF));
    return noteRoom(target >> 8, why);
}

bool JetTableRows::replaceStoredRow(uint32_t dp, const QByteArray &row, QString *why)
{
    uint8_t *header = change(dp >> 8, why);
    if (!header)
        return false;
    const int headerRow = int(dp & 0xFF);
    const uint16_t flags = jetrows::slot(header, headerRow);
    if (flags & jetrows::Pointer) {
        if (!releaseMovedRow(dp, header, why) || !(header = change(dp >> 8, why)))
            return false;
    }
    if (jetrows::replaceRow(header, headerRow, row, 0))
        return true;
    uint32_t moved = 0;
    if (!placeRow(row, jetrows::Deleted, &moved, why) || !(header = change(dp >> 8, why)))
        return false;
    if (!jetrows::replaceRow(header, headerRow, pointerBytes(moved), jetrows::Pointer))
        return fail(JetFault::Damaged, why,
                    QStringLiteral("row %1 of page %2 cannot hold a pointer").arg(headerRow).arg(dp >> 8));
    return true;
}

bool JetTableRows::update(uint32_t dp, const std::vector<Variant> &values, QString *why)
{
    FFault = JetFault::None;
    FFile.trim();
    if (values.size() != FDef.columns.size())
        return fail(JetFault::Value, why,
                    QStringLiteral("%1 for %2").arg(Counted(qint64(values.size()), QStringLiteral("value")), Counted(qint64(FDef.columns.size()), QStringLiteral("column"))));
    if (!checkStructures(why))
        return false;
    const uint8_t *oldRow = nullptr;
    int oldSize = 0;
    std::vector<Variant> oldValues;
    if (!rowAt(dp, &oldRow, &oldSize, nullptr, why))
        return false;
    if (!jetrow::decode(FDef, oldRow, oldSize, FLongValues, &oldValues, why))
        return fail(JetFault::Damaged, nullptr, QString());
    std::vector<QByteArray> oldKeys(FDef.indexes.size()), keys;
    std::vector<bool> oldNone(FDef.indexes.size()), none;
    for (size_t i = 0; i < FDef.indexes.size(); ++i) {
        bool skip = false;
        QString ignored;
        if (!indexKey(i, oldValues, &oldKeys[i], &skip, &ignored))
            return fail(JetFault::Damaged, why,
                        QStringLiteral("the stored key of the row in index \"%1\": %2").arg(FDef.indexes[i].name, ignored));
        oldNone[i] = skip;
    }
    if (!checkKeys(values, &oldKeys, &keys, &none, why))
        return false;
    QString reason;
    thread_local QByteArray row;
    thread_local std::vector<jetrow::LongValuePlace> longs;
    if (!jetrow::encodeRow(FDef, values, &row, &longs, &reason))
        return fail(JetFault::Value, why, reason);
    if (!rowAt(dp, &oldRow, &oldSize, nullptr, why))
        return false;
    const auto oldLongValues = jetrow::longValueFields(FDef, oldRow, oldSize);
    for (const auto &[column, field] : oldLongValues)
        if (!FLongValues.release(column, bytes(field), int(field.size()), &reason))
            return fail(JetFault::Damaged, why, reason);
    if (!jetrow::writeLongValues(FLongValues, &row, longs, &reason))
        return fail(FLongValues.fault() == JetFault::None ? JetFault::Damaged : FLongValues.fault(), why, reason);
    if (!replaceStoredRow(dp, row, why))
        return false;
    for (size_t i = 0; i < FDef.indexes.size(); ++i) {
        if (oldKeys[i] == keys[i] && oldNone[i] == none[i])
            continue;
        JetIndexTree &t = tree(i);
        if (!oldNone[i] && !t.remove(JetIndexTree::makeEntry(oldKeys[i], dp), &reason))
            return fail(JetFault::Damaged, why,
                        QStringLiteral("index \"%1\": %2").arg(FDef.indexes[i].name, reason));
        if (!none[i] && !addEntry(i, keys[i], dp, why))
            return false;
    }
    noteAutoNumber(values);
    return storeCounters(why);
}

bool JetTableRows::remove(uint32_t dp, QString *why)
{
    FFault = JetFault::None;
    FFile.trim();
    if (!checkStructures(why))
        return false;
    const uint8_t *row = nullptr;
    int size = 0;
    std::vector<Variant> values;
    if (!rowAt(dp, &row, &size, nullptr, why))
        return false;
    if (!jetrow::decode(FDef, row, size, FLongValues, &values, why))
        return fail(JetFault::Damaged, nullptr, QString());
    std::vector<QByteArray> keys(FDef.indexes.size());
    std::vector<bool> none(FDef.indexes.size());
    for (size_t i = 0; i < FDef.indexes.size(); ++i) {
        bool skip = false;
        QString ignored;
        if (!indexKey(i, values, &keys[i], &skip, &ignored))
            return fail(JetFault::Damaged, why,
                        QStringLiteral("the key of the row in index \"%1\": %2").arg(FDef.indexes[i].name, ignored));
        none[i] = skip;
    }
    QString reason;
    for (size_t i = 0; i < FDef.indexes.size(); ++i)
        if (!none[i] && !tree(i).remove(JetIndexTree::makeEntry(keys[i], dp), &reason))
            return fail(JetFault::Damaged, why,
                        QStringLiteral("index \"%1\": %2").arg(FDef.indexes[i].name, reason));
    if (!rowAt(dp, &row, &size, nullptr, why))
        return false;
    for (const auto &[column, field] : jetrow::longValueFields(FDef, row, size))
        if (!FLongValues.release(column, bytes(field), int(field.size()), &reason))
            return fail(JetFault::Damaged, why, reason);
    uint8_t *header = change(dp >> 8, why);
    if (!header)
        return false;
    const int headerRow = int(dp & 0xFF);
    if (jetrows::slot(header, headerRow) & jetrows::Pointer) {
        if (!releaseMovedRow(dp, header, why) || !(header = change(dp >> 8, why)))
            return false;
    }
    jetrows::deleteRow(header, headerRow);
    if (!noteRoom(dp >> 8, why))
        return false;
    if (FDef.rowCount > 0)
        --FDef.rowCount;
    return storeCounters(why);
}

bool JetTableRows::storeCounters(QString *why)
{
    return FDef.storeCounters(FFile) || pageFailed(why);
}

bool JetTableRows::fillIndex(size_t index, QString *why)
{
    FFault = JetFault::None;
    const JetPhysicalIndex &ix = FDef.indexes[index];
    std::vector<QByteArray> entries;
    QString reason;
    bool ok = true;
    if (!scan(
            [&](uint32_t dp, const std::vector<Variant> &values) {
                QByteArray key;
                bool none = false;
                if (!indexKey(index, values, &key, &none, &reason)) {
                    ok = false;
                    return false;
                }
                if (!none)
                    entries.push_back(JetIndexTree::makeEntry(key, dp));
                return true;
            },
            &reason)
        || !ok)
        return fail(FFault == JetFault::None ? JetFault::Damaged : FFault, why, reason);
    std::sort(entries.begin(), entries.end(),
              [](const QByteArray &a, const QByteArray &b) { return JetIndexTree::compare(a, b) < 0; });
    uint32_t distinct = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool same = i > 0 && entries[i].size() == entries[i - 1].size()
                          && std::memcmp(entries[i].constData(), entries[i - 1].constData(),
                                         size_t(entries[i].size() - 4)) == 0;
        if (!same)
            ++distinct;
        else if (ix.unique())
            return fail(JetFault::Duplicate, why,
                        QStringLiteral("the rows hold a key twice, which the unique index \"%1\" cannot take").arg(ix.name));
    }
    for (const QByteArray &e : entries)
        if (!tree(index).insert(e, &reason))
            return fail(JetFault::Damaged, why, QStringLiteral("index \"%1\": %2").arg(ix.name, reason));
    FDef.uniqueCounts[index] = distinct;
    return storeCounters(why);
}

bool JetTableRows::clearIndex(size_t index, QString *why)
{
    const JetPhysicalIndex &ix = FDef.indexes[index];
    JetUsageMap map(FFile, ix.mapDp);
    for (const uint32_t page : map.pages()) {
        if (page == ix.root)
            continue;
        const uint8_t *p = FFile.page(page);
        if (!p && FFile.pageUnreadable())
            return pageFailed(why);
        if (!p || (p[0] != 0x03 && p[0] != 0x04) || get32(p + 4) != FDef.tdefPage)
            continue;
        if (!map.remove(page) || !FFile.release(page))
            return fail(JetFault::Damaged, why,
                        QStringLiteral("index \"%1\": page %2 cannot be given back: %3")
                            .arg(ix.name)
                            .arg(page)
                            .arg(FFile.lastError().isEmpty() ? FFile.pageError() : FFile.lastError()));
    }
    if (!JetIndexTree::makeEmptyLeaf(FFile, ix.root, FDef.tdefPage))
        return pageFailed(why);
    tree(index).invalidate();
    FDef.uniqueCounts[index] = 0;
    return storeCounters(why);
}

bool JetTableRows::rewriteRows(const JetTableDef &before,
                               const std::function<bool(std::vector<Variant> &, QString *)> &convert, QString *why)
{
    FFault = JetFault::None;
    JetLongValues old(FFile, before);
    std::vector<uint32_t> dps;
    if (!forEachRow([&dps](uint32_t dp) { dps.push_back(dp); return true; }, why))
        return false;
    std::vector<Variant> values;
    QString reason;
    for (const uint32_t dp : dps) {
        const uint8_t *row = nullptr;
        int size = 0;
        if (!rowAt(dp, &row, &size, nullptr, why))
            return false;
        if (!jetrow::decode(before, row, size, old, &values, why))
            return fail(JetFault::Damaged, nullptr, QString());
        if (!convert(values, &reason))
            return fail(JetFault::Value, why, reason);
        thread_local QByteArray encoded;
        thread_local std::vector<jetrow::LongValuePlace> longs;
        if (!jetrow::encodeRow(FDef, values, &encoded, &longs, &reason))
            return fail(JetFault::Value, why, reason);
        if (!rowAt(dp, &row, &size, nullptr, why))
            return false;
        for (const auto &[column, field] : jetrow::longValueFields(before, row, size))
            if (!old.release(column, bytes(field), int(field.size()), &reason))
                return fail(JetFault::Damaged, why, reason);
        if (!jetrow::writeLongValues(FLongValues, &encoded, longs, &reason))
            return fail(FLongValues.fault() == JetFault::None ? JetFault::Damaged : FLongValues.fault(), why, reason);
        if (!replaceStoredRow(dp, encoded, why))
            return false;
        noteAutoNumber(values);
        FFile.trim();
    }
    return storeCounters(why);
}
