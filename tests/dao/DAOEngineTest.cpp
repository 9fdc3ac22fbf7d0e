// The wrappers on the real engine, on temporary database files: the roads
// the importers take (open, table recordsets with Seek, AddNew/Edit/Update,
// bookmarks, field values, chunks, transactions, the error list).
#include "dao/DAO3x.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const Variant OpenTable(uint8_t(1));
const Variant OpenDynaset(uint8_t(2));
const Variant OpenSnapshot(uint8_t(4));

template <class F>
void ExpectDAOError(F &&f, const QString &context, HRESULT code)
{
    try {
        f();
        ADD_FAILURE() << "no EDAOError for " << context.toStdString();
    } catch (const EDAOError &e) {
        EXPECT_EQ(e.Message(), context + QStringLiteral(" failed"));
        EXPECT_EQ(e.ErrorCode(), code) << context.toStdString();
    }
}

void AddField(DAOTableDef &td, const QString &name, int16_t type, int32_t size = 0, int32_t attributes = 0)
{
    auto f = td.CreateField(name, Variant(type), size ? Variant(size) : DAOOmittedParam);
    if (attributes)
        f->SetAttributes(attributes);
    td.Fields()->Append(*f);
}

void AddIndex(DAOTableDef &td, const QString &name, const QString &field, bool primary)
{
    auto idx = td.CreateIndex(name);
    idx->SetPrimary(primary);
    idx->SetUnique(primary);
    auto f = idx->CreateField(field);
    idx->Fields()->Append(*f);
    td.Indexes()->Append(*idx);
}

class DAOEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ResetDAOEngineFactory();
        RegisterStandardDAOEngines();
        Engine = CreateDefaultDAOEngine();
        ASSERT_EQ(GetDAOVersion(), 3);
        Path = Dir.filePath(QStringLiteral("movies.mdb"));
        auto db = Engine->CreateDatabase(Path, QString::fromLatin1(dao::dbLangGeneral));
        auto td = db->CreateTableDef(QStringLiteral("Movies"));
        AddField(*td, QStringLiteral("ID"), dao::dbLong, 0, dao::dbAutoIncrField);
        AddField(*td, QStringLiteral("Title"), dao::dbText, 50);
        AddField(*td, QStringLiteral("Year"), dao::dbInteger);
        AddField(*td, QStringLiteral("Cover"), dao::dbLongBinary);
        AddField(*td, QStringLiteral("Notes"), dao::dbMemo);
        AddIndex(*td, QStringLiteral("PrimaryKey"), QStringLiteral("ID"), true);
        AddIndex(*td, QStringLiteral("Title"), QStringLiteral("Title"), false);
        db->TableDefs()->Append(*td);
        db->Close();
    }
    void TearDown() override
    {
        DB.reset();
        Engine.reset();
        ResetDAOEngineFactory();
    }

    void Open() { DB = Engine->OpenDatabase(Path, true, false); }

    // Adds a movie and returns its ID.
    int AddMovie(DAORecordset &rs, const QString &title, int year)
    {
        rs.AddNew();
        rs.SetCollect("Title", title);
        rs.SetCollect("Year", Variant(int16_t(year)));
        rs.Update();
        rs.SetBookmark(rs.LastModified());
        return rs.GetCollect("ID").ToInt();
    }

    QTemporaryDir Dir;
    QString Path;
    std::unique_ptr<DAOLocalEngine> Engine;
    std::unique_ptr<DAODatabase> DB;
};

} // namespace

TEST_F(DAOEngineTest, TableRecordsetAddsSeeksAndEdits)
{
    Open();
    auto rs = DB->OpenRecordset("Movies", OpenTable);
    EXPECT_EQ(rs->Type_(), dao::dbOpenTable);
    EXPECT_TRUE(rs->EOF_());
    const int alien = AddMovie(*rs, "Alien", 1979);
    const int heat = AddMovie(*rs, "Heat", 1995);
    EXPECT_NE(alien, heat);
    EXPECT_EQ(rs->GetCollect("Title"), Variant("Heat"));  // the row just stored is current
    EXPECT_EQ(rs->RecordCount(), 2);

    rs->SetIndex("Title");
    rs->Seek("=", {Variant("alien")});
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->GetCollect(0).ToInt(), alien);
    EXPECT_EQ(rs->GetCollect(2).ToInt(), 1979);
    EXPECT_TRUE(rs->GetCollect("Notes").IsNull());

    rs->Edit();
    EXPECT_EQ(rs->EditMode(), dao::dbEditInProgress);
    rs->SetCollect("Notes", "In space no one can hear you scream.");
    rs->Update();

    rs->Seek1("=", "Brazil");
    EXPECT_TRUE(rs->NoMatch());

    rs->SetIndex("PrimaryKey");
    rs->Seek1("=", alien);
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->GetCollect("Notes"), Variant("In space no one can hear you scream."));

    // An edit that is cancelled leaves the row as it was.
    rs->Edit();
    rs->SetCollect("Title", "Aliens");
    rs->CancelUpdate();
    EXPECT_EQ(rs->GetCollect("Title"), Variant("Alien"));
}

TEST_F(DAOEngineTest, DynasetsSnapshotsAndNavigation)
{
    Open();
    {
        auto rs = DB->OpenRecordset("Movies", OpenTable);
        for (const char *t : {"Alien", "Brazil", "Casablanca", "Dune"})
            AddMovie(*rs, t, 1980);
    }
    auto dyn = DB->OpenRecordset("SELECT Title FROM Movies ORDER BY Title", OpenDynaset);
    QStringList titles;
    while (!dyn->EOF_()) {
        titles << dyn->GetCollect("Title").ToString();
        dyn->MoveNext();
    }
    EXPECT_EQ(titles, QStringList({"Alien", "Brazil", "Casablanca", "Dune"}));

    dyn->MoveLast();
    EXPECT_EQ(dyn->RecordCount(), 4);
    dyn->SetAbsolutePosition(1);
    EXPECT_EQ(dyn->GetCollect(0), Variant("Brazil"));
    EXPECT_EQ(dyn->AbsolutePosition(), 1);

    // A bookmark read can be handed back as it is.
    const PSafeArray mark = dyn->Bookmark();
    dyn->MoveFirst();
    EXPECT_TRUE(!dyn->BOF());
    dyn->SetBookmark(mark);
    EXPECT_EQ(dyn->GetCollect(0), Variant("Brazil"));
    dyn->Move(2, mark);
    EXPECT_EQ(dyn->GetCollect(0), Variant("Dune"));

    auto clone = dyn->Clone();
    clone->MoveFirst();
    EXPECT_EQ(clone->GetCollect(0), Variant("Alien"));
    EXPECT_EQ(dyn->GetCollect(0), Variant("Dune"));

    auto snap = DB->OpenRecordset("SELECT * FROM Movies WHERE Title LIKE 'c*'", OpenSnapshot);
    ASSERT_FALSE(snap->EOF_());
    EXPECT_EQ(snap->GetCollect("Title"), Variant("Casablanca"));
    snap->MoveNext();
    EXPECT_TRUE(snap->EOF_());

    // Deleting through a dynaset.
    dyn->MoveFirst();
    dyn->Delete();
    auto count = DB->OpenRecordset("SELECT COUNT(*) AS N FROM Movies", OpenSnapshot);
    EXPECT_EQ(count->GetCollect(0).ToInt(), 3);
}

TEST_F(DAOEngineTest, LongBinaryFieldsInChunks)
{
    Open();
    auto rs = DB->OpenRecordset("Movies", OpenTable);
    QByteArray picture;
    for (int i = 0; i < 10000; ++i)
        picture.append(char(i * 7));
    rs->AddNew();
    rs->SetCollect("Title", "Alien");
    {
        auto cover = rs->Fields()->GetItem("Cover");
        cover->AppendChunk(Variant(picture.left(4096)));
        cover->AppendChunk(Variant(picture.mid(4096)));
    }
    rs->Update();
    rs->SetBookmark(rs->LastModified());

    auto cover = rs->Fields()->GetItem("Cover");
    ASSERT_EQ(cover->FieldSize(), picture.size());
    QByteArray read;
    for (int offset = 0; offset < cover->FieldSize(); offset += 3000) {
        const Variant piece = cover->GetChunk(offset, 3000);
        ASSERT_TRUE(piece.IsByteArray());
        read += piece.RawBytes();
    }
    EXPECT_EQ(read, picture);

    auto notes = rs->Fields()->GetItem("Notes");
    EXPECT_TRUE(notes->GetChunk(0, 100).IsNull());
}

TEST_F(DAOEngineTest, TransactionsRollBackAndCommit)
{
    Open();
    auto count = [&] {
        auto rs = DB->OpenRecordset("SELECT COUNT(*) FROM Movies", OpenSnapshot);
        return rs->GetCollect(0).ToInt();
    };
    DB->BeginTrans();
    {
        auto rs = DB->OpenRecordset("Movies", OpenTable);
        AddMovie(*rs, "Alien", 1979);
    }
    EXPECT_EQ(count(), 1);
    DB->Rollback();
    EXPECT_EQ(count(), 0);

    DB->BeginTrans();
    {
        auto rs = DB->OpenRecordset("Movies", OpenTable);
        AddMovie(*rs, "Heat", 1995);
    }
    DB->CommitTrans();
    DB.reset();
    Open();
    EXPECT_EQ(count(), 1);
}

TEST_F(DAOEngineTest, FailuresCarryJetNumbersAndTheErrorList)
{
    Open();
    // The wrapper's message is its context string alone; the engine's number
    // and description are in the engine's error list.
    HRESULT code = 0;
    try {
        DB->OpenRecordset("SELECT * FROM NoSuchTable", OpenDynaset);
        ADD_FAILURE();
    } catch (const EDAOError &e) {
        EXPECT_EQ(e.Message(), "DAODatabase.OpenRecordset failed");
        code = e.ErrorCode();
    }
    EXPECT_EQ(code, JetHResult(3078));
    DAOErrors *errors = Engine->Errors();
    EXPECT_EQ(Engine->Errors(), errors);
    ASSERT_GE(errors->Count(), 1);
    auto first = errors->GetItem(0);
    EXPECT_EQ(first->Number(), JetErrorOf(code));
    EXPECT_TRUE(first->Description().contains("NoSuchTable")) << first->Description().toStdString();
    EXPECT_EQ(first->ParentObject(), errors);
    ExpectDAOError([&] { errors->GetItem(errors->Count()); }, "DAOErrors.GetItem", errors->Count() ? JetHResult(3265) : 0);

    auto rs = DB->OpenRecordset("Movies", OpenTable);
    ExpectDAOError([&] { rs->GetCollect("NoSuchField"); }, "DAORecordset.GetCollect", JetHResult(3265));
    ExpectDAOError([&] { rs->MoveNext(); }, "DAORecordset.MoveNext", JetHResult(3021));

    // A database held exclusively is refused to a second open.
    auto engine2 = CreateDefaultDAOEngine();
    EXPECT_THROW(engine2->OpenDatabase(Path, false, false), EDAOError);
}

// A failure keeps what the engine said and where: the Errors collection as
// it stood, the table of the recordset and the field of the call.
TEST_F(DAOEngineTest, FailuresKeepTheEnginesWordsTableAndField)
{
    Open();
    auto rs = DB->OpenRecordset("Movies", OpenTable);
    rs->AddNew();
    try {
        rs->SetCollect("Title", QString(51, QLatin1Char('x')));
        ADD_FAILURE() << "a text wider than its field was taken";
    } catch (const EDAOError &e) {
        EXPECT_EQ(e.Message(), "DAORecordset.SetCollect failed");
        EXPECT_EQ(e.Table(), "Movies");
        EXPECT_EQ(e.Field(), "Title");
        ASSERT_FALSE(e.EngineErrors().isEmpty());
        EXPECT_EQ(e.EngineErrors().front().Number, JetErrorOf(e.ErrorCode()));
        EXPECT_EQ(DAOErrorDescription(e), QStringLiteral("Error %1: %2")
                                              .arg(e.EngineErrors().front().Number)
                                              .arg(e.EngineErrors().front().Description));
        EXPECT_FALSE(IsDAOLockError(e));
    }
    rs->CancelUpdate();
    try {
        DB->OpenRecordset("NoSuchTable", OpenTable);
        ADD_FAILURE();
    } catch (const EDAOError &e) {
        EXPECT_EQ(e.Table(), "NoSuchTable");
        EXPECT_TRUE(DAOErrorDescription(e).startsWith("Error ")) << DAOErrorDescription(e).toStdString();
    }

    // A database held exclusively: a lock, in the engine's words too.
    auto engine2 = CreateDefaultDAOEngine();
    try {
        engine2->OpenDatabase(Path, false, false);
        ADD_FAILURE();
    } catch (const EDAOError &e) {
        EXPECT_TRUE(IsDAOLockError(e)) << DAOErrorDescription(e).toStdString();
        EXPECT_FALSE(DAOErrorDescription(e).isEmpty());
    }

    // The lock numbers, by the error code alone; other failures and
    // exceptions are none.
    for (const int32_t number : {3006, 3045, 3050, 3186, 3211, 3218, 3260, 3261, 3262, 3356})
        EXPECT_TRUE(IsDAOLockError(EDAOError(nullptr, JetHResult(number), "DAODBEngine.OpenDatabase"))) << number;
    for (const int32_t number : {3024, 3026, 3049, 3051, 3163, 3343})
        EXPECT_FALSE(IsDAOLockError(EDAOError(nullptr, JetHResult(number), "DAODBEngine.OpenDatabase"))) << number;
    EXPECT_FALSE(IsDAOLockError(Exception(QStringLiteral("Error 3045"))));
    EXPECT_EQ(DAOErrorDescription(Exception(QStringLiteral("x"))), QString());
}

TEST_F(DAOEngineTest, TableDefsByNameAndPosition)
{
    Open();
    DAOTableDefs *tables = DB->TableDefs();
    EXPECT_EQ(DB->TableDefs(), tables);
    auto byName = tables->GetItem("movies");
    EXPECT_EQ(byName->Name(), "Movies");
    bool found = false;
    for (int16_t i = 0; i < tables->Count(); ++i)
        found |= tables->GetItem(i)->Name() == "Movies";
    EXPECT_TRUE(found);
    ExpectDAOError([&] { tables->GetItem("Nope"); }, "DAOTableDefs.GetItem", JetHResult(3265));

    auto fields = byName->Fields();
    EXPECT_EQ(fields->Count(), 5);
    auto title = fields->GetItem("Title");
    EXPECT_EQ(title->Type_(), dao::dbText);
    EXPECT_EQ(title->Size(), 50);
    EXPECT_EQ(title->DefaultValue(), QString());

    const int16_t before = tables->Count();
    byName.reset();
    tables->Delete("Movies");
    tables->Refresh();
    EXPECT_EQ(tables->Count(), before - 1);
}

TEST_F(DAOEngineTest, StoredQueriesFieldPropertiesAndDefaults)
{
    Open();
    {
        auto rs = DB->OpenRecordset("Movies", OpenTable);
        AddMovie(*rs, "Alien", 1979);
        AddMovie(*rs, "Heat", 1995);
    }
    auto query = DB->CreateQueryDef("Recent", "SELECT Title FROM Movies WHERE Year > 1990");
    EXPECT_EQ(query->Name(), "Recent");
    auto recent = query->OpenRecordset(OpenSnapshot);
    ASSERT_FALSE(recent->EOF_());
    EXPECT_EQ(recent->GetCollect("Title"), Variant("Heat"));
    EXPECT_EQ(recent->Fields(), recent->Fields());
    EXPECT_EQ(recent->Fields()->Count(), 1);

    // A stored query opens by name like a table.
    auto byName = DB->OpenRecordset("Recent", OpenDynaset);
    EXPECT_EQ(byName->GetCollect(0), Variant("Heat"));

    // DefaultValue travels as a VARIANT on 3.6 and reads back as text.
    auto td = DB->TableDefs()->GetItem("Movies");
    auto year = td->Fields()->GetItem("Year");
    year->SetDefaultValue("2000");
    EXPECT_EQ(year->DefaultValue(), "2000");
    DAOProperties *props = year->Properties();
    EXPECT_EQ(year->Properties(), props);
}
