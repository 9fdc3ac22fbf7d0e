#include "importers/ImporterFrame.h"

#include "app/F_Main.h"
#include "app/ImportRoutines.h"
#include "controls/VekImageModel.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "core/VekFormEnh.h"
#include "dao/DAO3x.h"
#include "importers/PictureWork.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/DialogService.h"
#include "platform/ole/Counted.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/win/PathUtils.h"
#include "platform/win/RegularFile.h"
#include "platform/win/KnownFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

#include <chrono>

int CoverTypeFromExtension(const QString &path, bool gifKnown)
{
    const QString ext = GetFileExtNoDot(path);
    if (ext == QLatin1String("bmp"))
        return ImageTypeBMP;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return ImageTypeJPEG;
    if (gifKnown && ext == QLatin1String("gif"))
        return ImageTypeGIF;
    return ImageTypeExternal;
}

bool IsPictureFile(const QString &path)
{
    return FileExistsEx(path) && IsRegularFileWithin(path, MaxPictureFileBytes);
}

QByteArray ReadPictureFile(const QString &path)
{
    return ReadRegularFile(path, MaxPictureFileBytes);
}

// ------------------------------------------------------------ The dialog

TImporterDialog::TImporterDialog(const TImporterLayout &layout, QWidget *parent) : QDialog(parent), FLayout(layout)
{
    BuildForm();
}

TImporterDialog::~TImporterDialog()
{
    if (FBusy)
        qApp->removeEventFilter(this);
}

DAODatabase &TImporterDialog::Database() const
{
    DAODatabase *db = FTarget ? FTarget : DB;
    if (!db)
        throw Exception(QStringLiteral("No Marquelle database is open."));
    return *db;
}

// ------------------------------------------------------------ Start

namespace {

// A run that found no record: rolled back and reported as such.
class ENoTitles : public Exception
{
public:
    using Exception::Exception;
};

} // namespace

void TImporterDialog::btnStartClick()
{
    if (FBusy)
        return;
    if (!CheckBeforeStart())
        return;
    DAODatabase &db = Database();
    FCount = 0;
    FCommitted = false;
    FCoverCensus.Clear();
    db.BeginTrans();

    bool failed = false;
    bool noTitles = false;
    QString error;
    SetBusy(true);
    try {
        RunImport();
    } catch (const ENoTitles &e) {
        failed = true;
        noTitles = true;
        error = e.Message();
    } catch (const std::exception &e) {
        failed = true;
        error = ExceptionMessage(e) + FailureDetails(e);
    } catch (...) {
        // Not an exception of ours: undo the run, then let it reach the
        // application's handler.
        FreeSourceOnce(true);
        FreeTargetTables();
        try {
            db.Rollback();
        } catch (...) {
        }
        SetBusy(false);
        throw;
    }
    if (failed) {
        FreeSourceOnce(true);
        FreeTargetTables();
        try {
            db.Rollback();
        } catch (const std::exception &e) {
            error += QStringLiteral("\r\r") + ExceptionMessage(e);
        }
    }
    SetBusy(false);

    if (failed) {
        ShowFailure(error, noTitles);
        return;
    }
    // The run is committed: what happens from here on cannot undo it.
    ShowSuccess();
    close();
}

void TImporterDialog::RunImport()
{
    FVideoID = Variant();
    FContentsID = Variant();
    FInRecord = false;
    if (SourceFirst()) {
        FSourceOpen = true;
        OpenSource();
        OpenTargetTables();
    } else {
        OpenTargetTables();
        FSourceOpen = true;
        OpenSource();
    }
    ImportRecords();
    // A source without a single title is the wrong file or an empty export:
    // say so rather than report a success that imported nothing.
    if (FCount == 0)
        throw ENoTitles(NoTitlesText());
    ShowSaving();
    FreeSourceOnce(false);
    FreeTargetTables();
    Database().CommitTrans();
    FCommitted = true;
    // The reports are titled with the last progress text.
    setWindowTitle(ProgressText());
}

void TImporterDialog::OpenTargetTables()
{
    FreeTargetTables();
    for (const QString &table : TargetTables())
        FRecordsets.emplace_back(table, Database().OpenRecordset(table, Variant(int32_t(1))));
}

void TImporterDialog::FreeTargetTables() noexcept
{
    // The picture work of the run ends with it (waiting for what runs).
    FPictures.reset();
    // Freed newest first, each on its own: one failing close cannot keep
    // the others open.
    while (!FLookupRecordsets.empty()) {
        try {
            FLookupRecordsets.pop_back();
        } catch (...) {
        }
    }
    while (!FRecordsets.empty()) {
        try {
            FRecordsets.pop_back();
        } catch (...) {
        }
    }
}

void TImporterDialog::FreeSourceOnce(bool swallow)
{
    if (!FSourceOpen)
        return;
    FSourceOpen = false;
    if (!swallow) {
        FreeSource();
        return;
    }
    try {
        FreeSource();
    } catch (...) {
    }
}

void TImporterDialog::ImportRecordLoop()
{
    while (NextRecord()) {
        StepProgress();
        FInRecord = true;
        ImportRecord();
        FInRecord = false;
        ForgetPreparedPictures(FCount);
    }
}

void TImporterDialog::StepProgress()
{
    ++FCount;
    setWindowTitle(ProgressText());
    // Let the window paint its caption now and then; user input to it is
    // dropped by the filter while busy.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (FCount == 1 || now - FLastRepaint >= 40) {
        FLastRepaint = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QString TImporterDialog::ProgressText() const
{
    return FLayout.ProgressLabel + QString::number(FCount) + QStringLiteral(")");
}

void TImporterDialog::ShowSaving()
{
    // The final write of the database can take seconds on a large file:
    // say so, and paint it before the work begins.
    setWindowTitle(ProgressText() + QStringLiteral(" Saving the database..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TImporterDialog::SetBusy(bool busy)
{
    if (busy == FBusy)
        return;
    FBusy = busy;
    if (busy) {
        // Nothing of the dialog can act while it works: its controls look
        // so, and take the focus back afterwards.
        FFocusBeforeBusy = focusWidget();
        FDisabledWhileBusy.clear();
        for (QWidget *w : findChildren<QWidget *>())
            if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)) && w->isEnabled()) {
                FDisabledWhileBusy.push_back(w);
                w->setEnabled(false);
            }
        qApp->installEventFilter(this);
        Screen().SetCursor(crHourGlass);
    } else {
        qApp->removeEventFilter(this);
        Screen().SetCursor(crDefault);
        for (const QPointer<QWidget> &w : FDisabledWhileBusy)
            if (w)
                w->setEnabled(true);
        FDisabledWhileBusy.clear();
        if (FFocusBeforeBusy)
            FFocusBeforeBusy->setFocus(Qt::OtherFocusReason);
        FFocusBeforeBusy = nullptr;
    }
}

// While busy, input to this dialog and to the windows it sits on is
// dropped; a window opened during the run (a message box of an importer)
// still takes its input.
bool TImporterDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto blocked = [this](QObject *o) {
        if (!o->isWidgetType())
            return false;
        const QWidget *top = static_cast<QWidget *>(o)->window();
        for (const QWidget *w = this; w; w = w->parentWidget())
            if (w == top)
                return true;
        return false;
    };
    if (FBusy && blocked(watched)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TImporterDialog::closeEvent(QCloseEvent *event)
{
    if (FBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TImporterDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        try {
            btnHelpClick();
        } catch (...) {
            Application().HandleException(this, std::current_exception());
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TImporterDialog::reject()
{
    if (!FBusy)
        QDialog::reject();
}

// ------------------------------------------------------------ Rows

DAORecordset &TImporterDialog::Rs(const QString &table) const
{
    for (const auto &entry : FRecordsets)
        if (entry.first.compare(table, Qt::CaseInsensitive) == 0)
            return *entry.second;
    throw Exception(QStringLiteral("The table %1 is not open for this import.").arg(table));
}

void TImporterDialog::MakeCurrent(DAORecordset &rs)
{
    rs.SetBookmark(rs.LastModified());
}

Variant TImporterDialog::UpdateAndKey(DAORecordset &rs, const QString &keyField)
{
    rs.Update();
    MakeCurrent(rs);
    return rs.GetCollect(keyField);
}

namespace {

// AddNew on rs; the new row's key (its AutoNumber). Where the engine gives
// no AutoNumber before the row is stored, the row is stored, made current
// and opened for Edit.
Variant AddTitleRow(DAORecordset &rs, const QString &keyField)
{
    rs.AddNew();
    Variant key = rs.GetCollect(keyField);
    if (key.IsEmptyOrNull()) {
        rs.Update();
        rs.SetBookmark(rs.LastModified());
        key = rs.GetCollect(keyField);
        rs.Edit();
    }
    return key;
}

} // namespace

void TImporterDialog::CreateTitleRows()
{
    DAORecordset &video = Rs(QStringLiteral("Video"));
    DAORecordset &contents = Rs(QStringLiteral("Contents"));
    DAORecordset &media = Rs(QStringLiteral("Media"));
    DAORecordset &videoCustom = Rs(QStringLiteral("VideoCustom"));
    DAORecordset &contentsCustom = Rs(QStringLiteral("ContentsCustom"));
    const QString videoKey = QStringLiteral("VideoID");
    const QString contentsKey = QStringLiteral("ContentsID");

    FVideoID = AddTitleRow(video, videoKey);
    FContentsID = AddTitleRow(contents, contentsKey);
    contents.SetCollect(videoKey, FVideoID);
    contents.SetCollect(QStringLiteral("Index"), Variant(uint8_t(1)));
    AddTitleRow(media, QStringLiteral("MediaID"));
    media.SetCollect(videoKey, FVideoID);
    AddTitleRow(videoCustom, QStringLiteral("VideoCustomID"));
    videoCustom.SetCollect(videoKey, FVideoID);
    AddTitleRow(contentsCustom, QStringLiteral("ContentsCustomID"));
    contentsCustom.SetCollect(contentsKey, FContentsID);
}

void TImporterDialog::UpdateTitleRows()
{
    for (const char *table : {"Video", "Contents", "Media", "VideoCustom", "ContentsCustom"}) {
        DAORecordset &rs = Rs(QString::fromLatin1(table));
        rs.Update();
        MakeCurrent(rs);
    }
}

int TImporterDialog::Lookup(const QString &table, const QString &value, const QString &sortValue,
                            const QString &imdb)
{
    const QString field = table.compare(QLatin1String("Person"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Name")
                                                                                          : table;
    const QString sought = Trim(value);
    if (sought.isEmpty())
        return -1;
    TLookupTable *lookup = nullptr;
    for (TLookupTable &entry : FLookupRecordsets)
        if (entry.Table == table) {
            lookup = &entry;
            break;
        }
    if (!lookup) {
        std::unique_ptr<DAORecordset> opened = Database().OpenRecordset(table, Variant(int32_t(1)));
        opened->SetIndex(field);
        FLookupRecordsets.push_back({table, std::move(opened), {}});
        lookup = &FLookupRecordsets.back();
    }
    auto known = lookup->Keys.constFind(sought);
    if (known != lookup->Keys.constEnd())
        return known.value();
    const int key = ImportRoutines::SaveLookupItem(*lookup->Rs, table, field, sought, sortValue, imdb);
    if (lookup->Keys.size() >= kLookupKeysKept)
        lookup->Keys.clear();
    lookup->Keys.insert(sought, key);
    return key;
}

void TImporterDialog::SetLookup(DAORecordset &rs, const QString &field, const QString &table, const QString &value)
{
    rs.SetCollect(field, Variant(int32_t(Lookup(table, value))));
}

DAORecordset &TImporterDialog::BeginLinkRow(const QString &linkTable, const QString &ownerKey)
{
    QString owner;
    if (ownerKey.compare(QLatin1String("ContentsID"), Qt::CaseInsensitive) == 0)
        owner = QStringLiteral("Contents");
    else if (ownerKey.compare(QLatin1String("VideoID"), Qt::CaseInsensitive) == 0)
        owner = QStringLiteral("Video");
    else if (ownerKey.compare(QLatin1String("PersonID"), Qt::CaseInsensitive) == 0)
        owner = QStringLiteral("Person");
    else
        throw Exception(QStringLiteral("Unknown owner key %1 of %2").arg(ownerKey, linkTable));
    const Variant key = Rs(owner).GetCollect(ownerKey);
    DAORecordset &link = Rs(linkTable);
    link.AddNew();
    link.SetCollect(ownerKey, key);
    return link;
}

void TImporterDialog::AddLinkRow(const QString &linkTable, const QString &ownerKey, const QString &keyField,
                                 const QString &lookupTable, const QString &value, const QString &sortValue,
                                 const QString &imdb)
{
    DAORecordset &link = BeginLinkRow(linkTable, ownerKey);
    link.SetCollect(keyField, Variant(int32_t(Lookup(lookupTable, value, sortValue, imdb))));
    link.Update();
}

void TImporterDialog::AddCreditRow(int roleType, const QString &name, const QString &sortName,
                                   const QString &crewRole, const Variant &character)
{
    DAORecordset &credit = BeginLinkRow(QStringLiteral("CreditsLink"), QStringLiteral("ContentsID"));
    credit.SetCollect(QStringLiteral("RoleType"), Variant(uint8_t(roleType)));
    credit.SetCollect(QStringLiteral("PersonID"), Variant(int32_t(Lookup(QStringLiteral("Person"), name, sortName))));
    if (roleType == CrewRoleType)
        credit.SetCollect(QStringLiteral("RoleID"), Variant(int32_t(Lookup(QStringLiteral("CrewRole"), crewRole))));
    if (!character.IsEmpty())
        credit.SetCollect(QStringLiteral("Character"), character);
    credit.Update();
}

void TImporterDialog::AddPrimaryGenre(const QString &genre)
{
    if (genre.isEmpty())
        return;
    AddLinkRow(QStringLiteral("GenreLink"), QStringLiteral("ContentsID"), QStringLiteral("GenreID"),
               QStringLiteral("Genre"), genre);
    DAORecordset &link = Rs(QStringLiteral("GenreLink"));
    MakeCurrent(link);
    Rs(QStringLiteral("Contents")).SetCollect(QStringLiteral("PrimaryGenreID"), link.GetCollect(QStringLiteral("GenreID")));
}

void TImporterDialog::SetMemo(DAORecordset &rs, const QString &field, const QString &text)
{
    if (text.isEmpty())
        return;
    ImportRoutines::StringToBinaryFld(text, rs, field);
    rs.SetCollect(field + QStringLiteral("_PlainText"), Variant(text));
}

void TImporterDialog::StorePicture(DAORecordset &rs, const QByteArray &bytes, int typeCode, int thumbWidth,
                                   int thumbHeight, const TPictureWork::Result *made)
{
    ImportRoutines::StreamToBinaryFld(bytes, rs, QStringLiteral("Image"));
    const QSize box(thumbWidth, thumbHeight);
    TPictureWork::Result prepared;
    QByteArray thumb;
    if (made) {
        if (made->ThumbnailError)
            std::rethrow_exception(made->ThumbnailError);
        thumb = made->Thumbnail;
    } else if (FPictures && FPictures->TakeBytes(bytes, typeCode, box, prepared)) {
        if (prepared.ThumbnailError)
            std::rethrow_exception(prepared.ThumbnailError);
        thumb = prepared.Thumbnail;
    } else {
        thumb = TPictureWork::Thumbnail(bytes, typeCode, box);
    }
    ImportRoutines::StreamToBinaryFld(thumb, rs, QStringLiteral("ImageThumbnail"));
}

void TImporterDialog::PrepareCoverPicture(int record, const QString &path, int typeCode, bool toJpeg)
{
    if (typeCode == ImageTypeExternal)
        return;
    if (!FPictures)
        FPictures = std::make_unique<TPictureWork>();
    FPictures->StartFile(record, path, typeCode, QSize(CoverThumbWidth, CoverThumbHeight), toJpeg);
}

bool TImporterDialog::TakePreparedFile(const QString &path, int typeCode, bool toJpeg, TPictureWork::Result &out)
{
    return FPictures && FPictures->TakeFile(path, typeCode, QSize(CoverThumbWidth, CoverThumbHeight), out, toJpeg);
}

void TImporterDialog::PreparePicture(int record, const QByteArray &bytes, int typeCode, int thumbWidth,
                                     int thumbHeight)
{
    if (!FPictures)
        FPictures = std::make_unique<TPictureWork>();
    FPictures->StartBytes(record, bytes, typeCode, QSize(thumbWidth, thumbHeight));
}

void TImporterDialog::PreparePlacedPicture(int record, qint64 place, const QByteArray &bytes, int typeCode,
                                           int thumbWidth, int thumbHeight)
{
    if (!FPictures)
        FPictures = std::make_unique<TPictureWork>();
    FPictures->StartPlaced(record, place, bytes, typeCode, QSize(thumbWidth, thumbHeight));
}

bool TImporterDialog::TakePlacedPicture(qint64 place, int typeCode, int thumbWidth, int thumbHeight,
                                        TPictureWork::Result &out)
{
    return FPictures && FPictures->TakePlaced(place, typeCode, QSize(thumbWidth, thumbHeight), out);
}

void TImporterDialog::ForgetPreparedPictures(int upToRecord)
{
    if (FPictures)
        FPictures->ForgetUpTo(upToRecord);
}

bool TImporterDialog::AddCoverPicture(const QString &path, int index, int typeCode, TMissingCover missing)
{
    // The picture and its thumbnail first: a row is added only for a cover
    // that can be had (or when a missing one keeps its row). A picture read
    // ahead comes with its thumbnail, or its failures.
    QByteArray bytes, thumbnail;
    bool found = false;
    if (typeCode == ImageTypeExternal) {
        found = missing == TMissingCover::KeepRow || (!path.isEmpty() && IsPictureFile(path));
    } else if (!path.isEmpty()) {
        const QSize box(CoverThumbWidth, CoverThumbHeight);
        TPictureWork::Result prepared;
        if (TakePreparedFile(path, typeCode, false, prepared)) {
            found = !prepared.ReadError && !prepared.ThumbnailError;
            bytes = std::move(prepared.Bytes);
            thumbnail = std::move(prepared.Thumbnail);
        } else if (IsPictureFile(path)) {
            // Bytes that do not decode as a picture of the type (no
            // thumbnail can be made of them) are no cover.
            try {
                bytes = ReadPictureFile(path);
                thumbnail = TPictureWork::Thumbnail(bytes, typeCode, box);
                found = true;
            } catch (const std::exception &) {
            }
        }
    }
    NoteCoverLookup(path, found);
    if (!found && missing == TMissingCover::NoRow)
        return false;

    const Variant videoId = Rs(QStringLiteral("Video")).GetCollect(QStringLiteral("VideoID"));
    DAORecordset &image = Rs(QStringLiteral("VideoImage"));
    image.AddNew();
    image.SetCollect(QStringLiteral("VideoID"), videoId);
    image.SetCollect(QStringLiteral("Index"), Variant(uint8_t(index)));
    if (typeCode == ImageTypeExternal) {
        image.SetCollect(QStringLiteral("ImageExternal"), Variant(true));
        image.SetCollect(QStringLiteral("ImageFilename"), Variant(path));
    } else if (found) {
        // A failure to store keeps what was stored before the failing step;
        // the import goes on.
        try {
            ImportRoutines::StreamToBinaryFld(bytes, image, QStringLiteral("Image"));
            ImportRoutines::StreamToBinaryFld(thumbnail, image, QStringLiteral("ImageThumbnail"));
        } catch (const std::exception &) {
        }
    }
    image.SetCollect(QStringLiteral("ImageType"), Variant(uint8_t(typeCode)));
    image.Update();
    return found;
}

void TImporterDialog::SetCoverFolder(const QString &folder)
{
    FCoverCensus.SetFolder(folder);
}

void TImporterDialog::NoteCoverLookup(const QString &path, bool found)
{
    FCoverCensus.Note(FCount, path, found);
}
