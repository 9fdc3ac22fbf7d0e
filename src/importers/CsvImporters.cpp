#include "importers/CsvImporters.h"

#include "importers/F_AntMovieCatalog.h"
#include "importers/F_DVDCollector1.h"
#include "importers/shared/ImporterTable.h"

void RegisterCsvImporters(TImporterTable &table)
{
    table.SetLauncher(4, ImporterLauncher<TfrmDVDCollector1>());
    table.SetLauncher(7, ImporterLauncher<TfrmAntMovieCatalog>());
}
