// The Movie Library importer on a Jet fixture, covers downloaded from a
// small HTTP server on 127.0.0.1 run by the test (same thread).
#include "importers/JetImportTestSupport.h"

#include "importers/F_MovieLibrary.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

using namespace JetFixtures;

namespace {

// Serves /cover.png (a PNG picture); anything else 404.
class CoverServer : public QObject
{
public:
    CoverServer()
    {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            }
        });
    }
    QString Url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(QLatin1String(path));
    }
    int Requests = 0;
    QByteArray Body = Picture("PNG", 200, 300, 8);

private:
    void Read(QTcpSocket *socket)
    {
        QByteArray &head = FPending[socket];
        head += socket->readAll();
        if (head.indexOf("\r\n\r\n") < 0)
            return;
        ++Requests;
        const bool found = head.split(' ').value(1) == "/cover.png";
        head.clear();
        const QByteArray body = found ? Body : QByteArray("no");
        socket->write(QByteArray(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QTcpServer FServer;
    std::map<QTcpSocket *, QByteArray> FPending;
};

class MlImportTest : public JetImportTest
{
protected:
    QString Lookup(const QString &table, const QString &key)
    {
        return Text(QStringLiteral("SELECT %1 FROM %1 WHERE %1ID = %2").arg(table, key));
    }
    QStringList Linked(const QString &link, const QString &table, int contentsID, const QString &extra = QString())
    {
        return Texts(QStringLiteral("SELECT %2.%2%4 FROM %1 INNER JOIN %2 ON %1.%2ID = %2.%2ID WHERE %1.ContentsID = %3 "
                                    "ORDER BY %1.%1ID")
                         .arg(link, table)
                         .arg(contentsID)
                         .arg(extra));
    }
    CoverServer FServer;
};

TEST_F(MlImportTest, SampleIsImportedFieldByFieldWithCoversDownloaded)
{
    QString error;
    const QString path = WriteMlSample(FDir.path(), FServer.Url("/cover.png"), &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    TfrmMovieLibrary dlg;
    ASSERT_TRUE(dlg.chkDownloadCoverArt->isChecked()) << "checked when the dialog opens";
    EXPECT_EQ(QStringLiteral("D&ownload cover art"), dlg.chkDownloadCoverArt->text());
    const THeadlessRun run = Run(dlg, path);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(QStringLiteral("Movie Library v1.4 (3)"), run.Report().Caption);
    // "Heat" names a missing front cover and a back cover that is no picture.
    EXPECT_EQ(SuccessWithMissingCovers(3, 1, FDir.path() + QLatin1Char('/')), run.Report().Text);

    const int v1 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'Alien [Director''s Cut]'"));
    ASSERT_GT(v1, 0);
    const auto video = Query(QStringLiteral(
        "SELECT TitleSort, CatalogNo, Barcode, Length, ReleaseYear, ReferenceNo, Price, Value, DateAcquired, "
        "FlipRequired, DualLayer, LastModified, NumberOfSegments, LaserFormatID, FormatID, TypeID, VideoSeriesID, "
        "CountryID, DistributorID, RegionID, VideoStandardID, LocationID, OwnerID, StatusID, AcquiredFromID, "
        "SpecialFeaturesDetails_PlainText, Notes_PlainText FROM Video WHERE VideoID = %1")
                                     .arg(v1));
    ASSERT_EQ(1u, video.size());
    const auto &v = video[0];
    EXPECT_EQ(QStringLiteral("Alien"), v[0].ToString());
    EXPECT_EQ(QStringLiteral("CAT-0001-0002-0003-0004-0"), v[1].ToString());
    EXPECT_EQ(QStringLiteral("024543"), v[2].ToString());
    EXPECT_EQ(117 * 60, v[3].ToInt());
    EXPECT_EQ(QStringLiteral("2003"), v[4].ToString());
    EXPECT_EQ(QStringLiteral("R-17"), v[5].ToString());
    EXPECT_DOUBLE_EQ(19.99, v[6].ToDouble());
    EXPECT_DOUBLE_EQ(5.0, v[7].ToDouble());
    EXPECT_EQ(QStringLiteral("20040305"), v[8].ToString());
    EXPECT_TRUE(v[9].ToBool());
    EXPECT_FALSE(!v[10].IsNull() && v[10].ToBool()) << "false leaves DualLayer alone";
    EXPECT_EQ(QDateTime(QDate(2005, 6, 7), QTime(8, 9, 10)), v[11].ToDateTime());
    EXPECT_TRUE(v[12].IsNull()) << "NumberOfSegments is not written";
    EXPECT_TRUE(v[13].IsNull()) << "Mode N/A writes no laser format";
    const char *lookups[][2] = {{"Format", "DVD"},        {"VideoType", "Feature"}, {"VideoSeries", "Alien Saga"},
                                {"Country", "USA"},       {"Distributor", "Fox Home"}, {"Region", "2"},
                                {"VideoStandard", "PAL"}, {"Location", "Shelf A"},  {"Owner", "Kim"},
                                {"Status", "Owned"},      {"AcquiredFrom", "Amazon"}};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(QString::fromLatin1(lookups[i][1]), Lookup(QString::fromLatin1(lookups[i][0]), v[14 + i].ToString()))
            << lookups[i][0];
    EXPECT_EQ(QStringLiteral("Commentary"), v[25].ToString());
    EXPECT_TRUE(v[26].IsEmptyOrNull()) << "the comment goes whole to the Contents row";

    const auto contents = Query(QStringLiteral(
        "SELECT ContentsID, Title, TitleSort, ProductionYear, IMDbID, Length, Synopsis_PlainText, Reviews_PlainText, "
        "Notes_PlainText, Notes, ViewCount, LastViewed, TypeID, SeriesID, CountryID, AspectRatioID, "
        "PersonalRatingID, ColorID, PrimaryGenreID FROM Contents WHERE VideoID = %1")
                                        .arg(v1));
    ASSERT_EQ(1u, contents.size());
    const auto &c = contents[0];
    const int c1 = c[0].ToInt();
    EXPECT_EQ(QStringLiteral("Alien [Director's Cut]"), c[1].ToString());
    EXPECT_EQ(QStringLiteral("Alien"), c[2].ToString());
    EXPECT_EQ(QStringLiteral("1979"), c[3].ToString());
    EXPECT_EQ(QStringLiteral("tt0078748"), c[4].ToString());
    EXPECT_EQ(117 * 60, c[5].ToInt());
    EXPECT_EQ(QStringLiteral("In space no one can hear you scream."), c[6].ToString());
    EXPECT_EQ(QStringLiteral("A classic."), c[7].ToString());
    EXPECT_EQ(QStringLiteral("Seen twice"), c[8].ToString());
    EXPECT_EQ(QByteArray("Seen twice"), c[9].ToBytes()) << "both halves of the memo on one row";
    EXPECT_EQ(1, c[10].ToInt());
    EXPECT_EQ(QStringLiteral("20050102"), c[11].ToString()) << "a date column becomes YYYYMMDD";
    const char *clookups[][2] = {{"ContentsType", "Feature"}, {"Series", "Alien Saga"}, {"Country", "USA"},
                                 {"AspectRatio", "2.35:1"},   {"PersonalRating", "Excellent"}, {"Color", "Color"},
                                 {"Genre", "Sci-Fi"}};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(QString::fromLatin1(clookups[i][1]), Lookup(QString::fromLatin1(clookups[i][0]), c[12 + i].ToString()))
            << clookups[i][0];
    EXPECT_EQ(QStringLiteral("Alien [Director's Cut]"),
              Text(QStringLiteral("SELECT Title FROM Media WHERE VideoID = %1").arg(v1)));

    const auto custom = Query(QStringLiteral("SELECT Custom01, Custom02, Custom04, Custom05ID, Custom06ID, Custom08ID, "
                                             "Custom10 FROM VideoCustom WHERE VideoID = %1")
                                  .arg(v1));
    ASSERT_EQ(1u, custom.size());
    EXPECT_EQ(QStringLiteral("one"), custom[0][0].ToString());
    EXPECT_TRUE(custom[0][1].IsNull()) << "as stored: Null stays Null";
    EXPECT_EQ(QStringLiteral("four"), custom[0][2].ToString());
    EXPECT_EQ(QStringLiteral("v5"), Lookup(QStringLiteral("VideoCustom05"), custom[0][3].ToString()));
    EXPECT_EQ(-1, custom[0][4].ToInt());
    EXPECT_EQ(QStringLiteral("v8"), Lookup(QStringLiteral("VideoCustom08"), custom[0][5].ToString()));
    EXPECT_EQ(32, custom[0][6].ToInt());

    // Links and lists.
    EXPECT_EQ((QStringList{QStringLiteral("Sci-Fi"), QStringLiteral("Horror")}),
              Linked(QStringLiteral("GenreLink"), QStringLiteral("Genre"), c1));
    EXPECT_EQ(QStringList{QStringLiteral("English, French")},
              Linked(QStringLiteral("DialogLanguageLink"), QStringLiteral("Language"), c1));
    EXPECT_EQ((QStringList{QStringLiteral("Fox"), QStringLiteral("Lucasfilm")}),
              Linked(QStringLiteral("StudioLink"), QStringLiteral("Studio"), c1));
    EXPECT_EQ(QStringList{QStringLiteral("R")},
              Linked(QStringLiteral("CertificationLink"), QStringLiteral("Certification"), c1));
    EXPECT_EQ(QStringList{QStringLiteral("http://www.imdb.com/title/tt0078748/")},
              Texts(QStringLiteral("SELECT URL FROM WebLinks WHERE ContentsID = %1").arg(c1)));
    EXPECT_EQ((QStringList{QStringLiteral("English"), QStringLiteral("German")}),
              Linked(QStringLiteral("SubtitleLanguageLink"), QStringLiteral("Language"), c1));
    EXPECT_EQ((QStringList{QStringLiteral("Best Picture"), QStringLiteral("Best Song")}),
              Linked(QStringLiteral("AwardLink"), QStringLiteral("Award"), c1));
    EXPECT_EQ((QStringList{QStringLiteral(""), QStringLiteral("1998")}),
              Texts(QStringLiteral("SELECT Year FROM AwardLink WHERE ContentsID = %1 ORDER BY AwardLinkID").arg(c1)));
    EXPECT_EQ((QStringList{QStringLiteral("Best Actor"), QStringLiteral("Best Score")}),
              Linked(QStringLiteral("NominationLink"), QStringLiteral("Award"), c1));
    EXPECT_EQ((QStringList{QStringLiteral("Golden Globe"), QStringLiteral("")}),
              Texts(QStringLiteral("SELECT Details FROM NominationLink WHERE ContentsID = %1 ORDER BY NominationLinkID").arg(c1)));
    const auto audio = Query(QStringLiteral("SELECT Audio.Audio, AudioLink.LanguageID FROM AudioLink INNER JOIN Audio ON "
                                            "AudioLink.AudioID = Audio.AudioID WHERE AudioLink.ContentsID = %1 ORDER BY "
                                            "AudioLink.AudioLinkID")
                                 .arg(c1));
    ASSERT_EQ(2u, audio.size());
    EXPECT_EQ(QStringLiteral("Dolby Digital 5.1"), audio[0][0].ToString());
    EXPECT_EQ(QStringLiteral("English"), Lookup(QStringLiteral("Language"), audio[0][1].ToString()));
    EXPECT_EQ(QStringLiteral("DTS"), audio[1][0].ToString());
    EXPECT_EQ(-1, audio[1][1].ToInt());
    const auto history = Query(QStringLiteral("SELECT Date, Notes FROM ViewHistory WHERE ContentsID = %1").arg(c1));
    ASSERT_EQ(1u, history.size());
    EXPECT_EQ(QStringLiteral("20050102"), history[0][0].ToString());
    EXPECT_EQ(QStringLiteral("Cinema"), history[0][1].ToString());

    const auto credits = Query(QStringLiteral("SELECT Person.Name, CreditsLink.RoleType, CreditsLink.RoleID, "
                                              "CreditsLink.Character FROM CreditsLink INNER JOIN Person ON "
                                              "CreditsLink.PersonID = Person.PersonID WHERE CreditsLink.ContentsID = %1 "
                                              "ORDER BY CreditsLink.CreditsLinkID")
                                   .arg(c1));
    const QStringList crew{QStringLiteral("Ridley Scott/Director"), QStringLiteral("Gordon Carroll/Producer"),
                           QStringLiteral("Walter Hill/Producer"), QStringLiteral("Dan O'Bannon/Writer"),
                           QStringLiteral("Derek Vanlint/Photographer")};
    ASSERT_EQ(size_t(crew.size() + 5), credits.size());
    for (int i = 0; i < crew.size(); ++i) {
        EXPECT_EQ(crew[i], credits[i][0].ToString() + QLatin1Char('/') +
                               Lookup(QStringLiteral("CrewRole"), credits[i][2].ToString()));
        EXPECT_EQ(3, credits[i][1].ToInt());
    }
    const char *cast[][3] = {{"A", "1", "Hero"}, {"B", "1", ""}, {"C", "1", ""}, {"D", "1", ""}, {"E", "2", ""}};
    for (int i = 0; i < 5; ++i) {
        const auto &row = credits[crew.size() + i];
        EXPECT_EQ(QString::fromLatin1(cast[i][0]), row[0].ToString());
        EXPECT_EQ(QString::fromLatin1(cast[i][1]).toInt(), row[1].ToInt()) << cast[i][0] << ": the empty item counts";
        EXPECT_EQ(QString::fromLatin1(cast[i][2]), row[3].ToString());
    }

    // Covers: the file and the download, both as JPEG with thumbnails.
    const auto covers = Query(QStringLiteral("SELECT [Index], ImageType, Image, ImageThumbnail FROM VideoImage WHERE "
                                             "VideoID = %1 ORDER BY [Index]")
                                  .arg(v1));
    ASSERT_EQ(2u, covers.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(i + 1, covers[i][0].ToInt());
        EXPECT_EQ(2, covers[i][1].ToInt());
        EXPECT_EQ(QSize(200 + 100 * (1 - i), 300 + 150 * (1 - i)), QImage::fromData(covers[i][2].ToBytes(), "JPG").size());
        EXPECT_EQ(QSize(100, 150), QImage::fromData(covers[i][3].ToBytes(), "JPG").size());
    }
    EXPECT_EQ(1, FServer.Requests);

    // Heat: colour 1, laser format "n/a", no viewing without a date, covers
    // that cannot be had dropped.
    const int v2 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'Heat'"));
    EXPECT_EQ(QStringLiteral("n/a"), Lookup(QStringLiteral("LaserFormat"),
                                            Text(QStringLiteral("SELECT LaserFormatID FROM Video WHERE VideoID = %1").arg(v2))));
    EXPECT_TRUE(Value(QStringLiteral("SELECT FlipRequired FROM Video WHERE VideoID = %1").arg(v2)).IsNull() ||
                !Value(QStringLiteral("SELECT FlipRequired FROM Video WHERE VideoID = %1").arg(v2)).ToBool());
    EXPECT_TRUE(Value(QStringLiteral("SELECT DualLayer FROM Video WHERE VideoID = %1").arg(v2)).ToBool());
    EXPECT_TRUE(Value(QStringLiteral("SELECT LastModified FROM Video WHERE VideoID = %1").arg(v2)).IsNull());
    EXPECT_EQ(QStringLiteral("Black & White"),
              Lookup(QStringLiteral("Color"), Text(QStringLiteral("SELECT ColorID FROM Contents WHERE VideoID = %1").arg(v2))));
    EXPECT_TRUE(Value(QStringLiteral("SELECT ViewCount FROM Contents WHERE VideoID = %1").arg(v2)).IsNull());
    EXPECT_EQ(0, Int(QStringLiteral("SELECT COUNT(*) FROM VideoImage WHERE VideoID = %1").arg(v2)));
    EXPECT_EQ(1, CountRows(QStringLiteral("ViewHistory")));
    // Ran: Null colour is black and white, Null chapter leaves Custom10 alone.
    const int v3 = Int(QStringLiteral("SELECT VideoID FROM Video WHERE Title = 'Ran'"));
    EXPECT_EQ(QStringLiteral("Black & White"),
              Lookup(QStringLiteral("Color"), Text(QStringLiteral("SELECT ColorID FROM Contents WHERE VideoID = %1").arg(v3))));
    EXPECT_TRUE(Value(QStringLiteral("SELECT Custom10 FROM VideoCustom WHERE VideoID = %1").arg(v3)).IsNull());
}

TEST_F(MlImportTest, DownloadOffOrFailingLeavesTheTitleWithoutThatCover)
{
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download);
        ReopenDb();
        FServer.Requests = 0;
        JetWriter w;
        JetTableBuilder &m = DefineMl(w);
        AddRow(m, {{QStringLiteral("Title"), "Web"},
                   {QStringLiteral("DualSide"), false},
                   {QStringLiteral("DualLayer"), false},
                   {QStringLiteral("FrontCover"), FServer.Url("/cover.png")},
                   {QStringLiteral("BackCover"), FServer.Url("/missing.png")}});
        const QString path = Path(QStringLiteral("web%1.dmv").arg(download));
        ASSERT_TRUE(w.save(path));
        const int before = CountRows(QStringLiteral("VideoImage"));
        TfrmMovieLibrary dlg;
        dlg.chkDownloadCoverArt->setChecked(download);
        ASSERT_TRUE(Run(dlg, path).Succeeded);
        EXPECT_EQ(download ? 2 : 0, FServer.Requests);
        EXPECT_EQ(before + (download ? 1 : 0), CountRows(QStringLiteral("VideoImage")));
    }
}

// The web address is stored uncut: a 1,000-character one is imported whole.
TEST_F(MlImportTest, LongWebAddressIsStoredWhole)
{
    const QString url = QStringLiteral("https://example.org/search?q=") + QString(971, QLatin1Char('a'));
    ASSERT_EQ(url.size(), 1000);
    JetWriter w;
    AddRow(DefineMl(w), {{QStringLiteral("Title"), "Long"},
                         {QStringLiteral("DualSide"), false},
                         {QStringLiteral("DualLayer"), false},
                         {QStringLiteral("URL"), url}});
    const QString path = Path(QStringLiteral("long.dmv"));
    ASSERT_TRUE(w.save(path));
    TfrmMovieLibrary dlg;
    const THeadlessRun run = Run(dlg, path);
    ASSERT_TRUE(run.Succeeded) << run.Report().Text.toStdString();
    EXPECT_EQ(QStringList{url}, Texts(QStringLiteral("SELECT URL FROM WebLinks")));
}

TEST_F(MlImportTest, MissingFieldOrFileRollsBack)
{
    // Jet keeps Yes/No columns in the row's null mask, so DualSide and
    // DualLayer are never Null in a real file; a Movie table that lacks a
    // field ends the import instead.
    JetWriter w;
    JetTableBuilder &m = w.addTable(QStringLiteral("Movie"));
    m.addColumn(QStringLiteral("Title"), JetType::Text, 100).addColumn(QStringLiteral("Genre"), JetType::Text, 50);
    m.addRow({"Alien", "Sci-Fi"});
    const QString path = Path(QStringLiteral("fewfields.dmv"));
    ASSERT_TRUE(w.save(path));
    {
        TfrmMovieLibrary dlg;
        ExpectFailedRun(dlg, path, QString());
    }
    TfrmMovieLibrary dlg;
    ExpectFailedRun(dlg, Path(QStringLiteral("absent.dmv")), QStringLiteral("OpenDatabase failed"));
}

TEST(MlRules, AwardsCastAudioTitlesAndColour)
{
    struct {
        const char *item, *award, *year, *details;
        bool won;
    } awards[] = {{"Best Picture", "Best Picture", "", "", true},
                  {"Best Score (nom)", "Best Score", "", "", false},
                  {"(1998) Best Song (win)", "Best Song", "1998", "", true},
                  {"(2003) Best Actor (nom)|Golden Globe", "Best Actor", "2003", "Golden Globe", false},
                  {"Best Film (NOM)", "Best Film (NOM)", "", "", true},
                  {"(98) Odd", "(98) Odd", "", "", true}};
    for (const auto &a : awards) {
        const ML::TAward r = ML::ParseAward(QString::fromLatin1(a.item));
        EXPECT_EQ(QString::fromLatin1(a.award), r.Award) << a.item;
        EXPECT_EQ(QString::fromLatin1(a.year), r.Year) << a.item;
        EXPECT_EQ(QString::fromLatin1(a.details), r.Details) << a.item;
        EXPECT_EQ(a.won, r.Won) << a.item;
    }

    const auto cast = ML::ParseCast(QStringLiteral("A|Hero\t\tB\tC\tD\tE\t F |%1").arg(QString(60, QLatin1Char('x'))));
    ASSERT_EQ(6u, cast.size());
    EXPECT_EQ(QStringLiteral("Hero"), cast[0].Character);
    EXPECT_EQ(1, cast[3].RoleType);
    EXPECT_EQ(2, cast[4].RoleType) << "E is the sixth item";
    EXPECT_EQ(QStringLiteral("F "), cast[5].Name) << "the name is not trimmed again";
    EXPECT_EQ(50, cast[5].Character.size());

    const ML::TAudioEntry a1 = ML::ParseAudio(QStringLiteral("English: Dolby Digital 5.1"));
    EXPECT_EQ(QStringLiteral("Dolby Digital 5.1"), a1.Audio);
    EXPECT_EQ(QStringLiteral("English"), a1.Language);
    EXPECT_EQ(QStringLiteral("DTS"), ML::ParseAudio(QStringLiteral("DTS")).Audio);
    EXPECT_EQ(QString(), ML::ParseAudio(QStringLiteral("DTS")).Language);

    EXPECT_EQ(QStringLiteral("Alien [Director's Cut]"),
              ML::TitleWithEdition(QStringLiteral("Alien"), QStringLiteral("Director's Cut")));
    EXPECT_EQ(150, ML::TitleWithEdition(QString(148, QLatin1Char('t')), QStringLiteral("Edition")).size());
    EXPECT_EQ(QStringLiteral("Color"), ML::ColorName(Variant(int32_t(0))));
    EXPECT_EQ(QStringLiteral("Black & White"), ML::ColorName(Variant(int32_t(1))));
    EXPECT_EQ(QStringLiteral("Black & White"), ML::ColorName(Variant::Null()));

    EXPECT_EQ((QStringList{QStringLiteral("Fox"), QStringLiteral("Lucasfilm")}),
              JetImport::NonEmptyListItems(QStringLiteral("Fox / Lucasfilm //"), QStringLiteral("/")));
    EXPECT_EQ((QStringList{QStringLiteral("English"), QStringLiteral("German")}),
              JetImport::NonEmptyListItems(QStringLiteral("English\r\nGerman\r\n"), QStringLiteral("\r")));
    EXPECT_EQ((QStringList{QStringLiteral("A, B"), QStringLiteral("C")}),
              JetImport::NonEmptyListItems(QStringLiteral("\"A, B\", C"), QStringLiteral(",")))
        << "double quotes group an item";
    EXPECT_EQ(QStringLiteral("20040305"), JetImport::DateText(Variant::FromDateTime(QDateTime(QDate(2004, 3, 5), QTime(13, 0)))));
    EXPECT_EQ(QStringLiteral("20040305"), JetImport::DateText(Variant(QStringLiteral("20040305xyz"))));
    EXPECT_EQ(QString(), JetImport::DateText(Variant::Null()));
}

} // namespace
