// Index keys of Jet 4 files: the General sort order's text keys against
// the entries of real files and the order's published examples, the table
// they come from against its code lists, and the other column types.
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetIndexTree.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetTableDef.h"

#include "support/RealTestData.h"
#include "support/jetwriter/JetIndexCheck.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString hexKey(const QString &text, bool descending = false)
{
    QByteArray out;
    QString why;
    EXPECT_TRUE(jetkey::encodeText(text, descending, &out, &why)) << why.toStdString();
    return QString::fromLatin1(out.toHex(' '));
}

}  // namespace

// Every entry of every index of the real Jet 4 files, system catalogue
// included, is the key the rows make, byte for byte (Latin, Greek,
// Cyrillic and Japanese texts among them).
TEST(JetKey, RealIndexesHoldTheKeysOfTheirRows)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    int wideTexts = 0;
    for (const char *name : {"jackcess_indexTestV2000.mdb", "jackcess_test2V2000.mdb",
                             "jackcess_testUnicodeCompV2003.mdb", "mdbtestdata_DateTestDatabase.mdb"}) {
        const QString path = vektest::RealTestDataPath(QStringLiteral("jet-mdb/") + QLatin1String(name));
        QString why;
        auto db = JetDatabase::fromBytes(readAll(path), &why);
        ASSERT_TRUE(db) << name << ": " << why.toStdString();
        JetTableDef catalogDef;
        ASSERT_TRUE(JetTableDef::read(db->file(), 2, &catalogDef, &why));
        std::vector<JetTableRows *> tables;
        JetTableRows catalog(db->file(), catalogDef);
        tables.push_back(&catalog);
        for (const QString &table : db->tableNames())
            tables.push_back(db->table(table));
        for (JetTableRows *t : tables) {
            EXPECT_EQ(CheckJetIndexes(*t).toStdString(), "") << name;
            // Count the indexed texts beyond Latin-1, so the check above is
            // known to have met them.
            ASSERT_TRUE(t->scan(
                [&](uint32_t, const std::vector<Variant> &values) {
                    for (const JetPhysicalIndex &ix : t->def().indexes)
                        for (const JetIndexColumn &k : ix.columns) {
                            const QString s = values[size_t(k.column)].ToString();
                            wideTexts += std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
                        }
                    return true;
                },
                &why))
                << why.toStdString();
        }
    }
    EXPECT_GE(wideTexts, 3);
}

TEST(JetKey, EncodesTextInTheGeneralOrder)
{
    using namespace std::literals;
    struct Case {
        std::u16string_view text;
        bool descending;
        const char *hex;
    } cases[] = {
        // Simple letters; case folded; trailing spaces dropped.
        {u"abc", false, "4a 4c 4d 01 00"},
        {u"Abc", false, "4a 4c 4d 01 00"},
        {u"ab ", false, "4a 4c 01 00"},
        {u"", false, "01 00"},
        // Accents: 02 for a letter without one, trailing ones dropped.
        {u"\u00C4bc", false, "4a 4c 4d 01 13 00"},
        {u"b\u00C4c", false, "4c 4a 4d 01 02 13 00"},
        {u"\u00FCmlaut", false, "6f 60 5e 4a 6f 6d 01 13 00"},
        {u"\u00E4\u00E4kk\u00F6si\u00E4", false, "4a 4a 5c 5c 64 6b 59 4a 01 13 13 02 02 13 02 02 13 00"},
        // Two letters of one code with their two accents (D, Z with caron).
        {u"\u01C4a", false, "4f 78 4a 01 02 14 00"},
        // Unprintable: placed by the letters before it.
        {u"a-b", false, "4a 4c 01 01 01 01 80 0b 06 82 00"},
        {u"\u0003DirData", false, "4f 59 69 4f 4a 6d 4a 01 01 01 01 80 07 06 05 00"},
        // Ignored: nothing at all.
        {u"a\u0000b\uFFFF"sv, false, "4a 4c 01 00"},
        // Combining marks add to the accent of the letter before them, so
        // "e" and a combining acute key as "é"; before any letter the mark
        // is a byte of its own, which unprintable positions leave out.
        {u"e\u0301", false, "51 01 0e 00"},
        {u"\u00E9", false, "51 01 0e 00"},
        {u"\u00E9\u0301", false, "51 01 1a 00"},
        {u"\u0301a", false, "4a 01 0c 00"},
        {u"\u0301-", false, "01 0c 01 01 01 80 07 06 82 00"},
        {u"a\u0301-", false, "4a 01 0e 01 01 01 80 0b 06 82 00"},
        // Flagged (kana): flag 2 where the code says so, else 3; trailing
        // 3s dropped, three flags a byte, then the suffix (and FF before
        // unprintables).
        {u"\u6F22\u5B57\u4EEE\u540D\u4EA4\u3058\u308A\u6587", false,
         "c0 b6 ac ac a0 0d a5 47 9f be 7f 13 7f 43 b6 f6 01 02 02 02 02 02 03 01 01 ff 02 80 ff 80 00"},
        {u"\u3041", false, "7f 02 01 01 01 a0 ff 02 80 ff 80 00"},
        {u"\u3042\u3041", false, "7f 02 7f 02 01 01 01 b8 ff 02 80 ff 80 00"},
        {u"\u3041\u3041\u3041\u3041", false, "7f 02 7f 02 7f 02 7f 02 01 01 01 aa a0 ff 02 80 ff 80 00"},
        {u"\u3041-", false, "7f 02 01 01 01 a0 ff 02 80 ff 80 ff 01 80 0b 06 82 00"},
        // Surrogates, paired or alone: computed inline bytes, accent 3F.
        {u"\U0001D400", false, "b0 37 b4 f8 01 3f 3f 00"},
        {u"x\xDC08", false, "75 b5 02 01 02 3f 00"},
        // Text the earlier table refused.
        {u"D\u2019Onofrio", false, "4f 2b 38 64 62 64 53 69 59 64 01 00"},
        {u"\u0416", false, "79 38 01 00"},
        // Descending: 00 before the end, everything complemented, then 00.
        {u"abc", true, "b5 b3 b2 fe ff 00"},
        {u"\u00C4bc", true, "b5 b3 b2 fe ec ff 00"},
        {u"a-b", true, "b5 b3 fe fe fe fe 7f f4 f9 7d ff 00"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(hexKey(text, c.descending).toStdString(), c.hex)
            << text.toStdString() << (c.descending ? " descending" : "");
    }
    // Only the first 255 code units count.
    EXPECT_EQ(hexKey(QString(255, QLatin1Char('a')) + QLatin1Char('b')), hexKey(QString(255, QLatin1Char('a'))));
}

// Every code unit has a key and any text can be encoded, the longest
// possible ones included.
TEST(JetKey, EveryCodeUnitHasAKey)
{
    QByteArray out;
    QString why;
    for (int u = 0; u < 0x10000; ++u)
        ASSERT_TRUE(jetkey::encodeText(QString(QChar(char16_t(u))), false, &out, &why)) << u;
    // Four inline bytes (U+05F0), an unprintable (U+0001), two accent bytes
    // (U+01E2) and a flag (U+3041) per code unit.
    for (const char16_t u : {u'\u05F0', u'\u0001', u'\u01E2', u'\u3041'}) {
        const QString text(255, QChar(u));
        ASSERT_TRUE(jetkey::encodeText(text, true, &out, &why));
        EXPECT_GE(out.size(), 255) << int(u);
    }
    QString mixed;
    for (int i = 0; i < 255; ++i)
        mixed += QChar(char16_t(i % 3 == 0 ? 0x0301 : i % 3 == 1 ? 0x01E2 : 0x0001));
    ASSERT_TRUE(jetkey::encodeText(mixed, false, &out, &why));
}

// The committed table is what tools/make-jetkey-table makes of the code
// lists.
TEST(JetKey, TableIsTheOneMadeFromTheCodeLists)
{
    VEK_REQUIRE_REAL_TESTDATA("../../notes/jet4-index-codes/index_codes_ext_genleg.txt");
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("JetKeyTable.cpp"));
    QProcess p;
    p.start(QStringLiteral(VEK_MAKE_JETKEY_TABLE),
            {vektest::RealTestDataPath(QStringLiteral("../../notes/jet4-index-codes")), out});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(readAll(out) == readAll(QStringLiteral(VEK_SOURCE_DIR "/src/platform/daoengine/jet/JetKeyTable.cpp")))
        << "run make-jetkey-table again and commit its output";
}

TEST(JetKey, EncodesNumbersSoThatBytesSortAsValues)
{
    auto key = [](int type, const Variant &v, bool desc = false) {
        QByteArray k;
        QString why;
        EXPECT_TRUE(jetkey::appendSegment(&k, type, v, desc, &why));
        return k;
    };
    EXPECT_EQ(key(jetkey::TypeLong, Variant(int32_t(1))).toHex().toStdString(), "7f80000001");
    EXPECT_EQ(key(jetkey::TypeLong, Variant(int32_t(-1))).toHex().toStdString(), "7f7fffffff");
    EXPECT_EQ(key(jetkey::TypeLong, Variant(int32_t(1)), true).toHex().toStdString(), "807ffffffe");
    EXPECT_EQ(key(jetkey::TypeLong, Variant::Null()).toHex().toStdString(), "00");
    const double values[] = {-1e10, -2.5, -0.0, 0.0, 1e-300, 3.25, 7e20};
    for (size_t i = 1; i < std::size(values); ++i) {
        EXPECT_LE(JetIndexTree::compare(key(jetkey::TypeDouble, Variant(values[i - 1])),
                                        key(jetkey::TypeDouble, Variant(values[i]))),
                  0);
        EXPECT_GE(JetIndexTree::compare(key(jetkey::TypeDouble, Variant(values[i - 1]), true),
                                        key(jetkey::TypeDouble, Variant(values[i]), true)),
                  0);
    }
    EXPECT_EQ(key(jetkey::TypeBinary, Variant(QByteArray("\x01\x02", 2))).toHex().toStdString(),
              "7f010200000000000002");
    // A text segment: the flag, then the text's key.
    EXPECT_EQ(key(jetkey::TypeText, Variant(QStringLiteral("Abc"))).toHex().toStdString(), "7f4a4c4d0100");
    EXPECT_EQ(key(jetkey::TypeMemo, Variant(QStringLiteral("Abc")), true).toHex().toStdString(), "80b5b3b2feff00");
}
