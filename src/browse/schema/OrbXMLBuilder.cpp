#include "browse/schema/OrbXMLBuilder.h"

#include "browse/schema/SchemaDatabase.h"
#include "core/VekCommonFiles.h"
#include "platform/ole/Exception.h"

void TTocListItem::Assign(const TPersistent &source)
{
    if (const auto *other = dynamic_cast<const TTocListItem *>(&source)) {
        Page = other->Page;
        Value = other->Value;
        return;
    }
    TCollectionItem::Assign(source);
}

TTocListItem *TTocList::Add(int32_t Page, const QString &Value)
{
    auto *item = static_cast<TTocListItem *>(TCollection::Add());
    item->Page = Page;
    item->Value = Value;
    return item;
}

void TXMLBuilder::SetLinkParsing(bool v)
{
    FLinkParsing = v;
    if (!v)
        FLinkTexts.fill(QString());
}

void TXMLBuilder::SaveToFile(const QString &FileName) const
{
    if (Document.Root().IsNull())
        throw Exception(QStringLiteral("XML document is empty."));
    WriteFileBytes(FileName, Document.SaveToBuffer(true));
}

namespace {

bool Same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool ListsName(const QString &altNames, const QString &name)
{
    const QStringList names = altNames.split(QLatin1Char('|'));
    for (const QString &n : names)
        if (Same(n, name))
            return true;
    return false;
}

} // namespace

TDBTable *TXMLBuilder::FindTableByName(const QString &Name, bool UseAltNames, bool UseUserNames) const
{
    TSchemaDatabase *db = SchemaDatabase();
    TDBTables *tables = db ? &db->Tables : nullptr;
    if (!tables)
        return nullptr;
    for (int i = 0; i < tables->Count(); ++i) {
        auto *t = static_cast<TDBTable *>(tables->Item(i));
        if (Same(t->XMLName(), Name) || Same(t->Name(), Name) || (UseUserNames && Same(t->TblNameUser(), Name)))
            return t;
    }
    if (UseAltNames) {
        for (int i = 0; i < tables->Count(); ++i) {
            auto *t = static_cast<TDBTable *>(tables->Item(i));
            if (ListsName(t->AltName(), Name))
                return t;
        }
    }
    return nullptr;
}

TDBField *TXMLBuilder::FindFieldByName(const QString &Table, const QString &Field, bool UseAltNames,
                                       bool UseUserNames) const
{
    TDBTable *table = FindTableByName(Table, UseAltNames, UseUserNames);
    if (!table || Field.isEmpty())
        return nullptr;
    const QString suffix = QLatin1Char('_') + Field;
    for (int i = 0; i < table->Fields.Count(); ++i) {
        TDBField *f = table->Fields.Field(i);
        if (Same(f->XMLName(), Field) || Same(f->XMLNameHeader(), Field) || Same(f->Name(), Field) ||
            (UseUserNames && Same(f->FldNameUser(), Field)) || f->Name().endsWith(suffix, Qt::CaseInsensitive))
            return f;
    }
    if (UseAltNames) {
        try {
            return table->Fields.GetItem(Variant(Field));
        } catch (const std::exception &) {
        }
    }
    return nullptr;
}
