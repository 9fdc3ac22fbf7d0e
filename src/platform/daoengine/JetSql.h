// Jet SQL -> SQLite SQL: the one place where the Jet dialect that reaches the
// engine (SQL builder, importers, page commands, statistics) becomes SQLite.
//
// May call: SQLite (keyword check only), platform/ole (OLE dates),
// DaoErrors (Jet's error texts).
//
// Conventions the translated SQL relies on (the engine keeps them):
//   - RegisterJetFunctions() has run on the connection: the jet_* scalar
//     functions, the overridden like() and the collation JETTEXT exist.
//   - Text and memo columns are declared COLLATE JETTEXT, so a comparison,
//     ORDER BY, GROUP BY or DISTINCT on a plain column is case-insensitive
//     without further words. Where no operand of a comparison is a plain
//     column and one may be text (function results, literals), and for
//     ORDER BY / GROUP BY terms and select items that are text-valued
//     expressions, the translator appends COLLATE JETTEXT itself.
//   - Yes/No values are stored as -1/0 (True/False become -1/0); dates are
//     stored as OLE date numbers (days since 1899-12-30), and #date#
//     literals become such numbers.
//   - PARAMETERS names become numbered SQLite parameters ?1, ?2, ... in the
//     order of JetSqlResult::parameterNames.
//   - SELECT ... INTO: `sql` is "CREATE TABLE <t> AS <select>", but the
//     engine should create the target itself (CREATE TABLE AS loses the
//     column collation) and fill it from `selectSql`.
//   - DELETE and UPDATE over joined tables pick the target's rows by rowid
//     (the engine's tables keep their rowid); UPDATE changes one table.
//   - Unnamed expression columns are named Expr1000, Expr1001, ... as in Jet.
//   - Run-time errors of the jet_* functions are SQLite function errors with
//     Jet's texts; JetErrorOfFunctionMessage (JetFunctions.h) gives numbers.
//
// With a schema (the database's tables and stored queries) the translator
// also resolves names as Jet does:
//   - a table or stored query in FROM that does not exist is 3078; a stored
//     query stands as a subquery under its own name, its parameters
//     becoming parameters of the statement (a query that uses itself is
//     3103);
//   - a name that is no column of the tables in scope, no declared
//     parameter and no name given to a select item earlier in the list is a
//     parameter of the statement, as in Jet (so a misspelt column makes the
//     statement want one more parameter: 3061 when it runs);
//   - every output column gets the Jet type of its value (JetSqlTypes.h),
//     so dates, currency and Booleans computed by SQL come back as such;
//   - TOP n with ORDER BY returns the rows tied with the last one as well,
//     TOP n PERCENT rounds the count up; DISTINCTROW removes rows that come
//     from the same records of the tables whose fields are selected (no
//     change on one table).
//   - In a UNION, TOP limits the SELECT it stands in, not the union; that
//     SELECT's rows are ranked by the union's ORDER BY (ties included).
// Without a schema names pass through as written, types stay unknown, and
// TOP n gives exactly n rows.
// Not translated: external databases (IN 'file'), DDL beyond passing its
// tokens on (kind Ddl: the engine interprets it).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct sqlite3;

// A column of a table, stored query or result: its name and Jet type (DAO's
// type number, 0 when not known).
struct JetSqlColumn {
    QString name;
    int16_t type = 0;
};

// What the translator may ask of the database.
class JetSqlSchema
{
public:
    virtual ~JetSqlSchema() = default;
    // The columns of a table; false when there is no such table. `name` is
    // set to the table's own spelling.
    virtual bool TableColumns(QString &name, std::vector<JetSqlColumn> &columns) const = 0;
    // The SQL of a stored query; false when there is no such query.
    virtual bool QuerySql(QString &name, QString &sql) const = 0;
};

struct JetSqlResult {
    enum Kind { Select, SelectInto, Insert, Update, Delete, Ddl };

    bool ok = false;
    int jetError = 0;        // Jet's error number when !ok (3075, 3131, ...)
    QString errorText;       // Jet's description text when !ok
    QString sql;             // the SQLite statement when ok
    Kind kind = Select;
    QStringList parameterNames; // the parameters as they come: declared ones
                                // (PARAMETERS), those of stored queries used,
                                // names that nothing else has; bind i -> ?(i+1)
    std::vector<int16_t> parameterTypes;  // declared types (0 undeclared), by parameter
    std::vector<JetSqlColumn> columns;    // SELECT (and INTO): the output columns
                                          // with their types; empty when not known
    QString intoTable;       // SELECT ... INTO: the target table (unquoted)
    QString insertTable;     // INSERT: the target table (unquoted)
    QStringList insertColumns;  // INSERT: the columns it gives values for
                                // (unquoted); empty when it gives all of them
    QString selectSql;       // SELECT ... INTO: the SELECT part, translated
};

// Translates one Jet SQL statement, resolving names with `schema` when
// given. Never throws.
JetSqlResult TranslateJetSql(const QString &jetSql, const JetSqlSchema *schema = nullptr);

// For Find/Filter and Sort: a Jet criteria expression ("Title Like 'a*' And
// Year > 1990") or a sort list ("Title DESC, Year") on its own; `sql` is the
// SQLite expression / ORDER BY list. Syntax errors are 3077 "Syntax error
// (missing operator) in expression.". Never throw.
JetSqlResult TranslateJetExpression(const QString &criteria);
JetSqlResult TranslateJetOrderBy(const QString &sortList);

// Registers the collation JETTEXT, Jet's LIKE (overriding like()) and the
// jet_* scalar functions on a connection (JetCollation.h, JetLike.h,
// JetFunctions.h). Returns SQLITE_OK or the first SQLite error code.
int RegisterJetFunctions(sqlite3 *db);
