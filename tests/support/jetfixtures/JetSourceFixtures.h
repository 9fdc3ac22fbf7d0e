// Jet source databases of the three database importers, written with the
// JetWriter: the tables, indexes and column kinds of eXtreme Movie Manager
// (.mdb), Movie Library (.dmv) and All My Movies (.amm) sources, plus rows
// set by column name, realistic sample collections and pictures.
#pragma once

#include "support/jetwriter/JetWriter.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace JetFixtures {

using TNamedValues = std::vector<std::pair<QString, JetValue>>;

// A row of t from column names; columns not named stay Null. An unknown
// name is a programming error of the test (aborts through Q_ASSERT_X).
QList<JetValue> Row(const JetTableBuilder &t, const TNamedValues &values);
inline void AddRow(JetTableBuilder &t, const TNamedValues &values) { t.addRow(Row(t, values)); }

// A noisy picture of w x h in a Qt format ("JPG", "PNG", "BMP", "GIF"); the
// noise makes a JPEG of 600 x 900 a few hundred KB.
QByteArray Picture(const char *format, int w, int h, int seed = 1);

// ---- eXtreme Movie Manager
struct TEmmTables {
    JetTableBuilder *Movies = nullptr;
    JetTableBuilder *People = nullptr;
    JetTableBuilder *DirectorsLink = nullptr;
    JetTableBuilder *ProducersLink = nullptr;
    JetTableBuilder *WritersLink = nullptr;
    JetTableBuilder *MusiciansLink = nullptr;
    JetTableBuilder *PhotographersLink = nullptr;
    JetTableBuilder *ActorsLink = nullptr;
};
TEmmTables DefineEmm(JetWriter &w);
// A link row of a credit table (ActorsLink also takes a character).
void AddCredit(JetTableBuilder &link, int movieID, int peopleID, const JetValue &character = JetValue());
// The sample collection: 3 movies, 9 people, covers in folder/EMM_Cover.
// Written to folder/emm.mdb; returns the path (empty and *error on failure).
QString WriteEmmSample(const QString &folder, QString *error = nullptr);

// ---- Movie Library
JetTableBuilder &DefineMl(JetWriter &w);
// The sample: 3 movies; the first has a file cover (folder/front.png) and a
// web back cover at coverUrl.
QString WriteMlSample(const QString &folder, const QString &coverUrl, QString *error = nullptr);

// ---- All My Movies
struct TAmmTables {
    JetTableBuilder *Movies = nullptr;
    JetTableBuilder *Actors = nullptr;
    JetTableBuilder *Countries = nullptr;
    JetTableBuilder *MediaType = nullptr;
    JetTableBuilder *MediaLocation = nullptr;
    JetTableBuilder *ActorImages = nullptr;
    JetTableBuilder *Images = nullptr;
    JetTableBuilder *Episodes = nullptr;
    JetTableBuilder *Genres = nullptr;
    JetTableBuilder *GenresLink = nullptr;
    JetTableBuilder *ActorsLink = nullptr;
    JetTableBuilder *DirectorLink = nullptr;
};
// The tables of an .amm; without movieIndexes the tables of a movie's rows
// (images, episodes, the links) have no index on MovieID; with shortMovieKeys
// their MovieID is an Integer rather than a Long (the importer then reads
// them through its queries).
TAmmTables DefineAmm(JetWriter &w, bool movieIndexes = true, bool shortMovieKeys = false);
// The sample: a film, a three-episode series and a bare title; actors with
// portraits, covers, other pictures (one of each title empty), genres,
// directors.
QString WriteAmmSample(const QString &folder, QString *error = nullptr, bool movieIndexes = true,
                       bool shortMovieKeys = false);
// A generated collection of n titles, each with 4 actors (of a pool of 200
// with portraits), a director, a genre and a cover; every second title has
// a still (a picture that is no cover), every twenty-fifth is a series of
// three episodes. No two covers or stills are alike.
QString WriteAmmGenerated(const QString &path, int n, QString *error = nullptr, bool movieIndexes = true,
                          bool shortMovieKeys = false);

} // namespace JetFixtures
