// What the record browser does to a page after its transformation: link
// filters on the parsed page, memo placeholders with their pictures, page
// commands; and a page saved with its pictures.
#include "browse/pages/BrowseTempFiles.h"
#include "browse/pages/MemoPlaceholders.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/explorer/VekExplorer.h"
#include "browse/memo/VekRichEdit.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "dao/DAO3x.h"
#include "platform/vcl/PictureCodec.h"
#include "support/reference/ReferenceProduct.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using reference::TRefDatabase;

namespace {

// Commands are links of kind 4 (taken away outside the application),
// players of kind 8.
class TLinkDatabase : public TRefDatabase
{
public:
    using TRefDatabase::TRefDatabase;
    bool IsLinkOfKind(const QString &Link, int Kind) override
    {
        KindsAsked.insert(Kind);
        if (Link != Link.toLower())
            return false;  // links are asked for in lower case
        return (Kind == 4 && Link.startsWith(QLatin1String("cmd:"))) ||
               (Kind == 8 && Link.startsWith(QLatin1String("play")));
    }
    QSet<int> KindsAsked;
};

// The application object of a product: running as the application or not.
class TRunningApp : public TOrbApp
{
public:
    explicit TRunningApp(bool Running) : FRunning(Running) {}
    bool RunningAsApplication() override { return FRunning; }

private:
    bool FRunning;
};

const char *const kPageTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<?data type="index"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8" indent="no"/>
<xsl:template match="/">
<html>
<head><title>Memos</title></head>
<body>
<div>*rtf:Contents:Notes:1*</div>
<div>*rtf:Contents:Notes:2*</div>
<p>##cmd:count:video## videos, ##cmd:count:video,format=dvd## on DVD</p>
<p><a href="cmd:delete">Delete</a> or <a href="record.xsl?id=1">Alien</a></p>
</body>
</html>
</xsl:template>
</xsl:stylesheet>
)";

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Jpeg(Qt::GlobalColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    EncodePicture(image, "jpeg", data);
    return data;
}

class PageProcessing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TLinkDatabase>(Dir.path());
        Db->LoadSampleCollection();
        Templates = Dir.filePath(QStringLiteral("templates/"));
        Db->Templates.TemplateList.Folder = Templates;
        WriteFile(Templates + QStringLiteral("page.xsl"), kPageTemplate);
        WriteFile(Templates + QStringLiteral("images/cover.jpg"), Jpeg(Qt::green));
        RecordsetList.Clear();
        Explorer = std::make_unique<TVekExplorer>();
    }
    void TearDown() override { Explorer.reset(); }

    // A memo of the rich-text editor (with a picture), stored compressed
    // in a title's notes.
    void StoreMemo(int contentsID)
    {
        TVekRichEdit edit;
        edit.textCursor().insertText(QStringLiteral("Hello memo "));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString file = Dir.filePath(QStringLiteral("memo.png"));
        picture.save(file, "png");
        edit.InsertPictureFile(file);
        QByteArray memo;
        edit.GetData(memo);
        std::unique_ptr<DAORecordset> rs = Db->Database->OpenRecordset(
            QStringLiteral("SELECT * FROM Contents WHERE ContentsID = %1").arg(contentsID),
            Variant(int32_t(dao::dbOpenDynaset)));
        rs->Edit();
        rs->Fields()->GetItem(QStringLiteral("Notes"))->AppendChunk(Variant(qCompress(memo).mid(4)));
        rs->Update();
    }

    QTemporaryDir Dir;
    QString Templates;
    std::unique_ptr<TLinkDatabase> Db;
    std::unique_ptr<TVekExplorer> Explorer;
};

}  // namespace

TEST_F(PageProcessing, LinkFiltersWorkOnTheParsedPage)
{
    struct Case {
        const char *page;
        const char *commandsRemoved;
        const char *templateLinksRemoved;
    } cases[] = {
        {"<a href=\"cmd:edit\">Edit</a>", "Edit", "<a href=\"cmd:edit\">Edit</a>"},
        {"<A HREF='CMD:Edit' class=x>E</A>!", "E!", "<A HREF='CMD:Edit' class=x>E</A>!"},
        {"<a href=cmd:edit>E</a>", "E", "<a href=cmd:edit>E</a>"},
        {"<a href=\"cmd%3Aedit\">E</a>", "E", "<a href=\"cmd%3Aedit\">E</a>"},
        {"<a href=\"&#99;md:edit\">E</a>", "E", "<a href=\"&#99;md:edit\">E</a>"},
        {"<p><a title=\"x\" href=\"cmd:x\"><img src=\"a.png\"> pic</a>after</p>", "<p>after</p>",
         "<p><a title=\"x\" href=\"cmd:x\"><img src=\"a.png\"> pic</a>after</p>"},
        {"<map><area shape=rect href=\"cmd:x\"></map>", "<map></map>", "<map><area shape=rect href=\"cmd:x\"></map>"},
        {"<p><a href=\"cmd:x\">open</p>", "<p>open</p>", "<p><a href=\"cmd:x\">open</p>"},
        {"<a href=\"list.xsl?x=1\">L</a> <a href='?ORDERBY=title'>O</a> <a href=\"http://a.example\">W</a>",
         "<a href=\"list.xsl?x=1\">L</a> <a href='?ORDERBY=title'>O</a> <a href=\"http://a.example\">W</a>",
         "L O <a href=\"http://a.example\">W</a>"},
        {"<a name=\"top\">Top</a> text", "<a name=\"top\">Top</a> text", "<a name=\"top\">Top</a> text"},
    };
    for (const Case &c : cases) {
        QString page = QString::fromUtf8(c.page);
        RemoveLinksOfKind(page, 4);
        EXPECT_EQ(page.toStdString(), c.commandsRemoved) << c.page;
        page = QString::fromUtf8(c.page);
        RemoveTemplateLinks(page);
        EXPECT_EQ(page.toStdString(), c.templateLinksRemoved) << c.page;
    }
}

TEST_F(PageProcessing, NewPagesGetMemosCountsAndTheLinkFilter)
{
    StoreMemo(1);
    Db->Execute(QStringLiteral("UPDATE Contents SET Notes_PlainText = 'Only plain <notes>' WHERE ContentsID = 2"));
    Explorer->GenerateDocument(Templates + QStringLiteral("page.xsl"));
    const TURLHistoryItem *entry = Explorer->URLHistory().Current();
    ASSERT_EQ(entry->PageType, eptIndex) << entry->Doc.toStdString();
    const QString doc = entry->Doc;
    EXPECT_TRUE(doc.contains(QStringLiteral("Hello memo"))) << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("Only plain &lt;notes&gt;"))) << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("<p>4 videos, 1 on DVD</p>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<p>Delete or <a href=\"record.xsl?id=1\">Alien</a></p>")));
    // The memos' style sheets went into the head.
    const qsizetype style = doc.indexOf(QStringLiteral("<style type=\"text/css\">"));
    EXPECT_GE(style, 0);
    EXPECT_LT(style, doc.indexOf(QStringLiteral("</head>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("span.vek")));

    // The memo's picture is the page's temporary file, gone with the page.
    ASSERT_EQ(entry->ImageFiles.size(), 1) << doc.toStdString();
    const QString picture = entry->ImageFiles.first();
    EXPECT_TRUE(QFileInfo(picture).isFile());
    EXPECT_TRUE(doc.contains(picture));
    Explorer->ClearHistory();
    EXPECT_FALSE(QFileInfo::exists(picture));

    // A placeholder that names no record leaves the whole text as it was.
    const QString text = QStringLiteral("a *rtf:video:notes:abc* b *rtf:Contents:Notes:1*");
    QStringList files;
    EXPECT_EQ(ReplaceMemoPlaceholders(text, false, &files), text);
    EXPECT_TRUE(files.isEmpty());
}

// A memo kept in a sub-table is read from the sub-table's row of the
// record ("*rtf:" reads the field's own recordset), wherever that
// recordset stood before.
TEST_F(PageProcessing, ASubtableMemoIsReadFromTheRecordsOwnRow)
{
    Db->CloseRecordsets();
    Db->Execute(QStringLiteral("ALTER TABLE VideoCustom ADD COLUMN Story LONGBINARY"));
    Db->Execute(QStringLiteral("ALTER TABLE VideoCustom ADD COLUMN Story_PlainText MEMO"));
    Db->Execute(QStringLiteral("CREATE UNIQUE INDEX VideoID ON VideoCustom (VideoID)"));
    Db->Execute(QStringLiteral("UPDATE VideoCustom SET Story_PlainText = 'First story' WHERE VideoID = 1"));
    Db->Execute(QStringLiteral("INSERT INTO VideoCustom (VideoID, Story_PlainText) VALUES (2, 'Second story')"));
    Db->Tables.GetItem(QStringLiteral("VideoCustom"))->IndexID = QStringLiteral("VideoID");
    Db->OpenRecordsets();
    TDBField *story = Db->Tables.GetItem(QStringLiteral("Video"))->Fields.Add(QStringLiteral("Story"));
    story->FldType = 11;
    story->Subtable = QStringLiteral("VideoCustom");

    ASSERT_TRUE(Db->LocateRecord(1, QStringLiteral("VideoCustom")));
    QStringList files;
    const QString page = ReplaceMemoPlaceholders(
        QStringLiteral("<p>*rtf:Video:Story:2*</p><p>*rtf:Video:Story:3*</p>"), false, &files);
    EXPECT_TRUE(page.contains(QStringLiteral("Second story"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("First story"))) << "video 3 has no row of its own";
    EXPECT_FALSE(page.contains(QStringLiteral("*rtf:"))) << page.toStdString();
}

// Which links a new page loses depends on how the program runs.
TEST_F(PageProcessing, TheLinkKindTakenAway)
{
    struct Case {
        bool app, running, removeCommands, guest;
        int kind;  // -1: none
    } cases[] = {
        {false, false, false, false, 4},
        {true, false, true, true, 4},
        {true, true, true, true, 0},
        {true, true, false, true, 2},
        {true, true, false, false, -1},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TRunningApp> app = c.app ? std::make_unique<TRunningApp>(c.running) : nullptr;
        if (app)
            app->RemoveExplorerCmd = c.removeCommands;
        Db->GuestReadOnly = c.guest;
        Db->KindsAsked.clear();
        QString page = QStringLiteral("<a href=\"x\">x</a>");
        Explorer->ProcessPage(page);
        EXPECT_EQ(Db->KindsAsked, c.kind < 0 ? QSet<int>() : QSet<int>({c.kind})) << c.kind;
    }
}

// Only files this program made in its temporary folder are ever deleted
// with a page, whatever its list of pictures names.
TEST_F(PageProcessing, APageDeletesOnlyItsOwnTemporaryFiles)
{
    const QString own = MakeTempFileName(QStringLiteral(".jpg"));
    ASSERT_FALSE(own.isEmpty());
    const QString outside = Dir.filePath(QStringLiteral("VEKkeep.jpg"));
    WriteFile(outside, "keep");
    const QString folder = QDir(DefaultTempFolder()).filePath(QStringLiteral("VEKfolder%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    const QString link = QDir(DefaultTempFolder()).filePath(QStringLiteral("VEKlink%1.jpg").arg(QCoreApplication::applicationPid()));
    QFile::link(outside, link);
    const QString notOurs = QDir(DefaultTempFolder()).filePath(QStringLiteral("other%1.jpg").arg(QCoreApplication::applicationPid()));
    WriteFile(notOurs, "x");
    {
        TURLHistory history;
        TURLHistoryItem *item = history.Add(eptIndex, QString(), QString(), QString(), -1, QString(), 0, nullptr);
        item->ImageFiles << own << outside << folder << link << notOurs << QString()
                         << QDir(DefaultTempFolder()).filePath(QStringLiteral("../VEKx.jpg"));
    }
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo(outside).isFile());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(notOurs).isFile());
    QDir().rmdir(folder);
    QFile::remove(link);
    QFile::remove(notOurs);
}

TEST_F(PageProcessing, SavedPagesKeepTheirPicturesBesideThem)
{
    // Title 1's pictures: 1 a JPEG, 2 a BMP.
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bmp;
    EncodePicture(red, "bmp", bmp);
    const QByteArray jpeg = Jpeg(Qt::yellow);
    Db->Execute(QStringLiteral("INSERT INTO ContentsImage (ContentsID, [Index], ImageType) VALUES (1, 1, 2)"));
    Db->Execute(QStringLiteral("INSERT INTO ContentsImage (ContentsID, [Index], ImageType) VALUES (1, 2, 0)"));
    DAORecordset *rs = Db->Tables.GetItem(QStringLiteral("ContentsImage"))->Recordset;
    for (int n : {1, 2}) {
        rs->Seek2(QStringLiteral("="), Variant(int32_t(1)), Variant(int32_t(n)));
        rs->Edit();
        rs->Fields()->GetItem(QStringLiteral("Image"))->AppendChunk(Variant(n == 1 ? jpeg : bmp));
        rs->Update();
    }
    Db->PageImages = {Jpeg(Qt::blue), Jpeg(Qt::red)};

    const QString saved = Dir.filePath(QStringLiteral("saved"));
    WriteFile(saved + QStringLiteral("/cover.jpg"), "taken");
    // A page image takes the number and the extension of the record picture
    // shown before it (also when that one was shown before): none before the
    // first.
    const QString html = QStringLiteral(
        "<p><img src=\"*IMAGELIST:1\"><img src='*I:Contents,1,2'><img src=\"*I:Contents,1,1\">"
        "<img src=\"*I:Contents,1,10\"><img src='*I:Contents,1,2'><img src=\"*IMAGELIST:0\" width=40><img src=\"*PR:Contents,PersonalRating,1\" alt=\"*PR:\">"
        "<img src=\"*PR:Contents,PersonalRating,1\"><img src=\"images/cover.jpg\"><img src=\"images%2Fcover.jpg\">"
        "<img src=\"../../../etc/passwd\"><img src=\"/etc/hosts\"><img src=\"%1\">"
        "<img src=\"*VI:Video,1,../../x\"></p>")
                             .arg(Dir.filePath(QStringLiteral("reference.mdb")));
    const QString result = Explorer->PrepareHTMLForSave(html, saved + QStringLiteral("/page.html"));
    EXPECT_EQ(result.toStdString(),
              QStringLiteral("<p><img src=\"page_0\"><img src=\"page_2.bmp\"><img src=\"page.jpg\">"
                             "<img src=\"*I:Contents,1,10\"><img src=\"page_2.bmp\"><img src=\"page_2_1.bmp\" width=\"40\"><img src=\"page_pr1.gif\" alt=\"*PR:\">"
                             "<img src=\"page_pr1.gif\"><img src=\"cover_1.jpg\"><img src=\"cover_2.jpg\">"
                             "<img src=\"../../../etc/passwd\"><img src=\"/etc/hosts\"><img src=\"%1\">"
                             "<img src=\"*VI:Video,1,../../x\"></p>")
                  .arg(Dir.filePath(QStringLiteral("reference.mdb")))
                  .toStdString());
    QStringList files = QDir(saved).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList({QStringLiteral("cover.jpg"), QStringLiteral("cover_1.jpg"),
                                  QStringLiteral("cover_2.jpg"), QStringLiteral("page.jpg"), QStringLiteral("page_0"),
                                  QStringLiteral("page_2.bmp"), QStringLiteral("page_2_1.bmp"),
                                  QStringLiteral("page_pr1.gif")}));
    QFile page(saved + QStringLiteral("/page.jpg"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), jpeg);
    QFile first(saved + QStringLiteral("/page_0"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), Db->PageImages[1]);
    QFile image(saved + QStringLiteral("/page_2_1.bmp"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll(), Db->PageImages[0]);
    QFile taken(saved + QStringLiteral("/cover.jpg"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("taken"));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("x.jpg"))));
}
