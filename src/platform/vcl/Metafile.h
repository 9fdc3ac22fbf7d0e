// Windows metafiles (.wmf, with or without the placeable header) drawn
// onto a bitmap by libwmf.
//
// A metafile is hostile input: a malformed one may make the library read
// badly, allocate without end or draw for ever. So it is drawn in a child
// process of its own (TConfinedProcess: forked, never executing a
// program), which is given a fixed amount of address space and CPU time
// and no core file, and which hands the finished pixels back through a
// pipe; the caller waits at most the time limit, then kills it. A metafile
// that crashes, runs out of memory or time, or declares a size beyond the
// limits gives no picture; nothing of it reaches this process but the
// bitmap's pixels, read with the declared size as their bound.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>

struct TMetafileLimits {
    qsizetype MaxBytes = 64 * 1024 * 1024;  // the metafile itself
    int MaxSide = 4096;                     // pixels on either side
    int TimeMs = 5000;                      // wall-clock time of the drawing
    std::size_t MemoryBytes = 512u << 20;   // address space the drawing may add
};

// Why a metafile gave no picture.
enum class TMetafileFailure {
    None,
    Refused,    // the metafile's own: empty, too large, no metafile, damaged, too much memory, a crash
    OutOfTime,  // its drawing took longer than the limit
    System,     // no drawing process could be run or heard (no process, no pipe): may work another time
};

// Draws the metafile Data onto a white bitmap of the metafile's own width
// and height (its bounding box at 96 pixels an inch) and gives it in
// Picture (RGB32). False, with the reason in *Error and its kind in
// *Failure when given, when Data is no metafile libwmf can draw within
// Limits; Picture is then unchanged.
bool DrawMetafile(const QByteArray &Data, QImage &Picture, QString *Error = nullptr,
                  const TMetafileLimits &Limits = TMetafileLimits(), TMetafileFailure *Failure = nullptr);
