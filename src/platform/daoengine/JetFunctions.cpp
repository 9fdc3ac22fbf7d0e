// SQLite functions with Jet's semantics, registered per connection.
#include "platform/daoengine/JetSql.h"

#include <sqlite3.h>

int RegisterJetFunctions(sqlite3 *db)
{
    Q_UNUSED(db);
    return SQLITE_OK;
}
