/*
 * Tests how TOrbApp hooks into the toolkit's application object, and its message helpers. The
 * fixture sets the application title, installs a ScriptedDialogService that records and answers
 * boxes, then builds a fresh TOrbApp with its config for each test; TEST cases run without it.
 * Covered are uncaught exceptions shown as run-time errors, unhooking when the object dies,
 * splitting error text into headline and content, confirmations and their defaults, data-server
 * mode, the wait cursor, twips per pixel, database error text, config defaults and capitalisation
 * switches, construction defaults, extra mouse buttons and status bar hints.
 */
#include "core/OrbApp.h"
#include "core/AutoReference.h"
#include "core/OrbConfig.h"
#include "core/OrbConfigProcs.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/ScriptedDialogService.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class OrbAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the app exists, so the run-time error box can fall back to this title.
        Application().SetTitle(QStringLiteral("Marquelle Importer"));
        app = std::make_unique<TOrbApp>();
        app->CreateConfigObject(ConfigClass<TOrbConfig>());
    }

    // The last message dialog shown.
    const TTaskDialogRequest &Shown() const { return dialogs.Calls().back().Task; }

    // Declared before app, so app is destroyed first while the dialog fake is still installed.
    ScriptedDialogService dialogs;
    ScopedDialogService scope{dialogs};
    std::unique_ptr<TOrbApp> app;
};

TEST_F(OrbAppTest, UncaughtExceptionFromAHandlerIsShownAsRunTimeError)
{
    QPushButton button;
    // Guard wraps the slot so the thrown Exception reaches the application's exception handler,
    // which shows the box below.
    QObject::connect(&button, &QPushButton::clicked, &button,
                     Guard(&button, [] { throw Exception(QStringLiteral("Disk full")); }));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);

    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(Shown().Title, QStringLiteral("Marquelle Importer")); // Name is empty: the application title
    EXPECT_EQ(Shown().Instruction, QStringLiteral("RUN-TIME ERROR: \"Disk full\""));
    // With no further text, the content is a single blank.
    EXPECT_EQ(Shown().Content, QStringLiteral(" "));
    EXPECT_EQ(Shown().Icon, TDialogIcon::Error);
    ASSERT_EQ(Shown().Buttons.size(), 1u);
    EXPECT_EQ(Shown().Buttons[0].Caption, QStringLiteral("&OK"));

    // A standard exception reaches the same handler.
    Application().HandleException(nullptr, std::make_exception_ptr(std::runtime_error("lost")));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("RUN-TIME ERROR: \"lost\""));

    // Once Name is set, it replaces the application title as the box caption.
    app->Name = QStringLiteral("Marquelle");
    Application().HandleException(nullptr, std::make_exception_ptr(Exception(QStringLiteral("x"))));
    EXPECT_EQ(Shown().Title, QStringLiteral("Marquelle"));
}

TEST_F(OrbAppTest, SuppressRunTimeErrorDropsTheException)
{
    // With this flag set, the handler drops the exception and shows nothing.
    app->SuppressRunTimeError = true;
    Application().HandleException(nullptr, std::make_exception_ptr(Exception(QStringLiteral("Disk full"))));
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(OrbAppTest, DestroyingTheObjectClearsAppInstanceAndUnhooksTheEvents)
{
    EXPECT_EQ(AppInstance, app.get());
    // Destroying the app clears the global AppInstance and removes its exception and message
    // hooks.
    app.reset();
    EXPECT_EQ(AppInstance, nullptr);
    EXPECT_FALSE(Application().OnException());
    EXPECT_FALSE(Application().HasOnMessage());
    // Without the object the toolkit shows the plain message itself.
    Application().HandleException(nullptr, std::make_exception_ptr(Exception(QStringLiteral("late"))));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    // The fallback is a plain message box carrying only the exception text.
    EXPECT_EQ(dialogs.Calls()[0].Box.Text, QStringLiteral("late"));
}

TEST_F(OrbAppTest, ShowMsgErrorSplitsTheMessageAndAppendsText)
{
    struct Case {
        QString message;
        QString text;
        QString instruction;
        QString content;
    } cases[] = {
        {QStringLiteral("Line one\r\nLine two"), {}, QStringLiteral("An error occurred: \"Line one\""),
         QStringLiteral("Line two")},
        // CR LF wins over CR CR; the box then breaks its headline at the first CR.
        {QStringLiteral("First\r\rSecond\r\nThird"), {}, QStringLiteral("An error occurred: \"First"),
         QStringLiteral("Second\"\r\nThird")},
        {QStringLiteral("First\r\rSecond"), {}, QStringLiteral("An error occurred: \"First\""), QStringLiteral("Second")},
        {QStringLiteral("Only"), QStringLiteral("Check the file."), QStringLiteral("An error occurred: \"Only\""),
         QStringLiteral("Check the file.")},
        {QStringLiteral("Only"), {}, QStringLiteral("An error occurred: \"Only\""), QStringLiteral(" ")},
    };
    for (const Case &c : cases) {
        dialogs.Clear();
        app->ShowMsgError(Exception(c.message), QStringLiteral("Import"), c.text, false);
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(Shown().Title, QStringLiteral("Import"));
        EXPECT_EQ(Shown().Icon, TDialogIcon::Error);
        EXPECT_EQ(Shown().Instruction, c.instruction) << c.message.toStdString();
        EXPECT_EQ(Shown().Content, c.content) << c.message.toStdString();
    }
}

TEST_F(OrbAppTest, ShowMsgErrorInternetTellsATimeout)
{
    // This one message counts as a timeout, and the extra text is dropped.
    app->ShowMsgErrorInternet(Exception(QStringLiteral("Connection Aborted On Request")), QStringLiteral("Download"),
                              QStringLiteral("ignored"));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("Connection timed out."));
    app->ShowMsgErrorInternet(Exception(QStringLiteral("404")), QStringLiteral("Download"), QStringLiteral("Try later"));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("An error occurred: \"404\""));
    // Other errors get the usual headline, and the extra text gets "\r\r" appended.
    EXPECT_EQ(Shown().Content, QStringLiteral("Try later\r\r"));
}

TEST_F(OrbAppTest, ConfirmationsAnswerAndDefaults)
{
    // No box at all.
    EXPECT_TRUE(app->CancelOK(false));
    EXPECT_TRUE(app->ConfirmSave());   // setting off by default
    EXPECT_TRUE(app->ConfirmCancel()); // setting off by default
    EXPECT_TRUE(dialogs.Calls().empty());

    // Button ids here are 100 for Yes and 101 for No. A delete confirmation defaults to No.
    dialogs.AnswerButton(101); // No
    EXPECT_FALSE(app->ConfirmDelete(QStringLiteral("Alien")));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("Delete: \"Alien\"?"));
    EXPECT_EQ(Shown().Title, QStringLiteral("Delete"));
    EXPECT_EQ(Shown().Icon, TDialogIcon::Question);
    EXPECT_EQ(Shown().DefaultButton, 101);
    ASSERT_EQ(Shown().Buttons.size(), 2u);
    EXPECT_EQ(Shown().Buttons[0].Caption, QStringLiteral("&Yes"));
    EXPECT_EQ(Shown().Buttons[1].Caption, QStringLiteral("&No"));

    dialogs.AnswerButton(100);
    // The empty second argument leaves the title at "Remove", and the third argument becomes the
    // content.
    EXPECT_TRUE(app->ConfirmRemove(QStringLiteral("Alien"), QString(), QStringLiteral("It stays in the database.")));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("Remove: \"Alien\"?"));
    EXPECT_EQ(Shown().Content, QStringLiteral("It stays in the database."));
    EXPECT_EQ(Shown().Title, QStringLiteral("Remove"));

    // Closed without a button: "else" is No for Yes/No.
    dialogs.AnswerButton(0);
    EXPECT_FALSE(app->CancelOK(true));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("The changes will not be saved."));
    EXPECT_EQ(Shown().Content, QStringLiteral("Do you want to cancel?"));

    // With the setting on, ConfirmSave now asks, and Yes gives true.
    app->Config()->SetConfirmSave(true);
    dialogs.AnswerButton(100);
    EXPECT_TRUE(app->ConfirmSave());
    EXPECT_EQ(Shown().Instruction, QStringLiteral("Do you want to save the changes?"));
    EXPECT_EQ(Shown().Title, QStringLiteral("Save"));

    dialogs.AnswerButton(101);
    // Answering No to the file-exists question returns false, meaning do not continue.
    EXPECT_FALSE(app->ShowMsgFileExistsContinue(QStringLiteral("a.jpg"), QStringLiteral("Export")));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("\"a.jpg\" already exists."));

    app->ShowMsgFileNotFound(QStringLiteral("b.jpg"));
    EXPECT_EQ(Shown().Instruction, QStringLiteral("'b.jpg' could not be found!"));
    EXPECT_EQ(Shown().Title, QStringLiteral("Open File"));
    EXPECT_EQ(Shown().Icon, TDialogIcon::Error);
}

TEST_F(OrbAppTest, DataServerModeShowsNothing)
{
    app->DataServer = true;
    // In data-server mode no box is shown and every box returns -1. That value is neither Yes nor
    // No, so each caller falls to its own default.
    EXPECT_EQ(ShowMsgBox(QStringLiteral("x"), QString(), MB_OK), -1);
    EXPECT_TRUE(app->ConfirmDelete(QStringLiteral("Alien")) == false); // -1 is not Yes
    EXPECT_TRUE(app->CancelOK(true));                                  // -1 is not No
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(OrbAppTest, WaitCursorIsDefaultWhileABoxIsUpAndComesBackAfter)
{
    app->WaitStateOn();
    int cursorWhileUp = 99;
    // Records the screen cursor at the moment the box is shown.
    dialogs.OnCall = [&](const TDialogCall &) { cursorWhileUp = Screen().Cursor(); };
    ShowMsgBox(QStringLiteral("x"), QString(), MB_OK);
    EXPECT_EQ(cursorWhileUp, crDefault);
    // The hourglass comes back after the box, and WaitStateOff sets the cursor to default.
    EXPECT_EQ(Screen().Cursor(), crHourGlass);
    app->WaitStateOff();
    EXPECT_EQ(Screen().Cursor(), crDefault);
}

TEST(OrbAppStatic, TwipsPerPixelRoundsHalvesToEven)
{
    struct Case {
        double dpi;
        int twips;
    } cases[] = {{96, 15}, {120, 12}, {144, 10}, {72, 20}, {115.2, 12} /* 12.5 */,
                 {106.666666666666667, 14} /* 13.5 */, {0, 15}};
    for (const Case &c : cases)
        EXPECT_EQ(TOrbApp::TwipsPerPixel(c.dpi), c.twips) << c.dpi;
}

TEST(OrbAppStatic, DAOErrorText)
{
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    // The detail lines are joined with CRLF inside one pair of quotes.
    EXPECT_EQ(TOrbApp::BuildDAOErrorText({QStringLiteral("a"), QStringLiteral("b")}, 0, false),
              QStringLiteral("\"a\r\nb\""));
    // This code adds repair advice after a blank line unless the third argument is true. The other
    // code and message text below add their own advice, even when there are no detail lines.
    EXPECT_EQ(TOrbApp::BuildDAOErrorText({QStringLiteral("x")}, static_cast<int32_t>(0x800A0BE9u), false),
              QStringLiteral("\"x\"") + crlf2 + QStringLiteral("Please try repairing the database with Tools=>Repair Database."));
    EXPECT_EQ(TOrbApp::BuildDAOErrorText({QStringLiteral("x")}, static_cast<int32_t>(0x800A0BE9u), true),
              QStringLiteral("\"x\""));
    EXPECT_TRUE(TOrbApp::BuildDAOErrorText({QStringLiteral("has ambiguous outer joins")}, 0, false)
                    .endsWith(QStringLiteral("with this search operator.")));
    EXPECT_TRUE(TOrbApp::BuildDAOErrorText({}, static_cast<int32_t>(0x800A0C9Cu), false)
                    .endsWith(QStringLiteral("Please use the \"General\" locale instead.")));
}

TEST_F(OrbAppTest, GetDAOErrorUsesTheErrorSourceAndSwallowsItsFailures)
{
    // Without DAOErrorSource, no database detail is found, so the result is empty.
    EXPECT_TRUE(app->GetDAOError(Exception(QStringLiteral("x")), false).isEmpty());
    // A static hook that fills detail lines and a code. ShowMsgError uses its text as the box
    // content. It is set back to null at the end because it outlives the test.
    TOrbApp::DAOErrorSource = [](const std::exception &, QStringList &d, int32_t &code) {
        d << QStringLiteral("Table is locked.");
        code = 0;
        return true;
    };
    app->ShowMsgError(Exception(QStringLiteral("DAORecordset.Edit failed")), QStringLiteral("Save"), QString(), false);
    EXPECT_EQ(Shown().Content, QStringLiteral("\"Table is locked.\""));
    // A source that throws is swallowed, and the result is empty rather than an error.
    TOrbApp::DAOErrorSource = [](const std::exception &, QStringList &, int32_t &) -> bool {
        throw std::runtime_error("engine gone");
    };
    EXPECT_TRUE(app->GetDAOError(Exception(QStringLiteral("x")), false).isEmpty());
    TOrbApp::DAOErrorSource = nullptr;
}

class TMyConfig : public TOrbConfig
{
public:
    // The constructor changes a value so the test can tell this subclass was really constructed.
    TMyConfig() { SetDoNotCapitalize(QStringLiteral("of")); }
};

TEST(OrbConfigTest, CreateConfigObjectConstructsThroughTheClassReferenceAndOutlivesTheApp)
{
    TOrbConfig *config = nullptr;
    {
        TOrbApp app;
        config = app.CreateConfigObject(ConfigClass<TMyConfig>());
        ASSERT_NE(dynamic_cast<TMyConfig *>(config), nullptr);
        EXPECT_EQ(app.Config(), config);
    }
    // The config is still usable after the app is gone, so the app does not delete it.
    EXPECT_EQ(config->DoNotCapitalize(), QStringLiteral("of")); // still alive

    TOrbConfig plain;
    EXPECT_EQ(plain.ReportUnits(), uniUnknown);
    EXPECT_EQ(plain.DefaultMargins().Left, 0.0);
    EXPECT_EQ(plain.DefaultMargins().Bottom, 0.0);
    EXPECT_EQ(plain.MultimediaPlayerApps().RegKey(), QStringLiteral("Software\\Vek\\Multimedia"));
    EXPECT_FALSE(plain.ConfirmSave());
    EXPECT_FALSE(plain.CapitalizeAuto());
    EXPECT_TRUE(plain.DoNotCapitalize().isEmpty());
    plain.SetDefaultFolderImage(QStringLiteral("/data/covers/"));
    // A trailing "/" is dropped when the image folder is stored.
    EXPECT_EQ(plain.DefaultFolderImage(), QStringLiteral("/data/covers"));
}

TEST(OrbConfigTest, CapitalisationSettersCopyToTheSwitches)
{
    TOrbConfig config;
    // The setters also copy into the global switches. These are shared, so they are set back to
    // false and 0 at the end.
    config.SetCapitalizeAuto(true);
    config.SetCapitalizeType(2);
    EXPECT_TRUE(CapitalizeAutoSwitch);
    EXPECT_EQ(CapitalizeTypeSwitch, 2);
    config.SetCapitalizeAuto(false);
    config.SetCapitalizeType(0);
    EXPECT_FALSE(CapitalizeAutoSwitch);
    EXPECT_EQ(CapitalizeTypeSwitch, 0);
}

TEST(OrbAppDefaults, ValuesAfterConstruction)
{
    TOrbApp app;
    EXPECT_EQ(app.DatabaseTemplateFolder, QStringLiteral("Database Templates"));
    EXPECT_EQ(app.ReportFolderXSL, QStringLiteral("Reports\\XSL Templates"));
    EXPECT_EQ(app.DefaultDBTemplate, QStringLiteral("Standard"));
    EXPECT_TRUE(app.Name.isEmpty());
    EXPECT_TRUE(app.NameOptionsKey().isEmpty());
    EXPECT_FALSE(app.DataServer);
    EXPECT_TRUE(app.DataServerXML);
    EXPECT_EQ(app.Config(), nullptr);
    // Its running reference numbers: made with it, empty.
    ASSERT_NE(app.AutoReference(), nullptr);
    EXPECT_TRUE(app.AutoReference()->Number().empty());
    EXPECT_EQ(app.AutoReference()->NextNumber(QStringLiteral("a")), 1);
    for (const TFormClass *formClass :
         {&app.ExportExcelFormClass, &app.ExportHTMLFormClass, &app.ExportiPodFormClass, &app.ExportTextFormClass,
          &app.ExportXMLFormClass, &app.PrintGridFormClass, &app.SearchSimpleFormClass, &app.SearchAdvancedFormClass})
        EXPECT_FALSE(*formClass);
    EXPECT_FALSE(app.StatisticsFormClass);
    // While the app is alive, the application's hint pause reads 10000.
    EXPECT_EQ(Application().HintHidePause, 10000);
    app.SetNameShort(QStringLiteral("Marquelle"));
    // NameOptionsKey follows the short name.
    EXPECT_EQ(app.NameOptionsKey(), QStringLiteral("Marquelle"));
}

} // namespace

#include <QMouseEvent>
#include <QStatusBar>
#include <QWidget>

namespace {

class TBrowsingApp : public TOrbApp
{
public:
    // Records each step and reports it as handled, so the test can see which direction each button
    // sends.
    bool NavigateBrowserHistory(QWidget *, int step) override
    {
        steps.push_back(step);
        return true;
    }
    std::vector<int> steps;
};

TEST(OrbAppEvents, ExtraMouseButtonsStepThroughTheBrowserHistory)
{
    TBrowsingApp app;
    QWidget target;
    // Sends one mouse release through the application's message hook and returns whether it was
    // handled.
    const auto release = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), button, Qt::NoButton, mods);
        bool handled = false;
        Application().ProcessMessage(&target, &e, handled);
        return handled;
    };
    EXPECT_TRUE(release(Qt::BackButton, Qt::NoModifier));
    EXPECT_TRUE(release(Qt::ForwardButton, Qt::NoModifier));
    EXPECT_FALSE(release(Qt::BackButton, Qt::ShiftModifier)); // only the bare button
    EXPECT_FALSE(release(Qt::LeftButton, Qt::NoModifier));
    // Back steps by -1 and Forward by 1. A Back press with Shift and a left click are not handled
    // and not recorded.
    EXPECT_EQ(app.steps, (std::vector<int>{-1, 1}));
}

TEST(OrbAppEvents, HintsAndWaitStateWriteToTheSpecialStatusbar)
{
    TOrbApp app;
    QWidget mainForm;
    QStatusBar bar(&mainForm);
    app.SpecialStatusbar = &bar;
    // Hints reach SpecialStatusbar only once a main form is set, and "&" is kept as it is.
    // WaitStateOff empties the bar. The main form is reset at the end because Application() is
    // shared by all tests.
    Application().SetHint(QStringLiteral("Import & more"));
    EXPECT_TRUE(bar.currentMessage().isEmpty()); // no main form yet: nothing shown
    Application().SetMainForm(&mainForm);
    Application().SetHint(QStringLiteral("Import & more"));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Import & more")); // shown as it is
    app.WaitStateOff();
    EXPECT_TRUE(bar.currentMessage().isEmpty());
    Application().SetMainForm(nullptr);
}

} // namespace
