#include "platform/daoengine/DaoSeekFilter.h"

#include "platform/daoengine/JetCollation.h"

#include <memory>

namespace daoengine {

namespace {

constexpr char32_t kFirstUnhashed = 0xD800;

// Folded code points in, one hash out (never 0, the empty slot).
struct KeyHash {
    uint64_t h = 0xcbf29ce484222325ULL;
    // False when the code point has no place in a hash.
    bool Add(char32_t c)
    {
        if (c >= kFirstUnhashed)
            return false;
        const char32_t folded = JetFoldCase(c);
        if (folded >= kFirstUnhashed)
            return false;
        h = (h ^ folded) * 0x100000001b3ULL;
        return true;
    }
    uint64_t Done(qsizetype length) const
    {
        uint64_t x = h ^ uint64_t(length);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return x ? x : 1;
    }
};

}  // namespace

bool SeekFilter::TextKey(const QString &text, uint64_t *key)
{
    KeyHash hash;
    for (const QChar c : text)
        if (!hash.Add(c.unicode()))
            return false;
    *key = hash.Done(text.size());
    return true;
}

bool SeekFilter::StoredKey(const char *utf8, qsizetype len, uint64_t *key)
{
    // No byte gives more than one code point.
    char32_t local[256];
    std::unique_ptr<char32_t[]> heap;
    char32_t *points = local;
    if (len > qsizetype(std::size(local))) {
        heap.reset(new char32_t[size_t(len)]);
        points = heap.get();
    }
    const qsizetype n = JetCodePointsOfUtf8(utf8, len, points);
    KeyHash hash;
    for (qsizetype i = 0; i < n; ++i)
        if (!hash.Add(points[i]))
            return false;
    *key = hash.Done(n);
    return true;
}

bool SeekFilter::MayHold(uint64_t key) const
{
    if (FSlots.empty())
        return false;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = size_t(key) & mask;; i = (i + 1) & mask) {
        if (FSlots[i] == key)
            return true;
        if (FSlots[i] == 0)
            return false;
    }
}

bool SeekFilter::Insert(uint64_t key)
{
    const size_t mask = FSlots.size() - 1;
    for (size_t i = size_t(key) & mask;; i = (i + 1) & mask) {
        if (FSlots[i] == key)
            return false;
        if (FSlots[i] == 0) {
            FSlots[i] = key;
            return true;
        }
    }
}

bool SeekFilter::Add(uint64_t key)
{
    // At most half the slots in use.
    if ((FCount + 1) * 2 > FSlots.size()) {
        if (FCount >= kMaxKeys) {
            Clear();
            abandoned = true;
            return false;
        }
        std::vector<uint64_t> old(std::max<size_t>(FSlots.size() * 2, 64), 0);
        old.swap(FSlots);
        for (const uint64_t k : old)
            if (k)
                Insert(k);
    }
    if (Insert(key))
        ++FCount;
    return true;
}

void SeekFilter::Clear()
{
    std::vector<uint64_t>().swap(FSlots);
    FCount = 0;
    version = 0;
}

}  // namespace daoengine
