// A test of record browsers over the reference product: the sample
// collection, the small templates of testdata/browse/templates (the home
// pages "HomeMain" and "HomeExplorer" are index.xsl), a registry file and
// an application object of the test's own. TApp and TDatabase may be
// recording subclasses of TOrbApp and the reference database.
#pragma once

#include "browse/explorer/ExplorerHistory.h"
#include "browse/pages/OrbTemplates.h"
#include "browse/explorer/VekExplorerOptions.h"
#include "core/OrbConfig.h"
#include "platform/win/Registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

template <class TApp, class TDatabase>
class ExplorerFixture : public ::testing::Test
{
public:
    static QString Templates() { return QStringLiteral(VEK_TESTDATA_DIR "/browse/templates/"); }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        App.CreateConfigObject(ConfigClass<TOrbConfig>());
        Db = std::make_unique<TDatabase>(Dir.path());
        Db->LoadSampleCollection();
        Db->Templates.TemplateList.Folder = Templates();
        for (const char *id : {"HomeMain", "HomeExplorer"}) {
            TTemplateItem *item = Db->Templates.TemplateList.Add();
            item->TemplateID = QString::fromLatin1(id);
            item->FileName = QStringLiteral("index.xsl");
        }
        RecordsetList.Clear();
        ExplorerHomePage.Clear();
    }
    void TearDown() override
    {
        Db.reset();
        RecordsetList.Clear();
        FreeExplorerOptions();
    }

    QTemporaryDir Dir;
    ScopedCurrentUserRegistry Registry{Dir.filePath(QStringLiteral("registry.json"))};
    TApp App;
    std::unique_ptr<TDatabase> Db;
};
