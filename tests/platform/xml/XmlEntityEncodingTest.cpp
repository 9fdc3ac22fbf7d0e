// The entity policy holds in whatever encoding a document is written or
// declared: its references are counted as the parser reads them, not as
// bytes of the file.
#include "platform/ole/Exception.h"
#include "platform/win/ConfinedProcess.h"
#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"
#include "support/HostileXml.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include <sys/wait.h>

namespace {

// What a load gives: the records' texts, or the message it raised.
using TLoad = std::function<QString()>;

// The outcome of a load run in a child process with 512 MB of address
// space and 30 s of processor time: a document that got past the entity
// policy would run into either and say so.
QString Bounded(const TLoad &load)
{
    TConfinedProcess child;
    QString why;
    if (!child.Start([&](int out) {
            const QByteArray text = load().toUtf8();
            const uint32_t size = uint32_t(text.size());
            return TConfinedProcess::WriteAll(out, &size, sizeof size) &&
                           TConfinedProcess::WriteAll(out, text.constData(), size)
                       ? 0
                       : 1;
        }, TConfinedLimits{30000, 512u << 20}, &why))
        return QStringLiteral("no child: ") + why;
    uint32_t size = 0;
    QByteArray text;
    const bool read = child.Read(&size, sizeof size) && size < (1u << 20) &&
                      (text.resize(qsizetype(size)), child.Read(text.data(), size));
    const int status = child.Finish(!read);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the load ran out of time or memory (wait status %1)").arg(status);
    return QString::fromUtf8(text);
}

QString Texts(const TXmlNode &record)
{
    return record.ReadAttributeString(QStringLiteral("id")) + QLatin1Char('=') +
           record.ReadAttributeString(QStringLiteral("t")) + QLatin1Char('/') + record.ReadString(QStringLiteral("t"));
}

QString LoadWhole(const QByteArray &document)
{
    try {
        TNativeXml xml;
        xml.LoadFromBuffer(document, QStringLiteral("coded.xml"));
        TXmlNodeList records;
        xml.Root().FindNodes(QStringLiteral("r"), records);
        QStringList texts;
        for (const TXmlNode &r : records)
            texts << Texts(r);
        return texts.join(QLatin1Char(' '));
    } catch (const Exception &e) {
        return e.Message();
    }
}

QString LoadStreamed(const QString &path)
{
    try {
        TXmlRecordReader reader;
        reader.Open(path, QStringLiteral("r"), true);
        QStringList texts;
        for (TXmlNode r = reader.Next(); !r.IsNull(); r = reader.Next())
            texts << Texts(r);
        return texts.join(QLatin1Char(' '));
    } catch (const Exception &e) {
        return e.Message();
    }
}

} // namespace

// In every encoding, whether the first bytes or only the declaration name
// it: harmless entities are read, entities that would amplify are refused,
// whole and streamed.
TEST(XmlEntityPolicy, HoldsInEveryEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("coded.xml"));
    const QString cafe = QStringLiteral("caf\u00E9");
    const QString read = QStringLiteral("0=%1/%1 %1 1=%1/%1 %1 2=%1/%1 %1").arg(cafe);
    for (const vektest::TXmlEncoding &e : vektest::OtherXmlEncodings()) {
        SCOPED_TRACE(e.What().toStdString());
        const QByteArray benign = vektest::XmlInEncoding(e, vektest::EntityBenignBody(e.nonAsciiNames));
        const QByteArray bomb = vektest::XmlInEncoding(e, vektest::EntityBombBody(e.nonAsciiNames));
        ASSERT_FALSE(benign.isEmpty() || bomb.isEmpty()) << "iconv does not write it";
        EXPECT_EQ(LoadWhole(benign), read);
        const QString whole = Bounded([&] { return LoadWhole(bomb); });
        EXPECT_TRUE(whole.contains(QStringLiteral("\"coded.xml\" is refused")) &&
                    whole.contains(QStringLiteral("(entity amplification)")))
            << whole.left(300).toStdString();

        for (const QByteArray *document : {&benign, &bomb}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(*document), document->size());
            f.close();
            const QString streamed = Bounded([&] { return LoadStreamed(path); });
            if (document == &benign) {
                EXPECT_EQ(streamed, read);
            } else {
                EXPECT_TRUE(streamed.contains(path + QStringLiteral("\" is refused")) &&
                            streamed.contains(QStringLiteral("(entity amplification)")))
                    << streamed.left(300).toStdString();
            }
        }
    }
}
