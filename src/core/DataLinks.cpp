#include "core/DataLinks.h"

#include "core/VekCommonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Extensions of programs, scripts, launchers and installers.
bool HasProgramExtension(const QString &Path)
{
    static const QStringList extensions = {
        QStringLiteral("desktop"), QStringLiteral("exe"),     QStringLiteral("com"),   QStringLiteral("bat"),
        QStringLiteral("cmd"),     QStringLiteral("msi"),     QStringLiteral("scr"),   QStringLiteral("pif"),
        QStringLiteral("lnk"),     QStringLiteral("vbs"),     QStringLiteral("vbe"),   QStringLiteral("js"),
        QStringLiteral("jse"),     QStringLiteral("wsf"),     QStringLiteral("wsh"),   QStringLiteral("ps1"),
        QStringLiteral("hta"),     QStringLiteral("jar"),     QStringLiteral("sh"),    QStringLiteral("bash"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),     QStringLiteral("zsh"),   QStringLiteral("fish"),
        QStringLiteral("py"),      QStringLiteral("pyw"),     QStringLiteral("pl"),    QStringLiteral("rb"),
        QStringLiteral("php"),     QStringLiteral("tcl"),     QStringLiteral("lua"),   QStringLiteral("command"),
        QStringLiteral("run"),     QStringLiteral("bin"),     QStringLiteral("appimage"), QStringLiteral("deb"),
        QStringLiteral("rpm"),     QStringLiteral("flatpakref"), QStringLiteral("snap"), QStringLiteral("so"),
    };
    return extensions.contains(QFileInfo(Path).suffix().toLower());
}

// The first bytes of a program or script: ELF, a "#!" line, a DOS/Windows
// program.
bool HasProgramSignature(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.startsWith("\x7f" "ELF") || head.startsWith("#!") || head.startsWith("MZ");
}

} // namespace

QString LinkFilePath(const QString &Link)
{
    QString path = Trim(Link);
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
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

bool IsRunnableFile(const QString &Path)
{
    const QFileInfo info(Path);
    if (HasProgramExtension(info.fileName()))
        return true;
    // A link may hide the program behind a harmless name.
    const QFileInfo target(info.canonicalFilePath().isEmpty() ? Path : info.canonicalFilePath());
    if (HasProgramExtension(target.fileName()))
        return true;
    if (target.isFile() && target.isExecutable())
        return true;
    return target.isFile() && HasProgramSignature(target.filePath());
}

QString RunnableFileRefusal(const QString &Path)
{
    if (!IsRunnableFile(Path))
        return QString();
    return QStringLiteral("\"%1\" is a program, script or launcher; links may not start programs.\n"
                          "Open it yourself if you trust it.")
        .arg(QDir::toNativeSeparators(Path));
}
