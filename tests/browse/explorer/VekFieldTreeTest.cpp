#include "browse/explorer/VekFieldTree.h"

#include "core/VekForm.h"
#include "support/reference/ReferenceProduct.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using reference::TRefDatabase;

namespace {

// The tree below node as text: caption, image index in brackets, children
// in braces.
QString Dump(const QTreeWidgetItem *node)
{
    QString s = node->text(0) + QLatin1Char('[') + QString::number(TVekFieldTree::NodeImageIndex(node)) +
                QLatin1Char(']');
    if (node->childCount() == 0)
        return s;
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << Dump(node->child(i));
    return s + QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
}

class FieldTrees : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TRefDatabase>(Dir.path());
        Video = Db->Tables.GetItem(QStringLiteral("Video"));
        Contents = Db->Tables.GetItem(QStringLiteral("Contents"));
    }

    TDBField *VideoField(const char *name) { return Video->Fields.GetItem(QString::fromLatin1(name)); }

    QTemporaryDir Dir;
    std::unique_ptr<TRefDatabase> Db;
    TDBTable *Video = nullptr;
    TDBTable *Contents = nullptr;
};

}  // namespace

TEST_F(FieldTrees, FillGroupsSortsAndLeavesOut)
{
    VideoField("Title")->Group = QStringLiteral("Main");
    VideoField("TitleSort")->Group = QStringLiteral("main");
    VideoField("Price")->Group = QStringLiteral("Money");
    VideoField("VideoID")->InUse = false;
    VideoField("DateAcquired")->Exclude.set(exfSort);
    VideoField("Custom01")->MainTableOnly = true;

    TVekFieldTree tree;
    tree.GroupFields = tree.SortFields = tree.SortTables = true;
    tree.Exclude = exfSort;
    tree.OnField = [](TVekFieldTree *, TDBField *field, QString &name, QString &, bool &include) {
        if (field->Name() == QLatin1String("Pictures"))
            name = QStringLiteral("Images");
        if (field->Name() == QLatin1String("Format"))
            include = false;
    };
    tree.Fill({QStringLiteral("Video"), QStringLiteral("Contents")});
    EXPECT_EQ(tree.Tables, (QStringList{QStringLiteral("Video"), QStringLiteral("Contents")}));
    EXPECT_EQ(Dump(tree.topLevelItem(0)),
              QStringLiteral("Fields[0]{"
                             "Titles[1]{Crew[3],Genre[3],ID[3],Length[3],Notes[3],Rating[3],Title[3],Web links[3],"
                             "Year[3]},"
                             "Videos[1]{Dual layer[3],Images[3],Last modified[3],Segments[3],Shelf[3],"
                             "Main[2]{Title[3],Title (sort)[3]},Money[2]{Price[3]}}}"));
    EXPECT_TRUE(tree.topLevelItem(0)->child(1)->isExpanded());
    EXPECT_EQ(TVekFieldTree::NodeTable(tree.topLevelItem(0)->child(1)), Video);
    EXPECT_EQ(TVekFieldTree::NodeField(tree.topLevelItem(0)->child(1)->child(5)->child(0)), VideoField("Title"));

    QStringList search;
    for (const TFieldTreeEntry &e : tree.SearchList())
        search << e.Text;
    EXPECT_EQ(search.join(QLatin1Char('|')).toStdString(),
              QStringLiteral("Crew (Titles)|Dual layer (Videos)|Genre (Titles)|ID (Titles)|Images (Videos)|"
                             "Last modified (Videos)|Length (Titles)|Notes (Titles)|Price (Videos)|Rating (Titles)|"
                             "Segments (Videos)|Shelf (Videos)|Title (sort) (Videos)|Title (Titles)|Title (Videos)|"
                             "Web links (Titles)|Year (Titles)")
                  .toStdString());
    EXPECT_EQ(tree.SearchList().at(1).Field, VideoField("DualLayer"));

    // Plain: schema order, no groups; a field only for the first record
    // level is left out when another table leads; not in use shown on demand.
    TVekFieldTree plain;
    plain.ShowNotInUse = true;
    plain.Fill({QStringLiteral("Contents"), QStringLiteral("Video")});
    plain.Fill({QStringLiteral("Contents"), QStringLiteral("Video")});  // a refill replaces
    EXPECT_EQ(plain.topLevelItem(0)->childCount(), 2);
    const QTreeWidgetItem *videos = plain.topLevelItem(0)->child(1);
    QStringList names;
    for (int i = 0; i < videos->childCount(); ++i)
        names << videos->child(i)->text(0);
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("ID,Title,Title (sort),Price,Segments,Acquired,Last modified,Dual layer,Format,Pictures"));
}

TEST_F(FieldTrees, ComboResolvesTypedText)
{
    TVekComboFieldTree combo;
    QList<TDBField *> chosen;
    combo.OnFieldChosen = [&](TVekComboFieldTree *, TDBField *f) { chosen << f; };
    combo.SetTables({QStringLiteral("Video"), QStringLiteral("Contents")});
    EXPECT_EQ(combo.Tree()->topLevelItemCount(), 0);  // filled when first needed

    struct Case {
        const char *typed;
        const char *table, *field;  // nullptr: none chosen
        const char *shown;
        int notified;
    } cases[] = {
        {"Videos.Title", "Video", "Title", "Videos.Title", 1},
        {"contents . length", "Contents", "Length", "Titles.Length", 1},
        {"price", "Video", "Price", "Videos.Price", 1},
        {" Titles.Year ", "Contents", "ProductionYear", "Titles.Year", 1},
        {"Videos.Nothing", "Contents", "ProductionYear", "Titles.Year", 0},  // the field before stays
        {"Nothing.Title", "Contents", "ProductionYear", "Titles.Year", 0},
        {".Title", nullptr, nullptr, "", 0},
        {"Videos.Title", "Video", "Title", "Videos.Title", 1},
        {"", nullptr, nullptr, "", 0},
    };
    for (const Case &c : cases) {
        chosen.clear();
        combo.Edit()->setText(QString::fromLatin1(c.typed));
        combo.ResolveText(QString(), QString(), true);
        TDBField *expected = c.table ? Db->Tables.GetItem(QString::fromLatin1(c.table))
                                           ->Fields.GetItem(QString::fromLatin1(c.field))
                                     : nullptr;
        EXPECT_EQ(combo.Field(), expected) << c.typed;
        EXPECT_EQ(combo.Edit()->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(chosen.size(), c.notified) << c.typed;
        if (expected) {
            EXPECT_EQ(TVekFieldTree::NodeField(combo.Tree()->Selected()), expected) << c.typed;
        }
    }
    EXPECT_TRUE(combo.Tree()->Tables.isEmpty());  // the refill took them
    EXPECT_EQ(combo.Tree()->topLevelItem(0)->childCount(), 2);

    // A field not in use gets its node, in alphabetical order.
    VideoField("NumberOfSegments")->InUse = false;
    combo.Tree()->SortFields = true;
    combo.SetTables({QStringLiteral("Video")});
    combo.ResolveText(QStringLiteral("Video"), QStringLiteral("segments"), false);
    const QTreeWidgetItem *node = combo.Tree()->Selected();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TVekFieldTree::NodeField(node), VideoField("NumberOfSegments"));
    QStringList order;
    for (int i = 0; i < node->parent()->childCount(); ++i)
        order << node->parent()->child(i)->text(0);
    EXPECT_EQ(order.join(QLatin1Char(',')),
              QStringLiteral("Acquired,Dual layer,Format,ID,Last modified,Pictures,Price,Segments,Shelf,Title,"
                             "Title (sort)"));

    // A field of a table not offered is shown but not located; a field the
    // tree leaves out clears the choice.
    combo.SetField(Db->Tables.GetItem(QStringLiteral("Genre"))->Fields.GetItem(QStringLiteral("Genre")));
    EXPECT_FALSE(combo.LocateField());
    EXPECT_EQ(combo.Edit()->text(), QStringLiteral("Genres.Genre"));
    combo.Tree()->Exclude = exfSort;
    VideoField("Price")->Exclude.set(exfSort);
    combo.SetTables({QStringLiteral("Video")});
    combo.SetField(VideoField("Price"));
    EXPECT_FALSE(combo.LocateField());
    EXPECT_EQ(combo.Field(), nullptr);
    EXPECT_EQ(combo.Edit()->text(), QString());
    EXPECT_EQ(combo.Tree()->Selected(), combo.Tree()->topLevelItem(0));
}

TEST_F(FieldTrees, DialogKeysReachAnOpenComboFirst)
{
    TfrmVekForm form;
    auto *layout = new QVBoxLayout(&form);
    auto *combo = new TVekComboFieldTree(&form);
    auto *ok = new QPushButton(QStringLiteral("OK"), &form);
    layout->addWidget(combo);
    layout->addWidget(ok);
    ok->setDefault(true);
    int okClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    int chosen = 0;
    combo->OnFieldChosen = [&](TVekComboFieldTree *, TDBField *) { ++chosen; };
    combo->SetTables({QStringLiteral("Video")});
    form.show();
    combo->Edit()->setFocus();
    QLineEdit *edit = combo->Edit();

    // Open: Enter chooses the highlighted field.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo->DroppedDown());
    QTest::keyClick(edit, Qt::Key_Down);  // from the top node to the table
    QTest::keyClick(edit, Qt::Key_Down);  // to the first field
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->Field(), VideoField("Title"));
    EXPECT_EQ(edit->text(), QStringLiteral("Videos.Title"));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(okClicks, 0);

    // Open: Escape closes it and shows the chosen field again.
    combo->DropDown();
    edit->setText(QStringLiteral("half typed"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(edit->text(), QStringLiteral("Videos.Title"));
    EXPECT_TRUE(form.isVisible());

    // Closed: Enter resolves the typed text and is used up only when that
    // changed the text.
    edit->setText(QStringLiteral("videos.price"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("Videos.Price"));
    EXPECT_EQ(okClicks, 0);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(chosen, 3);

    // Closed: Escape is the dialog's.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(QDialog::Rejected));

    EXPECT_FALSE(combo->DialogKey(Qt::Key_Tab));
}
