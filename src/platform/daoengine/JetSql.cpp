// Jet SQL translator: the statements (see JetSql.h for the conventions of
// the output, JetSqlParser.h for the parser's shape).
//
// A SELECT is parsed into its parts (select items, FROM, WHERE, GROUP BY,
// HAVING) before it is written out, because TOP with ORDER BY and
// DISTINCTROW change its shape:
//   - TOP n with ORDER BY ranks the rows by the ORDER BY terms (RANK()
//     gives tied rows one rank) and keeps those ranked n or better, so the
//     rows tied with the n-th come too; TOP n PERCENT keeps those ranked
//     within n percent of the count, rounded up;
//   - DISTINCTROW groups the rows by the rowids of the tables whose fields
//     are selected, when those are some but not all of the tables.
#include "platform/daoengine/JetSql.h"

#include "platform/daoengine/DaoErrors.h"
#include "platform/daoengine/JetSqlParser.h"

#include <algorithm>
#include <functional>

namespace jetsql {

namespace {

const char *const kInvalidStatement =
    "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.";
const char *const kAfterEnd = "Characters found after end of SQL statement.";
const char *const kSelectError =
    "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the punctuation is incorrect.";
const char *const kOrderByError = "Syntax error in ORDER BY clause.";
const char *const kUpdateError = "Syntax error in UPDATE statement.";
const char *const kInsertError = "Syntax error in INSERT INTO statement.";
const char *const kDeleteTableError = "Specify the table containing the records you want to delete.";
const char *const kParametersError = "Syntax error in PARAMETER clause.";

const QString kCollate = QStringLiteral(" COLLATE JETTEXT");

}  // namespace

// One SELECT of a statement, before it is written out.
struct Parser::Core {
    struct Item {
        QString value;  // the SQL of the value
        QString name;   // the output column's name
        bool named = false;  // written with AS
        bool star = false;
        QString starOf;      // t.*: t, lower case; "" for *
    };
    std::unique_ptr<Scope> scope;
    bool distinct = false;
    bool distinctRow = false;
    QString top;
    bool percent = false;
    std::vector<Item> items;
    QString from, where, groupBy, having;
    std::vector<JetSqlColumn> columns;
    bool known = true;
};

// ---- SELECT ------------------------------------------------------------------

void Parser::SelectList(Core &core)
{
    Scope &scope = *core.scope;
    scope.collecting = true;
    int exprNumber = 1000;
    do {
        Core::Item item;
        if (AcceptOp("*")) {
            item.value = QStringLiteral("*");
            item.star = true;
            for (size_t k = 0; k < scope.items.size(); ++k)
                scope.used.insert(k);
            core.items.push_back(item);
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
            item.value = e.sql;
            item.star = true;
            item.starOf = e.starOf;
            core.items.push_back(item);
            continue;
        }
        item.value = e.truth ? AsValue(e) : WithCollation(e);
        if (AcceptWord("AS")) {
            const Token &a = Cur();
            if (!(a.type == Tok::Name || a.type == Tok::Word))
                ExprFail();
            item.name = a.text;
            item.named = true;
            Next();
        } else if (!e.column) {
            item.name = QStringLiteral("Expr%1").arg(exprNumber++);
            item.named = true;
        } else {
            item.name = e.name;
        }
        scope.aliases.emplace_back(item.name, e);
        core.items.push_back(item);
        core.columns.push_back(JetSqlColumn{item.name, e.type});
    } while (AcceptOp(","));
    scope.collecting = false;

    // Stars stand for the columns of their tables.
    std::vector<JetSqlColumn> columns;
    size_t plain = 0;
    for (const Core::Item &item : core.items) {
        if (!item.star) {
            columns.push_back(core.columns[plain++]);
            continue;
        }
        for (const ScopeItem &it : scope.items) {
            if (!item.starOf.isEmpty() && it.exposed != item.starOf)
                continue;
            if (!it.known)
                core.known = false;
            columns.insert(columns.end(), it.columns.begin(), it.columns.end());
        }
    }
    core.columns = std::move(columns);
    if (!ctx_.schema)
        core.known = false;
}

// Scans ahead for this SELECT's FROM (not one of a subquery): its token, or
// 0 when the SELECT has none.
static size_t FindFrom(const std::vector<Token> &t, size_t from)
{
    int depth = 0;
    for (size_t k = from; k < t.size(); ++k) {
        const Token &tok = t[k];
        if (tok.type == Tok::End)
            return 0;
        if (tok.type == Tok::Op) {
            if (tok.text == QLatin1String("("))
                ++depth;
            else if (tok.text == QLatin1String(")") && depth-- == 0)
                return 0;
            else if (tok.text == QLatin1String(";") && depth == 0)
                return 0;
            continue;
        }
        if (depth != 0 || tok.type != Tok::Word)
            continue;
        const QString w = tok.text.toUpper();
        if (w == QLatin1String("FROM"))
            return k;
        if (w == QLatin1String("WHERE") || w == QLatin1String("GROUP") || w == QLatin1String("HAVING") ||
            w == QLatin1String("ORDER") || w == QLatin1String("UNION"))
            return 0;
    }
    return 0;
}

void Parser::SelectCore(Core &core, bool allowInto, QString *intoTable)
{
    if (!AcceptWord("SELECT"))
        Fail(3129, kInvalidStatement);
    lastWasFrom_ = false;
    if (AcceptWord("DISTINCT"))
        core.distinct = true;
    else if (AcceptWord("DISTINCTROW"))
        core.distinctRow = true;
    else
        AcceptWord("ALL");
    if (AcceptWord("TOP")) {
        if (Cur().type != Tok::Number || Cur().text.contains(QLatin1Char('.')) || Cur().text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            Fail(3141, kSelectError);
        core.top = Cur().text;
        Next();
        core.percent = AcceptWord("PERCENT");
    }
    core.scope = std::make_unique<Scope>();
    core.scope->outer = scope_;
    ScopeGuard guard(*this, core.scope.get());

    // The FROM clause first, so the select list's names resolve.
    const size_t listStart = i_;
    const size_t fromAt = FindFrom(t_, i_);
    size_t fromEnd = 0;
    std::vector<FromPtr> fromItems;
    if (fromAt) {
        i_ = fromAt + 1;
        core.from = FromClause(&fromItems);
        fromEnd = i_;
        i_ = listStart;
    }
    SelectList(core);
    if (IsWord("INTO")) {
        if (!allowInto || !intoTable)
            Fail(3141, kSelectError);
        Next();
        QString raw;
        if (TableName(&raw).isEmpty())
            Fail(3141, kSelectError);
        *intoTable = raw;
        AcceptIn(&intoDatabase_);
    }
    if (fromAt) {
        if (i_ != fromAt)
            ExprFail();
        i_ = fromEnd;
        lastWasFrom_ = true;
    }
    if (IsWord("WHERE"))
        lastWasFrom_ = false;
    if (AcceptWord("WHERE")) {
        core.where = TopExpr().sql;
        if (InnerJoinsByWhere(fromItems, core.where))
            core.from = EmitFromList(fromItems);
    }
    if (IsWord("GROUP")) {
        lastWasFrom_ = false;
        Next();
        if (!AcceptWord("BY"))
            Fail(3141, kSelectError);
        QStringList g;
        do
            g << GroupingTerm(TopExpr());
        while (AcceptOp(","));
        core.groupBy = g.join(QStringLiteral(", "));
    }
    if (IsWord("HAVING"))
        lastWasFrom_ = false;
    if (AcceptWord("HAVING"))
        core.having = TopExpr().sql;
    Distinctrow(core);
}

// DISTINCTROW: one row per combination of records of the tables whose
// fields are selected, when those are some but not all of the tables; on
// one table, or with grouping or aggregates, every row as it is.
void Parser::Distinctrow(Core &core)
{
    const Scope &s = *core.scope;
    if (!core.distinctRow || s.items.size() < 2 || !core.groupBy.isEmpty() || s.aggregate)
        return;
    if (s.usesUnknown || s.used.empty()) {
        core.distinct = true;  // which tables the fields come from is not known
        return;
    }
    if (s.used.size() == s.items.size())
        return;
    QStringList keys;
    for (size_t k : s.used) {
        if (!s.items[k].table) {
            core.distinct = true;
            return;
        }
        keys << QuoteIdent(s.items[k].spelled) + QStringLiteral("._rowid_");
    }
    core.groupBy = keys.join(QStringLiteral(", "));
}

QString Parser::EmitCore(const Core &core) const
{
    QStringList items;
    for (const Core::Item &item : core.items)
        items << (item.named ? item.value + QStringLiteral(" AS ") + QuoteIdent(item.name) : item.value);
    QString out = QStringLiteral("SELECT ") + (core.distinct ? QStringLiteral("DISTINCT ") : QString()) +
                  items.join(QStringLiteral(", "));
    if (!core.from.isEmpty())
        out += QStringLiteral(" FROM ") + core.from;
    if (!core.where.isEmpty())
        out += QStringLiteral(" WHERE ") + core.where;
    if (!core.groupBy.isEmpty())
        out += QStringLiteral(" GROUP BY ") + core.groupBy;
    if (!core.having.isEmpty())
        out += QStringLiteral(" HAVING ") + core.having;
    return out;
}

// TOP n with ORDER BY: the inner SELECT names its values jet_c1.. and its
// ORDER BY terms jet_o1.. (and, over one table, passes the rowid on as
// _rowid_); the middle one ranks the rows; the outer one keeps the rows
// ranked within the top and gives the values their names.
QString Parser::EmitTopWithTies(const Core &core, const std::vector<Expr> &order, const std::vector<bool> &desc) const
{
    Core inner;
    inner.distinct = core.distinct;
    inner.from = core.from;
    inner.where = core.where;
    inner.groupBy = core.groupBy;
    inner.having = core.having;
    QStringList outer;
    auto add = [&](const QString &value, const QString &name) {
        const QString c = QStringLiteral("jet_c%1").arg(outer.size() + 1);
        inner.items.push_back(Core::Item{value, c, true, false, QString()});
        outer << c + QStringLiteral(" AS ") + QuoteIdent(name);
    };
    for (const Core::Item &item : core.items) {
        if (!item.star) {
            add(item.value, item.name);
            continue;
        }
        for (const ScopeItem &it : core.scope->items) {
            if (!item.starOf.isEmpty() && it.exposed != item.starOf)
                continue;
            for (const JetSqlColumn &c : it.columns)
                add(QuoteIdent(it.spelled) + QLatin1Char('.') + QuoteIdent(c.name), c.name);
        }
    }
    // The rows of one table keep their rowids, so a dynaset can read and
    // write them as the table's rows.
    const Scope &scope = *core.scope;
    if (scope.items.size() == 1 && scope.items.front().table && !core.distinct && core.groupBy.isEmpty() && !scope.aggregate)
        inner.items.push_back(Core::Item{QuoteIdent(scope.items.front().spelled) + QStringLiteral("._rowid_"),
                                         QStringLiteral("_rowid_"), true, false, QString()});
    QStringList ranks;
    for (size_t k = 0; k < order.size(); ++k) {
        const QString o = QStringLiteral("jet_o%1").arg(k + 1);
        inner.items.push_back(Core::Item{AsValue(order[k]), o, true, false, QString()});
        ranks << o + (MaybeText(order[k]) ? kCollate : QString()) + (desc[k] ? QStringLiteral(" DESC") : QString());
    }
    const QString rankBy = ranks.join(QStringLiteral(", "));
    const QString middle = QStringLiteral("SELECT *, RANK() OVER (ORDER BY %1) AS jet_rank%2 FROM (%3)")
                               .arg(rankBy, core.percent ? QStringLiteral(", COUNT(*) OVER () AS jet_count") : QString(),
                                    EmitCore(inner));
    const QString keep = core.percent ? QStringLiteral("jet_rank <= (jet_count * %1 + 99) / 100").arg(core.top)
                                      : QStringLiteral("jet_rank <= ") + core.top;
    return QStringLiteral("SELECT %1 FROM (%2) WHERE %3 ORDER BY %4")
        .arg(outer.join(QStringLiteral(", ")), middle, keep, rankBy);
}

// One SELECT of a UNION that has TOP: its own rows limited, as Jet does, not
// the union's. With the union's ORDER BY (whose names are the result's
// columns) the SELECT's rows are ranked by it and those tied with the n-th
// come too, as TOP does elsewhere; the SELECT's values take the result's
// column names for that (a common table with a column list). Without an
// ORDER BY, or when the columns are not known, it gives exactly n rows (n
// percent rounded up).
QString Parser::EmitUnionPart(const Core &part, const std::vector<JetSqlColumn> &names, bool namesKnown,
                              const std::vector<Expr> &order, const std::vector<bool> &desc) const
{
    const QString core = EmitCore(part);
    if (part.top.isEmpty())
        return core;
    QStringList cols;
    for (const JetSqlColumn &c : names) {
        const QString quoted = QuoteIdent(c.name);
        if (std::any_of(cols.begin(), cols.end(),
                        [&](const QString &o) { return o.compare(quoted, Qt::CaseInsensitive) == 0; }))
            namesKnown = false;  // a name twice cannot be ranked by name
        cols << quoted;
    }
    if (order.empty() || !namesKnown || !part.known || part.columns.size() != names.size()) {
        const QString limit = part.percent
                                  ? QStringLiteral("(SELECT (COUNT(*) * %1 + 99) / 100 FROM (%2))").arg(part.top, core)
                                  : part.top;
        return QStringLiteral("SELECT * FROM (%1 LIMIT %2)").arg(core, limit);
    }
    QStringList ranks;
    for (size_t k = 0; k < order.size(); ++k)
        ranks << AsValue(order[k]) + (MaybeText(order[k]) ? kCollate : QString()) +
                     (desc[k] ? QStringLiteral(" DESC") : QString());
    const QString list = cols.join(QStringLiteral(", "));
    const QString ranked = QStringLiteral("WITH jet_part(%1) AS (%2) SELECT *, RANK() OVER (ORDER BY %3) AS jet_rank%4 "
                                          "FROM jet_part")
                               .arg(list, core, ranks.join(QStringLiteral(", ")),
                                    part.percent ? QStringLiteral(", COUNT(*) OVER () AS jet_count") : QString());
    const QString keep = part.percent ? QStringLiteral("jet_rank <= (jet_count * %1 + 99) / 100").arg(part.top)
                                      : QStringLiteral("jet_rank <= ") + part.top;
    return QStringLiteral("SELECT %1 FROM (%2) WHERE %3").arg(list, ranked, keep);
}

SelectOut Parser::Select(bool allowInto, QString *intoTable)
{
    DepthGuard guard(*this);
    // The SELECTs of the statement; each after the first with the UNION
    // that joins it.
    std::vector<Core> parts(1);
    QStringList glue;
    SelectCore(parts.front(), allowInto, intoTable);
    while (IsWord("UNION")) {
        Next();
        glue << (AcceptWord("ALL") ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION "));
        parts.emplace_back();
        Core &next = parts.back();
        SelectCore(next, false, nullptr);
        Core &first = parts.front();
        if (!next.known || next.columns.size() != first.columns.size()) {
            first.known = false;
            continue;
        }
        for (size_t k = 0; k < first.columns.size(); ++k)
            first.columns[k].type = UnifyType(first.columns[k].type, next.columns[k].type);
    }
    const Core &first = parts.front();
    const bool compound = parts.size() > 1;
    std::vector<Expr> order;
    std::vector<bool> desc;
    QStringList orderSql;
    if (IsWord("ORDER")) {
        lastWasFrom_ = false;
        Next();
        if (!AcceptWord("BY"))
            Fail(3138, kOrderByError);
        // After a UNION the names are those of the result's columns.
        Scope result;
        result.outer = scope_;
        result.items.push_back(ScopeItem{QString(), QString(), false, first.known, first.columns});
        ScopeGuard names(*this, compound ? &result : first.scope.get());
        do {
            const Expr e = TopExpr();
            QString item = GroupingTerm(e);
            bool d = false;
            if (AcceptWord("DESC")) {
                item += QStringLiteral(" DESC");
                d = true;
            } else if (AcceptWord("ASC")) {
                item += QStringLiteral(" ASC");
            }
            order.push_back(e);
            desc.push_back(d);
            orderSql << item;
        } while (AcceptOp(","));
    }
    if (!AtEnd() && !IsOp(";") && !IsOp(")")) {
        if (lastWasFrom_)
            Fail(3131, kFromError);
        ExprFail();
    }
    SelectOut out;
    out.columns = first.columns;
    out.known = first.known;
    if (compound) {
        // TOP limits the SELECT it stands in, not the union.
        out.sql = EmitUnionPart(first, first.columns, first.known, order, desc);
        for (size_t k = 1; k < parts.size(); ++k)
            out.sql += glue.at(qsizetype(k - 1)) + EmitUnionPart(parts[k], first.columns, first.known, order, desc);
        if (!orderSql.isEmpty())
            out.sql += QStringLiteral(" ORDER BY ") + orderSql.join(QStringLiteral(", "));
        return out;
    }
    if (!first.top.isEmpty() && !order.empty() && first.known) {
        out.sql = EmitTopWithTies(first, order, desc);
        return out;
    }
    out.sql = EmitCore(first);
    if (!orderSql.isEmpty())
        out.sql += QStringLiteral(" ORDER BY ") + orderSql.join(QStringLiteral(", "));
    if (!first.top.isEmpty()) {
        if (first.percent)
            out.sql += QStringLiteral(" LIMIT (SELECT (COUNT(*) * %1 + 99) / 100 FROM (%2))").arg(first.top, EmitCore(first));
        else
            out.sql += QStringLiteral(" LIMIT ") + first.top;
    }
    return out;
}

// ---- statements ----------------------------------------------------------------

void Parser::Parameters()
{
    // PARAMETERS name type [(size)] {, name type [(size)]} ;
    do {
        const Token &t = Cur();
        if (!(t.type == Tok::Name || t.type == Tok::Word))
            Fail(3075, kParametersError);
        const QString name = t.text;
        Next();
        if (Cur().type != Tok::Word)
            Fail(3075, kParametersError);
        const QString typeName = Cur().text.toUpper();
        while (Cur().type == Tok::Word)
            Next();
        int size = -1;
        if (AcceptOp("(")) {
            if (Cur().type != Tok::Number)
                Fail(3075, kParametersError);
            size = Cur().text.toInt();
            Next();
            if (!AcceptOp(")"))
                Fail(3075, kParametersError);
        }
        // One parameter for a name, also when a stored query used declares it.
        int index = -1;
        for (int k = 0; k < ctx_.params.size(); ++k)
            if (ctx_.params.at(k).compare(name, Qt::CaseInsensitive) == 0)
                index = k;
        const int16_t type = JetTypeOfName(typeName, size);
        if (index < 0) {
            index = static_cast<int>(ctx_.params.size());
            ctx_.params << name;
            ctx_.paramTypes.push_back(type);
            ctx_.implicit.push_back(false);
        } else if (ctx_.paramTypes[size_t(index)] == kUnknown) {
            ctx_.paramTypes[size_t(index)] = type;
        }
        declared_ << name.toLower();
        declaredIndex_.push_back(index);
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
    r.parameterNames = ctx_.params;
    r.parameterTypes = ctx_.paramTypes;
    return r;
}

SelectOut Parser::StoredQuery(const QString &name)
{
    if (AcceptWord("PARAMETERS"))
        Parameters();
    if (!IsWord("SELECT"))
        FailJet(daoengine::kErrInvalidOperation, {name});
    SelectOut out = Select(false, nullptr);
    if (AcceptOp(";") && !AtEnd())
        Fail(3142, kAfterEnd);
    if (!AtEnd())
        ExprFail();
    return out;
}

JetSqlResult Parser::Criteria()
{
    JetSqlResult r;
    if (AtEnd())
        ExprFail();
    r.sql = TopExpr().sql;
    return Finish(r);
}

JetSqlResult Parser::SortList()
{
    JetSqlResult r;
    if (AtEnd())
        ExprFail();
    QStringList o;
    do {
        QString item = GroupingTerm(TopExpr());
        if (AcceptWord("DESC"))
            item += QStringLiteral(" DESC");
        else if (AcceptWord("ASC"))
            item += QStringLiteral(" ASC");
        o << item;
    } while (AcceptOp(","));
    r.sql = o.join(QStringLiteral(", "));
    return Finish(r);
}

JetSqlResult Parser::DeleteStatement()
{
    JetSqlResult r;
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
    Scope scope;
    ScopeGuard guard(*this, &scope);
    const std::vector<FromPtr> items = FromList();
    QString where;
    if (AcceptWord("WHERE"))
        where = TopExpr().sql;
    if (items.size() == 1 && items[0]->kind == FromNode::Sub)
        FailJet(3073);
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
        if ((n->kind == FromNode::Join || items.size() > 1) && target.isEmpty())
            Fail(3128, kDeleteTableError);
        find(n);
    }
    if (table.isEmpty())
        Fail(3128, kDeleteTableError);
    r.sql = QStringLiteral("DELETE FROM ") + QuoteIdent(table) + QStringLiteral(" WHERE rowid IN (SELECT ") +
            QuoteIdent(target) + QStringLiteral(".rowid FROM ") + EmitFromList(items) +
            (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + QLatin1Char(')');
    return Finish(r);
}

JetSqlResult Parser::UpdateStatement()
{
    JetSqlResult r;
    r.kind = JetSqlResult::Update;
    if (!(Cur().type == Tok::Name || IsOp("(") || (Cur().type == Tok::Word && !IsReserved(Cur()))))
        Fail(3144, kUpdateError);
    Scope scope;
    ScopeGuard guard(*this, &scope);
    const std::vector<FromPtr> items = FromList();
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
        // A column the target does not have is, as any unknown name, a
        // parameter the statement then wants.
        const QString target = qualifier.isEmpty() ? (scope.items.empty() ? QString() : scope.items.front().exposed) : qualifier;
        for (const ScopeItem &it : scope.items) {
            if (it.exposed != target || !it.known)
                continue;
            const bool has = std::any_of(it.columns.begin(), it.columns.end(), [&](const JetSqlColumn &c) {
                return c.name.compare(parts.last(), Qt::CaseInsensitive) == 0;
            });
            if (!has)
                Parameter(parts.last());
        }
        columns << QuoteIdent(parts.last());
        values << AsValue(TopExpr());
    } while (AcceptOp(","));
    QString where;
    if (AcceptWord("WHERE"))
        where = TopExpr().sql;
    const FromPtr first = items.front();
    if (items.size() == 1 && first->kind == FromNode::Sub)
        FailJet(3073);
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

JetSqlResult Parser::InsertStatement()
{
    JetSqlResult r;
    r.kind = JetSqlResult::Insert;
    if (!AcceptWord("INTO"))
        Fail(3134, kInsertError);
    QString raw;
    if (TableName(&raw).isEmpty())
        Fail(3134, kInsertError);
    std::vector<JetSqlColumn> targetColumns;
    QString own = raw;
    const bool checked = ctx_.schema != nullptr;
    QString connect;
    if (AcceptIn(&connect)) {
        // A table of another database: under the name it has here.
        QString sqlName;
        if (!checked)
            FailJet(daoengine::kErrNotSupported);
        if (!ctx_.schema->ExternalTable(connect, own, targetColumns, sqlName))
            FailJet(3192, {raw});
        own = sqlName;
    } else if (checked && !ctx_.schema->TableColumns(own, targetColumns)) {
        FailJet(3192, {raw});
    }
    r.sql = QStringLiteral("INSERT INTO ") + QuoteIdent(own);
    r.insertTable = own;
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
            if (checked && std::none_of(targetColumns.begin(), targetColumns.end(), [&](const JetSqlColumn &c) {
                    return c.name.compare(column, Qt::CaseInsensitive) == 0;
                }))
                FailJet(3127, {column});
            cols << QuoteIdent(column);
            r.insertColumns << column;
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
        r.sql += QLatin1Char(' ') + Select(false, nullptr).sql;
    } else {
        Fail(3134, kInsertError);
    }
    return Finish(r);
}

JetSqlResult Parser::DdlStatement()
{
    // Data definition: passed on token by token for the engine, which keeps
    // the metadata and decides what SQLite runs.
    JetSqlResult r;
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

JetSqlResult Parser::Statement()
{
    if (AcceptWord("PARAMETERS"))
        Parameters();
    if (IsWord("SELECT")) {
        JetSqlResult r;
        QString into;
        const SelectOut sel = Select(true, &into);
        if (into.isEmpty()) {
            r.kind = JetSqlResult::Select;
            r.sql = sel.sql;
        } else {
            r.kind = JetSqlResult::SelectInto;
            r.intoTable = into;
            r.intoDatabase = intoDatabase_;
            r.selectSql = sel.sql;
            r.sql = QStringLiteral("CREATE TABLE ") + QuoteIdent(into) + QStringLiteral(" AS ") + sel.sql;
        }
        if (sel.known)
            r.columns = sel.columns;
        return Finish(r);
    }
    if (AcceptWord("DELETE"))
        return DeleteStatement();
    if (AcceptWord("UPDATE"))
        return UpdateStatement();
    if (AcceptWord("INSERT"))
        return InsertStatement();
    if (IsWord("CREATE") || IsWord("DROP") || IsWord("ALTER"))
        return DdlStatement();
    Fail(3129, kInvalidStatement);
}

}  // namespace jetsql

namespace {

using jetsql::JetSqlError;
using jetsql::Parser;
using jetsql::SqlContext;

// Find/Filter/Sort texts: Jet reports their syntax errors as 3077.
JetSqlResult TranslatePiece(const QString &text, JetSqlResult (Parser::*piece)())
{
    JetSqlResult r;
    try {
        SqlContext ctx;
        Parser parser(text, jetsql::Tokenize(text), ctx);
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

JetSqlResult TranslateJetSql(const QString &jetSql, const JetSqlSchema *schema)
{
    JetSqlResult r;
    try {
        SqlContext ctx;
        ctx.schema = schema;
        Parser parser(jetSql, jetsql::Tokenize(jetSql), ctx);
        return parser.Statement();
    } catch (const JetSqlError &e) {
        r = JetSqlResult();
        r.jetError = e.code;
        r.errorText = e.text;
    } catch (const std::exception &) {
        r = JetSqlResult();
        r.jetError = 3075;
        r.errorText = QStringLiteral("Syntax error (missing operator) in query expression '%1'.").arg(jetSql.trimmed());
    }
    return r;
}
