// FROM trees of the Jet SQL translator (see JetSqlParser.h): Jet's FROM
// needs rewriting before it is written out for SQLite:
//   - a table named both in the comma list and in a JOIN counts once (the
//     comma entry is dropped);
//   - a JOIN whose first table already stands in an earlier JOIN is grafted
//     onto that earlier JOIN ("a LEFT JOIN b ON .., a LEFT JOIN c ON .."
//     becomes "a LEFT JOIN b ON .. LEFT JOIN c ON ..");
//   - RIGHT JOIN becomes LEFT JOIN with the sides exchanged (SQLite 3.40
//     has no RIGHT JOIN); a join on the right side is parenthesised.
#include "platform/daoengine/JetSqlParser.h"

#include "platform/daoengine/DaoErrors.h"

#include <QRegularExpression>
#include <QSet>

namespace jetsql {

void FailJet(int number, const QStringList &args)
{
    throw JetSqlError{number, daoengine::JetErrorText(number, args)};
}

namespace {

// Stored queries used inside one another, at most.
constexpr qsizetype kMaxStoredQueryNesting = 50;

}  // namespace

namespace {

void Leaves(const FromPtr &n, QSet<QString> &out)
{
    if (n->kind == FromNode::Join) {
        Leaves(n->left, out);
        Leaves(n->right, out);
    } else {
        out.insert(n->exposed);
    }
}

} // namespace

FromPtr LeftmostLeaf(FromPtr n)
{
    while (n->kind == FromNode::Join)
        n = n->left;
    return n;
}

namespace {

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

} // namespace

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


namespace {

// The terms of a condition joined by AND at its top level (outside
// parentheses and quotes); the whole condition when it has none. None when
// the top level joins anything another way (OR, XOR, EQV, IMP) or holds
// an AND that joins no terms (BETWEEN, CASE): then no term stands alone.
QStringList TopLevelAndTerms(const QString &where)
{
    QStringList terms;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    auto wordAt = [&](qsizetype i, const char *word) {
        const QLatin1String w(word);
        return where.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0
               && (i + w.size() >= where.size() || !where.at(i + w.size()).isLetterOrNumber());
    };
    for (qsizetype i = 0; i < where.size(); ++i) {
        const QChar c = where.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (i == 0 || !where.at(i - 1).isLetterOrNumber()) && c.isLetter()) {
            for (const char *other : {"OR", "XOR", "EQV", "IMP", "BETWEEN", "CASE"})
                if (wordAt(i, other))
                    return {};
            if (wordAt(i, "AND")) {
                terms << where.mid(start, i - start);
                start = i + 3;
                i += 2;
            }
        }
    }
    terms << where.mid(start);
    return terms;
}

// The table (lower case) whose column a term compares: "t.c <op> value",
// where value is a literal, a parameter or another column; "" for any
// other term. A Null column makes such a comparison Null, never true.
QString ComparedTable(const QString &term)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"re(^\s*(?:"([^"]+)"|([A-Za-z_][A-Za-z0-9_]*))\.(?:"[^"]+"|[A-Za-z_][A-Za-z0-9_]*)\s*(?:=|<>|!=|<=|>=|<|>)\s*)re"
        R"re((?:-?[0-9]+(?:\.[0-9]+)?|'(?:[^']|'')*'|\?[0-9]*|(?:"[^"]+"|[A-Za-z_][A-Za-z0-9_]*)\.(?:"[^"]+"|[A-Za-z_][A-Za-z0-9_]*)))re"
        R"re(\s*(?:COLLATE\s+[A-Za-z_][A-Za-z0-9_]*)?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(term);
    if (!m.hasMatch())
        return QString();
    return (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLower();
}

bool InnerJoins(const FromPtr &n, const QSet<QString> &required)
{
    if (n->kind != FromNode::Join)
        return false;
    bool changed = InnerJoins(n->left, required);
    changed = InnerJoins(n->right, required) || changed;
    if (n->joinType == FromNode::Left && n->right->kind != FromNode::Join && required.contains(n->right->exposed)) {
        n->joinType = FromNode::Inner;
        changed = true;
    }
    return changed;
}

}  // namespace

bool InnerJoinsByWhere(const std::vector<FromPtr> &items, const QString &where)
{
    QSet<QString> required;
    for (const QString &term : TopLevelAndTerms(where)) {
        const QString table = ComparedTable(term);
        if (!table.isEmpty())
            required.insert(table);
    }
    if (required.isEmpty())
        return false;
    bool changed = false;
    for (const FromPtr &item : items)
        changed = InnerJoins(item, required) || changed;
    return changed;
}

// ---- FROM ----------------------------------------------------------------------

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

void Parser::AddScopeItem(const FromPtr &node, bool table, bool known, std::vector<JetSqlColumn> columns)
{
    if (!scope_)
        return;
    for (const ScopeItem &it : scope_->items)
        if (it.exposed == node->exposed)
            return;  // the same table in the comma list and a JOIN
    ScopeItem it;
    it.exposed = node->exposed;
    it.spelled = node->spelled;
    it.table = table;
    it.known = known;
    it.columns = std::move(columns);
    scope_->items.push_back(std::move(it));
}

FromPtr Parser::FromPrimary()
{
    auto node = std::make_shared<FromNode>();
    if (AcceptOp("(")) {
        if (IsWord("SELECT")) {
            SelectOut sub;
            {
                ScopeGuard outside(*this, nullptr);  // a derived table sees no outer names
                sub = Select(false, nullptr);
            }
            if (!AcceptOp(")"))
                Fail(3131, kFromError);
            node->kind = FromNode::Sub;
            // Without a name the subquery gets the one Jet gives it.
            const bool as = AcceptWord("AS");
            QString alias = QStringLiteral("%$##@_Alias");
            if (as || Cur().type == Tok::Name || (Cur().type == Tok::Word && !IsReserved(Cur()))) {
                if (TableName(&alias).isEmpty())
                    Fail(3131, kFromError);
            }
            node->sql = QLatin1Char('(') + sub.sql + QStringLiteral(") AS ") + QuoteIdent(alias);
            node->exposed = alias.toLower();
            node->spelled = alias;
            AddScopeItem(node, false, sub.known, sub.columns);
            return node;
        }
        FromPtr inner = FromItem();
        if (!AcceptOp(")"))
            Fail(3131, kFromError);
        return inner;
    }
    QString raw;
    if (TableName(&raw).isEmpty())
        Fail(3131, kFromError);
    QString alias;
    const bool as = AcceptWord("AS");
    if (as || Cur().type == Tok::Name || (Cur().type == Tok::Word && !IsReserved(Cur()))) {
        if (TableName(&alias).isEmpty())
            Fail(3131, kFromError);
    }
    node->name = raw;
    node->exposed = (alias.isEmpty() ? raw : alias).toLower();
    node->spelled = alias.isEmpty() ? raw : alias;
    std::vector<JetSqlColumn> columns;
    // A table of the database IN names.
    if (!external_.isEmpty()) {
        if (!ctx_.schema)
            FailJet(daoengine::kErrNotSupported);
        QString own = raw, sqlName;
        if (!ctx_.schema->ExternalTable(external_, own, columns, sqlName))
            FailJet(daoengine::kErrInputTableNotFound, {raw});
        node->name = sqlName;
        node->sql = QuoteIdent(sqlName) + QStringLiteral(" AS ") + QuoteIdent(node->spelled);
        AddScopeItem(node, true, true, std::move(columns));
        return node;
    }
    QString own = raw;
    QString querySql;
    if (!ctx_.schema || ctx_.schema->TableColumns(own, columns)) {
        node->name = own;
        node->sql = QuoteIdent(own);
        if (own != node->spelled)
            node->sql += QStringLiteral(" AS ") + QuoteIdent(node->spelled);
        AddScopeItem(node, true, ctx_.schema != nullptr, std::move(columns));
        return node;
    }
    if (!ctx_.schema->QuerySql(own, querySql))
        FailJet(daoengine::kErrInputTableNotFound, {raw});
    // A stored query: a subquery under its name, its parameters joining the
    // statement's.
    const QString key = own.toLower();
    if (ctx_.expanding.contains(key))
        FailJet(3103, {own});
    if (ctx_.expanding.size() >= kMaxStoredQueryNesting)
        FailJet(3360);  // a chain of stored queries too long to follow
    ctx_.expanding << key;
    const std::vector<Token> toks = Tokenize(querySql);
    Parser inner(querySql, toks, ctx_);
    const SelectOut sub = inner.StoredQuery(own);
    ctx_.expanding.removeLast();
    node->kind = FromNode::Sub;
    node->sql = QLatin1Char('(') + sub.sql + QStringLiteral(") AS ") + QuoteIdent(node->spelled);
    AddScopeItem(node, false, sub.known, sub.columns);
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

std::vector<FromPtr> Parser::FromList()
{
    const QString outer = external_;
    external_ = ExternalAhead();
    std::vector<FromPtr> items;
    do
        items.push_back(FromItem());
    while (AcceptOp(","));
    QString connect;
    if (!external_.isEmpty() && !AcceptIn(&connect))
        Fail(3131, kFromError);
    external_ = outer;
    return items;
}

namespace {

// IN 'path' ['type'] or IN 'path' [connect] or IN '' [connect] at token k:
// the database as a connect string, and the token after it.
bool InClause(const std::vector<Token> &t, size_t k, QString *connect, size_t *next)
{
    if (k + 1 >= t.size() || t[k].type != Tok::Word || t[k].text.compare(QLatin1String("IN"), Qt::CaseInsensitive) != 0
        || t[k + 1].type != Tok::String)
        return false;
    const QString path = t[k + 1].text;
    size_t at = k + 2;
    QString more;
    if (at < t.size() && (t[at].type == Tok::String || t[at].type == Tok::Name))
        more = t[at++].text;
    if (path.isEmpty())
        *connect = more;  // [type;DATABASE=path]
    else
        *connect = (more.isEmpty() ? QString() : more + QLatin1Char(';')) + QStringLiteral(";DATABASE=") + path;
    *next = at;
    return true;
}

}  // namespace

QString Parser::ExternalAhead() const
{
    int depth = 0;
    for (size_t k = i_; k < t_.size(); ++k) {
        const Token &tok = t_[k];
        if (tok.type == Tok::End)
            return QString();
        if (tok.type == Tok::Op) {
            if (tok.text == QLatin1String("("))
                ++depth;
            else if ((tok.text == QLatin1String(")") && depth-- == 0) || (tok.text == QLatin1String(";") && depth == 0))
                return QString();
            continue;
        }
        if (depth != 0 || tok.type != Tok::Word)
            continue;
        QString connect;
        size_t next = 0;
        if (InClause(t_, k, &connect, &next))
            return connect.isEmpty() ? QStringLiteral(";") : connect;
        const QString w = tok.text.toUpper();
        if (w == QLatin1String("WHERE") || w == QLatin1String("GROUP") || w == QLatin1String("HAVING")
            || w == QLatin1String("ORDER") || w == QLatin1String("UNION") || w == QLatin1String("SET"))
            return QString();
    }
    return QString();
}

bool Parser::AcceptIn(QString *connect)
{
    size_t next = 0;
    if (!InClause(t_, i_, connect, &next))
        return false;
    i_ = next;
    return true;
}

QString Parser::FromClause(std::vector<FromPtr> *items)
{
    std::vector<FromPtr> list = FromList();
    if (items)
        *items = list;
    return EmitFromList(std::move(list));
}

}  // namespace jetsql
