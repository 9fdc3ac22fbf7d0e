#include "platform/daoengine/jet/JetDesignSupport.h"
#include "platform/daoengine/jet/JetIndexTree.h"

#include "platform/daoengine/jet/JetCreateTable.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetTdefLayout.h"

#include <algorithm>

using namespace jettdef;
using namespace jetdesign::support;

namespace jetdesign::support {

Result addTree(JetDatabase &db, JetDefinition &raw, const JetTableDef &def,
               const std::vector<std::pair<int, bool>> &columns, uint8_t flags, bool relationOnly, int *number)
{
    JetPageFile &file = db.file();
    QString why;
    const uint32_t root = file.allocate();
    if (!root)
        return fileFailed(file);
    if (!JetIndexTree::makeEmptyLeaf(file, root, def.tdefPage))
        return pageFailed(file);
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

}  // namespace jetdesign::support

namespace jetdesign {

Result addIndex(JetDatabase &db, const QString &table, const JetNewIndex &newIndex)
{
    JetTableRows *rows = nullptr;
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, table, &rows, &raw, &pages);
    if (!r.ok)
        return r;
    for (size_t i = 0; i < raw.logicalNames.size(); ++i) {
        if (same(raw.logicalNames[i], newIndex.name))
            return failed(JetFault::Value, QStringLiteral("index \"%1\" exists already").arg(newIndex.name));
        if (newIndex.kind == JetNewIndexKind::Primary && uint8_t(raw.logical[i][logical::Type]) == TypePrimaryKey)
            return failed(JetFault::Value, QStringLiteral("table \"%1\" has a primary key already").arg(table));
    }
    if (raw.physical.size() >= 64)
        return failed(JetFault::Value, QStringLiteral("table \"%1\" has too many indexes").arg(table));
    std::vector<std::pair<int, bool>> columns;
    if (!(r = indexColumns(raw, newIndex.columns, &columns)).ok)
        return r;
    const uint8_t flags = uint8_t(IndexAlways | (newIndex.kind != JetNewIndexKind::Plain ? IndexUnique : 0)
                                  | (newIndex.ignoreNulls ? IndexIgnoreNulls : 0)
                                  | (newIndex.kind == JetNewIndexKind::Primary || newIndex.required ? IndexRequired : 0));
    int tree = 0;
    if (!(r = addTree(db, raw, rows->def(), columns, flags, false, &tree)).ok)
        return r;
    addLogical(raw, newIndex.name, tree, newIndex.kind == JetNewIndexKind::Primary ? TypePrimaryKey : TypePlain);
    if (!(r = writeOrdered(db, {{rows, &raw, &pages, &tree}})).ok)
        return r;
    QString why;
    if (!rows->fillIndex(size_t(tree), &why))
        return failed(rows->fault() == JetFault::Damaged ? JetFault::Damaged : rows->fault(), why);
    return done();
}

Result dropIndex(JetDatabase &db, const QString &table, const QString &index)
{
    JetTableRows *rows = nullptr;
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, table, &rows, &raw, &pages);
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
    if (!(r = releasePages(db.file(), freed)).ok)
        return r;
    rows->invalidate();
    return done();
}

Result renameIndex(JetDatabase &db, const QString &table, const QString &index, const QString &name)
{
    JetTableRows *rows = nullptr;
    JetDefinition raw;
    std::vector<uint32_t> pages;
    Result r = readRaw(db, table, &rows, &raw, &pages);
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

}  // namespace jetdesign
