#include "importers/F_MovieLibrary.h"

#include "app/F_Main.h"
#include "app/ImportRoutines.h"
#include "controls/VekImageModel.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/ImportFieldRules.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/ButtonEdit.h"

#include <QCheckBox>
#include <QFile>

using namespace JetImport;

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
                          PrepareCoverPicture(row, path, ImageTypeJPEG, true);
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
    DAORecordset &m = *FMovie;
    auto get = [&m](const char *field) { return m.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };
    const QString contentsKey = QStringLiteral("ContentsID");

    CreateTitleRows();
    DAORecordset &video = Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rs(QStringLiteral("Contents"));
    DAORecordset &media = Rs(QStringLiteral("Media"));
    DAORecordset &videoCustom = Rs(QStringLiteral("VideoCustom"));

    const QString title = ML::TitleWithEdition(text("Title"), text("Edition"));
    video.SetCollect(QStringLiteral("Title"), Variant(title));
    contents.SetCollect(QStringLiteral("Title"), Variant(title));
    media.SetCollect(QStringLiteral("Title"), Variant(title));
    const QString sortTitle = LeftChars(text("TitleSort"), 152);
    video.SetCollect(QStringLiteral("TitleSort"), Variant(sortTitle));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(sortTitle));
    SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), text("Format"));
    SetLookup(contents, QStringLiteral("TypeID"), QStringLiteral("ContentsType"), text("Type"));
    SetLookup(video, QStringLiteral("TypeID"), QStringLiteral("VideoType"), text("Type"));
    SetLookup(video, QStringLiteral("VideoSeriesID"), QStringLiteral("VideoSeries"), text("VideoSeries"));
    SetLookup(contents, QStringLiteral("SeriesID"), QStringLiteral("Series"), text("VideoSeries"));
    video.SetCollect(QStringLiteral("CatalogNo"), Variant(LeftChars(text("CatalogNo"), 25)));
    contents.SetCollect(QStringLiteral("ProductionYear"), Variant(LeftChars(text("Year"), 4)));
    video.SetCollect(QStringLiteral("Barcode"), Variant(LeftChars(text("UPC"), 50)));
    SetLookup(video, QStringLiteral("CountryID"), QStringLiteral("Country"), text("Country"));
    SetLookup(contents, QStringLiteral("CountryID"), QStringLiteral("Country"), text("Country"));
    SetLookup(video, QStringLiteral("DistributorID"), QStringLiteral("Distributor"), text("Distributor"));
    contents.SetCollect(QStringLiteral("IMDbID"), Variant(LeftChars(text("IMDBNO"), 25)));
    SetLookup(video, QStringLiteral("RegionID"), QStringLiteral("Region"), text("Region"));
    const Variant length(int32_t(MinutesToSeconds(text("Length"))));
    video.SetCollect(QStringLiteral("Length"), length);
    contents.SetCollect(QStringLiteral("Length"), length);
    media.SetCollect(QStringLiteral("Length"), length);
    SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), text("Ratio"));
    video.SetCollect(QStringLiteral("ReleaseYear"), Variant(LeftChars(text("DVDYear"), 4)));
    SetLookup(video, QStringLiteral("VideoStandardID"), QStringLiteral("VideoStandard"), text("VideoStandard"));
    SetMemo(contents, QStringLiteral("Synopsis"), text("Plot"));
    SetMemo(contents, QStringLiteral("Reviews"), text("Review"));
    video.SetCollect(QStringLiteral("ReferenceNo"), Variant(LeftChars(text("ReferenceNo"), 25)));
    SetLookup(video, QStringLiteral("LocationID"), QStringLiteral("Location"), text("Location"));
    SetLookup(video, QStringLiteral("OwnerID"), QStringLiteral("Owner"), text("Owner"));
    SetLookup(video, QStringLiteral("StatusID"), QStringLiteral("Status"), text("Status"));
    SetLookup(video, QStringLiteral("AcquiredFromID"), QStringLiteral("AcquiredFrom"), text("AquiredFrom"));
    video.SetCollect(QStringLiteral("Price"), get("Price"));
    video.SetCollect(QStringLiteral("Value"), get("Value"));
    video.SetCollect(QStringLiteral("DateAcquired"), Variant(DateText(get("DatePurchased"))));
    SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), text("Rating"));
    // The comment is kept whole on the Contents row: its bytes and its plain
    // text side by side.
    SetMemo(contents, QStringLiteral("Notes"), text("Comment"));
    videoCustom.SetCollect(QStringLiteral("Custom01"), get("Custom01"));
    videoCustom.SetCollect(QStringLiteral("Custom02"), get("Custom02"));
    videoCustom.SetCollect(QStringLiteral("Custom03"), get("Custom03"));
    videoCustom.SetCollect(QStringLiteral("Custom04"), get("Custom04"));
    SetLookup(videoCustom, QStringLiteral("Custom05ID"), QStringLiteral("VideoCustom05"), text("Custom05"));
    SetLookup(videoCustom, QStringLiteral("Custom06ID"), QStringLiteral("VideoCustom06"), text("Custom06"));
    SetLookup(videoCustom, QStringLiteral("Custom07ID"), QStringLiteral("VideoCustom07"), text("Custom07"));
    SetLookup(videoCustom, QStringLiteral("Custom08ID"), QStringLiteral("VideoCustom08"), text("Custom08"));
    SetMemo(video, QStringLiteral("SpecialFeaturesDetails"), text("Features"));
    const QString mode = Trim(text("Mode"));
    if (!mode.isEmpty() && mode != QLatin1String("N/A"))
        SetLookup(video, QStringLiteral("LaserFormatID"), QStringLiteral("LaserFormat"), mode);
    if (get("DualSide").ToBool())
        video.SetCollect(QStringLiteral("FlipRequired"), Variant(true));
    if (get("DualLayer").ToBool())
        video.SetCollect(QStringLiteral("DualLayer"), Variant(true));
    const Variant modified = get("Modified");
    if (!modified.IsNull())
        video.SetCollect(QStringLiteral("LastModified"), Variant::FromDate(modified.ToDate()));
    SetLookup(contents, QStringLiteral("ColorID"), QStringLiteral("Color"), ML::ColorName(get("Color")));
    const Variant chapter = get("Chapter");
    if (!chapter.IsNull())
        videoCustom.SetCollect(QStringLiteral("Custom10"), Variant(int32_t(StrToIntDef(Text(chapter), 0))));

    UpdateTitleRows();

    // Rows 47 to 63: links, view history, covers.
    const QString genre = text("Genre");
    if (!genre.isEmpty()) {
        DAORecordset &link = BeginLinkRow(QStringLiteral("GenreLink"), contentsKey);
        SetLookup(link, QStringLiteral("GenreID"), QStringLiteral("Genre"), genre);
        link.Update();
        MakeCurrent(link);
        contents.Edit();
        contents.SetCollect(QStringLiteral("PrimaryGenreID"), link.GetCollect(QStringLiteral("GenreID")));
        contents.Update();
    }
    const QString subGenre = text("SubGenre");
    if (!subGenre.isEmpty())
        AddLinkRow(QStringLiteral("GenreLink"), contentsKey, QStringLiteral("GenreID"), QStringLiteral("Genre"),
                   subGenre);
    const QString language = text("Language");
    if (!language.isEmpty())
        AddLinkRow(QStringLiteral("DialogLanguageLink"), contentsKey, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), language);
    for (const QString &studio : NonEmptyListItems(text("Studio"), QStringLiteral("/")))
        AddLinkRow(QStringLiteral("StudioLink"), contentsKey, QStringLiteral("StudioID"), QStringLiteral("Studio"),
                   studio);
    const QString certification = text("AudienceRating");
    if (!certification.isEmpty())
        AddLinkRow(QStringLiteral("CertificationLink"), contentsKey, QStringLiteral("CertificationID"),
                   QStringLiteral("Certification"), certification);
    const QString url = text("URL");
    if (!url.isEmpty()) {
        DAORecordset &web = BeginLinkRow(QStringLiteral("WebLinks"), contentsKey);
        web.SetCollect(QStringLiteral("URL"), Variant(url));
        web.Update();
    }
    const char *const crewFields[4] = {"Director", "Producer", "Writer", "Photographer"};
    for (const char *field : crewFields) {
        const QString role = QString::fromLatin1(field);
        for (const QString &name : NonEmptyListItems(text(field), QStringLiteral(",")))
            AddCreditRow(CrewRoleType, name, QString(), role);
    }
    const QString seen = DateText(get("SeenWhen"));
    if (!seen.isEmpty()) {
        DAORecordset &history = BeginLinkRow(QStringLiteral("ViewHistory"), contentsKey);
        history.SetCollect(QStringLiteral("Date"), Variant(seen));
        history.SetCollect(QStringLiteral("Notes"), Variant(LeftChars(text("SeenWhere"), 255)));
        history.Update();
        contents.Edit();
        contents.SetCollect(QStringLiteral("ViewCount"), Variant(uint8_t(1)));
        contents.SetCollect(QStringLiteral("LastViewed"), Variant(seen));
        contents.Update();
    }
    AddCover(text("FrontCover"), 1);
    AddCover(text("BackCover"), 2);
    for (const QString &subtitle : NonEmptyListItems(text("Subtitles"), QStringLiteral("\r")))
        AddLinkRow(QStringLiteral("SubtitleLanguageLink"), contentsKey, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), subtitle);
    for (const QString &item : NonEmptyListItems(text("Awards"), QStringLiteral("\t"))) {
        const ML::TAward award = ML::ParseAward(item);
        DAORecordset &link =
            BeginLinkRow(award.Won ? QStringLiteral("AwardLink") : QStringLiteral("NominationLink"), contentsKey);
        SetLookup(link, QStringLiteral("AwardID"), QStringLiteral("Award"), award.Award);
        link.SetCollect(QStringLiteral("Year"), Variant(award.Year));
        link.SetCollect(QStringLiteral("Details"), Variant(award.Details));
        link.Update();
    }
    for (const ML::TCastEntry &entry : ML::ParseCast(text("Actor")))
        AddCreditRow(entry.RoleType, entry.Name, QString(), QString(), Variant(entry.Character));
    for (const QString &item : NonEmptyListItems(text("Audio"), QStringLiteral("\r"))) {
        const ML::TAudioEntry audio = ML::ParseAudio(item);
        DAORecordset &link = BeginLinkRow(QStringLiteral("AudioLink"), contentsKey);
        SetLookup(link, QStringLiteral("AudioID"), QStringLiteral("Audio"), audio.Audio);
        SetLookup(link, QStringLiteral("LanguageID"), QStringLiteral("Language"), audio.Language);
        link.Update();
    }
}

bool TfrmMovieLibrary::Download(QByteArray &stream, const QString &url)
{
    if (frmMain)
        return frmMain->DownloadImage(stream, url);
    // Without the main window (tests, benchmark) the dialog has its own client.
    if (!FDownloader)
        FDownloader = std::make_unique<ImportRoutines::TImageDownloader>();
    return FDownloader->DownloadImage(stream, url);
}

void TfrmMovieLibrary::AddCover(const QString &path, int index)
{
    if (path.isEmpty())
        return;
    DAORecordset &image = Rs(QStringLiteral("VideoImage"));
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
                ready = TakePreparedFile(path, ImageTypeJPEG, true, prepared);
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
            image.SetCollect(QStringLiteral("VideoID"), VideoID());
            image.SetCollect(QStringLiteral("Index"), Variant(uint8_t(index)));
            image.SetCollect(QStringLiteral("ImageType"), Variant(uint8_t(ImageTypeJPEG)));
            StorePicture(image, stream, ImageTypeJPEG, CoverThumbWidth, CoverThumbHeight, ready ? &prepared : nullptr);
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
        NoteCoverLookup(path, stored);
}
