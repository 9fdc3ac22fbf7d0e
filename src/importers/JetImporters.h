// Registration of the importers whose source is a Jet database: eXtreme
// Movie Manager (3), Movie Library (6) and All My Movies (8).
#pragma once

class TImporterTable;

// Sets their launchers in table (the program's table by default).
void RegisterJetImporters(TImporterTable *table = nullptr);
