#include "core/FileViewerApps.h"

#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"
#include "platform/vcl/ScriptedDialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FileViewerAppsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScopedCurrentUserRegistry registry{dir.filePath(QStringLiteral("registry.json"))};
    TShellLaunchRecorder recorder;
    ScopedShellLauncher launcher{&recorder};
    ScriptedDialogService dialogs;
    ScopedDialogService dialogScope{dialogs};

    QString MakeFile(const QString &rel, bool executable)
    {
        const QString path = dir.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

    void Put(const QString &name, const QString &value)
    {
        TRegIniFile ini(QStringLiteral("Software\\Vek"));
        ini.WriteString(QStringLiteral("FileViewerApps"), name, value);
    }
};

TEST_F(FileViewerAppsTest, LoadStopsAtTheFirstGap)
{
    Put("01", "jpg|Viewer|/usr/bin/viewer");
    Put("03", "png|Other|/usr/bin/other");
    Put("02", "");
    TFileViewerApps apps;
    apps.Load();
    ASSERT_EQ(apps.Count(), 1);
    EXPECT_EQ(apps[0]->Extension, "jpg");
    EXPECT_EQ(apps[0]->Application, "Viewer");
    EXPECT_EQ(apps[0]->Filename, "/usr/bin/viewer");

    Put("01", "whole text");
    Put("02", "\"a|b\"|App|\"/opt/my app/x\"");
    apps.Load();
    ASSERT_EQ(apps.Count(), 3);
    EXPECT_EQ(apps[0]->Extension, "whole text");
    EXPECT_EQ(apps[0]->Application, "");
    EXPECT_EQ(apps[0]->Filename, "");
    EXPECT_EQ(apps[1]->Extension, "a|b");
    EXPECT_EQ(apps[1]->Filename, "/opt/my app/x");
}

TEST_F(FileViewerAppsTest, SaveReplacesTheEntries)
{
    Put("05", "old|x|y");
    TFileViewerApps apps(QStringLiteral("Software\\Vek\\Multimedia"));
    apps.Save();
    EXPECT_FALSE(TRegistryStore::CurrentUser().KeyExists("Software\\Vek\\Multimedia\\FileViewerApps"));
    TFileViewerApps main;
    auto *a = main.Add();
    a->Extension = ".JPG";
    a->Application = "Viewer";
    a->Filename = "/usr/bin/viewer";
    main.Add()->Extension = "png";
    main.Save();
    EXPECT_EQ(TRegistryStore::CurrentUser().GetValueNames("Software\\Vek\\FileViewerApps"),
              (QStringList{"01", "02"}));
    TFileViewerApps again;
    again.Load();
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again[0]->Extension, ".JPG");
    EXPECT_EQ(again[1]->Extension, "png");
}

TEST_F(FileViewerAppsTest, ViewFileStartsTheViewerWithAnArgument)
{
    TFileViewerApps apps;
    auto *a = apps.Add();
    a->Extension = ".JPG";
    a->Filename = MakeFile("bin/imgview", true);
    const QString cover = MakeFile("my covers/my cover.jpg", false);
    apps.ViewFile(cover);
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_EQ(recorder.Calls[0].Program, a->Filename);
    EXPECT_EQ(recorder.Calls[0].Args, QStringList{cover});

    // No viewer: the desktop opens the file itself.
    const QString text = MakeFile("a.txt", false);
    apps.ViewFile(text);
    ASSERT_EQ(recorder.Calls.size(), 2);
    EXPECT_TRUE(recorder.Calls[1].Program.isEmpty());
    EXPECT_EQ(QUrl(recorder.Calls[1].Args.value(0)).toLocalFile(), text);
    EXPECT_TRUE(dialogs.Calls().empty());
}

// The file comes from data: whatever its name holds, the viewer gets it as
// one argument; a launcher under a document's name is not opened at all.
TEST_F(FileViewerAppsTest, ViewFileHandsOnOneArgumentAndNoLauncher)
{
    TFileViewerApps apps;
    auto *a = apps.Add();
    a->Extension = "jpg";
    a->Filename = MakeFile("bin/imgview", true);
    const QString hostile = MakeFile(QString::fromUtf8("a\tb\u00a0-compose \"x\" attachment=.jpg"), false);
    apps.ViewFile(hostile);
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_EQ(recorder.Calls[0].Args, QStringList{hostile});

    const QString launcher = MakeFile("cover.jpg", false);
    QFile f(launcher);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nExec=sh\n");
    f.close();
    apps.ViewFile(launcher);
    EXPECT_EQ(recorder.Calls.size(), 1);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_TRUE(dialogs.Calls()[0].Task.Instruction.contains("links may not start programs"));
    EXPECT_EQ(dialogs.Calls()[0].Task.Title, "Open File");
}

TEST_F(FileViewerAppsTest, FailuresAreReported)
{
    TFileViewerApps apps;
    auto *a = apps.Add();
    a->Extension = "jpg";
    a->Filename = dir.filePath("missing/viewer");
    const QString cover = MakeFile("a.jpg", false);
    apps.ViewFile(cover);                        // the viewer is missing
    apps.ViewFile(dir.filePath("missing.txt"));  // the file is missing
    recorder.Result = false;
    a->Filename = MakeFile("bin/imgview", true);
    apps.ViewFile(cover);                        // the viewer does not start
    EXPECT_EQ(recorder.Calls.size(), 1);
    ASSERT_EQ(dialogs.Calls().size(), 3u);
    for (const TDialogCall &call : dialogs.Calls()) {
        EXPECT_EQ(call.Task.Instruction, "Unable to locate file.");
        EXPECT_EQ(call.Task.Title, "Open File");
        EXPECT_EQ(call.Task.Icon, TDialogIcon::Error);
    }
}

} // namespace
