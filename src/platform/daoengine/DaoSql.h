// Jet SQL on an open database: the translator gets the database's tables
// and stored queries (JetSqlSchema), so names resolve as Jet resolves them,
// stored queries can be used by name and results are typed as in Jet; and
// the tables of other databases that IN names (DaoLinks.h).
//
// May call: DaoCatalog, DaoLinks, DaoStorage, JetSql, platform/ole.
#pragma once

#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/JetSql.h"

#include <vector>

namespace daoengine {

// Translates one Jet statement with the names of `db`. Never throws.
JetSqlResult TranslateForDb(DbState &db, const QString &jet);

// The values of a statement's parameters as bound: each converted to its
// declared type (3421 when it cannot be); 3061 when fewer values than
// parameters are given.
std::vector<Variant> ParameterValues(const JetSqlResult &r, const std::vector<Variant> &values);

}  // namespace daoengine
