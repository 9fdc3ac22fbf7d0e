// TVekImageList: a list of equally sized images loaded from the program's
// bitmap resources (":/vek/bitmaps/<NAME>.bmp" or ".png"; icons under
// ":/vek/icons/<NAME>.png" or ".ico"), with a mask colour made transparent.
// An optional companion list receives the 24-pixel variant of every bitmap
// added. ClearButtonImages is the program-wide list of the clear buttons.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class TOrbConfig;

class TVekImageList : public QObject
{
    Q_OBJECT
public:
    // Finds a resource by name: a null image when there is none.
    using ResourceLoader = std::function<QImage(const QString &name, bool icon)>;

    explicit TVekImageList(QObject *owner = nullptr);

    int Count() const { return int(FImages.size()); }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Resizing clears the list.
    void SetSize(int width, int height);
    QPixmap Image(int index) const { return FImages.at(size_t(index)); }
    void Clear() { FImages.clear(); }
    // Adds an image scaled to the list's size; its index.
    int Add(const QPixmap &image);

    TVekImageList *Imagelist24() const { return FImageList24; }
    void SetImagelist24(TVekImageList *list) { FImageList24 = list; }

    // Mask colours are $00BBGGRR.
    void AddBitmap(const QString &resName, int maskColor);
    void AddBitmapAuto(const QString &resName, int maskColor);
    void AddBitmapAutoDataEntry(const QString &resName, int maskColor);
    void AddBitmapAutoMenu(const QString &resName, int maskColor);
    void AddIconRes(const QString &resName);

    // Test seam: replaces the resource lookup; an empty loader restores it.
    static void SetResourceLoader(ResourceLoader loader);

private:
    void AddBitmapSized(const QString &resName, int maskColor, int (*sizeOf)(const TOrbConfig &));
    std::vector<QPixmap> FImages;
    int FWidth = 16;
    int FHeight = 16;
    QPointer<TVekImageList> FImageList24;
};

// The clear buttons' images: the "CLEARBUTTON" bitmap, mask $FF00FF.
extern TVekImageList *ClearButtonImages;
void InitClearButtonUnit();
void FreeClearButtonUnit();
