#include "browse/pages/PageDatabase.h"

#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"
#include "platform/vcl/PictureCodec.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

TPageDatabase *gPageDatabase = nullptr;

// Decodes a stored picture with the decoders of the formats a lookup
// picture may have, each forced in turn.
bool DecodeStoredPicture(const QByteArray &data, QImage &image)
{
    for (const char *format : {"png", "gif", "jpeg", "bmp"})
        if (DecodePicture(data, format, image))
            return true;
    return false;
}

}  // namespace

TPageDatabase *PageDatabase() { return gPageDatabase; }

void SetPageDatabase(TPageDatabase *Db)
{
    gPageDatabase = Db;
    SetSchemaDatabase(Db);
}

TPageDatabase::TPageDatabase() = default;

TPageDatabase::~TPageDatabase()
{
    if (gPageDatabase == this)
        gPageDatabase = nullptr;
}

void TPageDatabase::GetVideoFrame(QImage &, const QString &, int) {}

// ---------------------------------------------------------------- records

DAORecordset *TPageDatabase::LocateFieldRecord(const TDBTable &Table, const TDBField &Field, int ID)
{
    DAORecordset *own = &RecordsetOf(Table);
    if (!LocateRecord(ID, Table.Name()))
        return nullptr;
    DAORecordset *rs = Field.Recordset();
    if (!rs || rs == own)
        return own;
    const TDBTable *sub = Field.Subtable.isEmpty() ? nullptr : Tables.GetItem(Field.Subtable);
    if (!sub || rs != sub->Recordset)
        return own;  // a linked table's: no row of it is the record's own
    return LocateRecord(ID, sub->Name()) ? rs : nullptr;
}

// ---------------------------------------------------------------- pictures

void TPageDatabase::TextToGIF(const QString &Text, const QFont *Font, QByteArray &Gif)
{
    const QFont font = Font ? *Font : QFont(GetDefaultFontName(), GetDefaultFontSize());
    const QFontMetrics metrics(font);
    const QSize size(qMax(1, metrics.horizontalAdvance(Text)), qMax(1, metrics.height()));
    const QRgb brush = qRgb(255, 255, 255);
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(brush);
    {
        QPainter painter(&bitmap);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
    }
    QString error;
    if (!EncodeGifWithTransparentColor(bitmap, brush, Gif, &error))
        throw Exception(QStringLiteral("The text \"%1\" could not be drawn as a picture: %2").arg(Text, error));
}

void TPageDatabase::LoadLookupImage(const TDBField &Field, int ID, QImage &Image, const QFont *Font)
{
    if (Field.Links.Count() == 0)
        throw Exception(QStringLiteral("The field \"%1\" has no lookup table.").arg(Field.Name()));
    const QString lookupName = static_cast<const TDBFieldLink *>(Field.Links.Item(Field.Links.Count() - 1))->TableTo;
    const TDBTable *lookup = Tables.GetItem(lookupName);
    DAORecordset &rs = RecordsetOf(*lookup);
    rs.Seek1(QStringLiteral("="), Variant(int32_t(ID)));
    if (rs.NoMatch()) {
        const TOrbConfig *config = AppInstance ? AppInstance->Config() : nullptr;
        if (config && config->ImagePlaceholderPersonalRatingUse()) {
            const QString placeholder = config->ImagePlaceholderPersonalRating();
            QImage picture;
            if (QFileInfo(placeholder).isFile() && DecodePictureFile(placeholder, picture))
                Image = picture;
        }
        return;
    }
    QByteArray stream;
    const QString pictureField = Field.LookupPictureField();
    if (!pictureField.isEmpty())
        BinaryFieldToStream(stream, rs, pictureField);
    QImage picture;
    if (!stream.isEmpty() && DecodeStoredPicture(stream, picture)) {
        Image = picture;
        return;
    }
    // No picture (or none that can be read): the row's text.
    const Variant value = rs.GetCollect(Variant(TableFieldColumn(*lookup, lookup->FieldMainName())));
    const QString text = value.IsEmptyOrNull() ? QString() : value.ToString();
    QByteArray gif;
    TextToGIF(text, Font, gif);
    if (DecodePicture(gif, "gif", picture))
        Image = picture;
}
