#include "controls/VekResizeForm.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWindow>

TfrmVekResizeForm::TfrmVekResizeForm(QWidget *parent) : TfrmVekForm(parent)
{
    setSizeGripEnabled(false); // we draw our own
    setMouseTracking(true);
    FDrawResizeHandle = true;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    SizeGripHeight = extent;
    SizeGripWidth = extent;
    FormResize();
}

void TfrmVekResizeForm::SetDrawResizeHandle(bool v)
{
    FDrawResizeHandle = v;
    update();
}

void TfrmVekResizeForm::FormResize()
{
    SizeGripRect = QRect(width() - SizeGripWidth, height() - SizeGripHeight, SizeGripWidth, SizeGripHeight);
    update();
}

void TfrmVekResizeForm::FormShow()
{
    FormResize();
}

int TfrmVekResizeForm::HitTest(const QPoint &ClientPos) const
{
    if (FDrawResizeHandle && SizeGripRect.contains(ClientPos))
        return HTBOTTOMRIGHT;
    return HTCLIENT;
}

void TfrmVekResizeForm::paintEvent(QPaintEvent *e)
{
    TfrmVekForm::paintEvent(e);
    if (!FDrawResizeHandle)
        return;
    QPainter p(this);
    QStyleOptionSizeGrip opt;
    opt.initFrom(this);
    opt.rect = SizeGripRect;
    opt.corner = Qt::BottomRightCorner;
    style()->drawControl(QStyle::CE_SizeGrip, &opt, &p, this);
}

void TfrmVekResizeForm::resizeEvent(QResizeEvent *e)
{
    TfrmVekForm::resizeEvent(e);
    FormResize();
}

void TfrmVekResizeForm::showEvent(QShowEvent *e)
{
    TfrmVekForm::showEvent(e);
    FormShow();
}

void TfrmVekResizeForm::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && HitTest(e->position().toPoint()) == HTBOTTOMRIGHT && windowHandle()) {
        windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        e->accept();
        return;
    }
    TfrmVekForm::mousePressEvent(e);
}

void TfrmVekResizeForm::mouseMoveEvent(QMouseEvent *e)
{
    if (HitTest(e->position().toPoint()) == HTBOTTOMRIGHT)
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
    TfrmVekForm::mouseMoveEvent(e);
}
