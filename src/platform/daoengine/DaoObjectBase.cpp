// Properties collections (see DaoObjectBase.h).
#include "platform/daoengine/DaoObjectBase.h"

namespace daoengine::objects {

HRESULT FailWithCurrentException(ErrorList &errors, const QString &source)
{
    try {
        throw;
    } catch (const JetFailure &e) {
        return errors.Fail(e.number, source, e.description);
    } catch (const EVariantError &) {
        return errors.Fail(kErrConversion, source);
    } catch (const Exception &e) {
        return errors.Fail(3000, source, e.Message());
    } catch (const std::bad_alloc &) {
        return errors.Fail(3035, source);
    } catch (const std::exception &e) {
        return errors.Fail(3000, source, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return errors.Fail(3000, source, JetErrorText(3000, {QStringLiteral("?")}));
    }
}

namespace {

class BuiltInPropertyObj : public Obj<IDaoProperty>
{
public:
    BuiltInPropertyObj(ErrorListPtr e, BuiltInProperty p) : Obj(std::move(e), "DAO.Property"), FProp(std::move(p)) {}
    HRESULT get_Properties(IDaoProperties **) override { return NotSupported(); }
    HRESULT get_Value(Variant *out) override { return FProp.get(out); }
    HRESULT put_Value(const Variant &value) override
    {
        if (!FProp.put)
            return Fail(kErrNotSupported);
        try {
            return FProp.put(value.ToOleArgument());
        } catch (const EVariantError &) {
            return Fail(kErrConversion);
        }
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FProp.name;
        return S_OK;
    }
    HRESULT put_Name(const QString &) override { return Fail(kErrInvalidOperation); }
    HRESULT get_Type(int16_t *out) override
    {
        *out = FProp.type;
        return S_OK;
    }
    HRESULT put_Type(int16_t) override { return Fail(kErrInvalidOperation); }
    HRESULT get_Inherited(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }

    BuiltInProperty FProp;
};

}  // namespace

ComPtr<IDaoProperties> MakeProperties(const ErrorListPtr &e, const PropertyStorePtr &store,
                                      std::vector<BuiltInProperty> builtIns)
{
    std::vector<ComPtr<IDaoProperty>> fixed;
    for (BuiltInProperty &p : builtIns)
        fixed.push_back(ComPtr<IDaoProperty>(new BuiltInPropertyObj(e, std::move(p))));
    auto isBuiltIn = [fixed](const QString &name) {
        for (const auto &p : fixed)
            if (SameName(static_cast<BuiltInPropertyObj *>(p.get())->FProp.name, name))
                return true;
        return false;
    };
    auto load = [store, fixed]() {
        if (store->db && store->items.empty() && !store->db->closed) {
            for (const Catalog::PropertyRec &p : store->db->catalog->Properties(store->owner)) {
                ComPtr<PropertyObj> o(new PropertyObj(nullptr, p.name, p.type, p.value));
                o->FStore = store;
                store->items.push_back(o);
            }
        }
        std::vector<ComPtr<IDaoProperty>> out = fixed;
        for (const auto &p : store->items)
            out.push_back(ComPtr<IDaoProperty>(p.get()));
        return out;
    };
    auto append = [store, isBuiltIn](IDaoProperty *item) {
        auto *p = dynamic_cast<PropertyObj *>(item);
        if (!p || p->FName.isEmpty())
            ThrowJet(kErrInvalidArgument);
        if (isBuiltIn(p->FName))
            ThrowJet(kErrNameExists);
        for (const auto &o : store->items)
            if (SameName(o->FName, p->FName))
                ThrowJet(kErrNameExists);
        if (store->db)
            store->db->catalog->SetProperty(store->owner, {p->FName, p->FType, p->FValue});
        p->FStore = store;
        store->items.push_back(ComPtr<PropertyObj>(p));
    };
    auto del = [store, isBuiltIn](const QString &name) {
        if (isBuiltIn(name))
            ThrowJet(kErrBuiltInProperty);
        for (auto it = store->items.begin(); it != store->items.end(); ++it)
            if (SameName((*it)->FName, name)) {
                if (store->db)
                    store->db->catalog->DeleteProperty(store->owner, name);
                store->items.erase(it);
                return;
            }
        ThrowJet(kErrItemNotFound);
    };
    return ComPtr<IDaoProperties>(new DynaColl<IDaoProperties, IDaoProperty>(
        e, "DAO.Properties", load, NameOf<IDaoProperty>, append, del));
}

}  // namespace daoengine::objects
