// The Index object of the engine's DAO objects: an index of a table in the
// catalogue, or a new index definition with its field list. Internal to
// the table objects (DaoTableObjects.cpp).
//
// May call: DaoFieldObject, DaoObjectBase, DaoCatalog, DaoErrors,
// platform/ole.
#pragma once

#include "platform/daoengine/DaoFieldObject.h"
#include "platform/daoengine/DaoObjectBase.h"

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace daoengine::objects {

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

}  // namespace daoengine::objects
