#include "browse/pages/Hierarchy.h"

#include "core/VekCommonText.h"

#include <algorithm>

THierarchyNode::THierarchyNode() = default;

THierarchyNode::~THierarchyNode()
{
    Detach();
    QList<THierarchyNode *> children;
    children.swap(FChildren);
    FreeNodes(std::move(children));
}

// Frees whole subtrees without recursion: every node is emptied of its
// children (which join the work list) before it is deleted.
void THierarchyNode::FreeNodes(QList<THierarchyNode *> Nodes)
{
    for (THierarchyNode *n : Nodes)
        n->FParent = nullptr;
    while (!Nodes.isEmpty()) {
        THierarchyNode *n = Nodes.takeLast();
        for (THierarchyNode *c : n->FChildren) {
            c->FParent = nullptr;
            Nodes.append(c);
        }
        n->FChildren.clear();
        delete n;
    }
}

void THierarchyNode::Detach()
{
    if (!FParent)
        return;
    const qsizetype i = FParent->FChildren.lastIndexOf(this);
    if (i >= 0)
        FParent->FChildren.removeAt(i);
    FParent = nullptr;
}

void THierarchyNode::SetParent(THierarchyNode *Value)
{
    if (Value == FParent || Value == this)
        return;
    // A node may not become a child of its own descendant: the subtree
    // would be cut off from the tree and never freed.
    // (A node without children is nobody's ancestor: no walk needed.)
    if (!FChildren.isEmpty())
        for (THierarchyNode *p = Value; p; p = p->FParent)
            if (p == this)
                return;
    Detach();
    if (Value) {
        Value->FChildren.append(this);
        FParent = Value;
    }
}

THierarchyNode *THierarchyNode::GetChild(int Index) const
{
    return Index >= 0 && Index < FChildren.size() ? FChildren.at(Index) : nullptr;
}

void THierarchyNode::AddChild(THierarchyNode *ANode)
{
    if (ANode)
        ANode->SetParent(this);
}

void THierarchyNode::InsertChild(int Index, THierarchyNode *ANode)
{
    AddChild(ANode);
    if (ANode && ANode->FParent == this)
        ANode->SetIndex(Index);
}

THierarchyNode *THierarchyNode::CreateChild(const QString &AText, void *AObject)
{
    THierarchyNode *n = Create();
    n->SetText(AText);
    n->SetData(AObject);
    AddChild(n);
    return n;
}

void THierarchyNode::DeleteChild(THierarchyNode *ANode)
{
    if (ANode && ANode->FParent == this)
        ANode->Detach();
}

void THierarchyNode::Clear()
{
    ClearChildren();
    FParams.clear();
    FText.clear();
    FNodeType = 0;
    FData = nullptr;
}

void THierarchyNode::ClearChildren()
{
    QList<THierarchyNode *> children;
    children.swap(FChildren);
    FreeNodes(std::move(children));
}

int THierarchyNode::Index() const
{
    return FParent ? int(FParent->FChildren.indexOf(const_cast<THierarchyNode *>(this))) : -1;
}

void THierarchyNode::SetIndex(int Value)
{
    if (!FParent)
        return;
    QList<THierarchyNode *> &list = FParent->FChildren;
    const qsizetype from = list.indexOf(this);
    const qsizetype to = std::clamp<qsizetype>(Value, 0, list.size() - 1);
    if (from >= 0 && from != to)
        list.move(from, to);
}

int THierarchyNode::Level() const
{
    int n = 0;
    for (THierarchyNode *p = FParent; p; p = p->FParent)
        ++n;
    return n;
}

int THierarchyNode::Find(const QString &FindText) const
{
    const QString key = AsciiLowerCase(FindText);
    for (qsizetype i = 0; i < FChildren.size(); ++i)
        if (AsciiLowerCase(FChildren.at(i)->FText) == key)
            return int(i);
    return -1;
}

bool THierarchyNode::ForEach()
{
    return ApplyToEach(this);
}

bool THierarchyNode::ApplyToEach(THierarchyNode *ANode)
{
    if (!ANode || !FOnEach)
        return true;
    QList<THierarchyNode *> work{ANode};
    while (!work.isEmpty()) {
        THierarchyNode *n = work.takeLast();
        FOnEach(this, n);
        for (qsizetype i = n->FChildren.size() - 1; i >= 0; --i)
            work.append(n->FChildren.at(i));
    }
    return true;
}

void THierarchyNode::SortChildren()
{
    std::stable_sort(FChildren.begin(), FChildren.end(), [](THierarchyNode *a, THierarchyNode *b) {
        return AsciiLowerCase(a->FText) < AsciiLowerCase(b->FText);
    });
}

QString THierarchyNode::ParamValue(const QString &Name) const
{
    const QString key = AsciiLowerCase(Name);
    for (const QString &line : FParams) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && AsciiLowerCase(line.left(eq)) == key)
            return line.mid(eq + 1);
    }
    return QString();
}
