#include "browse/pages/OrbXSL.h"
#include "browse/pages/XSLParamValues.h"
#include "platform/ole/Exception.h"
#include "support/HostileXml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

#include <sys/resource.h>

namespace {

// A templates folder with its page XML beside it, outside the folder (as
// the browser's temporary files are), and a secret file next to both.
class Transform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        Templates = Root.filePath(QStringLiteral("My Templates"));
        ASSERT_TRUE(QDir().mkpath(Templates));
        Xml = Root.filePath(QStringLiteral("page.xml"));
        Secret = Root.filePath(QStringLiteral("secret.txt"));
        Out = Root.filePath(QStringLiteral("out/page.html"));
        Write(Xml, "<?xml version=\"1.0\"?><page><title>Caf\xC3\xA9</title></page>");
        Write(Secret, "TOP SECRET");
    }

    static void Write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A template in the templates folder whose body (inside xsl:stylesheet)
    // is given.
    QString Template(const QByteArray &body, const QByteArray &prolog = {}, const QString &name = "t.xsl")
    {
        const QString path = Templates + QLatin1Char('/') + name;
        Write(path, prolog +
                        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
                        " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">" +
                        body + "</xsl:stylesheet>");
        return path;
    }

    // The message of the failing transformation.
    QString Failure(const QString &stylesheet, const TXSLParamValues *params = nullptr,
                    const TXSLTLimits &limits = TXSLTLimits())
    {
        try {
            TransformXML(stylesheet, Xml, params, Out, Templates, limits);
        } catch (const Exception &e) {
            return e.Message();
        }
        ADD_FAILURE() << "the transformation did not fail";
        return QString();
    }

    QTemporaryDir Root;
    QString Templates, Xml, Secret, Out;
};

TEST_F(Transform, PassesEveryParameterAsItsOwnString)
{
    const QString t = Template("<xsl:output method=\"text\"/>"
                               "<xsl:param name=\"a\"/><xsl:param name=\"b\"/><xsl:param name=\"c\"/>"
                               "<xsl:param name=\"p20\"/>"
                               "<xsl:template match=\"/\"><xsl:value-of select=\"concat($a,'|',$b,'|',$c,'|',$p20)\"/>"
                               "</xsl:template>");
    TXSLParamValues params;
    params.Add(QStringLiteral("a"), QStringLiteral("it's"));
    params.Add(QStringLiteral("b"), QStringLiteral("say \"hi\" it's"));
    params.Add(QStringLiteral("c"), QStringLiteral("ann@example.org, Zoë & 1+1"));
    for (int i = 4; i <= 20; ++i)
        params.Add(QStringLiteral("p%1").arg(i), QStringLiteral("v%1").arg(i));
    TransformXML(t, Xml, &params, Out, Templates);
    EXPECT_EQ(Read(Out), QStringLiteral("\uFEFFit's|say \"hi\" it's|ann@example.org, Zoë & 1+1|v20").toUtf8());
}

TEST_F(Transform, WritesUtf8WhateverTheTemplateAsksFor)
{
    const QString t = Template(
        "<xsl:output method=\"html\" encoding=\"ISO-8859-1\"/>"
        "<xsl:template match=\"/\"><html><head><title><xsl:value-of select=\"page/title\"/></title></head>"
        "<body>\xE9t\xE9</body></html></xsl:template>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    TransformXML(t, Xml, nullptr, Out, Templates);
    const QByteArray html = Read(Out);
    EXPECT_TRUE(html.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(html.contains("<title>Caf\xC3\xA9</title>")) << html.constData();
    EXPECT_TRUE(html.contains("\xC3\xA9t\xC3\xA9")) << html.constData();
    EXPECT_TRUE(html.contains("charset=UTF-8")) << html.constData();
}

TEST_F(Transform, AnyMessageFailsTheCall)
{
    const QString t = Template("<xsl:template match=\"/\"><p>made</p>"
                               "<xsl:message>Missing &lt;title&gt; in <xsl:value-of select=\"page/title\"/>"
                               "</xsl:message></xsl:template>");
    const QString msg = Failure(t);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Could not apply stylesheet: ") + t + QStringLiteral("\r\n\r\n")))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("Missing <title> in Café"))) << msg.toStdString();
    EXPECT_FALSE(QFile::exists(Out));
}

TEST_F(Transform, ErrorLinesNameThePathNotItsUrl)
{
    const QString t = Template("<xsl:template match=\"/\"><p></b></xsl:template>", {}, QStringLiteral("bäd.xsl"));
    const QString msg = Failure(t);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Could not parse template: ") + t + QStringLiteral("\r\n\r\n")))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains(t + QStringLiteral(":1: parser error"))) << msg.toStdString();
    EXPECT_FALSE(msg.contains(QStringLiteral("file:"))) << msg.toStdString();
    EXPECT_FALSE(msg.contains(QStringLiteral("%"))) << msg.toStdString();

    Write(Xml, "<page><unclosed></page>");
    const QString xmlMsg = Failure(Template("<xsl:template match=\"/\"/>"));
    EXPECT_TRUE(xmlMsg.startsWith(QStringLiteral("Could not parse xml file\r\n\r\n") + Xml + QStringLiteral(":1:")))
        << xmlMsg.toStdString();
}

TEST(XSLTErrorLine, FileUrlsBecomePaths)
{
    struct Case {
        const char *line, *collected;
    } cases[] = {
        {"file:///C:/My%20Templates/a.xsl:3: parser error", "C:\\My Templates\\a.xsl:3: parser error"},
        {"file:///home/ann/My%20Templates/b%C3%A4d.xsl:1: parser error\r\n",
         "/home/ann/My Templates/b\xC3\xA4" "d.xsl:1: parser error"},
        {"Entity 'x' not defined\n\n", "Entity 'x' not defined"},
        {"element a/b: 100%20 done", "element a/b: 100  done"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CleanXSLTErrorLine(QString::fromUtf8(c.line)).toStdString(), c.collected) << c.line;
}

// What a template may not do: each case must fail without the secret
// reaching the output and without writing anything.
TEST_F(Transform, RefusesReadingAndWritingOutsideItsPlace)
{
    const QByteArray secretUrl = QUrl::fromLocalFile(Secret).toEncoded();
    Write(Root.filePath(QStringLiteral("outside.xsl")),
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template match=\"/\">OUTSIDE</xsl:template></xsl:stylesheet>");
    const QString written = Root.filePath(QStringLiteral("written.txt"));
    const QString dtd = Root.filePath(QStringLiteral("evil.dtd"));
    Write(dtd, "<!ENTITY s \"TOP SECRET\">");
    const QByteArray dtdUrl = QUrl::fromLocalFile(dtd).toEncoded();
    // Entities that would amplify: the template's own, and those of a file
    // document() reads inside the templates folder.
    QByteArray laughs = "<!DOCTYPE %1 [<!ENTITY a \"" + QByteArray(1000, 'x') + "\"><!ENTITY b \"" +
                        QByteArray("&a;").repeated(1000) + "\">]>";
    Write(Templates + QStringLiteral("/labels.xml"),
          QByteArray(laughs).replace("%1", "labels") + "<labels><title>" + QByteArray("&b;").repeated(400) +
              "</title></labels>");
    struct Case {
        const char *what;
        QByteArray prolog, body;
        const char *expect;  // the message begins with it
        const char *mentions = nullptr;
    } cases[] = {
        {"external entity", "<!DOCTYPE xsl:stylesheet [<!ENTITY s SYSTEM \"" + secretUrl + "\">]>",
         "<xsl:template match=\"/\"><p>&s;</p></xsl:template>", "Could not parse template: "},
        {"external DTD", "<!DOCTYPE xsl:stylesheet SYSTEM \"" + dtdUrl + "\">",
         "<xsl:template match=\"/\"><p>&s;</p></xsl:template>", "Could not parse template: "},
        {"document() outside", {}, "<xsl:template match=\"/\"><p><xsl:value-of select=\"document('" + secretUrl +
                                       "')\"/></p></xsl:template>", "Could not apply stylesheet: "},
        {"document() over the network", {},
         "<xsl:template match=\"/\"><p><xsl:value-of select=\"document('http://127.0.0.1:9/x.xml')\"/></p>"
         "</xsl:template>", "Could not apply stylesheet: "},
        {"include above the folder", {}, "<xsl:include href=\"../outside.xsl\"/>", "Could not parse template: "},
        {"exsl:document", {},
         "<xsl:template match=\"/\"><exsl:document href=\"" + QUrl::fromLocalFile(written).toEncoded() +
             "\" method=\"text\">pwned</exsl:document><p>x</p></xsl:template>", "Could not apply stylesheet: "},
        {"entity amplification", QByteArray(laughs).replace("%1", "xsl:stylesheet"),
         "<xsl:template match=\"/\"><p>" + QByteArray("&b;").repeated(400) + "</p></xsl:template>",
         "Could not parse template: ", "entity amplification"},
        {"entity amplification through document()", {},
         "<xsl:template match=\"/\"><p><xsl:value-of select=\"document('labels.xml')/labels/title\"/></p>"
         "</xsl:template>", "Could not apply stylesheet: ", "labels.xml\" is refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Out);
        const QString t = Template(c.body, c.prolog);
        QString msg;
        try {
            TransformXML(t, Xml, nullptr, Out, Templates);
        } catch (const Exception &e) {
            msg = e.Message();
        }
        EXPECT_TRUE(msg.startsWith(QLatin1String(c.expect))) << msg.toStdString();
        if (c.mentions) {
            EXPECT_TRUE(msg.contains(QString::fromUtf8(c.mentions))) << msg.toStdString();
        }
        EXPECT_FALSE(msg.contains(QStringLiteral("TOP SECRET"))) << msg.toStdString();
        EXPECT_FALSE(Read(Out).contains("TOP SECRET"));
        EXPECT_FALSE(Read(Out).contains("OUTSIDE"));
        EXPECT_FALSE(QFile::exists(written));
    }
}

// The page's XML and the files document() reads obey the same entity
// policy as every document, in whatever encoding they are written.
TEST_F(Transform, PageDataWhoseEntitiesAmplifyIsRefused)
{
    const QString t = Template("<xsl:output method=\"text\"/><xsl:template match=\"/\">"
                               "<xsl:value-of select=\"a/r[2]/t\"/>|"
                               "<xsl:value-of select=\"document('labels.xml')/a/r[3]/@t\"/></xsl:template>");
    const QString labels = Templates + QStringLiteral("/labels.xml");
    const QString cafe = QStringLiteral("caf\u00E9");
    std::vector<vektest::TXmlEncoding> encodings = vektest::OtherXmlEncodings();
    encodings.push_back({"UTF-8", false, false});
    for (const vektest::TXmlEncoding &e : encodings) {
        SCOPED_TRACE(e.What().toStdString());
        const QByteArray benign = vektest::XmlInEncoding(e, vektest::EntityBenignBody(e.nonAsciiNames));
        const QByteArray bomb = vektest::XmlInEncoding(e, vektest::EntityBombBody(e.nonAsciiNames));
        Write(Xml, benign);
        Write(labels, benign);
        TransformXML(t, Xml, nullptr, Out, Templates);
        EXPECT_EQ(Read(Out), QStringLiteral("\uFEFF%1 %1|%1").arg(cafe).toUtf8());

        QFile::remove(Out);
        Write(Xml, bomb);
        QString msg = Failure(t);
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Could not parse xml file"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("page.xml\" is refused"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("(entity amplification)"))) << msg.toStdString();

        Write(Xml, benign);
        Write(labels, bomb);
        msg = Failure(t);
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Could not apply stylesheet: "))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("labels.xml\" is refused"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("(entity amplification)"))) << msg.toStdString();
        EXPECT_FALSE(QFile::exists(Out));
    }
}

// A template that would run without end, fill the memory or write a page
// without end meets a bound of the transformation: the call fails with the
// bound met, and the calling process's own memory does not grow.
TEST_F(Transform, IsBoundInTimeMemoryRecursionAndPageSize)
{
    // n levels of a template calling itself twice: 2^60 calls.
    const QByteArray twice =
        "<xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
        "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "<xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "</xsl:if></xsl:template>"
        "<xsl:template match=\"/\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" select=\"60\"/>"
        "</xsl:call-template></xsl:template>";
    // A text doubled 40 times (a terabyte).
    const QByteArray doubled =
        "<xsl:template name=\"d\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
        "<xsl:when test=\"$n = 0\"><xsl:value-of select=\"string-length($s)\"/></xsl:when><xsl:otherwise>"
        "<xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"concat($s, $s)\"/>"
        "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:otherwise></xsl:choose>"
        "</xsl:template>"
        "<xsl:template match=\"/\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"'xx'\"/>"
        "<xsl:with-param name=\"n\" select=\"40\"/></xsl:call-template></xsl:template>";
    const QByteArray endless =
        "<xsl:template name=\"e\"><xsl:param name=\"n\"/><xsl:choose><xsl:when test=\"$n &gt; 0\">"
        "<xsl:call-template name=\"e\"><xsl:with-param name=\"n\" select=\"$n + 1\"/></xsl:call-template>"
        "</xsl:when></xsl:choose></xsl:template>"
        "<xsl:template match=\"/\"><xsl:call-template name=\"e\"><xsl:with-param name=\"n\" select=\"1\"/>"
        "</xsl:call-template></xsl:template>";
    // A text doubled to 256 kB, then written into the page at every level of
    // a recursion without end: the stack grows while the memory runs out.
    const QByteArray deepPage =
        "<xsl:template name=\"q\"><xsl:param name=\"s\"/><xsl:choose>"
        "<xsl:when test=\"string-length($s) &lt; 262144\"><xsl:call-template name=\"q\">"
        "<xsl:with-param name=\"s\" select=\"concat($s, $s)\"/></xsl:call-template></xsl:when>"
        "<xsl:otherwise><xsl:value-of select=\"$s\"/><xsl:call-template name=\"q\">"
        "<xsl:with-param name=\"s\" select=\"$s\"/></xsl:call-template></xsl:otherwise></xsl:choose>"
        "</xsl:template><xsl:template match=\"/\"><p><xsl:call-template name=\"q\">"
        "<xsl:with-param name=\"s\" select=\"'xx'\"/></xsl:call-template></p></xsl:template>";
    // A megabyte (a text doubled 19 times) written n times into the page.
    auto pages = [](const char *n) {
        return "<xsl:template name=\"p\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
               "<xsl:when test=\"string-length($s) &lt; 1000000\"><xsl:call-template name=\"p\">"
               "<xsl:with-param name=\"s\" select=\"concat($s, $s)\"/><xsl:with-param name=\"n\" select=\"$n\"/>"
               "</xsl:call-template></xsl:when><xsl:when test=\"$n &gt; 0\"><xsl:value-of select=\"$s\"/>"
               "<xsl:call-template name=\"p\"><xsl:with-param name=\"s\" select=\"$s\"/>"
               "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:when></xsl:choose>"
               "</xsl:template><xsl:template match=\"/\"><p><xsl:call-template name=\"p\">"
               "<xsl:with-param name=\"s\" select=\"'xx'\"/><xsl:with-param name=\"n\" select=\"" + QByteArray(n) +
               "\"/></xsl:call-template></p></xsl:template>";
    };
    TXSLTLimits limits;
    limits.TimeMs = 2000;
    limits.MemoryBytes = 256u << 20;
    limits.MaxPageBytes = 1 << 20;
    struct Case {
        const char *what;
        QByteArray body;
        const char *mentions;
    } cases[] = {
        {"recursion twice per level", twice, "The transformation takes longer than 2000 ms."},
        {"a text doubled", doubled, "The transformation needs more than 256 MB of memory."},
        {"a page without end", pages("1000"), "The transformation needs more than 256 MB of memory."},
        {"a page without end, written ever deeper", deepPage,
         "The transformation needs more than 256 MB of memory."},
        {"recursion without end", endless, "infinite template recursion"},
        {"a page too large", pages("2"), "The page would be larger than 1048576 bytes."},
    };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Out);
        const QString t = Template(c.body);
        const QString msg = Failure(t, nullptr, limits);
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Could not apply stylesheet: ") + t + QStringLiteral("\r\n\r\n")))
            << msg.toStdString();
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.mentions))) << msg.toStdString();
        EXPECT_FALSE(QFile::exists(Out));
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
    // Deep recursion short of the bound makes its page.
    const QByteArray deep =
        "<xsl:output method=\"text\"/><xsl:template name=\"t\"><xsl:param name=\"n\"/><xsl:choose>"
        "<xsl:when test=\"$n &gt; 0\"><xsl:call-template name=\"t\"><xsl:with-param name=\"n\" "
        "select=\"$n - 1\"/></xsl:call-template></xsl:when><xsl:otherwise>deep</xsl:otherwise></xsl:choose>"
        "</xsl:template><xsl:template match=\"/\"><xsl:call-template name=\"t\">"
        "<xsl:with-param name=\"n\" select=\"1000\"/></xsl:call-template></xsl:template>";
    TransformXML(Template(deep), Xml, nullptr, Out, Templates);
    EXPECT_EQ(Read(Out), QByteArray("\xEF\xBB\xBF" "deep"));
}

TEST_F(Transform, ReadsInsideTheTemplatesFolder)
{
    Write(Templates + QStringLiteral("/common.xsl"),
          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
          "<xsl:template name=\"brand\">Marquelle</xsl:template></xsl:stylesheet>");
    Write(Templates + QStringLiteral("/labels.xml"), "<labels><title>Name</title></labels>");
    const QString t = Template("<xsl:include href=\"common.xsl\"/><xsl:output method=\"text\"/>"
                               "<xsl:template match=\"/\"><xsl:call-template name=\"brand\"/>:"
                               "<xsl:value-of select=\"document('labels.xml')/labels/title\"/>:"
                               "<xsl:value-of select=\"page/title\"/></xsl:template>");
    TransformXML(t, Xml, nullptr, Out, Templates);
    EXPECT_EQ(Read(Out), QStringLiteral("\uFEFFMarquelle:Name:Café").toUtf8());
}

} // namespace
