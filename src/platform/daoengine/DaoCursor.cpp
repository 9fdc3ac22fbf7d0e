// Cursor (see DaoCursor.h for the position and edit state machines).
#include "platform/daoengine/DaoCursor.h"

#include "platform/daoengine/DaoCursorShape.h"
#include "platform/daoengine/DaoInterfaces.h"

#include <sqlite3.h>

#include <atomic>

namespace daoengine {

namespace {

QString FoldName(const QString &n)
{
    return n.toCaseFolded();
}

uint32_t NewFamily()
{
    static std::atomic<uint32_t> next{1};
    return next++;
}

}  // namespace

// The next AutoNumber: after the last given (and the greatest held).
QString NextAutoNumberSql(const TableDef *t, const QString &quoted)
{
    if (t && t->linked)
        return QStringLiteral("SELECT dao_link_next_autonumber(?1)");
    if (t && t->virtualTable)
        return QStringLiteral("SELECT jet_next_autonumber(?1)");
    if (!t || t->autoNumberIsRowid || t->AutoColumn() < 0)
        return QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name=?1), 0), "
                              "coalesce((SELECT max(_rowid_) FROM %1), 0)) + 1")
            .arg(quoted);
    return QStringLiteral("SELECT max(coalesce((SELECT seq FROM __dao_autonumbers WHERE tbl=?1), 0), "
                          "coalesce((SELECT max(%2) FROM %1), 0)) + 1")
        .arg(quoted, QuoteName(t->columns[size_t(t->AutoColumn())].name));
}

namespace {

// The shape of the table `name` as the catalogue describes it now; for a
// table no longer there (t null), the texts by the name alone, not kept,
// so SQLite reports the table missing as before.
std::shared_ptr<TableShape> ShapeOf(DbState &db, const QString &name, const TableDef *t)
{
    const uint64_t generation = db.catalog->Generation();
    if (db.tableShapesGeneration != generation) {
        db.tableShapes.clear();
        db.tableShapesGeneration = generation;
    }
    if (t) {
        auto it = db.tableShapes.constFind(t->name);
        if (it != db.tableShapes.constEnd())
            return it.value();
    }
    auto sh = std::make_shared<TableShape>();
    sh->quoted = QuoteName(t ? t->name : name);
    QStringList cols;
    const size_t columns = t ? t->columns.size() : 0;
    for (size_t i = 0; i < columns; ++i) {
        Cursor::FieldInfo f;
        f.name = t->columns[i].name;
        f.def = t->columns[i];
        f.tableColumn = int(i);
        f.sourceTable = t->name;
        f.sourceField = f.name;
        sh->fieldByName.insert(FoldName(f.name), int(i));
        sh->fieldExact.insert(f.name, int(i));
        sh->fields.push_back(f);
        cols << QuoteName(f.name);
    }
    sh->fetchAll = QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?1").arg(cols.join(QStringLiteral(", ")), sh->quoted);
    sh->firstRow = QStringLiteral("SELECT _rowid_ FROM %1 ORDER BY _rowid_ LIMIT 1").arg(sh->quoted);
    sh->rowExists = QStringLiteral("SELECT 1 FROM %1 WHERE _rowid_=?1").arg(sh->quoted);
    sh->anyRow = QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(sh->quoted);
    sh->count = QStringLiteral("SELECT count(*) FROM %1").arg(sh->quoted);
    sh->nextAuto = NextAutoNumberSql(t, sh->quoted);
    sh->deleteRow = QStringLiteral("DELETE FROM %1 WHERE _rowid_=?1").arg(sh->quoted);
    if (t)
        for (const RelationRec &r : db.catalog->Relations())
            sh->cascades = sh->cascades
                           || ((r.attributes & (dao::dbRelationDeleteCascade | dao::dbRelationUpdateCascade))
                               && r.table.compare(t->name, Qt::CaseInsensitive) == 0);
    if (t)
        db.tableShapes.insert(t->name, sh);
    return sh;
}

}  // namespace

// ---------------------------------------------------------------- opening

void Cursor::Uses::Add(DbState &d, const QString &table)
{
    if (tables.contains(table, Qt::CaseInsensitive))
        return;
    db = &d;
    tables << table;
    d.catalog->UseTable(table);
}

void Cursor::Uses::Take()
{
    for (const QString &t : tables)
        db->catalog->UseTable(t);
}

void Cursor::Uses::Drop() noexcept
{
    for (const QString &t : tables)
        db->catalog->ReleaseTable(t);
    tables.clear();
}

std::unique_ptr<Cursor> Cursor::OpenTable(const DbStatePtr &db, const QString &table, Kind kind, bool readOnly)
{
    db->CheckOpen();
    TableDef *t = db->catalog->FindTable(table);
    if (!t)
        ThrowJet(kErrInputTableNotFound, {table});
    if (kind == Kind::Snapshot)
        return OpenQuery(db, QStringLiteral("SELECT * FROM %1").arg(QuoteName(t->name)), t->name, kind, true);
    std::unique_ptr<Cursor> c(new Cursor);
    c->FDb = db;
    c->FFamily = NewFamily();
    c->FKind = kind;
    c->FName = t->name;
    c->FTableName = t->name;
    c->FUses.Add(*db, t->name);
    c->FStamp = db->conn.TableStamp(t->name);
    c->FWholeTable = true;
    c->FReadOnly = readOnly || db->conn.ReadOnly();
    const TableShape &shape = c->Shape();
    c->FFields = shape.fields;
    c->FFieldByName = shape.fieldByName;
    c->FFieldExact = shape.fieldExact;
    if (kind == Kind::Dynaset) {
        c->ReloadKeys();
        c->FAt = c->FKeys.empty() ? At::EOF_ : At::Row;
        c->FPos = c->FKeys.empty() ? 0 : 0;
        if (!c->FKeys.empty()) {
            c->FRowid = c->FKeys[0];
            c->FVisited = 1;
        }
    } else {
        // The key list is read when a move first needs it; the first row
        // is current at once.
        sqlite3_stmt *s = db->conn.Prepare(shape.firstRow);
        StmtUse use(s);
        if (StepStatement(s) == SQLITE_ROW) {
            c->FAt = At::Row;
            c->FRowid = sqlite3_column_int64(s, 0);
            c->FPos = -2;
        } else {
            c->FAt = At::EOF_;
            c->FPos = 0;
        }
    }
    return c;
}

// `sql` with the refinements wrapped around it, innermost first.
QString Refine(QString sql, const std::vector<Cursor::Refinement> &refinements)
{
    int n = 0;
    for (const Cursor::Refinement &r : refinements) {
        sql = QStringLiteral("SELECT * FROM (%1) AS __dao_source%2").arg(sql).arg(++n);
        if (!r.where.trimmed().isEmpty())
            sql += QStringLiteral(" WHERE (%1)").arg(r.where);
        if (!r.orderBy.trimmed().isEmpty())
            sql += QStringLiteral(" ORDER BY %1").arg(r.orderBy);
    }
    return sql;
}

std::unique_ptr<Cursor> Cursor::Refined(const Refinement &r, Kind kind, bool readOnly) const
{
    CheckOpen();
    if (FSql.isEmpty() && FTableName.isEmpty())
        ThrowJet(kErrNotSupported);  // rows given have no SQL to refine
    std::vector<Refinement> refinements = FRefinements;
    refinements.push_back(r);
    const QString sql = FSql.isEmpty() ? QStringLiteral("SELECT * FROM %1").arg(QuoteName(FTableName)) : FSql;
    return OpenQuery(FDb, sql, FName, kind, readOnly || FDb->conn.ReadOnly(), FParams, refinements, FColumnTypes);
}

std::unique_ptr<Cursor> Cursor::OpenQuery(const DbStatePtr &db, const QString &sql, const QString &name, Kind kind,
                                          bool readOnly, const std::vector<Variant> &params,
                                          const std::vector<Refinement> &refinements,
                                          const std::vector<int16_t> &columnTypes)
{
    db->CheckOpen();
    std::unique_ptr<Cursor> c(new Cursor);
    c->FDb = db;
    c->FFamily = NewFamily();
    c->FKind = kind;
    c->FName = name;
    c->FSql = sql;
    c->FParams = params;
    c->FColumnTypes = columnTypes;
    c->FRefinements = refinements;
    c->FReadOnly = true;
    Statement s(db->conn, Refine(sql, refinements));
    const int n = sqlite3_column_count(s);
    if (n == 0)
        ThrowJet(kErrInvalidOperation);
    QString originTable;
    bool oneTable = true;
    for (int i = 0; i < n; ++i) {
        FieldInfo f;
        f.name = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(s, i)));
        const char *tbl = sqlite3_column_table_name(s, i);
        const char *col = sqlite3_column_origin_name(s, i);
        if (tbl && col) {
            f.sourceTable = QString::fromUtf8(tbl);
            f.sourceField = QString::fromUtf8(col);
            if (originTable.isEmpty())
                originTable = f.sourceTable;
            else if (originTable.compare(f.sourceTable, Qt::CaseInsensitive) != 0)
                oneTable = false;
        } else {
            oneTable = false;
        }
        const TableDef *t = f.sourceTable.isEmpty() ? nullptr : db->catalog->FindTable(f.sourceTable);
        if (t)
            c->FUses.Add(*db, t->name);
        const int ci = t ? t->ColumnIndex(f.sourceField) : -1;
        if (ci >= 0) {
            f.def = t->columns[ci];
            f.def.name = f.name;
            f.tableColumn = ci;
        } else {
            const char *decl = sqlite3_column_decltype(s, i);
            f.def.name = f.name;
            f.def.type = decl ? TypeOfDeclared(QString::fromUtf8(decl)) : 0;
            if (columnTypes.size() == size_t(n) && columnTypes[size_t(i)] != 0) {
                f.def.type = columnTypes[size_t(i)];
                f.computed = true;
            }
            f.def.size = DefaultSizeOf(f.def.type);
        }
        if (!c->FFieldByName.contains(FoldName(f.name))) {
            c->FFieldByName.insert(FoldName(f.name), i);
            c->FFieldExact.insert(f.name, i);
        }
        c->FFields.push_back(f);
    }
    for (size_t i = 0; i < params.size(); ++i)
        BindValue(s, int(i + 1), params[i]);

    // A dynaset of one table's columns reads its rows live by rowid.
    // (Grouped, distinct and combined rows are not rows of the table.)
    const QString trimmed = sql.trimmed();
    const QString upper = trimmed.toUpper();
    const bool grouped = upper.contains(QLatin1String(" GROUP BY ")) || upper.contains(QLatin1String(" HAVING "))
                         || upper.contains(QLatin1String(" UNION ")) || upper.contains(QLatin1String("DISTINCT"));
    if (kind == Kind::Dynaset && oneTable && !grouped && db->catalog->FindTable(originTable)
        && trimmed.startsWith(QLatin1String("SELECT "), Qt::CaseInsensitive)) {
        // The rows' rowids; a subquery's rows have none (Null), and such a
        // dynaset holds its rows as a snapshot does.
        QString keySql = QStringLiteral("SELECT _rowid_ AS __dao_rowid, ") + trimmed.mid(7);
        if (!refinements.empty())
            keySql = QStringLiteral("SELECT __dao_rowid FROM (%1)").arg(Refine(keySql, refinements));
        sqlite3_stmt *ks = nullptr;
        bool rowids = sqlite3_prepare16_v2(db->conn.Handle(), keySql.utf16(), int(keySql.size() * 2), &ks, nullptr)
                      == SQLITE_OK;
        if (rowids) {
            for (size_t i = 0; i < params.size(); ++i)
                BindValue(ks, int(i + 1), params[i]);
            int rc = SQLITE_DONE;
            while (rowids && (rc = StepStatement(ks)) == SQLITE_ROW) {
                rowids = sqlite3_column_type(ks, 0) != SQLITE_NULL;
                c->FKeys.push_back(sqlite3_column_int64(ks, 0));
            }
            if (rowids && rc != SQLITE_DONE) {
                sqlite3_finalize(ks);
                db->conn.ThrowSqlite(rc);
            }
        }
        sqlite3_finalize(ks);
        if (rowids) {
            c->FTableName = db->catalog->FindTable(originTable)->name;
            c->FStamp = db->conn.TableStamp(c->FTableName);
            c->FReadOnly = readOnly || db->conn.ReadOnly();
            c->FKeysLoaded = true;
            if (!c->FKeys.empty()) {
                c->FAt = At::Row;
                c->FPos = 0;
                c->FRowid = c->FKeys[0];
                c->FVisited = 1;
            } else {
                c->FAt = At::EOF_;
                c->FPos = 0;
            }
            return c;
        }
        c->FKeys.clear();
    }
    int rc;
    while ((rc = StepStatement(s)) == SQLITE_ROW) {
        std::vector<Variant> row(n);
        for (int i = 0; i < n; ++i) {
            const FieldInfo &f = c->FFields[size_t(i)];
            row[i] = f.computed ? ReadComputedValue(s, i, f.def.type) : ReadValue(s, i, f.def.type);
        }
        c->FRows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        db->conn.ThrowSqlite(rc);
    // Columns of expressions take the kind of their first value.
    for (int i = 0; i < n; ++i) {
        ColumnDef &d = c->FFields[i].def;
        if (d.type != 0)
            continue;
        for (const auto &row : c->FRows) {
            const uint16_t vt = row[i].Type();
            if (vt == VT_NULL)
                continue;
            d.type = vt == VT_I4 ? dao::dbLong
                     : vt == VT_I8 ? dao::dbBigInt
                     : vt == VT_R8 ? dao::dbDouble
                     : vt == VT_BYTEARRAY ? dao::dbLongBinary
                                          : dao::dbText;
            d.size = DefaultSizeOf(d.type);
            break;
        }
    }
    // A dynaset over joined tables writes the tables whose keys it holds.
    if (kind == Kind::Dynaset && !grouped && !readOnly && !db->conn.ReadOnly()) {
        c->FindBases();
        c->FReadOnly = !c->JoinMode();
        for (size_t i = 0; c->JoinMode() && i < c->FRows.size(); ++i)
            c->FRowIds.push_back(c->FNextRowId++);
    }
    c->FAt = c->FRows.empty() ? At::EOF_ : At::Row;
    c->FPos = 0;
    c->FVisited = c->FRows.empty() ? 0 : 1;
    return c;
}

std::unique_ptr<Cursor> Cursor::OfRows(const DbStatePtr &db, const QString &name, std::vector<FieldInfo> fields,
                                       std::vector<std::vector<Variant>> rows)
{
    db->CheckOpen();
    std::unique_ptr<Cursor> c(new Cursor);
    c->FDb = db;
    c->FFamily = NewFamily();
    c->FKind = Kind::Snapshot;
    c->FName = name;
    c->FReadOnly = true;
    for (size_t i = 0; i < fields.size(); ++i)
        if (!c->FFieldByName.contains(FoldName(fields[i].name))) {
            c->FFieldByName.insert(FoldName(fields[i].name), int(i));
            c->FFieldExact.insert(fields[i].name, int(i));
        }
    c->FFields = std::move(fields);
    c->FRows = std::move(rows);
    c->FAt = c->FRows.empty() ? At::EOF_ : At::Row;
    c->FPos = 0;
    c->FVisited = c->FRows.empty() ? 0 : 1;
    return c;
}

std::unique_ptr<Cursor> Cursor::Clone() const
{
    std::unique_ptr<Cursor> c(new Cursor(*this));
    c->FEditMode = 0;
    c->FEdit.clear();
    c->FEditSet.clear();
    c->FNoMatch = false;
    c->FLastModified.clear();
    // A clone starts without a current row.
    c->FAt = At::BOF;
    c->FPos = -1;
    return c;
}

void Cursor::CheckOpen() const
{
    FDb->CheckOpen();
}

TableDef *Cursor::FindTbl() const
{
    const uint64_t generation = FDb->catalog->Generation();
    if (FTblGeneration != generation) {
        FTbl = FDb->catalog->FindTable(FTableName);
        FTblGeneration = generation;
    }
    return FTbl;
}

TableDef *Cursor::Tbl() const
{
    TableDef *t = FindTbl();
    if (!t)
        ThrowJet(kErrObjectInvalid);
    return t;
}

TableShape &Cursor::Shape() const
{
    const uint64_t generation = FDb->catalog->Generation();
    if (!FShape || FShapeGeneration != generation) {
        FShape = ShapeOf(*FDb, FTableName, FindTbl());
        FShapeGeneration = generation;
    }
    return *FShape;
}

bool Cursor::WholeTable() const
{
    const TableDef *t = FindTbl();
    return FWholeTable && t && t->columns.size() == FFields.size();
}

const TableDef *Cursor::Table() const
{
    return KeyMode() ? FDb->catalog->FindTable(FTableName) : nullptr;
}

int Cursor::FieldIndex(const Variant &item) const
{
    if (item.Type() == VT_BSTR) {
        const QString &name = item.RawString();
        NameSlot &slot = FNameSlots[(reinterpret_cast<uintptr_t>(name.constData()) >> 4) % kNameSlots];
        if (slot.index >= 0 && slot.name.constData() == name.constData() && slot.name.size() == name.size())
            return slot.index;
        auto exact = FFieldExact.constFind(name);
        int index;
        if (exact != FFieldExact.constEnd()) {
            index = exact.value();
        } else {
            auto it = FFieldByName.constFind(FoldName(name));
            if (it == FFieldByName.constEnd())
                ThrowJet(kErrItemNotFound);
            index = it.value();
        }
        if (!name.isEmpty())
            slot = {name, index};
        return index;
    }
    int64_t n;
    try {
        n = item.ToInt64();
    } catch (const EVariantError &) {
        ThrowJet(kErrItemNotFound);
    }
    if (n < 0 || n >= int64_t(FFields.size()))
        ThrowJet(kErrItemNotFound);
    return int(n);
}

// ------------------------------------------------------------- fields

int Cursor::FieldIndexOf(const QString &name) const
{
    auto it = FFieldByName.constFind(FoldName(name));
    return it == FFieldByName.constEnd() ? -1 : it.value();
}

}  // namespace daoengine
