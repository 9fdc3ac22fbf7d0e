#include "platform/vcl/Resampler.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <ostream>

// Readable sizes in failure messages.
inline void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << " x " << size.height();
}

namespace {

struct FitCase
{
    const char *name;
    int srcW, srcH, boxW, boxH;
    bool keep;
    int w, h;
};

const FitCase kFitCases[] = {
    {"portrait cover fills box", 400, 600, 100, 150, true, 100, 150},
    {"landscape truncates height", 600, 400, 100, 150, true, 100, 66},
    {"tall portrait", 300, 900, 100, 150, true, 50, 150},
    {"portrait truncates 49.95", 333, 1000, 100, 150, true, 49, 150},
    {"landscape into square box", 640, 480, 100, 100, true, 100, 75},
    // (1 - 50 / 150) * 150 is just below 100 in extended precision.
    {"square into tall box (w > Width)", 500, 500, 100, 150, true, 100, 99},
    {"square into square box", 500, 500, 100, 100, true, 100, 100},
    {"landscape truncates 33.3", 1000, 333, 100, 150, true, 100, 33},
    // h = 83 > 50: w = trunc((1 - 33 / 83) * 100) = 60
    {"landscape h > Height", 600, 500, 100, 50, true, 60, 50},
    // w = 99 > 50: h = trunc((1 - 49 / 99) * 100) = 50
    {"portrait w > Width", 1000, 1001, 50, 100, true, 50, 50},
    {"without ratio the box is used", 640, 480, 100, 100, false, 100, 100},
    {"extreme landscape keeps one row", 10000, 1, 100, 150, true, 100, 1},
    {"extreme portrait keeps one column", 1, 10000, 100, 150, true, 1, 150},
    {"empty source gives the box", 0, 0, 100, 150, true, 100, 150},
};

TEST(FitPictureSize, TableOfBoxes)
{
    for (const FitCase &c : kFitCases) {
        SCOPED_TRACE(c.name);
        const QSize size = FitPictureSize(c.srcW, c.srcH, c.boxW, c.boxH, c.keep);
        EXPECT_EQ(size, QSize(c.w, c.h));
    }
}

QImage Filled(int w, int h, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

TEST(LanczosStretch, ConstantPictureStaysConstantAtExactSize)
{
    const QRgb colour = qRgb(200, 100, 50);
    const struct { int srcW, srcH, w, h; } sizes[] = {
        {7, 5, 3, 2}, {2, 2, 9, 9}, {1, 1, 4, 3}, {640, 480, 100, 75}, {5, 300, 5, 1},
    };
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.srcW << "x" << s.srcH << " -> " << s.w << "x" << s.h);
        const QImage out = LanczosStretch(Filled(s.srcW, s.srcH, colour), s.w, s.h);
        ASSERT_EQ(out.size(), QSize(s.w, s.h));
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_EQ(out.pixel(x, y), colour) << "at " << x << "," << y;
    }
}

TEST(LanczosStretch, OvershootIsClippedAndRatiosKeepEdges)
{
    // A hard black/white edge makes Lanczos lobes overshoot; channels must
    // clip, and each half keeps its side.
    QImage src = Filled(40, 4, qRgb(0, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 20; x < 40; ++x)
            src.setPixel(x, y, qRgb(255, 255, 255));
    const QImage out = LanczosStretch(src, 80, 4);
    ASSERT_EQ(out.size(), QSize(80, 4));
    EXPECT_EQ(qRed(out.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(out.pixel(79, 0)), 255);
    EXPECT_LT(qRed(out.pixel(35, 0)), 40);
    EXPECT_GT(qRed(out.pixel(44, 0)), 215);
}

// The pixels of a noisy picture stretched to sizes that take every path of
// the two passes (shrinking, enlarging, odd and even counts of taps, one
// pixel): pinned, so that no faster loop ever changes a stored thumbnail.
TEST(LanczosStretch, PixelsArePinned)
{
    QImage src(203, 301, QImage::Format_RGB32);
    quint32 state = 3u * 2654435761u + 7;
    for (int y = 0; y < src.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(src.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = qRgb((x * 7 + (state >> 24)) & 0xff, (y * 5 + (state >> 16)) & 0xff, (state >> 8) & 0xff);
        }
    }
    const struct { int w, h; const char *md5; } pinned[] = {
        {100, 150, "c6aa7a8facc65336c3d8d3b791d428c7"}, {37, 53, "dd62de55287a6784eb5d18d3bfd9d5f1"},
        {300, 450, "c0547e83de65fd371f5463ee52dfa04f"}, {1, 1, "f38aa54d7fc2674b7bcaff041736099a"},
        {203, 2, "5e6bdf8410f31d19a5260ade6990af9c"},   {9, 301, "c0399d695f5e1f8e510d985d26a81656"},
    };
    for (const auto &p : pinned) {
        const QImage out = LanczosStretch(src, p.w, p.h);
        ASSERT_EQ(out.size(), QSize(p.w, p.h));
        QByteArray bytes;
        for (int y = 0; y < out.height(); ++y)
            bytes.append(reinterpret_cast<const char *>(out.constScanLine(y)), qsizetype(out.width()) * 4);
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString(), p.md5)
            << p.w << " x " << p.h;
    }
}

TEST(LanczosStretch, OpaqueResultFromTransparentSource)
{
    const QImage out = LanczosStretch(Filled(4, 4, qRgba(10, 20, 30, 0), QImage::Format_ARGB32), 2, 2);
    ASSERT_EQ(out.size(), QSize(2, 2));
    EXPECT_FALSE(out.hasAlphaChannel());
    EXPECT_EQ(out.pixel(1, 1), qRgb(10, 20, 30));
}

TEST(LanczosStretch, NoPictureOrNoTargetGivesNull)
{
    EXPECT_TRUE(LanczosStretch(QImage(), 10, 10).isNull());
    EXPECT_TRUE(LanczosStretch(Filled(4, 4, 0), 0, 10).isNull());
    EXPECT_TRUE(LanczosStretch(Filled(4, 4, 0), 10, -1).isNull());
}

TEST(ResizeBitmapImage, EnlargeRuleAndAspectRatio)
{
    QImage small = Filled(40, 30, qRgb(1, 2, 3));
    ResizeBitmapImage(small, 100, 100, true, false);
    EXPECT_EQ(small.size(), QSize(40, 30)) << "smaller than the box and no enlarging";

    ResizeBitmapImage(small, 100, 100, true, true);
    EXPECT_EQ(small.size(), QSize(100, 75));

    QImage wide = Filled(400, 50, qRgb(1, 2, 3));  // wider than the box: shrinks
    ResizeBitmapImage(wide, 100, 100, false, false);
    EXPECT_EQ(wide.size(), QSize(100, 100));

    QImage none;
    ResizeBitmapImage(none, 100, 100, true, true);
    EXPECT_TRUE(none.isNull());
}

} // namespace
