// TfrmVekResizeForm: the base of resizable dialogs. It draws a size grip in
// the bottom-right corner of the client area (a scroll-bar corner in size)
// and answers a press there as the window's bottom-right resize border.
#pragma once

#include "core/VekForm.h"

#include <QRect>

class TfrmVekResizeForm : public TfrmVekForm
{
    Q_OBJECT
public:
    // Non-client hit-test answers.
    static constexpr int HTCLIENT = 1;
    static constexpr int HTBOTTOMRIGHT = 17;

    explicit TfrmVekResizeForm(QWidget *parent = nullptr);

    bool DrawResizeHandle() const { return FDrawResizeHandle; }
    void SetDrawResizeHandle(bool v);
    // The hit test of a point in client coordinates: HTBOTTOMRIGHT on the
    // grip (when drawn), else HTCLIENT.
    int HitTest(const QPoint &ClientPos) const;

    QRect SizeGripRect;
    int SizeGripHeight = 0;
    int SizeGripWidth = 0;

    virtual void FormResize();
    virtual void FormShow();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    bool FDrawResizeHandle = true;
};
