// Links that come from data (a memo, a catalogue page, a menu file, the
// database's web links) and what they may reach: a local document, opened
// with a viewer or the desktop's handler, or a web or mail address. They
// never start a program, a script, a desktop launcher or an installer,
// whoever follows them: the record browser's page links, the file viewer
// list and the application object's LaunchWebBrowser and SendEMail ask here
// alike.
//
// A file is judged by what it is: its name, its executable permission, its
// first bytes and the types the shared MIME database (QMimeDatabase, from
// shared-mime-info) gives its name and its content, a type counting as a
// launcher when it is or inherits from one. Without the MIME database no
// file is opened. Only regular files are read, without blocking, at most
// 16 KiB of each. A file is judged again right before it is handed on, and
// the path handed on is the one judged (links resolved).
//
// Programs receive data as one argument each, never as a command line; an
// address is handed on in its encoded form (every blank, control and
// non-ASCII character percent-encoded), so nothing in it can start another
// argument.
//
// Calls: QMimeDatabase, platform/win/RegularFile.h, the launcher of
// platform/win/ShellLaunch.h through ShellStart (core/VekCommonFiles.h).
#pragma once

#include <QString>
#include <QUrl>

// The local path a file link names: surrounding double quotes removed;
// "file:///x" names "/x", "file://server/share" a share and "file:///C:/x"
// a drive path.
QString LinkFilePath(const QString &Link);

// What makes Path a program, a script, a desktop launcher or an installer,
// in words for the user ("it is a program, script or launcher
// (application/x-desktop, by its content)"); empty for a document or folder
// (and for a path that names nothing). A symbolic link is judged by its own
// name and by its target.
QString RunnableFileKind(const QString &Path);
bool IsRunnableFile(const QString &Path);

// Why a link from data may not open Path (above), as the message the user
// gets; empty when it may be opened as a document.
QString RunnableFileRefusal(const QString &Path);

enum class TDataFileOpen {
    Opened,
    Missing,     // nothing of that name
    Refused,     // a runnable file, or neither a file nor a folder
    NoProgram,   // the program named is not there
    NotStarted,  // the program or the desktop's handler did not take it
};

// Hands a local file or folder named by data on, judged right before:
// to Program (a path, or a name found on the PATH) as its one argument -
// the resolved path, or with AsUrl its file: URL - else to the desktop's
// handler. Message says what failed, for the user.
TDataFileOpen OpenDataFile(const QString &Path, const QString &Program, bool AsUrl, QString &Message);

// The address a web or mail link from data is handed on as. A text without
// a scheme is a web address (http, ftp for "ftp." names). Only http, https
// and ftp addresses and mail addresses are handed on; a mail address may
// fill in only its recipients, subject and body (to, cc, bcc, subject, body,
// in-reply-to), never attach a file. Otherwise an empty URL, and Refusal
// says why.
QUrl WebLinkUrl(const QString &Address, QString &Refusal);

// The text a program receives for Url: its encoded form.
QString WebLinkArgument(const QUrl &Url);
