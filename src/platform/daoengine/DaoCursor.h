// Cursor: the row position, the key list, the edit buffer and the writes of
// one recordset (DaoCursor.cpp opens, DaoCursorMove.cpp moves,
// DaoCursorSeek.cpp seeks and finds, DaoCursorEdit.cpp reads the values and
// writes).
//
// May call: DaoCatalog, DaoRules, DaoStorage, DaoErrors, JetSql (default values and
// Find criteria), DaoInterfaces (DAO's constants only), platform/ole.
//
// Two row sources. Key-list cursors (table-type recordsets, and dynasets
// whose columns all come from one table) keep the rowids of their rows and
// read each row live from the table; a bookmark holds the rowid. Row-list
// cursors (snapshots, and dynasets over SQL that is not one table's) hold
// the rows themselves; a bookmark holds the row's number. A row-list
// dynaset over joined tables writes the tables whose key (primary key, or
// a unique index) it holds, each row of such a table found by its key:
// their fields can be edited (others refuse with 3164), a new record adds
// a row to one of them, and Delete removes the row of the "many" table,
// the one whose key no two records share. Grouped, combined or distinct
// rows, and tables read twice (self-joins), are not written.
//
// Position. FAt is BOF, EOF, Row or Deleted. BOF and EOF are both true when
// there are no rows. Row: the current row is FRowid (key list) or FPos (row
// list). Deleted: the current row was deleted through this cursor; there is
// no current row, its fields read as 3167, MoveNext goes to the row that
// followed it and MovePrevious to the one before. A current row deleted
// through another recordset or SQL turns Deleted the same way when a move
// looks it up in the reloaded key list (its fields read as 3167 until then),
// also when Seek or a bookmark made it current before any key list was read.
// Any other read or write of the current row in BOF, EOF or Deleted raises
// 3021.
//
// Key list of a table-type cursor: ordered by the current Index (then
// rowid), or by rowid without one; reloaded lazily when the connection's
// data version has moved (any write through any recordset or SQL of the
// database, a rollback), so rows added through another recordset are seen.
// Seek, Bookmark and Update set FRowid without loading the list; its
// position is looked up when a Move needs it. A dynaset's list is fixed
// when it opens; rows it adds are appended, rows it deletes removed; a row
// deleted by someone else reads as 3167.
//
// Bookmarks stay valid for the life of the cursor and its clones while the
// row exists; a bookmark of a deleted row is refused with 3159 (table) or
// reads as 3167 (dynaset), and so is a bookmark of any other recordset.
//
// Edit mode: None --AddNew--> Add --Update/CancelUpdate--> None;
// None --Edit--> InProgress --Update/CancelUpdate--> None. A move, Seek or
// Bookmark write during an edit discards it. Update of an added row leaves
// the row that was current before AddNew current; LastModified is the
// bookmark of the row just written.
#pragma once

#include "platform/daoengine/DaoCatalog.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace daoengine {

class SeekFilter;

// The SQL of the AutoNumber a new row of table `t` (quoted for SQL as
// `quoted`) gets, its name bound to ?1.
QString NextAutoNumberSql(const TableDef *t, const QString &quoted);

class Cursor
{
public:
    enum class Kind { Table = 1, Dynaset = 2, Snapshot = 4 };

    struct FieldInfo {
        QString name;
        ColumnDef def;         // type 0 = as the value comes
        int tableColumn = -1;  // column of the source table
        QString sourceTable;
        QString sourceField;
        bool computed = false;  // an expression typed by the translator
        int base = -1;  // dynasets over joins: the table whose row holds it (-1: read-only)
    };

    // A table-type recordset, or a dynaset/snapshot of a whole table.
    static std::unique_ptr<Cursor> OpenTable(const DbStatePtr &db, const QString &table, Kind kind, bool readOnly);
    // A filter and a sort applied on top of a row source: SQLite's
    // condition and ORDER BY list over the source's field names (either
    // may be empty).
    struct Refinement {
        QString where;
        QString orderBy;
    };
    // A dynaset or snapshot over SQLite SQL (already translated), with the
    // refinements applied in order on top of it. A column that is not a
    // table's column takes its type from `columnTypes` (the translator's, by
    // position) where that is known, else from its values.
    static std::unique_ptr<Cursor> OpenQuery(const DbStatePtr &db, const QString &sql, const QString &name,
                                             Kind kind, bool readOnly, const std::vector<Variant> &params = {},
                                             const std::vector<Refinement> &refinements = {},
                                             const std::vector<int16_t> &columnTypes = {});
    // A snapshot of rows given (the List methods' results).
    static std::unique_ptr<Cursor> OfRows(const DbStatePtr &db, const QString &name, std::vector<FieldInfo> fields,
                                          std::vector<std::vector<Variant>> rows);
    std::unique_ptr<Cursor> Clone() const;
    // A new dynaset or snapshot over this cursor's rows as its SQL (and
    // parameters) give them, with `r` on top: its WHERE, joins and computed
    // fields stay; the table is never read in their place.
    std::unique_ptr<Cursor> Refined(const Refinement &r, Kind kind, bool readOnly) const;

    Kind GetKind() const { return FKind; }
    const QString &Name() const { return FName; }
    const std::vector<FieldInfo> &Fields() const { return FFields; }
    const TableDef *Table() const;
    // Position of a field by name (case-insensitive) or number; 3265.
    int FieldIndex(const Variant &item) const;
    bool Updatable() const { return !FReadOnly; }
    // Whether a field can be written: every field of an updatable
    // recordset over one table; over joins, those of a table whose key is
    // in the recordset.
    bool FieldUpdatable(int field) const;

    bool IsBOF();
    bool IsEOF();
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Move(int32_t rows);
    int32_t RecordCount();
    int32_t AbsolutePosition();
    void SetAbsolutePosition(int32_t pos);
    float PercentPosition();
    void SetPercentPosition(float pct);
    QByteArray Bookmark();
    void SetBookmark(const QByteArray &b);
    QByteArray LastModified() const;
    void Requery();

    QString IndexName() const { return FIndexName; }
    void SetIndex(const QString &name);
    void Seek(const QString &comparison, const std::vector<Variant> &keys);
    bool NoMatch() const { return FNoMatch; }
    // Find family: 0 first, 1 last, 2 next, 3 previous.
    void Find(int how, const QString &criteria);

    Variant GetValue(int field);
    void SetValue(int field, const Variant &value);
    int16_t EditMode() const { return FEditMode; }
    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();

    int32_t FieldSize(int field);
    Variant GetChunk(int field, int32_t offset, int32_t bytes);
    void AppendChunk(int field, const Variant &value);

private:
    enum class At { BOF, EOF_, Row, Deleted };

    Cursor() = default;
    bool KeyMode() const { return FTableName.size() > 0; }
    bool JoinMode() const { return !FBases.empty(); }
    // Dynasets over joins: finds the tables whose key fields the rows hold.
    void FindBases();
    // A base table's key values in a row.
    std::vector<Variant> BaseKey(int base, const std::vector<Variant> &row) const;
    const TableDef *BaseTable(int base, std::vector<int> *keyColumns) const;
    void UpdateJoin();
    void DeleteJoin();
    void CheckOpen() const;
    void EnsureKeys();
    void ReloadKeys();
    int64_t Count() const;
    bool IsEmpty();
    int FieldIndexOf(const QString &name) const;  // -1 when absent
    const IndexDef *Idx() const;
    // The positions among the cursor's fields of the current index's
    // fields, in the index's order (-1 for one the cursor lacks).
    const std::vector<int> &IdxFields() const;
    void GoTo(int64_t pos);
    int64_t CurrentPos();  // position of the current row (EnsureKeys first)
    int64_t PlaceOfGone() const;  // where the current row, deleted elsewhere, stood
    // Keeps the current row's values in the current index, read from
    // `count` columns from firstColumn on of `s` (all from there when
    // count < 0) (Seek and bookmarks position by key).
    void KeepCurrentKey(sqlite3_stmt *s, int firstColumn, int count = -1);
    // The row just read or written is row `rowid` as it stands now.
    void KeepRow(std::vector<Variant> row, int64_t rowid);
    bool RowKept(int64_t rowid) const;
    void RequireCurrent();
    void LoadRow();
    bool TryLoadRow();  // false when the row is gone
    void DiscardEdit();
    void CheckWritable() const;
    TableDef *Tbl() const;      // 3420 when the table is gone
    TableDef *FindTbl() const;  // null when the table is gone
    // The table's shared SQL texts and field list (key-list cursors).
    TableShape &Shape() const;
    bool WholeTable() const;  // the fields are the table's columns in order
    void CheckEdit(const TableDef &t);
    QString OrderBy(bool reverse) const;
    QString FetchSql() const;
    // The version of what this cursor reads: its table's for a key-list
    // cursor, else the connection's.
    uint64_t Version() const { return FStamp ? FDb->conn.TableVersion(FStamp) : FDb->conn.DataVersion(); }
    // The write of the edit in progress may be written behind (Connection::
    // MayWriteBehind) when nothing but the disk or memory can fail it: a
    // table cursor over the whole of an SQLite table of ours without
    // triggers (relations, numbering) and without a unique index other
    // than on the AutoNumber alone; a new row given the number this cursor
    // knows to be next of an AutoNumber that is the rowid; an edited row
    // read or written by this cursor since the table was last written.
    bool MayWriteBehind(const TableDef &t);
    // Takes note of a write to this cursor's table (and, where relations
    // cascade from it, to every table).
    void TouchWritten();
    // Seek "=" on an index of one text field: true when the table certainly
    // has no row whose `column` holds `key` (DaoSeekFilter.h). The filter
    // is built once enough Seeks have gone to SQLite since it was current.
    bool SeekRuledOut(const TableDef &t, TableShape &shape, int column, const Variant &key);
    void BuildSeekFilter(const TableDef &t, const TableShape &shape, SeekFilter &f);
    // After a row was added: the filters of the table that were current at
    // `versionBefore` take in its text and stay current.
    void NoteInsertInSeekFilters(uint64_t versionBefore);
    // The state of a Seek that found nothing.
    void SeekMissed();

    DbStatePtr FDb;
    // The tables the cursor reads, in use while it lives (their design
    // stays as it is: Catalog::UseTable); a copy uses them again.
    struct Uses {
        DbState *db = nullptr;
        QStringList tables;
        Uses() = default;
        Uses(const Uses &o) : db(o.db), tables(o.tables) { Take(); }
        Uses &operator=(const Uses &o)
        {
            if (this != &o) {
                Drop();
                db = o.db;
                tables = o.tables;
                Take();
            }
            return *this;
        }
        ~Uses() { Drop(); }
        void Add(DbState &d, const QString &table);
        void Take();
        void Drop() noexcept;
    };
    Uses FUses;
    uint32_t FFamily = 0;  // shared with clones: their bookmarks are interchangeable
    Kind FKind = Kind::Dynaset;
    QString FName;
    bool FReadOnly = false;
    std::vector<FieldInfo> FFields;
    QHash<QString, int> FFieldByName;   // case-folded names
    QHash<QString, int> FFieldExact;    // names as declared
    // Names resolved before, by the address of their characters: callers
    // pass the same name objects again and again, and a slot keeps its
    // text alive, so an equal address and length is the same name.
    struct NameSlot {
        QString name;
        int index = -1;
    };
    static constexpr size_t kNameSlots = 32;
    mutable NameSlot FNameSlots[kNameSlots];
    // The last UPDATE ([0]) and INSERT ([1]) text by the set of fields
    // written (the set, then the edit mode), and the next AutoNumber while
    // no one else wrote.
    QByteArray FWriteKey[2];
    QString FWriteSql[2];
    std::vector<int> FWriteSet;  // the fields of the write in progress
    int64_t FNextAuto = 0;
    uint64_t FNextAutoVersion = 0;

    // A table read in the order of its key list, row after row, is read by
    // one statement of the cursor's own stepping along (not by a query per
    // row): while the table stays as it was when the statement started and
    // the statement was not reset (Connection::ResetScans), the next row it
    // gives is the row at the next position. Copies start without one.
    struct Scan {
        Connection *conn = nullptr;
        sqlite3_stmt *stmt = nullptr;
        QString index;         // the order it steps in
        uint64_t version = 0;  // the table's version it started at
        int64_t pos = -1;      // the key-list position of its last row
        int64_t rowid = 0;     // and that row's rowid
        Scan() = default;
        Scan(const Scan &) {}
        Scan &operator=(const Scan &o)
        {
            if (this != &o)
                Close();
            return *this;
        }
        Scan(Scan &&o) noexcept { Take(o); }
        Scan &operator=(Scan &&o) noexcept
        {
            if (this != &o) {
                Close();
                Take(o);
            }
            return *this;
        }
        ~Scan() { Close(); }
        void Close() noexcept;
        void Take(Scan &o) noexcept;
    };
    Scan FScan;
    int64_t FLastLoadPos = -2;  // the position of the row read last
    // Steps the scan onto the current row (at FPos); false when it cannot.
    bool PositionScan();
    // The scan stands on that row, as the table is now.
    bool ScanHolds(int64_t rowid) const;

    // The last Seek's text and the columns of its keys (see Seek).
    struct SeekPlan {
        std::shared_ptr<TableShape> shape;
        QString index;
        QString cmp;
        size_t keys = 0;
        bool wholeRow = false;
        QString sql;
        std::vector<int> columns;     // of the keys given
        std::vector<int> keyColumns;  // of every field of the index
        bool keysInRow = false;       // the text reads only the row, which holds the key
        bool filtered = false;        // "=" on one text field of SQLite's own table (SeekRuledOut)
    };
    SeekPlan FSeekPlan;

    // key-list cursors
    QString FTableName;
    bool FWholeTable = false;  // opened on the table itself, every column
    uint64_t *FStamp = nullptr;  // the table's stamp in the connection
    mutable TableDef *FTbl = nullptr;
    mutable uint64_t FTblGeneration = 0;
    mutable std::shared_ptr<TableShape> FShape;
    mutable uint64_t FShapeGeneration = 0;
    QString FIndexName;
    // Idx() and IdxFields() while the catalog's generation stands.
    mutable const IndexDef *FIdx = nullptr;
    mutable uint64_t FIdxGeneration = 0;
    mutable std::vector<int> FIdxFields;
    std::vector<int64_t> FKeys;
    QHash<int64_t, int64_t> FKeyPos;
    bool FKeyPosValid = false;
    bool FKeysLoaded = false;
    uint64_t FKeysVersion = 0;
    int64_t FRowid = 0;
    // The key list before the last reload, kept until the current row is
    // looked up in the new one: if someone else deleted that row, the rows
    // that followed it there tell where it stood (FGonePos: its position
    // in that list, or below 0 when not known).
    std::vector<int64_t> FGoneKeys;
    int64_t FGonePos = -1;
    // The values in the current index of row FCurKeyRowid, when Seek or a
    // bookmark made it current: where it stood once it is gone.
    std::vector<Variant> FCurKey;
    int64_t FCurKeyRowid = 0;
    std::vector<Variant> FRow;
    int64_t FRowRowid = 0;
    uint64_t FRowVersion = 0;
    int64_t FCountCache = -1;
    uint64_t FCountVersion = 0;

    // row-list cursors (and dynasets over SQL)
    std::vector<std::vector<Variant>> FRows;
    // Dynasets over joins: a number per row for its bookmark (rows deleted
    // through the dynaset leave it, so positions move), and the tables
    // written through it: their key fields, and which of them is the
    // "many" side whose row a record is (Delete removes it).
    std::vector<int64_t> FRowIds;
    int64_t FNextRowId = 0;
    struct Base {
        QString table;
        std::vector<int> keyFields;
    };
    std::vector<Base> FBases;
    int FManyBase = -1;
    QString FSql;
    std::vector<Variant> FParams;
    std::vector<int16_t> FColumnTypes;
    std::vector<Refinement> FRefinements;

    At FAt = At::BOF;
    int64_t FPos = -1;
    int64_t FVisited = 0;  // dynaset/snapshot RecordCount: rows reached so far
    bool FNoMatch = false;
    QByteArray FLastModified;

    int16_t FEditMode = 0;
    std::vector<Variant> FEdit;
    std::vector<char> FEditSet;
    std::vector<char> FChunkStarted;
    At FEditAt = At::BOF;
};

}  // namespace daoengine
