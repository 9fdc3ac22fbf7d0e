#include "controls/VekDialogService.h"

#include "controls/FormSelectFolder.h"
#include "controls/InputDlg.h"
#include "controls/VekEdit.h"

#include <QApplication>
#include <QPushButton>

bool TVekDialogService::InputBox(const TInputBoxRequest &request, QString &value)
{
    TfrmInputDlg dialog(QApplication::activeWindow());
    dialog.Setup(request);
    if (Execute(dialog) != QDialog::Accepted)
        return false;
    value = dialog.txtValue->text();
    return true;
}

bool TVekDialogService::SelectFolder(const TSelectFolderRequest &request, QString &folder)
{
    TfrmSelectFolder dialog(QApplication::activeWindow());
    if (!request.Caption.isEmpty())
        dialog.setWindowTitle(request.Caption);
    dialog.btnNewFolder->setVisible(request.NewFolderButton);
    dialog.SetDefaultFolder(request.StartFolder);
    if (Execute(dialog) != QDialog::Accepted)
        return false;
    folder = dialog.SelectedPath();
    return true;
}
