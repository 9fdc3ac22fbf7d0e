// The independent Jet 4 walker (jetcheck, written apart from the engine's
// code) lives beside the real files in ../shared/tools. Tests run it on the
// files the engine writes; without it (or without python3) they skip with
// a one-line reason.
//
//   if (vektest::JetCheckMissing()) GTEST_SKIP() << vektest::JetCheckMissing();
//   EXPECT_EQ(vektest::RunJetCheck(path).toStdString(), "");
#pragma once

#include "support/RealTestData.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vektest {

inline QString JetCheckScript()
{
    return QFileInfo(RealTestDataDir() + QStringLiteral("/../../tools/jetcheck/jetcheck.py")).absoluteFilePath();
}

// Why the walker cannot run here; nullptr when it can.
inline const char *JetCheckMissing()
{
    if (!QFileInfo::exists(JetCheckScript()))
        return "jetcheck not found beside the real test files (../shared/tools/jetcheck)";
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        return "python3 not installed (needed by jetcheck)";
    return nullptr;
}

// Walks the file, its system tables too; empty when every check holds,
// else the walker's report.
inline QString RunJetCheck(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {JetCheckScript(), QStringLiteral("--system"), path});
    if (!p.waitForFinished(300000))
        return QStringLiteral("jetcheck did not finish on %1").arg(path);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

}  // namespace vektest
