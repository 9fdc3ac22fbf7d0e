// TfrmExplorer: the stand-alone record-browser window, a sizeable top-level
// window of its own (its own task-bar entry, not owned by the main window)
// holding one browser frame and a status bar. Dialogs run over it are
// window-modal, so the main window stays usable beside them. The database
// object makes the window once and then only shows and hides it
// (TOrbDatabase::GetExplorerWindow); closing it hides it.
#pragma once

#include "core/VekForm.h"

class QStatusBar;
class TVekExplorerFrame;

class TfrmExplorer : public TfrmVekForm
{
    Q_OBJECT
public:
    explicit TfrmExplorer(QWidget *parent = nullptr);
    ~TfrmExplorer() override;

    QStatusBar *stbStatusbar;
    TVekExplorerFrame *FrameExplorer;
    // True from the end of the first show until the window is closed.
    bool FormLoaded = false;

    // "<application name> Explorer", then " - " and the page's title.
    void SetTitle(const QString &Title);

    void FormShow();
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    void VekExplorerFrame1ExplorerNewDocument(const QString &Title);
    void FrameExploreracCloseExecute();
    void FrameExploreracRefreshExecute();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};
