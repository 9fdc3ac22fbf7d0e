/*
 * Keeps one table's index as a B-tree of Jet index pages: leaf pages (type 0x04) hold the sorted
 * entries, each a key followed by a 4-byte big-endian pointer, and node pages (type 0x03) hold,
 * for each child, the child's greatest leaf entry followed by the child's page number, the last
 * child optionally named only in a tail field. Pages are decoded into Nodes (the entries laid end
 * to end plus their end offsets) and kept in a cache bounded per tree and across all trees
 * together. A change takes a node out of the cache with take(), edits it and hands it to put(),
 * which writes it back, splits it when it no longer fits and updates the parents along the path
 * descend() recorded. Pages of one level are chained by prev/next links, which splits and removals
 * repair and the readers walk. Each page is checked as it is decoded (type, table, free space,
 * entry mask, order), so a damaged tree fails with a message in *why instead of being walked.
 */
#include "platform/daoengine/jet/JetIndexTree.h"
#include "platform/ole/Counted.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <algorithm>
#include <cstring>

using namespace jetbytes;

namespace {

// Page layout: stored entry bytes begin at DataStart, and the entry mask at MaskStart has one bit
// per byte offset of that data, set where an entry ends (bit k of the mask is bit k%8 of byte
// k/8).
constexpr int DataStart = 0x1E0;
constexpr int MaskStart = 0x1B;
// Bounds every walk from the root, so pages that point back into their own path fail instead of
// looping.
constexpr int MaxDepth = 32;
// Per tree; when either limit is reached on a miss, the tree drops its whole cache rather than
// single pages.
constexpr size_t MaxCachedPages = 512;
// Pages kept decoded by every tree of the process together.
constexpr size_t MaxCachedPagesInAll = 8192;
// The sum of every tree's FCounted; a tree brings its share up to date only when cached() misses,
// so the total can lag behind the caches.
size_t cachedInAll = 0;

// Always false, so callers can write `return fail(why, ...)`; why may be null.
bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

// a <=> b as unsigned bytes, a proper prefix first.
int compareBytes(const char *a, qsizetype na, const char *b, qsizetype nb)
{
    // Sizes can reach here negative when lowerBound trims the 4-byte child from a short node
    // entry; they count as empty. Example: "ab" against "abc" compares 2 equal bytes, then the
    // shorter sorts first: -1.
    na = std::max<qsizetype>(na, 0);
    nb = std::max<qsizetype>(nb, 0);
    const size_t n = size_t(std::min(na, nb));
    const int c = n ? std::memcmp(a, b, n) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// The child is the entry's last four bytes, big-endian; decodePage has checked that node entries
// are at least 9 bytes.
uint32_t childOf(QByteArrayView nodeEntry)
{
    return getBE32(reinterpret_cast<const uint8_t *>(nodeEntry.data()) + nodeEntry.size() - 4);
}

// A node entry: the greatest entry of the child, then the child's page number.
QByteArray nodeEntry(QByteArrayView max, uint32_t child)
{
    QByteArray e(max.size() + 4, Qt::Uninitialized);
    std::memcpy(e.data(), max.data(), size_t(max.size()));
    putBE32(bytes(e) + max.size(), child);
    return e;
}

}  // namespace

// ------------------------------------------------------------------ nodes

void JetIndexTree::Node::insert(size_t i, QByteArrayView e)
{
    // Example: ends {5, 12}, inserting a 6-byte entry at i = 1: at = 5, ends become {5, 5, 12},
    // then from index 1 on each grows by 6: {5, 11, 18}.
    const int at = start(i);
    data.insert(at, e.data(), e.size());
    ends.insert(ends.begin() + std::ptrdiff_t(i), uint16_t(at));
    for (size_t k = i; k < ends.size(); ++k)
        ends[k] = uint16_t(ends[k] + e.size());
}

void JetIndexTree::Node::erase(size_t i)
{
    // The bytes after entry i move down by its length, and so do the end offsets of every later
    // entry.
    const int at = start(i), n = ends[i] - at;
    data.remove(at, n);
    ends.erase(ends.begin() + std::ptrdiff_t(i));
    for (size_t k = i; k < ends.size(); ++k)
        ends[k] = uint16_t(ends[k] - n);
}

// The new entry may differ in length; erase and insert keep the offsets after it right.
void JetIndexTree::Node::replace(size_t i, QByteArrayView e)
{
    erase(i);
    insert(i, e);
}

void JetIndexTree::Node::append(QByteArrayView e)
{
    data.append(e.data(), e.size());
    ends.push_back(uint16_t(data.size()));
}

// The first entry not below `sought` (node entries compared without their
// child pointer).
size_t JetIndexTree::Node::lowerBound(QByteArrayView sought) const
{
    // Node entries end in their child's page number, which must not take part in the comparison;
    // leaf entries are compared whole, pointer included.
    const int trim = leaf ? 0 : 4;
    size_t lo = 0, hi = ends.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const QByteArrayView e = at(mid);
        if (compareBytes(e.data(), e.size() - trim, sought.data(), sought.size()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Equals size() when every entry is below the sought bytes.
    return lo;
}

JetIndexTree::~JetIndexTree()
{
    // Takes this tree's counted pages off the process-wide tally, clamped so the unsigned total
    // cannot wrap.
    cachedInAll -= std::min(cachedInAll, FCounted);
}

// ------------------------------------------------------------------ entries

QByteArray JetIndexTree::makeEntry(const QByteArray &key, uint32_t dp)
{
    // The pointer is stored big-endian, so entries of one key sort by pointer when compared
    // bytewise.
    QByteArray e(key.size() + 4, Qt::Uninitialized);
    std::memcpy(e.data(), key.constData(), size_t(key.size()));
    putBE32(bytes(e) + key.size(), dp);
    return e;
}

bool JetIndexTree::makeEmptyLeaf(JetPageFile &file, uint32_t page, uint32_t tdef)
{
    // An empty leaf: all free space (EntryArea), no siblings, no prefix, an all-zero mask; offset
    // 4 names the owning table's definition page, which decodePage later checks.
    uint8_t *p = file.writable(page);
    if (!p)
        return false;
    std::memset(p, 0, JetPageFile::PageSize);
    p[0] = 0x04;
    p[1] = 0x01;
    put16(p + 2, uint32_t(EntryArea));
    put32(p + 4, tdef);
    return true;
}

uint32_t JetIndexTree::entryPointer(const QByteArray &entry) { return getBE32(bytes(entry) + entry.size() - 4); }

int JetIndexTree::compare(const QByteArray &a, const QByteArray &b)
{
    return compareBytes(a.constData(), a.size(), b.constData(), b.size());
}

// ------------------------------------------------------------------ pages

bool JetIndexTree::readPage(uint32_t n, Page *page, QString *why) const
{
    // The entries are copied out, so the Page stays valid after the cache is cleared.
    const Node *p = cached(n, why);
    if (!p)
        return false;
    page->leaf = p->leaf;
    page->prev = p->prev;
    page->next = p->next;
    page->tail = p->tail;
    page->entries.clear();
    for (size_t i = 0; i < p->size(); ++i)
        page->entries.push_back(p->at(i).toByteArray());
    return true;
}

const JetIndexTree::Node *JetIndexTree::cached(uint32_t n, QString *why) const
{
    // A pointer returned here stays valid only until a later miss, which may clear the whole
    // cache, or until the page is taken or erased.
    const auto it = FCache.find(n);
    if (it != FCache.end())
        return &it->second;
    // Brings this tree's share of the global tally up to date before judging the limits.
    cachedInAll = cachedInAll + FCache.size() - FCounted;
    FCounted = FCache.size();
    if (FCache.size() >= MaxCachedPages || cachedInAll >= MaxCachedPagesInAll) {
        cachedInAll -= FCounted;
        FCounted = 0;
        FCache.clear();
    }
    Node node;
    if (!decodePage(n, &node, why))
        return nullptr;
    // A page that fails its checks is not cached, so it is read and checked again next time.
    return &FCache.emplace(n, std::move(node)).first->second;
}

bool JetIndexTree::take(uint32_t n, Node *node, QString *why)
{
    // Extracts the node so the cache holds no copy while the caller changes it; the caller must
    // write it (writePage) or put it back itself, or the next read decodes the page from the file
    // again.
    auto entry = FCache.extract(n);
    if (!entry)
        return decodePage(n, node, why);
    *node = std::move(entry.mapped());
    return true;
}

bool JetIndexTree::decodePage(uint32_t n, Node *node, QString *why) const
{
    const uint8_t *p = FFile.page(n);
    // Rejects pages of another type or of another table (offset 4 against FTdef).
    if (!p || (p[0] != 0x03 && p[0] != 0x04) || get32(p + 4) != FTdef)
        return fail(why, QStringLiteral("index page %1 is not an index page of its table").arg(n));
    node->leaf = p[0] == 0x04;
    node->prev = get32(p + 0x0C);
    node->next = get32(p + 0x10);
    node->tail = node->leaf ? 0 : get32(p + 0x14);
    node->data.clear();
    node->ends.clear();
    const int free = get16(p + 2);
    // Bytes of stored data: the page size less the header up to DataStart less the free count at
    // offset 2.
    const int used = JetPageFile::PageSize - DataStart - free;
    if (used < 0 || used > EntryArea)
        return fail(why, QStringLiteral("index page %1: free space %2 out of range").arg(n).arg(free));
    // Bytes every entry after the first shares with the first and does not store.
    int prefix = get16(p + 0x18);
    int start = 0;
    const char *stored = reinterpret_cast<const char *>(p + DataStart);
    node->data.reserve(used + 256);
    // Each set mask bit k ends an entry at stored offset k. Example with prefix 3 and bits 10 and
    // 18: the first entry is stored bytes 0..9 (10 bytes), the second is 3 bytes of the first plus
    // stored bytes 10..17 (11 bytes).
    for (int k = 1; k <= used; ++k) {
        if (!p[MaskStart + k / 8]) {
            // After `k |= 7` the loop's ++k moves to the first bit of the next mask byte.
            k |= 7;  // no entry ends in this byte of the mask
            continue;
        }
        if (!(p[MaskStart + k / 8] & (1u << (k % 8))))
            continue;
        if (node->ends.empty()) {
            // A prefix field longer than the first entry is tried once more with its low byte
            // only.
            if (prefix > k - start)
                prefix &= 0xFF;
            if (prefix > k - start)
                return fail(why, QStringLiteral("index page %1: prefix longer than the first entry").arg(n));
            node->data.append(stored + start, k - start);
        } else {
            // data begins with the first entry, so its leading prefix bytes are the shared ones.
            node->data.append(node->data.constData(), prefix);
            node->data.append(stored + start, k - start);
        }
        // Entry ends are kept as 16-bit offsets.
        if (node->data.size() > 0xFFFF)
            return fail(why, QStringLiteral("index page %1: entries too long").arg(n));
        node->ends.push_back(uint16_t(node->data.size()));
        start = k;
    }
    // The last set bit must fall exactly at the end of the data.
    if (start != used)
        return fail(why, QStringLiteral("index page %1: entry mask does not match the data").arg(n));
    // No entry ends past the data.
    const int maskBytes = DataStart - MaskStart;
    // Bit `used` itself may be set (the last entry's end); a shift leaving more than 1 means a
    // higher bit is set. Example: used = 18 looks at byte 2 shifted by 2.
    if (used / 8 < maskBytes && (p[MaskStart + used / 8] >> (used % 8)) > 1)
        return fail(why, QStringLiteral("index page %1: its entry mask marks entries past its %2 bytes of data").arg(n).arg(used));
    for (int byte = used / 8 + 1; byte < maskBytes; ++byte)
        if (p[MaskStart + byte])
            return fail(why,
                        QStringLiteral("index page %1: its entry mask marks entries past its %2 bytes of data").arg(n).arg(used));
    // A key has at least its flag byte, before the row's pointer (and a
    // node's child).
    const int minimum = node->leaf ? 5 : 9;
    // Entries must strictly ascend, so a page with two equal entries fails as well.
    for (size_t i = 0; i < node->size(); ++i) {
        const QByteArrayView e = node->at(i);
        if (e.size() < minimum)
            return fail(why, QStringLiteral("index page %1: entry too short").arg(n));
        if (i > 0) {
            const QByteArrayView before = node->at(i - 1);
            if (compareBytes(before.data(), before.size(), e.data(), e.size()) >= 0)
                return fail(why, QStringLiteral("index page %1: entries out of order").arg(n));
        }
    }
    return true;
}

int JetIndexTree::storedSize(const Node &node, int *prefixOut)
{
    // Entries ascend, so the bytes the first and last entries share are shared by every entry
    // between them.
    int prefix = 0;
    if (node.size() >= 2) {
        const QByteArrayView a = node.at(0);
        const QByteArrayView b = node.at(node.size() - 1);
        // At most 255 bytes, and always at least one byte of the shorter of the two entries left
        // unshared.
        const int limit = int(std::min<qsizetype>({a.size(), b.size(), 256})) - 1;
        while (prefix < limit && a[prefix] == b[prefix])
            ++prefix;
    }
    if (prefixOut)
        *prefixOut = prefix;
    // Example: three 10-byte entries sharing 4 leading bytes store 30 - 4 * 2 = 22 bytes.
    return int(node.data.size()) - (node.size() >= 2 ? prefix * int(node.size() - 1) : 0);
}

bool JetIndexTree::writePage(uint32_t n, Node &&node, QString *why)
{
    int prefix = 0;
    const int used = storedSize(node, &prefix);
    // No cached copy is kept of a page that could not be written, so the next read decodes it as
    // it stands.
    uint8_t *p = FFile.writable(n);
    if (!p) {
        FCache.erase(n);
        return fail(why, FFile.pageError());
    }
    // Clears the header and the old entry mask in one go; only bits of the new entries get set
    // below.
    std::memset(p, 0, DataStart);
    p[0] = node.leaf ? 0x04 : 0x03;
    p[1] = 0x01;
    put16(p + 2, uint32_t(JetPageFile::PageSize - DataStart - used));
    put32(p + 4, FTdef);
    put32(p + 0x0C, node.prev);
    put32(p + 0x10, node.next);
    put32(p + 0x14, node.leaf ? 0 : node.tail);
    put16(p + 0x18, uint32_t(node.size() >= 2 ? prefix : 0));
    uint8_t *out = p + DataStart;
    // With no prefix the node's bytes are the stored bytes and its end offsets are the mask bits.
    if (prefix == 0 || node.size() < 2) {
        std::memcpy(out, node.data.constData(), size_t(node.data.size()));
        for (const uint16_t end : node.ends)
            p[MaskStart + end / 8] |= uint8_t(1u << (end % 8));
    } else {
        int at = 0;
        for (size_t i = 0; i < node.size(); ++i) {
            const int skip = i ? prefix : 0;
            const QByteArrayView e = node.at(i);
            std::memcpy(out + at, e.data() + skip, size_t(e.size() - skip));
            at += int(e.size()) - skip;
            // at is the entry's end in the stored, prefix-stripped bytes.
            p[MaskStart + at / 8] |= uint8_t(1u << (at % 8));
        }
    }
    std::memset(out + used, 0, size_t(JetPageFile::PageSize - DataStart - used));
    // After writing, the cache holds the node exactly as the page now stands.
    FCache.insert_or_assign(n, std::move(node));
    return true;
}

bool JetIndexTree::insertInPlace(uint32_t n, const Node &node, size_t i)
{
    // Edits the page directly when the page already holds the node without entry i and the shared
    // prefix stays the same; false (no reason given) otherwise, and the caller writes the page
    // whole.
    int prefix = 0;
    const int used = storedSize(node, &prefix);
    const uint8_t *seen = FFile.page(n);
    if (!seen || used > EntryArea || node.size() < 3 || get16(seen + 0x18) != prefix)
        return false;
    const int before = JetPageFile::PageSize - DataStart - get16(seen + 2);
    const QByteArrayView e = node.at(i);
    const int added = int(e.size()) - prefix;
    // The page's stored size plus the new entry's stored bytes must give the node's stored size,
    // which confirms the page matches the node.
    if (before + added != used)
        return false;
    uint8_t *p = FFile.writable(n);
    if (!p)
        return false;  // written whole by the caller, which then says why
    // Stored offsets are node offsets less the prefix of each entry after the first: entry i ends
    // at ends[i] - prefix * i.
    uint8_t *data = p + DataStart;
    // Where entry i starts in the stored bytes (every entry after the
    // first lacks the prefix).
    const int at = node.ends[i - 1] - prefix * int(i - 1);
    // The stored bytes from entry i on move up by the new entry's stored length before it is
    // copied into the gap.
    std::memmove(data + at + added, data + at, size_t(before - at));
    std::memcpy(data + at, e.data() + prefix, size_t(added));
    put16(p + 2, uint32_t(JetPageFile::PageSize - DataStart - used));
    // The mask from entry i on.
    uint8_t *mask = p + MaskStart;
    // Mask bits up to the end of entry i - 1 stay; every bit after it is cleared and set again
    // from the node's ends.
    const int from = at + 1;
    if (from % 8)
        mask[from / 8] &= uint8_t((1u << (from % 8)) - 1);
    std::memset(mask + (from + 7) / 8, 0, size_t(DataStart - MaskStart - (from + 7) / 8));
    for (size_t k = i; k < node.size(); ++k) {
        const int end = node.ends[k] - prefix * int(k);
        mask[end / 8] |= uint8_t(1u << (end % 8));
    }
    return true;
}

// ------------------------------------------------------------------ walking

bool JetIndexTree::descend(QByteArrayView sought, std::vector<uint32_t> *path, QString *why) const
{
    // Records the pages from the root to the leaf where sought belongs; the put, refresh and
    // removeChild calls rely on path[level] being the page at that level.
    path->clear();
    uint32_t n = FRoot;
    for (int depth = 0;; ++depth) {
        if (depth > MaxDepth || std::find(path->begin(), path->end(), n) != path->end())
            return fail(why, QStringLiteral("index tree at page %1 loops").arg(FRoot));
        path->push_back(n);
        const Node *node = cached(n, why);
        if (!node)
            return false;
        if (node->leaf)
            return true;
        // The first entry not below the sought one (entries ascend).
        const size_t i = node->lowerBound(sought);
        // The first entry not below sought names the child holding it; past all entries, or with
        // no child there, the tail or else the last entry's child is taken.
        uint32_t child = i == node->size() ? 0 : childOf(node->at(i));
        if (child == 0)
            child = node->tail ? node->tail : (node->size() == 0 ? 0 : childOf(node->at(node->size() - 1)));
        if (child == 0)
            return fail(why, QStringLiteral("index node page %1 has no children").arg(n));
        n = child;
    }
}

bool JetIndexTree::maxOfSubtree(uint32_t n, QByteArray *max, QString *why) const
{
    // Follows the tail or the last entry down to a leaf and returns that leaf's last entry,
    // pointer included.
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        const Node *node = cached(n, why);
        if (!node)
            return false;
        if (node->leaf) {
            if (node->size() == 0)
                return fail(why, QStringLiteral("index page %1 is empty").arg(n));
            *max = node->at(node->size() - 1).toByteArray();
            return true;
        }
        n = node->tail ? node->tail : (node->size() == 0 ? 0 : childOf(node->at(node->size() - 1)));
        if (n == 0)
            return fail(why, QStringLiteral("index node page has no children"));
    }
    return fail(why, QStringLiteral("index tree at page %1 is too deep").arg(FRoot));
}

bool JetIndexTree::maxOf(const Node &node, QByteArray *max, QString *why) const
{
    // A node's entries carry their children's greatest entry followed by the child number, so
    // without a tail the greatest is the last entry less its 4-byte child; with a tail it has to
    // be read from the tail's subtree.
    if (node.leaf) {
        if (node.size() == 0)
            return fail(why, QStringLiteral("an empty index page has no greatest entry"));
        *max = node.at(node.size() - 1).toByteArray();
        return true;
    }
    if (node.tail)
        return maxOfSubtree(node.tail, max, why);
    if (node.size() == 0)
        return fail(why, QStringLiteral("an index node without children"));
    const QByteArrayView last = node.at(node.size() - 1);
    *max = last.first(last.size() - 4).toByteArray();
    return true;
}

// A node with two or more children names its last one in the tail field
// only; a node with one child names it in an entry.
bool JetIndexTree::normalize(Node *node, QString *why) const
{
    // Example: a node with entries for children A, B and no tail becomes one entry for A with B as
    // tail; a node with only a tail gets an entry for it instead.
    if (node->leaf)
        return true;
    if (node->tail == 0 && node->size() >= 2) {
        node->tail = childOf(node->at(node->size() - 1));
        node->erase(node->size() - 1);
    } else if (node->tail != 0 && node->size() == 0) {
        QByteArray max;
        if (!maxOfSubtree(node->tail, &max, why))
            return false;
        node->append(nodeEntry(max, node->tail));
        node->tail = 0;
    }
    return true;
}

// A page of 0 (no neighbour) always passes; otherwise the page must be on the same level and link
// back to was.
bool JetIndexTree::neighbourOk(uint32_t n, bool leaf, bool next, uint32_t was, QString *why) const
{
    if (n == 0)
        return true;
    const Node *node = cached(n, why);
    if (!node)
        return false;
    if (node->leaf != leaf || (next ? node->next : node->prev) != was)
        return fail(why, QStringLiteral("index page %1 is not the neighbour of page %2 on its level").arg(n).arg(was));
    return true;
}

// Changes both the cached node and the page, so the two stay alike.
bool JetIndexTree::relink(uint32_t n, bool leaf, bool next, uint32_t was, uint32_t to, QString *why)
{
    if (n == 0)
        return true;
    if (!neighbourOk(n, leaf, next, was, why))
        return false;
    uint8_t *p = FFile.writable(n);
    if (!p)
        return fail(why, FFile.pageError());
    Node &node = FCache.at(n);  // neighbourOk read it into the cache
    (next ? node.next : node.prev) = to;
    put32(p + (next ? 0x10 : 0x0C), to);
    return true;
}

// A new page is also added to the index's usage map FMap; a failure there is reported through why.
bool JetIndexTree::allocate(uint32_t *n, QString *why)
{
    *n = FFile.allocate();
    if (*n == 0)
        return fail(why, FFile.lastError());
    return JetUsageMap(FFile, FMap).add(*n, why);
}

// ------------------------------------------------------------------ changes

bool JetIndexTree::put(std::vector<uint32_t> &path, int level, Node &&node, QString *why)
{
    // Writes the node at path[level]; when it fits, its parents are brought up to date with its
    // greatest entry.
    if (!normalize(&node, why))
        return false;
    const uint32_t n = path[size_t(level)];
    // The greatest entry is read before writePage moves the node away.
    if (storedSize(node, nullptr) <= EntryArea) {
        QByteArray max;
        if (level > 0 && !maxOf(node, &max, why))
            return false;
        if (!writePage(n, std::move(node), why))
            return false;
        if (level == 0)
            return true;
        return refresh(path, level - 1, n, max, why);
    }
    // The root page number stays the same, so the root grows the tree instead of splitting: its
    // entries go to a new child and the root names only that child.
    if (level == 0) {
        // The root keeps its page: its entries move to a new only child.
        uint32_t child = 0;
        if (!allocate(&child, why))
            return false;
        Node moved = node;
        moved.prev = moved.next = 0;
        QByteArray max;
        if (!maxOf(node, &max, why))
            return false;
        Node root;
        root.leaf = false;
        root.append(nodeEntry(max, child));
        if (!writePage(n, std::move(root), why))
            return false;
        // The path now runs through the new child, and putting it there splits it at level 1.
        path.insert(path.begin() + 1, child);
        return put(path, 1, std::move(moved), why);
    }
    // Split: the lower part of the entries goes to a new page before this one.
    size_t half = 0;
    // The split compares the node's unprefixed end offsets with the stored size, so the halves are
    // split by approximate size.
    const int total = storedSize(node, nullptr);
    // Example: ends {10, 20, 30, 40}, total 40: half stops at 1 (20 is not below 20), so entries 0
    // and 1 go to the lower page.
    while (half + 1 < node.size() && node.ends[half] < total / 2)
        ++half;
    // The page before it on its level, whose next page the new one becomes,
    // is checked before anything changes.
    if (!neighbourOk(node.prev, node.leaf, true, n, why))
        return false;
    // The neighbour was checked before this, so a bad chain fails before any page is allocated.
    uint32_t lowerNo = 0;
    if (!allocate(&lowerNo, why))
        return false;
    Node lower;
    lower.leaf = node.leaf;
    lower.prev = node.prev;
    lower.next = n;
    // Entries 0..half move out; the rest shift down by the cut so their ends start at 0.
    const int cut = node.ends[half];
    lower.data = node.data.left(cut);
    lower.ends.assign(node.ends.begin(), node.ends.begin() + std::ptrdiff_t(half + 1));
    node.data.remove(0, cut);
    node.ends.erase(node.ends.begin(), node.ends.begin() + std::ptrdiff_t(half + 1));
    for (uint16_t &e : node.ends)
        e = uint16_t(e - cut);
    node.prev = lowerNo;
    // The page before, if any, now links forward to the new lower page instead of this one.
    if (!relink(lower.prev, lower.leaf, true, n, lowerNo, why))
        return false;
    if (!normalize(&lower, why) || !normalize(&node, why))
        return false;
    // A split can still leave a half too large, for example one huge entry with a different
    // prefix.
    if (storedSize(lower, nullptr) > EntryArea || storedSize(node, nullptr) > EntryArea)
        return fail(why, QStringLiteral("index entries too long to split"));
    QByteArray lowerMax, upperMax;
    if (!maxOf(lower, &lowerMax, why) || !maxOf(node, &upperMax, why))
        return false;
    // Both halves are written before the parent changes.
    if (!writePage(lowerNo, std::move(lower), why) || !writePage(n, std::move(node), why))
        return false;
    Node parent;
    const uint32_t parentNo = path[size_t(level - 1)];
    // Finds the parent's entry for this page, whose greatest entry is now the upper half's; when
    // this page is only the tail, the tail needs no key.
    if (!take(parentNo, &parent, why))
        return false;
    size_t at = parent.size();
    for (size_t i = 0; i < parent.size(); ++i)
        if (childOf(parent.at(i)) == n) {
            at = i;
            break;
        }
    if (at < parent.size())
        parent.replace(at, nodeEntry(upperMax, n));
    else if (parent.tail != n)
        return fail(why, QStringLiteral("index page %1 is not a child of page %2").arg(n).arg(parentNo));
    // The lower page's entry goes just before this page's, keeping the entries in key order;
    // putting the parent may split it in turn.
    parent.insert(at, nodeEntry(lowerMax, lowerNo));
    return put(path, level - 1, std::move(parent), why);
}

// Makes the parent's entry for child carry childMax, going up while the child is a tail, since
// then the parent's own greatest entry changes too.
bool JetIndexTree::refresh(std::vector<uint32_t> &path, int level, uint32_t child, const QByteArray &childMax,
                           QString *why)
{
    const uint32_t parentNo = path[size_t(level)];
    const Node *seen = cached(parentNo, why);
    if (!seen)
        return false;
    // A tail has no entry of its own here.
    if (seen->tail == child) {
        if (level == 0)
            return true;
        return refresh(path, level - 1, parentNo, childMax, why);
    }
    for (size_t i = 0; i < seen->size(); ++i) {
        const QByteArrayView e = seen->at(i);
        if (childOf(e) != child)
            continue;
        // Stops as soon as an entry already holds childMax, so unchanged maxima cost no writes.
        if (e.size() == childMax.size() + 4 && std::memcmp(e.data(), childMax.constData(), size_t(childMax.size())) == 0)
            return true;
        Node parent;
        if (!take(parentNo, &parent, why))
            return false;
        parent.replace(i, nodeEntry(childMax, child));
        return put(path, level, std::move(parent), why);
    }
    return fail(why, QStringLiteral("index page %1 is not a child of page %2").arg(child).arg(parentNo));
}

// Drops the empty page at path[level]: unlinks it from its level, frees it, and removes it from
// its parent, dropping the parent too when that leaves it empty.
bool JetIndexTree::removeChild(std::vector<uint32_t> &path, int level, QString *why)
{
    const uint32_t n = path[size_t(level)];
    const Node *gone = cached(n, why);
    if (!gone)
        return false;
    const uint32_t prev = gone->prev, next = gone->next;
    const bool leaf = gone->leaf;
    // Both neighbours are checked before either is relinked.
    if (!neighbourOk(prev, leaf, true, n, why) || !neighbourOk(next, leaf, false, n, why)
        || !relink(prev, leaf, true, n, next, why) || !relink(next, leaf, false, n, prev, why))
        return false;
    // Cache, usage map and free-page map all forget the page before the parent changes.
    FCache.erase(n);
    if (!JetUsageMap(FFile, FMap).remove(n))
        return fail(why, QStringLiteral("the map of the index's pages is broken"));
    if (!FFile.release(n))
        return fail(why, FFile.lastError());
    const uint32_t parentNo = path[size_t(level - 1)];
    Node parent;
    if (!take(parentNo, &parent, why))
        return false;
    // Losing the tail: the last entry's child becomes the tail.
    if (parent.tail == n) {
        parent.tail = 0;
        if (parent.size() > 0) {
            parent.tail = childOf(parent.at(parent.size() - 1));
            parent.erase(parent.size() - 1);
        }
    } else {
        for (size_t i = parent.size(); i-- > 0;)
            if (childOf(parent.at(i)) == n)
                parent.erase(i);
    }
    // An emptied root is written back with no entries and no tail; an emptied inner node is
    // removed in turn.
    if (parent.size() == 0 && parent.tail == 0) {
        if (level - 1 == 0)
            return writePage(parentNo, Node{}, why);
        FCache.insert_or_assign(parentNo, std::move(parent));  // still the page's content
        return removeChild(path, level - 1, why);
    }
    // The path is cut to the parent, so put() and refresh() go up from there.
    path.resize(size_t(level));
    return put(path, level - 1, std::move(parent), why);
}

// Inserts one whole entry (key plus pointer); fails when that exact entry is present. *newKey
// tells whether no neighbouring entry holds the same key.
bool JetIndexTree::insert(const QByteArray &entry, QString *why, bool *newKey)
{
    if (entry.size() > MaxEntrySize)
        return fail(why, QStringLiteral("an index key of %1 is longer than this engine writes").arg(Counted(entry.size(), QStringLiteral("byte"))));
    std::vector<uint32_t> path;
    if (!descend(entry, &path, why))
        return false;
    Node leaf;
    if (!take(path.back(), &leaf, why))
        return false;
    // The exact entry already present: the leaf goes back into the cache unchanged.
    const size_t i = leaf.lowerBound(entry);
    if (i < leaf.size() && leaf.at(i) == QByteArrayView(entry)) {
        FCache.insert_or_assign(path.back(), std::move(leaf));
        return fail(why, QStringLiteral("the index holds this entry already"));
    }
    // Two entries share a key when they have the same length and agree in every byte but the last
    // four.
    if (newKey) {
        const qsizetype keySize = entry.size() - 4;
        auto sameKey = [&](size_t k) {
            const QByteArrayView e = leaf.at(k);
            return e.size() == entry.size() && std::memcmp(e.data(), entry.constData(), size_t(keySize)) == 0;
        };
        *newKey = !((i < leaf.size() && sameKey(i)) || (i > 0 && sameKey(i - 1)));
    }
    leaf.insert(i, entry);
    // Most entries go between others or after the last, the page's prefix
    // unchanged: the page takes them in place.
    const int level = int(path.size()) - 1;
    // i > 0 keeps the first entry, which supplies the shared prefix, unchanged.
    if (i > 0 && insertInPlace(path.back(), leaf, i)) {
        const bool last = i + 1 == leaf.size();
        FCache.insert_or_assign(path.back(), std::move(leaf));
        // A new greatest entry: the parents name it.
        return !last || level == 0 || refresh(path, level - 1, path.back(), entry, why);
    }
    // Inserting at the start, or anything that does not fit in place, rewrites the page whole and
    // may split it.
    return put(path, level, std::move(leaf), why);
}

// Removes one whole entry; fails when it is absent.
bool JetIndexTree::remove(const QByteArray &entry, QString *why)
{
    std::vector<uint32_t> path;
    if (!descend(entry, &path, why))
        return false;
    Node leaf;
    if (!take(path.back(), &leaf, why))
        return false;
    const size_t i = leaf.lowerBound(entry);
    if (i == leaf.size() || leaf.at(i) != QByteArrayView(entry)) {
        FCache.insert_or_assign(path.back(), std::move(leaf));
        return fail(why, QStringLiteral("the index lacks an entry of the row"));
    }
    leaf.erase(i);
    const int level = int(path.size()) - 1;
    // An emptied leaf below the root is dropped with its entry in the parent; an emptied root
    // stays as an empty leaf.
    if (leaf.size() == 0 && level > 0) {
        FCache.insert_or_assign(path.back(), std::move(leaf));
        return removeChild(path, level, why);
    }
    return put(path, level, std::move(leaf), why);
}

// ------------------------------------------------------------------ reading

bool JetIndexTree::containsKey(const QByteArray &key, bool *found, QString *why) const
{
    *found = false;
    QByteArray entry;
    // Pointer 0 makes the lowest entry of this key, so the first entry at or above it holds the
    // key when the key is there.
    if (!lowerBound(makeEntry(key, 0), &entry, why))
        return false;
    *found = entry.size() == key.size() + 4 && entry.startsWith(key);
    return true;
}

bool JetIndexTree::lowerBound(const QByteArray &sought, QByteArray *found, QString *why) const
{
    return neighbour(sought, true, found, why);
}

bool JetIndexTree::lastBelow(const QByteArray &sought, QByteArray *found, QString *why) const
{
    return neighbour(sought, false, found, why);
}

// Descends to the leaf where sought belongs, then walks the leaf chain forward or back; true with
// an empty *found when no such entry exists.
bool JetIndexTree::neighbour(const QByteArray &sought, bool atOrAbove, QByteArray *found, QString *why) const
{
    found->clear();
    std::vector<uint32_t> path;
    if (!descend(sought, &path, why))
        return false;
    uint32_t n = path.back();
    // More steps than the file has pages means the chain loops.
    const uint32_t limit = FFile.pageCount();
    bool first = true;
    for (uint32_t steps = 0; n != 0; ++steps) {
        const Node *leaf = cached(n, why);
        if (!leaf)
            return false;
        if (steps > limit || !leaf->leaf)
            return fail(why, QStringLiteral("the leaf chain of the index at page %1 is broken").arg(FRoot));
        // The sought entry's place in the first leaf; past it, each leaf
        // from its start (going on) or its end (going back).
        const size_t i = first ? leaf->lowerBound(sought) : atOrAbove ? 0 : leaf->size();
        first = false;
        if (atOrAbove && i < leaf->size()) {
            *found = leaf->at(i).toByteArray();
            return true;
        }
        if (!atOrAbove && i > 0) {
            *found = leaf->at(i - 1).toByteArray();
            return true;
        }
        // Nothing at or past the sought place on this leaf: the next or previous leaf starts where
        // this one ends.
        n = atOrAbove ? leaf->next : leaf->prev;
    }
    return true;
}

// Every entry in key order: down the leftmost path to the first leaf, then along the next links.
bool JetIndexTree::entries(std::vector<QByteArray> *out, QString *why) const
{
    out->clear();
    uint32_t n = FRoot;
    for (int depth = 0;; ++depth) {
        if (depth > MaxDepth)
            return fail(why, QStringLiteral("index tree at page %1 is too deep").arg(FRoot));
        const Node *node = cached(n, why);
        if (!node)
            return false;
        if (node->leaf)
            break;
        // A node with no entries names its only child in the tail.
        n = node->size() == 0 ? node->tail : childOf(node->at(0));
    }
    // The same step limit as neighbour() catches a looping leaf chain.
    const uint32_t limit = FFile.pageCount();
    for (uint32_t steps = 0; n != 0; ++steps) {
        const Node *node = cached(n, why);
        if (steps > limit || !node || !node->leaf)
            return fail(why, QStringLiteral("the leaf chain of the index at page %1 is broken").arg(FRoot));
        for (size_t i = 0; i < node->size(); ++i)
            out->push_back(node->at(i).toByteArray());
        n = node->next;
    }
    return true;
}
