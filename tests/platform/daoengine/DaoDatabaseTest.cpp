// Opening, creating, locking, compacting databases; schema through the
// object model; the Errors collection.
#include "platform/daoengine/DaoTestSupport.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace {

ComPtr<IDaoDatabase> OpenDb(IDaoDBEngine *engine, const QString &path, bool exclusive, bool readOnly, HRESULT *hr)
{
    IDaoDatabase *d = nullptr;
    *hr = engine->OpenDatabase(path, Variant(exclusive), Variant(readOnly), OmittedParam(), &d);
    return ComPtr<IDaoDatabase>::adopt(d);
}

}  // namespace

TEST_F(DaoEngineTest, OpenRefusesMissingForeignAndReadOnlyFilesWithJetErrors)
{
    HRESULT hr;
    const QString missing = Path("nothing.mdb");
    OpenDb(FEngine.get(), missing, false, false, &hr);
    EXPECT_JET_ERROR(FEngine.get(), hr, 3024);
    EXPECT_EQ(LastErrorText(FEngine.get()), QStringLiteral("Could not find file '%1'.").arg(missing));

    QFile junk(Path("junk.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no database at all, only some text");
    junk.close();
    OpenDb(FEngine.get(), junk.fileName(), false, false, &hr);
    EXPECT_JET_ERROR(FEngine.get(), hr, 3343);

    // The Errors entry names its source and stays until the next failure.
    ComPtr<IDaoDatabase> db = CreateMoviesDb();
    IDaoErrors *e = nullptr;
    FEngine->get_Errors(&e);
    auto errors = ComPtr<IDaoErrors>::adopt(e);
    int16_t count = 0;
    errors->get_Count(&count);
    EXPECT_EQ(count, 1);
    IDaoError *err = nullptr;
    ASSERT_OK(errors->get_Item(Variant(int32_t(0)), &err));
    auto item = ComPtr<IDaoError>::adopt(err);
    QString source;
    item->get_Source(&source);
    EXPECT_EQ(source, QStringLiteral("DAO.Workspace"));
    EXPECT_JET_ERROR(FEngine.get(), errors->get_Item(Variant(int32_t(1)), &err), 3265);

    if (geteuid() != 0) {
        db.reset();
        QFile::setPermissions(Path("movies.mdb"), QFile::ReadOwner);
        OpenDb(FEngine.get(), Path("movies.mdb"), false, false, &hr);
        EXPECT_JET_ERROR(FEngine.get(), hr, 3051);
        auto ro = OpenDb(FEngine.get(), Path("movies.mdb"), false, true, &hr);
        EXPECT_EQ(hr, S_OK);
    }
}

TEST_F(DaoEngineTest, ExclusiveOpenLocksOutOtherConnectionsAndProcesses)
{
    ComPtr<IDaoDatabase> created = CreateMoviesDb();
    created.reset();
    const QString path = Path("movies.mdb");
    HRESULT hr;
    {
        auto excl = OpenDb(FEngine.get(), path, true, false, &hr);
        ASSERT_EQ(hr, S_OK);
        OpenDb(FEngine.get(), path, false, false, &hr);
        EXPECT_JET_ERROR(FEngine.get(), hr, 3356);
        EXPECT_EQ(OpenInChild(path, false), 3356 % 256);
        EXPECT_EQ(OpenInChild(path, true), 3356 % 256);
    }
    {
        auto shared = OpenDb(FEngine.get(), path, false, false, &hr);
        ASSERT_EQ(hr, S_OK);
        auto shared2 = OpenDb(FEngine.get(), path, false, false, &hr);
        EXPECT_EQ(hr, S_OK);
        OpenDb(FEngine.get(), path, true, false, &hr);
        EXPECT_JET_ERROR(FEngine.get(), hr, 3045);
        EXPECT_EQ(OpenInChild(path, true), 3045 % 256);
        EXPECT_EQ(OpenInChild(path, false), 0);
    }
    // Released with the database: an exclusive open works again, and the
    // last holder removes Jet's lock file.
    EXPECT_EQ(OpenInChild(path, true), 0);
    auto again = OpenDb(FEngine.get(), path, false, false, &hr);
    EXPECT_TRUE(QFile::exists(Path("movies.ldb")));
    again.reset();
    EXPECT_FALSE(QFile::exists(Path("movies.ldb")));
}

TEST_F(DaoEngineTest, SchemaMadeThroughTheObjectModelSurvivesReopening)
{
    CreateMoviesDb().reset();
    HRESULT hr;
    auto db = OpenDb(FEngine.get(), Path("movies.mdb"), false, false, &hr);
    ASSERT_EQ(hr, S_OK);
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    int16_t n = 0;
    tables->get_Count(&n);
    EXPECT_EQ(n, 3);  // Movies and Jet's system tables; the engine's own tables are hidden
    IDaoTableDef *t = nullptr;
    ASSERT_OK(tables->get_Item(Variant("MOVIES"), &t));
    auto td = ComPtr<IDaoTableDef>::adopt(t);
    IDaoFields *fs = nullptr;
    td->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);

    struct Expect {
        const char *name;
        int16_t type;
        int32_t size;
        bool required, azl;
    };
    const Expect cases[] = {
        {"ID", dao::dbLong, 4, false, false},     {"Title", dao::dbText, 50, false, false},
        {"Year", dao::dbInteger, 2, false, false}, {"Seen", dao::dbBoolean, 1, false, false},
        {"Added", dao::dbDate, 8, false, false},  {"Price", dao::dbCurrency, 8, false, false},
        {"Notes", dao::dbMemo, 0, false, true},   {"Cover", dao::dbLongBinary, 0, false, false},
        {"Code", dao::dbText, 10, true, false},
    };
    fields->get_Count(&n);
    EXPECT_EQ(n, 9);
    for (const Expect &c : cases) {
        SCOPED_TRACE(c.name);
        IDaoField *f = nullptr;
        ASSERT_OK(fields->get_Item(Variant(c.name), &f));
        auto field = ComPtr<IDaoField>::adopt(f);
        int16_t type = 0, req = 0, azl = 0;
        int32_t size = 0;
        field->get_Type(&type);
        field->get_Size(&size);
        field->get_Required(&req);
        field->get_AllowZeroLength(&azl);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(req != 0, c.required);
        EXPECT_EQ(azl != 0, c.azl);
    }
    IDaoField *idf = nullptr;
    fields->get_Item(Variant(int32_t(0)), &idf);
    auto idField = ComPtr<IDaoField>::adopt(idf);
    int32_t attrs = 0;
    idField->get_Attributes(&attrs);
    EXPECT_TRUE(attrs & dao::dbAutoIncrField);

    IDaoIndexes *is = nullptr;
    td->get_Indexes(&is);
    auto indexes = ComPtr<IDaoIndexes>::adopt(is);
    IDaoIndex *i = nullptr;
    ASSERT_OK(indexes->get_Item(Variant("primarykey"), &i));
    auto pk = ComPtr<IDaoIndex>::adopt(i);
    int16_t primary = 0, unique = 0;
    pk->get_Primary(&primary);
    pk->get_Unique(&unique);
    EXPECT_TRUE(primary && unique);
    ASSERT_OK(indexes->get_Item(Variant("YearTitle"), &i));
    auto yt = ComPtr<IDaoIndex>::adopt(i);
    Variant ifs;
    ASSERT_OK(yt->get_Fields(&ifs));
    auto *ifields = dynamic_cast<IDaoIndexFields *>(ifs.RawDispatch());
    ASSERT_NE(ifields, nullptr);
    ifields->get_Count(&n);
    EXPECT_EQ(n, 2);
    IDaoField *second = nullptr;
    ifields->get_Item(Variant(int32_t(1)), &second);
    auto secondField = ComPtr<IDaoField>::adopt(second);
    QString name;
    secondField->get_Name(&name);
    secondField->get_Attributes(&attrs);
    EXPECT_EQ(name, QStringLiteral("Title"));
    EXPECT_TRUE(attrs & dao::dbDescending);

    // A table of the same name is refused; Delete removes the table.
    IDaoTableDef *dup = nullptr;
    db->CreateTableDef(Variant("movies"), OmittedParam(), OmittedParam(), OmittedParam(), &dup);
    auto dupDef = ComPtr<IDaoTableDef>::adopt(dup);
    IDaoField *f = nullptr;
    dupDef->CreateField(Variant("X"), Variant(int32_t(dao::dbLong)), OmittedParam(), &f);
    auto xf = ComPtr<IDaoField>::adopt(f);
    IDaoFields *dfs = nullptr;
    dupDef->get_Fields(&dfs);
    ComPtr<IDaoFields>::adopt(dfs)->Append(xf.get());
    EXPECT_JET_ERROR(FEngine.get(), tables->Append(dupDef.get()), 3010);
    ASSERT_OK(tables->Delete(QStringLiteral("Movies")));
    tables->get_Count(&n);
    EXPECT_EQ(n, 2);  // the system tables
    EXPECT_JET_ERROR(FEngine.get(), tables->get_Item(Variant("Movies"), &t), 3265);
}

TEST_F(DaoEngineTest, CreateCompactAndRepair)
{
    auto db = CreateMoviesDb();
    auto rs = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    AddMovie(rs.get(), QStringLiteral("Alien"), 1979, QStringLiteral("A1"));
    rs.reset();
    IDaoDatabase *d = nullptr;
    EXPECT_JET_ERROR(FEngine.get(), FEngine->CreateDatabase(Path("movies.mdb"), QString(), OmittedParam(), &d), 3204);
    db.reset();
    ASSERT_OK(FEngine->CompactDatabase(Path("movies.mdb"), Path("compact.mdb"), OmittedParam(), OmittedParam(),
                                       OmittedParam()));
    EXPECT_JET_ERROR(FEngine.get(),
                     FEngine->CompactDatabase(Path("movies.mdb"), Path("compact.mdb"), OmittedParam(), OmittedParam(),
                                              OmittedParam()),
                     3204);
    ASSERT_OK(FEngine->RepairDatabase(Path("compact.mdb")));
    HRESULT hr;
    auto copy = OpenDb(FEngine.get(), Path("compact.mdb"), false, true, &hr);
    ASSERT_EQ(hr, S_OK);
    auto rs2 = Open(copy.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    EXPECT_EQ(RecordCount(rs2.get()), 1);
    EXPECT_EQ(Get(rs2.get(), "Title").ToString(), QStringLiteral("Alien"));
    // A read-only database refuses writes.
    EXPECT_JET_ERROR(FEngine.get(), rs2->AddNew(), 3027);

    // CreateDatabase without an extension makes a .mdb file.
    ASSERT_OK(FEngine->CreateDatabase(Path("plain"), QString(), OmittedParam(), &d));
    ComPtr<IDaoDatabase>::adopt(d).reset();
    EXPECT_TRUE(QFile::exists(Path("plain.mdb")));
}

TEST_F(DaoEngineTest, UnsupportedMembersReportJet3251)
{
    auto db = CreateMoviesDb();
    EXPECT_JET_ERROR(FEngine.get(), FEngine->RegisterDatabase("dsn", "driver", -1, QString()), 3251);
    EXPECT_JET_ERROR(FEngine.get(), db->MakeReplica(Path("r.mdb"), QString(), OmittedParam()), 3251);
    IDaoWorkspace *w = nullptr;
    IDaoWorkspaces *ws = nullptr;
    FEngine->get_Workspaces(&ws);
    auto workspaces = ComPtr<IDaoWorkspaces>::adopt(ws);
    ASSERT_OK(workspaces->get_Item(Variant(int32_t(0)), &w));
    auto wsp = ComPtr<IDaoWorkspace>::adopt(w);
    IDaoUsers *us = nullptr;
    wsp->get_Users(&us);
    auto users = ComPtr<IDaoUsers>::adopt(us);
    IDaoUser *u = nullptr;
    ASSERT_OK(users->get_Item(Variant("Admin"), &u));
    ComPtr<IDaoUser>::adopt(u).reset();
    IDaoGroups *gs = nullptr;
    wsp->get_Groups(&gs);
    auto groups = ComPtr<IDaoGroups>::adopt(gs);
    IDaoGroup *g = nullptr;
    ASSERT_OK(groups->get_Item(Variant("Admins"), &g));
    ComPtr<IDaoGroup>::adopt(g).reset();
    EXPECT_JET_ERROR(FEngine.get(), db->Synchronize(Path("replica.mdb"), OmittedParam()), 3251);
    QString version;
    FEngine->get_Version(&version);
    EXPECT_EQ(version, QStringLiteral("3.6"));
}

TEST_F(DaoEngineTest, CollectionsAndDatabasesOutliveTheObjectsTheyCameFrom)
{
    auto db = CreateMoviesDb();
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    IDaoTableDef *t = nullptr;
    ASSERT_OK(tables->get_Item(Variant("Movies"), &t));
    IDaoFields *fs = nullptr;
    t->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    t->Release();
    int16_t n = 0;
    ASSERT_OK(fields->get_Count(&n));
    EXPECT_EQ(n, 9);
    // The engine may go before its databases.
    FEngine.reset();
    auto rs = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    ASSERT_OK(rs->AddNew());
    rs->SetCollect(Variant("Code"), Variant("X"));
    ASSERT_OK(rs->Update());
    ASSERT_OK(db->Close());
    EXPECT_EQ(fields->get_Count(&n), JetHResult(3420));
}
