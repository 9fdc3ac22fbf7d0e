#include "platform/daoengine/jet/JetDesignSupport.h"

#include "platform/daoengine/jet/JetTableRows.h"

#include <QDateTime>

#include <algorithm>

using namespace jetdesign::support;

namespace {

int columnOf(const JetTableDef &def, const char *name)
{
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

}  // namespace

namespace jetdesign::support {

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

}  // namespace jetdesign::support
