// What the parts of the cursor (DaoCursor.cpp: opening, fields;
// DaoCursorMove.cpp: key lists, moves, bookmarks; DaoCursorSeek.cpp: the
// index, Seek, Find; DaoCursorEdit.cpp: values and writes) share: the
// per-table shape, the bookmark format and the Seek condition. Internal to
// the cursor.
//
// May call: DaoCursor, DaoCatalog.
#pragma once

#include "platform/daoengine/DaoCursor.h"
#include "platform/daoengine/DaoSeekFilter.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace daoengine {

// What the cursors of one table share while its definition stands: the
// field list and the SQL texts, built once instead of on every call.
struct TableShape {
    QString quoted;  // the table's name quoted for SQL
    std::vector<Cursor::FieldInfo> fields;
    QHash<QString, int> fieldByName;
    QHash<QString, int> fieldExact;
    QString fetchAll;   // every column of one row by rowid
    QString firstRow;   // the first rowid
    QString rowExists;  // 1 when a rowid is there
    QString anyRow;     // 1 when the table has a row
    QString count;
    QString nextAuto;
    QString deleteRow;
    QHash<QString, QString> keyLists;  // by index name ("" for rowid order)
    QHash<QString, QString> seeks;     // by index name, comparison and key count
    QHash<QByteArray, QString> writes; // by the fields written and the edit mode
    bool cascades = false;  // a relation cascades changes of its rows to another table
    // By column: the texts Seek "=" need not look for (see Cursor::SeekRuledOut).
    std::vector<SeekFilter> seekFilters;
    // Whether the table lets an insert be written behind (see
    // Cursor::MayWriteBehind), as of the connection's AnyTableStamp
    // `behindStamp` (0: not known).
    uint64_t behindStamp = 0;
    bool behindOk = false;
};

// A bookmark: the row's key (8 bytes, little-endian) and the number of the
// recordset family that made it (4 bytes), so another recordset's bookmark
// is refused.
constexpr int kBookmarkSize = 12;
QByteArray MakeBookmark(int64_t key, uint32_t family);
// The key of a bookmark of this family; 3159 for any other bytes.
int64_t BookmarkKey(const QByteArray &b, uint32_t family);

// The condition of a Seek on the first `n` fields of `idx` against the
// parameters ?1..?n, in the index's order: a descending field flips the
// operator.
QString SeekWhere(const IndexDef &idx, const QString &cmp, size_t n);

// `sql` with the refinements wrapped around it, innermost first.
QString Refine(QString sql, const std::vector<Cursor::Refinement> &refinements);

}  // namespace daoengine
