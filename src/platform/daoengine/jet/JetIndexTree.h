// JetIndexTree: one index tree of a Jet 4 table (a physical index):
// walking it, finding keys, inserting and deleting entries, with page
// splits, prefix compression and the index's usage map kept.
//
// Index page (0x04 leaf, 0x03 node), 4096 bytes:
//   off    size  field
//   0x00   1     0x04 leaf / 0x03 node
//   0x01   1     0x01
//   0x02   2     free = 4096 - 0x1E0 - bytes of entry data stored
//   0x04   4     table definition page
//   0x08   4     0
//   0x0C   4     previous page on the same level (0 none)
//   0x10   4     next page on the same level (0 none)
//   0x14   4     node: the last child ("tail"), when it has two or more
//                children; it then has no entry. Leaf: 0
//   0x18   2     prefix length P: every entry after the first omits its
//                first P bytes (equal to the first entry's)
//   0x1A   1     0
//   0x1B   453   entry mask: bit k set = an entry ends at data offset k
//   0x1E0  3616  entry data, ascending
// Leaf entry: key (JetKey.h), data page (3 bytes big-endian), row (1).
// Node entry: the greatest entry of the child, then the child page (4
// bytes big-endian). Entries compare as unsigned bytes, a proper prefix
// first. The root page never moves: when it overflows its entries go to a
// new child and it becomes a node. An overflowing page gives its lower
// half to a new page placed before it on its level. A page left empty is
// unlinked and freed; an empty root becomes an empty leaf.
//
// Every page a change reads is checked as it is decoded (an index page of
// the table, its free space in range, its mask marking exactly the ends of
// its entries and nothing past its data, entries whole and ascending), and
// a neighbour it relinks must be on the same level and link back, before
// the change writes it; else the change fails (the caller rolls back).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

class JetPageFile;

class JetIndexTree
{
public:
    static constexpr int EntryArea = 3616;
    // Two entries of this size still fit a page (a text key of 255
    // characters with accents and marks may pass 1000 bytes).
    static constexpr int MaxEntrySize = 1600;

    JetIndexTree(JetPageFile &file, uint32_t tdefPage, uint32_t root, uint32_t mapDp)
        : FFile(file), FTdef(tdefPage), FRoot(root), FMap(mapDp)
    {
    }
    // A tree keeps its pages decoded between calls: no copies, and nothing
    // but the tree may change its pages while it lives.
    JetIndexTree(const JetIndexTree &) = delete;
    JetIndexTree &operator=(const JetIndexTree &) = delete;
    ~JetIndexTree();

    static QByteArray makeEntry(const QByteArray &key, uint32_t dp);
    static uint32_t entryPointer(const QByteArray &entry);
    static int compare(const QByteArray &a, const QByteArray &b);
    // Page `page` made an empty root leaf of an index of the table at tdef;
    // false when the file cannot give it (JetPageFile::pageError).
    static bool makeEmptyLeaf(JetPageFile &file, uint32_t page, uint32_t tdef);

    // Every leaf entry in order; false and *why when a page is broken.
    bool entries(std::vector<QByteArray> *out, QString *why) const;
    // The first entry not below `sought` (compared as bytes): *found, or
    // empty past the last entry.
    bool lowerBound(const QByteArray &sought, QByteArray *found, QString *why) const;
    // The last entry below `sought`, or empty.
    bool lastBelow(const QByteArray &sought, QByteArray *found, QString *why) const;
    // Forgets the pages read (they changed under the tree: a rollback).
    void invalidate() { FCache.clear(); }
    // Whether an entry with exactly this key exists.
    bool containsKey(const QByteArray &key, bool *found, QString *why) const;
    // Adds an entry; false when it is there already or does not fit.
    // *newKey (optional): no neighbour on its leaf has the same key.
    bool insert(const QByteArray &entry, QString *why, bool *newKey = nullptr);
    // Removes an entry; false when it is not there.
    bool remove(const QByteArray &entry, QString *why);

    // A page as its entries (for checks).
    struct Page {
        bool leaf = true;
        uint32_t prev = 0, next = 0, tail = 0;
        std::vector<QByteArray> entries;
    };
    bool readPage(uint32_t n, Page *page, QString *why) const;

private:
    // A page decoded: its entries whole (the prefix put back), back to back.
    struct Node {
        bool leaf = true;
        uint32_t prev = 0, next = 0, tail = 0;
        QByteArray data;
        std::vector<uint16_t> ends;  // where each entry ends in data
        size_t size() const { return ends.size(); }
        int start(size_t i) const { return i ? ends[i - 1] : 0; }
        QByteArrayView at(size_t i) const { return QByteArrayView(data.constData() + start(i), ends[i] - start(i)); }
        void insert(size_t i, QByteArrayView e);
        void erase(size_t i);
        void replace(size_t i, QByteArrayView e);
        void append(QByteArrayView e);
        size_t lowerBound(QByteArrayView sought) const;
    };
    // The decoded page from the cache, read when missing; nullptr on failure.
    const Node *cached(uint32_t n, QString *why) const;
    // The decoded page taken out of the cache for changing (written back
    // by writePage).
    bool take(uint32_t n, Node *node, QString *why);
    bool decodePage(uint32_t n, Node *node, QString *why) const;
    static int storedSize(const Node &node, int *prefix);
    // False when the page cannot be had for writing (JetPageFile::pageError).
    bool writePage(uint32_t n, Node &&node, QString *why);
    // Writes entry i, just added to the node, into its page as it stands;
    // false when the page cannot take it so (a new prefix, a split).
    bool insertInPlace(uint32_t n, const Node &node, size_t i);
    bool descend(QByteArrayView sought, std::vector<uint32_t> *path, QString *why) const;
    // The first entry at or above sought, or the last one below it, along
    // the leaf chain.
    bool neighbour(const QByteArray &sought, bool atOrAbove, QByteArray *found, QString *why) const;
    bool maxOfSubtree(uint32_t n, QByteArray *max, QString *why) const;
    bool maxOf(const Node &node, QByteArray *max, QString *why) const;
    bool normalize(Node *node, QString *why) const;
    bool put(std::vector<uint32_t> &path, int level, Node &&node, QString *why);
    bool refresh(std::vector<uint32_t> &path, int level, uint32_t child, const QByteArray &childMax, QString *why);
    bool removeChild(std::vector<uint32_t> &path, int level, QString *why);
    // Whether page n (0: none) is a page of the tree on the level of leaves
    // (or nodes) whose link to its next (or previous) page names `was`;
    // false and *why when it is not, or cannot be read.
    bool neighbourOk(uint32_t n, bool leaf, bool next, uint32_t was, QString *why) const;
    // That link of page n set to `to`, once neighbourOk.
    bool relink(uint32_t n, bool leaf, bool next, uint32_t was, uint32_t to, QString *why);
    bool allocate(uint32_t *n, QString *why);

    JetPageFile &FFile;
    uint32_t FTdef;
    uint32_t FRoot;
    uint32_t FMap;
    // At most 512 pages, and 8192 of all trees together: past either bound
    // the tree lets its own go.
    mutable std::unordered_map<uint32_t, Node> FCache;
    mutable size_t FCounted = 0;  // of FCache, in the count of all trees
};
