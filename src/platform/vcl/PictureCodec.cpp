#include "platform/vcl/PictureCodec.h"

#include "platform/vcl/DecodeMemory.h"
#include "platform/vcl/JpegDecoder.h"
#include "platform/win/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <gif_lib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool IsJpeg(const char *format)
{
    const QByteArray fmt = QByteArray(format).toLower();
    return fmt == "jpeg" || fmt == "jpg";
}

// A JPEG file is read whole before it is decoded; larger ones are refused.
constexpr qint64 kMaxJpegFileBytes = 64LL << 20;

// Decodes with one of Qt's readers, the picture's memory (its size from
// the header, else the largest allowed) reserved first.
bool ReadWith(QImageReader &reader, QImage &picture, QString *error)
{
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    TDecodeMemory memory;
    memory.Take(size.isValid() ? std::min(qint64(size.width()) * size.height() * 4, kMaxPictureBytes)
                               : kMaxPictureBytes);
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        SetError(error, reader.errorString());
        return false;
    }
    picture = std::move(decoded);
    return true;
}

// giflib output callback: appends to the QByteArray in UserData. Nothing
// may unwind through giflib, so an allocation failure reports 0 bytes.
int AppendGifBytes(GifFileType *gif, const GifByteType *bytes, int count)
{
    try {
        static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), count);
        return count;
    } catch (...) {
        return 0;
    }
}

// Qt reads GIF but has no writer: one frame through giflib. The picture is
// reduced to 256 colours by Qt (exact palette when it has no more, dithered
// otherwise). With transparent, that colour of the palette (when the
// picture has it) is the frame's transparent colour.
bool EncodeGif(const QImage &picture, QByteArray &data, QString *error, const QRgb *transparent = nullptr)
{
    const QImage indexed =
        picture.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    const QList<QRgb> table = indexed.colorTable();
    if (indexed.isNull() || table.isEmpty() || table.size() > 256) {
        SetError(error, QStringLiteral("The picture could not be reduced to 256 colours"));
        return false;
    }
    int mapSize = 2;  // a GIF colour map has 2^n entries
    while (mapSize < table.size())
        mapSize *= 2;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> map(GifMakeMapObject(mapSize, nullptr),
                                                                     GifFreeMapObject);
    if (!map) {
        SetError(error, QStringLiteral("Out of memory"));
        return false;
    }
    for (int i = 0; i < mapSize; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        map->Colors[i] = GifColorType{static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                      static_cast<GifByteType>(qBlue(c))};
    }

    QByteArray out;
    int code = 0;
    GifFileType *gif = EGifOpen(&out, AppendGifBytes, &code);
    if (!gif) {
        SetError(error, QString::fromLatin1(GifErrorString(code)));
        return false;
    }
    int transparentIndex = -1;
    if (transparent)
        for (int i = 0; i < table.size() && transparentIndex < 0; ++i)
            if ((table[i] & RGB_MASK) == (*transparent & RGB_MASK))
                transparentIndex = i;
    if (transparentIndex >= 0)
        EGifSetGifVersion(gif, true);  // the control extension is GIF89a's
    bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), 8, 0, map.get()) == GIF_OK;
    if (ok && transparentIndex >= 0) {
        // Graphic control: transparent colour flag, no delay, the index.
        const GifByteType control[4] = {0x01, 0, 0, static_cast<GifByteType>(transparentIndex)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(indexed.width()));
    for (int y = 0; ok && y < indexed.height(); ++y) {
        const uchar *src = indexed.constScanLine(y);
        std::copy(src, src + indexed.width(), line.begin());
        ok = EGifPutLine(gif, line.data(), indexed.width()) == GIF_OK;
    }
    if (!ok)
        code = gif->Error;
    int closeCode = 0;
    if (EGifCloseFile(gif, &closeCode) != GIF_OK && ok) {
        ok = false;
        code = closeCode;
    }
    if (!ok) {
        SetError(error, QString::fromLatin1(GifErrorString(code)));
        return false;
    }
    data = std::move(out);
    return true;
}

} // namespace

bool DecodePictureReduced(const QByteArray &data, const char *format, QSize atLeast, QImage &picture,
                          QSize *fullSize, QString *error)
{
    if (IsJpeg(format))
        return DecodeJpeg(data, atLeast.expandedTo(QSize(0, 0)), picture, fullSize, error);
    QImage decoded;
    if (!DecodePicture(data, format, decoded, error))
        return false;
    *fullSize = decoded.size();
    picture = std::move(decoded);
    return true;
}

bool DecodePicture(const QByteArray &data, const char *format, QImage &picture, QString *error)
{
    if (IsJpeg(format))
        return DecodeJpeg(data, QSize(), picture, nullptr, error);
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
    // The file is opened once, without blocking, and only when it is a
    // regular file (a pipe or a device would be read without end); every
    // read goes through that descriptor, so nothing put at the name
    // meanwhile is read instead.
    TRegularRead opened;
    QString reason;
    qint64 size = 0;
    const int fd = OpenRegularFile(fileName, std::numeric_limits<qint64>::max(), opened, reason, &size);
    if (fd < 0) {
        SetError(error, opened == TRegularRead::NotRegular
                            ? QStringLiteral("It is not a file that can be read")
                            : QStringLiteral("It is not a file that can be read: %1").arg(reason));
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        SetError(error, QStringLiteral("It is not a file that can be read: %1").arg(file.errorString()));
        return false;
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!IsJpeg(reader.format().constData()))
        return ReadWith(reader, picture, error);
    reader.setDevice(nullptr);
    QByteArray data;
    if (size <= kMaxJpegFileBytes && file.seek(0))
        data = file.read(kMaxJpegFileBytes + 1);
    // A file that grew while it was read stays within the bound too.
    if (size > kMaxJpegFileBytes || data.size() > kMaxJpegFileBytes) {
        SetError(error, QStringLiteral("The JPEG file is larger than %1 MB").arg(kMaxJpegFileBytes >> 20));
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("It is not a file that can be read: %1").arg(file.errorString()));
        return false;
    }
    return DecodeJpeg(data, QSize(), picture, nullptr, error);
}

bool EncodeGifWithTransparentColor(const QImage &picture, QRgb transparent, QByteArray &data, QString *error)
{
    if (picture.isNull()) {
        SetError(error, QStringLiteral("There is no picture to write."));
        return false;
    }
    return EncodeGif(picture, data, error, &transparent);
}

bool EncodePicture(const QImage &picture, const char *format, QByteArray &data, QString *error)
{
    if (picture.isNull()) {
        SetError(error, QStringLiteral("There is no picture to write."));
        return false;
    }
    const QByteArray fmt = QByteArray(format).toLower();
    const bool jpeg = IsJpeg(format);
    if (fmt == "gif")
        return EncodeGif(picture, data, error);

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
