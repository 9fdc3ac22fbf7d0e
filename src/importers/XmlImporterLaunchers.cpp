#include "importers/XmlImporterLaunchers.h"

#include "importers/F_DVDProfiler2.h"
#include "importers/F_DVDProfiler3.h"
#include "importers/F_MovieCollector.h"
#include "importers/shared/ImporterTable.h"

void RegisterXmlImporterLaunchers(TImporterTable &table)
{
    table.SetLauncher(1, ImporterLauncher<TfrmMovieCollector>());
    table.SetLauncher(2, ImporterLauncher<TfrmDVDProfiler2>());
    table.SetLauncher(5, ImporterLauncher<TfrmDVDProfiler3>());
}
