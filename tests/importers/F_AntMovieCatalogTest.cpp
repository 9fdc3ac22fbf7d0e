// The Ant Movie Catalog importer on a development database: the realistic
// export field by field, the prompt, bad input, Cancel and registration.
#include "importers/F_AntMovieCatalog.h"

#include "importers/AntMovieCatalogFormat.h"
#include "importers/CsvImporters.h"
#include "importers/shared/ImporterTable.h"
#include "platform/ole/AnsiCodePage.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "TargetDbFixture.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>

namespace {

const QString Export = QStringLiteral(VEK_TESTDATA_DIR "/antmoviecatalog/export.csv");
// The tail of the success text after the count and a space; tests prepend "2 " to it, while the
// one-title runs spell out "1 record" in full, because the singular wording differs from this
// plural one.
const QString Success = QStringLiteral("records imported successfully.\r\rYou can now open the database in Marquelle.");

// The helpers below read back what one dialog run wrote, so each test can check the database row
// by row after Start returns.
class AntMovieCatalogImportTest : public TargetDbFixture
{
protected:
    // Runs Start on a dialog with the path, the way a user does.
    void Run(const QString &path)
    {
        // A fresh dialog for each call, so nothing from an earlier run carries over; the target
        // database must be set before Start because the import writes into it.
        TfrmAntMovieCatalog dlg;
        dlg.SetTargetDatabase(FDb.get());
        dlg.txtData->setText(path);
        // Start runs the whole import before returning, so the message box request is already
        // recorded when the checks that follow read it.
        dlg.btnStartClick();
        FCaption = dlg.windowTitle();
    }

    // The one message box shown.
    TMessageBoxRequest Box()
    {
        // Exactly one box is expected per run; tests that run the dialog more than once clear
        // FDialogs first, else this count would be two or more. With no box, a default request is
        // returned so the test fails on its expectations instead of reading back() of an empty
        // list.
        EXPECT_EQ(FDialogs.Calls().size(), 1u);
        return FDialogs.Calls().empty() ? TMessageBoxRequest() : FDialogs.Calls().back().Box;
    }

    std::map<QString, Variant> Row(const QString &table, int id, const QStringList &fields)
    {
        // The key column is the table name plus "ID", so Row("Video", 3, …) queries "SELECT * FROM
        // Video WHERE VideoID = 3"; only the listed fields are read into the map.
        const auto rows = Rows(QStringLiteral("SELECT * FROM %1 WHERE %1ID = %2").arg(table).arg(id), fields);
        EXPECT_EQ(rows.size(), 1u) << table.toStdString() << " " << id;
        // An empty map when the row is missing, so later field checks fail rather than the test
        // stopping here.
        return rows.empty() ? std::map<QString, Variant>() : rows.front();
    }

    // CreditsLink rows of a segment as "RoleType Person [Role]".
    QStringList Credits(int contentsId)
    {
        QStringList out;
        // Ordered by CreditsLinkID, so the list follows the order in which the import inserted the
        // credits.
        for (auto &row : Rows(QStringLiteral("SELECT * FROM CreditsLink WHERE ContentsID = %1 ORDER BY CreditsLinkID")
                                  .arg(contentsId),
                              {u"RoleType"_qs, u"PersonID"_qs, u"RoleID"_qs})) {
            // The role text is added only when RoleID is set: crew prints as "3 Joel Silver
            // Producer", actors as "1 Keanu Reeves".
            QString s = row[u"RoleType"_qs].ToString() + QLatin1Char(' ') + LookupText(u"Person"_qs, row[u"PersonID"_qs]);
            if (!row[u"RoleID"_qs].IsEmptyOrNull())
                s += QLatin1Char(' ') + LookupText(u"CrewRole"_qs, row[u"RoleID"_qs]);
            out << s;
        }
        return out;
    }

    QStringList Languages(int contentsId)
    {
        QStringList out;
        // Languages come back in insertion order, so the checks also prove the order of items in
        // the export's column.
        for (auto &row : Rows(QStringLiteral("SELECT LanguageID FROM DialogLanguageLink WHERE ContentsID = %1 "
                                             "ORDER BY DialogLanguageLinkID")
                                  .arg(contentsId),
                              {u"LanguageID"_qs}))
            out << LookupText(u"Language"_qs, row[u"LanguageID"_qs]);
        return out;
    }

    QString FCaption;
};

} // namespace

TEST_F(AntMovieCatalogImportTest, RealisticExportStoresEveryColumn)
{
    Run(Export);
    const TMessageBoxRequest box = Box();
    // The export names one picture that is not there.
    EXPECT_EQ(box.Text, SuccessWithMissingCovers(4, 1, QStringLiteral(VEK_TESTDATA_DIR "/antmoviecatalog/")));
    // The caption is the layout's progress label "Ant Movie Catalog (" with the count and a
    // closing parenthesis.
    EXPECT_EQ(box.Caption, u"Ant Movie Catalog (4)"_qs);
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONINFORMATION);
    // The notes of the first title hold a quoted line break: still 4 titles.
    for (const char *table : {"Video", "Contents", "Media", "VideoCustom", "ContentsCustom"})
        EXPECT_EQ(Count(QString::fromLatin1(table)), 4) << table;

    // 1: every column.
    auto video = Row(u"Video"_qs, 1, {u"ReferenceNo"_qs, u"FormatID"_qs, u"AcquiredFromID"_qs, u"Registered"_qs,
                                      u"Title"_qs, u"TitleSort"_qs, u"Length"_qs});
    // The Number column is padded to five digits: 7 gives "00007"; a six-digit number stays as it
    // is.
    EXPECT_EQ(video[u"ReferenceNo"_qs].ToString(), u"00007"_qs);
    EXPECT_EQ(LookupText(u"Format"_qs, video[u"FormatID"_qs]), u"DVD"_qs);
    EXPECT_EQ(LookupText(u"AcquiredFrom"_qs, video[u"AcquiredFromID"_qs]), u"Video Shop"_qs);
    // The registration date is stored as yyyymmdd text.
    EXPECT_EQ(video[u"Registered"_qs].ToString(), u"20040305"_qs);
    EXPECT_EQ(video[u"Title"_qs].ToString(), u"The Matrix"_qs);
    // A leading article moves to the end: "The Matrix" sorts as "Matrix, The".
    EXPECT_EQ(video[u"TitleSort"_qs].ToString(), u"Matrix, The"_qs);
    // Only the Contents row gets the running time; the Video length stays empty.
    EXPECT_TRUE(video[u"Length"_qs].IsEmptyOrNull());
    auto contents = Row(u"Contents"_qs, 1,
                        {u"VideoID"_qs, u"Index"_qs, u"Title"_qs, u"TitleSort"_qs, u"OriginalTitle"_qs,
                         u"PersonalRatingID"_qs, u"CountryID"_qs, u"PrimaryGenreID"_qs, u"ProductionYear"_qs,
                         u"Length"_qs, u"Synopsis_PlainText"_qs, u"Notes_PlainText"_qs});
    EXPECT_EQ(contents[u"VideoID"_qs].ToInt(), 1);
    EXPECT_EQ(contents[u"Index"_qs].ToInt(), 1);
    EXPECT_EQ(contents[u"Title"_qs].ToString(), u"The Matrix"_qs);
    EXPECT_EQ(contents[u"TitleSort"_qs].ToString(), u"Matrix, The"_qs);
    EXPECT_TRUE(contents[u"OriginalTitle"_qs].IsEmptyOrNull());
    EXPECT_EQ(LookupText(u"PersonalRating"_qs, contents[u"PersonalRatingID"_qs]), u"9"_qs);
    EXPECT_EQ(LookupText(u"Country"_qs, contents[u"CountryID"_qs]), u"USA"_qs);
    EXPECT_EQ(LookupText(u"Genre"_qs, contents[u"PrimaryGenreID"_qs]), u"Science Fiction"_qs);
    EXPECT_EQ(contents[u"ProductionYear"_qs].ToString(), u"1999"_qs);
    // Length is stored in seconds: 136 minutes × 60 = 8160.
    EXPECT_EQ(contents[u"Length"_qs].ToInt(), 136 * 60);
    const QString synopsis = u"A hacker learns the \"truth\" about his reality."_qs;
    EXPECT_EQ(contents[u"Synopsis_PlainText"_qs].ToString(), synopsis);
    // The Synopsis memo holds the ANSI bytes of the same text as the plain-text column.
    EXPECT_EQ(MemoBytes(u"Contents"_qs, 1, u"Synopsis"_qs), ToAnsi(synopsis));
    // The quoted line break survives as CR LF inside the field and does not split the record.
    EXPECT_EQ(contents[u"Notes_PlainText"_qs].ToString(), u"Bought second hand.\r\nDisc 2 is scratched."_qs);
    auto media = Row(u"Media"_qs, 1, {u"VideoID"_qs, u"Title"_qs, u"Length"_qs});
    EXPECT_EQ(media[u"Title"_qs].ToString(), u"The Matrix"_qs);
    EXPECT_TRUE(media[u"Length"_qs].IsEmptyOrNull());
    EXPECT_EQ(Count(u"GenreLink"_qs, u"ContentsID = 1"_qs), 1);

    // Directors, producer, then six actors: the fifth empty, the sixth not leading.
    EXPECT_EQ(Credits(1), (QStringList{u"3 Lana Wachowski Director"_qs, u"3 Lilly Wachowski Director"_qs,
                                       u"3 Joel Silver Producer"_qs, u"1 Keanu Reeves"_qs, u"1 Laurence Fishburne"_qs,
                                       u"1 Carrie-Anne Moss"_qs, u"1 Hugo Weaving"_qs, u"1 <none>"_qs,
                                       u"2 Gloria Foster"_qs}));
    // Director appears twice but CrewRole holds two rows, so role names are stored once and
    // reused.
    EXPECT_EQ(Count(u"CrewRole"_qs), 2);
    auto web = Rows(u"SELECT URL FROM WebLinks WHERE ContentsID = 1"_qs, {u"URL"_qs});
    ASSERT_EQ(web.size(), 1u);
    EXPECT_EQ(web[0][u"URL"_qs].ToString(), u"https://www.imdb.com/title/tt0133093/"_qs);
    EXPECT_EQ(Languages(1), (QStringList{u"English"_qs, u"Japanese"_qs}));

    // The cover next to the export file.
    auto images = Rows(u"SELECT * FROM VideoImage"_qs, {u"VideoID"_qs, u"Index"_qs, u"ImageType"_qs});
    // The second title names a picture that does not exist, so only one image row is written.
    ASSERT_EQ(images.size(), 1u);  // the second title's picture does not exist
    EXPECT_EQ(images[0][u"VideoID"_qs].ToInt(), 1);
    EXPECT_EQ(images[0][u"Index"_qs].ToInt(), 1);
    EXPECT_EQ(images[0][u"ImageType"_qs].ToInt(), 2);
    QFile cover(QStringLiteral(VEK_TESTDATA_DIR "/antmoviecatalog/covers/matrix.jpg"));
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    // The picture is stored byte for byte as read from disk; the thumbnail is only checked for
    // being non-empty.
    EXPECT_EQ(MemoBytes(u"VideoImage"_qs, 1, u"Image"_qs), cover.readAll());
    EXPECT_FALSE(MemoBytes(u"VideoImage"_qs, 1, u"ImageThumbnail"_qs).isEmpty());

    // 2: ANSI text, both titles, a one-digit day, an empty language item.
    video = Row(u"Video"_qs, 2, {u"ReferenceNo"_qs, u"Registered"_qs, u"Title"_qs});
    EXPECT_EQ(video[u"ReferenceNo"_qs].ToString(), u"00012"_qs);
    // A one-digit day is padded: the 7th gives "07" at the end.
    EXPECT_EQ(video[u"Registered"_qs].ToString(), u"20050907"_qs);
    // Text in the ANSI code page is decoded, so é arrives as U+00E9.
    EXPECT_EQ(video[u"Title"_qs].ToString(), u"Am\u00e9lie"_qs);
    contents = Row(u"Contents"_qs, 2, {u"OriginalTitle"_qs, u"Notes_PlainText"_qs});
    EXPECT_EQ(contents[u"OriginalTitle"_qs].ToString(), u"Le fabuleux destin d'Am\u00e9lie Poulain"_qs);
    EXPECT_TRUE(contents[u"Notes_PlainText"_qs].IsEmptyOrNull());
    EXPECT_EQ(Languages(2), (QStringList{u"French"_qs, u"<none>"_qs, u"English"_qs}));

    // 3: six-digit reference, unknown month (left unset), no genre.
    video = Row(u"Video"_qs, 3, {u"ReferenceNo"_qs, u"Registered"_qs, u"TitleSort"_qs});
    EXPECT_EQ(video[u"ReferenceNo"_qs].ToString(), u"123456"_qs);
    // A month that cannot be read leaves the date unset instead of storing part of it.
    EXPECT_TRUE(video[u"Registered"_qs].IsEmptyOrNull());
    EXPECT_EQ(video[u"TitleSort"_qs].ToString(), u"General, The"_qs);
    contents = Row(u"Contents"_qs, 3, {u"PrimaryGenreID"_qs, u"PersonalRatingID"_qs});
    // With no genre the primary genre stays null and no GenreLink row is made.
    EXPECT_TRUE(contents[u"PrimaryGenreID"_qs].IsEmptyOrNull());
    EXPECT_EQ(Count(u"GenreLink"_qs, u"ContentsID = 3"_qs), 0);

    // 4: a line of four columns; the rest is empty.
    video = Row(u"Video"_qs, 4, {u"ReferenceNo"_qs, u"FormatID"_qs, u"AcquiredFromID"_qs, u"Title"_qs});
    EXPECT_EQ(video[u"ReferenceNo"_qs].ToString(), u"00042"_qs);
    EXPECT_EQ(LookupText(u"Format"_qs, video[u"FormatID"_qs]), u"VHS"_qs);
    // The missing lookups of a short line are stored as -1, not null.
    EXPECT_EQ(video[u"AcquiredFromID"_qs].ToInt(), -1);
    EXPECT_EQ(video[u"Title"_qs].ToString(), QString());
    contents = Row(u"Contents"_qs, 4, {u"PersonalRatingID"_qs, u"CountryID"_qs, u"Length"_qs});
    EXPECT_EQ(contents[u"CountryID"_qs].ToInt(), -1);
    // Length is 0 here, while title 1's Video length was empty: the two tables treat a missing
    // length differently.
    EXPECT_EQ(contents[u"Length"_qs].ToInt(), 0);
    EXPECT_EQ(Count(u"CreditsLink"_qs, u"ContentsID = 4"_qs), 0);
}

// A line of the export's 32 columns whose first ones are given.
QString AmcLine(const QStringList &first)
{
    // Pads with empty columns up to ExportColumns and joins with commas without quoting, so
    // callers quote fields that hold commas themselves; AmcLine({"1"}) gives "1" followed by 31
    // commas.
    QStringList columns = first;
    while (columns.size() < AntMovieCatalog::ExportColumns)
        columns << QString();
    return columns.join(QLatin1Char(','));
}

TEST_F(AntMovieCatalogImportTest, HeaderAndEmptyLinesAreSkippedAndEncodingsAreRead)
{
    // UTF-16 little-endian with its mark: the export's header, empty lines,
    // two titles.
    const QString text = AmcLine({u"Number"_qs, u"Checked"_qs, u"MediaLabel"_qs, u"MediaType"_qs}) + u"\r\n\r\n"_qs
                         + AmcLine({u"3"_qs, {}, {}, u"DVD"_qs, {}, {}, {}, {}, {}, u"Am\u00e9lie"_qs}) + u"\r\n  \r\n"_qs
                         + AmcLine({u"4"_qs, {}, {}, {}, {}, {}, {}, {}, {}, u"Heat"_qs}) + u"\r\n"_qs;
    // The two-byte mark for UTF-16 little-endian; the text's code units follow, two bytes each.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    Run(WriteFile(u"export.csv"_qs, bytes));
    // The header, the empty line and the line of spaces are skipped: only two titles are counted.
    EXPECT_EQ(Box().Text, u"2 "_qs + Success);
    auto rows = Rows(u"SELECT Title, ReferenceNo FROM Video ORDER BY VideoID"_qs, {u"Title"_qs, u"ReferenceNo"_qs});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][u"Title"_qs].ToString(), u"Am\u00e9lie"_qs);
    // Number "3" is padded to "00003" like the others.
    EXPECT_EQ(rows[0][u"ReferenceNo"_qs].ToString(), u"00003"_qs);
    EXPECT_EQ(rows[1][u"Title"_qs].ToString(), u"Heat"_qs);

    // Without a header the first line is a title like the others.
    FDialogs.Clear();
    Run(WriteFile(u"plain.csv"_qs, AmcLine({u"5"_qs, {}, {}, {}, {}, {}, {}, {}, {}, u"Ran"_qs}).toUtf8()));
    EXPECT_EQ(Box().Text, u"1 record imported successfully.\r\rYou can now open the database in Marquelle."_qs);
    // The database keeps the earlier rows: 2 + 1 = 3 titles.
    EXPECT_EQ(Count(u"Video"_qs), 3);

    // Without a mark: UTF-8 when the whole file is, else the ANSI code page.
    const QString kieslowski = u"Krzysztof Kie\u015blowski"_qs;
    FDialogs.Clear();
    // Column 12 holds the director; the ś has to come through UTF-8 detection to match.
    Run(WriteFile(u"utf8.csv"_qs, AmcLine({u"6"_qs, {}, {}, {}, {}, {}, {}, {}, {}, u"Bleu"_qs, {}, kieslowski}).toUtf8()));
    EXPECT_EQ(Box().Text, u"1 record imported successfully.\r\rYou can now open the database in Marquelle."_qs);
    // This is the fourth title written in this test, so its Contents row is 4.
    EXPECT_EQ(Credits(4), QStringList{u"3 "_qs + kieslowski + u" Director"_qs});
    FDialogs.Clear();
    Run(WriteFile(u"ansi.csv"_qs, ToAnsi(AmcLine({u"7"_qs, {}, {}, {}, {}, {}, {}, {}, {}, u"Am\u00e9lie"_qs}))));
    // The fifth title in the database, read from a file in the ANSI code page.
    EXPECT_EQ(Row(u"Video"_qs, 5, {u"Title"_qs})[u"Title"_qs].ToString(), u"Am\u00e9lie"_qs);
}

// Names in any script reach the lookup tables and their indexes (in the
// run with a Jet 4 target, keys of Jet's General sort order), text copied
// from the web with its typographic apostrophe among them.
TEST_F(AntMovieCatalogImportTest, NamesInAnyScriptAreImported)
{
    const QString text =
        AmcLine({u"1"_qs, {}, {}, u"DVD"_qs, {}, {}, {}, {}, {}, u"Full Metal Jacket"_qs, {}, u"Stanley Kubrick"_qs, {},
                 u"\u00D6sterreich"_qs, u"\u0414\u0440\u0430\u043C\u0430"_qs, {}, {},
                 u"\"Vincent D\u2019Onofrio, Krystyna Janda, Anton\u00EDn Dvo\u0159\u00E1k\""_qs})
        + u"\r\n"_qs
        + AmcLine({u"2"_qs, {}, {}, u"DVD"_qs, {}, {}, {}, {}, u"\u3068\u306A\u308A\u306E\u30C8\u30C8\u30ED"_qs,
                   u"\u0386\u03BB\u03C6\u03B1"_qs, {}, u"\u5BAE\u5D0E\u99FF"_qs, {}, u"\u65E5\u672C"_qs, {}, {}, {},
                   u"\"\u0141ucja \u017Bak, \u0418\u0432\u0430\u043D\""_qs})
        + u"\r\n"_qs;
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    Run(WriteFile(u"export.csv"_qs, bytes));
    EXPECT_EQ(Box().Text, u"2 "_qs + Success);
    // The quoted actor column is split at ", ", and the typographic apostrophe reaches the Person
    // table unchanged.
    EXPECT_EQ(Credits(1), (QStringList{u"3 Stanley Kubrick Director"_qs, u"1 Vincent D\u2019Onofrio"_qs,
                                       u"1 Krystyna Janda"_qs, u"1 Anton\u00EDn Dvo\u0159\u00E1k"_qs}));
    EXPECT_EQ(Credits(2), (QStringList{u"3 \u5BAE\u5D0E\u99FF Director"_qs, u"1 \u0141ucja \u017Bak"_qs,
                                       u"1 \u0418\u0432\u0430\u043D"_qs}));
    auto contents = Row(u"Contents"_qs, 1, {u"CountryID"_qs, u"PrimaryGenreID"_qs});
    EXPECT_EQ(LookupText(u"Country"_qs, contents[u"CountryID"_qs]), u"\u00D6sterreich"_qs);
    EXPECT_EQ(LookupText(u"Genre"_qs, contents[u"PrimaryGenreID"_qs]), u"\u0414\u0440\u0430\u043C\u0430"_qs);
    contents = Row(u"Contents"_qs, 2, {u"Title"_qs, u"OriginalTitle"_qs, u"CountryID"_qs});
    EXPECT_EQ(contents[u"Title"_qs].ToString(), u"\u0386\u03BB\u03C6\u03B1"_qs);
    EXPECT_EQ(contents[u"OriginalTitle"_qs].ToString(), u"\u3068\u306A\u308A\u306E\u30C8\u30C8\u30ED"_qs);
    EXPECT_EQ(LookupText(u"Country"_qs, contents[u"CountryID"_qs]), u"\u65E5\u672C"_qs);
}

TEST(AntMovieCatalogShape, FirstLineDecidesAndHeaderIsNamed)
{
    using namespace AntMovieCatalog;
    // A line from AmcLine always has 32 columns, however few values are given.
    EXPECT_EQ(ColumnCount(AmcLine({u"1"_qs})), 32);
    EXPECT_TRUE(IsExportFirstLine(AmcLine({u"1"_qs})));
    // Both an XML line and a short header have too few columns to be an export's first line.
    EXPECT_FALSE(IsExportFirstLine(u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>"_qs));
    EXPECT_FALSE(IsExportFirstLine(u"Number,Checked,Label,Media"_qs));
    // A first column that is not a number marks a header, quoted or accented alike; a number or an
    // empty first column does not.
    EXPECT_TRUE(IsHeaderLine(AmcLine({u"Number"_qs})));
    EXPECT_TRUE(IsHeaderLine(AmcLine({u"\"Num\u00e9ro\""_qs})));
    EXPECT_FALSE(IsHeaderLine(AmcLine({u"42"_qs})));
    EXPECT_FALSE(IsHeaderLine(AmcLine({})));
    EXPECT_TRUE(IsEmptyLine(u" \t "_qs));
    // A lone comma is two empty columns, not an empty line.
    EXPECT_FALSE(IsEmptyLine(u","_qs));
}

TEST_F(AntMovieCatalogImportTest, OtherFilesAreRefusedAndEmptyExportsSaySo)
{
    // Another program's XML export, a CSV of another shape: refused before
    // anything is written.
    const QString xml = WriteFile(u"collection.xml"_qs,
                                  "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Collection>\r\n"
                                  "<DVD><ID>1</ID><Title>A</Title></DVD>\r\n</Collection>\r\n");
    const QString narrow = WriteFile(u"narrow.csv"_qs, "1,2,3\r\n4,5,6\r\n");
    const auto before = CountRows();
    for (const auto &[path, columns] : {std::pair{xml, u"1 column"_qs}, std::pair{narrow, u"3 columns"_qs}}) {
        FDialogs.Clear();
        Run(path);
        // The message gives the column count of the first line, with "1 column" in the singular
        // for the XML file.
        EXPECT_EQ(Box().Text, u"An error occurred\r\r\""_qs + path
                                  + u"\" is not an Ant Movie Catalog export: its first line has %1, an "
                                    "export's line has at least 32."_qs.arg(columns));
        EXPECT_EQ(Box().Flags, MB_OK | MB_ICONERROR);
        // Refused files leave every table's row count unchanged.
        EXPECT_EQ(CountRows(), before);
    }
    // An empty file, or a header alone: no titles, and the box says so.
    for (const QByteArray &bytes : {QByteArray(), (AmcLine({u"Number"_qs}) + u"\r\n\r\n"_qs).toUtf8()}) {
        FDialogs.Clear();
        const QString path = WriteFile(u"empty.csv"_qs, bytes);
        Run(path);
        // An empty result is reported as information, not as an error.
        EXPECT_EQ(Box().Text, u"\""_qs + path + u"\" holds no titles: nothing was imported."_qs);
        EXPECT_EQ(Box().Flags, MB_OK | MB_ICONINFORMATION);
        EXPECT_EQ(CountRows(), before);
    }
}

// A picture column naming a device (or a FIFO) beside the export is skipped
// as a missing picture: the import neither blocks nor reads without end; so
// is one whose name leads out of the export's folder through a link.
TEST_F(AntMovieCatalogImportTest, PicturesThatAreNoRegularFilesAreSkipped)
{
    // A FIFO beside the export: opening it for reading would block with no writer, so the import
    // must skip it.
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(Path(u"fifo.jpg"_qs)).constData(), 0600));
    // Column 32 is the picture.
    auto line = [](const QString &number, const QString &title, const QString &picture) {
        // 32 empty columns; index 31 is column 32, the picture.
        QStringList columns(AntMovieCatalog::ExportColumns);
        columns[0] = number;
        columns[9] = title;
        columns[31] = picture;
        return columns.join(QLatin1Char(',')) + u"\r\n"_qs;
    };
    // A picture of the user's outside the export's folder, reached through
    // a link beside the export: never read.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    {
        QImage picture(20, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(outside.filePath(u"private.jpg"_qs), "JPEG"));
    }
    // A symbolic link beside the export that leads to a file in another folder.
    ASSERT_TRUE(QFile::link(outside.filePath(u"private.jpg"_qs), Path(u"link.jpg"_qs)));
    // The first picture climbs out with 40 "..\" segments toward a device, written with
    // backslashes as in the export.
    const QString csv = WriteFile(u"export.csv"_qs, (line(u"1"_qs, u"Zero"_qs, u"..\\"_qs.repeated(40) + u"dev\\zero"_qs)
                                                     + line(u"2"_qs, u"Fifo"_qs, u"fifo.jpg"_qs)
                                                     + line(u"3"_qs, u"Link"_qs, u"link.jpg"_qs))
                                                        .toUtf8());
    Run(csv);
    // All three pictures are counted as missing, yet all three titles are still imported.
    EXPECT_EQ(Box().Text, SuccessWithMissingCovers(3, 3, FDir.path() + QLatin1Char('/')));
    EXPECT_EQ(Count(u"Video"_qs), 3);
    EXPECT_EQ(Count(u"VideoImage"_qs), 0);
}

TEST_F(AntMovieCatalogImportTest, EmptyPathShowsThePromptAndStartsNothing)
{
    const auto before = CountRows();
    TfrmAntMovieCatalog dlg;
    dlg.SetTargetDatabase(FDb.get());
    // A path of only spaces and a tab counts as empty.
    dlg.txtData->setText(u"  \t "_qs);
    dlg.btnStartClick();
    const TMessageBoxRequest box = Box();
    EXPECT_EQ(box.Text, u"Please specify the text file to import from!"_qs);
    EXPECT_EQ(box.Caption, u"Ant Movie Catalog"_qs);
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONINFORMATION);
    // Nothing was started: no records counted and no rows written.
    EXPECT_EQ(dlg.RecordCount(), 0);
    EXPECT_EQ(CountRows(), before);
}

TEST_F(AntMovieCatalogImportTest, BadFilesRollBackWithTheErrorAndChangeNothing)
{
    QFile garbage(Path(u"garbage.csv"_qs));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The literal is split so the hex escape \x7f does not swallow the following E, which is a hex
    // digit; the explicit length of 20 keeps the embedded zero bytes that would end a C string.
    garbage.write(QByteArray("7,,,DVD\r\n\x7f" "ELF\x02\x01\x01\x00\x00\x00\xff\xfe,\"", 20));
    garbage.close();
    const struct {
        const char *name;
        QString path;
        QString error;  // the start of the text after "An error occurred" CR CR
    } cases[] = {
        {"missing", Path(u"none.csv"_qs), u"Cannot open file"_qs},
        {"folder", FDir.path(), u"Cannot open file"_qs},
        {"binary", garbage.fileName(), u"\""_qs + garbage.fileName() + u"\" is not a text file."_qs},
    };
    const auto before = CountRows();
    for (const auto &c : cases) {
        FDialogs.Clear();
        TfrmAntMovieCatalog dlg;
        dlg.SetTargetDatabase(FDb.get());
        // Shown so that the dialog can be checked to still be open after the error.
        dlg.show();
        dlg.txtData->setText(c.path);
        dlg.btnStartClick();
        ASSERT_EQ(FDialogs.Calls().size(), 1u) << c.name;
        const TMessageBoxRequest box = FDialogs.Calls().back().Box;
        // Only the start is compared, since the text may go on with further detail.
        EXPECT_TRUE(box.Text.startsWith(u"An error occurred\r\r"_qs + c.error)) << c.name << ": " << box.Text.toStdString();
        EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR) << c.name;
        EXPECT_TRUE(dlg.isVisible()) << c.name << ": the dialog stays open";
        // The path stays in the field so the user can correct it and start again.
        EXPECT_EQ(dlg.txtData->text(), c.path);
        EXPECT_EQ(CountRows(), before) << c.name;
    }
}

TEST_F(AntMovieCatalogImportTest, DialogTextsCancelAndRegistration)
{
    TfrmAntMovieCatalog dlg;
    EXPECT_EQ(dlg.windowTitle(), u"Ant Movie Catalog"_qs);
    EXPECT_EQ(dlg.objectName(), u"frmAntMovieCatalog"_qs);
    ASSERT_EQ(dlg.StepLabels.size(), 3u);
    EXPECT_EQ(dlg.StepLabels[0]->text(),
              u"1. Export the data to a csv file (click Help button for more information)."_qs);
    EXPECT_EQ(dlg.StepLabels[1]->text(), u"2. Click the ... button and select this csv file."_qs);
    EXPECT_EQ(dlg.StepLabels[2]->text(), u"3. Click the Start button."_qs);
    EXPECT_EQ(dlg.PathLabel(u"txtData"_qs)->text(), u"&Text file to import from"_qs);
    EXPECT_EQ(dlg.dlgOpen.DefaultExt, u"csv"_qs);
    EXPECT_EQ(dlg.dlgOpen.Filter, u"CSV files|*.csv"_qs);
    EXPECT_EQ(dlg.dlgOpen.Title, u"Select File to Import From"_qs);
    EXPECT_EQ(dlg.Layout().HelpData, 2200);
    // The label that the caption of the result box begins with.
    EXPECT_EQ(dlg.Layout().ProgressLabel, u"Ant Movie Catalog ("_qs);

    // Cancel closes this dialog like the others.
    dlg.show();
    ASSERT_TRUE(dlg.isVisible());
    dlg.btnCancel->click();
    // Cancel hides the dialog.
    EXPECT_FALSE(dlg.isVisible());

    // Registers the CSV importers in the program's table so the entry can be found by its number.
    RegisterCsvImporters(TImporterTable::Program());
    const TImporterEntry *amc = TImporterTable::Program().Find(7);
    ASSERT_NE(amc, nullptr);
    EXPECT_EQ(amc->ListText, u"Ant Movie Catalog"_qs);
    // A launcher is set, so choosing the entry from the list can open the dialog.
    EXPECT_TRUE(bool(amc->Launcher));
}
