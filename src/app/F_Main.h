// The main window: the user names the target Marquelle database, picks the
// source program and presses Import. Import opens the database exclusively
// on a DAO engine of its own, publishes both in DBEngine and DB, runs the
// chosen importer window modally and frees both when it has closed.
//
// Per Import command: no engine, no database -> engine made -> database open
// (exclusive) -> importer window modal -> database freed -> engine freed.
// DB is always freed before DBEngine; outside an Import both are null.
#pragma once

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
class TOrbApp;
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

class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // table and hooks default to the program's own.
    explicit TfrmMain(QWidget *parent = nullptr, TImporterTable *table = nullptr, TImportDAOHooks *hooks = nullptr);
    ~TfrmMain() override;

    // Components.
    TButtonEdit *txtDB;
    QListWidget *lstApp;
    QPushButton *btnImport;
    QPushButton *btnClose;
    QPushButton *btnHelp;
    TOpenDialog dlgOpen;

    // Handlers.
    void btnImportClick();
    void lstAppDblClick();
    void txtDBButtonClick();
    void btnHelpClick();
    void btnCloseClick();

    // The importer number of the selected list entry, or 0 when none.
    int SelectedImporter() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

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
};

// The program-wide variables of the main window's unit.
extern TfrmMain *frmMain;
extern DAOLocalEngine *DBEngine;
extern DAODatabase *DB;
