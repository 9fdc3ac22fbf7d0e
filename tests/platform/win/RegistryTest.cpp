/*
 * Exercises a registry kept in a JSON file. TRegistryStore holds keys and typed values at the path
 * it is given. TRegistry opens one key of a store at a time, and TRegIniFile treats subkeys of a
 * base key as sections of text values. The tests check that types survive a fresh store, that
 * names match in any case while keeping their first spelling, that a bad file is kept aside only
 * on a write, that flushed changes reach another store, and that a scoped path redirects the
 * default store.
 */
#include "platform/win/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The cfg subfolder does not exist yet, so the store has to create it when it writes.
    QString path() const { return dir.filePath(QStringLiteral("cfg/registry.json")); }
};

TEST_F(RegistryTest, TypedValuesSurviveAFreshStore)
{
    // The string holds a NUL, a Latin-1 letter, a lone surrogate, a euro sign and a newline. Any
    // cutting or re-encoding would break the round trip.
    const QString odd = QStringLiteral("a\u0000b\u00ff") + QChar(0xD800) + QStringLiteral("\u20ac\n");
    {
        // The writer ends with this block, so the separate store below can only see these values
        // through the file.
        TRegistryStore writer(path());
        TRegistry reg(writer);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Vek\\Test"), true));
        reg.WriteString(QStringLiteral("Text"), odd);
        reg.WriteInteger(QStringLiteral("Number"), -5);
        reg.WriteBinaryData(QStringLiteral("Bytes"), QByteArray("\x00\x01\xff", 3));
        reg.CloseKey();
    }
    TRegistryStore store(path());
    TRegistry reg(store);
    // The key and value names differ in case from how they were written and must still match.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("software\\VEK\\test"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("TEXT")), odd);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("number")), -5);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("bytes")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Number")), rdInteger);
    // Reading a value as another type throws instead of converting.
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Text")), ERegistryException);
    EXPECT_THROW(reg.ReadString(QStringLiteral("Bytes")), ERegistryException);
    // Names keep the spelling of their creation.
    EXPECT_EQ(store.GetKeyNames(QStringLiteral("software")), QStringList{QStringLiteral("Vek")});
    EXPECT_TRUE(store.GetValueNames(QStringLiteral("Software\\Vek\\Test")).contains(QStringLiteral("Number")));
}

TEST_F(RegistryTest, KeysAndValuesAreCaseInsensitive)
{
    TRegistryStore store(path());
    ASSERT_TRUE(store.CreateKey(QStringLiteral("Software\\VEK\\A")));
    // Leading, trailing and doubled backslashes are dropped, and vek matches VEK, so A and B share
    // one parent.
    ASSERT_TRUE(store.CreateKey(QStringLiteral("\\software\\Vek\\\\B\\")));
    EXPECT_EQ(store.GetKeyNames(QStringLiteral("Software\\vek")).size(), 2);
    ASSERT_TRUE(store.WriteValue(QStringLiteral("software\\vek\\a"), QStringLiteral("X"), TRegValue::FromString(QStringLiteral("1"))));
    // Writing x after X replaces the same value: the name stays X and the text becomes 2.
    ASSERT_TRUE(store.WriteValue(QStringLiteral("SOFTWARE\\VEK\\A"), QStringLiteral("x"), TRegValue::FromString(QStringLiteral("2"))));
    EXPECT_EQ(store.GetValueNames(QStringLiteral("Software\\Vek\\A")), QStringList{QStringLiteral("X")});
    EXPECT_EQ(store.ReadValue(QStringLiteral("Software\\Vek\\A"), QStringLiteral("X"))->Text, QStringLiteral("2"));
    // Deleting a key takes its subkeys with it, and a write into a removed key fails instead of
    // recreating it.
    EXPECT_TRUE(store.DeleteKey(QStringLiteral("software\\VEK")));
    EXPECT_FALSE(store.KeyExists(QStringLiteral("Software\\Vek\\A")));
    EXPECT_FALSE(store.WriteValue(QStringLiteral("Software\\Vek\\A"), QStringLiteral("X"), TRegValue::FromInteger(1)));
}

TEST_F(RegistryTest, CorruptFileIsReportedAndKeptAside)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // Three cases: text that is not JSON, JSON of another format, and a vek-registry document
    // whose keys list holds a number.
    for (const QByteArray &bad : {QByteArray("{ not json"), QByteArray("{\"format\":\"other\"}"),
                                  QByteArray("{\"format\":\"vek-registry\",\"version\":1,\"root\":{\"keys\":[1],\"values\":[]}}")}) {
        // Cleared each round, so the previous case's .corrupt file cannot satisfy the check.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
        f.close();

        TRegistryStore store(path());
        EXPECT_FALSE(store.LoadError().isEmpty()) << bad.constData();
        EXPECT_FALSE(store.KeyExists(QStringLiteral("Software")));
        // Reading alone leaves the file as it was.
        EXPECT_TRUE(store.Flush());
        QFile same(path());
        ASSERT_TRUE(same.open(QIODevice::ReadOnly));
        EXPECT_EQ(same.readAll(), bad);
        same.close();
        // A write keeps the unreadable file under another name.
        ASSERT_TRUE(store.CreateKey(QStringLiteral("Software")));
        ASSERT_TRUE(store.Flush());
        // The first write moves the bad bytes to path + .corrupt and leaves a file a new store
        // loads without error.
        QFile aside(path() + QStringLiteral(".corrupt"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bad);
        TRegistryStore reread(path());
        EXPECT_TRUE(reread.LoadError().isEmpty());
        EXPECT_TRUE(reread.KeyExists(QStringLiteral("software")));
    }
}

TEST_F(RegistryTest, ChangesOfAnotherWriterAreSeen)
{
    // b checks for K again only after a has flushed, so b must reread the file rather than keep
    // its first load.
    TRegistryStore a(path()), b(path());
    EXPECT_FALSE(b.KeyExists(QStringLiteral("K")));
    a.CreateKey(QStringLiteral("K"));
    ASSERT_TRUE(a.Flush());
    EXPECT_TRUE(b.KeyExists(QStringLiteral("k")));
}

TEST_F(RegistryTest, IniViewStoresNumbersAsText)
{
    TRegistryStore store(path());
    {
        TRegIniFile ini(QStringLiteral("Software\\Vek\\Prod"), store);
        EXPECT_FALSE(ini.SectionExists(QStringLiteral("Config")));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("N"), 7), 7);
        EXPECT_FALSE(store.KeyExists(QStringLiteral("Software\\Vek\\Prod")));  // reading creates nothing
        // Every INI write stores text: -12 becomes "-12" and true becomes "1", as the Kind check
        // below shows.
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("N"), -12);
        ini.WriteBool(QStringLiteral("Config"), QStringLiteral("B"), true);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Hex"), QStringLiteral(" $1F "));
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Bad"), QStringLiteral("12a"));
    }
    const auto n = store.ReadValue(QStringLiteral("Software\\Vek\\Prod\\Config"), QStringLiteral("N"));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Kind, rdString);
    EXPECT_EQ(n->Text, QStringLiteral("-12"));
    EXPECT_EQ(store.ReadValue(QStringLiteral("Software\\Vek\\Prod\\Config"), QStringLiteral("B"))->Text, QStringLiteral("1"));

    TRegIniFile ini(QStringLiteral("software\\vek\\prod"), store);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("config"), QStringLiteral("n"), 0), -12);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Config"), QStringLiteral("B"), false));
    // Integer reads trim spaces and read a leading $ as hex, so " $1F " gives 31. "12a" does not
    // parse and yields the default 3.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Bad"), 3), 3);
    // A value the store writes as an integer is still read by the INI view.
    store.WriteValue(ini.SectionKey(QStringLiteral("Config")), QStringLiteral("D"), TRegValue::FromInteger(9));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("D"), 0), 9);
    ini.DeleteKey(QStringLiteral("Config"), QStringLiteral("N"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Config"), QStringLiteral("N")));
    ini.EraseSection(QStringLiteral("Config"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Config")));
}

TEST_F(RegistryTest, CurrentUserStoreFollowsTheInjectedPath)
{
    {
        // While scope exists, a TRegIniFile made without a store writes to path(); afterwards
        // CurrentUserPath no longer names it.
        ScopedCurrentUserRegistry scope(path());
        TRegIniFile ini(QStringLiteral("Software\\Vek"));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("V"), QStringLiteral("x"));
    }
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_NE(TRegistryStore::CurrentUserPath(), path());
}

} // namespace
