// The toolkit's application object over Qt Widgets: title, help file and
// help contexts, the plain message box, the main form, the exception, hint
// and message events, and the screen cursor.
//
// Exceptions: no exception may unwind through a Qt or C frame. Event
// handlers are connected through Guard(), which catches at the handler's
// boundary; TVclApplication::notify catches whatever an event override
// throws. Both hand the exception to Application().HandleException, which
// calls the OnException event (the application object of the product hooks
// it) or, when none is set, shows the message. The program goes on.
#pragma once

#include "platform/ole/Exception.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QEvent;
class QObject;

// Screen cursors.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;
constexpr int crDragCopy = -23;  // registered at start from the cursor "ORB_DRAG_COPY"

class TScreen
{
public:
    int Cursor() const { return FCursor; }
    // crHourGlass shows the wait cursor over every window, a registered
    // number its cursor; crDefault restores the normal cursor.
    void SetCursor(int cursor);

    // The cursors registered by number (Screen.Cursors): a shape given to
    // a number, and taken away again (the number then shows the arrow).
    void SetCursorShape(int cursor, const QCursor &shape);
    void RemoveCursorShape(int cursor);
    bool HasCursorShape(int cursor) const { return FShapes.contains(cursor); }
    QCursor CursorShape(int cursor) const;

private:
    int FCursor = crDefault;
    bool FOverride = false;
    QHash<int, QCursor> FShapes;
};

TScreen &Screen();

class TApplication
{
public:
    using TExceptionEvent = std::function<void(QObject *sender, const Exception &e)>;
    using TNotifyEvent = std::function<void(QObject *sender)>;
    // Sees every event before it is delivered; sets handled to stop it.
    using TMessageEvent = std::function<void(QObject *receiver, QEvent *event, bool &handled)>;

    void Initialize();

    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &title) { FTitle = title; }

    // Full path of the help file; topics are served from the folder "help"
    // beside it, one page per context: help/<context>.html.
    const QString &HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString &file) { FHelpFile = file; }
    // Shows the topic of the help context; a missing help file or topic is
    // reported in a message box. True when the topic was shown.
    bool HelpContext(int context);
    // Where the page of a help context is looked for.
    QString HelpTopicFile(int context) const;

    // The plain message box: MB_ flags in, button id out. Over owner (the
    // active window when nullptr), which has the keyboard focus again when
    // the box closes.
    int MessageBox(const QString &text, const QString &caption, int flags, QWidget *owner = nullptr);

    // Full path of the running program.
    QString ExeName() const;

    QWidget *MainForm() const { return FMainForm; }
    void SetMainForm(QWidget *form) { FMainForm = form; }
    // Creates a form; the first form created becomes the main form. The
    // application owns forms made here until Run returns.
    template <class T>
    void CreateForm(T *&reference)
    {
        reference = new T();
        if (!FMainForm)
            FMainForm = reference;
    }
    // Shows the main form and runs the event loop until it closes; the main
    // form is destroyed before Run returns.
    int Run();

    // Exception event.
    const TExceptionEvent &OnException() const { return FOnException; }
    void SetOnException(TExceptionEvent handler) { FOnException = std::move(handler); }
    // Routes an exception caught at a handler boundary; never throws.
    void HandleException(QObject *sender, std::exception_ptr error) noexcept;
    // What happens without an OnException handler.
    void ShowException(const Exception &e);

    // Hint event: the status tip of the widget under the mouse.
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &hint);
    void SetOnHint(TNotifyEvent handler) { FOnHint = std::move(handler); }
    int HintHidePause = 2500;

    // True when the process was started as an automation server.
    bool StartedAsServer = false;

    // Message event.
    void SetOnMessage(TMessageEvent handler) { FOnMessage = std::move(handler); }
    bool HasOnMessage() const { return static_cast<bool>(FOnMessage); }
    void ProcessMessage(QObject *receiver, QEvent *event, bool &handled);

    // Whether the Escape key is held down, as far as the key events delivered
    // so far tell (kept up to date by TVclApplication).
    bool EscapeDown() const { return FEscapeDown; }
    void TrackKey(QEvent *event);

    // The mouse distance that starts a drag.
    void SetDragThreshold(int pixels);

private:
    QString FTitle;
    QString FHelpFile;
    QString FHint;
    QPointer<QWidget> FMainForm;
    TExceptionEvent FOnException;
    TNotifyEvent FOnHint;
    TMessageEvent FOnMessage;
    bool FEscapeDown = false;
};

TApplication &Application();

// The forms' font: Tahoma at the given pixel height, with metric-close
// substitutes where Tahoma is not installed.
QFont FormFont(int pixelSize = 11);

// The message of any exception: Exception::Message, what() of other
// standard exceptions (as UTF-8), a fixed text for anything else.
QString ExceptionMessage(const std::exception &e);
// The exception in flight as a project Exception (keeps the dynamic type's
// message; std::exception and unknown exceptions become plain Exceptions).
Exception ToException(std::exception_ptr error);

// Runs deliver; an exception it throws goes to Application().HandleException
// and the result is false.
bool DeliverGuarded(QObject *receiver, const std::function<bool()> &deliver) noexcept;

// Wraps an event handler so that nothing it throws leaves it.
template <class F>
auto Guard(QObject *sender, F handler)
{
    return [sender, handler = std::move(handler)]() mutable {
        try {
            handler();
        } catch (...) {
            Application().HandleException(sender, std::current_exception());
        }
    };
}

// The program's QApplication: delivers every event through DeliverGuarded
// and the message event, and turns status tips into the hint event.
class TVclApplication : public QApplication
{
public:
    TVclApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
