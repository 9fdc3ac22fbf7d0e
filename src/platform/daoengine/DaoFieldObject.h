// The Field object of the engine's DAO objects: a column definition (new,
// or of a table in the catalogue), a field of a recordset's current row, or
// an entry of an index's or relation's field list; and the collection of
// the fields of a new table, index or relation. Internal to the table
// objects (DaoTableObjects.cpp, DaoIndexObject.h).
//
// May call: DaoObjectBase, DaoCursor, DaoCatalog, DaoSystemTables, DaoErrors,
// platform/ole.
#pragma once

#include "platform/daoengine/DaoCursor.h"
#include "platform/daoengine/DaoObjectBase.h"
#include "platform/daoengine/DaoSystemTables.h"

#include <functional>
#include <memory>
#include <vector>

namespace daoengine::objects {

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

inline ComPtr<IDaoField> NewField(const ErrorListPtr &e, const Variant &name, const Variant &type, const Variant &size)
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

}  // namespace daoengine::objects
