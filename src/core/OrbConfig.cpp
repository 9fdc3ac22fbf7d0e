/*
 * Holds the program's option values, loads them from and saves them to a registry key under the
 * application's options name, and keeps each value in range through its setter. LoadFromRegistry
 * reads every key with a default, moves a few older keys to their newer form (deleting the old
 * ones), and sends each value through the setters that clamp, trim or fill in defaults. It then
 * resolves bitmap sizes left at 0 from the screen's facts. SaveToRegistry writes the same fields
 * back under the same section, never writing the older keys. Stored passwords pass through a
 * reversible byte transform, and report and image paths are turned relative on save and absolute
 * on load.
 */
#include "core/OrbConfig.h"

#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekRegistry.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Every value lives under this one section name, both on load and on save.
const QString kConfig = QStringLiteral("Config");

// Keeps at least one character, so a lone "\" stays as it is; "C:\Music\\" becomes "C:\Music" and
// "C:\" becomes "C:".
QString WithoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    return folder;
}

// Trimming of the platform's Trim: characters up to U+0020 at both ends.
QString TrimText(const QString &s)
{
    // Example: " \tYes\n" gives "Yes"; text made only of such characters gives an empty string.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// The reversible transform of stored passwords: a 16-bit running key is
// combined with each byte and advanced by the scrambled byte.
const uint16_t kScrambleMul = 52845;
const uint16_t kScrambleAdd = 22719;

// Output has the input's length. Each byte is XORed with the key's high byte, and the key then
// advances from the scrambled byte. Going forward the scrambled byte is the output, and going back
// it is the input, so both directions advance the key identically and undo each other with the
// same starting key. Example: key 0x1234 and byte 0x41 give 0x41 ^ 0x12 = 0x53.
QByteArray Scramble(const QByteArray &s, uint16_t key, bool forward)
{
    QByteArray out(s.size(), '\0');
    uint16_t k = key;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const uint8_t in = uint8_t(s[i]);
        const uint8_t o = uint8_t(in ^ (k >> 8));
        out[i] = char(o);
        const uint8_t scrambled = forward ? o : in;
        // The sum and product wrap at 16 bits, so the key stays within 0..0xFFFF.
        k = uint16_t((uint16_t(scrambled + k) * kScrambleMul + kScrambleAdd) & 0xFFFF);
    }
    return out;
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

QString DefaultFontName() { return QGuiApplication::font().family(); }

int DefaultFontSize()
{
    // Qt reports -1 for a font sized in pixels, so any non-positive size falls back to 9.
    const int pt = QGuiApplication::font().pointSize();
    return pt > 0 ? pt : 9;
}

QString DefaultSkinName() { return QStringLiteral("Office 2007 Blue"); }

// Casts the stored integer to the enum only when it lies in 0..last; anything else, such as a
// negative or too-large registry value, yields the given default.
template <class E>
E EnumOr(int value, int last, E def)
{
    return value >= 0 && value <= last ? E(value) : def;
}

} // namespace

// Replaceable so that other screen facts can be supplied; without a primary screen the
// default-constructed facts are returned unchanged.
std::function<TOrbConfig::TScreenFacts()> TOrbConfig::ScreenFacts = []() {
    TScreenFacts f;
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        f.PixelsPerInch = int(s->logicalDotsPerInch());
        f.Width = s->geometry().width();
    }
    return f;
};

// The multimedia player list keeps its own registry key, separate from RegistryKey(), and loads
// from it in step 5 of LoadFromRegistry.
TOrbConfig::TOrbConfig()
    : FDefaultMargins(std::make_unique<TVekMargins>()),
      FMultimediaPlayerApps(std::make_unique<TFileViewerApps>(QStringLiteral("Software\\Vek\\Multimedia")))
{
}

TOrbConfig::~TOrbConfig() = default;

// Maps the stored choice to an interval: 2 gives 7, 3 gives 31, and every other value, including
// out-of-range ones, gives 1.
int TOrbConfig::AutoCheckForUpdateInterval() const
{
    switch (FAutoCheckForUpdate) {
    case 2: return 7;
    case 3: return 31;
    default: return 1;
    }
}

// ------------------------------------------------------------------ setters

void TOrbConfig::SetAutoBackupMaxBackups(int value)
{
    // Example: 0 becomes 1 and 150 becomes 99. A value equal to the current one is left untouched,
    // so the clamp runs only on a change.
    if (value != FAutoBackupMaxBackups)
        FAutoBackupMaxBackups = value < 1 ? 1 : value >= 100 ? 99 : value;
}

void TOrbConfig::SetCapitalizeAuto(bool value)
{
    // The Switch fields are kept in step with the stored values on every set, including each set
    // made during loading.
    FCapitalizeAuto = value;
    CapitalizeAutoSwitch = value;
}

void TOrbConfig::SetCapitalizeType(int value)
{
    FCapitalizeType = value;
    CapitalizeTypeSwitch = value;
}

void TOrbConfig::SetDateDue(int value)
{
    // Zero or negative values become 1.
    if (value != FDateDue)
        FDateDue = std::max(value, 1);
}

// Each default folder is stored without trailing separators, so callers can append a separator
// themselves.
void TOrbConfig::SetDefaultFolderAudio(const QString &value) { FDefaultFolderAudio = WithoutTrailingSeparator(value); }
void TOrbConfig::SetDefaultFolderFileLink(const QString &value) { FDefaultFolderFileLink = WithoutTrailingSeparator(value); }
void TOrbConfig::SetDefaultFolderImage(const QString &value) { FDefaultFolderImage = WithoutTrailingSeparator(value); }
void TOrbConfig::SetDefaultFolderVideo(const QString &value) { FDefaultFolderVideo = WithoutTrailingSeparator(value); }

void TOrbConfig::SetMaxDropDown(int value)
{
    // Example: 2 becomes 4 and 100 becomes 60.
    if (value != FMaxDropDown)
        FMaxDropDown = std::clamp(value, 4, 60);
}

void TOrbConfig::SetNewRecordPeriod(int value)
{
    if (value != FNewRecordPeriod)
        FNewRecordPeriod = std::max(value, 1);
}

// Both this filter value and the search toolbar value are held to 0..255.
void TOrbConfig::SetRptFilter(int value) { FRptFilter = std::clamp(value, 0, 255); }

void TOrbConfig::SetSearchToolbar(int value) { FSearchToolbar = std::clamp(value, 0, 255); }

void TOrbConfig::SetSpTBXSkin(const QString &value)
{
    // Themes are always on here, so the default is the themed skin.
    FSpTBXSkin = value.isEmpty() ? DefaultSkinName() : value;
}

void TOrbConfig::SetTextBool_Checked(const QString &value)
{
    // Trimmed first, so a caption of only blanks falls back to "Yes"; the unchecked caption below
    // does the same with "No".
    FTextBool_Checked = TrimText(value);
    if (FTextBool_Checked.isEmpty())
        FTextBool_Checked = QStringLiteral("Yes");
}

void TOrbConfig::SetTextBool_Unchecked(const QString &value)
{
    FTextBool_Unchecked = TrimText(value);
    if (FTextBool_Unchecked.isEmpty())
        FTextBool_Unchecked = QStringLiteral("No");
}

// ---------------------------------------------------------------- passwords

QString TOrbConfig::ScramblePassword(const QString &password, uint16_t key)
{
    // Each scrambled byte becomes one Latin-1 character, so the stored text maps back to the exact
    // bytes in UnscramblePassword.
    return QString::fromLatin1(Scramble(password.toUtf8(), key, true));
}

QString TOrbConfig::UnscramblePassword(const QString &stored, uint16_t key)
{
    // Text holding any character above U+00FF cannot come from ScramblePassword, so it yields an
    // empty password rather than being unscrambled.
    for (QChar c : stored)
        if (c.unicode() > 0xFF)
            return QString();  // not a stored password
    const QByteArray bytes = Scramble(stored.toLatin1(), key, false);
    QString s = QString::fromUtf8(bytes);
    // Bytes that survive a UTF-8 round trip are taken as UTF-8; any other bytes are read as
    // Latin-1, one character per byte.
    return s.toUtf8() == bytes ? s : QString::fromLatin1(bytes);
}

// ----------------------------------------------------------- load and save

QString TOrbConfig::RegistryKey()
{
    // Without an application instance the key is just the base path, with no options name
    // appended.
    return QStringLiteral("Software\\Vek\\") + (AppInstance ? AppInstance->NameOptionsKey() : QString());
}

// Must run after the constructor, since it writes through FDefaultMargins and
// FMultimediaPlayerApps. Reading with defaults means a missing key never fails; it only takes the
// default.
void TOrbConfig::LoadFromRegistry()
{
    TVekRegIniFile ini(RegistryKey());
    const QString &S = kConfig;
    TOrbApp *app = AppInstance;
    const QString appData = app ? app->GetAppDataFolder(true, true) : QString();

    // 1. Capitalisation, with the migration of older values.
    const int autoCapitalize2 = ini.ReadInteger(S, QStringLiteral("AutoCapitalize2"), -1);
    // Both older keys are read before anything is deleted, because step 2 still needs to know
    // whether AutoCapitalize was present.
    const int autoCapitalize = ini.ReadInteger(S, QStringLiteral("AutoCapitalize"), -1);
    if (autoCapitalize2 == -1) {
        if (autoCapitalize == -1) {
            SetCapitalizeAuto(ini.ReadBool(S, QStringLiteral("CapitalizeAuto"), true));
            SetCapitalizeType(ini.ReadInteger(S, QStringLiteral("CapitalizeType"), 2));
        } else {
            SetCapitalizeAuto(autoCapitalize != 0);
            SetCapitalizeType(2);
        }
    } else {
        // AutoCapitalize2 maps as 1 to off with type 2, 2 to on with type 1, and any other value
        // to on with type 2.
        if (autoCapitalize2 == 1) {
            SetCapitalizeAuto(false);
            SetCapitalizeType(2);
        } else {
            SetCapitalizeAuto(true);
            SetCapitalizeType(autoCapitalize2 == 2 ? 1 : 2);
        }
        // Deleting the key means the next load takes the first branch and reads CapitalizeAuto and
        // CapitalizeType, which SaveToRegistry writes.
        ini.DeleteKey(S, QStringLiteral("AutoCapitalize2"));
    }

    // 2. Default folders.
    const QString folderDefault = autoCapitalize == -1 ? QString() : ProgramFolder();
    // Folder defaults are the program folder only when the older AutoCapitalize key was present;
    // otherwise a missing folder stays empty.
    SetDefaultFolderAudio(ini.ReadString(S, QStringLiteral("DefaultFolderAudio"), folderDefault));
    SetDefaultFolderFileLink(ini.ReadString(S, QStringLiteral("DefaultFolderFileLink"), folderDefault));
    SetDefaultFolderImage(ini.ReadString(S, QStringLiteral("DefaultFolderImage"), folderDefault));
    SetDefaultFolderVideo(ini.ReadString(S, QStringLiteral("DefaultFolderVideo"), folderDefault));
    // Deleted only now, after its presence has chosen the folder defaults above.
    if (autoCapitalize != -1)
        ini.DeleteKey(S, QStringLiteral("AutoCapitalize"));

    // 3. Image location.
    const int dragImage = ini.ReadInteger(S, QStringLiteral("DragImageFromBrowser"), -1);
    if (dragImage == -1) {
        FImageLocation = EnumOr(ini.ReadInteger(S, QStringLiteral("ImageLocation"), 0), imlExternal, imlDatabase);
    } else {
        // DragImageFromBrowser 1 means imlDatabase and any other stored value means imlExternal.
        // The result is written as ImageLocation at once, so the old key can be dropped.
        FImageLocation = dragImage == 1 ? imlDatabase : imlExternal;
        ini.WriteInteger(S, QStringLiteral("ImageLocation"), int(FImageLocation));
        ini.DeleteKey(S, QStringLiteral("DragImageFromBrowser"));
    }

    // 4. The other values.
    auto B = [&](const char *name, bool def) { return ini.ReadBool(S, QLatin1String(name), def); };
    auto I = [&](const char *name, int def) { return ini.ReadInteger(S, QLatin1String(name), def); };
    auto T = [&](const char *name, const QString &def) { return ini.ReadString(S, QLatin1String(name), def); };
    // Turns a stored relative path into an absolute one against the application data folder;
    // SaveToRegistry reverses this with MakeRelativePath for the loan reports.
    auto absolute = [](const QString &path) { return MakeAbsolutePath(path, pkAppData, QString(), true); };

    SetAutoBackupUse(B("AutoBackupUse", false));
    SetAutoBackupFolder(T("AutoBackupFolder", QString()));
    SetAutoBackupMaxBackups(I("AutoBackupMaxBackups", 5));
    SetAutoCheckForUpdate(I("AutoCheckForUpdate", 2));
    SetAutoComplete(B("AutoComplete", true));
    SetAutoDropDown(B("AutoDropDown", false));
    SetAutoEdit(B("AutoEdit", true));
    SetAutoSearchLists(B("AutoSearchLists", true));
    SetBackupAddDateTime(B("BackupAddDateTime", false));
    SetBitmapSizeDataEntry(I("BitmapSizeDataEntry", 0));
    SetBitmapSizeMenu(I("BitmapSizeMenu", 0));
    SetBitmapSizeToolbar(I("BitmapSizeToolbar", 0));
    SetBuyFromAmazonSite(I("BuyFromAmazonSite", 1));
    SetCapitalizeIgnoreWordsUpperCase(B("CapitalizeIgnoreWordsUpperCase", true));
    SetCapitalizeLowercaseOnly(B("CapitalizeLowerCaseOnly", false));
    SetColorCodeOnLoan(B("ColorCodeOnLoan", false));
    SetColorCodeOnLoanColor(I("ColorCodeOnLoanColor", 0x06CE06));
    SetColorCodeOverdue(B("ColorCodeOverdue", false));
    SetColorCodeOverdueColor(I("ColorCodeOverdueColor", 0x5E5EFA));
    SetColorCodeStatus(B("ColorCodeStatus", false));
    SetConfirmCancel(B("ConfirmCancel", true));
    SetConfirmRearrange(B("ConfirmRearrange", false));
    SetConfirmSave(B("ConfirmSave", false));
    SetCreateDynamicRoleFields(B("CreateDynamicRoleFields", true));
    SetDataEntrySaveWindowPos(B("DataEntrySaveWindowPos", false));
    SetDateDue(I("DateDue", FDateDue));  // saved by every version, read back here
    // 567 per margin matches the twips count the report-unit conversions use for non-inch units.
    FDefaultMargins->Left = ini.ReadFloat(S, QStringLiteral("DefaultLeftMargin"), 567);
    FDefaultMargins->Top = ini.ReadFloat(S, QStringLiteral("DefaultTopMargin"), 567);
    FDefaultMargins->Right = ini.ReadFloat(S, QStringLiteral("DefaultRightMargin"), 567);
    FDefaultMargins->Bottom = ini.ReadFloat(S, QStringLiteral("DefaultBottomMargin"), 567);
    SetDefaultPaperSize(I("DefaultPaperSize", 0));
    // An out-of-range stored view falls back to dviewLevel1.
    SetDefaultView(EnumOr(I("DefaultView", dviewLevel1), dviewLast, dviewLevel1));
    SetDisableAltRowColor(B("DisableAltRowColor", false));
    SetDoNotCapitalize(T("DoNotCapitalize", QStringLiteral("the|it|a|am|by|an|and|at|of|or|in|as|to|on|of|if|with|"
                                                            "it's|for|is|van|I|II|III|IV|V|VI|VII|VIII|IX|X")));
    SetEMailApp(T("EMailApp", QString()));
    SetExtViewer(T("ExtImageViewer", QString()));
    SetLogFilePeriod(I("LogFilePeriod", 30));
    SetLoanCheckInAutoPrint(B("LoanCheckInAutoPrint", false));
    // Without an application instance the receipt report defaults are empty before being made
    // absolute.
    const QString loanFolder = app ? app->ReportFolder + QLatin1Char('\\') + app->ReportFolderLoan + QLatin1Char('\\')
                                   : QString();
    SetLoanCheckInReceiptReport(absolute(
        T("LoanCheckInReceiptReport", loanFolder + (app ? app->ReportFileReceiptCheckIn : QString()))));
    SetLoanCheckOutAutoPrint(B("LoanCheckOutAutoPrint", false));
    SetLoanCheckOutReceiptReport(absolute(
        T("LoanCheckOutReceiptReport", loanFolder + (app ? app->ReportFileReceiptCheckOut : QString()))));
    SetLoanOverdueWarning(B("LoanOverdueWarning", true));
    SetMaxDropDown(I("MaxDropDown", 16));
    SetMemoDefaultFontName(T("MemoDefaultFontName", DefaultFontName()));
    SetMemoDefaultFontSize(I("MemoDefaultFontSize", DefaultFontSize()));
    SetMemoDefaultTextColor(I("MemoDefaultTextColor", int(0xFF000008u)));
    SetNewRecordCheckRefNo(B("NewRecordCheckReference", true));
    SetNewRecordPeriod(I("NewRecordPeriod", 60));
    SetImagePlaceholderPersonalRatingUse(B("ImagePlaceholderPersonalRatingUse", true));
    // "*" stands for the built-in image: the app data folder, the rating images folder and
    // stars0.gif, with "/" or "\" chosen by whether the app data path starts with "/". An empty
    // value stays empty and is not made absolute.
    QString rating = T("ImagePlaceholderPersonalRating", QStringLiteral("*"));
    if (rating == QLatin1String("*"))
        rating = appData + (app ? app->RatingImagesFolder : QString()) +
                 (appData.startsWith(QLatin1Char('/')) ? QStringLiteral("/stars0.gif") : QStringLiteral("\\stars0.gif"));
    else if (!rating.isEmpty())
        rating = absolute(rating);
    SetImagePlaceholderPersonalRating(rating);
    SetInternetDLLAutoDownload(B("InternetDLLAutoDownload", true));
    // Each password is unscrambled with its own key, the same one SaveToRegistry scrambles it
    // with.
    SetProxyPassword(UnscramblePassword(T("ProxyPassword", QString()), kProxyPasswordKey));
    SetProxyServerName(T("ProxyServerName", QString()));
    SetProxyServerPort(I("ProxyServerPort", 0));
    SetProxyUse(B("ProxyUse", false));
    SetProxyUsername(T("ProxyUsername", QString()));
    SetRecordLinks_AddBacklink(B("RecordLinks_AddBacklink", true));
    SetRecordLinks_RemoveBacklink(B("RecordLinks_RemoveBacklink", true));
    SetRefAutoNumbering(B("RefAutoNumbering", true));
    SetRefBaseOn(I("RefBaseOn", 1));
    SetRefDigits(I("RefDigits", 5));
    SetRefLetter(B("RefLetter", true));
    SetRefreshList(B("RefreshList", false));
    // An out-of-range stored unit keeps the current FReportUnits.
    SetReportUnits(EnumOr(I("ReportUnits", FReportUnits), uniUnknown, FReportUnits));
    SetRptFilter(I("RptFilter", 0));
    const int searchToolbar = I("SearchToolbar", 1);
    // Only 1..4 are accepted here; 0, negatives and values above 4 become 1 before the setter's
    // wider 0..255 clamp.
    SetSearchToolbar(searchToolbar <= 0 || searchToolbar > 4 ? 1 : searchToolbar);
    SetSaveActiveFilter(B("SaveActiveFilter", false));
    SetSaveActiveRecord(B("SaveActiveRecord", false));
    SetSeparator1(T("Separator1", QStringLiteral(", ")));
    SetSeparator2(T("Separator2", QStringLiteral(" & ")));
    SetSMTPHost(T("SMTPHost", QString()));
    SetSMTPPassword(UnscramblePassword(T("SMTPPassword", QString()), kSMTPPasswordKey));
    SetSMTPPort(I("SMTPPort", 0));
    QString smtpUser = T("SMTPUsername", QString());
    // Falls back to the SMTPUserID key when SMTPUsername is empty; only SMTPUsername is ever
    // written back.
    if (smtpUser.isEmpty())
        smtpUser = T("SMTPUserID", QString());
    SetSMTPUsername(smtpUser);
    SetSMTPUseTLS(B("SMTPUseTLS", false));
    SetSortByMoveEnd(T("SortByMoveEnd", QStringLiteral("the|a|an")));
    SetSpTBXSkin(T("SpTBXSkin", QString()));
    SetSpTBXSkinFilename(T("SpTBXSkinFilename", QString()));
    SetTextBool_Checked(T("TextBool_Checked", QStringLiteral("Yes")));
    SetTextBool_Unchecked(T("TextBool_Unchecked", QStringLiteral("No")));
    SetTwainMaxY(I("TwainMaxY", 600));
    SetTwainSource(I("TwainSource", -1));
    SetUpdateTitleSort(B("UpdateTitleSort", true));
    SetWebBrowser(T("WebBrowser", QString()));
    SetXSLEditor(T("XSLEditor", QString()));

    // 5. The multimedia players.
    FMultimediaPlayerApps->Load();

    // 6. Bitmap sizes.
    if (FBitmapSizeMenu == 0)
        FBitmapSizeMenu = 16;
    // A size of 0 means no size has been chosen. Menu and data entry sizes become 16, and the
    // toolbar size depends on the screen.
    if (FBitmapSizeDataEntry == 0)
        FBitmapSizeDataEntry = 16;
    if (FBitmapSizeToolbar == 0) {
        const TScreenFacts screen = ScreenFacts ? ScreenFacts() : TScreenFacts();
        // The toolbar size is 16 only when both tests hold: 96 ppi at 1024 wide gives 16, while 96
        // ppi at 1920 wide or 120 ppi at 1024 wide gives 24.
        FBitmapSizeToolbar = screen.PixelsPerInch < 100 && screen.Width < 1280 ? 16 : 24;
    }
}

// Writes the current field values only. The migrated keys (AutoCapitalize, AutoCapitalize2,
// DragImageFromBrowser, SMTPUserID) are never written, so later loads read the newer keys.
void TOrbConfig::SaveToRegistry()
{
    TVekRegIniFile ini(RegistryKey());
    const QString &S = kConfig;
    auto B = [&](const char *name, bool v) { ini.WriteBool(S, QLatin1String(name), v); };
    auto I = [&](const char *name, int v) { ini.WriteInteger(S, QLatin1String(name), v); };
    auto T = [&](const char *name, const QString &v) { ini.WriteString(S, QLatin1String(name), v); };

    B("CapitalizeAuto", FCapitalizeAuto);
    I("CapitalizeType", FCapitalizeType);
    T("DefaultFolderAudio", FDefaultFolderAudio);
    T("DefaultFolderFileLink", FDefaultFolderFileLink);
    T("DefaultFolderImage", FDefaultFolderImage);
    T("DefaultFolderVideo", FDefaultFolderVideo);
    I("ImageLocation", int(FImageLocation));

    B("AutoBackupUse", FAutoBackupUse);
    T("AutoBackupFolder", FAutoBackupFolder);
    I("AutoBackupMaxBackups", FAutoBackupMaxBackups);
    I("AutoCheckForUpdate", FAutoCheckForUpdate);
    B("AutoComplete", FAutoComplete);
    B("AutoDropDown", FAutoDropDown);
    B("AutoEdit", FAutoEdit);
    B("AutoSearchLists", FAutoSearchLists);
    B("BackupAddDateTime", FBackupAddDateTime);
    // Bitmap sizes are saved as resolved by loading, so a size that was 0 is written as 16 or 24
    // and is no longer chosen from the screen next time.
    I("BitmapSizeDataEntry", FBitmapSizeDataEntry);
    I("BitmapSizeMenu", FBitmapSizeMenu);
    I("BitmapSizeToolbar", FBitmapSizeToolbar);
    I("BuyFromAmazonSite", FBuyFromAmazonSite);
    B("CapitalizeIgnoreWordsUpperCase", FCapitalizeIgnoreWordsUpperCase);
    B("CapitalizeLowerCaseOnly", FCapitalizeLowercaseOnly);
    B("ColorCodeOnLoan", FColorCodeOnLoan);
    I("ColorCodeOnLoanColor", FColorCodeOnLoanColor);
    B("ColorCodeOverdue", FColorCodeOverdue);
    I("ColorCodeOverdueColor", FColorCodeOverdueColor);
    B("ColorCodeStatus", FColorCodeStatus);
    B("ConfirmCancel", FConfirmCancel);
    B("ConfirmRearrange", FConfirmRearrange);
    B("ConfirmSave", FConfirmSave);
    B("CreateDynamicRoleFields", FCreateDynamicRoleFields);
    B("DataEntrySaveWindowPos", FDataEntrySaveWindowPos);
    I("DateDue", FDateDue);
    ini.WriteFloat(S, QStringLiteral("DefaultLeftMargin"), FDefaultMargins->Left);
    ini.WriteFloat(S, QStringLiteral("DefaultTopMargin"), FDefaultMargins->Top);
    ini.WriteFloat(S, QStringLiteral("DefaultRightMargin"), FDefaultMargins->Right);
    ini.WriteFloat(S, QStringLiteral("DefaultBottomMargin"), FDefaultMargins->Bottom);
    I("DefaultPaperSize", FDefaultPaperSize);
    I("DefaultView", int(FDefaultView));
    B("DisableAltRowColor", FDisableAltRowColor);
    T("DoNotCapitalize", FDoNotCapitalize);
    T("EMailApp", FEMailApp);
    T("ExtImageViewer", FExtViewer);
    I("LogFilePeriod", FLogFilePeriod);
    B("LoanCheckInAutoPrint", FLoanCheckInAutoPrint);
    // Report paths are stored relative to the application data folder; LoadFromRegistry makes them
    // absolute again.
    T("LoanCheckInReceiptReport", MakeRelativePath(FLoanCheckInReceiptReport, pkAppData));
    B("LoanCheckOutAutoPrint", FLoanCheckOutAutoPrint);
    T("LoanCheckOutReceiptReport", MakeRelativePath(FLoanCheckOutReceiptReport, pkAppData));
    B("LoanOverdueWarning", FLoanOverdueWarning);
    I("MaxDropDown", FMaxDropDown);
    T("MemoDefaultFontName", FMemoDefaultFontName);
    I("MemoDefaultFontSize", FMemoDefaultFontSize);
    I("MemoDefaultTextColor", FMemoDefaultTextColor);
    B("NewRecordCheckReference", FNewRecordCheckRefNo);
    I("NewRecordPeriod", FNewRecordPeriod);
    B("ImagePlaceholderPersonalRatingUse", FImagePlaceholderPersonalRatingUse);
    T("ImagePlaceholderPersonalRating", MakeRelativePath(FImagePlaceholderPersonalRating, pkProgram));
    B("InternetDLLAutoDownload", FInternetDLLAutoDownload);
    // Passwords are stored only in scrambled form, as Latin-1 text built from the scrambled UTF-8
    // bytes.
    T("ProxyPassword", ScramblePassword(FProxyPassword, kProxyPasswordKey));
    T("ProxyServerName", FProxyServerName);
    I("ProxyServerPort", FProxyServerPort);
    B("ProxyUse", FProxyUse);
    T("ProxyUsername", FProxyUsername);
    B("RecordLinks_AddBacklink", FRecordLinks_AddBacklink);
    B("RecordLinks_RemoveBacklink", FRecordLinks_RemoveBacklink);
    B("RefAutoNumbering", FRefAutoNumbering);
    I("RefBaseOn", FRefBaseOn);
    I("RefDigits", FRefDigits);
    B("RefLetter", FRefLetter);
    B("RefreshList", FRefreshList);
    I("ReportUnits", int(FReportUnits));
    I("RptFilter", FRptFilter);
    B("SaveActiveFilter", FSaveActiveFilter);
    B("SaveActiveRecord", FSaveActiveRecord);
    I("SearchToolbar", FSearchToolbar);
    T("Separator1", FSeparator1);
    T("Separator2", FSeparator2);
    T("SMTPHost", FSMTPHost);
    T("SMTPPassword", ScramblePassword(FSMTPPassword, kSMTPPasswordKey));
    I("SMTPPort", FSMTPPort);
    T("SMTPUsername", FSMTPUsername);
    B("SMTPUseTLS", FSMTPUseTLS);
    T("SortByMoveEnd", FSortByMoveEnd);
    T("SpTBXSkin", FSpTBXSkin);
    T("SpTBXSkinFilename", FSpTBXSkinFilename);
    T("TextBool_Checked", FTextBool_Checked);
    T("TextBool_Unchecked", FTextBool_Unchecked);
    I("TwainMaxY", FTwainMaxY);
    I("TwainSource", FTwainSource);
    B("UpdateTitleSort", FUpdateTitleSort);
    T("WebBrowser", FWebBrowser);
    T("XSLEditor", FXSLEditor);
}
