// JetPages: byte-level knowledge of the Jet 3 and Jet 4 file formats, over
// the whole file held in memory. Every offset and length read from the file
// is checked against the page and the file before it is used; a failed
// check gives false and a message, never a read outside the buffer.
//
// May call: Qt Core and the ANSI code page of platform/ole. Knows nothing
// of libmdb; JetFile runs these checks before handing a page to libmdb.
//
// Offsets (J3 / J4) that this file relies on:
//   page 0      0x00 1 page type 0; 0x04 "Standard Jet DB\0" (ACE files:
//               "Standard ACE DB\0"); 0x14 4 version 0 = Jet 3, 1 = Jet 4,
//               2 and up = ACE; 0x18 RC4 (key C7 DA 39 6B) over 126 / 128
//               bytes, holding 0x3C 2 code page, 0x3E 4 database key
//               (non-zero = every other page is RC4-encrypted with the
//               4-byte little-endian key database key XOR page number).
//   page size   2048 / 4096; the file is a whole number of pages.
//   data page   0 type 0x01; 4 owning table definition page or "LVAL";
//               8 / 12 row count n; then n 2-byte row offsets (mask 0x1FFF;
//               0x8000 deleted, 0x4000 the row holds a 4-byte pointer to
//               the row's real place, which is itself flagged deleted).
//               Row 0 ends at the page end, row i at
//               the start of row i-1.
//   row         J4: 2 column count ... 2 eod, 2*v offsets (last first),
//               2 v, null mask. J3: 1 column count ... offsets 1 byte each
//               with a jump table every 256 bytes, 1 v, null mask.
//   long value  12 bytes: 4 length (low 30 bits; 0x80000000 inline after
//               the 12 bytes, 0x40000000 one LVAL row), 4 page << 8 | row;
//               otherwise a chain of LVAL rows, each 4 bytes next + data.
//   table def.  Jet 4: JetTdefLayout.h, which Jet 3 follows in kind:
//               0 type 0x02; 4 next page of the definition (the stream
//               goes on at offset 8 of that page). num rows 12 / 16, max
//               cols 21 / 41, var cols 23 / 43, cols 25 / 45, logical
//               indexes 27 / 47, physical indexes 31 / 51, used map 35 /
//               55, free map 39 / 59, entries from 43 / 63: physical index
//               counts 8 / 12 each, columns 18 / 25 each, names (length
//               1 / 2 bytes), physical indexes 39 / 52, logical 20 / 28,
//               index names.
//   usage map   a row: 1 type; type 0: 4 first page, bitmap; type 1: 4-byte
//               pointers to map pages (type 0x05) whose bits from offset 4
//               cover (page size - 4) * 8 pages each.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct JetLayout {
    bool jet4 = true;
    int pageSize = 4096;
    int rowCountOffset = 12;
    uint16_t codePage = 1252;
    uint32_t databaseKey = 0;  // non-zero: pages are encrypted
};

class JetPages
{
public:
    // Checks page 0 and the file length. UnrecognizedFormat (foreign, ACE)
    // or Damaged (truncated) go to *unrecognized = true / false.
    static bool checkHeader(const QByteArray &file, JetLayout *layout, bool *unrecognized, QString *why);
    // The same from the file's first bytes (at least 256) and its size.
    static bool checkHeader(const QByteArray &head, int64_t fileSize, JetLayout *layout, bool *unrecognized,
                            QString *why);
    // Decrypts the pages of an encrypted file in place and clears its
    // database key, so the file reads as a plain one.
    static void decrypt(QByteArray *file, JetLayout *layout);

    JetPages(const QByteArray &file, const JetLayout &layout);

    const JetLayout &layout() const { return FLayout; }
    int64_t pageCount() const { return FPageCount; }
    // The bytes of page n, or nullptr when n is not a page of the file.
    const uint8_t *page(int64_t n) const;

    // The table definition at page tdef, with its continuation pages, its
    // counts and entries and its usage maps, is within the file.
    bool checkTableDefinition(uint32_t tdef, QString *why) const;

    struct RowSpan {
        int start = 0;  // offset of the row in its page
        int end = 0;    // one past its last byte
        bool deleted = false;
        bool pointer = false;  // holds a pointer to the row's real place
        bool bounded = false;  // start and end lie within the page's row area
    };
    // Row count of a data page, checked against the page size.
    bool rowCount(uint32_t pageNo, int *count, QString *why) const;
    bool rowSpan(uint32_t pageNo, int row, RowSpan *span, QString *why) const;
    // Checks what libmdb's row cracking reads from the row: column count,
    // null mask, variable-column table. *rowColumns = the row's column count.
    bool checkRowLayout(uint32_t pageNo, const RowSpan &span, bool tableHasVarColumns, int *rowColumns,
                        QString *why) const;
    // Resolves a 4-byte row pointer (page << 8 | row) to the row it names.
    bool resolvePointer(uint32_t pointer, uint32_t *pageNo, RowSpan *span, QString *why) const;

    // The bytes of a long value (Memo, OLE) from its field in a row.
    bool readLongValue(const uint8_t *field, int size, QByteArray *out, QString *why) const;

    // Text of a Text or Memo value: Jet 4 UTF-16LE or its compressed form;
    // Jet 3 bytes in the file's code page.
    QString decodeText(const uint8_t *data, int size) const;

private:
    bool checkUsageMap(uint32_t pointer, bool required, QString *why) const;
    bool rowBytes(uint32_t pointer, const uint8_t **data, int *size, QString *why) const;

    const QByteArray &FFile;
    JetLayout FLayout;
    int64_t FPageCount = 0;
};

// Jet 4 text: UTF-16LE, or the compressed form (FF FE, then one byte per
// character, a 00 byte switching to two bytes per character and back).
QString JetDecodeUnicode(const uint8_t *data, int size);

// RC4 in place, as the header page of a Jet file uses it.
void JetRc4(const uint8_t *key, int keyLength, uint8_t *data, int length);
