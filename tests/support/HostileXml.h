// XML documents that a byte scan cannot read as the parser does, made by the
// tests themselves: written in the encodings libxml2 switches to (through
// iconv), a document's entities that would expand to 1.2 GB, and a small
// one of the same shape whose entities are harmless.
#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace vektest {

// Text in an encoding, written by the system's iconv (which libxml2 reads
// it back with); empty when iconv does not know the encoding.
inline QByteArray IconvEncode(const QString &text, const char *encoding)
{
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == iconv_t(-1))
        return QByteArray();
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 8 + 64, '\0');
    char *src = in.data();
    char *dst = out.data();
    size_t srcLeft = size_t(in.size()), dstLeft = size_t(out.size());
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return QByteArray();
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// A way of writing a document in an encoding other than UTF-8.
struct TXmlEncoding {
    const char *name;    // as the XML declaration names it (and iconv knows it)
    bool whole;          // the declaration written in it too, else in ASCII (the parser switches after it)
    bool nonAsciiNames;  // its entities named in letters beyond ASCII

    QString What() const
    {
        return QString::fromLatin1(name) + (whole ? QStringLiteral(", whole") : QStringLiteral(", declared")) +
               (nonAsciiNames ? QStringLiteral(", non-ASCII names") : QString());
    }
};

// Encodings in which "&", ";" or an entity's name are not the bytes of
// UTF-8, whether the first bytes tell the encoding (whole) or only the
// declaration does.
inline std::vector<TXmlEncoding> OtherXmlEncodings()
{
    return {
        {"UTF-7", false, false},    {"UTF-7-IMAP", false, false}, {"UTF-16LE", true, false},
        {"UTF-16BE", true, false},  {"UTF-16LE", false, false},   {"UTF-32LE", false, false},
        {"UTF-32BE", true, false},  {"UTF-32BE", false, false},   {"IBM037", true, false},
        {"IBM037", false, false},   {"IBM1047", false, false},    {"ISO-2022-JP", false, true},
        {"SHIFT_JIS", false, true}, {"UTF-7", false, true},
    };
}

// The document: the XML declaration naming the encoding, then the body.
// Written in ASCII up to the encoding's name, the parser reads the rest of
// the declaration in the encoding.
inline QByteArray XmlInEncoding(const TXmlEncoding &e, const QString &body)
{
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"").arg(QLatin1String(e.name));
    if (e.whole)
        return IconvEncode(head + QStringLiteral("?>") + body, e.name);
    return head.toLatin1() + IconvEncode(QStringLiteral("?>") + body, e.name);
}

// A document type declaring two entities, the second (1,000,000
// characters) a thousand references to the first, and a document element
// Root holding three Record elements, each a Field of 400 references to
// the second: 1.2 GB of text in 8 KB. Each Record has an attribute id (0,
// 1, 2).
inline QString EntityBombBody(bool nonAsciiNames, const QString &Root = QStringLiteral("a"),
                              const QString &Record = QStringLiteral("r"), const QString &Field = QStringLiteral("t"))
{
    const QString a = nonAsciiNames ? QStringLiteral("\u540D\u524D") : QStringLiteral("a");
    const QString b = nonAsciiNames ? QStringLiteral("\u5B57") : QStringLiteral("b");
    QString body = QStringLiteral("<!DOCTYPE %1 [<!ENTITY %2 \"%3\"><!ENTITY %4 \"%5\">]><%1>")
                       .arg(Root, a, QString(1000, QLatin1Char('x')), b,
                            QStringLiteral("&%1;").arg(a).repeated(1000));
    for (int i = 0; i < 3; ++i)
        body += QStringLiteral("<%1 id='%2'><%3>%4</%3></%1>")
                    .arg(Record)
                    .arg(i)
                    .arg(Field, QStringLiteral("&%1;").arg(b).repeated(400));
    return body + QStringLiteral("</%1>").arg(Root);
}

// The same shape, harmless: each Field holds "café café" (two references
// to an entity, a third in the attribute t).
inline QString EntityBenignBody(bool nonAsciiNames, const QString &Root = QStringLiteral("a"),
                                const QString &Record = QStringLiteral("r"), const QString &Field = QStringLiteral("t"))
{
    const QString c = nonAsciiNames ? QStringLiteral("\u540D") : QStringLiteral("c");
    QString body = QStringLiteral("<!DOCTYPE %1 [<!ENTITY %2 \"caf&#233;\">]><%1>").arg(Root, c);
    for (int i = 0; i < 3; ++i)
        body += QStringLiteral("<%1 id='%2' t='&%4;'><%3>&%4; &%4;</%3></%1>").arg(Record).arg(i).arg(Field, c);
    return body + QStringLiteral("</%1>").arg(Root);
}

} // namespace vektest
