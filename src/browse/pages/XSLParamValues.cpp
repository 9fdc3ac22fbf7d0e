#include "browse/pages/XSLParamValues.h"

void TXSLParamValue::Assign(const TPersistent &source)
{
    if (const auto *other = dynamic_cast<const TXSLParamValue *>(&source)) {
        FName = other->FName;
        FValue = other->FValue;
        return;
    }
    TCollectionItem::Assign(source);
}

TXSLParamValue *TXSLParamValues::Add(const QString &Name, const QString &Value)
{
    auto *item = static_cast<TXSLParamValue *>(TCollection::Add());
    item->SetName(Name);
    item->SetValue(Value);
    return item;
}

int TXSLParamValues::Find(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Name() == Name)
            return i;
    return -1;
}

void TXSLParamValues::Assign(const TXSLParamValues *Source)
{
    if (Source)
        TCollection::Assign(*Source);
}
