// The DVD Profiler import core. May call: the importer frame, the export
// reader, the shared import routines, the file procedures and the DAO
// wrappers.
#include "importers/DVDProfilerImporter.h"

#include "core/VekCommonFiles.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/xml/NativeXml.h"

#include <QDateTime>

#include <utility>

namespace {

const QString kVideo = QStringLiteral("Video");
const QString kContents = QStringLiteral("Contents");
const QString kMedia = QStringLiteral("Media");
const QString kVideoCustom = QStringLiteral("VideoCustom");
const QString kContentsID = QStringLiteral("ContentsID");
const QString kVideoID = QStringLiteral("VideoID");

} // namespace

TDVDProfilerImporter::TDVDProfilerImporter(TDVDProfilerVersion version, int number, const QString &folderEdit,
                                           QWidget *parent)
    : TImporterDialog(ImporterLayout(number), parent), FVersion(version)
{
    txtXML = PathEdit(QStringLiteral("txtXML"));
    FolderEdit = PathEdit(folderEdit);
}

TDVDProfilerImporter::~TDVDProfilerImporter() = default;

void TDVDProfilerImporter::txtXMLButtonClick() { BrowseClick(txtXML); }

bool TDVDProfilerImporter::CheckBeforeStart()
{
    FPictureFolder = DpCoverFolder(FolderEdit->text(), FVersion);
    return true;
}

QStringList TDVDProfilerImporter::TargetTables() const
{
    return {kVideo,
            kContents,
            QStringLiteral("VideoImage"),
            kVideoCustom,
            QStringLiteral("ContentsCustom"),
            kMedia,
            QStringLiteral("CertificationLink"),
            QStringLiteral("StudioLink"),
            QStringLiteral("CreditsLink"),
            QStringLiteral("AudioLink"),
            QStringLiteral("SubtitleLanguageLink"),
            QStringLiteral("SpecialFeatureLink"),
            QStringLiteral("GenreLink")};
}

QStringList TDVDProfilerImporter::LookupTables() const
{
    QStringList tables{QStringLiteral("Status"), QStringLiteral("Region"), QStringLiteral("VideoCustom05"), QStringLiteral("Genre"), QStringLiteral("PersonalRating"), QStringLiteral("AcquiredFrom"), QStringLiteral("AspectRatio"), QStringLiteral("VideoStandard"), QStringLiteral("Certification"), QStringLiteral("SpecialFeature"), QStringLiteral("Audio"), QStringLiteral("Studio"), QStringLiteral("Language"), QStringLiteral("Person"), QStringLiteral("CrewRole")};
    if (FVersion == TDVDProfilerVersion::V3)
        tables << QStringLiteral("Format");
    return tables;
}

void TDVDProfilerImporter::OpenSource()
{
    RsVideo = nullptr;
    RsSpecialFeatureLink = nullptr;
    // A picture folder that is named but absent holds no cover: the titles
    // are imported without covers, and the report names the folder.
    Rows().SetCoverFolder(FPictureFolder);
    // The export is read profile by profile: only the profiles read ahead
    // are in memory, never the whole document. Version 3 profiles are the root's children; version 2's
    // stand at any depth.
    FXml = std::make_unique<TXmlRecordReader>();
    FXml->Open(txtXML->text(), QStringLiteral("dvd"), FVersion == TDVDProfilerVersion::V3);
    if (!DpIsExportRoot(FXml->RootName()))
        RaiseNotASource(QStringLiteral("a DVD Profiler XML export"),
                        QStringLiteral("its root element is <%1>, an export's is <%2>")
                            .arg(FXml->RootName(), QLatin1String(DpExportRoot)));
    // From here on the reader is the reading thread's alone.
    TXmlRecordReader *xml = FXml.get();
    const TDVDProfilerVersion version = FVersion;
    FTitles.Start(
        [xml, version](TTitlesAhead<TDpTitle>::TItem &item) {
            const TXmlNode dvd = xml->Next();
            if (dvd.IsNull())
                return false;
            try {
                item.Value = ReadDpTitle(dvd, version);
            } catch (...) {
                item.Error = std::current_exception();
            }
            return true;
        },
        [this](int record, const TDpTitle &t) {
            bool any = false;
            if (!FPictureFolder.isEmpty())
                for (bool front : {true, false}) {
                    const QString path = DpCoverPath(FPictureFolder, t.ID, front);
                    if (IsPictureFile(path)) {
                        Rows().PrepareCoverPicture(record, path, ImageTypeJPEG);
                        any = true;
                    }
                }
            return any;
        },
        kReadAhead, kPicturesAhead);
}

void TDVDProfilerImporter::ImportRecords()
{
    RsVideo = &Rows().Rs(kVideo);
    RsSpecialFeatureLink = &Rows().Rs(QStringLiteral("SpecialFeatureLink"));
    ImportRecordLoop();
}

bool TDVDProfilerImporter::NextRecord()
{
    return FTitles.Next();
}

void TDVDProfilerImporter::ImportRecord()
{
    WriteTitle(FTitles.Current());
}

void TDVDProfilerImporter::FreeSource()
{
    FlushMissingCovers();
    RsVideo = nullptr;
    RsSpecialFeatureLink = nullptr;
    FTitles.Stop();
    FXml.reset();
}

void TDVDProfilerImporter::AddSpecialFeature(const QString &Name)
{
    DAORecordset &link = *RsSpecialFeatureLink;
    link.AddNew();
    link.SetCollect(kVideoID, RsVideo->GetCollect(kVideoID));
    link.SetCollect(QStringLiteral("SpecialFeatureID"), Variant(int32_t(Rows().Lookup(QStringLiteral("SpecialFeature"), Name))));
    link.Update();
}

void TDVDProfilerImporter::WriteTitle(const TDpTitle &t)
{
    Rows().CreateTitleRows();
    DAORecordset &video = Rows().Rs(kVideo);
    DAORecordset &contents = Rows().Rs(kContents);
    DAORecordset &media = Rows().Rs(kMedia);
    DAORecordset &videoCustom = Rows().Rs(kVideoCustom);

    video.SetCollect(QStringLiteral("NumberOfSegments"), Variant(uint8_t(1)));
    const Variant now = Variant::FromDateTime(QDateTime::currentDateTime());
    video.SetCollect(QStringLiteral("LastModified"), now);
    contents.SetCollect(QStringLiteral("LastModified"), now);
    if (FVersion == TDVDProfilerVersion::V3)
        Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), t.Format);
    video.SetCollect(QStringLiteral("Barcode"), Variant(t.Barcode));
    video.SetCollect(QStringLiteral("Title"), Variant(t.Title));
    contents.SetCollect(QStringLiteral("Title"), Variant(t.Title));
    media.SetCollect(QStringLiteral("Title"), Variant(t.Title));
    video.SetCollect(QStringLiteral("TitleSort"), Variant(t.TitleSort));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(t.TitleSort));
    if (t.VideoTitle != t.Title)
        video.SetCollect(QStringLiteral("Title"), Variant(t.VideoTitle));
    Rows().SetLookup(video, QStringLiteral("StatusID"), QStringLiteral("Status"), t.Status);
    video.SetCollect(QStringLiteral("ReferenceNo"), Variant(t.ReferenceNo));
    if (t.HasRegion)
        Rows().SetLookup(video, QStringLiteral("RegionID"), QStringLiteral("Region"), t.Region);
    contents.SetCollect(QStringLiteral("ProductionYear"), Variant(t.ProductionYear));
    video.SetCollect(QStringLiteral("ReleaseYear"), Variant(t.ReleaseYear));
    const Variant length(int32_t(t.LengthSeconds));
    video.SetCollect(QStringLiteral("Length"), length);
    contents.SetCollect(QStringLiteral("Length"), length);
    media.SetCollect(QStringLiteral("Length"), length);
    Rows().SetLookup(videoCustom, QStringLiteral("Custom05ID"), QStringLiteral("VideoCustom05"), t.CaseType);

    Rows().AddPrimaryGenre(t.Genre1);
    if (!t.Genre2.isEmpty())
        Rows().AddLinkRow(QStringLiteral("GenreLink"), kContentsID, QStringLiteral("GenreID"), QStringLiteral("Genre"), t.Genre2);

    Rows().SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), t.PersonalRating);
    if (!t.PriceDigits.isEmpty())
        video.SetCollect(QStringLiteral("Price"), Variant(t.Price));
    video.SetCollect(QStringLiteral("DateAcquired"), Variant(t.DateAcquired));
    Rows().SetLookup(video, QStringLiteral("AcquiredFromID"), QStringLiteral("AcquiredFrom"), t.AcquiredFrom);
    TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), t.Synopsis);
    TImportRows::SetMemo(contents, QStringLiteral("Notes"), t.Notes);
    TImportRows::SetMemo(video, QStringLiteral("SpecialFeaturesDetails"), t.SpecialFeaturesDetails);
    TImportRows::SetMemo(video, QStringLiteral("HiddenFeatures"), t.HiddenFeatures);
    if (!t.AspectRatio.isEmpty())
        Rows().SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), t.AspectRatio);
    if (t.Letterbox)
        contents.SetCollect(QStringLiteral("Letterbox"), Variant(true));
    if (t.PanAndScan)
        contents.SetCollect(QStringLiteral("PanAndScan"), Variant(true));
    if (t.FullFrame)
        contents.SetCollect(QStringLiteral("FullFrame"), Variant(true));
    if (t.Widescreen)
        contents.SetCollect(QStringLiteral("Widescreen"), Variant(true));
    Rows().SetLookup(video, QStringLiteral("VideoStandardID"), QStringLiteral("VideoStandard"), t.VideoStandard);

    Rows().UpdateTitleRows();

    if (!t.Certification.isEmpty())
        Rows().AddLinkRow(QStringLiteral("CertificationLink"), kContentsID, QStringLiteral("CertificationID"),
                   QStringLiteral("Certification"), t.Certification);
    for (const QString &feature : t.Features)
        AddSpecialFeature(feature);
    for (const QString &audio : t.Audio)
        Rows().AddLinkRow(QStringLiteral("AudioLink"), kContentsID, QStringLiteral("AudioID"), QStringLiteral("Audio"), audio);
    for (const QString &studio : t.Studios)
        Rows().AddLinkRow(QStringLiteral("StudioLink"), kContentsID, QStringLiteral("StudioID"), QStringLiteral("Studio"), studio);
    for (const QString &subtitle : t.Subtitles)
        Rows().AddLinkRow(QStringLiteral("SubtitleLanguageLink"), kContentsID, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), subtitle);

    for (qsizetype i = 0; i < t.Cast.size(); ++i)
        Rows().AddCreditRow(i < DpLeadingCastCount ? TImportRows::CastLeadRole : TImportRows::CastOtherRole, t.Cast.at(i).Name, QString(), QString(),
                     Variant(t.Cast.at(i).Part));
    for (const TDpPerson &p : t.Crew)
        Rows().AddCreditRow(TImportRows::CrewRoleType, p.Name, QString(), p.Part);

    if (!FPictureFolder.isEmpty()) {
        AddCover(t.ID, true);
        AddCover(t.ID, false);
    }
}

void TDVDProfilerImporter::AddCover(const QString &id, bool front)
{
    // A cover that is no picture file, or whose name leads out of the
    // folder, is a missing cover.
    const QString path = DpCoverPath(FPictureFolder, id, front);
    if (path.isEmpty())
        Rows().NoteCoverLookup(QString(), false);
    else if (Rows().AddCoverPicture(path, front ? 1 : 2, ImageTypeJPEG, TImportRows::TMissingCover::NoRow))
        return;
    if (FVersion == TDVDProfilerVersion::V3)
        ReportMissingCover(path.isEmpty() ? FPictureFolder + id : path, front);
}

void TDVDProfilerImporter::ReportMissingCover(const QString &path, bool front)
{
    FMissingCoverLines << DpMissingCoverLine(path, front);
    if (FMissingCoverLines.size() >= kMissingCoverLinesKept)
        FlushMissingCovers();
}

void TDVDProfilerImporter::FlushMissingCovers()
{
    // The log is a help for the user, not part of the import: a log that
    // cannot be written must not undo the titles.
    const QStringList lines = std::exchange(FMissingCoverLines, {});
    try {
        WriteDebugLogLines(lines);
    } catch (...) {
    }
}
