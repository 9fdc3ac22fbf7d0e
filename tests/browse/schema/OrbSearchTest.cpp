#include "browse/schema/ComponentStream.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/schema/OrbSearch.h"
#include "browse/schema/OrbSort.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

// A schema of two tables with user names, as FormatText sees it.
class NamesDatabase : public TOrbDatabase
{
public:
    NamesDatabase()
    {
        TDBTable *video = Tables.Add(QStringLiteral("Video"));
        video->TblNameDef = QStringLiteral("Movies");
        video->Fields.Add(QStringLiteral("Title"))->FldNameDef = QStringLiteral("Movie title");
        video->Fields.Add(QStringLiteral("Year"))->FldNameDef = QStringLiteral("Year");
        TDBTable *person = Tables.Add(QStringLiteral("Person"));
        person->TblNameDef = QStringLiteral("People");
        person->Fields.Add(QStringLiteral("Name"))->FldNameDef = QStringLiteral("Full name");
        SetOrbDatabase(this);
    }
};

TSearchItem *AddCondition(TSearchCriteria &c, const QString &table, const QString &field, TSearchOperator op,
                          const Variant &v1 = Variant(QString()), const Variant &v2 = Variant(QString()))
{
    TSearchItem *item = c.Add();
    item->Table = table;
    item->Field = field;
    item->SearchOperator = op;
    item->Value1 = v1;
    item->Value2 = v2;
    return item;
}

void AddSeparator(TSearchCriteria &c, TItemType type) { c.Add()->ItemType = type; }

QByteArray Save(const TSearchCriteria &c)
{
    QByteArray out;
    TWriter w(out);
    c.SaveToStream(w);
    return out;
}

}  // namespace

TEST(SearchItem, WildcardsBecomeOperators)
{
    struct Case {
        const char *typed;
        TSearchOperator op;
        const char *value;
    } cases[] = {
        {"*abc*", opContains, "abc"},   {"?abc?", opContains, "abc"},   {"abc*", opBeginsWith, "abc"},
        {"abc?", opBeginsWith, "abc"},  {"*abc", opEndsWith, "abc"},    {"?abc", opEndsWith, "abc"},
        {"a*c", opEqualTo, "a*c"},      {"abc", opEqualTo, "abc"},      {"*", opContains, ""},
        {"?abc*", opBeginsWith, "?abc"}, {"*abc?", opBeginsWith, "*abc"}, {"", opEqualTo, ""},
    };
    for (const Case &c : cases) {
        TSearchItem item;
        item.SearchOperator = opGreaterThan;  // always replaced
        item.Value1 = Variant(QString::fromLatin1(c.typed));
        item.CheckForWildcards();
        EXPECT_EQ(item.SearchOperator, c.op) << c.typed;
        EXPECT_EQ(item.Value1.ToString(), QString::fromLatin1(c.value)) << c.typed;
    }
}

TEST(SearchItem, OperatorNamesAndAssign)
{
    EXPECT_EQ(OperatorName(opEqualTo), QStringLiteral("Is equal to"));
    EXPECT_EQ(OperatorName(opGreaterThanOrEqualTo), QStringLiteral("Is greater than or equal to"));
    EXPECT_EQ(OperatorName(opRandom), QStringLiteral("Random"));
    EXPECT_EQ(OperatorName(opRandom + 1), QString());
    EXPECT_EQ(OperatorName(-1), QString());

    TSearchItem a, b;
    a.QuickFilter = true;
    a.UseSortBy = true;
    a.DateInfo = dinY;
    a.Value2 = Variant(int32_t(4));
    b.Assign(a);
    EXPECT_TRUE(b.QuickFilter && b.UseSortBy);
    EXPECT_EQ(b.DateInfo, dinY);
    EXPECT_EQ(b.Value2, Variant(int32_t(4)));
    EXPECT_EQ(TSearchItem().Value1, Variant(QString()));
}

TEST(SearchCriteria, MergeBracketsOnlyIntoAFilledList)
{
    TSearchCriteria source;
    AddCondition(source, QStringLiteral("Video"), QStringLiteral("Title"), opContains, Variant("a"));
    AddSeparator(source, ityOR);
    AddCondition(source, QStringLiteral("Video"), QStringLiteral("Year"), opEqualTo, Variant("1999"));

    TSearchCriteria target;
    target.Merge(nullptr);
    TSearchCriteria empty;
    target.Merge(&empty);
    EXPECT_EQ(target.Count(), 0);

    target.Merge(&source);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(target[0]->Field, QStringLiteral("Title"));
    EXPECT_EQ(target[1]->ItemType, ityOR);

    target.Merge(&source);
    ASSERT_EQ(target.Count(), 8);
    EXPECT_EQ(target[3]->ItemType, ityLeftP);
    EXPECT_EQ(target[6]->Field, QStringLiteral("Year"));
    EXPECT_EQ(target[7]->ItemType, ityRightP);

    // A list merged into itself is copied once.
    source.Merge(&source);
    EXPECT_EQ(source.Count(), 8);
}

TEST(SearchCriteria, StreamRoundTrip)
{
    TSearchCriteria c;
    AddCondition(c, QStringLiteral("Video"), QStringLiteral("Title"), opContains, Variant(QStringLiteral("\u00e9t\u00e9")));
    AddSeparator(c, ityOR);
    TSearchItem *between =
        AddCondition(c, QStringLiteral("Video"), QStringLiteral("Year"), opBetween, Variant(int16_t(1990)),
                     Variant(2000.5));
    between->DateInfo = dinYM;
    between->UseSortBy = true;
    between->QuickFilter = true;
    AddCondition(c, QStringLiteral("Person"), QStringLiteral("Name"), opEmpty, Variant::Null(), Variant());

    const QByteArray bytes = Save(c);
    EXPECT_TRUE(bytes.startsWith("TPF0"));
    TSearchCriteria back;
    AddCondition(back, QStringLiteral("Old"), QStringLiteral("Gone"), opEqualTo);  // cleared by the read
    TReader r(bytes);
    back.LoadFromStream(r);
    EXPECT_TRUE(r.AtEnd());
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i]->Field, c[i]->Field) << i;
        EXPECT_EQ(back[i]->Table, c[i]->Table) << i;
        EXPECT_EQ(back[i]->ItemType, c[i]->ItemType) << i;
        EXPECT_EQ(back[i]->SearchOperator, c[i]->SearchOperator) << i;
        EXPECT_EQ(back[i]->DateInfo, c[i]->DateInfo) << i;
        EXPECT_EQ(back[i]->UseSortBy, c[i]->UseSortBy) << i;
        EXPECT_EQ(back[i]->Value1, c[i]->Value1) << i;
        EXPECT_EQ(back[i]->Value2, c[i]->Value2) << i;
    }
    EXPECT_FALSE(back[2]->QuickFilter);  // never stored
    EXPECT_EQ(Save(back), bytes);
}

TEST(SearchCriteria, ReadsTheOlderStringForm)
{
    // One item written before UseSortBy existed: values as strings, no
    // Boolean at the end of the item's list.
    const QByteArray old = Hex("54504630 01"
                               "01 06055469746c65 0605566964656f 0200 0200 0201 060178 0600 00"
                               "00");
    TSearchCriteria c;
    TReader r(old);
    c.ReadData(r);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_EQ(c[0]->Field, QStringLiteral("Title"));
    EXPECT_EQ(c[0]->Table, QStringLiteral("Video"));
    EXPECT_EQ(c[0]->SearchOperator, opContains);
    EXPECT_EQ(c[0]->Value1, Variant(QStringLiteral("x")));
    EXPECT_EQ(c[0]->Value2, Variant(QString()));
    EXPECT_FALSE(c[0]->UseSortBy);
}

TEST(SearchCriteria, ReadRefusesEnumerationsOutOfRange)
{
    // DateInfo, ItemType, SearchOperator: each one past its last value, and
    // a negative one.
    const char *items[] = {
        "0203 0200 0200", "0200 0204 0200", "0200 0200 0211", "0200 0200 02ff",
    };
    for (const char *enums : items) {
        const QByteArray bytes = Hex("54504630 01 01 0600 0600") + Hex(enums) + Hex("0600 0600 08 00 00");
        TSearchCriteria c;
        TReader r(bytes);
        EXPECT_THROW(c.ReadData(r), EReadError) << enums;
        EXPECT_EQ(c.Count(), 0) << enums;
    }
}

TEST(SearchCriteria, FormatTextNamesFieldsAndValues)
{
    NamesDatabase db;
    TSearchCriteria c;
    AddSeparator(c, ityLeftP);
    AddCondition(c, QStringLiteral("Video"), QStringLiteral("Title"), opContains, Variant("x"));
    AddSeparator(c, ityOR);
    AddCondition(c, QStringLiteral("Person"), QStringLiteral("Name"), opEqualTo, Variant("Ann"));
    AddSeparator(c, ityRightP);
    AddCondition(c, QStringLiteral("Video"), QStringLiteral("Year"), opNotBetween, Variant(int32_t(1990)),
                 Variant(int32_t(1999)));
    AddCondition(c, QStringLiteral("video"), QStringLiteral("year"), opRandom);
    EXPECT_EQ(c.FormatText(QStringLiteral("Video")),
              QStringLiteral("(\r\nMovie title Contains \"x\"\r\nOR\r\nPeople.Full name Is equal to \"Ann\"\r\n)\r\n"
                             "Year Not between \"1990\" / \"1999\"\r\nYear = Random"));

    // A field missing from the schema ends the text where it stands.
    AddCondition(c, QStringLiteral("Video"), QStringLiteral("Gone"), opEqualTo);
    AddCondition(c, QStringLiteral("Video"), QStringLiteral("Title"), opEqualTo);
    EXPECT_TRUE(c.FormatText(QStringLiteral("Video")).endsWith(QStringLiteral("Year = Random\r\n")));
}

TEST(SortOrder, FormatTextStreamAndAssign)
{
    NamesDatabase db;
    TSortOrder order;
    EXPECT_TRUE(order.GUID.startsWith(QLatin1Char('{')) && order.GUID.endsWith(QLatin1Char('}')));
    EXPECT_NE(TSortOrder().GUID, order.GUID);
    order.Title = QStringLiteral("By name");
    TSortField *a = order.Fields.Add();
    a->Table = QStringLiteral("Person");
    a->Field = QStringLiteral("Name");
    TSortField *b = order.Fields.Add();
    b->Table = QStringLiteral("Video");
    b->Field = QStringLiteral("Year");
    b->SortOrder = sfoDescending;
    EXPECT_EQ(order.FormatText(QStringLiteral("Video")), QStringLiteral("People.Full name + Year (d)"));
    b->Field = QStringLiteral("Gone");
    EXPECT_EQ(order.FormatText(QStringLiteral("Video")), QStringLiteral("People.Full name"));
    b->Field = QStringLiteral("Year");

    QByteArray bytes;
    TWriter w(bytes);
    order.SaveToStream(w);
    EXPECT_EQ(bytes, Hex("01 01 0606506572736f6e 06044e616d65 0200 00 01 0605566964656f 060459656172 0201 00 00"));
    TSortOrder back;
    TReader r(bytes);
    back.LoadFromStream(r);
    TReader again(bytes);
    back.LoadFromStream(again);  // appends
    ASSERT_EQ(back.Fields.Count(), 4);
    EXPECT_EQ(back.Fields[3]->SortOrder, sfoDescending);
    EXPECT_EQ(back.Fields[2]->Table, QStringLiteral("Person"));

    TReader bad(Hex("01 01 0600 0600 0202 00 00"));
    EXPECT_THROW(back.LoadFromStream(bad), EReadError);
    EXPECT_EQ(back.Fields.Count(), 4);

    TSortOrder copy;
    copy.Assign(order);
    EXPECT_EQ(copy.GUID, order.GUID);
    EXPECT_EQ(copy.Title, order.Title);
    ASSERT_EQ(copy.Fields.Count(), 2);
    EXPECT_EQ(copy.Fields[1]->SortOrder, sfoDescending);
}
