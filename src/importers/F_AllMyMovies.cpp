#include "importers/F_AllMyMovies.h"

#include "app/ImportRoutines.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/ImportFieldRules.h"
#include "platform/ole/FormatSettings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace JetImport;

namespace AMM {

QString DayPart(const QString &day)
{
    QString d = IsAllDigits(day) ? day : QString();
    if (d.size() == 1)
        d.prepend(QLatin1Char('0'));
    if (d.size() > 2)
        d.clear();
    return d;
}

QString BirthDate(const QString &birthYear, const QString &birthDay)
{
    QString year = LeftChars(birthYear, 4);
    if (!IsAllDigits(year))
        year.clear();
    QString born = year;
    const int b = birthDay.indexOf(QLatin1Char(' '));
    if (b >= 0) {
        const QString day = DayPart(Trim(birthDay.left(b)));
        const QString month = MonthNameToNumber(Trim(birthDay.mid(b + 1)));
        if (!year.isEmpty()) {
            born = year + month;
            if (!month.isEmpty())
                born += day;
        }
    }
    return born;
}

QString AirDate(const QString &airDate)
{
    const QString blank = QStringLiteral(" ");
    const QString day = DayPart(GetDelimitedField(airDate, 1, blank, false, false));
    const QString month = MonthNameToNumber(GetDelimitedField(airDate, 2, blank, false, false));
    QString year = GetDelimitedField(airDate, 3, blank, false, false);
    if (!IsAllDigits(year))
        year.clear();
    QString result = year;
    if (!year.isEmpty()) {
        result += month;
        if (!month.isEmpty())
            result += day;
    }
    return result;
}

int RunningTime(const QString &length)
{
    QString part = length;
    const int p = length.indexOf(QLatin1String("min"));
    if (p >= 0)
        part = Trim(length.left(p));
    return MinutesToSeconds(part);
}

QString RatingText(const QString &rating)
{
    if (!IsAllDigits(rating))
        return rating;
    int32_t n = 0;
    if (!TryStrToInt(rating, n))
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(rating));
    // n / 20 with one decimal, half away from zero: n * 5 hundredths.
    const qint64 tenths = (qint64(n) * 5 + 5) / 10;
    QString text = QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace AMM

namespace {

// A segment's Index and a title's NumberOfSegments are 16-bit numbers: a
// series of more than 255 episodes keeps its real numbers.
Variant SegmentNumber(int n)
{
    if (n < 0 || n > std::numeric_limits<int16_t>::max())
        throw Exception(QStringLiteral("A title with %1 episodes has more than %2, the most a title can hold.")
                            .arg(n)
                            .arg(std::numeric_limits<int16_t>::max()));
    return Variant(int16_t(n));
}

} // namespace

TfrmAllMyMovies::TfrmAllMyMovies(QWidget *parent) : TJetSourceImporter(ImporterLayout(8), parent)
{
}

QStringList TfrmAllMyMovies::TargetTables() const
{
    return {QStringLiteral("Video"),       QStringLiteral("VideoCustom"),    QStringLiteral("VideoImage"),
            QStringLiteral("Contents"),    QStringLiteral("ContentsCustom"), QStringLiteral("WebLinks"),
            QStringLiteral("Media"),       QStringLiteral("Person"),         QStringLiteral("PersonWebLinks"),
            QStringLiteral("CertificationLink"), QStringLiteral("StudioLink"), QStringLiteral("CreditsLink"),
            QStringLiteral("GenreLink"),   QStringLiteral("PersonImage"),    QStringLiteral("ContentsImage")};
}

QStringList TfrmAllMyMovies::LookupTables() const
{
    return {QStringLiteral("Format"), QStringLiteral("Location"), QStringLiteral("AspectRatio"), QStringLiteral("PersonalRating"), QStringLiteral("Country"), QStringLiteral("Certification"), QStringLiteral("Studio"), QStringLiteral("Genre"), QStringLiteral("Person"), QStringLiteral("CrewRole")};
}

QString TfrmAllMyMovies::SuccessText(int) const
{
    return QStringLiteral("Data import completed successfully.\r\rYou can now open the database in Marquelle.");
}

void TfrmAllMyMovies::OpenSource()
{
    FStarted = false;
    Rs(QStringLiteral("Person")).SetIndex(QStringLiteral("Name"));
    OpenSourceDatabase(true);
    RequireSourceTables(QStringLiteral("an All My Movies database"),
                        {QStringLiteral("movies"), QStringLiteral("Actors"), QStringLiteral("Countries"),
                         QStringLiteral("MediaType"), QStringLiteral("MediaLocation"), QStringLiteral("ActorImages"),
                         QStringLiteral("episodes"), QStringLiteral("images"), QStringLiteral("Genres"),
                         QStringLiteral("GenresLink"), QStringLiteral("ActorsLink"), QStringLiteral("DirectorLink")});
    FMovies = &SourceTable(QStringLiteral("movies"));
    FActors = &SourceTable(QStringLiteral("Actors"));
    FCountries = &SourceTable(QStringLiteral("Countries"), QStringLiteral("PrimaryKey"));
    FMediaType = &SourceTable(QStringLiteral("MediaType"), QStringLiteral("PrimaryKey"));
    FMediaLocation = &SourceTable(QStringLiteral("MediaLocation"), QStringLiteral("PrimaryKey"));
    FActorImages = &SourceTable(QStringLiteral("ActorImages"), QStringLiteral("ActorID"));

    // The picture queries ask "Cover = TRUE" and "Cover = FALSE": the rows
    // read in one pass are told apart the same way only when Cover is a
    // Yes/No field.
    ReadMovieRows(FImages, QStringLiteral("images"), QStringLiteral("Cover"));
    ReadMovieRows(FEpisodes, QStringLiteral("episodes"));
    FGenresByID = SourceTableOn(QStringLiteral("Genres"), QStringLiteral("GenreID"));
    FActorsByID = SourceTableOn(QStringLiteral("Actors"), QStringLiteral("ActorID"));
    // The joins read the link's key with a Seek: only a Long key compares
    // as the join does.
    if (FGenresByID)
        ReadMovieRows(FGenresLink, QStringLiteral("GenresLink"), QString(), QStringLiteral("GenreID"));
    if (FActorsByID) {
        ReadMovieRows(FActorsLink, QStringLiteral("ActorsLink"), QString(), QStringLiteral("ActorID"));
        ReadMovieRows(FDirectorLink, QStringLiteral("DirectorLink"), QString(), QStringLiteral("ActorID"));
    }
}

void TfrmAllMyMovies::TMovieRows::Read(DAORecordset &rs, const QString &flagField, const QString &keyField)
{
    FRows = nullptr;
    FEntries.clear();
    FMarks.clear();
    const QString movieKey = QStringLiteral("MovieID");
    bool started = false;
    while (Step(rs, started)) {
        // A row without a MovieID belongs to no movie, as in the queries.
        const Variant movie = rs.GetCollect(movieKey);
        if (movie.IsEmptyOrNull())
            continue;
        TRow row;
        row.Movie = movie.ToInt64();
        if (!flagField.isEmpty()) {
            const Variant flag = rs.GetCollect(flagField);
            row.Flag = flag.IsEmptyOrNull() ? -1 : flag.ToBool() ? 1 : 0;
        }
        if (!keyField.isEmpty()) {
            const Variant key = rs.GetCollect(keyField);
            row.KeyNull = key.IsEmptyOrNull();
            row.Key = row.KeyNull ? 0 : key.ToInt64();
        }
        const QByteArray mark = rs.Bookmark();
        row.Mark = qint32(FMarks.size());
        row.MarkSize = qint16(mark.size());
        FMarks += mark;
        FEntries.push_back(row);
    }
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TRow &a, const TRow &b) { return a.Movie < b.Movie; });
    FRows = &rs;
}

std::pair<const TfrmAllMyMovies::TMovieRows::TRow *, const TfrmAllMyMovies::TMovieRows::TRow *>
TfrmAllMyMovies::TMovieRows::Of(qint64 movieID) const
{
    auto range = std::equal_range(FEntries.begin(), FEntries.end(), TRow{movieID},
                                  [](const TRow &a, const TRow &b) { return a.Movie < b.Movie; });
    return {FEntries.data() + (range.first - FEntries.begin()), FEntries.data() + (range.second - FEntries.begin())};
}

void TfrmAllMyMovies::TMovieRows::Position(const TRow &row) const
{
    FRows->SetBookmark(QByteArray(FMarks.constData() + row.Mark, row.MarkSize));
}

void TfrmAllMyMovies::ReadMovieRows(TMovieRows &rows, const QString &table, const QString &flagField,
                                    const QString &keyField)
{
    rows = TMovieRows();
    try {
        DAORecordset &rs = SourceTable(table);
        if (FieldType(rs, QStringLiteral("MovieID")) != dao::dbLong
            || IndexesOn(rs, QStringLiteral("MovieID")) == TIndexesOn::Other)
            return;
        if (!flagField.isEmpty() && FieldType(rs, flagField) != dao::dbBoolean)
            return;
        if (!keyField.isEmpty() && FieldType(rs, keyField) != dao::dbLong)
            return;
        rows.Read(rs, flagField, keyField);
    } catch (const std::exception &) {
        rows = TMovieRows();  // the queries serve as before
    }
}

int16_t TfrmAllMyMovies::FieldType(DAORecordset &rs, const QString &field)
{
    try {
        return rs.Fields()->GetItem(Variant(field))->Type_();
    } catch (const std::exception &) {
        return 0;  // no such field: the caller keeps to the queries
    }
}

void TfrmAllMyMovies::ForEachMovieRow(const TMovieRows &rows, qint64 movieID, const QString &sql, int type,
                                      const std::function<void(DAORecordset &)> &row)
{
    if (rows.IsRead()) {
        const auto [first, last] = rows.Of(movieID);
        for (const TMovieRows::TRow *r = first; r != last; ++r) {
            rows.Position(*r);
            row(rows.Rows());
        }
        return;
    }
    std::unique_ptr<DAORecordset> rs = SourceQuery(sql + QString::number(movieID), type);
    bool started = false;
    while (Step(*rs, started))
        row(*rs);
}

void TfrmAllMyMovies::ForEachLinkedName(const TMovieRows &links, DAORecordset *byKey, TNames &names,
                                        const QString &key, qint64 movieID, const QString &sql,
                                        const std::function<void(const Variant &)> &row)
{
    const QString name = QStringLiteral("Name");
    if (!links.IsRead() || !byKey) {
        ForEachMovieRow(TMovieRows(), movieID, sql, 4, [&](DAORecordset &rs) { row(rs.GetCollect(name)); });
        return;
    }
    const auto [first, last] = links.Of(movieID);
    for (const TMovieRows::TRow *r = first; r != last; ++r) {
        if (r->KeyNull)
            continue;  // a Null key joins no row
        auto it = names.constFind(r->Key);
        if (it == names.constEnd()) {
            std::vector<Variant> found;
            ForEachRowOf(*byKey, key, Variant(int64_t(r->Key)), [&] { found.push_back(byKey->GetCollect(name)); });
            it = names.insert(r->Key, std::move(found));
        }
        for (const Variant &n : it.value())
            row(n);
    }
}

void TfrmAllMyMovies::ForEachPicture(qint64 movieID, bool covers, const std::function<bool()> &wanted,
                                     const std::function<void(qint64, const TLoad &)> &picture)
{
    const QString image = QStringLiteral("image");
    if (FImages.IsRead()) {
        const auto [first, last] = FImages.Of(movieID);
        for (const TMovieRows::TRow *r = first; r != last; ++r) {
            // "Cover = TRUE" / "Cover = FALSE": a Null matches neither.
            if (r->Flag != (covers ? 1 : 0) || !wanted())
                continue;
            picture(FImages.Place(*r), [&] {
                QByteArray bytes;
                FImages.Position(*r);
                ImportRoutines::BinaryFldToStream(bytes, FImages.Rows(), image);
                return bytes;
            });
        }
        return;
    }
    const QString sql = covers ? QStringLiteral("SELECT images.* FROM images WHERE Cover = TRUE AND images.MovieID = ")
                               : QStringLiteral("SELECT images.* FROM images WHERE Cover = FALSE AND images.MovieID = ");
    ForEachMovieRow(TMovieRows(), movieID, sql, 4, [&](DAORecordset &rs) {
        if (!wanted())
            return;
        picture(-1, [&] {
            QByteArray bytes;
            ImportRoutines::BinaryFldToStream(bytes, rs, image);
            return bytes;
        });
    });
}

void TfrmAllMyMovies::TakePicture(qint64 place, const TLoad &load, int thumbWidth, int thumbHeight,
                                  const std::function<void(const QByteArray &, const TPictureWork::Result *)> &add)
{
    TPictureWork::Result prepared;
    if (place >= 0 && TakePlacedPicture(place, ImageTypeJPEG, thumbWidth, thumbHeight, prepared)) {
        if (!prepared.Bytes.isEmpty())
            add(prepared.Bytes, &prepared);
        return;
    }
    const QByteArray bytes = load();
    if (!bytes.isEmpty())
        add(bytes, nullptr);
}

void TfrmAllMyMovies::FreeSource()
{
    FMovies = FActors = FCountries = FMediaType = FMediaLocation = FActorImages = nullptr;
    for (TMovieRows *t : {&FImages, &FEpisodes, &FGenresLink, &FActorsLink, &FDirectorLink})
        *t = TMovieRows();
    FGenresByID = FActorsByID = nullptr;
    FGenreNames.clear();
    FActorNames.clear();
    FActorsAhead = TRowsAhead();
    FMoviesAhead = TRowsAhead();
    FActorImagesAhead = nullptr;
    TJetSourceImporter::FreeSource();
}

void TfrmAllMyMovies::PrepareActorPortraits(int current)
{
    ReadAhead(FActorsAhead, QStringLiteral("Actors"), current, kAhead, [this](int row, DAORecordset &actors) {
        if (!FActorImagesAhead)
            FActorImagesAhead = &SourceTable(QStringLiteral("ActorImages"), QStringLiteral("ActorID"));
        if (SeekKey(*FActorImagesAhead, actors.GetCollect(QStringLiteral("ActorID")))) {
            QByteArray stream;
            ImportRoutines::BinaryFldToStream(stream, *FActorImagesAhead, QStringLiteral("image"));
            PreparePicture(row, stream, ImageTypeJPEG, 100, 100);
        }
    });
}

void TfrmAllMyMovies::PrepareMoviePictures(int current)
{
    ReadAhead(FMoviesAhead, QStringLiteral("movies"), current, kAhead, [this](int row, DAORecordset &movies) {
        const qint64 movieID = movies.GetCollect(QStringLiteral("MovieID")).ToInt64();
        // Covers and the other pictures (nine at most are stored); a
        // picture that is neither is not stored.
        for (const bool cover : {true, false}) {
            int others = 0;
            const int width = cover ? CoverThumbWidth : 100;
            const int height = cover ? CoverThumbHeight : 100;
            ForEachPicture(
                movieID, cover, [&] { return cover || ++others <= 9; },
                [&](qint64 place, const TLoad &load) {
                    const QByteArray bytes = load();
                    if (bytes.isEmpty())
                        return;
                    if (place >= 0)
                        PreparePlacedPicture(row, place, bytes, ImageTypeJPEG, width, height);
                    else
                        PreparePicture(row, bytes, ImageTypeJPEG, width, height);
                });
        }
    });
}

void TfrmAllMyMovies::ImportRecords()
{
    ImportActors();
    // The portraits' work ends with the actors; the movies' is numbered by
    // record from 1.
    ForgetPreparedPictures(std::numeric_limits<int>::max());
    ImportRecordLoop();
}

void TfrmAllMyMovies::AddPicture(DAORecordset &rs, const QString &ownerKey, const Variant &owner, int index,
                                 const QByteArray &bytes, int thumbWidth, int thumbHeight,
                                 const TPictureWork::Result *prepared)
{
    rs.AddNew();
    rs.SetCollect(ownerKey, owner);
    rs.SetCollect(QStringLiteral("Index"), Variant(uint8_t(index)));
    rs.SetCollect(QStringLiteral("ImageType"), Variant(uint8_t(ImageTypeJPEG)));
    StorePicture(rs, bytes, ImageTypeJPEG, thumbWidth, thumbHeight, prepared);
    rs.Update();
}

void TfrmAllMyMovies::ImportActors()
{
    DAORecordset &actors = *FActors;
    DAORecordset &person = Rs(QStringLiteral("Person"));
    auto get = [&actors](const char *field) { return actors.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };
    bool started = false;
    int n = 0;
    while (Step(actors, started)) {
        ++n;
        ForgetPreparedPictures(n - 1);
        PrepareActorPortraits(n);
        const QString name = LeftChars(text("Name"), 100);
        person.Seek1(QStringLiteral("="), Variant(name));
        if (!person.NoMatch())
            continue;
        person.AddNew();
        person.SetCollect(QStringLiteral("Name"), Variant(name));
        person.SetCollect(QStringLiteral("SortBy"), Variant(ImportRoutines::SortByName(name)));
        person.SetCollect(QStringLiteral("BirthLocation"), Variant(LeftChars(text("BirthPlace"), 150)));
        person.SetCollect(QStringLiteral("Born"), Variant(AMM::BirthDate(text("BirthYear"), text("BirthDay"))));
        person.SetCollect(QStringLiteral("Dead"), Variant(LeftChars(text("DeathYear"), 4)));
        person.SetCollect(QStringLiteral("AltName"), Variant(text("AltName")));
        if (SeekKey(*FCountries, get("CountryID")))
            SetLookup(person, QStringLiteral("CountryID"), QStringLiteral("Country"),
                      Text(FCountries->GetCollect(QStringLiteral("Name"))));
        SetMemo(person, QStringLiteral("Biography"), text("biography"));
        SetMemo(person, QStringLiteral("Notes"), text("comments"));
        person.Update();
        MakeCurrent(person);
        const Variant personID = person.GetCollect(QStringLiteral("PersonID"));

        const QString url = text("URL");
        if (!url.isEmpty()) {
            DAORecordset &web = BeginLinkRow(QStringLiteral("PersonWebLinks"), QStringLiteral("PersonID"));
            web.SetCollect(QStringLiteral("URL"), Variant(url));
            web.Update();
        }
        if (SeekKey(*FActorImages, get("ActorID"))) {
            QByteArray stream;
            ImportRoutines::BinaryFldToStream(stream, *FActorImages, QStringLiteral("image"));
            AddPicture(Rs(QStringLiteral("PersonImage")), QStringLiteral("PersonID"), personID, 1, stream, 100,
                       100);
        }
    }
}

bool TfrmAllMyMovies::NextRecord()
{
    if (!Step(*FMovies, FStarted))
        return false;
    PrepareMoviePictures(RecordCount() + 1);
    return true;
}

void TfrmAllMyMovies::ImportRecord()
{
    DAORecordset &m = *FMovies;
    auto get = [&m](const char *field) { return m.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };
    const QString videoKey = QStringLiteral("VideoID");
    const QString contentsKey = QStringLiteral("ContentsID");
    const qint64 movieID = get("MovieID").ToInt64();

    struct TEpisode {
        Variant Title, Season, Number, AirDate, URL, Description;
    };
    std::vector<TEpisode> episodes;
    ForEachMovieRow(FEpisodes, movieID, QStringLiteral("SELECT * FROM episodes WHERE MovieID="), 2,
                    [&episodes](DAORecordset &e) {
                        auto ep = [&e](const char *field) { return e.GetCollect(QString::fromLatin1(field)); };
                        episodes.push_back({ep("EpisodeTitle"), ep("SeasonNum"), ep("EpisodeNum"), ep("AirDate"),
                                            ep("URL"), ep("Description")});
                    });

    DAORecordset &video = Rs(QStringLiteral("Video"));
    DAORecordset &videoCustom = Rs(QStringLiteral("VideoCustom"));
    DAORecordset &media = Rs(QStringLiteral("Media"));
    DAORecordset &contents = Rs(QStringLiteral("Contents"));
    DAORecordset &contentsCustom = Rs(QStringLiteral("ContentsCustom"));

    video.AddNew();
    const Variant videoID = UpdateAndKey(video, videoKey);
    videoCustom.AddNew();
    videoCustom.SetCollect(videoKey, videoID);
    videoCustom.Update();
    MakeCurrent(videoCustom);
    media.AddNew();
    media.SetCollect(videoKey, videoID);
    media.Update();
    MakeCurrent(media);
    contents.AddNew();
    contents.SetCollect(videoKey, videoID);
    contents.SetCollect(QStringLiteral("Index"), Variant(uint8_t(1)));
    Variant contentsID = UpdateAndKey(contents, contentsKey);
    contentsCustom.AddNew();
    contentsCustom.SetCollect(contentsKey, contentsID);
    contentsCustom.Update();
    MakeCurrent(contentsCustom);
    video.Edit();
    videoCustom.Edit();
    media.Edit();

    video.SetCollect(QStringLiteral("NumberOfSegments"), Variant(uint8_t(1)));
    video.SetCollect(QStringLiteral("LastModified"), get("Modified"));
    const Variant added = get("adddate");
    if (!added.IsNull())
        video.SetCollect(QStringLiteral("Registered"),
                         Variant(added.ToDateTime().toString(QStringLiteral("yyyyMMdd"))));
    const QString title = LeftChars(text("Name"), 150);
    video.SetCollect(QStringLiteral("Title"), Variant(title));
    video.SetCollect(QStringLiteral("TitleSort"), Variant(ImportRoutines::SortBy(title)));
    media.SetCollect(QStringLiteral("Title"), Variant(title));
    video.SetCollect(QStringLiteral("Barcode"), Variant(LeftChars(text("barcode"), 25)));
    if (SeekKey(*FMediaType, get("mediatypeID")))
        SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"),
                  Text(FMediaType->GetCollect(QStringLiteral("MediaTypeName"))));
    if (SeekKey(*FMediaLocation, get("medialocationID")))
        SetLookup(video, QStringLiteral("LocationID"), QStringLiteral("Location"),
                  Text(FMediaLocation->GetCollect(QStringLiteral("Name"))));
    video.SetCollect(QStringLiteral("Price"), get("price"));
    video.Update();
    videoCustom.Update();
    media.Update();

    ForEachPicture(movieID, true, [] { return true; }, [&](qint64 place, const TLoad &load) {
        TakePicture(place, load, CoverThumbWidth, CoverThumbHeight,
                    [&](const QByteArray &bytes, const TPictureWork::Result *prepared) {
                        AddPicture(Rs(QStringLiteral("VideoImage")), videoKey, videoID, 1, bytes, CoverThumbWidth,
                                   CoverThumbHeight, prepared);
                    });
    });

    const QString rating = AMM::RatingText(text("rating"));
    const int length = AMM::RunningTime(text("length"));
    int segments = 1;  // Contents rows written for the title
    if (!episodes.empty()) {
        int k = 0;
        for (const TEpisode &episode : episodes) {
            ++k;
            segments = k;
            if (k > 1) {
                contents.AddNew();
                contents.SetCollect(videoKey, videoID);
                contents.SetCollect(QStringLiteral("Index"), SegmentNumber(k));
                contentsID = UpdateAndKey(contents, contentsKey);
                contentsCustom.AddNew();
                contentsCustom.SetCollect(contentsKey, contentsID);
                contentsCustom.Update();
                MakeCurrent(contentsCustom);
            }
            contents.Edit();
            contentsCustom.Edit();
            contents.SetCollect(QStringLiteral("LastModified"), get("Modified"));
            const QString episodeTitle = Text(episode.Title);
            contents.SetCollect(QStringLiteral("Title"), Variant(episodeTitle));
            contents.SetCollect(QStringLiteral("TitleSort"), Variant(ImportRoutines::SortBy(episodeTitle)));
            contents.SetCollect(QStringLiteral("Season"), episode.Season);
            contents.SetCollect(QStringLiteral("EpisodeNo"), episode.Number);
            contents.SetCollect(QStringLiteral("OrigAirDate"), Variant(AMM::AirDate(Text(episode.AirDate))));
            SetMemo(contents, QStringLiteral("Synopsis"), Text(episode.Description));
            SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), text("aspectratio"));
            contents.SetCollect(QStringLiteral("Length"), Variant(int32_t(length)));
            SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), rating);
            contents.SetCollect(QStringLiteral("ProductionYear"), Variant(LeftChars(text("year"), 4)));
            contents.Update();
            contentsCustom.Update();

            SegmentLinks(movieID, true, Text(episode.URL));

            video.Edit();
            QString notes = text("comments");
            const QString description = text("description");
            if (!description.isEmpty()) {
                if (!notes.isEmpty())
                    notes += QStringLiteral("\r\n\r\n");
                notes += description;
            }
            SetMemo(video, QStringLiteral("Notes"), notes);
            video.Update();
        }
        video.Edit();
        video.SetCollect(QStringLiteral("NumberOfSegments"), SegmentNumber(int(episodes.size())));
        video.Update();
    } else {
        contents.Edit();
        contentsCustom.Edit();
        contents.SetCollect(QStringLiteral("LastModified"), get("Modified"));
        contents.SetCollect(QStringLiteral("Title"), Variant(title));
        contents.SetCollect(QStringLiteral("TitleSort"), Variant(ImportRoutines::SortBy(title)));
        SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), text("aspectratio"));
        SetMemo(contents, QStringLiteral("Notes"), text("comments"));
        SetMemo(contents, QStringLiteral("Synopsis"), text("description"));
        contents.SetCollect(QStringLiteral("Length"), Variant(int32_t(length)));
        const QString original = LeftChars(text("originaltitle"), 150);
        if (!original.isEmpty() && original != Text(contents.GetCollect(QStringLiteral("Title"))))
            contents.SetCollect(QStringLiteral("OriginalTitle"), Variant(original));
        SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), rating);
        contents.SetCollect(QStringLiteral("ProductionYear"), Variant(LeftChars(text("year"), 4)));
        contents.Update();
        contentsCustom.Update();
        SegmentLinks(movieID, false, QString());
    }
    // The title's length is the sum of its segments' lengths. Each segment
    // was written above with the same length under the title's new key, so
    // the sum is counted here rather than asked of the Contents table, which
    // has no index on VideoID: the query read the whole table for every
    // title, and the import slowed down as the table grew.
    video.Edit();
    const int total = Variant(int64_t(length) * segments).ToInt();
    video.SetCollect(QStringLiteral("Length"), Variant(int32_t(total)));
    video.Update();
    media.Edit();
    media.SetCollect(QStringLiteral("Length"), Variant(int32_t(total)));
    media.Update();
}

void TfrmAllMyMovies::SegmentLinks(qint64 movieID, bool episode, const QString &episodeURL)
{
    DAORecordset &m = *FMovies;
    auto text = [&m](const char *field) { return Text(m.GetCollect(QString::fromLatin1(field))); };
    const QString contentsKey = QStringLiteral("ContentsID");
    DAORecordset &contents = Rs(QStringLiteral("Contents"));

    auto webLink = [&](const QString &url) {
        if (url.isEmpty())
            return;
        DAORecordset &web = BeginLinkRow(QStringLiteral("WebLinks"), contentsKey);
        web.SetCollect(QStringLiteral("URL"), Variant(url));
        web.Update();
    };
    if (episode)
        webLink(episodeURL);
    const QString mpaa = text("mpaa");
    if (!mpaa.isEmpty())
        AddLinkRow(QStringLiteral("CertificationLink"), contentsKey, QStringLiteral("CertificationID"),
                   QStringLiteral("Certification"), mpaa);
    const QString studio = text("studio");
    if (!studio.isEmpty())
        AddLinkRow(QStringLiteral("StudioLink"), contentsKey, QStringLiteral("StudioID"), QStringLiteral("Studio"),
                   studio);
    if (!episode)
        webLink(text("url"));

    // Genres; the first one becomes the segment's primary genre.
    {
        Variant g(int32_t(-1));
        bool first = true;
        ForEachLinkedName(
            FGenresLink, FGenresByID, FGenreNames, QStringLiteral("GenreID"), movieID,
            QStringLiteral("SELECT Genres.* FROM Genres, GenresLink, Genres LEFT JOIN GenresLink ON Genres.GenreID = "
                           "GenresLink.GenreID WHERE GenresLink.MovieID = "),
            [&](const Variant &genre) {
                DAORecordset &link = BeginLinkRow(QStringLiteral("GenreLink"), contentsKey);
                SetLookup(link, QStringLiteral("GenreID"), QStringLiteral("Genre"), StrictText(genre));
                link.Update();
                MakeCurrent(link);
                if (first) {
                    g = link.GetCollect(QStringLiteral("GenreID"));
                    first = false;
                }
            });
        contents.Edit();
        contents.SetCollect(QStringLiteral("PrimaryGenreID"), g);
        contents.Update();
    }

    auto credits = [&](const TMovieRows &links, const QString &sql, bool cast) {
        int a = 0;
        ForEachLinkedName(links, FActorsByID, FActorNames, QStringLiteral("ActorID"), movieID, sql,
                          [&](const Variant &person) {
            ++a;
            const QString name = StrictText(person);
            if (cast)
                AddCreditRow(a <= 5 ? CastLeadRole : CastOtherRole, name);
            else
                AddCreditRow(CrewRoleType, name, QString(), QStringLiteral("Director"));
            MakeCurrent(Rs(QStringLiteral("CreditsLink")));
        });
    };
    credits(FActorsLink,
            QStringLiteral("SELECT Actors.* FROM Actors, ActorsLink, Actors LEFT JOIN ActorsLink ON Actors.ActorID = "
                           "ActorsLink.ActorID WHERE ActorsLink.MovieID = "),
            true);
    credits(FDirectorLink,
            QStringLiteral("SELECT Actors.* FROM Actors, DirectorLink, Actors LEFT JOIN DirectorLink ON "
                           "Actors.ActorID = DirectorLink.ActorID WHERE DirectorLink.MovieID = "),
            false);

    // Other pictures: nine at most; an empty one uses up its number and is
    // skipped, for an episode too (never a row without a picture, never the
    // end of the import).
    const Variant owner = contents.GetCollect(contentsKey);
    int p = 0;
    ForEachPicture(movieID, false, [&] { return ++p <= 9; }, [&](qint64 place, const TLoad &load) {
        TakePicture(place, load, 100, 100, [&](const QByteArray &bytes, const TPictureWork::Result *prepared) {
            AddPicture(Rs(QStringLiteral("ContentsImage")), contentsKey, owner, p, bytes, 100, 100, prepared);
        });
    });
}
