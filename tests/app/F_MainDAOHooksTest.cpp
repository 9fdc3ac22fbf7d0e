// The Import command's DAO hooks on the real engine.
#include "app/F_Main.h"
#include "dao/DAO3x.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ImportDAOHooks, OpenTheTargetExclusivelyThroughTheRegisteredEngine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ResetDAOEngineFactory();
    RegisterStandardDAOEngines();
    const QString path = dir.filePath(QStringLiteral("target.mdb"));
    {
        auto engine = CreateDefaultDAOEngine();
        engine->CreateDatabase(path, QString::fromLatin1(dao::dbLangGeneral));
    }

    TImportDAOHooks &hooks = ImportDAOHooks();
    DAOLocalEngine *engine = hooks.CreateEngine();
    ASSERT_NE(engine, nullptr);
    DAODatabase *db = hooks.OpenDatabaseExclusive(engine, path);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->Updatable());
    // Held exclusively: a second engine is refused.
    auto other = CreateDefaultDAOEngine();
    try {
        other->OpenDatabase(path);
        ADD_FAILURE();
    } catch (const EDAOError &e) {
        EXPECT_TRUE(hooks.IsDAOError(e));
        EXPECT_EQ(e.Message(), "DAODBEngine.OpenDatabase failed");
    }
    EXPECT_FALSE(hooks.IsDAOError(Exception(QStringLiteral("other"))));
    hooks.FreeDatabase(db);
    hooks.FreeEngine(engine);
    ResetDAOEngineFactory();
}
