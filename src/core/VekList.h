// The named list: a collection of items found by index, by name or by one
// of their alternative names. The record browser's schema lists (tables,
// fields, links, subtables) derive from it.
#pragma once

#include "platform/ole/Exception.h"
#include "platform/ole/Variant.h"
#include "platform/vcl/BaseClasses.h"

#include <QString>

// A lookup of TVekList::GetItem that found nothing.
class EVekListError : public Exception
{
public:
    using Exception::Exception;
};

class TVekList;

class TVekListItem : public TCollectionItem
{
public:
    explicit TVekListItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}

    QString ClassName() const override { return QStringLiteral("TVekListItem"); }
    // From another TVekListItem only the Name is copied; any other source
    // raises the assignment error.
    void Assign(const TPersistent &source) override;

    // Alternative names separated by "|".
    const QString &AltName() const { return FAltName; }
    void SetAltName(const QString &value);
    const QString &Name() const { return FName; }
    void SetName(const QString &value);

private:
    QString FAltName;
    QString FName;
};

class TVekList : public TOwnedCollection
{
public:
    // A list of items made by itemClass (TVekListItem or a class derived
    // from it); ShowMessage starts True.
    explicit TVekList(TCollectionItemClass itemClass = CollectionItemClassOf<TVekListItem>(),
                      TPersistent *owner = nullptr);

    QString ClassName() const override { return QStringLiteral("TVekList"); }

    using TCollection::Add;
    // A new item appended with its Name set.
    TVekListItem *Add(const QString &name);
    // True when some item's Name equals name, both upper-cased with the
    // locale's rules (alternative names are not consulted).
    bool Find(const QString &name) const;

    // A key that is not a text: the item at that index (EListError when out
    // of range). A text: the first item whose Name equals it, then any
    // answer of ResolveKey, then the first item with it among its
    // alternative names (all compared upper-cased with the locale's rules).
    // Nothing found: EVekListError "<text> - <key>" when ShowMessage is
    // set, else nullptr.
    TVekListItem *GetItem(const Variant &key) const;
    TVekListItem *operator[](const Variant &key) const { return GetItem(key); }
    // The item at index, typed.
    TVekListItem *Item(int index) const { return static_cast<TVekListItem *>(Items(index)); }

    bool ShowMessage = true;

    // The text of the not-found error before " - <key>".
    static const QString &NotFoundText();

protected:
    // A further chance to resolve a text key after the names and before the
    // alternative names (the schema's field lists answer role names here).
    virtual TVekListItem *ResolveKey(const QString &key) const;
};
