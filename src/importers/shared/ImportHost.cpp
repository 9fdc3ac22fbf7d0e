#include "importers/shared/ImportHost.h"

namespace {

TImportHost *Host = nullptr;

} // namespace

TImportHost *ImportHost()
{
    return Host;
}

void SetImportHost(TImportHost *host)
{
    Host = host;
}
