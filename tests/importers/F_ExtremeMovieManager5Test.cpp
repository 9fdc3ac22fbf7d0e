// The eXtreme Movie Manager importer on a Jet fixture written by the tests.
#include "importers/JetImportTestSupport.h"

#include "importers/F_ExtremeMovieManager5.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "support/RealTestData.h"

using namespace JetFixtures;

namespace {

class EmmImportTest : public JetImportTest
{
protected:
    QString Sample()
    {
        QString error;
        const QString path = WriteEmmSample(FDir.path(), &error);
        EXPECT_FALSE(path.isEmpty()) << error.toStdString();
        return path;
    }
    QString Contents(int videoID, const QString &field)
    {
        return Text(QStringLiteral("SELECT %1 FROM Contents WHERE VideoID = %2").arg(field).arg(videoID));
    }
    QString Lookup(const QString &table, const QString &key)
    {
        return Text(QStringLiteral("SELECT %1 FROM %1 WHERE %1ID = %2").arg(table, key));
    }
};

TEST_F(EmmImportTest, SampleIsImportedFieldByField)
{
    TfrmExtemeMovieManager5 dlg;
    const THeadlessRun run = Run(dlg, Sample());
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    // One cover of the sample is not in the folder.
    EXPECT_EQ(SuccessWithMissingCovers(4, 1, FDir.path() + QStringLiteral("/EMM_Cover/")), run.Report().Text);
    EXPECT_EQ(QStringLiteral("eXtreme Movie Manager v5 (4)"), run.Report().Caption);
    EXPECT_EQ(MB_ICONINFORMATION, run.Report().Flags & 0xF0);

    // Pass 1: every People row is a new person, duplicates included.
    EXPECT_EQ(10, CountRows(QStringLiteral("Person")));
    EXPECT_EQ(2, Int(QStringLiteral("SELECT COUNT(*) FROM Person WHERE Name = 'Cher'")));
    const auto weaver = Query(QStringLiteral(
        "SELECT SortBy, BirthName, IMDbID, Notes_PlainText, CountryID, PersonID FROM Person WHERE Name = 'Sigourney Weaver'"));
    ASSERT_EQ(1u, weaver.size());
    EXPECT_EQ(QStringLiteral("Weaver, Sigourney"), weaver[0][0].ToString());
    EXPECT_EQ(QStringLiteral("Susan Alexandra Weaver"), weaver[0][1].ToString());
    EXPECT_EQ(QStringLiteral("nm0000244"), weaver[0][2].ToString());
    EXPECT_EQ(QStringLiteral("Born in New York"), weaver[0][3].ToString()) << "blank filmography adds no line breaks";
    EXPECT_EQ(QStringLiteral("USA"), Lookup(QStringLiteral("Country"), weaver[0][4].ToString()));
    EXPECT_EQ(QStringLiteral("Alien (1979)\r\n\r\nBorn in South Shields\r\n\r\nKnighted"),
              Text(QStringLiteral("SELECT Notes_PlainText FROM Person WHERE Name = 'Ridley Scott'")));
    EXPECT_EQ(ToAnsi(QStringLiteral("Born in New York")),
              Bytes(QStringLiteral("SELECT Notes FROM Person WHERE Name = 'Sigourney Weaver'")));
    EXPECT_EQ((QStringList{QStringLiteral("site-a|site-b"), QStringLiteral("site-x|")}),
              Texts(QStringLiteral("SELECT URL FROM PersonWebLinks ORDER BY PersonWebLinksID")));

    // Movie 1, field by field.
    const int v1 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'The Alien'"));
    const auto video = Query(QStringLiteral("SELECT TitleSort, NumberOfSegments, Barcode, Length, DateAcquired, Price, "
                                            "Value, SpecialFeaturesDetails_PlainText, FormatID, DistributorID, "
                                            "RegionID, VideoStandardID, LocationID, OwnerID, StatusID, "
                                            "AcquiredFromID, LastModified FROM Video WHERE VideoID = %1")
                                 .arg(v1));
    ASSERT_EQ(1u, video.size());
    const auto &v = video[0];
    EXPECT_EQ(QStringLiteral("Alien, The"), v[0].ToString());
    EXPECT_EQ(1, v[1].ToInt());
    EXPECT_EQ(QStringLiteral("024543"), v[2].ToString());
    EXPECT_EQ(117 * 60, v[3].ToInt());
    EXPECT_EQ(QStringLiteral("20040305"), v[4].ToString()) << "a date column becomes YYYYMMDD";
    EXPECT_DOUBLE_EQ(19.99, v[5].ToDouble());
    EXPECT_DOUBLE_EQ(12.0, v[6].ToDouble());
    EXPECT_EQ(QStringLiteral("Commentary\r\nTrailer"), v[7].ToString());
    const char *lookups[][2] = {{"Format", "DVD"},   {"Distributor", "Fox Home"}, {"Region", "2"},
                                {"VideoStandard", "PAL"}, {"Location", "Shelf A"}, {"Owner", "Kim"},
                                {"Status", "Owned"}, {"AcquiredFrom", "Amazon"}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(QString::fromLatin1(lookups[i][1]), Lookup(QString::fromLatin1(lookups[i][0]), v[8 + i].ToString()))
            << lookups[i][0];
    EXPECT_FALSE(v[16].IsEmptyOrNull());

    const auto contents = Query(QStringLiteral("SELECT ContentsID, Title, TitleSort, OriginalTitle, ProductionYear, "
                                               "Length, Tagline, IMDbRating, Reviews_PlainText, Synopsis_PlainText, "
                                               "Notes_PlainText, CountryID, PersonalRatingID, AspectRatioID, "
                                               "PrimaryGenreID, [Index] FROM Contents WHERE VideoID = %1")
                                    .arg(v1));
    ASSERT_EQ(1u, contents.size());
    const auto &c = contents[0];
    const int c1 = c[0].ToInt();
    EXPECT_EQ(QStringLiteral("The Alien"), c[1].ToString());
    EXPECT_EQ(QStringLiteral("Alien, The"), c[2].ToString());
    EXPECT_EQ(QStringLiteral("Alien"), c[3].ToString());
    EXPECT_EQ(QStringLiteral("1979"), c[4].ToString());
    EXPECT_EQ(117 * 60, c[5].ToInt());
    EXPECT_EQ(QStringLiteral("In space..."), c[6].ToString());
    EXPECT_DOUBLE_EQ(8.5, c[7].ToDouble());
    EXPECT_EQ(QStringLiteral("A classic."), c[8].ToString());
    EXPECT_EQ(QStringLiteral("In space no one can hear you scream."), c[9].ToString());
    EXPECT_EQ(QStringLiteral("Boxed set"), c[10].ToString());
    EXPECT_EQ(QStringLiteral("USA"), Lookup(QStringLiteral("Country"), c[11].ToString()));
    EXPECT_EQ(QStringLiteral("5 stars"), Lookup(QStringLiteral("PersonalRating"), c[12].ToString()));
    EXPECT_EQ(QStringLiteral("2.35:1"), Lookup(QStringLiteral("AspectRatio"), c[13].ToString()));
    EXPECT_EQ(QStringLiteral("Sci-Fi"), Lookup(QStringLiteral("Genre"), c[14].ToString()));
    EXPECT_EQ(1, c[15].ToInt());
    EXPECT_EQ(QStringLiteral("The Alien"), Text(QStringLiteral("SELECT Title FROM Media WHERE VideoID = %1").arg(v1)));
    EXPECT_EQ(117 * 60, Int(QStringLiteral("SELECT Length FROM Media WHERE VideoID = %1").arg(v1)));

    const auto custom = Query(QStringLiteral("SELECT Custom01, Custom02, Custom03, Custom18, Custom19, Custom04ID, "
                                             "Custom05ID, Custom06ID FROM ContentsCustom WHERE ContentsID = %1")
                                  .arg(c1));
    ASSERT_EQ(1u, custom.size());
    EXPECT_EQ(QStringLiteral("c1|c2|c3|c4|c5"),
              QStringList({custom[0][0].ToString(), custom[0][1].ToString(), custom[0][2].ToString(),
                           custom[0][3].ToString(), custom[0][4].ToString()})
                  .join(QLatin1Char('|')));
    EXPECT_EQ(QStringLiteral("c6"), Lookup(QStringLiteral("ContentsCustom04"), custom[0][5].ToString()));
    EXPECT_EQ(QStringLiteral("c8"), Lookup(QStringLiteral("ContentsCustom06"), custom[0][7].ToString()));

    // Links of movie 1: two genres, two languages, two studios, certification, web link.
    auto linked = [&](const QString &link, const QString &table) {
        return Texts(QStringLiteral("SELECT %2.%2 FROM %1 INNER JOIN %2 ON %1.%2ID = %2.%2ID WHERE %1.ContentsID = %3 "
                                    "ORDER BY %1.%1ID")
                         .arg(link, table)
                         .arg(c1));
    };
    EXPECT_EQ((QStringList{QStringLiteral("Sci-Fi"), QStringLiteral("Horror")}),
              linked(QStringLiteral("GenreLink"), QStringLiteral("Genre")));
    EXPECT_EQ((QStringList{QStringLiteral("English"), QStringLiteral("French")}),
              linked(QStringLiteral("DialogLanguageLink"), QStringLiteral("Language")));
    EXPECT_EQ((QStringList{QStringLiteral("Fox"), QStringLiteral("Brandywine")}),
              linked(QStringLiteral("StudioLink"), QStringLiteral("Studio")));
    EXPECT_EQ(QStringList{QStringLiteral("R")}, linked(QStringLiteral("CertificationLink"), QStringLiteral("Certification")));
    EXPECT_EQ(QStringList{QStringLiteral("http://www.imdb.com/title/tt0078748/")},
              Texts(QStringLiteral("SELECT URL FROM WebLinks WHERE ContentsID = %1").arg(c1)));
    EXPECT_EQ(0, CountRows(QStringLiteral("AudioLink")));
    EXPECT_EQ(0, CountRows(QStringLiteral("SubtitleLanguageLink")));

    // Credits: crew in table order, then six found actors (the missing one
    // neither stored nor counted), the sixth other cast.
    const auto credits = Query(QStringLiteral("SELECT Person.Name, CreditsLink.RoleType, CreditsLink.RoleID, "
                                              "CreditsLink.Character FROM CreditsLink INNER JOIN Person ON "
                                              "CreditsLink.PersonID = Person.PersonID WHERE CreditsLink.ContentsID = %1 "
                                              "ORDER BY CreditsLink.CreditsLinkID")
                                   .arg(c1));
    ASSERT_EQ(8u, credits.size());
    EXPECT_EQ(QStringLiteral("Ridley Scott"), credits[0][0].ToString());
    EXPECT_EQ(3, credits[0][1].ToInt());
    EXPECT_EQ(QStringLiteral("Director"), Lookup(QStringLiteral("CrewRole"), credits[0][2].ToString()));
    EXPECT_EQ(QStringLiteral("Jerry Goldsmith"), credits[1][0].ToString());
    EXPECT_EQ(QStringLiteral("Musician"), Lookup(QStringLiteral("CrewRole"), credits[1][2].ToString()));
    const char *cast[][2] = {{"Sigourney Weaver", "Ripley"}, {"Tom Skerritt", "Dallas"}, {"Veronica Cartwright", "Lambert"},
                             {"Harry Dean Stanton", "Brett"}, {"John Hurt", "Kane"}, {"Ian Holm", "Ash"}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(QString::fromLatin1(cast[i][0]), credits[2 + i][0].ToString());
        EXPECT_EQ(QString::fromLatin1(cast[i][1]), credits[2 + i][3].ToString());
        EXPECT_EQ(i < 5 ? 1 : 2, credits[2 + i][1].ToInt()) << cast[i][0];
    }
    EXPECT_EQ(10, CountRows(QStringLiteral("Person"))) << "credits find the persons of pass 1";

    // Covers: JPEG with thumbnail, PNG kept external, GIF decoded, a missing file.
    const auto images = Query(QStringLiteral("SELECT Video.Title, VideoImage.ImageType, VideoImage.ImageExternal, "
                                             "VideoImage.ImageFilename, VideoImage.[Index] FROM VideoImage INNER JOIN "
                                             "Video ON VideoImage.VideoID = Video.VideoID ORDER BY VideoImage.VideoImageID"));
    ASSERT_EQ(4u, images.size());
    EXPECT_EQ(2, images[0][1].ToInt());
    EXPECT_EQ(99, images[1][1].ToInt());
    EXPECT_TRUE(images[1][2].ToBool());
    EXPECT_EQ(Path(QStringLiteral("EMM_Cover/abyss.png")), images[1][3].ToString());
    EXPECT_EQ(1, images[2][1].ToInt());
    EXPECT_EQ(2, images[3][1].ToInt());
    EXPECT_EQ(1, images[0][4].ToInt());
    QFile alien(Path(QStringLiteral("EMM_Cover/alien.JPG")));
    ASSERT_TRUE(alien.open(QIODevice::ReadOnly));
    const QByteArray alienBytes = alien.readAll();
    EXPECT_GT(alienBytes.size(), 200 * 1024) << "a cover of a few hundred KB";
    EXPECT_EQ(alienBytes, Bytes(QStringLiteral("SELECT Image FROM VideoImage WHERE ImageType = 2 AND VideoID = %1").arg(v1)));
    QImage thumb = QImage::fromData(
        Bytes(QStringLiteral("SELECT ImageThumbnail FROM VideoImage WHERE VideoID = %1").arg(v1)), "JPG");
    EXPECT_EQ(QSize(100, 150), thumb.size());
    EXPECT_FALSE(Bytes(QStringLiteral("SELECT ImageThumbnail FROM VideoImage WHERE ImageType = 1")).isEmpty());
    EXPECT_TRUE(Bytes(QStringLiteral("SELECT Image FROM VideoImage WHERE ImageType = 2 AND VideoID <> %1").arg(v1)).isEmpty());

    // Movie 2: nothing but the title, format, a non-number length and a studio.
    const int v2 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'The Abyss'"));
    EXPECT_EQ(0, Int(QStringLiteral("SELECT Length FROM Video WHERE VideoID = %1").arg(v2)));
    EXPECT_EQ(-1, Int(QStringLiteral("SELECT CountryID FROM Contents WHERE VideoID = %1").arg(v2)));
    EXPECT_TRUE(Value(QStringLiteral("SELECT PrimaryGenreID FROM Contents WHERE VideoID = %1").arg(v2)).IsNull());
    EXPECT_TRUE(Value(QStringLiteral("SELECT IMDbRating FROM Contents WHERE VideoID = %1").arg(v2)).IsNull());
    EXPECT_EQ(QString(), Text(QStringLiteral("SELECT DateAcquired FROM Video WHERE VideoID = %1").arg(v2)));
}

// A cover whose name leads out of "EMM_Cover" through a link, or whose
// bytes are no picture, is a missing cover: its row stays with its type
// code and without a picture, as for a missing file.
TEST_F(EmmImportTest, CoversThroughLinksOrWithoutAPictureAreMissing)
{
    const QString path = Sample();
    QImage picture(20, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(Path(QStringLiteral("private.jpg")), "JPEG"));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("private.jpg")), Path(QStringLiteral("EMM_Cover/missing.jpg"))));
    QFile::remove(Path(QStringLiteral("EMM_Cover/mask.gif")));
    {
        QFile key(Path(QStringLiteral("EMM_Cover/mask.gif")));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("-----BEGIN OPENSSH PRIVATE KEY-----\n");
    }
    TfrmExtemeMovieManager5 dlg;
    const THeadlessRun run = Run(dlg, path);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(SuccessWithMissingCovers(4, 2, FDir.path() + QStringLiteral("/EMM_Cover/")), run.Report().Text);
    const auto images = Query(QStringLiteral("SELECT ImageType FROM VideoImage ORDER BY VideoImageID"));
    ASSERT_EQ(4u, images.size());
    EXPECT_EQ(1, images[2][0].ToInt());
    EXPECT_EQ(2, images[3][0].ToInt());
    EXPECT_TRUE(Bytes(QStringLiteral("SELECT Image FROM VideoImage WHERE ImageType = 1")).isEmpty());
    EXPECT_TRUE(Bytes(QStringLiteral("SELECT Image FROM VideoImage WHERE ImageType = 2 AND [Index] = 1 AND "
                                     "VideoImageID = (SELECT MAX(VideoImageID) FROM VideoImage)")).isEmpty());
}

TEST_F(EmmImportTest, SourceIsOpenedSharedAndFreedAfterTheRun)
{
    const QString path = Sample();
    {
        // Another user of the file does not keep the import out (shared open).
        auto other = FEngine->OpenDatabase(path, Variant(false), Variant(false));
        TfrmExtemeMovieManager5 dlg;
        EXPECT_TRUE(Run(dlg, path).Succeeded);
        EXPECT_EQ(nullptr, dlg.SourceDatabase());
    }
    // Nobody holds the file after the run: an exclusive open succeeds.
    EXPECT_NO_THROW(FEngine->OpenDatabase(path, Variant(true), Variant(false)));
}

TEST_F(EmmImportTest, NullInAStrictTextColumnRollsBackWithTheErrorReport)
{
    JetWriter w;
    TEmmTables t = DefineEmm(w);
    AddRow(*t.People, {{QStringLiteral("ActorID"), 1}, {QStringLiteral("Name"), "Somebody"}});  // BirthName Null
    AddRow(*t.Movies, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Title"), "Alien"}});
    const QString path = Path(QStringLiteral("nullbirthname.mdb"));
    ASSERT_TRUE(w.save(path));
    TfrmExtemeMovieManager5 dlg;
    ExpectFailedRun(dlg, path, QStringLiteral("Could not convert variant"));
}

TEST_F(EmmImportTest, BadSourcesEndWithTheErrorReportAndLeaveTheDatabaseAsItWas)
{
    // Something in the target before, so "unchanged" means something.
    ImportRoutines::SaveLookupItem(*FDb, QStringLiteral("Genre"), QStringLiteral("Genre"), QStringLiteral("Drama"),
                                   QString(), QString());
    const QString notJet = WriteFile(QStringLiteral("notjet.mdb"), QByteArray("This is not a database at all.", 30));
    JetWriter w;
    w.addTable(QStringLiteral("Other")).addColumn(QStringLiteral("ID"), JetType::Long);
    const QString otherTables = Path(QStringLiteral("other.mdb"));
    ASSERT_TRUE(w.save(otherTables));
    const std::pair<QString, QString> cases[] = {
        {Path(QStringLiteral("missing.mdb")), QStringLiteral("OpenDatabase failed")},
        {notJet, QStringLiteral("OpenDatabase failed")},
        {otherTables, QStringLiteral("is not an eXtreme Movie Manager database: it lacks the tables Movies, People, "
                                     "DirectorsLink, ProducersLink, WritersLink, MusiciansLink, PhotographersLink, "
                                     "ActorsLink.")}};
    for (const auto &[path, message] : cases) {
        SCOPED_TRACE(path.toStdString());
        TfrmExtemeMovieManager5 dlg;
        ExpectFailedRun(dlg, path, message);
        EXPECT_FALSE(dlg.Committed());
    }
}

// A database of the newer ACE format (another program's real file) is
// refused at the open, like any file that is not a Jet database.
TEST_F(EmmImportTest, AceSourceIsRefusedAtTheOpen)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb/mdbtestdata_ASampleDatabase.accdb");
    TfrmExtemeMovieManager5 dlg;
    ExpectFailedRun(dlg, vektest::RealTestDataPath(QStringLiteral("jet-mdb/mdbtestdata_ASampleDatabase.accdb")),
                    QStringLiteral("OpenDatabase failed"));
    EXPECT_FALSE(dlg.Committed());
}

TEST_F(EmmImportTest, RulesOfPersonNotesLinksCoversAndCast)
{
    EXPECT_EQ(QStringLiteral("Born in Oslo"), EMM::PersonNotes(QStringLiteral(" "), QStringLiteral("Born in Oslo"), QString()));
    EXPECT_EQ(QStringLiteral("F\r\n\r\n B \r\n\r\nC"),
              EMM::PersonNotes(QStringLiteral("  F  "), QStringLiteral(" B "), QStringLiteral("C")));
    EXPECT_EQ(QStringLiteral("site-a|site-b"), EMM::DirectLink(QStringLiteral("site-a|site-b|")));
    EXPECT_EQ(QStringLiteral("site-a|"), EMM::DirectLink(QStringLiteral("site-a||")));
    struct {
        const char *name;
        int code;
    } covers[] = {{"poster.png", 99}, {"poster.JPG", 2}, {"poster.jpeg", 2}, {"poster.gif", 1},
                  {"poster.bmp", 0},  {"poster", 99}};
    for (const auto &c : covers)
        EXPECT_EQ(c.code, EMM::CoverType(QString::fromLatin1(c.name))) << c.name;
    EXPECT_EQ(1, EMM::CastRoleType(5));
    EXPECT_EQ(2, EMM::CastRoleType(6));
}

} // namespace
