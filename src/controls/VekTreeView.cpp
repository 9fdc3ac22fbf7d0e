/*
 * Implements a one-column tree whose nodes each carry a data pointer and can be reordered by keys
 * or by a press-move-release drag handled inside the mouse handlers. Every reordering goes through
 * MoveNode, which takes a node out, reinserts it and restores its subtree's expanded flags while
 * FMoving keeps the selection change away from OnChange. MoveUp, MoveDown and DropNode then call
 * Rearranged, which fires OnRearranged and sets Modified. Loaded must run after the properties are
 * set: it fixes the row height the delegate uses and enables UpdateColor.
 */
#include "controls/VekTreeView.h"

#include "controls/VekItemRearrange.h"
#include "core/VekCommonText.h"

#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <functional>

namespace {

// The data pointer of a node.
const int kDataRole = Qt::UserRole;

// Rows of the tree are VekItemHeight high once it is set.
class TVekTreeViewDelegate : public QStyledItemDelegate
{
public:
    explicit TVekTreeViewDelegate(TVekTreeView *tree) : QStyledItemDelegate(tree), FTree(tree) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Before Loaded, VekItemHeight is 0, so the style's own row height is kept.
        if (FTree->VekItemHeight > 0)
            s.setHeight(FTree->VekItemHeight);
        return s;
    }

private:
    TVekTreeView *FTree;
};

// The expanded state of node and all its descendants, in index order.
void SaveExpanded(QTreeWidgetItem *node, QList<std::pair<QTreeWidgetItem *, bool>> &out)
{
    out.append({node, node->isExpanded()});
    for (int i = 0; i < node->childCount(); ++i)
        SaveExpanded(node->child(i), out);
}

} // namespace

TVekTreeView::TVekTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // Uniform heights match the delegate, which gives every row the same height once Loaded has
    // run.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TVekTreeViewDelegate(this));
    // Taken again in Loaded, after the form's palette has been applied.
    OldColor = palette().color(QPalette::Base);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
        // Checked before NoChange, so a move's temporary selection changes neither reach OnChange
        // nor use up a pending NoChange.
        if (FMoving)
            return;
        if (NoChange) {
            // NoChange is one-shot: it swallows exactly one change and clears itself.
            NoChange = false;
            return;
        }
        if (OnChange)
            OnChange(this, current);
    });
}

void TVekTreeView::Loaded()
{
    OldColor = palette().color(QPalette::Base);
    const QFont f = font();
    // Row height is the font's text height plus ItemHeightExtra; for example 15 + 3 gives 18.
    // doItemsLayout makes the view ask the delegate again.
    VekItemHeight = GetTextHeight(&f, QString()) + FItemHeightExtra;
    FLoaded = true;
    doItemsLayout();
}

// ---------------------------------------------------------------- nodes

TVekTreeView::Node *TVekTreeView::AddNode(Node *parent, const QString &text, void *data)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    SetNodeData(node, data);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

void *TVekTreeView::NodeData(const Node *node)
{
    // A null node gives null; the pointer lives in column 0 under Qt::UserRole.
    return node ? node->data(0, kDataRole).value<void *>() : nullptr;
}

void TVekTreeView::SetNodeData(Node *node, void *data)
{
    if (node)
        node->setData(0, kDataRole, QVariant::fromValue(data));
}

void TVekTreeView::SetSelected(Node *node)
{
    setCurrentItem(node);
}

QList<TVekTreeView::Node *> TVekTreeView::AllNodes() const
{
    QList<Node *> nodes;
    // Pre-order walk over every node, collapsed ones included; the iterator needs a non-const
    // widget.
    for (QTreeWidgetItemIterator it(const_cast<TVekTreeView *>(this)); *it; ++it)
        nodes.append(*it);
    return nodes;
}

int TVekTreeView::AbsoluteIndex(const Node *node) const
{
    // Gives -1 for a node not in this tree; each call walks the whole tree.
    return int(AllNodes().indexOf(const_cast<Node *>(node)));
}

int TVekTreeView::Level(const Node *node)
{
    int level = 0;
    // A top-level node is level 0, its children level 1; a null node is 0.
    for (const Node *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// ----------------------------------------------------------- properties

void TVekTreeView::SetVekReadOnly(bool v)
{
    if (v == FVekReadOnly)
        return;
    FVekReadOnly = v;
    // Going read-only remembers Rearrange in OldRearrange and turns it off; leaving read-only
    // restores it.
    if (v) {
        OldRearrange = FRearrange;
        FRearrange = false;
    } else {
        FRearrange = OldRearrange;
    }
}

void TVekTreeView::SetRearrange(bool v)
{
    FRearrange = v;
    // Both are written so the value is what a later read-only round trip restores.
    OldRearrange = v;
}

void TVekTreeView::UpdateColor()
{
    // Before Loaded, OldColor may not hold the form's colour yet, so nothing changes.
    if (!FLoaded)
        return;
    QPalette p = palette();
    // A disabled tree shows the Button colour as its background.
    p.setColor(QPalette::Base, isEnabled() ? OldColor : p.color(QPalette::Button));
    setPalette(p);
}

void TVekTreeView::changeEvent(QEvent *e)
{
    QTreeWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        UpdateColor();
}

// ----------------------------------------------------------- operations

void TVekTreeView::Clear()
{
    FModified = false;
    // Only the children of top-level nodes are deleted; the top-level nodes stay, and the first
    // becomes current.
    for (int i = 0; i < topLevelItemCount(); ++i)
        qDeleteAll(topLevelItem(i)->takeChildren());
    if (topLevelItemCount() > 0)
        setCurrentItem(topLevelItem(0));
}

void TVekTreeView::CollapseAll()
{
    if (topLevelItemCount() == 0)
        return;
    // Updates are held off so each collapse does not repaint.
    setUpdatesEnabled(false);
    Node *first = topLevelItem(0);
    // Collapses bottom-up, and only the first top-level node's subtree.
    std::function<void(Node *)> collapse = [&](Node *n) {
        for (int i = 0; i < n->childCount(); ++i)
            collapse(n->child(i));
        n->setExpanded(false);
    };
    collapse(first);
    // The first node is reopened so its direct children stay visible.
    first->setExpanded(true);
    setCurrentItem(first);
    setUpdatesEnabled(true);
    scrollToItem(first);
}

void TVekTreeView::ExpandAll()
{
    setUpdatesEnabled(false);
    expandAll();
    if (topLevelItemCount() > 0)
        setCurrentItem(topLevelItem(0));
    setUpdatesEnabled(true);
    if (topLevelItemCount() > 0)
        scrollToItem(topLevelItem(0));
}

void TVekTreeView::DeleteSelected()
{
    Node *node = currentItem();
    if (!node)
        return;
    Node *parent = node->parent();
    const int index = parent ? parent->indexOfChild(node) : indexOfTopLevelItem(node);
    const int siblings = parent ? parent->childCount() : topLevelItemCount();
    Node *next = nullptr;
    // The next current node is the following sibling, else the node just before in index order.
    // For example, deleting last child C of P, whose earlier sibling B has child B1, selects B1.
    // The very first node leaves none.
    if (index + 1 < siblings)
        next = parent ? parent->child(index + 1) : topLevelItem(index + 1);
    else if (const int at = AbsoluteIndex(node); at > 0)
        next = AllNodes().at(at - 1);  // the node before it in index order
    // The new current node is set before the delete, so the node that replaces it is the one
    // chosen here.
    setCurrentItem(next);
    delete node;
}

TVekTreeView::Node *TVekTreeView::FindData(Node *startNode, void *value) const
{
    if (startNode) {
        // With a start node, only its direct children are searched, not deeper levels.
        for (int i = 0; i < startNode->childCount(); ++i)
            if (NodeData(startNode->child(i)) == value)
                return startNode->child(i);
        return nullptr;
    }
    for (Node *n : AllNodes())
        if (NodeData(n) == value)
            return n;
    return nullptr;
}

void TVekTreeView::MakeVisible()
{
    if (topLevelItemCount() == 0)
        return;
    scrollToItem(topLevelItem(0));
    Node *sel = currentItem();
    if (!sel)
        return;
    // Assumes every node takes one row, collapsed ones included: index 9 with 20-pixel rows gives
    // 200, which scrolls in a 180-pixel viewport.
    const int rowHeight = VekItemHeight > 0 ? VekItemHeight : sizeHintForRow(0);
    if ((AbsoluteIndex(sel) + 1) * rowHeight > viewport()->height())
        scrollToItem(sel);
}

void TVekTreeView::SelectNode(const QString &text)
{
    const QList<Node *> nodes = AllNodes();
    // Matches exact, case-sensitive text; the first match in index order wins, and otherwise the
    // first node is selected.
    for (Node *n : nodes)
        if (n->text(0) == text) {
            setCurrentItem(n);
            return;
        }
    if (!nodes.isEmpty())
        setCurrentItem(nodes.first());
}

void TVekTreeView::MoveNode(Node *node, Node *newParent, int index)
{
    QList<std::pair<Node *, bool>> expanded;
    // The subtree's expanded flags are recorded before the node leaves the tree and reapplied once
    // it is back, so a moved branch opens as before.
    SaveExpanded(node, expanded);
    const bool wasCurrent = currentItem() == node;
    FMoving = true;  // the node stays selected: no change to report
    if (Node *p = node->parent())
        p->removeChild(node);
    else
        takeTopLevelItem(indexOfTopLevelItem(node));
    // index is a position among newParent's children after the node was taken out; callers adjust
    // for that.
    if (newParent)
        newParent->insertChild(index, node);
    else
        insertTopLevelItem(index, node);
    for (const auto &[n, e] : expanded)
        n->setExpanded(e);
    // Taking the node out moved the selection away, so it is put back.
    if (wasCurrent)
        setCurrentItem(node);
    FMoving = false;
}

bool TVekTreeView::MoveUp()
{
    Node *node = currentItem();
    if (!node)
        return false;
    Node *parent = node->parent();
    const int index = parent ? parent->indexOfChild(node) : indexOfTopLevelItem(node);
    if (index <= 0)
        return false;
    // The sibling the node now precedes, passed as node2 to Rearranged.
    Node *before = parent ? parent->child(index - 1) : topLevelItem(index - 1);
    MoveNode(node, parent, index - 1);
    scrollToItem(node);
    Rearranged(node, before);
    return true;
}

bool TVekTreeView::MoveDown()
{
    Node *node = currentItem();
    if (!node)
        return false;
    Node *parent = node->parent();
    const int index = parent ? parent->indexOfChild(node) : indexOfTopLevelItem(node);
    const int siblings = parent ? parent->childCount() : topLevelItemCount();
    if (index + 1 >= siblings)
        return false;
    // Put before the sibling after the next one, or at the end.
    Node *before = index + 2 < siblings ? (parent ? parent->child(index + 2) : topLevelItem(index + 2)) : nullptr;
    MoveNode(node, parent, index + 1);
    scrollToItem(node);
    Rearranged(node, before);
    return true;
}

// Drop of the selected node S on target T:
// 1. With Levels > 0 and T at depth Levels or more, S goes before T.
// 2. Otherwise S becomes the last child of T (nothing when it already is).
// A node is never moved into its own subtree.
bool TVekTreeView::DropNode(Node *target)
{
    Node *node = currentItem();
    if (!node || !target || node == target)
        return false;
    // Refuses a target inside the dragged node's own subtree.
    for (Node *p = target->parent(); p; p = p->parent())
        if (p == node)
            return false;
    setUpdatesEnabled(false);
    // For example, Levels 2 with a target at depth 2 places the node before the target among the
    // target's siblings.
    if (FLevels > 0 && Level(target) >= FLevels) {
        Node *parent = target->parent();
        Node *oldParent = node->parent();
        int index = parent ? parent->indexOfChild(target) : indexOfTopLevelItem(target);
        // Taking the node out shifts a later target left by one. For siblings A, S, B, T, T's
        // index 3 becomes 2, giving A, B, S, T.
        if (oldParent == parent) {
            const int from = parent ? parent->indexOfChild(node) : indexOfTopLevelItem(node);
            if (from < index)
                --index;
        }
        MoveNode(node, parent, index);
    } else {
        if (node->parent() == target && target->indexOfChild(node) == target->childCount() - 1) {
            // Updates are re-enabled on this early return too.
            setUpdatesEnabled(true);
            return false;
        }
        // An existing child is taken out first, so childCount()-1 is already the end.
        MoveNode(node, target, node->parent() == target ? target->childCount() - 1 : target->childCount());
    }
    node->setExpanded(true);
    setUpdatesEnabled(true);
    scrollToItem(node);
    // node2 is the drop target in both cases.
    Rearranged(node, target);
    return true;
}

void TVekTreeView::Rearranged(Node *node1, Node *node2)
{
    if (OnRearranged)
        OnRearranged(this, node1, node2);
    FModified = true;
}

// ------------------------------------------------------ mouse and keys

void TVekTreeView::keyPressEvent(QKeyEvent *e)
{
    // Ctrl+Delete fires OnDeleteItem without using up the key; it still goes on to the checks
    // below.
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier) && OnDeleteItem)
        OnDeleteItem(this, e->modifiers());
    // When VekRearrangeKey reports the key as handled, the base class never sees it.
    if (VekRearrangeKey(e, FRearrange, [this] { return MoveUp(); }, [this] { return MoveDown(); }))
        return;
    QTreeWidget::keyPressEvent(e);
}

void TVekTreeView::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    PMouseDown = pos;
    // Each press starts without a drag.
    FDragging = false;
    // A right click selects the node under the cursor only when a popup menu is set.
    if (e->button() == Qt::RightButton && FPopupMenu) {
        if (Node *n = itemAt(pos)) {
            setCurrentItem(n);
            setFocus();
        }
    }
    QTreeWidget::mousePressEvent(e);
}

void TVekTreeView::mouseMoveEvent(QMouseEvent *e)
{
    // With Rearrange on, left-button moves never reach the base class.
    if (FRearrange && (e->buttons() & Qt::LeftButton)) {
        const QPoint pos = e->position().toPoint();
        // A drag starts only if the press was on a node and the pointer moved more than 1 pixel
        // across or at least 2 down: (10,10) to (12,10) starts one, and (11,11) does not.
        if (!FDragging && itemAt(PMouseDown) &&
            (std::abs(pos.x() - PMouseDown.x()) > 1 || std::abs(pos.y() - PMouseDown.y()) >= 2))
            FDragging = true;
        e->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

void TVekTreeView::mouseReleaseEvent(QMouseEvent *e)
{
    if (FDragging) {
        FDragging = false;
        // Releasing over empty space gives a null target, which DropNode refuses.
        if (e->button() == Qt::LeftButton)
            DropNode(itemAt(e->position().toPoint()));
        e->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(e);
}

void TVekTreeView::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Consumed when a handler is set, so the base class does not also handle the double click.
    if (e->button() == Qt::LeftButton && OnVekDblClick) {
        OnVekDblClick(this);
        e->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(e);
}

void TVekTreeView::resizeEvent(QResizeEvent *e)
{
    QTreeWidget::resizeEvent(e);
    if (OnResize)
        OnResize(this);
}
