// The picture box: a scroll area hosting one image view that shows the
// picture of a TVekImageModel at its natural size, centred, stretched or
// fitted. The box forwards the model's operations so callers can use either.
//
// Layout (after every load, clear, resize, size change and property change):
//   empty picture            view 0 x 0, normal scale
//   Stretch on               view covers the client area; scale is "resize"
//                            (fit, ratio kept) with MaintainAspectRatio, else
//                            "stretch" -- when the picture is at least as wide
//                            or as high as the client area or StretchAlways
//                            is on; otherwise normal scale
//   Stretch off, Center off  view takes the picture's size (the box scrolls)
//   Stretch off, Center on   view covers the client area, picture centred
#pragma once

#include "controls/VekImageModel.h"

#include <QColor>
#include <QScrollArea>
#include <QWidget>

enum TImageScaleMode { smNormal, smStretch, smResize };

// The hosted image control: paints the model's picture and reports mouse
// events in its own coordinates.
class TVekImageView : public QWidget
{
    Q_OBJECT

public:
    explicit TVekImageView(const TVekImageModel &model, QWidget *parent = nullptr);

    TImageScaleMode ScaleMode() const { return FScaleMode; }
    void SetScaleMode(TImageScaleMode mode);
    bool Centered() const { return FCentered; }
    void SetCentered(bool value);

    // The rectangle the picture is painted into, in view coordinates.
    QRect PictureRect() const;

signals:
    void Clicked();
    void DoubleClicked();
    void MousePressed(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void MouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    const TVekImageModel &FModel;
    TImageScaleMode FScaleMode = smNormal;
    bool FCentered = false;
};

class TVekImage : public QScrollArea
{
    Q_OBJECT
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(int ImageType READ ImageTypeInt WRITE SetImageTypeInt)
    Q_PROPERTY(bool MaintainAspectRatio READ MaintainAspectRatio WRITE SetMaintainAspectRatio)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool StretchAlways READ StretchAlways WRITE SetStretchAlways)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Modified READ Modified WRITE SetModified)

public:
    explicit TVekImage(QWidget *parent = nullptr);

    // Properties.
    bool Center() const { return FCenter; }
    void SetCenter(bool value);
    TImageType ImageType() const { return FModel.ImageType(); }
    void SetImageType(TImageType value) { FModel.SetImageType(value); }
    bool MaintainAspectRatio() const { return FMaintainAspectRatio; }
    void SetMaintainAspectRatio(bool value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool StretchAlways() const { return FStretchAlways; }
    void SetStretchAlways(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);  // button-face colour when on, white when off
    bool Modified() const { return FModel.Modified(); }
    void SetModified(bool value) { FModel.SetModified(value); }

    bool Empty() const { return FModel.Empty(); }
    int ImageWidth() const { return FModel.ImageWidth(); }
    int ImageHeight() const { return FModel.ImageHeight(); }
    TVekImageView *Image() const { return FImage; }
    TVekImageModel &Model() { return FModel; }
    const TVekImageModel &Model() const { return FModel; }
    QColor Color() const;  // the box's background colour

    // Operations (see TVekImageModel).
    void Clear() { FModel.Clear(); }
    void CopyToClipboard() const { FModel.CopyToClipboard(); }
    void CutToClipboard() { FModel.CutToClipboard(); }
    bool PasteFromClipboard() { return FModel.PasteFromClipboard(); }
    void LoadFromFile(const QString &fileName) { FModel.LoadFromFile(fileName); }
    void LoadFromStream(const QByteArray &stream) { FModel.LoadFromStream(stream); }
    void SaveToFile(const QString &fileName) const { FModel.SaveToFile(fileName); }
    void SaveToStream(QByteArray &stream) const { FModel.SaveToStream(stream); }
    void ResizeImage(int width, int height, bool keepAspectRatio) { FModel.ResizeImage(width, height, keepAspectRatio); }
    void CreateThumbnail(QByteArray &stream, int width, int height, bool keepAspectRatio) const
    {
        FModel.CreateThumbnail(stream, width, height, keepAspectRatio);
    }

    // Lays the view out again (done automatically; public for callers that
    // change the box's geometry by hand).
    void Layout();

signals:
    // The view's mouse events, passed on with the box as Sender and the
    // view's coordinates.
    void OnClick(QObject *Sender);
    void OnDblClick(QObject *Sender);
    void OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void OnMouseMove(QObject *Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    // Declared for handlers; nothing in the box fires it.
    void OnImageDropped(QObject *Sender, const QString &Filename);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    int ImageTypeInt() const { return FModel.ImageType(); }
    void SetImageTypeInt(int value);

    TVekImageModel FModel;
    TVekImageView *FImage;
    bool FCenter = false;
    bool FMaintainAspectRatio = false;
    bool FReadOnly = false;
    bool FStretch = false;
    bool FStretchAlways = false;
};
