// TfrmMenuEditItemBase: the dialog in which the user edits one item of a
// user-editable menu (its title and shortcut). A concrete menu derives its
// own item dialog from it (the sites menu adds the address).
#pragma once

#include "core/VekForm.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class THotKey;
class TOrbMenuItem;
class TVekEdit;
class TVekGroupBox;

class TfrmMenuEditItemBase : public TfrmVekForm
{
    Q_OBJECT
public:
    explicit TfrmMenuEditItemBase(QWidget *parent = nullptr);

    // The dialog adds a new item (caption "Add Menu Item").
    bool New = false;
    // The help topic of the Help button (0: none).
    int HelpContextID = 0;

    // The controls from the item and back.
    virtual void SetData(const TOrbMenuItem &MenuItem);
    virtual void GetData(TOrbMenuItem &MenuItem);
    // False keeps the dialog from being shown.
    virtual bool InitForm() { return true; }

    // OK: a shortcut that an action of the main form already has is asked
    // about first; No keeps the dialog open.
    virtual void btnOKClick();
    void btnHelpClick();

    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnHelp;
    TVekGroupBox *grbMenuItem;
    QLabel *lblTitle;
    TVekEdit *txtTitle;
    QLabel *lblShortcut;
    THotKey *txtShortcut;

protected:
    void showEvent(QShowEvent *e) override;
};

// A class reference of an item dialog: makes one owned by parent.
using TMenuEditItemFormClass = std::function<std::unique_ptr<TfrmMenuEditItemBase>(QWidget *parent)>;

template <class T>
TMenuEditItemFormClass MenuEditItemFormClassOf()
{
    return [](QWidget *parent) { return std::unique_ptr<TfrmMenuEditItemBase>(new T(parent)); };
}
