// A Jet 4 file written in place (see DaoJetStore.h).
#include "platform/daoengine/DaoJetStore.h"

#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/DaoLinks.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetProperties.h"

#include <QDir>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace daoengine {

namespace {

// Cascades reach this deep at most (a cycle of relations ends here).
constexpr int kMaxCascadeDepth = 32;

// The key bytes of values in the columns of a table (positions), in order:
// what Jet compares when it matches keys.
QByteArray KeyOf(const JetTableDef &def, const std::vector<int> &columns, const std::vector<Variant> &values)
{
    QByteArray key;
    for (size_t i = 0; i < columns.size(); ++i)
        jetkey::appendSegment(&key, def.columns[size_t(columns[i])].type, values[i], false, nullptr);
    return key;
}

bool AllNull(const std::vector<Variant> &values)
{
    return std::all_of(values.begin(), values.end(), [](const Variant &v) { return v.IsEmptyOrNull(); });
}

bool Same(const Variant &a, const Variant &b)
{
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
        return a.IsEmptyOrNull() == b.IsEmptyOrNull();
    if (a.Type() == VT_BSTR || b.Type() == VT_BSTR)
        return a.ToString() == b.ToString();
    if (a.Type() == VT_BYTEARRAY || b.Type() == VT_BYTEARRAY)
        return a.ToBytes() == b.ToBytes();
    return a.ToDouble() == b.ToDouble();
}

}  // namespace

JetStore::JetStore(std::unique_ptr<JetDatabase> db, QString path, DbState &state)
    : FDb(std::move(db)), FPath(std::move(path)), FState(state)
{
}

JetStore::~JetStore() = default;

void JetStore::Refuse(int number, const QString &why) const
{
    ThrowJetText(number, QStringLiteral("Cannot write the database '%1': %2.")
                             .arg(QDir::toNativeSeparators(FPath), why));
}

JetStoreTable &JetStore::AddTable(const TableDef &def)
{
    auto t = std::make_unique<JetStoreTable>();
    t->name = def.name;
    t->columns = def.columns;
    t->autoColumn = def.AutoColumn();
    t->rows = FDb->table(def.name);
    if (!t->rows) {
        t->refusal = QStringLiteral("the table is not in the file's catalog");
    } else {
        t->refusal = t->rows->def().unwritableReason();
        bool same = t->rows->def().columns.size() == def.columns.size();
        for (size_t i = 0; same && i < def.columns.size(); ++i)
            same = t->rows->def().columns[i].name == def.columns[i].name;
        if (!same)
            ThrowJetText(kErrUnrecognizedFormat,
                         QStringLiteral("The database '%1' is damaged: the columns of table '%2' are not laid out "
                                        "as its definition says.")
                             .arg(QDir::toNativeSeparators(FPath), def.name));
    }
    FTables.push_back(std::move(t));
    return *FTables.back();
}

JetStoreTable *JetStore::Table(const QString &name)
{
    for (const auto &t : FTables)
        if (t->name.compare(name, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

void JetStore::KeepRelation(const RelationRec &rec)
{
    FRelationRecs.push_back(rec);
    ResolveRelations();
}

void JetStore::ResolveRelations()
{
    FRelations.clear();
    for (const RelationRec &rec : FRelationRecs)
        ResolveRelation(rec);
}

void JetStore::ResolveRelation(const RelationRec &rec)
{
    if (rec.attributes & dao::dbRelationDontEnforce)
        return;
    Relation r;
    r.rec = rec;
    r.primary = Table(rec.table);
    r.foreign = Table(rec.foreignTable);
    if (!r.primary || !r.foreign || !r.primary->rows || !r.foreign->rows || rec.fields.isEmpty()
        || rec.fields.size() != rec.foreignFields.size())
        return;
    auto positions = [](const JetStoreTable &t, const QStringList &names, std::vector<int> *out) {
        for (const QString &n : names) {
            int at = -1;
            for (size_t c = 0; c < t.columns.size(); ++c)
                if (t.columns[c].name.compare(n, Qt::CaseInsensitive) == 0)
                    at = int(c);
            if (at < 0)
                return false;
            out->push_back(at);
        }
        return true;
    };
    if (!positions(*r.primary, rec.fields, &r.primaryColumns) || !positions(*r.foreign, rec.foreignFields, &r.foreignColumns))
        return;
    r.primaryIndex = r.primary->rows->indexOver(r.primaryColumns);
    if (r.primaryIndex >= 0 && !r.primary->rows->def().indexes[size_t(r.primaryIndex)].unique())
        r.primaryIndex = -1;
    r.foreignIndex = r.foreign->rows->indexOver(r.foreignColumns);
    r.cascadeDelete = rec.attributes & dao::dbRelationDeleteCascade;
    r.cascadeUpdate = rec.attributes & dao::dbRelationUpdateCascade;
    FRelations.push_back(std::move(r));
}

void JetStore::CheckWritable(const JetStoreTable &t) const
{
    if (!t.refusal.isEmpty())
        ThrowJetText(kErrReadOnlyObject, QStringLiteral("Cannot update table '%1' of the database '%2': %3.")
                                             .arg(t.name, QDir::toNativeSeparators(FPath), t.refusal));
}

void JetStore::CheckSound()
{
    const JetPageFile &file = FDb->file();
    if (!file.readFailure().isEmpty())
        Refuse(kErrCannotOpenDatabase, file.readFailure());
    if (!FBroken.isEmpty())
        Refuse(kErrCannotOpenDatabase,
               QStringLiteral("an earlier change failed halfway (%1); roll back the transaction").arg(FBroken));
    // Pages that could not go to the temporary file stay in memory; the
    // transaction goes no further while the disk refuses them.
    if (!file.spillFailure().isEmpty())
        Refuse(file.spillError() == ENOSPC || file.spillError() == EDQUOT ? kErrDiskFull : kErrDiskIo,
               QStringLiteral("%1; roll back the transaction").arg(file.spillFailure()));
    if (BeforeFirstWrite) {
        BeforeFirstWrite();
        BeforeFirstWrite = nullptr;
    }
    FDb->file().clearPageError();
}

void JetStore::RefuseDamaged(const QString &table, const QString &why, bool nothingWritten) const
{
    // A page that could not be read is no sign of damage: the system's
    // words say what happened.
    if (!FDb->file().readFailure().isEmpty())
        Refuse(kErrCannotOpenDatabase, FDb->file().readFailure());
    Refuse(kErrCannotOpenDatabase, QStringLiteral("the database is damaged (table '%1': %2)%3. Repair it in Marquelle")
                                       .arg(table, why,
                                            nothingWritten ? QStringLiteral("; nothing was written to the file")
                                                           : QString()));
}

void JetStore::Convert(JetStoreTable &t, std::vector<Variant> &values) const
{
    for (size_t i = 0; i < values.size() && i < t.columns.size(); ++i)
        values[i] = CoerceToColumn(t.columns[i], values[i]);
}

void JetStore::Failed(const JetStoreTable &t, const QString &why)
{
    switch (t.rows->fault()) {
    case JetFault::Duplicate: ThrowJet(kErrDuplicateKey);
    case JetFault::Required: ThrowJet(3058);
    case JetFault::Value:
        ThrowJetText(why.contains(QLatin1String("does not fit")) ? 3047 : kErrConversion,
                     QStringLiteral("Cannot write table '%1': %2.").arg(t.name, why));
    case JetFault::Full:
        FBroken = why;
        FBrokenDepth = FDb->file().marks();
        Refuse(kErrDiskFull, QStringLiteral("table '%1': %2").arg(t.name, why));
    default:
        FBroken = why;
        FBrokenDepth = FDb->file().marks();
        RefuseDamaged(t.name, why, true);
    }
}

void JetStore::ReadRow(const JetStoreTable &t, uint32_t dp, std::vector<Variant> *values) const
{
    QString why;
    if (!t.rows->read(dp, values, &why))
        RefuseDamaged(t.name, why);
}

void JetStore::CheckPrimaryExists(const Relation &r, const std::vector<Variant> &values) const
{
    std::vector<Variant> key;
    for (size_t j = 0; j < r.foreignColumns.size(); ++j)
        key.push_back(CoerceToColumn(r.primary->columns[size_t(r.primaryColumns[j])],
                                     values[size_t(r.foreignColumns[j])], false));
    if (AllNull(key))
        return;
    bool found = false;
    QString why;
    if (r.primaryIndex >= 0) {
        const JetPhysicalIndex &ix = r.primary->rows->def().indexes[size_t(r.primaryIndex)];
        std::vector<Variant> ordered;
        for (const JetIndexColumn &k : ix.columns)
            for (size_t j = 0; j < r.primaryColumns.size(); ++j)
                if (r.primaryColumns[j] == k.column)
                    ordered.push_back(key[j]);
        QByteArray prefix;
        if (!r.primary->rows->keyPrefix(size_t(r.primaryIndex), ordered, &prefix, &why)
            || !r.primary->rows->tree(size_t(r.primaryIndex)).containsKey(prefix, &found, &why))
            RefuseDamaged(r.primary->name, why);
    } else {
        const QByteArray sought = KeyOf(r.primary->rows->def(), r.primaryColumns, key);
        std::vector<Variant> pk(r.primaryColumns.size());
        r.primary->rows->scan(
            [&](uint32_t, const std::vector<Variant> &row) {
                for (size_t j = 0; j < pk.size(); ++j)
                    pk[j] = row[size_t(r.primaryColumns[j])];
                found = KeyOf(r.primary->rows->def(), r.primaryColumns, pk) == sought;
                return !found;
            },
            &why);
    }
    if (!found)
        ThrowJet(kErrRelatedRecordRequired, {r.primary->name});
}

std::vector<uint32_t> JetStore::Related(const Relation &r, const std::vector<Variant> &primaryKey, bool firstOnly) const
{
    std::vector<uint32_t> out;
    std::vector<Variant> key;
    for (size_t j = 0; j < r.foreignColumns.size(); ++j)
        key.push_back(CoerceToColumn(r.foreign->columns[size_t(r.foreignColumns[j])], primaryKey[j], false));
    if (AllNull(key))
        return out;
    QString why;
    auto damaged = [&] { RefuseDamaged(r.foreign->name, why); };
    if (r.foreignIndex >= 0) {
        const JetPhysicalIndex &ix = r.foreign->rows->def().indexes[size_t(r.foreignIndex)];
        std::vector<Variant> ordered;
        for (const JetIndexColumn &k : ix.columns)
            for (size_t j = 0; j < r.foreignColumns.size(); ++j)
                if (r.foreignColumns[j] == k.column)
                    ordered.push_back(key[j]);
        QByteArray prefix;
        if (!r.foreign->rows->keyPrefix(size_t(r.foreignIndex), ordered, &prefix, &why))
            damaged();
        JetIndexTree &tree = r.foreign->rows->tree(size_t(r.foreignIndex));
        QByteArray entry;
        if (!tree.lowerBound(prefix, &entry, &why))
            damaged();
        while (!entry.isEmpty() && entry.size() == prefix.size() + 4 && entry.startsWith(prefix)) {
            out.push_back(JetIndexTree::entryPointer(entry));
            if (firstOnly)
                break;
            if (!tree.lowerBound(entry + '\0', &entry, &why))
                damaged();
        }
        return out;
    }
    const QByteArray sought = KeyOf(r.foreign->rows->def(), r.foreignColumns, key);
    std::vector<Variant> fk(r.foreignColumns.size());
    if (!r.foreign->rows->scan(
            [&](uint32_t dp, const std::vector<Variant> &row) {
                for (size_t j = 0; j < fk.size(); ++j)
                    fk[j] = row[size_t(r.foreignColumns[j])];
                if (KeyOf(r.foreign->rows->def(), r.foreignColumns, fk) == sought)
                    out.push_back(dp);
                return !(firstOnly && !out.empty());
            },
            &why))
        damaged();
    return out;
}

int64_t JetStore::Insert(JetStoreTable &t, std::vector<Variant> &values)
{
    CheckSound();
    CheckWritable(t);
    Convert(t, values);
    if (t.autoColumn >= 0 && values[size_t(t.autoColumn)].IsEmptyOrNull())
        values[size_t(t.autoColumn)] = Variant(NextAutoNumber(t));
    for (const Relation &r : FRelations)
        if (r.foreign == &t)
            CheckPrimaryExists(r, values);
    uint32_t dp = 0;
    QString why;
    if (!t.rows->insert(values, &dp, &why))
        Failed(t, why);
    if (Written)
        Written(SQLITE_INSERT, t.name.toUtf8().constData(), int64_t(dp));
    return int64_t(dp);
}

void JetStore::Update(JetStoreTable &t, int64_t rowid, std::vector<Variant> &values)
{
    CheckSound();
    CheckWritable(t);
    Convert(t, values);
    bool cascades = false;
    for (const Relation &r : FRelations)
        cascades = cascades || (r.primary == &t && r.cascadeUpdate);
    if (!cascades) {
        UpdateRow(t, uint32_t(rowid), values, 0);
        return;
    }
    const size_t mark = FDb->mark();
    try {
        UpdateRow(t, uint32_t(rowid), values, 0);
    } catch (...) {
        RollBackTo(mark);
        FDb->forget(mark);
        throw;
    }
    FDb->forget(mark);
}

void JetStore::UpdateRow(JetStoreTable &t, uint32_t dp, std::vector<Variant> &values, int depth)
{
    if (depth > kMaxCascadeDepth)
        ThrowJetText(kErrInvalidOperation, QStringLiteral("The relations of table '%1' cascade in a circle.").arg(t.name));
    std::vector<Variant> old;
    ReadRow(t, dp, &old);
    if (t.autoColumn >= 0 && values[size_t(t.autoColumn)].IsEmptyOrNull())
        values[size_t(t.autoColumn)] = old[size_t(t.autoColumn)];
    auto changed = [&](const std::vector<int> &columns) {
        for (const int c : columns)
            if (!Same(old[size_t(c)], values[size_t(c)]))
                return true;
        return false;
    };
    for (const Relation &r : FRelations)
        if (r.foreign == &t && changed(r.foreignColumns))
            CheckPrimaryExists(r, values);
    // The related rows of a primary key that changes: kept (refused) or
    // changed along.
    std::vector<std::pair<const Relation *, std::vector<uint32_t>>> along;
    for (const Relation &r : FRelations) {
        if (r.primary != &t || !changed(r.primaryColumns))
            continue;
        std::vector<Variant> oldKey;
        for (const int c : r.primaryColumns)
            oldKey.push_back(old[size_t(c)]);
        std::vector<uint32_t> children = Related(r, oldKey, !r.cascadeUpdate);
        if (children.empty())
            continue;
        if (!r.cascadeUpdate)
            ThrowJet(kErrRelatedRecordsExist, {r.foreign->name});
        along.emplace_back(&r, std::move(children));
    }
    QString why;
    if (!t.rows->update(dp, values, &why))
        Failed(t, why);
    if (Written)
        Written(SQLITE_UPDATE, t.name.toUtf8().constData(), int64_t(dp));
    for (auto &[r, children] : along) {
        for (const uint32_t child : children) {
            std::vector<Variant> row;
            ReadRow(*r->foreign, child, &row);
            for (size_t j = 0; j < r->foreignColumns.size(); ++j)
                row[size_t(r->foreignColumns[j])] = CoerceToColumn(r->foreign->columns[size_t(r->foreignColumns[j])],
                                                                   values[size_t(r->primaryColumns[j])]);
            UpdateRow(*r->foreign, child, row, depth + 1);
        }
    }
}

void JetStore::Remove(JetStoreTable &t, int64_t rowid)
{
    CheckSound();
    CheckWritable(t);
    bool cascades = false;
    for (const Relation &r : FRelations)
        cascades = cascades || (r.primary == &t && r.cascadeDelete);
    if (!cascades) {
        RemoveRow(t, uint32_t(rowid), 0);
        return;
    }
    const size_t mark = FDb->mark();
    try {
        RemoveRow(t, uint32_t(rowid), 0);
    } catch (...) {
        RollBackTo(mark);
        FDb->forget(mark);
        throw;
    }
    FDb->forget(mark);
}

void JetStore::RemoveRow(JetStoreTable &t, uint32_t dp, int depth)
{
    if (depth > kMaxCascadeDepth)
        ThrowJetText(kErrInvalidOperation, QStringLiteral("The relations of table '%1' cascade in a circle.").arg(t.name));
    std::vector<Variant> values;
    ReadRow(t, dp, &values);
    std::vector<std::pair<const Relation *, std::vector<uint32_t>>> along;
    for (const Relation &r : FRelations) {
        if (r.primary != &t)
            continue;
        std::vector<Variant> key;
        for (const int c : r.primaryColumns)
            key.push_back(values[size_t(c)]);
        std::vector<uint32_t> children = Related(r, key, !r.cascadeDelete);
        if (children.empty())
            continue;
        if (!r.cascadeDelete)
            ThrowJet(kErrRelatedRecordsExist, {r.foreign->name});
        along.emplace_back(&r, std::move(children));
    }
    for (auto &[r, children] : along)
        for (const uint32_t child : children) {
            std::vector<Variant> ignored;
            QString gone;
            if (r->foreign->rows->read(child, &ignored, &gone))  // another path may have deleted it
                RemoveRow(*r->foreign, child, depth + 1);
        }
    QString why;
    if (!t.rows->remove(dp, &why))
        Failed(t, why);
    if (Written)
        Written(SQLITE_DELETE, t.name.toUtf8().constData(), int64_t(dp));
}

// ------------------------------------------------------------ transactions

void JetStore::RollBackTo(size_t m)
{
    FDb->rollbackTo(m);
    if (m < FBrokenDepth)
        FBroken.clear();
    const auto snap = FSnapshots.find(m);
    if (snap != FSnapshots.end()) {
        Restore(snap->second);
        FSnapshots.erase(std::next(snap), FSnapshots.end());
    }
    for (const auto &t : FTables)
        t->rows = FDb->table(t->name);
}

void JetStore::Snap()
{
    std::vector<size_t> marks{FBase};
    for (const auto &[n, m] : FSavepoints)
        marks.push_back(m);
    for (const size_t m : marks) {
        if (FSnapshots.count(m))
            continue;
        Snapshot s;
        for (const auto &t : FTables)
            s.tables.push_back(*t);
        s.relations = FRelationRecs;
        FSnapshots.emplace(m, std::move(s));
    }
}

void JetStore::Restore(const Snapshot &s)
{
    // A table that is still there stays the same object: SQLite's virtual
    // tables that did not change hold it (a rollback that undid no change
    // of SQLite's schema connects none of them again).
    std::vector<std::unique_ptr<JetStoreTable>> kept;
    for (const JetStoreTable &t : s.tables) {
        auto same = std::find_if(FTables.begin(), FTables.end(), [&](const std::unique_ptr<JetStoreTable> &o) {
            return o && o->name.compare(t.name, Qt::CaseInsensitive) == 0;
        });
        if (same != FTables.end()) {
            **same = t;
            kept.push_back(std::move(*same));
        } else {
            kept.push_back(std::make_unique<JetStoreTable>(t));
        }
        kept.back()->rows = FDb->table(t.name);
    }
    for (auto &t : FTables)
        if (t)
            FGone.push_back(std::move(t));
    FTables = std::move(kept);
    FRelationRecs = s.relations;
    ResolveRelations();
}

void JetStore::Begin()
{
    if (FInTransaction)
        return;
    FInTransaction = true;
    FSynced = false;
    FBase = FDb->mark();
    FSavepoints.clear();
}

void JetStore::Savepoint(int n)
{
    Begin();
    if (!FSavepoints.count(n))
        FSavepoints[n] = FDb->mark();
}

void JetStore::Release(int n)
{
    const auto it = FSavepoints.lower_bound(n);
    if (it == FSavepoints.end())
        return;
    const size_t from = it->second;
    // A state kept for a mark that goes serves the mark before it, where
    // nothing of the design changed between the two.
    const auto kept = FSnapshots.lower_bound(from);
    if (kept != FSnapshots.end()) {
        size_t parent = FBase;
        for (auto s = FSavepoints.begin(); s != it; ++s)
            parent = s->second;
        if (!FSnapshots.count(parent))
            FSnapshots.emplace(parent, std::move(kept->second));
        FSnapshots.erase(FSnapshots.lower_bound(from), FSnapshots.end());
    }
    FDb->forget(from);
    FSavepoints.erase(it, FSavepoints.end());
}

void JetStore::RollbackTo(int n)
{
    if (!FInTransaction || FSynced)
        return;
    const auto it = FSavepoints.find(n);
    if (it != FSavepoints.end()) {
        RollBackTo(it->second);
        FSavepoints.erase(std::next(it), FSavepoints.end());
    } else if (FSavepoints.empty() || n < FSavepoints.begin()->first) {
        // No table had changed when savepoint n began.
        RollBackTo(FBase);
        FSavepoints.clear();
    }
}

bool JetStore::Sync(QString *why)
{
    if (!FInTransaction || FSynced)
        return true;
    if (!FBroken.isEmpty()) {
        if (why)
            *why = QStringLiteral("Cannot write the database '%1': an earlier change failed halfway (%2). The file was "
                                  "not changed.")
                       .arg(QDir::toNativeSeparators(FPath), FBroken);
        return false;
    }
    QString reason;
    if (!FDb->commit(&reason)) {
        // The file is as at its last commit: so are the tables.
        const auto first = FSnapshots.find(FBase);
        if (first != FSnapshots.end())
            Restore(first->second);
        FSnapshots.clear();
        for (const auto &t : FTables)
            t->rows = FDb->table(t->name);
        // Unless the file is left for the next open to put back (its error
        // state), it is as at its last commit.
        if (why)
            *why = QStringLiteral("Cannot write the database '%1': %2.%3")
                       .arg(QDir::toNativeSeparators(FPath), reason,
                            FDb->file().readFailure().isEmpty() ? QStringLiteral(" The file was not changed.") : QString());
        return false;
    }
    FSynced = true;
    return true;
}

void JetStore::Commit()
{
    FInTransaction = false;
    FSynced = false;
    FSnapshots.clear();
    FSavepoints.clear();
}

void JetStore::Rollback()
{
    if (!FInTransaction)
        return;
    if (!FSynced) {
        RollBackTo(FBase);
        FDb->forget(FBase);
    }
    FInTransaction = false;
    FSynced = false;
    FSnapshots.clear();
    FSavepoints.clear();
    FBroken.clear();
}

// ------------------------------------------------------------------ design

namespace {

JetNewType NewType(const ColumnDef &c)
{
    switch (c.type) {
    case dao::dbBoolean: return JetNewType::Boolean;
    case dao::dbByte: return JetNewType::Byte;
    case dao::dbInteger: return JetNewType::Integer;
    case dao::dbLong: return JetNewType::Long;
    case dao::dbCurrency: return JetNewType::Currency;
    case dao::dbSingle: return JetNewType::Single;
    case dao::dbDouble: return JetNewType::Double;
    case dao::dbDate: return JetNewType::DateTime;
    case dao::dbBinary: return JetNewType::Binary;
    case dao::dbText: return JetNewType::Text;
    case dao::dbLongBinary: return JetNewType::LongBinary;
    case dao::dbMemo: return JetNewType::Memo;
    case dao::dbGUID: return JetNewType::Guid;
    default:
        ThrowJetText(kErrInvalidFieldType,
                     QStringLiteral("A Jet 4 file written by this engine holds no field of type %1 (field '%2').")
                         .arg(c.type)
                         .arg(c.name));
    }
}

JetNewColumn NewColumn(const ColumnDef &c)
{
    JetNewColumn n;
    n.name = c.name;
    n.type = NewType(c);
    n.size = c.type == dao::dbText || c.type == dao::dbBinary ? c.size : 0;
    n.autoNumber = c.IsAutoNumber() && c.type == dao::dbLong;
    return n;
}

}  // namespace

QString JetStore::Module() const { return QStringLiteral("jet"); }

void JetStore::Refuse(const QString &what)
{
    ThrowJetText(kErrReadOnlyObject,
                 QStringLiteral("Cannot change the design of the Jet database '%1': %2 cannot be written into it.")
                     .arg(QDir::toNativeSeparators(FPath), what));
}

void JetStore::DesignFailed(const QString &table, const jetdesign::Result &r)
{
    switch (r.fault) {
    case JetFault::Duplicate: ThrowJet(kErrDuplicateKey);
    case JetFault::Required: ThrowJet(3058);
    case JetFault::Value:
        ThrowJetText(kErrInvalidOperation, QStringLiteral("Cannot change the design of table '%1': %2.").arg(table, r.why));
    case JetFault::Full:
        FBroken = r.why;
        FBrokenDepth = FDb->file().marks();
        Refuse(kErrDiskFull, QStringLiteral("table '%1': %2").arg(table, r.why));
    default:
        FBroken = r.why;
        FBrokenDepth = FDb->file().marks();
        RefuseDamaged(table, r.why, true);
    }
}

void JetStore::Design(const std::function<void()> &change)
{
    CheckSound();
    FPendingDesign = &change;
    try {
        FState.conn.Exec(QStringLiteral("INSERT INTO main.__dao_jetdesign (op) VALUES (1)"));
    } catch (...) {
        FPendingDesign = nullptr;
        throw;
    }
    FPendingDesign = nullptr;
}

void JetStore::RunPendingDesign()
{
    if (!FPendingDesign)
        ThrowJetText(kErrInvalidOperation, QStringLiteral("The design table takes no rows."));
    CheckSound();
    Snap();
    // A change of the design is one: a failure takes all of it back.
    const size_t mark = FDb->mark();
    try {
        (*FPendingDesign)();
    } catch (...) {
        RollBackTo(mark);
        FDb->forget(mark);
        throw;
    }
    FDb->forget(mark);
    for (const auto &t : FTables)
        t->rows = FDb->table(t->name);
}

void JetStore::CreateTable(const TableDef &def)
{
    Design([&] {
        JetNewTable t;
        t.name = def.name;
        for (const ColumnDef &c : def.columns)
            t.columns.append(NewColumn(c));
        const jetdesign::Result r = jetdesign::createTable(*FDb, t);
        if (!r.ok)
            DesignFailed(def.name, r);
        WriteRules(def);
        AddTable(def);
    });
}

void JetStore::DropTable(const TableDef &t)
{
    Design([&] {
        const jetdesign::Result r = jetdesign::dropTable(*FDb, t.name);
        if (!r.ok)
            DesignFailed(t.name, r);
        for (auto it = FTables.begin(); it != FTables.end(); ++it)
            if ((*it)->name.compare(t.name, Qt::CaseInsensitive) == 0) {
                (*it)->rows = nullptr;
                FGone.push_back(std::move(*it));
                FTables.erase(it);
                break;
            }
    });
}

void JetStore::RenameTable(const TableDef &t, const QString &name)
{
    Design([&] {
        const jetdesign::Result r = jetdesign::renameTable(*FDb, t.name, name);
        if (!r.ok)
            DesignFailed(t.name, r);
        if (JetStoreTable *s = Table(t.name)) {
            s->name = name;
            s->rows = FDb->table(name);
        }
        for (RelationRec &rec : FRelationRecs) {
            if (rec.table.compare(t.name, Qt::CaseInsensitive) == 0)
                rec.table = name;
            if (rec.foreignTable.compare(t.name, Qt::CaseInsensitive) == 0)
                rec.foreignTable = name;
        }
    });
}

void JetStore::ChangeColumns(const TableDef &t, const std::vector<ColumnDef> &columns, const std::vector<int> &from)
{
    Design([&] {
        QList<JetNewColumn> cols;
        for (const ColumnDef &c : columns)
            cols.append(NewColumn(c));
        const jetdesign::Convert convert = [&](size_t i, const Variant &v) {
            try {
                return CoerceToColumn(columns[i], v);
            } catch (const JetFailure &f) {
                QString why = f.description;
                if (why.endsWith(QLatin1Char('.')))
                    why.chop(1);
                throw QStringLiteral("field '%1': %2").arg(columns[i].name, why);
            }
        };
        const jetdesign::Result r = jetdesign::changeColumns(*FDb, t.name, cols, from, convert);
        if (!r.ok) {
            if (r.fault == JetFault::Value && r.why.startsWith(QLatin1String("field '")))
                ThrowJetText(kErrConversion, QStringLiteral("Cannot change the fields of table '%1': %2.").arg(t.name, r.why));
            DesignFailed(t.name, r);
        }
        TableDef changed = t;
        changed.columns = columns;
        std::vector<std::pair<QString, QString>> renamed;
        for (size_t i = 0; i < columns.size(); ++i)
            if (from[i] >= 0 && t.columns[size_t(from[i])].name != columns[i].name)
                renamed.emplace_back(t.columns[size_t(from[i])].name, columns[i].name);
        WriteRules(changed, renamed);
        if (JetStoreTable *s = Table(t.name)) {
            // The columns in the file's order (by column number).
            s->rows = FDb->table(t.name);
            std::vector<ColumnDef> ordered;
            for (const JetColumnInfo &info : s->rows->def().columns)
                for (const ColumnDef &c : columns)
                    if (c.name.compare(info.name, Qt::CaseInsensitive) == 0)
                        ordered.push_back(c);
            s->columns = ordered;
            s->autoColumn = -1;
            for (size_t i = 0; i < ordered.size(); ++i)
                if (ordered[i].IsAutoNumber())
                    s->autoColumn = int(i);
        }
    });
}

namespace {

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Sets (or, with a Null value, removes) a rule among an owner's
// properties; an unchanged value keeps its bytes.
void SetRule(QList<JetProperty> &list, const char *name, const Variant &value, uint8_t type)
{
    const QString n = QLatin1String(name);
    for (int i = 0; i < list.size(); ++i)
        if (SameName(list[i].name, n)) {
            if (value.IsNull())
                list.removeAt(i);
            else if (!(list[i].value == value))
                list[i] = JetProperty{n, value, type, 1, QByteArray()};
            return;
        }
    if (!value.IsNull())
        list.append(JetProperty{n, value, type, 1, QByteArray()});
}

Variant RuleText(const QString &s)
{
    return s.isEmpty() ? Variant::Null() : Variant(s);
}

}  // namespace

void JetStore::WriteRules(const TableDef &t, const std::vector<std::pair<QString, QString>> &renamed)
{
    const jetdesign::Result r = jetdesign::editProperties(*FDb, t.name, [&](JetPropertySets &sets) {
        SetRule(sets.object, "ValidationRule", RuleText(t.validationRule), 12);
        SetRule(sets.object, "ValidationText", RuleText(t.validationText), 12);
        // A column's properties follow its name; a removed column's go.
        for (auto &owner : sets.columns)
            for (const auto &rename : renamed)
                if (SameName(owner.first, rename.first)) {
                    owner.first = rename.second;
                    break;
                }
        QList<QPair<QString, QList<JetProperty>>> kept;
        for (const ColumnDef &c : t.columns) {
            QList<JetProperty> list;
            for (const auto &owner : sets.columns)
                if (SameName(owner.first, c.name))
                    list = owner.second;
            const bool had = [&] {
                for (const JetProperty &p : list)
                    if (SameName(p.name, QStringLiteral("Required")))
                        return true;
                return false;
            }();
            // Absent rules read as the defaults: not required, a zero-length
            // text allowed.
            SetRule(list, "Required", c.required || had ? Variant(c.required) : Variant::Null(), 1);
            if (c.IsText())
                SetRule(list, "AllowZeroLength", Variant(c.allowZeroLength), 1);
            SetRule(list, "DefaultValue", RuleText(c.defaultValue), 12);
            SetRule(list, "ValidationRule", RuleText(c.validationRule), 12);
            SetRule(list, "ValidationText", RuleText(c.validationText), 12);
            if (!list.isEmpty())
                kept.append({c.name, list});
        }
        sets.columns = kept;
    });
    if (!r.ok)
        DesignFailed(t.name, r);
}

void JetStore::SetRules(const TableDef &t)
{
    Design([&] { WriteRules(t); });
}

void JetStore::AddIndex(const TableDef &t, const IndexDef &index)
{
    Design([&] {
        JetNewIndex ix;
        ix.name = index.name;
        for (const IndexFieldDef &f : index.fields)
            ix.columns << (f.descending ? QStringLiteral("-") : QString()) + f.name;
        ix.kind = index.primary ? JetNewIndexKind::Primary : index.unique ? JetNewIndexKind::Unique : JetNewIndexKind::Plain;
        ix.ignoreNulls = index.ignoreNulls;
        ix.required = index.required;
        const jetdesign::Result r = jetdesign::addIndex(*FDb, t.name, ix);
        if (!r.ok)
            DesignFailed(t.name, r);
        ResolveRelations();  // relations find their indexes again
    });
}

void JetStore::DropIndex(const TableDef &t, const IndexDef &index)
{
    Design([&] {
        const jetdesign::Result r = jetdesign::dropIndex(*FDb, t.name, index.name);
        if (!r.ok)
            DesignFailed(t.name, r);
        ResolveRelations();
    });
}

void JetStore::RenameIndex(const TableDef &t, const IndexDef &index, const QString &name)
{
    Design([&] {
        const jetdesign::Result r = jetdesign::renameIndex(*FDb, t.name, index.name, name);
        if (!r.ok)
            DesignFailed(t.name, r);
    });
}

void JetStore::AddRelation(const RelationRec &rec)
{
    Design([&] {
        JetNewRelation r;
        r.name = rec.name;
        r.table = rec.table;
        r.fields = rec.fields;
        r.foreignTable = rec.foreignTable;
        r.foreignFields = rec.foreignFields;
        r.attributes = rec.attributes;
        const jetdesign::Result result = jetdesign::addRelation(*FDb, r);
        if (!result.ok)
            DesignFailed(rec.foreignTable, result);
        for (const auto &t : FTables)
            t->rows = FDb->table(t->name);
        KeepRelation(rec);
    });
}

void JetStore::DeleteRelation(const RelationRec &rec)
{
    Design([&] {
        const jetdesign::Result r = jetdesign::dropRelation(*FDb, rec.name);
        if (!r.ok)
            DesignFailed(rec.foreignTable, r);
        FRelationRecs.erase(std::remove_if(FRelationRecs.begin(), FRelationRecs.end(),
                                           [&](const RelationRec &o) {
                                               return o.name.compare(rec.name, Qt::CaseInsensitive) == 0;
                                           }),
                            FRelationRecs.end());
        ResolveRelations();
    });
}

void JetStore::AddLink(const TableDef &link)
{
    Design([&] {
        jetdesign::JetLink l;
        l.name = link.name;
        l.foreignName = link.sourceTable;
        SplitConnect(link.connect, &l.database, &l.connect);
        const jetdesign::Result r = jetdesign::addLink(*FDb, l);
        if (!r.ok)
            DesignFailed(link.name, r);
    });
}

void JetStore::DropLink(const TableDef &link)
{
    Design([&] {
        const jetdesign::Result r = jetdesign::dropLink(*FDb, link.name);
        if (!r.ok)
            DesignFailed(link.name, r);
    });
}

void JetStore::RenameLink(const TableDef &link, const QString &name)
{
    Design([&] {
        const jetdesign::Result r = jetdesign::renameLink(*FDb, link.name, name);
        if (!r.ok)
            DesignFailed(link.name, r);
    });
}

std::vector<TableDef> JetStore::Links()
{
    std::vector<jetdesign::JetLink> found;
    QString why;
    if (!jetdesign::links(*FDb, &found, &why))
        ThrowJetText(kErrCannotOpenDatabase,
                     QStringLiteral("The database '%1' is damaged: %2.").arg(QDir::toNativeSeparators(FPath), why));
    std::vector<TableDef> out;
    for (const jetdesign::JetLink &l : found)
        out.push_back(LinkedTableDef(l.name, l.database, l.connect, l.foreignName, l.created, l.updated));
    return out;
}

}  // namespace daoengine
