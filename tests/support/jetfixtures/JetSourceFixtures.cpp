#include "support/jetfixtures/JetSourceFixtures.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

namespace JetFixtures {

namespace {

// OLE date of a calendar day and time (days since 1899-12-30).
double OleDate(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    const qint64 days = QDate(1899, 12, 30).daysTo(QDate(y, m, d));
    return double(days) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

bool SaveFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

JetValue Date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return JetValue(OleDate(y, m, d, hh, mm, ss));
}

bool Save(const JetWriter &w, const QString &path, QString *error)
{
    QString e;
    if (!w.save(path, &e)) {
        if (error)
            *error = e;
        return false;
    }
    return true;
}

} // namespace

QList<JetValue> Row(const JetTableBuilder &t, const TNamedValues &values)
{
    QList<JetValue> row;
    for (int i = 0; i < t.columns().size(); ++i)
        row.append(JetValue());
    for (const auto &[name, value] : values) {
        int at = -1;
        for (int i = 0; i < t.columns().size(); ++i)
            if (t.columns()[i].name.compare(name, Qt::CaseInsensitive) == 0)
                at = i;
        Q_ASSERT_X(at >= 0, "JetFixtures::Row", qPrintable(t.name() + QStringLiteral(".") + name));
        if (at >= 0)
            row[at] = value;
    }
    return row;
}

QByteArray Picture(const char *format, int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(64));
            line[x] = qRgb((x * 255 / w + n) & 0xff, (y * 255 / h + n) & 0xff, (seed * 40 + n) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (qstrcmp(format, "GIF") == 0) {
        // Qt writes no GIF: a minimal 1 x 1 GIF89a.
        static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                            0x00, 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                            0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
        return QByteArray(reinterpret_cast<const char *>(gif), sizeof gif);
    }
    image.save(&buffer, format, qstrcmp(format, "JPG") == 0 ? 95 : -1);
    return bytes;
}

// ------------------------------------------------------------ eXtreme Movie Manager

TEmmTables DefineEmm(JetWriter &w)
{
    TEmmTables t;
    t.People = &w.addTable(QStringLiteral("People"));
    t.People->addColumn(QStringLiteral("ActorID"), JetType::Long, 0, true)
        .addColumn(QStringLiteral("Name"), JetType::Text, 100)
        .addColumn(QStringLiteral("BirthName"), JetType::Text, 100)
        .addColumn(QStringLiteral("Country"), JetType::Text, 50)
        .addColumn(QStringLiteral("Web_ID"), JetType::Text, 20)
        .addColumn(QStringLiteral("Filmography"), JetType::Memo)
        .addColumn(QStringLiteral("Biography"), JetType::Memo)
        .addColumn(QStringLiteral("Comment"), JetType::Memo)
        .addColumn(QStringLiteral("DirectLinkScript"), JetType::Memo)
        .addIndex(QStringLiteral("ActorID"), {QStringLiteral("ActorID")}, JetIndexKind::Primary);

    t.Movies = &w.addTable(QStringLiteral("Movies"));
    t.Movies->addColumn(QStringLiteral("MovieID"), JetType::Long, 0, true);
    for (const char *name : {"Title", "OriginalTitle", "Media", "Genre", "SubGenre", "MovieYear", "UPC", "Country",
                             "OriginalLanguage", "Studio", "Distributor", "MPAA", "IMDBLink", "Region", "Length",
                             "VideoStandard", "Tagline", "Location", "Cover", "Owner", "Status", "AquiredFrom",
                             "MovieValue", "PersonalRating", "Custom1", "Custom2", "Custom3", "Custom4", "Custom5",
                             "Custom6", "Custom7", "Custom8", "ScreenRatio"})
        t.Movies->addColumn(QString::fromLatin1(name), JetType::Text, 255);
    for (const char *name : {"Comments", "Plot", "Notes", "Features"})
        t.Movies->addColumn(QString::fromLatin1(name), JetType::Memo);
    t.Movies->addColumn(QStringLiteral("DatePurchased"), JetType::DateTime)
        .addColumn(QStringLiteral("Price"), JetType::Currency)
        .addColumn(QStringLiteral("Rating"), JetType::Double)
        .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("MovieID")}, JetIndexKind::Primary);

    auto link = [&w](const char *name, bool actors) {
        JetTableBuilder &l = w.addTable(QString::fromLatin1(name));
        l.addColumn(QStringLiteral("LinkID"), JetType::Long, 0, true)
            .addColumn(QStringLiteral("MovieID"), JetType::Long)
            .addColumn(QStringLiteral("PeopleID"), JetType::Long);
        if (actors)
            l.addColumn(QStringLiteral("ActorCharacter"), JetType::Text, 100);
        l.addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("LinkID")}, JetIndexKind::Primary)
            .addIndex(QStringLiteral("BookID"), {QStringLiteral("MovieID")});
        return &l;
    };
    t.DirectorsLink = link("DirectorsLink", false);
    t.ProducersLink = link("ProducersLink", false);
    t.WritersLink = link("WritersLink", false);
    t.MusiciansLink = link("MusiciansLink", false);
    t.PhotographersLink = link("PhotographersLink", false);
    t.ActorsLink = link("ActorsLink", true);
    return t;
}

void AddCredit(JetTableBuilder &link, int movieID, int peopleID, const JetValue &character)
{
    TNamedValues v{{QStringLiteral("MovieID"), movieID}, {QStringLiteral("PeopleID"), peopleID}};
    if (link.name() == QLatin1String("ActorsLink"))
        v.push_back({QStringLiteral("ActorCharacter"), character});
    AddRow(link, v);
}

QString WriteEmmSample(const QString &folder, QString *error)
{
    JetWriter w;
    TEmmTables t = DefineEmm(w);
    auto person = [&t](int id, const char *name, const JetValue &birthName, const JetValue &country,
                       const JetValue &web, const JetValue &film, const JetValue &bio, const JetValue &comment,
                       const JetValue &link) {
        AddRow(*t.People, {{QStringLiteral("ActorID"), id},
                           {QStringLiteral("Name"), name},
                           {QStringLiteral("BirthName"), birthName},
                           {QStringLiteral("Country"), country},
                           {QStringLiteral("Web_ID"), web},
                           {QStringLiteral("Filmography"), film},
                           {QStringLiteral("Biography"), bio},
                           {QStringLiteral("Comment"), comment},
                           {QStringLiteral("DirectLinkScript"), link}});
    };
    person(1, "Sigourney Weaver", "Susan Alexandra Weaver", "USA", "nm0000244", "  ", "Born in New York", "",
           "site-a|site-b|");
    person(2, "Ridley Scott", "", "UK", JetValue(), "Alien (1979)", "Born in South Shields", "Knighted", "");
    person(3, "Tom Skerritt", "", "USA", "", "", "", "", "");
    person(4, "Veronica Cartwright", "", "UK", "", "", "", "", "");
    person(5, "Harry Dean Stanton", "", "USA", "", "", "", "", "");
    person(6, "John Hurt", "", "UK", "", "", "", "", "site-x||");
    person(7, "Ian Holm", "", "UK", "", "", "", "", "");
    person(8, "Jerry Goldsmith", "", "USA", "", "", "", "", "");
    person(9, "Cher", "Cherilyn Sarkisian", "USA", "", "", "", "", "");
    person(10, "Cher", "", "", "", "", "", "", "");

    auto movie = [&t](const TNamedValues &v) { AddRow(*t.Movies, v); };
    movie({{QStringLiteral("MovieID"), 1},
           {QStringLiteral("Title"), "The Alien"},
           {QStringLiteral("OriginalTitle"), "Alien"},
           {QStringLiteral("Media"), "DVD"},
           {QStringLiteral("Genre"), "Sci-Fi"},
           {QStringLiteral("SubGenre"), "Horror"},
           {QStringLiteral("MovieYear"), "1979"},
           {QStringLiteral("UPC"), "024543"},
           {QStringLiteral("Country"), "USA"},
           {QStringLiteral("OriginalLanguage"), "English  French"},
           {QStringLiteral("Studio"), "Fox; Brandywine;"},
           {QStringLiteral("Distributor"), "Fox Home"},
           {QStringLiteral("MPAA"), "R"},
           {QStringLiteral("IMDBLink"), "http://www.imdb.com/title/tt0078748/"},
           {QStringLiteral("Region"), "2"},
           {QStringLiteral("Length"), "117"},
           {QStringLiteral("VideoStandard"), "PAL"},
           {QStringLiteral("Comments"), "A classic."},
           {QStringLiteral("Plot"), "In space no one can hear you scream."},
           {QStringLiteral("Tagline"), "In space..."},
           {QStringLiteral("Notes"), "Boxed set"},
           {QStringLiteral("Location"), "Shelf A"},
           {QStringLiteral("Cover"), "alien.JPG"},
           {QStringLiteral("Owner"), "Kim"},
           {QStringLiteral("Status"), "Owned"},
           {QStringLiteral("DatePurchased"), Date(2004, 3, 5)},
           {QStringLiteral("AquiredFrom"), "Amazon"},
           {QStringLiteral("Price"), JetValue::currency(199900)},
           {QStringLiteral("MovieValue"), "12"},
           {QStringLiteral("Rating"), 8.5},
           {QStringLiteral("PersonalRating"), "5 stars"},
           {QStringLiteral("Features"), "  Commentary\r\nTrailer  "},
           {QStringLiteral("Custom1"), "c1"},
           {QStringLiteral("Custom2"), "c2"},
           {QStringLiteral("Custom3"), "c3"},
           {QStringLiteral("Custom4"), "c4"},
           {QStringLiteral("Custom5"), "c5"},
           {QStringLiteral("Custom6"), "c6"},
           {QStringLiteral("Custom7"), "c7"},
           {QStringLiteral("Custom8"), "c8"},
           {QStringLiteral("ScreenRatio"), "2.35:1"}});
    movie({{QStringLiteral("MovieID"), 2},
           {QStringLiteral("Title"), "The Abyss"},
           {QStringLiteral("OriginalTitle"), ""},
           {QStringLiteral("Media"), "Blu-ray"},
           {QStringLiteral("Length"), "abc"},
           {QStringLiteral("Cover"), "abyss.png"},
           {QStringLiteral("Studio"), "Fox"}});
    movie({{QStringLiteral("MovieID"), 3},
           {QStringLiteral("Title"), "Mask"},
           {QStringLiteral("OriginalTitle"), "Mask"},
           {QStringLiteral("Media"), "VHS"},
           {QStringLiteral("Length"), "101"},
           {QStringLiteral("Cover"), "mask.gif"},
           {QStringLiteral("Genre"), "Drama"}});
    movie({{QStringLiteral("MovieID"), 4},
           {QStringLiteral("Title"), "Ghost"},
           {QStringLiteral("OriginalTitle"), "Ghost"},
           {QStringLiteral("Media"), "DVD"},
           {QStringLiteral("Length"), "127"},
           {QStringLiteral("Cover"), "missing.jpg"}});

    AddCredit(*t.DirectorsLink, 1, 2);
    AddCredit(*t.MusiciansLink, 1, 8);
    AddCredit(*t.ActorsLink, 1, 1, "Ripley");
    AddCredit(*t.ActorsLink, 1, 99, "Nobody");  // not in People
    AddCredit(*t.ActorsLink, 1, 3, "Dallas");
    AddCredit(*t.ActorsLink, 1, 4, "Lambert");
    AddCredit(*t.ActorsLink, 1, 5, "Brett");
    AddCredit(*t.ActorsLink, 1, 6, "Kane");
    AddCredit(*t.ActorsLink, 1, 7, "Ash");
    AddCredit(*t.ActorsLink, 3, 9, "Rusty");
    AddCredit(*t.DirectorsLink, 3, 2);

    QDir(folder).mkpath(QStringLiteral("EMM_Cover"));
    const QString covers = QDir(folder).filePath(QStringLiteral("EMM_Cover"));
    if (!SaveFile(covers + QStringLiteral("/alien.JPG"), Picture("JPG", 600, 900, 3))
        || !SaveFile(covers + QStringLiteral("/mask.gif"), Picture("GIF", 1, 1))) {
        if (error)
            *error = QStringLiteral("cannot write the covers");
        return QString();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("emm.mdb"));
    return Save(w, path, error) ? path : QString();
}

// ------------------------------------------------------------ Movie Library

JetTableBuilder &DefineMl(JetWriter &w)
{
    JetTableBuilder &m = w.addTable(QStringLiteral("Movie"));
    m.addColumn(QStringLiteral("ID"), JetType::Long, 0, true);
    for (const char *name :
         {"Title", "Edition", "TitleSort", "Format", "Type", "VideoSeries", "Country", "Distributor", "Region",
          "Ratio", "VideoStandard", "Location", "Owner", "Status", "AquiredFrom", "Rating", "Mode", "Genre",
          "SubGenre", "Language", "AudienceRating", "Custom05", "Custom06", "Custom07", "Custom08", "CatalogNo",
          "Year", "UPC", "IMDBNO", "DVDYear", "ReferenceNo", "DatePurchased", "Custom01", "Custom02", "Custom03",
          "Custom04", "SeenWhere", "FrontCover", "BackCover"})
        m.addColumn(QString::fromLatin1(name), JetType::Text, 255);
    for (const char *name : {"Plot", "Review", "Comment", "Features", "Studio", "Director", "Producer", "Writer",
                             "Photographer", "Subtitles", "Awards", "Actor", "Audio", "URL"})
        m.addColumn(QString::fromLatin1(name), JetType::Memo);
    m.addColumn(QStringLiteral("Length"), JetType::Long)
        .addColumn(QStringLiteral("Price"), JetType::Currency)
        .addColumn(QStringLiteral("Value"), JetType::Currency)
        .addColumn(QStringLiteral("DualSide"), JetType::Boolean)
        .addColumn(QStringLiteral("DualLayer"), JetType::Boolean)
        .addColumn(QStringLiteral("Modified"), JetType::DateTime)
        .addColumn(QStringLiteral("Color"), JetType::Long)
        .addColumn(QStringLiteral("Chapter"), JetType::Long)
        .addColumn(QStringLiteral("SeenWhen"), JetType::DateTime)
        .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("ID")}, JetIndexKind::Primary);
    return m;
}

QString WriteMlSample(const QString &folder, const QString &coverUrl, QString *error)
{
    JetWriter w;
    JetTableBuilder &m = DefineMl(w);
    const QString front = QDir(folder).filePath(QStringLiteral("front.png"));
    const QString junk = QDir(folder).filePath(QStringLiteral("junk.jpg"));
    if (!SaveFile(front, Picture("PNG", 300, 450, 5)) || !SaveFile(junk, QByteArray("not a picture"))) {
        if (error)
            *error = QStringLiteral("cannot write the covers");
        return QString();
    }
    AddRow(m, {{QStringLiteral("Title"), "Alien"},
               {QStringLiteral("Edition"), "Director's Cut"},
               {QStringLiteral("TitleSort"), "Alien"},
               {QStringLiteral("Format"), "DVD"},
               {QStringLiteral("Type"), "Feature"},
               {QStringLiteral("VideoSeries"), "Alien Saga"},
               {QStringLiteral("Country"), "USA"},
               {QStringLiteral("Distributor"), "Fox Home"},
               {QStringLiteral("Region"), "2"},
               {QStringLiteral("Ratio"), "2.35:1"},
               {QStringLiteral("VideoStandard"), "PAL"},
               {QStringLiteral("Location"), "Shelf A"},
               {QStringLiteral("Owner"), "Kim"},
               {QStringLiteral("Status"), "Owned"},
               {QStringLiteral("AquiredFrom"), "Amazon"},
               {QStringLiteral("Rating"), "Excellent"},
               {QStringLiteral("Mode"), "N/A"},
               {QStringLiteral("Genre"), "Sci-Fi"},
               {QStringLiteral("SubGenre"), "Horror"},
               {QStringLiteral("Language"), "English, French"},
               {QStringLiteral("AudienceRating"), "R"},
               {QStringLiteral("Custom05"), "v5"},
               {QStringLiteral("Custom08"), "v8"},
               {QStringLiteral("CatalogNo"), "CAT-0001-0002-0003-0004-0005"},
               {QStringLiteral("Year"), "19790"},
               {QStringLiteral("UPC"), "024543"},
               {QStringLiteral("IMDBNO"), "tt0078748"},
               {QStringLiteral("Length"), 117},
               {QStringLiteral("DVDYear"), "2003"},
               {QStringLiteral("ReferenceNo"), "R-17"},
               {QStringLiteral("Price"), JetValue::currency(199900)},
               {QStringLiteral("Value"), JetValue::currency(50000)},
               {QStringLiteral("DatePurchased"), "20040305xx"},
               {QStringLiteral("Custom01"), "one"},
               {QStringLiteral("Custom04"), "four"},
               {QStringLiteral("DualSide"), true},
               {QStringLiteral("DualLayer"), false},
               {QStringLiteral("Modified"), Date(2005, 6, 7, 8, 9, 10)},
               {QStringLiteral("Color"), 0},
               {QStringLiteral("Chapter"), 32},
               {QStringLiteral("URL"), "http://www.imdb.com/title/tt0078748/"},
               {QStringLiteral("SeenWhen"), Date(2005, 1, 2)},
               {QStringLiteral("SeenWhere"), "Cinema"},
               {QStringLiteral("Plot"), "In space no one can hear you scream."},
               {QStringLiteral("Review"), "A classic."},
               {QStringLiteral("Comment"), "Seen twice"},
               {QStringLiteral("Features"), "Commentary"},
               {QStringLiteral("FrontCover"), front},
               {QStringLiteral("BackCover"), coverUrl},
               {QStringLiteral("Studio"), "Fox / Lucasfilm //"},
               {QStringLiteral("Director"), "Ridley Scott"},
               {QStringLiteral("Producer"), "Gordon Carroll, Walter Hill"},
               {QStringLiteral("Writer"), "Dan O'Bannon"},
               {QStringLiteral("Photographer"), "Derek Vanlint"},
               {QStringLiteral("Subtitles"), "English\r\nGerman\r\n"},
               {QStringLiteral("Awards"), "Best Picture\t(2003) Best Actor (nom)|Golden Globe\tBest Score (nom)\t"
                                          "(1998) Best Song (win)"},
               {QStringLiteral("Actor"), "A|Hero\t\tB\tC\tD\tE"},
               {QStringLiteral("Audio"), "English: Dolby Digital 5.1\r\nDTS"}});
    AddRow(m, {{QStringLiteral("Title"), "Heat"},
               {QStringLiteral("TitleSort"), "Heat"},
               {QStringLiteral("Mode"), "n/a"},
               {QStringLiteral("Color"), 1},
               {QStringLiteral("DualSide"), false},
               {QStringLiteral("DualLayer"), true},
               {QStringLiteral("SeenWhere"), "Cinema"},
               {QStringLiteral("FrontCover"), QDir(folder).filePath(QStringLiteral("absent.jpg"))},
               {QStringLiteral("BackCover"), junk}});
    AddRow(m, {{QStringLiteral("Title"), "Ran"},
               {QStringLiteral("DualSide"), false},
               {QStringLiteral("DualLayer"), false}});
    const QString path = QDir(folder).filePath(QStringLiteral("movies.dmv"));
    return Save(w, path, error) ? path : QString();
}

// ------------------------------------------------------------ All My Movies

TAmmTables DefineAmm(JetWriter &w, bool movieIndexes, bool shortMovieKeys)
{
    const JetType movieKey = shortMovieKeys ? JetType::Integer : JetType::Long;
    TAmmTables t;
    t.Movies = &w.addTable(QStringLiteral("movies"));
    t.Movies->addColumn(QStringLiteral("MovieID"), JetType::Long, 0, true)
        .addColumn(QStringLiteral("Modified"), JetType::DateTime)
        .addColumn(QStringLiteral("adddate"), JetType::DateTime)
        .addColumn(QStringLiteral("mediatypeID"), JetType::Long)
        .addColumn(QStringLiteral("medialocationID"), JetType::Long)
        .addColumn(QStringLiteral("price"), JetType::Currency);
    for (const char *name : {"Name", "barcode", "aspectratio", "length", "rating", "year", "mpaa", "studio", "url",
                             "originaltitle"})
        t.Movies->addColumn(QString::fromLatin1(name), JetType::Text, 255);
    t.Movies->addColumn(QStringLiteral("comments"), JetType::Memo)
        .addColumn(QStringLiteral("description"), JetType::Memo)
        .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("MovieID")}, JetIndexKind::Primary);

    t.Actors = &w.addTable(QStringLiteral("Actors"));
    t.Actors->addColumn(QStringLiteral("ActorID"), JetType::Long, 0, true);
    for (const char *name : {"Name", "BirthPlace", "BirthYear", "BirthDay", "DeathYear", "AltName", "URL"})
        t.Actors->addColumn(QString::fromLatin1(name), JetType::Text, 255);
    t.Actors->addColumn(QStringLiteral("CountryID"), JetType::Long)
        .addColumn(QStringLiteral("biography"), JetType::Memo)
        .addColumn(QStringLiteral("comments"), JetType::Memo)
        .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("ActorID")}, JetIndexKind::Primary);

    auto lookup = [&w](const char *table, const char *key, const char *text) {
        JetTableBuilder &l = w.addTable(QString::fromLatin1(table));
        l.addColumn(QString::fromLatin1(key), JetType::Long, 0, true)
            .addColumn(QString::fromLatin1(text), JetType::Text, 100)
            .addIndex(QStringLiteral("PrimaryKey"), {QString::fromLatin1(key)}, JetIndexKind::Primary);
        return &l;
    };
    t.Countries = lookup("Countries", "CountryID", "Name");
    t.MediaType = lookup("MediaType", "MediaTypeID", "MediaTypeName");
    t.MediaLocation = lookup("MediaLocation", "MediaLocationID", "Name");
    t.Genres = lookup("Genres", "GenreID", "Name");

    t.ActorImages = &w.addTable(QStringLiteral("ActorImages"));
    t.ActorImages->addColumn(QStringLiteral("ActorImageID"), JetType::Long, 0, true)
        .addColumn(QStringLiteral("ActorID"), JetType::Long)
        .addColumn(QStringLiteral("image"), JetType::LongBinary)
        .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("ActorImageID")}, JetIndexKind::Primary)
        .addIndex(QStringLiteral("ActorID"), {QStringLiteral("ActorID")});

    t.Images = &w.addTable(QStringLiteral("images"));
    t.Images->addColumn(QStringLiteral("ImageID"), JetType::Long, 0, true)
        .addColumn(QStringLiteral("MovieID"), movieKey)
        .addColumn(QStringLiteral("Cover"), JetType::Boolean)
        .addColumn(QStringLiteral("image"), JetType::LongBinary)
        .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("ImageID")}, JetIndexKind::Primary);

    t.Episodes = &w.addTable(QStringLiteral("episodes"));
    t.Episodes->addColumn(QStringLiteral("EpisodeID"), JetType::Long, 0, true)
        .addColumn(QStringLiteral("MovieID"), movieKey)
        .addColumn(QStringLiteral("SeasonNum"), JetType::Long)
        .addColumn(QStringLiteral("EpisodeNum"), JetType::Long)
        .addColumn(QStringLiteral("EpisodeTitle"), JetType::Text, 255)
        .addColumn(QStringLiteral("AirDate"), JetType::Text, 50)
        .addColumn(QStringLiteral("URL"), JetType::Text, 255)
        .addColumn(QStringLiteral("Description"), JetType::Memo)
        .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("EpisodeID")}, JetIndexKind::Primary);

    auto link = [&w, movieKey](const char *table, const char *other) {
        JetTableBuilder &l = w.addTable(QString::fromLatin1(table));
        l.addColumn(QStringLiteral("LinkID"), JetType::Long, 0, true)
            .addColumn(QStringLiteral("MovieID"), movieKey)
            .addColumn(QString::fromLatin1(other), JetType::Long)
            .addIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("LinkID")}, JetIndexKind::Primary);
        return &l;
    };
    t.GenresLink = link("GenresLink", "GenreID");
    t.ActorsLink = link("ActorsLink", "ActorID");
    t.DirectorLink = link("DirectorLink", "ActorID");
    if (movieIndexes)
        for (JetTableBuilder *b : {t.Images, t.Episodes, t.GenresLink, t.ActorsLink, t.DirectorLink})
            b->addIndex(QStringLiteral("MovieID"), {QStringLiteral("MovieID")});
    return t;
}

QString WriteAmmSample(const QString &folder, QString *error, bool movieIndexes, bool shortMovieKeys)
{
    JetWriter w;
    TAmmTables t = DefineAmm(w, movieIndexes, shortMovieKeys);
    AddRow(*t.Countries, {{QStringLiteral("CountryID"), 1}, {QStringLiteral("Name"), "USA"}});
    AddRow(*t.Countries, {{QStringLiteral("CountryID"), 2}, {QStringLiteral("Name"), "Netherlands"}});
    AddRow(*t.MediaType, {{QStringLiteral("MediaTypeID"), 1}, {QStringLiteral("MediaTypeName"), "DVD"}});
    AddRow(*t.MediaLocation, {{QStringLiteral("MediaLocationID"), 1}, {QStringLiteral("Name"), "Shelf A"}});
    AddRow(*t.Genres, {{QStringLiteral("GenreID"), 1}, {QStringLiteral("Name"), "Sci-Fi"}});
    AddRow(*t.Genres, {{QStringLiteral("GenreID"), 2}, {QStringLiteral("Name"), "Thriller"}});

    // Actors 1..8; 3 (Rutger Hauer) is expected in the target already.
    auto actor = [&t](int id, const char *name, const TNamedValues &more) {
        TNamedValues v{{QStringLiteral("ActorID"), id}, {QStringLiteral("Name"), name}};
        v.insert(v.end(), more.begin(), more.end());
        AddRow(*t.Actors, v);
    };
    actor(1, "Harrison Ford", {{QStringLiteral("BirthPlace"), "Chicago"},
                               {QStringLiteral("BirthYear"), "1942"},
                               {QStringLiteral("BirthDay"), "13 July"},
                               {QStringLiteral("AltName"), "Indy"},
                               {QStringLiteral("CountryID"), 1},
                               {QStringLiteral("biography"), "Carpenter turned actor."},
                               {QStringLiteral("comments"), "Favourite"},
                               {QStringLiteral("URL"), "http://example.org/ford"}});
    actor(2, "Sean Young", {{QStringLiteral("BirthYear"), "1959"},
                            {QStringLiteral("BirthDay"), "20 Foo"},
                            {QStringLiteral("CountryID"), 77}});
    actor(3, "Rutger Hauer", {{QStringLiteral("BirthYear"), "1944"},
                              {QStringLiteral("URL"), "http://example.org/hauer"},
                              {QStringLiteral("CountryID"), 2}});
    actor(4, "Ridley Scott", {{QStringLiteral("BirthYear"), "c.37"}, {QStringLiteral("BirthDay"), "30 November"}});
    actor(5, "Edward James Olmos", {{QStringLiteral("BirthYear"), "1947"}, {QStringLiteral("BirthDay"), "February"}});
    actor(6, "Daryl Hannah", {{QStringLiteral("DeathYear"), "20991"}});
    actor(7, "M. Emmet Walsh", {});
    actor(8, "Joanna Cassidy", {});
    const QByteArray portrait = Picture("JPG", 120, 160, 7);
    AddRow(*t.ActorImages, {{QStringLiteral("ActorID"), 1}, {QStringLiteral("image"), portrait}});
    AddRow(*t.ActorImages, {{QStringLiteral("ActorID"), 3}, {QStringLiteral("image"), portrait}});

    const QByteArray cover = Picture("JPG", 600, 900, 3);
    const QByteArray cover2 = Picture("JPG", 300, 450, 4);
    const QByteArray still = Picture("JPG", 160, 90, 9);

    // 1: a film with everything.
    AddRow(*t.Movies, {{QStringLiteral("MovieID"), 1},
                       {QStringLiteral("Modified"), Date(2006, 7, 8, 9, 10, 11)},
                       {QStringLiteral("adddate"), Date(2006, 7, 1, 12, 0, 0)},
                       {QStringLiteral("Name"), "Blade Runner"},
                       {QStringLiteral("barcode"), "1234567890123456789012345678"},
                       {QStringLiteral("mediatypeID"), 1},
                       {QStringLiteral("medialocationID"), 1},
                       {QStringLiteral("price"), JetValue::currency(99900)},
                       {QStringLiteral("aspectratio"), "2.35:1"},
                       {QStringLiteral("length"), "117 min"},
                       {QStringLiteral("rating"), "70"},
                       {QStringLiteral("year"), "1982"},
                       {QStringLiteral("mpaa"), "R"},
                       {QStringLiteral("studio"), "Warner Bros; Ladd"},
                       {QStringLiteral("url"), "http://example.org/br"},
                       {QStringLiteral("comments"), "Final cut"},
                       {QStringLiteral("description"), "Replicants on the run."},
                       {QStringLiteral("originaltitle"), "Blade Runner"}});
    AddRow(*t.Images, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Cover"), true}, {QStringLiteral("image"), cover}});
    AddRow(*t.Images, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("Cover"), true}, {QStringLiteral("image"), cover2}});
    for (int i = 1; i <= 11; ++i)
        AddRow(*t.Images, {{QStringLiteral("MovieID"), 1},
                           {QStringLiteral("Cover"), false},
                           {QStringLiteral("image"), i == 3 ? JetValue() : JetValue(still)}});
    AddRow(*t.GenresLink, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("GenreID"), 1}});
    AddRow(*t.GenresLink, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("GenreID"), 2}});
    for (int a : {1, 2, 3, 5, 6, 7})
        AddRow(*t.ActorsLink, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("ActorID"), a}});
    AddRow(*t.DirectorLink, {{QStringLiteral("MovieID"), 1}, {QStringLiteral("ActorID"), 4}});

    // 2: a series of three episodes, no genre, an unknown media type.
    AddRow(*t.Movies, {{QStringLiteral("MovieID"), 2},
                       {QStringLiteral("Modified"), Date(2007, 1, 2)},
                       {QStringLiteral("Name"), "The Lost Room"},
                       {QStringLiteral("mediatypeID"), 99},
                       {QStringLiteral("length"), "45"},
                       {QStringLiteral("rating"), "****"},
                       {QStringLiteral("year"), "2006"},
                       {QStringLiteral("studio"), "Sci Fi Channel"},
                       {QStringLiteral("url"), "http://example.org/lost"},
                       {QStringLiteral("comments"), "Mini-series"},
                       {QStringLiteral("description"), "A key opens any door."}});
    AddRow(*t.Episodes, {{QStringLiteral("MovieID"), 2},
                         {QStringLiteral("SeasonNum"), 1},
                         {QStringLiteral("EpisodeNum"), 1},
                         {QStringLiteral("EpisodeTitle"), "The Key and the Clock"},
                         {QStringLiteral("AirDate"), "11 December 2006"},
                         {QStringLiteral("URL"), "http://example.org/lost/1"},
                         {QStringLiteral("Description"), "Part one."}});
    AddRow(*t.Episodes, {{QStringLiteral("MovieID"), 2},
                         {QStringLiteral("SeasonNum"), 1},
                         {QStringLiteral("EpisodeNum"), 2},
                         {QStringLiteral("EpisodeTitle"), "The Comb and the Box"},
                         {QStringLiteral("AirDate"), "5 March 2004"}});
    AddRow(*t.Episodes, {{QStringLiteral("MovieID"), 2},
                         {QStringLiteral("SeasonNum"), 1},
                         {QStringLiteral("EpisodeNum"), 3},
                         {QStringLiteral("EpisodeTitle"), "The Eye and the Prime Object"},
                         {QStringLiteral("AirDate"), "March 2004"}});
    AddRow(*t.ActorsLink, {{QStringLiteral("MovieID"), 2}, {QStringLiteral("ActorID"), 8}});
    AddRow(*t.DirectorLink, {{QStringLiteral("MovieID"), 2}, {QStringLiteral("ActorID"), 4}});
    for (int i = 0; i < 3; ++i)
        AddRow(*t.Images, {{QStringLiteral("MovieID"), 2},
                           {QStringLiteral("Cover"), false},
                           {QStringLiteral("image"), i == 1 ? JetValue() : JetValue(still)}});

    // 3: a bare title (Null almost everywhere).
    AddRow(*t.Movies, {{QStringLiteral("MovieID"), 3}, {QStringLiteral("Name"), "Untitled"}});

    const QString path = QDir(folder).filePath(QStringLiteral("movies.amm"));
    return Save(w, path, error) ? path : QString();
}

QString WriteAmmGenerated(const QString &path, int n, QString *error, bool movieIndexes, bool shortMovieKeys)
{
    JetWriter w;
    TAmmTables t = DefineAmm(w, movieIndexes, shortMovieKeys);
    const QByteArray portrait = Picture("JPG", 60, 80, 11);
    for (int g = 1; g <= 10; ++g)
        AddRow(*t.Genres, {{QStringLiteral("GenreID"), g}, {QStringLiteral("Name"), QStringLiteral("Genre %1").arg(g)}});
    AddRow(*t.MediaType, {{QStringLiteral("MediaTypeID"), 1}, {QStringLiteral("MediaTypeName"), "DVD"}});
    const int pool = 200;
    for (int a = 1; a <= pool; ++a) {
        AddRow(*t.Actors, {{QStringLiteral("ActorID"), a},
                           {QStringLiteral("Name"), QStringLiteral("Actor Number %1").arg(a)},
                           {QStringLiteral("BirthYear"), "1960"},
                           {QStringLiteral("BirthDay"), "5 March"},
                           {QStringLiteral("biography"), "A working actor."}});
        AddRow(*t.ActorImages, {{QStringLiteral("ActorID"), a}, {QStringLiteral("image"), portrait}});
    }
    for (int m = 1; m <= n; ++m) {
        AddRow(*t.Movies, {{QStringLiteral("MovieID"), m},
                           {QStringLiteral("Modified"), Date(2008, 1, 1)},
                           {QStringLiteral("adddate"), Date(2008, 1, 1)},
                           {QStringLiteral("Name"), QStringLiteral("The Movie %1").arg(m)},
                           {QStringLiteral("mediatypeID"), 1},
                           {QStringLiteral("length"), "100 min"},
                           {QStringLiteral("rating"), "80"},
                           {QStringLiteral("year"), "1999"},
                           {QStringLiteral("mpaa"), "PG"},
                           {QStringLiteral("studio"), "Studio"},
                           {QStringLiteral("description"), "Plot of the movie."}});
        // Each title's pictures are its own: no two alike.
        AddRow(*t.Images, {{QStringLiteral("MovieID"), m},
                           {QStringLiteral("Cover"), true},
                           {QStringLiteral("image"), Picture("JPG", 200, 300, 100 + 2 * m)}});
        // Every second title has a still besides its cover.
        if (m % 2 == 0)
            AddRow(*t.Images, {{QStringLiteral("MovieID"), m},
                               {QStringLiteral("Cover"), false},
                               {QStringLiteral("image"), Picture("JPG", 160, 90, 101 + 2 * m)}});
        // Every twenty-fifth is a series of three episodes.
        if (m % 25 == 0)
            for (int e = 1; e <= 3; ++e)
                AddRow(*t.Episodes, {{QStringLiteral("MovieID"), m},
                                     {QStringLiteral("SeasonNum"), 1},
                                     {QStringLiteral("EpisodeNum"), e},
                                     {QStringLiteral("EpisodeTitle"), QStringLiteral("Episode %1").arg(e)},
                                     {QStringLiteral("AirDate"), "5 March 2004"},
                                     {QStringLiteral("Description"), "What happens next."}});
        AddRow(*t.GenresLink, {{QStringLiteral("MovieID"), m}, {QStringLiteral("GenreID"), 1 + m % 10}});
        for (int k = 0; k < 4; ++k)
            AddRow(*t.ActorsLink, {{QStringLiteral("MovieID"), m}, {QStringLiteral("ActorID"), 1 + (m * 7 + k) % pool}});
        AddRow(*t.DirectorLink, {{QStringLiteral("MovieID"), m}, {QStringLiteral("ActorID"), 1 + (m * 13) % pool}});
    }
    return Save(w, path, error) ? path : QString();
}

} // namespace JetFixtures
