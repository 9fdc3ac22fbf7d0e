// The toolkit's base classes that the services build on: the assignable
// base TPersistent, the collection of owned items (TCollection,
// TOwnedCollection, TCollectionItem) and the list and conversion errors.
//
// A collection owns its items: an item made with a collection adds itself
// to it, destroying an item takes it out, destroying or clearing the
// collection destroys the items. Every item gets an identifier that is
// unique within its collection and never reused.
#pragma once

#include "platform/ole/Exception.h"
#include "platform/win/FileErrors.h"

#include <QString>

#include <functional>
#include <vector>

// A text that does not convert (a number, a date) or an assignment between
// classes that do not know each other.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A list index out of bounds and other list failures.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

class TPersistent
{
public:
    virtual ~TPersistent() = default;
    // Copies source into this object. The base asks source to assign itself
    // to this object and, failing that, raises EConvertError
    // "Cannot assign a <source class> to a <this class>".
    virtual void Assign(const TPersistent &source);
    virtual QString ClassName() const { return QStringLiteral("TPersistent"); }

protected:
    // Copies this object into dest; the base raises the assignment error.
    virtual void AssignTo(TPersistent &dest) const;
};

class TCollection;

class TCollectionItem : public TPersistent
{
public:
    explicit TCollectionItem(TCollection *collection = nullptr);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem &) = delete;
    TCollectionItem &operator=(const TCollectionItem &) = delete;

    QString ClassName() const override { return QStringLiteral("TCollectionItem"); }

    TCollection *Collection() const { return FCollection; }
    // Moves the item to another collection (nullptr: to none).
    void SetCollection(TCollection *collection);
    int ID() const { return FID; }
    // Position in the collection, -1 when in none.
    int Index() const;
    void SetIndex(int index);

private:
    friend class TCollection;
    TCollection *FCollection = nullptr;
    int FID = 0;
};

// Makes a new item inside the given collection.
using TCollectionItemClass = std::function<TCollectionItem *(TCollection *)>;

template <typename T>
TCollectionItemClass CollectionItemClassOf()
{
    return [](TCollection *c) -> TCollectionItem * { return new T(c); };
}

class TCollection : public TPersistent
{
public:
    explicit TCollection(TCollectionItemClass itemClass);
    ~TCollection() override;
    TCollection(const TCollection &) = delete;
    TCollection &operator=(const TCollection &) = delete;

    QString ClassName() const override { return QStringLiteral("TCollection"); }
    // From another collection: clears this one and adds a copy of each item
    // (through the items' Assign).
    void Assign(const TPersistent &source) override;

    // A new item of the collection's item class, appended.
    TCollectionItem *Add();
    // A new item at index (0..Count).
    TCollectionItem *Insert(int index);
    // Destroys the item at index.
    void Delete(int index);
    // Destroys every item.
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at index; EListError "List index out of bounds (<index>)"
    // outside 0..Count-1.
    TCollectionItem *Items(int index) const;

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem *item);
    void RemoveItem(TCollectionItem *item);
    void CheckIndex(int index) const;

    TCollectionItemClass FItemClass;
    std::vector<TCollectionItem *> FItems;
    int FNextID = 0;
};

// A collection that knows the object it belongs to.
class TOwnedCollection : public TCollection
{
public:
    TOwnedCollection(TPersistent *owner, TCollectionItemClass itemClass)
        : TCollection(std::move(itemClass)), FOwner(owner) {}
    QString ClassName() const override { return QStringLiteral("TOwnedCollection"); }
    TPersistent *Owner() const { return FOwner; }

private:
    TPersistent *FOwner;
};
