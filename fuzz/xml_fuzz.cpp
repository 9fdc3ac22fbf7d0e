// The XML document reader: parsing (entities within the entity policy of
// XmlEntityGuard.h, no external ones) and every search and text operation
// on the tree.
#include "FuzzSupport.h"

#include "platform/ole/Exception.h"
#include "platform/xml/NativeXml.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
