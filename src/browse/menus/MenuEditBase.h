// TfrmMenuEditBase: the editor of a user-editable menu. The left pane shows
// the menu's groups as a tree (the menu itself is the root, its submenus the
// nodes below), the right pane the items of the selected group. The editor
// reads the menu file, lets the user change it and writes it back on OK.
// A concrete menu derives its own editor and sets the classes of its item
// dialog, items and item lists (the sites menu: SitesMenuEdit.h).
//
// Each tree node owns an item list and each list entry owns an item. The
// list shows copies of the selected node's items; StoreGroup copies them
// back into the node before the selection moves, before a group is removed,
// before a sort and before saving.
#pragma once

#include "browse/menus/MenuEditItemBase.h"
#include "browse/menus/OrbMenu.h"
#include "controls/VekResizeForm.h"

#include <QString>

#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;
class TVekImageList;
class TVekListView;
class TVekSpeedButton;
class TVekTreeView;

class TfrmMenuEditBase : public TfrmVekResizeForm
{
    Q_OBJECT
public:
    explicit TfrmMenuEditBase(QWidget *parent = nullptr);
    ~TfrmMenuEditBase() override;

    // An item to add to the menu's own items when the dialog opens (the
    // caller keeps it).
    const TOrbMenuItem *AutoAddMenuItem = nullptr;
    // The menu file.
    QString Filename;
    TOrbMenu *MenuObject = nullptr;
    // The help topic of the Help button (0: none).
    int HelpContextID = 0;

    bool GroupModified = false;
    // The tree node whose items the list shows.
    QTreeWidgetItem *GroupNode = nullptr;
    TMenuEditItemFormClass MenuEditItemFormClass = MenuEditItemFormClassOf<TfrmMenuEditItemBase>();
    TCollectionItemClass MenuItemClass = CollectionItemClassOf<TOrbMenuItem>();
    TOrbMenuItemsClass MenuItemsClass = OrbMenuItemsClassOf<TOrbMenuItems>();
    bool MenuIsReset = false;
    bool Modified = false;

    // The item list of a tree node and the item of a list entry.
    static TOrbMenuItems *NodeItems(const QTreeWidgetItem *Node);
    static TOrbMenuItem *EntryItem(const QTreeWidgetItem *Entry);

    // A new child of the selected node with an empty item list.
    virtual QTreeWidgetItem *AddGroupNode(const QString &Text);
    virtual QString AddGroupCaption() const { return QStringLiteral("Add Sub-Menu"); }
    virtual QString RemoveGroupCaption() const { return QStringLiteral("Remove Sub-Menu"); }
    virtual QString RemoveGroupNote() const
    {
        return QStringLiteral("NOTE! This will remove all menu items in this sub-menu.");
    }
    virtual QString RenameGroupCaption() const { return QStringLiteral("Rename Sub-Menu"); }
    virtual QString RemoveItemCaption() const { return QStringLiteral("Remove Menu Item"); }
    virtual QString RootCaption() const = 0;
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual void UpdateButtons();
    // Shows the entry's item in its row; the entry becomes focused and
    // selected.
    virtual void ShowItem(QTreeWidgetItem *ListItem);

    // The menu file into the tree, and back. SaveMenu reports a failure in
    // the error box and answers False.
    void LoadMenu();
    bool SaveMenu();
    void ShowGroup();
    void StoreGroup();

    // What the buttons, pop-up entries and controls do.
    void AddGroup();
    void RenameGroup();
    void RemoveGroup();
    void ClearGroup();
    void AddItem();
    void EditItem();
    void AddSeparator();
    void RemoveItem();
    void ResetMenu();
    // The focused list entry dropped on a tree node: its item moves to the
    // end of that node's list (nothing on the selected node).
    void DropItemOnGroup(QTreeWidgetItem *Node);
    // A click on a column header: sorts the group by that column.
    void SortItems(int Column);
    // OK saves a changed menu and closes; a failed save keeps the dialog
    // open. Without changes the result is OK only after a reset.
    void btnOKClick();
    void btnCancelClick();
    void btnHelpClick();
    // The two pop-up menus before they show.
    void popGroupsPopup();
    void popItemsPopup();

    void FormShow() override;
    void FormResize() override;

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnReset = nullptr;
    QPushButton *btnHelp = nullptr;
    QSplitter *Splitter = nullptr;
    TVekTreeView *trvGroups = nullptr;
    QWidget *panGroups = nullptr;
    TVekSpeedButton *btnGroupAdd = nullptr;
    TVekSpeedButton *btnGroupRename = nullptr;
    TVekSpeedButton *btnGroupRemove = nullptr;
    TVekListView *ltvItems = nullptr;
    QMenu *popGroups = nullptr;
    QAction *popGroups_Add = nullptr;
    QAction *popGroups_Edit = nullptr;
    QAction *popGroups_Remove = nullptr;
    QAction *popGroups_Clear = nullptr;
    QAction *popGroups_MoveUp = nullptr;
    QAction *popGroups_MoveDown = nullptr;
    QAction *popGroups_CollapseAll = nullptr;
    QAction *popGroups_ExpandAll = nullptr;
    QMenu *popItems = nullptr;
    QAction *popItems_Add = nullptr;
    QAction *popItems_Edit = nullptr;
    QAction *popItems_Remove = nullptr;
    QAction *popItems_AddSeparator = nullptr;
    QAction *popItems_ResetMenu = nullptr;
    QAction *popItems_MoveUp = nullptr;
    QAction *popItems_MoveDown = nullptr;
    TVekImageList *imlTree = nullptr;
    TVekImageList *imlButtons = nullptr;
    TVekImageList *imlItems = nullptr;

protected:
    // The registry key of the form's settings.
    QString SettingsKey() const;
    // Closing without OK asks before changes are dropped.
    void reject() override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<TOrbMenuItem> NewItem() const;
    // A new list entry at index owning item.
    QTreeWidgetItem *InsertEntry(int index, std::unique_ptr<TOrbMenuItem> item);
    // The index after the selected entry, or the end of the list.
    int InsertIndex() const;
    QTreeWidgetItem *NewNode(QTreeWidgetItem *parent, const QString &text);
    void UpdateNodeIcons(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void ItemsChanged();
    void ShowError(const std::exception &E, const QString &Caption);
    void ConnectControls();

    int FSplitterPos = 0;    // the pane's width to restore when it is closed
    double FSplitterRatio = 1.0 / 3;
    QPoint FDragStart;
    bool FListDragging = false;
};
