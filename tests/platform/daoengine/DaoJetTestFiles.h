// Checks of the Jet 4 files the engine writes, shared by the tests of
// changes of design: every index of every table whole, the independent
// walker content (it skips where it is missing), and mdbtools' reading.
#pragma once

#include "platform/daoengine/jet/JetDatabase.h"
#include "support/JetCheck.h"
#include "support/jetwriter/JetIndexCheck.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Every table's indexes hold exactly their rows, and the independent
// walker finds the file sound.
inline void ExpectJetFileSound(const QString &path)
{
    QString why;
    auto file = JetDatabase::open(path, &why);
    ASSERT_TRUE(file) << why.toStdString();
    for (const QString &t : file->tableNames())
        EXPECT_EQ(CheckJetIndexes(*file->table(t)).toStdString(), "") << t.toStdString();
    file.reset();
    if (!vektest::JetCheckMissing()) {
        EXPECT_EQ(vektest::RunJetCheck(path).toStdString(), "");
    }
}

// The output of one of mdbtools' programs (mdb-export, mdb-schema,
// mdb-tables) on the file; "missing" when it is not installed, "failed: "
// and its errors when it fails.
inline QString MdbTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted())
        return QStringLiteral("missing");
    p.waitForFinished(30000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}
