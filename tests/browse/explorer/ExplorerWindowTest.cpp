// The record-browser frame (its actions and history drop-downs) and the
// record-browser window the database object opens and reuses.
#include "ExplorerFixture.h"
#include "browse/explorer/ExplorerFrame.h"
#include "browse/explorer/ExplorerWindow.h"
#include "browse/explorer/HtmlView.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/explorer/VekExplorer.h"
#include "browse/explorer/VekExplorerOptions.h"
#include "browse/explorer/VekExplorerOptionsForm.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/Registry.h"
#include "support/reference/ReferenceProduct.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using reference::TRefDatabase;

namespace {

const QString kTemplates = QStringLiteral(VEK_TESTDATA_DIR "/browse/templates/");

class ExplorerWindowTest : public ExplorerFixture<TOrbApp, TRefDatabase>
{
protected:
    // The enabled (e), disabled (d) or hidden (h) state of actions.
    static QString States(std::initializer_list<const QAction *> Actions)
    {
        QString s;
        for (const QAction *a : Actions)
            s += !a->isVisible() ? QLatin1Char('h') : a->isEnabled() ? QLatin1Char('e') : QLatin1Char('d');
        return s;
    }
    static QStringList Captions(const QMenu &Menu)
    {
        QStringList captions;
        for (const QAction *a : Menu.actions())
            captions << a->text();
        return captions;
    }
};

}  // namespace

TEST_F(ExplorerWindowTest, FrameActionsFollowTheHistoryAndThePage)
{
    TVekExplorerFrame frame;
    frame.show();
    TVekExplorer &browser = *frame.Explorer;
    EXPECT_EQ(browser.Mode(), exmWindow);
    auto states = [&] {
        return States({frame.acBack, frame.acForward, frame.acRefresh, frame.acEdit, frame.acCopy, frame.acSave,
                       frame.acShowInList, frame.acRefresh2, frame.acHome, frame.acFind, frame.acPrint,
                       frame.acFontSize, frame.acClose});
    };
    //        Back Fwd Refr Edit Copy Save List F5 Home Find Print Size Close
    EXPECT_EQ(states(), QStringLiteral("dddddehdeeeee"));
    browser.GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    EXPECT_EQ(states(), QStringLiteral("ddedde" "h" "e" "eeeee"));
    browser.ProcessTemplateLink(QStringLiteral("record.xsl?id=1"));
    EXPECT_EQ(states(), QStringLiteral("edeede" "h" "e" "eeeee"));
    frame.acBack->trigger();
    EXPECT_EQ(browser.URLHistory().Index(), 0);
    EXPECT_EQ(states(), QStringLiteral("deedde" "h" "e" "eeeee"));
    frame.acForward->trigger();
    browser.Browser()->selectAll();
    EXPECT_EQ(states(), QStringLiteral("edeeee" "h" "e" "eeeee"));
    browser.DisplayErrorInBrowser(Exception(QStringLiteral("x")));
    EXPECT_EQ(states(), QStringLiteral("eddddehd" "eeeee"));
    // A guest may neither edit nor save.
    Db->GuestReadOnly = true;
    browser.GotoHistory(1);
    EXPECT_EQ(states(), QStringLiteral("eeehdhhe" "eeeee"));

    // The tool bar: 24-pixel pictures unless the settings ask for 16.
    EXPECT_EQ(frame.tbrStandard->iconSize(), QSize(24, 24));
    EXPECT_EQ(frame.btnBack->minimumWidth(), 45);
    App.Config()->SetBitmapSizeToolbar(16);
    frame.SelectImageList();
    EXPECT_EQ(frame.tbrStandard->iconSize(), QSize(16, 16));
    EXPECT_EQ(frame.btnSize->minimumWidth(), 35);
    EXPECT_FALSE(frame.acHome->icon().isNull());
}

TEST_F(ExplorerWindowTest, HistoryDropDownsListTenPagesWithAmpersandsShown)
{
    TVekExplorerFrame frame;
    TVekExplorer &browser = *frame.Explorer;
    for (int i = 0; i < 15; ++i)
        browser.ProcessTemplateLink(i == 12 ? QStringLiteral("index.xsl?xslparam:doctitle=Rock & Roll")
                                            : QStringLiteral("record.xsl?id=%1").arg(i % 2 + 1));
    ASSERT_EQ(browser.URLHistory().Count(), 15);
    emit frame.mnuBack->aboutToShow();
    emit frame.mnuForward->aboutToShow();
    const QStringList back = Captions(*frame.mnuBack);
    ASSERT_EQ(back.size(), 10);
    EXPECT_EQ(back.first(), QStringLiteral("Brazil"));
    EXPECT_EQ(back.at(1), QStringLiteral("Rock && Roll"));
    EXPECT_EQ(frame.mnuBack->actions().last()->data().toInt(), 4);
    EXPECT_TRUE(frame.mnuForward->actions().isEmpty());

    frame.mnuBack->actions().at(1)->trigger();
    EXPECT_EQ(browser.URLHistory().Index(), 12);
    EXPECT_EQ(browser.URLHistory().Current()->Title, QStringLiteral("Rock & Roll"));
    emit frame.mnuForward->aboutToShow();
    EXPECT_EQ(Captions(*frame.mnuForward), (QStringList{"Brazil", "Alien"}));
}

TEST_F(ExplorerWindowTest, TheSizeMenuSetsTheTextSizeOfEveryBrowser)
{
    App.SetNameShort(QStringLiteral("Test"));
    CreateExplorerOptions();
    TVekExplorerFrame frame;
    TVekExplorer other;
    emit frame.mnuSize->aboutToShow();
    EXPECT_TRUE(frame.mnuSize_Smallest->isChecked());
    frame.mnuSize_Larger->trigger();
    EXPECT_EQ(ExplorerOptions()->FontSize(), 4);
    EXPECT_EQ(TExplorerOptions().FontSize(), 4);  // stored
    EXPECT_EQ(other.Browser()->Settings().FontSize, ExplorerFontPoints(4));
    emit frame.mnuSize->aboutToShow();
    EXPECT_TRUE(frame.mnuSize_Larger->isChecked());
    EXPECT_FALSE(frame.mnuSize_Smallest->isChecked());
}

TEST_F(ExplorerWindowTest, TheDatabaseObjectOpensAndReusesOneWindow)
{
    TXSLParamValues params;
    Db->ShowInExplorer(kTemplates + QStringLiteral("record.xsl"), 2, params);
    ASSERT_EQ(Db->ExplorerWindows.size(), 1u);
    TfrmExplorer &window = *Db->ExplorerWindows.front();
    TVekExplorer &browser = *window.FrameExplorer->Explorer;
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.parentWidget(), nullptr);
    EXPECT_TRUE(window.FormLoaded);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Explorer - Brazil"));
    EXPECT_EQ(browser.Statusbar(), window.stbStatusbar);
    EXPECT_EQ(browser.ExplorerForm(), &window);

    // Closing hides it; the next page shows the same window again, its
    // display cleared first and its history kept.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.FormLoaded);
    EXPECT_EQ(Db->GetExplorerWindow(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(browser.EmptyDocument());
    EXPECT_EQ(browser.URLHistory().Count(), 1);
    App.Name = QStringLiteral("Marquelle");
    Db->ShowInExplorer(kTemplates + QStringLiteral("list.xsl"), TSearchCriteria(), TSortOrder(), QString(), QString(),
                       QString(), params);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Marquelle Explorer - Videos"));
    EXPECT_EQ(browser.URLHistory().Current()->PageNo, 1);
    const QString guid = browser.URLHistory().Current()->RecordsetGUID;
    Db->ShowInExplorer(kTemplates + QStringLiteral("list.xsl"), guid, params, 2);
    EXPECT_EQ(browser.URLHistory().Current()->PageNo, 2);
    window.FrameExplorer->acClose->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Db->ExplorerWindows.size(), 1u);
}

TEST_F(ExplorerWindowTest, APaneOpensItsPagesInTheWindow)
{
    TVekExplorer pane;
    pane.GenerateDocument(kTemplates + QStringLiteral("search.xsl"));
    bool handled = false;
    emit pane.Browser()->HotSpotClick(QStringLiteral("record.xsl?id=2"), QStringLiteral("_BLANK"), handled);
    ASSERT_EQ(Db->ExplorerWindows.size(), 1u);
    TVekExplorer &browser = *Db->ExplorerWindows.front()->FrameExplorer->Explorer;
    EXPECT_EQ(browser.URLHistory().Current()->Title, QStringLiteral("Brazil"));
    EXPECT_EQ(pane.URLHistory().Current()->Title, QStringLiteral("Search")) << "the pane stays";

    // "Explorer Window" of the pane's menu shows the pane's page there.
    pane.ProcessTemplateLink(QStringLiteral("list.xsl?orderby=title"));
    pane.ProcessTemplateLink(QStringLiteral("PG=2"));
    pane.MenuPopup();
    ASSERT_TRUE(pane.MenuItem(18)->isVisible());
    pane.MenuItem(18)->trigger();
    EXPECT_EQ(browser.URLHistory().Current()->PageType, eptList);
    EXPECT_EQ(browser.URLHistory().Current()->PageNo, 2);
    EXPECT_EQ(browser.URLHistory().Current()->RecordsetGUID, pane.URLHistory().Current()->RecordsetGUID);
}

TEST_F(ExplorerWindowTest, DialogsOverTheWindowBlockOnlyTheWindow)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TfrmExplorer *window = Db->GetExplorerWindow();
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *owner = nullptr;
    dialogs.OnCall = [&](const TDialogCall &call) {
        modality = call.ModalForm->windowModality();
        owner = call.ModalForm->parentWidget();
    };
    window->FrameExplorer->Explorer->EditOptions();
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(owner, window);
}
