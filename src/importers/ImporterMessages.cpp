// The importer dialogs' messages: the check that the target database is a
// Marquelle database (and its message), the failure of a source of the
// wrong kind, the details an error report adds, and the reports that end a
// Start (success, no titles, error), all titled with the dialog's caption.
//
// May call: dao (the target's table list, error descriptions),
// platform/vcl (message boxes), platform/ole (counted words). Writes
// nothing.
#include "importers/ImporterFrame.h"

#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/Counted.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/MessageBoxFlags.h"

#include <QSet>

// ------------------------------------------------------------ The target database

QStringList MissingTables(DAODatabase &db, const QStringList &tables)
{
    QSet<QString> present;
    DAOTableDefs *defs = db.TableDefs();
    const int count = defs->Count();
    for (int i = 0; i < count; ++i)
        present.insert(defs->GetItem(Variant(int32_t(i)))->Name().toLower());
    QStringList missing;
    for (const QString &table : tables)
        if (!present.contains(table.toLower()) && !missing.contains(table, Qt::CaseInsensitive))
            missing << table;
    return missing;
}

QString NotAMarquelleDatabaseText(const QString &name, const QStringList &missing)
{
    // A few tables tell; a foreign file lacks them all, and the whole list
    // would bury the point.
    return QStringLiteral("\"%1\" is not a Marquelle database: it lacks the %2 %3, which the import writes.")
               .arg(name, CountedWord(missing.size(), QStringLiteral("table")), NameList(missing))
           + QStringLiteral("\r\rTo create a new database, choose File->New Database in Marquelle.");
}

bool TImporterDialog::CheckTargetDatabase()
{
    DAODatabase &db = Database();
    const QStringList missing = MissingTables(db, TargetTables() + LookupTables());
    if (missing.isEmpty())
        return true;
    QString name;
    try {
        name = db.Name();
    } catch (const std::exception &) {
    }
    Application().MessageBox(NotAMarquelleDatabaseText(name, missing), FLayout.Caption, MB_OK | MB_ICONERROR,
                             parentWidget());
    return false;
}

// ------------------------------------------------------------ Reports

QString TImporterDialog::SourceName() const
{
    for (size_t i = 0; i < PathEdits.size(); ++i)
        if (!FLayout.Paths[i].Folder)
            return Trim(PathEdits[i]->text());
    return QString();
}

void TImporterDialog::RaiseNotASource(const QString &what, const QString &reason) const
{
    throw Exception(QStringLiteral("\"%1\" is not %2: %3.").arg(SourceName(), what, reason));
}

QString TImporterDialog::FailureDetails(const std::exception &e) const
{
    QString details;
    const QString description = DAOErrorDescription(e);
    if (!description.isEmpty())
        details += QStringLiteral("\r\r") + description;
    if (IsDAOLockError(e))
        details += QStringLiteral("\r\rA file of the import is in use by another program. Close that program (make "
                                  "sure Marquelle is not running) and press Start again.");
    QStringList where;
    if (FInRecord)
        where << QStringLiteral("record %1").arg(FCount);
    if (const auto *dao = dynamic_cast<const EDAOError *>(&e)) {
        if (!dao->Table().isEmpty())
            where << QStringLiteral("table %1").arg(dao->Table());
        if (!dao->Field().isEmpty())
            where << QStringLiteral("field %1").arg(dao->Field());
    }
    if (!where.isEmpty()) {
        QString at = where.join(QStringLiteral(", "));
        at[0] = at[0].toUpper();
        details += QStringLiteral("\r\r") + at + QLatin1Char('.');
    }
    return details;
}

QString TImporterDialog::SuccessText(int count) const
{
    // Covers looked for and not found are said, so that a wrong folder is
    // not taken for a success.
    const QString covers = FRows.CoverReport();
    return Counted(count, QStringLiteral("record")) + QStringLiteral(" imported successfully.") + QStringLiteral("\r\r")
           + (covers.isEmpty() ? QString() : covers + QStringLiteral("\r\r"))
           + QStringLiteral("You can now open the database in Marquelle.");
}

void TImporterDialog::ShowFailure(const QString &error, bool noTitles)
{
    if (noTitles) {
        Application().MessageBox(error, windowTitle(), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    Application().MessageBox(QStringLiteral("An error occurred\r\r") + error, windowTitle(), MB_OK | MB_ICONERROR,
                             this);
}

void TImporterDialog::ShowSuccess()
{
    Application().MessageBox(SuccessText(FCount), windowTitle(), MB_OK | MB_ICONINFORMATION, this);
}

QString TImporterDialog::NoTitlesText() const
{
    return QStringLiteral("\"%1\" holds no titles: nothing was imported.").arg(SourceName());
}
