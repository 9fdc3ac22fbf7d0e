#include "core/OrbApp.h"

#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class OrbAppServicesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScopedCurrentUserRegistry registry{dir.filePath(QStringLiteral("registry.json"))};
    TShellLaunchRecorder recorder;
    ScopedShellLauncher launcher{&recorder};
    ScriptedDialogService dialogs;
    ScopedDialogService dialogScope{dialogs};
    TOrbApp app;
    TOrbConfig *config = app.CreateConfigObject(ConfigClass<TOrbConfig>());

    void Touch(const QString &rel)
    {
        QDir().mkpath(QFileInfo(dir.filePath(rel)).absolutePath());
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(OrbAppServicesTest, WebBrowserGetsFilesAndAddresses)
{
    app.LaunchWebBrowser(QString(), false);
    EXPECT_TRUE(recorder.Calls.isEmpty());
    app.LaunchWebBrowser(QStringLiteral("C:\\My Files\\a.htm"), false);
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_TRUE(QUrl(recorder.Calls[0].Args[0]).toLocalFile().endsWith(QStringLiteral("C:\\My Files\\a.htm")));

    app.LaunchWebBrowser(QStringLiteral("http://x.example/a b?x=1&amp;y=2"), false);
    ASSERT_EQ(recorder.Calls.size(), 2);
    EXPECT_TRUE(recorder.Calls[1].Program.isEmpty());
    EXPECT_EQ(QUrl(recorder.Calls[1].Args[0]).toEncoded(), QByteArray("http://x.example/a%20b?x=1&y=2"));

    config->SetWebBrowser(QStringLiteral("/usr/bin/my browser"));
    app.LaunchWebBrowser(QStringLiteral("/tmp/a b.htm"), true);
    ASSERT_EQ(recorder.Calls.size(), 3);
    EXPECT_EQ(recorder.Calls[2].Program, QStringLiteral("/usr/bin/my browser"));
    EXPECT_EQ(recorder.Calls[2].Args, QStringList{QStringLiteral("/tmp/a%20b.htm")});

    recorder.Result = false;
    app.LaunchWebBrowser(QStringLiteral("/tmp/missing.htm"), false);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Task.Instruction, QStringLiteral("Unable to run program."));
    EXPECT_EQ(dialogs.Calls()[0].Task.Title, QStringLiteral("Run Program"));
}

TEST_F(OrbAppServicesTest, MailThroughTheMailProgram)
{
    app.SendEMail(QStringLiteral("a@b.example"), QStringLiteral("Hi"));
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_EQ(recorder.Calls[0].Args[0], QStringLiteral("mailto:a@b.example?subject=Hi"));
    config->SetEMailApp(QStringLiteral("C:\\Office\\OUTLOOK.EXE"));
    EXPECT_FALSE(app.SendEMailMAPI(QStringLiteral("a@b.example"), QStringLiteral("Hi"), QStringLiteral("Body")));
    ASSERT_EQ(recorder.Calls.size(), 2);
    EXPECT_EQ(recorder.Calls[1].Args,
              (QStringList{QStringLiteral("-c"), QStringLiteral("IPM.Note"), QStringLiteral("/m"), QStringLiteral("a@b.example")}));
    recorder.Result = false;
    app.SendEMail(QStringLiteral("a@b.example"), QStringLiteral("Hi"));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Task.Title, QStringLiteral("Send e-mail"));
    config->SetEMailApp(QString());
    app.SendEMail(QStringLiteral("a@b.example"), QStringLiteral("Hi"));
    EXPECT_EQ(dialogs.Calls()[1].Task.Instruction, QStringLiteral("Unable to send Email."));
}

TEST_F(OrbAppServicesTest, LocateFileSearchesWithoutFollowingLinks)
{
    Touch(QStringLiteral("root/a/b/Cover.JPG"));
    Touch(QStringLiteral("root/c/.hidden.txt"));
    QFile::link(dir.filePath(QStringLiteral("root")), dir.filePath(QStringLiteral("root/a/loop")));
    TOrbApp::LocateFileRoots = {dir.filePath(QStringLiteral("root"))};
    QString path;
    EXPECT_TRUE(app.LocateFile(QStringLiteral("cover.jpg"), path, true));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("root/a/b/Cover.JPG")));
    EXPECT_TRUE(app.LocateFile(QStringLiteral(".hidden.txt"), path, false));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(app.LocateFile(QStringLiteral("nothing.txt"), path, true));
    EXPECT_TRUE(path.isEmpty());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Task.Instruction, QStringLiteral("File not found (\"nothing.txt\")."));
    TOrbApp::LocateFileRoots = {QStringLiteral("/")};
}

TEST_F(OrbAppServicesTest, FoldersNamesAndTitles)
{
    app.DataFolder = dir.path();
    EXPECT_EQ(app.GetAppDataFolder(true, false), dir.path() + QLatin1Char('/'));
    app.DataFolder = QStringLiteral("/nowhere");  // kept from the first call
    EXPECT_EQ(app.GetAppDataFolder(true, false), dir.path() + QLatin1Char('/'));
    EXPECT_EQ(app.GetDatabaseFolder(), dir.path() + QStringLiteral("/Database"));
    QDir(dir.path()).mkdir(QStringLiteral("Data"));
    EXPECT_EQ(app.GetDatabaseFolder(), dir.path() + QStringLiteral("/Data"));
    app.AppDataFolder.clear();
    app.GetAppDataFolder(true, false);
    EXPECT_TRUE(app.DataFolder.isEmpty());  // a missing data folder is dropped

    QWidget form;
    QWidget button(&form);
    button.setObjectName(QStringLiteral("BUTTON1"));
    EXPECT_EQ(app.GetControlName(&form, QStringLiteral("Button")), QStringLiteral("Button2"));

    app.AppDataFolder = dir.path() + QLatin1Char('/');
    app.UpdateWindowTitle(&form, QStringLiteral("Editor - %s"), QString());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Editor - Untitled"));
    app.UpdateWindowTitle(&form, QStringLiteral("Editor - %s"), dir.filePath(QStringLiteral("x/menu.mnu")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Editor - \\x\\menu.mnu"));

    QAction open(QStringLiteral("&Open..."), &form), save(QStringLiteral("&Save"), &form);
    save.setStatusTip(QStringLiteral("kept"));
    app.UpdateActionHint(&form);
    EXPECT_EQ(open.statusTip(), QStringLiteral("Open| "));
    EXPECT_EQ(save.statusTip(), QStringLiteral("kept"));

    app.HelpFileName = QStringLiteral("Manual.chm");
    EXPECT_TRUE(app.HelpFile().endsWith(QStringLiteral("/Manual.chm")));
    app.Version = QStringLiteral("7.02");
    EXPECT_EQ(app.GetMainVersion(), QStringLiteral("7"));
    config->SetReportUnits(uniInches);
    EXPECT_EQ(app.ReportUnitsToTwips(0.5f), 720);
}

TEST_F(OrbAppServicesTest, NameShortReadsTheDataFolder)
{
    TRegIniFile(QStringLiteral("Software\\Vek\\Marq"))
        .WriteString(QStringLiteral("Config"), QStringLiteral("DataFolder"), dir.path());
    app.SetNameShort(QStringLiteral("Marq"));
    EXPECT_EQ(app.DataFolder, dir.path());
}

TEST_F(OrbAppServicesTest, DownloadDocumentFromALocalServer)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray body = "line 1\r\nzwei \xc3\xa4\r\n";
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &body] {
            s->readAll();
            s->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/doc").arg(server.serverPort());
    QStringList doc;
    EXPECT_TRUE(app.DownloadDocument(doc, url));
    EXPECT_EQ(doc, (QStringList{QStringLiteral("line 1"), QStringLiteral("zwei \u00e4")}));
    body.clear();
    try {
        app.DownloadDocument(doc, url);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Empty document"));
    }
}

} // namespace
