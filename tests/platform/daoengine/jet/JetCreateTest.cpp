// New Jet 4 files: the catalogue the engine puts in every file (system
// tables, their indexes, the catalog's rows, usage maps and the map of free
// pages), compared with real files and walked by the independent walker and
// mdbtools; and the new file written whole, with the umask's mode, never
// over another file.
#include "platform/daoengine/DaoTestSupport.h"
#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetFile.h"
#include "platform/daoengine/jet/JetNewFile.h"
#include "platform/daoengine/jet/JetTableDef.h"
#include "platform/daoengine/jet/JetUsageMap.h"

#include "support/JetCheck.h"
#include "support/RealTestData.h"
#include "support/jetwriter/JetIndexCheck.h"
#include "support/jetwriter/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t CatalogDataPage = 17;

// Two related tables with rows, as the fixture writer makes them, saved.
bool saveFilmsAndReviews(const QString &path, QString *why)
{
    JetWriter w;
    w.addTable("Films")
        .addColumn("FilmID", JetType::Long, 0, true)
        .addColumn("Title", JetType::Text, 100)
        .addColumn("Plot", JetType::Memo)
        .addIndex("PrimaryKey", {"FilmID"}, JetIndexKind::Primary)
        .addIndex("Title", {"Title"})
        .addRow({JetValue(), "Alien", "In space"})
        .addRow({JetValue(), "Brazil", JetValue()});
    w.addTable("Reviews")
        .addColumn("ReviewID", JetType::Long, 0, true)
        .addColumn("FilmID", JetType::Long)
        .addColumn("Text", JetType::Memo)
        .addIndex("PrimaryKey", {"ReviewID"}, JetIndexKind::Primary)
        .addRow({JetValue(), 1, "Tense"});
    w.addRelation({"FilmsReviews", "Films", {"FilmID"}, "Reviews", {"FilmID"}, 0x1000});
    return w.save(path, why);
}

// A table definition as lines: each column (name, type, length, flags,
// compressed, sort order), each index (columns, flags, primary key).
QStringList describe(const JetTableDef &t)
{
    QStringList out;
    for (const JetColumnInfo &c : t.columns)
        out << QStringLiteral("%1 %2 %3 %4%5 %6")
                   .arg(c.name)
                   .arg(c.type)
                   .arg(c.length)
                   .arg(c.flags, 2, 16, QLatin1Char('0'))
                   .arg(c.compressible ? QStringLiteral(" compressed") : QString())
                   .arg(c.sortOrder, 4, 16, QLatin1Char('0'));
    for (const JetPhysicalIndex &ix : t.indexes) {
        QStringList cols;
        for (const JetIndexColumn &k : ix.columns)
            cols << t.columns[size_t(k.column)].name;
        out << QStringLiteral("index %1 (%2) %3%4")
                   .arg(ix.name, cols.join(u','))
                   .arg(ix.flags, 2, 16, QLatin1Char('0'))
                   .arg(ix.primary ? QStringLiteral(" primary key") : QString());
    }
    return out;
}

// Where the definition puts the table's pages: definition page, maps, roots.
QString layout(const JetTableDef &t)
{
    QStringList roots;
    for (const JetPhysicalIndex &ix : t.indexes)
        roots << QStringLiteral("%1 map %2:%3").arg(ix.root).arg(ix.mapDp >> 8).arg(ix.mapDp & 0xFF);
    return QStringLiteral("tdef %1 used %2:%3 free %4:%5 roots %6")
        .arg(t.tdefPage)
        .arg(t.usedMap >> 8)
        .arg(t.usedMap & 0xFF)
        .arg(t.freeMap >> 8)
        .arg(t.freeMap & 0xFF)
        .arg(roots.join(QStringLiteral(", ")));
}

JetTableDef readDef(JetDatabase &db, uint32_t page, const QString &name)
{
    JetTableDef def;
    QString why;
    EXPECT_TRUE(JetTableDef::read(db.file(), page, &def, &why)) << name.toStdString() << ": " << why.toStdString();
    def.name = name;
    return def;
}

// The catalog's rows as "Id ParentId Name Type Flags", in stored order.
QStringList catalogRows(JetDatabase &db)
{
    JetTableRows rows(db.file(), readDef(db, 2, QStringLiteral("MSysObjects")));
    QStringList out;
    QString why;
    EXPECT_TRUE(rows.scan(
        [&](uint32_t, const std::vector<Variant> &v) {
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(v[0].ToInt())
                       .arg(v[1].ToInt())
                       .arg(v[2].ToString())
                       .arg(v[3].ToInt())
                       .arg(uint32_t(v[7].ToInt()), 8, 16, QLatin1Char('0'));
            return true;
        },
        &why))
        << why.toStdString();
    return out;
}

std::set<uint32_t> mapPages(JetDatabase &db, uint32_t dp)
{
    const std::vector<uint32_t> pages = JetUsageMap(db.file(), dp).pages();
    return {pages.begin(), pages.end()};
}

const QStringList SystemTables{"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"};

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList leftovers(const QString &folder, const QString &keep)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(keep);
    return names;
}

}  // namespace

// What every new file holds, read back through the engine's own reader.
TEST(JetCreate, NewFileHoldsTheCatalogueTheEngineMakes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("films.mdb");
    QString why;
    ASSERT_TRUE(saveFilmsAndReviews(path, &why)) << why.toStdString();
    std::unique_ptr<JetDatabase> db = JetDatabase::open(path, &why);
    ASSERT_TRUE(db) << why.toStdString();

    // Both readers find exactly the user tables.
    EXPECT_EQ(db->tableNames(), (QStringList{"Films", "Reviews"}));
    JetError error;
    auto reader = JetFile::open(path, &error);
    ASSERT_TRUE(reader) << error.message.toStdString();
    EXPECT_EQ(reader->tableNames(), (QStringList{"Films", "Reviews"}));
    ASSERT_EQ(reader->relations().size(), 1);
    EXPECT_EQ(reader->relations()[0].foreignTable, "Reviews");

    // The system tables, their columns (name, type, length, flags) and indexes.
    const QStringList expected[] = {
        {"Id 4 4 13 0409", "ParentId 4 4 13 0409", "Name 10 510 12 0409", "Type 3 2 13 0409",
         "DateCreate 8 8 13 0409", "DateUpdate 8 8 13 0409", "Owner 9 510 32 0409", "Flags 4 4 13 0409",
         "Database 12 0 12 0409", "Connect 12 0 12 0409", "ForeignName 10 510 12 0409", "RmtInfoShort 9 510 12 0409",
         "RmtInfoLong 11 0 12 0409", "Lv 11 0 12 0409", "LvProp 11 0 12 0409", "LvModule 11 0 12 0409",
         "LvExtra 11 0 12 0409", "index ParentIdName (ParentId,Name) 81", "index Id (Id) 81 primary key"},
        {"ObjectId 4 4 13 0409", "SID 9 510 32 0409", "ACM 4 4 13 0409", "FInheritable 1 1 13 0409",
         "index ObjectId (ObjectId) 88"},
        {"ObjectId 4 4 13 0409", "Attribute 2 1 13 0409", "Order 9 510 12 0409", "Name1 10 510 12 0409",
         "Name2 10 510 12 0409", "Expression 12 0 12 0409", "Flag 3 2 13 0409", "LvExtra 4 4 13 0409",
         "index ObjectIdAttribute (ObjectId,Attribute,Order) 81 primary key"},
        {"szRelationship 10 510 12 0409", "grbit 4 4 13 0409", "ccolumn 4 4 13 0409", "icolumn 4 4 13 0409",
         "szObject 10 510 12 0409", "szColumn 10 510 12 0409", "szReferencedObject 10 510 12 0409",
         "szReferencedColumn 10 510 12 0409", "index szRelationship (szRelationship) 82",
         "index szObject (szObject) 82", "index szReferencedObject (szReferencedObject) 82"},
    };
    // Each table's maps on a page of its own, each index's map holding its root.
    const char *const layouts[] = {
        "tdef 2 used 6:0 free 6:1 roots 7 map 6:16, 8 map 6:17",
        "tdef 3 used 9:0 free 9:1 roots 10 map 9:2",
        "tdef 4 used 11:0 free 11:1 roots 12 map 11:4",
        "tdef 5 used 13:0 free 13:1 roots 14 map 13:2, 15 map 13:3, 16 map 13:4",
    };
    for (int i = 0; i < 4; ++i) {
        const JetTableDef def = readDef(*db, uint32_t(2 + i), SystemTables[i]);
        EXPECT_EQ(describe(def).join(u'\n').toStdString(), expected[i].join(u'\n').toStdString()) << i;
        EXPECT_EQ(layout(def).toStdString(), layouts[i]);
        for (const JetPhysicalIndex &ix : def.indexes)
            EXPECT_EQ(mapPages(*db, ix.mapDp), std::set<uint32_t>{ix.root});
    }
    const JetTableDef catalog = readDef(*db, 2, QStringLiteral("MSysObjects"));
    EXPECT_EQ(mapPages(*db, catalog.usedMap), std::set<uint32_t>{CatalogDataPage});
    EXPECT_EQ(catalog.longValueMaps.size(), 7u);

    // The catalog's rows: containers, the database, the system tables, then
    // the new tables and the relationship.
    const uint32_t films = db->table("Films")->def().tdefPage, reviews = db->table("Reviews")->def().tdefPage;
    EXPECT_EQ(films, 18u);
    EXPECT_EQ(catalogRows(*db).join(u'\n').toStdString(),
              QStringList({"251658241 251658240 Tables 3 80000000", "251658242 251658240 Databases 3 80000000",
                           "251658243 251658240 Relationships 3 80000000", "268435456 251658242 MSysDb 2 80000000",
                           "2 251658241 MSysObjects 1 80000000", "3 251658241 MSysACEs 1 80000000",
                           "4 251658241 MSysQueries 1 80000000", "5 251658241 MSysRelationships 1 80000000",
                           QStringLiteral("%1 251658241 Films 1 00000000").arg(films),
                           QStringLiteral("%1 251658241 Reviews 1 00000000").arg(reviews),
                           "-2147483648 251658243 FilmsReviews 8 00000000"})
                  .join(u'\n')
                  .toStdString());

    // Every catalog and relationship row in every index of its table.
    JetTableRows objects(db->file(), catalog);
    EXPECT_EQ(CheckJetIndexes(objects).toStdString(), "");
    JetTableRows relations(db->file(), readDef(*db, 5, QStringLiteral("MSysRelationships")));
    EXPECT_EQ(CheckJetIndexes(relations).toStdString(), "");
    EXPECT_EQ(relations.def().rowCount, 1u);

    // Page 1: the map of free pages names every page from the end of the
    // file on, and no other; its second row is empty.
    const uint32_t pages = db->file().pageCount();
    std::set<uint32_t> beyond;
    for (uint32_t p = pages; p < 512; ++p)
        beyond.insert(p);
    EXPECT_EQ(mapPages(*db, 1u << 8), beyond);
    EXPECT_TRUE(mapPages(*db, (1u << 8) | 1).empty());
}

// A file past the 512 pages an inline map covers holds the map of free
// pages as a reference map, its catalog spread over several pages.
TEST(JetCreate, ALargeFileGetsAReferenceMapOfFreePages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("many.mdb");
    JetWriter w;
    for (int i = 0; i < 200; ++i)
        w.addTable(QStringLiteral("Table %1").arg(i, 3, 10, QLatin1Char('0')))
            .addColumn("ID", JetType::Long, 0, true)
            .addColumn("Name", JetType::Text, 50)
            .addIndex("PrimaryKey", {"ID"}, JetIndexKind::Primary)
            .addRow({JetValue(), QStringLiteral("Row of %1").arg(i)});
    QString why;
    ASSERT_TRUE(w.save(path, &why)) << why.toStdString();
    std::unique_ptr<JetDatabase> db = JetDatabase::open(path, &why);
    ASSERT_TRUE(db) << why.toStdString();
    EXPECT_EQ(db->tableNames().size(), 200);
    const uint32_t pages = db->file().pageCount();
    ASSERT_GT(pages, 512u);
    const uint8_t *p1 = db->file().page(1);
    EXPECT_EQ(p1[jetbytes::get16(p1 + 14)], 1);  // row 0: a reference map
    const std::set<uint32_t> free = mapPages(*db, 1u << 8);
    ASSERT_FALSE(free.empty());
    EXPECT_EQ(*free.begin(), pages);
    EXPECT_EQ(free.size(), size_t((4096 - 4) * 8 - pages));
    JetTableRows objects(db->file(), readDef(*db, 2, QStringLiteral("MSysObjects")));
    EXPECT_EQ(objects.def().rowCount, 208u);
    EXPECT_EQ(CheckJetIndexes(objects).toStdString(), "");
    if (vektest::JetCheckMissing())
        GTEST_SKIP() << vektest::JetCheckMissing();
    EXPECT_EQ(vektest::RunJetCheck(path).toStdString(), "");
}

// The system tables' definitions, pages and engine rows are those of a
// file the original engine made.
TEST(JetCreate, TheCatalogueIsTheOneOfARealFile)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    QTemporaryDir dir;
    const QString path = dir.filePath("films.mdb");
    QString why;
    ASSERT_TRUE(saveFilmsAndReviews(path, &why)) << why.toStdString();
    std::unique_ptr<JetDatabase> ours = JetDatabase::open(path, &why);
    ASSERT_TRUE(ours) << why.toStdString();
    // Of Access 2003 and later; older files keep every system table's maps
    // on page 6 (same definitions otherwise).
    QFile realFile(vektest::RealTestDataPath(QStringLiteral("jet-mdb/mdbtestdata_DateTestDatabase.mdb")));
    ASSERT_TRUE(realFile.open(QIODevice::ReadOnly));
    std::unique_ptr<JetDatabase> real = JetDatabase::fromBytes(realFile.readAll(), &why);
    ASSERT_TRUE(real) << why.toStdString();
    for (int i = 0; i < 4; ++i) {
        const JetTableDef a = readDef(*ours, uint32_t(2 + i), SystemTables[i]);
        const JetTableDef b = readDef(*real, uint32_t(2 + i), SystemTables[i]);
        EXPECT_EQ(describe(a), describe(b)) << SystemTables[i].toStdString();
        EXPECT_EQ(layout(a), layout(b)) << SystemTables[i].toStdString();
        EXPECT_EQ(a.maxColumns, b.maxColumns);
        EXPECT_EQ(a.varColumns, b.varColumns);
        for (size_t c = 0; c < a.columns.size() && c < b.columns.size(); ++c) {
            EXPECT_EQ(a.columns[c].varNumber, b.columns[c].varNumber) << a.columns[c].name.toStdString();
            EXPECT_EQ(a.columns[c].fixedOffset, b.columns[c].fixedOffset) << a.columns[c].name.toStdString();
        }
    }
    // The rows the engine makes (system flag) are the same but for their dates.
    const QStringList mine = catalogRows(*ours);
    QStringList engines;
    for (const QString &row : catalogRows(*real))
        if (row.endsWith(QLatin1String(" 80000000")))
            engines << row;
    EXPECT_EQ(mine.mid(0, 8), engines);
}

// The independent walker and mdbtools read every new file, system tables
// included.
TEST(JetCreate, NewFilesWalkCleanAndReadInMdbTools)
{
    QTemporaryDir dir;
    QString why;
    const QString films = dir.filePath("films.mdb"), empty = dir.filePath("empty.mdb");
    ASSERT_TRUE(saveFilmsAndReviews(films, &why)) << why.toStdString();
    ASSERT_TRUE(JetWriter().save(empty, &why)) << why.toStdString();
    for (const QString &path : {films, empty}) {
        SCOPED_TRACE(path.toStdString());
        if (!vektest::JetCheckMissing()) {
            EXPECT_EQ(vektest::RunJetCheck(path).toStdString(), "");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            continue;
        QStringList tables = run("mdb-tables", {"-S", "-1", path}).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(tables.mid(0, 4), SystemTables);
        EXPECT_EQ(run("mdb-tables", {"-1", path}).split(u'\n', Qt::SkipEmptyParts), tables.mid(4));
        for (const QString &t : tables) {
            int exit = -1;
            const QString out = run("mdb-export", {path, t}, &exit);
            EXPECT_EQ(exit, 0) << t.toStdString();
            if (t == QLatin1String("MSysObjects")) {
                EXPECT_TRUE(out.startsWith("Id,ParentId,Name,Type,")) << out.toStdString();
            }
        }
        int exit = -1;
        run("mdb-schema", {path}, &exit);
        EXPECT_EQ(exit, 0);
    }
    if (vektest::JetCheckMissing())
        GTEST_SKIP() << vektest::JetCheckMissing();
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        GTEST_SKIP() << "mdbtools not installed";
}

// Through DAO a new file shows its own tables and the system tables the
// engine always lists, no other.
TEST_F(DaoEngineTest, NewJetFileShowsItsTablesAndHidesTheOtherSystemTables)
{
    QString why;
    ASSERT_TRUE(saveFilmsAndReviews(Path("films.mdb"), &why)) << why.toStdString();
    IDaoDatabase *d = nullptr;
    ASSERT_OK(FEngine->OpenDatabase(Path("films.mdb"), Variant(true), Variant(false), OmittedParam(), &d));
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    IDaoTableDefs *ts = nullptr;
    ASSERT_OK(db->get_TableDefs(&ts));
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    int16_t n = 0;
    tables->get_Count(&n);
    QStringList names;
    for (int16_t i = 0; i < n; ++i) {
        IDaoTableDef *t = nullptr;
        ASSERT_OK(tables->get_Item(Variant(int32_t(i)), &t));
        QString name;
        ComPtr<IDaoTableDef>::adopt(t)->get_Name(&name);
        names << name;
    }
    names.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, (QStringList{"Films", "MSysObjects", "MSysRelationships", "Reviews"}));
}

// A new file is written whole under a name of its own and takes the
// target's name only if nothing is there; its mode is the umask's.
TEST(JetNewFile, TakesTheUmasksModeAndNeverReplacesAFile)
{
    QTemporaryDir dir;
    const QByteArray bytes(3 * 4096, 'x');
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
        ::umask(mask);
        const QString path = dir.filePath(QStringLiteral("new-%1.mdb").arg(mask, 3, 8, QLatin1Char('0')));
        QString why;
        EXPECT_TRUE(JetWriteNewFile(path, bytes, &why)) << why.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
    }
    ::umask(saved);

    // Whatever holds the name stays as it was; nothing is left beside it.
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
    };
    const Case cases[] = {
        {"a file", [](const QString &p) { QFile f(p); f.open(QIODevice::WriteOnly); f.write("mine"); }},
        {"a dangling link", [](const QString &p) { QFile::link(QStringLiteral("nowhere"), p); }},
        {"a link to a file",
         [&](const QString &p) {
             QFile f(p + ".target");
             f.open(QIODevice::WriteOnly);
             f.write("mine");
             f.close();
             QFile::link(p + ".target", p);
         }},
        {"a folder", [](const QString &p) { QDir().mkpath(p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir place;
        const QString path = place.filePath("taken.mdb");
        c.make(path);
        const QStringList before = leftovers(place.path(), QString());
        QFileInfo info(path);
        const QString target = info.isSymLink() ? info.symLinkTarget() : QString();
        QString why;
        EXPECT_FALSE(JetWriteNewFile(path, bytes, &why));
        EXPECT_TRUE(why.contains(QLatin1String("exists already"))) << why.toStdString();
        EXPECT_TRUE(why.contains(QDir::toNativeSeparators(path))) << why.toStdString();
        EXPECT_EQ(leftovers(place.path(), QString()), before);
        QFileInfo after(path);
        EXPECT_EQ(after.isSymLink() ? after.symLinkTarget() : QString(), target);
        if (after.isFile()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "mine");
        }
    }

    // A folder that does not exist: said so, nothing made.
    QString why;
    EXPECT_FALSE(JetWriteNewFile(dir.filePath("no/such/folder/x.mdb"), bytes, &why));
    EXPECT_TRUE(why.contains(QLatin1String("Nothing was created"))) << why.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
}
