#include "browse/menus/SitesMenu.h"

#include "browse/schema/SchemaDatabase.h"
#include "browse/menus/OrbInternetDLL.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/menus/SitesMenuEdit.h"
#include "core/OrbApp.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"

#include <QAction>
#include <QCoreApplication>
#include <QUrl>

namespace {

const QString kSearchPlaceholder = QStringLiteral("%SEARCH%");

} // namespace

QString EncodePlaceholderValue(const QString &Value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(Value));
}

// ---------------------------------------------------------------- TSitesMenuItem

void TSitesMenuItem::Assign(const TPersistent &source)
{
    if (const auto *item = dynamic_cast<const TSitesMenuItem *>(&source))
        SetUrl(item->FUrl);
    TOrbMenuItem::Assign(source);
}

void TSitesMenuItem::SetUrl(const QString &value)
{
    if (FUrl != value)
        FUrl = value;
}

void TSitesMenuItem::DoReadData(TReader &r)
{
    TOrbMenuItem::DoReadData(r);
    r.ReadListBegin();
    SetUrl(r.ReadString());
    r.ReadListEnd();
}

void TSitesMenuItem::DoWriteData(TWriter &w) const
{
    TOrbMenuItem::DoWriteData(w);
    w.WriteListBegin();
    w.WriteString(FUrl);
    w.WriteListEnd();
}

void TSitesMenuItems::Sort(int ColNo)
{
    if (ColNo == 2)
        SortBy([](const TOrbMenuItem &item) { return static_cast<const TSitesMenuItem &>(item).Url(); });
    else
        TOrbMenuItems::Sort(ColNo);
}

// ---------------------------------------------------------------- TSitesMenu

TSitesMenu::TSitesMenu()
{
    if (AppInstance)
        Filename = AppInstance->GetAppDataFolder(true, true) + QStringLiteral("SitesMenu.dat");
    MenuItemClass = CollectionItemClassOf<TSitesMenuItem>();
    MenuItemsClass = OrbMenuItemsClassOf<TSitesMenuItems>();
    FMenuItems = MenuItemsClass();
}

int TSitesMenu::GetImageIndex(const TOrbMenuItem & /*Item*/) { return ImageIndexBase; }

void TSitesMenu::Click(QAction *Sender)
{
    RefreshVisibleForms();
    const int tag = Sender ? Sender->data().toInt() : -1;
    if (tag < 0 || tag >= MenuItems()->Count())
        return;
    const auto *item = dynamic_cast<const TSitesMenuItem *>(MenuItems()->Item(tag));
    if (!item)
        return;
    QString url = item->Url();
    if (MenuItemChosen) {
        bool cancel = false;
        MenuItemChosen(this, cancel);
        if (cancel)
            return;
    }
    if (!NoDatabase()) {
        QString search;
        GetSearchText(search);
        url.replace(kSearchPlaceholder, EncodePlaceholderValue(search), Qt::CaseInsensitive);
        int a = -1;
        int b = -1;
        ReplacePlaceholders(url, a, b);
    }
    if (AppInstance)
        AppInstance->LaunchWebBrowser(url, false);
}

void TSitesMenu::ReplacePlaceholders(QString &Url, int & /*A*/, int & /*B*/)
{
    QString result;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype first = Url.indexOf(QLatin1Char('%'), pos);
        const qsizetype second = first < 0 ? -1 : Url.indexOf(QLatin1Char('%'), first + 1);
        if (second < 0) {
            result += Url.mid(pos);
            break;
        }
        result += Url.mid(pos, first - pos);
        const QString name = Url.mid(first + 1, second - first - 1);
        QString table;
        QString field;
        if (name.contains(QLatin1Char('.'))) {
            const QStringList parts = name.split(QLatin1Char('.'));
            table = parts.at(0);
            field = parts.at(1);
        } else {
            table = Level1Table();
            field = name;
        }
        bool filled = false;
        if (TDBField *f = FindFieldByName(table, field)) {
            try {
                result += EncodePlaceholderValue(GetFieldValue(f));
                filled = true;
            } catch (const std::exception &) {
                // an unreadable value leaves the placeholder as it is
            }
        }
        if (filled) {
            pos = second + 1;
        } else {
            // the closing "%" may open the next placeholder
            result += QLatin1Char('%') + name;
            pos = second;
        }
    }
    Url = result;
}

bool TSitesMenu::NoDatabase() const
{
    const TSchemaDatabase *db = SchemaDatabase();
    return !db || db->NoDatabase;
}

QString TSitesMenu::Level1Table() const
{
    const TSchemaDatabase *db = SchemaDatabase();
    return db ? db->Level1Table : QString();
}

TDBField *TSitesMenu::FindFieldByName(const QString &Table, const QString &Field) const
{
    const TSchemaDatabase *db = SchemaDatabase();
    if (!db || !db->XMLBuilder)
        return nullptr;
    return db->XMLBuilder->FindFieldByName(Table, Field, true, true);
}

QString TSitesMenu::GetFieldValue(TDBField *Field) const
{
    TSchemaDatabase *db = SchemaDatabase();
    if (!db || !Field)
        throw Exception(QStringLiteral("No database is open"));
    Variant value;
    db->GetFieldValue(*Field, true, 0, 0, 0, 0, value);
    return VariantToString(value);
}

void TSitesMenu::AddInternetItems(TSitesMenuItems &Items)
{
    TOrbInternetDLL *dll = AppInstance ? AppInstance->InternetDLL() : nullptr;
    if (!dll)
        return;
    try {
        dll->LoadLibrary();
        const int count = dll->GetSitesMenuCount();
        for (int i = 0; i < count; ++i) {
            QString title;
            QString url;
            if (!dll->GetSitesMenuItem(i, title, url))
                continue;
            TSitesMenuItem *item = Items.Add();
            if (title == QLatin1String("-")) {
                item->SetMenuType(mtySeparator);
                continue;
            }
            AdjustInternetItem(title, url);
            item->SetTitle(title);
            item->SetUrl(url);
        }
    } catch (...) {
        try {
            dll->FreeLibrary();
        } catch (...) {
            // the first failure is the one to report
        }
        throw;
    }
    dll->FreeLibrary();
}

void TSitesMenu::AddDefaultMenuItems(QByteArray &S)
{
    S.clear();
    if (AppInstance)
        AppInstance->WaitStateOn();
    try {
        TSitesMenuItems items;
        AddInternetItems(items);
        TOrbMenuFileWriter writer;
        writer.WriteGroup(QStringLiteral("Sites Menu"), 0, items);
        S = writer.End();
    } catch (const std::exception &e) {
        S.clear();
        if (AppInstance)
            AppInstance->ShowMsgError(e, QStringLiteral("Add Default Sites"), QString(), false);
    }
    if (AppInstance)
        AppInstance->WaitStateOff();
}

bool TSitesMenu::Edit()
{
    TfrmSitesMenuEdit form;
    form.MenuObject = this;
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    QCoreApplication::processEvents();
    Load();
    return true;
}
