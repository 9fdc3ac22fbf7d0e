#include "platform/daoengine/jet/JetCreate.h"

#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetPages.h"
#include "platform/daoengine/jet/JetTableDef.h"
#include "platform/daoengine/jet/JetTableRows.h"
#include "platform/ole/Variant.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <cstring>
#include <map>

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
// Usage map row (type 0): 1 byte 0, 4 first page, 64 bytes bitmap (bit i
//   = page first + i).
//
// Table definition page (type 0x02), continued on further pages through
// next_pg; a continuation page has the same 8-byte header and the stream
// goes on at its offset 8.
//   0x00 1 0x02  0x01 1 0x01  0x02 2 free space  0x04 4 next_pg
//   0x08 4 definition length   0x0C 4 1625   0x10 4 row count
//   0x14 4 last AutoNumber     0x18 1 1   0x28 1 0x4E user / 0x53 system
//   0x29 2 max columns  0x2B 2 variable columns  0x2D 2 columns
//   0x2F 4 logical indexes     0x33 4 physical indexes
//   0x37 4 dp of the used-pages map   0x3B 4 dp of the free-space map
//   then per physical index 12 bytes: 4 0 (4 for the tree of a
//     relationship's index alone, as real files hold it; meaning unknown),
//     4 unique keys, 4 0
//   per column 25 bytes: 0 type, 1 4 1625, 5 2 column number,
//     7 2 number among variable columns (a fixed column: the number of
//     variable columns before it), 9 2 column number (0 in system tables),
//     11 2 sort order 0x409, 13 2 0, 15 1 flags (0x01 fixed, 0x02
//     nullable, 0x04 AutoNumber; system tables' columns also carry 0x10,
//     and their security identifier columns 0x20, as the engine writes
//     them), 16 1 0x01 = compressed Unicode (text and memo of new
//     tables), 17 4 0, 21 2 offset in the fixed area, 23 2 length in bytes
//     (0 memo/OLE). A system table lists its columns in the order of their
//     names, a new table in column order.
//   per column: 2 name length in bytes, name in UTF-16LE
//   per physical index 52 bytes: 4 1923, 10 * (2 column number or 0xFFFF,
//     1 order: 1 ascending, 0 descending), 4 dp of its usage map, 4 root
//     page, 4 zero, 1 flags (0x01 unique, 0x02 ignore nulls, 0x08
//     required, 0x80 always), 5 zero
//   per logical index 28 bytes, in the order of their names: 4 1625, 4
//     index number, 4 physical index, 1 relationship side (0 none, 1 the
//     primary table, 2 the foreign table), 4 the related table's index
//     number (-1 none), 4 the related table's definition page, 1 cascade
//     updates, 1 cascade deletes (4 4 without a relationship), 1 type (0
//     plain, 1 primary key, 2 relationship), 4 0 (see addRelations)
//   per logical index: 2 name length in bytes, name in UTF-16LE
//   per long-value column, in the order of the column entries: 2 column
//     number, 4 dp used map, 4 dp free map; then 2 0xFFFF.
//
// Index root leaf page (type 0x04), empty: 0x00 1 0x04, 0x01 1 0x01,
//   0x02 2 free space, 0x04 4 page of the table definition, the rest zero.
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

namespace {

constexpr int PageSize = 4096;
constexpr int DataHeader = 14;                      // data page header
constexpr int RowRoom = PageSize - DataHeader;      // rows + their offsets
constexpr int MaxRowsPerPage = 255;
constexpr int64_t MaxPages = (int64_t(1) << 30) / PageSize;  // 1 GiB file

void put8(QByteArray &b, int at, uint8_t v) { b[at] = char(v); }
void put16(QByteArray &b, int at, uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void append16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void append32(QByteArray &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}
void appendUtf16(QByteArray &b, const QString &s)
{
    for (QChar c : s)
        append16(b, c.unicode());
}
template <typename T>
void putRaw(QByteArray &b, int at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

uint32_t dataPointer(int page, int row) { return (uint32_t(page) << 8) | uint32_t(row); }

bool isFixed(JetNewType t)
{
    return t != JetNewType::Text && t != JetNewType::Binary && t != JetNewType::Memo && t != JetNewType::LongBinary;
}
bool isLong(JetNewType t) { return t == JetNewType::Memo || t == JetNewType::LongBinary; }

int typeCode(JetNewType t)
{
    switch (t) {
    case JetNewType::Boolean: return 0x01;
    case JetNewType::Byte: return 0x02;
    case JetNewType::Integer: return 0x03;
    case JetNewType::Long: return 0x04;
    case JetNewType::Currency: return 0x05;
    case JetNewType::Single: return 0x06;
    case JetNewType::Double: return 0x07;
    case JetNewType::DateTime: return 0x08;
    case JetNewType::Binary: return 0x09;
    case JetNewType::Text: return 0x0A;
    case JetNewType::LongBinary: return 0x0B;
    case JetNewType::Memo: return 0x0C;
    case JetNewType::Guid: return 0x0F;
    }
    return 0;
}

// Bytes of a fixed column in the fixed area (Yes/No takes none).
int fixedSize(JetNewType t)
{
    switch (t) {
    case JetNewType::Boolean: return 0;
    case JetNewType::Byte: return 1;
    case JetNewType::Integer: return 2;
    case JetNewType::Long:
    case JetNewType::Single: return 4;
    case JetNewType::Currency:
    case JetNewType::Double:
    case JetNewType::DateTime: return 8;
    case JetNewType::Guid: return 16;
    default: return 0;
    }
}

struct Failure {
    QString message;
};

// All pages of the file being built.
class Pages
{
public:
    int allocate()
    {
        if (int64_t(FPages.size()) >= MaxPages)
            throw Failure{QStringLiteral("the database would exceed 1 GiB")};
        FPages.emplace_back(PageSize, '\0');
        return int(FPages.size()) - 1;
    }
    QByteArray &page(int n) { return FPages[size_t(n)]; }
    int count() const { return int(FPages.size()); }
    QByteArray join() const
    {
        QByteArray all;
        all.reserve(qsizetype(FPages.size()) * PageSize);
        for (const QByteArray &p : FPages)
            all.append(p);
        return all;
    }

private:
    std::vector<QByteArray> FPages;
};

// Writes rows into a data page: offsets after the header, rows from the
// page end downwards.
void fillRowPage(QByteArray &page, uint32_t owner, const std::vector<QByteArray> &rows)
{
    put8(page, 0, 0x01);
    put8(page, 1, 0x01);
    put32(page, 4, owner);
    put16(page, 12, uint32_t(rows.size()));
    int end = PageSize;
    int used = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int start = end - int(rows[i].size());
        std::memcpy(page.data() + start, rows[i].constData(), size_t(rows[i].size()));
        put16(page, DataHeader + 2 * int(i), uint32_t(start));
        end = start;
        used += int(rows[i].size()) + 2;
    }
    put16(page, 2, uint32_t(RowRoom - used));
}

// The usage-map rows of the file: each table's on a page of its own, a
// further page opened when one is full. Written to their pages by finish().
class MapRows
{
public:
    explicit MapRows(Pages &pages) : FPages(pages) {}

    // The next rows go to this new page.
    void startPage(int page)
    {
        FCurrent = page;
        FUsed = 0;
        FRows[page];
    }
    uint32_t add(const QByteArray &row)
    {
        const int need = int(row.size()) + 2;
        if (FUsed + need > RowRoom || FRows[FCurrent].size() >= MaxRowsPerPage)
            startPage(FPages.allocate());
        auto &rows = FRows[FCurrent];
        rows.push_back(row);
        FUsed += need;
        return dataPointer(FCurrent, int(rows.size()) - 1);
    }
    void replace(uint32_t dp, const QByteArray &row) { FRows[int(dp >> 8)][dp & 0xFF] = row; }
    void finish()
    {
        for (auto &[page, rows] : FRows)
            fillRowPage(FPages.page(page), 0, rows);
    }

private:
    Pages &FPages;
    int FCurrent = -1;
    int FUsed = 0;
    std::map<int, std::vector<QByteArray>> FRows;
};

constexpr int InlineMapPages = 64 * 8;

// An inline usage map (69 bytes) holding `page`, or no page (-1).
QByteArray usageMap(int page = -1)
{
    QByteArray map(5 + InlineMapPages / 8, '\0');
    if (page >= 0) {
        const int first = page - page % InlineMapPages;
        put32(map, 1, uint32_t(first));
        const int bit = page - first;
        map[5 + bit / 8] = char(1u << (bit % 8));
    }
    return map;
}

// Column flags as the definition stores them.
constexpr uint8_t ColumnFixed = 0x01;
constexpr uint8_t ColumnNullable = 0x02;
constexpr uint8_t ColumnAutoNumber = 0x04;
constexpr uint8_t ColumnOfSystemTable = 0x10;  // every column of a system table
constexpr uint8_t ColumnSecurityId = 0x20;     // MSysObjects.Owner, MSysACEs.SID
// Index flags.
constexpr uint8_t IndexUnique = 0x01;
constexpr uint8_t IndexIgnoreNulls = 0x02;
constexpr uint8_t IndexRequired = 0x08;
constexpr uint8_t IndexAlways = 0x80;

struct Column {
    JetNewColumn def;
    int number = 0;
    int varNumber = 0;  // variable: its place among them; fixed: how many come before it
    int fixedOffset = 0;
    int length = 0;  // in bytes as stored in the definition
    uint8_t flags = 0;
    bool compressed = false;
};

// A tree of the table (a physical index).
struct Index {
    std::vector<std::pair<int, bool>> columns;  // column number, descending
    JetNewIndexKind kind = JetNewIndexKind::Plain;
    bool ignoreNulls = false;
    bool relationOnly = false;  // the tree of a relationship's index alone
    uint8_t flags = IndexAlways;
};

// An index as the table's definition names it, on one of its trees.
struct LogicalIndex {
    QString name;
    int number = 0;
    int tree = 0;
    uint8_t type = 0;            // 0 plain, 1 primary key, 2 relationship
    uint8_t side = 0;            // relationships: 1 primary table, 2 foreign table
    int32_t relatedIndex = -1;   // relationships: the other table's index
    int relatedTable = -1;       // relationships: the other table
    uint8_t cascadeUpdates = 4;  // 4 4 on indexes of no relationship
    uint8_t cascadeDeletes = 4;
};

// One table prepared for writing, then placed in the file.
struct Table {
    QString name;
    bool system = false;
    std::vector<Column> columns;
    std::vector<Index> indexes;
    std::vector<LogicalIndex> logical;
    int varCount = 0;
    int fixedBytes = 0;
    // Placed: its definition page, maps and index roots.
    int tdefPage = 0;
    uint32_t usedMap = 0;
    uint32_t freeMap = 0;
    std::map<int, std::pair<uint32_t, uint32_t>> longValueMaps;  // column number: used, free
    std::vector<uint32_t> indexMaps;
    std::vector<int> roots;
};

QString where(const QString &table, const QString &column = {}, int row = -1)
{
    return JetCreateWhere(table, column, row);
}

void checkName(const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty() || name.size() > 64)
        throw Failure{QStringLiteral("%1: a name must have 1 to 64 characters").arg(what)};
}

// Numbers the columns, places them in the fixed area or among the variable
// columns; lengths in bytes are set.
void placeColumns(Table &t)
{
    for (Column &c : t.columns) {
        if (c.flags & ColumnFixed) {
            c.fixedOffset = c.def.type == JetNewType::Boolean ? 0 : t.fixedBytes;
            t.fixedBytes += fixedSize(c.def.type);
            c.varNumber = t.varCount;
        } else {
            c.varNumber = t.varCount++;
        }
    }
}

Table prepareTable(const JetNewTable &b)
{
    Table t;
    t.name = b.name;
    checkName(t.name, where(t.name));
    if (b.columns.isEmpty() || b.columns.size() > 255)
        throw Failure{where(t.name) + QStringLiteral(": a table needs 1 to 255 columns")};
    QHash<QString, int> byName;
    for (const JetNewColumn &def : b.columns) {
        Column c;
        c.def = def;
        checkName(def.name, where(t.name, def.name));
        const QString key = def.name.toCaseFolded();
        if (byName.contains(key))
            throw Failure{where(t.name, def.name) + QStringLiteral(": duplicate column name")};
        if (def.autoNumber && def.type != JetNewType::Long)
            throw Failure{where(t.name, def.name) + QStringLiteral(": only a Long column can be an AutoNumber")};
        c.number = int(t.columns.size());
        byName.insert(key, c.number);
        switch (def.type) {
        case JetNewType::Text: {
            const int chars = def.size == 0 ? 255 : def.size;
            if (chars < 1 || chars > 255)
                throw Failure{where(t.name, def.name) + QStringLiteral(": text size must be 1 to 255")};
            c.length = chars * 2;
            break;
        }
        case JetNewType::Binary:
            c.length = def.size == 0 ? 255 : def.size;
            if (c.length < 1 || c.length > 255)
                throw Failure{where(t.name, def.name) + QStringLiteral(": binary size must be 1 to 255")};
            break;
        case JetNewType::Memo:
        case JetNewType::LongBinary: c.length = 0; break;
        case JetNewType::Boolean: c.length = 1; break;
        default: c.length = fixedSize(def.type); break;
        }
        c.flags = ColumnNullable | (isFixed(def.type) ? ColumnFixed : 0) | (def.autoNumber ? ColumnAutoNumber : 0);
        c.compressed = def.type == JetNewType::Text || def.type == JetNewType::Memo;
        t.columns.push_back(c);
    }
    placeColumns(t);
    QSet<QString> indexNames;
    for (const JetNewIndex &def : b.indexes) {
        checkName(def.name, where(t.name) + QStringLiteral(", index \"%1\"").arg(def.name));
        if (indexNames.contains(def.name.toCaseFolded()))
            throw Failure{where(t.name) + QStringLiteral(", index \"%1\": duplicate index name").arg(def.name)};
        indexNames.insert(def.name.toCaseFolded());
        if (def.columns.isEmpty() || def.columns.size() > 10)
            throw Failure{where(t.name) + QStringLiteral(", index \"%1\": an index needs 1 to 10 columns").arg(def.name)};
        Index ix{{}, def.kind, def.ignoreNulls, false,
                 uint8_t(IndexAlways | (def.kind != JetNewIndexKind::Plain ? IndexUnique : 0)
                         | (def.kind == JetNewIndexKind::Primary ? IndexRequired : 0)
                         | (def.ignoreNulls ? IndexIgnoreNulls : 0))};
        for (QString col : def.columns) {
            const bool desc = col.startsWith(u'-');
            if (desc)
                col.remove(0, 1);
            const auto it = byName.constFind(col.toCaseFolded());
            if (it == byName.constEnd())
                throw Failure{where(t.name) + QStringLiteral(", index \"%1\": no column \"%2\"").arg(def.name, col)};
            const JetNewType type = t.columns[size_t(*it)].def.type;
            if (isLong(type))
                throw Failure{where(t.name, col) + QStringLiteral(": memo and OLE columns cannot be indexed")};
            ix.columns.emplace_back(*it, desc);
        }
        if (def.kind == JetNewIndexKind::Primary) {
            for (const Index &other : t.indexes)
                if (other.kind == JetNewIndexKind::Primary)
                    throw Failure{where(t.name) + QStringLiteral(": more than one primary key")};
        }
        LogicalIndex l;
        l.name = def.name;
        l.number = l.tree = int(t.indexes.size());
        l.type = def.kind == JetNewIndexKind::Primary ? 1 : 0;
        t.logical.push_back(l);
        t.indexes.push_back(ix);
    }
    return t;
}

int findTable(const std::vector<Table> &tables, const QString &name)
{
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The columns of a relationship on one of its tables.
std::vector<std::pair<int, bool>> relationColumns(const Table &t, const QStringList &fields, const QString &at)
{
    std::vector<std::pair<int, bool>> out;
    for (const QString &f : fields) {
        int found = -1;
        for (const Column &c : t.columns)
            if (c.def.name.compare(f, Qt::CaseInsensitive) == 0)
                found = c.number;
        if (found < 0)
            throw Failure{at + QStringLiteral(": no column \"%1\" in table \"%2\"").arg(f, t.name)};
        if (isLong(t.columns[size_t(found)].def.type))
            throw Failure{at + QStringLiteral(": memo and OLE columns cannot relate tables")};
        out.emplace_back(found, false);
    }
    return out;
}

void addLogical(Table &t, const LogicalIndex &l, const QString &at)
{
    for (const LogicalIndex &o : t.logical)
        if (o.name.compare(l.name, Qt::CaseInsensitive) == 0)
            throw Failure{at + QStringLiteral(": table \"%1\" has an index \"%2\" already").arg(t.name, l.name)};
    t.logical.push_back(l);
}

// An enforced relationship is kept by an index on each table. On the
// foreign table: named as the relationship, type 2, side 2, on a plain
// index of the same columns or on a tree of its own. On the primary table:
// named ".r" and a letter (A for index number 0, ...), type 2, side 1, on
// the unique index of the related columns. Each names the other's number
// and table, and both hold the cascade flags.
void addRelations(std::vector<Table> &tables, const QList<JetNewRelation> &relations)
{
    QSet<QString> names;
    for (const JetNewRelation &r : relations) {
        const QString at = QStringLiteral("relationship \"%1\"").arg(r.name);
        checkName(r.name, at);
        if (names.contains(r.name.toCaseFolded()))
            throw Failure{at + QStringLiteral(": duplicate relationship name")};
        names.insert(r.name.toCaseFolded());
        const int p = findTable(tables, r.table), f = findTable(tables, r.foreignTable);
        if (p < 0 || f < 0)
            throw Failure{at + QStringLiteral(": no table \"%1\"").arg(p < 0 ? r.table : r.foreignTable)};
        if (r.fields.isEmpty() || r.fields.size() > 10 || r.fields.size() != r.foreignFields.size())
            throw Failure{at + QStringLiteral(": 1 to 10 fields on each side, pairwise")};
        if (r.attributes & 1)
            throw Failure{at + QStringLiteral(": one-to-one relationships are not made here")};
        const auto pcols = relationColumns(tables[size_t(p)], r.fields, at);
        const auto fcols = relationColumns(tables[size_t(f)], r.foreignFields, at);
        for (size_t k = 0; k < pcols.size(); ++k)
            if (tables[size_t(p)].columns[size_t(pcols[k].first)].def.type
                != tables[size_t(f)].columns[size_t(fcols[k].first)].def.type)
                throw Failure{at + QStringLiteral(": related fields must have the same type")};
        if (r.attributes & 2)
            continue;  // not enforced: no indexes
        Table &pt = tables[size_t(p)];
        int primaryTree = -1;
        for (size_t i = 0; i < pt.indexes.size(); ++i)
            if (pt.indexes[i].kind != JetNewIndexKind::Plain && pt.indexes[i].columns == pcols)
                primaryTree = int(i);
        if (primaryTree < 0)
            throw Failure{at + QStringLiteral(": table \"%1\" needs a primary key or unique index on its fields")
                                   .arg(pt.name)};
        Table &ft = tables[size_t(f)];
        int foreignTree = -1;
        for (size_t i = 0; i < ft.indexes.size(); ++i)
            if (ft.indexes[i].kind == JetNewIndexKind::Plain && !ft.indexes[i].ignoreNulls
                && ft.indexes[i].columns == fcols)
                foreignTree = int(i);
        if (foreignTree < 0) {
            foreignTree = int(ft.indexes.size());
            ft.indexes.push_back(Index{fcols, JetNewIndexKind::Plain, false, true, IndexAlways});
        }
        LogicalIndex fk;
        fk.name = r.name;
        fk.number = int(ft.logical.size());
        fk.tree = foreignTree;
        fk.type = 2;
        fk.side = 2;
        fk.relatedTable = p;
        fk.cascadeUpdates = (r.attributes & 0x100) ? 1 : 0;
        fk.cascadeDeletes = (r.attributes & 0x1000) ? 1 : 0;
        addLogical(ft, fk, at);
        LogicalIndex pk = fk;
        pk.number = int(pt.logical.size());
        if (pk.number > 25)
            throw Failure{at + QStringLiteral(": table \"%1\" has too many indexes").arg(pt.name)};
        pk.name = QStringLiteral(".r") + QChar(u'A' + pk.number);
        pk.tree = primaryTree;
        pk.side = 1;
        pk.relatedTable = f;
        pk.relatedIndex = fk.number;
        addLogical(pt, pk, at);
        ft.logical[size_t(fk.number)].relatedIndex = pk.number;
    }
}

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

// Places the table's usage maps on a page of their own and an empty root
// leaf for each index; its definition page is t.tdefPage.
void placeTable(Table &t, Pages &pages, MapRows &maps)
{
    maps.startPage(pages.allocate());
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        const int p = pages.allocate();
        QByteArray &leaf = pages.page(p);
        put8(leaf, 0, 0x04);
        put8(leaf, 1, 0x01);
        put16(leaf, 2, PageSize - 0x1E0);
        put32(leaf, 4, uint32_t(t.tdefPage));
        t.roots.push_back(p);
    }
    t.usedMap = maps.add(usageMap());
    t.freeMap = maps.add(usageMap());
    for (const Column &c : t.columns) {
        if (!isLong(c.def.type))
            continue;
        const uint32_t used = maps.add(usageMap());
        t.longValueMaps[c.number] = {used, maps.add(usageMap())};
    }
    for (int root : t.roots)
        t.indexMaps.push_back(maps.add(usageMap(root)));
}

// Writes a placed table's definition; tdefs: the definition page of each
// table relationships name.
void writeDefinition(const Table &t, Pages &pages, const std::vector<int> &tdefs = {})
{
    // The definition as one stream; split over pages below.
    QByteArray d(63, '\0');
    put8(d, 0, 0x02);
    put8(d, 1, 0x01);
    put32(d, 12, 1625);
    put8(d, 24, 0x01);
    put8(d, 40, t.system ? 0x53 : 0x4E);
    put16(d, 41, uint32_t(t.columns.size()));
    put16(d, 43, uint32_t(t.varCount));
    put16(d, 45, uint32_t(t.columns.size()));
    put32(d, 47, uint32_t(t.logical.size()));
    put32(d, 51, uint32_t(t.indexes.size()));
    put32(d, 55, t.usedMap);
    put32(d, 59, t.freeMap);
    for (const Index &ix : t.indexes) {
        append32(d, ix.relationOnly ? 4 : 0);  // as real files hold it; meaning unknown
        append32(d, 0);
        append32(d, 0);
    }
    // A system table lists its columns in the order of their names.
    std::vector<const Column *> listed;
    for (const Column &c : t.columns)
        listed.push_back(&c);
    if (t.system)
        std::stable_sort(listed.begin(), listed.end(), [](const Column *a, const Column *b) {
            return a->def.name.compare(b->def.name, Qt::CaseInsensitive) < 0;
        });
    for (const Column *c : listed) {
        QByteArray e(25, '\0');
        put8(e, 0, uint8_t(typeCode(c->def.type)));
        put32(e, 1, 1625);
        put16(e, 5, uint32_t(c->number));
        put16(e, 7, uint32_t(c->varNumber));
        put16(e, 9, t.system ? 0u : uint32_t(c->number));
        put16(e, 11, 0x0409);
        put8(e, 15, c->flags);
        put8(e, 16, c->compressed ? 0x01 : 0x00);
        put16(e, 21, uint32_t(c->fixedOffset));
        put16(e, 23, uint32_t(c->length));
        d.append(e);
    }
    for (const Column *c : listed) {
        append16(d, uint32_t(c->def.name.size() * 2));
        appendUtf16(d, c->def.name);
    }
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        const Index &ix = t.indexes[i];
        QByteArray e(52, '\0');
        put32(e, 0, 1923);
        for (int k = 0; k < 10; ++k) {
            if (size_t(k) < ix.columns.size()) {
                put16(e, 4 + 3 * k, uint32_t(ix.columns[size_t(k)].first));
                put8(e, 6 + 3 * k, ix.columns[size_t(k)].second ? 0x00 : 0x01);
            } else {
                put16(e, 4 + 3 * k, 0xFFFF);
            }
        }
        put32(e, 34, t.indexMaps[i]);
        put32(e, 38, uint32_t(t.roots[i]));
        put8(e, 46, ix.flags);
        d.append(e);
    }
    // In the order of their names, as Jet lists them.
    std::vector<LogicalIndex> logical = t.logical;
    std::stable_sort(logical.begin(), logical.end(), [](const LogicalIndex &a, const LogicalIndex &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const LogicalIndex &l : logical) {
        QByteArray e(28, '\0');
        put32(e, 0, 1625);
        put32(e, 4, uint32_t(l.number));
        put32(e, 8, uint32_t(l.tree));
        put8(e, 12, l.side);
        put32(e, 13, uint32_t(l.relatedIndex));
        put32(e, 17, l.relatedTable >= 0 ? uint32_t(tdefs.at(size_t(l.relatedTable))) : 0u);
        put8(e, 21, l.cascadeUpdates);
        put8(e, 22, l.cascadeDeletes);
        put8(e, 23, l.type);
        d.append(e);
    }
    for (const LogicalIndex &l : logical) {
        append16(d, uint32_t(l.name.size() * 2));
        appendUtf16(d, l.name);
    }
    for (const Column *c : listed) {
        const auto it = t.longValueMaps.find(c->number);
        if (it == t.longValueMaps.end())
            continue;
        append16(d, uint32_t(c->number));
        append32(d, it->second.first);
        append32(d, it->second.second);
    }
    append16(d, 0xFFFF);
    put32(d, 8, uint32_t(d.size()));

    // Split: page 1 takes bytes 0..4095, each continuation page 4088 more
    // after its own 8-byte header.
    int page = t.tdefPage;
    qsizetype pos = 0;
    bool first = true;
    while (true) {
        QByteArray &pg = pages.page(page);
        const qsizetype take = first ? std::min<qsizetype>(PageSize, d.size())
                                     : std::min<qsizetype>(PageSize - 8, d.size() - pos);
        if (first)
            std::memcpy(pg.data(), d.constData(), size_t(take));
        else
            std::memcpy(pg.data() + 8, d.constData() + pos, size_t(take));
        put8(pg, 0, 0x02);
        put8(pg, 1, 0x01);
        const int usedBytes = first ? int(take) : int(take) + 8;
        put16(pg, 2, uint32_t(std::max(0, PageSize - usedBytes - 8)));
        pos += take;
        first = false;
        if (pos >= d.size())
            break;
        const int next = pages.allocate();
        put32(pages.page(page), 4, uint32_t(next));
        page = next;
    }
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
