// The HTML display of the record browser: links and pictures reach the
// browser as the page wrote them, nothing else is fetched, and forms are
// real widgets over the text.
#include "browse/explorer/HtmlView.h"

#include "browse/pages/PictureSources.h"

#include "platform/vcl/PictureCodec.h"
#include "support/BoundedRun.h"
#include "support/TestJpeg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

class HtmlViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        View.resize(500, 300);
        View.show();
        View.OnPictureRequest = [this](const QString &source, QByteArray &stream, TImageType &type) {
            Requests << source;
            QImage picture(6, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            EncodePicture(picture, "png", stream);
            type = source.endsWith(QLatin1String(".gif")) ? imtNone : imtPNG;
        };
    }

    // Every link target and picture name of the shown document.
    QStringList DocumentTargets() const
    {
        QStringList targets;
        for (QTextBlock b = View.document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isAnchor())
                    targets << f.anchorHref();
                if (f.isImageFormat())
                    targets << f.toImageFormat().name();
            }
        return targets;
    }

    // The middle of the first text fragment that reads Text.
    QPoint PointOf(const QString &Text) const
    {
        for (QTextBlock b = View.document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().text() == Text) {
                    QTextCursor c(View.document());
                    c.setPosition(it.fragment().position() + 1);
                    return View.cursorRect(c).center();
                }
        ADD_FAILURE() << Text.toStdString();
        return {};
    }

    HtmlView View;
    QStringList Requests;
};

}  // namespace

TEST_F(HtmlViewTest, LinksReachTheBrowserAsWritten)
{
    View.LoadHtml(QStringLiteral("<p><a href=\"cmd:say hi&amp;bye%20|x|\">one</a> <a href='PG=2' target=_blank>two</a> "
                                 "<a href=list.xsl?a=1@b=%zz>three</a> <a href=\"#end\">four</a></p>"));
    for (const QString &target : DocumentTargets())
        EXPECT_TRUE(target.startsWith(QLatin1String("vek-link:"))) << target.toStdString();

    QStringList clicked;
    bool handle = true;
    QObject::connect(&View, &HtmlView::HotSpotClick, [&](const QString &link, const QString &target, bool &handled) {
        clicked << link + QLatin1Char('|') + target;
        handled = handle;
    });
    QSignalSpy covered(&View, &HtmlView::HotSpotCovered);
    for (const char *text : {"one", "two", "three"}) {
        const QPoint at = PointOf(QString::fromLatin1(text));
        QTest::mouseMove(View.viewport(), at);
        QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(clicked, QStringList({QStringLiteral("cmd:say hi&bye%20|x||"), QStringLiteral("PG=2|_blank"),
                                    QStringLiteral("list.xsl?a=1@b=%zz|")}));
    ASSERT_FALSE(covered.isEmpty());
    EXPECT_EQ(covered.last().at(0).toString(), QStringLiteral("list.xsl?a=1@b=%zz"));
}

TEST_F(HtmlViewTest, PicturesAreAskedForByTheirSourceAndNothingElseIsRead)
{
    View.LoadHtml(QStringLiteral(
        "<html><head><link rel=stylesheet href=\"/etc/passwd\"><style>p { background-image: url(/etc/hosts) }</style>"
        "<script>document.write('x')</script></head>"
        "<body background=\"*IMAGELIST:0\"><p><img src=\"*PR:Contents,PersonalRating,1\" alt=\"r\">"
        "<img src='images/my cover&amp;.png'><img src=\"old.gif\"><img src=\"C:\\Pics\\a b.png\"></p></body></html>"));
    View.document()->documentLayout()->documentSize();
    EXPECT_EQ(Requests, QStringList({QStringLiteral("*IMAGELIST:0"), QStringLiteral("*PR:Contents,PersonalRating,1"),
                                     QStringLiteral("images/my cover&.png"), QStringLiteral("old.gif"),
                                     QStringLiteral("C:\\Pics\\a b.png")}));
    int pictures = 0;
    for (const QString &name : DocumentTargets()) {
        EXPECT_TRUE(name.startsWith(QLatin1String("vek-res:"))) << name.toStdString();
        const QImage image = View.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        if (image.size() == QSize(6, 4))
            ++pictures;
    }
    EXPECT_EQ(pictures, 3);  // a kind without a decoder shows nothing
    EXPECT_FALSE(View.toPlainText().contains(QLatin1String("document.write")));
}

// A source the page names several times is asked for and decoded once, for
// that page; a picture over the decoding bounds shows as no picture.
TEST_F(HtmlViewTest, APagesRepeatedSourceIsHadOnce)
{
    // 8,000 scans: 6 s of decoding without the bound on scans.
    const QByteArray slow = WithLastScanRepeated(
        TTestJpeg{.Width = 1024, .Height = 1024, .Progressive = true, .Subsampled = false, .Flat = true}.Bytes(), 8000);
    View.OnPictureRequest = [this, &slow](const QString &source, QByteArray &stream, TImageType &type) {
        Requests << source;
        QImage picture(6, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        if (source == QLatin1String("slow.jpg"))
            stream = slow;
        else
            EncodePicture(picture, "png", stream);
        type = source.endsWith(QLatin1String(".jpg")) ? imtJPEG : imtPNG;
    };
    const QString page = QStringLiteral("<table background=\"a.png\"><tr><td><img src=\"a.png\"><img src=\"slow.jpg\">"
                                        "<img src=\"a.png\"><img src=\"b.png\"><img src=\"slow.jpg\">"
                                        "<img src=\"a.png\"></td></tr></table>");
    View.LoadHtml(page);
    View.grab();
    Requests.sort();
    EXPECT_EQ(Requests, (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("slow.jpg")}));
    QList<QSize> sizes;
    for (const QString &name : DocumentTargets())
        sizes << View.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size();
    EXPECT_EQ(sizes, (QList<QSize>{{6, 4}, {1, 1}, {6, 4}, {6, 4}, {1, 1}, {6, 4}}));

    // The next page asks again: its sources may name other pictures.
    Requests.clear();
    View.LoadHtml(page);
    View.grab();
    EXPECT_EQ(Requests.size(), 3);
}

// What a style sheet names (a background's url(), an @import, a data:
// address) is never read by the text document itself: only the pictures of
// IMG sources and background attributes are had, through the page's
// picture rules; every other resource is an empty picture or style sheet.
TEST_F(HtmlViewTest, StyleSheetResourcesAreNeverReadByTheDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    ASSERT_TRUE(EncodePicture(picture, "png", png));
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString secret = write("secret.txt", png);  // a picture's bytes under another name
    const QString cover = write("cover.png", png);
    const QString css = write("evil.css", "p { color: red }");
    View.OnPictureRequest = [this](const QString &source, QByteArray &stream, TImageType &type) {
        Requests << source;
        ResolvePictureSource(source, stream, type);
    };
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    View.LoadHtml(QStringLiteral("<html><head><style>@import url(\"%1\"); div { background-image: url(%2) }</style>"
                                 "</head><body><div style=\"background-image: url('%3')\">text</div>"
                                 "<p style=\"background-image: url(%4)\">more</p><table background=\"%3\"><tr><td>x"
                                 "</td></tr></table></body></html>")
                      .arg(QUrl::fromLocalFile(css).toString(), secret, cover, data));
    View.grab();  // lays out and paints the backgrounds
    QTextDocument *doc = View.document();
    const QVariant sheet = doc->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(css));
    EXPECT_TRUE(sheet.toString().isEmpty()) << sheet.toString().toStdString();
    for (const QUrl &url : {QUrl(secret), QUrl::fromLocalFile(secret), QUrl(cover), QUrl(data)}) {
        const QVariant r = doc->resource(QTextDocument::ImageResource, url);
        ASSERT_EQ(r.typeId(), QMetaType::QImage) << url.toString().left(60).toStdString();
        EXPECT_EQ(r.value<QImage>().size(), QSize(1, 1)) << url.toString().left(60).toStdString();
    }
    // The background attribute's picture, through the picture rules.
    EXPECT_EQ(Requests, QStringList{cover});
}

// Qt lays a page out in a time that grows with the square of how deep its
// elements nest and doubles with each table in a table (20 tables in each
// other: 12 s, 30: hours; 8,000 nested lists: a minute): a page of such
// nesting, as a template may write, is shown within seconds, its text
// whole, the elements nested deeper than 64 or the tables inside 8 others
// shown as the text they hold.
TEST(HtmlViewPages, DeeplyNestedPagesAreShownInBoundedTime)
{
    auto nested = [](const QString &open, const QString &close, int depth) {
        return QStringLiteral("<html><body>") + open.repeated(depth) + QStringLiteral("deep") +
               close.repeated(depth) + QStringLiteral("<p>after</p></body></html>");
    };
    const struct {
        const char *what;
        QString html;
        int tables;  // tables the document holds
    } cases[] = {
        {"tables in tables", nested(QStringLiteral("<table><tr><td>"), QStringLiteral("</td></tr></table>"), 30), 8},
        {"lists in lists", nested(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"), 20000), 0},
        {"blocks in blocks", nested(QStringLiteral("<div>"), QStringLiteral("</div>"), 100000), 0},
        {"bold in bold", nested(QStringLiteral("<b>"), QStringLiteral("</b>"), 100000), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TBoundedRun run = RunBounded(
            [&] {
                HtmlView view;
                view.resize(500, 300);
                view.LoadHtml(c.html);
                view.document()->size();  // laid out whole
                QImage painted(500, 300, QImage::Format_RGB32);
                view.viewport()->render(&painted);
                const QString text = view.toPlainText();
                int tables = 0;
                for (QTextFrame *f : view.document()->rootFrame()->childFrames())
                    for (QTextFrame *t = f; t; t = t->childFrames().value(0))
                        tables += qobject_cast<QTextTable *>(t) ? 1 : 0;
                return text.contains(QStringLiteral("deep")) && text.contains(QStringLiteral("after")) &&
                               tables == c.tables
                           ? 0
                           : 1;
            },
            10);
        EXPECT_TRUE(run.Finished) << "signal " << run.Signal;
        EXPECT_EQ(run.Code, 0) << "the text whole, the tables as many as shown";
    }
}

TEST_F(HtmlViewTest, FormsAreWidgetsOverTheText)
{
    View.LoadHtml(QStringLiteral(
        "<p>Search</p><form action=\"list.xsl?x=1&amp;y\" target=\"_self\">"
        "<input name=\"title==\" value=\"A&amp;B\" size=10><input type=hidden name=h value=\"1 2\">"
        "<input type=checkbox name=c value=v checked><input type=checkbox name=d>"
        "<input type=radio name=r value=1><input type=radio name=r value=2 checked>"
        "<select name=s><option>One<option value=\"2\" selected>Two</select>"
        "<textarea name=t>\nhi there</textarea><input type=file name=f>"
        "<input type=submit name=btnGo value=Go><button type=reset name=b>Undo</button></form>"));
    QSignalSpy submitted(&View, &HtmlView::FormSubmit);
    const QList<QWidget *> controls = View.FormControls();
    ASSERT_EQ(controls.size(), 9);
    auto *title = qobject_cast<QLineEdit *>(View.FormControl(QStringLiteral("TITLE==")));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("A&B"));
    EXPECT_EQ(qobject_cast<QPlainTextEdit *>(View.FormControl(QStringLiteral("t")))->toPlainText(),
              QStringLiteral("hi there"));
    EXPECT_EQ(qobject_cast<QComboBox *>(View.FormControl(QStringLiteral("s")))->currentText(), QStringLiteral("Two"));

    // Each widget stands on its own place in the text.
    QApplication::processEvents();
    for (QWidget *w : controls) {
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->parentWidget(), View.viewport());
        for (QWidget *other : controls) {
            if (other != w) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << w->metaObject()->className() << " " << other->metaObject()->className() << " "
                    << w->x() << "," << w->y() << " " << w->width() << "x" << w->height() << " / " << other->x()
                    << "," << other->y() << " " << other->width() << "x" << other->height();
            }
        }
    }
    EXPECT_GT(title->y(), View.cursorRect(QTextCursor(View.document())).bottom() - 1);  // below "Search"

    // The checked radio button of a name is the only one.
    auto radios = View.viewport()->findChildren<QRadioButton *>();
    ASSERT_EQ(radios.size(), 2);
    radios[0]->click();
    EXPECT_FALSE(radios[1]->isChecked());

    title->setText(QStringLiteral("Alien"));
    qobject_cast<QPushButton *>(controls.at(7))->click();
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted[0][0].toString(), QStringLiteral("list.xsl?x=1&y"));
    EXPECT_EQ(submitted[0][1].toString(), QStringLiteral("_self"));
    EXPECT_EQ(submitted[0][2].toStringList(),
              QStringList({QStringLiteral("title===Alien"), QStringLiteral("h=1 2"), QStringLiteral("c=v"),
                           QStringLiteral("r=1"), QStringLiteral("s=2"), QStringLiteral("t=hi there"),
                           QStringLiteral("f="), QStringLiteral("btnGo=Go")}));
    // Enter in a text field submits without a button; reset restores.
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_EQ(submitted.size(), 2);
    EXPECT_FALSE(submitted[1][2].toStringList().contains(QStringLiteral("btnGo=Go")));
    qobject_cast<QPushButton *>(controls.at(8))->click();
    EXPECT_EQ(title->text(), QStringLiteral("A&B"));
    EXPECT_TRUE(radios[1]->isChecked());
    EXPECT_EQ(submitted.size(), 2);

    // A submission that shows the next page replaces the button it came from.
    QObject::connect(&View, &HtmlView::FormSubmit, [this] { View.LoadHtml(QStringLiteral("<p>next</p>")); });
    qobject_cast<QPushButton *>(controls.at(7))->click();
    QApplication::processEvents();
    EXPECT_EQ(View.toPlainText(), QStringLiteral("next"));
    EXPECT_TRUE(View.FormControls().isEmpty());
}

TEST_F(HtmlViewTest, FormStateIsKeptAndControlsFollowTheText)
{
    QString page = QStringLiteral("<form action=go><input name=a><input type=checkbox name=b>"
                                  "<select name=c><option>x<option>y</select></form>");
    for (int i = 0; i < 60; ++i)
        page += QStringLiteral("<p>line %1</p>").arg(i);
    page += QStringLiteral("<form action=go2><input name=FOCUS value=last></form>");
    View.LoadHtml(page);
    qobject_cast<QLineEdit *>(View.FormControl(QStringLiteral("a")))->setText(QStringLiteral("typed"));
    qobject_cast<QCheckBox *>(View.FormControl(QStringLiteral("b")))->setChecked(true);
    qobject_cast<QComboBox *>(View.FormControl(QStringLiteral("c")))->setCurrentIndex(1);
    const QStringList state = View.FormData();
    EXPECT_EQ(state, QStringList({QStringLiteral("typed"), QStringLiteral("1"), QStringLiteral("1"),
                                  QStringLiteral("last")}));

    View.LoadHtml(page);
    EXPECT_EQ(View.FormData(), QStringList({QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("last")}));
    View.SetFormData(state);
    EXPECT_EQ(View.FormData(), state);

    QWidget *last = View.FormControl(QStringLiteral("focus"));
    QApplication::processEvents();
    const int before = last->y();
    View.verticalScrollBar()->setValue(200);
    QApplication::processEvents();
    EXPECT_EQ(last->y(), before - 200);
}
