// Reading the DVD Profiler v2 and v3 exports. May call: the XML reader, the
// shared import routines, the text procedures and the format settings.
#include "importers/DVDProfilerFormat.h"

#include "core/VekCommonText.h"
#include "importers/ImportFieldRules.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "platform/xml/NativeXml.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <limits>

using ImportRoutines::ReadStringSubNode;
using ImportRoutines::ReadStringSubNodeUtf8;

namespace {

const QList<TDpFeatureFlag> FeaturesV3 = {
    {"Features/FeatureSceneAccess", "Scene Access"},
    {"Features/FeatureCommentary", "Commentary"},
    {"Features/FeatureTrailer", "Feature Trailer"},
    {"Features/FeaturePhotoGallery", "Photo Gallery"},
    {"Features/FeatureDeletedScenes", "Deleted Scenes"},
    {"Features/FeatureMakingOf", "Making Of"},
    {"Features/FeatureProductionNotes", "Production Notes"},
    {"Features/FeatureGame", "Game"},
    {"Features/FeatureDVDROMContent", "DVDROM Content"},
    {"Features/FeatureMultiAngle", "Multi Angle"},
    {"Features/FeatureMusicVideos", "Music Videos"},
    {"Features/FeatureInterviews", "Interviews"},
    {"Features/FeatureStoryboardComparisons", "Storyboard Comparisons"},
    {"Features/FeatureOuttakes", "Outtakes"},
    {"Features/FeatureClosedCaptioned", "Close Captioned"},
    {"Features/FeatureTHXCertified", "THX Certified"},
};

// Version 2 lacks interviews, storyboard comparisons and outtakes.
const QList<TDpFeatureFlag> FeaturesV2 = {
    {"Features/FeatureSceneAccess", "Scene Access"},
    {"Features/FeatureCommentary", "Commentary"},
    {"Features/FeatureTrailer", "Feature Trailer"},
    {"Features/FeaturePhotoGallery", "Photo Gallery"},
    {"Features/FeatureDeletedScenes", "Deleted Scenes"},
    {"Features/FeatureMakingOf", "Making Of"},
    {"Features/FeatureProductionNotes", "Production Notes"},
    {"Features/FeatureGame", "Game"},
    {"Features/FeatureDVDROMContent", "DVDROM Content"},
    {"Features/FeatureMultiAngle", "Multi Angle"},
    {"Features/FeatureMusicVideos", "Music Videos"},
    {"Features/FeatureClosedCaptioned", "Close Captioned"},
    {"Features/FeatureTHXCertified", "THX Certified"},
};

QString OwnText(const TXmlNodeList &list, qsizetype i) { return i < list.size() ? list.at(i).ValueAsString() : QString(); }

QStringList OwnTexts(const TXmlNode &dvd, const QString &element)
{
    TXmlNodeList nodes;
    dvd.FindNodes(element, nodes);
    QStringList texts;
    texts.reserve(nodes.size());
    for (const TXmlNode &n : nodes)
        texts << n.ValueAsString();
    return texts;
}

} // namespace

const QList<TDpFeatureFlag> &DpFeatureFlags(TDVDProfilerVersion version)
{
    return version == TDVDProfilerVersion::V3 ? FeaturesV3 : FeaturesV2;
}

bool DpIsExportRoot(const QString &elementName)
{
    return elementName.compare(QLatin1String(DpExportRoot), Qt::CaseInsensitive) == 0;
}

QList<TXmlNode> DpRecordNodes(const TXmlNode &root, TDVDProfilerVersion version)
{
    TXmlNodeList nodes;
    if (root.IsNull())
        return nodes;
    if (version == TDVDProfilerVersion::V3)
        root.NodesByName(QStringLiteral("dvd"), nodes);
    else
        root.FindNodes(QStringLiteral("dvd"), nodes);
    return nodes;
}

QString DpMediaFormat(const QString &hddvd, const QString &bluray)
{
    if (IsTrueFlag(hddvd))
        return QStringLiteral("HDDVD");
    if (IsTrueFlag(bluray))
        return QStringLiteral("BluRay");
    return QStringLiteral("DVD");
}

QString DpRating(const QString &film, const QString &video, const QString &audio, const QString &extras)
{
    return QStringLiteral("F:") + film + QStringLiteral(" V:") + video + QStringLiteral(" A:") + audio +
           QStringLiteral(" E:") + extras;
}

QString DpPurchaseDate(const QString &text)
{
    return Trim(text.mid(0, 4) + text.mid(5, 2) + text.mid(8, 2));
}

double DpPrice(const QString &digits)
{
    double value = 0;
    if (!TryStrToFloat(digits, value))
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(digits));
    return value;
}

QString DpPersonName(const QString &first, const QString &middle, const QString &last, TDVDProfilerVersion version)
{
    if (version == TDVDProfilerVersion::V2)
        return Trim(first + QLatin1Char(' ') + last);
    QString name = Trim(first);
    if (!Trim(middle).isEmpty())
        name += QLatin1Char(' ') + Trim(middle);
    if (!Trim(last).isEmpty())
        name += QLatin1Char(' ') + Trim(last);
    return Trim(name);
}

QString DpPictureFolder(const QString &editText, TDVDProfilerVersion version)
{
    QString folder = Trim(editText);
    if (folder.isEmpty())
        return folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (version == TDVDProfilerVersion::V2)
        folder += QStringLiteral("IMAGES/");
    return folder;
}

namespace {

// The subfolder named IMAGES in any letter case (that spelling first), with
// a delimiter; empty when there is none.
QString ImagesSubfolder(const QString &folder)
{
    const QString exact = folder + QStringLiteral("IMAGES/");
    if (QFileInfo(exact).isDir())
        return exact;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (name.compare(QLatin1String("IMAGES"), Qt::CaseInsensitive) == 0)
            return folder + name + QLatin1Char('/');
    return QString();
}

// The folder holds a file named like a cover.
bool HoldsCovers(const QString &folder)
{
    QDirIterator files(folder, {QStringLiteral("*f.jpg"), QStringLiteral("*b.jpg")}, QDir::Files);
    return files.hasNext();
}

} // namespace

QString DpCoverFolder(const QString &editText, TDVDProfilerVersion version)
{
    const QString named = DpPictureFolder(editText, TDVDProfilerVersion::V3);
    if (named.isEmpty())
        return named;
    const QString images = ImagesSubfolder(named);
    if (version == TDVDProfilerVersion::V2)
        return images.isEmpty() ? DpPictureFolder(editText, version) : images;
    return !images.isEmpty() && !HoldsCovers(named) ? images : named;
}

QString DpCoverPath(const QString &folder, const QString &id, bool front)
{
    // An ID is a name in the folder, never a path out of it, nor a link
    // that leads out of it.
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return QString();
    return PathInsideFolder(folder, id + (front ? QStringLiteral("f.jpg") : QStringLiteral("b.jpg")));
}

QString DpMissingCoverLine(const QString &path, bool front)
{
    return (front ? QStringLiteral("Missing front cover: ") : QStringLiteral("Missing back cover: ")) + path;
}

TDpTitle ReadDpTitle(const TXmlNode &dvd, TDVDProfilerVersion version)
{
    const bool v3 = version == TDVDProfilerVersion::V3;
    TDpTitle t;
    const auto child = [&dvd](const char *name) { return dvd.ReadString(QLatin1String(name)); };
    const auto path = [&dvd](const char *p) { return ReadStringSubNodeUtf8(dvd, p); };

    t.ID = child("ID");
    if (v3)
        t.Format = DpMediaFormat(path("MediaTypes/HDDVD"), path("MediaTypes/BluRay"));
    t.Barcode = v3 ? child("UPC") : t.ID;
    t.Title = child("title");
    t.TitleSort = child("sorttitle");
    const QString description = child("Description");
    t.VideoTitle = description.isEmpty() ? t.Title : t.Title + QStringLiteral(" (") + description + QLatin1Char(')');
    t.Status = child("CollectionType");
    t.ReferenceNo = child("CollectionNumber");

    TXmlNodeList list;
    dvd.FindNodes(QStringLiteral("region"), list);
    t.HasRegion = !list.isEmpty();
    if (t.HasRegion)
        t.Region = QStringLiteral("Region ") + list.first().ValueAsString();

    const QString production = child("productionyear");
    t.ProductionYear = v3 ? Utf8Head(production, 4) : production;
    t.ReleaseYear = Utf8Head(child("released"), 4);
    t.LengthSeconds = MinutesToSeconds(child("RunningTime"));
    t.CaseType = child("CaseType");

    dvd.FindNodes(QStringLiteral("genre"), list);
    t.Genre1 = OwnText(list, 0);
    t.Genre2 = OwnText(list, 1);

    if (v3) {
        // The first direct child `Review`; its attributes, or empty texts.
        TXmlNodeList reviews;
        dvd.NodesByName(QStringLiteral("Review"), reviews);
        const TXmlNode review = reviews.isEmpty() ? TXmlNode() : reviews.first();
        const auto attr = [&review](const char *name) {
            return review.IsNull() ? QString() : review.ReadAttributeString(QLatin1String(name));
        };
        t.PersonalRating = DpRating(attr("Film"), attr("Video"), attr("Audio"), attr("Extras"));
    } else {
        t.PersonalRating = DpRating(path("Review/ReviewFilm"), path("Review/ReviewVideo"), path("Review/ReviewAudio"),
                                    path("Review/ReviewExtras"));
    }

    t.PriceDigits = ImportRoutines::GetDigits(
        path(v3 ? "PurchaseInfo/PurchasePrice" : "PurchaseInfo/PurchasePriceInfo/PurchasePrice"));
    t.DateAcquired = DpPurchaseDate(path("PurchaseInfo/PurchaseDate"));
    t.AcquiredFrom = path("PurchaseInfo/PurchasePlace");
    t.Synopsis = child("Overview");
    t.Notes = child("Notes");
    t.SpecialFeaturesDetails = path(v3 ? "Features/OtherFeatures" : "Features/FeatureOther");
    t.HiddenFeatures = child("EasterEggs");
    t.AspectRatio = path("Format/FormatAspectRatio");
    t.Letterbox = IsTrueFlag(path("Format/FormatLetterBox"));
    t.PanAndScan = IsTrueFlag(path("Format/FormatPanAndScan"));
    t.FullFrame = IsTrueFlag(path("Format/FormatFullFrame"));
    t.Widescreen = IsTrueFlag(path("Format/Format16X9"));
    t.VideoStandard = path("Format/FormatVideoStandard");

    t.Certification = child("rating");
    for (const TDpFeatureFlag &flag : DpFeatureFlags(version))
        if (IsTrueFlag(ReadStringSubNodeUtf8(dvd, flag.Path)))
            t.Features << QLatin1String(flag.Name);

    if (v3) {
        dvd.FindNodes(QStringLiteral("AudioTrack"), list);
        for (const TXmlNode &n : list)
            t.Audio << ReadStringSubNode(n, QStringLiteral("AudioContent")) + QStringLiteral(": ") +
                           ReadStringSubNode(n, QStringLiteral("AudioFormat"));
    } else {
        dvd.FindNodes(QStringLiteral("AudioFormat"), list);
        for (const TXmlNode &n : list)
            t.Audio << ReadStringSubNode(n, QStringLiteral("AudioLanguage")) + QStringLiteral(": ") +
                           ReadStringSubNode(n, QStringLiteral("AudioChannels")) + QStringLiteral(": ") +
                           ReadStringSubNode(n, QStringLiteral("AudioCompression"));
    }
    t.Studios = OwnTexts(dvd, QStringLiteral("studio"));
    t.Subtitles = OwnTexts(dvd, QStringLiteral("subtitle"));

    const auto nameOf = [v3, version](const TXmlNode &n) {
        if (v3)
            return DpPersonName(n.ReadAttributeString(QStringLiteral("FirstName")),
                                n.ReadAttributeString(QStringLiteral("MiddleName")),
                                n.ReadAttributeString(QStringLiteral("LastName")), version);
        return DpPersonName(n.ReadString(QStringLiteral("FirstName")), QString(),
                            n.ReadString(QStringLiteral("LastName")), version);
    };
    dvd.FindNodes(QStringLiteral("actor"), list);
    for (const TXmlNode &n : list) {
        const QString role = v3 ? n.ReadAttributeString(QStringLiteral("role")) : n.ReadString(QStringLiteral("role"));
        t.Cast << TDpPerson{nameOf(n), Utf8Head(role, DpCharacterBytes)};
    }
    dvd.FindNodes(QStringLiteral("credit"), list);
    for (const TXmlNode &n : list) {
        const QString subtype = v3 ? n.ReadAttributeString(QStringLiteral("CreditSubtype"))
                                   : n.ReadString(QStringLiteral("CreditSubtype"));
        t.Crew << TDpPerson{nameOf(n), subtype};
    }

    if (!t.PriceDigits.isEmpty())
        t.Price = DpPrice(t.PriceDigits);  // a price that is no number fails the record here
    return t;
}
