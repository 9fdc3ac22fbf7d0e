#include "core/DataLinks.h"

#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/win/RegularFile.h"
#include "platform/win/ShellLaunch.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// How much of a file its content is judged by (the MIME database's magic
// rules and the desktop's own sniffing look no further in practice).
constexpr qint64 kHeadBytes = 16 * 1024;
// How much of a link a message shows.
constexpr qsizetype kShownLinkChars = 200;

// Extensions of programs, scripts, launchers and installers, whether or
// not the MIME database knows them.
bool HasProgramExtension(const QString &Path)
{
    static const QStringList extensions = {
        QStringLiteral("desktop"), QStringLiteral("exe"),     QStringLiteral("com"),   QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("msi"),     QStringLiteral("scr"),   QStringLiteral("pif"),
        QStringLiteral("lnk"),     QStringLiteral("vbs"),     QStringLiteral("vbe"),   QStringLiteral("js"),
        QStringLiteral("jse"),     QStringLiteral("wsf"),     QStringLiteral("wsh"),   QStringLiteral("ps1"),
        QStringLiteral("hta"),     QStringLiteral("jar"),     QStringLiteral("sh"),    QStringLiteral("bash"),
        QStringLiteral("csh"),     QStringLiteral("tcsh"),    QStringLiteral("ksh"),   QStringLiteral("zsh"),
        QStringLiteral("fish"),    QStringLiteral("py"),      QStringLiteral("pyw"),   QStringLiteral("pl"),
        QStringLiteral("rb"),      QStringLiteral("php"),     QStringLiteral("tcl"),   QStringLiteral("lua"),
        QStringLiteral("command"), QStringLiteral("run"),     QStringLiteral("bin"),   QStringLiteral("appimage"),
        QStringLiteral("deb"),     QStringLiteral("rpm"),     QStringLiteral("flatpakref"), QStringLiteral("snap"),
        QStringLiteral("so"),
    };
    return extensions.contains(QFileInfo(Path).suffix().toLower());
}

// The first bytes of a program or script: ELF, a "#!" line, a DOS/Windows
// program.
bool HasProgramSignature(const QByteArray &Head)
{
    return Head.startsWith("\x7f" "ELF") || Head.startsWith("#!") || Head.startsWith("MZ");
}

// MIME types that run something when the desktop opens them: programs and
// libraries, scripts, desktop entries and shortcuts, archives that start a
// program (Java, browser and office extensions, AppImages) and installers.
// A type that inherits from one of them counts too (every script type
// inherits from application/x-executable, a theme from a desktop entry, an
// Android package from a Java archive).
const char *const kLauncherTypes[] = {
    // programs and libraries
    "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
    "application/x-ms-dos-executable", "application/x-msdownload", "application/vnd.microsoft.portable-executable",
    "application/x-ms-ne-executable", "application/x-dosexec", "application/x-java", "application/x-python-bytecode",
    // scripts
    "application/x-shellscript", "application/x-csh", "application/x-perl", "text/x-python", "text/x-python3",
    "application/x-ruby", "text/x-lua", "application/x-awk", "application/ecmascript", "application/javascript",
    "text/javascript", "application/x-php", "text/tcl", "text/x-tcl", "text/vbscript", "text/vbscript.encode",
    "application/x-powershell", "application/x-bat", "application/x-msdos-program", "application/x-shar",
    "text/x-ms-regedit",
    // desktop entries and shortcuts
    "application/x-desktop", "application/x-mswinurl", "application/x-ms-shortcut", "application/x-java-jnlp-file",
    // archives that start a program
    "application/x-java-archive", "application/x-xpinstall", "application/vnd.openofficeorg.extension",
    "application/vnd.appimage", "application/x-iso9660-appimage",
    // installers
    "application/x-msi", "application/vnd.debian.binary-package", "application/x-deb", "application/x-rpm",
    "application/x-source-rpm", "application/vnd.flatpak", "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo", "application/vnd.snap", "application/x-apple-diskimage",
};

const QMimeDatabase &MimeDatabase()
{
    static const QMimeDatabase db;
    return db;
}

// The launcher types by their own names and by the database's names for
// them (an alias listed above is known by its canonical name).
const QSet<QString> &LauncherTypes()
{
    static const QSet<QString> types = [] {
        QSet<QString> set;
        for (const char *name : kLauncherTypes) {
            set.insert(QLatin1String(name));
            const QMimeType type = MimeDatabase().mimeTypeForName(QLatin1String(name));
            if (type.isValid())
                set.insert(type.name());
        }
        return set;
    }();
    return types;
}

bool IsLauncherType(const QMimeType &Type)
{
    if (!Type.isValid())
        return false;
    if (LauncherTypes().contains(Type.name()))
        return true;
    const QStringList ancestors = Type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString &ancestor) { return LauncherTypes().contains(ancestor); });
}

// Whether the MIME database is there at all (Qt has none of its own here).
bool MimeDatabaseKnown()
{
    static const bool known = MimeDatabase().mimeTypeForName(QStringLiteral("application/x-executable")).isValid();
    return known;
}

QString LauncherPhrase(const QString &How)
{
    return QStringLiteral("it is a program, script or launcher (%1)").arg(How);
}

// The verdict on a file's name alone.
QString NameVerdict(const QString &FileName)
{
    if (HasProgramExtension(FileName))
        return LauncherPhrase(QStringLiteral("by its name"));
    for (const QMimeType &type : MimeDatabase().mimeTypesForFileName(FileName)) {
        if (IsLauncherType(type))
            return LauncherPhrase(type.name() + QStringLiteral(", by its name"));
    }
    return QString();
}

// A name the MIME database gives a type of zip archive (".zip", ".odt",
// ".docx", ".epub" ...).
bool NameSaysZip(const QString &FileName)
{
    const QList<QMimeType> types = MimeDatabase().mimeTypesForFileName(FileName);
    return std::any_of(types.begin(), types.end(),
                       [](const QMimeType &type) { return type.inherits(QStringLiteral("application/zip")); });
}

// The verdict on a file named LinkName (as the link gave it) that resolves
// to Target.
QString Verdict(const QString &LinkName, const QString &Target)
{
    const QFileInfo target(Target);
    for (const QString &name : {LinkName, target.fileName()}) {
        const QString verdict = NameVerdict(name);
        if (!verdict.isEmpty())
            return verdict;
    }
    // Folders and what is not there have no content to run.
    if (!target.isFile())
        return QString();
    if (target.isExecutable())
        return LauncherPhrase(QStringLiteral("by its executable permission"));
    if (!MimeDatabaseKnown())
        return QStringLiteral("what it is cannot be told without the shared MIME database "
                              "(install the package shared-mime-info)");
    QByteArray head;
    QString reason;
    if (ReadRegularFileHead(Target, kHeadBytes, head, reason) != TRegularRead::Ok)
        return QStringLiteral("it could not be read to tell what it is (%1)").arg(reason);
    if (HasProgramSignature(head))
        return LauncherPhrase(QStringLiteral("by its first bytes"));
    const QMimeType content = MimeDatabase().mimeTypeForData(head);
    if (IsLauncherType(content))
        return LauncherPhrase(content.name() + QStringLiteral(", by its content"));
    // A Java program is a zip archive: one whose name does not say which
    // kind of archive it is may be opened as a program.
    if (content.inherits(QStringLiteral("application/zip")) && !NameSaysZip(target.fileName()))
        return QStringLiteral("it is a zip archive whose name does not say what it holds");
    return QString();
}

QString Shown(const QString &Link)
{
    return Link.size() > kShownLinkChars ? Link.left(kShownLinkChars) + QStringLiteral("...") : Link;
}

bool IsWebScheme(const QString &Scheme)
{
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https") || Scheme == QLatin1String("ftp");
}

// The fields of a mail address's query ("subject=x&body=y"); ";" separates
// them too, as some mail programs read it.
QStringList MailFieldNames(const QString &Query)
{
    static const QRegularExpression separators(QStringLiteral("[&;]"));
    QStringList names;
    for (const QString &field : Query.split(separators, Qt::SkipEmptyParts))
        names << QUrl::fromPercentEncoding(field.section(QLatin1Char('='), 0, 0).toUtf8()).toLower();
    return names;
}

// The first field of a mail address that is not among the fields a link
// may fill in; empty when there is none. Mail programs that read the
// address as text find fields outside its query too: after a "?", "&" or
// ";" of the recipients (written or only revealed by decoding) and in a
// fragment, which a mail address does not have; there a part that names a
// value ("attach=...") is a field as well.
QString ForbiddenMailField(const QUrl &Url)
{
    static const QStringList allowed = {QStringLiteral("to"),      QStringLiteral("cc"),
                                        QStringLiteral("bcc"),     QStringLiteral("subject"),
                                        QStringLiteral("body"),    QStringLiteral("in-reply-to")};
    static const QRegularExpression separator(QStringLiteral("[?&;]"));
    QStringList names = MailFieldNames(Url.query(QUrl::FullyEncoded));
    const QString path = Url.path(QUrl::FullyDecoded);
    QStringList hidden;
    if (const qsizetype q = path.indexOf(separator); q >= 0)
        hidden += path.mid(q + 1).split(separator, Qt::SkipEmptyParts);
    hidden += Url.fragment(QUrl::FullyEncoded).split(separator, Qt::SkipEmptyParts);
    for (const QString &part : std::as_const(hidden)) {
        if (part.contains(QLatin1Char('=')))
            names += MailFieldNames(part);
    }
    for (const QString &name : names) {
        if (!allowed.contains(name))
            return name;
    }
    return QString();
}

} // namespace

QString LinkFilePath(const QString &Link)
{
    QString path = Unquoted(Link);
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = path.mid(5);
        if (path.startsWith(QLatin1String("///")))
            path = path.mid(2);
        static const QRegularExpression drive(QStringLiteral("^/[A-Za-z]:"));
        if (drive.match(path).hasMatch())
            path = path.mid(1);
    }
    return path;
}

QString RunnableFileKind(const QString &Path)
{
    const QFileInfo info(Path);
    const QString canonical = info.canonicalFilePath();
    return Verdict(info.fileName(), canonical.isEmpty() ? Path : canonical);
}

bool IsRunnableFile(const QString &Path)
{
    return !RunnableFileKind(Path).isEmpty();
}

namespace {

QString Refusal(const QString &Path, const QString &Kind)
{
    return QStringLiteral("\"%1\" was not opened: %2; links may not start programs.\n"
                          "Open it yourself if you trust it.")
        .arg(QDir::toNativeSeparators(Path), Kind);
}

} // namespace

QString RunnableFileRefusal(const QString &Path)
{
    const QString kind = RunnableFileKind(Path);
    return kind.isEmpty() ? QString() : Refusal(Path, kind);
}

TDataFileOpen OpenDataFile(const QString &Path, const QString &Program, bool AsUrl, QString &Message)
{
    Message.clear();
    const QString shown = QDir::toNativeSeparators(Path);
    const QFileInfo info(Path);
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty()) {
        Message = QStringLiteral("The file \"%1\" could not be found.").arg(shown);
        return TDataFileOpen::Missing;
    }
    const QFileInfo target(resolved);
    if (!target.isFile() && !target.isDir()) {
        Message = QStringLiteral("\"%1\" is neither a file nor a folder; links open only documents.").arg(shown);
        return TDataFileOpen::Refused;
    }
    // Judged here, right before it is handed on, whatever was judged
    // before: the path handed on is the one judged.
    if (const QString kind = Verdict(info.fileName(), resolved); !kind.isEmpty()) {
        Message = Refusal(Path, kind);
        return TDataFileOpen::Refused;
    }
    const QUrl url = QUrl::fromLocalFile(resolved);
    if (Program.isEmpty()) {
        if (ShellLauncher().OpenUrl(url))
            return TDataFileOpen::Opened;
        Message = QStringLiteral("No program could open \"%1\".").arg(shown);
        return TDataFileOpen::NotStarted;
    }
    const QString program = FindProgram(Program);
    if (program.isEmpty()) {
        Message = QStringLiteral("The program \"%1\" for \"%2\" could not be found.").arg(Program, shown);
        return TDataFileOpen::NoProgram;
    }
    if (ShellLauncher().StartProgram(program, {AsUrl ? WebLinkArgument(url) : resolved}))
        return TDataFileOpen::Opened;
    Message = QStringLiteral("\"%1\" could not be started for \"%2\".").arg(program, shown);
    return TDataFileOpen::NotStarted;
}

QUrl WebLinkUrl(const QString &Address, QString &Refusal)
{
    Refusal.clear();
    const QString text = Trim(Address);
    QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!IsWebScheme(scheme) && scheme != QLatin1String("mailto")) {
        // "www.example.org", "ftp.example.org", "localhost:8080/x".
        const QUrl guessed = QUrl::fromUserInput(text);
        if (IsWebScheme(guessed.scheme()))
            url = guessed;
    }
    const bool web = IsWebScheme(url.scheme()) && !url.host().isEmpty();
    const bool mail = url.scheme() == QLatin1String("mailto");
    if (!url.isValid() || (!web && !mail)) {
        Refusal = QStringLiteral("The link \"%1\" was not opened: links open only web addresses "
                                 "(http, https, ftp) and mail addresses (mailto).")
                      .arg(Shown(text));
        return QUrl();
    }
    if (mail) {
        if (const QString field = ForbiddenMailField(url); !field.isEmpty()) {
            Refusal = QStringLiteral("The mail link \"%1\" was not opened: a mail link may fill in only the "
                                     "recipients, the subject and the body (to, cc, bcc, subject, body, "
                                     "in-reply-to), not \"%2\"; files are never attached.")
                          .arg(Shown(text), Shown(field));
            return QUrl();
        }
    }
    return url;
}

QString WebLinkArgument(const QUrl &Url)
{
    return QString::fromLatin1(Url.toEncoded());
}
