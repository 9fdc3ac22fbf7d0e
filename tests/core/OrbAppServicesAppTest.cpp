/*
 * Exercises TOrbApp's outside-world services against recording fakes. Shell launches go to a
 * TShellLaunchRecorder and message boxes go to a ScriptedDialogService, so each test checks the
 * exact program and arguments that would have run and the dialogs that would have appeared. The
 * fixture points the current-user registry at a JSON file in a temporary folder and creates the
 * app's config up front, so settings such as the browser or mail program are changed through that
 * config before a launch. The tests cover how links and mail addresses are refused, encoded and
 * handed on, file lookup, folder and title helpers, a download from a local server, the web links
 * menu filled from a recordset, and help pop-ups.
 */
#include "core/OrbApp.h"

#include "dao/DAO3x.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, and each Scoped* member is declared after the object it
// takes. So the temporary folder exists before the registry file is placed in it, and each fake
// exists before it is installed. Destruction runs in reverse, so every scope goes away before its
// fake.
class OrbAppServicesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The registry file lives in the per-test temporary folder, so values one test writes never
    // reach another test.
    ScopedCurrentUserRegistry registry{dir.filePath(QStringLiteral("registry.json"))};
    TShellLaunchRecorder recorder;
    ScopedShellLauncher launcher{&recorder};
    ScriptedDialogService dialogs;
    ScopedDialogService dialogScope{dialogs};
    TOrbApp app;
    // This is initialised after app because it is declared after it. Tests keep the returned
    // pointer to change settings between launches.
    TOrbConfig *config = app.CreateConfigObject(ConfigClass<TOrbConfig>());

    // Creates any missing parent folders, then an empty file. Because this is a void helper, a
    // failing ASSERT_TRUE returns only from the helper, not from the calling test.
    void Touch(const QString &rel)
    {
        QDir().mkpath(QFileInfo(dir.filePath(rel)).absolutePath());
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // An empty program of the user's (a browser, a mail program): its path.
    QString Program(const QString &rel)
    {
        Touch(rel);
        // Owner read and execute only, so the empty file counts as a runnable program when it is
        // set as the browser or mail program.
        QFile::setPermissions(dir.filePath(rel), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return dir.filePath(rel);
    }
};

TEST_F(OrbAppServicesTest, WebBrowserGetsFilesAndAddresses)
{
    // An empty link launches nothing and shows no dialog either; the only dialog counted later
    // comes from the missing file.
    app.LaunchWebBrowser(QString(), false);
    EXPECT_TRUE(recorder.Calls.isEmpty());
    const QString page = dir.filePath(QStringLiteral("My Files/a b.htm"));
    Touch(QStringLiteral("My Files/a b.htm"));
    // With no browser set, Program stays empty and the local path is handed on as a file URL that
    // converts back to the same path.
    app.LaunchWebBrowser(page, false);  // a local file: blanks stay
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_EQ(QUrl(recorder.Calls[0].Args[0]).toLocalFile(), page);

    // An HTML-escaped "&amp;" is turned back into "&", and the blank is percent-encoded, giving
    // a%20b?x=1&y=2.
    app.LaunchWebBrowser(QStringLiteral("http://x.example/a b?x=1&amp;y=2"), false);
    ASSERT_EQ(recorder.Calls.size(), 2);
    EXPECT_TRUE(recorder.Calls[1].Program.isEmpty());
    EXPECT_EQ(QUrl(recorder.Calls[1].Args[0]).toEncoded(), QByteArray("http://x.example/a%20b?x=1&y=2"));

    config->SetWebBrowser(Program(QStringLiteral("bin/my browser")));
    app.LaunchWebBrowser(page, true);  // the browser gets the file's address
    ASSERT_EQ(recorder.Calls.size(), 3);
    EXPECT_EQ(recorder.Calls[2].Program, dir.filePath(QStringLiteral("bin/my browser")));
    EXPECT_EQ(recorder.Calls[2].Args, QStringList{QStringLiteral("file://") + dir.path() + QStringLiteral("/My%20Files/a%20b.htm")});

    // A local file that does not exist is not launched; the user gets the "Run Program" error box
    // instead.
    app.LaunchWebBrowser(dir.filePath(QStringLiteral("missing.htm")), false);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Task.Instruction, QStringLiteral("Unable to run program."));
    EXPECT_EQ(dialogs.Calls()[0].Task.Title, QStringLiteral("Run Program"));
}

// Every link LaunchWebBrowser gets comes from data: a document opens with
// the desktop's handler, but a program, script or launcher never runs, nor
// does a bare name found on the path; the user is told instead.
TEST_F(OrbAppServicesTest, LinksFromDataNeverStartPrograms)
{
    // Writes the content, sets the executable flag as asked, and returns the file's path.
    auto make = [&](const QString &name, const QByteArray &content, bool executable) {
        return vektest::WriteTestFile(dir.filePath(name), content, executable);
    };
    // Four ways a file can be runnable: a script by its extension, a desktop launcher, a file
    // flagged executable under an image name, and a text-named file whose content starts with
    // "#!".
    const QString script = make(QStringLiteral("My Films/play.sh"), "rm -rf ~\n", false);
    const QString launcher = make(QStringLiteral("film.desktop"), "[Desktop Entry]\nExec=sh\n", false);
    const QString program = make(QStringLiteral("cover.jpg"), QByteArray("\x7f" "ELF\x02\x01\x01", 7), true);
    const QString hashBang = make(QStringLiteral("notes.txt"), "#!/bin/sh\nrm -rf ~\n", false);
    // A document-named link whose target is the script, so the check must look at what the link
    // resolves to, not at its name.
    QFile::link(script, dir.filePath(QStringLiteral("review.pdf")));
    const struct {
        QString link;
        bool alwaysBrowser;
    } refused[] = {
        {script, false},
        {QLatin1Char('"') + script + QLatin1Char('"'), false},
        {QUrl::fromLocalFile(launcher).toString(), false},
        {program, false},
        {hashBang, false},
        {dir.filePath(QStringLiteral("review.pdf")), false},
        {script, true},
        {QStringLiteral("file:///bin/sh"), false},
        {QStringLiteral("file:///bin/sh"), true},
    };
    // The recorder is never cleared in this loop, so an empty recorder at each step proves that no
    // case before it launched anything.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.link.toStdString());
        // Dialogs pile up across cases, so each case checks for exactly one new box relative to
        // this count.
        const size_t shown = dialogs.Calls().size();
        app.LaunchWebBrowser(c.link, c.alwaysBrowser);
        EXPECT_TRUE(recorder.Calls.isEmpty());
        ASSERT_EQ(dialogs.Calls().size(), shown + 1);
        EXPECT_TRUE(dialogs.Calls().back().Task.Instruction.contains(QStringLiteral("links may not start programs")))
            << dialogs.Calls().back().Task.Instruction.toStdString();
    }
    // A bare name is an address for the browser, never a program.
    app.LaunchWebBrowser(QStringLiteral("sh"), false);
    // Exactly one call, because every refused case above left the recorder empty.
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_TRUE(recorder.Calls[0].Program.isEmpty());
    // "sh" gets an http scheme added, so it reaches the desktop as a web address rather than being
    // looked up as a command.
    EXPECT_EQ(QUrl(recorder.Calls[0].Args[0]).scheme(), QStringLiteral("http"));
    // A document opens with the desktop's handler.
    const QString document = make(QStringLiteral("My Films/review.txt"), "a fine film\n", false);
    app.LaunchWebBrowser(QStringLiteral("file://") + document, false);
    ASSERT_EQ(recorder.Calls.size(), 2);
    EXPECT_TRUE(recorder.Calls[1].Program.isEmpty());
    EXPECT_EQ(QUrl(recorder.Calls[1].Args[0]).toLocalFile(), document);
}

// A link reaches the browser of the settings as one argument, encoded: no
// blank, control or look-alike space in it starts another argument, and it
// starts with its scheme (an option such as "--new-window" is no address).
TEST_F(OrbAppServicesTest, LinksReachTheBrowserAsOneEncodedArgument)
{
    // Every case below goes to this configured program, so the arguments can be compared exactly.
    const QString browser = Program(QStringLiteral("bin/browser"));
    config->SetWebBrowser(browser);
    const struct {
        QString link;
        QString argument;
    } cases[] = {
        {QStringLiteral("http://x.example/a\t--renderer-cmd-prefix=xterm"),
         QStringLiteral("http://x.example/a%09--renderer-cmd-prefix=xterm")},
        {QStringLiteral("http://x.example/%09--renderer-cmd-prefix=xterm"),
         QStringLiteral("http://x.example/%09--renderer-cmd-prefix=xterm")},
        {QString::fromUtf8("https://x.example/a\u00a0-compose\u00a0attachment=/etc/passwd"),
         QStringLiteral("https://x.example/a%C2%A0-compose%C2%A0attachment=/etc/passwd")},
        {QString::fromUtf8("www.x.example/a\nb\u2028c\u200bd e\"f"),
         QStringLiteral("http://www.x.example/a%0Ab%E2%80%A8c%E2%80%8Bd%20e%22f")},
        {QStringLiteral("ftp.x.example/a\rb\x0b c"), QStringLiteral("ftp://ftp.x.example/a%0Db%0B%20c")},
        {QStringLiteral("mailto:a@b.example -compose attachment=/etc/passwd"),
         QStringLiteral("mailto:a@b.example%20-compose%20attachment=/etc/passwd")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // Cleared per case, so exactly one call with a single argument shows that nothing split
        // the link into several arguments.
        recorder.Calls.clear();
        app.LaunchWebBrowser(c.link, false);
        ASSERT_EQ(recorder.Calls.size(), 1);
        EXPECT_EQ(recorder.Calls[0].Program, browser);
        EXPECT_EQ(recorder.Calls[0].Args, QStringList{c.argument});
    }
    // None of these links is refused: each is encoded and passed on, never answered with a dialog.
    EXPECT_TRUE(dialogs.Calls().empty());
}

// Only web and mail addresses are handed on; a mail address may not attach
// a file, however the field is spelt. The memo editor and the sites menu
// hand their links here.
TEST_F(OrbAppServicesTest, OnlyWebAndMailAddressesAreHandedOn)
{
    const struct {
        QString link;
        QString opened;  // empty: refused
    } cases[] = {
        {QStringLiteral("http://x.example/"), QStringLiteral("http://x.example/")},
        {QStringLiteral("HTTPS://x.example/a"), QStringLiteral("https://x.example/a")},
        {QStringLiteral("ftp://x.example/f.txt"), QStringLiteral("ftp://x.example/f.txt")},
        {QStringLiteral("www.x.example"), QStringLiteral("http://www.x.example")},
        {QStringLiteral("mailto:a@b.example?subject=Hi&body=x&cc=c@d.example"),
         QStringLiteral("mailto:a@b.example?subject=Hi&body=x&cc=c@d.example")},
        {QStringLiteral("smb://server/share/x.desktop"), QString()},
        {QStringLiteral("sftp://host/x"), QString()},
        {QStringLiteral("apt:vlc"), QString()},
        {QStringLiteral("x-scheme-handler://run"), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("data:text/html,<script>alert(1)</script>"), QString()},
        {QStringLiteral("trash:///"), QString()},
        {QStringLiteral("http:relative"), QString()},
        {QStringLiteral("--new-window"), QString()},
        {QStringLiteral("mailto:a@b.example?attach=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example?subject=Hi&attachment=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example?%61ttach=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example?subject=Hi;attach=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example%3Fattach=/etc/passwd"), QString()},
        // Fields where a mail program reading the address as text finds
        // them: after "&" or ";" of the recipients, in a fragment.
        {QStringLiteral("mailto:a@b.example&attach=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example;attachment=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example%26attach=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example#?attach=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example?subject=Hi#&attach=/etc/passwd"), QString()},
        {QStringLiteral("mailto:a@b.example;c@d.example?subject=Hi"),
         QStringLiteral("mailto:a@b.example;c@d.example?subject=Hi")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        recorder.Calls.clear();
        const size_t shown = dialogs.Calls().size();
        app.LaunchWebBrowser(c.link, false);
        // An empty expected value marks a refusal: nothing may launch, and exactly one "was not
        // opened" box is added.
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(recorder.Calls.isEmpty());
            ASSERT_EQ(dialogs.Calls().size(), shown + 1);
            EXPECT_TRUE(dialogs.Calls().back().Task.Instruction.contains(QStringLiteral("was not opened")));
        } else {
            ASSERT_EQ(recorder.Calls.size(), 1);
            EXPECT_TRUE(recorder.Calls[0].Program.isEmpty());
            // value(0) yields an empty string rather than failing if no argument was recorded. The
            // encoded form is compared, so percent-escapes count.
            EXPECT_EQ(QUrl(recorder.Calls[0].Args.value(0)).toEncoded(), c.opened.toLatin1());
            EXPECT_EQ(dialogs.Calls().size(), shown);
        }
    }
}

TEST_F(OrbAppServicesTest, MailThroughTheMailProgram)
{
    // With no mail program set, the address and subject become a single mailto link.
    app.SendEMail(QStringLiteral("a@b.example"), QStringLiteral("Hi"));
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_EQ(recorder.Calls[0].Args[0], QStringLiteral("mailto:a@b.example?subject=Hi"));
    const QString outlook = Program(QStringLiteral("bin/OUTLOOK.EXE"));
    config->SetEMailApp(outlook);
    // For this mail program, SendEMailMAPI returns false but still launches it, with a fixed
    // switch list followed by the bare recipient.
    EXPECT_FALSE(app.SendEMailMAPI(QStringLiteral("a@b.example"), QStringLiteral("Hi"), QStringLiteral("Body")));
    ASSERT_EQ(recorder.Calls.size(), 2);
    EXPECT_EQ(recorder.Calls[1].Program, outlook);
    EXPECT_EQ(recorder.Calls[1].Args,
              (QStringList{QStringLiteral("-c"), QStringLiteral("IPM.Note"), QStringLiteral("/m"), QStringLiteral("a@b.example")}));
    // The recipient comes from data: one argument, encoded, no attachment.
    const QString mailer = Program(QStringLiteral("bin/mailer"));
    config->SetEMailApp(mailer);
    // The tab and the no-break space in the recipient are encoded, and "&" in the subject becomes
    // %26. A custom mail program therefore gets one argument and no extra field.
    app.SendEMail(QString::fromUtf8("a@b.example\t-compose\u00a0attachment=/etc/passwd"), QStringLiteral("Hi & bye"));
    ASSERT_EQ(recorder.Calls.size(), 3);
    EXPECT_EQ(recorder.Calls[2].Program, mailer);
    EXPECT_EQ(recorder.Calls[2].Args,
              QStringList{QStringLiteral("mailto:a@b.example%09-compose%C2%A0attachment=/etc/passwd?subject=Hi%20%26%20bye")});
    // Attachment fields inside the recipient are refused before any launch: the call count stays
    // at 3, and a box says files are never attached.
    for (const char *recipient : {"a@b.example?attach=/etc/passwd", "a@b.example?subject=x&attachment=/etc/passwd",
                                  "a@b.example&attach=/etc/passwd"}) {
        app.SendEMail(QString::fromUtf8(recipient), QStringLiteral("Hi"));
        EXPECT_EQ(recorder.Calls.size(), 3);
        ASSERT_FALSE(dialogs.Calls().empty());
        EXPECT_TRUE(dialogs.Calls().back().Task.Instruction.contains(QStringLiteral("files are never attached")));
    }
    // Cleared so that the next two boxes can be checked by index from zero.
    dialogs.Clear();
    // A mail program path that does not exist shows a box titled "Send e-mail" instead of
    // launching.
    config->SetEMailApp(dir.filePath(QStringLiteral("missing/mailer")));
    app.SendEMail(QStringLiteral("a@b.example"), QStringLiteral("Hi"));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Task.Title, QStringLiteral("Send e-mail"));
    config->SetEMailApp(QString());
    // With no mail program, the link goes to the desktop handler. The recorder reports failure,
    // and that failure becomes the "Unable to send Email." box.
    recorder.Result = false;
    app.SendEMail(QStringLiteral("a@b.example"), QStringLiteral("Hi"));
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].Task.Instruction, QStringLiteral("Unable to send Email."));
}

TEST_F(OrbAppServicesTest, LocateFileSearchesWithoutFollowingLinks)
{
    Touch(QStringLiteral("root/a/b/Cover.JPG"));
    Touch(QStringLiteral("root/c/.hidden.txt"));
    // A link from inside the tree back to its root. Following it would walk the tree again without
    // end.
    QFile::link(dir.filePath(QStringLiteral("root")), dir.filePath(QStringLiteral("root/a/loop")));
    // LocateFileRoots is static and shared by every test, so it is set to "/" again at the end.
    TOrbApp::LocateFileRoots = {dir.filePath(QStringLiteral("root"))};
    QString path;
    // The name match ignores case: "cover.jpg" finds Cover.JPG two folders down.
    EXPECT_TRUE(app.LocateFile(QStringLiteral("cover.jpg"), path, true));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("root/a/b/Cover.JPG")));
    // With false, the hidden file is not reported: path comes back empty, and no box is shown,
    // since the only box counted is the one for nothing.txt. The return value is true in all three
    // calls, so only path tells found from not found.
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
    // The first call takes DataFolder and adds a trailing "/". The result is cached in
    // AppDataFolder.
    EXPECT_EQ(app.GetAppDataFolder(true, false), dir.path() + QLatin1Char('/'));
    app.DataFolder = QStringLiteral("/nowhere");  // kept from the first call
    EXPECT_EQ(app.GetAppDataFolder(true, false), dir.path() + QLatin1Char('/'));
    // The database folder is "Database" under the data folder unless a "Data" subfolder exists, as
    // the next two checks show.
    EXPECT_EQ(app.GetDatabaseFolder(), dir.path() + QStringLiteral("/Database"));
    QDir(dir.path()).mkdir(QStringLiteral("Data"));
    EXPECT_EQ(app.GetDatabaseFolder(), dir.path() + QStringLiteral("/Data"));
    // Clearing the cache forces a fresh lookup. Since "/nowhere" does not exist, DataFolder is
    // emptied.
    app.AppDataFolder.clear();
    app.GetAppDataFolder(true, false);
    EXPECT_TRUE(app.DataFolder.isEmpty());  // a missing data folder is dropped

    QWidget form;
    QWidget button(&form);
    button.setObjectName(QStringLiteral("BUTTON1"));
    // The existing child "BUTTON1" is matched without regard to case, so the next free name is
    // Button2.
    EXPECT_EQ(app.GetControlName(&form, QStringLiteral("Button")), QStringLiteral("Button2"));

    app.AppDataFolder = dir.path() + QLatin1Char('/');
    // An empty file name shows as "Untitled". Otherwise the path relative to AppDataFolder is
    // shown with backslashes and a leading one.
    app.UpdateWindowTitle(&form, QStringLiteral("Editor - %s"), QString());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Editor - Untitled"));
    app.UpdateWindowTitle(&form, QStringLiteral("Editor - %s"), dir.filePath(QStringLiteral("x/menu.mnu")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Editor - \\x\\menu.mnu"));

    QAction open(QStringLiteral("&Open..."), &form), save(QStringLiteral("&Save"), &form);
    save.setStatusTip(QStringLiteral("kept"));
    // An action without a status tip gets its caption without "&" and "..." followed by "| ". A
    // tip already set is kept.
    app.UpdateActionHint(&form);
    EXPECT_EQ(open.statusTip(), QStringLiteral("Open| "));
    EXPECT_EQ(save.statusTip(), QStringLiteral("kept"));

    app.HelpFileName = QStringLiteral("Manual.chm");
    EXPECT_TRUE(app.HelpFile().endsWith(QStringLiteral("/Manual.chm")));
    app.Version = QStringLiteral("7.02");
    // The main version is the part before the first dot: "7.02" gives "7".
    EXPECT_EQ(app.GetMainVersion(), QStringLiteral("7"));
    config->SetReportUnits(uniInches);
    // Half an inch is 0.5 × 1440 = 720 twips.
    EXPECT_EQ(app.ReportUnitsToTwips(0.5f), 720);
}

TEST_F(OrbAppServicesTest, NameShortReadsTheDataFolder)
{
    // This goes to the fixture's JSON-backed registry. SetNameShort("Marq") then reads DataFolder
    // from this key.
    TRegIniFile(QStringLiteral("Software\\Vek\\Marq"))
        .WriteString(QStringLiteral("Config"), QStringLiteral("DataFolder"), dir.path());
    app.SetNameShort(QStringLiteral("Marq"));
    EXPECT_EQ(app.DataFolder, dir.path());
}

TEST_F(OrbAppServicesTest, DownloadDocumentFromALocalServer)
{
    // The server runs in this thread, so its handlers only run while DownloadDocument waits on the
    // event loop.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray body = "line 1\r\nzwei \xc3\xa4\r\n";
    // Each request is read and discarded, answered with HTTP/1.0, a Content-Length and the current
    // body, and the connection is closed.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        // body is captured by reference, so clearing it later changes what the second download
        // receives.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &body] {
            s->readAll();
            s->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/doc").arg(server.serverPort());
    QStringList doc;
    EXPECT_TRUE(app.DownloadDocument(doc, url));
    // Lines are split at CRLF and decoded as UTF-8. The final CRLF yields no third, empty line.
    EXPECT_EQ(doc, (QStringList{QStringLiteral("line 1"), QStringLiteral("zwei \u00e4")}));
    body.clear();
    try {
        app.DownloadDocument(doc, url);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Empty document"));
    }
}

// The web links menu of a record: one item per link row of the record, the
// title or else the address as caption; an unknown record or none leaves
// the menu empty and disabled.
TEST_F(OrbAppServicesTest, WebLinksMenuIsFilledFromTheTablesOpenRecordset)
{
    // Engines are registered only when no version 3 provider exists yet, since the registry is
    // shared across tests.
    if (!HasDAOEngineProvider(3))
        RegisterStandardDAOEngines();
    std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
    std::unique_ptr<DAODatabase> db =
        engine->CreateDatabase(dir.filePath(QStringLiteral("links.mdb")), QString::fromLatin1(dao::dbLangGeneral));
    // Record 2 has two link rows, one without a title. Records 1 and 3 must not show up in its
    // menu.
    db->Execute(QStringLiteral("CREATE TABLE WebLinks (ContentsID LONG, Url TEXT(255), Title TEXT(100))"));
    db->Execute(QStringLiteral("CREATE INDEX ContentsID ON WebLinks (ContentsID)"));
    db->Execute(QStringLiteral("INSERT INTO WebLinks VALUES (1, 'http://a.example/', 'Site A')"));
    db->Execute(QStringLiteral("INSERT INTO WebLinks VALUES (2, 'http://b.example/', NULL)"));
    db->Execute(QStringLiteral("INSERT INTO WebLinks VALUES (2, 'http://c.example/', 'Site C')"));
    db->Execute(QStringLiteral("INSERT INTO WebLinks VALUES (3, 'http://d.example/', 'Site D')"));
    std::unique_ptr<DAORecordset> links = db->OpenRecordset(QStringLiteral("WebLinks"), Variant(int32_t(1)));
    // The recordset gets the ContentsID index before the app sees it.
    links->SetIndex(QStringLiteral("ContentsID"));
    // Static hook that maps a table name to an open recordset. Any other table gets null. It is
    // set back to null at the end because it outlives the test.
    TOrbApp::AppDatabaseRecordset = [&links](const QString &table) {
        return table == QLatin1String("WebLinks") ? links.get() : nullptr;
    };

    QMenu menu;
    // A leftover item, so a result of exactly two items shows the menu is cleared before it is
    // filled.
    menu.addAction(QStringLiteral("left over"));
    app.AddWebLinksToMenu(&menu, QStringLiteral("WebLinks"), 2, 7);
    EXPECT_TRUE(menu.isEnabled());
    ASSERT_EQ(menu.actions().size(), 2);
    auto *first = qobject_cast<TVekWebLinkMenuItem *>(menu.actions()[0]);
    ASSERT_NE(first, nullptr);
    // The row with a NULL title uses its address as caption. The item also carries the address and
    // the image index that was passed in.
    EXPECT_EQ(first->text(), QStringLiteral("http://b.example/"));
    EXPECT_EQ(first->Url, QStringLiteral("http://b.example/"));
    EXPECT_EQ(first->ImageIndex, 7);
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Site C"));
    // Triggering an item hands its address to LaunchWebBrowser, so the recorder sees it.
    menu.actions()[1]->trigger();
    ASSERT_EQ(recorder.Calls.size(), 1);
    EXPECT_EQ(QUrl(recorder.Calls[0].Args[0]), QUrl(QStringLiteral("http://c.example/")));

    // An id with no rows, a negative id and a table without a recordset each leave the menu
    // cleared and disabled.
    for (const auto &[table, id] : {std::pair{QStringLiteral("WebLinks"), 9}, std::pair{QStringLiteral("WebLinks"), -1},
                                    std::pair{QStringLiteral("Other"), 1}}) {
        app.AddWebLinksToMenu(&menu, table, id, 0);
        EXPECT_FALSE(menu.isEnabled()) << id;
        EXPECT_TRUE(menu.actions().isEmpty()) << id;
    }
    TOrbApp::AppDatabaseRecordset = nullptr;
}

// The text pop-up of a help context, at the mouse, from the help's pop-up
// file; a context it lacks says so.
TEST_F(OrbAppServicesTest, HelpPopupShowsTheContextsTextAtTheMouse)
{
    Touch(QStringLiteral("help/CSHelp.txt"));
    QFile popups(dir.filePath(QStringLiteral("help/CSHelp.txt")));
    ASSERT_TRUE(popups.open(QIODevice::WriteOnly));
    // The pop-up file has a ".topic <number>" line followed by that topic's text, with CRLF line
    // ends.
    popups.write(".topic 100\r\nNames the Marquelle database.\r\n");
    popups.close();
    // The help file is named relative to the program's folder.
    app.HelpFileName = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(dir.filePath(QStringLiteral("x.chm")));
    // The relative help name resolves against the program's folder, and the pop-up file is
    // help/CSHelp.txt beside the help file.
    EXPECT_EQ(TOrbApp::HelpPopupFile(app.HelpFile()), QFileInfo(dir.filePath(QStringLiteral("help/CSHelp.txt"))).absoluteFilePath());
    app.DisplayHelpPopup(100);
    app.DisplayHelpPopup(5);
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    // Both pop-ups go through the dialog service as HelpPopup calls, placed at the current cursor
    // position. Context 5 has no topic, so it gets a fixed notice.
    EXPECT_EQ(dialogs.Calls()[0].Kind, TDialogCall::HelpPopup);
    EXPECT_EQ(dialogs.Calls()[0].HelpPopupText, QStringLiteral("Names the Marquelle database."));
    EXPECT_EQ(dialogs.Calls()[0].HelpPopupAt, QCursor::pos());
    EXPECT_EQ(dialogs.Calls()[1].HelpPopupText, QStringLiteral("No help topic is associated with this item."));
}

} // namespace
