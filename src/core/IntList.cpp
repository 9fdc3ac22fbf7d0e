/*
 * Implements the integer list as a vector of integer and object pairs with its own capacity count,
 * and brackets every change with Changing and Changed so that handlers see one notification pair
 * per change or per update block. Batch operations (Assign, AddIntegers, loading, Move) run inside
 * an UpdateScope, so their many inner changes send a single pair. Binary and text files are
 * written through QSaveFile. TVekIntList builds its random deletion, linear search and shuffle
 * from the public accessors, and each of their steps notifies on its own.
 */
#include "core/IntList.h"

#include "platform/ole/FormatSettings.h"
#include "platform/ole/Random.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <exception>

namespace {

const QString &IndexOutOfRange()
{
    static const QString m = QStringLiteral("Index out of range");
    return m;
}

// BeginUpdate/EndUpdate around a scope. While an exception unwinds, a
// failure of the closing notification is dropped rather than ending the
// program.
class UpdateScope
{
public:
    // Records how many exceptions are in flight at construction, so the destructor can tell
    // whether it runs during unwinding that began inside the scope.
    explicit UpdateScope(TIntList &list) : FList(list), FExceptions(std::uncaught_exceptions())
    {
        FList.BeginUpdate();
    }
    // Declared noexcept(false) so that, on a normal exit, an exception from the OnChange handler
    // reaches the caller of the batch operation.
    ~UpdateScope() noexcept(false)
    {
        if (std::uncaught_exceptions() > FExceptions) {
            try { FList.EndUpdate(); } catch (...) {}
        } else {
            FList.EndUpdate();
        }
    }
    UpdateScope(const UpdateScope &) = delete;
    UpdateScope &operator=(const UpdateScope &) = delete;

private:
    TIntList &FList;
    int FExceptions;
};

void OpenForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QDir::toNativeSeparators(file.fileName()), file.errorString());
}

template <typename Writer>
void WriteFile(const QString &fileName, Writer write)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit; if write
    // throws, commit never runs and the target is left as it was.
    QSaveFile file(fileName);
    const auto fail = [&] {
        throw EFCreateError(QDir::toNativeSeparators(fileName), file.errorString());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    write(file);
    if (!file.commit())
        fail();
}

void WriteAll(QIODevice &stream, const QByteArray &bytes)
{
    // A short write counts as failure, and so does a write that returns -1.
    if (stream.write(bytes) != bytes.size())
        throw EStreamError(QStringLiteral("Stream write error"));
}

} // namespace

TIntList::~TIntList()
{
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TIntList::Assign(const TPersistent &source)
{
    const auto *other = dynamic_cast<const TIntList *>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment returns early, because Clear would empty the source before it is copied.
    if (other == this)
        return;
    UpdateScope scope(*this);
    // Pairs are added under this list's own Sorted and Duplicates settings, not the source's; a
    // sorted target with dupIgnore drops repeated values.
    Clear();
    AddIntegers(*other);
}

void TIntList::Changed()
{
    if (FUpdateCount == 0 && OnChange)
        OnChange(this);
}

void TIntList::Changing()
{
    if (FUpdateCount == 0 && OnChanging)
        OnChanging(this);
}

int32_t TIntList::Get(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].FInteger;
}

int TIntList::GetCapacity() const
{
    return FCapacity;
}

int TIntList::GetCount() const
{
    return static_cast<int>(FItems.size());
}

void *TIntList::GetObject(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].FObject;
}

void TIntList::Put(int index, int32_t value)
{
    // A sorted list refuses Put because a new value could break the order; PutObject is allowed
    // there because objects play no part in it.
    CheckUnsorted();
    CheckIndex(index);
    Changing();
    FItems[static_cast<size_t>(index)].FInteger = value;
    Changed();
}

void TIntList::PutObject(int index, void *object)
{
    CheckIndex(index);
    Changing();
    FItems[static_cast<size_t>(index)].FObject = object;
    Changed();
}

void TIntList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

void TIntList::SetCapacity(int newCapacity)
{
    // Example: with 10 pairs held, SetCapacity(4) leaves the capacity at 10.
    FCapacity = std::max(newCapacity, GetCount());
    FItems.reserve(static_cast<size_t>(FCapacity));
}

int TIntList::Add(int32_t value)
{
    int index = GetCount();
    // On a sorted list Find runs even when it fails and leaves the insertion point in index; on an
    // unsorted list index stays at Count and the value is appended.
    if (FSorted && Find(value, index)) {
        switch (FDuplicates) {
        // Returns the index of the pair already held, with no change notification.
        case dupIgnore: return index;
        case dupError: throw EIntListError(QStringLiteral("Duplicate integer"));
        case dupAccept: break;
        }
    }
    InsertItem(index, value, nullptr);
    return index;
}

int TIntList::AddObject(int32_t value, void *object)
{
    const int index = Add(value);
    // PutObject always follows, so under dupIgnore a value that is already held gets the new
    // object at its existing index.
    PutObject(index, object);
    return index;
}

void TIntList::AddIntegers(const TIntList &list)
{
    const std::vector<TIntegerItem> items = list.FItems;  // list may be this one
    UpdateScope scope(*this);
    // The copy is walked because inserting into the vector being iterated would invalidate its
    // iterators.
    for (const TIntegerItem &item : items)
        AddObject(item.FInteger, item.FObject);
}

void TIntList::Clear()
{
    // An empty list sends no notification.
    if (FItems.empty())
        return;
    Changing();
    FItems.clear();
    FItems.shrink_to_fit();
    FCapacity = 0;
    Changed();
}

void TIntList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TIntList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
    Changed();
}

// Assumes ascending order and does not check Sorted. Example with [1, 3, 3, 5]: searching 3 ends
// with index 1 in both modes; searching 4 moves lo to 2 and then to 3, hi drops to 2, and the call
// returns false with index 3, just before the 5.
bool TIntList::Find(int32_t value, int &index) const
{
    bool found = false;
    int lo = 0;
    int hi = GetCount() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int32_t cur = FItems[static_cast<size_t>(mid)].FInteger;
        if (cur < value) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // Outside dupAccept, setting lo to mid ends the loop at once with index on the match;
            // under dupAccept the search goes on leftwards to the first equal value.
            if (cur == value) {
                found = true;
                if (FDuplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TIntList::InsertObject(int index, int32_t value, void *object)
{
    Insert(index, value);
    PutObject(index, object);
}

int TIntList::IndexOf(int32_t value) const
{
    // Sorted lists use the binary search; unsorted ones are scanned from the start for the first
    // equal pair.
    if (FSorted) {
        int index = -1;
        return Find(value, index) ? index : -1;
    }
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].FInteger == value)
            return static_cast<int>(i);
    return -1;
}

void TIntList::Insert(int index, int32_t value)
{
    CheckUnsorted();
    // An index equal to Count is allowed and appends.
    if (index < 0 || index > GetCount())
        throw EIntListError(IndexOutOfRange());
    InsertItem(index, value, nullptr);
}

void TIntList::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    LoadFromStream(file);
}

void TIntList::LoadFromStream(QIODevice &stream)
{
    UpdateScope scope(*this);
    Clear();
    char buf[4];
    // Reading stops at the first read shorter than 4 bytes, so 1 to 3 trailing bytes are ignored;
    // each value goes through Add, so a sorted list orders and filters them by Duplicates.
    while (stream.read(buf, 4) == 4)
        Add(qFromLittleEndian<int32_t>(buf));
}

void TIntList::SaveToFile(const QString &fileName) const
{
    WriteFile(fileName, [this](QIODevice &f) { SaveToStream(f); });
}

void TIntList::SaveToStream(QIODevice &stream) const
{
    QByteArray bytes(static_cast<qsizetype>(FItems.size()) * 4, Qt::Uninitialized);
    for (size_t i = 0; i < FItems.size(); ++i)
        qToLittleEndian<int32_t>(FItems[i].FInteger, bytes.data() + i * 4);
    WriteAll(stream, bytes);
}

void TIntList::LoadFromTextFile(const QString &fileName)
{
    QFile file(fileName);
    OpenForReading(file);
    LoadFromTextStream(file);
}

void TIntList::LoadFromTextStream(QIODevice &stream)
{
    // The whole stream is read and decoded as UTF-8 before the list is touched, and one leading
    // byte-order mark is removed.
    QString text = QString::fromUtf8(stream.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    UpdateScope scope(*this);
    // The list is cleared before parsing, so a line that is not an integer throws with the list
    // holding only the values read before it.
    Clear();
    qsizetype start = 0;
    qsizetype i = 0;
    const auto addLine = [&](qsizetype end) {
        const QString line = text.mid(start, end - start);
        int32_t value = 0;
        if (!TryStrToInt(line, value))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(line));
        Add(value);
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        // CR, LF and NUL each end a line, and CR LF counts as one break: "1\r\n2\n3" gives 1, 2,
        // 3. An empty line between two breaks is passed to TryStrToInt like any other.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) {
            addLine(i);
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a final line; a trailing break adds no empty line.
    if (start < text.size())
        addLine(text.size());
}

void TIntList::SaveToTextFile(const QString &fileName) const
{
    WriteFile(fileName, [this](QIODevice &f) { SaveToTextStream(f); });
}

void TIntList::SaveToTextStream(QIODevice &stream) const
{
    QByteArray bytes;
    for (const TIntegerItem &item : FItems) {
        bytes += QByteArray::number(item.FInteger);
        // Every value, the last one included, is followed by CR LF.
        bytes += "\r\n";
    }
    WriteAll(stream, bytes);
}

void TIntList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    // Checked before the pair is taken out, so a refused move loses nothing.
    CheckUnsorted();
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    UpdateScope scope(*this);
    // newIndex counts positions after the removal: Move(0, 2) on [a, b, c] deletes a, giving [b,
    // c], then inserts it at 2, giving [b, c, a].
    const TIntegerItem item = FItems[static_cast<size_t>(curIndex)];
    Delete(curIndex);
    InsertObject(newIndex, item.FInteger, item.FObject);
}

void TIntList::Sort()
{
    // A Sorted list is already in order; SetSorted calls Sort before it sets the flag, so this
    // guard does not skip that call. std::sort is not stable, so pairs with equal integers may
    // change their relative order.
    if (FSorted || GetCount() < 2)
        return;
    Changing();
    std::sort(FItems.begin(), FItems.end(),
              [](const TIntegerItem &a, const TIntegerItem &b) { return a.FInteger < b.FInteger; });
    Changed();
}

void TIntList::BeginUpdate()
{
    // SetUpdateState(true) runs while the count is still 0, so its Changing reaches OnChanging;
    // the count rises only afterwards.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TIntList::EndUpdate()
{
    // An unmatched EndUpdate does nothing.
    if (FUpdateCount == 0)
        return;
    // The count is decremented before SetUpdateState(false), so Changed sees 0 and fires OnChange.
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

bool TIntList::Equals(const TIntList &list) const
{
    if (list.GetCount() != GetCount())
        return false;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].FInteger != list.FItems[i].FInteger)
            return false;
    return true;
}

int TIntList::IndexOfObject(const void *object) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].FObject == object)
            return static_cast<int>(i);
    return -1;
}

void TIntList::SetSorted(bool value)
{
    if (value == FSorted)
        return;
    if (value)
        Sort();
    FSorted = value;
}

void TIntList::InsertItem(int index, int32_t value, void *object)
{
    Changing();
    // FCapacity is tracked apart from the vector's own capacity, and grows only when the count
    // reaches it.
    if (GetCount() == FCapacity)
        Grow();
    FItems.insert(FItems.begin() + index, TIntegerItem{value, object});
    Changed();
}

void TIntList::Grow()
{
    // Examples: 0 grows to 4, 8 to 12 (8 is not above 8), 12 to 28, 64 to 80 and 80 to 100.
    const int delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
    SetCapacity(FCapacity + delta);
}

void TIntList::CheckIndex(int index) const
{
    if (index < 0 || index >= GetCount())
        throw EIntListError(IndexOutOfRange());
}

void TIntList::CheckUnsorted() const
{
    if (FSorted)
        throw EIntListError(QStringLiteral("Insert not allowed in sorted list"));
}

// ------------------------------------------------------------- TVekIntList

void TVekIntList::DeleteRandom(int newCount)
{
    // A negative newCount counts as 0; each deletion sends its own notification pair.
    while (GetCount() > std::max(newCount, 0))
        Delete(RandomInt(GetCount()));
}

int TVekIntList::Find(int32_t value) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) == value)
            return i;
    return -1;
}

void TVekIntList::Shuffle()
{
    const int count = GetCount();
    // Each Exchange notifies on its own, and Exchange does not check Sorted.
    for (int n = 0; n < count; ++n)
        Exchange(n, RandomInt(count));
}
