// Import benchmark cases of the importers whose source is a Jet database:
// generated eXtreme Movie Manager and Movie Library databases of n titles
// with a cover file for every title (Movie Library: a back cover on every
// fourth, and every tenth front cover a PNG, which the import makes a JPEG;
// no two covers alike), and the generated All My Movies database with and without its
// indexes on MovieID. People, genres and other lookups are drawn from pools
// so that most lookups find an existing row.
#pragma once

#include "ImportBench.h"

#include "importers/F_AllMyMovies.h"
#include "importers/F_ExtremeMovieManager5.h"
#include "importers/F_MovieLibrary.h"
#include "platform/vcl/ButtonEdit.h"
#include "support/jetfixtures/JetSourceFixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

inline TImportBenchCase ExtremeMovieManagerCase()
{
    return {QStringLiteral("extreme-movie-manager"), [](int n, const QString &folder) -> std::unique_ptr<TImporterDialog> {
                using namespace JetFixtures;
                const QString path = QDir(folder).filePath(QStringLiteral("emm.mdb"));
                if (QFileInfo::exists(path)) {  // kept from an earlier run (BENCH_SOURCES)
                    auto dialog = std::make_unique<TfrmExtemeMovieManager5>();
                    dialog->txtDB->setText(path);
                    return dialog;
                }
                JetWriter w;
                TEmmTables t = DefineEmm(w);
                static const char *const genres[] = {"Drama", "Comedy", "Western", "Horror", "Documentary",
                                                     "Science Fiction"};
                static const char *const media[] = {"DVD", "Blu-ray", "VHS"};
                const int pool = 2000;
                for (int p = 1; p <= pool; ++p)
                    AddRow(*t.People, {{QStringLiteral("ActorID"), p},
                                       {QStringLiteral("Name"), QStringLiteral("Firstname%1 Lastname%2").arg(p % 97).arg(p)},
                                       {QStringLiteral("BirthName"), ""},
                                       {QStringLiteral("Country"), p % 3 ? "USA" : "UK"},
                                       {QStringLiteral("Web_ID"), QStringLiteral("nm%1").arg(p, 7, 10, QLatin1Char('0'))},
                                       {QStringLiteral("Filmography"), ""},
                                       {QStringLiteral("Biography"), p % 5 ? JetValue("") : JetValue("Born somewhere.")},
                                       {QStringLiteral("Comment"), ""},
                                       {QStringLiteral("DirectLinkScript"), ""}});
                QStringList covers;
                for (int m = 1; m <= n; ++m) {
                    const QString cover = QStringLiteral("cover%1.jpg").arg(m);
                    covers << cover;
                    AddRow(*t.Movies, {{QStringLiteral("MovieID"), m},
                                       {QStringLiteral("Title"), QStringLiteral("The Synthetic Feature %1").arg(m)},
                                       {QStringLiteral("OriginalTitle"), QStringLiteral("Synthetic Feature %1").arg(m)},
                                       {QStringLiteral("Media"), media[m % 3]},
                                       {QStringLiteral("Genre"), genres[m % 6]},
                                       {QStringLiteral("SubGenre"), genres[(m + 2) % 6]},
                                       {QStringLiteral("MovieYear"), QString::number(1950 + m % 70)},
                                       {QStringLiteral("UPC"), QString::number(100000000 + m)},
                                       {QStringLiteral("Country"), m % 4 ? "USA" : "France"},
                                       {QStringLiteral("OriginalLanguage"), "English French"},
                                       {QStringLiteral("Studio"), QStringLiteral("Studio %1; Studio %2").arg(m % 10).arg(m % 7)},
                                       {QStringLiteral("Distributor"), "Home Video"},
                                       {QStringLiteral("MPAA"), m % 2 ? "PG-13" : "R"},
                                       {QStringLiteral("IMDBLink"), QStringLiteral("https://www.example.org/title/tt%1/").arg(m)},
                                       {QStringLiteral("Region"), "2"},
                                       {QStringLiteral("Length"), QString::number(80 + m % 90)},
                                       {QStringLiteral("VideoStandard"), "PAL"},
                                       {QStringLiteral("Comments"), "Seen at the festival."},
                                       {QStringLiteral("Plot"), QStringLiteral("When a synthetic hero of title %1 finds a map to a "
                                                                               "forgotten city, an expedition begins.").arg(m)},
                                       {QStringLiteral("Tagline"), "Some roads lead nowhere."},
                                       {QStringLiteral("Notes"), m % 3 ? JetValue("") : JetValue("Boxed set")},
                                       {QStringLiteral("Location"), QStringLiteral("Shelf %1").arg(m % 20)},
                                       {QStringLiteral("Cover"), cover},
                                       {QStringLiteral("Owner"), "Kim"},
                                       {QStringLiteral("Status"), "Owned"},
                                       {QStringLiteral("AquiredFrom"), "Online"},
                                       {QStringLiteral("Price"), JetValue::currency(qint64(99900 + m % 1000 * 100))},
                                       {QStringLiteral("MovieValue"), "12"},
                                       {QStringLiteral("Rating"), 5.0 + (m % 50) / 10.0},
                                       {QStringLiteral("PersonalRating"), QStringLiteral("%1 stars").arg(1 + m % 5)},
                                       {QStringLiteral("Features"), "Commentary\r\nTrailer"},
                                       {QStringLiteral("ScreenRatio"), m % 2 ? "2.35:1" : "1.85:1"}});
                    for (int a = 0; a < 8; ++a)
                        AddCredit(*t.ActorsLink, m, 1 + (m * 13 + a * 31) % pool,
                                  JetValue(QStringLiteral("Character %1").arg(a + 1)));
                    AddCredit(*t.DirectorsLink, m, 1 + (m * 7) % pool);
                    AddCredit(*t.ProducersLink, m, 1 + (m * 11) % pool);
                    AddCredit(*t.WritersLink, m, 1 + (m * 17) % pool);
                }
                QString error;
                if (!w.save(path, &error))
                    throw std::runtime_error(error.toStdString());
                WriteBenchCovers(QDir(folder).filePath(QStringLiteral("EMM_Cover")), covers, 1);
                auto dialog = std::make_unique<TfrmExtemeMovieManager5>();
                dialog->txtDB->setText(path);
                return dialog;
            },
            TBenchSource::Jet, {}};
}

inline TImportBenchCase MovieLibraryCase()
{
    return {QStringLiteral("movie-library"), [](int n, const QString &folder) -> std::unique_ptr<TImporterDialog> {
                using namespace JetFixtures;
                const QString path = QDir(folder).filePath(QStringLiteral("movies.dmv"));
                if (QFileInfo::exists(path)) {  // kept from an earlier run (BENCH_SOURCES)
                    auto dialog = std::make_unique<TfrmMovieLibrary>();
                    dialog->txtDB->setText(path);
                    return dialog;
                }
                JetWriter w;
                JetTableBuilder &m = DefineMl(w);
                static const char *const genres[] = {"Drama", "Comedy", "Western", "Horror", "Documentary",
                                                     "Science Fiction"};
                const QString coverFolder = QDir(folder).filePath(QStringLiteral("covers"));
                QStringList covers;
                QStringList pngCovers;
                auto person = [](int k) { return QStringLiteral("Firstname%1 Lastname%2").arg(k % 97).arg(k % 1499); };
                for (int i = 1; i <= n; ++i) {
                    const QString front = QStringLiteral("front%1.%2").arg(i).arg(i % 10 ? "jpg" : "png");
                    (i % 10 ? covers : pngCovers) << front;
                    QString back;
                    if (i % 4 == 0) {
                        back = QStringLiteral("back%1.jpg").arg(i);
                        covers << back;
                    }
                    QStringList actors;
                    for (int a = 0; a < 8; ++a)
                        actors << person(i * 13 + a * 31) + QStringLiteral("|Character %1").arg(a + 1);
                    AddRow(m, {{QStringLiteral("Title"), QStringLiteral("Synthetic Feature %1").arg(i)},
                               {QStringLiteral("Edition"), i % 5 ? JetValue("") : JetValue("Special Edition")},
                               {QStringLiteral("TitleSort"), QStringLiteral("Synthetic Feature %1").arg(i)},
                               {QStringLiteral("Format"), i % 3 ? "DVD" : "Blu-ray"},
                               {QStringLiteral("Type"), "Feature"},
                               {QStringLiteral("Country"), i % 4 ? "USA" : "France"},
                               {QStringLiteral("Distributor"), "Home Video"},
                               {QStringLiteral("Region"), "2"},
                               {QStringLiteral("Ratio"), i % 2 ? "2.35:1" : "1.85:1"},
                               {QStringLiteral("VideoStandard"), "PAL"},
                               {QStringLiteral("Location"), QStringLiteral("Shelf %1").arg(i % 20)},
                               {QStringLiteral("Owner"), "Kim"},
                               {QStringLiteral("Status"), "Owned"},
                               {QStringLiteral("AquiredFrom"), "Online"},
                               {QStringLiteral("Rating"), QStringLiteral("%1 stars").arg(1 + i % 5)},
                               {QStringLiteral("Mode"), "N/A"},
                               {QStringLiteral("Genre"), genres[i % 6]},
                               {QStringLiteral("SubGenre"), genres[(i + 2) % 6]},
                               {QStringLiteral("Language"), "English"},
                               {QStringLiteral("AudienceRating"), i % 2 ? "PG-13" : "R"},
                               {QStringLiteral("Year"), QString::number(1950 + i % 70)},
                               {QStringLiteral("UPC"), QString::number(100000000 + i)},
                               {QStringLiteral("IMDBNO"), QStringLiteral("tt%1").arg(i, 7, 10, QLatin1Char('0'))},
                               {QStringLiteral("Length"), 80 + i % 90},
                               {QStringLiteral("DVDYear"), QString::number(1995 + i % 25)},
                               {QStringLiteral("ReferenceNo"), QString::number(i)},
                               {QStringLiteral("Price"), JetValue::currency(qint64(99900 + i % 1000 * 100))},
                               {QStringLiteral("DualSide"), false},
                               {QStringLiteral("DualLayer"), i % 2 == 0},
                               {QStringLiteral("Color"), 0},
                               {QStringLiteral("URL"), QStringLiteral("https://www.example.org/title/tt%1/").arg(i)},
                               {QStringLiteral("Plot"), QStringLiteral("When a synthetic hero of title %1 finds a map to a "
                                                                       "forgotten city, an expedition begins.").arg(i)},
                               {QStringLiteral("Comment"), i % 3 ? JetValue("") : JetValue("Seen twice")},
                               {QStringLiteral("FrontCover"), QDir(coverFolder).filePath(front)},
                               {QStringLiteral("BackCover"), back.isEmpty() ? QString() : QDir(coverFolder).filePath(back)},
                               {QStringLiteral("Studio"), QStringLiteral("Studio %1 / Studio %2").arg(i % 10).arg(i % 7)},
                               {QStringLiteral("Director"), person(i * 7)},
                               {QStringLiteral("Producer"), person(i * 11) + QStringLiteral(", ") + person(i * 3)},
                               {QStringLiteral("Writer"), person(i * 17)},
                               {QStringLiteral("Subtitles"), "English\r\nGerman"},
                               {QStringLiteral("Actor"), actors.join(QLatin1Char('\t'))},
                               {QStringLiteral("Audio"), "English: Dolby Digital 5.1\r\nFrench: Dolby Digital 2.0"}});
                }
                QString error;
                if (!w.save(path, &error))
                    throw std::runtime_error(error.toStdString());
                WriteBenchCovers(coverFolder, covers, 1);
                WriteBenchCovers(coverFolder, pngCovers, int(covers.size()) + 1, BenchCoverPng);
                auto dialog = std::make_unique<TfrmMovieLibrary>();
                dialog->txtDB->setText(path);
                return dialog;
            },
            TBenchSource::Jet, {}};
}

// All My Movies: the generated .amm (JetFixtures::WriteAmmGenerated), with
// or without the indexes on MovieID of the tables of a movie's rows.
inline TImportBenchCase AllMyMoviesCase(bool movieIndexes)
{
    return {movieIndexes ? QStringLiteral("all-my-movies") : QStringLiteral("all-my-movies-no-indexes"),
            [movieIndexes](int n, const QString &folder) -> std::unique_ptr<TImporterDialog> {
                QString error;
                QString path = QDir(folder).filePath(QStringLiteral("generated.amm"));
                // Kept from an earlier run (BENCH_SOURCES), or written now.
                if (!QFileInfo::exists(path))
                    path = JetFixtures::WriteAmmGenerated(path, n, &error, movieIndexes);
                if (path.isEmpty())
                    throw std::runtime_error("cannot write the source: " + error.toStdString());
                auto dialog = std::make_unique<TfrmAllMyMovies>();
                dialog->txtDB->setText(path);
                return dialog;
            },
            TBenchSource::Jet, {}};
}
