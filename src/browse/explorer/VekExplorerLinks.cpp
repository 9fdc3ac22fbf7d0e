#include "browse/explorer/VekExplorerLinks.h"

#include "browse/pages/ParseSRC.h"
#include "core/DataLinks.h"
#include "core/FileViewerApps.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonText.h"
#include "core/VekHtmlTags.h"
#include "platform/ole/Exception.h"
#include "platform/ole/FormatSettings.h"
#include "platform/win/ShellLaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

bool StartsWith(const QString &Text, const char *Prefix)
{
    return Text.startsWith(QLatin1String(Prefix), Qt::CaseInsensitive);
}

// The scheme of an address ("http" of "http://..."), lower-cased; empty
// when it has none.
QString SchemeOf(const QString &Link)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch m = scheme.match(Link);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

bool IsWebAddress(const QString &Link)
{
    if (!IsURL(Link))
        return false;
    const QString scheme = SchemeOf(Link);
    if (scheme.isEmpty())
        return StartsWith(Link, "www.") || StartsWith(Link, "ftp.");
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

// The play rules: prefix, kind, whether the argument is a text.
struct TPlayRule {
    const char *Prefix;
    TExplorerLinkKind Kind;
};

const TPlayRule kPlayRules[] = {
    {"play:", elkPlay},
    {"playall:", elkPlayAll},
    {"play_enqueue:", elkPlayEnqueue},
    {"playall_enqueue:", elkPlayAllEnqueue},
    {"playplaylist:", elkPlayPlaylist},
    {"playplaylist_enqueue:", elkPlayPlaylistEnqueue},
    {"playfilter:", elkPlayFilter},
    {"playfilter_enqueue:", elkPlayFilterEnqueue},
    {"playvideo:", elkPlayVideo},
};

// Operators a plain form field may end its name with, as they appear in
// the field's line (the name's operator followed by the "=" of the line),
// and the operator of the link.
const std::pair<const char *, const char *> kLineOperators[] = {
    {"===", "=="}, {"!==", "!="}, {"<==", "<="}, {"<=", "<"}, {">==", ">="},
    {">=", ">"},   {"=*=", "=*"}, {"*==", "*="}, {"==", "="},
};
const char *const kValueOperators[] = {"==", "!=", "<=", "<", ">=", ">", "=*", "*=", "="};

QString DropTrailingAt(QString Text)
{
    if (Text.endsWith(QLatin1Char('@')))
        Text.chop(1);
    return Text;
}

} // namespace

int ExplorerLinkID(const QString &Text)
{
    QString digits = Text;
    digits.remove(FormatSettings().ThousandSeparator);
    bool ok = false;
    const int id = Trim(digits).toInt(&ok);
    return ok ? id : -1;
}

TExplorerLink ClassifyExplorerLink(const QString &SRC)
{
    TExplorerLink result;
    result.Link = IsLinkURL(SRC) ? SRC : DecodeURL(SRC);
    const QString &link = result.Link;
    auto rest = [&](const char *prefix) { return link.mid(int(qstrlen(prefix))); };

    if (link.startsWith(QLatin1Char('#'))) {
        result.Kind = elkAnchor;
        return result;
    }
    if (StartsWith(link, "cmd:")) {
        result.Kind = elkCommand;
        result.Text = rest("cmd:");
        return result;
    }
    if (StartsWith(link, "gohome")) {
        result.Kind = elkGoHome;
        return result;
    }
    if (StartsWith(link, "back")) {
        result.Kind = elkBack;
        return result;
    }
    if (StartsWith(link, "refresh")) {
        result.Kind = elkRefresh;
        return result;
    }
    for (const TPlayRule &rule : kPlayRules) {
        if (!StartsWith(link, rule.Prefix))
            continue;
        result.Kind = rule.Kind;
        result.Text = rest(rule.Prefix);
        switch (rule.Kind) {
        case elkPlayAll:
        case elkPlayAllEnqueue:
            result.ID1 = ExplorerLinkID(result.Text.section(QLatin1Char(','), 0, 0));
            result.ID2 = ExplorerLinkID(result.Text.section(QLatin1Char(','), 1, 1));
            break;
        case elkPlayPlaylist:
        case elkPlayPlaylistEnqueue:
            result.ID1 = ExplorerLinkID(result.Text.section(QLatin1Char(','), 0, 0));
            break;
        case elkPlayFilter:
        case elkPlayFilterEnqueue:
            break;
        default:
            result.ID1 = ExplorerLinkID(result.Text);
            break;
        }
        return result;
    }
    if (IsFilePath(link)) {
        result.Kind = elkLocalFile;
        result.Text = LinkFilePath(link);
        return result;
    }
    if (StartsWith(link, "mailto:")) {
        result.Kind = elkMail;
        result.Text = rest("mailto:");
        return result;
    }
    if (link.contains(QLatin1String(".xsl"), Qt::CaseInsensitive)) {
        result.Kind = elkTemplate;
        return result;
    }
    if (IsWebAddress(link)) {
        result.Kind = elkWeb;
        result.Text = link;
        return result;
    }
    result.Kind = elkTemplate;
    return result;
}

QString FoldFormIntoLink(const QString &Action, const QStringList &Fields)
{
    QString base = Action;
    QString extra;
    QString filter;
    QString query;
    if (const int at = Action.indexOf(QLatin1Char('@')); at >= 0) {
        base = Action.left(at);
        extra = Action.mid(at + 1);
    }
    for (const QString &field : Fields) {
        const QString name = field.section(QLatin1Char('='), 0, 0);
        if (StartsWith(name, "btn"))
            continue;
        if (!field.contains(QLatin1Char('_'))) {
            const QString line = DecodeURL(field);
            QString fieldName;
            QString op = QStringLiteral("=");
            QString value;
            bool found = false;
            for (const auto &[text, linkOp] : kLineOperators) {
                const int p = line.indexOf(QLatin1String(text));
                if (p < 0)
                    continue;
                fieldName = line.left(p);
                op = QLatin1String(linkOp);
                value = line.mid(p + int(qstrlen(text)));
                found = true;
                break;
            }
            if (!found) {
                const int p = line.indexOf(QLatin1Char('='));
                fieldName = p < 0 ? line : line.left(p);
                value = p < 0 ? QString() : line.mid(p + 1);
            }
            query += fieldName + op + EncodeLinkValue(value) + QLatin1Char('@');
            continue;
        }
        const QString fieldValue = field.section(QLatin1Char('='), 1);
        if (!name.startsWith(QLatin1Char('_'))) {
            query += fieldValue;
            continue;
        }
        const QString value = DecodeURL(fieldValue);
        const QString condition = value.section(QLatin1Char('@'), 0, 0);
        int opAt = -1;
        QString op;
        for (const char *candidate : kValueOperators) {
            const int p = condition.indexOf(QLatin1String(candidate));
            if (p >= 0) {
                opAt = p;
                op = QLatin1String(candidate);
                break;
            }
        }
        if (opAt < 0) {
            opAt = int(condition.size());
            op.clear();
        }
        query = value.left(opAt) + op;
        const QString settings = value.mid(opAt + int(op.size()) + 1);
        if (settings.isEmpty())
            continue;
        for (const QString &part : settings.split(QLatin1Char('@'))) {
            if (StartsWith(part, "xsltemplate="))
                base = part.section(QLatin1Char('='), 1);
            else if (StartsWith(part, "filter="))
                filter = part.section(QLatin1Char('='), 1);
            else
                extra += QLatin1Char('@') + part;
        }
    }
    if (!base.contains(QLatin1Char('?')))
        base += QLatin1Char('?');
    if (extra.startsWith(QLatin1Char('@')))
        extra.remove(0, 1);
    extra = DropTrailingAt(extra);
    query = DropTrailingAt(query);
    QString link = base + query;
    if (!filter.isEmpty())
        link += QLatin1Char('@') + filter;
    if (!extra.isEmpty())
        link += QLatin1Char('@') + extra;
    return link;
}

void OpenExplorerFile(const QString &Path)
{
    const QString shown = QDir::toNativeSeparators(Path);
    const QFileInfo info(Path);
    if (!info.exists())
        throw Exception(QStringLiteral("The file \"%1\" could not be found.").arg(shown));
    if (!info.isFile())
        throw Exception(QStringLiteral("\"%1\" is not a file; only files are opened from a page.").arg(shown));
    const TFileViewerApps *viewers = FileViewerApps();
    const int viewer = viewers ? viewers->FindViewer(Path) : -1;
    QString message;
    if (OpenDataFile(Path, viewer >= 0 ? viewers->Items(viewer)->Filename : QString(), false, message)
        != TDataFileOpen::Opened)
        throw Exception(message);
}

QString OpenTemplateSource(const QString &TemplateFile)
{
    const QString shown = QDir::toNativeSeparators(TemplateFile);
    if (!QFileInfo(TemplateFile).isFile())
        return QStringLiteral("The template \"%1\" could not be found.").arg(shown);
    QString command;
    const TOrbConfig *config = AppInstance ? AppInstance->Config() : nullptr;
    if (config && !Trim(config->XSLEditor()).isEmpty()) {
        // A program path, which may hold blanks: no splitting.
        QString program = Trim(config->XSLEditor());
        if (!QFileInfo(program).isAbsolute())
            program = QStandardPaths::findExecutable(program);
        if (program.isEmpty() || !QFileInfo(program).isFile())
            return QStringLiteral("Unable to locate \"%1\"").arg(Trim(config->XSLEditor()));
        return ShellLauncher().StartProgram(program, {TemplateFile})
                   ? QString()
                   : QStringLiteral("\"%1\" could not be started.").arg(program);
    }
    for (const char *variable : {"VISUAL", "EDITOR"}) {
        command = Trim(qEnvironmentVariable(variable));
        if (!command.isEmpty())
            break;
    }
    if (!command.isEmpty()) {
        QStringList args = QProcess::splitCommand(command);
        const QString name = args.isEmpty() ? QString() : args.takeFirst();
        const QString program = QFileInfo(name).isAbsolute() ? name : QStandardPaths::findExecutable(name);
        if (program.isEmpty() || !QFileInfo(program).isFile())
            return QStringLiteral("Unable to locate the editor \"%1\"").arg(name);
        args << TemplateFile;
        return ShellLauncher().StartProgram(program, args) ? QString()
                                                           : QStringLiteral("\"%1\" could not be started.").arg(program);
    }
    return ShellLauncher().OpenUrl(QUrl::fromLocalFile(QFileInfo(TemplateFile).absoluteFilePath()))
               ? QString()
               : QStringLiteral("No program could open \"%1\".").arg(shown);
}
