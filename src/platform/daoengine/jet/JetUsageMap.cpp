#include "platform/daoengine/jet/JetUsageMap.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetRowPage.h"

#include <algorithm>
#include <cstring>

using namespace jetbytes;

namespace {

constexpr uint32_t BitsPerMapPage = (JetPageFile::PageSize - 4) * 8;

}  // namespace

bool JetUsageMap::row(Row *r, bool forWrite) const
{
    const uint32_t pageNo = FDp >> 8;
    const uint8_t *p = FFile.page(pageNo);
    FUnreadable = !p && FFile.pageUnreadable();
    int start = 0, end = 0;
    if (!p || p[0] != 0x01 || !jetrows::rowBounds(p, int(FDp & 0xFF), &start, &end) || end - start < 5)
        return false;
    uint8_t *base = forWrite ? FFile.writable(pageNo) : const_cast<uint8_t *>(p);
    FUnreadable = !base;
    if (!base)
        return false;
    r->data = base + start;
    r->size = end - start;
    return r->data[0] == 0 || r->data[0] == 1;
}

bool JetUsageMap::check(QString *why) const
{
    const auto broken = [&](const QString &what) {
        if (why)
            *why = QStringLiteral("usage map at page %1 row %2 %3").arg(FDp >> 8).arg(FDp & 0xFF).arg(what);
        return false;
    };
    Row r;
    if (!row(&r, false))
        return FFile.pageUnreadable() ? broken(QStringLiteral("cannot be read: ") + FFile.pageError())
                                      : broken(QStringLiteral("is broken"));
    if (r.data[0] == 1) {
        for (int k = 0; 1 + 4 * k + 4 <= r.size; ++k) {
            const uint32_t mpNo = get32(r.data + 1 + 4 * k);
            if (mpNo == 0)
                continue;
            const uint8_t *mp = mpNo < FFile.pageCount() ? FFile.page(mpNo) : nullptr;
            if (!mp && FFile.pageUnreadable())
                return broken(QStringLiteral("cannot be read: ") + FFile.pageError());
            if (!mp || mp[0] != 0x05 || mp[1] != 0x01)
                return broken(QStringLiteral("names page %1 as one of its map pages, which is not one").arg(mpNo));
        }
    }
    const std::vector<uint32_t> listed = pages();
    if (FUnreadable)
        return broken(QStringLiteral("cannot be read: ") + FFile.pageError());
    for (const uint32_t page : listed) {
        if (page >= FFile.pageCount())
            return broken(QStringLiteral("lists page %1, beyond the end of the file").arg(page));
        bool free = false;
        if (!FFile.listedFree(page, &free))
            return broken(QStringLiteral("cannot be checked: ") + FFile.lastError());
        if (free)
            return broken(QStringLiteral("lists page %1, which the map of free pages lists as free").arg(page));
    }
    return true;
}

bool JetUsageMap::contains(uint32_t page) const
{
    Row r;
    if (!row(&r, false))
        return false;
    if (r.data[0] == 0) {
        const uint32_t first = get32(r.data + 1);
        if (page < first)
            return false;
        const uint64_t bit = page - first;
        return bit < uint64_t(r.size - 5) * 8 && (r.data[5 + bit / 8] & (1u << (bit % 8)));
    }
    const uint32_t slot = page / BitsPerMapPage;
    if (1 + 4 * int(slot) + 4 > r.size)
        return false;
    const uint32_t mpNo = get32(r.data + 1 + 4 * slot);
    const uint8_t *mp = mpNo ? FFile.page(mpNo) : nullptr;
    FUnreadable = mpNo && !mp && FFile.pageUnreadable();
    if (!mp || mp[0] != 0x05)
        return false;
    const uint32_t bit = page % BitsPerMapPage;
    return mp[4 + bit / 8] & (1u << (bit % 8));
}

std::vector<uint32_t> JetUsageMap::pages() const
{
    std::vector<uint32_t> out;
    Row r;
    if (!row(&r, false))
        return out;
    if (r.data[0] == 0) {
        const uint32_t first = get32(r.data + 1);
        for (int i = 0; i < (r.size - 5) * 8; ++i)
            if (r.data[5 + i / 8] & (1u << (i % 8)))
                out.push_back(first + uint32_t(i));
        return out;
    }
    for (int k = 0; 1 + 4 * k + 4 <= r.size; ++k) {
        const uint32_t mpNo = get32(r.data + 1 + 4 * k);
        const uint8_t *mp = mpNo ? FFile.page(mpNo) : nullptr;
        if (mpNo && !mp && FFile.pageUnreadable())
            FUnreadable = true;
        if (!mp || mp[0] != 0x05)
            continue;
        for (uint32_t i = 0; i < BitsPerMapPage; ++i)
            if (mp[4 + i / 8] & (1u << (i % 8)))
                out.push_back(uint32_t(k) * BitsPerMapPage + i);
    }
    return out;
}

bool JetUsageMap::setInline(Row r, uint32_t page, bool on)
{
    const uint32_t first = get32(r.data + 1);
    if (page < first)
        return false;
    const uint64_t bit = page - first;
    if (bit >= uint64_t(r.size - 5) * 8)
        return false;
    if (on)
        r.data[5 + bit / 8] |= uint8_t(1u << (bit % 8));
    else
        r.data[5 + bit / 8] &= uint8_t(~(1u << (bit % 8)));
    return true;
}

bool JetUsageMap::add(uint32_t page, QString *why)
{
    auto broken = [&] {
        if (why)
            *why = QStringLiteral("usage map at page %1 row %2 is broken").arg(FDp >> 8).arg(FDp & 0xFF);
        return false;
    };
    Row r;
    if (!row(&r, true))
        return broken();
    const auto unreadable = [&] {
        if (why)
            *why = FFile.pageError();
        return false;
    };
    if (r.data[0] == 0) {
        if (setInline(r, page, true))
            return true;
        std::vector<uint32_t> all = pages();
        all.push_back(page);
        const uint32_t low = *std::min_element(all.begin(), all.end()) & ~7u;
        const uint32_t high = *std::max_element(all.begin(), all.end());
        if (uint64_t(high - low) < uint64_t(r.size - 5) * 8) {
            // Move the window.
            put32(r.data + 1, low);
            std::memset(r.data + 5, 0, size_t(r.size - 5));
            for (uint32_t p : all)
                setInline(r, p, true);
            return true;
        }
        // Turn into a reference map; its map pages are placed first, then
        // the row is rewritten (allocation may move the file's bytes).
        const uint32_t pageNo = FDp >> 8;
        const int rowNo = int(FDp & 0xFF);
        std::vector<uint32_t> slotCount(size_t((r.size - 1) / 4), 0);
        for (uint32_t p : all) {
            const uint32_t k = p / BitsPerMapPage;
            if (k >= slotCount.size()) {
                if (why)
                    *why = QStringLiteral("page %1 is beyond what a usage map can hold").arg(p);
                return false;
            }
            if (slotCount[k] == 0) {
                slotCount[k] = FFile.allocate();
                if (slotCount[k] == 0) {
                    if (why)
                        *why = FFile.lastError();
                    return false;
                }
                uint8_t *mp = FFile.writable(slotCount[k]);
                if (!mp)
                    return unreadable();
                mp[0] = 0x05;
                mp[1] = 0x01;
            }
            const uint32_t bit = p % BitsPerMapPage;
            uint8_t *mp = FFile.writable(slotCount[k]);
            if (!mp)
                return unreadable();
            mp[4 + bit / 8] |= uint8_t(1u << (bit % 8));
        }
        uint8_t *pg = FFile.writable(pageNo);
        if (!pg)
            return unreadable();
        int start = 0, end = 0;
        jetrows::rowBounds(pg, rowNo, &start, &end);
        std::memset(pg + start, 0, size_t(end - start));
        pg[start] = 1;
        for (size_t k = 0; k < slotCount.size(); ++k)
            put32(pg + start + 1 + 4 * k, slotCount[k]);
        return true;
    }
    const uint32_t k = page / BitsPerMapPage;
    if (1 + 4 * int(k) + 4 > r.size) {
        if (why)
            *why = QStringLiteral("page %1 is beyond what a usage map can hold").arg(page);
        return false;
    }
    uint32_t mpNo = get32(r.data + 1 + 4 * k);
    if (mpNo == 0) {
        const uint32_t pageNo = FDp >> 8;
        const uint8_t *base = FFile.writable(pageNo);
        if (!base)
            return unreadable();
        const int offset = int(r.data - base);
        mpNo = FFile.allocate();
        if (mpNo == 0) {
            if (why)
                *why = FFile.lastError();
            return false;
        }
        uint8_t *mp = FFile.writable(mpNo);
        uint8_t *pg = mp ? FFile.writable(pageNo) : nullptr;
        if (!pg)
            return unreadable();
        mp[0] = 0x05;
        mp[1] = 0x01;
        put32(pg + offset + 1 + 4 * k, mpNo);
    }
    uint8_t *mp = FFile.writable(mpNo);
    if (!mp && FFile.pageUnreadable())
        return unreadable();
    if (!mp || mp[0] != 0x05)
        return broken();
    const uint32_t bit = page % BitsPerMapPage;
    mp[4 + bit / 8] |= uint8_t(1u << (bit % 8));
    return true;
}

bool JetUsageMap::remove(uint32_t page)
{
    Row r;
    if (!row(&r, true))
        return false;
    if (r.data[0] == 0) {
        setInline(r, page, false);
        return true;
    }
    const uint32_t k = page / BitsPerMapPage;
    if (1 + 4 * int(k) + 4 > r.size)
        return true;
    const uint32_t mpNo = get32(r.data + 1 + 4 * k);
    if (mpNo == 0)
        return true;
    uint8_t *mp = FFile.writable(mpNo);
    if (!mp || mp[0] != 0x05)
        return false;
    const uint32_t bit = page % BitsPerMapPage;
    mp[4 + bit / 8] &= uint8_t(~(1u << (bit % 8)));
    return true;
}
