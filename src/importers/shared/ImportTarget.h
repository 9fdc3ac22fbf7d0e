// The target of the running Import command, as the importers reach it: the
// DAO engine DBEngine and the target database DB, opened exclusively on it.
//
// The main window's Import command sets both (engine first), runs the chosen
// importer window and frees both afterwards (DB before DBEngine); outside an
// Import command both are null. The importer windows write through DB and
// open their Jet sources as second databases on DBEngine.
#pragma once

class DAOLocalEngine;
class DAODatabase;

extern DAOLocalEngine *DBEngine;
extern DAODatabase *DB;
