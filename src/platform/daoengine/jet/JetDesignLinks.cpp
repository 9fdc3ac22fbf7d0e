#include "platform/daoengine/jet/JetDesignSupport.h"

using namespace jetdesign::support;

namespace jetdesign {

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
