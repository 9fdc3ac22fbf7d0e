// Changes to an HTML text at the places its parse tree names (the element
// positions THTMLParser records): an element removed with what it holds,
// an element's tags removed around what it holds, an attribute of a start
// tag set. Everything else of the text stays exactly as written, and what
// the tree calls an element is what is changed, however its tags are
// quoted or spelled.
#pragma once

#include <QList>
#include <QString>

class TTagNode;

class THtmlTextEdits
{
public:
    explicit THtmlTextEdits(const QString &Text) : FText(Text) {}

    // The element with everything it holds; an element without an end tag
    // loses its start tag only.
    void RemoveElement(const TTagNode &Node);
    // The element's start and end tags; what it holds stays.
    void RemoveTags(const TTagNode &Node);
    // The start tag written again with attribute Name (ASCII case ignored;
    // added when missing) holding Value, which is escaped here.
    void SetAttribute(const TTagNode &Node, const QString &Name, const QString &Value);

    bool IsEmpty() const { return FEdits.isEmpty(); }
    // The text with the changes made. A change inside a range that another
    // change removes or rewrites is dropped.
    QString Apply() const;

private:
    struct TEdit {
        qsizetype Start;
        qsizetype End;
        QString With;
    };
    void Replace(qsizetype Start, qsizetype End, const QString &With);

    QString FText;
    QList<TEdit> FEdits;
};

// Whether the element has the attribute Name (lower case; the attribute's
// case is ignored), with or without a value.
bool HasAttribute(const TTagNode &Node, const QString &Name);
// The element's attribute line of Name replaced by Name=Value (added when
// missing); Value as it is to stand in the tag (character references kept).
void SetAttributeLine(TTagNode &Node, const QString &Name, const QString &Value);

// Text escaped for an HTML attribute value in double quotes or for element
// content: "&", "<", ">" and the double quote as character references.
QString HtmlEscape(const QString &Text);
// A start tag written from its name and attribute lines as the parser keeps
// them ("name=value", values as written, character references kept): each
// value in double quotes, a double quote inside it as "&quot;"; EmptyTag
// closes it with " />".
QString HtmlStartTag(const QString &Name, const QStringList &Params, bool EmptyTag);
