// The LIKE matcher (both dialects) and the JETTEXT order.
#include "platform/daoengine/JetCollation.h"
#include "platform/daoengine/JetLike.h"

#include <gtest/gtest.h>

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
    };
    for (const LikeCase &c : cases)
        EXPECT_EQ(JetLikeMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.expected)
            << c.text << " LIKE " << c.pattern;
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
