// Relation objects (see DaoRelationObjects.h).
#include "platform/daoengine/DaoRelationObjects.h"

#include "platform/daoengine/DaoRules.h"
#include "platform/daoengine/DaoTableObjects.h"

namespace daoengine::objects {

namespace {

class RelationObj : public PropObj<IDaoRelation>
{
public:
    RelationObj(ErrorListPtr e, RelationRec rec, bool attached)
        : PropObj(std::move(e), "DAO.Relation"), FRec(std::move(rec)), FAttached(attached)
    {
        std::vector<std::pair<QString, QString>> fields;
        for (int i = 0; i < FRec.fields.size(); ++i)
            fields.emplace_back(FRec.fields[i], i < FRec.foreignFields.size() ? FRec.foreignFields[i] : QString());
        FFields = MakeDetachedFields(FErrors, fields);
    }
    RelationRec Rec() const
    {
        RelationRec r = FRec;
        r.fields.clear();
        r.foreignFields.clear();
        for (const auto &[name, foreignName] : FFields.read()) {
            r.fields << name;
            r.foreignFields << foreignName;
        }
        return r;
    }
    template <class F>
    HRESULT Set(F &&f)
    {
        if (FAttached)
            return Fail(kErrInvalidOperation);
        f();
        return S_OK;
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FRec.name;
        return S_OK;
    }
    HRESULT put_Name(const QString &v) override
    {
        return Set([&] { FRec.name = v; });
    }
    HRESULT get_Table(QString *out) override
    {
        *out = FRec.table;
        return S_OK;
    }
    HRESULT put_Table(const QString &v) override
    {
        return Set([&] { FRec.table = v; });
    }
    HRESULT get_ForeignTable(QString *out) override
    {
        *out = FRec.foreignTable;
        return S_OK;
    }
    HRESULT put_ForeignTable(const QString &v) override
    {
        return Set([&] { FRec.foreignTable = v; });
    }
    HRESULT get_Attributes(int32_t *out) override
    {
        *out = FRec.attributes;
        return S_OK;
    }
    HRESULT put_Attributes(int32_t v) override
    {
        return Set([&] { FRec.attributes = v; });
    }
    HRESULT get_Fields(IDaoFields **out) override { return Out(out, FFields.collection.get()); }
    HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size, IDaoField **out) override
    {
        return Run([&] {
            ComPtr<IDaoField> f = NewDetachedField(FErrors, name, type, size);
            Out(out, f.get());
        });
    }

    RelationRec FRec;
    bool FAttached;
    DetachedFields FFields;
    // Microsoft DAO 3.6 reference, Relation object: its properties.
    std::vector<BuiltInProperty> BuiltIns() override
    {
        using R = IDaoRelation;
        return {TextProperty<R>(this, "Name", &R::get_Name, &R::put_Name),
                TextProperty<R>(this, "Table", &R::get_Table, &R::put_Table),
                TextProperty<R>(this, "ForeignTable", &R::get_ForeignTable, &R::put_ForeignTable),
                LongProperty<R>(this, "Attributes", &R::get_Attributes, &R::put_Attributes)};
    }
};

}  // namespace

ComPtr<IDaoRelation> MakeRelation(const ErrorListPtr &e, const RelationRec &rec, bool attached)
{
    return ComPtr<IDaoRelation>(new RelationObj(e, rec, attached));
}

void AppendRelation(const DbCtxPtr &ctx, IDaoRelation *item)
{
    auto *r = dynamic_cast<RelationObj *>(item);
    if (!r || r->FAttached || r->FRec.name.isEmpty())
        ThrowJet(kErrInvalidArgument);
    RelationRec rec = r->Rec();
    CreateRelation(*ctx->state, rec);
    r->FRec = rec;
    r->FAttached = true;
}

void DeleteRelation(const DbCtxPtr &ctx, const QString &name)
{
    RemoveRelation(*ctx->state, name);
}

}  // namespace daoengine::objects
