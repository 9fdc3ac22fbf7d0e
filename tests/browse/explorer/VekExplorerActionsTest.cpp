// The record browser's handling of a shown page: links dispatched to the
// application and database objects, forms, keys, the refresh after a
// resize, the error page, the context menu, finding, printing and saving.
#include "ExplorerFixture.h"
#include "browse/explorer/HtmlView.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/explorer/VekExplorer.h"
#include "browse/explorer/VekExplorerOptions.h"
#include "browse/explorer/VekExplorerSetData.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "core/VekCommonFiles.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"
#include "support/TestMetafile.h"
#include "support/reference/ReferenceProduct.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

using reference::TRefDatabase;

namespace {

const QString kTemplates = QStringLiteral(VEK_TESTDATA_DIR "/browse/templates/");

// Records what the browser asks of the application object.
class RecordingApp : public TOrbApp
{
public:
    void LaunchWebBrowser(const QString &URL, bool AlwaysBrowser) override
    {
        Calls << QStringLiteral("LaunchWebBrowser(%1,%2)").arg(URL).arg(int(AlwaysBrowser));
    }
    void SendEMail(const QString &Recipient, const QString &Subject) override
    {
        Calls << QStringLiteral("SendEMail(%1,%2)").arg(Recipient, Subject);
    }
    void Statusbar(TAppStatusbar Part, const QString &Text) override
    {
        StatusTexts << QStringLiteral("%1:%2").arg(int(Part)).arg(Text);
    }
    bool EnqueueFile() override { return Enqueue; }

    QStringList Calls;
    QStringList StatusTexts;
    bool Enqueue = false;
};

// The reference product, recording the operations a link reaches.
class RecordingDatabase : public TRefDatabase
{
public:
    using TRefDatabase::TRefDatabase;
    void PlayRecord(int ID, bool Enqueue) override { Calls << QStringLiteral("PlayRecord(%1,%2)").arg(ID).arg(Enqueue); }
    void PlayRange(int FirstID, int LastID, bool Enqueue) override
    {
        Calls << QStringLiteral("PlayRange(%1,%2,%3)").arg(FirstID).arg(LastID).arg(Enqueue);
    }
    void PlayFilter(const QString &Filter, bool Enqueue) override
    {
        Calls << QStringLiteral("PlayFilter(%1,%2)").arg(Filter).arg(Enqueue);
    }
    void PlayPlaylist(int ID, bool Enqueue) override
    {
        Calls << QStringLiteral("PlayPlaylist(%1,%2)").arg(ID).arg(Enqueue);
    }
    bool RunCommand(const QString &Text, QObject *Explorer) override
    {
        Calls << QStringLiteral("RunCommand(%1)").arg(Text);
        CommandExplorer = Explorer;
        return Text == QLatin1String("Rate");
    }
    void OpenFile(const QString &Path, bool) override { Calls << QStringLiteral("OpenFile(%1)").arg(Path); }

    QStringList Calls;
    QObject *CommandExplorer = nullptr;
};

class ExplorerInteraction : public ExplorerFixture<RecordingApp, RecordingDatabase>
{
protected:
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        Explorer = std::make_unique<TVekExplorer>();
        Explorer->resize(600, 400);
    }
    void TearDown() override
    {
        Explorer.reset();
        ExplorerFixture::TearDown();
    }

    QString Text() const { return Explorer->Browser()->toPlainText(); }
    const TURLHistoryItem &Current() const { return *Explorer->URLHistory().Current(); }
    // Clicks a link of the page as the display reports it.
    bool Click(const QString &Link, const QString &Target = QString())
    {
        bool handled = false;
        emit Explorer->Browser()->HotSpotClick(Link, Target, handled);
        return handled;
    }
    // Every link target of the shown document.
    QStringList Anchors() const
    {
        QStringList anchors;
        for (QTextBlock b = Explorer->Browser()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    anchors << it.fragment().charFormat().anchorHref();
        return anchors;
    }

    std::unique_ptr<TVekExplorer> Explorer;
    TShellLaunchRecorder Launcher;
    ScopedShellLauncher LauncherScope{&Launcher};
};

}  // namespace

TEST_F(ExplorerInteraction, LinksReachTheApplicationAndDatabaseObjects)
{
    Db->Execute(QStringLiteral("INSERT INTO VideoFileLink (VideoID, Folder, Filename) VALUES (1, '/movies', 'alien.mkv')"));
    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    struct Case {
        QString link;
        bool handled;
        QString dbCall;
        QString appCall;
    } cases[] = {
        {"#top", false, {}, {}},
        {"PLAY:12", true, "PlayRecord(12,0)", {}},
        {"play:abc", true, {}, {}},
        {"play_enqueue:3", true, "PlayRecord(3,1)", {}},
        {"playall:2,5", true, "PlayRange(2,5,0)", {}},
        {"playall:0,5", true, {}, {}},
        {"playall_enqueue:2,5", true, "PlayRange(2,5,1)", {}},
        {"playplaylist:7,Party", true, "PlayPlaylist(7,0)", {}},
        {"playplaylist_enqueue:7", true, "PlayPlaylist(7,1)", {}},
        {"playfilter:year%3D1999", true, "PlayFilter(year=1999,0)", {}},
        {"playfilter_enqueue:x", true, "PlayFilter(x,1)", {}},
        {"playvideo:1", true, "OpenFile(/movies/alien.mkv)", {}},
        {"cmd:Note", true, "RunCommand(Note)", {}},
        {"mailto:ann@example.org", true, {}, "SendEMail(ann@example.org,)"},
        {"http://www.example.org/a%20b", true, {}, "LaunchWebBrowser(http://www.example.org/a%20b,0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        Db->Calls.clear();
        App.Calls.clear();
        App.StatusTexts.clear();
        EXPECT_EQ(Click(c.link), c.handled);
        EXPECT_EQ(Db->Calls.join(QLatin1Char('|')), c.dbCall);
        EXPECT_EQ(App.Calls.join(QLatin1Char('|')), c.appCall);
        // A handled link clears the status text first.
        EXPECT_EQ(App.StatusTexts.value(0), c.handled ? QStringLiteral("1:") : QString());
        EXPECT_EQ(Current().PageType, eptIndex) << Text().toStdString();
    }
    EXPECT_EQ(Db->CommandExplorer, Explorer.get());

    // The application's choice to queue what plays.
    App.Enqueue = true;
    Db->Calls.clear();
    Click(QStringLiteral("play:4"));
    EXPECT_EQ(Db->Calls, QStringList{QStringLiteral("PlayRecord(4,1)")});

    // A command that asks for it refreshes a shown page; navigation links.
    QSignalSpy documents(Explorer.get(), &TVekExplorer::NewDocument);
    Click(QStringLiteral("cmd:Rate"));
    EXPECT_EQ(documents.count(), 0);
    Explorer->show();
    Click(QStringLiteral("cmd:Rate"));
    EXPECT_EQ(documents.count(), 1);
    Click(QStringLiteral("record.xsl%3Fid%3D2"));
    EXPECT_EQ(Current().Title, QStringLiteral("Brazil"));
    Click(QStringLiteral("BACK"));
    EXPECT_EQ(Current().PageType, eptIndex);
    Click(QStringLiteral("refresh"));
    Click(QStringLiteral("gohome"));
    EXPECT_EQ(Current().Title, QStringLiteral("Home"));
    EXPECT_TRUE(Launcher.Calls.isEmpty());
}

TEST_F(ExplorerInteraction, LocalFilesOpenAsDocumentsAndProgramsAreRefused)
{
    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    QFile script(Dir.filePath(QStringLiteral("setup.sh")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("rm -rf ~\n");
    script.close();
    QFile document(Dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.close();

    Click(QStringLiteral("file://") + QFileInfo(script).absoluteFilePath());
    EXPECT_EQ(Current().PageType, eptError);
    EXPECT_TRUE(Text().contains(QStringLiteral("links may not start programs"))) << Text().toStdString();
    EXPECT_TRUE(Launcher.Calls.isEmpty());

    Click(QFileInfo(document).absoluteFilePath());
    ASSERT_EQ(Launcher.Calls.size(), 1);
    EXPECT_EQ(Launcher.Calls[0].Args, QStringList{QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath()).toString()});
}

TEST_F(ExplorerInteraction, TheErrorPageShowsMessagesAsText)
{
    Explorer->DisplayErrorInBrowser(Exception(QStringLiteral(
        "Cannot read <b>\"x\"</b>\n<a href=\"cmd:DeleteAll\">Click here</a>")));
    ASSERT_EQ(Current().PageType, eptError);
    EXPECT_TRUE(Anchors().isEmpty());
    EXPECT_TRUE(Text().contains(QStringLiteral("ERROR: Cannot read <b>\"x\"</b>"))) << Text().toStdString();
    EXPECT_TRUE(Text().contains(QStringLiteral("<a href=\"cmd:DeleteAll\">Click here</a>")));
    EXPECT_EQ(Current().Title, QStringLiteral("Error: ERROR: Cannot read <b>\"x\"</b>"));
}

TEST_F(ExplorerInteraction, CoveredLinksShowInTheStatusBar)
{
    Explorer->HotSpotCovered(QStringLiteral("list.xsl?title=Rock%20%26%20Roll"));
    EXPECT_EQ(App.StatusTexts, QStringList{QStringLiteral("1:list.xsl?title=Rock & Roll")});
    QStatusBar bar;
    Explorer->SetStatusbar(&bar);
    Explorer->HotSpotCovered(QStringLiteral("list.xsl?title=Rock%20%26%20Roll"));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("list.xsl?title=Rock & Roll"));
    Explorer->HotSpotCovered(QString());
    EXPECT_EQ(bar.currentMessage(), QString());
}

TEST_F(ExplorerInteraction, AFormFoldsIntoATemplateLink)
{
    Explorer->show();
    Explorer->GenerateDocument(kTemplates + QStringLiteral("search.xsl"));
    ASSERT_EQ(Current().Title, QStringLiteral("Search")) << Text().toStdString();
    auto *title = qobject_cast<QLineEdit *>(Explorer->Browser()->FormControl(QStringLiteral("title")));
    auto *search = qobject_cast<QPushButton *>(Explorer->Browser()->FormControl(QStringLiteral("btnSearch")));
    ASSERT_TRUE(title && search);
    title->setText(QStringLiteral("Brazil"));
    search->click();
    ASSERT_EQ(Current().PageType, eptList) << Text().toStdString();
    EXPECT_TRUE(Text().contains(QStringLiteral("1 videos"))) << Text().toStdString();
    EXPECT_TRUE(Text().contains(QStringLiteral("Brazil")));
}

// The page's edit box named "FOCUS" takes the focus with its text selected
// when the page is shown and whenever the focus comes to the display from
// elsewhere; moving within the page leaves it where the user put it.
TEST_F(ExplorerInteraction, TheFocusEditTakesTheFocusOfThePage)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *outside = new QLineEdit(&window);
    layout->addWidget(outside);
    layout->addWidget(Explorer.get());
    window.show();
    QApplication::setActiveWindow(&window);
    Explorer->GenerateDocument(kTemplates + QStringLiteral("search.xsl"));
    auto *focus = qobject_cast<QLineEdit *>(Explorer->Browser()->FormControl(QStringLiteral("FOCUS")));
    auto *title = qobject_cast<QLineEdit *>(Explorer->Browser()->FormControl(QStringLiteral("title")));
    ASSERT_TRUE(focus && title) << Text().toStdString();
    EXPECT_TRUE(focus->hasFocus());
    EXPECT_EQ(focus->selectedText(), QStringLiteral("Type here"));

    outside->setFocus();
    focus->deselect();
    Explorer->Browser()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focus->hasFocus());
    EXPECT_EQ(focus->selectedText(), QStringLiteral("Type here"));

    title->setFocus();
    Explorer->Browser()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(Explorer->Browser()->hasFocus());

    // "Copy" of the context menu: for a focused edit box of the page, or a
    // selection of the page.
    auto canCopy = [this] {
        Explorer->MenuPopup();
        return Explorer->MenuItem(10)->isEnabled();
    };
    EXPECT_FALSE(canCopy());
    for (const char *name : {"title", "notes"}) {
        Explorer->Browser()->FormControl(QString::fromLatin1(name))->setFocus();
        EXPECT_TRUE(canCopy()) << name;
    }
    layout->removeWidget(Explorer.get());
    Explorer->setParent(nullptr);
}

TEST_F(ExplorerInteraction, KeysPageThroughAListAndRefresh)
{
    Explorer->show();
    Explorer->ProcessTemplateLink(QStringLiteral("list.xsl?orderby=title"));
    ASSERT_EQ(Current().PageNo, 1);
    QTest::keyClick(Explorer->Browser(), Qt::Key_Left);
    EXPECT_EQ(Current().PageNo, 1);
    QTest::keyClick(Explorer->Browser(), Qt::Key_Right);
    EXPECT_EQ(Current().PageNo, 2);
    const int entries = Explorer->URLHistory().Count();
    QTest::keyClick(Explorer->Browser(), Qt::Key_Right);  // the last page
    EXPECT_EQ(Current().PageNo, 2);
    EXPECT_EQ(Explorer->URLHistory().Count(), entries);
    QTest::keyClick(Explorer->Browser(), Qt::Key_Left);
    EXPECT_EQ(Current().PageNo, 1);

    // F5: not the pane's; the window's refresh.
    EXPECT_FALSE(Explorer->ViewerKeyDown(Qt::Key_F5, Qt::NoModifier));
    Explorer->SetMode(exmWindow);
    QSignalSpy documents(Explorer.get(), &TVekExplorer::NewDocument);
    QTest::keyClick(Explorer->Browser(), Qt::Key_F5);
    EXPECT_EQ(documents.count(), 1);
    EXPECT_EQ(Current().PageNo, 1);
}

TEST_F(ExplorerInteraction, APageThatFollowsTheSizeIsMadeAgainAfterAResize)
{
    Explorer->show();
    Explorer->GenerateDocument(kTemplates + QStringLiteral("search.xsl"));
    ASSERT_TRUE(Explorer->DoRefreshOnResize());
    QSignalSpy documents(Explorer.get(), &TVekExplorer::NewDocument);
    // While the left button is held (the user drags the edge) it waits.
    QTest::mousePress(Explorer->Browser()->viewport(), Qt::LeftButton);
    Explorer->resize(500, 300);
    QTest::qWait(700);
    EXPECT_EQ(documents.count(), 0);
    QTest::mouseRelease(Explorer->Browser()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(documents.wait(2000));
    EXPECT_EQ(documents.count(), 1);

    // Clearing the page drops a refresh that waits for the resize to end.
    QTest::mousePress(Explorer->Browser()->viewport(), Qt::LeftButton);
    Explorer->resize(450, 300);
    Explorer->Clear();
    documents.clear();
    QTest::mouseRelease(Explorer->Browser()->viewport(), Qt::LeftButton);
    QTest::qWait(700);
    EXPECT_EQ(documents.count(), 0);

    // A page that does not follow the size stays.
    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    documents.clear();
    Explorer->resize(400, 300);
    QTest::qWait(700);
    EXPECT_EQ(documents.count(), 0);
}

TEST_F(ExplorerInteraction, ContextMenuFollowsThePage)
{
    auto state = [this] {
        Explorer->MenuPopup();
        QString s;
        for (int i = 0; i <= 20; ++i) {
            const QAction *a = Explorer->MenuItem(i);
            s += a->isSeparator() ? QStringLiteral("-") : !a->isVisible() ? QStringLiteral("h")
                                                     : a->isEnabled()   ? QStringLiteral("e")
                                                                        : QStringLiteral("d");
        }
        return s;
    };
    //                          Back Fwd Home Refr - Edit 6 - Find All Copy - Print Html Xml - Xsl Def Win - Opt
    EXPECT_EQ(state(), QStringLiteral("dd" "h" "d-" "d" "h-" "dd" "d-" "ddh-" "dhd-" "e"));
    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    Explorer->ProcessTemplateLink(QStringLiteral("record.xsl?id=1"));
    EXPECT_EQ(state(), QStringLiteral("ed" "h" "e-" "e" "h-" "ee" "d-" "eee-" "ehe-" "e"));
    Explorer->GotoHistory(0);
    EXPECT_EQ(state(), QStringLiteral("de" "h" "e-" "d" "h-" "ee" "d-" "eee-" "ehe-" "e"));
    // A guest sees nothing that changes or saves; a window has Home and no
    // "Explorer Window".
    Db->GuestReadOnly = true;
    Explorer->SetMode(exmWindow);
    EXPECT_EQ(state(), QStringLiteral("de" "e" "e-" "h" "h-" "ee" "d-" "ehh-" "hhh-" "h"));
    Db->GuestReadOnly = false;
    Explorer->DisplayErrorInBrowser(Exception(QStringLiteral("x")));
    EXPECT_EQ(state(), QStringLiteral("ed" "e" "d-" "d" "h-" "ee" "d-" "eeh-" "dhh-" "e"));
}

TEST_F(ExplorerInteraction, FindSearchesThePageAndSaysWhenNothingIsLeft)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    Explorer->ProcessTemplateLink(QStringLiteral("list.xsl?orderby=title"));
    Explorer->Find();
    ASSERT_NE(Explorer->FindDialog(), nullptr);
    EXPECT_TRUE(Explorer->FindDialog()->isVisible());
    EXPECT_TRUE(Explorer->FindNext(QStringLiteral("alien"), false, true));
    EXPECT_EQ(Explorer->Browser()->textCursor().selectedText(), QStringLiteral("Alien"));
    EXPECT_FALSE(Explorer->FindNext(QStringLiteral("alien"), true, true));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Task.Title, QStringLiteral("Find"));
    EXPECT_EQ(dialogs.Calls()[0].Task.Instruction, QStringLiteral("No further occurrences of \"alien\"."));
    EXPECT_TRUE(Explorer->FindNext(QStringLiteral("Videos"), true, false));  // upwards, before Alien
    Explorer->HideFindDialog();
    EXPECT_FALSE(Explorer->FindDialog()->isVisible());
}

TEST_F(ExplorerInteraction, PrintingGoesThroughThePrintDialog)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    Explorer->ProcessTemplateLink(QStringLiteral("record.xsl?id=1"));
    const QString pdf = Dir.filePath(QStringLiteral("page.pdf"));
    QMarginsF margins;
    dialogs.OnCall = [&](const TDialogCall &call) {
        auto *dialog = qobject_cast<QPrintDialog *>(call.ModalForm);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), 9999);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        margins = dialog->printer()->pageLayout().margins(QPageLayout::Millimeter);
    };
    dialogs.AnswerButton(QDialog::Rejected);
    Explorer->Print();
    EXPECT_FALSE(QFile::exists(pdf));
    dialogs.AnswerButton(QDialog::Accepted);
    Explorer->Print();
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_EQ(margins, QMarginsF(10, 10, 10, 10));  // 567 twips: 1 cm
}

TEST_F(ExplorerInteraction, SavedPagesGoWhereTheUserSaysAndTheFolderIsKept)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    App.SetNameShort(QStringLiteral("Test"));
    CreateExplorerOptions();
    Explorer->ProcessTemplateLink(QStringLiteral("record.xsl?id=2"));
    const QString html = Dir.filePath(QStringLiteral("out/Brazil.html"));
    const QString xml = Dir.filePath(QStringLiteral("out/Brazil.xml"));
    QDir(Dir.path()).mkdir(QStringLiteral("out"));

    dialogs.AnswerText(std::nullopt);
    Explorer->SaveHTML();
    dialogs.AnswerText(html);
    Explorer->SaveHTML();
    dialogs.AnswerText(xml);
    Explorer->SaveXML();
    ASSERT_EQ(dialogs.Calls().size(), 3u);
    const TOpenFileRequest &asked = dialogs.Calls()[0].Open;
    EXPECT_TRUE(asked.Save);
    EXPECT_EQ(asked.Title, QStringLiteral("Save HTML"));
    EXPECT_EQ(asked.FileName, QStringLiteral("Brazil.html"));
    EXPECT_EQ(asked.InitialDir, GetDocumentsFolder(QString()));
    EXPECT_EQ(dialogs.Calls()[2].Open.Filter, QStringLiteral("XML Files|*.xml|All Files|*.*"));
    EXPECT_EQ(dialogs.Calls()[2].Open.InitialDir, Dir.filePath(QStringLiteral("out")));

    QFile page(html);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("<h1>Brazil</h1>"));
    EXPECT_FALSE(bytes.contains("record.xsl")) << "template links keep only their text";
    QFile data(xml);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_TRUE(data.readAll().startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(TExplorerOptions().SaveFolder(), Dir.filePath(QStringLiteral("out")));
}

TEST_F(ExplorerInteraction, TextSizeAndOptionsReachEveryBrowser)
{
    App.SetNameShort(QStringLiteral("Test"));
    CreateExplorerOptions();
    TVekExplorer other;
    Explorer->ProcessTemplateLink(QStringLiteral("record.xsl?id=1"));
    QSignalSpy documents(Explorer.get(), &TVekExplorer::NewDocument);
    ExplorerOptions()->SetFontSize(4);
    ExplorerOptions()->SetColorBackground(0x00FFFF);
    ExplorerOptions()->SaveToRegistry(true);
    EXPECT_EQ(Explorer->Browser()->Settings().FontSize, ExplorerFontPoints(4));
    EXPECT_EQ(other.Browser()->Settings().FontSize, ExplorerFontPoints(4));
    EXPECT_EQ(other.Browser()->Settings().Background, QColor(255, 255, 0));
    EXPECT_EQ(documents.count(), 1) << "refreshed";

    // Disabled, a browser shows the button face; enabled, the options again.
    Explorer->setEnabled(false);
    EXPECT_EQ(Explorer->Browser()->Settings().Background, Explorer->palette().color(QPalette::Button));
    Explorer->setEnabled(true);
    EXPECT_EQ(Explorer->Browser()->Settings().Background, QColor(255, 255, 0));
}

TEST_F(ExplorerInteraction, RatingPopUpPatchesTheShownPage)
{
    Explorer->ProcessTemplateLink(QStringLiteral("record.xsl?id=1"));
    TURLHistoryItem &entry = *Explorer->URLHistory().Current();
    entry.Doc.replace(QStringLiteral("</h1>"), QStringLiteral("</h1><img src=\"*PR:Contents,PersonalRating,1\">"
                                                              "<a href=\"cmd:CMD:SETRATING:Contents,PersonalRating,1\">"
                                                              "Rate</a>"));
    QSignalSpy dataSet(Explorer.get(), &TVekExplorer::DataSet);
    TExplorerSetData &popups = *Explorer->ExplorerSetData();
    popups.SetPersonalRating(QStringLiteral("Contents"), QStringLiteral("PersonalRating"), 1);
    popups.PersonalRatingPopupMenu->actions().at(1)->trigger();
    popups.ClosePopup();
    EXPECT_TRUE(Explorer->URLHistory().Current()->Doc.contains(QStringLiteral("*PR:Contents,PersonalRating,2")));
    EXPECT_EQ(dataSet.count(), 1);
    EXPECT_TRUE(Db->DataChanged);
}

TEST_F(ExplorerInteraction, TheMouseExtraButtonsPageThroughTheFocusedBrowsersHistory)
{
    InitVekExplorerUnit();
    Explorer->GenerateDocument(kTemplates + QStringLiteral("index.xsl"));
    Explorer->ProcessTemplateLink(QStringLiteral("record.xsl?id=2"));
    EXPECT_FALSE(App.NavigateBrowserHistory(Explorer.get(), -1)) << "only the browser's display";
    EXPECT_TRUE(App.NavigateBrowserHistory(Explorer->Browser(), -1));
    EXPECT_EQ(Explorer->URLHistory().Index(), 0);
    EXPECT_TRUE(App.NavigateBrowserHistory(Explorer->Browser(), 1));
    EXPECT_EQ(Current().Title, QStringLiteral("Brazil"));
    TOrbApp::BrowserHistoryNavigator = nullptr;
    TOrbApp::ExplorerOptionsFactory = nullptr;
    EXPECT_FALSE(App.NavigateBrowserHistory(Explorer->Browser(), -1));
}

TEST_F(ExplorerInteraction, AMetafilePictureIsShownAsTheJPEGOfItsDrawing)
{
    const QByteArray logo =
        TestMetafile(60, 30, 96).Brush(qRgb(0, 160, 0)).Rectangle(0, 0, 60, 30).Bytes();
    for (const auto &[name, bytes] : {std::pair{"logo.wmf", logo}, std::pair{"broken.wmf", QByteArray(100, 'x')},
                                      std::pair{"LOGO.WMF", logo}}) {
        QFile f(Dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    HtmlView &view = *Explorer->Browser();
    view.LoadHtml(QStringLiteral("<p><img src=\"%1\"><img src=\"file://%2\"><img src=\"%3\"></p>")
                      .arg(Dir.filePath(QStringLiteral("logo.wmf")), Dir.filePath(QStringLiteral("broken.wmf")),
                           Dir.filePath(QStringLiteral("LOGO.WMF"))));
    view.document()->documentLayout()->documentSize();
    QList<QImage> shown;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                shown << view.document()
                             ->resource(QTextDocument::ImageResource,
                                        QUrl(it.fragment().charFormat().toImageFormat().name()))
                             .value<QImage>();
    ASSERT_EQ(shown.size(), 3);
    for (int i : {0, 2}) {
        EXPECT_EQ(shown[i].size(), QSize(60, 30));
        const QRgb middle = shown[i].pixel(30, 15);
        EXPECT_TRUE(qRed(middle) < 16 && qGreen(middle) > 144 && qBlue(middle) < 16) << std::hex << middle;
    }
    EXPECT_EQ(shown[1].size(), QSize(1, 1)) << "a metafile that cannot be drawn shows nothing";
}
