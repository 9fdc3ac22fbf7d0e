// Jet's case-insensitive collation JETTEXT.
#include "platform/daoengine/JetCollation.h"

#include <QChar>
#include <sqlite3.h>

char32_t JetFoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// Folded, first character of the canonical decomposition, folded again.
char32_t JetBaseLetter(char32_t c)
{
    c = JetFoldCase(c);
    if (c < 0xC0)
        return c;
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        const QString d = QChar::decomposition(c);
        if (!d.isEmpty()) {
            char32_t first = d.at(0).unicode();
            if (d.at(0).isHighSurrogate() && d.size() > 1)
                first = QChar::surrogateToUcs4(d.at(0), d.at(1));
            return JetFoldCase(first);
        }
    }
    return c;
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

template <typename Map>
int ComparePass(const char16_t *a, qsizetype lenA, const char16_t *b, qsizetype lenB, Map map)
{
    CodePointReader ra{a, a + lenA}, rb{b, b + lenB};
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

int CollateCallback(void *, int lenA, const void *a, int lenB, const void *b)
{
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

int JetCompareText(const QString &a, const QString &b)
{
    return JetCompareText(reinterpret_cast<const char16_t *>(a.utf16()), a.size(),
                          reinterpret_cast<const char16_t *>(b.utf16()), b.size());
}

int RegisterJetCollation(sqlite3 *db)
{
    return sqlite3_create_collation_v2(db, kJetTextCollation, SQLITE_UTF16, nullptr, CollateCallback, nullptr);
}
