#include "browse/menus/MenuEditItemBase.h"

#include "browse/menus/OrbMenu.h"
#include "controls/VekEdit.h"
#include "controls/VekSmallControls.h"
#include "core/OrbConfigProcs.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/HotKey.h"
#include "platform/vcl/MessageBoxFlags.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

TfrmMenuEditItemBase::TfrmMenuEditItemBase(QWidget *parent) : TfrmVekForm(parent)
{
    setObjectName(QStringLiteral("frmMenuEditItemBase"));
    setWindowTitle(QStringLiteral("Edit Menu Item"));
    grbMenuItem = new TVekGroupBox(this);
    grbMenuItem->setObjectName(QStringLiteral("grbMenuItem"));
    grbMenuItem->setGeometry(8, 4, 310, 120);
    lblTitle = new QLabel(QStringLiteral("Title"), grbMenuItem);
    lblTitle->setGeometry(12, 20, 80, 21);
    txtTitle = new TVekEdit(grbMenuItem);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setMaxLength(100);
    txtTitle->SetAutoCapitalize(true);
    txtTitle->SetInsertDateOK(true);
    txtTitle->SetInsertTimeOK(true);
    txtTitle->setGeometry(96, 20, 200, 21);
    lblTitle->setBuddy(txtTitle);
    lblShortcut = new QLabel(QStringLiteral("Shortcut"), grbMenuItem);
    lblShortcut->setGeometry(12, 50, 80, 21);
    txtShortcut = new THotKey(grbMenuItem);
    txtShortcut->setObjectName(QStringLiteral("txtShortcut"));
    txtShortcut->setGeometry(96, 50, 200, 21);
    lblShortcut->setBuddy(txtShortcut);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    connect(btnOK, &QPushButton::clicked, this, Guard(btnOK, [this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, Guard(btnHelp, [this] { btnHelpClick(); }));
    resize(415, 132);
    btnOK->setGeometry(332, 8, 75, 25);
    btnCancel->setGeometry(332, 39, 75, 25);
    btnHelp->setGeometry(332, 99, 75, 25);
}

void TfrmMenuEditItemBase::showEvent(QShowEvent *e)
{
    setWindowTitle(New ? QStringLiteral("Add Menu Item") : QStringLiteral("Edit Menu Item"));
    TfrmVekForm::showEvent(e);
}

void TfrmMenuEditItemBase::SetData(const TOrbMenuItem &MenuItem)
{
    txtTitle->setText(MenuItem.Title());
    txtShortcut->SetHotKey(MenuItem.Shortcut());
}

void TfrmMenuEditItemBase::GetData(TOrbMenuItem &MenuItem)
{
    MenuItem.SetTitle(txtTitle->text());
    MenuItem.SetShortcut(txtShortcut->HotKey());
}

void TfrmMenuEditItemBase::btnOKClick()
{
    const TShortCut hotKey = txtShortcut->HotKey();
    if (hotKey != 0) {
        if (const QWidget *main = Application().MainForm()) {
            const QKeySequence sequence = ShortCutToKeySequence(hotKey);
            const QList<QAction *> actions = main->findChildren<QAction *>();
            const bool inUse = std::any_of(actions.begin(), actions.end(),
                                           [&](const QAction *a) { return a->shortcuts().contains(sequence); });
            if (inUse && ShowMsgBox(QStringLiteral("This shortcut is already in use.\r\nContinue?"),
                                    lblShortcut->text(), MB_YESNO | MB_ICONQUESTION) == IDNO)
                return;
        }
    }
    accept();
}

void TfrmMenuEditItemBase::btnHelpClick()
{
    if (HelpContextID != 0)
        Application().HelpContext(HelpContextID);
}
