// Imports into a real Jet 4 target: the same rows as in the engine's own
// format, table by table, read back from the file after it was closed; and
// a process killed during an import leaves the file as it was.
#include "importers/ImporterTestSupport.h"

#include "core/TargetSchema.h"
#include "importers/F_AntMovieCatalog.h"
#include "importers/F_DVDProfiler2.h"
#include "importers/F_DVDProfiler3.h"
#include "importers/F_MovieCollector.h"
#include "importers/ImporterHeadless.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/ole/Exception.h"
#include "support/JetCheck.h"
#include "support/jetwriter/JetIndexCheck.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>

namespace {

const QString TestData = QStringLiteral(VEK_TESTDATA_DIR);

// Runs every sample source's import into db.
void ImportSamples(DAODatabase &db)
{
    {
        TfrmAntMovieCatalog dlg;
        dlg.txtData->setText(TestData + QStringLiteral("/antmoviecatalog/export.csv"));
        EXPECT_TRUE(RunImportHeadless(dlg, db).Succeeded);
    }
    {
        TfrmDVDProfiler3 dlg;
        dlg.txtXML->setText(TestData + QStringLiteral("/importers/dvdprofiler3_all_fields.xml"));
        EXPECT_TRUE(RunImportHeadless(dlg, db).Succeeded);
    }
    {
        TfrmDVDProfiler2 dlg;
        dlg.txtXML->setText(TestData + QStringLiteral("/importers/dvdprofiler2_all_fields.xml"));
        EXPECT_TRUE(RunImportHeadless(dlg, db).Succeeded);
    }
    {
        TfrmMovieCollector dlg;
        dlg.txtXML->setText(TestData + QStringLiteral("/importers/moviecollector_all_fields.xml"));
        EXPECT_TRUE(RunImportHeadless(dlg, db).Succeeded);
    }
}

// Every row of a table in key order, one text per row; LastModified (the
// clock at the import) and FIELD_GUID (a new GUID each time) left out. A Jet file has no Null Yes/No field: an
// unset one reads False there.
QStringList TableRows(DAODatabase &db, const TSchemaTable &t)
{
    QStringList rows;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.Name, t.Key),
                               Variant(int32_t(dao::dbOpenSnapshot)));
    while (!rs->EOF_()) {
        QStringList cells;
        for (const TSchemaField &f : t.Fields) {
            if (f.Name == QLatin1String("LastModified") || f.Name == QLatin1String("FIELD_GUID"))
                continue;
            Variant v = rs->GetCollect(Variant(f.Name));
            if (f.Type == dao::dbBoolean && v.IsNull())
                v = Variant(false);
            cells << v.DebugString();
        }
        rows << cells.join(QLatin1Char('|'));
        rs->MoveNext();
    }
    return rows;
}

QByteArray FileHash(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

class JetTargetTest : public TargetDbTest
{
};

}  // namespace

TEST_F(JetTargetTest, ImportsEqualTheSqliteTargetTableByTable)
{
    const QString sqlitePath = Path(QStringLiteral("own.mdb"));
    const QString jetPath = Path(QStringLiteral("jet.mdb"));
    CreateTargetDatabase(*FEngine, sqlitePath)->Close();
    CreateTargetJetFile(jetPath);
    for (const QString &path : {sqlitePath, jetPath}) {
        std::unique_ptr<DAODatabase> db = FEngine->OpenDatabase(path, Variant(true), Variant(false));
        ImportSamples(*db);
        db->Close();
    }
    EXPECT_EQ(CheckJetFileIndexes(jetPath).toStdString(), "");
    // Read back from the files as they were left.
    std::unique_ptr<DAODatabase> own = FEngine->OpenDatabase(sqlitePath, Variant(false), Variant(true));
    std::unique_ptr<DAODatabase> jet = FEngine->OpenDatabase(jetPath, Variant(false), Variant(true));
    int rows = 0;
    for (const TSchemaTable &t : TargetSchema()) {
        const QStringList expected = TableRows(*own, t);
        const QStringList actual = TableRows(*jet, t);
        rows += int(expected.size());
        ASSERT_EQ(actual.size(), expected.size()) << t.Name.toStdString();
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << t.Name.toStdString();
    }
    EXPECT_GT(rows, 100);
}

// A new target (as make-devdb makes it) takes the mode the umask gives, is never
// made over a file that is there, and holds the engine's catalogue: the
// independent walker and mdbtools read it whole, system tables included.
TEST_F(JetTargetTest, NewTargetTakesTheUmasksModeAndWalksClean)
{
    const QString path = Path(QStringLiteral("new.mdb"));
    const mode_t saved = ::umask(027);
    CreateTargetJetFile(path);
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const QByteArray made = FileHash(path);
    try {
        CreateTargetJetFile(path);
        ADD_FAILURE() << "a second target made over the first";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("already exists"))) << e.Message().toStdString();
    }
    EXPECT_EQ(FileHash(path), made);

    if (!QStandardPaths::findExecutable(QStringLiteral("mdb-tables")).isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("mdb-tables"), {QStringLiteral("-S"), QStringLiteral("-1"), path});
        p.waitForFinished(60000);
        const QStringList tables = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(tables.mid(0, 4), (QStringList{"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}));
        EXPECT_EQ(tables.size(), 4 + qsizetype(TargetSchema().size()));
    }
    if (vektest::JetCheckMissing())
        GTEST_SKIP() << vektest::JetCheckMissing();
    EXPECT_EQ(vektest::RunJetCheck(path).toStdString(), "");
}

// The child of the test below: imports the source named by the environment
// into the Jet target named there, then says so.
TEST_F(JetTargetTest, DISABLED_ImportChild)
{
    const QString target = qEnvironmentVariable("VEK_CRASH_TARGET");
    const QString source = qEnvironmentVariable("VEK_CRASH_SOURCE");
    ASSERT_FALSE(target.isEmpty());
    std::unique_ptr<DAODatabase> db = FEngine->OpenDatabase(target, Variant(true), Variant(false));
    std::printf("opened\n");
    std::fflush(stdout);
    TfrmAntMovieCatalog dlg;
    dlg.txtData->setText(source);
    const bool ok = RunImportHeadless(dlg, *db).Succeeded;
    std::printf(ok ? "imported\n" : "failed\n");
    std::fflush(stdout);
}

TEST_F(JetTargetTest, KillDuringImportLeavesTheFileAsItWas)
{
    // A source of many titles (enough for the kills below to fall inside
    // the import): the sample export's lines over and over.
    QFile sample(TestData + QStringLiteral("/antmoviecatalog/export.csv"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray lines = sample.readAll();
    QByteArray many;
    for (int i = 0; i < 600; ++i)
        many += lines;
    const QString source = WriteFile(QStringLiteral("many.csv"), many);
    const QString target = Path(QStringLiteral("crash.mdb"));
    CreateTargetJetFile(target);
    const QByteArray before = FileHash(target);

    // The child, started on the target named: waits for it to open the file.
    const auto startChild = [&](QProcess &child, const QString &file) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEK_CRASH_TARGET"), file);
        env.insert(QStringLiteral("VEK_CRASH_SOURCE"), source);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=JetTargetTest.DISABLED_ImportChild"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        return child.waitForStarted() && child.waitForReadyRead(30000);  // "opened"
    };

    // One import left to run through, on a copy, times the import on this
    // machine as it is loaded now; the kills below fall at fractions of it.
    const QString whole = Path(QStringLiteral("whole.mdb"));
    ASSERT_TRUE(QFile::copy(target, whole));
    qint64 importMs = 0;
    {
        QProcess child;
        ASSERT_TRUE(startChild(child, whole));
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(child.waitForFinished(120000));
        importMs = timer.elapsed();
        ASSERT_TRUE(child.readAllStandardOutput().contains("imported"));
    }
    const auto videoCount = [&](const QString &file) {
        std::unique_ptr<DAODatabase> db = FEngine->OpenDatabase(file, Variant(false), Variant(true));
        const int videos = db->OpenRecordset(QStringLiteral("Video"), Variant(int32_t(1)))->RecordCount();
        db->Close();
        return videos;
    };
    const int imported = videoCount(whole);
    EXPECT_GT(imported, 150);

    // Killed while opening, while importing rows, while writing the file back:
    // the file is as it was, or (killed after it was put in place) holds the
    // whole import.
    int killedEarly = 0;
    for (const double at : {0.0, 0.1, 0.3, 0.6, 0.9}) {
        QProcess child;
        ASSERT_TRUE(startChild(child, target));
        const int ms = int(double(importMs) * at);
        QThread::msleep(ms);
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(30000);
        const QByteArray out = child.readAllStandardOutput();
        // The next open plays back the journal a kill left (a transaction
        // larger than the cache puts pages into the file before its
        // commit): the file then holds the whole import or none of it.
        const int videos = videoCount(target);
        if (videos != 0) {
            EXPECT_EQ(videos, imported) << "killed after " << ms << " ms: " << out.toStdString();
            break;
        }
        EXPECT_FALSE(out.contains("imported")) << "the file was not written";
        EXPECT_EQ(FileHash(target), before) << "killed after " << ms << " ms: not the file it was";
        ++killedEarly;
    }
    EXPECT_GE(killedEarly, 3);
    EXPECT_EQ(CheckJetFileIndexes(target).toStdString(), "");
}
