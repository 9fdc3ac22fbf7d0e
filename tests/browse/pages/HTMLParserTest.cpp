#include "browse/pages/HTMLParser.h"
#include "platform/ole/Exception.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// Compact picture of a tree: elements as name(children), an empty element
// with a trailing "/", text as 'text', comments as {!text}, declarations
// as {caption|text}, CDATA as [text].
QString Dump(const TTagNode *n)
{
    QString r;
    for (int i = 0; i < n->ChildCount(); ++i) {
        const TTagNode *c = n->GetChild(i);
        if (i)
            r += QLatin1Char(' ');
        switch (c->NodeType()) {
        case ntElement:
            r += c->Caption() + (c->IsEmptyElement() ? QStringLiteral("/") : QString());
            break;
        case ntPCData:
            r += QLatin1Char('\'') + c->Text() + QLatin1Char('\'');
            break;
        case ntComment:
            r += QStringLiteral("{!") + c->Text() + QLatin1Char('}');
            break;
        case ntDeclaration:
            r += QLatin1Char('{') + c->Caption() + QLatin1Char('|') + c->Text() + QLatin1Char('}');
            break;
        case ntCData:
            r += QLatin1Char('[') + c->Text() + QLatin1Char(']');
            break;
        default:
            r += QStringLiteral("?");
        }
        if (c->ChildCount())
            r += QLatin1Char('(') + Dump(c) + QLatin1Char(')');
    }
    return r;
}

struct Recorder
{
    THTMLParser parser;
    QStringList tags;
    QStringList warnings;
    Recorder()
    {
        parser.OnHTMLTag = [this](QObject *, TTagNode *n) { tags << n->Caption(); };
        parser.OnSyntaxWarning = [this](QObject *, const QString &t) { warnings << t; };
    }
};

struct ParseCase
{
    const char *html;
    const char *tree;
    const char *tags;     // OnHTMLTag captions, comma-joined
    const char *warnings; // warnings, "|"-joined
};

const ParseCase kCases[] = {
    {"<ul><li>a<li>b</ul>", "ul(li('a') li('b'))", "li,ul", ""},
    {"<p>a<div>b</div>", "p('a') div('b')", "div", ""},
    {"<P>a<p>b", "P('a') p('b')", "", ""},
    // Only the same element closes an implied-end element; a new row
    // opens inside the open cell.
    {"<table><tr><td>1<td>2<tr><td>3</table>", "table(tr(td('1') td('2' tr(td('3')))))", "td,tr,td,tr,table", ""},
    {"<br><br/><img src=x>", "br/ br/ img/", "br,br,img", ""},
    {"<b>x</B>", "b('x')", "b", ""},
    {"<div><i>x</div>y", "div(i('x')) 'y'", "i,div", ""},
    {"</b>", "", "", "End tag found without matching start tag: b [Row:1,Col:4]"},
    {"a>b<i>", "'ab' i", "", "Unexpected \">\" encountered [Row:1,Col:2]"},
    {"<a<b>", "ab", "", "Unexpected \"<\" encountered [Row:1,Col:3]"},
    {"x\ny>", "'x\ny'", "", "Unexpected \">\" encountered [Row:2,Col:2]"},
    {"<!-- x > y -->", "{!x > y}", "", ""},
    {"<!---->t", "{!} 't'", "", ""},
    {"<!DOCTYPE html>", "{!DOCTYPE|html}", "", ""},
    {"<!DOCTYPE>", "{!DOCTYPE|}", "", ""},
    {"<![CDATA[ a<b>c ]]>", "[ a<b>c ]", "", ""},
    {"<?xml version=\"1.0\"?>", "{!xml|version=\"1.0\"?}", "", ""},
    {"<!ELEMENT x -- a > b -- >", "{!ELEMENT|x -- a  b --}", "",
     "Unexpected \">\" encountered [Row:1,Col:18]"},
    {"<p>end>", "p('end')", "", "Unexpected \">\" encountered [Row:1,Col:7]"},
    // Nothing after the last tag is lost.
    {"<b>x</b>tail", "b('x') 'tail'", "b", ""},
    {"a<b", "'a' '<b'", "", ""},
    {"<!-- open", "'<!-- open'", "", ""},
};

TEST(HTMLParser, ParsesToTreeEventsAndWarnings)
{
    for (const ParseCase &c : kCases) {
        SCOPED_TRACE(c.html);
        Recorder r;
        r.parser.Parse(QString::fromUtf8(c.html));
        EXPECT_EQ(Dump(r.parser.Tree()).toStdString(), c.tree);
        EXPECT_EQ(r.tags.join(QLatin1Char(',')).toStdString(), c.tags);
        EXPECT_EQ(r.warnings.join(QLatin1Char('|')).toStdString(), c.warnings);
    }
}

TEST(HTMLParser, RendersBackToHtml)
{
    const struct { const char *in, *out; } cases[] = {
        {"<P CLASS=x>t</P>", "<P CLASS=\"x\">t</P>"},
        {"<a title='say \"hi\"' href=u>x</a>", "<a title='say \"hi\"' href=\"u\">x</a>"},
        {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
        {"<br/>x<img src=\"a b.jpg\">", "<br>x<img src=\"a b.jpg\">"},
        {"<!--c--><!DOCTYPE html><![CDATA[ z ]]>", "<!-- c--><!DOCTYPE html><![CDATA[ z ]]>"},
        {"t &amp; u", "t &amp; u"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        THTMLParser p;
        p.Parse(QString::fromUtf8(c.in));
        EXPECT_EQ(p.Tree()->Render().toStdString(), c.out);
    }
}

TEST(HTMLParser, SearchAndPedigree)
{
    THTMLParser p;
    p.Parse(QStringLiteral("<html><body><p class=A>one<b>two</b></p><P class=b>three</p>"
                           "<div><p class=a>four</p></div></body></html>"));
    TTagNode *root = p.Tree();
    TTagNodeList list;
    root->GetTags(QStringLiteral("p"), &list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->GetPCData(), QStringLiteral("onetwo"));
    EXPECT_EQ(list[0]->GetPCDataLength(), 6);
    EXPECT_EQ(list[0]->Pedigree(), QStringLiteral("/html/body/p"));
    EXPECT_EQ(list[2]->Pedigree(), QStringLiteral("/html/body/div/p"));
    EXPECT_EQ(list.Occurence(list[2]), 2);
    EXPECT_EQ(list.FindTagByIndex(QStringLiteral("P"), 1), list[1]);
    EXPECT_EQ(list.FindTagByIndex(QStringLiteral("p"), 3), nullptr);

    root->GetTagsByParam(QStringLiteral("p"), &list, QStringLiteral("a"), QStringLiteral("CLASS"));
    EXPECT_EQ(list.Count(), 2);
    root->GetTagsByType(QStringLiteral("*"), &list, TNodeTypes{ntPCData});
    EXPECT_EQ(list.Count(), 4);
    root->GetTags(QString(), &list);
    EXPECT_EQ(list.Count(), 11);
    EXPECT_EQ(root->GetPCData(), QStringLiteral("onetwothreefour"));
    root->GetTags(QStringLiteral("p"), nullptr); // no crash

    TTagNode *body = root->GetChild(0)->GetChild(0);
    EXPECT_EQ(body->Find(QStringLiteral("DIV")), 2);
    EXPECT_EQ(body->Find(QStringLiteral("span")), -1);
    EXPECT_EQ(body->Level(), 2);

    TTagNodeList empty;
    EXPECT_EQ(empty.Occurence(list[0]), -1);
    EXPECT_EQ(empty.Items(0), nullptr);
    EXPECT_EQ(empty.Captions(-1), QString());
    empty.Delete(5);
}

TEST(HTMLParser, ReentrantParseAndClearFromEventsAreIgnored)
{
    THTMLParser p;
    p.OnHTMLTag = [&](QObject *, TTagNode *) {
        p.Parse(QStringLiteral("<i>other</i>"));
        p.Clear();
    };
    p.Parse(QStringLiteral("<b>x</b><br>"));
    EXPECT_EQ(Dump(p.Tree()), QStringLiteral("b('x') br/"));
    p.Clear();
    EXPECT_EQ(p.Tree()->ChildCount(), 0);
}

TEST(HTMLParser, AThrowingHandlerLeavesTheParserReady)
{
    THTMLParser p;
    p.OnHTMLTag = [](QObject *, TTagNode *) { throw Exception(QStringLiteral("handler failed")); };
    EXPECT_THROW(p.Parse(QStringLiteral("<b>x</b><i>y</i>")), Exception);
    EXPECT_EQ(Dump(p.Tree()), QStringLiteral("b('x')"));  // what was read before
    p.Clear();
    EXPECT_EQ(p.Tree()->ChildCount(), 0);
    p.OnHTMLTag = nullptr;
    p.Parse(QStringLiteral("<i>y</i>"));
    EXPECT_EQ(Dump(p.Tree()), QStringLiteral("i('y')"));

    p.OnSyntaxWarning = [](QObject *, const QString &) { throw Exception(QStringLiteral("warning failed")); };
    EXPECT_THROW(p.Parse(QStringLiteral("</u>")), Exception);
    p.OnSyntaxWarning = nullptr;
    p.Parse(QStringLiteral("<p>z"));
    EXPECT_EQ(Dump(p.Tree()), QStringLiteral("p('z')"));
}

TEST(HTMLParser, DeepNestingNeitherOverflowsNorLeaks)
{
    const int depth = 100000;
    QString html = QStringLiteral("<div>").repeated(depth) + QStringLiteral("x");
    THTMLParser p;
    p.Parse(html);
    TTagNodeList list;
    p.Tree()->GetTags(QStringLiteral("div"), &list);
    EXPECT_EQ(list.Count(), depth);
    const QString out = p.Tree()->Render();
    EXPECT_TRUE(out == html + QStringLiteral("</div>").repeated(depth));
    EXPECT_EQ(list[depth - 1]->Level(), depth);
    int visited = 0;
    p.Tree()->SetOnEach([&](THierarchyNode *, THierarchyNode *) { ++visited; });
    p.Tree()->ForEach();
    EXPECT_EQ(visited, depth + 2);
    p.Clear();
}

TEST(HTMLParser, RandomTagSoupNeverCrashes)
{
    const char *pieces[] = {"<", ">", "/", "!", "?", "-", "--", "[", "]", "<p>", "</p>", "<li>", "<ul>", "</ul>",
                            "<br/>", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE", " ", "\n", "a", "=", "\"",
                            "'", "<td>", "</table>", "<div x='1'>", "</"};
    QRandomGenerator rng(12345);
    for (int round = 0; round < 2000; ++round) {
        QString html;
        const int n = int(rng.bounded(40));
        for (int i = 0; i < n; ++i)
            html += QString::fromUtf8(pieces[rng.bounded(int(std::size(pieces)))]);
        Recorder r;
        r.parser.Parse(html);
        const QString out = r.parser.Tree()->Render();
        THTMLParser again;
        again.Parse(out);
        TTagNodeList list;
        r.parser.Tree()->GetTags(QString(), &list);
        list.Sort();
    }
}

} // namespace

TEST(HierarchyNode, ChildrenOrderAndOwnership)
{
    THierarchyNode *root = new THierarchyNode;
    THierarchyNode *b = root->CreateChild(QStringLiteral("b"), nullptr);
    THierarchyNode *a = root->CreateChild(QStringLiteral("A"), nullptr);
    THierarchyNode *c = new THierarchyNode;
    c->SetText(QStringLiteral("c"));
    root->InsertChild(0, c);
    EXPECT_EQ(root->GetChild(0), c);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(root->Find(QStringLiteral("a")), 2);
    root->SortChildren();
    EXPECT_EQ(root->GetChild(0), a);
    EXPECT_EQ(root->GetChild(2), c);
    a->SetIndex(99);
    EXPECT_EQ(a->Index(), 2);
    EXPECT_EQ(root->GetChild(7), nullptr);

    // Moving a node below its own descendant is refused.
    THierarchyNode *grand = b->CreateChild(QStringLiteral("g"), nullptr);
    b->SetParent(grand);
    EXPECT_EQ(b->GetParent(), root);
    EXPECT_EQ(grand->Level(), 2);

    root->DeleteChild(c);
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(c->Index(), -1);
    EXPECT_EQ(root->ChildCount(), 2);
    delete c;

    delete grand; // detaches itself from b
    EXPECT_EQ(b->ChildCount(), 0);

    root->SetNodeType(3);
    root->Params() << QStringLiteral("x=1");
    root->Clear();
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_EQ(root->NodeType(), 0);
    EXPECT_TRUE(root->Params().isEmpty());
    delete root;
}
