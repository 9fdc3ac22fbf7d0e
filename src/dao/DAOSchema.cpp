// Table definitions, relations, users and groups. May call: the DAO call
// frame.
#include "dao/DAOInternal.h"

DAOTableDef::~DAOTableDef()
{
    FFields.reset();
    FIndexes.reset();
}

int32_t DAOTableDef::Attributes() const { return Get("DAOTableDef.GetAttributes", &Intf::get_Attributes); }
void DAOTableDef::SetAttributes(int32_t value) { Put("DAOTableDef.SetAttributes", &Intf::put_Attributes, value); }
WideString DAOTableDef::Connect() const { return Get("DAOTableDef.GetConnect", &Intf::get_Connect); }
void DAOTableDef::SetConnect(const WideString &value) { Put("DAOTableDef.SetConnect", &Intf::put_Connect, value); }
Variant DAOTableDef::DateCreated() const { return Get("DAOTableDef.GetDateCreated", &Intf::get_DateCreated); }
Variant DAOTableDef::LastUpdated() const { return Get("DAOTableDef.GetLastUpdated", &Intf::get_LastUpdated); }
WideString DAOTableDef::Name() const { return Get("DAOTableDef.GetName", &Intf::get_Name); }
void DAOTableDef::SetName(const WideString &value) { Put("DAOTableDef.SetName", &Intf::put_Name, value); }
WideString DAOTableDef::SourceTableName() const
{
    return Get("DAOTableDef.GetSourceTableName", &Intf::get_SourceTableName);
}
void DAOTableDef::SetSourceTableName(const WideString &value)
{
    Put("DAOTableDef.SetSourceTableName", &Intf::put_SourceTableName, value);
}
bool DAOTableDef::Updatable() const { return GetBool("DAOTableDef.GetUpdatable", &Intf::get_Updatable); }
WideString DAOTableDef::ValidationText() const
{
    return Get("DAOTableDef.GetValidationText", &Intf::get_ValidationText);
}
void DAOTableDef::SetValidationText(const WideString &value)
{
    Put("DAOTableDef.SetValidationText", &Intf::put_ValidationText, value);
}
WideString DAOTableDef::ValidationRule() const
{
    return Get("DAOTableDef.GetValidationRule", &Intf::get_ValidationRule);
}
void DAOTableDef::SetValidationRule(const WideString &value)
{
    Put("DAOTableDef.SetValidationRule", &Intf::put_ValidationRule, value);
}
int32_t DAOTableDef::RecordCount() const { return Get("DAOTableDef.GetRecordCount", &Intf::get_RecordCount); }
DAOFields *DAOTableDef::Fields() { return Kept(FFields, "DAOTableDef.GetFields", &Intf::get_Fields); }
DAOIndexes *DAOTableDef::Indexes() { return Kept(FIndexes, "DAOTableDef.GetIndexes", &Intf::get_Indexes); }
WideString DAOTableDef::ConflictTable() const { return Get("DAOTableDef.GetConflictTable", &Intf::get_ConflictTable); }

std::unique_ptr<DAORecordset> DAOTableDef::OpenRecordset(const Variant &optType, const Variant &optOptions)
{
    return NewWrapper<DAORecordset, Intf>("DAOTableDef.OpenRecordset", [&](Intf *t, IDaoRecordset **out) {
        return t->OpenRecordset(optType.ToOleArgument(), optOptions.ToOleArgument(), out);
    });
}

void DAOTableDef::RefreshLink() { Call<Intf>("DAOTableDef.RefreshLink", [](Intf *t) { return t->RefreshLink(); }); }

std::unique_ptr<DAOField> DAOTableDef::CreateField(const Variant &optName, const Variant &optType,
                                                   const Variant &optSize)
{
    return NewWrapper<DAOField, Intf>("DAOTableDef.CreateField", [&](Intf *t, IDaoField **out) {
        return t->CreateField(optName.ToOleArgument(), optType.ToOleArgument(), optSize.ToOleArgument(), out);
    });
}

std::unique_ptr<DAOIndex> DAOTableDef::CreateIndex(const Variant &optName)
{
    return NewWrapper<DAOIndex, Intf>("DAOTableDef.CreateIndex", [&](Intf *t, IDaoIndex **out) {
        return t->CreateIndex(optName.ToOleArgument(), out);
    });
}

std::unique_ptr<DAOProperty> DAOTableDef::CreateProperty(const Variant &optName, const Variant &optType,
                                                         const Variant &optValue, const Variant &optDDL)
{
    return NewWrapper<DAOProperty, Intf>("DAOTableDef.CreateProperty", [&](Intf *t, IDaoProperty **out) {
        return t->CreateProperty(optName.ToOleArgument(), optType.ToOleArgument(), optValue.ToOleArgument(),
                                 optDDL.ToOleArgument(), out);
    });
}

std::unique_ptr<DAOTableDef> DAOTableDefs::GetItem(const Variant &Item)
{
    return NewWrapper<DAOTableDef, Intf>(
        "DAOTableDefs.GetItem", [&](Intf *c, IDaoTableDef **out) { return c->get_Item(Item.ToOleArgument(), out); });
}

// ---------------------------------------------------------------------------

DAORelation::~DAORelation() { FFields.reset(); }

WideString DAORelation::Name() const { return Get("DAORelation.GetName", &Intf::get_Name); }
void DAORelation::SetName(const WideString &value) { Put("DAORelation.SetName", &Intf::put_Name, value); }
WideString DAORelation::Table() const { return Get("DAORelation.GetTable", &Intf::get_Table); }
void DAORelation::SetTable(const WideString &value) { Put("DAORelation.SetTable", &Intf::put_Table, value); }
WideString DAORelation::ForeignTable() const { return Get("DAORelation.GetForeignTable", &Intf::get_ForeignTable); }
void DAORelation::SetForeignTable(const WideString &value)
{
    Put("DAORelation.SetForeignTable", &Intf::put_ForeignTable, value);
}
int32_t DAORelation::Attributes() const { return Get("DAORelation.GetAttributes", &Intf::get_Attributes); }
void DAORelation::SetAttributes(int32_t value) { Put("DAORelation.SetAttributes", &Intf::put_Attributes, value); }
DAOFields *DAORelation::Fields() { return Kept(FFields, "DAORelation.GetFields", &Intf::get_Fields); }

std::unique_ptr<DAOField> DAORelation::CreateField(const Variant &optName, const Variant &optType,
                                                   const Variant &optSize)
{
    return NewWrapper<DAOField, Intf>("DAORelation.CreateField", [&](Intf *r, IDaoField **out) {
        return r->CreateField(optName.ToOleArgument(), optType.ToOleArgument(), optSize.ToOleArgument(), out);
    });
}

// ---------------------------------------------------------------------------

DAOUser::~DAOUser() { FGroups.reset(); }

WideString DAOUser::Name() const { return Get("DAOUser.GetName", &Intf::get_Name); }
void DAOUser::SetName(const WideString &value) { Put("DAOUser.SetName", &Intf::put_Name, value); }
void DAOUser::SetPID(const WideString &value) { Put("DAOUser.SetPID", &Intf::put_PID, value); }
void DAOUser::SetPassword(const WideString &value) { Put("DAOUser.SetPassword", &Intf::put_Password, value); }
DAOGroups *DAOUser::Groups() { return Kept(FGroups, "DAOUser.GetGroups", &Intf::get_Groups); }

void DAOUser::NewPassword(const WideString &bstrOld, const WideString &bstrNew)
{
    Call<Intf>("DAOUser.NewPassword", [&](Intf *u) { return u->NewPassword(bstrOld, bstrNew); });
}

std::unique_ptr<DAOGroup> DAOUser::CreateGroup(const Variant &optName, const Variant &optPID)
{
    return NewWrapper<DAOGroup, Intf>("DAOUser.CreateGroup", [&](Intf *u, IDaoGroup **out) {
        return u->CreateGroup(optName.ToOleArgument(), optPID.ToOleArgument(), out);
    });
}

DAOGroup::~DAOGroup() { FUsers.reset(); }

WideString DAOGroup::Name() const { return Get("DAOGroup.GetName", &Intf::get_Name); }
void DAOGroup::SetName(const WideString &value) { Put("DAOGroup.SetName", &Intf::put_Name, value); }
void DAOGroup::SetPID(const WideString &value) { Put("DAOGroup.SetPID", &Intf::put_PID, value); }
DAOUsers *DAOGroup::Users() { return Kept(FUsers, "DAOGroup.GetUsers", &Intf::get_Users); }

std::unique_ptr<DAOUser> DAOGroup::CreateUser(const Variant &optName, const Variant &optPID,
                                              const Variant &optPassword)
{
    return NewWrapper<DAOUser, Intf>("DAOGroup.CreateUser", [&](Intf *g, IDaoUser **out) {
        return g->CreateUser(optName.ToOleArgument(), optPID.ToOleArgument(), optPassword.ToOleArgument(), out);
    });
}
