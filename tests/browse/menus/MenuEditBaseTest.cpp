/*
 * Tests a menu editor dialog by driving it through a scripted dialog service and a recording
 * trash, then checking the group tree, the item list and the saved menu file. Each test builds a
 * menu file with MenuFile in a temporary folder and shows the editor, which loads that file. It
 * then acts through buttons or editor methods and reads the results back with TreeText, ListTexts
 * and ReadGroups. Any box an action opens takes a queued answer, so AnswerButton, AnswerText or
 * AnswerItem must be called before that action. The fixture's scoped members keep the dialog
 * service and the trash in place for its whole lifetime.
 */
#include "browse/menus/MenuEditBase.h"
#include "browse/menus/MenuEditItemBase.h"
#include "browse/menus/SitesMenu.h"
#include "browse/menus/SitesMenuEdit.h"
#include "controls/VekEdit.h"
#include "controls/VekListView.h"
#include "controls/VekSmallControls.h"
#include "controls/VekTreeView.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/HotKey.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/Registry.h"
#include "platform/win/Trash.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The buttons of a Yes/No message box.
constexpr int kYes = 100;
constexpr int kNo = 101;

// An editor whose root caption is fixed. The tests expect that caption as the root node's text and
// as the title of the level-0 group written on save.
class TestMenuEditor : public TfrmMenuEditBase
{
public:
    QString RootCaption() const override { return QStringLiteral("Test Menu"); }
};

// A menu object whose defaults are one untitled level-0 group holding a single item titled
// "Default". The editor lists these defaults when no file exists and after a reset.
class TestMenu : public TOrbMenu
{
public:
    TestMenu() { FMenuItems = MenuItemsClass(); }
    void Click(QAction *) override {}
    // Builds the default menu as a complete file image in S, using the same writer the tests use
    // for real files.
    void AddDefaultMenuItems(QByteArray &S) override
    {
        TOrbMenuItems items;
        items.Add()->SetTitle(QStringLiteral("Default"));
        TOrbMenuFileWriter w;
        w.WriteGroup(QString(), 0, items);
        S = w.End();
    }
    bool Edit() override { return false; }
};

// Records what is moved to the trash and moves it aside.
class RecordingTrash : public TTrash
{
public:
    // The path is recorded before anything else, so a refused move is still logged. When Result is
    // false, the && stops before the rename and the file stays in place. Otherwise the file is
    // renamed beside itself, so nothing remains at the original path.
    bool MoveToTrash(const QString &path) override
    {
        Moved << path;
        return Result && QFile::rename(path, path + QStringLiteral(".trashed"));
    }
    QStringList Moved;
    // Set to false by a test to make the trash refuse a move.
    bool Result = true;
};

// One group as MenuFile writes it. Level is signed, and the tests write skipped and negative
// levels on purpose to check where the editor places them.
struct Group {
    QString Title;
    int64_t Level;
    QStringList Items; // "-" a separator
};

// Writes the groups in the order given. An item text of "-" becomes a separator and any other text
// becomes a title. For example, {"S", 2, {"B", "-"}} gives group S at level 2 holding B and then a
// separator.
QByteArray MenuFile(const std::vector<Group> &groups)
{
    TOrbMenuFileWriter w;
    for (const Group &g : groups) {
        TOrbMenuItems items;
        for (const QString &t : g.Items) {
            TOrbMenuItem *item = items.Add();
            if (t == QLatin1String("-"))
                item->SetMenuType(mtySeparator);
            else
                item->SetTitle(t);
        }
        w.WriteGroup(g.Title, g.Level, items);
    }
    return w.End();
}

// The groups of a menu file as "level title: items" lines.
QStringList ReadGroups(const QString &path)
{
    QStringList out;
    TOrbMenuFileReader reader(ReadMenuFile(path));
    QString title;
    int64_t level = 0;
    TOrbMenuItems items;
    while (reader.NextGroup(title, level)) {
        reader.ReadItems(items);
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            names << (items.Item(i)->MenuType() == mtySeparator ? QStringLiteral("-") : items.Item(i)->Title());
        // Passing title and names to a single arg call fills %2 and %3 in one pass, so a percent
        // sign inside a title is not substituted again.
        out << QStringLiteral("%1 %2: %3").arg(level).arg(title, names.join(QLatin1Char(',')));
    }
    return out;
}

// The tree as "title(children)" text.
QString TreeText(const QTreeWidgetItem *node)
{
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << TreeText(node->child(i));
    return children.isEmpty() ? node->text(0) : node->text(0) + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Takes the trimmed first-column text of every row in order. The tests expect a separator row to
// come out as an empty string.
QStringList ListTexts(const TVekListView *list)
{
    QStringList out;
    for (int i = 0; i < list->Count(); ++i)
        out << list->Items(i)->text(0).trimmed();
    return out;
}

// Matches on exact text, so a trailing space in a group name must be given. Returns the first
// match found, or null when there is none.
QTreeWidgetItem *FindNode(TVekTreeView *tree, const QString &text)
{
    for (QTreeWidgetItem *n : tree->AllNodes())
        if (n->text(0) == text)
            return n;
    return nullptr;
}

class MenuEditorTest : public ::testing::Test
{
protected:
    // This must run before any editor.show(), because loading uses the menu file path and the app
    // data folder set here. AppDataFolder gets a trailing slash, and the editor shares both the
    // menu object and the file name.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = std::make_unique<TOrbApp>();
        app->CreateConfigObject(ConfigClass<TOrbConfig>());
        app->AppDataFolder = dir.path() + QLatin1Char('/');
        menu.Filename = dir.filePath(QStringLiteral("menu.dat"));
        editor.MenuObject = &menu;
        editor.Filename = menu.Filename;
        // an item dialog takes the next queued answer
        dialogs.OnCall = [this](const TDialogCall &call) {
            if (call.Kind != TDialogCall::Form)
                return;
            auto &form = dynamic_cast<TfrmMenuEditItemBase &>(*call.ModalForm);
            // Records whether the form was opened to add an item or to edit one. The tests expect
            // true for add and false for edit.
            lastItemCaption = form.New;
            // With no answer queued, the form is left untouched.
            if (itemAnswers.empty())
                return;
            // The answer is removed before it runs, so queued answers are used strictly in the
            // order AnswerItem added them.
            auto answer = itemAnswers.front();
            itemAnswers.erase(itemAnswers.begin());
            answer(form);
        };
    }
    // Replaces the whole menu file. A failing ASSERT here only leaves this helper, so the test
    // itself carries on.
    void WriteFile(const QByteArray &data)
    {
        QFile f(menu.Filename);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // What the last message box said, headline and content on two lines.
    QString LastBox() const
    {
        const TTaskDialogRequest &t = dialogs.Calls().back().Task;
        return t.Content == QLatin1String(" ") ? t.Instruction : t.Instruction + QLatin1Char('\n') + t.Content;
    }
    // Answers the next item dialog with a title and shortcut (OK), or cancels.
    void AnswerItem(std::optional<QString> title, TShortCut shortCut = 0)
    {
        itemAnswers.push_back([title, shortCut](TfrmMenuEditItemBase &f) {
            if (!title)
                return;
            f.txtTitle->setText(*title);
            f.txtShortcut->SetHotKey(shortCut);
            f.btnOK->click();
        });
    }

    // Members are built in declaration order and destroyed in reverse. Each scope member is
    // therefore created after, and removed before, the service or trash it holds.
    QTemporaryDir dir;
    ScriptedDialogService dialogs;
    ScopedDialogService scope{dialogs};
    RecordingTrash trash;
    ScopedTrash trashScope{&trash};
    // Answers for item forms, first in first out.
    std::vector<std::function<void(TfrmMenuEditItemBase &)>> itemAnswers;
    bool lastItemCaption = false;
    // This is created in SetUp and declared before menu and editor, so it outlives both of them.
    std::unique_ptr<TOrbApp> app;
    TestMenu menu;
    TestMenuEditor editor;
};

// The file mixes skipped levels, repeated levels, a second untitled level-0 group and a negative
// level. This checks how loading places each group and how saving renumbers them by tree depth.
TEST_F(MenuEditorTest, LoadBuildsTheTreeAndSavingKeepsEveryGroup)
{
    WriteFile(MenuFile({{QString(), 0, {QStringLiteral("A")}},
                        {QStringLiteral("S1"), 1, {QStringLiteral("B")}},
                        {QStringLiteral("S2"), 3, {QStringLiteral("C"), QStringLiteral("-")}},
                        {QStringLiteral("S5"), 3, {QStringLiteral("F")}},
                        {QString(), 0, {QStringLiteral("D")}},
                        {QStringLiteral("S3"), 1, {}},
                        {QStringLiteral("S4"), -2, {QStringLiteral("E")}}}));
    editor.show();
    // The tree is the menu's: a group of the level written before it goes
    // beside that group, however deep it was placed.
    EXPECT_EQ(TreeText(editor.trvGroups->topLevelItem(0)), QStringLiteral("Test Menu(S1(S2,S5),S3,S4)"));
    EXPECT_EQ(ListTexts(editor.ltvItems), (QStringList{QStringLiteral("A"), QStringLiteral("D")}))
        << "both groups of the menu's own items";
    EXPECT_FALSE(editor.Modified);

    editor.trvGroups->SetSelected(FindNode(editor.trvGroups, QStringLiteral("S2")));
    // Selecting a group swaps the list to that group's items, and the separator row shows no text.
    EXPECT_EQ(ListTexts(editor.ltvItems), (QStringList{QStringLiteral("C"), QString()}));
    EXPECT_TRUE(editor.btnEdit->isEnabled());
    editor.ltvItems->SetSelected(editor.ltvItems->Items(1));
    EXPECT_FALSE(editor.btnEdit->isEnabled()) << "a separator is not edited";
    EXPECT_TRUE(editor.btnRemove->isEnabled());

    ASSERT_TRUE(editor.SaveMenu());
    // On save, levels come from tree depth: S2 and S5 go from 3 to 2, and S4 goes from -2 to 1.
    // Both untitled level-0 groups are merged into one root group holding A and D.
    EXPECT_EQ(ReadGroups(menu.Filename),
              (QStringList{QStringLiteral("0 Test Menu: A,D"), QStringLiteral("1 S1: B"), QStringLiteral("2 S2: C,-"),
                           QStringLiteral("2 S5: F"), QStringLiteral("1 S3: "), QStringLiteral("1 S4: E")}));
}

TEST_F(MenuEditorTest, AFileOpeningWithASubmenuPutsItBelowTheRoot)
{
    // the menu itself builds nothing from such a file; the editor shows it
    // whole and saves it with the root first
    WriteFile(MenuFile({{QStringLiteral("S"), 2, {QStringLiteral("B")}}, {QString(), 0, {QStringLiteral("A")}}}));
    editor.show();
    EXPECT_EQ(TreeText(editor.trvGroups->topLevelItem(0)), QStringLiteral("Test Menu(S)"));
    EXPECT_EQ(ListTexts(editor.ltvItems), QStringList{QStringLiteral("A")});
    ASSERT_TRUE(editor.SaveMenu());
    EXPECT_EQ(ReadGroups(menu.Filename), (QStringList{QStringLiteral("0 Test Menu: A"), QStringLiteral("1 S: B")}));
}

TEST_F(MenuEditorTest, ABrokenFileIsReportedAndWhatWasReadStays)
{
    const QByteArray good = MenuFile({{QString(), 0, {QStringLiteral("A")}},
                                      {QStringLiteral("S"), 1, {QStringLiteral("B"), QStringLiteral("C")}}});
    WriteFile(good.left(good.size() - 12)); // cut inside the second group's items
    editor.show();
    // The failure is reported in a "Load Menu" box. The root and S already read stay in place, the
    // root is selected, and the editor is not marked changed.
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Calls().back().Task.Title, QStringLiteral("Load Menu"));
    EXPECT_EQ(TreeText(editor.trvGroups->topLevelItem(0)), QStringLiteral("Test Menu(S)"));
    EXPECT_EQ(editor.trvGroups->Selected(), editor.trvGroups->topLevelItem(0));
    EXPECT_EQ(ListTexts(editor.ltvItems), QStringList{QStringLiteral("A")});
    EXPECT_FALSE(editor.Modified);
    EXPECT_TRUE(editor.isVisible()) << "the dialog stays open";
}

TEST_F(MenuEditorTest, EditingGroupsAndItemsThenOKSaves)
{
    editor.show(); // no file: the menu object's defaults
    EXPECT_EQ(ListTexts(editor.ltvItems), QStringList{QStringLiteral("Default")});

    // The answer is queued before the click that opens the input box. The trailing space is kept
    // in the name, while a name of only spaces, as below, adds no group.
    dialogs.AnswerText(QStringLiteral("Films "));
    editor.btnGroupAdd->click();
    EXPECT_EQ(dialogs.Calls().back().Input.Caption, QStringLiteral("Add Sub-Menu"));
    EXPECT_EQ(dialogs.Calls().back().Input.Prompt, QStringLiteral("Name:"));
    EXPECT_EQ(dialogs.Calls().back().Input.MaxLength, 100);
    EXPECT_EQ(editor.trvGroups->Selected()->text(0), QStringLiteral("Films "));
    EXPECT_TRUE(editor.btnGroupRemove->isEnabled());
    dialogs.AnswerText(QStringLiteral("   ")); // a blank name adds nothing
    editor.AddGroup();
    EXPECT_EQ(editor.trvGroups->AllNodes().size(), 2);

    AnswerItem(QStringLiteral("IMDb"), scCtrl | 0x49);
    editor.btnAdd->click();
    // Adding opens the item form marked as new.
    EXPECT_TRUE(lastItemCaption);
    AnswerItem(std::nullopt);
    // The cancelled answer leaves the list as it was, so the separator and Wikipedia follow IMDb
    // directly.
    editor.btnAdd->click(); // cancelled: nothing added
    editor.AddSeparator();
    AnswerItem(QStringLiteral("Wikipedia"));
    editor.AddItem();
    EXPECT_EQ(ListTexts(editor.ltvItems), (QStringList{QStringLiteral("IMDb"), QString(), QStringLiteral("Wikipedia")}));

    editor.ltvItems->SetSelected(editor.ltvItems->Items(0));
    // Editing replaces both the title and the shortcut of the selected row in place.
    AnswerItem(QStringLiteral("IMDb Search"), scCtrl | 0x4A);
    editor.btnEdit->click();
    EXPECT_FALSE(lastItemCaption);
    EXPECT_EQ(editor.ltvItems->Items(0)->text(0), QStringLiteral("IMDb Search"));
    EXPECT_EQ(TfrmMenuEditBase::EntryItem(editor.ltvItems->Items(0))->Shortcut(), scCtrl | 0x4A);

    editor.ltvItems->SetSelected(editor.ltvItems->Items(1));
    // Answering No keeps the separator. The box names the row as "Remove separator" under the
    // title "Remove Menu Item".
    dialogs.AnswerButton(kNo);
    editor.btnRemove->click();
    EXPECT_EQ(LastBox(), QStringLiteral("Remove separator"));
    EXPECT_EQ(dialogs.Calls().back().Task.Title, QStringLiteral("Remove Menu Item"));
    EXPECT_EQ(editor.ltvItems->Count(), 3);
    dialogs.AnswerButton(kYes);
    editor.RemoveItem();
    EXPECT_EQ(editor.ltvItems->Count(), 2);

    // leaving the group stores its list; coming back shows it again
    editor.trvGroups->SetSelected(editor.trvGroups->topLevelItem(0));
    EXPECT_EQ(ListTexts(editor.ltvItems), QStringList{QStringLiteral("Default")});
    editor.trvGroups->SetSelected(FindNode(editor.trvGroups, QStringLiteral("Films ")));
    EXPECT_EQ(ListTexts(editor.ltvItems), (QStringList{QStringLiteral("IMDb Search"), QStringLiteral("Wikipedia")}));

    // The rename box opens with the current name, trailing space included.
    dialogs.AnswerText(QStringLiteral("Movies"));
    editor.RenameGroup();
    EXPECT_EQ(dialogs.Calls().back().Input.Value, QStringLiteral("Films "));

    // OK saves before accepting. The file then holds the renamed group with the edited rows, and
    // the removed separator is gone.
    editor.btnOK->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(ReadGroups(menu.Filename),
              (QStringList{QStringLiteral("0 Test Menu: Default"), QStringLiteral("1 Movies: IMDb Search,Wikipedia")}));
    // and the menu builds from it
    QMenu built;
    menu.SetMenu(&built);
    menu.Load();
    ASSERT_EQ(built.actions().size(), 2);
    EXPECT_EQ(built.actions()[1]->menu()->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
}

// A group that holds items or sub-groups gets the note in its remove box, and an empty leaf group
// does not.
TEST_F(MenuEditorTest, RemovingAGroupAsksWithTheNoteWhenItHoldsAnything)
{
    WriteFile(MenuFile({{QString(), 0, {}},
                        {QStringLiteral("Full"), 1, {QStringLiteral("X")}},
                        {QStringLiteral("Parent"), 1, {}},
                        {QStringLiteral("Child"), 2, {}}}));
    editor.show();
    const QString note = QStringLiteral("NOTE! This will remove all menu items in this sub-menu.");
    const struct {
        QString node;
        QString expected;
    } cases[] = {
        {QStringLiteral("Full"), QStringLiteral("Remove: Full\n") + note},
        {QStringLiteral("Parent"), QStringLiteral("Remove: Parent\n") + note},
        {QStringLiteral("Child"), QStringLiteral("Remove: Child")},
    };
    // Every case answers No, so all three groups stay and nothing is marked changed.
    for (const auto &c : cases) {
        editor.trvGroups->SetSelected(FindNode(editor.trvGroups, c.node));
        dialogs.AnswerButton(kNo);
        editor.btnGroupRemove->click();
        EXPECT_EQ(LastBox(), c.expected);
        EXPECT_EQ(dialogs.Calls().back().Task.Title, QStringLiteral("Remove Sub-Menu"));
        EXPECT_TRUE(FindNode(editor.trvGroups, c.node)) << "No keeps the group";
    }
    EXPECT_FALSE(editor.Modified);

    // the shown group goes, the list moves on with the selection
    editor.trvGroups->SetSelected(FindNode(editor.trvGroups, QStringLiteral("Full")));
    dialogs.AnswerButton(kYes);
    editor.RemoveGroup();
    EXPECT_FALSE(FindNode(editor.trvGroups, QStringLiteral("Full")));
    EXPECT_EQ(editor.GroupNode, editor.trvGroups->Selected());
    EXPECT_TRUE(editor.Modified);
    // the root cannot be removed
    editor.trvGroups->SetSelected(editor.trvGroups->topLevelItem(0));
    const size_t calls = dialogs.Calls().size();
    editor.RemoveGroup();
    EXPECT_EQ(dialogs.Calls().size(), calls);
    EXPECT_FALSE(editor.btnGroupRemove->isEnabled());
}

TEST_F(MenuEditorTest, ClearDropAndSort)
{
    WriteFile(MenuFile({{QString(), 0, {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}},
                        {QStringLiteral("Other"), 1, {}}}));
    editor.show();
    // Sorting by the first column reorders the list and counts as a change.
    editor.SortItems(0);
    EXPECT_EQ(ListTexts(editor.ltvItems), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(editor.Modified);

    QTreeWidgetItem *other = FindNode(editor.trvGroups, QStringLiteral("Other"));
    // After the sort, row 1 is "b", and that current row is what a drop moves.
    editor.ltvItems->setCurrentItem(editor.ltvItems->Items(1));
    // Dropping onto the group already shown does nothing.
    editor.DropItemOnGroup(editor.trvGroups->topLevelItem(0)); // the selected node: no drop
    EXPECT_EQ(editor.ltvItems->Count(), 3);
    editor.DropItemOnGroup(other);
    EXPECT_EQ(ListTexts(editor.ltvItems), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    // The clear box names the group by its caption, here the root's "Test Menu".
    dialogs.AnswerButton(kYes);
    editor.ClearGroup();
    EXPECT_EQ(LastBox(), QStringLiteral("Remove all menu items from Test Menu?"));
    EXPECT_EQ(dialogs.Calls().back().Task.Title, QStringLiteral("Clear Group"));
    EXPECT_EQ(editor.ltvItems->Count(), 0);
    editor.trvGroups->SetSelected(other);
    // The dropped "b" was stored under Other, so clearing the root does not touch it.
    EXPECT_EQ(ListTexts(editor.ltvItems), QStringList{QStringLiteral("b")});
    ASSERT_TRUE(editor.SaveMenu());
    EXPECT_EQ(ReadGroups(menu.Filename), (QStringList{QStringLiteral("0 Test Menu: "), QStringLiteral("1 Other: b")}));
}

TEST_F(MenuEditorTest, AFailedSaveKeepsTheDialogOpenWithTheEdits)
{
    editor.show();
    // the menu file's folder is a file: nothing can be written there
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    editor.Filename = dir.filePath(QStringLiteral("blocked/menu.dat"));
    // This adds one edit so that there is something to save.
    editor.AddSeparator();
    // The failed save shows a "Save Menu" box naming the path. The dialog stays open, not
    // accepted, with the edit kept and still marked changed.
    editor.btnOK->click();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.Calls().back().Task.Title, QStringLiteral("Save Menu"));
    EXPECT_TRUE(dialogs.Calls().back().Task.Instruction.contains(QStringLiteral("blocked")));
    EXPECT_TRUE(editor.Modified);
    EXPECT_EQ(editor.ltvItems->Count(), 2);

    // Pointing back at a writable path lets the same edits save.
    editor.Filename = menu.Filename;
    editor.btnOK->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(ReadGroups(menu.Filename), QStringList{QStringLiteral("0 Test Menu: Default,-")});
}

TEST_F(MenuEditorTest, ResetMovesTheFileToTheTrashAndOKThenReportsAChange)
{
    WriteFile(MenuFile({{QString(), 0, {QStringLiteral("Mine")}}}));
    editor.show();
    // Answering No to the reset question leaves the trash untouched.
    dialogs.AnswerButton(kNo);
    editor.btnReset->click();
    EXPECT_EQ(LastBox(), QStringLiteral("Are you sure you want to reset the menu?"));
    EXPECT_TRUE(trash.Moved.isEmpty());

    // When the trash refuses, the reset is abandoned and the loaded list stays.
    trash.Result = false; // the trash refuses: nothing is reset
    dialogs.AnswerButton(kYes);
    editor.ResetMenu();
    EXPECT_FALSE(editor.MenuIsReset);
    EXPECT_EQ(ListTexts(editor.ltvItems), QStringList{QStringLiteral("Mine")});

    trash.Result = true;
    dialogs.AnswerButton(kYes);
    editor.ResetMenu();
    // The trash gets the absolute path of the menu file, and the list falls back to the menu
    // object's defaults.
    EXPECT_EQ(trash.Moved.last(), QFileInfo(menu.Filename).absoluteFilePath());
    EXPECT_EQ(ListTexts(editor.ltvItems), QStringList{QStringLiteral("Default")});
    EXPECT_TRUE(editor.MenuIsReset);
    // After a reset, OK is accepted even without edits, and no file is written because nothing
    // changed after the reset.
    editor.btnOK->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted) << "the menu must be rebuilt";
    EXPECT_FALSE(QFile::exists(menu.Filename)) << "nothing was changed after the reset";

    // A second editor opened and closed with OK and no edits is rejected, which reports that
    // nothing changed.
    TestMenuEditor unchanged;
    unchanged.MenuObject = &menu;
    unchanged.Filename = menu.Filename;
    unchanged.show();
    unchanged.btnOK->click();
    EXPECT_EQ(unchanged.result(), QDialog::Rejected);
}

TEST_F(MenuEditorTest, CancelAsksOnlyWhenSomethingChanged)
{
    editor.show();
    editor.AddSeparator();
    dialogs.AnswerButton(kNo);
    // Cancel asks only because an edit was made, and No keeps the dialog open.
    editor.btnCancel->click();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(dialogs.Calls().back().Task.Title, QStringLiteral("Cancel"));
    dialogs.AnswerButton(kYes);
    editor.btnCancel->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(menu.Filename));
    // the splitter's place is kept
    TRegIniFile ini(QStringLiteral("Software\\Vek\\\\Forms\\frmMenuEditBase"));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Splitter"), QStringLiteral("Pos")));
}

TEST_F(MenuEditorTest, AnAutoAddedItemArrivesChanged)
{
    TOrbMenuItem extra;
    extra.SetTitle(QStringLiteral("From the record"));
    // The extra item must be set before show(). It is appended to the root's list and marks the
    // editor changed, so OK saves it.
    editor.AutoAddMenuItem = &extra;
    editor.show();
    EXPECT_EQ(ListTexts(editor.ltvItems), (QStringList{QStringLiteral("Default"), QStringLiteral("From the record")}));
    EXPECT_TRUE(editor.Modified);
    editor.btnOK->click();
    EXPECT_EQ(ReadGroups(menu.Filename), QStringList{QStringLiteral("0 Test Menu: Default,From the record")});
}

TEST_F(MenuEditorTest, AShortcutOfTheMainWindowIsAskedAbout)
{
    QWidget main;
    auto *action = new QAction(QStringLiteral("Find"), &main);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The main form is swapped so that its Ctrl+F action conflicts. Only EXPECT checks follow, so
    // the restore at the end always runs.
    QWidget *previous = Application().MainForm();
    Application().SetMainForm(&main);
    TfrmMenuEditItemBase form;
    form.txtShortcut->SetHotKey(scCtrl | 0x46);
    dialogs.AnswerButton(kNo);
    form.btnOK->click();
    EXPECT_EQ(LastBox(), QStringLiteral("This shortcut is already in use.\nContinue?"));
    EXPECT_EQ(dialogs.Calls().back().Task.Title, QStringLiteral("Shortcut"));
    EXPECT_NE(form.result(), QDialog::Accepted);
    dialogs.AnswerButton(kYes);
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const size_t calls = dialogs.Calls().size();
    // The result is cleared so that the next accept can be told apart from the earlier one.
    form.setResult(0);
    form.txtShortcut->SetHotKey(scCtrl | 0x47);
    form.btnOK->click();
    EXPECT_EQ(dialogs.Calls().size(), calls) << "a free shortcut is not asked about";
    EXPECT_EQ(form.result(), QDialog::Accepted);
    Application().SetMainForm(previous);
}

TEST_F(MenuEditorTest, SitesEditorsShowAndTakeTheAddress)
{
    TfrmSitesMenuEditItem item;
    EXPECT_FALSE(item.btnOK->isEnabled());
    // The surrounding spaces check the trimming: the address is stored trimmed, while a blank
    // title takes the text as typed.
    item.txtUrl->setText(QStringLiteral("  https://example.org/?q=%Title%  "));
    EXPECT_TRUE(item.btnOK->isEnabled());
    TSitesMenuItem site;
    item.GetData(site);
    EXPECT_EQ(site.Title(), QStringLiteral("  https://example.org/?q=%Title%  ")) << "a blank title takes the address";
    EXPECT_EQ(site.Url(), QStringLiteral("https://example.org/?q=%Title%"));
    // Reading the data also writes the trimmed address back into the field.
    EXPECT_EQ(item.txtUrl->text(), site.Url());
    site.SetTitle(QStringLiteral("Example"));
    site.SetUrl(QStringLiteral("https://example.com"));
    item.SetData(site);
    EXPECT_EQ(item.txtTitle->text(), QStringLiteral("Example"));
    EXPECT_EQ(item.txtUrl->text(), QStringLiteral("https://example.com"));
    item.txtUrl->clear();
    EXPECT_FALSE(item.btnOK->isEnabled());

    TSitesMenuItems items;
    TSitesMenuItem *a = items.Add();
    a->SetTitle(QStringLiteral("Zed"));
    a->SetUrl(QStringLiteral("https://a.example"));
    items.Add()->SetMenuType(mtySeparator);
    TOrbMenuFileWriter w;
    w.WriteGroup(QString(), 0, items);
    const QString file = dir.filePath(QStringLiteral("SitesMenu.dat"));
    // The file is written under the name the sites editor uses by default, inside the app data
    // folder set in SetUp.
    WriteMenuFile(file, w.End());

    TfrmSitesMenuEdit sites;
    EXPECT_EQ(sites.Filename, file);
    EXPECT_EQ(sites.windowTitle(), QStringLiteral("Edit Sites Menu"));
    sites.show();
    EXPECT_EQ(sites.trvGroups->topLevelItem(0)->text(0), QStringLiteral("Sites Menu"));
    ASSERT_EQ(sites.ltvItems->Count(), 2);
    // The second column shows each site's address, and a separator row has no sub-items at all.
    EXPECT_EQ(sites.ltvItems->Items(0)->text(1), QStringLiteral("https://a.example"));
    EXPECT_EQ(TVekListView::SubItems(sites.ltvItems->Items(1)), QStringList()) << "a separator has no address";
    ASSERT_TRUE(sites.SaveMenu());
    TOrbMenuFileReader reader(ReadMenuFile(file));
    QString title;
    int64_t level;
    TSitesMenuItems back;
    // The saved root group takes the sites editor's root caption as its title and keeps each
    // item's address.
    ASSERT_TRUE(reader.NextGroup(title, level));
    reader.ReadItems(back);
    EXPECT_EQ(title, QStringLiteral("Sites Menu"));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Item(0)->Url(), QStringLiteral("https://a.example"));
}

} // namespace
