// The All My Movies v6 importer: a Jet database (.amm), opened exclusively.
// Two passes in the one transaction:
//   1. every actor whose name the target's Person table does not hold yet
//      becomes a person, with biography, notes, web link and portrait;
//   2. every movie becomes a title: one Contents row per episode (a series)
//      or the usual single row, each with its genres, cast, directors,
//      certification, studio, web link and pictures; the title's length is
//      the sum of its segments' lengths.
// Pictures come out of the source's long binary fields; one that cannot be
// loaded ends the import.
#pragma once

#include "importers/JetSourceImporter.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace AMM {

// Person.Born from BirthYear ("1962") and BirthDay ("5 March").
QString BirthDate(const QString &birthYear, const QString &birthDay);
// Contents.OrigAirDate from "5 March 2004".
QString AirDate(const QString &airDate);
// Seconds from "95 min" or "95" (anything else 0).
int RunningTime(const QString &length);
// The personal rating text: all digits n gives n / 20 as "0.0" with "." and
// without a final ".0"; any other text unchanged. Raises Exception for
// digits that are no 32-bit number.
QString RatingText(const QString &rating);
// Day part of a date: digits only (else empty), one digit padded, more than
// two make it empty.
QString DayPart(const QString &day);

// One episodes row of a movie as it is written: a segment of its own.
struct TEpisode {
    QString Title;          // EpisodeTitle
    QString TitleSort;
    Variant Season;         // SeasonNum as stored
    Variant Number;         // EpisodeNum as stored
    QString AirDate;        // AirDate of the AirDate text
    QString URL;            // the segment's web link; empty: none
    QString Synopsis;       // Description
};

// One movies row, with its episodes and the names its link tables join, as
// the importer writes them: every value already taken and converted, so
// that the writer only stores them. Texts are taken as text (Null gives an
// empty text). The pictures are not part of it: each is loaded from the
// source only when it is stored (or was read ahead), never held twice.
struct TMovie {
    qint64 MovieID = 0;
    Variant Modified;                  // as stored: LastModified of Video and each segment
    std::optional<QString> Registered; // adddate as "YYYYMMDD"; none for a Null
    QString Title;                     // Name, first 150
    QString TitleSort;
    QString Barcode;                   // first 25
    std::optional<QString> Format;     // MediaType's MediaTypeName; none without that row
    std::optional<QString> Location;   // MediaLocation's Name; none without that row
    Variant Price;                     // as stored
    QString Rating;                    // RatingText of rating
    int LengthSeconds = 0;             // RunningTime of length: each segment's
    QString AspectRatio;
    QString Comments;                  // Notes of a single segment
    QString Description;               // Synopsis of a single segment
    QString EpisodesNotes;             // Video's Notes of a series: comments and description
    QString ProductionYear;            // year, first 4
    QString OriginalTitle;             // first 150
    QString Certification;             // mpaa; empty: no CertificationLink
    QString Studio;                    // empty: no StudioLink
    QString URL;                       // url: a single segment's web link
    std::vector<TEpisode> Episodes;    // none: one segment of the movie itself
    QStringList Genres;                // strict texts, the first one primary
    QStringList Cast, Directors;       // strict texts
};

} // namespace AMM

class TfrmAllMyMovies : public TJetSourceImporter
{
    Q_OBJECT

public:
    explicit TfrmAllMyMovies(QWidget *parent = nullptr);

protected:
    QStringList TargetTables() const override;
    QStringList LookupTables() const override;
    void OpenSource() override;
    void ImportRecords() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;
    QString SuccessText(int count) const override;

private:
    void ImportActors();
    // The current movies row with its episodes and the names its link
    // tables join.
    AMM::TMovie ReadMovie();
    std::vector<AMM::TEpisode> ReadEpisodes(qint64 movieID);
    void ReadLinkedNames(AMM::TMovie &m);
    // The title written in steps, in this order.
    void WriteMovie(const AMM::TMovie &m);
    // The title's five rows with their keys; returns the VideoID.
    Variant AddTitleRows();
    // A segment's Contents and ContentsCustom rows (Index as given).
    void AddSegmentRows(const Variant &videoID, const Variant &index);
    void WriteVideo(const AMM::TMovie &m);
    void WriteCovers(const AMM::TMovie &m, const Variant &videoID);
    // Writes one segment per episode; returns how many.
    int WriteEpisodes(const AMM::TMovie &m, const Variant &videoID);
    void WriteSingleSegment(const AMM::TMovie &m);
    // The links of the segment just written (episode: its web link, else
    // the movie's), its genres, credits and other pictures.
    void WriteSegmentLinks(const AMM::TMovie &m, const AMM::TEpisode *episode);
    void WriteGenres(const QStringList &genres);
    void WriteCredits(const AMM::TMovie &m);
    void WriteOtherPictures(qint64 movieID);
    // The title's length: the sum of its segments' lengths.
    void WriteLength(int segmentLength, int segments);
    void AddPicture(DAORecordset &rs, const QString &ownerKey, const Variant &owner, int index,
                    const QByteArray &bytes, int thumbWidth, int thumbHeight,
                    const TPictureWork::Result *prepared = nullptr);

    // The rows of a table of a movie's rows (images, episodes, the links),
    // read once, in one pass in table order: the order in which a query
    // "WHERE MovieID = n" reads a movie's rows, and an index on MovieID
    // alone too. Kept for each row: its MovieID, its bookmark, and where
    // asked the value of a Yes/No field (Flag) or of a Long field (Key),
    // read from the pass without loading the row, so that a picture is
    // loaded only when it is stored.
    class TMovieRows
    {
    public:
        struct TRow {
            qint64 Movie = 0;
            qint64 Key = 0;
            qint32 Mark = 0;  // where its bookmark starts in FMarks
            qint16 MarkSize = 0;
            qint8 Flag = -1;  // -1 Null, 0 False, 1 True
            bool KeyNull = true;
        };
        // Reads rs (a table-type recordset) from its first row to its end.
        void Read(DAORecordset &rs, const QString &flagField, const QString &keyField);
        bool IsRead() const { return FRows != nullptr; }
        DAORecordset &Rows() const { return *FRows; }
        // The movie's rows, in table order.
        std::pair<const TRow *, const TRow *> Of(qint64 movieID) const;
        // Positions Rows() on the row.
        void Position(const TRow &row) const;
        // The row's place among the table's rows.
        qint64 Place(const TRow &row) const { return &row - FEntries.data(); }

    private:
        DAORecordset *FRows = nullptr;
        std::vector<TRow> FEntries;  // by MovieID, then table order
        QByteArray FMarks;
    };
    // Reads `table` into rows when its rows of a movie come as a query
    // gives them: MovieID a Long (and flagField a Yes/No field, keyField a
    // Long) and no index of several fields starting with MovieID (a query
    // might read in that index's order). Otherwise rows stays unread and
    // the queries serve.
    void ReadMovieRows(TMovieRows &rows, const QString &table, const QString &flagField = QString(),
                       const QString &keyField = QString());

    // The rows of a movie: `row` is called with a recordset on each row the
    // query `sql` + the movie's key (opened as `type`) gives, in its order,
    // or on each of the movie's rows read in one pass (rows), the same rows
    // in the same order, without a query for every movie.
    void ForEachMovieRow(const TMovieRows &rows, qint64 movieID, const QString &sql, int type,
                         const std::function<void(DAORecordset &)> &row);
    // The Name of each row of `other` (byKey, on its key `key`) joined to the
    // movie's rows of a link table on `key`: the order of the link rows, as
    // SQLite reads such a join through the link's index. The names of a key
    // are read once and kept (names).
    using TNames = QHash<qint64, std::vector<Variant>>;
    void ForEachLinkedName(const TMovieRows &links, DAORecordset *byKey, TNames &names, const QString &key,
                           qint64 movieID, const QString &sql, const std::function<void(const Variant &)> &row);
    // The pictures of a movie's images rows (covers or the others) that
    // wanted() takes, each with its place (-1 through the queries) and the
    // way to load it.
    using TLoad = std::function<QByteArray()>;
    void ForEachPicture(qint64 movieID, bool covers, const std::function<bool()> &wanted,
                        const std::function<void(qint64 place, const TLoad &load)> &picture);
    // A picture of a movie's: the one loaded ahead at its place with its
    // thumbnail, else load()'s; stored by add(bytes, prepared) unless empty.
    void TakePicture(qint64 place, const TLoad &load, int thumbWidth, int thumbHeight,
                     const std::function<void(const QByteArray &, const TPictureWork::Result *)> &add);
    static int16_t FieldType(DAORecordset &rs, const QString &field);

    DAORecordset *FMovies = nullptr;
    DAORecordset *FActors = nullptr;
    DAORecordset *FCountries = nullptr;
    DAORecordset *FMediaType = nullptr;
    DAORecordset *FMediaLocation = nullptr;
    DAORecordset *FActorImages = nullptr;
    bool FStarted = false;
    // Source tables read in one pass (unread: through the queries), and
    // by key through an index (nullptr: through the queries).
    TMovieRows FImages;
    TMovieRows FEpisodes;
    TMovieRows FGenresLink;
    TMovieRows FActorsLink;
    TMovieRows FDirectorLink;
    DAORecordset *FGenresByID = nullptr;
    DAORecordset *FActorsByID = nullptr;
    TNames FGenreNames;
    TNames FActorNames;

    // Pictures of the rows ahead, read from the source through recordsets
    // of their own and named for the picture work (thumbnailed on worker
    // threads while the rows before them are written): up to kAhead actors
    // or movies ahead of the one being written.
    const int kAhead = TPictureWork::TitlesAhead();
    void PrepareActorPortraits(int current);
    void PrepareMoviePictures(int current);
    TRowsAhead FActorsAhead;
    DAORecordset *FActorImagesAhead = nullptr;
    TRowsAhead FMoviesAhead;
};
