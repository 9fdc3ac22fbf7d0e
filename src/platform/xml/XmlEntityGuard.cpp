#include "platform/xml/XmlEntityGuard.h"

#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlParsing.h"

#include <QHash>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

const QByteArray kPredefined[] = {"lt", "gt", "amp", "apos", "quot"};

bool IsPredefined(const QByteArray &name)
{
    return std::find(std::begin(kPredefined), std::end(kPredefined), name) != std::end(kPredefined);
}

qint64 Add(qint64 a, qint64 b)
{
    return std::min(a + b, kMaxXmlEntityExpansion + 1);
}

QString Amplification(const QString &what)
{
    return QStringLiteral("%1 expand to more than %2 bytes (entity amplification)").arg(what).arg(kMaxXmlEntityExpansion);
}

// ---------------------------------------------------------------- declarations

struct TEntity {
    bool internal = false;
    QByteArray content;  // the replacement text as the parser keeps it (UTF-8)
    qint64 size = -1;    // the whole expansion, once known
    int height = 0;      // entities nested in it, itself included, once known
    bool visiting = false;
};

// ---------------------------------------------------------------- expansion

class TExpansion
{
public:
    explicit TExpansion(QHash<QByteArray, TEntity> &entities) : FEntities(entities) {}

    // The whole expansion of an entity (saturated above the bound), found
    // at the nesting depth given; sets Refusal on a loop or too deep a
    // nesting. A reference inside it counts at least one byte: the parser
    // works for every reference, to an empty entity too.
    qint64 Size(const QByteArray &name, int depth)
    {
        auto it = FEntities.find(name);
        if (it == FEntities.end())
            return name.size() + 2;  // not an entity: the parser reports it
        if (it->size >= 0) {
            if (depth + it->height > kMaxXmlEntityNesting)
                Nested();
            return it->size;
        }
        if (it->visiting) {
            Refuse(QStringLiteral("its entity \"%1\" refers to itself (entity reference loop)")
                       .arg(QString::fromUtf8(name)));
            return kMaxXmlEntityExpansion + 1;
        }
        if (depth >= kMaxXmlEntityNesting) {
            Nested();
            return kMaxXmlEntityExpansion + 1;
        }
        if (!it->internal) {
            it->size = 0;  // never loaded
            it->height = 1;
            return 0;
        }
        it->visiting = true;
        const QByteArray content = it->content;
        qint64 size = 0;
        int height = 1;
        for (qsizetype i = 0; i < content.size() && size <= kMaxXmlEntityExpansion && Refusal.isEmpty();) {
            const qsizetype end = content.at(i) == '&' ? content.indexOf(';', i + 1) : -1;
            if (end < 0) {
                size = Add(size, 1);
                ++i;
                continue;
            }
            const QByteArray ref = content.mid(i + 1, end - i - 1);
            if (IsPredefined(ref)) {
                size = Add(size, 1);
            } else if (!ref.startsWith('#') && FEntities.contains(ref)) {
                size = Add(size, std::max<qint64>(Size(ref, depth + 1), 1));
                height = std::max(height, 1 + FEntities.value(ref).height);
            } else {
                size = Add(size, end - i + 1);
            }
            i = end + 1;
        }
        it = FEntities.find(name);
        it->visiting = false;
        it->size = size;
        it->height = height;
        return size;
    }

    void Nested() { Refuse(QStringLiteral("its entities are nested more than %1 deep").arg(kMaxXmlEntityNesting)); }

    void Refuse(const QString &why)
    {
        if (Refusal.isEmpty())
            Refusal = why;
    }

    QString Refusal;

private:
    QHash<QByteArray, TEntity> &FEntities;
};

// ---------------------------------------------------------------- the guard's parse

// What the guard's parse finds: the entities the document type declares,
// then every reference the document itself makes (in its content and its
// attribute values) with what it expands to. The references are counted
// as the parser reads them, in whatever encoding the file is written, and
// before the parser looks into the entity (it does not substitute any:
// no XML_PARSE_NOENT).
struct TGuard {
    QHash<QByteArray, TEntity> entities;  // general entities by name
    TExpansion expansion{entities};
    bool pastDocumentType = false;
    qint64 total = 0;        // what the references counted expand to
    QString refusal;
    bool overflow = false;   // the references expand past the bound
    bool parserLimit = false; // the parser's own limits stopped it
    bool failed = false;     // the count could not be kept (no memory)
};

TGuard *GuardOf(void *ctx)
{
    return static_cast<TGuard *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void Stop(void *ctx)
{
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void EntityDeclared(void *ctx, const xmlChar *name, int type, const xmlChar *publicId, const xmlChar *systemId,
                    xmlChar *content) noexcept
{
    TGuard *g = GuardOf(ctx);
    try {
        const QByteArray n(name ? reinterpret_cast<const char *>(name) : "");
        if (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY) {
            // Refused at its declaration, before any use of it is read.
            g->refusal = QStringLiteral("it declares the parameter entity \"%1\", which documents may not")
                             .arg(QString::fromUtf8(n));
            Stop(ctx);
            return;
        }
        xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
        // The first declaration of a name holds, as in the parser.
        if (!g->entities.contains(n) && !IsPredefined(n)) {
            TEntity e;
            e.internal = type == XML_INTERNAL_GENERAL_ENTITY;
            if (e.internal && content)
                e.content = QByteArray(reinterpret_cast<const char *>(content));
            g->entities.insert(n, e);
        }
    } catch (...) {
        g->failed = true;
        Stop(ctx);
    }
}

// Past the document type (its end, the document element, or a reference
// outside it, whichever the parser reaches first): every declaration lies
// behind. Without entities nothing can expand and the parse stops here;
// else every entity is measured, and the references are counted from here
// on (those of the document element's attributes included).
void PastDocumentType(void *ctx) noexcept
{
    TGuard *g = GuardOf(ctx);
    if (g->pastDocumentType)
        return;
    g->pastDocumentType = true;
    try {
        if (g->entities.isEmpty()) {
            Stop(ctx);
            return;
        }
        for (auto it = g->entities.keyBegin(); it != g->entities.keyEnd() && g->expansion.Refusal.isEmpty(); ++it)
            if (g->expansion.Size(*it, 0) > kMaxXmlEntityExpansion)
                g->expansion.Refuse(
                    Amplification(QStringLiteral("its entity \"%1\" would").arg(QString::fromUtf8(*it))));
        if (!g->expansion.Refusal.isEmpty())
            Stop(ctx);
    } catch (...) {
        g->failed = true;
        Stop(ctx);
    }
}

void EndOfDocumentType(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) noexcept
{
    PastDocumentType(ctx);
}

void StartElementNs(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                    const xmlChar **) noexcept
{
    PastDocumentType(ctx);
}

void StartElement(void *ctx, const xmlChar *, const xmlChar **) noexcept { PastDocumentType(ctx); }

// A reference the parser has read: one the document makes itself outside
// its document type (the parser's depth 0; those inside entities are
// measured with them) counts what it expands to, at least a byte. Past the
// bound the parse stops before the entity is looked into. (A reference in
// an attribute's default, inside the document type, is left to the
// parser's own limits: the default is never given to an element.)
xmlEntityPtr Reference(void *ctx, const xmlChar *name) noexcept
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    TGuard *g = GuardOf(ctx);
    if (ctxt->inSubset != 0 || ctxt->depth > 0)
        return xmlSAX2GetEntity(ctx, name);
    PastDocumentType(ctx);
    try {
        const qint64 size = g->expansion.Size(QByteArray(reinterpret_cast<const char *>(name)), 0);
        g->total = Add(g->total, std::max<qint64>(size, 1));
        if (g->total > kMaxXmlEntityExpansion)
            g->overflow = true;
    } catch (...) {
        g->failed = true;
    }
    if (g->overflow || g->failed || !g->expansion.Refusal.isEmpty()) {
        Stop(ctx);
        return nullptr;
    }
    return xmlSAX2GetEntity(ctx, name);
}

void ParserError(void *ctx, xmlError *err) noexcept
{
    if (err && err->code == XML_ERR_ENTITY_LOOP)
        GuardOf(ctx)->parserLimit = true;
}

// The guard's parser: the handlers above, no tree built, no entity
// substituted, no DTD loaded, no network, nothing reported.
void UseGuardHandlers(xmlSAXHandler &sax)
{
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.externalSubset = EndOfDocumentType;
    sax.startElementNs = StartElementNs;
    sax.startElement = StartElement;
    sax.endElementNs = nullptr;
    sax.endElement = nullptr;
    sax.characters = nullptr;
    sax.ignorableWhitespace = nullptr;
    sax.cdataBlock = nullptr;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
    sax.entityDecl = EntityDeclared;
    sax.getEntity = Reference;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = ParserError;
}

constexpr int kGuardOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

// The document given to the parser a part at a time (as the record reader
// gives it).
void ParseParts(const TXmlByteReader &read, TGuard &g)
{
    xmlSAXHandler sax;
    UseGuardHandlers(sax);
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (!ctxt)
        throw std::bad_alloc();
    xmlCtxtUseOptions(ctxt, kGuardOptions);
    ctxt->_private = &g;
    std::vector<char> buffer(kChunkBytes);
    qint64 offset = 0;
    for (;;) {
        const qint64 n = read(offset, buffer.data(), kChunkBytes);
        if (n <= 0) {
            xmlParseChunk(ctxt, nullptr, 0, 1);
            break;
        }
        offset += n;
        xmlParseChunk(ctxt, buffer.data(), int(n), 0);
        if (ctxt->instate == XML_PARSER_EOF || ctxt->disableSAX)
            break;
    }
    FreeXmlParser(ctxt);
}

// The document parsed whole from memory (as a loaded document is).
void ParseWhole(const QByteArray &document, TGuard &g)
{
    if (document.size() > std::numeric_limits<int>::max())
        throw std::length_error("XML document too large");
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(document.constData(), int(document.size()));
    if (!ctxt)
        throw std::bad_alloc();
    xmlCtxtUseOptions(ctxt, kGuardOptions);
    xmlSAXHandler sax;
    UseGuardHandlers(sax);
    xmlSAXHandlerPtr own = ctxt->sax;
    ctxt->sax = &sax;
    ctxt->_private = &g;
    xmlParseDocument(ctxt);
    ctxt->sax = own;
    FreeXmlParser(ctxt);
}

// The cause of a refusal; empty when there is none.
QString RefusalCause(const std::function<void(TGuard &)> &parse)
{
    InitXmlLibrary();
    TGuard g;
    parse(g);
    if (!g.refusal.isEmpty())
        return g.refusal;
    if (!g.expansion.Refusal.isEmpty())
        return g.expansion.Refusal;
    if (g.overflow)
        return Amplification(QStringLiteral("its entity references"));
    if (g.failed)
        throw std::bad_alloc();
    if (g.parserLimit)
        return QStringLiteral("its entities expand beyond the parser's limits (entity amplification or an entity "
                              "reference loop)");
    return QString();
}

QString Refusal(const QString &cause, const QString &file)
{
    if (cause.isEmpty())
        return QString();
    return file.isEmpty() ? QStringLiteral("The XML document is refused: %1.").arg(cause)
                          : QStringLiteral("The XML document \"%1\" is refused: %2.").arg(file, cause);
}

} // namespace

QString XmlEntityRefusal(const TXmlByteReader &read, const QString &file)
{
    return Refusal(RefusalCause([&read](TGuard &g) { ParseParts(read, g); }), file);
}

QString XmlEntityRefusal(const QByteArray &document, const QString &file)
{
    return Refusal(RefusalCause([&document](TGuard &g) { ParseWhole(document, g); }), file);
}
