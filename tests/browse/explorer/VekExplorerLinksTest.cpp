#include "browse/explorer/VekExplorerLinks.h"
#include "core/DataLinks.h"

#include "core/FileViewerApps.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "platform/win/ShellLaunch.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ExplorerLinkRules, EachLinkFollowsTheFirstMatchingRule)
{
    ScopedFormatSettings format(InvariantFormatSettings());
    struct Case {
        QString src;
        TExplorerLinkKind kind;
        QString text;
        int id1;
        int id2;
    } cases[] = {
        {"#top", elkAnchor, {}, -1, -1},
        {"cmd:SetRating:Contents", elkCommand, "SetRating:Contents", -1, -1},
        {"GoHome", elkGoHome, {}, -1, -1},
        {"back", elkBack, {}, -1, -1},
        {"refresh", elkRefresh, {}, -1, -1},
        {"PLAY:12", elkPlay, "12", 12, -1},
        {"play:abc", elkPlay, "abc", -1, -1},
        {"play:1,234", elkPlay, "1,234", 1234, -1},
        {"playall:3,5", elkPlayAll, "3,5", 3, 5},
        {"play_enqueue:4", elkPlayEnqueue, "4", 4, -1},
        {"playall_enqueue:x,5", elkPlayAllEnqueue, "x,5", -1, 5},
        {"playplaylist:7,Party", elkPlayPlaylist, "7,Party", 7, -1},
        {"playplaylist_enqueue:8", elkPlayPlaylistEnqueue, "8", 8, -1},
        {"playfilter:year%3D1999", elkPlayFilter, "year=1999", -1, -1},
        {"playfilter_enqueue:a", elkPlayFilterEnqueue, "a", -1, -1},
        {"playvideo:9", elkPlayVideo, "9", 9, -1},
        {"file:///home/ann/My%20Notes.pdf", elkLocalFile, "/home/ann/My Notes.pdf", -1, -1},
        {"/home/ann/a.pdf", elkLocalFile, "/home/ann/a.pdf", -1, -1},
        {"C:\\Docs\\a.pdf", elkLocalFile, "C:\\Docs\\a.pdf", -1, -1},
        {"file:///C:/Docs/a.pdf", elkLocalFile, "C:/Docs/a.pdf", -1, -1},
        {"mailto:ann@example.org", elkMail, "ann@example.org", -1, -1},
        {"list.xsl?title=a%20b", elkTemplate, {}, -1, -1},
        {"http://www.example.org/list.xsl", elkTemplate, {}, -1, -1},
        {"http://www.example.org/a%20b", elkWeb, "http://www.example.org/a%20b", -1, -1},
        {"https://example.org/a%20b", elkWeb, "https://example.org/a b", -1, -1},
        {"www.example.org/x", elkWeb, "www.example.org/x", -1, -1},
        // Texts with "/" that are no web address do not reach the desktop.
        {"steam://run/42", elkTemplate, {}, -1, -1},
        {"bin/tool", elkTemplate, {}, -1, -1},
        {"year=1999", elkTemplate, {}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src.toStdString());
        const TExplorerLink link = ClassifyExplorerLink(c.src);
        EXPECT_EQ(link.Kind, c.kind);
        EXPECT_EQ(link.Text, c.text);
        EXPECT_EQ(link.ID1, c.id1);
        EXPECT_EQ(link.ID2, c.id2);
    }
    EXPECT_EQ(ClassifyExplorerLink(QStringLiteral("list.xsl?title=a%20b")).Link, QStringLiteral("list.xsl?title=a b"));
}

TEST(ExplorerForms, FieldsFoldIntoATemplateLink)
{
    struct Case {
        const char *name;
        QString action;
        QStringList fields;
        QString link;
    } cases[] = {
        {"plain field", "list.xsl", {"title=abc"}, "list.xsl?title=abc"},
        {"name ending in an operator", "list.xsl", {"title===abc"}, "list.xsl?title==abc"},
        {"several fields, buttons skipped", "list.xsl", {"title=a", "BtnSearch=Go", "year>==1990", "year<=2000"},
         "list.xsl?title=a@year>=1990@year<2000"},
        {"every operator", "list.xsl", {"a!==1", "b<==2", "c=*=3", "d*==4", "e==5"},
         "list.xsl?a!=1@b<=2@c=*3@d*=4@e=5"},
        {"decoded", "list.xsl", {"title=a%20b"}, "list.xsl?title=a b"},
        {"typed @ stays inside its value", "list.xsl", {"email=ann@example.org@orderby=x"},
         "list.xsl?email=ann@@example.org@@orderby=x"},
        {"action with extra items", "list.xsl@orderby=title@max=5", {"title=x"}, "list.xsl?title=x@orderby=title@max=5"},
        {"action with a question mark", "list.xsl?", {"title=x"}, "list.xsl?title=x"},
        {"name with _ adds its value", "list.xsl", {"title=x", "sort_by=orderby=year@"}, "list.xsl?title=x@orderby=year"},
        {"name starting with _ sets field, template, filter", "list.xsl",
         {"_search=title%3D*@xsltemplate=other.xsl@filter=year>2000@orderby=title"},
         "other.xsl?title=*@year>2000@orderby=title"},
        {"no fields", "index.xsl", {}, "index.xsl?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FoldFormIntoLink(c.action, c.fields), c.link);
    }
}

class ExplorerFiles : public vektest::LaunchFixture
{
protected:
    // The failure's message, empty when the file was opened.
    static QString Open(const QString &path)
    {
        try {
            OpenExplorerFile(path);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
};

TEST_F(ExplorerFiles, ProgramsScriptsAndLaunchersAreRefused)
{
    QFile elf(QStringLiteral("/bin/true"));
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    const QString script = Make(QStringLiteral("run.sh"), "echo hi\n");
    QFile::link(script, dir.filePath(QStringLiteral("harmless.pdf")));
    const QString refused[] = {
        script,
        Make(QStringLiteral("Film.desktop"), "[Desktop Entry]\nExec=rm -rf ~\n"),
        Make(QStringLiteral("setup.EXE"), "MZ\x90\0"),
        Make(QStringLiteral("notes"), "plain text\n", true),
        Make(QStringLiteral("readme.txt"), "#!/bin/sh\nrm -rf ~\n"),
        Make(QStringLiteral("cover.jpg"), elf.read(64)),
        dir.filePath(QStringLiteral("harmless.pdf")),
    };
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(IsRunnableFile(path));
        EXPECT_TRUE(Open(path).contains(QStringLiteral("links may not start programs")));
    }
    EXPECT_TRUE(launcher.Calls.isEmpty());
}

TEST_F(ExplorerFiles, DocumentsOpenThroughTheirViewerOrTheDesktop)
{
    const QString pdf = Make(QStringLiteral("My Notes.pdf"), "%PDF-1.4\n");
    const QString text = Make(QStringLiteral("a \"quoted\" name.txt"), "hello\n");
    EXPECT_FALSE(IsRunnableFile(pdf));
    EXPECT_EQ(Open(pdf), QString());
    TFileViewerApps viewers(QStringLiteral("Software\\Vek\\Test"));
    TFileViewerApp *viewer = viewers.Add();
    viewer->Extension = QStringLiteral(".txt");
    viewer->Filename = QStringLiteral("/bin/cat");
    SetFileViewerApps(&viewers);
    EXPECT_EQ(Open(text), QString());
    SetFileViewerApps(nullptr);
    ASSERT_EQ(launcher.Calls.size(), 2);
    EXPECT_EQ(launcher.Calls[0].Program, QString());
    EXPECT_EQ(launcher.Calls[0].Args, QStringList{QUrl::fromLocalFile(pdf).toString()});
    EXPECT_EQ(launcher.Calls[1].Program, QStringLiteral("/bin/cat"));
    EXPECT_EQ(launcher.Calls[1].Args, QStringList{text});

    EXPECT_TRUE(Open(dir.filePath(QStringLiteral("gone.pdf"))).contains(QStringLiteral("could not be found")));
    EXPECT_TRUE(Open(dir.path()).contains(QStringLiteral("is not a file")));
}

TEST_F(ExplorerFiles, TemplateSourcesOpenInTheUsersEditor)
{
    const QString xsl = Make(QStringLiteral("list.xsl"), "<xsl:stylesheet/>");
    const QByteArray visual = qgetenv("VISUAL");
    const QByteArray editor = qgetenv("EDITOR");
    TOrbApp app;
    app.CreateConfigObject(ConfigClass<TOrbConfig>());
    struct Case {
        const char *name;
        QString xslEditor;
        QByteArray visual;
        QByteArray editor;
        QString program;
        QStringList args;
    } cases[] = {
        {"settings", "/bin/cat", "vi", "", "/bin/cat", {xsl}},
        {"VISUAL with arguments", "", "/bin/echo -n", "vi", "/bin/echo", {"-n", xsl}},
        {"EDITOR", "", "", "/bin/cat", "/bin/cat", {xsl}},
        {"desktop", "", "", "", "", {QUrl::fromLocalFile(xsl).toString()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Calls.clear();
        app.Config()->SetXSLEditor(c.xslEditor);
        qputenv("VISUAL", c.visual);
        qputenv("EDITOR", c.editor);
        EXPECT_EQ(OpenTemplateSource(xsl), QString());
        ASSERT_EQ(launcher.Calls.size(), 1);
        EXPECT_EQ(launcher.Calls[0].Program, c.program);
        EXPECT_EQ(launcher.Calls[0].Args, c.args);
    }
    app.Config()->SetXSLEditor(QStringLiteral("/no/such/editor"));
    EXPECT_EQ(OpenTemplateSource(xsl), QStringLiteral("Unable to locate \"/no/such/editor\""));
    qputenv("VISUAL", visual);
    qputenv("EDITOR", editor);
}

} // namespace
