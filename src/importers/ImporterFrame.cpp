// The importer dialog frame's Start: the run as a state machine (idle,
// busy, committed or rolled back; see ImporterFrame.h), its one
// transaction on the target database, the progress caption, the busy state
// and the record loop over an importer's hooks.
//
// May call: the dialog's layout (ImporterLayout.cpp), messages
// (ImporterMessages.cpp) and rows (TImportRows), dao (the transaction),
// platform/vcl (cursor, exceptions). The program's target database comes
// from app/F_Main.h.
#include "importers/ImporterFrame.h"

#include "importers/shared/ImportRoutines.h"
#include "importers/shared/ImportTarget.h"
#include "controls/VekImageModel.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "core/VekFormEnh.h"
#include "dao/DAO3x.h"
#include "platform/vcl/Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <chrono>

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
    FRows.BeginRun(db);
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
        FRows.FreeTables();
        try {
            db.Rollback();
        } catch (...) {
        }
        SetBusy(false);
        throw;
    }
    if (failed) {
        FreeSourceOnce(true);
        FRows.FreeTables();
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
    FInRecord = false;
    if (SourceFirst()) {
        FSourceOpen = true;
        OpenSource();
        FRows.OpenTables(TargetTables());
    } else {
        FRows.OpenTables(TargetTables());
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
    FRows.FreeTables();
    Database().CommitTrans();
    FCommitted = true;
    // The reports are titled with the last progress text.
    setWindowTitle(ProgressText());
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
        FRows.ForgetPreparedPictures(FCount);
    }
}

void TImporterDialog::StepProgress()
{
    ++FCount;
    FRows.SetRecord(FCount);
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
