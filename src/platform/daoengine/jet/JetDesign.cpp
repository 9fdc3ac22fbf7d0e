#include "platform/daoengine/jet/JetDesign.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetCreateTable.h"
#include "platform/daoengine/jet/JetDesignSupport.h"
#include "platform/daoengine/jet/JetIndexTree.h"
#include "platform/daoengine/jet/JetProperties.h"
#include "platform/daoengine/jet/JetRowPage.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <cstring>

using namespace jetbytes;
using namespace jetdesign::support;

namespace jetdesign {

Result createTable(JetDatabase &db, const JetNewTable &newTable)
{
    jetcreate::Table t;
    try {
        t = jetcreate::prepareTable(newTable);
    } catch (const jetcreate::Failure &f) {
        return failed(JetFault::Value, f.message);
    }
    QString why;
    int32_t tables = 0;
    bool taken = false;
    if (!containerId(db, "Tables", &tables, &why) || !nameTaken(db, tables, newTable.name, &taken, &why))
        return failed(JetFault::Damaged, why);
    if (taken || db.anyTable(newTable.name))
        return failed(JetFault::Value, QStringLiteral("table \"%1\" exists already").arg(newTable.name));
    JetPageFile &file = db.file();
    const uint32_t tdef = file.allocate();
    const uint32_t mapPage = tdef ? file.allocate() : 0;
    if (!tdef || !mapPage)
        return fileFailed(file);
    t.tdefPage = int(tdef);
    uint8_t *mapBytes = file.writable(mapPage);
    if (!mapBytes)
        return pageFailed(file);
    jetrows::initPage(mapBytes, 0, false);
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        const uint32_t root = file.allocate();
        if (!root)
            return fileFailed(file);
        if (!JetIndexTree::makeEmptyLeaf(file, root, tdef))
            return pageFailed(file);
        t.roots.push_back(int(root));
    }
    uint32_t page = mapPage;
    auto add = [&](const QByteArray &row, uint32_t *dp) {
        if (!addMapRow(file, page, row, dp, &why))
            return false;
        page = *dp >> 8;
        return true;
    };
    if (!add(jetcreate::usageMap(), &t.usedMap) || !add(jetcreate::usageMap(), &t.freeMap))
        return failed(JetFault::Damaged, why);
    for (const jetcreate::Column &c : t.columns) {
        if (c.def.type != JetNewType::Memo && c.def.type != JetNewType::LongBinary)
            continue;
        uint32_t used = 0, free = 0;
        if (!add(jetcreate::usageMap(), &used) || !add(jetcreate::usageMap(), &free))
            return failed(JetFault::Damaged, why);
        t.longValueMaps[c.number] = {used, free};
    }
    for (const int root : t.roots) {
        uint32_t dp = 0;
        if (!add(jetcreate::usageMap(root), &dp))
            return failed(JetFault::Damaged, why);
        t.indexMaps.push_back(dp);
    }
    JetDefinition def;
    std::vector<uint32_t> pages{tdef};
    if (!JetDefinition::parse(jetcreate::definitionStream(t), &def, &why) || !def.write(file, pages, &why))
        return failed(JetFault::Damaged, why);
    JetTableRows &cat = db.catalog();
    std::vector<Variant> values = objectValues(cat, int32_t(tdef), tables, newTable.name, TableObject);
    const Result r = catalogInsert(db, values);
    if (!r.ok)
        return r;
    if (!db.reload(&why))
        return failed(JetFault::Damaged, why);
    return done();
}

Result dropTable(JetDatabase &db, const QString &name)
{
    JetTableRows *rows = db.table(name);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(name));
    JetPageFile &file = db.file();
    const JetTableDef def = rows->def();
    const uint32_t tdef = def.tdefPage;
    QString why;
    bool anyLong = false;
    for (const JetColumnInfo &c : def.columns)
        anyLong = anyLong || c.isLong();
    if (anyLong && def.longValueMaps.empty()) {
        // Long values no map lists: released row by row.
        std::vector<uint32_t> dps;
        if (!rows->scan(
                [&](uint32_t dp, const std::vector<Variant> &) {
                    dps.push_back(dp);
                    return true;
                },
                &why))
            return failed(JetFault::Damaged, why);
        for (const uint32_t dp : dps)
            if (!rows->remove(dp, &why))
                return failed(rows->fault(), why);
    }
    std::set<uint32_t> freed;
    for (const uint32_t page : JetUsageMap(file, def.usedMap).pages()) {
        const uint8_t *p = file.page(page);
        if (p && p[0] == 0x01 && get32(p + 4) == tdef)
            freed.insert(page);
    }
    std::vector<uint32_t> maps{def.usedMap, def.freeMap};
    for (const JetLongValueMaps &m : def.longValueMaps) {
        for (const uint32_t page : JetUsageMap(file, m.usedDp).pages()) {
            const uint8_t *p = file.page(page);
            if (p && p[0] == 0x01 && std::memcmp(p + 4, "LVAL", 4) == 0)
                freed.insert(page);
        }
        maps.push_back(m.usedDp);
        maps.push_back(m.freeDp);
    }
    for (const JetPhysicalIndex &ix : def.indexes) {
        for (const uint32_t page : treePages(file, ix, tdef))
            freed.insert(page);
        maps.push_back(ix.mapDp);
    }
    for (const uint32_t dp : maps)
        for (const uint32_t page : referencePages(file, dp))
            freed.insert(page);
    JetDefinition raw;
    std::vector<uint32_t> defPages;
    if (!JetDefinition::read(file, tdef, &raw, &defPages, &why))
        return failed(JetFault::Damaged, why);
    freed.insert(defPages.begin(), defPages.end());
    Row catRow;
    if (!tableRow(db, tdef, &catRow, &why))
        return failed(JetFault::Damaged, why);
    if (!db.catalog().remove(catRow.dp, &why))
        return failed(db.catalog().fault(), why);
    for (const uint32_t dp : maps)
        deleteMapRow(file, dp, &freed);
    if (const Result released = releasePages(file, freed); !released.ok)
        return released;
    if (!db.reload(&why))
        return failed(JetFault::Damaged, why);
    return done();
}

Result renameTable(JetDatabase &db, const QString &name, const QString &to)
{
    JetTableRows *rows = db.table(name);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(name));
    QString why;
    int32_t tables = 0;
    bool taken = false;
    if (!containerId(db, "Tables", &tables, &why) || !nameTaken(db, tables, to, &taken, &why))
        return failed(JetFault::Damaged, why);
    if (taken && !same(name, to))
        return failed(JetFault::Value, QStringLiteral("table \"%1\" exists already").arg(to));
    const QString old = rows->def().name;
    Row catRow;
    if (!tableRow(db, rows->def().tdefPage, &catRow, &why))
        return failed(JetFault::Damaged, why);
    JetTableRows &cat = db.catalog();
    setValue(cat.def(), catRow.values, "Name", Variant(to));
    setValue(cat.def(), catRow.values, "DateUpdate", now());
    if (!cat.update(catRow.dp, catRow.values, &why))
        return failed(cat.fault() == JetFault::Duplicate ? JetFault::Value : cat.fault(), why);
    if (JetTableRows *rel = db.anyTable(QStringLiteral("MSysRelationships"))) {
        std::vector<Row> related;
        if (!rowsWhere(
                *rel,
                [&](const Row &r) {
                    const Variant a = valueOf(rel->def(), r, "szObject"), b = valueOf(rel->def(), r, "szReferencedObject");
                    return (!a.IsNull() && same(a.ToString(), old)) || (!b.IsNull() && same(b.ToString(), old));
                },
                &related, &why))
            return failed(JetFault::Damaged, why);
        for (Row &r : related) {
            for (const char *column : {"szObject", "szReferencedObject"}) {
                const Variant v = valueOf(rel->def(), r, column);
                if (!v.IsNull() && same(v.ToString(), old))
                    setValue(rel->def(), r.values, column, Variant(to));
            }
            if (!rel->update(r.dp, r.values, &why))
                return failed(rel->fault(), why);
        }
    }
    if (!db.reload(&why))
        return failed(JetFault::Damaged, why);
    return done();
}

// ---------------------------------------------------------- properties

Result editProperties(JetDatabase &db, const QString &table, const std::function<void(JetPropertySets &)> &edit)
{
    JetTableRows *rows = db.table(table);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(table));
    QString why;
    Row catRow;
    if (!tableRow(db, rows->def().tdefPage, &catRow, &why))
        return failed(JetFault::Damaged, why);
    JetTableRows &cat = db.catalog();
    const Variant old = valueOf(cat.def(), catRow, "LvProp");
    JetPropertySets sets;
    // A blob this reader cannot take apart is no reason to refuse the
    // change: the rules are written anew (Access's own settings go).
    if (!old.IsNull() && !ReadJet4Properties(old.RawBytes(), &sets, &why))
        sets = JetPropertySets();
    edit(sets);
    QByteArray blob;
    if (!WriteJetProperties(sets, &blob, &why))
        return failed(JetFault::Value, why);
    if (blob == (old.IsNull() ? QByteArray() : old.RawBytes()))
        return done();
    setValue(cat.def(), catRow.values, "LvProp", blob.isEmpty() ? Variant::Null() : Variant(blob));
    setValue(cat.def(), catRow.values, "DateUpdate", now());
    if (!cat.update(catRow.dp, catRow.values, &why))
        return failed(cat.fault() == JetFault::Duplicate ? JetFault::Value : cat.fault(), why);
    return done();
}

}  // namespace jetdesign
