#include "controls/VekImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

// ---------------------------------------------------------------------------
// TVekImageView

TVekImageView::TVekImageView(const TVekImageModel &model, QWidget *parent) : QWidget(parent), FModel(model)
{
    setMouseTracking(true);  // moves are reported without a button held, too
}

void TVekImageView::SetScaleMode(TImageScaleMode mode)
{
    if (mode == FScaleMode)
        return;
    FScaleMode = mode;
    update();
}

void TVekImageView::SetCentered(bool value)
{
    if (value == FCentered)
        return;
    FCentered = value;
    update();
}

QRect TVekImageView::PictureRect() const
{
    const QSize picture = FModel.Picture().size();
    if (picture.isEmpty())
        return QRect();
    QSize shown = picture;
    switch (FScaleMode) {
    case smStretch:
        return rect();
    case smResize:
        shown = picture.scaled(size(), Qt::KeepAspectRatio);
        break;
    case smNormal:
        break;
    }
    if (!FCentered)
        return QRect(QPoint(0, 0), shown);
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void TVekImageView::paintEvent(QPaintEvent *)
{
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FScaleMode != smNormal);
    painter.drawImage(target, FModel.Picture());
}

void TVekImageView::mousePressEvent(QMouseEvent *event)
{
    emit MousePressed(event->button(), event->modifiers(), event->position().toPoint());
}

void TVekImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TVekImageView::mouseDoubleClickEvent(QMouseEvent *)
{
    emit DoubleClicked();
}

void TVekImageView::mouseMoveEvent(QMouseEvent *event)
{
    emit MouseMoved(event->buttons(), event->modifiers(), event->position().toPoint());
}

// ---------------------------------------------------------------------------
// TVekImage

TVekImage::TVekImage(QWidget *parent) : QScrollArea(parent), FImage(new TVekImageView(FModel))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);  // the client edge
    setWidgetResizable(false);
    setWidget(FImage);
    FImage->setAutoFillBackground(false);  // the box's colour shows through
    FImage->move(0, 0);
    FImage->resize(0, 0);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    resize(100, 100);

    connect(&FModel, &TVekImageModel::PictureChanged, this, [this] {
        Layout();
        FImage->update();
    });
    connect(FImage, &TVekImageView::Clicked, this, [this] { emit OnClick(this); });
    connect(FImage, &TVekImageView::DoubleClicked, this, [this] { emit OnDblClick(this); });
    connect(FImage, &TVekImageView::MousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos) {
                emit OnMouseDown(this, button, shift, pos.x(), pos.y());
            });
    connect(FImage, &TVekImageView::MouseMoved, this,
            [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos) {
                emit OnMouseMove(this, buttons, shift, pos.x(), pos.y());
            });
}

void TVekImage::SetImageTypeInt(int value)
{
    if (value >= imtBMP && value <= imtNone)
        SetImageType(static_cast<TImageType>(value));
}

void TVekImage::SetCenter(bool value)
{
    FCenter = value;
    FImage->SetCentered(value);
    Layout();
}

void TVekImage::SetMaintainAspectRatio(bool value)
{
    FMaintainAspectRatio = value;
    Layout();
}

void TVekImage::SetStretch(bool value)
{
    FStretch = value;
    const Qt::ScrollBarPolicy policy = value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    Layout();
}

void TVekImage::SetStretchAlways(bool value)
{
    FStretchAlways = value;
    Layout();
}

void TVekImage::SetReadOnly(bool value)
{
    FReadOnly = value;
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, value ? palette().color(QPalette::Button) : QColor(0xFF, 0xFF, 0xFF));
    viewport()->setPalette(pal);
}

QColor TVekImage::Color() const
{
    return viewport()->palette().color(QPalette::Base);
}

void TVekImage::Layout()
{
    const QSize client = viewport()->size();
    if (FModel.Empty()) {
        FImage->SetScaleMode(smNormal);
        FImage->resize(0, 0);
        return;
    }
    if (FStretch) {
        const bool fit = FModel.ImageWidth() >= client.width() || FModel.ImageHeight() >= client.height() ||
                         FStretchAlways;
        FImage->SetScaleMode(fit ? (FMaintainAspectRatio ? smResize : smStretch) : smNormal);
        FImage->resize(client);
    } else if (!FCenter) {
        FImage->SetScaleMode(smNormal);
        FImage->resize(FModel.Picture().size());
    } else {
        FImage->SetScaleMode(smNormal);
        FImage->resize(client);
    }
}

bool TVekImage::viewportEvent(QEvent *event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        Layout();
    return handled;
}
