// Writing Jet 4 files through the engine: the file opened read-write and
// exclusive, changed through recordsets, Seek and SQL, written back at the
// outermost commit and at Close, and never touched by a rollback.
#include "DaoJetTestFiles.h"
#include "platform/daoengine/DaoTestSupport.h"
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetFile.h"
#include "platform/daoengine/jet/JetIndexTree.h"
#include "support/RealTestData.h"
#include "support/jetwriter/JetIndexCheck.h"
#include "support/jetwriter/JetWriter.h"

#include <QFile>
#include <QProcess>

#include <algorithm>

namespace {

// Each test builds its own file in the test folder with JetWriter, then changes it through the
// engine and checks the bytes with the engine's own Jet reader, the index checker and, where
// installed, mdbtools.
class DaoJetWriteTest : public DaoEngineTest
{
protected:
    // Alien and Brazil are written first, so they take FilmIDs 1 and 2. Rows added later by the
    // tests are numbered from 3 on.
    QString MakeFile()
    {
        JetWriter w;
        w.addTable("Films")
            .addColumn("FilmID", JetType::Long, 0, true)
            .addColumn("Title", JetType::Text, 100)
            .addColumn("Year", JetType::Integer)
            .addColumn("Plot", JetType::Memo)
            .addColumn("Cover", JetType::LongBinary)
            .addIndex("PrimaryKey", {"FilmID"}, JetIndexKind::Primary)
            .addIndex("Title", {"Title"})
            .addRow({JetValue(), "Alien", 1979, "In space", JetValue()})
            .addRow({JetValue(), "Brazil", 1985, JetValue(), JetValue()});
        const QString path = Path(QStringLiteral("films.mdb"));
        QString why;
        EXPECT_TRUE(w.save(path, &why)) << why.toStdString();
        return path;
    }
    // The values of one field through a recordset, in the order it gives them.
    QList<int> Column(IDaoRecordset *rs, const char *field)
    {
        QList<int> out;
        // An empty recordset, where MoveFirst fails, gives an empty list rather than reading from
        // no current row.
        if (rs->MoveFirst() != S_OK)
            return out;
        while (!Eof(rs)) {
            Variant v;
            rs->GetCollect(Variant(field), &v);
            out << v.ToInt();
            rs->MoveNext();
        }
        return out;
    }
    // What mdbtools' mdb-sql prints for the statements; false when it is
    // not installed.
    static bool MdbSql(const QString &path, const QByteArray &statements, QString *out)
    {
        QProcess p;
        // The -H, -F and -P flags ask mdb-sql for bare output, with no header, footer or prompt.
        // The tests depend on this when they split the output into one value per line.
        p.start(QStringLiteral("mdb-sql"), {QStringLiteral("-H"), QStringLiteral("-F"), QStringLiteral("-P"), path});
        if (!p.waitForStarted())
            return false;
        // The statements go in on standard input. Closing the write channel ends that input, so
        // mdb-sql runs them and exits; otherwise waitForFinished would wait out its 30-second
        // limit.
        p.write(statements);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        *out = QString::fromUtf8(p.readAllStandardOutput());
        return true;
    }
};

// Every index holds exactly one entry per row, in key order.
void ExpectIndexesWhole(const QString &path, const QString &)
{
    EXPECT_EQ(CheckJetFileIndexes(path).toStdString(), "");
}

}  // namespace

TEST_F(DaoJetWriteTest, ChangesReachTheFileAtCommitAndSurviveReopening)
{
    const QString path = MakeFile();
    {
        auto db = OpenExclusive(path);
        ASSERT_OK(db->BeginTrans());
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        const QString bigPlot = QString(9000, QLatin1Char('p'));
        // Of the 300 films, i from 0 to 299 get FilmIDs 3 to 302. Every fiftieth film gets a
        // 9000-character plot, and film 7 gets a 100000-byte cover, so memo and OLE values cover
        // many pages.
        for (int i = 0; i < 300; ++i) {
            ASSERT_OK(rs->AddNew());
            ASSERT_OK(rs->SetCollect(Variant("Title"), Variant(QStringLiteral("Film %1").arg(i))));
            ASSERT_OK(rs->SetCollect(Variant("Year"), Variant(int32_t(1900 + i % 100))));
            if (i % 50 == 0) {
                ASSERT_OK(rs->SetCollect(Variant("Plot"), Variant(bigPlot)));
            }
            if (i == 7) {
                ASSERT_OK(rs->SetCollect(Variant("Cover"), Variant(QByteArray(100000, 'c'))));
            }
            ASSERT_OK(rs->Update()) << LastErrorText(FEngine.get()).toStdString();
        }
        ASSERT_OK(rs->put_Index(QStringLiteral("Title")));
        ASSERT_OK(Seek(rs.get(), "=", {Variant("Brazil")}));
        ASSERT_FALSE(NoMatch(rs.get()));
        ASSERT_OK(rs->Edit());
        ASSERT_OK(rs->SetCollect(Variant("Plot"), Variant(QString(5000, QLatin1Char('b')))));
        ASSERT_OK(rs->Update());
        ASSERT_OK(Seek(rs.get(), "=", {Variant("Alien")}));
        ASSERT_OK(rs->Delete());
        int32_t affected = 0;
        // Year is 1900 + i % 100, so Year 1950 matches i = 50, 150 and 250, and Year 1999 matches
        // i = 99, 199 and 299. RecordsAffected then reflects the DELETE, which is why it is 3.
        ASSERT_OK(db->Execute(QStringLiteral("UPDATE Films SET Title = Title & ' (re)' WHERE Year = 1950"),
                              OmittedParam()));
        ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Films WHERE Year = 1999"), OmittedParam()));
        ASSERT_OK(db->get_RecordsAffected(&affected));
        EXPECT_EQ(affected, 3);
        // Nothing reaches the file before the commit.
        EXPECT_EQ(JetDatabase::open(path, nullptr)->table("Films")->def().rowCount, 2u);
        ASSERT_OK(db->CommitTrans(0));
        // The count is 2 original rows + 300 added - 1 deleted Alien - 3 deleted by the DELETE,
        // which is 298.
        EXPECT_EQ(JetDatabase::open(path, nullptr)->table("Films")->def().rowCount, 2u + 300 - 1 - 3);
        rs.reset();
        ASSERT_OK(db->Close());
    }
    ExpectIndexesWhole(path, QStringLiteral("Films"));
    // 302 is the last number handed out in the transaction (the 300th new film). Deleting rows
    // does not lower it.
    EXPECT_EQ(JetDatabase::open(path, nullptr)->table("Films")->def().lastAutoNumber, 302);

    auto db = OpenExclusive(path);
    auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
    EXPECT_EQ(RecordCount(rs.get()), 298);
    ASSERT_OK(rs->put_Index(QStringLiteral("PrimaryKey")));
    // FilmID 2 is Brazil, whose plot was replaced by 5000 'b' before the commit. FilmID 3 + 7 is
    // the film given the large cover.
    ASSERT_OK(Seek(rs.get(), "=", {Variant(int32_t(2))}));
    ASSERT_FALSE(NoMatch(rs.get()));
    EXPECT_EQ(Get(rs.get(), "Plot").ToString(), QString(5000, QLatin1Char('b')));
    ASSERT_OK(Seek(rs.get(), "=", {Variant(int32_t(3 + 7))}));
    EXPECT_EQ(Get(rs.get(), "Cover").ToBytes(), QByteArray(100000, 'c'));
    // AutoNumber goes on after the last number given.
    ASSERT_OK(rs->AddNew());
    ASSERT_OK(rs->SetCollect(Variant("Title"), Variant("Zardoz")));
    // The AutoNumber is assigned at AddNew, one past the stored 302, before Update is called.
    EXPECT_EQ(Get(rs.get(), "FilmID").ToInt(), 303);
    ASSERT_OK(rs->Update());
    auto q = Open(db.get(), QStringLiteral("SELECT COUNT(*) AS n FROM Films WHERE Title LIKE '*(re)'"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(q.get(), "n").ToInt(), 3);
    q.reset();
    rs.reset();
    // A change outside a transaction is written at Close.
    ASSERT_OK(db->Close());
    ExpectIndexesWhole(path, QStringLiteral("Films"));
    // The count is 298 + Zardoz, with no BeginTrans around the AddNew, so it is Close that writes
    // it.
    EXPECT_EQ(JetDatabase::open(path, nullptr)->table("Films")->def().rowCount, 299u);

    // mdbtools reads what was written, and its index lookups agree.
    QString out;
    // FilmID 10 is "Film 7". The second query looks up Zardoz by Title, so both the primary key
    // and the text index written by the engine are read by another program.
    if (!MdbSql(path, "SELECT Title FROM Films WHERE FilmID = 10\ngo\nSELECT Title FROM Films WHERE Title = 'Zardoz'\ngo\n",
                &out))
        GTEST_SKIP() << "mdb-sql is not installed";
    EXPECT_TRUE(out.contains(QLatin1String("Film 7"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("Zardoz"))) << out.toStdString();
}

TEST_F(DaoJetWriteTest, RollbackAndRefusalsLeaveTheFileAsItWas)
{
    const QString path = MakeFile();
    // The hash of the whole file is taken before anything runs, so the final check proves the
    // file's bytes did not change at all.
    const QByteArray before = Hash(path);
    {
        auto db = OpenExclusive(path);
        ASSERT_OK(db->BeginTrans());
        ASSERT_OK(db->Execute(QStringLiteral("INSERT INTO Films (Title) VALUES ('Gone')"), OmittedParam()));
        // The inner transaction's CommitTrans only folds its DELETE into the outer one. Nothing is
        // written to the file until the outermost transaction ends.
        ASSERT_OK(db->BeginTrans());
        ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Films"), OmittedParam()));
        ASSERT_OK(db->CommitTrans(0));
        // A table made and filled in the transaction goes with it.
        ASSERT_OK(db->Execute(QStringLiteral("CREATE TABLE Extra (A LONG, B TEXT(20))"), OmittedParam()));
        ASSERT_OK(db->Execute(QStringLiteral("INSERT INTO Extra (A, B) VALUES (1, 'one')"), OmittedParam()));
        ASSERT_OK(db->Execute(QStringLiteral("CREATE INDEX ByB ON Extra (B)"), OmittedParam()));
        // The rollback undoes the INSERT, the DELETE of every film, and the table and index
        // created in the transaction.
        ASSERT_OK(db->Rollback());
        // 3192 shows that Extra no longer exists after the rollback.
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("INSERT INTO Extra (A) VALUES (2)"), OmittedParam()),
                         3192);
        auto films = Open(db.get(), QStringLiteral("SELECT COUNT(*) AS n FROM Films"), dao::dbOpenSnapshot);
        EXPECT_EQ(Get(films.get(), "n").ToInt(), 2);
        films.reset();
        // Queries are not written into a Jet file: refused, not kept and lost.
        IDaoQueryDef *q = nullptr;
        EXPECT_JET_ERROR(FEngine.get(), db->CreateQueryDef(Variant("Recent"), Variant("SELECT * FROM Films"), &q),
                         3027);
        // The message must name design as the reason, so the refusal can be told apart from a file
        // that is read-only.
        EXPECT_TRUE(LastErrorText(FEngine.get()).contains(QLatin1String("design"))) << LastErrorText(FEngine.get()).toStdString();
        ASSERT_OK(db->Close());
    }
    // Close after the rollback and the refused query leaves the file byte-for-byte as JetWriter
    // saved it.
    EXPECT_EQ(Hash(path), before);
}

// Titles in any script, characters beyond U+FFFF and combining marks among
// them, go into the file's text index with the keys of Jet's General sort
// order; Seek finds them, and mdbtools reads them and finds them through
// the index.
TEST_F(DaoJetWriteTest, TextInAnyScriptIsIndexedAndReadBack)
{
    const QStringList titles = {
        QStringLiteral("D\u2019Onofrio"), QStringLiteral("\u0141\u00F3d\u017A"), QStringLiteral("Dvo\u0159\u00E1k"),
        QStringLiteral("\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"),
        QStringLiteral("\u0416\u0438\u0437\u043D\u044C"), QStringLiteral("\u6F22\u5B57"),
        QStringLiteral("\u6771\u4EAC\u7269\u8A9E"),
        QStringLiteral("\u3068\u306A\u308A\u306E\u30C8\u30C8\u30ED"), QStringLiteral("\u05E2\u05D1\u05E8\u05D9\u05EA"),
        QStringLiteral("\uD55C\uAD6D\uC5B4"), QStringLiteral("Ame\u0301lie"), QStringLiteral("Smile \U0001F600"),
        QStringLiteral("Okay")};
    const QString path = MakeFile();
    {
        auto db = OpenExclusive(path);
        ASSERT_OK(db->BeginTrans());
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        for (const QString &t : titles) {
            ASSERT_OK(rs->AddNew());
            ASSERT_OK(rs->SetCollect(Variant("Title"), Variant(t)));
            ASSERT_OK(rs->Update()) << LastErrorText(FEngine.get()).toStdString();
        }
        ASSERT_OK(db->CommitTrans(0)) << LastErrorText(FEngine.get()).toStdString();
        rs.reset();
        ASSERT_OK(db->Close());
    }
    ExpectIndexesWhole(path, QStringLiteral("Films"));
    {
        auto db = OpenExclusive(path);
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        ASSERT_OK(rs->put_Index(QStringLiteral("Title")));
        for (const QString &t : titles) {
            // Each title is sought by its full original string, so both the index key and the
            // stored text must round-trip exactly.
            ASSERT_OK(Seek(rs.get(), "=", {Variant(t)}));
            ASSERT_FALSE(NoMatch(rs.get())) << t.toStdString();
            EXPECT_EQ(Get(rs.get(), "Title").ToString(), t);
        }
        rs.reset();
        ASSERT_OK(db->Close());
    }

    // mdbtools reads text as UCS-2: a character beyond U+FFFF comes out as
    // one "?" per code unit and cannot be asked for.
    QProcess p;
    p.start(QStringLiteral("mdb-export"), {path, QStringLiteral("Films")});
    if (!p.waitForStarted())
        GTEST_SKIP() << "mdbtools is not installed";
    p.waitForFinished(30000);
    const QString exported = QString::fromUtf8(p.readAllStandardOutput());
    QByteArray queries;
    QStringList expectedIds;
    // The titles are added after the two rows from MakeFile, so the i-th title has FilmID 3 + i.
    for (int i = 0; i < titles.size(); ++i) {
        QString shown = titles[i];
        for (QChar &c : shown)
            if (c.isSurrogate())
                c = QLatin1Char('?');
        // mdb-export writes each row as CSV with the ID first and the text in quotes, which is why
        // the search string is the form 3 + i,"title".
        EXPECT_TRUE(exported.contains(QStringLiteral("%1,\"%2\"").arg(3 + i).arg(shown))) << shown.toStdString();
        // A title changed by the '?' replacement is left out of the queries, because mdbtools
        // cannot look it up. expectedIds then holds every ID except that one.
        if (shown != titles[i])
            continue;
        // The title goes into the SQL as UTF-8 inside single quotes. None of these titles contains
        // a quote that would end the string early.
        queries += "SELECT FilmID FROM Films WHERE Title = '" + titles[i].toUtf8() + "'\ngo\n";
        expectedIds << QString::number(3 + i);
    }
    QString found;
    // After mdb-export has run, this check fails instead of skipping when mdb-sql cannot be
    // started.
    ASSERT_TRUE(MdbSql(path, queries, &found));
    // The IDs must come back in the order of the queries, one per line. The -H, -F and -P flags
    // leave only these values in the output.
    EXPECT_EQ(found.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expectedIds) << found.toStdString();
}

TEST_F(DaoJetWriteTest, FilesTheWriterCannotChangeOpenReadOnlyAndSayWhy)
{
    JetWriter w;
    w.addTable("T").addColumn("A", JetType::Long).addRow({1});
    // The file is saved encrypted with this key. The test needs the engine to read it but refuse
    // to change it.
    w.setEncryptionKey(0x5A17C3E9);
    const QString path = Path(QStringLiteral("locked.mdb"));
    ASSERT_TRUE(w.save(path));
    const QByteArray before = Hash(path);
    auto db = OpenExclusive(path);
    auto rs = Open(db.get(), QStringLiteral("T"), dao::dbOpenTable);
    EXPECT_EQ(Get(rs.get(), "A").ToInt(), 1);
    // The refusal is 3027, and the message must say why (encrypted). The later SQL refusal must
    // name the file.
    EXPECT_JET_ERROR(FEngine.get(), rs->Edit(), 3027);
    EXPECT_TRUE(LastErrorText(FEngine.get()).contains(QLatin1String("encrypted"))) << LastErrorText(FEngine.get()).toStdString();
    EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("DELETE FROM T"), OmittedParam()), 3027);
    EXPECT_TRUE(LastErrorText(FEngine.get()).contains(QLatin1String("locked.mdb")));
    rs.reset();
    ASSERT_OK(db->Close());
    // Close after refused writes leaves the encrypted file's bytes untouched.
    EXPECT_EQ(Hash(path), before);
}

// Without an index a table gives its rows in the file's stored order, also
// where that is not the order of their AutoNumbers; new rows are numbered
// on from the last number the file gave, and numbers given outright move
// the count on.
TEST_F(DaoJetWriteTest, RowsComeInStoredOrderAndAutoNumbersGoOnExactly)
{
    // The rows are stored in the order 5, 2, 9, which is not key order. The last AutoNumber the
    // writer recorded is the highest of them.
    JetWriter w;
    w.addTable("Films")
        .addColumn("FilmID", JetType::Long, 0, true)
        .addColumn("Title", JetType::Text, 100)
        .addIndex("PrimaryKey", {"FilmID"}, JetIndexKind::Primary)
        .addRow({5, "Eraserhead"})
        .addRow({2, "Brazil"})
        .addRow({9, "Ivanhoe"});
    const QString path = Path(QStringLiteral("order.mdb"));
    ASSERT_TRUE(w.save(path));
    {
        auto db = OpenExclusive(path);
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        // With no index set, the table gives rows in stored order, 5, 2, 9, not sorted by FilmID.
        EXPECT_EQ(Column(rs.get(), "FilmID"), QList<int>({5, 2, 9}));
        ASSERT_OK(rs->AddNew());
        // The next number follows the highest given so far, 9, so it is 10. Kes, inserted next
        // through SQL, gets 11.
        EXPECT_EQ(Get(rs.get(), "FilmID").ToInt(), 10);
        ASSERT_OK(rs->SetCollect(Variant("Title"), Variant("Jaws")));
        ASSERT_OK(rs->Update());
        ASSERT_OK(db->Execute(QStringLiteral("INSERT INTO Films (Title) VALUES ('Kes')"), OmittedParam()));
        // Giving 20 outright moves the counter on, so the next AddNew below gets 21 rather than
        // 12.
        ASSERT_OK(db->Execute(QStringLiteral("INSERT INTO Films (FilmID, Title) VALUES (20, 'Tron')"), OmittedParam()));
        ASSERT_OK(rs->AddNew());
        EXPECT_EQ(Get(rs.get(), "FilmID").ToInt(), 21);
        ASSERT_OK(rs->SetCollect(Variant("Title"), Variant("Up")));
        ASSERT_OK(rs->Update());
        ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Films WHERE FilmID = 21"), OmittedParam()));
        // Up (21) is deleted, and the rows added after the original ones follow them in stored
        // order.
        EXPECT_EQ(Column(rs.get(), "FilmID"), QList<int>({5, 2, 9, 10, 11, 20}));
        ASSERT_OK(rs->put_Index(QStringLiteral("PrimaryKey")));
        // Setting the PrimaryKey index puts the same rows in key order, so the index holds every
        // row, the new ones included.
        EXPECT_EQ(Column(rs.get(), "FilmID"), QList<int>({2, 5, 9, 10, 11, 20}));
        rs.reset();
        ASSERT_OK(db->Close());
    }
    ExpectIndexesWhole(path, QStringLiteral("Films"));
    // The counter stays at 21 after Up is deleted, so a number once handed out is never given
    // again.
    EXPECT_EQ(JetDatabase::open(path, nullptr)->table("Films")->def().lastAutoNumber, 21);
    for (const bool readOnly : {true, false}) {
        IDaoDatabase *d = nullptr;
        // The arguments are exclusive, then read-only, so the read-only pass opens shared and the
        // writable pass opens exclusive. Both must see the same stored order.
        ASSERT_OK(FEngine->OpenDatabase(path, Variant(!readOnly), Variant(readOnly), OmittedParam(), &d));
        auto db = ComPtr<IDaoDatabase>::adopt(d);
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        EXPECT_EQ(Column(rs.get(), "FilmID"), QList<int>({5, 2, 9, 10, 11, 20})) << readOnly;
        if (!readOnly) {
            ASSERT_OK(rs->AddNew());
            // On the writable pass the number after the stored 21 is 22. CancelUpdate then drops
            // the row, so nothing is added.
            EXPECT_EQ(Get(rs.get(), "FilmID").ToInt(), 22);
            ASSERT_OK(rs->CancelUpdate());
        }
        rs.reset();
        ASSERT_OK(db->Close());
    }
}

// A file's enforced relations hold in a writable copy as in Jet: orphans
// are refused (3201), a primary row with related rows is kept (3200) or
// its rows deleted along; every index of the relations (one sharing a
// plain index, one a tree of its own) stays exact in the file.
TEST_F(DaoJetWriteTest, EnforcedRelationsHoldAndTheirIndexesStayExact)
{
    JetWriter w;
    w.addTable("Studios")
        .addColumn("StudioID", JetType::Long, 0, true)
        .addColumn("Name", JetType::Text, 50)
        .addIndex("PrimaryKey", {"StudioID"}, JetIndexKind::Primary)
        .addRow({1, "Ealing"})
        .addRow({2, "Hammer"});
    w.addTable("Genres")
        .addColumn("GenreID", JetType::Long)
        .addColumn("Name", JetType::Text, 50)
        .addIndex("PrimaryKey", {"GenreID"}, JetIndexKind::Primary)
        .addRow({10, "Comedy"})
        .addRow({20, "Horror"});
    w.addTable("Films")
        .addColumn("FilmID", JetType::Long, 0, true)
        .addColumn("Title", JetType::Text, 100)
        .addColumn("StudioID", JetType::Long)
        .addColumn("GenreID", JetType::Long)
        .addIndex("PrimaryKey", {"FilmID"}, JetIndexKind::Primary)
        .addIndex("StudioID", {"StudioID"})
        .addRow({JetValue(), "Kind Hearts", 1, 10})
        .addRow({JetValue(), "Dracula", 2, 20})
        .addRow({JetValue(), "Quatermass", 2, JetValue()});
    // StudiosFilms cascades deletes. GenresFilms, with attribute 0, is enforced but does not
    // cascade.
    w.addRelation({"StudiosFilms", "Studios", {"StudioID"}, "Films", {"StudioID"}, dao::dbRelationDeleteCascade});
    w.addRelation({"GenresFilms", "Genres", {"GenreID"}, "Films", {"GenreID"}, 0});
    const QString path = Path(QStringLiteral("studios.mdb"));
    QString why;
    ASSERT_TRUE(w.save(path, &why)) << why.toStdString();
    {
        JetError error;
        auto file = JetFile::open(path, &error);
        ASSERT_TRUE(file) << error.message.toStdString();
        ASSERT_EQ(file->relations().size(), 2);
        // The foreign table lists both relations by name, sorted, whether or not a relation has an
        // index of its own.
        EXPECT_EQ(file->table(QStringLiteral("Films"))->foreignIndexes,
                  QStringList({QStringLiteral("GenresFilms"), QStringLiteral("StudiosFilms")}));
        // The three indexes are PrimaryKey, StudioID, and the one GenresFilms needs on GenreID.
        // StudiosFilms reuses the plain StudioID index, so it adds no tree.
        ASSERT_EQ(JetDatabase::open(path, nullptr)->table("Films")->def().indexes.size(), 3u) << "a tree of its own";
    }
    ExpectIndexesWhole(path, QString());
    {
        auto db = OpenExclusive(path);
        // There is no studio 99, so the insert is refused with 3201 before anything is written.
        EXPECT_JET_ERROR(FEngine.get(),
                         db->Execute(QStringLiteral("INSERT INTO Films (Title, StudioID) VALUES ('Orphan', 99)"),
                                     OmittedParam()),
                         3201);
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        // Whisky Galore has a studio but a Null GenreID. The GenresFilms relation lets the Null
        // through, and Update succeeds.
        ASSERT_OK(rs->AddNew());
        ASSERT_OK(rs->SetCollect(Variant("Title"), Variant("Whisky Galore")));
        ASSERT_OK(rs->SetCollect(Variant("StudioID"), Variant(int32_t(1))));
        ASSERT_OK(rs->Update());
        rs.reset();
        // Dracula still refers to Horror (20), and GenresFilms does not cascade, so the delete is
        // refused with 3200.
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("DELETE FROM Genres WHERE GenreID = 20"), OmittedParam()),
                         3200);
        // Genre 30 does not exist, so the whole UPDATE is refused with 3201, and the rows with
        // Null genres are refused as well.
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("UPDATE Films SET GenreID = 30"), OmittedParam()),
                         3201);
        // Studio 2 has Dracula and Quatermass. The cascade deletes them too, which frees Horror
        // for the later delete.
        ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Studios WHERE StudioID = 2"), OmittedParam()));
        ASSERT_OK(db->Close());
    }
    ExpectIndexesWhole(path, QString());
    auto db = OpenExclusive(path);
    auto q = Open(db.get(), QStringLiteral("SELECT Title FROM Films ORDER BY FilmID"), dao::dbOpenSnapshot);
    QStringList titles;
    for (; !Eof(q.get()); q->MoveNext())
        titles << Get(q.get(), "Title").ToString();
    // Only Kind Hearts (studio 1) and Whisky Galore (studio 1) are left after the cascade.
    EXPECT_EQ(titles, QStringList({QStringLiteral("Kind Hearts"), QStringLiteral("Whisky Galore")}));
    q.reset();
    // Horror has no films now.
    ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Genres WHERE GenreID = 20"), OmittedParam()));
    ASSERT_OK(db->Close());
    ExpectIndexesWhole(path, QString());
    // Of Comedy and Horror, only Comedy is left.
    EXPECT_EQ(JetDatabase::open(path, nullptr)->table("Genres")->def().rowCount, 1u);

    // mdbtools reads the file, and its lookup through the index the
    // relation shares agrees.
    QString out;
    // StudioID = 1 goes through the index that the plain index and StudiosFilms share, so that
    // shared tree must hold both remaining films.
    if (!MdbSql(path, "SELECT Title FROM Films WHERE StudioID = 1\ngo\n", &out))
        GTEST_SKIP() << "mdb-sql is not installed";
    EXPECT_TRUE(out.contains(QLatin1String("Kind Hearts")) && out.contains(QLatin1String("Whisky Galore")))
        << out.toStdString();
}

// The relations of a file Jet wrote: a cascading delete and a cascading
// update, each with a tree of its own on the foreign table.
TEST_F(DaoJetWriteTest, RelationsOfARealFileAreEnforcedAndItsIndexesKept)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb/jackcess_indexTestV2000.mdb");
    const QString path = Path(QStringLiteral("relations.mdb"));
    ASSERT_TRUE(QFile::copy(vektest::RealTestDataPath(QStringLiteral("jet-mdb/jackcess_indexTestV2000.mdb")), path));
    // The copy is made owner read-write, so the exclusive writable open below works whatever
    // permissions the source file has.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        auto db = OpenExclusive(path);
        ASSERT_OK(db->Execute(QStringLiteral("DELETE FROM Table2 WHERE id = 1"), OmittedParam()));
        // This change goes through a cascading update of a key. The expected row 3:2:113 further
        // down shows that Table1's otherfk2 followed Table3's id from 13 to 113.
        ASSERT_OK(db->Execute(QStringLiteral("UPDATE Table3 SET id = 113 WHERE id = 13"), OmittedParam()));
        // id 10 still has related rows, so this delete is refused with 3200.
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("DELETE FROM Table3 WHERE id = 10"), OmittedParam()),
                         3200);
        // This row is refused with 3201 because one of its foreign values has no primary row. The
        // next insert, with values that do match, succeeds.
        EXPECT_JET_ERROR(FEngine.get(),
                         db->Execute(QStringLiteral("INSERT INTO Table1 (id, otherfk1, otherfk2) VALUES (5, 7, 10)"),
                                     OmittedParam()),
                         3201);
        ASSERT_OK(db->Execute(QStringLiteral("INSERT INTO Table1 (id, otherfk1, otherfk2, data) VALUES (5, 2, 12, 'new')"),
                              OmittedParam()));
        ASSERT_OK(db->Close()) << LastErrorText(FEngine.get()).toStdString();
    }
    ExpectIndexesWhole(path, QString());
    JetError error;
    auto file = JetFile::open(path, &error);
    ASSERT_TRUE(file) << error.message.toStdString();
    QList<QList<Variant>> rows;
    ASSERT_TRUE(file->readTable(QStringLiteral("Table1"), &rows, &error));
    QStringList seen;
    for (const QList<Variant> &r : rows)
        seen << QStringLiteral("%1:%2:%3").arg(r[0].ToInt()).arg(r[1].ToInt()).arg(r[2].ToInt());
    seen.sort();
    // Table1 ends with three rows, written as id:otherfk1:otherfk2 and sorted, and all four
    // relations of the file are still in place.
    EXPECT_EQ(seen, QStringList({QStringLiteral("0:0:10"), QStringLiteral("3:2:113"), QStringLiteral("5:2:12")}));
    EXPECT_EQ(file->relations().size(), 4);
}

// The design properties of a file's fields and tables (Required,
// AllowZeroLength, DefaultValue, validation rules) hold on a writable open
// as on a read-only one.
TEST_F(DaoJetWriteTest, DesignRulesHoldAsOnAReadOnlyOpen)
{
    JetWriter w;
    w.addTable("People")
        .addColumn("ID", JetType::Long, 0, true)
        .addColumn("Name", JetType::Text, 50)
        .addColumn("Country", JetType::Text, 50)
        .addColumn("Age", JetType::Integer)
        .addIndex("PrimaryKey", {"ID"}, JetIndexKind::Primary)
        .setProperty("Name", "Required", true)
        .setProperty("Name", "AllowZeroLength", false)
        .setProperty("Country", "DefaultValue", "\"UK\"")
        .setProperty("Age", "ValidationRule", ">=0")
        .setProperty("Age", "ValidationText", "An age is never negative")
        .setProperty("", "ValidationRule", "[Age]<150 Or [Country]<>'UK'")
        .setProperty("", "ValidationText", "Too old for the UK")
        .addRow({JetValue(), "Ann", "FR", 30});
    const QString path = Path(QStringLiteral("people.mdb"));
    QString why;
    ASSERT_TRUE(w.save(path, &why)) << why.toStdString();
    // Both passes read the same design properties. Only the writable pass goes on to check that
    // the rules are enforced when rows are added.
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        IDaoDatabase *d = nullptr;
        ASSERT_OK(FEngine->OpenDatabase(path, Variant(!readOnly), Variant(readOnly), OmittedParam(), &d));
        auto db = ComPtr<IDaoDatabase>::adopt(d);
        {
            IDaoTableDefs *ts = nullptr;
            IDaoTableDef *t = nullptr;
            IDaoFields *fs = nullptr;
            ASSERT_OK(db->get_TableDefs(&ts));
            ASSERT_OK(ComPtr<IDaoTableDefs>::adopt(ts)->get_Item(Variant("People"), &t));
            auto table = ComPtr<IDaoTableDef>::adopt(t);
            QString rule;
            table->get_ValidationRule(&rule);
            EXPECT_EQ(rule, QStringLiteral("[Age]<150 Or [Country]<>'UK'"));
            ASSERT_OK(table->get_Fields(&fs));
            auto fields = ComPtr<IDaoFields>::adopt(fs);
            auto field = [&](const char *name) {
                IDaoField *f = nullptr;
                EXPECT_EQ(S_OK, fields->get_Item(Variant(name), &f));
                return ComPtr<IDaoField>::adopt(f);
            };
            // Each starting value is the opposite of the one expected. A getter that returned
            // without writing would therefore fail the check. Jet reports true as -1.
            int16_t required = 0, zeroLength = -1;
            field("Name")->get_Required(&required);
            field("Name")->get_AllowZeroLength(&zeroLength);
            EXPECT_EQ(required, -1);
            EXPECT_EQ(zeroLength, 0);
            Variant defaultValue;
            field("Country")->get_DefaultValue(&defaultValue);
            EXPECT_EQ(defaultValue.ToString(), QStringLiteral("\"UK\""));
            field("Age")->get_ValidationRule(&rule);
            EXPECT_EQ(rule, QStringLiteral(">=0"));
        }
        auto rs = Open(db.get(), QStringLiteral("People"), dao::dbOpenTable);
        if (readOnly) {
            EXPECT_JET_ERROR(FEngine.get(), rs->AddNew(), 3027);
            rs.reset();
            ASSERT_OK(db->Close());
            continue;
        }
        ASSERT_OK(rs->AddNew());
        // The new row already holds Country's default, parsed from the quoted "UK" into plain UK.
        EXPECT_EQ(Get(rs.get(), "Country").ToString(), QStringLiteral("UK"));
        // Name is Required and still Null, so the update fails with 3314.
        EXPECT_JET_ERROR(FEngine.get(), rs->Update(), 3314);
        ASSERT_OK(rs->SetCollect(Variant("Name"), Variant("")));
        // An empty Name breaks AllowZeroLength false, so the update fails with 3315.
        EXPECT_JET_ERROR(FEngine.get(), rs->Update(), 3315);
        ASSERT_OK(rs->SetCollect(Variant("Name"), Variant("Bob")));
        ASSERT_OK(rs->SetCollect(Variant("Age"), Variant(int16_t(-1))));
        // -1 breaks the field rule >=0. The error is 3316, and its text is the field's
        // ValidationText.
        EXPECT_JET_ERROR(FEngine.get(), rs->Update(), 3316);
        EXPECT_EQ(LastErrorText(FEngine.get()), QStringLiteral("An age is never negative"));
        ASSERT_OK(rs->SetCollect(Variant("Age"), Variant(int16_t(150))));
        // With Country at its default UK, Age 150 breaks the table rule, so the text is the
        // table's ValidationText.
        EXPECT_JET_ERROR(FEngine.get(), rs->Update(), 3316);
        EXPECT_EQ(LastErrorText(FEngine.get()), QStringLiteral("Too old for the UK"));
        ASSERT_OK(rs->SetCollect(Variant("Age"), Variant(int16_t(40))));
        ASSERT_OK(rs->Update());
        rs.reset();
        // SQL inserts follow the same rules: a row with no Name fails with 3314.
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("INSERT INTO People (Age) VALUES (3)"), OmittedParam()),
                         3314);
        // Country is left out of this insert, so it gets the default UK, just as the AddNew row
        // did.
        ASSERT_OK(db->Execute(QStringLiteral("INSERT INTO People (Name) VALUES ('Cy')"), OmittedParam()));
        ASSERT_OK(db->Close());
    }
    JetError error;
    auto file = JetFile::open(path, &error);
    ASSERT_TRUE(file) << error.message.toStdString();
    QList<QList<Variant>> rows;
    ASSERT_TRUE(file->readTable(QStringLiteral("People"), &rows, &error));
    ASSERT_EQ(rows.size(), 3);
    // Column 2 is Country. Bob's row (1) and Cy's row (2) both got the default, while Ann's stays
    // FR.
    EXPECT_EQ(rows[1][2].ToString(), QStringLiteral("UK"));
    EXPECT_EQ(rows[2][2].ToString(), QStringLiteral("UK"));
}
