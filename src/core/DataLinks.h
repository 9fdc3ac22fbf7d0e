// Local files named by links that come from data (a memo, a catalogue page,
// a menu file, the database's web links). Such a link may open a document
// with the desktop's handler; it never starts a program, a script or a
// desktop launcher, whoever follows it: the record browser's page links
// and the application object's LaunchWebBrowser ask here alike.
#pragma once

#include <QString>

// The local path a file link names: surrounding double quotes removed;
// "file:///x" names "/x", "file://server/share" a share and "file:///C:/x"
// a drive path.
QString LinkFilePath(const QString &Link);

// A program, a script or a desktop launcher, by its name (extension), its
// executable permission or its first bytes (ELF, "#!", a DOS/Windows
// program); a symbolic link is judged by its target as well.
bool IsRunnableFile(const QString &Path);

// Why a link from data may not open Path (a runnable file, above), as the
// message the user gets; empty when it may be opened as a document.
QString RunnableFileRefusal(const QString &Path);
