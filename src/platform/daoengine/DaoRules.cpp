// Rules on written rows and referential integrity (see DaoRules.h).
#include "platform/daoengine/DaoRules.h"

#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/JetSql.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <functional>

namespace daoengine {

namespace {

// A rule evaluated on one row: the Jet expression `rule` over the columns
// `cols` of `t`, bound in that order. The translation is kept per
// connection. Returns false only when the rule gives False: a rule that
// gives Null, or that cannot be evaluated, lets the row pass.
bool Passes(DbState &db, const TableDef &t, const QString &rule, const std::vector<int> &cols,
            const std::vector<Variant> &values)
{
    QString row;
    for (size_t i = 0; i < cols.size(); ++i) {
        const ColumnDef &c = t.columns[size_t(cols[i])];
        row += QStringLiteral("%1?%2%3 AS %4")
                   .arg(i ? QStringLiteral(", ") : QString())
                   .arg(i + 1)
                   .arg(c.IsText() ? QStringLiteral(" COLLATE JETTEXT") : QString(), QuoteName(c.name));
    }
    const QString key = rule + QChar(1) + row;
    auto it = db.ruleSql.constFind(key);
    if (it == db.ruleSql.constEnd()) {
        QString sql;
        const JetSqlResult r = TranslateJetSql(QStringLiteral("SELECT (%1) FROM __dao_row").arg(rule));
        static const QRegularExpression from(QStringLiteral("\\sFROM\\s+\"?__dao_row\"?\\s*$"));
        if (r.ok && r.kind == JetSqlResult::Select && r.parameterNames.isEmpty()) {
            const QRegularExpressionMatch m = from.match(r.sql);
            if (m.hasMatch())
                sql = r.sql.left(m.capturedStart()) + QStringLiteral(" FROM (SELECT %1) AS __dao_row").arg(row);
        }
        it = db.ruleSql.insert(key, sql);
    }
    if (it.value().isEmpty())
        return true;
    sqlite3_stmt *s = nullptr;
    try {
        s = db.conn.Prepare(it.value());
    } catch (const JetFailure &) {
        return true;
    }
    StmtUse use(s);
    for (size_t i = 0; i < cols.size(); ++i)
        BindValue(s, int(i + 1), values[size_t(cols[i])]);
    if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_type(s, 0) == SQLITE_NULL)
        return true;
    return sqlite3_column_double(s, 0) != 0;
}

// A field's rule as an expression: one that starts with an operator
// ("> 0", "Like 'A*'", "Is Not Null") applies to the field's value.
QString FieldRule(const ColumnDef &c)
{
    static const QRegularExpression leadingOperator(
        QStringLiteral("^(=|<|>|like\\b|between\\b|in\\b|is\\b|not\\b)"), QRegularExpression::CaseInsensitiveOption);
    const QString rule = c.validationRule.trimmed();
    if (leadingOperator.match(rule).hasMatch())
        return QLatin1Char('[') + c.name + QStringLiteral("] ") + rule;
    return rule;
}

[[noreturn]] void RuleBroken(const QString &text, const QString &rule, const QString &what)
{
    if (!text.isEmpty())
        ThrowJetText(3316, text);
    ThrowJet(3317, {rule, what});
}

// A value as SQLite stores it, for telling whether a converted value
// differs from the stored one: numbers compare by value.
bool SameStored(const Variant &stored, const Variant &converted)
{
    if (stored.IsNull() || converted.IsNull())
        return stored.IsNull() == converted.IsNull();
    const bool storedNumber = stored.Type() == VT_I4 || stored.Type() == VT_I8 || stored.Type() == VT_R8;
    switch (converted.Type()) {
    case VT_BOOL: return storedNumber && stored.ToDouble() == (converted.RawBool() ? -1.0 : 0.0);
    case VT_BSTR: return stored.Type() == VT_BSTR && stored.RawString() == converted.RawString();
    case VT_BYTEARRAY: return stored.IsByteArray() && stored.RawBytes() == converted.RawBytes();
    case VT_CY: return storedNumber && stored.ToDouble() == converted.RawCY().ToDouble();
    case VT_DATE: return storedNumber && stored.ToDouble() == converted.RawDate();
    default: break;
    }
    try {
        return storedNumber && converted.IsNumeric() && stored.ToDouble() == converted.ToDouble();
    } catch (const EVariantError &) {
        return false;
    }
}

}  // namespace

Variant DefaultValueOf(DbState &db, const ColumnDef &c)
{
    if (!HasRule(c.defaultValue))
        return Variant::Null();
    const JetSqlResult r = TranslateJetSql(QStringLiteral("SELECT ") + c.defaultValue);
    if (!r.ok)
        return Variant::Null();
    try {
        Statement s(db.conn, r.sql);
        if (sqlite3_step(s) != SQLITE_ROW)
            return Variant::Null();
        return CoerceToColumn(c, ReadValue(s, 0, 0));
    } catch (const JetFailure &) {
        return Variant::Null();
    }
}

void CheckRow(DbState &db, const TableDef &t, const std::vector<Variant> &values, const std::vector<char> &written,
              bool adding)
{
    const size_t n = std::min(t.columns.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        const ColumnDef &c = t.columns[i];
        const bool set = i < written.size() && written[i];
        const Variant &v = values[i];
        auto full = [&] { return t.name + QLatin1Char('.') + c.name; };
        if (c.required && !c.IsAutoNumber() && v.IsNull() && (adding || set))
            ThrowJet(kErrRequired, {full()});
        if (c.IsText() && !c.allowZeroLength && set && v.Type() == VT_BSTR && v.RawString().isEmpty())
            ThrowJet(kErrZeroLength, {full()});
        if ((adding || set) && HasRule(c.validationRule)
            && !Passes(db, t, FieldRule(c), {int(i)}, values))
            RuleBroken(c.validationText, c.validationRule, full());
    }
    if (HasRule(t.validationRule) && n == t.columns.size()) {
        std::vector<int> all(n);
        for (size_t i = 0; i < n; ++i)
            all[i] = int(i);
        if (!Passes(db, t, t.validationRule, all, values))
            RuleBroken(t.validationText, t.validationRule, t.name);
    }
}

// ------------------------------------------------------------ SQL writes

StatementWrites::StatementWrites(DbState &db) : FDb(db)
{
    sqlite3_set_authorizer(FDb.conn.Handle(), &StatementWrites::Authorize, this);
}

StatementWrites::~StatementWrites()
{
    Unhook();
}

void StatementWrites::Unhook()
{
    FDb.conn.RestoreAuthorizer();
    if (FHooked)
        FDb.conn.SetUpdateHook(nullptr, nullptr);
    FHooked = false;
}

int StatementWrites::Authorize(void *self, int action, const char *a, const char *b, const char *c, const char *d)
{
    auto *me = static_cast<StatementWrites *>(self);
    if (action == SQLITE_UPDATE && a && b)
        me->FSetColumns[QByteArray(a)].insert(QByteArray(b).toLower());
    return me->FDb.conn.Authorize(action, a, b, c, d);
}

void StatementWrites::Written(void *self, int op, const char *, const char *table, long long rowid)
{
    if (op == SQLITE_DELETE)
        return;
    static_cast<StatementWrites *>(self)->FRows.push_back({QByteArray(table), rowid, op == SQLITE_INSERT});
}

void StatementWrites::GivenColumns(const QString &table, const QStringList &columns)
{
    FGivenTable = table.toUtf8().toLower();
    FGivenColumns.clear();
    for (const QString &c : columns)
        FGivenColumns.insert(c.toUtf8().toLower());
}

void StatementWrites::Prepared()
{
    FDb.conn.RestoreAuthorizer();
    FDb.conn.SetUpdateHook(&StatementWrites::Written, this);
    FHooked = true;
}

void StatementWrites::Finish()
{
    Unhook();
    // Each row once, as added when it was added at all.
    QHash<QPair<QByteArray, long long>, size_t> seen;
    std::vector<Row> rows;
    for (const Row &r : FRows) {
        auto it = seen.constFind({r.table, r.rowid});
        if (it != seen.constEnd()) {
            rows[it.value()].added = rows[it.value()].added || r.added;
            continue;
        }
        seen.insert({r.table, r.rowid}, rows.size());
        rows.push_back(r);
    }
    for (const Row &r : rows) {
        const QString name = QString::fromUtf8(r.table);
        if (Catalog::IsHiddenTable(name))
            continue;
        const TableDef *t = FDb.catalog->FindTable(name);
        if (!t)
            continue;
        const size_t n = t->columns.size();
        std::vector<char> written(n, r.added ? 1 : 0);
        if (!r.added) {
            const QSet<QByteArray> &set = FSetColumns[r.table];
            for (size_t i = 0; i < n; ++i)
                written[i] = set.contains(t->columns[i].name.toUtf8().toLower());
        }
        Statement read(FDb.conn, QStringLiteral("SELECT * FROM %1 WHERE _rowid_=?1").arg(QuoteName(t->name)));
        sqlite3_bind_int64(read, 1, r.rowid);
        if (sqlite3_step(read) != SQLITE_ROW || sqlite3_column_count(read) != int(n))
            continue;  // gone again within the statement
        std::vector<Variant> values(n);
        std::vector<int> changed;
        const bool givenTable = r.added && !FGivenTable.isEmpty() && r.table.toLower() == FGivenTable;
        for (size_t i = 0; i < n; ++i) {
            const ColumnDef &c = t->columns[i];
            const Variant stored = ReadValue(read, int(i), 0);
            values[i] = stored;
            // A Null the INSERT gave stays Null; only a column left out
            // takes its default.
            const bool given = givenTable &&
                               (FGivenColumns.isEmpty() || FGivenColumns.contains(c.name.toUtf8().toLower()));
            if (r.added && !given && stored.IsNull() && !c.defaultValue.isEmpty() && !c.IsAutoNumber())
                values[i] = DefaultValueOf(FDb, c);
            else if (written[i] && !stored.IsNull())
                values[i] = CoerceToColumn(c, stored);
            if (!SameStored(stored, values[i]))
                changed.push_back(int(i));
        }
        CheckRow(FDb, *t, values, written, r.added);
        if (changed.empty())
            continue;
        QStringList assigns;
        for (size_t k = 0; k < changed.size(); ++k)
            assigns << QStringLiteral("%1=?%2").arg(QuoteName(t->columns[size_t(changed[k])].name)).arg(k + 1);
        Statement store(FDb.conn, QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_=?%3")
                                      .arg(QuoteName(t->name), assigns.join(QStringLiteral(", ")))
                                      .arg(changed.size() + 1));
        for (size_t k = 0; k < changed.size(); ++k)
            BindValue(store, int(k + 1), values[size_t(changed[k])]);
        sqlite3_bind_int64(store, int(changed.size() + 1), r.rowid);
        FDb.conn.Check(sqlite3_step(store));
    }
}

// ------------------------------------------------------------ relations

namespace {

const char *const kTriggerKinds[] = {"fi", "fu", "pd", "pu"};

QString TriggerName(const QString &relation, const char *kind)
{
    return QuoteName(QStringLiteral("__dao_ri_%1_%2").arg(relation, QLatin1String(kind)));
}

// "a.x = b.y AND ..." over the field pairs of the relation.
QString Pairs(const QStringList &left, const QString &leftOf, const QStringList &right, const QString &rightOf,
              const QString &op, const QString &glue)
{
    QStringList parts;
    for (int i = 0; i < left.size(); ++i)
        parts << QStringLiteral("%1.%2 %3 %4.%5").arg(leftOf, QuoteName(left[i]), op, rightOf, QuoteName(right[i]));
    return parts.join(glue);
}

QString AllNull(const QStringList &fields, const QString &of)
{
    QStringList parts;
    for (const QString &f : fields)
        parts << QStringLiteral("%1.%2 IS NULL").arg(of, QuoteName(f));
    return QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

QString Raise(int number, const QString &table)
{
    return QStringLiteral("SELECT RAISE(ABORT, %1);").arg(Literal(QStringLiteral("jet:%1:%2").arg(number).arg(table)));
}

bool Enforced(const RelationRec &r)
{
    return !(r.attributes & dao::dbRelationDontEnforce);
}

}  // namespace

void CheckNewRelation(DbState &db, const RelationRec &r)
{
    const TableDef *p = db.catalog->FindTable(r.table);
    const TableDef *f = db.catalog->FindTable(r.foreignTable);
    if (!p)
        ThrowJet(kErrObjectNotFound, {r.table});
    if (!f)
        ThrowJet(kErrObjectNotFound, {r.foreignTable});
    if (r.fields.isEmpty())
        ThrowJet(kErrRelationNoFields);
    if (r.fields.size() != r.foreignFields.size())
        ThrowJet(kErrRelationMismatch);
    for (int i = 0; i < r.fields.size(); ++i) {
        const int pc = p->ColumnIndex(r.fields[i]);
        const int fc = f->ColumnIndex(r.foreignFields[i]);
        if (pc < 0)
            ThrowJet(kErrRelationFieldName, {r.fields[i]});
        if (fc < 0)
            ThrowJet(kErrRelationFieldName, {r.foreignFields[i]});
        if (p->columns[size_t(pc)].type != f->columns[size_t(fc)].type)
            ThrowJet(kErrRelationMismatch);
    }
    if (!Enforced(r))
        return;
    bool unique = false;
    for (const IndexDef &d : p->indexes) {
        if (!(d.unique || d.primary) || d.fields.size() != size_t(r.fields.size()))
            continue;
        bool all = true;
        for (const IndexFieldDef &k : d.fields)
            all = all && r.fields.contains(k.name, Qt::CaseInsensitive);
        unique = unique || all;
    }
    if (!unique)
        ThrowJet(kErrRelationNoUniqueIndex);
    const QString orphans = QStringLiteral("SELECT 1 FROM %1 AS f WHERE NOT %2 AND NOT EXISTS (SELECT 1 FROM %3 AS p WHERE %4) LIMIT 1")
                                .arg(QuoteName(f->name), AllNull(r.foreignFields, QStringLiteral("f")),
                                     QuoteName(p->name),
                                     Pairs(r.fields, QStringLiteral("p"), r.foreignFields, QStringLiteral("f"),
                                           QStringLiteral("="), QStringLiteral(" AND ")));
    Statement s(db.conn, orphans);
    if (sqlite3_step(s) == SQLITE_ROW)
        ThrowJet(kErrRelationDataViolates, {f->name, p->name});
}

void DropRelationTriggers(DbState &db, const QString &relation)
{
    for (const char *kind : kTriggerKinds)
        db.conn.Exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(TriggerName(relation, kind)));
}

void EnforceRelation(DbState &db, const RelationRec &r)
{
    DropRelationTriggers(db, r.name);
    const TableDef *pt = db.catalog->FindTable(r.table);
    const TableDef *ft = db.catalog->FindTable(r.foreignTable);
    if (!Enforced(r) || !pt || !ft || r.fields.isEmpty() || r.fields.size() != r.foreignFields.size())
        return;
    // The tables of a Jet file keep their relations themselves.
    if (pt->virtualTable || ft->virtualTable)
        return;
    const QString p = QuoteName(pt->name), f = QuoteName(ft->name);
    const QString pk = QStringLiteral("__dao_p"), fk = QStringLiteral("__dao_f");
    QStringList ff, pf;
    for (const QString &x : r.foreignFields)
        ff << QuoteName(x);
    for (const QString &x : r.fields)
        pf << QuoteName(x);
    // A foreign key needs its primary row unless all its fields are Null.
    const QString orphan = QStringLiteral("NOT %1 AND NOT EXISTS (SELECT 1 FROM %2 AS %3 WHERE %4)")
                               .arg(AllNull(r.foreignFields, QStringLiteral("NEW")), p, pk,
                                    Pairs(r.fields, pk, r.foreignFields, QStringLiteral("NEW"), QStringLiteral("="),
                                          QStringLiteral(" AND ")));
    db.conn.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN %3 BEGIN %4 END")
                     .arg(TriggerName(r.name, "fi"), f, orphan, Raise(kErrRelatedRecordRequired, pt->name)));
    db.conn.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 WHEN %4 BEGIN %5 END")
                     .arg(TriggerName(r.name, "fu"), ff.join(QStringLiteral(", ")), f, orphan,
                          Raise(kErrRelatedRecordRequired, pt->name)));
    const QString children = QStringLiteral("EXISTS (SELECT 1 FROM %1 AS %2 WHERE %3)")
                                 .arg(f, fk,
                                      Pairs(r.foreignFields, fk, r.fields, QStringLiteral("OLD"), QStringLiteral("="),
                                            QStringLiteral(" AND ")));
    if (r.attributes & dao::dbRelationDeleteCascade)
        db.conn.Exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN DELETE FROM %3 WHERE %4; END")
                         .arg(TriggerName(r.name, "pd"), p, f,
                              Pairs(r.foreignFields, f, r.fields, QStringLiteral("OLD"), QStringLiteral("="),
                                    QStringLiteral(" AND "))));
    else
        db.conn.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 WHEN %3 BEGIN %4 END")
                         .arg(TriggerName(r.name, "pd"), p, children, Raise(kErrRelatedRecordsExist, ft->name)));
    const QString changed = QLatin1Char('(')
                            + Pairs(r.fields, QStringLiteral("NEW"), r.fields, QStringLiteral("OLD"),
                                    QStringLiteral("IS NOT"), QStringLiteral(" OR "))
                            + QLatin1Char(')');
    if (r.attributes & dao::dbRelationUpdateCascade) {
        QStringList sets;
        for (int i = 0; i < r.fields.size(); ++i)
            sets << QStringLiteral("%1 = NEW.%2").arg(ff[i], pf[i]);
        db.conn.Exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 BEGIN UPDATE %5 SET %6 WHERE %7; END")
                         .arg(TriggerName(r.name, "pu"), pf.join(QStringLiteral(", ")), p, changed, f,
                              sets.join(QStringLiteral(", ")),
                              Pairs(r.foreignFields, f, r.fields, QStringLiteral("OLD"), QStringLiteral("="),
                                    QStringLiteral(" AND "))));
    } else {
        db.conn.Exec(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 WHEN %4 AND %5 BEGIN %6 END")
                         .arg(TriggerName(r.name, "pu"), pf.join(QStringLiteral(", ")), p, changed, children,
                              Raise(kErrRelatedRecordsExist, ft->name)));
    }
}

namespace {

// Runs a change of relations under a savepoint: a failure takes it back
// whole and reads the catalogue again.
void AllOrNothing(DbState &db, const std::function<void()> &change)
{
    db.conn.Exec(QStringLiteral("SAVEPOINT dao_relation"));
    try {
        change();
        db.conn.Exec(QStringLiteral("RELEASE dao_relation"));
    } catch (...) {
        db.conn.UndoSavepoint(QStringLiteral("dao_relation"));
        db.catalog->Load();
        throw;
    }
    db.conn.Touch();
}

}  // namespace

// Appending a relation: checked, stored, and when enforced given its
// triggers and the index on its foreign fields that Jet keeps (named as the
// relation, Foreign), all or nothing.
void CreateRelation(DbState &db, RelationRec &rec)
{
    db.CheckOpen();
    if (db.conn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (rec.name.trimmed().isEmpty())
        ThrowJet(kErrInvalidArgument);
    for (const RelationRec &o : db.catalog->Relations())
        if (o.name.compare(rec.name, Qt::CaseInsensitive) == 0)
            ThrowJet(kErrNameExists);
    CheckNewRelation(db, rec);
    // Names as the tables spell them.
    const TableDef *p = db.catalog->FindTable(rec.table);
    const TableDef *f = db.catalog->FindTable(rec.foreignTable);
    rec.table = p->name;
    rec.foreignTable = f->name;
    for (QString &n : rec.fields)
        n = p->columns[size_t(p->ColumnIndex(n))].name;
    for (QString &n : rec.foreignFields)
        n = f->columns[size_t(f->ColumnIndex(n))].name;
    AllOrNothing(db, [&] {
        if (Enforced(rec) && !f->FindIndex(rec.name)) {
            IndexDef idx;
            idx.name = rec.name;
            idx.foreign = true;
            for (const QString &n : rec.foreignFields)
                idx.fields.push_back({n, false});
            db.catalog->AddIndex(rec.foreignTable, idx);
        }
        db.catalog->AddRelation(rec);
        EnforceRelation(db, rec);
    });
}

void RemoveRelation(DbState &db, const QString &name)
{
    db.CheckOpen();
    const RelationRec *found = nullptr;
    for (const RelationRec &o : db.catalog->Relations())
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            found = &o;
    if (!found)
        ThrowJet(kErrItemNotFound);
    const RelationRec rec = *found;
    AllOrNothing(db, [&] {
        DropRelationTriggers(db, rec.name);
        db.catalog->DeleteRelation(rec.name);
        const TableDef *f = db.catalog->FindTable(rec.foreignTable);
        if (const IndexDef *idx = f ? f->FindIndex(rec.name) : nullptr; idx && idx->foreign)
            db.catalog->DropIndex(f->name, idx->name);
    });
}

}  // namespace daoengine
