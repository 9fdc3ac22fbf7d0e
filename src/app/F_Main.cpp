#include "app/F_Main.h"

#include "ui_F_Main.h"

#include "controls/VekListBox.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "core/VekFormEnh.h"
#include "dao/DAO3x.h"
#include "importers/shared/ImporterTable.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/MessageBoxFlags.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

TfrmMain *frmMain = nullptr;

TImportDAOHooks &ImportDAOHooks()
{
    static TImportDAOHooks hooks{
        []() -> DAOLocalEngine * { return CreateDefaultDAOEngine().release(); },
        [](DAOLocalEngine *engine, const QString &name) -> DAODatabase * {
            return engine->OpenDatabase(name, true, false, DAOOmittedParam).release();
        },
        [](DAODatabase *db) { delete db; },
        [](DAOLocalEngine *engine) { delete engine; },
        [](const std::exception &e) { return dynamic_cast<const EDAOError *>(&e) != nullptr; },
    };
    return hooks;
}

namespace {

const QString CRLF = QStringLiteral("\r\n");

// What the user can do about a failed open, by the engine's number; empty
// when there is nothing better than the engine's words.
QString OpenFailureAdvice(const QList<int32_t> &numbers, bool locked, const QString &name)
{
    if (locked)
        return QStringLiteral("\"%1\" is in use by another program.").arg(name) + CRLF + CRLF +
               QStringLiteral("Make sure Marquelle is not running!");
    for (int32_t n : numbers) {
        switch (n) {
        case 3024: // file not found
        case 3044: // path not found
            return QStringLiteral("Check the name and the folder of the database, or choose it with the ... button.");
        case 3027: // read-only
        case 3051: // no permission to write
            return QStringLiteral("The import writes into the database: make the file writable (or copy it to a "
                                  "folder of your own) and press Import again.");
        case 3343: // unrecognized format
            return QStringLiteral("Choose a Marquelle database (a .mdb file). To create a new database, choose "
                                  "File->New Database in Marquelle.");
        case 3049: // cannot be opened: damaged or not a database
            return QStringLiteral("If it is a Marquelle database, repair it in Marquelle (or use a backup copy) and "
                                  "press Import again.");
        default:
            break;
        }
    }
    return QString();
}

} // namespace

QString OpenFailureText(std::exception_ptr error, const QString &name)
{
    QString operation;
    QStringList words;
    QList<int32_t> numbers;
    bool locked = false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        operation = ExceptionMessage(e);
        if (const auto *dao = dynamic_cast<const EDAOError *>(&e))
            for (const TDAOEngineError &entry : dao->EngineErrors())
                if (!entry.Description.isEmpty())
                    words << entry.Description;
        numbers = DAOErrorNumbers(e);
        locked = IsDAOLockError(e);
    } catch (...) {
        operation = ToException(std::current_exception()).Message();
    }
    // What happened in the engine's words, then what to do; the failing
    // operation last, for a report. Without the engine's words the
    // failure's own message says what happened.
    QString text = words.isEmpty() ? operation : words.join(CRLF);
    const QString advice = OpenFailureAdvice(numbers, locked, name);
    if (!advice.isEmpty())
        text += CRLF + CRLF + advice;
    if (!words.isEmpty()) {
        text += CRLF + CRLF + QStringLiteral("For a report: ") + operation;
        if (!numbers.isEmpty())
            text += QStringLiteral(" (error %1)").arg(numbers.front());
        text += QLatin1Char('.');
    }
    return text;
}

TfrmMain::TfrmMain(QWidget *parent, TImporterTable *table, TImportDAOHooks *hooks)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FUi(std::make_unique<Ui::TfrmMain>()), FTable(table ? table : &TImporterTable::Program()),
      FHooks(hooks ? hooks : &ImportDAOHooks())
{
    FUi->setupUi(this);
    txtDB = FUi->txtDB;
    lstApp = FUi->lstApp;
    btnImport = FUi->btnImport;
    btnClose = FUi->btnClose;
    btnHelp = FUi->btnHelp;
    setFixedSize(420, 395);

    const QFont formFont = FormFont(11);
    setFont(formFont);
    for (QLabel *label : findChildren<QLabel *>())
        label->setFont(formFont);
    QFont headline = formFont;
    headline.setBold(true);
    headline.setUnderline(true);
    FUi->Label1->setFont(headline);

    dlgOpen.DefaultExt = QStringLiteral("mdb");
    dlgOpen.Filter = QStringLiteral("Marquelle Databases|*.mdb");
    dlgOpen.Title = QStringLiteral("Marquelle Database");

    // The source list: sorted without regard to case, no columns.
    lstApp->SetSorted(true);
    lstApp->SetDelimChar(QLatin1Char('\t'));
    lstApp->SetItemHeightExtra(6);
    lstApp->SetAutoScale(true);
    lstApp->SetAlwaysHighlightSelection(false);
    lstApp->SetTextHeight(13);
    lstApp->Loaded();

    // Placement: default settings, centred on the work area. Loaded before
    // the application object exists, so nothing is saved.
    VekFormEnh = new TVekFormEnh(this);
    VekFormEnh->SetTextHeight(13);
    VekFormEnh->Loaded();

    // The browse button follows its edit in the tab order; Import is the
    // default button.
    setTabOrder(txtDB, txtDB->Button());
    setTabOrder(txtDB->Button(), lstApp);
    btnImport->setDefault(true);

    connect(txtDB, &TButtonEdit::ButtonClick, this, Guard(txtDB, [this] { txtDBButtonClick(); }));
    connect(lstApp, &QListWidget::itemDoubleClicked, this, Guard(lstApp, [this] { lstAppDblClick(); }));
    connect(btnImport, &QPushButton::clicked, this, Guard(btnImport, [this] { btnImportClick(); }));
    connect(btnClose, &QPushButton::clicked, this, Guard(btnClose, [this] { btnCloseClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, Guard(btnHelp, [this] { btnHelpClick(); }));

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
    if (frmMain == this)
        frmMain = nullptr;
    if (ImportHost() == this)
        SetImportHost(nullptr);
}

void TfrmMain::FormCreate()
{
    App = new TOrbApp();
    App->CreateConfigObject(ConfigClass<TOrbConfig>());
    for (const TImporterEntry &entry : FTable->Entries())
        if (!entry.ListText.isEmpty())
            AddSource(entry.ListText, entry.Number);
    lstApp->setCurrentRow(0);
}

void TfrmMain::FormShow()
{
    const QFileInfo exe(Application().ExeName());
    Application().SetHelpFile(QDir(exe.absolutePath()).filePath(exe.completeBaseName() + QStringLiteral(".chm")));
    // The placement component then centres the window on its work area,
    // in every copy of the program alike.
}

void TfrmMain::FormDestroy()
{
    delete App;
    App = nullptr;
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const auto run = [this](const std::function<void()> &handler) {
        try {
            handler();
        } catch (...) {
            Application().HandleException(this, std::current_exception());
        }
    };
    if (event->key() == Qt::Key_F1 && plain) {
        run([this] { btnHelpClick(); });
        return;
    }
    // Enter presses the default button, Import, unless a button has the
    // focus (it takes Enter itself).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain &&
        !qobject_cast<QAbstractButton *>(focusWidget())) {
        run([this] { btnImportClick(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Closing the main window ends the program, other windows or not.
    if (event->isAccepted() && Application().MainForm() == this)
        QCoreApplication::quit();
}

void TfrmMain::AddSource(const QString &text, int number)
{
    lstApp->AddItem(text, number);
}

int TfrmMain::SelectedImporter() const
{
    const QListWidgetItem *item = lstApp->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfrmMain::txtDBButtonClick()
{
    // The first browse of a run starts in the user's Documents folder;
    // every later one starts there too.
    if (dlgOpen.InitialDir.isEmpty())
        dlgOpen.InitialDir = PickerDocumentsFolder();
    if (dlgOpen.Execute())
        txtDB->setText(dlgOpen.FileName);
}

void TfrmMain::btnHelpClick()
{
    Application().HelpContext(100);
}

void TfrmMain::btnCloseClick()
{
    close();
}

void TfrmMain::lstAppDblClick()
{
    btnImportClick();
}

void TfrmMain::RunImporter(int number)
{
    FTable->Launch(number);
    // The importer window has closed: the keyboard is this window's again.
    ReturnFocusTo(this);
}

void TfrmMain::FreeDB()
{
    DAODatabase *db = DB;
    DB = nullptr;
    if (db)
        FHooks->FreeDatabase(db);
}

void TfrmMain::FreeDBEngine()
{
    DAOLocalEngine *engine = DBEngine;
    DBEngine = nullptr;
    if (engine)
        FHooks->FreeEngine(engine);
}

void TfrmMain::btnImportClick()
{
    const QString name = Trim(txtDB->text());
    if (name.isEmpty()) {
        Application().MessageBox(QStringLiteral("Please specify the Marquelle database you want to import data into!"),
                                 QStringLiteral("Marquelle database"), MB_ICONERROR, this);
        txtDB->setFocus();
        return;
    }
    if (!QFileInfo(name).isFile()) {
        Application().MessageBox(QStringLiteral("Unable to locate \"") + name + QStringLiteral("\"!"),
                                 QStringLiteral("Marquelle database"), MB_ICONERROR, this);
        txtDB->setFocus();
        return;
    }
    const int number = SelectedImporter();
    if (number == 0)
        return; // no source chosen: nothing to import

    // An engine that cannot be made leaves the command here, to the
    // application's handler of uncaught exceptions.
    DBEngine = FHooks->CreateEngine();

    try {
        DB = FHooks->OpenDatabaseExclusive(DBEngine, name);
    } catch (...) {
        DB = nullptr;
        Application().MessageBox(OpenFailureText(std::current_exception(), name), QStringLiteral("Open Database"),
                                 MB_ICONERROR, this);
        FreeDBEngine();
        return;
    }

    try {
        // DB is freed after the importer in every case; a failure while
        // freeing it takes the place of the importer's.
        std::exception_ptr failure;
        try {
            RunImporter(number);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            FreeDB();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        if (!FHooks->IsDAOError(e)) {
            FreeDBEngine();
            throw;
        }
        QString text = QStringLiteral("Unable to open database. Make sure the database is not open in Marquelle!") +
                       QStringLiteral("\r\r") + ExceptionMessage(e);
        const QString description = DAOErrorDescription(e);
        if (!description.isEmpty())
            text += QStringLiteral("\r\r") + description;
        Application().MessageBox(text, QStringLiteral("Open Marquelle Database"), MB_ICONERROR, this);
    } catch (...) {
        FreeDBEngine();
        throw;
    }
    FreeDBEngine();
}
