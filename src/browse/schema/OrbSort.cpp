#include "browse/schema/OrbSort.h"

#include "browse/schema/ComponentStream.h"
#include "browse/schema/OrbSearch.h"
#include "core/VekCommonText.h"

void TSortField::Assign(const TPersistent &source)
{
    auto *s = dynamic_cast<const TSortField *>(&source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    Field = s->Field;
    SortOrder = s->SortOrder;
    Table = s->Table;
}

TSortOrder::TSortOrder(TCollection *collection) : TCollectionItem(collection), GUID(CreateGUIDString()) {}

void TSortOrder::Assign(const TPersistent &source)
{
    auto *s = dynamic_cast<const TSortOrder *>(&source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    Title = s->Title;
    Fields.Assign(s->Fields);
    GUID = s->GUID;
}

QString TSortOrder::FormatText(const QString &DefaultTable) const
{
    QString text;
    try {
        for (int i = 0; i < Fields.Count(); ++i) {
            const TSortField *f = Fields.Items(i);
            QString part = SearchFieldDisplayName(f->Table, f->Field, DefaultTable);
            if (f->SortOrder == sfoDescending)
                part += QStringLiteral(" (d)");
            text += (i > 0 ? QStringLiteral(" + ") : QString()) + part;
        }
    } catch (const Exception &) {
        // What was built so far is the text.
    }
    return text;
}

void TSortOrder::SaveToStream(TWriter &W) const
{
    W.WriteListBegin();
    for (int i = 0; i < Fields.Count(); ++i) {
        const TSortField *f = Fields.Items(i);
        W.WriteListBegin();
        W.WriteString(f->Table);
        W.WriteString(f->Field);
        W.WriteInteger(f->SortOrder);
        W.WriteListEnd();
    }
    W.WriteListEnd();
}

void TSortOrder::LoadFromStream(TReader &R)
{
    R.ReadListBegin();
    while (!R.EndOfList()) {
        R.ReadListBegin();
        const QString table = R.ReadString();
        const QString field = R.ReadString();
        const int64_t order = R.ReadInteger();
        if (order != sfoAscending && order != sfoDescending)
            throw EReadError(QStringLiteral("Invalid property value"));
        R.ReadListEnd();
        TSortField *f = Fields.Add();
        f->Table = table;
        f->Field = field;
        f->SortOrder = static_cast<TSortFieldOrder>(order);
    }
    R.ReadListEnd();
}
