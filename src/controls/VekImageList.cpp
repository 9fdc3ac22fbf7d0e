#include "controls/VekImageList.h"

#include "core/OrbApp.h"
#include "core/OrbConfig.h"

#include <QBitmap>
#include <QFile>
#include <QIcon>
#include <QImage>

TVekImageList *ClearButtonImages = nullptr;

// The controls' bitmaps live in a static library: register them explicitly.
static void EnsureControlResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(VekControls);
        return true;
    }();
    (void)done;
}

namespace {

QImage LoadResourceImage(const QString &name, bool icon)
{
    const QString base = icon ? QStringLiteral(":/vek/icons/") : QStringLiteral(":/vek/bitmaps/");
    const QStringList exts = icon ? QStringList{QStringLiteral(".png"), QStringLiteral(".ico")}
                                  : QStringList{QStringLiteral(".bmp"), QStringLiteral(".png")};
    for (const QString &ext : exts) {
        const QString path = base + name + ext;
        if (QFile::exists(path)) {
            QImage img(path);
            if (!img.isNull())
                return img;
        }
    }
    return {};
}

TVekImageList::ResourceLoader &Loader()
{
    static TVekImageList::ResourceLoader loader;
    return loader;
}

QImage FindResource(const QString &name, bool icon)
{
    EnsureControlResources();
    return Loader() ? Loader()(name, icon) : LoadResourceImage(name, icon);
}

} // namespace

TVekImageList::TVekImageList(QObject *owner) : QObject(owner) {}

void TVekImageList::SetResourceLoader(ResourceLoader loader)
{
    Loader() = std::move(loader);
}

void TVekImageList::SetSize(int width, int height)
{
    if (width == FWidth && height == FHeight)
        return;
    FWidth = width;
    FHeight = height;
    FImages.clear();
}

int TVekImageList::Add(const QPixmap &image)
{
    if (image.size() == QSize(FWidth, FHeight))
        FImages.push_back(image);
    else
        FImages.push_back(image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

void TVekImageList::AddBitmap(const QString &resName, int maskColor)
{
    const QImage img = FindResource(resName, false);
    if (!img.isNull()) {
        const uint32_t m = uint32_t(maskColor);
        const QColor mask(int(m & 0xFF), int((m >> 8) & 0xFF), int((m >> 16) & 0xFF));
        QPixmap pm = QPixmap::fromImage(img);
        pm.setMask(QBitmap::fromImage(img.createMaskFromColor(mask.rgb(), Qt::MaskInColor)));
        Add(pm);
    }
    if (FImageList24)
        FImageList24->AddBitmap(resName.left(std::max<qsizetype>(0, resName.size() - 2)) + QStringLiteral("24"),
                                maskColor);
}

void TVekImageList::AddBitmapSized(const QString &resName, int maskColor,
                                   int (*sizeOf)(const TOrbConfig &))
{
    if (!AppInstance || !AppInstance->Config())
        return;
    const int size = sizeOf(*AppInstance->Config());
    // Settings that were never loaded give size 0: the list keeps its size.
    if (Count() == 0 && size > 0)
        SetSize(size, size);
    AddBitmap(resName + (size == 16 ? QStringLiteral("16") : QStringLiteral("24")), maskColor);
}

void TVekImageList::AddBitmapAuto(const QString &resName, int maskColor)
{
    AddBitmapSized(resName, maskColor, [](const TOrbConfig &c) { return c.BitmapSizeToolbar(); });
}

void TVekImageList::AddBitmapAutoDataEntry(const QString &resName, int maskColor)
{
    AddBitmapSized(resName, maskColor, [](const TOrbConfig &c) { return c.BitmapSizeDataEntry(); });
}

void TVekImageList::AddBitmapAutoMenu(const QString &resName, int maskColor)
{
    AddBitmapSized(resName, maskColor, [](const TOrbConfig &c) { return c.BitmapSizeMenu(); });
}

void TVekImageList::AddIconRes(const QString &resName)
{
    const QImage img = FindResource(resName, true);
    if (!img.isNull())
        Add(QPixmap::fromImage(img));
}

void InitClearButtonUnit()
{
    FreeClearButtonUnit();
    ClearButtonImages = new TVekImageList(nullptr);
    ClearButtonImages->AddBitmap(QStringLiteral("CLEARBUTTON"), 0xFF00FF);
}

void FreeClearButtonUnit()
{
    delete ClearButtonImages;
    ClearButtonImages = nullptr;
}
