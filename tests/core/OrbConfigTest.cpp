/*
 * Exercises TOrbConfig against a per-user registry kept in a file inside a temporary folder. The
 * tests cover what the constructor sets, how setters clamp, what LoadFromRegistry gives on an
 * empty store, how older values are migrated and deleted, how out-of-range values fall back, and
 * that saving and loading round-trip, passwords included. The fixture points the application data
 * folder at the temporary folder and fixes the screen at 96 pixels per inch and 1024 pixels wide,
 * so path and size defaults are predictable. Afterwards it restores the screen hook and clears the
 * two global capitalize switches that TOrbConfig writes, so no test carries state into the next.
 */
#include "core/OrbConfig.h"

#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekRegistry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, and the fixture relies on it: dir must exist before
// registry takes a path inside it, and savedScreen copies TOrbConfig::ScreenFacts before the
// constructor body replaces it.
class OrbConfigRegistryTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScopedCurrentUserRegistry registry{dir.filePath(QStringLiteral("registry.json"))};
    TOrbApp app;
    // Restored by the destructor, so a test that swaps in another screen, as the empty-registry
    // test does with a 1920-pixel width, leaves the real hook for the tests after it.
    std::function<TOrbConfig::TScreenFacts()> savedScreen = TOrbConfig::ScreenFacts;

    OrbConfigRegistryTest()
    {
        // The trailing '/' matters because the config appends relative names straight onto this
        // folder: the rating placeholder loads as dir.path() + "/Rating Images/stars0.gif".
        app.AppDataFolder = dir.path() + QLatin1Char('/');
        TOrbConfig::ScreenFacts = [] { return TOrbConfig::TScreenFacts{96, 1024}; };
    }
    ~OrbConfigRegistryTest() override
    {
        TOrbConfig::ScreenFacts = savedScreen;
        // TOrbConfig sets these globals itself: SetCapitalizeType(1) writes CapitalizeTypeSwitch
        // and LoadFromRegistry writes CapitalizeAutoSwitch.
        CapitalizeAutoSwitch = false;
        CapitalizeTypeSwitch = 0;
    }

    TRegistryStore &Store() { return TRegistryStore::CurrentUser(); }
    // The key that Put reaches: TRegIniFile on "Software\Vek" with section "Config" stores under
    // "Software\Vek\Config", which Has and Store().ReadValue then inspect directly.
    static QString Key() { return QStringLiteral("Software\\Vek\\Config"); }
    void Put(const QString &name, const QString &value)
    {
        // Every value goes in as a string, so the loader has to parse text, including non-numbers
        // such as "yes" for AutoEdit.
        TRegIniFile ini(QStringLiteral("Software\\Vek"));
        ini.WriteString(QStringLiteral("Config"), name, value);
    }
    bool Has(const QString &name) { return Store().ValueExists(Key(), name); }
};

TEST_F(OrbConfigRegistryTest, ConstructorValuesAndClampingSetters)
{
    // A bare constructor reads nothing from the registry, and its values differ from the loaded
    // defaults: CapitalizeAuto is false here but true after loading, and MaxDropDown is 0 here but
    // 16 after loading.
    TOrbConfig c;
    EXPECT_FALSE(c.CapitalizeAuto());
    EXPECT_EQ(c.MaxDropDown(), 0);
    EXPECT_EQ(c.ReportUnits(), uniUnknown);
    EXPECT_EQ(c.DefaultMargins().Left, 0.0);
    EXPECT_TRUE(c.DoNotCapitalize().isEmpty());
    EXPECT_EQ(c.MultimediaPlayerApps().RegKey(), QStringLiteral("Software\\Vek\\Multimedia"));
    EXPECT_EQ(c.AutoCheckForUpdateInterval(), 1);

    // MaxDropDown is held to 4..60: 2 becomes 4 and 100 becomes 60.
    c.SetMaxDropDown(2);
    EXPECT_EQ(c.MaxDropDown(), 4);
    c.SetMaxDropDown(100);
    EXPECT_EQ(c.MaxDropDown(), 60);
    c.SetAutoBackupMaxBackups(0);  // unchanged value: no clamp
    EXPECT_EQ(c.AutoBackupMaxBackups(), 0);
    // Once a different value is set, AutoBackupMaxBackups is held to 1..99: 100 gives 99 and -3
    // gives 1.
    c.SetAutoBackupMaxBackups(100);
    EXPECT_EQ(c.AutoBackupMaxBackups(), 99);
    c.SetAutoBackupMaxBackups(-3);
    EXPECT_EQ(c.AutoBackupMaxBackups(), 1);
    // DateDue and NewRecordPeriod are kept at 1 or more.
    c.SetDateDue(-1);
    EXPECT_EQ(c.DateDue(), 1);
    c.SetNewRecordPeriod(-1);
    EXPECT_EQ(c.NewRecordPeriod(), 1);
    // Bool texts are trimmed of blanks and tabs. An all-blank checked text falls back to "Yes",
    // while " Nein\t" is kept as "Nein".
    c.SetTextBool_Checked(QStringLiteral("  "));
    EXPECT_EQ(c.TextBool_Checked(), QStringLiteral("Yes"));
    c.SetTextBool_Unchecked(QStringLiteral(" Nein\t"));
    EXPECT_EQ(c.TextBool_Unchecked(), QStringLiteral("Nein"));
    // An empty skin name is replaced by the default skin, and a trailing '/' is dropped from
    // folder settings.
    c.SetSpTBXSkin(QString());
    EXPECT_EQ(c.SpTBXSkin(), QStringLiteral("Office 2007 Blue"));
    c.SetDefaultFolderImage(QStringLiteral("/data/covers/"));
    EXPECT_EQ(c.DefaultFolderImage(), QStringLiteral("/data/covers"));
    c.SetCapitalizeType(1);
    EXPECT_EQ(CapitalizeTypeSwitch, 1);
    // The update setting takes a choice and derives the interval from it: choice 3 gives 31,
    // against the constructor's 1.
    c.SetAutoCheckForUpdate(3);
    EXPECT_EQ(c.AutoCheckForUpdateInterval(), 31);
}

TEST_F(OrbConfigRegistryTest, EmptyRegistryGivesTheTableDefaults)
{
    // With nothing stored, every property takes its table default, the switch globals are set to
    // match, and paths are built from AppDataFolder. Nothing is written back, as the final
    // KeyExists check shows.
    TOrbConfig c;
    c.LoadFromRegistry();
    EXPECT_TRUE(c.CapitalizeAuto());
    EXPECT_EQ(c.CapitalizeType(), 2);
    EXPECT_TRUE(CapitalizeAutoSwitch);
    EXPECT_TRUE(c.DefaultFolderAudio().isEmpty());
    EXPECT_EQ(c.ImageLocation(), imlDatabase);
    EXPECT_EQ(c.AutoBackupMaxBackups(), 5);
    EXPECT_EQ(c.AutoCheckForUpdateInterval(), 7);
    EXPECT_EQ(c.ColorCodeOnLoanColor(), 445958);
    EXPECT_EQ(c.ColorCodeOverdueColor(), 6184698);
    EXPECT_EQ(c.DefaultMargins().Bottom, 567.0);
    EXPECT_EQ(c.DefaultView(), dviewLevel1);
    EXPECT_TRUE(c.DoNotCapitalize().startsWith(QStringLiteral("the|it|a|am|by|")));
    EXPECT_EQ(c.MaxDropDown(), 16);
    EXPECT_EQ(c.MemoDefaultTextColor(), int(0xFF000008u));
    EXPECT_EQ(c.NewRecordPeriod(), 60);
    EXPECT_EQ(c.SearchToolbar(), 1);
    EXPECT_EQ(c.Separator2(), QStringLiteral(" & "));
    EXPECT_EQ(c.SortByMoveEnd(), QStringLiteral("the|a|an"));
    EXPECT_EQ(c.TextBool_Unchecked(), QStringLiteral("No"));
    EXPECT_EQ(c.TwainSource(), -1);
    EXPECT_EQ(c.ReportUnits(), uniUnknown);
    EXPECT_EQ(c.ImagePlaceholderPersonalRating(), dir.path() + QStringLiteral("/Rating Images/stars0.gif"));
    EXPECT_TRUE(c.LoanCheckInReceiptReport().endsWith(QStringLiteral("/Reports/Loan/ReceiptCheckIn.rpt")));
    EXPECT_EQ(c.BitmapSizeMenu(), 16);
    EXPECT_EQ(c.BitmapSizeToolbar(), 16);
    // A zero toolbar size is taken from the screen at load time: a 1024-pixel screen gave 16, and
    // a 1920-pixel screen gives 24.
    TOrbConfig::ScreenFacts = [] { return TOrbConfig::TScreenFacts{96, 1920}; };
    c.SetBitmapSizeToolbar(0);
    c.LoadFromRegistry();
    EXPECT_EQ(c.BitmapSizeToolbar(), 24);
    // Loading wrote nothing.
    EXPECT_FALSE(Store().KeyExists(Key()));
}

TEST_F(OrbConfigRegistryTest, MigrationsOfOlderValues)
{
    // AutoCapitalize2 wins over AutoCapitalize when both exist: "2" turns capitalizing on with
    // type 1. DragImageFromBrowser "0" becomes the external image location and is stored back as
    // ImageLocation "1". All three old values are deleted.
    Put("AutoCapitalize2", "2");
    Put("AutoCapitalize", "1");
    Put("DragImageFromBrowser", "0");
    TOrbConfig c;
    c.LoadFromRegistry();
    EXPECT_TRUE(c.CapitalizeAuto());
    EXPECT_EQ(c.CapitalizeType(), 1);
    EXPECT_FALSE(c.DefaultFolderVideo().isEmpty());  // the program's folder
    EXPECT_EQ(c.ImageLocation(), imlExternal);
    EXPECT_FALSE(Has("AutoCapitalize2"));
    EXPECT_FALSE(Has("AutoCapitalize"));
    EXPECT_FALSE(Has("DragImageFromBrowser"));
    EXPECT_EQ(Store().ReadValue(Key(), "ImageLocation")->Text, QStringLiteral("1"));

    // A null field means that old value is not written in that case. Only AutoCapitalize2 "2"
    // gives type 1. Every other case gives type 2 even though CapitalizeType "1" is stored, so a
    // present old value overrides the stored type.
    struct Case {
        const char *ac2, *ac;
        bool autoOn;
        int type;
    } cases[] = {{"1", nullptr, false, 2}, {"3", nullptr, true, 2}, {nullptr, "0", false, 2}, {nullptr, "5", true, 2}};
    // Each load deletes the old value it migrated. The AutoCapitalize2 written by an earlier case
    // is therefore gone when a later case writes only AutoCapitalize.
    for (const Case &k : cases) {
        if (k.ac2)
            Put("AutoCapitalize2", k.ac2);
        if (k.ac)
            Put("AutoCapitalize", k.ac);
        Put("CapitalizeType", "1");
        TOrbConfig m;
        m.LoadFromRegistry();
        EXPECT_EQ(m.CapitalizeAuto(), k.autoOn) << (k.ac2 ? k.ac2 : k.ac);
        EXPECT_EQ(m.CapitalizeType(), k.type) << (k.ac2 ? k.ac2 : k.ac);
    }
}

TEST_F(OrbConfigRegistryTest, MigrationsDeleteUnderTheKeyTheyRead)
{
    // Migrations read and delete under the options key, not the short name. The "1" under
    // ProdOptions turns capitalizing off and is deleted, while the "2" under Prod is neither read
    // nor removed.
    app.SetNameShort(QStringLiteral("Prod"));
    app.SetNameOptionsKey(QStringLiteral("ProdOptions"));
    const QString key = QStringLiteral("Software\\Vek\\ProdOptions");
    TRegIniFile(key).WriteString(QStringLiteral("Config"), QStringLiteral("AutoCapitalize2"), QStringLiteral("1"));
    TRegIniFile(QStringLiteral("Software\\Vek\\Prod"))
        .WriteString(QStringLiteral("Config"), QStringLiteral("AutoCapitalize2"), QStringLiteral("2"));
    TOrbConfig c;
    c.LoadFromRegistry();
    EXPECT_FALSE(c.CapitalizeAuto());
    EXPECT_FALSE(Store().ValueExists(key + QStringLiteral("\\Config"), QStringLiteral("AutoCapitalize2")));
    EXPECT_TRUE(Store().ValueExists(QStringLiteral("Software\\Vek\\Prod\\Config"), QStringLiteral("AutoCapitalize2")));
}

TEST_F(OrbConfigRegistryTest, OutOfRangeValuesLoadAsDefaults)
{
    // Enumerated settings out of range fall back to their defaults, but a numeric one is clamped:
    // MaxDropDown 300 gives 60, not the default 16. A non-number keeps the default, and the older
    // name SMTPUserID still feeds SMTPUsername.
    Put("SearchToolbar", "7");
    Put("DefaultView", "9");
    Put("ImageLocation", "-2");
    Put("ReportUnits", "12");
    Put("MaxDropDown", "300");
    Put("AutoEdit", "yes");  // not a number
    Put("SMTPUserID", "old-user");
    TOrbConfig c;
    c.LoadFromRegistry();
    EXPECT_EQ(c.SearchToolbar(), 1);
    EXPECT_EQ(c.DefaultView(), dviewLevel1);
    EXPECT_EQ(c.ImageLocation(), imlDatabase);
    EXPECT_EQ(c.ReportUnits(), uniUnknown);
    EXPECT_EQ(c.MaxDropDown(), 60);
    EXPECT_TRUE(c.AutoEdit());
    EXPECT_EQ(c.SMTPUsername(), QStringLiteral("old-user"));
}

TEST_F(OrbConfigRegistryTest, SaveAndLoadRoundTrip)
{
    // The proxy password mixes Latin-1, BMP and non-BMP characters. The SMTP one holds a control
    // character and the 0xFF/0x100 boundary. Together they make scrambling handle every UTF-8
    // sequence length.
    const QString proxy = QStringLiteral("p\u00e4ss \u20ac\u4e2d\U0001F600");
    const QString smtp = QStringLiteral("\u0001\u00ff\u0100x");
    {
        TOrbConfig c;
        c.LoadFromRegistry();
        c.SetCapitalizeAuto(false);
        c.SetCapitalizeType(1);
        c.SetDateDue(14);
        c.SetDefaultFolderImage(QStringLiteral("/covers"));
        c.SetImageLocation(imlExternal);
        c.SetDefaultView(dviewLevel2);
        c.SetReportUnits(uniCentimetres);
        // Only the left margin changes, so the top margin must still load as its default 567.
        c.DefaultMargins().Left = 12.375;
        c.SetMaxDropDown(33);
        c.SetProxyPassword(proxy);
        c.SetSMTPPassword(smtp);
        c.SetSMTPUsername(QStringLiteral("me"));
        c.SetSeparator1(QStringLiteral(" / "));
        c.SetTextBool_Checked(QStringLiteral("Ja"));
        c.SaveToRegistry();
    }
    // Storage forms are checked directly: margins as binary, integers as text, and the proxy
    // password scrambled. Neither the old SMTPUserID nor AutoCapitalize2 is written by
    // SaveToRegistry.
    EXPECT_EQ(Store().ReadValue(Key(), "DefaultLeftMargin")->Kind, rdBinary);
    EXPECT_EQ(Store().ReadValue(Key(), "MaxDropDown")->Text, QStringLiteral("33"));
    EXPECT_NE(Store().ReadValue(Key(), "ProxyPassword")->Text, proxy);  // not in plain text
    EXPECT_FALSE(Has("SMTPUserID"));
    EXPECT_FALSE(Has("AutoCapitalize2"));

    TOrbConfig c;
    c.LoadFromRegistry();
    EXPECT_FALSE(c.CapitalizeAuto());
    EXPECT_EQ(c.CapitalizeType(), 1);
    EXPECT_EQ(c.DateDue(), 14);
    EXPECT_EQ(c.DefaultFolderImage(), QStringLiteral("/covers"));
    EXPECT_EQ(c.ImageLocation(), imlExternal);
    EXPECT_EQ(c.DefaultView(), dviewLevel2);
    EXPECT_EQ(c.ReportUnits(), uniCentimetres);
    EXPECT_EQ(c.DefaultMargins().Left, 12.375);
    EXPECT_EQ(c.DefaultMargins().Top, 567.0);
    EXPECT_EQ(c.MaxDropDown(), 33);
    EXPECT_EQ(c.ProxyPassword(), proxy);
    EXPECT_EQ(c.SMTPPassword(), smtp);
    EXPECT_EQ(c.SMTPUsername(), QStringLiteral("me"));
    EXPECT_EQ(c.Separator1(), QStringLiteral(" / "));
    EXPECT_EQ(c.TextBool_Checked(), QStringLiteral("Ja"));
    EXPECT_EQ(c.ImagePlaceholderPersonalRating(), dir.path() + QStringLiteral("/Rating Images/stars0.gif"));
}

TEST_F(OrbConfigRegistryTest, PasswordScramblingIsReversible)
{
    // Scrambling gives one stored character per UTF-8 byte, so the stored size equals the UTF-8
    // byte count, two for each accented letter here. The empty string stays empty, and the proxy
    // and SMTP keys give different results for the same text.
    for (const QString &p : {QString(), QStringLiteral("a"), QStringLiteral("\u00e9\u00e8 long password with blanks")}) {
        const QString stored = TOrbConfig::ScramblePassword(p, TOrbConfig::kProxyPasswordKey);
        EXPECT_EQ(stored.size(), p.toUtf8().size());
        EXPECT_EQ(TOrbConfig::UnscramblePassword(stored, TOrbConfig::kProxyPasswordKey), p);
    }
    EXPECT_NE(TOrbConfig::ScramblePassword(QStringLiteral("abc"), TOrbConfig::kProxyPasswordKey),
              TOrbConfig::ScramblePassword(QStringLiteral("abc"), TOrbConfig::kSMTPPasswordKey));
}

} // namespace
