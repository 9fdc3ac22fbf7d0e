#include "core/FileViewerApps.h"

#include "core/VekCommonText.h"
#include "core/OrbConfigProcs.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"

#include <QFileInfo>

namespace {

const QString kSubKey = QStringLiteral("FileViewerApps");

QString EntryName(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// The extension of a path, lower case, without its dot.
QString ExtNoDot(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

TFileViewerApps *&Global()
{
    static TFileViewerApps *list = nullptr;
    return list;
}

} // namespace

TFileViewerApps::TFileViewerApps(const QString &regKey)
    : FRegKey(regKey.isEmpty() ? QStringLiteral("Software\\Vek") : regKey)
{
}

TFileViewerApp *TFileViewerApps::Add()
{
    FItems.push_back(std::make_unique<TFileViewerApp>());
    return FItems.back().get();
}

void TFileViewerApps::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

void TFileViewerApps::Load()
{
    Clear();
    TRegIniFile ini(FRegKey);
    for (int n = 1; n <= 99; ++n) {
        const QString value = ini.ReadString(kSubKey, EntryName(n), QString());
        if (value.isEmpty())
            break;
        TFileViewerApp *app = Add();
        const QString bar = QStringLiteral("|");
        app->Extension = GetDelimitedField(value, 1, bar);
        app->Application = GetDelimitedField(value, 2, bar);
        app->Filename = GetDelimitedField(value, 3, bar);
    }
}

void TFileViewerApps::Save() const
{
    TRegIniFile ini(FRegKey);
    ini.EraseSection(kSubKey);
    for (int i = 0; i < Count(); ++i) {
        const TFileViewerApp *app = Items(i);
        ini.WriteString(kSubKey, EntryName(i + 1),
                        app->Extension + QLatin1Char('|') + app->Application + QLatin1Char('|') + app->Filename);
    }
}

int TFileViewerApps::FindViewer(const QString &filename) const
{
    const QString ext = ExtNoDot(filename);
    for (int i = 0; i < Count(); ++i) {
        QString e = Items(i)->Extension.toLower();
        if (e.startsWith(QLatin1Char('.')))
            e.remove(0, 1);
        if (e == ext)
            return i;
    }
    return -1;
}

void TFileViewerApps::ViewFile(const QString &filename) const
{
    const int i = FindViewer(filename);
    bool found;
    if (i >= 0) {
        const QString program = Items(i)->Filename;
        // A program named with its folder must exist.
        const bool hasFolder = program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
        if (hasFolder && !QFileInfo(program).isFile()) {
            ShowMsgBox(QStringLiteral("Unable to locate \"%1\"").arg(program), QStringLiteral("Start Program"),
                       MB_ICONERROR);
            return;
        }
        found = ShellLauncher().StartProgram(program, {filename});
    } else {
        found = QFileInfo::exists(filename) && ShellLauncher().OpenUrl(QUrl::fromLocalFile(filename));
    }
    if (!found)
        ShowMsgBox(QStringLiteral("Unable to locate file."), QStringLiteral("Open File"), MB_ICONERROR);
}

TFileViewerApps *FileViewerApps() { return Global(); }
void SetFileViewerApps(TFileViewerApps *list) { Global() = list; }

void CreateFileViewerApps()
{
    FreeFileViewerApps();
    Global() = new TFileViewerApps();
    Global()->Load();
}

void FreeFileViewerApps()
{
    delete Global();
    Global() = nullptr;
}
