// The sites menu's pair of editor dialogs: the menu editor with an address
// column and the item dialog with the address field.
#pragma once

#include "browse/menus/MenuEditBase.h"
#include "browse/menus/MenuEditItemBase.h"

class TfrmSitesMenuEditItem : public TfrmMenuEditItemBase
{
    Q_OBJECT
public:
    explicit TfrmSitesMenuEditItem(QWidget *parent = nullptr);

    // Also the address.
    void SetData(const TOrbMenuItem &MenuItem) override;
    // A blank title takes the address; the address is stored cleaned.
    void GetData(TOrbMenuItem &MenuItem) override;

    QLabel *lblUrl;
    TVekEdit *txtUrl;

private:
    // OK only while there is an address.
    void txtUrlChange();
};

class TfrmSitesMenuEdit : public TfrmMenuEditBase
{
    Q_OBJECT
public:
    // The menu file is "SitesMenu.dat" in the application data folder.
    explicit TfrmSitesMenuEdit(QWidget *parent = nullptr);

    QString RootCaption() const override { return QStringLiteral("Sites Menu"); }
    // A menu item also shows its picture and its address.
    void ShowItem(QTreeWidgetItem *ListItem) override;
    // Also the widths of the two columns.
    void LoadSettings() override;
    void SaveSettings() override;
};
