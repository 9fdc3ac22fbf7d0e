// Cursor (see DaoCursor.h for the position and edit state machines).
#include "platform/daoengine/DaoCursor.h"

#include "platform/daoengine/DaoCursorShape.h"

#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/DaoRules.h"
#include "platform/daoengine/JetSql.h"


#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace daoengine {

namespace {

QString FoldName(const QString &n)
{
    return n.toCaseFolded();
}

constexpr int kBookmarkSize = 12;  // see MakeBookmark

uint32_t NewFamily()
{
    static std::atomic<uint32_t> next{1};
    return next++;
}

int64_t BookmarkKey(const QByteArray &b, uint32_t family)
{
    uint32_t of = 0;
    if (b.size() != kBookmarkSize || (std::memcpy(&of, b.constData() + 8, 4), of != family))
        ThrowJet(kErrNotValidBookmark);
    int64_t v = 0;
    std::memcpy(&v, b.constData(), 8);
    return v;
}

// The condition of a Seek on the first `n` fields of `idx` against the
// parameters ?1..?n, in the index's order: a descending field flips the
// operator.
QString SeekWhere(const IndexDef &idx, const QString &cmp, size_t n)
{
    auto col = [&](size_t i) { return QuoteName(idx.fields[i].name); };
    if (cmp == QLatin1String("=")) {
        QStringList parts;
        for (size_t i = 0; i < n; ++i)
            parts << QStringLiteral("%1 IS ?%2").arg(col(i)).arg(i + 1);
        return parts.join(QStringLiteral(" AND "));
    }
    auto flip = [](const QString &o) {
        if (o == QLatin1String(">"))
            return QStringLiteral("<");
        if (o == QLatin1String(">="))
            return QStringLiteral("<=");
        if (o == QLatin1String("<"))
            return QStringLiteral(">");
        return QStringLiteral(">=");
    };
    bool uniform = true;
    for (size_t i = 1; i < n; ++i)
        uniform = uniform && idx.fields[i].descending == idx.fields[0].descending;
    if (uniform) {
        QStringList l, r;
        for (size_t i = 0; i < n; ++i) {
            l << col(i);
            r << QStringLiteral("?%1").arg(i + 1);
        }
        const QString o = idx.fields[0].descending ? flip(cmp) : cmp;
        return n == 1 ? QStringLiteral("%1 %2 %3").arg(l[0], o, r[0])
                      : QStringLiteral("(%1) %2 (%3)").arg(l.join(QStringLiteral(", ")), o, r.join(QStringLiteral(", ")));
    }
    const bool orEqual = cmp.endsWith(QLatin1Char('='));
    const QString strict = orEqual ? cmp.left(1) : cmp;
    QStringList alts;
    for (size_t i = 0; i < n; ++i) {
        QStringList conj;
        for (size_t j = 0; j < i; ++j)
            conj << QStringLiteral("%1 = ?%2").arg(col(j)).arg(j + 1);
        const QString o = idx.fields[i].descending ? flip(strict) : strict;
        conj << QStringLiteral("%1 %2 ?%3").arg(col(i), o).arg(i + 1);
        alts << QLatin1Char('(') + conj.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    if (orEqual) {
        QStringList conj;
        for (size_t j = 0; j < n; ++j)
            conj << QStringLiteral("%1 = ?%2").arg(col(j)).arg(j + 1);
        alts << QLatin1Char('(') + conj.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return alts.join(QStringLiteral(" OR "));
}

bool IsOmitted(const Variant &v)
{
    return v.Type() == VT_ERROR && v.RawError() == DISP_E_PARAMNOTFOUND;
}

}  // namespace

QByteArray MakeBookmark(int64_t key, uint32_t family)
{
    QByteArray b(kBookmarkSize, Qt::Uninitialized);
    std::memcpy(b.data(), &key, 8);
    std::memcpy(b.data() + 8, &family, 4);
    return b;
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
    // The next AutoNumber: after the last given (and the greatest held).
    if (t && t->virtualTable)
        sh->nextAuto = QStringLiteral("SELECT jet_next_autonumber(?1)");
    else if (!t || t->autoNumberIsRowid || t->AutoColumn() < 0)
        sh->nextAuto = QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name=?1), 0), "
                                      "coalesce((SELECT max(_rowid_) FROM %1), 0)) + 1")
                           .arg(sh->quoted);
    else
        sh->nextAuto = QStringLiteral("SELECT max(coalesce((SELECT seq FROM __dao_autonumbers WHERE tbl=?1), 0), "
                                      "coalesce((SELECT max(%2) FROM %1), 0)) + 1")
                           .arg(sh->quoted, QuoteName(t->columns[size_t(t->AutoColumn())].name));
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

// ------------------------------------------------------------- key lists

int Cursor::FieldIndexOf(const QString &name) const
{
    auto it = FFieldByName.constFind(FoldName(name));
    return it == FFieldByName.constEnd() ? -1 : it.value();
}

const IndexDef *Cursor::Idx() const
{
    if (FIndexName.isEmpty())
        return nullptr;
    const IndexDef *idx = Tbl()->FindIndex(FIndexName);
    if (!idx)
        ThrowJet(kErrNotAnIndex, {FIndexName});
    return idx;
}

QString Cursor::OrderBy(bool reverse) const
{
    QStringList parts;
    if (const IndexDef *idx = Idx())
        for (const IndexFieldDef &f : idx->fields)
            parts << QuoteName(f.name) + ((f.descending != reverse) ? QStringLiteral(" DESC") : QString());
    parts << (reverse ? QStringLiteral("_rowid_ DESC") : QStringLiteral("_rowid_"));
    return parts.join(QStringLiteral(", "));
}

void Cursor::ReloadKeys()
{
    FKeys.clear();
    FKeyPos.clear();
    FKeyPosValid = false;
    TableShape &shape = Shape();
    auto sql = shape.keyLists.constFind(FIndexName);
    if (sql == shape.keyLists.constEnd())
        sql = shape.keyLists.insert(FIndexName,
                                    QStringLiteral("SELECT _rowid_ FROM %1 ORDER BY %2").arg(shape.quoted, OrderBy(false)));
    sqlite3_stmt *s = FDb->conn.Prepare(sql.value());
    StmtUse use(s);
    int rc;
    while ((rc = StepStatement(s)) == SQLITE_ROW)
        FKeys.push_back(sqlite3_column_int64(s, 0));
    FDb->conn.Check(rc);
    FKeysLoaded = true;
    FKeysVersion = Version();
}

void Cursor::EnsureKeys()
{
    CheckOpen();
    if (!KeyMode())
        return;
    if (FKind == Kind::Table && (!FKeysLoaded || FKeysVersion != Version())) {
        const int64_t oldPos = FPos;
        // A list read in the current order is kept in case the current row
        // went with this change (see PlaceOfGone); one kept before and not
        // yet used still holds it.
        if (FAt == At::Row && FKeysLoaded && FGoneKeys.empty()) {
            FGoneKeys = std::move(FKeys);
            FGonePos = oldPos;
        }
        ReloadKeys();
        if (FAt == At::Deleted)
            FPos = std::clamp<int64_t>(oldPos, 0, int64_t(FKeys.size()));
        else if (FAt == At::EOF_)
            FPos = int64_t(FKeys.size());
        else if (FAt == At::BOF)
            FPos = -1;
        else
            FPos = -2;  // looked up from FRowid when needed
    }
}

int64_t Cursor::Count() const
{
    return KeyMode() ? int64_t(FKeys.size()) : int64_t(FRows.size());
}

int64_t Cursor::CurrentPos()
{
    EnsureKeys();
    if (FAt != At::Row || !KeyMode())
        return FPos;
    if (FPos >= 0 && FPos < int64_t(FKeys.size()) && FKeys[FPos] == FRowid)
        return FPos;
    if (!FKeyPosValid) {
        FKeyPos.clear();
        FKeyPos.reserve(qsizetype(FKeys.size()));
        for (size_t i = 0; i < FKeys.size(); ++i)
            FKeyPos.insert(FKeys[i], int64_t(i));
        FKeyPosValid = true;
    }
    auto it = FKeyPos.constFind(FRowid);
    if (it != FKeyPos.constEnd()) {
        FPos = it.value();
    } else {
        // Deleted by someone else: the same state as a Delete of our own.
        FAt = At::Deleted;
        FPos = PlaceOfGone();
    }
    std::vector<int64_t>().swap(FGoneKeys);
    return FPos;
}

// The position in the key list of the first row that followed the
// current row, which is no longer in the list: the first row after it in
// the list read before it went that is still there; without such a list,
// in rowid order its place by rowid.
int64_t Cursor::PlaceOfGone() const
{
    const int64_t n = int64_t(FGoneKeys.size());
    int64_t i = FGonePos;
    if (i < 0 || i >= n || FGoneKeys[i] != FRowid)
        i = std::find(FGoneKeys.begin(), FGoneKeys.end(), FRowid) - FGoneKeys.begin();
    if (i < n) {
        for (++i; i < n; ++i) {
            auto it = FKeyPos.constFind(FGoneKeys[i]);
            if (it != FKeyPos.constEnd())
                return it.value();
        }
        return int64_t(FKeys.size());
    }
    if (FIndexName.isEmpty())
        return std::lower_bound(FKeys.begin(), FKeys.end(), FRowid) - FKeys.begin();
    // In index order: the first row after the gone row's key (and rowid),
    // when Seek or a bookmark told that key.
    const IndexDef *idx = Idx();
    if (!idx || FCurKeyRowid != FRowid || FCurKey.size() != idx->fields.size())
        return 0;
    const size_t fields = FCurKey.size();
    QString eq;
    for (size_t k = 0; k < fields; ++k)
        eq += QStringLiteral("%1 IS ?%2 AND ").arg(QuoteName(idx->fields[k].name)).arg(k + 1);
    const QString sql = QStringLiteral("SELECT _rowid_ FROM %1 WHERE (%2) OR (%3_rowid_ > ?%4) ORDER BY %5 LIMIT 1")
                            .arg(QuoteName(FTableName), SeekWhere(*idx, QStringLiteral(">"), fields), eq)
                            .arg(fields + 1)
                            .arg(OrderBy(false));
    Statement s(FDb->conn, sql);
    for (size_t k = 0; k < fields; ++k)
        BindValue(s, int(k + 1), FCurKey[k]);
    sqlite3_bind_int64(s, int(fields + 1), FRowid);
    if (StepStatement(s) != SQLITE_ROW)
        return int64_t(FKeys.size());
    auto it = FKeyPos.constFind(sqlite3_column_int64(s, 0));
    return it == FKeyPos.constEnd() ? int64_t(FKeys.size()) : it.value();
}

void Cursor::KeepCurrentKey(sqlite3_stmt *s, int firstColumn, int count)
{
    const int n = count >= 0 ? count : sqlite3_column_count(s) - firstColumn;
    FCurKey.resize(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        FCurKey[size_t(i)] = ReadValue(s, firstColumn + i, 0);
    FCurKeyRowid = FRowid;
}

void Cursor::TouchWritten()
{
    if (!FStamp || Shape().cascades)
        FDb->conn.Touch();
    else
        FDb->conn.TouchTable(FStamp);
}

void Cursor::KeepRow(std::vector<Variant> row, int64_t rowid)
{
    FRow = std::move(row);
    FRowRowid = rowid;
    FRowVersion = Version();
}

bool Cursor::RowKept(int64_t rowid) const
{
    return FRowRowid == rowid && FRowVersion == Version() && FRow.size() == FFields.size();
}

void Cursor::GoTo(int64_t pos)
{
    DiscardEdit();
    if (!FGoneKeys.empty())
        std::vector<int64_t>().swap(FGoneKeys);
    const int64_t n = Count();
    if (pos < 0) {
        FAt = At::BOF;
        FPos = -1;
    } else if (pos >= n) {
        FAt = At::EOF_;
        FPos = n;
        if (FKind != Kind::Table)
            FVisited = n;
    } else {
        FAt = At::Row;
        FPos = pos;
        if (KeyMode())
            FRowid = FKeys[pos];
        FVisited = std::max(FVisited, pos + 1);
    }
}

bool Cursor::IsEmpty()
{
    CheckOpen();
    if (FKind != Kind::Table)
        return Count() == 0;
    if (FKeysLoaded && FKeysVersion == Version())
        return FKeys.empty();
    sqlite3_stmt *s = FDb->conn.Prepare(Shape().anyRow);
    StmtUse use(s);
    return StepStatement(s) != SQLITE_ROW;
}

// Neither needs the key list: a current (or just deleted) row means
// neither BOF nor EOF.
bool Cursor::IsBOF()
{
    CheckOpen();
    if (FAt == At::Row || FAt == At::Deleted)
        return false;
    return FAt == At::BOF || IsEmpty();
}

bool Cursor::IsEOF()
{
    CheckOpen();
    if (FAt == At::Row || FAt == At::Deleted)
        return false;
    return FAt == At::EOF_ || IsEmpty();
}

void Cursor::MoveFirst()
{
    EnsureKeys();
    if (Count() == 0)
        ThrowJet(kErrNoCurrentRecord);
    GoTo(0);
}

void Cursor::MoveLast()
{
    EnsureKeys();
    if (Count() == 0)
        ThrowJet(kErrNoCurrentRecord);
    GoTo(Count() - 1);
    FVisited = Count();
}

void Cursor::MoveNext()
{
    const int64_t pos = CurrentPos();
    if (FAt == At::EOF_ || Count() == 0)
        ThrowJet(kErrNoCurrentRecord);
    GoTo(FAt == At::Deleted ? pos : pos + 1);
}

void Cursor::MovePrevious()
{
    const int64_t pos = CurrentPos();
    if (FAt == At::BOF || Count() == 0)
        ThrowJet(kErrNoCurrentRecord);
    GoTo(pos - 1);
}

void Cursor::Move(int32_t rows)
{
    const int64_t pos = CurrentPos();
    if (rows == 0) {
        RequireCurrent();
        return;
    }
    if (FAt != At::Row && !(FAt == At::Deleted))
        ThrowJet(kErrNoCurrentRecord);
    GoTo(FAt == At::Deleted && rows > 0 ? pos + rows - 1 : pos + rows);
}

int32_t Cursor::RecordCount()
{
    CheckOpen();
    if (FKind != Kind::Table)
        return int32_t(std::min<int64_t>(FVisited, Count()));
    if (FCountCache < 0 || FCountVersion != Version()) {
        sqlite3_stmt *s = FDb->conn.Prepare(Shape().count);
        StmtUse use(s);
        FDb->conn.Check(StepStatement(s));
        FCountCache = sqlite3_column_int64(s, 0);
        FCountVersion = Version();
    }
    return int32_t(FCountCache);
}

int32_t Cursor::AbsolutePosition()
{
    if (FKind == Kind::Table)
        ThrowJet(kErrNotSupported);
    const int64_t pos = CurrentPos();
    return FAt == At::Row ? int32_t(pos) : -1;
}

void Cursor::SetAbsolutePosition(int32_t pos)
{
    if (FKind == Kind::Table)
        ThrowJet(kErrNotSupported);
    EnsureKeys();
    if (pos < 0 || pos >= Count())
        ThrowJet(kErrInvalidArgument);
    GoTo(pos);
}

float Cursor::PercentPosition()
{
    const int64_t pos = CurrentPos();
    const int64_t n = Count();
    if (FAt != At::Row || n == 0)
        return 0;
    return n == 1 ? 0.f : float(pos) * 100.f / float(n - 1);
}

void Cursor::SetPercentPosition(float pct)
{
    EnsureKeys();
    if (pct < 0 || pct > 100)
        ThrowJet(kErrInvalidArgument);
    if (Count() == 0)
        ThrowJet(kErrNoCurrentRecord);
    GoTo(int64_t(float(Count() - 1) * pct / 100.f + 0.5f));
}

QByteArray Cursor::Bookmark()
{
    CheckOpen();
    if (FAt != At::Row)
        ThrowJet(kErrNoCurrentRecord);
    return MakeBookmark(KeyMode() ? FRowid : FRowIds.empty() ? FPos : FRowIds[size_t(FPos)], FFamily);
}

void Cursor::SetBookmark(const QByteArray &b)
{
    CheckOpen();
    const int64_t v = BookmarkKey(b, FFamily);
    if (!KeyMode()) {
        int64_t pos = v;
        if (!FRowIds.empty()) {
            const auto it = std::find(FRowIds.begin(), FRowIds.end(), v);
            pos = it == FRowIds.end() ? -1 : int64_t(it - FRowIds.begin());
        }
        if (pos < 0 || pos >= int64_t(FRows.size()))
            ThrowJet(kErrNotValidBookmark);
        GoTo(pos);
        return;
    }
    if (FKind == Kind::Table && RowKept(v) && WholeTable()) {
        // The row just written or read through this cursor, unchanged
        // since: it exists, and its key in the index is in hand.
        DiscardEdit();
        FAt = At::Row;
        FRowid = v;
        FPos = -2;
        if (!FKeysLoaded) {
            FCurKey.clear();
            if (const IndexDef *idx = Idx())
                for (const IndexFieldDef &f : idx->fields) {
                    const int ci = FieldIndexOf(f.name);
                    FCurKey.push_back(ci >= 0 ? FRow[size_t(ci)] : Variant::Null());
                }
            FCurKeyRowid = FRowid;
        }
        return;
    }
    if (FKind == Kind::Table) {
        // With an index, the row's key in it comes along (see PlaceOfGone).
        TableShape &shape = Shape();
        QString sql = shape.rowExists;
        if (const IndexDef *idx = Idx()) {
            const QString key = FIndexName + QChar(2);
            auto it = shape.seeks.constFind(key);
            if (it == shape.seeks.constEnd()) {
                QString cols;
                for (const IndexFieldDef &f : idx->fields)
                    cols += QStringLiteral(", ") + QuoteName(f.name);
                it = shape.seeks.insert(key, QStringLiteral("SELECT 1%1 FROM %2 WHERE _rowid_=?1").arg(cols, shape.quoted));
            }
            sql = it.value();
        }
        sqlite3_stmt *s = FDb->conn.Prepare(sql);
        StmtUse use(s);
        sqlite3_bind_int64(s, 1, v);
        if (StepStatement(s) != SQLITE_ROW)
            ThrowJet(kErrNotValidBookmark);
        DiscardEdit();
        FAt = At::Row;
        FRowid = v;
        FPos = -2;
        if (!FKeysLoaded)
            KeepCurrentKey(s, 1);
        return;
    }
    if (!FKeyPosValid) {
        FKeyPos.clear();
        for (size_t i = 0; i < FKeys.size(); ++i)
            FKeyPos.insert(FKeys[i], int64_t(i));
        FKeyPosValid = true;
    }
    auto it = FKeyPos.constFind(v);
    if (it == FKeyPos.constEnd())
        ThrowJet(kErrNotValidBookmark);
    GoTo(it.value());
}

QByteArray Cursor::LastModified() const
{
    if (FLastModified.isEmpty())
        ThrowJet(kErrNoCurrentRecord);
    return FLastModified;
}

void Cursor::Requery()
{
    CheckOpen();
    DiscardEdit();
    if (FKind == Kind::Table)
        ThrowJet(kErrNotSupported);
    if (FSql.isEmpty() && FTableName.isEmpty())
        return;  // rows given: they are what they were
    std::unique_ptr<Cursor> fresh = FSql.isEmpty() ? OpenTable(FDb, FTableName, FKind, FReadOnly)
                                                   : OpenQuery(FDb, FSql, FName, FKind, FReadOnly, FParams, FRefinements,
                                                               FColumnTypes);
    const QByteArray last = FLastModified;
    const uint32_t family = FFamily;
    *this = std::move(*fresh);
    FLastModified = last;
    FFamily = family;
}

// ------------------------------------------------------------ index, seek

void Cursor::SetIndex(const QString &name)
{
    CheckOpen();
    if (FKind != Kind::Table)
        ThrowJet(kErrNotSupported);
    DiscardEdit();
    if (name.isEmpty()) {
        FIndexName.clear();
    } else {
        const IndexDef *idx = Tbl()->FindIndex(name);
        if (!idx)
            ThrowJet(kErrNotAnIndex, {name});
        FIndexName = idx->name;
    }
    FKeysLoaded = false;
    std::vector<int64_t>().swap(FGoneKeys);  // in the old order
    FCurKeyRowid = 0;                        // a key in the old index
    if (FAt == At::Row)
        FPos = -2;
}

void Cursor::Seek(const QString &comparison, const std::vector<Variant> &keysIn)
{
    CheckOpen();
    if (FKind != Kind::Table)
        ThrowJet(kErrNotSupported);
    const IndexDef *FIndex = Idx();
    if (!FIndex)
        ThrowJet(kErrNoCurrentIndex);
    DiscardEdit();
    const QString cmp = comparison.trimmed();
    if (cmp != QLatin1String("=") && cmp != QLatin1String(">") && cmp != QLatin1String(">=")
        && cmp != QLatin1String("<") && cmp != QLatin1String("<="))
        ThrowJet(kErrInvalidArgument);
    size_t n = 0;
    while (n < keysIn.size() && !IsOmitted(keysIn[n]))
        ++n;
    if (n == 0 || n > FIndex->fields.size())
        ThrowJet(kErrInvalidArgument);
    TableDef *t = Tbl();
    TableShape &shape = Shape();
    // A cursor over the whole table reads the row found along with its key,
    // so that reading its fields needs no second query.
    const bool wholeRow = WholeTable();
    // The text and key columns of the last Seek serve again while the
    // table's shape, the index, the comparison and the key count are the
    // same (a lookup seeks the same way again and again).
    SeekPlan &plan = FSeekPlan;
    if (plan.shape != FShape || plan.index != FIndexName || plan.cmp != cmp || plan.keys != n
        || plan.wholeRow != wholeRow) {
        // Comparisons in index order: a descending field flips the operator.
        const bool backward = cmp.startsWith(QLatin1Char('<'));
        // The whole row read holds the key's values: then they are not
        // read a second time.
        plan.keyColumns.clear();
        bool keysInRow = wholeRow;
        for (const IndexFieldDef &f : FIndex->fields) {
            plan.keyColumns.push_back(t->ColumnIndex(f.name));
            keysInRow = keysInRow && plan.keyColumns.back() >= 0;
        }
        plan.keysInRow = keysInRow;
        const QString seekKey = FIndexName + QChar(1) + cmp + QChar(1) + QString::number(n)
                                + (keysInRow ? QChar(4) : wholeRow ? QChar(3) : QChar(1));
        auto cachedSeek = shape.seeks.constFind(seekKey);
        if (cachedSeek == shape.seeks.constEnd()) {
            QString cols;
            if (!keysInRow)
                for (const IndexFieldDef &f : FIndex->fields)
                    cols += QStringLiteral(", ") + QuoteName(f.name);
            if (wholeRow)
                for (const ColumnDef &c : t->columns)
                    cols += QStringLiteral(", ") + QuoteName(c.name);
            cachedSeek = shape.seeks.insert(seekKey, QStringLiteral("SELECT _rowid_%1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                                                             .arg(cols, shape.quoted, SeekWhere(*FIndex, cmp, n),
                                                                  OrderBy(backward)));
        }
        plan.shape = FShape;
        plan.index = FIndexName;
        plan.cmp = cmp;
        plan.keys = n;
        plan.wholeRow = wholeRow;
        plan.sql = cachedSeek.value();
        plan.columns.clear();
        for (size_t i = 0; i < n; ++i)
            plan.columns.push_back(t->ColumnIndex(FIndex->fields[i].name));
    }
    sqlite3_stmt *s = FDb->conn.Prepare(plan.sql);
    StmtUse use(s);
    for (size_t i = 0; i < n; ++i) {
        const int ci = plan.columns[i];
        const Variant &k = keysIn[i];
        if (ci >= 0 && !k.IsNull())
            BindValue(s, int(i + 1), CoerceToColumn(t->columns[size_t(ci)], k, false));  // a longer key matches nothing
        else
            BindValue(s, int(i + 1), k);
    }
    const int rc = StepStatement(s);
    if (rc == SQLITE_ROW) {
        FNoMatch = false;
        FAt = At::Row;
        FRowid = sqlite3_column_int64(s, 0);
        FPos = -2;
        const int keyColumns = int(FIndex->fields.size());
        const int rowStart = plan.keysInRow ? 1 : 1 + keyColumns;
        std::vector<Variant> row;
        if (wholeRow) {
            row.resize(FFields.size());
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = ReadValue(s, rowStart + int(i), FFields[i].def.type);
        }
        // With a key list read, the list itself tells where the row stood.
        if (!FKeysLoaded) {
            if (plan.keysInRow) {
                // A text key holding text or Null reads the same as the
                // row holds it; any other is read as it comes.
                FCurKey.resize(size_t(keyColumns));
                for (int k = 0; k < keyColumns; ++k) {
                    const int column = plan.keyColumns[size_t(k)];
                    const int kind = sqlite3_column_type(s, 1 + column);
                    const int16_t type = FFields[size_t(column)].def.type;
                    const bool asRow = (type == dao::dbText || type == dao::dbMemo)
                                       && (kind == SQLITE_TEXT || kind == SQLITE_NULL);
                    FCurKey[size_t(k)] = asRow ? row[size_t(column)] : ReadValue(s, 1 + column, 0);
                }
                FCurKeyRowid = FRowid;
            } else {
                KeepCurrentKey(s, 1, keyColumns);
            }
        }
        if (wholeRow)
            KeepRow(std::move(row), FRowid);
    } else {
        FDb->conn.Check(rc);
        FNoMatch = true;
        FAt = At::EOF_;
        FPos = FKeysLoaded ? int64_t(FKeys.size()) : 0;
        FKeysLoaded = FKeysLoaded && FKeysVersion == Version();
    }
}

void Cursor::Find(int how, const QString &criteria)
{
    CheckOpen();
    if (!KeyMode())
        ThrowJet(kErrNotSupported);
    DiscardEdit();
    const JetSqlResult r = TranslateJetSql(QStringLiteral("SELECT * FROM [%1] WHERE %2").arg(FTableName, criteria));
    if (!r.ok)
        ThrowJetText(r.jetError, r.errorText);
    QString sql = r.sql;
    const int from = sql.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        ThrowJet(kErrInvalidOperation);
    sql = QStringLiteral("SELECT _rowid_") + sql.mid(from);
    Statement s(FDb->conn, sql);
    QSet<int64_t> hits;
    while (StepStatement(s) == SQLITE_ROW)
        hits.insert(sqlite3_column_int64(s, 0));
    EnsureKeys();
    int64_t pos = CurrentPos();
    const int64_t n = Count();
    int64_t start, step;
    switch (how) {
    case 0: start = 0; step = 1; break;
    case 1: start = n - 1; step = -1; break;
    case 2: start = FAt == At::Deleted ? pos : (FAt == At::BOF ? 0 : pos + 1); step = 1; break;
    default: start = pos - 1; step = -1; break;
    }
    for (int64_t i = start; i >= 0 && i < n; i += step)
        if (hits.contains(FKeys[i])) {
            FNoMatch = false;
            GoTo(i);
            return;
        }
    FNoMatch = true;  // the current row stays where it was
}

}  // namespace daoengine
