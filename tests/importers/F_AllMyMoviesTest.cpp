// The All My Movies importer on a Jet fixture: actors pass, films, series
// with episodes, pictures from the source's long binary fields.
#include "importers/JetImportTestSupport.h"

#include "importers/F_AllMyMovies.h"
#include "importers/shared/ImportRoutines.h"

#include "core/TargetSchema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QRegularExpression>

using namespace JetFixtures;

namespace {

class AmmImportTest : public JetImportTest
{
protected:
    QString Lookup(const QString &table, const QString &key)
    {
        return Text(QStringLiteral("SELECT %1 FROM %1 WHERE %1ID = %2").arg(table, key));
    }
    QStringList Names(const QString &sql) { return Texts(sql); }
};

TEST_F(AmmImportTest, SampleIsImportedFieldByField)
{
    // Already in the target: this actor gets no new row, link or portrait.
    const int hauer = ImportRoutines::SaveLookupItem(*FDb, QStringLiteral("Person"), QStringLiteral("Name"),
                                                     QStringLiteral("Rutger Hauer"), QString(), QString());
    QString error;
    const QString path = WriteAmmSample(FDir.path(), &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    TfrmAllMyMovies dlg;
    const THeadlessRun run = Run(dlg, path);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(QStringLiteral("Data import completed successfully.\r\rYou can now open the database in Marquelle."),
              run.Report().Text);
    EXPECT_EQ(QStringLiteral("All My Movies (3)"), run.Report().Caption);

    // Pass 1.
    EXPECT_EQ(8, CountRows(QStringLiteral("Person")));
    EXPECT_EQ(1, Int(QStringLiteral("SELECT COUNT(*) FROM Person WHERE Name = 'Rutger Hauer'")));
    const auto ford = Query(QStringLiteral("SELECT SortBy, BirthLocation, Born, AltName, CountryID, Biography_PlainText, "
                                           "Notes_PlainText, PersonID FROM Person WHERE Name = 'Harrison Ford'"));
    ASSERT_EQ(1u, ford.size());
    EXPECT_EQ(QStringLiteral("Ford, Harrison"), ford[0][0].ToString());
    EXPECT_EQ(QStringLiteral("Chicago"), ford[0][1].ToString());
    EXPECT_EQ(QStringLiteral("19420713"), ford[0][2].ToString());
    EXPECT_EQ(QStringLiteral("Indy"), ford[0][3].ToString());
    EXPECT_EQ(QStringLiteral("USA"), Lookup(QStringLiteral("Country"), ford[0][4].ToString()));
    EXPECT_EQ(QStringLiteral("Carpenter turned actor."), ford[0][5].ToString());
    EXPECT_EQ(QStringLiteral("Favourite"), ford[0][6].ToString());
    const int fordID = ford[0][7].ToInt();
    EXPECT_EQ(QStringList{QStringLiteral("http://example.org/ford")}, Texts(QStringLiteral("SELECT URL FROM PersonWebLinks")));
    const auto portraits = Query(QStringLiteral("SELECT PersonID, [Index], ImageType, ImageThumbnail FROM PersonImage"));
    ASSERT_EQ(1u, portraits.size());
    EXPECT_EQ(fordID, portraits[0][0].ToInt());
    EXPECT_EQ(2, portraits[0][2].ToInt());
    const QSize thumb = QImage::fromData(portraits[0][3].ToBytes(), "JPG").size();
    EXPECT_TRUE(thumb.width() <= 100 && thumb.height() == 100) << thumb.width() << "x" << thumb.height();
    EXPECT_EQ((QStringList{QStringLiteral("1959"), QStringLiteral("1947"), QString()}),
              (QStringList{Text(QStringLiteral("SELECT Born FROM Person WHERE Name = 'Sean Young'")),
                           Text(QStringLiteral("SELECT Born FROM Person WHERE Name = 'Edward James Olmos'")),
                           Text(QStringLiteral("SELECT Born FROM Person WHERE Name = 'Ridley Scott'"))}));
    EXPECT_TRUE(Value(QStringLiteral("SELECT CountryID FROM Person WHERE Name = 'Sean Young'")).IsNull())
        << "a country the source does not hold leaves the field unset";
    EXPECT_EQ(QStringLiteral("2099"), Text(QStringLiteral("SELECT Dead FROM Person WHERE Name = 'Daryl Hannah'")));

    // The film.
    const int v1 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'Blade Runner'"));
    const auto video = Query(QStringLiteral("SELECT TitleSort, NumberOfSegments, LastModified, Registered, Barcode, "
                                            "FormatID, LocationID, Price, Length FROM Video WHERE VideoID = %1")
                                 .arg(v1));
    ASSERT_EQ(1u, video.size());
    const auto &v = video[0];
    EXPECT_EQ(QStringLiteral("Blade Runner"), v[0].ToString());
    EXPECT_EQ(1, v[1].ToInt());
    EXPECT_EQ(QDateTime(QDate(2006, 7, 8), QTime(9, 10, 11)), v[2].ToDateTime());
    EXPECT_EQ(QStringLiteral("20060701"), v[3].ToString());
    EXPECT_EQ(QStringLiteral("1234567890123456789012345"), v[4].ToString());
    EXPECT_EQ(QStringLiteral("DVD"), Lookup(QStringLiteral("Format"), v[5].ToString()));
    EXPECT_EQ(QStringLiteral("Shelf A"), Lookup(QStringLiteral("Location"), v[6].ToString()));
    EXPECT_DOUBLE_EQ(9.99, v[7].ToDouble());
    EXPECT_EQ(117 * 60, v[8].ToInt());
    EXPECT_EQ(117 * 60, Int(QStringLiteral("SELECT Length FROM Media WHERE VideoID = %1").arg(v1)));
    EXPECT_EQ(QStringLiteral("Blade Runner"), Text(QStringLiteral("SELECT Title FROM Media WHERE VideoID = %1").arg(v1)));

    const auto contents = Query(QStringLiteral("SELECT ContentsID, [Index], Title, TitleSort, OriginalTitle, Notes_PlainText, "
                                               "Synopsis_PlainText, Length, ProductionYear, AspectRatioID, "
                                               "PersonalRatingID, PrimaryGenreID, LastModified FROM Contents WHERE VideoID = %1")
                                    .arg(v1));
    ASSERT_EQ(1u, contents.size());
    const auto &c = contents[0];
    const int c1 = c[0].ToInt();
    EXPECT_EQ(1, c[1].ToInt());
    EXPECT_EQ(QStringLiteral("Blade Runner"), c[2].ToString());
    EXPECT_TRUE(c[4].IsNull()) << "an original title equal to the title is not stored";
    EXPECT_EQ(QStringLiteral("Final cut"), c[5].ToString());
    EXPECT_EQ(QStringLiteral("Replicants on the run."), c[6].ToString());
    EXPECT_EQ(117 * 60, c[7].ToInt());
    EXPECT_EQ(QStringLiteral("1982"), c[8].ToString());
    EXPECT_EQ(QStringLiteral("2.35:1"), Lookup(QStringLiteral("AspectRatio"), c[9].ToString()));
    EXPECT_EQ(QStringLiteral("3.5"), Lookup(QStringLiteral("PersonalRating"), c[10].ToString()));
    EXPECT_EQ(QStringLiteral("Sci-Fi"), Lookup(QStringLiteral("Genre"), c[11].ToString()));
    EXPECT_EQ(QDateTime(QDate(2006, 7, 8), QTime(9, 10, 11)), c[12].ToDateTime());
    EXPECT_EQ(QStringList{QStringLiteral("Warner Bros; Ladd")},
              Texts(QStringLiteral("SELECT Studio.Studio FROM StudioLink INNER JOIN Studio ON StudioLink.StudioID = "
                                   "Studio.StudioID WHERE StudioLink.ContentsID = %1")
                        .arg(c1)));
    EXPECT_EQ(QStringList{QStringLiteral("http://example.org/br")},
              Texts(QStringLiteral("SELECT URL FROM WebLinks WHERE ContentsID = %1").arg(c1)));
    EXPECT_EQ(1, Int(QStringLiteral("SELECT COUNT(*) FROM CertificationLink WHERE ContentsID = %1").arg(c1)));
    EXPECT_EQ((QStringList{QStringLiteral("Sci-Fi"), QStringLiteral("Thriller")}),
              Texts(QStringLiteral("SELECT Genre.Genre FROM GenreLink INNER JOIN Genre ON GenreLink.GenreID = Genre.GenreID "
                                   "WHERE GenreLink.ContentsID = %1 ORDER BY GenreLink.GenreLinkID")
                        .arg(c1)));
    const auto credits = Query(QStringLiteral("SELECT Person.Name, CreditsLink.RoleType, CreditsLink.RoleID, "
                                              "CreditsLink.PersonID FROM CreditsLink INNER JOIN Person ON "
                                              "CreditsLink.PersonID = Person.PersonID WHERE CreditsLink.ContentsID = %1 "
                                              "ORDER BY CreditsLink.CreditsLinkID")
                                   .arg(c1));
    ASSERT_EQ(7u, credits.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i < 5 ? 1 : 2, credits[i][1].ToInt()) << credits[i][0].ToString().toStdString();
    EXPECT_EQ(hauer, credits[2][3].ToInt()) << "cast points at the existing person";
    EXPECT_EQ(QStringLiteral("Ridley Scott"), credits[6][0].ToString());
    EXPECT_EQ(3, credits[6][1].ToInt());
    EXPECT_EQ(QStringLiteral("Director"), Lookup(QStringLiteral("CrewRole"), credits[6][2].ToString()));

    const auto covers = Query(QStringLiteral("SELECT [Index], ImageType, Image, ImageThumbnail FROM VideoImage WHERE VideoID = "
                                             "%1 ORDER BY VideoImageID")
                                  .arg(v1));
    ASSERT_EQ(2u, covers.size());
    EXPECT_EQ(1, covers[0][0].ToInt());
    EXPECT_EQ(1, covers[1][0].ToInt()) << "every cover gets Index 1";
    EXPECT_EQ(Picture("JPG", 600, 900, 3), covers[0][2].ToBytes());
    EXPECT_EQ(QSize(100, 150), QImage::fromData(covers[0][3].ToBytes(), "JPG").size());
    EXPECT_EQ((QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                           QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}),
              Texts(QStringLiteral("SELECT [Index] FROM ContentsImage WHERE ContentsID = %1 ORDER BY ContentsImageID").arg(c1)))
        << "nine at most; an empty picture uses up its number";

    // The series: one segment per episode.
    const int v2 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'The Lost Room'"));
    EXPECT_EQ(3, Int(QStringLiteral("SELECT NumberOfSegments FROM Video WHERE VideoID = %1").arg(v2)));
    EXPECT_EQ(3 * 45 * 60, Int(QStringLiteral("SELECT Length FROM Video WHERE VideoID = %1").arg(v2)));
    EXPECT_EQ(3 * 45 * 60, Int(QStringLiteral("SELECT Length FROM Media WHERE VideoID = %1").arg(v2)));
    EXPECT_EQ(QStringLiteral("Lost Room, The"), Text(QStringLiteral("SELECT TitleSort FROM Video WHERE VideoID = %1").arg(v2)));
    EXPECT_TRUE(Value(QStringLiteral("SELECT FormatID FROM Video WHERE VideoID = %1").arg(v2)).IsNull());
    EXPECT_EQ(QStringLiteral("Mini-series\r\n\r\nA key opens any door."),
              Text(QStringLiteral("SELECT Notes_PlainText FROM Video WHERE VideoID = %1").arg(v2)));
    const auto episodes = Query(QStringLiteral("SELECT ContentsID, [Index], Title, TitleSort, Season, EpisodeNo, OrigAirDate, "
                                               "Length, PrimaryGenreID, PersonalRatingID, Synopsis_PlainText FROM Contents "
                                               "WHERE VideoID = %1 ORDER BY [Index]")
                                    .arg(v2));
    ASSERT_EQ(3u, episodes.size());
    const char *titles[] = {"The Key and the Clock", "The Comb and the Box", "The Eye and the Prime Object"};
    const char *aired[] = {"20061211", "20040305", ""};
    for (int k = 0; k < 3; ++k) {
        const auto &e = episodes[k];
        const int ck = e[0].ToInt();
        EXPECT_EQ(k + 1, e[1].ToInt());
        EXPECT_EQ(QString::fromLatin1(titles[k]), e[2].ToString());
        EXPECT_EQ(ImportRoutines::SortBy(QString::fromLatin1(titles[k])), e[3].ToString());
        EXPECT_EQ(1, e[4].ToInt());
        EXPECT_EQ(k + 1, e[5].ToInt());
        EXPECT_EQ(QString::fromLatin1(aired[k]), e[6].ToString());
        EXPECT_EQ(45 * 60, e[7].ToInt());
        EXPECT_EQ(-1, e[8].ToInt()) << "no genre gives -1";
        EXPECT_EQ(QStringLiteral("****"), Lookup(QStringLiteral("PersonalRating"), e[9].ToString()));
        EXPECT_EQ(1, Int(QStringLiteral("SELECT COUNT(*) FROM ContentsCustom WHERE ContentsID = %1").arg(ck)));
        EXPECT_EQ(2, Int(QStringLiteral("SELECT COUNT(*) FROM CreditsLink WHERE ContentsID = %1").arg(ck)));
        EXPECT_EQ(1, Int(QStringLiteral("SELECT COUNT(*) FROM StudioLink WHERE ContentsID = %1").arg(ck)));
        EXPECT_EQ((QStringList{QStringLiteral("1"), QStringLiteral("3")}),
                  Texts(QStringLiteral("SELECT [Index] FROM ContentsImage WHERE ContentsID = %1 ORDER BY [Index]").arg(ck)))
            << "an empty picture of an episode is skipped, not fatal, and uses up its number";
        EXPECT_EQ(k == 0 ? 1 : 0, Int(QStringLiteral("SELECT COUNT(*) FROM WebLinks WHERE ContentsID = %1").arg(ck)));
    }
    EXPECT_EQ(QStringLiteral("Part one."), episodes[0][10].ToString());

    // The bare title.
    const int v3 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'Untitled'"));
    EXPECT_TRUE(Value(QStringLiteral("SELECT Registered FROM Video WHERE VideoID = %1").arg(v3)).IsNull());
    EXPECT_EQ(0, Int(QStringLiteral("SELECT Length FROM Video WHERE VideoID = %1").arg(v3)));
    EXPECT_EQ(-1, Int(QStringLiteral("SELECT PersonalRatingID FROM Contents WHERE VideoID = %1").arg(v3)));
    EXPECT_EQ(-1, Int(QStringLiteral("SELECT PrimaryGenreID FROM Contents WHERE VideoID = %1").arg(v3)));
    EXPECT_EQ(3, CountRows(QStringLiteral("Video")));
    EXPECT_EQ(5, CountRows(QStringLiteral("Contents")));
}

TEST_F(AmmImportTest, FailuresRollBackAndFreeTheSource)
{
    auto write = [this](const QString &name, const std::function<void(TAmmTables &)> &fill) {
        JetWriter w;
        TAmmTables t = DefineAmm(w);
        fill(t);
        const QString path = Path(name);
        EXPECT_TRUE(w.save(path));
        return path;
    };
    const QString badPortrait = write(QStringLiteral("portrait.amm"), [](TAmmTables &t) {
        AddRow(*t.Actors, {{QStringLiteral("ActorID"), 1}, {QStringLiteral("Name"), "Somebody"}});
        AddRow(*t.ActorImages, {{QStringLiteral("ActorID"), 1}, {QStringLiteral("image"), QByteArray("not a jpeg")}});
    });
    const QString nullGenre = write(QStringLiteral("genre.amm"), [](TAmmTables &t) {
        AddRow(*t.Movies, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Name"), "A"}});
        AddRow(*t.Genres, {{QStringLiteral("GenreID"), 1}});
        AddRow(*t.GenresLink, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("GenreID"), 1}});
    });
    const QString hugeRating = write(QStringLiteral("rating.amm"), [](TAmmTables &t) {
        AddRow(*t.Movies, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Name"), "A"}, {QStringLiteral("rating"), "99999999999"}});
    });
    for (const QString &path : {badPortrait, nullGenre, hugeRating, Path(QStringLiteral("absent.amm"))}) {
        SCOPED_TRACE(path.toStdString());
        TfrmAllMyMovies dlg;
        ExpectFailedRun(dlg, path, QString());
    }

    // A source another program holds open is refused (exclusive open).
    QString error;
    const QString sample = WriteAmmSample(FDir.path(), &error);
    auto other = FEngine->OpenDatabase(sample, Variant(true), Variant(false));
    TfrmAllMyMovies dlg;
    ExpectFailedRun(dlg, sample, QString());
    other.reset();
    TfrmAllMyMovies again;
    EXPECT_TRUE(Run(again, sample).Succeeded) << "the file is free again after the failed run";
}

// The source's pictures are taken for what their bytes are: a PNG cover, a
// GIF still and a BMP portrait keep their own ImageType (and thumbnail).
TEST_F(AmmImportTest, PicturesOfOtherKindsKeepTheirOwnType)
{
    JetWriter w;
    TAmmTables t = DefineAmm(w);
    AddRow(*t.Actors, {{QStringLiteral("ActorID"), 1}, {QStringLiteral("Name"), "Somebody"}});
    AddRow(*t.ActorImages, {{QStringLiteral("ActorID"), 1}, {QStringLiteral("image"), Picture("BMP", 60, 80)}});
    AddRow(*t.Movies, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Name"), "Pictures"}});
    AddRow(*t.Images, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Cover"), true},
                       {QStringLiteral("image"), Picture("PNG", 200, 300)}});
    AddRow(*t.Images, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Cover"), false},
                       {QStringLiteral("image"), Picture("GIF", 1, 1)}});
    const QString path = Path(QStringLiteral("kinds.amm"));
    ASSERT_TRUE(w.save(path));
    TfrmAllMyMovies dlg;
    const THeadlessRun run = Run(dlg, path);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    for (const auto &[table, type] : {std::pair{"PersonImage", 0}, {"VideoImage", 3}, {"ContentsImage", 1}}) {
        SCOPED_TRACE(table);
        const auto rows = Query(QStringLiteral("SELECT ImageType, ImageThumbnail FROM %1").arg(QLatin1String(table)));
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(type, rows[0][0].ToInt());
        EXPECT_FALSE(QImage::fromData(rows[0][1].ToBytes(), "JPEG").isNull());
    }
}

// Segment numbers are 16-bit: a series of 300 episodes keeps 300 segments
// numbered 1 to 300.
TEST_F(AmmImportTest, SeriesOfMoreThan255EpisodesKeepsItsNumbers)
{
    JetWriter w;
    TAmmTables t = DefineAmm(w);
    AddRow(*t.Movies, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Name"), "Long Series"},
                       {QStringLiteral("length"), "1 min"}});
    for (int k = 1; k <= 300; ++k)
        AddRow(*t.Episodes, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("SeasonNum"), 1},
                             {QStringLiteral("EpisodeNum"), k}, {QStringLiteral("EpisodeTitle"), QStringLiteral("Episode %1").arg(k)}});
    const QString path = Path(QStringLiteral("series.amm"));
    ASSERT_TRUE(w.save(path));
    TfrmAllMyMovies dlg;
    const THeadlessRun run = Run(dlg, path);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(300, Int(QStringLiteral("SELECT NumberOfSegments FROM Video")));
    EXPECT_EQ(300 * 60, Int(QStringLiteral("SELECT Length FROM Video")));
    EXPECT_EQ(300, Int(QStringLiteral("SELECT COUNT(*) FROM Contents")));
    EXPECT_EQ(300, Int(QStringLiteral("SELECT MAX([Index]) FROM Contents")));
    EXPECT_EQ(QStringLiteral("Episode 256"), Text(QStringLiteral("SELECT Title FROM Contents WHERE [Index] = 256")));
}

// A movie's rows are read through the source's indexes on MovieID where it
// has them, else from one pass over each table, and through the queries
// where MovieID is no Long: all three give the same target, row for row
// (the generated titles' actors are linked out of their key order), with
// every picture the source holds in its place.
TEST_F(AmmImportTest, SourcesWithAndWithoutMovieIndexesImportAlike)
{
    auto IsGuidText = [](const QString &s) {
        return s.size() == 38 && s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}'));
    };
    auto importInto = [this, &IsGuidText](const QString &target, const QString &source) {
        FDb.reset();
        FDbPath = Path(target);
        if (JetTarget()) {
            CreateTargetJetFile(FDbPath);
            FDb = FEngine->OpenDatabase(FDbPath, Variant(true), Variant(false));
        } else {
            FDb = CreateTargetDatabase(*FEngine, FDbPath);
        }
        TfrmAllMyMovies dlg;
        const THeadlessRun run = Run(dlg, source);
        EXPECT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
        QStringList rows;
        for (const TSchemaTable &t : TargetSchema())
            for (const auto &row : Query(QStringLiteral("SELECT * FROM [%1]").arg(t.Name))) {
                QStringList values{t.Name};
                for (const Variant &v : row)
                    values << (v.IsEmptyOrNull() ? QStringLiteral("<null>")
                               : v.Type() == VT_BYTEARRAY
                                   ? QString::fromLatin1(
                                         QCryptographicHash::hash(v.ToBytes(), QCryptographicHash::Md5).toHex())
                               : IsGuidText(v.ToString()) ? QStringLiteral("<guid>")  // made anew by each run
                                                           : v.ToString());
                rows << values.join(QLatin1Char('|'));
            }
        return rows;
    };
    for (const bool generated : {false, true}) {
        SCOPED_TRACE(generated ? "generated" : "sample");
        QString error;
        auto source = [&](const QString &name, bool movieIndexes, bool shortMovieKeys) {
            if (generated)
                return WriteAmmGenerated(Path(name + QStringLiteral(".amm")), 60, &error, movieIndexes, shortMovieKeys);
            QDir(FDir.path()).mkpath(name);
            return WriteAmmSample(Path(name), &error, movieIndexes, shortMovieKeys);
        };
        const QString tag = generated ? QStringLiteral("g") : QStringLiteral("s");
        const QStringList throughIndexes = importInto(tag + QStringLiteral("1.mdb"), source(tag + QStringLiteral("indexed"), true, false));
        EXPECT_GT(throughIndexes.size(), 30);
        const QString plain = source(tag + QStringLiteral("plain"), false, false);
        const QString queried = source(tag + QStringLiteral("queried"), false, true);
        ASSERT_FALSE(plain.isEmpty() || queried.isEmpty()) << error.toStdString();
        int k = 1;
        for (const QString &other : {plain, queried}) {
            SCOPED_TRACE(other.toStdString());
            const QStringList rows = importInto(tag + QString::number(++k) + QStringLiteral(".mdb"), other);
            ASSERT_EQ(throughIndexes.size(), rows.size());
            for (qsizetype i = 0; i < throughIndexes.size(); ++i)
                EXPECT_EQ(throughIndexes[i].toStdString(), rows[i].toStdString());
        }
        if (generated) {
            // 60 covers; a still on each even title, given to each of the
            // three episodes of the series 50; 200 portraits.
            auto count = [&](const char *table) {
                return throughIndexes.filter(QRegularExpression(QStringLiteral("^%1\\|").arg(QLatin1String(table)))).size();
            };
            EXPECT_EQ(count("VideoImage"), 60);
            EXPECT_EQ(count("ContentsImage"), 29 + 3);
            EXPECT_EQ(count("PersonImage"), 200);
        }
    }
}

TEST(AmmRules, DatesRunningTimesAndRatings)
{
    struct {
        const char *year, *day, *born;
    } born[] = {{"1962", "5 March", "19620305"}, {"1962", "15 Foo", "1962"},    {"1962", "March", "1962"},
                {"c.62", "5 March", ""},         {"1962", "123 March", "196203"}, {"19621", " 7 May ", "1962"}, {"19621", "7 May", "19620507"},
                {"", "5 March", ""}};
    for (const auto &b : born)
        EXPECT_EQ(QString::fromLatin1(b.born), AMM::BirthDate(QString::fromLatin1(b.year), QString::fromLatin1(b.day)))
            << b.year << " / " << b.day;

    struct {
        const char *in, *out;
    } aired[] = {{"5 March 2004", "20040305"}, {"March 2004", ""}, {"5 Foo 2004", "2004"}, {"12 May", ""},
                 {"xx May 2004", "200405"}};
    for (const auto &a : aired)
        EXPECT_EQ(QString::fromLatin1(a.out), AMM::AirDate(QString::fromLatin1(a.in))) << a.in;

    struct {
        const char *in;
        int seconds;
    } lengths[] = {{"95 min", 5700}, {"95", 5700}, {"1h 35min", 0}, {"", 0}, {" 95 minutes", 5700},
                   {"40000000 min", 0}};
    for (const auto &l : lengths)
        EXPECT_EQ(l.seconds, AMM::RunningTime(QString::fromLatin1(l.in))) << l.in;

    struct {
        const char *in, *out;
    } ratings[] = {{"70", "3.5"}, {"100", "5"}, {"0", "0"}, {"74", "3.7"}, {"3", "0.2"},
                   {"1", "0.1"},  {"****", "****"}, {"", ""}, {"7.5", "7.5"}};
    for (const auto &r : ratings)
        EXPECT_EQ(QString::fromLatin1(r.out), AMM::RatingText(QString::fromLatin1(r.in))) << r.in;
    EXPECT_THROW(AMM::RatingText(QStringLiteral("99999999999")), Exception);
}

} // namespace
