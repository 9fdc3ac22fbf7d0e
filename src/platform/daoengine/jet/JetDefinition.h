// JetDefinition: a table definition of a Jet 4 file as its parts, read from
// its pages and written back, for changing the design of the table in
// place. Bytes this engine does not interpret are kept as they are.
//
// The definition stream is cut into its parts as JetTdefLayout.h lays it
// out: the head, the counts, the column entries and names, the physical and
// logical index entries and names, the long-value maps, and the rest.
#pragma once

#include "platform/daoengine/jet/JetTdefLayout.h"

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
    QByteArray head;                    // jettdef::head::Size bytes
    std::vector<QByteArray> counts;     // jettdef::counts::Size bytes per physical index
    std::vector<QByteArray> columns;    // jettdef::column::Size bytes each
    std::vector<QString> columnNames;
    std::vector<QByteArray> physical;   // jettdef::physical::Size bytes each
    std::vector<QByteArray> logical;    // jettdef::logical::Size bytes each
    std::vector<QString> logicalNames;
    std::vector<QByteArray> longValueMaps;  // jettdef::lvmap::Size bytes each
    bool trailer = true;                // FF FF after the long-value maps
    QByteArray rest;

    // The stream of the definition at page tdef, whole pages as they are
    // (not cut to its length); *pages its pages in order.
    static bool readStream(const JetPageFile &file, uint32_t tdef, QByteArray *out, std::vector<uint32_t> *pages,
                           QString *why);
    // The definition at page tdef; *pages its pages in order.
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
    int columnNumber(size_t i) const { return u16(columns[i], jettdef::column::Number); }
    // The column entry of a column number, else -1.
    int columnAt(int number) const;
    int maxColumns() const { return u16(head, jettdef::head::MaxColumns); }
};
