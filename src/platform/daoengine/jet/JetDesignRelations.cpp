#include "platform/daoengine/jet/JetDesignSupport.h"

#include "platform/daoengine/jet/JetTdefLayout.h"

#include <algorithm>

using namespace jettdef;
using namespace jetdesign::support;

namespace jetdesign {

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
    if (!(r = releasePages(db.file(), freed)).ok)
        return r;
    foreign->invalidate();
    return done();
}

}  // namespace jetdesign
