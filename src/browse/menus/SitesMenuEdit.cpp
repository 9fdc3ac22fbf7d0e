#include "browse/menus/SitesMenuEdit.h"

#include "browse/menus/SitesMenu.h"
#include "controls/VekEdit.h"
#include "controls/VekImageList.h"
#include "controls/VekListView.h"
#include "controls/VekSmallControls.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "platform/vcl/HotKey.h"
#include "platform/win/Registry.h"

#include <QLabel>
#include <QPushButton>

// ---------------------------------------------------------------- item dialog

TfrmSitesMenuEditItem::TfrmSitesMenuEditItem(QWidget *parent) : TfrmMenuEditItemBase(parent)
{
    setObjectName(QStringLiteral("frmSitesMenuEditItem"));
    HelpContextID = 622000;
    resize(539, 152);
    grbMenuItem->setGeometry(8, 4, 434, 140);
    txtTitle->setGeometry(96, 20, 324, 21);
    lblUrl = new QLabel(QStringLiteral("Address"), grbMenuItem);
    lblUrl->setGeometry(12, 50, 80, 21);
    txtUrl = new TVekEdit(grbMenuItem);
    txtUrl->setObjectName(QStringLiteral("txtUrl"));
    txtUrl->setMaxLength(255);
    txtUrl->SetAutoCapitalize(false);
    txtUrl->setGeometry(96, 50, 324, 21);
    lblUrl->setBuddy(txtUrl);
    lblShortcut->setGeometry(12, 80, 80, 21);
    txtShortcut->setGeometry(96, 80, 200, 21);
    setTabOrder(txtTitle, txtUrl);
    setTabOrder(txtUrl, txtShortcut);
    btnOK->setGeometry(456, 8, 75, 25);
    btnCancel->setGeometry(456, 39, 75, 25);
    btnHelp->setGeometry(456, 119, 75, 25);
    btnOK->setEnabled(false);
    connect(txtUrl, &QLineEdit::textChanged, this, [this] { txtUrlChange(); });
}

void TfrmSitesMenuEditItem::txtUrlChange()
{
    btnOK->setEnabled(!txtUrl->text().isEmpty());
}

void TfrmSitesMenuEditItem::SetData(const TOrbMenuItem &MenuItem)
{
    TfrmMenuEditItemBase::SetData(MenuItem);
    if (const auto *item = dynamic_cast<const TSitesMenuItem *>(&MenuItem))
        txtUrl->setText(item->Url());
}

void TfrmSitesMenuEditItem::GetData(TOrbMenuItem &MenuItem)
{
    TfrmMenuEditItemBase::GetData(MenuItem);
    if (Trim(MenuItem.Title()).isEmpty())
        MenuItem.SetTitle(txtUrl->text());
    const QString url = CleanURL(txtUrl->text());
    txtUrl->setText(url);
    if (auto *item = dynamic_cast<TSitesMenuItem *>(&MenuItem))
        item->SetUrl(url);
}

// ---------------------------------------------------------------- menu editor

TfrmSitesMenuEdit::TfrmSitesMenuEdit(QWidget *parent) : TfrmMenuEditBase(parent)
{
    setObjectName(QStringLiteral("frmSitesMenuEdit"));
    setWindowTitle(QStringLiteral("Edit Sites Menu"));
    HelpContextID = 619000;
    ltvItems->setColumnWidth(0, 150);
    ltvItems->AddColumn(QStringLiteral("Address"), 500);
    imlItems->AddBitmap(QStringLiteral("url16"), 0xFF00FF);
    if (AppInstance)
        Filename = AppInstance->GetAppDataFolder(true, true) + QStringLiteral("SitesMenu.dat");
    MenuEditItemFormClass = MenuEditItemFormClassOf<TfrmSitesMenuEditItem>();
    MenuItemClass = CollectionItemClassOf<TSitesMenuItem>();
    MenuItemsClass = OrbMenuItemsClassOf<TSitesMenuItems>();
}

void TfrmSitesMenuEdit::ShowItem(QTreeWidgetItem *ListItem)
{
    TfrmMenuEditBase::ShowItem(ListItem);
    const auto *item = dynamic_cast<const TSitesMenuItem *>(EntryItem(ListItem));
    if (!item || item->MenuType() != mtyMenuItem)
        return;
    ListItem->setIcon(0, QIcon(imlItems->Image(1)));
    TVekListView::SetSubItems(ListItem, {item->Url()});
}

void TfrmSitesMenuEdit::LoadSettings()
{
    TfrmMenuEditBase::LoadSettings();
    TRegIniFile ini(SettingsKey());
    ltvItems->setColumnWidth(0, ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Col1Width"), ScalePixels(150)));
    ltvItems->setColumnWidth(1, ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Col2Width"), ScalePixels(500)));
}

void TfrmSitesMenuEdit::SaveSettings()
{
    TfrmMenuEditBase::SaveSettings();
    TRegIniFile ini(SettingsKey());
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Col1Width"), ltvItems->columnWidth(0));
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("Col2Width"), ltvItems->columnWidth(1));
}
