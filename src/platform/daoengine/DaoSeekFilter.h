// SeekFilter: the texts an index on one text field certainly does not hold,
// so that Seek "=" for a text no row has needs no query. An import looks
// for every name before it adds one, and most names are new.
//
// May call: JetCollation.
//
// Kept as 64-bit hashes of the texts' case-folded code points. Two texts
// Jet's order holds equal fold alike (JetCompareText's second pass), so a
// hash the filter lacks means no row matches; a hash it has (a match, or
// two texts that share a hash) sends the Seek to SQLite as before. Texts
// with a code point at or beyond U+D800 (surrogates, private use, and what
// SQLite reads as U+FFFD) get no hash: a sought one always goes to SQLite,
// and a stored one cannot equal a sought text that has one, as case
// folding keeps every code point on its side of U+D800.
//
// A filter describes a table at one version of its rows (see
// Connection::TableVersion): a write it is not told of moves the version
// and leaves it stale, and a stale filter answers nothing.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace daoengine {

class SeekFilter
{
public:
    // At most this many hashes (8 MiB of slots); a table with more texts
    // is not filtered.
    static constexpr size_t kMaxKeys = size_t(1) << 19;

    // The hash of a text as a program gives it; false when it has none.
    static bool TextKey(const QString &text, uint64_t *key);
    // The hash of a text as SQLite stores it (UTF-8, read as the collation
    // reads it); false when it has none.
    static bool StoredKey(const char *utf8, qsizetype len, uint64_t *key);

    int column = -1;          // the table's column the index is on
    uint64_t version = 0;     // the table's version it describes; 0: none
    bool abandoned = false;   // more texts than kMaxKeys
    uint64_t staleSeeks = 0;  // Seeks it could not answer since it went stale
    size_t builtFrom = 0;     // the texts read at its last build

    bool Current(uint64_t tableVersion) const { return version != 0 && version == tableVersion; }
    bool MayHold(uint64_t key) const;
    // False, and the filter emptied and abandoned, when it is full.
    bool Add(uint64_t key);
    void Clear();
    size_t Count() const { return FCount; }

private:
    bool Insert(uint64_t key);
    std::vector<uint64_t> FSlots;  // open addressing; 0 is an empty slot
    size_t FCount = 0;
};

}  // namespace daoengine
