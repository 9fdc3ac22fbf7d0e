// The DVD Profiler XML exports of versions 2 and 3 as the importers read
// them: every value of one `dvd` element, converted by the importers' field
// rules. One reader serves both versions; TDVDProfilerVersion picks the
// places where they differ:
//
//   point            version 2                         version 3
//   records          `dvd` at any depth                `dvd` children of the document element
//   format           not written                       "HDDVD", "BluRay" or "DVD"
//   barcode          `ID`                              `UPC`
//   production year  not cut                           first 4 bytes
//   review           "Review/ReviewFilm" ...           attributes Film ... of `Review`
//   purchase price   "PurchaseInfo/PurchasePriceInfo/PurchasePrice"
//                                                      "PurchaseInfo/PurchasePrice"
//   feature text     "Features/FeatureOther"           "Features/OtherFeatures"
//   feature flags    thirteen                          sixteen
//   audio            `AudioFormat`: language, channels, compression
//                                                      `AudioTrack`: content, format
//   people           `actor`/`credit`, name children   `Actor`/`credit`, name attributes
//   picture folder   folder + "IMAGES/"                the folder as named
//
// Names (elements and attributes) are compared without regard to case;
// texts are used as read (no entity decoding, no trimming unless said).
// A flag counts as set when it reads "true" in any case (IsTrueFlag).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TXmlNode;

enum class TDVDProfilerVersion { V2, V3 };

constexpr int DpCharacterBytes = 50;
constexpr int DpLeadingCastCount = 6;

struct TDpPerson {
    QString Name;
    QString Part;  // cast: the character cut to 50 UTF-8 bytes; crew: CreditSubtype as read
};

struct TDpTitle {
    QString ID;
    QString Format;          // version 3 only; empty for version 2 (no FormatID written)
    QString Barcode;
    QString Title;           // Contents.Title and Media.Title
    QString VideoTitle;      // Video.Title: with the description in parentheses
    QString TitleSort;
    QString Status;          // `CollectionType`
    QString ReferenceNo;     // `CollectionNumber`
    bool HasRegion = false;
    QString Region;          // "Region " + the first `region`
    QString ProductionYear;
    QString ReleaseYear;
    int LengthSeconds = 0;
    QString CaseType;        // VideoCustom05
    QString Genre1, Genre2;  // an empty one writes nothing
    QString PersonalRating;  // "F:x V:x A:x E:x"
    QString PriceDigits;     // GetDigits of the price; empty: Price not written
    double Price = 0;        // PriceDigits as a number
    QString DateAcquired;
    QString AcquiredFrom;
    QString Synopsis, Notes, SpecialFeaturesDetails, HiddenFeatures;
    QString AspectRatio;     // empty: AspectRatioID not written
    bool Letterbox = false, PanAndScan = false, FullFrame = false, Widescreen = false;
    QString VideoStandard;
    QString Certification;   // `rating`; empty: no CertificationLink
    QStringList Features;    // names of the set feature flags, in table order
    QStringList Audio;       // one text per audio element
    QStringList Studios, Subtitles;
    QList<TDpPerson> Cast, Crew;
};

// Feature flag paths and the names given to their SpecialFeatureLink rows.
struct TDpFeatureFlag {
    const char *Path;
    const char *Name;
};
const QList<TDpFeatureFlag> &DpFeatureFlags(TDVDProfilerVersion version);

// The document element of an export of either version; any other is
// another kind of file.
constexpr const char *DpExportRoot = "Collection";
// The shape of an export from its document element's name (without regard
// to case), so a reader can decide at the first element.
bool DpIsExportRoot(const QString &elementName);

// The record elements of a document.
QList<TXmlNode> DpRecordNodes(const TXmlNode &root, TDVDProfilerVersion version);

// The whole record. Raises Exception for a purchase price whose digits do
// not form one number.
TDpTitle ReadDpTitle(const TXmlNode &dvd, TDVDProfilerVersion version);

// Single rules, for the reader and its tests.
QString DpMediaFormat(const QString &hddvd, const QString &bluray);
QString DpRating(const QString &film, const QString &video, const QString &audio, const QString &extras);
// Characters 1-4, 6-7 and 9-10, trimmed ("2004-05-06" -> "20040506").
QString DpPurchaseDate(const QString &text);
// Price digits to a number with the program's decimal separator; raises
// Exception when they are no number.
double DpPrice(const QString &digits);
// Person names: version 2 "First Last" trimmed; version 3 the trimmed parts
// joined by single blanks (first name always, then the others when given).
QString DpPersonName(const QString &first, const QString &middle, const QString &last, TDVDProfilerVersion version);

// The picture folder from the folder edit's text: empty when the trimmed
// text is empty; otherwise version 2 appends "IMAGES" and a delimiter,
// version 3 only a delimiter when the text does not end in one.
QString DpPictureFolder(const QString &editText, TDVDProfilerVersion version);
// The folder the covers are read from, as found on disk: for version 2 the
// IMAGES folder inside the named one, whatever the letter case of its name
// (the named folder + "IMAGES/" when there is none); for version 3 the
// folder as named, unless it holds no cover (no file named like one, "...f.jpg"
// or "...b.jpg") but has an IMAGES folder (any letter case): the user named
// DVD Profiler's database folder, whose IMAGES folder holds the covers.
// Empty when the trimmed text is empty.
QString DpCoverFolder(const QString &editText, TDVDProfilerVersion version);
// folder + ID + "f.jpg" (front) or "b.jpg" (back); empty for an ID that
// holds a path delimiter or for a link that leads out of the folder
// (PathInsideFolder).
QString DpCoverPath(const QString &folder, const QString &id, bool front);
// "Missing front cover: " / "Missing back cover: " + path.
QString DpMissingCoverLine(const QString &path, bool front);
