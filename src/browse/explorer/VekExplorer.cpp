#include "browse/explorer/VekExplorer.h"

#include "browse/pages/BrowseTempFiles.h"
#include "browse/pages/HTMLParser.h"
#include "browse/pages/HtmlTextEdits.h"
#include "browse/pages/KeepXSLHeader.h"
#include "browse/explorer/HtmlView.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/explorer/PageMetafiles.h"
#include "browse/schema/OrbSql.h"
#include "browse/pages/OrbXSL.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/pages/PictureSources.h"
#include "browse/explorer/VekExplorerCommands.h"
#include "browse/explorer/VekExplorerSetData.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "dao/DAOBase.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/Application.h"
#include "platform/win/PathUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

QList<TVekExplorer *> ExplorerList;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void WaitOn()
{
    if (AppInstance)
        AppInstance->WaitStateOn();
    else
        Screen().SetCursor(crHourGlass);
}

void WaitOff()
{
    if (AppInstance)
        AppInstance->WaitStateOff();
    else
        Screen().SetCursor(crDefault);
}

// The wait cursor for a scope.
class TWait
{
public:
    TWait() { WaitOn(); }
    ~TWait() { WaitOff(); }
    TWait(const TWait &) = delete;
    TWait &operator=(const TWait &) = delete;
};

TOrbDatabase &Db()
{
    TOrbDatabase *db = OrbDatabase();
    if (!db)
        throw Exception(QStringLiteral("There is no database to show pages of."));
    return *db;
}

bool HasTable(const TOrbDatabase &Db, const QString &Name)
{
    for (int i = 0; i < Db.Tables.Count(); ++i)
        if (Db.Tables.Table(i)->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString NewTempFile(const QString &Ext)
{
    const QString file = MakeTempFileName(Ext);
    if (file.isEmpty())
        throw Exception(QStringLiteral("No temporary file could be made in \"%1\". Check that the folder exists "
                                       "and can be written to.")
                            .arg(DefaultTempFolder()));
    return file;
}

// The text of the page's first TITLE element.
QString PageTitle(const QString &Html)
{
    THTMLParser parser;
    parser.Parse(Html);
    TTagNodeList titles;
    parser.Tree()->GetTags(QStringLiteral("title"), &titles);
    return titles.Count() > 0 ? DecodeCharRefs(titles[0]->GetPCData()) : QString();
}

// Keys of a list's table of contents.
QString TocKey(const Variant &Value, bool DateField, bool RealDate, const QString &Previous)
{
    if (DateField) {
        if (RealDate)
            return Value.IsEmptyOrNull() ? QString() : Value.ToDateTime().toString(QStringLiteral("yyyy"));
        return Trim(VariantToString(Value).left(4));
    }
    const QString first = Trim(VariantToString(Value)).left(1).toUpper();
    return !first.isEmpty() && first.at(0).isLetterOrNumber() ? first : Previous;
}

// A year shows its last two digits when its century is the previous one's.
QString TocText(const QString &Key, bool DateField, const QString &Previous)
{
    if (DateField && Key.size() == 4 && Previous.size() >= 2 && Key.left(2) == Previous.left(2))
        return Key.mid(2);
    return Key;
}

}  // namespace

// ---------------------------------------------------------------- the control

TVekExplorer::TVekExplorer(QWidget *AOwner) : QWidget(AOwner)
{
    resize(180, 120);
    FBrowser = new HtmlView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
    setFocusProxy(FBrowser);
    FMetafiles = std::make_unique<TPageMetafiles>();
    FBrowser->OnPictureRequest = [this](const QString &Source, QByteArray &Stream, TImageType &Type) {
        ResolvePictureSource(Source, Stream, Type);
        // A Windows metafile is shown as the JPEG of its drawing, within the
        // page's time for its metafiles; one that cannot be drawn shows
        // nothing.
        if (GetFileExtNoDot(Source) == QLatin1String("wmf") && FMetafiles->ToJPEG(Stream, FBrowser->PageNumber()))
            Type = imtJPEG;
    };
    CurrentXSLHeader();
    ExplorerList.append(this);
    SetUpInteraction();
    ApplyDisplayOptions();
}

TVekExplorer::~TVekExplorer()
{
    // The timer first: nothing may refresh a browser that is going, nor ask
    // for its pictures.
    FRefreshTimer->stop();
    FBrowser->OnPictureRequest = nullptr;
    ExplorerList.removeAll(this);
}

void TVekExplorer::ApplyDisplayOptions()
{
    const TExplorerOptions &options = ExplorerOptionsOrDefaults();
    THtmlViewSettings settings;
    settings.FontName = options.FontName();
    settings.FontSize = ExplorerFontPoints(options.FontSize());
    settings.FontNamePre = options.FontNamePre();
    settings.Background = VekColorToQColor(options.ColorBackground());
    settings.Text = VekColorToQColor(options.ColorText());
    settings.Link = VekColorToQColor(options.ColorHyperlink());
    settings.LinkHover = VekColorToQColor(options.ColorHyperlinkHover());
    settings.MarginX = FMarginX;
    settings.MarginY = FMarginY;
    FBrowser->SetSettings(settings);
    emit SetToolbar();
}

int TVekExplorer::SelLength() const { return FBrowser->SelLength(); }

void TVekExplorer::ClosePopups()
{
    FExplorerSetData->ClosePopup();
}

void TVekExplorer::Clear()
{
    FRefreshTimer->stop();
    ClosePopups();
    FBrowser->ClearPage();
    emit NewDocument(QString());
    FEmptyDocument = true;
    FDoRefreshOnResize = false;
}

void TVekExplorer::ClearHistory()
{
    Clear();
    FURLHistory.ClearHistory();
}

void TVekExplorer::CopyToClipboard()
{
    QWidget *focused = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focused))
        line->copy();
    else if (auto *text = qobject_cast<QPlainTextEdit *>(focused))
        text->copy();
    else
        FBrowser->copy();
}

void TVekExplorer::SelectAll()
{
    QWidget *focused = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focused))
        line->selectAll();
    else if (auto *text = qobject_cast<QPlainTextEdit *>(focused))
        text->selectAll();
    else
        FBrowser->selectAll();
}

QString TVekExplorer::CurrentTemplate() const
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    return entry ? entry->TemplateFile : QString();
}

void TVekExplorer::Edit()
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry || entry->PageType != eptRecord)
        return;
    TOrbDatabase &db = Db();
    db.EditRecord(*db.Tables.GetItem(entry->Table), entry->RecordID);
}

bool TVekExplorer::CurrentPage(TExplorerLinkPage &Page) const
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry)
        return false;
    Page.PageType = entry->PageType;
    Page.RecordID = entry->RecordID;
    Page.RecordsetGUID = entry->RecordsetGUID;
    Page.Table = entry->Table;
    Page.XSLParamValues = &entry->XSLParamValues;
    return true;
}

bool TVekExplorer::FindRecordset(const QString &GUID, TExplorerLinkRecordset &Recordset) const
{
    const TRecordsetListItem *item = RecordsetList.Find(GUID);
    if (!item)
        return false;
    Recordset.MarkedQS = item->MarkedQS;
    Recordset.Filter = &item->Filter;
    Recordset.XMLTitle = item->XMLTitle;
    Recordset.IDList = &item->IDList;
    return true;
}

// ---------------------------------------------------------------- error page

void TVekExplorer::DisplayErrorInBrowser(const std::exception &E)
{
    try {
        const QString dao = dynamic_cast<const EDAOError *>(&E) && AppInstance ? AppInstance->GetDAOError(E, false)
                                                                               : QString();
        const QStringList lines =
            ExplorerErrorPage(ExceptionMessage(E), FBrowser->Settings().Background == QColor(Qt::black), dao);
        TURLHistoryItem *entry =
            FURLHistory.Add(eptError, QString(), QString(), QString(), -1, QString(), 0, nullptr);
        ShowPage(lines.join(kCrLf), entry, nullptr);
        emit NewDocument(entry->Title);
    } catch (...) {
        // Nothing is left to show the failure with.
    }
}

// ---------------------------------------------------------------- pages

struct TVekExplorer::TPage {
    TExplorerPageType Type = eptIndex;
    QString Table;             // the page's main table (empty for an index page)
    int32_t RecordID = -1;
    QString RecordsetGUID;
    int32_t PageNo = 0;
    bool WithParams = false;   // the entry keeps the browser's XSL parameters
    QString TempTable;         // made for a list; deleted at the end
};

void TVekExplorer::Generate(const QString &TemplateFile, TExplorerPageType Kind,
                            const std::function<void(TPage &)> &Write)
{
    QString xmlFile, htmlFile;
    TPage page;
    page.Type = Kind;
    bool waiting = false;
    try {
        SaveFormData();
        TOrbDatabase &db = Db();
        if (!db.XMLBuilder)
            throw Exception(QStringLiteral("The database object has no XML builder."));
        TXMLBuilder &builder = *db.XMLBuilder;
        CurrentXSLHeader().Parse(TemplateFile);
        QString beginTable;
        if (Kind == eptIndex) {
            if (HasTable(db, db.Level1Table))
                beginTable = db.Tables.GetItem(db.Level1Table)->TblName;
        } else {
            page.Table = db.Tables.XMLNameToTableName(CurrentXSLHeader().Table());
            if (page.Table.isEmpty() || !HasTable(db, page.Table))
                throw Exception(QStringLiteral("Table name is not specified in template."));
            page.Table = db.Tables.GetItem(page.Table)->Name();
            beginTable = page.Table;
        }
        builder.ProcInstr = CurrentXSLHeader().ProcInstr();
        builder.BeginDocument(TemplateFile, beginTable);
        builder.ProcInstr.clear();
        builder.SetPageFlag(0, true);
        builder.SetPageFlag(1, false);
        builder.SetPageFlag(2, false);
        builder.SetLinkParsing(false);
        builder.SetClientWidth(FBrowser->viewport()->width());
        builder.SetClientHeight(FBrowser->viewport()->height());
        builder.SetUseExternalImageFilename(CurrentXSLHeader().UseExternalImageFilename());
        WaitOn();
        waiting = true;
        FLoading = true;

        Write(page);
        xmlFile = NewTempFile(QStringLiteral(".xml"));
        builder.SaveToFile(xmlFile);
        htmlFile = NewTempFile(QStringLiteral(".html"));
        TransformXML(TemplateFile, xmlFile, &FXSLParamValues, htmlFile, db.Templates.GetFolder());
        const QString html = ReadTextFile(htmlFile);

        TURLHistoryItem *entry =
            FURLHistory.Add(page.Type, TemplateFile, xmlFile, page.Table, page.RecordID, page.RecordsetGUID,
                            page.PageNo, page.WithParams ? &FXSLParamValues : nullptr);
        ShowPage(html, entry, nullptr);
        if (Kind == eptIndex && QFileInfo(TemplateFile).fileName().toLower() == QLatin1String("index.xsl")) {
            ExplorerHomePage.Doc = entry->Doc;
            ExplorerHomePage.XML = entry->XML;
            ExplorerHomePage.URLHistoryIndex = FURLHistory.Index();
        }
        emit NewDocument(entry->Title);
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
    DeleteOwnTempFile(xmlFile);
    DeleteOwnTempFile(htmlFile);
    if (!page.TempTable.isEmpty())
        if (TOrbDatabase *db = OrbDatabase())
            db->DeleteTable(page.TempTable);
    FLoading = false;
    if (waiting)
        WaitOff();
}

void TVekExplorer::GenerateDocument(const QString &TemplateFile)
{
    Generate(TemplateFile, eptIndex, [this](TPage &) { Db().XMLBuilder->WriteIndexXML(FMode); });
}

void TVekExplorer::GenerateDocument(const QString &TemplateFile, int32_t RecordID)
{
    Generate(TemplateFile, eptRecord, [this, RecordID](TPage &page) {
        page.RecordID = RecordID;
        page.WithParams = true;
        Db().XMLBuilder->WriteRecordXML(FMode, page.Table, RecordID);
    });
}

void TVekExplorer::GenerateDocument(const QString &TemplateFile, const QString &RecordsetGUID, int32_t PageNo)
{
    Generate(TemplateFile, eptList, [this, RecordsetGUID, PageNo](TPage &page) {
        TRecordsetListItem *set = RecordsetList.Find(RecordsetGUID);
        if (!set)
            throw Exception(QStringLiteral("Invalid recordset."));
        page.RecordsetGUID = RecordsetGUID;
        page.PageNo = PageNo;
        page.WithParams = true;
        Db().XMLBuilder->WriteListXML(FMode, page.Table, set->IDList, CurrentXSLHeader().RecordsPerPage(), PageNo,
                                      &set->Filter, &set->SortOrder, set->XMLTitle, set->XMLTemplateName,
                                      &set->TocList);
    });
}

void TVekExplorer::GenerateDocument(const QString &TemplateFile, const TSearchCriteria *Filter,
                                    const TSortOrder *SortOrder, const QString &XMLTitle,
                                    const QString &XMLTemplateName, const QString &SqlDistinct, bool MarkedQS,
                                    int32_t PageNo)
{
    Generate(TemplateFile, eptList, [&, this](TPage &page) {
        BuildRecordset(page, Filter, SortOrder, XMLTitle, XMLTemplateName, SqlDistinct, MarkedQS);
        const TRecordsetListItem *set = RecordsetList.Find(page.RecordsetGUID);
        page.PageNo = PageNo;
        page.WithParams = true;
        Db().XMLBuilder->WriteListXML(FMode, page.Table, set->IDList, CurrentXSLHeader().RecordsPerPage(), PageNo,
                                      &set->Filter, &set->SortOrder, set->XMLTitle, set->XMLTemplateName,
                                      &set->TocList);
    });
}

// The record set of a new list: the records the filter selects in the
// page's table, in the sort order, with their table of contents.
void TVekExplorer::BuildRecordset(TPage &Page, const TSearchCriteria *Filter, const TSortOrder *SortOrder,
                                  const QString &XMLTitle, const QString &XMLTemplateName,
                                  const QString &SqlDistinct, bool MarkedQS)
{
    TOrbDatabase &db = Db();
    if (!db.Sql || !db.Database)
        throw Exception(QStringLiteral("No database is open"));
    TOrbSql &sql = *db.Sql;
    TDBTable *table = db.Tables.GetItem(Page.Table);
    const QString t = table->TblName;
    const QString key = table->Fields.Count() > 0 ? table->Fields.Field(0)->FldName : table->FieldIDName();
    // The record set keeps the filter as the SQL builder leaves it: with the
    // value a "Random" condition picked, so that paging and Refresh show
    // the same records and a title made from the filter names that value.
    TSearchCriteria filter;
    if (Filter)
        filter.Assign(*Filter);
    sql.Reset(Page.Table);
    sql.BuildWhere(&filter, true);

    // Conditions on other tables or on many-valued links are gathered in a
    // temporary table first.
    bool temporary = false;
    if (SqlDistinct.isEmpty()) {
        for (int i = 0; i < filter.Count() && !temporary; ++i) {
            const TSearchItem *item = filter.Items(i);
            if (item->ItemType != ityField)
                continue;
            const TDBField *field = db.Tables.GetItem(item->Table)->Fields.GetItem(item->Field);
            const TDBFieldLinkType link = field->LinkType;
            const bool manyLink = link == fltOne2Many || link == fltImageOne2Many || link == fltMediaOne2Many ||
                                  link == fltWebLinks || link == fltFileLinks || link == fltAudioLink ||
                                  link == fltVideoLink;
            temporary = item->Table.compare(Page.Table, Qt::CaseInsensitive) != 0 || field->UseTmpTable ||
                        (item->SearchOperator != opEqualTo && manyLink);
        }
    }
    QString temp;
    if (temporary) {
        temp = TOrbDatabase::TempTableName(QStringLiteral("Explorer"));
        db.DeleteTable(temp);
        QString into = QStringLiteral("SELECT DISTINCT ") + t + QLatin1Char('.') + key + QStringLiteral(" INTO ") +
                       temp + QStringLiteral(" FROM ") + sql.GetTables() + sql.GetJoins();
        const QString where = sql.GetWhere();
        if (!where.isEmpty())
            into += QStringLiteral(" WHERE ") + where;
        Page.TempTable = temp;
        db.Database->Execute(into, Variant(int32_t(dao::dbFailOnError)));
        sql.Reset(Page.Table);
    }

    TSortOrder order;
    if (SortOrder)
        order.Assign(*SortOrder);
    if (order.Fields.Count() == 0)
        db.DefaultSortOrder(*table, order);
    for (int i = 0; i < order.Fields.Count(); ++i) {
        const TSortField *f = order.Fields.Items(i);
        sql.AddOrderByField(f->Table, f->Field, f->SortOrder, false, 0);
    }

    // The table of contents follows the first sort field when it is a text
    // or a date.
    QString toc;
    bool tocDate = false;
    bool tocRealDate = false;
    if (CurrentXSLHeader().Toc() && order.Fields.Count() > 0) {
        const TSortField *first = order.Fields.Items(0);
        const TDBField *field = db.Tables.GetItem(first->Table)->Fields.GetItem(first->Field);
        if (field->FldType == dao::dbText || field->FldType == dao::dbDate) {
            toc = sql.GetOrderBy().section(QStringLiteral(", "), 0, 0);
            if (toc.endsWith(QLatin1String(" DESC")))
                toc.chop(5);
            tocDate = field->FldType == dao::dbDate;
            tocRealDate = field->RealDate;
        }
    }

    QString statement = SqlDistinct.isEmpty()
                            ? QStringLiteral("SELECT ") + t + QLatin1Char('.') + t + QStringLiteral("ID AS ID")
                            : QStringLiteral("SELECT DISTINCT ") + SqlDistinct + QStringLiteral(" AS ID");
    if (!toc.isEmpty())
        statement += QStringLiteral(", ") + toc + QStringLiteral(" AS TOC");
    statement += QStringLiteral(" FROM ") + sql.GetTables();
    const QString joins = sql.GetJoins();
    if (!joins.isEmpty())
        statement += (temporary ? temp + QStringLiteral(", ") : QString()) + joins;
    else if (temporary)
        statement += QStringLiteral(", ") + temp;
    if (temporary)
        statement += QStringLiteral(", ") + t + QStringLiteral(" INNER JOIN ") + temp + QStringLiteral(" ON ") + t +
                     QLatin1Char('.') + key + QLatin1Char('=') + temp + QLatin1Char('.') + key;
    const QString where = sql.GetWhere();
    if (!where.isEmpty())
        statement += QStringLiteral(" WHERE ") + where;
    if (MarkedQS)
        statement += where.isEmpty() ? QStringLiteral(" WHERE ") + t + QStringLiteral(".MarkedQS = 1")
                                     : QStringLiteral(" AND (") + t + QStringLiteral(".MarkedQS = 1)");
    const QString orderBy = SqlDistinct.isEmpty() ? sql.GetOrderBy() : SqlDistinct;
    if (!orderBy.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + orderBy;

    std::unique_ptr<DAORecordset> rs = db.Database->OpenRecordset(statement, Variant(int32_t(dao::dbOpenDynaset)));
    TRecordsetListItem *set = RecordsetList.Add();
    set->Filter.Assign(filter);
    set->SortOrder.Assign(order);
    set->XMLTitle = XMLTitle;
    set->XMLTemplateName = XMLTemplateName;
    set->SqlDistinct = SqlDistinct;
    set->MarkedQS = MarkedQS;
    Page.RecordsetGUID = set->GUID;

    const int perPage = CurrentXSLHeader().RecordsPerPage();
    int rows = 0;
    QString previous;
    if (TOrbDatabase::GotoFirst(*rs)) {
        while (!rs->EOF_()) {
            const Variant id = rs->GetCollect(Variant(QStringLiteral("ID")));
            if (!id.IsEmptyOrNull()) {
                set->IDList.Add(id.ToInt());
                ++rows;
                if (!toc.isEmpty()) {
                    const QString value =
                        TocKey(rs->GetCollect(Variant(QStringLiteral("TOC"))), tocDate, tocRealDate, previous);
                    if (value != previous) {
                        set->TocList.Add((rows + perPage - 1) / perPage, TocText(value, tocDate, previous));
                        previous = value;
                    }
                }
            }
            rs->MoveNext();
        }
    }
    if (perPage >= set->IDList.Count())
        set->TocList.Clear();
}

// ---------------------------------------------------------------- showing

void TVekExplorer::SaveFormData()
{
    if (TURLHistoryItem *entry = FURLHistory.Current())
        entry->FormData = FBrowser->FormData();
}

void TVekExplorer::ShowPage(QString Html, TURLHistoryItem *Entry, const QList<QByteArray> *Pictures)
{
    FEmptyDocument = false;
    emit SetPreviewPanePos(CurrentXSLHeader().PreviewPanePos());
    try {
        if (Entry && Entry->PageType != eptError)
            ProcessPage(Html);
        if (Entry) {
            Entry->Title = PageTitle(Html);
            Entry->Doc = Html;
            FDoRefreshOnResize = Entry->RefreshOnResize;
        }
        if (TOrbDatabase *db = OrbDatabase()) {
            // A page from the history shows its own pictures, not those of
            // the page before it.
            if (Pictures)
                db->PageImages.assign(Pictures->cbegin(), Pictures->cend());
            if (TURLHistoryItem *current = FURLHistory.Current())
                current->ImageStreamList = QList<QByteArray>(db->PageImages.cbegin(), db->PageImages.cend());
        }
        FBrowser->LoadHtml(Html);
        if (FMode == exmExplorerView && FBrowser->isVisible())
            FBrowser->setFocus();
        FocusPageEdit();
        FXSLParamValues.Clear();
    } catch (...) {
        if (Entry)
            FURLHistory.Remove(Entry);
        throw;
    }
}

void TVekExplorer::FocusPageEdit()
{
    QWidget *focus = FBrowser->FormControl(QStringLiteral("FOCUS"));
    if (!focus || !focus->isEnabled() || focus->focusPolicy() == Qt::NoFocus)
        return;
    focus->setFocus();
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        line->selectAll();
}

void TVekExplorer::GotoHistory(int NewIndex)
{
    if (NewIndex < 0 || NewIndex >= FURLHistory.Count())
        return;
    const TWait wait;
    try {
        SaveFormData();
        FURLHistory.SetIndex(NewIndex);
        TURLHistoryItem *entry = FURLHistory.Current();
        const QList<QByteArray> pictures = entry->ImageStreamList;
        ShowPage(entry->Doc, nullptr, &pictures);
        FBrowser->SetFormData(entry->FormData);
        emit NewDocument(entry->Title);
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
}

void TVekExplorer::GoHome(bool UseCache)
{
    try {
        const QString templateFile = Db().Templates.TemplateFile(FMode == exmWindow ? QStringLiteral("HomeExplorer")
                                                                                  : QStringLiteral("HomeMain"));
        if (!UseCache || ExplorerHomePage.Doc.isEmpty()) {
            GenerateDocument(templateFile);
            return;
        }
        // The cached page's pictures are those of the entry it was made
        // for, when that entry is still this home page; else none.
        QList<QByteArray> pictures;
        const int cached = ExplorerHomePage.URLHistoryIndex;
        if (cached >= 0 && cached < FURLHistory.Count() && FURLHistory.Item(cached)->PageType == eptIndex &&
            FURLHistory.Item(cached)->TemplateFile == templateFile)
            pictures = FURLHistory.Item(cached)->ImageStreamList;
        SaveFormData();
        TURLHistoryItem *entry =
            FURLHistory.Add(eptIndex, templateFile, QString(), QString(), -1, QString(), 0, nullptr);
        ShowPage(ExplorerHomePage.Doc, entry, &pictures);
        entry->XML = ExplorerHomePage.XML;
        emit NewDocument(entry->Title);
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
}

void TVekExplorer::Reformat()
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry)
        return;
    const int scroll = FBrowser->verticalScrollBar()->value();
    const QStringList state = FBrowser->FormData();
    FBrowser->LoadHtml(entry->Doc);
    FBrowser->SetFormData(state);
    FBrowser->verticalScrollBar()->setValue(scroll);
}

void TVekExplorer::Refresh()
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry)
        return;
    RefreshVisibleForms();
    try {
        const QString templateFile = entry->TemplateFile;
        switch (entry->PageType) {
        case eptError:
            break;
        case eptIndex:
            GenerateDocument(templateFile);
            break;
        case eptRecord:
            FXSLParamValues.Assign(&entry->XSLParamValues);
            GenerateDocument(templateFile, entry->RecordID);
            break;
        case eptList: {
            const TRecordsetListItem *set = RecordsetList.Find(entry->RecordsetGUID);
            if (!set)
                throw Exception(QStringLiteral("Invalid recordset."));
            // The set may leave the list while the new one is made.
            TSearchCriteria filter;
            filter.Assign(set->Filter);
            TSortOrder order;
            order.Assign(set->SortOrder);
            const QString title = set->XMLTitle, name = set->XMLTemplateName, distinct = set->SqlDistinct;
            const bool marked = set->MarkedQS;
            const int32_t pageNo = entry->PageNo;
            FXSLParamValues.Assign(&entry->XSLParamValues);
            GenerateDocument(templateFile, &filter, &order, title, name, distinct, marked, pageNo);
            break;
        }
        }
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
}

void TVekExplorer::ProcessTemplateLink(const QString &SRC, const QString &Target)
{
    TParseSRC link(this);
    link.Parse(SRC, CurrentTemplate(), true, false);
    FXSLParamValues.Assign(&link.XSLParamValues());
    const TWait wait;
    // A "_blank" link of a pane opens in the record-browser window.
    if (FMode == exmPane && Target.compare(QLatin1String("_blank"), Qt::CaseInsensitive) == 0) {
        TOrbDatabase &db = Db();
        switch (link.TemplateType()) {
        case ttyIndex:
            db.ShowInExplorer(link.Filename(), link.XSLParamValues());
            break;
        case ttyRecord:
            db.ShowInExplorer(link.Filename(), link.RecordID(), link.XSLParamValues());
            break;
        case ttyList:
            if (link.PageNo() != -1) {
                const TURLHistoryItem *entry = FURLHistory.Current();
                db.ShowInExplorer(link.Filename(), entry ? entry->RecordsetGUID : QString(), link.XSLParamValues(),
                                  link.PageNo());
            } else {
                db.ShowInExplorer(link.Filename(), link.Filter(), link.SortOrder(), link.XMLTitle(),
                                  link.XMLTemplateName(), link.SqlDistinct(), link.XSLParamValues());
            }
            break;
        case ttyUnknown:
            break;
        }
        FXSLParamValues.Clear();
        return;
    }
    switch (link.TemplateType()) {
    case ttyIndex:
        GenerateDocument(link.Filename());
        break;
    case ttyRecord:
        GenerateDocument(link.Filename(), link.RecordID());
        break;
    case ttyList:
        if (link.PageNo() != -1) {
            const TURLHistoryItem *entry = FURLHistory.Current();
            GenerateDocument(link.Filename(), entry ? entry->RecordsetGUID : QString(), link.PageNo());
        } else {
            GenerateDocument(link.Filename(), &link.Filter(), &link.SortOrder(), link.XMLTitle(),
                             link.XMLTemplateName(), link.SqlDistinct(), link.MarkedQS(), 1);
        }
        break;
    case ttyUnknown:
        break;
    }
}

void TVekExplorer::ExploreByTemplateID(const QString &pTemplateID, int32_t pRecordID, const QString &pTemplateFile)
{
    ClosePopups();
    FTemplateID = pTemplateID;
    FRecordID = pRecordID;
    if (pRecordID == -1)
        return;
    try {
        TOrbDatabase &db = Db();
        QString file;
        if (!pTemplateFile.isEmpty()) {
            file = pTemplateFile;
            const QString folder = db.Templates.GetFolder();
            const QFileInfo info(pTemplateFile);
            FSpecialTemplate = IncludeTrailingPathDelimiter(info.absolutePath()) == folder
                                   ? pTemplateFile
                                   : folder + info.fileName();
        } else {
            file = db.Templates.TemplateFile(pTemplateID);
            FSpecialTemplate.clear();
        }
        if (!FileExistsEx(file) && file.endsWith(QLatin1String("browse.xsl"), Qt::CaseInsensitive)) {
            const QString plain = file.left(file.size() - 10) + QStringLiteral(".xsl");
            if (FileExistsEx(plain))
                file = plain;
        }
        if (!FileExistsEx(file))
            throw Exception(QStringLiteral("File '%1' could not be found").arg(file) + kCrLf +
                            QStringLiteral("Make sure you have selected the correct folder under Tools->Explorer "
                                           "Templates."));
        CurrentXSLHeader().Parse(file);
        if (CurrentXSLHeader().TemplateType() == ttyIndex)
            GenerateDocument(file);
        else
            GenerateDocument(file, pRecordID);
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
}
