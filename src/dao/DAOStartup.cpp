// Start-up registration of the program's engine. May call:
// platform/daoengine (CreateDaoDBEngine), the provider registry.
#include "dao/DAOEngineRegistry.h"

#include "platform/daoengine/DaoInterfaces.h"

void RegisterStandardDAOEngines()
{
    RegisterDAOEngineProvider(3, [](bool, ComPtr<IDispatch> &engine) -> HRESULT {
        IDaoDBEngine *raw = nullptr;
        const HRESULT hr = CreateDaoDBEngine(&raw);
        const ComPtr<IDaoDBEngine> made = ComPtr<IDaoDBEngine>::adopt(raw);
        if (Succeeded(hr))
            engine = made.get();
        return hr;
    });
}
