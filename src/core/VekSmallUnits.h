// Small units whose start-up steps run before the main window opens, in
// this order: taskbar, shell image lists, date formats (VekDates.h),
// clipboard format. Each Init* runs once on the main thread; its Done*
// releases what it made.
#pragma once

#include "platform/ole/Unknown.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QString>

// Taskbar ------------------------------------------------------------------

// The shell's taskbar list object. The Linux desktop has none, so it stays
// empty; nothing in the program uses it.
extern IUnknown *TaskbarList;
void InitTaskbarUnit();
void DoneTaskbarUnit();

// Shell image lists ------------------------------------------------------------

// An image list sharing the desktop's file icons: freeing it never frees
// the desktop's icons.
class TSystemImageList
{
public:
    explicit TSystemImageList(bool small);
    bool ShareImages() const { return true; }
    int Width() const { return FSize; }
    int Height() const { return FSize; }
    // The desktop's icon for a file or folder, and for a kind of item.
    QIcon Icon(const QFileInfo &info) const;
    QIcon Icon(QFileIconProvider::IconType type) const;

private:
    QFileIconProvider FProvider;
    int FSize;
};

// A new list owned by the caller: 16-pixel icons when Small, else 32.
TSystemImageList *CreateSystemImageList(bool Small);

extern TSystemImageList *SystemImageListLarge;
extern TSystemImageList *SystemImageListSmall;
void InitShellImageListUnit();
void DoneShellImageListUnit();

// The drive type (platform/win/Volumes.h) of the root Letter + ":\".
int GetDriveTypeOf(const QString &Letter);

// Clipboard format ----------------------------------------------------------------

// The registered clipboard format "CF_GS_DesignedObjects" as a MIME type
// (Qt's form for a named Windows clipboard format).
extern const QString CF_GS_DesignedObjectsMime;
// The format kept by InitClipboardUnit (empty before and after).
QString DesignedObjectsClipboardFormat();
void InitClipboardUnit();
void DoneClipboardUnit();
