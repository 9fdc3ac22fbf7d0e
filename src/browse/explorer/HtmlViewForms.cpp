// The forms of a page in the HTML display: each control is a widget over
// the text, placed where the text keeps a picture of its size free.
#include "browse/explorer/HtmlView.h"

#include "browse/pages/HTMLParser.h"
#include "browse/pages/HtmlTextEdits.h"
#include "core/VekCommonText.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

QString Attribute(const TTagNode &Node, const QString &Name) { return DecodeCharRefs(Node.ParamValue(Name)); }

int NumberAttribute(const TTagNode &Node, const QString &Name, int Default)
{
    bool ok = false;
    const int n = Trim(Node.ParamValue(Name)).toInt(&ok);
    return ok && n > 0 ? std::min(n, 500) : Default;
}

// The text an element holds, as shown.
QString ContentText(const TTagNode &Node) { return DecodeCharRefs(Trim(Node.GetPCData())); }

}  // namespace

void HtmlView::AddFormControl(TTagNode &Node, int Form)
{
    TControl c;
    c.Form = Form;
    c.Name = Attribute(Node, QStringLiteral("name"));
    c.Value = Attribute(Node, QStringLiteral("value"));
    const QString tag = AsciiLowerCase(Node.Caption());
    const QFontMetrics metrics(document()->defaultFont());
    QWidget *widget = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *line = nullptr;

    if (tag == QLatin1String("input")) {
        const QString type = AsciiLowerCase(Trim(Node.ParamValue(QStringLiteral("type"))));
        if (type == QLatin1String("hidden") || type == QLatin1String("file")) {
            c.Kind = ckHidden;
            if (type == QLatin1String("file"))
                c.Value.clear();  // nothing is ever uploaded
        } else if (type == QLatin1String("checkbox") || type == QLatin1String("radio")) {
            QAbstractButton *box = nullptr;
            if (type == QLatin1String("checkbox")) {
                c.Kind = ckCheckBox;
                box = new QCheckBox(viewport());
            } else {
                c.Kind = ckRadio;
                box = new QRadioButton(viewport());
                // Radio buttons of one name in one form choose one.
                QButtonGroup *group = nullptr;
                for (QButtonGroup *g : FRadioGroups)
                    if (g->property("form").toInt() == Form &&
                        g->property("name").toString().compare(c.Name, Qt::CaseInsensitive) == 0)
                        group = g;
                if (!group) {
                    group = new QButtonGroup(this);
                    group->setProperty("form", Form);
                    group->setProperty("name", c.Name);
                    FRadioGroups.append(group);
                }
                group->addButton(box);
            }
            box->setChecked(HasAttribute(Node, QStringLiteral("checked")));
            widget = box;
        } else if (type == QLatin1String("submit") || type == QLatin1String("image") ||
                   type == QLatin1String("reset") || type == QLatin1String("button")) {
            c.Kind = type == QLatin1String("reset") ? ckReset : type == QLatin1String("button") ? ckButton : ckSubmit;
            QString caption = c.Value;
            if (caption.isEmpty() && type == QLatin1String("image"))
                caption = Attribute(Node, QStringLiteral("alt"));
            if (caption.isEmpty())
                caption = c.Kind == ckReset ? QStringLiteral("Reset") : QStringLiteral("Submit");
            button = new QPushButton(caption, viewport());
            widget = button;
        } else {
            c.Kind = type == QLatin1String("password") ? ckPassword : ckText;
            line = new QLineEdit(c.Value, viewport());
            if (c.Kind == ckPassword)
                line->setEchoMode(QLineEdit::Password);
            const int max = NumberAttribute(Node, QStringLiteral("maxlength"), 0);
            if (max > 0)
                line->setMaxLength(max);
            line->setReadOnly(HasAttribute(Node, QStringLiteral("readonly")));
            const int size = NumberAttribute(Node, QStringLiteral("size"), 20);
            line->setFixedWidth(metrics.averageCharWidth() * size + 12);
            widget = line;
        }
    } else if (tag == QLatin1String("select")) {
        c.Kind = ckSelect;
        auto *list = new QComboBox(viewport());
        TTagNodeList options;
        Node.GetTags(QStringLiteral("option"), &options);
        int selected = 0;
        for (int i = 0; i < options.Count(); ++i) {
            const TTagNode *option = options[i];
            const QString text = ContentText(*option);
            list->addItem(text);
            c.Options << (HasAttribute(*option, QStringLiteral("value")) ? Attribute(*option, QStringLiteral("value"))
                                                                         : text);
            if (HasAttribute(*option, QStringLiteral("selected")))
                selected = i;
        }
        list->setCurrentIndex(options.Count() > 0 ? selected : -1);
        widget = list;
    } else if (tag == QLatin1String("textarea")) {
        c.Kind = ckTextArea;
        QString text = DecodeCharRefs(Node.GetPCData());
        if (text.startsWith(QLatin1Char('\n')))
            text.remove(0, 1);
        auto *area = new QPlainTextEdit(text, viewport());
        area->setReadOnly(HasAttribute(Node, QStringLiteral("readonly")));
        area->setFixedSize(metrics.averageCharWidth() * NumberAttribute(Node, QStringLiteral("cols"), 20) + 16,
                           metrics.lineSpacing() * NumberAttribute(Node, QStringLiteral("rows"), 2) + 12);
        widget = area;
    } else {  // button
        const QString type = AsciiLowerCase(Trim(Node.ParamValue(QStringLiteral("type"))));
        c.Kind = type == QLatin1String("reset") ? ckReset : type == QLatin1String("button") ? ckButton : ckSubmit;
        QString caption = ContentText(Node);
        if (caption.isEmpty())
            caption = c.Value;
        button = new QPushButton(caption, viewport());
        widget = button;
    }

    const int index = int(FControls.size());
    c.Token = QStringLiteral("vek-form:%1-%2").arg(FGeneration).arg(index);
    if (widget) {
        widget->hide();
        widget->setEnabled(!HasAttribute(Node, QStringLiteral("disabled")));
        widget->setProperty("htmlName", c.Name);
        c.Size = widget->sizeHint().expandedTo(widget->minimumSize());
        if (widget->minimumWidth() == widget->maximumWidth())
            c.Size.setWidth(widget->minimumWidth());
        if (widget->minimumHeight() == widget->maximumHeight())
            c.Size.setHeight(widget->minimumHeight());
        c.Widget = widget;
    }
    if (button && c.Kind != ckButton)
        connect(button, &QPushButton::clicked, this, [this, index] {
            const TControl &control = FControls.at(index);
            if (control.Kind == ckReset)
                ResetForm(control.Form);
            else
                Submit(control.Form, index);
        });
    if (line)
        connect(line, &QLineEdit::returnPressed, this, [this, index] { Submit(FControls.at(index).Form, -1); });
    c.Initial = ControlState(c);
    FControls.append(c);
}

void HtmlView::ClearForms()
{
    // A page is often replaced from the click of one of its own buttons:
    // the widgets go once that signal is over, and say nothing more.
    for (TControl &c : FControls) {
        if (c.Widget) {
            c.Widget->disconnect(this);
            c.Widget->hide();
            c.Widget->deleteLater();
        }
    }
    FControls.clear();
    FForms.clear();
    for (QButtonGroup *group : FRadioGroups)
        group->deleteLater();
    FRadioGroups.clear();
}

// Where each control's place is in the document.
void HtmlView::FindPlaceholders()
{
    QHash<QString, int> positions;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat())
                positions.insert(f.charFormat().toImageFormat().name(), f.position());
        }
    for (TControl &c : FControls)
        c.Position = positions.value(c.Token, -1);
}

void HtmlView::PlaceFormControls()
{
    document()->documentLayout()->documentSize();  // lays the document out
    for (TControl &c : FControls) {
        if (!c.Widget)
            continue;
        if (c.Position < 0) {
            c.Widget->hide();
            continue;
        }
        QTextCursor cursor(document());
        cursor.setPosition(c.Position);
        const QRect line = cursorRect(cursor);
        // The control's place (a picture) stands on the base line of its
        // text line; the control in the middle of it.
        const QSize room = c.Size + kControlPadding;
        int top = line.top();
        const QTextBlock block = document()->findBlock(c.Position);
        if (const QTextLayout *layout = block.layout()) {
            const QTextLine textLine = layout->lineForTextPosition(c.Position - block.position());
            if (textLine.isValid())
                top += qRound(textLine.ascent()) - room.height();
        }
        c.Widget->setGeometry(line.left() + kControlPadding.width() / 2, top + kControlPadding.height() / 2,
                              c.Size.width(), c.Size.height());
        c.Widget->show();
    }
}

// ---------------------------------------------------------------- state

QString HtmlView::ControlState(const TControl &Control) const
{
    switch (Control.Kind) {
    case ckText:
    case ckPassword:
        return static_cast<QLineEdit *>(Control.Widget.data())->text();
    case ckTextArea:
        return static_cast<QPlainTextEdit *>(Control.Widget.data())->toPlainText();
    case ckCheckBox:
    case ckRadio:
        return static_cast<QAbstractButton *>(Control.Widget.data())->isChecked() ? QStringLiteral("1")
                                                                                  : QStringLiteral("0");
    case ckSelect:
        return QString::number(static_cast<QComboBox *>(Control.Widget.data())->currentIndex());
    default:
        return QString();
    }
}

void HtmlView::SetControlState(TControl &Control, const QString &State)
{
    switch (Control.Kind) {
    case ckText:
    case ckPassword:
        static_cast<QLineEdit *>(Control.Widget.data())->setText(State);
        break;
    case ckTextArea:
        static_cast<QPlainTextEdit *>(Control.Widget.data())->setPlainText(State);
        break;
    case ckCheckBox:
    case ckRadio:
        static_cast<QAbstractButton *>(Control.Widget.data())->setChecked(State == QLatin1String("1"));
        break;
    case ckSelect: {
        auto *list = static_cast<QComboBox *>(Control.Widget.data());
        bool ok = false;
        const int i = State.toInt(&ok);
        if (ok && i >= -1 && i < list->count())
            list->setCurrentIndex(i);
        break;
    }
    default:
        break;
    }
}

bool HtmlView::HasState(const TControl &Control)
{
    if (!Control.Widget)
        return false;
    switch (Control.Kind) {
    case ckText:
    case ckPassword:
    case ckCheckBox:
    case ckRadio:
    case ckSelect:
    case ckTextArea:
        return true;
    default:
        return false;
    }
}

QStringList HtmlView::FormData() const
{
    QStringList data;
    for (const TControl &c : FControls)
        if (HasState(c))
            data << ControlState(c);
    return data;
}

void HtmlView::SetFormData(const QStringList &Data)
{
    int i = 0;
    for (TControl &c : FControls) {
        if (!HasState(c))
            continue;
        if (i >= Data.size())
            break;
        SetControlState(c, Data.at(i++));
    }
}

QWidget *HtmlView::FormControl(const QString &Name) const
{
    for (const TControl &c : FControls)
        if (c.Widget && c.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return c.Widget;
    return nullptr;
}

QList<QWidget *> HtmlView::FormControls() const
{
    QList<QWidget *> widgets;
    for (const TControl &c : FControls)
        if (c.Widget)
            widgets << c.Widget.data();
    return widgets;
}

void HtmlView::ResetForm(int Form)
{
    for (TControl &c : FControls)
        if (c.Form == Form && c.Widget)
            SetControlState(c, c.Initial);
}

void HtmlView::Submit(int Form, int Button)
{
    if (Form < 0 || Form >= FForms.size())
        return;
    QStringList fields;
    for (int i = 0; i < FControls.size(); ++i) {
        const TControl &c = FControls.at(i);
        if (c.Form != Form || c.Name.isEmpty())
            continue;
        switch (c.Kind) {
        case ckText:
        case ckPassword:
        case ckTextArea:
            fields << c.Name + QLatin1Char('=') + ControlState(c);
            break;
        case ckHidden:
            fields << c.Name + QLatin1Char('=') + c.Value;
            break;
        case ckCheckBox:
        case ckRadio:
            if (ControlState(c) == QLatin1String("1"))
                fields << c.Name + QLatin1Char('=') + (c.Value.isEmpty() ? QStringLiteral("on") : c.Value);
            break;
        case ckSelect: {
            const int chosen = static_cast<QComboBox *>(c.Widget.data())->currentIndex();
            if (chosen >= 0 && chosen < c.Options.size())
                fields << c.Name + QLatin1Char('=') + c.Options.at(chosen);
            break;
        }
        case ckSubmit:
            if (i == Button)
                fields << c.Name + QLatin1Char('=') + c.Value;
            break;
        default:
            break;
        }
    }
    emit FormSubmit(FForms.at(Form).Action, FForms.at(Form).Target, fields);
}
