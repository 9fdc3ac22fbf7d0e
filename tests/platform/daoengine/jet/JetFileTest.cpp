// The Jet file reader against real files of other programs and against
// files of our fixture writer, each cross-checked with mdbtools' own
// programs; and its refusal of foreign, truncated and garbled files.
#include "platform/daoengine/jet/JetFile.h"
#include "platform/daoengine/jet/JetProperties.h"
#include "support/RealTestData.h"
#include "support/jetwriter/JetWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString RealDir = vektest::RealTestDataPath(QStringLiteral("jet-mdb"));
QString real(const char *name) { return RealDir + u'/' + QString::fromUtf8(name); }

bool haveMdbTools() { return !QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty(); }

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// mdb-export's rows: no header, marker strings between fields and rows
// (texts may hold every control character), no quotes, binary as hex, Null
// as a marker.
QList<QStringList> exportRows(const QString &path, const QString &table)
{
    const QString out = run(QStringLiteral("mdb-export"),
                            {"-H", "-d", "<~FS~>", "-R", "<~RS~>", "-Q", "-0", "<~NULL~>", "-b", "hex", "-T",
                             "%Y-%m-%d %H:%M:%S", path, table});
    QList<QStringList> rows;
    for (const QString &r : out.split(QStringLiteral("<~RS~>"), Qt::SkipEmptyParts))
        rows.append(r.split(QStringLiteral("<~FS~>")));
    return rows;
}

QString guidText(const QByteArray &g)
{
    const auto *b = reinterpret_cast<const uint8_t *>(g.constData());
    return QString::asprintf("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2], b[1],
                             b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// mdbtools writes a GUID without the dash after the fourth group.
QString mdbGuidText(const QByteArray &g)
{
    QString s = guidText(g);
    return s.remove(24, 1);
}

QString currencyText(int64_t v)
{
    const int64_t a = v < 0 ? -v : v;
    return QString::asprintf("%s%lld.%04lld", v < 0 ? "-" : "", (long long)(a / 10000), (long long)(a % 10000));
}

// Compares every row and field the reader gives with mdb-export's text for
// the same table; returns the mismatches (empty = all agree).
QStringList compareWithMdbExport(const QString &path, JetFile &db, const QString &table)
{
    QStringList problems;
    const JetTable *t = db.table(table);
    QList<QList<Variant>> rows;
    JetError err;
    if (!t || !db.readTable(table, &rows, &err))
        return {QStringLiteral("%1: cannot read: %2").arg(table, err.message)};
    const QList<QStringList> expected = exportRows(path, table);
    if (expected.size() != rows.size())
        return {QStringLiteral("%1: %2 rows, mdb-export %3").arg(table).arg(rows.size()).arg(expected.size())};
    for (int r = 0; r < rows.size(); ++r) {
        if (expected[r].size() != t->columns.size()) {
            problems << QStringLiteral("%1 row %2: mdb-export gave %3 fields").arg(table).arg(r).arg(expected[r].size());
            continue;
        }
        for (int c = 0; c < t->columns.size(); ++c) {
            const Variant &v = rows[r][c];
            const QString &e = expected[r][c];
            QString ours;
            bool same = true;
            if (v.IsNull()) {
                same = e == QStringLiteral("<~NULL~>");
                ours = QStringLiteral("<Null>");
            } else if (v.IsString() && v.RawString().isEmpty() && e == QStringLiteral("<~NULL~>")) {
                continue;  // mdb-export prints an empty text as Null
            } else {
                switch (t->columns[c].daoType) {
                case JetDaoBoolean: ours = v.RawBool() ? "1" : "0"; break;
                case JetDaoByte: ours = QString::number(v.RawUI1()); break;
                case JetDaoInteger: ours = QString::number(v.RawI2()); break;
                case JetDaoLong: ours = QString::number(v.RawI4()); break;
                case JetDaoCurrency: ours = currencyText(v.RawCY().Value); break;
                case JetDaoText:
                case JetDaoMemo: ours = v.RawString(); break;
                case JetDaoBinary:
                case JetDaoLongBinary: ours = QString::fromLatin1(v.RawBytes().toHex().toUpper()); break;
                case JetDaoGUID:
                    ours = mdbGuidText(v.RawBytes());
                    same = e == QString::fromLatin1(ours.toLatin1().toHex().toUpper()) || e == ours;
                    break;
                case JetDaoSingle:
                case JetDaoDouble: {
                    const double d = t->columns[c].daoType == JetDaoSingle ? v.RawR4() : v.RawR8();
                    ours = QString::number(d, 'g', 17);
                    same = std::fabs(e.toDouble() - d) <= 1e-6 * std::max(1.0, std::fabs(d));
                    break;
                }
                case JetDaoDate: {
                    const QDateTime dt = OleDateToDateTime(v.RawDate());
                    ours = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    // mdbtools prints years before 1900 and far ahead oddly.
                    if (dt.date().year() < 1900 || dt.date().year() > 3000)
                        continue;
                    break;
                }
                default: continue;
                }
                if (t->columns[c].daoType != JetDaoSingle && t->columns[c].daoType != JetDaoDouble &&
                    t->columns[c].daoType != JetDaoGUID)
                    same = ours == e;
            }
            if (!same)
                problems << QStringLiteral("%1 row %2 column %3: ours «%4», mdb-export «%5»")
                                .arg(table)
                                .arg(r)
                                .arg(t->columns[c].name, ours.left(80), e.left(80));
        }
    }
    return problems;
}

std::unique_ptr<JetFile> openOrFail(const QString &path)
{
    JetError err;
    auto db = JetFile::open(path, &err);
    EXPECT_TRUE(db) << path.toStdString() << ": " << err.message.toStdString();
    return db;
}

}  // namespace

// Every user table of every real Jet file reads exactly as mdb-export prints it.
TEST(JetFileReal, EveryTableMatchesMdbExport)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    if (!haveMdbTools())
        GTEST_SKIP() << "mdbtools not installed";
    const QStringList files = QDir(RealDir).entryList({"*.mdb"}, QDir::Files);
    ASSERT_GE(files.size(), 9);
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        const QString path = RealDir + u'/' + f;
        auto db = openOrFail(path);
        if (!db)
            continue;
        QStringList expectedTables = run("mdb-tables", {"-1", path}).split(u'\n', Qt::SkipEmptyParts);
        expectedTables.sort(Qt::CaseInsensitive);
        EXPECT_EQ(db->tableNames(), expectedTables);
        for (const QString &t : db->tableNames()) {
            const QStringList problems = compareWithMdbExport(path, *db, t);
            EXPECT_TRUE(problems.isEmpty()) << problems.mid(0, 5).join(u'\n').toStdString();
        }
    }
}

TEST(JetFileReal, Jet3NorthwindMetadataAndValues)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    auto db = openOrFail(real("mdbtestdata_nwind.mdb"));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->version(), JetVersion::Jet3);
    EXPECT_TRUE(db->tableNames().contains(QString::fromUtf8("Umsätze")));
    ASSERT_TRUE(db->table(QString::fromUtf8("UMSÄTZE")));
    EXPECT_EQ(db->table(QString::fromUtf8("umsätze"))->name, QString::fromUtf8("Umsätze"));
    EXPECT_FALSE(db->table("MSysObjects"));

    const JetTable *e = db->table("employees");
    ASSERT_TRUE(e);
    struct Expect {
        const char *name;
        int type, size;
        bool autoNumber;
    };
    const Expect cols[] = {{"EmployeeID", JetDaoLong, 4, true}, {"LastName", JetDaoText, 20, false},
                           {"BirthDate", JetDaoDate, 8, false}, {"Photo", JetDaoLongBinary, 0, false},
                           {"Notes", JetDaoMemo, 0, false},     {"ReportsTo", JetDaoLong, 4, false}};
    for (const Expect &x : cols) {
        const int i = e->columnIndex(x.name);
        ASSERT_GE(i, 0) << x.name;
        EXPECT_EQ(e->columns[i].daoType, x.type) << x.name;
        EXPECT_EQ(e->columns[i].size, x.size) << x.name;
        EXPECT_EQ(e->columns[i].autoNumber, x.autoNumber) << x.name;
    }
    EXPECT_EQ(e->columnIndex("Photo"), 14);

    const JetTable *od = db->table("Order Details");
    ASSERT_TRUE(od);
    const JetIndex *pk = od->index("primarykey");
    ASSERT_TRUE(pk);
    EXPECT_TRUE(pk->primary && pk->unique && pk->required);
    ASSERT_EQ(pk->fields.size(), 2);
    EXPECT_EQ(pk->fields[0].name, "OrderID");
    EXPECT_EQ(pk->fields[1].name, "ProductID");
    const JetIndex *plain = od->index("ProductID");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->primary || plain->unique);
    for (const QString &name : db->tableNames())
        for (const JetIndex &ix : db->table(name)->indexes)
            EXPECT_FALSE(ix.fields.isEmpty()) << name.toStdString() << " " << ix.name.toStdString();

    QList<QList<Variant>> rows;
    ASSERT_TRUE(db->readTable("Categories", &rows));
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0][1].RawString(), "Beverages");
    EXPECT_EQ(rows[0][3].Type(), VT_BYTEARRAY);
    EXPECT_EQ(rows[0][3].RawBytes().size(), 10746);

    ASSERT_TRUE(db->readTable("Order Details", &rows));
    ASSERT_EQ(rows.size(), 2155);
    EXPECT_EQ(rows[0][2].Type(), VT_CY);
    EXPECT_EQ(rows[0][2].RawCY().Value, 140000);  // 14.00
    EXPECT_EQ(rows[0][4].Type(), VT_R4);
}

TEST(JetFileReal, Jet4DatesTextsAndCompressedUnicode)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    auto db = openOrFail(real("mdbtestdata_DateTestDatabase.mdb"));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->version(), JetVersion::Jet4);
    EXPECT_EQ(db->tableNames(), QStringList{"DateTest"});
    const JetTable *t = db->table("DateTest");
    EXPECT_EQ(t->columns[5].size, 255);  // 510 bytes in the file
    QList<QList<Variant>> rows;
    ASSERT_TRUE(db->readTable("DateTest", &rows));
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0][1].Type(), VT_DATE);
    EXPECT_EQ(rows[0][1].RawDate(), 44532.0);  // 2021-12-02
    EXPECT_EQ(rows[5][4].RawString(), "New line\r\nin field");

    auto uni = openOrFail(real("jackcess_testUnicodeCompV2003.mdb"));
    ASSERT_TRUE(uni);
    ASSERT_TRUE(uni->readTable("Table", &rows));
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[2][1].RawString(), QString::fromUtf8("Мир"));
    EXPECT_EQ(rows[4][1].RawString(), QString::fromUtf8("漢字仮名交じり文"));
    EXPECT_EQ(rows[6][1].RawString(), QString::fromUtf8("ümlaut"));
}

// The design properties Access wrote (its own among them: NameMap,
// ColumnWidth, GUID) written out again read back the same, owner by owner.
TEST(JetFileReal, PropertiesWrittenAgainReadTheSame)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    auto db = openOrFail(real("jackcess_indexTestV2000.mdb"));
    ASSERT_TRUE(db);
    int seen = 0;
    for (const JetTable &t : db->tables()) {
        QByteArray blob;
        QString why;
        ASSERT_TRUE(WriteJetProperties(t.properties, &blob, &why)) << why.toStdString();
        JetPropertySets back;
        if (blob.isEmpty())
            continue;
        ASSERT_TRUE(ReadJet4Properties(blob, &back, &why)) << t.name.toStdString() << ": " << why.toStdString();
        auto same = [](const QList<JetProperty> &a, const QList<JetProperty> &b) {
            if (a.size() != b.size())
                return false;
            for (int i = 0; i < a.size(); ++i)
                if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].flags != b[i].flags || a[i].raw != b[i].raw)
                    return false;
            return true;
        };
        EXPECT_TRUE(same(t.properties.object, back.object)) << t.name.toStdString();
        ASSERT_EQ(t.properties.columns.size(), back.columns.size()) << t.name.toStdString();
        for (int i = 0; i < back.columns.size(); ++i) {
            EXPECT_EQ(t.properties.columns[i].first, back.columns[i].first);
            EXPECT_TRUE(same(t.properties.columns[i].second, back.columns[i].second)) << t.name.toStdString();
        }
        seen += int(back.columns.size());
    }
    EXPECT_GT(seen, 5);
}

TEST(JetFileReal, ReadRowsStopsEarlyAndNamesMissingTables)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    auto db = openOrFail(real("mdbtestdata_nwind.mdb"));
    ASSERT_TRUE(db);
    int seen = 0;
    EXPECT_TRUE(db->readRows("Orders", [&](const QList<Variant> &) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);
    JetError err;
    EXPECT_FALSE(db->readRows("NoSuchTable", [](const QList<Variant> &) { return true; }, &err));
    EXPECT_EQ(err.failure, JetFailure::NoSuchTable);
    EXPECT_EQ(err.jetErrorNumber(), 3078);
    EXPECT_FALSE(db->readRows("MSysObjects", [](const QList<Variant> &) { return true; }, &err));
}

// Files that are not Jet 3/4 databases, or are broken, fail once and cleanly.
TEST(JetFileRefuse, ForeignAndMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath("notes.mdb");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    struct Case {
        QString path;
        JetFailure failure;
        int number;
    };
    const Case cases[] = {
        {text, JetFailure::UnrecognizedFormat, 3343},
        {dir.filePath("missing.mdb"), JetFailure::FileNotFound, 3024},
        {dir.path(), JetFailure::FileNotFound, 3024},
    };
    for (const Case &c : cases) {
        JetError err;
        EXPECT_FALSE(JetFile::open(c.path, &err)) << c.path.toStdString();
        EXPECT_EQ(err.failure, c.failure) << c.path.toStdString();
        EXPECT_EQ(err.jetErrorNumber(), c.number);
        EXPECT_FALSE(err.message.isEmpty());
    }
}

// A database of the newer ACE format is refused and named as such.
TEST(JetFileRefuse, AceFileIsNamed)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb/mdbtestdata_ASampleDatabase.accdb");
    JetError err;
    EXPECT_FALSE(JetFile::open(real("mdbtestdata_ASampleDatabase.accdb"), &err));
    EXPECT_EQ(err.failure, JetFailure::UnrecognizedFormat);
    EXPECT_EQ(err.jetErrorNumber(), 3343);
    EXPECT_TRUE(err.message.contains("ACE")) << err.message.toStdString();
}

// Reads every table of a file that opened; must not crash whatever it holds.
static bool readAll(JetFile &db)
{
    bool ok = true;
    for (const QString &t : db.tableNames())
        ok = db.readRows(t, [](const QList<Variant> &) { return true; }) && ok;
    return ok;
}

// Row counts of every table, or empty when a table fails.
static QList<qsizetype> rowCounts(JetFile &db)
{
    QList<qsizetype> counts;
    for (const QString &t : db.tableNames()) {
        QList<QList<Variant>> rows;
        if (!db.readTable(t, &rows))
            return {};
        counts.append(rows.size());
    }
    return counts;
}

TEST(JetFileRefuse, TruncatedCopiesFailCleanly)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    for (const char *name : {"mdbtestdata_nwind.mdb", "mdbtestdata_DateTestDatabase.mdb", "jackcess_test2V2000.mdb"}) {
        QFile f(real(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        const int page = whole.at(0x14) == 0 ? 2048 : 4096;
        const QList<qsizetype> complete = rowCounts(*JetFile::openBuffer(whole));
        const qsizetype cuts[] = {0, 1, 0x17, 0x100, page - 1, page, 2 * page, 3 * page - 7, whole.size() / 2,
                                  whole.size() / 2 / page * page, whole.size() - page, whole.size() - 1};
        for (qsizetype cut : cuts) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            JetError err;
            auto db = JetFile::openBuffer(whole.left(cut), &err);
            if (!db) {
                EXPECT_EQ(err.jetErrorNumber(), 3343);
                continue;
            }
            // A cut on a page boundary may leave every table whole (only
            // free or system pages lost); otherwise reading must fail.
            EXPECT_EQ(cut % page, 0);
            const QList<qsizetype> counts = rowCounts(*db);
            if (!counts.isEmpty()) {
                EXPECT_EQ(counts, complete);
            }
        }
    }
}

static void garble(const QByteArray &whole, int rounds, QRandomGenerator &rng)
{
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = whole;
        const int hits = 1 + int(rng.bounded(40));
        for (int i = 0; i < hits; ++i) {
            // Mostly the pages that matter: header, catalog, definitions.
            const qsizetype limit = round % 3 == 0 ? bytes.size() : std::min<qsizetype>(bytes.size(), 40 * 4096);
            bytes[qsizetype(rng.bounded(quint64(limit)))] = char(rng.bounded(256));
        }
        JetError err;
        auto db = JetFile::openBuffer(bytes, &err);
        if (db)
            readAll(*db);
        else
            EXPECT_NE(err.jetErrorNumber(), 0);
    }
}

TEST(JetFileRefuse, GarbledCopiesNeverCrash)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    QRandomGenerator rng(20261212);
    for (const char *name : {"jackcess_testV1997.mdb", "mdbtestdata_DateTestDatabase.mdb", "jackcess_indexTestV2000.mdb",
                             "mdbtestdata_nwind.mdb", "jackcess_test2V2000.mdb", "jackcess_testUnicodeCompV2003.mdb"}) {
        SCOPED_TRACE(name);
        QFile f(real(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        garble(f.readAll(), 200, rng);
    }
    // Long values on LVAL pages, single and chained.
    JetWriter w;
    JetTableBuilder &t = w.addTable("T");
    t.addColumn("ID", JetType::Long).addColumn("Memo", JetType::Memo).addColumn("Blob", JetType::LongBinary);
    t.addIndex("PrimaryKey", {"ID"}, JetIndexKind::Primary);
    for (int i = 0; i < 6; ++i)
        t.addRow({i, QString(i * 900, QChar(u'a' + i)), QByteArray(i * 3000, char(i))});
    garble(w.build(), 300, rng);
}

// Files of our own writer: every type and size reads back exactly, through
// our reader and through mdbtools.
class JetWriterRoundTrip : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QByteArray picture;
    QString memo;

    void SetUp() override
    {
        picture.resize(320 * 1024);
        for (qsizetype i = 0; i < picture.size(); ++i)
            picture[i] = char((i * 131 + i / 977) & 0xFF);
        for (int i = 0; memo.size() < 20000; ++i)
            memo += QStringLiteral("Line %1 of the plot, with ä and € in it.\r\n").arg(i);
    }

    QString writeMovies()
    {
        JetWriter w;
        JetTableBuilder &t = w.addTable("Movies");
        t.addColumn("MovieID", JetType::Long, 0, true)
            .addColumn("Title", JetType::Text, 100)
            .addColumn("Seen", JetType::Boolean)
            .addColumn("Rating", JetType::Byte)
            .addColumn("Length", JetType::Integer)
            .addColumn("Price", JetType::Currency)
            .addColumn("Score", JetType::Single)
            .addColumn("Gross", JetType::Double)
            .addColumn("Added", JetType::DateTime)
            .addColumn("Plot", JetType::Memo)
            .addColumn("Cover", JetType::LongBinary)
            .addColumn("Tag", JetType::Binary, 8)
            .addColumn("Guid", JetType::Guid);
        t.addIndex("PrimaryKey", {"MovieID"}, JetIndexKind::Primary)
            .addIndex("TitleLength", {"Title", "Length"}, JetIndexKind::Unique, true)
            .addIndex("Added", {"-Added", "Rating"});
        t.addRow({JetValue(), "Alien", true, 5, 117, JetValue::currency(199999), 4.5, 1.25e8, 29025.75, "Short plot",
                  picture, QByteArray("\x01\x02", 2), QUuid("{12345678-9abc-def0-1234-56789abcdef0}")});
        t.addRow({JetValue(), QString::fromUtf8("Der Untergang Ü ß"), false, 0, -5, 0, 0.0, -0.5, 1.0, memo,
                  QByteArray(5000, '\x7f')});
        t.addRow({JetValue(), "", JetValue(), JetValue(), JetValue(), JetValue(), JetValue(), JetValue(), JetValue(),
                  "", QByteArray()});
        t.addRow({});
        JetTableBuilder &p = w.addTable(QString::fromUtf8("Umsätze"));
        p.addColumn("ID", JetType::Long).addColumn("Name", JetType::Text, 50);
        p.addIndex("ActorID", {"ID"}, JetIndexKind::Unique);
        for (int i = 0; i < 700; ++i)
            p.addRow({i, QStringLiteral("Person %1").arg(i)});
        w.addTable("Empty").addColumn("Nothing", JetType::Text, 10);
        const QString path = dir.filePath("movies.mdb");
        QString err;
        EXPECT_TRUE(w.save(path, &err)) << err.toStdString();
        return path;
    }
};

TEST_F(JetWriterRoundTrip, ReaderGetsEveryValueBack)
{
    const QString path = writeMovies();
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->version(), JetVersion::Jet4);
    EXPECT_EQ(db->tableNames(), (QStringList{"Empty", "Movies", QString::fromUtf8("Umsätze")}));
    QList<QList<Variant>> rows;
    ASSERT_TRUE(db->readTable("empty", &rows));
    EXPECT_TRUE(rows.isEmpty());

    const JetTable *t = db->table("MOVIES");
    ASSERT_TRUE(t);
    const int types[] = {JetDaoLong,   JetDaoText,   JetDaoBoolean, JetDaoByte,       JetDaoInteger,
                         JetDaoCurrency, JetDaoSingle, JetDaoDouble,  JetDaoDate,      JetDaoMemo,
                         JetDaoLongBinary, JetDaoBinary, JetDaoGUID};
    ASSERT_EQ(t->columns.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(t->columns[i].daoType, types[i]) << i;
    EXPECT_TRUE(t->columns[0].autoNumber);
    EXPECT_FALSE(t->columns[4].autoNumber);
    EXPECT_EQ(t->columns[1].size, 100);
    EXPECT_EQ(t->columns[11].size, 8);
    EXPECT_EQ(t->storedRowCount, 4);

    ASSERT_EQ(t->indexes.size(), 3);
    const JetIndex *pk = t->index("PrimaryKey");
    ASSERT_TRUE(pk);
    EXPECT_TRUE(pk->primary && pk->unique);
    const JetIndex *tl = t->index("titlelength");
    ASSERT_TRUE(tl);
    EXPECT_FALSE(tl->primary);
    EXPECT_TRUE(tl->unique && tl->ignoreNulls);
    ASSERT_EQ(tl->fields.size(), 2);
    EXPECT_EQ(tl->fields[1].name, "Length");
    EXPECT_EQ(tl->fields[1].column, 4);
    const JetIndex *added = t->index("Added");
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->unique || added->primary || added->ignoreNulls);
    ASSERT_EQ(added->fields.size(), 2);
    EXPECT_TRUE(added->fields[0].descending);
    EXPECT_FALSE(added->fields[1].descending);
    EXPECT_FALSE(tl->fields[0].descending);

    ASSERT_TRUE(db->readTable("Movies", &rows));
    ASSERT_EQ(rows.size(), 4);
    const QList<Variant> &a = rows[0];
    EXPECT_EQ(a[0], Variant(int32_t(1)));
    EXPECT_EQ(a[1], Variant(QStringLiteral("Alien")));
    EXPECT_EQ(a[2], Variant(true));
    EXPECT_EQ(a[3], Variant(uint8_t(5)));
    EXPECT_EQ(a[4], Variant(int16_t(117)));
    EXPECT_EQ(a[5], Variant(Currency{199999}));
    EXPECT_EQ(a[6], Variant(4.5f));
    EXPECT_EQ(a[7], Variant(1.25e8));
    EXPECT_EQ(a[8], Variant::FromDate(29025.75));
    EXPECT_EQ(a[9], Variant(QStringLiteral("Short plot")));
    EXPECT_EQ(a[10].RawBytes(), picture);
    EXPECT_EQ(a[11], Variant(QByteArray("\x01\x02", 2)));
    EXPECT_EQ(guidText(a[12].RawBytes()), "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");

    const QList<Variant> &b = rows[1];
    EXPECT_EQ(b[0], Variant(int32_t(2)));
    EXPECT_EQ(b[1].RawString(), QString::fromUtf8("Der Untergang Ü ß"));
    EXPECT_EQ(b[2], Variant(false));
    EXPECT_EQ(b[4], Variant(int16_t(-5)));
    EXPECT_EQ(b[9].RawString(), memo);
    EXPECT_EQ(b[10].RawBytes(), QByteArray(5000, '\x7f'));
    EXPECT_TRUE(b[12].IsNull());

    // Empty is not Null; a Null Yes/No reads False.
    const QList<Variant> &c = rows[2];
    EXPECT_EQ(c[1], Variant(QString()));
    EXPECT_TRUE(c[1].IsString());
    EXPECT_EQ(c[2], Variant(false));
    EXPECT_TRUE(c[3].IsNull());
    EXPECT_TRUE(c[9].IsString());
    EXPECT_EQ(c[10].Type(), VT_BYTEARRAY);
    EXPECT_TRUE(c[10].RawBytes().isEmpty());
    EXPECT_TRUE(rows[3][1].IsNull());
    EXPECT_EQ(rows[3][0], Variant(int32_t(4)));

    ASSERT_TRUE(db->readTable(QString::fromUtf8("umsätze"), &rows));
    ASSERT_EQ(rows.size(), 700);
    EXPECT_EQ(rows[699][1].RawString(), "Person 699");
}

TEST_F(JetWriterRoundTrip, MdbToolsReadTheSameFile)
{
    if (!haveMdbTools())
        GTEST_SKIP() << "mdbtools not installed";
    const QString path = writeMovies();
    EXPECT_EQ(run("mdb-ver", {path}).trimmed(), "JET4");
    EXPECT_EQ(run("mdb-tables", {"-1", path}).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"Movies", QString::fromUtf8("Umsätze"), "Empty"}));
    const QString schema = run("mdb-schema", {path, "postgres"});
    EXPECT_TRUE(schema.contains("\"title\"\t\t\tVARCHAR (100)")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("\"movieid\"\t\t\tSERIAL")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("PRIMARY KEY (\"movieid\")")) << schema.toStdString();
    EXPECT_TRUE(schema.contains("CREATE UNIQUE INDEX \"movies_titlelength_idx\" ON \"movies\" (\"title\", \"length\")"))
        << schema.toStdString();
    EXPECT_TRUE(schema.contains("CREATE INDEX \"movies_added_idx\" ON \"movies\" (\"added\" DESC, \"rating\")")) << schema.toStdString();

    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    for (const QString &t : db->tableNames()) {
        const QStringList problems = compareWithMdbExport(path, *db, t);
        EXPECT_TRUE(problems.isEmpty()) << problems.mid(0, 5).join(u'\n').toStdString();
    }
}

// An encrypted database reads as the plain one, in our reader and in mdbtools.
TEST(JetFileEncrypted, ReadsAsThePlainFile)
{
    QTemporaryDir dir;
    JetWriter w;
    JetTableBuilder &t = w.addTable("People");
    t.addColumn("ID", JetType::Long).addColumn("Name", JetType::Text, 50).addColumn("Bio", JetType::Memo);
    for (int i = 0; i < 300; ++i)
        t.addRow({i, QStringLiteral("Person %1").arg(i), QString(i * 20, QChar(u'a' + i % 26))});
    w.setEncryptionKey(0x5A17C3E9);
    const QString path = dir.filePath("locked.mdb");
    QString err;
    ASSERT_TRUE(w.save(path, &err)) << err.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("Person 1"));

    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    QList<QList<Variant>> rows;
    ASSERT_TRUE(db->readTable("People", &rows));
    ASSERT_EQ(rows.size(), 300);
    EXPECT_EQ(rows[299][1].RawString(), "Person 299");
    EXPECT_EQ(rows[299][2].RawString(), QString(299 * 20, QChar(u'a' + 299 % 26)));
    if (haveMdbTools()) {
        const QStringList problems = compareWithMdbExport(path, *db, "People");
        EXPECT_TRUE(problems.isEmpty()) << problems.mid(0, 5).join(u'\n').toStdString();
    }
}

TEST(JetWriterLimits, BadDefinitionsAndValuesFailOnce)
{
    QTemporaryDir dir;
    struct Case {
        const char *what;
        std::function<void(JetWriter &)> build;
        const char *message;
    };
    const Case cases[] = {
        {"text too long", [](JetWriter &w) { w.addTable("T").addColumn("A", JetType::Text, 3).addRow({"abcd"}); },
         "longer than 3"},
        {"no columns", [](JetWriter &w) { w.addTable("T"); }, "1 to 255 columns"},
        {"duplicate column",
         [](JetWriter &w) { w.addTable("T").addColumn("A", JetType::Long).addColumn("a", JetType::Long); },
         "duplicate column"},
        {"index on unknown column",
         [](JetWriter &w) { w.addTable("T").addColumn("A", JetType::Long).addIndex("I", {"B"}); }, "no column \"B\""},
        {"wrong kind of value", [](JetWriter &w) { w.addTable("T").addColumn("A", JetType::Long).addRow({"x"}); },
         "whole number"},
        {"byte out of range", [](JetWriter &w) { w.addTable("T").addColumn("A", JetType::Byte).addRow({300}); },
         "out of range"},
        {"too many values", [](JetWriter &w) { w.addTable("T").addColumn("A", JetType::Long).addRow({1, 2}); },
         "more values than columns"},
        {"row wider than a page",
         [](JetWriter &w) {
             auto &t = w.addTable("T");
             for (int i = 0; i < 20; ++i)
                 t.addColumn(QStringLiteral("C%1").arg(i), JetType::Text, 255);
             QList<JetValue> row;
             for (int i = 0; i < 20; ++i)
                 row.append(QString(255, QChar(0x4E2D)));
             t.addRow(row);
         },
         "does not fit a page"},
        {"reserved table name", [](JetWriter &w) { w.addTable("MSysObjects").addColumn("A", JetType::Long); },
         "reserved"},
        {"two primary keys",
         [](JetWriter &w) {
             w.addTable("T")
                 .addColumn("A", JetType::Long)
                 .addIndex("P1", {"A"}, JetIndexKind::Primary)
                 .addIndex("P2", {"A"}, JetIndexKind::Primary);
         },
         "more than one primary key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JetWriter w;
        c.build(w);
        const QString path = dir.filePath(QStringLiteral("bad.mdb"));
        QString err;
        EXPECT_FALSE(w.save(path, &err));
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
}
