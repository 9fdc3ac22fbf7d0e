// The sites menu: a user-editable menu (OrbMenu.h) of web sites. Each item
// opens its address in the web browser; an address may hold placeholders,
// "%Field%" or "%Table.Field%", that are filled from the record shown at the
// moment (through the program's database object). The menu is stored in
// "SitesMenu.dat" in the application data folder; its default content comes
// from the internet plug-in library (OrbInternetDLL.h).
//
// Placeholder values are percent-encoded whole (UTF-8; only letters,
// digits and "-._~" stay as they are), so a value never changes the
// address around it.
#pragma once

#include "browse/menus/OrbMenu.h"

class TDBField;

class TSitesMenuItem : public TOrbMenuItem
{
public:
    explicit TSitesMenuItem(TCollection *collection = nullptr) : TOrbMenuItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TSitesMenuItem"); }
    // Url from a TSitesMenuItem, then the base copy.
    void Assign(const TPersistent &source) override;

    const QString &Url() const { return FUrl; }
    void SetUrl(const QString &value);

protected:
    // After the base data: vaList Url vaNull.
    void DoReadData(TReader &r) override;
    void DoWriteData(TWriter &w) const override;

private:
    QString FUrl;
};

class TSitesMenuItems : public TOrbMenuItems
{
public:
    TSitesMenuItems() : TOrbMenuItems(CollectionItemClassOf<TSitesMenuItem>()) {}
    QString ClassName() const override { return QStringLiteral("TSitesMenuItems"); }
    TSitesMenuItem *Add() { return static_cast<TSitesMenuItem *>(TOrbMenuItems::Add()); }
    TSitesMenuItem *Item(int index) const { return static_cast<TSitesMenuItem *>(TOrbMenuItems::Item(index)); }
    // Column 2 sorts by Url; other columns as the base.
    void Sort(int ColNo) override;
};

class TSitesMenu : public TOrbMenu
{
public:
    // Filename: the application data folder + "SitesMenu.dat".
    TSitesMenu();

    // Opens the clicked item's address, with its placeholders filled while
    // a database is open. MenuItemChosen may cancel.
    void Click(QAction *Sender) override;
    int GetImageIndex(const TOrbMenuItem &Item) override;
    // One group "Sites Menu" of level 0 with the plug-in library's entries.
    // A failure is shown in the error box "Add Default Sites"; S stays empty.
    void AddDefaultMenuItems(QByteArray &S) override;
    // The sites menu editor; True (and the menu rebuilt) after OK.
    bool Edit() override;

    // The plug-in library's entries (nothing without a loader in the
    // application object); the library is freed again in every case.
    virtual void AddInternetItems(TSitesMenuItems &Items);
    virtual void AdjustInternetItem(QString & /*Title*/, QString & /*Url*/) {}
    // The text of "%SEARCH%"; empty here.
    virtual void GetSearchText(QString &Text) { Text.clear(); }
    // Fills the placeholders of Url from the current record (A and B are a
    // deriving product's; -1 here).
    virtual void ReplacePlaceholders(QString &Url, int &A, int &B);

protected:
    // What the placeholders read from the program's database object
    // (SchemaDatabase.h): whether a database is open, the first-level table,
    // a field found by its names and its value in the current record.
    // Without the object no database is open.
    virtual bool NoDatabase() const;
    virtual QString Level1Table() const;
    // The field of the table, each found by name, XML name, user name or
    // alternative name (the database object's XML builder); nullptr when
    // either is missing.
    virtual TDBField *FindFieldByName(const QString &Table, const QString &Field) const;
    // The field's value in the current record as text (the database
    // object's GetFieldValue); raises when it cannot be read.
    virtual QString GetFieldValue(TDBField *Field) const;
};

// A value as it goes into an address: UTF-8, every byte but letters,
// digits and "-._~" as %XX.
QString EncodePlaceholderValue(const QString &Value);
