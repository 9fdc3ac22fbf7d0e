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

    // The rows of a movie: `row` is called with a recordset on each row the
    // query `sql` + the movie's key (opened as `type`) gives, in its order.
    // Where the table has an index on MovieID alone the rows are read
    // through it (byMovie) instead: the same rows in the same order,
    // without a query to translate and prepare for every movie.
    void ForEachMovieRow(DAORecordset *byMovie, qint64 movieID, const QString &sql, int type,
                         const std::function<void(DAORecordset &)> &row);
    // The same for the rows of `other` (byKey, on its key `key`) joined to
    // the movie's rows of a link table (byMovie) on `key`: the order of the
    // link rows, as SQLite reads such a join through the link's index.
    void ForEachLinkedRow(DAORecordset *byMovie, DAORecordset *byKey, const QString &key, qint64 movieID,
                          const QString &sql, const std::function<void(DAORecordset &)> &row);
    static int16_t FieldType(DAORecordset &rs, const QString &field);
    // Whether the images row is a cover (true) or another picture (false).
    static bool IsCover(DAORecordset &images, bool cover);
    // byKey when the link table's `key` is a Long as well (else the join
    // compares otherwise than a Seek), else nullptr.
    DAORecordset *JoinedOn(DAORecordset *byMovie, const QString &key, DAORecordset *byKey);

    DAORecordset *FMovies = nullptr;
    DAORecordset *FActors = nullptr;
    DAORecordset *FCountries = nullptr;
    DAORecordset *FMediaType = nullptr;
    DAORecordset *FMediaLocation = nullptr;
    DAORecordset *FActorImages = nullptr;
    bool FStarted = false;
    // Source tables read by MovieID or by key through an index (nullptr:
    // through the queries).
    DAORecordset *FImagesByMovie = nullptr;
    DAORecordset *FEpisodesByMovie = nullptr;
    DAORecordset *FGenresLinkByMovie = nullptr;
    DAORecordset *FActorsLinkByMovie = nullptr;
    DAORecordset *FDirectorLinkByMovie = nullptr;
    DAORecordset *FGenresByID = nullptr;
    DAORecordset *FActorsByID = nullptr;

    // Pictures of the rows ahead, read from the source through recordsets
    // of their own and named for the picture work (thumbnailed on worker
    // threads while the rows before them are written): up to kAhead actors
    // or movies ahead of the one being written. A failure to read ahead
    // only ends the reading ahead; the row itself is read as always.
    static constexpr int kAhead = 8;
    struct TAheadReader {
        DAORecordset *Rows = nullptr;
        bool Started = false;
        bool Ended = false;
        int Read = 0;  // rows read ahead so far
    };
    void PrepareActorPortraits(int current);
    void PrepareMoviePictures(int current);
    TAheadReader FActorsAhead;
    DAORecordset *FActorImagesAhead = nullptr;
    TAheadReader FMoviesAhead;
};
