// The templates of the record browser: named templates (the home page, a
// table's pages, ...) and the folder they live in, with the memo converter
// that fills memo placeholders of the pages. The product fills the list
// and stores the user's choices.
#pragma once

#include "browse/memo/MemoToHTML.h"
#include "platform/vcl/BaseClasses.h"

#include <QString>

class TTemplateItem : public TCollectionItem
{
public:
    explicit TTemplateItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TTemplateItem"); }
    void Assign(const TPersistent &source) override;

    QString FileName;     // the default template file
    QString UserFileName; // a file the user chose instead; empty when none
    QString TemplateID;   // the name pages and the browser ask for, e.g. "HomeMain"
};

class TTemplateList : public TCollection
{
public:
    TTemplateList() : TCollection(CollectionItemClassOf<TTemplateItem>()) {}
    QString ClassName() const override { return QStringLiteral("TTemplateList"); }
    TTemplateItem *Add() { return static_cast<TTemplateItem *>(TCollection::Add()); }
    TTemplateItem *Item(int index) const { return static_cast<TTemplateItem *>(Items(index)); }

    // The templates folder the user chose; empty for the default one.
    QString Folder;
};

class TTemplates
{
public:
    // The templates folder with a trailing "/": the list's Folder when set,
    // else the application's ExplorerFolder taken from the application
    // data folder (or the program's folder when it is not there).
    QString GetFolder() const;
    // Index of the first template whose ID equals TemplateID without regard
    // to case; -1 when none.
    int IndexOf(const QString &TemplateID) const;
    // The full path of the template with that ID (the user's file when
    // chosen), relative names taken from the templates folder; empty when
    // the ID is unknown.
    QString TemplateFile(const QString &TemplateID) const;

    TMemoConverter MemoConverter;
    TTemplateList TemplateList;
};
