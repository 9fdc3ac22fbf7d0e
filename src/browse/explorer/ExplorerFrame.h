// TVekExplorerFrame: a record browser under a tool bar of its actions:
// Back and Forward (each with a drop-down list of the history), Home,
// Refresh, Edit, Find, Copy, Print, Save, the text size and Close. The
// record-browser window holds one; a product may put one anywhere.
#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TVekExplorer;
class TVekImageList;

class TVekExplorerFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TVekExplorerFrame(QWidget *AOwner = nullptr);
    ~TVekExplorerFrame() override;

    TVekExplorer *Explorer;
    QToolBar *tbrStandard;
    QToolButton *btnBack;
    QToolButton *btnForward;
    QToolButton *btnSize;
    QMenu *mnuBack;
    QMenu *mnuForward;
    QMenu *mnuSize;
    QAction *mnuSize_Largest;
    QAction *mnuSize_Larger;
    QAction *mnuSize_Medium;
    QAction *mnuSize_Smaller;
    QAction *mnuSize_Smallest;

    QAction *acHome;
    QAction *acBack;
    QAction *acForward;
    QAction *acRefresh;
    QAction *acEdit;
    QAction *acShowInList;
    QAction *acFind;
    QAction *acCopy;
    QAction *acPrint;
    QAction *acSave;
    QAction *acFontSize;
    QAction *acClose;
    QAction *acRefresh2;

    TVekImageList *ImageList16;
    TVekImageList *ImageList24;

    // The tool bar's pictures: 16 pixels when the settings' tool-bar bitmap
    // size is 16 (drop-down buttons at least 35 pixels wide), else 24 (45).
    void SelectImageList();
    // Enables (and shows or hides) every action by the browser's state.
    void UpdateActions();

    // The history drop-downs and the text-size menu, filled as they open.
    void btnBackPopup();
    void btnForwardPopup();
    void btnSizePopup();
    // A text size picked: stored and applied to every browser.
    void popSize_LargestClick(QAction *Sender);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FillHistoryMenu(QMenu &Menu, bool Forward);
};
