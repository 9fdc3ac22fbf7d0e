// The memo converter of the record browser: a memo as stored in a memo
// field becomes an HTML fragment for a page, with its style sheet and its
// pictures written to temporary files (the page inserts the style sheets,
// whose first line it drops, and deletes the files with the page).
//
// Every conversion numbers its CSS classes ("vek" + Counter + "_" + the
// class), so several memos share one page without their styles meeting.
// Links survive only when the page may follow them: web (http, https) and
// mail (mailto) addresses, addresses that begin with "www." and template
// links (targets naming a ".xsl" template, no scheme, not a file path);
// every other link (commands, players, files, other schemes) is written as
// plain text. Template links open in a new browser pane (target "_blank"),
// or become plain text as well with RemoveTemplateLinks.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QTextImageFormat;
class TVekRichEdit;

class TMemoConverter
{
public:
    TMemoConverter();
    ~TMemoConverter();
    TMemoConverter(const TMemoConverter &) = delete;
    TMemoConverter &operator=(const TMemoConverter &) = delete;

    QStringList CSSFiles;   // style sheets written since the last Reset
    QStringList ImageFiles; // pictures written since the last Reset
    bool RemoveTemplateLinks = false;
    int32_t Counter = 0;    // conversions so far

    // The hidden editor that reads the memos, made on first use.
    TVekRichEdit *Editor();
    bool HasEditor() const { return FEditor != nullptr; }

    // Empties CSSFiles and ImageFiles (the files stay) and clears
    // RemoveTemplateLinks.
    void Reset();
    // The HTML fragment of the memo in Stream; empty for an empty stream
    // (the editor is not even made), for a memo without content (a memo in
    // the original editor's own format reads as one: the caller shows the
    // memo's plain-text field instead) and on any failure. Never raises.
    QString ConvertToHTML(const QByteArray &Stream);

    // The editor's events during a conversion: a picture is written to a
    // temporary file (its location in the page), a link to a template gets
    // a new pane.
    QString SavePicture(const QTextImageFormat &Picture);
    QString WriteHyperlink(const QString &Target);

private:
    std::unique_ptr<TVekRichEdit> FEditor;
};

// Whether a page may keep a link of a memo (see above).
bool IsSafeMemoLink(const QString &Target);
