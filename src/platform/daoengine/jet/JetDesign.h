// JetDesign: changes of the design of a Jet 4 file's user tables, written
// into the file as the writer writes rows (JetPageFile: in place, under the
// journal at the commit): the table definitions, their usage maps and index
// trees, and the catalog's rows (MSysObjects, MSysRelationships) with their
// indexes.
//
// May call: JetDatabase, JetDefinition, JetCreateTable (the layout of a new
// table's definition), JetTableRows, JetIndexTree, JetUsageMap, JetRowPage.
// The operations are written a concern to a file (JetDesignSupport.h
// lists them).
//
// Each function checks what it can before it changes a page; a failure after
// that leaves pages half changed, for the caller to roll back to a mark made
// before (JetDatabase::mark). *fault tells refusals the user caused (Value,
// Duplicate: a unique index over rows that repeat a key) from damage.
//
//   createTable  a definition page (and its continuations), a page of its
//                usage maps (used, free, a used and a free map per long
//                value column, one per index holding its root), an empty
//                root leaf per index; its MSysObjects row (Type 1, in the
//                Tables container, Flags 0, DateCreate and DateUpdate now)
//   dropTable    every page of the table (data, long values, index trees,
//                map pages its maps name, its definition pages) back to the
//                file's free pages, its map rows deleted (a page of map rows
//                left empty freed too), its MSysObjects row deleted
//   renameTable  the MSysObjects row's Name, the MSysRelationships rows'
//                table names
//   addIndex     a physical index (a new tree, its root and map row) and a
//                logical index named so; the tree filled from the rows
//                (refused when a unique index would hold a key twice)
//   dropIndex    the logical index; its tree too when no other logical
//                index (a relationship's) uses it
//   changeColumns  the columns become those given (each with the position of
//                the column it comes from, or -1): removals, additions and
//                renames change the definition only (rows written before
//                keep their bytes: a column they lack reads Null); a column
//                whose type or size changes has every row rewritten in the
//                new layout (values converted by the caller's function) and
//                the trees over it filled again
//   addLink / dropLink / renameLink  a linked table: its MSysObjects row
//                (Type 6, in the Tables container, Id after the greatest
//                Id of the objects that are no tables, Flags 0, Database
//                the other file's path, ForeignName the table's name there,
//                Connect what the connect string holds besides DATABASE=,
//                Null when nothing); links reads them back
//   editProperties  the design properties of a table and its columns (the
//                LvProp of its MSysObjects row) as the caller's function
//                leaves them: Null when none is left
//   addRelation / dropRelation  the MSysRelationships rows and the
//                relationship's MSysObjects row (Type 8, in the
//                Relationships container); an enforced relationship also
//                gets its logical index on each table (the foreign table's on
//                a plain index of the same columns, or a tree of its own)
#pragma once

#include "platform/daoengine/jet/JetCreate.h"
#include "platform/daoengine/jet/JetFault.h"
#include "platform/ole/Variant.h"

#include <QString>

#include <functional>
#include <vector>

class JetDatabase;
struct JetPropertySets;

namespace jetdesign {

struct Result {
    bool ok = true;
    JetFault fault = JetFault::None;
    QString why;
};

Result createTable(JetDatabase &db, const JetNewTable &table);
Result dropTable(JetDatabase &db, const QString &table);
Result renameTable(JetDatabase &db, const QString &table, const QString &name);
Result addIndex(JetDatabase &db, const QString &table, const JetNewIndex &index);
Result dropIndex(JetDatabase &db, const QString &table, const QString &index);
Result renameIndex(JetDatabase &db, const QString &table, const QString &index, const QString &name);

// A value of the old column converted for the new one; throws to refuse.
using Convert = std::function<Variant(size_t newColumn, const Variant &old)>;
Result changeColumns(JetDatabase &db, const QString &table, const QList<JetNewColumn> &columns,
                     const std::vector<int> &from, const Convert &convert);

// A linked table as the catalog keeps it.
struct JetLink {
    QString name;
    QString database;     // the other file's path
    QString foreignName;  // the table's name there
    QString connect;      // the connect string without DATABASE= ("" for none)
    double created = 0, updated = 0;  // OLE dates
};
Result addLink(JetDatabase &db, const JetLink &link);
Result dropLink(JetDatabase &db, const QString &name);
Result renameLink(JetDatabase &db, const QString &name, const QString &to);
// Every linked table of the catalog; false and *why when it cannot be read.
bool links(JetDatabase &db, std::vector<JetLink> *out, QString *why);

Result editProperties(JetDatabase &db, const QString &table, const std::function<void(JetPropertySets &)> &edit);

Result addRelation(JetDatabase &db, const JetNewRelation &relation);
Result dropRelation(JetDatabase &db, const QString &name);

}  // namespace jetdesign
