#include "browse/schema/OrbSearch.h"
#include "browse/pages/OrbXSL.h"

#include <gtest/gtest.h>

TEST(FilterPlaceholders, NamesTheConditionsOfAListTitle)
{
    TSearchCriteria criteria;
    auto add = [&criteria](TItemType type, TSearchOperator op = opEqualTo, const QString &value = QString()) {
        TSearchItem *item = criteria.Add();
        item->ItemType = type;
        item->SearchOperator = op;
        item->Value1 = Variant(value);
    };
    add(ityLeftP);
    add(ityField, opContains, QString());
    add(ityOR);
    add(ityField, opGreaterThanOrEqualTo, QStringLiteral("2000"));
    add(ityRightP);
    add(ityField, opNotEqualTo, QStringLiteral("|filter1|"));
    add(ityField, opNotEqualTo, QString());

    struct Case {
        const char *text;
        const char *result;
    } cases[] = {
        {"|operator1| |filter1|", " *"},
        {"Year |operator2| |filter2|", "Year is greater than or equal to 2000"},
        {"|filter3| and |filter1|", "|filter1| and *"}, // a value is not expanded again
        {"[|operator4||filter4|]", "[*]"},
        {"|filter5| |operator0| |filter| |filter02|", "|filter5| |operator0| |filter| |filter02|"},
        {"Tab\there |filter2|\b", "Tabhere 2000"},
        {"Tab\there, no placeholder", "Tab\there, no placeholder"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceFilterPlaceholders(QString::fromUtf8(c.text), &criteria).toStdString(), c.result) << c.text;
    EXPECT_EQ(ReplaceFilterPlaceholders(QStringLiteral("|filter1|"), nullptr).toStdString(), "|filter1|");
}
