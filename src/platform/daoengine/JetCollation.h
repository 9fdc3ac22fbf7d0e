// Jet's text order: case-insensitive for all of Unicode.
//
// May call: Qt (QChar case folding and decomposition), SQLite.
//
// Two texts that differ only in case are equal (no tiebreak). Order: first by
// the base letters (case-folded, accents removed), then by the case-folded
// code points, so "e" < "é" < "f" and "Ärger" sorts among the "A"s.
#pragma once

#include <QString>

struct sqlite3;

// The name under which the collation is registered.
inline constexpr const char *kJetTextCollation = "JETTEXT";

// <0, 0, >0 as a is before, equal to or after b.
int JetCompareText(const QString &a, const QString &b);
int JetCompareText(const char16_t *a, qsizetype lenA, const char16_t *b, qsizetype lenB);
// The same order for UTF-8 as SQLite stores it: the result is the one for
// SQLite's conversion of both texts to UTF-16 (malformed bytes included).
int JetCompareTextUtf8(const char *a, qsizetype lenA, const char *b, qsizetype lenB);

// The code points of UTF-8 text as SQLite hands it over: the ones SQLite's
// own conversion of the bytes to UTF-16 gives (malformed bytes included),
// as JetCompareTextUtf8 reads them. `out` has room for `len` of them (no
// byte gives more than one); returns how many there are.
qsizetype JetCodePointsOfUtf8(const char *text, qsizetype len, char32_t *out);

// Simple case folding of one code point (the folding every Jet text
// comparison and LIKE uses); ASCII in place, the rest out of line.
char32_t JetFoldCaseBeyondAscii(char32_t c);
inline char32_t JetFoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return JetFoldCaseBeyondAscii(c);
}
// The base letter of a code point: case-folded, accents removed ("Ä" -> "a").
char32_t JetBaseLetter(char32_t c);

// Registers JETTEXT on a connection; returns the SQLite result code.
int RegisterJetCollation(sqlite3 *db);
