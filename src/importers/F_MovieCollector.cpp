// The Movie Collector v7 importer. May call: the importer frame, the export
// reader, the file procedures and the DAO wrappers.
#include "importers/F_MovieCollector.h"

#include "core/VekCommonFiles.h"
#include "dao/DAO3x.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/xml/NativeXml.h"

#include <QDateTime>

namespace {

const QString kContentsID = QStringLiteral("ContentsID");
const QString kVideoID = QStringLiteral("VideoID");

} // namespace

TfrmMovieCollector::TfrmMovieCollector(QWidget *parent) : TImporterDialog(ImporterLayout(1), parent)
{
    txtXML = PathEdit(QStringLiteral("txtXML"));
}

TfrmMovieCollector::~TfrmMovieCollector() = default;

void TfrmMovieCollector::txtXMLButtonClick() { BrowseClick(txtXML); }

QStringList TfrmMovieCollector::TargetTables() const
{
    return {QStringLiteral("Video"),
            QStringLiteral("Contents"),
            QStringLiteral("VideoImage"),
            QStringLiteral("DialogLanguageLink"),
            QStringLiteral("ViewHistory"),
            QStringLiteral("VideoCustom"),
            QStringLiteral("ContentsCustom"),
            QStringLiteral("CertificationLink"),
            QStringLiteral("Media"),
            QStringLiteral("CreditsLink"),
            QStringLiteral("SubtitleLanguageLink"),
            QStringLiteral("SpecialFeatureLink"),
            QStringLiteral("AudioLink"),
            QStringLiteral("StudioLink"),
            QStringLiteral("WebLinks"),
            QStringLiteral("GenreLink")};
}

QStringList TfrmMovieCollector::LookupTables() const
{
    return {QStringLiteral("Format"), QStringLiteral("Country"), QStringLiteral("Status"), QStringLiteral("Series"), QStringLiteral("PersonalRating"), QStringLiteral("AcquiredFrom"), QStringLiteral("Owner"), QStringLiteral("VideoCustom05"), QStringLiteral("Certification"), QStringLiteral("ContentsCustom06"), QStringLiteral("VideoCustom06"), QStringLiteral("Location"), QStringLiteral("Color"), QStringLiteral("VideoCustom07"), QStringLiteral("Region"), QStringLiteral("Genre"), QStringLiteral("AspectRatio"), QStringLiteral("ContentsCustom04"), QStringLiteral("ContentsCustom05"), QStringLiteral("Language"), QStringLiteral("SpecialFeature"), QStringLiteral("Audio"), QStringLiteral("Studio"), QStringLiteral("Person"), QStringLiteral("CrewRole")};
}

void TfrmMovieCollector::OpenSource()
{
    // The export is read movie by movie: only the movies read ahead are in
    // memory, never the whole document.
    FXml = std::make_unique<TXmlRecordReader>();
    FXml->Open(txtXML->text(), QStringLiteral("movie"), false);
    if (!McIsExportRoot(FXml->RootName()))
        RaiseNotASource(QStringLiteral("a Movie Collector XML export"),
                        QStringLiteral("its root element is <%1>, an export's is <%2>")
                            .arg(FXml->RootName(), QLatin1String(McExportRoot)));
    // From here on the reader is the reading thread's alone.
    TXmlRecordReader *xml = FXml.get();
    FTitles.Start(
        [xml](TTitlesAhead<TMcTitle>::TItem &item) {
            const TXmlNode movie = xml->Next();
            if (movie.IsNull())
                return false;
            try {
                item.Value = ReadMcTitle(movie);
            } catch (...) {
                item.Error = std::current_exception();
            }
            return true;
        },
        [this](int record, const TMcTitle &t) {
            bool any = false;
            for (const QString &path : {t.CoverFront, t.CoverBack})
                if (!path.isEmpty() && IsPictureFile(path)) {
                    Rows().PrepareCoverPicture(record, path, CoverTypeFromExtension(path));
                    any = true;
                }
            return any;
        },
        kReadAhead, kPicturesAhead);
}

bool TfrmMovieCollector::NextRecord()
{
    return FTitles.Next();
}

void TfrmMovieCollector::ImportRecord()
{
    WriteTitle(FTitles.Current());
}

void TfrmMovieCollector::FreeSource()
{
    FTitles.Stop();
    FXml.reset();
}

void TfrmMovieCollector::WriteTitle(const TMcTitle &t)
{
    Rows().CreateTitleRows();
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    DAORecordset &media = Rows().Rs(QStringLiteral("Media"));
    DAORecordset &videoCustom = Rows().Rs(QStringLiteral("VideoCustom"));
    DAORecordset &contentsCustom = Rows().Rs(QStringLiteral("ContentsCustom"));

    // 1-3: the titles (Video's gains the extension and the edition, Contents'
    // the extension, Media keeps the plain one) and the sort title.
    video.SetCollect(QStringLiteral("Title"), Variant(t.Title));
    contents.SetCollect(QStringLiteral("Title"), Variant(t.Title));
    media.SetCollect(QStringLiteral("Title"), Variant(t.MediaTitle));
    video.SetCollect(QStringLiteral("TitleSort"), Variant(t.TitleSort));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(t.TitleSort));
    video.SetCollect(QStringLiteral("NumberOfSegments"), Variant(uint8_t(1)));
    video.SetCollect(QStringLiteral("ReferenceNo"), Variant(t.ReferenceNo));
    contents.SetCollect(QStringLiteral("IMDbID"), Variant(t.IMDbID));
    Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), t.Format);
    Rows().SetLookup(contents, QStringLiteral("CountryID"), QStringLiteral("Country"), t.Country);
    Rows().SetLookup(video, QStringLiteral("StatusID"), QStringLiteral("Status"), t.Status);
    video.SetCollect(QStringLiteral("Price"), Variant(t.Price));
    video.SetCollect(QStringLiteral("Value"), Variant(t.Value));
    Rows().SetLookup(contents, QStringLiteral("SeriesID"), QStringLiteral("Series"), t.Series);
    TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), t.Synopsis);
    TImportRows::SetMemo(contents, QStringLiteral("Notes"), t.Notes);
    Rows().SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), t.PersonalRating);
    Rows().SetLookup(video, QStringLiteral("AcquiredFromID"), QStringLiteral("AcquiredFrom"), t.AcquiredFrom);
    Rows().SetLookup(video, QStringLiteral("OwnerID"), QStringLiteral("Owner"), t.Owner);
    video.SetCollect(QStringLiteral("DateAcquired"), Variant(t.DateAcquired));
    if (!t.LastViewed.isEmpty()) {
        contents.SetCollect(QStringLiteral("LastViewed"), Variant(t.LastViewed));
        contents.SetCollect(QStringLiteral("ViewCount"), Variant(uint8_t(1)));
        DAORecordset &history = Rows().BeginLinkRow(QStringLiteral("ViewHistory"), kContentsID);
        history.SetCollect(QStringLiteral("Date"), Variant(t.LastViewed));
        history.Update();
    }
    // 20: the edition.
    video.SetCollect(QStringLiteral("Title"), Variant(t.VideoTitle));
    Rows().SetLookup(videoCustom, QStringLiteral("Custom05ID"), QStringLiteral("VideoCustom05"), t.Condition);
    contents.SetCollect(QStringLiteral("ProductionYear"), Variant(t.ProductionYear));
    video.SetCollect(QStringLiteral("ReleaseYear"), Variant(t.ReleaseYear));
    if (!t.Certification.isEmpty())
        Rows().AddLinkRow(QStringLiteral("CertificationLink"), kContentsID, QStringLiteral("CertificationID"),
                   QStringLiteral("Certification"), t.Certification);
    Rows().SetLookup(contentsCustom, QStringLiteral("Custom06ID"), QStringLiteral("ContentsCustom06"), t.SeenWhere);
    video.SetCollect(QStringLiteral("Barcode"), Variant(t.Barcode));
    TImportRows::SetMemo(video, QStringLiteral("SpecialFeaturesDetails"), t.SpecialFeaturesDetails);
    Rows().SetLookup(videoCustom, QStringLiteral("Custom06ID"), QStringLiteral("VideoCustom06"), t.Package);
    Rows().SetLookup(video, QStringLiteral("LocationID"), QStringLiteral("Location"), t.Location);
    contents.SetCollect(QStringLiteral("CounterStart"), Variant(int32_t(t.CounterStart)));
    video.SetCollect(QStringLiteral("TapeNo"), Variant(int32_t(t.TapeNo)));
    const Variant length(int32_t(t.LengthSeconds));
    video.SetCollect(QStringLiteral("Length"), length);
    contents.SetCollect(QStringLiteral("Length"), length);
    media.SetCollect(QStringLiteral("Length"), length);
    Rows().SetLookup(contents, QStringLiteral("ColorID"), QStringLiteral("Color"), t.Color);
    const Variant now = Variant::FromDateTime(QDateTime::currentDateTime());
    video.SetCollect(QStringLiteral("LastModified"), now);
    contents.SetCollect(QStringLiteral("LastModified"), now);
    contents.SetCollect(QStringLiteral("OriginalTitle"), Variant(t.OriginalTitle));
    Rows().SetLookup(videoCustom, QStringLiteral("Custom07ID"), QStringLiteral("VideoCustom07"), t.Storage);
    if (t.HasRegion)
        Rows().SetLookup(video, QStringLiteral("RegionID"), QStringLiteral("Region"), t.Region);
    Rows().AddPrimaryGenre(t.Genre1);
    if (!t.Genre2.isEmpty())
        Rows().AddLinkRow(QStringLiteral("GenreLink"), kContentsID, QStringLiteral("GenreID"), QStringLiteral("Genre"), t.Genre2);
    if (t.HasRatio)
        Rows().SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), t.AspectRatio);
    contentsCustom.SetCollect(QStringLiteral("Custom01"), Variant(t.UserText1));
    contentsCustom.SetCollect(QStringLiteral("Custom02"), Variant(t.UserText1));
    Rows().SetLookup(contentsCustom, QStringLiteral("Custom04ID"), QStringLiteral("ContentsCustom04"), t.UserLookup1);
    Rows().SetLookup(contentsCustom, QStringLiteral("Custom05ID"), QStringLiteral("ContentsCustom05"), t.UserLookup2);

    Rows().UpdateTitleRows();

    if (!t.Language.isEmpty())
        Rows().AddLinkRow(QStringLiteral("DialogLanguageLink"), kContentsID, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), t.Language);
    AddCover(t.CoverFront, 1);
    AddCover(t.CoverBack, 2);
    for (const QString &subtitle : t.Subtitles)
        Rows().AddLinkRow(QStringLiteral("SubtitleLanguageLink"), kContentsID, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), subtitle);
    for (const QString &feature : t.Features)
        Rows().AddLinkRow(QStringLiteral("SpecialFeatureLink"), kVideoID, QStringLiteral("SpecialFeatureID"),
                   QStringLiteral("SpecialFeature"), feature);
    for (const QString &audio : t.Audio)
        Rows().AddLinkRow(QStringLiteral("AudioLink"), kContentsID, QStringLiteral("AudioID"), QStringLiteral("Audio"), audio);
    for (const QString &studio : t.Studios)
        Rows().AddLinkRow(QStringLiteral("StudioLink"), kContentsID, QStringLiteral("StudioID"), QStringLiteral("Studio"), studio);
    for (const TMcLink &l : t.Links) {
        Rows().AddWebLinkRow(QStringLiteral("WebLinks"), kContentsID, Variant(l.Url), Variant(l.Title));
    }
    for (qsizetype i = 0; i < t.Cast.size(); ++i)
        Rows().AddCreditRow(i < McLeadingCastCount ? TImportRows::CastLeadRole : TImportRows::CastOtherRole, t.Cast.at(i).Name, t.Cast.at(i).SortName,
                     QString(), Variant(t.Cast.at(i).Part));
    for (const TMcPerson &p : t.Crew)
        Rows().AddCreditRow(TImportRows::CrewRoleType, p.Name, p.SortName, p.Part);
}

void TfrmMovieCollector::AddCover(const QString &path, int index)
{
    // A path that names no picture file (or a file that is no picture)
    // writes no row.
    if (path.isEmpty())
        return;
    Rows().AddCoverPicture(path, index, CoverTypeFromExtension(path), TImportRows::TMissingCover::NoRow);
}

