#include "platform/daoengine/jet/JetDesignSupport.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetRowPage.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <deque>
#include <map>

using namespace jetbytes;
using namespace jettdef;
using namespace jetdesign::support;

namespace jetdesign::support {

Result fileFailed(JetPageFile &file)
{
    return failed(file.lastError().contains(QLatin1String("2 GiB")) ? JetFault::Full : JetFault::Damaged,
                  file.lastError());
}

Result pageFailed(JetPageFile &file) { return failed(JetFault::Damaged, file.pageError()); }

bool addMapRow(JetPageFile &file, uint32_t prefer, const QByteArray &row, uint32_t *dp, QString *why)
{
    const auto unreadable = [&] {
        if (why)
            *why = file.pageError();
        return false;
    };
    const uint8_t *p = prefer ? file.page(prefer) : nullptr;
    if (prefer && !p && file.pageUnreadable())
        return unreadable();
    if (p && p[0] == 0x01 && get32(p + 4) == 0 && jetrows::fits(p, int(row.size()))) {
        uint8_t *w = file.writable(prefer);
        if (!w)
            return unreadable();
        const int r = jetrows::addRow(w, row);
        if (r >= 0) {
            *dp = dataPointer(prefer, r);
            return true;
        }
    }
    const uint32_t page = file.allocate();
    if (page == 0) {
        if (why)
            *why = file.lastError();
        return false;
    }
    uint8_t *fresh = file.writable(page);
    if (!fresh)
        return unreadable();
    jetrows::initPage(fresh, 0, false);
    const int r = jetrows::addRow(fresh, row);
    *dp = dataPointer(page, r);
    return r >= 0;
}

std::vector<uint32_t> referencePages(JetPageFile &file, uint32_t dp)
{
    std::vector<uint32_t> out;
    const uint8_t *p = file.page(dp >> 8);
    int start = 0, end = 0;
    if (!p || !jetrows::rowBounds(p, int(dp & 0xFF), &start, &end) || end - start < 5 || p[start] != 1)
        return out;
    for (int at = start + 1; at + 4 <= end; at += 4)
        if (const uint32_t n = get32(p + at))
            out.push_back(n);
    return out;
}

void deleteMapRow(JetPageFile &file, uint32_t dp, std::set<uint32_t> *freed)
{
    const uint32_t page = dp >> 8;
    uint8_t *p = file.writable(page);
    if (!p || p[0] != 0x01 || page < 3)
        return;
    jetrows::deleteRow(p, int(dp & 0xFF));
    for (int r = 0; r < jetrows::rowCount(p); ++r)
        if (!(jetrows::slot(p, r) & jetrows::Deleted))
            return;
    if (get32(p + 4) == 0)
        freed->insert(page);
}

Result releasePages(JetPageFile &file, const std::set<uint32_t> &pages)
{
    for (const uint32_t page : pages)
        if (page > 2 && !file.release(page))
            return fileFailed(file);
    return done();
}

std::vector<uint32_t> treePages(JetPageFile &file, const JetPhysicalIndex &ix, uint32_t tdef)
{
    std::vector<uint32_t> out;
    for (const uint32_t page : JetUsageMap(file, ix.mapDp).pages()) {
        const uint8_t *p = file.page(page);
        if (p && (p[0] == 0x03 || p[0] == 0x04) && get32(p + 4) == tdef)
            out.push_back(page);
    }
    return out;
}

Result readRaw(JetDatabase &db, JetTableRows *rows, JetDefinition *raw, std::vector<uint32_t> *pages)
{
    QString why;
    if (!JetDefinition::read(db.file(), rows->def().tdefPage, raw, pages, &why))
        return failed(JetFault::Damaged, why);
    return done();
}

Result readRaw(JetDatabase &db, const QString &table, JetTableRows **rows, JetDefinition *raw,
               std::vector<uint32_t> *pages)
{
    *rows = db.table(table);
    if (!*rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(table));
    return readRaw(db, *rows, raw, pages);
}

Result writeRaw(JetDatabase &db, JetTableRows *rows, const JetDefinition &raw, std::vector<uint32_t> &pages)
{
    QString why;
    if (!raw.write(db.file(), pages, &why))
        return failed(JetFault::Damaged, why);
    rows->invalidate();
    return done();
}

// A definition being changed, and the place of a physical index in it the
// caller follows (or nullptr).

Result writeOrdered(JetDatabase &db, const std::vector<Held> &held)
{
    std::map<uint32_t, JetIndexOrder> orders;  // by definition page
    for (const Held &h : held) {
        JetIndexOrder order = h.raw->orderIndexes();
        if (h.tree && *h.tree >= 0 && size_t(*h.tree) < order.physical.size())
            *h.tree = order.physical[size_t(*h.tree)];
        orders.emplace(h.rows->def().tdefPage, std::move(order));
    }
    auto relationships = [](JetDefinition &raw, const std::function<void(QByteArray &)> &each) {
        for (QByteArray &l : raw.logical)
            if (uint8_t(l[logical::Type]) == TypeRelationship)
                each(l);
    };
    // The partners of renumbered tables that are not among the held ones.
    std::set<uint32_t> heldPages;
    for (const Held &h : held)
        heldPages.insert(h.rows->def().tdefPage);
    std::set<uint32_t> partners;
    for (const Held &h : held)
        if (!orders[h.rows->def().tdefPage].numbers.empty())
            relationships(*h.raw, [&](QByteArray &l) {
                const uint32_t page = JetDefinition::u32(l, logical::RelatedTable);
                if (!heldPages.count(page))
                    partners.insert(page);
            });
    std::deque<JetDefinition> partnerRaws;
    std::deque<std::vector<uint32_t>> partnerPages;
    std::vector<Held> all = held;
    for (const uint32_t page : partners) {
        JetTableRows *rows = nullptr;
        for (const QString &name : db.tableNames())
            if (JetTableRows *t = db.table(name); t && t->def().tdefPage == page)
                rows = t;
        if (!rows)
            continue;  // a relationship to a table that is gone names nothing
        partnerRaws.emplace_back();
        partnerPages.emplace_back();
        const Result r = readRaw(db, rows, &partnerRaws.back(), &partnerPages.back());
        if (!r.ok)
            return r;
        all.push_back({rows, &partnerRaws.back(), &partnerPages.back()});
    }
    for (const Held &h : all)
        relationships(*h.raw, [&](QByteArray &l) {
            const auto order = orders.find(JetDefinition::u32(l, logical::RelatedTable));
            if (order != orders.end())
                JetDefinition::set32(l, logical::RelatedIndex,
                                     order->second.renumbered(JetDefinition::u32(l, logical::RelatedIndex)));
        });
    for (const Held &h : all) {
        const Result r = writeRaw(db, h.rows, *h.raw, *h.pages);
        if (!r.ok)
            return r;
    }
    return done();
}

}  // namespace jetdesign::support
