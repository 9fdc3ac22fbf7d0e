/*
 * Trims blanks, folds case without changing length, cuts 1-based substrings, splits delimited
 * records, decodes HTML character references and URLs, turns month names into numbers and parses
 * floats. The case-insensitive searches (PosText, TextBetween, ReplaceString) find positions in a
 * locale-lower-cased copy and cut the original at them, so LocaleLowerCase and LocaleUpperCase
 * must never change a string's length. DecodeCharRefs runs a numeric pass and then
 * DecodeNamedCharRefs; HTMLToPlainText and DecodeURL build on those passes. Apart from static
 * lookup tables, no state is kept between calls.
 */
#include "core/VekCommonText.h"

#include "platform/ole/AnsiCodePage.h"
#include "platform/ole/FormatSettings.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QStringDecoder>
#include <QStringView>
#include <QUuid>

#include <algorithm>
#include <cstdint>

namespace {

// Only the ASCII digits and the letters a-f and A-F count. DecodeURL uses this test to decide
// which "%" signs are left for its decoding loop.
bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Precondition: c passed IsHexDigit or is a decimal digit, which ReadRefNumber also reads through
// here. Any other character falls to the last line and gives a meaningless value.
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return u - 'A' + 10;
}

// Per-character case mapping that keeps the length: surrogate pairs are
// mapped as one code point, and a mapping that would leave the BMP (or enter
// it) keeps the character as it is.
template <typename Map>
QString MapPerCharacter(const QString &s, Map map)
{
    // Works on a copy and replaces code units in place, so the result has the length of s and
    // positions found in it fit s.
    QString r = s;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        // A lone surrogate, one without its partner, goes to the single-unit branch and is mapped
        // as a code unit by itself.
        if (c.isHighSurrogate() && i + 1 < r.size() && r.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, r.at(i + 1));
            const char32_t m = map(cp);
            // The result is stored only when it still needs two units. A mapping into the BMP
            // leaves both units as they were.
            if (QChar::requiresSurrogates(m)) {
                r[i] = QChar::highSurrogate(m);
                r[i + 1] = QChar::lowSurrogate(m);
            }
            // Skips the low surrogate, which was handled with the pair.
            ++i;
        } else {
            const char32_t m = map(c.unicode());
            if (!QChar::requiresSurrogates(m))
                r[i] = QChar(static_cast<char16_t>(m));
        }
    }
    return r;
}

// Positions of the first occurrence of needle in hay from 'from', or -1.
// An empty needle is never found.
qsizetype FindIn(const QString &hay, const QString &needle, qsizetype from = 0)
{
    // QString::indexOf finds an empty needle at from itself. Without this test, CountOccurrences
    // and ReplaceString would loop forever, because each next search would start where the last
    // match began.
    if (needle.isEmpty())
        return -1;
    return hay.indexOf(needle, from, Qt::CaseSensitive);
}

// The named references of the HTML text routine, matched after
// lower-casing the name.
char16_t NamedCharRef(const QString &lowerName)
{
    // A linear search of a small table. 0 means no such name, since no entry maps to 0, and
    // callers then copy the text unchanged. "nbsp" gives an ordinary blank, not U+00A0. The
    // quotation-mark and dash names are not here and are left for HTMLToPlainText.
    struct Entry { const char *name; char16_t ch; };
    static const Entry table[] = {
        {"nbsp", u' '}, {"quot", u'"'}, {"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'},
        {"circ", 0x02C6}, {"tilde", 0x02DC}, {"pound", 0x00A3}, {"sect", 0x00A7},
        {"deg", 0x00B0}, {"sup2", 0x00B2}, {"sup3", 0x00B3}, {"micro", 0x00B5},
        {"middot", 0x00B7}, {"frac14", 0x00BC}, {"frac12", 0x00BD}, {"iquest", 0x00BF},
        {"acute", 0x00B4}, {"grave", 0x0060}, {"szlig", 0x00DF}, {"divide", 0x00F7},
        // Latin-1 letters U+00E0..U+00FF
        {"agrave", 0x00E0}, {"aacute", 0x00E1}, {"acirc", 0x00E2}, {"atilde", 0x00E3},
        {"auml", 0x00E4}, {"aring", 0x00E5}, {"aelig", 0x00E6}, {"ccedil", 0x00E7},
        {"egrave", 0x00E8}, {"eacute", 0x00E9}, {"ecirc", 0x00EA}, {"euml", 0x00EB},
        {"igrave", 0x00EC}, {"iacute", 0x00ED}, {"icirc", 0x00EE}, {"iuml", 0x00EF},
        {"eth", 0x00F0}, {"ntilde", 0x00F1}, {"ograve", 0x00F2}, {"oacute", 0x00F3},
        {"ocirc", 0x00F4}, {"otilde", 0x00F5}, {"ouml", 0x00F6}, {"oslash", 0x00F8},
        {"ugrave", 0x00F9}, {"uacute", 0x00FA}, {"ucirc", 0x00FB}, {"uuml", 0x00FC},
        {"yacute", 0x00FD}, {"thorn", 0x00FE}, {"yuml", 0x00FF},
    };
    for (const Entry &e : table)
        if (lowerName == QLatin1String(e.name))
            return e.ch;
    return 0;
}

// A reference runs from "&" to the first ";" at most this many characters on.
constexpr qsizetype kMaxRefDistance = 20;

qsizetype FindRefEnd(const QString &s, qsizetype amp)
{
    // Scans at most kMaxRefDistance characters after the "&", clipped at the end of the string.
    // Example: an "&" at 5 in a 100-character string scans 6 to 25, so a body of up to 19
    // characters can be read.
    const qsizetype last = std::min(s.size() - 1, amp + kMaxRefDistance);
    for (qsizetype j = amp + 1; j <= last; ++j)
        if (s.at(j) == QLatin1Char(';'))
            return j;
    return -1;
}

// Reads the body of a numeric reference: decimal digits, or hexadecimal
// digits after "x", "$" or "0x". False when it does not read or exceeds
// 32 bits.
bool ReadRefNumber(const QString &lowerBody, int64_t &value)
{
    // "x" or "$" skips one character and "0x" skips two. "0x" is tested after the one-character
    // forms; it never starts with either, so it is still reached.
    qsizetype i = 0;
    int base = 10;
    if (lowerBody.startsWith(QLatin1Char('x')) || lowerBody.startsWith(QLatin1Char('$'))) {
        base = 16;
        i = 1;
    } else if (lowerBody.startsWith(QLatin1String("0x"))) {
        base = 16;
        i = 2;
    }
    // An empty body, or a prefix with no digits after it ("x", "0x"), does not read.
    if (i >= lowerBody.size())
        return false;
    int64_t v = 0;
    for (; i < lowerBody.size(); ++i) {
        const QChar c = lowerBody.at(i);
        if (base == 10 ? !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) : !IsHexDigit(c))
            return false;
        // HexValue also gives 0 to 9 for decimal digits. Example: "x41" reads 4 and then 1 in base
        // 16, giving 65.
        v = v * base + HexValue(c);
        // Checked after each digit, so v is at most INT32_MAX before the next multiply, and v * 16
        // + 15 stays well inside int64_t.
        if (v > INT32_MAX)
            return false;
    }
    value = v;
    return true;
}

// The named-reference pass (shared by DecodeCharRefs and DecodeURL).
QString DecodeNamedCharRefs(const QString &s)
{
    // Without an "&" nothing can change, so s is answered as it is.
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString r;
    r.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype end = FindRefEnd(s, i);
            if (end >= 0) {
                // The body between "&" and ";" is ASCII-lower-cased, so "&AMP;" decodes like
                // "&amp;". For an unknown name, or an "&" with no ";" in reach, only the "&" is
                // copied and scanning resumes at the next character. An "&" inside a failed
                // reference can therefore still start one.
                const char16_t ch = NamedCharRef(AsciiLowerCase(s.mid(i + 1, end - i - 1)));
                if (ch != 0) {
                    r += QChar(ch);
                    i = end + 1;
                    continue;
                }
            }
        }
        r += c;
        ++i;
    }
    return r;
}

// Exact-case replacement of every occurrence.
QString ReplaceAll(QString s, const QString &from, const QString &to)
{
    return s.replace(from, to, Qt::CaseSensitive);
}

} // namespace

// ---------------------------------------------------------------- trimming

QString TrimLeft(const QString &s)
{
    // Every code unit at or below U+0020 counts as a blank, so all C0 control characters are
    // trimmed along with spaces. U+00A0 and other Unicode spaces are kept.
    qsizetype b = 0;
    while (b < s.size() && s.at(b).unicode() <= 0x20)
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString &s)
{
    qsizetype e = s.size();
    // Same rule as TrimLeft, applied from the end.
    while (e > 0 && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.left(e);
}

QString Trim(const QString &s)
{
    const qsizetype n = s.size();
    qsizetype b = 0;
    while (b < n && s.at(b).unicode() <= 0x20)
        ++b;
    qsizetype e = n;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    // When there is nothing to trim, s itself is answered without building a new string.
    if (b == 0 && e == n)
        return s;
    return s.mid(b, e - b);
}

QString Unquoted(const QString &s)
{
    QString t = Trim(s);
    // At most one pair of quotes is removed, after trimming, and the inside is not trimmed again,
    // so a quoted " a " keeps its inner blanks. A lone double quote is kept, because the size must
    // be at least 2.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    return t;
}

// ------------------------------------------------------------ case folding

QString AsciiLowerCase(const QString &s)
{
    // Only A to Z change (by +32), whatever the locale; accented and other letters stay as they
    // are.
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}

QString LocaleLowerCase(const QString &s)
{
    // QLocale can change the length when one character maps to two or more. In that case the whole
    // string is folded per character instead, giving up full case mapping to keep lengths equal,
    // which the position-based searches here need.
    const QString r = QLocale().toLower(s);
    if (r.size() == s.size())
        return r;
    return MapPerCharacter(s, [](char32_t cp) { return QChar::toLower(cp); });
}

QString LocaleUpperCase(const QString &s)
{
    // Same length rule as LocaleLowerCase, using upper-case mapping.
    const QString r = QLocale().toUpper(s);
    if (r.size() == s.size())
        return r;
    return MapPerCharacter(s, [](char32_t cp) { return QChar::toUpper(cp); });
}

// -------------------------------------------------------- small procedures

QString LeftChars(const QString &s, int n)
{
    // n at or below 0 gives empty text; n beyond the length gives the whole string.
    return n <= 0 ? QString() : s.left(n);
}

QString RightChars(const QString &s, int n)
{
    return n <= 0 ? QString() : s.right(n);
}

// pos is 1-based and is raised to 1 when smaller. Example: "abc" with pos 2 gives "bc", and with
// pos 4 gives empty text.
QString CopyFrom(const QString &s, int pos)
{
    if (pos < 1)
        pos = 1;
    return pos > s.size() ? QString() : s.mid(pos - 1);
}

QString ReplaceAt(const QString &s, int pos, int len, const QString &newText)
{
    // pos (1-based) is clamped to 1..size+1 and len to what remains after it, so out-of-range
    // values never fail. Example: "abcdef", pos 3, len 2, "X" gives p = 2, l = 2 and "abXef"; len
    // 100 gives l = 4 and "abX"; pos 9 appends "X".
    const qsizetype p = std::clamp<qsizetype>(pos, 1, s.size() + 1) - 1;
    const qsizetype l = std::clamp<qsizetype>(len, 0, s.size() - p);
    return s.left(p) + newText + s.mid(p + l);
}

QString RepeatString(int count, const QString &s)
{
    return count <= 0 ? QString() : s.repeated(count);
}

QString RemoveTrailingCRLF(const QString &s)
{
    // Removes only one final CR LF pair; a lone LF or CR stays.
    return s.endsWith(QLatin1String("\r\n")) ? s.left(s.size() - 2) : s;
}

bool ControlCharsToBlanks(QString &s)
{
    bool changed = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        // Tab, LF and CR are kept, every other code unit below 32 becomes a blank, and DEL (127)
        // and higher are untouched. The answer tells whether s changed.
        if (u < 32 && u != 9 && u != 10 && u != 13) {
            s[i] = QLatin1Char(' ');
            changed = true;
        }
    }
    return changed;
}

QString DoubleQuotes(const QString &s)
{
    // Each double quote becomes two, the quoting rule of delimited fields.
    return ReplaceAll(s, QStringLiteral("\""), QStringLiteral("\"\""));
}

int PosText(const QString &subStr, const QString &s, bool ignoreCase)
{
    // Both sides are lower-cased with LocaleLowerCase, which keeps lengths, so the position found
    // fits s. The answer is 1-based; not found (-1 + 1) and an empty subStr both give 0.
    const qsizetype p = ignoreCase ? FindIn(LocaleLowerCase(s), LocaleLowerCase(subStr))
                                   : FindIn(s, subStr);
    return static_cast<int>(p + 1);
}

int CountOccurrences(const QString &subStr, const QString &s)
{
    int n = 0;
    // Counts non-overlapping matches, resuming after each one: "aa" in "aaaa" counts 2. An empty
    // subStr counts 0.
    for (qsizetype p = FindIn(s, subStr); p >= 0; p = FindIn(s, subStr, p + subStr.size()))
        ++n;
    return n;
}

QString TextBetween(const QString &s, const QString &startMarker, const QString &endMarker,
                    bool caseSensitive)
{
    // The search runs in a lower-cased copy, but the text is cut from s. This holds because
    // LocaleLowerCase keeps lengths.
    const QString hay = caseSensitive ? s : LocaleLowerCase(s);
    const QString sm = caseSensitive ? startMarker : LocaleLowerCase(startMarker);
    const QString em = caseSensitive ? endMarker : LocaleLowerCase(endMarker);
    const qsizetype a = FindIn(hay, sm);
    if (a < 0)
        return QString();
    const qsizetype from = a + sm.size();
    // The end marker is looked for only after the start marker. Example: "<b>Hi</b>" with "<b>"
    // and "</b>" gives a = 0, from = 3, b = 5 and the answer "Hi". An empty marker is never found,
    // so the answer is empty.
    const qsizetype b = FindIn(hay, em, from);
    if (b < 0)
        return QString();
    return s.mid(from, b - from);
}

QString ReplaceString(const QString &s, const QString &oldText, const QString &newText,
                      bool ignoreCase)
{
    // Each search starts after the New just put in, so a New containing Old
    // is never searched again.
    const QString hay = ignoreCase ? LocaleLowerCase(s) : s;
    const QString needle = ignoreCase ? LocaleLowerCase(oldText) : oldText;
    // When nothing matches, including an empty oldText, s is answered unchanged. Example with
    // ignoreCase: "aXbx" with "x" to "yy" matches at 1 and 3 in "axbx" and gives "ayybyy".
    qsizetype p = FindIn(hay, needle);
    if (p < 0)
        return s;
    QString r;
    qsizetype done = 0;
    for (; p >= 0; p = FindIn(hay, needle, done)) {
        // Unchanged stretches are copied from s, not from the lower-cased hay, so their case is
        // kept.
        r += QStringView(s).mid(done, p - done);
        r += newText;
        done = p + needle.size();
    }
    r += QStringView(s).mid(done);
    return r;
}

namespace {

template <typename Pred>
bool AllCodePoints(const QString &s, Pred pred)
{
    // toUcs4 joins surrogate pairs, so a character beyond the BMP is tested as one code point. An
    // empty string passes every predicate here.
    for (const char32_t cp : QStringView(s).toUcs4())
        if (!pred(cp))
            return false;
    return true;
}

} // namespace

bool IsAllLetters(const QString &s)
{
    return AllCodePoints(s, [](char32_t cp) { return QChar::isLetter(cp); });
}

bool IsAllLowerCase(const QString &s)
{
    // Non-letters fail here, so a digit or blank makes the answer false; IsAllUpperCase lets them
    // pass.
    return AllCodePoints(s, [](char32_t cp) { return QChar::isLower(cp); });
}

bool IsAllUpperCase(const QString &s)
{
    return AllCodePoints(s, [](char32_t cp) { return !QChar::isLetter(cp) || QChar::isUpper(cp); });
}

bool IsAllDigits(const QString &s)
{
    // Needs at least one character. isNumber accepts every Unicode number category, not only 0 to
    // 9.
    return !s.isEmpty() && AllCodePoints(s, [](char32_t cp) { return QChar::isNumber(cp); });
}

bool IsURL(const QString &s)
{
    const QString l = AsciiLowerCase(s);
    return l.startsWith(QLatin1String("http://")) || l.startsWith(QLatin1String("ftp://")) ||
           l.startsWith(QLatin1String("ftp.")) || l.startsWith(QLatin1String("www.")) ||
           l.contains(QLatin1Char('/'));
}

QString VariantToString(const Variant &v)
{
    // Empty and null give empty text.
    if (v.IsEmptyOrNull())
        return QString();
    QString r;
    try {
        r = v.ToString();
    } catch (const EVariantError &) {
        return QString();  // no text form (byte arrays, objects, a Null by reference)
    }
    // A single trailing NUL left by the conversion is dropped.
    if (r.endsWith(QChar(0)))
        r.chop(1);
    return r;
}

Variant IfThenVar(bool cond, const Variant &a, const Variant &b)
{
    return cond ? a : b;
}

QString CreateGUIDString()
{
    const QUuid id = QUuid::createUuid();
    // A null id raises an exception instead of being answered.
    if (id.isNull())
        throw Exception(QStringLiteral("CreateGUID failed."));
    // Braced, with its hexadecimal digits in upper case.
    return id.toString(QUuid::WithBraces).toUpper();
}

namespace {

QRect MeasureText(const QFont *font, const QString &s)
{
    // Without a QGuiApplication (no application at all, or only a QCoreApplication), no font can
    // be measured. The empty rectangle makes GetTextHeight and GetTextWidth answer 0.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QRect();
    const QFontMetrics fm(font ? *font : QGuiApplication::font());
    return fm.boundingRect(QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, s);
}

} // namespace

int GetTextHeight(const QFont *font, const QString &s)
{
    // Empty text is measured as "jt", whose letters reach above and below the line, which gives
    // the height of one line. top + height is the bottom edge measured from 0; a negative value
    // becomes 0.
    const QRect r = MeasureText(font, s.isEmpty() ? QStringLiteral("jt") : s);
    return std::max(0, r.top() + r.height());
}

int GetTextWidth(const QFont *font, const QString &s)
{
    // Empty text has width 0 without being measured.
    if (s.isEmpty())
        return 0;
    const QRect r = MeasureText(font, s);
    return std::max(0, r.left() + r.width());
}

// ----------------------------------------------------------------- fields

namespace {

// Calls field(start, end) for each field of s, a record that ends with its
// delimiter, in order, until it answers false. A delimiter inside double
// quotes does not count unless ignoreQuotes; every position is looked at,
// so delimiters of several characters may overlap.
template <class Field>
void ForEachDelimited(const QString &s, const QString &delim, bool ignoreQuotes, Field field)
{
    const QStringView view(s);
    // Both callers reject an empty delim first, so at(0) is in range.
    const QChar first = delim.at(0);
    qsizetype fieldStart = 0;
    bool inQuotes = false;
    for (qsizetype p = 0; p < s.size(); ++p) {
        const QChar c = view[p];
        // Each quote flips the state, so a doubled quote flips it twice and leaves it as it was.
        if (!ignoreQuotes && c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        // The first character is compared before the full startsWith, a cheap way to reject most
        // positions.
        if (inQuotes || c != first || !view.sliced(p).startsWith(delim))
            continue;
        if (!field(fieldStart, p))
            return;
        // p is not moved past the delimiter. Example: with ";;" in "a;;;b;;", matches at 1 and 2
        // both report, the second as field(3, 2) with its end before its start; DelimitedText
        // turns that into an empty field. The fields are "a", "" and "b".
        fieldStart = p + delim.size();
    }
}

QString ClosedRecord(const QString &source, const QString &delim)
{
    // Text after the last delimiter is never reported, so the record is closed first. "a,b"
    // becomes "a,b," with fields a and b; "a,b," stays as it is, so a trailing delimiter adds no
    // empty field.
    return source.endsWith(delim) ? source : source + delim;
}

QString DelimitedText(const QString &s, qsizetype start, qsizetype end, bool ignoreQuotes)
{
    // The max turns an end before the start, from overlapping delimiters, into an empty field.
    QString field = s.mid(start, std::max<qsizetype>(0, end - start));
    if (!ignoreQuotes) {
        // At most one quote is removed at each end, each end on its own, and doubled quotes inside
        // are not collapsed. A field holding a, two quotes and b inside outer quotes keeps the two
        // inner quotes.
        if (field.startsWith(QLatin1Char('"')))
            field.remove(0, 1);
        if (field.endsWith(QLatin1Char('"')))
            field.chop(1);
    }
    return field;
}

} // namespace

QString GetDelimitedField(const QString &source, int n, const QString &delim,
                          bool ignoreQuotes, bool restOfLine)
{
    // n is 1-based. Below 1, or beyond the number of fields, the answer is empty.
    if (delim.isEmpty() || n < 1)
        return QString();
    const QString s = ClosedRecord(source, delim);
    QString result;
    int counter = 0;
    ForEachDelimited(s, delim, ignoreQuotes, [&](qsizetype start, qsizetype end) {
        // Fields are counted from 1 as they are reported. Example: "a,b,c" with n = 2 and
        // restOfLine gives the record "a,b,c,"; the text runs from 2 to 5, giving "b,c".
        if (++counter != n)
            return true;
        // The record always ends with the delimiter here, so the rest of
        // the line is everything up to that closing delimiter.
        result = DelimitedText(s, start, restOfLine ? s.size() - delim.size() : end, ignoreQuotes);
        return false;
    });
    return result;
}

QStringList DelimitedFields(const QString &source, const QString &delim, bool ignoreQuotes)
{
    QStringList fields;
    // An empty delimiter gives an empty list.
    if (delim.isEmpty())
        return fields;
    const QString s = ClosedRecord(source, delim);
    ForEachDelimited(s, delim, ignoreQuotes, [&](qsizetype start, qsizetype end) {
        fields << DelimitedText(s, start, end, ignoreQuotes);
        return true;
    });
    return fields;
}

// ------------------------------------------------------------------- HTML

QString DecodeCharRefs(const QString &s)
{
    // The numeric pass runs first, then DecodeNamedCharRefs runs over its result, so each
    // reference is decoded once. Example: "&amp;#65;" passes the first pass unchanged, and the
    // second gives "&#65;", not "A".
    QString r;
    r.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype end = FindRefEnd(s, i);
            if (end >= 0) {
                QString body = s.mid(i + 1, end - i - 1);
                // The "#" is optional, so "&65;" and "&x41;" decode as "&#65;" does.
                if (body.startsWith(QLatin1Char('#')))
                    body.remove(0, 1);
                int64_t code = 0;
                // Code points that no character has (0, surrogates, beyond
                // U+10FFFF) leave the reference as it stands.
                if (ReadRefNumber(AsciiLowerCase(body), code) && code > 0 && code <= 0x10FFFF &&
                    !(code >= 0xD800 && code <= 0xDFFF)) {
                    const char32_t cp = static_cast<char32_t>(code);
                    if (QChar::requiresSurrogates(cp)) {
                        r += QChar(QChar::highSurrogate(cp));
                        r += QChar(QChar::lowSurrogate(cp));
                    } else {
                        r += QChar(static_cast<char16_t>(cp));
                    }
                    i = end + 1;
                    continue;
                }
            }
        }
        r += c;
        ++i;
    }
    return DecodeNamedCharRefs(r);
}

QString HTMLToPlainText(const QString &s)
{
    // Every change below starts at a "&", a no-break space or U+001A.
    bool plain = true;
    for (const QChar c : s)
        if (c == QLatin1Char('&') || c.unicode() == 0x00A0 || c.unicode() == 0x001A) {
            plain = false;
            break;
        }
    // When none of them is present, s itself is answered.
    if (plain)
        return s;
    // This runs before DecodeCharRefs, so the "&" it produces can start a reference with the text
    // after it: "&#x26;lt;" ends as "<".
    QString r = ReplaceAll(s, QStringLiteral("&#x26;"), QStringLiteral("&"));
    r = DecodeCharRefs(r);
    // A U+00A0 written as a character becomes a blank, as "&nbsp;" already did in DecodeCharRefs.
    r = ReplaceAll(r, QString(QChar(0x00A0)), QStringLiteral(" "));
    r = ReplaceAll(r, QString(QChar(0x001A)), QStringLiteral("'"));
    // These names are not in NamedCharRef's table, so they survive DecodeCharRefs and are matched
    // here, in exact lower case only.
    r = ReplaceAll(r, QStringLiteral("&ldquo;"), QString(QChar(0x201C)));
    r = ReplaceAll(r, QStringLiteral("&rdquo;"), QString(QChar(0x201D)));
    r = ReplaceAll(r, QStringLiteral("&lsquo;"), QString(QChar(0x2018)));
    r = ReplaceAll(r, QStringLiteral("&rsquo;"), QString(QChar(0x2019)));
    const QString enDash(QChar(0x2013));
    // The spaced forms are replaced first and lose their blanks; then a bare reference gets blanks
    // around the dash. Both dashes become U+2013. Example: "a &ndash; b" gives "a–b", and
    // "a&mdash;b" gives "a – b".
    r = ReplaceAll(r, QStringLiteral(" &ndash; "), enDash);
    r = ReplaceAll(r, QStringLiteral(" &mdash; "), enDash);
    const QString spacedDash = QLatin1Char(' ') + enDash + QLatin1Char(' ');
    r = ReplaceAll(r, QStringLiteral("&ndash;"), spacedDash);
    r = ReplaceAll(r, QStringLiteral("&mdash;"), spacedDash);
    return r;
}

// -------------------------------------------------------------------- URLs

QString DecodeURL(const QString &s)
{
    // Named references are decoded first, so "&amp;" in the address becomes "&" and is then
    // escaped below like any literal "&".
    const QString t = DecodeNamedCharRefs(s);

    // A literal "+" and "&" and a "%" without two hexadecimal digits are
    // escaped so that the percent-decoding keeps them. A "%" with a single
    // digit at the very end is such a stray "%".
    QString escaped;
    escaped.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('%') &&
            !(i + 2 < t.size() && IsHexDigit(t.at(i + 1)) && IsHexDigit(t.at(i + 2))))
            escaped += QLatin1String("%25");
        else if (c == QLatin1Char('+'))
            escaped += QLatin1String("%2B");
        else if (c == QLatin1Char('&'))
            escaped += QLatin1String("%26");
        else
            escaped += c;
    }

    // Percent-decode to bytes. Literal characters go in as UTF-8, so that
    // characters beyond Latin-1 survive.
    QByteArray bytes;
    bytes.reserve(escaped.size());
    bool ascii = true;
    // After escaping, every "%" is followed by two hexadecimal digits, so the reads at i + 1 and i
    // + 2 stay in range.
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('%')) {
            bytes += static_cast<char>(HexValue(escaped.at(i + 1)) * 16 + HexValue(escaped.at(i + 2)));
            i += 2;
        } else if (c.unicode() < 0x80) {
            bytes += static_cast<char>(c.unicode());
        } else {
            // A surrogate pair is encoded together, as one four-byte UTF-8 sequence; a lone
            // surrogate is encoded by itself.
            qsizetype len = 1;
            if (c.isHighSurrogate() && i + 1 < escaped.size() && escaped.at(i + 1).isLowSurrogate())
                len = 2;
            bytes += escaped.mid(i, len).toUtf8();
            i += len - 1;
        }
    }
    // When every byte is below 0x80, Latin-1 decoding gives the same text as UTF-8 without running
    // the decoder.
    for (char b : std::as_const(bytes))
        if (static_cast<unsigned char>(b) >= 0x80) { ascii = false; break; }
    if (ascii)
        return QString::fromLatin1(bytes);

    // The decoder is stateless, so hasError reports only on this one call. Example: "caf%C3%A9"
    // gives valid UTF-8 bytes and "café"; a lone "%E9" is not valid UTF-8 and falls through.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;

    // Not UTF-8: every byte in the ANSI code page, as the characters up to
    // U+00FF were bytes; characters beyond U+00FF stay as they are.
    QString r;
    r.reserve(escaped.size());
    // Rebuilt from escaped, not from bytes, because bytes holds the literal characters as UTF-8.
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('%')) {
            const char b = static_cast<char>(HexValue(escaped.at(i + 1)) * 16 + HexValue(escaped.at(i + 2)));
            r += FromAnsi(&b, 1);
            i += 2;
        } else if (c.unicode() <= 0xFF) {
            const char b = static_cast<char>(c.unicode());
            r += FromAnsi(&b, 1);
        } else {
            r += c;
        }
    }
    return r;
}

// ------------------------------------------------------------------ months

QString MonthNameToNumber(const QString &s)
{
    // Rows are tried in order (English, English three-letter, German, French, Spanish, Italian),
    // and a name matches when the input starts with it, so text after the name is ignored.
    // Example: "Juni 2020" lowers to "juni", misses "june", matches "jun" in the second row and
    // gives "06"; "Oktober" matches only the German row and gives "10".
    static const char16_t *const rows[][12] = {
        {u"january", u"february", u"march", u"april", u"may", u"june", u"july", u"august",
         u"september", u"october", u"november", u"december"},
        {u"jan", u"feb", u"mar", u"apr", u"may", u"jun", u"jul", u"aug", u"sep", u"oct", u"nov",
         u"dec"},
        {u"januar", u"februar", u"m\u00e4rz", u"april", u"mai", u"juni", u"juli", u"august",
         u"september", u"oktober", u"november", u"dezember"},
        {u"janvier", u"f\u00e9vrier", u"mars", u"avril", u"mai", u"juin", u"juillet", u"ao\u00fbt",
         u"septembre", u"octobre", u"novembre", u"d\u00e9cembre"},
        {u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio", u"agosto",
         u"septiembre", u"octubre", u"noviembre", u"diciembre"},
        {u"gennaio", u"febbraio", u"marzo", u"aprile", u"maggio", u"giugno", u"luglio", u"agosto",
         u"settembre", u"ottobre", u"novembre", u"dicembre"},
    };
    // Only A to Z are lowered, so a non-ASCII letter must already be lower case to match the "ä",
    // "é" and "û" in the rows.
    const QString lower = AsciiLowerCase(s);
    for (const auto &row : rows) {
        for (int m = 0; m < 12; ++m) {
            if (QStringView(lower).startsWith(QStringView(row[m])))
                return QStringLiteral("%1").arg(m + 1, 2, 10, QLatin1Char('0'));
        }
    }
    // When no month is found, the answer is empty text rather than a number.
    return QString();
}

// ----------------------------------------------------------------- numbers

double ParseFloat(const QString &s, const QString &decimalSeparator)
{
    // Starts from the global format settings. The first character of a given decimalSeparator
    // overrides them, and any "." in s overrides both.
    TFormatSettings fs = FormatSettings();
    if (!decimalSeparator.isEmpty())
        fs.DecimalSeparator = decimalSeparator.at(0);
    if (s.contains(QLatin1Char('.')))
        fs.DecimalSeparator = QLatin1Char('.');
    QString kept;
    kept.reserve(s.size());
    // Only digits and the chosen separator are kept; a minus sign, blanks, thousands separators,
    // currency text and exponent letters are dropped before parsing. Example: "EUR 12,50" with ","
    // keeps "12,50".
    for (const QChar c : s)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == fs.DecimalSeparator)
            kept += c;
    double v = 0;
    // Answers 0.0 whenever TryStrToFloat rejects the kept text.
    return TryStrToFloat(kept, v, fs) ? v : 0.0;
}
