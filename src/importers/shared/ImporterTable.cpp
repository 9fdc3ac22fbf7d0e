#include "importers/shared/ImporterTable.h"

TImporterTable &TImporterTable::Program()
{
    static TImporterTable table({
        {1, QStringLiteral("Movie Collector v7"), {}},       // TfrmMovieCollector
        {2, QStringLiteral("DVD Profiler v2"), {}},          // TfrmDVDProfiler2
        {3, QStringLiteral("eXtreme Movie Manager v8"), {}}, // TfrmExtemeMovieManager5
        {4, QString(), {}},                                  // TfrmDVDCollector1: not offered
        {5, QStringLiteral("DVD Profiler v3"), {}},          // TfrmDVDProfiler3
        {6, QStringLiteral("Movie Library v1"), {}},         // TfrmMovieLibrary
        {7, QStringLiteral("Ant Movie Catalog"), {}},        // TfrmAntMovieCatalog
        {8, QStringLiteral("All My Movies v6"), {}},         // TfrmAllMyMovies
    });
    return table;
}

const TImporterEntry *TImporterTable::Find(int number) const
{
    for (const TImporterEntry &entry : FEntries)
        if (entry.Number == number)
            return &entry;
    return nullptr;
}

void TImporterTable::SetLauncher(int number, TImporterLauncher launcher)
{
    for (TImporterEntry &entry : FEntries)
        if (entry.Number == number)
            entry.Launcher = std::move(launcher);
}

bool TImporterTable::Launch(int number) const
{
    const TImporterEntry *entry = Find(number);
    if (!entry || !entry->Launcher)
        return false;
    entry->Launcher();
    return true;
}
