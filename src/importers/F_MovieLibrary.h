// The Movie Library importer: a Jet database (.dmv) whose table Movie holds
// one title per row, with most lists packed into text fields (studios on
// "/", crew on ",", subtitles and audio tracks on CR, awards and actors on
// TAB). Covers are files or web addresses (downloaded when the box is
// checked), converted to JPEG; a cover that fails is dropped.
#pragma once

#include "importers/JetSourceImporter.h"

#include <QStringList>

#include <optional>
#include <vector>

class QCheckBox;
namespace ImportRoutines {
class TImageDownloader;
}

namespace ML {

struct TAward {
    QString Award;
    QString Year;
    QString Details;
    bool Won = true;
};
// One item of the award list: "[(YYYY) ]award[ (nom)| (win)][|details]".
TAward ParseAward(const QString &item);

struct TCastEntry {
    QString Name;
    QString Character;  // cut to 50
    int RoleType = 1;   // 1 for items 1 to 5 of the list (empty ones counted), else 2
};
// The cast of the TAB-separated Actor list, empty items skipped.
std::vector<TCastEntry> ParseCast(const QString &list);

struct TAudioEntry {
    QString Audio;
    QString Language;
};
// One item of the audio list: "language: audio" or the audio alone.
TAudioEntry ParseAudio(const QString &item);

// Title with the edition in square brackets, cut to 150.
QString TitleWithEdition(const QString &title, const QString &edition);
// The colour rule: the number 0 gives "Color", anything else (Null too)
// "Black & White".
QString ColorName(const Variant &color);

struct TCrewEntry {
    QString Name;
    QString Role;  // the field it comes from: "Director", "Producer", "Writer", "Photographer"
};

// One Movie row as the importer writes it: every value already taken and
// converted by the field rules, so that the writer only stores them. Texts
// are taken as text (Null gives an empty text); an empty one that names a
// link writes no link row.
struct TMovie {
    QString Title;              // TitleWithEdition of Title and Edition
    QString TitleSort;          // first 152
    QString Format;
    QString Type;               // ContentsType and VideoType
    QString Series;             // VideoSeries: VideoSeries and Series
    QString CatalogNo;          // first 25
    QString ProductionYear;     // Year, first 4
    QString Barcode;            // UPC, first 50
    QString Country;            // Video's and Contents'
    QString Distributor;
    QString IMDbID;             // IMDBNO, first 25
    QString Region;
    int LengthSeconds = 0;      // Length in minutes
    QString AspectRatio;        // Ratio
    QString ReleaseYear;        // DVDYear, first 4
    QString VideoStandard;
    QString Synopsis;           // Plot
    QString Reviews;            // Review
    QString ReferenceNo;        // first 25
    QString Location, Owner, Status;
    QString AcquiredFrom;       // AquiredFrom
    Variant Price, Value;       // as stored
    QString DateAcquired;       // DatePurchased as a date text
    QString PersonalRating;     // Rating
    QString Notes;              // Comment
    Variant CustomValues[4];    // Custom01 to Custom04 as stored
    QString CustomLookups[4];   // Custom05 to Custom08
    QString Features;
    QString LaserFormat;        // Mode trimmed; empty for "N/A" (no lookup then)
    bool FlipRequired = false;  // DualSide
    bool DualLayer = false;
    Variant LastModified;       // Modified as a date; Null writes nothing
    QString Color;              // ColorName of Color
    std::optional<int> Chapter; // Chapter as a whole number (0 when none); Null writes nothing
    QString Genre, SubGenre;
    QString Language;
    QStringList Studios;        // Studio cut on "/"
    QString Certification;      // AudienceRating
    QString URL;
    std::vector<TCrewEntry> Crew;  // Director, Producer, Writer, Photographer lists cut on ","
    QString Seen;               // SeenWhen as a date text; empty: not seen
    QString SeenWhere;          // first 255; read only when seen
    QString FrontCover, BackCover;  // paths or web addresses
    QStringList Subtitles;      // cut on CR
    std::vector<TAward> Awards;
    std::vector<TCastEntry> Cast;
    std::vector<TAudioEntry> Audio;
};

// The fields of the Movie row rs stands on.
TMovie ReadMovie(DAORecordset &rs);

} // namespace ML

class TfrmMovieLibrary : public TJetSourceImporter
{
    Q_OBJECT

public:
    explicit TfrmMovieLibrary(QWidget *parent = nullptr);
    ~TfrmMovieLibrary() override;

    QCheckBox *chkDownloadCoverArt;

protected:
    QStringList TargetTables() const override;
    QStringList LookupTables() const override;
    void OpenSource() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

private:
    // The title written in steps, in this order.
    void WriteMovie(const ML::TMovie &m);
    void WriteTitles(const ML::TMovie &m);
    void WriteRelease(const ML::TMovie &m);
    void WriteCopy(const ML::TMovie &m);
    void WriteExtras(const ML::TMovie &m);
    void WriteLinks(const ML::TMovie &m);
    void WriteViewing(const ML::TMovie &m);
    void WriteAwards(const std::vector<ML::TAward> &awards);
    void WriteAudio(const std::vector<ML::TAudioEntry> &audio);
    void AddCover(const QString &path, int index);
    bool Download(QByteArray &stream, const QString &url);
    // A cover named by a path rather than a web address.
    static bool IsFileCover(const QString &path);

    DAORecordset *FMovie = nullptr;
    // The movies ahead, whose cover files are read, made JPEGs and
    // thumbnailed meanwhile.
    TRowsAhead FMoviesAhead;
    bool FStarted = false;
    std::unique_ptr<ImportRoutines::TImageDownloader> FDownloader;
};
