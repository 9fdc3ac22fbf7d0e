// The settings object of the product family: the user's preferences
// (capitalisation, confirmations, bitmap sizes, default folders, memo font,
// proxy and mail settings, reference numbering, report defaults, ...),
// loaded from and saved to HKEY_CURRENT_USER "Software\Vek\" + the
// application object's NameOptionsKey, section "Config", through the
// registry INI view (integers and Booleans as decimal texts, the margins
// as 8-byte binary floats).
//
// The application object makes it through a class reference
// (TConfigClass), so a product may derive its own settings class. This
// program never loads or saves the settings, so every value keeps its
// constructor value (0, empty, False).
//
// Each setting is a field FName with a reader Name() and a setter
// SetName(); setters with behaviour say so below.
#pragma once

#include "core/FileViewerApps.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The enumerators take the values 0 to 3 in the order written, so inserting or moving one
// renumbers every later one. The field default is dviewExplorer, which is 0.
enum TDefaultView { dviewExplorer, dviewLevel1, dviewLevel2, dviewLast };
// imlDatabase is 0 and imlExternal is 1. FImageLocation starts at imlDatabase.
enum TImageLocation { imlDatabase, imlExternal };
// uniUnknown is 2 and is the starting FReportUnits, so a freshly built object names neither inches
// nor centimetres until a value is set.
enum TVekRptUnits { uniInches, uniCentimetres, uniUnknown };

// Page margins (Left, Top, Right, Bottom), in report units.
struct TVekMargins {
    // Every side starts at zero, so a default TVekMargins describes a page with no margins.
    // Nothing in the struct keeps the values positive.
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

// Only declared here, so this header can name a pointer or reference to it without including its
// definition.
class TVekRegIniFile;

// Holds one protected field per setting behind an inline reader and a setter, so a descendant made
// through ConfigClass can work on the fields directly. String readers return const references into
// the object; these stay valid only while it lives and the field is not assigned again. The helper
// procedures in OrbConfigProcs reach the instance through AppInstance->Config().
class TOrbConfig
{
public:
    // Defined out of line. DefaultMargins and MultimediaPlayerApps dereference their unique_ptr
    // members with no null check, so both objects must exist before either accessor is called.
    TOrbConfig();
    // Virtual because instances are owned through the std::unique_ptr<TOrbConfig> that a
    // TConfigClass returns, so destroying a descendant through that pointer must run the
    // descendant's destructor.
    virtual ~TOrbConfig();
    // Copying is deleted; the unique_ptr members could not be copied member by member anyway.
    TOrbConfig(const TOrbConfig &) = delete;
    TOrbConfig &operator=(const TOrbConfig &) = delete;

    // The registry key of the settings: "Software\Vek\" + NameOptionsKey.
    static QString RegistryKey();
    // Virtual, so a settings class built through ConfigClass can read and write settings of its
    // own alongside these.
    virtual void LoadFromRegistry();
    virtual void SaveToRegistry();
    // Days between update checks: 7 for AutoCheckForUpdate 2, 31 for 3, else 1.
    int AutoCheckForUpdateInterval() const;

    // Screen facts used for the toolbar bitmap size (injectable for tests).
    struct TScreenFacts {
        // A default-constructed TScreenFacts describes a 96 dpi screen 1024 pixels wide.
        int PixelsPerInch = 96;
        int Width = 1024;
    };
    // Being static, a replacement affects every TOrbConfig at once. Calling it while empty throws
    // std::bad_function_call, so it must hold a callable whenever the screen facts are read.
    static std::function<TScreenFacts()> ScreenFacts;

    // Keys of the two password scramblings.
    static constexpr uint16_t kProxyPasswordKey = 0x6B2D;
    // The same key must be passed to ScramblePassword and UnscramblePassword for a stored password
    // to come back as it was written.
    static constexpr uint16_t kSMTPPasswordKey = 0x3A97;
    // A password as stored: UTF-8 bytes scrambled with Key, one character
    // per byte (U+0000..U+00FF), and back.
    static QString ScramblePassword(const QString &password, uint16_t key);
    // Each stored character carries one UTF-8 byte, so the stored length is the byte count, not
    // the character count: "é" takes two stored characters, while each ASCII character takes one.
    static QString UnscramblePassword(const QString &stored, uint16_t key);

    // Setters with behaviour:
    //  AutoBackupMaxBackups: a changed value below 1 becomes 1, 100 or more 99.
    //  CapitalizeAuto, CapitalizeType: also set the capitalisation switches.
    //  DateDue, NewRecordPeriod: a changed value below 1 becomes 1.
    //  DefaultFolder*: stored without a trailing separator.
    //  MaxDropDown: a changed value below 4 becomes 4, above 60 becomes 60.
    //  RptFilter, SearchToolbar: bytes (0..255).
    //  SpTBXSkin: empty becomes the default skin name.
    //  TextBool_Checked/Unchecked: trimmed; empty becomes "Yes"/"No".
    const QString &AutoBackupFolder() const { return FAutoBackupFolder; }
    // Stored exactly as given, unlike the DefaultFolder* setters, so a trailing separator is kept.
    void SetAutoBackupFolder(const QString &value) { FAutoBackupFolder = value; }
    int AutoBackupMaxBackups() const { return FAutoBackupMaxBackups; }
    // Out of line for the clamping described above. For example, a change to 0 stores 1 and a
    // change to 250 stores 99.
    void SetAutoBackupMaxBackups(int value);
    bool AutoBackupUse() const { return FAutoBackupUse; }
    void SetAutoBackupUse(bool value) { FAutoBackupUse = value; }
    int AutoCheckForUpdate() const { return FAutoCheckForUpdate; }
    // Any integer is accepted here. AutoCheckForUpdateInterval gives longer periods only for 2 and
    // 3, so 0, 1, 5 or -1 all give an interval of one day.
    void SetAutoCheckForUpdate(int value) { FAutoCheckForUpdate = value; }
    bool AutoComplete() const { return FAutoComplete; }
    void SetAutoComplete(bool value) { FAutoComplete = value; }
    bool AutoDropDown() const { return FAutoDropDown; }
    void SetAutoDropDown(bool value) { FAutoDropDown = value; }
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    bool AutoSearchLists() const { return FAutoSearchLists; }
    void SetAutoSearchLists(bool value) { FAutoSearchLists = value; }
    bool BackupAddDateTime() const { return FBackupAddDateTime; }
    void SetBackupAddDateTime(bool value) { FBackupAddDateTime = value; }
    int BitmapSizeDataEntry() const { return FBitmapSizeDataEntry; }
    void SetBitmapSizeDataEntry(int value) { FBitmapSizeDataEntry = value; }
    int BitmapSizeMenu() const { return FBitmapSizeMenu; }
    void SetBitmapSizeMenu(int value) { FBitmapSizeMenu = value; }
    int BitmapSizeToolbar() const { return FBitmapSizeToolbar; }
    void SetBitmapSizeToolbar(int value) { FBitmapSizeToolbar = value; }
    int BuyFromAmazonSite() const { return FBuyFromAmazonSite; }
    void SetBuyFromAmazonSite(int value) { FBuyFromAmazonSite = value; }
    bool CapitalizeAuto() const { return FCapitalizeAuto; }
    // The capitalisation procedures read the global switches rather than this field. Assigning
    // FCapitalizeAuto directly from a descendant therefore leaves their behaviour unchanged.
    void SetCapitalizeAuto(bool value);
    // Read by CapitalizeText and UncapitalizeSmallWord. When set, a word with no lowercase letter,
    // such as one typed all in capitals, is left as typed unless it is in the small-word list.
    bool CapitalizeIgnoreWordsUpperCase() const { return FCapitalizeIgnoreWordsUpperCase; }
    void SetCapitalizeIgnoreWordsUpperCase(bool value) { FCapitalizeIgnoreWordsUpperCase = value; }
    // Read by CapitalizeText. When set, a word that already holds any capital letter is left
    // exactly as typed.
    bool CapitalizeLowercaseOnly() const { return FCapitalizeLowercaseOnly; }
    void SetCapitalizeLowercaseOnly(bool value) { FCapitalizeLowercaseOnly = value; }
    int CapitalizeType() const { return FCapitalizeType; }
    // Of the type values, the capitalisation code tests only 2, through CapitalizeTypeSwitch. Type
    // 2 capitalises every word, both while typing and in CapitalizeText, and lets
    // UncapitalizeSmallWord lower small words.
    void SetCapitalizeType(int value);
    bool ColorCodeOnLoan() const { return FColorCodeOnLoan; }
    void SetColorCodeOnLoan(bool value) { FColorCodeOnLoan = value; }
    int ColorCodeOnLoanColor() const { return FColorCodeOnLoanColor; }
    void SetColorCodeOnLoanColor(int value) { FColorCodeOnLoanColor = value; }
    bool ColorCodeOverdue() const { return FColorCodeOverdue; }
    void SetColorCodeOverdue(bool value) { FColorCodeOverdue = value; }
    int ColorCodeOverdueColor() const { return FColorCodeOverdueColor; }
    void SetColorCodeOverdueColor(int value) { FColorCodeOverdueColor = value; }
    bool ColorCodeStatus() const { return FColorCodeStatus; }
    void SetColorCodeStatus(bool value) { FColorCodeStatus = value; }
    bool ConfirmCancel() const { return FConfirmCancel; }
    void SetConfirmCancel(bool value) { FConfirmCancel = value; }
    bool ConfirmRearrange() const { return FConfirmRearrange; }
    void SetConfirmRearrange(bool value) { FConfirmRearrange = value; }
    bool ConfirmSave() const { return FConfirmSave; }
    void SetConfirmSave(bool value) { FConfirmSave = value; }
    bool CreateDynamicRoleFields() const { return FCreateDynamicRoleFields; }
    void SetCreateDynamicRoleFields(bool value) { FCreateDynamicRoleFields = value; }
    bool DataEntrySaveWindowPos() const { return FDataEntrySaveWindowPos; }
    void SetDataEntrySaveWindowPos(bool value) { FDataEntrySaveWindowPos = value; }
    int DateDue() const { return FDateDue; }
    void SetDateDue(int value);
    const QString &DefaultFolderAudio() const { return FDefaultFolderAudio; }
    // BaseFolderOfKind hands this folder out for pkAudio, so MakeAbsolutePath and MakeRelativePath
    // use it as the base for audio paths.
    void SetDefaultFolderAudio(const QString &value);
    const QString &DefaultFolderFileLink() const { return FDefaultFolderFileLink; }
    void SetDefaultFolderFileLink(const QString &value);
    const QString &DefaultFolderImage() const { return FDefaultFolderImage; }
    // Used the same way for pkImage paths. MakeAbsolutePath strips any trailing separators from
    // the base itself, so the joined path has exactly one separator either way.
    void SetDefaultFolderImage(const QString &value);
    const QString &DefaultFolderVideo() const { return FDefaultFolderVideo; }
    void SetDefaultFolderVideo(const QString &value);
    int DefaultPaperSize() const { return FDefaultPaperSize; }
    void SetDefaultPaperSize(int value) { FDefaultPaperSize = value; }
    TDefaultView DefaultView() const { return FDefaultView; }
    void SetDefaultView(TDefaultView value) { FDefaultView = value; }
    bool DisableAltRowColor() const { return FDisableAltRowColor; }
    void SetDisableAltRowColor(bool value) { FDisableAltRowColor = value; }
    // A '|'-separated list of small words, such as "a|the"; empty entries are skipped.
    // CapitalizeText uses it when no list is passed, and UncapitalizeSmallWord always uses it. An
    // entry written all in capitals is matched by exact case and kept as written in
    // CapitalizeText, but UncapitalizeSmallWord skips it.
    const QString &DoNotCapitalize() const { return FDoNotCapitalize; }
    void SetDoNotCapitalize(const QString &value) { FDoNotCapitalize = value; }
    const QString &EMailApp() const { return FEMailApp; }
    void SetEMailApp(const QString &value) { FEMailApp = value; }
    const QString &ExtViewer() const { return FExtViewer; }
    void SetExtViewer(const QString &value) { FExtViewer = value; }
    TImageLocation ImageLocation() const { return FImageLocation; }
    void SetImageLocation(TImageLocation value) { FImageLocation = value; }
    const QString &ImagePlaceholderPersonalRating() const { return FImagePlaceholderPersonalRating; }
    void SetImagePlaceholderPersonalRating(const QString &value) { FImagePlaceholderPersonalRating = value; }
    bool ImagePlaceholderPersonalRatingUse() const { return FImagePlaceholderPersonalRatingUse; }
    void SetImagePlaceholderPersonalRatingUse(bool value) { FImagePlaceholderPersonalRatingUse = value; }
    bool InternetDLLAutoDownload() const { return FInternetDLLAutoDownload; }
    void SetInternetDLLAutoDownload(bool value) { FInternetDLLAutoDownload = value; }
    bool LoanCheckInAutoPrint() const { return FLoanCheckInAutoPrint; }
    void SetLoanCheckInAutoPrint(bool value) { FLoanCheckInAutoPrint = value; }
    const QString &LoanCheckInReceiptReport() const { return FLoanCheckInReceiptReport; }
    void SetLoanCheckInReceiptReport(const QString &value) { FLoanCheckInReceiptReport = value; }
    bool LoanCheckOutAutoPrint() const { return FLoanCheckOutAutoPrint; }
    void SetLoanCheckOutAutoPrint(bool value) { FLoanCheckOutAutoPrint = value; }
    const QString &LoanCheckOutReceiptReport() const { return FLoanCheckOutReceiptReport; }
    void SetLoanCheckOutReceiptReport(const QString &value) { FLoanCheckOutReceiptReport = value; }
    bool LoanOverdueWarning() const { return FLoanOverdueWarning; }
    void SetLoanOverdueWarning(bool value) { FLoanOverdueWarning = value; }
    int LogFilePeriod() const { return FLogFilePeriod; }
    void SetLogFilePeriod(int value) { FLogFilePeriod = value; }
    int MaxDropDown() const { return FMaxDropDown; }
    // Clamped on change as noted above; for example, a change to 100 stores 60.
    void SetMaxDropDown(int value);
    const QString &MemoDefaultFontName() const { return FMemoDefaultFontName; }
    void SetMemoDefaultFontName(const QString &value) { FMemoDefaultFontName = value; }
    int MemoDefaultFontSize() const { return FMemoDefaultFontSize; }
    void SetMemoDefaultFontSize(int value) { FMemoDefaultFontSize = value; }
    int MemoDefaultTextColor() const { return FMemoDefaultTextColor; }
    void SetMemoDefaultTextColor(int value) { FMemoDefaultTextColor = value; }
    bool NewRecordCheckRefNo() const { return FNewRecordCheckRefNo; }
    void SetNewRecordCheckRefNo(bool value) { FNewRecordCheckRefNo = value; }
    int NewRecordPeriod() const { return FNewRecordPeriod; }
    // Out of line for the lower bound of 1. No upper bound is listed, so a large value is kept as
    // given.
    void SetNewRecordPeriod(int value);
    const QString &ProxyPassword() const { return FProxyPassword; }
    void SetProxyPassword(const QString &value) { FProxyPassword = value; }
    const QString &ProxyServerName() const { return FProxyServerName; }
    void SetProxyServerName(const QString &value) { FProxyServerName = value; }
    int ProxyServerPort() const { return FProxyServerPort; }
    void SetProxyServerPort(int value) { FProxyServerPort = value; }
    bool ProxyUse() const { return FProxyUse; }
    void SetProxyUse(bool value) { FProxyUse = value; }
    const QString &ProxyUsername() const { return FProxyUsername; }
    void SetProxyUsername(const QString &value) { FProxyUsername = value; }
    bool RecordLinks_AddBacklink() const { return FRecordLinks_AddBacklink; }
    void SetRecordLinks_AddBacklink(bool value) { FRecordLinks_AddBacklink = value; }
    bool RecordLinks_RemoveBacklink() const { return FRecordLinks_RemoveBacklink; }
    void SetRecordLinks_RemoveBacklink(bool value) { FRecordLinks_RemoveBacklink = value; }
    bool RefAutoNumbering() const { return FRefAutoNumbering; }
    void SetRefAutoNumbering(bool value) { FRefAutoNumbering = value; }
    int RefBaseOn() const { return FRefBaseOn; }
    void SetRefBaseOn(int value) { FRefBaseOn = value; }
    int RefDigits() const { return FRefDigits; }
    void SetRefDigits(int value) { FRefDigits = value; }
    bool RefLetter() const { return FRefLetter; }
    void SetRefLetter(bool value) { FRefLetter = value; }
    bool RefreshList() const { return FRefreshList; }
    void SetRefreshList(bool value) { FRefreshList = value; }
    TVekRptUnits ReportUnits() const { return FReportUnits; }
    void SetReportUnits(TVekRptUnits value) { FReportUnits = value; }
    int RptFilter() const { return FRptFilter; }
    void SetRptFilter(int value);
    bool SaveActiveFilter() const { return FSaveActiveFilter; }
    void SetSaveActiveFilter(bool value) { FSaveActiveFilter = value; }
    bool SaveActiveRecord() const { return FSaveActiveRecord; }
    void SetSaveActiveRecord(bool value) { FSaveActiveRecord = value; }
    int SearchToolbar() const { return FSearchToolbar; }
    void SetSearchToolbar(int value);
    const QString &Separator1() const { return FSeparator1; }
    void SetSeparator1(const QString &value) { FSeparator1 = value; }
    const QString &Separator2() const { return FSeparator2; }
    void SetSeparator2(const QString &value) { FSeparator2 = value; }
    const QString &SMTPHost() const { return FSMTPHost; }
    void SetSMTPHost(const QString &value) { FSMTPHost = value; }
    const QString &SMTPPassword() const { return FSMTPPassword; }
    void SetSMTPPassword(const QString &value) { FSMTPPassword = value; }
    int SMTPPort() const { return FSMTPPort; }
    void SetSMTPPort(int value) { FSMTPPort = value; }
    const QString &SMTPUsername() const { return FSMTPUsername; }
    void SetSMTPUsername(const QString &value) { FSMTPUsername = value; }
    bool SMTPUseTLS() const { return FSMTPUseTLS; }
    void SetSMTPUseTLS(bool value) { FSMTPUseTLS = value; }
    const QString &SortByMoveEnd() const { return FSortByMoveEnd; }
    void SetSortByMoveEnd(const QString &value) { FSortByMoveEnd = value; }
    const QString &SpTBXSkin() const { return FSpTBXSkin; }
    void SetSpTBXSkin(const QString &value);
    const QString &SpTBXSkinFilename() const { return FSpTBXSkinFilename; }
    void SetSpTBXSkinFilename(const QString &value) { FSpTBXSkinFilename = value; }
    const QString &TextBool_Checked() const { return FTextBool_Checked; }
    // Out of line because the text is trimmed first, so "  Ja " is stored as "Ja".
    void SetTextBool_Checked(const QString &value);
    const QString &TextBool_Unchecked() const { return FTextBool_Unchecked; }
    void SetTextBool_Unchecked(const QString &value);
    int TwainMaxY() const { return FTwainMaxY; }
    void SetTwainMaxY(int value) { FTwainMaxY = value; }
    int TwainSource() const { return FTwainSource; }
    void SetTwainSource(int value) { FTwainSource = value; }
    bool UpdateTitleSort() const { return FUpdateTitleSort; }
    void SetUpdateTitleSort(bool value) { FUpdateTitleSort = value; }
    const QString &WebBrowser() const { return FWebBrowser; }
    void SetWebBrowser(const QString &value) { FWebBrowser = value; }
    const QString &XSLEditor() const { return FXSLEditor; }
    void SetXSLEditor(const QString &value) { FXSLEditor = value; }

    // There is no margin setter: callers change the returned object in place, and those changes
    // are the stored margins.
    TVekMargins &DefaultMargins() { return *FDefaultMargins; }
    const TVekMargins &DefaultMargins() const { return *FDefaultMargins; }
    // Viewer programs for multimedia files ("Software\Vek\Multimedia").
    TFileViewerApps &MultimediaPlayerApps() const { return *FMultimediaPlayerApps; }

protected:
    // The fields are protected so a descendant's LoadFromRegistry or SaveToRegistry can fill them
    // directly. Writing them that way skips the clamping, trimming and switch updates that the
    // out-of-line setters perform.
    QString FAutoBackupFolder;
    int FAutoBackupMaxBackups = 0;
    bool FAutoBackupUse = false;
    int FAutoCheckForUpdate = 0;
    bool FAutoComplete = false;
    bool FAutoDropDown = false;
    bool FAutoEdit = false;
    bool FAutoSearchLists = false;
    bool FBackupAddDateTime = false;
    int FBitmapSizeDataEntry = 0;
    int FBitmapSizeMenu = 0;
    int FBitmapSizeToolbar = 0;
    int FBuyFromAmazonSite = 0;
    bool FCapitalizeAuto = false;
    bool FCapitalizeIgnoreWordsUpperCase = false;
    bool FCapitalizeLowercaseOnly = false;
    int FCapitalizeType = 0;
    bool FColorCodeOnLoan = false;
    int FColorCodeOnLoanColor = 0;
    bool FColorCodeOverdue = false;
    int FColorCodeOverdueColor = 0;
    bool FColorCodeStatus = false;
    bool FConfirmCancel = false;
    bool FConfirmRearrange = false;
    bool FConfirmSave = false;
    bool FCreateDynamicRoleFields = false;
    bool FDataEntrySaveWindowPos = false;
    int FDateDue = 0;
    QString FDefaultFolderAudio;
    QString FDefaultFolderFileLink;
    QString FDefaultFolderImage;
    QString FDefaultFolderVideo;
    int FDefaultPaperSize = 0;
    TDefaultView FDefaultView = dviewExplorer;
    bool FDisableAltRowColor = false;
    QString FDoNotCapitalize;
    QString FEMailApp;
    QString FExtViewer;
    TImageLocation FImageLocation = imlDatabase;
    QString FImagePlaceholderPersonalRating;
    bool FImagePlaceholderPersonalRatingUse = false;
    bool FInternetDLLAutoDownload = false;
    bool FLoanCheckInAutoPrint = false;
    QString FLoanCheckInReceiptReport;
    bool FLoanCheckOutAutoPrint = false;
    QString FLoanCheckOutReceiptReport;
    bool FLoanOverdueWarning = false;
    int FLogFilePeriod = 0;
    int FMaxDropDown = 0;
    QString FMemoDefaultFontName;
    int FMemoDefaultFontSize = 0;
    int FMemoDefaultTextColor = 0;
    bool FNewRecordCheckRefNo = false;
    int FNewRecordPeriod = 0;
    QString FProxyPassword;
    QString FProxyServerName;
    int FProxyServerPort = 0;
    bool FProxyUse = false;
    QString FProxyUsername;
    bool FRecordLinks_AddBacklink = false;
    bool FRecordLinks_RemoveBacklink = false;
    bool FRefAutoNumbering = false;
    int FRefBaseOn = 0;
    int FRefDigits = 0;
    bool FRefLetter = false;
    bool FRefreshList = false;
    TVekRptUnits FReportUnits = uniUnknown;
    int FRptFilter = 0;
    bool FSaveActiveFilter = false;
    bool FSaveActiveRecord = false;
    int FSearchToolbar = 0;
    QString FSeparator1;
    QString FSeparator2;
    QString FSMTPHost;
    QString FSMTPPassword;
    int FSMTPPort = 0;
    QString FSMTPUsername;
    bool FSMTPUseTLS = false;
    QString FSortByMoveEnd;
    QString FSpTBXSkin;
    QString FSpTBXSkinFilename;
    QString FTextBool_Checked;
    QString FTextBool_Unchecked;
    int FTwainMaxY = 0;
    int FTwainSource = 0;
    bool FUpdateTitleSort = false;
    QString FWebBrowser;
    QString FXSLEditor;
    // Owned here and freed with the object. The reference DefaultMargins hands out dangles once
    // the object is destroyed.
    std::unique_ptr<TVekMargins> FDefaultMargins;
    // Owned the same way. MultimediaPlayerApps is const yet returns a non-const reference, because
    // in a const TOrbConfig only the pointer is const, not the object it points to.
    std::unique_ptr<TFileViewerApps> FMultimediaPlayerApps;
};

// A class reference to TOrbConfig or a descendant: constructs one.
using TConfigClass = std::unique_ptr<TOrbConfig> (*)();

// The unary plus turns the captureless lambda into a plain function pointer, which is the
// TConfigClass type. ConfigClass<TMyConfig>() gives a function that builds a new TMyConfig and
// returns it as std::unique_ptr<TOrbConfig>. T must be default-constructible and derive publicly
// from TOrbConfig, or the conversion does not compile.
template <class T>
TConfigClass ConfigClass()
{
    return +[]() -> std::unique_ptr<TOrbConfig> { return std::make_unique<T>(); };
}
