#include "platform/vcl/FontDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const struct {
    const char *Name;
    QRgb Rgb;
} kStandardColors[] = {
    {"Black", 0x000000},   {"Maroon", 0x800000}, {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},    {"Purple", 0x800080}, {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},  {"Red", 0xFF0000},    {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},    {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF},
};
constexpr int kStandardCount = int(sizeof kStandardColors / sizeof kStandardColors[0]);

QPixmap Swatch(const QColor &Color)
{
    QPixmap swatch(16, 12);
    swatch.fill(Color);
    return swatch;
}

}  // namespace

TFontDialog::TFontDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Font"));
    FFonts = new QFontDialog(this);
    FFonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    FFonts->setWindowFlags(Qt::Widget);
    cboColor = new QComboBox(this);
    for (const auto &c : kStandardColors)
        cboColor->addItem(Swatch(QColor(c.Rgb)), tr(c.Name), QColor(c.Rgb));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *colorRow = new QFormLayout;
    colorRow->addRow(tr("&Color:"), cboColor);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FFonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

QFont TFontDialog::CurrentFont() const { return FFonts->currentFont(); }

void TFontDialog::SetCurrentFont(const QFont &Font) { FFonts->setCurrentFont(Font); }

QColor TFontDialog::Color() const { return cboColor->currentData().value<QColor>(); }

void TFontDialog::SetColor(const QColor &Color)
{
    // Only one custom entry: the last colour given that is no standard one.
    while (cboColor->count() > kStandardCount)
        cboColor->removeItem(kStandardCount);
    const QColor opaque = Color.isValid() ? QColor(Color.rgb()) : QColor(Qt::black);
    int index = cboColor->findData(opaque);
    if (index < 0) {
        cboColor->addItem(Swatch(opaque), tr("Custom"), opaque);
        index = cboColor->count() - 1;
    }
    cboColor->setCurrentIndex(index);
}
