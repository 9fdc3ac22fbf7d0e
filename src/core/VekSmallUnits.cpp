#include "core/VekSmallUnits.h"

#include "platform/win/Volumes.h"

#include <QList>
#include <QObject>

#include <memory>

IUnknown *TaskbarList = nullptr;

void InitTaskbarUnit()
{
    TaskbarList = nullptr;
}

void DoneTaskbarUnit()
{
    if (TaskbarList) {
        TaskbarList->Release();
        TaskbarList = nullptr;
    }
}

TSystemImageList::TSystemImageList(bool small) : FSize(small ? 16 : 32) {}

QIcon TSystemImageList::Icon(const QFileInfo &info) const
{
    return FProvider.icon(info);
}

QIcon TSystemImageList::Icon(QFileIconProvider::IconType type) const
{
    return FProvider.icon(type);
}

TSystemImageList *CreateSystemImageList(bool Small)
{
    return new TSystemImageList(Small);
}

TSystemImageList *SystemImageListLarge = nullptr;
TSystemImageList *SystemImageListSmall = nullptr;

void InitShellImageListUnit()
{
    DoneShellImageListUnit();
    SystemImageListLarge = CreateSystemImageList(false);
    SystemImageListSmall = CreateSystemImageList(true);
}

void DoneShellImageListUnit()
{
    delete SystemImageListLarge;
    SystemImageListLarge = nullptr;
    delete SystemImageListSmall;
    SystemImageListSmall = nullptr;
}

int GetDriveTypeOf(const QString &Letter)
{
    return Volumes().DriveType(Letter + QStringLiteral(":\\"));
}

const QString CF_GS_DesignedObjectsMime =
    QStringLiteral("application/x-qt-windows-mime;value=\"CF_GS_DesignedObjects\"");

namespace {
QString RegisteredFormat;
// The designer's object list; nothing in this program fills it.
std::unique_ptr<QList<QObject *>> DesignedObjects;
} // namespace

QString DesignedObjectsClipboardFormat()
{
    return RegisteredFormat;
}

void InitClipboardUnit()
{
    RegisteredFormat = CF_GS_DesignedObjectsMime;
    DesignedObjects = std::make_unique<QList<QObject *>>();
}

void DoneClipboardUnit()
{
    DesignedObjects.reset();
    RegisteredFormat.clear();
}
