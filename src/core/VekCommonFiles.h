// The file, folder and system procedures of VekCommonBase: file and folder
// tests that never wait for an absent drive, special folders, whole-file
// text and byte I/O, the debug log, zlib inflation, starting documents and
// programs, Windows version tests and the user-interface defaults derived
// from them, and the reversible transforms of stored settings values.
//
// Paths are built with "/"; every folder result ends with a delimiter.
// Drive-letter rules ("C:", "C:\") apply only to paths that begin with a
// drive letter; any other path is answered by the file system directly.
// The procedures keep no state.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>

// Folders and paths ----------------------------------------------------------

// The special folder CSIDL (platform/win/KnownFolders.h) with a trailing
// delimiter; empty when the folder is unknown.
QString GetSpecialFolder(int CSIDL);
// The user's Documents folder, plus SubFolder and a delimiter when given;
// empty when the Documents folder is unknown.
QString GetDocumentsFolder(const QString &SubFolder = QString());
// The same for the all users' Documents folder.
QString GetCommonDocumentsFolder(const QString &SubFolder = QString());
QString GetProgramFilesFolder();
// The extension in lower case without its dot ("" when there is none).
QString GetFileExtNoDot(const QString &FileName);
// The file-name part of Path without its extension.
QString ExtractFileNameNoExt(const QString &Path);
// S begins with two backslashes.
bool IsUNCPath(const QString &S);

// Tests that do not wait for an absent drive ----------------------------------

// False when Path has no drive part ("C:" or "\\server\share"); otherwise
// whether the volume of that root answers (never shows a system message).
bool IsDriveReady(const QString &Path);
// One surrounding pair of double quotes and surrounding blanks removed; a
// path beginning with "X:\" needs a ready drive; then whether the file
// exists (links followed; a folder is not a file).
bool FileExistsEx(const QString &Path);
// A bare drive ("C:", "C:\") is answered by IsDriveReady alone; a longer
// drive path needs a ready drive and an existing folder; any other path
// needs only an existing folder. An empty path is not a folder.
bool DirectoryExistsEx(const QString &Path);
// The file is hidden (its name begins with a dot); a path whose attributes
// cannot be read (missing) counts as hidden.
bool IsFileHidden(const QString &Path);
// The size of the first entry matching Path (the name part may hold "*" and
// "?"), -1 when nothing matches; folders have size 0.
int64_t GetFileSize64(const QString &Path);

// Files ---------------------------------------------------------------------

enum class TTextEncoding {
    UTF8,              // byte-order mark EF BB BF
    Unicode,           // UTF-16 little-endian, byte-order mark FF FE
    BigEndianUnicode,  // UTF-16 big-endian, byte-order mark FE FF
    ANSI,              // Windows-1252, no byte-order mark
    ASCII,             // 7-bit; other bytes read as "?"
};

// The whole file decoded with Encoding; a leading byte-order mark of that
// encoding is skipped, no other encoding is detected. Raises EFOpenError.
QString ReadTextFile(const QString &FileName, TTextEncoding Encoding = TTextEncoding::UTF8);
// The whole file as bytes. Raises EFOpenError.
QByteArray ReadFileBytes(const QString &FileName);
// The whole of a regular file of at most MaxBytes bytes, for files named by
// outside data (platform/win/RegularFile.h: opened without blocking, so a
// FIFO, device or folder of that name never stalls or floods the read).
// Raises EFOpenError for a missing or unreadable file, one that is not a
// regular file or one larger than MaxBytes; EReadError when reading fails.
QByteArray ReadRegularFile(const QString &FileName, qint64 MaxBytes);
// Creates the folder of FileName with its missing parents (nothing when
// FileName has no folder part), creates or overwrites the file, writes
// EF BB BF first when WithBOM, then Bytes as they are. Raises
// EFCreateError or EWriteError.
void WriteTextFile(const QString &FileName, const QByteArray &Bytes, bool WithBOM);
void WriteFileBytes(const QString &FileName, const QByteArray &Bytes);
// Writes EF BB BF to a file just opened for writing. Raises EWriteError.
void WriteUTF8BOM(QIODevice &F);
// Folder + Name + "." + Ext; when that file exists it is deleted
// (DeleteExisting) or the name gets "_" + Counter (Counter + 1, + 2, ...)
// until no such file exists.
QString MakeUniqueFileName(const QString &Folder, const QString &Name, const QString &Ext, int Counter,
                           bool DeleteExisting);
// Deletes the file, or the link when Path is a link to a folder. False on
// failure (errno keeps the first error).
bool DeleteFileOrLink(const QString &Path);
// True at once when FileExistsEx(Path) is False; otherwise moves the file
// to the trash (platform/win/Trash.h) and answers whether that worked.
bool DeleteToRecycleBin(const QString &Path);
// Inflates, in place, the zlib stream held in Stream from its current
// position: on success Stream holds the inflated bytes only, positioned at
// 0; on any error the answer is False and Stream is left as it was.
bool DecompressStream(QBuffer &Stream);
// Appends Msg (UTF-8) and CR LF to "vek_debug.txt" in the Documents folder;
// a new file starts with the UTF-8 byte-order mark. DeleteFirst starts a
// new file. The log is bounded: once it has reached DebugLogMaxBytes it is
// renamed "vek_debug.1.txt" (replacing the one before) and a new log begins.
// Always True; file errors raise.
constexpr qint64 DebugLogMaxBytes = 1024 * 1024;
bool WriteDebugLog(const QString &Msg, bool DeleteFirst = false);
// The same for several lines at once, the file opened once (for a run of
// lines such as an import's notes); nothing happens for none.
bool WriteDebugLogLines(const QStringList &Lines);

// Shell and system --------------------------------------------------------------

// The platform's show commands (ShellOpen's ShowCmd).
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
// Answers of ShellOpen at or below 32 are failures.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int kShellOpenSuccess = 42;

// Starts a document, program or URL: programs with an argument list (never
// through a shell command), documents, folders and addresses with the
// desktop's handler. Answers a value above 32 on success, SE_ERR_FNF for a
// missing file, SE_ERR_NOASSOC when nothing took it, and 0 after the
// "Unable to locate" message (Application().MessageBox) of a missing
// ".exe" program (CheckExe). The launcher is platform/win/ShellLaunch.h.
// Params is a command line the program's own code wrote, split as one
// (QProcess::splitCommand): a value from data goes through ShellStart.
int ShellOpen(const QString &FileName, const QString &Params = QString(), const QString &Dir = QString(),
              int ShowCmd = SW_SHOWNORMAL, bool CheckExe = false, bool QuoteBlanks = false);
// The program FileName names, ready to start: a bare name (no folder part)
// is looked for on the PATH only, never in the current folder; a path
// (relative ones from Dir) must be an executable file. Surrounding blanks
// and double quotes are removed. Empty when there is no such program.
QString FindProgram(const QString &FileName, const QString &Dir = QString());
// Starts the program FileName names (FindProgram) with Args, each handed
// on as one argument as it stands: never split, quoted or read by a shell.
// This is how a value from data reaches a program. Answers
// kShellOpenSuccess, or SE_ERR_FNF when there is no such program or it
// does not start.
int ShellStart(const QString &FileName, const QStringList &Args, const QString &Dir = QString());
// Splits after the first ".exe" (or ".exe" and a closing double quote);
// without ".exe" Prog is S and Params empty.
void SplitCommandLine(const QString &S, QString &Prog, QString &Params);
// Deletes the value Name of the subkey Section of KeyPath in the current
// user's registry (platform/win/Registry.h); nothing when it is missing.
void DeleteRegistryValue(const QString &KeyPath, const QString &Section, const QString &Name);
bool IsWindowsVistaOrLater();
bool IsWindows7OrLater();
bool IsLeftButtonDown();
int GetScreenWidth();
// N x (screen pixels per inch / 96), truncated toward zero.
int ScalePixels(int N);
// Repaints every visible top-level window.
void RefreshVisibleForms();

// User-interface defaults -------------------------------------------------------

QString GetDefaultFontName();
int GetDefaultFontSize();
QFont CreateDefaultFont();
QString GetDefaultSkinName();
QColor GetSelectionColor();
QColor GetSelectionTextColor();

// Stored-value transforms ----------------------------------------------------------

// The reversible transform of stored passwords: a 16-bit running key,
// starting at Key, is advanced by each scrambled byte. Any length.
QByteArray ScrambleString(const QByteArray &S, uint16_t Key);
QByteArray UnscrambleString(const QByteArray &S, uint16_t Key);
// Base64 text deciphered with RC4 under the SHA-1 digest of KeyPhrase;
// empty on any failure (never raises).
QByteArray DecryptString(const QByteArray &CipherText, const QByteArray &KeyPhrase);
// The inverse of DecryptString: RC4 under the SHA-1 digest of KeyPhrase,
// then Base64 (makes the stored enciphered texts).
QByteArray EncryptString(const QByteArray &PlainText, const QByteArray &KeyPhrase);
