// The small templates of testdata/browse/templates turned into pages over
// the reference product's sample collection, as the record browser does:
// header, XML, transformation.
#include "browse/schema/OrbSql.h"
#include "browse/pages/OrbXSL.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/pages/ParseSRC.h"
#include "browse/pages/VekXSLParser.h"
#include "browse/pages/XSLParamValues.h"
#include "core/IntList.h"
#include "ReferenceTemplates.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class TemplatePages : public ReferenceTemplates
{
protected:
    // The page of a template: its header read, the XML written by write
    // and saved, and the transformation's HTML.
    QString Page(const QString &name, const std::function<void(TXMLBuilder &)> &write,
                 const TXSLParamValues *params = nullptr)
    {
        const QString file = Db->Templates.GetFolder() + name;
        XSLParser->Parse(file);
        TXMLBuilder &builder = *Db->XMLBuilder;
        builder.ProcInstr = XSLParser->ProcInstr();
        builder.BeginDocument(file, XSLParser->Table());
        builder.ProcInstr.clear();
        write(builder);
        const QString xml = DbFolder->filePath(QStringLiteral("page.xml"));
        const QString html = DbFolder->filePath(QStringLiteral("page.html"));
        builder.SaveToFile(xml);
        TransformXML(file, xml, params, html, Db->Templates.GetFolder());
        QFile f(html);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }

    // The first link of a page whose text is given, URL-decoded as the
    // browser hands it on.
    static QString LinkOf(const QString &html, const QString &text)
    {
        const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]*)\">") + QRegularExpression::escape(text) +
                                        QStringLiteral("</a>"));
        const QRegularExpressionMatch m = anchor.match(html);
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        return QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    }
    // The videos a parsed link selects, by ID.
    static QStringList Videos(TParseSRC &link)
    {
        TOrbSql &sql = *Db->Sql;
        sql.Reset(QStringLiteral("Video"));
        sql.BuildWhere(&link.Filter(), true);
        QString statement = QStringLiteral("SELECT DISTINCT Video.VideoID FROM ") + sql.GetTables() + sql.GetJoins();
        const QString where = sql.GetWhere();
        if (!where.isEmpty())
            statement += QStringLiteral(" WHERE ") + where;
        return Db->Column(statement + QStringLiteral(" ORDER BY Video.VideoID"));
    }

};

TEST_F(TemplatePages, IndexPage)
{
    TXSLParamValues params;
    params.Add(QStringLiteral("doctitle"), QStringLiteral("Ann's \"Videos\""));
    const QString html = Page(QStringLiteral("index.xsl"), [](TXMLBuilder &b) { b.WriteIndexXML(exmWindow); }, &params);
    EXPECT_EQ(XSLParser->TemplateType(), ttyIndex);
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Ann's \"Videos\"</title>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Sample collection</h1>")));
    // The header's own entry reached the page through the XML, lower-cased
    // as the header is read.
    EXPECT_TRUE(html.contains(QStringLiteral("<p>welcome to the collection</p>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("All videos</a> (4)")));
    // HTML output escapes blanks and "|" in links; "@" stays as it is.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<a href=\"list.xsl?contents.genre=3@xslparam:doctitle=Genre%20%7Coperator1%7C%20%7Cfilter1%7C\">Sci-Fi</a> (2)")))
        << html.toStdString();
}

TEST_F(TemplatePages, RecordPage)
{
    const QString html =
        Page(QStringLiteral("record.xsl"), [](TXMLBuilder &b) { b.WriteRecordXML(exmPane, QStringLiteral("Video"), 2); });
    EXPECT_EQ(XSLParser->TemplateType(), ttyRecord);
    EXPECT_EQ(XSLParser->Table(), QStringLiteral("Video"));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Brazil</h1>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<td>Blu-ray</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Comedy, Sci-Fi</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"list.xsl?contents.year=1985@xslparam:doctitle=Made%20in%201985\">")))
        << html.toStdString();
}

TEST_F(TemplatePages, ListPage)
{
    TVekIntList ids;
    for (const QString &id : Db->Column(QStringLiteral("SELECT VideoID FROM Video ORDER BY TitleSort")))
        ids.Add(id.toInt());
    TTocList toc;
    toc.Add(1, QStringLiteral("A"));
    toc.Add(2, QStringLiteral("B"));
    const QString html = Page(QStringLiteral("list.xsl"), [&](TXMLBuilder &b) {
        b.WriteListXML(exmWindow, QStringLiteral("Video"), ids, XSLParser->RecordsPerPage(), 1, nullptr, nullptr,
                       QStringLiteral("All"), QString(), &toc);
    });
    EXPECT_EQ(XSLParser->TemplateType(), ttyList);
    EXPECT_EQ(XSLParser->RecordsPerPage(), 2);
    EXPECT_EQ(XSLParser->OrderBy(), QStringLiteral("title"));
    EXPECT_TRUE(html.contains(QStringLiteral("Page 1 of 2, 4 videos"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<ol><li><a href=\"record.xsl?id=4\">A*[B</a></li>"
                                             "<li><a href=\"record.xsl?id=1\">Alien</a></li></ol>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"PG=2\">Next page</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"PG=2\">B</a>")));
}

// The links of the pages lead where they say: followed as the browser
// follows them, they select the records their text names.
TEST_F(TemplatePages, LinksOfThePagesSelectTheirRecords)
{
    TParseSRC link;
    const QString index = Page(QStringLiteral("index.xsl"), [](TXMLBuilder &b) { b.WriteIndexXML(exmWindow); });
    link.Parse(LinkOf(index, QStringLiteral("Sci-Fi")), Db->Templates.GetFolder() + QStringLiteral("index.xsl"), true,
               false);
    EXPECT_EQ(link.TemplateType(), ttyList);
    EXPECT_EQ(Videos(link), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    ASSERT_EQ(link.XSLParamValues().Count(), 1);
    EXPECT_EQ(link.XSLParamValues().Item(0)->Value(), QStringLiteral("Genre is equal to 3"));
    link.Parse(LinkOf(index, QStringLiteral("All videos")), Db->Templates.GetFolder() + QStringLiteral("index.xsl"),
               true, false);
    EXPECT_EQ(Videos(link).size(), 4);
    ASSERT_EQ(link.SortOrder().Fields.Count(), 1);
    EXPECT_EQ(link.SortOrder().Fields.Items(0)->Field, QStringLiteral("Title"));

    const QString record =
        Page(QStringLiteral("record.xsl"), [](TXMLBuilder &b) { b.WriteRecordXML(exmPane, QStringLiteral("Video"), 2); });
    link.Parse(LinkOf(record, QStringLiteral("1985")), Db->Templates.GetFolder() + QStringLiteral("record.xsl"), true,
               false);
    EXPECT_EQ(Videos(link), QStringList({QStringLiteral("2")}));
    EXPECT_EQ(link.XSLParamValues().Item(0)->Value(), QStringLiteral("Made in 1985"));
    link.Parse(LinkOf(record, QStringLiteral("Home")), Db->Templates.GetFolder() + QStringLiteral("record.xsl"), true,
               false);
    EXPECT_EQ(link.TemplateType(), ttyIndex);
}

} // namespace
