// Large XML documents read record by record.
#pragma once

#include "platform/xml/NativeXml.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TXmlRecordChunks;

// Reads a large document record by record: only the records parsed ahead
// of the reading are in memory, each a small tree whose nodes the TXmlNode
// operations read as they read a loaded document's. The parser's settings
// are TNativeXml's (no network, no DTD loading, no external entities,
// internal entities within the entity policy, checked over the whole file
// when it is opened).
class TXmlRecordReader
{
public:
    // The file is given to the parser chunkBytes at a time. The records are
    // parsed apart by that many workers where the document allows it (see
    // TXmlRecordChunks; none: the document parsed whole on one thread), as
    // many as suit the machine by default.
    static constexpr int DefaultChunkBytes = 64 * 1024;
    static constexpr int DefaultWorkers = -1;
    explicit TXmlRecordReader(int chunkBytes = DefaultChunkBytes, int workers = DefaultWorkers);
    ~TXmlRecordReader();
    TXmlRecordReader(const TXmlRecordReader &) = delete;
    TXmlRecordReader &operator=(const TXmlRecordReader &) = delete;

    // Opens a regular file of at most TNativeXml::MaxXmlFileBytes and reads
    // up to its root element; raises Exception as TNativeXml::LoadFromFile
    // does for a missing, unreadable, empty or malformed document (a fault
    // after the root element is raised by the Next that reaches it, once
    // the records before it have been given). The records are the elements
    // named record (compared without regard to ASCII case): the root's
    // direct children when rootChildren is set, else at any depth below
    // the root (the elements inside one found are not searched).
    void Open(const QString &path, const QString &record, bool rootChildren);
    void Close();
    // The root element's name.
    const QString &RootName() const { return FRootName; }
    // The next record in document order, taken out of the document (it has
    // no parent). The node and its subtree are valid until the next call,
    // and only to be read: the rest of the document is parsed meanwhile, on
    // a thread of the reader's. None at the end of the document.
    TXmlNode Next();
    // Whether the records are being parsed apart (see TXmlRecordChunks).
    bool ReadsApart() const { return FChunks != nullptr; }

private:
    [[noreturn]] void Fail(const QString &fallback);
    void ParseToRoot();
    void ParseOnAThread();

    struct Source;
    std::unique_ptr<Source> FSource;
    std::unique_ptr<TXmlRecordChunks> FChunks;
    int FFd = -1;
    QString FPath;
    QString FRootName;
    QByteArray FRecord;
    bool FRootChildren = false;
    int FChunkBytes;
    int FWorkers;
};
