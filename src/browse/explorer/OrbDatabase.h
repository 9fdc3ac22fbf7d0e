// The application database object: the open database, its schema (the
// table list), the SQL builder, and the database services the catalogue
// browser and the schema rely on: counting records, reading long binary
// fields and lookup pictures, role fields, temporary tables, stamping
// changes, playing a linked video and grouped menus. A product derives its
// own class, fills the schema, opens the tables' recordsets and implements
// the virtual operations; the object is reached through one program-wide
// variable (OrbDatabase), which the product sets and which is cleared when
// the object dies. The program itself makes none.
#pragma once

#include "browse/schema/OrbDB.h"
#include "browse/pages/OrbTemplates.h"
#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DAODatabase;
class DAODBEngine;
class DAORecordset;
class QAction;
class QFont;
class QImage;
class QMenu;
class QObject;
class TOrbDatabase;
class TOrbSearchHelper;
class TOrbSql;
class TSearchCriteria;
class TSortOrder;
class TXMLBuilder;
class TXSLParamValues;
class TfrmExplorer;

// Finds lookup rows by their text.
class TOrbLookups
{
public:
    explicit TOrbLookups(TOrbDatabase &Db) : Db(Db) {}
    virtual ~TOrbLookups() = default;
    // The ID of the first row of the table named TableName (a key of the
    // table list) whose MainField equals Text as the database compares
    // texts; -1 when there is none. Field names are keys of the table's
    // fields (or columns when the table lacks them).
    virtual int FindID(const QString &TableName, const QString &MainField, const QString &Text,
                       const QString &IDField);

protected:
    TOrbDatabase &Db;
};

class TOrbDatabase
{
public:
    TOrbDatabase();
    virtual ~TOrbDatabase();
    TOrbDatabase(const TOrbDatabase &) = delete;
    TOrbDatabase &operator=(const TOrbDatabase &) = delete;

    // ---- operations of the product (the defaults do nothing)

    // Before the fields of a table change their XML flags.
    virtual void UpdateSaveToXML(const QString &TableName, bool Value, bool AllFields);
    // After CreateRoleField has made and filled a role field.
    virtual void AddRoleField(TDBFieldLookupRoleMaster &RoleMaster, TDBFieldLookupRole &Field);
    // The role master under which a name starting with "_" belongs.
    virtual TDBField *FindField(const QString &TableName, const QString &FieldName);
    // The record browser's "play" links.
    virtual void PlayRecord(int ID, bool Enqueue);
    virtual void PlayRange(int FirstID, int LastID, bool Enqueue);
    virtual void PlayFilter(const QString &Filter, bool Enqueue);
    virtual void PlayPlaylist(int ID, bool Enqueue);
    // True when the table's Recordset now stands on the record ID.
    virtual bool LocateRecord(int ID, const QString &TableName);
    // A "cmd:" link of the browser; True asks the browser to refresh.
    virtual bool RunCommand(const QString &Text, QObject *Explorer);
    virtual void EditRecord(TDBTable &Table, int ID);
    // The field's value in the current record (the sites menu's
    // placeholders pass Flag True and the four numbers 0).
    virtual void GetFieldValue(TDBField &Field, bool Flag, int Arg1, int Arg2, int Arg3, int Arg4, Variant &Value);
    // May change the criteria of a link before its records are counted.
    virtual void AmendCriteria(TSearchCriteria &Criteria, int ValidateFlag);
    virtual void OpenFile(const QString &Path, bool Flag);
    // The table's default sort order, for a list whose order is empty.
    virtual void DefaultSortOrder(TDBTable &Table, TSortOrder &SortOrder);
    // Whether a (lower-cased) link is of the kind 0, 2, 4 or 8.
    virtual bool IsLinkOfKind(const QString &Link, int Kind);
    // The record's video frame picture.
    virtual void GetVideoFrame(QImage &Bitmap, const QString &TableName, int ID);

    // ---- services

    // "SELECT COUNT(*) FROM " TableName [" WHERE " Where], column 0.
    virtual int CountRecords(const QString &TableName, const QString &Where);
    // Number of rows after moving to the last and back to the first.
    static int GetRecordCount(DAORecordset &Recordset);
    // False when the recordset has no rows (or its count cannot be read)
    // or the move fails.
    static bool GotoFirst(DAORecordset &Recordset);
    static bool GotoLast(DAORecordset &Recordset);

    // The long binary field of the recordset's current row, read in
    // 262144-byte pieces. Never raises: on a failure Stream is empty.
    static void BinaryFieldToStream(QByteArray &Stream, DAORecordset &Recordset, const QString &FieldName);
    // The same from the row of Table whose index DefIndex has the keys
    // (Key2 Empty: one key); empty when there is no such row.
    void ReadBinaryField(QByteArray &Stream, const TDBTable &Table, const Variant &Key1, const Variant &Key2,
                         const QString &FieldName);
    // Text drawn in Font (the default UI font when none) on a picture of
    // the text's size filled with white, as a GIF whose white is
    // transparent.
    static void TextToGIF(const QString &Text, const QFont *Font, QByteArray &Gif);
    // The picture of the lookup row ID of a picture lookup field: the
    // stored picture; for a row without one, its text as TextToGIF draws
    // it; for a missing row, the placeholder picture of the settings when
    // it is in use and exists (else Image is left as it is).
    void LoadLookupImage(const TDBField &Field, int ID, QImage &Image, const QFont *Font = nullptr);

    // A new role field of RoleMaster for the row RoleID of its role table
    // (nullptr when there is no such row or its text is empty).
    TDBFieldLookupRole *CreateRoleField(TDBFieldLookupRoleMaster &RoleMaster, int RoleID);
    // The role field of a table that answers to FieldName, or nullptr (the
    // field lists ask for every name they lack).
    virtual TDBField *GetRoleField(const QString &TableName, const QString &FieldName);

    // Whether the database has a table of that name (ignoring case); any
    // failure answers False.
    bool TableExists(const QString &Name);
    // Deletes the table when it exists; failures are swallowed.
    void DeleteTable(const QString &Name);
    // "TMP_" computer "_" user "_" Suffix as an identifier (trailing "_"
    // dropped, at most 64 characters).
    static QString TempTableName(const QString &Suffix);
    // Folder + FileName made absolute for the folder kind (OrbConfigProcs'
    // pk* kinds); Flag falls back to the program's folder.
    static QString MakeAbsoluteFileName(unsigned char Kind, const QString &Folder, const QString &FileName,
                                        bool Flag);
    // Sets "LastModified" of a record of either record level to now.
    void StampLastModified(const QString &TableName, int ID);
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

    // ---- page commands

    // Replaces every chart command of the page text ("##cmd:chart:" w, h,
    // type, theme, palette, table, field, sum field, flags, sort-by, date
    // parts, top, filter, title "##") with the picture tag of its chart,
    // which goes to PageImages (emptied first), or with nothing when the
    // chart has no points or cannot be made. Width and height are at most
    // kMaxChartSide; the commands after the first kMaxChartsPerPage give
    // nothing.
    void ProcessChartCommands(QStringList &Lines);
    static constexpr int kMaxChartSide = 2048;
    static constexpr int kMaxChartsPerPage = 16;

    // "##cmd:count:" table ["," filter] "##" becomes the number of the
    // table's records that the filter (a template link) selects, as
    // "#,##0". Raises "Unknown table: "<table>"." for a table the XML
    // builder does not know; the page is then left as it was.
    void ProcessCountCommands(QStringList &Lines);
    // "##cmd:sum:" table "," field ["," filter] "##" becomes the sum of the
    // field over the records the filter selects: with the decimals of a
    // numeric field, as the running time of a length field, else as
    // "#,##0". Raises "Unknown field: "<field>"." for a field the XML
    // builder does not know; the page is then left as it was.
    void ProcessSumCommands(QStringList &Lines);
    // Links whose template link asks for validation ("validate=") and whose
    // list would hold fewer records than it asks for are removed (their
    // text stays for template links unless the flag 2 drops it). Links
    // without a template are the page's, made from TemplateFile.
    void ValidateLinks(QStringList &Lines, const QString &TemplateFile = QString());

    // ---- state

    std::unique_ptr<TOrbLookups> Lookups;
    std::unique_ptr<TOrbSearchHelper> SearchHelper;
    // The SQL builder: the product's class, made by the product.
    std::unique_ptr<TOrbSql> Sql;
    bool NoDatabase = true;
    // Set by the record browser's pop-ups after they change a record.
    bool DataChanged = false;
    // Pictures generated for the page being built ("*IMAGELIST:" n).
    std::vector<QByteArray> PageImages;
    // Declared before Database, so that the database is closed first.
    std::unique_ptr<DAODBEngine> DBEngine;
    QString Level1Table;
    QString Level2Table;
    // The writer of the record browser's page XML: the product's class,
    // made by the product.
    std::unique_ptr<TXMLBuilder> XMLBuilder;
    // The record browser's templates and their folder.
    TTemplates Templates;
    std::unique_ptr<DAODatabase> Database;
    QString DatabaseFile;
    bool GuestReadOnly = false;
    TDBTables Tables;
    // The record-browser windows (owned; the first one is reused).
    std::vector<TfrmExplorer *> ExplorerWindows;

private:
    DAODatabase &OpenDatabase() const;
};

// The program-wide database object (nullptr while there is none).
TOrbDatabase *OrbDatabase();
void SetOrbDatabase(TOrbDatabase *Db);

// Text made a valid XML element name: characters a name may not hold
// become "_", and "_" goes before a first character that may not begin
// one (a digit, "." ...); an empty text gives "_".
QString ValidXMLElementName(const QString &Text);
