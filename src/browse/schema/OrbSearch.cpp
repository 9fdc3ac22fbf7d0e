#include "browse/schema/OrbSearch.h"

#include "browse/schema/ComponentStream.h"
#include "browse/schema/SchemaDatabase.h"

#include <QStringList>

namespace {

// One resource text, entries separated by "|", looked up by number + 1.
const QString &OperatorNames()
{
    static const QString names = QStringLiteral(
        "|Is equal to|Contains|Begins with|Ends with|Is not equal to|Does not contain|Does not begin with"
        "|Does not end with|Is greater than|Is greater than or equal to|Is less than|Is less than or equal to"
        "|Between|Not between|Is empty|Is not empty|Random");
    return names;
}

const QString kOrText = QStringLiteral("OR");

const TOrbSearchHelper &SearchHelperInForce()
{
    static const TOrbSearchHelper plain;
    TSchemaDatabase *db = SchemaDatabase();
    const TOrbSearchHelper *helper = db ? db->SearchHelper.get() : nullptr;
    return helper ? *helper : plain;
}

// An enumeration value read from a stream, refused outside 0..count-1.
template <typename E> E ReadEnum(TReader &R, int count)
{
    const int64_t v = R.ReadInteger();
    if (v < 0 || v >= count)
        throw EReadError(QStringLiteral("Invalid property value"));
    return static_cast<E>(v);
}

}  // namespace

QString OperatorName(int Op)
{
    const QStringList names = OperatorNames().split(QLatin1Char('|'));
    const int index = Op + 1;
    return index >= 1 && index < names.size() ? names.at(index) : QString();
}

QString TOrbSearchHelper::ValueText(const TDBField &, const Variant &Value) const
{
    return Value.IsEmptyOrNull() ? QString() : Value.ToString();
}

QString SearchFieldDisplayName(const QString &Table, const QString &FieldName, const QString &DefaultTable,
                               TDBField **Field)
{
    TSchemaDatabase *db = SchemaDatabase();
    if (!db)
        throw Exception(QStringLiteral("No database is open"));
    TDBTable *table = db->Tables.GetItem(Table);
    TDBField *field = table ? table->Fields.GetItem(FieldName) : nullptr;
    if (!table || !field)
        throw EVekListError(Table + QLatin1Char('.') + FieldName);
    if (Field)
        *Field = field;
    if (table->Name().compare(DefaultTable, Qt::CaseInsensitive) != 0)
        return table->TblNameUser() + QLatin1Char('.') + field->FldNameUser();
    return field->FldNameUser();
}

// ---------------------------------------------------------------- item

void TSearchItem::Assign(const TPersistent &source)
{
    auto *s = dynamic_cast<const TSearchItem *>(&source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    DateInfo = s->DateInfo;
    Field = s->Field;
    ItemType = s->ItemType;
    QuickFilter = s->QuickFilter;
    SearchOperator = s->SearchOperator;
    Table = s->Table;
    UseSortBy = s->UseSortBy;
    Value1 = s->Value1;
    Value2 = s->Value2;
}

void TSearchItem::CheckForWildcards()
{
    SearchOperator = opEqualTo;
    const QString v = Value1.IsEmptyOrNull() ? QString() : Value1.ToString();
    auto wild = [](QChar c) { return c == QLatin1Char('*') || c == QLatin1Char('?'); };
    if (!v.contains(QLatin1Char('*')) && !v.contains(QLatin1Char('?')))
        return;
    const QChar first = v.front();
    const QChar last = v.back();
    if (wild(first) && first == last) {
        // A single "*" is both the first and the last character.
        Value1 = Variant(v.size() >= 2 ? v.mid(1, v.size() - 2) : QString());
        SearchOperator = opContains;
    } else if (!wild(last)) {
        if (!wild(first))
            return;
        Value1 = Variant(v.mid(1));
        SearchOperator = opEndsWith;
    } else {
        Value1 = Variant(v.left(v.size() - 1));
        SearchOperator = opBeginsWith;
    }
}

// ---------------------------------------------------------------- criteria

void TSearchCriteria::Merge(const TSearchCriteria *Source)
{
    if (!Source || Source->Count() == 0)
        return;
    // Counted first, so that merging a list into itself copies it once.
    const int count = Source->Count();
    const bool bracket = Count() > 0;
    if (bracket)
        Add()->ItemType = ityLeftP;
    for (int i = 0; i < count; ++i)
        Add()->Assign(*Source->Items(i));
    if (bracket)
        Add()->ItemType = ityRightP;
}

QString TSearchCriteria::FormatText(const QString &DefaultTable) const
{
    QString text;
    try {
        for (int i = 0; i < Count(); ++i) {
            const TSearchItem *item = Items(i);
            if (i > 0)
                text += QStringLiteral("\r\n");
            switch (item->ItemType) {
            case ityLeftP: text += QLatin1Char('('); continue;
            case ityRightP: text += QLatin1Char(')'); continue;
            case ityOR: text += kOrText; continue;
            case ityField: break;
            }
            TDBField *field = nullptr;
            text += SearchFieldDisplayName(item->Table, item->Field, DefaultTable, &field);
            const TOrbSearchHelper &helper = SearchHelperInForce();
            if (item->SearchOperator == opRandom) {
                text += QStringLiteral(" = ") + helper.OperatorName(item->SearchOperator);
                continue;
            }
            text += QLatin1Char(' ') + helper.OperatorName(item->SearchOperator) + QStringLiteral(" \"") +
                    helper.ValueText(*field, item->Value1) + QLatin1Char('"');
            if (item->SearchOperator == opBetween || item->SearchOperator == opNotBetween)
                text += QStringLiteral(" / \"") + helper.ValueText(*field, item->Value2) + QLatin1Char('"');
        }
    } catch (const Exception &) {
        // What was built so far is the text.
    }
    return text;
}

void TSearchCriteria::WriteData(TWriter &W) const
{
    W.WriteSignature();
    W.WriteListBegin();
    for (int i = 0; i < Count(); ++i) {
        const TSearchItem *item = Items(i);
        W.WriteListBegin();
        W.WriteString(item->Field);
        W.WriteString(item->Table);
        W.WriteInteger(item->DateInfo);
        W.WriteInteger(item->ItemType);
        W.WriteInteger(item->SearchOperator);
        W.WriteVariant(item->Value1);
        W.WriteVariant(item->Value2);
        W.WriteBoolean(item->UseSortBy);
        W.WriteListEnd();
    }
    W.WriteListEnd();
}

void TSearchCriteria::ReadData(TReader &R)
{
    Clear();
    R.ReadSignature();
    R.ReadListBegin();
    while (!R.EndOfList()) {
        // Read whole before it is added: a broken item adds nothing.
        TSearchItem item;
        R.ReadListBegin();
        item.Field = R.ReadString();
        item.Table = R.ReadString();
        item.DateInfo = ReadEnum<TDateInfo>(R, dinY + 1);
        item.ItemType = ReadEnum<TItemType>(R, ityOR + 1);
        item.SearchOperator = ReadEnum<TSearchOperator>(R, kSearchOperatorCount);
        // The older form holds both values as strings; a string read as a
        // variant is the same string, so both forms read alike.
        item.Value1 = R.ReadVariant();
        item.Value2 = R.ReadVariant();
        if (!R.EndOfList())
            item.UseSortBy = R.ReadBoolean();
        R.ReadListEnd();
        Add()->Assign(item);
    }
    R.ReadListEnd();
}
