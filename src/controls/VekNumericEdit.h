// TVekNumericEdit: a fixed-decimal number field. The text is always a
// formatted number ("0.00" with the program's decimal separator); digits are
// inserted in the integer part and overwrite in the decimal part, so the
// number of decimals never changes; "-" toggles the sign when MinValue is
// below 0; a value range (MinValue < MaxValue) is checked on leaving.
#pragma once

#include <QColor>
#include <QLineEdit>

#include <functional>

class TVekNumericEdit : public QLineEdit
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TVekNumericEdit *Sender)>;

    explicit TVekNumericEdit(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment v);
    int Decimals() const { return FDecimals; }
    // Clamped to 0..9; the value is re-formatted.
    void SetDecimals(int v);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double v) { FMaxValue = v; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double v) { FMinValue = v; }
    // The text as a number; empty or unreadable counts as 0.
    double Value() const;
    void SetValue(double v);
    QString Version() const { return FVersion; }
    void SetVersion(const QString &) {}
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool v) { FAutoSelect = v; }
    QString FormatMask() const { return FFormatMask; }

    // Reading raises EConvertError for an unreadable text.
    double AsFloat() const;
    void SetAsFloat(double v) { SetValue(v); }
    int AsInteger() const;
    void SetAsInteger(int v) { SetValue(v); }
    qint64 AsCurrency() const; // scaled by 10000
    void SetAsCurrency(qint64 v) { SetValue(double(v) / 10000.0); }

    // With a range set, brings the value into it.
    void CheckValue();
    void Loaded();

    TNotifyEvent OnInvalidEntry;
    TNotifyEvent OnValidChange;

    // Key handling, callable directly. KeyDown returns true when it
    // swallowed the key (Delete). KeyPress gets the typed character
    // (backspace 8, Enter 13, Escape 27, Ctrl+letter 1..26) and leaves a
    // null character when it swallowed it; otherwise the caller inserts it.
    bool KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void KeyPress(QChar &Key);
    // Types Key as a keyboard would (KeyPress, then the platform insertion).
    void TypeChar(QChar Key);
    // Clipboard: cut deletes the selection; paste types every character.
    void CutToClipboard();
    void PasteFromClipboard();
    void PasteText(const QString &Text);
    // Leaving the control.
    void DoExit();

    bool CtrlA_Pressed = false;
    QColor OldColor;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QString FormatValue(double v) const;
    void BuildMask();
    void SetTextHeld(const QString &t);
    void DeleteAt(int P, bool Backspace);
    void DeleteSelection();
    void Change();
    void UpdateColor();
    QChar Sep() const;

    Qt::Alignment FAlignment = Qt::AlignRight;
    int FDecimals = 2;
    double FMaxValue = 0;
    double FMinValue = 0;
    QString FVersion = QStringLiteral("1.00.08");
    QString FFormatMask;
    bool FAutoSelect = true;
    int FChangeLock = 0;
    bool FLoaded = false;
};
