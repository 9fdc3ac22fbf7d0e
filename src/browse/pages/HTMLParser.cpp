#include "browse/pages/HTMLParser.h"

#include "core/VekCommonText.h"
#include "core/VekHtmlTags.h"

#include <algorithm>
#include <utility>

namespace {

const QSet<QString> &ImpliedEndTags()
{
    static const QSet<QString> s{QStringLiteral("p"),     QStringLiteral("dt"),       QStringLiteral("dd"),
                                 QStringLiteral("li"),    QStringLiteral("option"),   QStringLiteral("thead"),
                                 QStringLiteral("tfoot"), QStringLiteral("colgroup"), QStringLiteral("tr"),
                                 QStringLiteral("th"),    QStringLiteral("td"),       QStringLiteral("body"),
                                 QStringLiteral("html"),  QStringLiteral("head")};
    return s;
}

// The block elements of HTML 4.01 Transitional.
const QSet<QString> &BlockElements()
{
    static const QSet<QString> s{
        QStringLiteral("p"),        QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"),       QStringLiteral("h4"),         QStringLiteral("h5"),
        QStringLiteral("h6"),       QStringLiteral("ul"),         QStringLiteral("ol"),
        QStringLiteral("dir"),      QStringLiteral("menu"),       QStringLiteral("pre"),
        QStringLiteral("dl"),       QStringLiteral("div"),        QStringLiteral("center"),
        QStringLiteral("noscript"), QStringLiteral("noframes"),   QStringLiteral("blockquote"),
        QStringLiteral("form"),     QStringLiteral("isindex"),    QStringLiteral("hr"),
        QStringLiteral("table"),    QStringLiteral("fieldset"),   QStringLiteral("address")};
    return s;
}

const QSet<QString> &EmptyElements()
{
    static const QSet<QString> s{QStringLiteral("basefont"), QStringLiteral("br"),    QStringLiteral("area"),
                                 QStringLiteral("link"),     QStringLiteral("img"),   QStringLiteral("param"),
                                 QStringLiteral("hr"),       QStringLiteral("input"), QStringLiteral("col"),
                                 QStringLiteral("frame"),    QStringLiteral("isindex"), QStringLiteral("base"),
                                 QStringLiteral("meta")};
    return s;
}

// The open elements: one entry per element, the name in ASCII lower case
// with its node; the last entry is the top.
class TStack
{
public:
    bool IsEmpty() const { return FItems.isEmpty(); }
    QString TopName() const { return FItems.isEmpty() ? QString() : FItems.last().first; }
    TTagNode *TopNode() const { return FItems.isEmpty() ? nullptr : FItems.last().second; }
    void Push(const QString &Name, TTagNode *Node) { FItems.append({Name, Node}); }
    void Pop()
    {
        if (!FItems.isEmpty())
            FItems.removeLast();
    }
    bool Contains(const QString &Name) const
    {
        return std::any_of(FItems.cbegin(), FItems.cend(), [&](const auto &e) { return e.first == Name; });
    }

private:
    QList<std::pair<QString, TTagNode *>> FItems;
};

enum TParseState { psText = 0, psStartTag = 1, psEndTag = 3, psComment = 4, psDeclaration = 5,
                   psDeclComment = 6, psDeclSection = 7 };

bool TagMatches(const TTagNode *n, const QString &lowerTag)
{
    return lowerTag.isEmpty() || lowerTag == QLatin1String("*") || AsciiLowerCase(n->Caption()) == lowerTag;
}

// Depth first, parents before children, without recursion.
template <typename Visit>
void WalkDescendants(const TTagNode *Root, Visit visit)
{
    QList<TTagNode *> work;
    for (int i = Root->ChildCount() - 1; i >= 0; --i)
        if (TTagNode *c = Root->GetChild(i))
            work.append(c);
    while (!work.isEmpty()) {
        TTagNode *n = work.takeLast();
        visit(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            if (TTagNode *c = n->GetChild(i))
                work.append(c);
    }
}

QString RenderOpen(const TTagNode *n)
{
    switch (n->NodeType()) {
    case ntElement:
        return BuildTag(n->Caption(), n->Params());
    case ntComment:
        return QStringLiteral("<!-- ") + n->Text() + QStringLiteral("-->");
    case ntDeclaration:
        return QLatin1Char('<') + n->Caption() + QLatin1Char(' ') + n->Text() + QLatin1Char('>');
    case ntCData:
        return QStringLiteral("<![CDATA[") + n->Text() + QStringLiteral("]]>");
    default:
        return n->Text();
    }
}

QString RenderClose(const TTagNode *n)
{
    if (n->NodeType() == ntElement && !n->IsEmptyElement())
        return QStringLiteral("</") + n->Caption() + QLatin1Char('>');
    return QString();
}

} // namespace

// --- TTagNode ---

TTagNode *TTagNode::GetParent() const
{
    return dynamic_cast<TTagNode *>(THierarchyNode::GetParent());
}

TTagNode *TTagNode::GetChild(int Index) const
{
    return dynamic_cast<TTagNode *>(THierarchyNode::GetChild(Index));
}

TTagNode *TTagNode::CreateChild(const QString &AText, void *AObject)
{
    return static_cast<TTagNode *>(THierarchyNode::CreateChild(AText, AObject));
}

QString TTagNode::Pedigree() const
{
    QStringList parts;
    for (const THierarchyNode *n = this; n; n = n->THierarchyNode::GetParent())
        parts.prepend(n->Caption());
    return parts.join(QLatin1Char('/'));
}

int TTagNode::Find(const QString &Tag) const
{
    const QString key = AsciiLowerCase(Tag);
    for (int i = 0; i < ChildCount(); ++i)
        if (AsciiLowerCase(FChildren.at(i)->Caption()) == key)
            return i;
    return -1;
}

void TTagNode::GetTags(const QString &Tag, TTagNodeList *Items) const
{
    if (!Items)
        return;
    Items->Clear();
    const QString key = AsciiLowerCase(Tag);
    WalkDescendants(this, [&](TTagNode *n) {
        if (TagMatches(n, key))
            Items->Add(n);
    });
}

void TTagNode::GetTagsByType(const QString &Tag, TTagNodeList *Items, const TNodeTypes &NodeTypes) const
{
    if (!Items)
        return;
    Items->Clear();
    const QString key = AsciiLowerCase(Tag);
    WalkDescendants(this, [&](TTagNode *n) {
        if (TagMatches(n, key) && NodeTypes.contains(n->NodeType()))
            Items->Add(n);
    });
}

void TTagNode::GetTagsByParam(const QString &Tag, TTagNodeList *Items, const QString &ParamValue,
                              const QString &ParamName) const
{
    if (!Items)
        return;
    Items->Clear();
    const QString key = AsciiLowerCase(Tag);
    const QString value = AsciiLowerCase(ParamValue);
    WalkDescendants(this, [&](TTagNode *n) {
        if (TagMatches(n, key) && AsciiLowerCase(n->ParamValue(ParamName)) == value)
            Items->Add(n);
    });
}

QString TTagNode::GetPCData() const
{
    QString r;
    WalkDescendants(this, [&](TTagNode *n) {
        if (n->NodeType() == ntPCData)
            r += n->Text();
    });
    return r;
}

int TTagNode::GetPCDataLength() const
{
    return int(GetPCData().size());
}

QString TTagNode::Render() const
{
    // Explicit stack: each node is entered (its opening text), then its
    // children, then left (its end tag).
    QString r;
    QList<std::pair<const TTagNode *, bool>> work;
    for (int i = ChildCount() - 1; i >= 0; --i)
        if (const TTagNode *c = GetChild(i))
            work.append({c, false});
    while (!work.isEmpty()) {
        const auto [n, leaving] = work.takeLast();
        if (leaving) {
            r += RenderClose(n);
            continue;
        }
        r += RenderOpen(n);
        work.append({n, true});
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            if (const TTagNode *c = n->GetChild(i))
                work.append({c, false});
    }
    return r;
}

// --- TTagNodeList ---

int TTagNodeList::Add(TTagNode *Item)
{
    FItems.append(Item);
    return int(FItems.size()) - 1;
}

void TTagNodeList::Insert(int Index, TTagNode *Item)
{
    FItems.insert(std::clamp<qsizetype>(Index, 0, FItems.size()), Item);
}

int TTagNodeList::IndexOf(TTagNode *Item) const
{
    return int(FItems.indexOf(Item));
}

void TTagNodeList::Delete(int Index)
{
    if (Index >= 0 && Index < FItems.size())
        FItems.removeAt(Index);
}

TTagNode *TTagNodeList::Items(int Index) const
{
    return Index >= 0 && Index < FItems.size() ? FItems.at(Index) : nullptr;
}

QString TTagNodeList::Captions(int Index) const
{
    const TTagNode *n = Items(Index);
    return n ? n->Caption() : QString();
}

void TTagNodeList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](TTagNode *a, TTagNode *b) {
        return AsciiLowerCase(a->Caption()) < AsciiLowerCase(b->Caption());
    });
}

int TTagNodeList::GetTagCount(const QString &Tag) const
{
    const QString key = AsciiLowerCase(Tag);
    return int(std::count_if(FItems.cbegin(), FItems.cend(),
                             [&](TTagNode *n) { return AsciiLowerCase(n->Caption()) == key; }));
}

TTagNode *TTagNodeList::FindTagByIndex(const QString &Tag, int Index) const
{
    const QString key = AsciiLowerCase(Tag);
    int seen = 0;
    for (TTagNode *n : FItems)
        if (AsciiLowerCase(n->Caption()) == key && seen++ == Index)
            return n;
    return nullptr;
}

int TTagNodeList::Occurence(TTagNode *Node) const
{
    if (!Node)
        return -1;
    const QString key = AsciiLowerCase(Node->Caption());
    int before = 0;
    for (TTagNode *n : FItems) {
        if (n == Node)
            return before;
        if (AsciiLowerCase(n->Caption()) == key)
            ++before;
    }
    return -1;
}

// --- THTMLParser ---

THTMLParser::THTMLParser(QObject *AOwner)
    : QObject(AOwner), FTree(new TTagNode)
{
}

THTMLParser::~THTMLParser()
{
    delete FTree;
}

void THTMLParser::Clear()
{
    // Freeing the tree under a running parse would pull the open elements
    // away from under it.
    if (!Parsing)
        FTree->Clear();
}

void THTMLParser::Parse(const QString &Text)
{
    if (Parsing)
        return;
    Parsing = true;
    // Whatever an event handler throws, the parser is ready again after it.
    struct TParsingGuard {
        bool &flag;
        ~TParsingGuard() { flag = false; }
    } guard{Parsing};
    FTree->Clear();
    TStack stack;

    int state = psText;
    QString token;         // the characters counted into the current token
    qsizetype openPos = 0; // where the current construct's "<" stands
    QChar prev;
    int row = 1, col = 1;

    auto where = [&]() {
        return QStringLiteral(" [Row:") + QString::number(row) + QStringLiteral(",Col:") + QString::number(col) +
               QLatin1Char(']');
    };
    auto warn = [&](const QString &msg) {
        if (OnSyntaxWarning)
            OnSyntaxWarning(this, msg + where());
    };
    auto parent = [&]() -> TTagNode * { return stack.IsEmpty() ? FTree : stack.TopNode(); };
    auto addNode = [&](TNodeType type, const QString &caption, const QString &text) {
        TTagNode *n = new TTagNode;
        n->SetNodeType(type);
        n->SetCaption(caption);
        n->SetText(text);
        parent()->AddChild(n);
        return n;
    };
    auto addComment = [&](const QString &tok) {
        const QString t = Trim(tok);
        if (t.startsWith(QLatin1String("--"))) {
            QString body = t.mid(2);
            if (body.endsWith(QLatin1String("--")))
                body.chop(2);
            addNode(ntComment, QStringLiteral("!"), Trim(body));
        } else {
            addNode(ntComment, QString(), QString());
        }
    };
    auto addDeclaration = [&](const QString &tok) {
        const QString t = Trim(tok);
        if (t.isEmpty()) {
            addNode(ntRoot, QString(), QString());
        } else if (!tok.startsWith(QLatin1String("[CDATA"))) {
            const qsizetype blank = t.indexOf(QLatin1Char(' '));
            if (blank < 0)
                addNode(ntDeclaration, QLatin1Char('!') + t, QString());
            else
                addNode(ntDeclaration, QLatin1Char('!') + t.left(blank), t.mid(blank + 1));
        } else {
            // The section's content exactly as written between "[CDATA["
            // and "]]", white space included.
            QString body = tok.mid(6);
            if (body.endsWith(QLatin1String("]]")))
                body.chop(2);
            if (body.startsWith(QLatin1Char('[')))
                body.remove(0, 1);
            addNode(ntCData, QStringLiteral("CDATA"), body);
        }
    };

    const qsizetype len = Text.size();
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = Text.at(i);
        const QChar next = i + 1 < len ? Text.at(i + 1) : QChar();
        const QChar next2 = i + 2 < len ? Text.at(i + 2) : QChar();
        const bool afterOpen = prev == QLatin1Char('<') && token.isEmpty();
        bool count = true;

        switch (c.unicode()) {
        case u'<':
            if (state == psStartTag) {
                warn(QStringLiteral("Unexpected \"<\" encountered"));
                count = false;
            } else if (state != psComment && state != psDeclComment && state != psDeclSection) {
                if (!token.isEmpty())
                    addNode(ntPCData, QStringLiteral("PCDATA"), token);
                token.clear();
                openPos = i;
                state = psStartTag;
                count = false;
            }
            break;
        case u'!':
        case u'?':
            if (state == psStartTag && afterOpen) {
                count = false;
                token.clear();
                state = (c == QLatin1Char('!') && next == QLatin1Char('-') && next2 == QLatin1Char('-'))
                            ? psComment : psDeclaration;
            }
            break;
        case u'/':
            if (state == psStartTag) {
                if (afterOpen) {
                    state = psEndTag;
                    token.clear();
                    count = false;
                } else if (next == QLatin1Char('>')) {
                    count = false;
                }
            }
            break;
        case u'-':
            if (state == psDeclaration && next == QLatin1Char('-') &&
                (prev == QLatin1Char('\t') || prev == QLatin1Char('\n') || prev == QLatin1Char('\r') ||
                 prev == QLatin1Char(' ')))
                state = psDeclComment;
            else if (state == psDeclComment && next == QLatin1Char('-'))
                state = psDeclaration;
            break;
        case u'[':
            if (state == psDeclaration)
                state = psDeclSection;
            break;
        case u']':
            if (state == psDeclSection && next == QLatin1Char('>'))
                state = psDeclaration;
            break;
        case u'>':
            count = false;
            switch (state) {
            case psStartTag: {
                TTagNode *n = new TTagNode;
                n->SetNodeType(ntElement);
                n->SetTagRange(openPos, i + 1);
                QString name;
                ParseTagParams(token, n->Params(), name);
                n->SetCaption(name);
                const QString lower = AsciiLowerCase(name);
                const QString top = stack.TopName();
                if (!top.isEmpty() && lower == top && ImpliedEndTags().contains(top))
                    stack.Pop();
                else if (top == QLatin1String("p") && BlockElements().contains(lower))
                    stack.Pop();
                parent()->AddChild(n);
                if (EmptyElements().contains(lower) || prev == QLatin1Char('/')) {
                    n->SetIsEmptyElement(true);
                    if (OnHTMLTag)
                        OnHTMLTag(this, n);
                } else {
                    stack.Push(lower, n);
                }
                token.clear();
                state = psText;
                break;
            }
            case psEndTag: {
                const QString name = AsciiLowerCase(Trim(token));
                if (stack.Contains(name)) {
                    while (!stack.IsEmpty()) {
                        const QString top = stack.TopName();
                        if (top == name)
                            stack.TopNode()->SetCloseTagRange(openPos, i + 1);
                        if (OnHTMLTag)
                            OnHTMLTag(this, stack.TopNode());
                        stack.Pop();
                        if (top == name)
                            break;
                    }
                } else {
                    warn(QStringLiteral("End tag found without matching start tag: ") + name);
                }
                token.clear();
                state = psText;
                break;
            }
            case psComment:
                if (!TrimRight(token).endsWith(QLatin1String("--"))) {
                    count = true;
                } else {
                    addComment(token);
                    token.clear();
                    state = psText;
                }
                break;
            case psDeclaration:
                addDeclaration(token);
                token.clear();
                state = psText;
                break;
            case psDeclSection:
                count = true;
                break;
            default: // text, comment inside a declaration
                warn(QStringLiteral("Unexpected \">\" encountered"));
                break;
            }
            break;
        default:
            break;
        }

        if (count)
            token += c;
        prev = c;
        ++col;
        if (c == QLatin1Char('\n') || col > 256) {
            ++row;
            col = 1;
        }
    }

    // Nothing written after the last tag is lost: trailing text, and an
    // unfinished construct as the text it was written as.
    if (state == psText) {
        if (!token.isEmpty())
            addNode(ntPCData, QStringLiteral("PCDATA"), token);
    } else {
        addNode(ntPCData, QStringLiteral("PCDATA"), Text.mid(openPos));
    }
}
