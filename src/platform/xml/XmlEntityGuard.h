// The entity policy of every XML document the program parses (the
// importers' exports, streamed or whole, the record browser's templates and
// page data): checked before the parser substitutes a single entity, so a
// document made to amplify never reaches it.
//
// - Internal general entities may be declared (templates declare &nbsp;
//   and the like), but each may expand to at most kMaxXmlEntityExpansion
//   bytes, be nested at most kMaxXmlEntityNesting deep and never refer to
//   itself; and all entity references of the document together (counted
//   where they are written, with what they expand to) may expand to at
//   most kMaxXmlEntityExpansion bytes. Every reference counts at least one
//   byte, as the parser works for it even when its entity is empty. A
//   real export declares no entity at all, and a template a few short
//   ones.
// - Parameter entities are refused: they would build the declarations
//   while the document type is read.
// - External entities are never loaded (NativeXml's loader refuses them);
//   here they count as empty.
//
// The check is a parse of its own by libxml2, with the settings of the
// parse that follows (whole from memory, or a part at a time from a file)
// but substituting nothing and building no tree: the declarations and the
// references are what the parser reads, in whatever encoding the document
// is written or declares (UTF-7, UTF-16 or UTF-32 without a byte-order
// mark, EBCDIC...). The parse stops at the document type when no entity is
// declared, and at the first reference past the bound.
//
// libxml2 2.9.14 bounds only some shapes of amplification (a few entities
// each expanded many times pass its checks), so the bound is ours and does
// not lean on the library's limits; what its own limits stop (a reference
// in an attribute's default inside the document type) is refused too.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

constexpr qint64 kMaxXmlEntityExpansion = qint64(1) << 20;
constexpr int kMaxXmlEntityNesting = 40;

// Reads the document's bytes at an offset into buffer (up to size bytes);
// the count read, 0 at the end, -1 on a failure.
using TXmlByteReader = std::function<qint64(qint64 offset, char *buffer, qint64 size)>;

// Why the document may not be parsed, as the message the user gets: "The
// XML document \"<file>\" is refused: <cause>." (without the name when file
// is empty), the cause for instance "its entity \"e9\" would expand to more
// than 1048576 bytes (entity amplification)"; empty when it may be parsed.
// A document too malformed for its declarations to be read is left to the
// parser, which reports it.
QString XmlEntityRefusal(const TXmlByteReader &read, const QString &file);
QString XmlEntityRefusal(const QByteArray &document, const QString &file);
