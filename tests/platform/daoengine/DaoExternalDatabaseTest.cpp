// Jet SQL's IN clause naming another database file, on each storage and
// into each storage: FROM ... IN 'path' (also IN '' [;DATABASE=path]),
// INSERT INTO t IN 'path', SELECT ... INTO t IN 'path'; the other
// database's keys and relations hold, and its changes go with this
// database's transaction.
#include "DaoJetTestFiles.h"
#include "DaoStorageCases.h"


namespace {

class DaoExternalDatabase : public DaoStoragePairTest
{
};

TEST_P(DaoExternalDatabase, StatementsReachTheDatabaseInNames)
{
    const QString other = NewDatabase(QStringLiteral("other.mdb"), Other());
    {
        auto db = OpenExclusive(other);
        for (const char *sql : {
                 "CREATE TABLE Studios (StudioID LONG CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(50))",
                 "CREATE TABLE Films (FilmID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Title TEXT(50), StudioID LONG, "
                 "CONSTRAINT ByTitle UNIQUE (Title), CONSTRAINT FilmStudio FOREIGN KEY (StudioID) REFERENCES Studios)",
                 "INSERT INTO Studios VALUES (1, 'Ealing')",
                 "INSERT INTO Films (Title, StudioID) VALUES ('Whisky Galore!', 1)",
             })
            ASSERT_EQ(Run(db.get(), QString::fromUtf8(sql)), QStringLiteral("= ok")) << sql;
        ASSERT_OK(db->Close());
    }
    const QString path = NewDatabase(QStringLiteral("local.mdb"), Local());
    {
        auto db = OpenExclusive(path);
        const std::pair<const char *, const char *> cases[] = {
            {"CREATE TABLE Wanted (Title TEXT(50))", "= ok"},
            {"INSERT INTO Wanted VALUES ('The Titfield Thunderbolt')", "= ok"},
            {"INSERT INTO Wanted VALUES ('The Cruel Sea')", "= ok"},
            {"SELECT Title FROM Films IN '%1'", "= Text \"Whisky Galore!\""},
            {"SELECT count(*) FROM Films IN '' [;DATABASE=%1]", "= Long 1"},
            {"SELECT F.Title, S.Name FROM Films AS F INNER JOIN Studios AS S ON F.StudioID = S.StudioID IN '%1'",
             "= Text \"Whisky Galore!\" | Text \"Ealing\""},
            // A relative path is taken from this database's folder.
            {"SELECT count(*) FROM Films IN 'other.mdb' WHERE StudioID = 1", "= Long 1"},
            {"INSERT INTO Films IN '%1' (Title, StudioID) VALUES ('Passport to Pimlico', 1)", "= ok"},
            {"INSERT INTO Films IN '%1' (Title, StudioID) SELECT Title, 1 FROM Wanted", "= ok"},
            {"UPDATE Films IN '%1' SET StudioID = Null WHERE Title = 'The Cruel Sea'", "= ok"},
            {"SELECT FilmID, Title FROM Films IN '%1' WHERE StudioID IS NULL", "= Long 4 | Text \"The Cruel Sea\""},
            // Its keys and relations hold.
            {"INSERT INTO Films IN '%1' (Title, StudioID) VALUES ('Passport to Pimlico', 1)", "-- ERROR: 3022"},
            {"INSERT INTO Films IN '%1' (Title, StudioID) VALUES ('Orphan', 9)", "-- ERROR: 3201"},
            {"DELETE FROM Studios IN '%1'", "-- ERROR: 3200"},
            // A make-table query into it.
            {"SELECT Title INTO Archive IN '%1' FROM Wanted", "= ok"},
            {"SELECT Title INTO Archive IN '%1' FROM Wanted", "-- ERROR: 3010"},
            {"SELECT Title FROM Archive IN '%1' ORDER BY Title", "= Text \"The Cruel Sea\" ; Text \"The Titfield Thunderbolt\""},
            // What cannot be reached.
            {"SELECT * FROM Nothing IN '%1'", "-- ERROR: 3078"},
            {"INSERT INTO Nothing IN '%1' (A) VALUES (1)", "-- ERROR: 3192"},
            {"SELECT * FROM Films IN '%1.missing'", "-- ERROR: 3024"},
            {"SELECT * FROM Films IN '%1' 'dBASE IV;'", "-- ERROR: 3170"},
            // A rolled-back transaction takes its rows and its table back.
            {"BEGIN", "= ok"},
            {"INSERT INTO Films IN '%1' (Title, StudioID) VALUES ('Lost', 1)", "= ok"},
            {"SELECT Title INTO Gone IN '%1' FROM Wanted", "= ok"},
            {"SELECT count(*) FROM Gone IN '%1'", "= Long 2"},
            {"ROLLBACK", "= ok"},
            {"SELECT count(*) FROM Gone IN '%1'", "-- ERROR: 3078"},
            {"SELECT count(*) FROM Films IN '%1' WHERE Title = 'Lost'", "= Long 0"},
            // A failed make-table query leaves no table there (Jet's 11 for
            // the division by zero).
            {"SELECT Title, 1 / 0 AS Boom INTO Failed IN '%1' FROM Wanted", "-- ERROR: 11"},
            {"SELECT count(*) FROM Failed IN '%1'", "-- ERROR: 3078"},
        };
        for (const auto &[statement, expected] : cases)
            EXPECT_EQ(Run(db.get(), QString::fromUtf8(statement).replace(QLatin1String("%1"), other)),
                      QString::fromUtf8(expected))
                << statement;
        EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Wanted"));
        ASSERT_OK(db->Close());
    }
    auto db = OpenExclusive(other);
    EXPECT_EQ(Run(db.get(), QStringLiteral("TABLES")), QStringLiteral("= Archive ; Films ; Studios"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT count(*) FROM Films")), QStringLiteral("= Long 4"));
    ASSERT_OK(db->Close());
    if (Other() == StorageKind::Jet) {
        ExpectJetFileSound(other);
        if (!vektest::MdbReaderMissing()) {
            EXPECT_EQ(MdbReaderTables(other).toStdString(),
                      "Archive(Title) 2; Films(FilmID,Title,StudioID) 4; Studios(StudioID,Name) 1");
        }
        const QString archive = MdbTool(QStringLiteral("mdb-export"), {other, QStringLiteral("Archive")});
        if (archive == QLatin1String("missing"))
            GTEST_SKIP() << "mdbtools are not installed";
        EXPECT_EQ(archive.toStdString(), "Title\n\"The Titfield Thunderbolt\"\n\"The Cruel Sea\"\n");
    }
}

INSTANTIATE_STORAGE_PAIRS(DaoExternalDatabase);

}  // namespace
