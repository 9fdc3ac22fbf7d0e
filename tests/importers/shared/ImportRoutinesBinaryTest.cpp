// The pieces the long binary routines hand to the engine, seen through the
// recording engine fake of the DAO tests.
#include "importers/shared/ImportRoutines.h"

#include "dao/FakeDao.h"

#include <gtest/gtest.h>

using namespace ImportRoutines;

// The fake's log and object count (the DAO tests define their own).
std::vector<FakeCall> &FakeLog()
{
    static std::vector<FakeCall> log;
    return log;
}

int &FakeLiveObjects()
{
    static int n = 0;
    return n;
}

namespace {

class BinaryPiecesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeLog().clear();
        FRs = MakeFake<FakeDaoRecordset>();
        FFields = MakeFake<FakeDaoFields>();
        FField = MakeFake<FakeDaoField>();
        FRs->Objects["get_Fields"] = FFields.get();
        FFields->Objects["get_Item"] = FField.get();
        FWrapper = std::make_unique<DAORecordset>(FRs.get(), nullptr);
    }

    std::vector<FakeCall> Calls(const std::string &member) const
    {
        std::vector<FakeCall> calls;
        for (const FakeCall &c : FakeLog())
            if (c.Member == member)
                calls.push_back(c);
        return calls;
    }

    ComPtr<FakeDaoRecordset> FRs;
    ComPtr<FakeDaoFields> FFields;
    ComPtr<FakeDaoField> FField;
    std::unique_ptr<DAORecordset> FWrapper;
};

TEST_F(BinaryPiecesTest, StreamToBinaryFldAppendsWholePiecesAndAClosingRest)
{
    struct Case {
        int Size;
        std::vector<int> Pieces;
    } cases[] = {
        {0, {0}},
        {1, {1}},
        {BinaryChunkSize, {BinaryChunkSize, 0}},
        {BinaryChunkSize + 1, {BinaryChunkSize, 1}},
        {2 * BinaryChunkSize + 5, {BinaryChunkSize, BinaryChunkSize, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Size);
        FakeLog().clear();
        QByteArray data(c.Size, '\0');
        for (int i = 0; i < c.Size; ++i)
            data[i] = char(i % 253);
        StreamToBinaryFld(data, *FWrapper, QStringLiteral("Image"));

        // The field is emptied first, then filled piece by piece.
        const std::vector<FakeCall> set = Calls("SetCollect");
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].Args[0].ToString(), QStringLiteral("Image"));
        EXPECT_TRUE(set[0].Args[1].IsNull());
        const std::vector<FakeCall> pieces = Calls("AppendChunk");
        ASSERT_EQ(pieces.size(), c.Pieces.size());
        QByteArray joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(pieces[i].Args[0].IsByteArray());
            EXPECT_EQ(pieces[i].Args[0].RawBytes().size(), c.Pieces[i]);
            joined += pieces[i].Args[0].RawBytes();
        }
        EXPECT_TRUE(joined == data);
    }
}

TEST_F(BinaryPiecesTest, BinaryFldToStreamReadsPiecesAndLeavesNothingOnFailure)
{
    FField->Values["FieldSize"] = Variant(int32_t(BinaryChunkSize + 3));
    int reads = 0;
    FField->Hooks["GetChunk"] = [&] {
        ++reads;
        FField->Values["GetChunk"] = Variant(QByteArray(reads == 1 ? BinaryChunkSize : 3, char('a' + reads)));
    };
    QByteArray s = "old";
    BinaryFldToStream(s, *FWrapper, QStringLiteral("Image"));
    EXPECT_EQ(s, QByteArray(BinaryChunkSize, 'b') + QByteArray(3, 'c'));
    const std::vector<FakeCall> chunks = Calls("GetChunk");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].Args[0].ToInt(), 0);
    EXPECT_EQ(chunks[0].Args[1].ToInt(), BinaryChunkSize);
    EXPECT_EQ(chunks[1].Args[0].ToInt(), BinaryChunkSize);
    EXPECT_EQ(chunks[1].Args[1].ToInt(), 3);

    // The second piece fails: no half picture is handed on.
    reads = 0;
    FField->Hooks["GetChunk"] = [&] {
        if (++reads == 2)
            FField->Results["GetChunk"] = E_FAIL;
        FField->Values["GetChunk"] = Variant(QByteArray(BinaryChunkSize, 'x'));
    };
    s = "old";
    BinaryFldToStream(s, *FWrapper, QStringLiteral("Image"));
    EXPECT_TRUE(s.isEmpty());
}

} // namespace
