// The one application object of a process. It holds the product's names,
// folder names and settings object, hooks the toolkit application's
// exception, hint and message events, and offers the error boxes,
// confirmations and wait cursor that every window uses.
//
// Lifetime: created by the main window first thing and freed last. The
// constructor sets AppInstance to the new object; the destructor clears it
// and unhooks the application events. The settings object made by
// CreateConfigObject outlives it and lives until the process ends.
#pragma once

#include "core/OrbAppServices.h"
#include "core/OrbConfig.h"
#include "core/VekTypes.h"
#include "platform/ole/Exception.h"

#include <QAction>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class DAORecordset;
class TAutoReference;
class QDialog;
class QEvent;
class QMenu;
class QObject;
class QStatusBar;
class QWidget;
class TDBField;
class TOrbInternetDLL;
class TSitesMenu;

// A class reference to TOrbInternetDLL or a descendant: makes one. The
// catalogue browser's OrbInternetDLL.h gives InternetDLLClass<T>().
using TOrbInternetDLLClass = std::function<std::shared_ptr<TOrbInternetDLL>()>;

class TfrmStatisticsBase;
// A class reference to the product's statistics window (a descendant of
// the catalogue browser's TfrmStatisticsBase): makes one without an owner.
using TStatisticsFormClass = std::function<std::unique_ptr<TfrmStatisticsBase>()>;
// A class reference to one of the product's dialogs: makes one, a child of
// Owner (may be null).
using TFormClass = std::function<std::unique_ptr<QDialog>(QWidget *Owner)>;

// Marks an error text that is already complete ("RUN-TIME ERROR: ...").
class TRunTimeErrorException : public Exception
{
public:
    using Exception::Exception;
};

class TOrbApp
{
public:
    TOrbApp();
    virtual ~TOrbApp();
    TOrbApp(const TOrbApp &) = delete;
    TOrbApp &operator=(const TOrbApp &) = delete;

    // Settings.
    TOrbConfig *Config() const { return FConfig; }
    // Creates the settings object through the class reference, stores it in
    // Config and returns it. It is kept until the process ends.
    TOrbConfig *CreateConfigObject(TConfigClass ConfigClass);

    // The loader of the internet plug-in library; null until
    // CreateInternetDLLObject made it.
    TOrbInternetDLL *InternetDLL() const { return FInternetDLL.get(); }
    // Makes a loader of the class, keeps it in InternetDLL and returns it.
    TOrbInternetDLL *CreateInternetDLLObject(const TOrbInternetDLLClass &InternetDLLClass);
    // The running reference numbers a product gives its new records
    // (nothing in this program asks for one): made by the constructor, freed
    // with the application object.
    TAutoReference *AutoReference() const { return FAutoReference.get(); }
    // The product's sites menu (null in this program); freed with the
    // application object.
    std::shared_ptr<TSitesMenu> SitesMenu;
    // The product's dialogs; each is unset (the default) when the product
    // has none, and what would open it then does nothing.
    TFormClass ExportExcelFormClass;
    TFormClass ExportHTMLFormClass;
    TFormClass ExportiPodFormClass;
    TFormClass ExportTextFormClass;
    TFormClass ExportXMLFormClass;
    TFormClass PrintGridFormClass;
    TStatisticsFormClass StatisticsFormClass;  // read by the chart command of pages
    TFormClass SearchSimpleFormClass;
    TFormClass SearchAdvancedFormClass;

    // Names and folders.
    QString AppDataFolder;
    QString DataFolder;
    QString DatabaseTemplateFolder;
    QString DatabaseFolder;
    QString DateReturned;
    QString DefaultDBTemplate;
    QString DownloadDLLUrl;
    QString DownloadDLLUrlDirect;
    QString ExplorerFolder;
    QString Level2TemplateFolder;
    QString LogFileFolder;
    QString NameDir;
    QString NoImageFolder;
    QString RatingImagesFolder;
    QString ReportFileReceiptCheckIn;
    QString ReportFileReceiptCheckOut;
    QString ReportFolder;
    QString ReportFolderLoan;
    QString ReportFolderXSL;
    QString SearchFolder;
    QString TempFolder;
    QString Name;    // caption of the uncaught-error box
    QString Version; // e.g. "7.02"
    QString VerHistoryFile;
    QString HelpFileName; // the stored help file name

    const QString &NameShort() const { return FNameShort; }
    // Stores the name, reads DataFolder from the product's options key,
    // calls DoNameShortChanged and makes the record browser's display
    // options (ExplorerOptionsFactory).
    void SetNameShort(const QString &value);
    // Made by SetNameShort after the name is stored: the catalogue
    // browser's display options (the browsing library installs its
    // CreateExplorerOptions here when it starts); nothing when unset.
    static std::function<void()> ExplorerOptionsFactory;
    QString NameOptionsKey() const { return FNameOptionsKey.isEmpty() ? FNameShort : FNameOptionsKey; }
    void SetNameOptionsKey(const QString &value) { FNameOptionsKey = value; }
    TAppLanguage Language() const { return FLanguage; }
    void SetLanguage(TAppLanguage value) { FLanguage = value; }

    // Flags.
    bool DataServer = false; // started as an automation server: no message boxes
    bool DataServerXML = true;
    bool FormDesignerEnabled = true;
    bool RemoveExplorerCmd = false;
    bool SiteMenuv2 = false; // the plug-in library's second item reader
    bool SplitLookupMenu = true;
    bool SuppressRunTimeError = false;
    bool UseSameLookupTemplate = true;

    int TwipsPerPixelX = 15;
    int TwipsPerPixelY = 15;
    // 1440 / dpi to the nearest whole number, halves to even.
    static int TwipsPerPixel(double dotsPerInch);

    // Web addresses.
    QString DBEngineUrl;
    QString UrlSupport;
    QString UrlFacebook;
    QString UrlTwitter;
    QString CheckUpdateFolderURL;
    QString CheckUpdateValidateURL;
    QString FAQUrl;
    QString HomepageURL;
    QString ImporterUrl;
    QString UserForumURL;
    QString UrlRSS;
    QString VersionFullUrl;
    QString VersionUpdateUrl;

    // The status bar that hints and Statusbar write to (may stay null).
    QPointer<QStatusBar> SpecialStatusbar;

    // Events of the toolkit application (the message event, AppOnMessage,
    // is among the overridable operations below).
    void AppOnException(QObject *Sender, const std::exception &E);
    void AppOnHint(QObject *Sender);

    void WaitStateOn();
    void WaitStateOff();

    // Error boxes.
    void ShowMsgError(const std::exception &E, const QString &MsgCap, const QString &Text, bool ConvertDB);
    void ShowMsgErrorInternet(const std::exception &E, const QString &MsgCap, const QString &Text);
    QString GetDAOError(const std::exception &E, bool ConvertDB);
    bool ShowMsgFileExistsContinue(const QString &Filename, const QString &MsgCap);
    void ShowMsgFileNotFound(const QString &Filename, const QString &Caption = QString());
    void ShowAddToSearchMenuWarning();

    // Confirmations (True: go on).
    bool CancelOK(bool Modified);
    bool ConfirmCancel(const QString &Caption = QString());
    bool ConfirmDelete(const QString &Title, const QString &Caption = QString());
    bool ConfirmRemove(const QString &Title, const QString &Caption = QString(), const QString &Msg2 = QString());
    bool ConfirmSave(const QString &Caption = QString());

    virtual bool RunningAsApplication() { return false; }
    virtual bool RunningAsDataServer() { return false; }

    // Hooks a product overrides, in their slot order.
    virtual void DoCloseSplash() {}
    virtual void DoCloseAddons(const QString & /*Database*/) {}
    virtual void DoReopenAddons(const QString & /*Database*/) {}

    // The further overridable operations, declared (and so dispatched) in
    // the order of their indexes.
    virtual void DoNameShortChanged() {}
    virtual void DoAmendErrorText(const std::exception & /*E*/, QString & /*Text*/) {}
    virtual void AppOnMessage(QObject *Receiver, QEvent *Msg, bool &Handled);
    // Whether a typed "=" condition of a template link on Fld with Value is
    // turned into a wildcard search (TSearchItem::CheckForWildcards). The
    // default asks ExplorerWildcardCheck, and is True without it.
    virtual bool DoExplorerCheckForWildcards(const TDBField &Fld, const QString &Value);
    // Whether the record browser's "play" links add to the player's queue
    // instead of playing at once (the product's setting; False here).
    virtual bool EnqueueFile() { return false; }
    // Folder of the product's data files with a trailing separator, found
    // once and kept in AppDataFolder (OrbAppServices.cpp).
    virtual QString GetAppDataFolder(bool PrgFolder, bool ForceDir);
    // GetAppDataFolder(True, True) + Name + "_Internet.dll".
    virtual QString GetInternetDLLFilename();
    // Shows Text on SpecialStatusbar, when there is one and a main window.
    virtual void Statusbar(TAppStatusbar Part, const QString &Text);
    // The main window's caption: Name, " v" and the main version.
    virtual void UpdateMainWindowTitle();

    // The default wildcard decision, installed by the catalogue browser
    // while it has a database object: True unless Fld is a lookup field
    // (simple or one-to-many) whose lookup table holds Value.
    using TExplorerWildcardCheck = std::function<bool(const TDBField &Fld, const QString &Value)>;
    static TExplorerWildcardCheck ExplorerWildcardCheck;

    // Steps one page back (-1) or forward (+1) in the history of the record
    // browser that holds the focused widget; False when there is none. The
    // default asks BrowserHistoryNavigator.
    virtual bool NavigateBrowserHistory(QWidget *Focused, int Step)
    {
        return BrowserHistoryNavigator && BrowserHistoryNavigator(Focused, Step);
    }
    // Installed by the catalogue browser when it starts: steps through the
    // history of the browser whose display is Focused.
    static std::function<bool(QWidget *Focused, int Step)> BrowserHistoryNavigator;

    // Services (OrbAppServices.cpp) ------------------------------------------
    QString FormatNumber(double Value, bool Use1000Separator, int LeadingZeros, int Decimals) const;
    QString FormatTime(int Value, TTimeFormat TimeFormat) const;
    QString FormatTime(int Value, TVekLengthType TimeFormat) const;
    int GetAlignment(TAlignment Value) const;
    TAlignment GetAlignment(int Value) const;
    int GetAudioFileType(const QString &Filename) const;
    int GetVideoFileType(const QString &Filename) const;
    int GetImageTypeInt(const QString &Filename) const;
    TImageType GetImageType(const QString &Filename) const;
    QString GetImageExt(int ImageType) const;
    // GetAppDataFolder(True, True) + "Data" when that exists, else
    // + DatabaseFolder; no trailing separator.
    QString GetDatabaseFolder();
    // The help file: the program's folder + HelpFileName when set, else the
    // program's path with ".chm" for its extension.
    QString HelpFile() const;
    QString GetMainVersion() const;
    // ControlClass + "1", "2", ...: the first name no child of Form carries
    // (compared without regard to case).
    QString GetControlName(const QObject *Form, const QString &ControlClass) const;
    QString GetCustomSkinName() const { return QStringLiteral("Custom"); }
    // Opens a local document, or a web or mail address in the settings'
    // WebBrowser or the desktop's browser, by the rules of links from data
    // (core/DataLinks.h): no program, script or launcher, no other scheme,
    // no attachment; a program gets the address as one argument.
    virtual void LaunchWebBrowser(const QString &URL, bool AlwaysBrowser);
    // A new mail to Receipent through the settings' EMailApp or the
    // desktop's mail program ("mailto:"), by the rules of mail links from
    // data: the address as one argument, never an attachment.
    virtual void SendEMail(const QString &Receipent, const QString &Subject);
    // Simple MAPI is not installed here: falls back to SendEMail; False.
    bool SendEMailMAPI(const QString &Receipent, const QString &Subject, const QString &Msg);
    // GET of Url (30-second connect and read time-outs) as UTF-8 text into
    // Doc (one entry per line); raises "Empty document" for an empty
    // response and Exception for a failed transfer.
    bool DownloadDocument(QStringList &Doc, const QString &Url);
    // The text pop-up of a help context at the mouse position: the text of
    // HelpContextID in the text pop-up file of the help (the file CSHelp.txt
    // in the "help" folder beside HelpFile; platform/vcl/HelpWindow.h has
    // its layout), or "No help topic is associated with this item." when it
    // has none; black on white, margins 5, Verdana 10.
    void DisplayHelpPopup(int HelpContextID);
    // The text pop-up file of a help file.
    static QString HelpPopupFile(const QString &HelpFile);
    // Searches the roots of LocateFileRoots (default: the file system's
    // root) for a file named Filename (without regard to case); symbolic
    // links to folders are not followed. Escape cancels (False).
    bool LocateFile(const QString &Filename, QString &Path, bool ShowMsg);
    static QStringList LocateFileRoots;
    int ReportUnitsToTwips(float ReportUnits) const;
    float ReportUnitsToTwipsFloat(float ReportUnits) const;
    float TwipsToReportUnits(int Twips) const;
    float TwipsToReportUnitsFloat(float Twips) const;
    void UpdateWindowTitle(QWidget *Form, const QString &Text, const QString &Filename);
    void UpdateActionHint(QObject *Parent);
    // Fills ParentMenu with the web links of the record ID of Table: the
    // menu is cleared and disabled; unless ID is -1, the open recordset of
    // Table in the application database object's table list
    // (AppDatabaseRecordset) is sought at ID on its current index, and when
    // found the menu is enabled and gets one TVekWebLinkMenuItem per row
    // whose first field is ID: captioned with its "Title" (its "Url" when
    // the title is empty), opening its "Url". Nothing is added when no such
    // recordset is open.
    void AddWebLinksToMenu(QMenu *ParentMenu, const QString &Table, int ID, int ImageIndex);
    // The open recordset of a table of the application database object
    // (nullptr when there is none). The catalogue-browsing library sets it
    // when a database object is installed; this program never has one.
    using TAppDatabaseRecordset = std::function<DAORecordset *(const QString &Table)>;
    static TAppDatabaseRecordset AppDatabaseRecordset;
    void CloseAllWindows(bool SaveData);
    void ApplySpTBXSkin();
    void SetFontColorSkin(QWidget *Form);

    // Where GetDAOError finds the engine's error descriptions and the error
    // code of a DAO exception; unset (the default here) gives no details.
    using TDAOErrorSource = std::function<bool(const std::exception &E, QStringList &Descriptions, int32_t &ErrorCode)>;
    static TDAOErrorSource DAOErrorSource;
    // The DAO details text from the engine's error descriptions.
    static QString BuildDAOErrorText(const QStringList &Descriptions, int32_t ErrorCode, bool ConvertDB);

private:
    TOrbConfig *FConfig = nullptr;
    std::shared_ptr<TOrbInternetDLL> FInternetDLL;
    std::unique_ptr<TAutoReference> FAutoReference;
    QString FNameShort;
    QString FNameOptionsKey;
    TAppLanguage FLanguage = lanEnglish;
};

// The application object of the process; null while none exists.
extern TOrbApp *AppInstance;

// A menu item of a web link: clicking it opens Url through the application
// object's LaunchWebBrowser (AlwaysBrowser False).
class TVekWebLinkMenuItem : public QAction
{
    Q_OBJECT
public:
    explicit TVekWebLinkMenuItem(QObject *parent = nullptr);

    QString Url;
    int ImageIndex = -1;  // of the menu's image list

    void Click();
};

// The application object's wait state (when there is an application
// object) for the lifetime of the object.
class TAppWaitState
{
public:
    TAppWaitState()
    {
        if (AppInstance)
            AppInstance->WaitStateOn();
    }
    ~TAppWaitState()
    {
        if (AppInstance)
            AppInstance->WaitStateOff();
    }
    TAppWaitState(const TAppWaitState &) = delete;
    TAppWaitState &operator=(const TAppWaitState &) = delete;
};
