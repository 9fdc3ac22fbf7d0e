// The shared import routines on a development database made by the engine,
// and the development schema itself.
#include "importers/shared/ImportRoutines.h"

#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ImportRoutines;

namespace {

const Variant Table = Variant(int32_t(dao::dbOpenTable));
const Variant Snapshot = Variant(int32_t(dao::dbOpenSnapshot));

class TargetDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        if (!HasDAOEngineProvider(3))
            RegisterStandardDAOEngines();
        FEngine = CreateDefaultDAOEngine();
        FDb = CreateTargetDatabase(*FEngine, FDir.filePath(QStringLiteral("Marquelle.mdb")));
    }

    int Count(const QString &table)
    {
        return FDb->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM ") + table, Snapshot)
            ->GetCollect(Variant(int32_t(0)))
            .ToInt();
    }

    // A field of the row of table whose key is id.
    Variant Field(const QString &table, int id, const QString &field)
    {
        auto rs = FDb->OpenRecordset(table, Table);
        rs->SetIndex(QStringLiteral("PrimaryKey"));
        rs->Seek1(QStringLiteral("="), Variant(int32_t(id)));
        EXPECT_FALSE(rs->NoMatch()) << table.toStdString() << " " << id;
        return rs->NoMatch() ? Variant() : rs->GetCollect(field);
    }

    int Lookup(const QString &table, const QString &field, const QString &value, const QString &sortBy = QString(),
               const QString &imdb = QString())
    {
        return SaveLookupItem(*FDb, table, field, value, sortBy, imdb);
    }

    QTemporaryDir FDir;
    std::unique_ptr<DAOLocalEngine> FEngine;
    std::unique_ptr<DAODatabase> FDb;
};

// ------------------------------------------------------------- Lookups

TEST_F(TargetDbTest, SaveLookupItemReusesRowsWithoutRegardToCaseOrBlanks)
{
    EXPECT_EQ(Lookup(u"Genre"_qs, u"Genre"_qs, u"   "_qs), -1);
    EXPECT_EQ(Lookup(u"Genre"_qs, u"Genre"_qs, QString()), -1);
    EXPECT_EQ(Count(u"Genre"_qs), 0);

    const int drama = Lookup(u"Genre"_qs, u"Genre"_qs, u"Drama"_qs);
    EXPECT_GT(drama, 0);
    EXPECT_EQ(Lookup(u"Genre"_qs, u"Genre"_qs, u"Drama"_qs), drama);
    EXPECT_EQ(Lookup(u"Genre"_qs, u"Genre"_qs, u" drama\t"_qs), drama);
    const int comedy = Lookup(u"Genre"_qs, u"Genre"_qs, u"Comedy"_qs);
    EXPECT_NE(comedy, drama);
    EXPECT_EQ(Count(u"Genre"_qs), 2);
    EXPECT_EQ(Field(u"Genre"_qs, drama, u"Genre"_qs).ToString(), u"Drama"_qs);
    EXPECT_EQ(Field(u"Genre"_qs, drama, u"SortBy"_qs).ToString(), u"Drama"_qs);
}

TEST_F(TargetDbTest, SaveLookupItemSortKeys)
{
    struct Case {
        QString Table, Field, Value, SortByValue, Expected;
    } cases[] = {
        {u"Series"_qs, u"Series"_qs, u"The Matrix"_qs, QString(), u"Matrix, The"_qs},
        {u"Series"_qs, u"Series"_qs, u"a fish called wanda"_qs, QString(), u"fish called wanda, a"_qs},
        {u"Series"_qs, u"Series"_qs, u"Theatre"_qs, QString(), u"Theatre"_qs},
        {u"Person"_qs, u"Name"_qs, u"Cher"_qs, QString(), u"Cher"_qs},
        {u"Person"_qs, u"Name"_qs, u"Jean Luc Picard"_qs, QString(), u"Picard, Jean Luc"_qs},
        {u"Owner"_qs, u"Owner"_qs, u"Ann Smith"_qs, QString(), u"Smith, Ann"_qs},
        {u"Borrower"_qs, u"Borrower"_qs, u"Bob Stone"_qs, QString(), u"Stone, Bob"_qs},
        {u"Studio"_qs, u"Studio"_qs, u"The Asylum"_qs, u" given as is "_qs, u" given as is "_qs},
        {u"Person"_qs, u"Name"_qs, u"Prince"_qs, QString(60, u'x'), QString(52, u'x')},
    };
    for (const Case &c : cases) {
        const int id = Lookup(c.Table, c.Field, c.Value, c.SortByValue);
        EXPECT_EQ(Field(c.Table, id, u"SortBy"_qs).ToString(), c.Expected) << c.Value.toStdString();
    }
}

TEST_F(TargetDbTest, SaveLookupItemPersonKeepsItsImdbNumber)
{
    const int a = Lookup(u"Person"_qs, u"Name"_qs, u"Keanu Reeves"_qs, QString(), u"nm0000206"_qs);
    EXPECT_EQ(Field(u"Person"_qs, a, u"IMDBID"_qs).ToString(), u"nm0000206"_qs);
    const int b = Lookup(u"Person"_qs, u"Name"_qs, u"Carrie-Anne Moss"_qs);
    const Variant empty = Field(u"Person"_qs, b, u"IMDBID"_qs);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.ToString(), QString());
    // A found person keeps the number it was added with.
    EXPECT_EQ(Lookup(u"Person"_qs, u"Name"_qs, u"Keanu Reeves"_qs, QString(), u"nm9999999"_qs), a);
    EXPECT_EQ(Field(u"Person"_qs, a, u"IMDBID"_qs).ToString(), u"nm0000206"_qs);
}

TEST_F(TargetDbTest, SaveLookupItemCrewRoleGetsAGuidInsteadOfASortKey)
{
    const int id = Lookup(u"CrewRole"_qs, u"CrewRole"_qs, u"Director"_qs);
    const QString guid = Field(u"CrewRole"_qs, id, u"FIELD_GUID"_qs).ToString();
    EXPECT_TRUE(QRegularExpression(u"^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"_qs).match(guid).hasMatch())
        << guid.toStdString();
    EXPECT_EQ(Lookup(u"CrewRole"_qs, u"CrewRole"_qs, u"director"_qs), id);
    EXPECT_NE(Field(u"CrewRole"_qs, Lookup(u"CrewRole"_qs, u"CrewRole"_qs, u"Producer"_qs), u"FIELD_GUID"_qs).ToString(),
              guid);
}

TEST_F(TargetDbTest, SaveLookupItemStoresALongValueOnce)
{
    const QString long60 = QString(50, u'a') + QString(10, u'b');
    const int id = Lookup(u"Studio"_qs, u"Studio"_qs, long60);
    EXPECT_EQ(Field(u"Studio"_qs, id, u"Studio"_qs).ToString(), QString(50, u'a'));
    // Every later import of the same value finds the row it made.
    EXPECT_EQ(Lookup(u"Studio"_qs, u"Studio"_qs, long60), id);
    EXPECT_EQ(Lookup(u"Studio"_qs, u"Studio"_qs, long60 + u"  "_qs), id);
    EXPECT_EQ(Count(u"Studio"_qs), 1);
    // The whole value is sought first: a 50-character value of its own is
    // the same row, as it is the same stored text.
    EXPECT_EQ(Lookup(u"Studio"_qs, u"Studio"_qs, QString(50, u'a')), id);
    EXPECT_EQ(Count(u"Studio"_qs), 1);
}

TEST_F(TargetDbTest, ReadLookupItem)
{
    const int id = Lookup(u"Genre"_qs, u"Genre"_qs, u"Western"_qs);
    EXPECT_EQ(ReadLookupItem(*FDb, id, u"Genre"_qs, u"PrimaryKey"_qs, u"Genre"_qs), u"Western"_qs);
    EXPECT_EQ(ReadLookupItem(*FDb, -1, u"NoSuchTable"_qs, u"PrimaryKey"_qs, u"Genre"_qs), QString());
    EXPECT_EQ(ReadLookupItem(*FDb, id + 100, u"Genre"_qs, u"PrimaryKey"_qs, u"Genre"_qs), QString());
    EXPECT_THROW(ReadLookupItem(*FDb, id, u"NoSuchTable"_qs, u"PrimaryKey"_qs, u"Genre"_qs), EDAOError);
}

TEST_F(TargetDbTest, AddUpTotalTime)
{
    auto rs = FDb->OpenRecordset(u"Contents"_qs, Table);
    for (int length : {5400, 600, 60}) {
        rs->AddNew();
        rs->SetCollect(u"VideoID"_qs, Variant(int32_t(7)));
        rs->SetCollect(u"Length"_qs, Variant(int32_t(length)));
        rs->Update();
    }
    rs->AddNew();
    rs->SetCollect(u"VideoID"_qs, Variant(int32_t(8)));
    rs->SetCollect(u"Length"_qs, Variant(int32_t(1)));
    rs->Update();
    EXPECT_EQ(AddUpTotalTime(*FDb, 7), 6060);
    // No Length at all: the Null sum does not convert.
    EXPECT_THROW(AddUpTotalTime(*FDb, 9), EVariantError);
}

// --------------------------------------------------------- Binary fields

TEST_F(TargetDbTest, BinaryFieldsRoundTripInPieces)
{
    QByteArray big(BinaryChunkSize + 1, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);

    auto rs = FDb->OpenRecordset(u"VideoImage"_qs, Table);
    struct Stored {
        QByteArray Bytes;
        QByteArray Bookmark;
    };
    std::vector<Stored> rows;
    for (const QByteArray &bytes : {QByteArray(), QByteArray("x"), big.left(BinaryChunkSize), big}) {
        rs->AddNew();
        StreamToBinaryFld(bytes, *rs, u"Image"_qs);
        rs->Update();
        rows.push_back({bytes, rs->LastModified()});
    }
    for (const Stored &row : rows) {
        rs->SetBookmark(row.Bookmark);
        QByteArray read = "left over";
        BinaryFldToStream(read, *rs, u"Image"_qs);
        EXPECT_EQ(read.size(), row.Bytes.size());
        EXPECT_TRUE(read == row.Bytes) << row.Bytes.size();
    }

    // A picture never stored: Null reads as an empty stream.
    rs->AddNew();
    rs->Update();
    rs->SetBookmark(rs->LastModified());
    QByteArray read = "left over";
    BinaryFldToStream(read, *rs, u"ImageThumbnail"_qs);
    EXPECT_TRUE(read.isEmpty());
    // A field that does not exist: swallowed, empty.
    read = "left over";
    BinaryFldToStream(read, *rs, u"NoSuchField"_qs);
    EXPECT_TRUE(read.isEmpty());
}

TEST_F(TargetDbTest, StringToBinaryFldWritesTheAnsiBytes)
{
    auto rs = FDb->OpenRecordset(u"Contents"_qs, Table);
    rs->AddNew();
    StringToBinaryFld(u"Caf\u00E9 \u20AC \u4E2D"_qs, *rs, u"Synopsis"_qs);
    rs->Update();
    rs->SetBookmark(rs->LastModified());
    QByteArray read;
    BinaryFldToStream(read, *rs, u"Synopsis"_qs);
    EXPECT_EQ(read, QByteArray("Caf\xE9 \x80 ?"));
}

// ----------------------------------------------------- Development schema

TEST_F(TargetDbTest, SchemaHasEveryTableAndFieldWithAutoNumberKeys)
{
    DAOTableDefs *defs = FDb->TableDefs();
    for (const TSchemaTable &table : TargetSchema()) {
        SCOPED_TRACE(table.Name.toStdString());
        std::unique_ptr<DAOTableDef> tdef = defs->GetItem(table.Name);
        DAOFields *fields = tdef->Fields();
        ASSERT_EQ(fields->Count(), int(table.Fields.size()));
        for (const TSchemaField &f : table.Fields) {
            std::unique_ptr<DAOField> field = fields->GetItem(f.Name);
            EXPECT_EQ(field->Type_(), f.Type) << f.Name.toStdString();
            EXPECT_FALSE(field->Required()) << f.Name.toStdString();
            if (f.Type == dao::dbText) {
                EXPECT_EQ(field->Size(), f.Size) << f.Name.toStdString();
                EXPECT_TRUE(field->AllowZeroLength()) << f.Name.toStdString();
            }
            EXPECT_EQ((field->Attributes() & dao::dbAutoIncrField) != 0, f.Name == table.Key) << f.Name.toStdString();
        }
    }
    // The names the writers rely on.
    ASSERT_NE(FindSchemaTable(u"person"_qs), nullptr);
    EXPECT_EQ(FindSchemaTable(u"Person"_qs)->LookupField, u"Name"_qs);
    EXPECT_EQ(FindSchemaTable(u"Genre"_qs)->LookupField, u"Genre"_qs);
    EXPECT_EQ(FindSchemaTable(u"GenreLink"_qs)->LookupField, QString());
    EXPECT_EQ(FindSchemaTable(u"Borrower"_qs)->Key, u"BorrowerID"_qs);
}

TEST_F(TargetDbTest, SchemaTakesEmptyRowsMinusOneKeysAndEmptyTexts)
{
    for (const TSchemaTable &table : TargetSchema()) {
        SCOPED_TRACE(table.Name.toStdString());
        auto rs = FDb->OpenRecordset(table.Name, Table);
        // Nothing is required.
        rs->AddNew();
        rs->Update();
        rs->SetBookmark(rs->LastModified());
        const int first = rs->GetCollect(table.Key).ToInt();
        // Every text takes the empty text, every key of another table -1.
        rs->AddNew();
        for (const TSchemaField &f : table.Fields) {
            if (f.Type == dao::dbText || f.Type == dao::dbMemo)
                rs->SetCollect(f.Name, QString());
            else if (f.Type == dao::dbLong && f.Name != table.Key && f.Name.endsWith(u"ID"_qs))
                rs->SetCollect(f.Name, Variant(int32_t(-1)));
        }
        rs->Update();
        rs->SetBookmark(rs->LastModified());
        EXPECT_GT(rs->GetCollect(table.Key).ToInt(), first);
        for (const TSchemaField &f : table.Fields) {
            if (f.Type == dao::dbLong && f.Name != table.Key && f.Name.endsWith(u"ID"_qs)) {
                EXPECT_EQ(rs->GetCollect(f.Name).ToInt(), -1) << f.Name.toStdString();
            }
        }
    }
}

TEST_F(TargetDbTest, CreateTargetDatabaseRefusesAnExistingFile)
{
    const QString path = FDir.filePath(u"Marquelle.mdb"_qs);
    EXPECT_THROW(CreateTargetDatabase(*FEngine, path), Exception);
    // The database it refused to replace is intact.
    EXPECT_EQ(Lookup(u"Genre"_qs, u"Genre"_qs, u"Drama"_qs), Lookup(u"Genre"_qs, u"Genre"_qs, u"Drama"_qs));
}

// Texts that some importer stores uncut fit whatever their length: a long
// web address or title never rolls a whole import back.
TEST_F(TargetDbTest, UncutTextsFitTheDevelopmentSchema)
{
    const QString long1000 = QStringLiteral("http://example.org/") + QString(981, QLatin1Char('x'));
    const std::pair<const char *, const char *> fields[] = {
        {"WebLinks", "URL"},          {"PersonWebLinks", "URL"},   {"Contents", "OriginalTitle"},
        {"Video", "Title"},           {"Contents", "Title"},       {"Media", "Title"},
        {"Video", "TitleSort"},       {"Video", "Barcode"},        {"Contents", "ProductionYear"},
        {"CreditsLink", "Character"}, {"VideoImage", "ImageFilename"}, {"ContentsCustom", "Custom01"},
        {"VideoCustom", "Custom01"},  {"AwardLink", "Details"},    {"Person", "AltName"},
    };
    for (const auto &[table, field] : fields) {
        SCOPED_TRACE(std::string(table) + "." + field);
        auto rs = FDb->OpenRecordset(QString::fromLatin1(table), Table);
        rs->AddNew();
        rs->SetCollect(QString::fromLatin1(field), Variant(long1000));
        rs->Update();
        rs->SetBookmark(rs->LastModified());
        EXPECT_EQ(rs->GetCollect(QString::fromLatin1(field)).ToString(), long1000);
    }
}

// The development database is made whole or not at all: under a temporary
// name beside the target, renamed when complete.
TEST(DevelopmentDatabaseFile, IsMadeWholeUnderItsNameOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!HasDAOEngineProvider(3))
        RegisterStandardDAOEngines();
    std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
    const QString path = dir.filePath(u"dev.mdb"_qs);
    // What a run killed part-way leaves is no obstacle.
    QFile stale(path + u".part-AbC123"_qs);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("half a database");
    stale.close();

    CreateTargetDatabaseFile(*engine, path);
    std::unique_ptr<DAODatabase> db = engine->OpenDatabase(path, Variant(true), Variant(false));
    int userTables = 0;  // TableDefs also lists the system tables
    for (int i = 0; i < db->TableDefs()->Count(); ++i)
        if (!(db->TableDefs()->GetItem(Variant(int32_t(i)))->Attributes() & dao::dbSystemObject))
            ++userTables;
    EXPECT_EQ(userTables, int(TargetSchema().size()));
    db.reset();
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({u"dev.mdb"_qs, u"dev.mdb.part-AbC123"_qs}));

    // An existing file is refused and left as it was.
    const QFileInfo before(path);
    EXPECT_THROW(CreateTargetDatabaseFile(*engine, path), Exception);
    EXPECT_EQ(QFileInfo(path).size(), before.size());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    // A folder that cannot be written leaves nothing behind.
    EXPECT_THROW(CreateTargetDatabaseFile(*engine, dir.filePath(u"no such folder/dev.mdb"_qs)), Exception);
}

} // namespace
