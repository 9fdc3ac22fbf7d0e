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
    void SegmentLinks(qint64 movieID, bool episode, const QString &episodeURL);
    void AddPicture(DAORecordset &rs, const QString &ownerKey, const Variant &owner, int index,
                    const QByteArray &bytes, int thumbWidth, int thumbHeight);

    // The rows of a table of a movie's rows (images, episodes, the links)
    // found without an index on MovieID: the table read once, in one pass,
    // each row's bookmark kept under its MovieID in table order, which is
    // the order a query "WHERE MovieID = n" reads them in.
    class TMovieRows
    {
    public:
        // Reads rs (a table-type recordset) from its first row to its end.
        void Read(DAORecordset &rs);
        DAORecordset *Rows() const { return FRows; }
        // Calls row() on each row of the movie, rs positioned on it.
        void ForEach(qint64 movieID, const std::function<void()> &row) const;

    private:
        struct TEntry {
            qint64 Movie;
            qint32 Mark;  // where its bookmark starts in FMarks
            qint32 Size;
        };
        DAORecordset *FRows = nullptr;
        std::vector<TEntry> FEntries;  // by MovieID, then table order
        QByteArray FMarks;
    };
    // The table's rows by MovieID: through its index on MovieID alone where
    // it has one (byMovie), else read once into rows; nothing when MovieID
    // is not a Long (the queries compare otherwise than a Seek).
    struct TMovieTable {
        DAORecordset *ByMovie = nullptr;
        TMovieRows Scanned;
        bool IsScanned = false;
        DAORecordset *Rows() const { return ByMovie ? ByMovie : IsScanned ? Scanned.Rows() : nullptr; }
    };
    // booleanField: the rows are read by MovieID only when that field is a
    // Yes/No field (else through the queries).
    void OpenMovieTable(TMovieTable &t, const QString &table, const QString &booleanField = QString());

    // The rows of a movie: `row` is called with a recordset on each row the
    // query `sql` + the movie's key (opened as `type`) gives, in its order.
    // Where the table's rows are found by MovieID (TMovieTable) they are read
    // from there instead: the same rows in the same order, without a query
    // to translate and prepare for every movie.
    void ForEachMovieRow(const TMovieTable &t, qint64 movieID, const QString &sql, int type,
                         const std::function<void(DAORecordset &)> &row);
    // The same for the rows of `other` (byKey, on its key `key`) joined to
    // the movie's rows of a link table on `key`: the order of the link rows,
    // as SQLite reads such a join through the link's index.
    void ForEachLinkedRow(const TMovieTable &links, DAORecordset *byKey, const QString &key, qint64 movieID,
                          const QString &sql, const std::function<void(DAORecordset &)> &row);
    static int16_t FieldType(DAORecordset &rs, const QString &field);
    // Whether the images row is a cover (true) or another picture (false).
    static bool IsCover(DAORecordset &images, bool cover);
    // byKey when the link table's `key` is a Long as well (else the join
    // compares otherwise than a Seek), else nullptr.
    DAORecordset *JoinedOn(const TMovieTable &links, const QString &key, DAORecordset *byKey);

    DAORecordset *FMovies = nullptr;
    DAORecordset *FActors = nullptr;
    DAORecordset *FCountries = nullptr;
    DAORecordset *FMediaType = nullptr;
    DAORecordset *FMediaLocation = nullptr;
    DAORecordset *FActorImages = nullptr;
    bool FStarted = false;
    // Source tables read by MovieID (TMovieTable) or by key through an
    // index (nullptr: through the queries).
    TMovieTable FImages;
    TMovieTable FEpisodes;
    TMovieTable FGenresLink;
    TMovieTable FActorsLink;
    TMovieTable FDirectorLink;
    DAORecordset *FGenresByID = nullptr;
    DAORecordset *FActorsByID = nullptr;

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
