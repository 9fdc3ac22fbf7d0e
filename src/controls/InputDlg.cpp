#include "controls/InputDlg.h"

#include "controls/VekEdit.h"
#include "platform/vcl/DialogService.h"

#include <QLabel>
#include <QPushButton>

TfrmInputDlg::TfrmInputDlg(QWidget *parent) : TfrmVekForm(parent)
{
    setObjectName(QStringLiteral("frmInputDlg"));
    resize(282, 94);
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setGeometry(8, 8, 266, 16);
    lblPrompt->setWordWrap(true);
    lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    txtValue = new TVekEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    txtValue->setGeometry(8, 26, 266, 21);
    txtValue->SetAutoCapitalize(false);
    txtValue->SetInsertDateOK(true);
    txtValue->SetInsertTimeOK(true);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(118, 61, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(199, 61, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(txtValue, &QLineEdit::textChanged, this, [this] { txtValueChange(); });
    txtValue->Loaded();
    UpdateOKButton();
}

void TfrmInputDlg::SetAcceptEmpty(bool v)
{
    FAcceptEmpty = v;
    UpdateOKButton();
}

void TfrmInputDlg::Setup(const TInputBoxRequest &Request)
{
    setWindowTitle(Request.Caption);
    lblPrompt->setText(Request.Prompt);
    txtValue->setMaxLength(Request.MaxLength > 0 ? Request.MaxLength : 32767);
    txtValue->setText(Request.Value);
    txtValue->SetAutoCapitalize(Request.AutoCapitalize);
    txtValue->setEchoMode(Request.Password ? QLineEdit::Password : QLineEdit::Normal);
    SetAcceptEmpty(Request.AcceptEmpty);
}

void TfrmInputDlg::UpdateOKButton()
{
    btnOK->setEnabled(FAcceptEmpty || !txtValue->text().trimmed().isEmpty());
}

void TfrmInputDlg::FormShow()
{
    UpdateOKButton();
}

void TfrmInputDlg::txtValueChange()
{
    UpdateOKButton();
}

void TfrmInputDlg::showEvent(QShowEvent *e)
{
    TfrmVekForm::showEvent(e);
    FormShow();
}
