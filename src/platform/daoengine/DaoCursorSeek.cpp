// Cursor: the current index, Seek and Find.
#include "platform/daoengine/DaoCursor.h"

#include "platform/daoengine/DaoCursorShape.h"
#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/DaoSeekFilter.h"
#include "platform/daoengine/JetCollation.h"
#include "platform/daoengine/JetSql.h"

#include <sqlite3.h>


namespace daoengine {

namespace {

bool IsOmitted(const Variant &v)
{
    return v.Type() == VT_ERROR && v.RawError() == DISP_E_PARAMNOTFOUND;
}

}  // namespace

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

// ------------------------------------------------------------ index, seek

void Cursor::SetIndex(const QString &name)
{
    CheckOpen();
    if (FKind != Kind::Table)
        ThrowJet(kErrNotSupported);
    DiscardEdit();
    FIdx = nullptr;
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
        plan.filtered = n == 1 && FIndex->fields.size() == 1 && cmp == QLatin1String("=") && plan.columns[0] >= 0
                        && t->columns[size_t(plan.columns[0])].type == dao::dbText && !t->virtualTable;
    }
    if (plan.filtered && !keysIn[0].IsNull() && SeekRuledOut(*t, shape, plan.columns[0], keysIn[0])) {
        SeekMissed();
        return;
    }
    // Rows being written behind into other tables do not change what
    // this finds.
    Connection::TableRead reading(FDb->conn, FStamp);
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
        SeekMissed();
    }
}

void Cursor::SeekMissed()
{
    FNoMatch = true;
    FAt = At::EOF_;
    FPos = FKeysLoaded ? int64_t(FKeys.size()) : 0;
    FKeysLoaded = FKeysLoaded && FKeysVersion == Version();
}

bool Cursor::SeekRuledOut(const TableDef &t, TableShape &shape, int column, const Variant &key)
{
    // Only where nobody else writes the file: its rows change only through
    // this connection, whose versions tell every change. (The plan holds
    // that the column is text and the table SQLite's own.)
    const ColumnDef &c = t.columns[size_t(column)];
    if (!FStamp || !FDb->conn.Exclusive())
        return false;
    SeekFilter *f = nullptr;
    for (SeekFilter &each : shape.seekFilters)
        if (each.column == column)
            f = &each;
    if (!f) {
        shape.seekFilters.emplace_back();
        f = &shape.seekFilters.back();
        f->column = column;
        // Texts that one of these collations holds equal fold alike; any
        // other collation is left to SQLite.
        const char *collation = nullptr;
        const QByteArray table = t.name.toUtf8(), name = c.name.toUtf8();
        const bool known = sqlite3_table_column_metadata(FDb->conn.Handle(), "main", table.constData(),
                                                         name.constData(), nullptr, &collation, nullptr, nullptr,
                                                         nullptr) == SQLITE_OK;
        const QByteArray kind = QByteArray(collation ? collation : "").toUpper();
        f->abandoned = !known || (kind != "BINARY" && kind != "NOCASE" && kind != QByteArray(kJetTextCollation));
    }
    if (f->abandoned)
        return false;
    const Variant sought = CoerceToColumn(c, key, false);
    uint64_t hash = 0;
    if (sought.Type() != VT_BSTR || !SeekFilter::TextKey(sought.RawString(), &hash))
        return false;
    if (!f->Current(Version())) {
        // Reading the column pays for itself once the Seeks it answers
        // outnumber an eighth of its texts.
        constexpr uint64_t kSeeksBeforeBuild = 16;
        if (++f->staleSeeks < kSeeksBeforeBuild + f->builtFrom / 8)
            return false;
        BuildSeekFilter(t, shape, *f);
        if (!f->Current(Version()))
            return false;
    }
    return !f->MayHold(hash);
}

void Cursor::BuildSeekFilter(const TableDef &t, const TableShape &shape, SeekFilter &f)
{
    f.Clear();
    f.staleSeeks = 0;
    sqlite3_stmt *s = FDb->conn.Prepare(
        QStringLiteral("SELECT %1 FROM %2").arg(QuoteName(t.columns[size_t(f.column)].name), shape.quoted));
    StmtUse use(s);
    size_t texts = 0;
    int rc;
    while ((rc = StepStatement(s)) == SQLITE_ROW) {
        // A text column holds texts, Nulls and (written as such) bytes,
        // which never equal a text.
        if (sqlite3_column_type(s, 0) != SQLITE_TEXT)
            continue;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        const int bytes = sqlite3_column_bytes(s, 0);
        ++texts;
        uint64_t hash = 0;
        if (SeekFilter::StoredKey(text, bytes, &hash) && !f.Add(hash))
            return;  // too many: abandoned
    }
    FDb->conn.Check(rc);
    f.builtFrom = texts;
    f.version = Version();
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
