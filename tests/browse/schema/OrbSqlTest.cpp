#include "browse/schema/OrbSql.h"

#include "platform/ole/FormatSettings.h"
#include "platform/ole/Random.h"
#include "support/reference/ReferenceProduct.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using reference::TRefDatabase;
using reference::TRefSql;

namespace {

// One entry of a criteria list: a separator or a condition.
struct Tok {
    TItemType type = ityField;
    QString table, field;
    TSearchOperator op = opEqualTo;
    Variant v1{QString()}, v2{QString()};
};
Tok Separator(TItemType type)
{
    Tok t;
    t.type = type;
    return t;
}
Tok L() { return Separator(ityLeftP); }
Tok R() { return Separator(ityRightP); }
Tok Or() { return Separator(ityOR); }
Tok C(const char *table, const char *field, TSearchOperator op, const Variant &v1 = Variant(QString()),
      const Variant &v2 = Variant(QString()))
{
    return {ityField, QString::fromLatin1(table), QString::fromLatin1(field), op, v1, v2};
}

void Fill(TSearchCriteria &c, const std::vector<Tok> &toks)
{
    for (const Tok &t : toks) {
        TSearchItem *item = c.Add();
        item->ItemType = t.type;
        item->Table = t.table;
        item->Field = t.field;
        item->SearchOperator = t.op;
        item->Value1 = t.v1;
        item->Value2 = t.v2;
    }
}

class SqlBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TRefDatabase>(Dir.path());
        Db->LoadSampleCollection();
    }

    TRefSql &Sql() { return Db->RefSql(); }

    // The IDs of the main table's records that meet the criteria, in ID
    // order, through the engine.
    QStringList Ids(const std::vector<Tok> &toks, const QString &main = QStringLiteral("Video"))
    {
        TSearchCriteria c;
        Fill(c, toks);
        Sql().Reset(main);
        Sql().AddSelectField(main, main + QStringLiteral("ID"), false);
        Sql().BuildWhere(&c, false);
        Sql().AddOrderByField(main, main + QStringLiteral("ID"), sfoAscending, false, 0);
        return Db->Column(QStringLiteral("SELECT DISTINCT") + Sql().Statement().mid(6));
    }

    QTemporaryDir Dir;
    std::unique_ptr<TRefDatabase> Db;
};

QStringList List(const char *csv) { return QString::fromLatin1(csv).split(QLatin1Char(','), Qt::SkipEmptyParts); }

}  // namespace

TEST_F(SqlBuilder, JoinRulesAddEachJoinOnce)
{
    struct Case {
        const char *main;
        uint8_t joinKind;
        std::vector<std::pair<const char *, const char *>> selects;
        const char *tables;
        const char *joins;
        const char *firstColumn;
    } cases[] = {
        {"Video", 0, {{"Contents", "Title"}, {"Contents", "Length"}, {"Video", "Title"}},
         "Video, Contents, ", "Video LEFT JOIN Contents ON Video.VideoID = Contents.VideoID, ",
         "Alien,Brazil,Casablanca,Extras,50% [x]"},
        {"Video", 1, {{"Contents", "Title"}}, "Video, Contents, ",
         "Video INNER JOIN Contents ON Video.VideoID = Contents.VideoID, ", "Alien,Brazil,Casablanca,Extras,50% [x]"},
        {"Contents", 0, {{"Video", "Title"}}, "Contents, Video, ",
         "Contents LEFT JOIN Video ON Contents.VideoID = Video.VideoID, ", "Alien,Brazil,Casablanca,Casablanca,A*[B"},
        {"Loan", 0, {{"Video", "Title"}, {"Video", "Price"}}, "Loan, Video, Borrower, ",
         "Loan LEFT JOIN Video ON Loan.VideoID = Video.VideoID, "
         "Loan LEFT JOIN Borrower ON Loan.BorrowerID = Borrower.BorrowerID, ",
         "Alien"},
        {"Video", 0, {{"Video", "Custom01"}}, "Video, VideoCustom, ",
         "Video LEFT JOIN VideoCustom ON Video.VideoID = VideoCustom.VideoID, ", "A,<null>,<null>,<null>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tables);
        Sql().Reset(QString::fromLatin1(c.main));
        Sql().JoinKind = c.joinKind;
        for (const auto &[table, field] : c.selects)
            Sql().AddSelectField(QString::fromLatin1(table), QString::fromLatin1(field), false);
        EXPECT_EQ(Sql().TableList, QString::fromLatin1(c.tables));
        EXPECT_EQ(Sql().JoinText, QString::fromLatin1(c.joins));
        EXPECT_EQ(Sql().GetTables(), QString::fromLatin1(c.tables));  // keeps ", " before the joins
        Sql().AddOrderByField(QString::fromLatin1(c.main), QString::fromLatin1(c.main) + QStringLiteral("ID"),
                              sfoAscending, false, 0);
        EXPECT_EQ(Db->Column(Sql().Statement()), List(c.firstColumn));
        Sql().JoinKind = 0;
    }

    // A level join of another kind already present is not added again.
    Sql().Reset(QStringLiteral("Video"));
    Sql().AddSelectField(QStringLiteral("Contents"), QStringLiteral("Title"), false);
    Sql().JoinKind = 2;
    Sql().AddSelectField(QStringLiteral("Contents"), QStringLiteral("Length"), false);
    EXPECT_EQ(Sql().JoinText.count(QStringLiteral(" JOIN ")), 1);

    // Without joins the lists lose their trailing ", ".
    Sql().Reset(QStringLiteral("Video"));
    Sql().AddSelectField(QStringLiteral("Video"), QStringLiteral("Title"), false);
    EXPECT_EQ(Sql().GetTables(), QStringLiteral("Video"));
    EXPECT_EQ(Sql().GetSelectList(), QStringLiteral("Video.Title"));
    EXPECT_EQ(Sql().GetJoins(), QString());
}

TEST_F(SqlBuilder, OrderByCutAndDirection)
{
    struct Case {
        const char *table, *field;
        TSortFieldOrder order;
        bool sortBy;
        int length;
        const char *orderBy;
        const char *titles;
    } cases[] = {
        {"Video", "Title", sfoDescending, false, 0, "Video.Title DESC", "Casablanca,Brazil,Alien,A*[B"},
        {"Video", "Title", sfoAscending, true, 0, "Video.TitleSort", "A*[B,Alien,Brazil,Casablanca"},
        {"Video", "Title", sfoDescending, false, 2, "LEFT(Video.Title, 2) DESC", "Casablanca,Brazil,Alien,A*[B"},
        {"Video", "DualLayer", sfoDescending, true, 0, "IIF(Video.DualLayer, 1, 0) DESC", nullptr},
        {"Contents", "Crew", sfoDescending, true, 0, "Person.SortBy DESC, Person.Name DESC", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orderBy);
        Sql().Reset(QStringLiteral("Video"));
        Sql().AddSelectField(QStringLiteral("Video"), QStringLiteral("Title"), false);
        Sql().AddOrderByField(QString::fromLatin1(c.table), QString::fromLatin1(c.field), c.order, c.sortBy, c.length);
        EXPECT_EQ(Sql().GetOrderBy(), QString::fromLatin1(c.orderBy));
        const QStringList titles = Db->Column(Sql().Statement());
        if (c.titles)
            EXPECT_EQ(titles, List(c.titles));
        else
            EXPECT_FALSE(titles.isEmpty());
    }
}

namespace {

// A product whose sort expression is given by the test.
class FixedOrderSql : public TRefSql
{
public:
    using TRefSql::TRefSql;
    void OrderByExpression(const QString &, const QString &, TSortFieldOrder, bool, int, QString &Expr) override
    {
        Expr = Next;
    }
    QString Next;
};

}  // namespace

TEST_F(SqlBuilder, DescendingFlipsEachPartOfAList)
{
    struct Case {
        const char *expr;
        const char *field;
        int length;
        const char *result;
    } cases[] = {
        {"Last, First", "Title", 0, "Last DESC, First DESC"},
        {"Year DESC, Title", "Title", 0, "Year, Title DESC"},
        {"IIF(a, b, c), d", "Title", 0, "IIF(a, b, c), d DESC"},
        {"A, B", "Title", 3, "LEFT(A, B, 3) DESC"},
        {"A, B", "DateAcquired", 0, "A, B DESC"},  // a date field is not split
    };
    FixedOrderSql sql(*Db);
    for (const Case &c : cases) {
        sql.Reset(QStringLiteral("Video"));
        sql.Next = QString::fromLatin1(c.expr);
        sql.AddOrderByField(QStringLiteral("Video"), QString::fromLatin1(c.field), sfoDescending, false, c.length);
        EXPECT_EQ(sql.GetOrderBy(), QString::fromLatin1(c.result)) << c.expr;
    }
}

TEST_F(SqlBuilder, WhereStructureStaysBalanced)
{
    const Tok alien = C("Video", "Title", opEqualTo, Variant("Alien"));
    const Tok brazil = C("Video", "Title", opEqualTo, Variant("Brazil"));
    const Tok dvd = C("Video", "Format", opEqualTo, Variant("1"));
    const Tok random = C("Video", "Price", opRandom);
    struct Case {
        std::vector<Tok> toks;
        const char *where;
        const char *ids;
    } cases[] = {
        {{L(), alien, Or(), brazil, R(), dvd},
         "((Video.Title=\"Alien\" OR Video.Title=\"Brazil\") AND Video.FormatID=1)", "1"},
        // An OR first, a surplus ")" and a missing ")".
        {{Or(), R(), L(), alien, Or(), brazil}, "((Video.Title=\"Alien\" OR Video.Title=\"Brazil\"))", "1,2"},
        // An OR with nothing after it, and groups left empty, are dropped.
        {{alien, Or()}, "(Video.Title=\"Alien\")", "1"},
        // A surplus ")" leaves the OR before it in force.
        {{alien, Or(), R(), dvd}, "(Video.Title=\"Alien\" OR Video.FormatID=1)", "1"},
        {{L(), random, R(), alien}, "(Video.Title=\"Alien\")", "1"},
        {{alien, Or(), L(), R(), brazil}, "(Video.Title=\"Alien\" OR Video.Title=\"Brazil\")", "1,2"},
        {{L(), L(), Or(), R()}, "", "1,2,3,4"},
        {{alien, Or(), L(), brazil, dvd, R()},
         "(Video.Title=\"Alien\" OR (Video.Title=\"Brazil\" AND Video.FormatID=1))", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(Ids(c.toks), List(c.ids));
        EXPECT_EQ(Sql().GetWhere(), QString::fromLatin1(c.where));
    }

    // A condition already in the text is joined with AND.
    TSearchCriteria one;
    Fill(one, {alien});
    Sql().Reset(QStringLiteral("Video"));
    Sql().WhereText = QStringLiteral("Video.Price > 1");
    Sql().BuildWhere(&one, false);
    EXPECT_EQ(Sql().GetWhere(), QStringLiteral("Video.Price > 1 AND (Video.Title=\"Alien\")"));
    Sql().WhereText = QStringLiteral("Video.Price > 1 AND ");
    EXPECT_EQ(Sql().GetWhere(), QStringLiteral("Video.Price > 1"));
    Sql().BuildWhere(nullptr, false);
    Sql().BuildWhere(&one, false);
    EXPECT_EQ(Sql().WhereText, QStringLiteral("Video.Price > 1 AND (Video.Title=\"Alien\")"));
}

TEST_F(SqlBuilder, ValuesBecomeLiteralsAndNullRules)
{
    struct Case {
        Tok tok;
        const char *main;
        const char *where;
        const char *ids;
    } cases[] = {
        {C("Contents", "Title", opContains, Variant("50%")), "Contents", "(Contents.Title LIKE \"*50%*\")", "5"},
        {C("Contents", "Title", opContains, Variant("[x]")), "Contents", "(Contents.Title LIKE \"*[[]x]*\")", "5"},
        {C("Video", "Title", opBeginsWith, Variant("A*[")), "Video", "(Video.Title LIKE \"A[*][[]*\")", "4"},
        {C("Video", "Title", opEndsWith, Variant("?#")), "Video", "(Video.Title LIKE \"*[?][#]\")", ""},
        {C("Video", "Title", opDoesNotContain, Variant("i")), "Video", "(Video.Title NOT LIKE \"*i*\")", "3,4"},
        {C("Video", "Title", opEqualTo, Variant("say \"hi\"")), "Video", "(Video.Title=\"say \"\"hi\"\"\")", ""},
        {C("Video", "DateAcquired", opEqualTo, Variant("")), "Video",
         "((Video.DateAcquired IS NULL OR Video.DateAcquired=\"\"))", "3,4"},
        {C("Video", "DateAcquired", opNotEqualTo, Variant("")), "Video",
         "((Video.DateAcquired IS NOT NULL AND NOT Video.DateAcquired=\"\"))", "1,2"},
        {C("Video", "NumberOfSegments", opEqualTo, Variant("0")), "Video",
         "((Video.NumberOfSegments IS NULL OR Video.NumberOfSegments=0))", "2,3,4"},
        {C("Video", "NumberOfSegments", opNotEqualTo, Variant(" 2 ")), "Video", "( NOT Video.NumberOfSegments=2)",
         "2"},
        {C("Video", "Price", opBetween, Variant("9"), Variant(10.0)), "Video", "(Video.Price BETWEEN 9 AND 10)", "1"},
        {C("Video", "Price", opNotBetween, Variant("9"), Variant("10")), "Video",
         "(Video.Price NOT BETWEEN 9 AND 10)", "2"},
        {C("Video", "Price", opGreaterThanOrEqualTo, Variant("9.5")), "Video", "(Video.Price >= 9.5)", "1,2"},
        {C("Video", "Price", opLessThan, Variant("1e1")), "Video", "(Video.Price < 10)", "1"},
        {C("Video", "Price", opLessThanOrEqualTo, Variant("1e20")), "Video", "(Video.Price <= 1E+20)", "1,2"},
        {C("Contents", "Genre", opEqualTo, Variant("-1")), "Contents", "(GenreLink.GenreID IS NULL)", "4,5"},
        {C("Contents", "Genre", opNotEqualTo, Variant("-1")), "Contents", "( NOT GenreLink.GenreID IS NULL)",
         "1,2,3"},
        {C("Contents", "Genre", opEqualTo, Variant("Sci-Fi")), "Contents", "(Genre.Genre=\"Sci-Fi\")", "1,2"},
        {C("Contents", "Genre", opEqualTo, Variant("3")), "Video", "(GenreLink.GenreID=3)", "1,2"},
        {C("Video", "LastModified", opEqualTo, Variant("2020-01-02")), "Video",
         "(Video.LastModified=#2020-01-02#)", "1"},
        {C("Video", "DualLayer", opEqualTo, Variant(true)), "Video", "(Video.DualLayer=True)", "1"},
        {C("Video", "DualLayer", opEqualTo, Variant("False")), "Video",
         "((Video.DualLayer=False OR Video.DualLayer IS NULL))", "2,3,4"},
        {C("Video", "Custom01", opEqualTo, Variant("a")), "Video", "(VideoCustom.Custom01=\"a\")", "1"},
        {C("Video", "Title", opEmpty), "Video", "((Video.Title IS NULL OR Video.Title=\"\"))", ""},
        // Link criteria: the role type of the crew, the JPEG pictures.
        {C("Contents", "Crew", opEqualTo, Variant("1")), "Contents",
         "(CreditsLink.PersonID=1 AND CreditsLink.RoleType=1)", "1,2"},
        {C("Video", "Pictures", opEqualTo, Variant(true)), "Video",
         "(VideoImage.VideoImageID IS NOT NULL AND VideoImage.ImageType=2)", "1"},
        {C("Video", "Pictures", opEqualTo, Variant(false)), "Video", "(VideoImage.VideoImageID IS NULL)", "3,4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(Ids({c.tok}, QString::fromLatin1(c.main)), List(c.ids));
        EXPECT_EQ(Sql().GetWhere(), QString::fromLatin1(c.where));
    }
}

TEST_F(SqlBuilder, LinkCriteriaOnlyWhenRecordsWithLinksAreAsked)
{
    // A video link field over a column of the record: its link's criteria
    // join the condition unless the search asks for records without links
    // (0 for an Integer field, the empty text otherwise), and only once.
    TDBField *clip = Db->Tables.GetItem(QStringLiteral("Video"))->Fields.Add(QStringLiteral("Clip"));
    clip->LinkType = fltVideoLink;
    TDBFieldLink *link = clip->Links.Add(QStringLiteral("VideoImage"));
    link->TableFrom = QStringLiteral("Video");
    link->TableTo = QStringLiteral("VideoImage");
    link->IDFieldFrom = link->IDFieldTo = QStringLiteral("VideoID");
    link->Criteria = QStringLiteral("VideoImage.ImageType=2");
    struct Case {
        int type;
        std::vector<Tok> toks;
        const char *where;
        const char *ids;
    } cases[] = {
        {3, {C("Video", "Clip", opEqualTo, Variant("0"))},
         "((Video.NumberOfSegments IS NULL OR Video.NumberOfSegments=0))", "2,3,4"},
        {3, {C("Video", "Clip", opEqualTo, Variant("2"))}, "(Video.NumberOfSegments=2 AND VideoImage.ImageType=2)",
         "1"},
        {3, {C("Video", "Clip", opNotEqualTo, Variant("0"))},
         "( NOT Video.NumberOfSegments=0 AND VideoImage.ImageType=2)", "1"},
        {10, {C("Video", "Clip", opEqualTo, Variant(""))}, "((Video.Title IS NULL OR Video.Title=\"\"))", ""},
        {10, {C("Video", "Clip", opEqualTo, Variant("Brazil"))}, "(Video.Title=\"Brazil\" AND VideoImage.ImageType=2)",
         ""},
        {10, {C("Video", "Clip", opContains, Variant("A")), C("Video", "Clip", opContains, Variant("i"))},
         "(Video.Title LIKE \"*A*\" AND VideoImage.ImageType=2 AND Video.Title LIKE \"*i*\")", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        clip->FldType = c.type;
        clip->FldName = c.type == 3 ? QStringLiteral("NumberOfSegments") : QStringLiteral("Title");
        EXPECT_EQ(Ids(c.toks), List(c.ids));
        EXPECT_EQ(Sql().GetWhere(), QString::fromLatin1(c.where));
        EXPECT_TRUE(Sql().JoinText.contains(QStringLiteral("Video LEFT JOIN VideoImage ON ")));
    }
}

TEST_F(SqlBuilder, NegatedLinkSearchTakesRecordsWithoutLinksAsOneCondition)
{
    // Titles with an "a" whose web link is not a.example: records without
    // any web link count, but only among the titles with an "a".
    EXPECT_EQ(Ids({C("Contents", "Title", opContains, Variant("a")),
                   C("Contents", "WebLinks", opNotEqualTo, Variant("http://a.example"))},
                  QStringLiteral("Contents")),
              List("2,3,4"));
    EXPECT_EQ(Sql().GetWhere(), QStringLiteral("(Contents.Title LIKE \"*a*\" AND (NOT WebLinks.URL=\"http://a.example\" "
                                               "OR WebLinks.URL IS NULL))"));
    EXPECT_EQ(Ids({C("Contents", "Title", opContains, Variant("a")),
                   C("Contents", "WebLinks", opDoesNotContain, Variant("b.ex"))},
                  QStringLiteral("Contents")),
              List("1,3,4"));
}

TEST_F(SqlBuilder, UserTextNeverReachesSqlUnquoted)
{
    const Tok refused[] = {
        C("Video", "Price", opGreaterThan, Variant("1 OR 1=1")),
        C("Video", "NumberOfSegments", opEqualTo, Variant("0; DROP TABLE Video")),
        C("Video", "Price", opBetween, Variant("1"), Variant("2) OR (1=1")),
        C("Video", "Format", opNotEqualTo, Variant("")),
        C("Video", "LastModified", opEqualTo, Variant("2020-01-02# OR #1=1")),
        C("Video", "LastModified", opEqualTo, Variant("Now()")),
    };
    for (const Tok &t : refused) {
        Sql().Reset(QStringLiteral("Video"));
        TSearchCriteria c;
        Fill(c, {C("Video", "Title", opEqualTo, Variant("Alien")), t});
        try {
            Sql().BuildWhere(&c, false);
            ADD_FAILURE() << "accepted: " << t.v1.ToString().toStdString() << " / " << t.v2.ToString().toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("is not a number"))) << e.Message().toStdString();
        }
        // Nothing of the refused condition is in the text.
        EXPECT_FALSE(Sql().WhereText.contains(QStringLiteral("1=1")));
    }
}

// Values no statement can carry are refused before any SQL is written,
// with a message naming the field; every other value searches for what was
// typed, however long, without an error inside the database.
TEST_F(SqlBuilder, SearchValuesSearchForWhatWasTypedOrAreRefusedClearly)
{
    const QString nul = QStringLiteral("Ali") + QChar(0) + QStringLiteral("en");
    const QString high = QStringLiteral("Alien") + QChar(0xD800);
    const QString low = QChar(0xDC00) + QStringLiteral("Alien");
    const QString longText = QString(10000, QLatin1Char('x'));
    struct Case {
        Tok item;
        const char *refusal;  // a part of the message; nullptr: searched
        const char *ids;
    };
    const Case cases[] = {
        {C("Video", "Title", opEqualTo, Variant(nul)), "U+0000 at position 4", nullptr},
        {C("Video", "Title", opContains, Variant(nul)), "U+0000 at position 4", nullptr},
        {C("Video", "Title", opBeginsWith, Variant(high)), "U+d800 at position 6", nullptr},
        {C("Video", "Title", opNotEqualTo, Variant(low)), "U+dc00 at position 1", nullptr},
        {C("Video", "Price", opBetween, Variant("1"), Variant(nul)), "U+0000", nullptr},
        {C("Video", "Title", opContains, Variant(longText)), "holds 10000 characters", nullptr},
        {C("Video", "Title", opDoesNotContain, Variant(longText)), "at most 1000", nullptr},
        {C("Video", "Title", opEqualTo, Variant(longText)), nullptr, ""},
        {C("Video", "Title", opNotEqualTo, Variant(longText)), nullptr, "1,2,3,4"},
        {C("Video", "Title", opContains, Variant(QString(1000, QLatin1Char('*')))), nullptr, ""},
        {C("Video", "Title", opContains, Variant(QStringLiteral("*[B"))), nullptr, "4"},
        {C("Video", "Title", opBeginsWith, Variant(QStringLiteral("Ali\U0001F600"))), nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.item.op)) + " " + c.item.v1.ToString().left(20).toStdString());
        try {
            const QStringList ids = Ids({c.item});
            EXPECT_EQ(c.refusal, nullptr) << "searched: " << ids.join(QLatin1Char(',')).toStdString();
            if (c.ids) {
                EXPECT_EQ(ids, List(c.ids));
            }
        } catch (const Exception &e) {
            ASSERT_NE(c.refusal, nullptr) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.refusal))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"%1\"").arg(c.item.field))) << e.Message().toStdString();
        }
    }
}

TEST(SqlNumber, InvariantLiterals)
{
    struct Case {
        const char *text;
        const char *literal;  // nullptr: no number
    } cases[] = {
        {"12", "12"},    {" -3 ", "-3"}, {"1.5", "1.5"}, {"1e3", "1000"}, {"0.1", "0.1"},
        {"1e20", "1E+20"}, {"", nullptr}, {"1 OR 1=1", nullptr}, {"0x10", nullptr}, {"inf", nullptr},
        {"nan", nullptr}, {"1e400", nullptr}, {"1,000", nullptr}, {"12,5", nullptr},
    };
    for (const Case &c : cases) {
        QString literal;
        const bool ok = SqlNumberLiteral(QString::fromLatin1(c.text), literal);
        EXPECT_EQ(ok, c.literal != nullptr) << c.text;
        if (ok && c.literal) {
            EXPECT_EQ(literal, QString::fromLatin1(c.literal)) << c.text;
        }
    }
    TFormatSettings comma = InvariantFormatSettings();
    comma.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scope(comma);
    QString literal;
    EXPECT_TRUE(SqlNumberLiteral(QStringLiteral("12,5"), literal));
    EXPECT_EQ(literal, QStringLiteral("12.5"));
    EXPECT_TRUE(SqlNumberLiteral(QStringLiteral("12.5"), literal));
    EXPECT_FALSE(SqlNumberLiteral(QStringLiteral("1,2,3"), literal));
}

// A "Random" item becomes "Equal to" the value picked in the caller's own
// criteria: criteria kept and built again keep that pick.
TEST_F(SqlBuilder, RandomRewritesTheCallersItemIntoThePick)
{
    QStringList picked;
    for (int k = 0; k < 5; ++k) {
        ScopedRandomSource source([k](int range) { return k % range; });
        TSearchCriteria c;
        Fill(c, {C("Contents", "Title", opRandom)});
        Sql().Reset(QStringLiteral("Contents"));
        Sql().AddSelectField(QStringLiteral("Contents"), QStringLiteral("Title"), false);
        Sql().BuildWhere(&c, true);
        EXPECT_EQ(c[0]->SearchOperator, opEqualTo);
        EXPECT_EQ(c[0]->Value1.ToString(), Sql().RandomValue);
        picked << Sql().RandomValue;
        EXPECT_EQ(Db->Column(Sql().Statement()), QStringList{Sql().RandomValue});
    }
    picked.sort();
    EXPECT_EQ(picked, List("50% [x],Alien,Brazil,Casablanca,Extras"));

    // Built eight times with the random source giving another row each
    // time: one WHERE text, the first pick's.
    TSearchCriteria kept;
    Fill(kept, {C("Contents", "Title", opRandom), C("Contents", "Title", opNotEqualTo, Variant("x"))});
    QStringList wheres;
    for (int k = 0; k < 8; ++k) {
        ScopedRandomSource source([k](int range) { return (k + 1) % range; });
        Sql().Reset(QStringLiteral("Contents"));
        Sql().BuildWhere(&kept, true);
        wheres << Sql().GetWhere();
    }
    wheres.removeDuplicates();
    ASSERT_EQ(wheres.size(), 1) << wheres.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(wheres[0].contains(QLatin1Char('"') + kept[0]->Value1.ToString() + QLatin1Char('"')))
        << wheres[0].toStdString();
    EXPECT_EQ(Sql().RandomValue, QString()) << "nothing was left to pick";

    // A value picked reaches the SQL as any typed value: quoted.
    Db->Execute(QStringLiteral("INSERT INTO Contents (VideoID, Title) VALUES (4, 'say \"hi\" it''s')"));
    TSearchCriteria quoted;
    Fill(quoted, {C("Contents", "Title", opRandom), C("Contents", "Title", opBeginsWith, Variant("say"))});
    Sql().Reset(QStringLiteral("Contents"));
    Sql().AddSelectField(QStringLiteral("Contents"), QStringLiteral("Title"), false);
    Sql().BuildWhere(&quoted, true);
    EXPECT_EQ(Sql().RandomValue, QStringLiteral("say \"hi\" it's"));
    EXPECT_TRUE(Sql().GetWhere().contains(QStringLiteral("\"say \"\"hi\"\" it's\""))) << Sql().GetWhere().toStdString();
    EXPECT_EQ(Db->Column(Sql().Statement()), QStringList{Sql().RandomValue});

    // A date field gives its year.
    QStringList years;  // the first row and the last
    for (bool last : {false, true}) {
        ScopedRandomSource source([last](int range) { return last ? range - 1 : 0; });
        TSearchCriteria dates;
        Fill(dates, {C("Video", "DateAcquired", opRandom)});
        Sql().Reset(QStringLiteral("Video"));
        Sql().PickRandomValue(dates);
        EXPECT_EQ(dates[0]->SearchOperator, opEqualTo);
        EXPECT_EQ(dates[0]->Value1.ToString(), Sql().RandomValue);
        years << Sql().RandomValue;
    }
    years.sort();
    EXPECT_EQ(years, List("1999,2001"));

    // No value to pick: the text field's item keeps "not empty", and the
    // records found are none.
    TSearchCriteria none;
    Fill(none, {C("Contents", "Title", opRandom), C("Contents", "Title", opEqualTo, Variant("Nothing"))});
    Sql().Reset(QStringLiteral("Contents"));
    Sql().PickRandomValue(none);
    EXPECT_EQ(Sql().RandomValue, QString());
    EXPECT_EQ(none[0]->SearchOperator, opNotEqualTo);
    EXPECT_EQ(none[0]->Value1.ToString(), QString());
    EXPECT_EQ(Ids({C("Contents", "Title", opRandom), C("Contents", "Title", opEqualTo, Variant("Nothing"))},
                  QStringLiteral("Contents")),
              QStringList());
}

// A random pick takes one of the values that exist, never the Null of a
// record without one: number fields and lookups alike.
TEST_F(SqlBuilder, RandomNeverPicksAMissingValue)
{
    for (const char *field : {"NumberOfSegments", "Price", "Format"}) {
        QStringList picked;
        for (int k = 0; k < 8; ++k) {
            ScopedRandomSource source([k](int range) { return k % range; });
            TSearchCriteria c;
            Fill(c, {C("Video", field, opRandom)});
            Sql().Reset(QStringLiteral("Video"));
            Sql().AddSelectField(QStringLiteral("Video"), QStringLiteral("VideoID"), false);
            Sql().BuildWhere(&c, true);
            EXPECT_FALSE(c[0]->Value1.IsEmptyOrNull()) << field << " " << k;
            EXPECT_EQ(c[0]->SearchOperator, opEqualTo) << field;
            picked << Sql().RandomValue;
            // The pick finds records.
            EXPECT_FALSE(Db->Column(Sql().Statement()).isEmpty()) << field << " " << Sql().RandomValue.toStdString();
        }
        picked.removeDuplicates();
        picked.sort();
        EXPECT_EQ(picked.size(), 2) << field << ": " << picked.join(QLatin1Char(',')).toStdString();
    }
}
