// Services of the application object that need no application state:
// number and time formatting, file types by extension, alignment codes,
// version and report-unit arithmetic. TOrbApp's methods of the same names
// call these.
#pragma once

#include "core/ImageType.h"
#include "core/OrbConfig.h"

#include <QString>

enum TTimeFormat {
    tifSimple, tifS, tifSS, tifSSS, tifM, tifMM, tifMMM, tifMSS, tifMMSS, tifMMMSS,
    tifHMM, tifHMMSS, tifHMML, tifHMMSSL
};

enum TVekLengthType {
    ltyHo1Mi2Se2, ltyHo2Mi2Se2, ltyMo3Mi2Se2, ltyHo1Mi2, ltyHo2Mi2, ltyMo3Mi2,
    ltyMi3Se2, ltyMi2Se2, ltyMi4Se2, ltyMi, ltySe
};

// The platform's text alignment codes.
enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

namespace orbapp {

// The pattern of FormatNumber ("#,##0.00", "000", ...).
QString FormatNumberPattern(bool use1000Separator, int leadingZeros, int decimals);
// Value formatted with that pattern, the settings' separators, decimals
// rounded half away from zero (on the value's 18 significant digits).
QString FormatNumber(double value, bool use1000Separator, int leadingZeros, int decimals);
QString FormatTime(int value, TTimeFormat format);
QString FormatTime(int value, TVekLengthType format);

// Left 0, centre 1, right 2, in both directions.
int GetAlignment(TAlignment value);
TAlignment GetAlignment(int value);

int GetAudioFileType(const QString &filename);
int GetVideoFileType(const QString &filename);
TImageType GetImageType(const QString &filename);
int GetImageTypeInt(const QString &filename);
QString GetImageExt(int imageType);

// The part of Version before its first "."; empty without a ".".
QString GetMainVersion(const QString &version);

// Report units (inches: 1440 twips, anything else 567). The whole-number
// forms round half to even.
int ReportUnitsToTwips(TVekRptUnits units, float reportUnits);
float ReportUnitsToTwipsFloat(TVekRptUnits units, float reportUnits);
float TwipsToReportUnits(TVekRptUnits units, int twips);
float TwipsToReportUnitsFloat(TVekRptUnits units, float twips);

// The help file beside the program: Folder + stored name when one is set,
// else the program's path with its extension replaced by ".chm" (or
// ".chm" appended when the program's name has no extension).
QString HelpFileFor(const QString &programPath, const QString &storedName);

// The text a web address is handed on as: every blank and control or
// format character (tabs, line breaks, no-break and other spaces) becomes
// its percent-encoding ("%20", "%09", "%C2%A0") unless the text is a drive
// or UNC path; "&amp;" becomes "&".
QString PrepareWebAddress(const QString &url);

} // namespace orbapp
