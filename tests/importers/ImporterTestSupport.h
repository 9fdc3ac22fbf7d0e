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

class TargetDbTest : public ::testing::Test
{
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
