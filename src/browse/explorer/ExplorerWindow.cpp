#include "browse/explorer/ExplorerWindow.h"

#include "browse/resources/BrowseResources.h"
#include "browse/explorer/ExplorerFrame.h"
#include "browse/explorer/HtmlView.h"
#include "browse/explorer/VekExplorer.h"
#include "core/OrbApp.h"
#include "core/VekFormEnh.h"
#include "platform/vcl/DialogService.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QStatusBar>
#include <QVBoxLayout>

TfrmExplorer::TfrmExplorer(QWidget *parent) : TfrmVekForm(parent)
{
    EnsureBrowseResources();
    setObjectName(QStringLiteral("frmExplorer"));
    // A window of its own: not owned by the main window, with minimise and
    // maximise boxes and its own task-bar entry.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/vek/icons/explorer.png")));
    setWindowTitle(QStringLiteral("Explorer"));
    setSizeGripEnabled(true);
    SetWindowModalDialogs(this);

    FrameExplorer = new TVekExplorerFrame(this);
    FrameExplorer->setObjectName(QStringLiteral("FrameExplorer"));
    stbStatusbar = new QStatusBar(this);
    stbStatusbar->setObjectName(QStringLiteral("stbStatusbar"));
    stbStatusbar->setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FrameExplorer, 1);
    layout->addWidget(stbStatusbar);

    TVekExplorer *browser = FrameExplorer->Explorer;
    browser->SetStatusbar(stbStatusbar);
    connect(browser, &TVekExplorer::NewDocument, this,
            [this](const QString &Title) { VekExplorerFrame1ExplorerNewDocument(Title); });
    // The window runs the frame's Close and Refresh.
    FrameExplorer->acRefresh->disconnect(FrameExplorer);
    connect(FrameExplorer->acRefresh, &QAction::triggered, this, [this] { FrameExploreracRefreshExecute(); });
    connect(FrameExplorer->acClose, &QAction::triggered, this, [this] { FrameExploreracCloseExecute(); });
    setFocusProxy(browser);

    TVekFormEnh *placement = VekFormEnh();
    placement->SetAllowMinimized(false);
    placement->SetDefWinSizePercent(true);
    placement->SetDefWinSizeX(90);
    placement->SetDefWinSizeY(90);
    placement->SetDefWinSizeXMax(1000);
    placement->SetDefWinSizeYMax(800);
    placement->SetMinSizeX(300);
    placement->SetMinSizeY(300);
    placement->SetSavePosition(true);
    placement->SetSaveSize(true);
    FormCreate();
}

TfrmExplorer::~TfrmExplorer() = default;

void TfrmExplorer::FormCreate()
{
    TfrmVekForm::FormCreate();
    SetCenterOver(true);
    SetTitle(QString());
    FormLoaded = false;
    FrameExplorer->Explorer->SetExplorerForm(this);
}

void TfrmExplorer::SetTitle(const QString &Title)
{
    const QString name = AppInstance ? AppInstance->Name : QString();
    QString caption = name.isEmpty() ? QStringLiteral("Explorer") : name + QStringLiteral(" Explorer");
    if (!Title.isEmpty())
        caption += QStringLiteral(" - ") + Title;
    setWindowTitle(caption);
}

void TfrmExplorer::showEvent(QShowEvent *e)
{
    TfrmVekForm::showEvent(e);
    FormShow();
}

void TfrmExplorer::FormShow()
{
    FrameExplorer->UpdateActions();
    FrameExplorer->Explorer->setFocus();
    FormLoaded = true;
}

void TfrmExplorer::VekExplorerFrame1ExplorerNewDocument(const QString &Title)
{
    SetTitle(Title);
    if (FormLoaded && FrameExplorer->Explorer->isEnabled() && FrameExplorer->Explorer->isVisible())
        FrameExplorer->Explorer->setFocus();
}

void TfrmExplorer::FormCloseQuery(bool &CanClose)
{
    // Dialogs left open over the window go with it.
    FrameExplorer->Explorer->HideFindDialog();
    CanClose = true;
}

void TfrmExplorer::FormClose()
{
    FormLoaded = false;
}

void TfrmExplorer::closeEvent(QCloseEvent *e)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        e->ignore();
        return;
    }
    // Closing hides the window; the database object shows it again for
    // the next page.
    TfrmVekForm::closeEvent(e);
    FormClose();
}

void TfrmExplorer::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        close();
        return;
    }
    TfrmVekForm::keyPressEvent(e);
}

void TfrmExplorer::FrameExploreracCloseExecute() { close(); }

void TfrmExplorer::FrameExploreracRefreshExecute() { FrameExplorer->Explorer->Refresh(); }
