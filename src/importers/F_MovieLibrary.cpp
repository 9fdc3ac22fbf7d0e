#include "importers/F_MovieLibrary.h"

#include "controls/VekImageModel.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/ImportFieldRules.h"
#include "importers/shared/ImportHost.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/ButtonEdit.h"

#include <QCheckBox>
#include <QFile>

using namespace JetImport;

namespace {

const QString kContentsID = QStringLiteral("ContentsID");

} // namespace

namespace ML {

TAward ParseAward(const QString &item)
{
    TAward a;
    QString award = item;
    if (item.contains(QLatin1Char('|'))) {
        award = GetDelimitedField(item, 1, QStringLiteral("|"), false, false);
        a.Details = GetDelimitedField(item, 2, QStringLiteral("|"), false, false);
    }
    if (award.endsWith(QLatin1String("(nom)"))) {
        a.Won = false;
        award = Trim(award.left(award.size() - 5));
    } else if (award.endsWith(QLatin1String("(win)"))) {
        award = Trim(award.left(award.size() - 5));
    }
    if (award.size() >= 6 && award.at(0) == QLatin1Char('(') && award.at(5) == QLatin1Char(')')) {
        a.Year = Trim(award.mid(1, 4));
        award = Trim(award.mid(6));
    }
    a.Award = award;
    return a;
}

std::vector<TCastEntry> ParseCast(const QString &list)
{
    std::vector<TCastEntry> cast;
    const QStringList items = ListItems(list, QStringLiteral("\t"));
    for (int i = 0; i < items.size(); ++i) {
        const QString &item = items[i];
        if (item.isEmpty())
            continue;
        TCastEntry e;
        if (item.contains(QLatin1Char('|'))) {
            e.Name = GetDelimitedField(item, 1, QStringLiteral("|"), false, false);
            e.Character = LeftChars(GetDelimitedField(item, 2, QStringLiteral("|"), false, false), 50);
        } else {
            e.Name = item;
        }
        e.RoleType = i + 1 <= 5 ? 1 : 2;
        cast.push_back(e);
    }
    return cast;
}

TAudioEntry ParseAudio(const QString &item)
{
    TAudioEntry e;
    if (item.contains(QLatin1Char(':'))) {
        e.Audio = Trim(GetDelimitedField(item, 2, QStringLiteral(":"), false, false));
        e.Language = Trim(GetDelimitedField(item, 1, QStringLiteral(":"), false, false));
    } else {
        e.Audio = item;
    }
    return e;
}

QString TitleWithEdition(const QString &title, const QString &edition)
{
    QString t = title;
    if (!edition.isEmpty())
        t += QStringLiteral(" [") + edition + QStringLiteral("]");
    return LeftChars(t, 150);
}

QString ColorName(const Variant &color)
{
    bool zero = false;
    if (!color.IsEmptyOrNull()) {
        try {
            zero = color.ToDouble() == 0;
        } catch (const std::exception &) {
            zero = false;
        }
    }
    return zero ? QStringLiteral("Color") : QStringLiteral("Black & White");
}

TMovie ReadMovie(DAORecordset &rs)
{
    auto get = [&rs](const char *field) { return rs.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };
    TMovie m;
    m.Title = TitleWithEdition(text("Title"), text("Edition"));
    m.TitleSort = LeftChars(text("TitleSort"), 152);
    m.Format = text("Format");
    m.Type = text("Type");
    m.Series = text("VideoSeries");
    m.CatalogNo = LeftChars(text("CatalogNo"), 25);
    m.ProductionYear = LeftChars(text("Year"), 4);
    m.Barcode = LeftChars(text("UPC"), 50);
    m.Country = text("Country");
    m.Distributor = text("Distributor");
    m.IMDbID = LeftChars(text("IMDBNO"), 25);
    m.Region = text("Region");
    m.LengthSeconds = MinutesToSeconds(text("Length"));
    m.AspectRatio = text("Ratio");
    m.ReleaseYear = LeftChars(text("DVDYear"), 4);
    m.VideoStandard = text("VideoStandard");
    m.Synopsis = text("Plot");
    m.Reviews = text("Review");
    m.ReferenceNo = LeftChars(text("ReferenceNo"), 25);
    m.Location = text("Location");
    m.Owner = text("Owner");
    m.Status = text("Status");
    m.AcquiredFrom = text("AquiredFrom");
    m.Price = get("Price");
    m.Value = get("Value");
    m.DateAcquired = DateText(get("DatePurchased"));
    m.PersonalRating = text("Rating");
    m.Notes = text("Comment");
    const char *const customValues[4] = {"Custom01", "Custom02", "Custom03", "Custom04"};
    for (int i = 0; i < 4; ++i)
        m.CustomValues[i] = get(customValues[i]);
    const char *const customLookups[4] = {"Custom05", "Custom06", "Custom07", "Custom08"};
    for (int i = 0; i < 4; ++i)
        m.CustomLookups[i] = text(customLookups[i]);
    m.Features = text("Features");
    m.LaserFormat = Trim(text("Mode"));
    if (m.LaserFormat == QLatin1String("N/A"))
        m.LaserFormat.clear();
    m.FlipRequired = get("DualSide").ToBool();
    m.DualLayer = get("DualLayer").ToBool();
    const Variant modified = get("Modified");
    m.LastModified = modified.IsNull() ? Variant::Null() : Variant::FromDate(modified.ToDate());
    m.Color = ColorName(get("Color"));
    const Variant chapter = get("Chapter");
    if (!chapter.IsNull())
        m.Chapter = StrToIntDef(Text(chapter), 0);
    m.Genre = text("Genre");
    m.SubGenre = text("SubGenre");
    m.Language = text("Language");
    m.Studios = NonEmptyListItems(text("Studio"), QStringLiteral("/"));
    m.Certification = text("AudienceRating");
    m.URL = text("URL");
    for (const char *field : {"Director", "Producer", "Writer", "Photographer"}) {
        const QString role = QString::fromLatin1(field);
        for (const QString &name : NonEmptyListItems(text(field), QStringLiteral(",")))
            m.Crew.push_back({name, role});
    }
    m.Seen = DateText(get("SeenWhen"));
    if (!m.Seen.isEmpty())
        m.SeenWhere = LeftChars(text("SeenWhere"), 255);
    m.FrontCover = text("FrontCover");
    m.BackCover = text("BackCover");
    m.Subtitles = NonEmptyListItems(text("Subtitles"), QStringLiteral("\r"));
    for (const QString &item : NonEmptyListItems(text("Awards"), QStringLiteral("\t")))
        m.Awards.push_back(ParseAward(item));
    m.Cast = ParseCast(text("Actor"));
    for (const QString &item : NonEmptyListItems(text("Audio"), QStringLiteral("\r")))
        m.Audio.push_back(ParseAudio(item));
    return m;
}

} // namespace ML

TfrmMovieLibrary::TfrmMovieLibrary(QWidget *parent)
    : TJetSourceImporter(ImporterLayout(6), parent), chkDownloadCoverArt(CheckBox)
{
}

TfrmMovieLibrary::~TfrmMovieLibrary() = default;

QStringList TfrmMovieLibrary::TargetTables() const
{
    return {QStringLiteral("Video"),        QStringLiteral("Contents"),          QStringLiteral("VideoCustom"),
            QStringLiteral("ContentsCustom"), QStringLiteral("Media"),           QStringLiteral("GenreLink"),
            QStringLiteral("DialogLanguageLink"), QStringLiteral("StudioLink"),  QStringLiteral("CertificationLink"),
            QStringLiteral("WebLinks"),     QStringLiteral("AudioLink"),         QStringLiteral("CreditsLink"),
            QStringLiteral("VideoImage"),   QStringLiteral("SubtitleLanguageLink"), QStringLiteral("AwardLink"),
            QStringLiteral("NominationLink"), QStringLiteral("ViewHistory")};
}

QStringList TfrmMovieLibrary::LookupTables() const
{
    return {QStringLiteral("Format"), QStringLiteral("ContentsType"), QStringLiteral("VideoType"), QStringLiteral("VideoSeries"), QStringLiteral("Series"), QStringLiteral("Country"), QStringLiteral("Distributor"), QStringLiteral("Region"), QStringLiteral("AspectRatio"), QStringLiteral("VideoStandard"), QStringLiteral("Location"), QStringLiteral("Owner"), QStringLiteral("Status"), QStringLiteral("AcquiredFrom"), QStringLiteral("PersonalRating"), QStringLiteral("VideoCustom05"), QStringLiteral("VideoCustom06"), QStringLiteral("VideoCustom07"), QStringLiteral("VideoCustom08"), QStringLiteral("LaserFormat"), QStringLiteral("Color"), QStringLiteral("Genre"), QStringLiteral("Language"), QStringLiteral("Studio"), QStringLiteral("Certification"), QStringLiteral("Person"), QStringLiteral("CrewRole"), QStringLiteral("Award"), QStringLiteral("Audio")};
}

void TfrmMovieLibrary::OpenSource()
{
    FStarted = false;
    FMoviesAhead = TRowsAhead();
    OpenSourceDatabase(false);
    RequireSourceTables(QStringLiteral("a Movie Library database"), {QStringLiteral("Movie")});
    FMovie = &SourceTable(QStringLiteral("Movie"));
}

void TfrmMovieLibrary::FreeSource()
{
    FMovie = nullptr;
    FMoviesAhead = TRowsAhead();
    TJetSourceImporter::FreeSource();
}

bool TfrmMovieLibrary::NextRecord()
{
    if (!Step(*FMovie, FStarted))
        return false;
    ReadAhead(FMoviesAhead, QStringLiteral("Movie"), RecordCount() + 1, TPictureWork::TitlesAhead(),
              [this](int row, DAORecordset &movies) {
                  for (const char *field : {"FrontCover", "BackCover"}) {
                      const QString path = Text(movies.GetCollect(QString::fromLatin1(field)));
                      if (IsFileCover(path) && IsPictureFile(path))
                          Rows().PrepareCoverPicture(row, path, ImageTypeJPEG, true);
                  }
              });
    return true;
}

bool TfrmMovieLibrary::IsFileCover(const QString &path)
{
    return !path.isEmpty() && AsciiLowerCase(LeftChars(path, 4)) != QLatin1String("http");
}

void TfrmMovieLibrary::ImportRecord()
{
    WriteMovie(ML::ReadMovie(*FMovie));
}

void TfrmMovieLibrary::WriteMovie(const ML::TMovie &m)
{
    Rows().CreateTitleRows();
    WriteTitles(m);
    WriteRelease(m);
    WriteCopy(m);
    WriteExtras(m);
    Rows().UpdateTitleRows();

    WriteLinks(m);
    for (const ML::TCrewEntry &crew : m.Crew)
        Rows().AddCreditRow(TImportRows::CrewRoleType, crew.Name, QString(), crew.Role);
    WriteViewing(m);
    AddCover(m.FrontCover, 1);
    AddCover(m.BackCover, 2);
    for (const QString &subtitle : m.Subtitles)
        Rows().AddLinkRow(QStringLiteral("SubtitleLanguageLink"), kContentsID, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), subtitle);
    WriteAwards(m.Awards);
    for (const ML::TCastEntry &entry : m.Cast)
        Rows().AddCreditRow(entry.RoleType, entry.Name, QString(), QString(), Variant(entry.Character));
    WriteAudio(m.Audio);
}

void TfrmMovieLibrary::WriteTitles(const ML::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    video.SetCollect(QStringLiteral("Title"), Variant(m.Title));
    contents.SetCollect(QStringLiteral("Title"), Variant(m.Title));
    Rows().Rs(QStringLiteral("Media")).SetCollect(QStringLiteral("Title"), Variant(m.Title));
    video.SetCollect(QStringLiteral("TitleSort"), Variant(m.TitleSort));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(m.TitleSort));
    Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), m.Format);
    Rows().SetLookup(contents, QStringLiteral("TypeID"), QStringLiteral("ContentsType"), m.Type);
    Rows().SetLookup(video, QStringLiteral("TypeID"), QStringLiteral("VideoType"), m.Type);
    Rows().SetLookup(video, QStringLiteral("VideoSeriesID"), QStringLiteral("VideoSeries"), m.Series);
    Rows().SetLookup(contents, QStringLiteral("SeriesID"), QStringLiteral("Series"), m.Series);
    video.SetCollect(QStringLiteral("CatalogNo"), Variant(m.CatalogNo));
}

void TfrmMovieLibrary::WriteRelease(const ML::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    contents.SetCollect(QStringLiteral("ProductionYear"), Variant(m.ProductionYear));
    video.SetCollect(QStringLiteral("Barcode"), Variant(m.Barcode));
    Rows().SetLookup(video, QStringLiteral("CountryID"), QStringLiteral("Country"), m.Country);
    Rows().SetLookup(contents, QStringLiteral("CountryID"), QStringLiteral("Country"), m.Country);
    Rows().SetLookup(video, QStringLiteral("DistributorID"), QStringLiteral("Distributor"), m.Distributor);
    contents.SetCollect(QStringLiteral("IMDbID"), Variant(m.IMDbID));
    Rows().SetLookup(video, QStringLiteral("RegionID"), QStringLiteral("Region"), m.Region);
    const Variant length(int32_t(m.LengthSeconds));
    video.SetCollect(QStringLiteral("Length"), length);
    contents.SetCollect(QStringLiteral("Length"), length);
    Rows().Rs(QStringLiteral("Media")).SetCollect(QStringLiteral("Length"), length);
    Rows().SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), m.AspectRatio);
    video.SetCollect(QStringLiteral("ReleaseYear"), Variant(m.ReleaseYear));
    Rows().SetLookup(video, QStringLiteral("VideoStandardID"), QStringLiteral("VideoStandard"), m.VideoStandard);
    TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), m.Synopsis);
    TImportRows::SetMemo(contents, QStringLiteral("Reviews"), m.Reviews);
}

void TfrmMovieLibrary::WriteCopy(const ML::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    video.SetCollect(QStringLiteral("ReferenceNo"), Variant(m.ReferenceNo));
    Rows().SetLookup(video, QStringLiteral("LocationID"), QStringLiteral("Location"), m.Location);
    Rows().SetLookup(video, QStringLiteral("OwnerID"), QStringLiteral("Owner"), m.Owner);
    Rows().SetLookup(video, QStringLiteral("StatusID"), QStringLiteral("Status"), m.Status);
    Rows().SetLookup(video, QStringLiteral("AcquiredFromID"), QStringLiteral("AcquiredFrom"), m.AcquiredFrom);
    video.SetCollect(QStringLiteral("Price"), m.Price);
    video.SetCollect(QStringLiteral("Value"), m.Value);
    video.SetCollect(QStringLiteral("DateAcquired"), Variant(m.DateAcquired));
}

void TfrmMovieLibrary::WriteExtras(const ML::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    DAORecordset &videoCustom = Rows().Rs(QStringLiteral("VideoCustom"));
    Rows().SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), m.PersonalRating);
    // The comment is kept whole on the Contents row: its bytes and its plain
    // text side by side.
    TImportRows::SetMemo(contents, QStringLiteral("Notes"), m.Notes);
    videoCustom.SetCollect(QStringLiteral("Custom01"), m.CustomValues[0]);
    videoCustom.SetCollect(QStringLiteral("Custom02"), m.CustomValues[1]);
    videoCustom.SetCollect(QStringLiteral("Custom03"), m.CustomValues[2]);
    videoCustom.SetCollect(QStringLiteral("Custom04"), m.CustomValues[3]);
    Rows().SetLookup(videoCustom, QStringLiteral("Custom05ID"), QStringLiteral("VideoCustom05"), m.CustomLookups[0]);
    Rows().SetLookup(videoCustom, QStringLiteral("Custom06ID"), QStringLiteral("VideoCustom06"), m.CustomLookups[1]);
    Rows().SetLookup(videoCustom, QStringLiteral("Custom07ID"), QStringLiteral("VideoCustom07"), m.CustomLookups[2]);
    Rows().SetLookup(videoCustom, QStringLiteral("Custom08ID"), QStringLiteral("VideoCustom08"), m.CustomLookups[3]);
    TImportRows::SetMemo(video, QStringLiteral("SpecialFeaturesDetails"), m.Features);
    if (!m.LaserFormat.isEmpty())
        Rows().SetLookup(video, QStringLiteral("LaserFormatID"), QStringLiteral("LaserFormat"), m.LaserFormat);
    if (m.FlipRequired)
        video.SetCollect(QStringLiteral("FlipRequired"), Variant(true));
    if (m.DualLayer)
        video.SetCollect(QStringLiteral("DualLayer"), Variant(true));
    if (!m.LastModified.IsNull())
        video.SetCollect(QStringLiteral("LastModified"), m.LastModified);
    Rows().SetLookup(contents, QStringLiteral("ColorID"), QStringLiteral("Color"), m.Color);
    if (m.Chapter)
        videoCustom.SetCollect(QStringLiteral("Custom10"), Variant(int32_t(*m.Chapter)));
}

void TfrmMovieLibrary::WriteLinks(const ML::TMovie &m)
{
    if (!m.Genre.isEmpty()) {
        DAORecordset &link = Rows().BeginLinkRow(QStringLiteral("GenreLink"), kContentsID);
        Rows().SetLookup(link, QStringLiteral("GenreID"), QStringLiteral("Genre"), m.Genre);
        link.Update();
        TImportRows::MakeCurrent(link);
        DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
        contents.Edit();
        contents.SetCollect(QStringLiteral("PrimaryGenreID"), link.GetCollect(QStringLiteral("GenreID")));
        contents.Update();
    }
    if (!m.SubGenre.isEmpty())
        Rows().AddLinkRow(QStringLiteral("GenreLink"), kContentsID, QStringLiteral("GenreID"), QStringLiteral("Genre"),
                   m.SubGenre);
    if (!m.Language.isEmpty())
        Rows().AddLinkRow(QStringLiteral("DialogLanguageLink"), kContentsID, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), m.Language);
    for (const QString &studio : m.Studios)
        Rows().AddLinkRow(QStringLiteral("StudioLink"), kContentsID, QStringLiteral("StudioID"), QStringLiteral("Studio"),
                   studio);
    if (!m.Certification.isEmpty())
        Rows().AddLinkRow(QStringLiteral("CertificationLink"), kContentsID, QStringLiteral("CertificationID"),
                   QStringLiteral("Certification"), m.Certification);
    if (!m.URL.isEmpty()) {
        Rows().AddWebLinkRow(QStringLiteral("WebLinks"), kContentsID, Variant(m.URL));
    }
}

void TfrmMovieLibrary::WriteViewing(const ML::TMovie &m)
{
    if (m.Seen.isEmpty())
        return;
    DAORecordset &history = Rows().BeginLinkRow(QStringLiteral("ViewHistory"), kContentsID);
    history.SetCollect(QStringLiteral("Date"), Variant(m.Seen));
    history.SetCollect(QStringLiteral("Notes"), Variant(m.SeenWhere));
    history.Update();
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    contents.Edit();
    contents.SetCollect(QStringLiteral("ViewCount"), Variant(uint8_t(1)));
    contents.SetCollect(QStringLiteral("LastViewed"), Variant(m.Seen));
    contents.Update();
}

void TfrmMovieLibrary::WriteAwards(const std::vector<ML::TAward> &awards)
{
    for (const ML::TAward &award : awards) {
        DAORecordset &link =
            Rows().BeginLinkRow(award.Won ? QStringLiteral("AwardLink") : QStringLiteral("NominationLink"), kContentsID);
        Rows().SetLookup(link, QStringLiteral("AwardID"), QStringLiteral("Award"), award.Award);
        link.SetCollect(QStringLiteral("Year"), Variant(award.Year));
        link.SetCollect(QStringLiteral("Details"), Variant(award.Details));
        link.Update();
    }
}

void TfrmMovieLibrary::WriteAudio(const std::vector<ML::TAudioEntry> &audio)
{
    for (const ML::TAudioEntry &entry : audio) {
        DAORecordset &link = Rows().BeginLinkRow(QStringLiteral("AudioLink"), kContentsID);
        Rows().SetLookup(link, QStringLiteral("AudioID"), QStringLiteral("Audio"), entry.Audio);
        Rows().SetLookup(link, QStringLiteral("LanguageID"), QStringLiteral("Language"), entry.Language);
        link.Update();
    }
}

bool TfrmMovieLibrary::Download(QByteArray &stream, const QString &url)
{
    if (TImportHost *host = ImportHost())
        return host->DownloadImage(stream, url);
    // Without the main window (tests, benchmark) the dialog has its own client.
    if (!FDownloader)
        FDownloader = std::make_unique<ImportRoutines::TImageDownloader>();
    return FDownloader->DownloadImage(stream, url);
}

void TfrmMovieLibrary::AddCover(const QString &path, int index)
{
    if (path.isEmpty())
        return;
    DAORecordset &image = Rows().Rs(QStringLiteral("VideoImage"));
    const bool web = !IsFileCover(path);
    // A cover that cannot be had (download off or failed, missing file,
    // undecodable picture) is dropped with its half-made row.
    auto store = [&]() {
        bool adding = false;
        try {
            QByteArray stream;
            // A cover file read ahead comes made a JPEG, with its thumbnail.
            TPictureWork::Result prepared;
            bool ready = false;
            if (web) {
                if (chkDownloadCoverArt->isChecked())
                    Download(stream, path);
            } else if (IsPictureFile(path)) {
                ready = Rows().TakePreparedFile(path, ImageTypeJPEG, true, prepared);
                if (ready && prepared.ReadError)
                    std::rethrow_exception(prepared.ReadError);
                stream = ready ? prepared.Bytes : ReadPictureFile(path);
            }
            if (stream.isEmpty())
                return false;
            if (!ready)
                ImportRoutines::ConvertImageToJPEG(stream);
            if (stream.isEmpty())
                return false;
            image.AddNew();
            adding = true;
            image.SetCollect(QStringLiteral("VideoID"), Rows().VideoID());
            image.SetCollect(QStringLiteral("Index"), Variant(uint8_t(index)));
            Rows().StorePicture(image, stream, ImageTypeJPEG, CoverThumbWidth, CoverThumbHeight, ready ? &prepared : nullptr);
            image.Update();
            return true;
        } catch (const std::exception &) {
            if (adding) {
                try {
                    image.CancelUpdate();
                } catch (const std::exception &) {
                }
            }
            return false;
        }
    };
    const bool stored = store();
    // A cover file looked for is noted for the success report, found or
    // not (a web address is no file).
    if (!web)
        Rows().NoteCoverLookup(path, stored);
}
