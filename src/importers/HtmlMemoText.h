// Plain text of an HTML memo, for the Movie Collector importer: markup
// dropped, block elements and <br> turned into line breaks, lines wrapped
// at a given width. Runs on libxml2's forgiving HTML parser (no network,
// no error output); needs no window or widget.
#pragma once

#include <QString>

// Layout of the result:
//   - runs of white space in ordinary text become one blank; <pre> keeps
//     its text as written;
//   - <br> ends a line; the start and end of a block element (p, div, li,
//     tr, headings, blockquote, pre, tables, lists, hr, ...) end the line
//     unless it is already ended, so consecutive blocks give no empty lines;
//     two <br> in a row give an empty line;
//   - table cells of one row are separated by a tab;
//   - script, style, head and similar elements give no text;
//   - lines longer than lineWidth characters are broken at the last blank
//     that keeps them within it (a single longer word stays whole); a
//     lineWidth of 0 wraps nothing;
//   - blanks at line ends and empty lines at the start and end are
//     dropped; lines are joined with CR LF.
// Every character of the text is kept (the result is Unicode).
QString HtmlMemoToText(const QString &html, int lineWidth = 80);
