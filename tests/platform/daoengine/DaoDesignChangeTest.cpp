// Changes of a table's design after it was made, on both storages: Jet
// SQL's ALTER TABLE and constraints (the cases of
// testdata/jetsql/engine/design.txt), and the DAO objects' Fields.Delete and
// Name properties; what DAO refuses stays refused. A Jet file stays sound
// and readable by mdbtools after each change.
#include "DaoJetTestFiles.h"
#include "DaoStorageCases.h"

#include <QRegularExpression>

#include <functional>

namespace {

class DaoDesignChange : public DaoStorageTest
{
};

// The case file on a database of each storage; the design it leaves comes
// back when the file opens again.
TEST_P(DaoDesignChange, CaseFile)
{
    const QString path = NewDatabase(QStringLiteral("design.mdb"));
    QString design;
    {
        auto db = OpenExclusive(path);
        ASSERT_TRUE(db);
        RunCaseFile(db.get(), QStringLiteral(VEK_TESTDATA_DIR "/jetsql/engine/design.txt"));
        design = Design(db.get());
        ASSERT_OK(db->Close());
    }
    auto db = OpenExclusive(path);
    EXPECT_EQ(Design(db.get()).toStdString(), design.toStdString());
    ASSERT_OK(db->Close());
    if (GetParam() != StorageKind::Jet)
        return;
    ExpectJetFileSound(path);
    if (!vektest::MdbReaderMissing()) {
        EXPECT_EQ(MdbReaderTables(path).toStdString(),
                  "Awards(AwardID,FilmID,Name,StudioID) 0; Films(FilmID,Title,Year,Notes) 4; Loose(A,Code) 0; "
                  "Remakes(RemakeID,StudioID) 0; Studios(StudioID,Name,Country) 3");
    }
    const QString schema = MdbTool(QStringLiteral("mdb-schema"), {path});
    if (schema == QLatin1String("missing"))
        GTEST_SKIP() << "mdbtools are not installed";
    EXPECT_FALSE(schema.startsWith(QLatin1String("failed"))) << schema.toStdString();
    EXPECT_TRUE(schema.contains(QLatin1String("[Notes]"))) << schema.toStdString();
    const QString films = MdbTool(QStringLiteral("mdb-export"), {path, QStringLiteral("Films")});
    EXPECT_TRUE(films.startsWith(QLatin1String("FilmID,Title,Year,Notes\n"))) << films.toStdString();
    EXPECT_TRUE(films.contains(QLatin1String("1,\"Kind Hearts and Coronets\",1949,\"dark\""))) << films.toStdString();
}

// Fields.Delete and the Name properties of a field and an index change the
// table as ALTER TABLE does; what DAO refuses stays refused: a field of an
// index (3280) or a relation (3303), a name taken (3367), and any change of
// the design of a table that has an open recordset (3211).
TEST_P(DaoDesignChange, FieldsAndIndexesChangeThroughTheirObjects)
{
    const QString path = NewDatabase(QStringLiteral("objects.mdb"));
    auto db = OpenExclusive(path);
    ASSERT_TRUE(db);
    for (const char *sql : {
             "CREATE TABLE Studios (StudioID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(50))",
             "CREATE TABLE Films (FilmID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Title TEXT(100), StudioID LONG, "
             "Notes MEMO, CONSTRAINT ByTitle UNIQUE (Title), CONSTRAINT FilmStudio FOREIGN KEY (StudioID) REFERENCES Studios)",
             "CREATE TABLE Loose (A LONG, B TEXT(10))",
             "INSERT INTO Studios (Name) VALUES ('Ealing')",
             "INSERT INTO Films (Title, StudioID, Notes) VALUES ('Passport to Pimlico', 1, 'Burgundy')",
         })
        ASSERT_EQ(Run(db.get(), QString::fromUtf8(sql)), QStringLiteral("= ok")) << sql;
    auto fields = FieldsOf(db.get(), QStringLiteral("Films"));
    auto indexes = IndexesOf(db.get(), QStringLiteral("Films"));
    ASSERT_TRUE(fields && indexes);
    auto field = [&](const char *name) {
        IDaoField *f = nullptr;
        EXPECT_EQ(S_OK, fields->get_Item(Variant(name), &f));
        return ComPtr<IDaoField>::adopt(f);
    };
    auto index = [&](const char *name) {
        IDaoIndex *i = nullptr;
        EXPECT_EQ(S_OK, indexes->get_Item(Variant(name), &i));
        return ComPtr<IDaoIndex>::adopt(i);
    };

    // Refusals first: nothing changes.
    struct Refusal {
        const char *what;
        std::function<HRESULT()> call;
        int number;
    } refusals[] = {
        {"delete a field of the primary key", [&] { return fields->Delete(QStringLiteral("FilmID")); }, 3280},
        {"delete a field of a unique index", [&] { return fields->Delete(QStringLiteral("Title")); }, 3280},
        {"delete a field of a relation", [&] { return fields->Delete(QStringLiteral("StudioID")); }, 3303},
        {"delete a field that is not there", [&] { return fields->Delete(QStringLiteral("Runtime")); }, 3265},
        {"rename a field to a name taken", [&] { return field("Notes")->put_Name(QStringLiteral("title")); }, 3367},
        {"rename an index to a name taken", [&] { return index("ByTitle")->put_Name(QStringLiteral("PrimaryKey")); }, 3367},
        {"rename a relation's index", [&] { return index("FilmStudio")->put_Name(QStringLiteral("Other")); }, 3219},
    };
    for (const Refusal &r : refusals)
        EXPECT_TRUE(IsJetError(FEngine.get(), r.call(), r.number)) << r.what;
    EXPECT_EQ(Run(db.get(), QStringLiteral("FIELDS Films")),
              QStringLiteral("= FilmID Long ; Title Text(100) ; StudioID Long ; Notes Memo"));

    ASSERT_OK(fields->Delete(QStringLiteral("Notes")));
    ASSERT_OK(field("Title")->put_Name(QStringLiteral("Heading")));
    ASSERT_OK(field("StudioID")->put_Name(QStringLiteral("Studio")));
    ASSERT_OK(index("ByTitle")->put_Name(QStringLiteral("ByHeading")));
    ASSERT_OK(index("PrimaryKey")->put_Name(QStringLiteral("Key")));
    const std::pair<const char *, const char *> after[] = {
        {"FIELDS Films", "= FilmID Long ; Heading Text(100) ; Studio Long"},
        {"INDEXES Films", "= ByHeading(+Heading) U ; FilmStudio(+Studio) F ; Key(+FilmID) PU"},
        {"RELATIONS", "= FilmStudio Studios(StudioID) Films(Studio) 0"},
        {"SELECT Heading, Studio FROM Films", "= Text \"Passport to Pimlico\" | Long 1"},
        // The relation and the index hold under the new names.
        {"INSERT INTO Films (Heading, Studio) VALUES ('Orphan', 9)", "-- ERROR: 3201"},
        {"INSERT INTO Films (Heading, Studio) VALUES ('Passport to Pimlico', 1)", "-- ERROR: 3022"},
    };
    for (const auto &[statement, expected] : after)
        EXPECT_EQ(Run(db.get(), QString::fromUtf8(statement)), QString::fromUtf8(expected)) << statement;

    // A table with an open recordset keeps its design; closed, it changes.
    {
        auto rs = Open(db.get(), QStringLiteral("Loose"), dao::dbOpenDynaset);
        ASSERT_TRUE(rs);
        auto loose = FieldsOf(db.get(), QStringLiteral("Loose"));
        IDaoTableDefs *ts = nullptr;
        ASSERT_OK(db->get_TableDefs(&ts));
        auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
        const std::pair<const char *, std::function<HRESULT()>> open[] = {
            {"DROP TABLE", [&] { return db->Execute(QStringLiteral("DROP TABLE Loose"), OmittedParam()); }},
            {"TableDefs.Delete", [&] { return tables->Delete(QStringLiteral("Loose")); }},
            {"ADD COLUMN", [&] { return db->Execute(QStringLiteral("ALTER TABLE Loose ADD COLUMN C LONG"), OmittedParam()); }},
            {"ALTER COLUMN",
             [&] { return db->Execute(QStringLiteral("ALTER TABLE Loose ALTER COLUMN B TEXT(20)"), OmittedParam()); }},
            {"Fields.Delete", [&] { return loose->Delete(QStringLiteral("B")); }},
            {"CREATE INDEX", [&] { return db->Execute(QStringLiteral("CREATE INDEX ByA ON Loose (A)"), OmittedParam()); }},
            {"rename", [&] { return TableDefOf(db.get(), QStringLiteral("Loose"))->put_Name(QStringLiteral("Tight")); }},
        };
        for (const auto &[what, call] : open)
            EXPECT_TRUE(IsJetError(FEngine.get(), call(), 3211)) << what;
    }
    EXPECT_EQ(Run(db.get(), QStringLiteral("ALTER TABLE Loose ALTER COLUMN B TEXT(20)")), QStringLiteral("= ok"));
    ASSERT_OK(FieldsOf(db.get(), QStringLiteral("Loose"))->Delete(QStringLiteral("A")));
    ASSERT_OK(db->Close());

    db = OpenExclusive(path);
    EXPECT_EQ(Run(db.get(), QStringLiteral("FIELDS Films")), QString::fromUtf8(after[0].second));
    EXPECT_EQ(Run(db.get(), QStringLiteral("INDEXES Films")), QString::fromUtf8(after[1].second));
    EXPECT_EQ(Run(db.get(), QStringLiteral("RELATIONS")), QString::fromUtf8(after[2].second));
    EXPECT_EQ(Run(db.get(), QStringLiteral("FIELDS Loose")), QStringLiteral("= B Text(20)"));
    ASSERT_OK(db->Close());
    if (GetParam() == StorageKind::Jet)
        ExpectJetFileSound(path);
}

// The rules of fields and tables (NOT NULL, DEFAULT, Required,
// ValidationRule) made by SQL or through the objects, on a new table and an
// old one, hold when the file opens again; a renamed field keeps its rules.
TEST_P(DaoDesignChange, RulesOfFieldsComeBack)
{
    const QString path = NewDatabase(QStringLiteral("rules.mdb"));
    auto db = OpenExclusive(path);
    ASSERT_EQ(Run(db.get(), QStringLiteral("CREATE TABLE Discs (DiscID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, "
                                           "Label TEXT(40) NOT NULL, Region LONG DEFAULT 2, Note TEXT(20))")),
              QStringLiteral("= ok"));
    ASSERT_OK(db->Close());
    db = OpenExclusive(path);
    auto field = [&](const char *name) {
        IDaoField *f = nullptr;
        EXPECT_EQ(FieldsOf(db.get(), QStringLiteral("Discs"))->get_Item(Variant(QString::fromUtf8(name)), &f), S_OK);
        return ComPtr<IDaoField>::adopt(f);
    };
    EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Discs (Note) VALUES ('x')")), QStringLiteral("-- ERROR: 3314"));
    ASSERT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Discs (Label) VALUES ('A')")), QStringLiteral("= ok"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Region FROM Discs")), QStringLiteral("= Long 2"));
    ASSERT_OK(field("Label")->put_Name(QStringLiteral("Title")));
    ASSERT_OK(field("Note")->put_Required(-1));
    ASSERT_OK(field("Note")->put_ValidationRule(QStringLiteral("<> 'none'")));
    ASSERT_OK(field("Region")->put_DefaultValue(Variant(QStringLiteral("3"))));
    ASSERT_OK(db->Close());
    db = OpenExclusive(path);
    for (const char *sql : {"INSERT INTO Discs (Title) VALUES ('B')", "INSERT INTO Discs (Note) VALUES ('y')",
                            "INSERT INTO Discs (Title, Note) VALUES ('B', 'none')"})
        EXPECT_NE(Run(db.get(), QString::fromUtf8(sql)), QStringLiteral("= ok")) << sql;
    ASSERT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Discs (Title, Note) VALUES ('B', 'y')")), QStringLiteral("= ok"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Region FROM Discs WHERE Title = 'B'")), QStringLiteral("= Long 3"));
    // A rule longer than a Jet file's property can hold is refused there,
    // the field's rules as they were.
    if (GetParam() == StorageKind::Jet) {
        EXPECT_NE(field("Region")->put_DefaultValue(Variant(QString(40000, QLatin1Char('7')))), S_OK);
        EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Discs (Title, Note) VALUES ('D', 'y')")), QStringLiteral("= ok"));
        EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Region FROM Discs WHERE Title = 'D'")), QStringLiteral("= Long 3"));
    }
    // Back to no rules: nothing refused.
    ASSERT_OK(field("Note")->put_Required(0));
    ASSERT_OK(field("Note")->put_ValidationRule(QString()));
    ASSERT_OK(db->Close());
    db = OpenExclusive(path);
    EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Discs (Title, Note) VALUES ('C', 'none')")), QStringLiteral("= ok"));
    ASSERT_OK(db->Close());
    if (GetParam() != StorageKind::Jet)
        return;
    ExpectJetFileSound(path);
    const QString props = MdbTool(QStringLiteral("mdb-prop"), {path, QStringLiteral("Discs")});
    if (props == QLatin1String("missing"))
        GTEST_SKIP() << "mdbtools are not installed";
    EXPECT_TRUE(props.contains(QRegularExpression(QStringLiteral("name: Title\\s+(\\w+: \\w+\\s+)*Required: yes")))) << props.toStdString();
    EXPECT_TRUE(props.contains(QRegularExpression(QStringLiteral("name: Region\\s+(\\w+: \\w+\\s+)*DefaultValue: 3")))) << props.toStdString();
    EXPECT_FALSE(props.contains(QLatin1String("Label"))) << props.toStdString();
}

INSTANTIATE_BOTH_STORAGES(DaoDesignChange);

// Readers of the format (mdbtools, and the engine's reader of a file's
// design over libmdb) find a physical index's columns through the plain or
// primary-key logical index of the same number: indexes made after, between
// and on both sides of relations (one of a table to itself among them), and
// dropped again, all come back when the file opens, relations enforced.
TEST_F(DaoStorageBase, IndexesMadeAroundRelationsComeBack)
{
    const QString path = NewDatabase(QStringLiteral("numbering.mdb"), StorageKind::Jet);
    auto db = OpenExclusive(path);
    for (const char *sql : {
             "CREATE TABLE Studios (StudioID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(50), ParentID LONG)",
             "CREATE TABLE Awards (AwardID LONG, StudioID LONG, Code TEXT(8))",
             "ALTER TABLE Awards ADD CONSTRAINT StudioAwards FOREIGN KEY (StudioID) REFERENCES Studios",
             "CREATE UNIQUE INDEX ByCode ON Awards (Code)",
             "ALTER TABLE Studios ADD CONSTRAINT Parent FOREIGN KEY (ParentID) REFERENCES Studios",
             "CREATE INDEX ByName ON Studios (Name)",
             "CREATE INDEX ByAward ON Awards (AwardID)",
             "DROP INDEX ByCode ON Awards",
             "CREATE UNIQUE INDEX ByCode2 ON Awards (Code, AwardID)",
             "INSERT INTO Studios (Name) VALUES ('Ealing')",
             "INSERT INTO Studios (Name, ParentID) VALUES ('Ealing North', 1)",
             "INSERT INTO Awards (AwardID, StudioID, Code) VALUES (7, 2, 'BAFTA')",
         })
        ASSERT_EQ(Run(db.get(), QString::fromUtf8(sql)), QStringLiteral("= ok")) << sql;
    ASSERT_OK(db->Close());
    db = OpenExclusive(path);
    EXPECT_EQ(Run(db.get(), QStringLiteral("INDEXES Awards")),
              QStringLiteral("= ByAward(+AwardID) ; ByCode2(+Code;+AwardID) U ; StudioAwards(+StudioID) F"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("INDEXES Studios")),
              QStringLiteral("= ByName(+Name) ; Parent(+ParentID) F ; PrimaryKey(+StudioID) PU"));
    EXPECT_NE(Run(db.get(), QStringLiteral("DELETE FROM Studios WHERE StudioID = 1")), QStringLiteral("= ok"));
    EXPECT_NE(Run(db.get(), QStringLiteral("INSERT INTO Awards (AwardID, StudioID, Code) VALUES (8, 9, 'X')")),
              QStringLiteral("= ok"));
    ASSERT_EQ(Run(db.get(), QStringLiteral("ALTER TABLE Studios DROP CONSTRAINT Parent")), QStringLiteral("= ok"));
    ASSERT_EQ(Run(db.get(), QStringLiteral("ALTER TABLE Awards DROP CONSTRAINT StudioAwards")), QStringLiteral("= ok"));
    ASSERT_OK(db->Close());
    db = OpenExclusive(path);
    EXPECT_EQ(Run(db.get(), QStringLiteral("INDEXES Studios")), QStringLiteral("= ByName(+Name) ; PrimaryKey(+StudioID) PU"));
    EXPECT_EQ(Run(db.get(), QStringLiteral("RELATIONS")), QStringLiteral("= "));
    ASSERT_OK(db->Close());
    ExpectJetFileSound(path);
    const QString schema = MdbTool(QStringLiteral("mdb-schema"), {QStringLiteral("--indexes"), path, QStringLiteral("postgres")});
    if (schema == QLatin1String("missing"))
        GTEST_SKIP() << "mdbtools are not installed";
    for (const char *index : {"CREATE UNIQUE INDEX \"awards_bycode2_idx\" ON \"awards\" (\"code\", \"awardid\")",
                              "CREATE INDEX \"awards_byaward_idx\" ON \"awards\" (\"awardid\")",
                              "CREATE INDEX \"studios_byname_idx\" ON \"studios\" (\"name\")"})
        EXPECT_TRUE(schema.contains(QLatin1String(index))) << index << "\n" << schema.toStdString();
}

}  // namespace
