/*
 * Checks orbapp's standalone formatting and conversion functions: number patterns and rounding,
 * time and length layouts, file type codes from extensions, version and alignment lookups,
 * report-unit conversion, help file names and web-address preparation. Tests that depend on locale
 * install fixed separators through ScopedFormatSettings, so results do not depend on the machine.
 */
#include "core/OrbAppServices.h"

#include "platform/ole/FormatSettings.h"

#include <gtest/gtest.h>

using namespace orbapp;

namespace {

TEST(OrbAppFormat, NumberPatternsAndValues)
{
    // The invariant settings use "," for thousands and "." for decimals, as the expected strings
    // show.
    ScopedFormatSettings fs(InvariantFormatSettings());
    struct Case {
        double value;
        bool sep;
        int zeros, decimals;
        const char *pattern, *text;
    } cases[] = {
        {1234.5, true, 0, 2, "#,##0.00", "1,234.50"},
        {7, false, 3, 0, "000", "007"},
        {7, true, 2, 0, "#,#00", "07"},
        {1234567, true, 5, 0, "00,000", "1,234,567"},
        {12, true, 5, 1, "00,000.0", "00,012.0"},
        {0.5, false, 0, 0, "0", "1"},          // half away from zero
        {-2.5, false, 0, 0, "0", "-3"},
        {2.675, false, 0, 2, "0.00", "2.67"},  // the double lies below 2.675
        {0.125, false, 1, 2, "0.00", "0.13"},
        {999.995, true, 0, 2, "#,##0.00", "1,000.00"},
        {-0.001, false, 0, 2, "0.00", "0.00"},
        {1e-7, false, 0, 3, "0.000", "0.000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatNumberPattern(c.sep, c.zeros, c.decimals), QString::fromLatin1(c.pattern)) << c.value;
        EXPECT_EQ(FormatNumber(c.value, c.sep, c.zeros, c.decimals), QString::fromLatin1(c.text)) << c.value;
    }
    TFormatSettings de = InvariantFormatSettings();
    de.DecimalSeparator = QLatin1Char(',');
    de.ThousandSeparator = QLatin1Char('.');
    // A second scope overrides the first while it lives, swapping the two separators.
    ScopedFormatSettings german(de);
    EXPECT_EQ(FormatNumber(1234.5, true, 0, 2), QStringLiteral("1.234,50"));
}

TEST(OrbAppFormat, Times)
{
    TFormatSettings s = InvariantFormatSettings();
    // The time separator is "." here, so minutes and seconds read like 65.09.
    s.TimeSeparator = QLatin1Char('.');
    ScopedFormatSettings fs(s);
    struct Case {
        int value;
        TTimeFormat format;
        const char *text;
    } cases[] = {
        {5, tifSimple, "5"}, {5, tifSS, "05"}, {5, tifSSS, "005"}, {125, tifM, "2"}, {125, tifMMM, "002"},
        {3909, tifMSS, "65.09"}, {3909, tifMMSS, "65.09"}, {3909, tifHMM, "1.05"}, {3909, tifHMMSS, "1.05.09"},
        {3909, tifHMML, "1h 05m"}, {3909, tifHMMSSL, "1h 05m 09s"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatTime(c.value, c.format), QString::fromLatin1(c.text)) << c.value << " " << c.format;

    struct LCase {
        int value;
        TVekLengthType format;
        const char *text;
    } lcases[] = {
        {3909, ltyHo1Mi2Se2, "1.05.09"}, {309, ltyHo2Mi2Se2, "5.09"}, {9, ltyMo3Mi2Se2, "0.09"},
        {0, ltyHo1Mi2Se2, "0.00"}, {3600, ltyHo1Mi2Se2, "1.00.00"}, {3909, ltyHo1Mi2, "1.05"},
        {3909, ltyMi2Se2, "65.09"}, {3909, ltyMi, "65"}, {3909, ltySe, "3909"},
    };
    for (const LCase &c : lcases)
        EXPECT_EQ(FormatTime(c.value, c.format), QString::fromLatin1(c.text)) << c.value << " " << c.format;
}

TEST(OrbAppFormat, FileTypesAndVersions)
{
    // Type codes come from the extension of the last path part only, ignoring case. An unknown or
    // missing extension gives 99.
    EXPECT_EQ(GetImageTypeInt("COVER.JPEG"), 2);
    EXPECT_EQ(GetImageTypeInt("a.tif"), 99);
    EXPECT_EQ(GetImageTypeInt("dir.png/noext"), 99);
    EXPECT_EQ(GetImageType("x.Gif"), imtGIF);
    EXPECT_EQ(GetImageType("x"), imtOther);
    EXPECT_EQ(GetImageExt(2), "jpg");
    EXPECT_EQ(GetImageExt(4), "");
    EXPECT_EQ(GetAudioFileType("a.M4A"), 7);
    EXPECT_EQ(GetAudioFileType("a.mid"), 99);
    EXPECT_EQ(GetVideoFileType("a.flv"), 4);
    EXPECT_EQ(GetMainVersion("7.02"), "7");
    // Without a dot there is no main version, so the result is empty.
    EXPECT_EQ(GetMainVersion("7"), "");
    // GetAlignment maps both ways: an alignment to its number, and a number back to the alignment.
    EXPECT_EQ(GetAlignment(taCenter), 1);
    EXPECT_EQ(GetAlignment(taRightJustify), 2);
    EXPECT_EQ(GetAlignment(2), taRightJustify);
}

TEST(OrbAppFormat, ReportUnitsRoundHalfToEven)
{
    // 1.5 inch × 1440 = 2160. For centimetres the factor is 567, and halves round to even.
    EXPECT_EQ(ReportUnitsToTwips(uniInches, 1.5f), 2160);
    EXPECT_EQ(ReportUnitsToTwips(uniCentimetres, 1.5f), 850);   // 850.5 -> 850 (even)
    EXPECT_EQ(ReportUnitsToTwips(uniCentimetres, 0.5f), 284);   // 283.5 -> 284 (even)
    // The float conversion treats uniUnknown with the centimetre factor: 0.5 × 567 = 283.5.
    EXPECT_FLOAT_EQ(ReportUnitsToTwipsFloat(uniUnknown, 0.5f), 283.5f);
    EXPECT_FLOAT_EQ(TwipsToReportUnits(uniInches, 720), 0.5f);
    EXPECT_FLOAT_EQ(TwipsToReportUnitsFloat(uniCentimetres, 283.5f), 0.5f);
}

TEST(OrbAppFormat, HelpFileAndWebAddresses)
{
    // Without a name, the program path gets ".chm" in place of its extension, or added when it has
    // none. With a name, that name is placed in the program's folder.
    EXPECT_EQ(HelpFileFor("/opt/m/Importer.exe", ""), "/opt/m/Importer.chm");
    EXPECT_EQ(HelpFileFor("/opt/m/marquelle-importer", ""), "/opt/m/marquelle-importer.chm");
    EXPECT_EQ(HelpFileFor("/opt/m/marquelle-importer", "Help.chm"), "/opt/m/Help.chm");
    EXPECT_EQ(PrepareWebAddress("http://x/a b?q=1&amp;r=2"), "http://x/a%20b?q=1&r=2");
    // Every blank and control character, not only the plain blank; other
    // characters (and what is encoded already) stay as they are.
    EXPECT_EQ(PrepareWebAddress(QString::fromUtf8("http://x/a\tb\r\nc\u00a0d\u2028e\u200bf\u3000g\x7fh%09\u00e9\U0001F3AC")),
              QString::fromUtf8("http://x/a%09b%0D%0Ac%C2%A0d%E2%80%A8e%E2%80%8Bf%E3%80%80g%7Fh%09\u00e9\U0001F3AC"));
    // Local and UNC paths are left as they are, with their blanks unencoded.
    EXPECT_EQ(PrepareWebAddress("C:\\My Files\\a.htm"), "C:\\My Files\\a.htm");
    EXPECT_EQ(PrepareWebAddress("\\\\srv\\a b"), "\\\\srv\\a b");
}

} // namespace
