#include "app/F_Main.h"
#include "app/Startup.h"
#include "core/OrbApp.h"
#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "dao/DAOEngineRegistry.h"
#include "importers/shared/ImportHost.h"
#include "importers/shared/ImportRoutines.h"
#include "importers/shared/ImporterTable.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Stands in for EDAOError.
class FakeDAOError : public Exception
{
public:
    using Exception::Exception;
};

// The main window over fake DAO hooks and a copy of the program's importer
// table whose launchers write to a log.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application().SetTitle(QStringLiteral("Marquelle Importer"));
        hooks.CreateEngine = [this] {
            log << QStringLiteral("create engine");
            if (failCreate)
                throw FakeDAOError(QStringLiteral("DAO.CreateEngineFactory failed"));
            return reinterpret_cast<DAOLocalEngine *>(&engineToken);
        };
        hooks.OpenDatabaseExclusive = [this](DAOLocalEngine *engine, const QString &name) {
            log << QStringLiteral("open ") + name;
            EXPECT_EQ(engine, DBEngine);
            if (failOpen)
                throw FakeDAOError(QStringLiteral("DAOWorkspace.OpenDatabase failed"));
            return reinterpret_cast<DAODatabase *>(&dbToken);
        };
        hooks.FreeDatabase = [this](DAODatabase *db) {
            EXPECT_EQ(db, reinterpret_cast<DAODatabase *>(&dbToken));
            EXPECT_NE(DBEngine, nullptr); // the engine outlives the database
            log << QStringLiteral("free db");
            if (failFreeDB)
                throw FakeDAOError(QStringLiteral("DAODatabase.Close failed"));
        };
        hooks.FreeEngine = [this](DAOLocalEngine *engine) {
            EXPECT_EQ(engine, reinterpret_cast<DAOLocalEngine *>(&engineToken));
            EXPECT_EQ(DB, nullptr);
            log << QStringLiteral("free engine");
        };
        hooks.IsDAOError = [](const std::exception &e) { return dynamic_cast<const FakeDAOError *>(&e) != nullptr; };
        for (const TImporterEntry &entry : table.Entries()) {
            const int number = entry.Number;
            table.SetLauncher(number, [this, number] {
                log << QStringLiteral("importer %1").arg(number);
                EXPECT_EQ(DB, reinterpret_cast<DAODatabase *>(&dbToken));
                EXPECT_EQ(DBEngine, reinterpret_cast<DAOLocalEngine *>(&engineToken));
                if (launcherThrows)
                    launcherThrows();
            });
        }
        form = std::make_unique<TfrmMain>(nullptr, &table, &hooks);
        frmMain = form.get();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

        QFile file(dir.filePath(QStringLiteral("movies.mdb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        dbPath = file.fileName();
    }

    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(frmMain, nullptr);
        EXPECT_EQ(DB, nullptr);
        EXPECT_EQ(DBEngine, nullptr);
    }

    const TDialogCall &LastCall() const { return dialogs.Calls().back(); }
    void ClickImport() { QTest::mouseClick(form->btnImport, Qt::LeftButton); }

    ScriptedDialogService dialogs;
    ScopedDialogService scope{dialogs};
    TImportDAOHooks hooks;
    TImporterTable table{TImporterTable::Program().Entries()};
    std::unique_ptr<TfrmMain> form;
    QTemporaryDir dir;
    QString dbPath;
    QStringList log;
    int engineToken = 0;
    int dbToken = 0;
    bool failCreate = false;
    bool failOpen = false;
    bool failFreeDB = false;
    std::function<void()> launcherThrows;
};

TEST_F(MainWindowTest, WindowCaptionComponentsAndTheSortedListOfSources)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Marquelle Importer v7.02"));
    EXPECT_EQ(form->size(), QSize(420, 395));
    for (const char *name : {"Label1", "Label2", "Label3", "Label4", "Label5", "lblMarquelleDB", "Label7", "Shape1",
                             "txtDB", "lstApp", "btnImport", "btnClose", "btnHelp"})
        EXPECT_NE(form->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("Label3"))->text(),
              QStringLiteral("Note: To create a new database, choose File->New Database in Marquelle."));
    EXPECT_EQ(form->btnImport->text(), QStringLiteral("&Import..."));
    EXPECT_EQ(form->btnImport->geometry(), QRect(173, 361, 75, 25));
    EXPECT_EQ(form->txtDB->geometry(), QRect(8, 148, 402, 21));
    EXPECT_EQ(form->lstApp->geometry(), QRect(8, 191, 402, 164));

    QStringList texts;
    QList<int> numbers;
    for (int i = 0; i < form->lstApp->count(); ++i) {
        texts << form->lstApp->item(i)->text();
        numbers << form->lstApp->item(i)->data(Qt::UserRole).toInt();
    }
    EXPECT_EQ(texts, (QStringList{"All My Movies v6", "Ant Movie Catalog", "DVD Profiler v2", "DVD Profiler v3",
                                  "eXtreme Movie Manager v8", "Movie Collector v7", "Movie Library v1"}));
    EXPECT_EQ(numbers, (QList<int>{8, 7, 2, 5, 3, 1, 6}));
    EXPECT_EQ(form->lstApp->currentRow(), 0);
    EXPECT_EQ(form->SelectedImporter(), 8);

    ASSERT_NE(AppInstance, nullptr);
    ASSERT_NE(AppInstance->Config(), nullptr);
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    EXPECT_EQ(Application().HelpFile(), exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + ".chm");
}

TEST_F(MainWindowTest, EmptyOrBlankPathAsksForTheDatabase)
{
    for (const QString &text : {QString(), QStringLiteral("   \t ")}) {
        dialogs.Clear();
        form->btnImport->setFocus();
        form->txtDB->setText(text);
        ClickImport();
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(LastCall().Kind, TDialogCall::MessageBox);
        EXPECT_EQ(LastCall().Box.Text, QStringLiteral("Please specify the Marquelle database you want to import data into!"));
        EXPECT_EQ(LastCall().Box.Caption, QStringLiteral("Marquelle database"));
        EXPECT_EQ(LastCall().Box.Flags, MB_ICONERROR);
        EXPECT_TRUE(form->txtDB->hasFocus());
    }
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MainWindowTest, MissingFileOrAFolderIsNotADatabase)
{
    for (const QString &path : {dir.filePath(QStringLiteral("none.mdb")), dir.path()}) {
        dialogs.Clear();
        form->btnImport->setFocus();
        form->txtDB->setText(QStringLiteral("  ") + path + QStringLiteral(" "));
        ClickImport();
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(LastCall().Box.Text, QStringLiteral("Unable to locate \"") + path + QStringLiteral("\"!"));
        EXPECT_EQ(LastCall().Box.Caption, QStringLiteral("Marquelle database"));
        EXPECT_EQ(LastCall().Box.Flags, MB_ICONERROR);
        EXPECT_TRUE(form->txtDB->hasFocus());
    }
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MainWindowTest, ImportOpensTheTrimmedPathRunsTheSelectedImporterAndFreesDatabaseThenEngine)
{
    form->txtDB->setText(QStringLiteral(" \t") + dbPath + QStringLiteral("\r\n "));
    form->lstApp->setCurrentRow(2); // DVD Profiler v2
    ClickImport();
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "importer 2", "free db", "free engine"}));
}

TEST_F(MainWindowTest, DoubleClickOnAnEntryIsImport)
{
    form->txtDB->setText(dbPath);
    QListWidgetItem *item = form->lstApp->item(1); // Ant Movie Catalog
    const QPoint at = form->lstApp->visualItemRect(item).center();
    QTest::mouseClick(form->lstApp->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(log.isEmpty()); // a single click only selects
    QTest::mouseDClick(form->lstApp->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "importer 7", "free db", "free engine"}));

    // and with an empty path the same message as the button
    log.clear();
    form->txtDB->clear();
    QTest::mouseDClick(form->lstApp->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(LastCall().Box.Caption, QStringLiteral("Marquelle database"));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MainWindowTest, WithoutASelectionImportDoesNothing)
{
    form->txtDB->setText(dbPath);
    form->lstApp->setCurrentItem(nullptr);
    ClickImport();
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(MainWindowTest, OpenFailureIsReportedAndTheEngineFreed)
{
    failOpen = true;
    form->txtDB->setText(dbPath);
    ClickImport();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    // Not a lock: no advice about Marquelle.
    EXPECT_EQ(LastCall().Box.Text, QStringLiteral("DAOWorkspace.OpenDatabase failed"));
    EXPECT_EQ(LastCall().Box.Caption, QStringLiteral("Open Database"));
    EXPECT_EQ(LastCall().Box.Flags, MB_ICONERROR);
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "free engine"}));
}

TEST_F(MainWindowTest, EngineFailureGoesToTheRunTimeErrorHandler)
{
    failCreate = true;
    form->txtDB->setText(dbPath);
    ClickImport();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(LastCall().Kind, TDialogCall::TaskDialog);
    EXPECT_EQ(LastCall().Task.Instruction, QStringLiteral("RUN-TIME ERROR: \"DAO.CreateEngineFactory failed\""));
    EXPECT_EQ(LastCall().Task.Title, QStringLiteral("Marquelle Importer"));
    EXPECT_EQ(log, QStringList{"create engine"});
}

TEST_F(MainWindowTest, DAOErrorFromTheImporterIsReportedWithTwoCRs)
{
    launcherThrows = [] { throw FakeDAOError(QStringLiteral("DAORecordset.Update failed")); };
    form->txtDB->setText(dbPath);
    ClickImport();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(LastCall().Box.Text, QStringLiteral("Unable to open database. Make sure the database is not open in "
                                                  "Marquelle!\r\rDAORecordset.Update failed"));
    EXPECT_EQ(LastCall().Box.Caption, QStringLiteral("Open Marquelle Database"));
    EXPECT_EQ(LastCall().Box.Flags, MB_ICONERROR);
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "importer 8", "free db", "free engine"}));
}

TEST_F(MainWindowTest, DAOErrorWhileFreeingTheDatabaseIsReportedTheSameWay)
{
    failFreeDB = true;
    form->txtDB->setText(dbPath);
    ClickImport();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_TRUE(LastCall().Box.Text.endsWith(QStringLiteral("\r\rDAODatabase.Close failed")));
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "importer 8", "free db", "free engine"}));
}

TEST_F(MainWindowTest, OtherExceptionsPassTheFreesAndReachTheHandler)
{
    launcherThrows = [] { throw std::runtime_error("out of memory"); };
    form->txtDB->setText(dbPath);
    ClickImport();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(LastCall().Task.Instruction, QStringLiteral("RUN-TIME ERROR: \"out of memory\""));
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "importer 8", "free db", "free engine"}));
}

TEST_F(MainWindowTest, ANumberWithoutALauncherRunsNothing)
{
    TImporterTable bare{TImporterTable::Program().Entries()};
    TfrmMain other(nullptr, &bare, &hooks);
    other.txtDB->setText(dbPath);
    other.btnImportClick();
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "free db", "free engine"}));
    EXPECT_FALSE(bare.Launch(4));
    EXPECT_FALSE(bare.Launch(99));
}

// Browse starts in the user's Documents folder (else the home folder), set
// at the first browse of a run; it takes only a confirmed name, offers the
// Marquelle databases alone, and writes no setting.
TEST_F(MainWindowTest, BrowseStartsInTheDocumentsFolderAndTakesOnlyAConfirmedName)
{
    ScopedCurrentUserRegistry settings(dir.filePath(QStringLiteral("settings/registry.json")));
    TRedirectedSpecialFolders folders(dir.filePath(QStringLiteral("folders")));
    ScopedSpecialFolders foldersScope(&folders);
    const QString documents = folders.Path(CSIDL_PERSONAL) + QLatin1Char('/');
    dialogs.AnswerText(std::nullopt);
    form->txtDB->setText(QStringLiteral("keep"));
    QTest::mouseClick(form->txtDB->Button(), Qt::LeftButton);
    EXPECT_EQ(form->txtDB->text(), QStringLiteral("keep"));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const TOpenFileRequest &r = LastCall().Open;
    EXPECT_EQ(r.Title, QStringLiteral("Marquelle Database"));
    EXPECT_EQ(r.Filter, QStringLiteral("Marquelle Databases|*.mdb"));
    EXPECT_EQ(r.DefaultExt, QStringLiteral("mdb"));
    EXPECT_EQ(r.InitialDir, documents);

    dialogs.AnswerText(dbPath);
    QTest::mouseClick(form->txtDB->Button(), Qt::LeftButton);
    EXPECT_EQ(form->txtDB->text(), dbPath);
    dialogs.AnswerText(std::nullopt);
    QTest::mouseClick(form->txtDB->Button(), Qt::LeftButton);
    EXPECT_EQ(LastCall().Open.InitialDir, documents) << "set once per run, whatever was picked";

    // Without a Documents folder: the home folder.
    ASSERT_TRUE(QDir(folders.Path(CSIDL_PERSONAL)).removeRecursively());
    TfrmMain later(nullptr, &table, &hooks);
    dialogs.AnswerText(std::nullopt);
    QTest::mouseClick(later.txtDB->Button(), Qt::LeftButton);
    EXPECT_EQ(LastCall().Open.InitialDir, folders.Path(CSIDL_PROFILE) + QLatin1Char('/'));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("settings")))) << "nothing written";
}

TEST_F(MainWindowTest, HelpShowsTopic100OrReportsItMissing)
{
    Application().SetHelpFile(dir.filePath(QStringLiteral("marquelle-importer.chm")));
    QTest::mouseClick(form->btnHelp, Qt::LeftButton);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(LastCall().Kind, TDialogCall::MessageBox);
    EXPECT_TRUE(LastCall().Box.Text.contains(QStringLiteral("100")));

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("help")));
    QFile page(dir.filePath(QStringLiteral("help/100.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QTest::mouseClick(form->btnHelp, Qt::LeftButton);
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(LastCall().Kind, TDialogCall::HelpTopic);
    EXPECT_EQ(LastCall().HelpContext, 100);
    // F1 anywhere in the window does the same.
    QTest::keyClick(form->lstApp, Qt::Key_F1);
    ASSERT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_EQ(LastCall().HelpContext, 100);
}

// The keyboard reaches every control: labels take their edit or list by
// their mnemonic, the browse button follows its edit, Enter imports.
TEST_F(MainWindowTest, KeyboardReachesEveryControlAndEnterImports)
{
    auto *lblDB = form->findChild<QLabel *>(QStringLiteral("lblMarquelleDB"));
    auto *lblFrom = form->findChild<QLabel *>(QStringLiteral("Label7"));
    EXPECT_EQ(lblDB->text(), QStringLiteral("Marquelle &database"));
    EXPECT_EQ(lblDB->buddy(), form->txtDB);
    EXPECT_EQ(lblFrom->text(), QStringLiteral("Import &from"));
    EXPECT_EQ(lblFrom->buddy(), form->lstApp);
    EXPECT_EQ(form->txtDB->nextInFocusChain(), form->txtDB->Button());
    EXPECT_EQ(form->txtDB->Button()->focusPolicy(), Qt::TabFocus);
    QWidget *afterButton = form->txtDB->Button()->nextInFocusChain();
    while (afterButton && !(afterButton->focusPolicy() & Qt::TabFocus))
        afterButton = afterButton->nextInFocusChain();
    EXPECT_EQ(afterButton, form->lstApp);
    EXPECT_TRUE(form->btnImport->isDefault());

    form->txtDB->setText(dbPath);
    QTest::keyClick(form->txtDB, Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"create engine", "open " + dbPath, "importer 8", "free db", "free engine"}));
}

TEST_F(MainWindowTest, TheApplicationObjectLivesAsLongAsTheWindow)
{
    EXPECT_NE(AppInstance, nullptr);
    form.reset();
    EXPECT_EQ(AppInstance, nullptr);
}

TEST(StartupTest, StepsRunInOrderAndAFailingStepStopsTheStart)
{
    QStringList ran;
    QString error;
    EXPECT_TRUE(RunStartupSteps({{"a", [&] { ran << "a"; }}, {"b", {}}, {"c", [&] { ran << "c"; }}}, error));
    EXPECT_EQ(ran, (QStringList{"a", "c"}));
    ran.clear();
    EXPECT_FALSE(RunStartupSteps({{"a", [&] { ran << "a"; }},
                                  {"DAO3x", [] { throw Exception(QStringLiteral("DAO3x: OLE (COM) initialization failed")); }},
                                  {"c", [&] { ran << "c"; }}},
                                 error));
    EXPECT_EQ(ran, QStringList{"a"});
    EXPECT_EQ(error, QStringLiteral("DAO3x: OLE (COM) initialization failed"));
}

// The start-up hands the application object's error boxes the engine's
// words of a DAO failure.
TEST(StartupTest, UncaughtDAOErrorsCarryTheEnginesDescription)
{
    RegisterStandardDAOEngines();
    InstallDAOErrorSource();
    QTemporaryDir dir;
    std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
    TOrbApp app;
    try {
        engine->OpenDatabase(dir.filePath(QStringLiteral("missing.mdb")), Variant(true), Variant(false));
        ADD_FAILURE();
    } catch (const EDAOError &e) {
        ASSERT_FALSE(e.EngineErrors().isEmpty());
        EXPECT_EQ(app.GetDAOError(e, false), u'"' + e.EngineErrors().front().Description + u'"');
    }
    EXPECT_EQ(app.GetDAOError(Exception(QStringLiteral("not DAO")), false), QString());
    TOrbApp::DAOErrorSource = nullptr;
}

} // namespace

// The program's own hooks on the real engine: a development database opens
// exclusively for the importer, and a file that is no database is reported.
TEST(MainWindowRealEngineTest, ImportOpensARealDatabaseExclusivelyAndReportsAFileThatIsNone)
{
    RegisterStandardDAOEngines();
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("Marquelle.mdb"));
    {
        std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
        CreateTargetDatabase(*engine, dbPath);
    }
    const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database at all");
    }

    ScriptedDialogService dialogs;
    ScopedDialogService scope{dialogs};
    TImporterTable table{TImporterTable::Program().Entries()};
    int videoRows = -1;
    bool secondOpenRefused = false;
    table.SetLauncher(8, [&] {
        ASSERT_NE(DB, nullptr);
        std::unique_ptr<DAORecordset> rs = DB->OpenRecordset(QStringLiteral("Video"), Variant(int16_t(1)));
        videoRows = rs->RecordCount();
        std::unique_ptr<DAOLocalEngine> other = CreateDefaultDAOEngine();
        try {
            other->OpenDatabase(dbPath, Variant(false), Variant(false));
        } catch (const EDAOError &) {
            secondOpenRefused = true;
        }
    });
    TfrmMain form(nullptr, &table);
    frmMain = &form;
    form.txtDB->setText(dbPath);
    form.btnImportClick();
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(videoRows, 0);
    EXPECT_TRUE(secondOpenRefused);
    EXPECT_EQ(DB, nullptr);
    EXPECT_EQ(DBEngine, nullptr);

    // A file that is no database: the engine's own words, and no advice
    // about a running Marquelle.
    form.txtDB->setText(junk);
    form.btnImportClick();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls().back().Box.Caption, QStringLiteral("Open Database"));
    QString text = dialogs.Calls().back().Box.Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unrecognized database format"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Marquelle is not running"))) << text.toStdString();

    // A database another program holds: said so, with the advice.
    std::unique_ptr<DAOLocalEngine> holder = CreateDefaultDAOEngine();
    std::unique_ptr<DAODatabase> held = holder->OpenDatabase(dbPath, Variant(true), Variant(false));
    form.txtDB->setText(dbPath);
    form.btnImportClick();
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    text = dialogs.Calls().back().Box.Text;
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\n\"%1\" is in use by another program.\r\n\r\nMake sure "
                                             "Marquelle is not running!\r\n\r\nFor a report: ")
                                  .arg(dbPath)))
        << text.toStdString();
    frmMain = nullptr;
}

// The main window's shared routines hand their work to the import routines
// on the open target database DB and refuse without one.
TEST(MainWindowRealEngineTest, SharedRoutinesWorkOnTheTargetDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!HasDAOEngineProvider(3))
        RegisterStandardDAOEngines();
    std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
    std::unique_ptr<DAODatabase> db = CreateTargetDatabase(*engine, dir.filePath(u"Marquelle.mdb"_qs));

    TImporterTable table{TImporterTable::Program().Entries()};
    TfrmMain form(nullptr, &table);
    ASSERT_EQ(DB, nullptr);
    try {
        form.SaveLookupItem(u"Genre"_qs, u"Genre"_qs, u"Drama"_qs, QString(), QString());
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"No target database is open."_qs);
    }
    EXPECT_EQ(form.ReadLookupItem(-1, u"Genre"_qs, u"PrimaryKey"_qs, u"Genre"_qs), QString());

    struct ResetDB {
        ~ResetDB() { DB = nullptr; }
    } reset;
    DB = db.get();
    const int id = form.SaveLookupItem(u"Genre"_qs, u"Genre"_qs, u"Drama"_qs, QString(), QString());
    EXPECT_EQ(ImportRoutines::SaveLookupItem(*db, u"Genre"_qs, u"Genre"_qs, u"drama"_qs, QString(), QString()), id);
    EXPECT_EQ(form.ReadLookupItem(id, u"Genre"_qs, u"PrimaryKey"_qs, u"Genre"_qs), u"Drama"_qs);
    EXPECT_EQ(form.SortBy(u"The Matrix"_qs), u"Matrix, The"_qs);
    EXPECT_EQ(form.HttpCli().timHttpCli->interval(), 30000);
    QByteArray s = "old";
    EXPECT_TRUE(form.DownloadImage(s, QString()));
    EXPECT_TRUE(s.isEmpty());
}

// A main window registered as the importers' host withdraws when it is
// freed, so no importer reaches a window that is gone.
TEST(MainWindowRealEngineTest, AFreedWindowIsNoLongerTheImportersHost)
{
    TImporterTable table{TImporterTable::Program().Entries()};
    auto form = std::make_unique<TfrmMain>(nullptr, &table);
    SetImportHost(form.get());
    EXPECT_EQ(ImportHost(), form.get());
    form.reset();
    EXPECT_EQ(ImportHost(), nullptr);
}
