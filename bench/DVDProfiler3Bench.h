// The DVD Profiler v3 case of the import benchmark: a synthetic export of n
// titles shaped like the program's own (attributes for people and reviews,
// lower-case flags as 3.5 and later write them) with realistic variety:
// people drawn from a pool of 4,000 names so that most repeat, 24 genres,
// four to six set feature flags, two or three audio tracks, studios,
// subtitles, a synopsis of a few hundred characters, and every tenth title
// with a front and a back cover of its own in the picture folder.
#pragma once

#include "ImportBench.h"
#include "importers/DVDProfilerFormat.h"
#include "importers/F_DVDProfiler3.h"
#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"
#include "platform/vcl/ButtonEdit.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QXmlStreamWriter>

#include <memory>
#include <random>
#include <stdexcept>

// With covers false, no picture is written and the picture folder is left
// empty (the import then looks for none).
inline std::unique_ptr<TImporterDialog> MakeDVDProfiler3Case(int n, const QString &folder, bool covers = true)
{
    // The people pools: person() combines one entry from each of first, middle and last. Empty
    // middle names are frequent, so many names have no middle part.
    static const char *const first[] = {"James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael",
                                        "Linda", "William", "Elizabeth", "David", "Barbara", "Richard", "Susan",
                                        "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen"};
    static const char *const middle[] = {"", "", "", "", "A.", "Lee", "Marie", "J.", "", ""};
    static const char *const last[] = {
        "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
        "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin",
        "Lee", "Perez", "Thompson", "White", "Harris", "Sanchez", "Clark", "Ramirez", "Lewis", "Robinson",
        "Walker", "Young", "Allen", "King", "Wright", "Scott", "Torres", "Nguyen", "Hill", "Flores",
        "Green", "Adams", "Nelson", "Baker", "Hall", "Rivera", "Campbell", "Mitchell", "Carter", "Roberts"};
    // 24 genres, matching the count passed to pick(24) below.
    static const char *const genres[] = {"Action", "Adventure", "Animation", "Comedy", "Crime", "Documentary",
                                         "Drama", "Family", "Fantasy", "Horror", "Music", "Musical", "Mystery",
                                         "Romance", "Science-Fiction", "Suspense/Thriller", "War", "Western",
                                         "Television", "Sports", "Anime", "Classic", "Foreign", "Special Interest"};
    // 16 feature flags, matching the loop bound of 16 below.
    static const char *const features[] = {"FeatureSceneAccess", "FeatureCommentary", "FeatureTrailer",
                                           "FeaturePhotoGallery", "FeatureDeletedScenes", "FeatureMakingOf",
                                           "FeatureProductionNotes", "FeatureGame", "FeatureDVDROMContent",
                                           "FeatureMultiAngle", "FeatureMusicVideos", "FeatureInterviews",
                                           "FeatureStoryboardComparisons", "FeatureOuttakes",
                                           "FeatureClosedCaptioned", "FeatureTHXCertified"};
    static const char *const studios[] = {"Warner Bros.", "Paramount Pictures", "Universal Pictures",
                                          "20th Century Fox", "Columbia Pictures", "Metro-Goldwyn-Mayer",
                                          "Lionsgate", "Miramax", "New Line Cinema", "DreamWorks"};
    static const char *const languages[] = {"English", "French", "Spanish", "German", "Italian", "Japanese"};
    static const char *const audioFormats[] = {"Dolby Digital 5.1", "DTS 5.1", "Dolby Digital Stereo",
                                               "DTS-HD Master Audio", "Dolby TrueHD", "PCM"};
    static const char *const crewRoles[] = {"Director", "Producer", "Executive Producer", "Screenwriter",
                                            "Director of Photography", "Film Editor", "Composer"};
    static const char *const ratings[] = {"G", "PG", "PG-13", "R", "NR"};
    static const char *const cases[] = {"Keep Case", "Snapper", "HD Slim", "Digipak"};

    // A fixed seed makes the export identical for the same n on every run, so timings can be
    // compared.
    std::mt19937 rng(20261212);
    // Returns a value in 0..count-1.
    auto pick = [&rng](int count) { return int(rng() % unsigned(count)); };
    // The pool id is split into indexes: id % 20 for first, (id / 20) % 10 for middle, (id / 80) %
    // 50 for last. For example, id = 1234 gives Joseph, middle[1] = "" and Thomas. The element is
    // left open so the caller can add its own attribute and then end it.
    auto person = [&](QXmlStreamWriter &w, const char *element) {
        const int id = pick(4000);
        w.writeStartElement(QLatin1String(element));
        w.writeAttribute(QStringLiteral("FirstName"), QLatin1String(first[id % 20]));
        w.writeAttribute(QStringLiteral("MiddleName"), QLatin1String(middle[(id / 20) % 10]));
        w.writeAttribute(QStringLiteral("LastName"), QLatin1String(last[(id / 80) % 50]));
    };

    // The cover folder is made even without covers, so it exists but is empty.
    const QString coverFolder = QDir(folder).filePath(QStringLiteral("covers"));
    QDir().mkpath(coverFolder);

    const QString path = QDir(folder).filePath(QStringLiteral("Collection.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the synthetic export");
    QXmlStreamWriter w(&file);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Collection"));
    for (int i = 1; i <= n; ++i) {
        // For example, i = 5 gives "0700000000005.4". Cover file names are built from this id.
        const QString id = QStringLiteral("0%1.4").arg(700000000000LL + i);
        w.writeStartElement(QStringLiteral("DVD"));
        w.writeTextElement(QStringLiteral("ID"), id);
        w.writeStartElement(QStringLiteral("MediaTypes"));
        // pick(10) returning 0 to 6 gives a DVD, 7 or 8 a Blu-ray, and 9 a title flagged both HD
        // DVD and Blu-ray.
        const int media = pick(10);
        w.writeTextElement(QStringLiteral("DVD"), media < 7 ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeTextElement(QStringLiteral("HDDVD"), media == 9 ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeTextElement(QStringLiteral("BluRay"), media >= 7 ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("UPC"), QStringLiteral("0-%1-%2").arg(10000 + i).arg(i * 7 % 100000));
        w.writeTextElement(QStringLiteral("CollectionNumber"), QString::number(i));
        // About one title in ten goes to the wish list; the rest are owned.
        w.writeTextElement(QStringLiteral("CollectionType"), pick(10) ? QStringLiteral("Owned") : QStringLiteral("Wish List"));
        // About one title in five starts with "The ", which SortTitle moves to the end further
        // down.
        const QString title = (pick(5) == 0 ? QStringLiteral("The ") : QString()) + QStringLiteral("Synthetic Feature %1").arg(i);
        w.writeTextElement(QStringLiteral("Title"), title);
        if (pick(8) == 0)
            w.writeTextElement(QStringLiteral("Description"), QStringLiteral("Special Edition"));
        w.writeTextElement(QStringLiteral("ProductionYear"), QString::number(1950 + pick(70)));
        // Gives years 2010 to 2019, months 01 to 09 and days 10 to 19, so every date stays valid.
        w.writeTextElement(QStringLiteral("Released"), QStringLiteral("20%1-0%2-1%3").arg(10 + pick(10)).arg(1 + pick(9)).arg(pick(10)));
        w.writeTextElement(QStringLiteral("RunningTime"), QString::number(80 + pick(100)));
        w.writeTextElement(QStringLiteral("Rating"), QLatin1String(ratings[pick(5)]));
        w.writeTextElement(QStringLiteral("CaseType"), QLatin1String(cases[pick(4)]));
        w.writeStartElement(QStringLiteral("Genres"));
        // One to three genres, drawn independently, so a title can list the same genre twice.
        for (int g = 0, count = 1 + pick(3); g < count; ++g)
            w.writeTextElement(QStringLiteral("Genre"), QLatin1String(genres[pick(24)]));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Regions"));
        w.writeTextElement(QStringLiteral("Region"), QString::number(1 + pick(4)));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Format"));
        w.writeTextElement(QStringLiteral("FormatAspectRatio"), pick(2) ? QStringLiteral("1.85") : QStringLiteral("2.35"));
        w.writeTextElement(QStringLiteral("FormatVideoStandard"), pick(4) ? QStringLiteral("NTSC") : QStringLiteral("PAL"));
        w.writeTextElement(QStringLiteral("FormatLetterBox"), pick(2) ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeTextElement(QStringLiteral("FormatPanAndScan"), QStringLiteral("false"));
        w.writeTextElement(QStringLiteral("FormatFullFrame"), pick(3) ? QStringLiteral("false") : QStringLiteral("true"));
        w.writeTextElement(QStringLiteral("Format16X9"), pick(2) ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Features"));
        // Because 7 and 16 share no factor, (f * 7 + i) % 16 takes each value 0 to 15 once as f
        // runs over the 16 flags. Exactly set flags, four to six, are therefore true. For example,
        // i = 1 with set = 4 sets flags 0, 7, 9 and 14.
        const int set = 4 + pick(3);
        for (int f = 0; f < 16; ++f)
            w.writeTextElement(QLatin1String(features[f]), (f * 7 + i) % 16 < set ? QStringLiteral("true") : QStringLiteral("false"));
        // In two of three titles the element is written empty rather than left out.
        w.writeTextElement(QStringLiteral("OtherFeatures"), pick(3) ? QString() : QStringLiteral("Isolated score track"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Studios"));
        for (int s = 0, count = 1 + pick(2); s < count; ++s)
            w.writeTextElement(QStringLiteral("Studio"), QLatin1String(studios[pick(10)]));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Audio"));
        for (int a = 0, count = 2 + pick(2); a < count; ++a) {
            w.writeStartElement(QStringLiteral("AudioTrack"));
            w.writeTextElement(QStringLiteral("AudioContent"), QLatin1String(languages[pick(6)]));
            w.writeTextElement(QStringLiteral("AudioFormat"), QLatin1String(audioFormats[pick(6)]));
            w.writeTextElement(QStringLiteral("AudioChannels"), QStringLiteral("5.1"));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Subtitles"));
        // Zero to three subtitles; the Subtitles element is written even when it has no children.
        for (int s = 0, count = pick(4); s < count; ++s)
            w.writeTextElement(QStringLiteral("Subtitle"), QLatin1String(languages[pick(6)]));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Actors"));
        // Six to fifteen actors, each opened by person(), given a Role attribute, then closed
        // here.
        for (int a = 0, count = 6 + pick(10); a < count; ++a) {
            person(w, "Actor");
            w.writeAttribute(QStringLiteral("Role"), QStringLiteral("Character number %1 of the feature").arg(a + 1));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Credits"));
        // Four to nine crew credits, each opened by person() and given a role from crewRoles.
        for (int c = 0, count = 4 + pick(6); c < count; ++c) {
            person(w, "Credit");
            w.writeAttribute(QStringLiteral("CreditSubtype"), QLatin1String(crewRoles[pick(7)]));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("Overview"),
                           QStringLiteral("When a synthetic hero of title %1 finds a map to a forgotten city, "
                                          "an expedition across three continents begins. Old friends turn into "
                                          "rivals, the weather turns against them, and the secret at the end of "
                                          "the road is stranger than anyone could have guessed.")
                               .arg(i));
        w.writeTextElement(QStringLiteral("EasterEggs"), pick(10) ? QString() : QStringLiteral("Press left on the menu."));
        // "The Synthetic Feature 5" becomes "Synthetic Feature 5, The"; other titles are used
        // unchanged.
        w.writeTextElement(QStringLiteral("SortTitle"), title.startsWith(QLatin1String("The ")) ? title.mid(4) + QStringLiteral(", The") : title);
        w.writeStartElement(QStringLiteral("PurchaseInfo"));
        w.writeStartElement(QStringLiteral("PurchasePrice"));
        w.writeAttribute(QStringLiteral("DenominationType"), QStringLiteral("USD"));
        // The cents part is not zero-padded, so pick(100) returning 7 gives a price such as
        // "12.7".
        w.writeCharacters(QStringLiteral("%1.%2").arg(5 + pick(40)).arg(pick(100)));
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("PurchasePlace"), QLatin1String(studios[pick(10)]) + QStringLiteral(" Store"));
        w.writeTextElement(QStringLiteral("PurchaseDate"), QStringLiteral("2009-0%1-1%2").arg(1 + pick(9)).arg(pick(10)));
        w.writeEndElement();
        // The attributes written next belong to this empty element.
        w.writeEmptyElement(QStringLiteral("Review"));
        w.writeAttribute(QStringLiteral("Film"), QString::number(pick(10)));
        w.writeAttribute(QStringLiteral("Video"), QString::number(pick(10)));
        w.writeAttribute(QStringLiteral("Audio"), QString::number(pick(10)));
        w.writeAttribute(QStringLiteral("Extras"), QString::number(pick(10)));
        w.writeTextElement(QStringLiteral("Notes"), pick(4) ? QString() : QStringLiteral("Bought at the fair."));
        // Closes the DVD element opened at the top of the loop.
        w.writeEndElement();  // DVD

        // Every tenth title gets a front and a back cover named after its ID. Seeds 2i and 2i + 1
        // never overlap between titles: i = 10 uses 20 and 21, i = 20 uses 40 and 41.
        if (covers && i % 10 == 0)
            WriteBenchCovers(coverFolder, {id + QStringLiteral("f.jpg"), id + QStringLiteral("b.jpg")}, 2 * i);
    }
    // Closes Collection, the root element.
    w.writeEndElement();
    w.writeEndDocument();
    file.close();

    // The picture folder edit is filled only when covers were written; otherwise it is left empty.
    auto dialog = std::make_unique<TfrmDVDProfiler3>();
    dialog->txtXML->setText(path);
    if (covers)
        dialog->txtDBFolder->setText(coverFolder);
    return dialog;
}

// Streams the export record by record and takes each title apart with ReadDpTitle as version 3,
// discarding the result. It stops when Next returns a null node.
inline void ReadDVDProfiler3Export(const QString &path)
{
    TXmlRecordReader xml;
    xml.Open(path, QStringLiteral("dvd"), true);
    for (TXmlNode dvd = xml.Next(); !dvd.IsNull(); dvd = xml.Next())
        (void)ReadDpTitle(dvd, TDVDProfilerVersion::V3);
}

inline TImportBenchCase DVDProfiler3Case()
{
    // Uses the default of MakeDVDProfiler3Case, so every tenth title has covers. The source is
    // marked as XML for the plain read.
    return {QStringLiteral("dvdprofiler3"), [](int n, const QString &folder) { return MakeDVDProfiler3Case(n, folder); },
            TBenchSource::Xml, ReadDVDProfiler3Export};
}

// The same export without pictures: the import's speed without thumbnails.
inline TImportBenchCase DVDProfiler3NoCoversCase()
{
    // The same maker with covers off, so the run differs from the case above only in the picture
    // work.
    return {QStringLiteral("dvdprofiler3-no-covers"),
            [](int n, const QString &folder) { return MakeDVDProfiler3Case(n, folder, false); }, TBenchSource::Xml,
            ReadDVDProfiler3Export};
}
