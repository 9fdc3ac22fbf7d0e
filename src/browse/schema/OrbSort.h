// Sort orders: a titled, identified list of sort fields (table, field,
// direction), stored in the component-stream encoding and shown to the
// user as text.
#pragma once

#include "platform/vcl/BaseClasses.h"

#include <QString>

class TReader;
class TWriter;

enum TSortFieldOrder { sfoAscending, sfoDescending };

class TSortField : public TCollectionItem
{
public:
    explicit TSortField(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TSortField"); }
    void Assign(const TPersistent &source) override;

    QString Field;
    TSortFieldOrder SortOrder = sfoAscending;
    QString Table;
};

class TSortFields : public TCollection
{
public:
    TSortFields() : TCollection(CollectionItemClassOf<TSortField>()) {}
    QString ClassName() const override { return QStringLiteral("TSortFields"); }
    TSortField *Add() { return static_cast<TSortField *>(TCollection::Add()); }
    TSortField *Items(int Index) const { return static_cast<TSortField *>(TCollection::Items(Index)); }
    TSortField *operator[](int Index) const { return Items(Index); }
};

class TSortOrder : public TCollectionItem
{
public:
    // Gets a new GUID text in braces.
    explicit TSortOrder(TCollection *collection = nullptr);
    QString ClassName() const override { return QStringLiteral("TSortOrder"); }
    // From a TSortOrder: Title, the fields item by item, and GUID.
    void Assign(const TPersistent &source) override;

    // The fields joined by " + ", each named as in the criteria text, a
    // descending one followed by " (d)". A table or field missing from the
    // schema ends the text there.
    QString FormatText(const QString &DefaultTable) const;

    // The fields only (no signature, GUID or title): a list of
    // (Table, Field, SortOrder) lists. Loading appends to Fields and
    // refuses a sort order other than 0 or 1 with EReadError.
    void SaveToStream(TWriter &W) const;
    void LoadFromStream(TReader &R);

    QString GUID;
    QString Title;
    TSortFields Fields;
};
