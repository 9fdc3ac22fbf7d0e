// Small field rules that more than one importer applies to source texts.
#pragma once

#include <QString>

// A flag text counts as set when it reads "true" in any letter case (with
// blanks around it ignored): DVD Profiler 3.5 and later write "true", the
// older versions "True".
bool IsTrueFlag(const QString &text);

// The longest head of text whose UTF-8 form fits in maxBytes bytes, never
// ending inside a character (nor between the halves of a surrogate pair).
// Plain ASCII text keeps maxBytes characters.
QString Utf8Head(const QString &text, int maxBytes);

// The path of a file a source names inside the folder it belongs to: folder
// (which ends in a delimiter, or is empty for the current folder) and name
// joined, "\" read as "/", "." and ".." resolved; empty when the result
// lies outside folder (a name that climbs out of it or is absolute, or a
// symbolic link, of the file or of a folder on the way, that leads out of
// it), so such a file is treated as missing.
QString PathInsideFolder(const QString &folder, const QString &name);

// A whole number in text, 0 when text is not one.
int WholeNumberOrZero(const QString &text);

// A running time given in whole minutes (WholeNumberOrZero of the text) in
// seconds: times 60, and 0 when the seconds do not fit a 32-bit whole
// number. Every importer turns minutes into seconds here.
int MinutesToSeconds(const QString &minutes);
