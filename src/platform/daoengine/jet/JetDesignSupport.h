// JetDesignSupport: what the design changes of JetDesign share, internal
// to them. The operations live a concern to a file: JetDesign.cpp the
// tables, JetDesignIndexes.cpp the indexes (and the index entries the
// relationships add), JetDesignColumns.cpp the columns,
// JetDesignRelations.cpp the relationships, JetDesignLinks.cpp the linked
// tables; JetDesignCatalog.cpp reads and writes the catalog's rows,
// JetDesignStorage.cpp the map rows, index pages and definitions they
// change.
//
// May call: as JetDesign.
#pragma once

#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetDefinition.h"
#include "platform/daoengine/jet/JetDesign.h"
#include "platform/daoengine/jet/JetTableDef.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

class JetPageFile;
class JetTableRows;

namespace jetdesign::support {

// Object types of the catalog (MSysObjects.Type).
constexpr int TableObject = 1;
constexpr int ContainerObject = 3;
constexpr int LinkedTableObject = 6;
constexpr int RelationshipObject = 8;

inline Result failed(JetFault fault, const QString &why) { return Result{false, fault, why}; }
inline Result done() { return Result{}; }
// The file's last error: Full when the file would grow too large, else Damaged.
Result fileFailed(JetPageFile &file);
// A page the file could not give (JetPageFile::pageError).
Result pageFailed(JetPageFile &file);

inline bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// ----------------------------------------------------------- the catalog

// A row of a system table, its values by column name.
struct Row {
    uint32_t dp = 0;
    std::vector<Variant> values;
};

// The value of the named column of a row (Null when the table has none).
Variant valueOf(const JetTableDef &def, const Row &r, const char *name);
void setValue(const JetTableDef &def, std::vector<Variant> &values, const char *name, const Variant &v);
// The rows of t that keep accepts.
bool rowsWhere(JetTableRows &t, const std::function<bool(const Row &)> &keep, std::vector<Row> *out, QString *why);
// The Id of the catalog's container of this name (Tables, Relationships).
bool containerId(JetDatabase &db, const char *name, int32_t *id, QString *why);
// Whether an object of the container (tables and queries in Tables) bears
// the name.
bool nameTaken(JetDatabase &db, int32_t parent, const QString &name, bool *taken, QString *why);
// The catalog row of the table whose definition is at tdef.
bool tableRow(JetDatabase &db, uint32_t tdef, Row *out, QString *why);
// The present moment as an OLE date.
Variant now();
// The Id of a new object that is no table (a relationship, a linked
// table): after the greatest such Id in the catalog (from 0x80000000 on),
// so no two objects share one.
bool nextObjectId(JetDatabase &db, int32_t *id, QString *why);
// The catalog row of the linked table of this name.
bool linkRow(JetDatabase &db, const QString &name, Row *out, bool *found, QString *why);
// A new object's catalog row: its Id, container, name and type, made and
// updated now, no flags.
std::vector<Variant> objectValues(JetTableRows &cat, int32_t id, int32_t parent, const QString &name, int type);
Result catalogInsert(JetDatabase &db, const std::vector<Variant> &values);

// ----------------------------------------------------------- pages

// A map row on a page of map rows: the page given when it has room, else a
// new one.
bool addMapRow(JetPageFile &file, uint32_t prefer, const QByteArray &row, uint32_t *dp, QString *why);
// The map pages a reference map row names.
std::vector<uint32_t> referencePages(JetPageFile &file, uint32_t dp);
// Deletes a map row; a page of map rows left without rows goes back too.
void deleteMapRow(JetPageFile &file, uint32_t dp, std::set<uint32_t> *freed);
// Gives the pages a change freed back to the file's free pages (never the
// file's first three); fileFailed when one cannot be.
Result releasePages(JetPageFile &file, const std::set<uint32_t> &pages);
// The pages of an index tree (its map's pages that are its index pages).
std::vector<uint32_t> treePages(JetPageFile &file, const JetPhysicalIndex &ix, uint32_t tdef);

// ----------------------------------------------------------- definitions

Result readRaw(JetDatabase &db, JetTableRows *rows, JetDefinition *raw, std::vector<uint32_t> *pages);
// The same for the user table of this name (refused when there is none).
Result readRaw(JetDatabase &db, const QString &table, JetTableRows **rows, JetDefinition *raw,
               std::vector<uint32_t> *pages);
Result writeRaw(JetDatabase &db, JetTableRows *rows, const JetDefinition &raw, std::vector<uint32_t> &pages);

// A definition being changed, and the place of a physical index in it the
// caller follows (or nullptr).
struct Held {
    JetTableRows *rows;
    JetDefinition *raw;
    std::vector<uint32_t> *pages;
    int *tree = nullptr;
};

// Writes changed definitions with their indexes in order
// (JetDefinition::orderIndexes); the relationship entries of other tables
// that name a renumbered logical index follow it (those tables read,
// changed and written here).
Result writeOrdered(JetDatabase &db, const std::vector<Held> &held);

// ----------------------------------------------------------- index entries

// Adds a physical index (a tree) to the definition; its number.
Result addTree(JetDatabase &db, JetDefinition &raw, const JetTableDef &def,
               const std::vector<std::pair<int, bool>> &columns, uint8_t flags, bool relationOnly, int *number);
// Adds a logical index, the entries kept in the order of their names; its
// number.
int addLogical(JetDefinition &raw, const QString &name, int tree, uint8_t type);
// Removes a physical index no logical index uses any more: its tree's
// pages and map back to the file, the later ones renumbered.
void dropTree(JetDatabase &db, JetDefinition &raw, const JetTableDef &def, int tree, std::set<uint32_t> *freed);
// The column numbers (and order) of named columns ('-' first: descending).
Result indexColumns(const JetDefinition &raw, const QStringList &names, std::vector<std::pair<int, bool>> *out);

}  // namespace jetdesign::support
