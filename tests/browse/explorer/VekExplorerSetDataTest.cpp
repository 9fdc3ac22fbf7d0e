#include "browse/explorer/VekExplorerSetData.h"

#include "browse/explorer/OrbDatabase.h"
#include "support/reference/ReferenceProduct.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using reference::TRefDatabase;

namespace {

// The browser side of the pop-ups: what they asked of it.
class RecordingBrowser : public IExplorerSetDataHost
{
public:
    void RepaintViewer() override { ++Repaints; }
    void RefreshPage() override { ++Refreshes; }
    void DataSet(TExplorerSetData &) override { ++DataSets; }
    bool CurrentDocument(QString &Doc) override
    {
        Doc = Document;
        return HasDocument;
    }
    void ReformatDocument(const QString &Doc) override
    {
        Document = Doc;
        ++Reformats;
    }

    QString Document;
    bool HasDocument = false;
    int Repaints = 0;
    int Refreshes = 0;
    int DataSets = 0;
    int Reformats = 0;
};

class ExplorerSetDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TRefDatabase>(Dir.path());
        Db->LoadSampleCollection();
    }
    void TearDown() override { SetData.ClosePopup(); }

    QStringList Genres(int ContentsID)
    {
        return Db->Column(QStringLiteral("SELECT GenreID FROM GenreLink WHERE ContentsID = %1 ORDER BY GenreLinkID")
                              .arg(ContentsID));
    }
    QString ContentsValue(const QString &Column, int ContentsID)
    {
        return Db->Column(QStringLiteral("SELECT %1 FROM Contents WHERE ContentsID = %2").arg(Column).arg(ContentsID))
            .value(0);
    }
    // The menu as text: "caption[!disabled][*marked]{submenu}".
    static QString Dump(const QMenu &Menu)
    {
        QStringList parts;
        for (QAction *a : Menu.actions()) {
            if (a->isSeparator()) {
                parts << QStringLiteral("-");
                continue;
            }
            QString s = a->text();
            if (!a->isEnabled())
                s += QLatin1Char('!');
            if (!a->icon().isNull())
                s += QLatin1Char('*');
            if (a->menu())
                s += QLatin1Char('{') + Dump(*a->menu()) + QLatin1Char('}');
            parts << s;
        }
        return parts.join(QLatin1Char(','));
    }
    static QAction *Item(const QMenu &Menu, const QString &Path)
    {
        const QMenu *menu = &Menu;
        QAction *found = nullptr;
        for (const QString &caption : Path.split(QLatin1Char('/'))) {
            found = nullptr;
            for (QAction *a : menu->actions())
                if (a->text() == caption)
                    found = a;
            if (!found)
                return nullptr;
            menu = found->menu();
        }
        return found;
    }

    QTemporaryDir Dir;
    std::unique_ptr<TRefDatabase> Db;
    RecordingBrowser Browser;
    TExplorerSetData SetData{&Browser};
};

TEST_F(ExplorerSetDataTest, GenreMenuGroupsTheGenresAndMarksTheCurrentOne)
{
    SetData.SetGenre(QStringLiteral("Contents"), QStringLiteral("Genre"), 2, 3, 2);
    EXPECT_EQ(Dump(*SetData.GenrePopupMenu),
              QStringLiteral("&Remove,-,Comedy{Comedy},Drama{Drama},Fantasy && Sci-Fi*{Sci-Fi*}"));
    EXPECT_EQ(Item(*SetData.GenrePopupMenu, QStringLiteral("Fantasy && Sci-Fi/Sci-Fi"))->data().toInt(), 3);

    // Position 0: nothing to remove, and a picked genre changes nothing.
    SetData.SetGenre(QStringLiteral("Contents"), QStringLiteral("Genre"), 2, 0, 0);
    EXPECT_EQ(Dump(*SetData.GenrePopupMenu).section(QLatin1Char(','), 0, 0), QStringLiteral("&Remove!"));
    Item(*SetData.GenrePopupMenu, QStringLiteral("Drama/Drama"))->trigger();
    EXPECT_EQ(Genres(2), (QStringList{"2", "3"}));
    EXPECT_EQ(Browser.Refreshes, 0);
    EXPECT_FALSE(Db->DataChanged);
}

TEST_F(ExplorerSetDataTest, RemovingAndChangingGenresKeepThePrimaryGenre)
{
    struct Case {
        const char *name;
        int record;
        int genre;
        int index;
        const char *pick;  // empty: "&Remove"
        QStringList rows;
        QString primary;
        bool changed;
    } cases[] = {
        {"remove the first genre", 2, 2, 1, "", {"3"}, "3", true},
        {"remove the second genre", 1, 3, 1, "", {}, "-1", true},
        {"change the second genre", 2, 3, 2, "Drama/Drama", {"2", "1"}, "2", true},
        {"change the first genre", 2, 2, 1, "Drama/Drama", {"1", "3"}, "1", true},
        {"the page's genre is not the row's", 2, 1, 2, "Comedy/Comedy", {"2", "3"}, "<null>", false},
        {"add a genre", 3, -1, -1, "Comedy/Comedy", {"1", "2"}, "1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Db = nullptr;
        QTemporaryDir dir;
        Db = std::make_unique<TRefDatabase>(dir.path());
        Db->LoadSampleCollection();
        Browser = RecordingBrowser();
        SetData.SetGenre(QStringLiteral("Contents"), QStringLiteral("Genre"), c.record, c.genre, c.index);
        QAction *action = Item(*SetData.GenrePopupMenu, *c.pick ? QString::fromLatin1(c.pick)
                                                                 : QStringLiteral("&Remove"));
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(Genres(c.record), c.rows);
        EXPECT_EQ(ContentsValue(QStringLiteral("PrimaryGenreID"), c.record), c.primary);
        EXPECT_EQ(ContentsValue(QStringLiteral("LastModified"), c.record) != QStringLiteral("<null>"), c.changed);
        EXPECT_EQ(Browser.Refreshes, c.changed ? 1 : 0);
        EXPECT_EQ(Browser.DataSets, c.changed ? 1 : 0);
        EXPECT_EQ(Db->DataChanged, c.changed);
        Db = nullptr;
    }
}

TEST_F(ExplorerSetDataTest, AddingAGenreDropsEmptyRowsAtTheHead)
{
    Db->Execute(QStringLiteral("INSERT INTO GenreLink (ContentsID, GenreID) VALUES (4, -1)"));
    Db->Execute(QStringLiteral("INSERT INTO GenreLink (ContentsID, GenreID) VALUES (4, -1)"));
    SetData.SetGenre(QStringLiteral("Contents"), QStringLiteral("Genre"), 4, -1, -1);
    Item(*SetData.GenrePopupMenu, QStringLiteral("Comedy/Comedy"))->trigger();
    EXPECT_EQ(Genres(4), (QStringList{"2"}));
    EXPECT_EQ(ContentsValue(QStringLiteral("PrimaryGenreID"), 4), QStringLiteral("2"));
}

TEST_F(ExplorerSetDataTest, RatingMenuShowsOnePictureForEachRating)
{
    SetData.SetPersonalRating(QStringLiteral("Contents"), QStringLiteral("PersonalRating"), 1);
    ASSERT_EQ(SetData.PersonalRatingGIFList.Count(), 2);
    // "Good" has its stored 4 x 3 picture, "Great" its name drawn as text.
    EXPECT_EQ(SetData.PersonalRatingGIFList.Item(0).RecordID, 1);
    EXPECT_EQ(SetData.PersonalRatingGIFList.Item(0).GIF.size(), QSize(4, 3));
    EXPECT_EQ(SetData.PersonalRatingGIFList.Item(1).RecordID, 2);
    const QSize text = SetData.PersonalRatingGIFList.Item(1).GIF.size();
    EXPECT_GT(text.width(), 4);

    QMenu &menu = *SetData.PersonalRatingPopupMenu;
    ASSERT_EQ(menu.actions().size(), 2);
    const QString caption = menu.actions().at(0)->text();
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_TRUE(caption.count(QLatin1Char('i')) == caption.size());
    EXPECT_FALSE(menu.actions().at(0)->icon().isNull());  // the current rating
    EXPECT_TRUE(menu.actions().at(1)->icon().isNull());
    EXPECT_EQ(SetData.PersonalRatingPopupMenu->MinimumItemHeight(), RatingItemMinimumHeight({3, text.height()}));

    // The stored picture is drawn in its item, not the caption's text.
    const QImage shown = menu.grab().toImage();
    const QRect item = menu.actionGeometry(menu.actions().at(0));
    const QPoint at = RatingPicturePosition(item, QSize(4, 3));
    EXPECT_EQ(shown.pixelColor(at + QPoint(1, 1)), QColor(Qt::red));
    EXPECT_GE(item.height(), SetData.PersonalRatingPopupMenu->MinimumItemHeight());
}

TEST_F(ExplorerSetDataTest, PickingARatingPatchesThePageOrMakesItAgain)
{
    const QString cmd = QStringLiteral("<a href=\"cmd:CMD:SETRATING:Contents,PersonalRating,1\">");
    struct Case {
        const char *name;
        QString page;
        QString patched;  // empty: made again
    } cases[] = {
        {"close after the picture", "<img src=\"*PR:Contents,PersonalRating,1\">" + cmd,
         "<img src=\"*PR:Contents,PersonalRating,2\">" + cmd},
        {"too far from the picture", "<img src=\"*PR:Contents,PersonalRating,1\">" + QString(100, QLatin1Char(' ')) + cmd,
         {}},
        {"no picture source", "<img src=\"x.gif\">" + cmd, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser = RecordingBrowser();
        Browser.HasDocument = true;
        Browser.Document = c.page;
        Db->Execute(QStringLiteral("UPDATE Contents SET PersonalRatingID = 1 WHERE ContentsID = 1"));
        SetData.SetPersonalRating(QStringLiteral("Contents"), QStringLiteral("PersonalRating"), 1);
        SetData.PersonalRatingPopupMenu->actions().at(1)->trigger();
        EXPECT_EQ(ContentsValue(QStringLiteral("PersonalRatingID"), 1), QStringLiteral("2"));
        EXPECT_NE(ContentsValue(QStringLiteral("LastModified"), 1), QStringLiteral("<null>"));
        EXPECT_EQ(Browser.Reformats, c.patched.isEmpty() ? 0 : 1);
        EXPECT_EQ(Browser.Refreshes, c.patched.isEmpty() ? 1 : 0);
        EXPECT_EQ(Browser.Document, c.patched.isEmpty() ? c.page : c.patched);
        EXPECT_EQ(Browser.DataSets, 1);
    }
}

TEST(RatingPictures, PositionAndItemHeight)
{
    EXPECT_EQ(RatingPicturePosition(QRect(0, 0, 100, 22), QSize(4, 3)), QPoint(57, 9));
    EXPECT_EQ(RatingPicturePosition(QRect(10, 40, 100, 22), QSize(5, 4)), QPoint(10 + 18 + 38, 40 + 9));
    // Halves truncated toward zero, also below zero.
    EXPECT_EQ(RatingPicturePosition(QRect(0, 0, 10, 10), QSize(41, 13)), QPoint(18 - 24, -1));
    EXPECT_EQ(RatingItemMinimumHeight({20, 21}), 22);
    EXPECT_EQ(RatingItemMinimumHeight({21, 20}), 23);
    EXPECT_EQ(RatingItemMinimumHeight({20, 23}), 25);
    EXPECT_EQ(RatingItemMinimumHeight({}), 0);
}

} // namespace
