// The field rules of the XML importers, without a database: flags, the
// UTF-8 cut of character names, HTML memos, the Movie Collector title,
// sort, runtime and storage rules, and the DVD Profiler rules of both
// versions.
#include "importers/DVDProfilerFormat.h"
#include "importers/HtmlMemoText.h"
#include "importers/ImportFieldRules.h"
#include "importers/MovieCollectorFormat.h"

#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "platform/xml/NativeXml.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

TEST(XmlFieldRules, FlagsAreTrueInAnyLetterCase)
{
    for (const char *t : {"True", "true", "TRUE", " tRuE "})
        EXPECT_TRUE(IsTrueFlag(S(t))) << t;
    for (const char *f : {"False", "false", "", "1", "yes", "truely", "tru e"})
        EXPECT_FALSE(IsTrueFlag(S(f))) << f;
}

TEST(XmlFieldRules, Utf8HeadNeverSplitsACharacter)
{
    const QString ascii60(60, QLatin1Char('x'));
    const QString e49 = QString(49, QLatin1Char('a')) + S("é");          // é would be bytes 50-51
    const QString euro = QString(48, QLatin1Char('a')) + S("€b");        // € would be bytes 49-51
    const QString clef = QString(47, QLatin1Char('a')) + S("\U0001D11E"); // 4 bytes: 48-51
    const QString fits = QString(46, QLatin1Char('a')) + S("\U0001D11E"); // exactly 50 bytes
    struct Case {
        QString In;
        QString Out;
    } cases[] = {
        {ascii60, QString(50, QLatin1Char('x'))},
        {e49, QString(49, QLatin1Char('a'))},
        {euro, QString(48, QLatin1Char('a'))},
        {clef, QString(47, QLatin1Char('a'))},
        {fits, fits},
        {S("Ripley"), S("Ripley")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        const QString out = Utf8Head(c.In, 50);
        EXPECT_EQ(out, c.Out) << c.In.toStdString();
        EXPECT_LE(out.toUtf8().size(), 50);
        EXPECT_EQ(QString::fromUtf8(out.toUtf8()), out);  // a whole UTF-8 text
    }
}

TEST(XmlFieldRules, HtmlMemoBecomesLinesOfPlainText)
{
    struct Case {
        const char *In;
        const char *Out;
    } cases[] = {
        {"plain text", "plain text"},
        {"<p>One</p><p>Two</p>", "One\r\nTwo"},
        {"one<br>two<br/><br>three", "one\r\ntwo\r\n\r\nthree"},
        {"<div><b>bold</b>   and\n<i>italic</i></div>", "bold and italic"},
        {"<ul><li>a</li><li>b</li></ul>", "a\r\nb"},
        {"<table><tr><td>x</td><td>y</td></tr></table>", "x\ty"},
        {"<table><tr><td> x </td><td>\n y  z </td></tr></table>", "x\ty z"},  // no blank after a cell's tab
        {"<script>alert(1)</script><style>p{}</style>text", "text"},
        {"<pre>a  b\nc</pre>", "a  b\r\nc"},
        {"5 &lt; 6 &amp; \xce\xa9", "5 < 6 & \xce\xa9"},  // Unicode kept
        {"<p>unclosed <b>markup", "unclosed markup"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlMemoToText(S(c.In)), S(c.Out)) << c.In;
}

TEST(XmlFieldRules, HtmlMemoWrapsAtEightyCharacters)
{
    const QString word = QStringLiteral("abcdefghi ");  // 10 characters
    const QString text = HtmlMemoToText(word.repeated(20).trimmed());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 80);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), word.repeated(20).trimmed());
    // A word longer than a line stays whole.
    const QString url = QStringLiteral("http://example.com/") + QString(100, QLatin1Char('x'));
    EXPECT_EQ(HtmlMemoToText(QStringLiteral("see ") + url), QStringLiteral("see\r\n") + url);
}

TEST(XmlFieldRules, PlainMemoReadsAsTheParserReadsIt)
{
    // A memo without markup is not parsed: set against the same text inside
    // an inline element, which goes through the HTML parser.
    const QStringList pieces = {"a", "word", "Zeta", "\u00e9t\u00e9", "\u03a9", "\u4e2d\u6587", " ", "  ", "\t",
                                "\n", "\r\n", "\r", QString(90, QLatin1Char('x')), ".", "'", "\"", ">", "\u00a0",
                                "\U0001F600", "\u00ff", "\ufffd"};
    std::mt19937 random(20261213);
    for (int i = 0; i < 400; ++i) {
        QString text;
        for (int n = int(random() % 60); n > 0; --n)
            text += pieces.at(qsizetype(random() % pieces.size()));
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(HtmlMemoToText(text), HtmlMemoToText(QStringLiteral("<span>") + text + QStringLiteral("</span>")));
    }
}

TEST(McRules, TitlesAreCutBeforeTheyAreDecoded)
{
    // 145 characters, then an entity that only fits half: the cut comes first.
    const QString head(145, QLatin1Char('t'));
    EXPECT_EQ(McBaseTitle(head + QStringLiteral("&amp;amp;")), head + QStringLiteral("&"));
    EXPECT_EQ(McBaseTitle(QString(151, QLatin1Char('x'))).size(), 150);
    EXPECT_EQ(McAddToTitle(S("Alien"), S("Director's Cut")), S("Alien (Director's Cut)"));
    EXPECT_EQ(McAddToTitle(S("Alien (Director's Cut)"), S("Special Edition")),
              S("Alien (Director's Cut) (Special Edition)"));
    EXPECT_EQ(McAddToTitle(S("Alien"), QString()), S("Alien"));
    EXPECT_EQ(McAddToTitle(QString(148, QLatin1Char('x')), S("Edition")).size(), 150);
}

TEST(McRules, SortTitles)
{
    struct Case {
        const char *Sort, *The, *Title, *Out;
    } cases[] = {
        {"Alien", "", "Alien", "Alien"},
        {"Matrix", "The", "The Matrix", "Matrix, The"},
        {"", "", "The Matrix", "Matrix, The"},       // the sort form of the title
        {"", "", "a fish called wanda", "fish called wanda, a"},
        {"", "The", "Matrix", ", The"},               // starts with a comma and a blank
        {"Tom &amp; Jerry", "", "x", "Tom & Jerry"},  // sort title decoded
    };
    for (const Case &c : cases)
        EXPECT_EQ(McSortTitle(S(c.Sort), S(c.The), S(c.Title)), S(c.Out)) << c.Title;
}

TEST(McRules, RuntimeStorageAndMemos)
{
    EXPECT_EQ(McRuntimeSeconds(S("120 min")), 7200);
    EXPECT_EQ(McRuntimeSeconds(S("97")), 5820);
    EXPECT_EQ(McRuntimeSeconds(S("min 120")), 0);
    EXPECT_EQ(McRuntimeSeconds(QString()), 0);
    EXPECT_EQ(McRuntimeSeconds(S("99999999")), 0);  // would not fit in seconds
    EXPECT_EQ(McStorage(S("Shelf"), S("1")), S("Shelf"));
    EXPECT_EQ(McStorage(S("Shelf"), S("2")), S("Shelf 2"));
    EXPECT_EQ(McStorage(S("Shelf"), S("B")), S("Shelf"));
    EXPECT_EQ(McMemoText(QString()), QString());
}

TEST(DpRules, FormatRatingDatePriceAndNames)
{
    EXPECT_EQ(DpMediaFormat(S("True"), S("True")), S("HDDVD"));
    EXPECT_EQ(DpMediaFormat(S("false"), S("true")), S("BluRay"));  // lower case from 3.5 on
    EXPECT_EQ(DpMediaFormat(S("False"), S("False")), S("DVD"));
    EXPECT_EQ(DpRating(S("5"), S("4"), S("3"), S("2")), S("F:5 V:4 A:3 E:2"));
    EXPECT_EQ(DpRating({}, {}, {}, {}), S("F: V: A: E:"));
    EXPECT_EQ(DpPurchaseDate(S("2004-05-06")), S("20040506"));
    EXPECT_EQ(DpPurchaseDate(QString()), QString());
    EXPECT_EQ(MinutesToSeconds(S("171")), 10260);
    EXPECT_EQ(MinutesToSeconds(S("about")), 0);

    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scoped(fs);
    EXPECT_DOUBLE_EQ(DpPrice(S("1299,50")), 1299.5);
    try {
        DpPrice(S("1,2,3"));
        ADD_FAILURE() << "no error for a price that is no number";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), S("'1,2,3' is not a valid floating point value"));
    }

    using V = TDVDProfilerVersion;
    EXPECT_EQ(DpPersonName(S("Mary"), QString(), S("Smith"), V::V3), S("Mary Smith"));
    EXPECT_EQ(DpPersonName(S("Mary"), S(" Ann "), S("Smith"), V::V3), S("Mary Ann Smith"));
    EXPECT_EQ(DpPersonName(QString(), QString(), S("Cher"), V::V3), S("Cher"));
    EXPECT_EQ(DpPersonName(S("Mary"), S("Ann"), S("Smith"), V::V2), S("Mary Smith"));  // no middle name in v2
    EXPECT_EQ(DpPersonName(S("Cher"), QString(), QString(), V::V2), S("Cher"));
}

TEST(DpRules, PictureFolderAndCoverNames)
{
    using V = TDVDProfilerVersion;
    EXPECT_EQ(DpPictureFolder(S("  "), V::V3), QString());
    EXPECT_EQ(DpPictureFolder(S("/data/Covers"), V::V3), S("/data/Covers/"));
    EXPECT_EQ(DpPictureFolder(S("/data/Covers/"), V::V3), S("/data/Covers/"));
    EXPECT_EQ(DpPictureFolder(S(" /opt/DVD Profiler "), V::V2), S("/opt/DVD Profiler/IMAGES/"));
    EXPECT_EQ(DpPictureFolder(QString(), V::V2), QString());
    EXPECT_EQ(DpCoverPath(S("/c/"), S("123"), true), S("/c/123f.jpg"));
    EXPECT_EQ(DpCoverPath(S("/c/"), S("0094637952290.4"), false), S("/c/0094637952290.4b.jpg"));
    EXPECT_EQ(DpCoverPath(S("/c/"), S("../../etc/x"), true), QString());  // no path out of the folder
    EXPECT_EQ(DpCoverPath(S("/c/"), S("..\\x"), true), QString());
    EXPECT_EQ(DpMissingCoverLine(S("/c/123f.jpg"), true), S("Missing front cover: /c/123f.jpg"));
    EXPECT_EQ(DpMissingCoverLine(S("/c/123b.jpg"), false), S("Missing back cover: /c/123b.jpg"));
}

TEST(DpRules, RecordsAndPeopleOfBothVersions)
{
    TNativeXml xml;
    xml.LoadFromBuffer(QByteArrayLiteral(
        "<Collection><DVD><ID>1</ID>"
        "<Actors><Actor FirstName='Ed' LastName='Harris' Role='Bud'/></Actors>"
        "<Credits><Credit FirstName='James' LastName='Cameron' CREDITSUBTYPE='Director'/></Credits>"
        "</DVD><Box><DVD><ID>2</ID></DVD></Box></Collection>"));
    EXPECT_EQ(DpRecordNodes(xml.Root(), TDVDProfilerVersion::V3).size(), 1);
    EXPECT_EQ(DpRecordNodes(xml.Root(), TDVDProfilerVersion::V2).size(), 2);

    const TDpTitle t = ReadDpTitle(DpRecordNodes(xml.Root(), TDVDProfilerVersion::V3).first(), TDVDProfilerVersion::V3);
    ASSERT_EQ(t.Cast.size(), 1);
    EXPECT_EQ(t.Cast.first().Name, S("Ed Harris"));
    EXPECT_EQ(t.Cast.first().Part, S("Bud"));  // the attribute is written "Role"
    ASSERT_EQ(t.Crew.size(), 1);
    EXPECT_EQ(t.Crew.first().Part, S("Director"));
    EXPECT_EQ(t.PersonalRating, S("F: V: A: E:"));
    EXPECT_EQ(t.Format, S("DVD"));
    EXPECT_TRUE(t.PriceDigits.isEmpty());
}

} // namespace

namespace {

QByteArray Fixture(const char *name)
{
    QFile f(QStringLiteral(VEK_TESTDATA_DIR "/importers/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every record of a document read by the three readers; raises what they raise.
int ReadEverything(const QByteArray &bytes)
{
    TNativeXml xml;
    xml.LoadFromBuffer(bytes);
    int n = 0;
    for (const TXmlNode &m : McMovieNodes(xml.Root())) {
        ReadMcTitle(m);
        ++n;
    }
    for (TDVDProfilerVersion v : {TDVDProfilerVersion::V2, TDVDProfilerVersion::V3})
        for (const TXmlNode &d : DpRecordNodes(xml.Root(), v)) {
            ReadDpTitle(d, v);
            ++n;
        }
    return n;
}

} // namespace

// Damaged exports (cut short anywhere, bytes overwritten) are either read or
// refused with an exception; never a crash.
TEST(XmlReaders, DamagedExportsAreReadOrRefusedCleanly)
{
    std::mt19937 rng(7);
    for (const char *name : {"moviecollector_all_fields.xml", "dvdprofiler2_all_fields.xml", "dvdprofiler3_all_fields.xml"}) {
        const QByteArray whole = Fixture(name);
        ASSERT_FALSE(whole.isEmpty()) << name;
        EXPECT_GT(ReadEverything(whole), 0) << name;
        for (int i = 0; i < 150; ++i) {
            QByteArray damaged = whole;
            if (i % 2)
                damaged.truncate(int(rng() % unsigned(whole.size())));
            else
                for (int k = 0; k < 8; ++k)
                    damaged[int(rng() % unsigned(whole.size()))] = char(rng() % 256);
            try {
                ReadEverything(damaged);
            } catch (const Exception &) {
            }
        }
    }
}
