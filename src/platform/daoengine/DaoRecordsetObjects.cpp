// Recordset objects (see DaoRecordsetObjects.h).
#include "platform/daoengine/DaoRecordsetObjects.h"

#include "platform/daoengine/DaoCursor.h"
#include "platform/daoengine/DaoQueryObjects.h"
#include "platform/daoengine/DaoSystemTables.h"
#include "platform/daoengine/DaoTableObjects.h"
#include "platform/daoengine/DaoSql.h"

#include <QRegularExpression>

namespace daoengine::objects {

namespace {

class RecordsetObj : public PropObj<IDaoRecordset>
{
public:
    RecordsetObj(DbCtxPtr ctx, std::unique_ptr<Cursor> cursor, QString jetSource)
        : PropObj(ctx->errors, "DAO.Recordset"), FCtx(std::move(ctx)), FCursor(std::move(cursor)),
          FJetSource(std::move(jetSource))
    {
        FCtx->recordsets.push_back(this);
        FParent = FCtx->database;
    }
    ~RecordsetObj() override { Detach(); }

    void Detach()
    {
        auto &v = FCtx->recordsets;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    Cursor &Cur()
    {
        if (!FCursor)
            ThrowJet(kErrObjectInvalid);
        FCtx->state->CheckOpen();
        return *FCursor;
    }

    HRESULT get_BOF(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Cur().IsBOF()); });
    }
    HRESULT get_Bookmark(QByteArray *out) override
    {
        return Run([&] { *out = Cur().Bookmark(); });
    }
    HRESULT put_Bookmark(const QByteArray &b) override
    {
        return Run([&] { Cur().SetBookmark(b); });
    }
    HRESULT get_Bookmarkable(int16_t *out) override
    {
        *out = -1;
        return S_OK;
    }
    HRESULT get_DateCreated(Variant *out) override
    {
        return Run([&] {
            const TableDef *t = Cur().Table();
            if (!t || Cur().GetKind() != Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            *out = Variant::FromDate(t->dateCreated);
        });
    }
    HRESULT get_EOF(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Cur().IsEOF()); });
    }
    HRESULT get_Filter(QString *out) override
    {
        *out = FFilter;
        return S_OK;
    }
    HRESULT put_Filter(const QString &filter) override
    {
        return Run([&] {
            if (Cur().GetKind() == Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            FFilter = filter;
        });
    }
    HRESULT get_Index(QString *out) override
    {
        return Run([&] {
            if (Cur().GetKind() != Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            *out = Cur().IndexName();
        });
    }
    HRESULT put_Index(const QString &name) override
    {
        return Run([&] { Cur().SetIndex(name); });
    }
    HRESULT get_LastModified(QByteArray *out) override
    {
        return Run([&] { *out = Cur().LastModified(); });
    }
    HRESULT get_LastUpdated(Variant *out) override
    {
        return Run([&] {
            const TableDef *t = Cur().Table();
            if (!t || Cur().GetKind() != Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            *out = Variant::FromDate(t->lastUpdated);
        });
    }
    HRESULT get_LockEdits(int16_t *out) override
    {
        *out = Bool16(FLockEdits);
        return S_OK;
    }
    HRESULT put_LockEdits(int16_t value) override
    {
        FLockEdits = value != 0;
        return S_OK;
    }
    HRESULT get_Name(QString *out) override
    {
        return Run([&] { *out = Cur().Name(); });
    }
    HRESULT get_NoMatch(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Cur().NoMatch()); });
    }
    HRESULT get_Sort(QString *out) override
    {
        *out = FSort;
        return S_OK;
    }
    HRESULT put_Sort(const QString &sort) override
    {
        return Run([&] {
            if (Cur().GetKind() == Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            FSort = sort;
        });
    }
    HRESULT get_Transactions(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Cur().GetKind() != Cursor::Kind::Snapshot); });
    }
    HRESULT get_Type(int16_t *out) override
    {
        return Run([&] { *out = static_cast<int16_t>(Cur().GetKind()); });
    }
    HRESULT get_RecordCount(int32_t *out) override
    {
        return Run([&] { *out = Cur().RecordCount(); });
    }
    HRESULT get_Updatable(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Cur().Updatable()); });
    }
    HRESULT get_Restartable(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Cur().GetKind() != Cursor::Kind::Table); });
    }
    HRESULT get_ValidationText(QString *out) override
    {
        return Run([&] { *out = Cur().Table() ? Cur().Table()->validationText : QString(); });
    }
    HRESULT get_ValidationRule(QString *out) override
    {
        return Run([&] { *out = Cur().Table() ? Cur().Table()->validationRule : QString(); });
    }
    HRESULT get_CacheStart(QByteArray *out) override
    {
        *out = FCacheStart;
        return S_OK;
    }
    HRESULT put_CacheStart(const QByteArray &b) override
    {
        FCacheStart = b;
        return S_OK;
    }
    HRESULT get_CacheSize(int32_t *out) override
    {
        *out = FCacheSize;
        return S_OK;
    }
    HRESULT put_CacheSize(int32_t size) override
    {
        if (size != 0 && (size < 5 || size > 1200))
            return Fail(kErrInvalidArgument);
        FCacheSize = size;
        return S_OK;
    }
    HRESULT get_PercentPosition(float *out) override
    {
        return Run([&] { *out = Cur().PercentPosition(); });
    }
    HRESULT put_PercentPosition(float value) override
    {
        return Run([&] { Cur().SetPercentPosition(value); });
    }
    HRESULT get_AbsolutePosition(int32_t *out) override
    {
        return Run([&] { *out = Cur().AbsolutePosition(); });
    }
    HRESULT put_AbsolutePosition(int32_t position) override
    {
        return Run([&] { Cur().SetAbsolutePosition(position); });
    }
    HRESULT get_EditMode(int16_t *out) override
    {
        return Run([&] { *out = Cur().EditMode(); });
    }
    HRESULT get_ODBCFetchCount(int32_t *) override { return NotSupported(); }
    HRESULT get_ODBCFetchDelay(int32_t *) override { return NotSupported(); }
    HRESULT get_Parent(IDaoDatabase **out) override
    {
        return Run([&] {
            if (!FParent)
                ThrowJet(kErrObjectInvalid);
            Out(out, FParent.get());
        });
    }
    HRESULT get_Fields(IDaoFields **out) override
    {
        return Run([&] {
            Cur();
            if (!FFields) {
                std::weak_ptr<Cursor> weak = FCursor;
                ErrorListPtr errors = FErrors;
                auto load = [weak, errors]() {
                    std::vector<ComPtr<IDaoField>> v;
                    auto c = weak.lock();
                    if (!c)
                        ThrowJet(kErrObjectInvalid);
                    for (size_t i = 0; i < c->Fields().size(); ++i)
                        v.push_back(MakeRecordsetField(errors, c, int(i)));
                    return v;
                };
                auto *fields = new DynaColl<IDaoFields, IDaoField>(FErrors, "DAO.Fields", load, NameOf<IDaoField>);
                // One field by name or number is made alone, as the cursor finds it.
                fields->SetFinder([weak, errors](const Variant &index) {
                    auto c = weak.lock();
                    if (!c)
                        ThrowJet(kErrObjectInvalid);
                    return MakeRecordsetField(errors, c, c->FieldIndex(index));
                });
                FFields = ComPtr<IDaoFields>(fields);
            }
            Out(out, FFields.get());
        });
    }
    HRESULT get_Indexes(IDaoIndexes **out) override
    {
        return Run([&] {
            const TableDef *t = Cur().Table();
            if (!t || Cur().GetKind() != Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            DbStatePtr db = FCtx->state;
            QString table = t->name;
            ErrorListPtr errors = FErrors;
            auto load = [db, table, errors]() {
                std::vector<ComPtr<IDaoIndex>> v;
                db->CheckOpen();
                if (const TableDef *td = db->catalog->FindTable(table))
                    for (const IndexDef &d : td->indexes)
                        v.push_back(MakeTableIndex(errors, db, table, d.name));
                return v;
            };
            ComPtr<IDaoIndexes> c(new DynaColl<IDaoIndexes, IDaoIndex>(FErrors, "DAO.Indexes", load, NameOf<IDaoIndex>));
            Out(out, c.get());
        });
    }

    HRESULT CancelUpdate() override
    {
        return Run([&] { Cur().CancelUpdate(); });
    }
    HRESULT AddNew() override
    {
        return Run([&] { Cur().AddNew(); });
    }
    HRESULT Close() override
    {
        if (!FCursor)
            return Fail(kErrObjectInvalid);
        FCursor.reset();
        Detach();
        return S_OK;
    }
    // A recordset over this one's rows: Filter and Sort apply on top of its
    // SQL (its WHERE, joins and computed fields stay), with its parameters.
    HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return Run([&] {
            Cursor &c = Cur();
            int32_t t = OptInt(type, c.GetKind() == Cursor::Kind::Table ? dao::dbOpenTable : int16_t(c.GetKind()));
            if (t == dao::dbOpenTable) {
                if (c.GetKind() != Cursor::Kind::Table)
                    ThrowJet(kErrInvalidOperation);
                ComPtr<IDaoRecordset> rs = OpenSource(FCtx, FJetSource, Variant(t), options);
                Out(out, rs.get());
                return;
            }
            if (t != dao::dbOpenDynaset && t != dao::dbOpenSnapshot && t != dao::dbOpenForwardOnly)
                ThrowJet(kErrInvalidArgument);
            Cursor::Refinement r;
            if (!FFilter.trimmed().isEmpty()) {
                const JetSqlResult w = TranslateJetExpression(FFilter);
                if (!w.ok)
                    ThrowJetText(w.jetError, w.errorText);
                r.where = w.sql;
            }
            if (!FSort.trimmed().isEmpty()) {
                const JetSqlResult o = TranslateJetOrderBy(FSort);
                if (!o.ok)
                    ThrowJetText(o.jetError, o.errorText);
                r.orderBy = o.sql;
            }
            const bool readOnly = (OptInt(options, 0) & dao::dbReadOnly) != 0;
            const Cursor::Kind kind = t == dao::dbOpenDynaset ? Cursor::Kind::Dynaset : Cursor::Kind::Snapshot;
            ComPtr<IDaoRecordset> rs(new RecordsetObj(FCtx, c.Refined(r, kind, readOnly), FJetSource));
            Out(out, rs.get());
        });
    }
    HRESULT Delete() override
    {
        return Run([&] { Cur().Delete(); });
    }
    HRESULT Edit() override
    {
        return Run([&] { Cur().Edit(); });
    }
    HRESULT FindFirst(const QString &criteria) override
    {
        return Run([&] { Cur().Find(0, criteria); });
    }
    HRESULT FindLast(const QString &criteria) override
    {
        return Run([&] { Cur().Find(1, criteria); });
    }
    HRESULT FindNext(const QString &criteria) override
    {
        return Run([&] { Cur().Find(2, criteria); });
    }
    HRESULT FindPrevious(const QString &criteria) override
    {
        return Run([&] { Cur().Find(3, criteria); });
    }
    HRESULT MoveFirst() override
    {
        return Run([&] { Cur().MoveFirst(); });
    }
    HRESULT MoveLast() override
    {
        return Run([&] { Cur().MoveLast(); });
    }
    HRESULT MoveNext() override
    {
        return Run([&] { Cur().MoveNext(); });
    }
    HRESULT MovePrevious() override
    {
        return Run([&] { Cur().MovePrevious(); });
    }
    HRESULT Seek(const QString &comparison, const Variant &key1, const Variant &key2, const Variant &key3,
                 const Variant &key4, const Variant &key5, const Variant &key6, const Variant &key7,
                 const Variant &key8, const Variant &key9, const Variant &key10, const Variant &key11,
                 const Variant &key12, const Variant &key13) override
    {
        return Run([&] {
            std::vector<Variant> keys;
            for (const Variant *k : {&key1, &key2, &key3, &key4, &key5, &key6, &key7, &key8, &key9, &key10, &key11,
                                     &key12, &key13}) {
                // The keys end at the first one omitted.
                if (k->Type() == VT_ERROR && k->RawError() == DISP_E_PARAMNOTFOUND)
                    break;
                keys.push_back(k->ToOleArgument());
            }
            Cur().Seek(comparison, keys);
        });
    }
    HRESULT Update() override
    {
        return Run([&] { Cur().Update(); });
    }
    HRESULT Clone(IDaoRecordset **out) override
    {
        return Run([&] {
            ComPtr<IDaoRecordset> rs(new RecordsetObj(FCtx, Cur().Clone(), FJetSource));
            Out(out, rs.get());
        });
    }
    HRESULT Requery(const Variant &) override
    {
        return Run([&] { Cur().Requery(); });
    }
    HRESULT Move(int32_t rows, const Variant &startBookmark) override
    {
        return Run([&] {
            const Variant b = startBookmark.ToOleArgument();
            if (!IsOmitted(b) && !b.IsNull()) {
                if (!b.IsByteArray())
                    ThrowJet(kErrNotValidBookmark);
                Cur().SetBookmark(b.RawBytes());
            }
            Cur().Move(rows);
        });
    }
    HRESULT FillCache(const Variant &, const Variant &) override { return S_OK; }
    HRESULT CreateDynaset(const Variant &options, const Variant &, IDaoRecordset **out) override
    {
        return OpenRecordset(Variant(int32_t(dao::dbOpenDynaset)), options, out);
    }
    HRESULT CreateSnapshot(const Variant &options, IDaoRecordset **out) override
    {
        return OpenRecordset(Variant(int32_t(dao::dbOpenSnapshot)), options, out);
    }
    HRESULT CopyQueryDef(IDaoQueryDef **out) override
    {
        return Run([&] {
            Cur();
            if (FJetSource.isEmpty() || Cur().GetKind() == Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            ComPtr<IDaoQueryDef> q = MakeQueryDef(FCtx, QString(), FJetSource, false);
            Out(out, q.get());
        });
    }
    HRESULT ListFields(IDaoRecordset **out) override
    {
        return Run([&] {
            Cur();
            ComPtr<IDaoRecordset> rs = ListFieldsOf(FCtx, this);
            Out(out, rs.get());
        });
    }
    // One row per field of each index of a table-type recordset's table, by
    // index name and the field's place in the index. IndexAttributes: 1
    // unique, 2 primary, 4 Nulls refused, 8 Nulls ignored; FieldAttributes:
    // 1 descending.
    HRESULT ListIndexes(IDaoRecordset **out) override
    {
        return Run([&] {
            const TableDef *t = Cur().Table();
            if (!t || Cur().GetKind() != Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            std::vector<const IndexDef *> indexes;
            for (const IndexDef &d : t->indexes)
                indexes.push_back(&d);
            std::stable_sort(indexes.begin(), indexes.end(), [](const IndexDef *a, const IndexDef *b) {
                return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
            });
            std::vector<std::vector<Variant>> rows;
            for (const IndexDef *d : indexes) {
                const int32_t attributes = ((d->unique || d->primary) ? 1 : 0) | (d->primary ? 2 : 0)
                                           | ((d->required || d->primary) ? 4 : 0) | (d->ignoreNulls ? 8 : 0);
                for (size_t k = 0; k < d->fields.size(); ++k) {
                    const int c = t->ColumnIndex(d->fields[k].name);
                    rows.push_back({Variant(d->name), Variant(int32_t(d->fields.size())), Variant(attributes),
                                    Variant(d->fields[k].name), Variant(int32_t(k)),
                                    Variant(int32_t(c >= 0 ? t->columns[size_t(c)].type : 0)),
                                    Variant(int32_t(d->fields[k].descending ? 1 : 0)), Variant(int16_t(1033))});
                }
            }
            ComPtr<IDaoRecordset> rs =
                OpenRows(FCtx, t->name,
                         {{"IndexName", dao::dbText}, {"FieldCount", dao::dbLong}, {"IndexAttributes", dao::dbLong},
                          {"FieldName", dao::dbText}, {"FieldOrder", dao::dbLong}, {"FieldType", dao::dbLong},
                          {"FieldAttributes", dao::dbLong}, {"FieldCollatingOrder", dao::dbInteger}},
                         std::move(rows));
            Out(out, rs.get());
        });
    }
    // Microsoft DAO 3.6 reference, GetRows method: up to `rows` records from
    // the current one on (one when omitted) as an array (field, row); the
    // record after the last one read becomes current. A record deleted
    // meanwhile ends the array early and stays current.
    HRESULT GetRows(const Variant &rowsArg, Variant *out) override
    {
        return Run([&] {
            Cursor &c = Cur();
            const int32_t wanted = OptInt(rowsArg.ToOleArgument(), 1);
            if (wanted < 0)
                ThrowJet(kErrInvalidArgument);
            if (c.IsBOF() || c.IsEOF())
                ThrowJet(kErrNoCurrentRecord);
            const int32_t fields = int32_t(c.Fields().size());
            std::vector<Variant> values;
            int32_t got = 0;
            while (got < wanted && !c.IsEOF()) {
                std::vector<Variant> row;
                try {
                    for (int32_t f = 0; f < fields; ++f)
                        row.push_back(c.GetValue(f));
                } catch (const JetFailure &e) {
                    if (e.number != kErrRecordDeleted)
                        throw;
                    break;
                }
                values.insert(values.end(), row.begin(), row.end());
                ++got;
                c.MoveNext();
            }
            *out = Variant::Array2D(fields, got, std::move(values));
        });
    }
    // Microsoft DAO 3.6 reference, Recordset object: its properties (Index
    // on table-type recordsets only).
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using R = IDaoRecordset;
        std::vector<BuiltInProperty> v = {
            TextProperty<R>(this, "Name", &R::get_Name),
            Int16Property<R>(this, "Type", dao::dbInteger, &R::get_Type),
            Int16Property<R>(this, "Updatable", dao::dbBoolean, &R::get_Updatable),
            Int16Property<R>(this, "Transactions", dao::dbBoolean, &R::get_Transactions),
            Int16Property<R>(this, "Bookmarkable", dao::dbBoolean, &R::get_Bookmarkable),
            LongProperty<R>(this, "RecordCount", &R::get_RecordCount),
            Int16Property<R>(this, "BOF", dao::dbBoolean, &R::get_BOF),
            Int16Property<R>(this, "EOF", dao::dbBoolean, &R::get_EOF),
            Int16Property<R>(this, "EditMode", dao::dbInteger, &R::get_EditMode),
            TextProperty<R>(this, "Filter", &R::get_Filter, &R::put_Filter),
            TextProperty<R>(this, "Sort", &R::get_Sort, &R::put_Sort),
            Int16Property<R>(this, "LockEdits", dao::dbBoolean, &R::get_LockEdits, &R::put_LockEdits),
            Int16Property<R>(this, "NoMatch", dao::dbBoolean, &R::get_NoMatch),
            Int16Property<R>(this, "Restartable", dao::dbBoolean, &R::get_Restartable),
            TextProperty<R>(this, "ValidationRule", &R::get_ValidationRule),
            TextProperty<R>(this, "ValidationText", &R::get_ValidationText),
            LongProperty<R>(this, "CacheSize", &R::get_CacheSize, &R::put_CacheSize),
            SingleProperty<R>(this, "PercentPosition", &R::get_PercentPosition, &R::put_PercentPosition),
            LongProperty<R>(this, "AbsolutePosition", &R::get_AbsolutePosition, &R::put_AbsolutePosition),
        };
        if (FCursor && FCursor->GetKind() == Cursor::Kind::Table) {
            v.push_back(TextProperty<R>(this, "Index", &R::get_Index, &R::put_Index));
            v.push_back(VariantProperty<R>(this, "DateCreated", dao::dbDate, &R::get_DateCreated));
            v.push_back(VariantProperty<R>(this, "LastUpdated", dao::dbDate, &R::get_LastUpdated));
        }
        return v;
    }
    HRESULT GetCollect(const Variant &item, Variant *out) override
    {
        return Run([&] {
            Cursor &c = Cur();
            Variant scratch;
            *out = c.GetValue(c.FieldIndex(item.AsOleArgument(scratch)));
        });
    }
    HRESULT SetCollect(const Variant &item, const Variant &value) override
    {
        return Run([&] {
            Cursor &c = Cur();
            Variant itemScratch, valueScratch;
            c.SetValue(c.FieldIndex(item.AsOleArgument(itemScratch)), value.AsOleArgument(valueScratch));
        });
    }

private:
    DbCtxPtr FCtx;
    std::shared_ptr<Cursor> FCursor;
    QString FJetSource;
    ComPtr<IDaoDatabase> FParent;
    ComPtr<IDaoFields> FFields;
    QString FFilter;
    QString FSort;
    bool FLockEdits = true;
    int32_t FCacheSize = 0;
    QByteArray FCacheStart;
};

}  // namespace

ComPtr<IDaoRecordset> OpenSource(const DbCtxPtr &ctx, const QString &source, const Variant &typeArg,
                                 const Variant &options, const std::vector<Variant> &params)
{
    ctx->state->CheckOpen();
    const int32_t opts = OptInt(options, 0);
    const bool readOnly = (opts & dao::dbReadOnly) != 0;
    int32_t type = OptInt(typeArg, 0);
    Catalog &cat = *ctx->state->catalog;
    if (const TableDef *t = cat.FindTable(source.trimmed())) {
        t->CheckReachable();
        // A linked table opens as a dynaset; Jet has no table-type
        // recordset (nor Seek) over a link.
        if (type == 0)
            type = t->linked ? dao::dbOpenDynaset : dao::dbOpenTable;
        if (type == dao::dbOpenTable && t->linked)
            ThrowJet(kErrInvalidOperation);
        Cursor::Kind kind = type == dao::dbOpenTable     ? Cursor::Kind::Table
                            : type == dao::dbOpenDynaset ? Cursor::Kind::Dynaset
                            : (type == dao::dbOpenSnapshot || type == dao::dbOpenForwardOnly)
                                ? Cursor::Kind::Snapshot
                                : throw JetFailure{kErrInvalidArgument, JetErrorText(kErrInvalidArgument)};
        return ComPtr<IDaoRecordset>(new RecordsetObj(ctx, Cursor::OpenTable(ctx->state, t->name, kind, readOnly), t->name));
    }
    // Jet's system tables read as snapshots, whatever the type asked.
    if (const TableDef *sys = FindSystemTable(source)) {
        return ComPtr<IDaoRecordset>(new RecordsetObj(
            ctx,
            Cursor::OpenQuery(ctx->state, QStringLiteral("SELECT * FROM %1").arg(QuoteName(sys->name)), sys->name,
                              Cursor::Kind::Snapshot, true),
            sys->name));
    }
    QString jet = source;
    QString name = source;
    const QueryDefRec *q = cat.FindQuery(source.trimmed());
    if (q) {
        jet = q->sql;
        name = q->name;
    }
    if (type == 0)
        type = dao::dbOpenDynaset;
    // Only a table opens as a table-type recordset: a query is refused, a
    // name that is neither is an unknown input table.
    if (type == dao::dbOpenTable) {
        static const QRegularExpression statement(QStringLiteral("^\\s*(\\(|select\\b|transform\\b|parameters\\b)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        if (q || statement.match(source).hasMatch())
            ThrowJet(kErrInvalidOperation);
        ThrowJet(kErrInputTableNotFound, {source.trimmed()});
    }
    if (type != dao::dbOpenDynaset && type != dao::dbOpenSnapshot && type != dao::dbOpenForwardOnly)
        ThrowJet(kErrInvalidArgument);
    const JetSqlResult r = TranslateForDb(*ctx->state, jet);
    if (!r.ok) {
        const QString t = source.trimmed();
        if (!t.isEmpty() && !t.contains(QLatin1Char(' ')))
            ThrowJet(kErrInputTableNotFound, {t});
        ThrowJetText(r.jetError, r.errorText);
    }
    if (r.kind != JetSqlResult::Select)
        ThrowJet(kErrInvalidOperation);
    const std::vector<Variant> values = ParameterValues(r, params);
    std::vector<int16_t> types;
    for (const JetSqlColumn &c : r.columns)
        types.push_back(c.type);
    const Cursor::Kind kind = type == dao::dbOpenDynaset ? Cursor::Kind::Dynaset : Cursor::Kind::Snapshot;
    return ComPtr<IDaoRecordset>(
        new RecordsetObj(ctx, Cursor::OpenQuery(ctx->state, r.sql, name, kind, readOnly, values, {}, types), jet));
}

ComPtr<IDaoRecordset> OpenRows(const DbCtxPtr &ctx, const QString &name, const std::vector<ListColumn> &columns,
                               std::vector<std::vector<Variant>> rows)
{
    std::vector<Cursor::FieldInfo> fields;
    for (const ListColumn &c : columns) {
        Cursor::FieldInfo f;
        f.name = QString::fromLatin1(c.name);
        f.def.name = f.name;
        f.def.type = c.type;
        f.def.size = DefaultSizeOf(c.type);
        fields.push_back(f);
    }
    return ComPtr<IDaoRecordset>(
        new RecordsetObj(ctx, Cursor::OfRows(ctx->state, name, std::move(fields), std::move(rows)), QString()));
}

ComPtr<IDaoRecordset> ListFieldsOf(const DbCtxPtr &ctx, IDaoRecordset *rs)
{
    IDaoFields *fs = nullptr;
    if (Failed(rs->get_Fields(&fs)))
        ThrowJet(kErrObjectInvalid);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    int16_t n = 0;
    fields->get_Count(&n);
    std::vector<std::vector<Variant>> rows;
    for (int16_t i = 0; i < n; ++i) {
        IDaoField *f = nullptr;
        fields->get_Item(Variant(int32_t(i)), &f);
        auto field = ComPtr<IDaoField>::adopt(f);
        QString name, table, source;
        int16_t type = 0;
        int32_t size = 0, attributes = 0;
        field->get_Name(&name);
        field->get_Type(&type);
        field->get_Size(&size);
        field->get_Attributes(&attributes);
        field->get_SourceTable(&table);
        field->get_SourceField(&source);
        rows.push_back({Variant(name), Variant(int32_t(type)), Variant(size), Variant(attributes), Variant(table),
                        Variant(source), Variant(int16_t(1033))});
    }
    QString name;
    rs->get_Name(&name);
    return OpenRows(ctx, name,
                    {{"Name", dao::dbText}, {"Type", dao::dbLong}, {"Size", dao::dbLong}, {"Attributes", dao::dbLong},
                     {"SourceTable", dao::dbText}, {"SourceField", dao::dbText}, {"CollatingOrder", dao::dbInteger}},
                    std::move(rows));
}

}  // namespace daoengine::objects
