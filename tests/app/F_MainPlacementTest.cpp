#include "app/F_Main.h"
#include "controls/VekListBox.h"
#include "core/VekCommonText.h"
#include "core/VekFormEnh.h"

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(MainWindowPlacement, CentredWithTheSourceListBox)
{
    TfrmMain form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect work = form.screen()->availableGeometry();
    EXPECT_EQ(form.pos(), QPoint(work.x() + (work.width() - 420) / 2, work.y() + (work.height() - 395) / 2));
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
