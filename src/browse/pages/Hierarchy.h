// A general tree node: owned children, a caption, a text, a parameter list
// and an untyped data reference. The HTML parser's nodes derive from it.
// Walks over the tree (ForEach, freeing) use an explicit stack, so very
// deep trees never exhaust the call stack.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class THierarchyNode;

using TNodeType = int;
using THierarchyEachEvent = std::function<void(THierarchyNode *Sender, THierarchyNode *Node)>;

class THierarchyNode
{
public:
    THierarchyNode();
    // Detaches the node from its parent and frees all its descendants.
    virtual ~THierarchyNode();

    THierarchyNode(const THierarchyNode &) = delete;
    THierarchyNode &operator=(const THierarchyNode &) = delete;

    virtual THierarchyNode *GetParent() const { return FParent; }
    // Moves the node to the end of Value's children (none: detaches it).
    virtual void SetParent(THierarchyNode *Value);
    // None when Index is out of range.
    virtual THierarchyNode *GetChild(int Index) const;
    // A new, empty node of the same class.
    virtual THierarchyNode *Create() const { return new THierarchyNode; }
    virtual void AddChild(THierarchyNode *ANode);
    virtual void InsertChild(int Index, THierarchyNode *ANode);
    // A new node (of this node's class) with Text AText and Data AObject,
    // added as the last child.
    virtual THierarchyNode *CreateChild(const QString &AText, void *AObject);
    // Detaches ANode (does not free it).
    virtual void DeleteChild(THierarchyNode *ANode);

    // Frees the children, clears Params and Text, NodeType 0, Data none.
    void Clear();
    void ClearChildren();

    // Position among the parent's children, -1 without a parent.
    int Index() const;
    void SetIndex(int Value);
    int Level() const;
    int ChildCount() const { return int(FChildren.size()); }
    THierarchyNode *operator[](int Index) const { return GetChild(Index); }

    // First child whose Text equals FindText ignoring ASCII case; -1 if none.
    int Find(const QString &FindText) const;
    // OnEach for this node, then depth first for every descendant.
    bool ForEach();
    bool ApplyToEach(THierarchyNode *ANode);
    // Orders the children by Text, ASCII case ignored.
    void SortChildren();

    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &Value) { FCaption = Value; }
    const QString &Text() const { return FText; }
    void SetText(const QString &Value) { FText = Value; }
    void *Data() const { return FData; }
    void SetData(void *Value) { FData = Value; }
    QStringList &Params() { return FParams; }
    const QStringList &Params() const { return FParams; }
    // The value of the "Name=value" line whose name equals Name (ASCII case
    // ignored); empty when there is none.
    QString ParamValue(const QString &Name) const;
    TNodeType NodeType() const { return FNodeType; }
    void SetNodeType(TNodeType Value) { FNodeType = Value; }
    const THierarchyEachEvent &OnEach() const { return FOnEach; }
    void SetOnEach(THierarchyEachEvent Value) { FOnEach = std::move(Value); }

protected:
    QList<THierarchyNode *> FChildren;

private:
    void Detach();
    static void FreeNodes(QList<THierarchyNode *> Nodes);

    QString FCaption;
    QString FText;
    void *FData = nullptr;
    QStringList FParams;
    TNodeType FNodeType = 0;
    THierarchyNode *FParent = nullptr;
    THierarchyEachEvent FOnEach;
};
