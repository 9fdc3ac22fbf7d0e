// JetTableRows: the rows of one Jet 4 table, read and changed with every index
// of the table, its usage maps and its counters kept.
//
// A row is named by the data pointer of its slot (page << 8 | row), which
// never changes while the row lives: a row that grows beyond its page is
// moved, its slot then holding a 4-byte pointer (slot flag 0x4000) to the
// new place, whose slot is flagged 0x8000 so that scans pass it by.
//
// New rows go to the page last filled, else to a page of the free-space
// map with room (pages where rows were deleted join it), else to a new data
// page (header 01 01, owner the table definition), which joins the
// used-pages and free-space maps; a page left with little room leaves the
// free-space map.
//
// Index rules: an index marked "ignore Nulls" takes no entry for a row
// whose key columns are all Null; a required or primary index refuses a
// Null key column; a unique or primary index refuses a second row with
// the same key bytes unless all its key columns are Null.
//
// Failures. Everything a caller can cause (a value that does not fit, a
// duplicate or missing key) is found before the first page changes. A
// failure after that (a damaged structure, a full file) leaves pages half
// changed: the caller rolls the pages back to a mark made before (and calls
// invalidate()). fault() tells the kind of the last failure. Before its
// first change a table checks the structures a write touches (its usage
// maps, index roots and long-value maps).
//
// Counters (row count, last AutoNumber, unique keys per index) go to the
// definition page with every change.
//
// May call: JetPageFile, JetTableDef, JetRowCodec, JetLongValue,
// JetIndexTree, JetKey, JetUsageMap.
#pragma once

#include "platform/daoengine/jet/JetFault.h"
#include "platform/daoengine/jet/JetIndexTree.h"
#include "platform/daoengine/jet/JetLongValue.h"
#include "platform/daoengine/jet/JetTableDef.h"
#include "platform/ole/Variant.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class JetPageFile;

class JetTableRows
{
public:
    JetTableRows(JetPageFile &file, const JetTableDef &def);
    JetTableRows(const JetTableRows &) = delete;
    JetTableRows &operator=(const JetTableRows &) = delete;

    const JetTableDef &def() const { return FDef; }
    JetFault fault() const { return FFault; }

    // The pointer of every live row in page order, until visit answers
    // false; false (and *why) when a data page cannot be read.
    bool forEachRow(const std::function<bool(uint32_t dp)> &visit, QString *why) const;
    // Every live row in page order, with the pointer that names it.
    bool scan(const std::function<bool(uint32_t dp, const std::vector<Variant> &)> &row, QString *why) const;
    bool read(uint32_t dp, std::vector<Variant> *values, QString *why) const;
    // The data pages the table's map lists, ascending; *readable (when
    // given) false when a page of the map could not be read.
    std::vector<uint32_t> dataPages(bool *readable = nullptr) const;
    // One of those pages: its bytes when it is a data page of this table;
    // nullptr when it is not (a map may name pages the table no longer
    // uses, or pages past the end of the file), and then false and *why
    // when the file could not give it: a page never to be passed over.
    const uint8_t *ownDataPage(uint32_t pageNo, bool *readable, QString *why) const;
    // The bytes of the live row a pointer names (a moved row followed).
    bool rowBytes(uint32_t dp, QByteArray *row, QString *why) const;
    // One column (position in def().columns) of a row's bytes.
    bool column(const QByteArray &row, size_t column, Variant *value, QString *why) const;

    bool insert(const std::vector<Variant> &values, uint32_t *dp, QString *why);
    bool update(uint32_t dp, const std::vector<Variant> &values, QString *why);
    bool remove(uint32_t dp, QString *why);
    int32_t lastAutoNumber() const { return FDef.lastAutoNumber; }
    // The row count, AutoNumber and unique counts to the definition page;
    // false when the page cannot be read.
    bool storeCounters(QString *why = nullptr);
    // The pages changed under the table (a rollback): what was read from
    // them is read again.
    void invalidate();
    // The table's name changed (its design is the file's).
    void rename(const QString &name) { FDef.name = name; }

    JetIndexTree &tree(size_t index) const;
    // The key of a row for an index; *none when the row takes no entry.
    bool indexKey(size_t index, const std::vector<Variant> &values, QByteArray *key, bool *none,
                  QString *why) const;
    // The key of the leading `count` columns of an index for the values
    // given (in the index's column order), flag bytes included.
    bool keyPrefix(size_t index, const std::vector<Variant> &values, QByteArray *key, QString *why) const;
    // The physical index whose columns are exactly `columns` (positions,
    // in any order), else -1.
    int indexOver(const std::vector<int> &columns) const;

    // Design changes (JetDesign). Fills an empty tree from the rows: the
    // keys checked first (a unique index holding a key twice, a required
    // one a Null: refused before the tree changes), its unique-key count
    // set.
    bool fillIndex(size_t index, QString *why);
    // Every tree page of an index but its root back to the file, the root
    // an empty leaf again.
    bool clearIndex(size_t index, QString *why);
    // Writes every row again in this definition, its values read in
    // `before` (the definition the rows were written in) and passed
    // through `convert` (false: refused, *why set); long values of the
    // old rows released, the rows keep their pointers.
    bool rewriteRows(const JetTableDef &before,
                     const std::function<bool(std::vector<Variant> &values, QString *why)> &convert, QString *why);

private:
    bool fail(JetFault kind, QString *why, const QString &message) const;
    bool checkStructures(QString *why);
    bool rowAt(uint32_t dp, const uint8_t **row, int *size, uint32_t *target, QString *why) const;
    bool placeRow(const QByteArray &row, uint16_t flags, uint32_t *dp, QString *why);
    bool replaceStoredRow(uint32_t dp, const QByteArray &row, QString *why);
    // The moved row the pointer row dp (its page `header`) names, deleted.
    bool releaseMovedRow(uint32_t dp, const uint8_t *header, QString *why);
    bool noteRoom(uint32_t page, QString *why);
    // A page to change, or nullptr and a failure saying why it cannot be had.
    uint8_t *change(uint32_t page, QString *why);
    // The failure of a page the file could not give (JetPageFile::pageError).
    bool pageFailed(QString *why) const;
    bool addEntry(size_t index, const QByteArray &key, uint32_t dp, QString *why);
    void noteAutoNumber(const std::vector<Variant> &values);
    bool checkKeys(const std::vector<Variant> &values, const std::vector<QByteArray> *oldKeys,
                   std::vector<QByteArray> *keys, std::vector<bool> *none, QString *why) const;

    JetPageFile &FFile;
    JetTableDef FDef;
    JetLongValues FLongValues;
    std::vector<std::unique_ptr<JetIndexTree>> FTrees;
    uint32_t FCurrentPage = 0;
    bool FRoomKnown = false;
    std::vector<uint32_t> FRoom;  // pages that may take a row, the next to try last
    bool FChecked = false;
    mutable JetFault FFault = JetFault::None;
};
