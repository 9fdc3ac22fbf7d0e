#include "platform/xml/XmlRecordReader.h"

#include "platform/ole/Exception.h"
#include "platform/win/RegularFile.h"
#include "platform/xml/XmlEntityGuard.h"
#include "platform/xml/XmlParsing.h"
#include "platform/xml/XmlRecordChunks.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

// The file being read through libxml2's push parser, which builds the tree
// as a loaded document's is built (the same handlers and settings) while
// this reading keeps only what a record needs: an element the search
// matches is taken out of the tree when its end tag is parsed and queued
// whole; every other element the search has passed is freed when it ends,
// as are the root's texts, comments and instructions between elements.
struct TXmlRecordReader::Source {
    // What is read: the file (the reader's), with the bound on what is
    // read from it (a file that grows while it is read stays within it).
    int fd = -1;
    qint64 read = 0;
    bool tooLarge = false;
    bool ended = false;   // the whole file was given to the parser
    bool failed = false;  // the parser stopped at a fault
    TXmlErrorSink sink;
    QString readError;
    xmlParserCtxtPtr ctxt = nullptr;
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;

    // What is searched and found.
    QByteArray wanted;
    bool rootChildren = false;
    QString rootName;
    int depth = -1;            // of the element being parsed (the root's is 0)
    xmlNode *open = nullptr;   // the record being parsed
    xmlNode *given = nullptr;  // the record handed out last (the reader's)

    // Once the root is found the document is parsed on a thread of its
    // own, at most kAhead records ahead of the reader (and what one part
    // of the file holds). Nodes are freed on that thread while it runs:
    // freeing looks into the document's dictionary and identifiers, which
    // parsing adds to; the reader hands back each record it is done with.
    static constexpr size_t kAhead = 64;
    std::mutex lock;
    std::condition_variable parsed;     // a record is ready, or parsing ended
    std::condition_variable needed;     // room for records, a record handed back, or stop
    std::deque<xmlNode *> ready;
    std::vector<xmlNode *> done;
    bool stop = false;      // the reader is closing
    bool finished = false;  // the parsing thread has ended: what it set is the reader's to read
    std::thread parser;
    std::vector<char> buffer;  // one part of the file

    ~Source()
    {
        if (parser.joinable()) {
            {
                std::lock_guard<std::mutex> l(lock);
                stop = true;
            }
            needed.notify_all();
            parser.join();
        }
        // The nodes taken out of the tree first: their names and texts
        // are the document's dictionary's.
        if (given)
            xmlFreeNode(given);
        for (xmlNode *n : ready)
            xmlFreeNode(n);
        for (xmlNode *n : done)
            xmlFreeNode(n);
        if (ctxt)
            FreeXmlParser(ctxt);
    }

    static Source *Of(void *ctx) { return static_cast<Source *>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

    bool IsRecord(const xmlNode *n, int at) const
    {
        return (!rootChildren || at == 1) && XmlElementNamed(n, wanted.constData());
    }

    // Takes a record out of the document and queues it. The namespaces it
    // refers to that are declared outside it are given to the document,
    // which outlives every record: what declared them is freed when it ends.
    void Queue(xmlNode *record)
    {
        if (xmlDOMWrapRemoveNode(nullptr, ctxt->myDoc, record, 0) != 0) {
            xmlUnlinkNode(record);
            xmlFreeNode(record);
            xmlStopParser(ctxt);
            return;
        }
        try {
            std::lock_guard<std::mutex> l(lock);
            ready.push_back(record);
        } catch (...) {
            xmlFreeNode(record);
            xmlStopParser(ctxt);
            return;
        }
        parsed.notify_one();
    }

    // Queues the records of a finished subtree standing at that depth,
    // taken out of the document, and frees the rest of it.
    void Harvest(xmlNode *n, int at)
    {
        if (IsRecord(n, at)) {
            Queue(n);
            return;
        }
        if (n->type == XML_ELEMENT_NODE && !rootChildren)
            for (xmlNode *c = n->children; c;) {
                xmlNode *next = c->next;
                Harvest(c, at + 1);
                c = next;
            }
        if (at > 0 && n->parent) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
    }

    // Everything under an element outside the records that the parser has
    // finished with (all its children but the one just begun): texts and
    // comments between elements, and elements an entity reference copied
    // in whole, which the start and end handlers never saw.
    void Sweep(xmlNode *parent, int at, const xmlNode *keep)
    {
        for (xmlNode *c = parent->children; c && c != keep;) {
            xmlNode *next = c->next;
            Harvest(c, at + 1);
            c = next;
        }
    }

    // The handlers see the document's elements; an entity's own content,
    // parsed with a context of its own, is left to the parser.
    static void Start(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri,
                      int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar **attributes) noexcept
    {
        Source *s = Of(ctx);
        if (!s) {  // a context of the parser's own that does not carry the reading
            xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                                  attributes);
            return;
        }
        s->start(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
        if (ctx != s->ctxt)
            return;
        const int at = ++s->depth;
        xmlNode *node = s->ctxt->node;
        if (at == 0) {
            try {
                s->rootName = QString::fromUtf8(reinterpret_cast<const char *>(localname));
            } catch (...) {
                xmlStopParser(s->ctxt);
            }
            return;
        }
        if (s->open || !node || !node->parent)
            return;
        s->Sweep(node->parent, at - 1, node);
        if (s->IsRecord(node, at))
            s->open = node;
    }

    static void End(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri) noexcept
    {
        Source *s = Of(ctx);
        if (!s) {
            xmlSAX2EndElementNs(ctx, localname, prefix, uri);
            return;
        }
        xmlNode *node = static_cast<xmlParserCtxtPtr>(ctx)->node;
        s->end(ctx, localname, prefix, uri);
        if (ctx != s->ctxt)
            return;
        const int at = s->depth--;
        if (!node || (s->open && s->open != node))
            return;  // an element inside the record being parsed
        if (node == s->open) {
            s->open = nullptr;
            s->Queue(node);
            return;
        }
        s->Sweep(node, at, nullptr);
        if (at > 0) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
    }

    static void Error(void *ctx, xmlError *err) noexcept
    {
        Source *s = Of(ctx);
        if (!s)
            return;
        NoteXmlError(s->sink, err);
    }

    // Gives the parser the file's next part (the end of the file when
    // nothing is left); false once the parser has stopped.
    bool Push() noexcept
    {
        if (ended || failed)
            return false;
        ssize_t n;
        do
            n = ::read(fd, buffer.data(), buffer.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int error = errno;
            try {
                readError = QString::fromLocal8Bit(std::strerror(error));
            } catch (...) {
            }
            failed = true;
            return false;
        }
        read += n;
        if (read > TNativeXml::MaxXmlFileBytes) {
            tooLarge = true;
            failed = true;
            return false;
        }
        ended = n == 0;
        const int ret = xmlParseChunk(ctxt, buffer.data(), int(n), ended ? 1 : 0);
        if (ret != 0 || !ctxt->wellFormed || (ctxt->instate == XML_PARSER_EOF && !ended))
            failed = true;
        return !failed;
    }

    // The parsing thread: a part of the file whenever fewer than kAhead
    // records wait, the records handed back freed, until the document
    // ends or the reader closes.
    void Parse() noexcept
    {
        std::vector<xmlNode *> freeing;
        for (;;) {
            bool room;
            {
                std::unique_lock<std::mutex> l(lock);
                needed.wait(l, [this] { return stop || !done.empty() || ready.size() < kAhead; });
                if (stop)
                    break;
                freeing.swap(done);
                room = ready.size() < kAhead;
            }
            for (xmlNode *n : freeing)
                xmlFreeNode(n);
            freeing.clear();
            if (room && !Push())
                break;
        }
        {
            // From here on the reader frees what it hands back.
            std::lock_guard<std::mutex> l(lock);
            finished = true;
            freeing.swap(done);
        }
        parsed.notify_all();
        for (xmlNode *n : freeing)
            xmlFreeNode(n);
    }

    // The next record, waiting for the parsing thread; none when it has
    // ended without one.
    xmlNode *Take()
    {
        std::unique_lock<std::mutex> l(lock);
        if (given && !finished) {
            done.push_back(given);
            given = nullptr;
            l.unlock();
            needed.notify_one();
            l.lock();
        }
        parsed.wait(l, [this] { return !ready.empty() || finished; });
        if (finished) {
            l.unlock();
            if (parser.joinable())
                parser.join();
            if (given)
                xmlFreeNode(given);
            given = nullptr;
            l.lock();
        }
        if (ready.empty())
            return nullptr;
        given = ready.front();
        ready.pop_front();
        const bool room = ready.size() < kAhead;
        l.unlock();
        if (room)
            needed.notify_one();
        return given;
    }
};

namespace {

// Workers that parse records apart beside the thread that splits the file,
// on a machine with processors to spare for them; none (the whole document
// parsed on one thread) on a small one.
int MachineWorkers()
{
    const int processors = int(std::thread::hardware_concurrency());
    return processors < 4 ? 0 : std::min(3, processors / 2 - 1);
}

} // namespace

TXmlRecordReader::TXmlRecordReader(int chunkBytes, int workers)
    : FChunkBytes(std::max(chunkBytes, 1)), FWorkers(workers < 0 ? MachineWorkers() : workers)
{
    InitXmlLibrary();
}

TXmlRecordReader::~TXmlRecordReader() { Close(); }

void TXmlRecordReader::Close()
{
    FChunks.reset();
    FSource.reset();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FRootName.clear();
}

void TXmlRecordReader::Fail(const QString &fallback)
{
    const Source *s = FSource.get();
    QString msg;
    if (s && s->tooLarge)
        msg = QStringLiteral("Cannot open file \"%1\": It is larger than %2 bytes.").arg(FPath).arg(TNativeXml::MaxXmlFileBytes);
    else if (s && !s->readError.isEmpty())
        msg = QStringLiteral("Cannot read file \"%1\": %2").arg(FPath, s->readError);
    else
        msg = QStringLiteral("%1 (%2)").arg(s && !s->sink.first.isEmpty() ? s->sink.first : fallback, FPath);
    Close();
    throw Exception(msg);
}

void TXmlRecordReader::Open(const QString &path, const QString &record, bool rootChildren)
{
    Close();
    FPath = path;
    TRegularRead result;
    QString reason;
    qint64 size = 0;
    FFd = OpenRegularFile(path, TNativeXml::MaxXmlFileBytes, result, reason, &size);
    if (FFd < 0)
        throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(path, reason));
    if (size == 0) {
        Close();
        throw Exception(QStringLiteral("The file is empty (%1)").arg(path));
    }
    FRecord = record.toUtf8();
    FRootChildren = rootChildren;
    // The entity policy first, over the whole file (read where it lies,
    // the descriptor's position untouched): a document whose entities
    // would amplify is refused before its first record is parsed.
    const int fd = FFd;
    const QString refusal = XmlEntityRefusal(
        [fd](qint64 offset, char *buffer, qint64 want) -> qint64 {
            if (offset >= TNativeXml::MaxXmlFileBytes)
                return 0;
            for (;;) {
                const ssize_t n = ::pread(fd, buffer, size_t(want), off_t(offset));
                if (n < 0 && errno == EINTR)
                    continue;
                return n;
            }
        },
        path);
    if (!refusal.isEmpty()) {
        Close();
        throw Exception(refusal);
    }
    ParseToRoot();
    FRootName = FSource->rootName;
    // The records parsed apart where nothing outside them can change what
    // they are: an XML 1.0 document (as a record alone is read) in UTF-8
    // (no encoding to convert) without a document type (no entities, no
    // defaults); the scan sees to the rest. The whole document's parse
    // stands by for whatever is in doubt.
    const xmlParserCtxtPtr ctxt = FSource->ctxt;
    if (FWorkers > 0 && !FSource->finished && xmlStrEqual(ctxt->version, BAD_CAST "1.0") && ctxt->input &&
        ctxt->input->buf && !ctxt->input->buf->encoder && ctxt->myDoc && !ctxt->myDoc->intSubset &&
        !ctxt->myDoc->extSubset) {
        try {
            auto chunks = std::make_unique<TXmlRecordChunks>(FFd, FRecord, FRootChildren, FWorkers, FChunkBytes);
            FSource.reset();
            FChunks = std::move(chunks);
            return;
        } catch (const std::exception &) {
            // No thread for it, no memory: the whole document's parse goes on.
        }
    }
    ParseOnAThread();
}

// The whole document parsed from its start as far as its root element;
// raises what is wrong before it.
void TXmlRecordReader::ParseToRoot()
{
    FSource.reset();
    if (::lseek(FFd, 0, SEEK_SET) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        Close();
        throw Exception(QStringLiteral("Cannot read file \"%1\": %2").arg(FPath, why));
    }
    FSource = std::make_unique<Source>();
    Source &s = *FSource;
    s.fd = FFd;
    s.buffer.resize(size_t(FChunkBytes));
    s.wanted = FRecord;
    s.rootChildren = FRootChildren;
    s.ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    if (!s.ctxt)
        throw std::bad_alloc();
    s.ctxt->_private = &s;
    UseRecordParsing(s.ctxt);
    xmlSAXHandler *sax = s.ctxt->sax;
    s.start = sax->startElementNs;
    s.end = sax->endElementNs;
    if (!s.start || !s.end)
        Fail(QStringLiteral("The XML parser cannot read records"));
    sax->startElementNs = &Source::Start;
    sax->endElementNs = &Source::End;
    sax->serror = &Source::Error;
    while (s.rootName.isEmpty() && s.Push()) {
    }
    if (s.rootName.isEmpty())
        Fail(QStringLiteral("The file is not a valid XML document"));
    if (s.ended || s.failed)
        s.finished = true;
}

// The rest of the document parsed on a thread of the reader's.
void TXmlRecordReader::ParseOnAThread()
{
    Source &s = *FSource;
    if (s.finished)
        return;
    try {
        s.parser = std::thread([&s] { s.Parse(); });
    } catch (const std::system_error &e) {
        const QString why = QString::fromLocal8Bit(e.what());
        Close();
        throw Exception(QStringLiteral("Cannot read file \"%1\": no thread could be started to parse it (%2).")
                            .arg(FPath, why));
    }
}

TXmlNode TXmlRecordReader::Next()
{
    if (FChunks) {
        xmlNode *record = nullptr;
        switch (FChunks->Take(record)) {
        case TXmlRecordChunks::TTake::Record:
            return TXmlNode(record);
        case TXmlRecordChunks::TTake::End:
            return TXmlNode();
        case TXmlRecordChunks::TTake::Doubt:
            break;
        }
        // The whole document's parse says what is wrong, or reads what the
        // records apart could not: the records given already are passed over.
        const int64_t given = FChunks->Given();
        FChunks.reset();
        ParseToRoot();
        ParseOnAThread();
        for (int64_t i = 0; i < given && FSource->Take(); ++i) {
        }
    }
    Source *s = FSource.get();
    if (!s)
        return TXmlNode();
    if (xmlNode *record = s->Take())
        return TXmlNode(record);
    if (s->failed)
        Fail(QStringLiteral("The file is not a valid XML document"));
    return TXmlNode();
}
