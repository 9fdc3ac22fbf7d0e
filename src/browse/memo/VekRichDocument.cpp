#include "browse/memo/VekRichDocument.h"

#include "platform/vcl/PictureCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextObjectInterface>
#include <QUrl>

namespace {

struct TPictureKind {
    const char *Extensions; // "|"-separated, lower case
    const char *MimeType;
    const char *Format;
    const char *Extension;
};

constexpr TPictureKind kPictureKinds[] = {
    {"bmp", "image/bmp", "bmp", "bmp"},
    {"gif", "image/gif", "gif", "gif"},
    {"jpg|jpeg|jpe", "image/jpeg", "jpeg", "jpg"},
    {"png", "image/png", "png", "png"},
};

void FillKind(const TPictureKind &kind, TEmbeddedPicture &picture)
{
    picture.MimeType = QString::fromLatin1(kind.MimeType);
    picture.Format = kind.Format;
    picture.Extension = QString::fromLatin1(kind.Extension);
}

// The version record that opens every stream of the original editor
// component: "-8", its version numbers, a line end.
bool IsForeignEditorStream(const QByteArray &s)
{
    if (!s.startsWith("-8 "))
        return false;
    int numbers = 0;
    qsizetype i = 3;
    const qsizetype end = qMin<qsizetype>(s.size(), 40);
    while (i < end) {
        qsizetype digits = 0;
        while (i < end && s.at(i) >= '0' && s.at(i) <= '9') {
            ++i;
            ++digits;
        }
        if (digits == 0)
            return false;
        ++numbers;
        if (i < end && s.at(i) == ' ')
            ++i;
        if (i < end && (s.at(i) == '\r' || s.at(i) == '\n'))
            return numbers >= 2;
    }
    return false;
}

// Lays out and draws the document's pictures from its resources only. Qt's
// own picture handler reads any file a picture names when the document has
// no resource of that name; a stored or pasted document must not make the
// program read files.
class TPictureHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QTextImageFormat f = format.toImageFormat();
        const QSizeF natural = Picture(doc, f).size();
        QSizeF size(f.width(), f.height());
        if (size.width() > 0 && size.height() > 0)
            return size;
        if (natural.isEmpty())
            return QSizeF(qMax<qreal>(size.width(), 0), qMax<qreal>(size.height(), 0));
        if (size.width() > 0)
            return QSizeF(size.width(), natural.height() * size.width() / natural.width());
        if (size.height() > 0)
            return QSizeF(natural.width() * size.height() / natural.height(), size.height());
        return natural;
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QImage image = Picture(doc, format.toImageFormat());
        if (!image.isNull())
            painter->drawImage(rect, image);
    }

private:
    static QImage Picture(QTextDocument *doc, const QTextImageFormat &f)
    {
        return doc->resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
    }
};

} // namespace

TVekRichDocument::TVekRichDocument(QObject *parent) : QTextDocument(parent)
{
    documentLayout()->registerHandler(QTextFormat::ImageObject, new TPictureHandler(this));
}

QVariant TVekRichDocument::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant();
    TEmbeddedPicture picture;
    if (!ParsePictureDataAddress(name.toString(), picture))
        return QVariant();
    QImage image;
    if (!DecodePicture(picture.Data, picture.Format, image))
        return QVariant();
    addResource(type, name, image); // decoded once per document
    return image;
}

const QByteArray &MemoDocumentSignature()
{
    static const QByteArray signature("\x89VEKMEMO\r\n", 10);
    return signature;
}

TMemoStreamKind MemoStreamKind(const QByteArray &stream)
{
    if (stream.isEmpty())
        return TMemoStreamKind::Empty;
    if (stream.startsWith(MemoDocumentSignature()))
        return TMemoStreamKind::Document;
    if (IsForeignEditorStream(stream))
        return TMemoStreamKind::ForeignEditor;
    return TMemoStreamKind::PlainText;
}

QByteArray EncodeMemoDocument(const QTextDocument &document)
{
    return MemoDocumentSignature() + document.toHtml().toUtf8();
}

QString MemoDocumentHtml(const QByteArray &stream)
{
    const qsizetype n = MemoDocumentSignature().size();
    return QString::fromUtf8(stream.constData() + n, stream.size() - n);
}

bool PictureKindOfExtension(const QString &extension, TEmbeddedPicture &picture)
{
    QString ext = extension.toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    for (const TPictureKind &kind : kPictureKinds) {
        if (QString::fromLatin1(kind.Extensions).split(QLatin1Char('|')).contains(ext)) {
            FillKind(kind, picture);
            return true;
        }
    }
    return false;
}

QString PictureDataAddress(const TEmbeddedPicture &picture)
{
    return QStringLiteral("data:") + picture.MimeType + QStringLiteral(";base64,")
           + QString::fromLatin1(picture.Data.toBase64());
}

bool ParsePictureDataAddress(const QString &address, TEmbeddedPicture &picture)
{
    if (!address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return false;
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    if (comma < 0 || address.size() - comma > kMaxEmbeddedPictureBytes / 3 * 4 + 8)
        return false;
    const QString header = address.mid(5, comma - 5).toLower();
    if (!header.endsWith(QLatin1String(";base64")))
        return false;
    const QString mime = header.left(header.size() - 7);
    for (const TPictureKind &kind : kPictureKinds) {
        if (mime != QLatin1String(kind.MimeType))
            continue;
        // A QUrl may hand the address over percent-encoded.
        const QByteArray text = QByteArray::fromPercentEncoding(address.mid(comma + 1).toLatin1());
        auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxEmbeddedPictureBytes)
            return false;
        FillKind(kind, picture);
        picture.Data = std::move(decoded.decoded);
        return true;
    }
    return false;
}

#include "VekRichDocument.moc"
