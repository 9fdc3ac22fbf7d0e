// The SQL builder: collects a select list, a table list, join clauses, an
// ORDER BY list and a WHERE condition while callers add fields and search
// criteria; callers assemble the statement from the pieces ("SELECT " +
// select list + " FROM " + tables + joins + " WHERE " + condition +
// " ORDER BY " + order list). It knows the two record levels of the
// database object (joined through the first level's ID), the loan tables
// "Loan" and "Borrower", and the sub-tables of fields. How one field or
// value is written in SQL belongs to the product's class, which derives
// from TOrbSql and implements the operations marked "product".
//
// Search values reach the SQL only as literals: text, memo and date values
// quoted (double quotes doubled), other values parsed as numbers and written
// in invariant form; a value that is neither is refused (Exception) before
// any SQL is made. Values the product marks as handled are its own SQL.
#pragma once

#include "browse/schema/OrbSearch.h"
#include "browse/schema/OrbSort.h"

#include <QString>

#include <cstdint>
#include <memory>

class TDBField;
class TSchemaDatabase;

class TOrbSql
{
public:
    explicit TOrbSql(TSchemaDatabase &Db);
    virtual ~TOrbSql();
    TOrbSql(const TOrbSql &) = delete;
    TOrbSql &operator=(const TOrbSql &) = delete;

    // ---- operations of the product

    // A new builder of the same class over the same database object.
    virtual std::unique_ptr<TOrbSql> NewInstance() const = 0;
    // Empties every list and sets MainTable; the product adds to the table
    // list what its statements need.
    virtual void Reset(const QString &AMainTable);
    // The SQL expression that selects a field (its sort form when UseSortBy).
    virtual void SelectExpression(const QString &TableName, const QString &FieldName, QString &Expr,
                                  bool UseSortBy) = 0;
    // The expression to sort by, without direction.
    virtual void OrderByExpression(const QString &TableName, const QString &FieldName, TSortFieldOrder SortOrder,
                                   bool UseSortBy, int Length, QString &Expr) = 0;
    // One condition: the field's SQL expression and the values as SQL text
    // (before quoting). Handled means the values are final SQL and are not
    // quoted. For Boolean and long binary fields FieldExpr is the whole
    // condition. Item is the builder's own copy: the product may rewrite it
    // (an "Is empty" item into an operator that compares).
    virtual void FormatSearchItem(TSearchItem &Item, QString &Value1Text, QString &Value2Text, bool &Handled,
                                  QString &FieldExpr) = 0;
    // The joins that reach the table linked by a picture, audio or video
    // link field.
    virtual void AddLinkJoin(const QString &TableName, const QString &FieldName, bool Flag) = 0;
    // The final condition from the condition built (no trailing " AND ").
    virtual void FinishWhere(const QString &Text, QString &Result) { Result = Text; }
    // Text, memo and date fields whose values the product writes unquoted
    // (they must then be numbers or #date# literals).
    virtual bool IsUnquotedField(const TDBField &) const { return false; }

    // ---- building

    // Adds the joins the field needs and its select expression.
    void AddSelectField(const QString &TableName, const QString &FieldName, bool UseSortBy);
    // Adds the joins the field needs and its sort expression: cut to Length
    // characters when Length > 0, descending as described in the .cpp.
    void AddOrderByField(const QString &TableName, const QString &FieldName, TSortFieldOrder SortOrder,
                         bool UseSortBy, int Length);
    // Appends the criteria to WhereText; with AllowRandom it first picks
    // the value of a "Random" item (PickRandomValue), which rewrites the
    // caller's criteria.
    void BuildWhere(TSearchCriteria *Criteria, bool AllowRandom);
    // The first "Random" item of Criteria becomes "Equal to" one of the
    // field's existing values, chosen at random (also in RandomValue), so
    // that criteria kept by the caller give the same records when they are
    // built again. A text or date field's item first becomes "Not equal to"
    // the empty text (empty values are not picked) and stays so when there
    // is no value to pick; any other item then stays "Random", which adds no
    // condition. The picked value reaches the SQL as any value does: quoted
    // or checked as a literal.
    void PickRandomValue(TSearchCriteria &Criteria);

    // The lists without their trailing ", ". GetTables keeps it while there
    // are joins, so that tables and joins concatenate into one FROM part.
    QString GetSelectList() const;
    QString GetOrderBy() const;
    QString GetJoins() const;
    QString GetTables() const;
    // WhereText without a trailing " AND ", through FinishWhere.
    QString GetWhere();

    bool QueryFlag() const { return FQueryFlag; }
    virtual void SetQueryFlag(bool Value) { FQueryFlag = Value; }

    // ---- for the product's operations

    // Appends Name + ", " unless the table list holds that name.
    void AddTable(const QString &Name);
    // Whether a join clause of JoinText starts with Start.
    bool HasJoin(const QString &Start) const;
    // Appends Clause + ", " to JoinText.
    void AddJoin(const QString &Clause);
    // The field Table.Field of the schema (EVekListError when missing).
    TDBField *SchemaField(const QString &Table, const QString &Field) const;

    QString MainTable;
    uint8_t JoinKind = 0;  // 0 LEFT, 1 INNER, 2 RIGHT
    QString RandomValue;
    QString SelectList;
    QString TableList;
    QString JoinText;
    QString OrderByList;
    QString WhereText;

protected:
    TSchemaDatabase &Db;

private:
    void ApplyJoinRules(const QString &N, const TDBField &Field, bool LoanRule);
    QString FormatCondition(TSearchItem &Item, const TDBField &Field);
    void AppendLinkCriteria(const TSearchItem &Item, const TDBField &Field);

    bool FQueryFlag = false;
};

// The invariant SQL form of a number typed by the user ("12,5" with a comma
// as the user's decimal separator gives 12.5); false when Text is no number.
bool SqlNumberLiteral(const QString &Text, QString &Literal);

// The place (0-based) of the first character no SQL text can carry: a NUL
// (it would end the statement) or half of a surrogate pair (no stored text
// holds one); -1 when there is none. No record holds such a text.
qsizetype SqlUncarriableCharAt(const QString &Text);
