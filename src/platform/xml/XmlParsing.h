// What the XML layer's parsers share: the parser's settings of every
// document and the collecting of its messages.
#pragma once

#include <QString>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

// The parser's settings of every document (see TNativeXml::LoadFromBuffer).
constexpr int kXmlParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_NOBLANKS;

// ASCII letters in lower case, as xmlStrcasecmp compares them.
inline unsigned char XmlFoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The white space of XML.
inline bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A name the same as that one without regard to ASCII case (as every
// search of the layer compares names).
bool XmlNameIs(const xmlChar *name, const char *wanted);

// An element of that name (see XmlNameIs).
bool XmlElementNamed(const xmlNode *n, const char *name);

// Frees a parser's context and the document it built.
void FreeXmlParser(xmlParserCtxtPtr ctxt);

// The first error of a parse, as the message a user is shown.
struct TXmlErrorSink {
    QString first;
};

// Keeps the parser's error in the sink when it is the parse's first (its
// line and message; warnings are passed over). Runs inside libxml2's
// frames: never throws.
void NoteXmlError(TXmlErrorSink &sink, const xmlError *err) noexcept;
