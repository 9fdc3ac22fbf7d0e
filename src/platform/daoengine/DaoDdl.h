// Jet's data-definition statements (CREATE TABLE, CREATE INDEX, DROP TABLE,
// DROP INDEX, ALTER TABLE) carried out on the catalogue, each all or
// nothing.
//
// May call: DaoCatalog, DaoRules (relations), DaoErrors.
#pragma once

#include "platform/daoengine/DaoCatalog.h"

namespace daoengine {

// Runs one statement as the SQL translator passes it on (Jet's tokens with
// names in double quotes). Throws JetFailure (3290 and kin for syntax).
void ExecuteJetDdl(DbState &db, const QString &ddl);

}  // namespace daoengine
