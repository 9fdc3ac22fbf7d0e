#include "platform/xml/XmlEntityGuard.h"

#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlParsing.h"

#include <QHash>

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
// Longer names are not read as references (no entity of the document has
// one: declared names are checked against it).
constexpr int kMaxNameUnits = 256;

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

struct TDeclarations {
    QHash<QByteArray, TEntity> entities;  // general entities by name
    QString refusal;
};

TDeclarations *DeclarationsOf(void *ctx)
{
    return static_cast<TDeclarations *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// The declarations are read up to the root element, where reading stops:
// nothing of the document's content is parsed here.
void StopAtRootNs(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                  const xmlChar **) noexcept
{
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void StopAtRoot(void *ctx, const xmlChar *, const xmlChar **) noexcept
{
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void EntityDeclared(void *ctx, const xmlChar *name, int type, const xmlChar *publicId, const xmlChar *systemId,
                    xmlChar *content) noexcept
{
    try {
        TDeclarations *d = DeclarationsOf(ctx);
        const QByteArray n(name ? reinterpret_cast<const char *>(name) : "");
        if (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY) {
            // Refused at its declaration, before any use of it is read.
            d->refusal = QStringLiteral("it declares the parameter entity \"%1\", which documents may not")
                             .arg(QString::fromUtf8(n));
            xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
            return;
        }
        xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
        // The first declaration of a name holds, as in the parser.
        if (!d->entities.contains(n) && !IsPredefined(n)) {
            TEntity e;
            e.internal = type == XML_INTERNAL_GENERAL_ENTITY;
            if (e.internal && content)
                e.content = QByteArray(reinterpret_cast<const char *>(content));
            d->entities.insert(n, e);
        }
    } catch (...) {
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    }
}

void Silent(void *, xmlError *) noexcept {}

TDeclarations ReadDeclarations(const TXmlByteReader &read)
{
    TDeclarations d;
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = StopAtRootNs;
    sax.startElement = StopAtRoot;
    sax.entityDecl = EntityDeclared;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = Silent;
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (!ctxt)
        throw std::bad_alloc();
    // No entity substituted, no DTD loaded, no network.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    ctxt->_private = &d;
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
    return d;
}

// ---------------------------------------------------------------- expansion

class TExpansion
{
public:
    explicit TExpansion(QHash<QByteArray, TEntity> &entities) : FEntities(entities) {}

    // The whole expansion of an entity (saturated above the bound), found
    // at the nesting depth given; sets Refusal on a loop or too deep a
    // nesting.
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
                size = Add(size, Size(ref, depth + 1));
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

    bool Has(const QByteArray &name) const { return FEntities.contains(name); }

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

// ---------------------------------------------------------------- references

// Every "&name;" of the document, wherever it is written, with what it
// expands to: more than the parser substitutes (a reference in a comment
// counts too), never less. Units are bytes, or the 16-bit units of a UTF-16
// document; a name that is not ASCII and not found as written (the
// document's own encoding) counts as the largest entity with such a name.
class TReferenceScan
{
public:
    TReferenceScan(TExpansion &expansion, const QHash<QByteArray, TEntity> &entities, int unitBytes, bool bigEndian)
        : FExpansion(expansion), FUnitBytes(unitBytes), FBigEndian(bigEndian)
    {
        for (auto it = entities.constBegin(); it != entities.constEnd(); ++it) {
            const QByteArray &n = it.key();
            if (std::any_of(n.begin(), n.end(), [](char c) { return uchar(c) >= 0x80; }))
                FLargestNonAscii = std::max(FLargestNonAscii, expansion.Size(n, 0));
        }
    }

    // Scans the next bytes; false once the references expand past the bound.
    bool Feed(const char *data, qint64 size)
    {
        qint64 i = 0;
        if (!FPending.isEmpty()) {
            // A unit split between two reads.
            while (FPending.size() < FUnitBytes && i < size)
                FPending.append(data[i++]);
            if (FPending.size() < FUnitBytes)
                return true;
            Unit(UnitAt(FPending.constData()));
            FPending.clear();
        }
        for (; i + FUnitBytes <= size && FTotal <= kMaxXmlEntityExpansion; i += FUnitBytes) {
            if (FUnitBytes == 1 && !FInRef) {
                // Straight to the next "&".
                const void *amp = std::memchr(data + i, '&', size_t(size - i));
                if (!amp)
                    return true;
                i = static_cast<const char *>(amp) - data;
            }
            Unit(UnitAt(data + i));
        }
        if (i < size)
            FPending = QByteArray(data + i, size - i);
        return FTotal <= kMaxXmlEntityExpansion;
    }

private:
    char16_t UnitAt(const char *p) const
    {
        if (FUnitBytes == 1)
            return uchar(p[0]);
        return FBigEndian ? char16_t(uchar(p[0]) << 8 | uchar(p[1])) : char16_t(uchar(p[1]) << 8 | uchar(p[0]));
    }

    void Unit(char16_t u)
    {
        if (!FInRef) {
            if (u == '&') {
                FInRef = true;
                FName.clear();
            }
            return;
        }
        if (u == ';') {
            Reference();
            FInRef = false;
        } else if (u == '&') {
            FName.clear();
        } else if (u <= ' ' || u == '<' || u == '>' || u == '"' || u == '\'' || FName.size() >= kMaxNameUnits) {
            FInRef = false;
        } else {
            FName.append(QChar(u));
        }
    }

    void Reference()
    {
        if (FName.isEmpty() || FName.startsWith(QLatin1Char('#')))
            return;
        // The bytes of an 8-bit document stand for themselves: UTF-8 names
        // match as written.
        const QByteArray name = FUnitBytes == 1 ? Latin1Bytes(FName) : FName.toUtf8();
        qint64 size = 0;
        if (FExpansion.Has(name))
            size = FExpansion.Size(name, 0);
        else if (std::any_of(name.begin(), name.end(), [](char c) { return uchar(c) >= 0x80; }))
            size = FLargestNonAscii;
        FTotal = Add(FTotal, size);
    }

    static QByteArray Latin1Bytes(const QString &s)
    {
        QByteArray b;
        b.reserve(s.size());
        for (QChar c : s)
            b.append(char(c.unicode()));
        return b;
    }

    TExpansion &FExpansion;
    int FUnitBytes;
    bool FBigEndian;
    qint64 FLargestNonAscii = 0;
    qint64 FTotal = 0;
    bool FInRef = false;
    QString FName;
    QByteArray FPending;
};

// The cause of a refusal; empty when there is none.
QString RefusalCause(const TXmlByteReader &read)
{
    InitXmlLibrary();
    TDeclarations d = ReadDeclarations(read);
    if (!d.refusal.isEmpty())
        return d.refusal;
    if (d.entities.isEmpty())
        return QString();  // no entity but the predefined ones: nothing can expand

    TExpansion expansion(d.entities);
    for (auto it = d.entities.keyBegin(); it != d.entities.keyEnd(); ++it) {
        if (expansion.Size(*it, 0) > kMaxXmlEntityExpansion)
            expansion.Refuse(Amplification(QStringLiteral("its entity \"%1\" would").arg(QString::fromUtf8(*it))));
        if (!expansion.Refusal.isEmpty())
            return expansion.Refusal;
    }

    // The references, in the document's encoding.
    unsigned char head[4] = {0, 0, 0, 0};
    const qint64 got = read(0, reinterpret_cast<char *>(head), 4);
    int unitBytes = 1;
    bool bigEndian = false;
    switch (xmlDetectCharEncoding(head, int(std::max<qint64>(got, 0)))) {
    case XML_CHAR_ENCODING_UTF16LE: unitBytes = 2; break;
    case XML_CHAR_ENCODING_UTF16BE: unitBytes = 2; bigEndian = true; break;
    case XML_CHAR_ENCODING_NONE:
    case XML_CHAR_ENCODING_UTF8:
    case XML_CHAR_ENCODING_ERROR: break;
    default:
        return QStringLiteral("it declares entities in an encoding whose references cannot be checked");
    }
    TReferenceScan scan(expansion, d.entities, unitBytes, bigEndian);
    std::vector<char> buffer(kChunkBytes);
    for (qint64 offset = 0;;) {
        const qint64 n = read(offset, buffer.data(), kChunkBytes);
        if (n <= 0)
            break;
        offset += n;
        if (!scan.Feed(buffer.data(), n))
            return Amplification(QStringLiteral("its entity references"));
        if (!expansion.Refusal.isEmpty())
            return expansion.Refusal;
    }
    return expansion.Refusal;
}

} // namespace

QString XmlEntityRefusal(const TXmlByteReader &read, const QString &file)
{
    const QString cause = RefusalCause(read);
    if (cause.isEmpty())
        return QString();
    return file.isEmpty() ? QStringLiteral("The XML document is refused: %1.").arg(cause)
                          : QStringLiteral("The XML document \"%1\" is refused: %2.").arg(file, cause);
}

QString XmlEntityRefusal(const QByteArray &document, const QString &file)
{
    return XmlEntityRefusal([&document](qint64 offset, char *buffer, qint64 size) -> qint64 {
        if (offset >= document.size())
            return 0;
        const qint64 n = std::min<qint64>(size, document.size() - offset);
        std::memcpy(buffer, document.constData() + offset, size_t(n));
        return n;
    }, file);
}
