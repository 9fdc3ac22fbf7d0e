// The Movie Collector v7, DVD Profiler v2 and v3 importers, run headless
// into a fresh development database: one hand-written export per format
// that uses every mapped field, the real exports of the programs, bad
// input, and the mends (flags in any case, "Role" attributes, whole UTF-8
// characters in character names, a debug log that cannot be written).
#include "importers/ImporterTestSupport.h"

#include "core/VekCommonFiles.h"
#include "importers/F_DVDProfiler2.h"
#include "importers/F_DVDProfiler3.h"
#include "importers/F_MovieCollector.h"
#include "importers/ImporterHeadless.h"
#include "importers/shared/ImporterTable.h"
#include "importers/shared/ImportRoutines.h"
#include "importers/XmlImporterLaunchers.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/vcl/ButtonEdit.h"
#include "support/HostileXml.h"
#include "support/RealTestData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <sys/stat.h>

namespace {

const QString SuccessTail = QStringLiteral(" records imported successfully.\r\rYou can now open the database in Marquelle.");
const QString ErrorHead = QStringLiteral("An error occurred\r\r");

QString Testdata(const char *name) { return QStringLiteral(VEK_TESTDATA_DIR "/importers/") + QLatin1String(name); }
QString Real(const char *name) { return vektest::RealTestDataPath(QLatin1String(name)); }

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray JpegBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    return bytes;
}

using Row = std::map<QString, Variant>;

class XmlImportTest : public TargetDbTest
{
protected:
    // Every row of table (in the order written) with the named fields;
    // with ownerField, only the rows whose ownerField equals owner.
    std::vector<Row> Rows(const QString &table, const QStringList &fields, const QString &ownerField = QString(),
                          const Variant &owner = Variant())
    {
        std::vector<Row> rows;
        auto rs = FDb->OpenRecordset(table, Variant(int32_t(1)));
        if (rs->RecordCount() == 0)
            return rows;
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext()) {
            if (!ownerField.isEmpty() && rs->GetCollect(ownerField).ToInt() != owner.ToInt())
                continue;
            Row row;
            for (const QString &f : fields)
                row[f] = rs->GetCollect(f);
            rows.push_back(row);
        }
        return rows;
    }
    Row Only(const QString &table, const QStringList &fields, const QString &ownerField = QString(),
             const Variant &owner = Variant())
    {
        const std::vector<Row> rows = Rows(table, fields, ownerField, owner);
        EXPECT_EQ(1u, rows.size()) << table.toStdString();
        return rows.empty() ? Row() : rows.front();
    }
    // The text of a lookup row.
    QString Text(const QString &table, const Variant &id)
    {
        const QString field = table == QLatin1String("Person") ? QStringLiteral("Name") : table;
        return ImportRoutines::ReadLookupItem(*FDb, id.ToInt(), table, QStringLiteral("PrimaryKey"), field);
    }
    QStringList Texts(const QString &link, const QString &keyField, const QString &table, const QString &owner,
                      const Variant &ownerId)
    {
        QStringList texts;
        for (const Row &r : Rows(link, {keyField}, owner, ownerId))
            texts << Text(table, r.at(keyField));
        return texts;
    }
    QByteArray Blob(const QString &table, const QString &field, int row)
    {
        auto rs = FDb->OpenRecordset(table, Variant(int32_t(1)));
        rs->MoveFirst();
        for (int i = 0; i < row; ++i)
            rs->MoveNext();
        QByteArray bytes;
        ImportRoutines::BinaryFldToStream(bytes, *rs, field);
        return bytes;
    }
    QByteArray DebugLog() { return ReadAll(GetDocumentsFolder() + QStringLiteral("vek_debug.txt")); }
    // The rows of the title whose Contents.Title is title.
    Variant ContentsIdOf(const QString &title)
    {
        for (const Row &r : Rows(QStringLiteral("Contents"), {"ContentsID", "Title"}))
            if (r.at("Title").ToString() == title)
                return r.at("ContentsID");
        ADD_FAILURE() << "no title " << title.toStdString();
        return Variant();
    }
    Variant VideoIdOf(const Variant &contentsId)
    {
        for (const Row &r : Rows(QStringLiteral("Contents"), {"ContentsID", "VideoID"}))
            if (r.at("ContentsID").ToInt() == contentsId.ToInt())
                return r.at("VideoID");
        return Variant();
    }

    // Runs a shown dialog whose path edits are filled; notes whether it
    // stayed open.
    THeadlessRun Run(TImporterDialog &dlg)
    {
        THeadlessRun run = RunImportHeadless(dlg, *FDb);
        FStillOpen = dlg.isVisible();
        return run;
    }
    THeadlessRun RunDp3(const QString &xml, const QString &folder = QString())
    {
        TfrmDVDProfiler3 dlg;
        dlg.show();
        dlg.txtXML->setText(xml);
        dlg.txtDBFolder->setText(folder);
        return Run(dlg);
    }
    THeadlessRun RunDp2(const QString &xml, const QString &folder = QString())
    {
        TfrmDVDProfiler2 dlg;
        dlg.show();
        dlg.txtXML->setText(xml);
        dlg.txtDVDProfiler->setText(folder);
        return Run(dlg);
    }
    THeadlessRun RunMc(const QString &xml)
    {
        TfrmMovieCollector dlg;
        dlg.show();
        dlg.txtXML->setText(xml);
        return Run(dlg);
    }

    bool FStillOpen = false;
};

const QString Char49 = QStringLiteral("Lt. Hiram Coffey, leader of the Navy SEAL team on");

} // namespace

// ------------------------------------------------------------ DVD Profiler v3

TEST_F(XmlImportTest, DvdProfiler3MapsEveryField)
{
    const QString covers = Path(QStringLiteral("covers"));
    QDir().mkpath(covers);
    WriteFile(QStringLiteral("covers/123.4f.jpg"), JpegBytes(300, 450));

    const THeadlessRun run = RunDp3(Testdata("dvdprofiler3_all_fields.xml"), covers);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    // The wrapped DVD is no record; the second title has no cover.
    EXPECT_EQ(SuccessWithMissingCovers(2, 1, covers + QLatin1Char('/')), run.Report().Text);
    EXPECT_EQ(QStringLiteral("DVD Profiler v3.0 (2)"), run.Report().Caption);
    EXPECT_EQ(64, run.Report().Flags);
    EXPECT_FALSE(FStillOpen);
    ReopenDb();

    const Variant cid = ContentsIdOf(QStringLiteral("The Abyss"));
    const Variant vid = VideoIdOf(cid);
    const Row v = Only("Video", {"Title", "TitleSort", "Barcode", "ReferenceNo", "FormatID", "StatusID", "RegionID",
                                 "ReleaseYear", "Length", "Price", "DateAcquired", "AcquiredFromID", "VideoStandardID",
                                 "NumberOfSegments", "LastModified", "SpecialFeaturesDetails_PlainText",
                                 "HiddenFeatures_PlainText"},
                       "VideoID", vid);
    EXPECT_EQ(v.at("Title").ToString(), QStringLiteral("The Abyss (Special Edition)"));
    EXPECT_EQ(v.at("TitleSort").ToString(), QStringLiteral("Abyss, The"));
    EXPECT_EQ(v.at("Barcode").ToString(), QStringLiteral("0-24543-61792-3"));
    EXPECT_EQ(v.at("ReferenceNo").ToString(), QStringLiteral("42"));
    EXPECT_EQ(Text("Format", v.at("FormatID")), QStringLiteral("BluRay"));  // "true" in lower case
    EXPECT_EQ(Text("Status", v.at("StatusID")), QStringLiteral("Owned"));
    EXPECT_EQ(Text("Region", v.at("RegionID")), QStringLiteral("Region A"));
    EXPECT_EQ(v.at("ReleaseYear").ToString(), QStringLiteral("2009"));
    EXPECT_EQ(v.at("Length").ToInt(), 171 * 60);
    EXPECT_DOUBLE_EQ(v.at("Price").ToDouble(), 1299.5);
    EXPECT_EQ(v.at("DateAcquired").ToString(), QStringLiteral("20100314"));
    EXPECT_EQ(Text("AcquiredFrom", v.at("AcquiredFromID")), QStringLiteral("Amazon"));
    EXPECT_EQ(Text("VideoStandard", v.at("VideoStandardID")), QStringLiteral("NTSC"));
    EXPECT_EQ(v.at("NumberOfSegments").ToInt(), 1);
    EXPECT_FALSE(v.at("LastModified").IsNull());
    EXPECT_EQ(v.at("SpecialFeaturesDetails_PlainText").ToString(), QStringLiteral("Isolated score"));
    EXPECT_EQ(v.at("HiddenFeatures_PlainText").ToString(), QStringLiteral("Press left on the main menu."));

    const Row c = Only("Contents", {"Title", "TitleSort", "ProductionYear", "Length", "PersonalRatingID",
                                    "AspectRatioID", "Letterbox", "PanAndScan", "FullFrame", "Widescreen",
                                    "PrimaryGenreID", "Synopsis_PlainText", "Notes_PlainText", "Index"},
                       "ContentsID", cid);
    EXPECT_EQ(c.at("TitleSort").ToString(), QStringLiteral("Abyss, The"));
    EXPECT_EQ(c.at("ProductionYear").ToString(), QStringLiteral("1989"));
    EXPECT_EQ(c.at("Length").ToInt(), 171 * 60);
    EXPECT_EQ(Text("PersonalRating", c.at("PersonalRatingID")), QStringLiteral("F:9 V:8 A:7 E:6"));
    EXPECT_EQ(Text("AspectRatio", c.at("AspectRatioID")), QStringLiteral("2.35"));
    EXPECT_TRUE(c.at("Letterbox").ToBool());
    EXPECT_TRUE(c.at("Widescreen").ToBool());  // "true"
    EXPECT_TRUE(UnsetYesNo(c.at("PanAndScan")));
    EXPECT_TRUE(UnsetYesNo(c.at("FullFrame")));
    EXPECT_EQ(Text("Genre", c.at("PrimaryGenreID")), QStringLiteral("Science-Fiction"));
    EXPECT_EQ(c.at("Synopsis_PlainText").ToString(),
              QStringLiteral("A civilian oil rig crew is recruited to search for a lost nuclear submarine."));
    EXPECT_EQ(c.at("Notes_PlainText").ToString(), QStringLiteral("Signed by the director."));
    EXPECT_EQ(ToAnsi(c.at("Notes_PlainText").ToString()), Blob("Contents", "Notes", 0));

    const Row m = Only("Media", {"Title", "Length"}, "VideoID", vid);
    EXPECT_EQ(m.at("Title").ToString(), QStringLiteral("The Abyss"));
    EXPECT_EQ(m.at("Length").ToInt(), 171 * 60);
    EXPECT_EQ(Text("VideoCustom05", Only("VideoCustom", {"Custom05ID"}, "VideoID", vid).at("Custom05ID")),
              QStringLiteral("Keep Case"));

    EXPECT_EQ(Texts("GenreLink", "GenreID", "Genre", "ContentsID", cid),
              QStringList({"Science-Fiction", "Thriller"}));
    EXPECT_EQ(Texts("CertificationLink", "CertificationID", "Certification", "ContentsID", cid), QStringList{"PG-13"});
    EXPECT_EQ(Texts("SpecialFeatureLink", "SpecialFeatureID", "SpecialFeature", "VideoID", vid),
              QStringList({"Scene Access", "Commentary", "Outtakes", "THX Certified"}));
    EXPECT_EQ(Texts("AudioLink", "AudioID", "Audio", "ContentsID", cid),
              QStringList({"English: DTS-HD Master Audio", "Commentary: Dolby Digital"}));
    EXPECT_EQ(Texts("StudioLink", "StudioID", "Studio", "ContentsID", cid),
              QStringList({"20th Century Fox", "Lightstorm"}));
    EXPECT_EQ(Texts("SubtitleLanguageLink", "LanguageID", "Language", "ContentsID", cid),
              QStringList({"English", QString::fromUtf8("Fran\xc3\xa7" "ais")}));

    const std::vector<Row> credits =
        Rows("CreditsLink", {"PersonID", "RoleType", "Character", "RoleID"}, "ContentsID", cid);
    ASSERT_EQ(credits.size(), 9u);
    const int roleTypes[] = {1, 1, 1, 1, 1, 1, 2, 3, 3};
    for (size_t i = 0; i < credits.size(); ++i)
        EXPECT_EQ(credits[i].at("RoleType").ToInt(), roleTypes[i]) << i;
    EXPECT_EQ(Text("Person", credits[0].at("PersonID")), QStringLiteral("Ed Harris"));
    EXPECT_EQ(credits[0].at("Character").ToString(), QStringLiteral("Bud Brigman"));
    EXPECT_EQ(Text("Person", credits[1].at("PersonID")), QStringLiteral("Mary Elizabeth Mastrantonio"));
    EXPECT_EQ(credits[2].at("Character").ToString(), Char49);  // no half of the é
    EXPECT_EQ(Text("Person", credits[6].at("PersonID")), QStringLiteral("Kimberly Scott"));
    EXPECT_EQ(Text("Person", credits[8].at("PersonID")), QStringLiteral("Gale Anne Hurd"));
    EXPECT_EQ(Text("CrewRole", credits[7].at("RoleID")), QStringLiteral("Director"));
    EXPECT_TRUE(credits[7].at("Character").IsNull());

    const Row image = Only("VideoImage", {"VideoID", "Index", "ImageType", "ImageExternal"});
    EXPECT_EQ(image.at("VideoID").ToInt(), vid.ToInt());
    EXPECT_EQ(image.at("Index").ToInt(), 1);
    EXPECT_EQ(image.at("ImageType").ToInt(), 2);
    EXPECT_EQ(Blob("VideoImage", "Image", 0), ReadAll(covers + QStringLiteral("/123.4f.jpg")));
    QImage thumb;
    ASSERT_TRUE(thumb.loadFromData(Blob("VideoImage", "ImageThumbnail", 0), "JPEG"));
    EXPECT_EQ(thumb.size(), QSize(100, 150));

    EXPECT_EQ(DebugLog(), "\xEF\xBB\xBF" + QStringLiteral("Missing back cover: %1/123.4b.jpg\r\n"
                                                         "Missing front cover: %1/124f.jpg\r\n"
                                                         "Missing back cover: %1/124b.jpg\r\n")
                                                  .arg(covers)
                                                  .toUtf8());

    // The bare second title.
    const Variant cid2 = ContentsIdOf(QStringLiteral("Plain Disc"));
    const Variant vid2 = VideoIdOf(cid2);
    const Row v2 = Only("Video", {"Title", "TitleSort", "FormatID", "Price", "DateAcquired", "RegionID", "Length",
                                  "StatusID"},
                        "VideoID", vid2);
    EXPECT_EQ(v2.at("Title").ToString(), QStringLiteral("Plain Disc"));
    EXPECT_EQ(v2.at("TitleSort").ToString(), QString());  // no sort form is made
    EXPECT_EQ(Text("Format", v2.at("FormatID")), QStringLiteral("DVD"));
    EXPECT_TRUE(v2.at("Price").IsNull());
    EXPECT_TRUE(v2.at("RegionID").IsNull());
    EXPECT_EQ(v2.at("StatusID").ToInt(), -1);
    EXPECT_EQ(v2.at("DateAcquired").ToString(), QString());
    EXPECT_EQ(v2.at("Length").ToInt(), 0);
    EXPECT_EQ(Text("PersonalRating", Only("Contents", {"PersonalRatingID"}, "ContentsID", cid2).at("PersonalRatingID")),
              QStringLiteral("F: V: A: E:"));
    EXPECT_TRUE(Rows("GenreLink", {"GenreID"}, "ContentsID", cid2).empty());
}

TEST_F(XmlImportTest, DvdProfiler3WithoutFolderLooksForNoCover)
{
    const THeadlessRun run = RunDp3(Testdata("dvdprofiler3_all_fields.xml"), QStringLiteral("   "));
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(CountRows(QStringLiteral("VideoImage")), 0);
    EXPECT_TRUE(DebugLog().isEmpty());
}

TEST_F(XmlImportTest, DebugLogThatCannotBeWrittenKeepsTheImport)
{
    FFolders->Set(CSIDL_PERSONAL, QString());  // no Documents folder: every log line fails
    const QString covers = Path(QStringLiteral("covers"));
    QDir().mkpath(covers);
    const THeadlessRun run = RunDp3(Testdata("dvdprofiler3_all_fields.xml"), covers);
    EXPECT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(SuccessWithMissingCovers(2, 2, covers + QLatin1Char('/')), run.Report().Text);
    ReopenDb();
    EXPECT_EQ(CountRows(QStringLiteral("Video")), 2);
}

// ------------------------------------------------------------ DVD Profiler v2

TEST_F(XmlImportTest, DvdProfiler2MapsEveryField)
{
    const QString folder = Path(QStringLiteral("DVD Profiler"));
    QDir().mkpath(folder + QStringLiteral("/IMAGES"));
    WriteFile(QStringLiteral("DVD Profiler/IMAGES/123b.jpg"), JpegBytes(200, 300));

    const THeadlessRun run = RunDp2(Testdata("dvdprofiler2_all_fields.xml"), folder);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    // Records at any depth; the second title has no cover.
    EXPECT_EQ(SuccessWithMissingCovers(2, 1, folder + QStringLiteral("/IMAGES/")), run.Report().Text);
    EXPECT_EQ(QStringLiteral("DVD Profiler v2.4 (2)"), run.Report().Caption);
    ReopenDb();

    const Variant cid = ContentsIdOf(QStringLiteral("Alien"));
    const Variant vid = VideoIdOf(cid);
    const Row v = Only("Video", {"Title", "TitleSort", "Barcode", "ReferenceNo", "FormatID", "StatusID", "RegionID",
                                 "ReleaseYear", "Length", "Price", "DateAcquired", "AcquiredFromID", "VideoStandardID",
                                 "SpecialFeaturesDetails_PlainText", "HiddenFeatures_PlainText"},
                       "VideoID", vid);
    EXPECT_EQ(v.at("Title").ToString(), QStringLiteral("Alien (Director's Cut)"));
    EXPECT_EQ(v.at("TitleSort").ToString(), QStringLiteral("Alien"));
    EXPECT_EQ(v.at("Barcode").ToString(), QStringLiteral("123"));  // the ID in version 2
    EXPECT_TRUE(v.at("FormatID").IsNull());
    EXPECT_EQ(Text("Region", v.at("RegionID")), QStringLiteral("Region 2"));
    EXPECT_EQ(v.at("ReleaseYear").ToString(), QStringLiteral("2003"));
    EXPECT_DOUBLE_EQ(v.at("Price").ToDouble(), 12.99);
    EXPECT_EQ(v.at("DateAcquired").ToString(), QStringLiteral("20040506"));
    EXPECT_EQ(Text("AcquiredFrom", v.at("AcquiredFromID")), QStringLiteral("Virgin Megastore"));
    EXPECT_EQ(Text("VideoStandard", v.at("VideoStandardID")), QStringLiteral("PAL"));
    EXPECT_EQ(v.at("SpecialFeaturesDetails_PlainText").ToString(), QStringLiteral("Storyboards"));
    EXPECT_EQ(v.at("HiddenFeatures_PlainText").ToString(), QStringLiteral("Hidden trailer."));

    const Row c = Only("Contents", {"ProductionYear", "PersonalRatingID", "Letterbox", "PanAndScan", "FullFrame",
                                    "Widescreen", "PrimaryGenreID", "Synopsis_PlainText", "Notes_PlainText"},
                       "ContentsID", cid);
    EXPECT_EQ(c.at("ProductionYear").ToString(), QStringLiteral("19791"));  // not cut in version 2
    EXPECT_EQ(Text("PersonalRating", c.at("PersonalRatingID")), QStringLiteral("F:5 V:4 A:3 E:2"));
    for (const char *flag : {"Letterbox", "PanAndScan", "FullFrame", "Widescreen"})
        EXPECT_TRUE(c.at(QLatin1String(flag)).ToBool()) << flag;
    EXPECT_EQ(Text("Genre", c.at("PrimaryGenreID")), QStringLiteral("Horror"));
    EXPECT_EQ(c.at("Notes_PlainText").ToString(), QStringLiteral("Two-disc set."));

    EXPECT_EQ(Texts("SpecialFeatureLink", "SpecialFeatureID", "SpecialFeature", "VideoID", vid),
              QStringList({"Scene Access", "Feature Trailer", "Photo Gallery", "Deleted Scenes", "Making Of",
                           "Production Notes", "Game", "DVDROM Content", "Multi Angle", "Music Videos",
                           "Close Captioned", "THX Certified"}));
    EXPECT_EQ(Texts("AudioLink", "AudioID", "Audio", "ContentsID", cid), QStringList{"English: 5.1: Dolby Digital"});
    EXPECT_EQ(Texts("SubtitleLanguageLink", "LanguageID", "Language", "ContentsID", cid), QStringList{"Deutsch"});
    EXPECT_EQ(Texts("CertificationLink", "CertificationID", "Certification", "ContentsID", cid), QStringList{"R"});
    EXPECT_EQ(Texts("CreditsLink", "PersonID", "Person", "ContentsID", cid),
              QStringList({"Sigourney Weaver", "Tom Skerritt", "Bolaji Badejo", "Ridley Scott"}));
    const std::vector<Row> credits = Rows("CreditsLink", {"Character", "RoleID"}, "ContentsID", cid);
    EXPECT_EQ(credits[1].at("Character").ToString(), Char49);
    EXPECT_EQ(Text("CrewRole", credits[3].at("RoleID")), QStringLiteral("Director"));

    // The back cover only; nothing is logged in version 2.
    const Row image = Only("VideoImage", {"VideoID", "Index", "ImageType"});
    EXPECT_EQ(image.at("Index").ToInt(), 2);
    EXPECT_EQ(image.at("ImageType").ToInt(), 2);
    EXPECT_TRUE(DebugLog().isEmpty());
}

// ------------------------------------------------------------ Movie Collector

TEST_F(XmlImportTest, MovieCollectorMapsEveryField)
{
    const QString covers = Path(QStringLiteral("covers"));
    QDir().mkpath(covers);
    WriteFile(QStringLiteral("covers/alien_front.JPG"), JpegBytes(150, 150));
    WriteFile(QStringLiteral("covers/alien_back.png"), QByteArrayLiteral("kept outside"));
    WriteFile(QStringLiteral("covers/matrix.gif"), QByteArrayLiteral("GIF89a"));
    QByteArray xml = ReadAll(Testdata("moviecollector_all_fields.xml"));
    xml.replace("@COVERS@", covers.toUtf8());
    const QString source = WriteFile(QStringLiteral("movies.xml"), xml);

    const THeadlessRun run = RunMc(source);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(QStringLiteral("2") + SuccessTail, run.Report().Text);
    EXPECT_EQ(QStringLiteral("Movie Collector v7 (2)"), run.Report().Caption);
    ReopenDb();

    const Variant cid = ContentsIdOf(QStringLiteral("Alien (Director's Cut)"));
    const Variant vid = VideoIdOf(cid);
    const Row v = Only("Video", {"Title", "TitleSort", "NumberOfSegments", "ReferenceNo", "FormatID", "StatusID",
                                 "Price", "Value", "AcquiredFromID", "OwnerID", "DateAcquired", "ReleaseYear",
                                 "Barcode", "SpecialFeaturesDetails_PlainText", "LocationID", "TapeNo", "Length",
                                 "LastModified", "RegionID"},
                       "VideoID", vid);
    EXPECT_EQ(v.at("Title").ToString(), QStringLiteral("Alien (Director's Cut) (Special Edition)"));
    EXPECT_EQ(v.at("TitleSort").ToString(), QStringLiteral("Alien"));
    EXPECT_EQ(v.at("NumberOfSegments").ToInt(), 1);
    EXPECT_EQ(v.at("ReferenceNo").ToString(), QStringLiteral("107"));
    EXPECT_EQ(Text("Format", v.at("FormatID")), QStringLiteral("DVD"));
    EXPECT_EQ(Text("Status", v.at("StatusID")), QStringLiteral("In Collection"));
    EXPECT_DOUBLE_EQ(v.at("Price").ToDouble(), 44.55);
    EXPECT_GT(v.at("Value").ToDouble(), 0);
    EXPECT_EQ(Text("AcquiredFrom", v.at("AcquiredFromID")), QStringLiteral("Amazon"));
    EXPECT_EQ(Text("Owner", v.at("OwnerID")), QStringLiteral("Jean Luc Picard"));
    EXPECT_EQ(v.at("DateAcquired").ToString(), QStringLiteral("20070305"));
    EXPECT_EQ(v.at("ReleaseYear").ToString(), QStringLiteral("2003"));
    EXPECT_EQ(v.at("Barcode").ToString(), QStringLiteral("024543000976"));
    EXPECT_EQ(v.at("SpecialFeaturesDetails_PlainText").ToString(), QStringLiteral("Commentary and more"));
    EXPECT_EQ(Text("Location", v.at("LocationID")), QStringLiteral("Shelf A"));
    EXPECT_EQ(v.at("TapeNo").ToInt(), 3);
    EXPECT_EQ(v.at("Length").ToInt(), 7020);
    EXPECT_FALSE(v.at("LastModified").IsNull());
    EXPECT_EQ(Text("Region", v.at("RegionID")), QStringLiteral("Region 1"));

    const Row c = Only("Contents", {"TitleSort", "IMDbID", "CountryID", "SeriesID", "Synopsis_PlainText",
                                    "Notes_PlainText", "PersonalRatingID", "LastViewed", "ViewCount", "ProductionYear",
                                    "CounterStart", "Length", "ColorID", "OriginalTitle", "PrimaryGenreID",
                                    "AspectRatioID", "LastModified"},
                       "ContentsID", cid);
    EXPECT_EQ(c.at("IMDbID").ToString(), QStringLiteral("0078748"));
    EXPECT_EQ(Text("Country", c.at("CountryID")), QStringLiteral("USA"));
    EXPECT_EQ(Text("Series", c.at("SeriesID")), QStringLiteral("Alien Quadrilogy"));
    const QString synopsis = QString::fromUtf8("In space no one can hear you scream.\r\nCrew & cat\r\n\xce\xa9 survive");
    EXPECT_EQ(c.at("Synopsis_PlainText").ToString(), synopsis);  // all of Unicode
    EXPECT_EQ(Blob("Contents", "Synopsis", 0), ToAnsi(synopsis));  // the ANSI code page: "?" for the omega
    EXPECT_TRUE(Blob("Contents", "Synopsis", 0).contains("\r\n? survive"));
    EXPECT_EQ(c.at("Notes_PlainText").ToString(), QStringLiteral("Bought at the fair"));
    EXPECT_EQ(Text("PersonalRating", c.at("PersonalRatingID")), QStringLiteral("8"));
    EXPECT_EQ(c.at("LastViewed").ToString(), QStringLiteral("20191224"));
    EXPECT_EQ(c.at("ViewCount").ToInt(), 1);
    EXPECT_EQ(c.at("ProductionYear").ToString(), QStringLiteral("1979"));
    EXPECT_EQ(c.at("CounterStart").ToInt(), 15);
    EXPECT_EQ(c.at("Length").ToInt(), 7020);
    EXPECT_EQ(Text("Color", c.at("ColorID")), QStringLiteral("Color"));
    EXPECT_EQ(c.at("OriginalTitle").ToString(), QStringLiteral("Alien & Co"));
    EXPECT_EQ(Text("Genre", c.at("PrimaryGenreID")), QStringLiteral("Horror"));
    EXPECT_EQ(Text("AspectRatio", c.at("AspectRatioID")), QStringLiteral("Widescreen (2.35:1)"));
    EXPECT_EQ(Only("Media", {"Title"}, "VideoID", vid).at("Title").ToString(), QStringLiteral("Alien"));

    const Row vc = Only("VideoCustom", {"Custom05ID", "Custom06ID", "Custom07ID"}, "VideoID", vid);
    EXPECT_EQ(Text("VideoCustom05", vc.at("Custom05ID")), QStringLiteral("Mint"));
    EXPECT_EQ(Text("VideoCustom06", vc.at("Custom06ID")), QStringLiteral("Keep Case"));
    EXPECT_EQ(Text("VideoCustom07", vc.at("Custom07ID")), QStringLiteral("Binder 2"));
    const Row cc =
        Only("ContentsCustom", {"Custom01", "Custom02", "Custom04ID", "Custom05ID", "Custom06ID"}, "ContentsID", cid);
    EXPECT_EQ(cc.at("Custom01").ToString(), QStringLiteral("Shelf note"));
    EXPECT_EQ(cc.at("Custom02").ToString(), QStringLiteral("Shelf note"));
    EXPECT_EQ(Text("ContentsCustom04", cc.at("Custom04ID")), QStringLiteral("Gift"));
    EXPECT_EQ(Text("ContentsCustom05", cc.at("Custom05ID")), QStringLiteral("Box 4"));
    EXPECT_EQ(Text("ContentsCustom06", cc.at("Custom06ID")), QStringLiteral("Cinema"));

    EXPECT_EQ(Only("ViewHistory", {"Date"}, "ContentsID", cid).at("Date").ToString(), QStringLiteral("20191224"));
    EXPECT_EQ(Texts("CertificationLink", "CertificationID", "Certification", "ContentsID", cid), QStringList{"R"});
    EXPECT_EQ(Texts("DialogLanguageLink", "LanguageID", "Language", "ContentsID", cid), QStringList{"English"});
    EXPECT_EQ(Texts("GenreLink", "GenreID", "Genre", "ContentsID", cid), QStringList({"Horror", "Science Fiction"}));
    EXPECT_EQ(Texts("SubtitleLanguageLink", "LanguageID", "Language", "ContentsID", cid),
              QStringList({"English", QString::fromUtf8("Fran\xc3\xa7" "ais")}));
    EXPECT_EQ(Texts("SpecialFeatureLink", "SpecialFeatureID", "SpecialFeature", "VideoID", vid),
              QStringList{"Scene Selection"});
    EXPECT_EQ(Texts("AudioLink", "AudioID", "Audio", "ContentsID", cid), QStringList{"Dolby Digital 5.1 [English]"});
    EXPECT_EQ(Texts("StudioLink", "StudioID", "Studio", "ContentsID", cid),
              QStringList({"20th Century Fox", "Brandywine"}));
    const Row link = Only("WebLinks", {"URL", "Title"}, "ContentsID", cid);
    EXPECT_EQ(link.at("URL").ToString(), QStringLiteral("http://www.imdb.com/title/tt0078748"));
    EXPECT_EQ(link.at("Title").ToString(), QStringLiteral("IMDb & more"));

    const std::vector<Row> credits =
        Rows("CreditsLink", {"PersonID", "RoleType", "Character", "RoleID"}, "ContentsID", cid);
    ASSERT_EQ(credits.size(), 9u);
    const int roleTypes[] = {1, 1, 1, 1, 1, 1, 2, 3, 3};
    for (size_t i = 0; i < credits.size(); ++i)
        EXPECT_EQ(credits[i].at("RoleType").ToInt(), roleTypes[i]) << i;
    EXPECT_EQ(credits[1].at("Character").ToString(), Char49);
    EXPECT_EQ(Text("CrewRole", credits[8].at("RoleID")), QStringLiteral("Writer"));
    // Sort keys of the people: the export's sort name, else surname first.
    std::map<QString, QString> sortKeys;
    for (const Row &p : Rows("Person", {"Name", "SortBy"}))
        sortKeys[p.at("Name").ToString()] = p.at("SortBy").ToString();
    EXPECT_EQ(sortKeys[QStringLiteral("Harry Dean Stanton")], QStringLiteral("Stanton, Harry Dean"));
    EXPECT_EQ(sortKeys[QStringLiteral("Veronica Cartwright")], QStringLiteral("Cartwright, Veronica"));

    // Covers: the front from its file (".JPG" is a JPEG), the back kept as an
    // external picture; the second title's GIF is external, its missing back
    // cover writes no row.
    const std::vector<Row> images = Rows("VideoImage", {"VideoID", "Index", "ImageType", "ImageExternal", "ImageFilename"});
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].at("Index").ToInt(), 1);
    EXPECT_EQ(images[0].at("ImageType").ToInt(), 2);
    EXPECT_EQ(Blob("VideoImage", "Image", 0), ReadAll(covers + QStringLiteral("/alien_front.JPG")));
    EXPECT_EQ(images[1].at("Index").ToInt(), 2);
    EXPECT_EQ(images[1].at("ImageType").ToInt(), 99);
    EXPECT_TRUE(images[1].at("ImageExternal").ToBool());
    EXPECT_EQ(images[1].at("ImageFilename").ToString(), covers + QStringLiteral("/alien_back.png"));
    EXPECT_EQ(images[2].at("ImageType").ToInt(), 99);

    // The bare second title.
    const Variant cid2 = ContentsIdOf(QStringLiteral("Matrix"));
    const Row c2 = Only("Contents", {"TitleSort", "Length", "PrimaryGenreID", "LastViewed", "ViewCount"}, "ContentsID",
                        cid2);
    EXPECT_EQ(c2.at("TitleSort").ToString(), QStringLiteral(", The"));
    EXPECT_EQ(c2.at("Length").ToInt(), 0);
    EXPECT_TRUE(c2.at("PrimaryGenreID").IsNull());  // the first genre is empty
    EXPECT_TRUE(c2.at("LastViewed").IsNull());
    EXPECT_TRUE(c2.at("ViewCount").IsNull());
    EXPECT_EQ(Texts("GenreLink", "GenreID", "Genre", "ContentsID", cid2), QStringList{"Action"});
    EXPECT_TRUE(Rows("ViewHistory", {"Date"}, "ContentsID", cid2).empty());
    const std::vector<Row> subtitles = Rows("SubtitleLanguageLink", {"LanguageID"}, "ContentsID", cid2);
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].at("LanguageID").ToInt(), -1);
    const Variant vid2 = VideoIdOf(cid2);
    EXPECT_EQ(Text("VideoCustom07", Only("VideoCustom", {"Custom07ID"}, "VideoID", vid2).at("Custom07ID")),
              QStringLiteral("Shelf"));
    EXPECT_EQ(Only("Video", {"FormatID"}, "VideoID", vid2).at("FormatID").ToInt(), -1);
}

// ------------------------------------------------------------ Real exports

TEST_F(XmlImportTest, RealDvdProfiler3Exports)
{
    VEK_REQUIRE_REAL_TESTDATA("dvdprofiler-v3");
    struct Case {
        const char *File;
        int Titles;
    } cases[] = {
        {"dvdprofiler-v3/royw-dvdprofiler2xbmc_Collection.xml", 32},
        {"dvdprofiler-v3/ckatzorke-dvdprofilerapp_jaxp_test-collection.xml", 3},
        {"dvdprofiler-v3/ckatzorke-dvdprofilerapp_stax_test-collection.xml", 2},
    };
    int total = 0;
    for (const Case &c : cases) {
        const THeadlessRun run = RunDp3(Real(c.File));
        EXPECT_TRUE(run.Succeeded) << c.File << ": " << run.Report().Text.toStdString();
        EXPECT_EQ(QString::number(c.Titles) + SuccessTail, run.Report().Text) << c.File;
        total += c.Titles;
    }
    ReopenDb();
    EXPECT_EQ(CountRows(QStringLiteral("Video")), total);

    // The first profile of the older export, field by field.
    const Variant cid = ContentsIdOf(QStringLiteral("The Alamo Documentary"));
    const Variant vid = VideoIdOf(cid);
    const Row v = Only("Video", {"Barcode", "ReferenceNo", "FormatID", "StatusID", "RegionID", "Length",
                                 "VideoStandardID", "TitleSort", "DateAcquired"},
                       "VideoID", vid);
    EXPECT_EQ(v.at("Barcode").ToString(), QStringLiteral("018111-275491"));
    EXPECT_EQ(v.at("ReferenceNo").ToString(), QStringLiteral("629"));
    EXPECT_EQ(Text("Format", v.at("FormatID")), QStringLiteral("DVD"));
    EXPECT_EQ(Text("Status", v.at("StatusID")), QStringLiteral("Owned"));
    EXPECT_TRUE(v.at("RegionID").IsNull());  // <Regions/>
    EXPECT_EQ(v.at("Length").ToInt(), 127 * 60);
    EXPECT_EQ(Text("VideoStandard", v.at("VideoStandardID")), QStringLiteral("NTSC"));
    EXPECT_EQ(v.at("TitleSort").ToString(), QStringLiteral("Alamo Documentary"));
    const Row c = Only("Contents", {"ProductionYear", "FullFrame", "Letterbox", "PrimaryGenreID", "PersonalRatingID"},
                       "ContentsID", cid);
    EXPECT_EQ(c.at("ProductionYear").ToString(), QStringLiteral("2004"));
    EXPECT_TRUE(c.at("FullFrame").ToBool());
    EXPECT_TRUE(UnsetYesNo(c.at("Letterbox")));
    EXPECT_EQ(Text("Genre", c.at("PrimaryGenreID")), QStringLiteral("Documentary"));
    EXPECT_EQ(Texts("SpecialFeatureLink", "SpecialFeatureID", "SpecialFeature", "VideoID", vid),
              QStringList({"Scene Access", "Feature Trailer", "Making Of"}));
    EXPECT_EQ(Texts("AudioLink", "AudioID", "Audio", "ContentsID", cid), QStringList{"English: Dolby Digital Stereo"});
    EXPECT_EQ(Texts("CertificationLink", "CertificationID", "Certification", "ContentsID", cid), QStringList{"NR"});
    const std::vector<Row> credits = Rows("CreditsLink", {"PersonID", "RoleType", "Character"}, "ContentsID", cid);
    ASSERT_EQ(credits.size(), 15u);  // 7 actors, 8 credits
    EXPECT_EQ(Text("Person", credits[0].at("PersonID")), QStringLiteral("Frank T. Thompson"));
    EXPECT_EQ(credits[0].at("Character").ToString(), QStringLiteral("HIMSELF"));  // attribute "Role"
    EXPECT_EQ(credits[6].at("RoleType").ToInt(), 2);

    // The Blu-ray of the 3.5-era export writes its flags in lower case.
    const Variant cidBd = ContentsIdOf(QStringLiteral("Lock Up"));
    const Row bd = Only("Video", {"FormatID", "StatusID", "RegionID", "ReleaseYear"}, "VideoID", VideoIdOf(cidBd));
    EXPECT_EQ(Text("Format", bd.at("FormatID")), QStringLiteral("BluRay"));
    EXPECT_EQ(Text("Status", bd.at("StatusID")), QStringLiteral("Blu Ray"));
    EXPECT_EQ(Text("Region", bd.at("RegionID")), QStringLiteral("Region A"));
    EXPECT_EQ(bd.at("ReleaseYear").ToString(), QStringLiteral("2010"));
    EXPECT_TRUE(Only("Contents", {"Letterbox"}, "ContentsID", cidBd).at("Letterbox").ToBool());
}

TEST_F(XmlImportTest, RealMovieCollectorExport)
{
    VEK_REQUIRE_REAL_TESTDATA("moviecollector/tellico_collectorz_movies.xml");
    const THeadlessRun run = RunMc(Real("moviecollector/tellico_collectorz_movies.xml"));
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(QStringLiteral("14") + SuccessTail, run.Report().Text);
    ReopenDb();

    const Variant cid = ContentsIdOf(QStringLiteral("A Funny Thing Happened On The Way To The Forum"));
    const Variant vid = VideoIdOf(cid);
    const Row v = Only("Video", {"TitleSort", "ReferenceNo", "FormatID", "StatusID", "LocationID", "Length",
                                 "ReleaseYear", "RegionID", "DateAcquired"},
                       "VideoID", vid);
    EXPECT_EQ(v.at("TitleSort").ToString(), QStringLiteral("Funny Thing Happened On The Way To The Forum, A"));
    EXPECT_EQ(v.at("ReferenceNo").ToString(), QStringLiteral("107"));
    EXPECT_EQ(Text("Format", v.at("FormatID")), QStringLiteral("DVD"));
    EXPECT_EQ(Text("Status", v.at("StatusID")), QStringLiteral("In Collection"));
    EXPECT_EQ(Text("Location", v.at("LocationID")), QStringLiteral("Home"));
    EXPECT_EQ(v.at("Length").ToInt(), 97 * 60);
    EXPECT_EQ(v.at("ReleaseYear").ToString(), QStringLiteral("2000"));
    EXPECT_EQ(Text("Region", v.at("RegionID")), QStringLiteral("Region 1"));
    EXPECT_EQ(v.at("DateAcquired").ToString(), QString());
    const Row c = Only("Contents", {"IMDbID", "CountryID", "ProductionYear", "ColorID", "PrimaryGenreID",
                                    "Synopsis_PlainText", "PersonalRatingID"},
                       "ContentsID", cid);
    EXPECT_EQ(c.at("IMDbID").ToString(), QStringLiteral("60438"));
    EXPECT_EQ(Text("Country", c.at("CountryID")), QStringLiteral("UK"));
    EXPECT_EQ(c.at("ProductionYear").ToString(), QStringLiteral("1966"));
    EXPECT_EQ(Text("Color", c.at("ColorID")), QStringLiteral("Color"));
    EXPECT_EQ(Text("Genre", c.at("PrimaryGenreID")), QStringLiteral("Comedy"));
    EXPECT_TRUE(c.at("Synopsis_PlainText").ToString().startsWith(QStringLiteral("Pseudolus (Zero Mostel) is a slave")));
    EXPECT_EQ(Text("PersonalRating", c.at("PersonalRatingID")), QStringLiteral("0"));
    EXPECT_EQ(Texts("DialogLanguageLink", "LanguageID", "Language", "ContentsID", cid), QStringList{"English"});
    EXPECT_EQ(Texts("CertificationLink", "CertificationID", "Certification", "ContentsID", cid),
              QStringList{"NR (Not Rated)"});
    EXPECT_EQ(Texts("SubtitleLanguageLink", "LanguageID", "Language", "ContentsID", cid),
              QStringList({"English", "French", "Spanish"}));
    // The disc's copy of the feature list adds no second link.
    EXPECT_EQ(Texts("SpecialFeatureLink", "SpecialFeatureID", "SpecialFeature", "VideoID", vid),
              QStringList({"Interactive Menus", "Scene Selection", "Theatrical Trailers"}));
    const std::vector<Row> links = Rows("WebLinks", {"URL", "Title"}, "ContentsID", cid);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].at("URL").ToString(), QStringLiteral("http://www.imdb.com/title/tt0060438"));
    EXPECT_EQ(links[1].at("Title").ToString(), QStringLiteral("IMDB"));
    const std::vector<Row> credits = Rows("CreditsLink", {"PersonID", "RoleType", "Character", "RoleID"}, "ContentsID", cid);
    ASSERT_EQ(credits.size(), 10u);  // 6 stars, 4 crew members
    EXPECT_EQ(Text("Person", credits[0].at("PersonID")), QStringLiteral("Michael Crawford"));
    EXPECT_EQ(credits[0].at("Character").ToString(), QStringLiteral("Hero"));
    EXPECT_EQ(credits[5].at("RoleType").ToInt(), 1);
    EXPECT_EQ(Text("CrewRole", credits[6].at("RoleID")), QStringLiteral("Director"));
    EXPECT_EQ(Text("Person", credits[6].at("PersonID")), QStringLiteral("Richard Lester"));
    // A person met twice (writer and producer) is one Person row.
    int frank = 0;
    for (const Row &p : Rows("Person", {"Name", "SortBy"}))
        if (p.at("Name").ToString() == QLatin1String("Melvin Frank")) {
            ++frank;
            EXPECT_EQ(p.at("SortBy").ToString(), QStringLiteral("Frank, Melvin"));
        }
    EXPECT_EQ(frank, 1);
}

// A picture folder that is named but absent holds no cover: every title is
// imported without one, and the report counts them and names the folder
// (version 3 logs each cover as missing, as for a missing file).
TEST_F(XmlImportTest, AbsentPictureFolderImportsTheTitlesWithoutCovers)
{
    const QString absent = Path(QStringLiteral("no covers"));
    struct {
        const char *What;
        std::function<THeadlessRun()> Run;
        QString Folder;
        int Logged;
    } cases[] = {
        {"v3", [&] { return RunDp3(Testdata("dvdprofiler3_all_fields.xml"), absent); }, absent + u'/', 4},
        {"v2", [&] { return RunDp2(Testdata("dvdprofiler2_all_fields.xml"), absent); },
         absent + QStringLiteral("/IMAGES/"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(GetDocumentsFolder() + QStringLiteral("vek_debug.txt"));
        const auto before = CountRows();
        const THeadlessRun run = c.Run();
        ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
        EXPECT_EQ(SuccessWithMissingCovers(2, 2, c.Folder), run.Report().Text);
        EXPECT_EQ(CountRows(QStringLiteral("Video")), before.at(QStringLiteral("Video")) + 2);
        EXPECT_EQ(CountRows(QStringLiteral("VideoImage")), 0);
        EXPECT_EQ(DebugLog().count("Missing "), c.Logged);
        EXPECT_EQ(DebugLog().count(c.Folder.toUtf8()), c.Logged);
    }
}

// ------------------------------------------------------------ Bad input

TEST_F(XmlImportTest, BadSourcesAreReportedAndChangeNothing)
{
    // Rows already in the database stay as they are.
    ASSERT_TRUE(RunDp3(Testdata("dvdprofiler3_all_fields.xml")).Succeeded);
    ReopenDb();
    const auto before = CountRows();

    const QByteArray whole = ReadAll(Testdata("dvdprofiler3_all_fields.xml"));
    ASSERT_FALSE(whole.isEmpty());
    const QString truncated = WriteFile(QStringLiteral("truncated.xml"), whole.left(whole.size() / 2));
    const QString notXml = WriteFile(QStringLiteral("cover.xml"), JpegBytes(10, 10));
    const QString malformed = WriteFile(QStringLiteral("malformed.xml"),
                                        QByteArrayLiteral("<Collection><DVD><Title>A</DVD></Collection>"));
    const QString missing = Path(QStringLiteral("no such export.xml"));
    // 8 KB whose entities would expand to 1.2 GB.
    const QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE %1 [<!ENTITY a \"" + QByteArray(1000, 'x') +
                              "\"><!ENTITY b \"" + QByteArray("&a;").repeated(1000) + "\">]>\n";
    const QString laughsDp = WriteFile(QStringLiteral("laughs dp.xml"),
                                       QByteArray(laughs).replace("%1", "Collection") + "<Collection>" +
                                           QByteArray("<DVD><ID>1</ID><Title>" + QByteArray("&b;").repeated(400) +
                                                      "</Title></DVD>").repeated(3) + "</Collection>");
    const QString laughsMc = WriteFile(QStringLiteral("laughs mc.xml"),
                                       QByteArray(laughs).replace("%1", "movieinfo") + "<movieinfo><movielist><movie>"
                                           "<title>" + QByteArray("&b;").repeated(400) + "</title></movie></movielist>"
                                           "</movieinfo>");
    // The same declared UTF-7, in which "&" is no byte of the file.
    const QString laughsUtf7 = WriteFile(
        QStringLiteral("laughs utf7.xml"),
        vektest::XmlInEncoding({"UTF-7", false, false},
                               vektest::EntityBombBody(false, QStringLiteral("Collection"), QStringLiteral("DVD"),
                                                       QStringLiteral("Title"))));

    struct Case {
        const char *What;
        std::function<THeadlessRun()> Run;
        QString Caption;
        QString MessagePart;
    } cases[] = {
        {"truncated v3", [&] { return RunDp3(truncated); }, QStringLiteral("DVD Profiler v3"), QString()},
        {"not XML v3", [&] { return RunDp3(notXml); }, QStringLiteral("DVD Profiler v3"), QString()},
        {"malformed v2", [&] { return RunDp2(malformed); }, QStringLiteral("DVD Profiler v2"), QString()},
        {"missing file MC", [&] { return RunMc(missing); }, QStringLiteral("Movie Collector v7"),
         QStringLiteral("no such export.xml")},
        {"truncated MC", [&] { return RunMc(truncated); }, QStringLiteral("Movie Collector v7"), QString()},
        {"entity amplification v3", [&] { return RunDp3(laughsDp); }, QStringLiteral("DVD Profiler v3"),
         u'"' + laughsDp + QStringLiteral("\" is refused: its entity references expand to more than")},
        {"entity amplification v3 UTF-7", [&] { return RunDp3(laughsUtf7); }, QStringLiteral("DVD Profiler v3"),
         u'"' + laughsUtf7 + QStringLiteral("\" is refused: its entity references expand to more than")},
        {"entity amplification v2", [&] { return RunDp2(laughsDp); }, QStringLiteral("DVD Profiler v2"),
         QStringLiteral("(entity amplification)")},
        {"entity amplification MC", [&] { return RunMc(laughsMc); }, QStringLiteral("Movie Collector v7"),
         u'"' + laughsMc + QStringLiteral("\" is refused")},
    };
    for (const Case &c : cases) {
        const THeadlessRun run = c.Run();
        EXPECT_FALSE(run.Succeeded) << c.What;
        ASSERT_EQ(run.Boxes.size(), 1u) << c.What;
        EXPECT_TRUE(run.Report().Text.startsWith(ErrorHead)) << c.What << ": " << run.Report().Text.toStdString();
        EXPECT_GT(run.Report().Text.size(), ErrorHead.size()) << c.What;
        EXPECT_TRUE(run.Report().Text.contains(c.MessagePart)) << c.What << ": " << run.Report().Text.toStdString();
        EXPECT_EQ(run.Report().Caption, c.Caption) << c.What;  // failed before the first record
        EXPECT_EQ(run.Report().Flags, 16) << c.What;
        EXPECT_TRUE(FStillOpen) << c.What;
        ReopenDb();
        EXPECT_EQ(CountRows(), before) << c.What;
    }
}

// Another program's export is refused before anything is written; an export
// without titles says so instead of reporting a success.
TEST_F(XmlImportTest, OtherExportsAreRefusedAndEmptyOnesSaySo)
{
    const QString dp = Testdata("dvdprofiler3_all_fields.xml");
    const QString mc = Testdata("moviecollector_all_fields.xml");
    const QString emptyCollection = WriteFile(QStringLiteral("empty.xml"), "<?xml version=\"1.0\"?>\n<Collection/>\n");
    const QString emptyMovieInfo = WriteFile(QStringLiteral("none.xml"), "<movieinfo><movielist/></movieinfo>");
    const QString nothing = WriteFile(QStringLiteral("nothing.xml"), QByteArray());
    const auto before = CountRows();
    struct Case {
        const char *What;
        std::function<THeadlessRun()> Run;
        QString Text;
        int Flags;
    } cases[] = {
        {"DVD Profiler export to Movie Collector", [&] { return RunMc(dp); },
         ErrorHead + u'"' + dp + u"\" is not a Movie Collector XML export: its root element is <Collection>, an "
                                 "export's is <movieinfo>."_qs,
         16},
        {"Movie Collector export to DVD Profiler v3", [&] { return RunDp3(mc); },
         ErrorHead + u'"' + mc + u"\" is not a DVD Profiler XML export: its root element is <movieinfo>, an "
                                 "export's is <Collection>."_qs,
         16},
        {"Movie Collector export to DVD Profiler v2", [&] { return RunDp2(mc); },
         ErrorHead + u'"' + mc + u"\" is not a DVD Profiler XML export: its root element is <movieinfo>, an "
                                 "export's is <Collection>."_qs,
         16},
        {"empty collection", [&] { return RunDp3(emptyCollection); },
         u'"' + emptyCollection + u"\" holds no titles: nothing was imported."_qs, 64},
        {"empty movie list", [&] { return RunMc(emptyMovieInfo); },
         u'"' + emptyMovieInfo + u"\" holds no titles: nothing was imported."_qs, 64},
    };
    for (const Case &c : cases) {
        const THeadlessRun run = c.Run();
        EXPECT_FALSE(run.Succeeded) << c.What;
        EXPECT_EQ(run.Report().Text, c.Text) << c.What;
        EXPECT_EQ(run.Report().Flags, c.Flags) << c.What;
        EXPECT_TRUE(FStillOpen) << c.What;
        EXPECT_EQ(CountRows(), before) << c.What;
    }
    // An empty file is no XML document at all.
    const THeadlessRun run = RunMc(nothing);
    EXPECT_TRUE(run.Report().Text.startsWith(ErrorHead)) << run.Report().Text.toStdString();
    EXPECT_TRUE(run.Report().Text.contains(nothing)) << run.Report().Text.toStdString();
}

// Covers that name a FIFO or a device are skipped as missing covers: the
// import neither blocks nor reads without end.
TEST_F(XmlImportTest, CoversThatAreNoRegularFilesAreSkipped)
{
    const QString fifo = Path(QStringLiteral("front.jpg"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    const QString zero = Path(QStringLiteral("back.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString mc = WriteFile(QStringLiteral("mc.xml"),
                                 QStringLiteral("<movieinfo><movielist><movie><title>A</title><coverfront>%1</coverfront>"
                                                "<coverback>%2</coverback></movie></movielist></movieinfo>")
                                     .arg(fifo, zero)
                                     .toUtf8());
    ASSERT_TRUE(RunMc(mc).Succeeded);
    // Version 3 looks for <ID>f.jpg and <ID>b.jpg in the folder.
    QDir(FDir.path()).mkdir(QStringLiteral("covers"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(Path(QStringLiteral("covers/7f.jpg"))).constData(), 0600));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path(QStringLiteral("covers/7b.jpg"))));
    const QString dp = WriteFile(QStringLiteral("dp.xml"), "<Collection><DVD><ID>7</ID><Title>B</Title></DVD></Collection>");
    ASSERT_TRUE(RunDp3(dp, Path(QStringLiteral("covers"))).Succeeded);
    ReopenDb();
    EXPECT_EQ(CountRows(QStringLiteral("Video")), 2);
    EXPECT_EQ(CountRows(QStringLiteral("VideoImage")), 0);
    EXPECT_TRUE(DebugLog().contains("Missing front cover: " + Path(QStringLiteral("covers/7f.jpg")).toUtf8()));
}

// A cover whose name leads out of the picture folder through a symbolic
// link, or whose bytes are no picture, is a missing cover: never read into
// the database, logged and counted as missing; a link that stays inside
// the folder is followed.
TEST_F(XmlImportTest, CoversThroughLinksOrWithoutAPictureAreMissing)
{
    const QString covers = Path(QStringLiteral("covers"));
    QDir().mkpath(covers + QStringLiteral("/scans"));
    const QByteArray jpeg = JpegBytes(30, 45);
    const QString secret = WriteFile(QStringLiteral("secret.jpg"), jpeg);  // a picture, but outside the folder
    ASSERT_TRUE(QFile::link(secret, Path(QStringLiteral("covers/7f.jpg"))));
    WriteFile(QStringLiteral("covers/7b.jpg"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    WriteFile(QStringLiteral("covers/scans/8.jpg"), jpeg);
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("covers/scans/8.jpg")), Path(QStringLiteral("covers/8f.jpg"))));
    const QString dp = WriteFile(QStringLiteral("dp.xml"), "<Collection><DVD><ID>7</ID><Title>A</Title></DVD>"
                                                           "<DVD><ID>8</ID><Title>B</Title></DVD></Collection>");
    const THeadlessRun run = RunDp3(dp, covers);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(SuccessWithMissingCovers(2, 1, covers + QLatin1Char('/')), run.Report().Text);
    ReopenDb();
    const std::vector<Row> images = Rows("VideoImage", {"VideoID", "Index"});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].at("VideoID").ToInt(), VideoIdOf(ContentsIdOf(QStringLiteral("B"))).ToInt());
    EXPECT_EQ(Blob("VideoImage", "Image", 0), jpeg);
    const QByteArray log = DebugLog();
    EXPECT_TRUE(log.contains("Missing front cover: " + Path(QStringLiteral("covers/7")).toUtf8())) << log.constData();
    EXPECT_TRUE(log.contains("Missing back cover: " + Path(QStringLiteral("covers/7b.jpg")).toUtf8())) << log.constData();

    // Movie Collector names covers by their full paths: bytes that are no
    // picture are never stored, whatever the name says.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("covers/7b.jpg")), Path(QStringLiteral("front.jpg"))));
    const QString mc = WriteFile(QStringLiteral("mc.xml"),
                                 QStringLiteral("<movieinfo><movielist><movie><title>C</title><coverfront>%1</coverfront>"
                                                "<coverback>%2</coverback></movie></movielist></movieinfo>")
                                     .arg(Path(QStringLiteral("front.jpg")), Path(QStringLiteral("gone/back.jpg")))
                                     .toUtf8());
    const THeadlessRun mcRun = RunMc(mc);
    ASSERT_TRUE(mcRun.Succeeded) << mcRun.Report().Text.toStdString();
    EXPECT_EQ(mcRun.Report().Text,
              QStringLiteral("1 record imported successfully.\r\r1 title had no cover picture; the covers were "
                             "looked for in \"%1\" and \"%2\".\r\rYou can now open the database in Marquelle.")
                  .arg(FDir.path() + QLatin1Char('/'), Path(QStringLiteral("gone/"))));
    ReopenDb();
    EXPECT_EQ(CountRows(QStringLiteral("VideoImage")), 1);
}

// Step 3 asks for "the path to the database folder": named so, a folder
// that holds no cover but an IMAGES folder (any letter case) gives the
// covers of that folder; a folder that holds the covers itself keeps
// giving them. A title without a cover is counted in the report, with the
// folder the covers were looked for in.
TEST_F(XmlImportTest, DvdProfiler3ReadsTheDatabaseFoldersImages)
{
    const QString database = Path(QStringLiteral("DVD Profiler/Databases/Default"));
    QDir().mkpath(database + QStringLiteral("/Images"));
    WriteFile(QStringLiteral("DVD Profiler/Databases/Default/Collection.dat"), "not a cover");
    const QByteArray jpeg = JpegBytes(30, 45);
    WriteFile(QStringLiteral("DVD Profiler/Databases/Default/Images/7f.jpg"), jpeg);
    WriteFile(QStringLiteral("DVD Profiler/Databases/Default/Images/7b.jpg"), jpeg);
    const QString dp = WriteFile(QStringLiteral("dp.xml"), "<Collection><DVD><ID>7</ID><Title>A</Title></DVD>"
                                                           "<DVD><ID>8</ID><Title>B</Title></DVD></Collection>");
    const QString images = database + QStringLiteral("/Images/");
    struct Case {
        QString folder;
        int pictures;
    } cases[] = {{database, 2}, {database + QLatin1Char('/'), 2}, {images, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const auto before = CountRows(QStringLiteral("VideoImage"));
        const THeadlessRun run = RunDp3(dp, c.folder);
        ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
        EXPECT_EQ(SuccessWithMissingCovers(2, 1, images), run.Report().Text);
        ReopenDb();
        EXPECT_EQ(CountRows(QStringLiteral("VideoImage")) - before, c.pictures);
    }
    // A folder with covers of its own is read as named, its IMAGES folder
    // notwithstanding.
    WriteFile(QStringLiteral("DVD Profiler/Databases/Default/8f.jpg"), jpeg);
    const THeadlessRun run = RunDp3(dp, database);
    EXPECT_EQ(SuccessWithMissingCovers(2, 1, database + QLatin1Char('/')), run.Report().Text);
    // Every cover found: the plain report.
    WriteFile(QStringLiteral("DVD Profiler/Databases/Default/7f.jpg"), jpeg);
    EXPECT_EQ(QStringLiteral("2") + SuccessTail, RunDp3(dp, database).Report().Text);
}

TEST_F(XmlImportTest, PriceThatIsNoNumberRollsTheRunBack)
{
    const QString xml = WriteFile(
        QStringLiteral("price.xml"),
        QByteArrayLiteral("<Collection><DVD><ID>1</ID><Title>Fine</Title></DVD>"
                          "<DVD><ID>2</ID><Title>Bad</Title><PurchaseInfo><PurchasePrice>1.2.3</PurchasePrice>"
                          "</PurchaseInfo></DVD></Collection>"));
    const THeadlessRun run = RunDp3(xml);
    EXPECT_FALSE(run.Succeeded);
    EXPECT_TRUE(run.Report().Text.startsWith(ErrorHead));
    EXPECT_EQ(run.Report().Caption, QStringLiteral("DVD Profiler v3.0 (2)"));
    ReopenDb();
    for (const auto &[table, n] : CountRows())
        EXPECT_EQ(n, 0) << table.toStdString();
}

// ------------------------------------------------------------ Dialogs

TEST(XmlImporterDialogs, CaptionsHelpAndLaunchers)
{
    TfrmMovieCollector mc;
    TfrmDVDProfiler2 dp2;
    TfrmDVDProfiler3 dp3;
    EXPECT_EQ(mc.windowTitle(), QStringLiteral("Movie Collector v7"));
    EXPECT_EQ(dp2.windowTitle(), QStringLiteral("DVD Profiler v2"));
    EXPECT_EQ(dp3.windowTitle(), QStringLiteral("DVD Profiler v3"));
    EXPECT_EQ(mc.Layout().HelpData, 2000);
    EXPECT_EQ(dp2.Layout().HelpData, 1000);
    EXPECT_EQ(dp3.Layout().HelpData, 1300);
    EXPECT_EQ(dp2.txtDVDProfiler->objectName(), QStringLiteral("txtDVDProfiler"));
    EXPECT_EQ(dp3.txtDBFolder->objectName(), QStringLiteral("txtDBFolder"));
    EXPECT_EQ(mc.txtXML->objectName(), QStringLiteral("txtXML"));

    TImporterTable table({{1, QStringLiteral("Movie Collector v7"), {}},
                          {2, QStringLiteral("DVD Profiler v2"), {}},
                          {5, QStringLiteral("DVD Profiler v3"), {}},
                          {6, QStringLiteral("Movie Library v1"), {}}});
    RegisterXmlImporterLaunchers(table);
    for (int number : {1, 2, 5})
        EXPECT_TRUE(bool(table.Find(number)->Launcher)) << number;
    EXPECT_FALSE(bool(table.Find(6)->Launcher));
}
