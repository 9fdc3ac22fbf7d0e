// Jet/ANSI LIKE matcher and its SQLite registration.
#include "platform/daoengine/JetLike.h"

#include "platform/daoengine/JetCollation.h"

#include <QChar>
#include <sqlite3.h>
#include <utility>
#include <vector>

const LikeDialect &JetLikeDialect()
{
    static const LikeDialect d{};
    return d;
}

const LikeDialect &AnsiLikeDialect()
{
    static const LikeDialect d{'%', '_', 0, false, 0};
    return d;
}

namespace {

std::vector<char32_t> CodePoints(const QString &s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, s.at(i + 1)));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

struct Element {
    enum Kind { Literal, AnyChar, Digit, List, Star } kind = Literal;
    char32_t ch = 0;  // Literal: folded
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // raw bounds
};

bool InRange(char32_t c, const std::pair<char32_t, char32_t> &r)
{
    if (c >= r.first && c <= r.second)
        return true;
    const char32_t f = JetFoldCase(c), lo = JetFoldCase(r.first), hi = JetFoldCase(r.second);
    if (f >= lo && f <= hi)
        return true;
    // Accented letters stand with their base letter, as in Jet's sort order.
    const char32_t b = JetBaseLetter(c);
    return b != f && b >= lo && b <= hi;
}

bool Matches(const Element &e, char32_t c)
{
    switch (e.kind) {
    case Element::Literal: return JetFoldCase(c) == e.ch;
    case Element::AnyChar: return true;
    case Element::Digit: return c >= '0' && c <= '9';
    case Element::List: {
        bool in = false;
        for (const auto &r : e.ranges)
            if (InRange(c, r)) { in = true; break; }
        return in != e.negated;
    }
    case Element::Star: return false;
    }
    return false;
}

// Compiles the pattern; false for a malformed one (unclosed list, reversed
// range).
bool Compile(const std::vector<char32_t> &p, const LikeDialect &d, std::vector<Element> &out)
{
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        Element e;
        if (d.escape != 0 && c == d.escape) {
            if (i + 1 >= p.size())
                return false;
            e.ch = JetFoldCase(p[++i]);
        } else if (c == d.anyString) {
            if (!out.empty() && out.back().kind == Element::Star)
                continue;
            e.kind = Element::Star;
        } else if (c == d.anyChar) {
            e.kind = Element::AnyChar;
        } else if (d.anyDigit != 0 && c == d.anyDigit) {
            e.kind = Element::Digit;
        } else if (d.charLists && c == '[') {
            size_t j = i + 1;
            e.kind = Element::List;
            if (j < p.size() && p[j] == '!' && j + 1 < p.size() && p[j + 1] != ']') {
                e.negated = true;
                ++j;
            }
            const size_t start = j;
            while (j < p.size() && p[j] != ']')
                ++j;
            if (j >= p.size())
                return false;
            // p[start, j) is the list body.
            for (size_t k = start; k < j; ++k) {
                if (k + 2 < j && p[k + 1] == '-') {
                    if (p[k] > p[k + 2])
                        return false;
                    e.ranges.emplace_back(p[k], p[k + 2]);
                    k += 2;
                } else {
                    e.ranges.emplace_back(p[k], p[k]);
                }
            }
            i = j;
            if (e.ranges.empty())
                continue;  // "[]" matches the empty text: nothing to match
        } else {
            e.ch = JetFoldCase(c);
        }
        out.push_back(std::move(e));
    }
    return true;
}

void LikeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    try {
        auto text16 = [](sqlite3_value *v) {
            const void *p = sqlite3_value_text16(v);
            const int n = sqlite3_value_bytes16(v);
            return p ? QString(static_cast<const QChar *>(p), n / 2) : QString();
        };
        const QString pattern = text16(argv[0]);
        const QString text = text16(argv[1]);
        LikeDialect d = JetLikeDialect();
        if (argc == 3) {
            const QString esc = text16(argv[2]);
            if (esc.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            d.escape = esc.at(0).unicode();
        }
        switch (JetLikeMatch(text, pattern, d)) {
        case LikeResult::Match: sqlite3_result_int(ctx, 1); break;
        case LikeResult::PatternTooLong: sqlite3_result_error(ctx, "Pattern string too long.", -1); break;
        default: sqlite3_result_int(ctx, 0); break;
        }
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

} // namespace

LikeResult JetLikeMatch(const QString &text, const QString &pattern, const LikeDialect &dialect)
{
    if (pattern.size() > kMaxLikePatternLength)
        return LikeResult::PatternTooLong;
    std::vector<Element> elems;
    if (!Compile(CodePoints(pattern), dialect, elems))
        return LikeResult::BadPattern;
    const std::vector<char32_t> t = CodePoints(text);
    const size_t n = t.size(), m = elems.size();
    size_t ti = 0, pi = 0, starP = SIZE_MAX, starT = 0;
    while (ti < n) {
        if (pi < m && elems[pi].kind == Element::Star) {
            starP = pi++;
            starT = ti;
        } else if (pi < m && Matches(elems[pi], t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return LikeResult::NoMatch;
        }
    }
    while (pi < m && elems[pi].kind == Element::Star)
        ++pi;
    return pi == m ? LikeResult::Match : LikeResult::NoMatch;
}

int RegisterJetLike(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    return rc;
}
