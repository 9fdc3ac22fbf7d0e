// The DVD Collector v1 importer on a development database.
#include "importers/F_DVDCollector1.h"

#include "importers/CsvImporters.h"
#include "importers/shared/ImporterTable.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "TargetDbFixture.h"

#include <QLabel>

namespace {

const QString DataFile = QStringLiteral(VEK_TESTDATA_DIR "/dvdcollector/dvdcollector.txt");

class DVDCollectorImportTest : public TargetDbFixture
{
protected:
    TMessageBoxRequest Run(const QString &path)
    {
        TfrmDVDCollector1 dlg;
        dlg.SetTargetDatabase(FDb.get());
        dlg.txtData->setText(path);
        dlg.btnStartClick();
        EXPECT_EQ(FDialogs.Calls().size(), 1u);
        return FDialogs.Calls().empty() ? TMessageBoxRequest() : FDialogs.Calls().back().Box;
    }
};

} // namespace

TEST(DVDCollectorTest, UnquoteField)
{
    const struct {
        QString in, out;
    } cases[] = {
        {u"\"Matrix\""_qs, u"Matrix"_qs}, {u"\"Matrix"_qs, u"Matrix"_qs}, {u"Matrix\""_qs, u"Matrix"_qs},
        {u"\""_qs, u""_qs},               {u"\"\"\"\""_qs, u"\"\""_qs},   {u"a\"b"_qs, u"a\"b"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnquoteField(c.in), c.out) << c.in.toStdString();
}

TEST_F(DVDCollectorImportTest, DataFileSkipsTheHeadingAndWritesThreeTables)
{
    const TMessageBoxRequest box = Run(DataFile);
    EXPECT_EQ(box.Text, u"3 records imported successfully.\r\rYou can now open the database in Marquelle."_qs);
    EXPECT_EQ(box.Caption, u"DVD Collector v1 (3)"_qs);
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Count(u"Video"_qs), 3);
    EXPECT_EQ(Count(u"Contents"_qs), 3);
    EXPECT_EQ(Count(u"VideoCustom"_qs), 3);
    for (const char *table : {"Media", "ContentsCustom", "VideoImage", "GenreLink", "CreditsLink"})
        EXPECT_EQ(Count(QString::fromLatin1(table)), 0) << table;

    const QStringList fields{u"VideoID"_qs, u"Title"_qs, u"TitleSort"_qs, u"ReleaseYear"_qs, u"Barcode"_qs};
    auto videos = Rows(u"SELECT * FROM Video ORDER BY VideoID"_qs, fields);
    ASSERT_EQ(videos.size(), 3u);
    // A quoted title keeps its comma and loses its quotes.
    EXPECT_EQ(videos[0][u"Title"_qs].ToString(), u"Matrix, The"_qs);
    EXPECT_EQ(videos[0][u"TitleSort"_qs].ToString(), u"Matrix, The"_qs);
    EXPECT_EQ(videos[0][u"ReleaseYear"_qs].ToString(), u"1999"_qs);
    EXPECT_EQ(videos[0][u"Barcode"_qs].ToString(), u"085391776425"_qs);
    EXPECT_EQ(videos[1][u"Title"_qs].ToString(), u"Am\u00e9lie"_qs);
    EXPECT_EQ(videos[1][u"Barcode"_qs].ToString(), QString());
    EXPECT_EQ(videos[2][u"TitleSort"_qs].ToString(), u"General, The"_qs);
    EXPECT_EQ(videos[2][u"ReleaseYear"_qs].ToString(), u"26"_qs);  // shorter than four: whole

    auto contents = Rows(u"SELECT * FROM Contents ORDER BY ContentsID"_qs,
                         {u"VideoID"_qs, u"Index"_qs, u"Title"_qs, u"TitleSort"_qs});
    auto custom = Rows(u"SELECT * FROM VideoCustom ORDER BY VideoCustomID"_qs, {u"VideoID"_qs, u"Custom05ID"_qs});
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(contents[i][u"VideoID"_qs].ToInt(), videos[i][u"VideoID"_qs].ToInt());
        EXPECT_EQ(contents[i][u"Index"_qs].ToInt(), 1);
        EXPECT_EQ(contents[i][u"Title"_qs].ToString(), videos[i][u"Title"_qs].ToString());
        EXPECT_EQ(contents[i][u"TitleSort"_qs].ToString(), videos[i][u"TitleSort"_qs].ToString());
        EXPECT_EQ(custom[i][u"VideoID"_qs].ToInt(), videos[i][u"VideoID"_qs].ToInt());
    }
    EXPECT_EQ(LookupText(u"VideoCustom05"_qs, custom[0][u"Custom05ID"_qs]), u"Living room"_qs);
    EXPECT_EQ(custom[1][u"Custom05ID"_qs].ToInt(), custom[0][u"Custom05ID"_qs].ToInt());
    EXPECT_EQ(custom[2][u"Custom05ID"_qs].ToInt(), -1);  // empty field 8
}

TEST_F(DVDCollectorImportTest, HeadingOnlySaysThereAreNoTitlesAndOtherFilesAreRefused)
{
    const QString heading = WriteFile(u"x.txt"_qs, "Title,Genre,Release Date,Rating,Studio,UPC,Region,Shelf\r\n");
    TMessageBoxRequest box = Run(heading);
    EXPECT_EQ(box.Text, u"\""_qs + heading + u"\" holds no titles: nothing was imported."_qs);
    EXPECT_EQ(box.Caption, u"DVD Collector v1"_qs);
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Count(u"Video"_qs), 0);

    const QString other = WriteFile(u"y.txt"_qs, "Title,Genre,Release Date\r\nAlien,SF,1979\r\n");
    FDialogs.Clear();
    box = Run(other);
    EXPECT_EQ(box.Text, u"An error occurred\r\r\""_qs + other
                            + u"\" is not a DVD Collector data file: its first line has 3 columns, the heading of "
                              "a data file at least 8."_qs);
    EXPECT_EQ(Count(u"Video"_qs), 0);
}

TEST_F(DVDCollectorImportTest, UnreadableFilesRollBackWithTheError)
{
    const auto before = CountRows();
    for (const QString &path : {QString(), Path(u"none.txt"_qs)}) {
        FDialogs.Clear();
        const TMessageBoxRequest box = Run(path);
        EXPECT_TRUE(box.Text.startsWith(u"An error occurred\r\r"_qs)) << box.Text.toStdString();
        EXPECT_GT(box.Text.size(), 19);
        EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR);
        EXPECT_EQ(CountRows(), before);
    }
}

TEST_F(DVDCollectorImportTest, DialogTextsAndRegistrationWithoutListEntry)
{
    TfrmDVDCollector1 dlg;
    EXPECT_EQ(dlg.windowTitle(), u"DVD Collector v1"_qs);
    ASSERT_EQ(dlg.StepLabels.size(), 2u);
    EXPECT_EQ(dlg.StepLabels[0]->text(), u"1. Click the ... button and select the DVD Collector data file."_qs);
    EXPECT_EQ(dlg.StepLabels[1]->text(), u"2. Click the Start button."_qs);
    EXPECT_EQ(dlg.PathLabel(u"txtData"_qs)->text(), u"DVD Collector &data file"_qs);
    EXPECT_EQ(dlg.dlgOpen.DefaultExt, u"txt"_qs);
    EXPECT_EQ(dlg.dlgOpen.Filter, u"Text Files|*.txt"_qs);
    EXPECT_EQ(dlg.dlgOpen.Title, u"Data File"_qs);
    EXPECT_EQ(dlg.Layout().HelpData, 1000);
    dlg.show();
    dlg.btnCancelClick();
    EXPECT_FALSE(dlg.isVisible());

    RegisterCsvImporters(TImporterTable::Program());
    const TImporterEntry *dc = TImporterTable::Program().Find(4);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(dc->ListText.isEmpty());
    EXPECT_TRUE(bool(dc->Launcher));
}
