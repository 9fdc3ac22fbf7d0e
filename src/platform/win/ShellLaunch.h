// Starting documents, addresses and programs: the one seam through which
// the program hands anything to the desktop. Programs get an argument
// vector (no shell, no quoting rules); documents and addresses go to the
// desktop's handler. Tests install a recorder so nothing is launched.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

class TShellLauncher
{
public:
    virtual ~TShellLauncher() = default;
    // Opens a document or address with the desktop's handler
    // (QDesktopServices::openUrl). False when none took it.
    virtual bool OpenUrl(const QUrl &url);
    // Starts Program with Args, detached (QProcess::startDetached).
    virtual bool StartProgram(const QString &program, const QStringList &args, const QString &workDir = QString());
};

// The launcher in force, and its replacement (nullptr: the real one).
TShellLauncher &ShellLauncher();
void SetShellLauncher(TShellLauncher *launcher);

// Records every request and launches nothing (tests).
class TShellLaunchRecorder : public TShellLauncher
{
public:
    struct Call {
        QString Program;   // empty for OpenUrl
        QStringList Args;  // the URL text for OpenUrl
    };
    QVector<Call> Calls;
    bool Result = true;

    bool OpenUrl(const QUrl &url) override
    {
        Calls.append({QString(), {url.toString()}});
        return Result;
    }
    bool StartProgram(const QString &program, const QStringList &args, const QString & = QString()) override
    {
        Calls.append({program, args});
        return Result;
    }
};

class ScopedShellLauncher
{
public:
    explicit ScopedShellLauncher(TShellLauncher *launcher) { SetShellLauncher(launcher); }
    ~ScopedShellLauncher() { SetShellLauncher(nullptr); }
    ScopedShellLauncher(const ScopedShellLauncher &) = delete;
    ScopedShellLauncher &operator=(const ScopedShellLauncher &) = delete;
};
