// The main window: the user names the target Marquelle database, picks the
// source program and presses Import. Import opens the database exclusively
// on a DAO engine of its own, publishes both in DBEngine and DB, runs the
// chosen importer window modally and frees both when it has closed.
//
// Per Import command: no engine, no database -> engine made -> database open
// (exclusive) -> importer window modal -> database freed -> engine freed.
// DB is always freed before DBEngine; outside an Import both are null.
#pragma once

#include "controls/VekListBox.h"
#include "importers/shared/ImportHost.h"
#include "importers/shared/ImportTarget.h"
#include "platform/vcl/OpenDialog.h"

#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

class DAOLocalEngine;
class DAODatabase;
class QListWidget;
class QPushButton;
class TButtonEdit;
class TImporterTable;
class TVekFormEnh;

class TOrbApp;
class DAORecordset;
class TXmlNode;
namespace ImportRoutines {
class TImageDownloader;
}
namespace Ui {
class TfrmMain;
}

// How the Import command reaches the DAO layer: create the engine
// (CreateDefaultDAOEngine), open a database exclusively and writable
// (OpenDatabase with Exclusive True, ReadOnly False, Connect omitted), free
// both, and tell an EDAOError from other exceptions.
struct TImportDAOHooks {
    std::function<DAOLocalEngine *()> CreateEngine;
    std::function<DAODatabase *(DAOLocalEngine *engine, const QString &name)> OpenDatabaseExclusive;
    std::function<void(DAODatabase *db)> FreeDatabase;
    std::function<void(DAOLocalEngine *engine)> FreeEngine;
    std::function<bool(const std::exception &e)> IsDAOError;
};

// The program's hooks: the DAO3x engine factory and OpenDatabase; the
// engine must have been registered at start-up (RegisterStandardDAOEngines).
TImportDAOHooks &ImportDAOHooks();

class TfrmMain : public QWidget, public TImportHost
{
    Q_OBJECT
public:
    // table and hooks default to the program's own.
    explicit TfrmMain(QWidget *parent = nullptr, TImporterTable *table = nullptr, TImportDAOHooks *hooks = nullptr);
    ~TfrmMain() override;

    // Components.
    TButtonEdit *txtDB;
    TVekListBox *lstApp;
    QPushButton *btnImport;
    QPushButton *btnClose;
    QPushButton *btnHelp;
    TOpenDialog dlgOpen;
    TVekFormEnh *VekFormEnh;

    // Handlers.
    void btnImportClick();
    void lstAppDblClick();
    void txtDBButtonClick();
    void btnHelpClick();
    void btnCloseClick();

    // The importer number of the selected list entry, or 0 when none.
    int SelectedImporter() const;

    // The shared import routines of the importers (importers/shared/ImportRoutines.h),
    // working on the open target database DB; without one the database
    // routines raise Exception "No target database is open.".
    int SaveLookupItem(const QString &Table, const QString &Field, const QString &Value, const QString &SortByValue,
                       const QString &IMDB);
    void StreamToBinaryFld(const QByteArray &S, DAORecordset &Rs, const QString &Fld);
    void StringToBinaryFld(const QString &Value, DAORecordset &Rs, const QString &Fld);
    void BinaryFldToStream(QByteArray &S, DAORecordset &Rs, const QString &Fld);
    void ConvertImageToJPEG(QByteArray &Stream);
    bool DownloadImage(QByteArray &S, const QString &Url) override;
    QString FormatDate(const QString &Year, const QString &Month, const QString &Day);
    QString SortBy(const QString &Value);
    QString SortByName(const QString &Value);
    QString GetDigits(const QString &S);
    QString ReadStringSubNode(const TXmlNode &Node, const QString &Path);
    int AddUpTotalTime(int VideoID);
    QString ReadLookupItem(int ID, const QString &Table, const QString &Index, const QString &Field);
    QString GetUniqueFilename(const QString &Ext, const QString &Folder);
    // The HTTP client of DownloadImage with its watchdog timer timHttpCli
    // (tests shorten its interval); made on first use.
    ImportRoutines::TImageDownloader &HttpCli();
    void timHttpCliTimer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // F1 shows the window's help topic; Enter imports (the default button).
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void AddSource(const QString &text, int number);
    void RunImporter(int number);
    void FreeDB();
    void FreeDBEngine();

    std::unique_ptr<Ui::TfrmMain> FUi;
    TImporterTable *FTable;
    TImportDAOHooks *FHooks;
    TOrbApp *App = nullptr;
    ImportRoutines::TImageDownloader *FHttpCli = nullptr;
};

// The text of the box when the Import command cannot open the database
// name: what happened in the engine's own words (its Errors collection; the
// failure's message when the engine said nothing), then what to do (for a
// file that is locked or in use, a sentence saying so and "Make sure
// Marquelle is not running!"), and last the failing operation with the
// engine's number, for a report.
QString OpenFailureText(std::exception_ptr error, const QString &name);

// The program's main window; the Import command's engine and target
// database, DBEngine and DB, are in importers/shared/ImportTarget.h.
extern TfrmMain *frmMain;
