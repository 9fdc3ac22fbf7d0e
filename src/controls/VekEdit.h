// TVekEdit: a single-line edit that inserts the current date (Ctrl+D) or
// time (Ctrl+T), capitalises titles as they are typed (F12 held down
// suppresses it), shows the button-face colour while read-only or disabled
// and reports dialog keys (Enter, Escape, Tab) to an OnDialogKey handler.
#pragma once

#include <QColor>
#include <QLineEdit>

#include <functional>

class TVekEdit : public QLineEdit
{
    Q_OBJECT
public:
    // Sender, CharCode (a Qt::Key), var Result (non-zero: handled).
    using TDialogKeyEvent = std::function<void(TVekEdit *Sender, int CharCode, int &Result)>;

    explicit TVekEdit(QWidget *parent = nullptr);

    bool AutoCapitalize() const { return FAutoCapitalize; }
    void SetAutoCapitalize(bool v) { FAutoCapitalize = v; }
    bool InsertDateOK() const { return FInsertDateOK; }
    void SetInsertDateOK(bool v) { FInsertDateOK = v; }
    bool InsertTimeOK() const { return FInsertTimeOK; }
    void SetInsertTimeOK(bool v) { FInsertTimeOK = v; }
    bool ShowCapOptions() const { return FShowCapOptions; }
    void SetShowCapOptions(bool v) { FShowCapOptions = v; }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v);
    TDialogKeyEvent OnDialogKey;

    // The form finished loading: remember the colour and start recolouring.
    void Loaded();
    // Replace the selection with today's date / the current time.
    void InsertDate();
    void InsertTime();

    // Key handling, callable directly: KeyDown with a Qt key and
    // modifiers, KeyPress with the typed character (may change it; a null
    // character means swallowed), KeyUp with a Qt key.
    void KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void KeyPress(QChar &Key);
    void KeyUp(int Key);

    int CurPos = 0;
    bool CtrlD_Pressed = false;
    bool CtrlT_Pressed = false;
    bool DoUpdateCapitalization = false;
    QColor OldColor;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void UpdateColor();
    void CheckWord(int Offset);
    bool FAutoCapitalize = true;
    bool FInsertDateOK = true;
    bool FInsertTimeOK = true;
    bool FShowCapOptions = true;
    bool FF12Down = false;
    bool FLoaded = false;
};

// The character a key event types: the text, or for Ctrl+letter the
// control character (Ctrl+A = 1 ... Ctrl+Z = 26), backspace 8, Enter 13,
// Escape 27; null when the key types nothing.
QChar TypedChar(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text);
