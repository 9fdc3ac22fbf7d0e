// Form placement as a pure computation: where a form goes and how large it
// is when it is shown, from its settings, the screen's work areas and the
// saved placement. TVekFormEnh (VekFormEnh.h) gathers the inputs from Qt
// and applies the result.
//
// Sizes derived from a ratio are truncated toward zero; halves of integer
// differences are truncated toward zero as well.
#pragma once

#include <QRect>
#include <QVector>

enum TDefaultPosition { dpoCenter, dpoDefault };
// The window state as stored: 0 normal, 1 minimised, 2 maximised.
enum TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The sentinel of a missing "Left" or "Width".
constexpr int kPlacementMissing = -999999;

struct TPlacementSettings {
    bool AllowMaximized = true;
    bool AllowMinimized = true;
    TDefaultPosition DefPosition = dpoCenter;
    bool DefWinSizePercent = false;
    int DefWinSizeX = 0;
    int DefWinSizeXMax = 0;
    int DefWinSizeY = 0;
    int DefWinSizeYMax = 0;
    TWindowState DefWinState = wsNormal;
    int MaxSizeX = 0, MaxSizeY = 0, MinSizeX = 0, MinSizeY = 0;
    bool SavePosition = false;
    bool SaveSize = false;
};

struct TMonitorInfo {
    QRect Bounds;
    QRect WorkArea;
    bool Primary = false;
};

struct TPlacementEnvironment {
    QVector<TMonitorInfo> Monitors;  // to find the monitor nearest a saved position
    QRect WorkArea;                  // work area of the form's monitor
    QRect FormBounds;                // the form's bounds before placement
    bool Sizeable = true;            // the user may resize the form
    bool IsMainForm = false;
    bool HasMainForm = false;
    bool DataServer = false;
    QRect MainFormBounds;
    QRect MainFormWorkArea;
    bool MainFormOnPrimary = true;
};

// Values read from the form's saved placement (already defaulted: "Top"
// to the form's top, "Height" to its height, "WindowState" to DefWinState).
struct TSavedPlacement {
    bool Exists = false;  // the key of the form's section exists
    int Left = kPlacementMissing;
    int Top = 0;
    int Width = kPlacementMissing;
    int Height = 0;
    int WindowState = wsNormal;
};

struct TPlacementResult {
    QRect Bounds;
    TWindowState WinState = wsNormal;
};

TPlacementResult ComputePlacement(const TPlacementSettings &s, const TPlacementEnvironment &env,
                                  const TSavedPlacement &saved);

// The design sizes scaled for a larger system font: with Factor = running
// text height / design text height above 1 (and the heights different),
// each size is multiplied and truncated; DefWinSizeX/Y only when they are
// not percentages. Returns the factor (0 without a design height).
double ScalePlacementSizes(TPlacementSettings &s, int designTextHeight, int runningTextHeight);

// The work area of the monitor nearest to a point; Primary tells whether
// that monitor is the primary one.
const TMonitorInfo *NearestMonitor(const QVector<TMonitorInfo> &monitors, const QPoint &p);
