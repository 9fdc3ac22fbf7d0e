// Program-wide number and date format settings (the platform's
// FormatSettings): filled from the system locale at start, replaceable by
// tests. Date and time formats use the locale notation ("d.M.yyyy",
// "M/d/yy", "yyyy-MM-dd", "HH:mm:ss", "h:mm:ss AP").
#pragma once

#include <QChar>
#include <QString>

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm AP");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AP");
    QString CurrencyString = QStringLiteral("$");
};

// The settings in force.
const TFormatSettings &FormatSettings();
// Replaces the settings in force (tests; start-up).
void SetFormatSettings(const TFormatSettings &settings);
// Reads the settings of the system locale (QLocale::system()).
TFormatSettings SystemFormatSettings();
// Settings with '.' and ',' and ISO-neutral dates, for tests.
TFormatSettings InvariantFormatSettings();

// Scoped replacement, for tests.
class ScopedFormatSettings
{
public:
    explicit ScopedFormatSettings(const TFormatSettings &s) : FSaved(FormatSettings()) { SetFormatSettings(s); }
    ~ScopedFormatSettings() { SetFormatSettings(FSaved); }
    ScopedFormatSettings(const ScopedFormatSettings &) = delete;
    ScopedFormatSettings &operator=(const ScopedFormatSettings &) = delete;

private:
    TFormatSettings FSaved;
};

// Number <-> text with the settings in force (FloatToStr: 15 significant
// digits, no exponent for ordinary magnitudes; StrToFloat accepts the
// decimal separator, an optional sign and exponent, surrounding blanks).
QString FloatToStr(double value, const TFormatSettings &fs = FormatSettings());
bool TryStrToFloat(const QString &text, double &value, const TFormatSettings &fs = FormatSettings());
QString CurrToStr(int64_t scaledBy10000, const TFormatSettings &fs = FormatSettings());
// StrToInt rules: optional blanks, sign, decimal digits or "$"/"0x" hexadecimal.
bool TryStrToInt(const QString &text, int32_t &value);
bool TryStrToInt64(const QString &text, int64_t &value);
int32_t StrToIntDef(const QString &text, int32_t def);
// Dates with the settings in force; oleDate as in Variant.h.
QString DateTimeToStr(double oleDate, const TFormatSettings &fs = FormatSettings());
bool TryStrToDateTime(const QString &text, double &oleDate, const TFormatSettings &fs = FormatSettings());
