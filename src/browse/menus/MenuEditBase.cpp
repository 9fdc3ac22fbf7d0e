#include "browse/menus/MenuEditBase.h"

#include "browse/resources/BrowseResources.h"

#include "controls/VekImageList.h"
#include "controls/VekListView.h"
#include "controls/VekSmallControls.h"
#include "controls/VekTreeView.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "core/VekFormEnh.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/win/Registry.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <vector>

namespace {

const int ButtonWidth = 75;
const int ButtonHeight = 25;
const int Margin = 8;
const int MaskColor = 0xFF00FF;

// A tree node that owns the item list of its group.
class TMenuGroupNode : public QTreeWidgetItem
{
public:
    TMenuGroupNode(const QString &text, std::unique_ptr<TOrbMenuItems> items)
        : QTreeWidgetItem(QStringList{text}), Items(std::move(items))
    {
    }
    std::unique_ptr<TOrbMenuItems> Items;
};

// A list entry that owns its item.
class TMenuItemEntry : public QTreeWidgetItem
{
public:
    explicit TMenuItemEntry(std::unique_ptr<TOrbMenuItem> item) : Item(std::move(item)) {}
    std::unique_ptr<TOrbMenuItem> Item;
};

} // namespace

TfrmMenuEditBase::TfrmMenuEditBase(QWidget *parent) : TfrmVekResizeForm(parent)
{
    EnsureBrowseResources();
    setObjectName(QStringLiteral("frmMenuEditBase"));
    setWindowTitle(QStringLiteral("Edit Menu"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    VekFormEnh()->SetDefWinSizeX(750);
    VekFormEnh()->SetDefWinSizeY(550);
    VekFormEnh()->SetMinSizeX(400);
    VekFormEnh()->SetMinSizeY(300);
    VekFormEnh()->SetSaveSize(true);
    VekFormEnh()->SetAllowMinimized(false);

    imlTree = new TVekImageList(this);
    imlTree->AddBitmap(QStringLiteral("folderclosed16"), MaskColor);
    imlTree->AddBitmap(QStringLiteral("folderopen16"), MaskColor);
    imlButtons = new TVekImageList(this);
    imlButtons->AddBitmap(QStringLiteral("itemadd"), MaskColor);
    imlButtons->AddBitmap(QStringLiteral("itemrename"), MaskColor);
    imlButtons->AddBitmap(QStringLiteral("itemremove"), MaskColor);
    imlItems = new TVekImageList(this);
    imlItems->AddBitmap(QStringLiteral("separator16"), MaskColor);

    auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    btnOK = button(QStringLiteral("btnOK"), QStringLiteral("&OK"));
    btnOK->setDefault(true);
    btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("&Cancel"));
    btnAdd = button(QStringLiteral("btnAdd"), QStringLiteral("&Add..."));
    btnEdit = button(QStringLiteral("btnEdit"), QStringLiteral("&Edit..."));
    btnRemove = button(QStringLiteral("btnRemove"), QStringLiteral("&Remove"));
    btnReset = button(QStringLiteral("btnReset"), QStringLiteral("&Reset"));
    btnHelp = button(QStringLiteral("btnHelp"), QStringLiteral("&Help"));

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(7);
    Splitter->setChildrenCollapsible(true);
    auto *left = new QWidget(Splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    trvGroups = new TVekTreeView(left);
    trvGroups->setObjectName(QStringLiteral("trvGroups"));
    trvGroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trvGroups->SetRearrange(true);
    trvGroups->setContextMenuPolicy(Qt::CustomContextMenu);
    trvGroups->Loaded();
    leftLayout->addWidget(trvGroups);
    panGroups = new QWidget(left);
    panGroups->setObjectName(QStringLiteral("panGroups"));
    auto *panLayout = new QHBoxLayout(panGroups);
    panLayout->setContentsMargins(0, 0, 0, 0);
    panLayout->setSpacing(0);
    auto speedButton = [this, panLayout](const QString &name, int image, const QString &hint) {
        auto *b = new TVekSpeedButton(panGroups);
        b->setObjectName(name);
        b->setIcon(QIcon(imlButtons->Image(image)));
        b->setToolTip(hint);
        b->Loaded();
        b->AutoSize();
        panLayout->addWidget(b);
        return b;
    };
    btnGroupAdd = speedButton(QStringLiteral("btnGroupAdd"), 0, QStringLiteral("Add sub-menu"));
    btnGroupRename = speedButton(QStringLiteral("btnGroupRename"), 1, QStringLiteral("Rename sub-menu"));
    btnGroupRemove = speedButton(QStringLiteral("btnGroupRemove"), 2, QStringLiteral("Remove sub-menu"));
    panLayout->addStretch();
    panGroups->setFixedHeight(btnGroupAdd->height());
    leftLayout->addWidget(panGroups);

    ltvItems = new TVekListView(Splitter);
    ltvItems->setObjectName(QStringLiteral("ltvItems"));
    ltvItems->AddColumn(QStringLiteral("Title"), 250);
    ltvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    ltvItems->SetRearrange(true);
    ltvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    ltvItems->setSortingEnabled(false);
    ltvItems->header()->setSectionsClickable(true);
    ltvItems->viewport()->installEventFilter(this);
    Splitter->addWidget(left);
    Splitter->addWidget(ltvItems);

    popGroups = new QMenu(this);
    popGroups->setObjectName(QStringLiteral("popGroups"));
    popGroups_Add = popGroups->addAction(QStringLiteral("&Add..."));
    popGroups_Edit = popGroups->addAction(QStringLiteral("&Rename..."));
    popGroups_Remove = popGroups->addAction(QStringLiteral("R&emove"));
    popGroups->addSeparator();
    popGroups_Clear = popGroups->addAction(QStringLiteral("&Clear"));
    popGroups->addSeparator();
    popGroups_MoveUp = popGroups->addAction(QStringLiteral("Move &Up"));
    popGroups_MoveDown = popGroups->addAction(QStringLiteral("Move &Down"));
    popGroups->addSeparator();
    popGroups_CollapseAll = popGroups->addAction(QStringLiteral("C&ollapse All"));
    popGroups_ExpandAll = popGroups->addAction(QStringLiteral("E&xpand All"));
    trvGroups->SetPopupMenu(popGroups);

    popItems = new QMenu(this);
    popItems->setObjectName(QStringLiteral("popItems"));
    popItems_Add = popItems->addAction(QStringLiteral("&Add..."));
    popItems_Edit = popItems->addAction(QStringLiteral("&Edit..."));
    popItems_Remove = popItems->addAction(QStringLiteral("&Remove"));
    popItems->addSeparator();
    popItems_AddSeparator = popItems->addAction(QStringLiteral("Add &Separator"));
    popItems->addSeparator();
    popItems_ResetMenu = popItems->addAction(QStringLiteral("Reset &Menu"));
    popItems->addSeparator();
    popItems_MoveUp = popItems->addAction(QStringLiteral("Move &Up"));
    popItems_MoveDown = popItems->addAction(QStringLiteral("Move &Down"));

    ConnectControls();
    resize(600, 399);
    FormResize();
}

TfrmMenuEditBase::~TfrmMenuEditBase()
{
    // The controls outlive this part of the editor: nothing they report
    // while they are taken down may reach it.
    trvGroups->OnChange = nullptr;
    trvGroups->OnRearranged = nullptr;
    ltvItems->OnRearranged = nullptr;
    ltvItems->viewport()->removeEventFilter(this);
    disconnect(trvGroups, nullptr, this, nullptr);
    disconnect(ltvItems, nullptr, this, nullptr);
    disconnect(ltvItems->header(), nullptr, this, nullptr);
}

void TfrmMenuEditBase::ConnectControls()
{
    auto on = [this](auto *sender, auto signal, auto handler) {
        connect(sender, signal, this, Guard(sender, std::move(handler)));
    };
    on(btnOK, &QPushButton::clicked, [this] { btnOKClick(); });
    on(btnCancel, &QPushButton::clicked, [this] { btnCancelClick(); });
    on(btnAdd, &QPushButton::clicked, [this] { AddItem(); });
    on(btnEdit, &QPushButton::clicked, [this] { EditItem(); });
    on(btnRemove, &QPushButton::clicked, [this] { RemoveItem(); });
    on(btnReset, &QPushButton::clicked, [this] { ResetMenu(); });
    on(btnHelp, &QPushButton::clicked, [this] { btnHelpClick(); });
    on(btnGroupAdd, &QToolButton::clicked, [this] { AddGroup(); });
    on(btnGroupRename, &QToolButton::clicked, [this] { RenameGroup(); });
    on(btnGroupRemove, &QToolButton::clicked, [this] { RemoveGroup(); });
    on(popGroups_Add, &QAction::triggered, [this] { AddGroup(); });
    on(popGroups_Edit, &QAction::triggered, [this] { RenameGroup(); });
    on(popGroups_Remove, &QAction::triggered, [this] { RemoveGroup(); });
    on(popGroups_Clear, &QAction::triggered, [this] { ClearGroup(); });
    on(popGroups_MoveUp, &QAction::triggered, [this] { trvGroups->MoveUp(); });
    on(popGroups_MoveDown, &QAction::triggered, [this] { trvGroups->MoveDown(); });
    on(popGroups_CollapseAll, &QAction::triggered, [this] { trvGroups->CollapseAll(); });
    on(popGroups_ExpandAll, &QAction::triggered, [this] { trvGroups->ExpandAll(); });
    on(popItems_Add, &QAction::triggered, [this] { AddItem(); });
    on(popItems_Edit, &QAction::triggered, [this] { EditItem(); });
    on(popItems_Remove, &QAction::triggered, [this] { RemoveItem(); });
    on(popItems_AddSeparator, &QAction::triggered, [this] { AddSeparator(); });
    on(popItems_ResetMenu, &QAction::triggered, [this] { ResetMenu(); });
    on(popItems_MoveUp, &QAction::triggered, [this] { ltvItems->MoveUp(); });
    on(popItems_MoveDown, &QAction::triggered, [this] { ltvItems->MoveDown(); });
    on(popGroups, &QMenu::aboutToShow, [this] { popGroupsPopup(); });
    on(popItems, &QMenu::aboutToShow, [this] { popItemsPopup(); });

    connect(trvGroups, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popGroups->popup(trvGroups->viewport()->mapToGlobal(pos)); });
    connect(ltvItems, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popItems->popup(ltvItems->viewport()->mapToGlobal(pos)); });

    trvGroups->OnChange = [this](TVekTreeView *, QTreeWidgetItem *) {
        StoreGroup(); // into the node shown so far
        ShowGroup();
        UpdateButtons();
    };
    trvGroups->OnRearranged = [this](TVekTreeView *, QTreeWidgetItem *, QTreeWidgetItem *) { Modified = true; };
    trvGroups->OnDeleteItem = [this](TVekTreeView *, Qt::KeyboardModifiers) { RemoveGroup(); };
    trvGroups->OnVekDblClick = [this](TVekTreeView *tree) {
        QTreeWidgetItem *node = tree->Selected();
        if (node && node->childCount() == 0)
            RenameGroup();
        else if (node)
            node->setExpanded(!node->isExpanded());
    };
    connect(trvGroups, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) { UpdateNodeIcons(current, previous); });
    connect(trvGroups, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *node) {
        if (!node->parent())
            node->setExpanded(true); // the root stays open
    });

    ltvItems->OnRearranged = [this](TVekListView *) { ItemsChanged(); };
    ltvItems->OnDeleteItem = [this](TVekListView *, Qt::KeyboardModifiers) { RemoveItem(); };
    connect(ltvItems, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(ltvItems, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(ltvItems, &QTreeWidget::itemDoubleClicked, this, Guard(ltvItems, [this] { EditItem(); }));
    connect(ltvItems->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guard(ltvItems, [this, column] { SortItems(column); })(); });
}

// ---------------------------------------------------------------- helpers

TOrbMenuItems *TfrmMenuEditBase::NodeItems(const QTreeWidgetItem *Node)
{
    const auto *node = dynamic_cast<const TMenuGroupNode *>(Node);
    return node ? node->Items.get() : nullptr;
}

TOrbMenuItem *TfrmMenuEditBase::EntryItem(const QTreeWidgetItem *Entry)
{
    const auto *entry = dynamic_cast<const TMenuItemEntry *>(Entry);
    return entry ? entry->Item.get() : nullptr;
}

std::unique_ptr<TOrbMenuItem> TfrmMenuEditBase::NewItem() const
{
    return std::unique_ptr<TOrbMenuItem>(static_cast<TOrbMenuItem *>(MenuItemClass(nullptr)));
}

QTreeWidgetItem *TfrmMenuEditBase::InsertEntry(int index, std::unique_ptr<TOrbMenuItem> item)
{
    auto *entry = new TMenuItemEntry(std::move(item));
    TVekListView::SetItemData(entry, entry->Item.get());
    ltvItems->insertTopLevelItem(index, entry);
    return entry;
}

int TfrmMenuEditBase::InsertIndex() const
{
    QTreeWidgetItem *selected = ltvItems->Selected();
    return selected ? ltvItems->IndexOf(selected) + 1 : ltvItems->Count();
}

QTreeWidgetItem *TfrmMenuEditBase::NewNode(QTreeWidgetItem *parent, const QString &text)
{
    auto *node = new TMenuGroupNode(text, MenuItemsClass());
    TVekTreeView::SetNodeData(node, node->Items.get());
    node->setIcon(0, QIcon(imlTree->Image(0)));
    if (parent)
        parent->addChild(node);
    else
        trvGroups->addTopLevelItem(node);
    return node;
}

void TfrmMenuEditBase::UpdateNodeIcons(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (previous)
        previous->setIcon(0, QIcon(imlTree->Image(0)));
    if (current)
        current->setIcon(0, QIcon(imlTree->Image(1)));
}

void TfrmMenuEditBase::ItemsChanged()
{
    Modified = true;
    GroupModified = true;
    UpdateButtons();
}

void TfrmMenuEditBase::ShowError(const std::exception &E, const QString &Caption)
{
    if (AppInstance)
        AppInstance->ShowMsgError(E, Caption, QString(), false);
    else
        ShowMsgBox(ExceptionMessage(E), Caption, MB_OK | MB_ICONERROR);
}

QString TfrmMenuEditBase::SettingsKey() const
{
    return QStringLiteral("Software\\Vek\\") + (AppInstance ? AppInstance->NameShort() : QString()) +
           QStringLiteral("\\Forms\\") + objectName();
}

// ---------------------------------------------------------------- groups and items

void TfrmMenuEditBase::ShowGroup()
{
    GroupNode = trvGroups->Selected();
    ltvItems->clear();
    if (const TOrbMenuItems *items = NodeItems(GroupNode))
        for (int i = 0; i < items->Count(); ++i) {
            std::unique_ptr<TOrbMenuItem> copy = NewItem();
            copy->Assign(*items->Item(i));
            ShowItem(InsertEntry(ltvItems->Count(), std::move(copy)));
        }
    if (ltvItems->Count() > 0) {
        ltvItems->clearSelection();
        ltvItems->SetSelected(ltvItems->Items(0));
    }
    GroupModified = false;
}

void TfrmMenuEditBase::StoreGroup()
{
    TOrbMenuItems *items = NodeItems(GroupNode);
    if (!GroupModified || !items)
        return;
    items->Clear();
    for (int i = 0; i < ltvItems->Count(); ++i)
        if (const TOrbMenuItem *item = EntryItem(ltvItems->Items(i)))
            items->Add()->Assign(*item);
    GroupModified = false;
}

void TfrmMenuEditBase::ShowItem(QTreeWidgetItem *ListItem)
{
    const TOrbMenuItem *item = EntryItem(ListItem);
    if (!item)
        return;
    if (item->MenuType() == mtySeparator) {
        ListItem->setText(0, QString(25, QLatin1Char(' ')));
        ListItem->setIcon(0, QIcon(imlItems->Image(0)));
    } else {
        ListItem->setText(0, item->Title());
        ListItem->setIcon(0, QIcon());
    }
    ltvItems->clearSelection();
    ltvItems->SetSelected(ListItem);
}

QTreeWidgetItem *TfrmMenuEditBase::AddGroupNode(const QString &Text)
{
    return NewNode(trvGroups->Selected(), Text);
}

void TfrmMenuEditBase::AddGroup()
{
    if (!trvGroups->Selected())
        return;
    QString name;
    if (!ShowInputBox(AddGroupCaption(), QStringLiteral("Name:"), name, 100, true) || Trim(name).isEmpty())
        return;
    QTreeWidgetItem *node = AddGroupNode(name);
    trvGroups->scrollToItem(node);
    trvGroups->SetSelected(node);
    Modified = true;
}

void TfrmMenuEditBase::RenameGroup()
{
    QTreeWidgetItem *node = trvGroups->Selected();
    if (!node || TVekTreeView::Level(node) == 0)
        return;
    QString name = node->text(0);
    if (!ShowInputBox(RenameGroupCaption(), QStringLiteral("Name:"), name, 100, true) || Trim(name).isEmpty())
        return;
    node->setText(0, name);
    Modified = true;
}

void TfrmMenuEditBase::RemoveGroup()
{
    QTreeWidgetItem *node = trvGroups->Selected();
    if (!node || TVekTreeView::Level(node) == 0)
        return;
    StoreGroup();
    QString text = QStringLiteral("Remove:") + QLatin1Char(' ') + node->text(0);
    const TOrbMenuItems *items = NodeItems(node);
    if ((items && items->Count() > 0) || node->childCount() > 0)
        text += QStringLiteral("\r\r") + RemoveGroupNote();
    if (ShowMsgBox(text, RemoveGroupCaption(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO)
        return;
    // The selection moves on first (the list then shows the next group), so
    // GroupNode never points into the removed subtree.
    trvGroups->DeleteSelected();
    if (GroupNode != trvGroups->Selected())
        ShowGroup();
    Modified = true;
    UpdateButtons();
}

void TfrmMenuEditBase::ClearGroup()
{
    if (!GroupNode)
        return;
    const QString text = QStringLiteral("Remove all menu items from") + QLatin1Char(' ') + GroupNode->text(0) +
                         QLatin1Char('?');
    if (ShowMsgBox(text, QStringLiteral("Clear Group"), MB_YESNO | MB_DEFBUTTON2) == IDNO)
        return;
    ltvItems->clear();
    ItemsChanged();
}

void TfrmMenuEditBase::AddItem()
{
    const std::unique_ptr<TfrmMenuEditItemBase> form = MenuEditItemFormClass(this);
    if (!form->InitForm())
        return;
    form->New = true;
    if (form->ShowModal() != QDialog::Accepted)
        return;
    std::unique_ptr<TOrbMenuItem> item = NewItem();
    form->GetData(*item);
    ShowItem(InsertEntry(InsertIndex(), std::move(item)));
    ItemsChanged();
}

void TfrmMenuEditBase::EditItem()
{
    QTreeWidgetItem *entry = ltvItems->Selected();
    TOrbMenuItem *item = EntryItem(entry);
    if (!item || item->MenuType() != mtyMenuItem)
        return;
    const std::unique_ptr<TfrmMenuEditItemBase> form = MenuEditItemFormClass(this);
    if (!form->InitForm())
        return;
    form->New = false;
    form->SetData(*item);
    if (form->ShowModal() != QDialog::Accepted)
        return;
    form->GetData(*item);
    ShowItem(entry);
    ItemsChanged();
}

void TfrmMenuEditBase::AddSeparator()
{
    std::unique_ptr<TOrbMenuItem> item = NewItem();
    item->SetMenuType(mtySeparator);
    ShowItem(InsertEntry(InsertIndex(), std::move(item)));
    ItemsChanged();
}

void TfrmMenuEditBase::RemoveItem()
{
    const TOrbMenuItem *item = EntryItem(ltvItems->Selected());
    if (!item)
        return;
    const QString text = item->MenuType() == mtySeparator
                             ? QStringLiteral("Remove separator")
                             : QStringLiteral("Remove:") + QLatin1Char(' ') + item->Title();
    if (ShowMsgBox(text, RemoveItemCaption(), MB_YESNO | MB_DEFBUTTON2) == IDNO)
        return;
    ltvItems->DeleteSelected();
    ItemsChanged();
}

void TfrmMenuEditBase::ResetMenu()
{
    if (ShowMsgBox(QStringLiteral("Are you sure you want to reset the menu?"), QStringLiteral("Reset"),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const QString file = MenuObject ? MenuObject->Filename : Filename;
    if (!DeleteToRecycleBin(file)) {
        ShowMsgBox(QStringLiteral("The menu file could not be moved to the trash:\r\n%1\r\n\r\nCheck that the file "
                                  "and its folder may be changed, then try again.")
                       .arg(file),
                   QStringLiteral("Reset"), MB_OK | MB_ICONERROR);
        return;
    }
    Modified = false;
    GroupModified = false;
    LoadMenu();
    MenuIsReset = true;
}

void TfrmMenuEditBase::DropItemOnGroup(QTreeWidgetItem *Node)
{
    QTreeWidgetItem *entry = ltvItems->currentItem();
    const TOrbMenuItem *item = EntryItem(entry);
    TOrbMenuItems *target = NodeItems(Node);
    if (!item || !target || Node == trvGroups->Selected())
        return;
    target->Add()->Assign(*item);
    delete entry;
    ItemsChanged();
}

void TfrmMenuEditBase::SortItems(int Column)
{
    StoreGroup();
    if (TOrbMenuItems *items = NodeItems(GroupNode))
        items->Sort(Column + 1);
    ShowGroup();
    Modified = true;
}

// ---------------------------------------------------------------- the menu file

void TfrmMenuEditBase::LoadMenu()
{
    if (AppInstance)
        AppInstance->WaitStateOn();
    const TVekTreeView::ChangeEvent onChange = std::move(trvGroups->OnChange);
    trvGroups->OnChange = nullptr;
    GroupNode = nullptr;
    ltvItems->clear();
    trvGroups->setCurrentItem(nullptr);
    trvGroups->clear();
    QTreeWidgetItem *root = NewNode(nullptr, RootCaption());
    try {
        TOrbMenuFileReader reader(ReadMenuFileOrDefaults(Filename, MenuObject));
        // path[d]: the node at depth d on the way to the last group read
        std::vector<QTreeWidgetItem *> path{root};
        const std::unique_ptr<TOrbMenuItems> items = MenuItemsClass();
        QString title;
        int64_t level = 0;
        while (reader.NextGroup(title, level)) {
            const int depth = reader.Depth();
            if (depth == 0) {
                // every group of the menu's own items adds to the root
                path.resize(1);
                reader.ReadItems(*items);
                for (int i = 0; i < items->Count(); ++i)
                    NodeItems(root)->Add()->Assign(*items->Item(i));
            } else {
                path.resize(size_t(depth));
                path.push_back(NewNode(path.back(), title));
                reader.ReadItems(*NodeItems(path.back()));
            }
        }
    } catch (const std::exception &e) {
        ShowError(e, QStringLiteral("Load Menu"));
    }
    trvGroups->SetSelected(root);
    UpdateNodeIcons(root, nullptr);
    root->setExpanded(true);
    trvGroups->MakeVisible();
    ShowGroup();
    Modified = false;
    GroupModified = false;
    trvGroups->OnChange = onChange;
    if (AppInstance)
        AppInstance->WaitStateOff();
}

bool TfrmMenuEditBase::SaveMenu()
{
    try {
        TOrbMenuFileWriter writer;
        for (QTreeWidgetItem *node : trvGroups->AllNodes())
            if (const TOrbMenuItems *items = NodeItems(node))
                writer.WriteGroup(node->text(0), TVekTreeView::Level(node), *items);
        WriteMenuFile(Filename, writer.End());
        return true;
    } catch (const std::exception &e) {
        ShowError(e, QStringLiteral("Save Menu"));
        return false;
    }
}

// ---------------------------------------------------------------- form

void TfrmMenuEditBase::btnOKClick()
{
    if (Modified) {
        StoreGroup();
        if (!SaveMenu())
            return; // the edits stay in the dialog
        done(QDialog::Accepted);
        return;
    }
    done(MenuIsReset ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmMenuEditBase::btnCancelClick()
{
    reject();
}

void TfrmMenuEditBase::btnHelpClick()
{
    if (HelpContextID != 0)
        Application().HelpContext(HelpContextID);
}

void TfrmMenuEditBase::reject()
{
    if (AppInstance && !AppInstance->CancelOK(Modified))
        return;
    TfrmVekResizeForm::reject();
}

void TfrmMenuEditBase::done(int r)
{
    SaveSettings();
    TfrmVekResizeForm::done(r);
}

void TfrmMenuEditBase::FormShow()
{
    TfrmVekResizeForm::FormShow();
    LoadSettings();
    LoadMenu();
    if (AutoAddMenuItem) {
        std::unique_ptr<TOrbMenuItem> copy = NewItem();
        copy->Assign(*AutoAddMenuItem);
        ShowItem(InsertEntry(ltvItems->Count(), std::move(copy)));
        Modified = true;
        GroupModified = true;
    }
    UpdateButtons();
}

void TfrmMenuEditBase::UpdateButtons()
{
    QTreeWidgetItem *node = trvGroups->Selected();
    const bool subMenu = node && TVekTreeView::Level(node) > 0;
    btnGroupRename->setEnabled(subMenu);
    btnGroupRemove->setEnabled(subMenu);
    QTreeWidgetItem *entry = ltvItems->Selected();
    const TOrbMenuItem *item = EntryItem(entry);
    btnEdit->setEnabled(item && item->MenuType() == mtyMenuItem);
    btnRemove->setEnabled(entry != nullptr);
}

void TfrmMenuEditBase::popGroupsPopup()
{
    QTreeWidgetItem *node = trvGroups->Selected();
    const bool subMenu = node && TVekTreeView::Level(node) > 0;
    QTreeWidgetItem *parent = node ? node->parent() : nullptr;
    const int index = parent ? parent->indexOfChild(node) : 0;
    popGroups_Add->setEnabled(node);
    popGroups_Edit->setEnabled(subMenu);
    popGroups_Remove->setEnabled(subMenu);
    popGroups_Clear->setEnabled(node && ltvItems->Count() > 0);
    popGroups_MoveUp->setEnabled(subMenu && index > 0);
    popGroups_MoveDown->setEnabled(subMenu && parent && index < parent->childCount() - 1);
    popGroups_CollapseAll->setEnabled(node);
    popGroups_ExpandAll->setEnabled(node);
}

void TfrmMenuEditBase::popItemsPopup()
{
    QTreeWidgetItem *entry = ltvItems->Selected();
    const int index = entry ? ltvItems->IndexOf(entry) : -1;
    popItems_Add->setEnabled(btnAdd->isEnabled());
    popItems_Edit->setEnabled(btnEdit->isEnabled());
    popItems_Remove->setEnabled(btnRemove->isEnabled());
    popItems_MoveUp->setEnabled(index > 0);
    popItems_MoveDown->setEnabled(index >= 0 && index < ltvItems->Count() - 1);
}

void TfrmMenuEditBase::FormResize()
{
    TfrmVekResizeForm::FormResize();
    if (!Splitter)
        return;
    const int left = width() - Margin - ButtonWidth;
    const int step = ButtonHeight + 6;
    btnOK->setGeometry(left, Margin, ButtonWidth, ButtonHeight);
    btnCancel->setGeometry(left, Margin + step, ButtonWidth, ButtonHeight);
    btnAdd->setGeometry(left, Margin + 2 * step + 16, ButtonWidth, ButtonHeight);
    btnEdit->setGeometry(left, Margin + 3 * step + 16, ButtonWidth, ButtonHeight);
    btnRemove->setGeometry(left, Margin + 4 * step + 16, ButtonWidth, ButtonHeight);
    btnReset->setGeometry(left, Margin + 5 * step + 32, ButtonWidth, ButtonHeight);
    btnHelp->setGeometry(left, Margin + 6 * step + 48, ButtonWidth, ButtonHeight);
    // the left pane keeps its share of the width (none while it is closed)
    const QList<int> sizes = Splitter->sizes();
    if (sizes.size() == 2 && sizes[0] + sizes[1] > 0)
        FSplitterRatio = double(sizes[0]) / (sizes[0] + sizes[1]);
    Splitter->setGeometry(Margin, Margin, std::max(0, left - 24 - Margin), std::max(0, height() - 2 * Margin));
    const int total = std::max(0, Splitter->width() - Splitter->handleWidth());
    const int pane = int(total * FSplitterRatio);
    Splitter->setSizes({pane, total - pane});
}

void TfrmMenuEditBase::LoadSettings()
{
    TRegIniFile ini(SettingsKey());
    const int pos = ini.ReadInteger(QStringLiteral("Splitter"), QStringLiteral("Pos"), ScalePixels(160));
    const bool closed = ini.ReadBool(QStringLiteral("Splitter"), QStringLiteral("Closed"), false);
    FSplitterPos = std::max(0, pos);
    const int total = std::max(0, Splitter->width() - Splitter->handleWidth());
    const int pane = closed ? 0 : std::min(FSplitterPos, total);
    Splitter->setSizes({pane, total - pane});
    if (total > 0)
        FSplitterRatio = double(pane) / total;
}

void TfrmMenuEditBase::SaveSettings()
{
    TRegIniFile ini(SettingsKey());
    const QList<int> sizes = Splitter->sizes();
    const bool closed = !sizes.isEmpty() && sizes[0] == 0;
    if (!closed && !sizes.isEmpty())
        FSplitterPos = sizes[0];
    ini.WriteInteger(QStringLiteral("Splitter"), QStringLiteral("Pos"), FSplitterPos);
    ini.WriteBool(QStringLiteral("Splitter"), QStringLiteral("Closed"), closed);
}

bool TfrmMenuEditBase::eventFilter(QObject *watched, QEvent *event)
{
    // An entry dragged out of the list and released over a group moves there.
    if (watched == ltvItems->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            FDragStart = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            FListDragging = false;
            break;
        case QEvent::MouseMove:
            if ((static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton) &&
                (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - FDragStart).manhattanLength() > 3)
                FListDragging = true;
            break;
        case QEvent::MouseButtonRelease: {
            const bool dragging = FListDragging;
            FListDragging = false;
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            const QPoint inTree = trvGroups->viewport()->mapFromGlobal(global);
            if (dragging && trvGroups->viewport()->rect().contains(inTree)) {
                Guard(ltvItems, [this, inTree] { DropItemOnGroup(trvGroups->itemAt(inTree)); })();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return TfrmVekResizeForm::eventFilter(watched, event);
}
