// Shared ground of the importer tests: a fresh development target database
// in a temporary folder, special folders redirected into it, message boxes
// answered by a scripted dialog service, and row counts of every target
// table.
#pragma once

#include "dao/DAO3x.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/KnownFolders.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// The success report of an import of n records whose covers were looked
// for in folder and not found for `missing` titles.
inline QString SuccessWithMissingCovers(int records, int missing, const QString &folder)
{
    return QStringLiteral("%1 %2 imported successfully.\r\r%3 %4 no cover picture; the covers were looked for "
                          "in \"%5\".\r\rYou can now open the database in Marquelle.")
        .arg(records)
        .arg(records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
        .arg(missing)
        .arg(missing == 1 ? QStringLiteral("title had") : QStringLiteral("titles had"), folder);
}

// The target is a fresh development database in the engine's own format,
// or, when the environment variable VEK_IMPORT_TARGET is "jet" (a second
// CTest run of the same tests), a real Jet 4 file made by make-devdb's
// code and opened read-write and exclusive as the program opens it.
class TargetDbTest : public ::testing::Test
{
public:
    static bool JetTarget();
    // A Yes/No field left unset: Null in the engine's own files; a Jet file
    // has no Null Yes/No and stores False.
    static bool UnsetYesNo(const Variant &v) { return v.IsNull() || (JetTarget() && !v.ToBool()); }

protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the test's temporary folder.
    QString Path(const QString &name) const { return FDir.filePath(name); }
    // Writes a file into the temporary folder; returns its path.
    QString WriteFile(const QString &name, const QByteArray &bytes) const;

    // Rows of every table of the development schema.
    std::map<QString, int> CountRows();
    int CountRows(const QString &table);
    // Closes and reopens the target database (what was not committed is gone).
    void ReopenDb();

    QTemporaryDir FDir;
    std::unique_ptr<TRedirectedSpecialFolders> FFolders;
    std::unique_ptr<ScopedSpecialFolders> FFoldersScope;
    ScriptedDialogService FDialogs;
    std::unique_ptr<ScopedDialogService> FDialogsScope;
    std::unique_ptr<DAOLocalEngine> FEngine;
    std::unique_ptr<DAODatabase> FDb;
    QString FDbPath;
};
