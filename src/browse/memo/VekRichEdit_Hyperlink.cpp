#include "browse/memo/VekRichEdit_Hyperlink.h"

#include "controls/VekEdit.h"
#include "controls/VekSmallControls.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/win/PathUtils.h"

#include <QLabel>
#include <QPushButton>

TfrmVekRichEdit_Hyperlink::TfrmVekRichEdit_Hyperlink(QWidget *parent) : TfrmVekForm(parent)
{
    setObjectName(QStringLiteral("frmVekRichEdit_Hyperlink"));
    setWindowTitle(QStringLiteral("Hyperlink"));
    resize(576, 143);

    grpLink = new TVekGroupBox(this);
    grpLink->setObjectName(QStringLiteral("grpLink"));
    grpLink->setGeometry(8, 4, 560, 98);
    lblAddress = new QLabel(QStringLiteral("Address (URL/Folder/Filename)"), grpLink);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    lblAddress->setGeometry(10, 14, 372, 16);
    txtAddress = new TVekEdit(grpLink);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setGeometry(10, 31, 372, 21);
    txtAddress->setMaxLength(255);
    txtAddress->SetAutoCapitalize(false);
    btnFolder = new QPushButton(QStringLiteral("Folder..."), grpLink);
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    btnFolder->setGeometry(392, 29, 75, 25);
    btnFile = new QPushButton(QStringLiteral("File..."), grpLink);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    btnFile->setGeometry(475, 29, 75, 25);
    lblTitle = new QLabel(QStringLiteral("Title"), grpLink);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(10, 54, 372, 16);
    txtTitle = new TVekEdit(grpLink);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setGeometry(10, 71, 540, 21);
    txtTitle->setMaxLength(100);
    txtTitle->SetAutoCapitalize(true);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(412, 110, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(493, 110, 75, 25);

    dlgFile.Filter = QStringLiteral("All files|*.*");
    dlgFile.Title = QStringLiteral("Select File");

    connect(txtAddress, &QLineEdit::textChanged, this, [this] { txtAddressChange(); });
    connect(btnFolder, &QPushButton::clicked, this, [this] { btnFolderClick(); });
    connect(btnFile, &QPushButton::clicked, this, [this] { btnFileClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    txtAddress->Loaded();
    txtTitle->Loaded();
    FormShow();
}

void TfrmVekRichEdit_Hyperlink::showEvent(QShowEvent *e)
{
    TfrmVekForm::showEvent(e);
    FormShow();
}

void TfrmVekRichEdit_Hyperlink::FormShow()
{
    btnOK->setEnabled(!Trim(txtAddress->text()).isEmpty());
}

void TfrmVekRichEdit_Hyperlink::txtAddressChange()
{
    FormShow();
}

void TfrmVekRichEdit_Hyperlink::btnFolderClick()
{
    QString folder = ExtractFilePath(Trim(txtAddress->text()));
    if (folder.isEmpty())
        folder = GetDocumentsFolder();
    if (SelectFolder(folder))
        txtAddress->setText(folder);
}

void TfrmVekRichEdit_Hyperlink::btnFileClick()
{
    const QString address = Trim(txtAddress->text());
    if (IsFilePath(address)) {
        dlgFile.InitialDir = ExtractFilePath(address);
        dlgFile.FileName = ExtractFileName(address);
    } else {
        dlgFile.InitialDir = GetDocumentsFolder();
        dlgFile.FileName.clear();
    }
    if (dlgFile.Execute())
        txtAddress->setText(dlgFile.FileName);
}

void TfrmVekRichEdit_Hyperlink::btnOKClick()
{
    txtTitle->setText(Trim(txtTitle->text()));
    txtAddress->setText(Trim(txtAddress->text()));
    if (txtTitle->text().isEmpty())
        txtTitle->setText(txtAddress->text());
    accept();
}
