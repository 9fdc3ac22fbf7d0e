// Jet's rules on what is written to a table, one implementation for
// recordsets and SQL: the field rules (size, type, Required, zero-length,
// validation rule), the table's validation rule, default values, and the
// referential integrity of enforced relations.
//
// May call: DaoCatalog, DaoStorage, DaoErrors, JetSql.
//
// Field and table rules are checked by CheckRow: recordsets call it at
// Update with their edit buffer; an SQL INSERT or UPDATE is watched by a
// StatementWrites, which notes the rows the statement wrote and checks each
// of them once it has run (the caller's savepoint undoes the statement when
// one fails). Nothing of this runs for tables nobody writes through SQL, so
// recordset writes cost what they did.
//
// Referential integrity lives in the storage itself: each enforced relation
// has triggers on its two tables (named "__dao_ri_<relation>_<kind>"), so
// every write is checked, through any recordset, SQL statement or cascade.
// They refuse a foreign key that has no primary row (3201; a key whose
// fields are all Null is allowed), refuse deleting or changing a primary
// row that has related rows (3200), or cascade the delete or the change to
// the related rows when the relation says so.
#pragma once

#include "platform/daoengine/DaoCatalog.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace daoengine {

// A rule or expression that is there: not empty nor only blanks (looked at
// without a copy when it is empty, as most are).
inline bool HasRule(const QString &rule) { return !rule.isEmpty() && !rule.trimmed().isEmpty(); }

// The value of a column's DefaultValue expression, converted to the
// column's type; Null when it has none or it cannot be evaluated.
Variant DefaultValueOf(DbState &db, const ColumnDef &c);

// Checks a row about to be written to `t`: `values` in t's column order,
// `written[i]` set for the columns the write sets, `adding` for a new row.
// Throws 3314 (Required), 3315 (zero-length), 3316/3317 (field or table
// validation rule). Values are expected converted to their column's type.
void CheckRow(DbState &db, const TableDef &t, const std::vector<Variant> &values, const std::vector<char> &written,
              bool adding);

// Watches one SQL statement that adds or changes rows: construct it before
// the statement is prepared, call Prepared() after, Finish() once it has
// run. Finish() converts each written value to its column's type (3421,
// 3349, 3163), fills the defaults of the columns an added row was given no
// value for, checks every row with CheckRow and stores the converted
// values. A column an INSERT names keeps the value it was given, Null
// included (as in Jet); so does every column of an INSERT that names none.
class StatementWrites
{
public:
    explicit StatementWrites(DbState &db);
    ~StatementWrites();
    StatementWrites(const StatementWrites &) = delete;
    StatementWrites &operator=(const StatementWrites &) = delete;

    // The INSERT gives its rows of `table` values for these columns (all of
    // them when `columns` is empty); without this call every Null column of
    // an added row takes its default.
    void GivenColumns(const QString &table, const QStringList &columns);
    void Prepared();
    void Finish();

private:
    static int Authorize(void *self, int action, const char *a, const char *b, const char *c, const char *d);
    static void Written(void *self, int op, const char *, const char *table, long long rowid);
    void Unhook();

    DbState &FDb;
    bool FHooked = false;
    QHash<QByteArray, QSet<QByteArray>> FSetColumns;  // by table: the columns UPDATE sets
    QByteArray FGivenTable;        // lower case; empty: no INSERT told its columns
    QSet<QByteArray> FGivenColumns;  // lower case; empty: all of them
    struct Row {
        QByteArray table;
        long long rowid;
        bool added;
    };
    std::vector<Row> FRows;
};

// Checks a relation about to be appended: its tables and fields (3409,
// 3366, 3368) and, when enforced, a unique index on the primary fields
// (3609) and the existing rows (3379).
void CheckNewRelation(DbState &db, const RelationRec &r);
// Creates (or re-creates) the triggers of an enforced relation; removes
// them for one that is not enforced.
void EnforceRelation(DbState &db, const RelationRec &r);
void DropRelationTriggers(DbState &db, const QString &relation);
// Appends a relation, all or nothing: checked (CheckNewRelation), its
// names spelled as its tables spell them (in `rec`), an enforced one given
// the index Jet keeps on its foreign fields (named as the relation) and its
// triggers. 3367 when the name is taken.
void CreateRelation(DbState &db, RelationRec &rec);
// Deletes a relation with its triggers and its foreign index (3265).
void RemoveRelation(DbState &db, const QString &name);

}  // namespace daoengine
