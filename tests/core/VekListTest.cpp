#include "core/VekList.h"

#include "core/IntList.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class VekListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.Add("Title");
        list.Add("AB");
        TVekListItem *c = list.Add("Year");
        c->SetAltName("x|Ab|y");
        TVekListItem *d = list.Add("Genre");
        d->SetAltName(QString::fromUtf16(u"Kategorie|straße"));
    }
    TVekList list;
};

TEST_F(VekListTest, AddAndFindByName)
{
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Item(1)->Name(), "AB");
    EXPECT_TRUE(list.Find("title"));
    EXPECT_TRUE(list.Find("ab"));
    EXPECT_FALSE(list.Find("x"));  // alternative names are not consulted
    EXPECT_TRUE(list.ShowMessage);
}

TEST_F(VekListTest, GetItemByIndexNameAndAltName)
{
    EXPECT_EQ(list.GetItem(Variant(int32_t(2)))->Name(), "Year");
    EXPECT_EQ(list[Variant(int16_t(0))]->Name(), "Title");
    EXPECT_EQ(list.GetItem(Variant("ab"))->Name(), "AB");   // name wins
    EXPECT_EQ(list.GetItem(Variant("X"))->Name(), "Year");
    EXPECT_EQ(list.GetItem(Variant("y"))->Name(), "Year");  // last alternative
    EXPECT_EQ(list.GetItem(Variant("KATEGORIE"))->Name(), "Genre");
    EXPECT_EQ(list.GetItem(Variant(QString::fromUtf16(u"STRAßE")))->Name(), "Genre");

    // Without the name "AB" the alternative name answers.
    list.Delete(1);
    EXPECT_EQ(list.GetItem(Variant("ab"))->Name(), "Year");

    try {
        list.GetItem(Variant(int32_t(7)));
        FAIL() << "index beyond the list accepted";
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (7)");
    }
}

TEST_F(VekListTest, MissingKey)
{
    try {
        list.GetItem(Variant("Rating"));
        FAIL() << "missing key found";
    } catch (const EVekListError &e) {
        EXPECT_EQ(e.Message(), TVekList::NotFoundText() + " - Rating");
    }
    list.ShowMessage = false;
    EXPECT_EQ(list.GetItem(Variant("Rating")), nullptr);
}

class RoleList : public TVekList
{
protected:
    TVekListItem *ResolveKey(const QString &key) const override
    {
        return key == "Role" ? Item(0) : nullptr;
    }
};

TEST(VekList, ResolveKeyComesBeforeAltNames)
{
    RoleList list;
    list.Add("First");
    list.Add("Second")->SetAltName("Role");
    EXPECT_EQ(list.GetItem(Variant("Role"))->Name(), "First");
    EXPECT_EQ(list.GetItem(Variant("second"))->Name(), "Second");
}

class ColumnItem : public TVekListItem
{
public:
    using TVekListItem::TVekListItem;
    int Width = 0;
};

TEST(VekList, ItemsOfDerivedClassAndAssign)
{
    TVekList list(CollectionItemClassOf<ColumnItem>());
    auto *a = dynamic_cast<ColumnItem *>(list.Add("A"));
    ASSERT_NE(a, nullptr);
    a->SetAltName("alpha");
    auto *b = dynamic_cast<ColumnItem *>(list.Add("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->ID(), b->ID());
    EXPECT_EQ(b->Index(), 1);

    b->Assign(*a);  // the name only
    EXPECT_EQ(b->Name(), "A");
    EXPECT_EQ(b->AltName(), "");

    TIntList foreign;
    try {
        b->Assign(foreign);
        FAIL() << "assignment from a foreign class accepted";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TIntList to a TVekListItem");
    }

    // Items leave the list when destroyed; the list destroys the rest.
    delete a;
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0), b);
    EXPECT_EQ(b->Index(), 0);
}

TEST(VekList, AssignCopiesItemsThroughTheirAssign)
{
    TVekList source;
    source.Add("One")->SetAltName("1");
    source.Add("Two");
    TVekList target;
    target.Add("Old");
    target.Assign(source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.Item(0)->Name(), "One");
    EXPECT_EQ(target.Item(0)->AltName(), "");
    EXPECT_EQ(target.Item(1)->Name(), "Two");
}

} // namespace
