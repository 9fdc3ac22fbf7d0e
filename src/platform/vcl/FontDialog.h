// The font dialog: a font (family, style, size, underline, strike-out) and
// the colour of its text, chosen from the sixteen standard colours; a
// colour it is given that is none of them is offered as "Custom".
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QFontDialog;

class TFontDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFontDialog(QWidget *parent = nullptr);

    QFont CurrentFont() const;
    void SetCurrentFont(const QFont &Font);
    QColor Color() const;
    void SetColor(const QColor &Color);

    QComboBox *cboColor;  // "Color": the colours by name

private:
    QFontDialog *FFonts;
};
