// The XML document reader: parsing (entities within the entity policy of
// XmlEntityGuard.h, no external ones) and every search and text operation
// on the tree; and the record reader over the same bytes as a file, given
// to its parsing threads a few bytes at a time, the document parsed whole
// against the records parsed apart.
#include "FuzzSupport.h"

#include "platform/ole/Exception.h"
#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Walk(const TXmlNode &node, int depth)
{
    if (depth > 64)
        return;
    (void)node.Name();
    (void)node.ValueAsString();
    (void)node.ValueAsUtf8();
    (void)node.ReadString(QStringLiteral("title"));
    (void)node.ReadAttributeString(QStringLiteral("id"));
    (void)node.HasAttribute(QStringLiteral("Role"));
    (void)node.FindNode(QStringLiteral("displayname"));
    (void)node.Parent();
    TXmlNodeList list;
    node.NodesByName(QStringLiteral("dvd"), list);
    for (const TXmlNode &child : node.Elements())
        Walk(child, depth + 1);
}

// The records as written out (each walked first), then the fault raised.
QByteArray ReadRecords(const QString &path, int chunk, bool rootChildren, int workers)
{
    TXmlRecordReader reader(chunk, workers);
    QByteArray out;
    try {
        reader.Open(path, rootChildren ? QStringLiteral("dvd") : QStringLiteral("movie"), rootChildren);
        out = reader.RootName().toUtf8();
        for (TXmlNode record = reader.Next(); !record.IsNull(); record = reader.Next()) {
            Walk(record, 0);
            xmlBufferPtr written = xmlBufferCreate();
            if (!written)
                continue;
            xmlNodeDump(written, record.Handle()->doc, record.Handle(), 0, 0);
            out += '\n' + QByteArray(reinterpret_cast<const char *>(xmlBufferContent(written)), xmlBufferLength(written));
            xmlBufferFree(written);
        }
    } catch (const Exception &e) {
        out += "\nerror: " + e.Message().toUtf8();
    }
    return out;
}

// The record reader over the bytes as a file: the document parsed whole on
// one thread and the records parsed apart read the same.
void CompareRecordReadings(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.xml"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return;
    file.close();
    // The first byte picks the part size and the search; the document is all of it.
    const int chunk = size ? 1 + data[0] % 61 : 1;
    const bool rootChildren = size && (data[0] & 0x40);
    const QByteArray whole = ReadRecords(path, chunk, rootChildren, 0);
    const QByteArray apart = ReadRecords(path, chunk, rootChildren, 2);
    if (whole != apart) {
        std::fprintf(stderr, "the records apart differ:\n--- whole\n%s\n--- apart\n%s\n", whole.constData(),
                     apart.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CompareRecordReadings(data, size);
    TNativeXml xml;
    try {
        xml.LoadFromBuffer(vekfuzz::Bytes(data, size), QStringLiteral("fuzz.xml"));
    } catch (const Exception &) {
        return 0;
    }
    const TXmlNode root = xml.Root();
    TXmlNodeList all;
    root.FindNodes(QStringLiteral("movie"), all);
    Walk(root, 0);
    return 0;
}
