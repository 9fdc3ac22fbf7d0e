// The XML builder of the database object: writes the XML of a record
// browser page (an index page, one record, one page of a list) that an XSL
// template then turns into HTML. The product derives its builder from
// TXMLBuilder and writes its own records; the library sets the per-page
// settings, saves the document, and finds tables and fields by the names
// that templates and links use.
#pragma once

#include "browse/schema/ExplorerTypes.h"
#include "platform/vcl/BaseClasses.h"
#include "platform/xml/NativeXml.h"

#include <QString>
#include <QStringList>

#include <array>

class TDBField;
class TDBTable;
class TSearchCriteria;
class TSortOrder;
class TVekIntList;

// The table of contents of a list: for each change of the first sort
// value, the page on which it starts.
class TTocListItem : public TCollectionItem
{
public:
    explicit TTocListItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TTocListItem"); }
    void Assign(const TPersistent &source) override;

    int32_t Page = 0;
    QString Value;
};

class TTocList : public TCollection
{
public:
    TTocList() : TCollection(CollectionItemClassOf<TTocListItem>()) {}
    QString ClassName() const override { return QStringLiteral("TTocList"); }
    TTocListItem *Add(int32_t Page, const QString &Value);
    TTocListItem *Item(int index) const { return static_cast<TTocListItem *>(Items(index)); }
};

class TXMLBuilder
{
public:
    static constexpr int kPageFlags = 3;
    static constexpr int kLinkTexts = 4;

    TXMLBuilder() = default;
    virtual ~TXMLBuilder() = default;
    TXMLBuilder(const TXMLBuilder &) = delete;
    TXMLBuilder &operator=(const TXMLBuilder &) = delete;

    // The page of a list being written; -1 for none.
    int32_t PageNo() const { return FPageNo; }
    void SetPageNo(int32_t v) { FPageNo = v; }
    // The browser's client size in pixels.
    int32_t ClientWidth() const { return FClientWidth; }
    void SetClientWidth(int32_t v) { FClientWidth = v; }
    int32_t ClientHeight() const { return FClientHeight; }
    void SetClientHeight(int32_t v) { FClientHeight = v; }
    bool UseExternalImageFilename() const { return FUseExternalImageFilename; }
    void SetUseExternalImageFilename(bool v) { FUseExternalImageFilename = v; }
    // Three settings of the product's writer; every page sets the first
    // and clears the other two.
    bool PageFlag(int index) const { return FPageFlags.at(index); }
    void SetPageFlag(int index, bool v) { FPageFlags.at(index) = v; }
    // On while a template link is being parsed; switching it off empties
    // the four link texts the product's writer keeps meanwhile.
    bool LinkParsing() const { return FLinkParsing; }
    void SetLinkParsing(bool v);
    const QString &LinkText(int index) const { return FLinkTexts.at(index); }
    void SetLinkText(int index, const QString &v) { FLinkTexts.at(index) = v; }

    // The template header's own entries ("key=value") for the next
    // document.
    QStringList ProcInstr;
    // The XML being built.
    TNativeXml Document;

    // The product's writers.
    virtual void WriteIndexXML(TExplorerMode Mode) = 0;
    virtual void WriteRecordXML(TExplorerMode Mode, const QString &TableName, int32_t RecordID) = 0;
    virtual void WriteListXML(TExplorerMode Mode, const QString &TableName, const TVekIntList &IDList,
                              int32_t RecordsPerPage, int32_t PageNo, const TSearchCriteria *Filter,
                              const TSortOrder *SortOrder, const QString &XMLTitle, const QString &XMLTemplateName,
                              const TTocList *TocList) = 0;
    // Starts a new document with the header entries in ProcInstr.
    virtual void BeginDocument(const QString &TemplateFile, const QString &TableName) = 0;

    // Writes the document, indented, as UTF-8. Raises Exception
    // "XML document is empty." when it has no root element, and the file
    // errors of writing.
    void SaveToFile(const QString &FileName) const;

    // The first table of the database object whose XML name or name (or,
    // with UseUserNames, user name) equals Name without regard to case;
    // failing that, with UseAltNames, the first that lists Name among its
    // alternative names; null when none.
    TDBTable *FindTableByName(const QString &Name, bool UseAltNames, bool UseUserNames) const;
    // A field of the table found by FindTableByName(Table): the first whose
    // XML name, XML list name or name (or, with UseUserNames, user name)
    // equals Field, or whose name ends with "_" + Field, all without regard
    // to case; failing that, with UseAltNames, the field list's own lookup
    // (alternative and role names). Null when none.
    TDBField *FindFieldByName(const QString &Table, const QString &Field, bool UseAltNames,
                              bool UseUserNames) const;

private:
    int32_t FPageNo = -1;
    int32_t FClientWidth = 0;
    int32_t FClientHeight = 0;
    bool FUseExternalImageFilename = false;
    std::array<bool, kPageFlags> FPageFlags{};
    bool FLinkParsing = false;
    std::array<QString, kLinkTexts> FLinkTexts;
};
