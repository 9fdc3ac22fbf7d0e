// JetUsageMap: a usage map (the set of pages a table, an index or a long
// value column owns) held in a row of a data page, read and changed in
// place.
//
// Inline map (row type 0):
//   off  size  field
//   0     1    0
//   1     4    first page
//   5     ..   bitmap, bit i (byte i/8, bit i%8) = page first + i
// Reference map (row type 1):
//   0     1    1
//   1     4*k  page numbers of map pages, 0 = none yet; map page j covers
//              pages [j * 32736, (j + 1) * 32736)
// Map page: 05 01 00 00, then the bitmap from offset 4 (4092 bytes).
//
// Adding a page outside an inline map's window moves the window (its first
// page kept a multiple of 8) when all pages still fit, and otherwise turns
// the row into a reference map.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class JetPageFile;

class JetUsageMap
{
public:
    // The map in the row at dp (page << 8 | row).
    JetUsageMap(JetPageFile &file, uint32_t dp) : FFile(file), FDp(dp) {}

    // The row exists and is of a known type, a reference map's pages are
    // map pages of the file, and no page it lists lies beyond the file's
    // end or is listed free by the file's map of free pages (a page a map
    // lists is in use).
    bool check(QString *why) const;
    bool contains(uint32_t page) const;
    std::vector<uint32_t> pages() const;
    // Whether the last check(), contains() or pages() met a page of the map
    // the file could not give (JetPageFile::pageError): its answer is not
    // to be trusted.
    bool unreadable() const { return FUnreadable; }
    // False and *why when the map cannot take the page (row broken, map
    // pages cannot be placed, a page of it cannot be read).
    bool add(uint32_t page, QString *why);
    // False when the map's row is broken or a page of it cannot be read (a
    // page outside the map is not in it: true).
    bool remove(uint32_t page);

private:
    struct Row {
        uint8_t *data = nullptr;
        int size = 0;
    };
    bool row(Row *r, bool forWrite) const;
    bool setInline(Row r, uint32_t page, bool on);

    JetPageFile &FFile;
    uint32_t FDp;
    mutable bool FUnreadable = false;
};
