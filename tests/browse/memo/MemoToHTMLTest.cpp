#include "browse/memo/MemoToHTML.h"
#include "browse/memo/VekRichEdit.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

QByteArray Stored(TVekRichEdit &edit)
{
    QByteArray s;
    edit.GetData(s);
    return s;
}

QString ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Removes the files a conversion wrote.
struct ConverterFixture : ::testing::Test {
    TMemoConverter Converter;
    ~ConverterFixture() override
    {
        for (const QString &f : Converter.CSSFiles + Converter.ImageFiles)
            QFile::remove(f);
    }
};

TEST_F(ConverterFixture, EveryClassOfAConversionGetsItsNumber)
{
    TVekRichEdit edit;
    QTextCursor c = edit.textCursor();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Plain "));
    c.insertText(QStringLiteral("bold"), bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred, QTextCharFormat());
    c.insertText(QStringLiteral("class=ts1 stays text"));
    const QByteArray memo = Stored(edit);

    const QString html = Converter.ConvertToHTML(memo);
    EXPECT_EQ(Converter.Counter, 1);
    ASSERT_EQ(Converter.CSSFiles.size(), 1);
    const QString sheet = ReadAll(Converter.CSSFiles[0]);
    const QStringList rules = sheet.split(QStringLiteral("\r\n")).filter(QStringLiteral("span."));
    EXPECT_EQ(rules, (QStringList{QStringLiteral("span.vek1_ts0"), QStringLiteral("span.vek1_ts1"),
                                  QStringLiteral("span.vek1_ps1, .vek1_ps1")}));
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-weight: bold;")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("text-align: center;")));
    EXPECT_EQ(html, QStringLiteral("<span class=\"vek1_ts0\">\r\n"
                                   "<span class=vek1_ts0>Plain </span><span class=vek1_ts1>bold</span><br/>\r\n"
                                   "<p class=vek1_ps1><span class=vek1_ts0>class&#61;ts1 stays text</span></p>\r\n"
                                   "</span>"));

    // The next conversion numbers its classes anew; Reset forgets the files
    // but leaves them for the page to delete.
    const QString second = Converter.ConvertToHTML(memo);
    EXPECT_TRUE(second.startsWith(QStringLiteral("<span class=\"vek2_ts0\">")));
    EXPECT_FALSE(second.contains(QStringLiteral("vek1_")));
    ASSERT_EQ(Converter.CSSFiles.size(), 2);
    const QStringList files = Converter.CSSFiles;
    Converter.RemoveTemplateLinks = true;
    Converter.Reset();
    EXPECT_TRUE(Converter.CSSFiles.isEmpty());
    EXPECT_FALSE(Converter.RemoveTemplateLinks);
    for (const QString &f : files) {
        EXPECT_TRUE(QFileInfo::exists(f));
        QFile::remove(f);
    }
}

TEST_F(ConverterFixture, EmptyAndUnreadableMemosGiveNothing)
{
    EXPECT_EQ(Converter.ConvertToHTML(QByteArray()), QString());
    EXPECT_FALSE(Converter.HasEditor());
    EXPECT_EQ(Converter.ConvertToHTML(QByteArray("-8 1 3\r\n-9 0 0\r\n")), QString()) << "old editor format";
    EXPECT_EQ(Converter.Counter, 0);
    EXPECT_TRUE(Converter.CSSFiles.isEmpty());

    // A memo an importer wrote: ANSI text, escaped.
    const QString html = Converter.ConvertToHTML(QByteArray("Caf\xe9 <b> & \"x\"\r\n\r\nend"));
    EXPECT_EQ(html, QStringLiteral("<span class=\"vek1_ts0\">\r\n"
                                   "<span class=vek1_ts0>Café &lt;b&gt; &amp; &quot;x&quot;</span><br/>\r\n"
                                   "<br/>\r\n"
                                   "<span class=vek1_ts0>end</span><br/>\r\n"
                                   "</span>"));
}

TEST(MemoLinks, OnlyLinksThePageMayFollowSurvive)
{
    const struct {
        const char *target;
        bool safe;
    } cases[] = {
        {"http://example.org/a?b=1", true},
        {"HTTPS://example.org", true},
        {"  mailto:joe@example.com ", true},
        {"www.example.org", true},
        {"Movies.xsl?id=3@pg=2", true},
        {"\\Templates\\Movies.xsl", false},
        {"cmd:DeleteRecord", false},
        {"CMD:x.xsl", false},
        {"cmd%3ADeleteRecord", false},
        {"play:12", false},
        {"playall_enqueue:1,9", false},
        {"file:///etc/passwd", false},
        {"C:\\Windows\\notepad.exe", false},
        {"\\\\server\\share\\a.xsl", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"bin/tool", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsSafeMemoLink(QString::fromUtf8(c.target)), c.safe) << c.target;
}

TEST_F(ConverterFixture, CommandPlayAndFileLinksBecomePlainText)
{
    TVekRichEdit edit;
    edit.InsertTextWithHyperlinks(QStringLiteral("<a href=\"cmd:DeleteAll\">one</a> <a href=\"PLAY:12\">two</a> "
                                                 "<a href=\"file:///bin/sh\">three</a> "
                                                 "<a href=\"http://example.org/?a=1&b=2\">web</a> "
                                                 "<a href=\"Movies.XSL?id=1\">page</a>"));
    const QByteArray memo = Stored(edit);
    const QString html = Converter.ConvertToHTML(memo);
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\"([^>]*)>"));
    QStringList links;
    for (auto m = href.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        links << match.captured(1) + match.captured(2);
    }
    EXPECT_EQ(links, (QStringList{QStringLiteral("http://example.org/?a=1&amp;b=2"),
                                  QStringLiteral("Movies.XSL?id=1 target=\"_blank\"")}));
    for (const char *text : {">one<", ">two<", ">three<"})
        EXPECT_TRUE(html.contains(QLatin1String(text))) << text;

    Converter.RemoveTemplateLinks = true;
    const QString plain = Converter.ConvertToHTML(memo);
    EXPECT_EQ(plain.count(QStringLiteral("href=")), 1);
    EXPECT_TRUE(plain.contains(QStringLiteral(">page<")));
}

TEST_F(ConverterFixture, LineFixesForParagraphsTablesAndLists)
{
    TVekRichEdit edit;
    QTextCursor c = edit.textCursor();
    c.insertText(QStringLiteral("first"));
    c.insertText(QString(QChar::LineSeparator));
    QTextTableFormat table;
    table.setBorder(3);
    c.insertBlock();
    c.insertTable(1, 2, table);
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    c.insertText(QStringLiteral("item"));
    c.createList(QTextListFormat::ListDisc);
    const QString html = Converter.ConvertToHTML(Stored(edit));
    const QStringList lines = html.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(1), QStringLiteral("<span class=vek1_ts0>first</span><br/>")) << "soft break at the end";
    const QString tableLine = lines.filter(QStringLiteral("<table ")).value(0);
    EXPECT_TRUE(tableLine.contains(QStringLiteral(
        "style=\"border-width : 3px; border-style: solid; border-color:")))
        << tableLine.toStdString();
    const QStringList cells = lines.filter(QStringLiteral("<td width"));
    ASSERT_EQ(cells.size(), 2);
    EXPECT_TRUE(cells[0].contains(QStringLiteral("style=\"border-style: solid; border-width : 1px; border-color:")))
        << cells[0].toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<ul style=\"text-indent: 0px; margin-left: 0px; list-style-position: outside;\">\r\n"
        "<li><span class=vek1_ts0>item</span></li>\r\n</ul>")));
}

TEST_F(ConverterFixture, PicturesAreWrittenAsTheirOwnFiles)
{
    QTemporaryDir dir;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString gif = dir.filePath(QStringLiteral("p.gif"));
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("p.png")), "PNG"));
    QFile(dir.filePath(QStringLiteral("p.png"))).copy(gif); // a PNG named .gif reads as no GIF
    TVekRichEdit edit;
    edit.InsertPictureFile(dir.filePath(QStringLiteral("p.png")));
    EXPECT_THROW(edit.InsertPictureFile(gif), std::exception);

    const QString html = Converter.ConvertToHTML(Stored(edit));
    ASSERT_EQ(Converter.ImageFiles.size(), 1);
    const QString written = Converter.ImageFiles[0];
    EXPECT_TRUE(written.endsWith(QStringLiteral(".png")));
    QFile original(dir.filePath(QStringLiteral("p.png")));
    original.open(QIODevice::ReadOnly);
    QFile copy(written);
    copy.open(QIODevice::ReadOnly);
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"%1\" width=3 height=2 alt=\"\">").arg(written)))
        << html.toStdString();
}

} // namespace
