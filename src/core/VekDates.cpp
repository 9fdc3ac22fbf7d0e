#include "core/VekDates.h"

#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"

QString DateLayoutDisplay;
QString DateLayoutBlank;
QString DateLayoutMask;
uint8_t DayPos = 1, DayLen = 2, MonthPos = 4, MonthLen = 2, YearPos = 7, YearLen = 4;

namespace {

// a-z to A-Z only, so positions stay those of the format.
QString AsciiUpper(const QString &s)
{
    QString r = s;
    for (QChar &c : r) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return r;
}

// The first Sep+Lone+Sep becomes Sep+Lone+Lone+Sep.
void DoubleLone(QString &w, const QString &sep, QChar lone)
{
    const QString from = sep + lone + sep;
    const qsizetype i = w.indexOf(from);
    if (i >= 0)
        w.replace(i, from.size(), sep + lone + lone + sep);
}

} // namespace

void PrepareDateFormats(TFormatSettings &fs)
{
    const QString sep(fs.DateSeparator);
    fs.ShortDateFormat.replace(QLatin1Char('/'), sep);
    fs.LongDateFormat.replace(QLatin1Char('/'), sep);
}

void PrepareLocaleDateFormats()
{
    try {
        TFormatSettings fs = IsWindows7OrLater() ? SystemFormatSettings() : FormatSettings();
        PrepareDateFormats(fs);
        SetFormatSettings(fs);
    } catch (...) {
        // The formats in force stay as they are.
    }
}

TDateLayout DeriveDateLayout(TFormatSettings &fs)
{
    if (fs.DateSeparator == QLatin1Char(' ')) {
        fs.DateSeparator = QLatin1Char('/');
        fs.ShortDateFormat.replace(QLatin1Char(' '), QLatin1Char('/'));
    }
    const QString sep(fs.DateSeparator);
    QString w = sep + AsciiUpper(fs.ShortDateFormat) + sep;
    if (!Trim(sep).isEmpty())
        w.remove(QLatin1Char(' '));
    DoubleLone(w, sep, QLatin1Char('D'));
    DoubleLone(w, sep, QLatin1Char('M'));
    DoubleLone(w, sep, QLatin1Char('Y'));
    if (w.contains(sep + QStringLiteral("YY") + sep))
        w.replace(QStringLiteral("YY"), QStringLiteral("YYYY"));

    TDateLayout l;
    l.Separator = fs.DateSeparator;
    w.remove(0, 1);
    int p = 1;
    auto add = [&l, &sep](const char *display, const char *blank, const char *mask) {
        l.Display += QLatin1String(display) + sep;
        l.Blank += QLatin1String(blank) + sep;
        l.Mask += QLatin1String(mask) + sep;
    };
    while (!w.isEmpty()) {
        qsizetype end = w.indexOf(sep);
        if (end < 0)
            end = w.size();
        const QString part = w.left(end);
        w.remove(0, end + 1);
        if (part.startsWith(QLatin1String("YY"))) {
            l.YearPos = static_cast<uint8_t>(p);
            if (part == QLatin1String("YY")) {
                add("YY", "  ", "99");
                l.YearLen = 2;
                p += 3;
            } else {
                add("YYYY", "    ", "9999");
                p += 5;
            }
        } else if (part.startsWith(QLatin1String("MM"))) {
            add("MM", "  ", "99");
            l.MonthPos = static_cast<uint8_t>(p);
            p += 3;
        } else if (part.startsWith(QLatin1String("DD"))) {
            add("DD", "  ", "99");
            l.DayPos = static_cast<uint8_t>(p);
            p += 3;
        }
    }
    for (QString *s : {&l.Display, &l.Blank, &l.Mask}) {
        if (s->endsWith(sep))
            s->chop(sep.size());
    }
    if (l.Display.isEmpty())
        l.Display = QStringLiteral("DD/MM/YYYY");
    if (l.Blank.isEmpty())
        l.Blank = QStringLiteral("  /  /    ");
    if (l.Mask.isEmpty())
        l.Mask = QStringLiteral("99/99/9999");
    return l;
}

void SetDateLayout(const TDateLayout &layout)
{
    DateLayoutDisplay = layout.Display;
    DateLayoutBlank = layout.Blank;
    DateLayoutMask = layout.Mask;
    DayPos = layout.DayPos;
    DayLen = layout.DayLen;
    MonthPos = layout.MonthPos;
    MonthLen = layout.MonthLen;
    YearPos = layout.YearPos;
    YearLen = layout.YearLen;
}

TDateLayout CurrentDateLayout()
{
    TDateLayout l;
    l.Display = DateLayoutDisplay;
    l.Blank = DateLayoutBlank;
    l.Mask = DateLayoutMask;
    l.Separator = FormatSettings().DateSeparator;
    l.DayPos = DayPos;
    l.DayLen = DayLen;
    l.MonthPos = MonthPos;
    l.MonthLen = MonthLen;
    l.YearPos = YearPos;
    l.YearLen = YearLen;
    return l;
}

void InitDateFormatUnit()
{
    PrepareLocaleDateFormats();
    TFormatSettings fs = FormatSettings();
    const TDateLayout layout = DeriveDateLayout(fs);
    SetFormatSettings(fs);
    SetDateLayout(layout);
}

void DoneDateFormatUnit()
{
    DateLayoutDisplay.clear();
    DateLayoutBlank.clear();
    DateLayoutMask.clear();
}

QString FormatPartialDate(const QString &DateText, bool RemoveEmptyParts, bool ShowYear, bool ShowMonth,
                          bool ShowDay, bool TrimResult)
{
    return FormatPartialDate(CurrentDateLayout(), DateText, RemoveEmptyParts, ShowYear, ShowMonth, ShowDay,
                             TrimResult);
}

QString FormatPartialDate(const TDateLayout &layout, const QString &DateText, bool RemoveEmptyParts,
                          bool ShowYear, bool ShowMonth, bool ShowDay, bool TrimResult)
{
    const QString d = DateText.leftJustified(8, QLatin1Char(' '));
    QString r = layout.Blank;
    auto put = [&r](int pos, int len, const QString &text) {
        if (pos >= 1 && pos - 1 <= r.size())
            r.replace(pos - 1, len, text);
    };
    if (ShowYear)
        put(layout.YearPos, layout.YearLen, layout.YearLen == 2 ? d.mid(2, 2) : d.left(4));
    if (ShowMonth)
        put(layout.MonthPos, layout.MonthLen, d.mid(4, 2));
    if (ShowDay)
        put(layout.DayPos, layout.DayLen, d.mid(6, 2));
    if (RemoveEmptyParts) {
        const QString sep(layout.Separator);
        r.remove(sep + QStringLiteral("  "));
        r.remove(QStringLiteral("  ") + sep);
    }
    return TrimResult ? Trim(r) : r;
}
