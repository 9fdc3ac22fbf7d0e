#include "controls/FormSelectFolder.h"
#include "controls/InputDlg.h"
#include "controls/VekEdit.h"
#include "controls/VekResizeForm.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/ScriptedDialogService.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

TEST(InputDlg, TextsAndOKButton)
{
    TfrmInputDlg dlg;
    EXPECT_EQ(dlg.btnOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(dlg.btnOK->isDefault());
    EXPECT_FALSE(dlg.txtValue->AutoCapitalize());
    EXPECT_TRUE(dlg.txtValue->InsertDateOK());

    TInputBoxRequest r;
    r.Caption = QStringLiteral("New Folder");
    r.Prompt = QStringLiteral("Folder");
    r.Value = QStringLiteral("  ");
    r.MaxLength = 5;
    r.Password = true;
    dlg.Setup(r);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("New Folder"));
    EXPECT_EQ(dlg.lblPrompt->text(), QStringLiteral("Folder"));
    EXPECT_EQ(dlg.txtValue->maxLength(), 5);
    EXPECT_EQ(dlg.txtValue->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dlg.btnOK->isEnabled()) << "only blanks";
    dlg.txtValue->setCursorPosition(2);
    QTest::keyClicks(dlg.txtValue, QStringLiteral("abcdef"));
    EXPECT_EQ(dlg.txtValue->text(), QStringLiteral("  abc"));
    EXPECT_TRUE(dlg.btnOK->isEnabled());
    dlg.txtValue->clear();
    EXPECT_FALSE(dlg.btnOK->isEnabled());
    dlg.SetAcceptEmpty(true);
    EXPECT_TRUE(dlg.btnOK->isEnabled());

    dlg.txtValue->setText(QStringLiteral("x"));
    dlg.btnOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    dlg.btnCancel->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(VekResizeForm, SizeGripFollowsTheCorner)
{
    TfrmVekResizeForm f;
    EXPECT_TRUE(f.DrawResizeHandle());
    EXPECT_GT(f.SizeGripWidth, 0);
    EXPECT_GT(f.SizeGripHeight, 0);
    f.resize(300, 200);
    f.FormResize();
    EXPECT_EQ(f.SizeGripRect, QRect(300 - f.SizeGripWidth, 200 - f.SizeGripHeight, f.SizeGripWidth, f.SizeGripHeight));
    const struct {
        QPoint at;
        bool handle;
        int expected;
    } cases[] = {
        {QPoint(299, 199), true, TfrmVekResizeForm::HTBOTTOMRIGHT},
        {QPoint(300 - f.SizeGripWidth, 200 - f.SizeGripHeight), true, TfrmVekResizeForm::HTBOTTOMRIGHT},
        {QPoint(299 - f.SizeGripWidth, 199), true, TfrmVekResizeForm::HTCLIENT},
        {QPoint(10, 10), true, TfrmVekResizeForm::HTCLIENT},
        {QPoint(299, 199), false, TfrmVekResizeForm::HTCLIENT},
    };
    for (const auto &c : cases) {
        f.SetDrawResizeHandle(c.handle);
        EXPECT_EQ(f.HitTest(c.at), c.expected) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(TfrmVekResizeForm::HTBOTTOMRIGHT, 17);
}

class SelectFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Root = QDir(FDir.path()).canonicalPath();
        ASSERT_TRUE(QDir().mkpath(Root + "/Movies/Drama"));
    }
    QTemporaryDir FDir;
    QString Root;
};

TEST_F(SelectFolderTest, OpensAtTheDefaultFolder)
{
    TfrmSelectFolder f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Select Folder"));
    EXPECT_EQ(f.btnNewFolder->text(), QStringLiteral("New folder..."));
    f.SetDefaultFolder(Root + "/Movies");
    f.FormShow();
    EXPECT_EQ(f.SelectedPath(), Root + "/Movies");
    EXPECT_TRUE(f.trvFolder->isExpanded(f.trvFolder->currentIndex()));
    EXPECT_EQ(f.stbStatusbar->currentMessage(), QDir::toNativeSeparators(Root + "/Movies/"));

    TfrmSelectFolder missing;
    missing.SetDefaultFolder(Root + "/Movies/Comedy/Silent");
    missing.FormShow();
    EXPECT_EQ(missing.SelectedPath(), Root + "/Movies") << "as near as the tree gets";
    EXPECT_FALSE(missing.trvFolder->isExpanded(missing.trvFolder->currentIndex()));

    TfrmSelectFolder none;
    none.FormShow();
    EXPECT_EQ(none.SelectedPath(), QDir::rootPath());
}

TEST_F(SelectFolderTest, LayoutFollowsTheSize)
{
    TfrmSelectFolder f;
    f.resize(500, 550);
    f.FormResize();
    EXPECT_EQ(f.btnOK->geometry().right() + 1, 500 - 8);
    EXPECT_EQ(f.btnNewFolder->geometry().right() + 1, 500 - 8);
    EXPECT_EQ(f.trvFolder->geometry().right() + 1, f.btnOK->x() - 16);
    EXPECT_EQ(f.trvFolder->geometry().bottom() + 1, f.stbStatusbar->y() - 10);
}

TEST_F(SelectFolderTest, NewFolder)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TfrmSelectFolder f;
    f.SetDefaultFolder(Root + "/Movies");
    f.FormShow();

    dialogs.AnswerText(QStringLiteral("Western/Classic"));
    f.btnNewFolderClick();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const TInputBoxRequest &r = dialogs.Calls()[0].Input;
    EXPECT_EQ(r.Caption, QStringLiteral("New Folder"));
    EXPECT_EQ(r.Prompt, QStringLiteral("Folder"));
    EXPECT_EQ(r.MaxLength, 100);
    EXPECT_TRUE(r.AcceptEmpty);
    EXPECT_FALSE(r.AutoCapitalize);
    EXPECT_TRUE(r.Value.isEmpty());
    EXPECT_TRUE(QDir(Root + "/Movies/Western/Classic").exists());
    EXPECT_EQ(f.SelectedPath(), Root + "/Movies/Western/Classic");

    dialogs.AnswerText(QString()); // empty name: the same folder again
    f.btnNewFolderClick();
    EXPECT_EQ(f.SelectedPath(), Root + "/Movies/Western/Classic");

    f.SelectPath(Root + "/Movies");
    dialogs.AnswerText(std::nullopt); // cancel
    f.btnNewFolderClick();
    EXPECT_EQ(f.SelectedPath(), Root + "/Movies");
    EXPECT_EQ(QDir(Root + "/Movies").entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"Drama", "Western"}));
}

} // namespace

#include "controls/VekDialogService.h"

namespace {

TEST_F(SelectFolderTest, DialogServiceRunsTheOwnDialogs)
{
    TVekDialogService service;
    ScopedDialogService scope(service);
    service.Execute = [](QDialog &d) {
        auto &dlg = dynamic_cast<TfrmInputDlg &>(d);
        EXPECT_EQ(dlg.lblPrompt->text(), QStringLiteral("Title"));
        EXPECT_FALSE(dlg.btnOK->isEnabled());
        QTest::keyClicks(dlg.txtValue, QStringLiteral("Heat"));
        return int(QDialog::Accepted);
    };
    QString value;
    TInputBoxRequest r;
    r.Caption = QStringLiteral("Find");
    r.Prompt = QStringLiteral("Title");
    EXPECT_TRUE(Dialogs().InputBox(r, value));
    EXPECT_EQ(value, QStringLiteral("Heat"));

    service.Execute = [this](QDialog &d) {
        auto &dlg = dynamic_cast<TfrmSelectFolder &>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Select Folder"));
        EXPECT_FALSE(dlg.btnNewFolder->isVisibleTo(&dlg));
        dlg.FormShow();
        EXPECT_EQ(dlg.SelectedPath(), Root + "/Movies");
        dlg.SelectPath(Root + "/Movies/Drama");
        return int(QDialog::Accepted);
    };
    TSelectFolderRequest f;
    f.StartFolder = Root + "/Movies";
    QString folder;
    EXPECT_TRUE(Dialogs().SelectFolder(f, folder));
    EXPECT_EQ(folder, Root + "/Movies/Drama");

    service.Execute = [](QDialog &) { return int(QDialog::Rejected); };
    folder.clear();
    EXPECT_FALSE(Dialogs().SelectFolder(f, folder));
    EXPECT_FALSE(Dialogs().InputBox(r, value));
    EXPECT_TRUE(folder.isEmpty());
}

} // namespace
