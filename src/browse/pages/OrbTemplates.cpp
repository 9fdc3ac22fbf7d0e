#include "browse/pages/OrbTemplates.h"

#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "platform/win/PathUtils.h"

void TTemplateItem::Assign(const TPersistent &source)
{
    if (const auto *other = dynamic_cast<const TTemplateItem *>(&source)) {
        FileName = other->FileName;
        UserFileName = other->UserFileName;
        TemplateID = other->TemplateID;
        return;
    }
    TCollectionItem::Assign(source);
}

QString TTemplates::GetFolder() const
{
    QString folder = TemplateList.Folder;
    if (folder.isEmpty() && AppInstance)
        folder = MakeAbsolutePath(AppInstance->ExplorerFolder, pkAppData, QString(), true);
    return folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder);
}

int TTemplates::IndexOf(const QString &TemplateID) const
{
    for (int i = 0; i < TemplateList.Count(); ++i)
        if (TemplateList.Item(i)->TemplateID.compare(TemplateID, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TTemplates::TemplateFile(const QString &TemplateID) const
{
    const int i = IndexOf(TemplateID);
    if (i < 0)
        return QString();
    const TTemplateItem *item = TemplateList.Item(i);
    const QString file = item->UserFileName.isEmpty() ? item->FileName : item->UserFileName;
    return MakeAbsolutePath(file, pkProgram, GetFolder(), true);
}
