// Cursor: values and writes (see DaoCursor.h for the edit state machine).
#include "platform/daoengine/DaoCursor.h"

#include "platform/daoengine/DaoCursorShape.h"
#include "platform/daoengine/DaoSeekFilter.h"
#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/DaoRules.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace daoengine {

namespace {

// The AutoNumber a new row of `t` got: its rowid, or the column's value
// where the AutoNumber is a column of its own.
int64_t GivenAutoNumber(DbState &db, const TableDef &t, int64_t rowid)
{
    const int column = t.AutoColumn();
    if (t.autoNumberIsRowid || column < 0)
        return rowid;
    sqlite3_stmt *s = db.conn.Prepare(QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?1")
                                          .arg(QuoteName(t.columns[size_t(column)].name), QuoteName(t.name)));
    StmtUse use(s);
    sqlite3_bind_int64(s, 1, rowid);
    return StepStatement(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : rowid;
}

// The values of the fields written (a copy for the writer's thread), with
// room for `more`.
std::vector<Variant> ValuesOf(const std::vector<Variant> &edit, const std::vector<int> &set, size_t more)
{
    std::vector<Variant> values;
    values.reserve(set.size() + more);
    for (const int i : set)
        values.push_back(edit[size_t(i)]);
    return values;
}

}  // namespace

// ------------------------------------------------------------------ values

void Cursor::RequireCurrent()
{
    // Only a cursor standing on a row passes. A deleted row and every other position raise the
    // no-current-record error.
    CheckOpen();
    if (FAt == At::Row)
        return;
    if (FAt == At::Deleted)
        ThrowJet(kErrNoCurrentRecord);
    ThrowJet(kErrNoCurrentRecord);
}

QString Cursor::FetchSql() const
{
    // Over the whole table the shape's shared fetch text is used. Otherwise the select names only
    // this cursor's fields, in field order, so column i of the result is field i.
    if (WholeTable())
        return Shape().fetchAll;
    QStringList cols;
    const TableDef *t = FDb->catalog->FindTable(FTableName);
    for (const FieldInfo &f : FFields)
        cols << QuoteName(t && f.tableColumn >= 0 && f.tableColumn < int(t->columns.size()) ? t->columns[f.tableColumn].name
                                                                                            : f.sourceField);
    return QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?1").arg(cols.join(QStringLiteral(", ")), QuoteName(FTableName));
}

void Cursor::Scan::Close() noexcept
{
    // The statement is unregistered from its connection before it is finalized. Then every member
    // is reset, so a later ScanHolds or PositionScan finds no scan.
    if (stmt) {
        if (conn)
            conn->RemoveScan(stmt);
        sqlite3_finalize(stmt);
    }
    stmt = nullptr;
    conn = nullptr;
    pos = -1;
    rowid = 0;
}

void Cursor::Scan::Take(Scan &o) noexcept
{
    // The scan moves from `o`. `o` keeps no statement or connection, so its Close leaves the
    // statement now held here alone; o's version and rowid are left as they were.
    conn = o.conn;
    stmt = o.stmt;
    index = std::move(o.index);
    version = o.version;
    pos = o.pos;
    rowid = o.rowid;
    o.conn = nullptr;
    o.stmt = nullptr;
    o.pos = -1;
}

bool Cursor::PositionScan()
{
    // Only a table cursor can use a scan, and only when its key list is loaded and the key at FPos
    // still names FRowid.
    if (FKind != Kind::Table || !FKeysLoaded || FPos < 0 || FPos >= int64_t(FKeys.size()) || FKeys[FPos] != FRowid)
        return false;
    const uint64_t version = Version();
    // The key list must match the current data version. The cursor must cover the whole table,
    // since the scan reads the shape's fields.
    if (FKeysVersion != version || !WholeTable())
        return false;
    // A scan a few rows behind (rows read otherwise meanwhile, as the row
    // kept from a Seek) catches up.
    constexpr int64_t kCatchUp = 16;
    // An existing scan is reused only when it is still stepping, was begun at this version and in
    // this order, and stands behind FPos by at most kCatchUp rows. For example, a scan at pos 10
    // with FPos 14 steps four more rows.
    const bool live = FScan.stmt && sqlite3_stmt_busy(FScan.stmt) && FScan.version == version
                      && FScan.index == FIndexName && FScan.pos < FPos && FPos - FScan.pos <= kCatchUp;
    if (!live) {
        // A scan starts where rows are read in order: at the first row, or
        // at the row after the one read last. In rowid order it starts at
        // the row itself; in an index's order only at the first row.
        if (!(FPos == 0 || (FLastLoadPos == FPos - 1 && FIndexName.isEmpty())))
            return false;
        // A statement is built only when there is none or it was prepared for another index. It is
        // registered with the connection, which Close undoes.
        if (!FScan.stmt || FScan.index != FIndexName) {
            FScan.Close();
            const TableShape &shape = Shape();
            QStringList cols;
            for (const FieldInfo &f : shape.fields)
                cols << QuoteName(f.name);
            // In rowid order the statement starts at a bound rowid. In an index's order it reads
            // from the first row and is stepped up to FPos. Column 0 is always the rowid.
            const QString sql = FIndexName.isEmpty()
                                    ? QStringLiteral("SELECT _rowid_, %1 FROM %2 WHERE _rowid_ >= ?1 ORDER BY _rowid_")
                                          .arg(cols.join(QStringLiteral(", ")), shape.quoted)
                                    : QStringLiteral("SELECT _rowid_, %1 FROM %2 ORDER BY %3")
                                          .arg(cols.join(QStringLiteral(", ")), shape.quoted, OrderBy(false));
            sqlite3_stmt *s = nullptr;
            // The statement is prepared persistent because it lives across many calls; the byte
            // length is twice the UTF-16 length. On failure nothing is kept, and the caller falls
            // back to a keyed fetch.
            if (sqlite3_prepare16_v3(FDb->conn.Handle(), sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT,
                                     &s, nullptr)
                != SQLITE_OK) {
                sqlite3_finalize(s);
                return false;
            }
            FScan.stmt = s;
            FScan.conn = &FDb->conn;
            FScan.index = FIndexName;
            FDb->conn.AddScan(s);
        }
        sqlite3_reset(FScan.stmt);
        if (FIndexName.isEmpty())
            sqlite3_bind_int64(FScan.stmt, 1, FPos > 0 ? FRowid : std::numeric_limits<int64_t>::min());
        FScan.version = version;
        // pos is set one before FPos, so the loop below needs one step to reach the row.
        FScan.pos = FPos - 1;
    }
    int rc;
    // The loop steps until pos reaches FPos. With pos 12 and FPos 14 it steps twice: the
    // increments take pos to 13, then to 14, where the loop stops with row 14 current.
    while ((rc = StepStatement(FScan.stmt)) == SQLITE_ROW && ++FScan.pos < FPos) {
    }
    // The row reached must be FRowid. A different row, or the end of rows, resets the statement
    // and returns false, so the caller reads the row by key instead.
    if (rc != SQLITE_ROW || sqlite3_column_int64(FScan.stmt, 0) != FRowid) {
        sqlite3_reset(FScan.stmt);
        return false;
    }
    // The rowid the scan stands on is recorded for ScanHolds.
    FScan.pos = FPos;
    FScan.rowid = FRowid;
    return true;
}

bool Cursor::ScanHolds(int64_t rowid) const
{
    // True only while the scan is still stepping on this very rowid at the current data version,
    // so its columns can be read directly.
    return FScan.stmt && FScan.rowid == rowid && FScan.version == Version() && sqlite3_stmt_busy(FScan.stmt);
}

bool Cursor::TryLoadRow()
{
    // A row already kept for FRowid needs no reading.
    if (RowKept(FRowid))
        return true;
    // From the scan, column 0 is the rowid, so field i is read from column i+1 and the row is kept
    // under FRowid.
    if (ScanHolds(FRowid) || PositionScan()) {
        FLastLoadPos = FPos;
        std::vector<Variant> row(FFields.size());
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = ReadValue(FScan.stmt, int(i + 1), FFields[i].def.type);
        KeepRow(std::move(row), FRowid);
        return true;
    }
    // FLastLoadPos is noted on the keyed path too, so a read of FPos+1 next may start a
    // rowid-order scan.
    FLastLoadPos = FPos;
    // The keyed fetch binds the rowid as ?1, and here field i is read from column i.
    sqlite3_stmt *s = FDb->conn.Prepare(FetchSql());
    StmtUse use(s);
    sqlite3_bind_int64(s, 1, FRowid);
    const int rc = StepStatement(s);
    // Check sees the step result first. A return of false then means no row stands at this rowid.
    if (rc != SQLITE_ROW) {
        FDb->conn.Check(rc);
        return false;
    }
    FRow.resize(FFields.size());
    for (size_t i = 0; i < FFields.size(); ++i)
        FRow[i] = ReadValue(s, int(i), FFields[i].def.type);
    // FRowRowid and FRowVersion tie FRow to the rowid and data version it was read at.
    FRowRowid = FRowid;
    FRowVersion = Version();
    return true;
}

void Cursor::LoadRow()
{
    // A row that cannot be read becomes the record-deleted error.
    if (!TryLoadRow())
        ThrowJet(kErrRecordDeleted);
}

Variant Cursor::GetValue(int field)
{
    CheckOpen();
    // While an edit is in progress, reads come from the edit buffer, so a value given by SetValue
    // or AppendChunk reads back at once.
    if (FEditMode != 0)
        return FEdit[field];
    // A deleted row is reported as record-deleted here, before RequireCurrent would report no
    // current record.
    if (FAt == At::Deleted)
        ThrowJet(kErrRecordDeleted);
    RequireCurrent();
    // Outside key mode the rows are held in FRows, indexed by position.
    if (!KeyMode())
        return FRows[FPos][field];
    // A row the scan stands on is read field by field, as asked.
    if (!RowKept(FRowid)) {
        if (ScanHolds(FRowid))
            return ReadValue(FScan.stmt, field + 1, FFields[size_t(field)].def.type);
        if (PositionScan()) {
            FLastLoadPos = FPos;
            return ReadValue(FScan.stmt, field + 1, FFields[size_t(field)].def.type);
        }
    }
    // Any other case loads the whole row by key, raising record-deleted if it is gone.
    LoadRow();
    return FRow[field];
}

void Cursor::SetValue(int field, const Variant &value)
{
    CheckOpen();
    if (FEditMode == 0)
        ThrowJet(kErrUpdateWithoutEdit);
    const FieldInfo &f = FFields[field];
    // An AutoNumber field cannot be set while editing an existing row (mode 1). A join field that
    // belongs to no base table cannot be set either. Both raise error 3164; in mode 2 an
    // AutoNumber may be given.
    if ((f.def.IsAutoNumber() && FEditMode == 1) || (JoinMode() && f.base < 0))
        ThrowJet(3164);
    // A value is coerced to the column's type where the field has one, so the buffer holds stored
    // types.
    FEdit[field] = f.def.type ? CoerceToColumn(f.def, value) : value;
    // Only fields marked here are written by Update; unmarked fields stay out of the statement.
    FEditSet[field] = 1;
}

void Cursor::CheckWritable() const
{
    // A read-only cursor over a read-only connection raises the connection's own error. Any other
    // read-only cursor, or one neither in key mode nor over a join, raises read-only-object.
    if (FReadOnly && FDb && FDb->conn.ReadOnly())
        FDb->conn.ThrowReadOnly();
    if (FReadOnly || (!KeyMode() && !JoinMode()))
        ThrowJet(kErrReadOnlyObject);
}

void Cursor::DiscardEdit()
{
    // Mode 0 means no edit, 1 an edit of an existing row, 2 an add. Emptying the buffers makes
    // GetValue read stored rows again.
    FEditMode = 0;
    FEdit.clear();
    FEditSet.clear();
    FChunkStarted.clear();
}

void Cursor::AddNew()
{
    CheckOpen();
    CheckWritable();
    DiscardEdit();
    // Every field starts Null and unset; FChunkStarted tracks AppendChunk per field.
    FEdit.assign(FFields.size(), Variant::Null());
    FEditSet.assign(FFields.size(), 0);
    FChunkStarted.assign(FFields.size(), 0);
    for (size_t i = 0; i < FFields.size(); ++i) {
        const ColumnDef &c = FFields[i].def;
        if (c.IsAutoNumber() && !KeyMode()) {
            // given at the insert
        } else if (c.IsAutoNumber() && FNextAutoVersion == Version()) {
            FEdit[i] = Variant(static_cast<int32_t>(FNextAuto));
            FEditSet[i] = 1;
        } else if (c.IsAutoNumber()) {
            // Jet gives the new row its number at once.
            sqlite3_stmt *s = FDb->conn.Prepare(Shape().nextAuto);
            StmtUse use(s);
            sqlite3_bind_text16(s, 1, FTableName.utf16(), int(FTableName.size() * 2), SQLITE_TRANSIENT);
            if (StepStatement(s) == SQLITE_ROW) {
                FNextAuto = sqlite3_column_int64(s, 0);
                FNextAutoVersion = Version();
                FEdit[i] = Variant(static_cast<int32_t>(FNextAuto));
                FEditSet[i] = 1;
            }
        } else if (!c.defaultValue.isEmpty()) {
            // A default counts as set only when it is not Null, so a Null default leaves the
            // column to the insert.
            FEdit[i] = DefaultValueOf(*FDb, c);
            FEditSet[i] = !FEdit[i].IsNull();
        }
    }
    // FEditAt keeps where the cursor stood when the add began.
    FEditAt = FAt;
    FEditMode = 2;
}

void Cursor::Edit()
{
    CheckOpen();
    CheckWritable();
    DiscardEdit();
    if (JoinMode()) {
        // CurrentPos settles the position first, then RequireCurrent demands a row, and the held
        // row is copied as the starting buffer.
        CurrentPos();
        RequireCurrent();
        FEdit = FRows[size_t(FPos)];
        FEditSet.assign(FFields.size(), 0);
        FChunkStarted.assign(FFields.size(), 0);
        FEditMode = 1;
        return;
    }
    // A table-type cursor's current row that still exists needs no key
    // list: reading it is the check. Otherwise the position decides (a row
    // deleted meanwhile leaves no current record).
    if (!(FKind == Kind::Table && FAt == At::Row && TryLoadRow())) {
        // Otherwise CurrentPos settles the position, RequireCurrent demands a row, and LoadRow
        // reads it or raises record-deleted.
        CurrentPos();
        RequireCurrent();
        LoadRow();
    }
    // The buffer starts as the stored row with nothing marked set, so an Update with no SetValue
    // writes nothing.
    FEdit = FRow;
    FEditSet.assign(FFields.size(), 0);
    FChunkStarted.assign(FFields.size(), 0);
    FEditMode = 1;
}

void Cursor::CancelUpdate()
{
    CheckOpen();
    // Cancelling with no edit in progress is an error, unlike DiscardEdit, which the other calls
    // use freely.
    if (FEditMode == 0)
        ThrowJet(kErrUpdateWithoutEdit);
    DiscardEdit();
}

// Jet's rules on the row, by the definitions as they stand now: on the
// edit buffer itself when it holds the table's columns in order, else on
// the whole row it will make (the stored row with the edits on top).
void Cursor::CheckEdit(const TableDef &t)
{
    if (WholeTable()) {
        CheckRow(*FDb, t, FEdit, FEditSet, FEditMode == 2);
        return;
    }
    // Values and written flags are laid out by table column. Fields without a valid table column
    // are skipped below.
    std::vector<Variant> values(t.columns.size(), Variant::Null());
    std::vector<char> written(t.columns.size(), 0);
    // The stored row is read only when editing an existing row of a table that has a validation
    // rule. In every other case, columns not set stay Null for the check.
    if (FEditMode == 1 && HasRule(t.validationRule)) {
        sqlite3_stmt *s = FDb->conn.Prepare(Shape().fetchAll);
        StmtUse use(s);
        sqlite3_bind_int64(s, 1, FRowid);
        if (StepStatement(s) == SQLITE_ROW)
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = ReadValue(s, int(i), t.columns[i].type);
    }
    for (size_t i = 0; i < FFields.size(); ++i) {
        const int tc = FFields[i].tableColumn;
        // In an edit of an existing row, only fields marked set overlay the stored values. In an
        // add every field's value is placed, and `written` tells which were set.
        if (tc < 0 || tc >= int(values.size()) || (FEditMode == 1 && !FEditSet[i]))
            continue;
        values[size_t(tc)] = FEdit[i];
        written[size_t(tc)] = FEditSet[i];
    }
    CheckRow(*FDb, t, values, written, FEditMode == 2);
}

bool Cursor::MayWriteBehind(const TableDef &t)
{
    const int autoColumn = t.AutoColumn();
    // Writing behind is considered only for a table cursor over a whole, non-virtual table whose
    // connection allows it.
    if (FKind != Kind::Table || t.virtualTable || !WholeTable() || !FDb->conn.MayWriteBehind())
        return false;
    if (FEditMode == 2) {
        // The new row is given the number this cursor knows to be next.
        if (!t.autoNumberIsRowid || autoColumn < 0 || size_t(autoColumn) >= FEdit.size()
            || !FEditSet[size_t(autoColumn)] || FNextAutoVersion != Version() || FEdit[size_t(autoColumn)].IsNull()
            || FEdit[size_t(autoColumn)].ToInt() != FNextAuto)
            return false;
    } else if (!RowKept(FRowid)) {
        return false;  // the row edited is not known to stand
    }
    // Values the writer's thread may read as they are (no object, no
    // reference to another value).
    for (size_t i = 0; i < FEdit.size(); ++i) {
        const uint16_t type = FEdit[i].Type();
        if (FEditSet[i] && (type == VT_DISPATCH || type == VT_UNKNOWN || (type & VT_BYREF)))
            return false;
    }
    TableShape &shape = Shape();
    const uint64_t stamp = FDb->conn.AnyTableStamp();
    // Whether the table allows writing behind is cached in the shape against the connection's
    // stamp of table changes. It is worked out again only when that stamp moves.
    if (shape.behindStamp != stamp) {
        bool ok = true;
        // Any unique or primary index, other than a single-field index on the AutoNumber column,
        // rules writing behind out.
        for (const IndexDef &idx : t.indexes)
            if ((idx.unique || idx.primary)
                && !(autoColumn >= 0 && idx.fields.size() == 1
                     && idx.fields.front().name.compare(t.columns[size_t(autoColumn)].name, Qt::CaseInsensitive) == 0))
                ok = false;
        if (ok) {
            // A table with any trigger rules it out too; ok stays true only when the query finds
            // no row.
            sqlite3_stmt *s = FDb->conn.Prepare(
                QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE"));
            StmtUse use(s);
            sqlite3_bind_text16(s, 1, t.name.utf16(), int(t.name.size() * 2), SQLITE_TRANSIENT);
            const int rc = StepStatement(s);
            FDb->conn.Check(rc);
            ok = rc == SQLITE_DONE;
        }
        shape.behindOk = ok;
        shape.behindStamp = stamp;
    }
    return shape.behindOk;
}

void Cursor::Update()
{
    CheckOpen();
    if (FEditMode == 0)
        ThrowJet(kErrUpdateWithoutEdit);
    CheckWritable();
    if (JoinMode()) {
        UpdateJoin();
        return;
    }
    const TableDef *t = Tbl();
    CheckEdit(*t);
    // The text for this set of fields: this cursor's last of this kind, or
    // the one all cursors over the whole table share.
    const int kind = FEditMode == 2 ? 1 : 0;
    QByteArray &writeKey = FWriteKey[kind];
    QString &writeSql = FWriteSql[kind];
    const qsizetype setSize = qsizetype(FEditSet.size());
    // The cache key is the FEditSet bytes followed by the mode byte. For example, three fields
    // with only the second set, in mode 2, give bytes 0,1,0,2. A match with this cursor's last key
    // reuses its text.
    bool cached = writeKey.size() == setSize + 1 && writeKey.at(setSize) == char(FEditMode)
                  && std::memcmp(writeKey.constData(), FEditSet.data(), size_t(setSize)) == 0;
    QByteArray key;
    if (!cached) {
        key = QByteArray(setSize + 1, Qt::Uninitialized);
        std::memcpy(key.data(), FEditSet.data(), size_t(setSize));
        key[setSize] = char(FEditMode);
    }
    // Only whole-table cursors share texts through the shape, across every such cursor on the
    // table.
    QHash<QByteArray, QString> *shared = WholeTable() ? &Shape().writes : nullptr;
    if (!cached && shared) {
        auto it = shared->constFind(key);
        if (it != shared->constEnd()) {
            writeKey = key;
            writeSql = it.value();
            cached = true;
        }
    }
    QStringList cols, vals;
    // `set` lists the indexes of written fields in field order. Column names are built only when
    // no cached text exists.
    std::vector<int> &set = FWriteSet;
    set.clear();
    for (size_t i = 0; i < FFields.size(); ++i) {
        if (!FEditSet[i])
            continue;
        set.push_back(int(i));
        if (!cached)
            cols << QuoteName(t->columns[FFields[i].tableColumn].name);
    }
    if (FEditMode == 2) {
        QString sql;
        if (cached) {
            sql = writeSql;
        } else if (set.empty()) {
            // An add with no field set inserts the table's defaults.
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteName(t->name));
        } else {
            // Parameters are numbered 1..n in set order, matching the binding below and ValuesOf.
            for (size_t i = 0; i < set.size(); ++i)
                vals << QStringLiteral("?%1").arg(i + 1);
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QuoteName(t->name), cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")));
        }
        if (!cached) {
            if (shared)
                shared->insert(key, sql);
            writeKey = key;
            writeSql = sql;
        }
        int64_t rowid = 0;
        // Written behind, the insert goes to the writer's thread with a copy of the values. The
        // new rowid is taken as the AutoNumber that MayWriteBehind checked.
        if (MayWriteBehind(*t)) {
            // The new row's rowid is the AutoNumber it was given.
            rowid = FEdit[size_t(t->AutoColumn())].ToInt();
            FDb->conn.WriteBehind(FDb->conn.PrepareBehind(sql), ValuesOf(FEdit, set, 0), FStamp);
        } else {
            sqlite3_stmt *s = FDb->conn.Prepare(sql);
            StmtUse use(s);
            for (size_t i = 0; i < set.size(); ++i)
                BindValue(s, int(i + 1), FEdit[set[i]]);
            FDb->conn.Check(StepStatement(s));
            // Otherwise the insert runs here and SQLite reports the rowid.
            rowid = sqlite3_last_insert_rowid(FDb->conn.Handle());
        }
        // These are sampled before TouchWritten, so what was current before the write can be
        // carried to the version after it.
        const bool ownVersion = FNextAutoVersion == Version();
        const bool keysCurrent = FKeysLoaded && FKeysVersion == Version();
        const uint64_t versionBefore = Version();
        TouchWritten();
        NoteInsertInSeekFilters(versionBefore);
        // Without an index the new row goes last in rowid order.
        if (FKind == Kind::Table && keysCurrent && FIndexName.isEmpty()
            && (FKeys.empty() || FKeys.back() < rowid)) {
            // For example, keys 3,7,9 and new rowid 12 give 3,7,9,12 and the list stays current. A
            // rowid of 5 would leave the list at its old version.
            FKeys.push_back(rowid);
            FKeyPosValid = false;
            FKeysVersion = Version();
        }
        // A virtual table (a Jet file's) stores the AutoNumber the new
        // record was given.
        const int autoColumn = t->AutoColumn();
        const bool autoKnown = t->virtualTable && WholeTable() && autoColumn >= 0 && size_t(autoColumn) < FEdit.size()
                               && !FEdit[size_t(autoColumn)].IsNull();
        if (autoColumn >= 0) {
            // FNextAuto moves past the number given: FNextAuto 8 with 10 given makes it 11. It
            // stays valid only if it was valid before the write.
            const int64_t given = autoKnown ? FEdit[size_t(autoColumn)].ToInt() : GivenAutoNumber(*FDb, *t, rowid);
            FNextAuto = std::max(FNextAuto, given + 1);
            FNextAutoVersion = ownVersion ? Version() : 0;
        }
        FLastModified = MakeBookmark(rowid, FFamily);
        // A dynaset appends the new row to its keys and counts it as visited.
        if (FKind == Kind::Dynaset) {
            FKeys.push_back(rowid);
            FKeyPosValid = false;
            FVisited += 1;
        }
        // The row as written (its values already in the columns' types): a
        // read of it needs no query while nothing else is written. Not so
        // where the AutoNumber is not the rowid and not known: the file's
        // triggers give it. A Jet file's Yes/No field is never Null.
        if (WholeTable() && (t->autoNumberIsRowid || autoColumn < 0 || autoKnown)) {
            if (t->autoNumberIsRowid && autoColumn >= 0 && size_t(autoColumn) < FEdit.size())
                FEdit[size_t(autoColumn)] = Variant(static_cast<int32_t>(rowid));
            if (t->virtualTable)
                for (size_t i = 0; i < FEdit.size() && i < t->columns.size(); ++i)
                    if (t->columns[i].type == dao::dbBoolean && FEdit[i].IsNull())
                        FEdit[i] = Variant(false);
            // FEdit is moved into the kept row; DiscardEdit below clears what remains.
            KeepRow(std::move(FEdit), rowid);
        }
    } else {
        // An update with nothing set writes nothing, but still records the last-modified bookmark
        // and may keep the row.
        if (!set.empty()) {
            if (!cached) {
                QStringList assigns;
                for (size_t i = 0; i < set.size(); ++i)
                    assigns << QStringLiteral("%1=?%2").arg(cols[int(i)]).arg(i + 1);
                writeSql = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_=?%3")
                               .arg(QuoteName(t->name), assigns.join(QStringLiteral(", ")))
                               .arg(set.size() + 1);
                writeKey = key;
                if (shared)
                    shared->insert(key, writeSql);
            }
            if (MayWriteBehind(*t)) {
                // Written behind, the rowid is appended after the field values, matching the ?n+1
                // in the text.
                std::vector<Variant> values = ValuesOf(FEdit, set, 1);
                values.push_back(Variant(static_cast<int64_t>(FRowid)));
                FDb->conn.WriteBehind(FDb->conn.PrepareBehind(writeSql), std::move(values), FStamp);
            } else {
                sqlite3_stmt *s = FDb->conn.Prepare(writeSql);
                StmtUse use(s);
                for (size_t i = 0; i < set.size(); ++i)
                    BindValue(s, int(i + 1), FEdit[set[i]]);
                sqlite3_bind_int64(s, int(set.size() + 1), FRowid);
                FDb->conn.Check(StepStatement(s));
                // No row changed means no row with this rowid stands.
                if (sqlite3_changes(FDb->conn.Handle()) == 0)
                    ThrowJet(kErrRecordDeleted);
            }
            const bool keysCurrent = FKeysLoaded && FKeysVersion == Version();
            // The next AutoNumber stays known through an update of our own
            // that leaves the AutoNumber alone.
            const int autoColumn = t->AutoColumn();
            bool autoKept = FNextAutoVersion == Version();
            // Setting the AutoNumber column, or a field with no table column, loses the known next
            // AutoNumber.
            for (size_t i = 0; i < FFields.size() && autoKept; ++i)
                autoKept = !FEditSet[i] || (FFields[i].tableColumn != autoColumn && FFields[i].tableColumn >= 0);
            TouchWritten();
            if (autoKept)
                FNextAutoVersion = Version();
            if (FKind == Kind::Table) {
                // The order holds while no field of the index changed.
                bool orderKept = keysCurrent;
                for (const int ci : IdxFields())
                    orderKept = orderKept && (ci < 0 || !FEditSet[size_t(ci)]);
                if (orderKept)
                    FKeysVersion = Version();
                else
                    FPos = -2;
            }
        }
        FLastModified = MakeBookmark(FRowid, FFamily);
        // The edited row is kept only when the buffer holds a value for every field.
        if (WholeTable() && FEdit.size() == FFields.size())
            KeepRow(std::move(FEdit), FRowid);
    }
    DiscardEdit();
}

void Cursor::Delete()
{
    CheckOpen();
    CheckWritable();
    // Any edit in progress is dropped first.
    DiscardEdit();
    if (JoinMode()) {
        DeleteJoin();
        return;
    }
    const int64_t pos = CurrentPos();
    RequireCurrent();
    // The shape's deleteRow text is bound with the rowid; no row changed means record-deleted.
    sqlite3_stmt *s = FDb->conn.Prepare(Shape().deleteRow);
    StmtUse use(s);
    sqlite3_bind_int64(s, 1, FRowid);
    FDb->conn.Check(StepStatement(s));
    if (sqlite3_changes(FDb->conn.Handle()) == 0)
        ThrowJet(kErrRecordDeleted);
    // Sampled before TouchWritten; a cursor that is not a table cursor counts as current.
    const bool current = FKind != Kind::Table || FKeysVersion == Version();
    TouchWritten();
    // The key at pos is erased only while it still names this rowid. For example, keys 3,7,9 at
    // pos 1 for rowid 7 give 3,9.
    if (pos >= 0 && pos < int64_t(FKeys.size()) && FKeys[pos] == FRowid) {
        FKeys.erase(FKeys.begin() + pos);
        FKeyPosValid = false;
        if (current)
            FKeysVersion = Version();
    }
    if (FKind != Kind::Table && FVisited > 0)
        --FVisited;
    FAt = At::Deleted;
    // FPos stays at the deleted row's index (at least 0), so it now points at the row after it,
    // with the cursor marked Deleted.
    FPos = std::max<int64_t>(pos, 0);
}

// ------------------------------------------------------- dynasets over joins

namespace {

QString Folded(const QString &n)
{
    return n.toCaseFolded();
}

}  // namespace

void Cursor::FindBases()
{
    // The tables the fields come from, in the order they first appear.
    QStringList tables;
    for (const FieldInfo &f : FFields)
        if (!f.sourceTable.isEmpty() && f.tableColumn >= 0 && !tables.contains(f.sourceTable, Qt::CaseInsensitive))
            tables << f.sourceTable;
    // Each table must be read once: the statement's table and index cursors
    // name the tables it reads, its plan how many reads there are; a table
    // read twice (a self-join, or a subquery over it) could not tell its
    // rows apart, so then nothing is written.
    const QString sql = Refine(FSql, FRefinements);
    QSet<QString> read;
    {
        Statement code(FDb->conn, QStringLiteral("EXPLAIN ") + sql);
        Statement owner(FDb->conn, QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE rootpage=?1"));
        while (StepStatement(code) == SQLITE_ROW) {
            // EXPLAIN lists opcode in column 1, p2 in column 3 and p3 in column 4. Only OpenRead
            // on database 0 counts, and its p2 is a root page.
            if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(code, 1)), "OpenRead") != 0
                || sqlite3_column_int(code, 4) != 0)
                continue;
            sqlite3_reset(owner);
            // The root page is mapped through sqlite_master, whose tbl_name gives the table for an
            // index's page as well as a table's.
            sqlite3_bind_int64(owner, 1, sqlite3_column_int64(code, 3));
            if (StepStatement(owner) == SQLITE_ROW)
                read.insert(Folded(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(owner, 0)))));
        }
    }
    int reads = 0;
    {
        Statement plan(FDb->conn, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        while (StepStatement(plan) == SQLITE_ROW) {
            const QString detail = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
            // Each SCAN or SEARCH line of the plan is one read. A join of two tables gives two
            // reads and two names, which agree. A self-join gives two reads but one name, so no
            // base is found.
            reads += detail.startsWith(QLatin1String("SCAN ")) || detail.startsWith(QLatin1String("SEARCH "));
        }
    }
    if (reads != read.size())
        return;
    for (const QString &name : std::as_const(tables)) {
        const TableDef *t = FDb->catalog->FindTable(name);
        if (!t || !read.contains(Folded(t->name)))
            continue;
        // The fields of each of its columns (a column given twice is ambiguous).
        QHash<QString, int> fieldOf;
        bool twice = false;
        for (size_t i = 0; i < FFields.size(); ++i) {
            const FieldInfo &f = FFields[i];
            if (f.tableColumn < 0 || f.sourceTable.compare(t->name, Qt::CaseInsensitive) != 0)
                continue;
            const QString key = Folded(t->columns[size_t(f.tableColumn)].name);
            twice = twice || fieldOf.contains(key);
            fieldOf.insert(key, int(i));
        }
        if (twice)
            continue;
        // The primary key, or else a unique index, all of whose fields are here.
        std::vector<int> keyFields;
        // The first pass looks at primary indexes and the second at unique ones. The search stops
        // at the first index all of whose fields are among the cursor's fields.
        for (int pass = 0; pass < 2 && keyFields.empty(); ++pass)
            for (const IndexDef &d : t->indexes) {
                if (pass == 0 ? !d.primary : !d.unique)
                    continue;
                std::vector<int> k;
                for (const IndexFieldDef &x : d.fields)
                    if (fieldOf.contains(Folded(x.name)))
                        k.push_back(fieldOf.value(Folded(x.name)));
                if (!d.fields.empty() && k.size() == d.fields.size()) {
                    keyFields = k;
                    break;
                }
            }
        if (keyFields.empty())
            continue;
        // Each field of this table's columns records its base number, which FieldUpdatable and
        // UpdateJoin read.
        const int base = int(FBases.size());
        FBases.push_back({t->name, keyFields});
        for (const int i : fieldOf)
            FFields[size_t(i)].base = base;
    }
    // The "many" side: the first table whose key no two rows share.
    for (size_t b = 0; b < FBases.size() && FManyBase < 0; ++b) {
        QSet<QString> keys;
        bool unique = true;
        for (const auto &row : FRows) {
            QString k;
            // A key's values are joined as text with a U+0001 separator, so rows compare as
            // strings. The first base whose keys never repeat across FRows becomes FManyBase.
            for (const Variant &v : BaseKey(int(b), row))
                k += v.DebugString() + QChar(1);
            unique = unique && !keys.contains(k);
            keys.insert(k);
        }
        if (unique)
            FManyBase = int(b);
    }
}

std::vector<Variant> Cursor::BaseKey(int base, const std::vector<Variant> &row) const
{
    std::vector<Variant> key;
    // The values of the base's key fields, in key order, taken from a held row.
    for (const int i : FBases[size_t(base)].keyFields)
        key.push_back(row[size_t(i)]);
    return key;
}

bool Cursor::FieldUpdatable(int field) const
{
    if (FReadOnly)
        return false;
    // In key mode every field is updatable. Over a join, only fields that belong to a base are.
    return KeyMode() || (field >= 0 && field < int(FFields.size()) && FFields[size_t(field)].base >= 0);
}


namespace {

QString KeyCondition(const TableDef &t, const std::vector<int> &columns, int firstParameter)
{
    QStringList parts;
    for (size_t k = 0; k < columns.size(); ++k)
        parts << QStringLiteral("%1 IS ?%2").arg(QuoteName(t.columns[size_t(columns[k])].name)).arg(firstParameter + int(k));
    return parts.join(QStringLiteral(" AND "));
}

}  // namespace

// A base table as the catalogue has it now, and the columns of its key.
const TableDef *Cursor::BaseTable(int base, std::vector<int> *keyColumns) const
{
    // The table is looked up by name on each call, and a missing table raises object-invalid. Key
    // fields are then mapped to the table's column indexes.
    const TableDef *t = FDb->catalog->FindTable(FBases[size_t(base)].table);
    if (!t)
        ThrowJet(kErrObjectInvalid);
    keyColumns->clear();
    for (const int i : FBases[size_t(base)].keyFields)
        keyColumns->push_back(FFields[size_t(i)].tableColumn);
    return t;
}

void Cursor::NoteInsertInSeekFilters(uint64_t versionBefore)
{
    // A cursor without FStamp leaves the filters alone.
    if (!FStamp)
        return;
    TableShape &shape = Shape();
    for (SeekFilter &f : shape.seekFilters) {
        // Only filters current before the insert can be carried forward, and each of those is
        // first marked stale.
        if (!f.Current(versionBefore))
            continue;
        f.version = 0;  // stale, unless the new row's text is known
        const Variant *written = nullptr;
        // The first field mapped to the filter's column gives the value, and only if that field
        // was set.
        for (size_t i = 0; i < FFields.size(); ++i)
            if (FFields[i].tableColumn == f.column) {
                if (FEditSet[i])
                    written = &FEdit[i];
                break;
            }
        // A column the insert left out holds whatever default SQLite gives.
        if (!written)
            continue;
        if (written->Type() == VT_BSTR) {
            // A text without a hash cannot equal a sought text with one.
            uint64_t hash = 0;
            // A text with a hash is added to the filter, and a failed Add leaves the filter stale.
            // A text with no hash changes nothing it holds.
            if (SeekFilter::TextKey(written->RawString(), &hash) && !f.Add(hash))
                continue;  // too many: abandoned
        } else if (!written->IsNull()) {
            continue;
        }
        f.version = Version();
    }
}

// Each table whose fields were set is written on its own, by the key the
// record held: its stored row with the edits on top is checked by the
// table's rules, then changed; a new record adds a row to the one table
// its fields were set for.
void Cursor::UpdateJoin()
{
    const bool adding = FEditMode == 2;
    std::vector<int> touched;
    // `touched` lists each base with a field set, once each, in field order.
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FEditSet[i] && FFields[i].base >= 0
            && std::find(touched.begin(), touched.end(), FFields[i].base) == touched.end())
            touched.push_back(FFields[i].base);
    // An add with no field set goes to the many side.
    if (adding && touched.empty() && FManyBase >= 0)
        touched.push_back(FManyBase);
    // An add must touch exactly one base table.
    if (adding && touched.size() != 1)
        ThrowJet(kErrReadOnlyObject);
    // The held record is copied before writing, because the loop below rewrites rows of FRows,
    // this one included, while later bases still need its old keys.
    const std::vector<Variant> original = adding ? std::vector<Variant>() : FRows[size_t(FPos)];
    for (const int b : touched) {
        std::vector<int> keyColumns;
        const TableDef *t = BaseTable(b, &keyColumns);
        const size_t n = t->columns.size();
        std::vector<Variant> values(n, Variant::Null());
        std::vector<char> written(n, 0);
        if (!adding) {
            // The stored row is read by the key the record held; no row means record-deleted.
            Statement read(FDb->conn, QStringLiteral("SELECT * FROM %1 WHERE %2")
                                          .arg(QuoteName(t->name), KeyCondition(*t, keyColumns, 1)));
            const std::vector<Variant> key = BaseKey(b, original);
            for (size_t k = 0; k < key.size(); ++k)
                BindValue(read, int(k + 1), key[k]);
            if (StepStatement(read) != SQLITE_ROW)
                ThrowJet(kErrRecordDeleted);
            // Columns are read up to the smaller of the table's and the result's count.
            for (size_t c = 0; c < n && int(c) < sqlite3_column_count(read); ++c)
                values[c] = ReadValue(read, int(c), t->columns[c].type);
        }
        std::vector<int> set;  // fields written
        for (size_t i = 0; i < FFields.size(); ++i) {
            if (FFields[i].base != b || !FEditSet[i])
                continue;
            values[size_t(FFields[i].tableColumn)] = FEdit[i];
            written[size_t(FFields[i].tableColumn)] = 1;
            set.push_back(int(i));
        }
        // The table's rules are checked on the whole resulting row before this base is written.
        CheckRow(*FDb, *t, values, written, adding);
        QStringList cols;
        for (const int i : set)
            cols << QuoteName(t->columns[size_t(FFields[size_t(i)].tableColumn)].name);
        QString sql;
        if (adding) {
            QStringList marks;
            for (size_t k = 0; k < set.size(); ++k)
                marks << QStringLiteral("?%1").arg(k + 1);
            sql = set.empty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteName(t->name))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(QuoteName(t->name), cols.join(QStringLiteral(", ")),
                                         marks.join(QStringLiteral(", ")));
        } else {
            QStringList assigns;
            for (qsizetype k = 0; k < cols.size(); ++k)
                assigns << QStringLiteral("%1=?%2").arg(cols[k]).arg(k + 1);
            // The key parameters follow the set values. Two fields set and a one-column key give
            // SET A=?1, B=?2 WHERE K IS ?3.
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(QuoteName(t->name), assigns.join(QStringLiteral(", ")),
                           KeyCondition(*t, keyColumns, int(set.size()) + 1));
        }
        Statement write(FDb->conn, sql);
        for (size_t k = 0; k < set.size(); ++k)
            BindValue(write, int(k + 1), FEdit[size_t(set[k])]);
        if (!adding) {
            const std::vector<Variant> key = BaseKey(b, original);
            for (size_t k = 0; k < key.size(); ++k)
                BindValue(write, int(set.size() + k + 1), key[k]);
        }
        FDb->conn.Check(StepStatement(write));
        if (!adding && sqlite3_changes(FDb->conn.Handle()) == 0)
            ThrowJet(kErrRecordDeleted);
        if (adding) {
            // The new row's AutoNumber, where the record shows it.
            const int64_t rowid = sqlite3_last_insert_rowid(FDb->conn.Handle());
            for (size_t i = 0; i < FFields.size(); ++i)
                if (FFields[i].base == b && FFields[i].def.IsAutoNumber())
                    FEdit[i] = Variant(int32_t(GivenAutoNumber(*FDb, *t, rowid)));
        }
        FDb->conn.Touch();
        // Every record showing this row shows the change.
        if (!adding) {
            const std::vector<Variant> key = BaseKey(b, original);
            // Rows are matched on the original key, so every held record sharing this base row
            // gets the written values.
            for (auto &row : FRows)
                if (BaseKey(b, row) == key)
                    for (const int i : set)
                        row[size_t(i)] = FEdit[size_t(i)];
        }
    }
    if (adding) {
        // A new record is appended to FRows with the next id from FNextRowId, and that id becomes
        // the last-modified bookmark.
        FRows.push_back(FEdit);
        FRowIds.push_back(FNextRowId++);
        FVisited += 1;
        FLastModified = MakeBookmark(FRowIds.back(), FFamily);
    } else {
        FLastModified = MakeBookmark(FRowIds[size_t(FPos)], FFamily);
    }
    DiscardEdit();
}

void Cursor::DeleteJoin()
{
    const int64_t pos = CurrentPos();
    RequireCurrent();
    // Only the many side's row is deleted, by its key. Without a many side the record cannot be
    // deleted.
    if (FManyBase < 0)
        ThrowJet(kErrReadOnlyObject);
    std::vector<int> keyColumns;
    const TableDef *t = BaseTable(FManyBase, &keyColumns);
    Statement del(FDb->conn, QStringLiteral("DELETE FROM %1 WHERE %2").arg(QuoteName(t->name), KeyCondition(*t, keyColumns, 1)));
    const std::vector<Variant> key = BaseKey(FManyBase, FRows[size_t(pos)]);
    for (size_t k = 0; k < key.size(); ++k)
        BindValue(del, int(k + 1), key[k]);
    FDb->conn.Check(StepStatement(del));
    if (sqlite3_changes(FDb->conn.Handle()) == 0)
        ThrowJet(kErrRecordDeleted);
    FDb->conn.Touch();
    // The record leaves FRows and FRowIds together. FPos keeps its index, which now holds the next
    // record, and the cursor is marked Deleted.
    FRows.erase(FRows.begin() + pos);
    FRowIds.erase(FRowIds.begin() + pos);
    if (FVisited > 0)
        --FVisited;
    FAt = At::Deleted;
    FPos = pos;
}

// ------------------------------------------------------------------ chunks

int32_t Cursor::FieldSize(int field)
{
    // Null counts as 0 bytes. Text of type 12 counts two bytes per UTF-16 unit, other text its
    // length: "abc" is 6 for type 12 and 3 otherwise.
    const Variant v = GetValue(field);
    if (v.IsNull())
        return 0;
    if (v.IsByteArray())
        return int32_t(v.RawBytes().size());
    if (v.Type() == VT_BSTR)
        return int32_t(FFields[field].def.type == 12 ? v.RawString().size() * 2 : v.RawString().size());
    // Any other value counts the size of its byte form.
    return int32_t(v.ToBytes().size());
}

Variant Cursor::GetChunk(int field, int32_t offset, int32_t bytes)
{
    // A negative offset or byte count is an invalid argument.
    if (offset < 0 || bytes < 0)
        ThrowJet(kErrInvalidArgument);
    const ColumnDef &c = FFields[field].def;
    // Only types 11, 12, 9 and 0 can be read in chunks.
    if (c.type != 11 && c.type != 12 && c.type != 9 && c.type != 0)
        ThrowJet(kErrInvalidOperation);
    // Outside an edit in key mode, types 11 and 9 are read from the stored row through SQLite's
    // incremental blob API, opened read-only (flag 0).
    if (FEditMode == 0 && KeyMode() && (c.type == 11 || c.type == 9)) {
        // Long binary values are read in place, without loading the row.
        RequireCurrent();
        const TableDef *t = Tbl();
        sqlite3_blob *blob = nullptr;
        const QByteArray col = t->columns[FFields[field].tableColumn].name.toUtf8();
        if (sqlite3_blob_open(FDb->conn.Handle(), "main", t->name.toUtf8().constData(), col.constData(), FRowid, 0,
                              &blob) == SQLITE_OK) {
            const int size = sqlite3_blob_bytes(blob);
            Variant out = Variant::Null();
            // A 100-byte value read at offset 90 for 20 bytes gives 10 bytes. An offset at or past
            // the end gives Null.
            if (offset < size) {
                const int n = std::min<int64_t>(bytes, int64_t(size) - offset);
                QByteArray buf(n, Qt::Uninitialized);
                if (sqlite3_blob_read(blob, buf.data(), n, offset) == SQLITE_OK)
                    out = Variant(buf);
            }
            sqlite3_blob_close(blob);
            return out;
        }
        // If the blob cannot be opened, the value is read the usual way below.
        sqlite3_blob_close(blob);
    }
    const Variant v = GetValue(field);
    if (v.IsNull())
        return Variant::Null();
    // Otherwise the value's whole byte form is sliced; mid stops at the end.
    const QByteArray all = v.ToBytes();
    if (offset >= all.size())
        return Variant::Null();
    return Variant(all.mid(offset, bytes));
}

void Cursor::AppendChunk(int field, const Variant &value)
{
    CheckOpen();
    if (FEditMode == 0)
        ThrowJet(kErrUpdateWithoutEdit);
    const ColumnDef &c = FFields[field].def;
    // Only types 11, 12 and 9 take appended chunks.
    if (c.type != 11 && c.type != 12 && c.type != 9)
        ThrowJet(kErrInvalidOperation);
    QByteArray piece;
    try {
        // A value that cannot turn into bytes raises a conversion error.
        piece = value.IsNull() ? QByteArray() : value.ToBytes();
    } catch (const EVariantError &) {
        ThrowJet(kErrConversion);
    }
    QByteArray all;
    // The first chunk after AddNew or Edit replaces the field's value, and later ones append to
    // it.
    if (FChunkStarted[field] && !FEdit[field].IsNull())
        all = FEdit[field].ToBytes();
    all += piece;
    FChunkStarted[field] = 1;
    // For type 12 the bytes are read back as UTF-16, two per unit. A trailing odd byte is dropped
    // by the division: 7 bytes give 3 units.
    if (c.type == 12)
        FEdit[field] = Variant(QString::fromUtf16(reinterpret_cast<const char16_t *>(all.constData()), all.size() / 2));
    else
        FEdit[field] = Variant(all);
    FEditSet[field] = 1;
}

}  // namespace daoengine
