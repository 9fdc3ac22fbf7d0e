// Inserts written behind the caller (a database open exclusive, inside a
// transaction): every later read sees them, a commit keeps them, and a
// failure is reported once, by the next use of the connection, with
// nothing queued after it written.
#include "platform/daoengine/DaoStorage.h"
#include "platform/daoengine/DaoTestSupport.h"

#include <map>
#include <random>

using daoengine::Connection;
using daoengine::JetFailure;

namespace {

int Count(Connection &c, const char *where = "1", const char *table = "t")
{
    sqlite3_stmt *s = c.Prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(QLatin1String(table), QLatin1String(where)));
    daoengine::StmtUse use(s);
    EXPECT_EQ(daoengine::StepStatement(s), SQLITE_ROW);
    return sqlite3_column_int(s, 0);
}

void InsertBehind(Connection &c, int id, const QString &text, const char *table = "t")
{
    ASSERT_TRUE(c.MayWriteBehind());
    c.WriteBehind(c.PrepareBehind(QStringLiteral("INSERT INTO %1 (id, v) VALUES (?1, ?2)").arg(QLatin1String(table))),
                  {Variant(int32_t(id)), Variant(text)}, c.TableStamp(QLatin1String(table)));
}

// The Jet number of the failure `f` throws, 0 when it throws none.
template <class F>
int FailureOf(F f)
{
    try {
        f();
    } catch (const JetFailure &e) {
        return e.number;
    }
    return 0;
}

}  // namespace

class DaoWriteBehindTest : public DaoEngineTest
{
protected:
    void SetUp() override
    {
        DaoEngineTest::SetUp();
        Connection made;
        made.Create(Path("behind.mdb"));
        made.Exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
        made.Exec(QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY, v TEXT)"));
        made.Close();
        FConn.Open(Path("behind.mdb"), true, false);
    }
    Connection FConn;
};

TEST_F(DaoWriteBehindTest, OnlyAnExclusiveWritableDatabaseInATransactionWritesBehind)
{
    EXPECT_FALSE(FConn.MayWriteBehind());  // no transaction
    FConn.BeginTrans();
    EXPECT_TRUE(FConn.MayWriteBehind());
    FConn.Rollback();
    for (const bool exclusive : {false, true}) {
        Connection other;
        FConn.Close();
        other.Open(Path("behind.mdb"), exclusive, exclusive);
        other.BeginTrans();
        EXPECT_FALSE(other.MayWriteBehind()) << (exclusive ? "read-only" : "shared");
        other.Rollback();
    }
}

TEST_F(DaoWriteBehindTest, EveryUseOfTheConnectionSeesTheInsertsQueuedBeforeIt)
{
    FConn.BeginTrans();
    // A statement kept open and stepped between the inserts, as a cursor
    // reading in order keeps its own.
    sqlite3_stmt *held = FConn.Prepare(QStringLiteral("SELECT max(id) FROM t"));
    int inU = 0;
    for (int id = 1; id <= 600; ++id) {
        InsertBehind(FConn, id, QStringLiteral("row %1").arg(id));
        if (id % 5 == 0) {
            InsertBehind(FConn, id, QStringLiteral("row %1").arg(id), "u");
            ++inU;
        }
        // Reads of one table: beside the inserts into the other, after
        // those into their own.
        for (const char *table : {"t", "u"}) {
            Connection::TableRead reading(FConn, FConn.TableStamp(QLatin1String(table)));
            EXPECT_EQ(Count(FConn, "1", table), *table == 't' ? id : inU);
        }
        switch (id % 6) {
        case 0: EXPECT_EQ(Count(FConn), id); break;
        case 1:
            sqlite3_reset(held);
            EXPECT_EQ(daoengine::StepStatement(held), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(held, 0), id);
            break;
        case 2: EXPECT_EQ(sqlite3_changes(FConn.Handle()), 1); break;
        case 3: {
            daoengine::Statement s(FConn, QStringLiteral("SELECT v FROM t WHERE id = %1").arg(id));
            ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
            EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                      QStringLiteral("row %1").arg(id));
            break;
        }
        case 4: FConn.Exec(QStringLiteral("UPDATE t SET v = 'seen' WHERE id = %1").arg(id)); break;
        default:
            // A level of its own, rolled back: the inserts queued in it go.
            FConn.BeginTrans();
            InsertBehind(FConn, 100000 + id, QStringLiteral("undone"));
            FConn.Rollback();
        }
    }
    sqlite3_reset(held);
    FConn.CommitTrans();
    EXPECT_EQ(Count(FConn), 600);
    EXPECT_EQ(Count(FConn, "v = 'seen'"), 100);
    EXPECT_EQ(Count(FConn, "1", "u"), 120);
}

TEST_F(DaoWriteBehindTest, AFailureIsThrownOnceByTheNextUseAndNothingQueuedAfterItIsWritten)
{
    FConn.BeginTrans();
    for (int id = 1; id <= 10; ++id)
        InsertBehind(FConn, id, QStringLiteral("kept"));
    InsertBehind(FConn, 5, QStringLiteral("a second row 5"));
    InsertBehind(FConn, 11, QStringLiteral("after the failure"));
    InsertBehind(FConn, 12, QStringLiteral("after the failure"));
    EXPECT_EQ(FailureOf([&] { Count(FConn); }), 3022);  // a duplicate key
    EXPECT_EQ(Count(FConn), 10);
    EXPECT_EQ(Count(FConn, "v <> 'kept'"), 0);
    // The transaction goes on and may be committed with what was written.
    InsertBehind(FConn, 13, QStringLiteral("kept"));
    FConn.CommitTrans();
    EXPECT_EQ(Count(FConn), 11);

    // A read of the table waits for its inserts, and meets their failure.
    FConn.BeginTrans();
    InsertBehind(FConn, 3, QStringLiteral("duplicate"));
    InsertBehind(FConn, 30, QStringLiteral("dropped"));
    EXPECT_EQ(FailureOf([&] { Connection::TableRead reading(FConn, FConn.TableStamp(QStringLiteral("t"))); }), 3022);
    EXPECT_EQ(Count(FConn), 11);
    FConn.Rollback();

    // A failure not yet seen fails the commit, and is not reported twice.
    FConn.BeginTrans();
    InsertBehind(FConn, 1, QStringLiteral("duplicate"));
    EXPECT_EQ(FailureOf([&] { FConn.CommitTrans(); }), 3022);
    EXPECT_EQ(FConn.TransactionLevel(), 1);
    EXPECT_NO_THROW(FConn.Rollback());

    // A rollback drops a failure along with the transaction.
    FConn.BeginTrans();
    InsertBehind(FConn, 2, QStringLiteral("duplicate"));
    InsertBehind(FConn, 20, QStringLiteral("undone"));
    EXPECT_NO_THROW(FConn.Rollback());
    EXPECT_EQ(FConn.TransactionLevel(), 0);
    EXPECT_EQ(Count(FConn), 11);
}

TEST_F(DaoWriteBehindTest, AFullDiskBehindIsReportedAndTheTransactionRollsBackCleanly)
{
    FConn.BeginTrans();
    FConn.Exec(QStringLiteral("PRAGMA max_page_count=20"));
    const QString big(4000, QLatin1Char('x'));
    for (int id = 1; id <= 100; ++id)
        InsertBehind(FConn, id, big);  // the disk is full after some 20
    const int failure = FailureOf([&] { FConn.CommitTrans(); });
    EXPECT_EQ(failure, 3026);
    EXPECT_NO_THROW(FConn.Rollback());
    EXPECT_EQ(FConn.TransactionLevel(), 0);
    FConn.Exec(QStringLiteral("PRAGMA max_page_count=100000"));
    EXPECT_EQ(Count(FConn), 0);
}

// Through recordsets: table recordsets adding rows of a table whose rowid is
// its AutoNumber, with reads of every kind between the inserts.
TEST_F(DaoEngineTest, RowsAddedInATransactionAreSeenByEveryLaterReadAndKeptByTheCommit)
{
    {
        auto made = CreateMoviesDb();
        ASSERT_TRUE(made);
        // Without its unique index on Code, Movies lets its inserts be
        // written behind.
        ASSERT_OK(made->Execute(QStringLiteral("DROP INDEX Code ON Movies"), OmittedParam()));
        ASSERT_OK(made->Close());
    }
    auto db = OpenExclusive(Path(QStringLiteral("movies.mdb")));
    ASSERT_TRUE(db);
    auto byTitle = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    auto byId = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    ASSERT_OK(byTitle->put_Index(QStringLiteral("Title")));
    ASSERT_OK(byId->put_Index(QStringLiteral("PrimaryKey")));
    std::map<int, std::pair<QString, int>> rows;  // ID -> title, year
    std::mt19937 random(11);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto add = [&](IDaoRecordset *rs) {
        const QString title = QStringLiteral("title %1").arg(pick(300));
        const int year = 1900 + pick(50);
        ASSERT_OK(rs->put_Bookmark(AddMovie(rs, title, year, QStringLiteral("c"))));
        rows[Get(rs, "ID").ToInt()] = {title, year};
    };
    auto anyId = [&] {
        auto it = rows.begin();
        std::advance(it, pick(int(rows.size())));
        return it->first;
    };
    ASSERT_OK(db->BeginTrans());
    add(byTitle.get());
    for (int step = 0; step < 1200; ++step) {
        const int op = pick(13);
        if (op < 5) {
            add(op < 3 ? byTitle.get() : byId.get());
        } else if (op == 5) {
            const QString title = QStringLiteral("title %1").arg(pick(300));
            ASSERT_OK(Seek(byTitle.get(), QStringLiteral("="), {Variant(title)}));
            const bool held = std::any_of(rows.begin(), rows.end(), [&](const auto &r) { return r.second.first == title; });
            EXPECT_EQ(NoMatch(byTitle.get()), !held) << title.toStdString();
        } else if (op == 6) {
            const int id = anyId();
            ASSERT_OK(Seek(byId.get(), QStringLiteral("="), {Variant(int32_t(id))}));
            ASSERT_FALSE(NoMatch(byId.get()));
            EXPECT_EQ(Get(byId.get(), "Year").ToInt(), rows[id].second);
        } else if (op == 7) {
            const int year = 1900 + pick(50);
            auto n = Open(db.get(), QStringLiteral("SELECT Count(*) AS N FROM Movies WHERE [Year] = %1").arg(year),
                          dao::dbOpenSnapshot);
            const auto expected = std::count_if(rows.begin(), rows.end(), [&](const auto &r) { return r.second.second == year; });
            EXPECT_EQ(Get(n.get(), "N").ToInt(), expected);
        } else if (op == 8) {
            const int id = anyId();
            ASSERT_OK(db->Execute(QStringLiteral("UPDATE Movies SET [Year] = [Year] + 100 WHERE ID = %1").arg(id),
                                  OmittedParam()));
            rows[id].second += 100;
        } else if (op == 12) {
            // An edit of a row just found, or just added.
            IDaoRecordset *rs = pick(2) ? byId.get() : byTitle.get();
            int id = anyId();
            if (rs == byId.get()) {
                ASSERT_OK(Seek(rs, QStringLiteral("="), {Variant(int32_t(id))}));
            } else {
                add(rs);
                id = Get(rs, "ID").ToInt();
            }
            ASSERT_OK(rs->Edit());
            ASSERT_OK(rs->SetCollect(Variant("Year"), Variant(int32_t(rows[id].second + 7))));
            ASSERT_OK(rs->Update());
            rows[id].second += 7;
        } else if (op == 9) {
            auto all = Open(db.get(), QStringLiteral("SELECT ID FROM Movies ORDER BY ID"), dao::dbOpenDynaset);
            ASSERT_OK(all->MoveLast());
            EXPECT_EQ(Get(all.get(), "ID").ToInt(), rows.rbegin()->first);
            EXPECT_EQ(RecordCount(all.get()), int(rows.size()));
        } else {
            // A level of its own: rolled back, its rows go; committed, they stay.
            const auto before = rows;
            ASSERT_OK(db->BeginTrans());
            for (int i = 0; i < 3; ++i)
                add(i % 2 ? byId.get() : byTitle.get());
            if (op == 10) {
                ASSERT_OK(db->Rollback());
                rows = before;
            } else {
                ASSERT_OK(db->CommitTrans(0));
            }
        }
    }
    ASSERT_OK(db->CommitTrans(0));
    byTitle = {};
    byId = {};
    ASSERT_OK(db->Close());

    auto again = OpenExclusive(Path(QStringLiteral("movies.mdb")));
    ASSERT_TRUE(again);
    auto all = Open(again.get(), QStringLiteral("SELECT ID, Title, [Year] FROM Movies ORDER BY ID"), dao::dbOpenSnapshot);
    std::map<int, std::pair<QString, int>> stored;
    while (!Eof(all.get())) {
        stored[Get(all.get(), "ID").ToInt()] = {Get(all.get(), "Title").ToString(), Get(all.get(), "Year").ToInt()};
        ASSERT_OK(all->MoveNext());
    }
    EXPECT_EQ(stored, rows);
}

// Edits of tables without an AutoNumber, with and without a unique index,
// in a transaction on a database open exclusive: each is written, whether
// behind or at once.
TEST_F(DaoEngineTest, EditsOfTablesWithoutAnAutoNumberAreWrittenInATransaction)
{
    {
        auto made = CreateMoviesDb();
        ASSERT_TRUE(made);
        ASSERT_OK(made->Execute(QStringLiteral("CREATE TABLE Loose (Code TEXT(10), N LONG)"), OmittedParam()));
        ASSERT_OK(made->Execute(QStringLiteral("CREATE INDEX ByCode ON Loose (Code)"), OmittedParam()));
        ASSERT_OK(made->Execute(QStringLiteral("CREATE TABLE Keyed (Code TEXT(10), N LONG)"), OmittedParam()));
        ASSERT_OK(made->Execute(QStringLiteral("CREATE UNIQUE INDEX ByCode ON Keyed (Code)"), OmittedParam()));
        ASSERT_OK(made->Close());
    }
    auto db = OpenExclusive(Path(QStringLiteral("movies.mdb")));
    ASSERT_TRUE(db);
    ASSERT_OK(db->BeginTrans());
    for (const char *table : {"Loose", "Keyed"}) {
        auto rs = Open(db.get(), QLatin1String(table), dao::dbOpenTable);
        ASSERT_OK(rs->put_Index(QStringLiteral("ByCode")));
        for (int i = 0; i < 50; ++i) {
            ASSERT_OK(rs->AddNew());
            ASSERT_OK(rs->SetCollect(Variant("Code"), Variant(QStringLiteral("c%1").arg(i))));
            ASSERT_OK(rs->SetCollect(Variant("N"), Variant(int32_t(i))));
            ASSERT_OK(rs->Update());
        }
        for (int i = 0; i < 50; i += 2) {
            ASSERT_OK(Seek(rs.get(), QStringLiteral("="), {Variant(QStringLiteral("c%1").arg(i))}));
            ASSERT_FALSE(NoMatch(rs.get()));
            ASSERT_OK(rs->Edit());
            ASSERT_OK(rs->SetCollect(Variant("N"), Variant(int32_t(1000 + i))));
            ASSERT_OK(rs->Update());
        }
        auto n = Open(db.get(), QStringLiteral("SELECT Count(*) AS N FROM %1 WHERE N >= 1000").arg(QLatin1String(table)),
                      dao::dbOpenSnapshot);
        EXPECT_EQ(Get(n.get(), "N").ToInt(), 25) << table;
    }
    ASSERT_OK(db->CommitTrans(0));
}
