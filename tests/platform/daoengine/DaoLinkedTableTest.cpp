// Linked tables: a TableDef with Connect ";DATABASE=path" and
// SourceTableName, on each storage, linked to a database of each storage
// (and to a Jet file the engine only reads): read and written through the
// link by SQL and by dynasets, inside this database's transactions, kept in
// the database (a Jet file's MSysObjects row of Type 6), re-read by
// RefreshLink; what Jet refuses on a link stays refused.
#include "DaoJetTestFiles.h"
#include "DaoStorageCases.h"
#include "support/RealTestData.h"

#include <QDir>
#include <QFile>


namespace {

#define EXPECT_OK(call) EXPECT_EQ(S_OK, (call))

using Storages = std::tuple<StorageKind, StorageKind>;  // this database's, the linked one's

class DaoLinkedTable : public DaoStoragePairTest
{
protected:
    // The linked database: Studios and Films (FilmID AutoNumber, a relation
    // from Studios), two films.
    QString MakeOther(const QString &name)
    {
        const QString path = NewDatabase(name, Other());
        auto db = OpenExclusive(path);
        for (const char *sql : {
                 "CREATE TABLE Studios (StudioID LONG CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(50))",
                 "CREATE TABLE Films (FilmID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Title TEXT(50) NOT NULL, "
                 "StudioID LONG, CONSTRAINT ByTitle UNIQUE (Title), "
                 "CONSTRAINT FilmStudio FOREIGN KEY (StudioID) REFERENCES Studios)",
                 "INSERT INTO Studios VALUES (1, 'Ealing')",
                 "INSERT INTO Films (Title, StudioID) VALUES ('Whisky Galore!', 1)",
                 "INSERT INTO Films (Title, StudioID) VALUES ('The Lavender Hill Mob', 1)",
             })
            EXPECT_EQ(Run(db.get(), QString::fromUtf8(sql)), QStringLiteral("= ok")) << sql;
        EXPECT_OK(db->Close());
        return path;
    }
    QString Titles(IDaoDatabase *db, const char *table = "Linked")
    {
        return Run(db, QStringLiteral("SELECT Title FROM %1 ORDER BY FilmID").arg(QLatin1String(table)));
    }
};

TEST_P(DaoLinkedTable, ReadAndWrittenThroughTheLinkAndKeptInTheDatabase)
{
    const QString other = MakeOther(QStringLiteral("other.mdb"));
    const QString path = NewDatabase(QStringLiteral("local.mdb"), Local());
    const QString connect = QStringLiteral(";DATABASE=") + other;
    {
        auto db = OpenExclusive(path);
        ASSERT_OK(Link(db.get(), QStringLiteral("Linked"), QStringLiteral("Films"), connect));
        EXPECT_TRUE(IsJetError(FEngine.get(), Link(db.get(), QStringLiteral("linked"), QStringLiteral("Films"), connect),
                               3010));
        auto def = TableDefOf(db.get(), QStringLiteral("Linked"));
        int32_t attributes = 0;
        QString source, con;
        ASSERT_OK(def->get_Attributes(&attributes));
        ASSERT_OK(def->get_SourceTableName(&source));
        ASSERT_OK(def->get_Connect(&con));
        EXPECT_EQ(attributes & dao::dbAttachedTable, dao::dbAttachedTable);
        EXPECT_EQ(source, QStringLiteral("Films"));
        EXPECT_EQ(con, connect);
        // Its design is the other table's.
        EXPECT_EQ(Run(db.get(), QStringLiteral("FIELDS Linked")), QStringLiteral("= FilmID Long ; Title Text(50) ; StudioID Long"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("INDEXES Linked")),
                  QStringLiteral("= ByTitle(+Title) U ; FilmStudio(+StudioID) F ; PrimaryKey(+FilmID) PU"));

        // SQL, with a table of this database beside it.
        const std::pair<const char *, const char *> sql[] = {
            {"SELECT Title FROM Linked WHERE FilmID = 2", "= Text \"The Lavender Hill Mob\""},
            {"CREATE TABLE Seen (FilmID LONG, Times LONG)", "= ok"},
            {"INSERT INTO Seen VALUES (2, 3)", "= ok"},
            {"SELECT L.Title, S.Times FROM Linked AS L INNER JOIN Seen AS S ON L.FilmID = S.FilmID", "= Text \"The Lavender Hill Mob\" | Long 3"},
            {"INSERT INTO Linked (Title, StudioID) VALUES ('Passport to Pimlico', 1)", "= ok"},
            {"UPDATE Linked SET Title = 'Whisky Galore' WHERE FilmID = 1", "= ok"},
            {"SELECT FilmID, Title FROM Linked WHERE Title LIKE 'p*'", "= Long 3 | Text \"Passport to Pimlico\""},
            // The other database's rules, keys and relations hold.
            {"INSERT INTO Linked (Title, StudioID) VALUES ('Passport to Pimlico', 1)", "-- ERROR: 3022"},
            {"INSERT INTO Linked (Title, StudioID) VALUES ('Orphan', 7)", "-- ERROR: 3201"},
            {"INSERT INTO Linked (Title, StudioID) VALUES ('A title far longer than the fifty characters it may hold', 1)",
             "-- ERROR: 3163"},
            // Its design is the other database's to change.
            {"ALTER TABLE Linked ADD COLUMN Rating LONG", "-- ERROR: 3611"},
            {"CREATE INDEX ByStudio ON Linked (StudioID)", "-- ERROR: 3611"},
            {"DELETE FROM Linked WHERE FilmID = 3", "= ok"},
        };
        for (const auto &[statement, expected] : sql)
            EXPECT_EQ(Run(db.get(), QString::fromUtf8(statement)), QString::fromUtf8(expected)) << statement;

        // A dynaset (the default), never a table-type recordset.
        IDaoRecordset *r = nullptr;
        EXPECT_JET_ERROR(FEngine.get(),
                         db->OpenRecordset(QStringLiteral("Linked"), Variant(int32_t(dao::dbOpenTable)), OmittedParam(), &r), 3219);
        auto rs = Open(db.get(), QStringLiteral("Linked"), 0);
        ASSERT_TRUE(rs);
        int16_t type = 0;
        ASSERT_OK(rs->get_Type(&type));
        EXPECT_EQ(type, dao::dbOpenDynaset);
        EXPECT_JET_ERROR(FEngine.get(), Seek(rs.get(), "=", {Variant(int32_t(1))}), 3251);
        ASSERT_OK(rs->AddNew());
        EXPECT_EQ(Get(rs.get(), "FilmID"), Variant(int32_t(4)));  // the number it gets there
        ASSERT_OK(rs->SetCollect(Variant("Title"), Variant("The Man in the White Suit")));
        ASSERT_OK(rs->SetCollect(Variant("StudioID"), Variant(int32_t(1))));
        ASSERT_OK(rs->Update());
        ASSERT_OK(rs->MoveFirst());
        ASSERT_OK(rs->Edit());
        ASSERT_OK(rs->SetCollect(Variant("Title"), Variant("Whisky Galore!")));
        ASSERT_OK(rs->Update());
        // Its design stays while it is open.
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("DROP TABLE Linked"), OmittedParam()), 3211);
        rs.reset();

        // This database's transactions take the other's changes along.
        ASSERT_OK(db->BeginTrans());
        EXPECT_EQ(Run(db.get(), QStringLiteral("DELETE FROM Linked WHERE FilmID = 4")), QStringLiteral("= ok"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Seen VALUES (1, 1)")), QStringLiteral("= ok"));
        ASSERT_OK(db->Rollback());
        ASSERT_OK(db->BeginTrans());
        EXPECT_EQ(Run(db.get(), QStringLiteral("UPDATE Linked SET StudioID = Null WHERE FilmID = 4")), QStringLiteral("= ok"));
        ASSERT_OK(db->CommitTrans(0));
        EXPECT_EQ(Titles(db.get()),
                  QStringLiteral("= Text \"Whisky Galore!\" ; Text \"The Lavender Hill Mob\" ; Text \"The Man in the White Suit\""));
        ASSERT_OK(db->Close());
    }
    // The link is kept in the database; the rows were written in the other.
    {
        auto db = OpenExclusive(path);
        EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Linked ; Seen"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT count(*) FROM Linked WHERE StudioID IS NULL")), QStringLiteral("= Long 1"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Type, ForeignName FROM MSysObjects WHERE Name = 'Linked'")),
                  QStringLiteral("= Integer 6 | Text \"Films\""));
        // Dropping the link leaves the table it stood for.
        EXPECT_EQ(Run(db.get(), QStringLiteral("DROP TABLE Linked")), QStringLiteral("= ok"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Seen"));
        ASSERT_OK(Link(db.get(), QStringLiteral("Again"), QStringLiteral("Films"), connect));
        ASSERT_OK(db->Close());
    }
    {
        auto db = OpenExclusive(other);
        EXPECT_EQ(Titles(db.get(), "Films"),
                  QStringLiteral("= Text \"Whisky Galore!\" ; Text \"The Lavender Hill Mob\" ; Text \"The Man in the White Suit\""));
        ASSERT_OK(db->Close());
    }
    if (Local() == StorageKind::Jet) {
        ExpectJetFileSound(path);
        // Opened read-only (read into a private copy), the file lists its
        // link too, and it reads through.
        {
            IDaoDatabase *d = nullptr;
            ASSERT_EQ(S_OK, FEngine->OpenDatabase(path, Variant(false), Variant(true), OmittedParam(), &d));
            auto db = ComPtr<IDaoDatabase>::adopt(d);
            EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Again ; Seen"));
            EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT count(*) FROM Again")), QStringLiteral("= Long 3"));
            ASSERT_OK(db->Close());
        }
        if (!vektest::MdbReaderMissing()) {
            EXPECT_EQ(MdbReaderTables(path).toStdString(), "Seen(FilmID,Times) 1");
        }
        const QString objects = MdbTool(QStringLiteral("mdb-export"), {path, QStringLiteral("MSysObjects")});
        if (objects == QLatin1String("missing"))
            GTEST_SKIP() << "mdbtools are not installed";
        // Jet keeps a link as a row of Type 6 naming the file and its table.
        const QString row = objects.section(QStringLiteral("\"Again\""), 0, 0).section(QLatin1Char('\n'), -1)
                            + QStringLiteral("\"Again\"") + objects.section(QStringLiteral("\"Again\""), 1).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(row.contains(QStringLiteral("\"%1\"").arg(other))) << row.toStdString();
        EXPECT_TRUE(row.contains(QLatin1String("\"Films\""))) << row.toStdString();
        EXPECT_TRUE(row.contains(QLatin1String(",6,"))) << row.toStdString();
        EXPECT_EQ(MdbTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path}).trimmed(), QStringLiteral("Seen"));
    }
}

// RefreshLink reads the other table's design again, from the file the link
// names now; a link to a file that is gone is listed, and reports why it
// cannot be read until it is linked again.
TEST_P(DaoLinkedTable, RefreshLinkReadsTheDesignAgain)
{
    const QString first = MakeOther(QStringLiteral("first.mdb"));
    const QString second = MakeOther(QStringLiteral("second.mdb"));
    {
        auto db = OpenExclusive(second);
        EXPECT_EQ(Run(db.get(), QStringLiteral("ALTER TABLE Films ADD COLUMN Rating BYTE")), QStringLiteral("= ok"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("UPDATE Films SET Rating = 9")), QStringLiteral("= ok"));
        ASSERT_OK(db->Close());
    }
    const QString path = NewDatabase(QStringLiteral("local.mdb"), Local());
    auto db = OpenExclusive(path);
    EXPECT_TRUE(IsJetError(FEngine.get(), Link(db.get(), QStringLiteral("Linked"), QStringLiteral("Films"),
                                               QStringLiteral(";DATABASE=") + Path(QStringLiteral("missing.mdb"))),
                           3024));
    EXPECT_TRUE(IsJetError(FEngine.get(),
                           Link(db.get(), QStringLiteral("Linked"), QStringLiteral("Nothing"), QStringLiteral(";DATABASE=") + first),
                           3011));
    EXPECT_TRUE(IsJetError(FEngine.get(),
                           Link(db.get(), QStringLiteral("Linked"), QStringLiteral("Films"), QStringLiteral("dBASE IV;DATABASE=") + first),
                           3170));
    // A relative path is taken from this database's folder.
    ASSERT_OK(Link(db.get(), QStringLiteral("Linked"), QStringLiteral("Films"), QStringLiteral(";DATABASE=first.mdb")));
    EXPECT_EQ(Run(db.get(), QStringLiteral("FIELDS Linked")), QStringLiteral("= FilmID Long ; Title Text(50) ; StudioID Long"));
    auto def = TableDefOf(db.get(), QStringLiteral("Linked"));
    ASSERT_OK(def->put_Connect(QStringLiteral(";DATABASE=second.mdb")));
    ASSERT_OK(def->RefreshLink());
    EXPECT_EQ(Run(db.get(), QStringLiteral("FIELDS Linked")),
              QStringLiteral("= FilmID Long ; Title Text(50) ; StudioID Long ; Rating Byte"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT max(Rating) FROM Linked")), QStringLiteral("= Byte 9"));
    ASSERT_OK(db->Close());

    // The file is gone: the link stays, and says so.
    ASSERT_TRUE(QFile::rename(second, Path(QStringLiteral("moved.mdb"))));
    db = OpenExclusive(path);
    EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Linked"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT * FROM Linked")), QStringLiteral("-- ERROR: 3024"));
    IDaoRecordset *r = nullptr;
    EXPECT_JET_ERROR(FEngine.get(), db->OpenRecordset(QStringLiteral("Linked"), OmittedParam(), OmittedParam(), &r), 3024);
    def = TableDefOf(db.get(), QStringLiteral("Linked"));
    ASSERT_OK(def->put_Connect(QStringLiteral(";DATABASE=moved.mdb")));
    ASSERT_OK(def->RefreshLink());
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT count(*) FROM Linked")), QStringLiteral("= Long 2"));
    // A link made in a transaction goes with its rollback.
    ASSERT_OK(db->BeginTrans());
    ASSERT_OK(Link(db.get(), QStringLiteral("Passing"), QStringLiteral("Studios"), QStringLiteral(";DATABASE=first.mdb")));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Name FROM Passing")), QStringLiteral("= Text \"Ealing\""));
    ASSERT_OK(db->Rollback());
    EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Linked"));
    // A table that is no link has none to refresh.
    EXPECT_EQ(Run(db.get(), QStringLiteral("CREATE TABLE Own (A LONG)")), QStringLiteral("= ok"));
    EXPECT_JET_ERROR(FEngine.get(), TableDefOf(db.get(), QStringLiteral("Own"))->RefreshLink(), 3219);
    // A link renamed keeps its table.
    ASSERT_OK(TableDefOf(db.get(), QStringLiteral("Linked"))->put_Name(QStringLiteral("Renamed")));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT count(*) FROM Renamed")), QStringLiteral("= Long 2"));
    ASSERT_OK(db->Close());
    db = OpenExclusive(path);
    EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Own ; Renamed"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Rating FROM Renamed WHERE FilmID = 1")), QStringLiteral("= Byte 9"));
    ASSERT_OK(db->Close());
    if (Local() == StorageKind::Jet)
        ExpectJetFileSound(path);
}

// A database opened for a link opens the links of its own: links that lead
// back to a database on the way, and a chain of links from file to file
// longer than 16, are refused (3078) where they would open without end;
// two databases that link each other's tables both read, whichever is
// opened, as the importers open their sources (shared and read-only,
// exclusive and read-only) or for writing.
TEST_P(DaoLinkedTable, LinksThatLeadBackOrOnWithoutEndAreNotFollowed)
{
    // A database of one table, Films, of two films.
    auto films = [&](const QString &name) {
        const QString path = NewDatabase(name, Other());
        auto db = OpenExclusive(path);
        for (const char *sql : {"CREATE TABLE Films (FilmID COUNTER, Title TEXT(50))",
                                "INSERT INTO Films (Title) VALUES ('Whisky Galore!')",
                                "INSERT INTO Films (Title) VALUES ('The Lavender Hill Mob')"})
            EXPECT_EQ(Run(db.get(), QString::fromUtf8(sql)), QStringLiteral("= ok")) << sql;
        EXPECT_OK(db->Close());
        return path;
    };
    // Links that name a database whose table is not linked yet (a link is
    // checked when it is made), made into links after.
    auto relink = [&](const QString &path, const QString &to) {
        auto db = OpenExclusive(path);
        EXPECT_EQ(Run(db.get(), QStringLiteral("DROP TABLE Films")), QStringLiteral("= ok"));
        EXPECT_OK(Link(db.get(), QStringLiteral("Films"), QStringLiteral("Films"), QStringLiteral(";DATABASE=") + to));
        EXPECT_OK(db->Close());
    };
    // Mutual: local's Theirs is other's Films, other's Back local's Own.
    const QString other = MakeOther(QStringLiteral("other.mdb"));
    const QString local = NewDatabase(QStringLiteral("local.mdb"), Local());
    {
        auto db = OpenExclusive(local);
        EXPECT_EQ(Run(db.get(), QStringLiteral("CREATE TABLE Own (N LONG)")), QStringLiteral("= ok"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Own VALUES (7)")), QStringLiteral("= ok"));
        EXPECT_OK(Link(db.get(), QStringLiteral("Theirs"), QStringLiteral("Films"), QStringLiteral(";DATABASE=") + other));
        EXPECT_OK(db->Close());
        db = OpenExclusive(other);
        EXPECT_OK(Link(db.get(), QStringLiteral("Back"), QStringLiteral("Own"), QStringLiteral(";DATABASE=") + local));
        EXPECT_OK(db->Close());
    }
    // A circle: one's Films is two's, two's one's; a table linked to itself.
    const QString one = films(QStringLiteral("one.mdb")), two = films(QStringLiteral("two.mdb"));
    const QString self = films(QStringLiteral("self.mdb"));
    const QString spare = films(QStringLiteral("spare.mdb"));
    relink(one, two);
    ASSERT_TRUE(QFile::rename(one, one + QStringLiteral(".kept")));
    ASSERT_TRUE(QFile::copy(spare, one));
    relink(two, one);
    ASSERT_TRUE(QFile::remove(one));
    ASSERT_TRUE(QFile::rename(one + QStringLiteral(".kept"), one));
    relink(spare, self);
    ASSERT_TRUE(QFile::remove(self));
    ASSERT_TRUE(QFile::rename(spare, self));
    // A chain: chain0's Films is chain1's, ... chain17's its own.
    QStringList chain;
    for (int i = 0; i <= 17; ++i)
        chain << films(QStringLiteral("chain%1.mdb").arg(i));
    for (int i = 0; i < 17; ++i)
        relink(chain[i], chain[i + 1]);

    const QString titles = QStringLiteral("= Text \"Whisky Galore!\" ; Text \"The Lavender Hill Mob\"");
    const struct {
        QString path;
        const char *sql;
        QString shows;
    } cases[] = {
        {local, "SELECT Title FROM Theirs ORDER BY FilmID", titles},
        {other, "SELECT N FROM Back", QStringLiteral("= Long 7")},
        {one, "SELECT Title FROM Films", QStringLiteral("-- ERROR: 3078")},
        {self, "SELECT Title FROM Films", QStringLiteral("-- ERROR: 3078")},
        {chain[0], "SELECT Title FROM Films", QStringLiteral("-- ERROR: 3078")},
        {chain[1], "SELECT Title FROM Films ORDER BY FilmID", titles},
    };
    for (const auto &c : cases) {
        for (const bool exclusive : {false, true}) {
            for (const bool readOnly : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.path).arg(exclusive).arg(readOnly).toStdString());
                IDaoDatabase *d = nullptr;
                ASSERT_OK(FEngine->OpenDatabase(c.path, Variant(exclusive), Variant(readOnly), OmittedParam(), &d));
                auto db = ComPtr<IDaoDatabase>::adopt(d);
                EXPECT_EQ(Run(db.get(), QString::fromLatin1(c.sql)), c.shows);
                EXPECT_OK(db->Close());
            }
        }
    }
}

INSTANTIATE_STORAGE_PAIRS(DaoLinkedTable);

class DaoLinkedReadOnly : public DaoStorageTest
{
};

// A Jet file the engine only reads (another program's, in Jet 3's format):
// read through the link, every write refused.
TEST_P(DaoLinkedReadOnly, AFileTheEngineOnlyReadsIsReadThroughTheLink)
{
    VEK_REQUIRE_REAL_TESTDATA(QStringLiteral("jet-mdb/jackcess_testV1997.mdb"));
    const QString real = vektest::RealTestDataPath(QStringLiteral("jet-mdb/jackcess_testV1997.mdb"));
    const QString path = NewDatabase(QStringLiteral("local.mdb"));
    auto db = OpenExclusive(path);
    ASSERT_OK(Link(db.get(), QStringLiteral("Real"), QStringLiteral("Table1"), QStringLiteral(";DATABASE=") + real));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT A, C FROM Real ORDER BY A")),
              QStringLiteral("= Text \"a\" | Byte 0 ; Text \"abcdefg\" | Byte 2"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("UPDATE Real SET C = 1")), QStringLiteral("-- ERROR: 3027"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Real (A) VALUES ('x')")), QStringLiteral("-- ERROR: 3027"));
    ASSERT_OK(db->Close());
    if (GetParam() == StorageKind::Jet)
        ExpectJetFileSound(path);
}

INSTANTIATE_BOTH_STORAGES(DaoLinkedReadOnly);

}  // namespace
