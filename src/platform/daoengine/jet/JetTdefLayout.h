// JetTdefLayout: where the fields of a Jet 4 table definition lie. The one
// table of them: the reader (JetTableDef, the checks of JetPages), the
// design writer (JetDefinition, JetDesign) and the writer of new files
// (JetCreateTable) all name the bytes by these constants. Integers are
// little endian; "dp" = data pointer = page << 8 | row on that page.
//
// Pages: the definition is one stream over a chain of pages of type 0x02,
// the first page whole, then each continuation page from its offset 8
// (each page: 0 1 0x02, 1 1 0x01, 2 2 free space of the page, 4 4 the next
// page of the definition, 0 on the last). A chain of more than MaxPages
// pages is taken for a broken one.
//
// The stream:
//   head      63 bytes: 0 0x02, 1 0x01, 2 2 free space, 4 4 next page,
//             8 4 length of the stream, 12 4 1625, 16 4 row count (kept by
//             the writer), 20 4 last AutoNumber value given (kept by the
//             writer), 24 1 1, 40 1 0x4E user table / 0x53 system table,
//             41 2 max column number + 1 (null mask and row column count),
//             43 2 variable columns, 45 2 columns, 47 4 logical indexes,
//             51 4 physical indexes, 55 4 dp of the used-pages map (the
//             table's data pages), 59 4 dp of the free-space map
//   counts    12 bytes per physical index: 4 0 (4 for the tree of a
//             relationship's index alone, as real files hold it; meaning
//             unknown), 4 unique keys (kept by the writer), 4 0
//   columns   25 bytes each: 0 1 type, 1 4 1625, 5 2 column number, 7 2
//             number among the variable columns (a fixed column: how many
//             variable columns come before it), 9 2 column number (0 in
//             system tables), 11 2 sort order (text; 0x409 General), 13 1
//             0, 14 1 sort version, 15 1 flags (Column* below), 16 1 0x01
//             text stored compressed where shorter, 17 4 0, 21 2 offset in
//             the fixed area, 23 2 length in bytes (0 Memo and OLE). A
//             system table lists its columns in the order of their names,
//             a new table in column order.
//   names     per column: 2 length in bytes, the name in UTF-16LE
//   physical  52 bytes per physical index (a tree): 0 4 1923, 4 10 * (2
//             column number or FFFF, 1 order 1 ascending / 0 descending),
//             34 4 dp of the index's usage map, 38 4 root page, 42 4 0, 46 1
//             flags (Index* below), 47 5 0
//   logical   28 bytes per logical index, in the order of their names: 0 4
//             1625, 4 4 its number, 8 4 physical index, 12 1 relationship
//             side (0 none, 1 the primary table, 2 the foreign table), 13 4
//             the related table's index number (-1 none), 17 4 the related
//             table's definition page, 21 1 cascade updates, 22 1 cascade
//             deletes (4 4 on an index of no relationship), 23 1 type (0
//             plain, 1 primary key, 2 the index of an enforced
//             relationship), 24 4 0. Several logical indexes may use one
//             physical index: a relationship's index on its foreign table
//             shares a plain index on the same columns or has a tree of its
//             own; on the primary table it shares the unique index of the
//             related columns.
//   names     per logical index: 2 length in bytes, the name in UTF-16LE
//   lv maps   10 bytes per long-value column, in the order of the column
//             entries: 0 2 column number, 2 4 dp of its used map, 6 4 dp of
//             its free map; closed by FF FF (absent in older files)
//   rest      whatever follows, kept as it is
//
// Jet 3 definitions (read only, by JetPages) have a layout of their own.
#pragma once

#include <cstdint>

namespace jettdef {

constexpr uint8_t PageType = 0x02;
constexpr int NextPage = 4;       // 4: the next page of the chain, 0 none
constexpr int PageHeader = 8;     // a continuation page's share starts here
constexpr int MaxPages = 256;
constexpr int MaxNameBytes = 256;  // a longer name is taken for damage
constexpr int MaxColumns = 255;
constexpr int MaxColumnNumber = 255;
constexpr uint32_t MaxIndexes = 128;   // of each kind
constexpr uint32_t Stamp = 1625;   // in the head, each column and logical entry
constexpr uint32_t PhysicalStamp = 1923;

// Column flags.
constexpr uint8_t ColumnFixed = 0x01;
constexpr uint8_t ColumnNullable = 0x02;
constexpr uint8_t ColumnAutoNumber = 0x04;
constexpr uint8_t ColumnOfSystemTable = 0x10;  // every column of a system table; in a user table: replication
constexpr uint8_t ColumnSecurityId = 0x20;     // MSysObjects.Owner, MSysACEs.SID
constexpr uint8_t ColumnGuidAutoNumber = 0x40;
// Index (physical) flags.
constexpr uint8_t IndexUnique = 0x01;
constexpr uint8_t IndexIgnoreNulls = 0x02;
constexpr uint8_t IndexRequired = 0x08;
constexpr uint8_t IndexAlways = 0x80;
// Logical index types and relationship sides.
constexpr uint8_t TypePlain = 0;
constexpr uint8_t TypePrimaryKey = 1;
constexpr uint8_t TypeRelationship = 2;
constexpr uint8_t SidePrimary = 1;
constexpr uint8_t SideForeign = 2;
constexpr uint8_t NoCascade = 4;  // both cascade bytes of an index of no relationship

namespace head {
constexpr int Type = 0;
constexpr int Marker = 1;  // 0x01
constexpr int FreeSpace = 2;
constexpr int Length = 8;
constexpr int StampAt = 12;
constexpr int RowCount = 16;
constexpr int LastAutoNumber = 20;
constexpr int Marker24 = 24;  // 1
constexpr int Kind = 40;
constexpr uint8_t KindUser = 0x4E;
constexpr uint8_t KindSystem = 0x53;
constexpr int MaxColumns = 41;
constexpr int VarColumns = 43;
constexpr int Columns = 45;
constexpr int LogicalIndexes = 47;
constexpr int PhysicalIndexes = 51;
constexpr int UsedMap = 55;
constexpr int FreeMap = 59;
constexpr int Size = 63;
}  // namespace head

namespace counts {
constexpr int Size = 12;
constexpr int RelationOnly = 0;  // 4 for the tree of a relationship's index alone
constexpr int Unique = 4;
}  // namespace counts

namespace column {
constexpr int Size = 25;
constexpr int Type = 0;
constexpr int StampAt = 1;
constexpr int Number = 5;
constexpr int VarNumber = 7;
constexpr int ListedNumber = 9;  // the number again (0 in system tables)
constexpr int SortOrder = 11;
constexpr uint16_t SortGeneral = 0x0409;
constexpr int SortVersion = 14;
constexpr int Flags = 15;
constexpr int Compressed = 16;  // 0x01
constexpr int FixedOffset = 21;
constexpr int Length = 23;
}  // namespace column

namespace physical {
constexpr int Size = 52;
constexpr int StampAt = 0;
constexpr int Keys = 4;           // KeyCount key columns of KeySize bytes
constexpr int KeyCount = 10;
constexpr int KeySize = 3;
constexpr int KeyOrder = 2;       // in a key column: 1 ascending, 0 descending
constexpr uint16_t NoColumn = 0xFFFF;
constexpr int Map = 34;
constexpr int Root = 38;
constexpr int Flags = 46;
// The column number of key column k, and its order byte.
constexpr int keyColumn(int k) { return Keys + KeySize * k; }
constexpr int keyOrder(int k) { return Keys + KeySize * k + KeyOrder; }
}  // namespace physical

namespace logical {
constexpr int Size = 28;
constexpr int StampAt = 0;
constexpr int Number = 4;
constexpr int Physical = 8;
constexpr int Side = 12;
constexpr int RelatedIndex = 13;
constexpr int RelatedTable = 17;  // the related table's definition page
constexpr int CascadeUpdates = 21;
constexpr int CascadeDeletes = 22;
constexpr int Type = 23;
}  // namespace logical

namespace lvmap {
constexpr int Size = 10;
constexpr int Column = 0;
constexpr int Used = 2;
constexpr int Free = 6;
constexpr uint16_t End = 0xFFFF;
}  // namespace lvmap

}  // namespace jettdef
