// TVekRichEdit: address detection, links, pasting and pictures, and the
// unit's picture dialog.
#include "browse/memo/VekRichEdit.h"

#include "browse/memo/VekRichDocument.h"
#include "browse/memo/VekRichEdit_Hyperlink.h"
#include "controls/VekEdit.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/OpenDialog.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/win/PathUtils.h"
#include "platform/win/Registry.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocumentFragment>

namespace {

// A tracking fragment that some sites put into their links.
const QString kTrackingFragment = QStringLiteral("sql=1:/cg/avg.dll?p=avg&");

const char *const kAddressPrefixes[] = {"http://", "ftp://",  "file://", "gopher://", "mailto:", "https://",
                                        "news:",   "telnet:", "wais:",   "www.",      "ftp."};

bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace();
}

// The item (fragment) the caret stands in: the one whose text lies before
// the caret, or the first of the paragraph at its start.
QTextFragment ItemAtCaret(const QTextCursor &c)
{
    const QTextBlock block = c.block();
    const int pos = c.position();
    QTextFragment first;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!first.isValid())
            first = f;
        if (pos > f.position() && pos <= f.position() + f.length())
            return f;
    }
    return first;
}

bool IsLinkItem(const QTextFragment &f)
{
    return f.isValid() && f.charFormat().isAnchor() && !f.charFormat().anchorHref().isEmpty();
}

// The picture dialog, made once for the whole program.
struct TPictureDialog {
    bool Made = false;
    TOpenDialog Dialog;
    QString Folder;    // where the next run starts
    QString ShortName; // the application's short name when it was made
};

TPictureDialog &PictureDialog()
{
    static TPictureDialog dialog;
    return dialog;
}

QString RichEditKey(const QString &shortName)
{
    return QStringLiteral("Software\\Vek\\") + shortName + QStringLiteral("\\RichEdit");
}

const QString kSettings = QStringLiteral("Settings");

} // namespace

bool FindAddressBeforeCaret(const QString &textBeforeCaret, TAddressWord &word)
{
    int start = int(textBeforeCaret.size());
    while (start > 0 && !IsBlank(textBeforeCaret.at(start - 1)))
        --start;
    int end = int(textBeforeCaret.size());
    // One character at each end: "(joe@example.com)," keeps its ")".
    static const QString leading = QStringLiteral("\"'(<[{");
    static const QString trailing = QStringLiteral("\"'),:;>]}");
    if (start < end && leading.contains(textBeforeCaret.at(start)))
        ++start;
    if (start < end && trailing.contains(textBeforeCaret.at(end - 1)))
        --end;
    if (start >= end)
        return false;
    const QString w = textBeforeCaret.mid(start, end - start);
    const QString lower = w.toLower();
    bool web = false;
    for (const char *prefix : kAddressPrefixes)
        web = web || lower.startsWith(QLatin1String(prefix));
    const qsizetype at = w.indexOf(QLatin1Char('@'));
    const bool mail = !web && at >= 0 && w.lastIndexOf(QLatin1Char('.')) > at;
    if (!web && !mail)
        return false;
    word.Start = start;
    word.Length = end - start;
    word.Tag = mail ? QStringLiteral("mailto:") + w : w;
    return true;
}

bool TVekRichEdit::DetectAddress()
{
    QTextCursor c = textCursor();
    if (c.hasSelection() || c.positionInBlock() == 0)
        return false;
    const QTextFragment item = ItemAtCaret(c);
    if (!item.isValid() || item.charFormat().isAnchor() || item.charFormat().isImageFormat())
        return false;
    const int caret = c.position();
    TAddressWord word;
    if (!FindAddressBeforeCaret(item.text().left(caret - item.position()), word))
        return false;
    const QTextCharFormat previous = c.charFormat();
    QTextCursor link(FDocument);
    link.setPosition(item.position() + word.Start);
    link.setPosition(item.position() + word.Start + word.Length, QTextCursor::KeepAnchor);
    link.mergeCharFormat(HyperlinkStyle(QTextCharFormat(), word.Tag));
    c.setPosition(caret);
    setTextCursor(c);
    setCurrentCharFormat(previous);
    return true;
}

void TVekRichEdit::EndLinkAtCaret()
{
    const QTextCursor c = textCursor();
    if (c.hasSelection() || c.positionInBlock() == 0)
        return;
    const QTextFragment item = ItemAtCaret(c);
    if (IsLinkItem(item) && c.position() == item.position() + item.length())
        setCurrentCharFormat(NonLinkStyle(c.charFormat()));
}

QString TVekRichEdit::CurrentItemTag() const
{
    const QTextFragment item = ItemAtCaret(textCursor());
    return IsLinkItem(item) ? item.charFormat().anchorHref() : QString();
}

void TVekRichEdit::InsertLink(const QString &Title, const QString &Tag)
{
    QTextCursor c = textCursor();
    const QTextCharFormat previous = c.charFormat();
    c.insertText(Title, HyperlinkStyle(previous, Tag));
    setTextCursor(c);
    setCurrentCharFormat(previous);
}

void TVekRichEdit::InsertTextWithHyperlinks(const QString &Text)
{
    static const QString open = QStringLiteral("<a href=\"");
    static const QString middle = QStringLiteral("\">");
    static const QString close = QStringLiteral("</a>");
    QString rest = Text;
    for (;;) {
        const qsizetype o = rest.indexOf(open, 0, Qt::CaseInsensitive);
        const qsizetype m = o < 0 ? -1 : rest.indexOf(middle, o + open.size(), Qt::CaseInsensitive);
        const qsizetype e = m < 0 ? -1 : rest.indexOf(close, m + middle.size(), Qt::CaseInsensitive);
        if (e < 0) { // no further complete anchor: the rest is text
            insertPlainText(rest);
            return;
        }
        insertPlainText(rest.left(o));
        const QString address = rest.mid(o + open.size(), m - o - open.size());
        InsertLink(rest.mid(m + middle.size(), e - m - middle.size()), address);
        rest = rest.mid(e + close.size());
    }
}

void TVekRichEdit::InsertHyperlink()
{
    if (!CurrentItemTag().isEmpty()) {
        EditHyperlink();
        return;
    }
    TfrmVekRichEdit_Hyperlink dialog(this);
    dialog.setWindowTitle(QStringLiteral("Insert Hyperlink"));
    if (dialog.ShowModal() != QDialog::Accepted)
        return;
    InsertLink(dialog.txtTitle->text(), dialog.txtAddress->text());
}

void TVekRichEdit::EditHyperlink()
{
    const QTextFragment item = ItemAtCaret(textCursor());
    if (!item.isValid() || item.charFormat().isImageFormat())
        return;
    TfrmVekRichEdit_Hyperlink dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit Hyperlink"));
    dialog.txtTitle->setText(item.text());
    dialog.txtAddress->setText(item.charFormat().anchorHref());
    if (dialog.ShowModal() != QDialog::Accepted)
        return;
    const QTextCharFormat f = item.charFormat();
    QTextCursor c(FDocument);
    c.setPosition(item.position());
    c.setPosition(item.position() + item.length(), QTextCursor::KeepAnchor);
    c.insertText(dialog.txtTitle->text(), HyperlinkStyle(f, dialog.txtAddress->text()));
}

void TVekRichEdit::RemoveHyperlinks()
{
    if (!textCursor().hasSelection())
        return;
    ForEachSelectedItem([](const QTextCharFormat &f) { return NonLinkStyle(f); }, true);
}

bool TVekRichEdit::HyperlinksInSelection() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return false;
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    for (QTextBlock b = FDocument->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() < end && f.position() + f.length() > start && IsLinkItem(f))
                return true;
        }
    }
    return false;
}

void TVekRichEdit::OpenHyperlink(const QString &Tag)
{
    if (Tag.contains(QLatin1String(".xsl"), Qt::CaseInsensitive)) {
        ShowMsgBox(QStringLiteral("You cannot execute an explorer template link from the editor window."),
                   QStringLiteral("Hyperlink"), MB_ICONERROR);
        return;
    }
    if (AppInstance)
        AppInstance->LaunchWebBrowser(Tag, false);
}

void TVekRichEdit::mouseMoveEvent(QMouseEvent *e)
{
    QTextEdit::mouseMoveEvent(e);
    const bool overLink = !anchorAt(e->position().toPoint()).isEmpty();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void TVekRichEdit::mouseReleaseEvent(QMouseEvent *e)
{
    QTextEdit::mouseReleaseEvent(e);
    // A link opens on a click in a read-only editor, or with Ctrl held.
    if (e->button() != Qt::LeftButton || textCursor().hasSelection()
        || !(isReadOnly() || (e->modifiers() & Qt::ControlModifier)))
        return;
    const QString tag = anchorAt(e->position().toPoint());
    if (!tag.isEmpty())
        OpenHyperlink(tag);
}

// Pasting ---------------------------------------------------------------------------------

void TVekRichEdit::PasteFromClipboard()
{
    if (isReadOnly())
        return;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    // HTML from other programs; the editor's own copies (which carry the
    // document format as well) go the standard way.
    const bool html = mime && mime->hasHtml()
                      && !mime->hasFormat(QStringLiteral("application/vnd.oasis.opendocument.text"))
                      && (!mime->hasFormat(QStringLiteral("text/rtf"))
                          || !mime->data(QStringLiteral("text/rtf")).isEmpty());
    if (html) {
        try {
            PasteFromClipboardHTML();
            return;
        } catch (...) {
            // the standard paste below
        }
    }
    paste();
}

void TVekRichEdit::PasteFromClipboardHTML()
{
    if (const QMimeData *mime = QApplication::clipboard()->mimeData())
        InsertHTML(mime->html());
}

void TVekRichEdit::InsertHTML(const QString &Html)
{
    QString html = Html;
    static const QString startMarker = QStringLiteral("<!--StartFragment-->");
    static const QString endMarker = QStringLiteral("<!--EndFragment-->");
    const qsizetype s = html.indexOf(startMarker, 0, Qt::CaseInsensitive);
    const qsizetype e = s < 0 ? -1 : html.indexOf(endMarker, s, Qt::CaseInsensitive);
    if (e > s)
        html = html.mid(s + startMarker.size(), e - s - startMarker.size());

    TVekRichDocument scratch;
    QFont defaults(font().family());
    defaults.setPointSizeF(font().pointSizeF());
    scratch.setDefaultFont(defaults);
    scratch.setHtml(html);
    if (scratch.isEmpty())
        return;
    QTextCursor c(&scratch);
    for (QTextBlock b = scratch.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QString href = f.charFormat().anchorHref();
            if (!href.contains(kTrackingFragment))
                continue;
            href.remove(kTrackingFragment);
            QTextCharFormat fixed;
            fixed.setAnchorHref(href);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.mergeCharFormat(fixed); // same length: the iteration stays valid
        }
    }
    textCursor().insertFragment(QTextDocumentFragment(&scratch));
}

void TVekRichEdit::PasteFromClipboardPlainText()
{
    if (isReadOnly())
        return;
    if (DocIsEmpty()) {
        clear();
        Reset();
        setPlainText(QString());
    }
    insertPlainText(QApplication::clipboard()->text());
}

// Pictures ----------------------------------------------------------------------------------

void TVekRichEdit::InsertImage()
{
    TPictureDialog &d = PictureDialog();
    if (!d.Made) {
        d.Made = true;
        d.ShortName = AppInstance ? AppInstance->NameShort() : QString();
        d.Dialog.Filter = QStringLiteral("BMP Files|*.bmp|GIF Files|*.gif|JPEG Files|*.jpg;*.jpeg|PNG "
                                         "Files|*.png|All Files|*.*");
        d.Dialog.Title = QStringLiteral("Insert Picture");
        TRegIniFile ini(RichEditKey(d.ShortName));
        d.Folder = ini.ReadString(kSettings, QStringLiteral("PictureFolder"), QString());
        d.Dialog.FilterIndex = ini.ReadInteger(kSettings, QStringLiteral("PictureFilterIndex"), 4);
    }
    d.Dialog.InitialDir = d.Folder;
    d.Dialog.FileName.clear();
    if (!d.Dialog.Execute())
        return;
    d.Folder = ExtractFilePath(d.Dialog.FileName);
    try {
        InsertPictureFile(d.Dialog.FileName);
    } catch (const std::exception &e) {
        if (AppInstance)
            AppInstance->ShowMsgError(e, QStringLiteral("Insert Picture"), QString(), false);
        else
            ShowMsgBox(ExceptionMessage(e), QStringLiteral("Insert Picture"), MB_ICONERROR);
    }
}

void TVekRichEdit::InsertPictureFile(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (!info.isFile())
        throw Exception(QStringLiteral("The picture file \"%1\" was not found.").arg(FileName));
    TEmbeddedPicture picture;
    if (!PictureKindOfExtension(info.suffix(), picture))
        throw Exception(
            QStringLiteral("The file \"%1\" is not a BMP, GIF, JPEG or PNG picture.").arg(FileName));
    if (info.size() > kMaxEmbeddedPictureBytes)
        throw Exception(QStringLiteral("The picture file \"%1\" is larger than %2 MB.")
                            .arg(FileName)
                            .arg(kMaxEmbeddedPictureBytes / (1024 * 1024)));
    picture.Data = ReadFileBytes(FileName);
    QImage image;
    QString reason;
    if (picture.Data.size() > kMaxEmbeddedPictureBytes || !DecodePicture(picture.Data, picture.Format, image, &reason))
        throw Exception(QStringLiteral("The picture file \"%1\" could not be read: %2").arg(FileName, reason));
    const QString name = PictureDataAddress(picture);
    FDocument->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(image.width());
    f.setHeight(image.height());
    f.setVerticalAlignment(QTextCharFormat::AlignBaseline);
    textCursor().insertImage(f);
}

void InitVekRichEditUnit()
{
    // Qt reads GIF pictures itself; the picture dialog is not made yet.
    PictureDialog() = TPictureDialog();
}

void DoneVekRichEditUnit()
{
    TPictureDialog &d = PictureDialog();
    if (d.Made) {
        TRegIniFile ini(RichEditKey(d.ShortName));
        ini.WriteString(kSettings, QStringLiteral("PictureFolder"), d.Folder);
        ini.WriteInteger(kSettings, QStringLiteral("PictureFilterIndex"), d.Dialog.FilterIndex);
    }
    d = TPictureDialog();
}
