// Menus that the user can edit: a menu object keeps a list of items (title,
// shortcut, separator) arranged in groups that become nested submenus, and
// stores them in a menu file in the component-stream encoding. Load builds
// the items into a submenu (a QMenu) of the program; the menu editor
// (MenuEditBase.h) reads and writes the same file. TOrbMenu is abstract: a
// concrete menu (the sites menu) supplies the default content, the click
// action and the editor.
//
// Menu file:
//   "TPF0"
//   vaList                                     the groups
//     per group:
//     vaList                                   group start
//       vaList Title(string) Level(integer) vaNull     group header
//       vaList                                 the items
//         per item: vaList <the item's own data> vaNull
//       vaNull
//     vaNull                                   group end
//   vaNull                                     end of the groups
// An item's own data: vaList Title MenuType Shortcut vaNull, followed by the
// lists a subclass appends. A file without the shortcut value loads it as 0.
//
// Levels: a group of level 0 holds items of the menu itself; any other level
// L makes a submenu, placed by the level P of the group before it: for L > P
// inside that group (one step deeper, however far L jumps); for L = P beside
// it; for L < P in the container (P - L + 1) steps up from it, so that
// levels 0, 1, 3, 3 put the last two groups side by side inside the first
// submenu, and 0, 1, 3, 2 the last group beside the first submenu. The way
// up stops at the menu itself, and a level below 1 counts as 1: so levels
// that jump (0, 1, 3, 1) or are negative still give a tree whose every
// submenu has a parent. Submenus nest at most kMaxMenuDepth deep; a deeper
// group goes beside the deepest.
// A submenu needs a group before it: when the first group is not of level
// 0, Load builds nothing (the editor puts such a group below its root).
#pragma once

#include "browse/schema/ComponentStream.h"
#include "platform/vcl/BaseClasses.h"
#include "platform/vcl/ShortCut.h"

#include <QByteArray>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class TOrbMenu;
class TOrbMenuItems;

enum TOrbMenuType { mtySeparator = 0, mtyMenuItem = 1 };

class TOrbMenuItem : public TCollectionItem
{
public:
    explicit TOrbMenuItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TOrbMenuItem"); }
    // From a TOrbMenuItem: Group, MenuType, Title and Shortcut; from
    // anything else nothing.
    void Assign(const TPersistent &source) override;

    // The title of the submenu the item was loaded from; empty for items of
    // the menu itself.
    const QString &Group() const { return FGroup; }
    void SetGroup(const QString &value);
    TOrbMenuType MenuType() const { return FMenuType; }
    void SetMenuType(TOrbMenuType value);
    TShortCut Shortcut() const { return FShortcut; }
    void SetShortcut(TShortCut value);
    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &value);

    // The item's entry in a menu file: vaList, DoReadData/DoWriteData, vaNull.
    void ReadData(TReader &r);
    void WriteData(TWriter &w) const;

protected:
    // The item's own data; a subclass that stores more appends its own list
    // after calling the base. Values out of range raise EReadError.
    virtual void DoReadData(TReader &r);
    virtual void DoWriteData(TWriter &w) const;

private:
    QString FGroup;
    TOrbMenuType FMenuType = mtyMenuItem;
    TShortCut FShortcut = 0;
    QString FTitle;
};

// Makes a new, empty item list of a menu's list class.
using TOrbMenuItemsClass = std::function<std::unique_ptr<TOrbMenuItems>()>;

template <class T>
TOrbMenuItemsClass OrbMenuItemsClassOf()
{
    return [] { return std::unique_ptr<TOrbMenuItems>(new T()); };
}

class TOrbMenuItems : public TCollection
{
public:
    explicit TOrbMenuItems(TCollectionItemClass itemClass = CollectionItemClassOf<TOrbMenuItem>());
    QString ClassName() const override { return QStringLiteral("TOrbMenuItems"); }

    TOrbMenuItem *Add() { return static_cast<TOrbMenuItem *>(TCollection::Add()); }
    TOrbMenuItem *Item(int index) const { return static_cast<TOrbMenuItem *>(Items(index)); }

    // vaList, the items until the end of the list, vaNull.
    void ReadData(TReader &r);
    // vaList, every item, vaNull.
    void WriteData(TWriter &w) const;
    // Sorts by a list column: 1 by Title; other columns leave the order.
    virtual void Sort(int ColNo);

protected:
    virtual void DoReadData(TReader &r);
    virtual void DoWriteData(TWriter &w) const;
    // Selection sort over the positions by the texts key gives, compared as
    // UTF-16 code units; items exchange their contents through Assign.
    void SortBy(const std::function<QString(const TOrbMenuItem &)> &key);

private:
    TCollectionItemClass FItemClass;
};

// Reads a menu file group by group. An empty buffer has no groups; a buffer
// that is not a menu file raises EReadError from the constructor.
class TOrbMenuFileReader
{
public:
    explicit TOrbMenuFileReader(const QByteArray &data);
    // Reads the next group's header into Title and Level; False after the
    // last group. Then ReadItems reads its items. A broken file raises
    // EReadError.
    bool NextGroup(QString &Title, int64_t &Level);
    // The depth below the menu of the group read last (MenuGroupDepth).
    int Depth() const { return FDepth; }
    // The items of the group whose header was read last (Items is emptied
    // first).
    void ReadItems(TOrbMenuItems &Items);

private:
    TReader FReader;
    bool FEnded = false;
    int FDepth = 0;
    int64_t FLevel = 0;
};

// Writes a menu file: Begin, the groups, End.
class TOrbMenuFileWriter
{
public:
    TOrbMenuFileWriter();
    void WriteGroup(const QString &Title, int64_t Level, const TOrbMenuItems &Items);
    // The whole file.
    QByteArray End();

private:
    QByteArray FData;
    TWriter FWriter;
};

// The depth below the menu of a group of Level that follows a group of
// PreviousLevel at CurrentDepth (0: the menu itself): 0 for level 0; one
// deeper than the group before for a higher level; beside it for the same
// level; (PreviousLevel - Level) steps higher for a lower one. A negative
// level counts as 1; the result stays between 1 and kMaxMenuDepth.
int MenuGroupDepth(int64_t Level, int64_t PreviousLevel, int CurrentDepth);
constexpr int kMaxMenuDepth = 64;

// The menu file's bytes: empty when the file does not exist. Only regular
// files are read, at most kMaxMenuFileSize bytes; a larger or unreadable
// file raises EFOpenError or EReadError.
QByteArray ReadMenuFile(const QString &Filename);
constexpr qint64 kMaxMenuFileSize = 16 * 1024 * 1024;
// The menu file's bytes when the file exists, else the default content of
// Defaults (nothing without one).
QByteArray ReadMenuFileOrDefaults(const QString &Filename, TOrbMenu *Defaults);
// Writes the bytes through a temporary file renamed over the old one, so a
// failed save leaves the old file as it was. Raises EFCreateError or
// EWriteError naming the file.
void WriteMenuFile(const QString &Filename, const QByteArray &Data);

class TOrbMenu
{
public:
    // Sender, var Cancel.
    using TMenuItemChosenEvent = std::function<void(TOrbMenu *Sender, bool &Cancel)>;

    TOrbMenu();
    virtual ~TOrbMenu();
    TOrbMenu(const TOrbMenu &) = delete;
    TOrbMenu &operator=(const TOrbMenu &) = delete;

    QString Filename;
    int32_t ImageIndexBase = 0;
    TMenuItemChosenEvent MenuItemChosen;
    // The number of actions the submenu held when it was assigned; they are
    // never removed.
    int DefaultMenuItems = 0;
    TCollectionItemClass MenuItemClass = CollectionItemClassOf<TOrbMenuItem>();
    TOrbMenuItemsClass MenuItemsClass = OrbMenuItemsClassOf<TOrbMenuItems>();

    // Where the items are built. Assigning another submenu records its
    // present number of actions in DefaultMenuItems.
    QMenu *Menu() const { return FMenu; }
    void SetMenu(QMenu *value);
    // The loaded items in build order, separators included; a built
    // action's data (its tag) is its index here.
    TOrbMenuItems *MenuItems() const { return FMenuItems.get(); }

    // Only with a submenu: empties MenuItems and frees the submenu's actions
    // from the last one down to index DefaultMenuItems.
    void Clear();
    // Builds the menu from the menu file, or from the default content when
    // the file does not exist. Never reports: a broken file gives the part
    // built before the fault.
    void Load();
    // Load when the menu file does not exist.
    void AutoRebuild();

    // What a concrete menu supplies.
    virtual void Click(QAction *Sender) = 0;
    virtual int GetImageIndex(const TOrbMenuItem &Item);
    // Writes the default menu file into S.
    virtual void AddDefaultMenuItems(QByteArray &S) = 0;
    // Runs the editor; True when the menu changed.
    virtual bool Edit() = 0;

protected:
    // Made by the concrete menu's constructor from MenuItemsClass.
    std::unique_ptr<TOrbMenuItems> FMenuItems;

private:
    // Adds the items of one group to container and to MenuItems.
    void BuildItems(QMenu *container, const QString &group, const TOrbMenuItems &items);
    QPointer<QMenu> FMenu;
};
