#include "browse/explorer/ExplorerHistory.h"

#include "browse/pages/BrowseTempFiles.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/ole/Exception.h"

#include <QFileInfo>

TRecordsetList RecordsetList;
TExplorerHomePage ExplorerHomePage;

namespace {

// The file's text when it is a regular file that can be read; empty
// otherwise.
QString ReadIfThere(const QString &FileName)
{
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return QString();
    try {
        QString text = QString::fromUtf8(ReadRegularFile(FileName, 64 * 1024 * 1024));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    } catch (const Exception &) {
        return QString();
    }
}

bool SameParams(const TXSLParamValues &A, const TXSLParamValues &B)
{
    if (A.Count() != B.Count())
        return false;
    for (int i = 0; i < A.Count(); ++i)
        if (A.Item(i)->Name() != B.Item(i)->Name() || A.Item(i)->Value() != B.Item(i)->Value())
            return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- history

TURLHistoryItem::~TURLHistoryItem()
{
    for (const QString &file : ImageFiles)
        DeleteOwnTempFile(file);
}

void TURLHistoryItem::Assign(const TPersistent &source)
{
    const auto *other = dynamic_cast<const TURLHistoryItem *>(&source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    Doc = other->Doc;
    FormData = other->FormData;
    ImageFiles = other->ImageFiles;
    ImageStreamList = other->ImageStreamList;
    PageNo = other->PageNo;
    PageType = other->PageType;
    RecordID = other->RecordID;
    RecordsetGUID = other->RecordsetGUID;
    RefreshOnResize = other->RefreshOnResize;
    Table = other->Table;
    TemplateFile = other->TemplateFile;
    Title = other->Title;
    XSLParamValues.Assign(&other->XSLParamValues);
    XML = other->XML;
}

TURLHistoryItem *TURLHistory::Add(TExplorerPageType PageType, const QString &TemplateFile, const QString &XMLFilename,
                                  const QString &Table, int32_t RecordID, const QString &RecordsetGUID, int32_t PageNo,
                                  const TXSLParamValues *XSLParamValues, const TSearchCriteria *,
                                  const TSortOrder *)
{
    if (TURLHistoryItem *current = Current()) {
        if (current->RecordID == RecordID && current->Table == Table && current->TemplateFile == TemplateFile &&
            current->RecordsetGUID == RecordsetGUID && current->PageNo == PageNo && XSLParamValues &&
            SameParams(current->XSLParamValues, *XSLParamValues)) {
            if (QFileInfo(XMLFilename).isFile())
                current->XML = ReadIfThere(XMLFilename);
            return current;
        }
        while (Count() > FIndex + 1)
            Delete(Count() - 1);
    }
    while (Count() >= kMaxEntries) {
        Delete(0);
        if (FIndex >= 0)
            --FIndex;
    }
    auto *item = static_cast<TURLHistoryItem *>(TCollection::Add());
    item->PageNo = PageNo;
    item->PageType = PageType;
    item->RecordID = RecordID;
    item->RecordsetGUID = RecordsetGUID;
    item->Table = Table;
    item->TemplateFile = TemplateFile;
    item->XSLParamValues.Assign(XSLParamValues);
    const QString text = ReadIfThere(TemplateFile);
    item->RefreshOnResize = text.contains(QLatin1String("@explorerwidth")) ||
                            text.contains(QLatin1String("@explorerheight"));
    item->XML = ReadIfThere(XMLFilename);
    FIndex = item->Index();
    return item;
}

void TURLHistory::Remove(TURLHistoryItem *Item)
{
    if (!Item || Item->Collection() != this)
        return;
    Delete(Item->Index());
    FIndex = Count() - 1;
}

void TURLHistory::ClearHistory()
{
    Clear();
    FIndex = -1;
}

// ---------------------------------------------------------------- record sets

TRecordsetListItem::TRecordsetListItem(TCollection *collection)
    : TCollectionItem(collection), GUID(CreateGUIDString())
{
}

TRecordsetListItem *TRecordsetList::Add()
{
    while (Count() >= kMaxItems)
        Delete(0);
    return static_cast<TRecordsetListItem *>(TCollection::Add());
}

TRecordsetListItem *TRecordsetList::Find(const QString &GUID) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Item(i)->GUID == GUID)
            return Item(i);
    return nullptr;
}
