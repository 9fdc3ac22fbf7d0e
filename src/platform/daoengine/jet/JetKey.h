// JetKey: the bytes of an index entry's key in a Jet 4 file, one segment per
// index column, in the order Jet sorts them (compared as unsigned bytes).
//
// May call: platform/ole (Variant). Knows nothing of pages.
//
// Segment of one column:
//   Null                 ascending 00, descending FF (no data bytes)
//   present              flag 7F ascending / 80 descending, then the data:
//
//   type (code)                       ascending data
//   Yes/No (01)                       00 True, FF False (never Null)
//   Byte (02)                         the byte
//   Integer (03), Long (04),          two's complement big-endian, first
//   Currency (05, value * 10000)      bit inverted
//   Single (06), Double (07),         IEEE big-endian; sign bit 0: the sign
//   Date/Time (08)                    bit inverted; sign bit 1: all bytes
//                                     inverted
//   GUID (0F)                         16 bytes, the first three groups
//                                     big-endian, then as Binary
//   Binary (09)                       8-byte groups each followed by 09; the
//                                     last group zero-padded and followed by
//                                     its real length 1..8
//   Text (0A), Memo (0C)              General sort order, see below
//   Descending: every data byte complemented (Yes/No: FF True, 00 False;
//   text: see below).
//
// Text (General sort order, "General - Legacy", the Jet 4 default): the
// first 255 UTF-16 code units with trailing spaces dropped. Every code unit
// has one code (JetKeyTable.h, made from the order's code lists):
//   Simple         inline bytes (1-4), e.g. "A" and "a" 4A, U+2019 2B 38
//   International  inline bytes and accent bytes, e.g. "Ä" 4A + 13
//   Flagged        inline bytes, accent bytes if any and a flag 2 or 3
//                  (kana and other East Asian forms)
//   Unprintable    no inline bytes; a code in the unprintable section,
//                  e.g. "-" 82
//   Mark           a combining mark: no inline bytes; an amount added to
//                  the accent of the unit before it
//   Ignored        nothing (U+0000 and many other code points)
//   Surrogate      computed: inline bytes the code unit less 10238 (high,
//                  B002..B401) or less 9992/9990/9988/9986/9984 by its
//                  place in the low block (B4F8..B8FF, no second byte 00 or
//                  01), accent byte 3F
// The key: the inline bytes of all units, 01; then the accent section
// unless it holds only 00..02 (accent bytes per unit with inline bytes, 02
// for one without; a mark adds its amount to the last accent byte or, when
// there is none, stands as a byte of its own; trailing 00..02 dropped);
// then, when any unit was unprintable or flagged, 01 01; the flags (trailing
// 3s dropped) packed three to a byte 0x80 | f1 << 4 | f2 << 2 | f3, then
// FF 02 80 FF 80, and FF when unprintable units follow; then for those
// 01 and per unit four bytes: big-endian 0x8000 | (7 + 4 * q), 06, its code,
// where q is the number of units with inline bytes before it, or, once an
// accent or mark was written, the accent bytes so far plus the units with
// inline bytes not yet described there, less a mark's own byte; finally
// 00. Descending: 00 is appended before the final 00 and the bytes after
// the flag complemented. Case is folded: "abc" and "ABC" have one key.
//
// Every code unit has a key, so a text never keeps a row out of an index.
// Surrogates (a character beyond U+FFFF, or a lone half of one) are keyed
// unit by unit by the computed rule above, the rule published with the
// order's code lists; no real file at hand shows one. It is sound whatever
// the original engine does: a fixed function of the code unit, distinct
// for every unit and rising with it, so equal texts get equal keys and
// entries stay ordered as bytes; and as no inline code begins with 00 or
// 01 (a surrogate's begins with B0..B8), a text that ends in one sorts
// after the same text without it, as a text after its prefixes. Code
// points unassigned in Unicode have lines of their own in the lists
// (mostly Ignored), so no other character lacks a code.
#pragma once

#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QString>

namespace jetkey {

// Column type codes of a Jet 4 table definition.
enum JetTypeCode : int {
    TypeBoolean = 0x01,
    TypeByte = 0x02,
    TypeInteger = 0x03,
    TypeLong = 0x04,
    TypeCurrency = 0x05,
    TypeSingle = 0x06,
    TypeDouble = 0x07,
    TypeDateTime = 0x08,
    TypeBinary = 0x09,
    TypeText = 0x0A,
    TypeOle = 0x0B,
    TypeMemo = 0x0C,
    TypeGuid = 0x0F,
    TypeNumeric = 0x10,
};

// Whether keys of this column type can be encoded.
bool indexable(int typeCode);

// Appends the segment of one column's value to *key. False and *why when
// the value cannot be encoded (a value of the wrong kind, a GUID not of 16
// bytes, a column type without keys); any text can.
bool appendSegment(QByteArray *key, int typeCode, const Variant &value, bool descending, QString *why);

// The text part alone (General sort order), flag excluded. Always true.
bool encodeText(const QString &text, bool descending, QByteArray *out, QString *why);

}  // namespace jetkey
