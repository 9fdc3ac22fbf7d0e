#include "platform/vcl/OpenDialog.h"

#include "platform/vcl/DialogService.h"
#include "platform/win/KnownFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool Run(TOpenDialog &Dialog, bool Save)
{
    TOpenFileRequest request;
    request.Save = Save;
    request.Title = Dialog.Title;
    request.Filter = Dialog.Filter;
    request.DefaultExt = Dialog.DefaultExt;
    request.InitialDir = Dialog.InitialDir;
    request.FileName = Dialog.FileName;
    request.FilterIndex = Dialog.FilterIndex;
    QString chosen;
    int filterIndex = Dialog.FilterIndex;
    if (!Dialogs().OpenFileEx(request, chosen, filterIndex))
        return false;
    Dialog.FileName = chosen;
    Dialog.FilterIndex = filterIndex;
    return true;
}

} // namespace

QString PickerDocumentsFolder()
{
    const QString documents = SpecialFolders().Path(CSIDL_PERSONAL);
    if (IsFolder(documents))
        return WithSeparator(documents);
    const QString home = SpecialFolders().Path(CSIDL_PROFILE);
    return WithSeparator(IsFolder(home) ? home : QDir::homePath());
}

bool TOpenDialog::Execute() { return Run(*this, false); }

bool TSaveDialog::Execute() { return Run(*this, true); }
