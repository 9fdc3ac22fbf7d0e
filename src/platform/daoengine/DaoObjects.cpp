// Object interfaces over the engine's layers (see DaoObjects.h).
#include "platform/daoengine/DaoObjects.h"

#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/DaoCursor.h"
#include "platform/daoengine/DaoDdl.h"
#include "platform/daoengine/JetSql.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <vector>

namespace daoengine {

namespace {

JetSourceOpener &JetOpener()
{
    static JetSourceOpener opener;
    return opener;
}

// An argument counts as omitted when it is Empty or when it is the VT_ERROR value carrying
// DISP_E_PARAMNOTFOUND that stands for a missing optional parameter. Null is not omitted, which is
// why the Opt helpers below test IsNull separately.
bool IsOmitted(const Variant &v)
{
    return (v.Type() == VT_ERROR && v.RawError() == DISP_E_PARAMNOTFOUND) || v.IsEmpty();
}

// Case-insensitive comparison used in this file for lookups by name and for duplicate-name checks
// on Append, so "Orders" and "ORDERS" count as the same name.
bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Omitted and Null both give an empty string, so callers cannot tell them apart. Any other value
// goes through ToString.
QString OptText(const Variant &v)
{
    return IsOmitted(v) || v.IsNull() ? QString() : v.ToString();
}

// Omitted or Null yields def, and an explicit value is converted. For example, OptInt(omitted,
// dao::dbText) returns dao::dbText, while an explicit 0 returns 0.
int32_t OptInt(const Variant &v, int32_t def)
{
    return IsOmitted(v) || v.IsNull() ? def : v.ToInt();
}

// Same rule as OptInt: omitted or Null yields def, and anything else goes through ToBool.
bool OptBool(const Variant &v, bool def)
{
    return IsOmitted(v) || v.IsNull() ? def : v.ToBool();
}

// Flags are handed out as -1 for true and 0 for false. Every int16_t yes/no property in this file
// returns its value through this helper.
int16_t Bool16(bool b)
{
    return b ? -1 : 0;
}

// Stores obj in *out with one reference added for the caller. A null obj is stored as null and
// still returns S_OK; only a null out pointer fails, with E_POINTER.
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

// Base of every object: the engine's error list, the source name errors
// carry, and Run(), which turns the layers' failures into HRESULTs.
template <class I>
class Obj : public RefCounted<I>
{
public:
    // The source text is converted from Latin-1 and becomes the Source of every error record this
    // object produces, for example "DAO.Field".
    Obj(ErrorListPtr errors, const char *source) : FErrors(std::move(errors)), FSource(QString::fromLatin1(source)) {}

protected:
    // Runs f and turns any exception into an error record on the shared list, returning the
    // HRESULT that Fail gives. A JetFailure keeps its own number and text, EVariantError becomes
    // the conversion error and bad_alloc becomes 3035. The library Exception and std::exception
    // become 3000 with their message, and anything else becomes 3000 with a generic text. Out
    // parameters written inside f before a throw keep what was written.
    template <class F>
    HRESULT Run(F &&f)
    {
        try {
            f();
            return S_OK;
        } catch (const JetFailure &e) {
            return FErrors->Fail(e.number, FSource, e.description);
        } catch (const EVariantError &) {
            return FErrors->Fail(kErrConversion, FSource);
        } catch (const Exception &e) {
            return FErrors->Fail(3000, FSource, e.Message());
        } catch (const std::bad_alloc &) {
            return FErrors->Fail(3035, FSource);
        } catch (const std::exception &e) {
            return FErrors->Fail(3000, FSource, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            return FErrors->Fail(3000, FSource, JetErrorText(3000, {QStringLiteral("?")}));
        }
    }
    // Records error n, with optional arguments for its text, and returns the failure HRESULT
    // without throwing. Used by checks that return early outside Run.
    HRESULT Fail(int n, const QStringList &args = {}) { return FErrors->Fail(n, FSource, args); }
    // Shorthand for the not-supported error, returned by members this layer does not implement.
    HRESULT NotSupported() { return Fail(kErrNotSupported); }

    // The error list is handed down from the object that created this one, so failures collect
    // where the engine's Errors collection reads them.
    ErrorListPtr FErrors;
    QString FSource;
};

// ------------------------------------------------------------ enumerator

class EnumVariant : public RefCounted<IDaoEnumVariant>
{
public:
    // The enumerator holds a snapshot of Variants taken when NewEnum ran. Collection changes made
    // after that do not show in an enumeration already started.
    explicit EnumVariant(std::vector<Variant> items) : FItems(std::move(items)) {}
    // Hands out one item per call and returns S_FALSE once all are used, leaving *item untouched
    // in that case.
    HRESULT Next(Variant *item) override
    {
        if (FPos >= FItems.size())
            return S_FALSE;
        *item = FItems[FPos++];
        return S_OK;
    }
    // Advances past count items even beyond the end; S_FALSE reports that fewer than count
    // remained. For example, with 3 items at position 2, Skip(2) sets position 4 and returns
    // S_FALSE, and the next call to Next returns S_FALSE.
    HRESULT Skip(uint32_t count) override
    {
        FPos += count;
        return FPos <= FItems.size() ? S_OK : S_FALSE;
    }
    // Rewinds to the first item of the same snapshot; nothing is reloaded.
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

    // load is called on every access and must be set. name maps an item to its name for string
    // lookups. append and del may be empty, which makes Append and Delete return the not-supported
    // error.
    Coll(ErrorListPtr e, const char *source, Loader load, Namer name, Appender append = {}, Deleter del = {})
        : Obj<ICol>(std::move(e), source), FLoad(std::move(load)), FName(std::move(name)), FAppend(std::move(append)),
          FDelete(std::move(del))
    {
    }

    // Count runs the loader each time, so it reflects the current state at the cost of a full
    // load. The size is narrowed to int16_t.
    HRESULT get_Count(int16_t *out) override
    {
        return this->Run([&] { *out = static_cast<int16_t>(FLoad().size()); });
    }
    // Builds an EnumVariant over a fresh load, wrapping each item as an IDispatch variant. The
    // enumerator is handed out with the one reference taken here.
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
    // Nothing to refresh, because every access reloads from the loader.
    HRESULT Refresh() override { return S_OK; }
    // The index is first reduced with ToOleArgument. A string is matched by name without case, and
    // the first match wins; anything else is converted to a 0-based position. With 3 items, 2
    // gives the third item, while 3, -1 or an unconvertible value give item-not-found.
    HRESULT get_Item(const Variant &index, IItem **out) override
    {
        return this->Run([&] {
            const std::vector<ComPtr<IItem>> items = FLoad();
            const Variant ix = index.ToOleArgument();
            // A string index never falls through to a numeric conversion, so "1" is looked up as a
            // name, not as a position.
            if (ix.Type() == VT_BSTR) {
                for (const ComPtr<IItem> &i : items)
                    if (SameName(FName(i.get()), ix.RawString())) {
                        Out(out, i.get());
                        return;
                    }
                ThrowJet(kErrItemNotFound);
            }
            // A failed conversion is caught here so it reports item-not-found instead of the
            // generic conversion error that Run would record.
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
        // The check runs outside Run; NotSupported still records the error on the list.
        if (!FAppend)
            return this->NotSupported();
        return this->Run([&] {
            // The object must implement this collection's item interface, tested with
            // dynamic_cast. Anything else is an invalid argument, raised before the appender runs.
            IItem *item = dynamic_cast<IItem *>(object);
            if (!item)
                ThrowJet(kErrInvalidArgument);
            FAppend(item);
        });
    }
    // The deleter does its own lookup and raises item-not-found itself when the name is absent.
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
};

// Used for collection interfaces that declare Append and Delete: binds those virtuals to Coll's
// members, which Coll cannot mark override for interfaces that lack them.
template <class ICol, class IItem>
class DynaColl : public Coll<ICol, IItem>
{
public:
    using Coll<ICol, IItem>::Coll;
    HRESULT Append(IDispatch *object) override { return Coll<ICol, IItem>::Append(object); }
    HRESULT Delete(const QString &name) override { return Coll<ICol, IItem>::Delete(name); }
};

// Namer used by the collections: reads the item's Name and ignores the HRESULT, so an item whose
// get_Name fails is matched by an empty name.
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
    // With a database, Append, Delete and put_Value also write to its catalogue under owner.
    DbStatePtr db;  // null: memory only
    // Catalogue key of the owning object, built by the constructors below, for example "T:Orders"
    // for a table or "F:Orders.Id" for a column. The database object itself uses an empty owner.
    QString owner;
    // Cached property objects, filled from the catalogue by the first load that finds the cache
    // empty.
    std::vector<ComPtr<PropertyObj>> items;
};
using PropertyStorePtr = std::shared_ptr<PropertyStore>;

// A user-defined property. Once it is tied to a store (FStore set), its value writes through to
// the store's catalogue and its name and type are fixed.
class PropertyObj : public Obj<IDaoProperty>
{
public:
    PropertyObj(ErrorListPtr e, QString name, int16_t type, Variant value, bool builtIn = false)
        : Obj(std::move(e), "DAO.Property"), FName(std::move(name)), FType(type), FValue(std::move(value)),
          FBuiltIn(builtIn)
    {
    }
    // Properties of a property are not supported.
    HRESULT get_Properties(IDaoProperties **) override { return NotSupported(); }
    HRESULT get_Value(Variant *out) override
    {
        *out = FValue;
        return S_OK;
    }
    // The reduced value is set in memory first. It is then written with name and type to the
    // catalogue, but only when the store still exists and has a database.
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
    // The name can change only while the property is not tied to a store and is not built in;
    // otherwise the result is invalid operation.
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
    // Same rule as put_Name: the type is fixed once the property is appended or when it is built
    // in.
    HRESULT put_Type(int16_t type) override
    {
        if (!FStore.expired() || FBuiltIn)
            return Fail(kErrInvalidOperation);
        FType = type;
        return S_OK;
    }
    // Inherited always reads false.
    HRESULT get_Inherited(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }

    QString FName;
    int16_t FType;
    Variant FValue;
    bool FBuiltIn;
    // Weak link back to the store: the store owns its property objects through ComPtr, so a strong
    // link here would form a cycle. An expired link means the property has not been appended.
    std::weak_ptr<PropertyStore> FStore;
};

// Builds the Properties collection over one store. The loader fills the cache lazily from the
// catalogue, and append and delete keep the cache and the catalogue in step.
ComPtr<IDaoProperties> MakeProperties(const ErrorListPtr &e, const PropertyStorePtr &store)
{
    auto load = [store]() {
        // Catalogue records are read only while the cache is empty and the database is not closed.
        // After that the cache alone answers.
        if (store->db && store->items.empty() && !store->db->closed) {
            for (const Catalog::PropertyRec &p : store->db->catalog->Properties(store->owner)) {
                // Records read from the catalogue are tied to the store at once, so their name and
                // type are fixed and put_Value writes back.
                ComPtr<PropertyObj> o(new PropertyObj(nullptr, p.name, p.type, p.value));
                o->FStore = store;
                store->items.push_back(o);
            }
        }
        std::vector<ComPtr<IDaoProperty>> out;
        for (const auto &p : store->items)
            out.push_back(ComPtr<IDaoProperty>(p.get()));
        return out;
    };
    // Accepts only a PropertyObj with a non-empty name, and rejects a name already present,
    // compared without case. The catalogue is written before the property is cached and tied, so a
    // failing write leaves it detached.
    auto append = [store](IDaoProperty *item) {
        auto *p = dynamic_cast<PropertyObj *>(item);
        if (!p || p->FName.isEmpty())
            ThrowJet(kErrInvalidArgument);
        for (const auto &o : store->items)
            if (SameName(o->FName, p->FName))
                ThrowJet(kErrNameExists);
        if (store->db)
            store->db->catalog->SetProperty(store->owner, {p->FName, p->FType, p->FValue});
        p->FStore = store;
        store->items.push_back(ComPtr<PropertyObj>(p));
    };
    // Built-in properties refuse deletion. The catalogue record goes before the cached object, and
    // an unknown name gives item-not-found.
    auto del = [store](const QString &name) {
        for (auto it = store->items.begin(); it != store->items.end(); ++it)
            if (SameName((*it)->FName, name)) {
                if ((*it)->FBuiltIn)
                    ThrowJet(kErrInvalidOperation);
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

// Base of the objects that carry Properties.
template <class I>
class PropObj : public Obj<I>
{
public:
    // Each object gets its own store; db and owner decide whether its properties persist in the
    // catalogue or live only in memory.
    PropObj(ErrorListPtr e, const char *source, DbStatePtr db = nullptr, QString owner = QString())
        : Obj<I>(std::move(e), source), FStore(std::make_shared<PropertyStore>())
    {
        FStore->db = std::move(db);
        FStore->owner = std::move(owner);
    }
    // The collection is made on first request and kept, so repeated calls return the same object
    // over the same store.
    HRESULT get_Properties(IDaoProperties **out) override
    {
        if (!FProps)
            FProps = MakeProperties(this->FErrors, FStore);
        return Out(out, FProps.get());
    }

protected:
    // Shared body of CreateProperty. The type defaults to dbText and the value to Null when
    // omitted. The result is detached and joins Properties only through Append.
    HRESULT MakeProperty(const Variant &name, const Variant &type, const Variant &value, IDaoProperty **out)
    {
        return this->Run([&] {
            ComPtr<IDaoProperty> p(new PropertyObj(this->FErrors, OptText(name), int16_t(OptInt(type, dao::dbText)),
                                                   IsOmitted(value) ? Variant::Null() : value.ToOleArgument()));
            Out(out, p.get());
        });
    }

    PropertyStorePtr FStore;
    ComPtr<IDaoProperties> FProps;
};

// ------------------------------------------------------------------ errors

class ErrorObj : public Obj<IDaoError>
{
public:
    // Holds a copy of one error record, so later changes to the list do not alter it.
    ErrorObj(ErrorListPtr e, ErrorRecord rec) : Obj(std::move(e), "DAO.Error"), FRec(std::move(rec)) {}
    HRESULT get_Number(int32_t *out) override
    {
        *out = FRec.number;
        return S_OK;
    }
    HRESULT get_Source(QString *out) override
    {
        *out = FRec.source;
        return S_OK;
    }
    HRESULT get_Description(QString *out) override
    {
        *out = FRec.description;
        return S_OK;
    }
    HRESULT get_HelpFile(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    // The help context is 5000000 plus the error number; error 3000 gives 5003000.
    HRESULT get_HelpContext(int32_t *out) override
    {
        *out = 5000000 + FRec.number;
        return S_OK;
    }

private:
    ErrorRecord FRec;
};

// Namer for the Errors collection: errors are named by their Source, so Errors("DAO.Field") finds
// the first error raised by a field.
QString ErrorName(IDaoError *e)
{
    QString s;
    e->get_Source(&s);
    return s;
}

}  // namespace

// Replaces the opener used by later OpenDatabase calls on Jet-format files; databases already
// loaded keep their copies.
void SetJetSourceOpener(JetSourceOpener opener)
{
    JetOpener() = std::move(opener);
}

namespace {

// Copies a Jet file's tables into the in-memory database of `db`.
void LoadJetSource(DbState &db, IJetSource &src)
{
    // The whole copy runs in one transaction. Any exception rolls it back and propagates, so no
    // partly copied tables remain.
    db.conn.Exec(QStringLiteral("BEGIN"));
    try {
        // def is a copy, so its GUID columns can be rewritten as 16-byte binary columns before the
        // table is created.
        for (TableDef def : src.Tables()) {
            for (ColumnDef &c : def.columns)
                if (c.type == dao::dbGUID) {
                    c.type = dao::dbBinary;
                    c.size = 16;
                }
            // Indexes are held back and added after the rows. The inserts are therefore not
            // checked against them, and an index the data cannot satisfy can be dropped.
            std::vector<IndexDef> indexes;
            indexes.swap(def.indexes);
            db.catalog->CreateTable(def);
            // The table is read back from the catalogue, so the insert uses the catalogue's column
            // names and order.
            const TableDef *t = db.catalog->FindTable(def.name);
            QStringList cols, marks;
            for (size_t i = 0; i < t->columns.size(); ++i) {
                cols << QuoteName(t->columns[i].name);
                // One numbered parameter per column, ?1 to ?n, matching the position of each
                // column in cols.
                marks << QStringLiteral("?%1").arg(i + 1);
            }
            Statement ins(db.conn, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(QuoteName(t->name), cols.join(QStringLiteral(", ")),
                                            marks.join(QStringLiteral(", "))));
            const size_t n = t->columns.size();
            // Each row binds every column. A short row fills the rest with Null, and values beyond
            // the n columns are ignored.
            src.ReadRows(def.name, [&](const std::vector<Variant> &row) {
                for (size_t i = 0; i < n; ++i)
                    BindValue(ins, int(i + 1), i < row.size() ? row[i] : Variant::Null());
                // Check turns a failed step into an exception, which aborts the copy. reset lets
                // the same prepared statement run for the next row.
                db.conn.Check(sqlite3_step(ins));
                sqlite3_reset(ins);
            });
            // Jet files may hold data their own indexes would now refuse
            // (damaged or older files); such an index is left out.
            for (const IndexDef &d : indexes) {
                try {
                    db.catalog->AddIndex(def.name, d);
                } catch (const JetFailure &) {
                }
            }
        }
        db.conn.Exec(QStringLiteral("COMMIT"));
    } catch (...) {
        db.conn.Exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    // After the commit the catalogue is reloaded to include the copied tables and indexes, and the
    // connection is marked read-only.
    db.catalog->Load();
    db.conn.MarkReadOnly();
}

}  // namespace

namespace {

// ------------------------------------------------------------------- fields

// A Field: a column definition (new, or of a table in the catalogue), a
// field of a recordset's current row, or an entry of an index's or
// relation's field list.
class FieldObj : public PropObj<IDaoField>
{
public:
    // Decides where the definition comes from. Detached uses its own FDef, Column looks up the
    // catalogue by table and FDef.name on every call, and Recordset reads the cursor's field
    // FIndex.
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
        // In Column mode only the name is kept; it is the key for each catalogue lookup in Def.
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
        // Column mode raises object-invalid when the table or column can no longer be found, for
        // example after it was dropped. Recordset mode raises through Cur once the cursor is
        // closed.
        switch (FMode) {
        case Mode::Detached: return FDef;
        case Mode::Column: {
            FDb->CheckOpen();
            const TableDef *t = FDb->catalog->FindTable(FTable);
            const int i = t ? t->ColumnIndex(FDef.name) : -1;
            if (i < 0)
                ThrowJet(kErrObjectInvalid);
            return t->columns[i];
        }
        case Mode::Recordset: return Cur()->Fields()[FIndex].def;
        }
        return FDef;
    }

    // Applies one edit. Recordset fields refuse. Detached fields edit FDef in place and pass true.
    // Catalogue columns edit a copy of the current definition, pass false, and write the copy back
    // with UpdateColumn. The flag lets each setter refuse edits it does not allow on stored
    // columns.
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
    // A type of 0, meaning a field made by CreateField without a type, reads as dbMemo.
    HRESULT get_Type(int16_t *out) override
    {
        return Run([&] {
            const ColumnDef c = Def();
            *out = c.type ? c.type : dao::dbMemo;
        });
    }
    // Type is settable only on detached fields. A new type resets size to that type's default,
    // except text and binary, which keep their size.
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
    // Renaming works only on detached fields; a stored column gives not-supported rather than
    // invalid operation.
    HRESULT put_Name(const QString &name) override
    {
        return Change([&](ColumnDef &c, bool detached) {
            if (!detached)
                ThrowJet(kErrNotSupported);
            c.name = name;
        });
    }
    HRESULT get_Size(int32_t *out) override
    {
        return Run([&] { *out = Def().size; });
    }
    // Detached only. The size is checked against the type at this moment, so a text field refuses
    // 300 while a binary field accepts it; negative sizes are always refused.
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
    // For table columns SourceField is the column's own name and SourceTable is its table; a
    // detached field has an empty table.
    HRESULT get_SourceField(QString *out) override
    {
        return Run([&] { *out = FMode == Mode::Recordset ? Cur()->Fields()[FIndex].sourceField : Def().name; });
    }
    HRESULT get_SourceTable(QString *out) override
    {
        return Run([&] { *out = FMode == Mode::Recordset ? Cur()->Fields()[FIndex].sourceTable : FTable; });
    }
    // Values exist only on recordset fields; a definition field gives invalid operation.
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
    // Recordset fields add dbUpdatableField when the cursor is updatable and the column is not
    // auto-increment; definitions report their stored attributes.
    HRESULT get_Attributes(int32_t *out) override
    {
        return Run([&] {
            int32_t a = Def().attributes;
            if (FMode == Mode::Recordset && Cur()->Updatable() && !(a & dao::dbAutoIncrField))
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
    // A recordset field reports its index in the cursor, a stored column its current index in the
    // catalogue table, and a detached field the value last set, 0 by default.
    HRESULT get_OrdinalPosition(int16_t *out) override
    {
        return Run([&] {
            if (FMode == Mode::Recordset) {
                *out = int16_t(FIndex);
            } else if (FMode == Mode::Column) {
                *out = int16_t(FDb->catalog->FindTable(FTable)->ColumnIndex(FDef.name));
            } else {
                *out = FOrdinal;
            }
        });
    }
    // Stored only on detached fields. TableDefObj::Create adds columns in append order, not by
    // this value.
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
    // ValidateOnSet always reads false, and put_ValidateOnSet ignores what it is given.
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
    // The default value is kept as text, so it reads back as a string variant whatever was set.
    HRESULT get_DefaultValue(Variant *out) override
    {
        return Run([&] {
            const QString d = Def().defaultValue;
            *out = Variant(d);
        });
    }
    // Null clears the default; other values are stored through ToString.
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
    // Allowed on detached and stored columns, but only when the current type is text; other types
    // give invalid operation.
    HRESULT put_AllowZeroLength(int16_t value) override
    {
        return Change([&](ColumnDef &c, bool) {
            if (!c.IsText())
                ThrowJet(kErrInvalidOperation);
            c.allowZeroLength = value != 0;
        });
    }
    // True only for a field of an updatable recordset whose column is not AutoNumber.
    HRESULT get_DataUpdatable(int16_t *out) override
    {
        return Run([&] {
            *out = Bool16(FMode == Mode::Recordset && Cur()->Updatable() && !Def().IsAutoNumber());
        });
    }
    // Kept only in memory on this object; RelationObj reads it as the foreign half of each field
    // pair.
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
    // CollectionIndex reports the same value as OrdinalPosition.
    HRESULT get_CollectionIndex(int16_t *out) override { return get_OrdinalPosition(out); }

    // Chunk access belongs to the current row, so it exists only on recordset fields and is passed
    // to the cursor.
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

    // Locks the weak cursor for the length of one call. After the recordset's Close drops its
    // shared pointer, this raises object-invalid.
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

// Builds a detached field. Type 0 is allowed and means untyped; any other type must be valid. The
// size defaults to the type's default size. Text and binary get dbVariableField and the rest
// dbFixedField, so CreateField("Id", dbLong) gives DefaultSizeOf(dbLong) and dbFixedField.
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

// Collection over a shared list of detached fields, used for new tables, indexes and relations.
// onChange, when given, runs after each successful append or delete.
template <class ICol = IDaoFields>
ComPtr<ICol> MakeFieldListColl(const ErrorListPtr &e, const FieldList &list, std::function<void()> onChange = {})
{
    auto load = [list]() {
        std::vector<ComPtr<IDaoField>> out;
        for (const auto &f : *list)
            out.push_back(ComPtr<IDaoField>(f.get()));
        return out;
    };
    // Only detached FieldObjs with a non-empty, unused name are accepted. The caller's object
    // itself is stored, so later edits made through it change the list entry.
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

    // An index bound to the catalogue has a database; a new one made by CreateIndex has none.
    bool Attached() const { return FDb != nullptr; }
    // A detached index rebuilds its field list from FList on every call, taking descending order
    // from each field's dbDescending attribute. An attached index is looked up in the catalogue by
    // table and name, and gives object-invalid when gone.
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
    // Setters work only on detached indexes; attached ones refuse with invalid operation without
    // running f.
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
        return Set([&](IndexDef &d) { d.name = name; });
    }
    HRESULT get_Foreign(int16_t *out) override
    {
        return Run([&] { *out = Bool16(Def().foreign); });
    }
    // Unique and Required also read true for a primary key, whatever their own flags say.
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
    // Clustered is accepted and ignored on detached indexes, refused on attached ones, and always
    // reads false.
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
    // Counts distinct combinations of the index columns in the table with SQL. For fields A and B
    // over rows (1,1), (1,1) and (1,2), the result is 2. Detached indexes and indexes without
    // fields give 0.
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
    // Made once. For an attached index the catalogue fields are copied into FList as detached
    // fields that carry only name and descending flag, so later catalogue changes do not show
    // here.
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
    // Detached only. Accepts an index Fields collection, copied field by field through name and
    // attributes, or a string such as "LastName;-FirstName". In the string form a leading "-"
    // means descending and "+" or no sign ascending, and empty parts are skipped.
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
    // Attributes are cleared so a field made here starts ascending and without the fixed or
    // variable flag that NewField sets.
    HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size, IDaoField **out) override
    {
        return Run([&] {
            ComPtr<IDaoField> f = NewField(FErrors, name, type, size);
            static_cast<FieldObj *>(f.get())->FDef.attributes = 0;
            Out(out, f.get());
        });
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }

    // For an attached index only the name is used, as the catalogue key. For a detached index FDef
    // holds the flags that Set edits.
    IndexDef FDef;
    DbStatePtr FDb;
    QString FTable;
    FieldList FList;
    ComPtr<IDaoIndexFields> FFieldsColl;
};

// ---------------------------------------------------------------- recordsets

class RecordsetObj;

// What the objects of one open database share.
struct DbCtx {
    DbStatePtr state;
    ErrorListPtr errors;
    std::vector<RecordsetObj *> recordsets;  // open ones, not owned
    IDaoDatabase *database = nullptr;        // the database object, not owned
};
using DbCtxPtr = std::shared_ptr<DbCtx>;

// Declared ahead because RecordsetObj's OpenRecordset and CopyQueryDef need them before their
// definitions.
ComPtr<IDaoRecordset> OpenSource(const DbCtxPtr &ctx, const QString &source, const Variant &type,
                                 const Variant &options, const std::vector<Variant> &params = {});
ComPtr<IDaoQueryDef> MakeQueryDef(const DbCtxPtr &ctx, const QString &name, const QString &sql, bool stored);

class RecordsetObj : public PropObj<IDaoRecordset>
{
public:
    // Registers itself in the context's open list so Database.Recordsets shows it. The parent is
    // the database object current at construction.
    RecordsetObj(DbCtxPtr ctx, std::unique_ptr<Cursor> cursor, QString jetSource)
        : PropObj(ctx->errors, "DAO.Recordset"), FCtx(std::move(ctx)), FCursor(std::move(cursor)),
          FJetSource(std::move(jetSource))
    {
        FCtx->recordsets.push_back(this);
        FParent = FCtx->database;
    }
    // A released recordset leaves the open list even if Close was never called.
    ~RecordsetObj() override { Detach(); }

    // Removes this from the open list with erase-remove, so calling it after Close as well is
    // harmless.
    void Detach()
    {
        auto &v = FCtx->recordsets;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    // Every cursor call goes through here. It raises object-invalid after Close and then checks
    // that the database is still open.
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
    // Bookmarkable always reads true.
    HRESULT get_Bookmarkable(int16_t *out) override
    {
        *out = -1;
        return S_OK;
    }
    // Creation and update dates are available only on table-type recordsets, from the catalogue's
    // table record.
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
    // Filter and Sort are only stored here. They take effect when OpenRecordset is called on this
    // recordset, and table-type recordsets refuse them.
    HRESULT put_Filter(const QString &filter) override
    {
        return Run([&] {
            if (Cur().GetKind() == Cursor::Kind::Table)
                ThrowJet(kErrNotSupported);
            FFilter = filter;
        });
    }
    // Index reads only on table-type recordsets; setting it is passed to the cursor, which decides
    // what it accepts.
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
    // LockEdits is stored and read back only.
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
        // Transactions reads false only for snapshots.
        return Run([&] { *out = Bool16(Cur().GetKind() != Cursor::Kind::Snapshot); });
    }
    HRESULT get_Type(int16_t *out) override
    {
        // Returns the cursor kind's numeric value as the DAO type, the same mapping OpenRecordset
        // uses when the type is omitted.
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
    // Restartable reads false only for table-type recordsets.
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
    // Accepts 0 or 5 to 1200, so 4 gives invalid argument. The size is only stored.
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
    // Raises object-invalid when no database object existed as the recordset was made.
    HRESULT get_Parent(IDaoDatabase **out) override
    {
        return Run([&] {
            if (!FParent)
                ThrowJet(kErrObjectInvalid);
            Out(out, FParent.get());
        });
    }
    // Made once. Its loader holds only a weak cursor, so after Close it raises object-invalid.
    // Each load makes new FieldObjs for the cursor's current columns.
    HRESULT get_Fields(IDaoFields **out) override
    {
        return Run([&] {
            // Called only for its checks, so a closed recordset or database fails before a
            // collection is made.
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
                        v.push_back(ComPtr<IDaoField>(new FieldObj(errors, c, int(i))));
                    return v;
                };
                FFields = ComPtr<IDaoFields>(new DynaColl<IDaoFields, IDaoField>(FErrors, "DAO.Fields", load,
                                                                                 NameOf<IDaoField>));
            }
            Out(out, FFields.get());
        });
    }
    // Table-type only. A new read-only collection is made on each call, and it loads indexes bound
    // to this table's catalogue entry.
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
                        v.push_back(ComPtr<IDaoIndex>(new IndexObj(errors, db, table, d.name)));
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
    // A second Close gives object-invalid. Dropping the cursor invalidates the fields already
    // handed out, because they hold weak pointers.
    HRESULT Close() override
    {
        if (!FCursor)
            return Fail(kErrObjectInvalid);
        FCursor.reset();
        Detach();
        return S_OK;
    }
    // Reopens this recordset's source. With Filter or Sort set, it builds SQL over the cursor's
    // table; for table Orders and Filter "Qty > 5" that is SELECT * FROM [Orders] WHERE Qty > 5.
    // An omitted type keeps the current kind.
    HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return Run([&] {
            Cursor &c = Cur();
            QString source = FJetSource;
            if (!FFilter.isEmpty() || !FSort.isEmpty()) {
                if (!c.Table())
                    ThrowJet(kErrNotSupported);
                source = QStringLiteral("SELECT * FROM [%1]").arg(c.Table()->name);
                if (!FFilter.isEmpty())
                    source += QStringLiteral(" WHERE ") + FFilter;
                if (!FSort.isEmpty())
                    source += QStringLiteral(" ORDER BY ") + FSort;
            }
            Variant t = type;
            if (IsOmitted(t))
                t = Variant(int32_t(c.GetKind() == Cursor::Kind::Table ? dao::dbOpenTable : int16_t(c.GetKind())));
            ComPtr<IDaoRecordset> rs = OpenSource(FCtx, source, t, options);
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
    // Find directions go to the cursor as numbers: 0 first, 1 last, 2 next and 3 previous.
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
    // All thirteen keys are passed after reduction, omitted ones included; the cursor decides how
    // many it uses.
    HRESULT Seek(const QString &comparison, const Variant &key1, const Variant &key2, const Variant &key3,
                 const Variant &key4, const Variant &key5, const Variant &key6, const Variant &key7,
                 const Variant &key8, const Variant &key9, const Variant &key10, const Variant &key11,
                 const Variant &key12, const Variant &key13) override
    {
        return Run([&] {
            std::vector<Variant> keys;
            for (const Variant *k : {&key1, &key2, &key3, &key4, &key5, &key6, &key7, &key8, &key9, &key10, &key11,
                                     &key12, &key13})
                keys.push_back(k->ToOleArgument());
            Cur().Seek(comparison, keys);
        });
    }
    HRESULT Update() override
    {
        return Run([&] { Cur().Update(); });
    }
    // The clone gets its own cursor from Cursor::Clone, shares the context and source, and
    // registers itself in Recordsets.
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
    // A given bookmark must be a byte array and becomes current before moving by rows. An omitted
    // or Null bookmark moves from the current record.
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
    // FillCache does nothing and always succeeds.
    HRESULT FillCache(const Variant &, const Variant &) override { return S_OK; }
    HRESULT CreateDynaset(const Variant &options, const Variant &, IDaoRecordset **out) override
    {
        return OpenRecordset(Variant(int32_t(dao::dbOpenDynaset)), options, out);
    }
    HRESULT CreateSnapshot(const Variant &options, IDaoRecordset **out) override
    {
        return OpenRecordset(Variant(int32_t(dao::dbOpenSnapshot)), options, out);
    }
    // Only recordsets opened from a query or SQL text can be copied. The result is an unsaved
    // QueryDef holding that SQL.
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
    HRESULT ListFields(IDaoRecordset **) override { return NotSupported(); }
    HRESULT ListIndexes(IDaoRecordset **) override { return NotSupported(); }
    HRESULT GetRows(const Variant &, Variant *) override { return NotSupported(); }
    // The item is reduced and then resolved by the cursor's FieldIndex, which decides between name
    // and position.
    HRESULT GetCollect(const Variant &item, Variant *out) override
    {
        return Run([&] {
            Cursor &c = Cur();
            *out = c.GetValue(c.FieldIndex(item.ToOleArgument()));
        });
    }
    HRESULT SetCollect(const Variant &item, const Variant &value) override
    {
        return Run([&] {
            Cursor &c = Cur();
            c.SetValue(c.FieldIndex(item.ToOleArgument()), value.ToOleArgument());
        });
    }

private:
    DbCtxPtr FCtx;
    // Sole owner of the cursor; fields and the Fields loader hold weak pointers to it.
    std::shared_ptr<Cursor> FCursor;
    // The Jet SQL, or the table name, this recordset was opened from; it is reused by
    // OpenRecordset and CopyQueryDef.
    QString FJetSource;
    ComPtr<IDaoDatabase> FParent;
    ComPtr<IDaoFields> FFields;
    QString FFilter;
    QString FSort;
    bool FLockEdits = true;
    int32_t FCacheSize = 0;
    QByteArray FCacheStart;
};

// Opens a table, stored query or SQL text as a recordset of Jet's type
// (1 table, 2 dynaset, 4 snapshot, 8 forward-only as a snapshot).
ComPtr<IDaoRecordset> OpenSource(const DbCtxPtr &ctx, const QString &source, const Variant &typeArg,
                                 const Variant &options, const std::vector<Variant> &params)
{
    // Fails before anything else when the database is closed.
    ctx->state->CheckOpen();
    const int32_t opts = OptInt(options, 0);
    // The dbReadOnly bit of options makes the cursor read-only.
    const bool readOnly = (opts & dao::dbReadOnly) != 0;
    int32_t type = OptInt(typeArg, 0);
    Catalog &cat = *ctx->state->catalog;
    // A name matching a table after trimming opens that table, with type 0 meaning table-type.
    // Types other than table, dynaset, snapshot and forward-only raise invalid argument inside the
    // conditional.
    if (const TableDef *t = cat.FindTable(source.trimmed())) {
        if (type == 0)
            type = dao::dbOpenTable;
        Cursor::Kind kind = type == dao::dbOpenTable     ? Cursor::Kind::Table
                            : type == dao::dbOpenDynaset ? Cursor::Kind::Dynaset
                            : (type == dao::dbOpenSnapshot || type == dao::dbOpenForwardOnly)
                                ? Cursor::Kind::Snapshot
                                : throw JetFailure{kErrInvalidArgument, JetErrorText(kErrInvalidArgument)};
        return ComPtr<IDaoRecordset>(new RecordsetObj(ctx, Cursor::OpenTable(ctx->state, t->name, kind, readOnly), t->name));
    }
    // Otherwise a stored query's name is replaced by its SQL, and the recordset takes the query's
    // name; any other text is used as SQL itself.
    QString jet = source;
    QString name = source;
    if (const QueryDefRec *q = cat.FindQuery(source.trimmed())) {
        jet = q->sql;
        name = q->name;
    }
    // Queries default to dynaset, and a table-type request on a query is invalid operation.
    if (type == 0)
        type = dao::dbOpenDynaset;
    if (type == dao::dbOpenTable)
        ThrowJet(kErrInvalidOperation);
    if (type != dao::dbOpenDynaset && type != dao::dbOpenSnapshot && type != dao::dbOpenForwardOnly)
        ThrowJet(kErrInvalidArgument);
    // On translation failure, a single word without spaces is reported as input-table-not-found
    // with that word, so OpenRecordset("Ordrs") names "Ordrs". Longer text reports the
    // translator's own error.
    const JetSqlResult r = TranslateJetSql(jet);
    if (!r.ok) {
        const QString t = source.trimmed();
        if (!t.isEmpty() && !t.contains(QLatin1Char(' ')))
            ThrowJet(kErrInputTableNotFound, {t});
        ThrowJetText(r.jetError, r.errorText);
    }
    // Only SELECT statements open as recordsets.
    if (r.kind != JetSqlResult::Select)
        ThrowJet(kErrInvalidOperation);
    // Fewer values than the SQL's parameter names raises too-few-parameters with the shortfall; 3
    // names and 1 value report "2".
    if (int(params.size()) < r.parameterNames.size())
        ThrowJet(kErrTooFewParameters, {QString::number(r.parameterNames.size() - params.size())});
    // Anything other than dynaset here, whether snapshot or forward-only, opens as a Snapshot
    // cursor.
    const Cursor::Kind kind = type == dao::dbOpenDynaset ? Cursor::Kind::Dynaset : Cursor::Kind::Snapshot;
    return ComPtr<IDaoRecordset>(
        new RecordsetObj(ctx, Cursor::OpenQuery(ctx->state, r.sql, name, kind, readOnly, params), jet));
}

// ---------------------------------------------------------------- tabledefs

// What a table definition and its Fields and Indexes collections share
// (a collection may outlive the definition object).
struct TableDefShared {
    DbCtxPtr FCtx;
    QString FName;
    bool FAttached = false;
    // Indexes appended before the table exists, held until Create puts them into the new
    // definition.
    std::vector<ComPtr<IndexObj>> FPendingIndexes;

    // Looks the table up by its current name on every call, so a rename made through the
    // definition is followed by its collections.
    TableDef *Def() const
    {
        FCtx->state->CheckOpen();
        TableDef *t = FCtx->state->catalog->FindTable(FName);
        if (!t)
            ThrowJet(kErrObjectInvalid);
        return t;
    }
};

// A table definition. FCtx, FName, FAttached and FPendingIndexes are references into FShared, so
// this object and its collection loaders see one state even after this object is released.
class TableDefObj : public PropObj<IDaoTableDef>
{
public:
    // A new table definition (CreateTableDef).
    TableDefObj(DbCtxPtr ctx, QString name)
        : PropObj(ctx->errors, "DAO.TableDef"), FShared(std::make_shared<TableDefShared>()), FCtx(FShared->FCtx),
          FName(FShared->FName), FAttached(FShared->FAttached), FPendingIndexes(FShared->FPendingIndexes),
          FFieldList(std::make_shared<std::vector<ComPtr<FieldObj>>>())
    {
        // Assigned in the body because the reference members are bound to FShared's fields, not to
        // ctx or name.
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

    TableDef *Def() const { return FShared->Def(); }

    // Appending to TableDefs: creates the table with its fields and indexes.
    void Create()
    {
        // An attached definition cannot be appended again.
        if (FAttached)
            ThrowJet(kErrNameExists);
        TableDef def;
        def.name = FName;
        def.validationRule = FValidationRule;
        def.validationText = FValidationText;
        // Columns are taken in list order from each field's FDef; indexes through Def, which
        // rebuilds their field lists.
        for (const auto &f : *FFieldList)
            def.columns.push_back(f->FDef);
        for (const auto &i : FPendingIndexes)
            def.indexes.push_back(i->Def());
        // State switches only after CreateTable succeeds. Properties made from then on persist
        // under the table's key.
        FCtx->state->catalog->CreateTable(def);
        FAttached = true;
        FStore->db = FCtx->state;
        FStore->owner = QStringLiteral("T:") + FName;
        // The field and index objects now describe catalogue entries.
        FFields.reset();
        // The pending indexes now exist in the catalogue, which the next load reads instead.
        FIndexes.reset();
        FPendingIndexes.clear();
    }

    HRESULT get_Attributes(int32_t *out) override
    {
        *out = 0;
        return S_OK;
    }
    // Attributes are ignored before append, refused after it, and always read 0.
    HRESULT put_Attributes(int32_t) override { return FAttached ? Fail(kErrInvalidOperation) : S_OK; }
    HRESULT get_Connect(QString *out) override
    {
        *out = QString();
        return S_OK;
    }
    // Only an empty Connect is accepted, since linked tables are not supported.
    HRESULT put_Connect(const QString &c) override { return c.isEmpty() ? S_OK : NotSupported(); }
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
    // An attached table is renamed in the catalogue first; if that throws, FName keeps the old
    // name.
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
        *out = QString();
        return S_OK;
    }
    HRESULT put_SourceTableName(const QString &n) override { return n.isEmpty() ? S_OK : NotSupported(); }
    // Based only on the connection's read-only flag.
    HRESULT get_Updatable(int16_t *out) override
    {
        *out = Bool16(!FCtx->state->conn.ReadOnly());
        return S_OK;
    }
    HRESULT get_ValidationText(QString *out) override
    {
        return Run([&] { *out = FAttached ? Def()->validationText : FValidationText; });
    }
    // Validation text and rule can be set only before append; afterwards the result is
    // not-supported.
    HRESULT put_ValidationText(const QString &text) override
    {
        if (FAttached)
            return NotSupported();
        FValidationText = text;
        return S_OK;
    }
    HRESULT get_ValidationRule(QString *out) override
    {
        return Run([&] { *out = FAttached ? Def()->validationRule : FValidationRule; });
    }
    HRESULT put_ValidationRule(const QString &rule) override
    {
        if (FAttached)
            return NotSupported();
        FValidationRule = rule;
        return S_OK;
    }
    // Counts the stored table's rows with SQL; a definition not yet appended gives 0.
    HRESULT get_RecordCount(int32_t *out) override
    {
        return Run([&] {
            *out = 0;
            if (!FAttached)
                return;
            Statement s(FCtx->state->conn, QStringLiteral("SELECT count(*) FROM %1").arg(QuoteName(Def()->name)));
            if (sqlite3_step(s) == SQLITE_ROW)
                *out = sqlite3_column_int(s, 0);
        });
    }
    // Made once, until Create resets it. Before append the collection runs over FFieldList.
    // Afterwards each load builds Column-mode fields for the catalogue's columns, append adds a
    // column through the catalogue, and delete is not supported.
    HRESULT get_Fields(IDaoFields **out) override
    {
        return Run([&] {
            if (!FFields) {
                if (!FAttached) {
                    FFields = MakeFieldListColl(FErrors, FFieldList);
                } else {
                    DbStatePtr db = FCtx->state;
                    ErrorListPtr errors = FErrors;
                    // Captures the shared state rather than this, so the collection keeps working
                    // after the TableDefObj is released.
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
                    auto del = [](const QString &) { ThrowJet(kErrNotSupported); };
                    FFields = ComPtr<IDaoFields>(new DynaColl<IDaoFields, IDaoField>(FErrors, "DAO.Fields", load,
                                                                                     NameOf<IDaoField>, append, del));
                }
            }
            Out(out, FFields.get());
        });
    }
    // The loader tests FAttached on each load. Before append it returns the pending index objects
    // themselves; after append it builds catalogue-bound IndexObjs.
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
                // Only detached IndexObjs with a name and at least one field are accepted. Before
                // the table exists, duplicate names are checked here; afterwards the catalogue
                // adds the index.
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
                // Before append the entry is removed from the pending list. Afterwards the
                // catalogue drops the index.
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
    // Only a stored table can be opened. It goes through OpenSource by name, so an omitted type
    // gives a table-type recordset.
    HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return Run([&] {
            if (!FAttached)
                ThrowJet(kErrInvalidOperation);
            ComPtr<IDaoRecordset> rs = OpenSource(FCtx, Def()->name, type, options);
            Out(out, rs.get());
        });
    }
    HRESULT RefreshLink() override { return NotSupported(); }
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
            // The new index is detached and joins the table only through Indexes.Append.
            ComPtr<IDaoIndex> i(new IndexObj(FErrors, OptText(name)));
            Out(out, i.get());
        });
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }

    // Must stay declared before the reference members below, because they are bound from it in the
    // initializer lists.
    std::shared_ptr<TableDefShared> FShared;
    DbCtxPtr &FCtx;
    QString &FName;
    bool &FAttached;
    std::vector<ComPtr<IndexObj>> &FPendingIndexes;
    // Fields appended before Create. Once the table is attached, Fields reads the catalogue
    // instead.
    FieldList FFieldList;
    QString FValidationRule;
    QString FValidationText;
    ComPtr<IDaoFields> FFields;
    ComPtr<IDaoIndexes> FIndexes;
};

// ------------------------------------------------------------ action queries

// Runs one Jet action statement; returns the number of rows affected.
int32_t ExecuteJet(const DbCtxPtr &ctx, const QString &jet, const std::vector<Variant> &params = {})
{
    // Fails first when the database is closed, then on SQL that does not translate, then on
    // SELECT, then on a read-only connection, in that order.
    DbState &db = *ctx->state;
    db.CheckOpen();
    const JetSqlResult r = TranslateJetSql(jet);
    if (!r.ok)
        ThrowJetText(r.jetError, r.errorText);
    if (r.kind == JetSqlResult::Select)
        ThrowJet(kErrCannotExecuteSelect);
    if (db.conn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    // Same parameter count rule as OpenSource: a shortfall is reported, extra values are not
    // checked.
    if (int(params.size()) < r.parameterNames.size())
        ThrowJet(kErrTooFewParameters, {QString::number(r.parameterNames.size() - params.size())});
    // DDL runs without the savepoint below, and RecordsAffected becomes 0.
    if (r.kind == JetSqlResult::Ddl) {
        ExecuteJetDdl(db, r.sql);
        db.recordsAffected = 0;
        db.conn.Touch();
        return 0;
    }
    int32_t affected = 0;
    // The statement runs inside SQLite savepoint dao_exec. A failure undoes its partial changes
    // while an enclosing BeginTrans transaction stays open.
    db.conn.Exec(QStringLiteral("SAVEPOINT dao_exec"));
    try {
        // Make-table query: the target must not exist. Column definitions come from preparing the
        // SELECT and stepping it once. A column traced to a catalogue column copies that
        // definition without auto-increment or required. Other columns take their type from the
        // first row's value: integer gives dbLong, float dbDouble, blob dbLongBinary, and text,
        // Null or no rows give dbMemo.
        if (r.kind == JetSqlResult::SelectInto) {
            if (db.catalog->FindTable(r.intoTable))
                ThrowJet(kErrTableExists, {r.intoTable});
            TableDef def;
            def.name = r.intoTable;
            {
                Statement s(db.conn, r.selectSql);
                for (size_t i = 0; i < params.size(); ++i)
                    BindValue(s, int(i + 1), params[i]);
                // One step is enough to sample value types. The block ends the sampling statement
                // before the table is created.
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
                        // The result column name is restored after copying the source definition,
                        // so aliases name the new columns.
                        c.name = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(s, i)));
                        c.attributes &= ~dao::dbAutoIncrField;
                        c.required = false;
                    } else {
                        const int kind = row ? sqlite3_column_type(s, i) : SQLITE_TEXT;
                        c.type = kind == SQLITE_INTEGER ? dao::dbLong
                                 : kind == SQLITE_FLOAT ? dao::dbDouble
                                 : kind == SQLITE_BLOB  ? dao::dbLongBinary
                                                        : dao::dbMemo;
                        c.size = DefaultSizeOf(c.type);
                    }
                    // Text columns of the new table accept zero-length strings.
                    c.allowZeroLength = c.IsText();
                    def.columns.push_back(c);
                }
            }
            db.catalog->CreateTable(def);
            QStringList cols;
            for (const ColumnDef &c : def.columns)
                cols << QuoteName(c.name);
            // INSERT INTO ... SELECT reruns the same SELECT with the same parameters, and the rows
            // copied become the affected count.
            Statement ins(db.conn, QStringLiteral("INSERT INTO %1 (%2) %3")
                                      .arg(QuoteName(def.name), cols.join(QStringLiteral(", ")), r.selectSql));
            for (size_t i = 0; i < params.size(); ++i)
                BindValue(ins, int(i + 1), params[i]);
            db.conn.Check(sqlite3_step(ins));
            affected = sqlite3_changes(db.conn.Handle());
        } else {
            // Other action statements are stepped until they stop returning rows, which are
            // discarded. Check then raises on a failing final code.
            Statement s(db.conn, r.sql);
            for (size_t i = 0; i < params.size(); ++i)
                BindValue(s, int(i + 1), params[i]);
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            }
            db.conn.Check(rc);
            affected = sqlite3_changes(db.conn.Handle());
        }
        db.conn.Exec(QStringLiteral("RELEASE dao_exec"));
    } catch (...) {
        // On failure the savepoint is rolled back and released before the exception continues.
        db.conn.Exec(QStringLiteral("ROLLBACK TO dao_exec; RELEASE dao_exec"));
        db.conn.Touch();
        throw;
    }
    db.conn.Touch();
    // Stored on the shared state, where Database.RecordsAffected reads it.
    db.recordsAffected = affected;
    return affected;
}

// ---------------------------------------------------------------- querydefs

class ParameterObj : public PropObj<IDaoParameter>
{
public:
    // Reads and writes one slot of the query's shared value vector, so values set here are what
    // Execute and OpenRecordset bind, by position.
    ParameterObj(ErrorListPtr e, QString name, std::shared_ptr<std::vector<Variant>> values, int index)
        : PropObj(std::move(e), "DAO.Parameter"), FName(std::move(name)), FValues(std::move(values)), FIndex(index)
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
    // Type always reads text and Direction 1; writes to either are ignored.
    HRESULT get_Type(int16_t *out) override
    {
        *out = dao::dbText;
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
    std::shared_ptr<std::vector<Variant>> FValues;
    int FIndex;
};

class QueryDefObj : public PropObj<IDaoQueryDef>
{
public:
    // Parameter names are taken from the SQL at construction.
    QueryDefObj(DbCtxPtr ctx, QString name, QString sql, bool stored)
        : PropObj(ctx->errors, "DAO.QueryDef"), FCtx(std::move(ctx)), FName(std::move(name)), FSql(std::move(sql)),
          FStored(stored), FValues(std::make_shared<std::vector<Variant>>())
    {
        SyncParameters();
    }

    // Names come from the translator, and SQL that does not translate gives none. Resizing keeps
    // existing values by position and fills new slots with Null, so going from 2 parameters to 3
    // keeps the first two values.
    void SyncParameters()
    {
        const JetSqlResult r = TranslateJetSql(FSql);
        FParamNames = r.ok ? r.parameterNames : QStringList();
        FValues->resize(size_t(FParamNames.size()), Variant::Null());
    }
    // A copy of the current values, bound as ?1 to ?n by position.
    std::vector<Variant> Params() const
    {
        return *FValues;
    }
    // Saves only stored, named queries. Fields of an existing record other than name and SQL are
    // kept.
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

    // Dates come from the catalogue record for stored queries; otherwise they read Null.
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
    // A stored query needs a free new name. Its record is deleted under the old name and saved
    // under the new one; an unstored query only changes in memory.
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
    // Parameters are resynchronized, and a stored query is saved at once.
    HRESULT put_SQL(const QString &sql) override
    {
        return Run([&] {
            FSql = sql;
            SyncParameters();
            Store();
        });
    }
    // Updatable always reads true.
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
    // True only when the SQL translates as a SELECT; writes are ignored.
    HRESULT get_ReturnsRecords(int16_t *out) override
    {
        *out = Bool16(TranslateJetSql(FSql).kind == JetSqlResult::Select);
        return S_OK;
    }
    HRESULT put_ReturnsRecords(int16_t) override { return S_OK; }
    // Affected count of this object's last Execute, 0 until one runs.
    HRESULT get_RecordsAffected(int32_t *out) override
    {
        *out = FAffected;
        return S_OK;
    }
    // Opens the SQL as a snapshot with the current parameter values, and passes on the reference
    // that the recordset's get_Fields added.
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
    // A new collection per call. Names are copied now while values stay shared, so a later put_SQL
    // is not reflected in a collection already taken.
    HRESULT get_Parameters(IDaoParameters **out) override
    {
        return Run([&] {
            auto values = FValues;
            QStringList names = FParamNames;
            ErrorListPtr errors = FErrors;
            auto load = [values, names, errors]() {
                std::vector<ComPtr<IDaoParameter>> v;
                for (int i = 0; i < names.size(); ++i)
                    v.push_back(ComPtr<IDaoParameter>(new ParameterObj(errors, names[i], values, i)));
                return v;
            };
            ComPtr<IDaoParameters> c(new Coll<IDaoParameters, IDaoParameter>(FErrors, "DAO.Parameters", load,
                                                                             NameOf<IDaoParameter>));
            Out(out, c.get());
        });
    }

    // Close does nothing.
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
    // An unsaved copy with the same name and SQL. It gets its own value vector, so parameter
    // values are not carried over.
    HRESULT Copy(IDaoQueryDef **out) override
    {
        return Run([&] {
            ComPtr<IDaoQueryDef> q(new QueryDefObj(FCtx, FName, FSql, false));
            Out(out, q.get());
        });
    }
    // Options are ignored; the statement runs with the current parameter values.
    HRESULT Execute(const Variant &) override
    {
        return Run([&] { FAffected = ExecuteJet(FCtx, FSql, Params()); });
    }
    // Compares the SQL text exactly, including case.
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
    HRESULT ListParameters(IDaoRecordset **) override { return NotSupported(); }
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
    int32_t FAffected = 0;
};

ComPtr<IDaoQueryDef> MakeQueryDef(const DbCtxPtr &ctx, const QString &name, const QString &sql, bool stored)
{
    return ComPtr<IDaoQueryDef>(new QueryDefObj(ctx, name, sql, stored));
}

// ---------------------------------------------------------------- relations

class RelationObj : public PropObj<IDaoRelation>
{
public:
    // Each field name of the record becomes a detached field. Foreign names pair by position, and
    // a missing one is empty.
    RelationObj(ErrorListPtr e, RelationRec rec, bool attached)
        : PropObj(std::move(e), "DAO.Relation"), FRec(std::move(rec)), FAttached(attached),
          FList(std::make_shared<std::vector<ComPtr<FieldObj>>>())
    {
        for (int i = 0; i < FRec.fields.size(); ++i) {
            ColumnDef c;
            c.name = FRec.fields[i];
            ComPtr<FieldObj> f(new FieldObj(FErrors, c));
            f->FForeignName = i < FRec.foreignFields.size() ? FRec.foreignFields[i] : QString();
            FList->push_back(f);
        }
    }
    // Rebuilt from the field list, so edits made through Fields are what Relations.Append saves.
    RelationRec Rec() const
    {
        RelationRec r = FRec;
        r.fields.clear();
        r.foreignFields.clear();
        for (const auto &f : *FList) {
            r.fields << f->FDef.name;
            r.foreignFields << f->FForeignName;
        }
        return r;
    }
    // Setters work only before append; the edits here cannot throw, so they run without Run.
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
    // Made once over FList.
    HRESULT get_Fields(IDaoFields **out) override
    {
        if (!FFields)
            FFields = MakeFieldListColl(FErrors, FList);
        return Out(out, FFields.get());
    }
    HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size, IDaoField **out) override
    {
        return Run([&] {
            ComPtr<IDaoField> f = NewField(FErrors, name, type, size);
            Out(out, f.get());
        });
    }

    RelationRec FRec;
    // Set by Relations.Append, which then locks Name, Table, ForeignTable and Attributes.
    bool FAttached;
    FieldList FList;
    ComPtr<IDaoFields> FFields;
};

// ---------------------------------------------------------- users, groups

// Stand-ins for the security accounts of an unsecured Jet workspace: the
// user "admin" in the groups "Admins" and "Users". They can be read; making
// or changing accounts is not supported.
class GroupObj;
// Read-only account: every setter and creator returns not-supported.
class UserObj : public PropObj<IDaoUser>
{
public:
    UserObj(ErrorListPtr e, QString name) : PropObj(std::move(e), "DAO.User"), FName(std::move(name)) {}
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &) override { return NotSupported(); }
    HRESULT put_PID(const QString &) override { return NotSupported(); }
    HRESULT put_Password(const QString &) override { return NotSupported(); }
    HRESULT get_Groups(IDaoGroups **out) override;
    HRESULT NewPassword(const QString &, const QString &) override { return NotSupported(); }
    HRESULT CreateGroup(const Variant &, const Variant &, IDaoGroup **) override { return NotSupported(); }

    QString FName;
};

class GroupObj : public PropObj<IDaoGroup>
{
public:
    GroupObj(ErrorListPtr e, QString name) : PropObj(std::move(e), "DAO.Group"), FName(std::move(name)) {}
    HRESULT get_Name(QString *out) override
    {
        *out = FName;
        return S_OK;
    }
    HRESULT put_Name(const QString &) override { return NotSupported(); }
    HRESULT put_PID(const QString &) override { return NotSupported(); }
    // Every group lists the single user "admin", whatever the group's name, in a new collection
    // per call.
    HRESULT get_Users(IDaoUsers **out) override
    {
        ErrorListPtr e = FErrors;
        auto load = [e]() { return std::vector<ComPtr<IDaoUser>>{ComPtr<IDaoUser>(new UserObj(e, QStringLiteral("admin")))}; };
        auto refuse = [](IDaoUser *) { ThrowJet(kErrNotSupported); };
        auto refuseDel = [](const QString &) { ThrowJet(kErrNotSupported); };
        ComPtr<IDaoUsers> c(new DynaColl<IDaoUsers, IDaoUser>(FErrors, "DAO.Users", load, NameOf<IDaoUser>, refuse, refuseDel));
        return Out(out, c.get());
    }
    HRESULT CreateUser(const Variant &, const Variant &, const Variant &, IDaoUser **) override { return NotSupported(); }

    QString FName;
};

// The same two groups, Admins and Users, on every call. Append and Delete raise not-supported.
ComPtr<IDaoGroups> MakeGroups(const ErrorListPtr &e)
{
    auto load = [e]() {
        return std::vector<ComPtr<IDaoGroup>>{ComPtr<IDaoGroup>(new GroupObj(e, QStringLiteral("Admins"))),
                                              ComPtr<IDaoGroup>(new GroupObj(e, QStringLiteral("Users")))};
    };
    auto refuse = [](IDaoGroup *) { ThrowJet(kErrNotSupported); };
    auto refuseDel = [](const QString &) { ThrowJet(kErrNotSupported); };
    return ComPtr<IDaoGroups>(new DynaColl<IDaoGroups, IDaoGroup>(e, "DAO.Groups", load, NameOf<IDaoGroup>, refuse, refuseDel));
}

// Every user reports both fixed groups.
HRESULT UserObj::get_Groups(IDaoGroups **out)
{
    ComPtr<IDaoGroups> g = MakeGroups(FErrors);
    return Out(out, g.get());
}

// Three fixed users on every call, with Append and Delete refused.
ComPtr<IDaoUsers> MakeUsers(const ErrorListPtr &e)
{
    auto load = [e]() {
        return std::vector<ComPtr<IDaoUser>>{ComPtr<IDaoUser>(new UserObj(e, QStringLiteral("admin"))),
                                             ComPtr<IDaoUser>(new UserObj(e, QStringLiteral("Creator"))),
                                             ComPtr<IDaoUser>(new UserObj(e, QStringLiteral("Engine")))};
    };
    auto refuse = [](IDaoUser *) { ThrowJet(kErrNotSupported); };
    auto refuseDel = [](const QString &) { ThrowJet(kErrNotSupported); };
    return ComPtr<IDaoUsers>(new DynaColl<IDaoUsers, IDaoUser>(e, "DAO.Users", load, NameOf<IDaoUser>, refuse, refuseDel));
}

// ---------------------------------------------------------------- databases

// Rolls back the innermost transaction; the catalogue is read again, as
// the rollback may have undone definitions too.
void RollbackDb(DbState &db)
{
    db.conn.Rollback();
    db.catalog->Load();
}

class WorkspaceObj;

class DatabaseObj : public PropObj<IDaoDatabase>
{
public:
    DatabaseObj(DbCtxPtr ctx, WorkspaceObj *ws);
    ~DatabaseObj() override;

    // Releases the connection and marks the state closed; safe to repeat for the workspace part,
    // which runs only once.
    void CloseNow();
    // Every operation that needs an open database goes through here first.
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
    // Connect and QueryTimeout are stored and read back only.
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
    HRESULT get_Transactions(int16_t *out) override
    {
        *out = -1;
        return S_OK;
    }
    HRESULT get_Updatable(int16_t *out) override
    {
        return Run([&] { *out = Bool16(!State().conn.ReadOnly()); });
    }
    HRESULT get_Version(QString *out) override
    {
        *out = QStringLiteral("4.0");
        return S_OK;
    }
    // Set by each ExecuteJet on this database, including runs from its QueryDefs.
    HRESULT get_RecordsAffected(int32_t *out) override
    {
        *out = FCtx->state->recordsAffected;
        return S_OK;
    }
    // Made once. Each load builds catalogue-bound definitions. Append takes only a TableDefObj and
    // creates its table, and Delete drops the table from the catalogue.
    HRESULT get_TableDefs(IDaoTableDefs **out) override
    {
        if (!FTableDefs) {
            DbCtxPtr ctx = FCtx;
            auto load = [ctx]() {
                ctx->state->CheckOpen();
                std::vector<ComPtr<IDaoTableDef>> v;
                for (const auto &t : ctx->state->catalog->Tables())
                    v.push_back(ComPtr<IDaoTableDef>(new TableDefObj(ctx, t->name, true)));
                return v;
            };
            auto append = [ctx](IDaoTableDef *item) {
                auto *t = dynamic_cast<TableDefObj *>(item);
                if (!t)
                    ThrowJet(kErrInvalidArgument);
                ctx->state->CheckOpen();
                t->Create();
            };
            auto del = [ctx](const QString &name) {
                ctx->state->CheckOpen();
                ctx->state->catalog->DropTable(name);
            };
            FTableDefs = ComPtr<IDaoTableDefs>(
                new DynaColl<IDaoTableDefs, IDaoTableDef>(FErrors, "DAO.TableDefs", load, NameOf<IDaoTableDef>, append, del));
        }
        return Out(out, FTableDefs.get());
    }
    // Append requires a named, unsaved QueryDef whose name is free, then saves it. A QueryDef made
    // by CreateQueryDef with a name is already saved, so appending it gives object-exists.
    HRESULT get_QueryDefs(IDaoQueryDefs **out) override
    {
        if (!FQueryDefs) {
            DbCtxPtr ctx = FCtx;
            auto load = [ctx]() {
                ctx->state->CheckOpen();
                std::vector<ComPtr<IDaoQueryDef>> v;
                for (const QueryDefRec &q : ctx->state->catalog->Queries())
                    v.push_back(MakeQueryDef(ctx, q.name, q.sql, true));
                return v;
            };
            auto append = [ctx](IDaoQueryDef *item) {
                auto *q = dynamic_cast<QueryDefObj *>(item);
                if (!q || q->FName.isEmpty())
                    ThrowJet(kErrInvalidArgument);
                if (q->FStored || ctx->state->catalog->FindQuery(q->FName))
                    ThrowJet(kErrObjectExists, {q->FName});
                q->FStored = true;
                q->Store();
            };
            auto del = [ctx](const QString &name) {
                ctx->state->CheckOpen();
                ctx->state->catalog->DeleteQuery(name);
            };
            FQueryDefs = ComPtr<IDaoQueryDefs>(
                new DynaColl<IDaoQueryDefs, IDaoQueryDef>(FErrors, "DAO.QueryDefs", load, NameOf<IDaoQueryDef>, append, del));
        }
        return Out(out, FQueryDefs.get());
    }
    // Append saves the relation's current definition and marks it attached, which locks its
    // properties.
    HRESULT get_Relations(IDaoRelations **out) override
    {
        if (!FRelations) {
            DbCtxPtr ctx = FCtx;
            auto load = [ctx]() {
                ctx->state->CheckOpen();
                std::vector<ComPtr<IDaoRelation>> v;
                for (const RelationRec &r : ctx->state->catalog->Relations())
                    v.push_back(ComPtr<IDaoRelation>(new RelationObj(ctx->errors, r, true)));
                return v;
            };
            auto append = [ctx](IDaoRelation *item) {
                auto *r = dynamic_cast<RelationObj *>(item);
                if (!r || r->FAttached || r->FRec.name.isEmpty())
                    ThrowJet(kErrInvalidArgument);
                ctx->state->CheckOpen();
                ctx->state->catalog->AddRelation(r->Rec());
                r->FAttached = true;
            };
            auto del = [ctx](const QString &name) {
                ctx->state->CheckOpen();
                ctx->state->catalog->DeleteRelation(name);
            };
            FRelations = ComPtr<IDaoRelations>(
                new DynaColl<IDaoRelations, IDaoRelation>(FErrors, "DAO.Relations", load, NameOf<IDaoRelation>, append, del));
        }
        return Out(out, FRelations.get());
    }
    // Containers is always empty.
    HRESULT get_Containers(IDaoContainers **out) override
    {
        auto load = []() { return std::vector<ComPtr<IDaoContainer>>{}; };
        ComPtr<IDaoContainers> c(new Coll<IDaoContainers, IDaoContainer>(FErrors, "DAO.Containers", load,
                                                                         NameOf<IDaoContainer>));
        return Out(out, c.get());
    }
    // A new collection per call over the context's open recordsets, as they stand at each load.
    HRESULT get_Recordsets(IDaoRecordsets **out) override
    {
        DbCtxPtr ctx = FCtx;
        auto load = [ctx]() {
            std::vector<ComPtr<IDaoRecordset>> v;
            for (RecordsetObj *r : ctx->recordsets)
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

    // A second Close gives object-invalid.
    HRESULT Close() override
    {
        if (FCtx->state->closed)
            return Fail(kErrObjectInvalid);
        CloseNow();
        return S_OK;
    }
    // Options are ignored; the affected count is kept for RecordsAffected.
    HRESULT Execute(const QString &query, const Variant &) override
    {
        return Run([&] { ExecuteJet(FCtx, query); });
    }
    HRESULT OpenRecordset(const QString &name, const Variant &type, const Variant &options, IDaoRecordset **out) override
    {
        return Run([&] {
            ComPtr<IDaoRecordset> rs = OpenSource(FCtx, name, type, options);
            Out(out, rs.get());
        });
    }
    HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value, const Variant &,
                           IDaoProperty **out) override
    {
        return MakeProperty(name, type, value, out);
    }
    // An unsaved relation. Table names are not checked until Relations.Append hands it to the
    // catalogue.
    HRESULT CreateRelation(const Variant &name, const Variant &table, const Variant &foreignTable,
                           const Variant &attributes, IDaoRelation **out) override
    {
        return Run([&] {
            RelationRec r;
            r.name = OptText(name);
            r.table = OptText(table);
            r.foreignTable = OptText(foreignTable);
            r.attributes = OptInt(attributes, 0);
            ComPtr<IDaoRelation> rel(new RelationObj(FErrors, r, false));
            Out(out, rel.get());
        });
    }
    // Checks the database is open first. Linked tables, meaning a source table name or a connect
    // string, are not supported.
    HRESULT CreateTableDef(const Variant &name, const Variant &, const Variant &sourceTableName, const Variant &connect,
                           IDaoTableDef **out) override
    {
        return Run([&] {
            State();
            if (!OptText(sourceTableName).isEmpty() || !OptText(connect).isEmpty())
                ThrowJet(kErrNotSupported);
            ComPtr<IDaoTableDef> t(new TableDefObj(FCtx, OptText(name)));
            Out(out, t.get());
        });
    }
    // Transactions here cover only this database. Rollback also reloads the catalogue through
    // RollbackDb.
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
    // A named query must not clash and is saved at once. An unnamed one stays temporary and is
    // never saved.
    HRESULT CreateQueryDef(const Variant &name, const Variant &sqlText, IDaoQueryDef **out) override
    {
        return Run([&] {
            State();
            const QString n = OptText(name);
            if (!n.isEmpty() && FCtx->state->catalog->FindQuery(n))
                ThrowJet(kErrObjectExists, {n});
            ComPtr<IDaoQueryDef> q = MakeQueryDef(FCtx, n, OptText(sqlText), !n.isEmpty());
            if (!n.isEmpty())
                static_cast<QueryDefObj *>(q.get())->Store();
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
    HRESULT ListFields(const QString &, IDaoRecordset **) override { return NotSupported(); }
    HRESULT ListTables(IDaoRecordset **) override { return NotSupported(); }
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
    HRESULT NewPassword(const QString &, const QString &) override { return NotSupported(); }

    DbCtxPtr FCtx;
    // Cleared by CloseNow, and by the workspace's destructor when the workspace goes first.
    WorkspaceObj *FWorkspace;
    QString FConnect;
    int16_t FQueryTimeout = 60;
    ComPtr<IDaoTableDefs> FTableDefs;
    ComPtr<IDaoQueryDefs> FQueryDefs;
    ComPtr<IDaoRelations> FRelations;
};

// --------------------------------------------------------------- workspaces

class WorkspaceObj : public PropObj<IDaoWorkspace>
{
public:
    WorkspaceObj(ErrorListPtr e, QString name, QString user)
        : PropObj(std::move(e), "DAO.Workspace"), FName(std::move(name)), FUser(std::move(user))
    {
    }
    // Clears the back-pointers so databases outliving the workspace do not reach it.
    ~WorkspaceObj() override
    {
        for (DatabaseObj *d : FDatabases)
            d->FWorkspace = nullptr;
    }

    // ODBC connect strings are refused, and ";READONLY=TRUE" in the connect string forces
    // read-only. An empty name gives file-not-found.
    HRESULT OpenDb(const QString &name, const Variant &exclusive, const Variant &readOnly, const Variant &connect,
                   IDaoDatabase **out)
    {
        return Run([&] {
            const bool excl = OptBool(exclusive, false);
            bool ro = OptBool(readOnly, false);
            const QString conn = OptText(connect);
            if (conn.startsWith(QLatin1String("ODBC"), Qt::CaseInsensitive))
                ThrowJet(kErrNotSupported);
            if (conn.contains(QLatin1String(";READONLY=TRUE"), Qt::CaseInsensitive))
                ro = true;
            if (name.trimmed().isEmpty())
                ThrowJet(kErrFileNotFound, {name});
            // Jet-format files go through the installed opener, else the built-in source, else
            // unrecognized-format. They are copied into an in-memory database; the readOnly
            // argument is not used here, as the copy is marked read-only.
            if (DetectFileFormat(name) == FileFormat::Jet) {
                std::unique_ptr<IJetSource> src;
                if (JetOpener())
                    src = JetOpener()(name);
                else if (HaveBuiltInJetSource())
                    src = OpenBuiltInJetSource(name);
                else
                    ThrowJet(kErrUnrecognizedFormat, {name});
                auto ctx = std::make_shared<DbCtx>();
                ctx->state = std::make_shared<DbState>();
                ctx->errors = FErrors;
                ctx->state->name = name;
                ctx->state->conn.OpenMemoryFor(name, excl);
                LoadJetSource(*ctx->state, *src);
                ComPtr<IDaoDatabase> db(new DatabaseObj(ctx, this));
                Out(out, db.get());
                return;
            }
            // Other files are opened directly, and the catalogue tables are ensured and loaded
            // before the database object is made.
            auto ctx = std::make_shared<DbCtx>();
            ctx->state = std::make_shared<DbState>();
            ctx->errors = FErrors;
            ctx->state->name = name;
            ctx->state->conn.Open(name, excl, ro);
            ctx->state->catalog->EnsureTables();
            ctx->state->catalog->Load();
            ComPtr<IDaoDatabase> db(new DatabaseObj(ctx, this));
            Out(out, db.get());
        });
    }
    // Adds ".mdb" only when the name has no suffix, so "sales" becomes "sales.mdb" and "sales.db"
    // stays. The connect and option arguments are ignored.
    HRESULT CreateDb(const QString &nameIn, const QString &, const Variant &, IDaoDatabase **out)
    {
        return Run([&] {
            QString name = nameIn;
            if (QFileInfo(name).suffix().isEmpty())
                name += QStringLiteral(".mdb");
            auto ctx = std::make_shared<DbCtx>();
            ctx->state = std::make_shared<DbState>();
            ctx->errors = FErrors;
            ctx->state->name = name;
            ctx->state->conn.Create(name);
            ctx->state->catalog->EnsureTables();
            ctx->state->catalog->Load();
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
    // Password is accepted and ignored.
    HRESULT put_Password(const QString &) override { return S_OK; }
    HRESULT get_IsolateODBCTrans(int16_t *out) override
    {
        *out = 0;
        return S_OK;
    }
    HRESULT put_IsolateODBCTrans(int16_t) override { return S_OK; }
    // A new collection per call over the shared list, showing the databases open at each load.
    HRESULT get_Databases(IDaoDatabases **out) override
    {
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
        ComPtr<IDaoUsers> u = MakeUsers(FErrors);
        return Out(out, u.get());
    }
    HRESULT get_Groups(IDaoGroups **out) override
    {
        ComPtr<IDaoGroups> g = MakeGroups(FErrors);
        return Out(out, g.get());
    }
    // A workspace transaction spans every database open in it.
    HRESULT BeginTrans() override
    {
        return Run([&] {
            // Every database is checked against the nesting limit before any begins, so a single
            // database at the limit means none starts.
            for (DatabaseObj *d : FDatabases)
                if (d->FCtx->state->conn.TransactionLevel() >= Connection::kMaxTransactionLevels)
                    ThrowJet(kErrTooManyTransactions);
            for (DatabaseObj *d : FDatabases)
                d->State().conn.BeginTrans();
            // Counts workspace-level transactions; commit and rollback need it above 0.
            ++FLevel;
        });
    }
    HRESULT CommitTrans(int32_t) override
    {
        // Databases with no open transaction, such as one opened after BeginTrans, are skipped.
        return Run([&] {
            if (FLevel == 0)
                ThrowJet(kErrNoTransaction);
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
            // Same skipping as CommitTrans; each rollback also reloads that database's catalogue.
            for (DatabaseObj *d : FDatabases)
                if (d->FCtx->state->conn.TransactionLevel() > 0)
                    RollbackDb(d->State());
            --FLevel;
        });
    }
    HRESULT Close() override
    {
        // Iterates a copy, because CloseNow erases each database from FDatabases.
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
    HRESULT CreateUser(const Variant &, const Variant &, const Variant &, IDaoUser **) override { return NotSupported(); }
    HRESULT CreateGroup(const Variant &, const Variant &, IDaoGroup **) override { return NotSupported(); }

    QString FName;
    QString FUser;
    // Open databases, not owned; shared with the Databases collection.
    std::shared_ptr<std::vector<DatabaseObj *>> FDbList = std::make_shared<std::vector<DatabaseObj *>>();
    // Member reference into FDbList, which the Databases collection loaders share.
    std::vector<DatabaseObj *> &FDatabases = *FDbList;
    int FLevel = 0;
};

// Sets the context's database, so recordsets made later take it as Parent. It also joins the
// workspace's list.
DatabaseObj::DatabaseObj(DbCtxPtr ctx, WorkspaceObj *ws)
    : PropObj(ctx->errors, "DAO.Database", ctx->state, QString()), FCtx(std::move(ctx)), FWorkspace(ws)
{
    FCtx->database = this;
    if (FWorkspace)
        FWorkspace->FDatabases.push_back(this);
}

void DatabaseObj::CloseNow()
{
    if (FWorkspace) {
        auto &v = FWorkspace->FDatabases;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        FWorkspace = nullptr;
    }
    // An open transaction is rolled back with the connection.
    FCtx->state->conn.Close();
    // The Properties loader tests this flag before reading the catalogue.
    FCtx->state->closed = true;
}

DatabaseObj::~DatabaseObj()
{
    // Clears the context's pointer first, so recordsets made afterwards get no Parent.
    FCtx->database = nullptr;
    CloseNow();
}

// ------------------------------------------------------------------- engine

class EngineObj : public PropObj<IDaoDBEngine>
{
public:
    // Creates the error list shared by the objects under this engine, and the default workspace.
    // Default() and the engine-level database and transaction methods act on that workspace.
    EngineObj() : PropObj(std::make_shared<ErrorList>(), "DAO.DBEngine")
    {
        FWsList->push_back(ComPtr<WorkspaceObj>(new WorkspaceObj(FErrors, QStringLiteral("#Default Workspace#"),
                                                                 QStringLiteral("admin"))));
    }
    // The first workspace; Workspaces.Delete starts at index 1, so it cannot be removed.
    WorkspaceObj &Default() { return *FWsList->front(); }

    HRESULT get_Version(QString *out) override
    {
        *out = QStringLiteral("3.6");
        return S_OK;
    }
    HRESULT get_IniPath(QString *out) override
    {
        *out = FIniPath;
        return S_OK;
    }
    HRESULT put_IniPath(const QString &path) override
    {
        FIniPath = path;
        return S_OK;
    }
    HRESULT put_DefaultUser(const QString &) override { return S_OK; }
    HRESULT put_DefaultPassword(const QString &) override { return S_OK; }
    HRESULT get_LoginTimeout(int16_t *out) override
    {
        *out = FLoginTimeout;
        return S_OK;
    }
    HRESULT put_LoginTimeout(int16_t s) override
    {
        FLoginTimeout = s;
        return S_OK;
    }
    // Append refuses the same object or a name already present. Delete skips the default
    // workspace, which gives item-not-found.
    HRESULT get_Workspaces(IDaoWorkspaces **out) override
    {
        auto list = FWsList;
        auto load = [list]() {
            std::vector<ComPtr<IDaoWorkspace>> v;
            for (const auto &w : *list)
                v.push_back(ComPtr<IDaoWorkspace>(w.get()));
            return v;
        };
        auto append = [list](IDaoWorkspace *item) {
            auto *w = dynamic_cast<WorkspaceObj *>(item);
            if (!w)
                ThrowJet(kErrInvalidArgument);
            for (const auto &o : *list)
                if (o.get() == w || SameName(o->FName, w->FName))
                    ThrowJet(kErrNameExists);
            list->push_back(ComPtr<WorkspaceObj>(w));
        };
        auto del = [list](const QString &name) {
            for (size_t i = 1; i < list->size(); ++i)
                if (SameName((*list)[i]->FName, name)) {
                    list->erase(list->begin() + long(i));
                    return;
                }
            ThrowJet(kErrItemNotFound);
        };
        ComPtr<IDaoWorkspaces> c(new DynaColl<IDaoWorkspaces, IDaoWorkspace>(FErrors, "DAO.Workspaces", load,
                                                                             NameOf<IDaoWorkspace>, append, del));
        return Out(out, c.get());
    }
    // Made once; each load reflects the records on the list at that moment.
    HRESULT get_Errors(IDaoErrors **out) override
    {
        if (!FErrorsColl) {
            ErrorListPtr e = FErrors;
            auto load = [e]() {
                std::vector<ComPtr<IDaoError>> v;
                for (const ErrorRecord &r : e->Items())
                    v.push_back(ComPtr<IDaoError>(new ErrorObj(e, r)));
                return v;
            };
            FErrorsColl = ComPtr<IDaoErrors>(new Coll<IDaoErrors, IDaoError>(FErrors, "DAO.Errors", load, ErrorName));
        }
        return Out(out, FErrorsColl.get());
    }
    HRESULT get_SystemDB(QString *out) override
    {
        *out = FSystemDB;
        return S_OK;
    }
    HRESULT put_SystemDB(const QString &path) override
    {
        FSystemDB = path;
        return S_OK;
    }
    HRESULT Idle(const Variant &) override { return S_OK; }
    // Refuses an existing destination, opens the source exclusive and read-only, and writes the
    // copy with SQLite's VACUUM INTO. dstName is bound as UTF-16 with a byte length of twice its
    // size.
    HRESULT CompactDatabase(const QString &srcName, const QString &dstName, const Variant &, const Variant &,
                            const Variant &) override
    {
        return Run([&] {
            if (QFileInfo::exists(dstName))
                ThrowJet(kErrDatabaseExists);
            Connection c;
            c.Open(srcName, true, true);
            Statement s(c, QStringLiteral("VACUUM INTO ?1"));
            sqlite3_bind_text16(s, 1, dstName.utf16(), int(dstName.size() * 2), SQLITE_TRANSIENT);
            c.Check(sqlite3_step(s));
        });
    }
    // Runs integrity_check and raises cannot-open-database unless the first row reads "ok". The
    // file is not changed.
    HRESULT RepairDatabase(const QString &name) override
    {
        return Run([&] {
            Connection c;
            c.Open(name, true, false);
            Statement s(c, QStringLiteral("PRAGMA integrity_check"));
            if (sqlite3_step(s) != SQLITE_ROW
                || QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) != QLatin1String("ok"))
                ThrowJet(kErrCannotOpenDatabase, {name});
        });
    }
    HRESULT RegisterDatabase(const QString &, const QString &, int16_t, const QString &) override { return NotSupported(); }
    // The new workspace is not in Workspaces until it is appended.
    HRESULT CreateWorkspace(const QString &name, const QString &userName, const QString &, IDaoWorkspace **out) override
    {
        return Run([&] {
            ComPtr<IDaoWorkspace> w(new WorkspaceObj(FErrors, name, userName));
            Out(out, w.get());
        });
    }
    HRESULT OpenDatabase(const QString &name, const Variant &exclusive, const Variant &readOnly, const Variant &connect,
                         IDaoDatabase **out) override
    {
        return Default().OpenDb(name, exclusive, readOnly, connect, out);
    }
    HRESULT CreateDatabase(const QString &name, const QString &connect, const Variant &option, IDaoDatabase **out) override
    {
        return Default().CreateDb(name, connect, option, out);
    }
    // FreeLocks, SetDefaultWorkspace and SetDataAccessOption succeed without doing anything.
    HRESULT FreeLocks() override { return S_OK; }
    HRESULT BeginTrans() override { return Default().BeginTrans(); }
    HRESULT CommitTrans(int32_t options) override { return Default().CommitTrans(options); }
    HRESULT Rollback() override { return Default().Rollback(); }
    HRESULT SetDefaultWorkspace(const QString &, const QString &) override { return S_OK; }
    HRESULT SetDataAccessOption(int16_t, const Variant &) override { return S_OK; }
    // ISAMStats always reports 0.
    HRESULT ISAMStats(int32_t, const Variant &, int32_t *out) override
    {
        *out = 0;
        return S_OK;
    }

private:
    // Shared with the Workspaces collections; index 0 is the default workspace.
    std::shared_ptr<std::vector<ComPtr<WorkspaceObj>>> FWsList = std::make_shared<std::vector<ComPtr<WorkspaceObj>>>();
    ComPtr<IDaoErrors> FErrorsColl;
    QString FIniPath;
    QString FSystemDB;
    int16_t FLoginTimeout = 20;
};

}  // namespace

}  // namespace daoengine

// Returns a new engine holding the caller's single reference; a null out pointer gives E_POINTER.
HRESULT CreateDaoDBEngine(IDaoDBEngine **out)
{
    if (!out)
        return E_POINTER;
    *out = new daoengine::EngineObj();
    (*out)->AddRef();
    return S_OK;
}
