// Page processing of the record browser: what a new page gets after its
// transformation (link filter, memos, link checks, page commands), the
// link filters, and a page's pictures written out when it is saved.
#include "browse/explorer/VekExplorer.h"

#include "browse/pages/HTMLParser.h"
#include "browse/pages/HtmlTextEdits.h"
#include "browse/pages/KeepXSLHeader.h"
#include "browse/pages/MemoPlaceholders.h"
#include "browse/explorer/OrbDatabase.h"
#include "browse/pages/PictureSources.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "core/VekHtmlTags.h"
#include "platform/ole/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <tuple>
#include <utility>

namespace {

// The anchors and image-map areas of a page that carry a link.
QList<TTagNode *> Links(const THTMLParser &Parser)
{
    QList<TTagNode *> links;
    TTagNodeList nodes;
    Parser.Tree()->GetTags(QString(), &nodes);
    for (int i = 0; i < nodes.Count(); ++i) {
        TTagNode *n = nodes[i];
        const QString tag = AsciiLowerCase(n->Caption());
        if (n->NodeType() == ntElement && (tag == QLatin1String("a") || tag == QLatin1String("area")) &&
            HasAttribute(*n, QStringLiteral("href")))
            links << n;
    }
    return links;
}

QString LinkOf(const TTagNode &Node) { return DecodeCharRefs(Node.ParamValue(QStringLiteral("href"))); }

bool HoldsPicture(const TTagNode &Node)
{
    TTagNodeList pictures;
    Node.GetTags(QStringLiteral("img"), &pictures);
    return pictures.Count() > 0;
}

// Where a picture file of a page source lies: URL escapes decoded, a file
// URL read as its path, a relative path taken from the templates folder.
QString PicturePath(const QString &Source)
{
    QString path = DecodeURL(Source);
    if (path.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive)) {
        path = path.mid(7);
        if (path.size() > 2 && path.at(2) == QLatin1Char(':'))
            path.remove(0, 1);
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(path).isRelative())
        if (const TOrbDatabase *db = OrbDatabase())
            path = db->Templates.GetFolder() + path;
    return path;
}

bool IsPictureFile(const QString &Path)
{
    static const QStringList kinds{QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("gif"), QStringLiteral("png")};
    const QFileInfo info(Path);
    return kinds.contains(GetFileExtNoDot(Path)) && info.isFile() && info.size() <= kMaxPictureFileSize;
}

// Writes Bytes as a new file Folder/Name.Ext, or Name_1.Ext, Name_2.Ext,
// ... when the name is taken (without an extension when Ext is empty);
// never over an existing file or through a link. The file's name, empty
// when it could not be written.
QString WriteNewFile(const QString &Folder, const QString &Name, const QString &Ext, const QByteArray &Bytes)
{
    const QString name = MakeValidFileName(Name);
    const QString ext = MakeValidFileName(Ext);
    const QString folder = QFileInfo(Folder).absoluteFilePath();
    for (int counter = 0; counter < 10000; ++counter) {
        QString path = folder + QLatin1Char('/') + name;
        if (counter > 0)
            path += QLatin1Char('_') + QString::number(counter);
        if (!ext.isEmpty())
            path += QLatin1Char('.') + ext;
        if (QFileInfo(path).absolutePath() != folder)
            return QString();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;  // taken meanwhile, or a dangling link
        if (file.write(Bytes) != Bytes.size()) {
            file.remove();
            return QString();
        }
        return QFileInfo(path).fileName();
    }
    return QString();
}

QString ExtensionOf(TImageType Type)
{
    switch (Type) {
    case imtBMP: return QStringLiteral("bmp");
    case imtGIF: return QStringLiteral("gif");
    case imtPNG: return QStringLiteral("png");
    default: return QStringLiteral("jpg");
    }
}

}  // namespace

// ---------------------------------------------------------------- link filters

void RemoveLinksOfKind(QString &Page, int Kind)
{
    TOrbDatabase *db = OrbDatabase();
    if (!db)
        return;
    THTMLParser parser;
    parser.Parse(Page);
    THtmlTextEdits edits(Page);
    for (TTagNode *link : Links(parser)) {
        const QString written = LinkOf(*link);
        const QString followed = IsLinkURL(written) ? written : DecodeURL(written);
        if (!db->IsLinkOfKind(written.toLower(), Kind) && !db->IsLinkOfKind(followed.toLower(), Kind))
            continue;
        if (AsciiLowerCase(link->Caption()) == QLatin1String("area") || HoldsPicture(*link))
            edits.RemoveElement(*link);
        else
            edits.RemoveTags(*link);
    }
    if (!edits.IsEmpty())
        Page = edits.Apply();
}

void RemoveTemplateLinks(QString &Page)
{
    THTMLParser parser;
    parser.Parse(Page);
    THtmlTextEdits edits(Page);
    for (TTagNode *link : Links(parser)) {
        const QString href = LinkOf(*link);
        if (href.contains(QLatin1String(".xsl"), Qt::CaseInsensitive) ||
            href.contains(QLatin1String("orderby="), Qt::CaseInsensitive))
            edits.RemoveTags(*link);
    }
    if (!edits.IsEmpty())
        Page = edits.Apply();
}

// ---------------------------------------------------------------- processing

void TVekExplorer::ProcessPage(QString &Page)
{
    TOrbDatabase *db = OrbDatabase();
    if (!db)
        return;
    const bool memoPlainText = CurrentXSLHeader().MemoPlainText();
    const bool validateLinks = CurrentXSLHeader().ValidateLinks();

    if (AppInstance && AppInstance->RunningAsApplication()) {
        if (AppInstance->RemoveExplorerCmd)
            RemoveLinksOfKind(Page, 0);
        else if (db->GuestReadOnly)
            RemoveLinksOfKind(Page, 2);
    } else {
        RemoveLinksOfKind(Page, 4);
    }
    if (!memoPlainText) {
        TURLHistoryItem *entry = FURLHistory.Current();
        Page = ReplaceMemoPlaceholders(Page, false, entry ? &entry->ImageFiles : nullptr);
    }
    QStringList lines = Page.split(QLatin1Char('\n'));
    if (validateLinks)
        db->ValidateLinks(lines, CurrentTemplate());
    db->ProcessCountCommands(lines);
    db->ProcessSumCommands(lines);
    db->ProcessChartCommands(lines);
    Page = lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- saving

QString TVekExplorer::PrepareHTMLForSave(const QString &HTML, const QString &TargetFile)
{
    const QFileInfo target(TargetFile);
    const QString folder = target.absolutePath();
    const QString base = ExtractFileNameNoExt(TargetFile);
    THTMLParser parser;
    parser.Parse(HTML);
    TTagNodeList pictures;
    parser.Tree()->GetTags(QStringLiteral("img"), &pictures);
    THtmlTextEdits edits(HTML);
    // One file per source, however often the page shows it.
    QHash<QString, QString> written;
    // The number and extension of the last record picture on the page (a
    // picture shown again counts where it shows): a page image
    // ("*IMAGELIST") is named after it.
    QString lastNumber = QStringLiteral("0");
    QString lastExt;
    QHash<QString, std::pair<QString, QString>> recordPictures;
    for (int i = 0; i < pictures.Count(); ++i) {
        const TTagNode *img = pictures[i];
        const QString source = DecodeCharRefs(img->ParamValue(QStringLiteral("src")));
        if (source.isEmpty())
            continue;
        QString name = written.value(source);
        if (const auto shown = recordPictures.constFind(source); shown != recordPictures.cend())
            std::tie(lastNumber, lastExt) = *shown;
        if (name.isEmpty()) {
            QByteArray bytes;
            TImageType type = imtNone;
            QString fileName;
            if (!source.startsWith(QLatin1Char('*'))) {
                // A picture file of the page: copied beside the saved page.
                const QString path = PicturePath(source);
                if (!IsPictureFile(path))
                    continue;
                try {
                    bytes = ReadRegularFile(path, kMaxPictureFileSize);
                } catch (const Exception &) {
                    continue;
                }
                const QFileInfo info(path);
                name = WriteNewFile(folder, info.completeBaseName(), info.suffix(), bytes);
            } else {
                try {
                    ResolvePictureSource(source, bytes, type);
                } catch (const std::exception &) {
                    continue;  // the page keeps the source it had
                }
                if (bytes.isEmpty())
                    continue;
                if (source.startsWith(QLatin1String("*PR"))) {
                    fileName = base + QStringLiteral("_pr") + GetDelimitedField(source.mid(4), 3, QStringLiteral(","));
                    name = WriteNewFile(folder, fileName, QStringLiteral("gif"), bytes);
                } else if (source.startsWith(QLatin1String("*IMAGELIST"))) {
                    fileName = base + (lastNumber == QLatin1String("1") ? QString() : QLatin1Char('_') + lastNumber);
                    name = WriteNewFile(folder, fileName, lastExt, bytes);
                } else {
                    const QString number = Trim(GetDelimitedField(source.mid(3), 3, QStringLiteral(",")));
                    lastNumber = number;
                    lastExt = ExtensionOf(type);
                    recordPictures.insert(source, {lastNumber, lastExt});
                    fileName = base + (number == QLatin1String("1") ? QString() : QLatin1Char('_') + number);
                    name = WriteNewFile(folder, fileName, lastExt, bytes);
                }
            }
            if (name.isEmpty())
                continue;
            written.insert(source, name);
        }
        edits.SetAttribute(*img, QStringLiteral("src"), name);
    }
    return edits.Apply();
}
