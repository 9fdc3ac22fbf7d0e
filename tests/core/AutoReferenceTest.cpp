// Running reference numbers, on a real engine database.
#include "core/AutoReference.h"

#include "dao/DAO3x.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<Variant, Variant>>;  // Chr, Number

class AutoReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        ResetDAOEngineFactory();
        RegisterStandardDAOEngines();
        Engine = CreateDefaultDAOEngine();
        Product = MakeDatabase(QStringLiteral("product.mdb"));
        Other = MakeDatabase(QStringLiteral("other.mdb"));
    }
    void TearDown() override
    {
        TAutoReference::SetApplicationDatabase(nullptr);
        Product.reset();
        Other.reset();
        Engine.reset();
        ResetDAOEngineFactory();
    }

    std::unique_ptr<DAODatabase> MakeDatabase(const QString &name)
    {
        auto db = Engine->CreateDatabase(Dir.filePath(name), QString::fromLatin1(dao::dbLangGeneral));
        auto td = db->CreateTableDef(QStringLiteral("AutoReference"));
        auto chr = td->CreateField(QStringLiteral("Chr"), Variant(dao::dbText), Variant(int32_t(5)));
        td->Fields()->Append(*chr);
        auto number = td->CreateField(QStringLiteral("Number"), Variant(dao::dbLong));
        td->Fields()->Append(*number);
        db->TableDefs()->Append(*td);
        return db;
    }

    static void Insert(DAODatabase &db, const Rows &rows)
    {
        auto rs = db.OpenRecordset(QStringLiteral("AutoReference"), Variant(uint8_t(1)));
        for (const auto &[chr, number] : rows) {
            rs->AddNew();
            rs->SetCollect(QStringLiteral("Chr"), chr);
            rs->SetCollect(QStringLiteral("Number"), number);
            rs->Update();
        }
    }

    static Rows Read(DAODatabase &db)
    {
        Rows rows;
        auto rs = db.OpenRecordset(QStringLiteral("SELECT Chr, Number FROM AutoReference ORDER BY Chr"),
                                   Variant(uint8_t(4)));
        while (!rs->EOF_()) {
            rows.emplace_back(rs->GetCollect(0), rs->GetCollect(1));
            rs->MoveNext();
        }
        return rows;
    }

    QTemporaryDir Dir;
    std::unique_ptr<DAOLocalEngine> Engine;
    std::unique_ptr<DAODatabase> Product;
    std::unique_ptr<DAODatabase> Other;
};

QStringList Lines(const TAutoReference &ref)
{
    QStringList lines;
    for (const auto &e : ref.Number())
        lines << QStringLiteral("%1=%2").arg(e.Chr).arg(e.Number);
    return lines;
}

} // namespace

TEST(AutoReference, NextNumberCountsPerPrefixCaseInsensitively)
{
    TAutoReference ref;
    EXPECT_EQ(ref.NextNumber("a"), 1);
    EXPECT_EQ(ref.NextNumber("A"), 2);
    EXPECT_EQ(ref.NextNumber("b"), 1);
    EXPECT_EQ(ref.NextNumber("\u00e9t"), 1);
    EXPECT_EQ(ref.NextNumber("\u00c9T"), 2);
    EXPECT_EQ(Lines(ref), QStringList({"A=3", "B=2", "\u00c9T=3"}));
}

TEST_F(AutoReferenceTest, SavesAndReadsTheDatabaseItIsGiven)
{
    // The application's database is another one: it must stay untouched.
    TAutoReference::SetApplicationDatabase([this] { return Other.get(); });
    TAutoReference ref;
    ref.NextNumber("a");
    ref.NextNumber("a");
    ref.NextNumber("C");
    Insert(*Product, {{Variant("Z"), Variant(int32_t(40))}});
    ref.SaveToDB(Product.get());
    EXPECT_EQ(Read(*Product), (Rows{{Variant("A"), Variant(int32_t(3))}, {Variant("C"), Variant(int32_t(2))}}));
    EXPECT_TRUE(Read(*Other).empty());

    TAutoReference loaded;
    loaded.ReadFromDB(Product.get());
    EXPECT_EQ(Lines(loaded), QStringList({"A=3", "C=2"}));
    EXPECT_EQ(loaded.NextNumber("c"), 2);

    // Given no database, the application's is used.
    Insert(*Other, {{Variant("Q"), Variant(int32_t(7))}});
    loaded.ReadFromDB(nullptr);
    EXPECT_EQ(Lines(loaded), QStringList({"Q=7"}));
}

TEST_F(AutoReferenceTest, ReadingSkipsBadRowsAndKeepsTheFirstOfDuplicates)
{
    Insert(*Product, {{Variant("a"), Variant(int32_t(5))},
                      {Variant("A"), Variant(int32_t(9))},
                      {Variant("B"), Variant::Null()},
                      {Variant::Null(), Variant(int32_t(4))},
                      {Variant("D"), Variant(int32_t(2))}});
    TAutoReference ref;
    ref.NextNumber("X");
    ref.ReadFromDB(Product.get());
    EXPECT_EQ(Lines(ref), QStringList({"=4", "a=5", "D=2"}));

    // A missing table ends the reading quietly with an empty list.
    Product->TableDefs()->Delete("AutoReference");
    ref.ReadFromDB(Product.get());
    EXPECT_TRUE(ref.Number().empty());
}

TEST_F(AutoReferenceTest, SavingAnEmptyListRereadsInsteadOfEmptyingTheTable)
{
    Insert(*Product, {{Variant("K"), Variant(int32_t(12))}});
    TAutoReference ref;
    ref.SaveToDB(Product.get());
    EXPECT_EQ(Read(*Product).size(), 1u);
    EXPECT_EQ(Lines(ref), QStringList({"K=12"}));
}

TEST_F(AutoReferenceTest, ABadRowIsSkippedAndAFailedSaveRaisesNothing)
{
    TAutoReference ref;
    ref.NextNumber("A");
    ref.NextNumber("TOOLONGPREFIX");  // longer than the field: refused
    ref.NextNumber("B");
    ref.SaveToDB(Product.get());
    EXPECT_EQ(Read(*Product), (Rows{{Variant("A"), Variant(int32_t(2))}, {Variant("B"), Variant(int32_t(2))}}));

    // Without the table nothing is written and nothing is raised, and the
    // failed transaction was rolled back: none is left open.
    Product->TableDefs()->Delete("AutoReference");
    ref.SaveToDB(Product.get());
    EXPECT_EQ(ref.Number().size(), 3u);
    EXPECT_THROW(Product->Rollback(), EDAOError);
}
