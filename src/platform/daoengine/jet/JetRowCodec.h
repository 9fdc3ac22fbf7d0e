// JetRowCodec: a table row of a Jet 4 file to and from values.
//
// Row layout (offsets from the row start; v variable slots, m = (c+7)/8):
//   0      2   c = the definition's max column number + 1
//   2      ..  fixed area: every fixed-length column at its offset, whether
//              Null or not (Yes/No columns take no bytes)
//   ..     ..  variable data, in slot order
//   end-m-4-2v 2 end of the variable data
//   ..     2v  start of each slot's data, last slot first
//   end-m-2 2  v
//   end-m  m   null mask: bit n (byte n/8, bit n%8) for column number n,
//              1 = not Null (a Yes/No column: its value)
// A table without variable columns has no variable part at all (count,
// fixed area, mask). A slot no column uses has zero length. A row written
// before columns were added holds fewer columns: the others are Null.
//
// Text (Jet 4): UTF-16LE, or, in a column marked for it, the compressed
// form where shorter: FF FE, then one byte per character while in the
// one-byte mode, two while not, 00 switching modes (never used when a
// character has a zero low byte). Memo text only up to 1024 characters.
//
// Values (Variant kinds, as the reader gives them): Yes/No VT_BOOL; Byte
// VT_UI1; Integer VT_I2; Long VT_I4; Currency VT_CY; Single VT_R4; Double
// VT_R8; Date/Time VT_DATE; Text and Memo VT_BSTR; Binary, OLE and GUID
// byte arrays; Null VT_NULL.
#pragma once

#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

struct JetTableDef;
class JetLongValues;

namespace jetrow {

constexpr int MaxRowSize = 4060;

// Text bytes as a Jet 4 row stores them.
QByteArray encodeText(const QString &s, bool mayCompress);
void appendText(QByteArray *out, QStringView s, bool mayCompress);

// A long value (Memo, OLE) longer than its row takes inline, to be written
// to LVAL pages: its 12-byte field at `offset` of the row.
struct LongValuePlace {
    int offset = 0;
    int column = 0;  // position in the definition
    QByteArray data;
};
// The row for the values (in the definition's column order), checked that
// each value fits its column and the row a page; nothing is written: the
// long values to write are left in *longs, their fields zero in the row.
bool encodeRow(const JetTableDef &def, const std::vector<Variant> &values, QByteArray *row,
               std::vector<LongValuePlace> *longs, QString *why);
// Writes those long values through lv and fills their fields in the row.
bool writeLongValues(JetLongValues &lv, QByteArray *row, std::vector<LongValuePlace> &longs, QString *why);

bool decode(const JetTableDef &def, const uint8_t *row, int size, const JetLongValues &lv,
            std::vector<Variant> *values, QString *why);
// One column (position in the definition) of a row.
bool decodeColumn(const JetTableDef &def, const uint8_t *row, int size, size_t column, const JetLongValues &lv,
                  Variant *value, QString *why);
// The long-value fields of a row: (column position, field bytes).
std::vector<std::pair<int, QByteArray>> longValueFields(const JetTableDef &def, const uint8_t *row, int size);

}  // namespace jetrow
