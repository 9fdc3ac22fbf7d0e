#include "controls/VekNumericEdit.h"

#include "controls/VekEdit.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/BaseClasses.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>

#include <cmath>

TVekNumericEdit::TVekNumericEdit(QWidget *parent) : QLineEdit(parent)
{
    resize(73, sizeHint().height());
    setAlignment(FAlignment);
    OldColor = palette().color(QPalette::Base);
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    BuildMask();
    SetTextHeld(FormatValue(0));
}

QChar TVekNumericEdit::Sep() const
{
    return FormatSettings().DecimalSeparator;
}

void TVekNumericEdit::BuildMask()
{
    FFormatMask = FDecimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(FDecimals, QLatin1Char('0'));
}

QString TVekNumericEdit::FormatValue(double v) const
{
    QString t = QString::number(v, 'f', FDecimals);
    if (t.startsWith(QLatin1Char('-')) && t.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        t.remove(0, 1); // no negative zero
    if (FDecimals > 0)
        t.replace(QLatin1Char('.'), Sep());
    return t;
}

void TVekNumericEdit::SetTextHeld(const QString &t)
{
    ++FChangeLock;
    setText(t);
    --FChangeLock;
}

void TVekNumericEdit::SetAlignment(Qt::Alignment v)
{
    FAlignment = v;
    setAlignment(v);
}

void TVekNumericEdit::SetDecimals(int v)
{
    v = std::clamp(v, 0, 9);
    const double value = Value();
    FDecimals = v;
    BuildMask();
    SetTextHeld(FormatValue(value));
}

double TVekNumericEdit::Value() const
{
    const QString t = text();
    if (t.isEmpty())
        return 0;
    double v = 0;
    if (!TryStrToFloat(t, v))
        return 0;
    return v;
}

void TVekNumericEdit::SetValue(double v)
{
    const QString t = FormatValue(v);
    if (t != text())
        setText(t);
}

double TVekNumericEdit::AsFloat() const
{
    double v = 0;
    if (!TryStrToFloat(text(), v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text()));
    return v;
}

int TVekNumericEdit::AsInteger() const
{
    return int(std::trunc(AsFloat()));
}

qint64 TVekNumericEdit::AsCurrency() const
{
    return qint64(std::llround(AsFloat() * 10000.0));
}

void TVekNumericEdit::CheckValue()
{
    if (FMinValue == FMaxValue)
        return;
    const double v = Value();
    if (v < FMinValue)
        SetValue(FMinValue);
    else if (v > FMaxValue)
        SetValue(FMaxValue);
}

void TVekNumericEdit::Loaded()
{
    OldColor = palette().color(QPalette::Base);
    FLoaded = true;
    UpdateColor();
}

void TVekNumericEdit::UpdateColor()
{
    if (!FLoaded)
        return;
    QPalette p = palette();
    p.setColor(QPalette::Base, (isReadOnly() || !isEnabled()) ? p.color(QPalette::Button) : OldColor);
    setPalette(p);
}

void TVekNumericEdit::SetReadOnly(bool v)
{
    setReadOnly(v);
    UpdateColor();
}

void TVekNumericEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        UpdateColor();
}

void TVekNumericEdit::Change()
{
    if (FChangeLock > 0)
        return;
    const double v = Value();
    if (OnValidChange && FMinValue <= v && v <= FMaxValue)
        OnValidChange(this);
}

void TVekNumericEdit::DoExit()
{
    if (FMinValue == FMaxValue)
        return;
    const double v = Value();
    if ((v < FMinValue || v > FMaxValue) && OnInvalidEntry)
        OnInvalidEntry(this);
}

void TVekNumericEdit::DeleteAt(int P, bool Backspace)
{
    QString t = text();
    const int L = int(t.size());
    if (P <= 0 || P > L)
        return;
    const int idx = P - 1;
    const bool negative = t.startsWith(QLatin1Char('-'));
    const int intEnd = FDecimals > 0 ? L - FDecimals - 1 : L; // index of the separator, or the end
    int caret = idx;
    if (FDecimals > 0 && idx > intEnd) {
        t.remove(idx, 1);
        t.append(QLatin1Char('0'));
    } else if (FDecimals > 0 && idx == intEnd) {
        setCursorPosition(Backspace ? intEnd : L - FDecimals);
        return;
    } else {
        const int digits = intEnd - (negative ? 1 : 0);
        if (t.at(idx).isDigit() && digits <= 1) {
            t.replace(negative ? 1 : 0, 1, QStringLiteral("0"));
            caret = 1;
        } else {
            t.remove(idx, 1);
        }
    }
    setText(t);
    setCursorPosition(caret);
}

void TVekNumericEdit::DeleteSelection()
{
    if (!hasSelectedText())
        return;
    const int start = selectionStart();
    const int len = int(selectedText().size());
    setCursorPosition(start + len);
    ++FChangeLock;
    for (int i = 0; i < len; ++i)
        DeleteAt(cursorPosition(), true);
    --FChangeLock;
    Change();
}

bool TVekNumericEdit::KeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Delete && !isReadOnly()) {
        if (hasSelectedText())
            DeleteSelection();
        else
            DeleteAt(cursorPosition() + 1, false);
        return true;
    }
    if (Key == Qt::Key_A && (Shift & Qt::ControlModifier))
        CtrlA_Pressed = true;
    return false;
}

void TVekNumericEdit::KeyPress(QChar &Key)
{
    const ushort k = Key.unicode();
    if (CtrlA_Pressed) {
        CtrlA_Pressed = false;
        selectAll();
        Key = QChar();
        return;
    }
    if (k == 13) {
        Key = QChar();
        return;
    }
    if (k == 27 || isReadOnly() || k == 3 || k == 22 || k == 24)
        return;
    const QChar sep = Sep();
    bool hadSelection = false;
    if (Key == sep) {
        if (hasSelectedText())
            setCursorPosition(selectionStart());
    } else if (hasSelectedText()) {
        DeleteSelection();
        hadSelection = true;
    }
    const bool digit = k >= '0' && k <= '9';
    if (!(digit || Key == QLatin1Char('-') || Key == sep || k == 8)) {
        Key = QChar();
        return;
    }
    QString t = text();
    const int L = int(t.size());
    const int D = FDecimals;
    int S = cursorPosition();
    if ((Key == QLatin1Char('0') && S == 0) || (Key == sep && D == 0)) {
        Key = QChar();
        return;
    }
    if (Key == QLatin1Char('-')) {
        if (FMinValue < 0) {
            if (t.startsWith(QLatin1Char('-'))) {
                setText(t.mid(1));
                setCursorPosition(std::max(0, S - 1));
            } else {
                setText(QLatin1Char('-') + t);
                setCursorPosition(S + 1);
            }
        }
        Key = QChar();
        return;
    }
    if (D > 0) {
        if (S >= L && k != 8 && Key != sep) {
            Key = QChar();
            return;
        }
        if (Key == sep) {
            setCursorPosition(L - D);
            Key = QChar();
            return;
        }
    }
    if (S == 0 && t.startsWith(QLatin1Char('-')) && k != 8) {
        S = 1;
        setCursorPosition(S);
    }
    if (k == 8) {
        if (!hadSelection)
            DeleteAt(S, true);
        Key = QChar();
        return;
    }
    // a digit
    if (t.startsWith(QLatin1String("-0")) && S <= 2) {
        t[1] = Key;
        setText(t);
        setCursorPosition(2);
        Key = QChar();
        return;
    }
    if (t.startsWith(QLatin1Char('0')) && S <= 1) {
        t[0] = Key;
        setText(t);
        setCursorPosition(1);
        Key = QChar();
        return;
    }
    if (D == 0)
        return; // the platform inserts it
    if (S < L - D) {
        t.insert(S, Key);
    } else {
        t[S] = Key;
    }
    setText(t);
    setCursorPosition(S + 1);
    Key = QChar();
}

void TVekNumericEdit::TypeChar(QChar Key)
{
    KeyPress(Key);
    const ushort k = Key.unicode();
    if (Key.isNull())
        return;
    if (k == 3)
        copy();
    else if (k == 22)
        PasteFromClipboard();
    else if (k == 24)
        CutToClipboard();
    else if (k >= 32 && !isReadOnly())
        insert(QString(Key));
}

void TVekNumericEdit::CutToClipboard()
{
    if (!hasSelectedText())
        return;
    copy();
    if (!isReadOnly())
        DeleteSelection();
}

void TVekNumericEdit::PasteFromClipboard()
{
    PasteText(QApplication::clipboard()->text());
}

void TVekNumericEdit::PasteText(const QString &Text)
{
    if (isReadOnly())
        return;
    DeleteSelection();
    for (QChar c : Text)
        TypeChar(c);
}

void TVekNumericEdit::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (KeyDown(key, e->modifiers())) {
        e->accept();
        return;
    }
    const QChar ch = TypedChar(key, e->modifiers(), e->text());
    if (ch.isNull()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (ch.unicode() == 13 || ch.unicode() == 27) {
        // the dialog's default and cancel buttons
        e->ignore();
        return;
    }
    TypeChar(ch);
    e->accept();
}

void TVekNumericEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    if (FAutoSelect && e->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TVekNumericEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    DoExit();
}
