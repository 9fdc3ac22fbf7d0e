// TVekListBox: an owner-drawn list box whose items are plain texts or
// records of columns split at a delimiter character, drawn with per-column
// widths and alignments and a gradient selection; the user may rearrange
// items (Ctrl+arrows, dragging) and the contents copy to the clipboard as
// aligned text. Every item carries an integer item object (Objects).
//
// Geometry of a row with columns: X starts at 0; for each column a width
// above 0 first adds a 2-pixel lead-in; the cell spans [X, X + Width);
// then X advances by Width + Spacing.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <vector>

class TVekListBox;
class TVekCols;

class TVekCol
{
public:
    explicit TVekCol(TVekCols *collection) : FCollection(collection) {}
    Qt::Alignment Alignment() const { return FAlignment; }
    bool OwnerDraw() const { return FOwnerDraw; }
    int Width() const { return FWidth; }
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    void SetAlignment(Qt::Alignment a);
    void SetOwnerDraw(bool v);
    void SetWidth(int w);
    void Assign(const TVekCol &other);

private:
    void Changed();
    TVekCols *FCollection;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FOwnerDraw = false;
    int FWidth = 150;
};

class TVekCols
{
public:
    explicit TVekCols(TVekListBox *listBox) : FVekListBox(listBox) {}
    TVekListBox *VekListBox() const { return FVekListBox; }
    TVekCol *Add();
    void Remove(int index);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TVekCol *operator[](int index) const { return FItems.at(size_t(index)).get(); }
    TVekCol *Items(int index) const { return FItems.at(size_t(index)).get(); }
    void Assign(const TVekCols &other);
    // Called by a column that changed: recompute the extent and repaint.
    void Update();

private:
    TVekListBox *FVekListBox;
    std::vector<std::unique_ptr<TVekCol>> FItems;
};

// Cell spans of one row: [left, right) relative to the row's left edge.
struct TVekCellSpan {
    int Left;
    int Right;
};
std::vector<TVekCellSpan> VekColumnSpans(const std::vector<int> &widths, int spacing);

class TVekListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Modified READ Modified WRITE SetModified)
    Q_PROPERTY(bool Rearrange READ Rearrange WRITE SetRearrange)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)

public:
    using DrawCellEvent = std::function<void(TVekListBox *, int index, int col, const QRect &rect,
                                             QPainter *painter, const QStyleOptionViewItem &state)>;
    using RearrangedEvent = std::function<void(TVekListBox *, int index1, int index2)>;
    using GetColTextEvent = std::function<void(TVekListBox *, int index, int col, QString &text)>;
    using GetTextEvent = std::function<void(TVekListBox *, int index, QString &text)>;
    using BeforeDrawEvent = std::function<void(TVekListBox *, int index)>;

    explicit TVekListBox(QWidget *parent = nullptr);
    ~TVekListBox() override;

    // Finishes set-up after the properties are set (item height, colour,
    // auto-scaled column widths): the form calls it once, like a loader.
    virtual void Loaded();

    // Items ----------------------------------------------------------------
    int Count() const { return count(); }
    // Adds an item (in sorted position when Sorted); returns its index.
    int AddItem(const QString &text, int object = 0);
    void InsertItem(int index, const QString &text, int object = 0);
    QString ItemText(int index) const;
    int ItemObject(int index) const;
    void SetItemObject(int index, int object);
    void Clear();
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    // The item object of the selected item, -99 when nothing is selected.
    int ItemData() const;
    bool Sorted() const { return FSorted; }
    void SetSorted(bool v);

    // Operations ----------------------------------------------------------
    void SetScrollLength();
    void ClearSelected();
    // The contents as aligned text (CopyToClipboard puts it on the clipboard).
    QString CopyText() const;
    void CopyToClipboard() const;
    int Find(const QString &value) const;
    int FindExact(const QString &value) const;
    int FindItemData(int value) const;
    virtual void DeleteSelected();
    bool MoveDown();
    bool MoveUp();
    void SelectItem(const QString &text);
    void Sort();
    void UpdateHorzScrollbar();
    // Moves the item at from to to (neighbours shift by one) and reports
    // the rearrangement: the drop of a drag.
    bool DropAt(int from, int to);

    // Properties ------------------------------------------------------------
    bool AlwaysHighlightSelection() const { return FAlwaysHighlightSelection; }
    void SetAlwaysHighlightSelection(bool v) { FAlwaysHighlightSelection = v; viewport()->update(); }
    bool AutoScale() const { return FAutoScale; }
    void SetAutoScale(bool v) { FAutoScale = v; }
    TVekCols &Cols() { return FCols; }
    const TVekCols &Cols() const { return FCols; }
    void SetCols(const TVekCols &cols) { FCols.Assign(cols); }
    QChar DelimChar() const { return FDelimChar; }
    void SetDelimChar(QChar c);
    bool FocusDrag() const { return FFocusDrag; }
    void SetFocusDrag(bool v) { FFocusDrag = v; }
    bool HScrollBar() const { return FHScrollBar; }
    void SetHScrollBar(bool v);
    int ItemHeightExtra() const { return FItemHeightExtra; }
    void SetItemHeightExtra(int v);
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    bool NoSelection() const { return FNoSelection; }
    void SetNoSelection(bool v) { FNoSelection = v; viewport()->update(); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool Rearrange() const { return FRearrange; }
    void SetRearrange(bool v) { FRearrange = v; }
    bool RightClickSelect() const { return FRightClickSelect; }
    void SetRightClickSelect(bool v) { FRightClickSelect = v; }
    int Spacing() const { return FSpacing; }
    // Accepts 0 to 9 only.
    void SetSpacing(int v);
    // The design text height stored with the form (0: none).
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int v) { FTextHeight = v; }
    int ItemHeight() const { return FItemHeight; }
    int HorizontalExtent() const { return FHorizontalExtent; }
    // Auto-scale of the column widths from the design to the running text
    // height, each width rounded half to even. Done by Loaded.
    void ScaleColumns(int designTextHeight, int runningTextHeight);

    // Events
    BeforeDrawEvent OnBeforeDraw;
    DrawCellEvent OnDrawCell;
    GetColTextEvent OnGetColText;
    GetTextEvent OnGetText;
    RearrangedEvent OnRearranged;

    int DragFrom = -1;
    int DragOverItemIndex = -1;
    QRect DragRect;
    QColor OldColor;
    QPoint PMouseDown;

    // The text of column col of item index, as drawn.
    QString CellText(int index, int col) const;

protected:
    virtual bool CanDropAt(int fromIndex, int toIndex) { (void)fromIndex; return toIndex != -1; }
    virtual bool CanStartDrag() { return true; }
    virtual int DragRectRightInset() { return 0; }
    virtual void DoRearranged(int fromIndex, int toIndex);

    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    friend class TVekListBoxDelegate;
    void UpdateItemHeight();
    void UpdateColor();
    void ExchangeItems(int a, int b);
    QRect ItemDragRect(int index);
    int SortedInsertIndex(const QString &text) const;

    bool FAlwaysHighlightSelection = false;
    bool FAutoScale = true;
    TVekCols FCols;
    QChar FDelimChar = QLatin1Char('\t');
    bool FFocusDrag = false;
    bool FHScrollBar = false;
    int FItemHeightExtra = 3;
    bool FModified = false;
    bool FNoSelection = false;
    bool FReadOnly = false;
    bool FRearrange = false;
    bool FRightClickSelect = true;
    int FSpacing = 2;
    int FTextHeight = 0;
    bool FSorted = false;
    bool FLoaded = false;
    bool FDragging = false;
    int FItemHeight = 0;
    int FHorizontalExtent = 0;
    QPoint FPressPos;
};

// Draws the rows of a TVekListBox.
class TVekListBoxDelegate : public QStyledItemDelegate
{
public:
    explicit TVekListBoxDelegate(TVekListBox *list) : QStyledItemDelegate(list), FList(list) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TVekListBox *FList;
};
