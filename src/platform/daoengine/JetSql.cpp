// Jet SQL translator: tokenizer, recursive-descent parser and SQLite emitter
// in one pass. See JetSql.h for the conventions the output relies on.
//
// Shape: Lexer turns the text into tokens (strings, [names], #dates#,
// numbers, words, operators). Parser walks the statement grammar and returns
// SQLite text for every piece; expressions come back as Expr (text plus what
// the emitter must know: precedence, whether it is a plain column, known to
// be numeric or text, or a truth value). The FROM clause is built as a tree
// first, because Jet's FROM needs rewriting before it is written out:
//   - a table named both in the comma list and in a JOIN counts once (the
//     comma entry is dropped);
//   - a JOIN whose first table already stands in an earlier JOIN is grafted
//     onto that earlier JOIN ("a LEFT JOIN b ON .., a LEFT JOIN c ON .."
//     becomes "a LEFT JOIN b ON .. LEFT JOIN c ON ..");
//   - RIGHT JOIN becomes LEFT JOIN with the sides exchanged (SQLite 3.40
//     has no RIGHT JOIN); a join on the right side is parenthesised.
// Operators whose Jet meaning differs from SQLite's become jet_* calls:
// & jet_concat, + jet_add, / jet_div, \ jet_intdiv, Mod jet_mod, ^ jet_pow.
// Truth values in select lists, SET and VALUES become -1/0 as in Jet.
#include "platform/daoengine/JetSql.h"

#include "platform/ole/Variant.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <cmath>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// ---- errors ----------------------------------------------------------------

struct JetSqlError {
    int code;
    QString text;
};

const char *const kInvalidStatement =
    "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.";
const char *const kFromError = "Syntax error in FROM clause.";
const char *const kAfterEnd = "Characters found after end of SQL statement.";
const char *const kSelectError =
    "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the punctuation is incorrect.";
const char *const kOrderByError = "Syntax error in ORDER BY clause.";
const char *const kUpdateError = "Syntax error in UPDATE statement.";
const char *const kInsertError = "Syntax error in INSERT INTO statement.";
const char *const kDeleteTableError = "Specify the table containing the records you want to delete.";
const char *const kParametersError = "Syntax error in PARAMETER clause.";

const QString kCollate = QStringLiteral(" COLLATE JETTEXT");

// ---- tokens ----------------------------------------------------------------

enum class Tok { End, Word, Name, String, Number, Date, Op };

struct Token {
    Tok type = Tok::End;
    QString text;  // Word: as written; Name: inside the brackets; String: the value;
                   // Number/Date: SQLite number text; Op: the operator
    qsizetype pos = 0;
    qsizetype end = 0;
};

// Two-digit years: 00-29 -> 2000s, 30-99 -> 1900s.
int ExpandYear(int y, int digits)
{
    if (digits <= 2)
        return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

// Contents of #...#: m/d/yyyy (US order), yyyy-m-d or yyyy/m/d, with an
// optional time h:nn[:ss] [AM|PM]; or a time alone. False when malformed.
bool ParseDateLiteral(const QString &raw, double &ole)
{
    QString s = raw.trimmed();
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    bool haveDate = false, haveTime = false;
    QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype idx = 0; idx < parts.size(); ++idx) {
        const QString part = parts.at(idx);
        if (part.contains(QLatin1Char(':'))) {
            if (haveTime)
                return false;
            const QStringList t = part.split(QLatin1Char(':'));
            if (t.size() < 2 || t.size() > 3)
                return false;
            bool ok1 = false, ok2 = false, ok3 = true;
            hour = t.at(0).toInt(&ok1);
            minute = t.at(1).toInt(&ok2);
            if (t.size() == 3)
                second = t.at(2).toInt(&ok3);
            if (!ok1 || !ok2 || !ok3 || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
                return false;
            haveTime = true;
            if (idx + 1 < parts.size()) {
                const QString ap = parts.at(idx + 1).toUpper();
                if (ap == QLatin1String("AM") || ap == QLatin1String("PM")) {
                    if (hour < 1 || hour > 12)
                        return false;
                    if (ap == QLatin1String("AM") && hour == 12)
                        hour = 0;
                    else if (ap == QLatin1String("PM") && hour != 12)
                        hour += 12;
                    ++idx;
                }
            }
        } else {
            if (haveDate || haveTime)
                return false;
            const QChar sep = part.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('-');
            const QStringList d = part.split(sep);
            if (d.size() != 3)
                return false;
            bool ok[3] = {false, false, false};
            int v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = d.at(k).toInt(&ok[k]);
                if (!ok[k] || d.at(k).isEmpty() || d.at(k).size() > 4)
                    return false;
            }
            if (d.at(0).size() == 4) {
                year = v[0];
                month = v[1];
                day = v[2];
            } else {
                month = v[0];
                day = v[1];
                year = ExpandYear(v[2], static_cast<int>(d.at(2).size()));
            }
            if (!QDate(year, month, day).isValid() || year < 100)
                return false;
            haveDate = true;
        }
    }
    if (!haveDate && !haveTime)
        return false;
    ole = haveDate ? EncodeOleDate(year, month, day, hour, minute, second)
                   : (hour * 3600 + minute * 60 + second) / 86400.0;
    return std::isfinite(ole);
}

QString NumberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

class Lexer
{
public:
    explicit Lexer(const QString &s) : src(s) {}

    std::vector<Token> Run()
    {
        std::vector<Token> out;
        const qsizetype n = src.size();
        qsizetype i = 0;
        while (true) {
            while (i < n && src.at(i).unicode() <= ' ')
                ++i;
            Token t;
            t.pos = i;
            if (i >= n) {
                t.end = n;
                out.push_back(t);
                return out;
            }
            const QChar c = src.at(i);
            if (c == QLatin1Char('[')) {
                const qsizetype close = src.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0)
                    Fail(3126, QStringLiteral("Invalid bracketing of name '%1'.").arg(src.mid(i)));
                t.type = Tok::Name;
                t.text = src.mid(i + 1, close - i - 1);
                if (t.text.contains(QLatin1Char('[')) || t.text.trimmed().isEmpty())
                    Fail(3126, QStringLiteral("Invalid bracketing of name '%1'.").arg(src.mid(i, close - i + 1)));
                i = close + 1;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                t.type = Tok::String;
                qsizetype j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (src.at(j) == c) {
                        if (j + 1 < n && src.at(j + 1) == c) {
                            t.text += c;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    t.text += src.at(j++);
                }
                if (!closed)
                    Fail(3075, QStringLiteral("Syntax error in string in query expression '%1'.").arg(src.mid(i)));
                i = j;
            } else if (c == QLatin1Char('#')) {
                const qsizetype close = src.indexOf(QLatin1Char('#'), i + 1);
                double ole = 0;
                if (close < 0 || !ParseDateLiteral(src.mid(i + 1, close - i - 1), ole))
                    Fail(3075, QStringLiteral("Syntax error in date in query expression '%1'.")
                                   .arg(close < 0 ? src.mid(i) : src.mid(i, close - i + 1)));
                t.type = Tok::Date;
                t.text = NumberText(ole);
                i = close + 1;
            } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && src.at(i + 1).isDigit())) {
                qsizetype j = i;
                while (j < n && src.at(j).isDigit())
                    ++j;
                if (j < n && src.at(j) == QLatin1Char('.')) {
                    ++j;
                    while (j < n && src.at(j).isDigit())
                        ++j;
                }
                if (j < n && (src.at(j) == QLatin1Char('e') || src.at(j) == QLatin1Char('E'))) {
                    qsizetype k = j + 1;
                    if (k < n && (src.at(k) == QLatin1Char('+') || src.at(k) == QLatin1Char('-')))
                        ++k;
                    if (k < n && src.at(k).isDigit()) {
                        while (k < n && src.at(k).isDigit())
                            ++k;
                        j = k;
                    }
                }
                t.type = Tok::Number;
                t.text = src.mid(i, j - i);
                if (t.text.startsWith(QLatin1Char('.')))
                    t.text.prepend(QLatin1Char('0'));
                if (t.text.endsWith(QLatin1Char('.')))
                    t.text.chop(1);
                i = j;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                qsizetype j = i;
                while (j < n && (src.at(j).isLetterOrNumber() || src.at(j) == QLatin1Char('_')))
                    ++j;
                if (j < n && src.at(j) == QLatin1Char('$'))  // Left$, Mid$, ...
                    ++j;
                t.type = Tok::Word;
                t.text = src.mid(i, j - i);
                i = j;
            } else {
                static const char *const ops[] = {"<>", "<=", ">=", "=", "<", ">", "(", ")", ",", ".", "!",
                                                  "*", "/", "\\", "+", "-", "&", "^", ";"};
                t.type = Tok::Op;
                for (const char *op : ops) {
                    const QLatin1String o(op);
                    if (src.mid(i, o.size()) == o) {
                        t.text = o;
                        break;
                    }
                }
                if (t.text.isEmpty())
                    Fail(3075, QStringLiteral("Syntax error (missing operator) in query expression '%1'.").arg(src.mid(i).trimmed()));
                i += t.text.size();
            }
            t.end = i;
            out.push_back(t);
        }
    }

private:
    [[noreturn]] static void Fail(int code, const QString &text) { throw JetSqlError{code, text}; }
    const QString &src;
};

// ---- expressions -----------------------------------------------------------

enum Prec { P_OR = 1, P_AND, P_NOT, P_CMP, P_ADD = 6, P_MUL, P_UNARY, P_PRIMARY };

struct Expr {
    QString sql;
    int prec = P_PRIMARY;
    bool column = false;   // a plain column reference
    bool numeric = false;  // known to be a number
    bool text = false;     // may be text (literal or text-valued function)
    bool truth = false;    // a comparison or logical value (SQLite 1/0)
    bool star = false;     // t.* (select lists only)
    bool literal = false;  // a number, date or True/False constant
};

QString Wrap(const Expr &e, int minPrec)
{
    return e.prec < minPrec ? QLatin1Char('(') + e.sql + QLatin1Char(')') : e.sql;
}

Expr Make(const QString &sql, int prec)
{
    Expr e;
    e.sql = sql;
    e.prec = prec;
    return e;
}

QString QuoteIdent(const QString &name)
{
    bool simple = !name.isEmpty() && (name.at(0).isLetter() || name.at(0) == QLatin1Char('_'));
    for (QChar c : name)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'))))
            simple = false;
    if (simple) {
        const QByteArray utf8 = name.toUtf8();
        if (sqlite3_keyword_check(utf8.constData(), static_cast<int>(utf8.size())))
            simple = false;
    }
    if (simple)
        return name;
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString QuoteString(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// As a value: truth values become Jet's -1/0.
QString AsValue(const Expr &e)
{
    if (e.truth)
        return QStringLiteral("-(") + e.sql + QLatin1Char(')');
    return e.sql;
}

// With JETTEXT when a text-valued expression is not a plain column.
QString WithCollation(const Expr &e)
{
    if (!e.column && e.text)
        return Wrap(e, P_PRIMARY) + kCollate;
    return e.sql;
}

// An ORDER BY / GROUP BY term. A constant sorts or groups by its value in
// Jet, where SQLite would read an integer as a column position.
QString GroupingTerm(const Expr &e)
{
    if (e.literal)
        return QStringLiteral("CAST(") + e.sql + QStringLiteral(" AS NUMERIC)");
    return WithCollation(e);
}

const QSet<QString> &ReservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("GROUP"),
        QStringLiteral("ORDER"), QStringLiteral("BY"), QStringLiteral("HAVING"), QStringLiteral("AND"),
        QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("IS"), QStringLiteral("LIKE"),
        QStringLiteral("BETWEEN"), QStringLiteral("IN"), QStringLiteral("AS"), QStringLiteral("ON"),
        QStringLiteral("JOIN"), QStringLiteral("INNER"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
        QStringLiteral("OUTER"), QStringLiteral("INTO"), QStringLiteral("VALUES"), QStringLiteral("SET"),
        QStringLiteral("UNION"), QStringLiteral("DISTINCT"), QStringLiteral("DISTINCTROW"), QStringLiteral("TOP"),
        QStringLiteral("MOD"), QStringLiteral("XOR"), QStringLiteral("EQV"), QStringLiteral("IMP"),
        QStringLiteral("EXISTS"), QStringLiteral("ALL"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"), QStringLiteral("PARAMETERS"), QStringLiteral("ASC"), QStringLiteral("DESC"),
        QStringLiteral("NULL"), QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("PERCENT")};
    return words;
}

// ---- FROM trees ------------------------------------------------------------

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

void Leaves(const FromPtr &n, QSet<QString> &out)
{
    if (n->kind == FromNode::Join) {
        Leaves(n->left, out);
        Leaves(n->right, out);
    } else {
        out.insert(n->exposed);
    }
}

FromPtr LeftmostLeaf(FromPtr n)
{
    while (n->kind == FromNode::Join)
        n = n->left;
    return n;
}

QString EmitFrom(const FromPtr &n)
{
    if (n->kind != FromNode::Join)
        return n->sql;
    FromPtr l = n->left, r = n->right;
    QString kw = n->joinType == FromNode::Inner ? QStringLiteral("INNER JOIN") : QStringLiteral("LEFT JOIN");
    if (n->joinType == FromNode::Right)
        std::swap(l, r);
    QString rs = EmitFrom(r);
    if (r->kind == FromNode::Join)
        rs = QLatin1Char('(') + rs + QLatin1Char(')');
    return EmitFrom(l) + QLatin1Char(' ') + kw + QLatin1Char(' ') + rs + QStringLiteral(" ON ") + n->on;
}

// Jet's FROM list -> SQLite's (see the top of the file).
QString EmitFromList(std::vector<FromPtr> items)
{
    QSet<QString> joined;
    for (const FromPtr &it : items)
        if (it->kind == FromNode::Join)
            Leaves(it, joined);
    std::vector<FromPtr> kept;
    for (const FromPtr &it : items) {
        if (it->kind != FromNode::Join) {
            if (!joined.contains(it->exposed))
                kept.push_back(it);
            continue;
        }
        // Graft onto an earlier join holding this join's first table.
        const QString first = LeftmostLeaf(it)->exposed;
        FromPtr *host = nullptr;
        for (FromPtr &k : kept) {
            if (k->kind != FromNode::Join)
                continue;
            QSet<QString> names;
            Leaves(k, names);
            if (names.contains(first)) {
                host = &k;
                break;
            }
        }
        if (!host) {
            kept.push_back(it);
            continue;
        }
        std::vector<FromPtr> spine;
        for (FromPtr n = it; n->kind == FromNode::Join; n = n->left)
            spine.insert(spine.begin(), n);
        for (const FromPtr &step : spine) {
            QSet<QString> have, add;
            Leaves(*host, have);
            Leaves(step->right, add);
            if (have.contains(add))
                continue;  // the same join twice
            auto j = std::make_shared<FromNode>();
            j->kind = FromNode::Join;
            j->joinType = step->joinType;
            j->left = *host;
            j->right = step->right;
            j->on = step->on;
            *host = j;
        }
    }
    QStringList parts;
    for (const FromPtr &k : kept)
        parts << EmitFrom(k);
    return parts.join(QStringLiteral(", "));
}

// ---- parser ----------------------------------------------------------------

class Parser
{
public:
    Parser(const QString &src, std::vector<Token> toks) : src_(src), t_(std::move(toks)) {}

    JetSqlResult Statement();

    // A criteria text (Find, Filter) or a sort list (Sort) on its own.
    JetSqlResult Criteria()
    {
        JetSqlResult r;
        if (AtEnd())
            ExprFail();
        r.sql = TopExpr().sql;
        return Finish(r);
    }
    JetSqlResult SortList()
    {
        JetSqlResult r;
        if (AtEnd())
            ExprFail();
        r.sql = OrderByList();
        return Finish(r);
    }

private:
    const QString &src_;
    std::vector<Token> t_;
    size_t i_ = 0;
    qsizetype exprStart_ = 0;
    bool lastWasFrom_ = false;  // the clause parsed last was a FROM list
    int depth_ = 0;             // nesting of expressions and sub-queries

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
    QStringList params_;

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
    [[noreturn]] void ExprFail()
    {
        const qsizetype end = AtEnd() ? src_.size() : Cur().end;
        QString text = src_.mid(exprStart_, end - exprStart_).trimmed();
        if (text.endsWith(QLatin1Char(';')))
            text.chop(1);
        Fail(3075, QStringLiteral("Syntax error (missing operator) in query expression '%1'.").arg(text));
    }
    void ExpectOp(const char *op)
    {
        if (!AcceptOp(op))
            ExprFail();
    }

    // -- expressions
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
    Expr NameRef(bool allowStar);
    Expr Function(const QString &name);
    Expr Compare(const Expr &l, const QString &op, const Expr &r);
    QString NamePart();

    // -- statements
    QString Select(bool allowInto, QString *intoTable);
    QString OrderByList();
    QString SelectCore(bool allowInto, QString *intoTable, QString *limit);
    QString FromClause();
    FromPtr FromItem();
    FromPtr FromPrimary();
    QString TableName(QString *raw = nullptr);
    void Parameters();
    JetSqlResult Finish(JetSqlResult r);
};

QString Parser::NamePart()
{
    const Token &t = Cur();
    if (t.type == Tok::Name || (t.type == Tok::Word && !IsReserved(t))) {
        QString s = t.text;
        Next();
        return s;
    }
    ExprFail();
}

Expr Parser::Or()
{
    DepthGuard guard(*this);
    Expr l = And();
    while (AcceptWord("OR")) {
        Expr r = And();
        Expr e = Make(Wrap(l, P_OR) + QStringLiteral(" OR ") + Wrap(r, P_OR + 1), P_OR);
        e.truth = true;
        l = e;
    }
    return l;
}

Expr Parser::And()
{
    Expr l = Not();
    while (AcceptWord("AND")) {
        Expr r = Not();
        Expr e = Make(Wrap(l, P_AND) + QStringLiteral(" AND ") + Wrap(r, P_AND + 1), P_AND);
        e.truth = true;
        l = e;
    }
    return l;
}

Expr Parser::Not()
{
    if (AcceptWord("NOT")) {
        DepthGuard guard(*this);
        Expr inner = Not();
        Expr e = Make(QStringLiteral("NOT ") + Wrap(inner, P_NOT), P_NOT);
        e.truth = true;
        return e;
    }
    return Comparison();
}

Expr Parser::Compare(const Expr &l, const QString &op, const Expr &r)
{
    const bool collate = !l.column && !r.column && (l.text || r.text) && !l.numeric && !r.numeric;
    QString ls = Wrap(l, P_CMP + 1);
    if (collate)
        ls = Wrap(l, P_PRIMARY) + kCollate;
    Expr e = Make(ls + QLatin1Char(' ') + op + QLatin1Char(' ') + Wrap(r, P_CMP + 1), P_CMP);
    e.truth = true;
    return e;
}

Expr Parser::Comparison()
{
    Expr l = Concat();
    while (true) {
        const Token &t = Cur();
        if (t.type == Tok::Op && (t.text == QLatin1String("=") || t.text == QLatin1String("<>") || t.text == QLatin1String("<") ||
                                  t.text == QLatin1String(">") || t.text == QLatin1String("<=") || t.text == QLatin1String(">="))) {
            const QString op = t.text;
            Next();
            l = Compare(l, op, Concat());
            continue;
        }
        if (IsWord("IS")) {
            Next();
            const bool negated = AcceptWord("NOT");
            if (!AcceptWord("NULL"))
                ExprFail();
            l = Make(Wrap(l, P_CMP + 1) + (negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL")), P_CMP);
            l.truth = true;
            continue;
        }
        bool negated = false;
        if (IsWord("NOT") && (IsWord(Peek(), "LIKE") || IsWord(Peek(), "BETWEEN") || IsWord(Peek(), "IN"))) {
            negated = true;
            Next();
        }
        const QString notText = negated ? QStringLiteral(" NOT") : QString();
        if (AcceptWord("LIKE")) {
            Expr r = Concat();
            l = Make(Wrap(l, P_CMP + 1) + notText + QStringLiteral(" LIKE ") + Wrap(r, P_CMP + 1), P_CMP);
            l.truth = true;
            continue;
        }
        if (AcceptWord("BETWEEN")) {
            Expr lo = Concat();
            if (!AcceptWord("AND"))
                ExprFail();
            Expr hi = Concat();
            const bool collate = !l.column && l.text && !l.numeric;
            l = Make((collate ? Wrap(l, P_PRIMARY) + kCollate : Wrap(l, P_CMP + 1)) + notText + QStringLiteral(" BETWEEN ") +
                         Wrap(lo, P_CMP + 1) + QStringLiteral(" AND ") + Wrap(hi, P_CMP + 1),
                     P_CMP);
            l.truth = true;
            continue;
        }
        if (AcceptWord("IN")) {
            ExpectOp("(");
            QString list;
            bool anyText = false;
            if (IsWord("SELECT")) {
                const qsizetype saved = exprStart_;
                list = Select(false, nullptr);
                exprStart_ = saved;
                anyText = true;
            } else {
                QStringList items;
                do {
                    Expr it = Or();
                    anyText = anyText || it.text;
                    items << it.sql;
                } while (AcceptOp(","));
                list = items.join(QStringLiteral(", "));
            }
            ExpectOp(")");
            const bool collate = !l.column && (l.text || anyText) && !l.numeric;
            l = Make((collate ? Wrap(l, P_PRIMARY) + kCollate : Wrap(l, P_CMP + 1)) + notText + QStringLiteral(" IN (") + list +
                         QLatin1Char(')'),
                     P_CMP);
            l.truth = true;
            continue;
        }
        if (negated)
            ExprFail();
        return l;
    }
}

Expr Call(const char *fn, const QList<Expr> &args)
{
    QStringList a;
    for (const Expr &e : args)
        a << AsValue(e);
    return Make(QLatin1String(fn) + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')'), P_PRIMARY);
}

Expr Parser::Concat()
{
    Expr l = Additive();
    while (AcceptOp("&")) {
        Expr e = Call("jet_concat", {l, Additive()});
        e.text = true;
        l = e;
    }
    return l;
}

Expr Parser::Additive()
{
    Expr l = ModLevel();
    while (IsOp("+") || IsOp("-")) {
        const bool plus = IsOp("+");
        Next();
        Expr r = ModLevel();
        if (plus) {
            Expr e = Call("jet_add", {l, r});
            e.text = l.text || r.text;
            e.numeric = l.numeric && r.numeric;
            l = e;
        } else {
            l = Make(Wrap(l, P_ADD) + QStringLiteral(" - ") + Wrap(r, P_ADD + 1), P_ADD);
            l.numeric = true;
        }
    }
    return l;
}

Expr Parser::ModLevel()
{
    Expr l = IntDiv();
    while (AcceptWord("MOD")) {
        l = Call("jet_mod", {l, IntDiv()});
        l.numeric = true;
    }
    return l;
}

Expr Parser::IntDiv()
{
    Expr l = Multiplicative();
    while (AcceptOp("\\")) {
        l = Call("jet_intdiv", {l, Multiplicative()});
        l.numeric = true;
    }
    return l;
}

Expr Parser::Multiplicative()
{
    Expr l = Unary();
    while (IsOp("*") || IsOp("/")) {
        const bool times = IsOp("*");
        Next();
        Expr r = Unary();
        if (times)
            l = Make(Wrap(l, P_MUL) + QStringLiteral(" * ") + Wrap(r, P_MUL + 1), P_MUL);
        else
            l = Call("jet_div", {l, r});
        l.numeric = true;
    }
    return l;
}

Expr Parser::Unary()
{
    if (AcceptOp("-")) {
        DepthGuard guard(*this);
        Expr inner = Unary();
        // Never "--": SQLite would read a comment.
        const QString body = inner.sql.startsWith(QLatin1Char('-')) ? QLatin1Char('(') + inner.sql + QLatin1Char(')')
                                                                     : Wrap(inner, P_UNARY);
        Expr e = Make(QLatin1Char('-') + body, P_UNARY);
        e.numeric = true;
        e.literal = inner.literal;
        return e;
    }
    if (AcceptOp("+")) {
        DepthGuard guard(*this);
        return Unary();
    }
    return Power();
}

Expr Parser::Power()
{
    Expr l = Primary();
    while (AcceptOp("^")) {
        Expr r;
        if (IsOp("-") || IsOp("+"))
            r = Unary();
        else
            r = Primary();
        l = Call("jet_pow", {l, r});
        l.numeric = true;
    }
    return l;
}

Expr Parser::Primary()
{
    const Token t = Cur();
    switch (t.type) {
    case Tok::Number:
    case Tok::Date: {
        Next();
        Expr e = Make(t.text, P_PRIMARY);
        e.numeric = true;
        e.literal = true;
        return e;
    }
    case Tok::String: {
        Next();
        Expr e = Make(QuoteString(t.text), P_PRIMARY);
        e.text = true;
        return e;
    }
    case Tok::Op:
        if (t.text == QLatin1String("(")) {
            Next();
            if (IsWord("SELECT")) {
                const qsizetype saved = exprStart_;
                const QString sub = Select(false, nullptr);
                exprStart_ = saved;
                ExpectOp(")");
                Expr e = Make(QLatin1Char('(') + sub + QLatin1Char(')'), P_PRIMARY);
                e.text = true;
                return e;
            }
            Expr inner = Or();
            ExpectOp(")");
            Expr e = inner;
            e.sql = QLatin1Char('(') + inner.sql + QLatin1Char(')');
            e.prec = P_PRIMARY;
            e.column = false;
            return e;
        }
        ExprFail();
    case Tok::Word: {
        const QString up = t.text.toUpper();
        if (up == QLatin1String("TRUE") || up == QLatin1String("FALSE")) {
            Next();
            Expr e = Make(up == QLatin1String("TRUE") ? QStringLiteral("-1") : QStringLiteral("0"),
                          up == QLatin1String("TRUE") ? P_UNARY : P_PRIMARY);
            e.numeric = true;
            e.literal = true;
            return e;
        }
        if (up == QLatin1String("NULL")) {
            Next();
            return Make(QStringLiteral("NULL"), P_PRIMARY);
        }
        if (up == QLatin1String("EXISTS")) {
            Next();
            ExpectOp("(");
            if (!IsWord("SELECT"))
                ExprFail();
            const qsizetype saved = exprStart_;
            const QString sub = Select(false, nullptr);
            exprStart_ = saved;
            ExpectOp(")");
            Expr e = Make(QStringLiteral("EXISTS (") + sub + QLatin1Char(')'), P_PRIMARY);
            e.truth = true;
            return e;
        }
        if (Peek().type == Tok::Op && Peek().text == QLatin1String("(")) {
            Next();
            return Function(t.text);
        }
        if (IsReserved(t))
            ExprFail();
        return NameRef(false);
    }
    case Tok::Name:
        return NameRef(false);
    case Tok::End:
        ExprFail();
    }
    ExprFail();
}

// name { (. | !) name } [.*]; a declared parameter becomes ?n.
Expr Parser::NameRef(bool allowStar)
{
    QStringList parts;
    parts << NamePart();
    bool star = false;
    while (IsOp(".") || IsOp("!")) {
        Next();
        if (allowStar && IsOp("*")) {
            Next();
            star = true;
            break;
        }
        parts << NamePart();
    }
    if (parts.size() == 1 && !star) {
        for (int k = 0; k < params_.size(); ++k)
            if (params_.at(k).compare(parts.at(0), Qt::CaseInsensitive) == 0)
                return Make(QStringLiteral("?%1").arg(k + 1), P_PRIMARY);
    }
    QStringList quoted;
    for (const QString &p : parts)
        quoted << QuoteIdent(p);
    Expr e = Make(quoted.join(QLatin1Char('.')) + (star ? QStringLiteral(".*") : QString()), P_PRIMARY);
    e.column = !star;
    e.star = star;
    return e;
}

Expr Parser::Function(const QString &rawName)
{
    QString name = rawName.toUpper();
    if (name.endsWith(QLatin1Char('$')))
        name.chop(1);
    ExpectOp("(");
    // COUNT(*)
    if (name == QLatin1String("COUNT") && IsOp("*")) {
        Next();
        ExpectOp(")");
        Expr e = Make(QStringLiteral("COUNT(*)"), P_PRIMARY);
        e.numeric = true;
        return e;
    }
    QList<Expr> args;
    if (!IsOp(")")) {
        do
            args << Or();
        while (AcceptOp(","));
    }
    ExpectOp(")");

    struct Def {
        const char *jet;
        const char *sqlite;
        int minArgs, maxArgs;
        enum { Num, Text, Same, Truth } result;
    };
    static const Def defs[] = {
        {"LEFT", "jet_left", 2, 2, Def::Text},    {"RIGHT", "jet_right", 2, 2, Def::Text},
        {"MID", "jet_mid", 2, 3, Def::Text},      {"LEN", "jet_len", 1, 1, Def::Num},
        {"TRIM", "jet_trim", 1, 1, Def::Text},    {"LTRIM", "jet_ltrim", 1, 1, Def::Text},
        {"RTRIM", "jet_rtrim", 1, 1, Def::Text},  {"UCASE", "jet_ucase", 1, 1, Def::Text},
        {"LCASE", "jet_lcase", 1, 1, Def::Text},  {"NZ", "jet_nz", 1, 2, Def::Same},
        {"VAL", "jet_val", 1, 1, Def::Num},       {"CSTR", "jet_cstr", 1, 1, Def::Text},
        {"CLNG", "jet_clng", 1, 1, Def::Num},     {"CINT", "jet_cint", 1, 1, Def::Num},
        {"CDBL", "jet_cdbl", 1, 1, Def::Num},     {"INT", "jet_int", 1, 1, Def::Num},
        {"FIX", "jet_fix", 1, 1, Def::Num},       {"INSTR", "jet_instr", 2, 4, Def::Num},
        {"FORMAT", "jet_format", 1, 2, Def::Text}, {"YEAR", "jet_year", 1, 1, Def::Num},
        {"MONTH", "jet_month", 1, 1, Def::Num},   {"DAY", "jet_day", 1, 1, Def::Num},
        {"HOUR", "jet_hour", 1, 1, Def::Num},     {"MINUTE", "jet_minute", 1, 1, Def::Num},
        {"SECOND", "jet_second", 1, 1, Def::Num}, {"NOW", "jet_now", 0, 0, Def::Num},
        {"DATE", "jet_date", 0, 0, Def::Num},     {"ISNULL", "jet_isnull", 1, 1, Def::Num},
        {"ABS", "abs", 1, 1, Def::Num},           {"COUNT", "COUNT", 1, 1, Def::Num},
        {"SUM", "SUM", 1, 1, Def::Num},           {"AVG", "AVG", 1, 1, Def::Num},
        {"MIN", "MIN", 1, 1, Def::Same},          {"MAX", "MAX", 1, 1, Def::Same},
        {"IIF", nullptr, 3, 3, Def::Same},
    };
    for (const Def &d : defs) {
        if (name != QLatin1String(d.jet))
            continue;
        if (args.size() < d.minArgs || args.size() > d.maxArgs)
            Fail(3075, QStringLiteral("Wrong number of arguments used with function in query expression '%1'.")
                           .arg(src_.mid(exprStart_, Cur().pos - exprStart_).trimmed()));
        Expr e;
        if (!d.sqlite) {  // IIF(c, a, b): CASE keeps the value's own type
            e = Make(QStringLiteral("CASE WHEN ") + args[0].sql + QStringLiteral(" THEN ") + AsValue(args[1]) +
                         QStringLiteral(" ELSE ") + AsValue(args[2]) + QStringLiteral(" END"),
                     P_PRIMARY);
            e.text = args[1].text || args[2].text || args[1].column || args[2].column;
            e.numeric = args[1].numeric && args[2].numeric;
            return e;
        }
        e = Call(d.sqlite, args);
        switch (d.result) {
        case Def::Num: e.numeric = true; break;
        case Def::Text: e.text = true; break;
        case Def::Same:
            for (const Expr &a : args) {
                e.text = e.text || a.text || a.column;
            }
            break;
        case Def::Truth: e.truth = true; break;
        }
        return e;
    }
    Fail(3085, QStringLiteral("Undefined function '%1' in expression.").arg(rawName));
}

// ---- statements ------------------------------------------------------------

QString Parser::TableName(QString *raw)
{
    const Token &t = Cur();
    if (!(t.type == Tok::Name || (t.type == Tok::Word && !IsReserved(t))))
        return QString();
    QString name = t.text;
    Next();
    if (raw)
        *raw = name;
    return QuoteIdent(name);
}

FromPtr Parser::FromPrimary()
{
    auto node = std::make_shared<FromNode>();
    if (AcceptOp("(")) {
        if (IsWord("SELECT")) {
            const QString sub = Select(false, nullptr);
            if (!AcceptOp(")"))
                Fail(3131, kFromError);
            node->kind = FromNode::Sub;
            AcceptWord("AS");
            QString alias;
            if (TableName(&alias).isEmpty())
                Fail(3131, kFromError);
            node->sql = QLatin1Char('(') + sub + QStringLiteral(") AS ") + QuoteIdent(alias);
            node->exposed = alias.toLower();
            node->spelled = alias;
            return node;
        }
        FromPtr inner = FromItem();
        if (!AcceptOp(")"))
            Fail(3131, kFromError);
        return inner;
    }
    QString raw;
    const QString quoted = TableName(&raw);
    if (quoted.isEmpty())
        Fail(3131, kFromError);
    node->name = raw;
    node->sql = quoted;
    node->exposed = raw.toLower();
    node->spelled = raw;
    const bool as = AcceptWord("AS");
    if (as || Cur().type == Tok::Name || (Cur().type == Tok::Word && !IsReserved(Cur()))) {
        QString alias;
        if (TableName(&alias).isEmpty())
            Fail(3131, kFromError);
        node->sql += QStringLiteral(" AS ") + QuoteIdent(alias);
        node->exposed = alias.toLower();
        node->spelled = alias;
    }
    return node;
}

FromPtr Parser::FromItem()
{
    DepthGuard guard(*this);
    FromPtr left = FromPrimary();
    while (true) {
        FromNode::JoinType type;
        if (IsWord("INNER") && IsWord(Peek(), "JOIN")) {
            type = FromNode::Inner;
            Next();
        } else if ((IsWord("LEFT") || IsWord("RIGHT")) &&
                   (IsWord(Peek(), "JOIN") || (IsWord(Peek(), "OUTER") && IsWord(Peek(2), "JOIN")))) {
            type = IsWord("LEFT") ? FromNode::Left : FromNode::Right;
            Next();
            AcceptWord("OUTER");
        } else if (IsWord("JOIN") || IsWord("INNER") || IsWord("LEFT") || IsWord("RIGHT") || IsWord("OUTER")) {
            Fail(3131, kFromError);
        } else {
            return left;
        }
        if (!AcceptWord("JOIN"))
            Fail(3131, kFromError);
        FromPtr right = FromPrimary();
        if (!AcceptWord("ON"))
            Fail(3131, kFromError);
        auto j = std::make_shared<FromNode>();
        j->kind = FromNode::Join;
        j->joinType = type;
        j->left = left;
        j->right = right;
        j->on = TopExpr().sql;
        left = j;
    }
}

QString Parser::FromClause()
{
    std::vector<FromPtr> items;
    do
        items.push_back(FromItem());
    while (AcceptOp(","));
    return EmitFromList(items);
}

QString Parser::SelectCore(bool allowInto, QString *intoTable, QString *limit)
{
    if (!AcceptWord("SELECT"))
        Fail(3129, kInvalidStatement);
    QString out = QStringLiteral("SELECT ");
    lastWasFrom_ = false;
    if (AcceptWord("DISTINCT") || AcceptWord("DISTINCTROW"))
        out += QStringLiteral("DISTINCT ");
    else
        AcceptWord("ALL");
    QString top;
    bool percent = false;
    if (AcceptWord("TOP")) {
        if (Cur().type != Tok::Number || Cur().text.contains(QLatin1Char('.')) || Cur().text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            Fail(3141, kSelectError);
        top = Cur().text;
        Next();
        percent = AcceptWord("PERCENT");
    }
    // Select list.
    QStringList items;
    int exprNumber = 1000;
    do {
        if (AcceptOp("*")) {
            items << QStringLiteral("*");
            continue;
        }
        exprStart_ = Cur().pos;
        Expr e;
        if ((Cur().type == Tok::Word || Cur().type == Tok::Name) && !IsReserved(Cur()) &&
            (Peek().type == Tok::Op && (Peek().text == QLatin1String(".") || Peek().text == QLatin1String("!"))) &&
            Peek(2).type == Tok::Op && Peek(2).text == QLatin1String("*")) {
            e = NameRef(true);
        } else {
            e = Or();
        }
        if (e.star) {
            items << e.sql;
            continue;
        }
        QString item = e.truth ? AsValue(e) : WithCollation(e);
        if (AcceptWord("AS")) {
            const Token &a = Cur();
            if (!(a.type == Tok::Name || a.type == Tok::Word))
                ExprFail();
            item += QStringLiteral(" AS ") + QuoteIdent(a.text);
            Next();
        } else if (!e.column) {
            item += QStringLiteral(" AS Expr%1").arg(exprNumber++);
        }
        items << item;
    } while (AcceptOp(","));
    out += items.join(QStringLiteral(", "));
    if (IsWord("INTO")) {
        if (!allowInto || !intoTable)
            Fail(3141, kSelectError);
        Next();
        QString raw;
        if (TableName(&raw).isEmpty())
            Fail(3141, kSelectError);
        *intoTable = raw;
    }
    if (AcceptWord("FROM")) {
        out += QStringLiteral(" FROM ") + FromClause();
        lastWasFrom_ = true;
    }
    if (IsWord("WHERE"))
        lastWasFrom_ = false;
    if (AcceptWord("WHERE"))
        out += QStringLiteral(" WHERE ") + TopExpr().sql;
    if (IsWord("GROUP")) {
        lastWasFrom_ = false;
        Next();
        if (!AcceptWord("BY"))
            Fail(3141, kSelectError);
        QStringList g;
        do
            g << GroupingTerm(TopExpr());
        while (AcceptOp(","));
        out += QStringLiteral(" GROUP BY ") + g.join(QStringLiteral(", "));
    }
    if (IsWord("HAVING"))
        lastWasFrom_ = false;
    if (AcceptWord("HAVING"))
        out += QStringLiteral(" HAVING ") + TopExpr().sql;
    if (!top.isEmpty()) {
        if (percent)
            *limit = QStringLiteral(" LIMIT (SELECT (COUNT(*) * %1 + 99) / 100 FROM (%2))").arg(top, out);
        else
            *limit = QStringLiteral(" LIMIT ") + top;
    }
    return out;
}

QString Parser::OrderByList()
{
    QStringList o;
    do {
        Expr e = TopExpr();
        QString item = GroupingTerm(e);
        if (AcceptWord("DESC"))
            item += QStringLiteral(" DESC");
        else if (AcceptWord("ASC"))
            item += QStringLiteral(" ASC");
        o << item;
    } while (AcceptOp(","));
    return o.join(QStringLiteral(", "));
}

QString Parser::Select(bool allowInto, QString *intoTable)
{
    DepthGuard guard(*this);
    QString limit;
    QString out = SelectCore(allowInto, intoTable, &limit);
    while (IsWord("UNION")) {
        Next();
        out += AcceptWord("ALL") ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ");
        QString innerLimit;
        out += SelectCore(false, nullptr, &innerLimit);
        if (!innerLimit.isEmpty())
            Fail(3141, kSelectError);
    }
    if (IsWord("ORDER")) {
        lastWasFrom_ = false;
        Next();
        if (!AcceptWord("BY"))
            Fail(3138, kOrderByError);
        out += QStringLiteral(" ORDER BY ") + OrderByList();
    }
    if (!AtEnd() && !IsOp(";") && !IsOp(")")) {
        if (lastWasFrom_)
            Fail(3131, kFromError);
        ExprFail();
    }
    return out + limit;
}

void Parser::Parameters()
{
    // PARAMETERS name type [(size)] {, name type [(size)]} ;
    do {
        const Token &t = Cur();
        if (!(t.type == Tok::Name || t.type == Tok::Word))
            Fail(3075, kParametersError);
        params_ << t.text;
        Next();
        if (Cur().type != Tok::Word)
            Fail(3075, kParametersError);
        while (Cur().type == Tok::Word)
            Next();
        if (AcceptOp("(")) {
            if (Cur().type != Tok::Number)
                Fail(3075, kParametersError);
            Next();
            if (!AcceptOp(")"))
                Fail(3075, kParametersError);
        }
    } while (AcceptOp(","));
    if (!AcceptOp(";"))
        Fail(3075, kParametersError);
}

JetSqlResult Parser::Finish(JetSqlResult r)
{
    if (AcceptOp(";")) {
        if (!AtEnd())
            Fail(3142, kAfterEnd);
    } else if (!AtEnd()) {
        ExprFail();
    }
    r.ok = true;
    r.parameterNames = params_;
    return r;
}

JetSqlResult Parser::Statement()
{
    JetSqlResult r;
    if (AcceptWord("PARAMETERS"))
        Parameters();
    if (IsWord("SELECT")) {
        QString into;
        const QString sel = Select(true, &into);
        if (into.isEmpty()) {
            r.kind = JetSqlResult::Select;
            r.sql = sel;
        } else {
            r.kind = JetSqlResult::SelectInto;
            r.intoTable = into;
            r.selectSql = sel;
            r.sql = QStringLiteral("CREATE TABLE ") + QuoteIdent(into) + QStringLiteral(" AS ") + sel;
        }
        return Finish(r);
    }
    if (AcceptWord("DELETE")) {
        r.kind = JetSqlResult::Delete;
        QString target;
        if (AcceptOp("*")) {
        } else if ((Cur().type == Tok::Word || Cur().type == Tok::Name) && !IsWord("FROM")) {
            target = Cur().text;
            Next();
            if (!AcceptOp(".") || !AcceptOp("*"))
                Fail(3129, kInvalidStatement);
        }
        if (!AcceptWord("FROM"))
            Fail(3129, kInvalidStatement);
        std::vector<FromPtr> items;
        do
            items.push_back(FromItem());
        while (AcceptOp(","));
        QString where;
        if (AcceptWord("WHERE"))
            where = TopExpr().sql;
        if (items.size() == 1 && items[0]->kind == FromNode::Table &&
            (target.isEmpty() || target.compare(items[0]->exposed, Qt::CaseInsensitive) == 0)) {
            r.sql = QStringLiteral("DELETE FROM ") + QuoteIdent(items[0]->name);
            if (items[0]->spelled != items[0]->name)
                r.sql += QStringLiteral(" AS ") + QuoteIdent(items[0]->spelled);
            if (!where.isEmpty())
                r.sql += QStringLiteral(" WHERE ") + where;
            return Finish(r);
        }
        // Several tables: delete the target's rows that the joined rows name.
        QSet<QString> names;
        QString table;
        std::function<void(const FromPtr &)> find = [&](const FromPtr &n) {
            if (n->kind == FromNode::Join) {
                find(n->left);
                find(n->right);
            } else if (n->kind == FromNode::Table && (n->exposed == target.toLower() || target.isEmpty())) {
                if (table.isEmpty()) {
                    table = n->name;
                    target = n->spelled;
                }
            }
        };
        for (const FromPtr &n : items) {
            if (n->kind == FromNode::Join || items.size() > 1) {
                if (target.isEmpty())
                    Fail(3128, kDeleteTableError);
            }
            find(n);
        }
        if (table.isEmpty())
            Fail(3128, kDeleteTableError);
        r.sql = QStringLiteral("DELETE FROM ") + QuoteIdent(table) + QStringLiteral(" WHERE rowid IN (SELECT ") +
                QuoteIdent(target) + QStringLiteral(".rowid FROM ") + EmitFromList(items) +
                (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + QLatin1Char(')');
        return Finish(r);
    }
    if (AcceptWord("UPDATE")) {
        r.kind = JetSqlResult::Update;
        if (!(Cur().type == Tok::Name || IsOp("(") || (Cur().type == Tok::Word && !IsReserved(Cur()))))
            Fail(3144, kUpdateError);
        std::vector<FromPtr> items;
        do
            items.push_back(FromItem());
        while (AcceptOp(","));
        if (!AcceptWord("SET"))
            Fail(3144, kUpdateError);
        // SET [table.]column = value, ...; Jet allows the table, SQLite wants
        // the bare column.
        QStringList columns, values;
        QString qualifier;
        do {
            exprStart_ = Cur().pos;
            QStringList parts;
            do {
                if (Cur().type != Tok::Name && (Cur().type != Tok::Word || IsReserved(Cur())))
                    Fail(3144, kUpdateError);
                parts << Cur().text;
                Next();
            } while (AcceptOp(".") || AcceptOp("!"));
            if (parts.size() > 1) {
                const QString q = parts.at(parts.size() - 2).toLower();
                if (!qualifier.isEmpty() && q != qualifier)
                    Fail(3144, kUpdateError);  // one table per statement
                qualifier = q;
            }
            if (!AcceptOp("="))
                Fail(3144, kUpdateError);
            columns << QuoteIdent(parts.last());
            values << AsValue(TopExpr());
        } while (AcceptOp(","));
        QString where;
        if (AcceptWord("WHERE"))
            where = TopExpr().sql;
        const FromPtr first = items.front();
        if (items.size() == 1 && first->kind == FromNode::Table && (qualifier.isEmpty() || qualifier == first->exposed)) {
            QStringList sets;
            for (qsizetype k = 0; k < columns.size(); ++k)
                sets << columns.at(k) + QStringLiteral(" = ") + values.at(k);
            r.sql = QStringLiteral("UPDATE ") + first->sql + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
            if (!where.isEmpty())
                r.sql += QStringLiteral(" WHERE ") + where;
            return Finish(r);
        }
        // Joined tables: the target's rows are picked by rowid, each value is
        // read from the joined row of that rowid.
        QString table, spelled, target = qualifier.isEmpty() ? LeftmostLeaf(first)->exposed : qualifier;
        std::function<void(const FromPtr &)> find = [&](const FromPtr &n) {
            if (n->kind == FromNode::Join) {
                find(n->left);
                find(n->right);
            } else if (n->kind == FromNode::Table && n->exposed == target && table.isEmpty()) {
                table = n->name;
                spelled = n->spelled;
            }
        };
        for (const FromPtr &n : items)
            find(n);
        if (table.isEmpty())
            Fail(3144, kUpdateError);
        const QString from = EmitFromList(items);
        const QString rowid = QuoteIdent(spelled) + QStringLiteral(".rowid");
        QStringList sets;
        for (qsizetype k = 0; k < columns.size(); ++k)
            sets << columns.at(k) + QStringLiteral(" = (SELECT ") + values.at(k) + QStringLiteral(" FROM ") + from +
                        QStringLiteral(" WHERE ") + rowid + QStringLiteral(" = jet_target.rowid LIMIT 1)");
        r.sql = QStringLiteral("UPDATE ") + QuoteIdent(table) + QStringLiteral(" AS jet_target SET ") +
                sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE jet_target.rowid IN (SELECT ") + rowid +
                QStringLiteral(" FROM ") + from + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                QLatin1Char(')');
        return Finish(r);
    }
    if (AcceptWord("INSERT")) {
        r.kind = JetSqlResult::Insert;
        if (!AcceptWord("INTO"))
            Fail(3134, kInsertError);
        const QString table = TableName();
        if (table.isEmpty())
            Fail(3134, kInsertError);
        r.sql = QStringLiteral("INSERT INTO ") + table;
        if (AcceptOp("(")) {
            QStringList cols;
            do {
                QString column;
                do {
                    if (Cur().type != Tok::Name && (Cur().type != Tok::Word || IsReserved(Cur())))
                        Fail(3134, kInsertError);
                    column = Cur().text;
                    Next();
                } while (AcceptOp("."));
                cols << QuoteIdent(column);
            } while (AcceptOp(","));
            if (!AcceptOp(")"))
                Fail(3134, kInsertError);
            r.sql += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        if (AcceptWord("VALUES")) {
            if (!AcceptOp("("))
                Fail(3134, kInsertError);
            QStringList vals;
            do
                vals << AsValue(TopExpr());
            while (AcceptOp(","));
            if (!AcceptOp(")"))
                Fail(3134, kInsertError);
            r.sql += QStringLiteral(" VALUES (") + vals.join(QStringLiteral(", ")) + QLatin1Char(')');
        } else if (IsWord("SELECT")) {
            r.sql += QLatin1Char(' ') + Select(false, nullptr);
        } else {
            Fail(3134, kInsertError);
        }
        return Finish(r);
    }
    if (IsWord("CREATE") || IsWord("DROP") || IsWord("ALTER")) {
        // Data definition: passed on token by token for the engine, which
        // keeps the metadata and decides what SQLite runs.
        r.kind = JetSqlResult::Ddl;
        QStringList parts;
        while (!AtEnd() && !IsOp(";")) {
            const Token &t = Cur();
            switch (t.type) {
            case Tok::Name: parts << QuoteIdent(t.text); break;
            case Tok::String: parts << QuoteString(t.text); break;
            case Tok::Word: parts << (ReservedWords().contains(t.text.toUpper()) ? t.text.toUpper() : t.text); break;
            default: parts << t.text; break;
            }
            Next();
        }
        QString sql = parts.join(QLatin1Char(' '));
        sql.replace(QStringLiteral("( "), QStringLiteral("(")).replace(QStringLiteral(" )"), QStringLiteral(")"));
        sql.replace(QStringLiteral(" ,"), QStringLiteral(","));
        r.sql = sql;
        return Finish(r);
    }
    Fail(3129, kInvalidStatement);
}

} // namespace

namespace {

// Find/Filter/Sort texts: Jet reports their syntax errors as 3077.
JetSqlResult TranslatePiece(const QString &text, JetSqlResult (Parser::*piece)())
{
    JetSqlResult r;
    try {
        Lexer lexer(text);
        Parser parser(text, lexer.Run());
        return (parser.*piece)();
    } catch (const JetSqlError &e) {
        r.jetError = e.code;
        r.errorText = e.text;
        if (e.code == 3075 || e.code == 3142) {
            r.jetError = 3077;
            r.errorText = QStringLiteral("Syntax error (missing operator) in expression.");
        }
    }
    return r;
}

} // namespace

JetSqlResult TranslateJetExpression(const QString &criteria)
{
    return TranslatePiece(criteria, &Parser::Criteria);
}

JetSqlResult TranslateJetOrderBy(const QString &sortList)
{
    return TranslatePiece(sortList, &Parser::SortList);
}

JetSqlResult TranslateJetSql(const QString &jetSql)
{
    JetSqlResult r;
    try {
        Lexer lexer(jetSql);
        Parser parser(jetSql, lexer.Run());
        return parser.Statement();
    } catch (const JetSqlError &e) {
        r = JetSqlResult();
        r.ok = false;
        r.jetError = e.code;
        r.errorText = e.text;
    } catch (const std::exception &) {
        r = JetSqlResult();
        r.jetError = 3075;
        r.errorText = QStringLiteral("Syntax error (missing operator) in query expression '%1'.").arg(jetSql.trimmed());
    }
    return r;
}
