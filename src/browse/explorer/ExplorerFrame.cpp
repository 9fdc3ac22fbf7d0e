#include "browse/explorer/ExplorerFrame.h"

#include "browse/resources/BrowseResources.h"
#include "browse/explorer/HtmlView.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/explorer/VekExplorer.h"
#include "browse/explorer/VekExplorerCommands.h"
#include "browse/explorer/VekExplorerOptions.h"
#include "controls/VekImageList.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "core/OrbConfigProcs.h"
#include "platform/vcl/ShortCut.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QAction *NewAction(QWidget *Owner, const QString &Name, const QString &Caption, TShortCut ShortCut = scNone)
{
    auto *action = new QAction(Caption, Owner);
    action->setObjectName(Name);
    action->setToolTip(Caption);
    if (ShortCut != scNone) {
        action->setShortcut(ShortCutToKeySequence(ShortCut));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    Owner->addAction(action);
    return action;
}

bool GuestReadOnly()
{
    const TOrbDatabase *db = OrbDatabase();
    return db && db->GuestReadOnly;
}

} // namespace

TVekExplorerFrame::TVekExplorerFrame(QWidget *AOwner) : QWidget(AOwner)
{
    EnsureBrowseResources();
    setObjectName(QStringLiteral("VekExplorerFrame"));

    acHome = NewAction(this, QStringLiteral("acHome"), QStringLiteral("Home"));
    acBack = NewAction(this, QStringLiteral("acBack"), QStringLiteral("Back"), 32805);
    acForward = NewAction(this, QStringLiteral("acForward"), QStringLiteral("Forward"), 32807);
    acRefresh = NewAction(this, QStringLiteral("acRefresh"), QStringLiteral("Refresh"), 16466);
    acEdit = NewAction(this, QStringLiteral("acEdit"), QStringLiteral("Edit"), 16453);
    acShowInList = NewAction(this, QStringLiteral("acShowInList"), QStringLiteral("Show in List"));
    acFind = NewAction(this, QStringLiteral("acFind"), QStringLiteral("Find"), 16454);
    acCopy = NewAction(this, QStringLiteral("acCopy"), QStringLiteral("Copy"), 16451);
    acPrint = NewAction(this, QStringLiteral("acPrint"), QStringLiteral("Print"));
    acSave = NewAction(this, QStringLiteral("acSave"), QStringLiteral("Save"));
    acFontSize = NewAction(this, QStringLiteral("acFontSize"), QStringLiteral("Size"));
    acClose = NewAction(this, QStringLiteral("acClose"), QStringLiteral("Close"));
    acRefresh2 = NewAction(this, QStringLiteral("acRefresh2"), QStringLiteral("acRefresh2"), 116);
    acBack->setEnabled(false);
    acForward->setEnabled(false);
    acEdit->setEnabled(false);
    acCopy->setEnabled(false);
    acShowInList->setEnabled(false);
    acShowInList->setVisible(false);

    Explorer = new TVekExplorer(this);
    Explorer->setObjectName(QStringLiteral("Explorer"));
    Explorer->SetMode(exmWindow);

    tbrStandard = new QToolBar(this);
    tbrStandard->setObjectName(QStringLiteral("tbrStandard"));
    tbrStandard->setMovable(false);
    tbrStandard->setFloatable(false);
    tbrStandard->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbrStandard->addAction(acBack);
    tbrStandard->addAction(acForward);
    tbrStandard->addAction(acHome);
    tbrStandard->addAction(acRefresh);
    tbrStandard->addSeparator();
    tbrStandard->addAction(acEdit);
    tbrStandard->addAction(acShowInList);
    tbrStandard->addSeparator();
    tbrStandard->addAction(acFind);
    tbrStandard->addAction(acCopy);
    tbrStandard->addAction(acPrint);
    tbrStandard->addAction(acSave);
    tbrStandard->addSeparator();
    tbrStandard->addAction(acFontSize);
    tbrStandard->addSeparator();
    tbrStandard->addAction(acClose);

    btnBack = qobject_cast<QToolButton *>(tbrStandard->widgetForAction(acBack));
    btnForward = qobject_cast<QToolButton *>(tbrStandard->widgetForAction(acForward));
    btnSize = qobject_cast<QToolButton *>(tbrStandard->widgetForAction(acFontSize));
    mnuBack = new QMenu(this);
    mnuForward = new QMenu(this);
    mnuSize = new QMenu(this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setMenu(mnuBack);
    btnBack->setPopupMode(QToolButton::MenuButtonPopup);
    btnForward->setObjectName(QStringLiteral("btnForward"));
    btnForward->setMenu(mnuForward);
    btnForward->setPopupMode(QToolButton::MenuButtonPopup);
    btnSize->setObjectName(QStringLiteral("btnSize"));
    btnSize->setMenu(mnuSize);
    btnSize->setPopupMode(QToolButton::InstantPopup);

    auto *sizes = new QActionGroup(mnuSize);
    auto addSize = [&](const QString &Name, const QString &Caption, int Tag) {
        QAction *item = mnuSize->addAction(Caption);
        item->setObjectName(Name);
        item->setCheckable(true);
        item->setData(Tag);
        sizes->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { popSize_LargestClick(item); });
        return item;
    };
    mnuSize_Largest = addSize(QStringLiteral("mnuSize_Largest"), QStringLiteral("Largest"), 5);
    mnuSize_Larger = addSize(QStringLiteral("mnuSize_Larger"), QStringLiteral("Larger"), 4);
    mnuSize_Medium = addSize(QStringLiteral("mnuSize_Medium"), QStringLiteral("Medium"), 3);
    mnuSize_Smaller = addSize(QStringLiteral("mnuSize_Smaller"), QStringLiteral("Smaller"), 2);
    mnuSize_Smallest = addSize(QStringLiteral("mnuSize_Smallest"), QStringLiteral("Smallest"), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbrStandard);
    layout->addWidget(Explorer, 1);

    ImageList16 = new TVekImageList(this);
    ImageList24 = new TVekImageList(this);
    ImageList24->SetSize(24, 24);
    ImageList16->SetImagelist24(ImageList24);
    const std::pair<QAction *, const char *> pictures[] = {
        {acHome, "explorerhome16"},   {acBack, "explorerback16"},         {acForward, "explorerforward16"},
        {acEdit, "recordedit16"},     {acRefresh, "explorerrefresh16"},   {acCopy, "copy16"},
        {acFind, "find16"},           {acPrint, "print16"},               {acSave, "filesave16"},
        {acFontSize, "explorerfontsize16"}, {acClose, "closewindow16"}, {acShowInList, "explorershowinlist16"},
    };
    for (const auto &[action, name] : pictures) {
        ImageList16->AddBitmap(QString::fromLatin1(name), 0xFF00FF);
        action->setProperty("ImageIndex", ImageList16->Count() - 1);
    }
    SelectImageList();

    connect(mnuBack, &QMenu::aboutToShow, this, [this] { btnBackPopup(); });
    connect(mnuForward, &QMenu::aboutToShow, this, [this] { btnForwardPopup(); });
    connect(mnuSize, &QMenu::aboutToShow, this, [this] { btnSizePopup(); });
    connect(acHome, &QAction::triggered, this, [this] { Explorer->GoHome(true); });
    connect(acBack, &QAction::triggered, this,
            [this] { Explorer->GotoHistory(Explorer->URLHistory().Index() - 1); });
    connect(acForward, &QAction::triggered, this,
            [this] { Explorer->GotoHistory(Explorer->URLHistory().Index() + 1); });
    connect(acRefresh, &QAction::triggered, this, [this] { Explorer->Refresh(); });
    connect(acRefresh2, &QAction::triggered, this, [this] { Explorer->Refresh(); });
    connect(acEdit, &QAction::triggered, this, [this] { Explorer->Edit(); });
    connect(acFind, &QAction::triggered, this, [this] { Explorer->Find(); });
    connect(acCopy, &QAction::triggered, this, [this] { Explorer->CopyToClipboard(); });
    connect(acPrint, &QAction::triggered, this, [this] { Explorer->Print(); });
    connect(acSave, &QAction::triggered, this, [this] { Explorer->SaveHTML(); });

    // The actions follow the browser's state.
    connect(Explorer, &TVekExplorer::NewDocument, this, [this] { UpdateActions(); });
    connect(Explorer->Browser(), &QTextEdit::selectionChanged, this, [this] { UpdateActions(); });
    ApplyDefaultFontToFrame(this);
    setFocusPolicy(Qt::NoFocus);
    UpdateActions();
}

TVekExplorerFrame::~TVekExplorerFrame() = default;

void TVekExplorerFrame::SelectImageList()
{
    const bool small = AppInstance && AppInstance->Config() && AppInstance->Config()->BitmapSizeToolbar() == 16;
    const TVekImageList *list = small ? ImageList16 : ImageList24;
    tbrStandard->setIconSize(QSize(list->Width(), list->Height()));
    for (QAction *action : actions()) {
        const QVariant index = action->property("ImageIndex");
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < list->Count())
            action->setIcon(QIcon(list->Image(index.toInt())));
    }
    const int minWidth = small ? 35 : 45;
    for (QToolButton *button : {btnBack, btnForward, btnSize})
        button->setMinimumWidth(minWidth);
}

void TVekExplorerFrame::UpdateActions()
{
    const TURLHistory &history = Explorer->URLHistory();
    const int index = history.Index();
    const int count = history.Count();
    const TURLHistoryItem *entry = history.Current();
    const bool guest = GuestReadOnly();
    acBack->setEnabled(index > 0);
    acForward->setEnabled(index >= 0 && index < count - 1);
    const bool canRefresh = index != -1 && entry && entry->PageType != eptError;
    acRefresh->setEnabled(canRefresh);
    acRefresh2->setEnabled(isVisible() && canRefresh);
    bool canEdit = false;
    if (entry && entry->PageType == eptRecord) {
        const TOrbDatabase *db = OrbDatabase();
        const TDBTable *table = nullptr;
        if (db) {
            try {
                table = db->Tables.GetItem(entry->Table);
            } catch (...) {
                table = nullptr;
            }
        }
        canEdit = table && table->CanEditRecord && !guest;
        acEdit->setVisible(!guest);
    }
    acEdit->setEnabled(canEdit);
    acCopy->setEnabled(Explorer->SelLength() != 0);
    acSave->setEnabled(!guest);
    acSave->setVisible(!guest);
}

void TVekExplorerFrame::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    UpdateActions();
}

void TVekExplorerFrame::FillHistoryMenu(QMenu &Menu, bool Forward)
{
    Menu.clear();
    const TURLHistory &history = Explorer->URLHistory();
    QStringList titles;
    for (int i = 0; i < history.Count(); ++i)
        titles << history.Item(i)->Title;
    for (const TExplorerHistoryItem &item : ExplorerHistoryItems(titles, history.Index(), Forward)) {
        QAction *action = Menu.addAction(item.Caption);
        action->setData(item.Index);
        const int target = item.Index;
        connect(action, &QAction::triggered, this, [this, target] { Explorer->GotoHistory(target); });
    }
}

void TVekExplorerFrame::btnBackPopup() { FillHistoryMenu(*mnuBack, false); }

void TVekExplorerFrame::btnForwardPopup() { FillHistoryMenu(*mnuForward, true); }

void TVekExplorerFrame::btnSizePopup()
{
    const int size = ExplorerOptionsOrDefaults().FontSize();
    for (QAction *item : mnuSize->actions())
        item->setChecked(item->data().toInt() == size);
}

void TVekExplorerFrame::popSize_LargestClick(QAction *Sender)
{
    if (!ExplorerOptions())
        CreateExplorerOptions();
    ExplorerOptions()->SetFontSize(Sender->data().toInt());
    ExplorerOptions()->SaveToRegistry(true);
}
