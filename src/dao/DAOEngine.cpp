// The engine factory, the provider registry and the engine wrapper.
// May call: platform/daoengine (CreateDaoDBEngine), the DAO call frame.
//
// Factory state machine (process-wide):
//   version 0 (none chosen) --first successful attempt N--> version N
//   version N --every later CreateDAOEngine--> the provider of N only
//   an attempt run in which all of 3, 2, 1 fail leaves version 0.
#include "dao/DAOInternal.h"

#include <map>

namespace {

std::map<uint8_t, DAOEngineProvider> &Providers()
{
    static std::map<uint8_t, DAOEngineProvider> providers;
    return providers;
}

uint8_t CurrentVersion = 0;

// The silent failure of a missing provider while the factory tries versions.
class ESilentEngineFailure : public Exception
{
public:
    ESilentEngineFailure() : Exception(QString()) {}
};

// Steps 3 and 4 of the engine constructor, inside one frame.
ComPtr<IDispatch> MakeEngine(bool priv, bool raiseSilent)
{
    ComPtr<IDispatch> engine;
    EnterDAOCall();
    try {
        auto it = Providers().find(CurrentVersion);
        if (it == Providers().end() || !it->second) {
            if (raiseSilent)
                throw ESilentEngineFailure();
            throw EDAOError(nullptr, REGDB_E_CLASSNOTREG, QStringLiteral("DAO.CreateEngineFactory"));
        }
        const HRESULT hr = it->second(priv, engine);
        if (Failed(hr) || !engine)
            throw EDAOError(nullptr, Failed(hr) ? hr : E_POINTER, QStringLiteral("DAO.CreateEngine"));
    } catch (...) {
        LeaveDAOCall();
        throw;
    }
    LeaveDAOCall();
    return engine;
}

} // namespace

void RegisterDAOEngineProvider(uint8_t version, DAOEngineProvider provider)
{
    if (provider)
        Providers()[version] = std::move(provider);
    else
        Providers().erase(version);
}

void UnregisterDAOEngineProvider(uint8_t version)
{
    Providers().erase(version);
}

bool HasDAOEngineProvider(uint8_t version)
{
    return Providers().count(version) != 0;
}

void ResetDAOEngineFactory()
{
    Providers().clear();
    CurrentVersion = 0;
}

uint8_t GetDAOVersion()
{
    return CurrentVersion;
}

// ---------------------------------------------------------------------------

DAOLocalEngine::DAOLocalEngine(bool priv, bool raiseSilent) : DAODBEngine(MakeEngine(priv, raiseSilent).get(), nullptr)
{
}

std::unique_ptr<DAOLocalEngine> CreateDAOEngine(bool Private)
{
    if (CurrentVersion != 0)
        return std::make_unique<DAOLocalEngine>(Private, false);
    for (uint8_t version : {uint8_t(3), uint8_t(2), uint8_t(1)}) {
        try {
            CurrentVersion = version;
            return std::make_unique<DAOLocalEngine>(Private, true);
        } catch (...) {
            // each attempt's failure is discarded; the next version is tried
        }
    }
    CurrentVersion = 0;
    throw EDAOError(nullptr, 0, QStringLiteral("DAO.CreateEngineFactory"));
}

std::unique_ptr<DAOLocalEngine> CreateDefaultDAOEngine()
{
    return CreateDAOEngine(false);
}

// ---------------------------------------------------------------------------

DAODBEngine::~DAODBEngine()
{
    FWorkspaces.reset();
    FErrors.reset();
}

WideString DAODBEngine::Version() const { return Get("DAODBEngine.GetVersion", &Intf::get_Version); }
WideString DAODBEngine::IniPath() const { return Get("DAODBEngine.GetIniPath", &Intf::get_IniPath); }
void DAODBEngine::SetIniPath(const WideString &value) { Put("DAODBEngine.SetIniPath", &Intf::put_IniPath, value); }
void DAODBEngine::SetDefaultUser(const WideString &value)
{
    Put("DAODBEngine.SetDefaultUser", &Intf::put_DefaultUser, value);
}
void DAODBEngine::SetDefaultPassword(const WideString &value)
{
    Put("DAODBEngine.SetDefaultPassword", &Intf::put_DefaultPassword, value);
}
int16_t DAODBEngine::LoginTimeout() const { return Get("DAODBEngine.GetLoginTimeout", &Intf::get_LoginTimeout); }
void DAODBEngine::SetLoginTimeout(int16_t value)
{
    Put("DAODBEngine.SetLoginTimeout", &Intf::put_LoginTimeout, value);
}
DAOWorkspaces *DAODBEngine::Workspaces()
{
    return Kept(FWorkspaces, "DAODBEngine.GetWorkspaces", &Intf::get_Workspaces);
}
DAOErrors *DAODBEngine::Errors() { return Kept(FErrors, "DAODBEngine.GetErrors", &Intf::get_Errors); }
WideString DAODBEngine::SystemDB() const { return Get("DAODBEngine.GetSystemDB", &Intf::get_SystemDB); }
void DAODBEngine::SetSystemDB(const WideString &value) { Put("DAODBEngine.SetSystemDB", &Intf::put_SystemDB, value); }

void DAODBEngine::Idle(const Variant &optAction)
{
    Call<Intf>("DAODBEngine.Idle", [&](Intf *e) { return e->Idle(optAction.ToOleArgument()); });
}

void DAODBEngine::CompactDatabase(const WideString &SrcName, const WideString &DstName, const Variant &optDstConnect,
                                  const Variant &optOptions, const Variant &optSrcConnect)
{
    Call<Intf>("DAODBEngine.CompactDatabase", [&](Intf *e) {
        return e->CompactDatabase(SrcName, DstName, optDstConnect.ToOleArgument(), optOptions.ToOleArgument(),
                                  optSrcConnect.ToOleArgument());
    });
}

void DAODBEngine::RepairDatabase(const WideString &Name)
{
    Put("DAODBEngine.RepairDatabase", &Intf::RepairDatabase, Name);
}

void DAODBEngine::RegisterDatabase(const WideString &Dsn, const WideString &Driver, bool Silent,
                                   const WideString &Attributes)
{
    Call<Intf>("DAODBEngine.RegisterDatabase", [&](Intf *e) {
        return e->RegisterDatabase(Dsn, Driver, Silent ? int16_t(-1) : int16_t(0), Attributes);
    });
}

std::unique_ptr<DAOWorkspace> DAODBEngine::CreateWorkspace(const WideString &Name, const WideString &UserName,
                                                           const WideString &Password)
{
    return NewWrapper<DAOWorkspace, Intf>("DAODBEngine.CreateWorkspace", [&](Intf *e, IDaoWorkspace **out) {
        return e->CreateWorkspace(Name, UserName, Password, out);
    });
}

std::unique_ptr<DAODatabase> DAODBEngine::OpenDatabase(const WideString &Name, const Variant &optExclusive,
                                                       const Variant &optReadOnly, const Variant &optConnect)
{
    return NewWrapper<DAODatabase, Intf>("DAODBEngine.OpenDatabase", [&](Intf *e, IDaoDatabase **out) {
        return e->OpenDatabase(Name, optExclusive.ToOleArgument(), optReadOnly.ToOleArgument(),
                               optConnect.ToOleArgument(), out);
    });
}

std::unique_ptr<DAODatabase> DAODBEngine::CreateDatabase(const WideString &Name, const WideString &Connect,
                                                         const Variant &optOption)
{
    return NewWrapper<DAODatabase, Intf>("DAODBEngine.CreateDatabase", [&](Intf *e, IDaoDatabase **out) {
        return e->CreateDatabase(Name, Connect, optOption.ToOleArgument(), out);
    });
}

void DAODBEngine::FreeLocks() { Call<Intf>("DAODBEngine.FreeLocks", [](Intf *e) { return e->FreeLocks(); }); }
void DAODBEngine::BeginTrans() { Call<Intf>("DAODBEngine.BeginTrans", [](Intf *e) { return e->BeginTrans(); }); }
void DAODBEngine::CommitTrans()
{
    Call<Intf>("DAODBEngine.CommitTrans", [](Intf *e) { return dao_detail::CommitTransByVersion(e); });
}
void DAODBEngine::Rollback() { Call<Intf>("DAODBEngine.Rollback", [](Intf *e) { return e->Rollback(); }); }

void DAODBEngine::SetDefaultWorkspace(const WideString &Name, const WideString &Password)
{
    Call<Intf>("DAODBEngine.SetDefaultWorkspace", [&](Intf *e) { return e->SetDefaultWorkspace(Name, Password); });
}

void DAODBEngine::SetDataAccessOption(int16_t Option, const Variant &Value)
{
    Call<Intf>("DAODBEngine.SetDataAccessOption",
               [&](Intf *e) { return e->SetDataAccessOption(Option, Value.ToOleArgument()); });
}

int32_t DAODBEngine::ISAMStats(int32_t StatNum, const Variant &optReset)
{
    int32_t result = 0;
    Call<Intf>("DAODBEngine.ISAMStats",
               [&](Intf *e) { return e->ISAMStats(StatNum, optReset.ToOleArgument(), &result); });
    return result;
}

// ---------------------------------------------------------------------------

int32_t DAOError::Number() const { return Get("DAOError.GetNumber", &Intf::get_Number); }
WideString DAOError::Source() const { return Get("DAOError.GetSource", &Intf::get_Source); }
WideString DAOError::Description() const { return Get("DAOError.GetDescription", &Intf::get_Description); }
WideString DAOError::HelpFile() const { return Get("DAOError.GetHelpFile", &Intf::get_HelpFile); }
int32_t DAOError::HelpContext() const { return Get("DAOError.GetHelpContext", &Intf::get_HelpContext); }

std::unique_ptr<DAOError> DAOErrors::GetItem(const Variant &Item)
{
    return NewWrapper<DAOError, Intf>("DAOErrors.GetItem",
                                      [&](Intf *c, IDaoError **out) { return c->get_Item(Item.ToOleArgument(), out); });
}
