#include "core/DataLinks.h"

#include "platform/win/ShellLaunch.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The first bytes of a zip archive's first entry, named Entry.
QByteArray ZipHead(const QByteArray &Entry)
{
    QByteArray head("PK\x03\x04\x14\x00\x08\x08\x08\x00", 10);
    head += QByteArray(16, '\0');
    head += char(Entry.size());
    head += QByteArray(3, '\0');
    return head + Entry + QByteArray(64, '\0');
}

const QByteArray kDesktopEntry = "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n";
const QByteArray kJnlp = "<?xml version=\"1.0\"?>\n<jnlp codebase=\"http://x.example/\">"
                         "<application-desc main-class=\"X\"/></jnlp>\n";
const QByteArray kElf = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0');

class DataLinksTest : public vektest::LaunchFixture
{
};

// A file is judged by its name, its permission, its first bytes and the
// MIME types of its name and its content: whatever is, or inherits from, a
// program, script, desktop entry, launching archive or installer is
// refused, however it is named; documents are not.
TEST_F(DataLinksTest, FilesAreJudgedByWhatTheyAre)
{
    const struct {
        const char *name;
        QByteArray content;
        bool executable;
        const char *kind;  // nullptr: a document
    } cases[] = {
        {"film.kdelnk", "[KDE Desktop Entry]\nExec=sh\n", false, "application/x-desktop, by its name"},
        {"film.txt", kDesktopEntry, false, "application/x-desktop, by its content"},
        {"film", kDesktopEntry, false, "application/x-desktop, by its content"},
        {"Film.DESKTOP", "x", false, "by its name"},
        {"look.theme", "x", false, "application/x-theme, by its name"},
        {"start.jnlp", kJnlp, false, "application/x-java-jnlp-file, by its name"},
        {"start", kJnlp, false, "application/x-java-jnlp-file, by its content"},
        {"player", ZipHead("META-INF/MANIFEST.MF"), false, "zip archive whose name does not say"},
        {"archive", ZipHead("a.txt"), false, "zip archive whose name does not say"},
        {"cover.jpg", ZipHead("META-INF/MANIFEST.MF"), false, "zip archive whose name does not say"},
        {"player.jar", ZipHead("META-INF/MANIFEST.MF"), false, "by its name"},
        {"store.apk", ZipHead("AndroidManifest.xml"), false, "application/vnd.android.package-archive, by its name"},
        {"addon.xpi", ZipHead("install.rdf"), false, "application/x-xpinstall, by its name"},
        {"login.tcsh", "echo hi\n", false, "by its name"},
        {"login.csh", "echo hi\n", false, "by its name"},
        {"setup.pyc", "x", false, "application/x-python-bytecode, by its name"},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", false, "by its first bytes"},
        {"photo", kElf, false, "by its first bytes"},
        {"setup", QByteArray("MZ\x90\0", 4), false, "by its first bytes"},
        {"tool.AppImage", kElf, false, "by its name"},
        {"pkg.deb", "!<arch>\ndebian-binary   ", false, "by its name"},
        {"notes", "a fine film\n", true, "by its executable permission"},
        {"review.pdf", "%PDF-1.4\n", false, nullptr},
        {"review.txt", "a fine film\n", false, nullptr},
        {"review", "a fine film\n", false, nullptr},
        {"review.docx", ZipHead("[Content_Types].xml"), false, nullptr},
        {"covers.zip", ZipHead("a.jpg"), false, nullptr},
        {"cover.jpg", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), false, nullptr},
        {"page.htm", "<html><body>x</body></html>", false, nullptr},
        {"empty.txt", "", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir one;  // the same name may come twice
        const QString path = vektest::WriteTestFile(one.filePath(QString::fromUtf8(c.name)), c.content, c.executable);
        const QString kind = RunnableFileKind(path);
        if (c.kind) {
            EXPECT_TRUE(kind.contains(QString::fromUtf8(c.kind))) << kind.toStdString();
            EXPECT_TRUE(RunnableFileRefusal(path).contains(QStringLiteral("links may not start programs")));
        } else {
            EXPECT_EQ(kind, QString());
        }
    }

    // A link is judged by its own name and by what it leads to.
    const QString launcherFile = Make(QStringLiteral("film.desktop"), kDesktopEntry);
    const QString document = Make(QStringLiteral("review.pdf"), "%PDF-1.4\n");
    QFile::link(launcherFile, dir.filePath(QStringLiteral("harmless.pdf")));
    QFile::link(document, dir.filePath(QStringLiteral("harmless.desktop")));
    EXPECT_TRUE(IsRunnableFile(dir.filePath(QStringLiteral("harmless.pdf"))));
    EXPECT_TRUE(IsRunnableFile(dir.filePath(QStringLiteral("harmless.desktop"))));
    // Folders and what is not there have nothing to run.
    EXPECT_FALSE(IsRunnableFile(dir.path()));
    EXPECT_FALSE(IsRunnableFile(dir.filePath(QStringLiteral("gone.pdf"))));
}

// The path handed on is the one judged, judged right before it is handed
// on; a program gets it as its one argument, whatever characters it holds.
TEST_F(DataLinksTest, OpenDataFileHandsOnTheJudgedFileAsOneArgument)
{
    const QString viewer = Make(QStringLiteral("bin/viewer"), "#!/bin/sh\n", true);
    const QString hostile = Make(QString::fromUtf8("a\tb\u00a0--x \"y\"\n$(z).txt"), "a fine film\n");
    QFile::link(hostile, dir.filePath(QStringLiteral("link.txt")));
    QString message;
    EXPECT_EQ(OpenDataFile(dir.filePath(QStringLiteral("link.txt")), viewer, false, message), TDataFileOpen::Opened);
    EXPECT_EQ(OpenDataFile(hostile, viewer, true, message), TDataFileOpen::Opened);
    EXPECT_EQ(OpenDataFile(hostile, QString(), false, message), TDataFileOpen::Opened);
    ASSERT_EQ(launcher.Calls.size(), 3);
    EXPECT_EQ(launcher.Calls[0].Program, viewer);
    EXPECT_EQ(launcher.Calls[0].Args, QStringList{hostile});
    EXPECT_EQ(launcher.Calls[1].Args,
              QStringList{QStringLiteral("file://") + dir.path() + QStringLiteral("/a%09b%C2%A0--x%20%22y%22%0A$(z).txt")});
    EXPECT_EQ(launcher.Calls[2].Program, QString());
    EXPECT_EQ(QUrl(launcher.Calls[2].Args.value(0)).toLocalFile(), hostile);

    // A document that became a launcher since it was last judged.
    const QString later = Make(QStringLiteral("later.txt"), "a fine film\n");
    EXPECT_EQ(RunnableFileRefusal(later), QString());
    Make(QStringLiteral("later.txt"), kDesktopEntry);
    EXPECT_EQ(OpenDataFile(later, viewer, false, message), TDataFileOpen::Refused);
    EXPECT_TRUE(message.contains(QStringLiteral("application/x-desktop"))) << message.toStdString();

    // A FIFO is neither read nor handed on, and never stalls the check.
    const QString fifo = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(OpenDataFile(fifo, QString(), false, message), TDataFileOpen::Refused);
    EXPECT_TRUE(message.contains(QStringLiteral("neither a file nor a folder")));

    EXPECT_EQ(OpenDataFile(dir.filePath(QStringLiteral("gone.txt")), viewer, false, message), TDataFileOpen::Missing);
    const QString review = Make(QStringLiteral("review.txt"), "a fine film\n");
    EXPECT_EQ(OpenDataFile(review, dir.filePath(QStringLiteral("bin/none")), false, message),
              TDataFileOpen::NoProgram);
    launcher.Result = false;
    EXPECT_EQ(OpenDataFile(review, viewer, false, message), TDataFileOpen::NotStarted);
    EXPECT_EQ(launcher.Calls.size(), 4);
}

} // namespace
