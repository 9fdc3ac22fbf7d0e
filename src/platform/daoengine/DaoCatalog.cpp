// Metadata catalogue (see DaoCatalog.h).
#include "platform/daoengine/DaoCatalog.h"

#include "platform/daoengine/DaoCatalogText.h"

#include <QDateTime>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace daoengine {

namespace catalogtext {

double NowOle()
{
    return DateTimeToOleDate(QDateTime::currentDateTime());
}

// Texts pass in and out as UTF-16; ASCII texts (most) go as their bytes,
// which SQLite stores without converting them.
QString Text(sqlite3_stmt *s, int col)
{
    if (sqlite3_column_type(s, col) == SQLITE_TEXT) {
        const auto *u = sqlite3_column_text(s, col);
        if (!u)
            return QString();
        const int n = sqlite3_column_bytes(s, col);
        unsigned char any = 0;
        for (int k = 0; k < n; ++k)
            any |= u[k];
        if (!(any & 0x80))
            return QString::fromLatin1(reinterpret_cast<const char *>(u), n);
    }
    const void *p = sqlite3_column_text16(s, col);
    if (!p)
        return QString();
    return QString(reinterpret_cast<const QChar *>(p), sqlite3_column_bytes16(s, col) / 2);
}

void BindText(sqlite3_stmt *s, int i, const QString &t)
{
    constexpr qsizetype kShort = 256;
    const char16_t *w = reinterpret_cast<const char16_t *>(t.utf16());
    const qsizetype n = t.size();
    if (n <= kShort) {
        char bytes[kShort];
        char16_t any = 0;
        for (qsizetype k = 0; k < n; ++k) {
            any |= w[k];
            bytes[k] = char(w[k]);
        }
        if (!(any & 0xFF80)) {
            sqlite3_bind_text(s, i, bytes, int(n), SQLITE_TRANSIENT);
            return;
        }
    } else if (QtPrivate::isAscii(QStringView(t))) {
        // A long ASCII text (a plot, a memo) too: narrowed here in one pass
        // rather than converted character by character inside the step.
        const QByteArray bytes = t.toLatin1();
        sqlite3_bind_text(s, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    sqlite3_bind_text16(s, i, w, int(n * 2), SQLITE_TRANSIENT);
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString IndexFieldsText(const IndexDef &idx)
{
    QStringList parts;
    for (const IndexFieldDef &f : idx.fields)
        parts << (f.descending ? QStringLiteral("-") : QStringLiteral("+")) + f.name;
    return parts.join(QLatin1Char(';'));
}

std::vector<IndexFieldDef> ParseIndexFields(const QString &text)
{
    std::vector<IndexFieldDef> out;
    for (QString part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        IndexFieldDef f;
        if (part.startsWith(QLatin1Char('-')) || part.startsWith(QLatin1Char('+'))) {
            f.descending = part.startsWith(QLatin1Char('-'));
            part = part.mid(1);
        }
        f.name = part.trimmed();
        if (!f.name.isEmpty())
            out.push_back(f);
    }
    return out;
}

}  // namespace catalogtext

using namespace catalogtext;

namespace {

// The catalogue's stored format. Every engine-owned table, its columns and
// their meaning, in one place. FormatVersion is the row of __dao_format.
//
// __dao_format     version INTEGER               format of these tables (1)
// __dao_tables     tbl (key), datecreated, lastupdated (OLE dates),
//                  validationrule, validationtext
// __dao_columns    tbl, col (key), ord (position), type (DAO type code),
//                  size, attributes (DAO Field.Attributes), required,
//                  allowzerolength (0/1), defaultvalue, validationrule,
//                  validationtext (Jet expression texts)
// __dao_indexes    tbl, name (key), sqlname (SQLite's index, "" when the
//                  index is the autonumber key), fields ("+a;-b": '-' marks
//                  a descending field), isprimary, isunique, ignorenulls,
//                  required (0/1)
// __dao_queries    name (key), sql (Jet SQL text), datecreated, lastupdated
// __dao_relations  name (key), tbl, foreigntbl, attributes, fields,
//                  foreignfields (';'-separated, pairwise)
// __dao_properties owner, name (key), type (DAO type code), value
//                  (owner: "" database, "T:table", "F:table.field", "Q:query")
// __dao_links      tbl (key), connect (";DATABASE=path"), sourcetable,
//                  datecreated, lastupdated: the linked tables (their
//                  columns are read from the linked database)
// __dao_autonumbers tbl (key), seq: the last AutoNumber given in a table
//                  whose AutoNumber is not its rowid (made by NumberApart,
//                  with the table's triggers __dao_an_<tbl> and
//                  __dao_ag_<tbl>; only the copies of Jet files have them)
constexpr int kFormatVersion = 1;

const char *const kCatalogSql =
    "CREATE TABLE IF NOT EXISTS __dao_format(version INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS __dao_tables(tbl TEXT COLLATE NOCASE PRIMARY KEY, datecreated REAL, "
    "lastupdated REAL, validationrule TEXT, validationtext TEXT);"
    "CREATE TABLE IF NOT EXISTS __dao_columns(tbl TEXT COLLATE NOCASE, col TEXT COLLATE NOCASE, ord INTEGER, "
    "type INTEGER, size INTEGER, attributes INTEGER, required INTEGER, allowzerolength INTEGER, "
    "defaultvalue TEXT, validationrule TEXT, validationtext TEXT, PRIMARY KEY(tbl, col));"
    "CREATE TABLE IF NOT EXISTS __dao_indexes(tbl TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, sqlname TEXT, "
    "fields TEXT, isprimary INTEGER, isunique INTEGER, ignorenulls INTEGER, required INTEGER, "
    "PRIMARY KEY(tbl, name));"
    "CREATE TABLE IF NOT EXISTS __dao_queries(name TEXT COLLATE NOCASE PRIMARY KEY, sql TEXT, "
    "datecreated REAL, lastupdated REAL);"
    "CREATE TABLE IF NOT EXISTS __dao_relations(name TEXT COLLATE NOCASE PRIMARY KEY, tbl TEXT, "
    "foreigntbl TEXT, attributes INTEGER, fields TEXT, foreignfields TEXT);"
    "CREATE TABLE IF NOT EXISTS __dao_properties(owner TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, "
    "type INTEGER, value, PRIMARY KEY(owner, name));"
    "CREATE TABLE IF NOT EXISTS __dao_links(tbl TEXT COLLATE NOCASE PRIMARY KEY, connect TEXT, sourcetable TEXT, "
    "datecreated REAL, lastupdated REAL);";

}  // namespace

// ---------------------------------------------------------------- TableDef

int TableDef::ColumnIndex(const QString &n) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].name, n))
            return int(i);
    return -1;
}

const IndexDef *TableDef::FindIndex(const QString &n) const
{
    for (const IndexDef &i : indexes)
        if (SameName(i.name, n))
            return &i;
    return nullptr;
}

int TableDef::AutoColumn() const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].IsAutoNumber())
            return int(i);
    return -1;
}

// ----------------------------------------------------------------- Catalog

bool Catalog::IsHiddenTable(const QString &name)
{
    return name.startsWith(QLatin1String("__dao_"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

bool Catalog::IsSystemTableName(const QString &name)
{
    return name.compare(QLatin1String("MSysObjects"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("MSysRelationships"), Qt::CaseInsensitive) == 0;
}

void Catalog::EnsureTables()
{
    if (FConn.ReadOnly())
        return;
    FConn.Exec(QString::fromLatin1(kCatalogSql));
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral("SELECT count(*) FROM __dao_format"));
    StmtUse use(s);
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 0)
        FConn.Exec(QStringLiteral("INSERT INTO __dao_format(version) VALUES (%1)").arg(kFormatVersion));
}

TableDef *Catalog::FindTable(const QString &name) const
{
    if (FNamesGeneration != FGeneration) {
        FByName.clear();
        FByFoldedName.clear();
        for (const auto &t : FTables) {
            FByName.insert(t->name, t.get());
            const QString folded = t->name.toCaseFolded();
            if (!FByFoldedName.contains(folded))
                FByFoldedName.insert(folded, t.get());
        }
        FNamesGeneration = FGeneration;
    }
    if (TableDef *t = FByName.value(name))
        return t;
    if (TableDef *t = FByFoldedName.value(name.toCaseFolded()); t && SameName(t->name, name))
        return t;
    for (const auto &t : FTables)
        if (SameName(t->name, name))
            return t.get();
    for (const auto &t : FExternal)
        if (SameName(t->name, name))
            return t.get();
    return nullptr;
}

void Catalog::Load()
{
    const GenerationBump bump(FGeneration);
    FTables.clear();
    FQueries.clear();
    FRelations.clear();
    bool haveCatalog = false;
    QStringList names;
    QList<bool> virtuals;
    {
        Statement s(FConn, QStringLiteral("SELECT name, substr(sql, 1, 20) = 'CREATE VIRTUAL TABLE' FROM sqlite_master "
                                          "WHERE type='table' ORDER BY rowid"));
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString n = Text(s, 0);
            if (n.compare(QLatin1String("__dao_columns"), Qt::CaseInsensitive) == 0)
                haveCatalog = true;
            if (!IsHiddenTable(n)) {
                names << n;
                virtuals << (sqlite3_column_int(s, 1) != 0);
            }
        }
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        LoadTable(names[i]);
        FTables.back()->virtualTable = virtuals[i];
    }
    if (!haveCatalog)
        return;
    LoadLinks();
    {
        Statement s(FConn, QStringLiteral("SELECT name, sql, datecreated, lastupdated FROM __dao_queries ORDER BY name"));
        while (sqlite3_step(s) == SQLITE_ROW)
            FQueries.push_back({Text(s, 0), Text(s, 1), sqlite3_column_double(s, 2), sqlite3_column_double(s, 3)});
    }
    {
        Statement s(FConn, QStringLiteral("SELECT name, tbl, foreigntbl, attributes, fields, foreignfields FROM __dao_relations ORDER BY name"));
        while (sqlite3_step(s) == SQLITE_ROW) {
            RelationRec r;
            r.name = Text(s, 0);
            r.table = Text(s, 1);
            r.foreignTable = Text(s, 2);
            r.attributes = sqlite3_column_int(s, 3);
            r.fields = Text(s, 4).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            r.foreignFields = Text(s, 5).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            FRelations.push_back(r);
        }
    }
    MarkForeignIndexes();
}

// The index a relation keeps on its foreign table bears the relation's name.
void Catalog::MarkForeignIndexes()
{
    for (const RelationRec &r : FRelations)
        if (TableDef *t = FindTable(r.foreignTable))
            for (IndexDef &d : t->indexes)
                d.foreign = d.foreign || SameName(d.name, r.name);
}

void Catalog::LoadTable(const QString &name)
{
    auto t = std::make_unique<TableDef>();
    t->name = name;
    QString rowidColumn;
    bool haveCatalog = false;
    {
        Statement s(FConn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='__dao_columns'"));
        haveCatalog = sqlite3_step(s) == SQLITE_ROW;
    }
    {
        Statement s(FConn, QStringLiteral("PRAGMA table_info(%1)").arg(QuoteName(name)));
        while (sqlite3_step(s) == SQLITE_ROW) {
            ColumnDef c;
            c.name = Text(s, 1);
            const QString decl = Text(s, 2);
            c.type = TypeOfDeclared(decl);
            if (c.type == 0)
                c.type = 12;
            c.size = DefaultSizeOf(c.type);
            c.attributes = c.type == 10 || c.type == 9 ? 2 : 1;
            c.required = sqlite3_column_int(s, 3) != 0;
            c.allowZeroLength = c.IsText();
            if (decl.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)
                || (sqlite3_column_int(s, 5) == 1 && decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)) {
                c.attributes |= 16;
                rowidColumn = c.name;
            }
            const int open = decl.indexOf(QLatin1Char('('));
            if (c.type == 10 && open > 0)
                c.size = decl.mid(open + 1, decl.indexOf(QLatin1Char(')')) - open - 1).toInt();
            t->columns.push_back(c);
        }
    }
    if (haveCatalog) {
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
            "SELECT col, type, size, attributes, required, allowzerolength, defaultvalue, validationrule, "
            "validationtext FROM __dao_columns WHERE tbl=?1"));
        StmtUse use(s);
        BindText(s, 1, name);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int i = t->ColumnIndex(Text(s, 0));
            if (i < 0)
                continue;
            ColumnDef &c = t->columns[i];
            c.type = static_cast<int16_t>(sqlite3_column_int(s, 1));
            c.size = sqlite3_column_int(s, 2);
            c.attributes = sqlite3_column_int(s, 3);
            c.required = sqlite3_column_int(s, 4) != 0;
            c.allowZeroLength = sqlite3_column_int(s, 5) != 0;
            c.defaultValue = Text(s, 6);
            c.validationRule = Text(s, 7);
            c.validationText = Text(s, 8);
        }
        sqlite3_stmt *ti = FConn.Prepare(QStringLiteral(
            "SELECT datecreated, lastupdated, validationrule, validationtext FROM __dao_tables WHERE tbl=?1"));
        StmtUse useTi(ti);
        BindText(ti, 1, name);
        if (sqlite3_step(ti) == SQLITE_ROW) {
            t->dateCreated = sqlite3_column_double(ti, 0);
            t->lastUpdated = sqlite3_column_double(ti, 1);
            t->validationRule = Text(ti, 2);
            t->validationText = Text(ti, 3);
        }
        sqlite3_stmt *ix = FConn.Prepare(QStringLiteral(
            "SELECT name, sqlname, fields, isprimary, isunique, ignorenulls, required FROM __dao_indexes WHERE tbl=?1 "
            "ORDER BY rowid"));
        StmtUse useIx(ix);
        BindText(ix, 1, name);
        while (sqlite3_step(ix) == SQLITE_ROW) {
            IndexDef d;
            d.name = Text(ix, 0);
            d.sqlName = Text(ix, 1);
            d.fields = ParseIndexFields(Text(ix, 2));
            d.primary = sqlite3_column_int(ix, 3) != 0;
            d.unique = sqlite3_column_int(ix, 4) != 0;
            d.ignoreNulls = sqlite3_column_int(ix, 5) != 0;
            d.required = sqlite3_column_int(ix, 6) != 0;
            t->indexes.push_back(d);
        }
    }
    // Indexes made outside the engine.
    {
        Statement s(FConn, QStringLiteral("PRAGMA index_list(%1)").arg(QuoteName(name)));
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString sqlName = Text(s, 1);
            bool known = false;
            for (const IndexDef &d : t->indexes)
                known = known || SameName(d.sqlName, sqlName);
            if (known)
                continue;
            IndexDef d;
            d.sqlName = sqlName;
            d.unique = sqlite3_column_int(s, 2) != 0;
            d.primary = Text(s, 3) == QLatin1String("pk");
            d.name = d.primary ? QStringLiteral("PrimaryKey") : sqlName;
            Statement cols(FConn, QStringLiteral("PRAGMA index_xinfo(%1)").arg(QuoteName(sqlName)));
            while (sqlite3_step(cols) == SQLITE_ROW) {
                if (sqlite3_column_int(cols, 5) == 0)
                    continue;
                d.fields.push_back({Text(cols, 2), sqlite3_column_int(cols, 3) != 0});
            }
            if (!d.fields.empty() && !t->FindIndex(d.name))
                t->indexes.push_back(d);
        }
    }
    const int autoColumn = t->AutoColumn();
    t->autoNumberIsRowid = autoColumn >= 0 && SameName(t->columns[size_t(autoColumn)].name, rowidColumn);
    FTables.push_back(std::move(t));
}

void Catalog::NumberApart(const QString &table, int64_t lastGiven)
{
    TableDef *t = FindTable(table);
    const int autoColumn = t ? t->AutoColumn() : -1;
    if (autoColumn < 0 || t->autoNumberIsRowid)
        return;
    const QString name = t->name, column = QuoteName(t->columns[size_t(autoColumn)].name);
    const QString count = QStringLiteral("(SELECT seq FROM __dao_autonumbers WHERE tbl = %1)").arg(Literal(name));
    FConn.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS __dao_autonumbers(tbl TEXT COLLATE NOCASE PRIMARY KEY, "
                              "seq INTEGER NOT NULL)"));
    FConn.Exec(QStringLiteral("INSERT OR REPLACE INTO __dao_autonumbers(tbl, seq) "
                              "SELECT %1, max(%2, coalesce(max(%3), 0)) FROM %4")
                   .arg(Literal(name))
                   .arg(lastGiven)
                   .arg(column, QuoteName(name)));
    FConn.Exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN NEW.%3 IS NULL BEGIN "
                              "UPDATE __dao_autonumbers SET seq = seq + 1 WHERE tbl = %4; "
                              "UPDATE %2 SET %3 = %5 WHERE _rowid_ = NEW._rowid_; END")
                   .arg(QuoteName(QStringLiteral("__dao_an_") + name), QuoteName(name), column, Literal(name), count));
    FConn.Exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 WHEN NEW.%3 > %4 BEGIN "
                              "UPDATE __dao_autonumbers SET seq = NEW.%3 WHERE tbl = %5; END")
                   .arg(QuoteName(QStringLiteral("__dao_ag_") + name), QuoteName(name), column, count, Literal(name)));
}

void Catalog::Redeclare(const QString &table)
{
    FConn.Exec(QStringLiteral("DROP TABLE %1").arg(QuoteName(table)));
    FConn.Exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING %2").arg(QuoteName(table), FVirtualModule));
}

void Catalog::WriteColumns(const TableDef &def)
{
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "INSERT OR REPLACE INTO __dao_columns(tbl, col, ord, type, size, attributes, required, allowzerolength, "
        "defaultvalue, validationrule, validationtext) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef &c = def.columns[i];
        StmtUse use(s);
        BindText(s, 1, def.name);
        BindText(s, 2, c.name);
        sqlite3_bind_int(s, 3, int(i));
        sqlite3_bind_int(s, 4, c.type);
        sqlite3_bind_int(s, 5, c.size);
        sqlite3_bind_int(s, 6, c.attributes);
        sqlite3_bind_int(s, 7, c.required);
        sqlite3_bind_int(s, 8, c.allowZeroLength);
        BindText(s, 9, c.defaultValue);
        BindText(s, 10, c.validationRule);
        BindText(s, 11, c.validationText);
        FConn.Check(sqlite3_step(s));
    }
}

void Catalog::CreateTable(const TableDef &in)
{
    const GenerationBump bump(FGeneration);
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (in.name.isEmpty())
        ThrowJet(3125, {in.name});
    if (FindTable(in.name) || IsHiddenTable(in.name) || IsSystemTableName(in.name))
        ThrowJet(kErrTableExists, {in.name});
    if (in.columns.empty())
        ThrowJet(kErrNoFieldDefined);
    TableDef def = in;
    def.dateCreated = def.lastUpdated = NowOle();
    QStringList cols;
    int autos = 0;
    for (ColumnDef &c : def.columns) {
        if (!IsValidFieldType(c.type))
            ThrowJet(kErrInvalidFieldType);
        if (c.IsAutoNumber() && (c.type != 4 || ++autos > 1))
            c.attributes &= ~16;
        if (c.size <= 0 || c.type != 10)
            c.size = c.type == 10 ? 255 : (c.type == 9 && c.size > 0 ? c.size : DefaultSizeOf(c.type));
        cols << QuoteName(c.name) + QLatin1Char(' ') + SqlTypeOf(c);
    }
    for (size_t i = 0; i < def.columns.size(); ++i)
        for (size_t j = i + 1; j < def.columns.size(); ++j)
            if (SameName(def.columns[i].name, def.columns[j].name))
                ThrowJet(kErrNameExists);
    FConn.Exec(QStringLiteral("SAVEPOINT dao_ddl"));
    try {
        // A storage's table: made there first (its indexes follow below).
        if (FStorage) {
            TableDef bare = def;
            bare.indexes.clear();
            FStorage->CreateTable(bare);
        }
        if (FVirtualModule.isEmpty()) {
            FConn.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteName(def.name), cols.join(QStringLiteral(", "))));
            // The AutoNumber's counter is kept from the start, at 0 (next is
            // 1, as without it). Every insert looks for its table's counter
            // among all, in the order they were made: so they follow the
            // tables' order, not that of the first rows an import writes.
            if (std::any_of(def.columns.begin(), def.columns.end(), [](const ColumnDef &c) { return c.IsAutoNumber(); })) {
                Statement seed(FConn, QStringLiteral("INSERT INTO sqlite_sequence(name, seq) VALUES (?1, 0)"));
                BindText(seed, 1, def.name);
                FConn.Check(sqlite3_step(seed));
            }
        } else
            FConn.Exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING %2").arg(QuoteName(def.name), FVirtualModule));
        EnsureTables();
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
            "INSERT OR REPLACE INTO __dao_tables(tbl, datecreated, lastupdated, validationrule, validationtext) "
            "VALUES (?1, ?2, ?3, ?4, ?5)"));
        {
            StmtUse use(s);
            BindText(s, 1, def.name);
            sqlite3_bind_double(s, 2, def.dateCreated);
            sqlite3_bind_double(s, 3, def.lastUpdated);
            BindText(s, 4, def.validationRule);
            BindText(s, 5, def.validationText);
            FConn.Check(sqlite3_step(s));
        }
        WriteColumns(def);
        auto made = std::make_unique<TableDef>(def);
        made->indexes.clear();
        made->autoNumberIsRowid = def.AutoColumn() >= 0 && FVirtualModule.isEmpty();
        made->virtualTable = !FVirtualModule.isEmpty();
        FTables.push_back(std::move(made));
        for (const IndexDef &idx : def.indexes)
            AddIndex(def.name, idx);
        FConn.Exec(QStringLiteral("RELEASE dao_ddl"));
    } catch (...) {
        FConn.UndoSavepoint(QStringLiteral("dao_ddl"));
        Load();
        throw;
    }
    FConn.Touch();
}

void Catalog::DropTable(const QString &name)
{
    const GenerationBump bump(FGeneration);
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    TableDef *t = FindTable(name);
    if (!t)
        ThrowJet(kErrItemNotFound);
    for (const RelationRec &r : FRelations)
        if (SameName(r.table, t->name) || SameName(r.foreignTable, t->name))
            ThrowJet(kErrFieldInRelationship);
    if (FInUse.value(t->name.toCaseFolded()) > 0)
        ThrowJet(kErrTableInUse, {t->name});
    const QString real = t->name;
    FConn.Exec(QStringLiteral("SAVEPOINT dao_ddl"));
    try {
        EnsureTables();
        if (t->linked) {
            // The link goes; the table it stands for stays.
            if (FStorage)
                FStorage->DropLink(*t);
            if (FLinks)
                FLinks->Detach(real);
            sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_links WHERE tbl=?1"));
            StmtUse use(s);
            BindText(s, 1, real);
            FConn.Check(sqlite3_step(s));
        } else {
            if (ITableStorage *storage = StorageOf(t))
                storage->DropTable(*t);
            FConn.Exec(QStringLiteral("DROP TABLE %1").arg(QuoteName(real)));
        }
        for (const char *tbl : {"__dao_tables", "__dao_columns", "__dao_indexes"}) {
            sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM %1 WHERE tbl=?1").arg(QLatin1String(tbl)));
            StmtUse use(s);
            BindText(s, 1, real);
            FConn.Check(sqlite3_step(s));
        }
        // Its properties and its fields' go with it.
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
            "DELETE FROM __dao_properties WHERE owner=?1 OR substr(owner, 1, ?3) = ?2 COLLATE NOCASE"));
        StmtUse use(s);
        BindText(s, 1, QStringLiteral("T:") + real);
        BindText(s, 2, QStringLiteral("F:%1.").arg(real));
        sqlite3_bind_int(s, 3, int(real.size() + 3));
        FConn.Check(sqlite3_step(s));
        FConn.Exec(QStringLiteral("RELEASE dao_ddl"));
    } catch (...) {
        FConn.UndoSavepoint(QStringLiteral("dao_ddl"));
        throw;
    }
    for (auto it = FTables.begin(); it != FTables.end(); ++it)
        if (it->get() == t) {
            FTables.erase(it);
            break;
        }
    FConn.Touch();
}

void Catalog::RenameTable(const QString &oldName, const QString &newName)
{
    const GenerationBump bump(FGeneration);
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    TableDef *t = FindTable(oldName);
    if (!t)
        ThrowJet(kErrItemNotFound);
    if (newName.trimmed().isEmpty())
        ThrowJet(3125, {newName});
    if ((FindTable(newName) && !SameName(oldName, newName)) || IsHiddenTable(newName) || IsSystemTableName(newName))
        ThrowJet(kErrTableExists, {newName});
    if (FInUse.value(t->name.toCaseFolded()) > 0)
        ThrowJet(kErrTableInUse, {t->name});
    EnsureTables();
    if (t->linked) {
        const QString old = t->name;
        Atomically([&] {
            if (FStorage)
                FStorage->RenameLink(*t, newName);
            sqlite3_stmt *s = FConn.Prepare(QStringLiteral("UPDATE __dao_links SET tbl=?2 WHERE tbl=?1"));
            StmtUse use(s);
            BindText(s, 1, old);
            BindText(s, 2, newName);
            FConn.Check(sqlite3_step(s));
            if (FLinks) {
                FLinks->Detach(old);
                t->name = newName;
                FLinks->Attach(*t);
            }
            t->name = newName;
        });
        return;
    }
    if (ITableStorage *storage = StorageOf(t))
        storage->RenameTable(*t, newName);
    FConn.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteName(t->name), QuoteName(newName)));
    for (const char *tbl : {"__dao_tables", "__dao_columns", "__dao_indexes"}) {
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral("UPDATE %1 SET tbl=?2 WHERE tbl=?1").arg(QLatin1String(tbl)));
        StmtUse use(s);
        BindText(s, 1, t->name);
        BindText(s, 2, newName);
        FConn.Check(sqlite3_step(s));
    }
    {
        // Its properties and its fields' follow it.
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
            "UPDATE __dao_properties SET owner = CASE WHEN owner = ?1 THEN ?3 ELSE ?4 || substr(owner, ?5) END "
            "WHERE owner = ?1 OR substr(owner, 1, ?5 - 1) = ?2 COLLATE NOCASE"));
        StmtUse use(s);
        BindText(s, 1, QStringLiteral("T:") + t->name);
        BindText(s, 2, QStringLiteral("F:%1.").arg(t->name));
        BindText(s, 3, QStringLiteral("T:") + newName);
        BindText(s, 4, QStringLiteral("F:%1.").arg(newName));
        sqlite3_bind_int(s, 5, int(t->name.size() + 4));
        FConn.Check(sqlite3_step(s));
    }
    for (const char *col : {"tbl", "foreigntbl"}) {
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral("UPDATE __dao_relations SET %1=?2 WHERE %1=?1 COLLATE NOCASE").arg(QLatin1String(col)));
        StmtUse use(s);
        BindText(s, 1, t->name);
        BindText(s, 2, newName);
        FConn.Check(sqlite3_step(s));
    }
    for (RelationRec &r : FRelations) {
        if (SameName(r.table, t->name))
            r.table = newName;
        if (SameName(r.foreignTable, t->name))
            r.foreignTable = newName;
    }
    t->name = newName;
    FConn.Touch();
}

void Catalog::AddColumn(const QString &table, const ColumnDef &colIn)
{
    const GenerationBump bump(FGeneration);
    TableDef *t = ForDesign(table);
    if (colIn.name.trimmed().isEmpty())
        ThrowJet(3125, {colIn.name});
    if (t->ColumnIndex(colIn.name) >= 0)
        ThrowJet(kErrNameExists);
    if (!IsValidFieldType(colIn.type))
        ThrowJet(kErrInvalidFieldType);
    ColumnDef c = colIn;
    c.attributes &= ~16;  // SQLite can't add a key column to a table
    if (c.type != 10)
        c.size = c.type == 9 && c.size > 0 ? c.size : DefaultSizeOf(c.type);
    else if (c.size <= 0)
        c.size = 255;
    EnsureTables();
    if (ITableStorage *storage = StorageOf(t)) {
        std::vector<ColumnDef> columns = t->columns;
        std::vector<int> from;
        for (size_t i = 0; i < columns.size(); ++i)
            from.push_back(int(i));
        columns.push_back(c);
        from.push_back(-1);
        storage->ChangeColumns(*t, columns, from);
        t->columns.push_back(c);
        WriteColumns(*t);
        Redeclare(t->name);
        FConn.Touch();
        return;
    }
    FConn.Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(QuoteName(t->name), QuoteName(c.name), SqlTypeOf(c)));
    t->columns.push_back(c);
    WriteColumns(*t);
    FConn.Touch();
}

void Catalog::UpdateColumn(const QString &table, const ColumnDef &col)
{
    const GenerationBump bump(FGeneration);
    TableDef *t = FindTable(table);
    if (!t)
        ThrowJet(kErrItemNotFound);
    const int i = t->ColumnIndex(col.name);
    if (i < 0)
        ThrowJet(kErrItemNotFound);
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (t->linked)
        ThrowJet(kErrDdlOnLinkedTable);
    if (ITableStorage *storage = StorageOf(t)) {
        TableDef changed = *t;
        ColumnDef &c = changed.columns[i];
        c.required = col.required;
        c.allowZeroLength = col.allowZeroLength;
        c.defaultValue = col.defaultValue;
        c.validationRule = col.validationRule;
        c.validationText = col.validationText;
        storage->SetRules(changed);
    }
    ColumnDef &c = t->columns[i];
    c.required = col.required;
    c.allowZeroLength = col.allowZeroLength;
    c.defaultValue = col.defaultValue;
    c.validationRule = col.validationRule;
    c.validationText = col.validationText;
    EnsureTables();
    WriteColumns(*t);
}

void Catalog::SetTableValidation(const QString &table, const QString &rule, const QString &text)
{
    TableDef *t = FindTable(table);
    if (!t)
        ThrowJet(kErrItemNotFound);
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (t->linked)
        ThrowJet(kErrDdlOnLinkedTable);
    if (ITableStorage *storage = StorageOf(t)) {
        TableDef changed = *t;
        changed.validationRule = rule;
        changed.validationText = text;
        storage->SetRules(changed);
    }
    EnsureTables();
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "INSERT INTO __dao_tables(tbl, datecreated, lastupdated, validationrule, validationtext) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(tbl) DO UPDATE SET validationrule=?4, validationtext=?5"));
    StmtUse use(s);
    BindText(s, 1, t->name);
    sqlite3_bind_double(s, 2, t->dateCreated);
    sqlite3_bind_double(s, 3, t->lastUpdated);
    BindText(s, 4, rule);
    BindText(s, 5, text);
    FConn.Check(sqlite3_step(s));
    t->validationRule = rule;
    t->validationText = text;
}

void Catalog::AddIndex(const QString &table, const IndexDef &in)
{
    const GenerationBump bump(FGeneration);
    TableDef *t = ForDesign(table, kErrItemNotFound, in.foreign);
    if (in.name.trimmed().isEmpty())
        ThrowJet(3125, {in.name});
    if (in.fields.empty())
        ThrowJet(kErrNoFieldDefined);
    if (t->FindIndex(in.name))
        ThrowJet(kErrNameExists);
    IndexDef d = in;
    if (d.primary) {
        for (const IndexDef &o : t->indexes)
            if (o.primary)
                ThrowJet(kErrPrimaryKeyExists);
        d.unique = true;
        d.required = true;
    }
    QStringList cols;
    for (IndexFieldDef &f : d.fields) {
        const int ci = t->ColumnIndex(f.name);
        if (ci < 0)
            ThrowJet(kErrItemNotFound);
        f.name = t->columns[ci].name;
        cols << QuoteName(f.name) + (f.descending ? QStringLiteral(" DESC") : QString());
    }
    EnsureTables();
    // A storage keeps a relation's index with the relation itself
    // (ITableStorage::AddRelation), as Jet does.
    if (ITableStorage *storage = d.foreign ? nullptr : StorageOf(t))
        storage->AddIndex(*t, d);
    if (!t->virtualTable) {
        // SQLite's name of the index (an index renamed keeps its own).
        d.sqlName = t->name + QLatin1Char('$') + d.name;
        for (int n = 2;; ++n) {
            Statement taken(FConn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE"));
            BindText(taken, 1, d.sqlName);
            if (sqlite3_step(taken) != SQLITE_ROW)
                break;
            d.sqlName = QStringLiteral("%1$%2$%3").arg(t->name, d.name).arg(n);
        }
        FConn.Exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                       .arg(d.unique ? QStringLiteral("UNIQUE ") : QString(), QuoteName(d.sqlName), QuoteName(t->name),
                            cols.join(QStringLiteral(", "))));
    }
    WriteIndex(t->name, d);
    t->indexes.push_back(d);
}

void Catalog::DropIndex(const QString &table, const QString &name)
{
    const GenerationBump bump(FGeneration);
    const TableDef *found = FindTable(table);
    const IndexDef *index = found ? found->FindIndex(name) : nullptr;
    TableDef *t = ForDesign(table, kErrItemNotFound, index && index->foreign);
    // A unique index over exactly these fields.
    auto uniqueOver = [](const IndexDef &d, const QStringList &fields) {
        if (!(d.unique || d.primary) || d.fields.size() != size_t(fields.size()))
            return false;
        for (const IndexFieldDef &f : d.fields)
            if (!fields.contains(f.name, Qt::CaseInsensitive))
                return false;
        return true;
    };
    for (auto it = t->indexes.begin(); it != t->indexes.end(); ++it) {
        if (!SameName(it->name, name))
            continue;
        // An index a relation needs stays: its own on the foreign table, and
        // the only unique one over its primary fields.
        for (const RelationRec &r : FRelations) {
            if (SameName(r.foreignTable, t->name) && SameName(r.name, it->name))
                ThrowJet(kErrFieldInRelationship);
            if (!SameName(r.table, t->name) || (r.attributes & 2) || !uniqueOver(*it, r.fields))
                continue;
            int others = 0;
            for (const IndexDef &o : t->indexes)
                others += &o != &*it && uniqueOver(o, r.fields);
            if (others == 0)
                ThrowJet(kErrFieldInRelationship);
        }
        if (ITableStorage *storage = it->foreign ? nullptr : StorageOf(t))
            storage->DropIndex(*t, *it);
        if (!it->sqlName.isEmpty() && !it->sqlName.startsWith(QLatin1String("sqlite_autoindex")))
            FConn.Exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QuoteName(it->sqlName)));
        EnsureTables();
        sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_indexes WHERE tbl=?1 AND name=?2"));
        StmtUse use(s);
        BindText(s, 1, t->name);
        BindText(s, 2, it->name);
        FConn.Check(sqlite3_step(s));
        t->indexes.erase(it);
        return;
    }
    ThrowJet(kErrItemNotFound);
}

const QueryDefRec *Catalog::FindQuery(const QString &name) const
{
    for (const QueryDefRec &q : FQueries)
        if (SameName(q.name, name))
            return &q;
    return nullptr;
}

void Catalog::SaveQuery(const QueryDefRec &qIn)
{
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (FStorage)
        FStorage->Refuse(QStringLiteral("a query"));
    QueryDefRec q = qIn;
    q.lastUpdated = NowOle();
    if (q.dateCreated == 0)
        q.dateCreated = q.lastUpdated;
    EnsureTables();
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "INSERT OR REPLACE INTO __dao_queries(name, sql, datecreated, lastupdated) VALUES (?1, ?2, ?3, ?4)"));
    StmtUse use(s);
    BindText(s, 1, q.name);
    BindText(s, 2, q.sql);
    sqlite3_bind_double(s, 3, q.dateCreated);
    sqlite3_bind_double(s, 4, q.lastUpdated);
    FConn.Check(sqlite3_step(s));
    for (QueryDefRec &o : FQueries)
        if (SameName(o.name, q.name)) {
            o = q;
            return;
        }
    // In name order, as they load.
    auto at = std::find_if(FQueries.begin(), FQueries.end(),
                           [&](const QueryDefRec &o) { return o.name.compare(q.name, Qt::CaseInsensitive) > 0; });
    FQueries.insert(at, q);
}

void Catalog::DeleteQuery(const QString &name)
{
    if (!FindQuery(name))
        ThrowJet(kErrItemNotFound);
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (FStorage)
        FStorage->Refuse(QStringLiteral("a query"));
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_queries WHERE name=?1"));
    StmtUse use(s);
    BindText(s, 1, name);
    FConn.Check(sqlite3_step(s));
    for (auto it = FQueries.begin(); it != FQueries.end(); ++it)
        if (SameName(it->name, name)) {
            FQueries.erase(it);
            break;
        }
}

void Catalog::AddRelation(const RelationRec &r)
{
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    for (const RelationRec &o : FRelations)
        if (SameName(o.name, r.name))
            ThrowJet(kErrNameExists);
    if (!FindTable(r.table))
        ThrowJet(kErrObjectNotFound, {r.table});
    if (!FindTable(r.foreignTable))
        ThrowJet(kErrObjectNotFound, {r.foreignTable});
    // Jet keeps no integrity across databases.
    if (!(r.attributes & 2) && (FindTable(r.table)->linked || FindTable(r.foreignTable)->linked))
        ThrowJet(kErrInvalidOperation);
    if (ITableStorage *storage = FindTable(r.table)->virtualTable ? FStorage : nullptr)
        storage->AddRelation(r);
    EnsureTables();
    WriteRelation(r);
    FRelations.push_back(r);
    MarkForeignIndexes();
}

void Catalog::DeleteRelation(const QString &name)
{
    for (auto it = FRelations.begin(); it != FRelations.end(); ++it)
        if (SameName(it->name, name)) {
            if (FConn.ReadOnly())
                ThrowJet(kErrReadOnlyObject);
            if (const TableDef *t = FindTable(it->table); t && t->virtualTable && FStorage)
                FStorage->DeleteRelation(*it);
            sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_relations WHERE name=?1"));
            StmtUse use(s);
            BindText(s, 1, name);
            FConn.Check(sqlite3_step(s));
            FRelations.erase(it);
            return;
        }
    ThrowJet(kErrItemNotFound);
}

std::vector<Catalog::PropertyRec> Catalog::Properties(const QString &owner) const
{
    std::vector<PropertyRec> out;
    Statement probe(FConn, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='__dao_properties'"));
    if (sqlite3_step(probe) != SQLITE_ROW)
        return out;
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "SELECT name, type, value FROM __dao_properties WHERE owner=?1 ORDER BY rowid"));
    StmtUse use(s);
    BindText(s, 1, owner);
    while (sqlite3_step(s) == SQLITE_ROW) {
        PropertyRec p;
        p.name = Text(s, 0);
        p.type = static_cast<int16_t>(sqlite3_column_int(s, 1));
        p.value = ReadValue(s, 2, p.type);
        out.push_back(p);
    }
    return out;
}

void Catalog::SetProperty(const QString &owner, const PropertyRec &p)
{
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (FStorage)
        FStorage->Refuse(QStringLiteral("a property"));
    EnsureTables();
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral(
        "INSERT OR REPLACE INTO __dao_properties(owner, name, type, value) VALUES (?1, ?2, ?3, ?4)"));
    StmtUse use(s);
    BindText(s, 1, owner);
    BindText(s, 2, p.name);
    sqlite3_bind_int(s, 3, p.type);
    BindValue(s, 4, p.value);
    FConn.Check(sqlite3_step(s));
}

void Catalog::DeleteProperty(const QString &owner, const QString &name)
{
    if (FConn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    if (FStorage)
        FStorage->Refuse(QStringLiteral("a property"));
    EnsureTables();
    sqlite3_stmt *s = FConn.Prepare(QStringLiteral("DELETE FROM __dao_properties WHERE owner=?1 AND name=?2"));
    StmtUse use(s);
    BindText(s, 1, owner);
    BindText(s, 2, name);
    FConn.Check(sqlite3_step(s));
}

}  // namespace daoengine
