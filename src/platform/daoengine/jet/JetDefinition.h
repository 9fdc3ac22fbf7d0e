// JetDefinition: a table definition of a Jet 4 file as its parts, read from
// its pages and written back, for changing the design of the table in
// place. Bytes this engine does not interpret are kept as they are.
//
// The definition stream (the first page whole, then each continuation page
// from its offset 8; continuation through the 4-byte next page at 4):
//   head      63 bytes: 0 0x02, 1 0x01, 2 free space of the page, 4 next
//             page, 8 4 length of the stream, 12 4 1625, 16 4 rows, 20 4
//             last AutoNumber, 24 1 1, 40 1 0x4E (0x53 system), 41 2 max
//             column number + 1, 43 2 variable columns, 45 2 columns, 47 4
//             logical indexes, 51 4 physical indexes, 55 4 dp used map, 59
//             4 dp free map
//   counts    12 bytes per physical index (4 ?, 4 unique keys, 4 ?)
//   columns   25 bytes each: 0 type, 1 4 1625, 5 2 number, 7 2 place
//             among the variable columns, 9 2 number, 11 2 sort order,
//             13 2 0, 15 1 flags, 16 1 compressed text, 21 2 offset in the
//             fixed area, 23 2 length
//   names     per column: 2 length in bytes, UTF-16LE
//   physical  52 bytes each: 0 4 1923, 4 10 * (2 column number or FFFF,
//             1 order 1 asc / 0 desc), 34 4 dp of its map, 38 4 root, 46 1
//             flags
//   logical   28 bytes each: 0 4 1625, 4 4 number, 8 4 physical index,
//             12 1 relationship side, 13 4 related index, 17 4 related
//             table's definition page, 21 1 cascade updates, 22 1 cascade
//             deletes, 23 1 type (0 plain, 1 primary key, 2 relationship)
//   names     per logical index: 2 length in bytes, UTF-16LE
//   lv maps   10 bytes per long-value column (2 number, 4 dp used map, 4
//             dp free map), then FF FF (absent in older files)
//   rest      whatever follows, kept
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class JetPageFile;

// How JetDefinition::orderIndexes moved a table's indexes.
struct JetIndexOrder {
    std::vector<int> physical;                             // old position -> new
    std::vector<std::pair<uint32_t, uint32_t>> numbers;    // logical numbers that changed: old, new
    // The new number of a logical index numbered `old` (the same if it kept it).
    uint32_t renumbered(uint32_t old) const;
};

struct JetDefinition {
    QByteArray head;                    // 63 bytes
    std::vector<QByteArray> counts;     // 12 bytes per physical index
    std::vector<QByteArray> columns;    // 25 bytes each
    std::vector<QString> columnNames;
    std::vector<QByteArray> physical;   // 52 bytes each
    std::vector<QByteArray> logical;    // 28 bytes each
    std::vector<QString> logicalNames;
    std::vector<QByteArray> longValueMaps;  // 10 bytes each
    bool trailer = true;                // FF FF after the long-value maps
    QByteArray rest;

    // The stream of the definition at page tdef; *pages its pages in order.
    static bool read(const JetPageFile &file, uint32_t tdef, JetDefinition *out, std::vector<uint32_t> *pages,
                     QString *why);
    static bool parse(const QByteArray &stream, JetDefinition *out, QString *why);
    // The stream with every count and the length in the head set.
    QByteArray serialize() const;
    // Writes the stream over the pages (the first page stays; continuation
    // pages are used again, more taken or the extra given back as needed).
    bool write(JetPageFile &file, std::vector<uint32_t> &pages, QString *why) const;

    // Puts the indexes in the order readers of the format rely on (they
    // find the columns of physical index i through the plain or primary-key
    // logical index numbered i): the physical indexes of plain and primary-
    // key indexes first, each carrying its logical index's number; then the
    // physical indexes only relationships use, in their order; the other
    // logical indexes numbered after those, a relationship's that has a
    // physical index to itself by that index's place. The logical entries
    // keep their order (by name). Another table's relationship entries that
    // name a renumbered logical index are the caller's to change.
    JetIndexOrder orderIndexes();

    // Field helpers.
    static uint16_t u16(const QByteArray &b, int at);
    static uint32_t u32(const QByteArray &b, int at);
    static void set16(QByteArray &b, int at, uint32_t v);
    static void set32(QByteArray &b, int at, uint32_t v);
    int columnNumber(size_t i) const { return u16(columns[i], 5); }
    // The column entry of a column number, else -1.
    int columnAt(int number) const;
    int maxColumns() const { return u16(head, 41); }
};
