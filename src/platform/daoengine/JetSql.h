// Jet SQL -> SQLite SQL: the one place where the Jet dialect that reaches the
// engine (SQL builder, importers, page commands, statistics) becomes SQLite.
//
// May call: SQLite (keyword check only), platform/ole (OLE dates).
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
// Not translated: TOP's inclusion of ties
// (TOP n gives exactly n rows), external databases (IN 'file'), DDL beyond
// passing its tokens on (kind Ddl: the engine interprets it).
#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

struct JetSqlResult {
    enum Kind { Select, SelectInto, Insert, Update, Delete, Ddl };

    bool ok = false;
    int jetError = 0;        // Jet's error number when !ok (3075, 3131, ...)
    QString errorText;       // Jet's description text when !ok
    QString sql;             // the SQLite statement when ok
    Kind kind = Select;
    QStringList parameterNames; // PARAMETERS names; bind i -> ?(i+1)
    QString intoTable;       // SELECT ... INTO: the target table (unquoted)
    QString selectSql;       // SELECT ... INTO: the SELECT part, translated
};

// Translates one Jet SQL statement. Never throws.
JetSqlResult TranslateJetSql(const QString &jetSql);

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
