#include "browse/memo/VekRichDocument.h"
#include "browse/memo/VekRichEdit.h"
#include "browse/memo/VekRichEdit_Hyperlink.h"
#include "controls/VekEdit.h"
#include "core/OrbApp.h"
#include "platform/vcl/FontDialog.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/Registry.h"
#include "platform/win/ShellLaunch.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The items of the document: "text" for plain ones, "[text|tag]" for links,
// "<img>" for pictures, paragraphs separated by "/".
QString Items(const QTextDocument &doc)
{
    QString r;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin())
            r += QLatin1Char('/');
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat fmt = f.charFormat();
            if (fmt.isImageFormat())
                r += QStringLiteral("<img>");
            else if (fmt.isAnchor() && !fmt.anchorHref().isEmpty())
                r += QLatin1Char('[') + f.text() + QLatin1Char('|') + fmt.anchorHref() + QLatin1Char(']');
            else
                r += f.text();
        }
    }
    return r;
}

QTextCharFormat FormatOf(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text)
                return it.fragment().charFormat();
    QStringList all;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            all << it.fragment().text();
    ADD_FAILURE() << "no item " << text.toStdString() << " in " << all.join(QLatin1Char('|')).toStdString();
    return QTextCharFormat();
}

void Select(TVekRichEdit &edit, int from, int to)
{
    QTextCursor c = edit.textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
}

QByteArray PngBytes(int w = 3, int h = 2)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(VekRichEditAddress, TheWordBeforeTheCaret)
{
    const struct {
        const char *text;
        const char *address; // nullptr: no address
        const char *tag;
    } cases[] = {
        {"see www.example.com", "www.example.com", "www.example.com"},
        {"Www.Example.com", "Www.Example.com", "Www.Example.com"},
        {"write joe@example.com", "joe@example.com", "mailto:joe@example.com"},
        {"write joe@example.com.", "joe@example.com.", "mailto:joe@example.com."},
        // One character goes at each end: a bracket before a comma stays.
        {"(joe@example.com),", "joe@example.com)", "mailto:joe@example.com)"},
        {"(joe@example.com):", "joe@example.com)", "mailto:joe@example.com)"},
        {"(www.example.com)", "www.example.com", "www.example.com"},
        {"http://en.wikipedia.org/wiki/Sting_(musician)", "http://en.wikipedia.org/wiki/Sting_(musician",
         "http://en.wikipedia.org/wiki/Sting_(musician"},
        {"\"http://example.org\"", "http://example.org", "http://example.org"},
        {"<mailto:joe@example.com>", "mailto:joe@example.com", "mailto:joe@example.com"},
        {"{ftp.example.com};", "ftp.example.com}", "ftp.example.com}"},
        {"{ftp.example.com}", "ftp.example.com", "ftp.example.com"},
        {"at FTP://example.com:", "FTP://example.com", "FTP://example.com"},
        {"[news:comp.lang]", "news:comp.lang", "news:comp.lang"},
        {"http://user@www.example.com", "http://user@www.example.com", "http://user@www.example.com"},
        {"joe@example", nullptr, nullptr},
        {"joe.smith@example", nullptr, nullptr},
        {"example.com", nullptr, nullptr},
        {"plain words", nullptr, nullptr},
        {"(", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        TAddressWord w;
        const bool found = FindAddressBeforeCaret(text, w);
        ASSERT_EQ(found, c.address != nullptr) << c.text;
        if (!found)
            continue;
        EXPECT_EQ(text.mid(w.Start, w.Length), QString::fromUtf8(c.address)) << c.text;
        EXPECT_EQ(w.Tag, QString::fromUtf8(c.tag)) << c.text;
    }
}

TEST(VekRichEditAddress, TypingASpaceOrEnterMakesTheLinkAndTypingGoesOnOutsideIt)
{
    TVekRichEdit edit;
    edit.Loaded();
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("see www.example.com and joe@example.com"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("(joe@example.com), bye"));
    EXPECT_EQ(Items(*edit.document()),
              QStringLiteral("see [www.example.com|www.example.com] and [joe@example.com|mailto:joe@example.com]/"
                             "([joe@example.com)|mailto:joe@example.com)], bye"));
    const QTextCharFormat link = FormatOf(*edit.document(), QStringLiteral("www.example.com"));
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.foreground().color(), QColor(0, 0, 255));

    // Before the form is loaded no address is detected.
    TVekRichEdit raw;
    raw.show();
    QTest::keyClicks(&raw, QStringLiteral("www.example.com x"));
    EXPECT_EQ(Items(*raw.document()), QStringLiteral("www.example.com x"));
}

TEST(VekRichEditLinks, InsertTextWithHyperlinksFindsTheMarkersInAnyCase)
{
    TVekRichEdit edit;
    edit.InsertTextWithHyperlinks(QStringLiteral("a <A HREF=\"x\">t</a> b <a href=\"y\">u</A>."));
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("a [t|x] b [u|y]."));

    // An anchor without its end is kept as text.
    TVekRichEdit broken;
    broken.InsertTextWithHyperlinks(QStringLiteral("a <a href=\"x\">t"));
    EXPECT_EQ(Items(*broken.document()), QStringLiteral("a <a href=\"x\">t"));
}

TEST(VekRichEditStorage, RoundTripKeepsFormattingLinksAndPictures)
{
    QTemporaryDir dir;
    const QByteArray png = PngBytes();
    const QString picture = WriteFile(dir, QStringLiteral("cover.PNG"), png);

    TVekRichEdit edit;
    QTextCursor c = edit.textCursor();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 0, 0));
    c.insertText(QStringLiteral("Bold"), bold);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setFontPointSize(15);
    c.insertText(QStringLiteral(" italic "), italic);
    edit.setTextCursor(c);
    edit.InsertTextWithHyperlinks(QStringLiteral("<a href=\"http://example.org/?a=1&b=2\">site</a>"));
    edit.InsertPictureFile(picture);
    c = edit.textCursor();
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred);
    c.insertText(QStringLiteral("Ünïcode €"));

    QByteArray stored;
    edit.GetData(stored);
    EXPECT_EQ(MemoStreamKind(stored), TMemoStreamKind::Document);

    TVekRichEdit loaded;
    loaded.SetData(stored);
    const QTextDocument &doc = *loaded.document();
    EXPECT_EQ(Items(doc), QStringLiteral("Bold italic [site|http://example.org/?a=1&b=2]<img>/Ünïcode €"));
    EXPECT_EQ(FormatOf(doc, QStringLiteral("Bold")).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(doc, QStringLiteral("Bold")).foreground().color(), QColor(200, 0, 0));
    EXPECT_TRUE(FormatOf(doc, QStringLiteral(" italic ")).fontItalic());
    EXPECT_EQ(FormatOf(doc, QStringLiteral(" italic ")).fontPointSize(), 15);
    EXPECT_TRUE(FormatOf(doc, QStringLiteral("site")).fontUnderline());
    EXPECT_EQ(doc.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // The picture keeps its own bytes and shows.
    QTextImageFormat image;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            image = it.fragment().charFormat().toImageFormat();
    TEmbeddedPicture embedded;
    ASSERT_TRUE(ParsePictureDataAddress(image.name(), embedded));
    EXPECT_EQ(embedded.Data, png);
    EXPECT_EQ(embedded.Extension, QStringLiteral("png"));
    EXPECT_EQ(doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>().size(), QSize(3, 2));

    // Stored again, the memo reads the same.
    QByteArray again;
    loaded.GetData(again);
    TVekRichEdit third;
    third.SetData(again);
    EXPECT_EQ(Items(*third.document()), Items(doc));
}

TEST(VekRichEditStorage, StreamsOfEveryKind)
{
    const struct {
        QByteArray stream;
        TMemoStreamKind kind;
        const char *plainText; // what the editor shows
    } cases[] = {
        {QByteArray(), TMemoStreamKind::Empty, ""},
        {QByteArray("Caf\xe9 \x80 5\r\nLine\r2\x01"), TMemoStreamKind::PlainText, "Café € 5\r\nLine\r\n2 "},
        {QByteArray("-8 1 3\r\n-9 2 0 0 0 0\r\n\x00\x01\x02 binary", 29), TMemoStreamKind::ForeignEditor, ""},
        {QByteArray("-8 1 3 1\n0 0 0 0 0"), TMemoStreamKind::ForeignEditor, ""},
        {QByteArray("-8 is a number"), TMemoStreamKind::PlainText, "-8 is a number"},
        {QByteArray("-8 1\r\nonly one number"), TMemoStreamKind::PlainText, "-8 1\r\nonly one number"},
        {QByteArray("\x89VEKMEMO\r\n<p>Stored</p>"), TMemoStreamKind::Document, "Stored"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MemoStreamKind(c.stream), c.kind) << c.stream.toStdString();
        TVekRichEdit edit;
        edit.setPlainText(QStringLiteral("previous"));
        edit.SetData(c.stream);
        EXPECT_EQ(edit.PlainText(), QString::fromUtf8(c.plainText)) << c.stream.toStdString();
        QByteArray out("junk");
        edit.GetData(out);
        EXPECT_EQ(out.isEmpty(), edit.DocIsEmpty());
        EXPECT_EQ(edit.DocIsEmpty(), QByteArray(c.plainText).isEmpty());
    }
}

TEST(VekRichEditStorage, PlainTextWritesOnlyANonEmptyText)
{
    TVekRichEdit edit;
    edit.SetPlainText(QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(edit.document()->blockCount(), 2);
    edit.SetPlainText(QString());
    EXPECT_EQ(edit.PlainText(), QStringLiteral("one\r\ntwo"));
}

TEST(VekRichEditStorage, AStoredDocumentReadsNoFileAndNoForeignPicture)
{
    QTemporaryDir dir;
    const QString file = WriteFile(dir, QStringLiteral("x.png"), PngBytes());
    const QString bogus = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("<html>").toBase64());
    const QString svg = QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(QByteArray("<svg/>").toBase64());
    const QByteArray html = QStringLiteral("<p><img src=\"%1\"><img src=\"file://%1\"><img src=\"%2\"><img src=\"%3\">"
                                           "<link rel=stylesheet href=\"%1\"></p>")
                                .arg(file, bogus, svg)
                                .toUtf8();
    TVekRichEdit edit;
    edit.resize(300, 200);
    edit.show();
    edit.SetData(MemoDocumentSignature() + html);
    edit.document()->documentLayout()->documentSize(); // laid out
    QTest::qWait(0);
    for (const QString &name : {file, QStringLiteral("file://") + file, bogus, svg})
        EXPECT_FALSE(edit.document()->resource(QTextDocument::ImageResource, QUrl(name)).isValid()) << name.toStdString();
}

TEST(VekRichEditConversions, TextAndParagraphConversions)
{
    TVekRichEdit edit;
    edit.setPlainText(QStringLiteral("abc def"));
    Select(edit, 4, 7);
    edit.SetStyleFontBold(true);
    edit.SetColorText(QColor(1, 2, 3));
    edit.SetStyleFontSize(20);
    EXPECT_EQ(FormatOf(*edit.document(), QStringLiteral("def")).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(*edit.document(), QStringLiteral("def")).foreground().color(), QColor(1, 2, 3));
    EXPECT_EQ(FormatOf(*edit.document(), QStringLiteral("def")).fontPointSize(), 20);
    EXPECT_NE(FormatOf(*edit.document(), QStringLiteral("abc ")).fontWeight(), QFont::Bold);

    const struct {
        QList<int> codes;
        qreal margin;
        Qt::Alignment align;
    } paragraphs[] = {
        {{6}, 20, Qt::AlignLeft},
        {{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, 200, Qt::AlignLeft},
        {{6, 7, 7}, 0, Qt::AlignLeft},
        {{2}, 0, Qt::AlignHCenter},
        {{3, 6}, 20, Qt::AlignRight},
        {{4}, 0, Qt::AlignJustify},
        {{3, 6, 6, 99}, 0, Qt::AlignLeft},
    };
    for (const auto &p : paragraphs) {
        QTextBlockFormat f;
        for (int code : p.codes)
            f = edit.ConvertParaStyle(f, code);
        EXPECT_EQ(f.leftMargin(), p.margin) << p.codes.size();
        EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, p.align) << p.codes.size();
    }
    edit.SetColorParaBackground(QColor(9, 9, 9));
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().background().color(), QColor(9, 9, 9));
    edit.SetColorParaBackground(QColor()); // "none"
    EXPECT_EQ(edit.document()->firstBlock().blockFormat().background().style(), Qt::NoBrush);
}

TEST(VekRichEditConversions, TheFontDialogSetsTheFontAndTheTextColour)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TVekRichEdit edit;
    edit.InsertTextWithHyperlinks(QStringLiteral("<a href=\"http://a\">link</a> abc def ghi"));
    Select(edit, 9, 12);
    edit.SetColorText(QColor(128, 0, 0));
    Select(edit, 13, 16);
    edit.SetColorText(QColor(1, 2, 3));

    // The dialog starts from the text's font and colour (a colour that is
    // no standard one is offered as "Custom"); OK applies the font and the
    // colour chosen, Cancel nothing.
    QStringList offered;
    auto choose = [&](int from, int to, const char *colour, bool ok) {
        dialogs.OnCall = [&offered, colour, ok](const TDialogCall &call) {
            auto *d = qobject_cast<TFontDialog *>(call.ModalForm);
            ASSERT_NE(d, nullptr);
            offered << d->cboColor->currentText() + QLatin1Char(' ') + d->Color().name();
            QFont f = d->CurrentFont();
            f.setItalic(true);
            f.setPointSize(17);
            d->SetCurrentFont(f);
            d->cboColor->setCurrentIndex(d->cboColor->findText(QLatin1String(colour)));
            ok ? d->accept() : d->reject();
        };
        Select(edit, from, to);
        edit.EditFont();
    };
    choose(9, 12, "Teal", true);
    choose(13, 16, "Lime", false);
    choose(0, 8, "Lime", true);
    EXPECT_EQ(offered, QStringList({QStringLiteral("Maroon #800000"), QStringLiteral("Custom #010203"),
                                    QStringLiteral("Black #000000")}));

    const QTextDocument &doc = *edit.document();
    EXPECT_EQ(FormatOf(doc, QStringLiteral("def")).foreground().color(), QColor(0, 128, 128));
    EXPECT_TRUE(FormatOf(doc, QStringLiteral("def")).fontItalic());
    EXPECT_EQ(FormatOf(doc, QStringLiteral("def")).fontPointSize(), 17);
    EXPECT_EQ(FormatOf(doc, QStringLiteral("ghi")).foreground().color(), QColor(1, 2, 3));
    EXPECT_FALSE(FormatOf(doc, QStringLiteral("ghi")).fontItalic());
    EXPECT_EQ(FormatOf(doc, QStringLiteral(" abc")).foreground().color(), QColor(0, 255, 0));
    // A link keeps the colour of links.
    EXPECT_EQ(FormatOf(doc, QStringLiteral("link")).foreground().color(), QColor(0, 0, 255));
}

TEST(VekRichEditLinks, RemovingLinksAndTheirStyle)
{
    TVekRichEdit edit;
    edit.InsertTextWithHyperlinks(QStringLiteral("go <a href=\"http://a\">there</a> now"));
    Select(edit, 0, 3);
    EXPECT_FALSE(edit.HyperlinksInSelection());
    Select(edit, 0, 5); // into the link
    EXPECT_TRUE(edit.HyperlinksInSelection());
    edit.RemoveHyperlinks();
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("go there now")) << "the whole link item";
    EXPECT_FALSE(FormatOf(*edit.document(), QStringLiteral("go there")).fontUnderline());
    EXPECT_EQ(FormatOf(*edit.document(), QStringLiteral("go there")).foreground().style(), Qt::NoBrush);

    // Removing the formatting keeps links recognisable.
    TVekRichEdit styled;
    styled.InsertTextWithHyperlinks(QStringLiteral("<a href=\"http://a\">link</a> text"));
    styled.selectAll();
    styled.RemoveFormatting();
    EXPECT_EQ(Items(*styled.document()), QStringLiteral("[link|http://a] text"));
    EXPECT_EQ(FormatOf(*styled.document(), QStringLiteral("link")).foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(FormatOf(*styled.document(), QStringLiteral(" text")).foreground().color(), QColor(Qt::black));
}

TEST(VekRichEditCommands, BulletListToggles)
{
    TVekRichEdit edit;
    edit.setPlainText(QStringLiteral("one\ntwo"));
    edit.selectAll();
    EXPECT_FALSE(edit.BulletList());
    edit.ExecuteCommand(16);
    EXPECT_TRUE(edit.BulletList());
    EXPECT_EQ(edit.document()->lastBlock().textList(), edit.document()->firstBlock().textList());
    edit.ExecuteCommand(16);
    EXPECT_FALSE(edit.BulletList());
    EXPECT_EQ(edit.document()->lastBlock().textList(), nullptr);
}

TEST(VekRichEditLinks, ATemplateLinkIsNotOpenedFromTheEditor)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TVekRichEdit edit;
    edit.OpenHyperlink(QStringLiteral("Movies.XSL?id=3"));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Task.Title, QStringLiteral("Hyperlink"));
    EXPECT_TRUE(dialogs.Calls()[0].Task.Instruction.contains(QStringLiteral("explorer template link")));
    EXPECT_EQ(dialogs.Calls()[0].Task.Icon, TDialogIcon::Error);
}

// A memo's link to a local program, script or launcher is never followed:
// the user is told; a document opens with the desktop's handler.
TEST(VekRichEditLinks, ALinkNeverStartsAProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("trailer.sh"));
    const QString document = dir.filePath(QStringLiteral("review.txt"));
    for (const QString &path : {script, document}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("echo hi\n");
    }
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TShellLaunchRecorder launcher;
    ScopedShellLauncher launcherScope(&launcher);
    TOrbApp app;
    TVekRichEdit edit;
    edit.OpenHyperlink(QStringLiteral("file://") + script);
    EXPECT_TRUE(launcher.Calls.isEmpty());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_TRUE(dialogs.Calls()[0].Task.Instruction.contains(QStringLiteral("links may not start programs")));
    edit.OpenHyperlink(QStringLiteral("sftp://host/home/x/run.sh"));
    EXPECT_TRUE(launcher.Calls.isEmpty());
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_TRUE(dialogs.Calls()[1].Task.Instruction.contains(QStringLiteral("was not opened")));
    edit.OpenHyperlink(document);
    ASSERT_EQ(launcher.Calls.size(), 1);
    EXPECT_EQ(launcher.Calls[0].Program, QString());
    EXPECT_EQ(QUrl(launcher.Calls[0].Args[0]).toLocalFile(), document);
}

TEST(VekRichEditHyperlinkDialog, InsertAndEditThroughTheDialog)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TVekRichEdit edit;
    edit.insertPlainText(QStringLiteral("See "));

    // Blanks only: OK stays disabled, so the dialog is cancelled.
    dialogs.OnCall = [](const TDialogCall &call) {
        auto *d = qobject_cast<TfrmVekRichEdit_Hyperlink *>(call.ModalForm);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(call.FormCaption, QStringLiteral("Insert Hyperlink"));
        d->txtAddress->setText(QStringLiteral("   "));
        EXPECT_FALSE(d->btnOK->isEnabled());
        d->btnOK->click();
    };
    edit.InsertHyperlink();
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("See "));

    // An empty title takes the trimmed address.
    dialogs.OnCall = [](const TDialogCall &call) {
        auto *d = qobject_cast<TfrmVekRichEdit_Hyperlink *>(call.ModalForm);
        d->txtAddress->setText(QStringLiteral("  http://example.org  "));
        d->txtTitle->setText(QStringLiteral("  "));
        d->btnOK->click();
    };
    edit.InsertHyperlink();
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("See [http://example.org|http://example.org]"));

    // With the caret in the link the dialog edits it.
    dialogs.OnCall = [](const TDialogCall &call) {
        auto *d = qobject_cast<TfrmVekRichEdit_Hyperlink *>(call.ModalForm);
        EXPECT_EQ(call.FormCaption, QStringLiteral("Edit Hyperlink"));
        EXPECT_EQ(d->txtTitle->text(), QStringLiteral("http://example.org"));
        EXPECT_EQ(d->txtAddress->text(), QStringLiteral("http://example.org"));
        d->txtTitle->setText(QStringLiteral("Example"));
        d->txtAddress->setText(QStringLiteral("https://example.com"));
        d->btnOK->click();
    };
    Select(edit, 6, 6);
    edit.InsertHyperlink();
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("See [Example|https://example.com]"));

    // Cancel changes nothing.
    dialogs.OnCall = [](const TDialogCall &call) {
        qobject_cast<TfrmVekRichEdit_Hyperlink *>(call.ModalForm)->btnCancel->click();
    };
    edit.EditHyperlink();
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("See [Example|https://example.com]"));
}

TEST(VekRichEditHyperlinkDialog, FileAndFolderButtonsStartAtTheAddress)
{
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TfrmVekRichEdit_Hyperlink d;
    d.txtAddress->setText(QStringLiteral("/data/films/list.txt"));
    dialogs.AnswerText(QStringLiteral("/data/films/other.txt"));
    d.btnFile->click();
    EXPECT_EQ(d.txtAddress->text(), QStringLiteral("/data/films/other.txt"));
    const TOpenFileRequest &open = dialogs.Calls().back().Open;
    EXPECT_EQ(open.Title, QStringLiteral("Select File"));
    EXPECT_EQ(open.Filter, QStringLiteral("All files|*.*"));
    EXPECT_EQ(open.InitialDir, QStringLiteral("/data/films/"));
    EXPECT_EQ(open.FileName, QStringLiteral("list.txt"));

    d.txtAddress->setText(QStringLiteral("http://example.org"));
    d.btnFile->click(); // cancelled: the address stays
    EXPECT_EQ(dialogs.Calls().back().Open.FileName, QString());
    EXPECT_EQ(d.txtAddress->text(), QStringLiteral("http://example.org"));

    QTemporaryDir dir;
    d.txtAddress->setText(dir.filePath(QStringLiteral("a.txt")));
    dialogs.AnswerText(dir.path());
    d.btnFolder->click();
    EXPECT_EQ(dialogs.Calls().back().Kind, TDialogCall::SelectFolder);
    EXPECT_EQ(QDir(dialogs.Calls().back().Folder.StartFolder), QDir(dir.path()));
    EXPECT_EQ(d.txtAddress->text(), dir.path() + QLatin1Char('/'));
}

TEST(VekRichEditPictures, InsertImageRemembersItsFolderAndFilterInTheRegistry)
{
    QTemporaryDir dir;
    ScopedCurrentUserRegistry registry(dir.filePath(QStringLiteral("registry.json")));
    {
        TRegIniFile ini(QStringLiteral("Software\\Vek\\RichEdit"));
        ini.WriteString(QStringLiteral("Settings"), QStringLiteral("PictureFolder"), dir.path());
        ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("PictureFilterIndex"), 2);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pics")));
    const QString png = WriteFile(dir, QStringLiteral("pics/a.png"), PngBytes());
    const QString broken = WriteFile(dir, QStringLiteral("pics/b.jpg"), QByteArray("not a picture"));

    InitVekRichEditUnit();
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    TVekRichEdit edit;
    dialogs.AnswerText(png);
    edit.ExecuteCommand(17);
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("<img>"));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Open.Title, QStringLiteral("Insert Picture"));
    EXPECT_EQ(dialogs.Calls()[0].Open.InitialDir, dir.path());
    EXPECT_EQ(dialogs.Calls()[0].Open.FilterIndex, 2);

    // The next run starts in the folder of the last picture; a picture
    // that cannot be read is reported.
    dialogs.AnswerText(broken);
    edit.InsertImage();
    ASSERT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_EQ(QDir(dialogs.Calls()[1].Open.InitialDir), QDir(dir.filePath(QStringLiteral("pics"))));
    EXPECT_EQ(dialogs.Calls()[2].Task.Title, QStringLiteral("Insert Picture"));
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("<img>"));

    DoneVekRichEditUnit();
    TRegIniFile ini(QStringLiteral("Software\\Vek\\RichEdit"));
    EXPECT_EQ(QDir(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("PictureFolder"), QString())),
              QDir(dir.filePath(QStringLiteral("pics"))));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("PictureFilterIndex"), 0), 2);
}

TEST(VekRichEditPaste, HtmlFromTheClipboard)
{
    TVekRichEdit edit;
    edit.insertPlainText(QStringLiteral("x "));
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<html><body>skip<!--StartFragment--><b>bold</b> "
                                 "<a href=\"http://example.org/sql=1:/cg/avg.dll?p=avg&amp;q=2\">site</a>"
                                 "<!--EndFragment-->skip</body></html>"));
    mime->setText(QStringLiteral("plain"));
    QApplication::clipboard()->setMimeData(mime);
    edit.PasteFromClipboard();
    EXPECT_EQ(Items(*edit.document()), QStringLiteral("x bold [site|http://example.org/q=2]"));
    EXPECT_EQ(FormatOf(*edit.document(), QStringLiteral("bold")).fontWeight(), QFont::Bold);

    // Plain text into an empty document.
    TVekRichEdit empty;
    QApplication::clipboard()->setText(QStringLiteral("just text"));
    empty.ExecuteCommand(18);
    EXPECT_EQ(empty.PlainText(), QStringLiteral("just text"));
}

TEST(VekRichEditKeys, CtrlDInsertsTheDateUnlessReadOnly)
{
    TVekRichEdit edit;
    edit.show();
    QTest::keyClick(&edit, Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(edit.PlainText().isEmpty());
    EXPECT_TRUE(edit.PlainText().at(0).isDigit());
    TVekRichEdit off;
    off.SetInsertDateOK(false);
    off.show();
    QTest::keyClick(&off, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(off.PlainText().isEmpty());
}

} // namespace
