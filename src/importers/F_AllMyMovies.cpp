/*
 * Imports a source movie database into the target tables: first the actors, as Person rows with
 * portraits, then one title for each row of the movies table. OpenSource caches the source
 * recordsets. Where field types and indexes allow, it also reads images, episodes and the genre,
 * actor and director links once into TMovieRows, which are bookmark lists sorted by MovieID;
 * otherwise each per-movie visit runs a query. ReadMovie gathers each record into an AMM::TMovie.
 * WriteMovie then writes the title rows, the video fields, the covers, one segment per episode (or
 * one for a plain movie) with its links and pictures, and finally the summed length. Pictures are
 * decoded ahead of the record being written, keyed by row number, and TakePicture takes them back.
 */
#include "importers/F_AllMyMovies.h"

#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/ImportFieldRules.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/ole/FormatSettings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace JetImport;

namespace AMM {

// Keeps a day of month only when it is digits. One digit gets a leading zero ("7" gives "07"), two
// digits stay as they are, and anything longer or not all digits gives an empty string.
QString DayPart(const QString &day)
{
    QString d = IsAllDigits(day) ? day : QString();
    if (d.size() == 1)
        d.prepend(QLatin1Char('0'));
    if (d.size() > 2)
        d.clear();
    return d;
}

// Builds the Born text from the year's first four characters and a "day month" text. With year
// "1962" and "7 March", the result is 1962, then the number MonthNameToNumber gives for March,
// then "07". The day is added only after a month, and the month only after a year. A year that is
// not all digits gives an empty result; a birthDay without a blank leaves just the year.
QString BirthDate(const QString &birthYear, const QString &birthDay)
{
    QString year = LeftChars(birthYear, 4);
    if (!IsAllDigits(year))
        year.clear();
    QString born = year;
    // Only the first blank splits the text; everything after it, trimmed, is taken as the month
    // name.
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

// Reads an air date of the form "day month year", split on single blanks. It is assembled as in
// BirthDate: the year, then the month only after a year, then the two-digit day only after a
// month. A year that is not all digits empties the whole result.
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

// Cuts the text at the first "min" and trims it, so "95 min" passes "95" to MinutesToSeconds. Text
// without "min" is passed whole.
int RunningTime(const QString &length)
{
    QString part = length;
    const int p = length.indexOf(QLatin1String("min"));
    if (p >= 0)
        part = Trim(length.left(p));
    return MinutesToSeconds(part);
}

// A rating that is not all digits is returned unchanged for the PersonalRating lookup. An
// all-digit rating is divided by 20 and shown with at most one decimal.
QString RatingText(const QString &rating)
{
    if (!IsAllDigits(rating))
        return rating;
    int32_t n = 0;
    // Digits that do not fit a 32-bit integer throw here.
    if (!TryStrToInt(rating, n))
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(rating));
    // n / 20 with one decimal, half away from zero: n * 5 hundredths.
    const qint64 tenths = (qint64(n) * 5 + 5) / 10;
    // Worked example: 73 gives tenths (365 + 5) / 10 = 37, so "3.7". 60 gives 30 and "3.0", which
    // the next step cuts to "3".
    QString text = QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace AMM

namespace {

// Key field names shared by the title, segment, link and picture writers below.
const QString kVideoID = QStringLiteral("VideoID");
const QString kContentsID = QStringLiteral("ContentsID");

// A segment's Index and a title's NumberOfSegments are 16-bit numbers: a
// series of more than 255 episodes keeps its real numbers.
Variant SegmentNumber(int n)
{
    // Accepts 0 to 32767. A larger count throws with a message instead of being cut into a wrong
    // 16-bit value.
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

// The tables this import adds rows to: title and segment rows with their custom, image, link,
// credit and web-link rows, plus persons.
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

// FStarted is reset so that NextRecord's first Step begins at the first movie. The Person index on
// Name lets ImportActors find an existing person with Seek1 before adding one.
void TfrmAllMyMovies::OpenSource()
{
    FStarted = false;
    Rows().Rs(QStringLiteral("Person")).SetIndex(QStringLiteral("Name"));
    OpenSourceDatabase(true);
    RequireSourceTables(QStringLiteral("an All My Movies database"),
                        {QStringLiteral("movies"), QStringLiteral("Actors"), QStringLiteral("Countries"),
                         QStringLiteral("MediaType"), QStringLiteral("MediaLocation"), QStringLiteral("ActorImages"),
                         QStringLiteral("episodes"), QStringLiteral("images"), QStringLiteral("Genres"),
                         QStringLiteral("GenresLink"), QStringLiteral("ActorsLink"), QStringLiteral("DirectorLink")});
    FMovies = &SourceTable(QStringLiteral("movies"));
    FActors = &SourceTable(QStringLiteral("Actors"));
    // Tables searched with SeekKey are opened on their PrimaryKey index. ActorImages is opened on
    // ActorID, so a portrait is found by the actor's key.
    FCountries = &SourceTable(QStringLiteral("Countries"), QStringLiteral("PrimaryKey"));
    FMediaType = &SourceTable(QStringLiteral("MediaType"), QStringLiteral("PrimaryKey"));
    FMediaLocation = &SourceTable(QStringLiteral("MediaLocation"), QStringLiteral("PrimaryKey"));
    FActorImages = &SourceTable(QStringLiteral("ActorImages"), QStringLiteral("ActorID"));

    // The picture queries ask "Cover = TRUE" and "Cover = FALSE": the rows
    // read in one pass are told apart the same way only when Cover is a
    // Yes/No field.
    ReadMovieRows(FImages, QStringLiteral("images"), QStringLiteral("Cover"));
    ReadMovieRows(FEpisodes, QStringLiteral("episodes"));
    // The Genres and Actors tables opened on their IDs turn a link's key into names. When one of
    // them is null, its links are not read into memory, and ForEachLinkedName runs the join query
    // instead.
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

// Reads the whole table once. For each row with a MovieID it keeps the movie key, the optional
// flag and link key, and the row's bookmark, so later per-movie visits need no query.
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
            // The flag is -1 for Null, 1 for true and 0 for false. ForEachPicture can then skip
            // Null rows, which neither "Cover = TRUE" nor "Cover = FALSE" would return.
            row.Flag = flag.IsEmptyOrNull() ? -1 : flag.ToBool() ? 1 : 0;
        }
        if (!keyField.isEmpty()) {
            const Variant key = rs.GetCollect(keyField);
            row.KeyNull = key.IsEmptyOrNull();
            row.Key = row.KeyNull ? 0 : key.ToInt64();
        }
        // All bookmarks go into one byte array, and each row keeps its offset and length. For
        // example, two bookmarks of 4 bytes each sit at offsets 0 and 4.
        const QByteArray mark = rs.Bookmark();
        row.Mark = qint32(FMarks.size());
        row.MarkSize = qint16(mark.size());
        FMarks += mark;
        FEntries.push_back(row);
    }
    // A stable sort groups the rows by movie but keeps the table's order inside each group. A
    // movie's episodes and pictures therefore come back in the order the table holds them.
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TRow &a, const TRow &b) { return a.Movie < b.Movie; });
    FRows = &rs;
}

std::pair<const TfrmAllMyMovies::TMovieRows::TRow *, const TfrmAllMyMovies::TMovieRows::TRow *>
TfrmAllMyMovies::TMovieRows::Of(qint64 movieID) const
{
    // Binary search on the sorted entries; the probe TRow needs only its Movie. A movie with no
    // rows gives two equal pointers, so the callers' loops do nothing.
    auto range = std::equal_range(FEntries.begin(), FEntries.end(), TRow{movieID},
                                  [](const TRow &a, const TRow &b) { return a.Movie < b.Movie; });
    return {FEntries.data() + (range.first - FEntries.begin()), FEntries.data() + (range.second - FEntries.begin())};
}

void TfrmAllMyMovies::TMovieRows::Position(const TRow &row) const
{
    // Rebuilds the row's bookmark from its offset and length and moves the shared recordset there.
    // The caller then reads the fields through Rows().
    FRows->SetBookmark(QByteArray(FMarks.constData() + row.Mark, row.MarkSize));
}

// Leaves rows empty, so the per-movie queries are used, when a field type or the MovieID index
// does not fit, or when the read throws.
void TfrmAllMyMovies::ReadMovieRows(TMovieRows &rows, const QString &table, const QString &flagField,
                                    const QString &keyField)
{
    rows = TMovieRows();
    try {
        DAORecordset &rs = SourceTable(table);
        // MovieID must be a Long so it compares with the qint64 key of the current movie. Tables
        // for which IndexesOn reports Other are left to the queries.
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

// Returns the DAO type code of the field, or 0 when the field cannot be read. 0 matches neither
// dbLong nor dbBoolean, so ReadMovieRows sends such a table to the queries.
int16_t TfrmAllMyMovies::FieldType(DAORecordset &rs, const QString &field)
{
    try {
        return rs.Fields()->GetItem(Variant(field))->Type_();
    } catch (const std::exception &) {
        return 0;  // no such field: the caller keeps to the queries
    }
}

// Visits one movie's rows in one of two ways. From memory, it moves the shared recordset to each
// stored bookmark; otherwise it runs sql with the movie's key appended and steps through the
// result. The callback must read what it needs before returning, because the next row moves the
// same recordset.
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
    // The key is appended as a number, so sql must end exactly where the value goes, as "MovieID="
    // does.
    std::unique_ptr<DAORecordset> rs = SourceQuery(sql + QString::number(movieID), type);
    bool started = false;
    while (Step(*rs, started))
        row(*rs);
}

// Calls row with each name linked to the movie. With links read and byKey open, each non-Null link
// key is searched in byKey only once per import, and the names found are cached in names.
// Otherwise the Name column of the join query is used.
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
        // A key seen before, for any movie, reuses its cached names. A key with no row in byKey
        // caches an empty list and yields nothing.
        auto it = names.constFind(r->Key);
        if (it == names.constEnd()) {
            std::vector<Variant> found;
            // Every row of byKey with that key is collected, so a key held by two rows gives two
            // names.
            ForEachRowOf(*byKey, key, Variant(int64_t(r->Key)), [&] { found.push_back(byKey->GetCollect(name)); });
            it = names.insert(r->Key, std::move(found));
        }
        for (const Variant &n : it.value())
            row(n);
    }
}

// Hands each picture of a movie, covers or the others, to picture, together with a loader that
// reads the bytes only when called. wanted is asked once for each picture of the requested kind,
// before that picture is handed on, so a counter inside it counts only those pictures.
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
            // The place lets TakePicture find a picture decoded ahead. The loader repositions
            // first, because the recordset is shared by every row.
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
        // Query rows have no place, so -1 tells TakePicture to load the bytes itself.
        picture(-1, [&] {
            QByteArray bytes;
            ImportRoutines::BinaryFldToStream(bytes, rs, image);
            return bytes;
        });
    });
}

// Uses a picture decoded ahead when one is held for this place, and otherwise loads the bytes now.
// An empty picture adds nothing in either case, and a prepared result with no bytes is not loaded
// again.
void TfrmAllMyMovies::TakePicture(qint64 place, const TLoad &load, int thumbWidth, int thumbHeight,
                                  const std::function<void(const QByteArray &, const TPictureWork::Result *)> &add)
{
    TPictureWork::Result prepared;
    if (place >= 0 && Rows().TakePlacedPicture(place, ImageTypeJPEG, thumbWidth, thumbHeight, prepared)) {
        if (!prepared.Bytes.isEmpty())
            add(prepared.Bytes, &prepared);
        return;
    }
    const QByteArray bytes = load();
    if (!bytes.isEmpty())
        add(bytes, nullptr);
}

// Drops every cached recordset pointer, in-memory row list, name cache and read-ahead state, then
// lets the base class free the source.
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

// Prepares 100x100 JPEG portraits for actors from row current on, up to kAhead rows ahead, keyed
// by actor row number. FActorsAhead holds the read-ahead state between calls.
void TfrmAllMyMovies::PrepareActorPortraits(int current)
{
    ReadAhead(FActorsAhead, QStringLiteral("Actors"), current, kAhead, [this](int row, DAORecordset &actors) {
        // The ActorImages table for the read-ahead is opened on first use, on its ActorID index,
        // and FreeSource clears it.
        if (!FActorImagesAhead)
            FActorImagesAhead = &SourceTable(QStringLiteral("ActorImages"), QStringLiteral("ActorID"));
        if (SeekKey(*FActorImagesAhead, actors.GetCollect(QStringLiteral("ActorID")))) {
            QByteArray stream;
            ImportRoutines::BinaryFldToStream(stream, *FActorImagesAhead, QStringLiteral("image"));
            Rows().PreparePicture(row, stream, ImageTypeJPEG, 100, 100);
        }
    });
}

// Prepares the pictures of the movies from record current on, keyed by record number. A picture
// with a place goes through PreparePlacedPicture, the others through PreparePicture.
void TfrmAllMyMovies::PrepareMoviePictures(int current)
{
    ReadAhead(FMoviesAhead, QStringLiteral("movies"), current, kAhead, [this](int row, DAORecordset &movies) {
        const qint64 movieID = movies.GetCollect(QStringLiteral("MovieID")).ToInt64();
        // Covers and the other pictures (nine at most are stored); a
        // picture that is neither is not stored.
        for (const bool cover : {true, false}) {
            // others restarts for each pass and only the non-cover pass counts. So every cover and
            // the first nine other pictures are prepared, as WriteCovers and WriteOtherPictures
            // store them.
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
                        Rows().PreparePlacedPicture(row, place, bytes, ImageTypeJPEG, width, height);
                    else
                        Rows().PreparePicture(row, bytes, ImageTypeJPEG, width, height);
                });
        }
    });
}

void TfrmAllMyMovies::ImportRecords()
{
    ImportActors();
    // The portraits' work ends with the actors; the movies' is numbered by
    // record from 1.
    Rows().ForgetPreparedPictures(std::numeric_limits<int>::max());
    ImportRecordLoop();
}

// Adds one picture row for the owner, with its Index stored as a byte; the callers pass 1 to 9.
// prepared, when given, carries the result decoded ahead.
void TfrmAllMyMovies::AddPicture(DAORecordset &rs, const QString &ownerKey, const Variant &owner, int index,
                                 const QByteArray &bytes, int thumbWidth, int thumbHeight,
                                 const TPictureWork::Result *prepared)
{
    rs.AddNew();
    rs.SetCollect(ownerKey, owner);
    rs.SetCollect(QStringLiteral("Index"), Variant(uint8_t(index)));
    // A picture of another kind than JPEG keeps its own ImageType.
    Rows().StorePicture(rs, bytes, ImageTypeJPEG, thumbWidth, thumbHeight, prepared);
    rs.Update();
}

// Adds a Person row for each actor whose name, cut to 100 characters, is not yet in Person. An
// actor whose name already exists is skipped entirely, with no web link or portrait.
void TfrmAllMyMovies::ImportActors()
{
    DAORecordset &actors = *FActors;
    DAORecordset &person = Rows().Rs(QStringLiteral("Person"));
    auto get = [&actors](const char *field) { return actors.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };
    bool started = false;
    int n = 0;
    while (Step(actors, started)) {
        ++n;
        // Before reading ahead from row n, the pictures prepared for rows up to n - 1 are
        // forgotten; for the first actor that is 0.
        Rows().ForgetPreparedPictures(n - 1);
        PrepareActorPortraits(n);
        const QString name = LeftChars(text("Name"), 100);
        // Seek1 uses the Name index set in OpenSource; a match means the person exists already.
        person.Seek1(QStringLiteral("="), Variant(name));
        if (!person.NoMatch())
            continue;
        person.AddNew();
        person.SetCollect(QStringLiteral("Name"), Variant(name));
        person.SetCollect(QStringLiteral("SortBy"), Variant(ImportRoutines::SortByName(name)));
        person.SetCollect(QStringLiteral("BirthLocation"), Variant(LeftChars(text("BirthPlace"), 150)));
        // AMM::BirthDate gives just the year, for example, when BirthDay has no blank.
        person.SetCollect(QStringLiteral("Born"), Variant(AMM::BirthDate(text("BirthYear"), text("BirthDay"))));
        person.SetCollect(QStringLiteral("Dead"), Variant(LeftChars(text("DeathYear"), 4)));
        person.SetCollect(QStringLiteral("AltName"), Variant(text("AltName")));
        // The country is set only when CountryID finds a Countries row, whose Name then goes
        // through the Country lookup.
        if (SeekKey(*FCountries, get("CountryID")))
            Rows().SetLookup(person, QStringLiteral("CountryID"), QStringLiteral("Country"),
                      Text(FCountries->GetCollect(QStringLiteral("Name"))));
        TImportRows::SetMemo(person, QStringLiteral("Biography"), text("biography"));
        TImportRows::SetMemo(person, QStringLiteral("Notes"), text("comments"));
        person.Update();
        // The new row is made current so that its PersonID can be read for the portrait below.
        TImportRows::MakeCurrent(person);
        const Variant personID = person.GetCollect(QStringLiteral("PersonID"));

        const QString url = text("URL");
        if (!url.isEmpty()) {
            Rows().AddWebLinkRow(QStringLiteral("PersonWebLinks"), QStringLiteral("PersonID"), Variant(url));
        }
        // The portrait is read from the source again rather than from the read-ahead, and stored
        // as the person's picture 1 at 100x100.
        if (SeekKey(*FActorImages, get("ActorID"))) {
            QByteArray stream;
            ImportRoutines::BinaryFldToStream(stream, *FActorImages, QStringLiteral("image"));
            AddPicture(Rows().Rs(QStringLiteral("PersonImage")), QStringLiteral("PersonID"), personID, 1, stream, 100,
                       100);
        }
    }
}

// FStarted makes the first Step begin at the first movie. RecordCount() + 1 is the number under
// which PrepareMoviePictures keys this movie's pictures.
bool TfrmAllMyMovies::NextRecord()
{
    if (!Step(*FMovies, FStarted))
        return false;
    PrepareMoviePictures(RecordCount() + 1);
    return true;
}

void TfrmAllMyMovies::ImportRecord()
{
    WriteMovie(ReadMovie());
}

// Reads everything a movie needs from the current movies row and the linked tables before any row
// is written. Episodes are read first, because whether there are any decides if the original title
// and URL are taken.
AMM::TMovie TfrmAllMyMovies::ReadMovie()
{
    DAORecordset &rs = *FMovies;
    auto get = [&rs](const char *field) { return rs.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };
    AMM::TMovie m;
    m.MovieID = get("MovieID").ToInt64();
    m.Episodes = ReadEpisodes(m.MovieID);
    const bool single = m.Episodes.empty();

    m.Modified = get("Modified");
    const Variant added = get("adddate");
    // A Null add date leaves Registered unset, and WriteVideo then skips the field; otherwise the
    // date is formatted as yyyyMMdd.
    if (!added.IsNull())
        m.Registered = added.ToDateTime().toString(QStringLiteral("yyyyMMdd"));
    m.Title = LeftChars(text("Name"), 150);
    m.TitleSort = ImportRoutines::SortBy(m.Title);
    m.Barcode = LeftChars(text("barcode"), 25);
    // Format and Location stay unset when the key finds no row, and WriteVideo then skips their
    // lookups.
    if (SeekKey(*FMediaType, get("mediatypeID")))
        m.Format = Text(FMediaType->GetCollect(QStringLiteral("MediaTypeName")));
    if (SeekKey(*FMediaLocation, get("medialocationID")))
        m.Location = Text(FMediaLocation->GetCollect(QStringLiteral("Name")));
    m.Price = get("price");
    m.Rating = AMM::RatingText(text("rating"));
    m.LengthSeconds = AMM::RunningTime(text("length"));
    m.AspectRatio = text("aspectratio");
    m.Comments = text("comments");
    m.Description = text("description");
    // The series notes join comments and description with a blank line between them. Either one
    // alone is used as it is, and two empty texts give an empty result.
    m.EpisodesNotes = m.Comments;
    if (!m.Description.isEmpty()) {
        if (!m.EpisodesNotes.isEmpty())
            m.EpisodesNotes += QStringLiteral("\r\n\r\n");
        m.EpisodesNotes += m.Description;
    }
    m.ProductionYear = LeftChars(text("year"), 4);
    m.Certification = text("mpaa");
    m.Studio = text("studio");
    // A series' segments take neither the original title nor the movie's
    // web link.
    if (single) {
        m.OriginalTitle = LeftChars(text("originaltitle"), 150);
        m.URL = text("url");
    }

    ReadLinkedNames(m);
    return m;
}

// Builds one TEpisode per episodes row of the movie, in the order the rows are visited. An empty
// result marks a single movie.
std::vector<AMM::TEpisode> TfrmAllMyMovies::ReadEpisodes(qint64 movieID)
{
    std::vector<AMM::TEpisode> episodes;
    ForEachMovieRow(FEpisodes, movieID, QStringLiteral("SELECT * FROM episodes WHERE MovieID="), 2,
                    [&episodes](DAORecordset &e) {
                        auto ep = [&e](const char *field) { return e.GetCollect(QString::fromLatin1(field)); };
                        AMM::TEpisode episode;
                        episode.Title = Text(ep("EpisodeTitle"));
                        episode.TitleSort = ImportRoutines::SortBy(episode.Title);
                        episode.Season = ep("SeasonNum");
                        episode.Number = ep("EpisodeNum");
                        episode.AirDate = AMM::AirDate(Text(ep("AirDate")));
                        episode.URL = Text(ep("URL"));
                        episode.Synopsis = Text(ep("Description"));
                        episodes.push_back(std::move(episode));
                    });
    return episodes;
}

// Actors and directors share FActorNames because both link to the Actors table by ActorID, so each
// person's key is searched only once for either role.
void TfrmAllMyMovies::ReadLinkedNames(AMM::TMovie &m)
{
    ForEachLinkedName(
        FGenresLink, FGenresByID, FGenreNames, QStringLiteral("GenreID"), m.MovieID,
        QStringLiteral("SELECT Genres.* FROM Genres, GenresLink, Genres LEFT JOIN GenresLink ON Genres.GenreID = "
                       "GenresLink.GenreID WHERE GenresLink.MovieID = "),
        [&m](const Variant &genre) { m.Genres << StrictText(genre); });
    ForEachLinkedName(
        FActorsLink, FActorsByID, FActorNames, QStringLiteral("ActorID"), m.MovieID,
        QStringLiteral("SELECT Actors.* FROM Actors, ActorsLink, Actors LEFT JOIN ActorsLink ON Actors.ActorID = "
                       "ActorsLink.ActorID WHERE ActorsLink.MovieID = "),
        [&m](const Variant &person) { m.Cast << StrictText(person); });
    ForEachLinkedName(
        FDirectorLink, FActorsByID, FActorNames, QStringLiteral("ActorID"), m.MovieID,
        QStringLiteral("SELECT Actors.* FROM Actors, DirectorLink, Actors LEFT JOIN DirectorLink ON "
                       "Actors.ActorID = DirectorLink.ActorID WHERE DirectorLink.MovieID = "),
        [&m](const Variant &person) { m.Directors << StrictText(person); });
}

// The order is fixed: rows created, video fields set, covers, segments with their links, then the
// length, which needs the number of segments.
void TfrmAllMyMovies::WriteMovie(const AMM::TMovie &m)
{
    const Variant videoID = AddTitleRows();
    WriteVideo(m);
    WriteCovers(m, videoID);
    // 1 stands for the Contents row AddTitleRows made, which a single movie uses as it is.
    int segments = 1;  // Contents rows written for the title
    if (m.Episodes.empty())
        WriteSingleSegment(m);
    else
        segments = WriteEpisodes(m, videoID);
    WriteLength(m.LengthSeconds, segments);
}

// Creates the Video row first to get its VideoID, then the VideoCustom and Media rows that carry
// it. The custom and media rows are made current for the Edit calls in WriteVideo.
Variant TfrmAllMyMovies::AddTitleRows()
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &videoCustom = Rows().Rs(QStringLiteral("VideoCustom"));
    DAORecordset &media = Rows().Rs(QStringLiteral("Media"));
    video.AddNew();
    const Variant videoID = TImportRows::UpdateAndKey(video, kVideoID);
    videoCustom.AddNew();
    videoCustom.SetCollect(kVideoID, videoID);
    videoCustom.Update();
    TImportRows::MakeCurrent(videoCustom);
    media.AddNew();
    media.SetCollect(kVideoID, videoID);
    media.Update();
    TImportRows::MakeCurrent(media);
    // The first segment always has Index 1; for a series, WriteEpisodes fills it with the first
    // episode.
    AddSegmentRows(videoID, Variant(uint8_t(1)));
    return videoID;
}

// Adds a Contents row under the title with the given Index, then its ContentsCustom row under the
// new ContentsID. The segment writers' Edit calls work on the rows left current here.
void TfrmAllMyMovies::AddSegmentRows(const Variant &videoID, const Variant &index)
{
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    DAORecordset &contentsCustom = Rows().Rs(QStringLiteral("ContentsCustom"));
    contents.AddNew();
    contents.SetCollect(kVideoID, videoID);
    contents.SetCollect(QStringLiteral("Index"), index);
    const Variant contentsID = TImportRows::UpdateAndKey(contents, kContentsID);
    contentsCustom.AddNew();
    contentsCustom.SetCollect(kContentsID, contentsID);
    contentsCustom.Update();
    TImportRows::MakeCurrent(contentsCustom);
}

// Edits the three rows made by AddTitleRows before updating any of them. NumberOfSegments starts
// at 1, and WriteEpisodes replaces it for a series.
void TfrmAllMyMovies::WriteVideo(const AMM::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &videoCustom = Rows().Rs(QStringLiteral("VideoCustom"));
    DAORecordset &media = Rows().Rs(QStringLiteral("Media"));
    video.Edit();
    videoCustom.Edit();
    media.Edit();
    video.SetCollect(QStringLiteral("NumberOfSegments"), Variant(uint8_t(1)));
    video.SetCollect(QStringLiteral("LastModified"), m.Modified);
    if (m.Registered)
        video.SetCollect(QStringLiteral("Registered"), Variant(*m.Registered));
    video.SetCollect(QStringLiteral("Title"), Variant(m.Title));
    video.SetCollect(QStringLiteral("TitleSort"), Variant(m.TitleSort));
    media.SetCollect(QStringLiteral("Title"), Variant(m.Title));
    video.SetCollect(QStringLiteral("Barcode"), Variant(m.Barcode));
    if (m.Format)
        Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), *m.Format);
    if (m.Location)
        Rows().SetLookup(video, QStringLiteral("LocationID"), QStringLiteral("Location"), *m.Location);
    video.SetCollect(QStringLiteral("Price"), m.Price);
    video.Update();
    videoCustom.Update();
    media.Update();
}

// Every cover of the movie is stored, each with Index 1, using a prepared picture where the
// read-ahead made one.
void TfrmAllMyMovies::WriteCovers(const AMM::TMovie &m, const Variant &videoID)
{
    ForEachPicture(m.MovieID, true, [] { return true; }, [&](qint64 place, const TLoad &load) {
        TakePicture(place, load, CoverThumbWidth, CoverThumbHeight,
                    [&](const QByteArray &bytes, const TPictureWork::Result *prepared) {
                        AddPicture(Rows().Rs(QStringLiteral("VideoImage")), kVideoID, videoID, 1, bytes, CoverThumbWidth,
                                   CoverThumbHeight, prepared);
                    });
    });
}

// The first episode fills the segment made by AddTitleRows. Each later episode k gets new segment
// rows with Index k, checked by SegmentNumber, so the third episode gets Index 3. Returns the
// number of episodes written.
int TfrmAllMyMovies::WriteEpisodes(const AMM::TMovie &m, const Variant &videoID)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    DAORecordset &contentsCustom = Rows().Rs(QStringLiteral("ContentsCustom"));
    int k = 0;
    for (const AMM::TEpisode &episode : m.Episodes) {
        ++k;
        if (k > 1)
            AddSegmentRows(videoID, SegmentNumber(k));
        contents.Edit();
        contentsCustom.Edit();
        contents.SetCollect(QStringLiteral("LastModified"), m.Modified);
        contents.SetCollect(QStringLiteral("Title"), Variant(episode.Title));
        contents.SetCollect(QStringLiteral("TitleSort"), Variant(episode.TitleSort));
        contents.SetCollect(QStringLiteral("Season"), episode.Season);
        contents.SetCollect(QStringLiteral("EpisodeNo"), episode.Number);
        contents.SetCollect(QStringLiteral("OrigAirDate"), Variant(episode.AirDate));
        TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), episode.Synopsis);
        Rows().SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), m.AspectRatio);
        contents.SetCollect(QStringLiteral("Length"), Variant(int32_t(m.LengthSeconds)));
        Rows().SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), m.Rating);
        contents.SetCollect(QStringLiteral("ProductionYear"), Variant(m.ProductionYear));
        contents.Update();
        contentsCustom.Update();

        // Links and pictures are written while this segment is current, so every episode gets the
        // movie's certification, studio, genres, credits and non-cover pictures.
        WriteSegmentLinks(m, &episode);

        video.Edit();
        // The title's Notes memo is set inside the loop, with the same combined text each time.
        TImportRows::SetMemo(video, QStringLiteral("Notes"), m.EpisodesNotes);
        video.Update();
    }
    video.Edit();
    // The episode count replaces the 1 set in WriteVideo.
    video.SetCollect(QStringLiteral("NumberOfSegments"), SegmentNumber(int(m.Episodes.size())));
    video.Update();
    return k;
}

// Fills the one segment of a movie without episodes, including its own notes, synopsis and
// original title.
void TfrmAllMyMovies::WriteSingleSegment(const AMM::TMovie &m)
{
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    DAORecordset &contentsCustom = Rows().Rs(QStringLiteral("ContentsCustom"));
    contents.Edit();
    contentsCustom.Edit();
    contents.SetCollect(QStringLiteral("LastModified"), m.Modified);
    contents.SetCollect(QStringLiteral("Title"), Variant(m.Title));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(m.TitleSort));
    Rows().SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), m.AspectRatio);
    TImportRows::SetMemo(contents, QStringLiteral("Notes"), m.Comments);
    TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), m.Description);
    contents.SetCollect(QStringLiteral("Length"), Variant(int32_t(m.LengthSeconds)));
    // An original title equal to the Title just set leaves the field untouched.
    if (!m.OriginalTitle.isEmpty() && m.OriginalTitle != Text(contents.GetCollect(QStringLiteral("Title"))))
        contents.SetCollect(QStringLiteral("OriginalTitle"), Variant(m.OriginalTitle));
    Rows().SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), m.Rating);
    contents.SetCollect(QStringLiteral("ProductionYear"), Variant(m.ProductionYear));
    contents.Update();
    contentsCustom.Update();
    WriteSegmentLinks(m, nullptr);
}

void TfrmAllMyMovies::WriteLength(int segmentLength, int segments)
{
    // The title's length is the sum of its segments' lengths. Each segment
    // was written with the same length under the title's new key, so the
    // sum is counted here rather than asked of the Contents table, which
    // has no index on VideoID: the query read the whole table for every
    // title, and the import slowed down as the table grew.
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &media = Rows().Rs(QStringLiteral("Media"));
    video.Edit();
    // For example, 2700 seconds per segment and three segments give 8100. The product is formed in
    // 64 bits before it is converted.
    const int total = Variant(int64_t(segmentLength) * segments).ToInt();
    video.SetCollect(QStringLiteral("Length"), Variant(int32_t(total)));
    video.Update();
    media.Edit();
    media.SetCollect(QStringLiteral("Length"), Variant(int32_t(total)));
    media.Update();
}

// Writes the links of the current segment. An episode gets its own URL and a single movie gets the
// movie's URL; certification and studio are added only when not empty.
void TfrmAllMyMovies::WriteSegmentLinks(const AMM::TMovie &m, const AMM::TEpisode *episode)
{
    auto webLink = [&](const QString &url) {
        if (url.isEmpty())
            return;
        Rows().AddWebLinkRow(QStringLiteral("WebLinks"), kContentsID, Variant(url));
    };
    if (episode)
        webLink(episode->URL);
    if (!m.Certification.isEmpty())
        Rows().AddLinkRow(QStringLiteral("CertificationLink"), kContentsID, QStringLiteral("CertificationID"),
                   QStringLiteral("Certification"), m.Certification);
    if (!m.Studio.isEmpty())
        Rows().AddLinkRow(QStringLiteral("StudioLink"), kContentsID, QStringLiteral("StudioID"), QStringLiteral("Studio"),
                   m.Studio);
    if (!episode)
        webLink(m.URL);
    WriteGenres(m.Genres);
    WriteCredits(m);
    WriteOtherPictures(m.MovieID);
}

void TfrmAllMyMovies::WriteGenres(const QStringList &genres)
{
    // The first genre becomes the segment's primary genre.
    Variant g(int32_t(-1));
    // g stays -1 when the list is empty, so a segment without genres gets -1 as its primary genre.
    // Each link row is made current so its GenreID can be read.
    bool first = true;
    for (const QString &genre : genres) {
        DAORecordset &link = Rows().BeginLinkRow(QStringLiteral("GenreLink"), kContentsID);
        Rows().SetLookup(link, QStringLiteral("GenreID"), QStringLiteral("Genre"), genre);
        link.Update();
        TImportRows::MakeCurrent(link);
        if (first) {
            g = link.GetCollect(QStringLiteral("GenreID"));
            first = false;
        }
    }
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    contents.Edit();
    contents.SetCollect(QStringLiteral("PrimaryGenreID"), g);
    contents.Update();
}

// The first five cast names get the lead role and the rest the other cast role. Each director
// becomes a crew credit with the role "Director", and each new credit row is made current after it
// is added.
void TfrmAllMyMovies::WriteCredits(const AMM::TMovie &m)
{
    DAORecordset &credits = Rows().Rs(QStringLiteral("CreditsLink"));
    int a = 0;
    for (const QString &name : m.Cast) {
        ++a;
        Rows().AddCreditRow(a <= 5 ? TImportRows::CastLeadRole : TImportRows::CastOtherRole, name);
        TImportRows::MakeCurrent(credits);
    }
    for (const QString &name : m.Directors) {
        Rows().AddCreditRow(TImportRows::CrewRoleType, name, QString(), QStringLiteral("Director"));
        TImportRows::MakeCurrent(credits);
    }
}

void TfrmAllMyMovies::WriteOtherPictures(qint64 movieID)
{
    // Nine at most; an empty one uses up its number and is skipped, for an
    // episode too (never a row without a picture, never the end of the
    // import).
    const Variant owner = Rows().Rs(QStringLiteral("Contents")).GetCollect(kContentsID);
    // p is counted in wanted, before the picture is handed on, so it equals the Index stored for
    // that picture. It restarts at 1 for each segment.
    int p = 0;
    ForEachPicture(movieID, false, [&] { return ++p <= 9; }, [&](qint64 place, const TLoad &load) {
        TakePicture(place, load, 100, 100, [&](const QByteArray &bytes, const TPictureWork::Result *prepared) {
            AddPicture(Rows().Rs(QStringLiteral("ContentsImage")), kContentsID, owner, p, bytes, 100, 100, prepared);
        });
    });
}
