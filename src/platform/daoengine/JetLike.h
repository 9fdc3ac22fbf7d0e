// The one LIKE matcher of the engine: Jet's wildcards or ANSI's, chosen by a
// dialect descriptor; case-insensitive for all of Unicode (JetFoldCase).
//
// May call: JetCollation (case folding), SQLite.
//
// Jet dialect: "*" any run of characters, "?" one character, "#" one digit
// 0-9, "[abc]" one of a list, "[a-z]" a range, "[!...]" none of the list;
// inside a list "*", "?", "#" are plain characters, "-" first or last is
// plain, "[]" matches nothing (is skipped). A range holds a character when
// the character, its case-folded form or its base letter ("Ä" -> "a") lies
// between the case-folded bounds. ANSI dialect: "%" and "_", an
// optional escape character, no character lists.
// Every element except "*"/"%" matches exactly one character, so matching is
// a linear walk with one backtrack point (no exponential cases).
#pragma once

#include <QString>

struct sqlite3;

struct LikeDialect {
    char32_t anyString = '*';
    char32_t anyChar = '?';
    char32_t anyDigit = '#';  // 0: no digit wildcard
    bool charLists = true;    // [...] lists, ranges and [!...]
    char32_t escape = 0;      // 0: none
};

const LikeDialect &JetLikeDialect();
const LikeDialect &AnsiLikeDialect();

// Longest pattern accepted, in UTF-16 code units.
inline constexpr int kMaxLikePatternLength = 4096;

enum class LikeResult { Match, NoMatch, BadPattern, PatternTooLong };

LikeResult JetLikeMatch(const QString &text, const QString &pattern,
                        const LikeDialect &dialect = JetLikeDialect());

// True only for a match (bad patterns match nothing).
inline bool JetLike(const QString &text, const QString &pattern,
                    const LikeDialect &dialect = JetLikeDialect())
{
    return JetLikeMatch(text, pattern, dialect) == LikeResult::Match;
}

// Overrides like(pattern, text) and like(pattern, text, escape) on a
// connection with the Jet dialect; NULL operands give NULL, a match 1, no
// match 0; a malformed pattern matches nothing; a pattern longer than the
// limit is an error "Pattern string too long.".
int RegisterJetLike(sqlite3 *db);
