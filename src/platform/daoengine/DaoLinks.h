// Tables of other databases: linked tables (a TableDef with Connect
// ";DATABASE=path" and SourceTableName) and the tables SQL names with IN
// 'path'. Each is a virtual table (module "daolink", in SQLite's temp
// schema, so the database file itself holds none) over the other
// database, opened once for all its tables as the engine opens any
// database: its own files shared and read-write, a Jet 4 file in place
// (exclusive), a Jet file the engine does not write, or one in use, read
// only. Reads, writes and Seek-less recordsets go through the other
// database's own connection, so its rules, indexes and relations hold.
//
// May call: DaoCatalog, DaoCursor (the next AutoNumber's SQL), DaoStorage,
// DaoErrors, SQLite.
//
// Rows. The rowids are the other table's; constraints of =, <, <=, >, >=
// and IS on its columns or rowid are passed on as a WHERE clause (with
// the collation they are compared in), so its indexes serve them; SQLite
// checks every row again. Values are converted to the columns' types
// before they are written.
//
// Transactions. The other database's changes are part of this database's
// transaction: it begins one when a link first writes in a transaction of
// this one, marks a savepoint of its own for each of this one's, and
// commits when this one syncs (so a failure there fails this commit), or
// rolls back with it. (Across two files this is not atomic: a crash
// between the two commits keeps the other database's.)
//
// Paths. DATABASE= names the other file; a relative path is taken from the
// folder of this database. Only a regular file is opened (3024 otherwise).
#pragma once

#include "platform/daoengine/DaoCatalog.h"

namespace daoengine {

// Installs the module and functions of linked tables on db's connection
// and gives its catalogue their ILinkedTables; before it first loads.
void InstallLinks(DbState &db);
// Closes the other databases db's links hold open (db is closing).
void CloseLinks(DbState &db);

// A connect string's DATABASE= part and the rest ("" when nothing else:
// its kind and other settings, ";"-separated as given), and back.
void SplitConnect(const QString &connect, QString *database, QString *rest);
QString JoinConnect(const QString &database, const QString &rest);
// The catalogue's definition of a linked table a Jet file lists (its
// columns come from the other database when the catalogue loads).
TableDef LinkedTableDef(const QString &name, const QString &database, const QString &connect,
                        const QString &foreignName, double created, double updated);
// The file a connect string names (";DATABASE=path", a relative path from
// db's folder): 3044 without a DATABASE part, 3170 for another kind of
// database than Jet's.
QString LinkedPath(const DbState &db, const QString &connect);
// The other database a connect string names, opened once for db.
DbStatePtr LinkedDatabase(DbState &db, const QString &connect);

// A table of another database for SQL (IN): its SQLite name in db, made on
// first use and described in db's catalogue (Catalog::KeepExternal);
// `table` becomes its own spelling. False when that database has no such
// table; throws JetFailure when it cannot be opened.
bool ExternalTable(DbState &db, const QString &connect, QString &table, QString *sqlName);

// Makes the other database's changes from now on part of db's running
// statement (a make-table query into it: its new table before its rows),
// and undoes them when that statement never wrote to it (Abandon).
void JoinStatement(DbState &db, DbState &other);
void AbandonStatement(DbState &db, DbState &other) noexcept;

}  // namespace daoengine
