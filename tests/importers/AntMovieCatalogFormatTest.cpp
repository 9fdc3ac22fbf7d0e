// The rules that turn Ant Movie Catalog columns into stored values.
#include "importers/AntMovieCatalogFormat.h"
#include "importers/ImportFieldRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


#include <gtest/gtest.h>

using namespace AntMovieCatalog;

TEST(AntMovieCatalogFormatTest, ReferenceNumberPadding)
{
    const struct {
        QString column, reference;
    } cases[] = {
        {u"7"_qs, u"00007"_qs},     {u"42"_qs, u"00042"_qs},   {u"12345"_qs, u"12345"_qs},
        {u"123456"_qs, u"123456"_qs}, {u"0"_qs, QString()},     {u"-3"_qs, QString()},
        {u"abc"_qs, QString()},     {QString(), QString()},     {u"7a"_qs, QString()},
        {u"99999999999"_qs, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReferenceNo(c.column), c.reference) << c.column.toStdString();
}

TEST(AntMovieCatalogFormatTest, RegisteredDateIsSetOnlyWhenCertain)
{
    const struct {
        QString column, date;
    } cases[] = {
        {u"05-Mar-2004"_qs, u"20040305"_qs},
        {u"5-Mar-2004"_qs, u"20040305"_qs},   // one-digit day padded
        {u"31-December-1999"_qs, u"19991231"_qs},
        {u"01-Mai-2010"_qs, u"20100501"_qs},  // German name
        {u"09-03-2004"_qs, u"20040309"_qs},   // month as a number
        {u"05-Foo-2004"_qs, QString()},       // unknown month: unset, never year + day
        {u"05-Mar-04"_qs, QString()},         // two-digit year
        {u"32-Mar-2004"_qs, QString()},
        {u"0-Mar-2004"_qs, QString()},
        {u"05/03/2004"_qs, QString()},
        {u"Date"_qs, QString()},              // a heading line
        {u"05-Mar-2004-x"_qs, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegisteredDate(c.column), c.date) << c.column.toStdString();
}

TEST(AntMovieCatalogFormatTest, Titles)
{
    const QString long151 = QString(151, QLatin1Char('x'));
    const struct {
        const char *name;
        QString original, main, title, originalTitle;
        bool hasOriginal;
    } cases[] = {
        {"main only", QString(), u"Amélie"_qs, u"Amélie"_qs, QString(), false},
        {"original only, article moved", u"Matrix, The"_qs, QString(), u"The Matrix"_qs, QString(), false},
        {"both", u"Le fabuleux destin"_qs, u"Amélie"_qs, u"Amélie"_qs, u"Le fabuleux destin"_qs, true},
        {"main with article", u"Matrix"_qs, u"Matrix, The"_qs, u"The Matrix"_qs, u"Matrix"_qs, true},
        {"article alone", QString(), u", The"_qs, u"The"_qs, QString(), false},
        {"lower-case article stays", QString(), u"Matrix, the"_qs, u"Matrix, the"_qs, QString(), false},
        {"cut to 150", long151, long151, QString(150, QLatin1Char('x')), QString(150, QLatin1Char('x')), true},
        {"both empty", QString(), QString(), QString(), QString(), false},
    };
    for (const auto &c : cases) {
        const TTitles t = Titles(c.original, c.main);
        EXPECT_EQ(t.Title, c.title) << c.name;
        EXPECT_EQ(t.OriginalTitle, c.originalTitle) << c.name;
        EXPECT_EQ(t.HasOriginalTitle, c.hasOriginal) << c.name;
    }
}

TEST(AntMovieCatalogFormatTest, LengthCastAndPicture)
{
    // Minutes to seconds, the one routine of all importers: 0 for no whole
    // number and for seconds beyond a 32-bit number, either sign.
    const struct {
        QString minutes;
        int seconds;
    } lengths[] = {{u"136"_qs, 8160},       {u"136 min"_qs, 0},    {QString(), 0},
                   {u"-5"_qs, -300},        {u"35791394"_qs, 2147483640}, {u"35791395"_qs, 0},
                   {u"-35791395"_qs, 0},    {u"100000000"_qs, 0},  {u"99999999999"_qs, 0}};
    for (const auto &l : lengths)
        EXPECT_EQ(MinutesToSeconds(l.minutes), l.seconds) << l.minutes.toStdString();

    EXPECT_EQ(CastRoleType(1), 1);
    EXPECT_EQ(CastRoleType(5), 1);
    EXPECT_EQ(CastRoleType(6), 2);

    EXPECT_EQ(PicturePath(u"/data/amc/export.csv"_qs, u"covers\\matrix.jpg"_qs), u"/data/amc/covers/matrix.jpg"_qs);
    EXPECT_EQ(PicturePath(u"/data/amc/export.csv"_qs, u"matrix.jpg"_qs), u"/data/amc/matrix.jpg"_qs);
    EXPECT_EQ(PicturePath(u"export.csv"_qs, u"matrix.jpg"_qs), u"matrix.jpg"_qs);
    // A name that climbs out of the export's folder names no picture.
    EXPECT_EQ(PicturePath(u"/data/amc/export.csv"_qs, u"covers\\..\\a.jpg"_qs), u"/data/amc/a.jpg"_qs);
    for (const QString &out : {u"..\\..\\..\\dev\\zero"_qs, u"covers/../../x.jpg"_qs, u"C:\\pics\\x.jpg"_qs, u".."_qs})
        EXPECT_EQ(PicturePath(u"/data/amc/export.csv"_qs, out), QString()) << out.toStdString();
}

// A name inside the folder that leads out of it through a symbolic link (the
// file or a folder on the way) names no picture; links that stay inside,
// and a folder that is itself a link, are followed.
TEST(AntMovieCatalogFormatTest, PicturePathFollowsLinksOnlyInsideTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    for (const char *folder : {"amc/covers", "private"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1String(folder)));
    for (const char *file : {"amc/covers/real.jpg", "private/key.jpg"}) {
        QFile f(root + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString csv = root + u"amc/export.csv"_qs;
    ASSERT_TRUE(QFile::link(root + u"private/key.jpg"_qs, root + u"amc/key.jpg"_qs));
    ASSERT_TRUE(QFile::link(root + u"private"_qs, root + u"amc/private"_qs));
    ASSERT_TRUE(QFile::link(u"/dev/zero"_qs, root + u"amc/zero.jpg"_qs));
    ASSERT_TRUE(QFile::link(root + u"amc/covers/real.jpg"_qs, root + u"amc/inside.jpg"_qs));
    ASSERT_TRUE(QFile::link(root + u"amc"_qs, root + u"linked"_qs));
    for (const QString &name : {u"key.jpg"_qs, u"private\\key.jpg"_qs, u"zero.jpg"_qs})
        EXPECT_EQ(PicturePath(csv, name), QString()) << name.toStdString();
    EXPECT_EQ(PicturePath(csv, u"inside.jpg"_qs), root + u"amc/inside.jpg"_qs);
    EXPECT_EQ(PicturePath(csv, u"covers\\real.jpg"_qs), root + u"amc/covers/real.jpg"_qs);
    EXPECT_EQ(PicturePath(root + u"linked/export.csv"_qs, u"covers/real.jpg"_qs), root + u"linked/covers/real.jpg"_qs);
    EXPECT_EQ(PicturePath(root + u"linked/export.csv"_qs, u"key.jpg"_qs), QString());
    EXPECT_EQ(PicturePath(csv, u"missing.jpg"_qs), root + u"amc/missing.jpg"_qs);  // a missing file, as before
}

TEST(AntMovieCatalogFormatTest, LineColumns)
{
    const TLine line(u"7,,,DVD,,,,,\"Matrix, The\",,,\"A, B\",,,,,,\"x, , y\",,\"say \"\"hi\"\"\""_qs);
    EXPECT_EQ(line.Column(colReference), u"7"_qs);
    EXPECT_EQ(line.Column(colFormat), u"DVD"_qs);
    EXPECT_EQ(line.Column(colOriginalTitle), u"Matrix, The"_qs);
    EXPECT_EQ(line.List(colDirectors), (QStringList{u"A"_qs, u" B"_qs}));
    EXPECT_EQ(line.List(colActors), (QStringList{u"x"_qs, u" "_qs, u" y"_qs}));
    EXPECT_EQ(line.Column(colSynopsis), u"say \"hi\""_qs);
    EXPECT_EQ(line.Column(colPicture), QString());  // beyond the line
    EXPECT_TRUE(line.List(colLanguages).isEmpty());
}
