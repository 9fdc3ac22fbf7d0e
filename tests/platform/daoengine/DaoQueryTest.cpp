// Dynasets and snapshots over tables and SQL, Execute, stored queries.
#include "platform/daoengine/DaoTestSupport.h"

class DaoQueryTest : public DaoEngineTest
{
protected:
    void SetUp() override
    {
        DaoEngineTest::SetUp();
        FDb = CreateMoviesDb();
        ASSERT_TRUE(FDb);
        auto rs = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
        AddMovie(rs.get(), QStringLiteral("Brazil"), 1985, QStringLiteral("B1"));
        AddMovie(rs.get(), QStringLiteral("alien"), 1979, QStringLiteral("A1"));
        AddMovie(rs.get(), QStringLiteral("Aliens"), 1986, QStringLiteral("A2"));
        AddMovie(rs.get(), QStringLiteral("Zelig"), 1983, QStringLiteral("Z1"));
    }
    QStringList Titles(IDaoRecordset *rs)
    {
        QStringList out;
        if (Eof(rs))
            return out;
        rs->MoveFirst();
        while (!Eof(rs)) {
            out << Get(rs, "Title").ToString();
            rs->MoveNext();
        }
        return out;
    }
    ComPtr<IDaoDatabase> FDb;
};

TEST_F(DaoQueryTest, DynasetCountsRowsVisitedAndPositionsAbsolutely)
{
    auto rs = Open(FDb.get(), QStringLiteral("SELECT * FROM Movies WHERE Year > 1980 ORDER BY Title"), 0);
    int16_t type = 0;
    rs->get_Type(&type);
    EXPECT_EQ(type, dao::dbOpenDynaset);
    EXPECT_EQ(RecordCount(rs.get()), 1);
    ASSERT_OK(rs->MoveLast());
    EXPECT_EQ(RecordCount(rs.get()), 3);
    ASSERT_OK(rs->put_AbsolutePosition(1));
    EXPECT_EQ(Get(rs.get(), "Title").ToString(), QStringLiteral("Brazil"));
    int32_t pos = -5;
    rs->get_AbsolutePosition(&pos);
    EXPECT_EQ(pos, 1);
    EXPECT_JET_ERROR(FEngine.get(), rs->put_AbsolutePosition(3), 3001);
    EXPECT_EQ(Titles(rs.get()), (QStringList{"Aliens", "Brazil", "Zelig"}));

    // Dynasets of one table can be edited; the row reads live.
    ASSERT_OK(rs->MoveFirst());
    ASSERT_OK(rs->Edit());
    rs->SetCollect(Variant("Year"), Variant(int32_t(1987)));
    ASSERT_OK(rs->Update());
    auto table = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    table->put_Index(QStringLiteral("Title"));
    Seek(table.get(), "=", {Variant("aliens")});
    EXPECT_EQ(Get(table.get(), "Year"), Variant(int16_t(1987)));

    // A clone shares the rows and starts without a current row.
    IDaoRecordset *c = nullptr;
    ASSERT_OK(rs->Clone(&c));
    auto clone = ComPtr<IDaoRecordset>::adopt(c);
    QByteArray bm;
    ASSERT_OK(rs->get_Bookmark(&bm));
    ASSERT_OK(clone->put_Bookmark(bm));
    EXPECT_EQ(Get(clone.get(), "Title").ToString(), QStringLiteral("Aliens"));

    // Rows added through the dynaset are appended to it.
    ASSERT_OK(rs->AddNew());
    rs->SetCollect(Variant("Title"), Variant("Metropolis"));
    rs->SetCollect(Variant("Code"), Variant("M1"));
    ASSERT_OK(rs->Update());
    ASSERT_OK(rs->MoveLast());
    EXPECT_EQ(Get(rs.get(), "Title").ToString(), QStringLiteral("Metropolis"));
    ASSERT_OK(rs->Requery(OmittedParam()));
    EXPECT_EQ(Titles(rs.get()), (QStringList{"Aliens", "Brazil", "Zelig"}));
}

TEST_F(DaoQueryTest, SnapshotsAreReadOnlyAndSqlIsCaseInsensitive)
{
    auto rs = Open(FDb.get(), QStringLiteral("SELECT Title FROM Movies WHERE Title LIKE 'ALIEN*' ORDER BY Title DESC"),
                   dao::dbOpenSnapshot);
    EXPECT_EQ(Titles(rs.get()), (QStringList{"Aliens", "alien"}));
    EXPECT_JET_ERROR(FEngine.get(), rs->AddNew(), 3027);
    EXPECT_JET_ERROR(FEngine.get(), rs->Edit(), 3027);
    auto counted = Open(FDb.get(), QStringLiteral("SELECT COUNT(*) AS N FROM Movies WHERE Title = 'ALIEN'"), 0);
    EXPECT_EQ(Get(counted.get(), "n").ToInt(), 1);
    // Grouped rows are no table rows: such a dynaset is read-only.
    auto grouped = Open(FDb.get(), QStringLiteral("SELECT Year FROM Movies GROUP BY Year"), dao::dbOpenDynaset);
    EXPECT_JET_ERROR(FEngine.get(), grouped->Edit(), 3027);
    auto empty = Open(FDb.get(), QStringLiteral("SELECT * FROM Movies WHERE Year = 1"), dao::dbOpenSnapshot);
    EXPECT_TRUE(Bof(empty.get()) && Eof(empty.get()));
    EXPECT_EQ(RecordCount(empty.get()), 0);
    EXPECT_JET_ERROR(FEngine.get(), empty->MoveFirst(), 3021);
    IDaoRecordset *r = nullptr;
    EXPECT_JET_ERROR(FEngine.get(), FDb->OpenRecordset(QStringLiteral("NoSuchTable"), OmittedParam(), OmittedParam(), &r),
                     3078);
    EXPECT_JET_ERROR(FEngine.get(),
                     FDb->OpenRecordset(QStringLiteral("SELECT * FROM Movies"), Variant(int32_t(dao::dbOpenTable)),
                                        OmittedParam(), &r),
                     3219);
    // A name that is no table, asked for as a table: the input table is missing.
    EXPECT_JET_ERROR(FEngine.get(),
                     FDb->OpenRecordset(QStringLiteral("NoSuchTable"), Variant(int32_t(dao::dbOpenTable)),
                                        OmittedParam(), &r),
                     3078);
}

// Microsoft DAO 3.6 reference, Delete method: the deleted record stays
// current, without data, until a move; reading it is error 3167.
TEST_F(DaoQueryTest, ADeletedRowReadsAsDeletedUntilTheNextMove)
{
    for (const char *source : {"Movies", "SELECT * FROM Movies WHERE Year > 1980 ORDER BY Title"}) {
        SCOPED_TRACE(source);
        auto rs = Open(FDb.get(), QString::fromLatin1(source), dao::dbOpenDynaset);
        ASSERT_OK(rs->MoveFirst());
        const QString first = Get(rs.get(), "Title").ToString();
        ASSERT_OK(rs->Delete());
        Variant v;
        EXPECT_JET_ERROR(FEngine.get(), rs->GetCollect(Variant("Title"), &v), 3167);
        ASSERT_OK(rs->MoveNext());
        EXPECT_NE(Get(rs.get(), "Title").ToString(), first);
    }
}

TEST_F(DaoQueryTest, ExecuteRunsActionStatementsOnly)
{
    EXPECT_JET_ERROR(FEngine.get(), FDb->Execute(QStringLiteral("SELECT * FROM Movies"), OmittedParam()), 3065);
    ASSERT_OK(FDb->Execute(QStringLiteral("UPDATE Movies SET Seen = True WHERE Year < 1985"), OmittedParam()));
    int32_t n = 0;
    FDb->get_RecordsAffected(&n);
    EXPECT_EQ(n, 2);
    auto rs = Open(FDb.get(), QStringLiteral("SELECT Seen FROM Movies WHERE Title = 'Zelig'"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(rs.get(), "Seen"), Variant(true));
    ASSERT_OK(FDb->ExecuteSQL(QStringLiteral("DELETE FROM Movies WHERE Title LIKE 'a*'"), &n));
    EXPECT_EQ(n, 2);
    EXPECT_JET_ERROR(FEngine.get(),
                     FDb->Execute(QStringLiteral("INSERT INTO Movies (Title, Code) VALUES ('X', 'b1')"), OmittedParam()),
                     3022);
    ASSERT_OK(FDb->Execute(QStringLiteral("SELECT Title, Year INTO Copy FROM Movies"), OmittedParam()));
    auto copy = Open(FDb.get(), QStringLiteral("Copy"), 0);
    EXPECT_EQ(RecordCount(copy.get()), 2);
}

TEST_F(DaoQueryTest, StoredQueriesOpenByName)
{
    IDaoQueryDef *q = nullptr;
    ASSERT_OK(FDb->CreateQueryDef(Variant("Recent"), Variant("SELECT * FROM Movies WHERE Year >= 1985"), &q));
    ComPtr<IDaoQueryDef>::adopt(q).reset();
    auto rs = Open(FDb.get(), QStringLiteral("recent"), 0);
    ASSERT_OK(rs->MoveLast());
    EXPECT_EQ(RecordCount(rs.get()), 2);
    IDaoQueryDefs *qs = nullptr;
    FDb->get_QueryDefs(&qs);
    auto queries = ComPtr<IDaoQueryDefs>::adopt(qs);
    int16_t count = 0;
    queries->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_JET_ERROR(FEngine.get(), FDb->CreateQueryDef(Variant("RECENT"), Variant("SELECT 1"), &q), 3012);
    ASSERT_OK(queries->Delete(QStringLiteral("Recent")));
    queries->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(DaoQueryTest, JetDdlBuildsTablesAndIndexesWithJetMetadata)
{
    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE TABLE [Genre List] (GenreID COUNTER CONSTRAINT pk PRIMARY KEY, "
                                          "Name TEXT(30) NOT NULL, Notes MEMO, Flag YESNO, Cost CURRENCY)"),
                           OmittedParam()));
    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE UNIQUE INDEX ByName ON [Genre List] (Name DESC)"), OmittedParam()));
    ASSERT_OK(FDb->Execute(QStringLiteral("ALTER TABLE [Genre List] ADD COLUMN Added DATETIME"), OmittedParam()));
    IDaoTableDefs *ts = nullptr;
    FDb->get_TableDefs(&ts);
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    IDaoTableDef *t = nullptr;
    ASSERT_OK(tables->get_Item(Variant("genre list"), &t));
    auto td = ComPtr<IDaoTableDef>::adopt(t);
    IDaoFields *fs = nullptr;
    td->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    struct Expect {
        const char *name;
        int16_t type;
        int32_t size;
        bool required;
    } const cases[] = {{"GenreID", dao::dbLong, 4, false}, {"Name", dao::dbText, 30, true},
                       {"Notes", dao::dbMemo, 0, false},   {"Flag", dao::dbBoolean, 1, false},
                       {"Cost", dao::dbCurrency, 8, false}, {"Added", dao::dbDate, 8, false}};
    for (const Expect &c : cases) {
        SCOPED_TRACE(c.name);
        IDaoField *f = nullptr;
        ASSERT_OK(fields->get_Item(Variant(c.name), &f));
        auto field = ComPtr<IDaoField>::adopt(f);
        int16_t type = 0, req = 0;
        int32_t size = 0;
        field->get_Type(&type);
        field->get_Size(&size);
        field->get_Required(&req);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(req != 0, c.required);
    }
    IDaoIndexes *is = nullptr;
    td->get_Indexes(&is);
    auto indexes = ComPtr<IDaoIndexes>::adopt(is);
    int16_t n = 0;
    indexes->get_Count(&n);
    EXPECT_EQ(n, 2);
    IDaoIndex *i = nullptr;
    ASSERT_OK(indexes->get_Item(Variant("pk"), &i));
    int16_t primary = 0;
    ComPtr<IDaoIndex>::adopt(i)->get_Primary(&primary);
    EXPECT_TRUE(primary);

    // The new table works as a Jet table: AutoNumber, Seek on the index.
    auto rs = Open(FDb.get(), QStringLiteral("Genre List"), dao::dbOpenTable);
    for (const char *name : {"Drama", "comedy", "Horror"}) {
        ASSERT_OK(rs->AddNew());
        rs->SetCollect(Variant("Name"), Variant(name));
        ASSERT_OK(rs->Update());
    }
    ASSERT_OK(rs->put_Index(QStringLiteral("ByName")));
    ASSERT_OK(Seek(rs.get(), "=", {Variant("COMEDY")}));
    EXPECT_EQ(Get(rs.get(), "GenreID"), Variant(int32_t(2)));
    ASSERT_OK(rs->MoveNext());  // descending: after "comedy" nothing
    EXPECT_TRUE(Eof(rs.get()));

    struct Bad {
        const char *sql;
        int error;
    } const bad[] = {
        {"CREATE TABLE Movies (X LONG)", 3010},
        {"CREATE TABLE T2 (X WHATEVER)", 3292},
        {"CREATE TABLE T2 X LONG", 3290},
        {"DROP TABLE NoSuchTable", 3376},
        {"CREATE INDEX I ON NoSuchTable (X)", 3011},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.sql);
        EXPECT_JET_ERROR(FEngine.get(), FDb->Execute(QString::fromUtf8(b.sql), OmittedParam()), b.error);
    }
    rs.reset();
    ASSERT_OK(FDb->Execute(QStringLiteral("DROP TABLE [Genre List]"), OmittedParam()));
    tables->get_Count(&n);
    EXPECT_EQ(n, 3);  // Movies and Jet's two system tables
}

TEST_F(DaoQueryTest, FindWalksTheRowsByCriteriaAndDefaultsApplyAtAddNew)
{
    auto rs = Open(FDb.get(), QStringLiteral("SELECT * FROM Movies ORDER BY Title"), dao::dbOpenDynaset);
    ASSERT_OK(rs->FindFirst(QStringLiteral("Title LIKE 'a*'")));
    EXPECT_FALSE(NoMatch(rs.get()));
    EXPECT_EQ(Get(rs.get(), "Title").ToString(), QStringLiteral("alien"));
    ASSERT_OK(rs->FindNext(QStringLiteral("Title LIKE 'a*'")));
    EXPECT_EQ(Get(rs.get(), "Title").ToString(), QStringLiteral("Aliens"));
    ASSERT_OK(rs->FindNext(QStringLiteral("Title LIKE 'a*'")));
    EXPECT_TRUE(NoMatch(rs.get()));
    EXPECT_EQ(Get(rs.get(), "Title").ToString(), QStringLiteral("Aliens"));
    ASSERT_OK(rs->FindLast(QStringLiteral("Year < 1986")));
    EXPECT_EQ(Get(rs.get(), "Title").ToString(), QStringLiteral("Zelig"));

    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE TABLE D (N LONG DEFAULT 7, S TEXT(10) DEFAULT 'x')"), OmittedParam()));
    auto d = Open(FDb.get(), QStringLiteral("D"), dao::dbOpenTable);
    ASSERT_OK(d->AddNew());
    EXPECT_EQ(Get(d.get(), "N"), Variant(int32_t(7)));
    EXPECT_EQ(Get(d.get(), "S"), Variant("x"));
}

// Microsoft DAO 3.6 reference, Filter and Sort properties: they take effect
// on the next recordset opened from this one, which selects from this
// recordset's own records (its WHERE, joins and computed fields); table-type
// recordsets have neither (3251).
TEST_F(DaoQueryTest, FilterAndSortApplyOnTopOfTheSourceRecordset)
{
    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE TABLE Loans (ID COUNTER, MovieID LONG, Who TEXT(20))"), OmittedParam()));
    for (const char *sql : {"INSERT INTO Loans (MovieID, Who) SELECT ID, 'Ann' FROM Movies WHERE Year > 1984",
                            "INSERT INTO Loans (MovieID, Who) SELECT ID, 'Bob' FROM Movies WHERE Title = 'Zelig'"})
        ASSERT_OK(FDb->Execute(QString::fromLatin1(sql), OmittedParam()));
    IDaoQueryDef *q = nullptr;
    ASSERT_OK(FDb->CreateQueryDef(Variant("Since"),
                                  Variant("PARAMETERS [From] Short; SELECT * FROM Movies WHERE Year >= [From]"), &q));
    auto since = ComPtr<IDaoQueryDef>::adopt(q);
    IDaoParameters *ps = nullptr;
    ASSERT_OK(since->get_Parameters(&ps));
    auto params = ComPtr<IDaoParameters>::adopt(ps);
    IDaoParameter *p = nullptr;
    ASSERT_OK(params->get_Item(Variant("From"), &p));
    ComPtr<IDaoParameter>::adopt(p)->put_Value(Variant(int32_t(1984)));

    struct Case {
        const char *source;  // nullptr: the stored query with its parameter
        int type;
        const char *filter;
        const char *sort;
        const char *titles;
    };
    const Case cases[] = {
        {"SELECT * FROM Movies WHERE Year > 1980", dao::dbOpenDynaset, "Title Like 'a*'", "", "Aliens"},
        {"SELECT * FROM Movies WHERE Year > 1980", dao::dbOpenDynaset, "", "Year DESC", "Aliens Brazil Zelig"},
        {"SELECT * FROM Movies WHERE Year > 1980", dao::dbOpenSnapshot, "Year < 1986", "Title", "Brazil Zelig"},
        {"SELECT Title, Year - 1900 AS Y FROM Movies", dao::dbOpenSnapshot, "Y > 84", "Y", "Brazil Aliens"},
        {"SELECT Movies.Title, Loans.Who FROM Movies INNER JOIN Loans ON Movies.ID = Loans.MovieID",
         dao::dbOpenDynaset, "Who = 'ann'", "Title DESC", "Brazil Aliens"},
        {"SELECT Title FROM Movies ORDER BY Title DESC", dao::dbOpenSnapshot, "Title <> 'Zelig'", "", "Brazil Aliens alien"},
        {nullptr, dao::dbOpenDynaset, "", "Title", "Aliens Brazil"},
        {"Movies", dao::dbOpenDynaset, "Year Between 1980 And 1985", "Year", "Zelig Brazil"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source ? c.source : "Since") + " / " + c.filter + " / " + c.sort);
        ComPtr<IDaoRecordset> rs;
        if (c.source) {
            rs = Open(FDb.get(), QString::fromLatin1(c.source), c.type);
        } else {
            IDaoRecordset *r = nullptr;
            ASSERT_OK(since->OpenRecordset(Variant(int32_t(c.type)), OmittedParam(), &r));
            rs = ComPtr<IDaoRecordset>::adopt(r);
        }
        ASSERT_TRUE(rs);
        ASSERT_OK(rs->put_Filter(QString::fromLatin1(c.filter)));
        ASSERT_OK(rs->put_Sort(QString::fromLatin1(c.sort)));
        IDaoRecordset *r = nullptr;
        ASSERT_OK(rs->OpenRecordset(OmittedParam(), OmittedParam(), &r)) << LastErrorText(FEngine.get()).toStdString();
        auto refined = ComPtr<IDaoRecordset>::adopt(r);
        EXPECT_EQ(Titles(refined.get()).join(QLatin1Char(' ')), QLatin1String(c.titles));
        int16_t type = 0;
        refined->get_Type(&type);
        EXPECT_EQ(type, c.type);
    }

    // A filter on a filtered recordset narrows it further; a dynaset of one
    // table stays updatable.
    auto rs = Open(FDb.get(), QStringLiteral("SELECT * FROM Movies WHERE Year > 1980"), dao::dbOpenDynaset);
    rs->put_Filter(QStringLiteral("Title Like '*l*'"));
    IDaoRecordset *r = nullptr;
    ASSERT_OK(rs->OpenRecordset(OmittedParam(), OmittedParam(), &r));
    auto once = ComPtr<IDaoRecordset>::adopt(r);
    once->put_Filter(QStringLiteral("Year < 1985"));
    ASSERT_OK(once->OpenRecordset(OmittedParam(), OmittedParam(), &r));
    auto twice = ComPtr<IDaoRecordset>::adopt(r);
    EXPECT_EQ(Titles(twice.get()), QStringList{"Zelig"});
    ASSERT_OK(twice->MoveFirst());
    ASSERT_OK(twice->Edit());
    ASSERT_OK(twice->SetCollect(Variant("Year"), Variant(int32_t(1984))));
    ASSERT_OK(twice->Update());
    auto check = Open(FDb.get(), QStringLiteral("SELECT Year FROM Movies WHERE Title = 'Zelig'"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(check.get(), "Year"), Variant(int16_t(1984)));

    // A bad filter fails when the recordset is opened; table-type refuses.
    rs->put_Filter(QStringLiteral("Title ="));
    EXPECT_JET_ERROR(FEngine.get(), rs->OpenRecordset(OmittedParam(), OmittedParam(), &r), 3077);
    auto table = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    EXPECT_JET_ERROR(FEngine.get(), table->put_Filter(QStringLiteral("Year > 1")), 3251);
    EXPECT_JET_ERROR(FEngine.get(), table->put_Sort(QStringLiteral("Year")), 3251);
}

// A stored query used inside SQL brings its parameters: they become
// parameters of the statement, filled from its QueryDef's Parameters and
// converted to their declared types; a name nothing else has is one too.
TEST_F(DaoQueryTest, StoredQueriesInsideSqlBringTheirParameters)
{
    IDaoQueryDef *q = nullptr;
    ASSERT_OK(FDb->CreateQueryDef(Variant("Of Year"),
                                  Variant("PARAMETERS [Which Year] Short; SELECT Title, Year FROM Movies WHERE Year = [Which Year]"),
                                  &q));
    ComPtr<IDaoQueryDef>::adopt(q).reset();
    ASSERT_OK(FDb->CreateQueryDef(Variant(QString()), Variant("SELECT Title FROM [Of Year] WHERE Title Like [Start] & '*'"), &q));
    auto outer = ComPtr<IDaoQueryDef>::adopt(q);
    IDaoParameters *ps = nullptr;
    ASSERT_OK(outer->get_Parameters(&ps));
    auto params = ComPtr<IDaoParameters>::adopt(ps);
    int16_t count = 0;
    params->get_Count(&count);
    ASSERT_EQ(count, 2);
    struct Expect {
        const char *name;
        int16_t type;
        Variant value;
    } const expect[] = {{"Which Year", dao::dbInteger, Variant("1986")}, {"Start", dao::dbText, Variant("a")}};
    for (const Expect &e : expect) {
        SCOPED_TRACE(e.name);
        IDaoParameter *p = nullptr;
        ASSERT_OK(params->get_Item(Variant(e.name), &p));
        auto param = ComPtr<IDaoParameter>::adopt(p);
        int16_t type = 0;
        param->get_Type(&type);
        EXPECT_EQ(type, e.type);
        ASSERT_OK(param->put_Value(e.value));
    }
    IDaoRecordset *r = nullptr;
    ASSERT_OK(outer->OpenRecordset(Variant(int32_t(dao::dbOpenSnapshot)), OmittedParam(), &r));
    EXPECT_EQ(Titles(ComPtr<IDaoRecordset>::adopt(r).get()), QStringList{QStringLiteral("Aliens")});

    // Without the values: Jet's 3061 with the count still wanted.
    EXPECT_JET_ERROR(FEngine.get(), FDb->OpenRecordset(QStringLiteral("SELECT * FROM [Of Year] WHERE Title = Wanted"),
                                                       OmittedParam(), OmittedParam(), &r),
                     3061);
    EXPECT_EQ(LastErrorText(FEngine.get()), QStringLiteral("Too few parameters. Expected 2."));
    EXPECT_JET_ERROR(FEngine.get(), FDb->Execute(QStringLiteral("UPDATE Movies SET Seen = True WHERE Yeer = 1"), OmittedParam()),
                     3061);
    ASSERT_OK(outer->put_SQL(QStringLiteral("SELECT * FROM [Of Year] WHERE [Of Year].Title = 'x'")));
    params.reset();
    ASSERT_OK(outer->get_Parameters(&ps));
    ComPtr<IDaoParameters>::adopt(ps)->get_Count(&count);
    EXPECT_EQ(count, 1);
    // The kind of a statement does not wait for its tables.
    ASSERT_OK(outer->put_SQL(QStringLiteral("DELETE FROM [Made Later]")));
    int16_t kind = 0;
    outer->get_Type(&kind);
    EXPECT_EQ(kind, 32);
}

// The names an INSERT writes must exist (Jet's 3192 and 3127); SELECT INTO
// makes its columns in the types the values have.
TEST_F(DaoQueryTest, InsertChecksItsNamesAndSelectIntoKeepsTypes)
{
    EXPECT_JET_ERROR(FEngine.get(), FDb->Execute(QStringLiteral("INSERT INTO Nope (A) VALUES (1)"), OmittedParam()), 3192);
    EXPECT_JET_ERROR(FEngine.get(), FDb->Execute(QStringLiteral("INSERT INTO Movies (Titel) VALUES ('x')"), OmittedParam()),
                     3127);
    ASSERT_OK(FDb->Execute(QStringLiteral("SELECT Title, Now() AS Stamp, Year + 1 AS Next, Price * 2 AS Twice, "
                                          "Year > 1980 AS Late INTO Typed FROM Movies"),
                           OmittedParam()));
    IDaoTableDefs *ts = nullptr;
    FDb->get_TableDefs(&ts);
    IDaoTableDef *t = nullptr;
    ASSERT_OK(ComPtr<IDaoTableDefs>::adopt(ts)->get_Item(Variant("Typed"), &t));
    IDaoFields *fs = nullptr;
    ComPtr<IDaoTableDef>::adopt(t)->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    const std::pair<const char *, int16_t> expect[] = {{"Title", dao::dbText},  {"Stamp", dao::dbDate},
                                                       {"Next", dao::dbLong},   {"Twice", dao::dbCurrency},
                                                       {"Late", dao::dbBoolean}};
    for (const auto &e : expect) {
        SCOPED_TRACE(e.first);
        IDaoField *f = nullptr;
        ASSERT_OK(fields->get_Item(Variant(e.first), &f));
        int16_t type = 0;
        ComPtr<IDaoField>::adopt(f)->get_Type(&type);
        EXPECT_EQ(type, e.second);
    }
    auto typed = Open(FDb.get(), QStringLiteral("SELECT Stamp, Stamp + 1 AS Later FROM Typed"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(typed.get(), "Stamp").Type(), VT_DATE);
    ASSERT_OK(typed->Requery(OmittedParam()));
    EXPECT_EQ(Get(typed.get(), "Later").Type(), VT_DATE);
}

// TOP over one table keeps the table's rows: such a dynaset edits them. A
// stored query used in FROM gives its rows as a snapshot would.
TEST_F(DaoQueryTest, DynasetsOverTopAndStoredQueriesReadTheirRows)
{
    auto top = Open(FDb.get(), QStringLiteral("SELECT TOP 2 Title, Year FROM Movies ORDER BY Year DESC"), dao::dbOpenDynaset);
    EXPECT_EQ(Titles(top.get()), (QStringList{"Aliens", "Brazil"}));
    ASSERT_OK(top->MoveFirst());
    ASSERT_OK(top->Edit());
    ASSERT_OK(top->SetCollect(Variant("Year"), Variant(int32_t(1987))));
    ASSERT_OK(top->Update());
    auto check = Open(FDb.get(), QStringLiteral("SELECT Year FROM Movies WHERE Title = 'Aliens'"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(check.get(), "Year").ToInt(), 1987);

    IDaoQueryDef *q = nullptr;
    ASSERT_OK(FDb->CreateQueryDef(Variant("Old"), Variant("SELECT Title, Year FROM Movies WHERE Year < 1985"), &q));
    ComPtr<IDaoQueryDef>::adopt(q).reset();
    auto old = Open(FDb.get(), QStringLiteral("SELECT * FROM Old ORDER BY Title"), dao::dbOpenDynaset);
    EXPECT_EQ(Titles(old.get()), (QStringList{"alien", "Zelig"}));

    // TOP in a SELECT of a UNION limits that SELECT, ranked by the union's
    // ORDER BY, not the union.
    auto both = Open(FDb.get(), QStringLiteral("SELECT TOP 1 Title, Year FROM Movies UNION ALL "
                                               "SELECT TOP 2 Title, Year FROM Old ORDER BY Year DESC"),
                     dao::dbOpenSnapshot);
    EXPECT_EQ(Titles(both.get()), (QStringList{"Aliens", "Zelig", "alien"}));
}

// Stored queries that use one another in a chain too long to follow are
// refused as too complex, not followed to the end of the stack.
TEST_F(DaoQueryTest, ALongChainOfStoredQueriesIsTooComplex)
{
    IDaoQueryDef *q = nullptr;
    ASSERT_OK(FDb->CreateQueryDef(Variant("Q0"), Variant("SELECT * FROM Movies"), &q));
    ComPtr<IDaoQueryDef>::adopt(q).reset();
    for (int i = 1; i <= 60; ++i) {
        ASSERT_OK(FDb->CreateQueryDef(Variant(QStringLiteral("Q%1").arg(i)), Variant(QStringLiteral("SELECT * FROM Q%1").arg(i - 1)), &q));
        ComPtr<IDaoQueryDef>::adopt(q).reset();
    }
    auto near = Open(FDb.get(), QStringLiteral("SELECT Count(*) AS N FROM Q10"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(near.get(), "N").ToInt(), 4);
    IDaoRecordset *r = nullptr;
    EXPECT_JET_ERROR(FEngine.get(), FDb->OpenRecordset(QStringLiteral("SELECT * FROM Q60"), OmittedParam(), OmittedParam(), &r),
                     3360);
}
