// Table definitions (see DaoTableObjects.h); their fields and indexes are
// the objects of DaoFieldObject.h and DaoIndexObject.h.
#include "platform/daoengine/DaoTableObjects.h"

#include "platform/daoengine/DaoCursor.h"
#include "platform/daoengine/DaoFieldObject.h"
#include "platform/daoengine/DaoIndexObject.h"
#include "platform/daoengine/DaoRecordsetObjects.h"
#include "platform/daoengine/DaoSystemTables.h"

#include <sqlite3.h>

namespace daoengine::objects {

namespace {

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
