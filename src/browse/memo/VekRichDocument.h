// The document behind the rich-text memo editor and the stored form of a
// memo.
//
// A memo is stored as a short signature followed by the document as HTML
// (UTF-8, Qt's own export, which keeps formatting, links and pictures).
// Pictures live inside the document: each is named by a "data:" address
// that carries the picture file's own bytes (BMP, GIF, JPEG or PNG), so the
// stored HTML is self-contained and loads again without any file. The
// document resolves "data:" pictures only; it never reads a file or the
// network for a name a stored or pasted document brings along.
//
// Streams without the signature are memos the importers wrote: plain text
// in the ANSI code page. The editor component of the original product
// stored memos in a binary format of its own; such a stream is recognised
// by its version record and not read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDocument>

class TVekRichDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit TVekRichDocument(QObject *parent = nullptr);

protected:
    // Pictures named by a "data:" address are decoded with the decoder of
    // their declared type; every other name gives nothing.
    QVariant loadResource(int type, const QUrl &name) override;
};

// The kinds of memo stream SetData meets.
enum class TMemoStreamKind {
    Empty,           // no bytes
    Document,        // our signature followed by the document
    ForeignEditor,   // the original editor component's format (not read)
    PlainText        // anything else: ANSI plain text
};

// The signature that opens a stored document.
const QByteArray &MemoDocumentSignature();
TMemoStreamKind MemoStreamKind(const QByteArray &stream);
// The stored form of a document: signature + HTML.
QByteArray EncodeMemoDocument(const QTextDocument &document);
// The HTML of a stored document (the stream must be of kind Document).
QString MemoDocumentHtml(const QByteArray &stream);

// A picture carried inside the document.
struct TEmbeddedPicture {
    QByteArray Data;     // the picture file's bytes
    QString MimeType;    // "image/png", ...
    const char *Format;  // the decoder: "png", "jpeg", "gif" or "bmp"
    QString Extension;   // the file extension: "png", "jpg", "gif" or "bmp"
};

// Largest picture a document may carry (bytes of the picture file).
constexpr qsizetype kMaxEmbeddedPictureBytes = 32 * 1024 * 1024;

// The picture kind of a file extension ("jpg", "PNG", ...); False when the
// editor takes no picture of that kind.
bool PictureKindOfExtension(const QString &extension, TEmbeddedPicture &picture);
// The "data:" address of a picture ("data:image/png;base64,...").
QString PictureDataAddress(const TEmbeddedPicture &picture);
// Reads a "data:" address of a picture kind the editor takes; False for any
// other address, a malformed one or one larger than the limit.
bool ParsePictureDataAddress(const QString &address, TEmbeddedPicture &picture);
