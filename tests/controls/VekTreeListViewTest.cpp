#include "controls/VekListView.h"
#include "controls/VekTreeView.h"
#include "platform/vcl/BaseClasses.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tree as text: "a(a1,a2) b c", children in parentheses.
QString Shape(const QTreeWidgetItem *node)
{
    QString s = node->text(0);
    if (node->childCount() > 0) {
        QStringList kids;
        for (int i = 0; i < node->childCount(); ++i)
            kids << Shape(node->child(i));
        s += "(" + kids.join(',') + ")";
    }
    return s;
}

QString Shape(const TVekTreeView &tree)
{
    QStringList tops;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        tops << Shape(tree.topLevelItem(i));
    return tops.join(' ');
}

QTreeWidgetItem *Find(TVekTreeView &tree, const QString &text)
{
    for (auto *n : tree.AllNodes())
        if (n->text(0) == text)
            return n;
    return nullptr;
}

// a(a1,a2,a3) b c
struct TreeFixture {
    TVekTreeView tree;
    QStringList reports;
    TreeFixture()
    {
        auto *a = tree.AddNode(nullptr, "a");
        for (const char *t : {"a1", "a2", "a3"})
            tree.AddNode(a, t);
        tree.AddNode(nullptr, "b");
        tree.AddNode(nullptr, "c");
        tree.OnRearranged = [this](TVekTreeView *, QTreeWidgetItem *n1, QTreeWidgetItem *n2) {
            reports << n1->text(0) + ">" + (n2 ? n2->text(0) : QString("nil"));
        };
    }
};

TEST(VekTreeView, MoveUpAndDownAmongSiblings)
{
    struct Case {
        const char *select;
        bool up;
        bool moved;
        const char *shape;
        const char *report;
    } cases[] = {
        {"a", true, false, "a(a1,a2,a3) b c", ""},
        {"c", false, false, "a(a1,a2,a3) b c", ""},
        {"a1", true, false, "a(a1,a2,a3) b c", ""},
        {"a3", false, false, "a(a1,a2,a3) b c", ""},
        {"a2", true, true, "a(a2,a1,a3) b c", "a2>a1"},
        {"a1", false, true, "a(a2,a1,a3) b c", "a1>a3"},
        {"a2", false, true, "a(a1,a3,a2) b c", "a2>nil"},
        {"b", false, true, "a(a1,a2,a3) c b", "b>nil"},
        {"a", false, true, "b a(a1,a2,a3) c", "a>c"},
        {"c", true, true, "a(a1,a2,a3) c b", "c>b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.select) + (c.up ? " up" : " down"));
        TreeFixture f;
        f.tree.SetSelected(Find(f.tree, c.select));
        const bool moved = c.up ? f.tree.MoveUp() : f.tree.MoveDown();
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(f.tree.Modified(), c.moved);
        EXPECT_EQ(Shape(f.tree), c.shape);
        EXPECT_EQ(f.reports.join(' '), c.report);
        EXPECT_EQ(f.tree.Selected()->text(0), c.select);
    }
    TreeFixture none;
    EXPECT_FALSE(none.tree.MoveUp());
    EXPECT_FALSE(none.tree.MoveDown());
}

TEST(VekTreeView, MoveKeepsTheSubtreeAndTheSelection)
{
    TreeFixture f;
    auto *a = Find(f.tree, "a");
    a->setExpanded(true);
    f.tree.SetSelected(a);
    QStringList changes;
    f.tree.OnChange = [&](TVekTreeView *, QTreeWidgetItem *n) { changes << (n ? n->text(0) : "nil"); };
    ASSERT_TRUE(f.tree.MoveDown());
    EXPECT_TRUE(a->isExpanded());
    EXPECT_EQ(a->childCount(), 3);
    EXPECT_EQ(f.tree.Selected(), a);
    EXPECT_TRUE(changes.isEmpty());  // the selection never changed
    // NoChange holds back the next change only.
    f.tree.NoChange = true;
    f.tree.SetSelected(Find(f.tree, "c"));
    f.tree.SetSelected(Find(f.tree, "b"));
    EXPECT_EQ(changes, QStringList{"b"});
    EXPECT_FALSE(f.tree.NoChange);
}

TEST(VekTreeView, DropFollowsTheLevels)
{
    struct Case {
        int levels;
        const char *drag;
        const char *target;
        bool moved;
        const char *shape;
    } cases[] = {
        {1, "c", "b", true, "a(a1,a2,a3) b(c)"},      // on a top-level node: its last child
        {1, "c", "a2", true, "a(a1,c,a2,a3) b"},      // on a child: before it
        {1, "a3", "a1", true, "a(a3,a1,a2) b c"},     // same parent, moving up
        {1, "a1", "a3", true, "a(a2,a1,a3) b c"},     // same parent, moving down
        {0, "c", "a2", true, "a(a1,a2(c),a3) b"},    // no limit: child of any node
        {0, "a1", "a", true, "a(a2,a3,a1) b c"},      // on its parent: becomes the last child
        {0, "a3", "a", false, "a(a1,a2,a3) b c"},     // already the last child
        {0, "a", "a2", false, "a(a1,a2,a3) b c"},     // never into its own subtree
        {0, "b", "b", false, "a(a1,a2,a3) b c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.drag) + " on " + c.target);
        TreeFixture f;
        f.tree.SetLevels(c.levels);
        auto *dragged = Find(f.tree, c.drag);
        f.tree.SetSelected(dragged);
        auto *target = Find(f.tree, c.target);
        EXPECT_EQ(f.tree.DropNode(target), c.moved);
        EXPECT_EQ(Shape(f.tree), c.shape);
        EXPECT_EQ(f.reports.join(' '), c.moved ? QString(c.drag) + ">" + c.target : QString());
        EXPECT_EQ(f.tree.Modified(), c.moved);
        if (c.moved) {
            EXPECT_TRUE(dragged->isExpanded());
        }
    }
}

TEST(VekTreeView, RearrangingKeysFollowRearrangeAndReadOnly)
{
    TreeFixture f;
    int deletes = 0;
    f.tree.OnDeleteItem = [&](TVekTreeView *, Qt::KeyboardModifiers m) { deletes += (m & Qt::ControlModifier) ? 1 : 0; };
    f.tree.SetSelected(Find(f.tree, "b"));
    QTest::keyClick(&f.tree, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Shape(f.tree), "a(a1,a2,a3) b c");  // Rearrange off: only the cursor moves
    f.tree.SetSelected(Find(f.tree, "b"));
    f.tree.SetRearrange(true);
    f.tree.SetVekReadOnly(true);
    EXPECT_FALSE(f.tree.Rearrange());
    QTest::keyClick(&f.tree, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Shape(f.tree), "a(a1,a2,a3) b c");
    f.tree.SetVekReadOnly(false);
    EXPECT_TRUE(f.tree.Rearrange());
    f.tree.SetSelected(Find(f.tree, "b"));
    QTest::keyClick(&f.tree, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Shape(f.tree), "b a(a1,a2,a3) c");
    QTest::keyClick(&f.tree, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&f.tree, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Shape(f.tree), "a(a1,a2,a3) c b");
    EXPECT_EQ(f.reports.join(' '), "b>a b>c b>nil");
    // Ctrl+Delete is reported; Ctrl keys never reach the tree's own handling.
    QTest::keyClick(&f.tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(f.tree.topLevelItemCount(), 3);
}

TEST(VekTreeView, DraggingWithTheMouseDropsOnTheNodeUnderIt)
{
    TreeFixture f;
    f.tree.resize(200, 300);
    f.tree.show();
    f.tree.SetRearrange(true);
    const QPoint from = f.tree.visualItemRect(Find(f.tree, "c")).center();
    const QPoint to = f.tree.visualItemRect(Find(f.tree, "b")).center();
    QTest::mousePress(f.tree.viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), f.tree.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.tree.viewport(), &move);
    QTest::mouseRelease(f.tree.viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(Shape(f.tree), "a(a1,a2,a3) b(c)");
    EXPECT_EQ(f.reports.join(' '), "c>b");
}

TEST(VekTreeView, ClearDeleteFindAndSelect)
{
    TreeFixture f;
    int x = 0, y = 0;
    TVekTreeView::SetNodeData(Find(f.tree, "a2"), &x);
    TVekTreeView::SetNodeData(Find(f.tree, "c"), &y);
    EXPECT_EQ(f.tree.FindData(nullptr, &y), Find(f.tree, "c"));
    EXPECT_EQ(f.tree.FindData(Find(f.tree, "a"), &x), Find(f.tree, "a2"));
    EXPECT_EQ(f.tree.FindData(Find(f.tree, "a"), &y), nullptr);  // direct children only
    EXPECT_EQ(TVekTreeView::Level(Find(f.tree, "a2")), 1);

    f.tree.SelectNode("a3");
    EXPECT_EQ(f.tree.Selected()->text(0), "a3");
    f.tree.SelectNode("A3");  // exact text only: falls back to the first node
    EXPECT_EQ(f.tree.Selected()->text(0), "a");

    f.tree.SetSelected(Find(f.tree, "a2"));
    f.tree.DeleteSelected();  // the next sibling takes the selection
    EXPECT_EQ(f.tree.Selected()->text(0), "a3");
    f.tree.DeleteSelected();  // no next sibling: the node before it
    EXPECT_EQ(f.tree.Selected()->text(0), "a1");
    EXPECT_EQ(Shape(f.tree), "a(a1) b c");

    f.tree.SetModified(true);
    f.tree.SetSelected(Find(f.tree, "c"));
    f.tree.Clear();
    EXPECT_EQ(Shape(f.tree), "a b c");
    EXPECT_FALSE(f.tree.Modified());
    EXPECT_EQ(f.tree.Selected()->text(0), "a");
}

// ---------------------------------------------------------------- list view

QString Rows(const TVekListView &list)
{
    QStringList t;
    for (int i = 0; i < list.Count(); ++i)
        t << list.Items(i)->text(0);
    return t.join(' ');
}

TEST(VekListView, MovesAndDropsReportAndKeepTheRow)
{
    struct Case {
        int select;
        char op;  // 'u' up, 'd' down, or the index of the drop target as a digit
        bool moved;
        const char *rows;
    } cases[] = {
        {0, 'u', false, "a b c d"}, {3, 'd', false, "a b c d"}, {-1, 'u', false, "a b c d"},
        {-1, 'd', false, "a b c d"}, {2, 'u', true, "a c b d"},  {1, 'd', true, "a c b d"},
        {0, '2', true, "b c a d"},   {3, '1', true, "a d b c"},  {1, '1', false, "a b c d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.select) + c.op);
        TVekListView list;
        list.AddColumn("Name");
        list.AddColumn("N");
        int data[4] = {};
        for (int i = 0; i < 4; ++i)
            list.AddItem(QString(QChar('a' + i)), {QString::number(i)}, &data[i]);
        int reports = 0;
        list.OnRearranged = [&](TVekListView *) { ++reports; };
        if (c.select >= 0)
            list.SetSelected(list.Items(c.select));
        QTreeWidgetItem *moving = c.select >= 0 ? list.Items(c.select) : nullptr;
        bool moved;
        if (c.op == 'u')
            moved = list.MoveUp();
        else if (c.op == 'd')
            moved = list.MoveDown();
        else
            moved = list.DropItem(list.Items(c.op - '0'));
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(Rows(list), c.rows);
        EXPECT_EQ(reports, c.moved ? 1 : 0);
        if (moving) {
            EXPECT_EQ(list.Selected(), moving);
            EXPECT_EQ(list.currentItem(), moving);
            // Sub-items and data travel with the row.
            EXPECT_EQ(moving->text(1), QString::number(c.select));
            EXPECT_EQ(TVekListView::ItemData(moving), &data[c.select]);
        }
    }
}

TEST(VekListView, KeysDeleteAndFind)
{
    TVekListView list;
    list.AddColumn("Name");
    int x = 0;
    for (const char *t : {"a", "b", "c"})
        list.AddItem(t, {}, t[0] == 'b' ? &x : nullptr);
    EXPECT_EQ(list.FindItemData(&x), list.Items(1));
    int deletes = 0, reports = 0;
    list.OnDeleteItem = [&](TVekListView *, Qt::KeyboardModifiers) { ++deletes; };
    list.OnRearranged = [&](TVekListView *) { ++reports; };
    list.SetSelected(list.Items(2));
    QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Rows(list), "a b c");  // Rearrange off
    list.SetSelected(list.Items(2));
    list.SetRearrange(true);
    QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);  // at the top: nothing
    EXPECT_EQ(Rows(list), "c a b");
    EXPECT_EQ(reports, 2);
    QTest::keyClick(&list, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(list.Count(), 3);

    list.DeleteSelected();  // the row now at the same index is selected
    EXPECT_EQ(Rows(list), "a b");
    EXPECT_EQ(list.Selected(), list.Items(0));
    list.SetSelected(list.Items(1));
    list.DeleteSelected();  // the last row: the new last row
    EXPECT_EQ(list.Selected(), list.Items(0));
    list.clearSelection();
    list.DeleteSelected();
    EXPECT_EQ(list.Count(), 1);
}

TEST(VekListView, CopyAlignsColumns)
{
    TVekListView list;
    list.AddColumn("A");
    list.AddColumn("B", 50, Qt::AlignRight);
    list.AddColumn("C");
    list.AddItem("a", {"1", "x"});
    list.AddItem("bbb", {"22", "y"});
    EXPECT_EQ(list.CopyText(), QStringLiteral("a     1  x\r\nbbb  22  y\r\n"));
    list.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a     1  x\r\nbbb  22  y\r\n"));

    // A row without all its sub-items fails and leaves the clipboard alone.
    list.AddItem("c", {"3"});
    EXPECT_THROW(list.CopyText(), EListError);
    EXPECT_THROW(list.CopyToClipboard(), EListError);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a     1  x\r\nbbb  22  y\r\n"));

    TVekListView empty;
    empty.AddColumn("A");
    empty.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a     1  x\r\nbbb  22  y\r\n"));
}

} // namespace
