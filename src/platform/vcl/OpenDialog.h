// The open-file dialog component of a form: its settings stay between
// runs, Execute shows it through the dialog service.
//
// Every file picker of the program runs through Execute, which decides
// where it opens and what it offers:
//   - it opens in InitialDir when one is set; else in the folder of the
//     last file of its Kind that the user picked (kept in the user's
//     settings); else in the user's home folder (the dialog itself never
//     falls back to the working folder: see QtDialogService);
//   - it offers "All files (*)" after the format's own filter, unless the
//     filter already has a pattern for every file.
#pragma once

#include <QString>

class TOpenDialog
{
public:
    QString DefaultExt;
    QString Filter; // "Description|*.ext"
    QString Title;
    QString InitialDir;
    QString FileName;
    int FilterIndex = 1; // 1-based; the filter chosen when the dialog closed
    // The kind of file picked ("Marquelle database", ...): pickers of one
    // kind open where the last of them picked a file. Empty: the filter.
    QString Kind;

    // True when a file was chosen; FileName (and FilterIndex) then hold it.
    bool Execute();
};

// The save-file dialog component: the same settings; a file that exists is
// replaced only after the user confirmed it.
class TSaveDialog : public TOpenDialog
{
public:
    bool Execute();
};

// The filter with "All files|*" after it, unless one of its patterns
// already takes every file ("*" or "*.*").
QString WithAllFilesFilter(const QString &filter);
// Where a picker of that kind opens when no initial folder is set (with a
// trailing separator): the folder of the last file of the
// kind picked, when it still exists; else the home folder.
QString PickerStartFolder(const QString &kind);
// Keeps the folder of a picked file as the place of its kind.
void RememberPickedFile(const QString &kind, const QString &fileName);
