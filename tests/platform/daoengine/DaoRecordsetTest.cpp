// Table-type recordsets: AddNew/Edit/Update, LastModified and bookmarks,
// Index and Seek, value rules, chunks; transactions.
#include "platform/daoengine/DaoTestSupport.h"
#include "platform/daoengine/JetCollation.h"

#include <algorithm>
#include <map>
#include <random>

namespace {

// Reads the "title" column of the current row through GetCollect. A Null comes back as the text
// "<null>", which no title used by these tests equals.
QString Title(DaoEngineTest *, IDaoRecordset *rs)
{
    Variant v;
    rs->GetCollect(Variant("title"), &v);
    return v.IsNull() ? QStringLiteral("<null>") : v.ToString();
}

}  // namespace

// Every test gets a fresh database from CreateMoviesDb in FDb and a recordset FRs on its Movies
// table opened with type 0, which the first test shows to be a table-type recordset. Tests may
// close, reset or replace both members.
class DaoRecordsetTest : public DaoEngineTest
{
protected:
    void SetUp() override
    {
        DaoEngineTest::SetUp();
        FDb = CreateMoviesDb();
        // In gtest a fatal failure in SetUp keeps the test body from running, so the tests use FDb
        // and FRs without checking them again.
        ASSERT_TRUE(FDb);
        FRs = Open(FDb.get(), QStringLiteral("Movies"), 0);
        ASSERT_TRUE(FRs);
    }
    ComPtr<IDaoDatabase> FDb;
    ComPtr<IDaoRecordset> FRs;
};

TEST_F(DaoRecordsetTest, AddNewKeepsThePreviousRowCurrentAndLastModifiedFindsTheNewOne)
{
    int16_t type = 0;
    FRs->get_Type(&type);
    EXPECT_EQ(type, dao::dbOpenTable);
    // A new table is empty, so BOF and EOF are both true at once.
    EXPECT_TRUE(Bof(FRs.get()) && Eof(FRs.get()));
    const QByteArray first = AddMovie(FRs.get(), QStringLiteral("Alien"), 1979, QStringLiteral("A1"));
    ASSERT_OK(FRs->MoveFirst());
    // AddMovie hands back the new row's bookmark. Writing second back into Bookmark further down
    // makes Brazil current, so the two bookmarks must differ.
    const QByteArray second = AddMovie(FRs.get(), QStringLiteral("Brazil"), 1985, QStringLiteral("B1"));
    EXPECT_NE(first, second);
    // The row current before AddNew is still current.
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("Alien"));
    ASSERT_OK(FRs->put_Bookmark(second));
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("Brazil"));
    // The AutoNumber is known from AddNew on and kept by Update.
    ASSERT_OK(FRs->AddNew());
    // With Alien and Brazil already stored, the AutoNumber ID of the row being added reads 3, a
    // VT_I4 value, before Update and the same after it.
    const Variant id = Get(FRs.get(), "ID");
    EXPECT_EQ(id.Type(), VT_I4);
    EXPECT_EQ(id.RawI4(), 3);
    FRs->SetCollect(Variant("Code"), Variant("C1"));
    ASSERT_OK(FRs->Update());
    QByteArray third;
    // LastModified is the bookmark of the row Update just wrote. AddNew does not move to that row,
    // so the test sets the bookmark to reach it.
    FRs->get_LastModified(&third);
    FRs->put_Bookmark(third);
    EXPECT_EQ(Get(FRs.get(), "ID"), Variant(int32_t(3)));
    EXPECT_EQ(RecordCount(FRs.get()), 3);
    // Bookmarks are opaque byte arrays that can be written back.
    QByteArray junk("12345678");
    // Neither an 8-byte array of digits nor a 1-byte array is a bookmark of this recordset; both
    // are refused with 3159.
    EXPECT_JET_ERROR(FEngine.get(), FRs->put_Bookmark(junk), 3159);
    EXPECT_JET_ERROR(FEngine.get(), FRs->put_Bookmark(QByteArray("x")), 3159);
}

TEST_F(DaoRecordsetTest, ValuesComeBackInTheirColumnKinds)
{
    ASSERT_OK(FRs->AddNew());
    ASSERT_OK(FRs->SetCollect(Variant("title"), Variant("Heat")));
    // Fields are numbered from 0 in the order ID, Title, Year and so on, so position 2 is Year.
    // The text "1995" is converted to Year's kind and reads back as a 16-bit integer.
    ASSERT_OK(FRs->SetCollect(Variant(int32_t(2)), Variant("1995")));  // Year by position, text coerced
    // Seen is given the integer 1 and reads back below as the boolean true.
    ASSERT_OK(FRs->SetCollect(Variant("Seen"), Variant(int32_t(1))));
    ASSERT_OK(FRs->SetCollect(Variant("Added"), Variant::FromDate(EncodeOleDate(2001, 2, 3, 4, 5, 6))));
    // Price stores a Currency. 12.3456 reads back as Currency{123456}, the value scaled by 10,000
    // (12.3456 × 10000 = 123456), so all four decimals survive.
    ASSERT_OK(FRs->SetCollect(Variant("Price"), Variant(12.3456)));
    ASSERT_OK(FRs->SetCollect(Variant("Code"), Variant("H1")));
    ASSERT_OK(FRs->Update());
    ASSERT_OK(FRs->MoveFirst());
    EXPECT_EQ(Get(FRs.get(), "Year"), Variant(int16_t(1995)));
    EXPECT_EQ(Get(FRs.get(), "Seen"), Variant(true));
    EXPECT_EQ(Get(FRs.get(), "Added"), Variant::FromDate(EncodeOleDate(2001, 2, 3, 4, 5, 6)));
    EXPECT_EQ(Get(FRs.get(), "Price"), Variant(Currency{123456}));
    // Field names match without regard to case, so "TITLE" finds the column that was set as
    // "title".
    EXPECT_EQ(Get(FRs.get(), "TITLE"), Variant("Heat"));
    // Notes was never set in this row, so it reads as Null.
    EXPECT_TRUE(Get(FRs.get(), "Notes").IsNull());
    Variant v;
    EXPECT_JET_ERROR(FEngine.get(), FRs->GetCollect(Variant("NoSuchField"), &v), 3265);
    // Position 9 is one past the last of the nine fields (0 to 8). Like an unknown name, it gives
    // 3265.
    EXPECT_JET_ERROR(FEngine.get(), FRs->GetCollect(Variant(int32_t(9)), &v), 3265);
}

TEST_F(DaoRecordsetTest, ValueRulesRefuseWithJetNumbers)
{
    ASSERT_OK(FRs->AddNew());
    // Title takes at most 50 characters: 51 are refused at SetCollect with 3163 and 50 are
    // accepted.
    EXPECT_JET_ERROR(FEngine.get(), FRs->SetCollect(Variant("Title"), Variant(QString(51, QLatin1Char('x')))), 3163);
    EXPECT_EQ(S_OK, FRs->SetCollect(Variant("Title"), Variant(QString(50, QLatin1Char('x')))));
    // Year refuses text it cannot convert with 3421. It refuses a number outside the 16-bit range
    // (40000 > 32767) with 3349. Both are refused at SetCollect, before Update.
    EXPECT_JET_ERROR(FEngine.get(), FRs->SetCollect(Variant("Year"), Variant("soon")), 3421);
    EXPECT_JET_ERROR(FEngine.get(), FRs->SetCollect(Variant("Year"), Variant(int32_t(40000))), 3349);
    // Required fields are checked at Update, not at AddNew or SetCollect. The message names the
    // field as Table.Field.
    EXPECT_JET_ERROR(FEngine.get(), FRs->Update(), 3314);  // Code is required
    EXPECT_EQ(LastErrorText(FEngine.get()).left(28), QStringLiteral("The field 'Movies.Code' cann"));
    // An empty string is not Null, so it passes the required check and is refused instead by the
    // zero-length check with 3315.
    FRs->SetCollect(Variant("Code"), Variant(""));
    EXPECT_JET_ERROR(FEngine.get(), FRs->Update(), 3315);
    EXPECT_EQ(LastErrorText(FEngine.get()), QStringLiteral("Field 'Movies.Code' cannot be a zero-length string."));
    FRs->SetCollect(Variant("Code"), Variant("K"));
    // Notes allows a zero-length string, so only Code needed a real value for this Update to pass.
    FRs->SetCollect(Variant("Notes"), Variant(""));  // allowed there
    ASSERT_OK(FRs->Update());
    // The unique index "Code" compares without case.
    ASSERT_OK(FRs->AddNew());
    // "k" duplicates "K" under the case-blind unique index, so Update refuses it with 3022 and the
    // row stays pending until CancelUpdate.
    FRs->SetCollect(Variant("Code"), Variant("k"));
    EXPECT_JET_ERROR(FEngine.get(), FRs->Update(), 3022);
    ASSERT_OK(FRs->CancelUpdate());
    // After CancelUpdate no edit is in progress, so Update and SetCollect both give 3020.
    EXPECT_JET_ERROR(FEngine.get(), FRs->Update(), 3020);
    EXPECT_JET_ERROR(FEngine.get(), FRs->SetCollect(Variant("Code"), Variant("z")), 3020);
    // Only the row with Code "K" was stored.
    EXPECT_EQ(RecordCount(FRs.get()), 1);
}

TEST_F(DaoRecordsetTest, SeekFindsTheFirstMatchInIndexOrder)
{
    // The rows are added in an order unlike the index order, so what Seek finds cannot come from
    // the order of insertion.
    AddMovie(FRs.get(), QStringLiteral("Brazil"), 1985, QStringLiteral("B1"));
    AddMovie(FRs.get(), QStringLiteral("alien"), 1979, QStringLiteral("A1"));
    AddMovie(FRs.get(), QStringLiteral("Aliens"), 1986, QStringLiteral("A2"));
    AddMovie(FRs.get(), QStringLiteral("Ärger"), 1990, QStringLiteral("X1"));
    AddMovie(FRs.get(), QStringLiteral("Zelig"), 1983, QStringLiteral("Z1"));
    // Seek needs an Index first: without one it fails with 3019. An unknown index name is refused
    // with 3015.
    EXPECT_JET_ERROR(FEngine.get(), Seek(FRs.get(), "=", {Variant("Alien")}), 3019);
    EXPECT_JET_ERROR(FEngine.get(), FRs->put_Index(QStringLiteral("NoIndex")), 3015);
    ASSERT_OK(FRs->put_Index(QStringLiteral("Title")));

    struct Case {
        const char *cmp;
        const char *key;
        const char *expect;  // nullptr: NoMatch
    };
    // Each case seeks one key with one operator. In Title order the rows stand as alien, Aliens,
    // Ärger, Brazil, Zelig. Matching ignores case and accents ("ALIEN" finds alien, "ärger" finds
    // Ärger), and "=" needs the whole key ("Alie" misses). ">=" "B" reaching Brazil shows that
    // Ärger sorts before B.
    const Case cases[] = {
        {"=", "ALIEN", "alien"},   {"=", "Alie", nullptr},     {">=", "Alie", "alien"},
        {">", "alien", "Aliens"},  {"<", "Aliens", "alien"},   {"<=", "brazil", "Brazil"},
        {"<", "alien", nullptr},   {">", "Zelig", nullptr},    {"=", "ärger", "Ärger"},
        {">=", "B", "Brazil"},
    };
    // SCOPED_TRACE labels a failure with the operator and key. A miss is not an error; it shows
    // only in NoMatch, while ASSERT_OK stops at a Seek that fails.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cmp) + " " + c.key);
        ASSERT_OK(Seek(FRs.get(), c.cmp, {Variant(c.key)}));
        EXPECT_EQ(NoMatch(FRs.get()), c.expect == nullptr);
        if (c.expect) {
            EXPECT_EQ(Title(this, FRs.get()), QString::fromUtf8(c.expect));
        }
    }
    // After a Seek the index order goes on with MoveNext.
    ASSERT_OK(Seek(FRs.get(), "=", {Variant("aliens")}));
    ASSERT_OK(FRs->MoveNext());
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("Ärger"));
    ASSERT_OK(FRs->MoveNext());
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("Brazil"));

    // Two keys, the second descending.
    AddMovie(FRs.get(), QStringLiteral("Blade Runner"), 1982, QStringLiteral("BR"));
    AddMovie(FRs.get(), QStringLiteral("E.T."), 1982, QStringLiteral("ET"));
    ASSERT_OK(FRs->put_Index(QStringLiteral("YearTitle")));
    // A Seek may give fewer keys than the index has. The single key 1982 finds the first 1982 row
    // in index order, E.T.
    ASSERT_OK(Seek(FRs.get(), "=", {Variant(int32_t(1982))}));
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("E.T."));
    // ">" with both keys finds the next row after (1982, E.T.) in index order. Because the title
    // runs descending, that row is Blade Runner.
    ASSERT_OK(Seek(FRs.get(), ">", {Variant(int32_t(1982)), Variant("E.T.")}));
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("Blade Runner"));
    ASSERT_OK(Seek(FRs.get(), "=", {Variant(int32_t(1982)), Variant("blade runner")}));
    EXPECT_FALSE(NoMatch(FRs.get()));
    // More keys than the index has fields, or an unknown operator, both give 3001.
    EXPECT_JET_ERROR(FEngine.get(), Seek(FRs.get(), "=", {Variant(1), Variant(2), Variant(3)}), 3001);
    EXPECT_JET_ERROR(FEngine.get(), Seek(FRs.get(), "~", {Variant(1)}), 3001);
}

TEST_F(DaoRecordsetTest, NavigationEditDeleteAndBookmarksOfDeletedRows)
{
    // Rows A, B and C get years 1 to 3; b keeps B's bookmark.
    AddMovie(FRs.get(), QStringLiteral("A"), 1, QStringLiteral("1"));
    const QByteArray b = AddMovie(FRs.get(), QStringLiteral("B"), 2, QStringLiteral("2"));
    AddMovie(FRs.get(), QStringLiteral("C"), 3, QStringLiteral("3"));
    ASSERT_OK(FRs->MoveFirst());
    ASSERT_OK(FRs->MoveNext());
    ASSERT_OK(FRs->Edit());
    int16_t mode = 0;
    FRs->get_EditMode(&mode);
    EXPECT_EQ(mode, dao::dbEditInProgress);
    FRs->SetCollect(Variant("Title"), Variant("B2"));
    // During Edit, GetCollect reads the edit buffer, so the new title shows before Update.
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("B2"));  // the edit buffer
    ASSERT_OK(FRs->Update());
    QByteArray last;
    FRs->get_LastModified(&last);
    // Editing keeps a row's bookmark: LastModified after Update equals the bookmark AddMovie
    // returned for B.
    EXPECT_EQ(last, b);
    // Delete leaves the deleted row current but without a record. Reading it gives 3167 until the
    // next move.
    ASSERT_OK(FRs->Delete());
    Variant v;
    EXPECT_JET_ERROR(FEngine.get(), FRs->GetCollect(Variant("Title"), &v), 3167);
    // From the deleted B, MoveNext reaches C, and MovePrevious from C reaches A. B's old bookmark
    // is refused with 3159.
    ASSERT_OK(FRs->MoveNext());
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("C"));
    EXPECT_JET_ERROR(FEngine.get(), FRs->put_Bookmark(b), 3159);
    ASSERT_OK(FRs->MovePrevious());
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("A"));
    // A move before A sets only BOF, not EOF. One more MovePrevious is error 3021, as are MoveNext
    // and Edit at EOF.
    ASSERT_OK(FRs->MovePrevious());
    EXPECT_TRUE(Bof(FRs.get()));
    EXPECT_FALSE(Eof(FRs.get()));
    EXPECT_JET_ERROR(FEngine.get(), FRs->MovePrevious(), 3021);
    ASSERT_OK(FRs->MoveLast());
    ASSERT_OK(FRs->MoveNext());
    EXPECT_TRUE(Eof(FRs.get()));
    EXPECT_JET_ERROR(FEngine.get(), FRs->MoveNext(), 3021);
    EXPECT_JET_ERROR(FEngine.get(), FRs->Edit(), 3021);
    // A and C remain.
    EXPECT_EQ(RecordCount(FRs.get()), 2);
}

TEST_F(DaoRecordsetTest, RecordsetsOfOneDatabaseSeeEachOtherAndEditAtOnce)
{
    // other is a second table-type recordset on the same database. It counts the row FRs adds next
    // without any requery.
    auto other = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    AddMovie(FRs.get(), QStringLiteral("One"), 1, QStringLiteral("1"));
    EXPECT_EQ(RecordCount(other.get()), 1);
    // A clone of a table-type recordset starts before the first row.
    IDaoRecordset *c = nullptr;
    ASSERT_OK(FRs->Clone(&c));
    auto clone = ComPtr<IDaoRecordset>::adopt(c);
    // Because the clone starts before the first row, a single MoveNext reaches One.
    EXPECT_TRUE(Bof(clone.get()));
    EXPECT_FALSE(Eof(clone.get()));
    ASSERT_OK(clone->MoveNext());
    EXPECT_EQ(Title(this, clone.get()), QStringLiteral("One"));
    ASSERT_OK(other->MoveFirst());
    EXPECT_EQ(Title(this, other.get()), QStringLiteral("One"));
    // Two is added through other and is seen by FRs: after MoveFirst lands on One, MoveNext
    // reaches Two.
    AddMovie(other.get(), QStringLiteral("Two"), 2, QStringLiteral("2"));
    ASSERT_OK(FRs->MoveFirst());
    ASSERT_OK(FRs->MoveNext());
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("Two"));
    // Both in Edit at once.
    ASSERT_OK(FRs->Edit());
    ASSERT_OK(other->Edit());
    FRs->SetCollect(Variant("Year"), Variant(int32_t(20)));
    other->SetCollect(Variant("Year"), Variant(int32_t(10)));
    ASSERT_OK(FRs->Update());
    ASSERT_OK(other->Update());
    ASSERT_OK(FRs->MoveFirst());
    EXPECT_EQ(Get(FRs.get(), "Year"), Variant(int16_t(10)));
    ASSERT_OK(FRs->MoveNext());
    EXPECT_EQ(Get(FRs.get(), "Year"), Variant(int16_t(20)));
}

TEST_F(DaoRecordsetTest, LongValuesGoInAndOutInChunks)
{
    // The 700000 bytes are each the low byte of i × 7, so the content varies and a chunk put at
    // the wrong offset would change it.
    QByteArray picture;
    for (int i = 0; i < 700000; ++i)
        picture.append(char(i * 7));
    ASSERT_OK(FRs->AddNew());
    FRs->SetCollect(Variant("Code"), Variant("P"));
    // The Field object is taken once from FRs's Fields. It keeps working after Update and after
    // moves, reading and writing the current row of FRs.
    IDaoFields *fs = nullptr;
    FRs->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    IDaoField *f = nullptr;
    ASSERT_OK(fields->get_Item(Variant("cover"), &f));
    auto cover = ComPtr<IDaoField>::adopt(f);
    // Pieces of 262144 bytes send the 700000 bytes in three calls: 262144, 262144 and the
    // remaining 175712.
    const int piece = 262144;
    for (int off = 0; off < picture.size(); off += piece)
        ASSERT_OK(cover->AppendChunk(Variant(picture.mid(off, piece))));
    ASSERT_OK(FRs->Update());
    ASSERT_OK(FRs->MoveFirst());
    int32_t size = 0;
    // FieldSize gives the stored length in bytes, which must equal the 700000 sent.
    ASSERT_OK(cover->FieldSize(&size));
    EXPECT_EQ(size, picture.size());
    QByteArray back;
    // GetChunk(offset, count) is called at offsets 0, 262144 and 524288. The last call asks for
    // more than is left and must give only the 175712 remaining bytes, since the joined result has
    // to equal the picture.
    for (int off = 0; off < size; off += piece) {
        Variant chunk;
        ASSERT_OK(cover->GetChunk(off, piece, &chunk));
        ASSERT_TRUE(chunk.IsByteArray());
        back += chunk.RawBytes();
    }
    EXPECT_EQ(back, picture);
    Variant past;
    // Reading at an offset equal to the size, just past the end, gives Null rather than an error.
    ASSERT_OK(cover->GetChunk(size, 10, &past));
    EXPECT_TRUE(past.IsNull());
    // A first AppendChunk in an edit replaces the value, the next ones append.
    ASSERT_OK(FRs->Edit());
    // "ab" replaces the 700000-byte picture and "cd" is appended to it, giving "abcd".
    cover->AppendChunk(Variant(QByteArray("ab")));
    cover->AppendChunk(Variant(QByteArray("cd")));
    ASSERT_OK(FRs->Update());
    EXPECT_EQ(Get(FRs.get(), "Cover"), Variant(QByteArray("abcd")));
    // Chunks of a field that holds no value.
    IDaoField *nf = nullptr;
    // Notes holds Null in this row, and GetChunk on it returns Null too.
    fields->get_Item(Variant("Notes"), &nf);
    auto notes = ComPtr<IDaoField>::adopt(nf);
    Variant none;
    ASSERT_OK(notes->GetChunk(0, 10, &none));
    EXPECT_TRUE(none.IsNull());
    // After Update no edit is in progress, so AppendChunk is refused with 3020.
    EXPECT_JET_ERROR(FEngine.get(), cover->AppendChunk(Variant(QByteArray("x"))), 3020);
}

// Texts are stored as they came, whatever their length and characters (the
// engine hands short and long ASCII texts, and any other, to SQLite in
// different ways), and read back so by a recordset opened afresh.
TEST_F(DaoRecordsetTest, TextsOfAnyLengthAndCharacterComeBackAsTheyWent)
{
    // Each repeat is 23 characters, so ascii is 4600 characters long. The list tries a null
    // string, lengths 256 and 257, the whole text, non-ASCII text at the end and at the start, and
    // a NUL inside.
    const QString ascii = QStringLiteral("Plot line\twith a tab.\r\n").repeated(200);
    const QStringList notes = {QString(),
                               ascii.left(256),
                               ascii.left(257),
                               ascii,
                               ascii + QStringLiteral("\u00e9"),
                               QStringLiteral("\u65e5\u672c ") + ascii.left(300),
                               ascii.left(100) + QChar(0) + ascii.left(300)};
    for (int i = 0; i < notes.size(); ++i) {
        ASSERT_OK(FRs->AddNew());
        // Code gets the list index as text, "0" to "6". This keeps Code unique and tells the rows
        // apart on the way back.
        ASSERT_OK(FRs->SetCollect(Variant("Code"), Variant(QString::number(i))));
        ASSERT_OK(FRs->SetCollect(Variant("Notes"), Variant(notes[i])));
        ASSERT_OK(FRs->Update());
    }
    FRs->Close();
    FRs = Open(FDb.get(), QStringLiteral("Movies"), 0);
    ASSERT_TRUE(FRs);
    // The test expects PrimaryKey order to return the rows in the order they were added, so row i
    // is compared with notes[i]. The null string must read back as a value whose ToString is
    // empty.
    ASSERT_OK(FRs->put_Index(QStringLiteral("PrimaryKey")));
    ASSERT_OK(FRs->MoveFirst());
    // MoveNext runs after each comparison as the loop's step. ASSERT_FALSE(Eof) stops the loop if
    // fewer rows come back than went in.
    for (int i = 0; i < notes.size(); ++i, FRs->MoveNext()) {
        ASSERT_FALSE(Eof(FRs.get()));
        const Variant v = Get(FRs.get(), "Notes");
        EXPECT_EQ(v.ToString(), notes[i]) << "text " << i;
    }
}

TEST_F(DaoRecordsetTest, TransactionsNestAndRollBackRowsOfEveryRecordset)
{
    // other shares the database's transactions with FRs. The row it adds at the inner level is
    // counted through FRs.
    auto other = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    AddMovie(FRs.get(), QStringLiteral("Kept"), 1, QStringLiteral("1"));
    ASSERT_OK(FDb->BeginTrans());
    AddMovie(FRs.get(), QStringLiteral("Outer"), 2, QStringLiteral("2"));
    ASSERT_OK(FDb->BeginTrans());
    AddMovie(other.get(), QStringLiteral("Inner"), 3, QStringLiteral("3"));
    // The three rows are Kept, Outer and Inner: rows of uncommitted levels are visible to both
    // recordsets of the database.
    EXPECT_EQ(RecordCount(FRs.get()), 3);
    // Rollback ends only the inner level and drops Inner. CommitTrans then ends the outer level
    // and keeps Kept and Outer.
    ASSERT_OK(FDb->Rollback());
    EXPECT_EQ(RecordCount(FRs.get()), 2);
    ASSERT_OK(FDb->CommitTrans(0));
    EXPECT_EQ(RecordCount(other.get()), 2);
    // With no transaction open, CommitTrans and Rollback both give 3034.
    EXPECT_JET_ERROR(FEngine.get(), FDb->CommitTrans(0), 3034);
    EXPECT_JET_ERROR(FEngine.get(), FDb->Rollback(), 3034);
    // Five levels may be open at once. A sixth BeginTrans is refused with 3003, and five Rollbacks
    // close them all.
    for (int i = 0; i < 5; ++i)
        ASSERT_OK(FDb->BeginTrans());
    EXPECT_JET_ERROR(FEngine.get(), FDb->BeginTrans(), 3003);
    for (int i = 0; i < 5; ++i)
        ASSERT_OK(FDb->Rollback());

    // A rollback undoes definitions as well.
    ASSERT_OK(FDb->BeginTrans());
    // After the Rollback the table Temp does not exist, so opening it gives 3078.
    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE TABLE Temp (X LONG)"), OmittedParam()));
    ASSERT_OK(FDb->Rollback());
    IDaoRecordset *none = nullptr;
    EXPECT_JET_ERROR(FEngine.get(), FDb->OpenRecordset(QStringLiteral("Temp"), OmittedParam(), OmittedParam(), &none),
                     3078);

    // Releasing the database with an open transaction rolls it back.
    ASSERT_OK(FDb->BeginTrans());
    AddMovie(FRs.get(), QStringLiteral("Lost"), 4, QStringLiteral("4"));
    // Both recordsets and the database are released while the transaction holding Lost is still
    // open. A new OpenDatabase of the same file then counts only Kept and Outer.
    FRs.reset();
    other.reset();
    FDb.reset();
    IDaoDatabase *d = nullptr;
    ASSERT_OK(FEngine->OpenDatabase(Path("movies.mdb"), Variant(false), Variant(false), OmittedParam(), &d));
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    auto rs = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    EXPECT_EQ(RecordCount(rs.get()), 2);
    // A closed database leaves its recordsets invalid.
    ASSERT_OK(db->Close());
    // After Close, MoveFirst on the recordset gives 3420.
    EXPECT_JET_ERROR(FEngine.get(), rs->MoveFirst(), 3420);
}

// A table read row after row reads each row as the table holds it at that
// moment, whatever happens to the rows ahead meanwhile: changed through
// another recordset or SQL, deleted, or definitions changed under the read
// (another table's: the table read is open, so its own design stays).
TEST_F(DaoRecordsetTest, ReadingInOrderSeesTheRowsAheadAsTheyStandNow)
{
    // Other exists so that an index can be created, during the read, on a table that is not being
    // read.
    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE TABLE Other (X LONG)"), OmittedParam()));
    // Titles T00 to T39 are zero-padded, so text order equals number order. Year is 1900 + i and
    // Code is i.
    for (int i = 0; i < 40; ++i)
        AddMovie(FRs.get(), QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), 1900 + i, QString::number(i));
    // other reads in Title order so it can Seek the rows that are changed ahead of the read.
    auto other = Open(FDb.get(), QStringLiteral("Movies"), 0);
    ASSERT_OK(other->put_Index(QStringLiteral("Title")));
    // The same read runs in table order ("" clears the Index) and then in Title order. At the end
    // of each pass the changes are undone, so the second pass starts from the same rows.
    for (const char *index : {"", "Title"}) {
        SCOPED_TRACE(index);
        ASSERT_OK(FRs->put_Index(QString::fromLatin1(index)));
        ASSERT_OK(FRs->MoveFirst());
        QStringList read;
        for (int n = 0; !Eof(FRs.get()); ++n) {
            read << Title(this, FRs.get()) + QLatin1Char('/') + Get(FRs.get(), "Year").ToString();
            // While T05 is current, T07, still ahead, gets Year 1 through the other recordset. At
            // T10, T12 gets Year 2 by SQL; at T15, T17 is deleted by SQL.
            if (n == 5) {
                ASSERT_OK(Seek(other.get(), "=", {Variant("T07")}));
                ASSERT_OK(other->Edit());
                ASSERT_OK(other->SetCollect(Variant("Year"), Variant(int32_t(1))));
                ASSERT_OK(other->Update());
            } else if (n == 10) {
                ASSERT_OK(FDb->Execute(QStringLiteral("UPDATE Movies SET [Year] = 2 WHERE Title = 'T12'"), OmittedParam()));
            } else if (n == 15) {
                ASSERT_OK(FDb->Execute(QStringLiteral("DELETE FROM Movies WHERE Title = 'T17'"), OmittedParam()));
            } else if (n == 20) {
                // An index on Movies is refused with 3211 while FRs has the table open. One on
                // Other succeeds, and the read goes on.
                EXPECT_JET_ERROR(FEngine.get(),
                                 FDb->Execute(QStringLiteral("CREATE INDEX ByYear ON Movies ([Year])"), OmittedParam()),
                                 3211);
                ASSERT_OK(FDb->Execute(QStringLiteral("CREATE INDEX ByX ON Other (X)"), OmittedParam()));
            }
            ASSERT_OK(FRs->MoveNext());
        }
        // The read saw both changed years and not the deleted row, so it read 39 of the 40 rows.
        EXPECT_TRUE(read.contains(QStringLiteral("T07/1")));
        EXPECT_TRUE(read.contains(QStringLiteral("T12/2")));
        EXPECT_FALSE(read.contains(QStringLiteral("T17/1917")));
        EXPECT_EQ(read.size(), 39);
        // Undo the changes: drop ByX so it can be created again, put T17 back with Code x17, and
        // reset the years of T07 and T12. Mid(Title, 2) of "T07" is "07", so its year becomes 1900
        // + 7 = 1907.
        ASSERT_OK(FDb->Execute(QStringLiteral("DROP INDEX ByX ON Other"), OmittedParam()));
        ASSERT_OK(FDb->Execute(QStringLiteral("INSERT INTO Movies (Title, [Year], Code) VALUES ('T17', 1917, 'x17')"),
                               OmittedParam()));
        for (const char *t : {"T07", "T12"})
            ASSERT_OK(FDb->Execute(QStringLiteral("UPDATE Movies SET [Year] = 1900 + Mid(Title, 2) WHERE Title = '%1'")
                                       .arg(QLatin1String(t)),
                                   OmittedParam()));
    }
}

TEST_F(DaoRecordsetTest, LoopOverATableEditingEveryRowVisitsEachOnce)
{
    // 50 rows, T00 to T49, with Year 1900 + i.
    for (int i = 0; i < 50; ++i)
        AddMovie(FRs.get(), QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), 1900 + i, QString::number(i));
    for (const char *index : {"", "Title"}) {
        SCOPED_TRACE(index);
        ASSERT_OK(FRs->put_Index(QString::fromLatin1(index)));
        ASSERT_OK(FRs->MoveFirst());
        int visited = 0;
        // Each pass edits every row and moves on. visited must be exactly 50 in both orders, so an
        // edited row is neither met again nor skipped.
        while (!Eof(FRs.get())) {
            ASSERT_OK(FRs->Edit());
            FRs->SetCollect(Variant("Year"), Variant(int32_t(Get(FRs.get(), "Year").ToInt() + 1)));
            ASSERT_OK(FRs->Update());
            ASSERT_OK(FRs->MoveNext());
            ++visited;
        }
        EXPECT_EQ(visited, 50);
    }
    // The two passes added 2 to every year, so T49 went from 1949 to 1951.
    ASSERT_OK(FRs->put_Index(QStringLiteral("Title")));
    ASSERT_OK(Seek(FRs.get(), "=", {Variant("T49")}));
    EXPECT_EQ(Get(FRs.get(), "Year"), Variant(int16_t(1951)));
    // Changing the indexed field moves the row in the order.
    ASSERT_OK(FRs->MoveFirst());
    ASSERT_OK(FRs->Edit());
    FRs->SetCollect(Variant("Title"), Variant("ZZ"));
    ASSERT_OK(FRs->Update());
    ASSERT_OK(FRs->MoveNext());
    EXPECT_TRUE(Eof(FRs.get()));
}

TEST_F(DaoRecordsetTest, WorkspaceTransactionsSpanItsDatabasesAndCollectionsEnumerate)
{
    // Workspace 0 of the engine holds one open database, FDb.
    IDaoWorkspaces *ws = nullptr;
    FEngine->get_Workspaces(&ws);
    auto workspaces = ComPtr<IDaoWorkspaces>::adopt(ws);
    IDaoWorkspace *w = nullptr;
    ASSERT_OK(workspaces->get_Item(Variant(int32_t(0)), &w));
    auto wsp = ComPtr<IDaoWorkspace>::adopt(w);
    IDaoDatabases *ds = nullptr;
    wsp->get_Databases(&ds);
    auto databases = ComPtr<IDaoDatabases>::adopt(ds);
    int16_t n = 0;
    databases->get_Count(&n);
    EXPECT_EQ(n, 1);
    // BeginTrans and Rollback on the engine cover FDb: the row added through FRs is gone. The
    // workspace then has no transaction to commit, so CommitTrans gives 3034.
    ASSERT_OK(FEngine->BeginTrans());
    AddMovie(FRs.get(), QStringLiteral("Gone"), 1, QStringLiteral("G"));
    ASSERT_OK(FEngine->Rollback());
    EXPECT_EQ(RecordCount(FRs.get()), 0);
    EXPECT_JET_ERROR(FEngine.get(), wsp->CommitTrans(0), 3034);

    IDaoRecordsets *rss = nullptr;
    // FRs is the only recordset open on FDb.
    FDb->get_Recordsets(&rss);
    auto recordsets = ComPtr<IDaoRecordsets>::adopt(rss);
    recordsets->get_Count(&n);
    EXPECT_EQ(n, 1);
    IDaoFields *fs = nullptr;
    FRs->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    IUnknown *u = nullptr;
    // NewEnum returns an IUnknown that is an IDaoEnumVariant. Next fills item and returns S_OK
    // until the fields run out, and each item holds a dispatch pointer that is an IDaoField.
    ASSERT_OK(fields->NewEnum(&u));
    auto *en = dynamic_cast<IDaoEnumVariant *>(u);
    ASSERT_NE(en, nullptr);
    QStringList names;
    Variant item;
    while (en->Next(&item) == S_OK) {
        QString name;
        dynamic_cast<IDaoField *>(item.RawDispatch())->get_Name(&name);
        names << name;
    }
    // Release drops the reference that NewEnum handed out.
    u->Release();
    // The fields enumerate in table order, nine of them.
    EXPECT_EQ(names, (QStringList{"ID", "Title", "Year", "Seen", "Added", "Price", "Notes", "Cover", "Code"}));
}

TEST_F(DaoRecordsetTest, FieldValidationRulesAreCheckedAtUpdate)
{
    // The rules are set on the TableDef's fields, yet FRs, opened before they were set, still
    // applies them at Update.
    IDaoTableDefs *ts = nullptr;
    FDb->get_TableDefs(&ts);
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    IDaoTableDef *t = nullptr;
    ASSERT_OK(tables->get_Item(Variant("Movies"), &t));
    auto td = ComPtr<IDaoTableDef>::adopt(t);
    IDaoFields *fs = nullptr;
    td->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    IDaoField *f = nullptr;
    ASSERT_OK(fields->get_Item(Variant("Year"), &f));
    auto year = ComPtr<IDaoField>::adopt(f);
    // Year must lie between 1880 and 2100. Title must not match x*, and it gets its own
    // ValidationText.
    ASSERT_OK(year->put_ValidationRule(QStringLiteral("Between 1880 And 2100")));
    ASSERT_OK(fields->get_Item(Variant("Title"), &f));
    auto title = ComPtr<IDaoField>::adopt(f);
    ASSERT_OK(title->put_ValidationRule(QStringLiteral("Not Like 'x*'")));
    ASSERT_OK(title->put_ValidationText(QStringLiteral("No titles with x, please.")));

    ASSERT_OK(FRs->AddNew());
    FRs->SetCollect(Variant("Code"), Variant("V"));
    // SetCollect accepts 1500; the rule fails only at Update, with 3317. With no ValidationText
    // set, the message is built from the rule and Table.Field.
    FRs->SetCollect(Variant("Year"), Variant(int32_t(1500)));
    EXPECT_JET_ERROR(FEngine.get(), FRs->Update(), 3317);
    EXPECT_EQ(LastErrorText(FEngine.get()),
              QStringLiteral("One or more values are prohibited by the validation rule 'Between 1880 And 2100' set for "
                             "'Movies.Year'. Enter a value that the expression for this field can accept."));
    FRs->SetCollect(Variant("Year"), Variant(int32_t(1999)));
    // "X-Files" starts with an upper-case X yet breaks Not Like 'x*', so Like compares without
    // case. With a ValidationText set, 3316 carries that text alone.
    FRs->SetCollect(Variant("Title"), Variant("X-Files"));
    EXPECT_JET_ERROR(FEngine.get(), FRs->Update(), 3316);
    EXPECT_EQ(LastErrorText(FEngine.get()), QStringLiteral("No titles with x, please."));
    FRs->SetCollect(Variant("Title"), Variant::Null());  // a Null passes both rules
    ASSERT_OK(FRs->Update());
}

TEST_F(DaoRecordsetTest, EditOfTheCurrentRowDeletedElsewhereHasNoCurrentRecord)
{
    IDaoRecordset *cl = nullptr;
    ASSERT_OK(FRs->Clone(&cl));
    // The clone is made before any rows exist and still shares the bookmarks taken later.
    auto other = ComPtr<IDaoRecordset>::adopt(cl);  // a clone shares the bookmarks
    AddMovie(FRs.get(), QStringLiteral("A"), 1, QStringLiteral("1"));
    const QByteArray b = AddMovie(FRs.get(), QStringLiteral("B"), 2, QStringLiteral("2"));
    const QByteArray c = AddMovie(FRs.get(), QStringLiteral("C"), 3, QStringLiteral("3"));
    // Both recordsets stand on B and the clone deletes it. FRs's current row is then gone, so its
    // Edit gives 3021.
    ASSERT_OK(FRs->put_Bookmark(b));
    ASSERT_OK(other->put_Bookmark(b));
    ASSERT_OK(other->Delete());
    EXPECT_JET_ERROR(FEngine.get(), FRs->Edit(), 3021);
    ASSERT_OK(FRs->put_Bookmark(c));
    // A row still there is edited at once, wherever the key list stands.
    AddMovie(other.get(), QStringLiteral("D"), 4, QStringLiteral("4"));
    ASSERT_OK(FRs->Edit());
    FRs->SetCollect(Variant("Year"), Variant(int32_t(30)));
    ASSERT_OK(FRs->Update());
    ASSERT_OK(FRs->MoveNext());
    EXPECT_EQ(Title(this, FRs.get()), QStringLiteral("D"));
    ASSERT_OK(FRs->MovePrevious());
    EXPECT_EQ(Get(FRs.get(), "Year"), Variant(int16_t(30)));
}

TEST_F(DaoRecordsetTest, RecordsetsOpenedAfterDefinitionsChangeFollowTheNewDefinitions)
{
    AddMovie(FRs.get(), QStringLiteral("Alien"), 1979, QStringLiteral("A1"));
    ASSERT_OK(FRs->put_Index(QStringLiteral("Title")));
    ASSERT_OK(Seek(FRs.get(), "=", {Variant("Alien")}));
    EXPECT_FALSE(NoMatch(FRs.get()));
    // FRs is released before DROP TABLE.
    FRs.reset();

    // A table of the same name with other columns in another order.
    ASSERT_OK(FDb->Execute(QStringLiteral("DROP TABLE Movies"), OmittedParam()));
    // The new Movies has three columns in another order and no ID. The only index on it is the one
    // named Title.
    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE TABLE Movies (Code TEXT(10), Extra LONG, Title TEXT(50))"),
                           OmittedParam()));
    ASSERT_OK(FDb->Execute(QStringLiteral("CREATE INDEX Title ON Movies (Title DESC)"), OmittedParam()));
    auto rs = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    IDaoFields *fs = nullptr;
    ASSERT_OK(rs->get_Fields(&fs));
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    int16_t count = 0;
    fields->get_Count(&count);
    EXPECT_EQ(count, 3);
    // Code is left unset and is not required in the new table, so Update passes and Code reads
    // Null.
    for (const char *title : {"Brazil", "Alien"}) {
        ASSERT_OK(rs->AddNew());
        ASSERT_OK(rs->SetCollect(Variant("Title"), Variant(title)));
        ASSERT_OK(rs->SetCollect(Variant("Extra"), Variant(int32_t(7))));
        ASSERT_OK(rs->Update());
    }
    ASSERT_OK(rs->put_Index(QStringLiteral("Title")));
    // With the index descending, the order is Brazil, Alien. ">=" "B" lands on Alien, which is
    // below B in text order: the comparison follows the direction of the index.
    ASSERT_OK(Seek(rs.get(), ">=", {Variant("B")}));
    ASSERT_FALSE(NoMatch(rs.get()));
    EXPECT_EQ(Get(rs.get(), "Title"), Variant("Alien"));  // the index runs downwards
    EXPECT_EQ(Get(rs.get(), "Extra"), Variant(int32_t(7)));
    EXPECT_TRUE(Get(rs.get(), "Code").IsNull());

    // A column added in a transaction that is rolled back is gone again
    // (the table's recordset is closed first: Jet changes no open table).
    rs.reset();
    ASSERT_OK(FDb->BeginTrans());
    // During the transaction, a newly opened recordset sees the added column Late, and a row is
    // written into it.
    ASSERT_OK(FDb->Execute(QStringLiteral("ALTER TABLE Movies ADD COLUMN Late TEXT(5)"), OmittedParam()));
    auto during = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    ASSERT_OK(during->AddNew());
    ASSERT_OK(during->SetCollect(Variant("Late"), Variant("x")));
    ASSERT_OK(during->Update());
    during.reset();
    ASSERT_OK(FDb->Rollback());
    auto after = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    ASSERT_OK(after->AddNew());
    Variant v;
    // After the Rollback, Late is unknown (3265) and the row written through during is gone too:
    // Brazil, Alien and Zelig make 3.
    EXPECT_JET_ERROR(FEngine.get(), after->SetCollect(Variant("Late"), Variant("x")), 3265);
    ASSERT_OK(after->SetCollect(Variant("Title"), Variant("Zelig")));
    ASSERT_OK(after->Update());
    EXPECT_EQ(RecordCount(after.get()), 3);
    ASSERT_OK(after->put_Index(QStringLiteral("Title")));
    // The new table has no index named Code, so it is refused with 3015.
    EXPECT_JET_ERROR(FEngine.get(), after->put_Index(QStringLiteral("Code")), 3015);
    ASSERT_OK(Seek(after.get(), "=", {Variant("Zelig")}));
    EXPECT_FALSE(NoMatch(after.get()));
}

// Jet moves from a current row that another recordset or SQL deleted to the
// rows next to it, in the recordset's order; the row itself reads as 3167.
TEST_F(DaoRecordsetTest, MovesFromACurrentRowDeletedElsewhereGoToItsNeighbours)
{
    // Each case gives the recordset type, its Index ("" for none), whether SQL or another
    // recordset deletes the row, which row is current, and the direction of the moves.
    struct Case {
        int type;
        const char *index;
        bool bySql;
        const char *current;
        bool backwards;
        const char *visited;  // the titles the moves reach before BOF/EOF
    };
    // Added D, B, C, A; the index "Title" orders them A, B, C, D.
    const Case cases[] = {
        {dao::dbOpenTable, "", false, "B", false, "C A"},
        {dao::dbOpenTable, "", true, "B", true, "D"},
        {dao::dbOpenTable, "", true, "A", false, ""},
        {dao::dbOpenTable, "Title", false, "B", false, "C D"},
        {dao::dbOpenTable, "Title", true, "B", true, "A"},
        {dao::dbOpenTable, "Title", false, "C", true, "B A"},
        {dao::dbOpenTable, "Title", false, "A", true, ""},
        {dao::dbOpenDynaset, "", true, "B", false, "C A"},
        {dao::dbOpenDynaset, "", false, "B", true, "D"},
    };
    // Each case gets its own database file, neighbours0.mdb, neighbours1.mdb and so on, so a
    // deletion in one case cannot reach the next.
    int n = 0;
    // Example: in table order D B C A, B is deleted by a recordset and the moves go forwards. They
    // reach C, then A, then EOF, so visited is "C A". With the Title index the same case gives "C
    // D".
    for (const Case &k : cases) {
        SCOPED_TRACE(QStringLiteral("type %1, index \"%2\", %3 %4, %5")
                         .arg(k.type)
                         .arg(QLatin1String(k.index), k.bySql ? QStringLiteral("SQL deletes") : QStringLiteral("recordset deletes"),
                              QLatin1String(k.current), k.backwards ? QStringLiteral("backwards") : QStringLiteral("forwards"))
                         .toStdString());
        auto db = CreateMoviesDb(QStringLiteral("neighbours%1.mdb").arg(n++));
        ASSERT_TRUE(db);
        {
            // The adding recordset lives in a block, so it is released before rs opens.
            auto add = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
            for (const char *t : {"D", "B", "C", "A"})
                AddMovie(add.get(), QLatin1String(t), 1, QLatin1String(t));
        }
        auto rs = Open(db.get(), QStringLiteral("Movies"), k.type);
        ASSERT_TRUE(rs);
        // Without an Index the recordset opens on its first row.
        if (*k.index) {
            ASSERT_OK(rs->put_Index(QLatin1String(k.index)));
            ASSERT_OK(rs->MoveFirst());
        }
        // Walk forwards until the case's current title is current; ASSERT_FALSE(Eof) catches a
        // title that was never found.
        while (!Eof(rs.get()) && Title(this, rs.get()) != QLatin1String(k.current)) {
            ASSERT_OK(rs->MoveNext());
        }
        ASSERT_FALSE(Eof(rs.get()));
        if (k.bySql) {
            ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Movies WHERE Title = '%1'").arg(QLatin1String(k.current)),
                                  OmittedParam()));
        } else {
            // The deleting recordset is separate from rs and reaches the row by Seek on Title.
            auto other = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
            ASSERT_OK(other->put_Index(QStringLiteral("Title")));
            ASSERT_OK(Seek(other.get(), QStringLiteral("="), {Variant(QLatin1String(k.current))}));
            ASSERT_FALSE(NoMatch(other.get()));
            ASSERT_OK(other->Delete());
        }
        Variant v;
        // The deleted row stays current but reads as 3167.
        EXPECT_JET_ERROR(FEngine.get(), rs->GetCollect(Variant("Title"), &v), 3167);
        QStringList visited;
        // Each move must succeed, even the first one from the deleted row. The loop stops at BOF
        // or EOF in the direction of travel.
        for (;;) {
            ASSERT_OK(k.backwards ? rs->MovePrevious() : rs->MoveNext());
            if (k.backwards ? Bof(rs.get()) : Eof(rs.get()))
                break;
            visited << Title(this, rs.get());
        }
        EXPECT_EQ(visited.join(QLatin1Char(' ')), QLatin1String(k.visited));
    }

    // A row made current by its bookmark before any move read the key list.
    AddMovie(FRs.get(), QStringLiteral("X"), 1, QStringLiteral("X"));
    const QByteArray y = AddMovie(FRs.get(), QStringLiteral("Y"), 2, QStringLiteral("Y"));
    const QByteArray z = AddMovie(FRs.get(), QStringLiteral("Z"), 3, QStringLiteral("Z"));
    AddMovie(FRs.get(), QStringLiteral("W"), 4, QStringLiteral("W"));
    const struct {
        QByteArray bookmark;
        const char *title;
        bool backwards;
        const char *reached;
    } marks[] = {{y, "Y", false, "Z"}, {z, "Z", true, "X"}};  // X Y Z W, then X Z W
    // Each pass clones FRs, so the clone accepts the bookmark and makes that row current by it
    // alone. SQL then deletes the row, and one move must reach its neighbour. After Y comes Z;
    // before Z comes X, since Y is already gone.
    for (const auto &m : marks) {
        IDaoRecordset *c = nullptr;
        ASSERT_OK(FRs->Clone(&c));
        auto rs = ComPtr<IDaoRecordset>::adopt(c);
        ASSERT_OK(rs->put_Bookmark(m.bookmark));
        ASSERT_OK(FDb->Execute(QStringLiteral("DELETE FROM Movies WHERE Title = '%1'").arg(QLatin1String(m.title)),
                               OmittedParam()));
        ASSERT_OK(m.backwards ? rs->MovePrevious() : rs->MoveNext());
        EXPECT_EQ(Title(this, rs.get()), QLatin1String(m.reached));
    }

    // The same in index order, the row found by Seek or by its bookmark
    // (a clone's) before any move read the key list.
    const QByteArray r = AddMovie(FRs.get(), QStringLiteral("R"), 5, QStringLiteral("R"));
    for (const char *t : {"P", "Q", "S"})
        AddMovie(FRs.get(), QLatin1String(t), 6, QLatin1String(t));
    const struct {
        bool bySeek;
        const char *title;
        bool backwards;
        const char *reached;
    } found[] = {{true, "Q", false, "R"}, {true, "S", true, "R"}, {false, "R", false, "W"}};  // P Q R S W X
    // Q is found by Seek and deleted, and MoveNext reaches R. S is deleted and MovePrevious
    // reaches R. Finally R, made current by its bookmark, is deleted, and MoveNext passes to W.
    for (const auto &m : found) {
        SCOPED_TRACE(m.title);
        IDaoRecordset *c = nullptr;
        ASSERT_OK(FRs->Clone(&c));
        auto rs = ComPtr<IDaoRecordset>::adopt(c);
        ASSERT_OK(rs->put_Index(QStringLiteral("Title")));
        if (m.bySeek) {
            ASSERT_OK(Seek(rs.get(), QStringLiteral("="), {Variant(QLatin1String(m.title))}));
        } else {
            ASSERT_OK(rs->put_Bookmark(r));
        }
        ASSERT_OK(FDb->Execute(QStringLiteral("DELETE FROM Movies WHERE Title = '%1'").arg(QLatin1String(m.title)),
                               OmittedParam()));
        ASSERT_OK(m.backwards ? rs->MovePrevious() : rs->MoveNext());
        EXPECT_EQ(Title(this, rs.get()), QLatin1String(m.reached));
    }
}

// Microsoft DAO 3.6 reference, Bookmark property: a bookmark belongs to the
// recordset that made it and its clones; another recordset refuses it with
// 3159, even one over the same table.
TEST_F(DaoRecordsetTest, BookmarksOfAnotherRecordsetAreRefused)
{
    // mark is the bookmark of A in FRs.
    const QByteArray mark = AddMovie(FRs.get(), QStringLiteral("A"), 1, QStringLiteral("1"));
    AddMovie(FRs.get(), QStringLiteral("B"), 2, QStringLiteral("2"));
    // The check is repeated for a table-type, a dynaset and a snapshot recordset on the same
    // table.
    for (int type : {int(dao::dbOpenTable), int(dao::dbOpenDynaset), int(dao::dbOpenSnapshot)}) {
        SCOPED_TRACE(type);
        auto other = Open(FDb.get(), QStringLiteral("Movies"), type);
        EXPECT_JET_ERROR(FEngine.get(), other->put_Bookmark(mark), 3159);
        QByteArray own;
        // other has just opened on its first row, A. FRs refuses other's bookmark for A, but
        // other's clone takes it and lands on A.
        ASSERT_OK(other->get_Bookmark(&own));
        EXPECT_JET_ERROR(FEngine.get(), FRs->put_Bookmark(own), 3159);
        IDaoRecordset *c = nullptr;
        ASSERT_OK(other->Clone(&c));
        auto clone = ComPtr<IDaoRecordset>::adopt(c);
        ASSERT_OK(clone->put_Bookmark(own));
        EXPECT_EQ(Title(this, clone.get()), QStringLiteral("A"));
    }
}

// Seek "=" on a text index within transactions, against what Jet's text
// order says the table holds, while rows come and go every way a program
// can write them: through the seeking recordset and another one, by SQL,
// edited, deleted, in nested transactions rolled back and in transactions
// committed and begun again (what the recordsets keep of rows and keys
// must follow all of it). Texts equal but for case or accents among them
// (final sigma, Cherokee, full-width and Deseret letters too), a NUL
// within a text, and new names seeked once and then added, as an import
// does. The database is open exclusive, as the program opens its target:
// Seek then answers most misses from what it knows of the table.
TEST_F(DaoRecordsetTest, SeekForATextFindsWhatTheTableHoldsWhileRowsAreWrittenEveryWay)
{
    const QStringList pool = {QStringLiteral("alien"),  QStringLiteral("ALIEN"),  QStringLiteral("Älien"),
                              QStringLiteral("ärger"),  QStringLiteral("ÄRGER"),  QStringLiteral("Straße"),
                              QStringLiteral("STRASSE"), QStringLiteral("Œuvre"), QStringLiteral("œuvre"),
                              QStringLiteral("Zelig"),  QStringLiteral("zelig "), QString::fromUtf8("\xF0\x9F\x98\x80 x"),
                              QStringLiteral("ΣΊΣΥΦΟΣ"), QStringLiteral("σίσυφοσ"), QStringLiteral("Σίσυφος"),
                              QString::fromUtf16(u"\u13A0"), QString::fromUtf16(u"\uAB70"),
                              QString::fromUtf16(u"\uFF21\uFF22"), QString::fromUtf16(u"\uFF41\uFF42"),
                              QString::fromUtf16(u"\U00010400"), QString::fromUtf16(u"\U00010428"),
                              QString::fromUtf16(u"Nul\0A", 5), QString::fromUtf16(u"nul\0a", 5),
                              QString()};
    // FRs and FDb are released before the file is reopened through OpenExclusive.
    FRs = {};
    ASSERT_OK(FDb->Close());
    FDb = OpenExclusive(Path(QStringLiteral("movies.mdb")));
    ASSERT_TRUE(FDb);
    FRs = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    auto other = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    // FRs seeks titles; other seeks codes to edit or delete a chosen row.
    ASSERT_OK(FRs->put_Index(QStringLiteral("Title")));
    ASSERT_OK(other->put_Index(QStringLiteral("Code")));
    // rows mirrors what the table holds, code to title. saved keeps a copy of rows for each nested
    // transaction, innermost last, so a Rollback can restore it.
    std::map<QString, QString> rows;  // code -> title
    std::vector<std::map<QString, QString>> saved;
    // The fixed seed 7 makes every run replay the same steps. pick(n) gives a value from 0 to n −
    // 1.
    std::mt19937 random(7);
    int next = 0;
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // An empty pool entry makes anyTitle return "new n" with n from 0 to 59, so these fresh names
    // recur and collide.
    auto anyTitle = [&] {
        const int i = pick(int(pool.size()));
        return pool[i].isEmpty() ? QStringLiteral("new %1").arg(pick(60)) : pool[i];
    };
    // anyCode picks an existing code at random. It needs rows to be non-empty, which both callers
    // check first.
    auto anyCode = [&] {
        auto it = rows.begin();
        std::advance(it, pick(int(rows.size())));
        return it->first;
    };
    // An outer transaction stays open for the whole random phase. Nested ones go on top, at most
    // three, so never more than four levels are open, under the five allowed.
    ASSERT_OK(FDb->BeginTrans());
    int matches = 0, misses = 0;
    // op runs from 0 to 19. 0 adds through FRs, 1 and 2 through other, 3 by SQL, 4 edits a title,
    // 5 deletes, and 6 to 8 begin, end or restart transactions. 9 to 19, and any op whose
    // condition fails, runs a Seek and checks it.
    for (int step = 0; step < 1500; ++step) {
        const int op = pick(20);
        // A code is taken on every step, used or not, so codes never repeat.
        const QString code = QString::number(++next);
        if (op < 3) {
            const QString title = anyTitle();
            AddMovie(op == 0 ? FRs.get() : other.get(), title, 1, code);
            rows[code] = title;
        } else if (op == 3) {
            const QString title = anyTitle();
            if (title.contains(QChar(0))) {
                // SQL has no way to write a NUL within a text.
                AddMovie(FRs.get(), title, 1, code);
                rows[code] = title;
                continue;
            }
            // No title in the pool contains a single quote, so titles can be spliced into the SQL
            // literal as they are.
            ASSERT_OK(FDb->Execute(QStringLiteral("INSERT INTO Movies (Title, Code) VALUES ('%1', '%2')").arg(title, code),
                                   OmittedParam()));
            rows[code] = title;
        } else if (op == 4 && !rows.empty()) {
            const QString which = anyCode(), title = anyTitle();
            // other's Index is Code, so Seek "=" on the code finds exactly the chosen row.
            ASSERT_OK(Seek(other.get(), "=", {Variant(which)}));
            ASSERT_OK(other->Edit());
            ASSERT_OK(other->SetCollect(Variant("Title"), Variant(title)));
            ASSERT_OK(other->Update());
            rows[which] = title;
        } else if (op == 5 && !rows.empty()) {
            const QString which = anyCode();
            if (pick(2)) {
                ASSERT_OK(Seek(other.get(), "=", {Variant(which)}));
                ASSERT_OK(other->Delete());
            } else {
                ASSERT_OK(FDb->Execute(QStringLiteral("DELETE FROM Movies WHERE Code = '%1'").arg(which), OmittedParam()));
            }
            rows.erase(which);
        } else if (op == 6 && saved.size() < 3) {
            ASSERT_OK(FDb->BeginTrans());
            saved.push_back(rows);
        } else if (op == 7 && !saved.empty()) {
            // Rollback restores rows as they stood at the matching BeginTrans. CommitTrans keeps
            // the current rows, which then belong to the enclosing level.
            if (pick(2)) {
                ASSERT_OK(FDb->Rollback());
                rows = saved.back();
            } else {
                ASSERT_OK(FDb->CommitTrans(0));
            }
            saved.pop_back();
        } else if (op == 8 && saved.empty()) {
            ASSERT_OK(FDb->CommitTrans(0));
            ASSERT_OK(FDb->BeginTrans());
        } else {
            const QString key = anyTitle();
            SCOPED_TRACE(QStringLiteral("step %1: Seek %2").arg(step).arg(key).toStdString());
            ASSERT_OK(Seek(FRs.get(), "=", {Variant(key)}));
            // A match is expected exactly when some stored title compares equal to the key under
            // JetCompareText. The title found must compare equal too, but it may differ in case:
            // with only "ALIEN" stored, a Seek for "alien" must find ALIEN.
            const bool held = std::any_of(rows.begin(), rows.end(),
                                          [&](const auto &r) { return JetCompareText(r.second, key) == 0; });
            ASSERT_EQ(!NoMatch(FRs.get()), held);
            if (held) {
                EXPECT_EQ(JetCompareText(Title(this, FRs.get()), key), 0);
                ++matches;
            } else {
                ++misses;
            }
        }
    }
    // Committing the nested levels still open leaves only the outer transaction for the lookup
    // phase.
    while (!saved.empty()) {
        ASSERT_OK(FDb->CommitTrans(0));
        saved.pop_back();
    }
    // As an import looks up names: Seek, and add the name not found through
    // the same recordset; now and then another writer.
    for (int step = 0; step < 600; ++step) {
        // Half the keys come from the pool. The other half are "Name step", unique to that step
        // and never stored before, so each of them is a miss.
        const QString key = pick(2) ? anyTitle() : QStringLiteral("Name %1").arg(step);
        SCOPED_TRACE(QStringLiteral("lookup %1: %2").arg(step).arg(key).toStdString());
        ASSERT_OK(Seek(FRs.get(), "=", {Variant(key)}));
        const bool held = std::any_of(rows.begin(), rows.end(),
                                      [&](const auto &r) { return JetCompareText(r.second, key) == 0; });
        ASSERT_EQ(!NoMatch(FRs.get()), held);
        held ? ++matches : ++misses;
        const QString code = QString::number(++next);
        // A missed key is added through FRs, the recordset that just sought it, so a later Seek
        // for it must match. About one held step in 25, another title is added through other.
        if (!held) {
            AddMovie(FRs.get(), key, 1, code);
            rows[code] = key;
        } else if (pick(25) == 0) {
            const QString title = anyTitle();
            AddMovie(other.get(), title, 1, code);
            rows[code] = title;
        }
    }
    ASSERT_OK(FDb->CommitTrans(0));
    // Both outcomes must have occurred often enough for both paths of Seek to have been exercised.
    EXPECT_GT(matches, 100);
    EXPECT_GT(misses, 300);
}

// What another connection writes between two transactions is found by the
// next transaction's Seek; during a transaction the other cannot write.
TEST_F(DaoRecordsetTest, SeekInTheNextTransactionFindsWhatAnotherConnectionAddedMeanwhile)
{
    // FRs seeks in Title order on FDb. otherDb is a second connection to the same file, with its
    // own recordset.
    ASSERT_OK(FRs->put_Index(QStringLiteral("Title")));
    IDaoDatabase *d = nullptr;
    ASSERT_OK(FEngine->OpenDatabase(Path("movies.mdb"), Variant(false), Variant(false), OmittedParam(), &d));
    auto otherDb = ComPtr<IDaoDatabase>::adopt(d);
    auto other = Open(otherDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    // For each title, the first transaction's Seek misses. The row is then added through the other
    // connection between the transactions, and the next transaction's Seek for the upper-case
    // title must find it.
    for (const char *title : {"Alien", "Brazil"}) {
        ASSERT_OK(FDb->BeginTrans());
        ASSERT_OK(Seek(FRs.get(), "=", {Variant(title)}));
        EXPECT_TRUE(NoMatch(FRs.get()));
        ASSERT_OK(FDb->CommitTrans(0));
        AddMovie(other.get(), QString::fromLatin1(title), 1, QString::fromLatin1(title));
        ASSERT_OK(FDb->BeginTrans());
        ASSERT_OK(Seek(FRs.get(), "=", {Variant(QString::fromLatin1(title).toUpper())}));
        EXPECT_FALSE(NoMatch(FRs.get())) << title;
        ASSERT_OK(FDb->CommitTrans(0));
    }
}
