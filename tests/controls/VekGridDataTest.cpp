#include "controls/VekGridData.h"
#include "dao/DAO3x.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(VekGridData, GotoRecordsetRowMovesABoundGridsRecordset)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ResetDAOEngineFactory();
    RegisterStandardDAOEngines();
    auto engine = CreateDefaultDAOEngine();
    const QString path = dir.filePath(QStringLiteral("grid.mdb"));
    {
        auto db = engine->CreateDatabase(path, QString::fromLatin1(dao::dbLangGeneral));
        auto td = db->CreateTableDef(QStringLiteral("Movies"));
        auto f = td->CreateField(QStringLiteral("Title"), Variant(int16_t(dao::dbText)), Variant(int32_t(50)));
        td->Fields()->Append(*f);
        db->TableDefs()->Append(*td);
        auto rs = db->OpenRecordset(QStringLiteral("Movies"), Variant(uint8_t(1)));
        for (const char *title : {"Alpha", "Beta", "Gamma"}) {
            rs->AddNew();
            rs->SetCollect("Title", QString::fromLatin1(title));
            rs->Update();
        }
        db->Close();
    }
    auto db = engine->OpenDatabase(path, true, false);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Title FROM Movies ORDER BY Title"), Variant(uint8_t(2)));

    bool bound = false;
    TVekGridData data;
    data.Recordset = rs.get();
    data.IsBound = [&] { return bound; };
    EXPECT_FALSE(data.GotoRecordsetRow(3));
    EXPECT_EQ(rs->GetCollect("Title").ToString(), QStringLiteral("Alpha"));

    bound = true;
    struct Case { int row; const char *title; } cases[] = {{3, "Gamma"}, {1, "Alpha"}, {2, "Beta"}};
    for (const auto &c : cases) {
        EXPECT_TRUE(data.GotoRecordsetRow(c.row));
        EXPECT_EQ(rs->AbsolutePosition(), c.row - 1);
        EXPECT_EQ(rs->GetCollect("Title").ToString(), QString::fromLatin1(c.title));
    }
    rs.reset();
    db.reset();
    engine.reset();
    ResetDAOEngineFactory();
}

} // namespace
