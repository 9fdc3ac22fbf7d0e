// The Jet SQL translator's parser: one recursive-descent parser that emits
// SQLite text as it goes. Internal to JetSql.cpp (statements),
// JetSqlExpressions.cpp (expressions and names) and JetSqlFrom.cpp (FROM
// trees); see JetSql.h for the conventions of the output.
//
// Expressions come back as Expr: the SQLite text plus what the emitter must
// know (precedence, whether it is a plain column, known to be a number, may
// be text, is a truth value) and its Jet type. Names are resolved against
// scopes: one per SELECT (and per UPDATE/DELETE), holding the FROM items with
// their columns, the names given to select items, and a link to the scope
// of the enclosing statement for correlated subqueries. The FROM clause of a
// SELECT is parsed before its select list, so the list's names resolve.
#pragma once

#include "platform/daoengine/JetSql.h"
#include "platform/daoengine/JetSqlLexer.h"
#include "platform/daoengine/JetSqlTypes.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <vector>

namespace jetsql {

// Fails with Jet's error `number` and its text.
[[noreturn]] void FailJet(int number, const QStringList &args = {});
inline constexpr const char *kFromError = "Syntax error in FROM clause.";

enum Prec { P_OR = 1, P_AND, P_NOT, P_CMP, P_ADD = 6, P_MUL, P_UNARY, P_PRIMARY };

struct Expr {
    QString sql;
    int prec = P_PRIMARY;
    bool column = false;   // a plain column reference
    bool numeric = false;  // known to be a number
    bool text = false;     // may be text (literal or text-valued function)
    bool truth = false;    // a comparison or logical value (SQLite 1/0)
    bool star = false;     // * or t.* (select lists only)
    bool literal = false;  // a number, date or True/False constant
    int16_t type = kUnknown;  // the Jet type of the value
    QString name;          // a column reference: the column's name
    QString starOf;        // t.*: t as written, lower case; "" for *
    bool string = false;   // a text literal
    QString value;         // a text literal: its text
};

QString Wrap(const Expr &e, int minPrec);
Expr Make(const QString &sql, int prec);
QString QuoteIdent(const QString &name);
QString QuoteString(const QString &s);
// As a value: truth values become Jet's -1/0.
QString AsValue(const Expr &e);
// Compared with a date: a text literal that reads as a date (in the format
// settings in force) is that date, as Jet converts it.
Expr ForDate(const Expr &e, const Expr &other);
// May be text: said so, or a column whose type is not known to be other.
bool MaybeText(const Expr &e);
// With JETTEXT when a text-valued expression is not a plain column.
QString WithCollation(const Expr &e);
// An ORDER BY / GROUP BY term.
QString GroupingTerm(const Expr &e);
const QSet<QString> &ReservedWords();

// ---- FROM trees (JetSqlFrom.cpp) ---------------------------------------------

struct FromNode;
using FromPtr = std::shared_ptr<FromNode>;

struct FromNode {
    enum Kind { Table, Sub, Join } kind = Table;
    QString sql;        // Table/Sub: the source with its alias
    QString name;       // Table: the table name (unquoted)
    QString exposed;    // Table/Sub: the name columns are qualified by, lower case
    QString spelled;    // the same as written
    enum JoinType { Inner, Left, Right } joinType = Inner;
    FromPtr left, right;
    QString on;
};

FromPtr LeftmostLeaf(FromPtr n);
// Jet's FROM list -> SQLite's: a table named both in the comma list and in
// a JOIN counts once; a JOIN whose first table stands in an earlier JOIN is
// grafted onto it; RIGHT JOIN becomes LEFT JOIN with the sides exchanged.
QString EmitFromList(std::vector<FromPtr> items);
// A LEFT JOIN whose right table the WHERE clause (as written for SQLite)
// requires to have a row, by a comparison of one of its columns at the top
// level of the clause, returns exactly the rows of an INNER JOIN: such a
// join is made one, so that the tables can be read in the best order.
// SQLite does the same by itself for its own tables, not for tables it
// reads through another module (a Jet file's). True when a join changed.
bool InnerJoinsByWhere(const std::vector<FromPtr> &items, const QString &where);

// ---- scopes ------------------------------------------------------------------

struct ScopeItem {
    QString exposed;  // the name columns are qualified by, lower case
    QString spelled;  // the same as written, for SQL
    bool table = false;  // a base table (it has a rowid)
    bool known = false;  // its columns are known
    std::vector<JetSqlColumn> columns;
};

struct Scope {
    Scope *outer = nullptr;
    std::vector<ScopeItem> items;
    std::vector<std::pair<QString, Expr>> aliases;  // select items named so far
    std::set<size_t> used;         // items the select list reads
    bool usesUnknown = false;      // the select list reads a name of no known item
    bool collecting = false;       // in the select list
    bool aggregate = false;        // an aggregate function at this level
};

// What the parsers of one statement share, stored queries included.
struct SqlContext {
    const JetSqlSchema *schema = nullptr;
    QStringList params;
    std::vector<int16_t> paramTypes;
    std::vector<bool> implicit;  // by parameter: a name nothing else has
    QStringList expanding;       // stored queries being expanded, lower case
};

// A SELECT (with its UNIONs and ORDER BY) as emitted.
struct SelectOut {
    QString sql;
    std::vector<JetSqlColumn> columns;
    bool known = false;  // the columns are known
};

class Parser
{
public:
    Parser(const QString &src, std::vector<Token> toks, SqlContext &ctx)
        : src_(src), t_(std::move(toks)), ctx_(ctx)
    {
    }

    JetSqlResult Statement();
    // The text of a stored query used by name: [PARAMETERS ...;] SELECT ...
    SelectOut StoredQuery(const QString &name);
    // A criteria text (Find, Filter) or a sort list (Sort) on its own.
    JetSqlResult Criteria();
    JetSqlResult SortList();

private:
    const QString &src_;
    std::vector<Token> t_;
    SqlContext &ctx_;
    size_t i_ = 0;
    qsizetype exprStart_ = 0;
    bool lastWasFrom_ = false;  // the clause parsed last was a FROM list
    int depth_ = 0;             // nesting of expressions and sub-queries
    Scope *scope_ = nullptr;    // names resolve here, then outwards
    QStringList declared_;      // this text's PARAMETERS, lower case
    QString external_;          // the database the FROM list parsed names (IN), "" for this one
    QString intoDatabase_;      // SELECT ... INTO t IN ...: its connect string
    std::vector<int> declaredIndex_;

    // Bounds the recursion, so a deeply nested text fails cleanly.
    struct DepthGuard {
        Parser &p;
        explicit DepthGuard(Parser &parser) : p(parser)
        {
            if (++p.depth_ > kMaxDepth)
                throw JetSqlError{3360, QStringLiteral("Query is too complex.")};
        }
        ~DepthGuard() { --p.depth_; }
    };
    static constexpr int kMaxDepth = 200;

    // Makes a scope current while it lives.
    struct ScopeGuard {
        Parser &p;
        Scope *saved;
        ScopeGuard(Parser &parser, Scope *s) : p(parser), saved(parser.scope_) { p.scope_ = s; }
        ~ScopeGuard() { p.scope_ = saved; }
    };

    // -- token helpers
    const Token &Cur() const { return t_[i_]; }
    const Token &Peek(size_t k = 1) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
    bool AtEnd() const { return Cur().type == Tok::End; }
    void Next()
    {
        if (i_ + 1 < t_.size())
            ++i_;
    }
    static bool IsWord(const Token &t, const char *w)
    {
        return t.type == Tok::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool IsWord(const char *w) const { return IsWord(Cur(), w); }
    bool IsOp(const char *op) const { return Cur().type == Tok::Op && Cur().text == QLatin1String(op); }
    bool AcceptWord(const char *w)
    {
        if (!IsWord(w))
            return false;
        Next();
        return true;
    }
    bool AcceptOp(const char *op)
    {
        if (!IsOp(op))
            return false;
        Next();
        return true;
    }
    bool IsReserved(const Token &t) const
    {
        return t.type == Tok::Word && ReservedWords().contains(t.text.toUpper());
    }

    [[noreturn]] void Fail(int code, const QString &text) { throw JetSqlError{code, text}; }
    [[noreturn]] void Fail(int code, const char *text) { throw JetSqlError{code, QString::fromLatin1(text)}; }
    [[noreturn]] void ExprFail();
    void ExpectOp(const char *op)
    {
        if (!AcceptOp(op))
            ExprFail();
    }

    // -- expressions (JetSqlExpressions.cpp)
    Expr TopExpr()
    {
        exprStart_ = Cur().pos;
        return Or();
    }
    Expr Or();
    Expr And();
    Expr Not();
    Expr Comparison();
    Expr Concat();
    Expr Additive();
    Expr ModLevel();
    Expr IntDiv();
    Expr Multiplicative();
    Expr Unary();
    Expr Power();
    Expr Primary();
    Expr SubqueryValue();
    Expr NameRef(bool allowStar);
    Expr Resolve(const QStringList &parts, qsizetype start, qsizetype end);
    Expr Parameter(const QString &name);
    Expr Function(const QString &name);
    Expr Compare(const Expr &l, const QString &op, const Expr &r);
    QString NamePart();

    // -- statements (JetSql.cpp)
    struct Core;
    SelectOut Select(bool allowInto, QString *intoTable);
    void SelectCore(Core &core, bool allowInto, QString *intoTable);
    void SelectList(Core &core);
    void Distinctrow(Core &core);
    QString EmitCore(const Core &core) const;
    QString EmitTopWithTies(const Core &core, const std::vector<Expr> &order, const std::vector<bool> &desc) const;
    QString EmitUnionPart(const Core &part, const std::vector<JetSqlColumn> &names, bool namesKnown,
                          const std::vector<Expr> &order, const std::vector<bool> &desc) const;
    // The FROM list written out; its items are kept in *items.
    QString FromClause(std::vector<FromPtr> *items = nullptr);
    // A FROM list; with IN 'path' after it, every table of it is the
    // database's there (schema->ExternalTable).
    std::vector<FromPtr> FromList();
    // The database a FROM list's IN clause names ahead of the parser ("" for
    // none), and the clause itself: IN 'path' ['type'] | IN '' [connect],
    // as a connect string (";DATABASE=path").
    QString ExternalAhead() const;
    bool AcceptIn(QString *connect);
    FromPtr FromItem();
    FromPtr FromPrimary();
    void AddScopeItem(const FromPtr &node, bool table, bool known, std::vector<JetSqlColumn> columns);
    QString TableName(QString *raw = nullptr);
    void Parameters();
    JetSqlResult Finish(JetSqlResult r);
    JetSqlResult DeleteStatement();
    JetSqlResult UpdateStatement();
    JetSqlResult InsertStatement();
    JetSqlResult DdlStatement();
};

}  // namespace jetsql
