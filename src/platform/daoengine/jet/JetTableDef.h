// JetTableDef: a Jet 4 table definition as the writer needs it, read from
// its definition pages, with the counters the writer keeps up to date.
//
// Definition stream (the first page whole, then each continuation page
// from its offset 8; continuation through the 4-byte next page at 4):
//   off  size  field
//   0     1    0x02
//   8     4    length of the definition
//   16    4    row count                          (kept by the writer)
//   20    4    last AutoNumber value given        (kept by the writer)
//   41    2    max column number + 1 (null mask and row column count)
//   43    2    variable columns
//   45    2    columns
//   47    4    logical indexes
//   51    4    physical indexes
//   55    4    dp of the used-pages map (the table's data pages)
//   59    4    dp of the free-space map
//   63    12*p per physical index: 4 ?, 4 unique keys (kept), 4 ?
//   then  25*c per column:
//              0 1 type, 5 2 column number, 7 2 number among the variable
//              columns, 11 2 sort order (text), 14 1 sort version, 15 1
//              flags (0x01 fixed length, 0x02 may be Null, 0x04
//              AutoNumber, 0x10 replication, 0x40 GUID AutoNumber), 16 1
//              0x01 text stored compressed where shorter, 21 2
//              offset in the fixed area, 23 2 length in bytes
//   then  per column: 2 name length, name (UTF-16LE)
//   then  52*p per physical index:
//              4 10 * (2 column number or FFFF, 1 order 1 asc / 0 desc),
//              34 4 dp of the index's usage map, 38 4 root page,
//              46 1 flags (0x01 unique, 0x02 ignore Nulls, 0x08 required)
//   then  28*l per logical index: 4 4 its number, 8 4 physical index,
//              12 1 relationship side (1 the primary table, 2 the foreign
//              table), 13 4 the related table's index number, 17 4 the
//              related table's definition page, 21 1 cascade updates, 22 1
//              cascade deletes, 23 1 type (0 plain, 1 primary key, 2 the
//              index of an enforced relationship). Several logical indexes
//              may use one physical index (a tree): a relationship's index
//              on its foreign table shares a plain index on the same columns
//              or has a tree of its own; on the primary table it shares the
//              unique index of the related columns. Every tree is kept by
//              the writer, whichever logical indexes use it.
//   then  per logical index: 2 name length, name
//   then  per long-value column: 2 column number, 4 dp used map, 4 dp free
//              map; closed by FF FF (absent in older files)
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class JetPageFile;

struct JetColumnInfo {
    QString name;
    int type = 0;
    int number = 0;      // bit in the null mask
    int varNumber = 0;   // place among the variable columns
    int fixedOffset = 0; // in the fixed area, after the 2-byte column count
    int length = 0;      // bytes (Text: characters * 2)
    uint8_t flags = 0;
    bool compressible = false;  // text may be stored in the compressed form
    uint16_t sortOrder = 0;
    uint8_t sortVersion = 0;
    bool fixed() const { return flags & 0x01; }
    bool autoNumber() const { return flags & 0x04; }
    bool isLong() const { return type == 0x0B || type == 0x0C; }
};

struct JetIndexColumn {
    int column = 0;  // position in JetTableDef::columns
    bool descending = false;
};

struct JetPhysicalIndex {
    std::vector<JetIndexColumn> columns;
    uint32_t mapDp = 0;
    uint32_t root = 0;
    uint8_t flags = 0;
    bool primary = false;  // backs a primary key
    QString name;          // of its first plain or primary index, else its relationship
    bool unique() const { return (flags & 0x01) || primary; }
    bool ignoreNulls() const { return flags & 0x02; }
    bool required() const { return (flags & 0x08) || primary; }
};

struct JetLongValueMaps {
    int column = 0;  // position in JetTableDef::columns
    uint32_t usedDp = 0;
    uint32_t freeDp = 0;
};

struct JetTableDef {
    QString name;
    uint32_t tdefPage = 0;
    uint32_t rowCount = 0;
    int32_t lastAutoNumber = 0;
    int maxColumns = 0;
    int varColumns = 0;
    uint32_t usedMap = 0;
    uint32_t freeMap = 0;
    std::vector<JetColumnInfo> columns;  // in column number order
    std::vector<JetPhysicalIndex> indexes;
    std::vector<uint32_t> uniqueCounts;  // per physical index
    std::vector<JetLongValueMaps> longValueMaps;
    mutable int fixedBytes = -1;
    mutable int varSlots = -1;

    // Reads the definition at page tdef; false and *why when it is broken.
    static bool read(const JetPageFile &file, uint32_t tdef, JetTableDef *out, QString *why);
    // Empty when rows of the table can be written; else why not.
    QString unwritableReason() const;
    // The bytes of the fixed area, and the variable slots of a row (0: no
    // variable part), worked out once.
    int fixedAreaSize() const;
    int variableSlots() const;
    // Writes the row count, the AutoNumber value and the unique counts back
    // to the first definition page.
    void storeCounters(JetPageFile &file) const;
};
