// Text and field procedures of VekCommonBase: splitting delimited records,
// searching, replacing and measuring text, decoding HTML and URL text,
// month names and loosely formatted numbers. Plain procedures without
// state; every one returns a new string and leaves its arguments alone
// unless it says it works in place.
//
// Positions are 1-based and count UTF-16 code units. A position or count
// outside the text is clipped to it, so nothing here fails on a short text.
//
// Two case-folding rules are kept apart:
//  - ASCII (A-Z become a-z, nothing else): month names, HTML names;
//  - the user's locale (LocaleLowerCase/LocaleUpperCase): list lookups,
//    text search and replace.
#pragma once

#include "platform/ole/Variant.h"

#include <QString>

class QFont;

// --- Trimming: characters <= U+0020 are stripped (not Unicode white space).
QString Trim(const QString &s);
QString TrimLeft(const QString &s);
QString TrimRight(const QString &s);
// Trim(s) without the double quotes around it, when it has them (a file
// name as a command line or a link quotes it).
QString Unquoted(const QString &s);

// --- Case folding.
// A-Z to a-z only.
QString AsciiLowerCase(const QString &s);
// The user's locale rules. The result always has the length of s (a
// mapping that would change the length falls back to the per-character
// mapping), so positions found in the folded text hold in s.
QString LocaleLowerCase(const QString &s);
QString LocaleUpperCase(const QString &s);

// --- Small procedures.
QString LeftChars(const QString &s, int n);
QString RightChars(const QString &s, int n);
QString CopyFrom(const QString &s, int pos);
QString ReplaceAt(const QString &s, int pos, int len, const QString &newText);
QString RepeatString(int count, const QString &s);
QString RemoveTrailingCRLF(const QString &s);
// In place: characters 0-8, 11, 12 and 14-31 become blanks; True when
// anything changed.
bool ControlCharsToBlanks(QString &s);
// Every double quote doubled (Jet SQL string literals).
QString DoubleQuotes(const QString &s);
// 1-based position of subStr in s, 0 when absent or subStr is empty.
int PosText(const QString &subStr, const QString &s, bool ignoreCase);
// Non-overlapping occurrences counted from the left; 0 for an empty subStr.
int CountOccurrences(const QString &subStr, const QString &s);
QString TextBetween(const QString &s, const QString &startMarker, const QString &endMarker,
                    bool caseSensitive);
QString ReplaceString(const QString &s, const QString &oldText, const QString &newText,
                      bool ignoreCase);

bool IsAllLetters(const QString &s);
bool IsAllLowerCase(const QString &s);
bool IsAllUpperCase(const QString &s);
bool IsAllDigits(const QString &s);
bool IsURL(const QString &s);

// Empty for Null and Empty (and for values with no text form, such as byte
// arrays); otherwise the value as text less one trailing U+0000.
QString VariantToString(const Variant &v);
Variant IfThenVar(bool cond, const Variant &a, const Variant &b);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; raises Exception
// "CreateGUID failed." when no GUID can be made.
QString CreateGUIDString();

// Size in pixels of s drawn in font (the application's default font when
// font is null); line breaks honoured, "&" is an ordinary character.
// GetTextHeight measures "jt" for an empty s. 0 on any failure.
int GetTextHeight(const QFont *font, const QString &s);
int GetTextWidth(const QFont *font, const QString &s);

// --- Fields, HTML, URLs, months, numbers.
// Field n (1-based) of a record delimited by delim; double quotes protect
// delimiters unless ignoreQuotes; restOfLine gives field n and everything
// after it. Empty when n is out of range or delim is empty.
QString GetDelimitedField(const QString &s, int n, const QString &delim,
                          bool ignoreQuotes = false, bool restOfLine = false);
// Every field of such a record, in one pass: field n of the list is
// GetDelimitedField(s, n, delim, ignoreQuotes). Empty when delim is empty.
QStringList DelimitedFields(const QString &s, const QString &delim, bool ignoreQuotes = false);
// Numeric character references ("&#39;", "&#x27;", "&39;"), then the named
// ones of the HTML text routine.
QString DecodeCharRefs(const QString &s);
// HTML-escaped text to plain text (character references, dashes, quotes).
QString HTMLToPlainText(const QString &s);
// A URL-encoded text decoded; a literal "+", "&" and stray "%" are kept.
QString DecodeURL(const QString &s);
// "01".."12" for a month name (English, German, French, Spanish, Italian)
// at the start of s, else empty.
QString MonthNameToNumber(const QString &s);
// Digits and the decimal separator of s read as a number (never negative);
// 0 when nothing readable remains.
double ParseFloat(const QString &s, const QString &decimalSeparator);
