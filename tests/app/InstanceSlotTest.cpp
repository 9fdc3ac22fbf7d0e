#include "app/InstanceSlot.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Copies running at once take the lowest free number; a number given back
// is taken again.
TEST(InstanceSlot, CopiesTakeTheLowestFreeNumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("instances"));
    auto first = std::make_unique<TInstanceSlot>(folder);
    TInstanceSlot second(folder);
    EXPECT_EQ(0, first->Number());
    EXPECT_EQ(1, second.Number());
    first.reset();
    TInstanceSlot third(folder);
    EXPECT_EQ(0, third.Number());
    TInstanceSlot fourth(folder);
    EXPECT_EQ(2, fourth.Number());
}

TEST(InstanceSlot, WindowsCascadeByTitleBarsAndStayOnTheWorkArea)
{
    const QRect work(0, 0, 1000, 800);
    const QRect placed(290, 200, 420, 400);  // right 709, bottom 599
    struct Case {
        int Slot;
        QPoint Expected;
    };
    const Case cases[] = {
        {0, {290, 200}}, {1, {320, 230}}, {2, {350, 260}},
        {6, {470, 380}},  // the last that fits: bottom 779
        {7, {290, 200}},  // starts again
        {8, {320, 230}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Expected, CascadedPosition(placed, work, c.Slot, 30)) << c.Slot;
    EXPECT_EQ(QPoint(0, 0), CascadedPosition(QRect(0, 0, 1000, 800), work, 3, 30)) << "no room: stays put";
}
