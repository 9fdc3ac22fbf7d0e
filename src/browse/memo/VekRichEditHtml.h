// The HTML form of a memo document for web pages: a style sheet of CSS
// classes and a body that refers to them by class, as the record browser
// inserts them into its pages.
//
// Style sheet: a comment line first (the page that takes the rules drops
// it), then one rule per class, its selector alone on a line and each
// declaration on a line of its own:
//   - "span.ts0": the document's default text (font, size, colour), then
//     "span.ts1", ... for every other character format the body uses;
//   - "span.ps1, .ps1", ...: every paragraph format other than the plain
//     left-aligned one. Paragraph rules carry a span selector as well, so
//     that a renaming that works on the span rules reaches them too.
//
// Body: one line per paragraph, joined with CR LF: "<p>" (or
// "<p class=psN>") + content + "</p>", an empty paragraph "<p><br></p>";
// text in "<span class=tsN>" (class values unquoted), a soft line break
// "<br>", links "<a href=...>", pictures "<img src=... width=.. height=..>";
// list items in "<ul ...>"/"<ol ...>" with one "<li>" line each; tables with
// the "<table ...>", "<tr ...>" and "<td ...>" tags on lines of their own.
// Text is always escaped (an "=" as well, so no text can read as a class
// attribute), attribute values HTML-escaped; font names keep only letters,
// digits, blanks, "-" and "_".
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

class QTextDocument;
class QTextImageFormat;

struct TRichHtmlEvents {
    // A picture of the document is written: returns its location for the
    // "src" attribute; an empty location leaves the picture out.
    std::function<QString(const QTextImageFormat &picture)> SavePicture;
    // A link is written: returns further attributes for its tag (with a
    // leading blank), or nothing.
    std::function<QString(const QString &target)> WriteHyperlink;
};

struct TRichHtml {
    QString StyleSheet;
    QString Body;
};

// The document's default text takes DefaultFont and DefaultColor.
TRichHtml SaveRichHtml(const QTextDocument &document, const QFont &defaultFont, const QColor &defaultColor,
                       const TRichHtmlEvents &events);
