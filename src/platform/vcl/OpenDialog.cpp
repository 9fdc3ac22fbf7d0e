#include "platform/vcl/OpenDialog.h"

#include "platform/vcl/DialogService.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Registry.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The user's settings: the folder of the last picked file, by kind.
const QString PickerSettingsKey = QStringLiteral("Software\\Vek\\Marquelle Importer");
const QString PickerSection = QStringLiteral("Picker Folders");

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
    const QString kind = Dialog.Kind.isEmpty() ? Dialog.Filter : Dialog.Kind;
    TOpenFileRequest request;
    request.Save = Save;
    request.Title = Dialog.Title;
    request.Filter = WithAllFilesFilter(Dialog.Filter);
    request.DefaultExt = Dialog.DefaultExt;
    request.InitialDir = Dialog.InitialDir.isEmpty() ? PickerStartFolder(kind) : Dialog.InitialDir;
    request.FileName = Dialog.FileName;
    request.FilterIndex = Dialog.FilterIndex;
    QString chosen;
    int filterIndex = Dialog.FilterIndex;
    if (!Dialogs().OpenFileEx(request, chosen, filterIndex))
        return false;
    Dialog.FileName = chosen;
    Dialog.FilterIndex = filterIndex;
    RememberPickedFile(kind, chosen);
    return true;
}

} // namespace

QString WithAllFilesFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 1; i < parts.size(); i += 2)
        for (const QString &pattern : parts[i].split(QLatin1Char(';')))
            if (pattern.trimmed() == QLatin1String("*") || pattern.trimmed() == QLatin1String("*.*"))
                return filter;
    return filter.isEmpty() ? QStringLiteral("All files|*") : filter + QStringLiteral("|All files|*");
}

QString PickerStartFolder(const QString &kind)
{
    if (!kind.isEmpty()) {
        TRegIniFile settings(PickerSettingsKey);
        const QString last = settings.ReadString(PickerSection, kind, QString());
        if (IsFolder(last))
            return WithSeparator(last);
    }
    const QString home = SpecialFolders().Path(CSIDL_PROFILE);
    return WithSeparator(IsFolder(home) ? home : QDir::homePath());
}

void RememberPickedFile(const QString &kind, const QString &fileName)
{
    if (kind.isEmpty() || fileName.isEmpty())
        return;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!IsFolder(folder))
        return;
    TRegIniFile settings(PickerSettingsKey);
    settings.WriteString(PickerSection, kind, folder);
}

bool TOpenDialog::Execute() { return Run(*this, false); }

bool TSaveDialog::Execute() { return Run(*this, true); }
