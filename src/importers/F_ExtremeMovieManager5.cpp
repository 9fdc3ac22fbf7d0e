#include "importers/F_ExtremeMovieManager5.h"

#include "app/ImportRoutines.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/ImportFieldRules.h"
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
    SetCoverFolder(CoverFolder());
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
    DAORecordset &person = Rs(QStringLiteral("Person"));
    bool started = false;
    while (Step(people, started)) {
        person.AddNew();
        const QString name = LeftChars(StrictText(people.GetCollect(QStringLiteral("Name"))), 50);
        person.SetCollect(QStringLiteral("Name"), Variant(name));
        person.SetCollect(QStringLiteral("SortBy"), Variant(ImportRoutines::SortByName(name)));
        person.SetCollect(QStringLiteral("BirthName"),
                          Variant(LeftChars(StrictText(people.GetCollect(QStringLiteral("BirthName"))), 50)));
        SetLookup(person, QStringLiteral("CountryID"), QStringLiteral("Country"),
                  StrictText(people.GetCollect(QStringLiteral("Country"))));
        person.SetCollect(QStringLiteral("IMDbID"), people.GetCollect(QStringLiteral("Web_ID")));
        SetMemo(person, QStringLiteral("Notes"),
                EMM::PersonNotes(Text(people.GetCollect(QStringLiteral("Filmography"))),
                                 Text(people.GetCollect(QStringLiteral("Biography"))),
                                 Text(people.GetCollect(QStringLiteral("Comment")))));
        person.Update();
        MakeCurrent(person);

        const QString link = StrictText(people.GetCollect(QStringLiteral("DirectLinkScript")));
        if (!link.isEmpty()) {
            DAORecordset &web = BeginLinkRow(QStringLiteral("PersonWebLinks"), QStringLiteral("PersonID"));
            web.SetCollect(QStringLiteral("URL"), Variant(LeftChars(EMM::DirectLink(link), 255)));
            web.Update();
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
                      PrepareCoverPicture(row, path, EMM::CoverType(name));
              });
    return true;
}

void TfrmExtemeMovieManager5::ImportRecord()
{
    DAORecordset &m = *FMovies;
    auto get = [&m](const char *field) { return m.GetCollect(QString::fromLatin1(field)); };
    auto text = [&get](const char *field) { return Text(get(field)); };

    CreateTitleRows();
    DAORecordset &video = Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rs(QStringLiteral("Contents"));
    DAORecordset &media = Rs(QStringLiteral("Media"));
    DAORecordset &contentsCustom = Rs(QStringLiteral("ContentsCustom"));

    video.SetCollect(QStringLiteral("NumberOfSegments"), Variant(uint8_t(1)));
    const Variant now = Variant::FromDateTime(QDateTime::currentDateTime());
    video.SetCollect(QStringLiteral("LastModified"), now);
    contents.SetCollect(QStringLiteral("LastModified"), now);

    const QString title = LeftChars(StrictText(get("Title")), 150);
    video.SetCollect(QStringLiteral("Title"), Variant(title));
    contents.SetCollect(QStringLiteral("Title"), Variant(title));
    media.SetCollect(QStringLiteral("Title"), Variant(title));
    const QString sortTitle = ImportRoutines::SortBy(title);
    video.SetCollect(QStringLiteral("TitleSort"), Variant(sortTitle));
    contents.SetCollect(QStringLiteral("TitleSort"), Variant(sortTitle));
    contents.SetCollect(QStringLiteral("OriginalTitle"), Variant(LeftChars(StrictText(get("OriginalTitle")), 150)));
    SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), StrictText(get("Media")));

    const QString genre = text("Genre");
    AddPrimaryGenre(genre);
    const QString subGenre = text("SubGenre");
    if (!subGenre.isEmpty())
        AddLinkRow(QStringLiteral("GenreLink"), QStringLiteral("ContentsID"), QStringLiteral("GenreID"),
                   QStringLiteral("Genre"), subGenre);

    contents.SetCollect(QStringLiteral("ProductionYear"), Variant(text("MovieYear")));
    video.SetCollect(QStringLiteral("Barcode"), Variant(text("UPC")));
    SetLookup(contents, QStringLiteral("CountryID"), QStringLiteral("Country"), text("Country"));
    for (const QString &language : NonEmptyListItems(text("OriginalLanguage"), QStringLiteral(" ")))
        AddLinkRow(QStringLiteral("DialogLanguageLink"), QStringLiteral("ContentsID"), QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), language);
    for (const QString &studio : NonEmptyListItems(text("Studio"), QStringLiteral(";")))
        AddLinkRow(QStringLiteral("StudioLink"), QStringLiteral("ContentsID"), QStringLiteral("StudioID"),
                   QStringLiteral("Studio"), studio);
    SetLookup(video, QStringLiteral("DistributorID"), QStringLiteral("Distributor"), text("Distributor"));
    const QString mpaa = text("MPAA");
    if (!mpaa.isEmpty())
        AddLinkRow(QStringLiteral("CertificationLink"), QStringLiteral("ContentsID"),
                   QStringLiteral("CertificationID"), QStringLiteral("Certification"), mpaa);
    const QString imdb = text("IMDBLink");
    if (!imdb.isEmpty()) {
        DAORecordset &web = BeginLinkRow(QStringLiteral("WebLinks"), QStringLiteral("ContentsID"));
        web.SetCollect(QStringLiteral("URL"), Variant(LeftChars(imdb, 255)));
        web.Update();
    }
    SetLookup(video, QStringLiteral("RegionID"), QStringLiteral("Region"), text("Region"));
    const Variant length(int32_t(MinutesToSeconds(StrictText(get("Length")))));
    video.SetCollect(QStringLiteral("Length"), length);
    contents.SetCollect(QStringLiteral("Length"), length);
    media.SetCollect(QStringLiteral("Length"), length);
    SetLookup(video, QStringLiteral("VideoStandardID"), QStringLiteral("VideoStandard"), text("VideoStandard"));
    SetMemo(contents, QStringLiteral("Reviews"), text("Comments"));
    SetMemo(contents, QStringLiteral("Synopsis"), text("Plot"));
    contents.SetCollect(QStringLiteral("Tagline"), Variant(LeftChars(text("Tagline"), 255)));
    SetMemo(contents, QStringLiteral("Notes"), text("Notes"));
    SetLookup(video, QStringLiteral("LocationID"), QStringLiteral("Location"), text("Location"));
    AddCover(text("Cover"));
    SetLookup(video, QStringLiteral("OwnerID"), QStringLiteral("Owner"), text("Owner"));
    SetLookup(video, QStringLiteral("StatusID"), QStringLiteral("Status"), text("Status"));
    video.SetCollect(QStringLiteral("DateAcquired"), Variant(DateText(get("DatePurchased"))));
    SetLookup(video, QStringLiteral("AcquiredFromID"), QStringLiteral("AcquiredFrom"), text("AquiredFrom"));
    video.SetCollect(QStringLiteral("Price"), get("Price"));
    double value = 0;
    if (!TryStrToFloat(text("MovieValue"), value))
        value = 0;
    video.SetCollect(QStringLiteral("Value"), Variant(value));
    const Variant rating = get("Rating");
    if (!rating.IsNull())
        contents.SetCollect(QStringLiteral("IMDbRating"), rating);
    SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"), text("PersonalRating"));
    SetMemo(video, QStringLiteral("SpecialFeaturesDetails"), Trim(text("Features")));
    contentsCustom.SetCollect(QStringLiteral("Custom01"), Variant(text("Custom1")));
    contentsCustom.SetCollect(QStringLiteral("Custom02"), Variant(text("Custom2")));
    contentsCustom.SetCollect(QStringLiteral("Custom03"), Variant(text("Custom3")));
    contentsCustom.SetCollect(QStringLiteral("Custom18"), Variant(text("Custom4")));
    contentsCustom.SetCollect(QStringLiteral("Custom19"), Variant(text("Custom5")));
    SetLookup(contentsCustom, QStringLiteral("Custom04ID"), QStringLiteral("ContentsCustom04"), text("Custom6"));
    SetLookup(contentsCustom, QStringLiteral("Custom05ID"), QStringLiteral("ContentsCustom05"), text("Custom7"));
    SetLookup(contentsCustom, QStringLiteral("Custom06ID"), QStringLiteral("ContentsCustom06"), text("Custom8"));
    const QString ratio = text("ScreenRatio");
    if (!ratio.isEmpty())
        SetLookup(contents, QStringLiteral("AspectRatioID"), QStringLiteral("AspectRatio"), ratio);

    UpdateTitleRows();
    ImportCredits(get("MovieID"));
}

QString TfrmExtemeMovieManager5::CoverFolder() const
{
    return ExtractFilePath(txtDB->text()) + QStringLiteral("EMM_Cover/");
}

void TfrmExtemeMovieManager5::AddCover(const QString &name)
{
    if (name.isEmpty())
        return;
    AddCoverPicture(CoverPath(name), 1, EMM::CoverType(name));
}

QString TfrmExtemeMovieManager5::CoverPath(const QString &name) const
{
    // A name that climbs out of the cover folder names no cover: the row is
    // kept without a picture, as for a missing file.
    return PathInsideFolder(CoverFolder(), name);
}

void TfrmExtemeMovieManager5::ImportCredits(const Variant &movieID)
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
            AddCreditRow(CrewRoleType, StrictText(name), QString(), role);
        });
    }
    int a = 0;
    walk(*FLinks[ActorsLinkSlot], [&](DAORecordset &links, const Variant &name) {
        ++a;
        // The character as stored: a Null stays Null.
        Variant character = links.GetCollect(QStringLiteral("ActorCharacter"));
        if (character.IsEmpty())
            character = Variant::Null();
        AddCreditRow(EMM::CastRoleType(a), StrictText(name), QString(), QString(), character);
    });
}
