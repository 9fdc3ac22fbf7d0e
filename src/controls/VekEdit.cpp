#include "controls/VekEdit.h"

#include "core/OrbConfigProcs.h"
#include "platform/ole/FormatSettings.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>

QChar TypedChar(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text)
{
    if ((Modifiers & Qt::ControlModifier) && !(Modifiers & Qt::AltModifier) && Key >= Qt::Key_A && Key <= Qt::Key_Z)
        return QChar(ushort(Key - Qt::Key_A + 1));
    switch (Key) {
    case Qt::Key_Backspace:
        return QChar(8);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    default:
        break;
    }
    if (Text.isEmpty() || Text.at(0).unicode() < 32 || Text.at(0).unicode() == 127)
        return QChar();
    return Text.at(0);
}

TVekEdit::TVekEdit(QWidget *parent) : QLineEdit(parent)
{
    OldColor = palette().color(QPalette::Base);
}

void TVekEdit::Loaded()
{
    OldColor = palette().color(QPalette::Base);
    FLoaded = true;
    UpdateColor();
}

void TVekEdit::UpdateColor()
{
    if (!FLoaded)
        return;
    QPalette p = palette();
    p.setColor(QPalette::Base, (isReadOnly() || !isEnabled()) ? p.color(QPalette::Button) : OldColor);
    setPalette(p);
}

void TVekEdit::SetReadOnly(bool v)
{
    setReadOnly(v);
    UpdateColor();
}

void TVekEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        UpdateColor();
}

void TVekEdit::InsertDate()
{
    insert(QLocale::c().toString(QDate::currentDate(), FormatSettings().ShortDateFormat));
}

void TVekEdit::InsertTime()
{
    insert(QLocale::c().toString(QTime::currentTime(), FormatSettings().LongTimeFormat));
}

void TVekEdit::KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Shift & Qt::ControlModifier) {
        if (Key == Qt::Key_D && FInsertDateOK)
            CtrlD_Pressed = true;
        else if (Key == Qt::Key_T && FInsertTimeOK)
            CtrlT_Pressed = true;
    }
    if (Key == Qt::Key_F12)
        FF12Down = true;
    DoUpdateCapitalization = true;
}

void TVekEdit::KeyPress(QChar &Key)
{
    if (CtrlD_Pressed || CtrlT_Pressed) {
        const bool date = CtrlD_Pressed;
        CtrlD_Pressed = false;
        CtrlT_Pressed = false;
        if (!isReadOnly()) {
            if (date)
                InsertDate();
            else
                InsertTime();
            Key = QChar();
            return;
        }
    }
    if (FAutoCapitalize && !FF12Down && !Key.isNull())
        CapitalizeKeyPress(Key, text(), cursorPosition(), CapitalizeTypeSwitch == 2);
}

void TVekEdit::KeyUp(int Key)
{
    if (Key == Qt::Key_F12)
        FF12Down = false;
    CurPos = cursorPosition();
    switch (Key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        CheckWord(2);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
        CheckWord(0);
        break;
    default:
        break;
    }
}

void TVekEdit::CheckWord(int Offset)
{
    if (FAutoCapitalize && DoUpdateCapitalization) {
        QString t = text();
        if (UncapitalizeSmallWord(t, CurPos + Offset)) {
            const int pos = cursorPosition();
            setText(t);
            setCursorPosition(pos);
        }
    }
    DoUpdateCapitalization = false;
}

void TVekEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab) {
        int result = 0;
        if (OnDialogKey)
            OnDialogKey(this, key, result);
        if (result != 0) {
            e->accept();
            return;
        }
    }
    KeyDown(key, e->modifiers());
    QChar ch = TypedChar(key, e->modifiers(), e->text());
    if (ch.isNull() || ch.unicode() < 32) {
        const bool pending = CtrlD_Pressed || CtrlT_Pressed;
        if (!ch.isNull())
            KeyPress(ch);
        if (pending && ch.isNull()) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QChar typed = ch;
    KeyPress(ch);
    if (ch.isNull()) {
        e->accept();
        return;
    }
    if (ch == typed) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    QKeyEvent changed(e->type(), key, e->modifiers(), QString(ch), e->isAutoRepeat(), ushort(e->count()));
    QLineEdit::keyPressEvent(&changed);
}

void TVekEdit::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    if (!e->isAutoRepeat() || e->key() != Qt::Key_F12)
        KeyUp(e->key());
}
