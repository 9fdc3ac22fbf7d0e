#include "platform/ole/AnsiCodePage.h"
#include "platform/ole/FormatSettings.h"
#include "platform/ole/Variant.h"

#include <gtest/gtest.h>

namespace {

TFormatSettings German()
{
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('.');
    fs.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    return fs;
}

} // namespace

TEST(Variant, EmptyAndNullAreDistinct)
{
    Variant e, n = Variant::Null();
    EXPECT_EQ(e.Type(), VT_EMPTY);
    EXPECT_EQ(n.Type(), VT_NULL);
    EXPECT_NE(e, n);
    EXPECT_EQ(e.ToString(), QString());
    EXPECT_EQ(e.ToInt(), 0);
    EXPECT_FALSE(e.ToBool());
    // Null refuses text, integer, float and date with one fixed message.
    for (auto conv : {+[](const Variant &v) { (void)v.ToString(); }, +[](const Variant &v) { (void)v.ToInt(); },
                      +[](const Variant &v) { (void)v.ToDouble(); }, +[](const Variant &v) { (void)v.ToDate(); }}) {
        try {
            conv(n);
            FAIL() << "Null converted";
        } catch (const EVariantError &e) {
            EXPECT_EQ(e.Message(), InvalidVariantCastMessage());
        }
    }
}

// A copy is the value, whatever it carries, and holds its own reference to
// an object; a move hands the reference over.
TEST(Variant, CopiesAndMovesKeepValuesAndObjectReferences)
{
    struct Obj : RefCounted<IDispatch> {};
    ComPtr<Obj> obj(new Obj);
    const std::vector<Variant> values = {Variant(),           Variant::Null(),         Variant(int32_t(7)),
                                         Variant(2.5),        Variant(QString()),      Variant(QStringLiteral("")),
                                         Variant("text"),     Variant(QByteArray("\0b", 2)), Variant(obj.get())};
    for (const Variant &v : values) {
        const Variant copy(v);
        EXPECT_EQ(copy, v) << v.DebugString().toStdString();
        EXPECT_EQ(copy.RawString().isNull(), v.RawString().isNull()) << v.DebugString().toStdString();
        Variant from(copy);
        const Variant moved(std::move(from));
        EXPECT_EQ(moved, v) << v.DebugString().toStdString();
        EXPECT_TRUE(from.IsEmpty());
    }
    EXPECT_EQ(obj->RefCount(), 2u);  // obj and the one in the table
    {
        Variant a(obj.get());
        Variant b(a);
        EXPECT_EQ(obj->RefCount(), 4u);
        Variant c(std::move(b));
        EXPECT_EQ(obj->RefCount(), 4u);
        EXPECT_TRUE(b.IsEmpty());
    }
    EXPECT_EQ(obj->RefCount(), 2u);
}

TEST(Variant, ConversionTable)
{
    ScopedFormatSettings fs(InvariantFormatSettings());
    struct Case { Variant v; QString text; int64_t i; double d; bool b; };
    const Case cases[] = {
        {Variant(int32_t(42)), "42", 42, 42.0, true},
        {Variant(int16_t(-7)), "-7", -7, -7.0, true},
        {Variant(true), "True", -1, -1.0, true},
        {Variant(false), "False", 0, 0.0, false},
        {Variant(2.5), "2.5", 2, 2.5, true},          // Round: half to even
        {Variant(3.5), "3.5", 4, 3.5, true},
        {Variant(Currency{12345}), "1.2345", 1, 1.2345, true},
        {Variant(Currency{25000}), "2.5", 2, 2.5, true},
        {Variant(QStringLiteral(" 17 ")), " 17 ", 17, 17.0, true},
        {Variant(QStringLiteral("$1F")), "$1F", 31, 0, true},
        {Variant(QStringLiteral("true")), "true", -1, -1.0, true},
        {Variant(uint8_t(200)), "200", 200, 200.0, true},
        {Variant(1e20), "1E20", 0, 1e20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v.DebugString().toStdString());
        EXPECT_EQ(c.v.ToString(), c.text);
        if (c.v.Type() != VT_R8 || c.d < 1e18) {
            EXPECT_EQ(c.v.ToInt64(), c.i);
        }
        if (c.v.Type() != VT_BSTR || c.d != 0) {
            EXPECT_DOUBLE_EQ(c.v.ToDouble(), c.d);
        }
        EXPECT_EQ(c.v.ToBool(), c.b);
    }
    EXPECT_THROW(Variant(QStringLiteral("abc")).ToInt(), EVariantError);
    EXPECT_THROW(Variant(3e10).ToInt(), EVariantError);
}

TEST(Variant, LocaleDecimalSeparator)
{
    ScopedFormatSettings fs(German());
    EXPECT_EQ(Variant(1.5).ToString(), QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("1,5")).ToDouble(), 1.5);
    EXPECT_THROW(Variant(QStringLiteral("1.5")).ToDouble(), EVariantError);
    EXPECT_EQ(Variant::FromDate(EncodeOleDate(2001, 9, 11)).ToString(), QStringLiteral("11.09.2001"));
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("11.09.2001")).ToDate(), EncodeOleDate(2001, 9, 11));
    // A time alone is a time, not a date made of its numbers.
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("4:35:17 PM")).ToDate(), EncodeOleDate(1899, 12, 30, 16, 35, 17));
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("11.09.2001 4:35")).ToDate(), EncodeOleDate(2001, 9, 11, 4, 35));
}

TEST(Variant, OleDates)
{
    EXPECT_DOUBLE_EQ(EncodeOleDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeOleDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeOleDate(1899, 12, 29, 6), -1.25);
    const QDateTime dt = OleDateToDateTime(-1.25);
    EXPECT_EQ(dt.date(), QDate(1899, 12, 29));
    EXPECT_EQ(dt.time(), QTime(6, 0));
    const double d = EncodeOleDate(2024, 2, 29, 23, 59, 59);
    EXPECT_EQ(OleDateToDateTime(d), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC));
    EXPECT_FALSE(OleDateToDateTime(1e12).isValid());
}

TEST(Variant, OleArgumentConversion)
{
    EXPECT_EQ(Variant(uint8_t(1)).ToOleArgument(), Variant(int32_t(1)));
    EXPECT_EQ(Variant(uint16_t(65535)).ToOleArgument(), Variant(int32_t(65535)));
    EXPECT_EQ(Variant(uint32_t(3000000000u)).ToOleArgument(), Variant(3000000000.0));
    EXPECT_EQ(Variant(int64_t(5)).ToOleArgument(), Variant(int32_t(5)));
    EXPECT_EQ(Variant(int64_t(1) << 40).ToOleArgument().Type(), VT_I8);
    Variant target(QStringLiteral("x"));
    EXPECT_EQ(Variant::ByRef(&target).ToOleArgument(), target);
    const Variant omitted = OmittedParam();
    EXPECT_EQ(omitted.ToOleArgument().Type(), VT_ERROR);
    EXPECT_EQ(omitted.RawError(), DISP_E_PARAMNOTFOUND);
    // The form without a copy gives the same values, the value itself when
    // it needs no conversion.
    for (const Variant &v : {Variant(uint8_t(1)), Variant(uint32_t(3000000000u)), Variant(int64_t(5)),
                             Variant::ByRef(&target), Variant(QStringLiteral("y")), Variant(int32_t(7)), omitted}) {
        Variant scratch;
        const Variant &arg = v.AsOleArgument(scratch);
        EXPECT_EQ(arg, v.ToOleArgument()) << v.DebugString().toStdString();
        EXPECT_EQ(&arg == &v, v.ToOleArgument() == v) << v.DebugString().toStdString();
    }
}

// OLE's two-dimensional SAFEARRAY of VARIANT as a variant carries it:
// bounds from 0, the first index running fastest, copies equal by value.
TEST(Variant, TwoDimensionalArrays)
{
    const Variant a = Variant::Array2D(2, 3, {Variant(int32_t(1)), Variant("a"), Variant(int32_t(2)), Variant::Null(),
                                              Variant(int32_t(3))});
    EXPECT_EQ(a.Type(), VT_VARIANTARRAY);
    EXPECT_EQ(a.ArrayUBound(1), 1);
    EXPECT_EQ(a.ArrayUBound(2), 2);
    EXPECT_EQ(a.ArrayElement(0, 1), Variant(int32_t(2)));
    EXPECT_EQ(a.ArrayElement(1, 0), Variant("a"));
    EXPECT_TRUE(a.ArrayElement(1, 1).IsNull());
    EXPECT_TRUE(a.ArrayElement(1, 2).IsEmpty());  // beyond the elements given
    const Variant copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_NE(copy, Variant::Array2D(2, 3, {}));
    EXPECT_EQ(a.ToOleArgument(), a);
    EXPECT_EQ(a.DebugString(), QStringLiteral("VT_ARRAY|VT_VARIANT(2 x 3)"));
    EXPECT_THROW(a.ArrayElement(2, 0), EVariantError);
    EXPECT_THROW(a.ArrayUBound(3), EVariantError);
    EXPECT_THROW(a.ToString(), EVariantError);
    EXPECT_THROW(Variant(int32_t(1)).ArrayUBound(1), EVariantError);
    const Variant none = Variant::Array2D(0, 0, {});
    EXPECT_EQ(none.ArrayUBound(2), -1);
}

TEST(AnsiCodePage, Windows1252)
{
    EXPECT_EQ(ToAnsi(QStringLiteral("Café €")), QByteArray("Caf\xE9 \x80"));
    EXPECT_EQ(ToAnsi(QStringLiteral("Ā日")), QByteArray("??"));
    EXPECT_EQ(ToAnsi(QString::fromUtf8("\xF0\x9F\x8E\xAC")), QByteArray("?"));
    EXPECT_EQ(FromAnsi(QByteArray("\x93q\x94 \x81")), QStringLiteral("\u201Cq\u201D \u0081"));
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
    // Texts in ASCII alone, long or with control characters and NULs, are
    // their own bytes; one character beyond keeps the rest as they were.
    const QByteArray ascii = all.left(128).repeated(40);
    EXPECT_EQ(ToAnsi(QString::fromLatin1(ascii)), ascii);
    EXPECT_EQ(ToAnsi(QString::fromLatin1(ascii) + QStringLiteral("\u20AC\u65E5")), ascii + "\x80?");
}
