// Launchers of the comma-separated importers: Ant Movie Catalog (7) and
// DVD Collector v1 (4, reached by its number only: the table has no list
// text for it), set in the registration table.
#pragma once

class TImporterTable;

void RegisterCsvImporters(TImporterTable &table);
