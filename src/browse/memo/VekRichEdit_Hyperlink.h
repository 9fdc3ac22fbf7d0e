// TfrmVekRichEdit_Hyperlink: the dialog that edits one link of the memo
// editor: its address (a web address, folder or file) and its title. OK is
// enabled only while the trimmed address is not empty; on OK title and
// address are trimmed and an empty title takes the address.
#pragma once

#include "core/VekForm.h"
#include "platform/vcl/OpenDialog.h"

class QLabel;
class QPushButton;
class TVekEdit;
class TVekGroupBox;

class TfrmVekRichEdit_Hyperlink : public TfrmVekForm
{
    Q_OBJECT
public:
    explicit TfrmVekRichEdit_Hyperlink(QWidget *parent = nullptr);

    TVekGroupBox *grpLink;
    QLabel *lblAddress;
    TVekEdit *txtAddress;
    QPushButton *btnFolder;
    QPushButton *btnFile;
    QLabel *lblTitle;
    TVekEdit *txtTitle;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    TOpenDialog dlgFile;

    void FormShow();
    void txtAddressChange();
    void btnFolderClick();
    void btnFileClick();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;
};
