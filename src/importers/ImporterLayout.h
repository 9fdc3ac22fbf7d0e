// The table of the eight importer dialogs: for each its number, class and
// unit names, caption, progress label, client size, numbered steps, path
// edits, picker settings, help and extra check box; and the sizes every
// dialog shares. The form built from a row is TImporterDialog's
// (ImporterFrame.h; built in ImporterLayout.cpp).
//
// May call: nothing but Qt's strings (raises the platform's Exception for
// an unknown number).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Where a file browse starts when its edit is empty.
enum class TEmptyBrowseFolder {
    Documents,       // the user's Documents folder
    AllMyBooksData,  // <common application data>/AllMyBooks when it exists, else Documents
};

struct TImporterPathEdit {
    QString Name;       // object name of the edit: "txtXML", "txtDB", ...
    QString LabelName;  // object name of its caption label
    QString Label;      // caption label text
    bool Folder = false;  // browses with the folder picker (dlgFolder)
};

struct TImporterLayout {
    int Number = 0;           // the importer number of the main window's dispatch
    QString ClassName;        // "TfrmMovieCollector"
    QString UnitName;         // "F_MovieCollector"
    QString Caption;          // "Movie Collector v7"
    QString ProgressLabel;    // "Movie Collector v7 ("
    int ClientWidth = 417;
    int ClientHeight = 0;
    QStringList Steps;        // the numbered step labels
    std::vector<TImporterPathEdit> Paths;  // in tab order
    QString DefaultExt;       // dlgOpen
    QString Filter;
    QString OpenTitle;
    int HelpCommand = 0;      // 0: Application.HelpContext(HelpData); 1: help command "context" with HelpData
    int HelpData = 0;
    bool HelpBeforeCancel = false;  // tab order Start, Help, Cancel (DVD Profiler v3)
    TEmptyBrowseFolder EmptyBrowseFolder = TEmptyBrowseFolder::Documents;
    QString CheckBoxName;     // an extra check box under the last edit ("" for none)
    QString CheckBoxText;
};

// Sizes shared by every dialog.
constexpr int ImporterPathEditWidth = 402;
constexpr int ImporterBrowseButtonWidth = 15;
constexpr int ImporterRuleWidth = 401;
constexpr int ImporterButtonWidth = 75;
constexpr int ImporterButtonHeight = 25;

// The eight dialogs, in the order of their numbers (1 to 8).
const std::vector<TImporterLayout> &ImporterLayouts();
// The row of an importer number; raises Exception for an unknown number.
const TImporterLayout &ImporterLayout(int number);
