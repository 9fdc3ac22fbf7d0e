#include "browse/schema/ComponentStream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray Hex(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

QByteArray WriteVariant(const Variant &v)
{
    QByteArray out;
    TWriter w(out);
    w.WriteVariant(v);
    return out;
}

}  // namespace

TEST(ComponentStream, VariantTagEncodings)
{
    struct Case {
        Variant value;
        const char *hex;
    } cases[] = {
        {Variant(), "0d"},
        {Variant::Null(), "00"},
        {Variant(int32_t(5)), "0205"},
        {Variant(int32_t(-128)), "0280"},
        {Variant(int32_t(128)), "038000"},
        {Variant(int32_t(-32768)), "030080"},
        {Variant(int32_t(32768)), "0400800000"},
        {Variant(int64_t(0x100000000LL)), "130000000001000000"},
        {Variant(int64_t(7)), "0207"},
        {Variant(true), "09"},
        {Variant(false), "08"},
        {Variant(1.0), "050000000000000080ff3f"},
        {Variant(-2.5), "0500000000000000a000c0"},
        {Variant(1.5f), "0f0000c03f"},
        {Variant(Currency{12345}), "103930000000000000"},
        {Variant::FromDate(2.0), "110000000000000040"},
        {Variant(QStringLiteral("Ab")), "06024162"},
        {Variant(QString()), "1200000000"},
        {Variant(QStringLiteral("\u00e9t\u00e9")), "1405000000c3a974c3a9"},
        {Variant(QStringLiteral("\u4e2d")), "12010000002d4e"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WriteVariant(c.value).toHex(), Hex(c.hex).toHex()) << c.value.DebugString().toStdString();
}

TEST(ComponentStream, StringLengthsAndIdentifiers)
{
    QByteArray out;
    TWriter w(out);
    w.WriteString(QString(256, QLatin1Char('x')));
    EXPECT_EQ(out.left(5).toHex(), QByteArray("0c00010000"));
    EXPECT_EQ(out.size(), 5 + 256);

    struct Case {
        const char *ident;
        const char *hex;
    } idents[] = {{"false", "08"}, {"TRUE", "09"}, {"null", "00"}, {"NIL", "0d"}, {"Titles", "07065469746c6573"}};
    for (const Case &c : idents) {
        QByteArray b;
        TWriter(b).WriteIdent(QString::fromLatin1(c.ident));
        EXPECT_EQ(b.toHex(), QByteArray(c.hex)) << c.ident;
    }
    QByteArray longIdent;
    TWriter(longIdent).WriteIdent(QString(300, QLatin1Char('a')));
    EXPECT_EQ(longIdent.size(), 2 + 255);
    EXPECT_EQ(static_cast<uint8_t>(longIdent[1]), 255);

    // A long identifier is cut before the character that does not fit
    // whole: 254 ASCII bytes and a two-byte, three-byte or four-byte one.
    struct Cut {
        const char16_t *tail;
        int kept;
    } cuts[] = {{u"\u00e9", 254}, {u"\u4e2d", 254}, {u"\U0001F600", 254}, {u"a\u00e9", 255}};
    for (const Cut &c : cuts) {
        const QString ident = QString(254, QLatin1Char('a')) + QString::fromUtf16(c.tail) + QStringLiteral("zz");
        QByteArray b;
        TWriter(b).WriteIdent(ident);
        EXPECT_EQ(static_cast<uint8_t>(b[1]), c.kept);
        TReader r(b);
        const QString back = r.ReadIdent();
        EXPECT_TRUE(ident.startsWith(back));
        EXPECT_EQ(back.toUtf8().size(), c.kept);
    }
}

TEST(ComponentStream, EveryIntegerKindIsWritten)
{
    struct Case {
        Variant value;
        const char *hex;
    } cases[] = {
        {Variant::FromI1(-5), "02fb"},
        {Variant(uint8_t(200)), "03c800"},
        {Variant(uint16_t(65535)), "04ffff0000"},
        {Variant(uint32_t(4294967295u)), "13ffffffff00000000"},
        {Variant::FromUI8(7), "0207"},
        {Variant::FromUI8(0x7fffffffffffffffULL), "13ffffffffffffff7f"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        TWriter(out).WriteVariant(c.value);
        EXPECT_EQ(out.toHex(), QByteArray(c.hex)) << c.value.DebugString().toStdString();
    }
    QByteArray out;
    try {
        TWriter(out).WriteVariant(Variant::FromUI8(0x8000000000000000ULL));
        FAIL() << "an unsigned value above the signed range was written";
    } catch (const EWriteError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("9223372036854775808"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(out.isEmpty());
}

TEST(ComponentStream, RoundTrip)
{
    const Variant values[] = {Variant(), Variant::Null(), Variant(int32_t(-5)), Variant(int32_t(40000)),
                              Variant(int64_t(-0x7FFFFFFFFFFFLL)), Variant(3.14159), Variant(1e-310),
                              Variant(-1e300), Variant(0.25f), Variant(Currency{-98765}),
                              Variant::FromDate(45000.5), Variant(true), Variant(QStringLiteral("plain")),
                              Variant(QString(300, QLatin1Char('z'))), Variant(QStringLiteral("Gr\u00fc\u00dfe")),
                              Variant(QStringLiteral("\u65e5\u672c")), Variant(QString())};
    QByteArray out;
    TWriter w(out);
    w.WriteSignature();
    w.WriteIdent(QStringLiteral("Root"));
    w.WriteListBegin();
    for (const Variant &v : values)
        w.WriteVariant(v);
    w.WriteListEnd();

    TReader r(out);
    r.ReadSignature();
    EXPECT_EQ(r.ReadIdent(), QStringLiteral("Root"));
    r.ReadListBegin();
    for (const Variant &v : values) {
        const Variant got = r.ReadVariant();
        if (v.IsEmpty() || v.IsNull()) {
            EXPECT_EQ(got.Type(), v.Type());
        } else if (v.Type() == VT_R8) {
            EXPECT_EQ(got.Type(), VT_R8);
            EXPECT_EQ(got.RawR8(), v.RawR8());
        } else {
            EXPECT_EQ(got.ToString(), v.ToString()) << v.DebugString().toStdString();
        }
    }
    EXPECT_TRUE(r.EndOfList());
    r.ReadListEnd();
    EXPECT_TRUE(r.AtEnd());
}

TEST(ComponentStream, ExtendedFloatSpecialValues)
{
    for (double d : {0.0, -0.0, 1.0, 4.9e-324, 1.7976931348623157e308, double(INFINITY), -double(INFINITY)}) {
        const QByteArray ext = DoubleToExtended(d);
        ASSERT_EQ(ext.size(), 10);
        const double back = ExtendedToDouble(ext.constData());
        EXPECT_EQ(back, d);
        EXPECT_EQ(std::signbit(back), std::signbit(d));
    }
    EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(NAN).constData())));
}

TEST(ComponentStream, ReaderRulesAndSkip)
{
    // Strings arrive in any of the four forms; vaString is ANSI.
    TReader r1(Hex("0601e9" "0c02000000" "4142" "1402000000c3a9" "120100000041 00" "0703616263" "0205"));
    for (const QString &expected : {QStringLiteral("\u00e9"), QStringLiteral("AB"), QStringLiteral("\u00e9"),
                                    QStringLiteral("A")}) {
        EXPECT_TRUE(ReaderNextIsString(r1));
        EXPECT_TRUE(ReaderNextIsString(r1)) << "nothing consumed";
        EXPECT_EQ(r1.ReadString(), expected);
    }
    // An identifier, an integer, the end and an unknown tag are no strings.
    EXPECT_FALSE(ReaderNextIsString(r1));
    r1.ReadIdent();
    EXPECT_FALSE(ReaderNextIsString(r1));
    r1.ReadInteger();
    EXPECT_FALSE(ReaderNextIsString(r1));
    EXPECT_FALSE(ReaderNextIsString(TReader(Hex("0e"))));

    // Booleans only from vaTrue/vaFalse; CheckValue consumes the tag.
    TReader r2(Hex("0201"));
    EXPECT_THROW(r2.ReadBoolean(), EReadError);
    TReader r3(Hex("0201"));
    try {
        r3.CheckValue(vaList);
        FAIL();
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid property value"));
    }

    // Skip consumes a whole nested list.
    TReader r4(Hex("01 0205 01 0601 41 09 00 00 0703 616263"));
    r4.SkipValue();
    EXPECT_EQ(r4.ReadIdent(), QStringLiteral("abc"));
}

TEST(ComponentStream, MalformedInputFailsCleanly)
{
    const char *bad[] = {
        "",                  // nothing
        "0e",                // unknown tag
        "03ff",              // short integer
        "0605414243",        // string shorter than its length
        "0cffffff7f41",      // huge long-string length
        "12ffffffff",        // negative wide length
        "12ffffff3f4100",    // wide length past the end
        "05000000",          // short extended
        "0101010101",        // lists that never end
    };
    for (const char *hex : bad) {
        TReader r(Hex(hex));
        EXPECT_THROW(r.SkipValue(), EReadError) << hex;
    }
    // Deep nesting is handled without recursion.
    QByteArray deep(200000, char(vaList));
    deep.append(QByteArray(200000, char(vaNull)));
    TReader rd(deep);
    rd.SkipValue();
    EXPECT_TRUE(rd.AtEnd());

    TReader sig(QByteArray("TPF"));
    EXPECT_THROW(sig.ReadSignature(), EReadError);
    TReader sig2(QByteArray("TPF1"));
    EXPECT_THROW(sig2.ReadSignature(), EReadError);

    QByteArray out;
    TWriter w(out);
    try {
        w.WriteVariant(Variant(QByteArray("ab")));
        FAIL();
    } catch (const EWriteError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream write error"));
    }
}
