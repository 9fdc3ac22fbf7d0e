// JetStore: a Jet 4 file that a database writes in place, as the engine's
// storage of that database's tables (DaoJetTables serves them to SQLite).
//
// May call: jet/JetDatabase, DaoCatalog (column rules), DaoLinks (connect
// strings), DaoErrors.
//
// Rows. A table's rows are the file's, named by their data pointers (the
// rowids SQLite sees). insert, update and remove change them with every
// index, and keep the file's enforced relations as Jet does: a foreign key
// whose fields are not all Null needs its primary row (3201); a primary row
// with related rows is kept (3200), or its related rows are deleted or
// changed along where the relation cascades (and theirs in turn). Values
// are converted to their columns' types first (3421, 3349, 3163); a Yes/No
// field is never Null (an unset one is False); a new row without an
// AutoNumber gets the one after the last the file gave. What can be refused
// is refused before a page changes; a failure after that (a damaged
// structure, a file that cannot grow) leaves the store "broken": every
// later write and commit is refused until the changes are rolled back.
//
// Transactions follow SQLite's calls to its virtual tables (every table of
// the file shares one store, so each call may come once per table: all
// but the first are no-ops):
//   begin           a transaction starts: the file's state is marked
//   savepoint(n)    savepoint n (0 the outermost) is marked, once
//   release(n)      marks from n on are dropped, their changes kept
//   rollbackTo(n)   back to savepoint n (or, when no table had a change
//                   then, to the start of the transaction)
//   sync            the transaction's changes are committed into the file
//                   (JetPageFile: in place under a rollback journal); a
//                   failure leaves the file as at the last commit (or, in
//                   the file's error state, its journal for the next open
//                   to put it back), and SQLite then rolls the transaction
//                   back
//   commit          the transaction is over
//   rollback        back to the start of the transaction
// A statement outside a transaction is a transaction of its own: its
// changes are in the file when it ends. In the file's error state, or once
// a page of it could not be read, every later change is refused with what
// happened (readFailure()), as every read is (DaoJetTables).
#pragma once

#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetDesign.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace daoengine {

struct JetStoreTable {
    QString name;
    JetTableRows *rows = nullptr;
    QString refusal;                 // why its rows cannot be changed ("" when they can)
    std::vector<ColumnDef> columns;  // the engine's definitions, in the file's column order
    int autoColumn = -1;
};

class JetStore : public ITableStorage
{
public:
    JetStore(std::unique_ptr<JetDatabase> db, QString path, DbState &state);
    ~JetStore();
    JetStore(const JetStore &) = delete;
    JetStore &operator=(const JetStore &) = delete;

    JetDatabase &Db() { return *FDb; }
    const QString &Path() const { return FPath; }

    // A table of the store; the definition is the engine's (columns in the
    // file's column order). Throws JetFailure when its layout is not the
    // file's.
    JetStoreTable &AddTable(const TableDef &def);
    JetStoreTable *Table(const QString &name);
    // An enforced relation between two of the store's tables, as the file
    // holds it already.
    void KeepRelation(const RelationRec &r);

    // Row operations (see above); values in the table's column order, as
    // SQLite gave them (converted here). Throw JetFailure.
    int64_t Insert(JetStoreTable &t, std::vector<Variant> &values);
    void Update(JetStoreTable &t, int64_t rowid, std::vector<Variant> &values);
    void Remove(JetStoreTable &t, int64_t rowid);
    // The next AutoNumber a new row of the table would get.
    int32_t NextAutoNumber(const JetStoreTable &t) const { return t.rows ? t.rows->lastAutoNumber() + 1 : 1; }

    // Told of every row written (SQLite's update hook does not see virtual
    // tables): op is SQLITE_INSERT, SQLITE_UPDATE or SQLITE_DELETE.
    std::function<void(int op, const char *table, int64_t rowid)> Written;
    // Runs before the first change (a file held shared is taken alone
    // then); throws JetFailure to refuse it. Not run again once it passed.
    std::function<void()> BeforeFirstWrite;

    void Begin();
    void Savepoint(int n);
    void Release(int n);
    void RollbackTo(int n);
    // False and *why when the file could not be written (see above).
    bool Sync(QString *why);
    void Commit();
    void Rollback();

    // A Jet error whose text names the file: "Cannot write ... '<path>': <why>".
    [[noreturn]] void Refuse(int number, const QString &why) const;

    // The design of the file's tables (ITableStorage). Each change runs as
    // a write to the design table (DaoJetTables: "__dao_jetdesign"), so it
    // is part of SQLite's transaction like a row's change.
    QString Module() const override;
    void CreateTable(const TableDef &def) override;
    void DropTable(const TableDef &t) override;
    void RenameTable(const TableDef &t, const QString &name) override;
    void ChangeColumns(const TableDef &t, const std::vector<ColumnDef> &columns, const std::vector<int> &from) override;
    void AddIndex(const TableDef &t, const IndexDef &index) override;
    void DropIndex(const TableDef &t, const IndexDef &index) override;
    void RenameIndex(const TableDef &t, const IndexDef &index, const QString &name) override;
    void AddRelation(const RelationRec &r) override;
    void DeleteRelation(const RelationRec &r) override;
    void AddLink(const TableDef &link) override;
    void DropLink(const TableDef &link) override;
    void RenameLink(const TableDef &link, const QString &name) override;
    void SetRules(const TableDef &t) override;
    // The file's linked tables (for the catalogue, at the open).
    std::vector<TableDef> Links();
    [[noreturn]] void Refuse(const QString &what) override;
    // The design table's write: runs the change the catalogue asked for.
    void RunPendingDesign();

private:
    // The rules of t written into the file's properties of the table
    // (inside a change of design); `renamed` pairs a column's old name
    // with its new one.
    void WriteRules(const TableDef &t, const std::vector<std::pair<QString, QString>> &renamed = {});
    struct Relation {
        RelationRec rec;
        JetStoreTable *primary = nullptr;
        JetStoreTable *foreign = nullptr;
        std::vector<int> primaryColumns, foreignColumns;  // pairwise
        int primaryIndex = -1;  // a unique index of the primary table over its fields
        int foreignIndex = -1;  // an index of the foreign table over its fields
        bool cascadeDelete = false, cascadeUpdate = false;
    };
    void CheckWritable(const JetStoreTable &t) const;
    // Before a change: refused while the store is broken; BeforeFirstWrite
    // runs first.
    void CheckSound();
    void Convert(JetStoreTable &t, std::vector<Variant> &values) const;
    void CheckPrimaryExists(const Relation &r, const std::vector<Variant> &values) const;
    // The rows of the foreign table whose foreign key is `key` (values of
    // the primary fields).
    std::vector<uint32_t> Related(const Relation &r, const std::vector<Variant> &key, bool firstOnly) const;
    void RemoveRow(JetStoreTable &t, uint32_t dp, int depth);
    void UpdateRow(JetStoreTable &t, uint32_t dp, std::vector<Variant> &values, int depth);
    void ReadRow(const JetStoreTable &t, uint32_t dp, std::vector<Variant> *values) const;
    // Throws for a failed operation of the table's rows (why from it).
    [[noreturn]] void Failed(const JetStoreTable &t, const QString &why);
    // Refuses a change for damage found in a table (3049), or, where a
    // page could not be read or the file is in its error state, says that.
    [[noreturn]] void RefuseDamaged(const QString &table, const QString &why, bool nothingWritten = false) const;
    // Back to the file's mark m: every table reads again, and a half
    // change made after the mark is gone.
    void RollBackTo(size_t m);

    // Runs a change of the design within SQLite's transaction (see above).
    void Design(const std::function<void()> &change);
    // Throws for a failed change of the design.
    [[noreturn]] void DesignFailed(const QString &table, const jetdesign::Result &r);
    // The tables and relations as they stand, kept for each open mark of a
    // transaction at the first change of the design after it, and put back
    // when the transaction goes back to that mark.
    struct Snapshot {
        std::vector<JetStoreTable> tables;
        std::vector<RelationRec> relations;
    };
    void Snap();
    void Restore(const Snapshot &s);
    // The relations found again in the tables (after a change of indexes).
    void ResolveRelations();
    void ResolveRelation(const RelationRec &r);

    std::unique_ptr<JetDatabase> FDb;
    QString FPath;
    DbState &FState;
    const std::function<void()> *FPendingDesign = nullptr;
    std::map<size_t, Snapshot> FSnapshots;  // by the file's mark
    std::vector<std::unique_ptr<JetStoreTable>> FGone;
    std::vector<std::unique_ptr<JetStoreTable>> FTables;
    std::vector<RelationRec> FRelationRecs;
    std::vector<Relation> FRelations;
    bool FInTransaction = false;
    bool FSynced = false;
    size_t FBase = 0;
    std::map<int, size_t> FSavepoints;  // SQLite's savepoint number -> the file's mark
    QString FBroken;  // why the pages are half changed ("" when they are not)
    size_t FBrokenDepth = 0;  // the file's marks when they broke: a rollback to one of them mends it
};

}  // namespace daoengine
