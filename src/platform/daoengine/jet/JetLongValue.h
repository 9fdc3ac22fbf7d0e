// JetLongValue: Memo and OLE values of a Jet 4 table, in the row and on
// long-value ("LVAL") pages.
//
// The field in the row, 12 bytes and maybe the data:
//   off  size  field
//   0     4    length in bits 0..29; bit 31 (0x80000000) the data follows
//              inline; bit 30 (0x40000000) the data is one LVAL row
//   4     4    dp of the first LVAL row (row byte, 3-byte page)
//   8     4    0
//   12    ..   inline data
// Kinds written: inline up to 64 bytes; one LVAL row up to 4076 bytes;
// longer values a chain of LVAL rows, each 4 bytes dp of the next row
// (0 = last) then up to 4072 bytes, each on a page of its own.
// LVAL pages: data pages with "LVAL" as their owner. A column with maps of
// its own (the table definition's trailer) takes pages from its free map
// and adds new ones to both maps; a page that cannot take a row leaves the
// free map. A value replaced or deleted has all its rows flagged deleted;
// a page left without live rows leaves the column's maps and goes back to
// the file's free pages, for any later use.
//
// A long value does not fill the page cache: reading copies each page
// aside, and writing or releasing a chain lets the cache shrink between its
// rows (JetPageFile::trim), so callers hold no page pointer across write()
// or release().
#pragma once

#include "platform/daoengine/jet/JetFault.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>

class JetPageFile;
struct JetTableDef;

class JetLongValues
{
public:
    static constexpr int MaxInline = 64;
    static constexpr int MaxSingle = 4076;
    static constexpr int ChainChunk = 4072;
    static constexpr int64_t MaxLength = 0x3FFFFFFF;

    JetLongValues(JetPageFile &file, const JetTableDef &def) : FFile(file), FDef(def) {}

    // The field for `data` of the column at `column` (position in the
    // definition); LVAL rows written as needed.
    bool write(int column, const QByteArray &data, QByteArray *field, QString *why);
    // The data of a field of `size` bytes.
    bool read(const uint8_t *field, int size, QByteArray *out, QString *why) const;
    // Flags the LVAL rows of a field deleted (a chain that ends early or
    // leads out of the LVAL pages is left where it breaks); false and *why
    // when a page of it cannot be read or its maps cannot be changed.
    bool release(int column, const uint8_t *field, int size, QString *why);
    // The kind of the last failure of write().
    JetFault fault() const { return FFault; }
    // The pages changed under the values (a rollback): nothing is known of
    // them any more.
    void forget() { FCurrent.clear(); }

private:
    bool addRow(int column, const QByteArray &row, bool pageOfItsOwn, uint32_t *dp, QString *why);

    JetPageFile &FFile;
    const JetTableDef &FDef;
    std::map<int, uint32_t> FCurrent;  // column -> LVAL page being filled
    JetFault FFault = JetFault::None;
};
