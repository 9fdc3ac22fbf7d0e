#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/OpenDialog.h"
#include "platform/vcl/QtDialogService.h"
#include "platform/vcl/ScriptedDialogService.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Collects what reaches the application's exception event.
class ExceptionRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application().SetOnException([this](QObject *sender, const Exception &e) {
            senders.push_back(sender);
            messages.push_back(e.Message());
        });
    }
    void TearDown() override { Application().SetOnException(nullptr); }

    std::vector<QObject *> senders;
    QStringList messages;
};

TEST_F(ExceptionRoutingTest, EveryKindOfExceptionReachesTheEventAndDeliveryGoesOn)
{
    QObject receiver;
    EXPECT_FALSE(DeliverGuarded(&receiver, []() -> bool { throw Exception(QStringLiteral("Disk full")); }));
    EXPECT_FALSE(DeliverGuarded(&receiver, []() -> bool { throw std::runtime_error("bad \xc3\xa9"); }));
    EXPECT_FALSE(DeliverGuarded(&receiver, []() -> bool { throw 42; }));
    EXPECT_TRUE(DeliverGuarded(&receiver, [] { return true; }));
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], QStringLiteral("Disk full"));
    EXPECT_EQ(messages[1], QStringLiteral("bad \u00e9"));
    EXPECT_EQ(messages[2], QStringLiteral("Unknown exception"));
    EXPECT_EQ(senders[0], &receiver);
}

TEST_F(ExceptionRoutingTest, GuardedHandlerOfAClickedButtonDoesNotLetTheExceptionOut)
{
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, &button,
                     Guard(&button, [] { throw Exception(QStringLiteral("from a handler")); }));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("from a handler"));
    EXPECT_EQ(senders[0], &button);
}

TEST_F(ExceptionRoutingTest, AFailingExceptionHandlerIsContained)
{
    Application().SetOnException([](QObject *, const Exception &) { throw std::runtime_error("handler broke"); });
    QObject receiver;
    EXPECT_NO_THROW(DeliverGuarded(&receiver, []() -> bool { throw Exception(QStringLiteral("x")); }));
}

TEST(ApplicationTest, WithoutAHandlerTheExceptionIsShownUnderTheTitle)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    Application().SetOnException(nullptr);
    Application().SetTitle(QStringLiteral("Marquelle Importer"));
    Application().HandleException(nullptr, std::make_exception_ptr(Exception(QStringLiteral("Disk full"))));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Box.Text, QStringLiteral("Disk full"));
    EXPECT_EQ(dialogs.Calls()[0].Box.Caption, QStringLiteral("Marquelle Importer"));
    EXPECT_EQ(dialogs.Calls()[0].Box.Flags, MB_ICONERROR);
}

TEST(ApplicationTest, MessageBoxButtonSetsAndDefaults)
{
    struct Case {
        int flags;
        std::vector<int> ids;
        int def;
    } cases[] = {
        {MB_OK | MB_ICONERROR, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MessageBoxButtonIds(c.flags), c.ids) << c.flags;
        EXPECT_EQ(MessageBoxDefaultId(c.flags), c.def) << c.flags;
    }
}

TEST(ApplicationTest, HelpContextShowsTheTopicPageBesideTheHelpFile)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("help")));
    QFile page(dir.filePath(QStringLiteral("help/100.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>Main window</body></html>");
    page.close();

    Application().SetHelpFile(dir.filePath(QStringLiteral("program.chm")));
    EXPECT_TRUE(Application().HelpContext(100));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Kind, TDialogCall::HelpTopic);
    EXPECT_EQ(dialogs.Calls()[0].HelpContext, 100);
    EXPECT_EQ(dialogs.Calls()[0].HelpTopicFile, page.fileName());

    // A topic that does not exist is reported, not ignored.
    EXPECT_FALSE(Application().HelpContext(2000));
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].Kind, TDialogCall::MessageBox);
    EXPECT_TRUE(dialogs.Calls()[1].Box.Text.contains(QStringLiteral("2000")));
    EXPECT_EQ(dialogs.Calls()[1].Box.Flags, MB_ICONERROR);

    Application().SetHelpFile(QString());
    EXPECT_FALSE(Application().HelpContext(100));
    EXPECT_EQ(dialogs.Calls().size(), 3u);
}

TEST(ApplicationTest, ScreenCursorSwitchesBetweenWaitAndDefault)
{
    Screen().SetCursor(crHourGlass);
    EXPECT_EQ(Screen().Cursor(), crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen().SetCursor(crHourGlass); // twice: still one override
    Screen().SetCursor(crDefault);
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(OpenDialogTest, ExecutePassesTheSettingsAndKeepsTheNameOnlyWhenConfirmed)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TOpenDialog dlg;
    dlg.DefaultExt = QStringLiteral("mdb");
    dlg.Filter = QStringLiteral("Marquelle Databases|*.mdb");
    dlg.Title = QStringLiteral("Marquelle Database");
    dlg.InitialDir = QStringLiteral("/data/");

    dialogs.AnswerText(std::nullopt);
    EXPECT_FALSE(dlg.Execute());
    EXPECT_TRUE(dlg.FileName.isEmpty());

    dlg.FilterIndex = 2;
    dialogs.AnswerText(QStringLiteral("/data/movies.mdb"));
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dialogs.Calls()[1].Open.FilterIndex, 2);
    EXPECT_EQ(dlg.FileName, QStringLiteral("/data/movies.mdb"));

    const TOpenFileRequest &r = dialogs.Calls()[0].Open;
    EXPECT_EQ(r.Title, QStringLiteral("Marquelle Database"));
    EXPECT_EQ(r.Filter, QStringLiteral("Marquelle Databases|*.mdb")) << "the filter as it stands";
    EXPECT_EQ(r.DefaultExt, QStringLiteral("mdb"));
    EXPECT_EQ(r.InitialDir, QStringLiteral("/data/"));
}

TEST(OpenDialogTest, TheSaveDialogAsksForASaveName)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TSaveDialog save;
    save.FileName = QStringLiteral("Alien.html");
    dialogs.AnswerText(QStringLiteral("/data/Alien.html"));
    EXPECT_TRUE(save.Execute());
    TOpenDialog open;
    open.Execute();
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_TRUE(dialogs.Calls()[0].Open.Save);
    EXPECT_EQ(dialogs.Calls()[0].Open.FileName, QStringLiteral("Alien.html"));
    EXPECT_FALSE(dialogs.Calls()[1].Open.Save);
}

TEST(DialogModalityTest, DialogsOverAMarkedWindowBlockOnlyThatWindow)
{
    QWidget marked;
    QWidget plain;
    SetWindowModalDialogs(&marked);
    QDialog overMarked(&marked);
    QDialog overPlain(&plain);
    QDialog chosen(&marked);
    chosen.setWindowModality(Qt::ApplicationModal);
    PrepareModalDialog(overMarked);
    PrepareModalDialog(overPlain);
    PrepareModalDialog(chosen);
    EXPECT_EQ(overMarked.windowModality(), Qt::WindowModal);
    EXPECT_EQ(overPlain.windowModality(), Qt::NonModal);  // exec makes it application-modal
    EXPECT_EQ(chosen.windowModality(), Qt::ApplicationModal);
}

TEST(ScriptedDialogServiceTest, AModalFormIsAnsweredThroughItsOwnButtonsOrAQueuedResult)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    QDialog form;
    form.setWindowTitle(QStringLiteral("Hyperlink"));
    auto *ok = new QPushButton(QStringLiteral("&OK"), &form);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);

    EXPECT_EQ(Dialogs().ShowModalForm(form), QDialog::Rejected) << "nobody pressed a button";

    // The test presses OK while the form is up; a dialog the form opens in
    // turn is recorded beside it.
    dialogs.OnCall = [&](const TDialogCall &call) {
        if (call.Kind != TDialogCall::Form)
            return;
        EXPECT_EQ(call.ModalForm, &form);
        TOpenDialog nested;
        nested.Execute();
        ok->click();
    };
    EXPECT_EQ(Dialogs().ShowModalForm(form), QDialog::Accepted);
    dialogs.OnCall = nullptr;

    dialogs.AnswerButton(QDialog::Accepted);
    EXPECT_EQ(Dialogs().ShowModalForm(form), QDialog::Accepted);

    ASSERT_EQ(dialogs.Calls().size(), 4u);
    EXPECT_EQ(dialogs.Calls()[1].Kind, TDialogCall::Form);
    EXPECT_EQ(dialogs.Calls()[1].FormCaption, QStringLiteral("Hyperlink"));
    EXPECT_EQ(dialogs.Calls()[1].ModalForm, nullptr) << "not kept past the call";
    EXPECT_EQ(dialogs.Calls()[2].Kind, TDialogCall::OpenFile);
}

TEST(QtDialogServiceTest, FiltersAndLineBreaksForDisplay)
{
    EXPECT_EQ(QtNameFilters(QStringLiteral("Marquelle Databases|*.mdb")),
              QStringList{QStringLiteral("Marquelle Databases (*.mdb)")});
    EXPECT_EQ(QtNameFilters(QStringLiteral("Pictures|*.jpg;*.png|All files|*.*")),
              (QStringList{QStringLiteral("Pictures (*.jpg *.png)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(DisplayLineBreaks(QStringLiteral("a\r\n\r\nb\r\rc")), QStringLiteral("a\n\nb\n\nc"));
}

TEST(ButtonEditTest, TheButtonEmitsButtonClick)
{
    TButtonEdit edit;
    edit.resize(402, 21);
    edit.show();
    QSignalSpy spy(&edit, &TButtonEdit::ButtonClick);
    EXPECT_EQ(edit.ButtonWidth(), 15);
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(edit.Button()->geometry().right(), edit.width() - 2);

    // From the keyboard: F4 or Alt+Down in the edit, Space on the button,
    // which Tab reaches.
    QTest::keyClick(&edit, Qt::Key_F4);
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&edit, Qt::Key_Down);  // without Alt: nothing
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(edit.Button()->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(edit.Button(), Qt::Key_Space);
    EXPECT_EQ(spy.count(), 4);
}

} // namespace

#include <QDialog>
#include <QLabel>
#include <QMessageBox>

namespace {

TEST(QtDialogServiceTest, TaskDialogShowsPlainTextAndAnswersWithTheButtonId)
{
    TTaskDialogRequest request;
    request.Title = QStringLiteral("Marquelle Importer");
    request.Instruction = QStringLiteral("Cannot read <b>cover</b>.jpg");
    request.Content = QStringLiteral("Second\r\nline");
    request.Icon = TDialogIcon::Question;
    request.Buttons = {{100, QStringLiteral("&Yes")}, {101, QStringLiteral("&No")}};
    request.DefaultButton = 101;
    int pressed = -1;
    std::unique_ptr<QDialog> dialog = CreateTaskDialog(request, pressed);
    EXPECT_EQ(dialog->windowTitle(), request.Title);
    auto *instruction = dialog->findChild<QLabel *>(QStringLiteral("Instruction"));
    auto *content = dialog->findChild<QLabel *>(QStringLiteral("Content"));
    ASSERT_TRUE(instruction && content);
    EXPECT_EQ(instruction->textFormat(), Qt::PlainText);
    EXPECT_EQ(instruction->text(), QStringLiteral("Cannot read <b>cover</b>.jpg"));
    EXPECT_TRUE(instruction->font().bold());
    EXPECT_EQ(content->text(), QStringLiteral("Second\nline"));
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    QPushButton *no = buttons[0]->text() == QStringLiteral("&No") ? buttons[0] : buttons[1];
    EXPECT_TRUE(no->isDefault());
    EXPECT_EQ(pressed, 0);
    no->click();
    EXPECT_EQ(pressed, 101);
}

TEST(QtDialogServiceTest, MessageBoxKeepsTextPlain)
{
    std::unique_ptr<QMessageBox> box =
        CreateMessageBox({QStringLiteral("Unable to locate \"<x>.mdb\"!"), QStringLiteral("Marquelle database"),
                          MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2});
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("Unable to locate \"<x>.mdb\"!"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
}

} // namespace

#include <QKeyEvent>

namespace {

TEST(ApplicationTest, EscapeKeyStateFollowsTheKeyEvents)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    Application().TrackKey(&press);
    EXPECT_TRUE(Application().EscapeDown());
    Application().TrackKey(&other);
    EXPECT_TRUE(Application().EscapeDown());
    Application().TrackKey(&release);
    EXPECT_FALSE(Application().EscapeDown());
}

} // namespace
