#include "importers/CsvImporters.h"

#include "app/ImporterTable.h"
#include "importers/F_AntMovieCatalog.h"
#include "importers/F_DVDCollector1.h"

void RegisterCsvImporters()
{
    TImporterTable::Program().SetLauncher(4, ModalLauncher<TfrmDVDCollector1>());
    TImporterTable::Program().SetLauncher(7, ModalLauncher<TfrmAntMovieCatalog>());
}
