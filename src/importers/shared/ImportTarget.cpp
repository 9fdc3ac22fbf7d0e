#include "importers/shared/ImportTarget.h"

DAOLocalEngine *DBEngine = nullptr;
DAODatabase *DB = nullptr;
