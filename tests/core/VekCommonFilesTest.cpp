// File, folder and system procedures: drive rules, whole-file I/O, unique
// names, trash, inflation, the debug log, starting programs, version-driven
// defaults and the stored-value transforms. Every test works in a
// temporary folder with the special folders redirected there.
#include "core/VekCommonFiles.h"

#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/FileErrors.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Trash.h"
#include "platform/win/Volumes.h"
#include "platform/win/Zlib.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Volume double. Ready lists the roots that have a medium, and every root asked is appended to
// Asked, which is mutable because QueryVolume is const. DriveType answers fixed for ready roots
// and no-root-dir otherwise.
class FakeVolumes : public TVolumes
{
public:
    QSet<QString> Ready;
    mutable QStringList Asked;
    bool QueryVolume(const QString &root) const override
    {
        Asked << root;
        return Ready.contains(root);
    }
    int DriveType(const QString &root) const override { return Ready.contains(root) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR; }
};

// Trash double that records each path and really deletes the file, so a test can check both that
// the trash was used and that the file is gone.
class RecordingTrash : public TTrash
{
public:
    QStringList Moved;
    bool MoveToTrash(const QString &path) override
    {
        Moved << path;
        return QFile::remove(path);
    }
};

// Member order matters. Tmp exists before the special folders are redirected under it and before
// the volume double is installed. Destruction runs in reverse, so the scopes are undone before the
// temporary folder is removed.
class FilesTest : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    TRedirectedSpecialFolders Folders{Tmp.path() + "/special"};
    ScopedSpecialFolders FoldersScope{&Folders};
    FakeVolumes Drives;
    ScopedVolumes DrivesScope{&Drives};

    QString P(const QString &rel) const { return Tmp.path() + "/" + rel; }
    // Makes the parent folders, then writes the bytes, one "x" by default. A failed ASSERT_TRUE
    // here ends only this helper, not the calling test.
    void Touch(const QString &rel, const QByteArray &bytes = "x") const
    {
        QDir().mkpath(ExtractDir(P(rel)));
        QFile f(P(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Everything before the last '/'; paths built by P always hold one.
    static QString ExtractDir(const QString &path) { return path.left(path.lastIndexOf('/')); }
    static QByteArray Bytes(const QString &path)
    {
        QFile f(path);
        // A missing file yields "<missing>" rather than empty bytes, so a comparison fails instead
        // of matching an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// The current folder moved to a temporary one for relative paths.
class ScopedCurrentDir
{
public:
    // Saves the current folder and restores it on destruction, so relative-path tests leave later
    // tests in the folder they started in.
    explicit ScopedCurrentDir(const QString &dir) : FSaved(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~ScopedCurrentDir() { QDir::setCurrent(FSaved); }

private:
    QString FSaved;
};

// Every folder getter ends in '/', and a subfolder name gets its own '/'. With Documents unset the
// result is empty rather than "Vek/".
TEST_F(FilesTest, SpecialFoldersEndWithADelimiter)
{
    const QString docs = Folders.Path(CSIDL_PERSONAL);
    EXPECT_EQ(GetDocumentsFolder(), docs + "/");
    EXPECT_EQ(GetDocumentsFolder("Vek"), docs + "/Vek/");
    EXPECT_EQ(GetCommonDocumentsFolder("Vek"), Folders.Path(CSIDL_COMMON_DOCUMENTS) + "/Vek/");
    EXPECT_EQ(GetProgramFilesFolder(), Folders.Path(CSIDL_PROGRAM_FILES) + "/");
    Folders.Set(CSIDL_PERSONAL, QString());
    EXPECT_EQ(GetDocumentsFolder("Vek"), QString());  // never a relative folder
}

// Extensions come back lower-case without the dot, and only the last dot counts: "Cover.Front.PNG"
// gives "png" and "Cover.Front". A dot in a folder name is not an extension, and ".hidden" reads
// as an empty name with extension "hidden".
TEST(FileNames, ExtensionAndNameParts)
{
    const struct {
        const char *path, *ext, *nameNoExt;
    } cases[] = {
        {"A.JPG", "jpg", "A"},
        {"noext", "", "noext"},
        {"C:\\Pics\\Cover.Front.PNG", "png", "Cover.Front"},
        {"/home/u/dir.d/file", "", "file"},
        {"/x/.hidden", "hidden", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetFileExtNoDot(c.path), c.ext) << c.path;
        EXPECT_EQ(ExtractFileNameNoExt(c.path), c.nameNoExt) << c.path;
    }
    // Only backslashes make a UNC path.
    EXPECT_TRUE(IsUNCPath("\\\\server\\share"));
    EXPECT_FALSE(IsUNCPath("//server/share"));
}

// Only drive-letter paths consult the volume double, always by root. "C:" and "C:\" both ask
// "C:\", and each call asks once, which Asked records as three entries. A POSIX path is never
// ready.
TEST_F(FilesTest, DriveLetterPathsAskOnlyTheVolume)
{
    Drives.Ready = {"C:\\"};
    EXPECT_TRUE(IsDriveReady("C:\\any\\file.txt"));
    EXPECT_FALSE(IsDriveReady("E:\\card\\x.jpg"));
    EXPECT_FALSE(IsDriveReady("/home/user"));
    Drives.Asked.clear();
    EXPECT_TRUE(DirectoryExistsEx("C:"));
    EXPECT_TRUE(DirectoryExistsEx("C:\\"));
    EXPECT_FALSE(DirectoryExistsEx("E:"));
    EXPECT_EQ(Drives.Asked, QStringList({"C:\\", "C:\\", "E:\\"}));
    // A drive without a medium answers False at once.
    EXPECT_FALSE(FileExistsEx("\"E:\\x.txt\""));
    EXPECT_FALSE(DirectoryExistsEx("E:\\photos"));
}

TEST_F(FilesTest, FileAndFolderTestsOnPosixPaths)
{
    // POSIX paths are checked on the file system without any volume query, which the empty Asked
    // list at the end proves.
    Touch("dir/file.txt");
    ScopedCurrentDir cwd(Tmp.path());
    const struct {
        QString path;
        bool file, folder;
    } cases[] = {
        {P("dir/file.txt"), true, false},
        {"\"" + P("dir/file.txt") + "\"", true, false},  // one pair of quotes removed
        {"  " + P("dir/file.txt") + " ", true, false},    // blanks trimmed
        {P("dir"), false, true},
        {P("dir/"), false, true},
        {"dir", false, true},  // short relative folder: not a bare drive
        {P("missing"), false, false},
        {"", false, false},
    };
    Drives.Asked.clear();
    for (const auto &c : cases) {
        EXPECT_EQ(FileExistsEx(c.path), c.file) << c.path.toStdString();
        // The test strips blanks and quotes itself before DirectoryExistsEx, so the folder column
        // checks plain paths while FileExistsEx gets them raw.
        EXPECT_EQ(DirectoryExistsEx(c.path.trimmed().remove('"')), c.folder) << c.path.toStdString();
    }
    EXPECT_TRUE(Drives.Asked.isEmpty());
}

TEST_F(FilesTest, HiddenFilesAndSizes)
{
    // A leading dot marks a file hidden, and unreadable attributes count as hidden too. "*.dat"
    // gives a.dat's 3 bytes although b.dat, with 7, was written first. "?" matches one character.
    // No match, a missing file or a missing folder all give -1.
    Touch("d/.dot", "12345");
    Touch("d/b.dat", "1234567");
    Touch("d/a.dat", "123");
    EXPECT_TRUE(IsFileHidden(P("d/.dot")));
    EXPECT_FALSE(IsFileHidden(P("d/a.dat")));
    EXPECT_TRUE(IsFileHidden(P("d/missing")));  // unreadable attributes count as hidden
    EXPECT_EQ(GetFileSize64(P("d/b.dat")), 7);
    EXPECT_EQ(GetFileSize64(P("d/*.dat")), 3);  // the first match
    EXPECT_EQ(GetFileSize64(P("d/.d?t")), 5);
    EXPECT_EQ(GetFileSize64(P("d/*.none")), -1);
    EXPECT_EQ(GetFileSize64(P("d/missing")), -1);
    EXPECT_EQ(GetFileSize64(P("nodir/*.dat")), -1);
}

TEST_F(FilesTest, ReadTextFileSkipsOnlyTheBomOfItsEncoding)
{
    // The default encoding is UTF-8, and its three-byte mark is dropped. Unicode reads
    // little-endian UTF-16 after FF FE. ANSI reads 0xE9 as é, while ASCII turns it into '?'.
    // ReadFileBytes returns the raw bytes, mark included. Both readers throw EFOpenError for a
    // missing file or a folder.
    const QByteArray utf8Bom("\xEF\xBB\xBF");
    Touch("u8.txt", utf8Bom + "Gr\xC3\xBC\xC3\x9F" "e");
    Touch("u16.txt", QByteArray("\xFF\xFE" "A\0b\0", 6));
    Touch("ansi.txt", "caf\xE9");
    EXPECT_EQ(ReadTextFile(P("u8.txt")), QString::fromUtf8("Grüße"));
    EXPECT_EQ(ReadTextFile(P("u16.txt"), TTextEncoding::Unicode), "Ab");
    EXPECT_EQ(ReadTextFile(P("ansi.txt"), TTextEncoding::ANSI), QString::fromUtf8("café"));
    EXPECT_EQ(ReadTextFile(P("ansi.txt"), TTextEncoding::ASCII), "caf?");
    // No detection: the UTF-8 mark read as Windows-1252 stays as text.
    EXPECT_EQ(ReadTextFile(P("u8.txt"), TTextEncoding::ANSI).left(3), QString::fromUtf8("ï»¿"));
    EXPECT_EQ(ReadFileBytes(P("u8.txt")).left(3), utf8Bom);
    EXPECT_THROW(ReadTextFile(P("missing.txt")), EFOpenError);
    EXPECT_THROW(ReadFileBytes(Tmp.path()), EFOpenError);
}

TEST_F(FilesTest, WriteTextFileCreatesFoldersAndOverwrites)
{
    // Missing folders are created, and the flag true writes a UTF-8 mark first. WriteFileBytes
    // then replaces the whole file, so the shorter content leaves no tail of the old one.
    WriteTextFile(P("new/deep/out.xml"), "<a/>", true);
    EXPECT_EQ(Bytes(P("new/deep/out.xml")), QByteArray("\xEF\xBB\xBF<a/>"));
    WriteFileBytes(P("new/deep/out.xml"), "short");
    EXPECT_EQ(Bytes(P("new/deep/out.xml")), "short");

    // A bare file name goes to the current folder and makes no folder.
    ScopedCurrentDir cwd(Tmp.path());
    WriteTextFile("bare.txt", "b", false);
    EXPECT_EQ(Bytes(P("bare.txt")), "b");

    // A parent that is a file, or a target that is a folder, throws EFCreateError.
    Touch("plain");
    EXPECT_THROW(WriteTextFile(P("plain/sub/x.txt"), "x", false), EFCreateError);
    EXPECT_THROW(WriteFileBytes(Tmp.path(), "x"), EFCreateError);
}

TEST_F(FilesTest, MakeUniqueFileNameCountsOnOrDeletes)
{
    // The folder may end in '/' or not. Counting skips names already taken: with a.jpg and a_1.jpg
    // present, counter 0 yields a_2.jpg and counter 5 yields a_6.jpg. With delete true, the bare
    // name is returned and the existing file is removed.
    Touch("out/a.jpg");
    Touch("out/a_1.jpg");
    EXPECT_EQ(MakeUniqueFileName(P("out"), "a", "jpg", 0, false), P("out/a_2.jpg"));
    EXPECT_EQ(MakeUniqueFileName(P("out/"), "b", "jpg", 0, false), P("out/b.jpg"));
    EXPECT_EQ(MakeUniqueFileName(P("out"), "a", "jpg", 5, false), P("out/a_6.jpg"));
    EXPECT_EQ(MakeUniqueFileName(P("out"), "a", "jpg", 0, true), P("out/a.jpg"));
    EXPECT_FALSE(QFile::exists(P("out/a.jpg")));
}

TEST_F(FilesTest, DeleteFileOrLinkLeavesLinkTargets)
{
    // A symbolic link is removed without following it, so its target folder and contents stay. A
    // real folder or a missing path returns false.
    Touch("target/keep.txt");
    Touch("f.txt");
    ASSERT_TRUE(QFile::link(P("target"), P("link")));
    EXPECT_TRUE(DeleteFileOrLink(P("f.txt")));
    EXPECT_TRUE(DeleteFileOrLink(P("link")));
    EXPECT_FALSE(QFileInfo::exists(P("link")));
    EXPECT_TRUE(QFile::exists(P("target/keep.txt")));
    EXPECT_FALSE(DeleteFileOrLink(P("target")));  // a real folder
    EXPECT_FALSE(DeleteFileOrLink(P("missing")));
}

TEST_F(FilesTest, DeleteToRecycleBinUsesTheTrash)
{
    // A missing file counts as success without touching the trash. A relative name is expanded
    // against the current folder before it is handed to the trash.
    RecordingTrash trash;
    ScopedTrash scope(&trash);
    Touch("menu.dat");
    EXPECT_TRUE(DeleteToRecycleBin(P("missing.dat")));  // nothing to do
    EXPECT_TRUE(trash.Moved.isEmpty());
    ScopedCurrentDir cwd(Tmp.path());
    EXPECT_TRUE(DeleteToRecycleBin("menu.dat"));
    EXPECT_EQ(trash.Moved, QStringList({P("menu.dat")}));  // fully expanded
    EXPECT_FALSE(QFile::exists(P("menu.dat")));
}

TEST(DecompressStream, InflatesFromThePositionOrLeavesTheStream)
{
    // 12,000 bytes of one repeated word, so the compressed form is far shorter and dropping its
    // last six bytes cuts into the compressed data itself.
    const QByteArray plain = QByteArray("notes ").repeated(2000);
    const QByteArray z = DeflateZlib(plain);
    QByteArray badSum = z;
    // Flipping one bit in the second-to-last byte lands inside the four-byte Adler-32 trailer of
    // the zlib format, so only the checksum test can catch it.
    badSum[badSum.size() - 2] = char(badSum.at(badSum.size() - 2) ^ 1);
    const struct {
        const char *name;
        QByteArray data;
        qint64 pos;
        bool ok;
    } cases[] = {
        {"at start", z, 0, true},
        {"after a header", "HEAD" + z, 4, true},
        {"trailing bytes", z + "tail", 0, true},
        {"truncated", z.left(z.size() - 6), 0, false},
        {"bad checksum", badSum, 0, false},
        {"not compressed", plain, 0, false},
        {"empty", QByteArray(), 0, false},
        {"position past the header", "HEAD" + z, 0, false},
    };
    // DecompressStream inflates from the stream's current position. On success the stream holds
    // only the plain data, is rewound to 0 and stays open. On failure both data and position are
    // as before. Bytes after the zlib data are ignored, but a position before the zlib header
    // fails.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer stream;
        stream.setData(c.data);
        ASSERT_TRUE(stream.open(QIODevice::ReadWrite));
        stream.seek(c.pos);
        EXPECT_EQ(DecompressStream(stream), c.ok);
        if (c.ok) {
            EXPECT_EQ(stream.data(), plain);
            EXPECT_EQ(stream.pos(), 0);
            EXPECT_TRUE(stream.isOpen());
        } else {
            EXPECT_EQ(stream.data(), c.data);
            EXPECT_EQ(stream.pos(), c.pos);
        }
    }
}

TEST_F(FilesTest, WriteDebugLogAppendsLinesAfterOneBom)
{
    // The log lives in the Documents folder, starts with one UTF-8 mark and ends each line with CR
    // LF. Passing true as the second argument starts the log afresh. An empty list of lines
    // changes nothing, and a deleted log is recreated with its mark.
    const QString log = Folders.Path(CSIDL_PERSONAL) + "/vek_debug.txt";
    EXPECT_TRUE(WriteDebugLog(QString::fromUtf8("first é")));
    EXPECT_TRUE(WriteDebugLog("second"));
    EXPECT_EQ(Bytes(log), QByteArray("\xEF\xBB\xBF" "first \xC3\xA9\r\nsecond\r\n"));
    EXPECT_TRUE(WriteDebugLog("again", true));
    EXPECT_EQ(Bytes(log), QByteArray("\xEF\xBB\xBF" "again\r\n"));
    // Several lines at once, in their order; none leaves the log as it is.
    EXPECT_TRUE(WriteDebugLogLines({"one", "two"}));
    EXPECT_TRUE(WriteDebugLogLines({}));
    EXPECT_EQ(Bytes(log), QByteArray("\xEF\xBB\xBF" "again\r\none\r\ntwo\r\n"));
    QFile::remove(log);
    EXPECT_TRUE(WriteDebugLogLines({"new"}));
    EXPECT_EQ(Bytes(log), QByteArray("\xEF\xBB\xBF" "new\r\n"));
    // A missing Documents folder is made rather than losing the trace.
    Folders.Set(CSIDL_PERSONAL, P("NoDocsYet"));
    EXPECT_TRUE(WriteDebugLog("x"));
    EXPECT_EQ(Bytes(P("NoDocsYet/vek_debug.txt")), QByteArray("\xEF\xBB\xBFx\r\n"));
}

// The log never grows without bound: a full log becomes vek_debug.1.txt
// (the one before that is dropped) and a new log begins.
TEST_F(FilesTest, WriteDebugLogRotatesAFullLog)
{
    const QString folder = Folders.Path(CSIDL_PERSONAL) + "/";
    const QString line(400, QLatin1Char('x'));
    int written = 0;
    // The size is checked before each write, so the loop stops at the first write that reaches
    // DebugLogMaxBytes, and nothing has rotated yet. Rotation happens on the next write, which
    // moves the full log to vek_debug.1.txt unchanged.
    while (QFileInfo(folder + "vek_debug.txt").size() < DebugLogMaxBytes) {
        WriteDebugLog(line);
        ++written;
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "vek_debug.1.txt"));
    const QByteArray full = Bytes(folder + "vek_debug.txt");
    WriteDebugLog("fresh");
    EXPECT_EQ(Bytes(folder + "vek_debug.1.txt"), full);
    EXPECT_EQ(Bytes(folder + "vek_debug.txt"), QByteArray("\xEF\xBB\xBF" "fresh\r\n"));
    // The next rotation replaces the kept log.
    while (QFileInfo(folder + "vek_debug.txt").size() < DebugLogMaxBytes)
        WriteDebugLog(line);
    WriteDebugLog("third");
    EXPECT_TRUE(Bytes(folder + "vek_debug.1.txt").startsWith("\xEF\xBB\xBF" "fresh\r\n"));
    EXPECT_EQ(Bytes(folder + "vek_debug.txt"), QByteArray("\xEF\xBB\xBF" "third\r\n"));
    // Each line costs 402 bytes with its CR LF. More than 1000 lines means the limit is above 3 +
    // 1000 × 402 = 402,003 bytes.
    EXPECT_GT(written, 1000);
}

TEST(SplitCommandLine, SplitsAfterTheFirstExe)
{
    // The program part ends after the first ".exe", in any case, plus its closing quote if there
    // is one. The rest, trimmed, is the parameters. Without ".exe" the whole line is the program.
    const struct {
        const char *s, *prog, *params;
    } cases[] = {
        {"\"C:\\Program Files\\x.exe\" -a b", "\"C:\\Program Files\\x.exe\"", "-a b"},
        {"C:\\Tools\\View.EXE  file.jpg ", "C:\\Tools\\View.EXE", "file.jpg"},
        {"notepad readme.txt", "notepad readme.txt", ""},
        {"\"C:\\x.exe\"/s", "\"C:\\x.exe\"", "/s"},  // nothing after the quote is lost
        {"", "", ""},
    };
    for (const auto &c : cases) {
        // Both outputs start as "old" to prove they are always assigned, even for an empty line.
        QString prog = "old", params = "old";
        SplitCommandLine(c.s, prog, params);
        EXPECT_EQ(prog, c.prog) << c.s;
        EXPECT_EQ(params, c.params) << c.s;
    }
}

TEST_F(FilesTest, DeleteRegistryValueRemovesOneValue)
{
    ScopedCurrentUserRegistry registry(P("registry.json"));
    {
        TRegIniFile ini("Software\\Vek\\Importer");
        ini.WriteInteger("Config", "AutoCapitalize2", 2);
        ini.WriteInteger("Config", "Keep", 1);
    }
    // Only the named value goes. A missing value or a missing key is ignored without error, and
    // Keep survives.
    DeleteRegistryValue("Software\\Vek\\Importer", "Config", "AutoCapitalize2");
    DeleteRegistryValue("Software\\Vek\\Importer", "Config", "Missing");
    DeleteRegistryValue("Software\\Vek\\Nowhere", "Config", "Keep");
    TRegIniFile ini("Software\\Vek\\Importer");
    EXPECT_EQ(ini.ReadSection("Config"), QStringList({"Keep"}));
}

// Launches go to a recorder and message boxes to a scripted service. SetUp makes an
// owner-executable file to act as a program, and a document whose name holds a blank.
class ShellOpenTest : public FilesTest
{
protected:
    TShellLaunchRecorder Launcher;
    ScopedShellLauncher LauncherScope{&Launcher};
    ScriptedDialogService Dialogs;
    ScopedDialogService DialogsScope{Dialogs};
    void SetUp() override
    {
        Touch("bin/tool");
        QFile::setPermissions(P("bin/tool"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        Touch("docs/My Film.txt");
    }
};

TEST_F(ShellOpenTest, MissingExeIsReportedAndNothingStarts)
{
    // With the last two flags true, a missing program is reported in one error box, the result is
    // 0 and nothing is started.
    EXPECT_EQ(ShellOpen("C:\\Program Files\\Viewer\\view.exe", "a.jpg", "", SW_SHOWNORMAL, true, true), 0);
    ASSERT_EQ(Dialogs.Calls().size(), 1u);
    EXPECT_EQ(Dialogs.Calls()[0].Box.Text, "Unable to locate \"C:\\Program Files\\Viewer\\view.exe\"");
    EXPECT_EQ(Dialogs.Calls()[0].Box.Caption, "Start Program");
    EXPECT_EQ(Dialogs.Calls()[0].Box.Flags, MB_ICONERROR);
    EXPECT_TRUE(Launcher.Calls.isEmpty());
    // Without the check the failure is the shell's answer.
    EXPECT_EQ(ShellOpen("C:\\Program Files\\Viewer\\view.exe", "a.jpg"), SE_ERR_FNF);
    EXPECT_EQ(Dialogs.Calls().size(), 1u);
}

TEST_F(ShellOpenTest, ProgramsGetArgumentListsDocumentsAndAddressesTheDesktop)
{
    const QString tool = P("bin/tool");
    EXPECT_GT(ShellOpen(tool, P("docs/My Film.txt"), "", SW_SHOWNORMAL, true, true), 32);
    EXPECT_GT(ShellOpen(tool, "/select,C:\\My File", "", SW_SHOWNORMAL, false, true), 32);  // has "/": unquoted
    EXPECT_GT(ShellOpen(P("docs/My Film.txt"), "", "", SW_SHOWNORMAL, false, true), 32);
    EXPECT_GT(ShellOpen("mailto:someone@example.com?subject=Hi"), 32);
    EXPECT_GT(ShellOpen("www.example.com"), 32);
    ASSERT_EQ(Launcher.Calls.size(), 5);
    EXPECT_EQ(Launcher.Calls[0].Program, tool);
    EXPECT_EQ(Launcher.Calls[0].Args, QStringList({P("docs/My Film.txt")}));
    EXPECT_EQ(Launcher.Calls[1].Args, QStringList({"/select,C:\\My", "File"}));
    EXPECT_EQ(Launcher.Calls[2].Args, QStringList({QUrl::fromLocalFile(P("docs/My Film.txt")).toString()}));
    EXPECT_EQ(Launcher.Calls[3].Args, QStringList({"mailto:someone@example.com?subject=Hi"}));
    EXPECT_EQ(Launcher.Calls[4].Args, QStringList({"http://www.example.com"}));

    // With the last flag true, a parameter string with blanks goes as one argument unless it holds
    // a '/', as the "/select," call shows. With the flag false, it is split at blanks.
    Launcher.Calls.clear();
    ShellOpen(tool, "two words", "", SW_SHOWNORMAL, false, true);
    ShellOpen(tool, "two words", "", SW_SHOWNORMAL, false, false);
    EXPECT_EQ(Launcher.Calls[0].Args, QStringList({"two words"}));
    EXPECT_EQ(Launcher.Calls[1].Args, QStringList({"two", "words"}));

    // A missing document gives SE_ERR_FNF. When the launcher fails, a document reports
    // SE_ERR_NOASSOC and a program some value of 32 or less.
    EXPECT_EQ(ShellOpen(P("docs/none.txt")), SE_ERR_FNF);
    Launcher.Result = false;
    EXPECT_EQ(ShellOpen(P("docs/My Film.txt")), SE_ERR_NOASSOC);
    EXPECT_LE(ShellOpen(tool, "x"), 32);
}

TEST(SystemDefaults, FollowTheWindowsVersion)
{
    // Version 6.0 and up counts as Vista or later, and 6.1 and up as 7 or later. The default font,
    // its size and the skin all switch at 6.0, so 5.1 keeps the older set.
    const struct {
        int major, minor;
        bool vista, seven;
        const char *font;
        int size;
        const char *skin;
    } cases[] = {
        {5, 1, false, false, "Tahoma", 8, "Office XP"},
        {6, 0, true, false, "Segoe UI", 9, "Office 2007 Blue"},
        {6, 1, true, true, "Segoe UI", 9, "Office 2007 Blue"},
        {10, 0, true, true, "Segoe UI", 9, "Office 2007 Blue"},
    };
    for (const auto &c : cases) {
        TSystemInfo info;
        info.MajorVersion = c.major;
        info.MinorVersion = c.minor;
        ScopedSystemInfo scope(info);
        // Traced as major × 10 + minor, e.g. 61 for 6.1.
        SCOPED_TRACE(c.major * 10 + c.minor);
        EXPECT_EQ(IsWindowsVistaOrLater(), c.vista);
        EXPECT_EQ(IsWindows7OrLater(), c.seven);
        EXPECT_EQ(GetDefaultFontName(), c.font);
        EXPECT_EQ(GetDefaultFontSize(), c.size);
        EXPECT_EQ(CreateDefaultFont().family(), c.font);
        EXPECT_EQ(CreateDefaultFont().pointSize(), c.size);
        EXPECT_EQ(GetDefaultSkinName(), c.skin);
    }
    // The real answer is the Vista/7 branch.
    EXPECT_TRUE(IsWindows7OrLater());
    EXPECT_EQ(GetSelectionColor(), QColor(97, 143, 201));
    EXPECT_EQ(GetSelectionTextColor(), QColor(Qt::white));
}

TEST(SystemDefaults, SelectionColoursNeedThemesAndVista)
{
    // The fixed selection colour needs both themes enabled and major version 6 or later. Dropping
    // either one, as in (6, no themes) or (5, themes), falls back to the palette's active
    // highlight.
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    for (auto [major, themes] : {std::pair{6, false}, std::pair{5, true}}) {
        TSystemInfo info;
        info.MajorVersion = major;
        info.ThemesEnabled = themes;
        ScopedSystemInfo scope(info);
        EXPECT_EQ(GetSelectionColor(), highlight);
    }
}

TEST(SystemDefaults, ScalePixelsTruncatesTowardZero)
{
    // ScalePixels gives n × ppi / 96, truncated toward zero. So 120 × 7 / 96 = 8.75 gives 8, 72 ×
    // 5 / 96 = 3.75 gives 3, and -8.75 gives -8, not -9.
    const struct {
        int ppi, n, expected;
    } cases[] = {{96, 160, 160}, {120, 7, 8}, {144, 10, 15}, {120, -7, -8}, {72, 5, 3}};
    for (const auto &c : cases) {
        TSystemInfo info;
        info.PixelsPerInch = c.ppi;
        info.ScreenWidth = 1920;
        ScopedSystemInfo scope(info);
        EXPECT_EQ(ScalePixels(c.n), c.expected) << c.ppi << " " << c.n;
        EXPECT_EQ(GetScreenWidth(), 1920);
    }
    EXPECT_GT(GetScreenWidth(), 0);  // from the (offscreen) primary screen
}

TEST(StoredValues, ScrambleRoundTripsAndChains)
{
    QByteArray all;
    // i × 7 runs through every byte value in each 256 steps, because 7 and 256 share no factor, so
    // the 600-byte input covers all bytes. Sizes are kept, and every key, 0 and 0xFFFF included,
    // round-trips.
    for (int i = 0; i < 600; ++i)
        all += char(i * 7);
    for (const QByteArray &s : {QByteArray(), QByteArray("p"), QByteArray("proxy-Passw0rd"), all}) {
        for (uint16_t key : {uint16_t(0), uint16_t(1234), uint16_t(0xFFFF)}) {
            const QByteArray scrambled = ScrambleString(s, key);
            EXPECT_EQ(scrambled.size(), s.size());
            EXPECT_EQ(UnscrambleString(scrambled, key), s);
        }
    }
    // Each byte depends on the key and on every byte before it.
    EXPECT_NE(ScrambleString("secret", 1), ScrambleString("secret", 2));
    // Changing only the second byte leaves the first output byte alone but changes the last, so
    // scrambling chains forward through the text.
    EXPECT_EQ(ScrambleString("aXc", 7).left(1), ScrambleString("aYc", 7).left(1));
    EXPECT_NE(ScrambleString("aXc", 7).right(1), ScrambleString("aYc", 7).right(1));
}

TEST(StoredValues, DecryptStringIsRc4UnderSha1OfThePhrase)
{
    // A fixed sample checks DecryptString against a known result, and EncryptString round-trips
    // with the same phrase. Input that is not valid base64, or is empty, gives an empty string.
    EXPECT_EQ(DecryptString("gguOIhGLiry6PFf=", "secret phrase"), "Hello, list");
    EXPECT_EQ(DecryptString(EncryptString("any text", "k"), "k"), "any text");
    EXPECT_TRUE(DecryptString("not base64 !!", "k").isEmpty());
    EXPECT_TRUE(DecryptString("", "k").isEmpty());
}

} // namespace
