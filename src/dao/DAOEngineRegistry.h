// The registry of engine providers, in place of COM class factories.
//
// A provider stands for the class factory of one DAO version (1 = 3.0,
// 2 = 3.5, 3 = 3.6). The engine factory (CreateDAOEngine in DAO3x.h) looks
// the provider of the chosen version up:
//   - no provider registered      -> the class factory is missing
//                                    (REGDB_E_CLASSNOTREG)
//   - provider returns HRESULT<0  -> the factory refuses to create the engine
//   - provider returns an engine  -> the new DBEngine object
// The program registers the real engine once at start-up
// (RegisterStandardDAOEngines); tests register fakes.
#pragma once

#include "platform/ole/HResult.h"
#include "platform/ole/Unknown.h"

#include <QString>

#include <cstdint>
#include <functional>

// Creates a DBEngine object; priv asks for a private engine (one that does
// not share its state with other engines of the process).
using DAOEngineProvider = std::function<HRESULT(bool priv, ComPtr<IDispatch> &engine)>;

// Registers (or, with an empty provider, removes) the provider of a version.
void RegisterDAOEngineProvider(uint8_t version, DAOEngineProvider provider);
void UnregisterDAOEngineProvider(uint8_t version);
bool HasDAOEngineProvider(uint8_t version);

// Start-up: registers the real engine of platform/daoengine as version 3
// ("3.6"). Called once by the program before the first engine is made.
void RegisterStandardDAOEngines();

// For tests: forgets the chosen version (as if no engine had been made yet)
// and removes every provider.
void ResetDAOEngineFactory();
