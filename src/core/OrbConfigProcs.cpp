/*
 * Shared helper procedures for the applications built on TOrbConfig. They cover message, input and
 * folder dialogs built as request objects for the dialog service, and path helpers that turn paths
 * relative to the program or to the configured default folders into absolute ones and back. They
 * also provide capitalisation of typed keys and whole texts, a small printf-style formatter, and
 * thin wrappers for screens, keys, links, bitmaps and metafiles. Settings are reached through
 * AppInstance->Config(); without an application or config, the helpers fall back to empty folders
 * or built-in defaults. The capitalisation helpers read the two global switches rather than the
 * config, so the switches decide whether typed text changes at all.
 */
#include "platform/vcl/Resampler.h"
#include "core/OrbConfigProcs.h"

#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "core/VekCommonText.h"
#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/Metafile.h"
#include "platform/vcl/PictureCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

// When false, CapitalizeKeyPress and UncapitalizeSmallWord change nothing. CapitalizeText does not
// read this switch at all.
bool CapitalizeAutoSwitch = false;
// Only the value 2 is tested. It capitalises a key after a word boundary, enables
// UncapitalizeSmallWord, and makes CapitalizeText capitalise each word that is not small.
int CapitalizeTypeSwitch = 0;

namespace {

// Returns null when there is no application object, so each caller checks before reading a
// setting.
TOrbConfig *CurrentConfig()
{
    return AppInstance ? AppInstance->Config() : nullptr;
}

// Restores the screen cursor when the dialog is gone.
class TCursorKeeper
{
public:
    // Saves the current cursor and shows the default one. Because the destructor restores it, the
    // saved cursor returns even when ShowMsgBox leaves through its catch block.
    TCursorKeeper() : FSaved(Screen().Cursor()) { Screen().SetCursor(crDefault); }
    ~TCursorKeeper() { Screen().SetCursor(FSaved); }

private:
    int FSaved;
};

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

// ---------------------------------------------------------------------------
// Message box
//
// Button sets (custom ids 100, 101, 102) and the ids they answer with:
//   Flags and 5 = 5  "&Retry" "&Cancel"          100 -> IDRETRY, else IDCANCEL
//   Flags and 4      "&Yes" "&No"                100 -> IDYES, else IDNO
//   Flags and 3 = 3  "&Yes" "&No" "&Cancel"      100 -> IDYES, 101 -> IDNO, else IDCANCEL
//   Flags and 1      "&OK" "&Cancel"             100 -> IDOK, else IDCANCEL
//   otherwise        "&OK"                       IDOK
// Closing the dialog without a button counts as "else".

int ShowMsgBox(const QString &Text, const QString &Caption, int Flags)
{
    // Any exception inside is swallowed, and the caller sees IDCANCEL.
    try {
        if (AppInstance) {
            // With a data server running, no dialog is shown and -1 is returned, which matches
            // none of the ID constants a caller compares against.
            if (AppInstance->DataServer)
                return -1;
            AppInstance->DoCloseSplash();
        }
        TCursorKeeper cursor;

        TTaskDialogRequest request;
        request.Title = Caption.isEmpty() ? Application().Title() : Caption;
        // The text up to the first CR or LF becomes the instruction, and the whole run of break
        // characters after it is skipped. For example, "Saved\r\n\r\nDone" gives instruction
        // "Saved" and content "Done".
        qsizetype br = 0;
        while (br < Text.size() && !IsLineBreak(Text.at(br)))
            ++br;
        if (br < Text.size()) {
            request.Instruction = Text.left(br);
            qsizetype rest = br;
            while (rest < Text.size() && IsLineBreak(Text.at(rest)))
                ++rest;
            request.Content = Text.mid(rest);
        } else {
            request.Instruction = Text;
            request.Content = QStringLiteral(" ");
        }

        // MB_ICONWARNING is tested first and as a whole, because in the Win32 values its bits
        // overlap the error and question flags.
        if ((Flags & MB_ICONWARNING) == MB_ICONWARNING)
            request.Icon = TDialogIcon::Warning;
        else if (Flags & MB_ICONERROR)
            request.Icon = TDialogIcon::Error;
        else if (Flags & MB_ICONQUESTION)
            request.Icon = TDialogIcon::Question;
        else
            request.Icon = TDialogIcon::Information;

        enum { kRetryCancel, kYesNo, kYesNoCancel, kOKCancel, kOK } kind;
        // The order of the tests matters. Flags 5 passes the first test although it also has bit
        // 4, while 3 reaches the YesNoCancel case only because bit 4 is clear. Flags 2 matches
        // none and shows just OK, and 6 shows Yes and No.
        if ((Flags & 5) == 5)
            kind = kRetryCancel;
        else if (Flags & 4)
            kind = kYesNo;
        else if ((Flags & 3) == 3)
            kind = kYesNoCancel;
        else if (Flags & 1)
            kind = kOKCancel;
        else
            kind = kOK;
        // Buttons are numbered 100, 101 and 102 in the order added, which the answer mapping below
        // relies on.
        const auto add = [&request](const char *caption) {
            request.Buttons.push_back({100 + static_cast<int>(request.Buttons.size()), QString::fromLatin1(caption)});
        };
        switch (kind) {
        case kRetryCancel: add("&Retry"); add("&Cancel"); break;
        case kYesNo: add("&Yes"); add("&No"); break;
        case kYesNoCancel: add("&Yes"); add("&No"); add("&Cancel"); break;
        case kOKCancel: add("&OK"); add("&Cancel"); break;
        case kOK: add("&OK"); break;
        }
        // The first button is the default unless MB_DEFBUTTON2 or MB_DEFBUTTON3 is set; DEFBUTTON2
        // wins if both are.
        request.DefaultButton = 100;
        if (Flags & MB_DEFBUTTON2)
            request.DefaultButton = 101;
        else if (Flags & MB_DEFBUTTON3)
            request.DefaultButton = 102;

        // A close without a button returns an id none of the cases name, so it falls into each
        // "else" answer.
        const int pressed = Dialogs().TaskDialog(request);
        switch (kind) {
        case kRetryCancel: return pressed == 100 ? IDRETRY : IDCANCEL;
        case kYesNo: return pressed == 100 ? IDYES : IDNO;
        case kYesNoCancel: return pressed == 100 ? IDYES : pressed == 101 ? IDNO : IDCANCEL;
        case kOKCancel: return pressed == 100 ? IDOK : IDCANCEL;
        case kOK: break;
        }
        return IDOK;
    } catch (...) {
        // the message box never fails its caller
        return IDCANCEL;
    }
}

// ---------------------------------------------------------------------------
// Input box and folder picker

bool ShowInputBox(const QString &Caption, const QString &Prompt, QString &Value, int MaxLength, bool AutoCapitalize,
                  bool AcceptEmpty, bool Password)
{
    TInputBoxRequest request;
    request.Caption = Caption;
    request.Prompt = Prompt;
    request.Value = Value;
    request.MaxLength = MaxLength;
    request.AutoCapitalize = AutoCapitalize;
    request.AcceptEmpty = AcceptEmpty;
    request.Password = Password;
    // The filter gets the key by value, lets CapitalizeKeyPress change the copy with EveryWord
    // false, and returns it. Whether a key changes therefore depends on the global switches.
    if (AutoCapitalize)
        request.KeyFilter = [](QChar key, const QString &text, int pos) {
            CapitalizeKeyPress(key, text, pos, false);
            return key;
        };
    // The caller's Value is written only when the dialog is accepted; on cancel it keeps what it
    // held.
    QString entered;
    if (!Dialogs().InputBox(request, entered))
        return false;
    Value = entered;
    return true;
}

namespace {

bool IsUNCPath(const QString &path)
{
    return path.startsWith(QLatin1String("\\\\"));
}

bool IsDrivePath(const QString &path)
{
    // Accepts any first character, so "C:\x" qualifies but "C:x" does not.
    return path.size() >= 3 && path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('\\');
}

bool IsPosixAbsolute(const QString &path)
{
    // "//server" is excluded, so it counts neither as POSIX absolute nor as UNC.
    return path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("//"));
}

QChar SeparatorOf(const QString &path)
{
    // For example, "/home/u" gives '/', while "D:\Docs", UNC paths and relative paths give '\'.
    return IsPosixAbsolute(path) ? QLatin1Char('/') : QLatin1Char('\\');
}

bool EndsWithSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

// Removes every trailing separator, so "D:\Data\\" gives "D:\Data", and "/" gives an empty string.
QString WithoutTrailingSeparator(QString path)
{
    while (EndsWithSeparator(path))
        path.chop(1);
    return path;
}

} // namespace

bool SelectFolder(QString &Folder, bool NewFolderButton, const QString &Caption)
{
    // Enters the wait state and repaints the visible windows before the picker shows.
    if (AppInstance)
        AppInstance->WaitStateOn();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->repaint();

    QString start = Folder;
    // A start folder that does not exist is replaced. POSIX paths climb to the nearest existing
    // parent, and other paths keep their first three characters, so "D:\Missing\Sub" starts at
    // "D:\". Empty and UNC starts pass unchanged.
    if (!start.isEmpty() && !QFileInfo(start).isDir() && !IsUNCPath(start)) {
        if (IsPosixAbsolute(start)) {
            // the nearest folder that exists, up to the root
            QDir dir(QDir::cleanPath(start));
            // The loop stops at the root, so the start folder is at worst "/".
            while (!dir.exists() && !dir.isRoot())
                dir.setPath(QDir::cleanPath(dir.absolutePath() + QLatin1String("/..")));
            start = dir.absolutePath();
        } else {
            start = start.left(3);
        }
    }

    TSelectFolderRequest request;
    request.Caption = Caption;
    request.StartFolder = start;
    request.NewFolderButton = NewFolderButton;
    // the picker ends the wait state when it shows
    if (AppInstance)
        AppInstance->WaitStateOff();
    QString chosen;
    if (!Dialogs().SelectFolder(request, chosen))
        return false;
    // An empty choice clears Folder but still returns true. Any other choice gains a separator of
    // its own style, so "/home/u" becomes "/home/u/" and "D:\Docs" becomes "D:\Docs\".
    if (chosen.isEmpty())
        Folder.clear();
    else
        Folder = EndsWithSeparator(chosen) ? chosen : chosen + SeparatorOf(chosen);
    return true;
}

// ---------------------------------------------------------------------------
// Paths

QString BaseFolderOfKind(unsigned char Kind, const QString &BaseFolder)
{
    // Only pkProgram uses BaseFolder, and a non-empty one wins over the program's folder. The
    // program's folder has its name case expanded and no trailing separator. Unknown kinds, or a
    // missing config, give an empty folder.
    const TOrbConfig *config = CurrentConfig();
    switch (Kind) {
    case pkProgram:
        if (!BaseFolder.isEmpty())
            return BaseFolder;
        return WithoutTrailingSeparator(ExpandLongPathName(QCoreApplication::applicationDirPath()));
    case pkAudio: return config ? config->DefaultFolderAudio() : QString();
    case pkVideo: return config ? config->DefaultFolderVideo() : QString();
    case pkImage: return config ? config->DefaultFolderImage() : QString();
    case pkFileLink: return config ? config->DefaultFolderFileLink() : QString();
    case pkAppData: return AppInstance ? AppInstance->GetAppDataFolder(true, true) : QString();
    default: return QString();
    }
}

QString MakeAbsolutePath(const QString &Path, unsigned char Kind, const QString &BaseFolder, bool Fallback)
{
    // An empty path stays empty, and an already absolute path or URL is returned unchecked.
    if (Path.isEmpty())
        return QString();
    if (IsUNCPath(Path) || IsURL(Path) || IsDrivePath(Path) || IsPosixAbsolute(Path))
        return Path;
    // The relative part always begins with a backslash before joining. "img\a.jpg" under
    // "D:\Pics\" gives "D:\Pics\img\a.jpg". With an empty base, the result is "\img\a.jpg".
    QString relative = Path;
    if (!relative.startsWith(QLatin1Char('\\')))
        relative.prepend(QLatin1Char('\\'));
    const QString baseFolder = BaseFolderOfKind(Kind, BaseFolder);
    const QString base = WithoutTrailingSeparator(baseFolder);
    // For a POSIX base, backslashes become slashes, so the same path under "/home/u/pics" gives
    // "/home/u/pics/img/a.jpg". A base of "/" strips to empty and gives "/img/a.jpg".
    if (IsPosixAbsolute(baseFolder)) // "/" itself included
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString result = base + relative;
    // When the result is not an existing file, the same path under the program folder is tried.
    // That is returned only if the file exists there; otherwise the kind's result stands. The
    // recursive call uses pkProgram, so it never falls back again.
    if (Fallback && Kind != pkProgram && !QFileInfo(result).isFile()) {
        const QString inProgram = MakeAbsolutePath(Path, pkProgram, QString(), true);
        if (QFileInfo(inProgram).isFile())
            return inProgram;
    }
    return result;
}

QString MakeRelativePath(const QString &Path, unsigned char Kind, const QString &BaseFolder)
{
    // Without a base folder, the path is returned unchanged.
    QString base = BaseFolderOfKind(Kind, BaseFolder);
    if (base.isEmpty())
        return Path;
    const bool posix = IsPosixAbsolute(base);
    if (!EndsWithSeparator(base))
        base += SeparatorOf(base);
    // A POSIX file system tells names apart by case; a Windows one does not.
    const Qt::CaseSensitivity cs = posix ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Matching against the base with its separator stops "D:\Pictures\x" from counting as inside
    // "D:\Pics".
    if (!Path.startsWith(base, cs))
        return Path;
    // Starting one character early keeps the separator. "D:\Pics\img\a.jpg" gives "\img\a.jpg",
    // and "/home/u/pics/img/a.jpg" gives the same backslash form, which MakeAbsolutePath turns
    // back.
    QString result = Path.mid(base.size() - 1);
    if (posix)
        result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return result;
}

QString ExpandLongPathName(const QString &Path)
{
    // Works from the last name backwards, recursing on the folder part so each component takes the
    // case stored on disk.
    const QFileInfo info(Path);
    const QString name = info.fileName();
    if (name.isEmpty() || Path.endsWith(QLatin1Char('/')))
        return Path;
    const qsizetype cut = Path.size() - name.size();
    const QString folderPart = Path.left(cut);
    QString folder = folderPart;
    // The folder part loses its final separator for the recursive call and gets it back
    // afterwards. For example, "/home/USER/Docs" expands "/home/USER" before checking "Docs".
    if (folder.size() > 1)
        folder = ExpandLongPathName(folder.left(folder.size() - 1)) + folder.right(1);
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // A name the file system finds as written is kept. On a case-insensitive file system this
    // succeeds for any case, so the name is returned as given.
    if (QFileInfo::exists(dir.filePath(name)))
        return folder + name;
    // the name as stored, when exactly one entry matches without regard to case
    QString stored;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            // Two entries differing only in case are ambiguous, so the name is kept as given; with
            // no match it is kept too.
            if (!stored.isEmpty())
                return folder + name;
            stored = entry;
        }
    }
    return folder + (stored.isEmpty() ? name : stored);
}

QString MakeValidFileName(const QString &Name)
{
    // Each of these nine characters becomes '_', so the length never changes: "a/b:c" gives
    // "a_b_c".
    static const QString invalid = QStringLiteral("\\/:*?<>|\"");
    QString result = Name;
    for (QChar &c : result)
        if (invalid.contains(c))
            c = QLatin1Char('_');
    return result;
}

QString MakeValidIdentifier(const QString &Name)
{
    QString result = Name;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits and '_' survive; a leading digit is kept. "1 été" gives "1
        // _t_" with its blank turned to '_', that is "1__t_".
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok)
            c = QLatin1Char('_');
    }
    return result;
}

QString DefaultTempFolder()
{
    if (AppInstance && !AppInstance->TempFolder.isEmpty())
        return AppInstance->TempFolder;
    return QDir::tempPath();
}

QString MakeTempFileName(const QString &Ext, const QString &Folder, const QString &Prefix)
{
    QString ext = Ext;
    // One leading dot is dropped, so ".txt" and "txt" behave the same.
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    QString folder = Folder.isEmpty() ? DefaultTempFolder() : Folder;
    if (!EndsWithSeparator(folder))
        folder += QDir::separator();
    const QString prefix = Prefix.isEmpty() ? QStringLiteral("VEK") : Prefix;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The 20 random bits are printed in uppercase hex without padding, so the name after the
        // prefix has one to five digits; 0x00A3F gives "A3F".
        const quint32 unique = QRandomGenerator::global()->generate() & 0xFFFFFu;
        QString path = folder + prefix + QString::number(unique, 16).toUpper();
        if (!ext.isEmpty())
            path += QLatin1Char('.') + ext;
        QFile file(path);
        // NewOnly fails when the name exists, so creating the file claims the name. The empty file
        // stays on disk for the caller.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
        // A missing folder ends the attempts at once. After 1000 failed names, the result is an
        // empty string.
        if (!QFileInfo(folder).isDir())
            break;
    }
    return QString();
}

bool IsFilePath(const QString &Text)
{
    if (Text.toLower().startsWith(QLatin1String("file:")))
        return true;
    // A text containing any quote is checked only in quoted forms: a drive letter right after the
    // quote, a quoted UNC start, or a quoted POSIX path.
    if (Text.contains(QLatin1Char('"'))) {
        if (Text.size() >= 3 && Text.at(2) == QLatin1Char(':'))
            return true;
        if (Text.size() >= 3 && Text.mid(1, 2) == QLatin1String("\\\\"))
            return true;
        return Text.size() >= 2 && Text.at(0) == QLatin1Char('"') && IsPosixAbsolute(Text.mid(1));
    }
    // Unquoted, a colon as the second character is enough, so "C:x" and "a:b" both count.
    if (Text.size() >= 2 && Text.at(1) == QLatin1Char(':'))
        return true;
    return Text.startsWith(QLatin1String("\\\\")) || IsPosixAbsolute(Text);
}

bool CopyFileOverwrite(const QString &Source, const QString &Target)
{
    namespace fs = std::filesystem;
    if (!QFileInfo(Source).isFile())
        return false;
    const QString folder = QFileInfo(Target).absolutePath();
    // The staging file lies in the target's own folder, so the final rename stays on one volume
    // and replaces any existing target.
    const QString staging = MakeTempFileName(QStringLiteral("copy"), folder, QStringLiteral(".VEK"));
    if (staging.isEmpty())
        return false;
    std::error_code ec;
    const fs::path from(Source.toStdU16String());
    const fs::path temp(staging.toStdU16String());
    // Overwriting is needed because MakeTempFileName has already created the staging file empty.
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temp, fs::path(Target.toStdU16String()), ec);
    // On any failure, the staging file is removed and the target is left as it was.
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

QString CleanURL(const QString &URL)
{
    return Trim(URL);
}

// ---------------------------------------------------------------------------
// Capitalisation

namespace {

// In CapitalizeText, each of these characters ends a word and stays attached to it.
const QString WordEndSet = QStringLiteral("\"()-./?[]~|");
// UncapitalizeSmallWord acts mid-text only when the character before the caret is one of these.
const QString SmallWordEndSet = QStringLiteral(" \"(),-./?[]");
// A small word right after a blank that follows one of these keeps its capital.
const QString NewSegmentSet = QStringLiteral("\"-./:");
// A word counts as a small word when it is an entry followed by exactly one of these characters.
const QString SmallWordFollowers = QStringLiteral(" -.()/\"[]?");

bool HasLowerCase(const QString &s)
{
    for (QChar c : s)
        if (c.isLower())
            return true;
    return false;
}

// An empty list argument means the config's DoNotCapitalize; with no config, the list is empty.
QString SmallWordsOrDefault(const QString &smallWords)
{
    if (smallWords.isEmpty() && AppInstance && AppInstance->Config())
        return AppInstance->Config()->DoNotCapitalize();
    return smallWords;
}

bool InSmallWordList(const QString &word, const QStringList &list)
{
    const QString w = Trim(word).toLower();
    for (const QString &entry : list)
        if (Trim(entry).toLower() == w)
            return true;
    return false;
}

} // namespace

void CapitalizeKeyPress(QChar &Key, const QString &Text, int Pos, bool EveryWord)
{
    // With automatic capitalisation off, keys pass unchanged.
    if (!CapitalizeAutoSwitch)
        return;
    // The first character is always capitalised, whatever the type.
    if (Pos == 0) {
        Key = Key.toUpper();
        return;
    }
    // Later keys change only when every word is capitalised.
    if (!(EveryWord || CapitalizeTypeSwitch == 2))
        return;
    if (Pos < 1 || Pos > Text.size())
        return;
    // Text "rock " with Pos 5 capitalises the key after the blank. An apostrophe counts only at
    // the start or after a blank, so in "don'" (Pos 4) the 't' stays lowercase.
    const QChar c = Text.at(Pos - 1); // the character before the caret
    if (QStringLiteral(" (/-\".").contains(c)) {
        Key = Key.toUpper();
    } else if (c == QLatin1Char('\'')) {
        if (Pos == 1 || Text.at(Pos - 2) == QLatin1Char(' '))
            Key = Key.toUpper();
    }
}

bool UncapitalizeSmallWord(QString &Text, int Pos)
{
    if (!CapitalizeAutoSwitch || CapitalizeTypeSwitch != 2)
        return false;
    const TOrbConfig *config = CurrentConfig();
    // Without an application, the built-in list "A|The" is used. With an application but no
    // config, the list is empty and nothing is lowered.
    const QString listText = AppInstance ? (config ? config->DoNotCapitalize() : QString()) : QStringLiteral("A|The");
    const QStringList list = listText.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (Pos < 1 || Pos > Text.size())
        return false;
    // At the end of the text there is no check on the character before the caret.
    if (Pos < Text.size() && !SmallWordEndSet.contains(Text.at(Pos - 1)))
        return false;
    // For "Gone With The " with Pos 14, b moves from 13 to 10, and word is "The " including the
    // typed blank. "the" matches, and Text becomes "Gone With the ".
    int b = Pos - 1; // 1-based position of the nearest blank before Pos
    while (b >= 1 && Text.at(b - 1) != QLatin1Char(' '))
        --b;
    // No blank before the caret means the first word, which is never lowered.
    if (b < 1)
        return false;
    const QString word = Text.mid(b, Pos - b); // characters B+1 .. Pos
    const QString key = Trim(word).toLower();
    if (config && config->CapitalizeIgnoreWordsUpperCase() && !HasLowerCase(word) && !InSmallWordList(word, list))
        return false;
    bool changed = false;
    for (const QString &entry : list) {
        // All-capital entries are never lowered here.
        if (IsAllUpperCase(entry) || Trim(entry).toLower() != key)
            continue;
        // The character before the blank decides: in "Part 2: The ", the ':' keeps "The".
        if (b > 1 && !NewSegmentSet.contains(Text.at(b - 2))) {
            Text = Text.left(b) + word.toLower() + Text.mid(Pos);
            changed = true;
        }
    }
    return changed;
}

QString CapitalizeText(const QString &Text, bool EveryWord, const QString &SmallWords)
{
    const TOrbConfig *config = CurrentConfig();
    const bool ignoreUpper = config && config->CapitalizeIgnoreWordsUpperCase();
    const bool lowercaseOnly = config && config->CapitalizeLowercaseOnly();
    // Text with no lowercase letter is returned whole when capitals are to be ignored.
    if (!HasLowerCase(Text) && ignoreUpper)
        return Text;
    const QStringList smallWords = SmallWordsOrDefault(SmallWords).split(QLatin1Char('|'), Qt::SkipEmptyParts);

    struct TWord {
        QString Text;
        bool Soft; // follows a blank
    };
    std::vector<TWord> words;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    bool soft = false; // the text's start is a hard boundary
    static const QString pairStarts = QStringLiteral("-.()/\"'[?]:");
    // Splits the text into pieces that each keep their closing delimiter. "gone with the wind"
    // gives "gone ", "with ", "the " and "wind"; every piece after a blank is soft and may be a
    // small word.
    for (qsizetype p = 0; p < n; ++p) {
        const QChar c = Text.at(p);
        qsizetype end = -1;
        bool nextSoft = false;
        if (p == n - 1) {
            end = p;
        } else if (c == QLatin1Char(' ')) {
            end = p;
            nextSoft = true;
        } else if (pairStarts.contains(c) && Text.at(p + 1) == QLatin1Char(' ')) {
            end = p + 1;
        } else if (c == QLatin1Char('\'') && (p == 0 || Text.at(p - 1) == QLatin1Char(' '))) {
            end = p;
        } else if (WordEndSet.contains(c)) {
            end = p;
        }
        if (end < 0)
            continue;
        words.push_back({Text.mid(start, end - start + 1), soft});
        start = end + 1;
        soft = nextSoft;
        p = end;
    }

    QString result;
    bool first = true;
    for (const TWord &w : words) {
        QString word = w.Text;
        bool capitalise = true;
        // The comparison includes the trailing delimiter; only letters matter to it.
        if (lowercaseOnly && word != word.toLower())
            capitalise = false;
        if (ignoreUpper && !HasLowerCase(word) && !InSmallWordList(word, smallWords))
            capitalise = false;
        if (capitalise) {
            bool small = false;
            bool keepAsWritten = false;
            if (w.Soft) {
                for (const QString &entry : smallWords) {
                    const bool upperEntry = IsAllUpperCase(entry);
                    const Qt::CaseSensitivity cs = upperEntry ? Qt::CaseSensitive : Qt::CaseInsensitive;
                    bool match = word.compare(entry, cs) == 0;
                    // This lets "the " or "the," match the entry "the", because soft pieces
                    // usually end in their blank.
                    if (!match && word.size() == entry.size() + 1 && SmallWordFollowers.contains(word.back()))
                        match = word.left(entry.size()).compare(entry, cs) == 0;
                    if (match) {
                        small = true;
                        // An all-capital entry such as "USA" matches only when typed that way and
                        // is kept as written.
                        keepAsWritten = upperEntry;
                        break;
                    }
                }
            }
            if (small) {
                if (!keepAsWritten)
                    word = word.toLower();
            } else if (EveryWord || CapitalizeTypeSwitch == 2 || first) {
                // "hELLO " becomes "Hello ". The first piece is never soft, so a leading small
                // word is still capitalised.
                word = word.left(1).toUpper() + word.mid(1).toLower();
            } else {
                word = word.toLower();
            }
        }
        result += word;
        first = false;
    }
    return result;
}

QString GetShortMonthName(const QString &MonthNumber)
{
    try {
        bool ok = false;
        // The month text is trimmed and must parse as 1 to 12; "13" or "x" gives an empty result.
        const int month = Trim(MonthNumber).toInt(&ok);
        if (!ok || month < 1 || month > 12)
            return QString();
        return CapitalizeText(QLocale::system().monthName(month, QLocale::ShortFormat), false);
    } catch (...) {
        return QString();
    }
}

// ---------------------------------------------------------------------------
// Screens, keyboard, fonts, links

QRect GetWorkAreaRect(const QWidget *Form)
{
    // Uses the form's screen and falls back to the primary screen. With no screen at all, an empty
    // rectangle comes back, so width and height are 0.
    const QScreen *screen = Form ? Form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

int GetWorkAreaWidth(const QWidget *Form)
{
    return GetWorkAreaRect(Form).width();
}

int GetWorkAreaHeight(const QWidget *Form)
{
    return GetWorkAreaRect(Form).height();
}

void FlushKeyboardMessages()
{
    // The null receiver removes posted key events for every object. Events not yet posted to Qt
    // are untouched.
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
    QCoreApplication::removePostedEvents(nullptr, QEvent::ShortcutOverride);
}

bool IsEscapeDown()
{
    return Application().EscapeDown();
}

void ApplyDefaultFontToForm(QWidget * /*Form*/) {}

void ApplyDefaultFontToFrame(QWidget * /*Frame*/) {}

QString GetShellLinkTarget(const QString &Path)
{
    try {
        const QFileInfo info(Path);
        if (info.isSymLink()) {
            // Only a path QFileInfo reports as a symbolic link is replaced, by the absolute target
            // it reports; anything else comes back unchanged.
            const QString target = info.symLinkTarget();
            if (!target.isEmpty())
                return target;
        }
    } catch (...) {
    }
    return Path;
}

// ---------------------------------------------------------------------------
// FormatVarArgs

namespace {

class TByteSink
{
public:
    explicit TByteSink(char *buffer) : FBuffer(buffer) {}
    // With a null buffer nothing is written and only the count grows, which lets the same pass
    // measure the output.
    void Put(char c)
    {
        if (FBuffer)
            FBuffer[FCount] = c;
        ++FCount;
    }
    // LF becomes CR LF.
    void PutText(const char *s)
    {
        for (; *s; ++s) {
            if (*s == '\n')
                Put('\r');
            Put(*s);
        }
    }
    int Count() const { return FCount; }

private:
    char *FBuffer;
    int FCount = 0;
};

} // namespace

int FormatVarArgs(char *Buffer, const char *Format, va_list Args)
{
    TByteSink out(Buffer);
    va_list args;
    // Works on a copy so the caller's va_list stays usable. TEnd calls va_end on every exit,
    // including a throw.
    va_copy(args, Args);
    struct TEnd {
        va_list &A;
        ~TEnd() { va_end(A); }
    } end{args};
    for (const char *p = Format ? Format : ""; *p; ++p) {
        // Each LF in the format becomes CR LF, so "a\nb" produces four characters.
        if (*p == '\n') {
            out.Put('\r');
            out.Put('\n');
            continue;
        }
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        // A trailing '%' leaves p on the terminator, which reaches the default branch and throws.
        ++p;
        switch (*p) {
        case '%':
            out.Put('%');
            break;
        case 'd':
        case 'i':
            // No flags, widths or length modifiers are parsed, so in "%5d" the '5' throws.
            out.PutText(std::to_string(static_cast<int32_t>(va_arg(args, int))).c_str());
            break;
        case 'u':
            out.PutText(std::to_string(static_cast<uint32_t>(va_arg(args, unsigned int))).c_str());
            break;
        case 'x': {
            char hex[9];
            // Always eight uppercase digits, zero-padded: 255 gives "000000FF".
            const uint32_t v = static_cast<uint32_t>(va_arg(args, unsigned int));
            for (int i = 7; i >= 0; --i)
                hex[7 - i] = "0123456789ABCDEF"[(v >> (4 * i)) & 0xF];
            hex[8] = '\0';
            out.PutText(hex);
            break;
        }
        case 's': {
            const char *s = va_arg(args, const char *);
            // A null string adds nothing.
            if (s)
                out.PutText(s);
            break;
        }
        case 'g':
            // The text from FloatToStr is converted to the local 8-bit encoding before copying.
            out.PutText(FloatToStr(va_arg(args, double)).toLocal8Bit().constData());
            break;
        default:
            throw Exception(QStringLiteral("Unsupported Format Specifier"));
        }
    }
    // The terminator goes after the counted characters, so a buffer needs Count()+1 bytes, which a
    // measuring pass supplies.
    if (Buffer)
        Buffer[out.Count()] = '\0';
    return out.Count();
}

QString FormatCMessage(const char *Format, va_list Args) noexcept
{
    try {
        // A va_list is consumed by reading it, so the measuring and writing passes each work on
        // their own copy.
        va_list measure;
        va_copy(measure, Args);
        int length = 0;
        try {
            length = FormatVarArgs(nullptr, Format, measure);
        } catch (...) {
            va_end(measure);
            throw;
        }
        va_end(measure);
        std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
        va_list write;
        va_copy(write, Args);
        try {
            FormatVarArgs(buffer.data(), Format, write);
        } catch (...) {
            va_end(write);
            throw;
        }
        va_end(write);
        buffer.resize(static_cast<std::size_t>(length));
        // The bytes are read as UTF-8, so %s arguments holding UTF-8 text come through unchanged.
        return QString::fromUtf8(buffer);
    } catch (const Exception &e) {
        try {
            // An unsupported specifier gives the format followed by the message, as in "%q
            // (Unsupported Format Specifier)". Any other failure gives an empty string.
            return QString::fromUtf8(Format ? Format : "") + QStringLiteral(" (") + e.Message() + QLatin1Char(')');
        } catch (...) {
            return QString();
        }
    } catch (...) {
        return QString();
    }
}

void ResizeBitmap(QImage &Bitmap, int Width, int Height, bool KeepAspectRatio, bool Enlarge)
{
    ResizeBitmapImage(Bitmap, Width, Height, KeepAspectRatio, Enlarge);
}

bool MetafileToJPEG(QByteArray &Stream, const TMetafileLimits &Limits, TMetafileFailure *Failure)
{
    TMetafileFailure ignored;
    // Failure is optional; a local stands in for it, so the code below can always assign to it.
    TMetafileFailure &failure = Failure ? *Failure : ignored;
    try {
        QImage bitmap;
        QByteArray jpeg;
        if (!DrawMetafile(Stream, bitmap, nullptr, Limits, &failure))
            return false;
        // DrawMetafile sets its own failure when it returns false. System is set before encoding,
        // so a failed encode reports it. None is set only on success, when Stream is replaced;
        // otherwise Stream keeps the metafile.
        failure = TMetafileFailure::System;
        if (!EncodePicture(bitmap, "jpeg", jpeg))
            return false;
        Stream = std::move(jpeg);
        failure = TMetafileFailure::None;
        return true;
    } catch (const std::exception &) {
        failure = TMetafileFailure::System;
        return false;
    }
}
