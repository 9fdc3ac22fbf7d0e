/*
 * Keeps the user's viewer list in memory as owned entries, loads it from and saves it to the
 * registry key given at construction, and picks a viewer by the extension of a file name. ViewFile
 * hands the file to OpenDataFile with the chosen viewer, or with no program so that the desktop's
 * handler takes it, and turns the outcome into a message box. One program-wide list lives behind a
 * function-local pointer, which CreateFileViewerApps fills and loads and FreeFileViewerApps
 * deletes.
 */
#include "core/FileViewerApps.h"

#include "core/DataLinks.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/win/Registry.h"

namespace {

const QString kSubKey = QStringLiteral("FileViewerApps");

// Pads to two digits, so entry 7 is stored as "07"; larger numbers are not cut.
QString EntryName(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// Returned by reference so that the setter, creation and freeing all assign the same pointer.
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
    // An index out of range is ignored rather than raising.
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
    // The section is erased first so that entries beyond the new count do not survive when the
    // list has shrunk.
    ini.EraseSection(kSubKey);
    for (int i = 0; i < Count(); ++i) {
        const TFileViewerApp *app = Items(i);
        ini.WriteString(kSubKey, EntryName(i + 1),
                        app->Extension + QLatin1Char('|') + app->Application + QLatin1Char('|') + app->Filename);
    }
}

int TFileViewerApps::FindViewer(const QString &filename) const
{
    const QString ext = GetFileExtNoDot(filename);
    for (int i = 0; i < Count(); ++i) {
        // The entry is lowered and one leading dot is dropped, so ".TXT" and "txt" both compare as
        // "txt".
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
    // The file comes from data: it opens as a document, never as a
    // program, and reaches the viewer as one argument (core/DataLinks.h).
    const int i = FindViewer(filename);
    QString message;
    // With no viewer found, the program name is empty and the file goes to the desktop's handler.
    switch (OpenDataFile(filename, i >= 0 ? Items(i)->Filename : QString(), false, message)) {
    case TDataFileOpen::Opened:
        return;
    case TDataFileOpen::Refused:
        ShowMsgBox(message, QStringLiteral("Open File"), MB_ICONWARNING);
        return;
    case TDataFileOpen::NotStarted:
        // The desktop's handler says no more than that none took it.
        if (i < 0)
            return;
        // When a viewer was named and did not start, the user gets the same error box as for a
        // missing file or program.
        break;
    case TDataFileOpen::Missing:
    case TDataFileOpen::NoProgram:
        break;
    }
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
    // Deletes whatever list is installed, including one set through SetFileViewerApps.
    delete Global();
    Global() = nullptr;
}
