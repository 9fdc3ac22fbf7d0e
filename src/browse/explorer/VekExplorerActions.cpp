// The record browser's handling of what the user does on a shown page:
// clicked and covered links, submitted forms, keys, the refresh after a
// resize, the context menu, finding, printing, saving, the options dialog,
// the template editor and the record-browser window.
#include "browse/explorer/VekExplorer.h"

#include "browse/resources/BrowseResources.h"
#include "browse/explorer/HtmlView.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/explorer/VekExplorerCommands.h"
#include "browse/explorer/VekExplorerLinks.h"
#include "browse/explorer/VekExplorerOptions.h"
#include "browse/explorer/VekExplorerOptionsForm.h"
#include "browse/explorer/VekExplorerSetData.h"
#include "controls/VekImageList.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/OpenDialog.h"
#include "platform/vcl/ShortCut.h"
#include "platform/win/SystemInfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// What the genre and rating pop-ups need of their browser.
class TSetDataHost : public IExplorerSetDataHost
{
public:
    explicit TSetDataHost(TVekExplorer &Explorer) : FExplorer(Explorer) {}
    void RepaintViewer() override { FExplorer.Browser()->viewport()->repaint(); }
    void RefreshPage() override { FExplorer.Refresh(); }
    void DataSet(TExplorerSetData &Sender) override { emit FExplorer.DataSet(&Sender); }
    bool CurrentDocument(QString &Doc) override
    {
        const TURLHistoryItem *entry = FExplorer.URLHistory().Current();
        if (!entry)
            return false;
        Doc = entry->Doc;
        return true;
    }
    void ReformatDocument(const QString &Doc) override
    {
        TURLHistoryItem *entry = FExplorer.URLHistory().Current();
        if (!entry)
            return;
        entry->Doc = Doc;
        FExplorer.Reformat();
    }

private:
    TVekExplorer &FExplorer;
};

bool GuestReadOnly()
{
    const TOrbDatabase *db = OrbDatabase();
    return db && db->GuestReadOnly;
}

TOrbDatabase &Db()
{
    TOrbDatabase *db = OrbDatabase();
    if (!db)
        throw Exception(QStringLiteral("No database is open."));
    return *db;
}

} // namespace

// The find dialog: a text, "Match case", the direction and "Find Next". It
// stays open beside the page.
class TExplorerFindDialog : public QDialog
{
public:
    explicit TExplorerFindDialog(TVekExplorer &Explorer) : QDialog(&Explorer)
    {
        setWindowTitle(QStringLiteral("Find"));
        txtFind = new QLineEdit(this);
        chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
        rbtUp = new QRadioButton(QStringLiteral("&Up"), this);
        rbtDown = new QRadioButton(QStringLiteral("&Down"), this);
        rbtDown->setChecked(true);
        btnFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
        btnFindNext->setDefault(true);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        auto *layout = new QVBoxLayout(this);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Fi&nd what:"), this));
        row->addWidget(txtFind, 1);
        row->addWidget(btnFindNext);
        layout->addLayout(row);
        auto *options = new QHBoxLayout;
        options->addWidget(chkMatchCase);
        options->addStretch(1);
        options->addWidget(rbtUp);
        options->addWidget(rbtDown);
        options->addWidget(cancel);
        layout->addLayout(options);
        connect(btnFindNext, &QPushButton::clicked, this,
                [this, &Explorer] { Explorer.FindNext(txtFind->text(), chkMatchCase->isChecked(), rbtDown->isChecked()); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    }

    QLineEdit *txtFind;
    QCheckBox *chkMatchCase;
    QRadioButton *rbtUp;
    QRadioButton *rbtDown;
    QPushButton *btnFindNext;
};

void TVekExplorer::SetUpInteraction()
{
    EnsureBrowseResources();
    FSetDataHost = std::make_unique<TSetDataHost>(*this);
    FExplorerSetData = std::make_unique<TExplorerSetData>(FSetDataHost.get());

    FRefreshTimer = new QTimer(this);
    FRefreshTimer->setInterval(500);
    connect(FRefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });

    connect(FBrowser, &HtmlView::HotSpotClick, this,
            [this](const QString &Link, const QString &Target, bool &Handled) { HotSpotClick(Link, Target, Handled); });
    connect(FBrowser, &HtmlView::HotSpotCovered, this, [this](const QString &Link) { HotSpotCovered(Link); });
    connect(FBrowser, &HtmlView::FormSubmit, this,
            [this](const QString &Action, const QString &Target, const QStringList &Fields) {
                FormSubmit(Action, Target, Fields);
            });
    FBrowser->installEventFilter(this);
    // The focus coming to the display from elsewhere goes on to the page's
    // "FOCUS" edit box, as after showing a page.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *Old, QWidget *Now) {
        if (Now == FBrowser && Old != FBrowser && !(Old && FBrowser->isAncestorOf(Old)))
            FocusPageEdit();
    });

    // The context menu.
    FImageList = new TVekImageList(this);
    for (const char *name : {"explorerback", "explorerforward", "explorerhome", "explorerrefresh", "recordedit", "copy",
                             "print", "filesave", "find", "explorershowinlist", "options", "exportxml", "selectall",
                             "explorer"})
        FImageList->AddBitmap(QString::fromLatin1(name), 0xFF00FF);
    FMenu = new QMenu(this);
    struct TItem {
        const char *Caption;
        TShortCut ShortCut;
        int Picture;
        std::function<void()> Action;
    };
    const TItem items[] = {
        {"Back", 32805, 0, [this] { GotoHistory(FURLHistory.Index() - 1); }},
        {"Forward", 32807, 1, [this] { GotoHistory(FURLHistory.Index() + 1); }},
        {"Home", 36, 2, [this] { GoHome(true); }},
        {"Refresh", 16466, 3, [this] { Refresh(); }},
        {nullptr, 0, -1, {}},
        {"Edit...", 16453, 4, [this] { Edit(); }},
        {"", 0, -1, {}},
        {nullptr, 0, -1, {}},
        {"Find...", 16454, 8, [this] { Find(); }},
        {"Select All", 16449, 12, [this] { SelectAll(); }},
        {"Copy", 16451, 5, [this] { CopyToClipboard(); }},
        {nullptr, 0, -1, {}},
        {"Print...", 0, 6, [this] { Print(); }},
        {"Save HTML...", 0, 7, [this] { SaveHTML(); }},
        {"Save XML...", 0, 11, [this] { SaveXML(); }},
        {nullptr, 0, -1, {}},
        {"Edit XSL Template...", 0, -1, [this] { EditTemplate(); }},
        {"Use Default Template", 0, -1, [this] { UseDefaultTemplate(); }},
        {"Explorer Window", 0, 13, [this] { ExplorerWindow(); }},
        {nullptr, 0, -1, {}},
        {"Options...", 0, 10, [this] { EditOptions(); }},
    };
    for (const TItem &item : items) {
        if (!item.Caption) {
            FMenuItems.append(FMenu->addSeparator());
            continue;
        }
        QAction *action = FMenu->addAction(QString::fromLatin1(item.Caption));
        if (item.ShortCut != scNone) {
            action->setShortcut(ShortCutToKeySequence(item.ShortCut));
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setProperty("ShortCut", int(item.ShortCut));
        }
        if (item.Picture >= 0 && item.Picture < FImageList->Count())
            action->setIcon(QIcon(FImageList->Image(item.Picture)));
        if (item.Action) {
            const std::function<void()> run = item.Action;
            connect(action, &QAction::triggered, this, [run] { run(); });
        }
        FMenuItems.append(action);
    }
    FBrowser->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FBrowser, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        MenuPopup();
        FMenu->popup(FBrowser->mapToGlobal(Pos));
    });
}

TVekExplorer *ExplorerOfDisplay(QWidget *Focused)
{
    if (!qobject_cast<HtmlView *>(Focused))
        return nullptr;
    return qobject_cast<TVekExplorer *>(Focused->parentWidget());
}

void InitVekExplorerUnit()
{
    InstallExplorerOptionsFactory();
    TOrbApp::BrowserHistoryNavigator = [](QWidget *Focused, int Step) {
        TVekExplorer *browser = ExplorerOfDisplay(Focused);
        if (!browser)
            return false;
        browser->GotoHistory(browser->URLHistory().Index() + Step);
        return true;
    };
}

TExplorerSetData *TVekExplorer::ExplorerSetData() const { return FExplorerSetData.get(); }

// ---------------------------------------------------------------- links

void TVekExplorer::HotSpotClick(const QString &SRC, const QString &Target, bool &Handled)
{
    const TExplorerLink link = ClassifyExplorerLink(SRC);
    if (link.Kind == elkAnchor)
        return;
    if (AppInstance)
        AppInstance->Statusbar(stbText, QString());
    Handled = true;
    try {
        TOrbApp *app = AppInstance;
        const bool enqueue = app && app->EnqueueFile();
        switch (link.Kind) {
        case elkAnchor:
            break;
        case elkCommand:
            if (Db().RunCommand(link.Text, this) && isVisible()) {
                try {
                    Refresh();
                } catch (...) {
                    // a failed refresh after a command is of no interest
                }
            }
            break;
        case elkGoHome:
            GoHome(true);
            break;
        case elkBack:
            GotoHistory(FURLHistory.Index() - 1);
            break;
        case elkRefresh:
            Refresh();
            break;
        case elkPlay:
        case elkPlayEnqueue:
            if (link.ID1 > 0)
                Db().PlayRecord(link.ID1, link.Kind == elkPlayEnqueue || enqueue);
            break;
        case elkPlayAll:
        case elkPlayAllEnqueue:
            if (link.ID1 > 0)
                Db().PlayRange(link.ID1, link.ID2, link.Kind == elkPlayAllEnqueue || enqueue);
            break;
        case elkPlayPlaylist:
        case elkPlayPlaylistEnqueue:
            if (link.ID1 > 0)
                Db().PlayPlaylist(link.ID1, link.Kind == elkPlayPlaylistEnqueue || enqueue);
            break;
        case elkPlayFilter:
        case elkPlayFilterEnqueue:
            Db().PlayFilter(link.Text, link.Kind == elkPlayFilterEnqueue || enqueue);
            break;
        case elkPlayVideo:
            if (link.ID1 > 0)
                Db().PlayVideo(link.ID1);
            break;
        case elkLocalFile:
            OpenExplorerFile(link.Text);
            break;
        case elkMail:
            if (app)
                app->SendEMail(link.Text, QString());
            break;
        case elkWeb:
            if (app)
                app->LaunchWebBrowser(link.Text, false);
            break;
        case elkTemplate:
            ProcessTemplateLink(link.Link, Target);
            break;
        }
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
}

void TVekExplorer::HotSpotCovered(const QString &SRC)
{
    const QString link = SRC.isEmpty() ? QString() : ClassifyExplorerLink(SRC).Link;
    // A Qt status bar shows its text as it is: an "&" needs no doubling to
    // show as itself.
    if (FStatusbar)
        FStatusbar->showMessage(link);
    else if (AppInstance)
        AppInstance->Statusbar(stbText, link);
}

void TVekExplorer::FormSubmit(const QString &Action, const QString & /*Target*/, const QStringList &Fields)
{
    try {
        ProcessTemplateLink(FoldFormIntoLink(Action, Fields));
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
}

// ---------------------------------------------------------------- keys, size

bool TVekExplorer::ViewerKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_F5 && Shift == Qt::NoModifier) {
        if (FMode == exmPane)
            return false;
        Refresh();
        return true;
    }
    if ((Key != Qt::Key_Left && Key != Qt::Key_Right) || (Shift & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry || entry->PageType != eptList)
        return false;
    try {
        int page = entry->PageNo;
        if (Key == Qt::Key_Left) {
            if (page <= 1)
                return true;
            --page;
        } else {
            const TRecordsetListItem *set = RecordsetList.Find(entry->RecordsetGUID);
            if (!set)
                throw Exception(QStringLiteral("Invalid recordset."));
            XSLParser->Parse(entry->TemplateFile);
            if (page >= ExplorerListPageCount(set->IDList.Count(), XSLParser->RecordsPerPage()))
                return true;
            ++page;
        }
        ProcessTemplateLink(QStringLiteral("PG=%1").arg(page));
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
    return true;
}

bool TVekExplorer::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FBrowser && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (ViewerKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TVekExplorer::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (FDoRefreshOnResize && width() > 0 && height() > 0)
        FRefreshTimer->start();
}

void TVekExplorer::RefreshTimerTimer()
{
    // Not while the user is still dragging the window's edge.
    if (LeftMouseButtonDown())
        return;
    FRefreshTimer->stop();
    Refresh();
}

void TVekExplorer::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() != QEvent::EnabledChange)
        return;
    THtmlViewSettings settings = FBrowser->Settings();
    settings.Background = isEnabled() ? VekColorToQColor(ExplorerOptionsOrDefaults().ColorBackground())
                                      : palette().color(QPalette::Button);
    FBrowser->SetSettings(settings);
}

// ---------------------------------------------------------------- context menu

void TVekExplorer::MenuPopup()
{
    const int index = FURLHistory.Index();
    const int count = FURLHistory.Count();
    const TURLHistoryItem *entry = FURLHistory.Current();
    const bool shown = !FEmptyDocument && entry;
    const bool guest = GuestReadOnly();
    const bool canRefresh = shown && entry->PageType != eptError;
    auto item = [this](int Position) { return FMenuItems.at(Position); };
    auto keepShortCut = [](QAction *Action, bool Keep) {
        Action->setShortcut(Keep ? ShortCutToKeySequence(TShortCut(Action->property("ShortCut").toInt()))
                                 : QKeySequence());
    };
    item(0)->setEnabled(index > 0);
    item(1)->setEnabled(index >= 0 && index < count - 1);
    item(2)->setVisible(FMode != exmPane);
    item(3)->setEnabled(canRefresh);
    keepShortCut(item(3), FMode != exmPane);
    bool canEdit = false;
    if (entry && entry->PageType == eptRecord && !guest) {
        if (const TOrbDatabase *db = OrbDatabase()) {
            try {
                canEdit = db->Tables.GetItem(entry->Table)->CanEditRecord;
            } catch (...) {
                canEdit = false;
            }
        }
    }
    item(5)->setEnabled(canEdit);
    item(5)->setVisible(!guest);
    keepShortCut(item(5), FMode != exmPane);
    item(6)->setEnabled(false);
    item(6)->setVisible(false);
    item(8)->setEnabled(shown);
    item(9)->setEnabled(shown);
    QWidget *focused = QApplication::focusWidget();
    item(10)->setEnabled(SelLength() != 0 || qobject_cast<QLineEdit *>(focused) ||
                         qobject_cast<QPlainTextEdit *>(focused));
    item(12)->setEnabled(shown);
    item(13)->setEnabled(shown && !guest);
    item(13)->setVisible(!guest);
    const bool hasXML = entry && !entry->XML.isEmpty();
    item(14)->setEnabled(hasXML && !guest);
    item(14)->setVisible(hasXML && !guest);
    item(16)->setEnabled(entry && !entry->TemplateFile.isEmpty() && shown && !guest);
    item(16)->setVisible(!guest);
    bool special = false;
    if (!FSpecialTemplate.isEmpty()) {
        QString named;
        if (const TOrbDatabase *db = OrbDatabase())
            named = db->Templates.TemplateFile(FTemplateID);
        special = QFileInfo(FSpecialTemplate).absoluteFilePath() != QFileInfo(named).absoluteFilePath();
    }
    item(17)->setVisible(special);
    item(18)->setVisible(FMode == exmPane || FMode == exmExplorerView);
    item(18)->setEnabled(canRefresh);
    item(20)->setEnabled(!guest);
    item(20)->setVisible(!guest);
}

QMenu *TVekExplorer::ContextMenu() const { return FMenu; }

QAction *TVekExplorer::MenuItem(int Position) const { return FMenuItems.value(Position); }

void TVekExplorer::UseDefaultTemplate()
{
    FSpecialTemplate.clear();
    emit UseDefaultTemplateChosen();
    ExploreByTemplateID(FTemplateID, FRecordID, QString());
}

void TVekExplorer::EditTemplate()
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry)
        return;
    const QString error = OpenTemplateSource(entry->TemplateFile);
    if (!error.isEmpty())
        ShowMsgBox(error, QStringLiteral("Edit XSL Template"), MB_ICONERROR);
}

void TVekExplorer::EditOptions() { EditExplorerOptions(this); }

void TVekExplorer::ExplorerWindow()
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry)
        return;
    try {
        TOrbDatabase &db = Db();
        // The window's browser takes the parameters: the entry may go
        // while the page is made.
        const QString templateFile = entry->TemplateFile;
        TXSLParamValues params;
        params.Assign(&entry->XSLParamValues);
        switch (entry->PageType) {
        case eptIndex:
            db.ShowInExplorer(templateFile, params);
            break;
        case eptRecord:
            db.ShowInExplorer(templateFile, entry->RecordID, params);
            break;
        default:
            db.ShowInExplorer(templateFile, QString(entry->RecordsetGUID), params, entry->PageNo);
            break;
        }
    } catch (const std::exception &e) {
        DisplayErrorInBrowser(e);
    }
}

// ---------------------------------------------------------------- find

void TVekExplorer::Find()
{
    if (!FFindDialog) {
        FFindDialog = new TExplorerFindDialog(*this);
        FBrowser->moveCursor(QTextCursor::Start);
    }
    FFindDialog->show();
    FFindDialog->raise();
    FFindDialog->activateWindow();
}

QDialog *TVekExplorer::FindDialog() const { return FFindDialog; }

void TVekExplorer::HideFindDialog()
{
    if (FFindDialog)
        FFindDialog->hide();
}

bool TVekExplorer::FindNext(const QString &Text, bool MatchCase, bool Down)
{
    QTextDocument::FindFlags flags;
    if (MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (!Down)
        flags |= QTextDocument::FindBackward;
    if (FBrowser->find(Text, flags))
        return true;
    ShowMsgBox(QStringLiteral("No further occurrences of \"%1\".").arg(Text), QStringLiteral("Find"),
               MB_ICONINFORMATION);
    return false;
}

// ---------------------------------------------------------------- print

void TVekExplorer::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    const TExplorerOptions &options = ExplorerOptionsOrDefaults();
    printer.setPageMargins(QMarginsF(10.0 * ExplorerMarginCentimetres(options.MarginLeft),
                                     10.0 * ExplorerMarginCentimetres(options.MarginTop),
                                     10.0 * ExplorerMarginCentimetres(options.MarginRight),
                                     10.0 * ExplorerMarginCentimetres(options.MarginBottom)),
                           QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 9999);
    dialog.setFromTo(1, 1);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (Dialogs().ShowModalForm(dialog) != QDialog::Accepted)
        return;
    if (printer.printRange() != QPrinter::PageRange)
        printer.setFromTo(1, 9999);
    FBrowser->document()->print(&printer);
}

// ---------------------------------------------------------------- save

namespace {

void WriteUtf8(const QString &File, const QString &Text, bool ByteOrderMark)
{
    QSaveFile out(File);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(File), out.errorString()));
    if (ByteOrderMark)
        out.write("\xEF\xBB\xBF");
    out.write(Text.toUtf8());
    if (!out.commit())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(File), out.errorString()));
}

// Asks for the file (the title as its name, "Save <Kind>" as the caption,
// in the options' save folder), writes it and keeps its folder as the save
// folder. A failure is shown under the dialog's caption.
void SavePage(const QString &Kind, const QString &Filter, const QString &Title,
              const std::function<void(const QString &File)> &Write)
{
    if (!ExplorerOptions())
        CreateExplorerOptions();
    TSaveDialog dialog;
    dialog.DefaultExt = Kind.toLower();
    dialog.Filter = Filter;
    dialog.Title = QStringLiteral("Save ") + Kind;
    dialog.InitialDir = ExplorerOptions()->SaveFolder();
    dialog.FileName = ExplorerSaveFileName(Title, QLatin1Char('.') + Kind.toLower());
    if (!dialog.Execute())
        return;
    try {
        Write(dialog.FileName);
        ExplorerOptions()->SetSaveFolder(QFileInfo(dialog.FileName).absolutePath());
    } catch (const std::exception &e) {
        ShowMsgBox(ExceptionMessage(e), dialog.Title, MB_ICONERROR);
    }
}

} // namespace

void TVekExplorer::SaveHTML()
{
    TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry)
        return;
    SavePage(QStringLiteral("HTML"), QStringLiteral("HTML Files|*.htm;*.html|All Files|*.*"), entry->Title,
             [this, entry](const QString &File) {
                 // The entry keeps the page as it was saved.
                 QString html = entry->Doc;
                 RemoveLinksOfKind(html, 8);
                 RemoveTemplateLinks(html);
                 entry->Doc = PrepareHTMLForSave(html, File);
                 WriteUtf8(File, entry->Doc, false);
             });
}

void TVekExplorer::SaveXML()
{
    const TURLHistoryItem *entry = FURLHistory.Current();
    if (!entry)
        return;
    SavePage(QStringLiteral("XML"), QStringLiteral("XML Files|*.xml|All Files|*.*"), entry->Title,
             [entry](const QString &File) { WriteUtf8(File, entry->XML, true); });
}
