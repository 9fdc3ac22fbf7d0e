// What the record browser does with the links and forms of a page it
// shows, apart from the browser itself: which rule a clicked link follows,
// how a submitted form becomes a template link, and how local files and
// template sources are handed to the desktop.
//
// A link is read as the page wrote it when it looks like a web or mail
// address, and URL-decoded otherwise. Rules, first match wins (prefixes
// compared without regard to case):
//   "#..."                   an anchor of the page (left to the viewer)
//   "cmd:" text              the database object's RunCommand
//   "gohome", "back", "refresh"
//   "play:" id, "playall:" a "," b, "play_enqueue:" id,
//   "playall_enqueue:" a "," b, "playplaylist:" id ["," ...],
//   "playplaylist_enqueue:" id, "playfilter:" text,
//   "playfilter_enqueue:" text, "playvideo:" id
//   a local file ("file:", a drive letter, UNC or absolute path)
//   "mailto:" address
//   anything holding ".xsl"  a template link
//   a web address            the web browser (http, https, ftp or "www." /
//                            "ftp." addresses only; an address without a
//                            scheme goes out as http)
//   anything else            a template link
#pragma once

#include <QString>
#include <QStringList>

enum TExplorerLinkKind {
    elkAnchor,
    elkCommand,
    elkGoHome,
    elkBack,
    elkRefresh,
    elkPlay,
    elkPlayAll,
    elkPlayEnqueue,
    elkPlayAllEnqueue,
    elkPlayPlaylist,
    elkPlayPlaylistEnqueue,
    elkPlayFilter,
    elkPlayFilterEnqueue,
    elkPlayVideo,
    elkLocalFile,
    elkMail,
    elkTemplate,
    elkWeb,
};

struct TExplorerLink {
    TExplorerLinkKind Kind = elkTemplate;
    // The link after decoding (what template links and the web browser get).
    QString Link;
    // The rule's argument: the command, filter, file path, mail address or
    // web address.
    QString Text;
    // Record IDs of the play rules (-1 when not a number).
    int ID1 = -1;
    int ID2 = -1;
};

TExplorerLink ClassifyExplorerLink(const QString &SRC);

// A record ID of a link: the user's thousands separators removed; -1 when
// the text is not a whole number.
int ExplorerLinkID(const QString &Text);

// The template link a submitted form stands for. Action is the form's
// action ("list.xsl" or "list.xsl@extra"); Fields its "name=value" lines in
// page order. Buttons ("btn..." names) are skipped; a plain field becomes a
// condition (its name may end in an operator: "title==" sends "title===x",
// which becomes "title==x"; a "@" the user typed is written twice so that
// it cannot start another item); a field whose name holds "_" adds its
// value as it is; a field whose name starts with "_" sets the condition's
// field and operator and the link's template, filter and extra items.
QString FoldFormIntoLink(const QString &Action, const QStringList &Fields);

// Local files named by pages. A file that is a program, a script or a
// desktop launcher is refused (core/DataLinks.h decides, for every link
// from data); a document is opened with the viewer the file viewer list
// names for its extension, else with the desktop's opener, always as an
// argument vector. Raises Exception with a message naming the file.
void OpenExplorerFile(const QString &Path);

// Opens a template source for editing: the settings' XSLEditor when set,
// else $VISUAL, else $EDITOR (each split into program and arguments, no
// shell), else the desktop's opener. Empty on success, otherwise what
// failed.
QString OpenTemplateSource(const QString &TemplateFile);
