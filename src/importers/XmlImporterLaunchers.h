// Launchers of the XML importers: Movie Collector v7 (1), DVD Profiler v2
// (2) and DVD Profiler v3 (5), set in the registration table.
#pragma once

class TImporterTable;

void RegisterXmlImporterLaunchers(TImporterTable &table);
