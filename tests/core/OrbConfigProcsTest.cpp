#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "core/OrbConfigProcs.h"
#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "support/TestMetafile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MsgBoxTest : public ::testing::Test
{
protected:
    ScriptedDialogService dialogs;
    ScopedDialogService scope{dialogs};
    const TTaskDialogRequest &Shown() const { return dialogs.Calls().back().Task; }
};

TEST_F(MsgBoxTest, ButtonSetsDefaultsAndResults)
{
    struct Case {
        int flags;
        QStringList captions;
        int defaultId;
        int pressed;
        int result;
    } cases[] = {
        {MB_OK, {"&OK"}, 100, 100, IDOK},
        {MB_OK, {"&OK"}, 100, 0, IDOK},
        {MB_ABORTRETRYIGNORE, {"&OK"}, 100, 100, IDOK}, // not offered: OK alone
        {MB_OKCANCEL, {"&OK", "&Cancel"}, 100, 100, IDOK},
        {MB_OKCANCEL, {"&OK", "&Cancel"}, 100, 0, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {"&Yes", "&No", "&Cancel"}, 102, 101, IDNO},
        {MB_YESNOCANCEL, {"&Yes", "&No", "&Cancel"}, 100, 102, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {"&Yes", "&No"}, 101, 100, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {"&Yes", "&No"}, 101, 101, IDNO},
        {MB_YESNO, {"&Yes", "&No"}, 100, 0, IDNO},
        {MB_RETRYCANCEL, {"&Retry", "&Cancel"}, 100, 100, IDRETRY},
        {MB_RETRYCANCEL, {"&Retry", "&Cancel"}, 100, 101, IDCANCEL},
    };
    for (const Case &c : cases) {
        dialogs.AnswerButton(c.pressed);
        EXPECT_EQ(ShowMsgBox(QStringLiteral("Text"), QStringLiteral("Cap"), c.flags), c.result) << c.flags;
        QStringList captions;
        for (const TTaskDialogButton &b : Shown().Buttons) {
            captions << b.Caption;
            EXPECT_EQ(b.Id, 100 + captions.size() - 1);
        }
        EXPECT_EQ(captions, c.captions) << c.flags;
        EXPECT_EQ(Shown().DefaultButton, c.defaultId) << c.flags;
    }
}

TEST_F(MsgBoxTest, IconsFromFlags)
{
    struct Case {
        int flags;
        TDialogIcon icon;
    } cases[] = {{0, TDialogIcon::Information},       {MB_ICONINFORMATION, TDialogIcon::Information},
                 {MB_ICONERROR, TDialogIcon::Error},  {MB_ICONQUESTION, TDialogIcon::Question},
                 {MB_ICONWARNING, TDialogIcon::Warning}};
    for (const Case &c : cases) {
        ShowMsgBox(QStringLiteral("x"), QString(), c.flags);
        EXPECT_EQ(Shown().Icon, c.icon) << c.flags;
    }
}

TEST_F(MsgBoxTest, HeadlineAndContentSplitAtTheFirstLineBreak)
{
    struct Case {
        QString text;
        QString instruction;
        QString content;
    } cases[] = {
        {QStringLiteral("Saved.\r\rDone."), QStringLiteral("Saved."), QStringLiteral("Done.")},
        {QStringLiteral("Saved."), QStringLiteral("Saved."), QStringLiteral(" ")},
        {QStringLiteral("A\r\n\r\nB\r\nC"), QStringLiteral("A"), QStringLiteral("B\r\nC")},
        {QStringLiteral("A\nB"), QStringLiteral("A"), QStringLiteral("B")},
        {QStringLiteral("Cannot open <cover>.jpg"), QStringLiteral("Cannot open <cover>.jpg"), QStringLiteral(" ")},
    };
    for (const Case &c : cases) {
        ShowMsgBox(c.text, QStringLiteral("Cap"), MB_OK);
        EXPECT_EQ(Shown().Instruction, c.instruction);
        EXPECT_EQ(Shown().Content, c.content);
    }
    Application().SetTitle(QStringLiteral("Marquelle Importer"));
    ShowMsgBox(QStringLiteral("x"), QString(), MB_OK);
    EXPECT_EQ(Shown().Title, QStringLiteral("Marquelle Importer"));
}

TEST_F(MsgBoxTest, InputBoxPassesItsSettingsAndKeepsTheValueOnCancel)
{
    QString value = QStringLiteral("old");
    dialogs.AnswerText(std::nullopt);
    EXPECT_FALSE(ShowInputBox(QStringLiteral("New Folder"), QStringLiteral("Folder"), value, 100, false, true, false));
    EXPECT_EQ(value, QStringLiteral("old"));
    const TInputBoxRequest &r = dialogs.Calls()[0].Input;
    EXPECT_EQ(r.Caption, QStringLiteral("New Folder"));
    EXPECT_EQ(r.Prompt, QStringLiteral("Folder"));
    EXPECT_EQ(r.Value, QStringLiteral("old"));
    EXPECT_EQ(r.MaxLength, 100);
    EXPECT_TRUE(r.AcceptEmpty);
    EXPECT_FALSE(r.Password);
    EXPECT_FALSE(r.KeyFilter);

    dialogs.AnswerText(QStringLiteral("new"));
    EXPECT_TRUE(ShowInputBox(QStringLiteral("c"), QStringLiteral("p"), value, 0, true, false, true));
    EXPECT_EQ(value, QStringLiteral("new"));
    const TInputBoxRequest &r2 = dialogs.Calls()[1].Input;
    EXPECT_TRUE(r2.Password);
    ASSERT_TRUE(r2.KeyFilter);
    CapitalizeAutoSwitch = true;
    EXPECT_EQ(r2.KeyFilter(QLatin1Char('a'), QString(), 0), QLatin1Char('A'));
    CapitalizeAutoSwitch = false;
    EXPECT_EQ(r2.KeyFilter(QLatin1Char('a'), QString(), 0), QLatin1Char('a'));
}

TEST_F(MsgBoxTest, SelectFolderStartsAtAnExistingFolderAndAddsTheSeparator)
{
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("gone/deeper"));
    dialogs.AnswerText(std::nullopt);
    EXPECT_FALSE(SelectFolder(folder, true, QStringLiteral("Covers")));
    EXPECT_EQ(folder, dir.filePath(QStringLiteral("gone/deeper"))); // unchanged
    EXPECT_EQ(dialogs.Calls()[0].Folder.StartFolder, dir.path());
    EXPECT_EQ(dialogs.Calls()[0].Folder.Caption, QStringLiteral("Covers"));
    EXPECT_TRUE(dialogs.Calls()[0].Folder.NewFolderButton);

    QString drive = QStringLiteral("Q:\\Nowhere\\Covers");
    dialogs.AnswerText(dir.path());
    EXPECT_TRUE(SelectFolder(drive, false, QString()));
    EXPECT_EQ(dialogs.Calls()[1].Folder.StartFolder, QStringLiteral("Q:\\"));
    EXPECT_EQ(drive, dir.path() + QLatin1Char('/'));

    QString unc = QStringLiteral("\\\\server\\share");
    dialogs.AnswerText(QString());
    EXPECT_TRUE(SelectFolder(unc, false, QString()));
    EXPECT_EQ(dialogs.Calls()[2].Folder.StartFolder, QStringLiteral("\\\\server\\share"));
    EXPECT_TRUE(unc.isEmpty());
}

TEST(PathTest, MakeAbsolutePath)
{
    struct Case {
        QString path;
        QString base;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral("C:\\Data"), QString()},
        {QStringLiteral("Covers\\a.jpg"), QStringLiteral("C:\\Data"), QStringLiteral("C:\\Data\\Covers\\a.jpg")},
        {QStringLiteral("\\Covers\\a.jpg"), QStringLiteral("C:\\Data\\"), QStringLiteral("C:\\Data\\Covers\\a.jpg")},
        {QStringLiteral("\\Covers\\a.jpg"), QStringLiteral("/data"), QStringLiteral("/data/Covers/a.jpg")},
        {QStringLiteral("Covers\\a.jpg"), QStringLiteral("/data/"), QStringLiteral("/data/Covers/a.jpg")},
        {QStringLiteral("a.jpg"), QStringLiteral("/"), QStringLiteral("/a.jpg")},
        {QStringLiteral("D:\\Pics\\a.jpg"), QStringLiteral("C:\\Data"), QStringLiteral("D:\\Pics\\a.jpg")},
        {QStringLiteral("\\\\server\\a.jpg"), QStringLiteral("C:\\Data"), QStringLiteral("\\\\server\\a.jpg")},
        {QStringLiteral("http://x.example/a.jpg"), QStringLiteral("C:\\Data"), QStringLiteral("http://x.example/a.jpg")},
        {QStringLiteral("www.example.com"), QStringLiteral("C:\\Data"), QStringLiteral("www.example.com")},
        {QStringLiteral("/home/u/a.jpg"), QStringLiteral("/data"), QStringLiteral("/home/u/a.jpg")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.path, pkProgram, c.base), c.expected) << c.path.toStdString();

    const QString programDir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(MakeAbsolutePath(QStringLiteral("\\help\\100.html")), programDir + QStringLiteral("/help/100.html"));
}

TEST(PathTest, MakeRelativePathAndBack)
{
    struct Case {
        QString path;
        QString base;
        QString expected;
    } cases[] = {
        {QStringLiteral("C:\\Data\\Covers\\a.jpg"), QStringLiteral("C:\\Data\\"), QStringLiteral("\\Covers\\a.jpg")},
        {QStringLiteral("c:\\data\\Covers\\a.jpg"), QStringLiteral("C:\\Data"), QStringLiteral("\\Covers\\a.jpg")},
        {QStringLiteral("C:\\Other\\a.jpg"), QStringLiteral("C:\\Data"), QStringLiteral("C:\\Other\\a.jpg")},
        {QStringLiteral("C:\\DataX\\a.jpg"), QStringLiteral("C:\\Data"), QStringLiteral("C:\\DataX\\a.jpg")},
        {QStringLiteral("/data/Covers/a.jpg"), QStringLiteral("/data"), QStringLiteral("\\Covers\\a.jpg")},
        {QStringLiteral("/Data/Covers/a.jpg"), QStringLiteral("/data"), QStringLiteral("/Data/Covers/a.jpg")},
        {QStringLiteral("/database/a.jpg"), QStringLiteral("/data"), QStringLiteral("/database/a.jpg")},
    };
    for (const Case &c : cases) {
        const QString relative = MakeRelativePath(c.path, pkProgram, c.base);
        EXPECT_EQ(relative, c.expected) << c.path.toStdString();
        if (relative != c.path && c.path.startsWith(QLatin1Char('/'))) {
            EXPECT_EQ(MakeAbsolutePath(relative, pkProgram, c.base), c.path);
        }
    }
}

TEST(PathTest, KindsUseTheSettingsFoldersAndFallBackToTheProgramFolder)
{
    QTemporaryDir dir;
    TOrbApp app;
    app.CreateConfigObject(ConfigClass<TOrbConfig>());
    app.Config()->SetDefaultFolderImage(dir.path() + QLatin1Char('/'));
    app.Config()->SetDefaultFolderAudio(QStringLiteral("/audio"));
    EXPECT_EQ(MakeAbsolutePath(QStringLiteral("a.jpg"), pkImage, QStringLiteral("/ignored")), dir.filePath("a.jpg"));
    EXPECT_EQ(MakeAbsolutePath(QStringLiteral("a.mp3"), pkAudio), QStringLiteral("/audio/a.mp3"));
    EXPECT_EQ(MakeRelativePath(dir.filePath("x/a.jpg"), pkImage), QStringLiteral("\\x\\a.jpg"));
    // Not in the image folder, but beside the program: that one wins.
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(MakeAbsolutePath(exeName, pkImage, QString(), true), QCoreApplication::applicationFilePath());
    EXPECT_EQ(MakeAbsolutePath(exeName, pkImage, QString(), false), dir.filePath(exeName));
    EXPECT_EQ(MakeAbsolutePath(QStringLiteral("none.jpg"), pkImage, QString(), true), dir.filePath("none.jpg"));
}

TEST(PathTest, FileNamesIdentifiersAndUrls)
{
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a\\b/c:d*e?f<g>h|i\"j.txt")), QStringLiteral("a_b_c_d_e_f_g_h_i_j.txt"));
    EXPECT_EQ(MakeValidIdentifier(QStringLiteral("Title (Sort) 2\u00e9")), QStringLiteral("Title__Sort__2_"));
    EXPECT_EQ(CleanURL(QStringLiteral(" \t\r\nhttp://x.example/ \x01")), QStringLiteral("http://x.example/"));

    struct Case {
        QString text;
        bool file;
    } cases[] = {
        {QStringLiteral("file:///a.jpg"), true},     {QStringLiteral("C:\\a.jpg"), true},
        {QStringLiteral("\\\\server\\a"), true},     {QStringLiteral("\"C:\\a b.jpg\""), true},
        {QStringLiteral("\"\\\\server\\a\""), true}, {QStringLiteral("/home/u/a.jpg"), true},
        {QStringLiteral("http://x/a.jpg"), false},   {QStringLiteral("a.jpg"), false},
        {QStringLiteral("\"a b\""), false},          {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsFilePath(c.text), c.file) << c.text.toStdString();
}

TEST(PathTest, TempFileNamesAreNewFilesOfTheSameForm)
{
    QTemporaryDir dir;
    const QString a = MakeTempFileName(QStringLiteral(".jpg"), dir.path());
    const QString b = MakeTempFileName(QStringLiteral("jpg"), dir.path() + QLatin1Char('/'));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    for (const QString &name : {a, b}) {
        const QFileInfo info(name);
        EXPECT_EQ(info.absolutePath(), dir.path());
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("VEK")));
        EXPECT_EQ(info.suffix(), QStringLiteral("jpg"));
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
    }
    {
        TOrbApp app;
        app.TempFolder = dir.path();
        EXPECT_EQ(QFileInfo(MakeTempFileName(QStringLiteral("xml"), QString(), QStringLiteral("EXP"))).absolutePath(),
                  dir.path());
    }
    EXPECT_TRUE(MakeTempFileName(QStringLiteral("jpg"), dir.filePath("missing")).isEmpty());
}

TEST(PathTest, CopyFileOverwriteReplacesOnlyOnSuccess)
{
    QTemporaryDir dir;
    const auto write = [](const QString &path, const QByteArray &data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write(dir.filePath("src"), "new");
    write(dir.filePath("dst"), "old");
    EXPECT_TRUE(CopyFileOverwrite(dir.filePath("src"), dir.filePath("dst")));
    EXPECT_EQ(read(dir.filePath("dst")), QByteArray("new"));
    EXPECT_FALSE(CopyFileOverwrite(dir.filePath("missing"), dir.filePath("dst")));
    EXPECT_EQ(read(dir.filePath("dst")), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no staging file left
}

TEST(PathTest, ExpandLongPathNameSpellsComponentsAsStored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Covers/Big")));
    QFile(dir.filePath("Covers/Big/Alien.JPG")).open(QIODevice::WriteOnly);
    EXPECT_EQ(ExpandLongPathName(dir.path() + QStringLiteral("/covers/BIG/alien.jpg")),
              dir.path() + QStringLiteral("/Covers/Big/Alien.JPG"));
    EXPECT_EQ(ExpandLongPathName(dir.path() + QStringLiteral("/covers/none.jpg")),
              dir.path() + QStringLiteral("/Covers/none.jpg"));
}

class CapitalizeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.CreateConfigObject(ConfigClass<TOrbConfig>());
        app.Config()->SetDoNotCapitalize(QStringLiteral("the|a|of|and|II"));
    }
    void TearDown() override
    {
        CapitalizeAutoSwitch = false;
        CapitalizeTypeSwitch = 0;
    }
    TOrbApp app;
};

TEST_F(CapitalizeTest, CapitalizeText)
{
    struct Case {
        QString text;
        bool everyWord;
        QString expected;
    } cases[] = {
        {QStringLiteral("the lord of the rings"), true, QStringLiteral("The Lord of the Rings")},
        {QStringLiteral("THE LORD OF THE RINGS"), true, QStringLiteral("The Lord of the Rings")},
        {QStringLiteral("the lord of the rings"), false, QStringLiteral("The lord of the rings")},
        {QStringLiteral("alien - the director's cut"), true, QStringLiteral("Alien - The Director's Cut")},
        {QStringLiteral("rocky ii"), true, QStringLiteral("Rocky Ii")},
        {QStringLiteral("rocky II"), true, QStringLiteral("Rocky II")},
        {QStringLiteral("war and peace (the movie)"), true, QStringLiteral("War and Peace (The Movie)")},
        {QStringLiteral("one/two.three"), true, QStringLiteral("One/Two.Three")},
        {QString(), true, QString()},
        {QStringLiteral("x"), true, QStringLiteral("X")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CapitalizeText(c.text, c.everyWord), c.expected) << c.text.toStdString();

    EXPECT_EQ(CapitalizeText(QStringLiteral("gone with the wind"), true, QStringLiteral("with")),
              QStringLiteral("Gone with The Wind"));
    app.Config()->SetCapitalizeIgnoreWordsUpperCase(true);
    EXPECT_EQ(CapitalizeText(QStringLiteral("THX 1138"), true), QStringLiteral("THX 1138"));
    EXPECT_EQ(CapitalizeText(QStringLiteral("alien VS predator"), true), QStringLiteral("Alien VS Predator"));
}

TEST_F(CapitalizeTest, KeyPressAndSmallWords)
{
    struct Case {
        bool autoOn;
        int type;
        bool everyWord;
        QString text;
        int pos;
        QChar expected;
    } cases[] = {
        {false, 2, true, QStringLiteral(""), 0, QLatin1Char('a')},
        {true, 0, false, QStringLiteral(""), 0, QLatin1Char('A')},
        {true, 0, false, QStringLiteral("the "), 4, QLatin1Char('a')},
        {true, 2, false, QStringLiteral("the "), 4, QLatin1Char('A')},
        {true, 0, true, QStringLiteral("the ("), 5, QLatin1Char('A')},
        {true, 0, true, QStringLiteral("thex"), 4, QLatin1Char('a')},
        {true, 0, true, QStringLiteral("'"), 1, QLatin1Char('A')},
        {true, 0, true, QStringLiteral("a '"), 3, QLatin1Char('A')},
        {true, 0, true, QStringLiteral("don'"), 4, QLatin1Char('a')},
    };
    for (const Case &c : cases) {
        CapitalizeAutoSwitch = c.autoOn;
        CapitalizeTypeSwitch = c.type;
        QChar key = QLatin1Char('a');
        CapitalizeKeyPress(key, c.text, c.pos, c.everyWord);
        EXPECT_EQ(key, c.expected) << c.text.toStdString() << " @" << c.pos;
    }

    CapitalizeAutoSwitch = true;
    CapitalizeTypeSwitch = 2;
    QString text = QStringLiteral("Lord Of ");
    EXPECT_TRUE(UncapitalizeSmallWord(text, 8));
    EXPECT_EQ(text, QStringLiteral("Lord of "));
    text = QStringLiteral("Of Mice");
    EXPECT_FALSE(UncapitalizeSmallWord(text, 3)); // the first word stays
    text = QStringLiteral("Alien - The ");
    EXPECT_FALSE(UncapitalizeSmallWord(text, 12)); // a new segment begins after "-"
    CapitalizeTypeSwitch = 0;
    text = QStringLiteral("Lord Of ");
    EXPECT_FALSE(UncapitalizeSmallWord(text, 8));
}

TEST(MonthTest, ShortMonthNames)
{
    EXPECT_TRUE(GetShortMonthName(QStringLiteral("13")).isEmpty());
    EXPECT_TRUE(GetShortMonthName(QStringLiteral("x")).isEmpty());
    const QString jan = GetShortMonthName(QStringLiteral(" 1 "));
    ASSERT_FALSE(jan.isEmpty());
    EXPECT_TRUE(jan.at(0).isUpper());
}

// Calls FormatVarArgs with a C argument list, as a C library callback does.
int Format(char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = 0;
    try {
        n = FormatVarArgs(buffer, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return n;
}

QString Message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = FormatCMessage(format, args);
    va_end(args);
    return text;
}

TEST(FormatVarArgsTest, Conversions)
{
    ScopedFormatSettings invariant(InvariantFormatSettings());
    char buffer[128];
    EXPECT_EQ(Format(buffer, "a%%b"), 3);
    EXPECT_STREQ(buffer, "a%b");
    EXPECT_EQ(Format(nullptr, "x\n"), 3);
    EXPECT_EQ(Format(buffer, "x\n"), 3);
    EXPECT_STREQ(buffer, "x\r\n");
    EXPECT_EQ(Format(buffer, "%d|%i|%u|%x", -5, 7, 4294967295u, 255), 24);
    EXPECT_STREQ(buffer, "-5|7|4294967295|000000FF");
    EXPECT_EQ(Format(buffer, "[%s]", "line\nnext"), 12);
    EXPECT_STREQ(buffer, "[line\r\nnext]");
    Format(buffer, "%g", 1.5);
    EXPECT_STREQ(buffer, "1.5");
    EXPECT_EQ(Format(buffer, "%s", static_cast<const char *>(nullptr)), 0);

    try {
        Format(buffer, "bad %q");
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported Format Specifier"));
    }
}

TEST(FormatVarArgsTest, CMessageNeverThrows)
{
    EXPECT_EQ(Message("Error %d at line %d: %s\n", 5, 12, "tag mismatch"),
              QStringLiteral("Error 5 at line 12: tag mismatch\r\n"));
    EXPECT_EQ(Message("odd %p", nullptr), QStringLiteral("odd %p (Unsupported Format Specifier)"));
    EXPECT_EQ(Message("trailing %"), QStringLiteral("trailing % (Unsupported Format Specifier)"));
}

} // namespace

TEST(ResizeBitmapTest, FitsShrinksAndKeepsSmallPicturesUnlessEnlarging)
{
    struct Case { QSize src; int w, h; bool keep, enlarge; QSize expected; };
    const Case cases[] = {
        {{400, 200}, 100, 150, true, false, {100, 50}},    // landscape fills the width
        {{200, 400}, 100, 150, true, false, {75, 150}},    // portrait fills the height
        {{400, 200}, 100, 150, false, false, {100, 150}},  // box without the ratio
        {{50, 60}, 100, 150, true, false, {50, 60}},       // small stays small
        {{50, 60}, 100, 150, true, true, {100, 120}},      // ... unless enlarging
        {{0, 0}, 100, 150, true, true, {0, 0}},            // nothing to resize
    };
    for (const Case &c : cases) {
        QImage img;
        if (!c.src.isEmpty()) {
            img = QImage(c.src, QImage::Format_RGB32);
            img.fill(Qt::red);
        }
        ResizeBitmap(img, c.w, c.h, c.keep, c.enlarge);
        EXPECT_EQ(img.size(), c.expected) << c.src.width() << "x" << c.src.height();
    }
}

TEST(MetafileToJPEGTest, TheStreamBecomesTheJPEGOfTheDrawnMetafile)
{
    QByteArray stream = TestMetafile(1500, 750).Brush(qRgb(0, 0, 255)).Rectangle(0, 0, 1500, 750).Bytes();
    ASSERT_TRUE(MetafileToJPEG(stream));
    ASSERT_TRUE(stream.startsWith("\xFF\xD8\xFF"));
    QImage picture;
    ASSERT_TRUE(DecodePicture(stream, "jpeg", picture));
    EXPECT_EQ(picture.size(), QSize(100, 50));
    EXPECT_LT(qRed(picture.pixel(50, 25)), 16);
    EXPECT_GT(qBlue(picture.pixel(50, 25)), 240);

    // What is no metafile stays as it was.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("GIF89a not a metafile"), stream}) {
        QByteArray kept = bytes;
        EXPECT_FALSE(MetafileToJPEG(kept));
        EXPECT_EQ(kept, bytes);
    }
}
