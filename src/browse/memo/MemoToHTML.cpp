#include "browse/memo/MemoToHTML.h"

#include "browse/memo/VekRichDocument.h"
#include "browse/memo/VekRichEdit.h"
#include "browse/memo/VekRichEditHtml.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/vcl/PictureCodec.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

const QString CRLF = QStringLiteral("\r\n");

bool IsTemplateLink(const QString &target)
{
    return target.contains(QLatin1String(".xsl"), Qt::CaseInsensitive);
}

// The scheme of an address ("http" of "http://..."), empty without one.
QString SchemeOf(const QString &s)
{
    if (s.isEmpty() || !(s.at(0).isLetter() && s.at(0).unicode() < 128))
        return QString();
    for (qsizetype i = 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(':'))
            return s.left(i).toLower();
        const bool ascii = c.unicode() < 128;
        if (!(ascii && (c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-')
                        || c == QLatin1Char('.'))))
            return QString();
    }
    return QString();
}

bool IsSafeForm(const QString &s)
{
    const QString scheme = SchemeOf(s);
    if (!scheme.isEmpty())
        return scheme == QLatin1String("http") || scheme == QLatin1String("https")
               || scheme == QLatin1String("mailto");
    if (s.isEmpty() || IsFilePath(s) || s.contains(QLatin1Char('\\')))
        return false;
    return IsTemplateLink(s) || s.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

// Links the page must not keep lose their target and their format.
void PlainLinks(QTextDocument &document, bool removeTemplateLinks)
{
    QList<QPair<int, int>> ranges;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            const QString target = format.anchorHref();
            if (!format.isAnchor() || format.isImageFormat() || target.isEmpty())
                continue;
            if (!IsSafeMemoLink(target) || (removeTemplateLinks && IsTemplateLink(target)))
                ranges.append({f.position(), f.position() + f.length()});
        }
    }
    QTextCursor c(&document);
    for (const auto &r : ranges) {
        c.setPosition(r.first);
        c.setPosition(r.second, QTextCursor::KeepAnchor);
        c.setCharFormat(QTextCharFormat());
    }
}

// Every class of the style sheet gets the conversion's prefix, in the
// sheet and in the HTML; the HTML is wrapped in the first (default text)
// class.
void RenameClasses(QStringList &sheet, QString &html, int32_t counter)
{
    bool wrapped = false;
    for (QString &line : sheet) {
        const qsizetype at = line.indexOf(QLatin1String("span."));
        if (at < 0)
            continue;
        qsizetype end = at + 5;
        while (end < line.size() && line.at(end) != QLatin1Char(' ') && line.at(end) != QLatin1Char(','))
            ++end;
        const QString oldName = line.mid(at + 5, end - at - 5);
        if (oldName.isEmpty())
            continue;
        const QString newName = QStringLiteral("vek%1_").arg(counter) + oldName;
        line.replace(oldName, newName);
        html.replace(QStringLiteral("class=") + oldName, QStringLiteral("class=") + newName);
        if (!wrapped) {
            html = QStringLiteral("<span class=\"") + newName + QStringLiteral("\">") + CRLF + html + CRLF
                   + QStringLiteral("</span>");
            wrapped = true;
        }
    }
}

// The number after "border=" up to the next blank; 1 when there is none.
int TableBorder(const QString &line)
{
    const qsizetype at = line.indexOf(QLatin1String("border="));
    if (at < 0)
        return 1;
    const qsizetype from = at + 7;
    qsizetype to = line.indexOf(QLatin1Char(' '), from);
    if (to < 0)
        to = line.size();
    bool ok = false;
    const int n = line.mid(from, to - from).toInt(&ok);
    return ok ? n : 1;
}

QString FixLine(QString line)
{
    static const QString p = QStringLiteral("<p>");
    static const QString brSpanP = QStringLiteral("<br></span></p>");
    static const QString endP = QStringLiteral("</p>");
    if (line == QLatin1String("<p><br></p>"))
        line = QStringLiteral("<br/>");
    else if (line.startsWith(p) && line.endsWith(brSpanP))
        line = line.mid(p.size(), line.size() - p.size() - brSpanP.size()) + QStringLiteral("</span><br/>");
    else if (line.startsWith(p) && line.endsWith(endP))
        line = line.mid(p.size(), line.size() - p.size() - endP.size()) + QStringLiteral("<br/>");

    const bool hasWidth = line.contains(QLatin1String("border-width"));
    if (line.contains(QLatin1String("<table ")) && line.contains(QLatin1String("border-color:"))) {
        QString insert = QStringLiteral("border-style: solid; ");
        if (!hasWidth)
            insert.prepend(QStringLiteral("border-width : %1px; ").arg(TableBorder(line)));
        line.insert(line.indexOf(QLatin1String("border-color:")), insert);
    }
    static const QString style = QStringLiteral("style=\"");
    if (line.contains(QLatin1String("<td width")) && line.contains(style)) {
        QString insert = QStringLiteral("border-style: solid; ");
        if (!hasWidth)
            insert += QStringLiteral("border-width : 1px; ");
        line.insert(line.indexOf(style) + style.size(), insert);
    }
    return line;
}

QString FixText(QString html)
{
    QStringList lines = html.split(CRLF);
    for (QString &line : lines)
        line = FixLine(line);
    html = lines.join(CRLF);
    html.replace(QStringLiteral("<ul style=\"text-indent: 0px; margin-left: 20px; list-style-position: outside;\">"),
                 QStringLiteral("<ul style=\"text-indent: 0px; margin-left: 0px; list-style-position: outside;\">"));
    html.replace(QStringLiteral("<br></span><br>"), QStringLiteral("<br></span>"));
    const qsizetype firstBreak = html.indexOf(CRLF);
    if (firstBreak >= 0 && html.mid(firstBreak + 2).startsWith(QLatin1String("<br>")))
        html.remove(firstBreak + 2, 4);
    if (html.endsWith(QStringLiteral("<br><br>") + CRLF))
        html.chop(10);
    if (html.endsWith(QStringLiteral("<br>") + CRLF))
        html.chop(6);
    return html;
}

} // namespace

bool IsSafeMemoLink(const QString &Target)
{
    // The record browser follows some links URL-decoded: both forms count.
    const QString raw = Trim(Target);
    return IsSafeForm(raw) && IsSafeForm(Trim(DecodeURL(raw)));
}

TMemoConverter::TMemoConverter() = default;
TMemoConverter::~TMemoConverter() = default;

TVekRichEdit *TMemoConverter::Editor()
{
    if (!FEditor) {
        FEditor = std::make_unique<TVekRichEdit>();
        FEditor->hide();
    }
    return FEditor.get();
}

void TMemoConverter::Reset()
{
    CSSFiles.clear();
    ImageFiles.clear();
    RemoveTemplateLinks = false;
}

QString TMemoConverter::SavePicture(const QTextImageFormat &Picture)
{
    const QTextDocument *document = Editor()->document();
    const QImage image = document->resource(QTextDocument::ImageResource, QUrl(Picture.name())).value<QImage>();
    if (image.isNull())
        return QString(); // nothing the memo could show
    TEmbeddedPicture embedded;
    QByteArray data;
    QString extension;
    if (ParsePictureDataAddress(Picture.name(), embedded)) {
        data = embedded.Data;
        extension = embedded.Extension;
    } else if (EncodePicture(image, "jpeg", data)) {
        extension = QStringLiteral("jpg");
    } else {
        return QString();
    }
    const QString file = MakeTempFileName(QLatin1Char('.') + extension);
    if (file.isEmpty())
        return QString();
    ImageFiles << file;
    WriteFileBytes(file, data);
    return file;
}

QString TMemoConverter::WriteHyperlink(const QString &Target)
{
    return IsTemplateLink(Target) ? QStringLiteral(" target=\"_blank\"") : QString();
}

QString TMemoConverter::ConvertToHTML(const QByteArray &Stream)
{
    if (Stream.isEmpty())
        return QString();
    QString cssFile;
    try {
        TVekRichEdit *editor = Editor();
        editor->Reset();
        editor->SetData(Stream);
        if (editor->DocIsEmpty())
            return QString();
        QTextDocument &document = *editor->document();
        PlainLinks(document, RemoveTemplateLinks);

        cssFile = MakeTempFileName(QStringLiteral(".css"));
        if (cssFile.isEmpty())
            return QString();
        TRichHtmlEvents events;
        events.SavePicture = [this](const QTextImageFormat &f) { return SavePicture(f); };
        events.WriteHyperlink = [this](const QString &t) { return WriteHyperlink(t); };
        const TRichHtml out = SaveRichHtml(document, document.defaultFont(), editor->DefaultTextColor(), events);
        QString html = out.Body;
        if (html.endsWith(CRLF))
            html.chop(2);
        ++Counter;

        QStringList sheet = out.StyleSheet.split(CRLF);
        RenameClasses(sheet, html, Counter);
        WriteTextFile(cssFile, sheet.join(CRLF).toUtf8(), false);
        CSSFiles << cssFile;
        return FixText(html);
    } catch (...) {
        if (!cssFile.isEmpty() && !CSSFiles.contains(cssFile))
            QFile::remove(cssFile);
        return QString();
    }
}
