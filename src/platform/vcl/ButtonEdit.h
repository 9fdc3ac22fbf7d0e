// An edit with a flat button at its right end (the browse button of a path
// field). ButtonClick is emitted when the button is pressed.
#pragma once

#include <QLineEdit>

class QToolButton;

class TButtonEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget *parent = nullptr);

    QToolButton *Button() const { return FButton; }
    int ButtonWidth() const;
    void SetButtonWidth(int width);

signals:
    void ButtonClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceButton();
    QToolButton *FButton;
};
