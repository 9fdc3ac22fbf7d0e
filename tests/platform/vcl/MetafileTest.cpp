// Windows metafiles drawn by libwmf in a process of their own, within
// limits on size, time and memory.
#include "platform/vcl/Metafile.h"

#include "support/TestMetafile.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 && std::abs(qBlue(a) - qBlue(b)) < 8;
}

// Left half red, right half blue.
QByteArray Halves(int16_t Width, int16_t Height, uint16_t Inch, bool Placeable = true)
{
    return TestMetafile(Width, Height, Inch, Placeable)
        .Brush(qRgb(255, 0, 0))
        .Rectangle(0, 0, Width / 2, Height)
        .Brush(qRgb(0, 0, 255))
        .Rectangle(Width / 2, 0, Width, Height)
        .Bytes();
}

}  // namespace

TEST(Metafile, IsDrawnAtItsOwnSize)
{
    struct Case {
        int16_t width, height;
        uint16_t inch;
        bool placeable;
        QSize size;
    } cases[] = {
        {1500, 750, 1440, true, {100, 50}},  // twips
        {200, 30, 96, true, {200, 30}},
        {254, 127, 254, true, {96, 48}},     // tenths of a millimetre
        {1500, 750, 0, false, {100, 50}},    // no placeable header: a large extent is taken as twips
        {300, 150, 0, false, {401, 201}},    // and a small one as points (the extent drawn, ends included)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        QImage picture;
        QString error;
        ASSERT_TRUE(DrawMetafile(Halves(c.width, c.height, c.inch, c.placeable), picture, &error)) << error.toStdString();
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        const int y = c.size.height() / 2;
        EXPECT_TRUE(Near(picture.pixel(c.size.width() / 4, y), qRgb(255, 0, 0)));
        EXPECT_TRUE(Near(picture.pixel(c.size.width() * 3 / 4, y), qRgb(0, 0, 255)));
    }
}

TEST(Metafile, TextAndUncoveredPlaces)
{
    // Text in a font the system does not have, on the white of a bitmap
    // the metafile paints only in part.
    const QByteArray bytes =
        TestMetafile(100, 40, 96).Brush(qRgb(0, 128, 0)).Rectangle(0, 0, 20, 40).Text(30, 5, 24, "Arial", "Hi").Bytes();
    QImage picture;
    QString error;
    ASSERT_TRUE(DrawMetafile(bytes, picture, &error)) << error.toStdString();
    EXPECT_TRUE(Near(picture.pixel(10, 20), qRgb(0, 128, 0)));
    EXPECT_TRUE(Near(picture.pixel(95, 35), qRgb(255, 255, 255)));
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 100; ++x)
            ink += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20) << "the text is drawn";
}

TEST(Metafile, WhatCannotBeDrawnGivesNoPicture)
{
    TMetafileLimits small;
    small.MaxBytes = 64;
    QByteArray truncated = Halves(1500, 750, 1440);
    truncated.chop(30);
    QByteArray badInch = Halves(100, 100, 96);
    badInch[14] = badInch[15] = 0;
    struct Case {
        const char *name;
        QByteArray bytes;
        TMetafileLimits limits;
        const char *reason;
    } cases[] = {
        {"empty", {}, {}, "empty"},
        {"no metafile", QByteArray(200, 'x'), {}, "not a Windows metafile"},
        {"truncated", truncated, {}, "damaged"},
        {"no size", Halves(0, 0, 1440), {}, "size is missing"},
        {"no unit", badInch, {}, "size is missing"},
        {"too wide", Halves(30000, 10, 96), {}, "larger than 4096 x 4096"},
        {"too many bytes", Halves(100, 100, 96), small, "larger than 64 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(3, 3, QImage::Format_RGB32);
        QString error;
        TMetafileFailure failure = TMetafileFailure::None;
        EXPECT_FALSE(DrawMetafile(c.bytes, picture, &error, c.limits, &failure));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_EQ(failure, TMetafileFailure::Refused) << "the metafile's own";
        EXPECT_EQ(picture.size(), QSize(3, 3)) << "unchanged";
    }
}

TEST(Metafile, DrawingIsBoundInTimeAndMemory)
{
    // Many fills of a large bitmap: longer than the time allowed.
    TestMetafile slow(4000, 4000, 96);
    for (int i = 0; i < 3000; ++i)
        slow.Brush(qRgb(i % 256, 0, 0)).Rectangle(0, 0, 4000, 4000);
    TMetafileLimits quick;
    quick.TimeMs = 300;
    QElapsedTimer timer;
    timer.start();
    QImage picture;
    QString error;
    TMetafileFailure failure = TMetafileFailure::None;
    EXPECT_FALSE(DrawMetafile(slow.Bytes(), picture, &error, quick, &failure));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(error.contains(QLatin1String("longer than 300 ms"))) << error.toStdString();
    EXPECT_EQ(failure, TMetafileFailure::OutOfTime);

    // A bitmap larger than the memory allowed.
    TMetafileLimits tight;
    tight.MemoryBytes = 16u << 20;
    EXPECT_FALSE(DrawMetafile(Halves(4000, 4000, 96), picture, &error, tight, &failure));
    EXPECT_TRUE(error.contains(QLatin1String("memory"))) << error.toStdString();
    EXPECT_EQ(failure, TMetafileFailure::Refused);
    EXPECT_TRUE(DrawMetafile(Halves(4000, 4000, 96), picture, &error, {}, &failure)) << error.toStdString();
    EXPECT_EQ(failure, TMetafileFailure::None);
    EXPECT_EQ(picture.size(), QSize(4000, 4000));
}
