// Search criteria: an ordered list of conditions on schema fields, with
// parentheses and OR separators between them. Template links build them,
// the SQL builder turns them into a WHERE condition, and they are stored in
// the component-stream encoding and shown to the user as text.
#pragma once

#include "platform/ole/Variant.h"
#include "platform/vcl/BaseClasses.h"

#include <QString>

class TDBField;
class TReader;
class TWriter;

enum TSearchOperator {
    opEqualTo,
    opContains,
    opBeginsWith,
    opEndsWith,
    opNotEqualTo,
    opDoesNotContain,
    opDoesNotBeginWith,
    opDoesNotEndWith,
    opGreaterThan,
    opGreaterThanOrEqualTo,
    opLessThan,
    opLessThanOrEqualTo,
    opBetween,
    opNotBetween,
    opEmpty,
    opNotEmpty,
    opRandom,
};
constexpr int kSearchOperatorCount = opRandom + 1;

// A condition, or one of the separators around conditions.
enum TItemType {
    ityField,   // a condition
    ityLeftP,   // "("
    ityRightP,  // ")"
    ityOR,      // OR between the neighbouring conditions
};

// Which parts of a date value count.
enum TDateInfo { dinYMD, dinYM, dinY };

// The user's name of an operator ("Is equal to", ...); empty for a number
// outside the operators.
QString OperatorName(int Op);

// Renders search values for display. The product's database object may
// install its own (a lookup ID shown as its text, a date in the user's
// format); this one shows the value's text.
class TOrbSearchHelper
{
public:
    virtual ~TOrbSearchHelper() = default;
    virtual QString OperatorName(TSearchOperator Op) const { return ::OperatorName(Op); }
    // The display text of Value searched in Field.
    virtual QString ValueText(const TDBField &Field, const Variant &Value) const;
};

class TSearchItem : public TCollectionItem
{
public:
    explicit TSearchItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TSearchItem"); }
    // From a TSearchItem: all nine values, QuickFilter included.
    void Assign(const TPersistent &source) override;

    // A typed value with leading or trailing "*" or "?" becomes the
    // matching operator on the text between them.
    void CheckForWildcards();

    TDateInfo DateInfo = dinYMD;
    QString Field;  // the field's key Name in its table
    TItemType ItemType = ityField;
    bool QuickFilter = false;  // never stored
    TSearchOperator SearchOperator = opEqualTo;
    QString Table;  // the table's key Name in the database object's list
    bool UseSortBy = false;  // compare the sort form of a lookup value
    Variant Value1{QString()};
    Variant Value2{QString()};  // upper bound of Between / Not between
};

class TSearchCriteria : public TCollection
{
public:
    TSearchCriteria() : TCollection(CollectionItemClassOf<TSearchItem>()) {}
    QString ClassName() const override { return QStringLiteral("TSearchCriteria"); }

    TSearchItem *Add() { return static_cast<TSearchItem *>(TCollection::Add()); }
    TSearchItem *Insert(int Index) { return static_cast<TSearchItem *>(TCollection::Insert(Index)); }
    TSearchItem *Items(int Index) const { return static_cast<TSearchItem *>(TCollection::Items(Index)); }
    TSearchItem *operator[](int Index) const { return Items(Index); }

    // Appends copies of Source's items; into a list that has items already,
    // bracketed by "(" and ")" so that they are ANDed as one group.
    void Merge(const TSearchCriteria *Source);

    // One line per item (CR LF between), fields named by their user names,
    // prefixed with the table's when it is not DefaultTable. A table or
    // field missing from the schema ends the text there.
    QString FormatText(const QString &DefaultTable) const;

    // "TPF0", then a list with one list per item. Reading clears the list
    // first, accepts the older form (values as strings, no UseSortBy) and
    // refuses enumeration values out of their range with EReadError.
    void WriteData(TWriter &W) const;
    void SaveToStream(TWriter &W) const { WriteData(W); }
    void ReadData(TReader &R);
    void LoadFromStream(TReader &R) { ReadData(R); }
};

// How a field of the schema is named in the texts of criteria and sort
// orders: the user's field name, prefixed by the user's table name and a
// point when the field's table is not DefaultTable (compared by Name).
// Raises when there is no database object or the table or field is missing
// (EVekListError); Field receives the field found.
QString SearchFieldDisplayName(const QString &Table, const QString &FieldName, const QString &DefaultTable,
                               TDBField **Field = nullptr);
