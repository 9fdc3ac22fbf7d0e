// The HTML display of the record browser, over QTextBrowser.
//
// A page's HTML is read with the browsing library's HTML parser, and what
// the display gets is made from that tree:
// - every link target and picture source is replaced by a token of the
//   display's own ("vek-link:..." / "vek-res:..."); the raw texts stay in
//   tables beside the page and are never read as URLs. A click on a link
//   hands on the link's text as the page wrote it (character references
//   decoded); a picture is asked of OnPictureRequest with its source as
//   written, once for each source however often the page names it (the
//   picture is kept until the next page). Anything the document asks for
//   that is not one of the page's tokens (a style sheet, a CSS address)
//   gets nothing: the display never reads a file or the network by itself;
// - the controls of the page's forms (input, select, textarea, button)
//   become real widgets laid over the text, each in a place the text keeps
//   free for it; submitting a form hands on its action and its fields;
// - there is no script engine; scripts, frames, objects and linked style
//   sheets are dropped.
#pragma once

#include "core/ImageType.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>

class QButtonGroup;
class TTagNode;

// The display settings of a page: fonts, colours, margins.
struct THtmlViewSettings {
    QString FontName;                      // empty: the application's font
    int FontSize = 0;                      // points; 0: the application's size
    QString FontNamePre = QStringLiteral("Courier New");
    QColor Background = Qt::white;
    QColor Text = Qt::black;
    QColor Link = Qt::blue;
    QColor LinkHover = QColor(0, 0, 128);  // navy
    int MarginX = 3;
    int MarginY = 3;
};

class HtmlView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit HtmlView(QWidget *Parent = nullptr);
    ~HtmlView() override;

    // Shows the page. Its form controls start with the values the page
    // gives them.
    void LoadHtml(const QString &Html);
    // Shows nothing.
    void ClearPage();
    // The HTML of the page shown (as given to LoadHtml).
    const QString &Html() const { return FHtml; }
    // A number of the page shown; each LoadHtml and ClearPage gives a new one.
    int PageNumber() const { return FGeneration; }

    // Fills Stream with the picture of a page's source as written and sets
    // its kind; a stream left empty (or a kind without a decoder, or bytes
    // that do not decode within the picture bounds) shows no picture.
    // Asked once a page for each source. Failures are the handler's to catch.
    std::function<void(const QString &Source, QByteArray &Stream, TImageType &Type)> OnPictureRequest;

    // Display settings; a shown page is laid out again with them.
    const THtmlViewSettings &Settings() const { return FSettings; }
    void SetSettings(const THtmlViewSettings &Settings);

    // The selection's length in characters.
    int SelLength() const;

    // ---- forms

    // The state of the page's form controls, one entry per control in page
    // order (hidden fields have none): texts as typed, "1"/"0" for check
    // boxes and radio buttons, the chosen entry's position for lists.
    QStringList FormData() const;
    // Puts back a state FormData gave for the same page; entries that do
    // not fit their control are skipped.
    void SetFormData(const QStringList &Data);
    // The first form control of that name (HTML name, case ignored); null
    // when none.
    QWidget *FormControl(const QString &Name) const;
    // Every form control widget in page order.
    QList<QWidget *> FormControls() const;
    // Places the controls over the text again (done by itself after
    // scrolling, resizing and layout changes).
    void PlaceFormControls();

signals:
    // A link was clicked. Link is the page's text, Target its target
    // attribute. When no handler sets Handled, a link that starts with "#"
    // scrolls to that anchor and any other does nothing.
    void HotSpotClick(const QString &Link, const QString &Target, bool &Handled);
    // The mouse came over a link (its text) or left it (empty).
    void HotSpotCovered(const QString &Link);
    // A form was submitted: its action and target as the page wrote them
    // and its fields as "name=value" lines in page order (the clicked
    // button's own among them).
    void FormSubmit(const QString &Action, const QString &Target, const QStringList &Fields);

protected:
    QVariant loadResource(int Type, const QUrl &Name) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    struct TLink {
        QString Href;
        QString Target;
    };
    struct TForm {
        QString Action;
        QString Target;
    };
    enum TControlKind { ckText, ckPassword, ckHidden, ckCheckBox, ckRadio, ckSubmit, ckReset, ckButton, ckSelect,
                        ckTextArea };
    struct TControl {
        TControlKind Kind = ckText;
        int Form = -1;
        QString Name;
        QString Value;          // the value attribute (the option values of a list)
        QStringList Options;    // values of a list's entries
        QString Initial;        // the state the page gives (FormData's form)
        QString Token;          // the placeholder picture's name
        QSize Size;
        int Position = -1;      // the placeholder's position in the document
        QPointer<QWidget> Widget;
    };

    // The room around a form control in the text.
    static constexpr QSize kControlPadding{4, 2};

    static QImage NoPicture();
    QString BuildDocument(const QString &Html);
    void ReadElement(TTagNode &Node);
    QString LinkToken(const QString &Href, const QString &Target);
    QString ResourceToken(const QString &Source);
    void ApplyDocumentSettings();
    void ApplyMargins();
    void OnAnchorClicked(const QUrl &Url);
    void OnHighlighted(const QUrl &Url);
    void ShowHover(const QPoint &Pos);

    // Forms (HtmlViewForms.cpp).
    void AddFormControl(TTagNode &Node, int Form);
    void ClearForms();
    void FindPlaceholders();
    // Controls whose state the user changes (FormData).
    static bool HasState(const TControl &Control);
    QString ControlState(const TControl &Control) const;
    void SetControlState(TControl &Control, const QString &State);
    void Submit(int Form, int Button);
    void ResetForm(int Form);

    QString FHtml;
    THtmlViewSettings FSettings;
    int FGeneration = 0;
    QHash<QString, TLink> FLinks;
    QHash<QString, QString> FResources;
    QHash<QString, QImage> FPictures;  // the page's pictures by source
    QList<TForm> FForms;
    QList<TControl> FControls;
    QList<QButtonGroup *> FRadioGroups;
    QTimer FPlaceTimer;
    QString FHoverLink;
};
