// The record browser: a control that makes its pages itself. Every page
// comes from an XSL template: the database object writes the records the
// page needs as XML, the template turns the XML into HTML, the page
// processing fills in what the XML does not carry (memos, counts, link
// checks, pictures from the database), and the HTML display shows it.
// Links of a page are template links or commands; following them makes
// the next page. The browser keeps a history for Back and Forward, the
// record sets of list pages for paging (program-wide) and a cached home
// page.
//
// Page generation, link and navigation failures show an error page in the
// browser instead of a message box.
#pragma once

#include "browse/explorer/ExplorerHistory.h"
#include "browse/schema/ExplorerTypes.h"
#include "browse/pages/ParseSRC.h"
#include "browse/explorer/VekExplorerOptions.h"
#include "browse/pages/VekXSLParser.h"
#include "browse/pages/XSLParamValues.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class HtmlView;
class IExplorerSetDataHost;
class QAction;
class QDialog;
class QMenu;
class QTimer;
class TExplorerSetData;
class TPageMetafiles;
class TSearchCriteria;
class TSortOrder;
class TVekImageList;

class TVekExplorer : public QWidget, public IExplorerLinkHost
{
    Q_OBJECT

public:
    explicit TVekExplorer(QWidget *AOwner = nullptr);
    ~TVekExplorer() override;

    // ---- properties

    TExplorerMode Mode() const { return FMode; }
    void SetMode(TExplorerMode Value) { FMode = Value; }
    bool EmptyDocument() const { return FEmptyDocument; }
    bool Loading() const { return FLoading; }
    // Record and template ID of the last ExploreByTemplateID.
    int32_t RecordID() const { return FRecordID; }
    const QString &TemplateID() const { return FTemplateID; }
    TURLHistory &URLHistory() { return FURLHistory; }
    const TURLHistory &URLHistory() const { return FURLHistory; }
    // Parameters for the next page; emptied after every page shown.
    TXSLParamValues &XSLParamValues() { return FXSLParamValues; }
    // The window that hosts the browser (not owned).
    QWidget *ExplorerForm() const { return FExplorerForm; }
    void SetExplorerForm(QWidget *Value) { FExplorerForm = Value; }
    // Where link targets are shown (not owned; may stay unset).
    QStatusBar *Statusbar() const { return FStatusbar; }
    void SetStatusbar(QStatusBar *Value) { FStatusbar = Value; }
    // The display's margins in pixels.
    int MarginX() const { return FMarginX; }
    void SetMarginX(int Value) { FMarginX = Value; }
    int MarginY() const { return FMarginY; }
    void SetMarginY(int Value) { FMarginY = Value; }
    // The page depends on the display's size (the template asks for it).
    bool DoRefreshOnResize() const { return FDoRefreshOnResize; }
    // A template chosen instead of the table's default one.
    const QString &SpecialTemplate() const { return FSpecialTemplate; }
    void SetSpecialTemplate(const QString &Value) { FSpecialTemplate = Value; }
    // The HTML display.
    HtmlView *Browser() const { return FBrowser; }
    int SelLength() const;

    // ---- operations

    // Shows nothing (a refresh waiting for the end of a resize is dropped).
    void Clear();
    // Clear, and the history emptied.
    void ClearHistory();
    // The selection of a focused edit box of the page, else of the page.
    void CopyToClipboard();
    void SelectAll();
    // The template of the current history entry; empty without one.
    QString CurrentTemplate() const;
    // Shows an error page for E (with an entry of its own in the history).
    void DisplayErrorInBrowser(const std::exception &E);
    // The database object's EditRecord for the current record page.
    void Edit();

    // A record page (or an index page, for an index template) by template
    // ID; pTemplateFile, when given, is used instead of the ID's template.
    void ExploreByTemplateID(const QString &pTemplateID, int32_t pRecordID, const QString &pTemplateFile = QString());
    // An index page.
    void GenerateDocument(const QString &TemplateFile);
    // A record page.
    void GenerateDocument(const QString &TemplateFile, int32_t RecordID);
    // A list page of a new record set.
    void GenerateDocument(const QString &TemplateFile, const TSearchCriteria *Filter, const TSortOrder *SortOrder,
                          const QString &XMLTitle, const QString &XMLTemplateName, const QString &SqlDistinct,
                          bool MarkedQS, int32_t PageNo);
    // Another page of a kept record set.
    void GenerateDocument(const QString &TemplateFile, const QString &RecordsetGUID, int32_t PageNo);
    // Shows a history entry; an index out of range does nothing.
    void GotoHistory(int NewIndex);
    // The home page ("HomeExplorer" in a window, else "HomeMain"); from the
    // cache when UseCache and one is kept.
    void GoHome(bool UseCache);
    // Follows a template link; Target is the followed link's target
    // attribute. Failures pass on.
    void ProcessTemplateLink(const QString &SRC, const QString &Target = QString());
    // Shows the current entry's HTML again, at the same place.
    void Reformat();
    // Makes the current page again from the database.
    void Refresh();

    // ---- page processing

    // Fills in a new page: link filter, memo placeholders, link
    // validation, the database object's page commands.
    void ProcessPage(QString &Page);
    // The page for saving as TargetFile: its pictures written beside the
    // file and its picture sources pointing at them.
    QString PrepareHTMLForSave(const QString &HTML, const QString &TargetFile);
    // Applies the program's display options (ExplorerOptionsOrDefaults) to
    // the display: fonts, text size, colours.
    void ApplyDisplayOptions();

    // ---- what the user does on a shown page (VekExplorerActions.cpp)

    // The genre and rating pop-ups of the browser (the product's command
    // handler opens them).
    TExplorerSetData *ExplorerSetData() const;
    // A link of the page was clicked (Target: its target attribute). Every
    // link but an anchor of the page ("#...") is the browser's: Handled is
    // set and the link follows its rule (VekExplorerLinks.h); a failure
    // shows an error page.
    void HotSpotClick(const QString &SRC, const QString &Target, bool &Handled);
    // The mouse came over a link (empty: left it): the link is shown in the
    // browser's status bar, else in the application object's.
    void HotSpotCovered(const QString &SRC);
    // A form of the page was submitted: followed as the template link its
    // fields fold into.
    void FormSubmit(const QString &Action, const QString &Target, const QStringList &Fields);
    // A key of the display; True when the browser used it: F5 refreshes
    // (not in a pane); on a list page Left and Right go to the previous and
    // next page.
    bool ViewerKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // The find dialog (the first time the search starts at the top).
    void Find();
    void HideFindDialog();
    QDialog *FindDialog() const;
    // Searches the page from the caret; at the end a message says so.
    bool FindNext(const QString &Text, bool MatchCase, bool Down);
    // The print dialog, then the page, with the options' margins.
    void Print();
    // The page's HTML (links for the product only and template links
    // removed, pictures written beside the file) or its XML, saved under a
    // name the user picks in the options' save folder.
    void SaveHTML();
    void SaveXML();
    // The options dialog over the browser's window.
    void EditOptions();
    // The current template in the user's editor.
    void EditTemplate();
    // Forgets the special template and shows the record with the default
    // one.
    void UseDefaultTemplate();
    // Shows the current page in the record-browser window.
    void ExplorerWindow();
    // The context menu; MenuPopup enables and shows its items for the
    // current page (done each time it opens). Items by position: 0 Back,
    // 1 Forward, 2 Home, 3 Refresh, 5 Edit..., 8 Find..., 9 Select All,
    // 10 Copy, 12 Print..., 13 Save HTML..., 14 Save XML..., 16 Edit XSL
    // Template..., 17 Use Default Template, 18 Explorer Window,
    // 20 Options...; 4, 7, 11, 15 and 19 are separators, 6 is kept hidden.
    QMenu *ContextMenu() const;
    QAction *MenuItem(int Position) const;
    void MenuPopup();

    // ---- what a template link needs of the browser

    bool CurrentPage(TExplorerLinkPage &Page) const override;
    bool FindRecordset(const QString &GUID, TExplorerLinkRecordset &Recordset) const override;

signals:
    // A page was shown (its title; empty after Clear).
    void NewDocument(const QString &Title);
    // The template's preview-pane position.
    void SetPreviewPanePos(TPreviewPanePos Pos);
    // The display options were applied.
    void SetToolbar();
    // A value was changed through the genre and rating pop-ups.
    void DataSet(TExplorerSetData *Sender);
    // The user chose "Use Default Template".
    void UseDefaultTemplateChosen();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    // A disabled browser shows its page on the button face colour.
    void changeEvent(QEvent *Event) override;

private:
    struct TPage;
    void Generate(const QString &TemplateFile, TExplorerPageType Kind, const std::function<void(TPage &)> &Write);
    void BuildRecordset(TPage &Page, const TSearchCriteria *Filter, const TSortOrder *SortOrder,
                        const QString &XMLTitle, const QString &XMLTemplateName, const QString &SqlDistinct,
                        bool MarkedQS);
    void ShowPage(QString Html, TURLHistoryItem *Entry, const QList<QByteArray> *Pictures);
    void SaveFormData();
    // The page's edit box named "FOCUS" takes the focus with its text
    // selected (when it can).
    void FocusPageEdit();
    void ClosePopups();
    void SetUpInteraction();
    // A size change waits here half a second (and while the left mouse
    // button is held) before the page that depends on it is made again.
    void RefreshTimerTimer();

    TExplorerMode FMode = exmPane;
    bool FEmptyDocument = true;
    QPointer<QWidget> FExplorerForm;
    bool FLoading = false;
    int FMarginX = 3;
    int FMarginY = 3;
    int32_t FRecordID = -1;
    QPointer<QStatusBar> FStatusbar;
    QString FTemplateID;
    TURLHistory FURLHistory;
    TXSLParamValues FXSLParamValues;
    HtmlView *FBrowser = nullptr;
    std::unique_ptr<TPageMetafiles> FMetafiles;
    bool FDoRefreshOnResize = false;
    QString FSpecialTemplate;
    std::unique_ptr<IExplorerSetDataHost> FSetDataHost;
    std::unique_ptr<TExplorerSetData> FExplorerSetData;
    QTimer *FRefreshTimer = nullptr;
    QMenu *FMenu = nullptr;
    QList<QAction *> FMenuItems;
    TVekImageList *FImageList = nullptr;
    QPointer<QDialog> FFindDialog;
};

// Every live record browser, in the order they were made.
extern QList<TVekExplorer *> ExplorerList;

// Start-up of the record browser's unit: the application object makes the
// display options when its short name is set, and the mouse's back and
// forward buttons page through the history of the browser whose display
// has the focus.
void InitVekExplorerUnit();
// The browser whose display Focused is; nullptr for any other widget.
TVekExplorer *ExplorerOfDisplay(QWidget *Focused);

// Link filters over the whole text of a page. Links are the anchors (and
// image-map areas) of the parsed page, however their tags are written;
// an anchor's link is classified by the database object's IsLinkOfKind as
// written and as followed (URL escapes decoded), both lower-cased.
// Links of that kind lose their anchor: an anchor holding a picture goes
// with what it holds, any other keeps its content.
void RemoveLinksOfKind(QString &Page, int Kind);
// Template links (".xsl" or "orderby=" in the link) keep only their text.
void RemoveTemplateLinks(QString &Page);
