#include "core/VekCommonFiles.h"

#include "core/VekCommonText.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/win/FileErrors.h"
#include "platform/win/PathUtils.h"
#include "platform/win/Rc4.h"
#include "platform/win/RegularFile.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Trash.h"
#include "platform/win/Volumes.h"
#include "platform/win/Zlib.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>

#include <cerrno>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

// "X:\" or "X:/" at the start.
bool StartsWithDriveRoot(const QString &path)
{
    return HasDriveLetter(path) && path.size() >= 3 && IsPathDelimiter(path.at(2));
}

QString StripOneQuotePair(const QString &s)
{
    QString r = s;
    if (r.startsWith(QLatin1Char('"')))
        r.remove(0, 1);
    if (r.endsWith(QLatin1Char('"')))
        r.chop(1);
    return r;
}

// Creates the folder of FileName when it has one and it is missing.
void ForceFolderOf(const QString &fileName)
{
    const QString folder = ExtractFilePath(fileName);
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw EFCreateError(fileName, QStringLiteral("Unable to create folder \"%1\".").arg(folder));
}

void WriteAll(QFile &f, const QByteArray &bytes)
{
    if (f.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Stream write error: \"%1\". %2").arg(f.fileName(), f.errorString()));
}

void WriteWholeFile(const QString &fileName, const QByteArray &bytes, bool withBom)
{
    ForceFolderOf(fileName);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(fileName, f.errorString());
    if (withBom)
        WriteAll(f, kUtf8Bom);
    WriteAll(f, bytes);
    if (!f.flush())
        throw EWriteError(QStringLiteral("Stream write error: \"%1\". %2").arg(fileName, f.errorString()));
}

QByteArray ReadWholeFile(const QString &fileName)
{
    QFile f(fileName);
    if (QFileInfo(fileName).isDir() || !f.open(QIODevice::ReadOnly))
        throw EFOpenError(fileName, QFileInfo(fileName).isDir() ? QStringLiteral("Is a folder.") : f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Stream read error: \"%1\". %2").arg(fileName, f.errorString()));
    return bytes;
}

QString AppendDelimitedSub(const QString &base, const QString &subFolder)
{
    if (base.isEmpty() || subFolder.isEmpty())
        return base;
    return base + IncludeTrailingPathDelimiter(subFolder);
}

} // namespace

// Folders and paths ----------------------------------------------------------

QString GetSpecialFolder(int CSIDL)
{
    const QString path = SpecialFolders().Path(CSIDL);
    return path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(path);
}

QString GetDocumentsFolder(const QString &SubFolder)
{
    return AppendDelimitedSub(GetSpecialFolder(CSIDL_PERSONAL), SubFolder);
}

QString GetCommonDocumentsFolder(const QString &SubFolder)
{
    return AppendDelimitedSub(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), SubFolder);
}

QString GetProgramFilesFolder()
{
    return GetSpecialFolder(CSIDL_PROGRAM_FILES);
}

QString GetFileExtNoDot(const QString &FileName)
{
    return AsciiLowerCase(ExtractFileExt(FileName).mid(1));
}

QString ExtractFileNameNoExt(const QString &Path)
{
    const QString name = ExtractFileName(Path);
    return name.left(name.size() - ExtractFileExt(name).size());
}

bool IsUNCPath(const QString &S)
{
    return S.startsWith(QLatin1String("\\\\"));
}

// Drive tests ------------------------------------------------------------------

bool IsDriveReady(const QString &Path)
{
    const QString drive = ExtractFileDrive(Path);
    if (drive.isEmpty())
        return false;
    return Volumes().QueryVolume(drive + QLatin1Char('\\'));
}

bool FileExistsEx(const QString &Path)
{
    const QString p = Trim(StripOneQuotePair(Path));
    if (p.isEmpty())
        return false;
    if (StartsWithDriveRoot(p) && !IsDriveReady(p.left(3)))
        return false;
    const QFileInfo fi(p);
    return fi.exists() && !fi.isDir();
}

bool DirectoryExistsEx(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QString p = IncludeTrailingPathDelimiter(Path);
    if (HasDriveLetter(p) && p.size() <= 3)
        return IsDriveReady(p);
    if (StartsWithDriveRoot(p) && !IsDriveReady(p))
        return false;
    return QFileInfo(p).isDir();
}

bool IsFileHidden(const QString &Path)
{
    const QFileInfo fi(Path);
    return !fi.exists() || fi.isHidden();
}

int64_t GetFileSize64(const QString &Path)
{
    const QString name = ExtractFileName(Path);
    const bool wild = name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
    QFileInfo found;
    if (wild) {
        const QString folder = ExtractFilePath(Path);
        const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        const QFileInfoList list = dir.entryInfoList({name},
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (list.isEmpty())
            return -1;
        found = list.first();
    } else {
        found = QFileInfo(Path);
        if (name.isEmpty() || !found.exists())
            return -1;
    }
    return found.isDir() ? 0 : found.size();
}

// Files ---------------------------------------------------------------------

QString ReadTextFile(const QString &FileName, TTextEncoding Encoding)
{
    QByteArray bytes = ReadWholeFile(FileName);
    auto decode = [&bytes](QStringConverter::Encoding enc, const QByteArray &bom) {
        if (bytes.startsWith(bom))
            bytes.remove(0, bom.size());
        QStringDecoder dec(enc, QStringConverter::Flag::ConvertInitialBom);
        return QString(dec.decode(bytes));
    };
    switch (Encoding) {
    case TTextEncoding::UTF8:
        return decode(QStringConverter::Utf8, kUtf8Bom);
    case TTextEncoding::Unicode:
        return decode(QStringConverter::Utf16LE, QByteArray("\xFF\xFE", 2));
    case TTextEncoding::BigEndianUnicode:
        return decode(QStringConverter::Utf16BE, QByteArray("\xFE\xFF", 2));
    case TTextEncoding::ANSI:
        return FromAnsi(bytes);
    case TTextEncoding::ASCII: {
        QString s(bytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const uchar b = static_cast<uchar>(bytes.at(i));
            s[i] = b < 0x80 ? QChar(b) : QLatin1Char('?');
        }
        return s;
    }
    }
    return QString();
}

QByteArray ReadFileBytes(const QString &FileName)
{
    return ReadWholeFile(FileName);
}

QByteArray ReadRegularFile(const QString &FileName, qint64 MaxBytes)
{
    QByteArray bytes;
    QString reason;
    switch (ReadRegularFileBytes(FileName, MaxBytes, bytes, reason)) {
    case TRegularRead::Ok:
        return bytes;
    case TRegularRead::ReadFailed:
        throw EReadError(QStringLiteral("Stream read error: \"%1\". %2").arg(FileName, reason));
    default:
        throw EFOpenError(FileName, reason);
    }
}

void WriteTextFile(const QString &FileName, const QByteArray &Bytes, bool WithBOM)
{
    WriteWholeFile(FileName, Bytes, WithBOM);
}

void WriteFileBytes(const QString &FileName, const QByteArray &Bytes)
{
    WriteWholeFile(FileName, Bytes, false);
}

void WriteUTF8BOM(QIODevice &F)
{
    if (F.write(kUtf8Bom) != kUtf8Bom.size())
        throw EWriteError(QStringLiteral("Stream write error. %1").arg(F.errorString()));
}

QString MakeUniqueFileName(const QString &Folder, const QString &Name, const QString &Ext, int Counter,
                           bool DeleteExisting)
{
    const QString folder = IncludeTrailingPathDelimiter(Folder);
    QString candidate = folder + Name + QLatin1Char('.') + Ext;
    if (!FileExistsEx(candidate))
        return candidate;
    if (DeleteExisting) {
        DeleteFileOrLink(candidate);
        return candidate;
    }
    do {
        ++Counter;
        candidate = folder + Name + QLatin1Char('_') + QString::number(Counter) + QLatin1Char('.') + Ext;
    } while (FileExistsEx(candidate));
    return candidate;
}

bool DeleteFileOrLink(const QString &Path)
{
    if (!Path.isEmpty() && QFile::remove(Path))
        return true;
    const int firstError = errno;
    const QFileInfo fi(Path);
    if (fi.isSymLink() && fi.isDir())
        return QDir().rmdir(Path) || QFile::remove(fi.absoluteFilePath());
    errno = firstError;
    return false;
}

bool DeleteToRecycleBin(const QString &Path)
{
    if (!FileExistsEx(Path))
        return true;
    const QString p = Trim(StripOneQuotePair(Path));
    return Trash().MoveToTrash(QFileInfo(p).absoluteFilePath());
}

bool DecompressStream(QBuffer &Stream)
{
    const QByteArray &all = Stream.buffer();
    const qint64 pos = Stream.isOpen() ? Stream.pos() : 0;
    if (pos < 0 || pos > all.size())
        return false;
    QByteArray inflated;
    if (!InflateZlib(all.mid(pos), inflated))
        return false;
    const bool wasOpen = Stream.isOpen();
    const QIODevice::OpenMode mode = Stream.openMode();
    if (wasOpen)
        Stream.close();
    Stream.setData(inflated);
    if (wasOpen)
        Stream.open(mode & ~QIODevice::Truncate & ~QIODevice::Append);
    Stream.seek(0);
    return true;
}

namespace {

QString DebugLogName(const QString &folder)
{
    if (folder.isEmpty())
        throw EFCreateError(QStringLiteral("vek_debug.txt"), QStringLiteral("The Documents folder is unknown."));
    return folder + QStringLiteral("vek_debug.txt");
}

}  // namespace

bool WriteDebugLog(const QString &Msg, bool DeleteFirst)
{
    if (DeleteFirst)
        DeleteFileOrLink(DebugLogName(GetDocumentsFolder()));
    return WriteDebugLogLines({Msg});
}

bool WriteDebugLogLines(const QStringList &Lines)
{
    if (Lines.isEmpty())
        return true;
    const QString folder = GetDocumentsFolder();
    const QString fileName = DebugLogName(folder);
    // A full log makes way for a new one; the one before it is kept.
    if (FileExistsEx(fileName) && QFileInfo(fileName).size() >= DebugLogMaxBytes) {
        const QString previous = folder + QStringLiteral("vek_debug.1.txt");
        DeleteFileOrLink(previous);
        if (!QFile::rename(fileName, previous))
            DeleteFileOrLink(fileName);
    }
    const bool append = FileExistsEx(fileName);
    if (!append)
        ForceFolderOf(fileName);
    QFile f(fileName);
    if (!f.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)))
        throw EFOpenError(fileName, f.errorString());
    QByteArray text = append ? QByteArray() : QByteArray(kUtf8Bom);
    for (const QString &line : Lines)
        text += line.toUtf8() + "\r\n";
    WriteAll(f, text);
    f.close();
    return true;
}

// Shell and system --------------------------------------------------------------

void SplitCommandLine(const QString &S, QString &Prog, QString &Params)
{
    const QString lower = AsciiLowerCase(S);
    qsizetype end = lower.indexOf(QLatin1String(".exe\""));
    if (end >= 0) {
        end += 5;
    } else {
        end = lower.indexOf(QLatin1String(".exe"));
        if (end >= 0)
            end += 4;
    }
    if (end < 0) {
        Prog = S;
        Params.clear();
        return;
    }
    const QString source = S;  // S may alias Prog or Params
    Prog = Trim(source.left(end));
    Params = Trim(source.mid(end));
}

namespace {

// "scheme:" of two or more letters (a drive letter is one).
bool HasUrlScheme(const QString &s)
{
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = s.at(i);
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

QFileInfo InFolder(const QString &Path, const QString &Dir)
{
    const QFileInfo fi(Path);
    return fi.isRelative() && !Dir.isEmpty() ? QFileInfo(QDir(Dir), Path) : fi;
}

} // namespace

QString FindProgram(const QString &FileName, const QString &Dir)
{
    const QString target = Unquoted(FileName);
    if (target.isEmpty())
        return QString();
    if (ExtractFilePath(target).isEmpty())
        return QStandardPaths::findExecutable(target);
    const QFileInfo fi = InFolder(target, Dir);
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
}

int ShellStart(const QString &FileName, const QStringList &Args, const QString &Dir)
{
    const QString program = FindProgram(FileName, Dir);
    if (program.isEmpty())
        return SE_ERR_FNF;
    return ShellLauncher().StartProgram(program, Args, Dir) ? kShellOpenSuccess : SE_ERR_FNF;
}

int ShellOpen(const QString &FileName, const QString &Params, const QString &Dir, int ShowCmd, bool CheckExe,
              bool QuoteBlanks)
{
    Q_UNUSED(ShowCmd);  // the desktop decides how windows open
    QString file = FileName;
    QString params = Params;
    if (params.isEmpty())
        SplitCommandLine(FileName, file, params);

    if (CheckExe && !IsURL(file)) {
        if (AsciiLowerCase(file).contains(QLatin1String(".exe")) && !ExtractFilePath(file).isEmpty()
            && !FileExistsEx(file)) {
            Application().MessageBox(QStringLiteral("Unable to locate \"%1\"").arg(file),
                                     QStringLiteral("Start Program"), MB_ICONERROR);
            return 0;
        }
    }
    if (QuoteBlanks) {
        if (file.contains(QLatin1Char(' ')) && !file.contains(QLatin1Char('"')))
            file = QLatin1Char('"') + file + QLatin1Char('"');
        // A "/" marks a switch ("/select,C:\My File") that must stay as it
        // is; a POSIX path holds "/" too, so an existing path is quoted.
        if (params.contains(QLatin1Char(' ')) && !params.contains(QLatin1Char('"'))
            && (!params.contains(QLatin1Char('/')) || QFileInfo::exists(params)))
            params = QLatin1Char('"') + params + QLatin1Char('"');
    }

    QString target = Unquoted(file);
    if (target.isEmpty())
        return SE_ERR_FNF;

    if (HasUrlScheme(target) && !target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return ShellLauncher().OpenUrl(QUrl(target)) ? kShellOpenSuccess : SE_ERR_NOASSOC;
    if (target.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return ShellLauncher().OpenUrl(QUrl(QStringLiteral("http://") + target)) ? kShellOpenSuccess
                                                                                 : SE_ERR_NOASSOC;
    if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        target = QUrl(target).toLocalFile();

    const QFileInfo fi = InFolder(target, Dir);
    // An existing file that is no program is a document.
    if (fi.exists() && !(fi.isFile() && fi.isExecutable()))
        return ShellLauncher().OpenUrl(QUrl::fromLocalFile(fi.absoluteFilePath())) ? kShellOpenSuccess
                                                                                  : SE_ERR_NOASSOC;
    const QString program = fi.exists() ? fi.absoluteFilePath() : FindProgram(target, Dir);
    if (program.isEmpty())
        return SE_ERR_FNF;
    return ShellLauncher().StartProgram(program, QProcess::splitCommand(params), Dir) ? kShellOpenSuccess
                                                                                     : SE_ERR_FNF;
}

void DeleteRegistryValue(const QString &KeyPath, const QString &Section, const QString &Name)
{
    TRegIniFile ini(KeyPath);
    ini.DeleteKey(Section, Name);
}

bool IsWindowsVistaOrLater()
{
    return SystemInfo().MajorVersion > 5;
}

bool IsWindows7OrLater()
{
    const TSystemInfo info = SystemInfo();
    return (info.MajorVersion == 6 && info.MinorVersion >= 1) || info.MajorVersion > 6;
}

bool IsLeftButtonDown()
{
    return LeftMouseButtonDown();
}

int GetScreenWidth()
{
    return SystemInfo().ScreenWidth;
}

int ScalePixels(int N)
{
    return static_cast<int>(static_cast<long double>(N) * SystemInfo().PixelsPerInch / 96.0L);
}

void RefreshVisibleForms()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QWidgetList forms = QApplication::topLevelWidgets();
    for (QWidget *form : forms) {
        if (form->isVisible())
            form->repaint();
    }
}

// User-interface defaults -------------------------------------------------------

namespace {
bool ThemedSelection()
{
    return SystemInfo().ThemesEnabled && IsWindowsVistaOrLater();
}

QColor SystemColor(QPalette::ColorRole role, const QColor &fallback)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return fallback;
    return QApplication::palette().color(QPalette::Active, role);
}
} // namespace

QString GetDefaultFontName()
{
    return IsWindowsVistaOrLater() ? QStringLiteral("Segoe UI") : QStringLiteral("Tahoma");
}

int GetDefaultFontSize()
{
    return IsWindowsVistaOrLater() ? 9 : 8;
}

QFont CreateDefaultFont()
{
    QFont font(GetDefaultFontName());
    font.setPointSize(GetDefaultFontSize());
    return font;
}

QString GetDefaultSkinName()
{
    return IsWindowsVistaOrLater() ? QStringLiteral("Office 2007 Blue") : QStringLiteral("Office XP");
}

QColor GetSelectionColor()
{
    return ThemedSelection() ? QColor(97, 143, 201) : SystemColor(QPalette::Highlight, QColor(0, 120, 215));
}

QColor GetSelectionTextColor()
{
    return ThemedSelection() ? QColor(Qt::white) : SystemColor(QPalette::HighlightedText, QColor(Qt::white));
}

// Stored-value transforms ----------------------------------------------------------

namespace {
// The two constants of the running key.
constexpr uint16_t kScrambleMul = 52845;
constexpr uint16_t kScrambleAdd = 22719;

QByteArray Scramble(const QByteArray &s, uint16_t key, bool forward)
{
    QByteArray out(s.size(), Qt::Uninitialized);
    uint16_t running = key;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const uint8_t in = static_cast<uint8_t>(s.at(i));
        const uint8_t res = static_cast<uint8_t>(in ^ (running >> 8));
        out[i] = static_cast<char>(res);
        const uint8_t scrambled = forward ? res : in;
        running = static_cast<uint16_t>((static_cast<uint32_t>(scrambled) + running) * kScrambleMul + kScrambleAdd);
    }
    return out;
}

QByteArray CipherKey(const QByteArray &keyPhrase)
{
    return QCryptographicHash::hash(keyPhrase, QCryptographicHash::Sha1);
}
} // namespace

QByteArray ScrambleString(const QByteArray &S, uint16_t Key)
{
    return Scramble(S, Key, true);
}

QByteArray UnscrambleString(const QByteArray &S, uint16_t Key)
{
    return Scramble(S, Key, false);
}

QByteArray DecryptString(const QByteArray &CipherText, const QByteArray &KeyPhrase)
{
    try {
        const auto decoded = QByteArray::fromBase64Encoding(
            Trim(QString::fromLatin1(CipherText)).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return QByteArray();
        QByteArray key = CipherKey(KeyPhrase);
        QByteArray plain = Rc4(key, *decoded);
        key.fill('\0');
        return plain;
    } catch (...) {
        return QByteArray();
    }
}

QByteArray EncryptString(const QByteArray &PlainText, const QByteArray &KeyPhrase)
{
    QByteArray key = CipherKey(KeyPhrase);
    const QByteArray cipher = Rc4(key, PlainText);
    key.fill('\0');
    return cipher.toBase64();
}
