#include "browse/explorer/VekExplorerOptions.h"
#include "browse/explorer/VekExplorerOptionsForm.h"
#include "controls/VekComboBox.h"
#include "controls/VekNumericEdit.h"
#include "controls/VekSmallControls.h"
#include "core/OrbApp.h"
#include "core/OrbConfig.h"
#include "core/VekCommonFiles.h"
#include "platform/vcl/ScriptedDialogService.h"
#include "platform/win/Registry.h"

#include <QFontDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

class ExplorerOptionsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScopedCurrentUserRegistry registry{dir.filePath(QStringLiteral("registry.json"))};
    TOrbApp app;

    ExplorerOptionsTest()
    {
        app.CreateConfigObject(ConfigClass<TOrbConfig>());
        app.SetNameShort(QStringLiteral("Test"));
    }
    ~ExplorerOptionsTest() override { FreeExplorerOptions(); }

    static QString Key() { return QStringLiteral("Software\\Vek\\Test\\Explorer\\Settings"); }
    void Put(const QString &name, const QString &value)
    {
        TRegIniFile(QStringLiteral("Software\\Vek\\Test\\Explorer")).WriteString(QStringLiteral("Settings"), name, value);
    }
    std::optional<QString> Stored(const QString &name)
    {
        const auto v = TRegistryStore::CurrentUser().ReadValue(Key(), name);
        return v ? std::optional<QString>(v->Text) : std::nullopt;
    }
    static QString InstalledFamily() { return QFontDatabase::families().value(0); }
};

TEST_F(ExplorerOptionsTest, DefaultsWhenTheRegistryHoldsNothing)
{
    const TExplorerOptions o;
    EXPECT_EQ(o.ColorBackground(), 0xFFFFFF);
    EXPECT_EQ(o.ColorHyperlink(), 0xFF0000);
    EXPECT_EQ(o.ColorHyperlinkHover(), 0x800000);
    EXPECT_EQ(o.ColorText(), 0);
    EXPECT_TRUE(o.DisplayWaitIcon());
    EXPECT_EQ(o.FontName(), GetDefaultFontName());
    EXPECT_EQ(o.FontNamePre(), QStringLiteral("Courier New"));
    EXPECT_EQ(o.FontSize(), 1);
    EXPECT_EQ(o.SaveFolder(), GetDocumentsFolder(QString()));
    EXPECT_EQ(o.MarginLeft + o.MarginRight + o.MarginTop + o.MarginBottom, 4 * 567);
    // Loading writes nothing back.
    EXPECT_FALSE(TRegistryStore::CurrentUser().KeyExists(Key()));
}

TEST_F(ExplorerOptionsTest, StoredValuesLoadWithinTheirBounds)
{
    ASSERT_FALSE(InstalledFamily().isEmpty());
    struct Case {
        const char *name;
        QString stored;
        int fontSize;
        QString fontName;
        QString fontNamePre;
        QString saveFolder;
        int marginLeft;
        TVekColor text;
    } cases[] = {
        {"size 0 is the smallest", "FontSize=0", 1, GetDefaultFontName(), "Courier New", {}, 567, 0},
        {"size 9 is the largest", "FontSize=9", 5, GetDefaultFontName(), "Courier New", {}, 567, 0},
        {"negative size", "FontSize=-4", 1, GetDefaultFontName(), "Courier New", {}, 567, 0},
        {"size that is no number", "FontSize=big", 1, GetDefaultFontName(), "Courier New", {}, 567, 0},
        {"a size inside", "FontSize=3", 3, GetDefaultFontName(), "Courier New", {}, 567, 0},
        {"font not installed", "FontName=No Such Font 4711", 1, GetDefaultFontName(), "Courier New", {}, 567, 0},
        {"installed font kept", "FontName=" + InstalledFamily(), 1, InstalledFamily(), "Courier New", {}, 567, 0},
        {"preformatted font is not checked", "FontNamePre=No Such Mono", 1, GetDefaultFontName(), "No Such Mono", {},
         567, 0},
        {"save folder", "SaveFolder=/data/pages", 1, GetDefaultFontName(), "Courier New", "/data/pages", 567, 0},
        {"empty save folder", "SaveFolder=", 1, GetDefaultFontName(), "Courier New", {}, 567, 0},
        {"margin and colour", "MarginLeft=850|ColorText=255", 1, GetDefaultFontName(), "Courier New", {}, 850, 255},
        {"margin that is no number", "MarginLeft=wide", 1, GetDefaultFontName(), "Courier New", {}, 567, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TRegistryStore::CurrentUser().DeleteKey(Key());
        for (const QString &pair : c.stored.split(QLatin1Char('|')))
            Put(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        const TExplorerOptions o;
        EXPECT_EQ(o.FontSize(), c.fontSize);
        EXPECT_EQ(o.FontName(), c.fontName);
        EXPECT_EQ(o.FontNamePre(), c.fontNamePre);
        EXPECT_EQ(o.SaveFolder(), c.saveFolder.isEmpty() ? GetDocumentsFolder(QString()) : c.saveFolder);
        EXPECT_EQ(o.MarginLeft, c.marginLeft);
        EXPECT_EQ(o.ColorText(), c.text);
    }
}

TEST_F(ExplorerOptionsTest, SaveWritesEverythingButTheFolderWhichIsWrittenWhenItChanges)
{
    TExplorerOptions o;
    o.SetFontSize(7);
    EXPECT_EQ(o.FontSize(), 5);
    o.SetColorBackground(0x00FFFF);
    o.SetDisplayWaitIcon(false);
    o.MarginBottom = 1134;
    o.SaveToRegistry(false);
    EXPECT_EQ(Stored(QStringLiteral("FontSize")), QStringLiteral("5"));
    EXPECT_EQ(Stored(QStringLiteral("ColorBackground")), QStringLiteral("65535"));
    EXPECT_EQ(Stored(QStringLiteral("DisplayWaitIcon")), QStringLiteral("0"));
    EXPECT_EQ(Stored(QStringLiteral("MarginBottom")), QStringLiteral("1134"));
    EXPECT_EQ(Stored(QStringLiteral("FontNamePre")), QStringLiteral("Courier New"));
    EXPECT_EQ(Stored(QStringLiteral("SaveFolder")), std::nullopt);

    o.SetSaveFolder(o.SaveFolder());  // unchanged: nothing written
    EXPECT_EQ(Stored(QStringLiteral("SaveFolder")), std::nullopt);
    o.SetSaveFolder(QStringLiteral("/tmp/saved"));
    EXPECT_EQ(Stored(QStringLiteral("SaveFolder")), QStringLiteral("/tmp/saved"));
    EXPECT_EQ(TExplorerOptions().SaveFolder(), QStringLiteral("/tmp/saved"));
}

TEST(ExplorerOptionsUnits, FontPointsAndMargins)
{
    const int points[] = {9, 11, 13, 15, 17};
    for (int size = 1; size <= 5; ++size)
        EXPECT_EQ(ExplorerFontPoints(size), points[size - 1]);
    EXPECT_EQ(ExplorerFontPoints(0), 9);
    EXPECT_EQ(ExplorerMarginCentimetres(850), 1);
    EXPECT_EQ(ExplorerMarginCentimetres(1134), 2);
    EXPECT_EQ(ExplorerMarginCentimetres(566), 0);
}

TEST_F(ExplorerOptionsTest, TheShortNameMakesTheProgramWideOptions)
{
    FreeExplorerOptions();
    InstallExplorerOptionsFactory();
    Put(QStringLiteral("FontSize"), QStringLiteral("4"));
    app.SetNameShort(QStringLiteral("Test"));
    TOrbApp::ExplorerOptionsFactory = nullptr;
    ASSERT_NE(ExplorerOptions(), nullptr);
    EXPECT_EQ(ExplorerOptions()->FontSize(), 4);
    EXPECT_EQ(&ExplorerOptionsOrDefaults(), ExplorerOptions());
}

TEST_F(ExplorerOptionsTest, DialogShowsTheOptionsAndStoresThemOnOK)
{
    for (TVekRptUnits units : {uniCentimetres, uniInches}) {
        SCOPED_TRACE(int(units));
        TRegistryStore::CurrentUser().DeleteKey(Key());
        app.Config()->SetReportUnits(units);
        Put(QStringLiteral("FontSize"), QStringLiteral("2"));
        Put(QStringLiteral("MarginTop"), units == uniInches ? QStringLiteral("1440") : QStringLiteral("1134"));
        CreateExplorerOptions();

        ScriptedDialogService dialogs;
        ScopedDialogService scope(dialogs);
        double shownTop = 0;
        double shownLeft = 0;
        QString shownSize;
        dialogs.OnCall = [&](const TDialogCall &call) {
            auto *form = qobject_cast<TfrmExplorerOptions *>(call.ModalForm);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(call.FormCaption, QStringLiteral("Explorer Options"));
            shownTop = form->txtMarginTop->Value();
            shownLeft = form->txtMarginLeft->Value();
            shownSize = form->cboFontSize->currentText();
            form->cboFontSize->setCurrentIndex(0);  // "Largest"
            form->cleColorText->SetVekSelectedColor(0x0000FF);
        };
        dialogs.AnswerButton(QDialog::Accepted);
        EXPECT_TRUE(EditExplorerOptions(nullptr));
        EXPECT_DOUBLE_EQ(shownTop, units == uniInches ? 1.0 : 2.0);
        EXPECT_NEAR(shownLeft, units == uniInches ? 567.0 / 1440 : 1.0, 1e-4);
        EXPECT_EQ(shownSize, QStringLiteral("Smaller"));
        EXPECT_EQ(ExplorerOptions()->FontSize(), 5);
        EXPECT_EQ(Stored(QStringLiteral("FontSize")), QStringLiteral("5"));
        EXPECT_EQ(Stored(QStringLiteral("ColorText")), QStringLiteral("255"));
        EXPECT_EQ(Stored(QStringLiteral("MarginTop")), units == uniInches ? QStringLiteral("1440")
                                                                           : QStringLiteral("1134"));
        // The 4-decimal edit brings back the twips it was given.
        EXPECT_EQ(Stored(QStringLiteral("MarginLeft")), QStringLiteral("567"));
    }
}

TEST_F(ExplorerOptionsTest, CancellingTheDialogWritesNothing)
{
    CreateExplorerOptions();
    ScriptedDialogService dialogs;
    ScopedDialogService scope(dialogs);
    dialogs.OnCall = [](const TDialogCall &call) {
        static_cast<TfrmExplorerOptions *>(call.ModalForm)->cboFontSize->setCurrentIndex(0);
    };
    dialogs.AnswerButton(QDialog::Rejected);
    EXPECT_FALSE(EditExplorerOptions(nullptr));
    EXPECT_EQ(ExplorerOptions()->FontSize(), 1);
    EXPECT_FALSE(TRegistryStore::CurrentUser().KeyExists(Key()));
}

} // namespace
