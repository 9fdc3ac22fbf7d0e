// JetTableDef: a Jet 4 table definition as the writer needs it, read from
// its definition pages, with the counters the writer keeps up to date.
//
// The bytes of the definition are those of JetTdefLayout.h; of them the
// writer keeps the row count, the last AutoNumber value and the unique
// keys of each physical index up to date (storeCounters).
#pragma once

#include "platform/daoengine/jet/JetTdefLayout.h"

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
    bool fixed() const { return flags & jettdef::ColumnFixed; }
    bool autoNumber() const { return flags & jettdef::ColumnAutoNumber; }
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
    bool unique() const { return (flags & jettdef::IndexUnique) || primary; }
    bool ignoreNulls() const { return flags & jettdef::IndexIgnoreNulls; }
    bool required() const { return (flags & jettdef::IndexRequired) || primary; }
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
    // False when the definition page cannot be read (file.pageError()).
    bool storeCounters(JetPageFile &file) const;
};
