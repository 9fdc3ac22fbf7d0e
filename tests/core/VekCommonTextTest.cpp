/*
 * Checks the text helpers of VekCommonText one family at a time, mostly through tables of input
 * and expected output. Delimited-field parsing runs as a parameterized suite. Each of its cases
 * also checks that the one-pass DelimitedFields agrees with GetDelimitedField. Other tests cover
 * replacing, searching, 1-based clipping, control characters, trimming, case folding, character
 * classes, URL detection, Variants, GUIDs, text metrics, decoding of character references, HTML
 * and URLs, month names and number parsing. ParseFloat runs under scoped format settings whose
 * decimal separator is ','.
 */
#include "core/VekCommonText.h"

#include "platform/ole/FormatSettings.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A lone double quote, kept as a name so quote-heavy records stay readable.
const QString Q = QStringLiteral("\"");

// n counts fields from 1. restOfLine asks for field n and everything after it, with the closing
// delimiter removed.
struct FieldCase {
    const char *name;
    QString record;
    int n;
    QString delim;
    bool ignoreQuotes;
    bool restOfLine;
    QString expected;
};

class DelimitedField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(DelimitedField, GivesField)
{
    const FieldCase &c = GetParam();
    EXPECT_EQ(GetDelimitedField(c.record, c.n, c.delim, c.ignoreQuotes, c.restOfLine), c.expected)
        << c.name;
    // All the fields in one pass: field n is the same.
    if (!c.restOfLine) {
        const QStringList fields = DelimitedFields(c.record, c.delim, c.ignoreQuotes);
        EXPECT_EQ(c.n >= 1 && c.n <= fields.size() ? fields.at(c.n - 1) : QString(), c.expected) << c.name;
    }
}

// In x,"1,2",y the quoted comma is not a delimiter and the quotes are removed, so field 2 is 1,2.
// Ignoring quotes splits at that comma and leaves the quote in field 2.
const QString kQuoted = "x," + Q + "1,2" + Q + ",y";
// Only the outer quotes go; doubled quotes inside are not collapsed.
const QString kDoubled = Q + "a " + Q + Q + "b" + Q + Q + Q;

// A trailing delimiter closes the record without adding an empty field. An unclosed quote takes
// the rest of the record, so field 3 is empty. An empty delimiter or record gives an empty field.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedField,
    ::testing::Values(
        FieldCase{"second", "a,b,c", 2, ",", false, false, "b"},
        FieldCase{"last", "a,b,c", 3, ",", false, false, "c"},
        FieldCase{"beyond", "a,b,c", 4, ",", false, false, ""},
        FieldCase{"zero", "a,b,c", 0, ",", false, false, ""},
        FieldCase{"negative", "a,b,c", -1, ",", false, false, ""},
        FieldCase{"empty field", "a,,c", 2, ",", false, false, ""},
        FieldCase{"closed record", "a,b,c,", 3, ",", false, false, "c"},
        FieldCase{"closed record beyond", "a,b,c,", 4, ",", false, false, ""},
        FieldCase{"quoted comma", kQuoted, 2, ",", false, false, "1,2"},
        FieldCase{"after quoted", kQuoted, 3, ",", false, false, "y"},
        FieldCase{"ignore quotes", kQuoted, 2, ",", true, false, Q + "1"},
        FieldCase{"doubled quotes stay", kDoubled, 1, ",", false, false, "a " + Q + Q + "b" + Q + Q},
        FieldCase{"unclosed quote swallows", "a," + Q + "b,c,d", 3, ",", false, false, ""},
        FieldCase{"rest of line", "a,b,c", 2, ",", false, true, "b,c"},
        FieldCase{"rest of closed line", "a,b,c,", 2, ",", false, true, "b,c"},
        FieldCase{"rest of line strips quotes", "a," + Q + "b,c" + Q, 2, ",", false, true, "b,c"},
        FieldCase{"long delimiter", "a::b::c", 2, "::", false, false, "b"},
        FieldCase{"overlapping delimiters", "x:::y", 3, "::", false, false, "y"},
        FieldCase{"overlapping delimiters between", "x:::y", 2, "::", false, false, ""},
        // The whole closing delimiter goes, not only its last character.
        FieldCase{"long delimiter rest of line", "a::b::c", 2, "::", false, true, "b::c"},
        FieldCase{"tab", "1\t2\t3", 3, "\t", false, false, "3"},
        FieldCase{"empty delimiter", "a,b", 1, "", false, false, ""},
        FieldCase{"empty record", "", 1, ",", false, false, ""}));

TEST(ReplaceString, ReplacesLeftToRightWithoutRescanning)
{
    // Replacement text is never searched again, so replacing "a" with "aa" in "aaa" gives six
    // letters and stops. An empty search string leaves the text as it is, and case-insensitive
    // matching pairs Ä with ä.
    EXPECT_EQ(ReplaceString("aaa", "a", "aa", false), "aaaaaa");
    EXPECT_EQ(ReplaceString("ABC", "b", "x", true), "AxC");
    EXPECT_EQ(ReplaceString("ABC", "b", "x", false), "ABC");
    EXPECT_EQ(ReplaceString("abcabc", "bc", "", false), "aa");
    EXPECT_EQ(ReplaceString("abc", "", "x", false), "abc");
    EXPECT_EQ(ReplaceString("ÄBÄ", "ä", "ae", true), "aeBae");
}

TEST(TextBetween, CutsBetweenMarkers)
{
    // The fourth argument turns on case-sensitive matching. When either marker is missing, or
    // nothing lies between them, the result is empty.
    EXPECT_EQ(TextBetween("<b>x</b>", "<b>", "</b>", true), "x");
    EXPECT_EQ(TextBetween("<b>x", "<b>", "</b>", true), "");
    EXPECT_EQ(TextBetween("x</b>", "<b>", "</b>", true), "");
    EXPECT_EQ(TextBetween("<b></b>", "<b>", "</b>", true), "");
    EXPECT_EQ(TextBetween("<B>Mixed Case</B>", "<b>", "</b>", false), "Mixed Case");
    EXPECT_EQ(TextBetween("<B>x</B>", "<b>", "</b>", true), "");
    // The end marker is sought only after the start marker.
    EXPECT_EQ(TextBetween("</b><b>y</b>", "<b>", "</b>", true), "y");
}

TEST(SmallProcedures, ClipPositionsAndCounts)
{
    // Positions are 1-based: CopyFrom("abc", 2) is "bc", and position 0 acts as 1. ReplaceAt(s,
    // pos, count, text) removes count characters at pos, so "abcdef", 2, 3 drops "bcd" to give
    // "aXef". Count 0 inserts, and a position past the end appends. RemoveTrailingCRLF drops one
    // CR LF only, and a lone LF stays.
    EXPECT_EQ(LeftChars("abc", 2), "ab");
    EXPECT_EQ(LeftChars("abc", 9), "abc");
    EXPECT_EQ(LeftChars("abc", -1), "");
    EXPECT_EQ(RightChars("abc", 2), "bc");
    EXPECT_EQ(RightChars("abc", 9), "abc");
    EXPECT_EQ(RightChars("abc", 0), "");
    EXPECT_EQ(CopyFrom("abc", 2), "bc");
    EXPECT_EQ(CopyFrom("abc", 0), "abc");
    EXPECT_EQ(CopyFrom("abc", 4), "");
    EXPECT_EQ(ReplaceAt("abcdef", 2, 3, "X"), "aXef");
    EXPECT_EQ(ReplaceAt("abc", 2, 0, "X"), "aXbc");
    EXPECT_EQ(ReplaceAt("abc", 3, 99, "X"), "abX");
    EXPECT_EQ(ReplaceAt("abc", 9, 1, "X"), "abcX");
    EXPECT_EQ(RepeatString(3, "ab"), "ababab");
    EXPECT_EQ(RepeatString(-2, "ab"), "");
    EXPECT_EQ(RemoveTrailingCRLF("a\r\n\r\n"), "a\r\n");
    EXPECT_EQ(RemoveTrailingCRLF("a\n"), "a\n");
    EXPECT_EQ(DoubleQuotes("say " + Q + "hi" + Q), "say " + Q + Q + "hi" + Q + Q);
}

TEST(SmallProcedures, SearchAndCount)
{
    // PosText returns a 1-based position, or 0 when absent or for an empty needle. True means
    // case-insensitive, which also finds É in "café" at 4. CountOccurrences counts without
    // overlap: "aa" occurs twice in "aaaa" and once in "aaa".
    EXPECT_EQ(PosText("b", "abc", false), 2);
    EXPECT_EQ(PosText("B", "abc", false), 0);
    EXPECT_EQ(PosText("B", "abc", true), 2);
    EXPECT_EQ(PosText("", "abc", true), 0);
    EXPECT_EQ(PosText("É", "café", true), 4);
    EXPECT_EQ(CountOccurrences("aa", "aaaa"), 2);
    EXPECT_EQ(CountOccurrences("aa", "aaa"), 1);
    EXPECT_EQ(CountOccurrences("", "aaa"), 0);
}

TEST(SmallProcedures, ControlCharsToBlanksKeepsTabAndLineBreaks)
{
    // Characters below U+0020 become blanks, vertical tab and form feed included, while tab, CR
    // and LF stay. The result tells whether anything changed.
    QString s = QString::fromUtf16(u"a\u0001b\tc\nd\re\u001f\u000b\u000c");
    EXPECT_TRUE(ControlCharsToBlanks(s));
    EXPECT_EQ(s, "a b\tc\nd\re   ");
    QString clean = "a\tb\r\n";
    EXPECT_FALSE(ControlCharsToBlanks(clean));
    EXPECT_EQ(clean, "a\tb\r\n");
}

TEST(SmallProcedures, Trim)
{
    // Every character at or below U+0020 counts as blank, control characters and NUL included.
    // TrimLeft keeps the trailing CR LF and NUL, hence the explicit length 6.
    const QString s = QString::fromUtf16(u"\u0001 \tab c\r\n\u0000");
    EXPECT_EQ(Trim(s), "ab c");
    EXPECT_EQ(TrimLeft(s), QString::fromUtf16(u"ab c\r\n\u0000", 6));
    EXPECT_EQ(TrimRight(" a "), " a");
    // No-break space is above U+0020 and stays.
    EXPECT_EQ(Trim(QString::fromUtf16(u"\u00a0a")), QString::fromUtf16(u"\u00a0a"));
}

TEST(CaseFolding, AsciiAndLocaleRulesDiffer)
{
    // AsciiLowerCase changes only A to Z and leaves Ä, while LocaleLowerCase folds it.
    EXPECT_EQ(AsciiLowerCase("MÄRZ Abc"), QString::fromUtf16(u"mÄrz abc"));
    EXPECT_EQ(LocaleLowerCase("MÄRZ"), QString::fromUtf16(u"märz"));
    EXPECT_EQ(LocaleUpperCase("straße").size(), 6);  // length kept for positions
}

struct ClassCase {
    QString text;
    bool letters, lower, upper, digits;
};

TEST(CharacterClasses, IsAllFamilies)
{
    // An empty string counts as all letters, all lower and all upper, but not as all digits.
    // IsAllUpperCase only requires that no lower-case letter appear, so "123" and "AB 1-" pass.
    // IsAllDigits also accepts number characters such as ² and ½.
    const ClassCase cases[] = {
        {"", true, true, true, false},
        {"abc", true, true, false, false},
        {"ABC", true, false, true, false},
        {"AB 1-", false, false, true, false},
        {"Ab", true, false, false, false},
        {"123", false, false, true, true},
        {QString::fromUtf16(u"\u00b2\u00bd7"), false, false, true, true},  // superscript two, one half
        {"12a", false, false, false, false},
        {QString::fromUtf16(u"éü"), true, true, false, false},
    };
    for (const ClassCase &c : cases) {
        EXPECT_EQ(IsAllLetters(c.text), c.letters) << c.text.toStdString();
        EXPECT_EQ(IsAllLowerCase(c.text), c.lower) << c.text.toStdString();
        EXPECT_EQ(IsAllUpperCase(c.text), c.upper) << c.text.toStdString();
        EXPECT_EQ(IsAllDigits(c.text), c.digits) << c.text.toStdString();
    }
}

TEST(CharacterClasses, IsURL)
{
    for (const char *yes : {"HTTP://x", "ftp://x", "Ftp.example.com", "WWW.x.org", "a/b"})
        EXPECT_TRUE(IsURL(yes)) << yes;
    for (const char *no : {"", "example.com", "https:x", "mailto:a@b"})
        EXPECT_FALSE(IsURL(no)) << no;
}

TEST(Variants, VariantToStringAndIfThenVar)
{
    // Null and empty Variants give empty text, and so do byte arrays. A string loses one trailing
    // NUL, so "ab" plus two NULs keeps one.
    EXPECT_EQ(VariantToString(Variant::Null()), "");
    EXPECT_EQ(VariantToString(Variant()), "");
    EXPECT_EQ(VariantToString(Variant(int32_t(42))), "42");
    EXPECT_EQ(VariantToString(Variant(QString::fromUtf16(u"ab\u0000\u0000", 4))),
              QString::fromUtf16(u"ab\u0000", 3));
    EXPECT_EQ(VariantToString(Variant(QByteArray("xy"))), "");
    EXPECT_EQ(IfThenVar(true, Variant(int32_t(1)), Variant("b")), Variant(int32_t(1)));
    EXPECT_EQ(IfThenVar(false, Variant(int32_t(1)), Variant::Null()), Variant::Null());
}

TEST(Guid, FormatAndUniqueness)
{
    const QString a = CreateGUIDString();
    static const QRegularExpression re(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    // 38 characters: 32 upper-case hex digits, 4 hyphens and the two braces.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(re.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, CreateGUIDString());
}

TEST(TextMetrics, MeasuresWithFontMetrics)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(20);
    const QFontMetrics fm(font);
    const int lineHeight = GetTextHeight(&font, "x");
    EXPECT_GT(lineHeight, 0);
    // An empty string measures one line high, the same as "jt", and a line break adds height; its
    // width is 0.
    EXPECT_EQ(GetTextHeight(&font, ""), GetTextHeight(&font, "jt"));
    EXPECT_GT(GetTextHeight(&font, "a\nb"), lineHeight);
    EXPECT_EQ(GetTextWidth(&font, ""), 0);
    EXPECT_GT(GetTextWidth(&font, "wide text"), GetTextWidth(&font, "w"));
    // "&" is an ordinary character, not a mnemonic marker.
    EXPECT_GT(GetTextWidth(&font, "a&&b"), GetTextWidth(&font, "a&b"));
    // Null font: the application default.
    const QFont appFont = QGuiApplication::font();
    EXPECT_EQ(GetTextWidth(nullptr, "abc"), GetTextWidth(&appFont, "abc"));
}

struct DecodeCase {
    QString input;
    QString expected;
};

TEST(DecodeCharRefs, NumericThenNamed)
{
    // Numeric references accept decimal digits, an x or X for hex, and '$' for hex as in "&#$27;".
    // A missing '#', as in "&39;", is accepted too. Named ones ignore case for eacute. Unknown
    // names, bad digits and invalid code points stay as written. Decoding runs once, so
    // "&amp;#39;" becomes "&#39;".
    const DecodeCase cases[] = {
        {"&#39;", "'"},
        {"&#x27;", "'"},
        {"&#X27;", "'"},
        {"&39;", "'"},
        {"&#$27;", "'"},
        {"&#233;", QString::fromUtf16(u"é")},
        {"&eacute;&Eacute;&EACUTE;", QString::fromUtf16(u"ééé")},
        {"&nbsp;&lt;&gt;&amp;&quot;", " <>&\""},
        {"&sup2;&frac12;&szlig;&yuml;&divide;", QString::fromUtf16(u"²½ß\u00ff÷")},
        {"&foo;", "&foo;"},
        {"a & b;", "a & b;"},
        {"&amp;#39;", "&#39;"},  // decoded once only
        {"&#12x;", "&#12x;"},
        {"& no semicolon", "& no semicolon"},
        // A ";" exactly 20 characters on still closes the reference.
        {"&#" + QString(16, '0') + "39;", "'"},
        {"&#" + QString(17, '0') + "39;", "&#" + QString(17, '0') + "39;"},
        // Code points no character has stay as they are.
        {"&#0;", "&#0;"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#-5;", "&#-5;"},
        {"&#99999999999;", "&#99999999999;"},
        // Beyond the BMP: a surrogate pair.
        {"&#x1F600;", QString::fromUtf16(u"\U0001F600")},
    };
    // With 16 zeros the ';' sits 20 characters after the '&', 1 + 16 + 2 + 1, and closes the
    // reference. With 17 zeros it is at 21 and the text stays.
    for (const DecodeCase &c : cases)
        EXPECT_EQ(DecodeCharRefs(c.input), c.expected) << c.input.toStdString();
}

TEST(HTMLToPlainText, StepsInOrder)
{
    // Dash spacing is swapped: a spaced " &ndash; " becomes a bare en dash, and an unspaced one
    // gains blanks; &mdash; also yields an en dash, the same way. No-break space becomes a blank,
    // and U+001A becomes an apostrophe. Unlike DecodeCharRefs, a decoded "&#x26;" is decoded
    // again, so "&#x26;lt;" gives "<". The upper-case &LDQUO; is left alone.
    const DecodeCase cases[] = {
        {"a &ndash; b", QString::fromUtf16(u"a\u2013b")},
        {"a&ndash;b", QString::fromUtf16(u"a \u2013 b")},
        {"a &mdash; b&mdash;c", QString::fromUtf16(u"a\u2013b \u2013 c")},
        {"&ldquo;x&rdquo; &lsquo;y&rsquo;", QString::fromUtf16(u"\u201cx\u201d \u2018y\u2019")},
        {"&#233; &eacute; &Eacute;", QString::fromUtf16(u"é é é")},
        {"&foo;", "&foo;"},
        {QString::fromUtf16(u"a\u00a0b\u001ac"), "a b'c"},
        {"&#x26;lt;", "<"},
        {"&#160;", " "},
        {"&LDQUO;", "&LDQUO;"},
    };
    for (const DecodeCase &c : cases)
        EXPECT_EQ(HTMLToPlainText(c.input), c.expected) << c.input.toStdString();
}

TEST(DecodeURL, KeepsLiteralsAndDecodesBytes)
{
    // '+' stays a plus, and a '%' without two hex digits stays as written. Escaped bytes are
    // decoded as UTF-8 where they form it, and otherwise through the ANSI code page, so %E9 gives
    // é. &amp; becomes '&', and literal non-ASCII text passes through around the escapes.
    const DecodeCase cases[] = {
        {"a+b%20c", "a+b c"},
        {"100%", "100%"},
        {"100%2", "100%2"},
        {"%zz", "%zz"},
        {"caf%C3%A9", QString::fromUtf16(u"café")},
        {"caf%E9", QString::fromUtf16(u"café")},        // not UTF-8: ANSI code page
        {"%80", QString::fromUtf16(u"\u20ac")},          // Windows-1252 euro sign
        {"a&b", "a&b"},
        {"a&amp;b", "a&b"},
        {"x%26y", "x&y"},
        {QString::fromUtf16(u"東京%20駅"), QString::fromUtf16(u"東京 駅")},
        {QString::fromUtf16(u"東%E9"), QString::fromUtf16(u"東é")},
        {QString::fromUtf16(u"é%C3%A9"), QString::fromUtf16(u"éé")},
    };
    for (const DecodeCase &c : cases)
        EXPECT_EQ(DecodeURL(c.input), c.expected) << c.input.toStdString();
}

TEST(MonthNameToNumber, TablesInOrder)
{
    // Names in English, German, French, Italian and Spanish match as prefixes of the text,
    // abbreviations included, and yield a two-digit month. Case is folded only for ASCII, so
    // "März" matches but "MÄRZ" does not. "13th" and the two letters "ma" give nothing.
    const DecodeCase cases[] = {
        {"Sept. 2001", "09"},
        {"Dezember", "12"},
        {"13th", ""},
        {"", ""},
        {"january", "01"},
        {"JUN", "06"},
        {"juin", "06"},
        {"marzo", "03"},
        {QString::fromUtf16(u"März 1999"), "03"},
        {QString::fromUtf16(u"MÄRZ"), ""},
        {QString::fromUtf16(u"février"), "02"},
        {QString::fromUtf16(u"août"), "08"},
        {"Mai", "05"},
        {"ottobre", "10"},
        {"oktober", "10"},
        {"gennaio", "01"},
        {"enero", "01"},
        {"diciembre", "12"},
        {"ma", ""},
    };
    for (const DecodeCase &c : cases)
        EXPECT_EQ(MonthNameToNumber(c.input), c.expected) << c.input.toStdString();
}

TEST(ParseFloat, KeepsDigitsAndSeparator)
{
    // The settings' decimal separator ',' is used when the second argument is empty, as for "3,5".
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scoped(fs);
    struct Case { QString text, sep; double expected; };
    // Signs and other non-digits are dropped, so "-3,5" gives 3.5 and "7 EUR" gives 7. Empty text,
    // text without digits and "1.2.3" all give 0. Another separator, such as ';', can be passed
    // in.
    const Case cases[] = {
        {"$1,234.50", "", 1234.5},
        {"-3,5", ",", 3.5},
        {"1.234,5", ",", 1.2345},
        {"3,5", "", 3.5},          // the settings' separator
        {"7 EUR", "", 7},
        {"", "", 0},
        {"abc", "", 0},
        {"1.2.3", "", 0},
        {"4;5", ";", 4.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ParseFloat(c.text, c.sep), c.expected) << c.text.toStdString();
}

} // namespace
