#include "browse/pages/OrbXSL.h"

#include "browse/pages/PageDatabase.h"
#include "browse/schema/OrbSearch.h"
#include "browse/pages/XSLParamValues.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/ole/Exception.h"
#include "platform/win/ConfinedProcess.h"
#include "platform/win/RegularFile.h"
#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlEntityGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <libexslt/exslt.h>
#include <libxml/globals.h>
#include <libxml/xmlmemory.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A template or a page's XML larger than this is refused.
constexpr qint64 kMaxDocumentSize = 64 * 1024 * 1024;

const QString kCrLf = QStringLiteral("\r\n");

// --- What one transformation may read, and the messages it collects --------

// The files and the folder a transformation may read; canonical paths.
struct TReadPolicy {
    QString Folder; // with a trailing "/"
    QStringList Files;

    bool Allows(const QString &path) const
    {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
            return false;
        return Files.contains(canonical) || (!Folder.isEmpty() && canonical.startsWith(Folder));
    }
    // Why path may not be read; empty when it may.
    QString Refusal(const QString &path) const
    {
        if (Allows(path))
            return QString();
        if (!QFileInfo(path).isFile())
            return QStringLiteral("File \"%1\" does not exist or is not a regular file.").arg(path);
        return QStringLiteral("Reading \"%1\" is not allowed: only files inside the templates folder can be read.")
            .arg(path);
    }
};

// The messages of the running transformation: whole lines, the fragments
// the libraries write one after the other joined until their line break.
struct TErrorList {
    QStringList Lines;
    QString Pending;

    void Append(const QString &text)
    {
        Pending += text;
        qsizetype nl;
        while ((nl = Pending.indexOf(QLatin1Char('\n'))) >= 0) {
            Push(Pending.left(nl));
            Pending.remove(0, nl + 1);
        }
    }
    void Flush()
    {
        if (!Pending.isEmpty())
            Push(Pending);
        Pending.clear();
    }
    void Push(const QString &line)
    {
        const QString clean = CleanXSLTErrorLine(line);
        if (!Trim(clean).isEmpty())
            Lines.append(clean);
    }
    bool IsEmpty()
    {
        Flush();
        return Lines.isEmpty();
    }
    QString Text()
    {
        Flush();
        return HTMLToPlainText(Lines.join(kCrLf));
    }
};

// The transformation running on this thread (none outside TransformXML).
thread_local TReadPolicy *tPolicy = nullptr;
thread_local TErrorList *tErrors = nullptr;

void AddError(const QString &line)
{
    if (tErrors)
        tErrors->Append(line + QLatin1Char('\n'));
}

// The generic error handler of libxml2 and libxslt during a transformation.
// Runs inside the libraries' frames: never throws.
extern "C" void CollectXSLTError(void *, const char *msg, ...)
{
    if (!tErrors || !msg)
        return;
    va_list args;
    va_start(args, msg);
    const QString text = FormatCMessage(msg, args);
    va_end(args);
    try {
        tErrors->Append(text);
    } catch (...) {
    }
}

// The local path a URI of the libraries names: a file URL or a plain
// path; empty for anything else (network addresses included).
QString LocalPathOf(const char *uri)
{
    if (!uri)
        return QString();
    const QString text = QString::fromUtf8(uri);
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url = QUrl::fromEncoded(QByteArray(uri));
        return url.isLocalFile() && url.host().isEmpty() ? url.toLocalFile() : QString();
    }
    // Any other scheme ("http:", "ftp:", ...) is not a file.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (colon > 0 && (slash < 0 || colon < slash))
        return QString();
    return QDir::isAbsolutePath(text) ? QDir::cleanPath(text) : QString();
}

// Parses a file the transformation may read. Entities defined inside the
// document are expanded within the entity policy; external ones are never
// loaded (the XML layer refuses every external entity and DTD), nor is the
// network used.
xmlDocPtr ReadDocument(const QString &path, xmlDictPtr dict, int options)
{
    if (!tPolicy) {
        AddError(QStringLiteral("Reading \"%1\" is not allowed outside a transformation.").arg(path));
        return nullptr;
    }
    const QString refusal = tPolicy->Refusal(path);
    if (!refusal.isEmpty()) {
        AddError(refusal);
        return nullptr;
    }
    QByteArray bytes;
    QString reason;
    if (ReadRegularFileBytes(path, kMaxDocumentSize, bytes, reason) != TRegularRead::Ok) {
        AddError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
        return nullptr;
    }
    // The entity policy of every document (XmlEntityGuard.h), before any
    // entity is substituted.
    const QString entities = XmlEntityRefusal(bytes, path);
    if (!entities.isEmpty()) {
        AddError(entities);
        return nullptr;
    }
    // Relative references inside the document resolve against its file URL.
    const QByteArray url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    if (dict) {
        // A stylesheet's documents share the stylesheet's dictionary.
        if (ctxt->dict)
            xmlDictFree(ctxt->dict);
        ctxt->dict = dict;
        xmlDictReference(dict);
    }
    options |= XML_PARSE_NONET;
    options &= ~(XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.constData(), static_cast<int>(bytes.size()), url.constData(),
                                      nullptr, options);
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// Loads the stylesheets, imports, includes and document() files of a
// transformation.
extern "C" xmlDocPtr LoadForTransformation(const xmlChar *URI, xmlDictPtr dict, int options, void *,
                                           xsltLoadType)
{
    try {
        const QString path = LocalPathOf(reinterpret_cast<const char *>(URI));
        if (path.isEmpty()) {
            AddError(QStringLiteral("Reading \"%1\" is not allowed: only local files can be read.")
                         .arg(QString::fromUtf8(reinterpret_cast<const char *>(URI))));
            return nullptr;
        }
        return ReadDocument(path, dict, options);
    } catch (...) {
        return nullptr;
    }
}

// The read check of the security preferences.
extern "C" int CheckRead(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char *value)
{
    try {
        const QString path = LocalPathOf(value);
        return !path.isEmpty() && tPolicy && tPolicy->Allows(path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Set up once per process: the libraries, the loader that keeps reading
// inside the policy, the security preferences and the error handler.
xsltSecurityPrefsPtr SecurityPrefs()
{
    static xsltSecurityPrefsPtr prefs = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        InitXmlLibrary();
        xsltInit();
        exsltRegisterAll();
        xsltSetLoaderFunc(LoadForTransformation);
        xsltSetGenericErrorFunc(nullptr, CollectXSLTError);
        prefs = xsltNewSecurityPrefs();
        if (!prefs)
            throw std::bad_alloc();
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, CheckRead);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(prefs);
        std::atexit([] {
            xsltSetDefaultSecurityPrefs(nullptr);
            xsltFreeSecurityPrefs(prefs);
            xsltCleanupGlobals();
        });
    });
    return prefs;
}

// --- Scope of one call -------------------------------------------------------

// Installs the call's policy and error list and routes libxml2's messages
// of this thread to the list; puts everything back at the end.
class TTransformScope
{
public:
    TTransformScope(TReadPolicy &policy, TErrorList &errors)
        : FOldHandler(xmlGenericError), FOldContext(xmlGenericErrorContext)
    {
        tPolicy = &policy;
        tErrors = &errors;
        xmlSetGenericErrorFunc(nullptr, CollectXSLTError);
    }
    ~TTransformScope()
    {
        xmlSetGenericErrorFunc(FOldContext, FOldHandler);
        tPolicy = nullptr;
        tErrors = nullptr;
    }
    TTransformScope(const TTransformScope &) = delete;
    TTransformScope &operator=(const TTransformScope &) = delete;

private:
    xmlGenericErrorFunc FOldHandler;
    void *FOldContext;
};

struct StylesheetFree {
    void operator()(xsltStylesheetPtr p) const { xsltFreeStylesheet(p); }
};
struct DocFree {
    void operator()(xmlDocPtr p) const { xmlFreeDoc(p); }
};
struct ContextFree {
    void operator()(xsltTransformContextPtr p) const { xsltFreeTransformContext(p); }
};

QString CanonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
}

// What the transformation's process hands back: a header, then its bytes.
struct TTransformReply {
    uint32_t Kind;  // kPage, or kMessage: the text of the exception the call raises
    uint32_t Reserved;
    uint64_t Size;
};
constexpr uint32_t kPage = 0;
constexpr uint32_t kMessage = 1;

// How the transformation's process ends, besides handing back a reply.
constexpr int kReplied = 0;
constexpr int kOutOfMemory = 20;
constexpr int kPipe = 21;

// The head of the message of a template that could not be applied.
QString CouldNotApply(const QString &StylesheetFile)
{
    return QStringLiteral("Could not apply stylesheet: ") + StylesheetFile + kCrLf + kCrLf;
}

// An allocation of the libraries that failed in the transformation's
// process (its memory is bounded): the end is then told as such.
volatile sig_atomic_t gAllocationFailed = 0;

void *BoundedMalloc(size_t size)
{
    void *p = std::malloc(size);
    if (!p)
        gAllocationFailed = 1;
    return p;
}

void *BoundedRealloc(void *old, size_t size)
{
    void *p = std::realloc(old, size);
    if (!p && size > 0)
        gAllocationFailed = 1;
    return p;
}

char *BoundedStrdup(const char *text)
{
    char *p = ::strdup(text);
    if (!p)
        gAllocationFailed = 1;
    return p;
}

// The transformation itself, in its own process: the page's bytes (at
// most Limits.MaxPageBytes), or raises as TransformXML does.
QByteArray Transform(const QString &StylesheetFile, const QString &XMLFile, const std::vector<const char *> &params,
                     TReadPolicy &policy, xsltSecurityPrefsPtr prefs, const TXSLTLimits &Limits)
{
    TErrorList errors;
    TTransformScope scope(policy, errors);

    // As a file URL, which the libraries' URI parsing takes whatever the
    // path holds (blanks, non-ASCII letters).
    const QByteArray stylesheetUrl = QUrl::fromLocalFile(QFileInfo(StylesheetFile).absoluteFilePath()).toEncoded();
    std::unique_ptr<xsltStylesheet, StylesheetFree> style(
        xsltParseStylesheetFile(reinterpret_cast<const xmlChar *>(stylesheetUrl.constData())));
    if (!style || !errors.IsEmpty())
        throw Exception(QStringLiteral("Could not parse template: ") + StylesheetFile + kCrLf + kCrLf + errors.Text());
    // The page is read back as UTF-8: the output is UTF-8, and an HTML
    // page's character-set declaration says so.
    if (!style->encoding || xmlStrcasecmp(style->encoding, reinterpret_cast<const xmlChar *>("UTF-8")) != 0) {
        xmlFree(style->encoding);
        style->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    }

    std::unique_ptr<xmlDoc, DocFree> doc(
        ReadDocument(XMLFile, nullptr, XML_PARSE_NOENT | XML_PARSE_NOCDATA | XML_PARSE_NONET));
    if (!doc)
        throw Exception(QStringLiteral("Could not parse xml file") + kCrLf + kCrLf + errors.Text());

    std::unique_ptr<xsltTransformContext, ContextFree> ctxt(xsltNewTransformContext(style.get(), doc.get()));
    if (!ctxt)
        throw std::bad_alloc();
    xsltSetCtxtSecurityPrefs(prefs, ctxt.get());
    xsltSetTransformErrorFunc(ctxt.get(), nullptr, CollectXSLTError);
    ctxt->maxTemplateDepth = Limits.MaxTemplateDepth;
    std::unique_ptr<xmlDoc, DocFree> result;
    if (xsltQuoteUserParams(ctxt.get(), const_cast<const char **>(params.data())) == 0)
        result.reset(xsltApplyStylesheetUser(style.get(), doc.get(), nullptr, nullptr, nullptr, ctxt.get()));
    if (!result || !errors.IsEmpty())
        throw Exception(CouldNotApply(StylesheetFile) + errors.Text());

    xmlChar *buffer = nullptr;
    int size = 0;
    if (xsltSaveResultToString(&buffer, &size, result.get(), style.get()) != 0) {
        xmlFree(buffer);
        throw Exception(CouldNotApply(StylesheetFile) + QStringLiteral("The result could not be written."));
    }
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), buffer ? size : 0);
    xmlFree(buffer);
    if (qint64(bytes.size()) > Limits.MaxPageBytes)
        throw Exception(CouldNotApply(StylesheetFile) +
                        QStringLiteral("The page would be larger than %1 bytes.").arg(Limits.MaxPageBytes));
    return bytes;
}

// A crash of the transformation's process once its memory has run out (a
// stack that can no longer grow, the libraries' use of an allocation that
// failed) ends it as out of memory; any other keeps its signal. Runs on a
// stack of its own, as the process's own may be the one that could not grow.
void EndAfterAllocationFailure(int sig)
{
    if (gAllocationFailed)
        ::_exit(kOutOfMemory);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void EndCrashesAfterAllocationFailure()
{
    static char stack[64 * 1024];
    stack_t own{};
    own.ss_sp = stack;
    own.ss_size = sizeof stack;
    if (::sigaltstack(&own, nullptr) != 0)
        return;
    struct sigaction action{};
    action.sa_handler = EndAfterAllocationFailure;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS})
        ::sigaction(sig, &action, nullptr);
}

// The transformation's process: the reply into out, or its end tells what
// stopped it.
int TransformInChild(int out, const std::function<QByteArray()> &transform)
{
    xmlMemSetup(std::free, BoundedMalloc, BoundedRealloc, BoundedStrdup);
    EndCrashesAfterAllocationFailure();
    TTransformReply reply{kPage, 0, 0};
    QByteArray bytes;
    try {
        bytes = transform();
    } catch (const Exception &e) {
        reply.Kind = kMessage;
        bytes = e.Message().toUtf8();
    } catch (const std::bad_alloc &) {
        return kOutOfMemory;
    }
    if (gAllocationFailed)
        return kOutOfMemory;
    reply.Size = uint64_t(bytes.size());
    return TConfinedProcess::WriteAll(out, &reply, sizeof reply) &&
                   TConfinedProcess::WriteAll(out, bytes.constData(), std::size_t(bytes.size()))
               ? kReplied
               : kPipe;
}

} // namespace

QString CleanXSLTErrorLine(const QString &Line)
{
    QString line = Line;
    while (line.endsWith(QLatin1Char('\r')) || line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    static const QRegularExpression drivePath(QStringLiteral("file:///[A-Za-z]:/"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (line.contains(drivePath)) {
        // A file URL of a drive path (a template written on Windows names
        // one) reads as that path.
        line.replace(QLatin1String("file:///"), QString(), Qt::CaseInsensitive);
        line.replace(QLatin1Char('/'), QLatin1Char('\\'));
    } else if (line.contains(QLatin1String("file://"), Qt::CaseInsensitive)) {
        line.replace(QLatin1String("file://"), QString(), Qt::CaseInsensitive);
        line = QUrl::fromPercentEncoding(line.toUtf8());
    }
    line.replace(QLatin1String("%20"), QLatin1String(" "));
    return line;
}

void TransformXML(const QString &StylesheetFile, const QString &XMLFile, const TXSLParamValues *ParamValues,
                  const QString &OutputFile, const QString &TemplatesFolder, const TXSLTLimits &Limits)
{
    xsltSecurityPrefsPtr prefs = SecurityPrefs();

    TReadPolicy policy;
    policy.Folder = CanonicalFolder(TemplatesFolder.isEmpty() ? QFileInfo(StylesheetFile).absolutePath()
                                                              : TemplatesFolder);
    for (const QString &file : {StylesheetFile, XMLFile}) {
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!canonical.isEmpty())
            policy.Files.append(canonical);
    }

    // Parameter names and values as UTF-8, kept alive for the call.
    std::vector<QByteArray> texts;
    if (ParamValues) {
        for (int i = 0; i < ParamValues->Count(); ++i) {
            texts.push_back(ParamValues->Item(i)->Name().toUtf8());
            texts.push_back(ParamValues->Item(i)->Value().toUtf8());
        }
    }
    std::vector<const char *> params;
    for (const QByteArray &t : texts)
        params.push_back(t.constData());
    params.push_back(nullptr);

    // The template is applied in a process of its own, within the limits;
    // only the page's bytes or the message come back.
    const QString failed = CouldNotApply(StylesheetFile);
    TConfinedProcess child;
    QString why;
    if (!child.Start(
            [&](int out) {
                return TransformInChild(
                    out, [&] { return Transform(StylesheetFile, XMLFile, params, policy, prefs, Limits); });
            },
            TConfinedLimits{Limits.TimeMs, Limits.MemoryBytes}, &why))
        throw Exception(failed + QStringLiteral("The transformation could not be started: %1.").arg(why));
    TTransformReply reply{};
    QByteArray bytes;
    bool complete = child.Read(&reply, sizeof reply) && (reply.Kind == kPage || reply.Kind == kMessage) &&
                    reply.Size <= uint64_t(std::max<qint64>(Limits.MaxPageBytes, 64 * 1024));
    if (complete) {
        bytes.resize(qsizetype(reply.Size));
        complete = child.Read(bytes.data(), std::size_t(bytes.size()));
    }
    const int status = child.Finish(!complete);
    if (!complete) {
        if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemory)
            throw Exception(failed + QStringLiteral("The transformation needs more than %1 MB of memory.")
                                         .arg(Limits.MemoryBytes >> 20));
        if (status >= 0 && WIFSIGNALED(status) && !TConfinedProcess::OutOfTime(status))
            throw Exception(failed + QStringLiteral("The transformation failed (signal %1).").arg(WTERMSIG(status)));
        if (status >= 0 && WIFEXITED(status))
            throw Exception(failed +
                            QStringLiteral("The transformation failed (exit status %1).").arg(WEXITSTATUS(status)));
        throw Exception(failed + QStringLiteral("The transformation takes longer than %1 ms.").arg(Limits.TimeMs));
    }
    if (reply.Kind == kMessage)
        throw Exception(QString::fromUtf8(bytes));
    WriteTextFile(OutputFile, bytes, true);
}

QString ReplaceFilterPlaceholders(const QString &Text, const TSearchCriteria *Criteria)
{
    if (!Text.contains(QLatin1String("|operator")) && !Text.contains(QLatin1String("|filter")))
        return Text;
    // The texts of the conditions, numbered from 1.
    QStringList operators, values;
    if (Criteria) {
        const TPageDatabase *db = PageDatabase();
        const TOrbSearchHelper *helper = db ? db->SearchHelper.get() : nullptr;
        for (int i = 0; i < Criteria->Count(); ++i) {
            const TSearchItem *item = Criteria->Items(i);
            if (item->ItemType != ityField)
                continue;
            const QString value = VariantToString(item->Value1);
            if ((item->SearchOperator == opNotEqualTo || item->SearchOperator == opContains) && value.isEmpty()) {
                operators << QString();
                values << QStringLiteral("*");
            } else {
                operators << (helper ? helper->OperatorName(item->SearchOperator)
                                     : OperatorName(item->SearchOperator)).toLower();
                values << value;
            }
        }
    }
    static const QRegularExpression placeholder(QStringLiteral("\\|(operator|filter)(\\d+)\\|"));
    QString result;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const int n = m.captured(2).toInt(&ok);
        // "|filter01|" is no placeholder: the number is written plainly.
        if (!ok || n < 1 || n > operators.size() || m.captured(2) != QString::number(n))
            continue;
        result += Text.mid(last, m.capturedStart() - last);
        result += m.captured(1) == QLatin1String("operator") ? operators.at(n - 1) : values.at(n - 1);
        last = m.capturedEnd();
    }
    result += Text.mid(last);
    result.remove(QChar(8));
    result.remove(QChar(9));
    return result;
}
