#include "platform/daoengine/jet/JetDesign.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetCreateTable.h"
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetDefinition.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetRowPage.h"
#include "platform/daoengine/jet/JetTdefLayout.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>

using namespace jetbytes;
using namespace jettdef;
using jetdesign::Result;

namespace {

constexpr int TableObject = 1;
constexpr int ContainerObject = 3;
constexpr int LinkedTableObject = 6;
constexpr int RelationshipObject = 8;

Result failed(JetFault fault, const QString &why) { return Result{false, fault, why}; }
Result done() { return Result{}; }

Result fileFailed(JetPageFile &file)
{
    return failed(file.lastError().contains(QLatin1String("2 GiB")) ? JetFault::Full : JetFault::Damaged,
                  file.lastError());
}

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// ----------------------------------------------------------- the catalog

// A row of a system table, its values by column name.
struct Row {
    uint32_t dp = 0;
    std::vector<Variant> values;
};

int columnOf(const JetTableDef &def, const char *name)
{
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Variant valueOf(const JetTableDef &def, const Row &r, const char *name)
{
    const int c = columnOf(def, name);
    return c < 0 ? Variant::Null() : r.values[size_t(c)];
}

void setValue(const JetTableDef &def, std::vector<Variant> &values, const char *name, const Variant &v)
{
    const int c = columnOf(def, name);
    if (c >= 0)
        values[size_t(c)] = v;
}

bool rowsWhere(JetTableRows &t, const std::function<bool(const Row &)> &keep, std::vector<Row> *out, QString *why)
{
    out->clear();
    return t.scan(
        [&](uint32_t dp, const std::vector<Variant> &v) {
            Row r{dp, v};
            if (keep(r))
                out->push_back(std::move(r));
            return true;
        },
        why);
}

// The Id of the catalog's container of this name (Tables, Relationships).
bool containerId(JetDatabase &db, const char *name, int32_t *id, QString *why)
{
    JetTableRows &cat = db.catalog();
    std::vector<Row> rows;
    if (!rowsWhere(
            cat,
            [&](const Row &r) {
                const Variant t = valueOf(cat.def(), r, "Type"), n = valueOf(cat.def(), r, "Name");
                return !t.IsNull() && t.ToInt() == ContainerObject && !n.IsNull()
                       && n.ToString().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
            },
            &rows, why))
        return false;
    if (rows.empty()) {
        if (why)
            *why = QStringLiteral("the catalog has no %1 container").arg(QLatin1String(name));
        return false;
    }
    *id = valueOf(cat.def(), rows.front(), "Id").ToInt();
    return true;
}

// Whether an object of the container (tables and queries in Tables) bears
// the name.
bool nameTaken(JetDatabase &db, int32_t parent, const QString &name, bool *taken, QString *why)
{
    JetTableRows &cat = db.catalog();
    std::vector<Row> rows;
    if (!rowsWhere(
            cat,
            [&](const Row &r) {
                const Variant p = valueOf(cat.def(), r, "ParentId"), n = valueOf(cat.def(), r, "Name");
                return !p.IsNull() && p.ToInt() == parent && !n.IsNull() && same(n.ToString(), name);
            },
            &rows, why))
        return false;
    *taken = !rows.empty();
    return true;
}

// The catalog row of the table whose definition is at tdef.
bool tableRow(JetDatabase &db, uint32_t tdef, Row *out, QString *why)
{
    JetTableRows &cat = db.catalog();
    std::vector<Row> rows;
    if (!rowsWhere(
            cat,
            [&](const Row &r) {
                const Variant id = valueOf(cat.def(), r, "Id"), t = valueOf(cat.def(), r, "Type");
                return !id.IsNull() && !t.IsNull() && (t.ToInt() & 0x7F) == TableObject
                       && (uint32_t(id.ToInt()) & 0x00FFFFFFu) == tdef;
            },
            &rows, why))
        return false;
    if (rows.empty()) {
        if (why)
            *why = QStringLiteral("the catalog has no row for the table at page %1").arg(tdef);
        return false;
    }
    *out = rows.front();
    return true;
}

Variant now() { return Variant::FromDate(DateTimeToOleDate(QDateTime::currentDateTime())); }

// The Id of a new object that is no table (a relationship, a linked
// table): after the greatest such Id in the catalog (from 0x80000000 on),
// so no two objects share one.
bool nextObjectId(JetDatabase &db, int32_t *id, QString *why)
{
    JetTableRows &cat = db.catalog();
    std::vector<Row> objects;
    if (!rowsWhere(
            cat, [&](const Row &r) { return !valueOf(cat.def(), r, "Id").IsNull(); }, &objects, why))
        return false;
    int64_t next = int64_t(int32_t(0x80000000u));
    for (const Row &r : objects) {
        const int32_t v = valueOf(cat.def(), r, "Id").ToInt();
        if (v < 0)
            next = std::max<int64_t>(next, int64_t(v) + 1);
    }
    *id = int32_t(next);
    return true;
}

// The catalog row of the linked table of this name.
bool linkRow(JetDatabase &db, const QString &name, Row *out, bool *found, QString *why)
{
    JetTableRows &cat = db.catalog();
    std::vector<Row> rows;
    if (!rowsWhere(
            cat,
            [&](const Row &r) {
                const Variant t = valueOf(cat.def(), r, "Type"), n = valueOf(cat.def(), r, "Name");
                return !t.IsNull() && (t.ToInt() & 0x7F) == LinkedTableObject && !n.IsNull() && same(n.ToString(), name);
            },
            &rows, why))
        return false;
    *found = !rows.empty();
    if (*found)
        *out = rows.front();
    return true;
}

// A new object's catalog row: its Id, container, name and type, made and
// updated now, no flags.
std::vector<Variant> objectValues(JetTableRows &cat, int32_t id, int32_t parent, const QString &name, int type)
{
    std::vector<Variant> values(cat.def().columns.size(), Variant::Null());
    setValue(cat.def(), values, "Id", Variant(id));
    setValue(cat.def(), values, "ParentId", Variant(parent));
    setValue(cat.def(), values, "Name", Variant(name));
    setValue(cat.def(), values, "Type", Variant(int16_t(type)));
    setValue(cat.def(), values, "DateCreate", now());
    setValue(cat.def(), values, "DateUpdate", now());
    setValue(cat.def(), values, "Flags", Variant(int32_t(0)));
    return values;
}

Result catalogInsert(JetDatabase &db, const std::vector<Variant> &values)
{
    uint32_t dp = 0;
    QString why;
    if (!db.catalog().insert(values, &dp, &why))
        return failed(db.catalog().fault() == JetFault::Duplicate ? JetFault::Value : db.catalog().fault(),
                      QStringLiteral("the catalog: %1").arg(why));
    return done();
}

// ----------------------------------------------------------- usage maps

// A map row on a page of map rows: the page given when it has room, else a
// new one.
bool addMapRow(JetPageFile &file, uint32_t prefer, const QByteArray &row, uint32_t *dp, QString *why)
{
    const uint8_t *p = prefer ? file.page(prefer) : nullptr;
    if (p && p[0] == 0x01 && get32(p + 4) == 0 && jetrows::fits(p, int(row.size()))) {
        const int r = jetrows::addRow(file.writable(prefer), row);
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
    jetrows::initPage(file.writable(page), 0, false);
    const int r = jetrows::addRow(file.writable(page), row);
    *dp = dataPointer(page, r);
    return r >= 0;
}

// The map pages a reference map row names.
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

// Deletes a map row; a page of map rows left without rows goes back too.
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

void emptyLeaf(uint8_t *p, uint32_t tdef)
{
    std::memset(p, 0, JetPageFile::PageSize);
    p[0] = 0x04;
    p[1] = 0x01;
    put16(p + 2, uint32_t(JetIndexTree::EntryArea));
    put32(p + 4, tdef);
}

// The pages of an index tree (its map's pages that are its index pages).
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

// ----------------------------------------------------------- columns

struct Layout {
    int typeCode = 0;
    int length = 0;
    bool fixed = false;
    bool isLong = false;
};

Layout layoutOf(const JetNewColumn &c)
{
    Layout l;
    l.typeCode = jetcreate::typeCode(c.type);
    l.isLong = c.type == JetNewType::Memo || c.type == JetNewType::LongBinary;
    switch (c.type) {
    case JetNewType::Text: l.length = (c.size > 0 && c.size <= 255 ? c.size : 255) * 2; break;
    case JetNewType::Binary: l.length = c.size > 0 && c.size <= 255 ? c.size : 255; break;
    case JetNewType::Memo:
    case JetNewType::LongBinary: l.length = 0; break;
    case JetNewType::Boolean: l.length = 1; break;
    default: l.length = jetcreate::fixedSize(c.type); break;
    }
    l.fixed = !(c.type == JetNewType::Text || c.type == JetNewType::Binary || l.isLong);
    return l;
}

// A new column entry of the definition.
QByteArray columnEntry(const JetNewColumn &c, int number, int varNumber, int fixedOffset)
{
    const Layout l = layoutOf(c);
    QByteArray e(column::Size, '\0');
    e[column::Type] = char(l.typeCode);
    JetDefinition::set32(e, column::StampAt, Stamp);
    JetDefinition::set16(e, column::Number, uint32_t(number));
    JetDefinition::set16(e, column::VarNumber, uint32_t(varNumber));
    JetDefinition::set16(e, column::ListedNumber, uint32_t(number));
    JetDefinition::set16(e, column::SortOrder, column::SortGeneral);
    e[column::Flags] = char(ColumnNullable | (l.fixed ? ColumnFixed : 0) | (c.autoNumber ? ColumnAutoNumber : 0));
    e[column::Compressed] = char(c.type == JetNewType::Text || c.type == JetNewType::Memo ? 0x01 : 0x00);
    JetDefinition::set16(e, column::FixedOffset, uint32_t(fixedOffset));
    JetDefinition::set16(e, column::Length, uint32_t(l.length));
    return e;
}

bool entryFixed(const QByteArray &e) { return uint8_t(e[column::Flags]) & ColumnFixed; }

// The fixed area and the variable columns of a definition's live columns.
void liveLayout(const JetDefinition &d, int *fixedBytes, int *varSlots, int *varColumns)
{
    *fixedBytes = 0;
    *varSlots = 0;
    *varColumns = 0;
    for (const QByteArray &e : d.columns) {
        if (entryFixed(e)) {
            if (uint8_t(e[column::Type]) != jetkey::TypeBoolean)
                *fixedBytes = std::max(*fixedBytes,
                                       JetDefinition::u16(e, column::FixedOffset) + JetDefinition::u16(e, column::Length));
        } else {
            *varSlots = std::max(*varSlots, JetDefinition::u16(e, column::VarNumber) + 1);
            ++*varColumns;
        }
    }
}

}  // namespace

namespace jetdesign {

// ------------------------------------------------------------------ tables

Result createTable(JetDatabase &db, const JetNewTable &spec)
{
    jetcreate::Table t;
    try {
        t = jetcreate::prepareTable(spec);
    } catch (const jetcreate::Failure &f) {
        return failed(JetFault::Value, f.message);
    }
    QString why;
    int32_t tables = 0;
    bool taken = false;
    if (!containerId(db, "Tables", &tables, &why) || !nameTaken(db, tables, spec.name, &taken, &why))
        return failed(JetFault::Damaged, why);
    if (taken || db.anyTable(spec.name))
        return failed(JetFault::Value, QStringLiteral("table \"%1\" exists already").arg(spec.name));
    JetPageFile &file = db.file();
    const uint32_t tdef = file.allocate();
    const uint32_t mapPage = tdef ? file.allocate() : 0;
    if (!tdef || !mapPage)
        return fileFailed(file);
    t.tdefPage = int(tdef);
    jetrows::initPage(file.writable(mapPage), 0, false);
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        const uint32_t root = file.allocate();
        if (!root)
            return fileFailed(file);
        emptyLeaf(file.writable(root), tdef);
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
    std::vector<Variant> values = objectValues(cat, int32_t(tdef), tables, spec.name, TableObject);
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
    for (const uint32_t page : freed)
        if (page > 2)
            file.release(page);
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

// ------------------------------------------------------------------ indexes

namespace {

// Adds a physical index (a tree) to the definition; its number.
Result addTree(JetDatabase &db, JetDefinition &raw, const JetTableDef &def,
               const std::vector<std::pair<int, bool>> &columns, uint8_t flags, bool relationOnly, int *number)
{
    JetPageFile &file = db.file();
    QString why;
    const uint32_t root = file.allocate();
    if (!root)
        return fileFailed(file);
    emptyLeaf(file.writable(root), def.tdefPage);
    uint32_t mapDp = 0;
    if (!addMapRow(file, def.usedMap >> 8, jetcreate::usageMap(int(root)), &mapDp, &why))
        return failed(JetFault::Damaged, why);
    QByteArray e(physical::Size, '\0');
    JetDefinition::set32(e, physical::StampAt, PhysicalStamp);
    for (int k = 0; k < physical::KeyCount; ++k) {
        if (size_t(k) < columns.size()) {
            JetDefinition::set16(e, physical::keyColumn(k), uint32_t(columns[size_t(k)].first));
            e[physical::keyOrder(k)] = char(columns[size_t(k)].second ? 0x00 : 0x01);
        } else {
            JetDefinition::set16(e, physical::keyColumn(k), physical::NoColumn);
        }
    }
    JetDefinition::set32(e, physical::Map, mapDp);
    JetDefinition::set32(e, physical::Root, root);
    e[physical::Flags] = char(flags);
    raw.physical.push_back(e);
    QByteArray count(counts::Size, '\0');
    if (relationOnly)
        JetDefinition::set32(count, counts::RelationOnly, 4);
    raw.counts.push_back(count);
    *number = int(raw.physical.size()) - 1;
    return done();
}

// Adds a logical index, the entries kept in the order of their names; its
// number.
int addLogical(JetDefinition &raw, const QString &name, int tree, uint8_t type)
{
    int number = 0;
    for (const QByteArray &l : raw.logical)
        number = std::max(number, int(JetDefinition::u32(l, logical::Number)) + 1);
    QByteArray e(logical::Size, '\0');
    JetDefinition::set32(e, logical::StampAt, Stamp);
    JetDefinition::set32(e, logical::Number, uint32_t(number));
    JetDefinition::set32(e, logical::Physical, uint32_t(tree));
    JetDefinition::set32(e, logical::RelatedIndex, 0xFFFFFFFFu);
    e[logical::CascadeUpdates] = char(NoCascade);
    e[logical::CascadeDeletes] = char(NoCascade);
    e[logical::Type] = char(type);
    size_t at = 0;
    while (at < raw.logicalNames.size() && raw.logicalNames[at].compare(name, Qt::CaseInsensitive) < 0)
        ++at;
    raw.logical.insert(raw.logical.begin() + std::ptrdiff_t(at), e);
    raw.logicalNames.insert(raw.logicalNames.begin() + std::ptrdiff_t(at), name);
    return number;
}

// Removes a physical index no logical index uses any more: its tree's
// pages and map back to the file, the later ones renumbered.
void dropTree(JetDatabase &db, JetDefinition &raw, const JetTableDef &def, int tree, std::set<uint32_t> *freed)
{
    JetPageFile &file = db.file();
    if (size_t(tree) < def.indexes.size()) {
        const JetPhysicalIndex &ix = def.indexes[size_t(tree)];
        for (const uint32_t page : treePages(file, ix, def.tdefPage))
            freed->insert(page);
        for (const uint32_t page : referencePages(file, ix.mapDp))
            freed->insert(page);
        deleteMapRow(file, ix.mapDp, freed);
    }
    raw.physical.erase(raw.physical.begin() + tree);
    raw.counts.erase(raw.counts.begin() + tree);
    for (QByteArray &l : raw.logical) {
        const uint32_t t = JetDefinition::u32(l, logical::Physical);
        if (t > uint32_t(tree))
            JetDefinition::set32(l, logical::Physical, t - 1);
    }
}

Result readRaw(JetDatabase &db, JetTableRows *rows, JetDefinition *raw, std::vector<uint32_t> *pages)
{
    QString why;
    if (!JetDefinition::read(db.file(), rows->def().tdefPage, raw, pages, &why))
        return failed(JetFault::Damaged, why);
    return done();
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
struct Held {
    JetTableRows *rows;
    JetDefinition *raw;
    std::vector<uint32_t> *pages;
    int *tree = nullptr;
};

// Writes changed definitions with their indexes in order
// (JetDefinition::orderIndexes); the relationship entries of other tables
// that name a renumbered logical index follow it (those tables read,
// changed and written here).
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

// The column numbers (and order) of named columns ('-' first: descending).
Result indexColumns(const JetDefinition &raw, const QStringList &names, std::vector<std::pair<int, bool>> *out)
{
    if (names.isEmpty() || names.size() > 10)
        return failed(JetFault::Value, QStringLiteral("an index needs 1 to 10 columns"));
    for (QString name : names) {
        const bool desc = name.startsWith(u'-');
        if (desc)
            name.remove(0, 1);
        int at = -1;
        for (size_t i = 0; i < raw.columnNames.size(); ++i)
            if (same(raw.columnNames[i], name))
                at = int(i);
        if (at < 0)
            return failed(JetFault::Value, QStringLiteral("no column \"%1\"").arg(name));
        const int type = uint8_t(raw.columns[size_t(at)][column::Type]);
        if (!jetkey::indexable(type) || type == jetkey::TypeMemo || type == jetkey::TypeOle)
            return failed(JetFault::Value, QStringLiteral("column \"%1\" cannot be indexed").arg(name));
        out->emplace_back(raw.columnNumber(size_t(at)), desc);
    }
    return done();
}

}  // namespace

Result addIndex(JetDatabase &db, const QString &table, const JetNewIndex &spec)
{
    JetTableRows *rows = db.table(table);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(table));
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, rows, &raw, &pages);
    if (!r.ok)
        return r;
    for (size_t i = 0; i < raw.logicalNames.size(); ++i) {
        if (same(raw.logicalNames[i], spec.name))
            return failed(JetFault::Value, QStringLiteral("index \"%1\" exists already").arg(spec.name));
        if (spec.kind == JetNewIndexKind::Primary && uint8_t(raw.logical[i][logical::Type]) == TypePrimaryKey)
            return failed(JetFault::Value, QStringLiteral("table \"%1\" has a primary key already").arg(table));
    }
    if (raw.physical.size() >= 64)
        return failed(JetFault::Value, QStringLiteral("table \"%1\" has too many indexes").arg(table));
    std::vector<std::pair<int, bool>> columns;
    if (!(r = indexColumns(raw, spec.columns, &columns)).ok)
        return r;
    const uint8_t flags = uint8_t(IndexAlways | (spec.kind != JetNewIndexKind::Plain ? IndexUnique : 0)
                                  | (spec.ignoreNulls ? IndexIgnoreNulls : 0)
                                  | (spec.kind == JetNewIndexKind::Primary || spec.required ? IndexRequired : 0));
    int tree = 0;
    if (!(r = addTree(db, raw, rows->def(), columns, flags, false, &tree)).ok)
        return r;
    addLogical(raw, spec.name, tree, spec.kind == JetNewIndexKind::Primary ? TypePrimaryKey : TypePlain);
    if (!(r = writeOrdered(db, {{rows, &raw, &pages, &tree}})).ok)
        return r;
    QString why;
    if (!rows->fillIndex(size_t(tree), &why))
        return failed(rows->fault() == JetFault::Damaged ? JetFault::Damaged : rows->fault(), why);
    return done();
}

Result dropIndex(JetDatabase &db, const QString &table, const QString &index)
{
    JetTableRows *rows = db.table(table);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(table));
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, rows, &raw, &pages);
    if (!r.ok)
        return r;
    size_t at = raw.logicalNames.size();
    for (size_t i = 0; i < raw.logicalNames.size(); ++i)
        if (same(raw.logicalNames[i], index))
            at = i;
    if (at == raw.logicalNames.size())
        return failed(JetFault::Value, QStringLiteral("no index \"%1\" in table \"%2\"").arg(index, table));
    if (uint8_t(raw.logical[at][logical::Type]) == TypeRelationship)
        return failed(JetFault::Value, QStringLiteral("index \"%1\" is a relationship's").arg(index));
    const int tree = int(JetDefinition::u32(raw.logical[at], logical::Physical));
    raw.logical.erase(raw.logical.begin() + std::ptrdiff_t(at));
    raw.logicalNames.erase(raw.logicalNames.begin() + std::ptrdiff_t(at));
    bool shared = false;
    for (const QByteArray &l : raw.logical)
        shared = shared || int(JetDefinition::u32(l, logical::Physical)) == tree;
    std::set<uint32_t> freed;
    if (!shared && tree >= 0 && size_t(tree) < raw.physical.size())
        dropTree(db, raw, rows->def(), tree, &freed);
    if (!(r = writeOrdered(db, {{rows, &raw, &pages}})).ok)
        return r;
    for (const uint32_t page : freed)
        if (page > 2)
            db.file().release(page);
    rows->invalidate();
    return done();
}

Result renameIndex(JetDatabase &db, const QString &table, const QString &index, const QString &name)
{
    JetTableRows *rows = db.table(table);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(table));
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, rows, &raw, &pages);
    if (!r.ok)
        return r;
    int at = -1;
    for (size_t i = 0; i < raw.logicalNames.size(); ++i) {
        if (same(raw.logicalNames[i], name) && !same(index, name))
            return failed(JetFault::Value, QStringLiteral("index \"%1\" exists already").arg(name));
        if (same(raw.logicalNames[i], index))
            at = int(i);
    }
    if (at < 0)
        return failed(JetFault::Value, QStringLiteral("no index \"%1\" in table \"%2\"").arg(index, table));
    raw.logicalNames[size_t(at)] = name;
    return writeRaw(db, rows, raw, pages);
}

// ------------------------------------------------------------------ columns

Result changeColumns(JetDatabase &db, const QString &table, const QList<JetNewColumn> &columns,
                     const std::vector<int> &from, const Convert &convert)
{
    JetTableRows *rows = db.table(table);
    if (!rows)
        return failed(JetFault::Value, QStringLiteral("no table \"%1\"").arg(table));
    if (columns.isEmpty() || columns.size() > 255 || from.size() != size_t(columns.size()))
        return failed(JetFault::Value, QStringLiteral("a table needs 1 to 255 columns"));
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, rows, &raw, &pages);
    if (!r.ok)
        return r;
    const JetTableDef before = rows->def();
    for (qsizetype i = 0; i < columns.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (same(columns[i].name, columns[j].name))
                return failed(JetFault::Value, QStringLiteral("two columns named \"%1\"").arg(columns[i].name));
    // The entry of each old column (by position in `before`).
    auto entryOf = [&](int position) { return raw.columnAt(before.columns[size_t(position)].number); };
    bool rewrite = false;
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] < 0)
            continue;
        if (from[i] >= int(before.columns.size()))
            return failed(JetFault::Value, QStringLiteral("no column %1").arg(from[i]));
        const QByteArray &e = raw.columns[size_t(entryOf(from[i]))];
        const Layout l = layoutOf(columns[qsizetype(i)]);
        const bool autoNumber = uint8_t(e[column::Flags]) & ColumnAutoNumber;
        rewrite = rewrite || uint8_t(e[column::Type]) != l.typeCode
                  || (!l.isLong && JetDefinition::u16(e, column::Length) != l.length)
                  || autoNumber != columns[qsizetype(i)].autoNumber;
    }
    // A column that goes may not be in an index.
    std::set<int> kept;
    for (const int f : from)
        if (f >= 0)
            kept.insert(before.columns[size_t(f)].number);
    for (const JetPhysicalIndex &ix : before.indexes)
        for (const JetIndexColumn &k : ix.columns)
            if (!kept.count(before.columns[size_t(k.column)].number))
                return failed(JetFault::Value, QStringLiteral("column \"%1\" is part of index \"%2\"")
                                                   .arg(before.columns[size_t(k.column)].name, ix.name));
    JetPageFile &file = db.file();
    QString why;
    std::set<uint32_t> freed;
    // The long-value maps of columns that go.
    std::vector<QByteArray> lvMaps;
    for (const QByteArray &m : raw.longValueMaps) {
        if (kept.count(JetDefinition::u16(m, lvmap::Column))) {
            lvMaps.push_back(m);
            continue;
        }
        for (const uint32_t dp : {JetDefinition::u32(m, lvmap::Used), JetDefinition::u32(m, lvmap::Free)}) {
            if (!rewrite && dp == JetDefinition::u32(m, lvmap::Used))
                for (const uint32_t page : JetUsageMap(file, dp).pages())
                    freed.insert(page);
            for (const uint32_t page : referencePages(file, dp))
                freed.insert(page);
            deleteMapRow(file, dp, &freed);
        }
    }
    const uint32_t mapPage = before.usedMap >> 8;
    auto newLongMaps = [&](int number) {
        uint32_t used = 0, free = 0;
        if (!addMapRow(file, mapPage, jetcreate::usageMap(), &used, &why)
            || !addMapRow(file, mapPage, jetcreate::usageMap(), &free, &why))
            return false;
        QByteArray m(lvmap::Size, '\0');
        JetDefinition::set16(m, lvmap::Column, uint32_t(number));
        JetDefinition::set32(m, lvmap::Used, used);
        JetDefinition::set32(m, lvmap::Free, free);
        lvMaps.push_back(m);
        return true;
    };
    std::vector<QByteArray> entries;
    std::vector<QString> names;
    int nextNumber = raw.maxColumns();
    if (!rewrite) {
        // Removals, renames and additions: the definition only.
        for (size_t i = 0; i < from.size(); ++i)
            if (from[i] >= 0) {
                entries.push_back(raw.columns[size_t(entryOf(from[i]))]);
                names.push_back(columns[qsizetype(i)].name);
            }
        raw.columns = entries;
        raw.columnNames = names;
        int fixedBytes = 0, varSlots = 0, varColumns = 0;
        liveLayout(raw, &fixedBytes, &varSlots, &varColumns);
        for (size_t i = 0; i < from.size(); ++i) {
            if (from[i] >= 0)
                continue;
            const JetNewColumn &c = columns[qsizetype(i)];
            const Layout l = layoutOf(c);
            const int number = nextNumber++;
            const QByteArray e = columnEntry(c, number, l.fixed ? varColumns : varSlots,
                                             l.fixed && c.type != JetNewType::Boolean ? fixedBytes : 0);
            if (l.fixed) {
                if (c.type != JetNewType::Boolean)
                    fixedBytes += l.length;
            } else {
                ++varSlots;
                ++varColumns;
            }
            raw.columns.push_back(e);
            raw.columnNames.push_back(c.name);
            if (l.isLong && !newLongMaps(number))
                return failed(JetFault::Damaged, why);
        }
        JetDefinition::set16(raw.head, head::MaxColumns, uint32_t(nextNumber));
        JetDefinition::set16(raw.head, head::VarColumns,
                             uint32_t(std::max<int>(JetDefinition::u16(raw.head, head::VarColumns), varSlots)));
        raw.longValueMaps = lvMaps;
        raw.trailer = true;
        if (!(r = writeRaw(db, rows, raw, pages)).ok)
            return r;
        for (const uint32_t page : freed)
            if (page > 2)
                db.file().release(page);
        rows->invalidate();
        return done();
    }
    // A change of type or size: every row in a layout made anew (kept
    // columns keep their numbers), the trees over changed columns filled
    // again.
    std::vector<int> numbers(from.size());
    std::vector<bool> changed(from.size(), false);
    for (size_t i = 0; i < from.size(); ++i) {
        numbers[i] = from[i] >= 0 ? before.columns[size_t(from[i])].number : nextNumber++;
        if (from[i] >= 0) {
            const QByteArray &e = raw.columns[size_t(entryOf(from[i]))];
            const Layout l = layoutOf(columns[qsizetype(i)]);
            changed[i] = uint8_t(e[column::Type]) != l.typeCode
                         || (!l.isLong && JetDefinition::u16(e, column::Length) != l.length);
        }
    }
    std::vector<size_t> order(from.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return numbers[a] < numbers[b]; });
    int fixedBytes = 0, varCount = 0;
    std::vector<QByteArray> laid(from.size());
    for (const size_t i : order) {
        const JetNewColumn &c = columns[qsizetype(i)];
        const Layout l = layoutOf(c);
        laid[i] = columnEntry(c, numbers[i], l.fixed ? varCount : varCount,
                              l.fixed && c.type != JetNewType::Boolean ? fixedBytes : 0);
        if (l.fixed) {
            if (c.type != JetNewType::Boolean)
                fixedBytes += l.length;
        } else {
            ++varCount;
        }
    }
    // A variable column's place among them is its rank.
    int rank = 0;
    for (const size_t i : order)
        if (!entryFixed(laid[i]))
            JetDefinition::set16(laid[i], column::VarNumber, uint32_t(rank++));
    raw.columns.clear();
    raw.columnNames.clear();
    for (const size_t i : order) {
        raw.columns.push_back(laid[i]);
        raw.columnNames.push_back(columns[qsizetype(i)].name);
    }
    // Long-value maps: kept for columns that stay long values.
    std::vector<QByteArray> keptMaps;
    for (const size_t i : order) {
        const Layout l = layoutOf(columns[qsizetype(i)]);
        if (!l.isLong)
            continue;
        bool found = false;
        for (const QByteArray &m : lvMaps)
            if (JetDefinition::u16(m, lvmap::Column) == numbers[i] && from[i] >= 0 && !changed[i]) {
                keptMaps.push_back(m);
                found = true;
            }
        if (!found) {
            const size_t before = lvMaps.size();
            if (!newLongMaps(numbers[i]))
                return failed(JetFault::Damaged, why);
            keptMaps.push_back(lvMaps.back());
            lvMaps.resize(before);
        }
    }
    raw.longValueMaps = keptMaps;
    raw.trailer = true;
    JetDefinition::set16(raw.head, head::MaxColumns, uint32_t(nextNumber));
    JetDefinition::set16(raw.head, head::VarColumns, uint32_t(varCount));
    if (!(r = writeRaw(db, rows, raw, pages)).ok)
        return r;
    // Rows: the old values in the new order, converted.
    std::vector<int> position(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        position[i] = from[i];
    const std::vector<size_t> newPosition = [&] {
        // rows->def().columns are in column-number order: the i-th given
        // column sits at its rank in `order`.
        std::vector<size_t> p(from.size());
        for (size_t k = 0; k < order.size(); ++k)
            p[order[k]] = k;
        return p;
    }();
    auto conversion = [&](std::vector<Variant> &values, QString *reason) {
        std::vector<Variant> out(from.size(), Variant::Null());
        try {
            for (size_t i = 0; i < from.size(); ++i)
                if (position[i] >= 0)
                    out[newPosition[i]] = convert ? convert(i, values[size_t(position[i])]) : values[size_t(position[i])];
        } catch (const QString &message) {
            *reason = message;
            return false;
        } catch (...) {
            *reason = QStringLiteral("a value cannot be converted to its column's new type");
            return false;
        }
        values = std::move(out);
        return true;
    };
    if (!rows->rewriteRows(before, conversion, &why))
        return failed(rows->fault(), why);
    for (const QByteArray &m : lvMaps) {
        bool stays = false;
        for (const QByteArray &k : keptMaps)
            stays = stays || k == m;
        if (stays)
            continue;
        for (const uint32_t dp : {JetDefinition::u32(m, lvmap::Used), JetDefinition::u32(m, lvmap::Free)}) {
            for (const uint32_t page : referencePages(file, dp))
                freed.insert(page);
            deleteMapRow(file, dp, &freed);
        }
    }
    // The trees over columns whose keys changed, filled again.
    for (size_t x = 0; x < rows->def().indexes.size(); ++x) {
        bool affected = false;
        for (const JetIndexColumn &k : rows->def().indexes[x].columns)
            for (size_t i = 0; i < from.size(); ++i)
                affected = affected || (changed[i] && rows->def().columns[size_t(k.column)].number == numbers[i]);
        if (affected && (!rows->clearIndex(x, &why) || !rows->fillIndex(x, &why)))
            return failed(rows->fault() == JetFault::None ? JetFault::Damaged : rows->fault(), why);
    }
    for (const uint32_t page : freed)
        if (page > 2)
            db.file().release(page);
    rows->invalidate();
    return done();
}

// ------------------------------------------------------------------ relations

Result addRelation(JetDatabase &db, const JetNewRelation &relation)
{
    const QString at = QStringLiteral("relationship \"%1\"").arg(relation.name);
    JetTableRows *primary = db.table(relation.table);
    JetTableRows *foreign = db.table(relation.foreignTable);
    if (!primary || !foreign)
        return failed(JetFault::Value, at + QStringLiteral(": no table \"%1\"").arg(primary ? relation.foreignTable : relation.table));
    if (relation.fields.isEmpty() || relation.fields.size() > 10 || relation.fields.size() != relation.foreignFields.size())
        return failed(JetFault::Value, at + QStringLiteral(": 1 to 10 fields on each side, pairwise"));
    QString why;
    int32_t container = 0;
    bool taken = false;
    if (!containerId(db, "Relationships", &container, &why) || !nameTaken(db, container, relation.name, &taken, &why))
        return failed(JetFault::Damaged, why);
    if (taken)
        return failed(JetFault::Value, at + QStringLiteral(": the name is taken"));
    JetTableRows *rel = db.anyTable(QStringLiteral("MSysRelationships"));
    if (!rel)
        return failed(JetFault::Damaged, QStringLiteral("the file has no MSysRelationships table"));
    // Its rows: one per pair of fields.
    for (qsizetype k = 0; k < relation.fields.size(); ++k) {
        std::vector<Variant> values(rel->def().columns.size(), Variant::Null());
        setValue(rel->def(), values, "ccolumn", Variant(int32_t(relation.fields.size())));
        setValue(rel->def(), values, "grbit", Variant(int32_t(relation.attributes)));
        setValue(rel->def(), values, "icolumn", Variant(int32_t(k)));
        setValue(rel->def(), values, "szColumn", Variant(relation.foreignFields[k]));
        setValue(rel->def(), values, "szObject", Variant(relation.foreignTable));
        setValue(rel->def(), values, "szReferencedColumn", Variant(relation.fields[k]));
        setValue(rel->def(), values, "szReferencedObject", Variant(relation.table));
        setValue(rel->def(), values, "szRelationship", Variant(relation.name));
        uint32_t dp = 0;
        if (!rel->insert(values, &dp, &why))
            return failed(rel->fault(), QStringLiteral("MSysRelationships: %1").arg(why));
    }
    // Its catalog row.
    JetTableRows &cat = db.catalog();
    int32_t id = 0;
    if (!nextObjectId(db, &id, &why))
        return failed(JetFault::Damaged, why);
    std::vector<Variant> values = objectValues(cat, id, container, relation.name, RelationshipObject);
    Result r = catalogInsert(db, values);
    if (!r.ok || (relation.attributes & 2))
        return r;  // not enforced: no indexes
    // Enforced: a logical index on each table, naming the other.
    // One definition when the table relates to itself.
    JetDefinition primaryRaw, fraw;
    std::vector<uint32_t> ppages, fpages;
    JetDefinition &praw = primary == foreign ? fraw : primaryRaw;
    if (!(r = readRaw(db, foreign, &fraw, &fpages)).ok || (primary != foreign && !(r = readRaw(db, primary, &praw, &ppages)).ok))
        return r;
    std::vector<std::pair<int, bool>> pcols, fcols;
    if (!(r = indexColumns(praw, relation.fields, &pcols)).ok || !(r = indexColumns(fraw, relation.foreignFields, &fcols)).ok)
        return failed(JetFault::Value, at + QStringLiteral(": ") + r.why);
    auto sameColumns = [](const QByteArray &phys, const std::vector<std::pair<int, bool>> &cols) {
        for (int k = 0; k < physical::KeyCount; ++k) {
            const int number = JetDefinition::u16(phys, physical::keyColumn(k));
            if (size_t(k) < cols.size() ? number != cols[size_t(k)].first : number != physical::NoColumn)
                return false;
        }
        return true;
    };
    int primaryTree = -1, foreignTree = -1;
    for (size_t i = 0; i < praw.physical.size(); ++i)
        if ((uint8_t(praw.physical[i][physical::Flags]) & IndexUnique) && sameColumns(praw.physical[i], pcols))
            primaryTree = int(i);
    if (primaryTree < 0)
        return failed(JetFault::Value, at + QStringLiteral(": table \"%1\" needs a primary key or unique index on its fields")
                                                .arg(relation.table));
    for (size_t i = 0; i < fraw.physical.size(); ++i)
        if (!(uint8_t(fraw.physical[i][physical::Flags]) & (IndexUnique | IndexIgnoreNulls))
            && sameColumns(fraw.physical[i], fcols))
            foreignTree = int(i);
    bool newTree = false;
    if (foreignTree < 0) {
        if (!(r = addTree(db, fraw, foreign->def(), fcols, IndexAlways, true, &foreignTree)).ok)
            return r;
        newTree = true;
    }
    const uint8_t cascadeUpdates = (relation.attributes & 0x100) ? 1 : 0;
    const uint8_t cascadeDeletes = (relation.attributes & 0x1000) ? 1 : 0;
    const int fk = addLogical(fraw, relation.name, foreignTree, TypeRelationship);
    int letter = 0;
    for (const QString &n : praw.logicalNames)
        if (n.startsWith(QLatin1String(".r")))
            ++letter;
    const int pk = addLogical(praw, QStringLiteral(".r") + QChar(u'A' + std::min(letter, 25)), primaryTree, TypeRelationship);
    auto link = [&](JetDefinition &raw, int number, uint8_t side, int related, uint32_t relatedTdef) {
        for (QByteArray &l : raw.logical)
            if (int(JetDefinition::u32(l, logical::Number)) == number) {
                l[logical::Side] = char(side);
                JetDefinition::set32(l, logical::RelatedIndex, uint32_t(related));
                JetDefinition::set32(l, logical::RelatedTable, relatedTdef);
                l[logical::CascadeUpdates] = char(cascadeUpdates);
                l[logical::CascadeDeletes] = char(cascadeDeletes);
            }
    };
    link(fraw, fk, SideForeign, pk, primary->def().tdefPage);
    link(praw, pk, SidePrimary, fk, foreign->def().tdefPage);
    std::vector<Held> held{{foreign, &fraw, &fpages, &foreignTree}};
    if (primary != foreign)
        held.push_back({primary, &praw, &ppages});
    if (!(r = writeOrdered(db, held)).ok)
        return r;
    if (newTree && !foreign->fillIndex(size_t(foreignTree), &why))
        return failed(foreign->fault(), why);
    return done();
}

Result dropRelation(JetDatabase &db, const QString &name)
{
    QString why;
    JetTableRows *rel = db.anyTable(QStringLiteral("MSysRelationships"));
    if (!rel)
        return failed(JetFault::Damaged, QStringLiteral("the file has no MSysRelationships table"));
    std::vector<Row> rows;
    if (!rowsWhere(
            *rel,
            [&](const Row &r) {
                const Variant n = valueOf(rel->def(), r, "szRelationship");
                return !n.IsNull() && same(n.ToString(), name);
            },
            &rows, &why))
        return failed(JetFault::Damaged, why);
    if (rows.empty())
        return failed(JetFault::Value, QStringLiteral("no relationship \"%1\"").arg(name));
    const QString primaryName = valueOf(rel->def(), rows.front(), "szReferencedObject").ToString();
    const QString foreignName = valueOf(rel->def(), rows.front(), "szObject").ToString();
    for (const Row &r : rows)
        if (!rel->remove(r.dp, &why))
            return failed(rel->fault(), why);
    int32_t container = 0;
    if (!containerId(db, "Relationships", &container, &why))
        return failed(JetFault::Damaged, why);
    JetTableRows &cat = db.catalog();
    std::vector<Row> objects;
    if (!rowsWhere(
            cat,
            [&](const Row &r) {
                const Variant p = valueOf(cat.def(), r, "ParentId"), n = valueOf(cat.def(), r, "Name");
                return !p.IsNull() && p.ToInt() == container && !n.IsNull() && same(n.ToString(), name);
            },
            &objects, &why))
        return failed(JetFault::Damaged, why);
    for (const Row &r : objects)
        if (!cat.remove(r.dp, &why))
            return failed(cat.fault(), why);
    // The logical indexes of an enforced relationship.
    JetTableRows *foreign = db.table(foreignName);
    JetTableRows *primary = db.table(primaryName);
    if (!foreign || !primary)
        return done();
    // One definition when the table relates to itself.
    JetDefinition fraw, primaryRaw;
    std::vector<uint32_t> fpages, ppages;
    JetDefinition &praw = primary == foreign ? fraw : primaryRaw;
    Result r;
    if (!(r = readRaw(db, foreign, &fraw, &fpages)).ok || (primary != foreign && !(r = readRaw(db, primary, &praw, &ppages)).ok))
        return r;
    int fk = -1;
    for (size_t i = 0; i < fraw.logicalNames.size(); ++i)
        if (same(fraw.logicalNames[i], name) && uint8_t(fraw.logical[i][logical::Type]) == TypeRelationship)
            fk = int(i);
    if (fk < 0)
        return done();
    const uint32_t fkNumber = JetDefinition::u32(fraw.logical[size_t(fk)], logical::Number);
    const uint32_t pkNumber = JetDefinition::u32(fraw.logical[size_t(fk)], logical::RelatedIndex);
    const int tree = int(JetDefinition::u32(fraw.logical[size_t(fk)], logical::Physical));
    fraw.logical.erase(fraw.logical.begin() + fk);
    fraw.logicalNames.erase(fraw.logicalNames.begin() + fk);
    bool shared = false;
    for (const QByteArray &l : fraw.logical)
        shared = shared || int(JetDefinition::u32(l, logical::Physical)) == tree;
    std::set<uint32_t> freed;
    if (!shared && size_t(tree) < fraw.physical.size())
        dropTree(db, fraw, foreign->def(), tree, &freed);
    for (size_t i = 0; i < praw.logical.size(); ++i)
        if (JetDefinition::u32(praw.logical[i], logical::Number) == pkNumber
            && uint8_t(praw.logical[i][logical::Type]) == TypeRelationship
            && JetDefinition::u32(praw.logical[i], logical::RelatedIndex) == fkNumber) {
            praw.logical.erase(praw.logical.begin() + std::ptrdiff_t(i));
            praw.logicalNames.erase(praw.logicalNames.begin() + std::ptrdiff_t(i));
            break;
        }
    std::vector<Held> held{{foreign, &fraw, &fpages}};
    if (primary != foreign)
        held.push_back({primary, &praw, &ppages});
    if (!(r = writeOrdered(db, held)).ok)
        return r;
    for (const uint32_t page : freed)
        if (page > 2)
            db.file().release(page);
    foreign->invalidate();
    return done();
}

// ------------------------------------------------------------------ links

Result addLink(JetDatabase &db, const JetLink &link)
{
    QString why;
    int32_t tables = 0, id = 0;
    bool taken = false;
    if (!containerId(db, "Tables", &tables, &why) || !nameTaken(db, tables, link.name, &taken, &why)
        || !nextObjectId(db, &id, &why))
        return failed(JetFault::Damaged, why);
    if (taken || db.anyTable(link.name))
        return failed(JetFault::Value, QStringLiteral("table \"%1\" exists already").arg(link.name));
    JetTableRows &cat = db.catalog();
    std::vector<Variant> values = objectValues(cat, id, tables, link.name, LinkedTableObject);
    setValue(cat.def(), values, "Database", Variant(link.database));
    setValue(cat.def(), values, "ForeignName", Variant(link.foreignName));
    if (!link.connect.isEmpty())
        setValue(cat.def(), values, "Connect", Variant(link.connect));
    return catalogInsert(db, values);
}

Result dropLink(JetDatabase &db, const QString &name)
{
    QString why;
    Row row;
    bool found = false;
    if (!linkRow(db, name, &row, &found, &why))
        return failed(JetFault::Damaged, why);
    if (!found)
        return failed(JetFault::Value, QStringLiteral("no linked table \"%1\"").arg(name));
    if (!db.catalog().remove(row.dp, &why))
        return failed(db.catalog().fault(), why);
    return done();
}

Result renameLink(JetDatabase &db, const QString &name, const QString &to)
{
    QString why;
    Row row;
    bool found = false;
    int32_t tables = 0;
    bool taken = false;
    if (!linkRow(db, name, &row, &found, &why) || !containerId(db, "Tables", &tables, &why)
        || !nameTaken(db, tables, to, &taken, &why))
        return failed(JetFault::Damaged, why);
    if (!found)
        return failed(JetFault::Value, QStringLiteral("no linked table \"%1\"").arg(name));
    if (taken && !same(name, to))
        return failed(JetFault::Value, QStringLiteral("table \"%1\" exists already").arg(to));
    JetTableRows &cat = db.catalog();
    setValue(cat.def(), row.values, "Name", Variant(to));
    setValue(cat.def(), row.values, "DateUpdate", now());
    if (!cat.update(row.dp, row.values, &why))
        return failed(cat.fault() == JetFault::Duplicate ? JetFault::Value : cat.fault(), why);
    return done();
}

bool links(JetDatabase &db, std::vector<JetLink> *out, QString *why)
{
    JetTableRows &cat = db.catalog();
    std::vector<Row> rows;
    if (!rowsWhere(
            cat,
            [&](const Row &r) {
                const Variant t = valueOf(cat.def(), r, "Type");
                return !t.IsNull() && (t.ToInt() & 0x7F) == LinkedTableObject;
            },
            &rows, why))
        return false;
    out->clear();
    for (const Row &r : rows) {
        JetLink l;
        l.name = valueOf(cat.def(), r, "Name").ToString();
        const Variant database = valueOf(cat.def(), r, "Database");
        const Variant foreign = valueOf(cat.def(), r, "ForeignName");
        const Variant connect = valueOf(cat.def(), r, "Connect");
        l.database = database.IsNull() ? QString() : database.ToString();
        l.foreignName = foreign.IsNull() ? l.name : foreign.ToString();
        l.connect = connect.IsNull() ? QString() : connect.ToString();
        const Variant created = valueOf(cat.def(), r, "DateCreate"), updated = valueOf(cat.def(), r, "DateUpdate");
        l.created = created.IsNull() ? 0 : created.ToDouble();
        l.updated = updated.IsNull() ? 0 : updated.ToDouble();
        out->push_back(l);
    }
    return true;
}

}  // namespace jetdesign
