// The display options that every record browser of the program shares:
// colours, fonts, text size, print margins and the folder for saved pages,
// kept in the current user's registry under
//   "Software\Vek\" + the application object's NameShort + "\Explorer",
// section "Settings" (integers and Booleans as decimal texts).
//
// One program-wide object, ExplorerOptions(), made by CreateExplorerOptions
// when the application object's short name is set, and freed at the end of
// the program. Browsers that find none use the defaults (DefaultExplorerOptions).
#pragma once

#include "controls/VekSmallControls.h"

#include <QString>

class TExplorerOptions
{
public:
    // Loads from the registry.
    TExplorerOptions();
    // Plain defaults, nothing read (the values a browser uses when the
    // program made no options object).
    struct TDefaults {};
    explicit TExplorerOptions(TDefaults);

    // Reads every value through its setter (FontSize is kept in 1..5); an
    // empty "SaveFolder" gives the Documents folder; a "FontName" that is
    // not installed gives the default UI font name.
    void LoadFromRegistry();
    // Writes every value but "SaveFolder". With Update, every live record
    // browser takes the options again and is refreshed.
    void SaveToRegistry(bool Update);

    TVekColor ColorBackground() const { return FColorBackground; }
    void SetColorBackground(TVekColor Value) { FColorBackground = Value; }
    TVekColor ColorHyperlink() const { return FColorHyperlink; }
    void SetColorHyperlink(TVekColor Value) { FColorHyperlink = Value; }
    TVekColor ColorHyperlinkHover() const { return FColorHyperlinkHover; }
    void SetColorHyperlinkHover(TVekColor Value) { FColorHyperlinkHover = Value; }
    TVekColor ColorText() const { return FColorText; }
    void SetColorText(TVekColor Value) { FColorText = Value; }
    bool DisplayWaitIcon() const { return FDisplayWaitIcon; }
    void SetDisplayWaitIcon(bool Value) { FDisplayWaitIcon = Value; }
    const QString &FontName() const { return FFontName; }
    void SetFontName(const QString &Value) { FFontName = Value; }
    const QString &FontNamePre() const { return FFontNamePre; }
    void SetFontNamePre(const QString &Value) { FFontNamePre = Value; }
    // 1 (smallest) to 5 (largest); values outside are brought inside.
    int FontSize() const { return FFontSize; }
    void SetFontSize(int Value);
    // Print margins in twips.
    int MarginBottom = 567;
    int MarginLeft = 567;
    int MarginRight = 567;
    int MarginTop = 567;
    const QString &SaveFolder() const { return FSaveFolder; }
    // A changed folder is stored and written to the registry at once.
    void SetSaveFolder(const QString &Value);

    // The registry key of the options (without the section).
    static QString RegistryKey();

private:
    TVekColor FColorBackground = 0xFFFFFF;
    TVekColor FColorHyperlink = 0xFF0000;
    TVekColor FColorHyperlinkHover = 0x800000;
    TVekColor FColorText = 0;
    bool FDisplayWaitIcon = true;
    QString FFontName;
    QString FFontNamePre = QStringLiteral("Courier New");
    int FFontSize = 1;
    QString FSaveFolder;
};

// The program-wide options; nullptr until CreateExplorerOptions.
TExplorerOptions *ExplorerOptions();
// The program-wide options, or the defaults when there are none.
const TExplorerOptions &ExplorerOptionsOrDefaults();
// Makes (or makes again) the program-wide options, loaded from the registry.
void CreateExplorerOptions();
void FreeExplorerOptions();
// Start-up of the browsing library: the application object makes the
// options when its short name is set.
void InstallExplorerOptionsFactory();

// The browser's default font size in points for a text size of 1 to 5:
// 9, 11, 13, 15, 17 (8 ... 16 on systems before Vista).
int ExplorerFontPoints(int FontSize);
// A margin in twips as whole centimetres (the remainder dropped).
int ExplorerMarginCentimetres(int Twips);
// True when the font family is installed (compared without regard to case).
bool ExplorerFontInstalled(const QString &FontName);
