// Indexes and query definitions. May call: the DAO call frame.
#include "dao/DAOInternal.h"

DAOIndex::~DAOIndex() { FFields.reset(); }

WideString DAOIndex::Name() const { return Get("DAOIndex.GetName", &Intf::get_Name); }
void DAOIndex::SetName(const WideString &value) { Put("DAOIndex.SetName", &Intf::put_Name, value); }
bool DAOIndex::Foreign() const { return GetBool("DAOIndex.GetForeign", &Intf::get_Foreign); }
bool DAOIndex::Unique() const { return GetBool("DAOIndex.GetUnique", &Intf::get_Unique); }
void DAOIndex::SetUnique(bool value) { PutBool("DAOIndex.SetUnique", &Intf::put_Unique, value); }
bool DAOIndex::Clustered() const { return GetBool("DAOIndex.GetClustered", &Intf::get_Clustered); }
void DAOIndex::SetClustered(bool value) { PutBool("DAOIndex.SetClustered", &Intf::put_Clustered, value); }
bool DAOIndex::Required() const { return GetBool("DAOIndex.GetRequired", &Intf::get_Required); }
void DAOIndex::SetRequired(bool value) { PutBool("DAOIndex.SetRequired", &Intf::put_Required, value); }
bool DAOIndex::IgnoreNulls() const { return GetBool("DAOIndex.GetIgnoreNulls", &Intf::get_IgnoreNulls); }
void DAOIndex::SetIgnoreNulls(bool value) { PutBool("DAOIndex.SetIgnoreNulls", &Intf::put_IgnoreNulls, value); }
bool DAOIndex::Primary() const { return GetBool("DAOIndex.GetPrimary", &Intf::get_Primary); }
void DAOIndex::SetPrimary(bool value) { PutBool("DAOIndex.SetPrimary", &Intf::put_Primary, value); }
int32_t DAOIndex::DistinctCount() const { return Get("DAOIndex.GetDistinctCount", &Intf::get_DistinctCount); }

DAOIndexFields *DAOIndex::Fields()
{
    if (!FFields) {
        // The engine carries the list as a dispatch variant; it is wrapped
        // after the frame and kept only when it is one.
        const Variant list = Get("DAOIndex.GetFields", &Intf::get_Fields);
        FFields = CreateFromVariantDispatch<DAOIndexFields>(list, this);
    }
    return FFields.get();
}

void DAOIndex::SetFields(const DAOIndexFields &value)
{
    const Variant list = value.AsVariant().ToOleArgument();
    Call<Intf>("DAOIndex.SetFields", [&](Intf *i) { return i->put_Fields(list); });
}

std::unique_ptr<DAOField> DAOIndex::CreateField(const Variant &optName, const Variant &optType, const Variant &optSize)
{
    return NewWrapper<DAOField, Intf>("DAOIndex.CreateField", [&](Intf *i, IDaoField **out) {
        return i->CreateField(optName.ToOleArgument(), optType.ToOleArgument(), optSize.ToOleArgument(), out);
    });
}

std::unique_ptr<DAOProperty> DAOIndex::CreateProperty(const Variant &optName, const Variant &optType,
                                                      const Variant &optValue, const Variant &optDDL)
{
    return NewWrapper<DAOProperty, Intf>("DAOIndex.CreateProperty", [&](Intf *i, IDaoProperty **out) {
        return i->CreateProperty(optName.ToOleArgument(), optType.ToOleArgument(), optValue.ToOleArgument(),
                                 optDDL.ToOleArgument(), out);
    });
}

// ---------------------------------------------------------------------------

DAOQueryDef::~DAOQueryDef()
{
    FFields.reset();
    FParameters.reset();
}

Variant DAOQueryDef::DateCreated() const { return Get("DAOQueryDef.GetDateCreated", &Intf::get_DateCreated); }
Variant DAOQueryDef::LastUpdated() const { return Get("DAOQueryDef.GetLastUpdated", &Intf::get_LastUpdated); }
WideString DAOQueryDef::Name() const { return Get("DAOQueryDef.GetName", &Intf::get_Name); }
void DAOQueryDef::SetName(const WideString &value) { Put("DAOQueryDef.SetName", &Intf::put_Name, value); }
int16_t DAOQueryDef::ODBCTimeout() const { return Get("DAOQueryDef.GetODBCTimeout", &Intf::get_ODBCTimeout); }
void DAOQueryDef::SetODBCTimeout(int16_t value) { Put("DAOQueryDef.SetODBCTimeout", &Intf::put_ODBCTimeout, value); }
int16_t DAOQueryDef::Type_() const { return Get("DAOQueryDef.GetType", &Intf::get_Type); }
WideString DAOQueryDef::SQL() const { return Get("DAOQueryDef.GetSQL", &Intf::get_SQL); }
void DAOQueryDef::SetSQL(const WideString &value) { Put("DAOQueryDef.SetSQL", &Intf::put_SQL, value); }
bool DAOQueryDef::Updatable() const { return GetBool("DAOQueryDef.GetUpdatable", &Intf::get_Updatable); }
WideString DAOQueryDef::Connect() const { return Get("DAOQueryDef.GetConnect", &Intf::get_Connect); }
void DAOQueryDef::SetConnect(const WideString &value) { Put("DAOQueryDef.SetConnect", &Intf::put_Connect, value); }
bool DAOQueryDef::ReturnsRecords() const { return GetBool("DAOQueryDef.GetReturnsRecords", &Intf::get_ReturnsRecords); }
void DAOQueryDef::SetReturnsRecords(bool value)
{
    PutBool("DAOQueryDef.SetReturnsRecords", &Intf::put_ReturnsRecords, value);
}
int32_t DAOQueryDef::RecordsAffected() const
{
    return Get("DAOQueryDef.GetRecordsAffected", &Intf::get_RecordsAffected);
}
DAOFields *DAOQueryDef::Fields() { return Kept(FFields, "DAOQueryDef.GetFields", &Intf::get_Fields); }
DAOParameters *DAOQueryDef::Parameters()
{
    return Kept(FParameters, "DAOQueryDef.GetParameters", &Intf::get_Parameters);
}

void DAOQueryDef::Close() { Call<Intf>("DAOQueryDef.Close", [](Intf *q) { return q->Close(); }); }

std::unique_ptr<DAORecordset> DAOQueryDef::OpenRecordset(const Variant &optType, const Variant &optOptions)
{
    return NewWrapper<DAORecordset, Intf>("DAOQueryDef.OpenRecordset", [&](Intf *q, IDaoRecordset **out) {
        return q->OpenRecordset(optType.ToOleArgument(), optOptions.ToOleArgument(), out);
    });
}

std::unique_ptr<DAORecordset> DAOQueryDef::OpenRecordset_(const Variant &optType, const Variant &optOptions)
{
    return NewWrapper<DAORecordset, Intf>("DAOQueryDef._OpenRecordset", [&](Intf *q, IDaoRecordset **out) {
        return q->OpenRecordset_(optType.ToOleArgument(), optOptions.ToOleArgument(), out);
    });
}

std::unique_ptr<DAOQueryDef> DAOQueryDef::Copy_()
{
    return NewWrapper<DAOQueryDef, Intf>("DAOQueryDef._Copy", [](Intf *q, IDaoQueryDef **out) { return q->Copy(out); });
}

void DAOQueryDef::Execute(const Variant &optOptions)
{
    Call<Intf>("DAOQueryDef.Execute", [&](Intf *q) { return q->Execute(optOptions.ToOleArgument()); });
}

void DAOQueryDef::Compare(const DAOQueryDef &pQdef, int16_t *lps)
{
    // The other query stays referenced until the call has returned; a
    // missing result slot or query object is refused, never written through.
    const ComPtr<IDispatch> held(pQdef.OLEObject());
    Call<Intf>("DAOQueryDef.Compare", [&](Intf *q) -> HRESULT {
        auto *other = dynamic_cast<IDaoQueryDef *>(held.get());
        if (!other || !lps)
            return E_POINTER;
        return q->Compare(other, lps);
    });
}

std::unique_ptr<DAORecordset> DAOQueryDef::CreateDynaset(const Variant &optOptions, const Variant &optInconsistent)
{
    return NewWrapper<DAORecordset, Intf>("DAOQueryDef.CreateDynaset", [&](Intf *q, IDaoRecordset **out) {
        return q->CreateDynaset(optOptions.ToOleArgument(), optInconsistent.ToOleArgument(), out);
    });
}

std::unique_ptr<DAORecordset> DAOQueryDef::CreateSnapshot(const Variant &optOptions)
{
    return NewWrapper<DAORecordset, Intf>("DAOQueryDef.CreateSnapshot", [&](Intf *q, IDaoRecordset **out) {
        return q->CreateSnapshot(optOptions.ToOleArgument(), out);
    });
}

std::unique_ptr<DAORecordset> DAOQueryDef::ListParameters()
{
    return NewWrapper<DAORecordset, Intf>("DAOQueryDef.ListParameters",
                                          [](Intf *q, IDaoRecordset **out) { return q->ListParameters(out); });
}

std::unique_ptr<DAOProperty> DAOQueryDef::CreateProperty(const Variant &optName, const Variant &optType,
                                                         const Variant &optValue, const Variant &optDDL)
{
    return NewWrapper<DAOProperty, Intf>("DAOQueryDef.CreateProperty", [&](Intf *q, IDaoProperty **out) {
        return q->CreateProperty(optName.ToOleArgument(), optType.ToOleArgument(), optValue.ToOleArgument(),
                                 optDDL.ToOleArgument(), out);
    });
}
