// Start-tag helpers of the HTML parser and the record browser: splitting a
// tag into its name and attribute lines, building it back, and telling a
// web or mail address.
#pragma once

#include <QString>
#include <QStringList>

// Splits a start tag ("<img src="a b.jpg" alt='x'>") into TagName ("img")
// and one line per attribute in Params ("src=a b.jpg", "alt=x"); quotes
// are dropped, blanks inside quotes kept. Params is cleared first.
void ParseTagParams(const QString &Tag, QStringList &Params, QString &TagName);
// "<" + TagName + one " name="value"" per line (single quotes when the
// value holds a double quote; a line without "=" as it is) + ">".
QString BuildTag(const QString &TagName, const QStringList &Params);
// S starts with "http://", "ftp://", "mailto:", "ftp." or "www." (any
// case) and ends with a letter, digit, "_", "-" or "/".
bool IsLinkURL(const QString &S);
