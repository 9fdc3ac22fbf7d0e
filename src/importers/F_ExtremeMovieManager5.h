// The eXtreme Movie Manager importer: a Jet database with People, Movies and
// one link table per kind of credit, plus the cover folder "EMM_Cover"
// beside the database file. Two passes in the one transaction:
//   1. every People row becomes a new Person (never looked up first), with
//      its notes and web link;
//   2. every Movies row becomes a title; its crew and cast are found by
//      walking the link tables (index "BookID") from the movie's key and
//      seeking each person in People (index "ActorID").
#pragma once

#include "importers/JetSourceImporter.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <vector>

namespace EMM {

// Person notes: Filmography trimmed, then Biography and Comment (untrimmed,
// each only when not empty), separated by CR LF CR LF.
QString PersonNotes(const QString &filmography, const QString &biography, const QString &comment);
// DirectLinkScript without one trailing "|".
QString DirectLink(const QString &script);
// Type code of a cover file name: bmp 0, gif 1, jpg/jpeg 2, else 99.
int CoverType(const QString &name);
// Role type of the a-th found actor of a movie (1-based): 1 up to five, then 2.
int CastRoleType(int a);

// A credit of a movie as it is written: crew (CrewRoleType, with the crew
// role) or cast (the role type of its place, with the character).
struct TCredit {
    int RoleType = 0;
    QString Name;       // People.Name, strict text
    QString CrewRole;   // crew: "Director", "Producer", ...; cast: empty
    Variant Character;  // cast: ActorCharacter as stored (Empty made Null); crew: Empty
};

// One Movies row as the importer writes it: every value already taken and
// converted by the field rules, so that the writer only stores them.
struct TMovie {
    Variant MovieID;            // the key the link tables name
    QString Title;              // strict text, first 150
    QString TitleSort;
    QString OriginalTitle;      // strict text, first 150
    QString Format;             // Media, strict text
    QString Genre, SubGenre;    // an empty one writes nothing
    QString ProductionYear;     // MovieYear
    QString Barcode;            // UPC
    QString Country;
    QStringList Languages;      // OriginalLanguage cut on " "
    QStringList Studios;        // Studio cut on ";"
    QString Distributor;
    QString Certification;      // MPAA; empty: no CertificationLink
    QString IMDbLink;           // IMDBLink, first 255; empty: no WebLinks row
    QString Region;
    int LengthSeconds = 0;      // Length (minutes), strict text
    QString VideoStandard;
    QString Reviews;            // Comments
    QString Synopsis;           // Plot
    QString Tagline;            // first 255
    QString Notes;
    QString Location;
    QString Cover;              // the file name in the cover folder
    QString Owner, Status;
    QString DateAcquired;       // DatePurchased as a date text
    QString AcquiredFrom;       // AquiredFrom
    Variant Price;              // as stored
    double Value = 0;           // MovieValue; 0 when it is no number
    Variant Rating;             // IMDb rating as stored; Null writes nothing
    QString PersonalRating;
    QString Features;           // trimmed
    QString CustomTexts[5];     // Custom1 to Custom5
    QString CustomLookups[3];   // Custom6 to Custom8
    QString AspectRatio;        // ScreenRatio; empty writes nothing
    std::vector<TCredit> Credits;  // crew table by table, then the cast
};

// The fields of the Movies row rs stands on (all but the credits).
TMovie ReadMovie(DAORecordset &rs);

} // namespace EMM

class TfrmExtemeMovieManager5 : public TJetSourceImporter
{
    Q_OBJECT

public:
    explicit TfrmExtemeMovieManager5(QWidget *parent = nullptr);

protected:
    QStringList TargetTables() const override;
    QStringList LookupTables() const override;
    void OpenSource() override;
    void ImportRecords() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

private:
    void ImportPeople();
    // The movie's crew and cast: the link tables walked from its key, each
    // link's person sought in People.
    void ReadCredits(const Variant &movieID, std::vector<EMM::TCredit> &credits);
    // The title written in steps, in this order.
    void WriteMovie(const EMM::TMovie &m);
    void WriteTitles(const EMM::TMovie &m);
    void WriteRelease(const EMM::TMovie &m);
    void WriteTexts(const EMM::TMovie &m);
    void WriteCopy(const EMM::TMovie &m);
    void WriteExtras(const EMM::TMovie &m);
    void WriteCredits(const std::vector<EMM::TCredit> &credits);
    void AddCover(const QString &name);
    // The folder of the covers: "EMM_Cover" beside the database.
    QString CoverFolder() const;
    // The cover file a movie's Cover names in that folder; empty for a
    // name that climbs out of it.
    QString CoverPath(const QString &name) const;

    DAORecordset *FMovies = nullptr;
    // The movies ahead, whose covers are read and thumbnailed meanwhile.
    TRowsAhead FMoviesAhead;
    DAORecordset *FPeople = nullptr;
    // The Name of each person a link named, by key (nothing: no such
    // person), read once: a person's credits in other movies need no Seek.
    QHash<qint64, std::optional<Variant>> FPeopleNames;
    DAORecordset *FLinks[6] = {};
    bool FMoviesStarted = false;
};
