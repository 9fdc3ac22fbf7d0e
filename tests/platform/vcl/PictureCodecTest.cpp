#include "platform/vcl/PictureCodec.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

namespace {

TEST(PictureCodec, GifOfManyColoursKeepsSizeAndRoughColours)
{
    QImage gradient(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            gradient.setPixel(x, y, qRgb(x * 6, y * 8, 100));  // 1200 colours

    QByteArray gif;
    QString error;
    ASSERT_TRUE(EncodePicture(gradient, "gif", gif, &error)) << error.toStdString();
    QImage back;
    ASSERT_TRUE(DecodePicture(gif, "gif", back, &error)) << error.toStdString();
    ASSERT_EQ(back.size(), gradient.size());
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(20, 15), QPoint(39, 29)}) {
        const QRgb a = gradient.pixel(p), b = back.pixel(p);
        EXPECT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 90)
            << p.x() << "," << p.y();
    }
}

TEST(PictureCodec, FailuresLeaveTheBufferAndSayWhy)
{
    QByteArray data = "keep";
    QString error;
    EXPECT_FALSE(EncodePicture(QImage(), "png", data, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(data, QByteArray("keep"));

    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(0);
    EXPECT_FALSE(EncodePicture(picture, "no-such-format", data, &error));
    EXPECT_EQ(data, QByteArray("keep"));

    QImage decoded;
    error.clear();
    EXPECT_FALSE(DecodePicture("GIF89a garbage", "gif", decoded, &error));
    EXPECT_TRUE(decoded.isNull());
    EXPECT_FALSE(error.isEmpty());

    // A file that is no regular file is not read (a pipe would block).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("cover.jpg"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    for (const QString &path : {fifo, dir.path(), QStringLiteral("/dev/zero")}) {
        error.clear();
        EXPECT_FALSE(DecodePictureFile(path, decoded, &error)) << path.toStdString();
        EXPECT_TRUE(error.startsWith(QLatin1String("It is not a file"))) << error.toStdString();
    }

    // A JPEG file past the bound of what is read whole (sparse: its bytes
    // after the picture are a hole).
    QByteArray jpeg;
    ASSERT_TRUE(EncodePicture(picture, "jpeg", jpeg, &error)) << error.toStdString();
    const QString large = dir.filePath(QStringLiteral("large.jpg"));
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(jpeg), jpeg.size());
    ASSERT_TRUE(f.resize((qint64(64) << 20) + 1));
    f.close();
    error.clear();
    EXPECT_FALSE(DecodePictureFile(large, decoded, &error));
    EXPECT_EQ(error, QStringLiteral("The JPEG file is larger than 64 MB"));
    EXPECT_TRUE(decoded.isNull());
}

} // namespace
