#include "importers/JetImporters.h"

#include "importers/F_AllMyMovies.h"
#include "importers/F_ExtremeMovieManager5.h"
#include "importers/F_MovieLibrary.h"
#include "importers/shared/ImporterTable.h"

void RegisterJetImporters(TImporterTable *table)
{
    TImporterTable &t = table ? *table : TImporterTable::Program();
    t.SetLauncher(3, ImporterLauncher<TfrmExtemeMovieManager5>());
    t.SetLauncher(6, ImporterLauncher<TfrmMovieLibrary>());
    t.SetLauncher(8, ImporterLauncher<TfrmAllMyMovies>());
}
