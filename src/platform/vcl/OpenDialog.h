// The open-file dialog component of a form: Execute shows it through the
// dialog service with the settings it holds. Nothing of it is kept between
// runs: it reads and writes no settings.
//
// It opens in InitialDir when one is set, else in the user's home folder
// (the dialog itself never falls back to the working folder: see
// QtDialogService), and offers its Filter as it stands.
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

// Where a picker starts by default, with a trailing separator: the user's
// Documents folder (the XDG documents folder) when it exists, else the home
// folder.
QString PickerDocumentsFolder();
