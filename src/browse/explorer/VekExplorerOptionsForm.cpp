#include "browse/explorer/VekExplorerOptionsForm.h"

#include "browse/explorer/VekExplorerOptions.h"
#include "controls/VekComboBox.h"
#include "controls/VekNumericEdit.h"
#include "controls/VekSmallControls.h"
#include "core/OrbApp.h"
#include "core/OrbAppServices.h"
#include "core/VekCommonFiles.h"
#include "platform/vcl/Application.h"

#include <QLabel>
#include <QPushButton>

namespace {

QLabel *NewLabel(const QString &Name, const QString &Caption, QWidget *Parent, int X, int Y, int W)
{
    auto *label = new QLabel(Caption, Parent);
    label->setObjectName(Name);
    label->setGeometry(X, Y + 3, W, 16);
    return label;
}

TVekColorEdit *NewColorEdit(const QString &Name, QWidget *Parent, int X, int Y, TVekColor Default)
{
    auto *edit = new TVekColorEdit(Parent);
    edit->setObjectName(Name);
    edit->move(X, Y);
    edit->SetDefaultColor(Default);
    return edit;
}

TVekNumericEdit *NewMarginEdit(const QString &Name, QWidget *Parent, int X, int Y)
{
    auto *edit = new TVekNumericEdit(Parent);
    edit->setObjectName(Name);
    edit->setGeometry(X, Y, 70, 21);
    edit->SetDecimals(4);
    edit->setMaxLength(8);
    edit->SetMaxValue(10);
    edit->Loaded();
    return edit;
}

// Report units of the program: those of the application object, else
// centimetres.
float TwipsToUnits(int Twips)
{
    return AppInstance ? AppInstance->TwipsToReportUnits(Twips) : orbapp::TwipsToReportUnits(uniUnknown, Twips);
}

int UnitsToTwips(float Units)
{
    return AppInstance ? AppInstance->ReportUnitsToTwips(Units) : orbapp::ReportUnitsToTwips(uniUnknown, Units);
}

} // namespace

TfrmExplorerOptions::TfrmExplorerOptions(QWidget *parent) : TfrmVekForm(parent)
{
    setObjectName(QStringLiteral("frmExplorerOptions"));
    setWindowTitle(QStringLiteral("Explorer Options"));
    resize(424, 332);

    grbFont = new TVekGroupBox(this);
    grbFont->setObjectName(QStringLiteral("grbFont"));
    grbFont->setTitle(QStringLiteral("Font"));
    grbFont->setGeometry(8, 6, 408, 108);
    lblFont = NewLabel(QStringLiteral("lblFont"), QStringLiteral("Normal text"), grbFont, 12, 22, 120);
    cboFont = new TVekFontCombo(grbFont);
    cboFont->setObjectName(QStringLiteral("cboFont"));
    cboFont->setGeometry(140, 22, 256, 22);
    lblFontPre = NewLabel(QStringLiteral("lblFontPre"), QStringLiteral("Preformatted text"), grbFont, 12, 50, 120);
    cboFontPre = new TVekFontCombo(grbFont);
    cboFontPre->setObjectName(QStringLiteral("cboFontPre"));
    cboFontPre->setGeometry(140, 50, 256, 22);
    cboFontPre->setFontFilters(QFontComboBox::MonospacedFonts);
    lblFontSize = NewLabel(QStringLiteral("lblFontSize"), QStringLiteral("Size"), grbFont, 12, 78, 120);
    cboFontSize = new TVekComboBox(grbFont);
    cboFontSize->setObjectName(QStringLiteral("cboFontSize"));
    cboFontSize->setGeometry(140, 78, 120, 22);
    cboFontSize->setEditable(false);

    grbColor = new TVekGroupBox(this);
    grbColor->setObjectName(QStringLiteral("grbColor"));
    grbColor->setTitle(QStringLiteral("Color"));
    grbColor->setGeometry(8, 120, 408, 80);
    lblColorText = NewLabel(QStringLiteral("lblColorText"), QStringLiteral("Text"), grbColor, 12, 22, 80);
    cleColorText = NewColorEdit(QStringLiteral("cleColorText"), grbColor, 92, 22, 0x000000);
    lblBackground = NewLabel(QStringLiteral("lblBackground"), QStringLiteral("Background"), grbColor, 12, 50, 80);
    cleColorBackground = NewColorEdit(QStringLiteral("cleColorBackground"), grbColor, 92, 50, 0xFFFFFF);
    lblHyperlink = NewLabel(QStringLiteral("lblHyperlink"), QStringLiteral("Hyperlink"), grbColor, 200, 22, 100);
    cleColorHyperlink = NewColorEdit(QStringLiteral("cleColorHyperlink"), grbColor, 300, 22, 0xFF0000);
    lblHyperlinkHover =
        NewLabel(QStringLiteral("lblHyperlinkHover"), QStringLiteral("Active hyperlink"), grbColor, 200, 50, 100);
    cleColorHyperlinkHover = NewColorEdit(QStringLiteral("cleColorHyperlinkHover"), grbColor, 300, 50, 0x800000);

    grbPrintMargins = new TVekGroupBox(this);
    grbPrintMargins->setObjectName(QStringLiteral("grbPrintMargins"));
    grbPrintMargins->setTitle(QStringLiteral("Print margins"));
    grbPrintMargins->setGeometry(8, 206, 408, 80);
    lblLeftMargin = NewLabel(QStringLiteral("lblLeftMargin"), QStringLiteral("Left"), grbPrintMargins, 12, 22, 70);
    txtMarginLeft = NewMarginEdit(QStringLiteral("txtMarginLeft"), grbPrintMargins, 92, 22);
    lblTopMargin = NewLabel(QStringLiteral("lblTopMargin"), QStringLiteral("Top"), grbPrintMargins, 206, 22, 70);
    txtMarginTop = NewMarginEdit(QStringLiteral("txtMarginTop"), grbPrintMargins, 298, 22);
    lblRightMargin = NewLabel(QStringLiteral("lblRightMargin"), QStringLiteral("Right"), grbPrintMargins, 12, 50, 70);
    txtMarginRight = NewMarginEdit(QStringLiteral("txtMarginRight"), grbPrintMargins, 92, 50);
    lblBottomMargin =
        NewLabel(QStringLiteral("lblBottomMargin"), QStringLiteral("Bottom"), grbPrintMargins, 206, 50, 70);
    txtMarginBottom = NewMarginEdit(QStringLiteral("txtMarginBottom"), grbPrintMargins, 298, 50);

    chkDisplayWaitIcon = new TVekCheckBox(this);
    chkDisplayWaitIcon->setObjectName(QStringLiteral("chkDisplayWaitIcon"));
    chkDisplayWaitIcon->SetCaption(QStringLiteral("Display 'wait' icon while page loads"));
    chkDisplayWaitIcon->setGeometry(8, 292, 250, 20);
    chkDisplayWaitIcon->setVisible(false);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(179, 299, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(260, 299, 75, 25);
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setGeometry(341, 299, 75, 25);

    setTabOrder(grbFont, grbColor);
    setTabOrder(grbColor, grbPrintMargins);
    setTabOrder(txtMarginLeft, txtMarginRight);
    setTabOrder(txtMarginRight, txtMarginTop);
    setTabOrder(txtMarginTop, txtMarginBottom);
    setTabOrder(grbPrintMargins, chkDisplayWaitIcon);
    setTabOrder(chkDisplayWaitIcon, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, btnHelp);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

    cboFont->Loaded();
    cboFontPre->Loaded();
    FormCreate();
    cboFontSize->Loaded();
}

void TfrmExplorerOptions::FormCreate()
{
    TfrmVekForm::FormCreate();
    if (cboFontSize->count() > 0)
        return;
    // List position p stands for text size 5 - p.
    for (const char *size : {"Largest", "Larger", "Medium", "Smaller", "Smallest"})
        cboFontSize->addItem(QString::fromLatin1(size));
}

void TfrmExplorerOptions::SetFontName(TVekFontCombo *Combo, const QString &Name)
{
    const int index = Combo->findText(Name, Qt::MatchFixedString);
    if (index >= 0)
        Combo->setCurrentIndex(index);
    else
        Combo->setEditText(Name);
}

QString TfrmExplorerOptions::FontName(const TVekFontCombo *Combo) { return Combo->currentText(); }

void TfrmExplorerOptions::btnHelpClick() { Application().HelpContext(kHelpContext); }

bool EditExplorerOptions(QWidget *Parent)
{
    if (!ExplorerOptions())
        CreateExplorerOptions();
    TExplorerOptions &options = *ExplorerOptions();
    TfrmExplorerOptions form(Parent ? Parent->window() : nullptr);
    if (Parent)
        form.setWindowModality(Qt::WindowModal);
    form.SetFontName(form.cboFont, options.FontName());
    form.SetFontName(form.cboFontPre, options.FontNamePre());
    form.cboFontSize->setCurrentIndex(5 - options.FontSize());
    form.cleColorText->SetVekSelectedColor(options.ColorText());
    form.cleColorBackground->SetVekSelectedColor(options.ColorBackground());
    form.cleColorHyperlink->SetVekSelectedColor(options.ColorHyperlink());
    form.cleColorHyperlinkHover->SetVekSelectedColor(options.ColorHyperlinkHover());
    form.chkDisplayWaitIcon->setChecked(options.DisplayWaitIcon());
    form.txtMarginLeft->SetValue(TwipsToUnits(options.MarginLeft));
    form.txtMarginRight->SetValue(TwipsToUnits(options.MarginRight));
    form.txtMarginTop->SetValue(TwipsToUnits(options.MarginTop));
    form.txtMarginBottom->SetValue(TwipsToUnits(options.MarginBottom));
    if (form.ShowModal() != QDialog::Accepted)
        return false;

    form.hide();
    if (QWidget *main = Application().MainForm())
        main->repaint();
    options.SetFontName(TfrmExplorerOptions::FontName(form.cboFont));
    options.SetFontNamePre(TfrmExplorerOptions::FontName(form.cboFontPre));
    options.SetFontSize(5 - form.cboFontSize->currentIndex());
    options.SetColorText(form.cleColorText->VekSelectedColor());
    options.SetColorBackground(form.cleColorBackground->VekSelectedColor());
    options.SetColorHyperlink(form.cleColorHyperlink->VekSelectedColor());
    options.SetColorHyperlinkHover(form.cleColorHyperlinkHover->VekSelectedColor());
    options.SetDisplayWaitIcon(form.chkDisplayWaitIcon->isChecked());
    options.MarginLeft = UnitsToTwips(float(form.txtMarginLeft->Value()));
    options.MarginRight = UnitsToTwips(float(form.txtMarginRight->Value()));
    options.MarginTop = UnitsToTwips(float(form.txtMarginTop->Value()));
    options.MarginBottom = UnitsToTwips(float(form.txtMarginBottom->Value()));
    RefreshVisibleForms();
    options.SaveToRegistry(true);
    return true;
}
