// Cursor: the key list, the position, the moves, bookmarks and Requery.
#include "platform/daoengine/DaoCursor.h"

#include "platform/daoengine/DaoCursorShape.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace daoengine {

// ------------------------------------------------------------- bookmarks

QByteArray MakeBookmark(int64_t key, uint32_t family)
{
    // The layout is the key in the first eight bytes, then the family in the next four, both in
    // the machine's byte order; BookmarkKey reads the same offsets.
    QByteArray b(kBookmarkSize, Qt::Uninitialized);
    std::memcpy(b.data(), &key, 8);
    std::memcpy(b.data() + 8, &family, 4);
    return b;
}

// The family is read only once the size test has passed, through the comma expression, so a short
// array is never read past its end. A wrong size or a bookmark from another family throws
// kErrNotValidBookmark.
int64_t BookmarkKey(const QByteArray &b, uint32_t family)
{
    uint32_t of = 0;
    if (b.size() != kBookmarkSize || (std::memcpy(&of, b.constData() + 8, 4), of != family))
        ThrowJet(kErrNotValidBookmark);
    int64_t v = 0;
    std::memcpy(&v, b.constData(), 8);
    return v;
}

// ------------------------------------------------------------- key lists

const IndexDef *Cursor::Idx() const
{
    // An empty index name means rowid order and no index. The found pointer and FIdxFields are
    // reused while the catalog's generation is unchanged; after any catalog change the index is
    // looked up again, and throws if it is gone.
    if (FIndexName.isEmpty())
        return nullptr;
    const uint64_t generation = FDb->catalog->Generation();
    if (FIdx && FIdxGeneration == generation)
        return FIdx;
    const IndexDef *idx = Tbl()->FindIndex(FIndexName);
    if (!idx)
        ThrowJet(kErrNotAnIndex, {FIndexName});
    FIdxFields.clear();
    for (const IndexFieldDef &f : idx->fields)
        FIdxFields.push_back(FieldIndexOf(f.name));
    FIdx = idx;
    FIdxGeneration = generation;
    return idx;
}

const std::vector<int> &Cursor::IdxFields() const
{
    static const std::vector<int> none;
    // Idx is called first so that FIdxFields is rebuilt before it is returned.
    return Idx() ? FIdxFields : none;
}

QString Cursor::OrderBy(bool reverse) const
{
    QStringList parts;
    if (const IndexDef *idx = Idx())
        for (const IndexFieldDef &f : idx->fields)
            parts << QuoteName(f.name) + ((f.descending != reverse) ? QStringLiteral(" DESC") : QString());
    // The rowid comes last as a tiebreaker, so rows with equal index keys still have one fixed
    // order.
    parts << (reverse ? QStringLiteral("_rowid_ DESC") : QStringLiteral("_rowid_"));
    return parts.join(QStringLiteral(", "));
}

// Reads every rowid in the current order into FKeys. The SQL is built once per index name and kept
// in the shape's keyLists. The rowid-to-position map is marked stale, and CurrentPos rebuilds it
// when first needed.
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
    // The step result that ended the loop goes to the connection's check.
    FDb->conn.Check(rc);
    FKeysLoaded = true;
    FKeysVersion = Version();
}

void Cursor::EnsureKeys()
{
    CheckOpen();
    if (!KeyMode())
        return;
    // Only a table cursor reloads, and only when it has no list or its list predates the current
    // Version.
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
        // A deleted position keeps its number, clamped to the new size: position 7 in a list that
        // shrank to 5 becomes 5. A current row gets -2 because its place must be found again by
        // rowid.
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
    // The key list is not refreshed here; callers run EnsureKeys first.
    return KeyMode() ? int64_t(FKeys.size()) : int64_t(FRows.size());
}

// Returns the current row's place in the key list. The fast path trusts FPos when it still points
// at FRowid. Otherwise a rowid-to-position hash is built once per key list and searched.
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
    // Swapping with an empty vector frees the gone list's memory. The list serves a single lookup,
    // and by now it has been used.
    std::vector<int64_t>().swap(FGoneKeys);
    return FPos;
}

// The position in the key list of the first row that followed the
// current row, which is no longer in the list: the first row after it in
// the list read before it went that is still there; without such a list,
// in rowid order its place by rowid.
int64_t Cursor::PlaceOfGone() const
{
    // The remembered position is tried first, and a linear search is used only if it no longer
    // holds FRowid. For example, a gone list [10,20,30,40] with row 20 gone and a new list
    // [10,40]: 30 is missing and 40 is at 1, so the result is 1. This needs FKeyPos to be current,
    // as CurrentPos builds it.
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
    // This finds the first row strictly after the key in index order, or one with the same key
    // values and a larger rowid. That matches OrderBy(false), which breaks ties by ascending
    // rowid. Parameters ?1..?n hold the key and ?n+1 holds the rowid.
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
    // The found row may be newer than the key list; then the end of the list is used.
    return it == FKeyPos.constEnd() ? int64_t(FKeys.size()) : it.value();
}

void Cursor::KeepCurrentKey(sqlite3_stmt *s, int firstColumn, int count)
{
    // A negative count means every column from firstColumn to the end.
    const int n = count >= 0 ? count : sqlite3_column_count(s) - firstColumn;
    FCurKey.resize(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        FCurKey[size_t(i)] = ReadValue(s, firstColumn + i, 0);
    // PlaceOfGone uses the key only when this rowid still matches FRowid.
    FCurKeyRowid = FRowid;
}

void Cursor::TouchWritten()
{
    // Without a stamp, or when writes to this table cascade, the whole connection is marked
    // changed; otherwise only this table's stamp is.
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
    // The kept row is valid only for the same rowid, an unchanged Version and the present field
    // count.
    return FRowRowid == rowid && FRowVersion == Version() && FRow.size() == FFields.size();
}

void Cursor::GoTo(int64_t pos)
{
    DiscardEdit();
    if (!FGoneKeys.empty())
        std::vector<int64_t>().swap(FGoneKeys);
    // Count is the key list size in key mode, so callers must run EnsureKeys before this.
    const int64_t n = Count();
    if (pos < 0) {
        FAt = At::BOF;
        FPos = -1;
    } else if (pos >= n) {
        FAt = At::EOF_;
        FPos = n;
        // A non-table cursor at EOF has seen all its rows, so RecordCount reports them all.
        if (FKind != Kind::Table)
            FVisited = n;
    } else {
        FAt = At::Row;
        FPos = pos;
        if (KeyMode())
            FRowid = FKeys[pos];
        // FVisited is the high-water mark of rows reached: position 4 counts 5 rows.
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
    // A stale key list is not reloaded; a query that stops at the first row answers whether any
    // exists.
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
    // An empty set counts as both BOF and EOF.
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
    // Reaching the last row counts every row as visited.
    FVisited = Count();
}

void Cursor::MoveNext()
{
    // CurrentPos may turn a vanished row into Deleted. Its pos is then already the row that
    // followed, so that row is the next one: a deleted row at 4 leads to GoTo(4).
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
    // Leaving a deleted row, the row that followed counts as the first step forward: pos 4 with
    // rows 2 goes to 5.
    GoTo(FAt == At::Deleted && rows > 0 ? pos + rows - 1 : pos + rows);
}

int32_t Cursor::RecordCount()
{
    CheckOpen();
    if (FKind != Kind::Table)
        return int32_t(std::min<int64_t>(FVisited, Count()));
    // The COUNT result is cached until Version changes.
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
    // The first row is 0 and the last is 100: with n=5, pos 2 gives 50. A single row gives 0,
    // which avoids dividing by zero.
    return n == 1 ? 0.f : float(pos) * 100.f / float(n - 1);
}

void Cursor::SetPercentPosition(float pct)
{
    EnsureKeys();
    if (pct < 0 || pct > 100)
        ThrowJet(kErrInvalidArgument);
    if (Count() == 0)
        ThrowJet(kErrNoCurrentRecord);
    // The position rounds to the nearest row: with 5 rows, 60% gives 4*0.6+0.5 = 2.9, which
    // truncates to 2.
    GoTo(int64_t(float(Count() - 1) * pct / 100.f + 0.5f));
}

QByteArray Cursor::Bookmark()
{
    CheckOpen();
    if (FAt != At::Row)
        ThrowJet(kErrNoCurrentRecord);
    // In key mode the bookmark holds the rowid. Otherwise it holds the row's id from FRowIds, or
    // the position itself when there are no ids.
    return MakeBookmark(KeyMode() ? FRowid : FRowIds.empty() ? FPos : FRowIds[size_t(FPos)], FFamily);
}

void Cursor::SetBookmark(const QByteArray &b)
{
    CheckOpen();
    const int64_t v = BookmarkKey(b, FFamily);
    // The bookmark's value is an id searched linearly in FRowIds, or a plain position when FRowIds
    // is empty.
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
        // With no key list, the index key is copied from the kept row so that PlaceOfGone can
        // place the row if it later vanishes.
        if (!FKeysLoaded) {
            FCurKey.clear();
            for (const int ci : IdxFields())
                FCurKey.push_back(ci >= 0 ? FRow[size_t(ci)] : Variant::Null());
            FCurKeyRowid = FRowid;
        }
        return;
    }
    if (FKind == Kind::Table) {
        // With an index, the row's key in it comes along (see PlaceOfGone).
        TableShape &shape = Shape();
        QString sql = shape.rowExists;
        if (const IndexDef *idx = Idx()) {
            // The QChar(2) keeps this entry apart from Seek's entries in the same map, which put
            // QChar(1) after the index name.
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
        // The columns after the constant 1 hold the row's index key.
        if (!FKeysLoaded)
            KeepCurrentKey(s, 1);
        return;
    }
    // This is the non-table key mode path, which finds the rowid's place through the lazily built
    // map.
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
    // Reopens with the same SQL or table, parameters and refinements, and moves the fresh cursor
    // over this one.
    if (FKind == Kind::Table)
        ThrowJet(kErrNotSupported);
    if (FSql.isEmpty() && FTableName.isEmpty())
        return;  // rows given: they are what they were
    std::unique_ptr<Cursor> fresh = FSql.isEmpty() ? OpenTable(FDb, FTableName, FKind, FReadOnly)
                                                   : OpenQuery(FDb, FSql, FName, FKind, FReadOnly, FParams, FRefinements,
                                                               FColumnTypes);
    // The last-modified bookmark and the family survive the reopen, so bookmarks made before it
    // still pass BookmarkKey's family check.
    const QByteArray last = FLastModified;
    const uint32_t family = FFamily;
    *this = std::move(*fresh);
    FLastModified = last;
    FFamily = family;
}

}  // namespace daoengine
