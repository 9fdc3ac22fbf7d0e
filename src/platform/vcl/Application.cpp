#include "platform/vcl/Application.h"

#include "platform/vcl/DialogService.h"
#include "platform/vcl/MessageBoxFlags.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStatusTipEvent>
#include <QStyleHints>
#include <QWidget>

void TScreen::SetCursor(int cursor)
{
    FCursor = cursor;
    if (!QGuiApplication::instance())
        return;
    if (cursor == crDefault) {
        if (FOverride)
            QGuiApplication::restoreOverrideCursor();
        FOverride = false;
        return;
    }
    const QCursor shape = CursorShape(cursor);
    if (FOverride)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    FOverride = true;
}

void TScreen::SetCursorShape(int cursor, const QCursor &shape)
{
    FShapes.insert(cursor, shape);
}

void TScreen::RemoveCursorShape(int cursor)
{
    FShapes.remove(cursor);
}

QCursor TScreen::CursorShape(int cursor) const
{
    if (cursor == crHourGlass)
        return QCursor(Qt::WaitCursor);
    return FShapes.value(cursor, QCursor(Qt::ArrowCursor));
}

TScreen &Screen()
{
    static TScreen screen;
    return screen;
}

TApplication &Application()
{
    static TApplication application;
    return application;
}

QFont FormFont(int pixelSize)
{
    static const bool registered = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                                   {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Nimbus Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)registered;
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

void TApplication::Initialize()
{
    // Nothing to prepare: the QApplication exists before this object is used.
}

QString TApplication::ExeName() const
{
    return QCoreApplication::applicationFilePath();
}

QString TApplication::HelpTopicFile(int context) const
{
    const QFileInfo file(FHelpFile);
    return QDir(file.absolutePath()).filePath(QStringLiteral("help/%1.html").arg(context));
}

bool TApplication::HelpContext(int context)
{
    if (FHelpFile.isEmpty()) {
        MessageBox(QStringLiteral("No help file has been set."), FTitle, MB_ICONERROR);
        return false;
    }
    const QString topic = HelpTopicFile(context);
    if (!QFileInfo(topic).isFile()) {
        MessageBox(QStringLiteral("The help topic %1 could not be found: \"%2\".").arg(context).arg(topic), FTitle,
                   MB_ICONERROR);
        return false;
    }
    Dialogs().ShowHelpTopic(context, topic);
    return true;
}

int TApplication::MessageBox(const QString &text, const QString &caption, int flags, QWidget *owner)
{
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Flags = flags;
    request.Owner = owner;
    return Dialogs().MessageBox(request);
}

int TApplication::Run()
{
    if (!FMainForm)
        return 0;
    FMainForm->show();
    const int result = QCoreApplication::exec();
    delete FMainForm.data();
    return result;
}

void TApplication::HandleException(QObject *sender, std::exception_ptr error) noexcept
{
    const auto deliver = [&](const Exception &e) {
        if (FOnException)
            FOnException(sender, e);
        else
            ShowException(e);
    };
    try {
        try {
            std::rethrow_exception(error);
        } catch (const Exception &e) {
            deliver(e); // the handler sees the exception's own type
        } catch (...) {
            deliver(ToException(std::current_exception()));
        }
    } catch (...) {
        // The handler itself failed: there is nobody left to tell.
        qWarning("Exception handler failed");
    }
}

void TApplication::ShowException(const Exception &e)
{
    MessageBox(e.Message(), FTitle, MB_ICONERROR);
}

void TApplication::SetHint(const QString &hint)
{
    FHint = hint;
    if (FOnHint)
        FOnHint(nullptr);
}

void TApplication::ProcessMessage(QObject *receiver, QEvent *event, bool &handled)
{
    if (FOnMessage)
        FOnMessage(receiver, event, handled);
}

void TApplication::TrackKey(QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
        FEscapeDown = event->type() == QEvent::KeyPress;
}

void TApplication::SetDragThreshold(int pixels)
{
    if (QGuiApplication::instance())
        QGuiApplication::styleHints()->setStartDragDistance(pixels);
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

Exception ToException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e;
    } catch (const std::exception &e) {
        return Exception(ExceptionMessage(e));
    } catch (...) {
        return Exception(QStringLiteral("Unknown exception"));
    }
}

bool DeliverGuarded(QObject *receiver, const std::function<bool()> &deliver) noexcept
{
    try {
        return deliver();
    } catch (...) {
        Application().HandleException(receiver, std::current_exception());
        return false;
    }
}

TVclApplication::TVclApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TVclApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded(receiver, [&] {
        bool handled = false;
        Application().ProcessMessage(receiver, event, handled);
        if (handled)
            return true;
        Application().TrackKey(event);
        if (event->type() == QEvent::StatusTip)
            Application().SetHint(static_cast<QStatusTipEvent *>(event)->tip());
        return QApplication::notify(receiver, event);
    });
}
