// The numeric date layout derived from short date formats, partial dates,
// tag helpers and the small start-up units.
#include "core/VekDates.h"
#include "core/VekHtmlTags.h"
#include "core/VekSmallUnits.h"

#include "platform/win/SystemInfo.h"
#include "platform/win/Volumes.h"

#include <gtest/gtest.h>

namespace {

TEST(DateLayout, DerivedFromTheShortDateFormat)
{
    const struct {
        const char *format;
        char sep;
        const char *display, *blank, *mask;
        int dayPos, monthPos, yearPos, yearLen;
    } cases[] = {
        {"d.M.yyyy", '.', "DD.MM.YYYY", "  .  .    ", "99.99.9999", 1, 4, 7, 4},
        {"yyyy-MM-dd", '-', "YYYY-MM-DD", "    -  -  ", "9999-99-99", 9, 6, 1, 4},
        {"M/d/yy", '/', "MM/DD/YYYY", "  /  /    ", "99/99/9999", 4, 1, 7, 4},
        {"dd/MM/yyyy", '/', "DD/MM/YYYY", "  /  /    ", "99/99/9999", 1, 4, 7, 4},
        {"d. M. yyyy", '.', "DD.MM.YYYY", "  .  .    ", "99.99.9999", 1, 4, 7, 4},  // blanks removed
        {"dd-MMM-yyyy", '-', "DD-MM-YYYY", "  -  -    ", "99-99-9999", 1, 4, 7, 4},
        {"y/M/d", '/', "YYYY/MM/DD", "    /  /  ", "9999/99/99", 9, 6, 1, 4},
        {"", '/', "DD/MM/YYYY", "  /  /    ", "99/99/9999", 1, 4, 7, 4},  // nothing usable: defaults
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        TFormatSettings fs;
        fs.ShortDateFormat = c.format;
        fs.DateSeparator = QLatin1Char(c.sep);
        const TDateLayout l = DeriveDateLayout(fs);
        EXPECT_EQ(l.Display, c.display);
        EXPECT_EQ(l.Blank, c.blank);
        EXPECT_EQ(l.Mask, c.mask);
        EXPECT_EQ(l.DayPos, c.dayPos);
        EXPECT_EQ(l.MonthPos, c.monthPos);
        EXPECT_EQ(l.YearPos, c.yearPos);
        EXPECT_EQ(l.YearLen, c.yearLen);
        EXPECT_EQ(l.DayLen, 2);
        EXPECT_EQ(l.MonthLen, 2);
        EXPECT_EQ(fs.ShortDateFormat, c.format);  // only a blank separator changes the settings
    }
}

TEST(DateLayout, BlankSeparatorBecomesSlash)
{
    TFormatSettings fs;
    fs.ShortDateFormat = "dd MM yyyy";
    fs.DateSeparator = QLatin1Char(' ');
    const TDateLayout l = DeriveDateLayout(fs);
    EXPECT_EQ(fs.DateSeparator, QLatin1Char('/'));
    EXPECT_EQ(fs.ShortDateFormat, "dd/MM/yyyy");
    EXPECT_EQ(l.Display, "DD/MM/YYYY");
}

TEST(DateLayout, PrepareReplacesSlashesWithTheSeparator)
{
    TFormatSettings fs;
    fs.DateSeparator = QLatin1Char('.');
    fs.ShortDateFormat = "dd/MM/yyyy";
    fs.LongDateFormat = "dddd d/MMMM/yyyy";
    PrepareDateFormats(fs);
    EXPECT_EQ(fs.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(fs.LongDateFormat, "dddd d.MMMM.yyyy");
}

TEST(DateLayout, StartUpSetsTheProgramWideLayout)
{
    TFormatSettings fs = FormatSettings();
    fs.DateSeparator = QLatin1Char(' ');
    fs.ShortDateFormat = "yyyy MM dd";
    ScopedFormatSettings formats(fs);
    TSystemInfo before7;  // the locale is read again only on Windows 7 or later
    before7.MajorVersion = 5;
    ScopedSystemInfo version(before7);
    InitDateFormatUnit();
    EXPECT_EQ(DateLayoutDisplay, "YYYY/MM/DD");
    EXPECT_EQ(DateLayoutMask, "9999/99/99");
    EXPECT_EQ(YearPos, 1);
    EXPECT_EQ(DayPos, 9);
    EXPECT_EQ(FormatSettings().DateSeparator, QLatin1Char('/'));
    EXPECT_EQ(FormatPartialDate("201203", true, true, true, true, true), "2012/03");
    DoneDateFormatUnit();
    EXPECT_TRUE(DateLayoutBlank.isEmpty());
    SetDateLayout(TDateLayout{"DD/MM/YYYY", "  /  /    ", "99/99/9999"});
}

TEST(FormatPartialDate, FillsAndDropsParts)
{
    const TDateLayout dmy{"DD/MM/YYYY", "  /  /    ", "99/99/9999"};
    TDateLayout iso{"YYYY-MM-DD", "    -  -  ", "9999-99-99", QLatin1Char('-')};
    iso.YearPos = 1;
    iso.MonthPos = 6;
    iso.DayPos = 9;
    TDateLayout shortYear{"DD.MM.YY", "  .  .  ", "99.99.99", QLatin1Char('.')};
    shortYear.YearLen = 2;
    const struct {
        const TDateLayout *layout;
        const char *text;
        bool remove, year, month, day, trim;
        const char *expected;
    } cases[] = {
        {&dmy, "20120315", false, true, true, true, false, "15/03/2012"},
        {&dmy, "2012", true, true, true, true, true, "2012"},
        {&dmy, "201203", true, true, true, true, true, "03/2012"},
        {&dmy, "201203", false, true, true, true, false, "  /03/2012"},
        {&dmy, "20120315", true, true, false, true, true, "15/2012"},
        {&dmy, "20120315", false, false, false, false, true, "/  /"},
        {&dmy, "", true, true, true, true, true, ""},
        {&iso, "201203", true, true, true, true, true, "2012-03"},
        {&iso, "2012", false, true, true, true, false, "2012-  -  "},
        {&shortYear, "20120315", false, true, true, true, false, "15.03.12"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FormatPartialDate(*c.layout, c.text, c.remove, c.year, c.month, c.day, c.trim), c.expected)
            << c.text << " " << c.layout->Display.toStdString();
    }
}

TEST(TagParams, SplitsNameAndAttributes)
{
    const struct {
        const char *tag, *name;
        QStringList params;
    } cases[] = {
        {"<br>", "br", {}},
        {"<img src=\"a b.jpg\" alt='x' border=0>", "img", {"src=a b.jpg", "alt=x", "border=0"}},
        {"<a = \"b\">", "a", {"=b"}},
        {"<p a = \"b\">", "p", {"a", "=b"}},
        {"<td\r\n\talign=\n right title=\"it's\">", "td", {"align=right", "title=it's"}},
        {"<x q='say \"hi\"'>", "x", {"q=say \"hi\""}},
        {"<in\nput>", "input", {}},
        {"<", "<", {}},
        {"", "", {}},
    };
    for (const auto &c : cases) {
        QStringList params{"stale"};
        QString name = "stale";
        ParseTagParams(c.tag, params, name);
        EXPECT_EQ(name, c.name) << c.tag;
        EXPECT_EQ(params, c.params) << c.tag;
    }
}

TEST(TagParams, BuildTagQuotesValues)
{
    EXPECT_EQ(BuildTag("img", {"src=a b.jpg", "ismap", "alt="}), "<img src=\"a b.jpg\" ismap alt=\"\">");
    EXPECT_EQ(BuildTag("a", {"href=say \"x\""}), "<a href='say \"x\"'>");
    EXPECT_EQ(BuildTag("a", {"href=x=y"}), "<a href=\"x=y\">");
    EXPECT_EQ(BuildTag("br", {}), "<br>");
    QStringList params;
    QString name;
    ParseTagParams(BuildTag("img", {"src=a b.jpg", "alt=it's"}), params, name);
    EXPECT_EQ(params, QStringList({"src=a b.jpg", "alt=it's"}));
}

TEST(IsLinkURL, PrefixAndLastCharacter)
{
    const struct {
        const char *s;
        bool expected;
    } cases[] = {
        {"www.", false},           {"mailto:someone", true}, {"HTTP://Example.com/", true},
        {"ftp.host.org", true},    {"ftp://h/f.txt", true},  {"http://x.com/a?b=", false},
        {"file:///c/x", false},    {"", false},              {"www.a-b_", true},
        {"example.com", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsLinkURL(QString::fromUtf8(c.s)), c.expected) << c.s;
}

class OneFixedDrive : public TVolumes
{
public:
    int DriveType(const QString &root) const override { return root == "D:\\" ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR; }
};

TEST(SmallUnits, StartUpAndShutdown)
{
    InitTaskbarUnit();
    EXPECT_EQ(TaskbarList, nullptr);
    DoneTaskbarUnit();

    InitShellImageListUnit();
    ASSERT_NE(SystemImageListLarge, nullptr);
    ASSERT_NE(SystemImageListSmall, nullptr);
    EXPECT_EQ(SystemImageListSmall->Width(), 16);
    EXPECT_EQ(SystemImageListLarge->Width(), 32);
    EXPECT_TRUE(SystemImageListSmall->ShareImages());
    DoneShellImageListUnit();
    EXPECT_EQ(SystemImageListLarge, nullptr);

    InitClipboardUnit();
    EXPECT_TRUE(DesignedObjectsClipboardFormat().contains("CF_GS_DesignedObjects"));
    DoneClipboardUnit();
    EXPECT_TRUE(DesignedObjectsClipboardFormat().isEmpty());

    EXPECT_EQ(GetDriveTypeOf("C"), DRIVE_NO_ROOT_DIR);  // no drive letters on Linux
    OneFixedDrive drives;
    ScopedVolumes scope(&drives);
    EXPECT_EQ(GetDriveTypeOf("D"), DRIVE_FIXED);
}

} // namespace
