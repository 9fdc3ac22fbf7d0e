#include "platform/vcl/OpenDialog.h"

#include "platform/vcl/DialogService.h"

bool TOpenDialog::Execute()
{
    TOpenFileRequest request;
    request.Title = Title;
    request.Filter = Filter;
    request.DefaultExt = DefaultExt;
    request.InitialDir = InitialDir;
    request.FileName = FileName;
    QString chosen;
    if (!Dialogs().OpenFile(request, chosen))
        return false;
    FileName = chosen;
    return true;
}
