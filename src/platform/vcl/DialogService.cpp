#include "platform/vcl/DialogService.h"

#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/QtDialogService.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace {
IDialogService *GReplacement = nullptr;
}

void SetWindowModalDialogs(QWidget *window)
{
    if (window)
        window->window()->setProperty("vekWindowModalDialogs", true);
}

void PrepareModalDialog(QDialog &dialog)
{
    if (dialog.windowModality() != Qt::NonModal)
        return;
    QWidget *owner = dialog.parentWidget() ? dialog.parentWidget()->window() : QApplication::activeWindow();
    if (owner && owner->property("vekWindowModalDialogs").toBool())
        dialog.setWindowModality(Qt::WindowModal);
}

void ReturnFocusTo(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    if (!window->isVisible())
        return;
    window->raise();
    window->activateWindow();
    QWidget *focus = window->focusWidget();
    if (!focus || !focus->isEnabled() || !focus->isVisible()) {
        // The first widget of the tab order that takes the focus.
        focus = nullptr;
        QWidget *w = window->nextInFocusChain();
        for (int guard = 0; w && w != window && guard < 10000; ++guard, w = w->nextInFocusChain())
            if (w->window() == window && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                focus = w;
                break;
            }
    }
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

IDialogService &Dialogs()
{
    if (GReplacement)
        return *GReplacement;
    static QtDialogService qtService;
    return qtService;
}

IDialogService *SetDialogService(IDialogService *service)
{
    IDialogService *previous = GReplacement;
    GReplacement = service;
    return previous;
}

std::vector<int> MessageBoxButtonIds(int flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefaultId(int flags)
{
    const std::vector<int> ids = MessageBoxButtonIds(flags);
    std::size_t index = 0;
    if ((flags & MB_DEFMASK) == MB_DEFBUTTON2)
        index = 1;
    else if ((flags & MB_DEFMASK) == MB_DEFBUTTON3)
        index = 2;
    return index < ids.size() ? ids[index] : ids.front();
}
