#include "platform/ole/Exception.h"
#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

namespace {

QStringList Names(const TXmlNodeList &list, const QString &attr)
{
    QStringList out;
    for (const TXmlNode &n : list)
        out << n.ReadAttributeString(attr);
    return out;
}

} // namespace

TEST(NativeXml, SearchesIgnoreCaseAndKeepDocumentOrder)
{
    TNativeXml xml;
    xml.LoadFromBuffer(QByteArrayLiteral(
        "<Collection><DVD id='1'><Title> Alien </Title><Genres><genre id='g1'>Horror</genre>"
        "<GENRE id='g2'><genre id='g3'/></GENRE></Genres></DVD><dvd id='2'><title>Heat</title></dvd></Collection>"));
    const TXmlNode root = xml.Root();
    TXmlNodeList list;
    root.NodesByName(QStringLiteral("dvd"), list);
    EXPECT_EQ(Names(list, QStringLiteral("ID")), QStringList({"1", "2"}));
    EXPECT_EQ(list[0].ReadString(QStringLiteral("TITLE")), QStringLiteral("Alien"));
    EXPECT_EQ(list[0].ReadString(QStringLiteral("Missing")), QString());
    root.FindNodes(QStringLiteral("Genre"), list);
    EXPECT_EQ(Names(list, QStringLiteral("id")), QStringList({"g1", "g2", "g3"}));  // parents before children
    EXPECT_EQ(root.FindNode(QStringLiteral("genre")).ValueAsString(), QStringLiteral("Horror"));
    EXPECT_TRUE(root.FindNode(QStringLiteral("nothing")).IsNull());
    // Only the direct children count for NodesByName.
    root.NodesByName(QStringLiteral("title"), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(NativeXml, SubtreeIndexAnswersAsTheNodeDoes)
{
    // Every name asked of the index and of the node itself: same nodes,
    // same order, same first child; names differing in ASCII case match,
    // others (non-ASCII letters) only as they are written.
    const QByteArray longName(80, 'n');
    TNativeXml xml;
    xml.LoadFromBuffer("<root><movie><Title>T1</Title><x><title id='deep'>T2</title></x><title>T3</title>"
                       "<Genre id='g1'><genre id='g2'>In</genre></Genre><sub><genre id='g3'/></sub>"
                       "<\xc3\x84rger id='u1'/><\xc3\xa4rger id='u2'/><" + longName + " id='l1'>L</" + longName +
                       "><x><" + longName.toUpper() + " id='l2'/></x></movie></root>");
    const TXmlNode movie = xml.Root().FindNode(QStringLiteral("movie"));
    const TXmlSubtreeIndex index(movie);
    const QStringList names = {"title", "TITLE", "genre", "x", "sub", "\u00c4rger", "\u00e4rger",
                               QString::fromLatin1(longName), QString::fromLatin1(longName.toUpper()),
                               "movie", "missing", "root"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        TXmlNodeList byNode, byIndex;
        movie.FindNodes(name, byNode);
        index.FindNodes(name.toUtf8(), byIndex);
        EXPECT_EQ(byIndex, byNode);
        EXPECT_EQ(index.FindNode(name.toUtf8()), movie.FindNode(name));
        EXPECT_EQ(index.ReadString(name.toUtf8()), movie.ReadString(name));
    }
    EXPECT_EQ(index.ReadString("title"), QStringLiteral("T1"));
    TXmlNodeList list;
    index.FindNodes("GENRE", list);
    EXPECT_EQ(Names(list, QStringLiteral("id")), QStringList({"g1", "g2", "g3"}));
    index.FindNodes(longName, list);
    EXPECT_EQ(Names(list, QStringLiteral("id")), QStringList({"l1", "l2"}));
    EXPECT_TRUE(TXmlSubtreeIndex(TXmlNode()).FindNode("title").IsNull());
}

TEST(NativeXml, DeclaredEncodingAndEntities)
{
    TNativeXml xml;
    xml.LoadFromBuffer(QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a><b>Caf\xE9 \x80 &amp; &lt;i&gt;</b></a>"));
    EXPECT_EQ(xml.Root().ReadString(QStringLiteral("b")), QStringLiteral("Café € & <i>"));
    EXPECT_EQ(xml.Root().FindNode(QStringLiteral("b")).ValueAsUtf8(), QByteArray("Caf\xC3\xA9 \xE2\x82\xAC & <i>"));
}

TEST(NativeXml, BadInputRaisesAndLoadsNothingExternal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TOP SECRET");
    }
    TNativeXml xml;
    xml.LoadFromBuffer(QStringLiteral("<!DOCTYPE a [<!ENTITY x SYSTEM \"file://%1\">]><a><b>&x;</b></a>").arg(secret).toUtf8());
    EXPECT_FALSE(xml.Root().ReadString(QStringLiteral("b")).contains(QStringLiteral("SECRET")));

    const QByteArray bad[] = {QByteArray(), QByteArray("not xml at all"), QByteArray("<a><b></a>"),
                              QByteArray("<a>\x00\x01</a>", 9), QByteArray("<a><b>truncated")};
    for (const QByteArray &b : bad) {
        EXPECT_THROW(xml.LoadFromBuffer(b), Exception) << b.constData();
        EXPECT_TRUE(xml.IsEmpty());
    }
    try {
        xml.LoadFromFile(dir.filePath(QStringLiteral("missing.xml")));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("missing.xml")));
    }
}

namespace {

QByteArray Repeat(const QByteArray &b, int n) { return b.repeated(n); }

// Documents made to hurt through their entities, each with a part of the
// cause its refusal names. Every one is refused before the parser
// substitutes an entity, whole or streamed.
struct THostileEntities {
    const char *what;
    QByteArray document;
    const char *cause;
};

std::vector<THostileEntities> HostileEntityDocuments()
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n";
    // Nested: ten levels of ten references (10^10 characters).
    QByteArray nested = head + "<!ENTITY e0 \"xxxxxxxxxx\">\n";
    for (int i = 1; i < 10; ++i)
        nested += "<!ENTITY e" + QByteArray::number(i) + " \"" + Repeat("&e" + QByteArray::number(i - 1) + ";", 10) + "\">\n";
    nested += "]>\n<a><r><t>&e9;</t></r></a>";
    // Flat: one 50,000-character entity referenced 50,000 times (2.5 GB).
    const QByteArray flat = head + "<!ENTITY e \"" + QByteArray(50000, 'x') + "\">\n]>\n<a><r><t>" +
                            Repeat("&e;", 50000) + "</t></r></a>";
    // Shallow: entities within any per-entity limit, each referenced a few
    // hundred times in an 8 KB file (1.2 GB, libxml2 2.9.14 lets it pass).
    const QByteArray shallowDecl = head + "<!ENTITY a \"" + QByteArray(1000, 'x') + "\">\n<!ENTITY b \"" +
                                   Repeat("&a;", 1000) + "\">\n]>\n<a>";
    QByteArray shallow = shallowDecl, inAttribute = shallowDecl;
    for (int i = 0; i < 3; ++i) {
        shallow += "<r id='" + QByteArray::number(i) + "'><t>" + Repeat("&b;", 400) + "</t></r>";
        inAttribute += "<r id='" + QByteArray::number(i) + "' t='" + Repeat("&b;", 400) + "'/>";
    }
    shallow += "</a>";
    inAttribute += "</a>";
    // The same, written in UTF-16.
    const QString wide = QString::fromLatin1(shallow).replace(QStringLiteral("<?xml version=\"1.0\"?>"),
                                                               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
    const QByteArray utf16 = QByteArray("\xFF\xFE") +
                             QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    // An entity whose name the file writes in its own 8-bit encoding.
    const QByteArray latin = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!DOCTYPE a [\n<!ENTITY \xE9 \"" +
                             QByteArray(1000, 'x') + "\">\n]>\n<a><r><t>" + Repeat("&\xE9;", 5000) + "</t></r></a>";
    // Empty entities: nothing to expand, yet the parser works for every
    // reference (10^8 of them).
    const QByteArray empty = head + "<!ENTITY e \"\">\n<!ENTITY x \"" + Repeat("&e;", 100000) +
                             "\">\n]>\n<a><r><t>" + Repeat("&x;", 1000) + "</t></r></a>";
    // The document element's own attributes, read before its start.
    const QByteArray onRoot = shallowDecl.chopped(3) + "<a t='" + Repeat("&b;", 400) + "'><r/></a>";
    QByteArray deep = head + "<!ENTITY d0 \"x\">\n";
    for (int i = 1; i <= 45; ++i)
        deep += "<!ENTITY d" + QByteArray::number(i) + " \"&d" + QByteArray::number(i - 1) + ";\">\n";
    deep += "]>\n<a><r><t>&d45;</t></r></a>";
    return {
        {"nested", nested, "entity amplification"},
        {"flat", flat, "entity amplification"},
        {"shallow", shallow, "entity amplification"},
        {"in an attribute", inAttribute, "entity amplification"},
        {"utf-16", utf16, "entity amplification"},
        {"8-bit name", latin, "entity amplification"},
        {"empty entities", empty, "entity amplification"},
        {"on the document element", onRoot, "entity amplification"},
        {"loop", head + "<!ENTITY a \"x&b;\">\n<!ENTITY b \"&a;x\">\n]>\n<a><r><t>&a;</t></r></a>",
         "entity reference loop"},
        {"nesting", deep, "nested more than 40 deep"},
        {"parameter entity",
         head + "<!ENTITY % p \"<!ENTITY x '" + QByteArray(1000, 'x') + "'>\">\n" + Repeat("%p;", 1000) +
             "\n]>\n<a><r><t>&x;</t></r></a>",
         "parameter entity \"p\""},
    };
}

} // namespace

// Entities that would amplify are refused before the parse substitutes any,
// with a message naming the document and the cause; an ordinary internal
// entity is substituted.
TEST(NativeXml, EntityAmplificationIsRefusedBeforeParsing)
{
    for (const THostileEntities &h : HostileEntityDocuments()) {
        SCOPED_TRACE(h.what);
        TNativeXml xml;
        try {
            xml.LoadFromBuffer(h.document, QStringLiteral("laughs.xml"));
            ADD_FAILURE() << "parsed " << xml.Root().FindNode(QStringLiteral("t")).ValueAsString().size() << " characters";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(h.cause))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"laughs.xml\" is refused"))) << e.Message().toStdString();
        }
        EXPECT_TRUE(xml.IsEmpty());
    }
    const QByteArray head = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n";
    TNativeXml xml;
    xml.LoadFromBuffer(head + "<!ENTITY c \"caf&#233;\">\n<!ENTITY n \"&#160;\">\n]>\n<a><b t='&c;'>&c; &c;</b></a>");
    EXPECT_EQ(xml.Root().ReadString(QStringLiteral("b")), QStringLiteral("café café"));
    EXPECT_EQ(xml.Root().FindNode(QStringLiteral("b")).ReadAttributeString(QStringLiteral("t")), QStringLiteral("café"));
    // Many small references stay well within the bound.
    xml.LoadFromBuffer(head + "<!ENTITY n \"&#160;\">\n]>\n<a><b>" + Repeat("&n;", 100000) + "</b></a>");
    EXPECT_EQ(xml.Root().ReadString(QStringLiteral("b")), QString(100000, QChar(0xA0)));
}

// Only a regular file is read: a FIFO or a device never blocks or floods.
TEST(NativeXml, OnlyRegularFilesAreLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("export.xml"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        TNativeXml xml;
        try {
            xml.LoadFromFile(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
    }
}

namespace {

QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << name;
    return path;
}

// The ids of every record the reader gives, or the message it raised.
QString ReadIds(const QString &path, const QString &record, bool rootChildren,
                int chunk = TXmlRecordReader::DefaultChunkBytes)
{
    TXmlRecordReader reader(chunk);
    QStringList ids;
    try {
        reader.Open(path, record, rootChildren);
        ids << reader.RootName();
        for (TXmlNode n = reader.Next(); !n.IsNull(); n = reader.Next())
            ids << n.ReadAttributeString(QStringLiteral("id")) + QLatin1Char('=') + n.ReadString(QStringLiteral("t"));
    } catch (const Exception &e) {
        ids << QStringLiteral("error: ") + e.Message();
    }
    return ids.join(QLatin1Char(' '));
}

} // namespace

// Records one by one, each a small tree read like a loaded document's
// nodes; the parser's settings are the loaded document's.
TEST(XmlRecordReader, RecordsInDocumentOrderWithTheDocumentsSafety)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = WriteFile(dir, "secret.txt", "TOP SECRET");
    const QString doc = WriteFile(dir, "doc.xml", QByteArray(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!DOCTYPE Collection [<!ENTITY c \"caf&#233;\">"
        "<!ENTITY e \"<dvd id='e'><t>from &c;</t></dvd>\"><!ENTITY x SYSTEM \"file://") + QFile::encodeName(secret) + "\">]>\n"
        "<Collection><DVD id='1'><t>Caf\xE9 &c; &x;</t></DVD>&e;<list><dvd id='2'><t>deep</t>&e;<dvd id='3'/></dvd>&e;</list>"
        "<Dvd id='4'><t> Heat </t></Dvd>&e;</Collection>");
    // The file given to the parser in one piece and a few bytes at a time
    // (parsed on the reader's thread while records are read).
    for (int chunk : {TXmlRecordReader::DefaultChunkBytes, 3}) {
        SCOPED_TRACE(chunk);
        // A record an entity reference brings in stands where the reference does.
        EXPECT_EQ(ReadIds(doc, QStringLiteral("dvd"), true, chunk),
                  QStringLiteral("Collection 1=Café café e=from café 4=Heat e=from café"));
        // At any depth, the records inside one found are not searched.
        EXPECT_EQ(ReadIds(doc, QStringLiteral("DVD"), false, chunk),
                  QStringLiteral("Collection 1=Café café e=from café 2=deep e=from café 4=Heat e=from café"));
    }

    // A fault is raised when the reader reaches it (after the records
    // before it, in a large file), with the line and the file; nothing
    // before the root is a document.
    QByteArray long_ = "<a>\n";
    for (int i = 0; i < 2000; ++i)
        long_ += "<r id='" + QByteArray::number(i) + "'><t>a record long enough to fill the parser's buffers</t></r>\n";
    const QString broken = WriteFile(dir, "broken.xml", long_ + "<r id='x'></x>\n</a>");
    for (int chunk : {TXmlRecordReader::DefaultChunkBytes, 3}) {
        const QString ids = ReadIds(broken, QStringLiteral("r"), true, chunk);
        EXPECT_TRUE(ids.startsWith(QStringLiteral("a 0=a record long enough"))) << ids.left(100).toStdString();
        EXPECT_TRUE(ids.contains(QStringLiteral(" 1999=a record long enough"))) << ids.right(300).toStdString();
        EXPECT_TRUE(ids.contains(QStringLiteral("error: XML error at line 2002"))) << ids.right(200).toStdString();
        EXPECT_TRUE(ids.endsWith(QStringLiteral("(") + broken + QLatin1Char(')'))) << ids.right(200).toStdString();
    }
    // Closed part-way, while the rest is parsed ahead: nothing more given.
    {
        TXmlRecordReader reader;
        reader.Open(broken, QStringLiteral("r"), true);
        EXPECT_EQ(reader.Next().ReadAttributeString(QStringLiteral("id")), QStringLiteral("0"));
        EXPECT_EQ(reader.Next().ReadAttributeString(QStringLiteral("id")), QStringLiteral("1"));
        reader.Close();
        EXPECT_TRUE(reader.Next().IsNull());
    }
    for (const char *bad : {"", "not xml at all"}) {
        const QString path = WriteFile(dir, "bad.xml", bad);
        EXPECT_TRUE(ReadIds(path, QStringLiteral("r"), true).startsWith(QStringLiteral("error: "))) << bad;
    }

    // Entities that would amplify are refused when the file is opened,
    // before its first record is read.
    for (const THostileEntities &h : HostileEntityDocuments()) {
        SCOPED_TRACE(h.what);
        const QString path = WriteFile(dir, "laughs.xml", h.document);
        const QString laughs = ReadIds(path, QStringLiteral("r"), true);
        EXPECT_TRUE(laughs.startsWith(QStringLiteral("error: "))) << laughs.left(200).toStdString();
        EXPECT_TRUE(laughs.contains(QString::fromLatin1(h.cause))) << laughs.left(200).toStdString();
        EXPECT_TRUE(laughs.contains(path)) << laughs.left(200).toStdString();
    }

    // Only regular files.
    const QString fifo = dir.filePath(QStringLiteral("export.xml"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    for (const QString &path : {fifo, dir.path(), dir.filePath(QStringLiteral("missing.xml"))}) {
        const QString r = ReadIds(path, QStringLiteral("r"), true);
        EXPECT_TRUE(r.startsWith(QStringLiteral("error: ")) && r.contains(path)) << r.toStdString();
    }
}

TEST(NativeXml, BuildsAReadableDocumentFromAnyText)
{
    TNativeXml xml;
    EXPECT_TRUE(xml.SaveToBuffer(true).isEmpty());
    xml.New();
    xml.AddProcessingInstruction(QStringLiteral("data"), QStringLiteral("type=list ?> <evil/>"));
    TXmlNode root = xml.SetRoot(QStringLiteral("list"));
    xml.AddProcessingInstruction(QStringLiteral("second"), QStringLiteral("x"));
    TXmlNode rec = root.NodeNew(QStringLiteral("video"));
    rec.SetAttribute(QStringLiteral("id"), QStringLiteral("7\" <&>"));
    rec.NodeNewText(QStringLiteral("title"), QStringLiteral("Zoë <&> \x01\x1F ok \U0001F600"));
    EXPECT_THROW(rec.NodeNew(QStringLiteral("1st")), Exception);
    EXPECT_THROW(rec.SetAttribute(QStringLiteral("a b"), QString()), Exception);
    EXPECT_THROW(xml.AddProcessingInstruction(QStringLiteral("XML"), QString()), Exception);

    const QByteArray text = xml.SaveToBuffer(true);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?data type=list ? > <evil/>?>\n"
                                "<?second x?>\n<list>\n  <video"))
        << text.constData();
    TNativeXml back;
    back.LoadFromBuffer(text);
    const TXmlNode video = back.Root().FindNode(QStringLiteral("video"));
    EXPECT_EQ(video.ReadAttributeString(QStringLiteral("id")), QStringLiteral("7\" <&>"));
    EXPECT_EQ(video.ReadString(QStringLiteral("title")), QStringLiteral("Zoë <&>  ok \U0001F600"));
}
