// The dialog service of the running program: Qt Widgets dialogs, owned by
// the active window, every text shown as plain text.
#pragma once

#include "platform/vcl/DialogService.h"

class QtDialogService : public IDialogService
{
public:
    int MessageBox(const TMessageBoxRequest &request) override;
    int TaskDialog(const TTaskDialogRequest &request) override;
    bool OpenFile(const TOpenFileRequest &request, QString &fileName) override;
    bool SelectFolder(const TSelectFolderRequest &request, QString &folder) override;
    bool InputBox(const TInputBoxRequest &request, QString &value) override;
    void ShowHelpTopic(int context, const QString &topicFile) override;
};

// "Marquelle Databases|*.mdb|All|*.*" -> {"Marquelle Databases (*.mdb)", "All (*)"}.
QStringList QtNameFilters(const QString &platformFilter);
// CR LF and lone CR become LF, for display.
QString DisplayLineBreaks(const QString &text);
