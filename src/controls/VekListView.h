// TVekListView: a report-style list (a caption and sub-items per row, in
// columns) whose rows the user may rearrange (dragging, or Ctrl+Up /
// Ctrl+Down when Rearrange is on); every move is reported through
// OnRearranged. Each row carries a data pointer (ItemData). The contents
// copy to the clipboard as aligned text.
//
// Dragging is done by the list itself (press, move, release over a row),
// never through a modal drag loop; DropItem is the drop of such a drag.
#pragma once

#include <QTreeWidget>

#include <functional>

class TVekListView : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Rearrange READ Rearrange WRITE SetRearrange)
    Q_PROPERTY(bool ScrollbarHorz READ ScrollbarHorz WRITE SetScrollbarHorz)

public:
    using Item = QTreeWidgetItem;
    using DeleteItemEvent = std::function<void(TVekListView *, Qt::KeyboardModifiers)>;
    using NotifyEvent = std::function<void(TVekListView *)>;

    explicit TVekListView(QWidget *parent = nullptr);

    // Columns and rows ----------------------------------------------------
    // Adds a column; alignment is Qt::AlignLeft, Qt::AlignRight or
    // Qt::AlignHCenter.
    void AddColumn(const QString &caption, int width = 100, Qt::Alignment alignment = Qt::AlignLeft);
    Qt::Alignment ColumnAlignment(int column) const;
    // Adds a row with its caption and sub-items; returns it.
    Item *AddItem(const QString &caption, const QStringList &subItems = {}, void *data = nullptr);
    int Count() const { return topLevelItemCount(); }
    Item *Items(int index) const { return topLevelItem(index); }
    int IndexOf(Item *item) const { return indexOfTopLevelItem(item); }
    // The texts of the columns after the first that the row has.
    static QStringList SubItems(const Item *item);
    static void SetSubItems(Item *item, const QStringList &subItems);
    static void *ItemData(const Item *item);
    static void SetItemData(Item *item, void *data);
    Item *Selected() const;
    void SetSelected(Item *item);

    // Operations ------------------------------------------------------------
    void DeleteSelected();
    Item *FindItemData(void *value) const;
    bool MoveUp();
    bool MoveDown();
    // The drop of a drag of the focused row on target: the row takes the
    // target's place. Returns true when a move was made and reported.
    bool DropItem(Item *target);
    // The contents as aligned text; EListError when a row lacks a sub-item
    // for one of the columns after the first.
    QString CopyText() const;
    // Puts CopyText on the clipboard; nothing for an empty list, and the
    // clipboard is left alone when CopyText fails.
    void CopyToClipboard() const;

    // Properties ----------------------------------------------------------
    bool Rearrange() const { return FRearrange; }
    void SetRearrange(bool v) { FRearrange = v; }
    bool ScrollbarHorz() const { return FScrollbarHorz; }
    void SetScrollbarHorz(bool v);

    // Events
    DeleteItemEvent OnDeleteItem;
    NotifyEvent OnRearranged;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    // Moves row from to index to (the row taking that place), focuses and
    // selects it and reports the move.
    void MoveRow(int from, int to);

    bool FRearrange = false;
    bool FScrollbarHorz = true;
    bool FDragging = false;
};
