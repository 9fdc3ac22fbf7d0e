// Real Jet files are served read-only from what the Jet file reader gives
// the engine; a stand-in reader shows the path without a real file.
#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/DaoObjects.h"
#include "platform/daoengine/DaoTestSupport.h"

#include <QFile>

namespace {

// Stands in for the Jet file reader. It describes one table, Films, in memory, with an AutoNumber
// FilmID and a 60-character Title that has an index of its own.
class FakeJetSource : public daoengine::IJetSource
{
public:
    std::vector<daoengine::TableDef> Tables() override
    {
        daoengine::TableDef t;
        t.name = QStringLiteral("Films");
        daoengine::ColumnDef id;
        id.name = QStringLiteral("FilmID");
        id.type = dao::dbLong;
        id.attributes = dao::dbAutoIncrField;
        daoengine::ColumnDef title;
        title.name = QStringLiteral("Title");
        title.type = dao::dbText;
        title.size = 60;
        t.columns = {id, title};
        daoengine::IndexDef idx;
        idx.name = QStringLiteral("Title");
        idx.fields = {{QStringLiteral("Title"), false}};
        t.indexes = {idx};
        return {t};
    }
    // Ignores the table name and passes the callback the same three rows every time, as FilmID and
    // Title in column order. The third row's Title is Null, which the IS NULL query later counts
    // as its one row.
    void ReadRows(const QString &, const std::function<void(const std::vector<Variant> &)> &row) override
    {
        row({Variant(int32_t(7)), Variant("Stalker")});
        row({Variant(int32_t(3)), Variant("Solaris")});
        row({Variant(int32_t(9)), Variant::Null()});
    }
};

}  // namespace

class DaoJetSourceTest : public DaoEngineTest
{
protected:
    void SetUp() override
    {
        DaoEngineTest::SetUp();
        // Only the first page is written: a 4096-byte page of zeros with "Standard Jet DB" at
        // offset 4. The rows and the design come from FakeJetSource, not from this file.
        QFile f(Path("source.mdb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray page(4096, '\0');
        page.replace(4, 15, "Standard Jet DB");
        f.write(page);
        f.close();
        daoengine::SetJetSourceOpener([](const QString &) { return std::make_unique<FakeJetSource>(); });
    }
    void TearDown() override { daoengine::SetJetSourceOpener({}); }
};

TEST_F(DaoJetSourceTest, JetFilesReadLikeOurOwnAndRefuseWrites)
{
    IDaoDatabase *d = nullptr;
    ASSERT_OK(FEngine->OpenDatabase(Path("source.mdb"), Variant(true), Variant(false), OmittedParam(), &d));
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    // The lower-case name still finds Films, and Seek with "SOLARIS" lands on the row stored as
    // "Solaris" (FilmID 3). So table names and text keys from the reader match regardless of case.
    auto rs = Open(db.get(), QStringLiteral("films"), 0);
    EXPECT_EQ(RecordCount(rs.get()), 3);
    ASSERT_OK(rs->put_Index(QStringLiteral("Title")));
    ASSERT_OK(Seek(rs.get(), "=", {Variant("SOLARIS")}));
    EXPECT_EQ(Get(rs.get(), "FilmID"), Variant(int32_t(3)));
    // Both the recordset Edit and the SQL DELETE must fail with 3027: rows that come from the
    // reader can be read but never changed.
    EXPECT_JET_ERROR(FEngine.get(), rs->Edit(), 3027);
    auto q = Open(db.get(), QStringLiteral("SELECT Title FROM Films WHERE Title IS NULL"), dao::dbOpenSnapshot);
    EXPECT_EQ(RecordCount(q.get()), 1);
    EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("DELETE FROM Films"), OmittedParam()), 3027);
    // Opened exclusively, the file is locked like our own.
    IDaoDatabase *second = nullptr;
    // The first handle still holds the file exclusively, so this second, shared read-only open is
    // refused with 3356.
    EXPECT_JET_ERROR(FEngine.get(),
                     FEngine->OpenDatabase(Path("source.mdb"), Variant(false), Variant(true), OmittedParam(), &second),
                     3356);
}

TEST_F(DaoJetSourceTest, WithoutAReaderJetFilesAreUnrecognized)
{
    // This opener throws 3343 with the path. The open below must pass that same error back to its
    // caller.
    daoengine::SetJetSourceOpener([](const QString &p) -> std::unique_ptr<daoengine::IJetSource> {
        daoengine::ThrowJet(3343, {p});
    });
    IDaoDatabase *d = nullptr;
    EXPECT_JET_ERROR(FEngine.get(),
                     FEngine->OpenDatabase(Path("source.mdb"), Variant(false), Variant(true), OmittedParam(), &d), 3343);
}
