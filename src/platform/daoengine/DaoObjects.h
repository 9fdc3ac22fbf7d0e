// Object interfaces: DAO's objects (DaoInterfaces.h) implemented over the
// cursor, catalogue and storage layers. Every member turns a failure of the
// layers below into Jet's HRESULT and records it in the engine's Errors.
//
// May call: DaoCursor, DaoCatalog, DaoStorage, DaoErrors, JetSql,
// platform/ole.
#pragma once

#include "platform/daoengine/DaoErrors.h"
#include "platform/daoengine/DaoInterfaces.h"

#include <QString>

namespace daoengine {

// Opens a real Jet file (.mdb and kin) read-only. Installed by the Jet
// file reader; without one such files are refused with 3343.
using JetFileOpener = HRESULT (*)(const QString &path, bool exclusive, bool readOnly, const ErrorListPtr &errors,
                                  IDaoDatabase **out);
void SetJetFileOpener(JetFileOpener opener);
JetFileOpener GetJetFileOpener();

}  // namespace daoengine
