#include "platform/xml/NativeXml.h"

#include "platform/ole/Exception.h"
#include "platform/win/RegularFile.h"
#include "platform/xml/XmlEntityGuard.h"
#include "platform/xml/XmlParsing.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace {

thread_local TXmlErrorSink *tCurrentSink = nullptr;

void StructuredError(void *, xmlError *err) noexcept
{
    if (tCurrentSink)
        NoteXmlError(*tCurrentSink, err);
}

void SilentGenericError(void *, const char *, ...) noexcept {}

// Refuses every external entity or DTD the document names, and says so
// through the thread's generic error handler (silent unless a caller such
// as the XSL transformation collects the messages).
xmlParserInputPtr NoExternalEntities(const char *url, const char *id, xmlParserCtxtPtr) noexcept
{
    const char *name = url ? url : id ? id : "";
    xmlGenericError(xmlGenericErrorContext, "External entity \"%s\" refused: documents may not load external "
                                            "entities or DTDs\n", name);
    return nullptr;
}

bool NameIs(const xmlNode *n, const char *name) { return XmlElementNamed(n, name); }

bool NameIs(const xmlNode *n, const QByteArray &name) { return XmlElementNamed(n, name.constData()); }

QByteArray OwnText(const xmlNode *n)
{
    QByteArray out;
    for (const xmlNode *c = n->children; c; c = c->next) {
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
            out.append(reinterpret_cast<const char *>(c->content));
        } else if (c->type == XML_ENTITY_REF_NODE) {
            xmlChar *s = xmlNodeGetContent(const_cast<xmlNode *>(c));
            if (s) {
                out.append(reinterpret_cast<const char *>(s));
                xmlFree(s);
            }
        }
    }
    qsizetype b = 0, e = out.size();
    while (b < e && IsXmlBlank(out.at(b))) ++b;
    while (e > b && IsXmlBlank(out.at(e - 1))) --e;
    return out.mid(b, e - b);
}

void CollectDescendants(const xmlNode *n, const QByteArray &name, TXmlNodeList &list)
{
    for (xmlNode *c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (NameIs(c, name))
            list.append(TXmlNode(c));
        CollectDescendants(c, name, list);
    }
}

xmlNode *FirstDescendant(const xmlNode *n, const char *name)
{
    for (xmlNode *c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (NameIs(c, name))
            return c;
        if (xmlNode *d = FirstDescendant(c, name))
            return d;
    }
    return nullptr;
}

// A character XML 1.0 can hold.
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text as UTF-8 without the characters XML cannot hold (control
// characters, unpaired surrogates, U+FFFE and U+FFFF).
QByteArray XmlText(const QString &s)
{
    QString clean;
    clean.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            clean.append(c);
            clean.append(s.at(++i));
        } else if (!c.isSurrogate() && IsXmlChar(c.unicode())) {
            clean.append(c);
        }
    }
    return clean.toUtf8();
}

// The name as UTF-8; raises when it is not a valid XML name.
QByteArray XmlName(const QString &name)
{
    const QByteArray n = name.toUtf8();
    if (name.isEmpty() || xmlValidateName(reinterpret_cast<const xmlChar *>(n.constData()), 0) != 0)
        throw Exception(QStringLiteral("\"%1\" is not a valid XML name.").arg(name));
    return n;
}

const xmlChar *X(const QByteArray &b) { return reinterpret_cast<const xmlChar *>(b.constData()); }

} // namespace

void InitXmlLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, SilentGenericError);
        // Threads made later (reading sources ahead) start silent too.
        xmlThrDefSetGenericErrorFunc(nullptr, SilentGenericError);
        xmlSetExternalEntityLoader(NoExternalEntities);
        std::atexit([] { xmlCleanupParser(); });
    });
}

bool XmlNameIs(const xmlChar *name, const char *wanted)
{
    // The first letters tell most names apart without the whole comparison.
    return XmlFoldAscii(name[0]) == XmlFoldAscii(static_cast<unsigned char>(wanted[0])) &&
           xmlStrcasecmp(name, reinterpret_cast<const xmlChar *>(wanted)) == 0;
}

bool XmlElementNamed(const xmlNode *n, const char *name)
{
    return n->type == XML_ELEMENT_NODE && n->name && XmlNameIs(n->name, name);
}

void FreeXmlParser(xmlParserCtxtPtr ctxt)
{
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
}

void NoteXmlError(TXmlErrorSink &sink, const xmlError *err) noexcept
{
    try {
        if (err && sink.first.isEmpty() && err->level >= XML_ERR_ERROR) {
            QString msg = QString::fromUtf8(err->message ? err->message : "XML error").trimmed();
            // libxml2 reports entities that expand beyond its limits as a
            // loop; name what was refused.
            if (err->code == XML_ERR_ENTITY_LOOP)
                msg = QStringLiteral("its entities expand beyond the parser's limits (entity amplification or an "
                                     "entity reference loop); the document is refused");
            if (err->line > 0)
                msg = QStringLiteral("XML error at line %1: %2").arg(err->line).arg(msg);
            sink.first = msg;
        }
    } catch (...) {
    }
}

// --- TXmlNode -----------------------------------------------------------------

QString TXmlNode::Name() const
{
    return FNode && FNode->name ? QString::fromUtf8(reinterpret_cast<const char *>(FNode->name)) : QString();
}

QByteArray TXmlNode::ValueAsUtf8() const { return FNode ? OwnText(FNode) : QByteArray(); }

QString TXmlNode::ValueAsString() const
{
    // Most elements hold one text: it is trimmed and converted where it lies.
    if (FNode && FNode->children && !FNode->children->next && FNode->children->type == XML_TEXT_NODE &&
        FNode->children->content) {
        const char *b = reinterpret_cast<const char *>(FNode->children->content);
        const char *e = b + std::strlen(b);
        while (b < e && IsXmlBlank(*b)) ++b;
        while (e > b && IsXmlBlank(e[-1])) --e;
        return QString::fromUtf8(b, e - b);
    }
    return QString::fromUtf8(ValueAsUtf8());
}

QString TXmlNode::ReadString(const QString &name) const
{
    if (!FNode)
        return QString();
    const QByteArray n = name.toUtf8();
    for (xmlNode *c = FNode->children; c; c = c->next)
        if (NameIs(c, n))
            return TXmlNode(c).ValueAsString();
    return QString();
}

bool TXmlNode::HasAttribute(const QString &name) const
{
    if (!FNode || FNode->type != XML_ELEMENT_NODE)
        return false;
    const QByteArray n = name.toUtf8();
    for (xmlAttr *a = FNode->properties; a; a = a->next)
        if (a->name && xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar *>(n.constData())) == 0)
            return true;
    return false;
}

QString TXmlNode::ReadAttributeString(const QString &name) const
{
    if (!FNode || FNode->type != XML_ELEMENT_NODE)
        return QString();
    const QByteArray n = name.toUtf8();
    for (xmlAttr *a = FNode->properties; a; a = a->next) {
        if (a->name && xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar *>(n.constData())) == 0) {
            xmlChar *v = xmlNodeListGetString(FNode->doc, a->children, 1);
            const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
            if (v) xmlFree(v);
            return s;
        }
    }
    return QString();
}

TXmlNode TXmlNode::FindNode(const QString &name) const
{
    return FNode ? TXmlNode(FirstDescendant(FNode, name.toUtf8().constData())) : TXmlNode();
}

TXmlNode TXmlNode::FindNodeUtf8(const char *name) const
{
    return FNode ? TXmlNode(FirstDescendant(FNode, name)) : TXmlNode();
}

void TXmlNode::FindNodes(const QString &name, TXmlNodeList &list) const
{
    list.clear();
    if (FNode)
        CollectDescendants(FNode, name.toUtf8(), list);
}

void TXmlNode::NodesByName(const QString &name, TXmlNodeList &list) const
{
    list.clear();
    if (!FNode)
        return;
    const QByteArray n = name.toUtf8();
    for (xmlNode *c = FNode->children; c; c = c->next)
        if (NameIs(c, n))
            list.append(TXmlNode(c));
}

TXmlNodeList TXmlNode::Elements() const
{
    TXmlNodeList list;
    if (FNode)
        for (xmlNode *c = FNode->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                list.append(TXmlNode(c));
    return list;
}

TXmlNode TXmlNode::Parent() const
{
    return FNode && FNode->parent && FNode->parent->type == XML_ELEMENT_NODE ? TXmlNode(FNode->parent) : TXmlNode();
}

TXmlNode TXmlNode::NodeNew(const QString &name) const
{
    if (!FNode)
        throw Exception(QStringLiteral("No XML element to add \"%1\" to.").arg(name));
    return TXmlNode(xmlNewChild(FNode, nullptr, X(XmlName(name)), nullptr));
}

TXmlNode TXmlNode::NodeNewText(const QString &name, const QString &value) const
{
    if (!FNode)
        throw Exception(QStringLiteral("No XML element to add \"%1\" to.").arg(name));
    // xmlNewTextChild escapes the text.
    return TXmlNode(xmlNewTextChild(FNode, nullptr, X(XmlName(name)), X(XmlText(value))));
}

void TXmlNode::SetAttribute(const QString &name, const QString &value) const
{
    if (!FNode)
        throw Exception(QStringLiteral("No XML element to set \"%1\" on.").arg(name));
    xmlSetProp(FNode, X(XmlName(name)), X(XmlText(value)));
}

// --- TXmlSubtreeIndex ----------------------------------------------------------

namespace {

// FNV-1a over the bytes of a name with its ASCII letters folded as NameIs
// folds them.
size_t FoldedHash(const unsigned char *p, size_t length)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ XmlFoldAscii(p[i])) * 16777619u;
    return h;
}

size_t AddressHash(const unsigned char *p) { return size_t((reinterpret_cast<quintptr>(p) >> 3) * 0x9E3779B97F4A7C15ull); }

size_t SameHash(uint32_t h) { return h; }

// A name of the document against one asked for, compared as NameIs
// compares them.
bool SameFoldedName(const unsigned char *name, QByteArrayView wanted)
{
    const auto *w = reinterpret_cast<const unsigned char *>(wanted.data());
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (!name[i] || XmlFoldAscii(name[i]) != XmlFoldAscii(w[i]))
            return false;
    return name[wanted.size()] == 0;
}

} // namespace

template <class Key>
TXmlSubtreeIndex::Slot<Key> &TXmlSubtreeIndex::Probe(std::vector<Slot<Key>> &table, Key key, size_t hash)
{
    for (size_t i = hash;; ++i) {
        Slot<Key> &slot = table[i & (table.size() - 1)];
        if (!slot.Number || slot.K == key)
            return slot;
    }
}

template <class Key>
void TXmlSubtreeIndex::Grow(std::vector<Slot<Key>> &table, size_t used, size_t (*hash)(Key))
{
    if (2 * (used + 1) <= table.size())
        return;
    std::vector<Slot<Key>> old(2 * table.size());
    old.swap(table);
    for (const Slot<Key> &slot : old)
        if (slot.Number)
            Probe(table, slot.K, hash(slot.K)) = slot;
}

TXmlSubtreeIndex::TXmlSubtreeIndex(const TXmlNode &node) : FNode(node.Handle())
{
    if (!FNode)
        return;
    FByAddress.resize(256);
    FByFolded.resize(256);
    FFound.reserve(512);
    Gather(FNode);
    // The elements grouped by name, each group in document order.
    FStarts.assign(FNames.size() + 1, 0);
    for (const auto &found : FFound)
        ++FStarts[found.first + 1];
    for (size_t i = 1; i < FStarts.size(); ++i)
        FStarts[i] += FStarts[i - 1];
    std::vector<uint32_t> next(FStarts.begin(), FStarts.end() - 1);
    FNodes.resize(FFound.size());
    for (const auto &found : FFound)
        FNodes[next[found.first]++] = found.second;
    FFound = {};
    FByAddress = {};
}

uint32_t TXmlSubtreeIndex::NumberOf(const unsigned char *name)
{
    Grow(FByAddress, FAddresses, &AddressHash);
    Slot<const unsigned char *> &known = Probe(FByAddress, name, AddressHash(name));
    if (known.Number)
        return known.Number - 1;
    // A name not met at this address: the same name in another case or at
    // another address, or a new one.
    const size_t length = std::strlen(reinterpret_cast<const char *>(name));
    const uint32_t folded = uint32_t(FoldedHash(name, length));
    for (size_t i = folded;; ++i) {
        Slot<uint32_t> &slot = FByFolded[i & (FByFolded.size() - 1)];
        if (!slot.Number) {
            FNames.push_back(name);
            slot = {folded, uint32_t(FNames.size())};
            Grow(FByFolded, FNames.size(), &SameHash);
            break;
        }
        if (slot.K == folded && xmlStrcasecmp(FNames[slot.Number - 1], name) == 0) {
            known = {name, slot.Number};
            ++FAddresses;
            return slot.Number - 1;
        }
    }
    known = {name, uint32_t(FNames.size())};
    ++FAddresses;
    return known.Number - 1;
}

void TXmlSubtreeIndex::Gather(xmlNode *parent)
{
    // Depth-first, parents before their children: the order of
    // CollectDescendants and FirstDescendant.
    for (xmlNode *c = parent->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !c->name)
            continue;
        FFound.emplace_back(NumberOf(c->name), c);
        Gather(c);
    }
}

std::pair<const xmlNode *const *, const xmlNode *const *> TXmlSubtreeIndex::Named(QByteArrayView name) const
{
    if (FNames.empty())
        return {nullptr, nullptr};
    const uint32_t folded = uint32_t(FoldedHash(reinterpret_cast<const unsigned char *>(name.data()), size_t(name.size())));
    for (size_t i = folded;; ++i) {
        const Slot<uint32_t> &slot = FByFolded[i & (FByFolded.size() - 1)];
        if (!slot.Number)
            return {nullptr, nullptr};
        const uint32_t n = slot.Number - 1;
        if (slot.K == folded && SameFoldedName(FNames[n], name))
            return {FNodes.data() + FStarts[n], FNodes.data() + FStarts[n + 1]};
    }
}

TXmlNode TXmlSubtreeIndex::FindNode(QByteArrayView name) const
{
    const auto nodes = Named(name);
    return nodes.first != nodes.second ? TXmlNode(const_cast<xmlNode *>(*nodes.first)) : TXmlNode();
}

void TXmlSubtreeIndex::FindNodes(QByteArrayView name, TXmlNodeList &list) const
{
    list.clear();
    const auto nodes = Named(name);
    list.reserve(nodes.second - nodes.first);
    for (auto n = nodes.first; n != nodes.second; ++n)
        list.append(TXmlNode(const_cast<xmlNode *>(*n)));
}

QString TXmlSubtreeIndex::ReadString(QByteArrayView name) const
{
    // The first of that name whose parent is the node is its first child
    // of that name: the subtree's order puts a child after its elder
    // siblings and their subtrees only.
    const auto nodes = Named(name);
    for (auto n = nodes.first; n != nodes.second; ++n)
        if ((*n)->parent == FNode)
            return TXmlNode(const_cast<xmlNode *>(*n)).ValueAsString();
    return QString();
}

// --- TNativeXml ---------------------------------------------------------------

TNativeXml::TNativeXml() { InitXmlLibrary(); }

TNativeXml::~TNativeXml() { Clear(); }

void TNativeXml::Clear()
{
    if (FDoc) {
        xmlFreeDoc(FDoc);
        FDoc = nullptr;
    }
}

void TNativeXml::LoadFromFile(const QString &path)
{
    QByteArray bytes;
    QString reason;
    if (ReadRegularFileBytes(path, MaxXmlFileBytes, bytes, reason) != TRegularRead::Ok)
        throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(path, reason));
    LoadFromBuffer(bytes, path);
}

void TNativeXml::LoadFromBuffer(const QByteArray &data, const QString &nameForMessages)
{
    Clear();
    if (data.size() > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("XML document too large"));
    if (data.isEmpty())
        throw Exception(nameForMessages.isEmpty() ? QStringLiteral("The XML document is empty")
                                                  : QStringLiteral("The file is empty (%1)").arg(nameForMessages));
    // A document whose entities would amplify is refused before the parser
    // substitutes any (XmlEntityGuard.h).
    const QString refusal = XmlEntityRefusal(data, nameForMessages);
    if (!refusal.isEmpty())
        throw Exception(refusal);
    TXmlErrorSink sink;
    tCurrentSink = &sink;
    xmlSetStructuredErrorFunc(nullptr, reinterpret_cast<xmlStructuredErrorFunc>(StructuredError));
    // Whitespace-only text between elements is layout, never a value (an
    // element's own text is read trimmed), so it is not kept in the tree.
    // Entities are substituted while parsing (never XML_PARSE_HUGE), within
    // the bound checked above, so texts are read as they are stored.
    // External entities are never loaded (the loader above refuses them),
    // nor is an external DTD (no XML_PARSE_DTDLOAD).
    xmlDoc *doc = xmlReadMemory(data.constData(), static_cast<int>(data.size()),
                                nullptr, nullptr, kXmlParseOptions);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    tCurrentSink = nullptr;
    if (!doc || !xmlDocGetRootElement(doc)) {
        if (doc) xmlFreeDoc(doc);
        QString msg = sink.first.isEmpty() ? QStringLiteral("The file is not a valid XML document") : sink.first;
        if (!nameForMessages.isEmpty())
            msg = QStringLiteral("%1 (%2)").arg(msg, nameForMessages);
        throw Exception(msg);
    }
    FDoc = doc;
}

TXmlNode TNativeXml::Root() const
{
    return FDoc ? TXmlNode(xmlDocGetRootElement(FDoc)) : TXmlNode();
}

void TNativeXml::New()
{
    Clear();
    FDoc = xmlNewDoc(X(QByteArrayLiteral("1.0")));
    if (!FDoc)
        throw std::bad_alloc();
}

TXmlNode TNativeXml::SetRoot(const QString &name)
{
    const QByteArray n = XmlName(name);
    if (!FDoc)
        New();
    xmlNode *root = xmlNewDocNode(FDoc, nullptr, X(n), nullptr);
    if (!root)
        throw std::bad_alloc();
    if (xmlNode *old = xmlDocSetRootElement(FDoc, root))
        xmlFreeNode(old);
    return TXmlNode(root);
}

void TNativeXml::AddProcessingInstruction(const QString &target, const QString &content)
{
    const QByteArray t = XmlName(target);
    if (target.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        throw Exception(QStringLiteral("\"%1\" is not a valid processing instruction name.").arg(target));
    // "?>" would end the instruction early.
    QByteArray c = XmlText(content);
    c.replace("?>", "? >");
    if (!FDoc)
        New();
    xmlNode *pi = xmlNewDocPI(FDoc, X(t), X(c));
    if (!pi)
        throw std::bad_alloc();
    // Before the root, after the instructions already there.
    if (xmlNode *root = xmlDocGetRootElement(FDoc))
        xmlAddPrevSibling(root, pi);
    else
        xmlAddChild(reinterpret_cast<xmlNode *>(FDoc), pi);
}

QByteArray TNativeXml::SaveToBuffer(bool readable) const
{
    if (!FDoc)
        return QByteArray();
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(FDoc, &mem, &size, "UTF-8", readable ? 1 : 0);
    if (!mem)
        throw Exception(QStringLiteral("The XML document could not be written."));
    const QByteArray out(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    return out;
}
