// Files a test writes for itself: the file with its missing folders, its
// bytes, and the owner's read, write and (when asked) execute permission;
// and the fixture of tests that hand such files to the desktop, whose
// launcher records instead of starting anything.
#pragma once

#include "platform/win/ShellLaunch.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vektest {

// Writes Path (replacing what is there) and answers it.
inline QString WriteTestFile(const QString &Path, const QByteArray &Content, bool Executable = false)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Content);
    f.close();
    QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    (Executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
    return Path;
}

class LaunchFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    TShellLaunchRecorder launcher;
    ScopedShellLauncher scope{&launcher};

    QString Make(const QString &name, const QByteArray &content, bool executable = false)
    {
        return WriteTestFile(dir.filePath(name), content, executable);
    }
};

} // namespace vektest
