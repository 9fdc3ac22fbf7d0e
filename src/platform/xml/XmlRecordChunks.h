// A document's records parsed apart, on several threads (the record
// reader's; see TXmlRecordReader).
#pragma once

#include <QByteArray>

#include <libxml/tree.h>

#include <cstdint>
#include <memory>

// The settings of a record's parse, the whole document's and a record's
// apart alike: a loaded document's (see TNativeXml::LoadFromBuffer), the
// tree built as a streaming reader builds it (names in the parser's
// dictionary, compact texts, each reference to an entity given a copy of
// its nodes, so that freeing a record never frees what a later reference
// copies), line numbers kept.
void UseRecordParsing(xmlParserCtxtPtr ctxt);

// Reads a document as a TXmlRecordReader does, its records parsed apart: a
// thread reads the file, tells the records apart from the rest
// (TXmlRecordScan) and parses the rest with each record written as an
// empty element, which checks everything outside the records and where
// each record stands; the records are parsed by the workers, each as a
// document of its own with the reader's settings, and given in document
// order once both parses have passed them. Whatever either parse reports
// (an error, a warning raised as an error) or the scan does not split is a
// doubt: the reading is then the whole document's parse, which alone says
// what is wrong and where.
class TXmlRecordChunks
{
public:
    enum class TTake { Record, End, Doubt };

    // Reads the file behind fd from its start (the descriptor stays the
    // caller's, its position untouched), partBytes at a time. Raises
    // std::system_error when no thread can be started.
    TXmlRecordChunks(int fd, const QByteArray &record, bool rootChildren, int workers, int partBytes);
    ~TXmlRecordChunks();
    TXmlRecordChunks(const TXmlRecordChunks &) = delete;
    TXmlRecordChunks &operator=(const TXmlRecordChunks &) = delete;

    // The next record (valid until the next call), the end of the
    // document, or a doubt, after which nothing more is given.
    TTake Take(xmlNode *&record);
    // The records given so far.
    int64_t Given() const;

private:
    struct State;
    std::unique_ptr<State> FState;
};
