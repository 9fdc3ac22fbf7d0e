// A user's Jet 4 file written in place: a refused commit, a read-only or
// damaged file and a file changed behind the engine's back all leave the
// file as it was at a commit, byte for byte, and nothing beside it.
#include "DaoJetSafetyFixture.h"
#include "platform/daoengine/DaoJetStore.h"
#include "platform/daoengine/DaoObjects.h"
#include "platform/daoengine/DaoTestSupport.h"
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetRowPage.h"
#include "platform/daoengine/jet/JetUsageMap.h"
#include "support/JetCheck.h"
#include "support/jetwriter/JetIndexCheck.h"
#include "support/jetwriter/JetWriter.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class DaoJetFileSafetyTest : public JetSafetyTest
{
protected:
    // The test's file, damaged through its bytes as the writer reads them.
    QString DamagedFile(const std::function<void(JetDatabase &, QByteArray &)> &damage)
    {
        const QString path = MakeFile();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        QString why;
        auto db = JetDatabase::fromBytes(bytes, &why);
        EXPECT_TRUE(db) << why.toStdString();
        if (db)
            damage(*db, bytes);
        f.seek(0);
        f.write(bytes);
        return path;
    }
};

}  // namespace

// A commit the disk refuses leaves the file as at its last commit, the
// transaction rolled back and the database ready for the next one; also
// where pages had gone to the temporary file before the commit.
TEST_F(DaoJetFileSafetyTest, ARefusedCommitLeavesTheFileAndTheDatabaseUsable)
{
    for (const bool spill : {false, true}) {
        SCOPED_TRACE(spill ? "pages spilled before the commit" : "all pages in memory");
        const QString path = MakeFile(spill ? QStringLiteral("spill.mdb") : QStringLiteral("plain.mdb"));
        const QByteArray before = Hash(path);
        JetPageFile::setDefaultCacheLimit(spill ? 16 : 0);
        auto db = OpenExclusive(path);
        ASSERT_OK(db->BeginTrans());
        AddFilms(db.get(), 40);
        daofileio::Plan full({{daofileio::Kind::Database, daofileio::Op::Write, 4, daofileio::Rule::Fail, ENOSPC}});
        daofileio::SetPlan(&full);
        EXPECT_JET_ERROR(FEngine.get(), db->CommitTrans(0), 3040);
        const QString text = LastErrorText(FEngine.get());
        EXPECT_TRUE(text.contains(QLatin1String("No space left on device")) && text.contains(path)) << text.toStdString();
        daofileio::SetPlan(nullptr);
        EXPECT_EQ(Hash(path), before);
        EXPECT_EQ(FolderFiles(path).filter(QStringLiteral("-journal")), QStringList());
        // Rolled back: the program sees the rows of the file, and goes on.
        ASSERT_OK(db->Rollback());
        EXPECT_EQ(Count(db.get()), 2);
        ASSERT_OK(db->BeginTrans());
        AddFilms(db.get(), 3, QStringLiteral("Again"));
        ASSERT_OK(db->CommitTrans(0)) << LastErrorText(FEngine.get()).toStdString();
        ASSERT_OK(db->Close());
        auto again = OpenExclusive(path);
        EXPECT_EQ(Count(again.get()), 5);
        ASSERT_OK(again->Close());
        ExpectWalksClean(path);
    }
}

// A file its mode makes read-only is not opened for writing, and is left
// alone; a writable one keeps its inode, mode, extended attributes and hard
// links, and a link to it stays a link.
TEST_F(DaoJetFileSafetyTest, TheTargetKeepsWhatMakesItTheUsersFile)
{
    const QString path = MakeFile();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = Hash(path);
    IDaoDatabase *d = nullptr;
    EXPECT_JET_ERROR(FEngine.get(), FEngine->OpenDatabase(path, Variant(true), Variant(false), OmittedParam(), &d), 3051);
    const QString text = LastErrorText(FEngine.get());
    EXPECT_TRUE(text.contains(path) && text.contains(QLatin1String("read-only"))) << text.toStdString();
    EXPECT_EQ(Hash(path), before);
    // Read-only it opens.
    ASSERT_OK(FEngine->OpenDatabase(path, Variant(false), Variant(true), OmittedParam(), &d));
    ComPtr<IDaoDatabase>::adopt(d)->Close();

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const bool xattrs = ::setxattr(QFile::encodeName(path).constData(), "user.marquelle", "kept", 4, 0) == 0;
    const QString hardLink = Path(QStringLiteral("hard.mdb"));
    const QString symLink = Path(QStringLiteral("link.mdb"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hardLink).constData()), 0);
    ASSERT_TRUE(QFile::link(path, symLink));
    struct stat st0 {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st0), 0);
    {
        auto db = OpenExclusive(symLink);
        AddFilms(db.get(), 5);
        ASSERT_OK(db->Close());
    }
    struct stat st1 {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st1), 0);
    EXPECT_EQ(st1.st_ino, st0.st_ino);
    EXPECT_EQ(st1.st_mode, st0.st_mode);
    EXPECT_EQ(st1.st_uid, st0.st_uid);
    EXPECT_EQ(st1.st_gid, st0.st_gid);
    EXPECT_EQ(st1.st_nlink, 2u);
    EXPECT_TRUE(QFileInfo(symLink).isSymLink());
    EXPECT_EQ(Hash(hardLink), Hash(path));
    EXPECT_NE(Hash(path), before);
    if (xattrs) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(QFile::encodeName(path).constData(), "user.marquelle", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(FolderFiles(path), QStringList({QStringLiteral("films.mdb"), QStringLiteral("hard.mdb"),
                                              QStringLiteral("link.mdb")}));
}

// Opened exclusive and read-only (as an import opens its source), a Jet 4
// file is read in place, nothing copied: it reads as the copy a shared open
// makes, every write is refused, and the file, even one its mode makes
// read-only, stays byte for byte as it was with nothing beside it.
TEST_F(DaoJetFileSafetyTest, AnExclusiveReadOnlyOpenReadsInPlaceAndNeverWrites)
{
    const QString path = MakeFile();
    {
        auto db = OpenExclusive(path);
        AddFilms(db.get(), 6);
        ASSERT_OK(db->Close());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = Hash(path);
    const QStringList files = FolderFiles(path);

    // What each way of opening reads: every film by the Title index, and a
    // join the WHERE clause makes an inner one.
    auto read = [&](bool exclusive) {
        QStringList seen;
        IDaoDatabase *d = nullptr;
        EXPECT_EQ(S_OK, FEngine->OpenDatabase(path, Variant(exclusive), Variant(true), OmittedParam(), &d));
        auto db = ComPtr<IDaoDatabase>::adopt(d);
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        EXPECT_EQ(S_OK, rs->put_Index(QStringLiteral("Title")));
        EXPECT_EQ(S_OK, Seek(rs.get(), ">=", {Variant("film 3")}));
        seen << Get(rs.get(), "Title").ToString() << QString::number(Get(rs.get(), "Cover").ToBytes().size());
        auto q = Open(db.get(),
                      QStringLiteral("SELECT Films.Title, Notes.Text FROM Films LEFT JOIN Notes ON Films.Title <> "
                                     "Notes.Text WHERE Notes.Text = 'first' ORDER BY Films.Title"),
                      dao::dbOpenSnapshot);
        for (; !Eof(q.get()); q->MoveNext())
            seen << Get(q.get(), "Title").ToString();
        EXPECT_JET_ERROR(FEngine.get(), rs->Edit(), 3027);
        EXPECT_JET_ERROR(FEngine.get(), rs->AddNew(), 3027);
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("DELETE FROM Films"), OmittedParam()), 3027);
        EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("CREATE TABLE Extra (X TEXT(5))"), OmittedParam()),
                         3027);
        EXPECT_EQ(S_OK, db->Close());
        return seen;
    };
    const QStringList inPlace = read(true);
    const QStringList copied = read(false);
    EXPECT_EQ(inPlace, copied);
    EXPECT_EQ(inPlace.value(0), QStringLiteral("Film 3"));
    EXPECT_EQ(inPlace.value(1), QStringLiteral("9000"));
    EXPECT_EQ(inPlace.size(), 2 + 8);
    EXPECT_TRUE(daoengine::OpenDatabaseState(path, true, true, QString())->jetStore != nullptr);
    EXPECT_TRUE(daoengine::OpenDatabaseState(path, false, true, QString())->jetStore == nullptr);
    EXPECT_EQ(Hash(path), before);
    EXPECT_EQ(FolderFiles(path), files);
}

// A file with a table the engine could not read in place as the original
// does (here a text index in another sort order than General) is read
// through its copy, where the index works on the values themselves.
TEST_F(DaoJetFileSafetyTest, AnExclusiveReadOnlyOpenCopiesAFileItCannotReadInPlace)
{
    const QString path = MakeFile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    uint32_t tdef = 0;
    size_t indexes = 0;
    {
        QString why;
        std::unique_ptr<JetDatabase> db = JetDatabase::open(path, &why, nullptr, true);
        ASSERT_TRUE(db) << why.toStdString();
        tdef = db->table(QStringLiteral("Films"))->def().tdefPage;
        indexes = db->table(QStringLiteral("Films"))->def().indexes.size();
    }
    // The second column (Title): its sort order, 11 bytes into its entry.
    uint8_t *order = reinterpret_cast<uint8_t *>(bytes.data()) + qsizetype(tdef) * 4096 + 63 + 12 * qsizetype(indexes)
                     + 25 + 11;
    ASSERT_EQ(order[0] | order[1] << 8, 0x0409);
    order[0] = 0x07;  // 0x0407
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    EXPECT_TRUE(daoengine::OpenDatabaseState(path, true, true, QString())->jetStore == nullptr);
    IDaoDatabase *d = nullptr;
    ASSERT_OK(FEngine->OpenDatabase(path, Variant(true), Variant(true), OmittedParam(), &d));
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
    ASSERT_OK(rs->put_Index(QStringLiteral("Title")));
    ASSERT_OK(Seek(rs.get(), "=", {Variant("brazil")}));
    EXPECT_FALSE(NoMatch(rs.get()));
}

// Reading a table in place holds no more of the file in memory than the
// page cache's bound, however many rows the table has.
TEST_F(DaoJetFileSafetyTest, ReadingInPlaceKeepsToTheCacheBound)
{
    JetWriter w;
    JetTableBuilder &lines = w.addTable("Lines").addColumn("Line", JetType::Text, 200);
    for (int i = 0; i < 3000; ++i)
        lines.addRow({QStringLiteral("line %1 ").arg(i).repeated(12)});
    const QString path = Path(QStringLiteral("lines.mdb"));
    QString why;
    ASSERT_TRUE(w.save(path, &why)) << why.toStdString();
    JetPageFile::setDefaultCacheLimit(16);
    daoengine::DbStatePtr state = daoengine::OpenDatabaseState(path, true, true, QString());
    ASSERT_TRUE(state->jetStore);
    daoengine::Statement count(state->conn, QStringLiteral("SELECT COUNT(*) FROM Lines WHERE Line <> ''"));
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 3000);
    EXPECT_LE(state->jetStore->Db().file().cachedPages(), 32u);
}

// Read in place, a file another program changes meanwhile is noticed: the
// reading stops with a message saying so rather than mixing pages of two
// versions of the file.
TEST_F(DaoJetFileSafetyTest, AFileChangedWhileReadInPlaceStopsTheReading)
{
    const QString path = MakeFile();
    {
        auto db = OpenExclusive(path);
        AddFilms(db.get(), 120);
        ASSERT_OK(db->Close());
    }
    JetPageFile::setDefaultCacheLimit(16);
    IDaoDatabase *d = nullptr;
    ASSERT_OK(FEngine->OpenDatabase(path, Variant(true), Variant(true), OmittedParam(), &d));
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
    EXPECT_EQ(Get(rs.get(), "Title"), Variant("Alien"));
    // Another program writes the file (its time of change moves on).
    const timespec times[2] = {{0, UTIME_NOW}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    HRESULT hr = S_OK;
    for (int i = 0; i < 200 && hr == S_OK && !Eof(rs.get()); ++i) {
        Variant cover;
        hr = rs->GetCollect(Variant("Cover"), &cover);
        if (hr == S_OK)
            hr = rs->MoveNext();
    }
    EXPECT_TRUE(IsJetError(FEngine.get(), hr, 3049));
    EXPECT_TRUE(LastErrorText(FEngine.get()).contains(QLatin1String("changed by another program")))
        << LastErrorText(FEngine.get()).toStdString();
}

// Damage in a structure a write touches is found before anything is
// written, and the message says the file is damaged; damage elsewhere does
// not keep the other tables from being written.
TEST_F(DaoJetFileSafetyTest, DamagedStructuresAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char *name;
        // Damages the file (its pages as read by the writer).
        std::function<void(JetDatabase &, QByteArray &)> damage;
        const char *table;  // written after the damage
        bool refused;
    };
    auto page = [](QByteArray &bytes, uint32_t n) { return reinterpret_cast<uint8_t *>(bytes.data()) + qsizetype(n) * 4096; };
    auto rowOf = [&](QByteArray &bytes, uint32_t dp) {
        uint8_t *p = page(bytes, dp >> 8);
        const int at = int(p[14 + 2 * (dp & 0xFF)] | (p[15 + 2 * (dp & 0xFF)] << 8)) & 0x1FFF;
        return p + at;
    };
    auto setBit = [&](uint8_t *map, uint32_t pageNo) {
        ASSERT_EQ(map[0], 0) << "an inline map";
        const uint32_t bit = pageNo - (uint32_t(map[1]) | uint32_t(map[2]) << 8);
        map[5 + bit / 8] |= uint8_t(1u << (bit % 8));
    };
    const Case cases[] = {
        {"the map of a table's pages with room, which lists one of its index pages",
         [&](JetDatabase &db, QByteArray &b) {
             const JetTableDef &def = db.table("Films")->def();
             setBit(rowOf(b, def.freeMap), def.indexes[1].root);
         },
         "Films", true},
        {"an index root", [&](JetDatabase &db, QByteArray &b) { page(b, db.table("Films")->def().indexes[1].root)[0] = 0x01; },
         "Films", true},
        {"a long-value map",
         [&](JetDatabase &db, QByteArray &b) { rowOf(b, db.table("Films")->def().longValueMaps.at(0).usedDp)[0] = 9; },
         "Films", true},
        {"the map of free pages, which lists a page in use as free",
         [&](JetDatabase &db, QByteArray &b) {
             setBit(rowOf(b, 1u << 8), JetUsageMap(db.file(), db.table("Films")->def().usedMap).pages().at(0));
         },
         "Films", true},
        {"an index root whose mask marks an entry past its data",
         [&](JetDatabase &db, QByteArray &b) { page(b, db.table("Films")->def().indexes[1].root)[0x1B + 440] |= 0x10; },
         "Films", true},
        {"the map of a table's pages, which lists another table's page, listed free",
         [&](JetDatabase &db, QByteArray &b) {
             const uint32_t other = JetUsageMap(db.file(), db.table("Notes")->def().usedMap).pages().at(0);
             setBit(rowOf(b, db.table("Films")->def().usedMap), other);
             setBit(rowOf(b, 1u << 8), other);
         },
         "Films", true},
        {"the map of an index's pages, which lists another table's page, listed free",
         [&](JetDatabase &db, QByteArray &b) {
             const uint32_t other = JetUsageMap(db.file(), db.table("Notes")->def().usedMap).pages().at(0);
             setBit(rowOf(b, db.table("Films")->def().indexes[1].mapDp), other);
             setBit(rowOf(b, 1u << 8), other);
         },
         "Films", true},
        {"the map of free pages, which lists the catalogue's definition as free",
         [&](JetDatabase &, QByteArray &b) { setBit(rowOf(b, 1u << 8), 2); }, "Films", true},
        {"an index of another table", [&](JetDatabase &db, QByteArray &b) { page(b, db.table("Films")->def().indexes[1].root)[0] = 0x01; },
         "Notes", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DamagedFile(c.damage);
        const QByteArray before = Hash(path);
        auto db = OpenExclusive(path);
        // Rows enough to need new pages of every kind.
        HRESULT hr = S_OK;
        ASSERT_OK(db->BeginTrans());
        for (int i = 0; i < 40 && hr == S_OK; ++i)
            hr = c.table == QLatin1String("Notes")
                     ? db->Execute(QStringLiteral("INSERT INTO Notes ([Text]) VALUES ('note %1')").arg(i), OmittedParam())
                     : db->Execute(QStringLiteral("INSERT INTO Films (Title, Plot) VALUES ('New %1 %2', '%3')")
                                       .arg(i)
                                       .arg(QString(80, QLatin1Char('t')), QString(5000, QLatin1Char('x'))),
                                   OmittedParam());
        if (hr == S_OK)
            hr = db->CommitTrans(0);
        if (c.refused) {
            EXPECT_JET_ERROR(FEngine.get(), hr, 3049);
            const QString text = LastErrorText(FEngine.get());
            EXPECT_TRUE(text.contains(QLatin1String("damaged")) && text.contains(QLatin1String("Marquelle"))
                        && text.contains(QLatin1String("films.mdb")))
                << text.toStdString();
            ASSERT_OK(db->Rollback());
            EXPECT_EQ(Hash(path), before);
        } else {
            EXPECT_EQ(hr, S_OK) << LastErrorText(FEngine.get()).toStdString();
            EXPECT_EQ(Count(db.get(), "Notes"), 41);
        }
        ASSERT_OK(db->Close());
        if (c.refused) {
            EXPECT_EQ(Hash(path), before);
        }
        QFile::remove(path);
    }
}

// A page that cannot be read while a change is made (the disk fails at
// any read of the file) ends the change with an error, never a crash: the
// transaction rolls back and the file stays as at its last commit. (A
// change whose failed read was tried again, and read, is committed.)
TEST_F(DaoJetFileSafetyTest, APageThatCannotBeReadDuringAChangeEndsItWithAnError)
{
    const QString plot = QString(5000, QLatin1Char('p'));
    const struct {
        const char *name;
        QString sql;
    } changes[] = {
        {"rows added with long values", QStringLiteral("INSERT INTO Films (Title, Plot) SELECT Title & ' again', '%1' "
                                                       "FROM Films").arg(plot)},
        {"rows grown past their page, their long values replaced",
         QStringLiteral("UPDATE Films SET Title = Title & '%1', Plot = '%2', Cover = Null")
             .arg(QString(60, QLatin1Char('t')), plot)},
        {"rows deleted with their long values", QStringLiteral("DELETE FROM Films WHERE ID > 4")},
        {"an index made", QStringLiteral("CREATE INDEX ByTitleAndID ON Films (Title DESC, ID)")},
    };
    const QString pristine = MakeFile(QStringLiteral("pristine.mdb"));
    {
        auto db = OpenExclusive(pristine);
        AddFilms(db.get(), 20);
        ASSERT_OK(db->Close());
    }
    const QByteArray before = Hash(pristine);
    const QString path = Path(QStringLiteral("films.mdb"));
    for (const auto &change : changes) {
        // The nth read of the file fails, for n spread over the change.
        for (int nth = 1;; nth += nth / 3 + 1) {
            SCOPED_TRACE(QStringLiteral("%1, read %2").arg(QLatin1String(change.name)).arg(nth).toStdString());
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(pristine, path));
            auto db = OpenExclusive(path);
            daofileio::Plan plan({{daofileio::Kind::Database, daofileio::Op::Read, nth, daofileio::Rule::Fail, EIO}});
            HRESULT hr = S_OK;
            {
                daofileio::ScopedPlan inForce(plan);
                ASSERT_OK(db->BeginTrans());
                hr = db->Execute(change.sql, OmittedParam());
                if (hr == S_OK)
                    hr = db->CommitTrans(0);
            }
            if (hr != S_OK) {
                const int number = JetErrorOf(hr);
                const QString text = LastErrorText(FEngine.get());
                // The disk's error during the change (3043), or the commit's
                // (3040); a read of a table's rows that fails (3049).
                EXPECT_TRUE(number == 3043 || number == 3040 || number == 3049) << number << " " << text.toStdString();
                if (number != 3049) {
                    EXPECT_TRUE(text.contains(QLatin1String("Input/output error")) && text.contains(path))
                        << text.toStdString();
                }
                db->Rollback();
            }
            ASSERT_OK(db->Close());
            if (hr != S_OK) {
                EXPECT_EQ(Hash(path), before);
            }
            if (plan.faults() == 0) {
                EXPECT_EQ(hr, S_OK) << LastErrorText(FEngine.get()).toStdString();
                ExpectWalksClean(path);
                break;
            }
        }
    }
}

// A damaged file is refused at the open, saying it is damaged and where:
// a catalogue that is not Jet's, a table's map of its pages that lists a
// page beyond the file.
TEST_F(DaoJetFileSafetyTest, ADamagedFileIsNamedAtTheOpen)
{
    struct Case {
        const char *name;
        std::function<void(JetDatabase &, QByteArray &)> damage;
        const char *said;
    } const cases[] = {
        {"a catalogue that is not Jet's",
         [](JetDatabase &db, QByteArray &bytes) {
             // The catalogue's column Type becomes a Text column.
             QString why;
             JetTableDef catalog;
             ASSERT_TRUE(JetTableDef::read(db.file(), 2, &catalog, &why));
             const int physical = bytes[2 * 4096 + 51];
             int entry = -1;
             for (int k = 0; k < int(catalog.columns.size()); ++k) {
                 const uint8_t *e = reinterpret_cast<const uint8_t *>(bytes.constData()) + 2 * 4096 + 63 + 12 * physical + 25 * k;
                 const int number = e[5] | (e[6] << 8);
                 for (const JetColumnInfo &c : catalog.columns)
                     if (c.number == number && c.name == QLatin1String("Type"))
                         entry = k;
             }
             ASSERT_GE(entry, 0);
             bytes[2 * 4096 + 63 + 12 * physical + 25 * entry] = char(0x0A);
         },
         "MSysObjects"},
        {"a table's map of pages that lists a page beyond the file",
         [](JetDatabase &db, QByteArray &bytes) {
             // The last page of its inline map's window.
             const uint32_t dp = db.table(QStringLiteral("Films"))->def().usedMap;
             const auto *page = reinterpret_cast<const uint8_t *>(bytes.constData()) + qsizetype(dp >> 8) * 4096;
             int start = 0, end = 0;
             ASSERT_TRUE(jetrows::rowBounds(page, int(dp & 0xFF), &start, &end));
             ASSERT_EQ(page[start], 0) << "an inline map";
             bytes[qsizetype(dp >> 8) * 4096 + end - 1] = char(0x80);
         },
         "beyond the end of the file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = DamagedFile(c.damage);
        const QByteArray before = Hash(path);
        IDaoDatabase *d = nullptr;
        EXPECT_JET_ERROR(FEngine.get(), FEngine->OpenDatabase(path, Variant(true), Variant(false), OmittedParam(), &d), 3049);
        const QString text = LastErrorText(FEngine.get());
        EXPECT_TRUE(text.contains(QLatin1String("damaged")) && text.contains(QLatin1String(c.said))
                    && text.contains(QLatin1String("Marquelle")))
            << text.toStdString();
        EXPECT_EQ(Hash(path), before);
        QFile::remove(path);
    }
}

// Another program that writes over the file, replaces it or deletes it
// while the engine has it open: the next commit says so and writes
// nothing.
TEST_F(DaoJetFileSafetyTest, AFileChangedBehindTheProgramsBackIsNotWritten)
{
    enum Change { Written, WrittenOverKeepingSizeAndTime, Replaced, Deleted };
    for (const Change change : {Written, WrittenOverKeepingSizeAndTime, Replaced, Deleted}) {
        SCOPED_TRACE(int(change));
        const QString path = MakeFile();
        const QString other = MakeFile(QStringLiteral("other.mdb"));
        auto db = OpenExclusive(path);
        EXPECT_EQ(Count(db.get()), 2);
        QByteArray expected;
        switch (change) {
        case Written: {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(4096 * 3 + 100);
            f.write("other program");
            f.close();
            expected = Hash(path);
            break;
        }
        case WrittenOverKeepingSizeAndTime: {
            // Another database of the same size copied over it, in place,
            // its time set back as a copy that keeps times does.
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            QFile o(other);
            ASSERT_TRUE(o.open(QIODevice::ReadOnly));
            QByteArray bytes = o.readAll();
            bytes[0x80] = char(bytes[0x80] ^ 0x5A);  // another creation
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_EQ(f.size(), bytes.size());
            f.write(bytes);
            f.close();
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            expected = Hash(path);
            break;
        }
        case Replaced:
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
            expected = Hash(path);
            break;
        case Deleted: ASSERT_TRUE(QFile::remove(path)); break;
        }
        ASSERT_OK(db->BeginTrans());
        AddFilms(db.get(), 2);
        EXPECT_JET_ERROR(FEngine.get(), db->CommitTrans(0), 3040);
        const QString text = LastErrorText(FEngine.get());
        EXPECT_TRUE(text.contains(QLatin1String("another program"))) << text.toStdString();
        ASSERT_OK(db->Close());
        if (change == Deleted) {
            EXPECT_FALSE(QFile::exists(path));
        } else {
            EXPECT_EQ(Hash(path), expected);
        }
        EXPECT_EQ(FolderFiles(path).filter(QStringLiteral("-journal")), QStringList());
        QFile::remove(path);
        QFile::remove(other);
    }
}

// A named pipe put at the file's name while it is being opened (by another
// user who may write the folder), at any point where the open opens the
// file again, is refused, never waited on; so for an open that reads the
// file in place (read-only and exclusive, as an import opens its source),
// one that writes it, and one that reads a copy (shared). Another database
// put there is never written, nor taken by an open that writes in place for
// the file it holds the lock of, neither its pages nor its design.
TEST_F(DaoJetFileSafetyTest, AFilePutAtTheNameDuringTheOpenIsNeverWaitedOnNorTakenForIt)
{
    struct Mode {
        bool exclusive, readOnly;
    } const modes[] = {{true, true}, {true, false}, {false, true}};
    for (const bool pipe : {true, false}) {
        for (const Mode &mode : modes) {
            bool replacedSaid = false;
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(QStringLiteral("%1, exclusive %2, read-only %3, open %4")
                                 .arg(QLatin1String(pipe ? "a pipe" : "another database"))
                                 .arg(mode.exclusive)
                                 .arg(mode.readOnly)
                                 .arg(nth)
                                 .toStdString());
                QDir(FDir.path()).removeRecursively();
                QDir().mkpath(FDir.path());
                const QString path = MakeFile();
                const QString moved = path + QStringLiteral(".moved");
                // Another design: no table Notes.
                const QString other = MakeFile(QStringLiteral("other.mdb"));
                {
                    auto db = OpenExclusive(other);
                    ASSERT_OK(db->Execute(QStringLiteral("DROP TABLE Notes"), OmittedParam()));
                    ASSERT_OK(db->Close());
                }
                const QByteArray before = Hash(path), otherBytes = Hash(other);
                std::fflush(nullptr);
                const pid_t pid = fork();
                if (pid == 0) {
                    ::alarm(20);  // a wait on the pipe ends the child
                    daofileio::Plan plan({{daofileio::Kind::Database, daofileio::Op::Open, nth, daofileio::Rule::Stop}});
                    daofileio::SetPlan(&plan);
                    IDaoDatabase *d = nullptr;
                    const HRESULT hr =
                        FEngine->OpenDatabase(path, Variant(mode.exclusive), Variant(mode.readOnly), OmittedParam(), &d);
                    daofileio::SetPlan(nullptr);
                    if (plan.faults() == 0)
                        _exit(2);
                    if (hr != S_OK)
                        _exit(LastErrorText(FEngine.get()).contains(QLatin1String("replaced it")) ? 3 : 1);
                    // Opened: 4 where what it shows is not the file it locked.
                    IDaoRecordset *notes = nullptr;
                    _exit(d->OpenRecordset(QStringLiteral("Notes"), Variant(int32_t(1)), OmittedParam(), &notes) == S_OK ? 0 : 4);
                }
                int status = Wait(pid, WUNTRACED);
                const bool stopped = WIFSTOPPED(status);
                if (stopped) {
                    const bool swapped = QFile::rename(path, moved)
                                         && (pipe ? ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0
                                                  : QFile::rename(other, path));
                    ::kill(pid, swapped ? SIGCONT : SIGKILL);
                    status = Wait(pid);
                    ASSERT_TRUE(swapped);
                }
                ASSERT_TRUE(WIFEXITED(status)) << "the open waited on the pipe: " << status;
                replacedSaid = replacedSaid || WEXITSTATUS(status) == 3;
                // The file written in place is the one the lock is on (the
                // other database where it was put before the lock was taken),
                // and so is its design.
                if (mode.exclusive && !mode.readOnly && nth > 1) {
                    EXPECT_NE(WEXITSTATUS(status), 4) << "the design read is another file's";
                }
                // The file, moved aside or not, is as it was, and what was put
                // at its name is left as it was put.
                EXPECT_EQ(Hash(stopped ? moved : path), before);
                if (stopped) {
                    struct stat st {};
                    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
                    if (pipe) {
                        EXPECT_TRUE(S_ISFIFO(st.st_mode));
                    } else {
                        EXPECT_EQ(Hash(path), otherBytes);
                    }
                }
                if (WEXITSTATUS(status) == 2)
                    break;  // every open of the file was tried
            }
            // An open that writes the file in place says another file took
            // its place.
            if (!pipe && mode.exclusive && !mode.readOnly) {
                EXPECT_TRUE(replacedSaid);
            }
        }
    }
}
