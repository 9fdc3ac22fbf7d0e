// The XSL transformation of the record browser: an XSL template run over the
// XML of a page gives the page's HTML.
//
// The template is untrusted input. The transformation therefore
// - reads only files inside the templates folder, the template itself and
//   the page's XML (includes, imports and document() alike); nothing is
//   fetched over the network;
// - never loads a DTD or an external entity;
// - may not write files, create folders or write to the network
//   (exsl:document is refused).
//
// Every message of the libraries during a call (errors, warnings and the
// template's own xsl:message output) is collected; any message fails the
// call with the collected text.
#pragma once

#include <QString>

class TSearchCriteria;
class TXSLParamValues;

// Transforms XMLFile with StylesheetFile and writes the result to
// OutputFile (folders made as needed) as UTF-8 behind a byte-order mark,
// whatever output encoding the template asks for. Every parameter is
// passed as a string, whatever characters it holds. TemplatesFolder bounds
// what the template may read; empty means the template's own folder.
// Raises Exception:
//   "Could not parse template: <file>" CR LF CR LF <messages>
//   "Could not parse xml file" CR LF CR LF <messages>
//   "Could not apply stylesheet: <file>" CR LF CR LF <messages>
// and the file errors of writing the output.
void TransformXML(const QString &StylesheetFile, const QString &XMLFile, const TXSLParamValues *ParamValues,
                  const QString &OutputFile, const QString &TemplatesFolder = QString());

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
