#include "core/OrbAppServices.h"

#include "platform/ole/FormatSettings.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace {

QString ExtNoDot(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

// n with at least digits digits (the sign in front of the padding).
QString Pad(long long n, int digits)
{
    QString s = QString::number(n < 0 ? -n : n).rightJustified(digits, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + s : s;
}

// Adds one unit to the last digit of a digit string, carrying; returns
// True when the carry runs out of the front (the caller prepends "1").
bool Increment(QString &digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return false;
        }
    }
    return true;
}

double Factor(TVekRptUnits units) { return units == uniInches ? 1440.0 : 567.0; }

} // namespace

namespace orbapp {

QString FormatNumberPattern(bool use1000Separator, int leadingZeros, int decimals)
{
    QString p;
    if (use1000Separator) {
        if (leadingZeros <= 1)
            p = QStringLiteral("#,##0");
        else if (leadingZeros == 2)
            p = QStringLiteral("#,#00");
        else if (leadingZeros == 3)
            p = QStringLiteral("#,000");
        else
            p = QString(leadingZeros - 3, QLatin1Char('0')) + QStringLiteral(",000");
    } else {
        p = leadingZeros != 0 ? QString(std::max(leadingZeros, 1), QLatin1Char('0')) : QStringLiteral("0");
    }
    if (decimals != 0)
        p += QLatin1Char('.') + QString(std::max(decimals, 0), QLatin1Char('0'));
    return p;
}

QString FormatNumber(double value, bool use1000Separator, int leadingZeros, int decimals)
{
    const TFormatSettings &fs = FormatSettings();
    if (!std::isfinite(value))
        return QString::number(value);
    const int minInt = std::max(leadingZeros, 1);
    const int dec = std::max(decimals, 0);
    // 18 significant digits, as the platform's extended conversion gives.
    const QString e = QString::number(std::fabs(value), 'e', 17);  // d.ddddde+xx
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString mantissa = e.left(ePos).remove(QLatin1Char('.'));
    const int exp10 = e.mid(ePos + 1).toInt();
    // Digits before the point: exp10 + 1 (may be <= 0).
    QString intPart, fracPart;
    if (value == 0) {
        intPart = QStringLiteral("0");
    } else if (exp10 >= 0) {
        mantissa = mantissa.leftJustified(exp10 + 1, QLatin1Char('0'));
        intPart = mantissa.left(exp10 + 1);
        fracPart = mantissa.mid(exp10 + 1);
    } else {
        intPart = QStringLiteral("0");
        fracPart = QString(-exp10 - 1, QLatin1Char('0')) + mantissa;
    }
    // Round half away from zero at dec decimals.
    const bool roundUp = fracPart.size() > dec && fracPart.at(dec) >= QLatin1Char('5');
    fracPart = fracPart.left(dec).leftJustified(dec, QLatin1Char('0'));
    if (roundUp) {
        QString all = intPart + fracPart;
        if (Increment(all))
            all.prepend(QLatin1Char('1'));
        intPart = all.left(all.size() - dec);
        fracPart = all.right(dec);
    }
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (intPart == QLatin1String("0") && minInt > 0)
        intPart = QString(minInt, QLatin1Char('0'));
    else
        intPart = intPart.rightJustified(minInt, QLatin1Char('0'));
    if (use1000Separator) {
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, fs.ThousandSeparator);
    }
    QString s = intPart;
    if (dec > 0)
        s += fs.DecimalSeparator + fracPart;
    const bool allZero = !(intPart + fracPart).contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (value < 0 && !allZero)
        s.prepend(QLatin1Char('-'));
    return s;
}

QString FormatTime(int value, TTimeFormat format)
{
    const QChar sep = FormatSettings().TimeSeparator;
    const int h = value / 3600, m = (value % 3600) / 60, s = value % 60, M = value / 60;
    switch (format) {
    case tifSimple:
    case tifS: return QString::number(value);
    case tifSS: return Pad(value, 2);
    case tifSSS: return Pad(value, 3);
    case tifM: return Pad(M, 1);
    case tifMM: return Pad(M, 2);
    case tifMMM: return Pad(M, 3);
    case tifMSS: return Pad(M, 1) + sep + Pad(s, 2);
    case tifMMSS: return Pad(M, 2) + sep + Pad(s, 2);
    case tifMMMSS: return Pad(M, 3) + sep + Pad(s, 2);
    case tifHMM: return Pad(h, 1) + sep + Pad(m, 2);
    case tifHMMSS: return Pad(h, 1) + sep + Pad(m, 2) + sep + Pad(s, 2);
    case tifHMML: return Pad(h, 1) + QStringLiteral("h ") + Pad(m, 2) + QStringLiteral("m");
    case tifHMMSSL:
        return Pad(h, 1) + QStringLiteral("h ") + Pad(m, 2) + QStringLiteral("m ") + Pad(s, 2) + QStringLiteral("s");
    }
    return QString::number(value);
}

QString FormatTime(int value, TVekLengthType format)
{
    const QChar sep = FormatSettings().TimeSeparator;
    const int h = value / 3600, m = (value % 3600) / 60, s = value % 60, M = value / 60;
    switch (format) {
    case ltyHo1Mi2Se2:
    case ltyHo2Mi2Se2:
    case ltyMo3Mi2Se2: {
        QString t = Pad(h, 1) + sep + Pad(m, 2) + sep + Pad(s, 2);
        if (t.startsWith(QLatin1Char('0'))) {
            t.remove(0, 2);
            if (t.startsWith(QLatin1Char('0')))
                t.remove(0, 1);
        }
        return t;
    }
    case ltyHo1Mi2:
    case ltyHo2Mi2:
    case ltyMo3Mi2: return Pad(h, 1) + sep + Pad(m, 2);
    case ltyMi3Se2:
    case ltyMi2Se2:
    case ltyMi4Se2: return Pad(M, 1) + sep + Pad(s, 2);
    case ltyMi: return QString::number(M);
    case ltySe: return QString::number(value);
    }
    return QString::number(value);
}

int GetAlignment(TAlignment value)
{
    switch (value) {
    case taCenter: return 1;
    case taRightJustify: return 2;
    default: return 0;
    }
}

TAlignment GetAlignment(int value)
{
    switch (value) {
    case 1: return taCenter;
    case 2: return taRightJustify;
    default: return taLeftJustify;
    }
}

int GetAudioFileType(const QString &filename)
{
    static const QHash<QString, int> map = {
        {"mp3", 1}, {"wav", 2}, {"wma", 3}, {"aac", 4}, {"ape", 5}, {"flac", 6}, {"mp4", 7},
        {"m4a", 7}, {"ogg", 8}, {"shn", 9}, {"m4b", 10}, {"mpc", 11}};
    return map.value(ExtNoDot(filename), 99);
}

int GetVideoFileType(const QString &filename)
{
    static const QHash<QString, int> map = {{"avi", 1}, {"mpg", 2}, {"mov", 3}, {"flv", 4}};
    return map.value(ExtNoDot(filename), 99);
}

TImageType GetImageType(const QString &filename)
{
    const int n = GetImageTypeInt(filename);
    return n == 99 ? imtOther : TImageType(n);
}

int GetImageTypeInt(const QString &filename)
{
    static const QHash<QString, int> map = {{"bmp", 0}, {"gif", 1}, {"jpg", 2}, {"jpeg", 2}, {"png", 3}};
    return map.value(ExtNoDot(filename), 99);
}

QString GetImageExt(int imageType)
{
    switch (imageType) {
    case 0: return QStringLiteral("bmp");
    case 1: return QStringLiteral("gif");
    case 2: return QStringLiteral("jpg");
    case 3: return QStringLiteral("png");
    default: return QString();
    }
}

QString GetMainVersion(const QString &version)
{
    const qsizetype dot = version.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : version.left(dot);
}

int ReportUnitsToTwips(TVekRptUnits units, float reportUnits)
{
    return int(std::nearbyint(double(reportUnits) * Factor(units)));
}

float ReportUnitsToTwipsFloat(TVekRptUnits units, float reportUnits)
{
    return float(double(reportUnits) * Factor(units));
}

float TwipsToReportUnits(TVekRptUnits units, int twips) { return float(twips / Factor(units)); }

float TwipsToReportUnitsFloat(TVekRptUnits units, float twips) { return float(double(twips) / Factor(units)); }

QString HelpFileFor(const QString &programPath, const QString &storedName)
{
    const QFileInfo fi(programPath);
    const QString folder = fi.absolutePath() + QLatin1Char('/');
    if (!storedName.isEmpty())
        return folder + storedName;
    return folder + fi.completeBaseName() + QStringLiteral(".chm");
}

QString PrepareWebAddress(const QString &url)
{
    QString u = url;
    const bool drive = u.size() >= 2 && u.at(1) == QLatin1Char(':');
    const bool unc = u.startsWith(QStringLiteral("\\\\"));
    if (!drive && !unc)
        u.replace(QLatin1Char(' '), QStringLiteral("%20"));
    u.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return u;
}

} // namespace orbapp
