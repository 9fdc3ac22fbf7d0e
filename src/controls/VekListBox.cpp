/*
 * Owner-drawn list box built on QListWidget. Each QListWidgetItem holds a text and an integer
 * object under Qt::UserRole, and the delegate paints every row either as one text or as
 * delimiter-split cells placed by VekColumnSpans. TVekCols owns its TVekCol entries and, on any
 * change, makes the list box recompute its horizontal extent and repaint. Loaded must run once
 * after the properties are set: colouring waits for it, and it scales the column widths.
 * Rearranging by keys or by drag swaps the text and object between items that stay in place, then
 * reports through DoRearranged.
 */
#include "controls/VekListBox.h"

#include "controls/VekItemRearrange.h"

#include "core/VekCommonText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The item object of an entry (Qt::UserRole, as list widgets keep data).
const int kObjectRole = Qt::UserRole;

// Colours of the selection ($00BBGGRR of the platform written as RGB).
const QColor kFocusTop(0xF2, 0xF8, 0xFF);
const QColor kFocusBottom(0xD0, 0xE5, 0xFF);
const QColor kFocusFrame(0x84, 0xAC, 0xDD);
const QColor kIdleTop(0xFA, 0xFA, 0xFB);
const QColor kIdleBottom(0xDF, 0xDF, 0xDF);
const QColor kIdleFrame(0xCF, 0xCF, 0xCF);

// Both SortedInsertIndex and SetSorted use this case-insensitive order, so items added while
// Sorted land where a full sort would put them.
int SortCompare(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

} // namespace

// ------------------------------------------------------------------ columns

void TVekCol::Changed()
{
    // A column built without a collection changes without notifying anything.
    if (FCollection)
        FCollection->Update();
}

void TVekCol::SetAlignment(Qt::Alignment a)
{
    // The setters notify only on a real change, which avoids a relayout and repaint when a value
    // is set to itself.
    if (a != FAlignment) {
        FAlignment = a;
        Changed();
    }
}

void TVekCol::SetOwnerDraw(bool v)
{
    if (v != FOwnerDraw) {
        FOwnerDraw = v;
        Changed();
    }
}

void TVekCol::SetWidth(int w)
{
    if (w != FWidth) {
        FWidth = w;
        Changed();
    }
}

void TVekCol::Assign(const TVekCol &other)
{
    FAlignment = other.FAlignment;
    FOwnerDraw = other.FOwnerDraw;
    FWidth = other.FWidth;
    // Assign always notifies, even when nothing differed. The column keeps its own collection
    // pointer, so it keeps notifying its own list box.
    Changed();
}

TVekCol *TVekCols::Add()
{
    // A new column starts left-aligned, 150 pixels wide and not owner-drawn.
    FItems.push_back(std::make_unique<TVekCol>(this));
    Update();
    return FItems.back().get();
}

void TVekCols::Remove(int index)
{
    // An out-of-range index is ignored silently.
    if (index >= 0 && index < Count()) {
        FItems.erase(FItems.begin() + index);
        Update();
    }
}

void TVekCols::Clear()
{
    FItems.clear();
    Update();
}

void TVekCols::Assign(const TVekCols &other)
{
    // Without this guard, clearing FItems would destroy the source columns before they were
    // copied.
    if (&other == this)
        return;
    FItems.clear();
    for (const auto &c : other.FItems) {
        // Each copy belongs to this collection, so its Assign notifies this list box; Update
        // therefore runs once per column and once more at the end.
        FItems.push_back(std::make_unique<TVekCol>(this));
        FItems.back()->Assign(*c);
    }
    Update();
}

void TVekCols::Update()
{
    if (FVekListBox) {
        FVekListBox->SetScrollLength();
        FVekListBox->viewport()->update();
    }
}

// Worked example: widths {100, 0, 50} with spacing 2 give spans [2,102), [104,104) and [108,158).
// The zero-width column gets no lead-in, and it still adds the spacing.
std::vector<TVekCellSpan> VekColumnSpans(const std::vector<int> &widths, int spacing)
{
    std::vector<TVekCellSpan> spans;
    int x = 0;
    for (int w : widths) {
        if (w > 0)
            x += 2;
        spans.push_back({x, x + w});
        x += w + spacing;
    }
    return spans;
}

// ----------------------------------------------------------------- list box

TVekListBox::TVekListBox(QWidget *parent) : QListWidget(parent), FCols(this)
{
    // With uniform item sizes the view can take one delegate sizeHint for all rows, which matches
    // the delegate returning the same size for every index.
    setItemDelegate(new TVekListBoxDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // OldColor is the base colour that UpdateColor restores when the box is editable and enabled
    // again.
    OldColor = palette().color(QPalette::Base);
    UpdateItemHeight();
}

TVekListBox::~TVekListBox() = default;

void TVekListBox::Loaded()
{
    UpdateItemHeight();
    OldColor = palette().color(QPalette::Base);
    // FLoaded must be set before UpdateColor, which does nothing until then.
    FLoaded = true;
    if (FAutoScale)
        ScaleColumns(FTextHeight, QFontMetrics(font()).height());
    UpdateColor();
}

void TVekListBox::ScaleColumns(int designTextHeight, int runningTextHeight)
{
    // Example: design height 13, running height 16, width 150 gives 150 × 16 / 13 ≈ 184.6, rounded
    // to 185. Equal heights, or no stored design height (0), leave the widths alone.
    if (runningTextHeight == designTextHeight || designTextHeight <= 0)
        return;
    const double r = double(runningTextHeight) / designTextHeight;
    if (r <= 0)
        return;
    for (int i = 0; i < FCols.Count(); ++i)
        FCols[i]->SetWidth(int(std::nearbyint(r * FCols[i]->Width())));
}

void TVekListBox::UpdateItemHeight()
{
    const QFont f = font();
    // The row height is the font's text height plus FItemHeightExtra (3 by default). doItemsLayout
    // makes the view ask the delegate's sizeHint again.
    FItemHeight = GetTextHeight(&f, QString()) + FItemHeightExtra;
    doItemsLayout();
    viewport()->update();
}

void TVekListBox::SetItemHeightExtra(int v)
{
    FItemHeightExtra = v;
    UpdateItemHeight();
}

void TVekListBox::UpdateColor()
{
    if (!FLoaded)
        return;
    QPalette p = palette();
    // Read-only or disabled shows the Button colour as the background. Otherwise the remembered
    // OldColor comes back.
    p.setColor(QPalette::Base, (FReadOnly || !isEnabled()) ? p.color(QPalette::Button) : OldColor);
    setPalette(p);
}

void TVekListBox::changeEvent(QEvent *e)
{
    // The base handler runs first. An enable change then recolours the background, and a font
    // change recomputes the row height.
    QListWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        UpdateColor();
    else if (e->type() == QEvent::FontChange)
        UpdateItemHeight();
}

// This is an upper-bound binary search, and it requires the list to be sorted already. Example:
// with "a", "B", "c", inserting "b" returns 2, after the equal "B", so equal texts keep their
// insertion order.
int TVekListBox::SortedInsertIndex(const QString &text) const
{
    int lo = 0, hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (SortCompare(item(mid)->text(), text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TVekListBox::AddItem(const QString &text, int object)
{
    const int index = FSorted ? SortedInsertIndex(text) : count();
    InsertItem(index, text, object);
    // Only the first AddItem recomputes the extent; InsertItem never does.
    if (count() == 1)
        SetScrollLength();
    return index;
}

void TVekListBox::InsertItem(int index, const QString &text, int object)
{
    auto *it = new QListWidgetItem(text);
    it->setData(kObjectRole, object);
    insertItem(index, it);
}

QString TVekListBox::ItemText(int index) const
{
    const QListWidgetItem *it = item(index);
    return it ? it->text() : QString();
}

int TVekListBox::ItemObject(int index) const
{
    const QListWidgetItem *it = item(index);
    // A missing index reads as object 0.
    return it ? it->data(kObjectRole).toInt() : 0;
}

void TVekListBox::SetItemObject(int index, int object)
{
    if (QListWidgetItem *it = item(index))
        it->setData(kObjectRole, object);
}

void TVekListBox::Clear() { clear(); }

void TVekListBox::SetItemIndex(int index)
{
    // Any out-of-range index, such as -1, clears both the current row and the selection.
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
    } else {
        setCurrentRow(index);
    }
}

int TVekListBox::ItemData() const
{
    const int i = currentRow();
    // -99 also comes back when the selected item's own object is -99, so the two cases cannot be
    // told apart.
    if (i < 0 || !item(i)->isSelected())
        return -99;
    return ItemObject(i);
}

void TVekListBox::SetSorted(bool v)
{
    FSorted = v;
    // Turning Sorted off keeps the present order.
    if (!v)
        return;
    // Texts and objects are snapshotted, stably sorted and written back into the existing items.
    // Other item state stays at its row, and the selection stays on the same row number, not on
    // the same text.
    std::vector<std::pair<QString, int>> items;
    for (int i = 0; i < count(); ++i)
        items.emplace_back(ItemText(i), ItemObject(i));
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return SortCompare(a.first, b.first) < 0; });
    for (int i = 0; i < count(); ++i) {
        item(i)->setText(items[size_t(i)].first);
        item(i)->setData(kObjectRole, items[size_t(i)].second);
    }
}

void TVekListBox::Sort()
{
    // The selected object is remembered, so the same entry can be selected again after sorting. If
    // it cannot be found, for example because nothing was selected (-99), the first item is
    // selected instead.
    const int data = ItemData();
    SetSorted(false);
    SetSorted(true);
    const int i = FindItemData(data);
    if (i >= 0)
        SetItemIndex(i);
    else if (count() > 0)
        SetItemIndex(0);
}

void TVekListBox::SetScrollLength()
{
    // Example: two columns of widths 100 and 50 with spacing 2 give 102 + 52 - 2 + 5 = 157. With
    // HScrollBar off the extent is 0.
    if (FHScrollBar) {
        int sum = 0;
        for (int i = 0; i < FCols.Count(); ++i)
            sum += FCols[i]->Width() + FSpacing;
        FHorizontalExtent = sum - FSpacing + 5;
    } else {
        FHorizontalExtent = 0;
    }
    // Relayout makes the delegate report the new extent as the row width, which sets the
    // horizontal scroll range.
    doItemsLayout();
}

void TVekListBox::UpdateHorzScrollbar()
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) {
        // With columns, only the first delimited field is measured. The result replaces the extent
        // set by SetScrollLength whether HScrollBar is on or not.
        const QString t = FCols.Count() > 0 ? GetDelimitedField(ItemText(i), 1, QString(FDelimChar)) : ItemText(i);
        widest = std::max(widest, fm.horizontalAdvance(t));
    }
    FHorizontalExtent = 3 + widest;
    doItemsLayout();
}

void TVekListBox::SetHScrollBar(bool v)
{
    FHScrollBar = v;
    SetScrollLength();
}

void TVekListBox::SetSpacing(int v)
{
    // Values outside 0 to 9 are ignored silently.
    if (v < 0 || v > 9)
        return;
    FSpacing = v;
    viewport()->update();
    SetScrollLength();
}

void TVekListBox::SetDelimChar(QChar c)
{
    FDelimChar = c;
    viewport()->update();
}

void TVekListBox::SetReadOnly(bool v)
{
    if (v == FReadOnly)
        return;
    FReadOnly = v;
    // Rearranging follows read-only inversely, so leaving read-only turns rearranging on. This
    // happens only when the value actually changes.
    FRearrange = !v;
    UpdateColor();
}

void TVekListBox::ClearSelected() { clearSelection(); }

QString TVekListBox::CopyText() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    if (FCols.Count() == 0) {
        // Without columns, each item's whole text becomes one CR LF line, unaligned.
        for (int i = 0; i < count(); ++i)
            out += ItemText(i) + crlf;
        return out;
    }
    const QString delim(FDelimChar);
    std::vector<QStringList> rows;
    for (int i = 0; i < count(); ++i) {
        QStringList row;
        for (int k = 0; k < FCols.Count(); ++k)
            row << GetDelimitedField(ItemText(i), k + 1, delim);
        rows.push_back(row);
    }
    std::vector<bool> right;
    for (int k = 0; k < FCols.Count(); ++k)
        right.push_back(bool(FCols[k]->Alignment() & Qt::AlignRight));
    return VekAlignedText(rows, right);
}

void TVekListBox::CopyToClipboard() const
{
    QApplication::clipboard()->setText(CopyText());
}

int TVekListBox::Find(const QString &value) const
{
    for (int i = 0; i < count(); ++i)
        if (ItemText(i).startsWith(value, Qt::CaseInsensitive))
            return i;
    return -1;
}

int TVekListBox::FindExact(const QString &value) const
{
    for (int i = 0; i < count(); ++i)
        if (ItemText(i).compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TVekListBox::FindItemData(int value) const
{
    for (int i = 0; i < count(); ++i)
        if (ItemObject(i) == value)
            return i;
    return -1;
}

void TVekListBox::DeleteSelected()
{
    const int i = currentRow();
    // Nothing happens unless the current row is also selected.
    if (i < 0 || !item(i)->isSelected())
        return;
    delete takeItem(i);
    if (selectionMode() == QAbstractItemView::SingleSelection && count() > 0)
        SetItemIndex(std::min(i, count() - 1));
}

void TVekListBox::ExchangeItems(int a, int b)
{
    // Only text and object are swapped; the item objects stay in place. Both indices must be
    // valid, because item() is dereferenced.
    const QString ta = ItemText(a);
    const int oa = ItemObject(a);
    item(a)->setText(ItemText(b));
    item(a)->setData(kObjectRole, ItemObject(b));
    item(b)->setText(ta);
    item(b)->setData(kObjectRole, oa);
}

bool TVekListBox::MoveDown()
{
    const int i = currentRow();
    if (i < 0 || i >= count() - 1)
        return false;
    // Repainting is paused around the swap and turned back on before DoRearranged, whose listener
    // sees the selection still on the old row.
    setUpdatesEnabled(false);
    ExchangeItems(i, i + 1);
    setUpdatesEnabled(true);
    DoRearranged(i, i + 1);
    SetItemIndex(i + 1);
    return true;
}

bool TVekListBox::MoveUp()
{
    const int i = currentRow();
    if (i < 1 || i >= count())
        return false;
    setUpdatesEnabled(false);
    ExchangeItems(i, i - 1);
    setUpdatesEnabled(true);
    DoRearranged(i, i - 1);
    SetItemIndex(i - 1);
    return true;
}

bool TVekListBox::DropAt(int from, int to)
{
    // Row numbers of the view are used; invalid or equal indices are refused.
    if (to < 0 || to == from || from < 0 || from >= count() || to >= count())
        return false;
    setUpdatesEnabled(false);
    const int step = to > from ? 1 : -1;
    // Adjacent swaps bubble the item along. Example: from 1 to 4 swaps (1,2), (2,3), (3,4), so the
    // moved item ends at 4 and rows 2–4 each shift up one.
    for (int i = from; i != to; i += step)
        ExchangeItems(i, i + step);
    setUpdatesEnabled(true);
    DoRearranged(from, to);
    SetItemIndex(to);
    return true;
}

void TVekListBox::SelectItem(const QString &text)
{
    // The match is exact and case-sensitive, unlike FindExact. With no match the selection stays
    // unchanged.
    for (int i = 0; i < count(); ++i)
        if (ItemText(i) == text) {
            SetItemIndex(i);
            return;
        }
}

void TVekListBox::DoRearranged(int fromIndex, int toIndex)
{
    // Every key, drag or DropAt move marks the box as modified before the handler runs. The method
    // is virtual, so subclasses can extend the report.
    FModified = true;
    if (OnRearranged)
        OnRearranged(this, fromIndex, toIndex);
}

QString TVekListBox::CellText(int index, int col) const
{
    QString text;
    // When set, the handler's text wins outright, even if it leaves the text empty.
    if (OnGetColText) {
        OnGetColText(const_cast<TVekListBox *>(this), index, col, text);
        return text;
    }
    return GetDelimitedField(ItemText(index), col + 1, QString(FDelimChar), true);
}

// ------------------------------------------------------------ mouse and keys

void TVekListBox::keyPressEvent(QKeyEvent *e)
{
    if (VekRearrangeKey(e, FRearrange, [this] { return MoveUp(); }, [this] { return MoveDown(); }))
        return;
    QListWidget::keyPressEvent(e);
}

void TVekListBox::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // A right click records its point, optionally selects the row under it, and sets DragFrom. It
    // never reaches the base handler, so it starts no base selection or drag. FPressPos is left
    // unchanged.
    if (e->button() == Qt::RightButton) {
        PMouseDown = pos;
        if (FRightClickSelect) {
            const int row = indexAt(pos).row();
            if (row >= 0)
                SetItemIndex(row);
        }
        DragFrom = currentRow();
        e->accept();
        return;
    }
    // The base handler runs first so that currentRow already reflects the clicked row when
    // DragFrom records it.
    QListWidget::mousePressEvent(e);
    FPressPos = pos;
    DragFrom = currentRow();
}

QRect TVekListBox::ItemDragRect(int index)
{
    const QRect r = visualRect(model()->index(index, 0));
    // The frame spans the viewport width minus the inset a subclass returns, at the row's height
    // and position.
    return QRect(0, r.top(), viewport()->width() - DragRectRightInset(), r.height());
}

void TVekListBox::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // While rearranging with the left button held, base move handling is skipped entirely. A drag
    // starts only after the pointer travels the platform start-drag distance (Manhattan length)
    // from the press point.
    if (FRearrange && (e->buttons() & Qt::LeftButton)) {
        if (!FDragging && DragFrom >= 0 && CanStartDrag() &&
            (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
            FDragging = true;
            DragRect = ItemDragRect(DragFrom);
        }
        if (FDragging) {
            const int over = indexAt(pos).row();
            if (over != DragOverItemIndex) {
                DragOverItemIndex = over;
                // Off any row, DragOverItemIndex becomes -1 and the old DragRect stays, but
                // paintEvent then draws no frame.
                if (over >= 0)
                    DragRect = ItemDragRect(over);
                viewport()->update();
            }
        }
        e->accept();
        return;
    }
    QListWidget::mouseMoveEvent(e);
}

void TVekListBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (FDragging) {
        FDragging = false;
        const int target = indexAt(e->position().toPoint()).row();
        DragOverItemIndex = -1;
        viewport()->update();
        // Releasing off any row, on the start row, or where CanDropAt refuses only ends the drag.
        if (target >= 0 && target != DragFrom && CanDropAt(DragFrom, target))
            DropAt(DragFrom, target);
        e->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(e);
}

void TVekListBox::dragEnterEvent(QDragEnterEvent *e)
{
    QListWidget::dragEnterEvent(e);
    // With FocusDrag on, an external drag marks the row it hovers over with the same dotted frame.
    if (FFocusDrag) {
        DragOverItemIndex = indexAt(e->position().toPoint()).row();
        DragRect = DragOverItemIndex >= 0 ? ItemDragRect(DragOverItemIndex) : QRect();
        viewport()->update();
    }
}

void TVekListBox::dragMoveEvent(QDragMoveEvent *e)
{
    QListWidget::dragMoveEvent(e);
    if (FFocusDrag) {
        const int over = indexAt(e->position().toPoint()).row();
        if (over != DragOverItemIndex) {
            DragOverItemIndex = over;
            DragRect = over >= 0 ? ItemDragRect(over) : QRect();
            viewport()->update();
        }
    }
}

void TVekListBox::dragLeaveEvent(QDragLeaveEvent *e)
{
    QListWidget::dragLeaveEvent(e);
    if (FFocusDrag) {
        DragOverItemIndex = -1;
        viewport()->update();
    }
}

void TVekListBox::paintEvent(QPaintEvent *e)
{
    QListWidget::paintEvent(e);
    // A frame is drawn for an internal drag over a row other than the start row, or for an
    // external FocusDrag hover.
    const bool marking = (FDragging && DragOverItemIndex >= 0 && DragOverItemIndex != DragFrom) ||
                         (!FDragging && FFocusDrag && DragOverItemIndex >= 0);
    if (marking && DragRect.isValid()) {
        QPainter p(viewport());
        QPen pen(palette().color(QPalette::Text));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        // The rect shrinks by one pixel on the right and bottom so the frame is drawn inside it.
        p.drawRect(DragRect.adjusted(0, 0, -1, -1));
    }
}

// ------------------------------------------------------------------ drawing

QSize TVekListBoxDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every row gets the same size: the horizontal extent (0 unless set) by the item height.
    return QSize(FList->FHorizontalExtent, FList->FItemHeight);
}

void TVekListBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    TVekListBox *lb = FList;
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = lb->palette();
    painter->save();
    QColor textColor = pal.color(QPalette::Text);
    // NoSelection hides the highlight while the item stays selected. Focus or
    // AlwaysHighlightSelection chooses the stronger colours, and text on the gradient is black
    // whatever the palette.
    if (selected && !lb->NoSelection()) {
        const bool strong = lb->hasFocus() || lb->AlwaysHighlightSelection();
        QLinearGradient g(rect.topLeft(), rect.bottomLeft());
        g.setColorAt(0, strong ? kFocusTop : kIdleTop);
        g.setColorAt(1, strong ? kFocusBottom : kIdleBottom);
        painter->fillRect(rect, g);
        painter->setPen(strong ? kFocusFrame : kIdleFrame);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        textColor = Qt::black;
    } else {
        painter->fillRect(rect, pal.color(QPalette::Base));
    }
    // Disabled text colour overrides the selection's black too.
    if (!lb->isEnabled())
        textColor = pal.color(QPalette::Disabled, QPalette::Text);
    painter->setPen(textColor);
    painter->setFont(lb->font());

    const int row = index.row();
    if (lb->OnBeforeDraw)
        lb->OnBeforeDraw(lb, row);

    const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    if (lb->Cols().Count() == 0) {
        QString text = lb->ItemText(row);
        // OnGetText can replace the text only in column-less mode. With columns, CellText and
        // OnGetColText supply the cells.
        if (lb->OnGetText)
            lb->OnGetText(lb, row, text);
        painter->drawText(rect.adjusted(2, 0, 0, 0), flags | Qt::AlignLeft, text);
    } else {
        std::vector<int> widths;
        for (int i = 0; i < lb->Cols().Count(); ++i)
            widths.push_back(lb->Cols()[i]->Width());
        const auto spans = VekColumnSpans(widths, lb->Spacing());
        for (int i = 0; i < lb->Cols().Count(); ++i) {
            const TVekCol *col = lb->Cols()[i];
            const QRect cell(rect.left() + spans[size_t(i)].Left, rect.top(),
                             spans[size_t(i)].Right - spans[size_t(i)].Left, rect.height());
            // Owner-drawn cells get the cell rect without clipping or saving the painter. Nothing
            // is drawn when no OnDrawCell is set.
            if (col->OwnerDraw()) {
                if (lb->OnDrawCell)
                    lb->OnDrawCell(lb, row, i, cell, painter, option);
                continue;
            }
            painter->save();
            // Clipping stops long text from spilling into the next column; restore drops the clip
            // before the next cell.
            painter->setClipRect(cell);
            painter->drawText(cell, flags | int(col->Alignment()), lb->CellText(row, i));
            painter->restore();
        }
    }
    painter->restore();
}
