#include "importers/F_AntMovieCatalog.h"
#include "platform/ole/Counted.h"

#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "importers/AntMovieCatalogFormat.h"
#include "importers/CsvText.h"
#include "importers/ImportFieldRules.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/win/PathUtils.h"

#include <optional>

using namespace AntMovieCatalog;

namespace {

const int AntMovieCatalogNumber = 7;

Variant Text(const QString &s)
{
    return Variant(s);
}

} // namespace

TfrmAntMovieCatalog::TfrmAntMovieCatalog(QWidget *parent)
    : TImporterDialog(ImporterLayout(AntMovieCatalogNumber), parent), txtData(PathEdit(QStringLiteral("txtData")))
{
}

bool TfrmAntMovieCatalog::CheckBeforeStart()
{
    FPath = Trim(txtData->text());
    if (FPath.isEmpty()) {
        Application().MessageBox(QStringLiteral("Please specify the text file to import from!"), windowTitle(),
                                 MB_OK | MB_ICONINFORMATION, this);
        return false;
    }
    return true;
}

QStringList TfrmAntMovieCatalog::TargetTables() const
{
    return {QStringLiteral("Video"),       QStringLiteral("Contents"),      QStringLiteral("Media"),
            QStringLiteral("VideoCustom"), QStringLiteral("ContentsCustom"), QStringLiteral("CreditsLink"),
            QStringLiteral("GenreLink"),   QStringLiteral("WebLinks"),       QStringLiteral("DialogLanguageLink"),
            QStringLiteral("VideoImage")};
}

QStringList TfrmAntMovieCatalog::LookupTables() const
{
    return {QStringLiteral("Format"), QStringLiteral("AcquiredFrom"), QStringLiteral("PersonalRating"), QStringLiteral("Person"), QStringLiteral("CrewRole"), QStringLiteral("Country"), QStringLiteral("Genre"), QStringLiteral("Language")};
}

void TfrmAntMovieCatalog::OpenSource()
{
    // The export is read line by line: only the lines ahead of the one
    // being written are in memory.
    FReader = std::make_unique<CsvText::TLineReader>(true);
    FReader->Open(FPath);
    // Pictures are read beside the export.
    Rows().SetCoverFolder(ExtractFilePath(FPath));
    // The first non-empty line tells an export from another file; when it
    // names the fields it is no title.
    QString line;
    std::optional<QString> first;
    while (FReader->Next(line)) {
        if (IsEmptyLine(line))
            continue;
        if (!IsExportFirstLine(line))
            RaiseNotASource(QStringLiteral("an Ant Movie Catalog export"),
                            QStringLiteral("its first line has %1, an export's line has at least %2")
                                .arg(Counted(ColumnCount(line), QStringLiteral("column")))
                                .arg(ExportColumns));
        if (!IsHeaderLine(line))
            first = line;
        break;
    }
    // From here on the reader is the reading thread's alone.
    CsvText::TLineReader *reader = FReader.get();
    FTitles.Start(
        [reader, first](TTitlesAhead<TLine>::TItem &item) mutable {
            QString text;
            if (first) {
                text = std::move(*first);
                first.reset();
            } else {
                do {
                    if (!reader->Next(text))
                        return false;
                } while (IsEmptyLine(text));
            }
            try {
                item.Value = TLine(text);
            } catch (...) {
                item.Error = std::current_exception();
            }
            return true;
        },
        [this](int record, const TLine &line) {
            const QString picture = line.Column(colPicture);
            if (picture.isEmpty())
                return false;
            const QString path = PicturePath(FPath, picture);
            if (!IsPictureFile(path))
                return false;
            Rows().PrepareCoverPicture(record, path, ImageTypeJPEG);
            return true;
        },
        kReadAhead, TPictureWork::TitlesAhead());
}

bool TfrmAntMovieCatalog::NextRecord()
{
    return FTitles.Next();
}

void TfrmAntMovieCatalog::FreeSource()
{
    FTitles.Stop();
    FReader.reset();
}

void TfrmAntMovieCatalog::AddCrewRows(const QStringList &people, const QString &role)
{
    for (const QString &person : people)
        Rows().AddCreditRow(TImportRows::CrewRoleType, person, QString(), role);
}

void TfrmAntMovieCatalog::ImportRecord()
{
    const TLine &line = FTitles.Current();
    Rows().CreateTitleRows();
    DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
    DAORecordset &media = Rows().Rs(QStringLiteral("Media"));

    const QString reference = ReferenceNo(line.Column(colReference));
    if (!reference.isEmpty())
        video.SetCollect(QStringLiteral("ReferenceNo"), Text(reference));
    Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), line.Column(colFormat));
    Rows().SetLookup(video, QStringLiteral("AcquiredFromID"), QStringLiteral("AcquiredFrom"), line.Column(colAcquiredFrom));
    const QString registered = line.Column(colRegistered);
    if (!registered.isEmpty()) {
        // An uncertain date (unknown month, odd layout) is left unset.
        const QString date = RegisteredDate(registered);
        if (!date.isEmpty())
            video.SetCollect(QStringLiteral("Registered"), Text(date));
    }
    Rows().SetLookup(contents, QStringLiteral("PersonalRatingID"), QStringLiteral("PersonalRating"),
              line.Column(colPersonalRating));

    const TTitles titles = Titles(line.Column(colOriginalTitle), line.Column(colTitle));
    video.SetCollect(QStringLiteral("Title"), Text(titles.Title));
    contents.SetCollect(QStringLiteral("Title"), Text(titles.Title));
    media.SetCollect(QStringLiteral("Title"), Text(titles.Title));
    if (titles.HasOriginalTitle)
        contents.SetCollect(QStringLiteral("OriginalTitle"), Text(titles.OriginalTitle));
    video.SetCollect(QStringLiteral("TitleSort"), Text(ImportRoutines::SortBy(titles.Title)));
    contents.SetCollect(QStringLiteral("TitleSort"), Text(ImportRoutines::SortBy(titles.Title)));

    AddCrewRows(line.List(colDirectors), QStringLiteral("Director"));
    AddCrewRows(line.List(colProducers), QStringLiteral("Producer"));
    Rows().SetLookup(contents, QStringLiteral("CountryID"), QStringLiteral("Country"), line.Column(colCountry));

    const QString genre = line.Column(colGenre);
    Rows().AddPrimaryGenre(genre);
    contents.SetCollect(QStringLiteral("ProductionYear"), Text(line.Column(colProductionYear).left(4)));
    contents.SetCollect(QStringLiteral("Length"), Variant(int32_t(MinutesToSeconds(line.Column(colLength)))));

    const QStringList actors = line.List(colActors);
    for (int i = 0; i < actors.size(); ++i)
        Rows().AddCreditRow(CastRoleType(i + 1), actors.at(i));

    const QString url = line.Column(colURL);
    if (!url.isEmpty()) {
        Rows().AddWebLinkRow(QStringLiteral("WebLinks"), QStringLiteral("ContentsID"), Text(url.left(URLLength)));
    }
    TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), line.Column(colSynopsis));
    TImportRows::SetMemo(contents, QStringLiteral("Notes"), line.Column(colNotes));
    for (const QString &language : line.List(colLanguages))
        Rows().AddLinkRow(QStringLiteral("DialogLanguageLink"), QStringLiteral("ContentsID"), QStringLiteral("LanguageID"),
                   QStringLiteral("Language"), language);

    const QString picture = line.Column(colPicture);
    if (!picture.isEmpty()) {
        // A name that leads out of the export's folder, or to no picture,
        // is a missing picture.
        Rows().AddCoverPicture(PicturePath(FPath, picture), 1, ImageTypeJPEG, TImportRows::TMissingCover::NoRow);
    }
    Rows().UpdateTitleRows();
}
