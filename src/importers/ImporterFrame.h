// The importer dialog frame: what the eight importer dialogs share.
//
//   - the layout table (ImporterLayout.h): texts, client sizes, steps, path
//     edits, picker settings, help and progress label of every dialog;
//   - TImporterDialog: the dialog built from one row of that table (its
//     form and its browse, Cancel and Help handlers in ImporterLayout.cpp),
//     and the Start command with its one transaction, progress caption and
//     reports (their texts, and the check of the target database, in
//     ImporterMessages.cpp);
//   - the rows every importer writes (ImportRows.h, TImportRows, reached
//     through Rows()): the five rows of a title, link rows, lookup fields,
//     memo fields and cover pictures.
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

#include "importers/ImportRows.h"
#include "importers/ImporterLayout.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/OpenDialog.h"

#include <QDialog>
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
    // The rows of the run: the title's five rows, links, lookups, memos and
    // pictures (TImportRows).
    TImportRows &Rows() { return FRows; }
    const TImportRows &Rows() const { return FRows; }

    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    // F1 shows the dialog's help topic.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildForm();
    void RunImport();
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
    // The rows of the run and what they hold: the target recordsets, the
    // lookup tables, the picture work and the covers looked for.
    TImportRows FRows;
    int FCount = 0;
    bool FInRecord = false;  // a record is being written (ImportRecordLoop)
    bool FBusy = false;
    bool FSourceOpen = false;
    bool FCommitted = false;
    qint64 FLastRepaint = 0;
    QPointer<QWidget> FFocusBeforeBusy;
    std::vector<QPointer<QWidget>> FDisabledWhileBusy;
};
