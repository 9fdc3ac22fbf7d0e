// Named parameters handed to an XSL transformation: each becomes the value
// of the stylesheet's top-level xsl:param of that name, as a string.
#pragma once

#include "platform/vcl/BaseClasses.h"

#include <QString>

class TXSLParamValue : public TCollectionItem
{
public:
    explicit TXSLParamValue(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TXSLParamValue"); }
    // From a TXSLParamValue: name and value.
    void Assign(const TPersistent &source) override;

    const QString &Name() const { return FName; }
    void SetName(const QString &v) { FName = v; }
    const QString &Value() const { return FValue; }
    void SetValue(const QString &v) { FValue = v; }

private:
    QString FName;
    QString FValue;
};

class TXSLParamValues : public TCollection
{
public:
    TXSLParamValues() : TCollection(CollectionItemClassOf<TXSLParamValue>()) {}
    QString ClassName() const override { return QStringLiteral("TXSLParamValues"); }

    TXSLParamValue *Add(const QString &Name, const QString &Value);
    TXSLParamValue *Item(int index) const { return static_cast<TXSLParamValue *>(Items(index)); }
    // Index of the first item whose name equals Name exactly; -1 when none.
    int Find(const QString &Name) const;
    // A copy of the whole collection; nothing for a null source.
    void Assign(const TXSLParamValues *Source);
    using TCollection::Assign;
};
