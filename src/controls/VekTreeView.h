// TVekTreeView: a tree whose nodes the user may rearrange (dragging, or
// Ctrl+Up / Ctrl+Down when Rearrange is on); every move is reported through
// OnRearranged and marks the tree Modified. Each node carries a data
// pointer (NodeData). Moves keep a node's subtree and its expanded state.
//
// Dragging is done by the tree itself (press, move, release over a node),
// never through a modal drag loop; DropNode is the drop of such a drag.
#pragma once

#include <QColor>
#include <QPointer>
#include <QMenu>
#include <QTreeWidget>

#include <functional>



class TVekTreeView : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(bool VekReadOnly READ VekReadOnly WRITE SetVekReadOnly)
    Q_PROPERTY(int ItemHeightExtra READ ItemHeightExtra WRITE SetItemHeightExtra)
    Q_PROPERTY(int Levels READ Levels WRITE SetLevels)
    Q_PROPERTY(bool Modified READ Modified WRITE SetModified)
    Q_PROPERTY(bool Rearrange READ Rearrange WRITE SetRearrange)

public:
    using Node = QTreeWidgetItem;
    using DeleteItemEvent = std::function<void(TVekTreeView *, Qt::KeyboardModifiers)>;
    using RearrangedEvent = std::function<void(TVekTreeView *, Node *node1, Node *node2)>;
    using NotifyEvent = std::function<void(TVekTreeView *)>;
    using ChangeEvent = std::function<void(TVekTreeView *, Node *)>;

    explicit TVekTreeView(QWidget *parent = nullptr);

    // Finishes set-up after the properties are set (colour, row height): the
    // form calls it once, like a loader.
    virtual void Loaded();

    // Nodes --------------------------------------------------------------
    // Adds a node under parent (top level when null); returns it.
    Node *AddNode(Node *parent, const QString &text, void *data = nullptr);
    static void *NodeData(const Node *node);
    static void SetNodeData(Node *node, void *data);
    Node *Selected() const { return currentItem(); }
    void SetSelected(Node *node);
    // All nodes in index order (depth first, parents before children).
    QList<Node *> AllNodes() const;
    int AbsoluteIndex(const Node *node) const;

    // Operations ------------------------------------------------------------
    void Clear();
    void CollapseAll();
    void ExpandAll();
    void DeleteSelected();
    // With startNode: its first direct child with data value; without: the
    // first node in index order with it. Null when none.
    Node *FindData(Node *startNode, void *value) const;
    static int Level(const Node *node);
    void MakeVisible();
    void SelectNode(const QString &text);
    bool MoveUp();
    bool MoveDown();
    // The drop of a drag of the selected node on target (see the .cpp).
    // Returns true when a move was made and reported.
    bool DropNode(Node *target);

    // Properties ----------------------------------------------------------
    bool VekReadOnly() const { return FVekReadOnly; }
    void SetVekReadOnly(bool v);
    int ItemHeightExtra() const { return FItemHeightExtra; }
    void SetItemHeightExtra(int v) { FItemHeightExtra = v; }
    int Levels() const { return FLevels; }
    void SetLevels(int v) { FLevels = v; }
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    bool Rearrange() const { return FRearrange; }
    void SetRearrange(bool v);
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *menu) { FPopupMenu = menu; }

    // Events
    DeleteItemEvent OnDeleteItem;
    RearrangedEvent OnRearranged;
    NotifyEvent OnResize;
    NotifyEvent OnVekDblClick;
    // The selection changed (not passed on while NoChange is set).
    ChangeEvent OnChange;

    int VekItemHeight = 0;
    QColor OldColor;
    bool OldRearrange = false;
    QPoint PMouseDown;
    // While set, the next selection change is not passed on to OnChange; it
    // is cleared after each change.
    bool NoChange = false;

protected:
    // The rearranged notification: OnRearranged, then Modified.
    virtual void Rearranged(Node *node1, Node *node2);

    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // Takes node out of its place and puts it at index of newParent (top
    // level when null), keeping the expanded state of its subtree.
    void MoveNode(Node *node, Node *newParent, int index);
    void UpdateColor();

    bool FVekReadOnly = false;
    int FItemHeightExtra = 3;
    int FLevels = 0;
    bool FModified = false;
    bool FRearrange = false;
    bool FLoaded = false;
    bool FDragging = false;
    bool FMoving = false;
    QPointer<QMenu> FPopupMenu;
};
