// The comma-separated text reader: decoding, lines, fields and lists.
#include "importers/CsvText.h"

#include "core/VekCommonText.h"
#include "platform/ole/Exception.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace CsvText;

namespace {

QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray r;
    for (int c : b)
        r.append(char(c));
    return r;
}

} // namespace

// A byte-order mark selects the encoding; without one, a text that is valid
// UTF-8 throughout and not plain ASCII is UTF-8, any other is ANSI.
TEST(CsvTextTest, ByteOrderMarkSelectsTheEncodingElseUtf8WhenValidElseAnsi)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"ansi", Bytes({'A', 'm', 0xE9, 'l', 'i', 'e', 0x80}), u"Am\u00e9lie\u20ac"_qs},
        {"utf8 bom", Bytes({0xEF, 0xBB, 0xBF, 'A', 'm', 0xC3, 0xA9}), u"Am\u00e9"_qs},
        {"utf16le bom", Bytes({0xFF, 0xFE, 'A', 0, 0xE9, 0, ',', 0}), u"A\u00e9,"_qs},
        {"utf16be bom", Bytes({0xFE, 0xFF, 0, 'A', 0x20, 0xAC}), u"A\u20ac"_qs},
        {"utf8 without bom", QByteArray("Kie\xC5\x9Blowski, \xF0\x9F\x8E\xAC"), u"Kie\u015blowski, \U0001F3AC"_qs},
        {"ascii", QByteArray("Kieslowski"), u"Kieslowski"_qs},
        // One byte that is no UTF-8 makes the whole text ANSI.
        {"valid then invalid", Bytes({0xC3, 0xA9, ' ', 0xE9}), u"\u00c3\u00a9 \u00e9"_qs},
        {"overlong", Bytes({'/', 0xC0, 0xAF}), u"/\u00c0\u00af"_qs},
        {"surrogate", Bytes({0xED, 0xA0, 0x80}), u"\u00ed\u00a0\u20ac"_qs},
        {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), u"\u00f4\u0090\u20ac\u20ac"_qs},
        {"cut at the end", Bytes({'a', 0xE2, 0x82}), u"a\u00e2\u201a"_qs},
        {"empty", QByteArray(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeTextBytes(c.bytes), c.text) << c.name;

    // Fed in pieces, a sequence may be cut anywhere.
    const QByteArray whole("Kie\xC5\x9Blowski \xF0\x9F\x8E\xAC");
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        TUtf8Scan scan;
        scan.Feed(QByteArrayView(whole).first(cut));
        scan.Feed(QByteArrayView(whole).sliced(cut));
        EXPECT_TRUE(scan.IsUtf8Text()) << cut;
    }
}

TEST(CsvTextTest, BinaryDataIsRefused)
{
    try {
        DecodeTextBytes(Bytes({'M', 'Z', 0x90, 0, 3, 0}), u"/tmp/x.csv"_qs);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"\"/tmp/x.csv\" is not a text file."_qs);
    }
    EXPECT_THROW(DecodeTextBytes(Bytes({0xFF, 0xFE, 'a', 0, 0, 0})), Exception);
}

TEST(CsvTextTest, Lines)
{
    const struct {
        const char *name;
        QString text;
        QStringList plain;   // keepQuotedBreaks false
        QStringList quoted;  // keepQuotedBreaks true
    } cases[] = {
        {"crlf, lf and cr", u"a\r\nb\nc\rd"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        {"final break adds no line", u"a\r\n"_qs, {u"a"_qs}, {u"a"_qs}},
        {"empty line inside counts", u"a\r\n\r\nb"_qs, {u"a"_qs, u""_qs, u"b"_qs}, {u"a"_qs, u""_qs, u"b"_qs}},
        {"empty text", QString(), {}, {}},
        {"break in a quoted field stays", u"1,\"x\r\ny\",2\r\n3"_qs, {u"1,\"x"_qs, u"y\",2"_qs, u"3"_qs},
         {u"1,\"x\r\ny\",2"_qs, u"3"_qs}},
        {"doubled quotes before the break", u"1,\"a \"\"b\"\"\nc\"\n2"_qs, {u"1,\"a \"\"b\"\""_qs, u"c\""_qs, u"2"_qs},
         {u"1,\"a \"\"b\"\"\nc\""_qs, u"2"_qs}},
        // A quote that never closes joins nothing.
        {"unclosed quote", u"1,\"x\n2\n3"_qs, {u"1,\"x"_qs, u"2"_qs, u"3"_qs}, {u"1,\"x"_qs, u"2"_qs, u"3"_qs}},
        // A stray quote inside an unquoted field does not swallow lines.
        {"stray quote mid-field", u"1,5'11\" tall\n2,\"x\""_qs, {u"1,5'11\" tall"_qs, u"2,\"x\""_qs},
         {u"1,5'11\" tall"_qs, u"2,\"x\""_qs}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SplitLines(c.text, false), c.plain) << c.name;
        EXPECT_EQ(SplitLines(c.text, true), c.quoted) << c.name;
    }
}

namespace {

// Every line a TLineReader gives for a file of these bytes.
QStringList ReadLines(const QByteArray &bytes, bool keepQuotedBreaks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.csv"_qs);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    TLineReader reader(keepQuotedBreaks);
    reader.Open(path);
    QStringList lines;
    QString line;
    while (reader.Next(line))
        lines << line;
    return lines;
}

} // namespace

// Reading line by line gives the lines of the whole decoded text, also where
// breaks, quotes and characters fall across the reader's pieces of the file.
TEST(CsvTextTest, LineReaderAgreesWithTheWholeText)
{
    constexpr int kPiece = 65536;
    auto padded = [](int bytes, QByteArray tail) { return QByteArray(bytes, 'x') + tail; };
    QByteArray farQuote = "1,\"x\r\n" + QByteArray(3 * kPiece, 'y') + "\",2\r\n3";
    const QByteArray cases[] = {
        "a\r\nb\nc\rd", "a\r\n", "a\r\n\r\nb", "", "1,\"x\r\ny\",2\r\n3", "1,\"x\n2\n3",
        QByteArray("Am\xe9lie\x80\r\n"),
        padded(kPiece - 1, "\r\nnext\r\n"),      // CR LF split across pieces
        padded(kPiece - 3, ",\"q\r\nr\",z\n"),  // a quoted break at the border
        farQuote,                                  // the closing quote pieces away
        "1,\"x\n" + QByteArray(2 * kPiece, 'n') + "\n3",  // never closed
        QByteArray("\xEF\xBB\xBF") + padded(kPiece - 4, "\xC3\xA9\r\n\xE2\x82\xAC"),  // UTF-8 split
        padded(kPiece - 1, "\xC5\x9B\r\n\xE2\x82\xAC"),  // UTF-8 without a mark, split
        padded(3 * kPiece, "\xC5\x9B\r\n\xE9"),  // UTF-8 up to a last byte that is not: ANSI
        QByteArray("\xFF\xFE") + QString(u"\u00e9,\"a\r\nb\"\r\n"_qs).repeated(9000).toUtf8(),
    };
    for (const QByteArray &c : cases) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.left(20).toHex().constData() << " size " << c.size() << " keep " << keep);
            EXPECT_EQ(ReadLines(c, keep), SplitLines(DecodeTextBytes(c), keep));
        }
    }
    // UTF-16 with its mark, characters split across pieces.
    QByteArray utf16("\xFF\xFE");
    const QString text = QString(u"\u00e9t\u00e9,\"a\r\nb\"\r\n"_qs).repeated(7000);
    utf16 += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(ReadLines(utf16, true), SplitLines(text, true));

    // Binary data is refused when the reader reaches it; a missing file
    // says so.
    try {
        ReadLines(padded(3 * kPiece, QByteArray("\0\1", 2)), true);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().endsWith(u"is not a text file."_qs)) << e.Message().toStdString();
    }
    TLineReader reader(true);
    EXPECT_THROW(reader.Open(u"/nonexistent/data.csv"_qs), Exception);
}

// One pass over the line gives what GetDelimitedField gives field by field.
TEST(CsvTextTest, FieldsAgreeWithGetDelimitedField)
{
    const QString lines[] = {
        u""_qs,
        u"a,b,c"_qs,
        u"a,,c"_qs,
        u"a,b,"_qs,
        u","_qs,
        u"x,\"1,2\",y"_qs,
        u"\"a \"\"b\"\"\",c"_qs,
        u"a,\"unclosed,b,c"_qs,
        u"a,\"ends in quote,\""_qs,
        u"\"\",\"\"\"\",x"_qs,
        u"a\"b,c"_qs,
        u"\"Matrix, The\",,\"Keanu Reeves, , Gloria Foster\""_qs,
    };
    for (const QString &line : lines) {
        const QStringList fields = SplitCsvFields(line);
        for (int n = 1; n <= fields.size() + 2; ++n)
            EXPECT_EQ(Field(fields, n), GetDelimitedField(line, n, u","_qs)) << line.toStdString() << " field " << n;
    }
}

TEST(CsvTextTest, DoubledQuotesInAQuotedFieldBecomeOne)
{
    const struct {
        QString line;
        QStringList fields;
    } cases[] = {
        {u"\"a \"\"b\"\" c\",d"_qs, {u"a \"b\" c"_qs, u"d"_qs}},
        {u"\"\"\"quoted\"\"\""_qs, {u"\"quoted\""_qs}},
        {u"\"\""_qs, {u""_qs}},
        // Not written in quotes: left as it stands.
        {u"a\"\"b,c"_qs, {u"a\"\"b"_qs, u"c"_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitCsvFields(c.line, true), c.fields) << c.line.toStdString();
}

TEST(CsvTextTest, ListItemsCountCommas)
{
    const struct {
        QString column;
        QStringList items;
    } cases[] = {
        {QString(), {}},
        {u"Keanu Reeves"_qs, {u"Keanu Reeves"_qs}},
        {u"a, b"_qs, {u"a"_qs, u" b"_qs}},
        {u"a,,b"_qs, {u"a"_qs, u""_qs, u"b"_qs}},
        {u"a,b,"_qs, {u"a"_qs, u"b"_qs, u""_qs}},
        {u","_qs, {u""_qs, u""_qs}},
        // A quoted comma still counts: the item beyond the last field is empty.
        {u"\"a,b\",c"_qs, {u"a,b"_qs, u"c"_qs, u""_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitList(c.column), c.items) << c.column.toStdString();
}

// Random records over the characters that matter: the one-pass reader
// agrees with GetDelimitedField everywhere, and no input makes the line
// splitter lose or invent text.
TEST(CsvTextTest, RandomRecordsAgreeAndNothingIsLost)
{
    const QChar alphabet[] = {u'a', u',', u'"', u' ', u'\r', u'\n'};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        QString s;
        const int length = int(next() % 14);
        for (int i = 0; i < length; ++i)
            s += alphabet[(next() >> 8) % 6];
        QString line = s;
        line.remove(u'\r').remove(u'\n');
        const QStringList fields = SplitCsvFields(line);
        for (int n = 1; n <= fields.size() + 1; ++n)
            ASSERT_EQ(Field(fields, n), GetDelimitedField(line, n, u","_qs)) << line.toStdString() << " " << n;
        for (bool keep : {false, true}) {
            QString joined = SplitLines(s, keep).join(QString());
            QString expected = s;
            ASSERT_EQ(joined.remove(u'\r').remove(u'\n'), expected.remove(u'\r').remove(u'\n')) << s.toStdString();
        }
    }
}
