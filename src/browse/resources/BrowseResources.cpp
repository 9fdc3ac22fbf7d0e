#include "browse/resources/BrowseResources.h"

#include <QtGlobal>

static void RegisterBrowseImages() { Q_INIT_RESOURCE(BrowseImages); }

void EnsureBrowseResources()
{
    static const bool done = [] {
        RegisterBrowseImages();
        return true;
    }();
    (void)done;
}
