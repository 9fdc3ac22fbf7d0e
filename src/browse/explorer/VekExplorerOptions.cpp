#include "browse/explorer/VekExplorerOptions.h"

#include "browse/explorer/VekExplorer.h"

#include "core/OrbApp.h"
#include "core/VekCommonFiles.h"
#include "platform/win/Registry.h"

#include <QFontDatabase>

#include <memory>

namespace {

const QString kSection = QStringLiteral("Settings");

std::unique_ptr<TExplorerOptions> &Global()
{
    static std::unique_ptr<TExplorerOptions> options;
    return options;
}

} // namespace

TExplorerOptions::TExplorerOptions(TDefaults)
    : FFontName(GetDefaultFontName()), FSaveFolder(GetDocumentsFolder(QString()))
{
}

TExplorerOptions::TExplorerOptions()
{
    LoadFromRegistry();
}

QString TExplorerOptions::RegistryKey()
{
    return QStringLiteral("Software\\Vek\\") + (AppInstance ? AppInstance->NameShort() : QString()) +
           QStringLiteral("\\Explorer");
}

void TExplorerOptions::SetFontSize(int Value)
{
    if (Value != FFontSize)
        FFontSize = Value;
    if (FFontSize <= 0)
        FFontSize = 1;
    else if (FFontSize > 5)
        FFontSize = 5;
}

void TExplorerOptions::SetSaveFolder(const QString &Value)
{
    if (Value == FSaveFolder)
        return;
    FSaveFolder = Value;
    TRegIniFile ini(RegistryKey());
    ini.WriteString(kSection, QStringLiteral("SaveFolder"), FSaveFolder);
}

void TExplorerOptions::LoadFromRegistry()
{
    TRegIniFile ini(RegistryKey());
    SetColorBackground(ini.ReadInteger(kSection, QStringLiteral("ColorBackground"), 0xFFFFFF));
    SetColorHyperlink(ini.ReadInteger(kSection, QStringLiteral("ColorHyperlink"), 0xFF0000));
    SetColorHyperlinkHover(ini.ReadInteger(kSection, QStringLiteral("ColorHyperlinkHover"), 0x800000));
    SetColorText(ini.ReadInteger(kSection, QStringLiteral("ColorText"), 0));
    SetFontName(ini.ReadString(kSection, QStringLiteral("FontName"), GetDefaultFontName()));
    SetFontNamePre(ini.ReadString(kSection, QStringLiteral("FontNamePre"), QStringLiteral("Courier New")));
    SetFontSize(ini.ReadInteger(kSection, QStringLiteral("FontSize"), 1));
    FSaveFolder = ini.ReadString(kSection, QStringLiteral("SaveFolder"), QString());
    if (FSaveFolder.isEmpty())
        FSaveFolder = GetDocumentsFolder(QString());
    SetDisplayWaitIcon(ini.ReadBool(kSection, QStringLiteral("DisplayWaitIcon"), true));
    MarginLeft = ini.ReadInteger(kSection, QStringLiteral("MarginLeft"), 567);
    MarginRight = ini.ReadInteger(kSection, QStringLiteral("MarginRight"), 567);
    MarginTop = ini.ReadInteger(kSection, QStringLiteral("MarginTop"), 567);
    MarginBottom = ini.ReadInteger(kSection, QStringLiteral("MarginBottom"), 567);
    if (!ExplorerFontInstalled(FFontName))
        FFontName = GetDefaultFontName();
}

void TExplorerOptions::SaveToRegistry(bool Update)
{
    {
        TRegIniFile ini(RegistryKey());
        ini.WriteInteger(kSection, QStringLiteral("ColorBackground"), FColorBackground);
        ini.WriteInteger(kSection, QStringLiteral("ColorHyperlink"), FColorHyperlink);
        ini.WriteInteger(kSection, QStringLiteral("ColorHyperlinkHover"), FColorHyperlinkHover);
        ini.WriteInteger(kSection, QStringLiteral("ColorText"), FColorText);
        ini.WriteString(kSection, QStringLiteral("FontName"), FFontName);
        ini.WriteString(kSection, QStringLiteral("FontNamePre"), FFontNamePre);
        ini.WriteInteger(kSection, QStringLiteral("FontSize"), FFontSize);
        ini.WriteBool(kSection, QStringLiteral("DisplayWaitIcon"), FDisplayWaitIcon);
        ini.WriteInteger(kSection, QStringLiteral("MarginLeft"), MarginLeft);
        ini.WriteInteger(kSection, QStringLiteral("MarginRight"), MarginRight);
        ini.WriteInteger(kSection, QStringLiteral("MarginTop"), MarginTop);
        ini.WriteInteger(kSection, QStringLiteral("MarginBottom"), MarginBottom);
    }
    if (!Update)
        return;
    // A browser may go while another is refreshed.
    const QList<TVekExplorer *> browsers = ExplorerList;
    for (TVekExplorer *browser : browsers) {
        if (!ExplorerList.contains(browser))
            continue;
        browser->ApplyDisplayOptions();
        browser->Refresh();
    }
}

TExplorerOptions *ExplorerOptions() { return Global().get(); }

const TExplorerOptions &ExplorerOptionsOrDefaults()
{
    if (const TExplorerOptions *options = ExplorerOptions())
        return *options;
    static const TExplorerOptions defaults{TExplorerOptions::TDefaults{}};
    return defaults;
}

void CreateExplorerOptions()
{
    Global() = std::make_unique<TExplorerOptions>();
}

void FreeExplorerOptions() { Global().reset(); }

void InstallExplorerOptionsFactory() { TOrbApp::ExplorerOptionsFactory = CreateExplorerOptions; }

int ExplorerFontPoints(int FontSize)
{
    const int size = FontSize < 1 ? 1 : (FontSize > 5 ? 5 : FontSize);
    return (IsWindowsVistaOrLater() ? 7 : 6) + 2 * size;
}

int ExplorerMarginCentimetres(int Twips) { return Twips / 567; }

bool ExplorerFontInstalled(const QString &FontName)
{
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families)
        if (family.compare(FontName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
