// Integer lists: 32-bit integers with an (unowned) object reference beside
// each, sorted or not, with change notification and binary and text files.
//
// Invariants of TIntList:
//  - 0 <= Count <= Capacity; Capacity grows before an insertion into a full
//    array by a quarter when above 64, by 16 from 9 to 64, by 4 up to 8;
//    Clear sets it back to 0.
//  - Add keeps a Sorted list in ascending order; Insert, Put and Move refuse
//    on a Sorted list ("Insert not allowed in sorted list"), while Exchange
//    (and so Shuffle) does not check.
//  - Every change calls Changing before and Changed after; they reach
//    OnChanging/OnChange only outside BeginUpdate/EndUpdate, and a whole
//    BeginUpdate..EndUpdate block sends one OnChanging and one OnChange.
//
// Binary file: the integers in order, 4 bytes each, little-endian, no
// header. Text file: each integer in decimal followed by CR LF (ASCII).
#pragma once

#include "platform/ole/Exception.h"
#include "platform/vcl/BaseClasses.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

// The one failure of the integer list; the message is one of
// "Index out of range", "Insert not allowed in sorted list",
// "Duplicate integer".
class EIntListError : public EListError
{
public:
    using EListError::EListError;
};

// What a sorted list does with a value it already holds.
enum TDuplicates { dupIgnore, dupAccept, dupError };

struct TIntegerItem {
    int32_t FInteger = 0;
    void *FObject = nullptr;
};

class TIntList;
using TIntListNotify = std::function<void(TIntList *sender)>;

class TIntList : public TPersistent
{
public:
    TIntList() = default;
    ~TIntList() override;
    TIntList(const TIntList &) = delete;
    TIntList &operator=(const TIntList &) = delete;

    QString ClassName() const override { return QStringLiteral("TIntList"); }
    // From a TIntList: Clear and AddIntegers in one update.
    void Assign(const TPersistent &source) override;

    virtual void Changed();
    virtual void Changing();
    virtual int32_t Get(int index) const;
    virtual int GetCapacity() const;
    virtual int GetCount() const;
    virtual void *GetObject(int index) const;
    virtual void Put(int index, int32_t value);
    virtual void PutObject(int index, void *object);
    virtual void SetUpdateState(bool updating);
    // Never below Count: a smaller value keeps room for the pairs held.
    virtual void SetCapacity(int newCapacity);
    virtual int Add(int32_t value);
    virtual int AddObject(int32_t value, void *object);
    virtual void AddIntegers(const TIntList &list);
    virtual void Clear();
    virtual void Delete(int index);
    virtual void Exchange(int index1, int index2);
    // Binary search of a sorted list: True when found; index receives the
    // position of the match (the leftmost one under dupAccept) or the
    // insertion position that keeps the order.
    virtual bool Find(int32_t value, int &index) const;
    virtual void InsertObject(int index, int32_t value, void *object);
    virtual int IndexOf(int32_t value) const;
    virtual void Insert(int index, int32_t value);
    virtual void LoadFromFile(const QString &fileName);
    virtual void LoadFromStream(QIODevice &stream);
    virtual void SaveToFile(const QString &fileName) const;
    virtual void SaveToStream(QIODevice &stream) const;
    virtual void LoadFromTextFile(const QString &fileName);
    virtual void LoadFromTextStream(QIODevice &stream);
    virtual void SaveToTextFile(const QString &fileName) const;
    virtual void SaveToTextStream(QIODevice &stream) const;
    // Moves a pair; both indexes must be in range and the list unsorted,
    // checked before anything changes.
    virtual void Move(int curIndex, int newIndex);
    virtual void Sort();

    void Append(int32_t value) { Add(value); }
    void BeginUpdate();
    void EndUpdate();
    // Same count and the same integers in the same order (objects ignored).
    bool Equals(const TIntList &list) const;
    int IndexOfObject(const void *object) const;

    int Capacity() const { return GetCapacity(); }
    int Count() const { return GetCount(); }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates value) { FDuplicates = value; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    int32_t Integers(int index) const { return Get(index); }
    int32_t operator[](int index) const { return Get(index); }
    void *Objects(int index) const { return GetObject(index); }

    TIntListNotify OnChange;
    TIntListNotify OnChanging;

protected:
    int UpdateCount() const { return FUpdateCount; }

private:
    void InsertItem(int index, int32_t value, void *object);
    void Grow();
    void CheckIndex(int index) const;
    void CheckUnsorted() const;

    int FUpdateCount = 0;
    std::vector<TIntegerItem> FItems;  // size() is the count
    int FCapacity = 0;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
};

// An integer list with random thinning, a linear search and shuffling,
// drawing on RandomInt (platform/ole/Random.h).
class TVekIntList : public TIntList
{
public:
    QString ClassName() const override { return QStringLiteral("TVekIntList"); }

    // Deletes pairs at random indexes until Count <= newCount.
    void DeleteRandom(int newCount);
    using TIntList::Find;
    // Index of the first pair holding value, searched from the start
    // whatever the sorting; -1 when absent.
    int Find(int32_t value) const;
    // Exchange(N, random index) for N = 0..Count-1.
    void Shuffle();
};
