#include "core/IntList.h"

#include "platform/ole/Random.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

std::vector<int32_t> Values(const TIntList &list)
{
    std::vector<int32_t> v;
    for (int i = 0; i < list.Count(); ++i)
        v.push_back(list[i]);
    return v;
}

void Fill(TIntList &list, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        list.Add(v);
}

template <typename F>
QString ErrorOf(F f)
{
    try {
        f();
    } catch (const EIntListError &e) {
        return e.Message();
    }
    return QString();
}

const QString kRange = QStringLiteral("Index out of range");
const QString kSorted = QStringLiteral("Insert not allowed in sorted list");

// Counts the notifications and records the count seen by each.
struct Recorder {
    int changing = 0, changed = 0;
    std::vector<int> countsChanging, countsChanged;
    void Attach(TIntList &list)
    {
        list.OnChanging = [this](TIntList *l) { ++changing; countsChanging.push_back(l->Count()); };
        list.OnChange = [this](TIntList *l) { ++changed; countsChanged.push_back(l->Count()); };
    }
};

TEST(IntList, SortedDuplicatesRules)
{
    struct Case { TDuplicates rule; std::vector<int32_t> expected; bool raises; };
    const Case cases[] = {
        {dupIgnore, {3, 5}, false},
        {dupAccept, {3, 5, 5}, false},
        {dupError, {3, 5}, true},
    };
    for (const Case &c : cases) {
        TIntList list;
        list.SetSorted(true);
        list.SetDuplicates(c.rule);
        list.Add(5);
        list.Add(3);
        const QString err = ErrorOf([&] { list.Add(5); });
        EXPECT_EQ(err, c.raises ? QStringLiteral("Duplicate integer") : QString()) << c.rule;
        EXPECT_EQ(Values(list), c.expected) << c.rule;
    }
}

TEST(IntList, FindGivesMatchOrInsertionPosition)
{
    TIntList list;
    list.SetSorted(true);
    list.SetDuplicates(dupAccept);
    Fill(list, {9, 5, 1, 5, 5});
    ASSERT_EQ(Values(list), (std::vector<int32_t>{1, 5, 5, 5, 9}));
    int index = -1;
    EXPECT_TRUE(list.Find(5, index));
    EXPECT_EQ(index, 1);  // leftmost under accept
    EXPECT_FALSE(list.Find(0, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find(6, index));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(list.Find(10, index));
    EXPECT_EQ(index, 5);
    EXPECT_EQ(list.IndexOf(9), 4);
    EXPECT_EQ(list.IndexOf(7), -1);

    TIntList empty;
    EXPECT_FALSE(empty.Find(1, index));
    EXPECT_EQ(index, 0);
}

TEST(IntList, IndexChecksAndSortedRefusals)
{
    TIntList list;
    Fill(list, {1, 2});
    EXPECT_EQ(ErrorOf([&] { list.Get(2); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.GetObject(-1); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.Put(2, 0); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.PutObject(2, nullptr); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.Delete(2); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.Exchange(0, 2); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.Insert(3, 0); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.Insert(-1, 0); }), kRange);
    list.Insert(2, 7);  // Insert(count, v) appends
    list.Insert(0, 8);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{8, 1, 2, 7}));

    list.SetSorted(true);
    EXPECT_EQ(ErrorOf([&] { list.Insert(0, 0); }), kSorted);
    EXPECT_EQ(ErrorOf([&] { list.Put(0, 0); }), kSorted);
    EXPECT_EQ(ErrorOf([&] { list.InsertObject(1, 0, nullptr); }), kSorted);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 7, 8}));
}

TEST(IntList, SortedFlag)
{
    TIntList list;
    Fill(list, {4, 1, 3});
    list.SetSorted(true);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3, 4}));
    list.SetSorted(false);
    list.Add(2);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 3, 4, 2}));
    // Sort keeps each object with its integer.
    int a = 0, b = 0;
    TIntList pairs;
    pairs.AddObject(2, &a);
    pairs.AddObject(1, &b);
    pairs.Sort();
    EXPECT_EQ(Values(pairs), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pairs.Objects(0), &b);
    EXPECT_EQ(pairs.Objects(1), &a);
}

TEST(IntList, CapacityGrowthSteps)
{
    TIntList list;
    std::vector<int> steps;
    for (int i = 0; i < 100; ++i) {
        list.Add(i);
        if (steps.empty() || steps.back() != list.Capacity())
            steps.push_back(list.Capacity());
        if (i == 9) {
            EXPECT_EQ(list.Capacity(), 12);
        }
        if (i == 12) {
            EXPECT_EQ(list.Capacity(), 28);
        }
    }
    EXPECT_EQ(steps, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    list.SetCapacity(5);  // never below the count
    EXPECT_EQ(list.Capacity(), 100);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(IntList, ObjectsTravelWithTheirIntegers)
{
    int a = 0, b = 0, c = 0;
    TIntList list;
    list.AddObject(1, &a);
    list.AddObject(2, &b);
    list.InsertObject(1, 3, &c);
    EXPECT_EQ(list.IndexOfObject(&c), 1);
    EXPECT_EQ(list.IndexOfObject(nullptr), -1);
    list.Exchange(0, 2);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(list.Objects(0), &b);
    EXPECT_EQ(list.Objects(2), &a);
    list.Move(0, 2);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(list.Objects(2), &b);

    // Under the ignore rule AddObject replaces the existing entry's object.
    TIntList sorted;
    sorted.SetSorted(true);
    sorted.AddObject(5, &a);
    EXPECT_EQ(sorted.AddObject(5, &b), 0);
    EXPECT_EQ(sorted.Count(), 1);
    EXPECT_EQ(sorted.Objects(0), &b);
}

TEST(IntList, RefusedMoveLosesNothing)
{
    TIntList list;
    Fill(list, {1, 2, 3});
    EXPECT_EQ(ErrorOf([&] { list.Move(0, 3); }), kRange);
    EXPECT_EQ(ErrorOf([&] { list.Move(5, 0); }), kRange);
    list.Move(4, 4);  // equal indexes: nothing
    list.SetSorted(true);
    EXPECT_EQ(ErrorOf([&] { list.Move(0, 2); }), kSorted);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));
}

TEST(IntList, EqualsComparesIntegersOnly)
{
    int a = 0;
    TIntList x, y;
    Fill(x, {1, 2});
    y.AddObject(1, &a);
    y.Add(2);
    EXPECT_TRUE(x.Equals(y));
    y.Add(3);
    EXPECT_FALSE(x.Equals(y));
    y.Delete(2);
    y.Put(1, 4);
    EXPECT_FALSE(x.Equals(y));
}

TEST(IntList, AssignAndAddIntegers)
{
    int a = 0;
    TIntList source;
    source.AddObject(3, &a);
    source.Add(1);
    TIntList target;
    Fill(target, {9});
    Recorder r;
    r.Attach(target);
    target.Assign(source);
    EXPECT_EQ(Values(target), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(target.Objects(0), &a);
    EXPECT_EQ(r.changing, 1);
    EXPECT_EQ(r.changed, 1);

    target.Assign(target);  // nothing lost
    EXPECT_EQ(Values(target), (std::vector<int32_t>{3, 1}));
    target.AddIntegers(target);
    EXPECT_EQ(Values(target), (std::vector<int32_t>{3, 1, 3, 1}));

    TVekIntList derived;
    derived.Assign(source);
    EXPECT_EQ(Values(derived), (std::vector<int32_t>{3, 1}));

    TPersistent other;
    try {
        target.Assign(other);
        FAIL() << "assignment from a foreign class accepted";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TPersistent to a TIntList");
    }
}

TEST(IntList, Notifications)
{
    TIntList list;
    Recorder r;
    r.Attach(list);
    list.Add(1);
    EXPECT_EQ(r.countsChanging, std::vector<int>{0});  // before the change
    EXPECT_EQ(r.countsChanged, std::vector<int>{1});   // after it

    r = Recorder();
    r.Attach(list);
    list.AddObject(2, nullptr);  // Add, then PutObject
    EXPECT_EQ(r.changing, 2);
    EXPECT_EQ(r.changed, 2);

    r = Recorder();
    r.Attach(list);
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(3);
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(r.changed, 0);
    list.EndUpdate();
    EXPECT_EQ(r.changing, 1);
    EXPECT_EQ(r.changed, 1);
    list.EndUpdate();  // unbalanced: ignored
    EXPECT_EQ(r.changed, 1);

    // Nothing changes, nothing is sent.
    TIntList sorted;
    sorted.SetSorted(true);
    sorted.Add(1);
    Recorder s;
    s.Attach(sorted);
    sorted.Add(1);
    TIntList empty;
    s.Attach(empty);
    empty.Clear();
    EXPECT_EQ(s.changing + s.changed, 0);
}

TEST(IntList, BinaryStream)
{
    TIntList list;
    Fill(list, {1, -2, 0x01020304});
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    list.SaveToStream(buf);
    EXPECT_EQ(buf.data(), QByteArray::fromHex("01000000feffffff04030201"));

    // A 10-byte file loads two integers; the remainder is ignored.
    QByteArray ten = QByteArray::fromHex("0500000006000000ffff");
    QBuffer in(&ten);
    in.open(QIODevice::ReadOnly);
    list.LoadFromStream(in);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{5, 6}));

    // Loading goes through Add, so a sorted list applies its rules.
    QByteArray dups = QByteArray::fromHex("030000000100000003000000");
    QBuffer in2(&dups);
    in2.open(QIODevice::ReadOnly);
    TIntList sorted;
    sorted.SetSorted(true);
    sorted.LoadFromStream(in2);
    EXPECT_EQ(Values(sorted), (std::vector<int32_t>{1, 3}));
}

TEST(IntList, TextStream)
{
    TIntList list;
    Fill(list, {12, -3});
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    list.SaveToTextStream(buf);
    EXPECT_EQ(buf.data(), QByteArray("12\r\n-3\r\n"));

    QByteArray mixed("skip1\r2\n3\r\n4");
    mixed.append('\0');
    mixed.append("5");
    QBuffer in(&mixed);
    in.open(QIODevice::ReadOnly);
    in.seek(4);  // from the current position on
    list.LoadFromTextStream(in);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    for (const char *bad : {"7\r\nx\r\n8\r\n", "7\r\n\r\n8"}) {
        QByteArray data(bad);
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        TIntList l;
        EXPECT_THROW(l.LoadFromTextStream(b), EConvertError) << bad;
        EXPECT_EQ(Values(l), std::vector<int32_t>{7}) << bad;  // lines read so far stay
    }
}

TEST(IntList, Files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIntList list;
    Fill(list, {7, 100000, -1});
    const QString bin = dir.filePath("ids.bin");
    const QString txt = dir.filePath("ids.txt");
    list.SaveToFile(bin);
    list.SaveToTextFile(txt);
    TIntList fromBin, fromTxt;
    fromBin.LoadFromFile(bin);
    fromTxt.LoadFromTextFile(txt);
    EXPECT_TRUE(fromBin.Equals(list));
    EXPECT_TRUE(fromTxt.Equals(list));
    EXPECT_EQ(QFileInfo(bin).size(), 12);

    EXPECT_THROW(fromBin.LoadFromFile(dir.filePath("missing.bin")), EFOpenError);
    EXPECT_TRUE(fromBin.Equals(list));  // a failed open changes nothing
    EXPECT_THROW(list.SaveToFile(dir.filePath("no/such/folder/x.bin")), EFCreateError);
}

TEST(VekIntList, RandomOperationsUseTheSeam)
{
    TVekIntList list;
    Fill(list, {10, 20, 30, 40});
    {
        ScopedRandomSource always1([](int) { return 1; });
        list.DeleteRandom(2);
    }
    EXPECT_EQ(Values(list), (std::vector<int32_t>{10, 40}));
    list.DeleteRandom(5);  // nothing to delete
    EXPECT_EQ(list.Count(), 2);
    list.DeleteRandom(0);
    EXPECT_EQ(list.Count(), 0);

    Fill(list, {1, 2, 3, 4});
    {
        ScopedRandomSource always0([](int) { return 0; });
        list.Shuffle();
    }
    EXPECT_EQ(Values(list), (std::vector<int32_t>{4, 1, 2, 3}));

    Fill(list, {5, 6, 7, 8, 9, 10});
    std::vector<int32_t> before = Values(list);
    list.Shuffle();  // default generator
    std::vector<int32_t> after = Values(list);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

TEST(VekIntList, LinearFind)
{
    TVekIntList list;
    Fill(list, {5, 3, 5});
    EXPECT_EQ(list.Find(5), 0);
    EXPECT_EQ(list.Find(3), 1);
    EXPECT_EQ(list.Find(4), -1);
    int index = -1;
    list.SetSorted(true);
    EXPECT_TRUE(list.Find(5, index));  // the binary search stays reachable
}

TEST(RandomSource, FoldsAnswersIntoRange)
{
    {
        ScopedRandomSource wild([](int) { return -7; });
        EXPECT_EQ(RandomInt(5), 3);
        EXPECT_EQ(RandomInt(0), 0);
    }
    for (int i = 0; i < 50; ++i) {
        const int r = RandomInt(3);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 3);
    }
}

} // namespace
