// Jet's case-insensitive collation JETTEXT.
#include "platform/daoengine/JetCollation.h"

#include "platform/daoengine/VectorState.h"

#include <QChar>

#include <algorithm>
#include <sqlite3.h>

namespace {

char32_t FoldCaseOf(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Folded, first character of the canonical decomposition, folded again.
char32_t BaseLetterOf(char32_t c)
{
    c = FoldCaseOf(c);
    if (c < 0xC0)
        return c;
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        const QString d = QChar::decomposition(c);
        if (!d.isEmpty()) {
            char32_t first = d.at(0).unicode();
            if (d.at(0).isHighSurrogate() && d.size() > 1)
                first = QChar::surrogateToUcs4(d.at(0), d.at(1));
            return FoldCaseOf(first);
        }
    }
    return c;
}

// Both mappings of the code points of two-byte UTF-8 (Latin, Greek,
// Cyrillic, Hebrew, Arabic), worked out once: every comparison of accented
// text asks for them, and a decomposition builds a string each time.
constexpr char32_t kTabled = 0x800;

struct LetterTables {
    char32_t fold[kTabled];
    char32_t base[kTabled];
};

const LetterTables &Tables()
{
    static const LetterTables *const tables = [] {
        auto *t = new LetterTables;
        for (char32_t c = 0; c < kTabled; ++c) {
            t->fold[c] = FoldCaseOf(c);
            t->base[c] = BaseLetterOf(c);
        }
        return t;
    }();
    return *tables;
}

}  // namespace

char32_t JetFoldCaseBeyondAscii(char32_t c)
{
    return c < kTabled ? Tables().fold[c] : QChar::toCaseFolded(c);
}

char32_t JetBaseLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return c < kTabled ? Tables().base[c] : BaseLetterOf(c);
}

namespace {

struct CodePointReader {
    const char16_t *p;
    const char16_t *end;
    bool AtEnd() const { return p >= end; }
    char32_t Next()
    {
        char16_t u = *p++;
        if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p))
            return QChar::surrogateToUcs4(u, *p++);
        return u;
    }
};

// Reads UTF-8 as SQLite hands it over and yields the code points that
// CodePointReader yields for SQLite's own conversion of the same bytes to
// UTF-16, so both entry points of the collation order texts alike: SQLite's
// decoding (a malformed or overlong sequence, a surrogate or U+FFFE/U+FFFF
// reads as U+FFFD; a stray continuation byte stands for itself), then its
// UTF-16 encoding (of values beyond U+10FFFF too), then the pairing above.
struct Utf8CodePointReader {
    const unsigned char *p;
    const unsigned char *end;
    char16_t pendingLow = 0;  // a low surrogate not paired with what came before
    bool AtEnd() const { return pendingLow == 0 && p >= end; }

    char32_t ReadSqlite()
    {
        static const unsigned char kTrans1[] = {
            0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
            0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
            0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
            0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
        };
        uint32_t c = *p++;
        if (c >= 0xc0) {
            c = kTrans1[c - 0xc0];
            while (p < end && (*p & 0xc0) == 0x80)
                c = (c << 6) + (0x3f & *p++);
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        }
        return c;
    }

    // The UTF-16 units SQLite writes for one decoded value.
    static void Units(uint32_t c, char16_t &hi, char16_t &lo)
    {
        if (c <= 0xFFFF) {
            hi = char16_t(c);
            lo = 0;
            return;
        }
        hi = char16_t((((c >> 10) & 0x003F) + (((c - 0x10000) >> 10) & 0x00C0))
                      | ((0x00D8 + (((c - 0x10000) >> 18) & 0x03)) << 8));
        lo = char16_t((c & 0x00FF) | ((0x00DC + ((c >> 8) & 0x03)) << 8));
    }

    char16_t NextUnit(char16_t &followingLow)
    {
        if (pendingLow) {
            const char16_t u = pendingLow;
            pendingLow = 0;
            followingLow = 0;
            return u;
        }
        char16_t hi, lo;
        Units(ReadSqlite(), hi, lo);
        followingLow = lo;
        return hi;
    }

    char32_t Next()
    {
        char16_t low = 0;
        const char16_t u = NextUnit(low);
        if (!QChar::isHighSurrogate(u))
            return u;
        if (low) {
            // Both units came from one value.
            if (QChar::isLowSurrogate(low))
                return QChar::surrogateToUcs4(u, low);
            pendingLow = low;
            return u;
        }
        // A lone high unit: pairs with the next value's first unit if that
        // is a low surrogate.
        if (p >= end)
            return u;
        char16_t nextLow = 0;
        const unsigned char *save = p;
        const char16_t n = NextUnit(nextLow);
        if (QChar::isLowSurrogate(n)) {
            pendingLow = nextLow;
            return QChar::surrogateToUcs4(u, n);
        }
        p = save;
        return u;
    }
};

template <typename Reader, typename Map>
int ComparePassWith(Reader ra, Reader rb, Map map)
{
    while (!ra.AtEnd() && !rb.AtEnd()) {
        const char32_t ca = map(ra.Next());
        const char32_t cb = map(rb.Next());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (ra.AtEnd() && rb.AtEnd())
        return 0;
    return ra.AtEnd() ? -1 : 1;
}

template <typename Map>
int ComparePass(const char16_t *a, qsizetype lenA, const char16_t *b, qsizetype lenB, Map map)
{
    return ComparePassWith(CodePointReader{a, a + lenA}, CodePointReader{b, b + lenB}, map);
}

int CollateCallbackUtf8(void *, int lenA, const void *a, int lenB, const void *b)
{
    ClearVectorUpperState();
    return JetCompareTextUtf8(static_cast<const char *>(a), lenA, static_cast<const char *>(b), lenB);
}

int CollateCallback(void *, int lenA, const void *a, int lenB, const void *b)
{
    ClearVectorUpperState();
    return JetCompareText(static_cast<const char16_t *>(a), lenA / 2,
                          static_cast<const char16_t *>(b), lenB / 2);
}

} // namespace

int JetCompareText(const char16_t *a, qsizetype lenA, const char16_t *b, qsizetype lenB)
{
    const int primary = ComparePass(a, lenA, b, lenB, JetBaseLetter);
    if (primary != 0)
        return primary;
    return ComparePass(a, lenA, b, lenB, JetFoldCase);
}

int JetCompareTextUtf8(const char *a, qsizetype lenA, const char *b, qsizetype lenB)
{
    const auto *ua = reinterpret_cast<const unsigned char *>(a);
    const auto *ub = reinterpret_cast<const unsigned char *>(b);
    // An ASCII character is a code point of its own whose base letter is
    // its folded form, so while both texts are ASCII one pass decides. Equal
    // bytes of other characters are equal code points in both passes, so
    // the passes go on only from the last place after an ASCII byte (where
    // no sequence can run on) before the first bytes that differ.
    const qsizetype n = std::min(lenA, lenB);
    qsizetype i = 0, from = 0;
    for (; i < n; ++i) {
        const unsigned char x = ua[i], y = ub[i];
        if (x == y) {
            if (x < 0x80)
                from = i + 1;
            continue;
        }
        if ((x | y) & 0x80)
            break;
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const unsigned char ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly)
            return lx < ly ? -1 : 1;
        from = i + 1;
    }
    if (i == n && (lenA == lenB || from == n))
        return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
    const int primary = ComparePassWith(Utf8CodePointReader{ua + from, ua + lenA},
                                        Utf8CodePointReader{ub + from, ub + lenB}, JetBaseLetter);
    if (primary != 0)
        return primary;
    return ComparePassWith(Utf8CodePointReader{ua + from, ua + lenA}, Utf8CodePointReader{ub + from, ub + lenB},
                           JetFoldCase);
}

qsizetype JetCodePointsOfUtf8(const char *text, qsizetype len, char32_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = p + len;
    char32_t *o = out;
    // ASCII and whole two-byte sequences are their code points; from the
    // first other byte on, the reader (which starts afresh after a whole
    // character below U+0800) does the rest.
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *o++ = c;
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80
                   && (end - p == 2 || (p[2] & 0xC0) != 0x80)) {
            *o++ = char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else {
            break;
        }
    }
    Utf8CodePointReader r{p, end};
    while (!r.AtEnd())
        *o++ = r.Next();
    return o - out;
}

int JetCompareText(const QString &a, const QString &b)
{
    return JetCompareText(reinterpret_cast<const char16_t *>(a.utf16()), a.size(),
                          reinterpret_cast<const char16_t *>(b.utf16()), b.size());
}

int RegisterJetCollation(sqlite3 *db)
{
    // Both encodings: SQLite takes the one of the texts at hand and need
    // not convert every key it compares.
    const int rc = sqlite3_create_collation_v2(db, kJetTextCollation, SQLITE_UTF8, nullptr, CollateCallbackUtf8, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_create_collation_v2(db, kJetTextCollation, SQLITE_UTF16, nullptr, CollateCallback, nullptr);
}
