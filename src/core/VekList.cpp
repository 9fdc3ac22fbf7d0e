#include "core/VekList.h"

#include "core/VekCommonText.h"

void TVekListItem::Assign(const TPersistent &source)
{
    if (const auto *item = dynamic_cast<const TVekListItem *>(&source)) {
        SetName(item->Name());
        return;
    }
    TCollectionItem::Assign(source);
}

void TVekListItem::SetAltName(const QString &value)
{
    if (value != FAltName)
        FAltName = value;
}

void TVekListItem::SetName(const QString &value)
{
    if (value != FName)
        FName = value;
}

TVekList::TVekList(TCollectionItemClass itemClass, TPersistent *owner)
    : TOwnedCollection(owner, std::move(itemClass))
{
}

TVekListItem *TVekList::Add(const QString &name)
{
    auto *item = static_cast<TVekListItem *>(TCollection::Add());
    item->SetName(name);
    return item;
}

bool TVekList::Find(const QString &name) const
{
    const QString key = LocaleUpperCase(name);
    for (int i = 0; i < Count(); ++i)
        if (LocaleUpperCase(Item(i)->Name()) == key)
            return true;
    return false;
}

const QString &TVekList::NotFoundText()
{
    static const QString text = QStringLiteral("List item not found");
    return text;
}

TVekListItem *TVekList::ResolveKey(const QString &) const
{
    return nullptr;
}

TVekListItem *TVekList::GetItem(const Variant &key) const
{
    if (!key.IsString())
        return Item(key.ToInt());

    const QString text = key.RawString();
    const QString upper = LocaleUpperCase(text);
    for (int i = 0; i < Count(); ++i)
        if (LocaleUpperCase(Item(i)->Name()) == upper)
            return Item(i);

    if (TVekListItem *item = ResolveKey(text))
        return item;

    for (int i = 0; i < Count(); ++i) {
        TVekListItem *item = Item(i);
        if (item->AltName().isEmpty())
            continue;
        const QString names = item->AltName() + QLatin1Char('|');
        const int fields = CountOccurrences(QStringLiteral("|"), names);
        for (int n = 1; n <= fields; ++n)
            if (LocaleUpperCase(GetDelimitedField(names, n, QStringLiteral("|"))) == upper)
                return item;
    }

    if (!ShowMessage)
        return nullptr;
    throw EVekListError(NotFoundText() + QStringLiteral(" - ") + text);
}
