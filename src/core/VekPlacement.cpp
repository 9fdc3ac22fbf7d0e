#include "core/VekPlacement.h"

#include <cmath>
#include <limits>

namespace {

// Width (or height) of a rectangle as right - left with an exclusive right
// edge, as the platform's rectangles have it.
int Span(int lo, int hiExclusive) { return hiExclusive - lo; }

struct Box {
    int Left, Top, Right, Bottom;  // right and bottom exclusive
    static Box Of(const QRect &r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    int Width() const { return Span(Left, Right); }
    int Height() const { return Span(Top, Bottom); }
};

int TruncRatio(long double total, int percent)
{
    return static_cast<int>(std::trunc(total * percent / 100.0L));
}

int ScaleTrunc(int v, long double f) { return static_cast<int>(std::trunc(v * f)); }

} // namespace

const TMonitorInfo *NearestMonitor(const QVector<TMonitorInfo> &monitors, const QPoint &p)
{
    const TMonitorInfo *best = nullptr;
    long long bestDist = std::numeric_limits<long long>::max();
    for (const TMonitorInfo &m : monitors) {
        const Box b = Box::Of(m.Bounds);
        const long long dx = p.x() < b.Left ? b.Left - p.x() : (p.x() >= b.Right ? p.x() - b.Right + 1 : 0);
        const long long dy = p.y() < b.Top ? b.Top - p.y() : (p.y() >= b.Bottom ? p.y() - b.Bottom + 1 : 0);
        const long long d = dx * dx + dy * dy;
        if (d < bestDist) {
            bestDist = d;
            best = &m;
        }
    }
    return best;
}

TPlacementResult ComputePlacement(const TPlacementSettings &s, const TPlacementEnvironment &env,
                                  const TSavedPlacement &saved)
{
    TPlacementResult r;
    r.WinState = wsNormal;
    Box work = Box::Of(env.WorkArea);
    int x = 0, y = 0;
    int w = env.FormBounds.width(), h = env.FormBounds.height();
    bool sizeRestored = false, positionRestored = false;

    if ((s.SavePosition || s.SaveSize) && saved.Exists) {
        if (s.SavePosition && saved.Left >= kPlacementMissing + 1) {
            x = saved.Left;
            y = saved.Top;
            positionRestored = true;
            const TMonitorInfo *m = NearestMonitor(env.Monitors, QPoint(x, y));
            if (m && !m->Primary)
                work = Box::Of(m->WorkArea);
        }
        if (s.SaveSize && saved.Width >= kPlacementMissing + 1) {
            w = saved.Width;
            h = saved.Height;
            r.WinState = saved.WindowState == wsMaximized ? wsMaximized
                       : saved.WindowState == wsMinimized ? wsMinimized : wsNormal;
            sizeRestored = true;
        }
    }

    if (s.DefPosition == dpoCenter) {
        if (!sizeRestored) {
            if (s.DefWinSizePercent) {
                if (s.DefWinSizeX > 0) {
                    w = TruncRatio(work.Width(), s.DefWinSizeX);
                    if (s.DefWinSizeXMax > 0 && w > s.DefWinSizeXMax)
                        w = s.DefWinSizeXMax;
                }
                if (s.DefWinSizeY > 0) {
                    h = TruncRatio(work.Height(), s.DefWinSizeY);
                    if (s.DefWinSizeYMax > 0 && h > s.DefWinSizeYMax)
                        h = s.DefWinSizeYMax;
                }
            } else {
                if (s.DefWinSizeX > 0)
                    w = s.DefWinSizeX;
                if (s.DefWinSizeY > 0)
                    h = s.DefWinSizeY;
            }
            r.WinState = s.DefWinState;
        }
        if (!positionRestored) {
            if (env.IsMainForm || !env.HasMainForm || env.DataServer) {
                x = work.Left + (work.Width() - w) / 2;
                y = work.Top + (work.Height() - h) / 2;
            } else {
                const Box main = Box::Of(env.MainFormBounds);
                x = main.Left + (main.Width() - w) / 2;
                y = main.Top + (main.Height() - h) / 2;
                if (!env.MainFormOnPrimary)
                    work = Box::Of(env.MainFormWorkArea);
            }
        }
    }

    // Keep the form inside the work area.
    if (x < work.Left)
        x = work.Left;
    if (y < work.Top)
        y = work.Top;
    if (x + w > work.Right) {
        x = work.Right - w;
        if (x < work.Left) {
            x = work.Left;
            if (env.Sizeable)
                w = work.Right - x;
        }
    }
    if (y + h > work.Bottom) {
        y = work.Bottom - h;
        if (y < work.Top) {
            y = work.Top;
            if (env.Sizeable)
                h = work.Bottom - y;
        }
    }

    if (r.WinState == wsMaximized && !s.AllowMaximized)
        r.WinState = wsNormal;
    if (r.WinState == wsMinimized && !s.AllowMinimized)
        r.WinState = wsNormal;
    r.Bounds = QRect(x, y, w, h);
    return r;
}

double ScalePlacementSizes(TPlacementSettings &s, int designTextHeight, int runningTextHeight)
{
    if (designTextHeight <= 0)
        return 0;
    const long double f = static_cast<long double>(runningTextHeight) / designTextHeight;
    if (runningTextHeight != designTextHeight && f > 1) {
        if (!s.DefWinSizePercent) {
            s.DefWinSizeX = ScaleTrunc(s.DefWinSizeX, f);
            s.DefWinSizeY = ScaleTrunc(s.DefWinSizeY, f);
        }
        s.DefWinSizeXMax = ScaleTrunc(s.DefWinSizeXMax, f);
        s.DefWinSizeYMax = ScaleTrunc(s.DefWinSizeYMax, f);
        s.MinSizeX = ScaleTrunc(s.MinSizeX, f);
        s.MinSizeY = ScaleTrunc(s.MinSizeY, f);
        s.MaxSizeX = ScaleTrunc(s.MaxSizeX, f);
        s.MaxSizeY = ScaleTrunc(s.MaxSizeY, f);
    }
    return static_cast<double>(f);
}
