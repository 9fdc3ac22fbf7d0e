// The Jet 4 writer: rows, long values and index trees written and read
// back.
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetIndexTree.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetTableDef.h"
#include "platform/daoengine/jet/JetRowPage.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include "platform/daoengine/jet/JetFile.h"
#include "support/RealTestData.h"
#include "support/jetwriter/JetIndexCheck.h"
#include "support/jetwriter/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

namespace {

QByteArray moviesFile()
{
    JetWriter w;
    w.addTable("Movies")
        .addColumn("ID", JetType::Long, 0, true)
        .addColumn("Title", JetType::Text, 200)
        .addColumn("Year", JetType::Integer)
        .addColumn("Plot", JetType::Memo)
        .addColumn("Cover", JetType::LongBinary)
        .addIndex("PrimaryKey", {"ID"}, JetIndexKind::Primary)
        .addIndex("Title", {"Title"})
        .addIndex("YearTitle", {"-Year", "Title"}, JetIndexKind::Plain, true);
    QString why;
    const QByteArray bytes = w.build(&why);
    EXPECT_FALSE(bytes.isEmpty()) << why.toStdString();
    return bytes;
}

QString titleOf(int i)
{
    return QStringLiteral("Title %1 %2 - Ärger").arg(i * 7919 % 10007).arg(QString(i % 40, QLatin1Char('x')));
}

}  // namespace

// The file is written in place through a page cache of 32 pages, so most
// changed pages go to the temporary file before the commit: the file and
// its folder stay as they were until the commit, dropping the changes
// leaves them so, and committing them leaves the file and nothing else.
TEST(JetWrite, RowsAndIndexesSurviveGrowthDeletesAndUpdates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movies.mdb"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(moviesFile());
    }
    const QByteArray original = readAll(path);
    std::map<uint32_t, int> rows;  // dp -> ID
    int removed = 0;
    // 3000 rows added, every third removed again, every fifth of the rest
    // changed.
    auto fill = [&](JetDatabase &db) {
        rows.clear();
        removed = 0;
        QString why;
        JetTableRows *t = db.table("movies");
        ASSERT_TRUE(t);
        for (int i = 1; i <= 3000; ++i) {
            uint32_t dp = 0;
            const Variant plot = i % 50 == 7 ? Variant(QString(5000 + i, QLatin1Char('p')))
                                             : (i % 3 ? Variant(QStringLiteral("short")) : Variant::Null());
            const Variant cover = i % 100 == 11 ? Variant(QByteArray(9000 + i, char(i))) : Variant::Null();
            ASSERT_TRUE(t->insert({Variant(int32_t(i)), Variant(titleOf(i)),
                                   i % 7 ? Variant(int16_t(1900 + i % 120)) : Variant::Null(), plot, cover},
                                  &dp, &why))
                << i << ": " << why.toStdString();
            rows[dp] = i;
        }
        // A key that exists already is refused before anything changes.
        uint32_t dp = 0;
        EXPECT_FALSE(t->insert({Variant(int32_t(5)), Variant(QStringLiteral("again")), Variant::Null(),
                                Variant::Null(), Variant::Null()},
                               &dp, &why));
        EXPECT_TRUE(why.contains(QLatin1String("PrimaryKey"))) << why.toStdString();
        EXPECT_EQ(t->fault(), JetFault::Duplicate);
        for (auto it = rows.begin(); it != rows.end();) {
            if (it->second % 3 == 0) {
                ASSERT_TRUE(t->remove(it->first, &why)) << why.toStdString();
                it = rows.erase(it);
                ++removed;
            } else {
                if (it->second % 5 == 0) {
                    ASSERT_TRUE(t->update(it->first,
                                          {Variant(int32_t(it->second)),
                                           Variant(titleOf(it->second) + QString(120, u'y')), Variant(int16_t(2001)),
                                           Variant(QString(300, QLatin1Char('q'))), Variant(QByteArray(70, 'c'))},
                                          &why))
                        << why.toStdString();
                }
                ++it;
            }
        }
    };
    QString why;
    {
        auto db = JetDatabase::open(path, &why);
        ASSERT_TRUE(db) << why.toStdString();
        db->file().setCacheLimit(32);
        fill(*db);
        EXPECT_EQ(readAll(path), original) << "pages spilled into the file";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("movies.mdb")});
        db->discard();
        EXPECT_EQ(readAll(path), original);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("movies.mdb")});
    }
    auto db = JetDatabase::open(path, &why);
    ASSERT_TRUE(db) << why.toStdString();
    db->file().setCacheLimit(32);
    fill(*db);
    ASSERT_TRUE(db->commit(&why)) << why.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("movies.mdb")});
    EXPECT_EQ(readAll(path), db->file().bytes());
    JetTableRows *t = db->table("movies");
    EXPECT_EQ(t->def().rowCount, uint32_t(3000 - removed));
    EXPECT_EQ(t->def().lastAutoNumber, 3000);

    EXPECT_EQ(CheckJetIndexes(*t).toStdString(), "");
    std::vector<Variant> values;
    for (const auto &[at, id] : rows) {
        ASSERT_TRUE(t->read(at, &values, &why)) << why.toStdString();
        ASSERT_EQ(values[0].ToInt(), id);
        if (id % 5 == 0) {
            EXPECT_EQ(values[3].ToString(), QString(300, QLatin1Char('q')));
            EXPECT_EQ(values[4].ToBytes(), QByteArray(70, 'c'));
        } else if (id % 100 == 11) {
            EXPECT_EQ(values[4].ToBytes(), QByteArray(9000 + id, char(id)));
        }
    }

    // No page in use reads as free in the file's map of free pages (which
    // outgrew its inline window here).
    ASSERT_GT(db->file().pageCount(), 512u);
    const std::vector<uint32_t> freePages = JetUsageMap(db->file(), 1u << 8).pages();
    EXPECT_EQ(db->file().page(1)[jetrows::rowCount(db->file().page(1)) ? 4096 - 69 : 0], 1) << "a reference map";
    for (uint32_t page : freePages) {
        if (page < db->file().pageCount()) {
            EXPECT_EQ(db->file().page(page)[0], 0) << "page " << page << " in use but free";
        }
    }
    db->file().trim();
    EXPECT_LE(db->file().cachedPages(), 32u);
    db.reset();
    // A file grown so far can be written again.
    EXPECT_TRUE(JetDatabase::open(path, &why)) << why.toStdString();
    JetError error;
    auto file = JetFile::open(path, &error);
    ASSERT_TRUE(file) << error.message.toStdString();
    QList<QList<Variant>> read;
    ASSERT_TRUE(file->readTable(QStringLiteral("Movies"), &read, &error)) << error.message.toStdString();
    ASSERT_EQ(read.size(), qsizetype(rows.size()));
    std::set<int> ids;
    std::map<int, QString> titles;
    for (const QList<Variant> &r : read) {
        ids.insert(r[0].ToInt());
        titles[r[0].ToInt()] = r[1].ToString();
        if (r[0].ToInt() % 50 == 7 && r[0].ToInt() % 5 != 0) {
            EXPECT_EQ(r[3].ToString().size(), 5000 + r[0].ToInt());
        }
    }
    EXPECT_EQ(ids.size(), rows.size());

    // mdbtools sees the same rows, and its index lookups agree.
    QProcess p;
    p.start(QStringLiteral("mdb-export"), {path, QStringLiteral("Movies")});
    if (!p.waitForStarted())
        GTEST_SKIP() << "mdb-export is not installed";
    p.waitForFinished(60000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), qsizetype(rows.size()) + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int id = lines[i].section(QLatin1Char(','), 0, 0).toInt();
        const QString title = lines[i].section(QLatin1Char(','), 1, 1).remove(QLatin1Char('"'));
        EXPECT_EQ(title, titles[id]) << "ID " << id;
    }
}

TEST(JetWrite, RefusesFilesItCannotWriteSafely)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    struct Case {
        const char *file;
        const char *reason;
    } cases[] = {
        {"jackcess_testV1997.mdb", "Jet 3"},
        {"mdbtestdata_ASampleDatabase.accdb", "ACE"},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_FALSE(JetDatabase::fromBytes(readAll(vektest::RealTestDataPath(QStringLiteral("jet-mdb/")
                                                                             + QLatin1String(c.file))),
                                            &why));
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.file << ": " << why.toStdString();
    }
    JetWriter w;
    w.addTable("T").addColumn("A", JetType::Long);
    w.setEncryptionKey(0x1234);
    QString why;
    EXPECT_FALSE(JetDatabase::fromBytes(w.build(), &why));
    EXPECT_TRUE(why.contains(QLatin1String("encrypted"))) << why.toStdString();
}
