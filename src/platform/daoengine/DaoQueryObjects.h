// Query definitions (QueryDef, Parameter) and the running of Jet action
// statements (Execute).
//
// May call: DaoObjectBase, DaoCatalog, DaoDdl, DaoLinks, DaoStorage, DaoSql,
// DaoRecordsetObjects (QueryDef.OpenRecordset), DaoErrors, platform/ole.
#pragma once

#include "platform/daoengine/DaoObjectBase.h"

namespace daoengine::objects {

// A query definition; a stored one is saved in the catalogue whenever its
// name or SQL changes.
ComPtr<IDaoQueryDef> MakeQueryDef(const DbCtxPtr &ctx, const QString &name, const QString &sql, bool stored);
// CreateQueryDef with a name: the new definition, saved at once.
ComPtr<IDaoQueryDef> CreateStoredQueryDef(const DbCtxPtr &ctx, const QString &name, const QString &sql);
// Appending to QueryDefs: saves a temporary definition under its name.
void AppendQueryDef(const DbCtxPtr &ctx, IDaoQueryDef *item);

// Runs one Jet action statement; returns the number of rows affected.
int32_t ExecuteJet(const DbCtxPtr &ctx, const QString &jet, const std::vector<Variant> &params = {});

}  // namespace daoengine::objects
