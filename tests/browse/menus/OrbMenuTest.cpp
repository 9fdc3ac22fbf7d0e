/*
 * Tests how TOrbMenu turns a stored menu file into a tree of QMenu actions. Each file is built
 * value by value with TWriter, written into a temporary folder and loaded into a root QMenu. The
 * result is compared through a text rendering of the action tree. TestMenu replaces the click,
 * default-items and edit hooks, so a test can record which tags were triggered and supply its own
 * default data. Separate tests cover sorting of the item list, its write/read round trip, and the
 * whole-file replacement done by WriteMenuFile.
 */
#include "browse/menus/OrbMenu.h"

#include "platform/vcl/ShortCut.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One item as MenuFile writes it; with Type left at -1 the stored type is chosen from the title.
struct ItemRow {
    QString Title; // "-" writes a separator
    // Written as the item's third value unless MenuFile is asked to leave shortcuts out.
    int Shortcut = 0;
    int Type = -1; // the stored menu type when not -1
};

// A group header (title and level) followed by its items.
struct GroupRow {
    QString Title;
    // Stored as given, including negative and extreme values, so a test can see where Load places
    // such a group.
    int64_t Level;
    std::vector<ItemRow> Items;
};

// A menu file written value by value, so a test can leave the shortcut out.
QByteArray MenuFile(const std::vector<GroupRow> &groups, bool withShortcut = true)
{
    // Layout: signature, an outer list, then per group a list holding a header list (title, level)
    // and an items list, with each item inside two nested lists of title, type and optional
    // shortcut.
    QByteArray data;
    TWriter w(data);
    w.WriteSignature();
    w.WriteListBegin();
    for (const GroupRow &g : groups) {
        w.WriteListBegin();
        w.WriteListBegin();
        w.WriteString(g.Title);
        w.WriteInteger(g.Level);
        w.WriteListEnd();
        w.WriteListBegin();
        for (const ItemRow &item : g.Items) {
            w.WriteListBegin();
            w.WriteListBegin();
            // A separator is stored with an empty title.
            w.WriteString(item.Title == QLatin1String("-") ? QString() : item.Title);
            // An explicit Type wins even when out of range, which is how a broken type such as 7
            // is written.
            w.WriteInteger(item.Type >= 0 ? item.Type : item.Title == QLatin1String("-") ? mtySeparator : mtyMenuItem);
            if (withShortcut)
                w.WriteInteger(item.Shortcut);
            w.WriteListEnd();
            w.WriteListEnd();
        }
        w.WriteListEnd();
        w.WriteListEnd();
    }
    w.WriteListEnd();
    return data;
}

class TestMenu : public TOrbMenu
{
public:
    // Gives the menu an item list from MenuItemsClass(), so MenuItems() has a list to fill and
    // count.
    TestMenu() { FMenuItems = MenuItemsClass(); }
    // Records each triggered action's tag, in trigger order, instead of acting on it.
    void Click(QAction *Sender) override { Clicked.push_back(Sender->data().toInt()); }
    // Hands back whatever the test put in Defaults; it stays empty unless a test sets it.
    void AddDefaultMenuItems(QByteArray &S) override { S = Defaults; }
    // Editing always reports that nothing changed.
    bool Edit() override { return false; }

    QByteArray Defaults;
    std::vector<int> Clicked;
};

// The menu as text: items by title, "-" for separators, submenus as
// [title: ...], entries joined by "|".
QString Describe(const QMenu *menu, int from = 0)
{
    // With from left at 0 every action is described; the recursive call describes each submenu
    // whole, so an item i0 beside submenu g1 holding i1 gives "i0|[g1:i1]".
    QStringList parts;
    const QList<QAction *> actions = menu->actions();
    for (qsizetype i = from; i < actions.size(); ++i) {
        const QAction *a = actions.at(i);
        if (a->isSeparator())
            parts << QStringLiteral("-");
        else if (const QMenu *sub = a->menu())
            parts << QStringLiteral("[%1:%2]").arg(sub->title(), Describe(sub));
        else
            parts << a->text();
    }
    return parts.join(QLatin1Char('|'));
}

class OrbMenuTest : public ::testing::Test
{
protected:
    // Every test starts with no menu file in a fresh folder, and the root menu is attached before
    // any Load.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        menu.Filename = dir.filePath(QStringLiteral("menu.dat"));
        menu.SetMenu(&root);
    }
    void WriteFile(const QByteArray &data)
    {
        // The write-only open truncates, so the file holds exactly the given bytes; a failed
        // ASSERT only leaves this helper.
        QFile f(menu.Filename);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QTemporaryDir dir;
    QMenu root;
    TestMenu menu;
};

TEST_F(OrbMenuTest, LevelsBuildNestedSubmenus)
{
    const struct {
        std::vector<int64_t> levels;
        QString expected;
    } cases[] = {
        {{0, 1, 2, 1, 0}, QStringLiteral("i0|[g1:i1|[g2:i2]]|[g3:i3]|i4")},
        // a jump nests only one level deeper; the next group is placed by
        // the level written before it: the same level beside it, a lower
        // one as many levels up as the two differ
        {{0, 1, 3}, QStringLiteral("i0|[g1:i1|[g2:i2]]")},
        {{0, 1, 3, 3}, QStringLiteral("i0|[g1:i1|[g2:i2]|[g3:i3]]")},
        {{0, 1, 3, 2}, QStringLiteral("i0|[g1:i1|[g2:i2]]|[g3:i3]")},
        {{0, 1, 3, 4, 3}, QStringLiteral("i0|[g1:i1|[g2:i2|[g3:i3]]|[g4:i4]]")},
        // after a jump the way back up stops at the menu
        {{0, 1, 3, 1}, QStringLiteral("i0|[g1:i1|[g2:i2]]|[g3:i3]")},
        {{0, 1, 2, 3, 1}, QStringLiteral("i0|[g1:i1|[g2:i2|[g3:i3]]]|[g4:i4]")},
        // negative levels hang from the menu
        {{0, -1, 1}, QStringLiteral("i0|[g1:i1]|[g2:i2]")},
        {{0, 1, 2, -7}, QStringLiteral("i0|[g1:i1|[g2:i2]]|[g3:i3]")},
        {{0, 1, 0, 1}, QStringLiteral("i0|[g1:i1]|i2|[g3:i3]")},
        {{0, INT64_MAX, INT64_MIN}, QStringLiteral("i0|[g1:i1]|[g2:i2]")},
        // a first group that is no level-0 group has no container: nothing
        // is built from it on
        {{2, 0}, QString()},
        {{1, 2}, QString()},
        {{-1, 0}, QString()},
    };
    // All cases load into the same root, so each Load must remove what the previous case built.
    for (const auto &c : cases) {
        std::vector<GroupRow> groups;
        for (size_t i = 0; i < c.levels.size(); ++i)
            groups.push_back({QStringLiteral("g%1").arg(i), c.levels[i], {{QStringLiteral("i%1").arg(i)}}});
        WriteFile(MenuFile(groups));
        menu.Load();
        EXPECT_EQ(Describe(&root), c.expected) << c.expected.toStdString();
        // Every item is kept when anything is built, one per group; when the first group is not
        // level 0 the list stays empty.
        EXPECT_EQ(menu.MenuItems()->Count(), c.expected.isEmpty() ? 0 : int(c.levels.size()));
    }
}

TEST_F(OrbMenuTest, NestingStopsAtTheDeepestLevel)
{
    std::vector<GroupRow> groups;
    // Levels 0 to kMaxMenuDepth + 10, each one deeper than the last.
    for (int level = 0; level <= kMaxMenuDepth + 10; ++level)
        groups.push_back({QStringLiteral("g%1").arg(level), level, {{QStringLiteral("i%1").arg(level)}}});
    WriteFile(MenuFile(groups));
    menu.Load();
    const QMenu *m = &root;
    int depth = 0;
    // At each menu follows its last submenu action downward, counting the steps until a menu has
    // none.
    while (true) {
        const QList<QAction *> actions = m->actions();
        const QMenu *sub = nullptr;
        for (const QAction *a : actions)
            if (a->menu())
                sub = a->menu();
        if (!sub)
            break;
        m = sub;
        ++depth;
    }
    EXPECT_EQ(depth, kMaxMenuDepth);
    // kMaxMenuDepth + 11 groups, one item each.
    EXPECT_EQ(menu.MenuItems()->Count(), kMaxMenuDepth + 11) << "no item is lost";
    // The menu above the deepest one holds its own group's item plus the 11 submenus for levels
    // kMaxMenuDepth and beyond, so 12 actions.
    EXPECT_EQ(m->parentWidget()->actions().size(), 1 + 11) << "the deeper groups stand beside the deepest";
}

TEST_F(OrbMenuTest, LoadedItemsCarryGroupTagAndShortcut)
{
    // Expected below to appear as Ctrl+K on the loaded action.
    const TShortCut ctrlK = scCtrl | 0x4B;
    WriteFile(MenuFile({{QStringLiteral("Root"), 0, {{QStringLiteral("A"), ctrlK}, {QStringLiteral("-")}}},
                        {QStringLiteral("Films"), 1, {{QStringLiteral("B")}}}}));
    menu.Load();
    ASSERT_EQ(menu.MenuItems()->Count(), 3);
    const TOrbMenuItems &items = *menu.MenuItems();
    // Items of the level-0 group carry an empty Group; items under Films carry that title.
    EXPECT_EQ(items.Item(0)->Group(), QString());
    EXPECT_EQ(items.Item(0)->Shortcut(), ctrlK);
    EXPECT_EQ(items.Item(1)->MenuType(), mtySeparator);
    EXPECT_EQ(items.Item(2)->Group(), QStringLiteral("Films"));

    const QList<QAction *> actions = root.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(actions[0]->property("ImageIndex").toInt(), -1);
    // A submenu's own action gets tag -1, so it never stands for an item.
    EXPECT_EQ(actions[2]->data().toInt(), -1) << "a submenu's tag";
    QAction *b = actions[2]->menu()->actions().at(0);
    // Tags are positions in the item list: A 0, separator 1, B 2.
    EXPECT_EQ(b->data().toInt(), 2) << "the tag counts the separator";
    b->trigger();
    actions[0]->trigger();
    // B was triggered before A.
    EXPECT_EQ(menu.Clicked, (std::vector<int>{2, 0}));
}

TEST_F(OrbMenuTest, ShortcutIsOptionalInTheFile)
{
    // Each item holds only title and type; the item still loads, with shortcut 0.
    WriteFile(MenuFile({{QString(), 0, {{QStringLiteral("A"), 0x41}}}}, false));
    menu.Load();
    ASSERT_EQ(menu.MenuItems()->Count(), 1);
    EXPECT_EQ(menu.MenuItems()->Item(0)->Title(), QStringLiteral("A"));
    EXPECT_EQ(menu.MenuItems()->Item(0)->Shortcut(), 0);
}

TEST_F(OrbMenuTest, ABrokenFileKeepsWhatWasBuilt)
{
    // Root group with A, then group S at level 1 with B and C.
    const QByteArray good = MenuFile({{QString(), 0, {{QStringLiteral("A")}}},
                                      {QStringLiteral("S"), 1, {{QStringLiteral("B")}, {QStringLiteral("C")}}}});
    const struct {
        QByteArray data;
        QString expected;
    } cases[] = {
        {good, QStringLiteral("A|[S:B|C]")},
        {good.left(good.size() - 12), QStringLiteral("A|[S:]")}, // cut inside the second group's items
        {good.left(good.size() - 1), QStringLiteral("A|[S:B|C]")},
        {QByteArray("TPF1") + good.mid(4), QString()},
        {QByteArray(), QString()},
        {QByteArray("\xff\xff\xff", 3), QString()},
    };
    for (const auto &c : cases) {
        // Each case replaces the file and reloads into the same root.
        WriteFile(c.data);
        menu.Load();
        EXPECT_EQ(Describe(&root), c.expected) << c.expected.toStdString();
    }
    // a menu type out of range stops the load at that group
    WriteFile(MenuFile({{QString(), 0, {{QStringLiteral("A")}}}, {QStringLiteral("S"), 1, {{QStringLiteral("B"), 0, 7}}}}));
    menu.Load();
    EXPECT_EQ(Describe(&root), QStringLiteral("A|[S:]"));
}

TEST_F(OrbMenuTest, TheSubmenusOwnItemsSurviveClearAndLoad)
{
    // The host already holds three entries of its own: an action, the Tools submenu and a
    // separator.
    QMenu host;
    host.addAction(QStringLiteral("Edit Menu..."));
    QMenu *own = host.addMenu(QStringLiteral("Tools"));
    own->addAction(QStringLiteral("Tool"));
    host.addSeparator();
    TestMenu m;
    m.Filename = dir.filePath(QStringLiteral("other.dat"));
    m.SetMenu(&host);
    // SetMenu counts the host's entries at attach time; loaded entries go after them.
    EXPECT_EQ(m.DefaultMenuItems, 3);
    // No file exists at other.dat, so Load falls back on these defaults.
    m.Defaults = MenuFile({{QString(), 0, {{QStringLiteral("A")}}}, {QStringLiteral("S"), 1, {{QStringLiteral("B")}}}});
    m.Load();
    EXPECT_EQ(Describe(&host), QStringLiteral("Edit Menu...|[Tools:Tool]|-|A|[S:B]"));
    // A second Load replaces only the loaded entries and leaves the host's own ones.
    m.Load();
    EXPECT_EQ(Describe(&host), QStringLiteral("Edit Menu...|[Tools:Tool]|-|A|[S:B]"));
    // Clear removes the loaded entries and empties the item list, keeping the first
    // DefaultMenuItems entries.
    m.Clear();
    EXPECT_EQ(Describe(&host), QStringLiteral("Edit Menu...|[Tools:Tool]|-"));
    EXPECT_EQ(m.MenuItems()->Count(), 0);

    // the same submenu again keeps the count; another one takes its own
    m.SetMenu(&host);
    EXPECT_EQ(m.DefaultMenuItems, 3);
    // The fixture's root has no entries of its own, so the count becomes 0.
    m.SetMenu(&root);
    EXPECT_EQ(m.DefaultMenuItems, 0);
}

TEST_F(OrbMenuTest, DefaultsWhenTheFileIsMissingAndAutoRebuild)
{
    // No file yet, so AutoRebuild builds from the defaults.
    menu.Defaults = MenuFile({{QString(), 0, {{QStringLiteral("Default")}}}});
    menu.AutoRebuild();
    EXPECT_EQ(Describe(&root), QStringLiteral("Default"));
    WriteFile(MenuFile({{QString(), 0, {{QStringLiteral("Stored")}}}}));
    menu.AutoRebuild(); // the file exists: nothing happens
    EXPECT_EQ(Describe(&root), QStringLiteral("Default"));
    menu.Load();
    EXPECT_EQ(Describe(&root), QStringLiteral("Stored"));
    // a folder in the file's place is no menu file
    QFile::remove(menu.Filename);
    // A folder now stands where the file was, and Load falls back on the defaults.
    ASSERT_TRUE(QDir().mkpath(menu.Filename));
    menu.Load();
    EXPECT_EQ(Describe(&root), QStringLiteral("Default"));
}

TEST(OrbMenuItems, SortByTitleAndWriteReadRoundTrip)
{
    TOrbMenuItems items;
    // Mixed-case ASCII titles plus one two-byte UTF-8 title.
    const char *titles[] = {"b", "B", "a", "\xc3\xa9", "A"};
    for (const char *t : titles) {
        TOrbMenuItem *item = items.Add();
        item->SetTitle(QString::fromUtf8(t));
        // Each shortcut is the count right after Add, so insertion order gives b1 B2 a3, then 4
        // for the UTF-8 title, then A5.
        item->SetShortcut(TShortCut(items.Count()));
        item->SetGroup(QStringLiteral("G"));
    }
    items.Sort(2); // not a column of the base list
    EXPECT_EQ(items.Item(0)->Title(), QStringLiteral("b"));
    // The expected order puts upper case before lower case and the non-ASCII title last, as
    // comparing by character code would.
    items.Sort(1);
    QStringList sorted;
    for (int i = 0; i < items.Count(); ++i)
        sorted << items.Item(i)->Title() + QString::number(items.Item(i)->Shortcut());
    EXPECT_EQ(sorted.join(QLatin1Char(' ')), QString::fromUtf8("A5 B2 a3 b1 \xc3\xa9" "4"));

    // One group is written; End() returns the bytes that the reader walks, header first, then
    // items.
    TOrbMenuFileWriter writer;
    writer.WriteGroup(QStringLiteral("Root"), 0, items);
    TOrbMenuFileReader reader(writer.End());
    TOrbMenuItems back;
    QString title;
    int64_t level = -1;
    ASSERT_TRUE(reader.NextGroup(title, level));
    reader.ReadItems(back);
    EXPECT_EQ(title, QStringLiteral("Root"));
    EXPECT_EQ(level, 0);
    ASSERT_EQ(back.Count(), items.Count());
    EXPECT_EQ(back.Item(4)->Title(), QString::fromUtf8("\xc3\xa9"));
    EXPECT_EQ(back.Item(4)->Shortcut(), 4);
    EXPECT_EQ(back.Item(4)->Group(), QString()) << "the group is not stored";
    // Only one group was written, so there is no second one.
    EXPECT_FALSE(reader.NextGroup(title, level));
}

TEST(OrbMenuFile, WritingReplacesTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/menu.dat"));
    // The folder sub does not exist yet; the write is expected to create it.
    WriteMenuFile(path, QByteArray("one"));
    EXPECT_EQ(ReadMenuFile(path), QByteArray("one"));
    WriteMenuFile(path, QByteArray("two"));
    EXPECT_EQ(ReadMenuFile(path), QByteArray("two"));
    // A missing file reads as empty bytes.
    EXPECT_EQ(ReadMenuFile(dir.filePath(QStringLiteral("none.dat"))), QByteArray());
    // a folder in the way: the save fails with the file's name, nothing is left behind
    const QString blocked = dir.filePath(QStringLiteral("sub/menu.dat/x.dat"));
    try {
        WriteMenuFile(blocked, QByteArray("three"));
        ADD_FAILURE() << "no error";
    } catch (const EStreamError &e) {
        EXPECT_TRUE(e.Message().contains(blocked)) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadMenuFile(path), QByteArray("two"));
    // Only menu.dat remains in sub; the failed save left no other file.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{QStringLiteral("menu.dat")});
}

} // namespace
