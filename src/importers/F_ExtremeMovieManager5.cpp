#include "importers/F_ExtremeMovieManager5.h"

#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/ImportFieldRules.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/win/PathUtils.h"

#include <QDateTime>

#include <functional>
#include <optional>

using namespace JetImport;

namespace {

const char *const CrewTables[5] = {"DirectorsLink", "ProducersLink", "WritersLink", "MusiciansLink",
                                   "PhotographersLink"};
const char *const CrewRoles[5] = {"Director", "Producer", "Writer", "Musician", "Photographer"};
constexpr int ActorsLinkSlot = 5;
const QString kContentsID = QStringLiteral("ContentsID");

// Keys of two tables compared by value, whatever whole-number kinds hold them.
bool SameKey(const Variant &a, const Variant &b)
{
    if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty())
        return false;
    try {
        return a.ToInt64() == b.ToInt64();
    } catch (const std::exception &) {
        return a.ToString() == b.ToString();
    }
}

} // namespace

namespace EMM {

QString PersonNotes(const QString &filmography, const QString &biography, const QString &comment)
{
    QString notes = Trim(filmography);
    for (const QString &part : {biography, comment}) {
        if (part.isEmpty())
            continue;
        if (!notes.isEmpty())
            notes += QStringLiteral("\r\n\r\n");
        notes += part;
    }
    return notes;
}

QString DirectLink(const QString &script)
{
    if (script.endsWith(QLatin1Char('|')))
        return script.left(script.size() - 1);
    return script;
}

int CoverType(const QString &name)
{
    return CoverTypeFromExtension(name, true);
}

int CastRoleType(int a)
{
    return a <= 5 ? 1 : 2;
}

TMovie ReadMovie(DAORecordset &rs)
{
    auto get = [&rs](const char *field) { return rs.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };
    TMovie m;
    m.MovieID = get("MovieID");
    m.Title = LeftChars(StrictText(get("Title")), 150);
    m.TitleSort = ImportRoutines::SortBy(m.Title);
    m.OriginalTitle = LeftChars(StrictText(get("OriginalTitle")), 150);
    m.Format = StrictText(get("Media"));
    m.Genre = text("Genre");
    m.SubGenre = text("SubGenre");
    m.ProductionYear = text("MovieYear");
    m.Barcode = text("UPC");
    m.Country = text("Country");
    m.Languages = NonEmptyListItems(text("OriginalLanguage"), QStringLiteral(" "));
    m.Studios = NonEmptyListItems(text("Studio"), QStringLiteral(";"));
    m.Distributor = text("Distributor");
    m.Certification = text("MPAA");
    m.IMDbLink = LeftChars(text("IMDBLink"), 255);
    m.Region = text("Region");
    m.LengthSeconds = MinutesToSeconds(StrictText(get("Length")));
    m.VideoStandard = text("VideoStandard");
    m.Reviews = text("Comments");
    m.Synopsis = text("Plot");
    m.Tagline = LeftChars(text("Tagline"), 255);
    m.Notes = text("Notes");
    m.Location = text("Location");
    m.Cover = text("Cover");
    m.Owner = text("Owner");
    m.Status = text("Status");
    m.DateAcquired = DateText(get("DatePurchased"));
    m.AcquiredFrom = text("AquiredFrom");
    m.Price = get("Price");
    if (!TryStrToFloat(text("MovieValue"), m.Value))
        m.Value = 0;
    m.Rating = get("Rating");
    m.PersonalRating = text("PersonalRating");
    m.Features = Trim(text("Features"));
    const char *const customTexts[5] = {"Custom1", "Custom2", "Custom3", "Custom4", "Custom5"};
    for (int i = 0; i < 5; ++i)
        m.CustomTexts[i] = text(customTexts[i]);
    const char *const customLookups[3] = {"Custom6", "Custom7", "Custom8"};
    for (int i = 0; i < 3; ++i)
        m.CustomLookups[i] = text(customLookups[i]);
    m.AspectRatio = text("ScreenRatio");
    return m;
}

} // namespace EMM

TfrmExtemeMovieManager5::TfrmExtemeMovieManager5(QWidget *parent) : TJetSourceImporter(ImporterLayout(3), parent)
{
}

QStringList TfrmExtemeMovieManager5::TargetTables() const
{
    return {QStringLiteral("Video"),          QStringLiteral("Contents"),
            QStringLiteral("VideoImage"),     QStringLiteral("VideoCustom"),
            QStringLiteral("ContentsCustom"), QStringLiteral("Media"),
            QStringLiteral("CertificationLink"), QStringLiteral("StudioLink"),
            QStringLiteral("CreditsLink"),    QStringLiteral("AudioLink"),
            QStringLiteral("SubtitleLanguageLink"), QStringLiteral("DialogLanguageLink"),
            QStringLiteral("WebLinks"),       QStringLiteral("PersonWebLinks"),
            QStringLiteral("Person"),         QStringLiteral("GenreLink")};
}

QStringList TfrmExtemeMovieManager5::LookupTables() const
{
    return {QStringLiteral("Country"), QStringLiteral("Format"), QStringLiteral("Genre"), QStringLiteral("Language"), QStringLiteral("Studio"), QStringLiteral("Distributor"), QStringLiteral("Certification"), QStringLiteral("Region"), QStringLiteral("VideoStandard"), QStringLiteral("Location"), QStringLiteral("Owner"), QStringLiteral("Status"), QStringLiteral("AcquiredFrom"), QStringLiteral("PersonalRating"), QStringLiteral("ContentsCustom04"), QStringLiteral("ContentsCustom05"), QStringLiteral("ContentsCustom06"), QStringLiteral("AspectRatio"), QStringLiteral("Person"), QStringLiteral("CrewRole")};
}

void TfrmExtemeMovieManager5::OpenSource()
{
    FMoviesStarted = false;
    FMoviesAhead = TRowsAhead();
    OpenSourceDatabase(false);
    Rows().SetCoverFolder(CoverFolder());
    QStringList tables{QStringLiteral("Movies"), QStringLiteral("People")};
    for (const char *link : CrewTables)
        tables << QString::fromLatin1(link);
    tables << QStringLiteral("ActorsLink");
    RequireSourceTables(QStringLiteral("an eXtreme Movie Manager database"), tables);
    FMovies = &SourceTable(QStringLiteral("Movies"));
    FPeople = &SourceTable(QStringLiteral("People"), QStringLiteral("ActorID"));
    for (int i = 0; i < 5; ++i)
        FLinks[i] = &SourceTable(QString::fromLatin1(CrewTables[i]), QStringLiteral("BookID"));
    FLinks[ActorsLinkSlot] = &SourceTable(QStringLiteral("ActorsLink"), QStringLiteral("BookID"));
}

void TfrmExtemeMovieManager5::FreeSource()
{
    FMovies = nullptr;
    FPeople = nullptr;
    FMoviesAhead = TRowsAhead();
    FPeopleNames.clear();
    for (DAORecordset *&link : FLinks)
        link = nullptr;
    TJetSourceImporter::FreeSource();
}

void TfrmExtemeMovieManager5::ImportRecords()
{
    ImportPeople();
    ImportRecordLoop();
}

void TfrmExtemeMovieManager5::ImportPeople()
{
    DAORecordset &people = *FPeople;
    DAORecordset &person = Rows().Rs(QStringLiteral("Person"));
    bool started = false;
    while (Step(people, started)) {
        person.AddNew();
        const QString name = LeftChars(StrictText(people.GetCollect(QStringLiteral("Name"))), 50);
        person.SetCollect(QStringLiteral("Name"), Variant(name));
        person.SetCollect(QStringLiteral("SortBy"), Variant(ImportRoutines::SortByName(name)));
        person.SetCollect(QStringLiteral("BirthName"),
                          Variant(LeftChars(StrictText(people.GetCollect(QStringLiteral("BirthName"))), 50)));
        Rows().SetLookup(person, QStringLiteral("CountryID"), QStringLiteral("Country"),
                  StrictText(people.GetCollect(QStringLiteral("Country"))));
        person.SetCollect(QStringLiteral("IMDbID"), people.GetCollect(QStringLiteral("Web_ID")));
        TImportRows::SetMemo(person, QStringLiteral("Notes"),
                EMM::PersonNotes(Text(people.GetCollect(QStringLiteral("Filmography"))),
                                 Text(people.GetCollect(QStringLiteral("Biography"))),
                                 Text(people.GetCollect(QStringLiteral("Comment")))));
        person.Update();
        TImportRows::MakeCurrent(person);

        const QString link = StrictText(people.GetCollect(QStringLiteral("DirectLinkScript")));
        if (!link.isEmpty()) {
            Rows().AddWebLinkRow(QStringLiteral("PersonWebLinks"), QStringLiteral("PersonID"),
                                 Variant(LeftChars(EMM::DirectLink(link), 255)));
        }
    }
}

bool TfrmExtemeMovieManager5::NextRecord()
{
    if (!Step(*FMovies, FMoviesStarted))
        return false;
    ReadAhead(FMoviesAhead, QStringLiteral("Movies"), RecordCount() + 1, TPictureWork::TitlesAhead(),
              [this](int row, DAORecordset &movies) {
                  const QString name = Text(movies.GetCollect(QStringLiteral("Cover")));
                  if (name.isEmpty())
                      return;
                  const QString path = CoverPath(name);
                  if (!path.isEmpty() && IsPictureFile(path))
                      Rows().PrepareCoverPicture(row, path, EMM::CoverType(name));
              });
    return true;
}

void TfrmExtemeMovieManager5::ImportRecord()
{
    EMM::TMovie m = EMM::ReadMovie(*FMovies);
    ReadCredits(m.MovieID, m.Credits);
    WriteMovie(m);
}

void TfrmExtemeMovieManager5::WriteMovie(const EMM::TMovie &m)
{
    Rows().CreateTitleRows();
    WriteTitles(m);
    WriteRelease(m);
    WriteTexts(m);
    WriteCopy(m);
    WriteExtras(m);
    Rows().UpdateTitleRows();
    WriteCredits(m.Credits);
}

void TfrmExtemeMovieManager5::WriteTitles(const EMM::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    video.SetCollect(QStringLiteral("NumberOfSegments"), Variant(uint8_t(1)));
    const Variant now = Variant::FromDateTime(QDateTime::currentDateTime());
    video.SetCollect(QStringLiteral("LastModified"), now);
    contents.SetCollect(QStringLiteral("LastModified"), now);
    video.SetCollect(QStringLiteral("Title"), Variant(m.Title));
    contents.SetCollect(QStringLiteral("Title"), Variant(m.Title));
    Rows().Rs(QStringLiteral("Media")).SetCollect(QStringLiteral("Title"), Variant(m.Title));
    video.SetCollect(QStringLiteral("TitleSort"), Variant(m.TitleSort));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(m.TitleSort));
    contents.SetCollect(QStringLiteral("OriginalTitle"), Variant(m.OriginalTitle));
    Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), m.Format);
    Rows().AddPrimaryGenre(m.Genre);
    if (!m.SubGenre.isEmpty())
        Rows().AddLinkRow(QStringLiteral("GenreLink"), kContentsID, QStringLiteral("GenreID"), QStringLiteral("Genre"),
                   m.SubGenre);
}

void TfrmExtemeMovieManager5::WriteRelease(const EMM::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    contents.SetCollect(QStringLiteral("ProductionYear"), Variant(m.ProductionYear));
    video.SetCollect(QStringLiteral("Barcode"), Variant(m.Barcode));
    Rows().SetLookup(contents, QStringLiteral("CountryID"), QStringLiteral("Country"), m.Country);
    for (const QString &language : m.Languages)
        Rows().AddLinkRow(QStringLiteral("DialogLanguageLink"), kContentsID, QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), language);
    for (const QString &studio : m.Studios)
        Rows().AddLinkRow(QStringLiteral("StudioLink"), kContentsID, QStringLiteral("StudioID"), QStringLiteral("Studio"),
                   studio);
    Rows().SetLookup(video, QStringLiteral("DistributorID"), QStringLiteral("Distributor"), m.Distributor);
    if (!m.Certification.isEmpty())
        Rows().AddLinkRow(QStringLiteral("CertificationLink"), kContentsID, QStringLiteral("CertificationID"),
                   QStringLiteral("Certification"), m.Certification);
    if (!m.IMDbLink.isEmpty()) {
        Rows().AddWebLinkRow(QStringLiteral("WebLinks"), kContentsID, Variant(m.IMDbLink));
    }
    Rows().SetLookup(video, QStringLiteral("RegionID"), QStringLiteral("Region"), m.Region);
    const Variant length(int32_t(m.LengthSeconds));
    video.SetCollect(QStringLiteral("Length"), length);
    contents.SetCollect(QStringLiteral("Length"), length);
    Rows().Rs(QStringLiteral("Media")).SetCollect(QStringLiteral("Length"), length);
    Rows().SetLookup(video, QStringLiteral("VideoStandardID"), QStringLiteral("VideoStandard"), m.VideoStandard);
}

void TfrmExtemeMovieManager5::WriteTexts(const EMM::TMovie &m)
{
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    TImportRows::SetMemo(contents, QStringLiteral("Reviews"), m.Reviews);
    TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), m.Synopsis);
    contents.SetCollect(QStringLiteral("Tagline"), Variant(m.Tagline));
    TImportRows::SetMemo(contents, QStringLiteral("Notes"), m.Notes);
}

void TfrmExtemeMovieManager5::WriteCopy(const EMM::TMovie &m)
{
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    Rows().SetLookup(video, QStringLiteral("LocationID"), QStringLiteral("Location"), m.Location);
    AddCover(m.Cover);
    Rows().SetLookup(video, QStringLiteral("OwnerID"), QStringLiteral("Owner"), m.Owner);
    Rows().SetLookup(video, QStringLiteral("StatusID"), QStringLiteral("Status"), m.Status);
    video.SetCollect(QStringLiteral("DateAcquired"), Variant(m.DateAcquired));
    Rows().SetLookup(video, QStringLiteral("AcquiredFromID"), QStringLiteral("AcquiredFrom"), m.AcquiredFrom);
    video.SetCollect(QStringLiteral("Price"), m.Price);
    video.SetCollect(QStringLiteral("Value"), Variant(m.Value));
}

void TfrmExtemeMovieManager5::WriteExtras(const EMM::TMovie &m)
{
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    DAORecordset &contentsCustom = Rows().Rs(QStringLiteral("ContentsCustom"));
    if (!m.Rating.IsNull())
        contents.SetCollect(QStringLiteral("IMDbRating"), m.Rating);
    Rows().SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), m.PersonalRating);
    TImportRows::SetMemo(Rows().Rs(QStringLiteral("Video")), QStringLiteral("SpecialFeaturesDetails"), m.Features);
    contentsCustom.SetCollect(QStringLiteral("Custom01"), Variant(m.CustomTexts[0]));
    contentsCustom.SetCollect(QStringLiteral("Custom02"), Variant(m.CustomTexts[1]));
    contentsCustom.SetCollect(QStringLiteral("Custom03"), Variant(m.CustomTexts[2]));
    contentsCustom.SetCollect(QStringLiteral("Custom18"), Variant(m.CustomTexts[3]));
    contentsCustom.SetCollect(QStringLiteral("Custom19"), Variant(m.CustomTexts[4]));
    Rows().SetLookup(contentsCustom, QStringLiteral("Custom04ID"), QStringLiteral("ContentsCustom04"), m.CustomLookups[0]);
    Rows().SetLookup(contentsCustom, QStringLiteral("Custom05ID"), QStringLiteral("ContentsCustom05"), m.CustomLookups[1]);
    Rows().SetLookup(contentsCustom, QStringLiteral("Custom06ID"), QStringLiteral("ContentsCustom06"), m.CustomLookups[2]);
    if (!m.AspectRatio.isEmpty())
        Rows().SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), m.AspectRatio);
}

void TfrmExtemeMovieManager5::WriteCredits(const std::vector<EMM::TCredit> &credits)
{
    for (const EMM::TCredit &c : credits)
        Rows().AddCreditRow(c.RoleType, c.Name, QString(), c.CrewRole, c.Character);
}

QString TfrmExtemeMovieManager5::CoverFolder() const
{
    return ExtractFilePath(txtDB->text()) + QStringLiteral("EMM_Cover/");
}

void TfrmExtemeMovieManager5::AddCover(const QString &name)
{
    if (name.isEmpty())
        return;
    Rows().AddCoverPicture(CoverPath(name), 1, EMM::CoverType(name));
}

QString TfrmExtemeMovieManager5::CoverPath(const QString &name) const
{
    // A name that climbs out of the cover folder names no cover: the row is
    // kept without a picture, as for a missing file.
    return PathInsideFolder(CoverFolder(), name);
}

void TfrmExtemeMovieManager5::ReadCredits(const Variant &movieID, std::vector<EMM::TCredit> &credits)
{
    DAORecordset &people = *FPeople;
    const QString movieField = QStringLiteral("MovieID");
    // The Name of the person a link names, or nothing when People has no
    // such row; each person's name is read once and kept.
    auto person = [&](const Variant &key) -> std::optional<Variant> {
        qint64 id = 0;
        const bool whole = key.Type() == VT_I2 || key.Type() == VT_I4 || key.Type() == VT_UI1 || key.Type() == VT_I8;
        if (whole) {
            id = key.ToInt64();
            const auto it = FPeopleNames.constFind(id);
            if (it != FPeopleNames.constEnd())
                return it.value();
        }
        std::optional<Variant> found;
        if (SeekKey(people, key))
            found = people.GetCollect(QStringLiteral("Name"));
        if (whole)
            FPeopleNames.insert(id, found);
        return found;
    };
    // Walks one link table from the movie's first row; calls found() for
    // each link whose person is in People, with the person's Name.
    auto walk = [&](DAORecordset &links, const std::function<void(DAORecordset &, const Variant &)> &found) {
        if (!SeekKey(links, movieID))
            return;
        while (!links.EOF_() && SameKey(links.GetCollect(movieField), movieID)) {
            if (const std::optional<Variant> name = person(links.GetCollect(QStringLiteral("PeopleID"))))
                found(links, *name);
            links.MoveNext();
        }
    };
    for (int i = 0; i < 5; ++i) {
        const QString role = QString::fromLatin1(CrewRoles[i]);
        walk(*FLinks[i], [&](DAORecordset &, const Variant &name) {
            credits.push_back({TImportRows::CrewRoleType, StrictText(name), role, Variant()});
        });
    }
    int a = 0;
    walk(*FLinks[ActorsLinkSlot], [&](DAORecordset &links, const Variant &name) {
        ++a;
        // The character as stored: a Null stays Null.
        Variant character = links.GetCollect(QStringLiteral("ActorCharacter"));
        if (character.IsEmpty())
            character = Variant::Null();
        credits.push_back({EMM::CastRoleType(a), StrictText(name), QString(), std::move(character)});
    });
}
