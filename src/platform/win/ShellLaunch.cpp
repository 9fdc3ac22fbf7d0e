#include "platform/win/ShellLaunch.h"

#include <QDesktopServices>
#include <QProcess>

bool TShellLauncher::OpenUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool TShellLauncher::StartProgram(const QString &program, const QStringList &args, const QString &workDir)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, args, workDir);
}

namespace {
TShellLauncher *&Installed()
{
    static TShellLauncher *launcher = nullptr;
    return launcher;
}
} // namespace

TShellLauncher &ShellLauncher()
{
    static TShellLauncher real;
    return Installed() ? *Installed() : real;
}

void SetShellLauncher(TShellLauncher *launcher) { Installed() = launcher; }
