// Jet's text functions as SQLite functions (see JetFunctions.h).
#include "platform/daoengine/JetCollation.h"
#include "platform/daoengine/JetFunctionSupport.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/ole/FormatSettings.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace jetfn;

namespace {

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

// The case mappings of the code points of two-byte UTF-8 that Qt's
// UCase/LCase map to one character each, worked out once; 0 for those it
// maps otherwise ("ß" -> "SS"), whose text goes through Qt.
struct CaseTables {
    static constexpr char32_t kSize = 0x800;
    char16_t upper[kSize];
    char16_t lower[kSize];
};

const CaseTables &CaseTablesOnce()
{
    static const CaseTables *const tables = [] {
        auto *t = new CaseTables;
        for (char32_t c = 0; c < CaseTables::kSize; ++c) {
            const QString one{QChar(char16_t(c))};
            const QString u = one.toUpper(), l = one.toLower();
            t->upper[c] = u.size() == 1 && !u.at(0).isSurrogate() ? u.at(0).unicode() : 0;
            t->lower[c] = l.size() == 1 && !l.at(0).isSurrogate() ? l.at(0).unicode() : 0;
        }
        return t;
    }();
    return *tables;
}

// UCase/LCase of well-formed UTF-8 made of one- and two-byte sequences into
// `out` (room for 3 bytes per 2 in); false for any other text.
template <bool Upper>
bool ShortUtf8Case(const unsigned char *p, int n, char *out, int &outLen)
{
    const CaseTables *tables = nullptr;
    int o = 0;
    for (int i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (Upper)
                out[o++] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
            else
                out[o++] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        if (c < 0xC2 || c > 0xDF || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
            return false;
        if (!tables)
            tables = &CaseTablesOnce();
        const char32_t cp = char32_t(c & 0x1F) << 6 | (p[i + 1] & 0x3F);
        const char16_t m = Upper ? tables->upper[cp] : tables->lower[cp];
        if (m == 0)
            return false;
        if (m < 0x80) {
            out[o++] = char(m);
        } else if (m < 0x800) {
            out[o++] = char(0xC0 | (m >> 6));
            out[o++] = char(0x80 | (m & 0x3F));
        } else {
            out[o++] = char(0xE0 | (m >> 12));
            out[o++] = char(0x80 | ((m >> 6) & 0x3F));
            out[o++] = char(0x80 | (m & 0x3F));
        }
        i += 2;
    }
    outLen = o;
    return true;
}

template <bool Upper>
void FnCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        // Text of ASCII and two-byte UTF-8 changes case character by
        // character, without a conversion; any other text goes through Qt's
        // full mapping.
        if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
            const auto *p = sqlite3_value_text(argv[0]);
            const int n = sqlite3_value_bytes(argv[0]);
            char small[384];
            std::unique_ptr<char[]> large;
            const size_t room = size_t(n) / 2 * 3 + 1;
            char *out = room <= sizeof small ? small : (large.reset(new char[room]), large.get());
            int len = 0;
            if (ShortUtf8Case<Upper>(p, n, out, len))
                return sqlite3_result_text(ctx, out, len, SQLITE_TRANSIENT);
        }
        const QString s = TextOf(argv[0]);
        ResultText(ctx, Upper ? s.toUpper() : s.toLower());
    });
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

// Case-folded for a case-insensitive search, one code unit for one, so
// positions stay those of the original text.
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

// ---- character codes -------------------------------------------------------

QString NonNullText(sqlite3_value *v)
{
    if (IsNull(v))
        throw JetFnError{kInvalidNull};
    return TextOf(v);
}

// Asc: the ANSI code of the first character; AscW its UTF-16 code as a
// 16-bit Integer (codes above 32767 come out negative).
template <bool Wide>
void FnAsc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const QString s = NonNullText(argv[0]);
        if (s.isEmpty())
            throw JetFnError{kBadArgument};
        if (Wide)
            return sqlite3_result_int(ctx, static_cast<int16_t>(s.at(0).unicode()));
        sqlite3_result_int(ctx, static_cast<uint8_t>(ToAnsi(s.left(1)).at(0)));
    });
}

// Chr: 0-255 in the ANSI code page; ChrW: -32768 to 65535 as a UTF-16 code.
template <bool Wide>
void FnChr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            throw JetFnError{kInvalidNull};
        const int64_t n = IntegerOf(argv[0]);
        if (Wide) {
            if (n < -32768 || n > 65535)
                throw JetFnError{kBadArgument};
            return ResultText(ctx, QString(QChar(static_cast<char16_t>(n < 0 ? n + 65536 : n))));
        }
        if (n < 0 || n > 255)
            throw JetFnError{kBadArgument};
        const char c = static_cast<char>(n);
        ResultText(ctx, FromAnsi(&c, 1));
    });
}

// Texts made by Space and String stay below this length, so a hostile count
// cannot exhaust memory.
constexpr qsizetype kMaxMadeText = 1 << 24;

qsizetype MadeLength(sqlite3_value *v)
{
    const qsizetype n = CountOf(v);
    if (n > kMaxMadeText)
        throw JetFnError{"Out of memory"};
    return n;
}

void FnSpace(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] { ResultText(ctx, QString(MadeLength(argv[0]), QLatin1Char(' '))); });
}

// String(n, character): a character code (taken Mod 256) or the first
// character of a text; a Null character gives Null.
void FnString(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const qsizetype n = MadeLength(argv[0]);
        if (IsNull(argv[1]))
            return sqlite3_result_null(ctx);
        QChar c;
        if (sqlite3_value_type(argv[1]) == SQLITE_TEXT) {
            const QString s = RawText(argv[1]);
            if (s.isEmpty())
                throw JetFnError{kBadArgument};
            c = s.at(0);
        } else {
            const int64_t code = IntegerOf(argv[1]);
            const char b = static_cast<char>(((code % 256) + 256) % 256);
            c = FromAnsi(&b, 1).at(0);
        }
        ResultText(ctx, QString(n, c));
    });
}

// ---- comparing and replacing -----------------------------------------------

// The compare argument: 0 binary; 1 text; omitted, text (the database's
// comparison, which is Jet's case-insensitive order).
bool BinaryCompare(int argc, sqlite3_value **argv, int index)
{
    if (argc <= index)
        return false;
    if (IsNull(argv[index]))
        throw JetFnError{kInvalidNull};
    const int64_t c = IntegerOf(argv[index]);
    if (c < -1 || c > 2)
        throw JetFnError{kBadArgument};
    return c == 0;
}

void FnStrComp(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const bool binary = BinaryCompare(argc, argv, 2);
        if (IsNull(argv[0]) || IsNull(argv[1]))
            return sqlite3_result_null(ctx);
        const QString a = TextOf(argv[0]), b = TextOf(argv[1]);
        const int c = binary ? QString::compare(a, b, Qt::CaseSensitive) : JetCompareText(a, b);
        sqlite3_result_int(ctx, c < 0 ? -1 : c > 0 ? 1 : 0);
    });
}

void FnStrReverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const QString s = NonNullText(argv[0]);
        QString out;
        out.reserve(s.size());
        for (qsizetype i = s.size(); i > 0;) {
            // A surrogate pair stays one character.
            if (i >= 2 && s.at(i - 1).isLowSurrogate() && s.at(i - 2).isHighSurrogate()) {
                out += s.at(i - 2);
                out += s.at(i - 1);
                i -= 2;
            } else {
                out += s.at(--i);
            }
        }
        ResultText(ctx, out);
    });
}

// Replace(expression, find, replace[, start[, count[, compare]]]): the text
// from `start` on with up to `count` (-1 all) occurrences of `find` replaced.
void FnReplace(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        const QString expr = NonNullText(argv[0]);
        const QString find = NonNullText(argv[1]);
        const QString repl = NonNullText(argv[2]);
        qsizetype start = 1;
        if (argc > 3) {
            start = CountOf(argv[3]);
            if (start < 1)
                throw JetFnError{kBadArgument};
        }
        int64_t count = -1;
        if (argc > 4) {
            if (IsNull(argv[4]))
                throw JetFnError{kInvalidNull};
            count = IntegerOf(argv[4]);
            if (count < -1)
                throw JetFnError{kBadArgument};
        }
        const bool binary = BinaryCompare(argc, argv, 5);
        if (start > expr.size())
            return ResultText(ctx, QString());
        const QString text = expr.mid(start - 1);
        if (find.isEmpty() || count == 0)
            return ResultText(ctx, text);
        const QString hay = binary ? text : FoldForSearch(text);
        const QString needle = binary ? find : FoldForSearch(find);
        QString out;
        qsizetype from = 0;
        for (int64_t done = 0; count < 0 || done < count; ++done) {
            const qsizetype at = hay.indexOf(needle, from);
            if (at < 0)
                break;
            out += QStringView(text).mid(from, at - from);
            out += repl;
            from = at + needle.size();
        }
        out += QStringView(text).mid(from);
        ResultText(ctx, out);
    });
}

// ---- numbers as text ---------------------------------------------------------

// Str: the number in the invariant form, a leading blank for its sign
// place when not negative.
void FnStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const Number n = NumberOf(argv[0]);
        const QString s = n.isInt ? QString::number(n.i) : FloatToStr(n.d, InvariantFormatSettings());
        ResultText(ctx, n.AsDouble() < 0 ? s : QLatin1Char(' ') + s);
    });
}

// Hex and Oct of the number rounded to a whole number: negative Integers in
// 16 bits, other negative Longs in 32.
template <int Base>
void FnRadix(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        const int64_t n = IntegerOf(argv[0], std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max());
        uint64_t bits = static_cast<uint64_t>(n);
        if (n < 0)
            bits = n >= -32768 ? static_cast<uint16_t>(n) : static_cast<uint32_t>(n);
        ResultText(ctx, QString::number(bits, Base).toUpper());
    });
}

// A date value where text is wanted: the date's text in the settings in
// force (CStr of a date, a date joined with &).
void FnDateText(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Guard(ctx, [&] {
        if (IsNull(argv[0]))
            return sqlite3_result_null(ctx);
        if (sqlite3_value_type(argv[0]) == SQLITE_TEXT)
            return sqlite3_result_value(ctx, argv[0]);
        ResultText(ctx, DateTimeToStr(DoubleOf(argv[0])));
    });
}

const FunctionDef kTextFunctions[] = {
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
    {"jet_val", 1, FnVal, true},
    {"jet_cstr", 1, FnCStr, true},
    {"jet_instr", 2, FnInStr, true},
    {"jet_instr", 3, FnInStr, true},
    {"jet_instr", 4, FnInStr, true},
    {"jet_asc", 1, FnAsc<false>, true},
    {"jet_ascw", 1, FnAsc<true>, true},
    {"jet_chr", 1, FnChr<false>, true},
    {"jet_chrw", 1, FnChr<true>, true},
    {"jet_space", 1, FnSpace, true},
    {"jet_string", 2, FnString, true},
    {"jet_strcomp", 2, FnStrComp, true},
    {"jet_strcomp", 3, FnStrComp, true},
    {"jet_strreverse", 1, FnStrReverse, true},
    {"jet_replace", -1, FnReplace, true},
    {"jet_str", 1, FnStr, true},
    {"jet_hex", 1, FnRadix<16>, true},
    {"jet_oct", 1, FnRadix<8>, true},
    {"jet_datetext", 1, FnDateText, false},
};

} // namespace

int jetfn::RegisterTextFunctions(sqlite3 *db)
{
    return RegisterFunctions(db, kTextFunctions);
}
