// The XML document of the importers and the record browser: a small
// document object over libxml2 with the search operations the importers
// rely on and the building operations of the browser's XML builder.
//
// - Element and attribute names are compared without regard to ASCII case.
// - The file's declared encoding is honoured; texts come back as Unicode.
// - Parsing never touches the network, never loads an external DTD or
//   entity, and never substitutes external entities. Internal entities are
//   substituted while parsing, within the entity policy of XmlEntityGuard.h,
//   checked before the parse: a document whose entities would amplify is
//   refused with a message naming it and the cause.
// - A node's value is the text directly inside it (text and CDATA children,
//   not those of child elements), with leading and trailing XML white space
//   removed.
// - Built documents hold only what XML 1.0 can carry: names are checked
//   (an invalid one raises), characters XML cannot hold are left out of
//   texts, and the document is written as UTF-8.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

class TXmlNode;
using TXmlNodeList = QList<TXmlNode>;

// A light handle on an element of a loaded document; valid while the
// document lives. A default-constructed node is "none".
class TXmlNode
{
public:
    TXmlNode() = default;
    explicit TXmlNode(_xmlNode *node) : FNode(node) {}

    bool IsNull() const { return FNode == nullptr; }
    explicit operator bool() const { return FNode != nullptr; }
    bool operator==(const TXmlNode &o) const { return FNode == o.FNode; }

    QString Name() const;
    // The element's own text, as Unicode and as the UTF-8 bytes of the file.
    QString ValueAsString() const;
    QByteArray ValueAsUtf8() const;

    // Text of the first direct child element of that name; empty when none.
    QString ReadString(const QString &name) const;
    // An attribute's value; empty when absent.
    QString ReadAttributeString(const QString &name) const;
    bool HasAttribute(const QString &name) const;

    // First element of that name in the whole subtree below this node,
    // depth-first in document order; none when absent.
    TXmlNode FindNode(const QString &name) const;
    // The same with the name in UTF-8, ending at a NUL.
    TXmlNode FindNodeUtf8(const char *name) const;
    // Clears list and fills it with every element of that name in the whole
    // subtree below this node, in document order (parents before children).
    void FindNodes(const QString &name, TXmlNodeList &list) const;
    // The same for the direct children only.
    void NodesByName(const QString &name, TXmlNodeList &list) const;
    // All direct child elements.
    TXmlNodeList Elements() const;
    TXmlNode Parent() const;

    // Building: a new last child element, optionally holding a text; an
    // attribute set (replaced when present). Raise Exception for a name
    // that is not a valid XML name.
    TXmlNode NodeNew(const QString &name) const;
    TXmlNode NodeNewText(const QString &name, const QString &value) const;
    void SetAttribute(const QString &name, const QString &value) const;

    _xmlNode *Handle() const { return FNode; }

private:
    _xmlNode *FNode = nullptr;
};

class TNativeXml
{
public:
    TNativeXml();
    ~TNativeXml();
    TNativeXml(const TNativeXml &) = delete;
    TNativeXml &operator=(const TNativeXml &) = delete;

    // Parse a file or a buffer; a missing, unreadable or malformed document
    // raises Exception with a message naming the cause (and the line). Only
    // a regular file of at most MaxXmlFileBytes is read.
    static constexpr qint64 MaxXmlFileBytes = qint64(1) << 30;
    void LoadFromFile(const QString &path);
    void LoadFromBuffer(const QByteArray &data, const QString &nameForMessages = QString());
    void Clear();

    bool IsEmpty() const { return FDoc == nullptr; }
    TXmlNode Root() const;

    // Building: New starts an empty document (no root); SetRoot makes its
    // root element, replacing one already there; processing instructions
    // go before the root, in the order added.
    void New();
    TXmlNode SetRoot(const QString &name);
    void AddProcessingInstruction(const QString &target, const QString &content);
    // The document as UTF-8 with its declaration, indented when readable.
    // An empty document gives nothing.
    QByteArray SaveToBuffer(bool readable) const;

private:
    _xmlDoc *FDoc = nullptr;
};

// The elements of one node's subtree gathered in one walk, by name: answers
// the node's FindNode, FindNodes and ReadString as they would answer, in
// the same document order, without walking the subtree again for each
// name asked. Meant for a record read many times over (an export's movie);
// valid while the subtree is unchanged and its document lives.
class TXmlSubtreeIndex
{
public:
    explicit TXmlSubtreeIndex(const TXmlNode &node);

    // The name in UTF-8.
    TXmlNode FindNode(QByteArrayView name) const;
    void FindNodes(QByteArrayView name, TXmlNodeList &list) const;
    QString ReadString(QByteArrayView name) const;

private:
    // A slot of an open-addressed table: a key and a name's number + 1
    // (0: the slot is free).
    template <class Key>
    struct Slot {
        Key K{};
        uint32_t Number = 0;
    };
    template <class Key>
    static Slot<Key> &Probe(std::vector<Slot<Key>> &table, Key key, size_t hash);
    template <class Key>
    static void Grow(std::vector<Slot<Key>> &table, size_t used, size_t (*hash)(Key));

    // The nodes of that name (in any ASCII case) in document order.
    std::pair<const _xmlNode *const *, const _xmlNode *const *> Named(QByteArrayView name) const;
    uint32_t NumberOf(const unsigned char *name);
    void Gather(_xmlNode *parent);

    _xmlNode *FNode = nullptr;
    std::vector<const unsigned char *> FNames;  // one spelling of each name
    std::vector<Slot<uint32_t>> FByFolded;      // folded hash of a name -> its number
    std::vector<_xmlNode *> FNodes;             // by name, then in document order
    std::vector<uint32_t> FStarts;              // of each name's nodes in FNodes
    // While gathering: each element with its name's number, and the
    // addresses of the names met (a parser keeps one copy of each name).
    std::vector<std::pair<uint32_t, _xmlNode *>> FFound;
    std::vector<Slot<const unsigned char *>> FByAddress;
    size_t FAddresses = 0;
};

// Initialises the XML library once per process (idempotent). Called by the
// start sequence; the document operations call it as well.
void InitXmlLibrary();
