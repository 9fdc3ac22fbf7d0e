// JetCreateTable: a table of a new Jet 4 file as JetCreate lays it out:
// its definition (columns, indexes and the indexes of relationships), its
// usage maps and an empty root leaf per index, on the pages of the file
// being built. Used by JetCreate, and by JetDesign for a new table of a file;
// the definition's bytes are those of JetTdefLayout.h, the other pages'
// JetCreateTable.cpp describes.
#pragma once

#include "platform/daoengine/jet/JetCreate.h"
#include "platform/daoengine/jet/JetTdefLayout.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace jetcreate {

constexpr int PageSize = 4096;
constexpr int DataHeader = 14;                      // data page header
constexpr int RowRoom = PageSize - DataHeader;      // rows + their offsets
constexpr int MaxRowsPerPage = 255;
constexpr int64_t MaxPages = (int64_t(1) << 30) / PageSize;  // 1 GiB file
constexpr int InlineMapPages = 64 * 8;              // pages an inline usage map covers

// Column and index flags as the definition stores them.
using jettdef::ColumnAutoNumber;
using jettdef::ColumnFixed;
using jettdef::ColumnNullable;
using jettdef::ColumnOfSystemTable;
using jettdef::ColumnSecurityId;
using jettdef::IndexAlways;
using jettdef::IndexIgnoreNulls;
using jettdef::IndexRequired;
using jettdef::IndexUnique;

// A definition that cannot be made: the message names what and where.
struct Failure {
    QString message;
};

inline void put8(QByteArray &b, int at, uint8_t v) { b[at] = char(v); }
inline void put16(QByteArray &b, int at, uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void put32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
template <typename T>
void putRaw(QByteArray &b, int at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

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
void fillRowPage(QByteArray &page, uint32_t owner, const std::vector<QByteArray> &rows);

// The usage-map rows of the file: each table's on a page of its own, a
// further page opened when one is full. Written to their pages by finish().
class MapRows
{
public:
    explicit MapRows(Pages &pages) : FPages(pages) {}
    // The next rows go to this new page.
    void startPage(int page);
    uint32_t add(const QByteArray &row);  // its data pointer
    void replace(uint32_t dp, const QByteArray &row) { FRows[int(dp >> 8)][dp & 0xFF] = row; }
    void finish();

private:
    Pages &FPages;
    int FCurrent = -1;
    int FUsed = 0;
    std::map<int, std::vector<QByteArray>> FRows;
};

// An inline usage map (69 bytes) holding `page`, or no page (-1).
QByteArray usageMap(int page = -1);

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
    uint8_t type = jettdef::TypePlain;  // or TypePrimaryKey, TypeRelationship
    uint8_t side = 0;            // relationships: SidePrimary or SideForeign
    int32_t relatedIndex = -1;   // relationships: the other table's index
    int relatedTable = -1;       // relationships: the other table
    uint8_t cascadeUpdates = jettdef::NoCascade;
    uint8_t cascadeDeletes = jettdef::NoCascade;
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

QString where(const QString &table, const QString &column = {}, int row = -1);
// Bytes of a fixed column in the fixed area (Yes/No takes none).
int fixedSize(JetNewType t);
// Numbers the columns, places them in the fixed area or among the variable
// columns (flags and lengths set).
void placeColumns(Table &t);
// A new table checked and prepared; Failure when its definition is bad.
Table prepareTable(const JetNewTable &b);
// The indexes of the enforced relationships added to their tables.
void addRelations(std::vector<Table> &tables, const QList<JetNewRelation> &relations);
// Places the table's usage maps on a page of their own and an empty root
// leaf for each index; its definition page is t.tdefPage.
void placeTable(Table &t, Pages &pages, MapRows &maps);
// Writes a placed table's definition (more pages at the end of the file when
// it is long); tdefs: the definition page of each table relationships name.
void writeDefinition(const Table &t, Pages &pages, const std::vector<int> &tdefs = {});
// The definition of a placed table as one stream (its page numbers and map
// pointers as placed).
QByteArray definitionStream(const Table &t, const std::vector<int> &tdefs = {});
// The type code of a column type in a definition.
int typeCode(JetNewType t);

}  // namespace jetcreate
