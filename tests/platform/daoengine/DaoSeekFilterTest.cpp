// What Seek's filter rests on: folding never carries a code point across
// U+D800, and a text hashes alike as the program gives it and as SQLite
// stores it. (DaoRecordsetTest checks Seek's answers against the table.)
#include "platform/daoengine/DaoSeekFilter.h"
#include "platform/daoengine/JetCollation.h"

#include <QString>

#include <gtest/gtest.h>

using daoengine::SeekFilter;

TEST(SeekFilter, CaseFoldingKeepsEveryCodePointOnItsSideOfTheUnhashedRange)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(c >= 0xD800, JetFoldCase(c) >= 0xD800) << std::hex << uint32_t(c);
}

TEST(SeekFilter, ATextAndItsStoredBytesHashAlikeAndFoldedTextsShareAHash)
{
    const struct {
        QString text;
        bool hashed;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("Alien"), true},
        {QString::fromUtf16(u"Nul\0A", 5), true},
        {QStringLiteral("Ärger ꭰ σ"), true},
        {QString::fromUtf16(u"\U00010400"), false},
        {QString::fromUtf16(u"ＡＢＣ"), false},
        {QString::fromUtf16(u"a\uFFFD"), false},
    };
    for (const auto &c : cases) {
        uint64_t fromText = 0, fromBytes = 0;
        const QByteArray utf8 = c.text.toUtf8();
        EXPECT_EQ(SeekFilter::TextKey(c.text, &fromText), c.hashed) << c.text.toStdString();
        EXPECT_EQ(SeekFilter::StoredKey(utf8.constData(), utf8.size(), &fromBytes), c.hashed) << c.text.toStdString();
        if (c.hashed) {
            EXPECT_EQ(fromText, fromBytes) << c.text.toStdString();
        }
    }
    // A lone surrogate (which SQLite stores as U+FFFD) has none.
    uint64_t lone = 0;
    EXPECT_FALSE(SeekFilter::TextKey(QString(QChar(0xD800)), &lone));
    // A stray continuation byte reads as the code point of its value.
    uint64_t stray = 0, asText = 0;
    ASSERT_TRUE(SeekFilter::StoredKey("a\x80", 2, &stray));
    ASSERT_TRUE(SeekFilter::TextKey(QString::fromUtf16(u"a\u0080"), &asText));
    EXPECT_EQ(stray, asText);
    uint64_t upper = 0, lower = 0;
    ASSERT_TRUE(SeekFilter::TextKey(QStringLiteral("ΣΊΣΥΦΟΣ"), &upper));
    ASSERT_TRUE(SeekFilter::TextKey(QStringLiteral("σίσυφος"), &lower));
    EXPECT_EQ(upper, lower);

    SeekFilter f;
    for (uint64_t k = 1; k <= 1000; ++k)
        ASSERT_TRUE(f.Add(k * 0x9E3779B97F4A7C15ULL | 1));
    EXPECT_EQ(f.Count(), 1000u);
    EXPECT_TRUE(f.MayHold(7 * 0x9E3779B97F4A7C15ULL | 1));
    EXPECT_FALSE(f.MayHold(2));
}
