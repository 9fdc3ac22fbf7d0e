#include "importers/JetSourceImporter.h"

#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/shared/ImportTarget.h"
#include "platform/vcl/ButtonEdit.h"

#include <limits>

namespace JetImport {

QString Text(const Variant &v)
{
    return VariantToString(v);
}

QString StrictText(const Variant &v)
{
    return v.ToString();
}

QString DateText(const Variant &v)
{
    if (v.Type() == VT_DATE)
        return v.ToDateTime().toString(QStringLiteral("yyyyMMdd"));
    return LeftChars(Text(v), 8);
}

bool SeekKey(DAORecordset &rs, const Variant &key)
{
    if (key.IsEmptyOrNull())
        return false;
    rs.Seek1(QStringLiteral("="), key);
    return !rs.NoMatch();
}

QStringList ListItems(const QString &s, const QString &sep)
{
    QStringList items;
    if (s.isEmpty())
        return items;
    // One item per separator and one more, as counted without regard to
    // quotes; the fields quotes join leave empty items at the end.
    const QStringList fields = DelimitedFields(s, sep, false);
    const int count = CountOccurrences(sep, s) + 1;
    for (int i = 0; i < count; ++i)
        items << Trim(i < fields.size() ? fields.at(i) : QString());
    return items;
}

QStringList NonEmptyListItems(const QString &s, const QString &sep)
{
    QStringList items = ListItems(s, sep);
    items.removeAll(QString());
    return items;
}

} // namespace JetImport

TJetSourceImporter::TJetSourceImporter(const TImporterLayout &layout, QWidget *parent)
    : TImporterDialog(layout, parent), txtDB(PathEdit(QStringLiteral("txtDB")))
{
}

TJetSourceImporter::~TJetSourceImporter() = default;

DAOLocalEngine &TJetSourceImporter::SourceEngine()
{
    if (DBEngine)
        return *DBEngine;
    if (FEngine)
        return *FEngine;
    if (!FOwnEngine)
        FOwnEngine = CreateDefaultDAOEngine();
    return *FOwnEngine;
}

void TJetSourceImporter::txtDBButtonClick()
{
    BrowseClick(txtDB);
}

void TJetSourceImporter::OpenSourceDatabase(bool exclusive)
{
    // The import only reads its source, so it opens it read-only. Opened
    // exclusive as well, the file is kept from every other program of ours
    // while it is read, and the engine reads it in place rather than
    // copying it first.
    FSource = SourceEngine().OpenDatabase(txtDB->text(), Variant(exclusive), Variant(exclusive), DAOOmittedParam);
}

void TJetSourceImporter::RequireSourceTables(const QString &what, const QStringList &tables)
{
    if (!FSource)
        throw Exception(QStringLiteral("The source database is not open."));
    const QStringList missing = MissingTables(*FSource, tables);
    if (!missing.isEmpty())
        RaiseNotASource(what, QStringLiteral("it lacks the table%1 %2")
                                  .arg(missing.size() == 1 ? QString() : QStringLiteral("s"),
                                       missing.join(QStringLiteral(", "))));
}

DAORecordset &TJetSourceImporter::SourceTable(const QString &table, const QString &index)
{
    if (!FSource)
        throw Exception(QStringLiteral("The source database is not open."));
    std::unique_ptr<DAORecordset> rs = FSource->OpenRecordset(table, Variant(int32_t(1)));
    if (!index.isEmpty())
        rs->SetIndex(index);
    FTables.push_back(std::move(rs));
    return *FTables.back();
}

std::unique_ptr<DAORecordset> TJetSourceImporter::SourceQuery(const QString &sql, int type)
{
    if (!FSource)
        throw Exception(QStringLiteral("The source database is not open."));
    return FSource->OpenRecordset(sql, Variant(int32_t(type)));
}

TJetSourceImporter::TIndexesOn TJetSourceImporter::IndexesOn(DAORecordset &rs, const QString &field, QString *alone)
{
    // One row per field of each index, in the index's field order.
    std::unique_ptr<DAORecordset> list = rs.ListIndexes();
    bool found = false;
    bool started = false;
    while (Step(*list, started)) {
        if (list->GetCollect(QStringLiteral("FieldOrder")).ToInt64() != 0
            || list->GetCollect(QStringLiteral("FieldName")).ToString().compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (list->GetCollect(QStringLiteral("FieldCount")).ToInt64() != 1)
            return TIndexesOn::Other;
        if (list->GetCollect(QStringLiteral("FieldType")).ToInt64() != dao::dbLong)
            return TIndexesOn::Other;
        if (!found && alone)
            *alone = list->GetCollect(QStringLiteral("IndexName")).ToString();
        found = true;
    }
    return found ? TIndexesOn::Alone : TIndexesOn::None;
}

DAORecordset *TJetSourceImporter::SourceTableOn(const QString &table, const QString &field)
{
    if (!FSource)
        throw Exception(QStringLiteral("The source database is not open."));
    try {
        std::unique_ptr<DAORecordset> rs = FSource->OpenRecordset(table, Variant(int32_t(1)));
        QString alone;
        if (IndexesOn(*rs, field, &alone) != TIndexesOn::Alone)
            return nullptr;
        rs->SetIndex(alone);
        FTables.push_back(std::move(rs));
        return FTables.back().get();
    } catch (const std::exception &) {
        return nullptr;  // the queries serve as before
    }
}

void TJetSourceImporter::ForEachRowOf(DAORecordset &rs, const QString &field, const Variant &key,
                                      const std::function<void()> &row)
{
    if (key.IsEmptyOrNull())
        return;
    // No Long holds a key outside its range: no row, as in a query.
    const int64_t wanted = key.ToInt64();
    if (wanted < std::numeric_limits<int32_t>::min() || wanted > std::numeric_limits<int32_t>::max())
        return;
    if (!JetImport::SeekKey(rs, key))
        return;
    do {
        row();
        rs.MoveNext();
        if (rs.EOF_())
            return;
        const Variant v = rs.GetCollect(field);
        if (v.IsNull() || v.ToInt64() != wanted)
            return;
    } while (true);
}

bool TJetSourceImporter::Step(DAORecordset &rs, bool &started)
{
    if (!started) {
        started = true;
        if (rs.EOF_())
            return false;
        rs.MoveFirst();
    } else {
        rs.MoveNext();
    }
    return !rs.EOF_();
}

void TJetSourceImporter::ReadAhead(TRowsAhead &a, const QString &table, int current, int ahead,
                                   const std::function<void(int, DAORecordset &)> &name)
{
    try {
        if (!a.Rows && !a.Ended)
            a.Rows = &SourceTable(table);
        while (!a.Ended && a.Read < current + ahead) {
            if (!Step(*a.Rows, a.Started)) {
                a.Ended = true;
                break;
            }
            ++a.Read;
            name(a.Read, *a.Rows);
        }
    } catch (const std::exception &) {
        a.Ended = true;
    }
}

void TJetSourceImporter::FreeSource()
{
    while (!FTables.empty())
        FTables.pop_back();
    FSource.reset();
}
