// What the record browser keeps of its pages: the history of shown pages
// (Back and Forward), the record sets of list pages (for paging through
// long lists, shared by every browser of the program) and the cached home
// page.
#pragma once

#include "browse/schema/ExplorerTypes.h"
#include "browse/schema/OrbSearch.h"
#include "browse/schema/OrbSort.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/pages/XSLParamValues.h"
#include "core/IntList.h"
#include "platform/vcl/BaseClasses.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One page of a browser's history.
class TURLHistoryItem : public TCollectionItem
{
public:
    explicit TURLHistoryItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    // Deletes the page's temporary picture files (only files this program
    // made in its temporary folder).
    ~TURLHistoryItem() override;
    QString ClassName() const override { return QStringLiteral("TURLHistoryItem"); }
    // Copies every value; the picture list shares its pictures.
    void Assign(const TPersistent &source) override;

    QString Doc;                    // the page's HTML as shown
    QStringList FormData;           // the page's form controls as the user left them
    QStringList ImageFiles;         // temporary picture files of the page
    QList<QByteArray> ImageStreamList;  // the page's generated pictures
    int32_t PageNo = 0;             // page of a list page, else 0
    TExplorerPageType PageType = eptIndex;
    int32_t RecordID = -1;          // record of a record page, else -1
    QString RecordsetGUID;          // record set of a list page
    bool RefreshOnResize = false;   // the template uses the browser's size
    QString Table;                  // table of a record or list page
    QString TemplateFile;           // full path of the template
    QString Title;                  // the text of the page's first TITLE element
    TXSLParamValues XSLParamValues; // the parameters the page was made with
    QString XML;                    // the XML the page was made from
};

class TURLHistory : public TCollection
{
public:
    static constexpr int kMaxEntries = 25;

    TURLHistory() : TCollection(CollectionItemClassOf<TURLHistoryItem>()) {}
    QString ClassName() const override { return QStringLiteral("TURLHistory"); }

    TURLHistoryItem *Item(int index) const { return static_cast<TURLHistoryItem *>(Items(index)); }
    // The current entry; null when there is none.
    TURLHistoryItem *Current() const { return FIndex >= 0 && FIndex < Count() ? Item(FIndex) : nullptr; }
    int Index() const { return FIndex; }
    void SetIndex(int Value) { FIndex = Value; }

    // The entry of a new page, which becomes the current one. The current
    // entry itself is taken again (only its XML read anew) when the page is
    // the same: record, table, template, record set and page, and equal
    // parameters (XSLParamValues given). Otherwise the entries after the
    // current one go, and the oldest when 25 are kept. The entry's XML is
    // read from XMLFilename when that file exists. Filter and SortOrder are
    // not kept.
    TURLHistoryItem *Add(TExplorerPageType PageType, const QString &TemplateFile, const QString &XMLFilename,
                         const QString &Table, int32_t RecordID, const QString &RecordsetGUID, int32_t PageNo,
                         const TXSLParamValues *XSLParamValues, const TSearchCriteria *Filter = nullptr,
                         const TSortOrder *SortOrder = nullptr);
    // Removes an entry; the last one becomes current.
    void Remove(TURLHistoryItem *Item);
    // Empties the history.
    void ClearHistory();

private:
    int FIndex = -1;
};

// A record set a list page was made from.
class TRecordsetListItem : public TCollectionItem
{
public:
    // Gets a new GUID.
    explicit TRecordsetListItem(TCollection *collection = nullptr);
    QString ClassName() const override { return QStringLiteral("TRecordsetListItem"); }

    TSearchCriteria Filter;
    QString GUID;
    TVekIntList IDList;       // record IDs in list order
    bool MarkedQS = false;
    TSortOrder SortOrder;
    QString SqlDistinct;
    QString TemplateFile;
    TTocList TocList;
    QString URL;
    QString XMLTemplateName;
    QString XMLTitle;
    TXSLParamValues XSLParamValues;
};

class TRecordsetList : public TCollection
{
public:
    static constexpr int kMaxItems = 25;

    TRecordsetList() : TCollection(CollectionItemClassOf<TRecordsetListItem>()) {}
    QString ClassName() const override { return QStringLiteral("TRecordsetList"); }

    // A new record set; the oldest goes when 25 are kept.
    TRecordsetListItem *Add();
    TRecordsetListItem *Item(int index) const { return static_cast<TRecordsetListItem *>(Items(index)); }
    // The newest record set with exactly that GUID; null when none.
    TRecordsetListItem *Find(const QString &GUID) const;
};

// The last page made from a template named "index.xsl".
class TExplorerHomePage
{
public:
    void Clear()
    {
        Doc.clear();
        XML.clear();
    }

    QString Doc;
    QString XML;
    int URLHistoryIndex = -1;  // the history entry whose pictures the page shows
};

// Program-wide: every browser pages through these record sets and shares
// the home page.
extern TRecordsetList RecordsetList;
extern TExplorerHomePage ExplorerHomePage;
