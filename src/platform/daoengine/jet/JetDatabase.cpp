#include "platform/daoengine/jet/JetDatabase.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetTableDef.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include <algorithm>
#include <cstring>

using namespace jetbytes;

std::unique_ptr<JetDatabase> JetDatabase::open(const QString &path, QString *why, JetPageFile::Refusal *refusal,
                                              bool readOnly)
{
    auto db = std::unique_ptr<JetDatabase>(new JetDatabase);
    db->FFile = JetPageFile::open(path, why, refusal, readOnly);
    if (!db->FFile)
        return nullptr;
    if (!db->load(why)) {
        if (refusal)
            *refusal = JetPageFile::Refusal::Damaged;
        return nullptr;
    }
    return db;
}

std::unique_ptr<JetDatabase> JetDatabase::fromBytes(const QByteArray &bytes, QString *why)
{
    auto db = std::unique_ptr<JetDatabase>(new JetDatabase);
    db->FFile = JetPageFile::fromBytes(bytes, why);
    if (!db->FFile || !db->load(why))
        return nullptr;
    return db;
}

bool JetDatabase::load(QString *why)
{
    JetTableDef catalogDef;
    if (!JetTableDef::read(*FFile, 2, &catalogDef, why))
        return false;
    catalogDef.name = QStringLiteral("MSysObjects");
    JetTableRows catalog(*FFile, catalogDef);
    // The catalog's own columns, of the types Jet gives them.
    struct Wanted {
        const char *name;
        int type;
        int column = -1;
    } wanted[] = {{"Id", jetkey::TypeLong}, {"Name", jetkey::TypeText}, {"Type", jetkey::TypeInteger},
                  {"Flags", jetkey::TypeLong}};
    for (Wanted &w : wanted) {
        for (size_t c = 0; c < catalogDef.columns.size(); ++c)
            if (catalogDef.columns[c].name == QLatin1String(w.name))
                w.column = int(c);
        if (w.column < 0) {
            if (why)
                *why = QStringLiteral("the catalog (MSysObjects) lacks its column %1").arg(QLatin1String(w.name));
            return false;
        }
        if (catalogDef.columns[size_t(w.column)].type != w.type) {
            if (why)
                *why = QStringLiteral("the catalog's column %1 (MSysObjects) is of type %2 where Jet keeps type %3")
                           .arg(QLatin1String(w.name))
                           .arg(catalogDef.columns[size_t(w.column)].type)
                           .arg(w.type);
            return false;
        }
    }
    const size_t id = size_t(wanted[0].column), name = size_t(wanted[1].column), type = size_t(wanted[2].column),
                 flags = size_t(wanted[3].column);
    std::vector<Entry> found;
    {
        Entry e;
        e.name = catalogDef.name;
        e.tdef = 2;
        found.push_back(std::move(e));
    }
    const bool ok = catalog.scan(
        [&](uint32_t, const std::vector<Variant> &v) {
            if (v[id].IsNull() || v[name].IsNull() || v[type].IsNull())
                return true;
            const int t = v[type].ToInt() & 0x7F;
            const uint32_t f = v[flags].IsNull() ? 0u : uint32_t(v[flags].ToInt());
            const uint32_t tdef = uint32_t(v[id].ToInt()) & 0x00FFFFFFu;
            if (t != 1 || tdef == 2)
                return true;
            Entry e;
            e.name = v[name].ToString();
            e.tdef = tdef;
            e.user = (f & 0x80000002u) == 0;
            found.push_back(std::move(e));
            return true;
        },
        why);
    if (!ok)
        return false;
    for (Entry &e : found) {
        // A table that stays keeps its object.
        for (Entry &old : FTables)
            if (old.tdef == e.tdef && old.table) {
                e.table = std::move(old.table);
                break;
            }
        if (e.table) {
            e.table->invalidate();
            e.table->rename(e.name);
            continue;
        }
        JetTableDef def;
        if (!JetTableDef::read(*FFile, e.tdef, &def, why)) {
            if (!e.user)
                continue;  // a system table the writer never touches
            if (why)
                *why = QStringLiteral("table \"%1\": %2").arg(e.name, *why);
            return false;
        }
        def.name = e.name;
        e.table = std::make_unique<JetTableRows>(*FFile, def);
    }
    for (Entry &old : FTables)
        if (old.table)
            FGone.push_back(std::move(old.table));
    found.erase(std::remove_if(found.begin(), found.end(), [](const Entry &e) { return !e.table; }), found.end());
    FTables = std::move(found);
    FFile->setInUseCheck(
        [this](uint32_t page, const uint8_t *bytes, QString *reason) { return claimed(page, bytes, reason); });
    return true;
}

// Whether a structure of a table claims the page (see the header): its
// definition, or any of its maps (of data pages, pages with room, index
// pages, long-value pages) lists it.
bool JetDatabase::claimed(uint32_t page, const uint8_t *bytes, QString *why) const
{
    if (!bytes)
        return false;
    auto says = [&](const QString &what) {
        if (why)
            *why = what;
        return true;
    };
    // A map that cannot be read claims every page: nothing is given out
    // that it might list.
    bool unreadable = false;
    const auto lists = [&](uint32_t dp) {
        const JetUsageMap map(*FFile, dp);
        const bool listed = map.contains(page);
        unreadable = map.unreadable();
        return listed || unreadable;
    };
    const auto listedBy = [&](const QString &what) {
        return says(unreadable ? FFile->pageError() : QStringLiteral("the map of %1 lists it").arg(what));
    };
    for (const Entry &e : FTables) {
        const JetTableDef &d = e.table->def();
        const QString table = QStringLiteral("table \"%1\"").arg(e.name);
        if (page == d.tdefPage)
            return says(QStringLiteral("it holds the definition of %1").arg(table));
        if (lists(d.usedMap) || lists(d.freeMap))
            return listedBy(QStringLiteral("pages of %1").arg(table));
        for (const JetPhysicalIndex &ix : d.indexes)
            if (lists(ix.mapDp))
                return listedBy(QStringLiteral("index \"%1\" of %2").arg(ix.name, table));
        for (const JetLongValueMaps &m : d.longValueMaps)
            if (lists(m.usedDp) || lists(m.freeDp))
                return listedBy(QStringLiteral("long values of %1").arg(table));
    }
    return false;
}

QStringList JetDatabase::tableNames() const
{
    QStringList names;
    for (const Entry &e : FTables)
        if (e.user)
            names.append(e.name);
    return names;
}

JetTableRows *JetDatabase::anyTable(const QString &name)
{
    for (Entry &e : FTables)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.table.get();
    return nullptr;
}

JetTableRows *JetDatabase::table(const QString &name)
{
    for (Entry &e : FTables)
        if (e.user && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.table.get();
    return nullptr;
}

bool JetDatabase::reload(QString *why) { return load(why); }

void JetDatabase::rollbackTo(size_t mark)
{
    FFile->rollbackTo(mark);
    reload();
}

bool JetDatabase::commit(QString *why)
{
    if (FFile->commit(why))
        return true;
    reload();
    return false;
}

void JetDatabase::discard()
{
    FFile->discard();
    reload();
}
