// The importer dialog frame, driven through a small importer that reads an
// in-memory list of titles.
#include "importers/ImporterTestSupport.h"

#include "core/TargetSchema.h"
#include "core/VekCommonFiles.h"
#include "importers/ImporterFrame.h"
#include "importers/ImporterHeadless.h"
#include "importers/PictureWork.h"
#include "importers/shared/ImportRoutines.h"
#include "importers/shared/ImportTarget.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/vcl/HelpWindow.h"
#include "platform/vcl/MessageBoxFlags.h"
#include "platform/vcl/OpenDialog.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/vcl/QtDialogService.h"
#include "platform/win/Registry.h"
#include "support/TestJpeg.h"

#include <QTimer>
#include <QApplication>
#include <QBuffer>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace {

// One title of the in-memory source. ImportRecord skips the genre link, the catalog number and the
// cover when their field is empty. An empty Format still goes through SetLookup, and the frame
// test expects it to store -1 in FormatID.
struct TTestTitle {
    QString Title;
    QString Format;
    QString Genre;
    QString Synopsis;
    QString Cover;
    // When set, ImportRecord throws after the title's rows and genre link are filled but before
    // UpdateTitleRows. The rollback must therefore undo pending rows and any lookup row added by
    // earlier records of the same run.
    bool Fail = false;
    QString CatalogNo;  // written as it is into Video.CatalogNo (25 wide)
};

// Reads its titles from a list; writes the five rows, a lookup, a memo, a
// genre link and a cover per title.
class TListImporter : public TImporterDialog
{
public:
    // Always uses layout 1, so every caption and report the frame tests compare starts with that
    // layout's caption. The titles are moved into the public Titles vector, which the tests may
    // still change before Start.
    explicit TListImporter(std::vector<TTestTitle> titles, QWidget *parent = nullptr)
        : TImporterDialog(ImporterLayout(1), parent), Titles(std::move(titles))
    {
    }

    std::vector<TTestTitle> Titles;
    // Count the calls to OpenSource and FreeSource. The tests use them to prove FreeSource runs
    // exactly once per Start, including when OpenSource or a record throws.
    int Opened = 0;
    int Freed = 0;
    // Both make their method throw after its counter has been incremented, so Opened and Freed
    // still record the attempt.
    bool FailOpen = false;
    bool FailFree = false;
    // Names every cover for the picture work before the first record.
    bool PrepareCovers = false;
    // Runs inside the record of that number (1-based), before its rows.
    std::function<void(int)> DuringRecord;
    // Runs when the source is freed.
    std::function<void()> OnFreeSource;

protected:
    // Every table ImportRecord puts a row into: the per-title rows, VideoImage for covers and
    // GenreLink for genres.
    QStringList TargetTables() const override
    {
        return {QStringLiteral("Video"), QStringLiteral("Contents"), QStringLiteral("VideoImage"),
                QStringLiteral("Media"), QStringLiteral("VideoCustom"), QStringLiteral("ContentsCustom"),
                QStringLiteral("GenreLink")};
    }
    // FPos is reset here rather than only at construction. A second Start on the same dialog, as
    // SourceIsFreedOnceOnEveryPath does, then reads the list from its first title again.
    void OpenSource() override
    {
        // Counted before the possible throw, so a failing open still shows one call.
        ++Opened;
        FPos = -1;
        if (FailOpen)
            throw Exception(QStringLiteral("The list cannot be read."));
        // Queues each non-empty cover under its 1-based record number, i + 1. This is the same
        // number DuringRecord receives, so the picture work can read and thumbnail covers ahead on
        // a worker. Titles without a cover get no queued work.
        if (PrepareCovers)
            for (size_t i = 0; i < Titles.size(); ++i)
                if (!Titles[i].Cover.isEmpty())
                    Rows().PrepareCoverPicture(int(i + 1), Titles[i].Cover, CoverTypeFromExtension(Titles[i].Cover));
    }
    // FPos starts at -1 and is pre-incremented. With n titles this returns true n times, for FPos
    // 0 to n-1, then false. An empty list returns false at once, which leads to the report that
    // the file holds no titles.
    bool NextRecord() override { return ++FPos < int(Titles.size()); }
    // Order per record: hook, new rows, fields, lookup, memo, genre link, optional failure, row
    // update, then cover. The failure sits between filling and updating on purpose.
    void ImportRecord() override
    {
        const TTestTitle &t = Titles[FPos];
        // The hook gets the 1-based record number and runs before any row of the record exists.
        // Input injected there reaches the frame while Start is still running.
        if (DuringRecord)
            DuringRecord(FPos + 1);
        // Opens new rows for this title. The Rs calls below then set fields on those rows of
        // Video, Contents and Media.
        Rows().CreateTitleRows();
        DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
        DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
        video.SetCollect(QStringLiteral("Title"), t.Title);
        contents.SetCollect(QStringLiteral("Title"), t.Title);
        Rows().Rs(QStringLiteral("Media")).SetCollect(QStringLiteral("Title"), t.Title);
        // Stores in FormatID the key of the Format row named by t.Format. The titles test expects
        // 1 for every "DVD" title, because they share one Format row, and -1 for an empty format.
        Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), t.Format);
        // Only set when given. The database refusal test passes 300 characters here, so SetCollect
        // fails inside record 3 and the report names the table and field.
        if (!t.CatalogNo.isEmpty())
            video.SetCollect(QStringLiteral("CatalogNo"), t.CatalogNo);
        // Fills the memo and its plain-text twin. The titles test shows that "Plot" fills both
        // fields, while an empty synopsis leaves both null.
        TImportRows::SetMemo(contents, QStringLiteral("Synopsis"), t.Synopsis);
        // Adds a GenreLink row keyed by the title's ContentsID, with GenreID taken from the Genre
        // lookup named t.Genre. Titles with the same genre share one Genre row.
        if (!t.Genre.isEmpty())
            Rows().AddLinkRow(QStringLiteral("GenreLink"), QStringLiteral("ContentsID"), QStringLiteral("GenreID"),
                       QStringLiteral("Genre"), t.Genre);
        // Thrown after the record's rows and link are set but before they are written. The message
        // carries the 1-based record number, for example "Record 5 is damaged." for titles[4].
        if (t.Fail)
            throw Exception(QStringLiteral("Record %1 is damaged.").arg(FPos + 1));
        // Writes the title's rows. The cover comes after this, and the covers test expects its
        // VideoImage row to carry the written Video row's VideoID with Index 1.
        Rows().UpdateTitleRows();
        if (!t.Cover.isEmpty())
            Rows().AddCoverPicture(t.Cover, 1, CoverTypeFromExtension(t.Cover));
    }
    // The counter and hook run before the possible throw. The busy test uses OnFreeSource to read
    // the caption at this moment, and on success finds it ends in "Saving the database...".
    void FreeSource() override
    {
        ++Freed;
        if (OnFreeSource)
            OnFreeSource();
        if (FailFree)
            throw Exception(QStringLiteral("The list cannot be closed."));
    }

private:
    // Index into Titles of the current record; -1 before the first NextRecord.
    int FPos = -1;
};

// Title i gets the name "Title i". Its format is "DVD" for odd i and empty for even i, its genre
// is "Drama" unless i is a multiple of 3, and only title 1 has a synopsis. None has a cover. For
// 12 titles this gives 12 - 4 = 8 genre links and 6 DVD titles.
std::vector<TTestTitle> NumberedTitles(int n)
{
    std::vector<TTestTitle> titles;
    for (int i = 1; i <= n; ++i)
        titles.push_back({QStringLiteral("Title %1").arg(i), i % 2 ? QStringLiteral("DVD") : QString(),
                          i % 3 ? QStringLiteral("Drama") : QString(), i == 1 ? QStringLiteral("Plot") : QString(),
                          QString(), false, QString()});
    return titles;
}

// Encodes a solid-colour image of the given size as JPEG into memory through a QBuffer. No file is
// involved.
QByteArray JpegBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The success report is the record count followed by this tail. "\r\r" separates the report's
// paragraphs, as it does in the error reports.
const QString SuccessTail = QStringLiteral(" records imported successfully.\r\rYou can now open the database in Marquelle.");

// Adds to TargetDbTest two readers for tables that should hold exactly one row after a
// single-title import.
class ImporterFrameTest : public TargetDbTest
{
protected:
    // Field of the only row of a table.
    Variant Field(const QString &table, const QString &field)
    {
        // Opens the whole table and reads the field of its first row. A count other than one is
        // reported with the table's name, but the read still goes on.
        auto rs = FDb->OpenRecordset(table, Variant(int32_t(1)));
        EXPECT_EQ(1, rs->RecordCount()) << table.toStdString();
        return rs->GetCollect(field);
    }
    // Copies the first row's binary field into a byte array through BinaryFldToStream. There is no
    // row count check; the tests treat an empty result as nothing stored.
    QByteArray Blob(const QString &table, const QString &field)
    {
        auto rs = FDb->OpenRecordset(table, Variant(int32_t(1)));
        QByteArray bytes;
        ImportRoutines::BinaryFldToStream(bytes, *rs, field);
        return bytes;
    }
};

// Writes Video, Contents and GenreLink rows and Genre lookups.
class TMissingTablesImporter : public TImporterDialog
{
public:
    // Never runs an import. It exists only to give ImporterLauncher a list of tables to look for
    // in the target.
    explicit TMissingTablesImporter(QWidget *parent = nullptr) : TImporterDialog(ImporterLayout(1), parent) {}

protected:
    QStringList TargetTables() const override
    {
        return {QStringLiteral("Video"), QStringLiteral("Contents"), QStringLiteral("GenreLink")};
    }
    // Genre is listed twice in different case, yet the refusal text names it once. The target's
    // lowercase genrelink also satisfies GenreLink, so the test shows table names are compared
    // without regard to case.
    QStringList LookupTables() const override { return {QStringLiteral("Genre"), QStringLiteral("genre")}; }
};

} // namespace

// ---------------------------------------------------------------- Start

TEST_F(ImporterFrameTest, EmptySourceSaysItHoldsNoTitlesAndStaysOpen)
{
    // An empty list: NextRecord fails at once, so no record is imported, but the source is still
    // opened and freed.
    TListImporter dlg({});
    dlg.show();
    // The spaces around the name do not reach the report, which quotes "empty.xml" trimmed.
    dlg.PathEdits.front()->setText(QStringLiteral(" empty.xml "));
    // Returns the message boxes the run showed and whether it succeeded. Report() is the box the
    // tests inspect.
    const THeadlessRun run = RunImportHeadless(dlg, *FDb);
    ASSERT_EQ(1u, run.Boxes.size());
    EXPECT_EQ(QStringLiteral("\"empty.xml\" holds no titles: nothing was imported."), run.Report().Text);
    EXPECT_EQ(QStringLiteral("Movie Collector v7"), run.Report().Caption);
    EXPECT_EQ(64, run.Report().Flags);
    EXPECT_FALSE(run.Succeeded);
    EXPECT_EQ(1, dlg.Opened);
    EXPECT_EQ(1, dlg.Freed);
    EXPECT_TRUE(dlg.isVisible()) << "the user can name another file";
    EXPECT_EQ(crDefault, Screen().Cursor());
    // Reopening shows that nothing reached the file, not just that nothing is visible through the
    // open connection.
    ReopenDb();
    for (const auto &[table, n] : CountRows())
        EXPECT_EQ(0, n) << table.toStdString();
}

TEST_F(ImporterFrameTest, TitlesAreCommittedWithTheirFiveRowsLookupsLinksAndMemos)
{
    // Twelve titles exercise every NumberedTitles branch: odd and even formats, titles with and
    // without genre, and one synopsis.
    TListImporter dlg(NumberedTitles(12));
    const THeadlessRun run = RunImportHeadless(dlg, *FDb);
    EXPECT_EQ(QStringLiteral("12") + SuccessTail, run.Report().Text);
    EXPECT_EQ(QStringLiteral("Movie Collector v7 (12)"), run.Report().Caption);
    // The window caption keeps the final "(12)" after the run, the same text as the report's
    // caption.
    EXPECT_EQ(QStringLiteral("Movie Collector v7 (12)"), dlg.windowTitle()) << "the caption keeps the last count";

    ReopenDb();
    auto counts = CountRows();
    // Each of the five per-title tables gets exactly one row per title.
    for (const char *t : {"Video", "Contents", "Media", "VideoCustom", "ContentsCustom"})
        EXPECT_EQ(12, counts[QString::fromLatin1(t)]) << t;
    // Titles 3, 6, 9 and 12 have no genre, so 12 - 4 = 8 links.
    EXPECT_EQ(8, counts[QStringLiteral("GenreLink")]);
    EXPECT_EQ(1, counts[QStringLiteral("Genre")]) << "one Drama row shared by every title";
    EXPECT_EQ(1, counts[QStringLiteral("Format")]);

    // Every child row carries its owner's key; Contents has Index 1.
    auto video = FDb->OpenRecordset(QStringLiteral("Video"), Variant(int32_t(1)));
    auto contents = FDb->OpenRecordset(QStringLiteral("Contents"), Variant(int32_t(1)));
    auto media = FDb->OpenRecordset(QStringLiteral("Media"), Variant(int32_t(1)));
    auto vcustom = FDb->OpenRecordset(QStringLiteral("VideoCustom"), Variant(int32_t(1)));
    auto ccustom = FDb->OpenRecordset(QStringLiteral("ContentsCustom"), Variant(int32_t(1)));
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        const Variant vid = video->GetCollect(QStringLiteral("VideoID"));
        EXPECT_EQ(QStringLiteral("Title %1").arg(i), video->GetCollect(QStringLiteral("Title")).ToString());
        // Odd titles name DVD, the first and only Format row, with key 1; even titles have an
        // empty format and get -1.
        EXPECT_EQ(i % 2 ? 1 : -1, video->GetCollect(QStringLiteral("FormatID")).ToInt()) << "empty lookup stores -1";
        EXPECT_EQ(vid.ToInt(), contents->GetCollect(QStringLiteral("VideoID")).ToInt());
        EXPECT_EQ(1, contents->GetCollect(QStringLiteral("Index")).ToInt());
        EXPECT_EQ(QStringLiteral("Title %1").arg(i), contents->GetCollect(QStringLiteral("Title")).ToString());
        EXPECT_EQ(vid.ToInt(), media->GetCollect(QStringLiteral("VideoID")).ToInt());
        EXPECT_EQ(vid.ToInt(), vcustom->GetCollect(QStringLiteral("VideoID")).ToInt());
        // ContentsCustom hangs off Contents, not Video, so it is compared with the ContentsID of
        // the same pass.
        EXPECT_EQ(contents->GetCollect(QStringLiteral("ContentsID")).ToInt(),
                  ccustom->GetCollect(QStringLiteral("ContentsID")).ToInt());
        const Variant plain = contents->GetCollect(QStringLiteral("Synopsis_PlainText"));
        QByteArray memo;
        ImportRoutines::BinaryFldToStream(memo, *contents, QStringLiteral("Synopsis"));
        if (i == 1) {
            EXPECT_EQ(QStringLiteral("Plot"), plain.ToString());
            EXPECT_EQ(QByteArray("Plot"), memo);
        } else {
            EXPECT_TRUE(plain.IsNull()) << "an empty memo leaves both fields alone";
            EXPECT_TRUE(memo.isEmpty());
        }
        for (auto *rs : {video.get(), contents.get(), media.get(), vcustom.get(), ccustom.get()})
            rs->MoveNext();
    }
}

TEST_F(ImporterFrameTest, ErrorInRecordFiveRollsEverythingBackAndKeepsTheDialogOpen)
{
    {
        TListImporter first(NumberedTitles(2));
        ASSERT_TRUE(RunImportHeadless(first, *FDb).Succeeded);
    }
    const auto before = CountRows();

    std::vector<TTestTitle> titles = NumberedTitles(6);
    // titles[3] is record 4. Its new Western Genre row is added before record 5 fails, so the
    // rollback must remove a lookup row as well as title rows.
    titles[3].Genre = QStringLiteral("Western");  // a new lookup row, added before the failure
    // titles[4] is record 5, the one that throws.
    titles[4].Fail = true;
    TListImporter dlg(titles);
    dlg.show();
    const THeadlessRun run = RunImportHeadless(dlg, *FDb);

    ASSERT_EQ(1u, run.Boxes.size());
    // Three paragraphs: the wrapper's words, the exception's message, and the record where it
    // happened.
    EXPECT_EQ(QStringLiteral("An error occurred\r\rRecord 5 is damaged.\r\rRecord 5."), run.Report().Text);
    // The caption shows the count that had been reached when the failure came.
    EXPECT_EQ(QStringLiteral("Movie Collector v7 (5)"), run.Report().Caption);
    EXPECT_EQ(16, run.Report().Flags);
    EXPECT_FALSE(run.Succeeded);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(1, dlg.Freed);
    EXPECT_FALSE(dlg.Busy());
    EXPECT_EQ(crDefault, Screen().Cursor());
    // Compared both on the open connection and after reopening, so the undo holds in the file too.
    EXPECT_EQ(before, CountRows());
    ReopenDb();
    EXPECT_EQ(before, CountRows());
}

TEST_F(ImporterFrameTest, DatabaseRefusalRollsBackWithTheEnginesMessage)
{
    std::vector<TTestTitle> titles = NumberedTitles(3);
    // The field is 25 wide, so 300 characters make the engine refuse the value inside record 3.
    titles[2].CatalogNo = QString(300, QLatin1Char('x'));  // wider than Video.CatalogNo
    TListImporter dlg(titles);
    const THeadlessRun run = RunImportHeadless(dlg, *FDb);
    // The wrapper's words, the engine's own, and where: record, table, field.
    const QStringList parts = run.Report().Text.split(QStringLiteral("\r\r"));
    ASSERT_EQ(parts.size(), 4) << run.Report().Text.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("An error occurred"));
    EXPECT_EQ(parts[1], QStringLiteral("DAORecordset.SetCollect failed"));
    // Only the engine's error number is pinned down; the rest of its wording is left free.
    EXPECT_TRUE(parts[2].startsWith(QStringLiteral("Error 3163: "))) << parts[2].toStdString();
    EXPECT_EQ(parts[3], QStringLiteral("Record 3, table Video, field CatalogNo."));
    EXPECT_EQ(QStringLiteral("Movie Collector v7 (3)"), run.Report().Caption);
    // Records 1 and 2 were fine, yet no row of them survives, because the whole run is rolled
    // back.
    for (const auto &[table, n] : CountRows())
        EXPECT_EQ(0, n) << table.toStdString();
}

// The source is freed on every path: after a failing open, after a failing
// record, and once only.
TEST_F(ImporterFrameTest, SourceIsFreedOnceOnEveryPath)
{
    // OpenSource throws before any record, so the caption has no count and FreeSource still runs
    // once.
    TListImporter failOpen(NumberedTitles(2));
    failOpen.FailOpen = true;
    THeadlessRun run = RunImportHeadless(failOpen, *FDb);
    EXPECT_EQ(QStringLiteral("An error occurred\r\rThe list cannot be read."), run.Report().Text);
    EXPECT_EQ(QStringLiteral("Movie Collector v7"), run.Report().Caption);
    EXPECT_EQ(1, failOpen.Freed);

    // A source that fails to close fails the run: nothing is committed.
    TListImporter failFree(NumberedTitles(2));
    failFree.FailFree = true;
    run = RunImportHeadless(failFree, *FDb);
    EXPECT_EQ(QStringLiteral("An error occurred\r\rThe list cannot be closed."), run.Report().Text);
    EXPECT_EQ(1, failFree.Freed);
    EXPECT_EQ(0, CountRows(QStringLiteral("Video")));

    // Start again on the same dialog after mending the cause.
    failFree.FailFree = false;
    run = RunImportHeadless(failFree, *FDb);
    EXPECT_TRUE(run.Succeeded);
    EXPECT_EQ(2, failFree.Freed);
    EXPECT_EQ(2, CountRows(QStringLiteral("Video")));
}

// Something that is not an exception of ours still undoes the run before it
// travels on to the application's handler.
TEST_F(ImporterFrameTest, ForeignExceptionRollsBackBeforeItLeaves)
{
    // This test calls btnStartClick itself instead of RunImportHeadless, so the foreign exception
    // can reach the test. SetTargetDatabase has to be called first for that reason.
    TListImporter dlg(NumberedTitles(3));
    dlg.SetTargetDatabase(FDb.get());
    // Throws an int, not an Exception, inside record 2. The frame must undo the run, free the
    // source and restore the cursor without showing any box.
    dlg.DuringRecord = [](int n) {
        if (n == 2)
            throw 42;
    };
    EXPECT_THROW(dlg.btnStartClick(), int);
    EXPECT_EQ(1, dlg.Freed);
    EXPECT_FALSE(dlg.Busy());
    EXPECT_EQ(crDefault, Screen().Cursor());
    // No message box was requested: the foreign exception is left to the application's handler.
    EXPECT_TRUE(FDialogs.Calls().empty());
    ReopenDb();
    EXPECT_EQ(0, CountRows(QStringLiteral("Video")));
}

// The success report comes after the commit: a failure while it is shown
// reaches the caller but cannot undo the import.
TEST_F(ImporterFrameTest, FailureWhileReportingSuccessKeepsTheImport)
{
    TListImporter dlg(NumberedTitles(3));
    dlg.SetTargetDatabase(FDb.get());
    // Throws only for the information box, the success report, which is shown after the commit.
    // Other dialog calls pass untouched.
    FDialogs.OnCall = [](const TDialogCall &call) {
        if (call.Kind == TDialogCall::MessageBox && call.Box.Flags == (MB_OK | MB_ICONINFORMATION))
            throw Exception(QStringLiteral("no screen"));
    };
    EXPECT_THROW(dlg.btnStartClick(), Exception);
    FDialogs.OnCall = nullptr;
    // Committed() still reports true, and three Video rows survive a reopen.
    EXPECT_TRUE(dlg.Committed());
    ReopenDb();
    EXPECT_EQ(3, CountRows(QStringLiteral("Video")));
}

// While Start runs, clicks, keys and close requests are dropped (not queued
// for later), the hourglass shows, and the caption still changes.
TEST_F(ImporterFrameTest, UserInputIsIgnoredWhileStartRuns)
{
    // A second window with its own button checks that input to other windows is dropped while
    // Start runs, not just input to the dialog.
    QWidget owner;
    auto *ownerButton = new QPushButton(QStringLiteral("Import"), &owner);
    int ownerClicks = 0;
    QObject::connect(ownerButton, &QPushButton::clicked, [&] { ++ownerClicks; });
    owner.show();
    TListImporter dlg(NumberedTitles(4), &owner);
    dlg.show();
    QStringList captions;
    int cursor = crDefault;
    // Each record logs the caption and the cursor. At record 2 it clicks Cancel and Start, presses
    // Escape, clicks the owner's button and asks both windows to close. It then flushes events, so
    // anything merely queued would act now.
    dlg.DuringRecord = [&](int n) {
        captions << dlg.windowTitle();
        cursor = Screen().Cursor();
        if (n == 2) {
            QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
            QTest::mouseClick(dlg.btnStart, Qt::LeftButton);
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QTest::mouseClick(ownerButton, Qt::LeftButton);
            dlg.close();
            owner.close();
            QCoreApplication::processEvents();
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(owner.isVisible());
        }
    };
    const THeadlessRun run = RunImportHeadless(dlg, *FDb);
    EXPECT_EQ(crHourGlass, cursor);
    EXPECT_EQ((QStringList{QStringLiteral("Movie Collector v7 (1)"), QStringLiteral("Movie Collector v7 (2)"),
                           QStringLiteral("Movie Collector v7 (3)"), QStringLiteral("Movie Collector v7 (4)")}),
              captions);
    // A single report shows that the second click on Start did not begin another run.
    ASSERT_EQ(1u, run.Boxes.size()) << "one Start, one report";
    EXPECT_TRUE(run.Succeeded);
    EXPECT_EQ(4, CountRows(QStringLiteral("Video")));
    // The owner's click was dropped, not delivered later.
    EXPECT_EQ(0, ownerClicks);
    // Input is accepted again afterwards.
    QTest::mouseClick(ownerButton, Qt::LeftButton);
    EXPECT_EQ(1, ownerClicks);
    TListImporter after({});
    after.show();
    QTest::mouseClick(after.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(after.isVisible());
}

// While Start runs the dialog looks busy: its buttons and edits disabled,
// the busy cursor on, the caption counting on through the final write; after
// a success or a failure all is as before, the focus where it was.
TEST_F(ImporterFrameTest, StartShowsItIsBusyUntilTheDatabaseIsWrittenAndThenUndoesIt)
{
    // Run twice: once succeeding and once failing at the last record, to show that both paths
    // restore the same state.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing run" : "successful run");
        std::vector<TTestTitle> titles = NumberedTitles(3);
        // Only the third and last record can fail, so record 2's hook always runs while the dialog
        // is busy.
        titles[2].Fail = fail;
        TListImporter dlg(titles);
        dlg.show();
        dlg.btnStart->setFocus();
        QStringList enabledWhileBusy;
        Qt::CursorShape shape = Qt::ArrowCursor;
        // At record 2 it collects every enabled button or line edit, and the test expects none,
        // along with the override cursor's shape.
        dlg.DuringRecord = [&](int n) {
            if (n != 2)
                return;
            for (QWidget *w : dlg.findChildren<QWidget *>())
                if (w->isEnabled() && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)))
                    enabledWhileBusy << w->objectName();
            if (const QCursor *c = QGuiApplication::overrideCursor())
                shape = c->shape();
        };
        QString captionAtFinalWrite;
        dlg.OnFreeSource = [&] { captionAtFinalWrite = dlg.windowTitle(); };
        const THeadlessRun run = RunImportHeadless(dlg, *FDb);

        EXPECT_EQ(QStringList(), enabledWhileBusy);
        EXPECT_EQ(Qt::WaitCursor, shape);
        EXPECT_EQ(nullptr, QGuiApplication::overrideCursor()) << "the cursor is restored";
        // On a failing run both sides are empty, so only the successful run checks that the
        // caption at FreeSource ends in the saving note.
        EXPECT_EQ(fail ? QString() : QStringLiteral("Movie Collector v7 (3) Saving the database..."),
                  fail ? QString() : captionAtFinalWrite);
        EXPECT_EQ(QStringLiteral("Movie Collector v7 (3)"), run.Report().Caption);
        EXPECT_EQ(&dlg, run.Report().Owner) << "the report sits over the dialog";
        for (QWidget *w : {static_cast<QWidget *>(dlg.btnStart), static_cast<QWidget *>(dlg.btnCancel),
                           static_cast<QWidget *>(dlg.btnHelp), static_cast<QWidget *>(dlg.PathEdits.front())})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // Focus returns to Start, where it was set before the run.
        EXPECT_EQ(dlg.btnStart, dlg.focusWidget());
        // A success closes the dialog; a failure leaves it open for another try.
        EXPECT_EQ(fail, dlg.isVisible());
    }
}

// When a message box over the dialog closes, the dialog is the active window
// again with its focus where it was: Escape closes it at once.
TEST_F(ImporterFrameTest, AfterItsReportTheDialogHasTheKeyboardAgain)
{
    std::vector<TTestTitle> titles = NumberedTitles(2);
    // Record 2 fails, so the run ends in an error box that needs an answer.
    titles[1].Fail = true;
    TListImporter dlg(titles);
    dlg.SetTargetDatabase(FDb.get());
    dlg.show();
    dlg.activateWindow();
    dlg.btnStart->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // The real Qt message box replaces the recording service, so window activation and focus are
    // tested against an actual modal box.
    QtDialogService qtDialogs;  // the program's own message box
    ScopedDialogService scope(qtDialogs);
    QWidget *boxParent = nullptr;
    // Polls every 10 ms for a modal QMessageBox. When one appears it stops polling, records the
    // box's parent and presses Return on it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            answer.stop();
            boxParent = box->parentWidget();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start(10);
    // Blocks until the box is answered; only then does control return here.
    dlg.btnStartClick();
    EXPECT_EQ(&dlg, boxParent);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg, 1000));
    EXPECT_EQ(dlg.btnStart, QApplication::focusWidget());
    // Escape goes to whatever has focus; it only closes the dialog if the dialog has the keyboard
    // again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

// ---------------------------------------------------------------- Covers

TEST_F(ImporterFrameTest, CoverPictures)
{
    const QByteArray jpeg = JpegBytes(300, 300);
    // JPEG bytes under a .png name. The case for it expects type 99 and only the path kept, with
    // no bytes or thumbnail stored.
    const QString png = WriteFile(QStringLiteral("front.png"), jpeg);
    const QString upperJpg = WriteFile(QStringLiteral("front.JPG"), jpeg);
    const QByteArray text("this is not a picture");
    const QString notPicture = WriteFile(QStringLiteral("notes.jpg"), text);
    // Pictures of other kinds than their names say: each is stored as what
    // its bytes are. A JPEG cut short is no picture.
    QImage square(300, 300, QImage::Format_RGB32);
    square.fill(Qt::darkMagenta);
    QByteArray pngBytes, gifBytes, bmpBytes;
    ASSERT_TRUE(EncodePicture(square, "png", pngBytes) && EncodePicture(square, "gif", gifBytes) &&
                EncodePicture(square, "bmp", bmpBytes));
    const QString pngAsJpg = WriteFile(QStringLiteral("png.jpg"), pngBytes);
    const QString gifAsJpg = WriteFile(QStringLiteral("gif.JPG"), gifBytes);
    const QString bmpAsJpg = WriteFile(QStringLiteral("bmp.jpeg"), bmpBytes);
    const QString jpegAsBmp = WriteFile(QStringLiteral("jpeg.bmp"), jpeg);
    // The first 200 bytes of a JPEG, which can no longer be decoded.
    const QString cutJpeg = WriteFile(QStringLiteral("cut.jpg"), jpeg.left(200));
    const QString missing = Path(QStringLiteral("missing.jpeg"));
    // Not files to read: the import neither blocks nor reads without end.
    const QString fifo = Path(QStringLiteral("fifo.jpg"));
    // A FIFO would block a reader, the /dev/zero link would read without end, and a folder cannot
    // be read as a file. Each must end as a missing cover.
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    const QString zero = Path(QStringLiteral("zero.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString folder = Path(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir().mkdir(folder));

    // Per cover: the expected ImageType, whether only the file name is kept, the expected stored
    // bytes and whether a thumbnail exists.
    struct Case {
        QString Path;
        int Type;
        bool External;
        QByteArray Image;
        bool Thumbnail;
    };
    // Files read as pictures are typed by their bytes, whatever the extension: 3, 1 and 0 for the
    // PNG, GIF and BMP bytes behind .jpg names. They are stored byte for byte. The .png name alone
    // is kept as an external file name with type 99.
    const Case cases[] = {
        {png, 99, true, {}, false},
        {upperJpg, 2, false, jpeg, true},
        {pngAsJpg, 3, false, pngBytes, true},
        {gifAsJpg, 1, false, gifBytes, true},
        {bmpAsJpg, 0, false, bmpBytes, true},
        {jpegAsBmp, 2, false, jpeg, true},
        {cutJpeg, 2, false, {}, false},
        // Bytes that are no picture are never stored: any file of the
        // user's may hide behind a cover's name.
        {notPicture, 2, false, {}, false},
        {missing, 2, false, {}, false},
        {fifo, 2, false, {}, false},
        {zero, 2, false, {}, false},
        {folder, 2, false, {}, false},
    };
    // Each picture worked on the import's thread, then read and thumbnailed
    // ahead on a worker thread: the same rows, bytes and thumbnails.
    std::map<QString, QByteArray> inlineThumbnails;
    // The inline pass runs first, so every thumbnail it makes is in the map before the pass with
    // covers prepared ahead compares against it.
    for (const bool ahead : {false, true})
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.toStdString() + (ahead ? " (ahead)" : ""));
        // A fresh database per case, so Field and Blob see the single row of this case.
        FDb.reset();
        QFile::remove(FDbPath);
        FDb = CreateTargetDatabase(*FEngine, FDbPath);
        std::vector<TTestTitle> titles = NumberedTitles(1);
        titles[0].Cover = c.Path;
        TListImporter dlg(titles);
        dlg.PrepareCovers = ahead;
        ASSERT_TRUE(RunImportHeadless(dlg, *FDb).Succeeded);

        EXPECT_EQ(c.Type, Field(QStringLiteral("VideoImage"), QStringLiteral("ImageType")).ToInt());
        EXPECT_EQ(1, Field(QStringLiteral("VideoImage"), QStringLiteral("Index")).ToInt());
        EXPECT_EQ(Field(QStringLiteral("Video"), QStringLiteral("VideoID")).ToInt(),
                  Field(QStringLiteral("VideoImage"), QStringLiteral("VideoID")).ToInt());
        const Variant external = Field(QStringLiteral("VideoImage"), QStringLiteral("ImageExternal"));
        // A null ImageExternal counts as not external.
        EXPECT_EQ(c.External, !external.IsNull() && external.ToBool());
        const Variant fileName = Field(QStringLiteral("VideoImage"), QStringLiteral("ImageFilename"));
        EXPECT_EQ(c.External ? c.Path : QString(), fileName.IsNull() ? QString() : fileName.ToString());
        // The stored Image is the file's bytes unchanged, or nothing for every unreadable or
        // undecodable file.
        EXPECT_EQ(c.Image, Blob(QStringLiteral("VideoImage"), QStringLiteral("Image")));
        const QByteArray thumb = Blob(QStringLiteral("VideoImage"), QStringLiteral("ImageThumbnail"));
        EXPECT_EQ(c.Thumbnail, !thumb.isEmpty());
        if (c.Thumbnail) {
            // From 300 x 300 the thumbnail should come out about 100 x 100, fitting 100 x 150. The
            // lower bound of 99 leaves room for rounding.
            const QImage t = QImage::fromData(thumb, "JPEG");
            EXPECT_TRUE(t.width() <= 100 && t.height() <= 150 && t.width() >= 99 && t.height() >= 99)
                << "fits 100 x 150 with the square kept: " << t.width() << "x" << t.height();
            if (!ahead)
                inlineThumbnails[c.Path] = thumb;
            else
                EXPECT_EQ(thumb, inlineThumbnails[c.Path]);
        }
    }
}

// A cover over the picture bounds (a JPEG written in too many scans, one
// whose scans would need too much memory) is a missing cover, on the
// import's thread and ahead on a worker alike.
TEST_F(ImporterFrameTest, CoversOverThePictureBoundsAreMissing)
{
    // A 1024 x 1024 progressive JPEG whose last scan is repeated 2000 times, and a small one whose
    // header declares 8000 x 8000. The picture bounds must reject both.
    const TTestJpeg flat{.Width = 1024, .Height = 1024, .Progressive = true, .Subsampled = false, .Flat = true};
    const TTestJpeg small{.Progressive = true, .Subsampled = false};
    const QString scans = WriteFile(QStringLiteral("scans.jpg"), WithLastScanRepeated(flat.Bytes(), 2000));
    const QString huge = WriteFile(QStringLiteral("huge.jpg"), WithDeclaredSize(small.Bytes(), 8000, 8000));
    for (const bool ahead : {false, true})
    for (const QString &cover : {scans, huge}) {
        SCOPED_TRACE(cover.toStdString() + (ahead ? " (ahead)" : ""));
        FDb.reset();
        QFile::remove(FDbPath);
        FDb = CreateTargetDatabase(*FEngine, FDbPath);
        std::vector<TTestTitle> titles = NumberedTitles(1);
        titles[0].Cover = cover;
        TListImporter dlg(titles);
        dlg.PrepareCovers = ahead;
        const THeadlessRun run = RunImportHeadless(dlg, *FDb);
        // The run still succeeds; the cover is only counted as missing in the report.
        ASSERT_TRUE(run.Succeeded);
        EXPECT_TRUE(Blob(QStringLiteral("VideoImage"), QStringLiteral("Image")).isEmpty());
        EXPECT_TRUE(Blob(QStringLiteral("VideoImage"), QStringLiteral("ImageThumbnail")).isEmpty());
        // The report is the helper's text for one title with one missing cover, in the test's
        // folder.
        EXPECT_EQ(run.Report().Text, SuccessWithMissingCovers(1, 1, FDir.path() + QLatin1Char('/')));
    }
}

// A target that lacks tables the import writes (another program's database,
// a Marquelle database of another kind) is named, with the missing tables,
// before the dialog opens.
TEST_F(ImporterFrameTest, TargetWithoutTheImportsTablesIsRefusedBeforeTheDialogOpens)
{
    const QString path = Path(QStringLiteral("other.mdb"));
    // A Jet file with only Video and a lowercase genrelink, so Contents and Genre are what it
    // lacks.
    std::unique_ptr<DAODatabase> other = FEngine->CreateDatabase(path, QString::fromLatin1(dao::dbLangGeneral));
    other->Execute(QStringLiteral("CREATE TABLE Video (VideoID LONG, Title TEXT(50))"));
    other->Execute(QStringLiteral("CREATE TABLE genrelink (GenreLinkID LONG)"));
    // Launches on db; the caption of a dialog that opened (closed again at
    // once), or nothing.
    auto launch = [](DAODatabase *db) {
        QString shown;
        QTimer closer;  // gone with this call when no dialog ran it
        closer.setSingleShot(true);
        // Fires only if an event loop runs, which happens when the dialog opens modally. It then
        // records the dialog's caption and closes it.
        QObject::connect(&closer, &QTimer::timeout, [&shown] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                shown = w->windowTitle();
                w->close();
            }
        });
        closer.start(0);
        // The launcher works on the global DB, so it is swapped for db and restored afterwards.
        DAODatabase *saved = DB;
        DB = db;
        // Makes the launcher for the importer type and calls it. The refusal box must come before
        // any dialog is built.
        ImporterLauncher<TMissingTablesImporter>()();
        DB = saved;
        return shown;
    };
    const QString shown = launch(other.get());
    EXPECT_EQ(shown, QString()) << "the dialog did not open";
    // Exactly one box was requested, and no dialog was shown.
    ASSERT_EQ(FDialogs.Calls().size(), 1u);
    const TMessageBoxRequest box = FDialogs.Calls().back().Box;
    // Two missing tables are joined by "and", and the file's name comes from the database itself.
    EXPECT_EQ(box.Text, QStringLiteral("\"%1\" is not a Marquelle database: it lacks the tables Contents and "
                                       "Genre, which the import writes.\r\rTo create a new database, choose File->New "
                                       "Database in Marquelle.")
                            .arg(other->Name()));
    EXPECT_EQ(box.Caption, QStringLiteral("Movie Collector v7"));
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR);

    // The development database holds them all: the dialog opens.
    FDialogs.Clear();
    // The test's target has every table, so the dialog opens with layout 1's caption and no box.
    EXPECT_EQ(launch(FDb.get()), QStringLiteral("Movie Collector v7"));
    EXPECT_TRUE(FDialogs.Calls().empty());
}

// A file without any of the tables (an empty or foreign Jet file) is said
// to be no Marquelle database with the first few tables named, not all.
TEST(NotAMarquelleDatabase, NamesAFewMissingTablesNotTheWholeList)
{
    QStringList all;
    for (const TSchemaTable &t : TargetSchema())
        all << t.Name;
    ASSERT_GT(all.size(), 4);
    // Every schema table passed as missing, as for an empty or foreign Jet file.
    const QString text = NotAMarquelleDatabaseText(QStringLiteral("x.mdb"), all);
    // Three tables are named and the rest counted. For example, with 30 tables the text names the
    // first three and then says "and 27 others".
    EXPECT_EQ(text, QStringLiteral("\"x.mdb\" is not a Marquelle database: it lacks the tables %1, %2, %3 and %4 "
                                   "others, which the import writes.\r\rTo create a new database, choose "
                                   "File->New Database in Marquelle.")
                        .arg(all[0], all[1], all[2])
                        .arg(all.size() - 3));
    // A single missing table uses the singular wording, "the table Video".
    EXPECT_TRUE(NotAMarquelleDatabaseText(QStringLiteral("x.mdb"), {QStringLiteral("Video")})
                    .startsWith(QStringLiteral("\"x.mdb\" is not a Marquelle database: it lacks the table Video, ")));
}

// Picture files are regular files of at most 64 MB; anything else is not
// read at all.
TEST(PictureFiles, OnlyBoundedRegularFilesAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("a.jpg"));
    const QString limit = dir.filePath(QStringLiteral("limit.jpg"));
    const QString large = dir.filePath(QStringLiteral("large.jpg"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    // Regular files of 3 bytes, of exactly MaxPictureFileBytes and of one byte more. Each is
    // written with "abc" and then resized.
    for (const auto &[path, size] : {std::pair{small, qint64(3)}, std::pair{limit, MaxPictureFileBytes},
                                     std::pair{large, MaxPictureFileBytes + 1}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
        ASSERT_TRUE(f.resize(size));  // sparse: no disk space taken
    }
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    EXPECT_TRUE(IsPictureFile(small));
    // The limit is inclusive: a file of exactly MaxPictureFileBytes is still a picture file.
    EXPECT_TRUE(IsPictureFile(limit));
    EXPECT_EQ(ReadPictureFile(small), QByteArray("abc"));
    // Too large, a FIFO, a link to a device, devices themselves, a folder and a missing file are
    // all refused, and reading any of them throws Exception.
    for (const QString &path : {large, fifo, link, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null"),
                                dir.path(), dir.filePath(QStringLiteral("missing.jpg"))}) {
        EXPECT_FALSE(IsPictureFile(path)) << path.toStdString();
        EXPECT_THROW(ReadPictureFile(path), Exception) << path.toStdString();
    }
}

// The picture work gives what the import's thread would have made, keeps
// the failures for the taker, finds bytes by their content and drops the
// work of records already written.
TEST(PictureWork, ResultsFailuresAndForgottenWork)
{
    const QByteArray jpeg = JpegBytes(400, 600);
    const QSize cover(100, 150);
    TPictureWork work(2);
    // Four jobs under record numbers 1 to 4: a JPEG, bytes that are no picture, a file that does
    // not exist, and the JPEG again with another thumbnail size.
    work.StartBytes(1, jpeg, ImageTypeJPEG, cover);
    work.StartBytes(2, QByteArrayLiteral("not a picture"), ImageTypeJPEG, cover);
    work.StartFile(3, QStringLiteral("/nonexistent/cover.jpg"), ImageTypeJPEG, cover);
    work.StartBytes(4, jpeg, ImageTypeJPEG, QSize(100, 100));

    TPictureWork::Result r;
    // A take must match the bytes or path, the type and the size. A different size or path finds
    // nothing.
    EXPECT_FALSE(work.TakeBytes(jpeg, ImageTypeJPEG, QSize(50, 50), r));
    EXPECT_FALSE(work.TakeFile(QStringLiteral("/other.jpg"), ImageTypeJPEG, cover, r));
    // A fresh copy of the bytes still matches, so the work is found by content, not by the buffer
    // it was given.
    ASSERT_TRUE(work.TakeBytes(QByteArray(jpeg.constData(), jpeg.size()), ImageTypeJPEG, cover, r));
    EXPECT_FALSE(r.ThumbnailError);
    // The worker's thumbnail equals what Thumbnail makes on the calling thread for the same input.
    EXPECT_EQ(r.Thumbnail, TPictureWork::Thumbnail(jpeg, ImageTypeJPEG, cover));
    EXPECT_FALSE(work.TakeBytes(jpeg, ImageTypeJPEG, cover, r)) << "taken once";

    // The failed job is still found. Its thumbnail failure is kept as an exception for the taker
    // to rethrow.
    ASSERT_TRUE(work.TakeBytes(QByteArrayLiteral("not a picture"), ImageTypeJPEG, cover, r));
    ASSERT_TRUE(r.ThumbnailError);
    EXPECT_THROW(std::rethrow_exception(r.ThumbnailError), Exception);
    // The missing file is reported through ReadError rather than a thrown exception.
    ASSERT_TRUE(work.TakeFile(QStringLiteral("/nonexistent/cover.jpg"), ImageTypeJPEG, cover, r));
    EXPECT_TRUE(r.ReadError);

    // Drops the work of records up to 4, including job 4, which was never taken.
    work.ForgetUpTo(4);
    EXPECT_FALSE(work.TakeBytes(jpeg, ImageTypeJPEG, QSize(100, 100), r));

    // A picture several records share is worked for each of them.
    work.StartBytes(5, jpeg, ImageTypeJPEG, cover);
    work.StartBytes(6, jpeg, ImageTypeJPEG, cover);
    EXPECT_TRUE(work.TakeBytes(jpeg, ImageTypeJPEG, cover, r));
    EXPECT_TRUE(work.TakeBytes(jpeg, ImageTypeJPEG, cover, r));
}

// A picture made a JPEG on a worker (a Movie Library cover) and a picture
// read once at its place (an All My Movies picture) come out as the
// import's thread makes them: ConvertImageToJPEG, then the JPEG's
// thumbnail; nothing for bytes that are no picture. A placed picture's
// result, its bytes included, serves every taker until its record is done.
TEST(PictureWork, JpegMadeOnWorkersAndPlacedPictures)
{
    const QSize cover(100, 150);
    const QByteArray jpeg = JpegBytes(400, 600);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage image(300, 200, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30, 120));
        image.save(&buffer, "PNG");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Three records in turn: a JPEG, a PNG with alpha, and bytes that are no picture.
    TPictureWork work(2);
    int record = 0;
    for (const QByteArray &bytes : {jpeg, png, QByteArrayLiteral("not a picture")}) {
        const QString path = write(bytes == jpeg ? "a.jpg" : bytes == png ? "b.png" : "c.jpg", bytes);
        // A job started with the final true is found only by a TakeFile that also passes true.
        work.StartFile(++record, path, ImageTypeJPEG, cover, true);
        TPictureWork::Result r;
        EXPECT_FALSE(work.TakeFile(path, ImageTypeJPEG, cover, r)) << "a plain file's work is another";
        ASSERT_TRUE(work.TakeFile(path, ImageTypeJPEG, cover, r, true));
        QByteArray expected = bytes;
        // The expected result is ConvertImageToJPEG applied to the same bytes. Its thumbnail must
        // be empty exactly when the converted bytes are.
        ImportRoutines::ConvertImageToJPEG(expected);
        EXPECT_EQ(r.Bytes, expected);
        EXPECT_EQ(r.Thumbnail.isEmpty(), expected.isEmpty());
        if (!expected.isEmpty()) {
            EXPECT_EQ(r.Thumbnail, TPictureWork::Thumbnail(expected, ImageTypeJPEG, cover));
        }
    }

    // A placed job for record 7 at place 42. It can be found only by TakePlaced with that place.
    work.StartPlaced(7, 42, jpeg, ImageTypeJPEG, cover);
    TPictureWork::Result r;
    EXPECT_FALSE(work.TakePlaced(43, ImageTypeJPEG, cover, r));
    EXPECT_FALSE(work.TakeBytes(jpeg, ImageTypeJPEG, cover, r)) << "found by its place only";
    // Unlike the other takes, a placed result is not used up: both takers get the same bytes and
    // thumbnail.
    for (int taker = 0; taker < 2; ++taker) {
        ASSERT_TRUE(work.TakePlaced(42, ImageTypeJPEG, cover, r));
        EXPECT_EQ(r.Bytes, jpeg);
        EXPECT_EQ(r.Thumbnail, TPictureWork::Thumbnail(jpeg, ImageTypeJPEG, cover));
    }
    // Once record 7 is forgotten, the placed result is gone.
    work.ForgetUpTo(7);
    EXPECT_FALSE(work.TakePlaced(42, ImageTypeJPEG, cover, r));
}

TEST(PictureTypeOfBytes, SignaturesOfTheFourKinds)
{
    // Byte signatures against the type codes the covers test stores: 2, 3, 1 and 0. Short, changed
    // or unknown input, and empty input, all give -1.
    const struct {
        QByteArray Bytes;
        int Type;
    } cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE0", 4), 2},
        {QByteArray("\x89PNG\r\n\x1A\n\0\0", 10), 3},
        {"GIF87a", 1},
        {"GIF89a\x01", 1},
        {QByteArray("BM") + QByteArray(12, 0) + QByteArray("\x28\0\0\0", 4), 0},
        {QByteArray("BM") + QByteArray(12, 0) + QByteArray("\x29\0\0\0", 4), -1},  // no bitmap header
        {"BMW", -1},
        {"<html>", -1},
        {"GIF88a", -1},
        {QByteArray("\x89PNG", 4), -1},
        {{}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Type, PictureTypeOfBytes(c.Bytes)) << c.Bytes.toHex().constData();
}

// Matched without regard to case, after either path delimiter. PNG, GIF and a name without
// extension give 99, unless the second argument is true, which maps GIF to 1.
TEST(CoverTypeFromExtension, Codes)
{
    EXPECT_EQ(0, CoverTypeFromExtension(QStringLiteral("/x/a.BMP")));
    EXPECT_EQ(2, CoverTypeFromExtension(QStringLiteral("a.jpg")));
    EXPECT_EQ(2, CoverTypeFromExtension(QStringLiteral("C:\\covers\\a.JPEG")));
    EXPECT_EQ(99, CoverTypeFromExtension(QStringLiteral("a.png")));
    EXPECT_EQ(99, CoverTypeFromExtension(QStringLiteral("a.gif")));
    EXPECT_EQ(1, CoverTypeFromExtension(QStringLiteral("a.gif"), true));
    EXPECT_EQ(99, CoverTypeFromExtension(QStringLiteral("noextension")));
}

// ---------------------------------------------------------------- Layout

TEST(ImporterLayout, EveryDialogIsBuiltFromItsRow)
{
    // Expected values for one layout: its caption, progress prefix, size, path edits and labels,
    // open dialog settings, help context and step count.
    struct Row {
        int Number;
        const char *Caption;
        const char *Progress;
        int Width, Height;
        QStringList Edits;
        QStringList Labels;
        const char *Ext, *Filter, *Title;
        int Help;
        int Steps;
    };
    const Row rows[] = {
        {1, "Movie Collector v7", "Movie Collector v7 (", 417, 211, {"txtXML"}, {"&XML data file"}, "xml",
         "XML File|*.xml", "XML Data File", 2000, 3},
        {2, "DVD Profiler v2", "DVD Profiler v2.4 (", 417, 247, {"txtDVDProfiler", "txtXML"},
         {"DVD &Profiler folder", "&XML data file"}, "xml", "XML File|*.xml", "XML Data File", 1000, 3},
        {3, "eXtreme Movie Manager v8", "eXtreme Movie Manager v5 (", 417, 167, {"txtDB"},
         {"eXtreme Movie Manager &Database"}, "mdb", "MDB File|*.mdb", "Database", 1200, 2},
        {4, "DVD Collector v1", "DVD Collector v1 (", 417, 167, {"txtData"}, {"DVD Collector &data file"}, "txt",
         "Text Files|*.txt", "Data File", 1000, 2},
        {5, "DVD Profiler v3", "DVD Profiler v3.0 (", 417, 264, {"txtXML", "txtDBFolder"},
         {"&XML data file", "DVD Profiler &image folder"}, "xml", "XML File|*.xml", "XML Data File", 1300, 4},
        {6, "Movie Library v1", "Movie Library v1.4 (", 418, 181, {"txtDB"}, {"&Database"}, "dmv",
         "Movie Library Databases|*.dmv", "Movie Library Database", 2100, 2},
        {7, "Ant Movie Catalog", "Ant Movie Catalog (", 417, 197, {"txtData"}, {"&Text file to import from"}, "csv",
         "CSV files|*.csv", "Select File to Import From", 2200, 3},
        {8, "All My Movies", "All My Movies (", 418, 196, {"txtDB"}, {"All My Movies &database"}, "amm",
         "Databases|*.amm|All Files|*.*", "All My Movies Database File", 2500, 2},
    };
    // Exactly eight layouts, so the rows below cover all of them.
    ASSERT_EQ(8u, ImporterLayouts().size());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Number);
        const TImporterLayout &l = ImporterLayout(r.Number);
        EXPECT_EQ(QString::fromUtf8(r.Progress), l.ProgressLabel);
        EXPECT_EQ(r.Help, l.HelpData);
        // HelpCommand is 1 for layout 8 alone.
        EXPECT_EQ(r.Number == 8 ? 1 : 0, l.HelpCommand);
        TImporterDialog dlg(l);
        EXPECT_EQ(QString::fromUtf8(r.Caption), dlg.windowTitle());
        EXPECT_EQ(QSize(r.Width, r.Height), dlg.size());
        EXPECT_EQ(QString::fromUtf8(r.Ext), dlg.dlgOpen.DefaultExt);
        EXPECT_EQ(QString::fromUtf8(r.Filter), dlg.dlgOpen.Filter);
        EXPECT_EQ(QString::fromUtf8(r.Title), dlg.dlgOpen.Title);
        // The number of step labels differs per layout, but the last one always ends with the
        // Start instruction.
        ASSERT_EQ(size_t(r.Steps), dlg.StepLabels.size());
        EXPECT_TRUE(dlg.StepLabels.back()->text().endsWith(QStringLiteral("Click the Start button.")));
        ASSERT_EQ(size_t(r.Edits.size()), dlg.PathEdits.size());
        for (int i = 0; i < r.Edits.size(); ++i) {
            // Each path edit is found by its object name. It has the shared width constants, and
            // its label's buddy is the edit, so the label's mnemonic focuses it.
            TButtonEdit *edit = dlg.findChild<TButtonEdit *>(r.Edits[i]);
            ASSERT_NE(nullptr, edit) << r.Edits[i].toStdString();
            EXPECT_EQ(ImporterPathEditWidth, edit->width());
            EXPECT_EQ(ImporterBrowseButtonWidth, edit->ButtonWidth());
            EXPECT_EQ(r.Labels[i], dlg.PathLabel(r.Edits[i])->text());
            EXPECT_EQ(edit, dlg.PathLabel(r.Edits[i])->buddy());
        }
        QCheckBox *check = dlg.findChild<QCheckBox *>("chkDownloadCoverArt");
        // Every label and button has a mnemonic of its own; Start is the
        // default button.
        QString letters;
        // Collects the mnemonic letter of each path label and of each button text holding '&'. No
        // letter may appear twice.
        for (QLabel *label : dlg.PathLabels)
            letters += label->text().at(label->text().indexOf(u'&') + 1).toLower();
        for (QAbstractButton *b : dlg.findChildren<QAbstractButton *>())
            if (b->text().contains(u'&'))
                letters += b->text().at(b->text().indexOf(u'&') + 1).toLower();
        for (QChar c : letters)
            EXPECT_EQ(1, letters.count(c)) << letters.toStdString();
        // Besides the path labels, three button mnemonics are expected, plus the check box, which
        // the button loop also finds.
        EXPECT_EQ(size_t(letters.size()), dlg.PathLabels.size() + 3 + (check ? 1 : 0));
        EXPECT_TRUE(dlg.btnStart->isDefault());
        // Start sits at x 173 on the 418-wide layouts and at 172 on the others. Cancel and Help
        // follow 81 and 162 to its right, all 75 x 25 and 33 above the bottom edge.
        const int startX = r.Width == 418 ? 173 : 172;
        EXPECT_EQ(QRect(startX, r.Height - 33, 75, 25), dlg.findChild<QPushButton *>("btnStart")->geometry());
        EXPECT_EQ(QRect(startX + 81, r.Height - 33, 75, 25), dlg.findChild<QPushButton *>("btnCancel")->geometry());
        EXPECT_EQ(QRect(startX + 162, r.Height - 33, 75, 25), dlg.findChild<QPushButton *>("btnHelp")->geometry());
        EXPECT_EQ(QStringLiteral("&Start"), dlg.btnStart->text());
        EXPECT_EQ(QStringLiteral("Instructions"), dlg.lblInstructions->text());
        EXPECT_EQ(401, dlg.findChild<QFrame *>("Shape1")->width());
        // Only layout 6 has the cover download check box, and it starts checked.
        EXPECT_EQ(r.Number == 6, check != nullptr);
        if (check) {
            EXPECT_TRUE(check->isChecked());
            EXPECT_EQ(QStringLiteral("D&ownload cover art"), check->text());
        }
        // Every widget lies inside the client area.
        for (QWidget *w : dlg.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(dlg.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
    // Layout 5's third step text, checked word for word.
    EXPECT_EQ(QStringLiteral("3. To import cover images, specify the path to the database folder."),
              TImporterDialog(ImporterLayout(5)).StepLabels[2]->text());
    // Numbers outside 1 to 8 throw.
    EXPECT_THROW(ImporterLayout(9), Exception);
}

TEST(ImporterLayout, TabOrderRunsThroughTheEditsToTheButtons)
{
    TImporterDialog dp2(ImporterLayout(2));
    // Follows the focus chain and skips widgets that take no tab focus, giving the next stop of
    // the Tab key.
    auto next = [](QWidget *w) -> QWidget * {
        QWidget *n = w->nextInFocusChain();
        while (n && !(n->focusPolicy() & Qt::TabFocus))
            n = n->nextInFocusChain();
        return n;
    };
    // Each edit is followed by its browse button.
    TButtonEdit *folder = dp2.PathEdit(QStringLiteral("txtDVDProfiler"));
    TButtonEdit *xml = dp2.PathEdit(QStringLiteral("txtXML"));
    // In layout 2: folder edit, its browse button, XML edit, its button, then Start, Cancel and
    // Help.
    EXPECT_EQ(folder->Button(), next(folder));
    EXPECT_EQ(xml, next(folder->Button()));
    EXPECT_EQ(xml->Button(), next(xml));
    EXPECT_EQ(dp2.btnStart, next(xml->Button()));
    EXPECT_EQ(dp2.btnCancel, next(dp2.btnStart));
    EXPECT_EQ(dp2.btnHelp, next(dp2.btnCancel));

    // Layout 5 puts Help before Cancel after Start.
    TImporterDialog dp3(ImporterLayout(5));
    EXPECT_EQ(dp3.btnHelp, next(dp3.btnStart));
    EXPECT_EQ(dp3.btnCancel, next(dp3.btnHelp));
}

// ---------------------------------------------------------------- Browse

class ImporterBrowseTest : public TargetDbTest
{
};

// A file picker opens in the edit's folder (its text up to its last
// delimiter); with an empty edit, or one that names no folder, in the
// user's Documents folder, whatever was picked before. It offers the
// dialog's own filter, and writes no setting.
TEST_F(ImporterBrowseTest, FileBrowseStartsInTheEditsFolderOrDocuments)
{
    // Settings go to a file under the test's folder. The final check shows that folder was never
    // created, so browsing writes nothing.
    ScopedCurrentUserRegistry settings(Path(QStringLiteral("settings/registry.json")));
    // Documents with a trailing '/', the form the picker's InitialDir takes.
    const QString documents = FFolders->Path(CSIDL_PERSONAL) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("exports"))));
    const QString picked = WriteFile(QStringLiteral("exports/movies.xml"), "<xml/>");
    // Every file edit of every layout: the picker gets the layout's filter, extension and title,
    // starts in Documents with an empty file name, and the pick lands in the edit.
    for (const TImporterLayout &l : ImporterLayouts()) {
        SCOPED_TRACE(l.Number);
        TImporterDialog dlg(l);
        for (size_t i = 0; i < l.Paths.size(); ++i) {
            // Folder edits open the folder picker instead, which a separate test covers.
            if (l.Paths[i].Folder)
                continue;
            FDialogs.AnswerText(picked);
            emit dlg.PathEdits[i]->ButtonClick();
            const TOpenFileRequest &r = FDialogs.Calls().back().Open;
            EXPECT_EQ(l.Filter, r.Filter);
            EXPECT_EQ(l.DefaultExt, r.DefaultExt);
            EXPECT_EQ(l.OpenTitle, r.Title);
            EXPECT_EQ(documents, r.InitialDir);
            EXPECT_TRUE(r.FileName.isEmpty());
            EXPECT_EQ(picked, dlg.PathEdits[i]->text());
        }
    }
    FDialogs.Clear();
    struct Case {
        QString Text;
        QString StartsIn;
    };
    // The start folder is the text up to its last delimiter, '/' or '\', even when that folder
    // does not exist. Text without a delimiter falls back to Documents.
    const Case cases[] = {
        {QString(), documents},  // a later run: nothing remembered
        {QStringLiteral("movies.xml"), documents},
        {QStringLiteral("C:\\Data\\movies.xml"), QStringLiteral("C:\\Data\\")},
        {Path(QStringLiteral("x.xml")), FDir.path() + QLatin1Char('/')},
        {Path(QStringLiteral("gone/x.xml")), Path(QStringLiteral("gone/"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        TImporterDialog dlg(ImporterLayout(1));
        TButtonEdit *edit = dlg.PathEdit(QStringLiteral("txtXML"));
        edit->setText(c.Text);
        // A stale name from an earlier pick, which the picker must not be given.
        dlg.dlgOpen.FileName = QStringLiteral("stale.xml");
        FDialogs.AnswerText(std::nullopt);  // cancelled
        dlg.FileBrowse(edit);
        EXPECT_EQ(c.StartsIn, FDialogs.Calls().back().Open.InitialDir);
        EXPECT_TRUE(FDialogs.Calls().back().Open.FileName.isEmpty());
        EXPECT_EQ(c.Text, edit->text()) << "cancel changes nothing";
    }
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("settings")))) << "nothing written";
}

TEST_F(ImporterBrowseTest, FolderBrowseStartsAtTheEditsParentOrProgramFiles)
{
    TImporterDialog dlg(ImporterLayout(2));
    TButtonEdit *edit = dlg.PathEdit(QStringLiteral("txtDVDProfiler"));

    // An empty folder edit starts the folder picker at GetProgramFilesFolder.
    FDialogs.AnswerText(QStringLiteral("/opt/DVD Profiler"));
    emit edit->ButtonClick();
    ASSERT_EQ(1u, FDialogs.Calls().size());
    ASSERT_EQ(TDialogCall::SelectFolder, FDialogs.Calls()[0].Kind);
    EXPECT_EQ(GetProgramFilesFolder(), FDialogs.Calls()[0].Folder.StartFolder);
    EXPECT_EQ(QStringLiteral("/opt/DVD Profiler"), edit->text());

    // A filled edit starts at its parent, "C:\" here. A cancelled pick leaves the text as it was.
    edit->setText(QStringLiteral("C:\\DVD Profiler"));
    FDialogs.AnswerText(std::nullopt);
    emit edit->ButtonClick();
    EXPECT_EQ(QStringLiteral("C:\\"), FDialogs.Calls()[1].Folder.StartFolder);
    EXPECT_EQ(QStringLiteral("C:\\DVD Profiler"), edit->text());

    // The XML edit of the same dialog uses the file picker.
    emit dlg.PathEdit(QStringLiteral("txtXML"))->ButtonClick();
    // The XML edit of the same dialog opens the file picker, so each edit of a dialog chooses its
    // own picker.
    EXPECT_EQ(TDialogCall::OpenFile, FDialogs.Calls()[2].Kind);
}

TEST_F(ImporterBrowseTest, AllMyMoviesStartsInItsDataFolderWhenItExists)
{
    ScopedCurrentUserRegistry settings(Path(QStringLiteral("registry.json")));
    TImporterDialog dlg(ImporterLayout(8));
    TButtonEdit *edit = dlg.PathEdit(QStringLiteral("txtDB"));
    // Layout 8 starts in Documents while its data folder does not exist.
    dlg.FileBrowse(edit);
    EXPECT_EQ(FFolders->Path(CSIDL_PERSONAL) + QLatin1Char('/'), FDialogs.Calls()[0].Open.InitialDir);

    // Once that folder exists under CSIDL_COMMON_APPDATA, the picker starts there, with no
    // trailing '/'.
    const QString data = FFolders->Path(CSIDL_COMMON_APPDATA) + QStringLiteral("/AllMyBooks");
    ASSERT_TRUE(QDir().mkpath(data));
    dlg.FileBrowse(edit);
    EXPECT_EQ(data, FDialogs.Calls()[1].Open.InitialDir);
}

// Every window's help topic is written: a page with its own title, and a
// text for the help pop-up.
TEST(ImporterHelpTopics, EveryWindowHasAPageAndAPopupText)
{
    // Context 100 and every layout's HelpData must each have a page and a pop-up text.
    std::vector<int> contexts{100};
    for (const TImporterLayout &l : ImporterLayouts())
        contexts.push_back(l.HelpData);
    for (const int context : contexts) {
        QFile page(QStringLiteral(VEK_SOURCE_DIR "/help/%1.html").arg(context));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << context;
        const QString html = QString::fromUtf8(page.readAll());
        // indexOf gives -1 when "<title>" is missing, so start becomes 6. The check start > 6
        // catches that case.
        const qsizetype start = html.indexOf(QStringLiteral("<title>")) + 7;
        const qsizetype end = html.indexOf(QStringLiteral("</title>"));
        EXPECT_TRUE(start > 6 && end > start) << context;
        // A page of 1000 characters or fewer counts as a stub.
        EXPECT_GT(html.size(), 1000) << context << ": more than a sentence or two";
        EXPECT_FALSE(HelpPopupText(QStringLiteral(VEK_SOURCE_DIR "/help/CSHelp.txt"), context).isEmpty()) << context;
    }
}

TEST_F(ImporterBrowseTest, HelpShowsTheDialogsTopic)
{
    // Empty pages for each layout's context, placed under help/ beside the help file set below.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("help"))));
    for (const TImporterLayout &l : ImporterLayouts())
        WriteFile(QStringLiteral("help/%1.html").arg(l.HelpData), "<html></html>");
    const QString previous = Application().HelpFile();
    // The application's help file is pointed into the test's folder and restored at the end.
    Application().SetHelpFile(Path(QStringLiteral("MarquelleImporter.chm")));
    for (const TImporterLayout &l : ImporterLayouts()) {
        TImporterDialog dlg(l);
        // Help records a topic request for the layout's HelpData.
        QTest::mouseClick(dlg.btnHelp, Qt::LeftButton);
        ASSERT_FALSE(FDialogs.Calls().empty());
        EXPECT_EQ(TDialogCall::HelpTopic, FDialogs.Calls().back().Kind) << l.Number;
        EXPECT_EQ(l.HelpData, FDialogs.Calls().back().HelpContext) << l.Number;
        // F1 anywhere in the dialog does the same.
        FDialogs.Clear();
        // F1 in the first path edit asks for the same topic, once.
        QTest::keyClick(dlg.PathEdits.front(), Qt::Key_F1);
        ASSERT_EQ(1u, FDialogs.Calls().size()) << l.Number;
        EXPECT_EQ(l.HelpData, FDialogs.Calls().back().HelpContext) << l.Number;
    }
    Application().SetHelpFile(previous);
}
