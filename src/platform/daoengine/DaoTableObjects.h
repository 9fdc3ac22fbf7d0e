// Table definitions and what they are made of: TableDef, Field (of a
// table, a new definition, an index or relation list, or a recordset's
// row) and Index objects.
//
// May call: DaoObjectBase, DaoCursor (a recordset's fields), DaoCatalog,
// DaoRecordsetObjects (TableDef.OpenRecordset), DaoErrors, platform/ole.
#pragma once

#include "platform/daoengine/DaoObjectBase.h"

namespace daoengine {
class Cursor;
}

namespace daoengine::objects {

// Field `index` of a recordset's current row; invalid once the cursor is gone.
ComPtr<IDaoField> MakeRecordsetField(const ErrorListPtr &e, const std::shared_ptr<Cursor> &cursor, int index);
// Index `name` of table `table` in the catalogue.
ComPtr<IDaoIndex> MakeTableIndex(const ErrorListPtr &e, const DbStatePtr &db, const QString &table,
                                 const QString &name);

// A table of the catalogue, or (attached = false) a new definition.
ComPtr<IDaoTableDef> MakeTableDef(const DbCtxPtr &ctx, const QString &name, bool attached);
// A new definition of a linked table (CreateTableDef with a Connect).
ComPtr<IDaoTableDef> MakeLinkDef(const DbCtxPtr &ctx, const QString &name, const QString &sourceTable,
                                 const QString &connect);
// Appending to TableDefs: creates the table with its fields and indexes.
void AppendTableDef(IDaoTableDef *item);

// The field list of a new index or relation definition: the collection
// (Append, Delete) and what it holds now, as (name, foreign name) pairs.
struct DetachedFields {
    ComPtr<IDaoFields> collection;
    std::function<std::vector<std::pair<QString, QString>>()> read;
};
DetachedFields MakeDetachedFields(const ErrorListPtr &e, const std::vector<std::pair<QString, QString>> &fields);
// A new field (CreateField).
ComPtr<IDaoField> NewDetachedField(const ErrorListPtr &e, const Variant &name, const Variant &type, const Variant &size);

}  // namespace daoengine::objects
