// The XML document reader: parsing (entities within the entity policy of
// XmlEntityGuard.h, no external ones) and every search and text operation
// on the tree; and the record reader over the same bytes as a file, given
// to its parsing thread a few bytes at a time.
#include "FuzzSupport.h"

#include "platform/ole/Exception.h"
#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

void ReadRecords(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.xml"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return;
    file.close();
    // The first byte picks the chunk and the search; the document is all of it.
    const int chunk = size ? 1 + data[0] % 61 : 1;
    const bool rootChildren = size && (data[0] & 0x40);
    TXmlRecordReader reader(chunk);
    try {
        reader.Open(path, rootChildren ? QStringLiteral("dvd") : QStringLiteral("movie"), rootChildren);
        for (TXmlNode record = reader.Next(); !record.IsNull(); record = reader.Next())
            Walk(record, 0);
    } catch (const Exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReadRecords(data, size);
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
