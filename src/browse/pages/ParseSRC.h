// Template links: the short texts with which pages of the record browser
// link to further pages. A link names an XSL template and says which
// records it is to show:
//
//     list.xsl?year>=2000@orderby=title-d@xslparam:doctitle=Since 2000
//     record.xsl?id=12
//     PG=3                      (the next page of the current list)
//
// The template part ("name.xsl" or "name.xsl?") is optional; the items
// after it are separated by "@". A value that holds "@" writes it twice
// ("ann@@example.org"; EncodeLinkValue does this), so that a value can never
// start another item. Each item is a key, or a key, an operator and a
// value; a "!" before the key puts an OR before the condition.
//
// TParseSRC takes a link apart: it finds the template (only inside the
// templates folder), reads its header, and fills the search criteria, the
// sort order, the XSL parameters and the page settings. With CheckResult it
// also restores the list the browser is paging through and finds the
// record a record page is to show.
#pragma once

#include "browse/schema/ExplorerTypes.h"
#include "browse/schema/OrbSearch.h"
#include "browse/schema/OrbSort.h"
#include "browse/pages/VekXSLParser.h"
#include "browse/pages/XSLParamValues.h"

#include <QString>
#include <QStringList>

class TDBField;
class TVekIntList;

// The current page of the record browser, as a link needs it.
struct TExplorerLinkPage {
    TExplorerPageType PageType = eptIndex;
    int32_t RecordID = -1;
    QString RecordsetGUID;
    QString Table;
    const TXSLParamValues *XSLParamValues = nullptr;
};

// A record set the browser keeps for paging through a list.
struct TExplorerLinkRecordset {
    bool MarkedQS = false;
    const TSearchCriteria *Filter = nullptr;
    QString XMLTitle;
    const TVekIntList *IDList = nullptr;
};

// What a link needs of the record browser it is followed in.
class IExplorerLinkHost
{
public:
    virtual ~IExplorerLinkHost() = default;
    // The current history entry; False when there is none.
    virtual bool CurrentPage(TExplorerLinkPage &Page) const = 0;
    // A kept record set by its GUID; False when it is no longer kept.
    virtual bool FindRecordset(const QString &GUID, TExplorerLinkRecordset &Recordset) const = 0;
};

// A value as it is written into a link item: every "@" doubled.
QString EncodeLinkValue(const QString &Value);
// The items of a link's item list: split at every single "@", with "@@"
// read as one "@" of the item. An empty list is one empty item.
QStringList SplitLinkItems(const QString &Items);

// The default wildcard decision for a typed "=" condition (the application
// object's DoExplorerCheckForWildcards): True unless the field is a lookup
// (simple or one-to-many) whose lookup table in the database object holds
// Value as one of its entries.
bool ExplorerCheckForWildcards(const TDBField &Field, const QString &Value);

class TParseSRC
{
public:
    explicit TParseSRC(IExplorerLinkHost *pExplorer = nullptr) : Explorer(pExplorer) {}
    TParseSRC(const TParseSRC &) = delete;
    TParseSRC &operator=(const TParseSRC &) = delete;

    // Parses SRC, a link of a page made from TemplateFile. BaseFolder is
    // the templates folder (empty: the database object's); DefaultTable
    // the table of conditions that name none (empty: the header's).
    // DoCheckForWildcards is not consulted (the wildcard decision is the
    // application object's DoExplorerCheckForWildcards). Raises Exception:
    //   "Template file ("<path>") could not be found."
    //   "Template file ("<path>") is not inside the templates folder."
    //   "Unknown table/field: <table>.<field>" (CheckResult only)
    //   "Invalid recordset." / "Record does not exist." (CheckResult only)
    // Fields keep what was set before the failure.
    void Parse(const QString &SRC, const QString &TemplateFile, bool CheckResult, bool DoCheckForWildcards,
               const QString &BaseFolder = QString(), const QString &DefaultTable = QString());

    IExplorerLinkHost *Explorer;

    const QString &Filename() const { return FFilename; }
    const TSearchCriteria &Filter() const { return FFilter; }
    // The conditions as the SQL builder may rewrite them (a "Random" pick).
    TSearchCriteria &Filter() { return FFilter; }
    bool MarkedQS() const { return FMarkedQS; }
    int32_t Max() const { return FMax; }
    int32_t PageNo() const { return FPageNo; }
    bool Random() const { return FRandom; }
    int32_t RecordID() const { return FRecordID; }
    bool Shuffle() const { return FShuffle; }
    const TSortOrder &SortOrder() const { return FSortOrder; }
    // A schema field as "table.column", the only form the browser's
    // DISTINCT statement accepts.
    const QString &SqlDistinct() const { return FSqlDistinct; }
    TTemplateType TemplateType() const { return FTemplateType; }
    bool Validate() const { return FValidate; }
    int32_t ValidateCount() const { return FValidateCount; }
    int32_t ValidateFlag() const { return FValidateFlag; }
    const QString &XMLFilenameID() const { return FXMLFilenameID; }
    void SetXMLFilenameID(const QString &v) { FXMLFilenameID = v; }
    const QString &XMLTemplateName() const { return FXMLTemplateName; }
    const QString &XMLTitle() const { return FXMLTitle; }
    const TXSLParamValues &XSLParamValues() const { return FXSLParamValues; }

private:
    void Reset();
    void ParseItem(const QString &Item, bool CheckResult, const QString &DefaultTable);
    void AddCondition(const QString &Key, const QString &Op, QString Value, bool OrBefore, bool CheckResult,
                      const QString &DefaultTable);
    void SetSqlDistinct(const QString &Value, bool CheckResult);
    void ParseOrderBy(const QString &Text);
    void RestoreList(const TExplorerLinkPage &Page);
    void FindRecord();

    QString FFilename;
    TSearchCriteria FFilter;
    bool FMarkedQS = false;
    int32_t FMax = 0;
    int32_t FPageNo = -1;
    bool FRandom = false;
    int32_t FRecordID = -1;
    bool FShuffle = false;
    TSortOrder FSortOrder;
    QString FSqlDistinct;
    TTemplateType FTemplateType = ttyRecord;
    bool FValidate = false;
    int32_t FValidateCount = 0;
    int32_t FValidateFlag = 0;
    QString FXMLFilenameID;
    QString FXMLTemplateName;
    QString FXMLTitle;
    TXSLParamValues FXSLParamValues;
};
