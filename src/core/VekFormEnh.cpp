#include "core/VekFormEnh.h"

#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "platform/vcl/Application.h"
#include "platform/win/Registry.h"

#include <QCloseEvent>
#include <QCursor>
#include <QPixmap>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TVekFormEnh::TVekFormEnh(QWidget *form) : QObject(form), FForm(form)
{
    if (form)
        form->installEventFilter(this);
}

TVekFormEnh::~TVekFormEnh()
{
    if (FForm)
        FForm->removeEventFilter(this);
}

void TVekFormEnh::Loaded()
{
    FLoaded = true;
    if (FRegistryKey.isEmpty() && AppInstance)
        FRegistryKey = QStringLiteral("Software\\VEK\\") + AppInstance->NameShort() + QStringLiteral("\\Forms");
    if (FRegistryKey.isEmpty() && (FSettings.SavePosition || FSettings.SaveSize))
        throw Exception(QStringLiteral("RegistryKey not set!"));
    const int running = FForm ? QFontMetrics(FForm->font()).height() : 0;
    FScaleFactor = ScalePlacementSizes(FSettings, FTextHeight, running);
}

TPlacementEnvironment TVekFormEnh::Environment() const
{
    TPlacementEnvironment env;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *s : QGuiApplication::screens())
        env.Monitors.append({s->geometry(), s->availableGeometry(), s == primary});
    env.WorkArea = GetWorkAreaRect(FForm);
    env.FormBounds = FForm ? QRect(FForm->pos(), FForm->size()) : QRect();
    env.Sizeable = FForm && FForm->minimumSize() != FForm->maximumSize();
    QWidget *main = Application().MainForm();
    env.HasMainForm = main != nullptr;
    env.IsMainForm = main == FForm;
    env.DataServer = AppInstance && AppInstance->DataServer;
    if (main) {
        env.MainFormBounds = QRect(main->pos(), main->size());
        env.MainFormWorkArea = GetWorkAreaRect(main);
        env.MainFormOnPrimary = main->screen() == primary;
    }
    return env;
}

TSavedPlacement TVekFormEnh::ReadSavedPlacement() const
{
    TSavedPlacement saved;
    if (!FForm || FRegistryKey.isEmpty() || !(FSettings.SavePosition || FSettings.SaveSize))
        return saved;
    TRegIniFile ini(FRegistryKey);
    const QString section = FForm->objectName();
    saved.Exists = ini.SectionExists(section);
    if (!saved.Exists)
        return saved;
    saved.Left = ini.ReadInteger(section, QStringLiteral("Left"), kPlacementMissing);
    saved.Top = ini.ReadInteger(section, QStringLiteral("Top"), FForm->y());
    saved.Width = ini.ReadInteger(section, QStringLiteral("Width"), kPlacementMissing);
    saved.Height = ini.ReadInteger(section, QStringLiteral("Height"), FForm->height());
    saved.WindowState = ini.ReadInteger(section, QStringLiteral("WindowState"), FSettings.DefWinState);
    return saved;
}

void TVekFormEnh::PlaceForm()
{
    if (!FForm)
        return;
    if (!FLoaded)
        Loaded();
    // Limits given to the form (0: none; a fixed form keeps its size).
    if (FSettings.MaxSizeY > 0)
        FForm->setMaximumHeight(FSettings.MaxSizeY);
    if (FSettings.MaxSizeX > 0)
        FForm->setMaximumWidth(FSettings.MaxSizeX);
    if (FSettings.MinSizeY > 0)
        FForm->setMinimumHeight(FSettings.MinSizeY);
    if (FSettings.MinSizeX > 0)
        FForm->setMinimumWidth(FSettings.MinSizeX);
    const TPlacementResult r = ComputePlacement(FSettings, Environment(), ReadSavedPlacement());
    WinState = r.WinState;
    FForm->resize(r.Bounds.size());
    FForm->move(r.Bounds.topLeft());
}

void TVekFormEnh::SavePlacement()
{
    if (!FForm || !(FSettings.SavePosition || FSettings.SaveSize) || FRegistryKey.isEmpty())
        return;
    const bool normal = !(FForm->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect r = normal ? QRect(FForm->pos(), FForm->size()) : FForm->normalGeometry();
    TRegIniFile ini(FRegistryKey);
    const QString section = FForm->objectName();
    if (FSettings.SavePosition) {
        ini.WriteInteger(section, QStringLiteral("Left"), r.x());
        ini.WriteInteger(section, QStringLiteral("Top"), r.y());
    }
    if (FSettings.SaveSize) {
        ini.WriteInteger(section, QStringLiteral("Width"), r.width());
        ini.WriteInteger(section, QStringLiteral("Height"), r.height());
        const Qt::WindowStates st = FForm->windowState();
        ini.WriteInteger(section, QStringLiteral("WindowState"),
                         st & Qt::WindowMinimized ? wsMinimized : st & Qt::WindowMaximized ? wsMaximized : wsNormal);
    }
}

bool TVekFormEnh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FForm)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // A window the system shows again (restored from the task bar)
        // keeps its place.
        if (event->spontaneous())
            return false;
        // The form's own show handler first, then the placement.
        watched->event(event);
        PlaceForm();
        return true;
    case QEvent::WindowActivate:
        if (SetWinState) {
            SetWinState = false;
            if (WinState == wsMaximized)
                FForm->setWindowState(FForm->windowState() | Qt::WindowMaximized);
            else if (WinState == wsMinimized)
                FForm->setWindowState(FForm->windowState() | Qt::WindowMinimized);
        }
        return false;
    case QEvent::Close:
        watched->event(event);
        if (event->isAccepted())
            SavePlacement();
        return true;
    default:
        return false;
    }
}

void InitFormEnhUnit()
{
    static const bool resources = [] {
        Q_INIT_RESOURCE(VekCore);
        return true;
    }();
    (void)resources;
    const QPixmap shape(QStringLiteral(":/vek/cursors/ORB_DRAG_COPY.xpm"));
    if (shape.isNull())
        throw Exception(QStringLiteral("The cursor ORB_DRAG_COPY could not be loaded."));
    Screen().SetCursorShape(crDragCopy, QCursor(shape, 0, 0));
}

void FreeFormEnhUnit()
{
    Screen().RemoveCursorShape(crDragCopy);
}
