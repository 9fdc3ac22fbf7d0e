#include "platform/xml/XmlRecordScan.h"

#include "platform/xml/XmlParsing.h"

#include <algorithm>
#include <cstring>
#include <string_view>

TXmlRecordScan::TXmlRecordScan(const QByteArray &record, bool rootChildren, size_t maxRecordBytes)
    : FName(record), FRootChildren(rootChildren), FMaxRecordBytes(maxRecordBytes)
{
}

// The markup that begins at at (a "<"): its kind, the offset after it and,
// for a tag, where its name ends. More when the bytes read so far end
// inside it.
TXmlRecordScan::TToken TXmlRecordScan::Token(size_t at, bool end, size_t &after, size_t &nameEnd) const
{
    const std::string_view b(FBuf);
    const TToken more = end ? TToken::Stop : TToken::More;
    auto closedBy = [&](size_t from, std::string_view close) {
        const size_t found = b.find(close, from);
        if (found == std::string_view::npos)
            return more;
        after = found + close.size();
        return TToken::Other;
    };
    if (at + 1 >= b.size())
        return more;
    const char next = b[at + 1];
    if (next == '?')
        return closedBy(at + 2, "?>");
    if (next == '!') {
        for (std::string_view open : {std::string_view("<!--"), std::string_view("<![CDATA[")}) {
            const size_t have = std::min(b.size() - at, open.size());
            if (b.compare(at, have, open.substr(0, have)) != 0)
                continue;
            if (have < open.size())
                return more;
            return closedBy(at + open.size(), open.size() == 4 ? "-->" : "]]>");
        }
        return TToken::Stop;  // a document type declaration, or what no parse accepts
    }
    const bool isEnd = next == '/';
    size_t i = at + (isEnd ? 2 : 1);
    while (i < b.size() && !IsXmlBlank(b[i]) && b[i] != '/' && b[i] != '>' && b[i] != '<')
        ++i;
    if (i == b.size())
        return more;
    if (i == at + (isEnd ? 2 : 1) || b[i] == '<')
        return TToken::Stop;  // no name
    nameEnd = i;
    // To the tag's ">", past quoted values.
    for (;;) {
        const size_t stop = b.find_first_of(isEnd ? std::string_view(">") : std::string_view(">\"'<"), i);
        if (stop == std::string_view::npos)
            return more;
        const char c = b[stop];
        if (c == '<')
            return TToken::Stop;
        if (c == '>') {
            after = stop + 1;
            if (isEnd)
                return TToken::End;
            return b[stop - 1] == '/' ? TToken::Empty : TToken::Start;
        }
        const size_t closing = b.find(c, stop + 1);
        if (closing == std::string_view::npos)
            return more;
        i = closing + 1;
    }
}

bool TXmlRecordScan::IsRecordName(size_t from, size_t to) const
{
    if (to - from != size_t(FName.size()))
        return false;
    for (size_t i = 0; i < to - from; ++i)
        if (XmlFoldAscii(uchar(FBuf[from + i])) != XmlFoldAscii(uchar(FName[qsizetype(i)])))
            return false;
    return true;
}

// The line of that offset (offsets asked for only grow): the parser counts
// line feeds, a carriage return before one included.
int64_t TXmlRecordScan::LineAt(size_t offset)
{
    FLine += std::count(FBuf.begin() + std::ptrdiff_t(FLineAt), FBuf.begin() + std::ptrdiff_t(offset), '\n');
    FLineAt = offset;
    return FLine;
}

// Drops the bytes told apart, once they are a good part of what is kept.
void TXmlRecordScan::Compact()
{
    const size_t keep = FInRecord ? FRecordStart : FPos;
    if (keep < 64 * 1024 || keep < FBuf.size() / 2)
        return;
    LineAt(keep);
    FBuf.erase(0, keep);
    FPos -= keep;
    FLineAt -= keep;
    if (FInRecord) {
        FRecordStart -= keep;
        FRecordNameEnd -= keep;
    }
}

void TXmlRecordScan::Feed(const char *data, size_t size, bool end, std::string &skeleton,
                          std::vector<TRecord> &records)
{
    if (FStopped)
        return;
    FBuf.append(data, size);
    while (FPos < FBuf.size() && !FStopped) {
        const char *base = FBuf.data();
        const void *lt = std::memchr(base + FPos, '<', FBuf.size() - FPos);
        const size_t at = lt ? size_t(static_cast<const char *>(lt) - base) : FBuf.size();
        if (!FInRecord)
            skeleton.append(base + FPos, at - FPos);  // text between markup
        FPos = at;
        if (!lt)
            break;
        size_t after = 0;
        size_t nameEnd = 0;
        const TToken token = Token(at, end, after, nameEnd);
        if (token == TToken::More)
            break;
        if (token == TToken::Stop) {
            FStopped = true;
            break;
        }
        if (FInRecord) {
            if (token == TToken::Start && ++FInner + FDepth > kMaxDepth)
                FStopped = true;
            if (token == TToken::End && --FInner == 0) {
                records.push_back({FBuf.substr(FRecordStart, after - FRecordStart), FRecordLine});
                ++FRecords;
                skeleton.append(1, '<').append(FBuf, FRecordStart + 1, FRecordNameEnd - FRecordStart - 1).append("/>");
                FInRecord = false;
            }
            FPos = after;
            if (FInRecord && FPos - FRecordStart > FMaxRecordBytes)
                FStopped = true;
            continue;
        }
        if (token == TToken::Start || token == TToken::Empty) {
            // Outside the records nothing may bind a prefix: a record parsed
            // apart would not see it (a record's own tag is parsed with it).
            const std::string_view tag(base + at, after - at);
            const bool record = IsRecordName(at + 1, nameEnd) && (FRootChildren ? FDepth == 1 : FDepth >= 1);
            if (!record && (tag.substr(1, nameEnd - at - 1).find(':') != std::string_view::npos ||
                            tag.find("xmlns", nameEnd - at) != std::string_view::npos)) {
                FStopped = true;
                break;
            }
            if (record && token == TToken::Empty) {
                records.push_back({FBuf.substr(at, after - at), LineAt(at)});
                ++FRecords;
                skeleton.append(1, '<').append(FBuf, at + 1, nameEnd - at - 1).append("/>");
            } else if (record) {
                FInRecord = true;
                FRecordStart = at;
                FRecordNameEnd = nameEnd;
                FRecordLine = LineAt(at);
                FInner = 1;
                if (FDepth + 1 > kMaxDepth)
                    FStopped = true;
            } else {
                skeleton.append(tag);
                if (token == TToken::Start && ++FDepth > kMaxDepth)
                    FStopped = true;
            }
        } else {
            skeleton.append(base + at, after - at);
            if (token == TToken::End && FDepth > 0)
                --FDepth;
        }
        FPos = after;
    }
    if (end && FInRecord)
        FStopped = true;  // the document ends inside a record: the whole parse says how
    if (!FStopped)
        Compact();
}
