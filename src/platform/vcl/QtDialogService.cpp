#include "platform/vcl/QtDialogService.h"

#include "platform/vcl/HelpWindow.h"
#include "platform/vcl/MessageBoxFlags.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

QString DisplayLineBreaks(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QStringList QtNameFilters(const QString &platformFilter)
{
    QStringList result;
    const QStringList parts = platformFilter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        result << parts[i] + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

namespace {

QMessageBox::StandardButton StandardButtonOf(int id)
{
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon MessageIconOf(int flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QStyle::StandardPixmap PixmapOf(TDialogIcon icon)
{
    switch (icon) {
    case TDialogIcon::Error: return QStyle::SP_MessageBoxCritical;
    case TDialogIcon::Question: return QStyle::SP_MessageBoxQuestion;
    case TDialogIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case TDialogIcon::Information: break;
    }
    return QStyle::SP_MessageBoxInformation;
}

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Applies the capitalisation key filter to typed characters.
class KeyFilterObject : public QObject
{
public:
    KeyFilterObject(QLineEdit *edit, TKeyFilter filter) : QObject(edit), FEdit(edit), FFilter(std::move(filter)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FEdit && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString typed = key->text();
            if (typed.size() == 1 && typed[0].isPrint() && key->modifiers().testFlag(Qt::ControlModifier) == false) {
                try {
                    const QChar replaced = FFilter(typed[0], FEdit->text(), FEdit->cursorPosition());
                    if (replaced != typed[0]) {
                        FEdit->insert(QString(replaced));
                        return true;
                    }
                } catch (...) {
                    // a failing filter leaves the key as typed
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *FEdit;
    TKeyFilter FFilter;
};

} // namespace

std::unique_ptr<QMessageBox> CreateMessageBox(const TMessageBoxRequest &request)
{
    QWidget *owner = request.Owner ? request.Owner->window() : QApplication::activeWindow();
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(request.Caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(DisplayLineBreaks(request.Text));
    box->setIcon(MessageIconOf(request.Flags));
    for (int id : MessageBoxButtonIds(request.Flags))
        box->addButton(StandardButtonOf(id));
    box->setDefaultButton(StandardButtonOf(MessageBoxDefaultId(request.Flags)));
    return box;
}

int QtDialogService::MessageBox(const TMessageBoxRequest &request)
{
    std::unique_ptr<QMessageBox> box = CreateMessageBox(request);
    const QPointer<QWidget> owner = box->parentWidget();
    PrepareModalDialog(*box);
    box->exec();
    const QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
    box.reset();
    ReturnFocusTo(owner);
    const std::vector<int> ids = MessageBoxButtonIds(request.Flags);
    for (int id : ids)
        if (StandardButtonOf(id) == pressed)
            return id;
    return ids.size() == 1 ? ids.front() : IDCANCEL;
}

std::unique_ptr<QDialog> CreateTaskDialog(const TTaskDialogRequest &request, int &pressed)
{
    auto dialog = std::make_unique<QDialog>(QApplication::activeWindow());
    QDialog *d = dialog.get();
    d->setWindowTitle(request.Title);
    auto *outer = new QHBoxLayout;
    auto *icon = new QLabel(d);
    const int size = d->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, d);
    icon->setPixmap(d->style()->standardIcon(PixmapOf(request.Icon), nullptr, d).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    outer->addWidget(icon);
    auto *texts = new QVBoxLayout;
    QLabel *instruction = PlainLabel(DisplayLineBreaks(request.Instruction), d);
    instruction->setObjectName(QStringLiteral("Instruction"));
    instruction->setMinimumWidth(360);
    QFont bold = instruction->font();
    bold.setBold(true);
    instruction->setFont(bold);
    texts->addWidget(instruction);
    QLabel *content = PlainLabel(DisplayLineBreaks(request.Content), d);
    content->setObjectName(QStringLiteral("Content"));
    texts->addWidget(content);
    outer->addLayout(texts, 1);
    auto *buttons = new QDialogButtonBox(d);
    pressed = 0;
    for (const TTaskDialogButton &b : request.Buttons) {
        QPushButton *button = buttons->addButton(b.Caption, QDialogButtonBox::ActionRole);
        button->setAutoDefault(true);
        if (b.Id == request.DefaultButton)
            button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, d, [&pressed, d, id = b.Id] {
            pressed = id;
            d->accept();
        });
    }
    auto *all = new QVBoxLayout(d);
    all->addLayout(outer);
    all->addWidget(buttons);
    return dialog;
}

int QtDialogService::TaskDialog(const TTaskDialogRequest &request)
{
    int pressed = 0;
    std::unique_ptr<QDialog> dialog = CreateTaskDialog(request, pressed);
    PrepareModalDialog(*dialog);
    dialog->exec();
    return pressed;
}

bool QtDialogService::OpenFile(const TOpenFileRequest &request, QString &fileName)
{
    int filterIndex = request.FilterIndex;
    return OpenFileEx(request, fileName, filterIndex);
}

namespace {

// The folder a file dialog opens in: the nearest existing folder of the one
// asked for, else the home folder; never the working folder, which is where
// Qt's dialog goes for a folder that does not exist.
QString ExistingStartFolder(const QString &asked)
{
    if (asked.isEmpty() || !QDir::isAbsolutePath(asked))
        return QDir::homePath();
    for (QString path = QDir::cleanPath(asked); !path.isEmpty();) {
        if (QFileInfo(path).isDir())
            return path;
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return QDir::homePath();
}

} // namespace

bool QtDialogService::OpenFileEx(const TOpenFileRequest &request, QString &fileName, int &filterIndex)
{
    QFileDialog dialog(QApplication::activeWindow(), request.Title, ExistingStartFolder(request.InitialDir));
    dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const QStringList filters = QtNameFilters(request.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
            dialog.selectNameFilter(filters.at(request.FilterIndex - 1));
    }
    dialog.setDefaultSuffix(request.DefaultExt);
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    PrepareModalDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        filterIndex = int(chosen) + 1;
    return true;
}

bool QtDialogService::SelectFolder(const TSelectFolderRequest &request, QString &folder)
{
    const QString caption = request.Caption.isEmpty() ? QStringLiteral("Select Folder") : request.Caption;
    QFileDialog dialog(QApplication::activeWindow(), caption, request.StartFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !request.NewFolderButton);
    PrepareModalDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    folder = dialog.selectedFiles().constFirst();
    return true;
}

bool QtDialogService::InputBox(const TInputBoxRequest &request, QString &value)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(request.Caption);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(PlainLabel(request.Prompt, &dialog));
    auto *edit = new QLineEdit(&dialog);
    if (request.MaxLength > 0)
        edit->setMaxLength(request.MaxLength);
    edit->setText(request.Value);
    if (request.Password)
        edit->setEchoMode(QLineEdit::Password);
    if (request.AutoCapitalize && request.KeyFilter)
        edit->installEventFilter(new KeyFilterObject(edit, request.KeyFilter));
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto update = [&] {
        ok->setEnabled(request.AcceptEmpty || !edit->text().trimmed().isEmpty());
    };
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, update);
    update();
    PrepareModalDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}

void QtDialogService::ShowHelpTopic(int /*context*/, const QString &topicFile)
{
    ShowHelpWindow(topicFile);
}

void QtDialogService::ShowHelpPopup(const QString &text, const QPoint &at)
{
    ShowHelpPopupWindow(text, at);
}

int QtDialogService::ShowModalForm(QDialog &form)
{
    PrepareModalDialog(form);
    return form.exec();
}
