// The database object's page commands and link validation over the
// reference product's sample collection.
#include "browse/explorer/OrbDatabase.h"
#include "browse/pages/VekXSLParser.h"
#include "platform/ole/Exception.h"
#include "support/reference/ReferenceProduct.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using reference::TRefDatabase;

namespace {

const QString kTemplates = QStringLiteral(VEK_TESTDATA_DIR "/browse/templates");

class PageCommands : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir();
        Db = new TRefDatabase(Dir->path());
        Db->LoadSampleCollection();
        Db->Templates.TemplateList.Folder = kTemplates;
    }
    static void TearDownTestSuite()
    {
        delete Db;
        delete Dir;
    }
    void SetUp() override
    {
        SetOrbDatabase(Db);
        CreateXSLParser();
        // The page being processed is a record page of video.
        XSLParser->Parse(kTemplates + QStringLiteral("/record.xsl"));
    }
    void TearDown() override { FreeXSLParser(); }

    static QTemporaryDir *Dir;
    static TRefDatabase *Db;
};

QTemporaryDir *PageCommands::Dir = nullptr;
TRefDatabase *PageCommands::Db = nullptr;

// A page's text through one of the database object's processors.
template <typename Processor>
QString Processed(const QString &Page, Processor process)
{
    QStringList lines = Page.split(QLatin1Char('\n'));
    process(lines);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

TEST_F(PageCommands, CountCommands)
{
    struct Case {
        const char *page;
        const char *result;
    } cases[] = {
        {"<p>##cmd:count:video##</p>", "<p>4</p>"},
        {"<p>##cmd:count:VIDEO,title=BRAZIL## of ##cmd:count:video##</p>", "<p>1 of 4</p>"},
        {"##cmd:count:video,format=dvd##", "1"},
        // One record however many of its rows the filter joins.
        {"##cmd:count:contents,genre=3##|##cmd:count:video,contents.genre=3##", "2|2"},
        {"##cmd:count:contents,year=1985@title=brazil##", "1"},
        {"##cmd:count:video,title=a*&amp;x##", "0"},
        {"[##cmd:count:video,title=zzz##]", "[0]"},
        // A command without its end is left as it stands, the rest too.
        {"##cmd:count:video## ##cmd:count:video", "4 ##cmd:count:video"},
        {"no command", "no command"},
        {"line 1\n##cmd:count:video##\r\nline 3", "line 1\n4\r\nline 3"},
    };
    for (const Case &c : cases) {
        const QString text =
            Processed(QString::fromUtf8(c.page), [](QStringList &lines) { Db->ProcessCountCommands(lines); });
        EXPECT_EQ(text.toStdString(), c.result) << c.page;
    }
    // The page's template header is the page's again afterwards.
    EXPECT_EQ(XSLParser->TemplateType(), ttyRecord);

    QStringList lines = {QStringLiteral("a ##cmd:count:video## b"), QStringLiteral("##cmd:count:films,x=1## c")};
    const QStringList before = lines;
    try {
        Db->ProcessCountCommands(lines);
        FAIL() << "unknown table accepted";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Unknown table: \"films\".");
    }
    EXPECT_EQ(lines, before);
}

// Links asking for validation ("validate=" yes, minimum count, flags) lose
// their anchor when their list would hold too few records; whatever way
// the tag is written.
TEST_F(PageCommands, ValidateLinks)
{
    struct Case {
        const char *page;
        const char *result;
    } cases[] = {
        // Sci-Fi has two titles.
        {"<a href=\"list.xsl?contents.genre=3@validate=yes,3\">Sci</a>!", "Sci!"},
        {"<a href=\"list.xsl?contents.genre=3@validate=yes,2\">Sci</a>", "<a href=\"list.xsl?contents.genre=3@validate=yes,2\">Sci</a>"},
        {"<A HREF='list.xsl?contents.genre=3@validate=yes,3' target=\"_blank\">Sci</A>", "Sci"},
        {"<a class=x href=list.xsl?contents.genre=3@validate=yes,3>Sci</a>", "Sci"},
        {"<a href=\"list.xsl?contents.genre=3&#64;validate=yes,3\">Sci</a>", "Sci"},
        {"<a href=\"list.xsl?contents.genre%3D3@validate=yes,3\">Sci</a>", "Sci"},
        // Flag 2 drops the text as well.
        {"[<a href=\"list.xsl?contents.genre=3@validate=yes,3,2\">Sci <b>Fi</b></a>]", "[]"},
        // Not asked, asked not to, or no criteria: kept.
        {"<a href=\"list.xsl?contents.genre=3\">Sci</a>", "<a href=\"list.xsl?contents.genre=3\">Sci</a>"},
        {"<a href=\"list.xsl?contents.genre=3@validate=no,3\">Sci</a>", "<a href=\"list.xsl?contents.genre=3@validate=no,3\">Sci</a>"},
        {"<a href=\"list.xsl?validate=yes,99\">All</a>", "<a href=\"list.xsl?validate=yes,99\">All</a>"},
        // Another kind of link loses its text; its criteria count in the
        // page's table.
        {"<a href=\"playfilter:contents.genre=3@validate=yes,3\">Sci</a>.", "."},
        {"<a href=\"playfilter:contents.genre=3@validate=yes,2\">Sci</a>", "<a href=\"playfilter:contents.genre=3@validate=yes,2\">Sci</a>"},
        // An anchor without its end loses its tag only.
        {"<p><a href=\"list.xsl?contents.genre=3@validate=yes,3\">Sci</p>", "<p>Sci</p>"},
    };
    for (const Case &c : cases) {
        const QString text = Processed(QString::fromUtf8(c.page), [](QStringList &lines) {
            Db->ValidateLinks(lines, kTemplates + QStringLiteral("/record.xsl"));
        });
        EXPECT_EQ(text.toStdString(), c.result) << c.page;
    }
    EXPECT_EQ(XSLParser->TemplateType(), ttyRecord);
}

// Sums show a numeric field's decimals, a length field's running time and
// any other number as "#,##0".
TEST_F(PageCommands, SumCommands)
{
    struct Case {
        const char *page;
        const char *result;
    } cases[] = {
        {"<b>##cmd:sum:video,price##</b>", "<b>21.50</b>"},
        {"##cmd:sum:VIDEO,Price,format=dvd##", "9.50"},
        {"##cmd:sum:video,segments##|##cmd:sum:video,numberofsegments,title=alien##", "2|2"},
        {"##cmd:sum:video,price,title=zzz##", "0.00"},
        {"##cmd:sum:contents,length##", "5:51"},
        {"##cmd:sum:titles,length,year=1979##", "1:57"},
        {"##cmd:sum:video,price", "##cmd:sum:video,price"},
    };
    for (const Case &c : cases) {
        const QString text =
            Processed(QString::fromUtf8(c.page), [](QStringList &lines) { Db->ProcessSumCommands(lines); });
        EXPECT_EQ(text.toStdString(), c.result) << c.page;
    }
    for (const char *page : {"##cmd:sum:video,nothing##", "##cmd:sum:video##"}) {
        QStringList lines = {QString::fromLatin1(page)};
        EXPECT_THROW(Db->ProcessSumCommands(lines), Exception) << page;
        EXPECT_EQ(lines.first(), QString::fromLatin1(page));
    }
}
