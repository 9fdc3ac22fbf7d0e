// The library's dialog and path procedures: the application message box,
// input box and folder picker (all through the dialog service of
// platform/vcl), path conversions relative to the product's folders,
// temporary and valid file names, title capitalisation, work-area measures
// and a small printf for messages of C libraries.
//
// Paths: a stored relative path starts with a backslash and uses
// backslashes ("\Covers\a.jpg"); drive paths ("C:\..."), UNC paths
// ("\\server\..."), web addresses and POSIX absolute paths ("/...") count
// as absolute.
#pragma once

#include "platform/vcl/Metafile.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdarg>

class QWidget;

// As-you-type capitalisation switches, set by the settings object.
extern bool CapitalizeAutoSwitch;
extern int CapitalizeTypeSwitch; // 2: every word; else the start of the text

// The application message box: MB_ flags in, button id out (IDOK, IDCANCEL,
// IDRETRY, IDYES, IDNO), or -1 in data-server mode (nothing shown). The text
// up to its first line break is the headline; the rest is the content.
int ShowMsgBox(const QString &Text, const QString &Caption, int Flags);

// The one-line input box; True on OK, with the entered text in Value.
bool ShowInputBox(const QString &Caption, const QString &Prompt, QString &Value, int MaxLength = 0,
                  bool AutoCapitalize = false, bool AcceptEmpty = false, bool Password = false);

// The folder picker; True when confirmed, with the folder (trailing
// separator) in Folder.
bool SelectFolder(QString &Folder, bool NewFolderButton = true, const QString &Caption = QString());

// Base folder kinds of the two path conversions.
enum : unsigned char {
    pkProgram = 0,  // BaseFolder when given, else the program's folder
    pkAudio = 1,    // the settings' default folders
    pkVideo = 2,
    pkImage = 3,
    pkFileLink = 4,
    pkAppData = 5,  // the application-data folder
};
QString BaseFolderOfKind(unsigned char Kind, const QString &BaseFolder);
QString MakeAbsolutePath(const QString &Path, unsigned char Kind = pkProgram, const QString &BaseFolder = QString(),
                         bool Fallback = false);
QString MakeRelativePath(const QString &Path, unsigned char Kind = pkProgram, const QString &BaseFolder = QString());
// The path with each component spelled as the file system stores it.
QString ExpandLongPathName(const QString &Path);

// \ / : * ? < > | and the double quote become "_".
QString MakeValidFileName(const QString &Name);

// Resizes Bitmap in place to fit Width x Height: nothing for a picture of
// width 0; without Enlarge a picture narrower than Width and lower than
// Height stays as it is; otherwise the thumbnail size arithmetic of the
// image control and its Lanczos-3 resampler.
void ResizeBitmap(QImage &Bitmap, int Width, int Height, bool KeepAspectRatio, bool Enlarge);
// Replaces the Windows metafile in Stream by a JPEG (the program's JPEG
// settings) of the metafile drawn onto a white bitmap of its own width and
// height (DrawMetafile, within Limits on size, time and memory). False,
// and Stream unchanged, when it cannot be drawn or compressed; *Failure
// (when given) then says why (a failed compression counts as the system's).
bool MetafileToJPEG(QByteArray &Stream, const TMetafileLimits &Limits = TMetafileLimits(),
                    TMetafileFailure *Failure = nullptr);
// Every character but A-Z, a-z, 0-9 and "_" becomes "_".
QString MakeValidIdentifier(const QString &Name);
// A new, empty file with a unique name and extension Ext (leading "."
// optional) in Folder, else the application's TempFolder, else the
// system's temporary folder; created exclusively, never replacing a file.
// Returns its full path, or an empty text when none could be created.
QString MakeTempFileName(const QString &Ext, const QString &Folder = QString(), const QString &Prefix = QString());
// The folder MakeTempFileName uses without a Folder: the application's
// TempFolder, else the system's temporary folder.
QString DefaultTempFolder();
bool IsFilePath(const QString &Text);
// Copies Source over Target; the old target stays intact when the copy fails.
bool CopyFileOverwrite(const QString &Source, const QString &Target);
QString CleanURL(const QString &URL);

// Capitalisation.
void CapitalizeKeyPress(QChar &Key, const QString &Text, int Pos, bool EveryWord);
bool UncapitalizeSmallWord(QString &Text, int Pos);
QString CapitalizeText(const QString &Text, bool EveryWord, const QString &SmallWords = QString());
QString GetShortMonthName(const QString &MonthNumber);

// Work area of the screen that shows Form (the primary screen for null).
QRect GetWorkAreaRect(const QWidget *Form);
int GetWorkAreaWidth(const QWidget *Form);
int GetWorkAreaHeight(const QWidget *Form);

// Drops keyboard events that wait in the queue.
void FlushKeyboardMessages();
// True while Escape is held down.
bool IsEscapeDown();

// The platform's UI font is the default here: nothing to change.
void ApplyDefaultFontToForm(QWidget *Form);
void ApplyDefaultFontToFrame(QWidget *Frame);

// The target of a symbolic link, or Path when it is none.
QString GetShellLinkTarget(const QString &Path);

// printf for messages of C libraries: LF becomes CR LF; %% %d %i %u %x %s %g.
// With a null Buffer only the length is computed; otherwise the text and a
// NUL are written. Returns the length without the NUL. Any other conversion
// raises Exception "Unsupported Format Specifier".
int FormatVarArgs(char *Buffer, const char *Format, va_list Args);
// The whole message as text, for use inside a C callback: never throws; an
// unsupported conversion gives the format text followed by
// " (Unsupported Format Specifier)".
QString FormatCMessage(const char *Format, va_list Args) noexcept;
