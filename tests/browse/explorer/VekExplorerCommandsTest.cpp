#include "browse/explorer/VekExplorerCommands.h"

#include <gtest/gtest.h>

namespace {

TEST(ExplorerErrorPage, MessagesAreShownAsTextNeverAsMarkup)
{
    const QString message = QStringLiteral(
        "Template file (\"<b>x.xsl</b>\") could not be found.\r\n\r\n"
        "<a href=\"cmd:DeleteAll\">Click here</a>\nline & more");
    const QStringList page = ExplorerErrorPage(message, false, QStringLiteral("Jet says <script>"));
    const QString html = page.join(QLatin1Char('\n'));
    EXPECT_FALSE(html.contains(QStringLiteral("<a"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>x"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_EQ(page, (QStringList{
                        "<HTML>",
                        "<TITLE>Error: ERROR: Template file (&quot;&lt;b&gt;x.xsl&lt;/b&gt;&quot;) could not be "
                        "found.</TITLE>",
                        "<BODY>",
                        "<FONT COLOR=\"#FF0000\" SIZE=\"+2\"><B>ERROR: Template file (&quot;&lt;b&gt;x.xsl&lt;/b&gt;"
                        "&quot;) could not be found.</B></FONT>",
                        "<P>",
                        "<FONT SIZE=\"+1\"><B>&lt;a href=&quot;cmd:DeleteAll&quot;&gt;Click here&lt;/a&gt;<BR/>"
                        "line &amp; more</FONT></B>",
                        "<P>",
                        "<B>Jet says &lt;script&gt;</B>",
                        "</BODY>",
                        "</HTML>",
                    }));
    EXPECT_EQ(ExplorerErrorTitle(message), QStringLiteral("ERROR: Template file (\"<b>x.xsl</b>\") could not be found."));
}

TEST(ExplorerErrorPage, BlackBackgroundAndNoDetail)
{
    EXPECT_EQ(ExplorerErrorPage(QStringLiteral("Invalid recordset."), true, QString()),
              (QStringList{"<HTML>", "<TITLE>Error: ERROR: Invalid recordset.</TITLE>",
                           "<BODY BGCOLOR=\"#000000\" TEXT=\"#FFFBF0\">",
                           "<FONT COLOR=\"#FF0000\" SIZE=\"+2\"><B>ERROR: Invalid recordset.</B></FONT>", "<P>",
                           "</BODY>", "</HTML>"}));
}

TEST(ExplorerHistoryList, TenNearestEntriesWithAmpersandsShown)
{
    QStringList titles;
    for (int i = 0; i < 15; ++i)
        titles << QStringLiteral("Page %1").arg(i);
    titles[12] = QStringLiteral("Rock & Roll");

    const auto back = ExplorerHistoryItems(titles, 14, false);
    ASSERT_EQ(back.size(), 10u);
    EXPECT_EQ(back.front().Index, 13);
    EXPECT_EQ(back.back().Index, 4);
    EXPECT_EQ(back[1].Caption, QStringLiteral("Rock && Roll"));
    EXPECT_TRUE(ExplorerHistoryItems(titles, 14, true).empty());

    const auto forward = ExplorerHistoryItems(titles, 2, true);
    ASSERT_EQ(forward.size(), 10u);
    EXPECT_EQ(forward.front().Index, 3);
    EXPECT_EQ(forward.back().Index, 12);
    EXPECT_EQ(ExplorerHistoryItems(titles, 2, false).size(), 2u);
    EXPECT_TRUE(ExplorerHistoryItems({}, -1, true).empty());
}

TEST(ExplorerListPages, RecordsPerPageBelowOneIsTheDefault)
{
    struct Case {
        int ids;
        int perPage;
        int pages;
    } cases[] = {{26, 25, 2}, {25, 25, 1}, {0, 25, 0}, {1, 1, 1}, {60, 0, 3}, {60, -4, 3}, {51, 25, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(ExplorerListPageCount(c.ids, c.perPage), c.pages) << c.ids << "/" << c.perPage;
}

TEST(ExplorerSaveNames, TitleMadeAValidFileName)
{
    EXPECT_EQ(ExplorerSaveFileName(QStringLiteral("Alien: \"Director's\" cut?"), QStringLiteral(".html")),
              QStringLiteral("Alien_ _Director's_ cut_.html"));
    EXPECT_EQ(ExplorerSaveFileName(QString(300, QLatin1Char('a')), QStringLiteral(".xml")).size(), 254);
}

} // namespace
