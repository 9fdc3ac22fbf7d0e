#include "controls/VekListBox.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList Texts(const TVekListBox &lb)
{
    QStringList t;
    for (int i = 0; i < lb.Count(); ++i)
        t << lb.ItemText(i);
    return t;
}

TEST(VekListBox, SortedListKeepsItemObjects)
{
    TVekListBox lb;
    lb.SetSorted(true);
    const QList<std::pair<QString, int>> apps = {
        {"Movie Collector v7", 1}, {"DVD Profiler v2", 2}, {"eXtreme Movie Manager v8", 3}, {"DVD Profiler v3", 5},
        {"Movie Library v1", 6}, {"Ant Movie Catalog", 7}, {"All My Movies v6", 8}};
    for (const auto &[text, n] : apps)
        lb.AddItem(text, n);
    EXPECT_EQ(Texts(lb), (QStringList{"All My Movies v6", "Ant Movie Catalog", "DVD Profiler v2", "DVD Profiler v3",
                                      "eXtreme Movie Manager v8", "Movie Collector v7", "Movie Library v1"}));
    EXPECT_EQ(lb.ItemData(), -99);
    lb.SetItemIndex(0);
    EXPECT_EQ(lb.ItemData(), 8);

    // Sort keeps the selected entry by its object.
    lb.SetItemIndex(4);
    lb.SetSorted(false);
    lb.InsertItem(0, "Zeta", 99);
    lb.SetItemIndex(5);  // eXtreme, moved by one
    lb.Sort();
    EXPECT_EQ(lb.ItemText(lb.ItemIndex()), "eXtreme Movie Manager v8");
    EXPECT_EQ(lb.ItemText(lb.Count() - 1), "Zeta");
}

TEST(VekListBox, FindAndSelect)
{
    TVekListBox lb;
    for (const char *t : {"Alpha", "beta", "Beta", "gamma"})
        lb.AddItem(t, int(lb.Count()) * 10);
    EXPECT_EQ(lb.Find("BE"), 1);
    EXPECT_EQ(lb.Find("x"), -1);
    EXPECT_EQ(lb.FindExact("BETA"), 1);
    EXPECT_EQ(lb.FindExact("bet"), -1);
    EXPECT_EQ(lb.FindItemData(30), 3);
    EXPECT_EQ(lb.FindItemData(5), -1);
    lb.SelectItem("Beta");  // case-sensitive
    EXPECT_EQ(lb.ItemIndex(), 2);
    lb.SelectItem("nothing");
    EXPECT_EQ(lb.ItemIndex(), 2);
}

TEST(VekListBox, RearrangingReportsAndMarksModified)
{
    TVekListBox lb;
    for (const char *t : {"a", "b", "c", "d"})
        lb.AddItem(t, t[0]);
    QList<std::pair<int, int>> moves;
    lb.OnRearranged = [&](TVekListBox *, int i1, int i2) { moves.append({i1, i2}); };
    lb.SetItemIndex(0);
    EXPECT_FALSE(lb.MoveUp());
    EXPECT_FALSE(lb.Modified());
    EXPECT_TRUE(lb.MoveDown());
    EXPECT_EQ(Texts(lb), (QStringList{"b", "a", "c", "d"}));
    EXPECT_EQ(lb.ItemIndex(), 1);
    EXPECT_EQ(lb.ItemObject(1), 'a');
    EXPECT_TRUE(lb.Modified());
    lb.SetItemIndex(3);
    EXPECT_FALSE(lb.MoveDown());
    EXPECT_TRUE(lb.DropAt(3, 0));  // neighbours shift by one
    EXPECT_EQ(Texts(lb), (QStringList{"d", "b", "a", "c"}));
    EXPECT_EQ(moves, (QList<std::pair<int, int>>{{0, 1}, {3, 0}}));

    // Ctrl+Up only with Rearrange on.
    lb.SetItemIndex(1);
    QTest::keyClick(&lb, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(lb.ItemText(0), "d");
    lb.SetRearrange(true);
    lb.SetItemIndex(1);
    QTest::keyClick(&lb, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(lb.ItemText(0), "b");
}

TEST(VekListBox, DeleteSelectedSelectsTheNeighbour)
{
    TVekListBox lb;
    for (const char *t : {"a", "b", "c"})
        lb.AddItem(t);
    lb.DeleteSelected();  // nothing selected
    EXPECT_EQ(lb.Count(), 3);
    lb.SetItemIndex(2);
    lb.DeleteSelected();
    EXPECT_EQ(lb.ItemIndex(), 1);
    lb.SetItemIndex(0);
    lb.DeleteSelected();
    EXPECT_EQ(Texts(lb), QStringList{"b"});
    EXPECT_EQ(lb.ItemIndex(), 0);
}

TEST(VekListBox, CopyTextAlignsColumns)
{
    TVekListBox lb;
    lb.Cols().Add();
    lb.Cols().Add()->SetAlignment(Qt::AlignRight);
    lb.AddItem("x\t10");
    lb.AddItem("long\t5");
    EXPECT_EQ(lb.CopyText(), QStringLiteral("x     10\r\nlong   5\r\n"));
    TVekListBox plain;
    plain.AddItem("a\tb");
    plain.AddItem("c");
    EXPECT_EQ(plain.CopyText(), QStringLiteral("a\tb\r\nc\r\n"));
}

TEST(VekListBox, ColumnGeometryAndSpacing)
{
    const auto spans = VekColumnSpans({50, 50}, 2);
    EXPECT_EQ(spans[0].Left, 2);
    EXPECT_EQ(spans[0].Right, 52);
    EXPECT_EQ(spans[1].Left, 56);
    EXPECT_EQ(spans[1].Right, 106);
    const auto zero = VekColumnSpans({0, 10}, 2);
    EXPECT_EQ(zero[0].Left, 0);  // no lead-in for a width of 0
    EXPECT_EQ(zero[1].Left, 4);

    TVekListBox lb;
    lb.SetSpacing(10);
    EXPECT_EQ(lb.Spacing(), 2);
    lb.SetSpacing(9);
    EXPECT_EQ(lb.Spacing(), 9);
    lb.SetHScrollBar(true);
    lb.Cols().Add()->SetWidth(50);
    lb.Cols().Add()->SetWidth(60);
    EXPECT_EQ(lb.HorizontalExtent(), 50 + 9 + 60 + 5);
    lb.AddItem("a\t\"b");
    EXPECT_EQ(lb.CellText(0, 1), "\"b");  // quotes are not special when drawing
}

TEST(VekListBox, DrawingUsesTheColumnCellsAndEvents)
{
    TVekListBox lb;
    lb.resize(300, 100);
    auto *c1 = lb.Cols().Add();
    auto *c2 = lb.Cols().Add();
    c1->SetWidth(50);
    c2->SetWidth(50);
    c1->SetOwnerDraw(true);
    c2->SetOwnerDraw(true);
    lb.AddItem("a\tb");
    QList<QRect> cells;
    QList<int> before;
    lb.OnDrawCell = [&](TVekListBox *, int index, int col, const QRect &r, QPainter *, const QStyleOptionViewItem &) {
        if (index == 0)
            cells.append(r);
        (void)col;
    };
    lb.OnBeforeDraw = [&](TVekListBox *, int index) { before.append(index); };
    lb.grab();
    ASSERT_GE(cells.size(), 2);
    const int left = lb.visualItemRect(lb.item(0)).left();
    EXPECT_EQ(cells[0].left() - left, 2);
    EXPECT_EQ(cells[0].right() + 1 - left, 52);
    EXPECT_EQ(cells[1].left() - left, 56);
    EXPECT_EQ(cells[1].right() + 1 - left, 106);
    EXPECT_TRUE(before.contains(0));
}

TEST(VekListBox, AutoScaleRoundsHalfToEven)
{
    TVekListBox lb;
    for (int w : {2, 6, 26})
        lb.Cols().Add()->SetWidth(w);
    lb.ScaleColumns(4, 5);  // 2.5, 7.5, 32.5
    EXPECT_EQ(lb.Cols()[0]->Width(), 2);
    EXPECT_EQ(lb.Cols()[1]->Width(), 8);
    EXPECT_EQ(lb.Cols()[2]->Width(), 32);
    lb.ScaleColumns(0, 16);  // no design height: unchanged
    EXPECT_EQ(lb.Cols()[2]->Width(), 32);
}

TEST(VekListBox, RightClickSelectsOnlyWhenAsked)
{
    TVekListBox lb;
    lb.resize(200, 200);
    for (const char *t : {"a", "b", "c"})
        lb.AddItem(t);
    lb.show();
    const QPoint second = lb.visualItemRect(lb.item(1)).center();
    QTest::mouseClick(lb.viewport(), Qt::RightButton, {}, second);
    EXPECT_EQ(lb.ItemIndex(), 1);
    lb.SetRightClickSelect(false);
    const QPoint third = lb.visualItemRect(lb.item(2)).center();
    QTest::mouseClick(lb.viewport(), Qt::RightButton, {}, third);
    EXPECT_EQ(lb.ItemIndex(), 1);
    // Dragging with the left button moves the item when Rearrange is on.
    lb.SetRearrange(true);
    const QPoint first = lb.visualItemRect(lb.item(0)).center();
    QTest::mousePress(lb.viewport(), Qt::LeftButton, {}, first);
    QMouseEvent move(QEvent::MouseMove, QPointF(third), lb.viewport()->mapToGlobal(QPointF(third)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lb.viewport(), &move);
    QTest::mouseRelease(lb.viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(Texts(lb), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(lb.ItemIndex(), 2);
}

} // namespace
