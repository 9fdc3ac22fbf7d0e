#include "platform/xml/XmlRecordChunks.h"

#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlParsing.h"
#include "platform/xml/XmlRecordScan.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

void UseRecordParsing(xmlParserCtxtPtr ctxt)
{
    ctxt->linenumbers = 1;
    ctxt->dictNames = 1;
    ctxt->docdict = 1;
    ctxt->parseMode = XML_PARSE_READER;
    xmlCtxtUseOptions(ctxt, kXmlParseOptions | XML_PARSE_COMPACT);
}

namespace {

// A record parsed apart: its document (its own dictionary, so it is freed
// on any thread) and the record taken out of it.
struct TParsed {
    xmlDocPtr doc = nullptr;
    xmlNodePtr node = nullptr;
};

void Free(TParsed &p) noexcept
{
    if (p.node)
        xmlFreeNode(p.node);
    if (p.doc)
        xmlFreeDoc(p.doc);
    p = TParsed();
}

// A parse reports an error: the parse is in doubt (warnings are passed
// over, as the whole document's parse passes them over).
void NoteFault(void *ctx, xmlError *err) noexcept
{
    if (err && err->level >= XML_ERR_ERROR)
        *static_cast<bool *>(static_cast<xmlParserCtxtPtr>(ctx)->_private) = true;
}

// One record's bytes parsed as a document of its own, its lines counted
// from the record's own.
bool ParseRecord(const TXmlRecordScan::TRecord &r, TParsed &out) noexcept
{
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    if (!ctxt)
        return false;
    bool fault = false;
    ctxt->_private = &fault;
    UseRecordParsing(ctxt);
    ctxt->sax->serror = &NoteFault;
    if (ctxt->input)
        ctxt->input->line = int(std::min<int64_t>(r.line, INT_MAX));
    const bool parsed = r.bytes.size() <= size_t(INT_MAX) &&
                        xmlParseChunk(ctxt, r.bytes.data(), int(r.bytes.size()), 1) == 0 && ctxt->wellFormed;
    out.doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
    out.node = parsed && !fault && out.doc ? xmlDocGetRootElement(out.doc) : nullptr;
    if (!out.node) {
        Free(out);
        return false;
    }
    xmlUnlinkNode(out.node);
    return true;
}

} // namespace

struct TXmlRecordChunks::State {
    int fd = -1;
    QByteArray wanted;
    bool rootChildren = false;
    size_t partBytes = 0;

    // The splitting thread's: the scan and the skeleton's parse.
    TXmlRecordScan scan;
    xmlParserCtxtPtr skeleton = nullptr;
    int skeletonDepth = -1;      // of the element being parsed (the root's is 0)
    int64_t skeletonRecords = 0;
    bool inSkeletonRecord = false;
    bool skeletonFault = false;  // an error, or a record the scan did not write empty

    // At most kAhead records are read ahead of the reading (and what one
    // part of the file holds); once there, the reading goes back to half as
    // many before the next part is read. The threads wake each other only
    // when one waits for what the other did: a record handed back waits for
    // a worker that wakes for a record to parse.
    static constexpr int64_t kAhead = 64;
    struct TJob {
        int64_t seq = 0;
        TXmlRecordScan::TRecord record;
    };
    struct TSlot {
        bool ready = false;
        TParsed parsed;
    };
    std::mutex lock;
    std::condition_variable toReader;    // a record parsed or confirmed, the end, a doubt
    std::condition_variable toWorkers;   // a record to parse, stop
    std::condition_variable toSplitter;  // room to read ahead, stop
    std::deque<TJob> jobs;
    std::deque<TSlot> ahead;  // the records from the next to give on, parsed or not yet
    std::vector<TParsed> done;
    int64_t dispatched = 0;  // records found
    int64_t confirmed = 0;   // records the skeleton's parse has passed
    int64_t given = 0;
    bool ended = false;
    bool doubt = false;
    bool stop = false;
    bool readerWaits = false;
    bool splitterWaits = false;
    TParsed out;  // the record given last
    std::thread splitter;
    std::vector<std::thread> workers;

    State(int fd_, const QByteArray &record, bool rootChildren_, int partBytes_)
        : fd(fd_), wanted(record), rootChildren(rootChildren_), partBytes(size_t(std::max(partBytes_, 1))),
          scan(record, rootChildren_, size_t(64) << 20)
    {
    }

    ~State()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            stop = true;
        }
        toWorkers.notify_all();
        toSplitter.notify_all();
        if (splitter.joinable())
            splitter.join();
        for (std::thread &w : workers)
            if (w.joinable())
                w.join();
        Free(out);
        for (TSlot &s : ahead)
            Free(s.parsed);
        for (TParsed &p : done)
            Free(p);
        if (skeleton)
            FreeXmlParser(skeleton);
    }

    // The skeleton's handlers: the depth of its elements and its records,
    // each of which must be empty (the scan's).
    static State *Of(void *ctx) { return static_cast<State *>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

    static void SkeletonStart(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *, int,
                              const xmlChar **, int, int, const xmlChar **) noexcept
    {
        State *s = Of(ctx);
        const int at = ++s->skeletonDepth;
        if (s->inSkeletonRecord) {
            s->skeletonFault = true;
            return;
        }
        if (at > 0 && (!s->rootChildren || at == 1) && XmlNameIs(localname, s->wanted.constData())) {
            s->inSkeletonRecord = true;
            ++s->skeletonRecords;
        }
    }

    static void SkeletonEnd(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) noexcept
    {
        State *s = Of(ctx);
        --s->skeletonDepth;
        s->inSkeletonRecord = false;
    }

    static void SkeletonText(void *ctx, const xmlChar *, int) noexcept
    {
        State *s = Of(ctx);
        if (s->inSkeletonRecord)
            s->skeletonFault = true;
    }

    static void SkeletonFault(void *ctx, xmlError *err) noexcept
    {
        if (err && err->level >= XML_ERR_ERROR)
            Of(ctx)->skeletonFault = true;
    }

    static void Ignore(void *, const xmlChar *, const xmlChar *) noexcept {}
    static void IgnoreComment(void *, const xmlChar *) noexcept {}

    void OpenSkeleton()
    {
        skeleton = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
        if (!skeleton)
            throw std::bad_alloc();
        skeleton->_private = this;
        UseRecordParsing(skeleton);
        // No tree: the parse checks the document, the handlers count.
        xmlSAXHandler *sax = skeleton->sax;
        sax->startElementNs = &SkeletonStart;
        sax->endElementNs = &SkeletonEnd;
        sax->characters = &SkeletonText;
        sax->ignorableWhitespace = &SkeletonText;
        sax->cdataBlock = &SkeletonText;
        sax->comment = &IgnoreComment;
        sax->processingInstruction = &Ignore;
        sax->reference = nullptr;
        sax->serror = &SkeletonFault;
    }

    // The splitting thread: a part of the file whenever fewer than kAhead
    // records are ahead of the reading, until the document ends, a doubt,
    // or the reading stops.
    void Split() noexcept
    {
        std::vector<char> part;
        std::string bytes;
        std::vector<TXmlRecordScan::TRecord> found;
        bool clean = false;
        try {
            part.resize(partBytes);
            for (qint64 offset = 0;;) {
                {
                    std::unique_lock<std::mutex> l(lock);
                    if (dispatched - given >= kAhead) {
                        splitterWaits = true;
                        toSplitter.wait(l, [this] { return stop || doubt || dispatched - given <= kAhead / 2; });
                        splitterWaits = false;
                    }
                    if (stop || doubt)
                        return;
                }
                ssize_t n;
                do
                    n = ::pread(fd, part.data(), part.size(), off_t(offset));
                while (n < 0 && errno == EINTR);
                if (n < 0 || offset + n > TNativeXml::MaxXmlFileBytes)
                    break;
                offset += n;
                const bool end = n == 0;
                scan.Feed(part.data(), size_t(n), end, bytes, found);
                if (scan.Stopped())
                    break;
                if (!found.empty()) {
                    {
                        std::lock_guard<std::mutex> l(lock);
                        for (TXmlRecordScan::TRecord &r : found) {
                            jobs.push_back({dispatched, std::move(r)});
                            ahead.emplace_back();
                            ++dispatched;
                        }
                    }
                    found.clear();
                    toWorkers.notify_all();
                }
                const int ret = xmlParseChunk(skeleton, bytes.data(), int(bytes.size()), end ? 1 : 0);
                bytes.clear();
                if (ret != 0 || !skeleton->wellFormed || skeletonFault ||
                    (skeleton->instate == XML_PARSER_EOF && !end))
                    break;
                bool wake;
                {
                    std::lock_guard<std::mutex> l(lock);
                    confirmed = skeletonRecords;
                    wake = readerWaits;
                }
                if (wake)
                    toReader.notify_one();
                if (end) {
                    clean = skeletonRecords == scan.Records() && skeletonDepth == -1;
                    break;
                }
            }
        } catch (...) {
            clean = false;
        }
        {
            std::lock_guard<std::mutex> l(lock);
            if (clean)
                ended = true;
            else
                doubt = true;
        }
        toReader.notify_all();
    }

    // A worker: frees the records handed back, parses the next found.
    void Work() noexcept
    {
        std::vector<TParsed> freeing;
        for (;;) {
            TJob job;
            bool have = false;
            {
                std::unique_lock<std::mutex> l(lock);
                toWorkers.wait(l, [this] { return stop || !jobs.empty(); });
                if (stop)
                    return;
                freeing.swap(done);
                if (!jobs.empty()) {
                    job = std::move(jobs.front());
                    jobs.pop_front();
                    have = true;
                }
            }
            for (TParsed &p : freeing)
                Free(p);
            freeing.clear();
            if (!have)
                continue;
            TParsed parsed;
            const bool ok = ParseRecord(job.record, parsed);
            job.record.bytes = std::string();
            bool wake;
            {
                std::lock_guard<std::mutex> l(lock);
                if (ok)
                    ahead[size_t(job.seq - given)] = {true, parsed};
                else
                    doubt = true;
                wake = readerWaits && (!ok || job.seq == given);
            }
            if (wake)
                toReader.notify_one();
        }
    }
};

TXmlRecordChunks::TXmlRecordChunks(int fd, const QByteArray &record, bool rootChildren, int workers, int partBytes)
    : FState(std::make_unique<State>(fd, record, rootChildren, partBytes))
{
    State &s = *FState;
    s.OpenSkeleton();
    // A thread that cannot be started leaves the others to stop with the state.
    s.splitter = std::thread([&s] { s.Split(); });
    for (int i = 0; i < std::max(workers, 1); ++i)
        s.workers.emplace_back([&s] { s.Work(); });
}

TXmlRecordChunks::~TXmlRecordChunks() = default;

int64_t TXmlRecordChunks::Given() const
{
    std::lock_guard<std::mutex> l(FState->lock);
    return FState->given;
}

TXmlRecordChunks::TTake TXmlRecordChunks::Take(xmlNode *&record)
{
    State &s = *FState;
    record = nullptr;
    std::unique_lock<std::mutex> l(s.lock);
    if (s.out.node) {
        // Handed back to be freed beside the parsing (here when it cannot be).
        try {
            s.done.push_back(s.out);
            s.out = TParsed();
        } catch (...) {
            Free(s.out);
        }
    }
    s.readerWaits = true;
    s.toReader.wait(l, [&s] {
        return s.doubt || (s.given < s.confirmed && s.ahead.front().ready) || (s.ended && s.given == s.dispatched);
    });
    s.readerWaits = false;
    if (s.doubt)
        return TTake::Doubt;
    if (s.given == s.dispatched)
        return TTake::End;
    s.out = s.ahead.front().parsed;
    s.ahead.pop_front();
    ++s.given;
    record = s.out.node;
    const bool wake = s.splitterWaits && s.dispatched - s.given <= State::kAhead / 2;
    l.unlock();
    if (wake)
        s.toSplitter.notify_one();
    return TTake::Record;
}
