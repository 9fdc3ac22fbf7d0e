// Metadata catalogue: Jet's table, column, index, query, relation and
// property definitions that SQLite does not keep, stored in engine-owned
// tables of the same file; and the value rules of a column's DAO type.
//
// May call: DaoStorage, DaoErrors, platform/ole (Variant).
//
// A table is described by SQLite's schema plus, where the engine made it,
// rows of the catalogue tables (see DefineCatalogTables). Tables made by
// other means are described by their declared SQLite types. Catalogue
// tables are hidden from TableDefs.
#pragma once

#include "platform/daoengine/DaoStorage.h"
#include "platform/ole/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace daoengine {

struct ColumnDef {
    QString name;
    int16_t type = 10;  // dbText
    int32_t size = 255;
    int32_t attributes = 2;  // dbVariableField
    bool required = false;
    bool allowZeroLength = false;
    QString defaultValue;
    QString validationRule;
    QString validationText;

    bool IsAutoNumber() const { return (attributes & 16) != 0; }
    bool IsText() const { return type == 10 || type == 12; }
};

struct IndexFieldDef {
    QString name;
    bool descending = false;
};

struct IndexDef {
    QString name;      // Jet's name, unique within the table
    QString sqlName;   // SQLite's name of the index ("" for the autonumber key)
    std::vector<IndexFieldDef> fields;
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool required = false;
    bool foreign = false;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    QString validationRule;
    QString validationText;
    double dateCreated = 0;
    double lastUpdated = 0;
    // The AutoNumber column (if any) is SQLite's rowid; otherwise it is a
    // column of its own, numbered as Catalog::NumberApart describes (or,
    // in a virtual table, by the table itself).
    bool autoNumberIsRowid = false;
    // A virtual table of the catalogue's module (the rows of a Jet file
    // written in place): it has no SQLite indexes or triggers; its rows,
    // keys and relations are the module's.
    bool virtualTable = false;
    // A linked table: a table of another database (`connect` ";DATABASE=
    // path", `sourceTable` its name there), read and written through the
    // link (DaoLinks.h); its columns and indexes are the other table's. A
    // link whose database or table cannot be reached has no columns, and
    // linkError (with its number) says why.
    bool linked = false;
    QString connect;
    QString sourceTable;
    int linkErrorNumber = 0;
    QString linkError;

    // Throws why a link cannot be reached (nothing for one that can, or a
    // table that is no link).
    void CheckReachable() const
    {
        if (linked && linkErrorNumber)
            ThrowJetText(linkErrorNumber, linkError);
    }
    int ColumnIndex(const QString &name) const;  // -1 when absent
    const IndexDef *FindIndex(const QString &name) const;
    int AutoColumn() const;
};

struct QueryDefRec {
    QString name;
    QString sql;
    double dateCreated = 0;
    double lastUpdated = 0;
};

struct RelationRec {
    QString name;
    QString table;
    QString foreignTable;
    int32_t attributes = 0;
    QStringList fields;
    QStringList foreignFields;
};

// The SQLite column type and collation for a DAO type.
QString SqlTypeOf(const ColumnDef &c);
bool IsValidFieldType(int16_t type);
int32_t DefaultSizeOf(int16_t type);

// A value converted to the column's type, as it will be stored: Null stays
// Null; throws JetFailure 3421 (impossible), 3349 (overflow), 3163 (text
// longer than Size, unless checkSize is false: a key sought that is longer
// simply matches nothing).
Variant CoerceToColumn(const ColumnDef &c, const Variant &v, bool checkSize = true);
// Binds a coerced value (Booleans -1/0, dates and currency as numbers).
void BindValue(sqlite3_stmt *s, int index, const Variant &v);
// Reads a stored value as the column's Variant kind.
Variant ReadValue(sqlite3_stmt *s, int col, int16_t type);
// Reads the value of an expression as its Jet type where the value is one
// (a whole number in the type's range, a number in the range of dates),
// else as it comes: an expression typed Long whose sum outgrew a Long
// comes back as a larger number, not cut.
Variant ReadComputedValue(sqlite3_stmt *s, int col, int16_t type);
// A value SQLite hands a function or virtual table, by its storage class
// (whole numbers as Long where they fit).
Variant ReadSqliteValue(sqlite3_value *v);
// DAO type guessed from a value read from a result column without metadata.
int16_t TypeOfDeclared(const QString &declType);

class Catalog;

// The storage of the tables of a database that SQLite does not hold (the
// virtual tables of a Jet file written in place, DaoJetStore.h): the
// catalogue has it make each change of such a table's design there first
// (it throws JetFailure to refuse), then describes the change in its own
// tables and declares the table to SQLite anew. Tables made while a
// storage is set are its tables.
class ITableStorage
{
public:
    virtual ~ITableStorage() = default;
    // The SQLite module of the storage's tables.
    virtual QString Module() const = 0;
    virtual void CreateTable(const TableDef &def) = 0;  // its columns and indexes
    virtual void DropTable(const TableDef &t) = 0;
    virtual void RenameTable(const TableDef &t, const QString &name) = 0;
    // The table's columns become `columns`: from[i] is the position in
    // t.columns of the column the i-th one was (its values kept, converted
    // to the new type and size), -1 for a new column. Additions, removals,
    // renames and changes of type or size, in one.
    virtual void ChangeColumns(const TableDef &t, const std::vector<ColumnDef> &columns,
                               const std::vector<int> &from) = 0;
    virtual void AddIndex(const TableDef &t, const IndexDef &index) = 0;
    virtual void DropIndex(const TableDef &t, const IndexDef &index) = 0;
    virtual void RenameIndex(const TableDef &t, const IndexDef &index, const QString &name) = 0;
    virtual void AddRelation(const RelationRec &r) = 0;
    virtual void DeleteRelation(const RelationRec &r) = 0;
    // A linked table (TableDef::linked: its name, connect and sourceTable)
    // kept in the storage's catalogue: added, removed, renamed.
    virtual void AddLink(const TableDef &link) = 0;
    virtual void DropLink(const TableDef &link) = 0;
    virtual void RenameLink(const TableDef &link, const QString &name) = 0;
    // The rules of the table and its columns (Required, AllowZeroLength,
    // DefaultValue, ValidationRule, ValidationText) become those of t.
    virtual void SetRules(const TableDef &t) = 0;
    // A change the storage does not hold (queries and other properties):
    // refused with the reason.
    [[noreturn]] virtual void Refuse(const QString &what) = 0;
};

// The linked tables of a database as SQLite sees them (DaoLinks.h).
class ILinkedTables
{
public:
    virtual ~ILinkedTables() = default;
    // Gives the link `t` (its name, connect and sourceTable set) the columns
    // and indexes of the table it stands for and declares it to SQLite;
    // throws JetFailure when that database or table cannot be reached
    // (3024, 3044, 3011, ...).
    virtual void Attach(TableDef &t) = 0;
    // Its SQLite table goes.
    virtual void Detach(const QString &name) = 0;
};

class Catalog
{
public:
    explicit Catalog(Connection &conn) : FConn(conn) {}

    // Tables made from now on are virtual tables of this SQLite module
    // (CREATE VIRTUAL TABLE name USING module), their indexes only
    // described.
    void SetVirtualModule(const QString &module) { FVirtualModule = module; }
    // From now on every change of the design of a virtual table, and every
    // new table, goes through the storage first (see ITableStorage).
    void SetStorage(ITableStorage *storage) { FStorage = storage; }
    // Linked tables are described and declared by `links` (a database
    // without one shows its links unreachable).
    void SetLinks(ILinkedTables *links) { FLinks = links; }

    // Creates the catalogue tables when missing (writable files only).
    void EnsureTables();
    // Reads the whole schema.
    void Load();

    const std::vector<std::unique_ptr<TableDef>> &Tables() const { return FTables; }
    // Moves on with every change of a table's definition (and every
    // reload, as after a rollback): what was derived from the tables'
    // definitions under another generation is stale.
    uint64_t Generation() const { return FGeneration; }
    TableDef *FindTable(const QString &name) const;
    static bool IsHiddenTable(const QString &name);
    // Jet's system tables the engine shows (DaoSystemTables.h); no table
    // of the catalogue may take their names.
    static bool IsSystemTableName(const QString &name);

    void CreateTable(const TableDef &def);
    void DropTable(const QString &name);
    void RenameTable(const QString &oldName, const QString &newName);
    void AddColumn(const QString &table, const ColumnDef &col);
    void UpdateColumn(const QString &table, const ColumnDef &col);
    // Changes of a table's columns, each all or nothing (DaoCatalogDesign.cpp).
    // A column in a relation stays (3303), one in an index is not dropped
    // (3280), the last one is not dropped (3219).
    void DropColumn(const QString &table, const QString &column);
    void RenameColumn(const QString &table, const QString &column, const QString &name);  // 3367
    // A new type and size: every value converted (3421 and nothing changed
    // for one that cannot be; 3022 when a unique index would then hold a
    // key twice).
    void ChangeColumnType(const QString &table, const QString &column, int16_t type, int32_t size);
    void RenameIndex(const QString &table, const QString &index, const QString &name);
    void SetTableValidation(const QString &table, const QString &rule, const QString &text);
    void AddIndex(const QString &table, const IndexDef &idx);
    void DropIndex(const QString &table, const QString &name);
    // Numbers the AutoNumber column of `table`, a column of its own (not
    // the rowid, so the rows keep the order they were loaded in), after
    // `lastGiven`: a row added without a number gets the one after the
    // last given, a row added with one greater than that moves the count
    // on. The count is kept in __dao_autonumbers.
    void NumberApart(const QString &table, int64_t lastGiven);

    // A linked table (def.linked, with its connect and sourceTable): made
    // (3010 when the name is taken; what ILinkedTables::Attach throws), and
    // its design read again (with a new connect when one is given).
    // DropTable and RenameTable remove and rename a link, not the table it
    // stands for; other changes of its design are refused (3611).
    void CreateLink(const TableDef &def);
    void RefreshLink(const QString &name, const QString &connect);
    // A link no TableDef shows: a table of another database that SQL names
    // (IN 'path'), found by FindTable under its SQLite name; kept across
    // reloads, replaced by a link of the same name.
    void KeepExternal(const TableDef &def);
    // A link the storage holds already (a Jet file's, at its open): its
    // row, no more; Load() attaches it.
    void KeepLink(const TableDef &link);

    // Tables with an open recordset: their design is not changed while it
    // is open (3211).
    void UseTable(const QString &name);
    void ReleaseTable(const QString &name);

    const std::vector<QueryDefRec> &Queries() const { return FQueries; }
    const QueryDefRec *FindQuery(const QString &name) const;
    void SaveQuery(const QueryDefRec &q);
    void DeleteQuery(const QString &name);

    const std::vector<RelationRec> &Relations() const { return FRelations; }
    void AddRelation(const RelationRec &r);
    void DeleteRelation(const QString &name);

    // User-defined properties of an object ("" for the database itself,
    // "T:<table>", "F:<table>.<field>", "Q:<query>").
    struct PropertyRec {
        QString name;
        int16_t type = 10;
        Variant value;
    };
    std::vector<PropertyRec> Properties(const QString &owner) const;
    void SetProperty(const QString &owner, const PropertyRec &p);
    void DeleteProperty(const QString &owner, const QString &name);

private:
    void WriteColumns(const TableDef &def);
    void MarkForeignIndexes();
    void LoadTable(const QString &name);

    // The storage of `t`'s design, when not SQLite's own.
    ITableStorage *StorageOf(const TableDef *t) const { return t && t->virtualTable && !t->linked ? FStorage : nullptr; }
    // The table whose design is about to change: 3265 (or `missing`) when
    // there is none, 3027 read-only, 3611 a link, 3211 in use (unless the
    // change is a relation's, which goes with it).
    TableDef *ForDesign(const QString &table, int missing = kErrItemNotFound, bool relation = false);
    // Runs a change of the design under a savepoint: a failure takes it
    // back whole and reads the catalogue again.
    void Atomically(const std::function<void()> &change);
    // The table copied anew with `columns` (from[i]: the old column the
    // i-th comes from, -1 for none), its values converted, its indexes and
    // triggers made again (SQLite's own tables).
    // (An AutoNumber that cannot stay one loses the attribute in `columns`.)
    void Rebuild(TableDef &t, std::vector<ColumnDef> &columns, const std::vector<int> &from);
    void ChangeColumns(TableDef &t, std::vector<ColumnDef> columns, const std::vector<int> &from);
    // The catalogue's rows of an index, of every index of a table (those
    // there before go), of a relation.
    void WriteIndex(const QString &table, const IndexDef &d);
    void WriteIndexes(const TableDef &t);
    void WriteRelation(const RelationRec &r);
    void LoadLinks();
    // Declares a virtual table to SQLite anew (its columns changed).
    void Redeclare(const QString &table);

    Connection &FConn;
    QString FVirtualModule;
    ITableStorage *FStorage = nullptr;
    ILinkedTables *FLinks = nullptr;
    QHash<QString, int> FInUse;  // open recordsets by case-folded table name
    std::vector<std::unique_ptr<TableDef>> FTables;
    std::vector<std::unique_ptr<TableDef>> FExternal;
    std::vector<QueryDefRec> FQueries;
    std::vector<RelationRec> FRelations;
    uint64_t FGeneration = 1;
    // The tables by name (as stored, and case-folded), for FGeneration.
    mutable QHash<QString, TableDef *> FByName;
    mutable QHash<QString, TableDef *> FByFoldedName;
    mutable uint64_t FNamesGeneration = 0;

    // Moves the generation on when a change begins and again when it ends
    // (or fails), so nothing derived while it ran outlives it.
    struct GenerationBump {
        uint64_t &g;
        explicit GenerationBump(uint64_t &gen) : g(gen) { ++g; }
        ~GenerationBump() { ++g; }
    };
};

struct TableShape;
class JetStore;
struct LinkSet;
struct DbState;
using DbStatePtr = std::shared_ptr<DbState>;

// A database as the cursor and object layers share it.
struct DbState {
    // The linked tables and the other databases they stand in
    // (DaoLinks.h); first, so it goes last.
    std::shared_ptr<LinkSet> links;
    // Opens another database for links and SQL's IN (set by whoever
    // opened this one; it knows every kind of file), for this one.
    std::function<DbStatePtr(const DbState &linker, const QString &path, const QString &connect)> openLinked;
    // Opened read-only, or served read-only (a Jet file read into a copy or
    // read in place): the databases its links open get no more rights.
    bool readOnly = false;
    Connection conn;
    std::unique_ptr<Catalog> catalog;
    QString name;
    bool closed = false;
    int32_t recordsAffected = 0;
    // The cursors' SQL texts and field lists per table (DaoCursor.cpp),
    // valid for the catalogue generation they were made under.
    QHash<QString, std::shared_ptr<TableShape>> tableShapes;
    uint64_t tableShapesGeneration = 0;
    // Validation rules translated for evaluation (DaoRules.cpp), by rule
    // and row shape.
    QHash<QString, QString> ruleSql;
    // The Jet file written in place that holds the tables (DaoJetStore.h),
    // while the connection is open; null for the engine's own files.
    JetStore *jetStore = nullptr;

    DbState() : catalog(std::make_unique<Catalog>(conn)) {}
    void CheckOpen() const
    {
        if (closed || !conn.IsOpen())
            ThrowJet(kErrObjectInvalid);
    }
};

}  // namespace daoengine
