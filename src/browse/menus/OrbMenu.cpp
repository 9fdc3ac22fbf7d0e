#include "browse/menus/OrbMenu.h"

#include "core/VekCommonFiles.h"
#include "platform/vcl/Application.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace {

[[noreturn]] void InvalidValue() { throw EReadError(QStringLiteral("Invalid property value")); }

} // namespace

// ---------------------------------------------------------------- TOrbMenuItem

void TOrbMenuItem::Assign(const TPersistent &source)
{
    const auto *item = dynamic_cast<const TOrbMenuItem *>(&source);
    if (!item)
        return;
    SetGroup(item->FGroup);
    SetMenuType(item->FMenuType);
    SetTitle(item->FTitle);
    SetShortcut(item->FShortcut);
}

void TOrbMenuItem::SetGroup(const QString &value)
{
    if (FGroup != value)
        FGroup = value;
}

void TOrbMenuItem::SetMenuType(TOrbMenuType value)
{
    if (FMenuType != value)
        FMenuType = value;
}

void TOrbMenuItem::SetShortcut(TShortCut value)
{
    if (FShortcut != value)
        FShortcut = value;
}

void TOrbMenuItem::SetTitle(const QString &value)
{
    if (FTitle != value)
        FTitle = value;
}

void TOrbMenuItem::ReadData(TReader &r)
{
    r.ReadListBegin();
    DoReadData(r);
    r.ReadListEnd();
}

void TOrbMenuItem::WriteData(TWriter &w) const
{
    w.WriteListBegin();
    DoWriteData(w);
    w.WriteListEnd();
}

void TOrbMenuItem::DoReadData(TReader &r)
{
    r.ReadListBegin();
    SetTitle(r.ReadString());
    const int64_t type = r.ReadInteger();
    if (type != mtySeparator && type != mtyMenuItem)
        InvalidValue();
    SetMenuType(static_cast<TOrbMenuType>(type));
    TShortCut shortCut = 0;
    if (!r.EndOfList()) {
        const int64_t value = r.ReadInteger();
        if (value < 0 || value > 0xFFFF)
            InvalidValue();
        shortCut = static_cast<TShortCut>(value);
    }
    SetShortcut(shortCut);
    r.ReadListEnd();
}

void TOrbMenuItem::DoWriteData(TWriter &w) const
{
    w.WriteListBegin();
    w.WriteString(FTitle);
    w.WriteInteger(FMenuType);
    w.WriteInteger(FShortcut);
    w.WriteListEnd();
}

// ---------------------------------------------------------------- TOrbMenuItems

TOrbMenuItems::TOrbMenuItems(TCollectionItemClass itemClass) : TCollection(itemClass), FItemClass(itemClass) {}

void TOrbMenuItems::ReadData(TReader &r)
{
    r.ReadListBegin();
    DoReadData(r);
    r.ReadListEnd();
}

void TOrbMenuItems::WriteData(TWriter &w) const
{
    w.WriteListBegin();
    DoWriteData(w);
    w.WriteListEnd();
}

void TOrbMenuItems::DoReadData(TReader &r)
{
    while (!r.EndOfList())
        Add()->ReadData(r);
}

void TOrbMenuItems::DoWriteData(TWriter &w) const
{
    for (int i = 0; i < Count(); ++i)
        Item(i)->WriteData(w);
}

void TOrbMenuItems::Sort(int ColNo)
{
    if (ColNo == 1)
        SortBy([](const TOrbMenuItem &item) { return item.Title(); });
}

void TOrbMenuItems::SortBy(const std::function<QString(const TOrbMenuItem &)> &key)
{
    const std::unique_ptr<TCollectionItem> temp(FItemClass(nullptr));
    for (int i = 0; i < Count(); ++i)
        for (int j = i + 1; j < Count(); ++j) {
            TOrbMenuItem *a = Item(i);
            TOrbMenuItem *b = Item(j);
            if (key(*b) < key(*a)) {
                temp->Assign(*a);
                a->Assign(*b);
                b->Assign(*temp);
            }
        }
}

// ---------------------------------------------------------------- menu file

TOrbMenuFileReader::TOrbMenuFileReader(const QByteArray &data) : FReader(data)
{
    if (data.isEmpty()) {
        FEnded = true;
        return;
    }
    FReader.ReadSignature();
    FReader.ReadListBegin();
}

bool TOrbMenuFileReader::NextGroup(QString &Title, int64_t &Level)
{
    if (FEnded)
        return false;
    if (FReader.EndOfList()) {
        FReader.ReadListEnd();
        FEnded = true;
        return false;
    }
    FReader.ReadListBegin();
    FReader.ReadListBegin();
    Title = FReader.ReadString();
    Level = FReader.ReadInteger();
    FReader.ReadListEnd();
    FDepth = MenuGroupDepth(Level, FLevel, FDepth);
    FLevel = Level;
    return true;
}

void TOrbMenuFileReader::ReadItems(TOrbMenuItems &Items)
{
    Items.Clear();
    Items.ReadData(FReader);
    FReader.ReadListEnd();
}

TOrbMenuFileWriter::TOrbMenuFileWriter() : FWriter(FData)
{
    FWriter.WriteSignature();
    FWriter.WriteListBegin();
}

void TOrbMenuFileWriter::WriteGroup(const QString &Title, int64_t Level, const TOrbMenuItems &Items)
{
    FWriter.WriteListBegin();
    FWriter.WriteListBegin();
    FWriter.WriteString(Title);
    FWriter.WriteInteger(Level);
    FWriter.WriteListEnd();
    Items.WriteData(FWriter);
    FWriter.WriteListEnd();
}

QByteArray TOrbMenuFileWriter::End()
{
    FWriter.WriteListEnd();
    return FData;
}

int MenuGroupDepth(int64_t Level, int64_t PreviousLevel, int CurrentDepth)
{
    // A negative level counts as 1.
    auto normal = [](int64_t l) { return l == 0 ? l : std::max<int64_t>(l, 1); };
    const int64_t level = normal(Level);
    const int64_t previous = normal(PreviousLevel);
    if (level == 0)
        return 0;
    int64_t depth;
    if (level > previous)
        depth = int64_t(CurrentDepth) + 1;
    else // the same level beside the last group, a lower one as many levels up
        depth = int64_t(CurrentDepth) - (previous - level);
    return static_cast<int>(std::clamp<int64_t>(depth, 1, kMaxMenuDepth));
}

QByteArray ReadMenuFile(const QString &Filename)
{
    const QFileInfo info(Filename);
    if (!info.exists())
        return QByteArray();
    if (!info.isFile())
        throw EFOpenError(Filename, QStringLiteral("It is not a regular file."));
    QFile f(Filename);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(Filename, f.errorString());
    QByteArray data = f.read(kMaxMenuFileSize + 1);
    if (f.error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Stream read error: \"%1\". %2").arg(Filename, f.errorString()));
    if (data.size() > kMaxMenuFileSize)
        throw EReadError(QStringLiteral("The menu file \"%1\" is larger than %2 bytes and is not read.")
                             .arg(Filename)
                             .arg(kMaxMenuFileSize));
    return data;
}

QByteArray ReadMenuFileOrDefaults(const QString &Filename, TOrbMenu *Defaults)
{
    if (FileExistsEx(Filename))
        return ReadMenuFile(Filename);
    QByteArray data;
    if (Defaults)
        Defaults->AddDefaultMenuItems(data);
    return data;
}

void WriteMenuFile(const QString &Filename, const QByteArray &Data)
{
    const QString folder = QFileInfo(Filename).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFCreateError(Filename, QStringLiteral("The folder \"%1\" could not be created.").arg(folder));
    QSaveFile f(Filename);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(Filename, f.errorString());
    if (f.write(Data) != Data.size() || !f.commit())
        throw EWriteError(QStringLiteral("Stream write error: \"%1\". %2").arg(Filename, f.errorString()));
}

// ---------------------------------------------------------------- TOrbMenu

TOrbMenu::TOrbMenu() = default;

TOrbMenu::~TOrbMenu()
{
    // The built actions call back into this object: they go with it.
    if (FMenu && FMenuItems)
        Clear();
}

void TOrbMenu::SetMenu(QMenu *value)
{
    if (FMenu == value)
        return;
    FMenu = value;
    DefaultMenuItems = value ? int(value->actions().size()) : 0;
}

int TOrbMenu::GetImageIndex(const TOrbMenuItem & /*Item*/) { return -1; }

void TOrbMenu::Clear()
{
    if (!FMenu)
        return;
    if (FMenuItems)
        FMenuItems->Clear();
    const QList<QAction *> actions = FMenu->actions();
    for (qsizetype i = actions.size() - 1; i >= DefaultMenuItems; --i) {
        QAction *action = actions.at(i);
        if (QMenu *sub = action->menu(); sub && sub->parent() == FMenu.data())
            delete sub; // its action goes with it
        else if (action->parent() == FMenu.data())
            delete action;
        else
            FMenu->removeAction(action);
    }
}

void TOrbMenu::AutoRebuild()
{
    if (!FileExistsEx(Filename))
        Load();
}

void TOrbMenu::Load()
{
    Clear();
    if (!FMenu || !FMenuItems)
        return;
    try {
        TOrbMenuFileReader reader(ReadMenuFileOrDefaults(Filename, this));
        // path[d]: the container at depth d on the way to the last group
        std::vector<QMenu *> path{FMenu.data()};
        const std::unique_ptr<TOrbMenuItems> items = MenuItemsClass();
        QString title;
        int64_t level = 0;
        bool first = true;
        while (reader.NextGroup(title, level)) {
            const int depth = reader.Depth();
            // Submenus hang from the container of a group before them: a
            // file that opens with a submenu has none, and builds nothing.
            if (first && depth > 0)
                break;
            first = false;
            if (depth == 0) {
                path.resize(1);
            } else {
                path.resize(size_t(depth));
                auto *sub = new QMenu(title, path.back());
                sub->menuAction()->setData(-1);
                path.back()->addMenu(sub);
                path.push_back(sub);
            }
            reader.ReadItems(*items);
            BuildItems(path.back(), depth > 0 ? title : QString(), *items);
        }
    } catch (const std::exception &) {
        // a broken file keeps what was built before the fault
    }
}

void TOrbMenu::BuildItems(QMenu *container, const QString &group, const TOrbMenuItems &items)
{
    for (int i = 0; i < items.Count(); ++i) {
        const TOrbMenuItem &item = *items.Item(i);
        const int index = FMenuItems->Count();
        if (item.MenuType() == mtySeparator) {
            container->addSeparator()->setData(index);
            FMenuItems->Add()->SetMenuType(mtySeparator);
            continue;
        }
        TOrbMenuItem *copy = FMenuItems->Add();
        copy->Assign(item);
        copy->SetGroup(group);
        auto *action = new QAction(item.Title(), container);
        action->setData(index);
        action->setProperty("ImageIndex", GetImageIndex(*copy));
        action->setShortcut(ShortCutToKeySequence(item.Shortcut()));
        QObject::connect(action, &QAction::triggered, action, Guard(action, [this, action] { Click(action); }));
        container->addAction(action);
    }
}
