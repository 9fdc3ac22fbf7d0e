// A tolerant HTML parser. THTMLParser reads HTML text into a tree of
// TTagNode objects (elements, text, comments, declarations, CDATA),
// closes elements whose end tags HTML lets authors leave out, reports each
// closed element and each syntax problem through its events, and renders
// the tree back to HTML.
#pragma once

#include "browse/pages/Hierarchy.h"

#include <QObject>
#include <QSet>

// Node types of the parser's tree.
enum : TNodeType {
    ntRoot = 0,        // the parser's tree (Caption and Text empty)
    ntElement = 1,     // Caption: tag name as written; Params: "name=value"
    ntPCData = 2,      // Caption "PCDATA"; Text as written, entities kept
    ntComment = 3,     // Caption "!"; Text: the comment, trimmed
    ntDeclaration = 4, // Caption "!" + first word; Text: the rest
    ntCData = 5        // Caption "CDATA"; Text: the section's content
};
using TNodeTypes = QSet<TNodeType>;

class TTagNodeList;

class TTagNode : public THierarchyNode
{
public:
    TTagNode *GetParent() const override;
    TTagNode *GetChild(int Index) const override;
    TTagNode *Create() const override { return new TTagNode; }
    // Children of a tag node are tag nodes as well.
    TTagNode *CreateChild(const QString &AText, void *AObject) override;
    TTagNode *operator[](int Index) const { return GetChild(Index); }

    bool IsEmptyElement() const { return FIsEmptyElement; }
    void SetIsEmptyElement(bool Value) { FIsEmptyElement = Value; }
    // Where an element stands in the text it was parsed from (0-based
    // UTF-16 offsets, -1 when unknown): its start tag from "<" to just
    // after ">", and its end tag when one was written (an element closed
    // by the end of its parent or of the text has none).
    qsizetype TagStart() const { return FTagStart; }
    qsizetype TagEnd() const { return FTagEnd; }
    qsizetype CloseTagStart() const { return FCloseTagStart; }
    qsizetype CloseTagEnd() const { return FCloseTagEnd; }
    void SetTagRange(qsizetype Start, qsizetype End) { FTagStart = Start; FTagEnd = End; }
    void SetCloseTagRange(qsizetype Start, qsizetype End) { FCloseTagStart = Start; FCloseTagEnd = End; }
    // Captions from the top of the tree down to this node joined by "/"
    // ("/html/body/p" below the parser's root).
    QString Pedigree() const;

    // First child whose Caption equals Tag, ASCII case ignored; -1 if none.
    int Find(const QString &Tag) const;
    // Items is cleared and receives every descendant (depth first, parents
    // first) whose Caption equals Tag ignoring case; every descendant when
    // Tag is empty or "*". Nothing happens when Items is none.
    void GetTags(const QString &Tag, TTagNodeList *Items) const;
    void GetTagsByType(const QString &Tag, TTagNodeList *Items, const TNodeTypes &NodeTypes) const;
    void GetTagsByParam(const QString &Tag, TTagNodeList *Items, const QString &ParamValue,
                        const QString &ParamName) const;
    // The texts of all text nodes of the subtree in document order.
    QString GetPCData() const;
    int GetPCDataLength() const;
    // The node's children rendered back to HTML.
    QString Render() const;

private:
    bool FIsEmptyElement = false;
    qsizetype FTagStart = -1;
    qsizetype FTagEnd = -1;
    qsizetype FCloseTagStart = -1;
    qsizetype FCloseTagEnd = -1;
};

// Search results: the nodes stay owned by their tree.
class TTagNodeList
{
public:
    int Add(TTagNode *Item);
    void Insert(int Index, TTagNode *Item);
    int IndexOf(TTagNode *Item) const;
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    // None / empty text out of range.
    TTagNode *Items(int Index) const;
    TTagNode *operator[](int Index) const { return Items(Index); }
    QString Captions(int Index) const;
    // Orders by Caption, ASCII case ignored.
    void Sort();
    int GetTagCount(const QString &Tag) const;
    // The Index-th (from 0) item with caption Tag, or none.
    TTagNode *FindTagByIndex(const QString &Tag, int Index) const;
    // How many items with Node's caption come before Node; -1 when Node is
    // not in the list.
    int Occurence(TTagNode *Node) const;

private:
    QList<TTagNode *> FItems;
};

using THTMLTagNotifyEvent = std::function<void(QObject *Sender, TTagNode *ANode)>;
using TSyntaxNotifyEvent = std::function<void(QObject *Sender, const QString &Text)>;

class THTMLParser : public QObject
{
public:
    explicit THTMLParser(QObject *AOwner = nullptr);
    ~THTMLParser() override;

    void Clear();
    // Reads Text into Tree. A call made while a parse runs (from an event
    // handler) returns at once. An exception of an event handler ends the
    // parse (the tree keeps what was read); the next Parse and Clear work.
    void Parse(const QString &Text);

    TTagNode *Tree() const { return FTree; }
    THTMLTagNotifyEvent OnHTMLTag;
    TSyntaxNotifyEvent OnSyntaxWarning;

private:
    bool Parsing = false;
    TTagNode *FTree;
};
