// TfrmExplorerOptions: the modal dialog "Explorer Options" in which the user
// edits the record browsers' display options (fonts, text size, colours,
// print margins). EditExplorerOptions runs it over a window and, on OK,
// stores the options and applies them to every live browser.
#pragma once

#include "core/VekForm.h"

class QLabel;
class QPushButton;
class QWidget;
class TVekCheckBox;
class TVekColorEdit;
class TVekComboBox;
class TVekFontCombo;
class TVekGroupBox;
class TVekNumericEdit;

class TfrmExplorerOptions : public TfrmVekForm
{
    Q_OBJECT
public:
    static constexpr int kHelpContext = 522000;

    explicit TfrmExplorerOptions(QWidget *parent = nullptr);

    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnHelp;
    TVekGroupBox *grbFont;
    QLabel *lblFont;
    TVekFontCombo *cboFont;
    QLabel *lblFontPre;
    TVekFontCombo *cboFontPre;
    QLabel *lblFontSize;
    TVekComboBox *cboFontSize;
    TVekGroupBox *grbColor;
    QLabel *lblColorText;
    TVekColorEdit *cleColorText;
    QLabel *lblBackground;
    TVekColorEdit *cleColorBackground;
    QLabel *lblHyperlink;
    TVekColorEdit *cleColorHyperlink;
    QLabel *lblHyperlinkHover;
    TVekColorEdit *cleColorHyperlinkHover;
    TVekGroupBox *grbPrintMargins;
    QLabel *lblLeftMargin;
    TVekNumericEdit *txtMarginLeft;
    QLabel *lblTopMargin;
    TVekNumericEdit *txtMarginTop;
    QLabel *lblRightMargin;
    TVekNumericEdit *txtMarginRight;
    QLabel *lblBottomMargin;
    TVekNumericEdit *txtMarginBottom;
    TVekCheckBox *chkDisplayWaitIcon;

    // The font combos show the family; an uninstalled family keeps its name.
    void SetFontName(TVekFontCombo *Combo, const QString &Name);
    static QString FontName(const TVekFontCombo *Combo);

    void btnHelpClick();

protected:
    void FormCreate() override;
};

// Runs the options dialog over Parent (window-modal when Parent is given):
// filled from the program's options (made first when there are none), on
// OK stored in the registry and applied to every live browser. True on OK.
bool EditExplorerOptions(QWidget *Parent);
