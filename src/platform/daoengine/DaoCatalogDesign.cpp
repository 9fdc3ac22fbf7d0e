// Changes of a table's design after it was made (see DaoCatalog.h): its
// columns dropped, renamed or given another type, its indexes renamed, and
// linked tables.
//
// SQLite's own tables: a rename is SQLite's ALTER TABLE ... RENAME COLUMN
// (its indexes and triggers follow); any other change copies the table:
// a new table of the new columns is filled row by row (rowids kept, each
// value converted to its new column's type), the old one dropped, the new
// one renamed, and the table's indexes and triggers made again from their
// SQL. The tables of a storage (a Jet file's) change there first
// (ITableStorage::ChangeColumns). Either way the catalogue's rows follow,
// all under one savepoint.
#include "platform/daoengine/DaoCatalog.h"

#include "platform/daoengine/DaoCatalogText.h"
#include "platform/daoengine/DaoInterfaces.h"

#include <sqlite3.h>

namespace daoengine {

using namespace catalogtext;

namespace {

bool InRelation(const std::vector<RelationRec> &relations, const TableDef &t, const QString &column)
{
    for (const RelationRec &r : relations) {
        if (SameName(r.table, t.name) && r.fields.contains(column, Qt::CaseInsensitive))
            return true;
        if (SameName(r.foreignTable, t.name) && r.foreignFields.contains(column, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool InIndex(const TableDef &t, const QString &column)
{
    for (const IndexDef &d : t.indexes)
        for (const IndexFieldDef &f : d.fields)
            if (SameName(f.name, column))
                return true;
    return false;
}

std::vector<int> Identity(size_t n)
{
    std::vector<int> from(n);
    for (size_t i = 0; i < n; ++i)
        from[i] = int(i);
    return from;
}

}  // namespace

// ------------------------------------------------------------ open tables

void Catalog::UseTable(const QString &name)
{
    ++FInUse[name.toCaseFolded()];
}

void Catalog::ReleaseTable(const QString &name)
{
    const QString key = name.toCaseFolded();
    auto it = FInUse.find(key);
    if (it != FInUse.end() && --it.value() <= 0)
        FInUse.erase(it);
}

TableDef *Catalog::ForDesign(const QString &table, int missing, bool relation)
{
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    TableDef *t = FindTable(table);
    if (!t)
        ThrowJet(missing, {table});
    if (t->linked)
        ThrowJet(kErrDdlOnLinkedTable);
    if (!relation && FInUse.value(t->name.toCaseFolded()) > 0)
        ThrowJet(kErrTableInUse, {t->name});
    return t;
}

void Catalog::Atomically(const std::function<void()> &change)
{
    const GenerationBump bump(FGeneration);
    EnsureTables();
    FConn.Exec(QStringLiteral("SAVEPOINT dao_design"));
    try {
        change();
        FConn.Exec(QStringLiteral("RELEASE dao_design"));
    } catch (...) {
        FConn.UndoSavepoint(QStringLiteral("dao_design"));
        Load();
        throw;
    }
    FConn.Touch();
}

// ------------------------------------------------------------ columns

void Catalog::DropColumn(const QString &table, const QString &column)
{
    TableDef *t = ForDesign(table);
    const int i = t->ColumnIndex(column);
    if (i < 0)
        ThrowJet(kErrItemNotFound);
    if (InRelation(FRelations, *t, column))
        ThrowJet(kErrFieldInRelationship);
    if (InIndex(*t, column))
        ThrowJet(kErrFieldInIndex);
    if (t->columns.size() == 1)
        ThrowJet(kErrInvalidOperation);
    std::vector<ColumnDef> columns = t->columns;
    std::vector<int> from = Identity(columns.size());
    columns.erase(columns.begin() + i);
    from.erase(from.begin() + i);
    const QString owner = QStringLiteral("F:%1.%2").arg(t->name, t->columns[size_t(i)].name);
    Atomically([&] {
        ChangeColumns(*t, columns, from);
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_properties WHERE owner=?1"));
        StmtUse use(s);
        BindText(s, 1, owner);
        FConn.Check(sqlite3_step(s));
    });
}

void Catalog::RenameColumn(const QString &table, const QString &column, const QString &name)
{
    TableDef *t = ForDesign(table);
    const int i = t->ColumnIndex(column);
    if (i < 0)
        ThrowJet(kErrItemNotFound);
    if (name.trimmed().isEmpty())
        ThrowJet(3125, {name});
    const int other = t->ColumnIndex(name);
    if (other >= 0 && other != i)
        ThrowJet(kErrNameExists);
    const QString old = t->columns[size_t(i)].name;
    if (old == name)
        return;
    std::vector<ColumnDef> columns = t->columns;
    columns[size_t(i)].name = name;
    // The relations over the column name it anew.
    std::vector<RelationRec> before, after;
    for (const RelationRec &r : FRelations) {
        RelationRec n = r;
        bool touched = false;
        if (SameName(r.table, t->name))
            for (QString &f : n.fields)
                if (SameName(f, old)) {
                    f = name;
                    touched = true;
                }
        if (SameName(r.foreignTable, t->name))
            for (QString &f : n.foreignFields)
                if (SameName(f, old)) {
                    f = name;
                    touched = true;
                }
        if (touched) {
            before.push_back(r);
            after.push_back(n);
        }
    }
    Atomically([&] {
        if (ITableStorage *storage = StorageOf(t)) {
            // A storage's relations name their columns: each goes while the
            // column is renamed and comes back under its new name.
            for (const RelationRec &r : before)
                storage->DeleteRelation(r);
            storage->ChangeColumns(*t, columns, Identity(columns.size()));
            for (const RelationRec &r : after)
                storage->AddRelation(r);
        } else {
            FConn.Exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                           .arg(QuoteName(t->name), QuoteName(old), QuoteName(name)));
        }
        t->columns = columns;
        for (IndexDef &d : t->indexes)
            for (IndexFieldDef &f : d.fields)
                if (SameName(f.name, old))
                    f.name = name;
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_columns WHERE tbl=?1"));
        {
            StmtUse use(s);
            BindText(s, 1, t->name);
            FConn.Check(sqlite3_step(s));
        }
        WriteColumns(*t);
        WriteIndexes(*t);
        for (const RelationRec &r : after) {
            WriteRelation(r);
            for (RelationRec &o : FRelations)
                if (SameName(o.name, r.name))
                    o = r;
        }
        sqlite3_stmt *p = FConn.Prepare(QStringLiteral("UPDATE __dao_properties SET owner=?2 WHERE owner=?1"));
        StmtUse use(p);
        BindText(p, 1, QStringLiteral("F:%1.%2").arg(t->name, old));
        BindText(p, 2, QStringLiteral("F:%1.%2").arg(t->name, name));
        FConn.Check(sqlite3_step(p));
        if (t->virtualTable)
            Redeclare(t->name);
    });
}

void Catalog::ChangeColumnType(const QString &table, const QString &column, int16_t type, int32_t size)
{
    TableDef *t = ForDesign(table);
    const int i = t->ColumnIndex(column);
    if (i < 0)
        ThrowJet(kErrItemNotFound);
    if (!IsValidFieldType(type))
        ThrowJet(kErrInvalidFieldType);
    std::vector<ColumnDef> columns = t->columns;
    ColumnDef &c = columns[size_t(i)];
    const ColumnDef old = c;
    c.type = type;
    if (type == dao::dbText)
        c.size = size > 0 ? std::min(size, 255) : 255;
    else if (type == dao::dbBinary)
        c.size = size > 0 ? std::min(size, 510) : 510;
    else
        c.size = DefaultSizeOf(type);
    // Only a Long keeps being an AutoNumber.
    if (type != dao::dbLong)
        c.attributes &= ~dao::dbAutoIncrField;
    c.attributes = (c.attributes & ~(dao::dbFixedField | dao::dbVariableField))
                   | (type == dao::dbText || type == dao::dbBinary ? dao::dbVariableField : dao::dbFixedField);
    if (!c.IsText())
        c.allowZeroLength = false;
    if (c.type == old.type && c.size == old.size)
        return;
    // The fields of a relation keep their type and size on both sides.
    if (InRelation(FRelations, *t, column))
        ThrowJet(kErrFieldInRelationship);
    Atomically([&] { ChangeColumns(*t, columns, Identity(columns.size())); });
}

void Catalog::ChangeColumns(TableDef &t, std::vector<ColumnDef> columns, const std::vector<int> &from)
{
    if (ITableStorage *storage = StorageOf(&t))
        storage->ChangeColumns(t, columns, from);
    else
        Rebuild(t, columns, from);
    t.columns = columns;
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_columns WHERE tbl=?1"));
    {
        StmtUse use(s);
        BindText(s, 1, t.name);
        FConn.Check(sqlite3_step(s));
    }
    WriteColumns(t);
    if (t.virtualTable)
        Redeclare(t.name);
}

void Catalog::Rebuild(TableDef &t, std::vector<ColumnDef> &columns, const std::vector<int> &from)
{
    const QString name = t.name;
    const QString copy = QStringLiteral("__dao_rebuild");
    // What SQLite keeps of the table besides its rows.
    QStringList again;
    {
        Statement s(FConn, QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                                          "AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL "
                                          "ORDER BY type = 'trigger', rowid"));
        BindText(s, 1, name);
        while (sqlite3_step(s) == SQLITE_ROW)
            again << Text(s, 0);
    }
    Variant sequence = Variant::Null();
    {
        Statement probe(FConn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'"));
        if (sqlite3_step(probe) == SQLITE_ROW) {
            Statement s(FConn, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?1"));
            BindText(s, 1, name);
            if (sqlite3_step(s) == SQLITE_ROW)
                sequence = Variant(int64_t(sqlite3_column_int64(s, 0)));
        }
    }
    // The AutoNumber stays where it was the rowid; a new one cannot be
    // given to rows that exist.
    std::vector<ColumnDef> &laid = columns;
    bool rowidColumn = false;
    for (size_t i = 0; i < laid.size(); ++i) {
        if (!laid[i].IsAutoNumber())
            continue;
        const bool wasRowid = t.autoNumberIsRowid && from[i] >= 0 && t.columns[size_t(from[i])].IsAutoNumber()
                              && laid[i].type == dao::dbLong && !rowidColumn;
        if (wasRowid)
            rowidColumn = true;
        else
            laid[i].attributes &= ~dao::dbAutoIncrField;
    }
    QStringList defs, targets, sources;
    if (!rowidColumn)
        targets << QStringLiteral("_rowid_");
    sources << QStringLiteral("_rowid_");
    std::vector<int> copied;  // the new columns given values
    for (size_t i = 0; i < laid.size(); ++i) {
        defs << QuoteName(laid[i].name) + QLatin1Char(' ') + SqlTypeOf(laid[i]);
        if (from[i] < 0)
            continue;
        targets << QuoteName(laid[i].name);
        sources << QuoteName(t.columns[size_t(from[i])].name);
        copied.push_back(int(i));
    }
    FConn.Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QuoteName(copy)));
    FConn.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteName(copy), defs.join(QStringLiteral(", "))));
    {
        Statement read(FConn, QStringLiteral("SELECT %1 FROM %2").arg(sources.join(QStringLiteral(", ")), QuoteName(name)));
        QStringList marks;
        for (qsizetype k = 0; k < targets.size(); ++k)
            marks << QStringLiteral("?%1").arg(k + 1);
        Statement write(FConn, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QuoteName(copy), targets.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        int rc;
        while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
            int at = 1;
            if (!rowidColumn)
                sqlite3_bind_int64(write, at++, sqlite3_column_int64(read, 0));
            for (size_t k = 0; k < copied.size(); ++k) {
                const ColumnDef &to = laid[size_t(copied[k])];
                const ColumnDef &was = t.columns[size_t(from[size_t(copied[k])])];
                Variant v = ReadValue(read, int(k) + 1, was.type);
                try {
                    v = CoerceToColumn(to, v);
                } catch (const JetFailure &f) {
                    QString why = f.description;
                    if (why.endsWith(QLatin1Char('.')))
                        why.chop(1);
                    ThrowJetText(kErrConversion, QStringLiteral("Cannot change the fields of table '%1': field '%2': %3.")
                                                     .arg(name, to.name, why));
                }
                BindValue(write, at++, v);
            }
            FConn.Check(sqlite3_step(write));
            sqlite3_reset(write);
        }
        FConn.Check(rc);
    }
    FConn.Exec(QStringLiteral("DROP TABLE %1").arg(QuoteName(name)));
    // The triggers of other tables that name this one stay as they are:
    // the table is renamed back to the name they use.
    FConn.Exec(QStringLiteral("PRAGMA legacy_alter_table = ON"));
    try {
        FConn.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteName(copy), QuoteName(name)));
    } catch (...) {
        FConn.Exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        throw;
    }
    FConn.Exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    if (rowidColumn && !sequence.IsNull()) {
        Statement s(FConn, QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
        BindText(s, 1, name);
        sqlite3_bind_int64(s, 2, sequence.ToInt64());
        FConn.Check(sqlite3_step(s));
    }
    for (const QString &sql : again)
        FConn.Exec(sql);
    t.autoNumberIsRowid = rowidColumn;
}

// ------------------------------------------------------------ indexes

void Catalog::RenameIndex(const QString &table, const QString &index, const QString &name)
{
    TableDef *t = ForDesign(table);
    const IndexDef *d = t->FindIndex(index);
    if (!d)
        ThrowJet(kErrItemNotFound);
    if (name.trimmed().isEmpty())
        ThrowJet(3125, {name});
    if (const IndexDef *o = t->FindIndex(name); o && o != d)
        ThrowJet(kErrNameExists);
    // The index of a relation bears the relation's name.
    if (d->foreign)
        ThrowJet(kErrInvalidOperation);
    if (d->name == name)
        return;
    const IndexDef before = *d;
    Atomically([&] {
        if (ITableStorage *storage = StorageOf(t))
            storage->RenameIndex(*t, before, name);
        // SQLite's index keeps its own name.
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral("UPDATE __dao_indexes SET name=?3 WHERE tbl=?1 AND name=?2"));
        StmtUse use(s);
        BindText(s, 1, t->name);
        BindText(s, 2, before.name);
        BindText(s, 3, name);
        FConn.Check(sqlite3_step(s));
        for (IndexDef &x : t->indexes)
            if (SameName(x.name, before.name))
                x.name = name;
    });
}

void Catalog::WriteIndexes(const TableDef &t)
{
    {
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_indexes WHERE tbl=?1"));
        StmtUse use(s);
        BindText(s, 1, t.name);
        FConn.Check(sqlite3_step(s));
    }
    for (const IndexDef &d : t.indexes)
        WriteIndex(t.name, d);
}

void Catalog::WriteIndex(const QString &table, const IndexDef &d)
{
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "INSERT OR REPLACE INTO __dao_indexes(tbl, name, sqlname, fields, isprimary, isunique, ignorenulls, required) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
    StmtUse use(s);
    BindText(s, 1, table);
    BindText(s, 2, d.name);
    BindText(s, 3, d.sqlName);
    BindText(s, 4, IndexFieldsText(d));
    sqlite3_bind_int(s, 5, d.primary);
    sqlite3_bind_int(s, 6, d.unique);
    sqlite3_bind_int(s, 7, d.ignoreNulls);
    sqlite3_bind_int(s, 8, d.required);
    FConn.Check(sqlite3_step(s));
}

void Catalog::WriteRelation(const RelationRec &r)
{
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "INSERT OR REPLACE INTO __dao_relations(name, tbl, foreigntbl, attributes, fields, foreignfields) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    StmtUse use(s);
    BindText(s, 1, r.name);
    BindText(s, 2, r.table);
    BindText(s, 3, r.foreignTable);
    sqlite3_bind_int(s, 4, r.attributes);
    BindText(s, 5, r.fields.join(QLatin1Char(';')));
    BindText(s, 6, r.foreignFields.join(QLatin1Char(';')));
    FConn.Check(sqlite3_step(s));
}

// ------------------------------------------------------------ linked tables

void Catalog::LoadLinks()
{
    Statement probe(FConn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='__dao_links'"));
    if (sqlite3_step(probe) != SQLITE_ROW)
        return;
    Statement s(FConn, QStringLiteral("SELECT tbl, connect, sourcetable, datecreated, lastupdated FROM __dao_links "
                                      "ORDER BY rowid"));
    while (sqlite3_step(s) == SQLITE_ROW) {
        auto t = std::make_unique<TableDef>();
        t->name = Text(s, 0);
        t->connect = Text(s, 1);
        t->sourceTable = Text(s, 2);
        t->dateCreated = sqlite3_column_double(s, 3);
        t->lastUpdated = sqlite3_column_double(s, 4);
        t->linked = true;
        t->virtualTable = true;
        try {
            if (!FLinks)
                ThrowJet(kErrNotSupported);
            FLinks->Attach(*t);
        } catch (const JetFailure &f) {
            t->columns.clear();
            t->indexes.clear();
            t->linkErrorNumber = f.number;
            t->linkError = f.description;
        }
        FTables.push_back(std::move(t));
    }
}

void Catalog::CreateLink(const TableDef &in)
{
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (in.name.trimmed().isEmpty())
        ThrowJet(3125, {in.name});
    if (FindTable(in.name) || IsHiddenTable(in.name) || IsSystemTableName(in.name))
        ThrowJet(kErrTableExists, {in.name});
    if (!FLinks)
        ThrowJet(kErrNotSupported);
    auto t = std::make_unique<TableDef>();
    t->name = in.name;
    t->connect = in.connect;
    t->sourceTable = in.sourceTable.isEmpty() ? in.name : in.sourceTable;
    t->linked = true;
    t->virtualTable = true;
    t->dateCreated = t->lastUpdated = NowOle();
    Atomically([&] {
        FLinks->Attach(*t);
        if (FStorage)
            FStorage->AddLink(*t);
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
            "INSERT INTO __dao_links(tbl, connect, sourcetable, datecreated, lastupdated) VALUES (?1, ?2, ?3, ?4, ?5)"));
        StmtUse use(s);
        BindText(s, 1, t->name);
        BindText(s, 2, t->connect);
        BindText(s, 3, t->sourceTable);
        sqlite3_bind_double(s, 4, t->dateCreated);
        sqlite3_bind_double(s, 5, t->lastUpdated);
        FConn.Check(sqlite3_step(s));
        FTables.push_back(std::move(t));
    });
}

void Catalog::RefreshLink(const QString &name, const QString &connect)
{
    TableDef *t = FindTable(name);
    if (!t)
        ThrowJet(kErrItemNotFound);
    if (!t->linked)
        ThrowJet(kErrInvalidOperation);
    if (FInUse.value(t->name.toCaseFolded()) > 0)
        ThrowJet(kErrTableInUse, {t->name});
    if (!FLinks)
        ThrowJet(kErrNotSupported);
    TableDef fresh;
    fresh.name = t->name;
    fresh.connect = connect.isEmpty() ? t->connect : connect;
    fresh.sourceTable = t->sourceTable;
    fresh.linked = true;
    fresh.virtualTable = true;
    fresh.dateCreated = t->dateCreated;
    fresh.lastUpdated = NowOle();
    const bool moved = fresh.connect != t->connect;
    if (moved && FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    const TableDef before = *t;
    Atomically([&] {
        FLinks->Attach(fresh);
        if (moved) {
            if (FStorage) {
                FStorage->DropLink(before);
                FStorage->AddLink(fresh);
            }
            sqlite3_stmt *s = FConn.Prepare(QStringLiteral("UPDATE __dao_links SET connect=?2, lastupdated=?3 WHERE tbl=?1"));
            StmtUse use(s);
            BindText(s, 1, fresh.name);
            BindText(s, 2, fresh.connect);
            sqlite3_bind_double(s, 3, fresh.lastUpdated);
            FConn.Check(sqlite3_step(s));
        }
        *t = fresh;
    });
}

void Catalog::KeepExternal(const TableDef &def)
{
    const GenerationBump bump(FGeneration);
    for (auto &t : FExternal)
        if (SameName(t->name, def.name)) {
            *t = def;
            return;
        }
    FExternal.push_back(std::make_unique<TableDef>(def));
}

void Catalog::KeepLink(const TableDef &link)
{
    EnsureTables();
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "INSERT OR REPLACE INTO __dao_links(tbl, connect, sourcetable, datecreated, lastupdated) VALUES (?1, ?2, ?3, ?4, ?5)"));
    StmtUse use(s);
    BindText(s, 1, link.name);
    BindText(s, 2, link.connect);
    BindText(s, 3, link.sourceTable);
    sqlite3_bind_double(s, 4, link.dateCreated);
    sqlite3_bind_double(s, 5, link.lastUpdated);
    FConn.Check(sqlite3_step(s));
}

}  // namespace daoengine
