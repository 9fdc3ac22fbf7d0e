// JPEGs decoded by libjpeg as Qt's reader decodes them, and hostile JPEGs
// (many scans, huge pictures in small files) refused or decoded within
// bounds of CPU time and memory, also when many are decoded at once.
#include "platform/vcl/DecodeMemory.h"
#include "platform/vcl/PictureCodec.h"

#include "support/BoundedRun.h"
#include "support/TestJpeg.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kMiB = 1 << 20;

QImage QtDecoded(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    return reader.read();
}

// A JFIF header of 300 dots an inch.
QByteArray WithDensity(QByteArray jpeg)
{
    const qsizetype app0 = jpeg.indexOf(QByteArray("JFIF\0", 5));
    jpeg[app0 + 7] = 1;  // units: dots an inch
    jpeg[app0 + 8] = 0x01;
    jpeg[app0 + 9] = 0x2C;
    jpeg[app0 + 10] = 0x01;
    jpeg[app0 + 11] = 0x2C;
    return jpeg;
}

}  // namespace

TEST(JpegDecoder, GivesThePixelsOfQtsReader)
{
    struct Case {
        const char *name;
        TTestJpeg jpeg;
    } cases[] = {
        {"baseline 4:2:0", {.Width = 61, .Height = 37}},
        {"baseline 4:4:4", {.Width = 40, .Height = 33, .Subsampled = false}},
        {"progressive", {.Width = 50, .Height = 70, .Progressive = true}},
        {"grey", {.Width = 30, .Height = 20, .Components = 1}},
        {"grey progressive", {.Width = 30, .Height = 20, .Components = 1, .Progressive = true}},
        {"CMYK", {.Width = 24, .Height = 18, .Components = 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = WithDensity(c.jpeg.Bytes());
        const QImage expected = QtDecoded(bytes);
        ASSERT_FALSE(expected.isNull());
        QImage picture;
        QString error;
        ASSERT_TRUE(DecodePicture(bytes, "jpeg", picture, &error)) << error.toStdString();
        EXPECT_EQ(picture.format(), expected.format());
        EXPECT_EQ(picture.dotsPerMeterX(), expected.dotsPerMeterX());
        ASSERT_EQ(picture.size(), expected.size());
        for (int y = 0; y < picture.height(); ++y)
            ASSERT_EQ(0, std::memcmp(picture.constScanLine(y), expected.constScanLine(y),
                                     size_t(picture.width() * picture.depth() / 8)))
                << "row " << y;

        // Reduced while decoding: 32-bit colour of at least the size asked.
        QSize full;
        ASSERT_TRUE(DecodePictureReduced(bytes, "jpeg", QSize(8, 8), picture, &full, &error)) << error.toStdString();
        EXPECT_EQ(full, expected.size());
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        EXPECT_GE(picture.width(), 8);
        EXPECT_LT(picture.width(), expected.width());
    }
}

// Each hostile JPEG is decoded whole, reduced and from a file (named as
// another format) in a child process with 10 s of CPU time; each refused
// one is refused with its bound in the reason, and none touches more
// memory than stated.
TEST(JpegDecoder, HostileJpegsAreRefusedOrDecodedWithinBounds)
{
    const TTestJpeg flat{.Width = 2048, .Height = 2048, .Progressive = true, .Subsampled = false, .Flat = true};
    const TTestJpeg grey{.Width = 4096, .Height = 4096, .Components = 1, .Progressive = true, .Flat = true};
    const TTestJpeg smallProgressive{.Width = 64, .Height = 64, .Progressive = true};
    const TTestJpeg smallProgressive444{.Width = 64, .Height = 64, .Progressive = true, .Subsampled = false};
    const TTestJpeg smallBaseline{.Width = 64, .Height = 64};
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *refusal;  // nullptr: decodes
        int64_t peakMiB;
    } cases[] = {
        // 394 KB: before the bound, 55 s of decoding.
        {"20,000 scans", WithLastScanRepeated(flat.Bytes(), 20000), "more than 100 scans", 48},
        // 96 scans of a 16-megapixel grey picture read 25 million blocks.
        {"scans reading too many blocks", WithLastScanRepeated(grey.Bytes(), 90), "16777216 blocks", 80},
        // 8000 x 8000 at 4:4:4: libjpeg would keep 384 MB of coefficients.
        {"huge progressive", WithDeclaredSize(smallProgressive444.Bytes(), 8000, 8000), "more than 128 MB", 40},
        {"huge", WithDeclaredSize(smallBaseline.Bytes(), 9000, 8000), "9000 x 8000 pixels is too large", 40},
        {"wide", WithDeclaredSize(smallBaseline.Bytes(), 65500, 65500), "too large", 40},
        // Within the bounds (108 MB of coefficients at 4:2:0): a damaged
        // picture, filled.
        {"large progressive", WithDeclaredSize(smallProgressive.Bytes(), 6000, 6000), nullptr, 128 + 16},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("cover.png"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        for (const int way : {0, 1, 2}) {
            SCOPED_TRACE(way == 0 ? "whole" : way == 1 ? "reduced" : "file");
            if (way != 1 && c.refusal == nullptr)
                continue;  // a picture of 144 MB decoded whole is not the point
            const TBoundedRun run = RunBounded(
                [&] {
                    QImage picture;
                    QSize full;
                    QString error;
                    const bool decoded = way == 0   ? DecodePicture(c.bytes, "jpeg", picture, &error)
                                         : way == 1 ? DecodePictureReduced(c.bytes, "jpeg", QSize(200, 300), picture,
                                                                           &full, &error)
                                                    : DecodePictureFile(file, picture, &error);
                    if (c.refusal)
                        return !decoded && error.contains(QLatin1String(c.refusal)) ? 0 : 1;
                    return decoded && picture.width() >= 200 && picture.width() <= 1000 ? 0 : 2;
                },
                10);
            EXPECT_TRUE(run.Finished) << "signal " << run.Signal << " (SIGXCPU: over its CPU time)";
            EXPECT_EQ(run.Code, 0) << "1: not refused as it should be, 2: not decoded";
            EXPECT_GE(run.PeakBytes, 0);
            EXPECT_LE(run.PeakBytes, c.peakMiB * kMiB);
        }
    }
}

// Eight pictures of 40 megapixels in progressive scans (120 MB of libjpeg's
// memory each) reduced on eight threads, three each, as the import's
// picture workers do: all decode, and together they take no more than the
// budget, what each decoding freed given back (the allocator would keep
// much of it in each thread's arena: 514 MiB at the peak).
TEST(JpegDecoder, DecodingsAtOnceStayWithinTheBudget)
{
    const QByteArray large = WithDeclaredSize(TTestJpeg{.Progressive = true}.Bytes(), 8000, 5000);
    const TBoundedRun run = RunBounded(
        [&] {
            std::vector<std::thread> threads;
            std::atomic<int> decoded{0};
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&] {
                    for (int k = 0; k < 3; ++k) {
                        QImage picture;
                        QSize full;
                        if (DecodePictureReduced(large, "jpeg", QSize(200, 300), picture, &full))
                            ++decoded;
                    }
                });
            for (std::thread &t : threads)
                t.join();
            return decoded == 24 ? 0 : 1;
        },
        30);
    EXPECT_TRUE(run.Finished) << "signal " << run.Signal;
    EXPECT_EQ(run.Code, 0) << "every picture decodes";
    EXPECT_LE(run.PeakBytes, kDecodeMemoryBudget + 64 * kMiB) << "before the budget: 8 x 120 MB";
}
