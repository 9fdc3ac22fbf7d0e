// TVekComboBox: the combo box of the product family. Read-only mode keeps the
// list closed and the item unchanged; changes made while the list is down
// are reported once, when it closes; the drop-down count is shared by every
// combo box of the program (VekComboDropDownCount, clamped to 4..32 on use).
// Items carry an integer item object (Qt::UserRole).
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

#include <functional>

// The unit-wide drop-down count; 16 after InitVekComboBoxUnit.
extern int VekComboDropDownCount;
void InitVekComboBoxUnit();

enum TVekBorderStyle { bsNone, bsSingle };

class TVekComboBox : public QComboBox
{
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TVekComboBox *)>;

    explicit TVekComboBox(QWidget *parent = nullptr);

    // Called once the control's properties are set (the form has loaded):
    // a non-editable combo box becomes owner-drawn with rows of the height
    // of "jt" in its font plus 2.
    void Loaded();

    bool AutoDropDown() const { return FAutoDropDown; }
    void SetAutoDropDown(bool v) { FAutoDropDown = v; }
    TVekBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TVekBorderStyle v);
    bool FocusRectangleDropDown() const { return FFocusRectangleDropDown; }
    void SetFocusRectangleDropDown(bool v) { FFocusRectangleDropDown = v; }
    bool GradientSelection() const { return FGradientSelection; }
    void SetGradientSelection(bool v) { FGradientSelection = v; update(); }
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int v) { FMinWidth = v; }
    bool NoHighlight() const { return FNoHighlight; }
    void SetNoHighlight(bool v) { FNoHighlight = v; update(); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool SpecialDropDownCount() const { return FSpecialDropDownCount; }
    void SetSpecialDropDownCount(bool v) { FSpecialDropDownCount = v; }
    bool WasOpened() const { return FWasOpened; }
    bool DroppedDown() const { return FDroppedDown; }
    bool OwnerDrawn() const { return FOwnerDrawn; }
    int ItemHeight() const { return FItemHeight; }
    // Background colour: the button face when read-only or disabled, else
    // the window colour.
    QColor Color() const;

    NotifyEvent OnChange;

    // Adds Text with the item object Data.
    void AddItem(const QString &text, int data);
    void DeleteSelected();
    int FindItemData(int value) const;
    int SelectedItemData() const;
    void ShowDropDown(bool flag);
    void ExecuteChange();

    void showPopup() override;
    void hidePopup() override;

    bool ActiveOnChange = false;
    QString OldText;

protected:
    void changeEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void UpdateColor();
    void Change();

    bool FAutoDropDown = false;
    TVekBorderStyle FBorderStyle = bsSingle;
    bool FFocusRectangleDropDown = false;
    bool FGradientSelection = true;
    int FMinWidth = 0;
    bool FNoHighlight = false;
    bool FReadOnly = false;
    bool FSpecialDropDownCount = false;
    bool FWasOpened = false;
    bool FDroppedDown = false;
    bool FOwnerDrawn = false;
    bool FResetting = false;
    int FItemHeight = 0;
};

// Draws a combo box item as the product family does: gradient selection,
// plain colours with NoHighlight, or the program's selection colours; the
// text 2 pixels from the left, centred vertically.
class TVekComboItemDelegate : public QStyledItemDelegate
{
public:
    explicit TVekComboItemDelegate(TVekComboBox *combo);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TVekComboBox *FCombo;
};

