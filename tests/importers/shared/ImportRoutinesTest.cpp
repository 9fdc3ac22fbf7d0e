// The shared import routines that need no database: sort keys, dates,
// digits, XML sub-nodes, unique file names and the JPEG normaliser.
#include "importers/shared/ImportRoutines.h"

#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/xml/NativeXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImportRoutines;

namespace {

struct TextCase {
    const char16_t *In;
    const char16_t *Out;
};

TEST(ImportRoutinesText, SortByMovesTheFirstMatchingArticle)
{
    const TextCase cases[] = {
        {u"The Matrix", u"Matrix, The"},
        {u"a fish called wanda", u"fish called wanda, a"},
        {u"Theatre", u"Theatre"},
        {u"Den Store Flugt", u"Store Flugt, Den"},
        {u"DET sjunde inseglet", u"sjunde inseglet, DET"},
        {u"The  Two Blanks", u" Two Blanks, The"},  // only the first blank goes
        {u"The", u"The"},
        {u"A", u"A"},
        {u"", u""},
        {u"Anaconda", u"Anaconda"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(SortBy(QString::fromUtf16(c.In)), QString::fromUtf16(c.Out)) << QString::fromUtf16(c.In).toStdString();
}

TEST(ImportRoutinesText, SortByNamePutsTheLastWordFirst)
{
    EXPECT_EQ(SortByName(u"John Ronald Tolkien"_qs), u"Tolkien, John Ronald"_qs);
    EXPECT_EQ(SortByName(u"Cher"_qs), u"Cher"_qs);
    EXPECT_EQ(SortByName(QString()), QString());
}

TEST(ImportRoutinesText, FormatDatePadsOnlyTwoDigitYearsAndSingleDigitParts)
{
    struct Case {
        const char *Y, *M, *D, *Out;
    } cases[] = {
        {"7", "3", "5", "70305"},         // the year is not padded
        {"07", "3", "5", "20070305"},
        {"2004", "12", "31", "20041231"},
        {"2004", "11", "", "200411"},     // partial dates pass as they are
        {"123", "4", "5", "1230405"},
        {"20045", "12", "31", "20045123"}, // cut to 8
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDate(QString::fromLatin1(c.Y), QString::fromLatin1(c.M), QString::fromLatin1(c.D)),
                  QString::fromLatin1(c.Out))
            << c.Y << "/" << c.M << "/" << c.D;
}

TEST(ImportRoutinesText, GetDigitsKeepsAsciiDigitsAndTheLocaleSeparator)
{
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scoped(fs);
    const TextCase cases[] = {
        {u"12.5 kg", u"12,5"},
        {u"$1,299.50", u"1299,50"},
        {u"-7", u"7"},
        {u"\u0663\u0664", u""},     // Arabic-Indic digits are no ASCII digits
        {u"\u00B23", u"3"},         // nor is a superscript two
        {u"\uFF11\uFF12.5", u",5"},  // nor full-width digits
        {u"", u""},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(GetDigits(QString::fromUtf16(c.In)), QString::fromUtf16(c.Out))
            << QString::fromUtf16(c.In).toStdString();
}

TEST(ImportRoutinesText, ReadStringSubNodeFollowsTheFirstMatchInDocumentOrder)
{
    TNativeXml xml;
    xml.LoadFromBuffer("<r><x><a><b>deep</b></a></x><a><b>second</b><c>C</c></a><C>late</C></r>");
    const TXmlNode root = xml.Root();
    const TextCase cases[] = {
        {u"a/b", u"deep"},   // "a" nested deeper still comes first
        {u"A/B", u"deep"},   // names without regard to case
        {u"c", u"C"},
        {u"a/c", u""},       // the first "a" has no "c"
        {u"a//b", u""},      // empty steps find nothing
        {u"/a", u""},
        {u"a/", u""},
        {u"", u""},
        {u"z/b", u""},
    };
    for (const TextCase &c : cases) {
        const QString path = QString::fromUtf16(c.In);
        EXPECT_EQ(ReadStringSubNode(root, path), QString::fromUtf16(c.Out)) << path.toStdString();
        EXPECT_EQ(ReadStringSubNodeUtf8(root, path.toUtf8().constData()), QString::fromUtf16(c.Out))
            << path.toStdString();
    }
}

TEST(ImportRoutinesFiles, GetUniqueFilenameCreatesAFreshFileExclusively)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = GetUniqueFilename(u"jpg"_qs, dir.path());
    const QString b = GetUniqueFilename(u"jpg"_qs, dir.path() + u"/"_qs);
    EXPECT_NE(a, b);
    for (const QString &name : {a, b}) {
        const QFileInfo info(name);
        EXPECT_EQ(info.absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith(u"VEK"_qs)) << name.toStdString();
        EXPECT_EQ(info.suffix(), u"jpg"_qs);
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
    }
    // The temporary folder serves when none is given.
    const QString t = GetUniqueFilename(u"txt"_qs, QString());
    EXPECT_EQ(QFileInfo(t).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    QFile::remove(t);

    EXPECT_THROW(GetUniqueFilename(u"../x"_qs, dir.path()), Exception);
    EXPECT_THROW(GetUniqueFilename(u"jpg"_qs, dir.path() + u"/missing"_qs), Exception);
}

QByteArray Encode(const QImage &image, const char *format)
{
    QByteArray data;
    EXPECT_TRUE(EncodePicture(image, format, data)) << format;
    return data;
}

TEST(ImportRoutinesPictures, ConvertImageToJPEGKeepsJpegAndConvertsTheRest)
{
    QImage opaque(8, 6, QImage::Format_RGB32);
    opaque.fill(qRgb(200, 30, 30));
    const QByteArray jpeg = Encode(opaque, "jpeg");

    // JPEG: the very same bytes.
    QByteArray stream = jpeg;
    ConvertImageToJPEG(stream);
    EXPECT_EQ(stream, jpeg);

    // GIF, PNG, BMP: a JPEG of the same size.
    for (const char *format : {"gif", "png", "bmp"}) {
        stream = Encode(opaque, format);
        ConvertImageToJPEG(stream);
        QImage decoded;
        ASSERT_TRUE(DecodePicture(stream, "jpeg", decoded)) << format;
        EXPECT_EQ(decoded.size(), opaque.size()) << format;
    }

    // A transparent PNG is laid on white, not on black.
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    stream = Encode(clear, "png");
    ConvertImageToJPEG(stream);
    QImage decoded;
    ASSERT_TRUE(DecodePicture(stream, "jpeg", decoded));
    EXPECT_GT(qGray(decoded.pixel(1, 1)), 240);

    // Not a picture: emptied. Empty: stays empty.
    stream = QByteArray("This is plain text, not a picture.\r\n");
    ConvertImageToJPEG(stream);
    EXPECT_TRUE(stream.isEmpty());
    stream.clear();
    ConvertImageToJPEG(stream);
    EXPECT_TRUE(stream.isEmpty());

    // A truncated JPEG is no picture of any type.
    stream = jpeg.left(20);
    ConvertImageToJPEG(stream);
    EXPECT_TRUE(stream.isEmpty());
}

} // namespace
