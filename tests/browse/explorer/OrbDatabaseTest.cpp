#include "browse/explorer/OrbDatabase.h"

#include "browse/schema/OrbSql.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "dao/DAO3x.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/win/SystemInfo.h"
#include "support/reference/ReferenceProduct.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QTemporaryDir>

#include <libxml/tree.h>

#include <gtest/gtest.h>

using reference::TRefDatabase;

namespace {

class DatabaseObject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TRefDatabase>(Dir.path());
        Db->LoadSampleCollection();
    }

    // Stores bytes in a picture row of video 1 (a new row); returns its ID.
    int StorePicture(const QByteArray &bytes)
    {
        Db->Execute(QStringLiteral("INSERT INTO VideoImage (VideoID, ImageType) VALUES (1, 0)"));
        const int id = Db->Column(QStringLiteral("SELECT MAX(VideoImageID) FROM VideoImage")).first().toInt();
        if (bytes.isNull())
            return id;
        DAORecordset *rs = Db->Tables.GetItem(QStringLiteral("VideoImage"))->Recordset;
        rs->Seek1(QStringLiteral("="), Variant(int32_t(id)));
        rs->Edit();
        rs->Fields()->GetItem(QStringLiteral("Image"))->AppendChunk(Variant(bytes));
        rs->Update();
        return id;
    }

    TDBFieldLookupRoleMaster *Crew()
    {
        return static_cast<TDBFieldLookupRoleMaster *>(
            Db->Tables.GetItem(QStringLiteral("Contents"))->Fields.GetItem(QStringLiteral("Crew")));
    }

    QTemporaryDir Dir;
    std::unique_ptr<TRefDatabase> Db;
};

}  // namespace

TEST_F(DatabaseObject, CountsAndMoves)
{
    EXPECT_EQ(OrbDatabase(), Db.get());
    EXPECT_EQ(Db->CountRecords(QStringLiteral("Video"), QString()), 4);
    EXPECT_EQ(Db->CountRecords(QStringLiteral("Video"), QStringLiteral("Price > 10")), 1);
    EXPECT_EQ(Db->Tables.GetItem(QStringLiteral("Contents"))->RecordCount(), 5);

    auto rs = Db->Database->OpenRecordset(QStringLiteral("SELECT Title FROM Video ORDER BY Title"),
                                          Variant(int32_t(dao::dbOpenSnapshot)));
    EXPECT_EQ(TOrbDatabase::GetRecordCount(*rs), 4);
    EXPECT_EQ(rs->GetCollect(Variant(int32_t(0))).ToString(), QStringLiteral("A*[B"));
    EXPECT_TRUE(TOrbDatabase::GotoLast(*rs));
    EXPECT_EQ(rs->GetCollect(Variant(int32_t(0))).ToString(), QStringLiteral("Casablanca"));
    auto none = Db->Database->OpenRecordset(QStringLiteral("SELECT Title FROM Video WHERE Price > 100"),
                                            Variant(int32_t(dao::dbOpenSnapshot)));
    EXPECT_EQ(TOrbDatabase::GetRecordCount(*none), 0);
    EXPECT_FALSE(TOrbDatabase::GotoFirst(*none));
    EXPECT_FALSE(TOrbDatabase::GotoLast(*none));

    EXPECT_EQ(Db->Tables.XMLNameToTableName(QStringLiteral("VIDEO")), QStringLiteral("Video"));
    EXPECT_EQ(Db->Tables.XMLNameToTableName(QStringLiteral("films")), QStringLiteral("films"));

    EXPECT_EQ(Db->Lookups->FindID(QStringLiteral("Genre"), QStringLiteral("Genre"), QStringLiteral("comedy"),
                                  QStringLiteral("GenreID")),
              2);
    EXPECT_EQ(Db->Lookups->FindID(QStringLiteral("Genre"), QStringLiteral("Genre"), QStringLiteral("x\" OR \"1\"=\"1"),
                                  QStringLiteral("GenreID")),
              -1);
    // A text no statement can carry (a NUL, half a surrogate pair) is in no
    // row: found nowhere, without an error of the database.
    for (const QString &text : {QStringLiteral("com") + QChar(0) + QStringLiteral("edy"),
                                QStringLiteral("comedy") + QChar(0xD83D)})
        EXPECT_EQ(Db->Lookups->FindID(QStringLiteral("Genre"), QStringLiteral("Genre"), text, QStringLiteral("GenreID")),
                  -1);
}

TEST_F(DatabaseObject, BinaryFieldsInPieces)
{
    const TDBTable *images = Db->Tables.GetItem(QStringLiteral("VideoImage"));
    for (int size : {1, 262144, 262145, 600000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + size);
        const int id = StorePicture(bytes);
        QByteArray read("old");
        Db->ReadBinaryField(read, *images, Variant(int32_t(id)), Variant(), QStringLiteral("Image"));
        EXPECT_EQ(read, bytes) << size;
    }
    QByteArray read("old");
    Db->ReadBinaryField(read, *images, Variant(int32_t(StorePicture(QByteArray()))), Variant(),
                        QStringLiteral("Image"));
    EXPECT_TRUE(read.isEmpty());  // a Null field
    read = "old";
    Db->ReadBinaryField(read, *images, Variant(int32_t(999)), Variant(), QStringLiteral("Image"));
    EXPECT_TRUE(read.isEmpty());  // no such row
    read = "old";
    Db->ReadBinaryField(read, *images, Variant(int32_t(1)), Variant(), QStringLiteral("NoSuchField"));
    EXPECT_TRUE(read.isEmpty());  // failures are swallowed
}

TEST_F(DatabaseObject, TextPicturesAndLookupImages)
{
    QByteArray gif;
    TOrbDatabase::TextToGIF(QStringLiteral("Great"), nullptr, gif);
    QImage text;
    ASSERT_TRUE(DecodePicture(gif, "gif", text));
    const QFontMetrics metrics(QFont(GetDefaultFontName(), GetDefaultFontSize()));
    EXPECT_EQ(text.size(), QSize(metrics.horizontalAdvance(QStringLiteral("Great")), metrics.height()));
    EXPECT_EQ(qAlpha(text.pixel(0, 0)), 0);  // the background is transparent
    bool ink = false;
    for (int y = 0; y < text.height() && !ink; ++y)
        for (int x = 0; x < text.width() && !ink; ++x)
            ink = qAlpha(text.pixel(x, y)) == 255 && qGray(text.pixel(x, y)) < 128;
    EXPECT_TRUE(ink);

    const TDBField *rating = Db->Tables.GetItem(QStringLiteral("Contents"))->Fields.GetItem(QStringLiteral("PersonalRating"));
    QImage image;
    Db->LoadLookupImage(*rating, 1, image);
    ASSERT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pixel(1, 1) & RGB_MASK, qRgb(255, 0, 0) & RGB_MASK);
    Db->LoadLookupImage(*rating, 2, image);  // no picture: the rating's text
    EXPECT_EQ(image.size(), QSize(metrics.horizontalAdvance(QStringLiteral("Great")), metrics.height()));

    // A missing row: the placeholder picture of the settings, when in use.
    TOrbApp app;
    TOrbConfig *config = app.CreateConfigObject(ConfigClass<TOrbConfig>());
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString placeholder = Dir.filePath(QStringLiteral("none.png"));
    ASSERT_TRUE(blue.save(placeholder, "PNG"));
    config->SetImagePlaceholderPersonalRating(placeholder);
    QImage kept(5, 5, QImage::Format_RGB32);
    Db->LoadLookupImage(*rating, 99, kept);
    EXPECT_EQ(kept.size(), QSize(5, 5));  // not in use: left as it was
    config->SetImagePlaceholderPersonalRatingUse(true);
    Db->LoadLookupImage(*rating, 99, kept);
    EXPECT_EQ(kept.size(), QSize(2, 2));
    config->SetImagePlaceholderPersonalRating(Dir.path());  // a folder is not loaded
    Db->LoadLookupImage(*rating, 99, kept);
    EXPECT_EQ(kept.size(), QSize(2, 2));
}

TEST_F(DatabaseObject, RoleFieldsAreFoundOrMade)
{
    TDBTable *contents = Db->Tables.GetItem(QStringLiteral("Contents"));
    TDBFieldLookupRoleMaster *crew = Crew();
    crew->Group = QStringLiteral("People");

    TDBField *director = contents->Fields.GetItem(QStringLiteral("_{A1}_Director"));
    auto *role = dynamic_cast<TDBFieldLookupRole *>(director);
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->Name(), QStringLiteral("_{A1}_Director"));
    EXPECT_EQ(role->RoleMaster, crew);
    EXPECT_EQ(role->GUID, QStringLiteral("{A1}"));
    EXPECT_EQ(role->Role, QStringLiteral("Director"));
    EXPECT_EQ(role->RoleID, 1);
    EXPECT_EQ(role->FldNameUser(), QStringLiteral("Director"));
    EXPECT_EQ(role->Group, QStringLiteral("People"));
    EXPECT_EQ(role->FldName, QStringLiteral("PersonID"));
    EXPECT_EQ(role->LinkType, fltOne2Many);
    EXPECT_TRUE(role->IsName() && role->IsNameCapitalize);
    EXPECT_FALSE(role->SearchFromLookup);
    EXPECT_EQ(role->XMLName(), QStringLiteral("director"));
    EXPECT_EQ(role->XMLNameHeader(), QStringLiteral("directorlist"));
    ASSERT_EQ(crew->SubRoleFields.size(), 1u);

    struct Case {
        const char *table, *name;
        TDBField *expected;  // nullptr: checked below
    } cases[] = {
        {"Contents", "_{A1}_Director", director},  // by GUID
        {"Contents", "_{ZZ}_DIRECTOR", director},  // by role, any case
        {"Contents", "director", director},        // by the text after "}_"
        {"Contents", "_{C3}_Producer", crew},      // no such role: the master
        {"Contents", "_Crew", crew},               // no "_{" and "}_": the master
        {"Video", "_{A1}_Director", nullptr},      // no master in this table
        {"Video", "Director", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Db->GetRoleField(QString::fromLatin1(c.table), QString::fromLatin1(c.name)), c.expected) << c.name;
    EXPECT_EQ(crew->SubRoleFields.size(), 1u);

    TDBField *writer = Db->GetRoleField(QStringLiteral("Contents"), QStringLiteral("_{B2}_Writer"));
    ASSERT_NE(writer, director);
    EXPECT_EQ(static_cast<TDBFieldLookupRole *>(writer)->RoleID, 2);
    EXPECT_EQ(Db->CreateRoleField(*crew, 99), nullptr);

    // A role row without a role text makes no field, and the request
    // answers nothing (not the master).
    Db->Execute(QStringLiteral("INSERT INTO CrewRole (CrewRole, FIELD_GUID) VALUES ('', '{E5}')"));
    EXPECT_EQ(Db->GetRoleField(QStringLiteral("Contents"), QStringLiteral("_{E5}_")), nullptr);
    EXPECT_EQ(crew->SubRoleFields.size(), 2u);

    // A role field searches credits of its own role.
    TSearchCriteria c;
    TSearchItem *item = c.Add();
    item->Table = QStringLiteral("Contents");
    item->Field = QStringLiteral("_{A1}_Director");
    item->Value1 = Variant("1");
    Db->RefSql().Reset(QStringLiteral("Contents"));
    Db->RefSql().AddSelectField(QStringLiteral("Contents"), QStringLiteral("Title"), false);
    Db->RefSql().BuildWhere(&c, false);
    EXPECT_EQ(Db->RefSql().GetWhere(), QStringLiteral("(CreditsLink.PersonID=1 AND CreditsLink.RoleID=1)"));
    EXPECT_EQ(Db->Column(Db->RefSql().Statement()), QStringList{QStringLiteral("Alien")});
}

TEST_F(DatabaseObject, RoleFieldsGetValidElementNames)
{
    struct Case {
        const char *role;
        const char *xml;
    } cases[] = {
        {"Co-Writer", "cowriter"},
        {"Sound & Music", "sound_music"},
        {"1st Assistant", "_1stassistant"},
        {"[Uncredited]", "_uncredited_"},
        {"R\xc3\xa9gie", "r\xc3\xa9gie"},
        {"\xe2\x98\x85", "_"},
        {"Key: Grip", "key_grip"},
        {".hidden", "_.hidden"},
    };
    int id = 3;
    for (const Case &c : cases) {
        const QString role = QString::fromUtf8(c.role);
        Db->Execute(QStringLiteral("INSERT INTO CrewRole (CrewRole, FIELD_GUID) VALUES (\"%1\", \"{G%2}\")")
                        .arg(role).arg(id));
        TDBFieldLookupRole *field = Db->CreateRoleField(*Crew(), id++);
        ASSERT_NE(field, nullptr) << c.role;
        EXPECT_EQ(field->XMLName(), QString::fromUtf8(c.xml)) << c.role;
        const QByteArray name = field->XMLNameHeader().toUtf8();
        EXPECT_EQ(xmlValidateNCName(reinterpret_cast<const xmlChar *>(name.constData()), 0), 0) << c.role;
    }
    EXPECT_EQ(ValidXMLElementName(QString()), QStringLiteral("_"));
}

TEST_F(DatabaseObject, TablesAndNames)
{
    EXPECT_TRUE(Db->TableExists(QStringLiteral("video")));
    EXPECT_FALSE(Db->TableExists(QStringLiteral("Videos")));
    ScopedSystemNames names({QStringLiteral("PC-1"), QStringLiteral("Ann B")});
    EXPECT_EQ(TOrbDatabase::TempTableName(QStringLiteral("X")), QStringLiteral("TMP_PC_1_Ann_B_X"));
    EXPECT_EQ(TOrbDatabase::TempTableName(QString()), QStringLiteral("TMP_PC_1_Ann_B"));
    EXPECT_EQ(TOrbDatabase::TempTableName(QString(80, QLatin1Char('s'))).size(), 64);

    const QString temp = TOrbDatabase::TempTableName(QStringLiteral("List"));
    Db->Execute(QStringLiteral("CREATE TABLE %1 (ID LONG)").arg(temp));
    EXPECT_TRUE(Db->TableExists(temp.toLower()));
    Db->DeleteTable(temp);
    EXPECT_FALSE(Db->TableExists(temp));
    Db->DeleteTable(temp);  // a missing table is no failure

    struct Case {
        const char *folder, *file, *path;
    } cases[] = {
        {"/media/videos", "a.avi", "/media/videos/a.avi"},
        {"/media/videos/", "a.avi", "/media/videos/a.avi"},
        {"D:\\Videos", "a.avi", "D:\\Videos\\a.avi"},
        {"", "/srv/b.avi", "/srv/b.avi"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TOrbDatabase::MakeAbsoluteFileName(pkVideo, QString::fromLatin1(c.folder),
                                                     QString::fromLatin1(c.file), false),
                  QString::fromLatin1(c.path));
}

TEST_F(DatabaseObject, StampPlayAndGroupedMenu)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Db->StampLastModified(QStringLiteral("video"), 2);
    Db->StampLastModified(QStringLiteral("Video"), 99);   // no such record
    Db->StampLastModified(QStringLiteral("Genre"), 1);    // not a record level
    auto rs = Db->Database->OpenRecordset(QStringLiteral("SELECT LastModified FROM Video WHERE VideoID = 2"),
                                          Variant(int32_t(dao::dbOpenSnapshot)));
    const QDateTime stamped = rs->GetCollect(Variant(int32_t(0))).ToDateTime();
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(Db->Column(QStringLiteral("SELECT COUNT(*) FROM Video WHERE LastModified IS NOT NULL")),
              QStringList{QStringLiteral("2")});

    Db->Execute(QStringLiteral("INSERT INTO VideoFileLink (VideoID, Folder, Filename) VALUES (1, '/media/v', 'a.avi')"));
    Db->PlayVideo(1);
    Db->PlayVideo(7);
    EXPECT_EQ(Db->OpenedFiles, QStringList{QStringLiteral("/media/v/a.avi")});

    Db->Execute(QStringLiteral("CREATE TABLE Sites (SiteID COUNTER, Grp TEXT(20), Caption TEXT(20))"));
    Db->Execute(QStringLiteral("INSERT INTO Sites (Grp, Caption) VALUES ('Search', 'x&y')"));
    Db->Execute(QStringLiteral("INSERT INTO Sites (Grp, Caption) VALUES ('Search', NULL)"));
    Db->Execute(QStringLiteral("INSERT INTO Sites (Grp, Caption) VALUES ('A&B', 'z')"));
    QMenu menu;
    QList<int> clicked;
    Db->FillGroupedMenu(QStringLiteral("Sites"), QStringLiteral("SiteID"),
                        [&](QAction *a) { clicked << a->data().toInt(); }, 1, menu, QStringLiteral("Grp"),
                        QStringLiteral("Caption"));
    const QList<QAction *> groups = menu.actions();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->text(), QStringLiteral("A&&B"));
    EXPECT_EQ(groups[1]->text(), QStringLiteral("Search"));
    const QList<QAction *> search = groups[1]->menu()->actions();
    ASSERT_EQ(search.size(), 2);
    EXPECT_EQ(search[0]->text(), QStringLiteral("."));
    EXPECT_EQ(search[1]->text(), QStringLiteral("x&&y"));
    EXPECT_TRUE(search[1]->isChecked());
    EXPECT_EQ(search[1]->property("ImageIndex"), QVariant(0));
    EXPECT_EQ(groups[1]->property("ImageIndex"), QVariant(0));
    EXPECT_FALSE(groups[0]->property("ImageIndex").isValid());
    search[0]->trigger();
    EXPECT_EQ(clicked, QList<int>{2});
}
