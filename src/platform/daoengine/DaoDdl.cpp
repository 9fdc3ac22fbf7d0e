// Jet DDL on the catalogue (see DaoDdl.h).
#include "platform/daoengine/DaoDdl.h"

namespace daoengine {

void ExecuteJetDdl(DbState &, const QString &)
{
    ThrowJet(kErrNotSupported);
}

}  // namespace daoengine
