// Fields and properties. May call: the DAO call frame.
#include "dao/DAOInternal.h"

Variant DAOProperty::Value() const { return Get("DAOProperty.GetValue", &Intf::get_Value); }
void DAOProperty::SetValue(const Variant &value) { PutVariant("DAOProperty.SetValue", &Intf::put_Value, value); }
WideString DAOProperty::Name() const { return Get("DAOProperty.GetName", &Intf::get_Name); }
void DAOProperty::SetName(const WideString &value) { Put("DAOProperty.SetName", &Intf::put_Name, value); }
int16_t DAOProperty::Type_() const { return Get("DAOProperty.GetType", &Intf::get_Type); }
void DAOProperty::SetType_(int16_t value) { Put("DAOProperty.SetType", &Intf::put_Type, value); }
bool DAOProperty::Inherited_() const { return GetBool("DAOProperty.GetInherited", &Intf::get_Inherited); }

// ---------------------------------------------------------------------------

int32_t DAOField::CollatingOrder() const { return Get("DAOField.GetCollatingOrder", &Intf::get_CollatingOrder); }
int16_t DAOField::Type_() const { return Get("DAOField.GetType", &Intf::get_Type); }
void DAOField::SetType_(int16_t value) { Put("DAOField.SetType", &Intf::put_Type, value); }
WideString DAOField::Name() const { return Get("DAOField.GetName", &Intf::get_Name); }
void DAOField::SetName(const WideString &value) { Put("DAOField.SetName", &Intf::put_Name, value); }
int32_t DAOField::Size() const { return Get("DAOField.GetSize", &Intf::get_Size); }
void DAOField::SetSize(int32_t value) { Put("DAOField.SetSize", &Intf::put_Size, value); }
WideString DAOField::SourceField() const { return Get("DAOField.GetSourceField", &Intf::get_SourceField); }
WideString DAOField::SourceTable() const { return Get("DAOField.GetSourceTable", &Intf::get_SourceTable); }
Variant DAOField::Value() const { return Get("DAOField.GetValue", &Intf::get_Value); }
void DAOField::SetValue(const Variant &value) { PutVariant("DAOField.SetValue", &Intf::put_Value, value); }
int32_t DAOField::Attributes() const { return Get("DAOField.GetAttributes", &Intf::get_Attributes); }
void DAOField::SetAttributes(int32_t value) { Put("DAOField.SetAttributes", &Intf::put_Attributes, value); }
int16_t DAOField::OrdinalPosition() const { return Get("DAOField.GetOrdinalPosition", &Intf::get_OrdinalPosition); }
void DAOField::SetOrdinalPosition(int16_t value)
{
    Put("DAOField.SetOrdinalPosition", &Intf::put_OrdinalPosition, value);
}
WideString DAOField::ValidationText() const { return Get("DAOField.GetValidationText", &Intf::get_ValidationText); }
void DAOField::SetValidationText(const WideString &value)
{
    Put("DAOField.SetValidationText", &Intf::put_ValidationText, value);
}
bool DAOField::ValidateOnSet() const { return GetBool("DAOField.GetValidateOnSet", &Intf::get_ValidateOnSet); }
void DAOField::SetValidateOnSet(bool value) { PutBool("DAOField.SetValidateOnSet", &Intf::put_ValidateOnSet, value); }
WideString DAOField::ValidationRule() const { return Get("DAOField.GetValidationRule", &Intf::get_ValidationRule); }
void DAOField::SetValidationRule(const WideString &value)
{
    Put("DAOField.SetValidationRule", &Intf::put_ValidationRule, value);
}

WideString DAOField::DefaultValue() const
{
    WideString result;
    Call<Intf>("DAOField.GetDefaultValue", [&](Intf *f) -> HRESULT {
        if (GetDAOVersion() >= 2) {
            // Through a VARIANT: Null, Empty or a value without a text form
            // read as ''.
            Variant v;
            const HRESULT hr = f->get_DefaultValue(&v);
            if (Failed(hr))
                return hr;
            if (!v.IsEmptyOrNull()) {
                try {
                    result = v.ToString();
                } catch (const Exception &) {
                    result.clear();
                }
            }
            return hr;
        }
        auto *legacy = dynamic_cast<IDao30FieldDefault *>(f);
        return legacy ? legacy->get_DefaultValue(&result) : E_NOINTERFACE;
    });
    return result;
}

void DAOField::SetDefaultValue(const WideString &value)
{
    Call<Intf>("DAOField.SetDefaultValue", [&](Intf *f) -> HRESULT {
        if (GetDAOVersion() >= 2)
            return f->put_DefaultValue(Variant(value));
        auto *legacy = dynamic_cast<IDao30FieldDefault *>(f);
        return legacy ? legacy->put_DefaultValue(value) : E_NOINTERFACE;
    });
}

bool DAOField::Required() const { return GetBool("DAOField.GetRequired", &Intf::get_Required); }
void DAOField::SetRequired(bool value) { PutBool("DAOField.SetRequired", &Intf::put_Required, value); }
bool DAOField::AllowZeroLength() const { return GetBool("DAOField.GetAllowZeroLength", &Intf::get_AllowZeroLength); }
void DAOField::SetAllowZeroLength(bool value)
{
    PutBool("DAOField.SetAllowZeroLength", &Intf::put_AllowZeroLength, value);
}
bool DAOField::DataUpdatable() const { return GetBool("DAOField.GetDataUpdatable", &Intf::get_DataUpdatable); }
WideString DAOField::ForeignName() const { return Get("DAOField.GetForeignName", &Intf::get_ForeignName); }
void DAOField::SetForeignName(const WideString &value)
{
    Put("DAOField.SetForeignName", &Intf::put_ForeignName, value);
}
int16_t DAOField::CollectionIndex() const { return Get("DAOField.GetCollectionIndex", &Intf::get_CollectionIndex); }

void DAOField::AppendChunk(const Variant &Val) { PutVariant("DAOField.AppendChunk", &Intf::AppendChunk, Val); }

Variant DAOField::GetChunk(int32_t Offset, int32_t Bytes)
{
    Variant result;
    Call<Intf>("DAOField.GetChunk", [&](Intf *f) { return f->GetChunk(Offset, Bytes, &result); });
    return result;
}

int32_t DAOField::FieldSize() { return Get("DAOField.FieldSize", &Intf::FieldSize); }

std::unique_ptr<DAOProperty> DAOField::CreateProperty(const Variant &optName, const Variant &optType,
                                                      const Variant &optValue, const Variant &optDDL)
{
    return NewWrapper<DAOProperty, Intf>("DAOField.CreateProperty", [&](Intf *f, IDaoProperty **out) {
        return f->CreateProperty(optName.ToOleArgument(), optType.ToOleArgument(), optValue.ToOleArgument(),
                                 optDDL.ToOleArgument(), out);
    });
}

std::unique_ptr<DAOField> DAOFields::GetItem(const Variant &Item)
{
    return NewWrapper<DAOField, Intf>("DAOFields.GetItem",
                                      [&](Intf *c, IDaoField **out) { return c->get_Item(Item.ToOleArgument(), out); });
}
