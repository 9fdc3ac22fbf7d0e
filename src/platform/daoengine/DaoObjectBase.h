// What every object class of the engine is built on: the HRESULT/Errors
// wrapper (Obj), collections produced on demand (Coll, DynaColl), the
// Properties collection (PropObj) and what the objects of one open
// database share (DbCtx). Internal to the object families (Dao*Objects).
//
// May call: DaoCatalog, DaoErrors, platform/ole.
#pragma once

#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/DaoErrors.h"
#include "platform/daoengine/DaoInterfaces.h"

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace daoengine::objects {

inline bool IsOmitted(const Variant &v)
{
    return (v.Type() == VT_ERROR && v.RawError() == DISP_E_PARAMNOTFOUND) || v.IsEmpty();
}

inline bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

inline QString OptText(const Variant &v)
{
    return IsOmitted(v) || v.IsNull() ? QString() : v.ToString();
}

inline int32_t OptInt(const Variant &v, int32_t def)
{
    return IsOmitted(v) || v.IsNull() ? def : v.ToInt();
}

inline bool OptBool(const Variant &v, bool def)
{
    return IsOmitted(v) || v.IsNull() ? def : v.ToBool();
}

inline int16_t Bool16(bool b)
{
    return b ? -1 : 0;
}

template <class T>
HRESULT Out(T **out, T *obj)
{
    if (!out)
        return E_POINTER;
    *out = obj;
    if (obj)
        obj->AddRef();
    return S_OK;
}

// Inside a catch handler: records the exception being handled in errors
// (a JetFailure as its number and text, a failed conversion as 3421, memory
// as 3035, anything else as 3000) and returns its HRESULT.
HRESULT FailWithCurrentException(ErrorList &errors, const QString &source);

// Base of every object: the engine's error list, the source name errors
// carry, and Run(), which turns the layers' failures into HRESULTs.
template <class I>
class Obj : public RefCounted<I>
{
public:
    Obj(ErrorListPtr errors, const char *source) : FErrors(std::move(errors)), FSource(QString::fromLatin1(source)) {}

protected:
    template <class F>
    HRESULT Run(F &&f)
    {
        try {
            f();
            return S_OK;
        } catch (...) {
            return FailWithCurrentException(*FErrors, FSource);
        }
    }
    HRESULT Fail(int n, const QStringList &args = {}) { return FErrors->Fail(n, FSource, args); }
    HRESULT NotSupported() { return Fail(kErrNotSupported); }

    ErrorListPtr FErrors;
    QString FSource;
};

// ------------------------------------------------------------ enumerator

class EnumVariant : public RefCounted<IDaoEnumVariant>
{
public:
    explicit EnumVariant(std::vector<Variant> items) : FItems(std::move(items)) {}
    HRESULT Next(Variant *item) override
    {
        if (FPos >= FItems.size())
            return S_FALSE;
        *item = FItems[FPos++];
        return S_OK;
    }
    HRESULT Skip(uint32_t count) override
    {
        FPos += count;
        return FPos <= FItems.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        FPos = 0;
        return S_OK;
    }

private:
    std::vector<Variant> FItems;
    size_t FPos = 0;
};

// A collection whose members are produced when asked (so it always shows
// the current state), with optional Append and Delete.
template <class ICol, class IItem>
class Coll : public Obj<ICol>
{
public:
    using Loader = std::function<std::vector<ComPtr<IItem>>()>;
    using Namer = std::function<QString(IItem *)>;
    using Appender = std::function<void(IItem *)>;
    using Deleter = std::function<void(const QString &)>;
    // Finds one item without making all of them (raises Jet's errors as
    // get_Item does).
    using Finder = std::function<ComPtr<IItem>(const Variant &index)>;

    Coll(ErrorListPtr e, const char *source, Loader load, Namer name, Appender append = {}, Deleter del = {})
        : Obj<ICol>(std::move(e), source), FLoad(std::move(load)), FName(std::move(name)), FAppend(std::move(append)),
          FDelete(std::move(del))
    {
    }

    HRESULT get_Count(int16_t *out) override
    {
        return this->Run([&] { *out = static_cast<int16_t>(FLoad().size()); });
    }
    HRESULT NewEnum(IUnknown **out) override
    {
        return this->Run([&] {
            std::vector<Variant> items;
            for (const ComPtr<IItem> &i : FLoad())
                items.push_back(Variant(static_cast<IDispatch *>(i.get())));
            IDaoEnumVariant *e = new EnumVariant(std::move(items));
            e->AddRef();
            *out = e;
        });
    }
    HRESULT Refresh() override { return S_OK; }
    void SetFinder(Finder find) { FFind = std::move(find); }
    HRESULT get_Item(const Variant &index, IItem **out) override
    {
        return this->Run([&] {
            const Variant ix = index.ToOleArgument();
            if (FFind) {
                Out(out, FFind(ix).get());
                return;
            }
            const std::vector<ComPtr<IItem>> items = FLoad();
            if (ix.Type() == VT_BSTR) {
                for (const ComPtr<IItem> &i : items)
                    if (SameName(FName(i.get()), ix.RawString())) {
                        Out(out, i.get());
                        return;
                    }
                ThrowJet(kErrItemNotFound);
            }
            int64_t n = -1;
            try {
                n = ix.ToInt64();
            } catch (const EVariantError &) {
                ThrowJet(kErrItemNotFound);
            }
            if (n < 0 || n >= int64_t(items.size()))
                ThrowJet(kErrItemNotFound);
            Out(out, items[size_t(n)].get());
        });
    }
    // Present on the Append/Delete collections through their interface.
    HRESULT Append(IDispatch *object)
    {
        if (!FAppend)
            return this->NotSupported();
        return this->Run([&] {
            IItem *item = dynamic_cast<IItem *>(object);
            if (!item)
                ThrowJet(kErrInvalidArgument);
            FAppend(item);
        });
    }
    HRESULT Delete(const QString &name)
    {
        if (!FDelete)
            return this->NotSupported();
        return this->Run([&] { FDelete(name); });
    }

private:
    Loader FLoad;
    Namer FName;
    Appender FAppend;
    Deleter FDelete;
    Finder FFind;
};

template <class ICol, class IItem>
class DynaColl : public Coll<ICol, IItem>
{
public:
    using Coll<ICol, IItem>::Coll;
    HRESULT Append(IDispatch *object) override { return Coll<ICol, IItem>::Append(object); }
    HRESULT Delete(const QString &name) override { return Coll<ICol, IItem>::Delete(name); }
};

template <class IItem>
QString NameOf(IItem *i)
{
    QString n;
    i->get_Name(&n);
    return n;
}

// -------------------------------------------------------------- properties

class PropertyObj;

// Where an object's user-defined properties are kept: in memory, and for
// objects of a database also in its catalogue.
struct PropertyStore {
    DbStatePtr db;  // null: memory only
    QString owner;
    std::vector<ComPtr<PropertyObj>> items;
};
using PropertyStorePtr = std::shared_ptr<PropertyStore>;

class PropertyObj : public Obj<IDaoProperty>
{
public:
    PropertyObj(ErrorListPtr e, QString name, int16_t type, Variant value, bool builtIn = false)
        : Obj(std::move(e), "DAO.Property"), FName(std::move(name)), FType(type), FValue(std::move(value)),
          FBuiltIn(builtIn)
    {
    }
    HRESULT get_Properties(IDaoProperties **) override { return NotSupported(); }
    HRESULT get_Value(Variant *out) override
    {
        *out = FValue;
        return S_OK;
    }
    HRESULT put_Value(const Variant &value) override
    {
        return Run([&] {
            FValue = value.ToOleArgument();
            if (auto store = FStore.lock(); store && store->db)
                store->db->catalog->SetProperty(store->owner, {FName, FType, FValue});
        });
    }
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &name) override
    {
        if (!FStore.expired() || FBuiltIn)
            return Fail(kErrInvalidOperation);
        FName = name;
        return S_OK;
    }
    HRESULT get_Type(int16_t *out) override
    {
        *out = FType;
        return S_OK;
    }
    HRESULT put_Type(int16_t type) override
    {
        if (!FStore.expired() || FBuiltIn)
            return Fail(kErrInvalidOperation);
        FType = type;
        return S_OK;
    }
    HRESULT get_Inherited(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }

    QString FName;
    int16_t FType;
    Variant FValue;
    bool FBuiltIn;
    std::weak_ptr<PropertyStore> FStore;
};

// A built-in property: read (and written) through the object's own members,
// so it always shows the object as it stands. `owner` keeps the object
// alive while the property is held.
struct BuiltInProperty {
    QString name;
    int16_t type;
    std::function<HRESULT(Variant *)> get;
    std::function<HRESULT(const Variant &)> put;  // empty: read-only
    ComPtr<IUnknown> owner;
};

// An object's Properties: its built-in properties first, then the
// user-defined ones of `store`.
ComPtr<IDaoProperties> MakeProperties(const ErrorListPtr &e, const PropertyStorePtr &store,
                                      std::vector<BuiltInProperty> builtIns);

// Built-in properties from an interface's members, by the kind of value.
template <class C>
BuiltInProperty TextProperty(std::type_identity_t<C> *self, const char *name, HRESULT (C::*get)(QString *),
                             HRESULT (C::*put)(const QString &) = nullptr, int16_t type = dao::dbText)
{
    BuiltInProperty p{QString::fromLatin1(name), type, nullptr, nullptr, ComPtr<IUnknown>(self)};
    p.get = [self, get](Variant *out) {
        QString v;
        const HRESULT hr = (self->*get)(&v);
        *out = Variant(v);
        return hr;
    };
    if (put)
        p.put = [self, put](const Variant &v) { return (self->*put)(v.IsNull() ? QString() : v.ToString()); };
    return p;
}

// A VARIANT_BOOL (dbBoolean) or SmallInt (dbInteger) member.
template <class C>
BuiltInProperty Int16Property(std::type_identity_t<C> *self, const char *name, int16_t type,
                              HRESULT (C::*get)(int16_t *), HRESULT (C::*put)(int16_t) = nullptr)
{
    BuiltInProperty p{QString::fromLatin1(name), type, nullptr, nullptr, ComPtr<IUnknown>(self)};
    p.get = [self, get, type](Variant *out) {
        int16_t v = 0;
        const HRESULT hr = (self->*get)(&v);
        *out = type == dao::dbBoolean ? Variant(v != 0) : Variant(v);
        return hr;
    };
    if (put)
        p.put = [self, put, type](const Variant &v) {
            return (self->*put)(type == dao::dbBoolean ? int16_t(v.ToBool() ? -1 : 0) : int16_t(v.ToInt()));
        };
    return p;
}

template <class C>
BuiltInProperty LongProperty(std::type_identity_t<C> *self, const char *name, HRESULT (C::*get)(int32_t *),
                             HRESULT (C::*put)(int32_t) = nullptr)
{
    BuiltInProperty p{QString::fromLatin1(name), dao::dbLong, nullptr, nullptr, ComPtr<IUnknown>(self)};
    p.get = [self, get](Variant *out) {
        int32_t v = 0;
        const HRESULT hr = (self->*get)(&v);
        *out = Variant(v);
        return hr;
    };
    if (put)
        p.put = [self, put](const Variant &v) { return (self->*put)(v.ToInt()); };
    return p;
}

template <class C>
BuiltInProperty VariantProperty(std::type_identity_t<C> *self, const char *name, int16_t type,
                                HRESULT (C::*get)(Variant *), HRESULT (C::*put)(const Variant &) = nullptr)
{
    BuiltInProperty p{QString::fromLatin1(name), type, nullptr, nullptr, ComPtr<IUnknown>(self)};
    p.get = [self, get](Variant *out) { return (self->*get)(out); };
    if (put)
        p.put = [self, put](const Variant &v) { return (self->*put)(v); };
    return p;
}

template <class C>
BuiltInProperty SingleProperty(std::type_identity_t<C> *self, const char *name, HRESULT (C::*get)(float *),
                               HRESULT (C::*put)(float) = nullptr)
{
    BuiltInProperty p{QString::fromLatin1(name), dao::dbSingle, nullptr, nullptr, ComPtr<IUnknown>(self)};
    p.get = [self, get](Variant *out) {
        float v = 0;
        const HRESULT hr = (self->*get)(&v);
        *out = Variant(v);
        return hr;
    };
    if (put)
        p.put = [self, put](const Variant &v) { return (self->*put)(float(v.ToDouble())); };
    return p;
}

// Base of the objects that carry Properties.
template <class I>
class PropObj : public Obj<I>
{
public:
    PropObj(ErrorListPtr e, const char *source, DbStatePtr db = nullptr, QString owner = QString())
        : Obj<I>(std::move(e), source), FStore(std::make_shared<PropertyStore>())
    {
        FStore->db = std::move(db);
        FStore->owner = std::move(owner);
    }
    HRESULT get_Properties(IDaoProperties **out) override
    {
        return this->Run([&] {
            ComPtr<IDaoProperties> p = MakeProperties(this->FErrors, FStore, BuiltIns());
            Out(out, p.get());
        });
    }

protected:
    // The object's built-in properties, in DAO's order.
    virtual std::vector<BuiltInProperty> BuiltIns() { return {}; }

    HRESULT MakeProperty(const Variant &name, const Variant &type, const Variant &value, IDaoProperty **out)
    {
        return this->Run([&] {
            ComPtr<IDaoProperty> p(new PropertyObj(this->FErrors, OptText(name), int16_t(OptInt(type, dao::dbText)),
                                                   IsOmitted(value) ? Variant::Null() : value.ToOleArgument()));
            Out(out, p.get());
        });
    }

    PropertyStorePtr FStore;
};

// What the objects of one open database share.
struct DbCtx {
    DbStatePtr state;
    ErrorListPtr errors;
    std::vector<IDaoRecordset *> recordsets;  // open ones, not owned
    IDaoDatabase *database = nullptr;         // the database object, not owned
};
using DbCtxPtr = std::shared_ptr<DbCtx>;

}  // namespace daoengine::objects
