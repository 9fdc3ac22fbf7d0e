// The DAO call frame, the floating-point environment switch and the root
// wrapper classes. May call: platform/ole, platform/daoengine interfaces.
#include "dao/DAO3x.h"

#include <cfenv>

namespace {

// The two saved environments and the frame depth. Environment states:
//   depth 0: the program's environment is loaded; DaoEnv holds the engine's.
//   depth>0: the engine's environment is loaded; ProgramEnv holds the
//            program's, stored by the outermost EnterDAOCall.
struct FpuState {
    bool Initialised = false;
    int Depth = 0;
    fenv_t ProgramEnv;
    fenv_t DaoEnv;
};

FpuState &Fpu()
{
    static FpuState s;
    return s;
}

// Unit start: the engine starts from the environment the program has now,
// and the program runs on with floating-point exceptions masked.
void EnsureInitialised()
{
    FpuState &s = Fpu();
    if (s.Initialised)
        return;
    s.Initialised = true;
    feholdexcept(&s.ProgramEnv);
    s.DaoEnv = s.ProgramEnv;
}

const bool UnitInitialised = (EnsureInitialised(), true);

} // namespace

void EnterDAOCall()
{
    EnsureInitialised();
    FpuState &s = Fpu();
    if (s.Depth++ == 0) {
        fegetenv(&s.ProgramEnv);
        fesetenv(&s.DaoEnv);
    }
}

void LeaveDAOCall()
{
    FpuState &s = Fpu();
    if (s.Depth <= 0)
        return;  // unbalanced leave: nothing to restore
    if (--s.Depth == 0) {
        fegetenv(&s.DaoEnv);
        fesetenv(&s.ProgramEnv);
    }
}

int DAOCallDepth()
{
    (void)UnitInitialised;
    return Fpu().Depth;
}

// ---------------------------------------------------------------------------

EDAOError::EDAOError(const DAOBase *ctxt, HRESULT errCode, const QString &msg)
    : Exception(msg + QStringLiteral(" failed")), FErrorCode(errCode)
{
    (void)ctxt;
}

void dao_detail::RaiseDAOError(const DAOBase *self, HRESULT hr, const char *context)
{
    throw EDAOError(self, hr, QString::fromLatin1(context));
}

PSafeArray SafeArrayOfVariant(const Variant &V)
{
    return V.IsByteArray() ? V.RawBytes() : PSafeArray();
}

Variant VariantFromSafeArray(const PSafeArray &Slot)
{
    // A byte-array variant even for an empty bookmark.
    Variant v(Slot.isNull() ? QByteArray("") : Slot);
    return v;
}

// ---------------------------------------------------------------------------

DAOBase::DAOBase(IDispatch *oleObj, DAOBase *parent) : FParent(parent)
{
    EnterDAOCall();
    FOLEObject = oleObj;
    LeaveDAOCall();
}

DAOBase::~DAOBase()
{
    FUserData.reset();
    if (FOLEObject) {
        EnterDAOCall();
        try {
            FOLEObject.reset();
        } catch (...) {
            // Destroying a wrapper never raises because of the engine.
        }
        LeaveDAOCall();
    }
}

QObject *DAOBase::SetUserData(QObject *obj)
{
    if (obj == FUserData.get())
        return nullptr;
    QObject *previous = FUserData.release();
    FUserData.reset(obj);
    return previous;
}

Variant DAOBase::AsVariant() const
{
    EnterDAOCall();
    Variant v(FOLEObject.get());
    LeaveDAOCall();
    return v;
}

// ---------------------------------------------------------------------------

int16_t DAOCollection::Count() const
{
    return Get("DAOCollection.GetCount", &IDaoCollection::get_Count);
}

ComPtr<IUnknown> DAOCollection::NewEnum_() const
{
    IUnknown *raw = nullptr;
    try {
        Call<IDaoCollection>("DAOCollection._NewEnum", [&](IDaoCollection *c) { return c->NewEnum(&raw); });
    } catch (...) {
        if (raw)
            raw->Release();
        throw;
    }
    return ComPtr<IUnknown>::adopt(raw);
}

void DAOCollection::Refresh()
{
    Call<IDaoCollection>("DAOCollection.Refresh", [](IDaoCollection *c) { return c->Refresh(); });
}

void DAODynaCollection::Append(const DAOBase &Object)
{
    // The appended object stays referenced until the call has returned.
    const ComPtr<IDispatch> held(Object.OLEObject());
    Call<IDaoDynaCollection>("DAODynaCollection.Append",
                             [&](IDaoDynaCollection *c) { return c->Append(held.get()); });
}

void DAODynaCollection::Delete(const WideString &Name)
{
    Put("DAODynaCollection.Delete", &IDaoDynaCollection::Delete, Name);
}

DAODAO::~DAODAO() = default;

DAOProperties *DAODAO::Properties()
{
    return Kept(FProperties, "DAODAO.GetProperties", &IDaoObject::get_Properties);
}
