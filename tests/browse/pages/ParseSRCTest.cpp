/*
 * Tests for TParseSRC, which turns a link followed from a browse page into a template file,
 * template type, record ID, page number, filter, sort order, options and XSL parameters. The Links
 * fixture builds on ReferenceTemplates for the database and templates folder. Its Parse helper
 * runs the parser as if the link came from a template in that folder, and Summary renders the
 * result as one compact line that each case compares with an expected string. FakeBrowser plays
 * the host the parser asks for the current page and kept record sets, so tests set its fields
 * before they parse.
 */
#include "browse/schema/OrbSql.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/pages/ParseSRC.h"
#include "core/OrbApp.h"
#include "core/IntList.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "ReferenceTemplates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each summary shows template paths relative to this folder, so expected strings read
// "tpl=list.xsl" rather than a full path.
const QString kTemplates = ReferenceTemplates::TemplatesFolder();

// Gives the text Summary puts between a field and its quoted value; word operators carry spaces so
// they stay readable, and any operator not listed shows as " ? ".
const char *OperatorText(TSearchOperator op)
{
    switch (op) {
    case opEqualTo: return "=";
    case opContains: return " contains ";
    case opBeginsWith: return " begins ";
    case opEndsWith: return " ends ";
    case opNotEqualTo: return "!=";
    case opDoesNotContain: return " !contains ";
    case opLessThan: return "<";
    case opLessThanOrEqualTo: return "<=";
    case opGreaterThan: return ">";
    case opGreaterThanOrEqualTo: return ">=";
    default: return " ? ";
    }
}

// What a parsed link says, apart from what is still at its reset value.
QString Summary(const TParseSRC &p)
{
    // Parts are added in a fixed order (template, type, id, page, options, filter, sort,
    // parameters), so expected strings must follow that order too.
    QStringList out;
    if (!p.Filename().isEmpty())
        out << QStringLiteral("tpl=") + QDir(kTemplates).relativeFilePath(p.Filename());
    const char *types[] = {"index", "record", "list", "unknown"};
    // TemplateType is used directly as an index, so it must be 0 to 3 to pick one of these four
    // names.
    out << QStringLiteral("type=") + QLatin1String(types[p.TemplateType()]);
    // -1 for RecordID and PageNo and 0 for Max count as unset and are left out of the summary.
    if (p.RecordID() != -1)
        out << QStringLiteral("id=%1").arg(p.RecordID());
    if (p.PageNo() != -1)
        out << QStringLiteral("pg=%1").arg(p.PageNo());
    if (p.Max() != 0)
        out << QStringLiteral("max=%1").arg(p.Max());
    if (p.Shuffle())
        out << QStringLiteral("shuffle");
    if (p.Random())
        out << QStringLiteral("random");
    if (p.MarkedQS())
        out << QStringLiteral("marked");
    if (p.Validate() || p.ValidateCount() || p.ValidateFlag())
        out << QStringLiteral("validate=%1,%2,%3").arg(p.Validate()).arg(p.ValidateCount()).arg(p.ValidateFlag());
    if (!p.SqlDistinct().isEmpty())
        out << QStringLiteral("distinct=") + p.SqlDistinct();
    if (!p.XMLTitle().isEmpty())
        out << QStringLiteral("title=") + p.XMLTitle();
    if (!p.XMLTemplateName().isEmpty())
        out << QStringLiteral("tname=") + p.XMLTemplateName();
    if (!p.XMLFilenameID().isEmpty())
        out << QStringLiteral("fid=") + p.XMLFilenameID();
    QStringList filter;
    for (int i = 0; i < p.Filter().Count(); ++i) {
        const TSearchItem *item = p.Filter().Items(i);
        // Only these four item types add text; any other type adds nothing to the filter part.
        switch (item->ItemType) {
        case ityLeftP: filter << QStringLiteral("("); break;
        case ityRightP: filter << QStringLiteral(")"); break;
        case ityOR: filter << QStringLiteral("OR"); break;
        case ityField:
            // Value1 is always quoted, even when numeric, so a year condition reads
            // Contents.ProductionYear>='1980'.
            filter << item->Table + QLatin1Char('.') + item->Field + QLatin1String(OperatorText(item->SearchOperator)) +
                          QLatin1Char('\'') + item->Value1.ToString() + QLatin1Char('\'');
        }
    }
    if (!filter.isEmpty())
        out << QStringLiteral("filter[") + filter.join(QLatin1Char(' ')) + QLatin1Char(']');
    QStringList sort;
    for (int i = 0; i < p.SortOrder().Fields.Count(); ++i) {
        const TSortField *f = p.SortOrder().Fields.Items(i);
        // A descending field gets a trailing " d"; ascending fields get no mark.
        sort << f->Table + QLatin1Char('.') + f->Field + (f->SortOrder == sfoDescending ? QStringLiteral(" d") : QString());
    }
    if (!sort.isEmpty())
        out << QStringLiteral("sort[") + sort.join(QStringLiteral(", ")) + QLatin1Char(']');
    for (int i = 0; i < p.XSLParamValues().Count(); ++i)
        out << QStringLiteral("param:") + p.XSLParamValues().Item(i)->Name() + QLatin1Char('=') +
                   p.XSLParamValues().Item(i)->Value();
    return out.join(QLatin1Char(' '));
}

// The browser a link is followed in: its current page and its kept record
// sets.
class FakeBrowser : public IExplorerLinkHost
{
public:
    // Reports no page unless HasPage is set; the copied page points at this object's PageParams,
    // so the fake must outlive the parser's use of it.
    bool CurrentPage(TExplorerLinkPage &page) const override
    {
        if (!HasPage)
            return false;
        page = Page;
        page.XSLParamValues = &PageParams;
        return true;
    }
    // Only the one GUID in Guid is found; the record set it returns points at this object's Filter
    // and IDs rather than copies.
    bool FindRecordset(const QString &guid, TExplorerLinkRecordset &rs) const override
    {
        if (guid != Guid)
            return false;
        rs.MarkedQS = Marked;
        rs.Filter = &Filter;
        rs.XMLTitle = Title;
        rs.IDList = &IDs;
        return true;
    }

    bool HasPage = false;
    TExplorerLinkPage Page;
    TXSLParamValues PageParams;
    QString Guid;
    bool Marked = false;
    TSearchCriteria Filter;
    QString Title;
    TVekIntList IDs;
};

class Links : public ReferenceTemplates
{
protected:
    // The base setup runs first so Db exists. The added row makes "5*" an existing PersonalRating
    // value, which lets tests tell a literal lookup match from a begins-with search on "G*".
    static void SetUpTestSuite()
    {
        ReferenceTemplates::SetUpTestSuite();
        // A rating whose text holds a wildcard character.
        Db->Execute(QStringLiteral("INSERT INTO PersonalRating (PersonalRating, SortBy) VALUES ('5*', '5*')"));
    }

    // The summary of a link followed from a page made with list.xsl.
    QString Parse(const QString &link, bool check = false, const QString &from = QStringLiteral("list.xsl"))
    {
        // The referring template is a file in kTemplates, so a link with no template of its own
        // keeps that one.
        Parser.Parse(link, kTemplates + QLatin1Char('/') + from, check, false);
        return Summary(Parser);
    }
    // The message of a link that fails.
    QString Failure(const QString &link, bool check, const QString &from = QStringLiteral("list.xsl"))
    {
        // Returns "(no failure)" when Parse does not throw, so a mismatch shows clearly in the
        // expectation's output.
        try {
            Parser.Parse(link, kTemplates + QLatin1Char('/') + from, check, false);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("(no failure)");
    }

    FakeBrowser Browser;
    // Browser is declared before Parser, so it is constructed first and the pointer handed to the
    // parser refers to a live object.
    TParseSRC Parser{&Browser};
};


TEST_F(Links, Grammar)
{
    struct Case {
        const char *link;
        const char *summary;
    } cases[] = {
        {"", "tpl=list.xsl type=list sort[Video.Title]"},
        {"record.xsl?", "tpl=record.xsl type=record"},
        {"record.xsl?id=12", "tpl=record.xsl type=record id=12"},
        {"record.xsl?ID=abc", "tpl=record.xsl type=record"},
        {"record.xsl?id=2\" target=\"_BLANK\"", "tpl=record.xsl type=record id=2"},
        {"PG=2", "tpl=list.xsl type=list pg=2 sort[Video.Title]"},
        {"list.xsl?title=abc@!contents.title=abc",
         "tpl=list.xsl type=list filter[Video.Title='abc' OR Contents.Title='abc'] sort[Video.Title]"},
        {"list.xsl?(@title=a@or@title=b@)@contents.year>=1980",
         "tpl=list.xsl type=list filter[( Video.Title='a' OR Video.Title='b' ) Contents.ProductionYear>='1980'] "
         "sort[Video.Title]"},
        {"list.xsl?title=b<c@contents.year<1950@contents.year<=1942@contents.year>1@contents.year!=2",
         "tpl=list.xsl type=list filter[Video.Title='b<c' Contents.ProductionYear<'1950' "
         "Contents.ProductionYear<='1942' Contents.ProductionYear>'1' Contents.ProductionYear!='2'] sort[Video.Title]"},
        // "=" with wildcards, "==" and "!==", "*=".
        {"list.xsl?title=*li*@title==li@title!==x@title*=A",
         "tpl=list.xsl type=list filter[Video.Title contains 'li' Video.Title contains 'li' "
         "Video.Title !contains 'x' Video.Title begins 'A'] sort[Video.Title]"},
        {"list.xsl?title==Al*", "tpl=list.xsl type=list filter[Video.Title begins 'Al'] sort[Video.Title]"},
        // A lookup value that exists is taken as it is, wildcard or not.
        {"list.xsl?contents.rating=5*@contents.rating=G*",
         "tpl=list.xsl type=list filter[Contents.PersonalRating='5*' Contents.PersonalRating begins 'G'] "
         "sort[Video.Title]"},
        {"list.xsl?dualLayer", "tpl=list.xsl type=list filter[Video.DualLayer=''] sort[Video.Title]"},
        {"list.xsl?orderby=title-d,contents.productionyear",
         "tpl=list.xsl type=list sort[Video.Title d, Contents.ProductionYear]"},
        {"list.xsl?orderby=title -d", "tpl=list.xsl type=list sort[Video.Title]"},
        {"list.xsl?max10=7@shuffle@RANDOM@validate=NO,5@filenameid=a/b:c?@xmltitle=My list@xmltemplatename=t",
         "tpl=list.xsl type=list max=7 shuffle random validate=0,5,0 title=My list tname=t fid=a_b_c_ "
         "sort[Video.Title]"},
        {"list.xsl?validate=yes,3,4", "tpl=list.xsl type=list validate=1,3,4 sort[Video.Title]"},
        {"list.xsl?sqldistinct=contents.title", "tpl=list.xsl type=list distinct=Contents.Title sort[Video.Title]"},
        {"list.xsl?sqldistinct=1 AS ID FROM Person; --", "tpl=list.xsl type=list sort[Video.Title]"},
        {"list.xsl?nosuchfield=1@title=x",
         "tpl=list.xsl type=list filter[Video.Title='x'] sort[Video.Title]"},
        {"list.xsl?xslparam:DocTitle=Ann@@example.org@@@title=x@@y",
         "tpl=list.xsl type=list filter[Video.Title='x@y'] sort[Video.Title] param:DocTitle=Ann@example.org@"},
        {"index.xsl", "tpl=index.xsl type=index"},
    };
    // The link is streamed after each failed expectation so a failing case can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(Parse(QString::fromUtf8(c.link)).toStdString(), c.summary) << c.link;
}

TEST_F(Links, TheSearchHelperGivesAConditionTheValueItSearches)
{
    // A product's helper that keeps its values in capitals, the field's
    // name in front.
    class Capitals : public TOrbSearchHelper
    {
    public:
        // The expected 'TAB' shows the helper receives "ab" after the wildcard is removed, and its
        // text replaces the value in the condition.
        QString ValueText(const TDBField &field, const Variant &value) const override
        {
            return field.Name().left(1) + value.ToString().toUpper();
        }
    };
    // The old helper is put back right after Parse, before any expectation, so later tests use the
    // usual helper again.
    std::unique_ptr<TOrbSearchHelper> plain = std::exchange(Db->SearchHelper, std::make_unique<Capitals>());
    const QString summary = Parse(QStringLiteral("list.xsl?title=ab*@contents.title!=cd"));
    Db->SearchHelper = std::move(plain);
    EXPECT_EQ(summary.toStdString(),
              "tpl=list.xsl type=list filter[Video.Title begins 'TAB' Contents.Title!='TCD'] sort[Video.Title]");
}

TEST_F(Links, TheApplicationObjectDecidesOnWildcards)
{
    // A product that takes only values starting with "A" as wildcard
    // searches.
    class Deciding : public TOrbApp
    {
    public:
        bool DoExplorerCheckForWildcards(const TDBField &Fld, const QString &Value) override
        {
            Asked << Fld.Name() + QLatin1Char('=') + Value;
            return Value.startsWith(QLatin1Char('A'));
        }
        QStringList Asked;
    };
    // The last condition uses "!=", which the expected calls show is never put to the application;
    // its value "B*" stays literal.
    const QString link = QStringLiteral("list.xsl?title=Al*@title=*li*@contents.rating=5*@contents.rating=A*@title!=B*");
    {
        // The default: wildcards, but a lookup value that exists is taken as
        // it is.
        TOrbApp plain;
        // The test relies on the TOrbApp constructed in this scope being the one the parser
        // consults while it exists.
        EXPECT_EQ(Parse(link).toStdString(),
                  "tpl=list.xsl type=list filter[Video.Title begins 'Al' Video.Title contains 'li' "
                  "Contents.PersonalRating='5*' Contents.PersonalRating begins 'A' Video.Title!='B*'] "
                  "sort[Video.Title]");
    }
    Deciding app;
    // Deciding says no to "*li*" and "5*", so both stay as literal equality, and yes to "Al*" and
    // "A*", which become begins-with searches.
    EXPECT_EQ(Parse(link).toStdString(),
              "tpl=list.xsl type=list filter[Video.Title begins 'Al' Video.Title='*li*' "
              "Contents.PersonalRating='5*' Contents.PersonalRating begins 'A' Video.Title!='B*'] sort[Video.Title]");
    // "PersonalRating=5*" is still asked here, although "5*" exists as a lookup value.
    EXPECT_EQ(app.Asked, QStringList({QStringLiteral("Title=Al*"), QStringLiteral("Title=*li*"),
                                      QStringLiteral("PersonalRating=5*"), QStringLiteral("PersonalRating=A*")}));
}

TEST_F(Links, ValuesRoundTripThroughTheLink)
{
    // These values hold separators, quotes, operators and non-ASCII text. "title=x@id=5" would
    // become two extra items if EncodeLinkValue left "@" as it is.
    const QString values[] = {
        QStringLiteral("ann@example.org"), QStringLiteral("@"), QStringLiteral("@@x@"),
        QStringLiteral("say \"hi\" it's"), QStringLiteral("Zoë & Jürgen ≠ 東京"), QStringLiteral("a=b<c>d"),
        QStringLiteral("title=x@id=5"),
    };
    for (const QString &v : values) {
        const QString link = QStringLiteral("list.xsl?xslparam:p=") + EncodeLinkValue(v) + QStringLiteral("@title==") +
                             EncodeLinkValue(v) + QStringLiteral("@pg=4");
        // An empty referring template is passed; the link names its own template.
        Parser.Parse(link, QString(), false, false);
        ASSERT_EQ(Parser.XSLParamValues().Count(), 1) << v.toStdString();
        EXPECT_EQ(Parser.XSLParamValues().Item(0)->Value(), v);
        ASSERT_EQ(Parser.Filter().Count(), 1) << v.toStdString();
        EXPECT_EQ(Parser.Filter().Items(0)->Value1.ToString(), v);
        EXPECT_EQ(Parser.PageNo(), 4);
        // RecordID must stay -1, so no value leaked a separate id item.
        EXPECT_EQ(Parser.RecordID(), -1) << "a value made another item";
    }
}

// The operator of an item is the first of the list "!==", "==", "!=", "<=",
// ">=", "*=", "=", "<", ">" that the item holds anywhere, whatever its place
// in the item; its first place splits the key from the value.
TEST_F(Links, TheOperatorIsTheFirstOfTheListTheItemHolds)
{
    // Each item goes through xslparam: so its name and value are checked directly. For "a<b=c",
    // "=" comes before "<" in the list, so the key is "a<b".
    const struct {
        const char *item;
        const char *name;
        const char *value;
    } cases[] = {
        {"a=b<c", "a", "b<c"},   {"a<b=c", "a<b", "c"},     {"a=b!=c", "a=b", "c"},
        {"a<=b==c", "a<=b", "c"}, {"a>b*=c", "a>b", "c"},   {"a<b>c", "a", "b>c"},
        {"a==b=c", "a", "b=c"},  {"a!==b==c", "a", "b==c"}, {"a", "a", ""},
    };
    for (const auto &c : cases) {
        Parser.Parse(QStringLiteral("list.xsl?xslparam:") + QLatin1String(c.item), QString(), false, false);
        ASSERT_EQ(Parser.XSLParamValues().Count(), 1) << c.item;
        EXPECT_EQ(Parser.XSLParamValues().Item(0)->Name(), QLatin1String(c.name)) << c.item;
        EXPECT_EQ(Parser.XSLParamValues().Item(0)->Value(), QLatin1String(c.value)) << c.item;
    }
    // "maxa<b=5" splits at "=" into key "maxa<b" and value 5, and a key starting with "max" sets
    // Max.
    EXPECT_EQ(Parse(QStringLiteral("list.xsl?maxa<b=5")).toStdString(), "tpl=list.xsl type=list max=5 sort[Video.Title]");
    // A condition's key is the text before that operator.
    EXPECT_EQ(Parse(QStringLiteral("list.xsl?contents.year<=1942@title=a==b")).toStdString(),
              "tpl=list.xsl type=list filter[Contents.ProductionYear<='1942'] sort[Video.Title]");
    // When checked, the same misread key "title=a" makes the link fail instead of being dropped
    // silently.
    EXPECT_EQ(Failure(QStringLiteral("title=a==b"), true), QStringLiteral("Unknown table/field: Video.title=a"));
}

TEST_F(Links, NumbersWithTheUsersThousandSeparators)
{
    // The scoped settings make "." the thousands separator for this test only, so "1.234" reads as
    // 1234.
    TFormatSettings fs = InvariantFormatSettings();
    fs.ThousandSeparator = QLatin1Char('.');
    ScopedFormatSettings scoped(fs);
    EXPECT_EQ(Parse(QStringLiteral("record.xsl?id=1.234")).toStdString(), "tpl=record.xsl type=record id=1234");
    EXPECT_EQ(Parse(QStringLiteral("list.xsl?contents.length>=1.000")).toStdString(),
              "tpl=list.xsl type=list filter[Contents.Length>='1000'] sort[Video.Title]");
}

TEST_F(Links, TheCurrentPageSuppliesTheRecord)
{
    Browser.HasPage = true;
    Browser.Page.PageType = eptRecord;
    Browser.Page.RecordID = 3;
    // A record.xsl link without an id, followed from a record page, takes the page's record ID 3.
    EXPECT_EQ(Parse(QStringLiteral("record.xsl"), false, QStringLiteral("index.xsl")).toStdString(),
              "tpl=record.xsl type=record id=3");
    // A link holding only a parameter keeps the referring record template and the current record.
    EXPECT_EQ(Parse(QStringLiteral("xslparam:x=1"), false, QStringLiteral("record.xsl")).toStdString(),
              "tpl=record.xsl type=record id=3 param:x=1");
    // The ID field of a record template names the record too.
    EXPECT_EQ(Parse(QStringLiteral("record.xsl?videoid=2"), false, QStringLiteral("index.xsl")).toStdString(),
              "tpl=record.xsl type=record id=2 filter[Video.VideoID='2']");
}

// A real file is placed outside the base folder, and a symbolic link to it is placed inside.
// Relative, backslash, absolute, file: and symlinked paths must all fail with the same message.
TEST_F(Links, TemplatesStayInsideTheTemplatesFolder)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret.xsl"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?data type=\"index\"?>\n");
    f.close();
    // A base folder with a link that leads out of it.
    QTemporaryDir base;
    ASSERT_TRUE(QFile::copy(kTemplates + QStringLiteral("/list.xsl"), base.filePath(QStringLiteral("list.xsl"))));
    ASSERT_TRUE(QFile::link(secret, base.filePath(QStringLiteral("evil.xsl"))));
    const QString links[] = {
        QStringLiteral("../secret.xsl"), QStringLiteral("../secret.xsl?id=1"), QStringLiteral("sub/../../secret.xsl"),
        QStringLiteral("..\\secret.xsl?id=1"), secret, secret + QStringLiteral("?id=1"),
        QStringLiteral("file://") + secret + QStringLiteral("?id=1"), QStringLiteral("evil.xsl"),
        QStringLiteral("evil.xsl?id=1"),
    };
    for (const QString &link : links) {
        try {
            // The extra argument makes base the templates folder for this call.
            Parser.Parse(link, QString(), false, false, base.path());
            ADD_FAILURE() << "followed " << link.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("is not inside the templates folder")))
                << e.Message().toStdString();
        }
    }
    Parser.Parse(QStringLiteral("./list.xsl?id=1"), QString(), false, false, base.path());
    // "./" is accepted and the stored filename has it removed.
    EXPECT_EQ(Parser.Filename(), base.filePath(QStringLiteral("list.xsl")));
    EXPECT_EQ(Failure(QStringLiteral("none.xsl?id=1"), false),
              QStringLiteral("Template file (\"%1/none.xsl\") could not be found.").arg(kTemplates));
}

// Checking turns unknown fields into errors. A record link with conditions takes the ID of a
// matching record, or fails when none matches. |operatorN| and |filterN| in a parameter are
// replaced from the Nth condition; "|filter3|" stays as it is because the link has only two
// conditions.
TEST_F(Links, CheckedLinks)
{
    struct Case {
        const char *link;
        const char *from;
        const char *result; // the summary, or the message of the failure
    } cases[] = {
        {"list.xsl?nosuchfield=1", "list.xsl", "Unknown table/field: Video.nosuchfield"},
        {"list.xsl?sqldistinct=video.nosuch", "list.xsl", "Unknown table/field: video.nosuch"},
        {"record.xsl?title=Brazil", "index.xsl", "tpl=record.xsl type=record id=2 filter[Video.Title='Brazil']"},
        {"record.xsl?contents.genre=1", "index.xsl", "tpl=record.xsl type=record id=3 filter[Contents.Genre='1']"},
        {"record.xsl?title=Nothing", "index.xsl", "Record does not exist."},
        {"record.xsl?id=99", "index.xsl", "Record does not exist."},
        {"record.xsl?id=4", "index.xsl", "tpl=record.xsl type=record id=4"},
        {"list.xsl?contents.year>=1980@!title=Casa*@xslparam:doctitle=Year |operator1| |filter1|, title "
         "|operator2| |filter2||filter3|",
         "list.xsl",
         "tpl=list.xsl type=list filter[Contents.ProductionYear>='1980' OR Video.Title begins 'Casa'] sort[Video.Title] "
         "param:doctitle=Year is greater than or equal to 1980, title begins with Casa|filter3|"},
    };
    for (const Case &c : cases) {
        QString result;
        try {
            result = Parse(QString::fromUtf8(c.link), true, QString::fromUtf8(c.from));
        } catch (const Exception &e) {
            result = e.Message();
        }
        EXPECT_EQ(result.toStdString(), c.result) << c.link;
    }
}

TEST_F(Links, PagingRestoresTheListAndItsMarks)
{
    // The tables' recordsets are closed for the change and see the new
    // column when they open again.
    Db->CloseRecordsets();
    Db->Execute(QStringLiteral("ALTER TABLE Video ADD COLUMN MarkedQS LONG"));
    Db->OpenRecordsets();
    // All rows start unmarked; only VideoID 2 is marked, so the later check shows that restoring
    // the list replaces the marks rather than adding to them.
    Db->Execute(QStringLiteral("UPDATE Video SET MarkedQS = 0"));
    Db->Execute(QStringLiteral("UPDATE Video SET MarkedQS = 1 WHERE VideoID = 2"));
    Browser.HasPage = true;
    Browser.Page.PageType = eptList;
    Browser.Page.Table = QStringLiteral("Video");
    // The page's record set GUID matches the fake's, so FindRecordset succeeds for this page.
    Browser.Page.RecordsetGUID = Browser.Guid = QStringLiteral("{G1}");
    Browser.PageParams.Add(QStringLiteral("doctitle"), QStringLiteral("Marked"));
    TSearchItem *item = Browser.Filter.Add();
    item->Table = QStringLiteral("Video");
    item->Field = QStringLiteral("Title");
    item->SearchOperator = opBeginsWith;
    item->Value1 = Variant(QStringLiteral("A"));
    Browser.Title = QStringLiteral("Starting with A");
    Browser.Marked = true;
    Browser.IDs.Add(4);
    Browser.IDs.Add(1);
    // An ID with no matching row must be skipped while marks are restored.
    Browser.IDs.Add(77); // gone meanwhile

    // A bare "PG=2" from the list page brings back the kept filter, title, marked flag and page
    // parameters.
    EXPECT_EQ(Parse(QStringLiteral("PG=2"), true).toStdString(),
              "tpl=list.xsl type=list pg=2 marked title=Starting with A filter[Video.Title begins 'A'] "
              "sort[Video.Title] param:doctitle=Marked");
    // Marks now match exactly the kept IDs that exist: 1 and 4. VideoID 2 is cleared and 77 is
    // ignored.
    EXPECT_EQ(Db->Column(QStringLiteral("SELECT VideoID FROM Video WHERE MarkedQS = 1 ORDER BY VideoID")),
              QStringList({QStringLiteral("1"), QStringLiteral("4")}));

    // The link's own conditions and parameters win.
    EXPECT_EQ(Parse(QStringLiteral("list.xsl?title=x@xslparam:doctitle=Own"), true).toStdString(),
              "tpl=list.xsl type=list filter[Video.Title='x'] sort[Video.Title] param:doctitle=Own");
    // With a different GUID the page's record set is no longer found, so paging fails.
    Browser.Guid = QStringLiteral("{G2}"); // pushed out of the kept record sets
    EXPECT_EQ(Failure(QStringLiteral("PG=3"), true), QStringLiteral("Invalid recordset."));
}

} // namespace
