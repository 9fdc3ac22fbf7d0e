// Tables of other databases (see DaoLinks.h).
#include "platform/daoengine/DaoLinks.h"

#include "platform/daoengine/DaoCursor.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <set>

namespace daoengine {

namespace linkdetail {

// Another database, open for the tables linked to it.
struct LinkedDb {
    QString path;
    DbStatePtr state;
    // Its transaction, as this database's runs (see DaoLinks.h).
    bool inTxn = false;
    bool synced = false;
    bool joined = false;  // a table of it took part (xBegin)
    std::set<int> marks;  // this database's savepoints marked there

    Connection &Conn() const
    {
        state->CheckOpen();
        return state->conn;
    }
    void Begin()
    {
        if (inTxn)
            return;
        Conn().Exec(QStringLiteral("BEGIN"));
        inTxn = true;
        synced = false;
        joined = false;
        marks.clear();
    }
    void Sync()
    {
        if (inTxn && !synced) {
            Conn().Exec(QStringLiteral("COMMIT"));
            synced = true;
        }
    }
    void End(bool commit)
    {
        if (inTxn && !synced && state->conn.IsOpen()) {
            if (commit) {
                state->conn.Exec(QStringLiteral("COMMIT"));
            } else {
                state->conn.Exec(QStringLiteral("ROLLBACK"));
                state->catalog->Load();
            }
        }
        inTxn = synced = joined = false;
        marks.clear();
    }
    void Savepoint(int n)
    {
        if (!inTxn || synced || marks.count(n))
            return;
        Conn().Exec(QStringLiteral("SAVEPOINT dao_link_%1").arg(n));
        marks.insert(n);
    }
    void Release(int n)
    {
        const auto it = marks.lower_bound(n);
        if (!inTxn || synced || it == marks.end())
            return;
        Conn().Exec(QStringLiteral("RELEASE dao_link_%1").arg(*it));
        marks.erase(it, marks.end());
    }
    void RollbackTo(int n)
    {
        const auto it = marks.lower_bound(n);
        if (!inTxn || synced || it == marks.end())
            return;
        Conn().Exec(QStringLiteral("ROLLBACK TO dao_link_%1").arg(*it));
        marks.erase(std::next(it), marks.end());
        state->catalog->Load();
    }
};

// A table of another database as SQLite here sees it.
struct Link {
    QString name;  // its SQLite name here
    std::shared_ptr<LinkedDb> db;
    QString source;  // its name there
    std::vector<ColumnDef> columns;
};

bool SameColumns(const std::vector<ColumnDef> &a, const std::vector<ColumnDef> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size
            || a[i].IsAutoNumber() != b[i].IsAutoNumber())
            return false;
    return true;
}

QString Folded(const QString &name) { return name.toCaseFolded(); }

}  // namespace linkdetail

using namespace linkdetail;

namespace {

// The databases this thread is opening through links, after the database
// the first link is of: each opens the links of its own as it opens.
thread_local QStringList tLinkChain;
// Databases a link may open one inside the other (the first link's own
// database not counted).
constexpr qsizetype kMaxLinkChain = 16;

}  // namespace

struct LinkSet : ILinkedTables {
    explicit LinkSet(DbState &db) : local(db) {}

    DbState &local;
    QHash<QString, std::shared_ptr<Link>> links;       // by folded SQLite name
    QHash<QString, std::shared_ptr<LinkedDb>> dbs;     // by canonical path
    QHash<QString, QString> externals;                 // path + table -> SQLite name
    int nextExternal = 1;

    std::shared_ptr<LinkedDb> Database(const QString &connect);
    const TableDef *Source(LinkedDb &db, const QString &table) const;
    void Describe(TableDef &t, const TableDef &source) const;
    void Declare(const QString &name, const std::shared_ptr<LinkedDb> &db, const QString &source,
                 const std::vector<ColumnDef> &columns);
    std::shared_ptr<Link> Find(const QString &name) const { return links.value(Folded(name)); }

    void Attach(TableDef &t) override
    {
        const std::shared_ptr<LinkedDb> db = Database(t.connect);
        const TableDef *source = Source(*db, t.sourceTable.isEmpty() ? t.name : t.sourceTable);
        if (!source)
            ThrowJet(kErrObjectNotFound, {t.sourceTable.isEmpty() ? t.name : t.sourceTable});
        Describe(t, *source);
        Declare(t.name, db, source->name, t.columns);
    }
    void Detach(const QString &name) override
    {
        local.conn.Exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QuoteName(name)));
        links.remove(Folded(name));
    }
};

namespace {

constexpr const char *kModuleName = "daolink";

// ------------------------------------------------------------------ module

struct LinkVtab {
    sqlite3_vtab base;
    LinkSet *set;
    std::shared_ptr<Link> link;
};

struct LinkCursor {
    sqlite3_vtab_cursor base;
    LinkVtab *tab = nullptr;
    sqlite3_stmt *stmt = nullptr;
    bool eof = true;
};

LinkVtab *Tab(sqlite3_vtab *v) { return reinterpret_cast<LinkVtab *>(v); }

// Runs `f`, turning a Jet failure into the table's error.
template <class F>
int Guard(sqlite3_vtab *v, F &&f)
{
    try {
        f();
        return SQLITE_OK;
    } catch (const JetFailure &e) {
        return SetVtabError(v, e.number, e.description);
    }
}

int Connect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    auto *set = static_cast<LinkSet *>(aux);
    const std::shared_ptr<Link> link = argc >= 3 ? set->Find(QString::fromUtf8(argv[2])) : nullptr;
    if (!link) {
        *err = sqlite3_mprintf("jettext:%d:%s", int(kErrInputTableNotFound),
                               JetErrorText(kErrInputTableNotFound, {QString::fromUtf8(argc >= 3 ? argv[2] : "")})
                                   .toUtf8()
                                   .constData());
        return SQLITE_ERROR;
    }
    QStringList cols;
    for (const ColumnDef &c : link->columns)
        cols << QuoteName(c.name) + QLatin1Char(' ') + (c.IsAutoNumber() ? QStringLiteral("INTEGER") : SqlTypeOf(c));
    const int rc = sqlite3_declare_vtab(db, QStringLiteral("CREATE TABLE x(%1)").arg(cols.join(QStringLiteral(", "))).toUtf8().constData());
    if (rc != SQLITE_OK)
        return rc;
    auto *v = new LinkVtab{};
    v->set = set;
    v->link = link;
    *out = &v->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab *v)
{
    delete Tab(v);
    return SQLITE_OK;
}

// The plan: the constraints passed on, as "column op [collation];" (column
// -1 the rowid), each an argument in order.
int BestIndex(sqlite3_vtab *vt, sqlite3_index_info *info)
{
    const Link &link = *Tab(vt)->link;
    double cost = 100000;
    double rows = 100000;
    QString plan;
    int arg = 0;
    bool unique = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable)
            continue;
        const char *op = nullptr;
        switch (c.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ: op = "="; break;
        case SQLITE_INDEX_CONSTRAINT_GT: op = ">"; break;
        case SQLITE_INDEX_CONSTRAINT_GE: op = ">="; break;
        case SQLITE_INDEX_CONSTRAINT_LT: op = "<"; break;
        case SQLITE_INDEX_CONSTRAINT_LE: op = "<="; break;
        case SQLITE_INDEX_CONSTRAINT_IS: op = "IS"; break;
        default: break;
        }
        if (!op || c.iColumn >= int(link.columns.size()))
            continue;
        QString collation;
        if (c.iColumn >= 0 && link.columns[size_t(c.iColumn)].IsText()) {
            collation = QString::fromUtf8(sqlite3_vtab_collation(info, i));
            bool plain = !collation.isEmpty();
            for (const QChar ch : collation)
                plain = plain && (ch.isLetterOrNumber() || ch == QLatin1Char('_'));
            if (!plain)
                continue;
        }
        plan += QStringLiteral("%1 %2 %3;").arg(c.iColumn).arg(QLatin1String(op), collation);
        info->aConstraintUsage[i].argvIndex = ++arg;
        info->aConstraintUsage[i].omit = 0;
        const bool eq = c.op == SQLITE_INDEX_CONSTRAINT_EQ || c.op == SQLITE_INDEX_CONSTRAINT_IS;
        if (eq && c.iColumn < 0) {
            unique = true;
            rows = 1;
        }
        rows = std::max(1.0, rows / (eq ? 50 : 3));
    }
    cost = unique ? 1 : rows + 10;
    info->idxNum = arg;
    info->idxStr = sqlite3_mprintf("%s", plan.toUtf8().constData());
    info->needToFreeIdxStr = 1;
    info->estimatedCost = cost;
    info->estimatedRows = sqlite3_int64(rows);
    if (unique)
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

int Open(sqlite3_vtab *v, sqlite3_vtab_cursor **out)
{
    auto *c = new LinkCursor;
    c->tab = Tab(v);
    *out = &c->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor *cur)
{
    auto *c = reinterpret_cast<LinkCursor *>(cur);
    sqlite3_finalize(c->stmt);
    delete c;
    return SQLITE_OK;
}

int StepOn(LinkCursor *c)
{
    const int rc = sqlite3_step(c->stmt);
    if (rc == SQLITE_ROW) {
        c->eof = false;
        return SQLITE_OK;
    }
    c->eof = true;
    if (rc == SQLITE_DONE)
        return SQLITE_OK;
    const LinkedDb &db = *c->tab->link->db;
    const JetFailure f = SqliteFailure(rc, QString::fromUtf8(sqlite3_errmsg(db.state->conn.Handle())), db.path);
    return SetVtabError(&c->tab->base, f.number, f.description);
}

int Filter(sqlite3_vtab_cursor *cur, int, const char *idxStr, int argc, sqlite3_value **argv)
{
    auto *c = reinterpret_cast<LinkCursor *>(cur);
    const Link &link = *c->tab->link;
    sqlite3_finalize(c->stmt);
    c->stmt = nullptr;
    c->eof = true;
    QStringList cols{QStringLiteral("_rowid_")};
    for (const ColumnDef &col : link.columns)
        cols << QuoteName(col.name);
    QStringList where;
    int n = 0;
    for (const QString &term : QString::fromUtf8(idxStr ? idxStr : "").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = term.split(QLatin1Char(' '));
        const int column = parts.value(0).toInt();
        QString lhs = column < 0 ? QStringLiteral("_rowid_") : QuoteName(link.columns[size_t(column)].name);
        QString w = QStringLiteral("%1 %2 ?%3").arg(lhs, parts.value(1)).arg(++n);
        if (!parts.value(2).isEmpty())
            w += QStringLiteral(" COLLATE ") + parts.value(2);
        where << w;
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), QuoteName(link.source));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    const int rc = Guard(&c->tab->base, [&] {
        Connection &conn = link.db->Conn();
        const int prepared = sqlite3_prepare16_v2(conn.Handle(), sql.utf16(), int(sql.size() * 2), &c->stmt, nullptr);
        if (prepared != SQLITE_OK)
            conn.ThrowSqlite(prepared);
        for (int i = 0; i < argc && i < n; ++i)
            sqlite3_bind_value(c->stmt, i + 1, argv[i]);
    });
    return rc != SQLITE_OK ? rc : StepOn(c);
}

int Next(sqlite3_vtab_cursor *cur)
{
    return StepOn(reinterpret_cast<LinkCursor *>(cur));
}

int Eof(sqlite3_vtab_cursor *cur) { return reinterpret_cast<LinkCursor *>(cur)->eof ? 1 : 0; }

int Column(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int n)
{
    auto *c = reinterpret_cast<LinkCursor *>(cur);
    // A column an UPDATE leaves alone is not read (long values stay put).
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK;
    sqlite3_result_value(ctx, sqlite3_column_value(c->stmt, n + 1));
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *out)
{
    *out = sqlite3_column_int64(reinterpret_cast<LinkCursor *>(cur)->stmt, 0);
    return SQLITE_OK;
}

int Update(sqlite3_vtab *vt, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    LinkVtab *v = Tab(vt);
    const Link &link = *v->link;
    return Guard(vt, [&] {
        Connection &conn = link.db->Conn();
        if (conn.ReadOnly())
            conn.ThrowReadOnly();
        const QByteArray name = link.name.toUtf8();
        if (argc == 1) {
            sqlite3_stmt *s = conn.Prepare(QStringLiteral("DELETE FROM %1 WHERE _rowid_ = ?1").arg(QuoteName(link.source)));
            StmtUse use(s);
            sqlite3_bind_value(s, 1, argv[0]);
            conn.Check(sqlite3_step(s));
            v->set->local.conn.NotifyWrite(SQLITE_DELETE, name.constData(), sqlite3_value_int64(argv[0]));
            return;
        }
        const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        if (!insert && sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
            ThrowJet(kErrInvalidOperation);  // a row's rowid is the other table's
        QStringList cols, marks;
        std::vector<Variant> values;
        for (size_t i = 0; i < link.columns.size() && int(i) + 2 < argc; ++i) {
            sqlite3_value *value = argv[i + 2];
            if (!insert && sqlite3_value_nochange(value))
                continue;
            values.push_back(CoerceToColumn(link.columns[i], ReadSqliteValue(value)));
            cols << QuoteName(link.columns[i].name);
            marks << QStringLiteral("?%1").arg(values.size());
        }
        QString sql;
        if (insert) {
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QuoteName(link.source), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else {
            if (values.empty())
                return;
            QStringList sets;
            for (qsizetype k = 0; k < cols.size(); ++k)
                sets << cols[k] + QLatin1Char('=') + marks[k];
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_ = ?%3")
                      .arg(QuoteName(link.source), sets.join(QStringLiteral(", ")))
                      .arg(values.size() + 1);
        }
        sqlite3_stmt *s = conn.Prepare(sql);
        StmtUse use(s);
        for (size_t k = 0; k < values.size(); ++k)
            BindValue(s, int(k) + 1, values[k]);
        if (!insert)
            sqlite3_bind_value(s, int(values.size()) + 1, argv[0]);
        conn.Check(sqlite3_step(s));
        if (insert) {
            *rowid = sqlite3_last_insert_rowid(conn.Handle());
            v->set->local.conn.NotifyWrite(SQLITE_INSERT, name.constData(), *rowid);
        } else {
            v->set->local.conn.NotifyWrite(SQLITE_UPDATE, name.constData(), sqlite3_value_int64(argv[0]));
        }
    });
}

LinkedDb &DbOf(sqlite3_vtab *v) { return *Tab(v)->link->db; }

int Begin(sqlite3_vtab *v)
{
    return Guard(v, [&] {
        DbOf(v).Begin();
        DbOf(v).joined = true;
    });
}
int Sync(sqlite3_vtab *v)
{
    return Guard(v, [&] { DbOf(v).Sync(); });
}
int Commit(sqlite3_vtab *v)
{
    return Guard(v, [&] { DbOf(v).End(true); });
}
int Rollback(sqlite3_vtab *v)
{
    return Guard(v, [&] { DbOf(v).End(false); });
}
int Savepoint(sqlite3_vtab *v, int n)
{
    return Guard(v, [&] { DbOf(v).Savepoint(n); });
}
int Release(sqlite3_vtab *v, int n)
{
    return Guard(v, [&] { DbOf(v).Release(n); });
}
int RollbackTo(sqlite3_vtab *v, int n)
{
    return Guard(v, [&] { DbOf(v).RollbackTo(n); });
}
int Rename(sqlite3_vtab *, const char *) { return SQLITE_OK; }

const sqlite3_module kModule = {
    2,           // iVersion: savepoints
    Connect,     // xCreate
    Connect,     // xConnect
    BestIndex,
    Disconnect,  // xDisconnect
    Disconnect,  // xDestroy
    Open,
    Close,
    Filter,
    Next,
    Eof,
    Column,
    Rowid,
    Update,
    Begin,
    Sync,
    Commit,
    Rollback,
    nullptr,     // xFindFunction
    Rename,
    Savepoint,
    Release,
    RollbackTo,
    nullptr,     // xShadowName
};

// dao_link_next_autonumber(table): the AutoNumber a new row of a linked
// table gets, as the other database gives it.
void NextAutoNumber(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *set = static_cast<LinkSet *>(sqlite3_user_data(ctx));
    const std::shared_ptr<Link> link = set->Find(ReadSqliteValue(argv[0]).ToString());
    try {
        if (!link)
            ThrowJet(kErrInputTableNotFound);
        DbState &other = *link->db->state;
        const TableDef *t = other.catalog->FindTable(link->source);
        Connection &conn = link->db->Conn();
        sqlite3_stmt *s = conn.Prepare(NextAutoNumberSql(t, QuoteName(link->source)));
        StmtUse use(s);
        BindValue(s, 1, Variant(link->source));
        if (sqlite3_step(s) == SQLITE_ROW)
            sqlite3_result_int64(ctx, sqlite3_column_int64(s, 0));
        else
            sqlite3_result_int(ctx, 1);
    } catch (const JetFailure &f) {
        sqlite3_result_error(ctx, QStringLiteral("jettext:%1:%2").arg(f.number).arg(f.description).toUtf8().constData(), -1);
    }
}

}  // namespace

// ------------------------------------------------------------------ LinkSet

std::shared_ptr<LinkedDb> LinkSet::Database(const QString &connect)
{
    const QString path = LinkedPath(local, connect);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        ThrowJet(kErrFileNotFound, {QDir::toNativeSeparators(path)});
    const QString key = info.canonicalFilePath();
    std::shared_ptr<LinkedDb> &db = dbs[key];
    if (db && db->state && !db->state->closed && db->state->conn.IsOpen())
        return db;
    if (!local.openLinked)
        ThrowJet(kErrNotSupported);
    // A database opened for a link opens its own links as it opens: a link
    // that leads back to a database on the way (two databases that link to
    // each other's tables among them) would open without end, and so would
    // a chain of links from file to file without end.
    const QString linker = QFileInfo(local.name).canonicalFilePath();
    if (key == linker || tLinkChain.contains(key))
        ThrowJetText(kErrInputTableNotFound,
                     QStringLiteral("A linked table leads back to '%1' through the databases it is linked through; "
                                    "a circle of links is not followed.")
                         .arg(QDir::toNativeSeparators(key)));
    if (tLinkChain.size() > kMaxLinkChain)
        ThrowJetText(kErrInputTableNotFound,
                     QStringLiteral("A linked table leads to '%1' through more than %2 databases linked one to the "
                                    "next; so long a chain of links is not followed.")
                         .arg(QDir::toNativeSeparators(key))
                         .arg(kMaxLinkChain));
    const bool first = tLinkChain.isEmpty();
    if (first)
        tLinkChain.append(linker);
    tLinkChain.append(key);
    struct TChainEnd {
        bool first;
        ~TChainEnd()
        {
            tLinkChain.removeLast();
            if (first)
                tLinkChain.removeLast();
        }
    } end{first};
    auto fresh = std::make_shared<LinkedDb>();
    fresh->path = key;
    fresh->state = local.openLinked(local, key, connect);
    db = fresh;
    return db;
}

const TableDef *LinkSet::Source(LinkedDb &db, const QString &table) const
{
    const TableDef *t = db.state->catalog->FindTable(table);
    if (!t || Catalog::IsHiddenTable(t->name))
        return nullptr;
    if (t->linked && t->linkErrorNumber)
        ThrowJetText(t->linkErrorNumber, t->linkError);
    return t;
}

void LinkSet::Describe(TableDef &t, const TableDef &source) const
{
    t.sourceTable = source.name;
    t.columns = source.columns;
    t.indexes = source.indexes;
    for (IndexDef &d : t.indexes)
        d.sqlName.clear();
    t.validationRule = source.validationRule;
    t.validationText = source.validationText;
    t.linked = true;
    t.virtualTable = true;
    t.autoNumberIsRowid = false;
    t.linkErrorNumber = 0;
    t.linkError.clear();
}

void LinkSet::Declare(const QString &name, const std::shared_ptr<LinkedDb> &db, const QString &source,
                      const std::vector<ColumnDef> &columns)
{
    const std::shared_ptr<Link> old = Find(name);
    bool declared = false;
    {
        Statement s(local.conn, QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE name = ?1 COLLATE NOCASE"));
        BindValue(s, 1, Variant(name));
        declared = sqlite3_step(s) == SQLITE_ROW;
    }
    if (declared && old && old->db == db && old->source == source && SameColumns(old->columns, columns))
        return;
    auto link = std::make_shared<Link>();
    link->name = name;
    link->db = db;
    link->source = source;
    link->columns = columns;
    links.insert(Folded(name), link);
    local.conn.Exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QuoteName(name)));
    local.conn.Exec(QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING %2").arg(QuoteName(name), QLatin1String(kModuleName)));
}

// ------------------------------------------------------------------ public

void InstallLinks(DbState &db)
{
    db.links = std::make_shared<LinkSet>(db);
    LinkSet *set = db.links.get();
    sqlite3 *handle = db.conn.Handle();
    if (sqlite3_create_module_v2(handle, kModuleName, &kModule, set, nullptr) != SQLITE_OK
        || sqlite3_create_function_v2(handle, "dao_link_next_autonumber", 1, SQLITE_UTF16, set, NextAutoNumber,
                                      nullptr, nullptr, nullptr)
               != SQLITE_OK)
        ThrowJet(3035);
    db.catalog->SetLinks(set);
}

void CloseLinks(DbState &db)
{
    if (!db.links)
        return;
    for (const std::shared_ptr<LinkedDb> &other : std::as_const(db.links->dbs)) {
        if (!other || !other->state)
            continue;
        CloseLinks(*other->state);
        other->state->conn.Close();
        other->state->closed = true;
    }
    db.links->dbs.clear();
}

void SplitConnect(const QString &connect, QString *database, QString *rest)
{
    QStringList kept;
    const QStringList parts = connect.split(QLatin1Char(';'));
    database->clear();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (i > 0 && eq > 0 && part.left(eq).trimmed().compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) == 0)
            *database = part.mid(eq + 1).trimmed();
        else if (i == 0 || !part.trimmed().isEmpty())
            kept << part;
    }
    *rest = kept.size() <= 1 && kept.value(0).trimmed().isEmpty() ? QString() : kept.join(QLatin1Char(';'));
}

TableDef LinkedTableDef(const QString &name, const QString &database, const QString &connect,
                        const QString &foreignName, double created, double updated)
{
    TableDef t;
    t.name = name;
    t.linked = true;
    t.virtualTable = true;
    t.connect = JoinConnect(database, connect);
    t.sourceTable = foreignName;
    t.dateCreated = created;
    t.lastUpdated = updated;
    return t;
}

QString JoinConnect(const QString &database, const QString &rest)
{
    return (rest.isEmpty() ? QString() : rest) + QStringLiteral(";DATABASE=") + database;
}

QString LinkedPath(const DbState &db, const QString &connect)
{
    QString path, rest;
    SplitConnect(connect, &path, &rest);
    const QString kind = connect.section(QLatin1Char(';'), 0, 0).trimmed();
    if (!kind.isEmpty() && kind.compare(QLatin1String("MS Access"), Qt::CaseInsensitive) != 0
        && kind.compare(QLatin1String("Jet"), Qt::CaseInsensitive) != 0)
        ThrowJet(kErrNoInstallableIsam);
    if (path.isEmpty())
        ThrowJet(3044, {path});
    if (QFileInfo(path).isRelative())
        path = QFileInfo(db.name).absoluteDir().filePath(path);
    return QDir::cleanPath(path);
}

DbStatePtr LinkedDatabase(DbState &db, const QString &connect)
{
    if (!db.links)
        ThrowJet(kErrNotSupported);
    return db.links->Database(connect)->state;
}

bool ExternalTable(DbState &db, const QString &connect, QString &table, QString *sqlName)
{
    if (!db.links)
        ThrowJet(kErrNotSupported);
    LinkSet &set = *db.links;
    const std::shared_ptr<LinkedDb> other = set.Database(connect);
    const TableDef *source = set.Source(*other, table);
    if (!source)
        return false;
    const QString key = other->path + QLatin1Char('\n') + Folded(source->name);
    QString name = set.externals.value(key);
    if (name.isEmpty()) {
        name = QStringLiteral("__dao_in_%1").arg(set.nextExternal++);
        set.externals.insert(key, name);
    }
    TableDef def;
    def.name = name;
    def.connect = connect;
    set.Describe(def, *source);
    set.Declare(name, other, source->name, def.columns);
    db.catalog->KeepExternal(def);
    table = source->name;
    *sqlName = name;
    return true;
}

void JoinStatement(DbState &db, DbState &other)
{
    if (!db.links)
        return;
    for (const std::shared_ptr<LinkedDb> &o : std::as_const(db.links->dbs))
        if (o && o->state.get() == &other)
            o->Begin();
}

void AbandonStatement(DbState &db, DbState &other) noexcept
{
    if (!db.links)
        return;
    for (const std::shared_ptr<LinkedDb> &o : std::as_const(db.links->dbs))
        if (o && o->state.get() == &other && o->inTxn && !o->joined) {
            try {
                o->End(false);
            } catch (const JetFailure &) {
            }
        }
}

}  // namespace daoengine
