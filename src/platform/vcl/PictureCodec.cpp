#include "platform/vcl/PictureCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool ReadWith(QImageReader &reader, QImage &picture, QString *error)
{
    reader.setAutoTransform(false);
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        SetError(error, reader.errorString());
        return false;
    }
    picture = std::move(decoded);
    return true;
}

} // namespace

bool DecodePicture(const QByteArray &data, const char *format, QImage &picture, QString *error)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    return ReadWith(reader, picture, error);
}

bool DecodePictureFile(const QString &fileName, QImage &picture, QString *error)
{
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    return ReadWith(reader, picture, error);
}

bool EncodePicture(const QImage &picture, const char *format, QByteArray &data, QString *error)
{
    if (picture.isNull()) {
        SetError(error, QStringLiteral("There is no picture to write."));
        return false;
    }
    const QByteArray fmt = QByteArray(format).toLower();
    const bool jpeg = fmt == "jpeg" || fmt == "jpg";

    QImage source = picture;
    if (jpeg) {
        // Qt writes one grey component for grey and grey-indexed pictures;
        // the program's JPEGs are always colour.
        source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }

    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, fmt);
    if (jpeg) {
        writer.setQuality(kJpegQuality);
        writer.setProgressiveScanWrite(false);
        writer.setOptimizedWrite(false);
    }
    if (!writer.write(source)) {
        SetError(error, writer.errorString());
        return false;
    }
    buffer.close();
    data = std::move(out);
    return true;
}
