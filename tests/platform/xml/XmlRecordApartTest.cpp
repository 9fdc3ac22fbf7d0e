// Records parsed apart on several threads are the records of the whole
// document's parse: the same trees, line numbers and faults.
#include "platform/ole/Exception.h"
#include "platform/xml/XmlRecordReader.h"
#include "platform/xml/XmlRecordScan.h"
#include "support/RealTestData.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <libxml/tree.h>

#include <gtest/gtest.h>

namespace {

QByteArray Text(const xmlChar *s) { return s ? QByteArray(reinterpret_cast<const char *>(s)) : QByteArray("-"); }

// Everything a reading of the tree could see, line numbers included.
void Dump(const xmlNode *n, int depth, QByteArray &out)
{
    for (; n; n = n->next) {
        // An element's line (a text's is where the parser stood when it
        // passed the text on, which depends on how the file was given to it).
        out += QByteArray(depth, ' ') + QByteArray::number(n->type) + ' ' + Text(n->name);
        if (n->type == XML_ELEMENT_NODE)
            out += " line " + QByteArray::number(xmlGetLineNo(n));
        if (n->type == XML_ELEMENT_NODE) {
            // (A compact text keeps its characters where an element keeps these.)
            if (n->ns)
                out += " ns " + Text(n->ns->prefix) + '=' + Text(n->ns->href);
            for (const xmlNs *d = n->nsDef; d; d = d->next)
                out += " xmlns " + Text(d->prefix) + '=' + Text(d->href);
            for (const xmlAttr *a = n->properties; a; a = a->next) {
                xmlChar *v = xmlNodeGetContent(reinterpret_cast<const xmlNode *>(a));
                out += " @" + (a->ns ? Text(a->ns->prefix) + ':' : QByteArray()) + Text(a->name) + "=[" + Text(v) + ']';
                xmlFree(v);
            }
        } else {
            out += " [" + Text(n->content) + ']';
        }
        out += '\n';
        if (n->type == XML_ELEMENT_NODE)
            Dump(n->children, depth + 1, out);
    }
}

struct TReading {
    QByteArray records;  // the root's name, each record's dump, the fault raised
    bool apart = false;  // the records were parsed apart to the end
};

TReading Read(const QString &path, const QString &record, bool rootChildren, int chunk, int workers)
{
    TReading r;
    TXmlRecordReader reader(chunk, workers);
    try {
        reader.Open(path, record, rootChildren);
        r.records = reader.RootName().toUtf8() + '\n';
        for (TXmlNode n = reader.Next(); !n.IsNull(); n = reader.Next()) {
            EXPECT_EQ(n.Handle()->parent, nullptr);
            Dump(n.Handle(), 0, r.records);
        }
        r.apart = reader.ReadsApart();
    } catch (const Exception &e) {
        r.records += "error: " + e.Message().toUtf8();
    }
    return r;
}

// The first line where two readings differ, both ways; empty when none does.
std::string FirstDifference(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> x = a.split('\n'), y = b.split('\n');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i)
        if (x.value(i) != y.value(i))
            return "line " + std::to_string(i + 1) + ": [" + x.value(i).toStdString() + "] against [" +
                   y.value(i).toStdString() + "]";
    return std::string();
}

// The whole parse's reading against the records apart, given the file in
// one part and a few bytes at a time; returns whether they were apart.
bool ExpectSameReading(const QString &path, const QString &record, bool rootChildren)
{
    bool apart = true;
    for (int chunk : {TXmlRecordReader::DefaultChunkBytes, 7}) {
        const TReading whole = Read(path, record, rootChildren, chunk, 0);
        EXPECT_FALSE(whole.apart);
        for (int workers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "part " << chunk << ", workers " << workers);
            const TReading parts = Read(path, record, rootChildren, chunk, workers);
            EXPECT_EQ(FirstDifference(parts.records, whole.records), "");
            apart = apart && parts.apart;
        }
    }
    return apart;
}

QString WriteFile(const QTemporaryDir &dir, const QByteArray &content, const char *name = "doc.xml")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        ADD_FAILURE() << "cannot write the document";
    return path;
}

// Records written with everything markup may hold: comments, instructions
// and CDATA that hold tags, quoted ">" and "/", references, namespaces of
// their own, empty records, nested ones, CR LF line ends.
QByteArray RichDocument(int records)
{
    QByteArray doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- <movie>not one</movie> -->\n"
                     "<?style href=\"a>b\"?>\n<movieinfo when='7/25 > 1' xml:lang=\"en\">\n"
                     "  <meta><field id=\"a/\" label='x\"y'/>text &amp; more</meta>\n  <list>\n";
    for (int i = 0; i < records; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 5) {
        case 0:
            doc += "    <movie id=\"" + n + "\" note='a > b / c'>\r\n      <title>Caf&#233; &lt;" + n +
                   "&gt;</title>\r\n      <!-- </movie> --><?pi </movie>?>\n      <plot><![CDATA[</movie> & <b>]]>"
                   " tail</plot>\n    </movie>\n";
            break;
        case 1:
            doc += "    <Movie id='" + n + "'/>\n";
            break;
        case 2:
            doc += "    <MOVIE id='" + n + "' xmlns:p=\"urn:p\"><p:cast p:role=\"lead\">x</p:cast>"
                   "<e xmlns=\"urn:e\"><f/></e><movie id='inner'>nested</movie>   </MOVIE>\n";
            break;
        case 3:
            doc += "    <group><movie id='" + n + "'><t>deep " + n + "</t><t/></movie></group>\n";
            break;
        default:
            doc += "    <movie\n      id = \"" + n + "\"\n    >  <t>  spaced  </t>  <u>\xC3\xA9\xE2\x82\xAC</u></movie  >\n";
            break;
        }
    }
    return doc + "  </list>\n  <!-- done --> <after>after</after>\n</movieinfo>\n<!-- end -->\n";
}

} // namespace

TEST(XmlRecordApart, RecordsApartAreTheWholeParsesRecords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // At any depth and as the root's children only (the records in <list>
    // are then none: the root's children are <meta>, <list>, <after>).
    const QString rich = WriteFile(dir, RichDocument(40));
    EXPECT_TRUE(ExpectSameReading(rich, QStringLiteral("movie"), false));
    EXPECT_TRUE(ExpectSameReading(rich, QStringLiteral("list"), true));
    // More records than are read ahead: the reading waits for the parsing
    // and the parsing for the reading.
    EXPECT_TRUE(ExpectSameReading(WriteFile(dir, RichDocument(1500), "many.xml"), QStringLiteral("movie"), false));
    // No declaration: XML 1.0 in UTF-8.
    QByteArray plain = "<a>";
    for (int i = 0; i < 100; ++i)
        plain += "<r id='" + QByteArray::number(i) + "'>\xC3\xA9</r>";
    EXPECT_TRUE(ExpectSameReading(WriteFile(dir, plain + "</a>", "plain.xml"), QStringLiteral("r"), true));
    // No records: the namespaces declared in what were records stand outside.
    EXPECT_FALSE(ExpectSameReading(rich, QStringLiteral("nothing"), false));
    const TReading read = Read(rich, QStringLiteral("movie"), false, TXmlRecordReader::DefaultChunkBytes, 2);
    EXPECT_EQ(read.records.count("\n1 movie line ") + read.records.count("\n1 Movie line ") +
                  read.records.count("\n1 MOVIE line "),
              40)
        << read.records.left(400).toStdString();
}

// What the records apart cannot stand for, or a fault anywhere: the whole
// document's parse reads it, from the start, and raises what it raises
// after the same records.
TEST(XmlRecordApart, DoubtsAreTheWholeParsesToRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray many = "<a>\n";
    for (int i = 0; i < 300; ++i)
        many += "<r id='" + QByteArray::number(i) + "'><t>a record long enough to fill the parser's buffers</t></r>\n";
    QByteArray deep = "<a><r>";
    for (int i = 0; i < 140; ++i)
        deep += "<d>";
    for (int i = 0; i < 140; ++i)
        deep += "</d>";
    deep += "</r></a>";
    struct TCase {
        const char *what;
        QByteArray document;
    } cases[] = {
        {"a fault inside a record", many + "<r id='x'><t></x></r>\n" + many.mid(4) + "</a>"},
        {"a fault between records", many + "<junk a='1' a='2'/>\n" + many.mid(4) + "</a>"},
        {"a record never closed", many + "<r id='x'><t>"},
        {"text after the root", many + "</a>\ntrailing"},
        {"a prefix unbound inside a record", many + "<r><q:t>x</q:t></r>\n</a>"},
        {"a namespace declared outside the records", "<a xmlns:q='urn:q'>" + many.mid(4) + "<r><q:t>x</q:t></r></a>"},
        {"a prefixed element outside the records", "<a><x:list xmlns:x='urn:x'>" + many.mid(4) + "</x:list></a>"},
        {"nested deeper than a split", deep},
        {"a document type", "<!DOCTYPE a [<!ENTITY e 'x'>]>\n" + many + "<r>&e;</r></a>"},
        {"another version", "<?xml version='1.1'?>\n" + many + "</a>"},
        {"another encoding", "<?xml version='1.0' encoding='ISO-8859-1'?>\n" + many + "<r>caf\xE9</r></a>"},
        {"bytes that are not UTF-8", many + "<r>caf\xE9</r></a>"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = WriteFile(dir, c.document);
        EXPECT_FALSE(ExpectSameReading(path, QStringLiteral("r"), false));
    }
}

// The scan alone: where it stops, and what it finds in a document it splits.
TEST(XmlRecordApart, ScanStopsAtWhatItCannotSplit)
{
    struct TCase {
        QByteArray document;
        bool stopped;
        int records;
    } cases[] = {
        {RichDocument(10), false, 10},
        {"<a><!DOCTYPE x><r/></a>", true, 0},
        {"<a><r/><!x></a>", true, 1},
        {"<a><r/><b xmlns='u'><r/></b></a>", true, 1},
        {"<a><r/><b:c><r/></b:c></a>", true, 1},
        {"<a><r>", true, 0},
        {"<a><r x='1' <b></r></a>", true, 0},
        {"<a><r><![CDATA[</r>]]></r><r/></a>", false, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.document.left(60).toStdString());
        for (size_t part : {size_t(1), size_t(4096)}) {
            TXmlRecordScan scan(c.document.startsWith("\xEF") ? "movie" : "r", false, 1 << 20);
            std::string skeleton;
            std::vector<TXmlRecordScan::TRecord> records;
            for (qsizetype at = 0; at <= c.document.size() && !scan.Stopped(); at += qsizetype(part)) {
                const qsizetype n = std::min<qsizetype>(qsizetype(part), c.document.size() - at);
                scan.Feed(c.document.constData() + at, size_t(n), at + n >= c.document.size(), skeleton, records);
                if (at + n >= c.document.size())
                    break;
            }
            EXPECT_EQ(scan.Stopped(), c.stopped);
            EXPECT_EQ(int(records.size()), c.records);
        }
    }
}

// The real exports at hand: the same records either way.
TEST(XmlRecordApart, RealExportsReadAlike)
{
    VEK_REQUIRE_REAL_TESTDATA(QStringLiteral("moviecollector"));
    EXPECT_TRUE(ExpectSameReading(vektest::RealTestDataPath(QStringLiteral("moviecollector/tellico_collectorz_movies.xml")),
                                  QStringLiteral("movie"), false));
    // Windows-1252: read whole.
    EXPECT_FALSE(ExpectSameReading(
        vektest::RealTestDataPath(QStringLiteral("dvdprofiler-v3/royw-dvdprofiler2xbmc_Collection.xml")),
        QStringLiteral("dvd"), true));
}
