/*
 * Tests TSitesMenu, the orb menu whose items carry a web address. It checks placeholder
 * replacement from the current record, storage and sorting of titles with addresses, and default
 * items taken from a plug-in library. It also checks what happens on a click: cancellation,
 * encoding and refusal of non-web targets. RecordSitesMenu overrides the database hooks with fixed
 * fields and values, while other tests install a global database object through SetOrbDatabase and
 * reset it to nullptr afterwards. The fixture builds an application object whose data folder is a
 * temporary folder, routes the plug-in log through an environment variable and scopes a scripted
 * dialog service, so message boxes and modal forms are recorded rather than shown.
 */
#include "browse/schema/OrbDB.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/menus/OrbInternetDLL.h"
#include "browse/menus/SitesMenu.h"
#include "browse/menus/SitesMenuEdit.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "dao/DAO3x.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/ShellLaunch.h"
#include "support/reference/ReferenceProduct.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace {

// A sites menu over a small record: the table "Video" with Title, Year and
// a field whose value cannot be read, and "People" with Name.
class RecordSitesMenu : public TSitesMenu
{
public:
    // Names the fields so that lookups by name and the value hook can tell them apart.
    RecordSitesMenu()
    {
        Title.SetName(QStringLiteral("Title"));
        Year.SetName(QStringLiteral("Year"));
        Name.SetName(QStringLiteral("Name"));
        Broken.SetName(QStringLiteral("Broken"));
    }

    // Setting Open to false makes NoDatabase report true.
    bool Open = true;
    QString TitleValue = QStringLiteral("Alien");
    TDBField Title, Year, Name, Broken;

protected:
    bool NoDatabase() const override { return !Open; }
    // A placeholder without a table is expected to be looked up in this table, so %Title% finds
    // Video.Title.
    QString Level1Table() const override { return QStringLiteral("Video"); }
    TDBField *FindFieldByName(const QString &Table, const QString &Field) const override
    {
        // Keys are "Table.Field"; any other pair yields nullptr, and such a placeholder stays in
        // the address.
        const std::map<QString, const TDBField *> fields = {
            {QStringLiteral("Video.Title"), &Title},
            {QStringLiteral("Video.Year"), &Year},
            {QStringLiteral("Video.Broken"), &Broken},
            {QStringLiteral("People.Name"), &Name},
        };
        const auto it = fields.find(Table + QLatin1Char('.') + Field);
        return it == fields.end() ? nullptr : const_cast<TDBField *>(it->second);
    }
    QString GetFieldValue(TDBField *Field) const override
    {
        // A throwing read is expected to leave the placeholder as written.
        if (Field == &Broken)
            throw Exception(QStringLiteral("No current record"));
        if (Field == &Year)
            return QStringLiteral("1979");
        if (Field == &Name)
            return QStringLiteral("Ridley Scott");
        // Title's value comes from TitleValue so that each case can vary it.
        return TitleValue;
    }
};

TEST(SitesMenuPlaceholders, AreFilledFromTheRecordAndEncoded)
{
    RecordSitesMenu menu;
    const struct {
        QString value;
        QString url;
        QString expected;
    } cases[] = {
        {QStringLiteral("Alien"), QStringLiteral("https://x.org/?q=%Title%"), QStringLiteral("https://x.org/?q=Alien")},
        {QStringLiteral("A&B #1? 100% +x"), QStringLiteral("https://x.org/?q=%Title%&y=%Year%"),
         QStringLiteral("https://x.org/?q=A%26B%20%231%3F%20100%25%20%2Bx&y=1979")},
        {QString::fromUtf8("Am\xc3\xa9lie/2"), QStringLiteral("%Title%"), QStringLiteral("Am%C3%A9lie%2F2")},
        {QStringLiteral("x"), QStringLiteral("https://x.org/100%"), QStringLiteral("https://x.org/100%")},
        {QStringLiteral("x"), QStringLiteral("a%%b"), QStringLiteral("a%%b")},
        {QStringLiteral("x"), QStringLiteral("%People.Name.Extra%-%Video.Year%"), QStringLiteral("Ridley%20Scott-1979")},
        // unknown names stay, and the scan goes on at their closing "%"
        {QStringLiteral("x"), QStringLiteral("%Nope%Title%"), QStringLiteral("%Nopex")},
        {QStringLiteral("x"), QStringLiteral("%Nope%x%Title%"), QStringLiteral("%Nope%xx")},
        {QStringLiteral("x"), QStringLiteral("%Other.Title%"), QStringLiteral("%Other.Title%")},
        {QStringLiteral("x"), QStringLiteral("%Broken%/%Title%"), QStringLiteral("%Broken%/x")},
        // a value is never read as a placeholder itself
        {QStringLiteral("%Year%"), QStringLiteral("%Title%"), QStringLiteral("%25Year%25")},
    };
    for (const auto &c : cases) {
        menu.TitleValue = c.value;
        QString url = c.url;
        // Both ints are passed as -1 in every call in these tests.
        int a = -1, b = -1;
        menu.ReplacePlaceholders(url, a, b);
        EXPECT_EQ(url, c.expected) << c.url.toStdString();
    }
}

TEST(SitesMenuPlaceholders, ValuesComeFromTheDatabaseObject)
{
    class ValueDatabase : public TOrbDatabase
    {
    public:
        void GetFieldValue(TDBField &Field, bool Flag, int Arg1, int Arg2, int Arg3, int Arg4, Variant &Value) override
        {
            // The menu is expected to ask with Flag set and all four numbers zero.
            EXPECT_TRUE(Flag);
            EXPECT_EQ(Arg1 | Arg2 | Arg3 | Arg4, 0);
            // Year yields an integer, Title yields null, and anything else throws.
            if (Field.Name() == QLatin1String("Year"))
                Value = Variant(int32_t(1979));
            else if (Field.Name() == QLatin1String("Title"))
                Value = Variant::Null();
            else
                throw Exception(QStringLiteral("No current record"));
        }
    };
    // only the lookup is the test's; the values are the database object's
    class LookupMenu : public TSitesMenu
    {
    public:
        LookupMenu()
        {
            Title.SetName(QStringLiteral("Title"));
            Year.SetName(QStringLiteral("Year"));
            Broken.SetName(QStringLiteral("Broken"));
        }
        TDBField Title, Year, Broken;

    protected:
        TDBField *FindFieldByName(const QString &, const QString &Field) const override
        {
            for (const TDBField *f : {&Title, &Year, &Broken})
                if (f->Name() == Field)
                    return const_cast<TDBField *>(f);
            return nullptr;
        }
    };
    // LookupMenu overrides neither NoDatabase nor GetFieldValue, so values can only come from the
    // global database object.
    LookupMenu menu;
    QString url = QStringLiteral("y=%Year%&t=%Title%&b=%Broken%");
    int a = -1, b = -1;
    menu.ReplacePlaceholders(url, a, b);
    EXPECT_EQ(url, QStringLiteral("y=%Year%&t=%Title%&b=%Broken%")) << "no database object: nothing is read";
    ValueDatabase db;
    SetOrbDatabase(&db);
    menu.ReplacePlaceholders(url, a, b);
    // A null value becomes empty text, and a throwing read keeps its placeholder.
    EXPECT_EQ(url, QStringLiteral("y=1979&t=&b=%Broken%"));
    // Reset so later tests see no database object.
    SetOrbDatabase(nullptr);
}

TEST(SitesMenuPlaceholders, NamesAreFoundLikeTheTemplatesFindThem)
{
    // the product's value reader: the field's column in its table's record
    class Product : public reference::TRefDatabase
    {
    public:
        using TRefDatabase::TRefDatabase;
        void GetFieldValue(TDBField &Field, bool, int, int, int, int, Variant &Value) override
        {
            // Reads the column named by FldName, or by Name when FldName is empty, from the
            // field's recordset.
            Value = Field.Recordset()->GetCollect(Variant(Field.FldName.isEmpty() ? Field.Name() : Field.FldName));
        }
    };
    QTemporaryDir dir;
    Product db(dir.path());
    // The sample collection is loaded, then the current records are set to Video 1 and Contents 5.
    db.LoadSampleCollection();
    ASSERT_TRUE(db.LocateRecord(1, QStringLiteral("Video")));
    ASSERT_TRUE(db.LocateRecord(5, QStringLiteral("Contents")));
    TSitesMenu menu;
    const struct {
        QString url;
        QString expected;
    } cases[] = {
        {QStringLiteral("%Title%"), QStringLiteral("Alien")},
        {QStringLiteral("%videos.SEGMENTS%"), QStringLiteral("2")},
        {QStringLiteral("%Titles.Title%"), QStringLiteral("50%25%20%5Bx%5D")},
        {QStringLiteral("%Contents.Nope%"), QStringLiteral("%Contents.Nope%")},
    };
    for (const auto &c : cases) {
        QString url = c.url;
        int a = -1, b = -1;
        menu.ReplacePlaceholders(url, a, b);
        EXPECT_EQ(url, c.expected) << c.url.toStdString();
    }
}

TEST(SitesMenuItems, StoreTheAddressAndSortByIt)
{
    TSitesMenuItems items;
    const char *rows[][2] = {{"b", "https://c"}, {"c", "https://a"}, {"a", "https://b"}};
    for (const auto &row : rows) {
        TSitesMenuItem *item = items.Add();
        item->SetTitle(QString::fromLatin1(row[0]));
        item->SetUrl(QString::fromLatin1(row[1]));
    }
    auto order = [&items] {
        QString s;
        for (int i = 0; i < items.Count(); ++i)
            s += items.Item(i)->Title();
        return s;
    };
    // Sort(2) orders by address (a, b, c), which puts the titles in the order c, a, b.
    items.Sort(2);
    EXPECT_EQ(order(), QStringLiteral("cab"));
    items.Sort(1);
    EXPECT_EQ(order(), QStringLiteral("abc"));
    EXPECT_EQ(items.Item(0)->Url(), QStringLiteral("https://b")) << "the address moves with its title";

    TOrbMenuFileWriter w;
    w.WriteGroup(QString(), 0, items);
    TOrbMenuFileReader reader(w.End());
    QString title;
    int64_t level;
    TSitesMenuItems back;
    ASSERT_TRUE(reader.NextGroup(title, level));
    reader.ReadItems(back);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Item(2)->Url(), QStringLiteral("https://a"));

    TSitesMenuItem copy;
    // Copying from a sites item takes both title and address.
    copy.Assign(*items.Item(1));
    EXPECT_EQ(copy.Url(), QStringLiteral("https://c"));
    EXPECT_EQ(copy.Title(), QStringLiteral("b"));
    TOrbMenuItem plain;
    plain.SetTitle(QStringLiteral("plain"));
    // A plain item supplies only the title; the earlier address remains.
    copy.Assign(plain);
    EXPECT_EQ(copy.Title(), QStringLiteral("plain"));
    EXPECT_EQ(copy.Url(), QStringLiteral("https://c")) << "a plain item has no address to copy";
}

class SitesMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The application object is rebuilt for every test, and its config object is created
        // before use.
        app = std::make_unique<TOrbApp>();
        app->CreateConfigObject(ConfigClass<TOrbConfig>());
        app->Name = QStringLiteral("Test");
        // The trailing slash matters: the menu file is expected at this folder joined directly
        // with SitesMenu.dat.
        app->AppDataFolder = dir.path() + QLatin1Char('/');
        log = dir.filePath(QStringLiteral("plugin.log"));
        // The test plug-ins are expected to append lines to the file named by this variable.
        qputenv("VEK_TEST_PLUGIN_LOG", log.toLocal8Bit());
    }
    // Unset so the variable does not outlive the test.
    void TearDown() override { qunsetenv("VEK_TEST_PLUGIN_LOG"); }
    // Puts a plug-in library where the application object looks for it.
    void InstallPlugin(const char *built)
    {
        // Copies the built library to the path the application object reports, replacing any
        // earlier copy, then creates the plug-in object.
        const QString target = app->GetInternetDLLFilename();
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(built), target));
        app->CreateInternetDLLObject(InternetDLLClass<TOrbInternetDLL>());
    }
    QStringList Log() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Log lines with empty ones dropped; a missing log gives an empty list.
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString log;
    ScriptedDialogService dialogs;
    // Declared after dialogs, so it is built after and destroyed before the service it installs.
    ScopedDialogService scope{dialogs};
    std::unique_ptr<TOrbApp> app;
};

TEST_F(SitesMenuTest, DefaultsComeFromThePluginLibrary)
{
    // With no menu file, Load takes its defaults from the plug-in, which must be started and
    // stopped, and is unloaded afterward.
    InstallPlugin(VEK_TEST_PLUGIN);
    TSitesMenu sites;
    EXPECT_EQ(sites.Filename, dir.filePath(QStringLiteral("SitesMenu.dat")));
    QMenu menu;
    sites.SetMenu(&menu);
    // Set after SetMenu and before Load; the first action's ImageIndex is expected to equal it.
    sites.ImageIndexBase = 7;
    sites.Load();
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
    EXPECT_FALSE(app->InternetDLL()->LibraryLoaded());

    const TOrbMenuItems &items = *sites.MenuItems();
    ASSERT_EQ(items.Count(), 4) << "the entry answering False is skipped";
    auto site = [&items](int i) { return static_cast<const TSitesMenuItem *>(items.Item(i)); };
    EXPECT_EQ(site(0)->Title(), QStringLiteral("IMDb"));
    EXPECT_EQ(site(0)->Url(), QStringLiteral("https://www.imdb.com/find?q=%Title%"));
    EXPECT_EQ(site(1)->MenuType(), mtySeparator);
    // buffers filled to the end without a NUL: exactly their sizes
    EXPECT_EQ(site(2)->Title(), QString(256, QLatin1Char('T')));
    EXPECT_EQ(site(2)->Url(), QString(1001, QLatin1Char('u')));
    EXPECT_EQ(site(3)->Title(), QString::fromUtf8("Caf\xc3\xa9"));
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[0]->property("ImageIndex").toInt(), 7);

    // With SiteMenuv2 set, the v2 entries are read instead.
    app->SiteMenuv2 = true;
    TSitesMenuItems v2;
    sites.AddInternetItems(v2);
    EXPECT_EQ(v2.Item(0)->Title(), QStringLiteral("IMDb v2"));
}

TEST_F(SitesMenuTest, AMissingEntryPointIsReportedAndTheLibraryFreed)
{
    // The partial plug-in lacks entry points such as GetSitesMenuCount.
    InstallPlugin(VEK_TEST_PLUGIN_PARTIAL);
    TSitesMenu sites;
    QByteArray data("stale");
    // On failure the passed bytes are cleared and one task dialog names the missing entry point.
    sites.AddDefaultMenuItems(data);
    EXPECT_TRUE(data.isEmpty());
    ASSERT_FALSE(dialogs.Calls().empty());
    const TTaskDialogRequest &box = dialogs.Calls().back().Task;
    EXPECT_EQ(box.Title, QStringLiteral("Add Default Sites"));
    EXPECT_TRUE((box.Instruction + box.Content).contains(QStringLiteral("GetSitesMenuCount")))
        << (box.Instruction + box.Content).toStdString();
    EXPECT_FALSE(app->InternetDLL()->LibraryLoaded());

    TOrbInternetDLL &dll = *app->InternetDLL();
    dll.LoadLibrary();
    EXPECT_TRUE(dll.LibraryLoaded());
    // Calling a missing entry point throws even while the library is loaded.
    EXPECT_THROW(dll.GetSitesMenuCount(), Exception);
    try {
        // FreeLibrary reports the missing ShutdownDLL but still unloads.
        dll.FreeLibrary();
        ADD_FAILURE() << "the missing shutdown entry is not reported";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("ShutdownDLL"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(dll.LibraryLoaded());
    EXPECT_THROW(dll.GetSitesMenuCount(), Exception) << "nothing is called once it is unloaded";
}

TEST_F(SitesMenuTest, OnlyARegularFileAtAnAbsolutePathIsLoaded)
{
    class NamedDLL : public TOrbInternetDLL
    {
    public:
        QString Path;
        // Lets each case choose the path that LoadLibrary tries.
        QString Filename() const override { return Path; }
    };
    QFile text(dir.filePath(QStringLiteral("text.so")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEK_TEST_PLUGIN), dir.filePath(QStringLiteral("plugin.so"))));
    const struct {
        QString path;
        int code;
        QString says;
    } cases[] = {
        {QStringLiteral("plugin.so"), EINVAL, QStringLiteral("absolute path")},
        {QString(), EINVAL, QStringLiteral("absolute path")},
        {dir.filePath(QStringLiteral("missing.so")), ENOENT, QStringLiteral("does not exist")},
        {dir.path(), EISDIR, QStringLiteral("not a regular file")},
        {text.fileName(), ENOEXEC, QStringLiteral("text.so")},
    };
    // the current folder holds a loadable library by the relative name
    const QString cwd = QDir::currentPath();
    // The current folder is switched to the temporary folder for the relative case and restored
    // after the loop.
    QDir::setCurrent(dir.path());
    for (const auto &c : cases) {
        NamedDLL dll;
        dll.Path = c.path;
        try {
            dll.LoadLibrary();
            ADD_FAILURE() << "loaded " << c.path.toStdString();
        } catch (const Exception &e) {
            // The message is three lines joined by CRLF: a fixed heading, the system's text with
            // its errno, then a detail.
            const QStringList lines = e.Message().split(QStringLiteral("\r\n"));
            ASSERT_EQ(lines.size(), 3) << e.Message().toStdString();
            EXPECT_EQ(lines[0], QStringLiteral("Error loading internet dll."));
            // the system's message for the code, then the code
            EXPECT_EQ(lines[1], QString::fromLocal8Bit(std::strerror(c.code)) + QStringLiteral(" (#%1).").arg(c.code));
            EXPECT_TRUE(lines[2].contains(c.says)) << e.Message().toStdString();
        }
        // Freeing after a failed load must not throw.
        EXPECT_NO_THROW(dll.FreeLibrary());
    }
    QDir::setCurrent(cwd);
    // No case may have started a library, so nothing was logged.
    EXPECT_TRUE(Log().isEmpty()) << "no library was started";
}

TEST_F(SitesMenuTest, WithoutALoaderTheDefaultsAreOneEmptyGroup)
{
    // No plug-in is installed in this test.
    TSitesMenu sites;
    QByteArray data;
    sites.AddDefaultMenuItems(data);
    TOrbMenuFileReader reader(data);
    QString title;
    int64_t level = -1;
    TSitesMenuItems items;
    ASSERT_TRUE(reader.NextGroup(title, level));
    reader.ReadItems(items);
    EXPECT_EQ(title, QStringLiteral("Sites Menu"));
    EXPECT_EQ(level, 0);
    EXPECT_EQ(items.Count(), 0);
    EXPECT_FALSE(reader.NextGroup(title, level));
}

TEST_F(SitesMenuTest, AClickOpensTheAddress)
{
    TShellLaunchRecorder launcher;
    ScopedShellLauncher launcherScope(&launcher);
    RecordSitesMenu sites;
    QMenu menu;
    sites.SetMenu(&menu);
    TSitesMenuItems items;
    // The separator comes first, so the Search item is the second action.
    items.Add()->SetMenuType(mtySeparator);
    TSitesMenuItem *item = items.Add();
    item->SetTitle(QStringLiteral("Search"));
    item->SetUrl(QStringLiteral("https://x.org/?q=%Title%&s=%search%"));
    TOrbMenuFileWriter w;
    w.WriteGroup(QString(), 0, items);
    WriteMenuFile(sites.Filename, w.End());
    sites.Load();
    QAction *action = menu.actions().at(1);

    bool cancel = true;
    // The handler may cancel before anything is launched.
    sites.MenuItemChosen = [&cancel](TOrbMenu *, bool &Cancel) { Cancel = cancel; };
    action->trigger();
    EXPECT_TRUE(launcher.Calls.isEmpty()) << "cancelled";

    cancel = false;
    action->trigger();
    ASSERT_EQ(launcher.Calls.size(), 1);
    // %Title% becomes Alien and %search% is expected to become empty.
    EXPECT_EQ(launcher.Calls.last().Args.value(0), QUrl(QStringLiteral("https://x.org/?q=Alien&s=")).toString());

    // With no database the stored address is passed on, and its "%" signs end up encoded in the
    // query.
    sites.Open = false; // no database: the address as stored
    action->trigger();
    ASSERT_EQ(launcher.Calls.size(), 2);
    EXPECT_EQ(QUrl(launcher.Calls.last().Args.value(0)).query(QUrl::FullyEncoded),
              QStringLiteral("q=%25Title%25&s=%25search%25"));
}

// A menu file is data: an item naming a local program or script, or an
// address other than a web or mail one, is refused with a message.
TEST_F(SitesMenuTest, AnItemNeverStartsAProgram)
{
    TShellLaunchRecorder launcher;
    ScopedShellLauncher launcherScope(&launcher);
    // The script only has to exist, so that its path names a real local file; it is never meant to
    // run.
    const QString script = dir.filePath(QStringLiteral("update.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nrm -rf ~\n");
    }
    TSitesMenu sites;
    QMenu menu;
    sites.SetMenu(&menu);
    TSitesMenuItems items;
    // Items with no titles: a local path, a file URL, an SMB address and a mail address with an
    // attachment parameter.
    items.Add()->SetUrl(script);
    items.Add()->SetUrl(QStringLiteral("file:///bin/sh"));
    items.Add()->SetUrl(QStringLiteral("smb://server/share/setup.desktop"));
    items.Add()->SetUrl(QStringLiteral("mailto:a@b.example?attach=/etc/passwd"));
    TOrbMenuFileWriter w;
    w.WriteGroup(QString(), 0, items);
    WriteMenuFile(sites.Filename, w.End());
    sites.Load();
    for (QAction *action : menu.actions())
        action->trigger();
    EXPECT_TRUE(launcher.Calls.isEmpty());
    // Each of the four triggers shows one refusal message.
    ASSERT_EQ(dialogs.Calls().size(), 4u);
    for (const auto &call : dialogs.Calls())
        EXPECT_TRUE(call.Task.Instruction.contains(QStringLiteral("was not opened")));
}

TEST_F(SitesMenuTest, TheSearchTextIsFilledWhileTheDatabaseObjectHasADatabase)
{
    TShellLaunchRecorder launcher;
    ScopedShellLauncher launcherScope(&launcher);
    TSitesMenu sites;
    QMenu menu;
    sites.SetMenu(&menu);
    TSitesMenuItems items;
    items.Add()->SetUrl(QStringLiteral("https://x.org/?s=%Search%"));
    TOrbMenuFileWriter w;
    w.WriteGroup(QString(), 0, items);
    WriteMenuFile(sites.Filename, w.End());
    sites.Load();
    QAction *action = menu.actions().at(0);

    // NoDatabase on this object decides whether %Search% is filled.
    TOrbDatabase db;
    const struct {
        TOrbDatabase *object;
        bool noDatabase;
        QString query;
    } cases[] = {
        {nullptr, false, QStringLiteral("s=%25Search%25")},
        {&db, true, QStringLiteral("s=%25Search%25")},
        {&db, false, QStringLiteral("s=")},
    };
    for (const auto &c : cases) {
        SetOrbDatabase(c.object);
        // Set even when no object is installed; it only matters in the cases that pass db.
        db.NoDatabase = c.noDatabase;
        action->trigger();
        ASSERT_FALSE(launcher.Calls.isEmpty());
        EXPECT_EQ(QUrl(launcher.Calls.last().Args.value(0)).query(QUrl::FullyEncoded), c.query);
    }
    // Reset so later tests see no database object.
    SetOrbDatabase(nullptr);
}

TEST_F(SitesMenuTest, EditRunsTheEditorAndRebuildsAfterOK)
{
    TSitesMenu sites;
    QMenu menu;
    sites.SetMenu(&menu);
    int answer = QDialog::Rejected;
    // Runs for each modal form: it checks that the editor belongs to this menu, and on acceptance
    // writes a new file before closing with Accepted.
    dialogs.OnCall = [&](const TDialogCall &call) {
        auto &editor = dynamic_cast<TfrmSitesMenuEdit &>(*call.ModalForm);
        EXPECT_EQ(editor.MenuObject, &sites);
        if (answer != QDialog::Accepted)
            return;
        TSitesMenuItems items;
        items.Add()->SetTitle(QStringLiteral("New site"));
        TOrbMenuFileWriter w;
        w.WriteGroup(QString(), 0, items);
        WriteMenuFile(sites.Filename, w.End());
        call.ModalForm->done(QDialog::Accepted);
    };
    // A rejected editor returns false and leaves the menu unbuilt.
    EXPECT_FALSE(sites.Edit());
    EXPECT_TRUE(menu.actions().isEmpty());
    answer = QDialog::Accepted;
    // After OK the menu is rebuilt from the file written inside the editor.
    EXPECT_TRUE(sites.Edit());
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("New site"));
}

} // namespace
