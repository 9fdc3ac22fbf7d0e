// Jet's scalar functions as SQLite functions (see JetFunctions.h).
#include "platform/daoengine/JetFunctions.h"

#include "platform/daoengine/JetCollation.h"
#include "platform/daoengine/JetLike.h"
#include "platform/daoengine/JetSql.h"
#include "platform/ole/FormatSettings.h"
#include "platform/ole/Variant.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <sqlite3.h>

namespace {

// A Jet run-time error inside a function; its text becomes the SQLite error.
struct JetFnError {
    const char *text;
};

const char *const kInvalidNull = "Invalid use of Null";
const char *const kTypeMismatch = "Type mismatch";
const char *const kOverflow = "Overflow";
const char *const kDivByZero = "Division by zero";
const char *const kBadArgument = "Invalid procedure call or argument";

std::mutex gClockMutex;
std::function<double()> gClock;

double NowOle()
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    if (gClock)
        return gClock();
    return DateTimeToOleDate(QDateTime::currentDateTime());
}

bool IsNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }

QString RawText(sqlite3_value *v)
{
    const void *p = sqlite3_value_text16(v);
    const int n = sqlite3_value_bytes16(v);
    return p ? QString(static_cast<const QChar *>(p), n / 2) : QString();
}

// Jet's text of a value (CStr): numbers in the settings in force, Null "".
QString TextOf(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return QString();
    case SQLITE_INTEGER: return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return FloatToStr(sqlite3_value_double(v));
    default: return RawText(v);
    }
}

bool TextToNumber(const QString &text, double &d)
{
    if (TryStrToFloat(text, d))
        return true;
    return TryStrToFloat(text, d, InvariantFormatSettings());
}

// A numeric operand: integer when it is one, else double. Text is converted;
// anything else is a type mismatch.
struct Number {
    bool isInt = false;
    int64_t i = 0;
    double d = 0;
    double AsDouble() const { return isInt ? static_cast<double>(i) : d; }
};

Number NumberOf(sqlite3_value *v)
{
    Number n;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        n.isInt = true;
        n.i = sqlite3_value_int64(v);
        return n;
    case SQLITE_FLOAT:
        n.d = sqlite3_value_double(v);
        return n;
    case SQLITE_TEXT: {
        const QString t = RawText(v);
        int64_t i = 0;
        if (TryStrToInt64(t.trimmed(), i) && !t.contains(QLatin1Char('$')) && !t.contains(QLatin1String("0x"), Qt::CaseInsensitive)) {
            n.isInt = true;
            n.i = i;
            return n;
        }
        if (TextToNumber(t, n.d))
            return n;
        double ole = 0;
        if (TryStrToDateTime(t, ole)) {
            n.d = ole;
            return n;
        }
        throw JetFnError{kTypeMismatch};
    }
    case SQLITE_NULL:
        throw JetFnError{kInvalidNull};
    default:
        throw JetFnError{kTypeMismatch};
    }
}

double DoubleOf(sqlite3_value *v) { return NumberOf(v).AsDouble(); }

// CLng-style rounding (half to even) with a range check.
int64_t RoundToInt(double d, int64_t lo, int64_t hi)
{
    if (std::isnan(d))
        throw JetFnError{kOverflow};
    const double r = std::nearbyint(d);
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi))
        throw JetFnError{kOverflow};
    return static_cast<int64_t>(r);
}

int64_t IntegerOf(sqlite3_value *v, int64_t lo = std::numeric_limits<int32_t>::min(),
                  int64_t hi = std::numeric_limits<int32_t>::max())
{
    const Number n = NumberOf(v);
    if (n.isInt) {
        if (n.i < lo || n.i > hi)
            throw JetFnError{kOverflow};
        return n.i;
    }
    return RoundToInt(n.d, lo, hi);
}

// An OLE date from a number or a date text.
double DateOf(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const QString t = RawText(v).trimmed();
        double ole = 0;
        if (TryStrToDateTime(t, ole))
            return ole;
        const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
        if (iso.isValid())
            return DateTimeToOleDate(iso);
        const QDate isoDate = QDate::fromString(t, Qt::ISODate);
        if (isoDate.isValid())
            return EncodeOleDate(isoDate.year(), isoDate.month(), isoDate.day());
    }
    return DoubleOf(v);
}

struct DateParts {
    QDate date;
    int hour = 0, minute = 0, second = 0;
};

DateParts SplitOleDate(double ole)
{
    if (!std::isfinite(ole) || ole < -657434.0 || ole > 2958466.0)
        throw JetFnError{kOverflow};
    double dayPart = std::trunc(ole);
    long long secs = std::llround(std::fabs(ole - dayPart) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        dayPart += 1;
    }
    DateParts p;
    p.date = QDate(1899, 12, 30).addDays(static_cast<qint64>(dayPart));
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    return p;
}

void ResultText(sqlite3_context *ctx, const QString &s)
{
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

void ResultNumber(sqlite3_context *ctx, const Number &n)
{
    if (n.isInt)
        sqlite3_result_int64(ctx, n.i);
    else
        sqlite3_result_double(ctx, n.d);
}

template <typename F>
void Guard(sqlite3_context *ctx, F body)
{
    try {
        body();
    } catch (const JetFnError &e) {
        sqlite3_result_error(ctx, e.text, -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "Unexpected error", -1);
    }
}

bool AnyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (IsNull(argv[i]))
            return true;
    return false;
}

// ---- operators -----------------------------------------------------------

void FnConcat(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]) && IsNull(argv[1]))
            sqlite3_result_null(ctx);
        else
            ResultText(ctx, TextOf(argv[0]) + TextOf(argv[1]));
    });
}

void FnAdd(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (AnyNull(argc, argv))
            return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_type(argv[1]) == SQLITE_TEXT)
            return ResultText(ctx, RawText(argv[0]) + RawText(argv[1]));
        const Number a = NumberOf(argv[0]), b = NumberOf(argv[1]);
        Number r;
        if (a.isInt && b.isInt && !__builtin_add_overflow(a.i, b.i, &r.i)) {
            r.isInt = true;
        } else {
            r.isInt = false;
            r.d = a.AsDouble() + b.AsDouble();
        }
        ResultNumber(ctx, r);
    });
}

void FnDiv(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (AnyNull(argc, argv))
            return sqlite3_result_null(ctx);
        const double a = DoubleOf(argv[0]), b = DoubleOf(argv[1]);
        if (b == 0)
            throw JetFnError{kDivByZero};
        sqlite3_result_double(ctx, a / b);
    });
}

// Jet's \ and Mod: whole-number operands (rounded), Null in gives Null out.
template <int64_t (*Op)(int64_t, int64_t)>
void FnIntegerDivision(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (AnyNull(argc, argv))
            return sqlite3_result_null(ctx);
        const int64_t lo = std::numeric_limits<int64_t>::min() / 2, hi = std::numeric_limits<int64_t>::max() / 2;
        const int64_t a = IntegerOf(argv[0], lo, hi), b = IntegerOf(argv[1], lo, hi);
        if (b == 0)
            throw JetFnError{kDivByZero};
        sqlite3_result_int64(ctx, Op(a, b));
    });
}

int64_t Quotient(int64_t a, int64_t b) { return a / b; }
int64_t Remainder(int64_t a, int64_t b) { return a % b; }

void FnIntDiv(sqlite3_context *ctx, int argc, sqlite3_value **argv) { FnIntegerDivision<Quotient>(ctx, argc, argv); }
void FnMod(sqlite3_context *ctx, int argc, sqlite3_value **argv) { FnIntegerDivision<Remainder>(ctx, argc, argv); }

void FnPow(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (AnyNull(argc, argv))
            return sqlite3_result_null(ctx);
        const double r = std::pow(DoubleOf(argv[0]), DoubleOf(argv[1]));
        if (!std::isfinite(r))
            throw JetFnError{std::isnan(r) ? kBadArgument : kOverflow};
        sqlite3_result_double(ctx, r);
    });
}

// ---- text ----------------------------------------------------------------

qsizetype CountOf(sqlite3_value *v)
{
    if (IsNull(v))
        throw JetFnError{kInvalidNull};
    const int64_t n = IntegerOf(v);
    if (n < 0)
        throw JetFnError{kBadArgument};
    return static_cast<qsizetype>(n);
}

void FnLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const qsizetype n = CountOf(argv[1]);
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        ResultText(ctx, TextOf(argv[0]).left(n));
    });
}

void FnRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const qsizetype n = CountOf(argv[1]);
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        ResultText(ctx, TextOf(argv[0]).right(n));
    });
}

void FnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const qsizetype start = CountOf(argv[1]);
        if (start < 1)
            throw JetFnError{kBadArgument};
        const qsizetype len = argc > 2 ? CountOf(argv[2]) : -1;
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const QString s = TextOf(argv[0]);
        ResultText(ctx, start > s.size() ? QString() : s.mid(start - 1, len));
    });
}

void FnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, TextOf(argv[0]).size());
    });
}

template <bool Left, bool Right>
void FnTrim(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const QString s = TextOf(argv[0]);
        qsizetype b = 0, e = s.size();
        if (Left)
            while (b < e && s.at(b) == QLatin1Char(' '))
                ++b;
        if (Right)
            while (e > b && s.at(e - 1) == QLatin1Char(' '))
                --e;
        ResultText(ctx, s.mid(b, e - b));
    });
}

template <bool Upper>
void FnCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const QString s = TextOf(argv[0]);
        ResultText(ctx, Upper ? s.toUpper() : s.toLower());
    });
}

void FnNz(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (!IsNull(argv[0]))
            return sqlite3_result_value(ctx, argv[0]);
        if (argc > 1)
            return sqlite3_result_value(ctx, argv[1]);
        ResultText(ctx, QString());
    });
}

void FnIsNull(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_int(ctx, IsNull(argv[0]) ? -1 : 0);
}

// Val: the number at the start of a text; blanks are skipped anywhere,
// "&H"/"&O" introduce hexadecimal/octal integers; no number gives 0.
double JetVal(const QString &text)
{
    QString s;
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            s.append(c);
    if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || s.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const int base = s.at(1).toUpper() == QLatin1Char('H') ? 16 : 8;
        qsizetype i = 2;
        while (i < s.size()) {
            const char16_t u = s.at(i).toUpper().unicode();
            const bool digit = base == 16 ? ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F')) : (u >= '0' && u <= '7');
            if (!digit)
                break;
            ++i;
        }
        bool ok = false;
        const qlonglong v = s.mid(2, i - 2).toLongLong(&ok, base);
        return ok ? static_cast<double>(v) : 0.0;
    }
    qsizetype i = 0;
    QString num;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        num.append(s.at(i++));
    bool digits = false;
    while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        num.append(s.at(i++));
        digits = true;
    }
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        num.append(s.at(i++));
        while (i < s.size() && s.at(i).unicode() < 128 && s.at(i).isDigit()) {
            num.append(s.at(i++));
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (i < s.size() && (s.at(i).toUpper() == QLatin1Char('E') || s.at(i).toUpper() == QLatin1Char('D'))) {
        qsizetype j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < s.size() && (s.at(j) == QLatin1Char('-') || s.at(j) == QLatin1Char('+')))
            exp.append(s.at(j++));
        const qsizetype expStart = j;
        while (j < s.size() && s.at(j).unicode() < 128 && s.at(j).isDigit())
            exp.append(s.at(j++));
        if (j > expStart)
            num.append(exp);
    }
    bool ok = false;
    const double v = num.toDouble(&ok);
    return ok ? v : 0.0;
}

void FnVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER || sqlite3_value_type(argv[0]) == SQLITE_FLOAT)
            return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
        sqlite3_result_double(ctx, JetVal(RawText(argv[0])));
    });
}

void FnCStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            throw JetFnError{kInvalidNull};
        ResultText(ctx, TextOf(argv[0]));
    });
}

template <int Bits>
void FnCInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const int64_t lo = Bits == 16 ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min();
        const int64_t hi = Bits == 16 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max();
        sqlite3_result_int64(ctx, IntegerOf(argv[0], lo, hi));
    });
}

void FnCDbl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] { sqlite3_result_double(ctx, DoubleOf(argv[0])); });
}

template <bool Floor>
void FnIntFix(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const Number n = NumberOf(argv[0]);
        if (n.isInt)
            return sqlite3_result_int64(ctx, n.i);
        sqlite3_result_double(ctx, Floor ? std::floor(n.d) : std::trunc(n.d));
    });
}

QString FoldForSearch(const QString &s)
{
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (!c.isSurrogate())
            out[i] = QChar(static_cast<char16_t>(JetFoldCase(c.unicode()) <= 0xFFFF ? JetFoldCase(c.unicode()) : c.unicode()));
    }
    return out;
}

void FnInStr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        int first = 0;
        qsizetype start = 1;
        if (argc >= 3) {
            start = CountOf(argv[0]);
            if (start < 1)
                throw JetFnError{kBadArgument};
            first = 1;
        }
        bool binary = false;
        if (argc == 4) {
            if (IsNull(argv[3]))
                throw JetFnError{kInvalidNull};
            binary = IntegerOf(argv[3]) == 0;
        }
        if (IsNull(argv[first]) || IsNull(argv[first + 1]))
            return sqlite3_result_null(ctx);
        QString s1 = TextOf(argv[first]), s2 = TextOf(argv[first + 1]);
        if (start > s1.size())
            return sqlite3_result_int(ctx, 0);
        if (s2.isEmpty())
            return sqlite3_result_int64(ctx, start);
        if (!binary) {
            s1 = FoldForSearch(s1);
            s2 = FoldForSearch(s2);
        }
        sqlite3_result_int64(ctx, s1.indexOf(s2, start - 1) + 1);
    });
}

// ---- dates -----------------------------------------------------------------

template <int Part>
void FnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const DateParts p = SplitOleDate(DateOf(argv[0]));
        const int values[] = {p.date.year(), p.date.month(), p.date.day(), p.hour, p.minute, p.second};
        sqlite3_result_int(ctx, values[Part]);
    });
}

void FnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    Guard(ctx, [&] { sqlite3_result_double(ctx, NowOle()); });
}

void FnDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    Guard(ctx, [&] { sqlite3_result_double(ctx, std::floor(NowOle())); });
}

// ---- Format --------------------------------------------------------------

const char *const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
const char *const kDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

QString Pad2(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// Qt-notation date format of the settings ("M/d/yyyy") -> text.
QString QtFormat(const DateParts &p, const QString &qtFormat)
{
    return QLocale::c().toString(QDateTime(p.date, QTime(p.hour, p.minute, p.second)), qtFormat);
}

bool IsNumberFormat(const QString &f)
{
    bool quoted = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('%'))
            return true;
    }
    return false;
}

} // namespace

QString JetFormatDate(double oleDate, const QString &format)
{
    const DateParts p = SplitOleDate(oleDate);
    const TFormatSettings &fs = FormatSettings();
    QString out;
    // Position in `out`, and kind, of the last hour token, for "m" as minutes.
    bool lastWasHour = false;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(QLatin1Char('"'), i + 1);
            out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                out += format.at(i + 1);
            i += 2;
            continue;
        }
        if (format.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            const bool upper = c.isUpper();
            out += p.hour < 12 ? (upper ? QStringLiteral("AM") : QStringLiteral("am")) : (upper ? QStringLiteral("PM") : QStringLiteral("pm"));
            i += 5;
            continue;
        }
        if (format.mid(i, 4).compare(QLatin1String("AMPM"), Qt::CaseInsensitive) == 0) {
            out += p.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
            continue;
        }
        if (format.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            const bool upper = c.isUpper();
            out += p.hour < 12 ? (upper ? QStringLiteral("A") : QStringLiteral("a")) : (upper ? QStringLiteral("P") : QStringLiteral("p"));
            i += 3;
            continue;
        }
        if (c == QLatin1Char('/')) {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (QStringLiteral("dmyhnswqtc").contains(lc)) {
            qsizetype run = 1;
            while (i + run < n && format.at(i + run).toLower() == lc)
                ++run;
            const bool hour = lc == QLatin1Char('h');
            switch (lc.unicode()) {
            case 'd':
                if (run == 1) out += QString::number(p.date.day());
                else if (run == 2) out += Pad2(p.date.day());
                else if (run == 3) out += QString::fromLatin1(kDayNames[p.date.dayOfWeek() - 1]).left(3);
                else if (run == 4) out += QString::fromLatin1(kDayNames[p.date.dayOfWeek() - 1]);
                else if (run == 5) out += QtFormat(p, fs.ShortDateFormat);
                else out += QtFormat(p, fs.LongDateFormat);
                break;
            case 'm': {
                // Minutes right after an hour or right before seconds.
                qsizetype k = i + run;
                while (k < n && !format.at(k).isLetter())
                    ++k;
                const bool minutes = run <= 2 && (lastWasHour || (k < n && format.at(k).toLower() == QLatin1Char('s')));
                if (minutes) out += run == 1 ? QString::number(p.minute) : Pad2(p.minute);
                else if (run == 1) out += QString::number(p.date.month());
                else if (run == 2) out += Pad2(p.date.month());
                else if (run == 3) out += QString::fromLatin1(kMonthNames[p.date.month() - 1]).left(3);
                else out += QString::fromLatin1(kMonthNames[p.date.month() - 1]);
                break;
            }
            case 'y':
                if (run == 1) out += QString::number(p.date.dayOfYear());
                else if (run <= 3) out += Pad2(p.date.year() % 100);
                else out += QString::number(p.date.year()).rightJustified(4, QLatin1Char('0'));
                break;
            case 'h': out += run == 1 ? QString::number(p.hour) : Pad2(p.hour); break;
            case 'n': out += run == 1 ? QString::number(p.minute) : Pad2(p.minute); break;
            case 's': out += run == 1 ? QString::number(p.second) : Pad2(p.second); break;
            case 'w':
                if (run == 1) out += QString::number(p.date.dayOfWeek() % 7 + 1);
                else out += QString::number(p.date.weekNumber());
                break;
            case 'q': out += QString::number((p.date.month() - 1) / 3 + 1); break;
            case 't':
                if (run >= 5) out += QtFormat(p, fs.LongTimeFormat);
                else out += format.mid(i, run);
                break;
            case 'c': out += DateTimeToStr(oleDate, fs); break;
            }
            if (lc != QLatin1Char('m') || run > 2)
                lastWasHour = hour;
            else
                lastWasHour = false;
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString JetFormatNumber(double value, const QString &format)
{
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        bool quoted = false;
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            if (c == QLatin1Char(';') && !quoted) {
                sections << cur;
                cur.clear();
                continue;
            }
            if (c == QLatin1Char('\\') && !quoted && i + 1 < format.size()) {
                cur += c;
                cur += format.at(++i);
                continue;
            }
            cur += c;
        }
        sections << cur;
    }
    QString section = sections.value(0);
    bool negative = value < 0;
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        value = -value;
        negative = false;
    } else if (value == 0 && sections.size() > 2 && !sections.at(2).isEmpty()) {
        section = sections.at(2);
    }
    // Scan the section: literal prefix, placeholders, literal suffix.
    QString prefix, suffix;
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool seenPlaceholder = false, decimalPoint = false, thousands = false, percent = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        QString literal;
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            literal = section.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < section.size())
                literal = section.at(++i);
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenPlaceholder = true;
            if (decimalPoint)
                (c == QLatin1Char('0') ? decZeros : decHashes)++;
            else if (c == QLatin1Char('0'))
                ++intZeros;
            continue;
        } else if (c == QLatin1Char('.') && !decimalPoint) {
            decimalPoint = true;
            continue;
        } else if (c == QLatin1Char(',') && seenPlaceholder && !decimalPoint) {
            thousands = true;
            continue;
        } else {
            if (c == QLatin1Char('%'))
                percent = true;
            literal = c;
        }
        (seenPlaceholder ? suffix : prefix) += literal;
    }
    if (percent)
        value *= 100;
    const TFormatSettings &fs = FormatSettings();
    const int decimals = decZeros + decHashes;
    // Round half away from zero at the shown decimals.
    const double scale = std::pow(10.0, decimals);
    double absValue = std::fabs(value);
    double rounded = std::round(absValue * scale) / scale;
    QString digits = QString::number(rounded, 'f', decimals);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString decPart = decimals > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    if (intPart == QLatin1String("0"))
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(QLatin1Char('0'));
    if (thousands) {
        for (qsizetype k = intPart.size() - 3; k > 0; k -= 3)
            intPart.insert(k, fs.ThousandSeparator);
    }
    while (decPart.size() > decZeros && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    QString number = intPart;
    if (decimalPoint)
        number += fs.DecimalSeparator + decPart;
    const bool shownZero = rounded == 0;
    return (negative && !shownZero ? QStringLiteral("-") : QString()) + prefix + number + suffix;
}

namespace {

QString FormatValue(sqlite3_value *v, const QString &format)
{
    const QString f = format.trimmed();
    const TFormatSettings &fs = FormatSettings();
    const int type = sqlite3_value_type(v);
    auto named = [&](const char *name) { return f.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (f.isEmpty() || named("General Number"))
        return TextOf(v);
    if (named("General Date"))
        return DateTimeToStr(DateOf(v), fs);
    if (named("Long Date"))
        return QtFormat(SplitOleDate(DateOf(v)), fs.LongDateFormat);
    if (named("Short Date"))
        return QtFormat(SplitOleDate(DateOf(v)), fs.ShortDateFormat);
    if (named("Medium Date"))
        return JetFormatDate(DateOf(v), QStringLiteral("dd-mmm-yy"));
    if (named("Long Time"))
        return QtFormat(SplitOleDate(DateOf(v)), fs.LongTimeFormat);
    if (named("Medium Time"))
        return JetFormatDate(DateOf(v), QStringLiteral("hh:nn AMPM"));
    if (named("Short Time"))
        return JetFormatDate(DateOf(v), QStringLiteral("hh:nn"));
    if (named("Fixed"))
        return JetFormatNumber(DoubleOf(v), QStringLiteral("0.00"));
    if (named("Standard"))
        return JetFormatNumber(DoubleOf(v), QStringLiteral("#,##0.00"));
    if (named("Percent"))
        return JetFormatNumber(DoubleOf(v), QStringLiteral("0.00%"));
    if (named("Currency"))
        return fs.CurrencyString + JetFormatNumber(DoubleOf(v), QStringLiteral("#,##0.00"));
    if (named("Yes/No") || named("True/False") || named("On/Off")) {
        const bool truth = DoubleOf(v) != 0;
        const QStringList words = f.split(QLatin1Char('/'));
        return truth ? words.at(0) : words.at(1);
    }
    if (IsNumberFormat(f)) {
        if (type == SQLITE_TEXT) {
            double d = 0;
            if (!TextToNumber(RawText(v), d))
                return RawText(v);
            return JetFormatNumber(d, format);
        }
        return JetFormatNumber(DoubleOf(v), format);
    }
    if (type == SQLITE_TEXT) {
        double ole = 0;
        const QString t = RawText(v);
        if (!TryStrToDateTime(t, ole) && !TextToNumber(t, ole))
            return t;  // not a date: the text as it is
    }
    return JetFormatDate(DateOf(v), format);
}

void FnFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const QString fmt = argc > 1 && !IsNull(argv[1]) ? TextOf(argv[1]) : QString();
        ResultText(ctx, FormatValue(argv[0], fmt));
    });
}

struct FunctionDef {
    const char *name;
    int argc;  // -1: any
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    bool deterministic;
};

const FunctionDef kFunctions[] = {
    {"jet_concat", 2, FnConcat, true},
    {"jet_add", 2, FnAdd, true},
    {"jet_div", 2, FnDiv, true},
    {"jet_intdiv", 2, FnIntDiv, true},
    {"jet_mod", 2, FnMod, true},
    {"jet_pow", 2, FnPow, true},
    {"jet_left", 2, FnLeft, true},
    {"jet_right", 2, FnRight, true},
    {"jet_mid", 2, FnMid, true},
    {"jet_mid", 3, FnMid, true},
    {"jet_len", 1, FnLen, true},
    {"jet_trim", 1, FnTrim<true, true>, true},
    {"jet_ltrim", 1, FnTrim<true, false>, true},
    {"jet_rtrim", 1, FnTrim<false, true>, true},
    {"jet_ucase", 1, FnCase<true>, true},
    {"jet_lcase", 1, FnCase<false>, true},
    {"jet_nz", 1, FnNz, true},
    {"jet_nz", 2, FnNz, true},
    {"jet_isnull", 1, FnIsNull, true},
    {"jet_val", 1, FnVal, true},
    {"jet_cstr", 1, FnCStr, true},
    {"jet_clng", 1, FnCInt<32>, true},
    {"jet_cint", 1, FnCInt<16>, true},
    {"jet_cdbl", 1, FnCDbl, true},
    {"jet_int", 1, FnIntFix<true>, true},
    {"jet_fix", 1, FnIntFix<false>, true},
    {"jet_instr", 2, FnInStr, true},
    {"jet_instr", 3, FnInStr, true},
    {"jet_instr", 4, FnInStr, true},
    {"jet_format", 1, FnFormat, false},
    {"jet_format", 2, FnFormat, false},
    {"jet_year", 1, FnDatePart<0>, true},
    {"jet_month", 1, FnDatePart<1>, true},
    {"jet_day", 1, FnDatePart<2>, true},
    {"jet_hour", 1, FnDatePart<3>, true},
    {"jet_minute", 1, FnDatePart<4>, true},
    {"jet_second", 1, FnDatePart<5>, true},
    {"jet_now", 0, FnNow, false},
    {"jet_date", 0, FnDate, false},
};

} // namespace

int JetErrorOfFunctionMessage(const QString &sqliteMessage)
{
    static const struct {
        const char *text;
        int number;
    } map[] = {{kInvalidNull, 94}, {kTypeMismatch, 13}, {kOverflow, 6}, {kDivByZero, 11}, {kBadArgument, 5},
               {"Pattern string too long.", 3075}};
    for (const auto &m : map)
        if (sqliteMessage == QLatin1String(m.text))
            return m.number;
    return 0;
}

void SetJetClock(std::function<double()> clock)
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(clock);
}

int RegisterJetScalarFunctions(sqlite3 *db)
{
    for (const FunctionDef &f : kFunctions) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        const int rc = sqlite3_create_function_v2(db, f.name, f.argc, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int RegisterJetFunctions(sqlite3 *db)
{
    int rc = RegisterJetCollation(db);
    if (rc == SQLITE_OK)
        rc = RegisterJetLike(db);
    if (rc == SQLITE_OK)
        rc = RegisterJetScalarFunctions(db);
    return rc;
}
