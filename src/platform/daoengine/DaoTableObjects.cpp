// Table definitions, fields, indexes and relations (see DaoTableObjects.h).
#include "platform/daoengine/DaoTableObjects.h"

#include "platform/daoengine/DaoCursor.h"
#include "platform/daoengine/DaoRecordsetObjects.h"
#include "platform/daoengine/DaoSystemTables.h"

#include <sqlite3.h>

namespace daoengine::objects {

namespace {

// ------------------------------------------------------------------- fields

// A Field: a column definition (new, or of a table in the catalogue), a
// field of a recordset's current row, or an entry of an index's or
// relation's field list.
class FieldObj : public PropObj<IDaoField>
{
public:
    enum class Mode { Detached, Column, Recordset };

    // Detached: made by CreateField, or a member of an index/relation list.
    FieldObj(ErrorListPtr e, ColumnDef def)
        : PropObj(std::move(e), "DAO.Field"), FMode(Mode::Detached), FDef(std::move(def))
    {
    }
    // A column of a table in the catalogue.
    FieldObj(ErrorListPtr e, DbStatePtr db, QString table, QString column)
        : PropObj(std::move(e), "DAO.Field", db, QStringLiteral("F:") + table + QLatin1Char('.') + column),
          FMode(Mode::Column), FDb(std::move(db)), FTable(std::move(table))
    {
        FDef.name = std::move(column);
    }
    // A field of a recordset.
    FieldObj(ErrorListPtr e, std::shared_ptr<Cursor> cursor, int index)
        : PropObj(std::move(e), "DAO.Field"), FMode(Mode::Recordset), FCursor(std::move(cursor)), FIndex(index)
    {
    }

    // The definition as it stands now.
    ColumnDef Def() const
    {
        switch (FMode) {
        case Mode::Detached: return FDef;
        case Mode::Column: {
            FDb->CheckOpen();
            const TableDef *t = FDb->catalog->FindTable(FTable);
            if (!t)
                t = FindSystemTable(FTable);
            const int i = t ? t->ColumnIndex(FDef.name) : -1;
            if (i < 0)
                ThrowJet(kErrObjectInvalid);
            return t->columns[i];
        }
        case Mode::Recordset: return Cur()->Fields()[FIndex].def;
        }
        return FDef;
    }

    template <class F>
    HRESULT Change(F &&f)
    {
        return Run([&] {
            if (FMode == Mode::Recordset)
                ThrowJet(kErrInvalidOperation);
            if (FMode == Mode::Detached) {
                f(FDef, true);
                return;
            }
            ColumnDef c = Def();
            f(c, false);
            FDb->catalog->UpdateColumn(FTable, c);
        });
    }

    HRESULT get_CollatingOrder(int32_t *out) override
    {
        *out = 1033;
        return S_OK;
    }
    HRESULT get_Type(int16_t *out) override
    {
        return Run([&] {
            const ColumnDef c = Def();
            *out = c.type ? c.type : dao::dbMemo;
        });
    }
    HRESULT put_Type(int16_t type) override
    {
        return Change([&](ColumnDef &c, bool detached) {
            if (!detached)
                ThrowJet(kErrInvalidOperation);
            if (!IsValidFieldType(type))
                ThrowJet(kErrInvalidFieldType);
            c.type = type;
            if (c.type != dao::dbText && c.type != dao::dbBinary)
                c.size = DefaultSizeOf(type);
        });
    }
    HRESULT get_Name(QString *out) override
    {
        return Run([&] { *out = FMode == Mode::Recordset ? Cur()->Fields()[FIndex].name : Def().name; });
    }
    // A field of a table is renamed in the table (its indexes and
    // relations follow).
    HRESULT put_Name(const QString &name) override
    {
        if (FMode == Mode::Column)
            return Run([&] {
                FDb->CheckOpen();
                FDb->catalog->RenameColumn(FTable, FDef.name, name);
                FDef.name = name;
            });
        return Change([&](ColumnDef &c, bool) { c.name = name; });
    }
    HRESULT get_Size(int32_t *out) override
    {
        return Run([&] { *out = Def().size; });
    }
    HRESULT put_Size(int32_t size) override
    {
        return Change([&](ColumnDef &c, bool detached) {
            if (!detached)
                ThrowJet(kErrInvalidOperation);
            if (size < 0 || (c.type == dao::dbText && size > 255))
                ThrowJet(kErrInvalidArgument);
            c.size = size;
        });
    }
    HRESULT get_SourceField(QString *out) override
    {
        return Run([&] { *out = FMode == Mode::Recordset ? Cur()->Fields()[FIndex].sourceField : Def().name; });
    }
    HRESULT get_SourceTable(QString *out) override
    {
        return Run([&] { *out = FMode == Mode::Recordset ? Cur()->Fields()[FIndex].sourceTable : FTable; });
    }
    HRESULT get_Value(Variant *out) override
    {
        if (FMode != Mode::Recordset)
            return Fail(kErrInvalidOperation);
        return Run([&] { *out = Cur()->GetValue(FIndex); });
    }
    HRESULT put_Value(const Variant &value) override
    {
        if (FMode != Mode::Recordset)
            return Fail(kErrInvalidOperation);
        return Run([&] { Cur()->SetValue(FIndex, value.ToOleArgument()); });
    }
    HRESULT get_Attributes(int32_t *out) override
    {
        return Run([&] {
            int32_t a = Def().attributes;
            if (FMode == Mode::Recordset && Cur()->FieldUpdatable(FIndex) && !(a & dao::dbAutoIncrField))
                a |= dao::dbUpdatableField;
            *out = a;
        });
    }
    HRESULT put_Attributes(int32_t value) override
    {
        return Change([&](ColumnDef &c, bool detached) {
            if (!detached)
                ThrowJet(kErrInvalidOperation);
            c.attributes = value;
        });
    }
    HRESULT get_OrdinalPosition(int16_t *out) override
    {
        return Run([&] {
            if (FMode == Mode::Recordset) {
                *out = int16_t(FIndex);
            } else if (FMode == Mode::Column) {
                const TableDef *t = FDb->catalog->FindTable(FTable);
                if (!t)
                    t = FindSystemTable(FTable);
                *out = int16_t(t ? t->ColumnIndex(FDef.name) : -1);
            } else {
                *out = FOrdinal;
            }
        });
    }
    HRESULT put_OrdinalPosition(int16_t value) override
    {
        if (FMode != Mode::Detached)
            return Fail(kErrInvalidOperation);
        FOrdinal = value;
        return S_OK;
    }
    HRESULT get_ValidationText(QString *out) override
    {
        return Run([&] { *out = Def().validationText; });
    }
    HRESULT put_ValidationText(const QString &text) override
    {
        return Change([&](ColumnDef &c, bool) { c.validationText = text; });
    }
    HRESULT get_ValidateOnSet(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT put_ValidateOnSet(int16_t) override { return S_OK; }
    HRESULT get_ValidationRule(QString *out) override
    {
        return Run([&] { *out = Def().validationRule; });
    }
    HRESULT put_ValidationRule(const QString &rule) override
    {
        return Change([&](ColumnDef &c, bool) { c.validationRule = rule; });
    }
    HRESULT get_DefaultValue(Variant *out) override
    {
        return Run([&] {
            const QString d = Def().defaultValue;
            *out = Variant(d);
        });
    }
    HRESULT put_DefaultValue(const Variant &value) override
    {
        return Change([&](ColumnDef &c, bool) { c.defaultValue = value.IsNull() ? QString() : value.ToString(); });
    }
    HRESULT get_Required(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().required); });
    }
    HRESULT put_Required(int16_t value) override
    {
        return Change([&](ColumnDef &c, bool) { c.required = value != 0; });
    }
    HRESULT get_AllowZeroLength(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().allowZeroLength); });
    }
    HRESULT put_AllowZeroLength(int16_t value) override
    {
        return Change([&](ColumnDef &c, bool) {
            if (!c.IsText())
                ThrowJet(kErrInvalidOperation);
            c.allowZeroLength = value != 0;
        });
    }
    HRESULT get_DataUpdatable(int16_t *out) override
    {
        return Run([&] {
            *out = Bool16(FMode == Mode::Recordset && Cur()->FieldUpdatable(FIndex) && !Def().IsAutoNumber());
        });
    }
    HRESULT get_ForeignName(QString *out) override
    {
        *out = FForeignName;
        return S_OK;
    }
    HRESULT put_ForeignName(const QString &name) override
    {
        FForeignName = name;
        return S_OK;
    }
    HRESULT get_CollectionIndex(int16_t *out) override { return get_OrdinalPosition(out); }

    HRESULT AppendChunk(const Variant &value) override
    {
        if (FMode != Mode::Recordset)
            return Fail(kErrInvalidOperation);
        return Run([&] { Cur()->AppendChunk(FIndex, value.ToOleArgument()); });
    }
    HRESULT GetChunk(int32_t offset, int32_t bytes, Variant *out) override
    {
        if (FMode != Mode::Recordset)
            return Fail(kErrInvalidOperation);
        return Run([&] { *out = Cur()->GetChunk(FIndex, offset, bytes); });
    }
    HRESULT FieldSize(int32_t *out) override
    {
        if (FMode != Mode::Recordset)
            return Fail(kErrInvalidOperation);
        return Run([&] { *out = Cur()->FieldSize(FIndex); });
    }
    // Microsoft DAO 3.6 reference, Field object: its properties.
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using F = IDaoField;
        std::vector<BuiltInProperty> v;
        if (FMode == Mode::Recordset) {
            int16_t type = 0;
            get_Type(&type);
            v.push_back(VariantProperty<F>(this, "Value", type, &F::get_Value, &F::put_Value));
        }
        v.push_back(LongProperty<F>(this, "Attributes", &F::get_Attributes, &F::put_Attributes));
        v.push_back(LongProperty<F>(this, "CollatingOrder", &F::get_CollatingOrder));
        v.push_back(Int16Property<F>(this, "Type", dao::dbInteger, &F::get_Type, &F::put_Type));
        v.push_back(TextProperty<F>(this, "Name", &F::get_Name, &F::put_Name));
        v.push_back(Int16Property<F>(this, "OrdinalPosition", dao::dbInteger, &F::get_OrdinalPosition,
                                     &F::put_OrdinalPosition));
        v.push_back(LongProperty<F>(this, "Size", &F::get_Size, &F::put_Size));
        v.push_back(TextProperty<F>(this, "SourceField", &F::get_SourceField));
        v.push_back(TextProperty<F>(this, "SourceTable", &F::get_SourceTable));
        v.push_back(Int16Property<F>(this, "ValidateOnSet", dao::dbBoolean, &F::get_ValidateOnSet, &F::put_ValidateOnSet));
        v.push_back(Int16Property<F>(this, "DataUpdatable", dao::dbBoolean, &F::get_DataUpdatable));
        v.push_back(TextProperty<F>(this, "ForeignName", &F::get_ForeignName, &F::put_ForeignName));
        v.push_back(VariantProperty<F>(this, "DefaultValue", dao::dbText, &F::get_DefaultValue, &F::put_DefaultValue));
        v.push_back(TextProperty<F>(this, "ValidationRule", &F::get_ValidationRule, &F::put_ValidationRule));
        v.push_back(TextProperty<F>(this, "ValidationText", &F::get_ValidationText, &F::put_ValidationText));
        v.push_back(Int16Property<F>(this, "Required", dao::dbBoolean, &F::get_Required, &F::put_Required));
        v.push_back(Int16Property<F>(this, "AllowZeroLength", dao::dbBoolean, &F::get_AllowZeroLength,
                                     &F::put_AllowZeroLength));
        return v;
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }

    Mode FMode;
    ColumnDef FDef;
    DbStatePtr FDb;
    QString FTable;
    std::weak_ptr<Cursor> FCursor;  // a closed recordset leaves its fields invalid
    int FIndex = 0;

    std::shared_ptr<Cursor> Cur() const
    {
        std::shared_ptr<Cursor> c = FCursor.lock();
        if (!c)
            ThrowJet(kErrObjectInvalid);
        return c;
    }
    int16_t FOrdinal = 0;
    QString FForeignName;
};

ComPtr<IDaoField> NewField(const ErrorListPtr &e, const Variant &name, const Variant &type, const Variant &size)
{
    ColumnDef c;
    c.name = OptText(name);
    c.type = static_cast<int16_t>(OptInt(type, 0));
    if (c.type && !IsValidFieldType(c.type))
        ThrowJet(kErrInvalidFieldType);
    c.size = OptInt(size, DefaultSizeOf(c.type));
    c.attributes = c.type == dao::dbText || c.type == dao::dbBinary ? dao::dbVariableField : dao::dbFixedField;
    c.allowZeroLength = false;
    return ComPtr<IDaoField>(new FieldObj(e, c));
}

// A list of detached fields (new table, index or relation definitions).
using FieldList = std::shared_ptr<std::vector<ComPtr<FieldObj>>>;

template <class ICol = IDaoFields>
ComPtr<ICol> MakeFieldListColl(const ErrorListPtr &e, const FieldList &list, std::function<void()> onChange = {})
{
    auto load = [list]() {
        std::vector<ComPtr<IDaoField>> out;
        for (const auto &f : *list)
            out.push_back(ComPtr<IDaoField>(f.get()));
        return out;
    };
    auto append = [list, onChange](IDaoField *item) {
        auto *f = dynamic_cast<FieldObj *>(item);
        if (!f || f->FMode != FieldObj::Mode::Detached)
            ThrowJet(kErrInvalidArgument);
        if (f->FDef.name.isEmpty())
            ThrowJet(kErrInvalidArgument);
        for (const auto &o : *list)
            if (SameName(o->FDef.name, f->FDef.name))
                ThrowJet(kErrNameExists);
        list->push_back(ComPtr<FieldObj>(f));
        if (onChange)
            onChange();
    };
    auto del = [list, onChange](const QString &name) {
        for (auto it = list->begin(); it != list->end(); ++it)
            if (SameName((*it)->FDef.name, name)) {
                list->erase(it);
                if (onChange)
                    onChange();
                return;
            }
        ThrowJet(kErrItemNotFound);
    };
    return ComPtr<ICol>(new DynaColl<ICol, IDaoField>(e, "DAO.Fields", load, NameOf<IDaoField>, append, del));
}

// ------------------------------------------------------------------ indexes

class IndexObj : public PropObj<IDaoIndex>
{
public:
    // A new index (CreateIndex).
    IndexObj(ErrorListPtr e, QString name) : PropObj(std::move(e), "DAO.Index"), FList(std::make_shared<std::vector<ComPtr<FieldObj>>>())
    {
        FDef.name = std::move(name);
    }
    // An index of a table in the catalogue.
    IndexObj(ErrorListPtr e, DbStatePtr db, QString table, QString name)
        : PropObj(std::move(e), "DAO.Index"), FDb(std::move(db)), FTable(std::move(table)),
          FList(std::make_shared<std::vector<ComPtr<FieldObj>>>())
    {
        FDef.name = std::move(name);
    }

    bool Attached() const { return FDb != nullptr; }
    IndexDef Def() const
    {
        if (!Attached()) {
            IndexDef d = FDef;
            d.fields.clear();
            for (const auto &f : *FList)
                d.fields.push_back({f->FDef.name, (f->FDef.attributes & dao::dbDescending) != 0});
            return d;
        }
        FDb->CheckOpen();
        const TableDef *t = FDb->catalog->FindTable(FTable);
        const IndexDef *d = t ? t->FindIndex(FDef.name) : nullptr;
        if (!d)
            ThrowJet(kErrObjectInvalid);
        return *d;
    }
    template <class F>
    HRESULT Set(F &&f)
    {
        if (Attached())
            return Fail(kErrInvalidOperation);
        return Run([&] { f(FDef); });
    }

    HRESULT get_Name(QString *out) override
    {
        return Run([&] { *out = Def().name; });
    }
    HRESULT put_Name(const QString &name) override
    {
        if (Attached())
            return Run([&] {
                FDb->CheckOpen();
                FDb->catalog->RenameIndex(FTable, FDef.name, name);
                FDef.name = name;
            });
        return Set([&](IndexDef &d) { d.name = name; });
    }
    HRESULT get_Foreign(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().foreign); });
    }
    HRESULT get_Unique(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().unique || Def().primary); });
    }
    HRESULT put_Unique(int16_t v) override
    {
        return Set([&](IndexDef &d) { d.unique = v != 0; });
    }
    HRESULT get_Clustered(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT put_Clustered(int16_t) override { return Attached() ? Fail(kErrInvalidOperation) : S_OK; }
    HRESULT get_Required(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().required || Def().primary); });
    }
    HRESULT put_Required(int16_t v) override
    {
        return Set([&](IndexDef &d) { d.required = v != 0; });
    }
    HRESULT get_IgnoreNulls(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().ignoreNulls); });
    }
    HRESULT put_IgnoreNulls(int16_t v) override
    {
        return Set([&](IndexDef &d) { d.ignoreNulls = v != 0; });
    }
    HRESULT get_Primary(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().primary); });
    }
    HRESULT put_Primary(int16_t v) override
    {
        return Set([&](IndexDef &d) { d.primary = v != 0; });
    }
    HRESULT get_DistinctCount(int32_t *out) override
    {
        return Run([&] {
            const IndexDef d = Def();
            *out = 0;
            if (!Attached() || d.fields.empty())
                return;
            QStringList cols;
            for (const IndexFieldDef &f : d.fields)
                cols << QuoteName(f.name);
            Statement s(FDb->conn, QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT %1 FROM %2)")
                                       .arg(cols.join(QStringLiteral(", ")), QuoteName(FTable)));
            if (sqlite3_step(s) == SQLITE_ROW)
                *out = sqlite3_column_int(s, 0);
        });
    }
    HRESULT get_Fields(Variant *out) override
    {
        return Run([&] {
            if (!FFieldsColl) {
                if (Attached()) {
                    for (const IndexFieldDef &f : Def().fields) {
                        ColumnDef c;
                        c.name = f.name;
                        c.attributes = f.descending ? dao::dbDescending : 0;
                        FList->push_back(ComPtr<FieldObj>(new FieldObj(FErrors, c)));
                    }
                }
                FFieldsColl = MakeFieldListColl<IDaoIndexFields>(FErrors, FList);
            }
            *out = Variant(static_cast<IDispatch *>(FFieldsColl.get()));
        });
    }
    HRESULT put_Fields(const Variant &fields) override
    {
        if (Attached())
            return Fail(kErrInvalidOperation);
        return Run([&] {
            const Variant v = fields.ToOleArgument();
            if (v.Type() == VT_DISPATCH) {
                auto *coll = dynamic_cast<IDaoIndexFields *>(v.RawDispatch());
                if (!coll)
                    ThrowJet(kErrInvalidArgument);
                int16_t n = 0;
                coll->get_Count(&n);
                std::vector<ComPtr<FieldObj>> items;
                for (int16_t i = 0; i < n; ++i) {
                    IDaoField *f = nullptr;
                    if (Succeeded(coll->get_Item(Variant(int32_t(i)), &f)) && f) {
                        auto *fo = dynamic_cast<FieldObj *>(f);
                        ColumnDef c;
                        fo->get_Name(&c.name);
                        fo->get_Attributes(&c.attributes);
                        items.push_back(ComPtr<FieldObj>(new FieldObj(FErrors, c)));
                        f->Release();
                    }
                }
                *FList = items;
                return;
            }
            if (v.IsNull() || v.IsEmpty())
                ThrowJet(kErrInvalidArgument);
            FList->clear();
            for (QString part : v.ToString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                part = part.trimmed();
                ColumnDef c;
                if (part.startsWith(QLatin1Char('-')) || part.startsWith(QLatin1Char('+'))) {
                    c.attributes = part.startsWith(QLatin1Char('-')) ? dao::dbDescending : 0;
                    part = part.mid(1).trimmed();
                } else {
                    c.attributes = 0;
                }
                c.name = part;
                FList->push_back(ComPtr<FieldObj>(new FieldObj(FErrors, c)));
            }
        });
    }
    HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size, IDaoField **out) override
    {
        return Run([&] {
            ComPtr<IDaoField> f = NewField(FErrors, name, type, size);
            static_cast<FieldObj *>(f.get())->FDef.attributes = 0;
            Out(out, f.get());
        });
    }
    // Microsoft DAO 3.6 reference, Index object: its properties.
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using X = IDaoIndex;
        return {TextProperty<X>(this, "Name", &X::get_Name, &X::put_Name),
                Int16Property<X>(this, "Foreign", dao::dbBoolean, &X::get_Foreign),
                Int16Property<X>(this, "Unique", dao::dbBoolean, &X::get_Unique, &X::put_Unique),
                Int16Property<X>(this, "Clustered", dao::dbBoolean, &X::get_Clustered, &X::put_Clustered),
                Int16Property<X>(this, "Required", dao::dbBoolean, &X::get_Required, &X::put_Required),
                Int16Property<X>(this, "IgnoreNulls", dao::dbBoolean, &X::get_IgnoreNulls, &X::put_IgnoreNulls),
                Int16Property<X>(this, "Primary", dao::dbBoolean, &X::get_Primary, &X::put_Primary),
                LongProperty<X>(this, "DistinctCount", &X::get_DistinctCount)};
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }

    IndexDef FDef;
    DbStatePtr FDb;
    QString FTable;
    FieldList FList;
    ComPtr<IDaoIndexFields> FFieldsColl;
};

// ---------------------------------------------------------------- tabledefs

// What a table definition and its Fields and Indexes collections share
// (a collection may outlive the definition object).
struct TableDefShared {
    DbCtxPtr FCtx;
    QString FName;
    bool FAttached = false;
    std::vector<ComPtr<IndexObj>> FPendingIndexes;

    // A table of the catalogue, or one of Jet's system tables.
    const TableDef *Def() const
    {
        FCtx->state->CheckOpen();
        const TableDef *t = FCtx->state->catalog->FindTable(FName);
        if (!t)
            t = FindSystemTable(FName);
        if (!t)
            ThrowJet(kErrObjectInvalid);
        return t;
    }
    bool System() const { return FAttached && !FCtx->state->catalog->FindTable(FName) && FindSystemTable(FName); }
};

class TableDefObj : public PropObj<IDaoTableDef>
{
public:
    // A new table definition (CreateTableDef).
    TableDefObj(DbCtxPtr ctx, QString name)
        : PropObj(ctx->errors, "DAO.TableDef"), FShared(std::make_shared<TableDefShared>()), FCtx(FShared->FCtx),
          FName(FShared->FName), FAttached(FShared->FAttached), FPendingIndexes(FShared->FPendingIndexes),
          FFieldList(std::make_shared<std::vector<ComPtr<FieldObj>>>())
    {
        FCtx = std::move(ctx);
        FName = std::move(name);
    }
    // A table of the catalogue.
    TableDefObj(DbCtxPtr ctx, QString name, bool)
        : PropObj(ctx->errors, "DAO.TableDef", ctx->state, QStringLiteral("T:") + name),
          FShared(std::make_shared<TableDefShared>()), FCtx(FShared->FCtx), FName(FShared->FName),
          FAttached(FShared->FAttached), FPendingIndexes(FShared->FPendingIndexes)
    {
        FCtx = std::move(ctx);
        FName = std::move(name);
        FAttached = true;
    }

    const TableDef *Def() const { return FShared->Def(); }

    // Appending to TableDefs: creates the table with its fields and indexes,
    // or (with a Connect) the link to another database's table.
    void Create()
    {
        if (FAttached)
            ThrowJet(kErrNameExists);
        TableDef def;
        def.name = FName;
        if (!FConnect.isEmpty()) {
            def.connect = FConnect;
            def.sourceTable = FSourceTable;
            FCtx->state->catalog->CreateLink(def);
            FConnect.clear();
            FSourceTable.clear();
            Attached();
            return;
        }
        def.validationRule = FValidationRule;
        def.validationText = FValidationText;
        for (const auto &f : *FFieldList)
            def.columns.push_back(f->FDef);
        for (const auto &i : FPendingIndexes)
            def.indexes.push_back(i->Def());
        FCtx->state->catalog->CreateTable(def);
        Attached();
    }
    void Attached()
    {
        FAttached = true;
        FStore->db = FCtx->state;
        FStore->owner = QStringLiteral("T:") + FName;
        // The field and index objects now describe catalogue entries.
        FFields.reset();
        FIndexes.reset();
        FPendingIndexes.clear();
    }
    const TableDef *Link() const
    {
        if (!FAttached)
            return nullptr;
        const TableDef *t = FCtx->state->catalog->FindTable(FName);
        return t && t->linked ? t : nullptr;
    }

    HRESULT get_Attributes(int32_t *out) override
    {
        return Run([&] { *out = FShared->System() ? dao::dbSystemObject : Link() ? dao::dbAttachedTable : 0; });
    }
    HRESULT put_Attributes(int32_t) override { return FAttached ? Fail(kErrInvalidOperation) : S_OK; }
    // A linked table's connect string; set on one, it is the one RefreshLink
    // links it to.
    HRESULT get_Connect(QString *out) override
    {
        return Run([&] {
            const TableDef *t = Link();
            *out = !FConnect.isEmpty() || !t ? FConnect : t->connect;
        });
    }
    HRESULT put_Connect(const QString &c) override
    {
        return Run([&] {
            if (FAttached && !Link() && !c.isEmpty())
                ThrowJet(kErrInvalidOperation);
            FConnect = c;
        });
    }
    HRESULT get_DateCreated(Variant *out) override
    {
        return Run([&] { *out = FAttached ? Variant::FromDate(Def()->dateCreated) : Variant::Null(); });
    }
    HRESULT get_LastUpdated(Variant *out) override
    {
        return Run([&] { *out = FAttached ? Variant::FromDate(Def()->lastUpdated) : Variant::Null(); });
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &name) override
    {
        return Run([&] {
            if (FAttached)
                FCtx->state->catalog->RenameTable(FName, name);
            FName = name;
        });
    }
    HRESULT get_SourceTableName(QString *out) override
    {
        return Run([&] {
            const TableDef *t = Link();
            *out = t ? t->sourceTable : FSourceTable;
        });
    }
    HRESULT put_SourceTableName(const QString &n) override
    {
        return Run([&] {
            if (FAttached)
                ThrowJet(kErrCannotSetInCollection);
            FSourceTable = n;
        });
    }
    HRESULT get_Updatable(int16_t *out) override
    {
        *out = Bool16(!FCtx->state->conn.ReadOnly());
        return S_OK;
    }
    HRESULT get_ValidationText(QString *out) override
    {
        return Run([&] { *out = FAttached ? Def()->validationText : FValidationText; });
    }
    HRESULT put_ValidationText(const QString &text) override
    {
        return Run([&] {
            if (FAttached)
                FCtx->state->catalog->SetTableValidation(FName, Def()->validationRule, text);
            FValidationText = text;
        });
    }
    HRESULT get_ValidationRule(QString *out) override
    {
        return Run([&] { *out = FAttached ? Def()->validationRule : FValidationRule; });
    }
    HRESULT put_ValidationRule(const QString &rule) override
    {
        return Run([&] {
            if (FAttached)
                FCtx->state->catalog->SetTableValidation(FName, rule, Def()->validationText);
            FValidationRule = rule;
        });
    }
    HRESULT get_RecordCount(int32_t *out) override
    {
        return Run([&] {
            *out = 0;
            if (!FAttached)
                return;
            // Jet does not count a linked table's rows.
            if (Link()) {
                *out = -1;
                return;
            }
            Statement s(FCtx->state->conn, QStringLiteral("SELECT count(*) FROM %1").arg(QuoteName(Def()->name)));
            if (sqlite3_step(s) == SQLITE_ROW)
                *out = sqlite3_column_int(s, 0);
        });
    }
    HRESULT get_Fields(IDaoFields **out) override
    {
        return Run([&] {
            if (!FFields) {
                if (!FAttached) {
                    FFields = MakeFieldListColl(FErrors, FFieldList);
                } else {
                    DbStatePtr db = FCtx->state;
                    ErrorListPtr errors = FErrors;
                    auto self = FShared;
                    auto load = [db, errors, self]() {
                        std::vector<ComPtr<IDaoField>> v;
                        const TableDef *t = self->Def();
                        for (const ColumnDef &c : t->columns)
                            v.push_back(ComPtr<IDaoField>(new FieldObj(errors, db, t->name, c.name)));
                        return v;
                    };
                    auto append = [db, self](IDaoField *item) {
                        auto *f = dynamic_cast<FieldObj *>(item);
                        if (!f || f->FMode != FieldObj::Mode::Detached)
                            ThrowJet(kErrInvalidArgument);
                        db->catalog->AddColumn(self->Def()->name, f->FDef);
                    };
                    auto del = [db, self](const QString &name) { db->catalog->DropColumn(self->Def()->name, name); };
                    FFields = ComPtr<IDaoFields>(new DynaColl<IDaoFields, IDaoField>(FErrors, "DAO.Fields", load,
                                                                                     NameOf<IDaoField>, append, del));
                }
            }
            Out(out, FFields.get());
        });
    }
    HRESULT get_Indexes(IDaoIndexes **out) override
    {
        return Run([&] {
            if (!FIndexes) {
                DbStatePtr db = FCtx->state;
                ErrorListPtr errors = FErrors;
                auto self = FShared;
                auto load = [db, errors, self]() {
                    std::vector<ComPtr<IDaoIndex>> v;
                    if (!self->FAttached) {
                        for (const auto &i : self->FPendingIndexes)
                            v.push_back(ComPtr<IDaoIndex>(i.get()));
                        return v;
                    }
                    const TableDef *t = self->Def();
                    for (const IndexDef &d : t->indexes)
                        v.push_back(ComPtr<IDaoIndex>(new IndexObj(errors, db, t->name, d.name)));
                    return v;
                };
                auto append = [db, self](IDaoIndex *item) {
                    auto *i = dynamic_cast<IndexObj *>(item);
                    if (!i || i->Attached())
                        ThrowJet(kErrInvalidArgument);
                    const IndexDef d = i->Def();
                    if (d.name.isEmpty())
                        ThrowJet(kErrInvalidArgument);
                    if (d.fields.empty())
                        ThrowJet(kErrNoFieldDefined);
                    if (!self->FAttached) {
                        for (const auto &o : self->FPendingIndexes)
                            if (SameName(o->FDef.name, d.name))
                                ThrowJet(kErrNameExists);
                        self->FPendingIndexes.push_back(ComPtr<IndexObj>(i));
                        return;
                    }
                    db->catalog->AddIndex(self->Def()->name, d);
                    db->conn.Touch();
                };
                auto del = [db, self](const QString &name) {
                    if (!self->FAttached) {
                        auto &v = self->FPendingIndexes;
                        for (auto it = v.begin(); it != v.end(); ++it)
                            if (SameName((*it)->FDef.name, name)) {
                                v.erase(it);
                                return;
                            }
                        ThrowJet(kErrItemNotFound);
                    }
                    db->catalog->DropIndex(self->Def()->name, name);
                    db->conn.Touch();
                };
                FIndexes = ComPtr<IDaoIndexes>(new DynaColl<IDaoIndexes, IDaoIndex>(FErrors, "DAO.Indexes", load,
                                                                                    NameOf<IDaoIndex>, append, del));
            }
            Out(out, FIndexes.get());
        });
    }
    HRESULT get_ConflictTable(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return Run([&] {
            if (!FAttached)
                ThrowJet(kErrInvalidOperation);
            ComPtr<IDaoRecordset> rs = OpenSource(FCtx, Def()->name, type, options);
            Out(out, rs.get());
        });
    }
    // Reads the linked table's design again, from the database its Connect
    // names now.
    HRESULT RefreshLink() override
    {
        return Run([&] {
            if (!Link())
                ThrowJet(kErrInvalidOperation);
            FCtx->state->catalog->RefreshLink(FName, FConnect);
            FConnect.clear();
            FFields.reset();
            FIndexes.reset();
        });
    }
    HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size, IDaoField **out) override
    {
        return Run([&] {
            ComPtr<IDaoField> f = NewField(FErrors, name, type, size);
            Out(out, f.get());
        });
    }
    HRESULT CreateIndex(const Variant &name, IDaoIndex **out) override
    {
        return Run([&] {
            ComPtr<IDaoIndex> i(new IndexObj(FErrors, OptText(name)));
            Out(out, i.get());
        });
    }
    // Microsoft DAO 3.6 reference, TableDef object: its properties.
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using D = IDaoTableDef;
        return {TextProperty<D>(this, "Name", &D::get_Name, &D::put_Name),
                Int16Property<D>(this, "Updatable", dao::dbBoolean, &D::get_Updatable),
                VariantProperty<D>(this, "DateCreated", dao::dbDate, &D::get_DateCreated),
                VariantProperty<D>(this, "LastUpdated", dao::dbDate, &D::get_LastUpdated),
                TextProperty<D>(this, "Connect", &D::get_Connect, &D::put_Connect, dao::dbMemo),
                LongProperty<D>(this, "Attributes", &D::get_Attributes, &D::put_Attributes),
                TextProperty<D>(this, "SourceTableName", &D::get_SourceTableName, &D::put_SourceTableName),
                LongProperty<D>(this, "RecordCount", &D::get_RecordCount),
                TextProperty<D>(this, "ValidationRule", &D::get_ValidationRule, &D::put_ValidationRule, dao::dbMemo),
                TextProperty<D>(this, "ValidationText", &D::get_ValidationText, &D::put_ValidationText, dao::dbMemo),
                TextProperty<D>(this, "ConflictTable", &D::get_ConflictTable)};
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }

    std::shared_ptr<TableDefShared> FShared;
    DbCtxPtr &FCtx;
    QString &FName;
    bool &FAttached;
    std::vector<ComPtr<IndexObj>> &FPendingIndexes;
    FieldList FFieldList;
    QString FValidationRule;
    QString FValidationText;
    QString FConnect;      // a new definition's, or one RefreshLink is to use
    QString FSourceTable;  // a new definition's
    ComPtr<IDaoFields> FFields;
    ComPtr<IDaoIndexes> FIndexes;
};


}  // namespace

ComPtr<IDaoField> MakeRecordsetField(const ErrorListPtr &e, const std::shared_ptr<Cursor> &cursor, int index)
{
    return ComPtr<IDaoField>(new FieldObj(e, cursor, index));
}

ComPtr<IDaoIndex> MakeTableIndex(const ErrorListPtr &e, const DbStatePtr &db, const QString &table,
                                 const QString &name)
{
    return ComPtr<IDaoIndex>(new IndexObj(e, db, table, name));
}

ComPtr<IDaoTableDef> MakeTableDef(const DbCtxPtr &ctx, const QString &name, bool attached)
{
    if (attached)
        return ComPtr<IDaoTableDef>(new TableDefObj(ctx, name, true));
    return ComPtr<IDaoTableDef>(new TableDefObj(ctx, name));
}

ComPtr<IDaoTableDef> MakeLinkDef(const DbCtxPtr &ctx, const QString &name, const QString &sourceTable,
                                 const QString &connect)
{
    auto *t = new TableDefObj(ctx, name);
    t->FSourceTable = sourceTable;
    t->FConnect = connect;
    return ComPtr<IDaoTableDef>(t);
}

void AppendTableDef(IDaoTableDef *item)
{
    auto *t = dynamic_cast<TableDefObj *>(item);
    if (!t)
        ThrowJet(kErrInvalidArgument);
    t->FCtx->state->CheckOpen();
    t->Create();
}

DetachedFields MakeDetachedFields(const ErrorListPtr &e, const std::vector<std::pair<QString, QString>> &fields)
{
    FieldList list = std::make_shared<std::vector<ComPtr<FieldObj>>>();
    for (const auto &[name, foreignName] : fields) {
        ColumnDef c;
        c.name = name;
        ComPtr<FieldObj> f(new FieldObj(e, c));
        f->FForeignName = foreignName;
        list->push_back(f);
    }
    DetachedFields d;
    d.collection = MakeFieldListColl(e, list);
    d.read = [list]() {
        std::vector<std::pair<QString, QString>> out;
        for (const auto &f : *list)
            out.emplace_back(f->FDef.name, f->FForeignName);
        return out;
    };
    return d;
}

ComPtr<IDaoField> NewDetachedField(const ErrorListPtr &e, const Variant &name, const Variant &type, const Variant &size)
{
    return NewField(e, name, type, size);
}

}  // namespace daoengine::objects
