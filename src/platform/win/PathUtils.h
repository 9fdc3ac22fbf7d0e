// Path pieces as the platform's file-name routines cut them. Paths are
// built with "/"; every search for the last delimiter accepts both "/" and
// "\" so paths written by Windows programs (stored in databases and
// settings) are cut the same way. A drive ("C:") counts only at the start
// of a path; a colon anywhere else is an ordinary character.
#pragma once

#include <QString>

// "/" or "\".
bool IsPathDelimiter(QChar c);
// Path begins with a drive letter and a colon ("C:", "c:\x").
bool HasDriveLetter(const QString &path);
// The drive part: "C:" for a drive path, "\\server\share" for a UNC path,
// otherwise empty.
QString ExtractFileDrive(const QString &path);
// Everything up to and including the last delimiter (or the drive's colon).
QString ExtractFilePath(const QString &path);
// Everything after the last delimiter (or the drive's colon).
QString ExtractFileName(const QString &path);
// The extension of the file-name part with its dot; empty without one.
QString ExtractFileExt(const QString &path);
// Path with a "/" appended unless it already ends with a delimiter.
QString IncludeTrailingPathDelimiter(const QString &path);
// Path without one trailing delimiter.
QString ExcludeTrailingPathDelimiter(const QString &path);
