// Path cutting, special-folder redirection, zlib, RC4 and GUID stand-ins.
#include "platform/win/Guid.h"
#include "platform/win/PathUtils.h"
#include "platform/win/Rc4.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Zlib.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One row of expectations: an input path and what ExtractFileDrive, ExtractFilePath,
// ExtractFileName and ExtractFileExt must return for it.
struct PathCase {
    const char *path, *drive, *folder, *name, *ext;
};

TEST(PathUtils, CutsPathsAtEitherDelimiter)
{
    // Backslash and slash both end a folder, even mixed in one path. A drive is a leading letter
    // and colon or a leading \\server\share. The extension comes from the name alone: x.tar.gz
    // gives .gz, and a.b/c gives none. Empty input gives empty parts.
    const PathCase cases[] = {
        {"C:\\dir\\a.jpg", "C:", "C:\\dir\\", "a.jpg", ".jpg"},
        {"C:a.jpg", "C:", "C:", "a.jpg", ".jpg"},
        {"/home/u/x.tar.gz", "", "/home/u/", "x.tar.gz", ".gz"},
        {"/srv/mixed\\sub/file", "", "/srv/mixed\\sub/", "file", ""},
        {"\\\\server\\share\\dir\\f.txt", "\\\\server\\share", "\\\\server\\share\\dir\\", "f.txt", ".txt"},
        {"a.b/c", "", "a.b/", "c", ""},
        {"/x/a:b.txt", "", "/x/", "a:b.txt", ".txt"},  // a colon past the start is a character
        {"", "", "", "", ""},
    };
    for (const PathCase &c : cases) {
        const QString p = QString::fromUtf8(c.path);
        // Tags each failure with its input, since one loop checks every case.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileDrive(p), QString::fromUtf8(c.drive));
        EXPECT_EQ(ExtractFilePath(p), QString::fromUtf8(c.folder));
        EXPECT_EQ(ExtractFileName(p), QString::fromUtf8(c.name));
        EXPECT_EQ(ExtractFileExt(p), QString::fromUtf8(c.ext));
    }
    // A slash is added only where none ends the path; an existing backslash is kept as it is.
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
}

TEST(SpecialFolders, RedirectionKeepsEveryFolderBelowTheRoot)
{
    QTemporaryDir tmp;
    // With scope in place, SpecialFolders() is expected to answer from folders. Each listed id
    // must lie under the temporary root, exist on disk and have no trailing slash.
    TRedirectedSpecialFolders folders(tmp.path());
    ScopedSpecialFolders scope(&folders);
    for (int csidl : {CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS, CSIDL_PROGRAM_FILES, CSIDL_COMMON_APPDATA,
                      CSIDL_APPDATA}) {
        const QString path = SpecialFolders().Path(csidl);
        EXPECT_TRUE(path.startsWith(tmp.path() + "/")) << csidl;
        EXPECT_TRUE(QDir(path).exists()) << csidl;
        EXPECT_FALSE(path.endsWith('/'));
    }
    // An unmapped id, and an id cleared by Set with an empty string, both give an empty path
    // rather than a fallback.
    EXPECT_TRUE(SpecialFolders().Path(0x7777).isEmpty());
    folders.Set(CSIDL_PERSONAL, QString());
    EXPECT_TRUE(SpecialFolders().Path(CSIDL_PERSONAL).isEmpty());
}

TEST(SpecialFolders, RealMappingNamesTheLinuxStandIns)
{
    const LinuxSpecialFolders real;
    EXPECT_EQ(real.Path(CSIDL_PROGRAM_FILES), "/opt");
    EXPECT_EQ(real.Path(CSIDL_COMMON_DOCUMENTS), "/srv");
    EXPECT_FALSE(real.Path(CSIDL_COMMON_APPDATA).isEmpty());
    EXPECT_TRUE(real.Path(0x7777).isEmpty());
}

TEST(Zlib, InflatesAndRefusesDamagedStreams)
{
    // Numbers 0 to 2999, each followed by a space, come to 13,890 bytes.
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += QByteArray::number(i) + ' ';  // several 4096-byte blocks
    const QByteArray z = DeflateZlib(text);
    QByteArray out;
    ASSERT_TRUE(InflateZlib(z, out));
    EXPECT_EQ(out, text);
    // Bytes after the end of the stream are ignored, and the same text comes out.
    EXPECT_TRUE(InflateZlib(z + "trailing", out));
    EXPECT_EQ(out, text);

    QByteArray badSum = z;
    // The last byte belongs to the Adler-32 checksum that ends a zlib stream, so flipping its bits
    // leaves the data intact but the check failing.
    badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x55);
    const QByteArray damaged[] = {QByteArray(), z.left(z.size() / 2), badSum, QByteArray("not zlib at all")};
    for (const QByteArray &d : damaged)
        EXPECT_FALSE(InflateZlib(d, out)) << d.size();
}

TEST(Rc4, PublishedVectorAndSymmetry)
{
    // The same key undoes its own output, and an empty key leaves the data unchanged.
    EXPECT_EQ(Rc4("Key", "Plaintext").toHex(), "bbf316e8d940af0ad3");
    EXPECT_EQ(Rc4("Key", Rc4("Key", "round trip")), "round trip");
    EXPECT_EQ(Rc4(QByteArray(), "as is"), "as is");
}

TEST(Guid, BracedUpperCaseTextAndFailureSeam)
{
    QUuid a, b;
    ASSERT_TRUE(CreateGUID(a));
    ASSERT_TRUE(CreateGUID(b));
    EXPECT_NE(a, b);
    const QString text = GUIDToString(a);
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                    .match(text).hasMatch()) << text.toStdString();
    {
        // While fail exists, CreateGUID reports failure; once its block closes, creation succeeds
        // again.
        ScopedGUIDFailure fail;
        EXPECT_FALSE(CreateGUID(a));
    }
    EXPECT_TRUE(CreateGUID(a));
}

} // namespace
