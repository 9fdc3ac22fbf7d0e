#include "platform/vcl/BaseClasses.h"

#include <algorithm>

namespace {

[[noreturn]] void AssignError(const TPersistent *source, const TPersistent &dest)
{
    const QString from = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(from, dest.ClassName()));
}

} // namespace

void TPersistent::Assign(const TPersistent &source)
{
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent &dest) const
{
    AssignError(this, dest);
}

// ---------------------------------------------------------- TCollectionItem

TCollectionItem::TCollectionItem(TCollection *collection)
{
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem()
{
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection *collection)
{
    if (collection == FCollection)
        return;
    if (FCollection)
        FCollection->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (!FCollection)
        return -1;
    const auto &items = FCollection->FItems;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int index)
{
    const int cur = Index();
    if (cur < 0 || index == cur)
        return;
    auto &items = FCollection->FItems;
    index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
    items.erase(items.begin() + cur);
    items.insert(items.begin() + index, this);
}

// -------------------------------------------------------------- TCollection

TCollection::TCollection(TCollectionItemClass itemClass) : FItemClass(std::move(itemClass)) {}

TCollection::~TCollection()
{
    Clear();
}

void TCollection::Assign(const TPersistent &source)
{
    const auto *other = dynamic_cast<const TCollection *>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    Clear();
    for (TCollectionItem *item : other->FItems)
        Add()->Assign(*item);
}

TCollectionItem *TCollection::Add()
{
    return FItemClass(this);
}

TCollectionItem *TCollection::Insert(int index)
{
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    TCollectionItem *item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index)
{
    CheckIndex(index);
    delete FItems[static_cast<size_t>(index)];
}

void TCollection::Clear()
{
    while (!FItems.empty())
        delete FItems.back();
}

TCollectionItem *TCollection::Items(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)];
}

void TCollection::InsertItem(TCollectionItem *item)
{
    FItems.push_back(item);
    item->FCollection = this;
    item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem *item)
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), item), FItems.end());
    item->FCollection = nullptr;
}

void TCollection::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
