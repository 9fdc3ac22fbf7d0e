// HTML memo to plain text. May call: libxml2's HTML parser and the XML
// library's set-up.
#include "importers/HtmlMemoText.h"

#include "platform/xml/NativeXml.h"

#include <QStringList>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>

namespace {

bool NameIs(const xmlNode *node, const char *const *names)
{
    const char *n = reinterpret_cast<const char *>(node->name);
    if (!n)
        return false;
    for (; *names; ++names)
        if (std::strcmp(n, *names) == 0)  // the HTML parser gives lower-case names
            return true;
    return false;
}

const char *const BlockElements[] = {
    "p", "div", "li", "ul", "ol", "dl", "dt", "dd", "tr", "table", "thead", "tbody", "tfoot",
    "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "hr", "address", "center",
    "section", "article", "header", "footer", "nav", "aside", "form", "fieldset", "caption",
    "figure", "figcaption", "main", "title", nullptr};
const char *const SilentElements[] = {"script", "style", "head", "noscript", "template", "object",
                                      "iframe", "select", nullptr};
const char *const CellElements[] = {"td", "th", nullptr};

// Collects the text as lines.
class TTextCollector
{
public:
    void Text(const QString &text, bool preformatted)
    {
        if (preformatted) {
            const QStringList parts = text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    LineBreak();
                QString part = parts.at(i);
                if (part.endsWith(QLatin1Char('\r')))
                    part.chop(1);
                FLine += part;
            }
            FPendingBlank = false;
            return;
        }
        // Word by word: a run of blanks becomes one space between words.
        const QChar *p = text.constData();
        const QChar *const end = p + text.size();
        while (p < end) {
            if (IsBlank(*p)) {
                FPendingBlank = true;
                ++p;
                continue;
            }
            const QChar *const word = p;
            while (p < end && !IsBlank(*p))
                ++p;
            if (FPendingBlank && !FLine.isEmpty() && !FLine.endsWith(QLatin1Char('\t')))
                FLine += QLatin1Char(' ');
            FPendingBlank = false;
            FLine.append(word, p - word);
        }
    }
    void LineBreak()
    {
        FLines << FLine;
        FLine.clear();
        FPendingBlank = false;
    }
    // Ends the line unless nothing has been written on it.
    void BlockBreak()
    {
        if (!FLine.isEmpty())
            LineBreak();
        FPendingBlank = false;
    }
    void Cell()
    {
        if (!FLine.isEmpty())
            FLine += QLatin1Char('\t');
        FPendingBlank = false;
    }
    QStringList Finish()
    {
        if (!FLine.isEmpty())
            LineBreak();
        return FLines;
    }

private:
    static bool IsBlank(QChar c)
    {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\f');
    }

    QStringList FLines;
    QString FLine;
    bool FPendingBlank = false;
};

void Walk(const xmlNode *node, TTextCollector &out, bool preformatted)
{
    for (; node; node = node->next) {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (node->content)
                out.Text(QString::fromUtf8(reinterpret_cast<const char *>(node->content)), preformatted);
            break;
        case XML_ELEMENT_NODE: {
            static const char *const br[] = {"br", nullptr};
            static const char *const pre[] = {"pre", "textarea", "listing", "xmp", nullptr};
            if (NameIs(node, SilentElements))
                break;
            if (NameIs(node, br)) {
                out.LineBreak();
                break;
            }
            const bool block = NameIs(node, BlockElements);
            if (block)
                out.BlockBreak();
            if (NameIs(node, CellElements))
                out.Cell();
            Walk(node->children, out, preformatted || NameIs(node, pre));
            if (block)
                out.BlockBreak();
            break;
        }
        default:
            break;
        }
    }
}

// Breaks one line at blanks so that no piece is longer than width (a longer
// word stays whole).
void WrapLine(const QString &line, int width, QStringList &result)
{
    QString rest = line;
    while (width > 0 && rest.size() > width) {
        qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), width);
        if (cut <= 0) {
            cut = rest.indexOf(QLatin1Char(' '), width);
            if (cut < 0)
                break;
        }
        result << rest.left(cut);
        qsizetype next = cut;
        while (next < rest.size() && rest.at(next) == QLatin1Char(' '))
            ++next;
        rest = rest.mid(next);
    }
    result << rest;
}

// A text without markup that the HTML parser would give back unchanged as
// the text of one paragraph: no tag or character reference, and only
// characters it keeps as they are (no control character but tab and line
// ends, no surrogate, no byte order mark, no non-character).
bool IsPlainText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 ? !(u == '\t' || u == '\n' || u == '\r')
                     : (u == '<' || u == '&' || (u >= 0x7F && u < 0xA0) || (u >= 0xD800 && u < 0xE000) ||
                        u == 0xFEFF || u >= 0xFFFE))
            return false;
    }
    return true;
}

} // namespace

QString HtmlMemoToText(const QString &html, int lineWidth)
{
    if (html.isEmpty())
        return QString();
    TTextCollector collector;
    if (IsPlainText(html)) {
        // Most memos are plain text: the paragraph the parser would make of
        // it, without parsing.
        collector.Text(html, false);
    } else {
        InitXmlLibrary();
        const QByteArray utf8 = html.toUtf8();
        htmlDocPtr doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
        if (!doc)
            return QString();
        Walk(xmlDocGetRootElement(doc), collector, false);
        xmlFreeDoc(doc);
    }

    QStringList lines;
    for (const QString &line : collector.Finish()) {
        QString trimmed = line;
        while (!trimmed.isEmpty() && (trimmed.endsWith(QLatin1Char(' ')) || trimmed.endsWith(QLatin1Char('\t'))))
            trimmed.chop(1);
        WrapLine(trimmed, lineWidth, lines);
    }
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n"));
}
