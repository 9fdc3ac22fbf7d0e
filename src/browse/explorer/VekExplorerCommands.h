// Pieces of the record browser's commands that need no browser: the error
// page, the captions of the history drop-downs, the number of pages of a
// list and the names suggested when a page is saved.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The error page of a failure. Its title is "ERROR: " + the message's first
// line; the rest of the message (one leading line break dropped) is the
// detail, its line breaks shown as breaks; DAOError (may be empty) is the
// database engine's own description. Every text is HTML-escaped, so no
// message can add markup or a link to the page. With a black default
// background the page is drawn light on black.
QStringList ExplorerErrorPage(const QString &Message, bool BlackBackground, const QString &DAOError);
// The page's title as the history keeps it ("ERROR: " + first line).
QString ExplorerErrorTitle(const QString &Message);

// One item of a history drop-down: its caption (the page title with every
// "&" doubled) and the history index it goes to.
struct TExplorerHistoryItem {
    QString Caption;
    int Index = -1;
};
// The Back list (Forward false: the entries before Index, nearest first)
// or the Forward list (the entries after Index), at most 10 items.
std::vector<TExplorerHistoryItem> ExplorerHistoryItems(const QStringList &Titles, int Index, bool Forward);

// The pages of a list of IDCount records, RecordsPerPage to a page (taken
// up to the next whole number); a value below 1 counts as the default.
int ExplorerListPageCount(int IDCount, int RecordsPerPage);

// The file name suggested for saving a page: the title made a valid file
// name, cut to 250 characters, with Ext (".html", ".xml").
QString ExplorerSaveFileName(const QString &Title, const QString &Ext);
