// The XSL transformation of the record browser: an XSL template run over the
// XML of a page gives the page's HTML.
//
// The template is untrusted input. The transformation therefore
// - runs in a process of its own (TConfinedProcess), within the limits of
//   TXSLTLimits: a template that recurses without end, doubles a text
//   until it fills the memory or crashes the libraries ends there, and the
//   call raises with the bound that was met; only the page's bytes (or the
//   message) come back;
// - reads only files inside the templates folder, the template itself and
//   the page's XML (includes, imports and document() alike); nothing is
//   fetched over the network;
// - never loads a DTD or an external entity; the entities a document
//   declares are held to the entity policy (XmlEntityGuard.h);
// - may not write files, create folders or write to the network
//   (exsl:document is refused).
//
// Every message of the libraries during a call (errors, warnings and the
// template's own xsl:message output) is collected; any message fails the
// call with the collected text.
#pragma once

#include <QString>

#include <cstddef>

class TSearchCriteria;
class TXSLParamValues;

// The bounds of one transformation.
struct TXSLTLimits {
    // Wall-clock time from the start of the call to the page's bytes (the
    // process's processor time is bounded a second above it): a list page
    // of the largest XML read (64 MB) takes about 7 s.
    int TimeMs = 15000;
    // Address space the transformation's process may add to the caller's:
    // that page's trees take 1.4 GB.
    std::size_t MemoryBytes = std::size_t(2) << 30;
    // Template calls nested in each other (libxslt's own bound, which the
    // stack of the calling thread holds).
    int MaxTemplateDepth = 3000;
    // The page's bytes, as large as the largest page XML read.
    qint64 MaxPageBytes = 64 * 1024 * 1024;
};

// Transforms XMLFile with StylesheetFile and writes the result to
// OutputFile (folders made as needed) as UTF-8 behind a byte-order mark,
// whatever output encoding the template asks for. Every parameter is
// passed as a string, whatever characters it holds. TemplatesFolder bounds
// what the template may read; empty means the template's own folder.
// Raises Exception:
//   "Could not parse template: <file>" CR LF CR LF <messages>
//   "Could not parse xml file" CR LF CR LF <messages>
//   "Could not apply stylesheet: <file>" CR LF CR LF <messages>, or the
//     bound met: "The transformation takes longer than <n> ms.",
//     "The transformation needs more than <n> MB of memory.", "The page
//     would be larger than <n> bytes.", "The transformation failed
//     (signal <n>)." or "(exit status <n>)."
// and the file errors of writing the output.
void TransformXML(const QString &StylesheetFile, const QString &XMLFile, const TXSLParamValues *ParamValues,
                  const QString &OutputFile, const QString &TemplatesFolder = QString(),
                  const TXSLTLimits &Limits = TXSLTLimits());

// One message line as collected: file URLs become the paths they name
// ("file:///a/My%20Templates/t.xsl:3: parser error" becomes
// "/a/My Templates/t.xsl:3: parser error"; a drive path's URL
// "file:///C:/My%20Templates/t.xsl" becomes "C:\My Templates\t.xsl"),
// "%20" becomes a blank and trailing line breaks go.
QString CleanXSLTErrorLine(const QString &Line);

// The filter placeholders of a list title: "|operator" N "|" and "|filter"
// N "|" stand for the operator name (lower case) and the value of the N-th
// condition of Criteria (parentheses and OR items are not counted). A
// "Contains" or "Is not equal to" condition on the empty text drops its
// operator and shows "*" for its value. Replaced texts are not searched
// again. Backspace and TAB characters are removed from a text that holds
// placeholders; any other text is returned unchanged.
QString ReplaceFilterPlaceholders(const QString &Text, const TSearchCriteria *Criteria);
