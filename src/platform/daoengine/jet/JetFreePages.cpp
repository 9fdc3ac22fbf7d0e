// JetPageFile's map of free pages (JetPageFile.h, "Free pages"): finding,
// taking and giving back pages, the map checked as it is read.
#include "platform/daoengine/jet/JetPageFile.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetRowPage.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace jetbytes;

namespace {

constexpr int PageSize = JetPageFile::PageSize;
constexpr uint32_t MaxPages = uint32_t(JetPageFile::MaxFileBytes / PageSize);
constexpr uint32_t BitsPerMapPage = (PageSize - 4) * 8;

}  // namespace

bool JetPageFile::mapBroken(const QString &what)
{
    FLastError = QStringLiteral("its map of free pages (page 1) %1").arg(what);
    return false;
}

// Page 1's row 0, the global map, checked; false and lastError() when it
// cannot be read or does not hold.
bool JetPageFile::globalMap(const uint8_t **map, int *size)
{
    const uint8_t *p1 = page(1);
    if (!p1) {
        FLastError = pageError();
        return false;
    }
    int start = 0, end = 0;
    if (p1[0] != 0x01 || !jetrows::rowBounds(p1, 0, &start, &end) || end - start < 5)
        return mapBroken(QStringLiteral("is not a row of page 1"));
    *map = p1 + start;
    *size = end - start;
    if ((*map)[0] == 0)
        return true;
    if ((*map)[0] != 1)
        return mapBroken(QStringLiteral("is of an unknown kind (%1)").arg((*map)[0]));
    return true;
}

// The map page of slot k of a reference map (0: none), checked.
bool JetPageFile::mapPage(const uint8_t *map, int k, uint32_t *number, const uint8_t **bytes)
{
    *number = get32(map + 1 + 4 * k);
    *bytes = nullptr;
    if (*number == 0)
        return true;
    if (*number < 3 || *number >= FPageCount)
        return mapBroken(QStringLiteral("names page %1 as a page of its map").arg(*number));
    *bytes = page(*number);
    if (!*bytes) {
        FLastError = pageError();
        return false;
    }
    if ((*bytes)[0] != 0x05 || (*bytes)[1] != 0x01)
        return mapBroken(QStringLiteral("names page %1 as a page of its map, which is not one").arg(*number));
    return true;
}

// Whether the global map lists page n free.
bool JetPageFile::listedFree(const uint8_t *map, int size, uint32_t n)
{
    if (map[0] == 0) {
        const uint32_t first = get32(map + 1);
        const uint64_t bit = uint64_t(n) - first;
        return n >= first && bit < uint64_t(size - 5) * 8 && (map[5 + bit / 8] & (1u << (bit % 8)));
    }
    const int k = int(n / BitsPerMapPage);
    if (1 + 4 * k + 4 > size)
        return false;
    uint32_t mpNo = 0;
    const uint8_t *mp = nullptr;
    if (!mapPage(map, k, &mpNo, &mp) || !mp)
        return false;
    const uint32_t bit = n % BitsPerMapPage;
    return mp[4 + bit / 8] & (1u << (bit % 8));
}

bool JetPageFile::listedFree(uint32_t n, bool *free)
{
    FLastError.clear();
    const uint8_t *map = nullptr;
    int size = 0;
    if (!globalMap(&map, &size))
        return false;
    *free = listedFree(map, size, n);
    return FLastError.isEmpty();
}

// The lowest page the global map lists free (from the hint on); 0 when
// none is, or (lastError() set) when the map cannot be read or does not
// hold. A search from the start checks first that the map lists none of
// the file's own pages (its header, the map, the catalogue's definition,
// the map's pages) as free.
uint32_t JetPageFile::findFreePage()
{
    const uint8_t *map = nullptr;
    int size = 0;
    if (!globalMap(&map, &size))
        return 0;
    if (FFreeHint <= 3) {
        std::vector<uint32_t> own{0, 1, 2};
        for (int k = 0; map[0] == 1 && 1 + 4 * k + 4 <= size; ++k)
            if (const uint32_t mpNo = get32(map + 1 + 4 * k))
                own.push_back(mpNo);
        for (const uint32_t n : own) {
            const bool free = listedFree(map, size, n);
            if (!FLastError.isEmpty())
                return 0;
            if (free) {
                mapBroken(QStringLiteral("lists page %1, one of the file's own, as free").arg(n));
                return 0;
            }
            // page() for a map page may have read another page into the
            // cache: the map's bytes stay where they are (the cache never
            // moves a page it holds).
        }
    }
    auto scan = [&](const uint8_t *bits, int bytes, uint32_t first) -> uint32_t {
        const uint32_t from = FFreeHint > first ? FFreeHint - first : 0;
        for (uint32_t byte = from / 8; int(byte) < bytes; ++byte) {
            if (!bits[byte])
                continue;
            for (int b = 0; b < 8; ++b) {
                const uint32_t pageNo = first + byte * 8 + uint32_t(b);
                if (pageNo < FFreeHint || !(bits[byte] & (1u << b)))
                    continue;
                if (pageNo >= FPageCount)
                    return 0;
                if (pageNo >= 3)
                    return pageNo;
            }
        }
        return 0;
    };
    if (map[0] == 0)
        return scan(map + 5, size - 5, get32(map + 1));
    for (int k = 0; 1 + 4 * k + 4 <= size; ++k) {
        const uint32_t first = uint32_t(k) * BitsPerMapPage;
        if (first >= FPageCount)
            break;
        if (first + BitsPerMapPage <= FFreeHint)
            continue;
        uint32_t mpNo = 0;
        const uint8_t *mp = nullptr;
        if (!mapPage(map, k, &mpNo, &mp))
            return 0;
        if (!mp)
            continue;  // no map page: nothing there is known free
        if (const uint32_t n = scan(mp + 4, PageSize - 4, first))
            return n;
    }
    return 0;
}

uint32_t JetPageFile::allocate()
{
    if (FReadOnly) {
        FLastError = QStringLiteral("the file is open read-only");
        return 0;
    }
    FLastError.clear();
    const uint32_t n = findFreePage();
    if (!FLastError.isEmpty())
        return 0;
    if (n != 0) {
        const uint8_t *seen = page(n);
        if (!seen) {
            FLastError = pageError();
            return 0;
        }
        if (FInUseCheck) {
            QString why;
            if (FInUseCheck(n, seen, &why)) {
                FLastError = QStringLiteral("its map of free pages lists page %1 as free, but %2").arg(n).arg(why);
                return 0;
            }
        }
        uint8_t *p = writable(n);
        if (!p || !setGlobalBit(n, false)) {
            if (FLastError.isEmpty())
                FLastError = pageError();
            return 0;
        }
        std::memset(p, 0, PageSize);
        FFreeHint = n + 1;
        return n;
    }
    // None below the end: the search starts there next time (release()
    // and rollbacks move the hint back).
    FFreeHint = std::max(FFreeHint, FPageCount);
    if (FPageCount >= MaxPages) {
        FLastError = QStringLiteral("the file would grow beyond 2 GiB");
        return 0;
    }
    const uint32_t added = FPageCount;
    appendPage();
    if (!setGlobalBit(added, false)) {
        if (FLastError.isEmpty())
            FLastError = pageError();
        return 0;
    }
    return added;
}

bool JetPageFile::release(uint32_t n)
{
    if (n < 3)
        return true;
    FLastError.clear();
    uint8_t *p = writable(n);
    if (!p) {
        FLastError = pageError();
        return false;
    }
    if (!setGlobalBit(n, true))
        return false;
    std::memset(p, 0, 4);
    FFreeHint = std::min(FFreeHint, n);
    return true;
}

bool JetPageFile::setGlobalBit(uint32_t n, bool free)
{
    const uint8_t *seen = nullptr;
    int size = 0;
    if (!globalMap(&seen, &size))
        return false;
    uint8_t *p1 = writable(1);
    if (!p1) {
        FLastError = pageError();
        return false;
    }
    const int start = int(seen - p1);
    uint8_t *map = p1 + start;
    auto putBit = [](uint8_t *bits, uint32_t bit, bool on) {
        if (on)
            bits[bit / 8] |= uint8_t(1u << (bit % 8));
        else
            bits[bit / 8] &= uint8_t(~(1u << (bit % 8)));
    };
    auto setBit = [&](uint8_t *bits, uint32_t bit) { putBit(bits, bit, free); };
    auto newMapPage = [this] {
        uint8_t *mp = appendPage();
        mp[0] = 0x05;
        mp[1] = 0x01;
        std::memset(mp + 4, 0xFF, PageSize - 4);  // free until known in use
        return FPageCount - 1;
    };
    if (map[0] == 0) {
        const uint32_t first = get32(map + 1);
        if (n >= first && int64_t(n - first) < int64_t(size - 5) * 8) {
            setBit(map + 5, n - first);
            return true;
        }
        if (free || n < first)
            return true;  // outside the window counts as free already
        // A page in use beyond the window: the map becomes a reference map
        // whose map pages describe every page, so that no page in use
        // reads as free to another writer.
        std::vector<uint8_t> old(map, map + size);
        const uint32_t slotCount = uint32_t(size - 1) / 4;
        const uint32_t needed = std::min(slotCount, n / BitsPerMapPage + 1);
        std::vector<uint32_t> mapPages;
        for (uint32_t k = 0; k < needed; ++k)
            mapPages.push_back(newMapPage());
        for (uint32_t pageNo = 0; pageNo < FPageCount; ++pageNo) {
            const uint32_t k = pageNo / BitsPerMapPage;
            if (k >= needed)
                break;
            // Each map page was appended: it is in the cache.
            putBit(writable(mapPages[k]) + 4, pageNo % BitsPerMapPage, listedFree(old.data(), size, pageNo));
        }
        map = writable(1) + start;  // in the cache since the start
        std::memset(map, 0, size_t(size));
        map[0] = 1;
        for (uint32_t k = 0; k < needed; ++k)
            put32(map + 1 + 4 * k, mapPages[k]);
        return true;
    }
    const uint32_t k = n / BitsPerMapPage;
    if (1 + 4 * int(k) + 4 > size)
        return true;  // beyond what the map describes: never listed free
    uint32_t mp = 0;
    const uint8_t *mapBytes = nullptr;
    if (!mapPage(map, int(k), &mp, &mapBytes))
        return false;
    if (mp == 0) {
        if (free)
            return true;
        mp = newMapPage();
        put32(writable(1) + start + 1 + 4 * k, mp);
        if (mp / BitsPerMapPage == k)
            setBit(writable(mp) + 4, mp % BitsPerMapPage);
        else if (!setGlobalBit(mp, false))
            return false;
    }
    uint8_t *bits = writable(mp);
    if (!bits) {
        FLastError = pageError();
        return false;
    }
    setBit(bits + 4, n % BitsPerMapPage);
    return true;
}

