// Expressions of the Jet SQL translator (see JetSqlParser.h): operators,
// literals, names and functions, each with its Jet type.
//
// Operators whose Jet meaning differs from SQLite's become jet_* calls:
// & jet_concat, + jet_add, / jet_div, \ jet_intdiv, Mod jet_mod, ^ jet_pow.
// Truth values in select lists, SET and VALUES become -1/0 as in Jet. A
// value typed as a date where text is wanted (&, text functions) is read
// as the date's text, as Jet does.
#include "platform/daoengine/JetSqlParser.h"

#include "platform/daoengine/DaoErrors.h"
#include "platform/ole/FormatSettings.h"

#include <sqlite3.h>

namespace jetsql {

namespace {

const QString kCollate = QStringLiteral(" COLLATE JETTEXT");

// The type of an expression and the flags that follow from it when known.
Expr Typed(Expr e, int16_t type)
{
    e.type = type;
    if (type == kUnknown)
        return e;
    e.text = IsTextType(type);
    e.numeric = IsNumericType(type) || type == kDate;
    return e;
}

QString Call(const char *fn, const QList<Expr> &args)
{
    QStringList a;
    for (const Expr &e : args)
        a << AsValue(e);
    return QLatin1String(fn) + QLatin1Char('(') + a.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// An argument read as text: a date becomes the date's text.
Expr AsText(const Expr &e)
{
    if (e.type != kDate)
        return e;
    Expr t = Make(QStringLiteral("jet_datetext(") + e.sql + QLatin1Char(')'), P_PRIMARY);
    return Typed(t, kText);
}

bool IsIntegerLiteral(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok && v >= -2147483648LL && v <= 2147483647LL;
}

}  // namespace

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

QString AsValue(const Expr &e)
{
    if (e.truth)
        return QStringLiteral("-(") + e.sql + QLatin1Char(')');
    return e.sql;
}

Expr ForDate(const Expr &e, const Expr &other)
{
    double ole = 0;
    if (!e.string || other.type != kDate || !TryStrToDateTime(e.value, ole))
        return e;
    Expr d = Typed(Make(NumberText(ole), P_PRIMARY), kDate);
    d.literal = true;
    return d;
}

bool MaybeText(const Expr &e)
{
    return e.text || (e.column && (e.type == kUnknown || IsTextType(e.type)));
}

QString WithCollation(const Expr &e)
{
    if (!e.column && e.text)
        return Wrap(e, P_PRIMARY) + kCollate;
    return e.sql;
}

// A constant sorts or groups by its value in Jet, where SQLite would read an
// integer as a column position.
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

void Parser::ExprFail()
{
    const qsizetype end = AtEnd() ? src_.size() : Cur().end;
    QString text = src_.mid(exprStart_, end - exprStart_).trimmed();
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    Fail(3075, QStringLiteral("Syntax error (missing operator) in query expression '%1'.").arg(text));
}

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

// l OR r, l AND r: truth values.
static Expr Logical(const Expr &l, const char *op, int prec, const Expr &r)
{
    Expr e = Make(Wrap(l, prec) + QLatin1String(op) + Wrap(r, prec + 1), prec);
    e.truth = true;
    return Typed(e, kBoolean);
}

Expr Parser::Or()
{
    DepthGuard guard(*this);
    Expr l = And();
    while (AcceptWord("OR"))
        l = Logical(l, " OR ", P_OR, And());
    return l;
}

Expr Parser::And()
{
    Expr l = Not();
    while (AcceptWord("AND"))
        l = Logical(l, " AND ", P_AND, Not());
    return l;
}

Expr Parser::Not()
{
    if (AcceptWord("NOT")) {
        DepthGuard guard(*this);
        Expr inner = Not();
        Expr e = Make(QStringLiteral("NOT ") + Wrap(inner, P_NOT), P_NOT);
        e.truth = true;
        return Typed(e, kBoolean);
    }
    return Comparison();
}

Expr Parser::Compare(const Expr &left, const QString &op, const Expr &right)
{
    const Expr l = ForDate(left, right), r = ForDate(right, left);
    const bool collate = !l.column && !r.column && (l.text || r.text) && !l.numeric && !r.numeric;
    QString ls = Wrap(l, P_CMP + 1);
    if (collate)
        ls = Wrap(l, P_PRIMARY) + kCollate;
    Expr e = Make(ls + QLatin1Char(' ') + op + QLatin1Char(' ') + Wrap(r, P_CMP + 1), P_CMP);
    e.truth = true;
    return Typed(e, kBoolean);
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
            l = Typed(l, kBoolean);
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
            l = Make(Wrap(AsText(l), P_CMP + 1) + notText + QStringLiteral(" LIKE ") + Wrap(r, P_CMP + 1), P_CMP);
            l.truth = true;
            l = Typed(l, kBoolean);
            continue;
        }
        if (AcceptWord("BETWEEN")) {
            const Expr lo = ForDate(Concat(), l);
            if (!AcceptWord("AND"))
                ExprFail();
            const Expr hi = ForDate(Concat(), l);
            const bool collate = !l.column && l.text && !l.numeric;
            l = Make((collate ? Wrap(l, P_PRIMARY) + kCollate : Wrap(l, P_CMP + 1)) + notText + QStringLiteral(" BETWEEN ") +
                         Wrap(lo, P_CMP + 1) + QStringLiteral(" AND ") + Wrap(hi, P_CMP + 1),
                     P_CMP);
            l.truth = true;
            l = Typed(l, kBoolean);
            continue;
        }
        // IN 'path' after a join's condition names the FROM list's database.
        if (IsWord("IN") && Peek().type == Tok::String && !negated)
            return l;
        if (AcceptWord("IN")) {
            ExpectOp("(");
            QString list;
            bool anyText = false;
            if (IsWord("SELECT")) {
                const qsizetype saved = exprStart_;
                list = Select(false, nullptr).sql;
                exprStart_ = saved;
                anyText = true;
            } else {
                QStringList items;
                do {
                    const Expr it = ForDate(Or(), l);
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
            l = Typed(l, kBoolean);
            continue;
        }
        if (negated)
            ExprFail();
        return l;
    }
}

Expr Parser::Concat()
{
    Expr l = Additive();
    while (AcceptOp("&")) {
        Expr e = Make(Call("jet_concat", {AsText(l), AsText(Additive())}), P_PRIMARY);
        e.text = true;
        l = Typed(e, kText);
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
            Expr e = Make(Call("jet_add", {l, r}), P_PRIMARY);
            e.text = l.text || r.text;
            e.numeric = l.numeric && r.numeric;
            l = Typed(e, AddType(l.type, r.type));
        } else {
            Expr e = Make(Wrap(l, P_ADD) + QStringLiteral(" - ") + Wrap(r, P_ADD + 1), P_ADD);
            e.numeric = true;
            l = Typed(e, SubtractType(l.type, r.type));
        }
    }
    return l;
}

// a Mod b and a \ b: whole numbers of the operands' integer type.
static Expr IntegerOperation(const char *fn, const Expr &l, const Expr &r)
{
    Expr e = Make(Call(fn, {l, r}), P_PRIMARY);
    e.numeric = true;
    return Typed(e, IntegerDivideType(l.type, r.type));
}

Expr Parser::ModLevel()
{
    Expr l = IntDiv();
    while (AcceptWord("MOD"))
        l = IntegerOperation("jet_mod", l, IntDiv());
    return l;
}

Expr Parser::IntDiv()
{
    Expr l = Multiplicative();
    while (AcceptOp("\\"))
        l = IntegerOperation("jet_intdiv", l, Multiplicative());
    return l;
}

Expr Parser::Multiplicative()
{
    Expr l = Unary();
    while (IsOp("*") || IsOp("/")) {
        const bool times = IsOp("*");
        Next();
        Expr r = Unary();
        Expr e;
        if (times)
            e = Typed(Make(Wrap(l, P_MUL) + QStringLiteral(" * ") + Wrap(r, P_MUL + 1), P_MUL), MultiplyType(l.type, r.type));
        else
            e = Typed(Make(Call("jet_div", {l, r}), P_PRIMARY), DivideType(l.type, r.type));
        e.numeric = true;
        l = e;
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
        e = Typed(e, NegateType(inner.type));
        if (inner.literal && inner.type == kBoolean)
            e.type = kInteger;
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
        Expr e = Make(Call("jet_pow", {l, r}), P_PRIMARY);
        e.numeric = true;
        l = Typed(e, kDouble);
    }
    return l;
}

// ( SELECT ... ) as a value: the type of its column.
Expr Parser::SubqueryValue()
{
    const qsizetype saved = exprStart_;
    const SelectOut sub = Select(false, nullptr);
    exprStart_ = saved;
    ExpectOp(")");
    Expr e = Make(QLatin1Char('(') + sub.sql + QLatin1Char(')'), P_PRIMARY);
    e.text = true;
    if (sub.known && sub.columns.size() == 1)
        e = Typed(e, sub.columns.front().type);
    return e;
}

Expr Parser::Primary()
{
    const Token t = Cur();
    switch (t.type) {
    case Tok::Number:
    case Tok::Date: {
        Next();
        Expr e = Make(t.text, P_PRIMARY);
        e.literal = true;
        return Typed(e, t.type == Tok::Date ? kDate : IsIntegerLiteral(t.text) ? kLong : kDouble);
    }
    case Tok::String: {
        Next();
        Expr e = Make(QuoteString(t.text), P_PRIMARY);
        e.string = true;
        e.value = t.text;
        return Typed(e, kText);
    }
    case Tok::Op:
        if (t.text == QLatin1String("(")) {
            Next();
            if (IsWord("SELECT"))
                return SubqueryValue();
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
            e.literal = true;
            return Typed(e, kBoolean);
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
            const QString sub = Select(false, nullptr).sql;
            exprStart_ = saved;
            ExpectOp(")");
            Expr e = Make(QStringLiteral("EXISTS (") + sub + QLatin1Char(')'), P_PRIMARY);
            e.truth = true;
            return Typed(e, kBoolean);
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

// name { (. | !) name } [.*]
Expr Parser::NameRef(bool allowStar)
{
    const qsizetype start = Cur().pos;
    QStringList parts;
    parts << NamePart();
    while (IsOp(".") || IsOp("!")) {
        Next();
        if (allowStar && IsOp("*")) {
            Next();
            Expr e = Make(QuoteIdent(parts.last()) + QStringLiteral(".*"), P_PRIMARY);
            e.star = true;
            e.starOf = parts.last().toLower();
            if (scope_ && scope_->collecting) {
                for (size_t k = 0; k < scope_->items.size(); ++k)
                    if (scope_->items[k].exposed == e.starOf)
                        scope_->used.insert(k);
            }
            return e;
        }
        parts << NamePart();
    }
    return Resolve(parts, start, t_[i_ > 0 ? i_ - 1 : 0].end);
}

// A name: a declared parameter of this text; a column of the tables in
// scope, innermost first; a name given to an earlier select item; else, as
// Jet has it, a parameter of the statement. Without a schema, or where a
// table's columns are not known, a name that is no parameter or select item
// passes through as a column.
Expr Parser::Resolve(const QStringList &parts, qsizetype start, qsizetype end)
{
    if (parts.size() == 1) {
        const int k = static_cast<int>(declared_.indexOf(parts.front().toLower()));
        if (k >= 0) {
            const int index = declaredIndex_[size_t(k)];
            return Typed(Make(QStringLiteral("?%1").arg(index + 1), P_PRIMARY), ctx_.paramTypes[size_t(index)]);
        }
    }
    QStringList quoted;
    for (const QString &p : parts)
        quoted << QuoteIdent(p);
    auto column = [&](int16_t type) {
        Expr e = Typed(Make(quoted.join(QLatin1Char('.')), P_PRIMARY), type);
        e.column = true;
        e.name = parts.last();
        return e;
    };
    auto use = [&](Scope *s, size_t item) {
        if (s == scope_ && s->collecting)
            s->used.insert(item);
    };
    bool unsure = !ctx_.schema;
    bool parameter = ctx_.schema && parts.size() > 2;
    if (ctx_.schema && parts.size() == 1) {
        for (Scope *s = scope_; s && !unsure; s = s->outer) {
            for (size_t k = 0; k < s->items.size(); ++k) {
                const ScopeItem &it = s->items[k];
                if (!it.known) {
                    unsure = true;
                    continue;
                }
                for (const JetSqlColumn &c : it.columns)
                    if (c.name.compare(parts.front(), Qt::CaseInsensitive) == 0) {
                        use(s, k);
                        return column(c.type);
                    }
            }
        }
    } else if (ctx_.schema && parts.size() == 2) {
        const QString q = parts.front().toLower();
        for (Scope *s = scope_; s && !unsure && !parameter; s = s->outer) {
            for (size_t k = 0; k < s->items.size() && !parameter; ++k) {
                const ScopeItem &it = s->items[k];
                if (it.exposed != q) {
                    unsure = unsure || !it.known;
                    continue;
                }
                use(s, k);
                if (!it.known)
                    return column(kUnknown);
                for (const JetSqlColumn &c : it.columns)
                    if (c.name.compare(parts.back(), Qt::CaseInsensitive) == 0)
                        return column(c.type);
                parameter = true;  // the table has no such column
            }
        }
    }
    if (!parameter && parts.size() == 1 && scope_ && (ctx_.schema || scope_->collecting)) {
        for (const auto &alias : scope_->aliases) {
            if (alias.first.compare(parts.front(), Qt::CaseInsensitive) != 0)
                continue;
            Expr e = alias.second;
            e.sql = QLatin1Char('(') + AsValue(alias.second) + QLatin1Char(')');
            e.prec = P_PRIMARY;
            e.column = false;
            e.truth = false;
            e.literal = false;
            return e;
        }
    }
    if (unsure && !parameter) {
        if (scope_ && scope_->collecting)
            scope_->usesUnknown = true;
        return column(kUnknown);
    }
    return Parameter(parts.size() == 1 ? parts.front() : src_.mid(start, end - start));
}

// A name that nothing else has: a parameter of the statement, one for all
// its uses (and for a parameter of that name in a stored query used).
Expr Parser::Parameter(const QString &name)
{
    int index = -1;
    for (int k = 0; k < ctx_.params.size(); ++k)
        if (ctx_.params.at(k).compare(name, Qt::CaseInsensitive) == 0)
            index = k;
    if (index < 0) {
        index = static_cast<int>(ctx_.params.size());
        ctx_.params << name;
        ctx_.paramTypes.push_back(kUnknown);
        ctx_.implicit.push_back(true);
    }
    return Typed(Make(QStringLiteral("?%1").arg(index + 1), P_PRIMARY), ctx_.paramTypes[size_t(index)]);
}

Expr Parser::Function(const QString &rawName)
{
    QString name = rawName.toUpper();
    if (name.endsWith(QLatin1Char('$')))
        name.chop(1);
    ExpectOp("(");
    if (name == QLatin1String("COUNT") && IsOp("*")) {
        Next();
        ExpectOp(")");
        if (scope_)
            scope_->aggregate = true;
        Expr e = Make(QStringLiteral("COUNT(*)"), P_PRIMARY);
        return Typed(e, kLong);
    }
    QList<Expr> args;
    if (!IsOp(")")) {
        do
            args << Or();
        while (AcceptOp(","));
    }
    ExpectOp(")");

    const FunctionInfo *f = FindFunction(name);
    if (!f)
        Fail(3085, QStringLiteral("Undefined function '%1' in expression.").arg(rawName));
    if (args.size() < f->minArgs || args.size() > f->maxArgs || (f->form == FunctionInfo::Switch && args.size() % 2))
        Fail(3075, QStringLiteral("Wrong number of arguments used with function in query expression '%1'.")
                       .arg(src_.mid(exprStart_, Cur().pos - exprStart_).trimmed()));
    if (f->aggregate && scope_)
        scope_->aggregate = true;
    for (qsizetype k = 0; k < args.size(); ++k)
        if (k < 32 && (f->textArgs & (1u << k)))
            args[k] = AsText(args[k]);

    // The arguments whose types make the result's.
    std::vector<int> valueArgs;
    if (f->rule == FunctionInfo::SameAsArgument) {
        valueArgs.push_back(f->type);
    } else if (f->rule == FunctionInfo::Unify) {
        for (int k = f->type; k < args.size(); k += f->form == FunctionInfo::Switch ? 2 : 1)
            valueArgs.push_back(k);
    }
    // Int, Fix, Abs, Round and the like give numbers; CVar and the
    // aggregates that pick a value give the value's own type.
    const bool picks = f->aggregate || name == QLatin1String("CVAR");
    int16_t type = kUnknown;
    switch (f->rule) {
    case FunctionInfo::Fixed: type = f->type; break;
    case FunctionInfo::SameAsArgument:
        type = args[f->type].type;
        if (!picks)
            type = IsTextType(type) ? kDouble : type == kBoolean ? kInteger : type;
        break;
    case FunctionInfo::Unify:
        for (size_t k = 0; k < valueArgs.size(); ++k)
            type = k == 0 ? args[valueArgs[k]].type : UnifyType(type, args[valueArgs[k]].type);
        break;
    case FunctionInfo::Sum: type = SumType(args[0].type); break;
    case FunctionInfo::Avg: type = AvgType(args[0].type); break;
    }
    const bool numericResult = (f->rule == FunctionInfo::Fixed && f->type != kText) || f->rule == FunctionInfo::Sum ||
                               f->rule == FunctionInfo::Avg || (f->rule == FunctionInfo::SameAsArgument && !picks);
    bool maybeText = false;
    for (int k : valueArgs)
        maybeText = maybeText || MaybeText(args[k]);

    Expr e;
    if (f->form == FunctionInfo::IIf || f->form == FunctionInfo::Switch) {
        // CASE keeps each value's own type.
        QString sql = QStringLiteral("CASE");
        for (qsizetype k = 0; k + 1 < args.size(); k += 2) {
            if (f->form == FunctionInfo::IIf && k > 0)
                break;
            sql += QStringLiteral(" WHEN ") + args[k].sql + QStringLiteral(" THEN ") + AsValue(args[k + 1]);
        }
        if (f->form == FunctionInfo::IIf)
            sql += QStringLiteral(" ELSE ") + AsValue(args[2]);
        e = Make(sql + QStringLiteral(" END"), P_PRIMARY);
        e.numeric = true;
        for (int k : valueArgs)
            e.numeric = e.numeric && args[k].numeric;
    } else if ((name == QLatin1String("ISDATE") || name == QLatin1String("ISNUMERIC")) && args[0].type == kDate) {
        // A value typed as a date is a date, and not numeric.
        e = Make(name == QLatin1String("ISDATE") ? QStringLiteral("CASE WHEN ") + args[0].sql + QStringLiteral(" IS NULL THEN 0 ELSE -1 END")
                                                 : QStringLiteral("0"),
                 P_PRIMARY);
    } else if (name == QLatin1String("STR") && args[0].type == kDate) {
        e = AsText(args[0]);
    } else {
        e = Make(Call(f->sqlite, args), P_PRIMARY);
        e.numeric = numericResult;
    }
    e.text = f->rule == FunctionInfo::Fixed ? f->type == kText : !numericResult && maybeText;
    return Typed(e, type);
}

}  // namespace jetsql
