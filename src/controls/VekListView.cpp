/*
 * Flat multi-column list built on QTreeWidget with top-level rows only: column 0 holds the caption
 * and columns 1 onward the sub-items. Each row stores an opaque data pointer and its sub-item
 * count as roles of column 0. Column alignments are kept on the header item and copied to rows as
 * they are added. Unlike the list box, rearranging takes out and reinserts the row objects
 * themselves, then reports through OnRearranged without indices.
 */
#include "controls/VekListView.h"

#include "controls/VekItemRearrange.h"
#include "platform/vcl/BaseClasses.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace {

// The data pointer of a row.
const int kDataRole = Qt::UserRole;
// How many sub-items a row has (its cells beyond are only drawn empty).
const int kSubItemCountRole = Qt::UserRole + 1;

} // namespace

TVekListView::TVekListView(QWidget *parent) : QTreeWidget(parent)
{
    // Undecorated, non-expandable roots make the tree look like a flat list.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // The list starts with no columns; AddColumn grows the count one at a time.
    setColumnCount(0);
}

void TVekListView::AddColumn(const QString &caption, int width, Qt::Alignment alignment)
{
    const int col = columnCount();
    setColumnCount(col + 1);
    headerItem()->setText(col, caption);
    // The header item's alignment is what ColumnAlignment reads back, and rows that already exist
    // get it too.
    headerItem()->setTextAlignment(col, alignment | Qt::AlignVCenter);
    setColumnWidth(col, width);
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setTextAlignment(col, alignment | Qt::AlignVCenter);
}

Qt::Alignment TVekListView::ColumnAlignment(int column) const
{
    // Columns out of range report left alignment; the vertical flag is masked off.
    if (column < 0 || column >= columnCount())
        return Qt::AlignLeft;
    return Qt::Alignment(headerItem()->textAlignment(column)) & Qt::AlignHorizontal_Mask;
}

TVekListView::Item *TVekListView::AddItem(const QString &caption, const QStringList &subItems, void *data)
{
    auto *item = new QTreeWidgetItem(QStringList{caption});
    SetSubItems(item, subItems);
    for (int col = 0; col < columnCount(); ++col)
        item->setTextAlignment(col, ColumnAlignment(col) | Qt::AlignVCenter);
    SetItemData(item, data);
    addTopLevelItem(item);
    return item;
}

QStringList TVekListView::SubItems(const Item *item)
{
    QStringList texts;
    if (!item)
        return texts;
    const QVariant n = item->data(0, kSubItemCountRole);
    // A row without the count role falls back to its column count minus the caption. Example:
    // after SetSubItems with two texts, two texts come back even if the view has more columns.
    const int count = n.isValid() ? n.toInt() : item->columnCount() - 1;
    for (int col = 1; col <= count; ++col)
        texts << item->text(col);
    return texts;
}

void TVekListView::SetSubItems(Item *item, const QStringList &subItems)
{
    if (!item)
        return;
    // Old sub-item texts are blanked first, so a shorter list leaves empty cells and the stored
    // count shrinks to match.
    for (int col = 1; col < item->columnCount(); ++col)
        item->setText(col, QString());
    for (int i = 0; i < subItems.size(); ++i)
        item->setText(int(i) + 1, subItems[i]);
    item->setData(0, kSubItemCountRole, int(subItems.size()));
}

void *TVekListView::ItemData(const Item *item)
{
    return item ? item->data(0, kDataRole).value<void *>() : nullptr;
}

void TVekListView::SetItemData(Item *item, void *data)
{
    if (item)
        item->setData(0, kDataRole, QVariant::fromValue(data));
}

TVekListView::Item *TVekListView::Selected() const
{
    const QList<Item *> sel = selectedItems();
    if (sel.isEmpty())
        return nullptr;
    Item *cur = currentItem();
    // The current item is preferred when it is selected; otherwise the first selected item is
    // returned.
    return cur && cur->isSelected() ? cur : sel.first();
}

void TVekListView::SetSelected(Item *item)
{
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
}

void TVekListView::SetScrollbarHorz(bool v)
{
    FScrollbarHorz = v;
    // Turning it off hides the bar completely rather than leaving it as needed.
    setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ----------------------------------------------------------- operations

void TVekListView::DeleteSelected()
{
    Item *item = Selected();
    if (!item)
        return;
    const int index = indexOfTopLevelItem(item);
    delete takeTopLevelItem(index);
    // Outside multi and extended selection, the row now at the deleted index is selected, or the
    // last row when the last one went.
    if (selectionMode() != QAbstractItemView::MultiSelection &&
        selectionMode() != QAbstractItemView::ExtendedSelection && Count() > 0)
        SetSelected(topLevelItem(std::min(index, Count() - 1)));
    if (Item *sel = Selected())
        setCurrentItem(sel);
}

TVekListView::Item *TVekListView::FindItemData(void *value) const
{
    for (int i = 0; i < Count(); ++i)
        if (ItemData(topLevelItem(i)) == value)
            return topLevelItem(i);
    return nullptr;
}

void TVekListView::MoveRow(int from, int to)
{
    // The row object itself moves, so its data, all its cells and their alignments go with it. The
    // selection is then reset to that row alone.
    Item *item = takeTopLevelItem(from);
    insertTopLevelItem(to, item);
    clearSelection();
    SetSelected(item);
    if (OnRearranged)
        OnRearranged(this);
}

bool TVekListView::MoveUp()
{
    Item *item = Selected();
    if (!item)
        return false;
    const int index = indexOfTopLevelItem(item);
    if (index <= 0)
        return false;
    MoveRow(index, index - 1);
    return true;
}

bool TVekListView::MoveDown()
{
    Item *item = Selected();
    if (!item)
        return false;
    const int index = indexOfTopLevelItem(item);
    if (index >= Count() - 1)
        return false;
    MoveRow(index, index + 1);
    return true;
}

bool TVekListView::DropItem(Item *target)
{
    Item *focused = currentItem();
    if (!focused || !target || focused == target)
        return false;
    // Example: rows A B C D E, with B dropped on D, become A C D B E. B takes D's old index, and D
    // shifts up.
    MoveRow(indexOfTopLevelItem(focused), indexOfTopLevelItem(target));
    return true;
}

QString TVekListView::CopyText() const
{
    // At least one column is copied even when none exist, and column 0 is always left-aligned.
    const int cols = std::max(1, columnCount());
    std::vector<QStringList> rows;
    for (int i = 0; i < Count(); ++i) {
        const Item *item = topLevelItem(i);
        const QStringList subItems = SubItems(item);
        // A row with fewer sub-items than the copied columns need throws EListError; extra
        // sub-items are cut off by mid.
        if (subItems.size() < cols - 1)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(subItems.size()));
        rows.push_back(QStringList{item->text(0)} + subItems.mid(0, cols - 1));
    }
    std::vector<bool> right;
    for (int col = 0; col < cols; ++col)
        right.push_back(col > 0 && (ColumnAlignment(col) & Qt::AlignRight));
    return VekAlignedText(rows, right);
}

void TVekListView::CopyToClipboard() const
{
    // An empty list leaves the clipboard untouched.
    if (Count() == 0)
        return;
    QApplication::clipboard()->setText(CopyText());
}

// ------------------------------------------------------ mouse and keys

void TVekListView::keyPressEvent(QKeyEvent *e)
{
    // Ctrl+Delete fires OnDeleteItem without consuming the key, so the rearrange check or the base
    // handler still sees it.
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier) && OnDeleteItem)
        OnDeleteItem(this, e->modifiers());
    if (VekRearrangeKey(e, FRearrange, [this] { return MoveUp(); }, [this] { return MoveDown(); }))
        return;
    QTreeWidget::keyPressEvent(e);
}

void TVekListView::mousePressEvent(QMouseEvent *e)
{
    FDragging = false;
    QTreeWidget::mousePressEvent(e);
}

void TVekListView::mouseMoveEvent(QMouseEvent *e)
{
    // Any left-button move while rearranging counts as a drag, with no distance threshold, and
    // base drag-selection is skipped.
    if (FRearrange && Count() > 0 && (e->buttons() & Qt::LeftButton)) {
        FDragging = true;
        e->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

void TVekListView::mouseReleaseEvent(QMouseEvent *e)
{
    if (FDragging) {
        FDragging = false;
        // A release off any row gives a null target, which DropItem refuses. The row moved is
        // whichever one the press made current.
        if (e->button() == Qt::LeftButton)
            DropItem(itemAt(e->position().toPoint()));
        e->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(e);
}
