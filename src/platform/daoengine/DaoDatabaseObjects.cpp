// Workspaces and databases (see DaoDatabaseObjects.h).
#include "platform/daoengine/DaoDatabaseObjects.h"

#include "platform/daoengine/DaoLinks.h"
#include "platform/daoengine/DaoObjects.h"
#include "platform/daoengine/DaoQueryObjects.h"
#include "platform/daoengine/DaoRecordsetObjects.h"
#include "platform/daoengine/DaoRelationObjects.h"
#include "platform/daoengine/DaoSecurityObjects.h"
#include "platform/daoengine/DaoSystemTables.h"
#include "platform/daoengine/DaoTableObjects.h"
#include "platform/daoengine/JetSql.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace daoengine {

namespace {

// The opener lives in a function-local static, so it exists from its first use, whether that comes
// from SetJetSourceOpener or from OpenState. While it is empty, OpenState uses the in-place reader
// or the built-in source instead.
JetSourceOpener &JetOpener()
{
    static JetSourceOpener opener;
    return opener;
}

}  // namespace

// Replaces the opener for every later open. Once one is set, OpenState reads each Jet file through
// it into a private read-only copy and never serves the file in place.
void SetJetSourceOpener(JetSourceOpener opener)
{
    JetOpener() = std::move(opener);
}

namespace objects {

namespace {

// Copies a Jet file's tables into the in-memory database of `db`, with
// their relations and properties. The rows keep the file's order: an
// AutoNumber column is a column of its own, not the rowid, so the rowids
// follow the rows as they come (a copy written back numbers its new rows
// apart, see Catalog::NumberApart).
void LoadJetSource(DbState &db, IJetSource &src)
{
    // One transaction covers every table, row, index, relation and property. A failure anywhere is
    // rolled back by the catch below and rethrown, leaving the in-memory database as it was before
    // the load.
    db.conn.Exec(QStringLiteral("BEGIN"));
    try {
        for (TableDef def : src.Tables()) {
            QStringList autoNumbers;
            for (ColumnDef &c : def.columns) {
                // A GUID column is kept as a 16-byte binary column.
                if (c.type == dao::dbGUID) {
                    c.type = dao::dbBinary;
                    c.size = 16;
                }
                // AutoNumber is taken off before the table is made, so the created column numbers
                // nothing itself and the file's own values go in unchanged. The attribute is
                // written back into __dao_columns right after CreateTable, so the catalogue still
                // reports the column as AutoNumber.
                if (c.IsAutoNumber()) {
                    autoNumbers << c.name;
                    c.attributes &= ~dao::dbAutoIncrField;
                }
            }
            // The indexes are held back until all the rows are in. A row that breaks an index
            // still goes in, and only that index is dropped below.
            std::vector<IndexDef> indexes;
            indexes.swap(def.indexes);
            db.catalog->CreateTable(def);
            for (const QString &c : autoNumbers) {
                Statement s(db.conn, QStringLiteral("UPDATE __dao_columns SET attributes = attributes | ?1 "
                                                    "WHERE tbl = ?2 AND col = ?3"));
                sqlite3_bind_int(s, 1, dao::dbAutoIncrField);
                BindValue(s, 2, Variant(def.name));
                BindValue(s, 3, Variant(c));
                db.conn.Check(sqlite3_step(s));
            }
            // Column names and their order come from the catalogue's definition as it was created,
            // so the INSERT below matches the table.
            const TableDef *t = db.catalog->FindTable(def.name);
            QStringList cols, marks;
            for (size_t i = 0; i < t->columns.size(); ++i) {
                cols << QuoteName(t->columns[i].name);
                marks << QStringLiteral("?%1").arg(i + 1);
            }
            Statement ins(db.conn, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(QuoteName(t->name), cols.join(QStringLiteral(", ")),
                                            marks.join(QStringLiteral(", "))));
            const size_t n = t->columns.size();
            // Each row binds every column in order. A row shorter than the table fills the rest
            // with Null, and values past the last column are not bound. The reset after each step
            // lets the one statement serve every row.
            src.ReadRows(def.name, [&](const std::vector<Variant> &row) {
                for (size_t i = 0; i < n; ++i)
                    BindValue(ins, int(i + 1), i < row.size() ? row[i] : Variant::Null());
                db.conn.Check(sqlite3_step(ins));
                sqlite3_reset(ins);
            });
            // Jet files may hold data their own indexes would now refuse
            // (damaged or older files); such an index is left out.
            for (const IndexDef &d : indexes) {
                // Each index is tried alone, after all the rows of its table are in; a JetFailure
                // drops only that index.
                try {
                    db.catalog->AddIndex(def.name, d);
                } catch (const JetFailure &) {
                }
            }
        }
        // Relations as the file holds them (enforced where the copy is
        // written back: its writer adds their triggers), and properties;
        // what does not fit is left out.
        for (const RelationRec &r : src.Relations()) {
            // Each relation is added on its own, so one the catalogue refuses with a JetFailure
            // does not stop the others.
            try {
                db.catalog->AddRelation(r);
            } catch (const JetFailure &) {
            }
        }
        KeepJetLinksAndProperties(*db.catalog, src.Links(), src.Properties());
        db.conn.Exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Any exception, not only a JetFailure, undoes the whole load before it goes on to the
        // caller.
        db.conn.Exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    // The catalogue is read again only once the commit has gone through.
    db.catalog->Load();
    // The source's ReadOnlyReason becomes the connection's read-only reason. OpenState fills it
    // from the writer's refusal only when the writer gave one.
    db.conn.MarkReadOnly(src.ReadOnlyReason);
}

// ---------------------------------------------------------------- databases

// Rolls back the innermost transaction; the catalogue is read again, as
// the rollback may have undone definitions too.
void RollbackDb(DbState &db)
{
    db.conn.Rollback();
    db.catalog->Load();
}

// A container of the database: Jet's Databases, Tables and Relationships.
// Its owner and permissions are those of the unsecured workspace (the user
// admin, full access).
class ContainerObj : public PropObj<IDaoContainer>
{
public:
    // Each container keeps its own UserName, which starts as admin. Setting it changes only this
    // object; the Owner, Permissions and Inherit setters report not supported.
    ContainerObj(ErrorListPtr e, QString name) : PropObj(std::move(e), "DAO.Container"), FName(std::move(name)) {}
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT get_Owner(QString *out) override
    {
        *out = QStringLiteral("admin");
        return S_OK;
    }
    HRESULT put_Owner(const QString &) override { return NotSupported(); }
    HRESULT get_UserName(QString *out) override
    {
        *out = FUser;
        return S_OK;
    }
    HRESULT put_UserName(const QString &name) override
    {
        FUser = name;
        return S_OK;
    }
    HRESULT get_Permissions(int32_t *out) override
    {
        *out = kFullAccess;
        return S_OK;
    }
    HRESULT put_Permissions(int32_t) override { return NotSupported(); }
    HRESULT get_Inherit(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT put_Inherit(int16_t) override { return NotSupported(); }
    // AllPermissions reports the same full-access value as Permissions.
    HRESULT get_AllPermissions(int32_t *out) override { return get_Permissions(out); }

    std::vector<BuiltInProperty> BuiltIns() override
    {
        using C = IDaoContainer;
        // UserName is the only property here given a setter; the other five are read through
        // getters only.
        return {TextProperty<C>(this, "Name", &C::get_Name), TextProperty<C>(this, "Owner", &C::get_Owner),
                TextProperty<C>(this, "UserName", &C::get_UserName, &C::put_UserName),
                LongProperty<C>(this, "Permissions", &C::get_Permissions),
                Int16Property<C>(this, "Inherit", dao::dbBoolean, &C::get_Inherit),
                LongProperty<C>(this, "AllPermissions", &C::get_AllPermissions)};
    }

private:
    static constexpr int32_t kFullAccess = 0xFFFFF;  // dbSecFullAccess
    QString FName;
    QString FUser = QStringLiteral("admin");
};

// A database password as it is kept: a hash, empty for none.
QString PasswordHash(const QString &password)
{
    // An empty password maps to an empty hash, so "no password" on both sides compares equal in
    // NewPassword and in OpenState.
    return password.isEmpty() ? QString() : Workgroup::Hash(password);
}

// Reads the stored password hash. It is empty when the database has no __dao_security table or
// that table holds no password row.
QString StoredPasswordHash(DbState &db)
{
    // The table is looked for in sqlite_master first, because a SELECT from a table this database
    // never got would fail rather than find no row.
    Statement probe(db.conn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='__dao_security'"));
    if (sqlite3_step(probe) != SQLITE_ROW)
        return QString();
    Statement s(db.conn, QStringLiteral("SELECT value FROM __dao_security WHERE key='password'"));
    if (sqlite3_step(s) != SQLITE_ROW)
        return QString();
    return ReadValue(s, 0, 10).ToString();
}

// The PWD= part of a connect string.
QString ConnectPassword(const QString &connect)
{
    // Splits on ';' and returns the text after the first part that, once trimmed, starts with PWD=
    // in any case. For example, "MS Access;pwd=abc " gives "abc". The result is empty when no such
    // part exists.
    for (const QString &part : connect.split(QLatin1Char(';')))
        if (part.trimmed().startsWith(QLatin1String("PWD="), Qt::CaseInsensitive))
            return part.trimmed().mid(4);
    return QString();
}

class WorkspaceObj;

// A database open in a workspace. Its DbCtx is shared with the collections and objects it hands
// out, and the lambdas they keep hold that context rather than this object. The workspace pointer
// is cleared by whichever side goes first.
class DatabaseObj : public PropObj<IDaoDatabase>
{
public:
    DatabaseObj(DbCtxPtr ctx, WorkspaceObj *ws);
    ~DatabaseObj() override;

    void CloseNow();
    // Every operation that reaches the connection or the catalogue passes through here. After
    // Close it therefore throws, and Run turns that into an error HRESULT. Getters that only read
    // cached fields skip the check.
    DbState &State()
    {
        FCtx->state->CheckOpen();
        return *FCtx->state;
    }

    HRESULT get_CollatingOrder(int32_t *out) override
    {
        *out = 1033;
        return S_OK;
    }
    HRESULT get_Connect(QString *out) override
    {
        *out = FConnect;
        return S_OK;
    }
    HRESULT put_Connect(const QString &c) override
    {
        FConnect = c;
        return S_OK;
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FCtx->state->name;
        return S_OK;
    }
    HRESULT get_QueryTimeout(int16_t *out) override
    {
        *out = FQueryTimeout;
        return S_OK;
    }
    HRESULT put_QueryTimeout(int16_t s) override
    {
        FQueryTimeout = s;
        return S_OK;
    }
    // Always -1; BuiltIns exposes it as a Boolean property.
    HRESULT get_Transactions(int16_t *out) override
    {
        *out = -1;
        return S_OK;
    }
    HRESULT get_Updatable(int16_t *out) override
    {
        // Wrapped in Run so that a closed database yields an error HRESULT rather than an
        // exception.
        return Run([&] { *out = Bool16(!State().conn.ReadOnly()); });
    }
    HRESULT get_Version(QString *out) override
    {
        *out = QStringLiteral("4.0");
        return S_OK;
    }
    HRESULT get_RecordsAffected(int32_t *out) override
    {
        *out = FCtx->state->recordsAffected;
        return S_OK;
    }
    HRESULT get_TableDefs(IDaoTableDefs **out) override
    {
        // The TableDefs collection is made once and kept. Its load lambda lists the catalogue's
        // tables and then the system tables afresh on each load, so it follows definitions changed
        // after it was made.
        if (!FTableDefs) {
            DbCtxPtr ctx = FCtx;
            auto load = [ctx]() {
                ctx->state->CheckOpen();
                std::vector<ComPtr<IDaoTableDef>> v;
                for (const auto &t : ctx->state->catalog->Tables())
                    v.push_back(MakeTableDef(ctx, t->name, true));
                for (const TableDef &t : SystemTables())
                    v.push_back(MakeTableDef(ctx, t.name, true));
                return v;
            };
            auto append = [](IDaoTableDef *item) { AppendTableDef(item); };
            // Deleting through the collection drops the table from the catalogue once the database
            // is found to be still open.
            auto del = [ctx](const QString &name) {
                ctx->state->CheckOpen();
                ctx->state->catalog->DropTable(name);
            };
            FTableDefs = ComPtr<IDaoTableDefs>(
                new DynaColl<IDaoTableDefs, IDaoTableDef>(FErrors, "DAO.TableDefs", load, NameOf<IDaoTableDef>, append, del));
        }
        return Out(out, FTableDefs.get());
    }
    HRESULT get_QueryDefs(IDaoQueryDefs **out) override
    {
        // Cached like TableDefs; each load lists the catalogue's stored queries as they are at
        // that time.
        if (!FQueryDefs) {
            DbCtxPtr ctx = FCtx;
            auto load = [ctx]() {
                ctx->state->CheckOpen();
                std::vector<ComPtr<IDaoQueryDef>> v;
                for (const QueryDefRec &q : ctx->state->catalog->Queries())
                    v.push_back(MakeQueryDef(ctx, q.name, q.sql, true));
                return v;
            };
            auto append = [ctx](IDaoQueryDef *item) { AppendQueryDef(ctx, item); };
            auto del = [ctx](const QString &name) {
                ctx->state->CheckOpen();
                ctx->state->catalog->DeleteQuery(name);
            };
            FQueryDefs = ComPtr<IDaoQueryDefs>(
                new DynaColl<IDaoQueryDefs, IDaoQueryDef>(FErrors, "DAO.QueryDefs", load, NameOf<IDaoQueryDef>, append, del));
        }
        return Out(out, FQueryDefs.get());
    }
    HRESULT get_Relations(IDaoRelations **out) override
    {
        // Cached like TableDefs; deleting an item goes through DeleteRelation rather than the
        // catalogue directly.
        if (!FRelations) {
            DbCtxPtr ctx = FCtx;
            auto load = [ctx]() {
                ctx->state->CheckOpen();
                std::vector<ComPtr<IDaoRelation>> v;
                for (const RelationRec &r : ctx->state->catalog->Relations())
                    v.push_back(MakeRelation(ctx->errors, r, true));
                return v;
            };
            auto append = [ctx](IDaoRelation *item) { AppendRelation(ctx, item); };
            auto del = [ctx](const QString &name) { DeleteRelation(ctx, name); };
            FRelations = ComPtr<IDaoRelations>(
                new DynaColl<IDaoRelations, IDaoRelation>(FErrors, "DAO.Relations", load, NameOf<IDaoRelation>, append, del));
        }
        return Out(out, FRelations.get());
    }
    HRESULT get_Containers(IDaoContainers **out) override
    {
        // Unlike the definition collections, the containers are built anew on each call, always
        // with the same three names.
        ErrorListPtr e = FErrors;
        auto load = [e]() {
            std::vector<ComPtr<IDaoContainer>> v;
            for (const char *name : {"Databases", "Tables", "Relationships"})
                v.push_back(ComPtr<IDaoContainer>(new ContainerObj(e, QString::fromLatin1(name))));
            return v;
        };
        ComPtr<IDaoContainers> c(new Coll<IDaoContainers, IDaoContainer>(FErrors, "DAO.Containers", load,
                                                                         NameOf<IDaoContainer>));
        return Out(out, c.get());
    }
    HRESULT get_Recordsets(IDaoRecordsets **out) override
    {
        DbCtxPtr ctx = FCtx;
        // Also built on every call; it lists the recordsets the context holds at the moment it
        // loads.
        auto load = [ctx]() {
            std::vector<ComPtr<IDaoRecordset>> v;
            for (IDaoRecordset *r : ctx->recordsets)
                v.push_back(ComPtr<IDaoRecordset>(r));
            return v;
        };
        ComPtr<IDaoRecordsets> c(new Coll<IDaoRecordsets, IDaoRecordset>(FErrors, "DAO.Recordsets", load,
                                                                         NameOf<IDaoRecordset>));
        return Out(out, c.get());
    }
    HRESULT get_ReplicaID(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    HRESULT get_DesignMasterID(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    HRESULT put_DesignMasterID(const QString &) override { return NotSupported(); }

    HRESULT Close() override
    {
        // A second Close fails with kErrObjectInvalid; the destructor calls CloseNow directly and
        // so avoids this check.
        if (FCtx->state->closed)
            return Fail(kErrObjectInvalid);
        CloseNow();
        return S_OK;
    }
    HRESULT Execute(const QString &query, const Variant &) override
    {
        // The options argument is not used, and ExecuteJet's result is dropped here, unlike in
        // ExecuteSQL.
        return Run([&] { ExecuteJet(FCtx, query); });
    }
    HRESULT OpenRecordset(const QString &name, const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return Run([&] {
            ComPtr<IDaoRecordset> rs = OpenSource(FCtx, name, type, options);
            Out(out, rs.get());
        });
    }
    // Microsoft DAO 3.6 reference, Database object: its properties.
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using B = IDaoDatabase;
        // Connect is typed as Memo, and Transactions and Updatable as Booleans. Only Connect,
        // QueryTimeout and DesignMasterID get setters, and the last of these reports not
        // supported.
        return {TextProperty<B>(this, "Name", &B::get_Name),
                TextProperty<B>(this, "Connect", &B::get_Connect, &B::put_Connect, dao::dbMemo),
                Int16Property<B>(this, "Transactions", dao::dbBoolean, &B::get_Transactions),
                Int16Property<B>(this, "Updatable", dao::dbBoolean, &B::get_Updatable),
                LongProperty<B>(this, "CollatingOrder", &B::get_CollatingOrder),
                Int16Property<B>(this, "QueryTimeout", dao::dbInteger, &B::get_QueryTimeout, &B::put_QueryTimeout),
                TextProperty<B>(this, "Version", &B::get_Version),
                LongProperty<B>(this, "RecordsAffected", &B::get_RecordsAffected),
                TextProperty<B>(this, "ReplicaID", &B::get_ReplicaID),
                TextProperty<B>(this, "DesignMasterID", &B::get_DesignMasterID, &B::put_DesignMasterID)};
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }
    HRESULT CreateRelation(const Variant &name, const Variant &table, const Variant &foreignTable,
                           const Variant &attributes, IDaoRelation **out) override
    {
        // The relation is made with the last argument false, unlike those the Relations collection
        // loads from the catalogue, which pass true. Omitted attributes become 0.
        return Run([&] {
            RelationRec r;
            r.name = OptText(name);
            r.table = OptText(table);
            r.foreignTable = OptText(foreignTable);
            r.attributes = OptInt(attributes, 0);
            ComPtr<IDaoRelation> rel = MakeRelation(FErrors, r, false);
            Out(out, rel.get());
        });
    }
    HRESULT CreateTableDef(const Variant &name, const Variant &, const Variant &sourceTableName, const Variant &connect,
                           IDaoTableDef **out) override
    {
        return Run([&] {
            // Called only for its check that the database is still open.
            State();
            ComPtr<IDaoTableDef> t = MakeLinkDef(FCtx, OptText(name), OptText(sourceTableName), OptText(connect));
            Out(out, t.get());
        });
    }
    HRESULT BeginTrans() override
    {
        return Run([&] { State().conn.BeginTrans(); });
    }
    HRESULT CommitTrans(int32_t) override
    {
        return Run([&] { State().conn.CommitTrans(); });
    }
    HRESULT Rollback() override
    {
        return Run([&] { RollbackDb(State()); });
    }
    HRESULT CreateDynaset(const QString &name, const Variant &options, const Variant &, IDaoRecordset **out) override
    {
        return OpenRecordset(name, Variant(int32_t(dao::dbOpenDynaset)), options, out);
    }
    HRESULT CreateQueryDef(const Variant &name, const Variant &sqlText, IDaoQueryDef **out) override
    {
        return Run([&] {
            State();
            const QString n = OptText(name);
            // A named query must not already exist; otherwise kErrObjectExists is raised with its
            // name. An empty name gives a query def built with the SQL through MakeQueryDef, while
            // a named one goes through CreateStoredQueryDef.
            if (!n.isEmpty() && FCtx->state->catalog->FindQuery(n))
                ThrowJet(kErrObjectExists, {n});
            ComPtr<IDaoQueryDef> q = n.isEmpty() ? MakeQueryDef(FCtx, n, OptText(sqlText), false)
                                                 : CreateStoredQueryDef(FCtx, n, OptText(sqlText));
            Out(out, q.get());
        });
    }
    HRESULT CreateSnapshot(const QString &source, const Variant &options, IDaoRecordset **out) override
    {
        return OpenRecordset(source, Variant(int32_t(dao::dbOpenSnapshot)), options, out);
    }
    HRESULT DeleteQueryDef(const QString &name) override
    {
        return Run([&] { State().catalog->DeleteQuery(name); });
    }
    HRESULT ExecuteSQL(const QString &sql, int32_t *out) override
    {
        return Run([&] { *out = ExecuteJet(FCtx, sql); });
    }
    HRESULT ListFields(const QString &name, IDaoRecordset **out) override
    {
        return Run([&] {
            // A query's parameters are not needed to know its fields.
            std::vector<Variant> params;
            // For a stored query, one Null is supplied per parameter name its translated SQL
            // holds, so the snapshot opens without values from the caller. A table or other source
            // gets no parameters.
            if (const QueryDefRec *q = State().catalog->FindQuery(name))
                params.assign(size_t(TranslateJetSql(q->sql).parameterNames.size()), Variant::Null());
            ComPtr<IDaoRecordset> source =
                OpenSource(FCtx, name, Variant(int32_t(dao::dbOpenSnapshot)), OmittedParam(), params);
            // The field list is built from the opened snapshot, not from the catalogue.
            ComPtr<IDaoRecordset> rs = ListFieldsOf(FCtx, source.get());
            Out(out, rs.get());
        });
    }
    // One row per table (system ones too) and stored query: Name,
    // DateCreated, LastUpdated, TableType (1 table, 5 query), RecordCount
    // (Null for a query), Attributes.
    HRESULT ListTables(IDaoRecordset **out) override
    {
        return Run([&] {
            DbState &db = State();
            std::vector<std::vector<Variant>> rows;
            // RecordCount is count(*) of the table at call time; a step that yields no row gives
            // 0.
            auto count = [&](const QString &table) {
                Statement s(db.conn, QStringLiteral("SELECT count(*) FROM %1").arg(QuoteName(table)));
                return Variant(int32_t(sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0));
            };
            // A stored date of 0 means none was kept and is shown as Null.
            auto date = [](double d) { return d ? Variant::FromDate(d) : Variant::Null(); };
            for (const auto &t : db.catalog->Tables())
                rows.push_back({Variant(t->name), date(t->dateCreated), date(t->lastUpdated), Variant(int32_t(1)),
                                count(t->name), Variant(int32_t(0))});
            for (const TableDef &t : SystemTables())
                rows.push_back({Variant(t.name), Variant::Null(), Variant::Null(), Variant(int32_t(1)), count(t.name),
                                Variant(dao::dbSystemObject)});
            for (const QueryDefRec &q : db.catalog->Queries())
                rows.push_back({Variant(q.name), date(q.dateCreated), date(q.lastUpdated), Variant(int32_t(5)),
                                Variant::Null(), Variant(int32_t(0))});
            // The rows are served as a recordset named after the database, with the six columns in
            // the order listed.
            ComPtr<IDaoRecordset> rs =
                OpenRows(FCtx, db.name,
                         {{"Name", dao::dbText}, {"DateCreated", dao::dbDate}, {"LastUpdated", dao::dbDate},
                          {"TableType", dao::dbLong}, {"RecordCount", dao::dbLong}, {"Attributes", dao::dbLong}},
                         std::move(rows));
            Out(out, rs.get());
        });
    }
    HRESULT OpenQueryDef(const QString &name, IDaoQueryDef **out) override
    {
        return Run([&] {
            const QueryDefRec *q = State().catalog->FindQuery(name);
            if (!q)
                ThrowJet(kErrItemNotFound);
            ComPtr<IDaoQueryDef> qd = MakeQueryDef(FCtx, q->name, q->sql, true);
            Out(out, qd.get());
        });
    }
    HRESULT OpenTable(const QString &name, const Variant &options, IDaoRecordset **out) override
    {
        return OpenRecordset(name, Variant(int32_t(dao::dbOpenTable)), options, out);
    }
    HRESULT Synchronize(const QString &, const Variant &) override { return NotSupported(); }
    HRESULT MakeReplica(const QString &, const QString &, const Variant &) override { return NotSupported(); }
    // The database's password: changed only on an exclusive open; the old
    // one must be given (3031).
    HRESULT NewPassword(const QString &oldPassword, const QString &newPassword) override
    {
        // Checks run in this order: read-only (kErrReadOnlyObject), not exclusive
        // (kErrSharedPassword), an old password whose hash differs from the stored one, then a new
        // one over 20 characters. A database without a password therefore takes an empty old
        // password.
        return Run([&] {
            DbState &db = State();
            if (db.conn.ReadOnly())
                ThrowJet(kErrReadOnlyObject);
            if (!db.conn.Exclusive())
                ThrowJet(kErrSharedPassword);
            if (StoredPasswordHash(db) != PasswordHash(oldPassword))
                ThrowJet(kErrInvalidPassword);
            if (newPassword.size() > 20)
                ThrowJet(kErrInvalidPassword);
            // The table is made on first use. INSERT OR REPLACE on the primary key keeps a single
            // password row. An empty new password stores an empty hash, which StoredPasswordHash
            // and OpenState treat as no password.
            db.conn.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS __dao_security(key TEXT PRIMARY KEY, value TEXT)"));
            Statement s(db.conn, QStringLiteral("INSERT OR REPLACE INTO __dao_security(key, value) VALUES ('password', ?1)"));
            BindValue(s, 1, Variant(PasswordHash(newPassword)));
            db.conn.Check(sqlite3_step(s));
        });
    }

    // FCtx is shared with the collections' lambdas. FWorkspace is null once CloseNow has run or
    // the workspace has been destroyed.
    DbCtxPtr FCtx;
    WorkspaceObj *FWorkspace;
    QString FConnect;
    // Only stored and reported; nothing in this file applies it.
    int16_t FQueryTimeout = 60;
    ComPtr<IDaoTableDefs> FTableDefs;
    ComPtr<IDaoQueryDefs> FQueryDefs;
    ComPtr<IDaoRelations> FRelations;
};

// --------------------------------------------------------------- workspaces

class WorkspaceObj : public PropObj<IDaoWorkspace>
{
public:
    WorkspaceObj(ErrorListPtr e, QString name, QString user, SecurityPtr security)
        : PropObj(std::move(e), "DAO.Workspace"), FName(std::move(name)), FUser(std::move(user)),
          FSecurity(std::move(security))
    {
    }
    ~WorkspaceObj() override
    {
        // Databases that outlive the workspace lose their pointer to it, so their later CloseNow
        // does not touch the destroyed list.
        for (DatabaseObj *d : FDatabases)
            d->FWorkspace = nullptr;
    }

    HRESULT OpenDb(const QString &name, const Variant &exclusive, const Variant &readOnly, const Variant &connect,
                   IDaoDatabase **out)
    {
        return Run([&] {
            // The new DatabaseObj enters this workspace's list in its constructor.
            // OpenDatabaseState throws before that for a file it cannot open, so nothing is
            // registered in that case.
            auto ctx = std::make_shared<DbCtx>();
            ctx->errors = FErrors;
            ctx->state = OpenDatabaseState(name, OptBool(exclusive, false), OptBool(readOnly, false), OptText(connect));
            ComPtr<IDaoDatabase> db(new DatabaseObj(ctx, this));
            Out(out, db.get());
        });
    }
    HRESULT CreateDb(const QString &nameIn, const QString &, const Variant &, IDaoDatabase **out)
    {
        return Run([&] {
            QString name = nameIn;
            // A name with no suffix gets ".mdb": "c:/data/sales" becomes "c:/data/sales.mdb",
            // while "sales.db" is kept as it is. The connect and option arguments are not used.
            if (QFileInfo(name).suffix().isEmpty())
                name += QStringLiteral(".mdb");
            auto ctx = std::make_shared<DbCtx>();
            ctx->state = std::make_shared<DbState>();
            ctx->errors = FErrors;
            ctx->state->name = name;
            ctx->state->openLinked = OpenLinkedDatabase;
            // Creates the file, installs the links, then ensures and reads the catalogue tables
            // and registers the system tables. These are the steps OpenState takes after its
            // password check for a file that is not Jet.
            ctx->state->conn.Create(name);
            InstallLinks(*ctx->state);
            ctx->state->catalog->EnsureTables();
            ctx->state->catalog->Load();
            RegisterSystemTables(*ctx->state);
            ComPtr<IDaoDatabase> db(new DatabaseObj(ctx, this));
            Out(out, db.get());
        });
    }

    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &name) override
    {
        FName = name;
        return S_OK;
    }
    HRESULT get_UserName(QString *out) override
    {
        *out = FUser;
        return S_OK;
    }
    HRESULT put_UserName(const QString &name) override
    {
        FUser = name;
        return S_OK;
    }
    // The password is accepted and ignored.
    HRESULT put_Password(const QString &) override { return S_OK; }
    HRESULT get_IsolateODBCTrans(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT put_IsolateODBCTrans(int16_t) override { return S_OK; }
    HRESULT get_Databases(IDaoDatabases **out) override
    {
        // The collection gets the shared list rather than this object, so its load still reads a
        // live list after the workspace is gone. It lists the databases open at the time it loads.
        auto list = FDbList;
        auto load = [list]() {
            std::vector<ComPtr<IDaoDatabase>> v;
            for (DatabaseObj *d : *list)
                v.push_back(ComPtr<IDaoDatabase>(d));
            return v;
        };
        ComPtr<IDaoDatabases> c(new Coll<IDaoDatabases, IDaoDatabase>(FErrors, "DAO.Databases", load, NameOf<IDaoDatabase>));
        return Out(out, c.get());
    }
    HRESULT get_Users(IDaoUsers **out) override
    {
        ComPtr<IDaoUsers> u = MakeUsers(FErrors, FSecurity);
        return Out(out, u.get());
    }
    HRESULT get_Groups(IDaoGroups **out) override
    {
        ComPtr<IDaoGroups> g = MakeGroups(FErrors, FSecurity);
        return Out(out, g.get());
    }
    // A workspace transaction spans every database open in it.
    HRESULT BeginTrans() override
    {
        // Every open database is checked against kMaxTransactionLevels before any of them begins,
        // so either all begin or none does. FLevel counts only the workspace's own levels.
        return Run([&] {
            for (DatabaseObj *d : FDatabases)
                if (d->FCtx->state->conn.TransactionLevel() >= Connection::kMaxTransactionLevels)
                    ThrowJet(kErrTooManyTransactions);
            for (DatabaseObj *d : FDatabases)
                d->State().conn.BeginTrans();
            ++FLevel;
        });
    }
    HRESULT CommitTrans(int32_t) override
    {
        return Run([&] {
            if (FLevel == 0)
                ThrowJet(kErrNoTransaction);
            // Databases with no open transaction, such as one opened after BeginTrans, are
            // skipped.
            for (DatabaseObj *d : FDatabases)
                if (d->FCtx->state->conn.TransactionLevel() > 0)
                    d->State().conn.CommitTrans();
            --FLevel;
        });
    }
    HRESULT Rollback() override
    {
        return Run([&] {
            if (FLevel == 0)
                ThrowJet(kErrNoTransaction);
            // RollbackDb also reads each rolled-back database's catalogue again.
            for (DatabaseObj *d : FDatabases)
                if (d->FCtx->state->conn.TransactionLevel() > 0)
                    RollbackDb(d->State());
            --FLevel;
        });
    }
    HRESULT Close() override
    {
        // Iterates over a copy because CloseNow erases each database from FDatabases.
        const std::vector<DatabaseObj *> open = FDatabases;
        for (DatabaseObj *d : open)
            d->CloseNow();
        return S_OK;
    }
    HRESULT OpenDatabase(const QString &name, const Variant &exclusive, const Variant &readOnly, const Variant &connect,
                         IDaoDatabase **out) override
    {
        return OpenDb(name, exclusive, readOnly, connect, out);
    }
    HRESULT CreateDatabase(const QString &name, const QString &connect, const Variant &option, IDaoDatabase **out) override
    {
        return CreateDb(name, connect, option, out);
    }
    HRESULT CreateUser(const Variant &name, const Variant &pid, const Variant &password, IDaoUser **out) override
    {
        return Run([&] {
            ComPtr<IDaoUser> u = NewUser(FErrors, FSecurity, name, pid, password);
            Out(out, u.get());
        });
    }
    HRESULT CreateGroup(const Variant &name, const Variant &pid, IDaoGroup **out) override
    {
        return Run([&] {
            ComPtr<IDaoGroup> g = NewGroup(FErrors, FSecurity, name, pid);
            Out(out, g.get());
        });
    }

    QString FName;
    QString FUser;
    SecurityPtr FSecurity;
    // Open databases, not owned; shared with the Databases collection.
    std::shared_ptr<std::vector<DatabaseObj *>> FDbList = std::make_shared<std::vector<DatabaseObj *>>();
    // A reference into FDbList. Each DatabaseObj adds itself in its constructor and removes itself
    // in CloseNow.
    std::vector<DatabaseObj *> &FDatabases = *FDbList;
    int FLevel = 0;
};

// The base is built from ctx before ctx is moved into FCtx, since bases are initialised before
// members.
DatabaseObj::DatabaseObj(DbCtxPtr ctx, WorkspaceObj *ws)
    : PropObj(ctx->errors, "DAO.Database", ctx->state, QString()), FCtx(std::move(ctx)), FWorkspace(ws)
{
    // The context points back at this object until the destructor clears it.
    FCtx->database = this;
    if (FWorkspace)
        FWorkspace->FDatabases.push_back(this);
}

void DatabaseObj::CloseNow()
{
    // CloseNow can run twice, from Close and then from the destructor. The workspace part runs at
    // most once, because FWorkspace is cleared here.
    if (FWorkspace) {
        auto &v = FWorkspace->FDatabases;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        FWorkspace = nullptr;
    }
    // An open transaction is rolled back with the connection, and so are
    // those of the databases its links opened.
    FCtx->state->conn.Close();
    FCtx->state->closed = true;
    CloseLinks(*FCtx->state);
}

DatabaseObj::~DatabaseObj()
{
    // The context's pointer is cleared before closing, so the shared context no longer names this
    // object once it is being destroyed.
    FCtx->database = nullptr;
    CloseNow();
}

}  // namespace

ComPtr<IDaoWorkspace> MakeWorkspace(const ErrorListPtr &e, const QString &name, const QString &user,
                                    const SecurityPtr &security)
{
    return ComPtr<IDaoWorkspace>(new WorkspaceObj(e, name, user, security));
}

// Tells a workspace of this engine apart from any other implementation of the interface by its
// concrete type.
bool IsEngineWorkspace(IDaoWorkspace *w)
{
    return dynamic_cast<WorkspaceObj *>(w) != nullptr;
}

}  // namespace objects

namespace {

// Every state built here opens its linked databases through OpenLinkedDatabase.
DbStatePtr NewState(const QString &name)
{
    auto state = std::make_shared<DbState>();
    state->name = name;
    state->openLinked = OpenLinkedDatabase;
    return state;
}

// Opens a database (see OpenDatabaseState); `link`: for a linked table of
// another database, whose rights it gets no more of (`readOnly`).
DbStatePtr OpenState(const QString &name, bool exclusive, bool readOnly, const QString &connect, bool link)
{
    bool ro = readOnly;
    // ODBC connect strings are refused. A ";READONLY=TRUE" part, matched in any case and with its
    // leading semicolon, forces read-only. A blank name fails as file not found.
    if (connect.startsWith(QLatin1String("ODBC"), Qt::CaseInsensitive))
        ThrowJet(kErrNotSupported);
    if (connect.contains(QLatin1String(";READONLY=TRUE"), Qt::CaseInsensitive))
        ro = true;
    if (name.trimmed().isEmpty())
        ThrowJet(kErrFileNotFound, {name});
    DbStatePtr state = NewState(name);
    // The file's lock first: nothing of it is read, played back or written
    // before it is held.
    if (state->conn.LockFile(name, exclusive) == FileFormat::Jet) {
        state->conn.OpenMemoryFor(name, exclusive);
        InstallLinks(*state);
        // Opened exclusive, a Jet 4 file the writer understands is served
        // in place (only read when opened read-only); so is one a link of
        // a writable database opens shared, which it takes alone at its
        // first change. Any other, and any file shared with other programs
        // of ours while it is read, is read into a private copy and served
        // read-only. A journal a stopped writer left beside it is played
        // back first, either way, under the exclusive lock.
        QString unwritable;
        bool inPlace = false;
        // The file may be served writable in place when opened exclusive, or when opened for a
        // link of a writable database.
        const bool writeInPlace = exclusive || (link && !ro);
        // This branch covers exclusive read-only with no opener set: the in-place reader is tried
        // first, and a JetFailure falls back to the copy.
        if (!JetOpener() && exclusive && ro) {
            state->readOnly = true;
            PlayBackJetJournal(name, state->conn);
            try {
                inPlace = OpenJetInPlace(*state, name, nullptr, true);
            } catch (const JetFailure &) {
                // What the reader in place cannot take the copy may: it
                // starts from a fresh private database, the lock kept.
                DbStatePtr fresh = NewState(name);
                // The fresh state adopts the lock, so the file stays locked between giving up the
                // in-place reader and reading the copy. inPlace stays false, so the copy path
                // below runs.
                fresh->conn.AdoptLock(state->conn);
                state = fresh;
                state->readOnly = true;
                state->conn.OpenMemoryFor(name, exclusive);
                InstallLinks(*state);
            }
        } else if (!JetOpener() && writeInPlace) {
            // Only a shared open plays back the journal here, before the in-place open;
            // `unwritable` receives the writer's reason if it cannot write the file.
            if (!exclusive)
                PlayBackJetJournal(name, state->conn);
            inPlace = OpenJetInPlace(*state, name, &unwritable);
            // A shared open that is served in place is held for writing.
            if (inPlace && !exclusive)
                HoldForWriting(*state);
        }
        if (!inPlace) {
            // Anything not served in place is read into the in-memory database and marked
            // read-only.
            state->readOnly = true;
            // A link of a read-only database writes nothing, the journal's
            // playback included.
            PlayBackJetJournal(name, state->conn, !(link && ro));
            std::unique_ptr<IJetSource> src;
            // The source is a set opener first, then the built-in reader. Without either, the open
            // fails with an unrecognized-format error.
            if (JetOpener())
                src = JetOpener()(name);
            else if (HaveBuiltInJetSource()) {
                try {
                    src = OpenBuiltInJetSource(name);
                } catch (const JetFailure &) {
                    // A file the writer found damaged is said to be so.
                    if (unwritable.startsWith(QLatin1String("it is damaged")))
                        ThrowJetText(kErrCannotOpenDatabase, QStringLiteral("The database '%1' cannot be opened: %2.")
                                                                 .arg(QDir::toNativeSeparators(name), unwritable));
                    throw;
                }
            } else {
                ThrowJet(kErrUnrecognizedFormat, {name});
            }
            // The in-place writer's reason, if it gave one, becomes the source's read-only reason,
            // which LoadJetSource hands to the connection.
            if (!unwritable.isEmpty())
                src->ReadOnlyReason = QStringLiteral("Cannot update the database '%1': %2; it is open read-only.")
                                          .arg(QDir::toNativeSeparators(name), unwritable);
            objects::LoadJetSource(*state, *src);
        }
        // Reached on both Jet paths, in place and copied.
        RegisterSystemTables(*state);
        return state;
    }
    // Every file LockFile does not report as Jet is opened directly, read-only as the flags above
    // decided.
    state->readOnly = ro;
    // A link of a read-only database writes nothing, a crash journal's
    // rollback included.
    state->conn.Open(name, exclusive, ro, !(link && ro));
    // A database with a password opens only with it (";PWD=...").
    const QString hash = objects::StoredPasswordHash(*state);
    // The check applies only when a hash is stored. The connect string's PWD, once hashed, must
    // match it; a connect string with no PWD part hashes to empty and fails.
    if (!hash.isEmpty() && hash != objects::PasswordHash(objects::ConnectPassword(connect)))
        ThrowJet(kErrInvalidPassword);
    InstallLinks(*state);
    state->catalog->EnsureTables();
    state->catalog->Load();
    RegisterSystemTables(*state);
    return state;
}

}  // namespace

DbStatePtr OpenDatabaseState(const QString &name, bool exclusive, bool readOnly, const QString &connect)
{
    return OpenState(name, exclusive, readOnly, connect, false);
}

DbStatePtr OpenLinkedDatabase(const DbState &linker, const QString &path, const QString &connect)
{
    // As Jet opens a linked database: shared, and with no more rights than
    // the database that links to it; a file that may not be written is read.
    try {
        return OpenState(path, false, linker.readOnly, connect, true);
    } catch (const JetFailure &f) {
        // Only a writable linker gets a second try, and only after kErrCannotOpenFile or
        // kErrReadOnlyObject. The retry opens the file read-only, still shared; every other
        // failure is rethrown.
        if (linker.readOnly || (f.number != kErrCannotOpenFile && f.number != kErrReadOnlyObject))
            throw;
    }
    return OpenState(path, false, true, connect, true);
}

}  // namespace daoengine
