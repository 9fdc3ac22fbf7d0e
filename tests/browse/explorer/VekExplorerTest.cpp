// The record browser over the reference product and the small templates:
// index, record and list pages made end to end, the history, record sets
// and their table of contents, the home page cache and the error page.
#include "browse/explorer/HtmlView.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/explorer/VekExplorer.h"
#include "platform/ole/Random.h"
#include "support/reference/ReferenceProduct.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using reference::TRefDatabase;

namespace {

const QString kTemplates = QStringLiteral(VEK_TESTDATA_DIR "/browse/templates/");

class ExplorerPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TRefDatabase>(Dir.path());
        Db->LoadSampleCollection();
        Db->Templates.TemplateList.Folder = kTemplates;
        AddTemplate(QStringLiteral("HomeMain"), QStringLiteral("index.xsl"));
        AddTemplate(QStringLiteral("HomeExplorer"), QStringLiteral("index.xsl"));
        AddTemplate(QStringLiteral("Video"), QStringLiteral("recordbrowse.xsl"));
        AddTemplate(QStringLiteral("Missing"), QStringLiteral("nothere.xsl"));
        RecordsetList.Clear();
        ExplorerHomePage.Clear();
        ExplorerHomePage.URLHistoryIndex = -1;
        Explorer = std::make_unique<TVekExplorer>();
        Explorer->resize(600, 400);
    }
    void TearDown() override
    {
        Explorer.reset();
        RecordsetList.Clear();
    }

    void AddTemplate(const QString &id, const QString &file)
    {
        TTemplateItem *item = Db->Templates.TemplateList.Add();
        item->TemplateID = id;
        item->FileName = file;
    }
    QString Text() const { return Explorer->Browser()->toPlainText(); }
    const TURLHistoryItem &Current() const { return *Explorer->URLHistory().Current(); }
    QString Title() const { return Current().Title; }

    QTemporaryDir Dir;
    std::unique_ptr<TRefDatabase> Db;
    std::unique_ptr<TVekExplorer> Explorer;
};

}  // namespace

TEST_F(ExplorerPages, IndexRecordAndListPages)
{
    QSignalSpy documents(Explorer.get(), &TVekExplorer::NewDocument);
    EXPECT_TRUE(Explorer->EmptyDocument());
    // Without explorer options of the program, the defaults hold.
    EXPECT_EQ(Explorer->Browser()->Settings().Background, QColor(Qt::white));
    EXPECT_EQ(Explorer->Browser()->Settings().FontSize, ExplorerFontPoints(1));

    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    ASSERT_EQ(Current().PageType, eptIndex) << Text().toStdString();
    EXPECT_FALSE(Explorer->EmptyDocument());
    EXPECT_EQ(Title(), QStringLiteral("Home"));
    EXPECT_TRUE(Text().contains(QStringLiteral("Sample collection")));
    EXPECT_TRUE(Text().contains(QStringLiteral("All videos (4)")));
    EXPECT_TRUE(Current().XML.contains(QStringLiteral("<index>")));
    EXPECT_EQ(documents.last().at(0).toString(), QStringLiteral("Home"));
    EXPECT_EQ(ExplorerHomePage.URLHistoryIndex, 0);
    EXPECT_EQ(ExplorerHomePage.Doc, Current().Doc);

    Explorer->ProcessTemplateLink(QStringLiteral("record.xsl?id=2"));
    ASSERT_EQ(Current().PageType, eptRecord) << Text().toStdString();
    EXPECT_EQ(Title(), QStringLiteral("Brazil"));
    EXPECT_EQ(Current().Table, QStringLiteral("Video"));
    EXPECT_EQ(Current().RecordID, 2);
    EXPECT_TRUE(Text().contains(QStringLiteral("Blu-ray")));
    EXPECT_EQ(Explorer->CurrentTemplate(), kTemplates + QStringLiteral("record.xsl"));

    // A list of all videos, two to a page, with its contents A B C.
    Explorer->ProcessTemplateLink(QStringLiteral("list.xsl?orderby=title"));
    ASSERT_EQ(Current().PageType, eptList) << Text().toStdString();
    EXPECT_TRUE(Text().contains(QStringLiteral("Page 1 of 2, 4 videos"))) << Text().toStdString();
    EXPECT_TRUE(Text().contains(QStringLiteral("A*[B\nAlien")));
    const TRecordsetListItem *set = RecordsetList.Find(Current().RecordsetGUID);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->TocList.Count(), 3);
    EXPECT_EQ(set->TocList.Item(1)->Value, QStringLiteral("B"));
    EXPECT_EQ(set->TocList.Item(1)->Page, 2);
    EXPECT_TRUE(Text().contains(QStringLiteral("A B C")));

    const QString guid = Current().RecordsetGUID;
    Explorer->ProcessTemplateLink(QStringLiteral("PG=2"));
    EXPECT_TRUE(Text().contains(QStringLiteral("Page 2 of 2"))) << Text().toStdString();
    EXPECT_TRUE(Text().contains(QStringLiteral("Brazil\nCasablanca")));
    EXPECT_EQ(Current().RecordsetGUID, guid);
    EXPECT_EQ(Current().PageNo, 2);
    EXPECT_EQ(Explorer->URLHistory().Count(), 4);

    // A genre's list goes through a temporary table; its title names the
    // filter, and a list on one page has no contents.
    Explorer->ProcessTemplateLink(
        QStringLiteral("list.xsl?contents.genre=3@xslparam:doctitle=Genre |operator1| |filter1|"));
    ASSERT_EQ(Current().PageType, eptList) << Text().toStdString();
    EXPECT_EQ(Title(), QStringLiteral("Genre is equal to 3"));
    EXPECT_TRUE(Text().contains(QStringLiteral("Page 1 of 1, 2 videos"))) << Text().toStdString();
    EXPECT_TRUE(Text().contains(QStringLiteral("Alien\nBrazil")));
    EXPECT_EQ(RecordsetList.Find(Current().RecordsetGUID)->TocList.Count(), 0);
    EXPECT_FALSE(Db->TableExists(TOrbDatabase::TempTableName(QStringLiteral("Explorer"))));
    // The parameters were for that page only.
    EXPECT_EQ(Explorer->XSLParamValues().Count(), 0);

    Explorer->GotoHistory(Explorer->URLHistory().Index() - 1);
    EXPECT_TRUE(Text().contains(QStringLiteral("Page 2 of 2")));
    EXPECT_EQ(documents.last().at(0).toString(), QStringLiteral("Videos"));
    Explorer->GotoHistory(99);  // out of range: nothing
    EXPECT_EQ(Explorer->URLHistory().Index(), 3);
}

TEST_F(ExplorerPages, HistoryKeepsOnePageOnceAndAtMost25)
{
    const QString record = kTemplates + QStringLiteral("record.xsl");
    auto show = [&](int id, const QString &param) {
        Explorer->XSLParamValues().Add(QStringLiteral("p"), param);
        Explorer->GenerateDocument(record, id);
    };
    show(1, QStringLiteral("a"));
    show(1, QStringLiteral("a"));
    EXPECT_EQ(Explorer->URLHistory().Count(), 1);
    show(1, QStringLiteral("b"));
    show(2, QStringLiteral("b"));
    EXPECT_EQ(Explorer->URLHistory().Count(), 3);
    // Back, then a new page: the pages after the current one go.
    Explorer->GotoHistory(0);
    show(3, QStringLiteral("a"));
    EXPECT_EQ(Explorer->URLHistory().Count(), 2);
    EXPECT_EQ(Title(), QStringLiteral("Casablanca"));

    Explorer->ClearHistory();
    EXPECT_TRUE(Explorer->EmptyDocument());
    for (int i = 0; i < 26; ++i)
        show(1 + i % 2, QString::number(i));
    EXPECT_EQ(Explorer->URLHistory().Count(), 25);
    EXPECT_EQ(Explorer->URLHistory().Index(), 24);
    EXPECT_EQ(Explorer->URLHistory().Item(0)->XSLParamValues.Item(0)->Value(), QStringLiteral("1"));
    EXPECT_EQ(Explorer->URLHistory().Item(0)->Title, QStringLiteral("Brazil"));
}

TEST_F(ExplorerPages, The26thListDropsTheOldestRecordset)
{
    const QString list = kTemplates + QStringLiteral("list.xsl");
    Explorer->ProcessTemplateLink(QStringLiteral("list.xsl?orderby=title"));
    const QString first = Current().RecordsetGUID;
    TVekExplorer other;
    for (int i = 0; i < 25; ++i)
        other.GenerateDocument(list, nullptr, nullptr, QString(), QString(), QString(), false, 1);
    EXPECT_EQ(RecordsetList.Count(), 25);
    EXPECT_EQ(RecordsetList.Find(first), nullptr);

    Explorer->GenerateDocument(list, first, 2);
    EXPECT_EQ(Current().PageType, eptError);
    EXPECT_EQ(Title(), QStringLiteral("Error: ERROR: Invalid recordset."));
    Explorer->GotoHistory(0);
    Explorer->Refresh();
    EXPECT_EQ(Title(), QStringLiteral("Error: ERROR: Invalid recordset."));
}

// A list made from a "Random" condition keeps the value it picked: its
// record set holds the condition "Equal to" that value, Refresh shows the
// same record, and a title made from the filter names it.
TEST_F(ExplorerPages, ARandomListKeepsItsPick)
{
    TSearchCriteria filter;
    TSearchItem *random = filter.Add();
    random->Table = QStringLiteral("Video");
    random->Field = QStringLiteral("Title");
    random->SearchOperator = opRandom;
    {
        ScopedRandomSource source([](int range) { return range - 1; });
        Explorer->GenerateDocument(kTemplates + QStringLiteral("list.xsl"), &filter, nullptr, QString(), QString(),
                                   QString(), false, 1);
    }
    ASSERT_EQ(Current().PageType, eptList) << Text().toStdString();
    const TRecordsetListItem *set = RecordsetList.Find(Current().RecordsetGUID);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Filter.Count(), 1);
    EXPECT_EQ(set->Filter[0]->SearchOperator, opEqualTo);
    const QString pick = set->Filter[0]->Value1.ToString();
    EXPECT_FALSE(pick.isEmpty());
    ASSERT_EQ(set->IDList.Count(), 1);
    const int32_t id = set->IDList.Get(0);

    for (int k = 0; k < 4; ++k) {
        ScopedRandomSource source([k](int range) { return k % range; });
        Explorer->Refresh();
        ASSERT_EQ(Current().PageType, eptList) << Text().toStdString();
        const TRecordsetListItem *again = RecordsetList.Find(Current().RecordsetGUID);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->IDList.Count(), 1);
        EXPECT_EQ(again->IDList.Get(0), id) << "refresh " << k;
    }

    Explorer->ProcessTemplateLink(QStringLiteral("list.xsl?xslparam:doctitle=Picked |operator1| |filter1|"));
    ASSERT_EQ(Current().PageType, eptList) << Text().toStdString();
    EXPECT_EQ(Title(), QStringLiteral("Picked is equal to ") + pick);
    ASSERT_EQ(RecordsetList.Find(Current().RecordsetGUID)->IDList.Count(), 1);
    EXPECT_EQ(RecordsetList.Find(Current().RecordsetGUID)->IDList.Get(0), id);
}

// The contents of a list sorted by a date: a year's first two digits are
// left out when they are the previous year's.
TEST_F(ExplorerPages, TableOfContentsByYear)
{
    const char *dates[] = {"19980101", "19990505", "20030101", "20030202"};
    for (int id = 1; id <= 4; ++id)
        Db->Execute(QStringLiteral("UPDATE Video SET DateAcquired = '%1' WHERE VideoID = %2")
                        .arg(QString::fromLatin1(dates[id - 1]))
                        .arg(id));
    Explorer->ProcessTemplateLink(QStringLiteral("list.xsl?orderby=dateacquired"));
    ASSERT_EQ(Current().PageType, eptList) << Text().toStdString();
    const TRecordsetListItem *set = RecordsetList.Find(Current().RecordsetGUID);
    ASSERT_EQ(set->TocList.Count(), 3);
    QStringList toc;
    for (int i = 0; i < set->TocList.Count(); ++i)
        toc << QStringLiteral("%1@%2").arg(set->TocList.Item(i)->Value).arg(set->TocList.Item(i)->Page);
    EXPECT_EQ(toc, QStringList({QStringLiteral("1998@1"), QStringLiteral("99@1"), QStringLiteral("2003@2")}));
    EXPECT_TRUE(Text().contains(QStringLiteral("1998 99 2003"))) << Text().toStdString();
}

TEST_F(ExplorerPages, HomePageFromTheCache)
{
    Explorer->GoHome(true);  // nothing cached yet: made
    ASSERT_EQ(Title(), QStringLiteral("Home"));
    // The page's generated pictures travel with its entry.
    Explorer->URLHistory().Current()->ImageStreamList = {QByteArray("chart")};
    Explorer->GenerateDocument(kTemplates + QStringLiteral("record.xsl"), 1);
    Db->Execute(QStringLiteral("INSERT INTO Video (Title, TitleSort) VALUES ('Dune', 'Dune')"));

    Explorer->GoHome(true);
    EXPECT_EQ(Title(), QStringLiteral("Home"));
    EXPECT_TRUE(Text().contains(QStringLiteral("All videos (4)")));  // the cached page
    EXPECT_EQ(Current().XML, ExplorerHomePage.XML);
    EXPECT_EQ(Db->PageImages, std::vector<QByteArray>({QByteArray("chart")}));
    EXPECT_EQ(Explorer->URLHistory().Count(), 3);

    // The entry the cache points at is gone: the page shows without its
    // pictures.
    Explorer->ClearHistory();
    Explorer->GoHome(true);
    EXPECT_EQ(Title(), QStringLiteral("Home"));
    EXPECT_TRUE(Db->PageImages.empty());

    Explorer->GoHome(false);
    EXPECT_TRUE(Text().contains(QStringLiteral("All videos (5)")));
}

TEST_F(ExplorerPages, ExploreByTemplateIDAndErrors)
{
    // "recordbrowse.xsl" is missing: "record.xsl" stands in.
    Explorer->ExploreByTemplateID(QStringLiteral("Video"), 1);
    EXPECT_EQ(Title(), QStringLiteral("Alien"));
    EXPECT_EQ(Explorer->TemplateID(), QStringLiteral("Video"));
    EXPECT_TRUE(Explorer->SpecialTemplate().isEmpty());

    Explorer->ExploreByTemplateID(QStringLiteral("Missing"), 1);
    EXPECT_EQ(Current().PageType, eptError);
    EXPECT_EQ(Title(), QStringLiteral("Error: ERROR: File '") + kTemplates + QStringLiteral("nothere.xsl' could not be found"));
    EXPECT_TRUE(Text().contains(QStringLiteral("Make sure you have selected the correct folder under Tools->Explorer "
                                               "Templates.")));

    // An index template names no table for a record page.
    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"), 1);
    EXPECT_EQ(Title(), QStringLiteral("Error: ERROR: Table name is not specified in template."));
    // Refreshing an error page does nothing.
    const int count = Explorer->URLHistory().Count();
    Explorer->Refresh();
    EXPECT_EQ(Explorer->URLHistory().Count(), count);

    // A message's markup is shown, never followed.
    Explorer->DisplayErrorInBrowser(Exception(QStringLiteral("<a href=\"cmd:x\">bad</a>\r\n\r\nline 1\r\nline 2")));
    EXPECT_EQ(Title(), QStringLiteral("Error: ERROR: <a href=\"cmd:x\">bad</a>"));
    EXPECT_TRUE(Text().contains(QStringLiteral("line 1\nline 2"))) << Text().toStdString();
    EXPECT_FALSE(Current().Doc.contains(QStringLiteral("<a ")));

    // A record page that follows a link of its own.
    Explorer->GenerateDocument(kTemplates + QStringLiteral("record.xsl"), 2);
    Explorer->ProcessTemplateLink(QStringLiteral("list.xsl?contents.year=1985@xslparam:doctitle=Made in 1985"));
    EXPECT_EQ(Title(), QStringLiteral("Made in 1985"));
    EXPECT_TRUE(Text().contains(QStringLiteral("1 videos"))) << Text().toStdString();
}

// A template that meets a bound of the transformation (here: template calls
// nested without end) gives the page's error, and the browser goes on.
TEST_F(ExplorerPages, ATemplateBeyondTheTransformationsBoundsShowsTheError)
{
    const QString endless = Dir.filePath(QStringLiteral("endless.xsl"));
    QFile f(endless);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?data type=\"index\"?>\n"
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template name=\"e\"><xsl:call-template name=\"e\"/></xsl:template>"
            "<xsl:template match=\"/\"><html><body><xsl:call-template name=\"e\"/></body></html></xsl:template>"
            "</xsl:stylesheet>");
    f.close();
    Explorer->GenerateDocument(endless);
    EXPECT_EQ(Current().PageType, eptError);
    EXPECT_EQ(Title(), QStringLiteral("Error: ERROR: Could not apply stylesheet: ") + endless);
    EXPECT_TRUE(Text().contains(QStringLiteral("infinite template recursion"))) << Text().toStdString();

    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    EXPECT_EQ(Title(), QStringLiteral("Home"));
}
