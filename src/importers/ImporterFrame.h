// The importer dialog frame: what the eight importer dialogs share.
//
//   - the layout table (ImporterLayout.h): texts, client sizes, steps, path
//     edits, picker settings, help and progress label of every dialog;
//   - TImporterDialog: the dialog built from one row of that table (its
//     form and its browse, Cancel and Help handlers in ImporterLayout.cpp),
//     and the Start command with its one transaction, progress caption and
//     reports (their texts, and the check of the target database, in
//     ImporterMessages.cpp);
//   - the row procedures every importer uses: the five rows of a title,
//     link rows, lookup fields, memo fields and cover pictures.
//
// An importer derives from TImporterDialog and adds only its format
// knowledge through the hooks below (see "Hooks").
//
// Start, as a state machine:
//
//   idle --Start--> CheckBeforeStart() false --> idle (nothing happened)
//        \--> BeginTrans --> busy: input ignored, controls disabled, hourglass
//               source and target tables opened (order: SourceFirst())
//               ImportRecords(): per record StepProgress() + the rows
//               no record at all: as a failure, but reported as a source
//               that holds no titles (information, not an error)
//               "... Saving the database..." in the caption, FreeSource(),
//               target tables freed, CommitTrans, the last progress caption
//             --> cursor restored, controls enabled and focus back
//             --> success report, Close                        (committed)
//        busy --exception--> FreeSource() and target tables freed (always),
//             Rollback, cursor restored, controls enabled, error report
//             (the keyboard focus back on the dialog), dialog stays open
//
// Invariants: every source opened by OpenSource() is freed by exactly one
// FreeSource() call whatever happens; every target recordset opened for a
// run is freed before the run's commit or rollback; the success report runs
// after the commit and outside the guarded block, so nothing that happens
// there can roll a committed import back; while busy, user input to the
// dialog and the windows below it is dropped (not queued), closing them is
// refused, and the dialog still repaints its caption.
#pragma once

#include "importers/CoverCensus.h"
#include "importers/ImporterLayout.h"
#include "importers/PictureWork.h"
#include "platform/ole/Variant.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/OpenDialog.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DAODatabase;
class DAORecordset;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TButtonEdit;
class TVekFormEnh;

// ------------------------------------------------------------ Tables

// The names of tables (in their order) that db does not hold; names are
// compared without regard to case.
QStringList MissingTables(DAODatabase &db, const QStringList &tables);

// The message for a target database that lacks tables the import writes:
// it is not a Marquelle database, naming the first few missing tables.
QString NotAMarquelleDatabaseText(const QString &name, const QStringList &missing);

// The launcher of an importer dialog class: made with the application's main
// window as owner; when its target database holds the tables it writes,
// shown modally; freed in every case.
template <class TForm>
std::function<void()> ImporterLauncher()
{
    return [] {
        std::unique_ptr<TForm> form(new TForm(Application().MainForm()));
        if (form->CheckTargetDatabase())
            form->exec();
    };
}

// ------------------------------------------------------------ Cover pictures

// ImageType codes stored in picture rows.
constexpr int ImageTypeBMP = 0;
constexpr int ImageTypeGIF = 1;
constexpr int ImageTypeJPEG = 2;
constexpr int ImageTypePNG = 3;
constexpr int ImageTypeExternal = 99;

// Type code of a picture file from its extension, compared in lower case:
// ".bmp" 0, ".jpg" and ".jpeg" 2, ".gif" 1 when gifKnown (else 99), any
// other extension 99 (kept as an external file).
int CoverTypeFromExtension(const QString &path, bool gifKnown = false);

// Picture files named by a source are read only when they are regular files
// of at most this size, far above any real cover; a device, FIFO, folder or
// larger file counts as a missing picture.
constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;
// The picture file exists as such a file.
bool IsPictureFile(const QString &path);
// Its bytes, read without blocking and within the bound; raises Exception
// (EFOpenError, EReadError) for anything else.
QByteArray ReadPictureFile(const QString &path);

// Thumbnail boxes.
constexpr int CoverThumbWidth = 100;
constexpr int CoverThumbHeight = 150;

// ------------------------------------------------------------ The dialog

class TImporterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TImporterDialog(const TImporterLayout &layout, QWidget *parent = nullptr);
    ~TImporterDialog() override;

    const TImporterLayout &Layout() const { return FLayout; }

    // Components (object names as in the layout table).
    QLabel *lblInstructions;
    std::vector<QLabel *> StepLabels;
    QFrame *Shape1;
    std::vector<QLabel *> PathLabels;  // parallel to Layout().Paths
    std::vector<TButtonEdit *> PathEdits;
    QCheckBox *CheckBox = nullptr;     // the layout's extra check box, if any
    QPushButton *btnStart;
    QPushButton *btnCancel;
    QPushButton *btnHelp;
    TOpenDialog dlgOpen;
    struct TSelectFolderDialog {
        QString SelectedPathName;
        // True when a folder was chosen; SelectedPathName then holds it.
        bool Execute();
    } dlgFolder;
    TVekFormEnh *VekFormEnh1;

    // The path edit / label of that object name, or nullptr.
    TButtonEdit *PathEdit(const QString &name) const;
    QLabel *PathLabel(const QString &name) const;

    // Handlers.
    void btnStartClick();
    void btnCancelClick();
    void btnHelpClick();
    // The browse handler of a path edit (file or folder by the layout).
    void BrowseClick(TButtonEdit *edit);
    void FileBrowse(TButtonEdit *edit);
    void FolderBrowse(TButtonEdit *edit);

    // The database Start writes into: the one set here, else the program's
    // open target database (DB). Tests and benchmarks set their own.
    void SetTargetDatabase(DAODatabase *db) { FTarget = db; }
    DAODatabase &Database() const;

    // Checks, before the dialog opens, that the target database holds every
    // table the import writes (TargetTables and LookupTables). When some are
    // missing it says which in a message box and answers false: the file is
    // not a Marquelle database (or not of the kind this import needs).
    bool CheckTargetDatabase();

    // Records counted by the running (or last) Start.
    int RecordCount() const { return FCount; }
    // True while Start runs.
    bool Busy() const { return FBusy; }
    // True when the last Start committed its transaction.
    bool Committed() const { return FCommitted; }

protected:
    // ---- Hooks of an importer (all run inside the transaction except
    // CheckBeforeStart).

    // Checks before the transaction; false stops Start with nothing done
    // (show any message yourself). Default: true.
    virtual bool CheckBeforeStart() { return true; }
    // Target tables opened as table-type recordsets before the first record,
    // in this order. Default: none.
    virtual QStringList TargetTables() const { return {}; }
    // Lookup tables the import adds to (through SaveLookupItem). Default:
    // none.
    virtual QStringList LookupTables() const { return {}; }
    // True: the source is opened before the target tables (XML and text
    // sources); false: after them (database sources). Default: true.
    virtual bool SourceFirst() const { return true; }
    // Opens the source. Default: nothing.
    virtual void OpenSource() {}
    // Moves to the next source record; false at the end. Default: false.
    virtual bool NextRecord() { return false; }
    // Writes the current record (StepProgress() has run for it).
    virtual void ImportRecord() {}
    // The whole run over the source: by default
    //   while (NextRecord()) { StepProgress(); ImportRecord(); }
    // Override for several passes (call ImportRecordLoop() for the titles).
    virtual void ImportRecords() { ImportRecordLoop(); }
    // Frees the source; called once after a successful or failed OpenSource
    // (also when OpenSource raised), whatever happened since. Must tolerate
    // a half-opened source. Default: nothing.
    virtual void FreeSource() {}
    // The success report. Default: n " records imported successfully." CR CR
    // "You can now open the database in Marquelle."
    virtual QString SuccessText(int count) const;
    // The file or database the import reads: the first path edit that names
    // a file, trimmed.
    virtual QString SourceName() const;
    // What the error report adds to a failure's own message: the engine's
    // descriptions, a word on a file in use, and where it happened (the
    // record, and for a database failure its table and field).
    QString FailureDetails(const std::exception &e) const;

    // ---- Services for importers.

    // Raises the failure of a source that is not of this importer's kind,
    // before anything is written: "<source>" is not <what>: <reason>.
    [[noreturn]] void RaiseNotASource(const QString &what, const QString &reason) const;

    void ImportRecordLoop();
    // Raises the record count and shows it in the caption (label, n, ")"),
    // letting the window repaint.
    void StepProgress();
    // An open target recordset of this run; raises Exception when the table
    // was not opened.
    DAORecordset &Rs(const QString &table) const;

    // Makes the last added or changed row current (Bookmark := LastModified).
    static void MakeCurrent(DAORecordset &rs);
    // Update, then make the new row current; returns the key field's value.
    static Variant UpdateAndKey(DAORecordset &rs, const QString &keyField);

    // The five rows of a title on Video, Contents, Media, VideoCustom and
    // ContentsCustom: each added with its AutoNumber and its owner key set
    // (Contents also Index 1). The importer sets the fields and calls
    // UpdateTitleRows(), which stores them: each row is written once, with
    // the very values that adding it empty and then editing it would leave
    // (the engine gives a new row its AutoNumber at AddNew; where one does
    // not, the row is stored at once and edited, as the frame did before).
    void CreateTitleRows();
    // Update on Video, Contents, Media, VideoCustom, ContentsCustom, each
    // then made current.
    void UpdateTitleRows();
    // Keys of the current title (valid after CreateTitleRows()).
    const Variant &VideoID() const { return FVideoID; }
    const Variant &ContentsID() const { return FContentsID; }

    // SaveLookupItem on the target with Table's text field (Person: Name).
    int Lookup(const QString &table, const QString &value, const QString &sortValue = QString(),
               const QString &imdb = QString());
    // rs.field := Lookup(table, value), -1 included.
    void SetLookup(DAORecordset &rs, const QString &field, const QString &table, const QString &value);
    // AddNew on the link table and its owner key (ContentsID, VideoID or
    // PersonID) from the owner row's current value; returns the link
    // recordset for further fields and Update.
    DAORecordset &BeginLinkRow(const QString &linkTable, const QString &ownerKey);
    // A complete link row: BeginLinkRow, keyField := Lookup(lookupTable,
    // value, sortValue, imdb), Update.
    void AddLinkRow(const QString &linkTable, const QString &ownerKey, const QString &keyField,
                    const QString &lookupTable, const QString &value, const QString &sortValue = QString(),
                    const QString &imdb = QString());
    // A credit of the current segment: a CreditsLink row with ContentsID,
    // RoleType, PersonID := Lookup("Person", name, sortName), for crew
    // (RoleType 3) RoleID := Lookup("CrewRole", crewRole), and Character
    // when character is not Empty (a Null is stored as Null); Update.
    static constexpr int CastLeadRole = 1;   // leading cast
    static constexpr int CastOtherRole = 2;  // other cast
    static constexpr int CrewRoleType = 3;
    void AddCreditRow(int roleType, const QString &name, const QString &sortName = QString(),
                      const QString &crewRole = QString(), const Variant &character = Variant());
    // The segment's first genre: its GenreLink row (owner ContentsID), made
    // current, and its GenreID copied into Contents.PrimaryGenreID (the
    // Contents row must be in Edit). Nothing for an empty genre.
    void AddPrimaryGenre(const QString &genre);
    // A memo: only when text is not empty, field (ANSI bytes, long binary)
    // and field + "_PlainText" receive it.
    static void SetMemo(DAORecordset &rs, const QString &field, const QString &text);
    // What a cover that cannot be had leaves: a row with its type code and
    // no picture (eXtreme Movie Manager, the frame's default), or nothing.
    enum class TMissingCover { KeepRow, NoRow };
    // A VideoImage row of the current title: Index, and for type 99 the path
    // as an external picture (the file is not read); otherwise the file's
    // bytes and a 100 x 150 JPEG thumbnail; ImageType; Update. Only a
    // regular file within MaxPictureFileBytes whose bytes decode as a
    // picture of the type is stored (a cover named by data may lead to any
    // file of the user's); anything else counts as a missing cover, as
    // `missing` says; with NoRow an external picture is stored only when its
    // file exists. Answers whether the picture was stored, and notes the
    // cover for the success report (NoteCoverLookup).
    bool AddCoverPicture(const QString &path, int index, int typeCode,
                         TMissingCover missing = TMissingCover::KeepRow);
    // Covers looked for: the folder every cover of the run is read from
    // (named in the success report), and one cover of the current title
    // looked for at path (empty when its name led nowhere), found or not.
    // The success report says how many titles had no cover and where they
    // were looked for.
    void SetCoverFolder(const QString &folder);
    void NoteCoverLookup(const QString &path, bool found);
    // Picture and thumbnail of a picture row being added: Image := bytes,
    // ImageThumbnail := thumbnail fitting w x h (type 0/1/2/3 decoders).
    // Raises on any failure; Image stays written when the thumbnail fails.
    // The thumbnail made ahead for these bytes (PreparePicture) is used
    // when there is one.
    // With prepared, its thumbnail (or its failure) is the one stored.
    void StorePicture(DAORecordset &rs, const QByteArray &bytes, int typeCode, int thumbWidth, int thumbHeight,
                      const TPictureWork::Result *prepared = nullptr);

    // Pictures of titles ahead: an importer that reads records ahead names
    // their pictures here, with the number the record will have (its place
    // in the run, counted from 1, as RecordCount() counts it), and their
    // files are read and thumbnailed on worker threads while the titles
    // before them are written. AddCoverPicture and StorePicture then take
    // the results; the work of a record is dropped once it is written.
    // With toJpeg the file is made a JPEG first (ConvertImageToJPEG) and its
    // thumbnail is the JPEG's (TPictureWork::StartFile).
    void PrepareCoverPicture(int record, const QString &path, int typeCode, bool toJpeg = false);
    // The work prepared for that file, waiting for it; false when none was
    // started for it (the caller then does the work itself).
    bool TakePreparedFile(const QString &path, int typeCode, bool toJpeg, TPictureWork::Result &out);
    void PreparePicture(int record, const QByteArray &bytes, int typeCode, int thumbWidth, int thumbHeight);
    // The same for a picture at a place of the source's (TPictureWork::
    // StartPlaced), and its result, the picture's bytes included; false
    // when none was started for that place.
    void PreparePlacedPicture(int record, qint64 place, const QByteArray &bytes, int typeCode, int thumbWidth,
                              int thumbHeight);
    bool TakePlacedPicture(qint64 place, int typeCode, int thumbWidth, int thumbHeight, TPictureWork::Result &out);
    // Drops the work of pictures named for the records up to that number
    // (the record loop does so after each record).
    void ForgetPreparedPictures(int upToRecord);

    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    // F1 shows the dialog's help topic.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildForm();
    void RunImport();
    void OpenTargetTables();
    void FreeTargetTables() noexcept;
    // Frees the source when it was opened; raises FreeSource's error unless
    // swallow is set.
    void FreeSourceOnce(bool swallow);
    // Busy: input to this dialog and the windows below it dropped, its
    // buttons and edits disabled, the hourglass cursor on; all undone, and
    // the focus given back, when it ends.
    void SetBusy(bool busy);
    // The progress text of the record count: label, n, ")".
    QString ProgressText() const;
    // The progress text while the run is written to the database.
    void ShowSaving();
    // The reports that end a Start: a failure (rolled back) with its text,
    // as an error or, for a source without titles, as information; the
    // success report (SuccessText) after the commit.
    void ShowFailure(const QString &error, bool noTitles);
    void ShowSuccess();
    // The text of a run that found no record.
    QString NoTitlesText() const;

    TImporterLayout FLayout;
    DAODatabase *FTarget = nullptr;
    std::vector<std::pair<QString, std::unique_ptr<DAORecordset>>> FRecordsets;
    // Table-type recordsets of the lookup tables, each opened at its first
    // lookup of the run with the lookup field as its index, used for every
    // lookup after it and freed with the target tables.
    // Each with the keys its lookups of the run found or added, by the
    // value sought: the same value again gives the same key without a
    // Seek (the run alone adds to these tables, and only rows it cannot
    // find). Emptied when it grows past kLookupKeysKept values.
    struct TLookupTable {
        QString Table;
        std::unique_ptr<DAORecordset> Rs;
        QHash<QString, int> Keys;
    };
    static constexpr qsizetype kLookupKeysKept = 50000;
    std::vector<TLookupTable> FLookupRecordsets;
    // The picture work of the run (made at the first picture named ahead).
    std::unique_ptr<TPictureWork> FPictures;
    // The covers of the run looked for and not found.
    TCoverCensus FCoverCensus;
    Variant FVideoID;
    Variant FContentsID;
    int FCount = 0;
    bool FInRecord = false;  // a record is being written (ImportRecordLoop)
    bool FBusy = false;
    bool FSourceOpen = false;
    bool FCommitted = false;
    qint64 FLastRepaint = 0;
    QPointer<QWidget> FFocusBeforeBusy;
    std::vector<QPointer<QWidget>> FDisabledWhileBusy;
};
