// The header of an XSL template: "data" processing instructions before the
// stylesheet element that tell the record browser what kind of page the
// template makes, which table it shows, how many records go on a page, the
// default sort order and further settings.
//
//     <?data type="list" ?>
//     <?data table="video" ?>
//     <?data recordsperpage="50" ?>
//     <xsl:stylesheet ...>
//
// Keys and values are read lower-cased (a table, a sort order, a file name
// prefix, the pick of the day's filter, the values of further keys), except
// the values that name a folder or a whole file ("folder", "filename",
// "imagefolder"): those keep their spelling, as the file system tells case
// apart.
//
// One program-wide parser, XSLParser, is shared by the record browser, the
// template links and the database object; each Parse replaces everything
// the previous one left.
#pragma once

#include <QString>
#include <QStringList>

enum TTemplateType { ttyIndex, ttyRecord, ttyList, ttyUnknown };
enum TPreviewPanePos { pppBottom, pppRight };
enum TDisplayWaitIcon { dwiDefault, dwiYes, dwiNo };

struct TLinkToField {
    QString Field;
    QString Table;
};

class TVekXSLParser
{
public:
    static constexpr int kDefaultRecordsPerPage = 25;

    TVekXSLParser() = default;

    // Resets every setting to its default and empties both lists.
    void Clear();
    // Clears, then reads the header of the template file. Raises Exception
    // "Template file ("<name>") could not be found." when the file is not
    // there (the object stays cleared) and the read error of a file that
    // cannot be read.
    void Parse(const QString &Filename);
    // The value of a key the parser does not know itself: the first entry
    // (in sorted order) whose key begins with ID, compared without regard
    // to case; empty when none.
    QString GetProcInstr(const QString &ID) const;
    // Supplies the table when the header names none.
    void SetTable(const QString &Value) { FTable = Value; }

    const QString &FileExt() const { return FFileExt; }
    const QString &Filename() const { return FFilename; }
    bool FilenameRecordTitle() const { return FFilenameRecordTitle; }
    const QString &Folder() const { return FFolder; }
    TDisplayWaitIcon DisplayWaitIcon() const { return FDisplayWaitIcon; }
    const QString &ImageFolder() const { return FImageFolder; }
    int32_t LeadingZeros() const { return FLeadingZeros; }
    const TLinkToField &LinkToField() const { return FLinkToField; }
    // Sorted.
    const QStringList &LookupTables() const { return FLookupTables; }
    bool MemoPlainText() const { return FMemoPlainText; }
    int32_t NewRecords() const { return FNewRecords; }
    void SetNewRecords(int32_t v) { FNewRecords = v; }
    bool NoDuplicateImages() const { return FNoDuplicateImages; }
    void SetNoDuplicateImages(bool v) { FNoDuplicateImages = v; }
    const QString &OrderBy() const { return FOrderBy; }
    void SetOrderBy(const QString &v) { FOrderBy = v; }
    bool Overview() const { return FOverview; }
    void SetOverview(bool v) { FOverview = v; }
    bool OverviewSimple() const { return FOverviewSimple; }
    void SetOverviewSimple(bool v) { FOverviewSimple = v; }
    bool PickOfTheDay_AlwaysRefresh() const { return FPickOfTheDay_AlwaysRefresh; }
    void SetPickOfTheDay_AlwaysRefresh(bool v) { FPickOfTheDay_AlwaysRefresh = v; }
    const QString &PickOfTheDay_Filter() const { return FPickOfTheDay_Filter; }
    void SetPickOfTheDay_Filter(const QString &v) { FPickOfTheDay_Filter = v; }
    const QString &PickOfTheDay_Table() const { return FPickOfTheDay_Table; }
    void SetPickOfTheDay_Table(const QString &v) { FPickOfTheDay_Table = v; }
    const QString &Prefix() const { return FPrefix; }
    void SetPrefix(const QString &v) { FPrefix = v; }
    TPreviewPanePos PreviewPanePos() const { return FPreviewPanePos; }
    // "key=value" for every key the parser does not know itself; sorted.
    const QStringList &ProcInstr() const { return FProcInstr; }
    bool RecordData() const { return FRecordData; }
    // Always 1 or more.
    int32_t RecordsPerPage() const { return FRecordsPerPage; }
    bool SkipIfFileExists() const { return FSkipIfFileExists; }
    void SetSkipIfFileExists(bool v) { FSkipIfFileExists = v; }
    const QString &Suffix() const { return FSuffix; }
    void SetSuffix(const QString &v) { FSuffix = v; }
    const QString &Table() const { return FTable; }
    TTemplateType TemplateType() const { return FTemplateType; }
    bool Toc() const { return FToc; }
    void SetToc(bool v) { FToc = v; }
    bool UseExternalImageFilename() const { return FUseExternalImageFilename; }
    void SetUseExternalImageFilename(bool v) { FUseExternalImageFilename = v; }
    bool ValidateLinks() const { return FValidateLinks; }

private:
    void ApplyEntry(const QString &key, const QString &value);
    void ApplyPickOfTheDay(const QString &value);

    QString FFileExt;
    QString FFilename;
    bool FFilenameRecordTitle = false;
    QString FFolder;
    TDisplayWaitIcon FDisplayWaitIcon = dwiDefault;
    QString FImageFolder;
    int32_t FLeadingZeros = 0;
    TLinkToField FLinkToField;
    QStringList FLookupTables;
    bool FMemoPlainText = false;
    int32_t FNewRecords = 0;
    bool FNoDuplicateImages = false;
    QString FOrderBy;
    bool FOverview = false;
    bool FOverviewSimple = false;
    bool FPickOfTheDay_AlwaysRefresh = false;
    QString FPickOfTheDay_Filter;
    QString FPickOfTheDay_Table;
    QString FPrefix;
    TPreviewPanePos FPreviewPanePos = pppBottom;
    QStringList FProcInstr;
    bool FRecordData = false;
    int32_t FRecordsPerPage = kDefaultRecordsPerPage;
    bool FSkipIfFileExists = false;
    QString FSuffix;
    QString FTable;
    TTemplateType FTemplateType = ttyRecord;
    bool FToc = true;
    bool FUseExternalImageFilename = false;
    bool FValidateLinks = true;
};

// The program-wide parser; null before CreateXSLParser and after
// FreeXSLParser.
extern TVekXSLParser *XSLParser;
void CreateXSLParser();
void FreeXSLParser();
