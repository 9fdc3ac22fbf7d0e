// Metafiles of the record browser's pages: one budget of time for all of a
// page's drawings, and a metafile that failed for itself never drawn again.
#include "browse/explorer/PageMetafiles.h"

#include "core/OrbConfigProcs.h"
#include "support/TestMetafile.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Many fills of a large bitmap: longer than any time allowed here. Each
// Side gives other bytes.
QByteArray SlowMetafile(int16_t Side)
{
    TestMetafile slow(Side, Side, 96);
    for (int i = 0; i < 3000; ++i)
        slow.Brush(qRgb(i % 256, 0, 0)).Rectangle(0, 0, Side, Side);
    return slow.Bytes();
}

QByteArray GoodMetafile(int16_t Width)
{
    return TestMetafile(Width, 20, 96).Brush(qRgb(0, 0, 255)).Rectangle(0, 0, Width, 20).Bytes();
}

// The real drawing, each call noted with the time it was given.
struct TDrawings {
    std::map<QByteArray, QString> Names;
    std::vector<std::pair<QString, int>> Calls;

    TPageMetafiles::TDraw Draw()
    {
        return [this](QByteArray &stream, const TMetafileLimits &limits, TMetafileFailure *failure) {
            Calls.emplace_back(Names[stream], limits.TimeMs);
            return MetafileToJPEG(stream, limits, failure);
        };
    }
    // Shows each picture of a page; the names of those drawn.
    QStringList Page(TPageMetafiles &metafiles, int page, const QStringList &names)
    {
        QStringList drawn;
        for (const QString &name : names) {
            QByteArray stream;
            for (const auto &[bytes, n] : Names)
                if (n == name)
                    stream = bytes;
            if (metafiles.ToJPEG(stream, page))
                drawn << name;
        }
        return drawn;
    }
    QStringList CalledSince(size_t &from) const
    {
        QStringList names;
        for (; from < Calls.size(); ++from)
            names << Calls[from].first;
        return names;
    }
};

}  // namespace

TEST(PageMetafiles, APageHasOneBudgetAndFailuresAreRemembered)
{
    TDrawings d;
    d.Names = {{SlowMetafile(3001), QStringLiteral("slow")},
               {SlowMetafile(3002), QStringLiteral("slow2")},
               {GoodMetafile(31), QStringLiteral("good")},
               {GoodMetafile(32), QStringLiteral("good2")},
               {QByteArray(101, 'x'), QStringLiteral("broken")}};
    TMetafileLimits limits;
    limits.TimeMs = 400;
    TPageMetafiles metafiles(d.Draw(), limits, 700);
    size_t seen = 0;
    const QString slow = QStringLiteral("slow"), slow2 = QStringLiteral("slow2"), good = QStringLiteral("good"),
                  good2 = QStringLiteral("good2"), broken = QStringLiteral("broken");

    // The slow one takes its whole time; what is left of the page's budget
    // may go to the next slow one; then nothing is left for the others.
    EXPECT_EQ(d.Page(metafiles, 1, {slow, slow2, good, broken, good2}), QStringList());
    const QStringList first = d.CalledSince(seen);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.first(), slow);
    EXPECT_EQ(d.Calls[0].second, 400);
    EXPECT_TRUE(first.size() == 1 || (first.size() == 2 && first[1] == slow2)) << first.join(' ').toStdString();
    int granted = 0;
    for (const auto &call : d.Calls)
        granted += call.second;
    EXPECT_LE(granted, 700) << "one budget for the page";

    // The next page: the slow one that ran out of its own time is not drawn
    // again; the one cut short by the budget is, with its whole time.
    const QStringList page = {good, broken, good2, slow, slow2};
    EXPECT_EQ(d.Page(metafiles, 2, page), (QStringList{good, good2}));
    EXPECT_EQ(d.CalledSince(seen), (QStringList{good, broken, good2, slow2}));
    EXPECT_EQ(d.Calls.back().second, 400);

    // After that only what can be drawn is drawn, on every page and by
    // every browser.
    TPageMetafiles other(d.Draw(), limits, 700);
    EXPECT_EQ(d.Page(other, 1, page), (QStringList{good, good2}));
    EXPECT_EQ(d.CalledSince(seen), (QStringList{good, good2}));
}

TEST(PageMetafiles, AFailureOfTheSystemIsNotRemembered)
{
    int calls = 0;
    TPageMetafiles metafiles([&calls](QByteArray &, const TMetafileLimits &, TMetafileFailure *failure) {
        ++calls;
        *failure = TMetafileFailure::System;
        return false;
    });
    const QByteArray stream = GoodMetafile(77);
    for (int page = 1; page <= 2; ++page) {
        QByteArray s = stream;
        EXPECT_FALSE(metafiles.ToJPEG(s, page));
        EXPECT_EQ(s, stream);
    }
    EXPECT_EQ(calls, 2);
}
