// The application database object: the page layer's database object
// (TPageDatabase, itself the schema layer's TSchemaDatabase) completed with
// what the record browser asks of the product: playing videos and links,
// running "cmd:" links, editing and opening records and files, and the
// record-browser windows and grouped menus. A product derives its own class,
// fills the schema, opens the tables' recordsets and implements the virtual
// operations; the object is reached through one program-wide variable
// (OrbDatabase), which the product sets with SetOrbDatabase (registering it
// with the lower layers too) and which is cleared when the object dies. The
// program itself makes none.
#pragma once

#include "browse/pages/PageDatabase.h"

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QObject;
class TSearchCriteria;
class TSortOrder;
class TXSLParamValues;
class TfrmExplorer;

class TOrbDatabase : public TPageDatabase
{
public:
    TOrbDatabase();
    ~TOrbDatabase() override;

    // ---- operations of the product (the defaults do nothing)

    // The record browser's "play" links.
    virtual void PlayRecord(int ID, bool Enqueue);
    virtual void PlayRange(int FirstID, int LastID, bool Enqueue);
    virtual void PlayFilter(const QString &Filter, bool Enqueue);
    virtual void PlayPlaylist(int ID, bool Enqueue);
    // A "cmd:" link of the browser; True asks the browser to refresh.
    virtual bool RunCommand(const QString &Text, QObject *Explorer);
    virtual void EditRecord(TDBTable &Table, int ID);
    virtual void OpenFile(const QString &Path, bool Flag);
    // Whether a (lower-cased) link is of the kind 0, 2, 4 or 8.
    virtual bool IsLinkOfKind(const QString &Link, int Kind);

    // ---- services

    // Folder + FileName made absolute for the folder kind (OrbConfigProcs'
    // pk* kinds); Flag falls back to the program's folder.
    static QString MakeAbsoluteFileName(unsigned char Kind, const QString &Folder, const QString &FileName,
                                        bool Flag);
    // Opens the file linked to a video (table "VideoFileLink").
    void PlayVideo(int ID);

    // ---- record-browser windows (OrbDatabaseExplorer.cpp)

    // The record-browser window, shown and in front: the first of
    // ExplorerWindows (its browser cleared, its history kept), else a new
    // one, which the database object keeps and frees.
    TfrmExplorer *GetExplorerWindow();
    // A page in the record-browser window, made with ParamValues: an index
    // page; a record page; a list of the records Filter selects (page 1);
    // another page of a kept record set.
    void ShowInExplorer(const QString &TemplateFile, const TXSLParamValues &ParamValues);
    void ShowInExplorer(const QString &TemplateFile, int RecordID, const TXSLParamValues &ParamValues);
    void ShowInExplorer(const QString &TemplateFile, const TSearchCriteria &Filter, const TSortOrder &SortOrder,
                        const QString &XMLTitle, const QString &XMLTemplateName, const QString &SqlDistinct,
                        const TXSLParamValues &ParamValues);
    void ShowInExplorer(const QString &TemplateFile, const QString &RecordsetGUID, const TXSLParamValues &ParamValues,
                        int PageNo);
    // Closes and frees the record-browser windows.
    void FreeExplorerWindows();
    // One submenu per group (GroupField) holding one item per row
    // (CaptionField, "." when empty; the IDField value as the action's
    // data); the item of CurrentID and its submenu are marked (checked,
    // property "ImageIndex" 0).
    void FillGroupedMenu(const QString &TableName, const QString &IDField,
                         const std::function<void(QAction *)> &OnClick, int CurrentID, QMenu &Menu,
                         const QString &GroupField, const QString &CaptionField);

    // ---- state

    // Set by the record browser's pop-ups after they change a record.
    bool DataChanged = false;
    // The record-browser windows (owned; the first one is reused).
    std::vector<TfrmExplorer *> ExplorerWindows;
};

// The program-wide database object (nullptr while there is none).
// Registering it here registers it with the page and schema layers too.
TOrbDatabase *OrbDatabase();
void SetOrbDatabase(TOrbDatabase *Db);
