// Jet SQL on an open database (see DaoSql.h).
#include "platform/daoengine/DaoSql.h"

#include "platform/daoengine/DaoLinks.h"

#include <sqlite3.h>

namespace daoengine {

namespace {

class CatalogSchema : public JetSqlSchema
{
public:
    explicit CatalogSchema(DbState &db) : FDb(db) {}

    bool TableColumns(QString &name, std::vector<JetSqlColumn> &columns) const override
    {
        if (const TableDef *t = FDb.catalog->FindTable(name)) {
            t->CheckReachable();
            name = t->name;
            columns.reserve(t->columns.size());
            for (const ColumnDef &c : t->columns)
                columns.push_back(JetSqlColumn{c.name, c.type});
            return true;
        }
        // A table or view the catalogue does not list (the engine's own):
        // described by SQLite.
        sqlite3_stmt *s = FDb.conn.Prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
        StmtUse use(s);
        BindValue(s, 1, Variant(name));
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString column = ReadValue(s, 0, 10).ToString();
            columns.push_back(JetSqlColumn{column, TypeOfDeclared(ReadValue(s, 1, 10).ToString())});
        }
        return !columns.empty();
    }

    bool ExternalTable(const QString &connect, QString &name, std::vector<JetSqlColumn> &columns,
                       QString &sqlName) const override
    {
        if (!daoengine::ExternalTable(FDb, connect, name, &sqlName))
            return false;
        for (const ColumnDef &c : FDb.catalog->FindTable(sqlName)->columns)
            columns.push_back(JetSqlColumn{c.name, c.type});
        return true;
    }

    bool QuerySql(QString &name, QString &sql) const override
    {
        const QueryDefRec *q = FDb.catalog->FindQuery(name);
        if (!q)
            return false;
        name = q->name;
        sql = q->sql;
        return true;
    }

private:
    DbState &FDb;
};

}  // namespace

JetSqlResult TranslateForDb(DbState &db, const QString &jet)
{
    const CatalogSchema schema(db);
    try {
        return TranslateJetSql(jet, &schema);
    } catch (const JetFailure &f) {
        JetSqlResult r;
        r.jetError = f.number;
        r.errorText = f.description;
        return r;
    }
}

std::vector<Variant> ParameterValues(const JetSqlResult &r, const std::vector<Variant> &values)
{
    const size_t wanted = size_t(r.parameterNames.size());
    if (values.size() < wanted)
        ThrowJet(kErrTooFewParameters, {QString::number(wanted - values.size())});
    std::vector<Variant> out(values.begin(), values.begin() + std::ptrdiff_t(wanted));
    for (size_t i = 0; i < wanted && i < r.parameterTypes.size(); ++i) {
        if (r.parameterTypes[i] == 0)
            continue;
        ColumnDef c;
        c.type = r.parameterTypes[i];
        c.size = 0;
        out[i] = CoerceToColumn(c, out[i]);
    }
    return out;
}

}  // namespace daoengine
