/*
 * Holds the application object's services. Free functions in orbapp format numbers and times, map
 * file extensions to type codes, convert report units and twips, and prepare web addresses. The
 * TOrbApp methods wrap them with the object's state (Version, report units from Config) and add
 * folder lookup, link launching, mail, downloads, help pop-ups, file search and menu helpers.
 * GetAppDataFolder works out the data folder once and caches it in AppDataFolder, so DataFolder,
 * NameDir and the folder names must be set before its first call. Links from data pass the
 * DataLinks checks before any program or desktop handler sees them.
 */
#include "core/OrbAppServices.h"

#include "core/DataLinks.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "platform/win/PathUtils.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/HelpWindow.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/win/ShellLaunch.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWidget>

#include "platform/ole/FormatSettings.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace {

// n with at least digits digits (the sign in front of the padding).
QString Pad(long long n, int digits)
{
    // The magnitude is padded and the sign put in front: Pad(-5, 3) gives "-005" and Pad(7, 2)
    // gives "07".
    QString s = QString::number(n < 0 ? -n : n).rightJustified(digits, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + s : s;
}

// Adds one unit to the last digit of a digit string, carrying; returns
// True when the carry runs out of the front (the caller prepends "1").
bool Increment(QString &digits)
{
    // The walk runs from the last digit. "1299" becomes "1300" and returns False; "999" becomes
    // "000" and returns True.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return false;
        }
    }
    return true;
}

// Twips per report unit: 1440 per inch, and 567 for every other unit, uniUnknown included.
double Factor(TVekRptUnits units) { return units == uniInches ? 1440.0 : 567.0; }

} // namespace

namespace orbapp {

QString FormatNumberPattern(bool use1000Separator, int leadingZeros, int decimals)
{
    // With separators, leadingZeros 2 gives "#,#00" and 5 gives "00,000". Without separators, 0
    // gives "0" and 4 gives "0000". Decimals 2 then adds ".00".
    QString p;
    if (use1000Separator) {
        if (leadingZeros <= 1)
            p = QStringLiteral("#,##0");
        else if (leadingZeros == 2)
            p = QStringLiteral("#,#00");
        else if (leadingZeros == 3)
            p = QStringLiteral("#,000");
        else
            p = QString(leadingZeros - 3, QLatin1Char('0')) + QStringLiteral(",000");
    } else {
        p = leadingZeros != 0 ? QString(std::max(leadingZeros, 1), QLatin1Char('0')) : QStringLiteral("0");
    }
    if (decimals != 0)
        p += QLatin1Char('.') + QString(std::max(decimals, 0), QLatin1Char('0'));
    return p;
}

QString FormatNumber(double value, bool use1000Separator, int leadingZeros, int decimals)
{
    // Rounds on the printed decimal digits rather than on the double, so halves go away from zero.
    // Example: 1234.5 with separators and 0 decimals gives mantissa "123450000000000000" and exp10
    // 3. That makes intPart "1234" and fracPart "50000000000000". Because fracPart[0] is '5',
    // "1234" increments to "1235", which becomes "1,235".
    const TFormatSettings &fs = FormatSettings();
    // NaN and infinities keep Qt's own text, with no padding or separators.
    if (!std::isfinite(value))
        return QString::number(value);
    const int minInt = std::max(leadingZeros, 1);
    const int dec = std::max(decimals, 0);
    // 18 significant digits, as the platform's extended conversion gives.
    const QString e = QString::number(std::fabs(value), 'e', 17);  // d.ddddde+xx
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString mantissa = e.left(ePos).remove(QLatin1Char('.'));
    const int exp10 = e.mid(ePos + 1).toInt();
    // Digits before the point: exp10 + 1 (may be <= 0).
    QString intPart, fracPart;
    // Zero has no significant digits, so exp10 is not used for it.
    if (value == 0) {
        intPart = QStringLiteral("0");
    } else if (exp10 >= 0) {
        mantissa = mantissa.leftJustified(exp10 + 1, QLatin1Char('0'));
        intPart = mantissa.left(exp10 + 1);
        fracPart = mantissa.mid(exp10 + 1);
    } else {
        intPart = QStringLiteral("0");
        fracPart = QString(-exp10 - 1, QLatin1Char('0')) + mantissa;
    }
    // Round half away from zero at dec decimals.
    const bool roundUp = fracPart.size() > dec && fracPart.at(dec) >= QLatin1Char('5');
    fracPart = fracPart.left(dec).leftJustified(dec, QLatin1Char('0'));
    if (roundUp) {
        QString all = intPart + fracPart;
        // A carry out of the front adds a digit. For 9.96 at 1 decimal, all = "99" becomes "100",
        // which splits into "10" and "0", giving "10.0".
        if (Increment(all))
            all.prepend(QLatin1Char('1'));
        intPart = all.left(all.size() - dec);
        fracPart = all.right(dec);
    }
    // Leading zeros from the mantissa or the carry are stripped, keeping one.
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    // The integer part is padded to the minimum width: leadingZeros 3 turns 7 into "007".
    if (intPart == QLatin1String("0") && minInt > 0)
        intPart = QString(minInt, QLatin1Char('0'));
    else
        intPart = intPart.rightJustified(minInt, QLatin1Char('0'));
    if (use1000Separator) {
        // Separators are inserted from the right: "1234567" gets one at 4, then at 1, giving
        // "1,234,567".
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, fs.ThousandSeparator);
    }
    QString s = intPart;
    if (dec > 0)
        s += fs.DecimalSeparator + fracPart;
    // The sign is kept only when a printed digit is non-zero, so -0.004 at 2 decimals shows
    // "0.00".
    const bool allZero = !(intPart + fracPart).contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (value < 0 && !allZero)
        s.prepend(QLatin1Char('-'));
    return s;
}

QString FormatTime(int value, TTimeFormat format)
{
    // The value is a count of seconds. For 3725, h is 1, m is 2, s is 5 and M is 62. tifMSS then
    // gives "62:05" and tifHMMSS gives "1:02:05", with the locale's time separator. M holds all
    // the minutes, not the minutes within the hour.
    const QChar sep = FormatSettings().TimeSeparator;
    const int h = value / 3600, m = (value % 3600) / 60, s = value % 60, M = value / 60;
    switch (format) {
    case tifSimple:
    case tifS: return QString::number(value);
    case tifSS: return Pad(value, 2);
    case tifSSS: return Pad(value, 3);
    case tifM: return Pad(M, 1);
    case tifMM: return Pad(M, 2);
    case tifMMM: return Pad(M, 3);
    case tifMSS: return Pad(M, 1) + sep + Pad(s, 2);
    case tifMMSS: return Pad(M, 2) + sep + Pad(s, 2);
    case tifMMMSS: return Pad(M, 3) + sep + Pad(s, 2);
    case tifHMM: return Pad(h, 1) + sep + Pad(m, 2);
    case tifHMMSS: return Pad(h, 1) + sep + Pad(m, 2) + sep + Pad(s, 2);
    case tifHMML: return Pad(h, 1) + QStringLiteral("h ") + Pad(m, 2) + QStringLiteral("m");
    case tifHMMSSL:
        return Pad(h, 1) + QStringLiteral("h ") + Pad(m, 2) + QStringLiteral("m ") + Pad(s, 2) + QStringLiteral("s");
    }
    // Reached only for a value outside the listed formats.
    return QString::number(value);
}

QString FormatTime(int value, TVekLengthType format)
{
    const QChar sep = FormatSettings().TimeSeparator;
    const int h = value / 3600, m = (value % 3600) / 60, s = value % 60, M = value / 60;
    switch (format) {
    case ltyHo1Mi2Se2:
    case ltyHo2Mi2Se2:
    case ltyMo3Mi2Se2: {
        // Builds H:MM:SS, then drops a zero hour with its separator and one leading zero of the
        // minutes. 125 gives "0:02:05", then "02:05", then "2:05". 5 gives "0:05", and 3725 keeps
        // "1:02:05".
        QString t = Pad(h, 1) + sep + Pad(m, 2) + sep + Pad(s, 2);
        if (t.startsWith(QLatin1Char('0'))) {
            t.remove(0, 2);
            if (t.startsWith(QLatin1Char('0')))
                t.remove(0, 1);
        }
        return t;
    }
    case ltyHo1Mi2:
    case ltyHo2Mi2:
    // All three hour-minute types give the same text.
    case ltyMo3Mi2: return Pad(h, 1) + sep + Pad(m, 2);
    case ltyMi3Se2:
    case ltyMi2Se2:
    // Minute-second types use all the minutes, so 3725 gives "62:05".
    case ltyMi4Se2: return Pad(M, 1) + sep + Pad(s, 2);
    case ltyMi: return QString::number(M);
    case ltySe: return QString::number(value);
    }
    return QString::number(value);
}

int GetAlignment(TAlignment value)
{
    // Codes 0, 1 and 2 mean left, centre and right. Any other alignment maps to 0, and any other
    // code back to left.
    switch (value) {
    case taCenter: return 1;
    case taRightJustify: return 2;
    default: return 0;
    }
}

TAlignment GetAlignment(int value)
{
    switch (value) {
    case 1: return taCenter;
    case 2: return taRightJustify;
    default: return taLeftJustify;
    }
}

int GetAudioFileType(const QString &filename)
{
    // Extensions not in the table, and an empty extension, give 99; mp4 and m4a share 7.
    static const QHash<QString, int> map = {
        {"mp3", 1}, {"wav", 2}, {"wma", 3}, {"aac", 4}, {"ape", 5}, {"flac", 6}, {"mp4", 7},
        {"m4a", 7}, {"ogg", 8}, {"shn", 9}, {"m4b", 10}, {"mpc", 11}};
    return map.value(GetFileExtNoDot(filename), 99);
}

int GetVideoFileType(const QString &filename)
{
    static const QHash<QString, int> map = {{"avi", 1}, {"mpg", 2}, {"mov", 3}, {"flv", 4}};
    return map.value(GetFileExtNoDot(filename), 99);
}

TImageType GetImageType(const QString &filename)
{
    const int n = GetImageTypeInt(filename);
    // The codes 0-3 are cast straight to TImageType, so they must match its order; 99 becomes
    // imtOther.
    return n == 99 ? imtOther : TImageType(n);
}

int GetImageTypeInt(const QString &filename)
{
    // jpg and jpeg share 2, and GetImageExt gives "jpg" back for it.
    static const QHash<QString, int> map = {{"bmp", 0}, {"gif", 1}, {"jpg", 2}, {"jpeg", 2}, {"png", 3}};
    return map.value(GetFileExtNoDot(filename), 99);
}

QString GetImageExt(int imageType)
{
    switch (imageType) {
    case 0: return QStringLiteral("bmp");
    case 1: return QStringLiteral("gif");
    case 2: return QStringLiteral("jpg");
    case 3: return QStringLiteral("png");
    default: return QString();
    }
}

QString GetMainVersion(const QString &version)
{
    // Returns the text before the first dot: "7.02" gives "7", and a version without a dot gives
    // an empty string.
    const qsizetype dot = version.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : version.left(dot);
}

int ReportUnitsToTwips(TVekRptUnits units, float reportUnits)
{
    // Rounds to the nearest twip: 1.5 inches gives 2160.
    return int(std::nearbyint(double(reportUnits) * Factor(units)));
}

float ReportUnitsToTwipsFloat(TVekRptUnits units, float reportUnits)
{
    return float(double(reportUnits) * Factor(units));
}

// The int is divided as a double, so no precision is lost before the float result.
float TwipsToReportUnits(TVekRptUnits units, int twips) { return float(twips / Factor(units)); }

float TwipsToReportUnitsFloat(TVekRptUnits units, float twips) { return float(double(twips) / Factor(units)); }

QString HelpFileFor(const QString &programPath, const QString &storedName)
{
    // With an empty stored name, "C:/Prg/Orb.exe" gives "C:/Prg/Orb.chm"; completeBaseName drops
    // only the last suffix.
    const QFileInfo fi(programPath);
    const QString folder = fi.absolutePath() + QLatin1Char('/');
    if (!storedName.isEmpty())
        return folder + storedName;
    return folder + fi.completeBaseName() + QStringLiteral(".chm");
}

namespace {

// Any kind of blank (spaces, line and paragraph separators) and control
// and format characters: what a command line splits at, or a reader may
// not see.
bool IsBlankOrControl(char32_t c)
{
    // Tabs and line feeds fall under the control category; isSpace catches any remaining white
    // space.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return QChar::isSpace(c);
    }
}

} // namespace

QString PrepareWebAddress(const QString &url)
{
    // Addresses with a drive letter or a UNC prefix pass unchanged. Other addresses have each
    // blank or control code point replaced by its UTF-8 percent encoding, so "a b" becomes "a%20b"
    // and a no-break space becomes "%C2%A0".
    const bool drive = url.size() >= 2 && url.at(1) == QLatin1Char(':');
    const bool unc = url.startsWith(QStringLiteral("\\\\"));
    QString u;
    if (drive || unc) {
        u = url;
    } else {
        u.reserve(url.size());
        for (qsizetype i = 0; i < url.size();) {
            // A surrogate pair is tested as one code point by its category; a lone surrogate is
            // taken as a single unit.
            const qsizetype n =
                url.at(i).isHighSurrogate() && i + 1 < url.size() && url.at(i + 1).isLowSurrogate() ? 2 : 1;
            const QStringView c = QStringView(url).mid(i, n);
            const char32_t code = n == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
            if (IsBlankOrControl(code))
                u += QString::fromLatin1(c.toUtf8().toPercentEncoding());
            else
                u += c;
            i += n;
        }
    }
    // "&amp;" is turned back into "&" in every case, after the encoding step.
    u.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return u;
}

} // namespace orbapp

// ============================================================ TOrbApp methods

namespace {

bool FolderExists(const QString &folder) { return DirectoryExistsEx(folder); }

} // namespace

// Static, so every LocateFile call searches the same roots until the list is changed.
QStringList TOrbApp::LocateFileRoots = {QStringLiteral("/")};

// Every TOrbApp version here forwards to orbapp; only GetMainVersion supplies the object's own
// Version.
QString TOrbApp::FormatNumber(double Value, bool Use1000Separator, int LeadingZeros, int Decimals) const
{
    return orbapp::FormatNumber(Value, Use1000Separator, LeadingZeros, Decimals);
}
QString TOrbApp::FormatTime(int Value, TTimeFormat TimeFormat) const { return orbapp::FormatTime(Value, TimeFormat); }
QString TOrbApp::FormatTime(int Value, TVekLengthType TimeFormat) const { return orbapp::FormatTime(Value, TimeFormat); }
int TOrbApp::GetAlignment(TAlignment Value) const { return orbapp::GetAlignment(Value); }
TAlignment TOrbApp::GetAlignment(int Value) const { return orbapp::GetAlignment(Value); }
int TOrbApp::GetAudioFileType(const QString &Filename) const { return orbapp::GetAudioFileType(Filename); }
int TOrbApp::GetVideoFileType(const QString &Filename) const { return orbapp::GetVideoFileType(Filename); }
int TOrbApp::GetImageTypeInt(const QString &Filename) const { return orbapp::GetImageTypeInt(Filename); }
TImageType TOrbApp::GetImageType(const QString &Filename) const { return orbapp::GetImageType(Filename); }
QString TOrbApp::GetImageExt(int ImageType) const { return orbapp::GetImageExt(ImageType); }
QString TOrbApp::GetMainVersion() const { return orbapp::GetMainVersion(Version); }

QString TOrbApp::GetAppDataFolder(bool PrgFolder, bool ForceDir)
{
    // The first result is cached, so later calls return it whatever their arguments.
    if (!AppDataFolder.isEmpty())
        return AppDataFolder;
    QString result;
    // Order tried: DataFolder from the settings, then the program folder when PrgFolder is set,
    // then the user's documents folder for NameDir, then the common documents folder, taken
    // without any check. A missing DataFolder is cleared for good. The two middle candidates count
    // only when they hold both ExplorerFolder and ReportFolder.
    if (!DataFolder.isEmpty()) {
        result = IncludeTrailingPathDelimiter(DataFolder);
        if (!FolderExists(result)) {
            DataFolder.clear();
            result.clear();
        }
    }
    if (result.isEmpty() && PrgFolder) {
        const QString prg = IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
        if (FolderExists(prg + ExplorerFolder) && FolderExists(prg + ReportFolder))
            result = prg;
    }
    if (result.isEmpty()) {
        const QString docs = GetDocumentsFolder(NameDir);
        if (!docs.isEmpty() && FolderExists(docs + ExplorerFolder) && FolderExists(docs + ReportFolder))
            result = docs;
    }
    if (result.isEmpty())
        result = GetCommonDocumentsFolder(NameDir);
    // ForceDir creates the folder together with any missing parents.
    if (ForceDir && !QFileInfo(result).isDir())
        QDir().mkpath(result);
    AppDataFolder = result;
    return result;
}

QString TOrbApp::GetDatabaseFolder()
{
    const QString base = GetAppDataFolder(true, true);
    // A "Data" subfolder takes precedence over DatabaseFolder.
    if (FolderExists(base + QStringLiteral("Data")))
        return base + QStringLiteral("Data");
    return base + DatabaseFolder;
}

QString TOrbApp::HelpFile() const
{
    return orbapp::HelpFileFor(Application().ExeName(), HelpFileName);
}

QString TOrbApp::GetInternetDLLFilename() { return GetAppDataFolder(true, true) + Name + QStringLiteral("_Internet.dll"); }

QString TOrbApp::GetControlName(const QObject *Form, const QString &ControlClass) const
{
    // findChildren searches all descendants, and names are compared in lower case. With children
    // "Button1" and "button2", "Button" gives "Button3"; a null Form gives ControlClass + "1".
    QStringList taken;
    if (Form)
        for (const QObject *child : Form->findChildren<QObject *>())
            taken << child->objectName().toLower();
    for (int n = 1;; ++n) {
        const QString name = ControlClass + QString::number(n);
        if (!taken.contains(name.toLower()))
            return name;
    }
}

void TOrbApp::LaunchWebBrowser(const QString &URL, bool AlwaysBrowser)
{
    if (URL.isEmpty())
        return;
    // Every caller hands over a link that comes from data (a memo, a page,
    // the sites menu, a record's web links): a local file opens as a
    // document, never as a program, script or launcher; only web and mail
    // addresses are handed on, and programs get them as one argument.
    const QString browser = Config() ? Config()->WebBrowser() : QString();
    if (IsFilePath(URL)) {
        // With AlwaysBrowser the browser of the settings gets the file's
        // address; without one, or when it does not start, the desktop's
        // handler opens the file.
        const QString path = LinkFilePath(URL);
        QString message;
        TDataFileOpen result = TDataFileOpen::NoProgram;
        // NoProgram is the starting state, so the desktop handler is tried whenever no browser
        // attempt was made.
        if (AlwaysBrowser && !browser.isEmpty())
            result = OpenDataFile(path, browser, true, message);
        if (result == TDataFileOpen::NoProgram || result == TDataFileOpen::NotStarted)
            result = OpenDataFile(path, QString(), false, message);
        // A refusal shows the DataLinks reason as a warning; any other result short of Opened gets
        // the general box.
        if (result == TDataFileOpen::Refused)
            ShowMsgBox(message, QStringLiteral("Run Program"), MB_ICONWARNING);
        else if (result != TDataFileOpen::Opened)
            ShowMsgBox(QStringLiteral("Unable to run program."), QStringLiteral("Run Program"), MB_ICONINFORMATION);
        return;
    }
    QString refusal;
    const QUrl url = WebLinkUrl(orbapp::PrepareWebAddress(URL), refusal);
    // An empty URL means WebLinkUrl refused the address, and refusal holds its reason.
    if (url.isEmpty()) {
        ShowMsgBox(refusal, QStringLiteral("Run Program"), MB_ICONWARNING);
        return;
    }
    // The browser of the settings is the user's own program: it gets the
    // address as its one argument. Otherwise, or when it does not start,
    // the address goes to the desktop's handler, never to a shell: a bare
    // name is a web address, not a program found on the path.
    if (!browser.isEmpty() && ShellStart(browser, {WebLinkArgument(url)}) > 32)
        return;
    // Reached when no browser is set or ShellStart returned 32 or less.
    ShellLauncher().OpenUrl(url);
}

void TOrbApp::SendEMail(const QString &Receipent, const QString &Subject)
{
    WaitStateOn();
    // The recipient comes from data: the address is checked as a mail
    // link's, and a mail program gets it as one argument.
    QString refusal;
    // The subject is percent-encoded, so spaces or "&" in it cannot end the query; the whole
    // mailto address then passes the mail-link checks.
    const QUrl mailto = WebLinkUrl(QStringLiteral("mailto:") + Receipent + QStringLiteral("?subject=") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(Subject)),
                                   refusal);
    if (mailto.isEmpty()) {
        WaitStateOff();
        ShowMsgBox(refusal, QStringLiteral("Send Email"), MB_ICONWARNING);
        return;
    }
    const QString app = Config() ? Config()->EMailApp() : QString();
    if (!app.isEmpty()) {
        // A program whose path contains the tested name gets its own switches with the bare
        // recipient and no subject; any other program gets the checked mailto address as one
        // argument.
        const QStringList args = app.toLower().contains(QLatin1String("outlook.exe"))
                                     ? QStringList{QStringLiteral("-c"), QStringLiteral("IPM.Note"),
                                                   QStringLiteral("/m"), Receipent}
                                     : QStringList{WebLinkArgument(mailto)};
        // Every failing path leaves the wait state before its box, so the box never appears under
        // the hourglass.
        if (ShellStart(app, args) <= 32) {
            WaitStateOff();
            ShowMsgBox(QStringLiteral("Unable to launch e-mail application."), QStringLiteral("Send e-mail"),
                       MB_ICONINFORMATION);
            return;
        }
    } else if (!ShellLauncher().OpenUrl(mailto)) {
        WaitStateOff();
        ShowMsgBox(QStringLiteral("Unable to send Email."), QStringLiteral("Send Email"), MB_ICONINFORMATION);
        return;
    }
    WaitStateOff();
}

bool TOrbApp::SendEMailMAPI(const QString &Receipent, const QString &Subject, const QString & /*Msg*/)
{
    // Simple MAPI does not exist here: the send fails with "MAPI not
    // installed." and falls back to the mail program.
    SendEMail(Receipent, Subject);
    // The message body is ignored, and the result is False even when SendEMail succeeded.
    return false;
}

bool TOrbApp::DownloadDocument(QStringList &Doc, const QString &Url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(Url)};
    request.setTransferTimeout(30000);
    // The local event loop blocks the caller until the reply finishes, while other events are
    // still processed.
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Body, error state and error text are read before the reply is deleted; the reply is freed on
    // every path.
    const QByteArray body = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString error = reply->errorString();
    delete reply;
    if (failed)
        throw Exception(error);
    if (body.isEmpty())
        throw Exception(QStringLiteral("Empty document"));
    QString text = QString::fromUtf8(body);
    // CRLF, CR and LF all split. A final line break leaves an empty last entry, which is dropped,
    // so "a\nb\n" gives {"a","b"}.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Doc = lines;
    return true;
}

QString TOrbApp::HelpPopupFile(const QString &HelpFile)
{
    // "C:/Prg/Orb.chm" gives "C:/Prg/help/CSHelp.txt".
    return QFileInfo(HelpFile).absoluteDir().filePath(QStringLiteral("help/CSHelp.txt"));
}

void TOrbApp::DisplayHelpPopup(int HelpContextID)
{
    QString text = HelpPopupText(HelpPopupFile(HelpFile()), HelpContextID);
    if (text.isEmpty())
        text = QStringLiteral("No help topic is associated with this item.");
    Dialogs().ShowHelpPopup(text, QCursor::pos());
}

bool TOrbApp::LocateFile(const QString &Filename, QString &Path, bool ShowMsg)
{
    bool result = true;
    Path.clear();
    WaitStateOn();
    const QString wanted = Filename.toLower();
    int visited = 0;
    bool cancelled = false;
    // Depth-first, files of a folder before its subfolders; folders reached
    // through symbolic links are never entered.
    std::function<void(const QString &)> search = [&](const QString &folder) {
        // Path is cleared on entry to each folder, so only a hit in the current folder leaves it
        // set as the recursion unwinds.
        Path.clear();
        // Processing pending events once every 64 folders keeps the window responsive during a
        // long walk.
        if (++visited % 64 == 0)
            QCoreApplication::processEvents();
        if (IsEscapeDown()) {
            cancelled = true;
            return;
        }
        Statusbar(stbText, QStringLiteral("Searching for %1 - %2").arg(Filename, folder));
        QDir dir(folder);
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
            if (fi.fileName().toLower() == wanted) {
                // Folder names always end with a separator, so plain concatenation gives the full
                // path.
                Path = folder + fi.fileName();
                return;
            }
        }
        for (const QFileInfo &fi :
             dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted)) {
            if (fi.isSymLink())
                continue;
            // The kernel's virtual file systems hold no user files.
            static const QStringList virtualFolders = {QStringLiteral("/proc/"), QStringLiteral("/sys/"),
                                                       QStringLiteral("/dev/"), QStringLiteral("/run/")};
            // Only the exact top-level paths match, which happens when the search starts at "/".
            if (virtualFolders.contains(folder + fi.fileName() + QLatin1Char('/')))
                continue;
            search(folder + fi.fileName() + QLatin1Char('/'));
            // A hit or a cancel stops the walk at every level on the way up.
            if (cancelled || !Path.isEmpty())
                return;
        }
    };
    try {
        for (const QString &root : LocateFileRoots) {
            search(IncludeTrailingPathDelimiter(root));
            if (cancelled) {
                // Escape makes the result False, and no "not found" box is shown.
                FlushKeyboardMessages();
                result = false;
                break;
            }
            if (!Path.isEmpty()) {
                if (IsFileHidden(Path))
                    Path.clear();  // a hidden file counts as not found
                break;
            }
        }
    } catch (...) {
        // errors are swallowed
    }
    WaitStateOff();
    // The "not found" box appears only when the search was not cancelled.
    if (result && ShowMsg && Path.isEmpty())
        ShowMsgBox(QStringLiteral("File not found (\"%1\").").arg(Filename), QStringLiteral("Search for File"),
                   MB_ICONINFORMATION);
    return result;
}

// Without a settings object the unit is uniUnknown, which converts with 567.
static TVekRptUnits TOrbAppReportUnits(const TOrbApp &app) { return app.Config() ? app.Config()->ReportUnits() : uniUnknown; }

int TOrbApp::ReportUnitsToTwips(float ReportUnits) const { return orbapp::ReportUnitsToTwips(TOrbAppReportUnits(*this), ReportUnits); }
float TOrbApp::ReportUnitsToTwipsFloat(float ReportUnits) const
{
    return orbapp::ReportUnitsToTwipsFloat(TOrbAppReportUnits(*this), ReportUnits);
}
float TOrbApp::TwipsToReportUnits(int Twips) const { return orbapp::TwipsToReportUnits(TOrbAppReportUnits(*this), Twips); }
float TOrbApp::TwipsToReportUnitsFloat(float Twips) const
{
    return orbapp::TwipsToReportUnitsFloat(TOrbAppReportUnits(*this), Twips);
}

void TOrbApp::UpdateMainWindowTitle()
{
    // The application database object, whose file name would follow, does
    // not exist in this program.
    if (QWidget *main = Application().MainForm())
        main->setWindowTitle(Name + QStringLiteral(" v") + GetMainVersion());
}

void TOrbApp::UpdateWindowTitle(QWidget *Form, const QString &Text, const QString &Filename)
{
    if (!Form)
        return;
    // Only the first "%s" is replaced, by the file's path relative to the data folder or by
    // "Untitled". "Report - %s" with no file gives "Report - Untitled".
    const QString arg = Filename.isEmpty() ? QStringLiteral("Untitled") : MakeRelativePath(Filename, pkAppData);
    QString title = Text;
    const qsizetype at = title.indexOf(QLatin1String("%s"));
    if (at >= 0)
        title.replace(at, 2, arg);
    Form->setWindowTitle(title);
}

void TOrbApp::UpdateActionHint(QObject *Parent)
{
    if (!Parent)
        return;
    // Actions that already have a status tip are left alone. Others get their text without "&"
    // plus "| ", with a trailing "..." dropped: "&Open..." gives "Open| ".
    for (QAction *action : Parent->findChildren<QAction *>()) {
        if (!action->statusTip().isEmpty())
            continue;
        QString hint = action->text().remove(QLatin1Char('&')) + QStringLiteral("| ");
        if (hint.endsWith(QLatin1String("...| ")))
            hint = hint.left(hint.size() - 5) + QStringLiteral("| ");
        action->setStatusTip(hint);
    }
}

TOrbApp::TAppDatabaseRecordset TOrbApp::AppDatabaseRecordset;

void TOrbApp::AddWebLinksToMenu(QMenu *ParentMenu, const QString &Table, int ID, int ImageIndex)
{
    if (!ParentMenu)
        return;
    // The menu is cleared and disabled first, so every early return leaves it empty and disabled.
    ParentMenu->clear();
    ParentMenu->setEnabled(false);
    if (ID == -1 || !AppDatabaseRecordset)
        return;
    DAORecordset *rs = AppDatabaseRecordset(Table);
    if (!rs)
        return;
    // The seek uses the recordset's current index. The loop then reads rows while the first field
    // equals ID, so rows with the same ID must follow each other on that index.
    rs->Seek1(QStringLiteral("="), Variant(int32_t(ID)));
    if (rs->NoMatch())
        return;
    ParentMenu->setEnabled(true);
    while (!rs->EOF_() && rs->GetCollect(Variant(int32_t(0))).ToInt() == ID) {
        // The items are owned by ParentMenu, and its next clear deletes them.
        auto *item = new TVekWebLinkMenuItem(ParentMenu);
        const QString url = VariantToString(rs->GetCollect(QStringLiteral("Url")));
        const QString title = VariantToString(rs->GetCollect(QStringLiteral("Title")));
        item->setText(title.isEmpty() ? url : title);
        item->Url = url;
        item->ImageIndex = ImageIndex;
        ParentMenu->addAction(item);
        rs->MoveNext();
    }
}

TVekWebLinkMenuItem::TVekWebLinkMenuItem(QObject *parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, Guard(this, [this] { Click(); }));
}

void TVekWebLinkMenuItem::Click()
{
    // Without an application object, a click does nothing.
    if (AppInstance)
        AppInstance->LaunchWebBrowser(Url, false);
}

void TOrbApp::CloseAllWindows(bool /*SaveData*/)
{
    // ConfirmSave is switched off while the windows close, so they close without asking, and it is
    // restored afterwards.
    const bool confirm = Config() && Config()->ConfirmSave();
    if (Config())
        Config()->SetConfirmSave(false);
    const QWidgetList forms = QApplication::topLevelWidgets();
    // The walk runs from the last top-level widget to the first. The main window and widgets
    // without a parent are skipped, and only dialogs are closed, as accepted. An exception from
    // one window does not stop the rest.
    for (qsizetype i = forms.size() - 1; i >= 0; --i) {
        try {
            QWidget *form = forms.at(i);
            if (form == Application().MainForm() || !form->parentWidget())
                continue;
            if (auto *dialog = qobject_cast<QDialog *>(form))
                dialog->done(QDialog::Accepted);
        } catch (...) {
        }
    }
    if (Config())
        Config()->SetConfirmSave(confirm);
}

void TOrbApp::ApplySpTBXSkin()
{
    // The toolbar skins do not exist here; the platform style stays.
}

void TOrbApp::SetFontColorSkin(QWidget *Form)
{
    if (!Form)
        return;
    // The text and background colours are fixed and do not depend on any skin.
    QPalette p = Form->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Window, QColor(0xEE, 0xF4, 0xFB));
    Form->setPalette(p);
}

TOrbApp::TExplorerWildcardCheck TOrbApp::ExplorerWildcardCheck;

bool TOrbApp::DoExplorerCheckForWildcards(const TDBField &Fld, const QString &Value)
{
    // Without an installed check, every value is treated as a wildcard search.
    return !ExplorerWildcardCheck || ExplorerWildcardCheck(Fld, Value);
}
