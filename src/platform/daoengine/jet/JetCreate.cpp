#include "platform/daoengine/jet/JetCreate.h"

#include "platform/daoengine/jet/JetCreateTable.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetPages.h"
#include "platform/daoengine/jet/JetTableDef.h"
#include "platform/daoengine/jet/JetTableRows.h"
#include "platform/ole/Variant.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

// A new file holds what the engine's own CreateDatabase puts in every Jet 4
// file, then the tables asked for. Page size 4096, all integers little
// endian; "dp" = data pointer = page << 8 | row number on that page.
//
//   page 0   database definition page
//   page 1   the map of free pages (row 0; a set bit = a free page) and
//            an empty second map row; the page's owner field holds 1
//   page 2-5 table definitions of the system tables MSysObjects (the
//            catalog), MSysACEs, MSysQueries and MSysRelationships
//   then, for each system table in that order, the page of its usage maps
//   and the root leaf of each of its indexes (MSysObjects: pages 6, 7-8;
//   MSysACEs 9, 10; MSysQueries 11, 12; MSysRelationships 13, 14-16);
//   page 17, the first data page of MSysObjects; then for each new table
//   its definition page, the page of its usage maps and its index roots
//   (more pages of a long definition after all of them). The rows of
//   MSysObjects and MSysRelationships are written last, by the Jet 4
//   writer, with their index entries.
//
// A table's usage-map page holds, in this order: the map of its data pages,
// the map of its data pages with room, a used and a free map for each long
// value column in column order, and the map of each index (holding its
// root) in index order. An inline map of one page starts at that page
// rounded down to a multiple of 512 (at 0 in a file of up to 512 pages).
// In a file of more than 512 pages the map of free pages is a reference
// map (1, then the 4-byte numbers of map pages: 05 01 00 00 and a bitmap
// of 32736 pages from offset 4), its map pages at the end of the file.
//
// The catalog's rows: the containers Tables (Id 0x0F000001), Databases
// (0x0F000002) and Relationships (0x0F000003), of ParentId 0x0F000000 and
// Type 3; the database object MSysDb (0x10000000, in Databases, Type 2);
// the four system tables (Id their definition page, in Tables, Type 1); all
// of them Flags 0x80000000 (system). Then each new table (Type 1, Flags 0)
// and each relationship (Type 8, in Relationships, Id 0x80000000 and up,
// Flags 0). DateCreate and DateUpdate: the time the file is made (local
// time, as the definition page's creation date); every other field Null.
// MSysACEs stays empty: permissions name the security identifiers of a
// workgroup, which a file made here has none of (Owner is Null likewise);
// MSysQueries stays empty (no queries).
//
// Database definition page (page 0)
//   0x00  4  00 01 00 00
//   0x04 16  "Standard Jet DB\0"
//   0x14  4  Jet version: 1 = Jet 4
//   0x18 128 RC4-encrypted block, key C7 DA 39 6B; plain text offsets:
//        0x3C 2 code page (1252)   0x3E 4 database key (0 = pages not
//        encrypted)   0x42 40 password (zero)   0x6E 4 sort order
//        09 04 00 00 (General)   0x72 8 creation date (OLE date)
//
// The system tables (columns in column order; Text and Binary 510 bytes):
//   MSysObjects: Id Long, ParentId Long, Name Text, Type Integer,
//     DateCreate, DateUpdate Date, Owner Binary, Flags Long, Database,
//     Connect Memo, ForeignName Text, RmtInfoShort Binary, RmtInfoLong, Lv,
//     LvProp, LvModule, LvExtra OLE; indexes ParentIdName (ParentId, Name;
//     unique) and Id (primary key; flags unique only).
//   MSysACEs: ObjectId Long, SID Binary, ACM Long, FInheritable Yes/No;
//     index ObjectId (required, not unique).
//   MSysQueries: ObjectId Long, Attribute Byte, Order Binary, Name1, Name2
//     Text, Expression Memo, Flag Integer, LvExtra Long; index
//     ObjectIdAttribute (ObjectId, Attribute, Order; unique, primary key).
//   MSysRelationships, a row per pair of related fields: szRelationship
//     Text, grbit (the attributes), ccolumn (number of pairs), icolumn (the
//     pair's place) Long, szObject and szColumn (the foreign table and
//     field), szReferencedObject and szReferencedColumn (the primary table
//     and field) Text; indexes szRelationship, szObject and
//     szReferencedObject (each ignoring Nulls).

using namespace jetcreate;

namespace {

// The system tables as the engine makes them in every new file.
struct SystemColumn {
    const char *name;
    JetNewType type;
    uint8_t flags;
};
struct SystemIndex {
    const char *name;
    std::vector<int> columns;  // column numbers, ascending
    uint8_t flags;
    bool primaryKey;
};

constexpr uint8_t SysFixed = ColumnOfSystemTable | ColumnNullable | ColumnFixed;
constexpr uint8_t SysVariable = ColumnOfSystemTable | ColumnNullable;
constexpr uint8_t SysSecurityId = ColumnOfSystemTable | ColumnSecurityId | ColumnNullable;

Table systemTable(const char *name, std::vector<SystemColumn> columns, std::vector<SystemIndex> indexes)
{
    Table t;
    t.name = QString::fromLatin1(name);
    t.system = true;
    for (const SystemColumn &s : columns) {
        Column c;
        c.def = JetNewColumn{QString::fromLatin1(s.name), s.type, 0, false};
        c.number = int(t.columns.size());
        c.flags = s.flags;
        c.length = s.type == JetNewType::Text || s.type == JetNewType::Binary ? 510
                   : s.type == JetNewType::Boolean                          ? 1
                                                                            : fixedSize(s.type);
        t.columns.push_back(c);
    }
    placeColumns(t);
    for (const SystemIndex &s : indexes) {
        Index ix;
        for (int c : s.columns)
            ix.columns.emplace_back(c, false);
        ix.flags = s.flags;
        LogicalIndex l;
        l.name = QString::fromLatin1(s.name);
        l.number = l.tree = int(t.indexes.size());
        l.type = s.primaryKey ? 1 : 0;
        t.logical.push_back(l);
        t.indexes.push_back(ix);
    }
    return t;
}

std::vector<Table> systemTables()
{
    using T = JetNewType;
    return {
        systemTable("MSysObjects",
                    {{"Id", T::Long, SysFixed},
                     {"ParentId", T::Long, SysFixed},
                     {"Name", T::Text, SysVariable},
                     {"Type", T::Integer, SysFixed},
                     {"DateCreate", T::DateTime, SysFixed},
                     {"DateUpdate", T::DateTime, SysFixed},
                     {"Owner", T::Binary, SysSecurityId},
                     {"Flags", T::Long, SysFixed},
                     {"Database", T::Memo, SysVariable},
                     {"Connect", T::Memo, SysVariable},
                     {"ForeignName", T::Text, SysVariable},
                     {"RmtInfoShort", T::Binary, SysVariable},
                     {"RmtInfoLong", T::LongBinary, SysVariable},
                     {"Lv", T::LongBinary, SysVariable},
                     {"LvProp", T::LongBinary, SysVariable},
                     {"LvModule", T::LongBinary, SysVariable},
                     {"LvExtra", T::LongBinary, SysVariable}},
                    {{"ParentIdName", {1, 2}, IndexAlways | IndexUnique, false},
                     {"Id", {0}, IndexAlways | IndexUnique, true}}),
        systemTable("MSysACEs",
                    {{"ObjectId", T::Long, SysFixed},
                     {"SID", T::Binary, SysSecurityId},
                     {"ACM", T::Long, SysFixed},
                     {"FInheritable", T::Boolean, SysFixed}},
                    {{"ObjectId", {0}, IndexAlways | IndexRequired, false}}),
        systemTable("MSysQueries",
                    {{"ObjectId", T::Long, SysFixed},
                     {"Attribute", T::Byte, SysFixed},
                     {"Order", T::Binary, SysVariable},
                     {"Name1", T::Text, SysVariable},
                     {"Name2", T::Text, SysVariable},
                     {"Expression", T::Memo, SysVariable},
                     {"Flag", T::Integer, SysFixed},
                     {"LvExtra", T::Long, SysFixed}},
                    {{"ObjectIdAttribute", {0, 1, 2}, IndexAlways | IndexUnique, true}}),
        systemTable("MSysRelationships",
                    {{"szRelationship", T::Text, SysVariable},
                     {"grbit", T::Long, SysFixed},
                     {"ccolumn", T::Long, SysFixed},
                     {"icolumn", T::Long, SysFixed},
                     {"szObject", T::Text, SysVariable},
                     {"szColumn", T::Text, SysVariable},
                     {"szReferencedObject", T::Text, SysVariable},
                     {"szReferencedColumn", T::Text, SysVariable}},
                    {{"szRelationship", {0}, IndexAlways | IndexIgnoreNulls, false},
                     {"szObject", {4}, IndexAlways | IndexIgnoreNulls, false},
                     {"szReferencedObject", {6}, IndexAlways | IndexIgnoreNulls, false}}),
    };
}

// Page 1: the map of free pages (every page from the end of the file on),
// and an empty second row. Inline while the file fits its 512 pages, else a
// reference map whose map pages are added at the end of the file.
void writeFreePageMap(Pages &pages)
{
    constexpr int BitsPerMapPage = (PageSize - 4) * 8;
    constexpr int Slots = 64 / 4;
    QByteArray map(5 + InlineMapPages / 8, '\0');
    if (pages.count() <= InlineMapPages) {
        for (int bit = pages.count(); bit < InlineMapPages; ++bit)
            map[5 + bit / 8] = char(uint8_t(map[5 + bit / 8]) | (1u << (bit % 8)));
    } else {
        int needed = 1;
        while (int64_t(pages.count()) + needed > int64_t(needed) * BitsPerMapPage)
            ++needed;
        if (needed > Slots)
            throw Failure{QStringLiteral("the database would have too many pages")};
        std::vector<int> mapPages;
        for (int k = 0; k < needed; ++k)
            mapPages.push_back(pages.allocate());
        const int end = pages.count();
        map[0] = 1;
        for (int k = 0; k < needed; ++k) {
            QByteArray &mp = pages.page(mapPages[size_t(k)]);
            put8(mp, 0, 0x05);
            put8(mp, 1, 0x01);
            for (int bit = std::max(0, end - k * BitsPerMapPage); bit < BitsPerMapPage; ++bit)
                mp[4 + bit / 8] = char(uint8_t(mp[4 + bit / 8]) | (1u << (bit % 8)));
            put32(map, 1 + 4 * k, uint32_t(mapPages[size_t(k)]));
        }
    }
    fillRowPage(pages.page(1), 1, {map, QByteArray(map.size(), '\0')});
}

void writeHeader(QByteArray &pg, double created)
{
    put32(pg, 0, 0x00000100);
    std::memcpy(pg.data() + 4, "Standard Jet DB", 16);
    put32(pg, 0x14, 1);
    put16(pg, 0x3C, 1252);
    put32(pg, 0x6E, 0x0409);
    putRaw<double>(pg, 0x72, created);
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    JetRc4(key, 4, reinterpret_cast<uint8_t *>(pg.data()) + 0x18, 128);
}

// Ids and flags of the catalog's rows.
constexpr int32_t RootContainerId = 0x0F000000;
constexpr int32_t TablesContainerId = 0x0F000001;
constexpr int32_t DatabasesContainerId = 0x0F000002;
constexpr int32_t RelationshipsContainerId = 0x0F000003;
constexpr int32_t DatabaseObjectId = 0x10000000;
constexpr int32_t FirstObjectId = int32_t(0x80000000u);  // objects other than tables
constexpr uint32_t SystemObject = 0x80000000u;
enum ObjectType : int16_t { TableObject = 1, DatabaseObject = 2, ContainerObject = 3, RelationshipObject = 8 };

// Writes rows into a table of the file made so far.
class RowWriter
{
public:
    RowWriter(JetPageFile &file, const Table &t) : FName(t.name)
    {
        QString why;
        JetTableDef def;
        if (!JetTableDef::read(file, uint32_t(t.tdefPage), &def, &why))
            throw Failure{where(t.name) + QStringLiteral(": ") + why};
        def.name = t.name;
        FRows = std::make_unique<JetTableRows>(file, def);
        for (size_t i = 0; i < t.columns.size(); ++i)
            FColumns.insert(t.columns[i].def.name, int(i));
    }
    // Values by column name, the other columns Null.
    void insert(const std::vector<std::pair<const char *, Variant>> &named)
    {
        std::vector<Variant> values(size_t(FColumns.size()), Variant::Null());
        for (const auto &[name, value] : named)
            values.at(size_t(FColumns.value(QString::fromLatin1(name), -1))) = value;
        QString why;
        uint32_t dp = 0;
        if (!FRows->insert(values, &dp, &why))
            throw Failure{where(FName) + QStringLiteral(": ") + why};
    }
    void finish() { FRows->storeCounters(); }

private:
    QString FName;
    std::unique_ptr<JetTableRows> FRows;
    QHash<QString, int> FColumns;
};

}  // namespace

QByteArray JetCreateDatabase(const QList<JetNewTable> &tables, QString *why)
{
    return JetCreateDatabase(tables, {}, why);
}

QByteArray JetCreateDatabase(const QList<JetNewTable> &tables, const QList<JetNewRelation> &relations, QString *why)
{
    try {
        std::vector<Table> system = systemTables();
        QSet<QString> names;
        for (const Table &t : system)
            names.insert(t.name.toCaseFolded());
        std::vector<Table> prepared;
        for (const JetNewTable &tb : tables) {
            const QString key = tb.name.toCaseFolded();
            if (names.contains(key))
                throw Failure{where(tb.name) + QStringLiteral(": duplicate or reserved table name")};
            names.insert(key);
            prepared.push_back(prepareTable(tb));
        }
        addRelations(prepared, relations);

        Pages pages;
        pages.allocate();  // 0: database definition
        pages.allocate();  // 1: the map of free pages
        MapRows maps(pages);
        for (Table &t : system)
            t.tdefPage = pages.allocate();
        for (Table &t : system)
            placeTable(t, pages, maps);
        Table &catalog = system.front();
        const int catalogPage = pages.allocate();
        fillRowPage(pages.page(catalogPage), uint32_t(catalog.tdefPage), {});
        maps.replace(catalog.usedMap, usageMap(catalogPage));
        maps.replace(catalog.freeMap, usageMap(catalogPage));
        std::vector<int> tdefs;
        for (Table &t : prepared) {
            t.tdefPage = pages.allocate();
            tdefs.push_back(t.tdefPage);
            placeTable(t, pages, maps);
        }
        for (const Table &t : system)
            writeDefinition(t, pages);
        for (const Table &t : prepared)
            writeDefinition(t, pages, tdefs);
        maps.finish();
        const double created = DateTimeToOleDate(QDateTime::currentDateTime());
        writeHeader(pages.page(0), created);
        writeFreePageMap(pages);

        QString reason;
        std::unique_ptr<JetPageFile> file = JetPageFile::fromBytes(pages.join(), &reason);
        if (!file)
            throw Failure{reason};
        RowWriter objects(*file, catalog);
        auto object = [&](int32_t id, int32_t parent, const QString &name, int16_t type, uint32_t flags) {
            objects.insert({{"Id", Variant(id)},
                            {"ParentId", Variant(parent)},
                            {"Name", Variant(name)},
                            {"Type", Variant(type)},
                            {"DateCreate", Variant::FromDate(created)},
                            {"DateUpdate", Variant::FromDate(created)},
                            {"Flags", Variant(int32_t(flags))}});
        };
        object(TablesContainerId, RootContainerId, QStringLiteral("Tables"), ContainerObject, SystemObject);
        object(DatabasesContainerId, RootContainerId, QStringLiteral("Databases"), ContainerObject, SystemObject);
        object(RelationshipsContainerId, RootContainerId, QStringLiteral("Relationships"), ContainerObject,
               SystemObject);
        object(DatabaseObjectId, DatabasesContainerId, QStringLiteral("MSysDb"), DatabaseObject, SystemObject);
        for (const Table &t : system)
            object(t.tdefPage, TablesContainerId, t.name, TableObject, SystemObject);
        for (const Table &t : prepared)
            object(t.tdefPage, TablesContainerId, t.name, TableObject, 0);
        int32_t nextId = FirstObjectId;
        for (const JetNewRelation &r : relations)
            object(nextId++, RelationshipsContainerId, r.name, RelationshipObject, 0);
        objects.finish();

        RowWriter relationRows(*file, system.back());
        for (const JetNewRelation &r : relations) {
            for (qsizetype k = 0; k < r.fields.size(); ++k)
                relationRows.insert({{"szRelationship", Variant(r.name)},
                                     {"grbit", Variant(int32_t(r.attributes))},
                                     {"ccolumn", Variant(int32_t(r.fields.size()))},
                                     {"icolumn", Variant(int32_t(k))},
                                     {"szObject", Variant(r.foreignTable)},
                                     {"szColumn", Variant(r.foreignFields[k])},
                                     {"szReferencedObject", Variant(r.table)},
                                     {"szReferencedColumn", Variant(r.fields[k])}});
        }
        relationRows.finish();
        return file->bytes();
    } catch (const Failure &f) {
        if (why)
            *why = f.message;
        return {};
    }
}

QString JetCreateWhere(const QString &table, const QString &column, int row)
{
    QString s = QStringLiteral("table \"%1\"").arg(table);
    if (!column.isEmpty())
        s += QStringLiteral(", column \"%1\"").arg(column);
    if (row >= 0)
        s += QStringLiteral(", row %1").arg(row + 1);
    return s;
}
