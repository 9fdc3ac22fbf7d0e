/*
 * Builds and tears down the single application object. The constructor fills the product's default
 * folder and file names and works out twips per pixel from the primary screen's logical DPI. It
 * also routes the toolkit application's exception, hint and message events to AppOnException,
 * AppOnHint and AppOnMessage. Every error box passes through ShowMsgError, which splits the
 * message at its first line break and adds a prefix unless the text is already a run-time error
 * text. It then appends the DAO details from DAOErrorSource, the caller's text and the product's
 * amendments. The confirmations share one question box with No as the default.
 */
#include "core/OrbApp.h"

#include "core/AutoReference.h"
#include "core/OrbConfigProcs.h"
#include "platform/win/Registry.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/MessageBoxFlags.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>
#include <cmath>
#include <memory>
#include <vector>

// Set by the constructor, and cleared by the destructor only while it still points at the object
// being destroyed.
TOrbApp *AppInstance = nullptr;
// Empty until a library installs a reader; while it is empty, GetDAOError adds nothing to error
// boxes.
TOrbApp::TDAOErrorSource TOrbApp::DAOErrorSource;

namespace {

// CRLF joins the parts of a box. CRCR separates paragraphs and is the second split marker in
// ShowMsgError. Both are two characters long, which ShowMsgError relies on.
const QString CRLF = QStringLiteral("\r\n");
const QString CRCR = QStringLiteral("\r\r");

// Question with No as the default button.
constexpr int MB_CONFIRM = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2; // 292

// The settings objects made so far: they live until the process ends.
std::vector<std::unique_ptr<TOrbConfig>> &ConfigObjects()
{
    // Built on first use. The unique_ptrs it holds are freed only at static destruction, after any
    // application object is gone.
    static std::vector<std::unique_ptr<TOrbConfig>> objects;
    return objects;
}

} // namespace

TOrbApp::TOrbApp()
{
    // The hint pause and drag threshold are applied to the shared toolkit application before any
    // handler is hooked.
    TApplication &app = Application();
    app.HintHidePause = 10000;
    app.SetDragThreshold(3);

    AppDataFolder.clear();
    SiteMenuv2 = false;
    RemoveExplorerCmd = false;
    // DataServer follows whether the process was started as an automation server.
    DataServer = app.StartedAsServer;
    DataServerXML = true;
    FormDesignerEnabled = true;

    // From here on AppInstance names this object; TAppWaitState and TVekWebLinkMenuItem reach the
    // application object only through it.
    AppInstance = this;
    SplitLookupMenu = true;
    FAutoReference = std::make_unique<TAutoReference>();

    // Without a GUI application or a primary screen, both values stay at 96, which TwipsPerPixel
    // turns into 15.
    double dpiX = 96, dpiY = 96;
    if (const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr) {
        dpiX = screen->logicalDotsPerInchX();
        dpiY = screen->logicalDotsPerInchY();
    }
    // For example, 120 dpi gives 1440 / 120 = 12 twips per pixel, and 144 dpi gives 10.
    TwipsPerPixelX = TwipsPerPixel(dpiX);
    TwipsPerPixelY = TwipsPerPixel(dpiY);

    // These folder names are relative; GetAppDataFolder and GetDatabaseFolder join them to the
    // data folder.
    DatabaseTemplateFolder = QStringLiteral("Database Templates");
    DatabaseFolder = QStringLiteral("Database");
    ExplorerFolder = QStringLiteral("Explorer Templates");
    LogFileFolder = QStringLiteral("Log Files");
    NoImageFolder = QStringLiteral("No Image");
    RatingImagesFolder = QStringLiteral("Rating Images");
    ReportFileReceiptCheckIn = QStringLiteral("ReceiptCheckIn.rpt");
    ReportFileReceiptCheckOut = QStringLiteral("ReceiptCheckOut.rpt");
    ReportFolder = QStringLiteral("Reports");
    ReportFolderLoan = QStringLiteral("Loan");
    ReportFolderXSL = QStringLiteral("Reports\\XSL Templates");
    SearchFolder = QStringLiteral("Search");
    SuppressRunTimeError = false;
    DefaultDBTemplate = QStringLiteral("Standard");

    // The handlers capture this; the destructor removes them again while AppInstance still names
    // this object.
    app.SetOnException([this](QObject *sender, const Exception &e) { AppOnException(sender, e); });
    app.SetOnHint([this](QObject *sender) { AppOnHint(sender); });
    app.SetOnMessage([this](QObject *receiver, QEvent *msg, bool &handled) { AppOnMessage(receiver, msg, handled); });

    DBEngineUrl = QStringLiteral("https://www.marquelle.example/support/database-engine");
    UrlSupport = QStringLiteral("https://www.marquelle.example/support/contact");
    UrlFacebook = QStringLiteral("https://www.facebook.com/marquelle");
    UrlTwitter = QStringLiteral("https://twitter.com/marquelle");
    UseSameLookupTemplate = true;
}

TOrbApp::~TOrbApp()
{
    // The owned helpers are freed before the event hooks are removed.
    FAutoReference.reset();
    SitesMenu.reset();
    FInternetDLL.reset();
    // A later application object would have taken over AppInstance and the hooks. Only the current
    // one unhooks, so destroying an older object leaves the newer object's handlers in place.
    if (AppInstance == this) {
        TApplication &app = Application();
        app.SetOnException(nullptr);
        app.SetOnHint(nullptr);
        app.SetOnMessage(nullptr);
        AppInstance = nullptr;
    }
}

int TOrbApp::TwipsPerPixel(double dotsPerInch)
{
    // The negated test also catches NaN, which a plain dotsPerInch <= 0 would let through; the
    // fallback 15 is the value for 96 dpi.
    if (!(dotsPerInch > 0))
        return 15;
    return static_cast<int>(std::nearbyint(1440.0 / dotsPerInch));
}

TOrbConfig *TOrbApp::CreateConfigObject(TConfigClass ConfigClass)
{
    // Each call makes a new settings object and points Config at it. Older objects stay in
    // ConfigObjects, so pointers handed out earlier remain valid until the process ends.
    std::unique_ptr<TOrbConfig> config = ConfigClass();
    FConfig = config.get();
    ConfigObjects().push_back(std::move(config));
    return FConfig;
}

TOrbInternetDLL *TOrbApp::CreateInternetDLLObject(const TOrbInternetDLLClass &InternetDLLClass)
{
    // Replaces the previous loader; the old one is released unless another holder still shares it.
    FInternetDLL = InternetDLLClass();
    return FInternetDLL.get();
}

void TOrbApp::SetNameShort(const QString &value)
{
    FNameShort = value;
    // The key comes from NameOptionsKey, which falls back to the short name, so FNameShort must be
    // stored first. A missing value gives an empty DataFolder, which GetAppDataFolder then skips.
    TRegIniFile ini(QStringLiteral("Software\\Vek\\") + NameOptionsKey());
    DataFolder = ini.ReadString(QStringLiteral("Config"), QStringLiteral("DataFolder"), QString());
    DoNameShortChanged();
    if (ExplorerOptionsFactory)
        ExplorerOptionsFactory();
}

// Both hooks are empty by default, and callers test them before calling.
std::function<void()> TOrbApp::ExplorerOptionsFactory;
std::function<bool(QWidget *, int)> TOrbApp::BrowserHistoryNavigator;

void TOrbApp::AppOnException(QObject * /*Sender*/, const std::exception &E)
{
    if (SuppressRunTimeError)
        return;
    const QString text = QStringLiteral("RUN-TIME ERROR: \"%1\"").arg(ExceptionMessage(E));
    // The message is wrapped in a TRunTimeErrorException and caught at once, so ShowMsgError
    // receives that type and shows the text without its "An error occurred" prefix.
    try {
        throw TRunTimeErrorException(text);
    } catch (const TRunTimeErrorException &runTimeError) {
        ShowMsgError(runTimeError, Name, QString(), false);
    }
}

void TOrbApp::AppOnHint(QObject * /*Sender*/)
{
    // Passes the toolkit's current hint text to the status bar; Statusbar ignores the part
    // argument.
    Statusbar(stbText, Application().Hint());
}

void TOrbApp::AppOnMessage(QObject * /*Receiver*/, QEvent *Msg, bool &Handled)
{
    try {
        // Only the release of a bare back or forward button is taken. Back steps -1 and forward
        // steps +1 in the focused widget's browser. Handled is set only when a step was made, so
        // every other event goes on as usual.
        if (Msg->type() != QEvent::MouseButtonRelease)
            return;
        // The type test above allows the static cast.
        const auto *mouse = static_cast<const QMouseEvent *>(Msg);
        // Only a bare extra button: no other button or key held.
        if (mouse->buttons() != Qt::NoButton || mouse->modifiers() != Qt::NoModifier)
            return;
        int step = 0;
        if (mouse->button() == Qt::BackButton)
            step = -1;
        else if (mouse->button() == Qt::ForwardButton)
            step = 1;
        if (step == 0)
            return;
        if (NavigateBrowserHistory(QApplication::focusWidget(), step))
            Handled = true;
    } catch (...) {
        // navigation errors are of no interest to the user
    }
}

void TOrbApp::Statusbar(TAppStatusbar /*Part*/, const QString &Text)
{
    // Without a main window or a status bar the text is dropped.
    if (!Application().MainForm() || !SpecialStatusbar)
        return;
    // The Qt status bar shows its text literally (no accelerator prefix).
    SpecialStatusbar->showMessage(Text);
    // repaint draws at once, so the text shows even while long work keeps the event loop from
    // running.
    SpecialStatusbar->repaint();
}

void TOrbApp::WaitStateOn()
{
    Screen().SetCursor(crHourGlass);
}

void TOrbApp::WaitStateOff()
{
    // Leaving the wait state also clears the status text, for example LocateFile's "Searching for"
    // line.
    Statusbar(stbText, QString());
    Screen().SetCursor(crDefault);
}

void TOrbApp::ShowMsgError(const std::exception &E, const QString &MsgCap, const QString &Text, bool ConvertDB)
{
    // The hourglass is cleared first, so the box does not appear under a wait cursor.
    WaitStateOff();
    const QString msg = ExceptionMessage(E);
    QString first = msg;
    QString rest;
    // CRLF is tried before CRCR. For example, "Cannot open\r\nFile is locked" gives first "Cannot
    // open" and rest "File is locked"; mid(at + 2) skips the two separator characters.
    qsizetype at = msg.indexOf(CRLF);
    if (at < 0)
        at = msg.indexOf(CRCR);
    if (at >= 0) {
        first = msg.left(at);
        rest = msg.mid(at + 2);
    }
    // A run-time error text is already complete, so only other exceptions get the quoted prefix.
    QString box = dynamic_cast<const TRunTimeErrorException *>(&E)
                      ? first
                      : QStringLiteral("An error occurred: \"%1\"").arg(first);
    if (!rest.isEmpty())
        box += CRLF + rest;
    // The DAO details, the caller's text and the product's amendments follow in that order, each
    // after a blank line.
    const QString dao = GetDAOError(E, ConvertDB);
    if (!dao.isEmpty())
        box += CRLF + CRLF + dao;
    if (!Text.isEmpty())
        box += CRLF + CRLF + Text;
    DoAmendErrorText(E, box);
    ShowMsgBox(box, MsgCap, MB_ICONERROR);
}

void TOrbApp::ShowMsgErrorInternet(const std::exception &E, const QString &MsgCap, const QString &Text)
{
    WaitStateOff();
    // An aborted transfer, matched without regard to case, is reported as a time-out instead of
    // the raw message.
    if (ExceptionMessage(E).toLower().contains(QLatin1String("aborted on request"))) {
        ShowMsgBox(QStringLiteral("Connection timed out."), MsgCap, MB_ICONERROR);
        return;
    }
    QString text = Text;
    // Non-empty text gets CRCR appended before ShowMsgError adds it below the details.
    if (!text.isEmpty())
        text += CRCR;
    ShowMsgError(E, MsgCap, text, false);
}

QString TOrbApp::BuildDAOErrorText(const QStringList &Descriptions, int32_t ErrorCode, bool ConvertDB)
{
    // The descriptions are joined by CRLF inside one pair of quotes: {"A","B"} gives "\"A\r\nB\"".
    // The hint checks below test this whole text and the code.
    QString result = QLatin1Char('"') + Descriptions.join(CRLF) + QLatin1Char('"');
    if (result.contains(QLatin1String("ambiguous outer joins")))
        result += CRLF + CRLF +
                  QStringLiteral("You cannot combine these fields in the same search/filter criteria with this search operator.");
    // The comparison is unsigned so that a negative int32 code matches the hex constant. The
    // repair hint is left out when ConvertDB is set.
    if (static_cast<uint32_t>(ErrorCode) == 0x800A0BE9u && !ConvertDB)
        result += CRLF + CRLF + QStringLiteral("Please try repairing the database with Tools=>Repair Database.");
    if (static_cast<uint32_t>(ErrorCode) == 0x800A0C9Cu)
        result += CRLF + CRLF +
                  QStringLiteral("The specified locate setting is not supported. Please use the \"General\" locale instead.");
    return result;
}

QString TOrbApp::GetDAOError(const std::exception &E, bool ConvertDB)
{
    // Any exception from the source or from building the text is swallowed; the box is then shown
    // without details.
    try {
        if (!DAOErrorSource)
            return QString();
        QStringList descriptions;
        int32_t code = 0;
        if (!DAOErrorSource(E, descriptions, code))
            return QString();
        return BuildDAOErrorText(descriptions, code, ConvertDB);
    } catch (...) {
        return QString();
    }
}

bool TOrbApp::ShowMsgFileExistsContinue(const QString &Filename, const QString &MsgCap)
{
    const QString text = QStringLiteral("\"%1\" already exists.").arg(Filename) + CRCR +
                         QStringLiteral("Do you want to replace it?");
    // Only an explicit No declines; any other result counts as replace.
    return ShowMsgBox(text, MsgCap, MB_CONFIRM) != IDNO;
}

void TOrbApp::ShowMsgFileNotFound(const QString &Filename, const QString &Caption)
{
    WaitStateOff();
    const QString text = QStringLiteral("'%1' could not be found!").arg(Filename) + CRCR +
                         QStringLiteral("Check the spelling of the file name, and verify that the file location is correct.");
    // An empty caption falls back to "Open File".
    ShowMsgBox(text, Caption.isEmpty() ? QStringLiteral("Open File") : Caption, MB_ICONERROR);
}

void TOrbApp::ShowAddToSearchMenuWarning()
{
    ShowMsgBox(QStringLiteral("You must save the search criteria before you can add it to the Search menu."),
               QStringLiteral("Add to Menu"), MB_ICONINFORMATION);
}

bool TOrbApp::CancelOK(bool Modified)
{
    // Unchanged data is cancelled without asking.
    if (!Modified)
        return true;
    const QString text = QStringLiteral("The changes will not be saved.") + CRCR + QStringLiteral("Do you want to cancel?");
    return ShowMsgBox(text, QStringLiteral("Cancel"), MB_CONFIRM) != IDNO;
}

bool TOrbApp::ConfirmCancel(const QString &Caption)
{
    // Without a settings object, or with confirmation switched off in it, cancelling goes on
    // without asking; ConfirmSave follows the same rule.
    if (!FConfig || !FConfig->ConfirmCancel())
        return true;
    return ShowMsgBox(QStringLiteral("Do you want to cancel the changes?"),
                      Caption.isEmpty() ? QStringLiteral("Cancel") : Caption, MB_CONFIRM) != IDNO;
}

bool TOrbApp::ConfirmSave(const QString &Caption)
{
    if (!FConfig || !FConfig->ConfirmSave())
        return true;
    return ShowMsgBox(QStringLiteral("Do you want to save the changes?"),
                      Caption.isEmpty() ? QStringLiteral("Save") : Caption, MB_CONFIRM) != IDNO;
}

bool TOrbApp::ConfirmDelete(const QString &Title, const QString &Caption)
{
    // Only Yes confirms here, unlike the cancel and save questions, which go on for anything but
    // No.
    return ShowMsgBox(QStringLiteral("Delete: \"%1\"?").arg(Title),
                      Caption.isEmpty() ? QStringLiteral("Delete") : Caption, MB_CONFIRM) == IDYES;
}

bool TOrbApp::ConfirmRemove(const QString &Title, const QString &Caption, const QString &Msg2)
{
    QString text = QStringLiteral("Remove: \"%1\"?").arg(Title);
    // Msg2 becomes a second paragraph below the question.
    if (!Msg2.isEmpty())
        text += CRCR + Msg2;
    return ShowMsgBox(text, Caption.isEmpty() ? QStringLiteral("Remove") : Caption, MB_CONFIRM) == IDYES;
}
