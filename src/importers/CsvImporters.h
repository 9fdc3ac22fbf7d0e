// Start-up registration of the two comma-separated importers in the main
// window's registration table: Ant Movie Catalog (7) and DVD Collector v1
// (4, reached by its number only: the table has no list text for it).
#pragma once

void RegisterCsvImporters();
