#include "platform/daoengine/jet/JetIndexTree.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <algorithm>
#include <cstring>

using namespace jetbytes;

namespace {

constexpr int DataStart = 0x1E0;
constexpr int MaskStart = 0x1B;
constexpr int MaxDepth = 32;
constexpr size_t MaxCachedPages = 4096;

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

QByteArray withoutChild(const QByteArray &nodeEntry) { return nodeEntry.left(nodeEntry.size() - 4); }
uint32_t childOf(const QByteArray &nodeEntry) { return getBE32(bytes(nodeEntry) + nodeEntry.size() - 4); }
QByteArray nodeEntry(const QByteArray &max, uint32_t child)
{
    QByteArray e = max;
    e.resize(max.size() + 4);
    putBE32(bytes(e) + max.size(), child);
    return e;
}

}  // namespace

QByteArray JetIndexTree::makeEntry(const QByteArray &key, uint32_t dp)
{
    QByteArray e = key;
    e.append(char((dp >> 24) & 0xFF));
    e.append(char((dp >> 16) & 0xFF));
    e.append(char((dp >> 8) & 0xFF));
    e.append(char(dp & 0xFF));
    return e;
}

uint32_t JetIndexTree::entryPointer(const QByteArray &entry) { return getBE32(bytes(entry) + entry.size() - 4); }

int JetIndexTree::compare(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.constData(), b.constData(), size_t(n)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool JetIndexTree::readPage(uint32_t n, Page *page, QString *why) const
{
    const Page *p = cached(n, why);
    if (!p)
        return false;
    *page = *p;
    return true;
}

const JetIndexTree::Page *JetIndexTree::cached(uint32_t n, QString *why) const
{
    const auto it = FCache.find(n);
    if (it != FCache.end())
        return &it->second;
    if (FCache.size() > MaxCachedPages)
        FCache.clear();
    Page page;
    if (!decodePage(n, &page, why))
        return nullptr;
    return &FCache.emplace(n, std::move(page)).first->second;
}

bool JetIndexTree::take(uint32_t n, Page *page, QString *why)
{
    auto node = FCache.extract(n);
    if (!node)
        return decodePage(n, page, why);
    *page = std::move(node.mapped());
    return true;
}

bool JetIndexTree::decodePage(uint32_t n, Page *page, QString *why) const
{
    const uint8_t *p = FFile.page(n);
    const QString where = QStringLiteral("index page %1").arg(n);
    if (!p || (p[0] != 0x03 && p[0] != 0x04) || get32(p + 4) != FTdef)
        return fail(why, where + QStringLiteral(" is not an index page of its table"));
    page->leaf = p[0] == 0x04;
    page->prev = get32(p + 0x0C);
    page->next = get32(p + 0x10);
    page->tail = page->leaf ? 0 : get32(p + 0x14);
    page->entries.clear();
    const int free = get16(p + 2);
    const int used = JetPageFile::PageSize - DataStart - free;
    if (used < 0 || used > EntryArea)
        return fail(why, where + QStringLiteral(": free space %1 out of range").arg(free));
    int prefix = get16(p + 0x18);
    int start = 0;
    QByteArray first;
    for (int k = 1; k <= used; ++k) {
        if (!p[MaskStart + k / 8]) {
            k |= 7;  // no entry ends in this byte of the mask
            continue;
        }
        if (!(p[MaskStart + k / 8] & (1u << (k % 8))))
            continue;
        QByteArray stored(reinterpret_cast<const char *>(p + DataStart + start), k - start);
        if (page->entries.empty()) {
            first = stored;
            if (prefix > first.size())
                prefix &= 0xFF;
            if (prefix > first.size())
                return fail(why, where + QStringLiteral(": prefix longer than the first entry"));
            page->entries.push_back(stored);
        } else {
            page->entries.push_back(first.left(prefix) + stored);
        }
        start = k;
    }
    if (start != used)
        return fail(why, where + QStringLiteral(": entry mask does not match the data"));
    const int minimum = page->leaf ? 4 : 8;
    for (size_t i = 0; i < page->entries.size(); ++i) {
        if (page->entries[i].size() < minimum)
            return fail(why, where + QStringLiteral(": entry too short"));
        if (i > 0 && compare(page->entries[i - 1], page->entries[i]) >= 0)
            return fail(why, where + QStringLiteral(": entries out of order"));
    }
    return true;
}

int JetIndexTree::storedSize(const Page &page, int *prefixOut)
{
    int prefix = 0;
    if (page.entries.size() >= 2) {
        const QByteArray &a = page.entries.front();
        const QByteArray &b = page.entries.back();
        const int limit = int(std::min<qsizetype>({a.size(), b.size(), 256})) - 1;
        while (prefix < limit && a[prefix] == b[prefix])
            ++prefix;
    }
    int size = 0;
    for (size_t i = 0; i < page.entries.size(); ++i)
        size += int(page.entries[i].size()) - (i ? prefix : 0);
    if (prefixOut)
        *prefixOut = prefix;
    return size;
}

void JetIndexTree::writePage(uint32_t n, Page &&page)
{
    int prefix = 0;
    const int used = storedSize(page, &prefix);
    uint8_t *p = FFile.writable(n);
    std::memset(p, 0, JetPageFile::PageSize);
    p[0] = page.leaf ? 0x04 : 0x03;
    p[1] = 0x01;
    put16(p + 2, uint32_t(JetPageFile::PageSize - DataStart - used));
    put32(p + 4, FTdef);
    put32(p + 0x0C, page.prev);
    put32(p + 0x10, page.next);
    put32(p + 0x14, page.leaf ? 0 : page.tail);
    put16(p + 0x18, uint32_t(page.entries.size() >= 2 ? prefix : 0));
    int at = 0;
    for (size_t i = 0; i < page.entries.size(); ++i) {
        const int skip = i ? prefix : 0;
        const QByteArray &e = page.entries[i];
        std::memcpy(p + DataStart + at, e.constData() + skip, size_t(e.size() - skip));
        at += int(e.size()) - skip;
        p[MaskStart + at / 8] |= uint8_t(1u << (at % 8));
    }
    FCache[n] = std::move(page);
}

bool JetIndexTree::descend(const QByteArray &sought, std::vector<uint32_t> *path, QString *why) const
{
    path->clear();
    uint32_t n = FRoot;
    for (int depth = 0;; ++depth) {
        if (depth > MaxDepth || std::find(path->begin(), path->end(), n) != path->end())
            return fail(why, QStringLiteral("index tree at page %1 loops").arg(FRoot));
        path->push_back(n);
        const Page *p = cached(n, why);
        if (!p)
            return false;
        const Page &page = *p;
        if (page.leaf)
            return true;
        // The first entry not below the sought one (entries ascend).
        const auto it = std::lower_bound(page.entries.begin(), page.entries.end(), sought,
                                         [](const QByteArray &e, const QByteArray &s) {
                                             const qsizetype n = std::min(e.size() - 4, s.size());
                                             const int c = n ? std::memcmp(e.constData(), s.constData(), size_t(n)) : 0;
                                             return c < 0 || (c == 0 && e.size() - 4 < s.size());
                                         });
        uint32_t child = it == page.entries.end() ? 0 : childOf(*it);
        if (child == 0)
            child = page.tail ? page.tail : (page.entries.empty() ? 0 : childOf(page.entries.back()));
        if (child == 0)
            return fail(why, QStringLiteral("index node page %1 has no children").arg(n));
        n = child;
    }
}

bool JetIndexTree::maxOfSubtree(uint32_t n, QByteArray *max, QString *why) const
{
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        const Page *p = cached(n, why);
        if (!p)
            return false;
        const Page &page = *p;
        if (page.leaf) {
            if (page.entries.empty())
                return fail(why, QStringLiteral("index page %1 is empty").arg(n));
            *max = page.entries.back();
            return true;
        }
        n = page.tail ? page.tail : (page.entries.empty() ? 0 : childOf(page.entries.back()));
        if (n == 0)
            return fail(why, QStringLiteral("index node page has no children"));
    }
    return fail(why, QStringLiteral("index tree at page %1 is too deep").arg(FRoot));
}

bool JetIndexTree::maxOf(const Page &page, QByteArray *max, QString *why) const
{
    if (page.leaf) {
        if (page.entries.empty())
            return fail(why, QStringLiteral("an empty index page has no greatest entry"));
        *max = page.entries.back();
        return true;
    }
    if (page.tail)
        return maxOfSubtree(page.tail, max, why);
    if (page.entries.empty())
        return fail(why, QStringLiteral("an index node without children"));
    *max = withoutChild(page.entries.back());
    return true;
}

// A node with two or more children names its last one in the tail field
// only; a node with one child names it in an entry.
bool JetIndexTree::normalize(Page *page, QString *why) const
{
    if (page->leaf)
        return true;
    if (page->tail == 0 && page->entries.size() >= 2) {
        page->tail = childOf(page->entries.back());
        page->entries.pop_back();
    } else if (page->tail != 0 && page->entries.empty()) {
        QByteArray max;
        if (!maxOfSubtree(page->tail, &max, why))
            return false;
        page->entries.push_back(nodeEntry(max, page->tail));
        page->tail = 0;
    }
    return true;
}

void JetIndexTree::setPrev(uint32_t n, uint32_t prev)
{
    if (auto it = FCache.find(n); it != FCache.end())
        it->second.prev = prev;
    if (uint8_t *p = n ? FFile.writable(n) : nullptr)
        put32(p + 0x0C, prev);
}

void JetIndexTree::setNext(uint32_t n, uint32_t next)
{
    if (auto it = FCache.find(n); it != FCache.end())
        it->second.next = next;
    if (uint8_t *p = n ? FFile.writable(n) : nullptr)
        put32(p + 0x10, next);
}

bool JetIndexTree::allocate(uint32_t *n, QString *why)
{
    *n = FFile.allocate();
    if (*n == 0)
        return fail(why, FFile.lastError());
    return JetUsageMap(FFile, FMap).add(*n, why);
}

bool JetIndexTree::put(std::vector<uint32_t> &path, int level, Page &&page, QString *why)
{
    if (!normalize(&page, why))
        return false;
    const uint32_t n = path[size_t(level)];
    if (storedSize(page, nullptr) <= EntryArea) {
        QByteArray max;
        if (level > 0 && !maxOf(page, &max, why))
            return false;
        writePage(n, std::move(page));
        if (level == 0)
            return true;
        return refresh(path, level - 1, n, max, why);
    }
    if (level == 0) {
        // The root keeps its page: its entries move to a new only child.
        uint32_t child = 0;
        if (!allocate(&child, why))
            return false;
        Page moved = page;
        moved.prev = moved.next = 0;
        QByteArray max;
        if (!maxOf(page, &max, why))
            return false;
        Page root;
        root.leaf = false;
        root.entries.push_back(nodeEntry(max, child));
        writePage(n, std::move(root));
        path.insert(path.begin() + 1, child);
        return put(path, 1, std::move(moved), why);
    }
    // Split: the lower part of the entries goes to a new page before this one.
    int half = 0;
    const int total = storedSize(page, nullptr);
    int size = 0;
    while (half < int(page.entries.size()) - 1 && size < total / 2)
        size += int(page.entries[size_t(half++)].size());
    uint32_t lowerNo = 0;
    if (!allocate(&lowerNo, why))
        return false;
    Page lower;
    lower.leaf = page.leaf;
    lower.prev = page.prev;
    lower.next = n;
    lower.entries.assign(page.entries.begin(), page.entries.begin() + half);
    page.entries.erase(page.entries.begin(), page.entries.begin() + half);
    page.prev = lowerNo;
    setNext(lower.prev, lowerNo);
    if (!normalize(&lower, why) || !normalize(&page, why))
        return false;
    if (storedSize(lower, nullptr) > EntryArea || storedSize(page, nullptr) > EntryArea)
        return fail(why, QStringLiteral("index entries too long to split"));
    QByteArray lowerMax, upperMax;
    if (!maxOf(lower, &lowerMax, why) || !maxOf(page, &upperMax, why))
        return false;
    writePage(lowerNo, std::move(lower));
    writePage(n, std::move(page));
    Page parent;
    const uint32_t parentNo = path[size_t(level - 1)];
    if (!take(parentNo, &parent, why))
        return false;
    auto it = std::find_if(parent.entries.begin(), parent.entries.end(),
                           [n](const QByteArray &e) { return childOf(e) == n; });
    if (it != parent.entries.end()) {
        *it = nodeEntry(upperMax, n);
    } else if (parent.tail != n) {
        return fail(why, QStringLiteral("index page %1 is not a child of page %2").arg(n).arg(parentNo));
    }
    parent.entries.insert(it, nodeEntry(lowerMax, lowerNo));
    return put(path, level - 1, std::move(parent), why);
}

bool JetIndexTree::refresh(std::vector<uint32_t> &path, int level, uint32_t child, const QByteArray &childMax,
                           QString *why)
{
    const uint32_t parentNo = path[size_t(level)];
    const Page *seen = cached(parentNo, why);
    if (!seen)
        return false;
    if (seen->tail == child) {
        if (level == 0)
            return true;
        return refresh(path, level - 1, parentNo, childMax, why);
    }
    for (size_t i = 0; i < seen->entries.size(); ++i) {
        if (childOf(seen->entries[i]) != child)
            continue;
        const QByteArray updated = nodeEntry(childMax, child);
        if (updated == seen->entries[i])
            return true;
        Page parent;
        if (!take(parentNo, &parent, why))
            return false;
        parent.entries[i] = updated;
        return put(path, level, std::move(parent), why);
    }
    return fail(why, QStringLiteral("index page %1 is not a child of page %2").arg(child).arg(parentNo));
}

bool JetIndexTree::removeChild(std::vector<uint32_t> &path, int level, QString *why)
{
    const uint32_t n = path[size_t(level)];
    Page page;
    if (!readPage(n, &page, why))
        return false;
    setNext(page.prev, page.next);
    setPrev(page.next, page.prev);
    FFile.release(n);
    FCache.erase(n);
    JetUsageMap(FFile, FMap).remove(n);
    const uint32_t parentNo = path[size_t(level - 1)];
    Page parent;
    if (!take(parentNo, &parent, why))
        return false;
    if (parent.tail == n) {
        parent.tail = 0;
        if (!parent.entries.empty()) {
            parent.tail = childOf(parent.entries.back());
            parent.entries.pop_back();
        }
    } else {
        parent.entries.erase(std::remove_if(parent.entries.begin(), parent.entries.end(),
                                            [n](const QByteArray &e) { return childOf(e) == n; }),
                             parent.entries.end());
    }
    if (parent.entries.empty() && parent.tail == 0) {
        if (level - 1 == 0) {
            writePage(parentNo, Page{});
            return true;
        }
        FCache[parentNo] = std::move(parent);  // still the page's content
        return removeChild(path, level - 1, why);
    }
    path.resize(size_t(level));
    return put(path, level - 1, std::move(parent), why);
}

bool JetIndexTree::insert(const QByteArray &entry, QString *why, bool *newKey)
{
    if (entry.size() > MaxEntrySize)
        return fail(why, QStringLiteral("an index key of %1 bytes is longer than this engine writes").arg(entry.size()));
    std::vector<uint32_t> path;
    if (!descend(entry, &path, why))
        return false;
    Page leaf;
    if (!take(path.back(), &leaf, why))
        return false;
    auto it = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), entry,
                               [](const QByteArray &a, const QByteArray &b) { return compare(a, b) < 0; });
    if (it != leaf.entries.end() && *it == entry) {
        FCache[path.back()] = std::move(leaf);
        return fail(why, QStringLiteral("the index holds this entry already"));
    }
    if (newKey) {
        const qsizetype keySize = entry.size() - 4;
        auto sameKey = [&](const QByteArray &e) {
            return e.size() == entry.size() && std::memcmp(e.constData(), entry.constData(), size_t(keySize)) == 0;
        };
        *newKey = !((it != leaf.entries.end() && sameKey(*it)) || (it != leaf.entries.begin() && sameKey(*(it - 1))));
    }
    leaf.entries.insert(it, entry);
    return put(path, int(path.size()) - 1, std::move(leaf), why);
}

bool JetIndexTree::remove(const QByteArray &entry, QString *why)
{
    std::vector<uint32_t> path;
    if (!descend(entry, &path, why))
        return false;
    Page leaf;
    if (!take(path.back(), &leaf, why))
        return false;
    auto it = std::find(leaf.entries.begin(), leaf.entries.end(), entry);
    if (it == leaf.entries.end()) {
        FCache[path.back()] = std::move(leaf);
        return fail(why, QStringLiteral("the index lacks an entry of the row"));
    }
    leaf.entries.erase(it);
    const int level = int(path.size()) - 1;
    if (leaf.entries.empty() && level > 0) {
        FCache[path.back()] = std::move(leaf);
        return removeChild(path, level, why);
    }
    return put(path, level, std::move(leaf), why);
}

bool JetIndexTree::containsKey(const QByteArray &key, bool *found, QString *why) const
{
    *found = false;
    const QByteArray sought = makeEntry(key, 0);
    std::vector<uint32_t> path;
    if (!descend(sought, &path, why))
        return false;
    uint32_t n = path.back();
    for (int steps = 0; n != 0 && steps < 2; ++steps) {
        const Page *leaf = cached(n, why);
        if (!leaf)
            return false;
        const auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), sought,
                                         [](const QByteArray &a, const QByteArray &b) { return compare(a, b) < 0; });
        if (it != leaf->entries.end()) {
            *found = it->size() == key.size() + 4 && it->startsWith(key);
            return true;
        }
        n = leaf->next;
    }
    return true;
}

bool JetIndexTree::lowerBound(const QByteArray &sought, QByteArray *found, QString *why) const
{
    found->clear();
    std::vector<uint32_t> path;
    if (!descend(sought, &path, why))
        return false;
    uint32_t n = path.back();
    const uint32_t limit = FFile.pageCount();
    for (uint32_t steps = 0; n != 0; ++steps) {
        const Page *leaf = cached(n, why);
        if (!leaf)
            return false;
        if (steps > limit || !leaf->leaf)
            return fail(why, QStringLiteral("the leaf chain of the index at page %1 is broken").arg(FRoot));
        const auto it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), sought,
                                         [](const QByteArray &a, const QByteArray &b) { return compare(a, b) < 0; });
        if (it != leaf->entries.end()) {
            *found = *it;
            return true;
        }
        n = leaf->next;
    }
    return true;
}

bool JetIndexTree::lastBelow(const QByteArray &sought, QByteArray *found, QString *why) const
{
    found->clear();
    std::vector<uint32_t> path;
    if (!descend(sought, &path, why))
        return false;
    uint32_t n = path.back();
    const uint32_t limit = FFile.pageCount();
    bool first = true;
    for (uint32_t steps = 0; n != 0; ++steps) {
        const Page *leaf = cached(n, why);
        if (!leaf)
            return false;
        if (steps > limit || !leaf->leaf)
            return fail(why, QStringLiteral("the leaf chain of the index at page %1 is broken").arg(FRoot));
        auto it = leaf->entries.end();
        if (first)
            it = std::lower_bound(leaf->entries.begin(), leaf->entries.end(), sought,
                                  [](const QByteArray &a, const QByteArray &b) { return compare(a, b) < 0; });
        first = false;
        if (it != leaf->entries.begin()) {
            *found = *(it - 1);
            return true;
        }
        n = leaf->prev;
    }
    return true;
}

bool JetIndexTree::entries(std::vector<QByteArray> *out, QString *why) const
{
    out->clear();
    uint32_t n = FRoot;
    Page page;
    for (int depth = 0;; ++depth) {
        if (depth > MaxDepth)
            return fail(why, QStringLiteral("index tree at page %1 is too deep").arg(FRoot));
        if (!readPage(n, &page, why))
            return false;
        if (page.leaf)
            break;
        n = page.entries.empty() ? page.tail : childOf(page.entries.front());
    }
    const uint32_t limit = FFile.pageCount();
    for (uint32_t steps = 0; n != 0; ++steps) {
        if (steps > limit || !readPage(n, &page, why) || !page.leaf)
            return fail(why, QStringLiteral("the leaf chain of the index at page %1 is broken").arg(FRoot));
        out->insert(out->end(), page.entries.begin(), page.entries.end());
        n = page.next;
    }
    return true;
}
