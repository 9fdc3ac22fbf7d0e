// The numeric date layout of the user's locale and the formatting of
// stored partial dates ("YYYYMMDD" with blank parts).
//
// The layout is derived once at start-up (InitDateFormatUnit) from the
// program-wide short date format; DeriveDateLayout is the pure derivation
// so any format can be fed to it. Layouts assume one-character separators
// and two-character day and month fields; positions are 1-based.
#pragma once

#include "platform/ole/FormatSettings.h"

#include <QString>

#include <cstdint>

struct TDateLayout {
    QString Display;  // "DD/MM/YYYY"
    QString Blank;    // "  /  /    "
    QString Mask;     // "99/99/9999"
    QChar Separator = QLatin1Char('/');
    uint8_t DayPos = 1, DayLen = 2;
    uint8_t MonthPos = 4, MonthLen = 2;
    uint8_t YearPos = 7, YearLen = 4;
};

// The program-wide layout (set by InitDateFormatUnit). Only
// FormatPartialDate reads them in this program.
extern QString DateLayoutDisplay;
extern QString DateLayoutBlank;
extern QString DateLayoutMask;
extern uint8_t DayPos, DayLen, MonthPos, MonthLen, YearPos, YearLen;

// Every "/" of the short and long date formats becomes the date separator.
void PrepareDateFormats(TFormatSettings &fs);
// On Windows 7 or later the format settings are read again from the
// user's locale; then PrepareDateFormats on the settings in force. Errors
// are ignored.
void PrepareLocaleDateFormats();
// The layout of fs's short date format. A blank date separator becomes "/"
// in fs (separator and every blank of the short date format).
TDateLayout DeriveDateLayout(TFormatSettings &fs);
// Makes Layout the program-wide one (the globals above).
void SetDateLayout(const TDateLayout &layout);
// The program-wide layout as one value.
TDateLayout CurrentDateLayout();

// Start-up of the date unit: PrepareLocaleDateFormats, then the layout of
// the settings in force becomes the program-wide layout (and a blank
// separator becomes "/" program-wide). Shutdown clears the layouts.
void InitDateFormatUnit();
void DoneDateFormatUnit();

// A stored date "YYYYMMDD" (any part may be blank) in the numeric layout;
// RemoveEmptyParts drops blank fields with their separators.
QString FormatPartialDate(const QString &DateText, bool RemoveEmptyParts, bool ShowYear, bool ShowMonth,
                          bool ShowDay, bool TrimResult);
QString FormatPartialDate(const TDateLayout &layout, const QString &DateText, bool RemoveEmptyParts,
                          bool ShowYear, bool ShowMonth, bool ShowDay, bool TrimResult);
