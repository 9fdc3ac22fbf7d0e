// Jet's system tables (see DaoSystemTables.h).
#include "platform/daoengine/DaoSystemTables.h"

#include "platform/daoengine/DaoLinks.h"
#include "platform/daoengine/JetSql.h"

#include <sqlite3.h>

#include <functional>

namespace daoengine {

namespace {

constexpr int32_t kSystemFlags = int32_t(0x80000002u);  // dbSystemObject
// Ids of the containers; the objects in them are numbered from kFirstObject.
constexpr int32_t kRoot = 0x0F000000;
constexpr int32_t kDatabases = kRoot + 1;
constexpr int32_t kTables = kRoot + 2;
constexpr int32_t kRelationships = kRoot + 3;
constexpr int32_t kFirstObject = 0x10;

ColumnDef Column(const char *name, int16_t type, int32_t size = 0)
{
    ColumnDef c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.size = size ? size : DefaultSizeOf(type);
    c.attributes = type == 10 || type == 9 ? 2 : 1;
    c.allowZeroLength = c.IsText();
    return c;
}

TableDef MakeTable(const char *name, std::vector<ColumnDef> columns)
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(columns);
    return t;
}

using Row = std::vector<Variant>;
using RowSource = std::function<std::vector<Row>(const DbState &)>;

int32_t QueryFlags(const QString &sql)
{
    switch (TranslateJetSql(sql).kind) {
    case JetSqlResult::Select: return 0;
    case JetSqlResult::Delete: return 32;
    case JetSqlResult::Update: return 48;
    case JetSqlResult::Insert: return 64;
    case JetSqlResult::SelectInto: return 80;
    case JetSqlResult::Ddl: return 96;
    }
    return 0;
}

// MSysObjects: Connect, Database, DateCreate, DateUpdate, Flags,
// ForeignName, Id, Lv, LvExtra, LvModule, LvProp, Name, Owner, ParentId,
// RmtInfoLong, RmtInfoShort, Type.
std::vector<Row> ObjectRows(const DbState &db)
{
    std::vector<Row> rows;
    const Variant null = Variant::Null();
    auto add = [&](int32_t id, int32_t parent, const QString &name, int16_t type, int32_t flags, double created,
                   double updated) {
        const Variant c = created ? Variant::FromDate(created) : null;
        const Variant u = updated ? Variant::FromDate(updated) : null;
        rows.push_back({null, null, c, u, Variant(flags), null, Variant(id), null, null, null, null, Variant(name),
                        null, Variant(parent), null, null, Variant(type)});
    };
    add(kDatabases, kRoot, QStringLiteral("Databases"), 3, 0, 0, 0);
    add(kTables, kRoot, QStringLiteral("Tables"), 3, 0, 0, 0);
    add(kRelationships, kRoot, QStringLiteral("Relationships"), 3, 0, 0, 0);
    int32_t id = kFirstObject;
    add(id++, kDatabases, QStringLiteral("MSysDb"), 2, 0, 0, 0);
    for (const TableDef &t : SystemTables())
        add(id++, kTables, t.name, 1, kSystemFlags, 0, 0);
    for (const auto &t : db.catalog->Tables()) {
        if (!t->linked) {
            add(id++, kTables, t->name, 1, 0, t->dateCreated, t->lastUpdated);
            continue;
        }
        // A linked table, as Jet keeps it: Type 6, the database it stands
        // in and its name there.
        add(id++, kTables, t->name, 6, 0, t->dateCreated, t->lastUpdated);
        Row &link = rows.back();
        link[0] = Variant(t->connect);
        try {
            link[1] = Variant(LinkedPath(db, t->connect));
        } catch (const JetFailure &) {
        }
        link[5] = Variant(t->sourceTable);
    }
    for (const QueryDefRec &q : db.catalog->Queries())
        add(id++, kTables, q.name, 5, QueryFlags(q.sql), q.dateCreated, q.lastUpdated);
    for (const RelationRec &r : db.catalog->Relations())
        add(id++, kRelationships, r.name, 8, 0, 0, 0);
    return rows;
}

// MSysRelationships: ccolumn, grbit, icolumn, szColumn, szObject,
// szReferencedColumn, szReferencedObject, szRelationship.
std::vector<Row> RelationshipRows(const DbState &db)
{
    std::vector<Row> rows;
    for (const RelationRec &r : db.catalog->Relations())
        for (int i = 0; i < r.fields.size(); ++i)
            rows.push_back({Variant(int32_t(r.fields.size())), Variant(r.attributes), Variant(int32_t(i)),
                            Variant(i < r.foreignFields.size() ? r.foreignFields[i] : QString()),
                            Variant(r.foreignTable), Variant(r.fields[i]), Variant(r.table), Variant(r.name)});
    return rows;
}

struct SystemTable {
    TableDef def;
    RowSource rows;
};

const std::vector<SystemTable> &Definitions()
{
    static const std::vector<SystemTable> tables = {
        {MakeTable("MSysObjects",
                   {Column("Connect", 12), Column("Database", 12), Column("DateCreate", 8), Column("DateUpdate", 8),
                    Column("Flags", 4), Column("ForeignName", 10, 255), Column("Id", 4), Column("Lv", 11),
                    Column("LvExtra", 11), Column("LvModule", 11), Column("LvProp", 11), Column("Name", 10, 255),
                    Column("Owner", 9, 255), Column("ParentId", 4), Column("RmtInfoLong", 11),
                    Column("RmtInfoShort", 9, 255), Column("Type", 3)}),
         ObjectRows},
        {MakeTable("MSysRelationships",
                   {Column("ccolumn", 4), Column("grbit", 4), Column("icolumn", 4), Column("szColumn", 10, 64),
                    Column("szObject", 10, 64), Column("szReferencedColumn", 10, 64),
                    Column("szReferencedObject", 10, 64), Column("szRelationship", 10, 64)}),
         RelationshipRows},
    };
    return tables;
}

// ------------------------------------------------------------ virtual tables

struct Aux {
    const SystemTable *table;
    const DbState *db;
};

struct VTab {
    sqlite3_vtab base;
    Aux *aux;
};

struct VCursor {
    sqlite3_vtab_cursor base;
    std::vector<Row> rows;
    size_t at = 0;
};

int Connect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **)
{
    const TableDef &t = static_cast<Aux *>(aux)->table->def;
    QStringList cols;
    for (const ColumnDef &c : t.columns)
        cols << QuoteName(c.name) + QLatin1Char(' ') + SqlTypeOf(c);
    const int rc = sqlite3_declare_vtab(db, QStringLiteral("CREATE TABLE x(%1)").arg(cols.join(QStringLiteral(", "))).toUtf8().constData());
    if (rc != SQLITE_OK)
        return rc;
    auto *v = new VTab{};
    v->aux = static_cast<Aux *>(aux);
    *out = &v->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab *v)
{
    delete reinterpret_cast<VTab *>(v);
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    info->estimatedCost = 1000;
    info->estimatedRows = 100;
    return SQLITE_OK;
}

int Open(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    *out = &(new VCursor{})->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor *c)
{
    delete reinterpret_cast<VCursor *>(c);
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor *cur, int, const char *, int, sqlite3_value **)
{
    auto *c = reinterpret_cast<VCursor *>(cur);
    const Aux *aux = reinterpret_cast<VTab *>(cur->pVtab)->aux;
    c->rows = aux->table->rows(*aux->db);
    c->at = 0;
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor *cur)
{
    ++reinterpret_cast<VCursor *>(cur)->at;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor *cur)
{
    auto *c = reinterpret_cast<VCursor *>(cur);
    return c->at >= c->rows.size();
}

int ColumnValue(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int i)
{
    const Variant &v = reinterpret_cast<VCursor *>(cur)->rows[reinterpret_cast<VCursor *>(cur)->at][size_t(i)];
    switch (v.Type()) {
    case VT_I2: sqlite3_result_int(ctx, v.RawI2()); break;
    case VT_I4: sqlite3_result_int(ctx, v.RawI4()); break;
    case VT_DATE: sqlite3_result_double(ctx, v.RawDate()); break;
    case VT_BSTR: {
        const QString &s = v.RawString();
        sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_result_null(ctx); break;
    }
    return SQLITE_OK;
}

int RowId(sqlite3_vtab_cursor *cur, sqlite3_int64 *out)
{
    *out = sqlite3_int64(reinterpret_cast<VCursor *>(cur)->at + 1);
    return SQLITE_OK;
}

int Update(sqlite3_vtab *, int, sqlite3_value **, sqlite3_int64 *)
{
    return SQLITE_READONLY;
}

sqlite3_module MakeModule()
{
    sqlite3_module m{};
    m.xCreate = nullptr;  // eponymous only: the table exists on every connection
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = ColumnValue;
    m.xRowid = RowId;
    m.xUpdate = Update;  // refused: the tables are read-only
    return m;
}

const sqlite3_module kModule = MakeModule();

}  // namespace

const std::vector<TableDef> &SystemTables()
{
    static const std::vector<TableDef> defs = [] {
        std::vector<TableDef> v;
        for (const SystemTable &t : Definitions())
            v.push_back(t.def);
        return v;
    }();
    return defs;
}

const TableDef *FindSystemTable(const QString &name)
{
    if (!Catalog::IsSystemTableName(name.trimmed()))
        return nullptr;
    for (const TableDef &t : SystemTables())
        if (t.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

void RegisterSystemTables(DbState &db)
{
    for (const SystemTable &t : Definitions()) {
        auto *aux = new Aux{&t, &db};
        sqlite3_create_module_v2(db.conn.Handle(), t.def.name.toUtf8().constData(), &kModule, aux,
                                 [](void *p) { delete static_cast<Aux *>(p); });
    }
}

}  // namespace daoengine
