// TfrmInputDlg: the one-line input dialog (prompt, edit, OK and Cancel).
// Without AcceptEmpty, OK is enabled only while the trimmed text is not
// empty.
#pragma once

#include "core/VekForm.h"

class QLabel;
class QPushButton;
class TVekEdit;
struct TInputBoxRequest;

class TfrmInputDlg : public TfrmVekForm
{
    Q_OBJECT
public:
    explicit TfrmInputDlg(QWidget *parent = nullptr);

    bool AcceptEmpty() const { return FAcceptEmpty; }
    void SetAcceptEmpty(bool v);
    // Fills caption, prompt, text, maximum length, capitalisation, password
    // mode and AcceptEmpty from an input box request.
    void Setup(const TInputBoxRequest &Request);

    QLabel *lblPrompt;
    TVekEdit *txtValue;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    void FormShow();
    void txtValueChange();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void UpdateOKButton();
    bool FAcceptEmpty = false;
};
