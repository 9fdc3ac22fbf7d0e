#include "platform/ole/Counted.h"

#include <gtest/gtest.h>

TEST(Counted, WordFollowsTheCount)
{
    struct Case {
        qint64 Count;
        const char *Singular;
        const char *Plural;
        const char *Expected;
    };
    const Case cases[] = {
        {0, "column", nullptr, "0 columns"},   {1, "column", nullptr, "1 column"},
        {2, "column", nullptr, "2 columns"},   {-1, "byte", nullptr, "-1 byte"},
        {11, "title", nullptr, "11 titles"},   {1, "index", "indexes", "1 index"},
        {21, "index", "indexes", "21 indexes"}, {1000000, "record", nullptr, "1000000 records"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Counted(c.Count, QString::fromLatin1(c.Singular),
                          c.Plural ? QString::fromLatin1(c.Plural) : QString()),
                  QString::fromLatin1(c.Expected))
            << c.Expected;
}

TEST(Counted, NameListsNameAFewAndCountTheRest)
{
    const QStringList names = {"Video", "Contents", "Media", "Person", "Genre"};
    EXPECT_EQ(NameList({}), QString());
    EXPECT_EQ(NameList(names.mid(0, 1)), QStringLiteral("Video"));
    EXPECT_EQ(NameList(names.mid(0, 2)), QStringLiteral("Video and Contents"));
    EXPECT_EQ(NameList(names.mid(0, 3)), QStringLiteral("Video, Contents and Media"));
    EXPECT_EQ(NameList(names.mid(0, 4)), QStringLiteral("Video, Contents, Media and 1 other"));
    EXPECT_EQ(NameList(names), QStringLiteral("Video, Contents, Media and 2 others"));
    EXPECT_EQ(NameList(names, 1), QStringLiteral("Video and 4 others"));
}
