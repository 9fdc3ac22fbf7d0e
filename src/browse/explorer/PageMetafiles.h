// Windows metafiles shown in the record browser's pages, as the JPEGs of
// their drawings (MetafileToJPEG: each drawn in a process of its own,
// within limits of size, time and memory).
//
// A page's pictures are asked for while the page is laid out, on the
// window's thread, so the time their drawings take is the time the window
// does not answer. A page therefore has one budget of time for all its
// metafiles: each drawing is given what is left of it (at most a drawing's
// own limit), and once it is spent the page's further metafiles show no
// picture. A metafile that failed for itself (no metafile, damaged, too
// large, too much memory, a crash, or its whole time limit run out) is
// remembered for the life of the program, by its content, and never drawn
// again, on any page; one cut short by its page's budget is not. The
// memory keeps the last 4096 such metafiles.
//
// Used on one thread (the window's); calls core's MetafileToJPEG.
#pragma once

#include "platform/vcl/Metafile.h"

#include <QByteArray>

#include <functional>

class TPageMetafiles
{
public:
    // Draws Stream (a metafile) into Stream (a JPEG) within Limits, as
    // MetafileToJPEG does.
    using TDraw = std::function<bool(QByteArray &Stream, const TMetafileLimits &Limits, TMetafileFailure *Failure)>;

    // Limits: a drawing's own; PageBudgetMs: the time of a page's drawings
    // together (by default a drawing's own limit).
    explicit TPageMetafiles(TDraw Draw = nullptr, const TMetafileLimits &Limits = TMetafileLimits(),
                            int PageBudgetMs = TMetafileLimits().TimeMs);

    // Replaces the metafile in Stream by the JPEG of its drawing for the
    // page numbered Page (a new number starts a new budget). False, and
    // Stream unchanged, when it gives no picture.
    bool ToJPEG(QByteArray &Stream, int Page);

private:
    TDraw FDraw;
    TMetafileLimits FLimits;
    int FBudgetMs;
    int FPage = -1;
    qint64 FSpentMs = 0;
};
