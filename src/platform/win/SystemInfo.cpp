#include "platform/win/SystemInfo.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
const TSystemInfo *&Installed()
{
    static const TSystemInfo *info = nullptr;
    return info;
}
} // namespace

TSystemInfo SystemInfo()
{
    TSystemInfo info = Installed() ? *Installed() : TSystemInfo();
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen() : nullptr;
    if (info.ScreenWidth <= 0)
        info.ScreenWidth = screen ? screen->geometry().width() : 1024;
    if (info.PixelsPerInch <= 0)
        info.PixelsPerInch = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return info;
}

void SetSystemInfo(const TSystemInfo *info)
{
    Installed() = info;
}

bool LeftMouseButtonDown()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}
