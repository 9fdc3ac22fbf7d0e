#include "core/VekPlacement.h"

#include <gtest/gtest.h>

namespace {

TPlacementEnvironment Screen(int formW, int formH, QRect work = QRect(0, 0, 1920, 1040))
{
    TPlacementEnvironment env;
    env.Monitors = {{QRect(0, 0, work.width(), work.height() + 40), work, true}};
    env.WorkArea = work;
    env.FormBounds = QRect(0, 0, formW, formH);
    env.IsMainForm = true;
    env.HasMainForm = true;
    return env;
}

TEST(VekPlacement, DefaultsCentreOnTheWorkArea)
{
    const auto r = ComputePlacement({}, Screen(500, 400), {});
    EXPECT_EQ(r.Bounds, QRect(710, 320, 500, 400));
    EXPECT_EQ(r.WinState, wsNormal);
    // Odd differences are halved toward zero.
    EXPECT_EQ(ComputePlacement({}, Screen(501, 401), {}).Bounds.topLeft(), QPoint(709, 319));
}

TEST(VekPlacement, SecondaryFormCentresOnTheMainWindow)
{
    TPlacementEnvironment env = Screen(400, 300);
    env.IsMainForm = false;
    env.MainFormBounds = QRect(100, 100, 800, 600);
    EXPECT_EQ(ComputePlacement({}, env, {}).Bounds, QRect(300, 250, 400, 300));
    env.DataServer = true;  // data-server mode centres on the screen
    EXPECT_EQ(ComputePlacement({}, env, {}).Bounds.topLeft(), QPoint(760, 370));
}

TEST(VekPlacement, SavedValuesAndTheMissingSentinel)
{
    TPlacementSettings s;
    s.SavePosition = s.SaveSize = true;
    TSavedPlacement saved;
    saved.Exists = true;
    saved.Left = kPlacementMissing;
    saved.Top = 5;
    EXPECT_EQ(ComputePlacement(s, Screen(500, 400), saved).Bounds.topLeft(), QPoint(710, 320));
    saved.Left = kPlacementMissing + 1;  // used, then pulled into the work area
    EXPECT_EQ(ComputePlacement(s, Screen(500, 400), saved).Bounds.topLeft(), QPoint(0, 5));
    saved.Left = 100;
    saved.Width = 600;
    saved.Height = 450;
    saved.WindowState = wsMaximized;
    auto r = ComputePlacement(s, Screen(500, 400), saved);
    EXPECT_EQ(r.Bounds, QRect(100, 5, 600, 450));
    EXPECT_EQ(r.WinState, wsMaximized);
    s.AllowMaximized = false;
    EXPECT_EQ(ComputePlacement(s, Screen(500, 400), saved).WinState, wsNormal);
    // Without the key nothing is restored.
    saved.Exists = false;
    EXPECT_EQ(ComputePlacement(s, Screen(500, 400), saved).Bounds, QRect(710, 320, 500, 400));
}

TEST(VekPlacement, KeptInsideTheWorkArea)
{
    TPlacementSettings s;
    s.SavePosition = true;
    TSavedPlacement saved;
    saved.Exists = true;
    saved.Left = 3000;
    saved.Top = 2000;
    EXPECT_EQ(ComputePlacement(s, Screen(500, 400), saved).Bounds, QRect(1420, 640, 500, 400));

    // Wider than the work area: a fixed form keeps its width at the left edge,
    // a sizeable one is cut to the work area.
    auto env = Screen(2500, 400);
    env.Sizeable = false;
    EXPECT_EQ(ComputePlacement(s, env, saved).Bounds, QRect(0, 640, 2500, 400));
    env.Sizeable = true;
    EXPECT_EQ(ComputePlacement(s, env, saved).Bounds, QRect(0, 640, 1920, 400));
}

TEST(VekPlacement, PercentSizesAreTruncatedAndCapped)
{
    TPlacementSettings s;
    s.DefWinSizePercent = true;
    s.DefWinSizeX = 80;
    s.DefWinSizeY = 33;
    auto env = Screen(300, 200, QRect(0, 0, 1000, 701));
    EXPECT_EQ(ComputePlacement(s, env, {}).Bounds.size(), QSize(800, 231));  // 231.33 truncated
    s.DefWinSizeXMax = 700;
    EXPECT_EQ(ComputePlacement(s, env, {}).Bounds.width(), 700);
    s.DefWinSizePercent = false;
    s.DefWinSizeX = 640;
    s.DefWinSizeY = 0;  // keeps the design height
    EXPECT_EQ(ComputePlacement(s, env, {}).Bounds.size(), QSize(640, 200));
    s.DefPosition = dpoDefault;  // only limits: no centring, no default size
    EXPECT_EQ(ComputePlacement(s, env, {}).Bounds, QRect(0, 0, 300, 200));
}

TEST(VekPlacement, LargerFontsScaleTheSizes)
{
    TPlacementSettings s;
    s.DefWinSizeX = 500;
    s.MinSizeY = 100;
    s.MaxSizeX = 1;
    EXPECT_DOUBLE_EQ(ScalePlacementSizes(s, 13, 16), 16.0 / 13.0);
    EXPECT_EQ(s.DefWinSizeX, 615);  // 615.38
    EXPECT_EQ(s.MinSizeY, 123);
    EXPECT_EQ(s.MaxSizeX, 1);
    TPlacementSettings p;
    p.DefWinSizePercent = true;
    p.DefWinSizeX = 80;
    ScalePlacementSizes(p, 13, 26);
    EXPECT_EQ(p.DefWinSizeX, 80);
    TPlacementSettings smaller;
    smaller.DefWinSizeX = 500;
    ScalePlacementSizes(smaller, 16, 13);
    EXPECT_EQ(smaller.DefWinSizeX, 500);
    EXPECT_EQ(ScalePlacementSizes(smaller, 0, 13), 0.0);
}

TEST(VekPlacement, SavedPositionOnASecondMonitorUsesItsWorkArea)
{
    TPlacementSettings s;
    s.SavePosition = true;
    auto env = Screen(500, 400);
    env.Monitors.append({QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984), false});
    TSavedPlacement saved;
    saved.Exists = true;
    saved.Left = 3000;
    saved.Top = 900;
    EXPECT_EQ(ComputePlacement(s, env, saved).Bounds.topLeft(), QPoint(2700, 584));
}

} // namespace
