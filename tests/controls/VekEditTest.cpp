#include "controls/VekEdit.h"
#include "controls/VekNumericEdit.h"
#include "core/OrbConfigProcs.h"
#include "platform/ole/FormatSettings.h"
#include "platform/vcl/BaseClasses.h"

#include <QDate>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TFormatSettings PointSettings(QChar sep = QLatin1Char('.'))
{
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = sep;
    fs.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    return fs;
}

class CapitalizeSwitches
{
public:
    CapitalizeSwitches(bool on, int type)
        : FAuto(CapitalizeAutoSwitch), FType(CapitalizeTypeSwitch)
    {
        CapitalizeAutoSwitch = on;
        CapitalizeTypeSwitch = type;
    }
    ~CapitalizeSwitches()
    {
        CapitalizeAutoSwitch = FAuto;
        CapitalizeTypeSwitch = FType;
    }

private:
    bool FAuto;
    int FType;
};

TEST(VekEdit, DateAndTimeKeys)
{
    ScopedFormatSettings fs(PointSettings());
    CapitalizeSwitches caps(true, 2);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    struct Case {
        const char *name;
        Qt::Key key;
        bool autoCap, dateOK, timeOK, readOnly;
        QString expected; // "#time" for a non-empty time text
    } cases[] = {
        {"date", Qt::Key_D, true, true, true, false, "ab" + today},
        {"date without capitalisation", Qt::Key_D, false, true, true, false, "ab" + today},
        {"date switched off", Qt::Key_D, true, false, true, false, "ab"},
        {"read-only", Qt::Key_D, true, true, true, true, "ab"},
        {"time", Qt::Key_T, false, true, true, false, "#time"},
        {"time switched off", Qt::Key_T, false, true, false, false, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVekEdit e;
        e.setText(QStringLiteral("ab"));
        e.SetAutoCapitalize(c.autoCap);
        e.SetInsertDateOK(c.dateOK);
        e.SetInsertTimeOK(c.timeOK);
        e.SetReadOnly(c.readOnly);
        QTest::keyClick(&e, c.key, Qt::ControlModifier);
        if (c.expected == QLatin1String("#time")) {
            EXPECT_TRUE(e.text().startsWith(QLatin1String("ab")));
            EXPECT_GT(e.text().size(), 5);
            EXPECT_TRUE(e.text().contains(QLatin1Char(':')));
        } else {
            EXPECT_EQ(e.text(), c.expected);
        }
        EXPECT_FALSE(e.CtrlD_Pressed || e.CtrlT_Pressed);
    }
}

TEST(VekEdit, CapitalisesAsYouType)
{
    struct Case {
        const char *name;
        bool switchOn, autoCap, holdF12;
        int type;
        QString expected;
    } cases[] = {
        {"every word", true, true, false, 2, "The Big-Sleep"},
        {"start of text only", true, true, false, 0, "The big-sleep"},
        {"control off", true, false, false, 2, "the big-sleep"},
        {"program switch off", false, true, false, 2, "the big-sleep"},
        {"F12 held", true, true, true, 2, "the big-sleep"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CapitalizeSwitches caps(c.switchOn, c.type);
        TVekEdit e;
        e.SetAutoCapitalize(c.autoCap);
        if (c.holdF12)
            QTest::keyPress(&e, Qt::Key_F12);
        QTest::keyClicks(&e, QStringLiteral("the big-sleep"));
        if (c.holdF12)
            QTest::keyRelease(&e, Qt::Key_F12);
        EXPECT_EQ(e.text(), c.expected);
    }
}

TEST(VekEdit, SmallWordIsLoweredOnSpace)
{
    CapitalizeSwitches caps(true, 2);
    TVekEdit e;
    QTest::keyClicks(&e, QStringLiteral("gone with the wind"));
    EXPECT_EQ(e.text(), QStringLiteral("Gone With the Wind"));
    EXPECT_EQ(e.CurPos, e.text().size());
}

TEST(VekEdit, DialogKeyGoesToHandler)
{
    TVekEdit e;
    std::vector<int> keys;
    e.OnDialogKey = [&](TVekEdit *sender, int key, int &result) {
        EXPECT_EQ(sender, &e);
        keys.push_back(key);
        result = 1;
    };
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClick(&e, Qt::Key_Escape);
    QTest::keyClick(&e, Qt::Key_A);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Return, Qt::Key_Escape}));
}

template <class T> void CheckReadOnlyColouring()
{
    T e;
    QPalette p = e.palette();
    p.setColor(QPalette::Base, QColor(Qt::yellow));
    p.setColor(QPalette::Button, QColor(Qt::gray));
    e.setPalette(p);
    e.SetReadOnly(true);
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(Qt::yellow)) << "still loading: no recolouring";
    e.SetReadOnly(false);
    e.Loaded();
    EXPECT_EQ(e.OldColor, QColor(Qt::yellow));
    e.SetReadOnly(true);
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(Qt::gray));
    e.SetReadOnly(false);
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(Qt::yellow));
    e.setEnabled(false);
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(Qt::gray));
    e.setEnabled(true);
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST(VekEdit, ReadOnlyColouring)
{
    CheckReadOnlyColouring<TVekEdit>();
    CheckReadOnlyColouring<TVekNumericEdit>();
}

// Numeric edit: a start text and caret, then a script of keys:
// "<" backspace, ">" Delete, "|n" caret to n, other characters typed.
struct NumericCase {
    const char *name;
    int decimals;
    double minValue;
    QString start;
    QString script;
    QString expected;
    int expectedCaret = -1;
};

void RunScript(TVekNumericEdit &e, const QString &script)
{
    for (int i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (c == QLatin1Char('<')) {
            QTest::keyClick(&e, Qt::Key_Backspace);
        } else if (c == QLatin1Char('>')) {
            QTest::keyClick(&e, Qt::Key_Delete);
        } else if (c == QLatin1Char('|')) {
            e.setCursorPosition(script.at(++i).digitValue());
        } else {
            QTest::keyClicks(&e, QString(c));
        }
    }
}

TEST(VekNumericEdit, TypingRules)
{
    ScopedFormatSettings fs(PointSettings());
    const NumericCase cases[] = {
        {"fresh field", 2, 0, "", "", "0.00", -1},
        {"digits go to the integer part", 2, 0, "", "|012", "12.00", 2},
        {"separator moves to the decimals", 2, 0, "", "|012.5", "12.50", 4},
        {"decimals overwrite", 2, 0, "12.50", "|378", "12.78", 5},
        {"nothing at the very end", 2, 0, "12.50", "|59", "12.50", 5},
        {"zero at the start is swallowed", 2, 0, "12.00", "|00", "12.00", 0},
        {"letters are swallowed", 2, 0, "12.00", "|2ab", "12.00", 2},
        {"backspace on the only integer digit", 2, 0, "1.25", "|1<", "0.25", 1},
        {"delete on the first decimal", 2, 0, "1.25", "|2>", "1.50", 2},
        {"backspace on a decimal", 2, 0, "1.25", "|3<", "1.50", 2},
        {"delete at the separator moves", 2, 0, "1.25", "|1>", "1.25", 2},
        {"backspace at the separator moves", 2, 0, "1.25", "|2<", "1.25", 1},
        {"backspace on one of two digits", 2, 0, "12.00", "|2<", "1.00", 1},
        {"minus without negative range", 2, 0, "5.00", "|0-", "5.00", 0},
        {"minus toggles on", 2, -10, "5.00", "|0-", "-5.00", 1},
        {"minus toggles off", 2, -10, "-5.00", "|1-", "5.00", 0},
        {"digit after minus zero", 2, -10, "-0.00", "|17", "-7.00", 2},
        {"negative only digit removed", 2, -10, "-5.00", "|2<", "-0.00", 1},
        {"no decimals: separator swallowed", 0, 0, "12", "|2.3", "123", 3},
        {"no decimals: leading zero replaced", 0, 0, "0", "|14", "4", 1},
        {"no decimals: only digit deleted", 0, 0, "7", "|0>", "0", 1},
    };
    for (const NumericCase &c : cases) {
        SCOPED_TRACE(c.name);
        TVekNumericEdit e;
        e.SetMinValue(c.minValue);
        e.SetDecimals(c.decimals);
        if (!c.start.isEmpty())
            e.setText(c.start);
        RunScript(e, c.script);
        EXPECT_EQ(e.text(), c.expected);
        if (c.expectedCaret >= 0) {
            EXPECT_EQ(e.cursorPosition(), c.expectedCaret);
        }
    }
}

TEST(VekNumericEdit, SelectionPasteAndLocaleSeparator)
{
    {
        ScopedFormatSettings fs(PointSettings());
        TVekNumericEdit e;
        e.setCursorPosition(0);
        e.PasteText(QStringLiteral("a1b2"));
        EXPECT_EQ(e.text(), QStringLiteral("12.00"));
        int changes = 0;
        e.SetMinValue(0);
        e.SetMaxValue(100);
        e.OnValidChange = [&](TVekNumericEdit *) { ++changes; };
        e.setSelection(0, 2); // "12"
        QTest::keyClick(&e, Qt::Key_Delete);
        EXPECT_EQ(e.text(), QStringLiteral("0.00"));
        EXPECT_EQ(changes, 1) << "a selection is deleted with one change event";
        e.setText(QStringLiteral("34.56"));
        e.setSelection(0, 2);
        QTest::keyClicks(&e, QStringLiteral("7"));
        EXPECT_EQ(e.text(), QStringLiteral("7.56"));
    }
    ScopedFormatSettings fs(PointSettings(QLatin1Char(',')));
    TVekNumericEdit e;
    EXPECT_EQ(e.text(), QStringLiteral("0,00"));
    EXPECT_EQ(e.FormatMask(), QStringLiteral("0.00"));
    RunScript(e, QStringLiteral("|03,25"));
    EXPECT_EQ(e.text(), QStringLiteral("3,25"));
    EXPECT_DOUBLE_EQ(e.Value(), 3.25);
    e.SetDecimals(3);
    EXPECT_EQ(e.text(), QStringLiteral("3,250"));
    e.SetDecimals(12);
    EXPECT_EQ(e.Decimals(), 9);
    e.SetDecimals(0);
    EXPECT_EQ(e.FormatMask(), QStringLiteral("0"));
    EXPECT_EQ(e.text(), QStringLiteral("3"));
}

TEST(VekNumericEdit, ValueConversionsAndRange)
{
    ScopedFormatSettings fs(PointSettings());
    TVekNumericEdit e;
    EXPECT_EQ(e.width(), 73);
    EXPECT_EQ(e.Version(), QStringLiteral("1.00.08"));
    e.SetVersion(QStringLiteral("2"));
    EXPECT_EQ(e.Version(), QStringLiteral("1.00.08"));
    e.SetValue(-3.456);
    EXPECT_EQ(e.text(), QStringLiteral("-3.46"));
    EXPECT_EQ(e.AsInteger(), -3);
    EXPECT_EQ(e.AsCurrency(), -34600);
    e.SetAsCurrency(12345);
    EXPECT_EQ(e.text(), QStringLiteral("1.23"));
    e.SetValue(-0.001);
    EXPECT_EQ(e.text(), QStringLiteral("0.00"));
    e.setText(QString());
    EXPECT_EQ(e.Value(), 0);
    e.setText(QStringLiteral("x"));
    EXPECT_EQ(e.Value(), 0);
    EXPECT_THROW(e.AsFloat(), EConvertError);

    int invalid = 0;
    e.OnInvalidEntry = [&](TVekNumericEdit *) { ++invalid; };
    e.SetMinValue(0);
    e.SetMaxValue(10);
    e.SetValue(12);
    e.DoExit();
    EXPECT_EQ(invalid, 1);
    EXPECT_EQ(e.text(), QStringLiteral("12.00"));
    e.CheckValue();
    EXPECT_EQ(e.text(), QStringLiteral("10.00"));
    e.DoExit();
    EXPECT_EQ(invalid, 1);

    // equal bounds: no range, and OnValidChange only while the value is 0
    e.SetMinValue(0);
    e.SetMaxValue(0);
    std::vector<double> valid;
    e.OnValidChange = [&](TVekNumericEdit *s) { valid.push_back(s->Value()); };
    e.SetValue(5);
    e.SetValue(0);
    e.SetValue(20);
    e.CheckValue();
    e.DoExit();
    EXPECT_EQ(e.text(), QStringLiteral("20.00"));
    EXPECT_EQ(valid, (std::vector<double>{0}));
    EXPECT_EQ(invalid, 1);
}

TEST(VekNumericEdit, ReadOnlyIgnoresEditingKeys)
{
    ScopedFormatSettings fs(PointSettings());
    TVekNumericEdit e;
    e.setText(QStringLiteral("1.25"));
    e.SetReadOnly(true);
    RunScript(e, QStringLiteral("|19<>-"));
    e.PasteText(QStringLiteral("3"));
    EXPECT_EQ(e.text(), QStringLiteral("1.25"));
}

} // namespace
