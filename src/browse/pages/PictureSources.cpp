#include "browse/pages/PictureSources.h"

#include "browse/pages/PageDatabase.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/win/PathUtils.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

QString Field(const QString &Fields, int N) { return GetDelimitedField(Fields, N, QStringLiteral(",")); }

// A number of a source; a text that is no number raises.
int Number(const QString &Text, const QString &Source)
{
    bool ok = false;
    const int n = Trim(Text).toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The picture source \"%1\" holds \"%2\" where a number belongs.")
                            .arg(Source, Text));
    return n;
}

// A number of a source; -1 when the text is no number.
int NumberOrNone(const QString &Text)
{
    bool ok = false;
    const int n = Trim(Text).toInt(&ok);
    return ok ? n : -1;
}

TPageDatabase &Db()
{
    TPageDatabase *db = PageDatabase();
    if (!db)
        throw Exception(QStringLiteral("There is no database to read pictures from."));
    return *db;
}

void StoreAs(const QImage &Picture, const char *Format, QByteArray &Stream)
{
    if (!Picture.isNull())
        EncodePicture(Picture, Format, Stream);
}

// The picture file's bytes when it is a regular file of a sensible size;
// nothing otherwise.
QByteArray ReadPictureFile(const QString &Path)
{
    try {
        return ReadRegularFile(Path, kMaxPictureFileSize);
    } catch (const Exception &) {
        return QByteArray();
    }
}

TImageType TypeOfExtension(const QString &Ext)
{
    if (Ext == QLatin1String("bmp"))
        return imtBMP;
    if (Ext == QLatin1String("jpg") || Ext == QLatin1String("jpeg"))
        return imtJPEG;
    if (Ext == QLatin1String("gif"))
        return imtGIF;
    if (Ext == QLatin1String("png"))
        return imtPNG;
    return imtNone;
}

// "*I:" and "*T:": the picture row (table + "Image", keys id and n).
void RecordPicture(const QString &Source, bool Thumbnail, QByteArray &Stream, TImageType &ImageType)
{
    const QString fields = Source.mid(3);
    const QString table = Field(fields, 1);
    const int id = NumberOrNone(Field(fields, 2));
    const int n = NumberOrNone(Field(fields, 3));
    TPageDatabase &db = Db();
    const TDBTable *images = db.Tables.GetItem(table + QStringLiteral("Image"));
    DAORecordset &rs = RecordsetOf(*images);
    rs.Seek2(QStringLiteral("="), Variant(int32_t(id)), Variant(int32_t(n)));
    if (rs.NoMatch())
        return;
    if (Thumbnail) {
        TPageDatabase::BinaryFieldToStream(Stream, rs, QStringLiteral("ImageThumbnail"));
        ImageType = imtJPEG;
        return;
    }
    // Columns a picture table may lack count as not set.
    auto flag = [&rs](const QString &column) {
        try {
            return rs.GetCollect(Variant(column)).ToBool();
        } catch (const Exception &) {
            return false;
        }
    };
    if (flag(QStringLiteral("ImageExternal"))) {
        const QString name = VariantToString(rs.GetCollect(Variant(QStringLiteral("ImageFilename"))));
        if (!name.isEmpty())
            Stream = ReadPictureFile(MakeAbsolutePath(name, pkImage, QString(), true));
    } else {
        db.ReadBinaryField(Stream, *images, Variant(int32_t(id)), Variant(int32_t(n)), QStringLiteral("Image"));
    }
    const Variant type = rs.GetCollect(Variant(QStringLiteral("ImageType")));
    const int kind = type.IsEmptyOrNull() ? -1 : type.ToInt();
    if (kind == imtBMP && flag(QStringLiteral("ImageCompressed"))) {
        QBuffer buffer(&Stream);
        buffer.open(QIODevice::ReadWrite);
        if (!DecompressStream(buffer))
            Stream.clear();
    }
    if (kind >= imtBMP && kind <= imtPNG)
        ImageType = TImageType(kind);
}

// "*VT:" and "*VI:": the record's video frame, as a thumbnail of the size
// the table's field "Thumbnail" + n gives when Thumbnail is set.
void VideoFrame(const QString &Source, bool Thumbnail, QByteArray &Stream, TImageType &ImageType)
{
    const QString fields = Source.mid(4);
    const QString table = Field(fields, 1);
    const int id = NumberOrNone(Field(fields, 2));
    TPageDatabase &db = Db();
    QImage frame;
    db.GetVideoFrame(frame, table, id);
    if (Thumbnail) {
        const int n = NumberOrNone(Field(fields, 3));
        const TDBField *field = db.Tables.GetItem(table)->Fields.GetItem(QStringLiteral("Thumbnail") +
                                                                         QString::number(n));
        const QSize size = field->ThumbnailSize();
        if (!frame.isNull() && size.width() > 0 && size.height() > 0)
            ResizeBitmap(frame, size.width(), size.height(), true, false);
    }
    StoreAs(frame, "jpeg", Stream);
    ImageType = imtJPEG;
}

// Any other source: a picture file.
void PictureFile(const QString &Source, QByteArray &Stream, TImageType &ImageType)
{
    QString path = DecodeURL(Source);
    if (path.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive)) {
        // "file:///C:/a.jpg" names C:/a.jpg, "file:///home/a.jpg" /home/a.jpg.
        path = path.mid(7);
        if (HasDriveLetter(path.mid(1)))
            path.remove(0, 1);
    }
    if (!FileExistsEx(path))
        if (TPageDatabase *db = PageDatabase())
            path = db->Templates.GetFolder() + path;
    const QString ext = GetFileExtNoDot(path);
    const TImageType type = TypeOfExtension(ext);
    // A Windows metafile is read as well (of no kind): the browser's picture
    // requests turn it into a JPEG.
    if ((type == imtNone && ext != QLatin1String("wmf")) || !FileExistsEx(path))
        return;
    Stream = ReadPictureFile(path);
    ImageType = type;
}

}  // namespace

const char *PictureFormatOf(TImageType ImageType)
{
    switch (ImageType) {
    case imtBMP: return "bmp";
    case imtGIF: return "gif";
    case imtJPEG: return "jpeg";
    case imtPNG: return "png";
    default: return nullptr;
    }
}

void ResolvePictureSource(const QString &Source, QByteArray &Stream, TImageType &ImageType)
{
    Stream.clear();
    ImageType = imtNone;
    if (Source.startsWith(QLatin1String("*IMAGELIST"))) {
        const int n = NumberOrNone(Source.mid(11));
        const TPageDatabase *db = PageDatabase();
        if (db && n >= 0 && n < int(db->PageImages.size()))
            Stream = db->PageImages[n];
        ImageType = imtJPEG;
    } else if (Source.startsWith(QLatin1String("*ICON"))) {
        const QString fields = Source.mid(6);
        const int id = Number(Field(fields, 2), Source);
        const TDBTable *table = Db().Tables.GetItem(Field(fields, 1));
        DAORecordset &rs = RecordsetOf(*table);
        rs.Seek1(QStringLiteral("="), Variant(int32_t(id)));
        if (rs.NoMatch())
            return;
        QByteArray icon;
        TPageDatabase::BinaryFieldToStream(icon, rs, Field(fields, 4));
        QImage picture;
        if (!DecodePicture(icon, "ico", picture))
            return;
        // The icon drawn at 0,0 on a bitmap of its size.
        QImage bitmap(picture.size(), QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        QPainter(&bitmap).drawImage(0, 0, picture);
        StoreAs(bitmap, "jpeg", Stream);
        ImageType = imtJPEG;
    } else if (Source.startsWith(QLatin1String("*PR"))) {
        const QString fields = Source.mid(4);
        const int id = Number(Field(fields, 3), Source);
        TPageDatabase &db = Db();
        const TDBField *field = db.Tables.GetItem(Field(fields, 1))->Fields.GetItem(Field(fields, 2));
        QImage picture;
        db.LoadLookupImage(*field, id, picture);
        StoreAs(picture, "gif", Stream);
        ImageType = imtGIF;
    } else if (Source.startsWith(QLatin1String("*SI:"))) {
        const QString fields = Source.mid(4);
        const int id = Number(Field(fields, 3), Source);
        TPageDatabase &db = Db();
        const TDBTable *table = db.Tables.GetItem(Field(fields, 1));
        const TDBField *field = table->Fields.GetItem(Field(fields, 2));
        if (DAORecordset *rs = db.LocateFieldRecord(*table, *field, id))
            TPageDatabase::BinaryFieldToStream(Stream, *rs, field->Name());
        ImageType = imtGIF;
    } else if (Source.startsWith(QLatin1String("*I:"))) {
        RecordPicture(Source, false, Stream, ImageType);
    } else if (Source.startsWith(QLatin1String("*T:"))) {
        RecordPicture(Source, true, Stream, ImageType);
    } else if (Source.startsWith(QLatin1String("*VT:"))) {
        VideoFrame(Source, true, Stream, ImageType);
    } else if (Source.startsWith(QLatin1String("*VI:"))) {
        VideoFrame(Source, false, Stream, ImageType);
    } else {
        PictureFile(Source, Stream, ImageType);
    }
}
