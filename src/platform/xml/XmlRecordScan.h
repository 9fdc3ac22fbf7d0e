// Telling a document's records apart from the rest of it, as it is read,
// so that the records can be parsed on several threads.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits an XML document's bytes, as they are read, into its records (the
// elements a TXmlRecordReader gives: named as asked, compared without
// regard to ASCII case, the root's children or at any depth below it) and
// the skeleton: the document with each record written as an empty element
// of its name. It is not a parser: it finds where markup begins and ends
// (comments, instructions, CDATA sections, quoted attribute values), and
// both what it gives apart are parsed; a record parsed apart is the element
// the whole document's parse would give only where nothing outside it
// changes its meaning. So the scan stops (Stopped) at whatever could: a
// document type declaration (entities, defaults), a namespace declaration
// or a prefixed name outside the records, nesting deeper than kMaxDepth, a
// record larger than the bound, markup it cannot place.
class TXmlRecordScan
{
public:
    struct TRecord {
        std::string bytes;
        int64_t line = 1;  // of its first byte, counted as the parser counts lines
    };
    // Below the parser's own limit, so a document the whole parse refuses
    // for its depth is never split.
    static constexpr int kMaxDepth = 128;

    TXmlRecordScan(const QByteArray &record, bool rootChildren, size_t maxRecordBytes);

    // The file's next bytes; end after the last of them. Appends to skeleton
    // the bytes told apart so far (in order), and to records each record
    // found whole.
    void Feed(const char *data, size_t size, bool end, std::string &skeleton, std::vector<TRecord> &records);
    bool Stopped() const { return FStopped; }
    // The records found so far.
    int64_t Records() const { return FRecords; }

private:
    enum class TToken { More, Stop, Other, Start, Empty, End };
    TToken Token(size_t at, bool end, size_t &after, size_t &nameEnd) const;
    bool IsRecordName(size_t from, size_t to) const;
    int64_t LineAt(size_t offset);
    void Compact();

    QByteArray FName;
    bool FRootChildren;
    size_t FMaxRecordBytes;
    std::string FBuf;      // the bytes not yet told apart (from the open record's start)
    size_t FPos = 0;       // the next byte to look at
    int FDepth = 0;        // elements open outside the records
    bool FInRecord = false;
    size_t FRecordStart = 0;
    size_t FRecordNameEnd = 0;
    int64_t FRecordLine = 1;
    int FInner = 0;        // elements open inside the record
    size_t FLineAt = 0;    // FLine is the line of this offset
    int64_t FLine = 1;
    int64_t FRecords = 0;
    bool FStopped = false;
};
