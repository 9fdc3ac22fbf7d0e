// Changes of the design of a Jet 4 file made through the engine (SQL DDL
// and the TableDefs collection): written into the file's catalogue, table
// definitions and index trees, so that the file reopens with them, every
// index walks clean, and mdbtools reads the result.
#include "DaoJetTestFiles.h"
#include "platform/daoengine/DaoTestSupport.h"
#include "platform/daoengine/jet/JetFile.h"
#include "support/MdbReader.h"
#include "support/jetwriter/JetWriter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>
#include <QFile>
#include <QProcess>

#include <cmath>

namespace {

class DaoJetDesignTest : public DaoEngineTest
{
protected:
    QString MakeFile()
    {
        JetWriter w;
        w.addTable("Films")
            .addColumn("FilmID", JetType::Long, 0, true)
            .addColumn("Title", JetType::Text, 100)
            .addColumn("Year", JetType::Integer)
            .addIndex("PrimaryKey", {"FilmID"}, JetIndexKind::Primary)
            .addRow({JetValue(), "Alien", 1979})
            .addRow({JetValue(), "Brazil", 1985})
            .addRow({JetValue(), "Alien", 1986});
        const QString path = Path(QStringLiteral("design.mdb"));
        QString why;
        EXPECT_TRUE(w.save(path, &why)) << why.toStdString();
        return path;
    }
    HRESULT Exec(IDaoDatabase *db, const QString &sql) { return db->Execute(sql, OmittedParam()); }
    QStringList Column(IDaoDatabase *db, const QString &sql, const char *field)
    {
        QStringList out;
        auto q = Open(db, sql, dao::dbOpenSnapshot);
        for (; q && !Eof(q.get()); q->MoveNext())
            out << Get(q.get(), field).ToString();
        return out;
    }
    void ExpectSound(const QString &path) { ExpectJetFileSound(path); }
    static QString MdbExport(const QString &path, const QString &table)
    {
        const QString out = MdbTool(QStringLiteral("mdb-export"), {path, table});
        return out == QLatin1String("missing") ? QStringLiteral("mdb-export missing") : out;
    }
};

}  // namespace

// Tables made by SQL, filled, indexed, copied by a make-table query,
// renamed and dropped: each step in the file, the file sound after each.
TEST_F(DaoJetDesignTest, TablesAndIndexesAreWrittenIntoTheFile)
{
    const QString path = MakeFile();
    {
        auto db = OpenExclusive(path);
        ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE TABLE Studios (StudioID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, "
                                                "Name TEXT(50) NOT NULL, Founded DATETIME, Notes MEMO)")));
        for (const char *name : {"Ealing", "Hammer", "Gaumont", "Toho"})
            ASSERT_OK(Exec(db.get(), QStringLiteral("INSERT INTO Studios (Name, Notes) VALUES ('%1', '%2')")
                                         .arg(QLatin1String(name), QString(3000, QLatin1Char('n')))));
        ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE UNIQUE INDEX ByName ON Studios (Name)")));
        EXPECT_JET_ERROR(FEngine.get(), Exec(db.get(), QStringLiteral("INSERT INTO Studios (Name) VALUES ('Toho')")), 3022);
        // A unique index over rows that repeat a key is refused, nothing kept.
        EXPECT_JET_ERROR(FEngine.get(), Exec(db.get(), QStringLiteral("CREATE UNIQUE INDEX ByTitle ON Films (Title)")), 3022);
        ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE INDEX ByTitle ON Films (Title, Year DESC)")));
        // The record browser's make-table query and its drop.
        ASSERT_OK(Exec(db.get(), QStringLiteral("SELECT DISTINCT Title INTO TempSearch FROM Films")));
        EXPECT_EQ(Column(db.get(), QStringLiteral("SELECT Title FROM TempSearch ORDER BY Title"), "Title"),
                  QStringList({QStringLiteral("Alien"), QStringLiteral("Brazil")}));
        ASSERT_OK(Exec(db.get(), QStringLiteral("ALTER TABLE Films ADD COLUMN Rating BYTE")));
        ASSERT_OK(Exec(db.get(), QStringLiteral("UPDATE Films SET Rating = 5 WHERE Title = 'Brazil'")));
        ASSERT_OK(Exec(db.get(), QStringLiteral("DROP INDEX ByName ON Studios")));
        ASSERT_OK(db->Close());
    }
    ExpectSound(path);
    {
        auto db = OpenExclusive(path);
        EXPECT_EQ(Column(db.get(), QStringLiteral("SELECT Name FROM Studios ORDER BY StudioID"), "Name"),
                  QStringList({QStringLiteral("Ealing"), QStringLiteral("Hammer"), QStringLiteral("Gaumont"),
                               QStringLiteral("Toho")}));
        EXPECT_EQ(Column(db.get(), QStringLiteral("SELECT Rating FROM Films WHERE Title = 'Brazil'"), "Rating"),
                  QStringList({QStringLiteral("5")}));
        // The index just made serves a Seek.
        auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
        ASSERT_OK(rs->put_Index(QStringLiteral("ByTitle")));
        ASSERT_OK(Seek(rs.get(), "=", {Variant("Alien"), Variant(int16_t(1986))}));
        EXPECT_FALSE(NoMatch(rs.get()));
        rs.reset();
        ASSERT_OK(Exec(db.get(), QStringLiteral("DROP TABLE TempSearch")));
        IDaoTableDefs *ts = nullptr;
        ASSERT_OK(db->get_TableDefs(&ts));
        auto defs = ComPtr<IDaoTableDefs>::adopt(ts);
        ASSERT_OK(defs->Delete(QStringLiteral("Studios")));
        ASSERT_OK(db->Close());
    }
    ExpectSound(path);
    QString why;
    auto file = JetDatabase::open(path, &why);
    ASSERT_TRUE(file) << why.toStdString();
    EXPECT_EQ(file->tableNames(), QStringList({QStringLiteral("Films")}));
    file.reset();
    const QString exported = MdbExport(path, QStringLiteral("Films"));
    if (exported == QLatin1String("mdb-export missing"))
        GTEST_SKIP() << "mdb-export is not installed";
    EXPECT_TRUE(exported.startsWith(QLatin1String("FilmID,Title,Year,Rating"))) << exported.toStdString();
    EXPECT_TRUE(exported.contains(QLatin1String("Brazil\",1985,5"))) << exported.toStdString();
}

// A change of the design made in a transaction goes with its rollback,
// and a killed change leaves the file as at its last commit.
TEST_F(DaoJetDesignTest, ARolledBackChangeOfDesignLeavesNoTrace)
{
    const QString path = MakeFile();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    f.close();
    auto db = OpenExclusive(path);
    ASSERT_OK(db->BeginTrans());
    ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE TABLE Extra (A LONG, B TEXT(20))")));
    ASSERT_OK(Exec(db.get(), QStringLiteral("INSERT INTO Extra (A, B) VALUES (1, 'one')")));
    ASSERT_OK(Exec(db.get(), QStringLiteral("ALTER TABLE Films ADD COLUMN Country TEXT(30)")));
    ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE INDEX ByYear ON Films (Year)")));
    ASSERT_OK(db->Rollback());
    EXPECT_EQ(Column(db.get(), QStringLiteral("SELECT Title FROM Films ORDER BY FilmID"), "Title"),
              QStringList({QStringLiteral("Alien"), QStringLiteral("Brazil"), QStringLiteral("Alien")}));
    IDaoRecordset *r = nullptr;
    EXPECT_JET_ERROR(FEngine.get(),
                     db->OpenRecordset(QStringLiteral("SELECT Country FROM Films"), Variant(int32_t(dao::dbOpenSnapshot)),
                                       OmittedParam(), &r),
                     3061);
    // The same table can be made again, and is kept this time.
    ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE TABLE Extra (A LONG)")));
    ASSERT_OK(Exec(db.get(), QStringLiteral("DROP TABLE Extra")));
    ASSERT_OK(db->Close());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before) << "the catalogue changed";
    ExpectSound(path);
}

// Another program's reader (the npm package mdb-reader) reads a table the
// engine made in the file, with rows of every type, long values in the row
// and on long-value pages, and texts in several scripts, as the engine does.
TEST_F(DaoJetDesignTest, AnotherReaderReadsWhatTheEngineWrote)
{
    if (const char *missing = vektest::MdbReaderMissing())
        GTEST_SKIP() << missing;
    const QString path = MakeFile();
    {
        auto db = OpenExclusive(path);
        ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE TABLE Kinds (ID COUNTER PRIMARY KEY, Name TEXT(80), Seen YESNO, "
                                                "Small BYTE, Year SHORT, Amount CURRENCY, Score DOUBLE, Added DATETIME, "
                                                "Plot MEMO, Cover LONGBINARY)")));
        ASSERT_OK(Exec(db.get(), QStringLiteral("CREATE INDEX ByName ON Kinds (Name)")));
        auto rs = Open(db.get(), QStringLiteral("Kinds"), dao::dbOpenTable);
        const QStringList names = {QStringLiteral("D\u2019Onofrio"), QStringLiteral("\u0141\u00F3d\u017A"),
                                   QStringLiteral("\u0416\u0443\u043A\u043E\u0432"), QStringLiteral("\u6F22\u5B57"),
                                   QStringLiteral("Plain")};
        for (int i = 0; i < names.size(); ++i) {
            ASSERT_OK(rs->AddNew());
            ASSERT_OK(rs->SetCollect(Variant("Name"), Variant(names[i])));
            ASSERT_OK(rs->SetCollect(Variant("Seen"), Variant(i % 2 == 0)));
            ASSERT_OK(rs->SetCollect(Variant("Small"), Variant(uint8_t(i * 50))));
            ASSERT_OK(rs->SetCollect(Variant("Year"), Variant(int16_t(1950 + i))));
            ASSERT_OK(rs->SetCollect(Variant("Amount"), Variant(Currency{int64_t(123456 + i)})));
            ASSERT_OK(rs->SetCollect(Variant("Score"), Variant(0.5 + i)));
            ASSERT_OK(rs->SetCollect(Variant("Added"), Variant::FromDate(45000.0 + i)));
            ASSERT_OK(rs->SetCollect(Variant("Plot"), Variant(i == 3 ? QString(5000, QChar(0x6F22)) : names[i].repeated(i + 1))));
            ASSERT_OK(rs->SetCollect(Variant("Cover"), Variant(QByteArray(i == 4 ? 9000 : 30 * i, char('a' + i)))));
            ASSERT_OK(rs->Update()) << LastErrorText(FEngine.get()).toStdString();
        }
        rs.reset();
        ASSERT_OK(Exec(db.get(), QStringLiteral("DELETE FROM Kinds WHERE Name = 'Plain'")));
        ASSERT_OK(db->Close());
    }
    ExpectSound(path);
    QString error;
    const QJsonObject tables = vektest::ReadWithMdbReader(path, &error);
    ASSERT_TRUE(tables.contains(QStringLiteral("Kinds"))) << error.toStdString();
    const QJsonObject kinds = tables.value(QStringLiteral("Kinds")).toObject();
    QStringList columns;
    for (const QJsonValue &c : kinds.value(QStringLiteral("columns")).toArray())
        columns << c.toString();
    EXPECT_EQ(columns, QStringList({"ID", "Name", "Seen", "Small", "Year", "Amount", "Score", "Added", "Plot", "Cover"}));
    // Each row as the engine reads it, in the reader's terms.
    QStringList ours, theirs;
    auto db = OpenExclusive(path);
    auto q = Open(db.get(), QStringLiteral("SELECT * FROM Kinds ORDER BY ID"), dao::dbOpenSnapshot);
    for (; !Eof(q.get()); q->MoveNext()) {
        const qint64 ms = qint64(std::llround((Get(q.get(), "Added").ToDate() - 25569.0) * 86400000.0));
        ours << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                    .arg(Get(q.get(), "ID").ToInt())
                    .arg(Get(q.get(), "Name").ToString())
                    .arg(Get(q.get(), "Seen").ToBool() ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(Get(q.get(), "Small").ToInt())
                    .arg(Get(q.get(), "Year").ToInt())
                    .arg(Get(q.get(), "Amount").ToDouble())
                    .arg(Get(q.get(), "Score").ToDouble())
                    .arg(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs))
                    .arg(Get(q.get(), "Plot").ToString(), QString::fromLatin1(Get(q.get(), "Cover").ToBytes().toHex()));
    }
    q.reset();
    ASSERT_OK(db->Close());
    for (const QJsonValue &row : kinds.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray r = row.toArray();
        theirs << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                      .arg(r[0].toInt())
                      .arg(r[1].toString())
                      .arg(r[2].toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                      .arg(r[3].toInt())
                      .arg(r[4].toInt())
                      .arg(r[5].isString() ? r[5].toString().toDouble() : r[5].toDouble())
                      .arg(r[6].toDouble())
                      .arg(QDateTime::fromString(r[7].toString(), Qt::ISODateWithMs).toUTC().toString(Qt::ISODateWithMs))
                      .arg(r[8].toString(), r[9].toString());
    }
    theirs.sort();
    ours.sort();
    EXPECT_EQ(theirs, ours);
}
