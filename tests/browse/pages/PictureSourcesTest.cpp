// The picture sources of record browser pages, resolved against the
// reference product: files, database fields, lookup pictures, record
// pictures (stored, compressed, external), page images and video frames.
#include "browse/explorer/OrbDatabase.h"
#include "browse/pages/PictureSources.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/PictureCodec.h"
#include "support/reference/ReferenceProduct.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using reference::TRefDatabase;

namespace {

QImage Filled(int w, int h, Qt::GlobalColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray data;
    if (QByteArray(format) == "ico") {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "ico").write(image);
    } else {
        EncodePicture(image, format, data);
    }
    return data;
}

// Thumbnails of 10 x 10 for the video table's field "Thumbnail1".
class TThumbnailField : public TDBField
{
public:
    explicit TThumbnailField(TCollection *collection = nullptr) : TDBField(collection) {}
    TDBField *CreateLike(TCollection *collection) const override { return new TThumbnailField(collection); }
    QSize ThumbnailSize() const override { return QSize(10, 10); }
};

// A product whose videos have a frame picture of 40 x 20.
class TFrameDatabase : public TRefDatabase
{
public:
    using TRefDatabase::TRefDatabase;
    void GetVideoFrame(QImage &Bitmap, const QString &, int ID) override
    {
        if (ID == 1)
            Bitmap = Filled(40, 20, Qt::blue);
    }
};

class PictureSources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TFrameDatabase>(Dir.path());
        Db->LoadSampleCollection();
        Db->Tables.GetItem(QStringLiteral("Video"))->Fields.Add<TThumbnailField>(QStringLiteral("Thumbnail1"));
        // The templates folder with a picture in a subfolder.
        QDir(Dir.path()).mkpath(QStringLiteral("templates/images"));
        Db->Templates.TemplateList.Folder = Dir.filePath(QStringLiteral("templates"));
        Write(QStringLiteral("templates/images/cover.jpg"), Jpeg);
        Write(QStringLiteral("my pic.png"), Png);
        Write(QStringLiteral("notes.txt"), "not a picture");
        Write(QStringLiteral("meta.wmf"), "metafile");

        // Title 1's pictures: JPEG with thumbnail, compressed BMP, external PNG.
        AddPicture(1, 1, 2, Jpeg, false, QString());
        SetBinary(QStringLiteral("ContentsImage"), QStringLiteral("ImageThumbnail"), FirstPicture, Thumb);
        AddPicture(1, 2, 0, qCompress(Bmp).mid(4), true, QString());
        AddPicture(1, 3, 3, QByteArray(), false, Dir.filePath(QStringLiteral("my pic.png")));
        AddPicture(1, 4, 0, Bmp, false, QString());
        // An icon in rating 2's picture column.
        SetBinary(QStringLiteral("PersonalRating"), QStringLiteral("Picture"), 2, Ico);
        Db->PageImages = {Jpeg, Png};
    }

    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(Dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void AddPicture(int title, int n, int type, const QByteArray &image, bool compressed, const QString &file)
    {
        Db->Execute(QStringLiteral("INSERT INTO ContentsImage (ContentsID, [Index], ImageType, ImageCompressed, "
                                   "ImageExternal, ImageFilename) VALUES (%1, %2, %3, %4, %5, %6)")
                        .arg(title)
                        .arg(n)
                        .arg(type)
                        .arg(compressed ? "True" : "False", file.isEmpty() ? "False" : "True",
                             file.isEmpty() ? QStringLiteral("Null") : QLatin1Char('\'') + file + QLatin1Char('\'')));
        const int id = Db->Column(QStringLiteral("SELECT MAX(ContentsImageID) FROM ContentsImage")).first().toInt();
        if (FirstPicture == 0)
            FirstPicture = id;
        if (!image.isEmpty())
            SetBinary(QStringLiteral("ContentsImage"), QStringLiteral("Image"), id, image);
    }
    void SetBinary(const QString &table, const QString &field, int id, const QByteArray &bytes)
    {
        std::unique_ptr<DAORecordset> rs = Db->Database->OpenRecordset(
            QStringLiteral("SELECT * FROM %1 WHERE %1ID = %2").arg(table).arg(id), Variant(int32_t(dao::dbOpenDynaset)));
        rs->Edit();
        rs->Fields()->GetItem(field)->AppendChunk(Variant(bytes));
        rs->Update();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TFrameDatabase> Db;
    int FirstPicture = 0;
    const QByteArray Jpeg = Encoded(Filled(8, 6, Qt::green), "jpeg");
    const QByteArray Thumb = Encoded(Filled(4, 3, Qt::green), "jpeg");
    const QByteArray Png = Encoded(Filled(5, 5, Qt::yellow), "png");
    const QByteArray Bmp = Encoded(Filled(7, 2, Qt::red), "bmp");
    const QByteArray Ico = Encoded(Filled(16, 16, Qt::cyan), "ico");
};

}  // namespace

TEST_F(PictureSources, EverySourceKind)
{
    const QString file = QStringLiteral("file://") + Dir.filePath(QStringLiteral("my%20pic.png"));
    struct Case {
        QString source;
        TImageType type;
        QByteArray bytes;  // the stream, when it is known exactly
        QSize size;        // else the size of the picture it decodes to
    } cases[] = {
        {QStringLiteral("*I:Contents,1,1"), imtJPEG, Jpeg, {}},
        {QStringLiteral("*I:Contents,1,2"), imtBMP, Bmp, {}},  // inflated
        {QStringLiteral("*I:Contents,1,3"), imtPNG, Png, {}},  // external file
        {QStringLiteral("*I:Contents,1,4"), imtBMP, Bmp, {}},
        {QStringLiteral("*I:Contents,1,9"), imtNone, {}, {}},
        {QStringLiteral("*I:Contents,x,1"), imtNone, {}, {}},
        {QStringLiteral("*T:Contents,1,1"), imtJPEG, Thumb, {}},
        {QStringLiteral("*PR:Contents,PersonalRating,1"), imtGIF, {}, {4, 3}},
        {QStringLiteral("*SI:PersonalRating,Picture,2"), imtGIF, Ico, {}},
        {QStringLiteral("*ICON:PersonalRating,2,0,Picture"), imtJPEG, {}, {16, 16}},
        {QStringLiteral("*IMAGELIST:1"), imtJPEG, Png, {}},
        {QStringLiteral("*IMAGELIST:-1"), imtJPEG, {}, {}},
        {QStringLiteral("*IMAGELIST:2"), imtJPEG, {}, {}},
        {QStringLiteral("*IMAGELIST:x"), imtJPEG, {}, {}},
        {QStringLiteral("*VI:Video,1"), imtJPEG, {}, {40, 20}},
        {QStringLiteral("*VT:Video,1,1"), imtJPEG, {}, {10, 5}},
        {QStringLiteral("*VI:Video,2"), imtJPEG, {}, {}},
        {QStringLiteral("images/cover.jpg"), imtJPEG, Jpeg, {}},
        {file, imtPNG, Png, {}},
        {Dir.filePath(QStringLiteral("my pic.png")), imtPNG, Png, {}},
        {QStringLiteral("images/missing.jpg"), imtNone, {}, {}},
        {Dir.filePath(QStringLiteral("notes.txt")), imtNone, {}, {}},
        {Dir.filePath(QStringLiteral("meta.wmf")), imtNone, "metafile", {}},  // the browser converts it
        {Dir.path(), imtNone, {}, {}},
    };
    for (const Case &c : cases) {
        QByteArray stream("old");
        TImageType type = imtOther;
        ResolvePictureSource(c.source, stream, type);
        EXPECT_EQ(type, c.type) << c.source.toStdString();
        if (!c.size.isEmpty()) {
            QImage picture;
            EXPECT_TRUE(DecodePicture(stream, PictureFormatOf(type), picture)) << c.source.toStdString();
            EXPECT_EQ(picture.size(), c.size) << c.source.toStdString();
        } else {
            EXPECT_EQ(stream, c.bytes) << c.source.toStdString();
        }
    }
}

// A field kept in a sub-table is read from the sub-table's row of the
// record ("*SI:" reads the field's own recordset), wherever that recordset
// stood before.
TEST_F(PictureSources, ASubtableFieldIsReadFromTheRecordsOwnRow)
{
    Db->CloseRecordsets();
    Db->Execute(QStringLiteral("ALTER TABLE VideoCustom ADD COLUMN Cover LONGBINARY"));
    Db->Execute(QStringLiteral("CREATE UNIQUE INDEX VideoID ON VideoCustom (VideoID)"));
    Db->Execute(QStringLiteral("INSERT INTO VideoCustom (VideoID, Custom01) VALUES (2, 'B')"));
    Db->Tables.GetItem(QStringLiteral("VideoCustom"))->IndexID = QStringLiteral("VideoID");
    Db->OpenRecordsets();
    for (const auto &[video, picture] : {std::pair{1, Bmp}, std::pair{2, Png}}) {
        std::unique_ptr<DAORecordset> rs = Db->Database->OpenRecordset(
            QStringLiteral("SELECT * FROM VideoCustom WHERE VideoID = %1").arg(video), Variant(int32_t(dao::dbOpenDynaset)));
        rs->Edit();
        rs->Fields()->GetItem(QStringLiteral("Cover"))->AppendChunk(Variant(picture));
        rs->Update();
    }
    TDBField *cover = Db->Tables.GetItem(QStringLiteral("Video"))->Fields.Add(QStringLiteral("Cover"));
    cover->FldType = 11;
    cover->Subtable = QStringLiteral("VideoCustom");

    const struct {
        const char *source;
        QByteArray bytes;
    } cases[] = {
        {"*SI:Video,Cover,2", Png},
        {"*SI:Video,Cover,1", Bmp},
        {"*SI:Video,Cover,3", {}},  // a video without a row in the sub-table
        {"*SI:Video,Cover,9", {}},  // no such video
    };
    for (const auto &c : cases) {
        // The sub-table's recordset stands on another video's row first.
        ASSERT_TRUE(Db->LocateRecord(c.bytes == Png ? 1 : 2, QStringLiteral("VideoCustom")));
        QByteArray stream;
        TImageType type = imtNone;
        ResolvePictureSource(QString::fromLatin1(c.source), stream, type);
        EXPECT_EQ(stream, c.bytes) << c.source;
        EXPECT_EQ(type, imtGIF) << c.source;
    }
}

TEST_F(PictureSources, ANumberThatIsNoneFailsTheRequest)
{
    for (const char *source : {"*PR:Contents,PersonalRating,x", "*SI:PersonalRating,Picture,", "*ICON:PersonalRating,a,0,Picture",
                               "*SI:Nowhere,Picture,1"}) {
        QByteArray stream;
        TImageType type = imtNone;
        EXPECT_THROW(ResolvePictureSource(QString::fromLatin1(source), stream, type), Exception) << source;
        EXPECT_TRUE(stream.isEmpty());
    }
}
