// The LIKE matcher (both dialects) and the JETTEXT order.
#include "platform/daoengine/JetCollation.h"
#include "platform/daoengine/JetLike.h"
#include "platform/daoengine/JetSql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

struct LikeCase {
    const char *text;
    const char *pattern;
    LikeResult expected;
};

TEST(JetLike, JetDialect)
{
    const LikeResult M = LikeResult::Match, N = LikeResult::NoMatch, B = LikeResult::BadPattern;
    const LikeCase cases[] = {
        {"ÄRGER", "ärg*", M},          {"ärger", "ÄRG*", M},         {"Straße", "STRASSE", N},
        {"abc", "abc", M},             {"abc", "ab", N},             {"abc", "*", M},
        {"", "*", M},                  {"", "?", N},                 {"abc", "a?c", M},
        {"ac", "a?c", N},              {"a1c", "a#c", M},            {"abc", "a#c", N},
        {"Star Wars", "*war*", M},     {"aXbXc", "*X*X*", M},        {"aXb", "*X*X*", N},
        {"abc", "[abc]bc", M},         {"xbc", "[abc]bc", N},        {"mbc", "[a-z]bc", M},
        {"Mbc", "[a-z]bc", M},         {"Äbc", "[a-c]bc", M},        {"5bc", "[!a-z]bc", M},
        {"qbc", "[!a-z]bc", N},        {"a*c", "a[*]c", M},          {"abc", "a[*]c", N},
        {"a?c", "a[?]c", M},           {"a#c", "a[#]c", M},          {"a[c", "a[[]c", M},
        {"a-c", "a[-x]c", M},          {"a!", "a[!]", M},            {"ab", "a[]b", M},
        {"abc", "a[bc", B},            {"abc", "[z-a]*", B},         {"ÉCOLE", "é*", M},
        {"écrit", "e*", N},            {"𝐀b", "?b", M},              {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", N},
        {"abab", "*ab", M},            {"aab", "a*ab", M},           {"ab", "a*ab", N},
        {"abcabd", "*abd", M},         {"abcabc", "*abd*", N},       {"xaaby", "*ab*", M},
        {"ab", "ab*ab", N},            {"abab", "ab*ab", M},         {"abXcd", "ab*?*cd", M},
        {"abcd", "ab*?*cd", N},        {"", "", M},                  {"a", "", N},
        {"KELVIN", "\u212Aelvin", M}, {"\u212Aelvin", "k*", M},      {"Movie 12", "*#*[0-9]", M},
    };
    // The same cases through SQL, where a text of ASCII bytes is matched
    // without a conversion and the pattern is compiled once per statement.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(RegisterJetFunctions(db), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1 LIKE ?2", -1, &stmt, nullptr), SQLITE_OK);
    for (const LikeCase &c : cases) {
        const QString text = QString::fromUtf8(c.text), pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(JetLikeMatch(text, pattern), c.expected) << c.text << " LIKE " << c.pattern;
        const QByteArray t = text.toUtf8(), p = pattern.toUtf8();
        sqlite3_bind_text(stmt, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        // A malformed pattern matches nothing.
        EXPECT_EQ(sqlite3_column_int(stmt, 0), c.expected == M ? 1 : 0) << c.text << " LIKE " << c.pattern;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Text that is not well-formed UTF-8 reaches LIKE as SQLite holds it; it
// matches as SQLite's own conversion of its bytes to UTF-16 reads.
TEST(JetLike, MalformedUtf8MatchesAsSqliteConvertsIt)
{
    const QByteArray texts[] = {
        QByteArray("a\x80" "b"),      QByteArray("\xC3"),          QByteArray("\xC0\xAF" "x"),
        QByteArray("\xED\xA0\x80z"), QByteArray("\xF4\x90\x80\x80"), QByteArray("\xFF\xFEq\xC3\xA9"),
        QByteArray("\xF0\x9D\x90\x80\xBF"), QByteArray("\xC3\xA9\xBF"), QByteArray("\xC3\xA9q\xE2\x82\xAC\xC3"),
    };
    const char *patterns[] = {"*", "?", "??", "???", "*\xEF\xBF\xBD*", "[!a]*", "a?b", "*q[e]"};
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(RegisterJetFunctions(db), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1 LIKE ?2, ?1", -1, &stmt, nullptr), SQLITE_OK);
    for (const QByteArray &t : texts) {
        for (const char *p : patterns) {
            sqlite3_bind_text(stmt, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, p, -1, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            const int matched = sqlite3_column_int(stmt, 0);
            const QString converted(static_cast<const QChar *>(sqlite3_column_text16(stmt, 1)),
                                    sqlite3_column_bytes16(stmt, 1) / 2);
            EXPECT_EQ(matched == 1, JetLike(converted, QString::fromUtf8(p))) << t.toHex().constData() << " LIKE " << p;
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(JetLike, AnsiDialectAndLimits)
{
    EXPECT_TRUE(JetLike(QStringLiteral("50% off"), QStringLiteral("50%"), AnsiLikeDialect()));
    EXPECT_TRUE(JetLike(QStringLiteral("a*c"), QStringLiteral("A_C"), AnsiLikeDialect()));
    EXPECT_FALSE(JetLike(QStringLiteral("abc"), QStringLiteral("a*c"), AnsiLikeDialect()));
    EXPECT_TRUE(JetLike(QStringLiteral("[x]"), QStringLiteral("[x]"), AnsiLikeDialect()));
    LikeDialect escaped = AnsiLikeDialect();
    escaped.escape = '\\';
    EXPECT_TRUE(JetLike(QStringLiteral("50%"), QStringLiteral("50\\%"), escaped));
    EXPECT_FALSE(JetLike(QStringLiteral("500"), QStringLiteral("50\\%"), escaped));
    EXPECT_EQ(JetLikeMatch(QStringLiteral("x"), QString(kMaxLikePatternLength + 1, QLatin1Char('*'))),
              LikeResult::PatternTooLong);
    EXPECT_EQ(JetLikeMatch(QString(100000, QLatin1Char('a')), QString(kMaxLikePatternLength / 2, QLatin1Char('*')) + QStringLiteral("b")),
              LikeResult::NoMatch);
}

TEST(JetCollation, CaseInsensitiveWithoutTiebreak)
{
    EXPECT_EQ(JetCompareText(QStringLiteral("ÄRGER"), QStringLiteral("ärger")), 0);
    EXPECT_EQ(JetCompareText(QStringLiteral("Ωmega"), QStringLiteral("ωMEGA")), 0);
    EXPECT_LT(JetCompareText(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_LT(JetCompareText(QStringLiteral("Ärger"), QStringLiteral("Bad")), 0);
    EXPECT_LT(JetCompareText(QStringLiteral("e"), QStringLiteral("é")), 0);
    EXPECT_LT(JetCompareText(QStringLiteral("é"), QStringLiteral("f")), 0);
    EXPECT_LT(JetCompareText(QStringLiteral("ab"), QStringLiteral("ABC")), 0);
    EXPECT_GT(JetCompareText(QStringLiteral("b"), QStringLiteral("A")), 0);
    EXPECT_EQ(JetCompareText(QString(), QString()), 0);
}

} // namespace
