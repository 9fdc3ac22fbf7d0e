#include "app/F_Main.h"
#include "controls/VekListBox.h"
#include "core/VekCommonText.h"
#include "core/VekFormEnh.h"
#include "platform/win/Registry.h"

#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window is centred on its work area, a second copy's too (the
// program keeps no note of its copies: nothing is written).
TEST(MainWindowPlacement, CentredWithTheSourceListBox)
{
    QTemporaryDir dir;
    ScopedCurrentUserRegistry settings(dir.filePath(QStringLiteral("settings/registry.json")));
    TfrmMain form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect work = form.screen()->availableGeometry();
    const QPoint centred(work.x() + (work.width() - 420) / 2, work.y() + (work.height() - 395) / 2);
    EXPECT_EQ(form.pos(), centred);
    TfrmMain second;
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_EQ(second.pos(), centred);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(form.VekFormEnh->RegistryKey().isEmpty());  // made before the application object

    TVekListBox *list = form.lstApp;
    EXPECT_EQ(list->objectName(), QStringLiteral("lstApp"));
    const QFont font = list->font();
    EXPECT_EQ(list->ItemHeight(), GetTextHeight(&font, QString()) + 6);
    EXPECT_EQ(list->ItemText(0), QStringLiteral("All My Movies v6"));
    EXPECT_EQ(list->ItemData(), 8);
    EXPECT_EQ(list->ItemObject(list->FindExact(QStringLiteral("extreme movie manager v8"))), 3);
    EXPECT_EQ(form.SelectedImporter(), 8);
}

} // namespace
