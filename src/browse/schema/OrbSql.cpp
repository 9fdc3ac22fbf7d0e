#include "browse/schema/OrbSql.h"

#include "browse/schema/SchemaDatabase.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/FormatSettings.h"
#include "platform/ole/Random.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kComma = QStringLiteral(", ");
const QString kAnd = QStringLiteral(" AND ");

QString JoinWord(uint8_t kind)
{
    switch (kind) {
    case 0: return QStringLiteral(" LEFT JOIN ");
    case 1: return QStringLiteral(" INNER JOIN ");
    default: return QStringLiteral(" RIGHT JOIN ");
    }
}

QString WithoutTrailing(const QString &s, const QString &tail) { return s.endsWith(tail) ? s.chopped(tail.size()) : s; }

// Text, memo and date fields: their values are texts in SQL.
bool IsTextLike(int fldType) { return fldType == dao::dbText || fldType == dao::dbMemo || fldType == dao::dbDate; }

bool IsLinkField(TDBFieldLinkType t) { return t == fltImageOne2Many || t == fltAudioLink || t == fltVideoLink; }

bool IsPatternOperator(TSearchOperator op)
{
    switch (op) {
    case opContains: case opBeginsWith: case opEndsWith:
    case opDoesNotContain: case opDoesNotBeginWith: case opDoesNotEndWith:
        return true;
    default:
        return false;
    }
}

bool IsRangeOperator(TSearchOperator op) { return op == opBetween || op == opNotBetween; }

// LIKE's special characters taken literally: "[" first, so that the
// brackets added for the wildcards are not escaped again.
QString EscapeLikePattern(const QString &v)
{
    QString r = v;
    r.replace(QLatin1Char('['), QStringLiteral("[[]"));
    r.replace(QLatin1Char('*'), QStringLiteral("[*]"));
    r.replace(QLatin1Char('?'), QStringLiteral("[?]"));
    r.replace(QLatin1Char('#'), QStringLiteral("[#]"));
    return r;
}

QString Quoted(const QString &v) { return QLatin1Char('"') + DoubleQuotes(v) + QLatin1Char('"'); }

bool IsDateLiteral(const QString &v)
{
    static const QRegularExpression date(QStringLiteral("^#[0-9/:. \\-APMapm]+#$"));
    return date.match(v).hasMatch();
}

QString ValueText(const Variant &v) { return v.IsEmptyOrNull() ? QString() : v.ToString(); }

bool IsFalse(const Variant &v)
{
    try {
        return !v.IsEmptyOrNull() && !v.ToBool();
    } catch (const Exception &) {
        return false;
    }
}

}  // namespace

bool SqlNumberLiteral(const QString &Text, QString &Literal)
{
    const QString t = Trim(Text);
    if (t.isEmpty())
        return false;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const qlonglong i = c.toLongLong(t, &ok);
    if (ok) {
        Literal = QString::number(i);
        return true;
    }
    double d = c.toDouble(t, &ok);
    if (!ok) {
        // The user's decimal separator in place of the point.
        QString local = t;
        const QChar sep = FormatSettings().DecimalSeparator;
        if (sep != QLatin1Char('.') && !local.contains(QLatin1Char('.')) && local.count(sep) == 1)
            local.replace(sep, QLatin1Char('.'));
        d = c.toDouble(local, &ok);
    }
    if (!ok || !std::isfinite(d))
        return false;
    Literal = QString::number(d, 'g', QLocale::FloatingPointShortest).toUpper();
    return true;
}

qsizetype SqlUncarriableCharAt(const QString &Text)
{
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.unicode() == 0)
            return i;
        if (c.isHighSurrogate() && (i + 1 >= Text.size() || !Text.at(i + 1).isLowSurrogate()))
            return i;
        if (c.isLowSurrogate() && (i == 0 || !Text.at(i - 1).isHighSurrogate()))
            return i;
    }
    return -1;
}

TOrbSql::TOrbSql(TSchemaDatabase &ADb) : Db(ADb) {}

TOrbSql::~TOrbSql() = default;

void TOrbSql::Reset(const QString &AMainTable)
{
    MainTable = AMainTable;
    SelectList.clear();
    TableList.clear();
    JoinText.clear();
    OrderByList.clear();
    WhereText.clear();
}

// ---------------------------------------------------------------- lists

void TOrbSql::AddTable(const QString &Name)
{
    // Whole entries are compared: "Contents" is not listed by "MyContents".
    if (!(kComma + TableList).contains(kComma + Name + kComma))
        TableList += Name + kComma;
}

bool TOrbSql::HasJoin(const QString &Start) const
{
    return JoinText.startsWith(Start) || JoinText.contains(kComma + Start);
}

void TOrbSql::AddJoin(const QString &Clause) { JoinText += Clause + kComma; }

QString TOrbSql::GetSelectList() const { return WithoutTrailing(SelectList, kComma); }
QString TOrbSql::GetOrderBy() const { return WithoutTrailing(OrderByList, kComma); }
QString TOrbSql::GetJoins() const { return WithoutTrailing(JoinText, kComma); }
QString TOrbSql::GetTables() const { return JoinText.isEmpty() ? WithoutTrailing(TableList, kComma) : TableList; }

QString TOrbSql::GetWhere()
{
    QString result;
    FinishWhere(WithoutTrailing(WhereText, kAnd), result);
    return result;
}

TDBField *TOrbSql::SchemaField(const QString &Table, const QString &Field) const
{
    return Db.Tables.GetItem(Table)->Fields.GetItem(Field);
}

// ---------------------------------------------------------------- joins

void TOrbSql::ApplyJoinRules(const QString &N, const TDBField &Field, bool LoanRule)
{
    const QString &L1 = Db.Level1Table;
    const QString &L2 = Db.Level2Table;
    const QString join = JoinWord(JoinKind);
    auto levelJoin = [&](const QString &from, const QString &to) {
        AddTable(to);
        if (!HasJoin(from + QStringLiteral(" LEFT JOIN ") + to + QStringLiteral(" ON ")) &&
            !HasJoin(from + QStringLiteral(" RIGHT JOIN ") + to + QStringLiteral(" ON ")) &&
            !HasJoin(from + QStringLiteral(" INNER JOIN ") + to + QStringLiteral(" ON ")))
            AddJoin(from + join + to + QStringLiteral(" ON ") + from + QLatin1Char('.') + L1 + QStringLiteral("ID = ") +
                    to + QLatin1Char('.') + L1 + QStringLiteral("ID"));
    };
    if (!L1.isEmpty() && !L2.isEmpty()) {
        if (N == L2 && MainTable == L1)
            levelJoin(L1, L2);
        else if (N == L1 && MainTable == L2)
            levelJoin(L2, L1);
    }
    if (LoanRule && MainTable == QLatin1String("Loan") && !L1.isEmpty()) {
        AddTable(L1);
        if (!HasJoin(QStringLiteral("Loan LEFT JOIN ") + L1 + QStringLiteral(" ON ")))
            AddJoin(QStringLiteral("Loan LEFT JOIN ") + L1 + QStringLiteral(" ON Loan.") + L1 + QStringLiteral("ID = ") +
                    L1 + QLatin1Char('.') + L1 + QStringLiteral("ID"));
        AddTable(QStringLiteral("Borrower"));
        const QString borrower = QStringLiteral("Loan") + join + QStringLiteral("Borrower ON ");
        if (!HasJoin(borrower))
            AddJoin(borrower + QStringLiteral("Loan.BorrowerID = Borrower.BorrowerID"));
    }
    if (!Field.Subtable.isEmpty()) {
        const QString S = Db.Tables.GetItem(Field.Subtable)->TblName;
        const TDBTable *owner = Field.Table();
        if (!owner)
            throw Exception(QStringLiteral("The field \"%1\" belongs to no table.").arg(Field.Name()));
        const QString T = owner->TblName;
        const QString F = owner->FieldIDName();
        AddTable(S);
        if (!HasJoin(T + QStringLiteral(" LEFT JOIN ") + S + QStringLiteral(" ON ")))
            AddJoin(T + QStringLiteral(" LEFT JOIN ") + S + QStringLiteral(" ON ") + T + QLatin1Char('.') + F +
                    QStringLiteral(" = ") + S + QLatin1Char('.') + F);
        AddTable(T);
    }
}

// ---------------------------------------------------------------- select, order

void TOrbSql::AddSelectField(const QString &TableName, const QString &FieldName, bool UseSortBy)
{
    const TDBField *field = SchemaField(TableName, FieldName);
    ApplyJoinRules(TableName, *field, true);
    QString expr;
    SelectExpression(TableName, FieldName, expr, UseSortBy);
    SelectList += expr + kComma;
}

void TOrbSql::AddOrderByField(const QString &TableName, const QString &FieldName, TSortFieldOrder SortOrder,
                              bool UseSortBy, int Length)
{
    const TDBField *field = SchemaField(TableName, FieldName);
    ApplyJoinRules(TableName, *field, true);
    QString expr;
    OrderByExpression(TableName, FieldName, SortOrder, UseSortBy, Length, expr);
    if (Length > 0)
        expr = QStringLiteral("LEFT(") + expr + kComma + QString::number(Length) + QLatin1Char(')');
    if (SortOrder == sfoDescending) {
        if (expr.startsWith(QLatin1String("IIF"), Qt::CaseInsensitive)) {
            expr += QStringLiteral(" DESC");
        } else if (expr.contains(QLatin1Char(',')) && Length <= 0 && field->FldType != dao::dbDate) {
            // Each part of a list of expressions is flipped.
            QStringList parts = expr.split(kComma);
            for (QString &p : parts) {
                p = Trim(p);
                if (p.endsWith(QLatin1String(" DESC")))
                    p.chop(5);
                else
                    p += QStringLiteral(" DESC");
            }
            expr = parts.join(kComma);
        } else {
            expr += QStringLiteral(" DESC");
        }
    }
    OrderByList += expr + kComma;
}

// ---------------------------------------------------------------- where

namespace {

QString ShownName(const TDBField &field) { return field.FldNameUser().isEmpty() ? field.Name() : field.FldNameUser(); }

// The value of a comparison that is not quoted: a number in invariant form,
// or for the product's unquoted fields also a #date# literal.
QString CheckedLiteral(const QString &v, const TDBField &field, bool dateAllowed)
{
    QString literal;
    if (SqlNumberLiteral(v, literal))
        return literal;
    if (dateAllowed && IsDateLiteral(v))
        return v;
    throw Exception(QStringLiteral("The search value \"%1\" for the field \"%2\" is not a number. "
                                   "Enter a number to search this field.")
                        .arg(v, ShownName(field)));
}

// Longest value a search for part of a text (LIKE) takes, in characters:
// far beyond any title or name, and short enough that its pattern (each
// wildcard character taken literally as three) stays within what the
// database's LIKE accepts.
constexpr qsizetype kMaxPatternSearchLength = 1000;

// Refuses, before any SQL is written, a search value that no statement can
// carry: a NUL character (it would end the statement's text) or half of a
// surrogate pair (no text can hold it); and a value too long for a LIKE
// pattern.
void CheckSearchText(const QString &v, const TDBField &field, bool pattern)
{
    const qsizetype i = SqlUncarriableCharAt(v);
    if (i >= 0)
        throw Exception(QStringLiteral("The search value for the field \"%1\" holds a character that cannot be "
                                       "searched for (U+%2 at position %3). Remove it and search again.")
                            .arg(ShownName(field))
                            .arg(v.at(i).unicode(), 4, 16, QLatin1Char('0'))
                            .arg(i + 1));
    if (pattern && v.size() > kMaxPatternSearchLength)
        throw Exception(QStringLiteral("The search value for the field \"%1\" holds %2 characters; a search for "
                                       "part of a text takes at most %3. Shorten it and search again.")
                            .arg(ShownName(field))
                            .arg(v.size())
                            .arg(kMaxPatternSearchLength));
}

}  // namespace

// Steps of one condition: the product's expression and values, LIKE
// patterns, quoting, then the comparison by operator. Returns the text to
// append; Item is left as the product rewrote it.
QString TOrbSql::FormatCondition(TSearchItem &Item, const TDBField &Field)
{
    if (IsLinkField(Field.LinkType))
        AddLinkJoin(Field.Table() ? Field.Table()->Name() : QString(), Field.Name(), true);
    QString v, w, f;
    bool handled = false;
    FormatSearchItem(Item, v, w, handled, f);
    const int type = Field.FldType;
    if (type == dao::dbBoolean || type == dao::dbLongBinary)
        return f;
    const TSearchOperator op = Item.SearchOperator;
    const bool textLike = IsTextLike(type);
    CheckSearchText(v, Field, textLike && IsPatternOperator(op));
    if (IsRangeOperator(op))
        CheckSearchText(w, Field, false);

    bool escaped = false;
    if (textLike && IsPatternOperator(op)) {
        v = EscapeLikePattern(v);
        if (op == opContains || op == opDoesNotContain)
            v = QLatin1Char('*') + v + QLatin1Char('*');
        else if (op == opBeginsWith || op == opDoesNotBeginWith)
            v += QLatin1Char('*');
        else
            v.prepend(QLatin1Char('*'));
        escaped = true;
    }
    const bool unquoted = IsUnquotedField(Field);
    bool quoted = false;
    if (!handled && textLike && !unquoted) {
        v = Quoted(v);
        if (IsRangeOperator(op))
            w = Quoted(w);
        quoted = true;
    }
    if (!handled && !quoted && op != opEmpty && op != opNotEmpty && op != opRandom) {
        v = CheckedLiteral(v, Field, textLike && unquoted);
        if (IsRangeOperator(op))
            w = CheckedLiteral(w, Field, textLike && unquoted);
    }

    const QString emptyText = QStringLiteral("\"\"");
    const bool noLookupValue = Field.LinkType == fltOne2Many && !Field.RoleNameFld && v == QLatin1String("-1");
    const QString name = Field.Name().toLower();
    const bool nullAlso = !v.isEmpty() && (name == QLatin1String("weblinks") || name == QLatin1String("filelinks"));
    auto pattern = [&]() {
        if (!escaped && v.contains(QLatin1Char('[')) && !v.contains(QLatin1String("[*]")) &&
            !v.contains(QLatin1String("[?]")) && !v.contains(QLatin1String("[#]")))
            v.replace(QLatin1Char('['), QStringLiteral("[[]"));
    };
    // A negation that also takes records without a value is one group, so
    // that it binds as one condition among the others.
    auto orNull = [&](const QString &negated) {
        return nullAlso ? QLatin1Char('(') + negated + QStringLiteral(" OR ") + f + QStringLiteral(" IS NULL)")
                        : negated;
    };
    switch (op) {
    case opEqualTo:
        if (Field.RealDate)
            return f + QLatin1Char('=') + v;
        if ((textLike && v == emptyText) || (type == dao::dbInteger && v == QLatin1String("0")))
            return QLatin1Char('(') + f + QStringLiteral(" IS NULL OR ") + f + QLatin1Char('=') + v + QLatin1Char(')');
        if (noLookupValue)
            return f + QStringLiteral(" IS NULL");
        return f + QLatin1Char('=') + v;
    case opNotEqualTo:
        if (Field.RealDate)
            return QStringLiteral(" NOT ") + f + QLatin1Char('=') + v;
        if (textLike && v == emptyText)
            return QLatin1Char('(') + f + QStringLiteral(" IS NOT NULL AND NOT ") + f + QLatin1Char('=') + v +
                   QLatin1Char(')');
        if (noLookupValue)
            return QStringLiteral(" NOT ") + f + QStringLiteral(" IS NULL");
        return nullAlso ? orNull(QStringLiteral("NOT ") + f + QLatin1Char('=') + v)
                        : QStringLiteral(" NOT ") + f + QLatin1Char('=') + v;
    case opContains: case opBeginsWith: case opEndsWith:
        pattern();
        return f + QStringLiteral(" LIKE ") + v;
    case opDoesNotContain: case opDoesNotBeginWith: case opDoesNotEndWith:
        pattern();
        return orNull(f + QStringLiteral(" NOT LIKE ") + v);
    case opGreaterThan: return f + QStringLiteral(" > ") + v;
    case opGreaterThanOrEqualTo: return f + QStringLiteral(" >= ") + v;
    case opLessThan: return f + QStringLiteral(" < ") + v;
    case opLessThanOrEqualTo: return f + QStringLiteral(" <= ") + v;
    case opBetween: return f + QStringLiteral(" BETWEEN ") + v + kAnd + w;
    case opNotBetween: return f + QStringLiteral(" NOT BETWEEN ") + v + kAnd + w;
    case opEmpty: case opNotEmpty: case opRandom:
        return QString();
    }
    return QString();
}

void TOrbSql::BuildWhere(TSearchCriteria *Criteria, bool AllowRandom)
{
    if (!Criteria || Criteria->Count() == 0)
        return;
    if (AllowRandom)
        PickRandomValue(*Criteria);

    // An open parenthesis remembers where it began and the state before it,
    // so that a group left empty is taken out again.
    struct Group {
        qsizetype start;
        bool needAnd, orAllowed, pendingOr, content;
    };
    std::vector<Group> groups;
    bool needAnd = !WhereText.isEmpty() && !WhereText.endsWith(kAnd);
    bool orAllowed = false;
    // An OR is written only when a condition or group follows it.
    bool pendingOr = false;
    bool outer = false;

    auto connect = [&]() {
        if (pendingOr)
            WhereText += QStringLiteral(" OR ");
        else if (!WhereText.isEmpty() && needAnd)
            WhereText += kAnd;
        pendingOr = false;
    };
    auto close = [&]() {
        // An OR right before the ")" has nothing to join.
        pendingOr = false;
        const Group g = groups.back();
        groups.pop_back();
        if (!g.content) {
            WhereText.truncate(g.start);
            needAnd = g.needAnd;
            orAllowed = g.orAllowed;
            pendingOr = g.pendingOr;
        } else {
            WhereText += QLatin1Char(')');
            needAnd = orAllowed = true;
            if (!groups.empty())
                groups.back().content = true;
        }
    };

    for (int i = 0; i < Criteria->Count(); ++i) {
        const TSearchItem *item = Criteria->Items(i);
        switch (item->ItemType) {
        case ityLeftP:
            groups.push_back({WhereText.size(), needAnd, orAllowed, pendingOr, false});
            connect();
            WhereText += QLatin1Char('(');
            needAnd = orAllowed = false;
            continue;
        case ityRightP:
            if (!groups.empty())
                close();
            continue;
        case ityOR:
            if (orAllowed) {
                pendingOr = true;
                orAllowed = needAnd = false;
            }
            continue;
        case ityField:
            break;
        }
        if (item->SearchOperator == opRandom)
            continue;
        const TDBField *field = SchemaField(item->Table, item->Field);
        const TDBTable *owner = field->Table();
        ApplyJoinRules(owner ? owner->TblName : QString(), *field, false);
        TSearchItem copy;
        copy.Assign(*item);
        const QString condition = FormatCondition(copy, *field);
        connect();
        if (!outer) {
            WhereText += QLatin1Char('(');
            outer = true;
        }
        WhereText += condition;
        AppendLinkCriteria(copy, *field);
        for (Group &g : groups)
            g.content = true;
        needAnd = orAllowed = true;
    }
    pendingOr = false;
    while (!groups.empty())
        close();
    if (outer)
        WhereText += QLatin1Char(')');
}

void TOrbSql::AppendLinkCriteria(const TSearchItem &Item, const TDBField &Field)
{
    if (Field.Links.Count() == 0)
        return;
    const auto *link = static_cast<const TDBFieldLink *>(Field.Links.Item(0));
    if (link->Criteria.isEmpty())
        return;
    QString criteria;
    if (Field.LinkType == fltOne2Many) {
        criteria = link->TableTo + QLatin1Char('.') + link->Criteria;
    } else if (IsLinkField(Field.LinkType)) {
        // Not for a search of records without links.
        const bool equal = Item.SearchOperator == opEqualTo;
        bool withoutLinks;
        if (Field.FldType == dao::dbLongBinary)
            withoutLinks = equal && IsFalse(Item.Value1);
        else if (Field.FldType == dao::dbInteger)
            withoutLinks = equal && ValueText(Item.Value1) == QLatin1String("0");
        else
            withoutLinks = equal && ValueText(Item.Value1).isEmpty();
        if (withoutLinks)
            return;
        criteria = link->Criteria;
    } else {
        return;
    }
    if (WhereText.contains(criteria))
        return;
    if (!WhereText.isEmpty())
        WhereText += kAnd;
    WhereText += criteria;
}

// ---------------------------------------------------------------- random

void TOrbSql::PickRandomValue(TSearchCriteria &Criteria)
{
    RandomValue.clear();
    TSearchItem *item = nullptr;
    for (int i = 0; i < Criteria.Count() && !item; ++i)
        if (Criteria[i]->ItemType == ityField && Criteria[i]->SearchOperator == opRandom)
            item = Criteria[i];
    if (!item)
        return;
    const TDBField *field = SchemaField(item->Table, item->Field);
    const bool dateField = field->FldType == dao::dbDate;
    if (field->FldType == dao::dbText || dateField) {
        // Empty values are not picked.
        item->SearchOperator = opNotEqualTo;
        item->Value1 = Variant(QString());
    }
    std::unique_ptr<TOrbSql> second = NewInstance();
    second->Reset(MainTable);
    second->SetQueryFlag(false);
    second->AddSelectField(field->Table() ? field->Table()->Name() : item->Table, field->Name(), false);
    second->BuildWhere(&Criteria, false);
    QString sql = QStringLiteral("SELECT DISTINCT ") + second->GetSelectList() + QStringLiteral(" AS FieldValue ") +
                  QStringLiteral(" FROM ") + second->GetTables() + second->GetJoins();
    // Only values that exist are picked: a record without one (Null, a
    // lookup not set) gives none.
    QString where = second->GetWhere();
    const QString present = QLatin1Char('(') + second->GetSelectList() + QStringLiteral(") IS NOT NULL");
    where = where.isEmpty() ? present : QLatin1Char('(') + where + QStringLiteral(") AND ") + present;
    sql += QStringLiteral(" WHERE ") + where;
    if (!Db.Database)
        throw Exception(QStringLiteral("No database is open"));
    std::unique_ptr<DAORecordset> rs = Db.Database->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
    const int n = TSchemaDatabase::GetRecordCount(*rs);
    if (n <= 0)
        return;
    rs->SetAbsolutePosition(RandomInt(n));
    const Variant value = rs->GetCollect(Variant(QStringLiteral("FieldValue")));
    item->Value1 = dateField && !value.IsEmptyOrNull() ? Variant(value.ToString().left(4)) : value;
    item->SearchOperator = opEqualTo;
    RandomValue = ValueText(item->Value1);
}

