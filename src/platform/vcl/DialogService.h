// Every modal dialog of the program goes through one dialog service: the
// plain message box, the library's task-dialog message box, the open-file,
// folder and input dialogs, and help topics. The program runs with the Qt
// service (QtDialogService); a test installs a ScriptedDialogService and
// answers the dialogs without a screen and without a modal loop.
#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

// The plain platform message box: text, caption, MB_ flags.
struct TMessageBoxRequest {
    QString Text;
    QString Caption;
    int Flags = 0;
    // The window the box belongs to: it sits over it, and when the box
    // closes the keyboard focus goes back to it. nullptr: the active window.
    QWidget *Owner = nullptr;
};

// Gives the keyboard focus back to a window after a dialog over it closed:
// raised, activated, and its last focus widget (or the first one that takes
// the focus) focused, so that keys reach it at once. Nothing for a window
// that is gone or hidden.
void ReturnFocusTo(QWidget *window);

enum class TDialogIcon { Information, Question, Error, Warning };

struct TTaskDialogButton {
    int Id = 0;
    QString Caption; // with "&" accelerator, e.g. "&Yes"
};

// The library's message dialog: bold instruction (headline) over content.
// Texts are plain text, never markup.
struct TTaskDialogRequest {
    QString Title;
    QString Instruction;
    QString Content;
    TDialogIcon Icon = TDialogIcon::Information;
    std::vector<TTaskDialogButton> Buttons;
    int DefaultButton = 0;
};

// Filter in the platform notation: "Description|*.ext|Other|*.a;*.b".
struct TOpenFileRequest {
    QString Title;
    QString Filter;
    QString DefaultExt;
    QString InitialDir;
    QString FileName;
    int FilterIndex = 1; // 1-based: the filter selected when the dialog opens
    // A save dialog: any name in an existing folder; replacing a file is
    // confirmed first.
    bool Save = false;
};

struct TSelectFolderRequest {
    QString Caption; // empty: the dialog's own caption
    QString StartFolder;
    bool NewFolderButton = false;
};

// Key filter of the as-you-type capitalisation: given the typed character,
// the text and the caret position, returns the character to insert.
using TKeyFilter = std::function<QChar(QChar key, const QString &text, int pos)>;

struct TInputBoxRequest {
    QString Caption;
    QString Prompt;
    QString Value;
    int MaxLength = 0; // 0: no limit
    bool AutoCapitalize = false;
    bool AcceptEmpty = false;
    bool Password = false;
    TKeyFilter KeyFilter; // set when AutoCapitalize
};

class IDialogService
{
public:
    virtual ~IDialogService() = default;
    // Returns the pressed button's id (IDOK, IDCANCEL, IDYES, ...).
    virtual int MessageBox(const TMessageBoxRequest &request) = 0;
    // Returns the Id of the pressed button, 0 when closed without one.
    virtual int TaskDialog(const TTaskDialogRequest &request) = 0;
    // True when confirmed; the chosen path is in fileName.
    virtual bool OpenFile(const TOpenFileRequest &request, QString &fileName) = 0;
    // OpenFile that also reports the filter selected when the dialog closed
    // (1-based, in filterIndex; unchanged when the service cannot tell).
    virtual bool OpenFileEx(const TOpenFileRequest &request, QString &fileName, int & /*filterIndex*/)
    {
        return OpenFile(request, fileName);
    }
    // True when confirmed; the chosen folder (no trailing separator) in folder.
    virtual bool SelectFolder(const TSelectFolderRequest &request, QString &folder) = 0;
    // True on OK; the entered text in value.
    virtual bool InputBox(const TInputBoxRequest &request, QString &value) = 0;
    // Shows an existing help topic page in the non-modal help window.
    virtual void ShowHelpTopic(int context, const QString &topicFile) = 0;
    // Shows a help text in a pop-up at a global screen position.
    virtual void ShowHelpPopup(const QString &text, const QPoint &at) = 0;
    // Runs one of the program's own forms modally (a filled dialog, not yet
    // shown); returns its result (QDialog::Accepted, Rejected or the value
    // given to done()).
    virtual int ShowModalForm(QDialog &form) = 0;
};

// The service in force (the Qt service unless replaced).
IDialogService &Dialogs();
// Replaces the service in force; nullptr restores the Qt service. Returns
// the previous replacement (or nullptr).
IDialogService *SetDialogService(IDialogService *service);

class ScopedDialogService
{
public:
    explicit ScopedDialogService(IDialogService &service) : FPrevious(SetDialogService(&service)) {}
    ~ScopedDialogService() { SetDialogService(FPrevious); }
    ScopedDialogService(const ScopedDialogService &) = delete;
    ScopedDialogService &operator=(const ScopedDialogService &) = delete;

private:
    IDialogService *FPrevious;
};

// Windows whose dialogs block only them (window-modal) instead of the
// whole program: a top-level window that must stay usable beside the main
// window marks itself; a dialog run over it (its parent's window) or, for
// dialogs without a parent, over the active window, is made window-modal.
void SetWindowModalDialogs(QWidget *window);
// Called on every dialog before it is run modally.
void PrepareModalDialog(QDialog &dialog);

// The button ids of a plain message box, in display order, for its MB_ flags
// (an unknown button set shows OK alone), and the id of its default button.
std::vector<int> MessageBoxButtonIds(int flags);
int MessageBoxDefaultId(int flags);
