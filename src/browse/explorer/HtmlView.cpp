#include "browse/explorer/HtmlView.h"

#include "browse/pages/HTMLParser.h"
#include "browse/pages/HtmlTextEdits.h"
#include "browse/pages/PictureSources.h"
#include "core/VekCommonText.h"
#include "platform/vcl/PictureCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <utility>

namespace {

const QString kLinkScheme = QStringLiteral("vek-link:");
const QString kResourceScheme = QStringLiteral("vek-res:");

// Elements the display leaves out with everything they hold: nothing runs
// or is fetched.
const QSet<QString> &DroppedElements()
{
    static const QSet<QString> s{QStringLiteral("script"), QStringLiteral("link"),    QStringLiteral("base"),
                                 QStringLiteral("object"), QStringLiteral("embed"),   QStringLiteral("applet"),
                                 QStringLiteral("iframe"), QStringLiteral("frame"),   QStringLiteral("frameset"),
                                 QStringLiteral("param"),  QStringLiteral("noscript")};
    return s;
}

// How deep a page's elements may nest, and its tables in each other, to be
// shown as elements (see BuildDocument).
constexpr int kMaxNesting = 64;
constexpr int kMaxTableNesting = 8;

const QSet<QString> &FormControlElements()
{
    static const QSet<QString> s{QStringLiteral("input"), QStringLiteral("select"), QStringLiteral("textarea"),
                                 QStringLiteral("button")};
    return s;
}

}  // namespace

HtmlView::HtmlView(QWidget *Parent) : QTextBrowser(Parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setMouseTracking(true);
    FPlaceTimer.setSingleShot(true);
    FPlaceTimer.setInterval(0);
    connect(&FPlaceTimer, &QTimer::timeout, this, &HtmlView::PlaceFormControls);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::OnAnchorClicked);
    connect(this, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, &HtmlView::OnHighlighted);
    auto later = [this] { FPlaceTimer.start(); };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, later);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, later);
    ApplyDocumentSettings();
    ApplyMargins();
}

HtmlView::~HtmlView() = default;

// ---------------------------------------------------------------- the page

QString HtmlView::LinkToken(const QString &Href, const QString &Target)
{
    const QString token = kLinkScheme + QString::number(FGeneration) + QLatin1Char('-') +
                          QString::number(FLinks.size());
    FLinks.insert(token, {Href, Target});
    return token;
}

QString HtmlView::ResourceToken(const QString &Source)
{
    const QString token = kResourceScheme + QString::number(FGeneration) + QLatin1Char('-') +
                          QString::number(FResources.size());
    FResources.insert(token, Source);
    return token;
}

void HtmlView::ReadElement(TTagNode &Node)
{
    const QString tag = AsciiLowerCase(Node.Caption());
    if ((tag == QLatin1String("a") || tag == QLatin1String("area")) && HasAttribute(Node, QStringLiteral("href")))
        SetAttributeLine(Node, QStringLiteral("href"),
                 LinkToken(DecodeCharRefs(Node.ParamValue(QStringLiteral("href"))),
                           DecodeCharRefs(Node.ParamValue(QStringLiteral("target")))));
    if (tag == QLatin1String("img") && HasAttribute(Node, QStringLiteral("src")))
        SetAttributeLine(Node, QStringLiteral("src"), ResourceToken(DecodeCharRefs(Node.ParamValue(QStringLiteral("src")))));
    if (HasAttribute(Node, QStringLiteral("background")))
        SetAttributeLine(Node, QStringLiteral("background"),
                 ResourceToken(DecodeCharRefs(Node.ParamValue(QStringLiteral("background")))));
}

QString HtmlView::BuildDocument(const QString &Html)
{
    THTMLParser parser;
    parser.Parse(Html);
    // Depth first without recursion: each element is entered (its start
    // tag) and left (its end tag); the form an element stands in travels
    // with it.
    // Qt lays a page out in a time that grows with the square of how deep
    // its elements nest, and doubles with each table inside a table: an
    // element nested deeper than kMaxNesting, or a table inside
    // kMaxTableNesting others, is shown as the text it holds.
    struct TStep {
        TTagNode *Node;
        bool Leaving;
        int Form;
        int Depth;   // elements written around it
        int Tables;  // tables among them
        bool Flat;   // inside an element shown as its text
    };
    QList<TStep> work;
    auto pushChildren = [&work](TTagNode *node, int form, int depth, int tables, bool flat) {
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            if (TTagNode *c = node->GetChild(i))
                work.append({c, false, form, depth, tables, flat});
    };
    pushChildren(parser.Tree(), -1, 0, 0, false);
    QString out;
    while (!work.isEmpty()) {
        const TStep step = work.takeLast();
        TTagNode *n = step.Node;
        if (step.Leaving) {
            out += QLatin1String("</") + n->Caption() + QLatin1Char('>');
            continue;
        }
        switch (n->NodeType()) {
        case ntPCData:
            out += n->Text();
            continue;
        case ntCData:
            out += HtmlEscape(n->Text());
            continue;
        case ntElement:
            break;
        default:  // comments and declarations
            continue;
        }
        const QString tag = AsciiLowerCase(n->Caption());
        if (DroppedElements().contains(tag) || tag.isEmpty() || !tag.at(0).isLetter())
            continue;
        const bool table = tag == QLatin1String("table");
        if (step.Flat || step.Depth >= kMaxNesting || (table && step.Tables >= kMaxTableNesting)) {
            pushChildren(n, step.Form, step.Depth, step.Tables, true);
            continue;
        }
        if (FormControlElements().contains(tag)) {
            AddFormControl(*n, step.Form);
            const TControl &control = FControls.last();
            if (control.Kind != ckHidden)
                out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                           .arg(control.Token)
                           .arg(control.Size.width() + kControlPadding.width())
                           .arg(control.Size.height() + kControlPadding.height());
            continue;
        }
        int form = step.Form;
        if (tag == QLatin1String("form")) {
            form = int(FForms.size());
            FForms.append({DecodeCharRefs(n->ParamValue(QStringLiteral("action"))),
                           DecodeCharRefs(n->ParamValue(QStringLiteral("target")))});
            // A form is a block of its own, as in a web browser.
            n->SetCaption(QStringLiteral("div"));
        }
        ReadElement(*n);
        out += HtmlStartTag(n->Caption(), n->Params(), false);
        if (!n->IsEmptyElement())
            work.append({n, true, form, step.Depth, step.Tables, false});
        pushChildren(n, form, step.Depth + 1, step.Tables + (table ? 1 : 0), false);
    }
    return out;
}

void HtmlView::LoadHtml(const QString &Html)
{
    ClearForms();
    FLinks.clear();
    FResources.clear();
    FPictures.clear();
    FHoverLink.clear();
    setExtraSelections({});
    ++FGeneration;
    FHtml = Html;
    const QString document = BuildDocument(Html);
    ApplyDocumentSettings();
    setHtml(document);
    ApplyMargins();
    FindPlaceholders();
    PlaceFormControls();
}

void HtmlView::ClearPage()
{
    ClearForms();
    FLinks.clear();
    FResources.clear();
    FPictures.clear();
    FHtml.clear();
    FHoverLink.clear();
    ++FGeneration;
    clear();
}

int HtmlView::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

// ---------------------------------------------------------------- resources

// What shows for a picture that cannot be had: an empty one, kept by the
// document so that it is not asked for again at every layout.
QImage HtmlView::NoPicture()
{
    QImage picture(1, 1, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    return picture;
}

QVariant HtmlView::loadResource(int Type, const QUrl &Name)
{
    // Every resource of the page is answered here, never left to the text
    // document, which would read any local file a style sheet names (an
    // url() of a background, an @import, a data: address) by itself: the
    // pictures of IMG sources and background attributes go through the
    // page's picture rules (OnPictureRequest), anything else is refused (an
    // empty picture or style sheet).
    if (Type != QTextDocument::ImageResource)
        return Type == QTextDocument::StyleSheetResource ? QVariant(QString()) : QVariant(QByteArray());
    const QString token = Name.toString();
    for (const TControl &control : FControls) {
        if (control.Token == token) {
            QImage space(control.Size + kControlPadding, QImage::Format_ARGB32);
            space.fill(Qt::transparent);
            return space;
        }
    }
    const auto it = FResources.constFind(token);
    if (it == FResources.constEnd())
        return NoPicture();
    // A source the page names again is read and decoded once.
    const auto known = FPictures.constFind(it.value());
    if (known != FPictures.constEnd())
        return known.value();
    QByteArray stream;
    TImageType type = imtNone;
    try {
        if (OnPictureRequest)
            OnPictureRequest(it.value(), stream, type);
    } catch (...) {
        stream.clear();
    }
    const char *format = PictureFormatOf(type);
    QImage picture;
    if (!format || stream.isEmpty() || !DecodePicture(stream, format, picture))
        picture = NoPicture();
    FPictures.insert(it.value(), picture);
    return picture;
}

// ---------------------------------------------------------------- links

void HtmlView::OnAnchorClicked(const QUrl &Url)
{
    const auto it = FLinks.constFind(Url.toString());
    if (it == FLinks.constEnd())
        return;
    const TLink link = it.value();
    bool handled = false;
    emit HotSpotClick(link.Href, link.Target, handled);
    if (!handled && link.Href.startsWith(QLatin1Char('#')))
        scrollToAnchor(link.Href.mid(1));
}

void HtmlView::OnHighlighted(const QUrl &Url)
{
    const auto it = FLinks.constFind(Url.toString());
    emit HotSpotCovered(it == FLinks.constEnd() ? QString() : it.value().Href);
}

void HtmlView::mouseMoveEvent(QMouseEvent *Event)
{
    QTextBrowser::mouseMoveEvent(Event);
    ShowHover(Event->position().toPoint());
}

void HtmlView::leaveEvent(QEvent *Event)
{
    QTextBrowser::leaveEvent(Event);
    ShowHover(QPoint(-1, -1));
}

// The link under the mouse in the hover colour.
void HtmlView::ShowHover(const QPoint &Pos)
{
    const QString href = Pos.x() < 0 ? QString() : anchorAt(Pos);
    if (href == FHoverLink)
        return;
    FHoverLink = href;
    QList<ExtraSelection> selections;
    if (!href.isEmpty()) {
        const int at = cursorForPosition(Pos).position();
        const QTextBlock block = document()->findBlock(at);
        int start = -1, end = -1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().anchorHref() != href) {
                if (start >= 0 && f.position() > at)
                    break;
                start = -1;
                continue;
            }
            if (start < 0)
                start = f.position();
            end = f.position() + f.length();
        }
        if (start >= 0) {
            ExtraSelection hover;
            hover.cursor = QTextCursor(document());
            hover.cursor.setPosition(start);
            hover.cursor.setPosition(end, QTextCursor::KeepAnchor);
            hover.format.setForeground(FSettings.LinkHover);
            selections.append(hover);
        }
    }
    setExtraSelections(selections);
}

// ---------------------------------------------------------------- settings

void HtmlView::SetSettings(const THtmlViewSettings &Settings)
{
    FSettings = Settings;
    if (FHtml.isEmpty()) {
        ApplyDocumentSettings();
        ApplyMargins();
        return;
    }
    const QStringList state = FormData();
    const int scroll = verticalScrollBar()->value();
    LoadHtml(FHtml);
    SetFormData(state);
    verticalScrollBar()->setValue(scroll);
}

void HtmlView::ApplyDocumentSettings()
{
    QFont font = QApplication::font();
    if (!FSettings.FontName.isEmpty())
        font.setFamily(FSettings.FontName);
    if (FSettings.FontSize > 0)
        font.setPointSize(FSettings.FontSize);
    document()->setDefaultFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Base, FSettings.Background);
    p.setColor(QPalette::Text, FSettings.Text);
    p.setColor(QPalette::Link, FSettings.Link);
    setPalette(p);
    document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; } pre, code, tt, kbd, samp { font-family: \"%2\"; }")
                                         .arg(FSettings.Link.name(), FSettings.FontNamePre));
}

void HtmlView::ApplyMargins()
{
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setLeftMargin(FSettings.MarginX);
    root.setRightMargin(FSettings.MarginX);
    root.setTopMargin(FSettings.MarginY);
    root.setBottomMargin(FSettings.MarginY);
    document()->rootFrame()->setFrameFormat(root);
}

void HtmlView::resizeEvent(QResizeEvent *Event)
{
    QTextBrowser::resizeEvent(Event);
    FPlaceTimer.start();
}
