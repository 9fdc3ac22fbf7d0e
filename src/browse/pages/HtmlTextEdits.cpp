#include "browse/pages/HtmlTextEdits.h"

#include "browse/pages/HTMLParser.h"
#include "core/VekCommonText.h"

#include <algorithm>

QString HtmlEscape(const QString &Text)
{
    QString r;
    r.reserve(Text.size());
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'&': r += QLatin1String("&amp;"); break;
        case u'<': r += QLatin1String("&lt;"); break;
        case u'>': r += QLatin1String("&gt;"); break;
        case u'"': r += QLatin1String("&quot;"); break;
        default: r += c;
        }
    }
    return r;
}

bool HasAttribute(const TTagNode &Node, const QString &Name)
{
    for (const QString &p : Node.Params())
        if (AsciiLowerCase(p.section(QLatin1Char('='), 0, 0)) == Name)
            return true;
    return false;
}

void SetAttributeLine(TTagNode &Node, const QString &Name, const QString &Value)
{
    for (QString &p : Node.Params()) {
        if (AsciiLowerCase(p.section(QLatin1Char('='), 0, 0)) == Name) {
            p = Name + QLatin1Char('=') + Value;
            return;
        }
    }
    Node.Params().append(Name + QLatin1Char('=') + Value);
}

QString HtmlStartTag(const QString &Name, const QStringList &Params, bool EmptyTag)
{
    QString r = QLatin1Char('<') + Name;
    for (const QString &line : Params) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        r += QLatin1Char(' ');
        if (eq < 0) {
            r += line;
            continue;
        }
        QString value = line.mid(eq + 1);
        value.replace(QLatin1Char('"'), QLatin1String("&quot;"));
        r += line.left(eq) + QLatin1String("=\"") + value + QLatin1Char('"');
    }
    return r + (EmptyTag ? QStringLiteral(" />") : QStringLiteral(">"));
}

void THtmlTextEdits::Replace(qsizetype Start, qsizetype End, const QString &With)
{
    if (Start < 0 || End < Start || End > FText.size())
        return;
    FEdits.append({Start, End, With});
}

void THtmlTextEdits::RemoveElement(const TTagNode &Node)
{
    if (Node.CloseTagEnd() >= 0)
        Replace(Node.TagStart(), Node.CloseTagEnd(), QString());
    else
        Replace(Node.TagStart(), Node.TagEnd(), QString());
}

void THtmlTextEdits::RemoveTags(const TTagNode &Node)
{
    Replace(Node.TagStart(), Node.TagEnd(), QString());
    if (Node.CloseTagStart() >= 0)
        Replace(Node.CloseTagStart(), Node.CloseTagEnd(), QString());
}

void THtmlTextEdits::SetAttribute(const TTagNode &Node, const QString &Name, const QString &Value)
{
    if (Node.TagStart() < 0)
        return;
    QStringList params = Node.Params();
    const QString line = Name + QLatin1Char('=') + HtmlEscape(Value);
    bool found = false;
    for (QString &p : params) {
        const QString key = p.left(p.indexOf(QLatin1Char('=')));
        if (AsciiLowerCase(key) == AsciiLowerCase(Name)) {
            p = line;
            found = true;
            break;
        }
    }
    if (!found)
        params.append(line);
    const bool emptyTag = FText.mid(Node.TagStart(), Node.TagEnd() - Node.TagStart()).endsWith(QLatin1String("/>"));
    Replace(Node.TagStart(), Node.TagEnd(), HtmlStartTag(Node.Caption(), params, emptyTag));
}

QString THtmlTextEdits::Apply() const
{
    QList<TEdit> edits = FEdits;
    // Outer ranges first, so that a change inside one is dropped.
    std::stable_sort(edits.begin(), edits.end(), [](const TEdit &a, const TEdit &b) {
        return a.Start != b.Start ? a.Start < b.Start : a.End > b.End;
    });
    QString r;
    qsizetype pos = 0;
    for (const TEdit &e : edits) {
        if (e.Start < pos)
            continue;
        r += QStringView(FText).mid(pos, e.Start - pos);
        r += e.With;
        pos = e.End;
    }
    r += QStringView(FText).mid(pos);
    return r;
}
