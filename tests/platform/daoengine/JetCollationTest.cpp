// JETTEXT over UTF-8 (as SQLite stores text) orders exactly as over UTF-16,
// malformed bytes included: each UTF-8 text is compared with SQLite's own
// conversion of it.
#include "platform/daoengine/JetCollation.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

int Sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// What SQLite makes of UTF-8 bytes when it hands them to a UTF-16 collation.
std::u16string SqliteUtf16(sqlite3 *db, const QByteArray &utf8)
{
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ?1", -1, &s, nullptr), SQLITE_OK);
    sqlite3_bind_text(s, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(s, 0));
    std::u16string out(p, size_t(sqlite3_column_bytes16(s, 0) / 2));
    sqlite3_finalize(s);
    return out;
}

TEST(JetCollation, Utf8AndUtf16OrderAlike)
{
    const std::vector<QByteArray> texts = {
        QByteArray(),
        QByteArray("a"),
        QByteArray("A"),
        QByteArray("ab"),
        QByteArray("ABC"),
        QStringLiteral("Ärger").toUtf8(),
        QStringLiteral("ärger").toUtf8(),
        QStringLiteral("arger").toUtf8(),
        QStringLiteral("ARÉ").toUtf8(),
        QByteArray("are"),
        QByteArray("Xy"),
        QByteArray("x"),
        QStringLiteral("é").toUtf8(),
        QStringLiteral("e").toUtf8(),
        QStringLiteral("f").toUtf8(),
        QStringLiteral("Ωmega").toUtf8(),
        QStringLiteral("ωMEGA").toUtf8(),
        QStringLiteral("Straße").toUtf8(),
        QStringLiteral("x\U0001F600y").toUtf8(),  // beyond the BMP
        QStringLiteral("x\uFFFDy").toUtf8(),
        QStringLiteral("x\uE000y").toUtf8(),
        QByteArray("x\xED\xA0\x80y"),          // an encoded surrogate
        QByteArray("x\x80y"),                  // a stray continuation byte
        QByteArray("x\xC3"),                   // cut short
        QByteArray("x\xC0\x80y"),              // overlong
        QByteArray("x\xEF\xBF\xBEy"),          // U+FFFE
        QByteArray("x\xF7\xBF\xBF\xBFy"),      // beyond U+10FFFF
        QByteArray("x\xFB\xBF\xBF\xBF\xBFy"),  // a five-byte form
        QByteArray("a\0b", 3),
        // Equal non-ASCII bytes ahead of the first difference.
        QStringLiteral("éa").toUtf8(),
        QStringLiteral("éB").toUtf8(),
        QStringLiteral("ÄRGER").toUtf8(),
        QStringLiteral("Ärger!").toUtf8(),
        QByteArray("\xC3\xA9\xA9"),              // a continuation byte running on
        QByteArray("x\xC3\xA9"),
    };
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::vector<std::u16string> wide;
    for (const QByteArray &t : texts)
        wide.push_back(SqliteUtf16(db, t));
    sqlite3_close(db);
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = 0; j < texts.size(); ++j) {
            const int narrow = JetCompareTextUtf8(texts[i].constData(), texts[i].size(), texts[j].constData(),
                                                  texts[j].size());
            const int expected = JetCompareText(wide[i].data(), qsizetype(wide[i].size()), wide[j].data(),
                                                qsizetype(wide[j].size()));
            EXPECT_EQ(Sign(narrow), Sign(expected)) << i << " vs " << j;
        }
}

}  // namespace
