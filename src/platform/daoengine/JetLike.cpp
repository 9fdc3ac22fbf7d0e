// Jet/ANSI LIKE matcher and its SQLite registration.
#include "platform/daoengine/JetLike.h"

#include "platform/daoengine/JetCollation.h"
#include "platform/daoengine/VectorState.h"

#include <QChar>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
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
    case Element::Literal:
        if (c < 0x80)
            return char32_t((c >= 'A' && c <= 'Z') ? c + 32 : c) == e.ch;
        return JetFoldCase(c) == e.ch;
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

// A pattern compiled once per statement (SQLite keeps it with the constant
// pattern argument) and the outcome of compiling it. The elements between
// stars form segments; as every element of a segment takes exactly one
// code point, the pattern matches when the first segment matches at the
// start (unless a star leads), the last at the end (unless a star ends the
// pattern), and every other one, in order, at its leftmost place after the
// one before.
struct CompiledLike {
    struct Segment {
        size_t begin = 0, end = 0;  // elements [begin, end)
        // The folded characters when every element is an ASCII literal
        // (compared byte by byte against ASCII text), else empty.
        std::string ascii;
        size_t Size() const { return end - begin; }
    };
    LikeResult state = LikeResult::Match;  // BadPattern / PatternTooLong: no elements
    char32_t escape = 0;
    std::vector<Element> elems;
    std::vector<Segment> segments;
    bool leadingStar = false;
    bool trailingStar = false;
    bool anyStar = false;
    // Room for the code points of the text at hand, kept from row to row
    // so that non-ASCII text costs no allocation.
    std::vector<char32_t> text;
};

void CompileLike(const QString &pattern, const LikeDialect &dialect, CompiledLike &out)
{
    out.escape = dialect.escape;
    out.elems.clear();
    out.segments.clear();
    if (pattern.size() > kMaxLikePatternLength) {
        out.state = LikeResult::PatternTooLong;
        return;
    }
    if (!Compile(CodePoints(pattern), dialect, out.elems)) {
        out.state = LikeResult::BadPattern;
        out.elems.clear();
        return;
    }
    out.state = LikeResult::Match;
    const std::vector<Element> &e = out.elems;
    out.leadingStar = !e.empty() && e.front().kind == Element::Star;
    out.trailingStar = !e.empty() && e.back().kind == Element::Star;
    size_t i = 0;
    while (i < e.size()) {
        if (e[i].kind == Element::Star) {
            out.anyStar = true;
            ++i;
            continue;
        }
        CompiledLike::Segment seg;
        seg.begin = i;
        while (i < e.size() && e[i].kind != Element::Star)
            ++i;
        seg.end = i;
        for (size_t k = seg.begin; k < seg.end; ++k) {
            if (e[k].kind != Element::Literal || e[k].ch >= 0x80) {
                seg.ascii.clear();
                break;
            }
            seg.ascii.push_back(char(e[k].ch));
        }
        out.segments.push_back(std::move(seg));
    }
}

template <typename Char>
bool SegmentAt(const CompiledLike &c, const CompiledLike::Segment &seg, const Char *t)
{
    for (size_t k = seg.begin; k < seg.end; ++k)
        if (!Matches(c.elems[k], char32_t(t[k - seg.begin])))
            return false;
    return true;
}

// ASCII text against a segment of ASCII literals.
inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

bool SegmentAt(const CompiledLike &c, const CompiledLike::Segment &seg, const unsigned char *t)
{
    if (seg.ascii.empty()) {
        for (size_t k = seg.begin; k < seg.end; ++k)
            if (!Matches(c.elems[k], t[k - seg.begin]))
                return false;
        return true;
    }
    const auto *a = reinterpret_cast<const unsigned char *>(seg.ascii.data());
    for (size_t k = 0; k < seg.ascii.size(); ++k)
        if (FoldAscii(t[k]) != a[k])
            return false;
    return true;
}

// The leftmost place in [from, last] where the segment matches, or SIZE_MAX.
template <typename Char>
size_t FindSegment(const CompiledLike &c, const CompiledLike::Segment &seg, const Char *t, size_t from, size_t last)
{
    const Element &first = c.elems[seg.begin];
    const bool asciiFirst = first.kind == Element::Literal && first.ch < 0x80;
    const char32_t upper = first.ch >= 'a' && first.ch <= 'z' ? first.ch - 32 : first.ch;
    for (size_t i = from; i <= last; ++i) {
        // A literal first element skips the places it cannot match: an
        // ASCII character matches only its two cases, and any other
        // character only through the full folding.
        if (asciiFirst) {
            const char32_t x = char32_t(t[i]);
            if (x != first.ch && x != upper && (x < 0x80 || JetFoldCase(x) != first.ch))
                continue;
        }
        if (SegmentAt(c, seg, t + i))
            return i;
    }
    return SIZE_MAX;
}

// The leftmost place in [from, last] where a segment of ASCII literals
// matches ASCII text, or SIZE_MAX.
size_t FindSegment(const CompiledLike &c, const CompiledLike::Segment &seg, const unsigned char *t, size_t from,
                   size_t last)
{
    if (seg.ascii.empty())
        return FindSegment<unsigned char>(c, seg, t, from, last);
    const auto *a = reinterpret_cast<const unsigned char *>(seg.ascii.data());
    const size_t m = seg.ascii.size();
    for (size_t i = from; i <= last; ++i) {
        if (FoldAscii(t[i]) != a[0])
            continue;
        size_t k = 1;
        while (k < m && FoldAscii(t[i + k]) == a[k])
            ++k;
        if (k == m)
            return i;
    }
    return SIZE_MAX;
}

// Matches the text's code points t[0, n).
template <typename Char>
bool MatchElements(const CompiledLike &c, const Char *t, size_t n)
{
    const std::vector<CompiledLike::Segment> &segs = c.segments;
    if (!c.anyStar)
        return segs.empty() ? n == 0 : (segs[0].Size() == n && SegmentAt(c, segs[0], t));
    size_t first = 0, last = segs.size();
    size_t pos = 0, end = n;
    if (!c.leadingStar) {
        if (segs[0].Size() > n || !SegmentAt(c, segs[0], t))
            return false;
        pos = segs[0].Size();
        first = 1;
    }
    if (!c.trailingStar && last > first) {
        const CompiledLike::Segment &tail = segs[last - 1];
        if (tail.Size() > end - pos || !SegmentAt(c, tail, t + (end - tail.Size())))
            return false;
        end -= tail.Size();
        --last;
    }
    for (size_t k = first; k < last; ++k) {
        const CompiledLike::Segment &seg = segs[k];
        if (seg.Size() > end - pos)
            return false;
        const size_t at = FindSegment(c, seg, t, pos, end - seg.Size());
        if (at == SIZE_MAX)
            return false;
        pos = at + seg.Size();
    }
    return true;
}

QString Text16(sqlite3_value *v)
{
    const void *p = sqlite3_value_text16(v);
    const int n = sqlite3_value_bytes16(v);
    return p ? QString(static_cast<const QChar *>(p), n / 2) : QString();
}

bool IsAscii(const unsigned char *p, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= p[i];
    return (any & 0x8080808080808080ULL) == 0;
}

bool MatchValue(CompiledLike &c, sqlite3_value *v)
{
    // Text of ASCII bytes only is its own code points; other text is read
    // as SQLite's conversion to UTF-16 gives it, as the pattern was; a
    // number goes through SQLite's text of it.
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const auto *p = sqlite3_value_text(v);
        const int n = sqlite3_value_bytes(v);
        if (IsAscii(p, size_t(n)))
            return MatchElements(c, p, size_t(n));
        if (c.text.size() < size_t(n))
            c.text.resize(size_t(n));
        const qsizetype count = JetCodePointsOfUtf8(reinterpret_cast<const char *>(p), n, c.text.data());
        return MatchElements(c, c.text.data(), size_t(count));
    }
    const std::vector<char32_t> t = CodePoints(Text16(v));
    return MatchElements(c, t.data(), t.size());
}

void FreeCompiledLike(void *p)
{
    delete static_cast<CompiledLike *>(p);
}

void LikeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    ClearVectorUpperState();
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    try {
        LikeDialect d = JetLikeDialect();
        if (argc == 3) {
            const QString esc = Text16(argv[2]);
            if (esc.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            d.escape = esc.at(0).unicode();
        }
        auto *kept = static_cast<CompiledLike *>(sqlite3_get_auxdata(ctx, 0));
        std::unique_ptr<CompiledLike> fresh;
        if (!kept || kept->escape != d.escape) {
            fresh = std::make_unique<CompiledLike>();
            CompileLike(Text16(argv[0]), d, *fresh);
            kept = fresh.get();
        }
        switch (kept->state) {
        case LikeResult::PatternTooLong: sqlite3_result_error(ctx, "Pattern string too long.", -1); break;
        case LikeResult::BadPattern: sqlite3_result_int(ctx, 0); break;
        default: sqlite3_result_int(ctx, MatchValue(*kept, argv[1]) ? 1 : 0); break;
        }
        // Last: SQLite may free the pattern at once.
        if (fresh)
            sqlite3_set_auxdata(ctx, 0, fresh.release(), FreeCompiledLike);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

} // namespace

LikeResult JetLikeMatch(const QString &text, const QString &pattern, const LikeDialect &dialect)
{
    CompiledLike c;
    CompileLike(pattern, dialect, c);
    if (c.state != LikeResult::Match)
        return c.state;
    const std::vector<char32_t> t = CodePoints(text);
    return MatchElements(c, t.data(), t.size()) ? LikeResult::Match : LikeResult::NoMatch;
}

int RegisterJetLike(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "like", 3, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    return rc;
}
