// Query definitions and action statements (see DaoQueryObjects.h).
#include "platform/daoengine/DaoQueryObjects.h"

#include "platform/daoengine/DaoDdl.h"
#include "platform/daoengine/DaoRecordsetObjects.h"
#include "platform/daoengine/DaoRules.h"
#include "platform/daoengine/DaoSql.h"

#include <sqlite3.h>

#include <optional>

namespace daoengine::objects {

int32_t ExecuteJet(const DbCtxPtr &ctx, const QString &jet, const std::vector<Variant> &params)
{
    DbState &db = *ctx->state;
    db.CheckOpen();
    const JetSqlResult r = TranslateForDb(db, jet);
    if (!r.ok)
        ThrowJetText(r.jetError, r.errorText);
    if (r.kind == JetSqlResult::Select)
        ThrowJet(kErrCannotExecuteSelect);
    if (db.conn.ReadOnly())
        db.conn.ThrowReadOnly();
    const std::vector<Variant> values = ParameterValues(r, params);
    if (r.kind == JetSqlResult::Ddl) {
        ExecuteJetDdl(db, r.sql);
        db.recordsAffected = 0;
        db.conn.Touch();
        return 0;
    }
    int32_t affected = 0;
    db.conn.Exec(QStringLiteral("SAVEPOINT dao_exec"));
    try {
        if (r.kind == JetSqlResult::SelectInto) {
            if (db.catalog->FindTable(r.intoTable))
                ThrowJet(kErrTableExists, {r.intoTable});
            TableDef def;
            def.name = r.intoTable;
            {
                Statement s(db.conn, r.selectSql);
                for (size_t i = 0; i < values.size(); ++i)
                    BindValue(s, int(i + 1), values[i]);
                const bool row = sqlite3_step(s) == SQLITE_ROW;
                for (int i = 0; i < sqlite3_column_count(s); ++i) {
                    ColumnDef c;
                    c.name = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(s, i)));
                    const char *tbl = sqlite3_column_table_name(s, i);
                    const char *col = sqlite3_column_origin_name(s, i);
                    const TableDef *t = tbl ? db.catalog->FindTable(QString::fromUtf8(tbl)) : nullptr;
                    const int ci = t && col ? t->ColumnIndex(QString::fromUtf8(col)) : -1;
                    if (ci >= 0) {
                        c = t->columns[ci];
                        c.name = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(s, i)));
                        c.attributes &= ~dao::dbAutoIncrField;
                        c.required = false;
                    } else if (size_t(i) < r.columns.size() && r.columns[size_t(i)].type != 0) {
                        c.type = r.columns[size_t(i)].type;
                        c.size = DefaultSizeOf(c.type);
                    } else {
                        const int kind = row ? sqlite3_column_type(s, i) : SQLITE_TEXT;
                        c.type = kind == SQLITE_INTEGER ? dao::dbLong
                                 : kind == SQLITE_FLOAT ? dao::dbDouble
                                 : kind == SQLITE_BLOB  ? dao::dbLongBinary
                                                        : dao::dbMemo;
                        c.size = DefaultSizeOf(c.type);
                    }
                    c.allowZeroLength = c.IsText();
                    def.columns.push_back(c);
                }
            }
            db.catalog->CreateTable(def);
            QStringList cols;
            for (const ColumnDef &c : def.columns)
                cols << QuoteName(c.name);
            Statement ins(db.conn, QStringLiteral("INSERT INTO %1 (%2) %3")
                                      .arg(QuoteName(def.name), cols.join(QStringLiteral(", ")), r.selectSql));
            for (size_t i = 0; i < values.size(); ++i)
                BindValue(ins, int(i + 1), values[i]);
            db.conn.Check(sqlite3_step(ins));
            affected = sqlite3_changes(db.conn.Handle());
        } else {
            // Rows added or changed obey the same rules as through a recordset.
            std::optional<StatementWrites> writes;
            if (r.kind == JetSqlResult::Insert || r.kind == JetSqlResult::Update)
                writes.emplace(db);
            if (r.kind == JetSqlResult::Insert)
                writes->GivenColumns(r.insertTable, r.insertColumns);
            Statement s(db.conn, r.sql);
            if (writes)
                writes->Prepared();
            for (size_t i = 0; i < values.size(); ++i)
                BindValue(s, int(i + 1), values[i]);
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            }
            db.conn.Check(rc);
            affected = sqlite3_changes(db.conn.Handle());
            if (writes)
                writes->Finish();
        }
        db.conn.Exec(QStringLiteral("RELEASE dao_exec"));
    } catch (...) {
        db.conn.UndoSavepoint(QStringLiteral("dao_exec"));
        db.conn.Touch();
        throw;
    }
    db.conn.Touch();
    db.recordsAffected = affected;
    return affected;
}

namespace {

class ParameterObj : public PropObj<IDaoParameter>
{
public:
    ParameterObj(ErrorListPtr e, QString name, int16_t type, std::shared_ptr<std::vector<Variant>> values, int index)
        : PropObj(std::move(e), "DAO.Parameter"), FName(std::move(name)), FType(type), FValues(std::move(values)),
          FIndex(index)
    {
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT get_Value(Variant *out) override
    {
        *out = (*FValues)[FIndex];
        return S_OK;
    }
    HRESULT put_Value(const Variant &value) override
    {
        (*FValues)[FIndex] = value.ToOleArgument();
        return S_OK;
    }
    // The declared type; an undeclared parameter is text.
    HRESULT get_Type(int16_t *out) override
    {
        *out = FType ? FType : int16_t(dao::dbText);
        return S_OK;
    }
    HRESULT put_Type(int16_t) override { return S_OK; }
    HRESULT get_Direction(int16_t *out) override
    {
        *out = 1;
        return S_OK;
    }
    HRESULT put_Direction(int16_t) override { return S_OK; }

private:
    QString FName;
    int16_t FType;
    std::shared_ptr<std::vector<Variant>> FValues;
    int FIndex;
};

class QueryDefObj : public PropObj<IDaoQueryDef>
{
public:
    QueryDefObj(DbCtxPtr ctx, QString name, QString sql, bool stored)
        : PropObj(ctx->errors, "DAO.QueryDef"), FCtx(std::move(ctx)), FName(std::move(name)), FSql(std::move(sql)),
          FStored(stored), FValues(std::make_shared<std::vector<Variant>>())
    {
        SyncParameters();
    }

    // The parameters as the SQL has them now: declared ones, those of the
    // stored queries it uses and names nothing else has. Values set before
    // stay with their names.
    void SyncParameters()
    {
        const JetSqlResult r = TranslateForDb(*FCtx->state, FSql);
        const QStringList names = r.ok ? r.parameterNames : QStringList();
        std::vector<Variant> values(size_t(names.size()), Variant::Null());
        for (qsizetype i = 0; i < names.size(); ++i)
            for (qsizetype k = 0; k < FParamNames.size(); ++k)
                if (FParamNames.at(k).compare(names.at(i), Qt::CaseInsensitive) == 0 && size_t(k) < FValues->size())
                    values[size_t(i)] = (*FValues)[size_t(k)];
        if (names != FParamNames)
            FValues = std::make_shared<std::vector<Variant>>();
        *FValues = std::move(values);
        FParamNames = names;
        FParamTypes = r.ok ? r.parameterTypes : std::vector<int16_t>();
    }
    std::vector<Variant> Params()
    {
        SyncParameters();
        return *FValues;
    }
    void Store()
    {
        if (FStored && !FName.isEmpty()) {
            QueryDefRec q;
            if (const QueryDefRec *old = FCtx->state->catalog->FindQuery(FName))
                q = *old;
            q.name = FName;
            q.sql = FSql;
            FCtx->state->catalog->SaveQuery(q);
        }
    }

    HRESULT get_DateCreated(Variant *out) override
    {
        const QueryDefRec *q = FStored ? FCtx->state->catalog->FindQuery(FName) : nullptr;
        *out = q ? Variant::FromDate(q->dateCreated) : Variant::Null();
        return S_OK;
    }
    HRESULT get_LastUpdated(Variant *out) override
    {
        const QueryDefRec *q = FStored ? FCtx->state->catalog->FindQuery(FName) : nullptr;
        *out = q ? Variant::FromDate(q->lastUpdated) : Variant::Null();
        return S_OK;
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &name) override
    {
        return Run([&] {
            if (FStored) {
                if (FCtx->state->catalog->FindQuery(name))
                    ThrowJet(kErrObjectExists, {name});
                FCtx->state->catalog->DeleteQuery(FName);
                FName = name;
                Store();
            } else {
                FName = name;
            }
        });
    }
    HRESULT get_ODBCTimeout(int16_t *out) override
    {
        *out = 60;
        return S_OK;
    }
    HRESULT put_ODBCTimeout(int16_t) override { return S_OK; }
    HRESULT get_Type(int16_t *out) override
    {
        // The kind of statement, whether or not its tables exist yet.
        const JetSqlResult r = TranslateJetSql(FSql);
        // dbQSelect 0, dbQAction 240, dbQMakeTable 80, dbQAppend 64,
        // dbQUpdate 48, dbQDelete 32, dbQDDL 96
        switch (r.kind) {
        case JetSqlResult::Select: *out = 0; break;
        case JetSqlResult::SelectInto: *out = 80; break;
        case JetSqlResult::Insert: *out = 64; break;
        case JetSqlResult::Update: *out = 48; break;
        case JetSqlResult::Delete: *out = 32; break;
        case JetSqlResult::Ddl: *out = 96; break;
        }
        return S_OK;
    }
    HRESULT get_SQL(QString *out) override
    {
        *out = FSql;
        return S_OK;
    }
    HRESULT put_SQL(const QString &sql) override
    {
        return Run([&] {
            FSql = sql;
            SyncParameters();
            Store();
        });
    }
    HRESULT get_Updatable(int16_t *out) override
    {
        *out = -1;
        return S_OK;
    }
    HRESULT get_Connect(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    HRESULT put_Connect(const QString &c) override { return c.isEmpty() ? S_OK : NotSupported(); }
    HRESULT get_ReturnsRecords(int16_t *out) override
    {
        *out = Bool16(TranslateJetSql(FSql).kind == JetSqlResult::Select);
        return S_OK;
    }
    HRESULT put_ReturnsRecords(int16_t) override { return S_OK; }
    HRESULT get_RecordsAffected(int32_t *out) override
    {
        *out = FAffected;
        return S_OK;
    }
    HRESULT get_Fields(IDaoFields **out) override
    {
        return Run([&] {
            ComPtr<IDaoRecordset> rs = OpenSource(FCtx, FSql, Variant(int32_t(dao::dbOpenSnapshot)), OmittedParam(),
                                                  Params());
            IDaoFields *f = nullptr;
            if (Failed(rs->get_Fields(&f)))
                ThrowJet(kErrInvalidOperation);
            *out = f;
        });
    }
    HRESULT get_Parameters(IDaoParameters **out) override
    {
        return Run([&] {
            SyncParameters();
            auto values = FValues;
            QStringList names = FParamNames;
            std::vector<int16_t> types = FParamTypes;
            types.resize(size_t(names.size()), 0);
            ErrorListPtr errors = FErrors;
            auto load = [values, names, types, errors]() {
                std::vector<ComPtr<IDaoParameter>> v;
                for (int i = 0; i < names.size(); ++i)
                    v.push_back(ComPtr<IDaoParameter>(new ParameterObj(errors, names[i], types[size_t(i)], values, i)));
                return v;
            };
            ComPtr<IDaoParameters> c(new Coll<IDaoParameters, IDaoParameter>(FErrors, "DAO.Parameters", load,
                                                                             NameOf<IDaoParameter>));
            Out(out, c.get());
        });
    }

    HRESULT Close() override { return S_OK; }
    HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return Run([&] {
            ComPtr<IDaoRecordset> rs = OpenSource(FCtx, FSql, type, options, Params());
            Out(out, rs.get());
        });
    }
    HRESULT OpenRecordset_(const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return OpenRecordset(type, options, out);
    }
    HRESULT Copy(IDaoQueryDef **out) override
    {
        return Run([&] {
            ComPtr<IDaoQueryDef> q(new QueryDefObj(FCtx, FName, FSql, false));
            Out(out, q.get());
        });
    }
    HRESULT Execute(const Variant &) override
    {
        return Run([&] { FAffected = ExecuteJet(FCtx, FSql, Params()); });
    }
    HRESULT Compare(IDaoQueryDef *other, int16_t *out) override
    {
        if (!other || !out)
            return Fail(kErrInvalidArgument);
        QString sql;
        other->get_SQL(&sql);
        *out = Bool16(sql == FSql);
        return S_OK;
    }
    HRESULT CreateDynaset(const Variant &options, const Variant &, IDaoRecordset **out) override
    {
        return OpenRecordset(Variant(int32_t(dao::dbOpenDynaset)), options, out);
    }
    HRESULT CreateSnapshot(const Variant &options, IDaoRecordset **out) override
    {
        return OpenRecordset(Variant(int32_t(dao::dbOpenSnapshot)), options, out);
    }
    // One row per parameter: Name and Type.
    HRESULT ListParameters(IDaoRecordset **out) override
    {
        return Run([&] {
            std::vector<std::vector<Variant>> rows;
            for (const QString &p : FParamNames)
                rows.push_back({Variant(p), Variant(int16_t(dao::dbText))});
            ComPtr<IDaoRecordset> rs =
                OpenRows(FCtx, FName, {{"Name", dao::dbText}, {"Type", dao::dbInteger}}, std::move(rows));
            Out(out, rs.get());
        });
    }
    // Microsoft DAO 3.6 reference, QueryDef object: its properties.
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using Q = IDaoQueryDef;
        return {TextProperty<Q>(this, "Name", &Q::get_Name, &Q::put_Name),
                VariantProperty<Q>(this, "DateCreated", dao::dbDate, &Q::get_DateCreated),
                VariantProperty<Q>(this, "LastUpdated", dao::dbDate, &Q::get_LastUpdated),
                Int16Property<Q>(this, "Type", dao::dbInteger, &Q::get_Type),
                TextProperty<Q>(this, "SQL", &Q::get_SQL, &Q::put_SQL, dao::dbMemo),
                Int16Property<Q>(this, "Updatable", dao::dbBoolean, &Q::get_Updatable),
                TextProperty<Q>(this, "Connect", &Q::get_Connect, &Q::put_Connect, dao::dbMemo),
                Int16Property<Q>(this, "ReturnsRecords", dao::dbBoolean, &Q::get_ReturnsRecords, &Q::put_ReturnsRecords),
                Int16Property<Q>(this, "ODBCTimeout", dao::dbInteger, &Q::get_ODBCTimeout, &Q::put_ODBCTimeout),
                LongProperty<Q>(this, "RecordsAffected", &Q::get_RecordsAffected)};
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }

    DbCtxPtr FCtx;
    QString FName;
    QString FSql;
    bool FStored;
    std::shared_ptr<std::vector<Variant>> FValues;
    QStringList FParamNames;
    std::vector<int16_t> FParamTypes;
    int32_t FAffected = 0;
};

}  // namespace

ComPtr<IDaoQueryDef> MakeQueryDef(const DbCtxPtr &ctx, const QString &name, const QString &sql, bool stored)
{
    return ComPtr<IDaoQueryDef>(new QueryDefObj(ctx, name, sql, stored));
}

ComPtr<IDaoQueryDef> CreateStoredQueryDef(const DbCtxPtr &ctx, const QString &name, const QString &sql)
{
    ComPtr<QueryDefObj> q(new QueryDefObj(ctx, name, sql, true));
    q->Store();
    return ComPtr<IDaoQueryDef>(q.get());
}

void AppendQueryDef(const DbCtxPtr &ctx, IDaoQueryDef *item)
{
    auto *q = dynamic_cast<QueryDefObj *>(item);
    if (!q || q->FName.isEmpty())
        ThrowJet(kErrInvalidArgument);
    if (q->FStored || ctx->state->catalog->FindQuery(q->FName))
        ThrowJet(kErrObjectExists, {q->FName});
    q->FStored = true;
    q->Store();
}

}  // namespace daoengine::objects
