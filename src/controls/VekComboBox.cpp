#include "controls/VekComboBox.h"

#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

int VekComboDropDownCount = 8;

void InitVekComboBoxUnit()
{
    VekComboDropDownCount = 16;
}

namespace {
// Colours given as $BBGGRR in the product family's tables.
const QColor kGradientFrom(0xF2, 0xF8, 0xFF); // $FFF8F2
const QColor kGradientTo(0xD0, 0xE5, 0xFF);   // $FFE5D0
const QColor kGradientFrame(0x84, 0xAB, 0xDD); // $DDAB84
} // namespace

TVekComboBox::TVekComboBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, [this] { Change(); });
    UpdateColor();
}

void TVekComboBox::Loaded()
{
    if (!isEditable()) {
        FOwnerDrawn = true;
        FItemHeight = GetTextHeight(&font(), QStringLiteral("jt")) + 2;
        setItemDelegate(new TVekComboItemDelegate(this));
    }
}

void TVekComboBox::SetBorderStyle(TVekBorderStyle v)
{
    if (FBorderStyle == v)
        return;
    FBorderStyle = v;
    setFrame(v == bsSingle);
}

void TVekComboBox::SetReadOnly(bool v)
{
    FReadOnly = v;
    if (v)
        OldText = currentText();
    if (lineEdit())
        lineEdit()->setReadOnly(v);
    UpdateColor();
}

QColor TVekComboBox::Color() const
{
    return palette().color(QPalette::Base);
}

void TVekComboBox::UpdateColor()
{
    QPalette pal = palette();
    const QPalette app = QApplication::palette(this);
    const QColor c = (FReadOnly || !isEnabled()) ? app.color(QPalette::Active, QPalette::Button)
                                                 : app.color(QPalette::Active, QPalette::Base);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Disabled, QPalette::Base, c);
    setPalette(pal);
}

void TVekComboBox::changeEvent(QEvent *e)
{
    QComboBox::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        UpdateColor();
}

void TVekComboBox::AddItem(const QString &text, int data)
{
    addItem(text, data);
}

void TVekComboBox::Change()
{
    if (FResetting)
        return;
    if (FDroppedDown) {
        ActiveOnChange = true;
        return;
    }
    if (FReadOnly) {
        // The user cannot change a read-only box, so this change came from
        // the program: it is the item to keep.
        OldText = currentText();
        return;
    }
    if (OnChange)
        OnChange(this);
    FWasOpened = false;
}

void TVekComboBox::ExecuteChange()
{
    Change();
}

void TVekComboBox::showPopup()
{
    if (FReadOnly) {
        // The list stays closed and the item goes back to the one shown
        // when the control got the focus.
        FResetting = true;
        setCurrentIndex(findText(OldText));
        FResetting = false;
        return;
    }
    if (!FSpecialDropDownCount) {
        VekComboDropDownCount = std::clamp(VekComboDropDownCount, 4, 32);
        setMaxVisibleItems(VekComboDropDownCount);
    }
    if (FMinWidth > 0 && width() < FMinWidth)
        view()->setMinimumWidth(FMinWidth);
    FWasOpened = true;
    FDroppedDown = true;
    QComboBox::showPopup();
}

void TVekComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (!FDroppedDown)
        return;
    FDroppedDown = false;
    if (ActiveOnChange) {
        ActiveOnChange = false;
        Change();
    }
}

void TVekComboBox::ShowDropDown(bool flag)
{
    if (flag)
        showPopup();
    else
        hidePopup();
}

void TVekComboBox::focusInEvent(QFocusEvent *e)
{
    OldText = currentText();
    FWasOpened = false;
    QComboBox::focusInEvent(e);
}

void TVekComboBox::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::ControlModifier) && !FDroppedDown) {
        showPopup();
        return;
    }
    if (FReadOnly) {
        // Keys that would move the selection or open the list are dropped;
        // Alt+Down/F4 asks for the list, which stays closed.
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_F4:
        case Qt::Key_Space:
            if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)))
                showPopup();
            e->accept();
            return;
        default:
            if (!isEditable() && !e->text().isEmpty() && e->text().at(0).isPrint()) {
                e->accept();
                return;
            }
            break;
        }
    }
    QComboBox::keyPressEvent(e);
}

void TVekComboBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton)
        setFocus(Qt::MouseFocusReason);
    QComboBox::mousePressEvent(e);
}

void TVekComboBox::wheelEvent(QWheelEvent *e)
{
    if (FReadOnly) {
        e->accept();
        return;
    }
    QComboBox::wheelEvent(e);
}

void TVekComboBox::DeleteSelected()
{
    const int i = currentIndex();
    if (i < 0)
        return;
    removeItem(i);
    if (count() == 0) {
        update();
        return;
    }
    setCurrentIndex(std::min(i, count() - 1));
}

int TVekComboBox::FindItemData(int value) const
{
    for (int i = 0; i < count(); ++i) {
        const QVariant d = itemData(i);
        if (d.isValid() && d.toInt() == value)
            return i;
    }
    return -1;
}

int TVekComboBox::SelectedItemData() const
{
    const int i = currentIndex();
    if (i < 0)
        return -1;
    const QVariant d = itemData(i);
    return d.isValid() ? d.toInt() : 0;
}

// ---------------------------------------------------------------------------

TVekComboItemDelegate::TVekComboItemDelegate(TVekComboBox *combo)
    : QStyledItemDelegate(combo), FCombo(combo)
{
}

QSize TVekComboItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (FCombo->ItemHeight() > 0)
        s.setHeight(FCombo->ItemHeight());
    return s;
}

void TVekComboItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &pal = FCombo->palette();
    QColor text = pal.color(QPalette::Text);
    bool gradient = false;
    painter->save();
    if (selected && FCombo->GradientSelection()) {
        gradient = true;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, kGradientFrom);
        g.setColorAt(1, kGradientTo);
        painter->fillRect(r, g);
        painter->setPen(kGradientFrame);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        text = Qt::black;
    } else if (selected && !FCombo->NoHighlight()) {
        painter->fillRect(r, GetSelectionColor());
        text = GetSelectionTextColor();
    } else {
        painter->fillRect(r, FCombo->Color());
    }
    const QString s = index.data(Qt::DisplayRole).toString();
    const int h = GetTextHeight(&option.font, s);
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(QRect(r.left() + 2, r.top() + (r.height() - h) / 2, r.width() - 2, h),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
    if (!gradient && (option.state & QStyle::State_HasFocus) &&
        (!FCombo->DroppedDown() || FCombo->FocusRectangleDropDown())) {
        painter->setPen(QPen(text, 1, Qt::DotLine));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
