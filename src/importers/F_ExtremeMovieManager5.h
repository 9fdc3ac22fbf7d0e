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

#include <optional>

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
    void ImportCredits(const Variant &movieID);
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
