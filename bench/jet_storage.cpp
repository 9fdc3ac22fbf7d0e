// Jet 4 targets at real size: the cost of an import, a commit and an open
// follows the work, not the size of the file. Each figure is a ratio of two
// timings of this one run (a big target against an empty one, a Jet target
// against an SQLite one), repeated; the median of the repetitions and their
// spread are printed, with the figure each goal names.
//
//   bench_jet_storage [--titles N] [--repeat R] [--memory M] [FOLDER]
//
// The big target: a Marquelle database (as make-devdb makes it) into which N
// (20,000) generated Ant Movie Catalog titles are imported through the real
// importer, each title then given a cover (a VideoImage row: a picture of
// 24 KB and a thumbnail of 4 KB), about 600 MB in all. Then:
//   import      2,000 titles into a copy of the big target and into an
//               empty one (goal: at most 1.5x)
//   vs-sqlite   2,000 titles into an empty Jet target and into an empty
//               SQLite target (goal: the Jet one at least 0.8x as fast)
//   commit      one row added and committed in the big target and in the
//               empty one (goal: at most 3x)
//   open        the target opened, one row written and committed, the
//               target closed: big against empty (goal: at most 3x)
//   reuse       half the titles of a copy of the big target deleted (with
//               their covers), as many imported again with covers: the
//               file's size against the big target's, which holds as much
//               (goal: at most 1.5x)
//   memory      M (100,000) titles into an empty Jet target and into a copy
//               of the big target, each in a process of its own: the peak
//               resident memory of each (goal: under 150 MB, and flat)
// Use a Release build; the folder (a temporary one by default) needs about
// 3 GB.
//
//   bench_jet_storage --write-phase N[,N...] [--repeat R] [FOLDER]
//
// instead times the phases of the commit of an import of N titles into an
// empty target, each import in a process of its own, R (3) times: the
// journal (from its making until the file is first written), the write
// phase (the file's pages written and flushed: the only time the file
// holds anything uncommitted) and the end (the journal's end flushed and
// the journal removed); the median of the runs and their spread.
#include "CsvBenchCases.h"
#include "ImportBench.h"

#include "platform/daoengine/DaoFileIo.h"
#include "platform/vcl/Application.h"
#include "support/UserFolders.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Engine {
    std::unique_ptr<DAOLocalEngine> engine;
    Engine()
    {
        ResetDAOEngineFactory();
        RegisterStandardDAOEngines();
        engine = CreateDefaultDAOEngine();
    }
    ~Engine()
    {
        engine.reset();
        ResetDAOEngineFactory();
    }
    std::unique_ptr<DAODatabase> open(const QString &path) { return engine->OpenDatabase(path, Variant(true), Variant(false)); }
};

double Seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// Imports n generated titles (from `first` on) into the target at path.
double Import(Engine &e, const QString &target, int n, const QString &scratch)
{
    std::unique_ptr<DAODatabase> db = e.open(target);
    std::unique_ptr<TImporterDialog> dialog = AntMovieCatalogCase().Make(n, scratch);
    QElapsedTimer t;
    t.start();
    const THeadlessRun run = RunImportHeadless(*dialog, *db);
    const double s = Seconds(t);
    if (!run.Succeeded)
        throw std::runtime_error(("the import failed: " + run.Report().Text).toStdString());
    return s;
}

// A cover for every title that has none.
void AddCovers(Engine &e, const QString &target)
{
    std::unique_ptr<DAODatabase> db = e.open(target);
    db->BeginTrans();
    std::unique_ptr<DAORecordset> videos =
        db->OpenRecordset(QStringLiteral("SELECT VideoID FROM Video WHERE VideoID NOT IN (SELECT VideoID FROM VideoImage)"),
                          Variant(int32_t(dao::dbOpenSnapshot)));
    std::unique_ptr<DAORecordset> images = db->OpenRecordset(QStringLiteral("VideoImage"), Variant(int32_t(dao::dbOpenTable)));
    QByteArray picture(24 * 1024, Qt::Uninitialized), thumbnail(4 * 1024, Qt::Uninitialized);
    uint32_t seed = 12345;
    for (; !videos->EOF_(); videos->MoveNext()) {
        for (char &c : picture)
            c = char((seed = seed * 1103515245u + 12345u) >> 24);
        for (char &c : thumbnail)
            c = char((seed = seed * 1103515245u + 12345u) >> 24);
        images->AddNew();
        images->SetCollect(QStringLiteral("VideoID"), videos->GetCollect(QStringLiteral("VideoID")));
        images->SetCollect(QStringLiteral("Index"), Variant(int16_t(0)));
        images->SetCollect(QStringLiteral("Image"), Variant(picture));
        images->SetCollect(QStringLiteral("ImageThumbnail"), Variant(thumbnail));
        images->SetCollect(QStringLiteral("ImageType"), Variant(uint8_t(1)));
        images->Update();
    }
    images.reset();
    videos.reset();
    db->CommitTrans();
}

double OneRow(Engine &e, DAODatabase &db)
{
    (void)e;
    QElapsedTimer t;
    t.start();
    std::unique_ptr<DAORecordset> rs = db.OpenRecordset(QStringLiteral("Format"), Variant(int32_t(dao::dbOpenTable)));
    rs->AddNew();
    rs->SetCollect(QStringLiteral("Format"), Variant(QStringLiteral("Format %1").arg(QDateTime::currentMSecsSinceEpoch())));
    rs->Update();
    return Seconds(t);
}

bool Copy(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

struct Stat {
    double median = 0, low = 0, high = 0;
};

Stat Of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void Print(const char *name, const Stat &s, const char *goal)
{
    std::printf("%-10s %8.2f   (%.2f .. %.2f)   %s\n", name, s.median, s.low, s.high, goal);
    std::fflush(stdout);
}

// The peak resident memory (MB) of a child importing n titles into target.
double ChildMemory(const QString &target, int n, const QString &scratch)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-memory"), target, QString::number(n), scratch});
    child.waitForFinished(-1);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("peak="))
            return line.mid(5).toDouble();
    return -1;
}

// The phases of the commits a child makes (seconds), from the file calls
// the engine makes: the commit whose write phase is the longest.
struct Phases {
    double journal = 0, write = 0, end = 0;
};

Phases WatchedImport(const QString &target, int n, const QString &scratch)
{
    QElapsedTimer clock;
    clock.start();
    struct Commit {
        qint64 journal = -1, firstWrite = -1, synced = -1, ended = -1;
        bool syncing = false;
    } current, longest;
    auto closeCommit = [&] {
        if (current.firstWrite >= 0 && current.synced >= 0
            && (longest.firstWrite < 0 || current.synced - current.firstWrite > longest.synced - longest.firstWrite))
            longest = current;
    };
    daofileio::Plan plan;
    plan.watch = [&](daofileio::Kind kind, daofileio::Op op) {
        const qint64 now = clock.nsecsElapsed();
        using daofileio::Kind;
        using daofileio::Op;
        if (current.syncing) {  // the call after the file's flush
            current.synced = now;
            current.syncing = false;
        }
        if (kind == Kind::Journal && op == Op::Open && current.firstWrite >= 0) {
            closeCommit();
            current = {};
        }
        if (kind == Kind::Journal && op == Op::Open && current.journal < 0)
            current.journal = now;
        else if (kind == Kind::Database && op == Op::Write && current.journal >= 0 && current.firstWrite < 0)
            current.firstWrite = now;
        else if (kind == Kind::Database && op == Op::Sync && current.firstWrite >= 0)
            current.syncing = true;
        else if (kind == Kind::Journal && op == Op::Unlink && current.synced >= 0)
            current.ended = now;
    };
    daofileio::ScopedPlan inForce(plan);
    {
        Engine e;
        Import(e, target, n, scratch);
    }
    closeCommit();
    if (longest.firstWrite < 0 || longest.ended < 0)
        throw std::runtime_error("no commit wrote the target");
    return {(longest.firstWrite - longest.journal) / 1e9, (longest.synced - longest.firstWrite) / 1e9,
            (longest.ended - longest.synced) / 1e9};
}

int WritePhases(const QString &folder, const QStringList &counts, int repeat)
{
    const QString empty = QDir(folder).filePath(QStringLiteral("empty.mdb"));
    QFile::remove(empty);
    CreateTargetJetFile(empty);
    std::printf("%-8s %-28s %-28s %-28s %s\n", "titles", "journal s (min .. max)", "write phase s (min .. max)",
                "end s (min .. max)", "file MB");
    for (const QString &count : counts) {
        std::vector<double> journal, write, end;
        double size = 0;
        for (int r = 0; r < repeat; ++r) {
            const QString target = QDir(folder).filePath(QStringLiteral("phases.mdb"));
            const QString scratch = QDir(folder).filePath(QStringLiteral("source-phases"));
            QDir(scratch).removeRecursively();
            QDir().mkpath(scratch);
            Copy(empty, target);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-write-phase"), target, count, scratch});
            child.waitForFinished(-1);
            for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
                if (line.startsWith("phases=")) {
                    const QList<QByteArray> v = line.mid(7).split(' ');
                    journal.push_back(v.value(0).toDouble());
                    write.push_back(v.value(1).toDouble());
                    end.push_back(v.value(2).toDouble());
                }
            size = QFileInfo(target).size() / 1048576.0;
        }
        if (journal.empty())
            throw std::runtime_error("the child measured nothing");
        const Stat j = Of(journal), w = Of(write), e = Of(end);
        std::printf("%-8s %7.3f (%.3f .. %.3f)      %7.3f (%.3f .. %.3f)      %7.3f (%.3f .. %.3f)      %.0f\n",
                    qPrintable(count), j.median, j.low, j.high, w.median, w.low, w.high, e.median, e.low, e.high, size);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folders;
    vektest::RedirectUserFolders(folders.path());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && args[1] == QLatin1String("--child-memory")) {
            Engine e;
            ResetPeakRss();
            Import(e, args[2], args[3].toInt(), args[4]);
            std::printf("peak=%.1f\n", PeakRssKb() / 1024.0);
            return 0;
        }
        if (args.size() == 5 && args[1] == QLatin1String("--child-write-phase")) {
            const Phases p = WatchedImport(args[2], args[3].toInt(), args[4]);
            std::printf("phases=%.4f %.4f %.4f\n", p.journal, p.write, p.end);
            return 0;
        }
        QCommandLineParser parser;
        parser.addOption({QStringLiteral("titles"), QStringLiteral("titles of the big target"), QStringLiteral("n"), QStringLiteral("20000")});
        parser.addOption({QStringLiteral("repeat"), QStringLiteral("repetitions"), QStringLiteral("r"), QStringLiteral("3")});
        parser.addOption({QStringLiteral("memory"), QStringLiteral("titles of the memory case (0: none)"), QStringLiteral("m"), QStringLiteral("100000")});
        parser.addOption({QStringLiteral("write-phase"), QStringLiteral("time the phases of the commit of imports of these titles"), QStringLiteral("n,n")});
        parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("where the targets go"));
        parser.process(app);
        const int titles = parser.value(QStringLiteral("titles")).toInt();
        const int repeat = std::max(1, parser.value(QStringLiteral("repeat")).toInt());
        const int memoryTitles = parser.value(QStringLiteral("memory")).toInt();
        QTemporaryDir own;
        const QString folder = parser.positionalArguments().value(0, own.path());
        QDir().mkpath(folder);
        if (parser.isSet(QStringLiteral("write-phase")))
            return WritePhases(folder, parser.value(QStringLiteral("write-phase")).split(QLatin1Char(',')), repeat);
        auto at = [&](const char *name) { return QDir(folder).filePath(QLatin1String(name)); };
        auto scratch = [&](const char *name) {
            const QString dir = QDir(folder).filePath(QLatin1String(name));
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            return dir;
        };

        // The targets.
        const QString empty = at("empty.mdb"), big = at("big.mdb");
        QFile::remove(empty);
        CreateTargetJetFile(empty);
        {
            QElapsedTimer t;
            t.start();
            Copy(empty, big);
            Engine e;
            Import(e, big, titles, scratch("source-big"));
            AddCovers(e, big);
            std::printf("big target: %d titles with covers, %.0f MB, made in %.1f s\n", titles,
                        QFileInfo(big).size() / 1048576.0, Seconds(t));
        }
        std::printf("%-10s %8s   %-16s   %s\n", "case", "median", "(min .. max)", "goal");
        std::vector<double> importRatio, sqliteRatio, commitRatio, openRatio;
        for (int r = 0; r < repeat; ++r) {
            Engine e;
            // import: 2,000 titles into the big target and into an empty one.
            Copy(big, at("big-copy.mdb"));
            Copy(empty, at("empty-copy.mdb"));
            const double intoBig = Import(e, at("big-copy.mdb"), 2000, scratch("source-2000"));
            const double intoEmpty = Import(e, at("empty-copy.mdb"), 2000, scratch("source-2000"));
            importRatio.push_back(intoBig / intoEmpty);
            // vs-sqlite: the same into an empty SQLite target.
            {
                const QString sqlite = at("empty.sqlite");
                QFile::remove(sqlite);
                CreateTargetDatabase(*e.engine, sqlite).reset();
                Copy(empty, at("empty-copy.mdb"));
                const double jet = Import(e, at("empty-copy.mdb"), 2000, scratch("source-2000"));
                const double lite = Import(e, sqlite, 2000, scratch("source-2000"));
                sqliteRatio.push_back(lite / jet);
            }
            // commit: one row, in each target, 20 times.
            {
                auto bigDb = e.open(at("big-copy.mdb"));
                auto emptyDb = e.open(at("empty-copy.mdb"));
                std::vector<double> b, m;
                for (int k = 0; k < 20; ++k) {
                    b.push_back(OneRow(e, *bigDb));
                    m.push_back(OneRow(e, *emptyDb));
                }
                commitRatio.push_back(Of(b).median / Of(m).median);
            }
            // open: open, one row, close.
            {
                auto openWrite = [&](const QString &path) {
                    QElapsedTimer t;
                    t.start();
                    auto db = e.open(path);
                    OneRow(e, *db);
                    db.reset();
                    return Seconds(t);
                };
                std::vector<double> b, m;
                for (int k = 0; k < 5; ++k) {
                    b.push_back(openWrite(at("big-copy.mdb")));
                    m.push_back(openWrite(at("empty-copy.mdb")));
                }
                openRatio.push_back(Of(b).median / Of(m).median);
            }
        }
        Print("import", Of(importRatio), "2,000 titles into the big target / into an empty one: at most 1.5");
        Print("vs-sqlite", Of(sqliteRatio), "Jet target speed / SQLite target speed: at least 0.8");
        Print("commit", Of(commitRatio), "one-row commit, big / empty: at most 3");
        Print("open", Of(openRatio), "open and first row, big / empty: at most 3");
        // reuse: half the titles deleted, as many imported again.
        {
            Engine e;
            const QString reused = at("reused.mdb");
            Copy(big, reused);
            {
                auto db = e.open(reused);
                db->BeginTrans();
                for (const char *sql :
                     {"DELETE FROM VideoImage WHERE VideoID IN (SELECT VideoID FROM Video WHERE VideoID MOD 2 = 0)",
                      "DELETE FROM Contents WHERE VideoID IN (SELECT VideoID FROM Video WHERE VideoID MOD 2 = 0)",
                      "DELETE FROM Video WHERE VideoID MOD 2 = 0"})
                    db->Execute(QString::fromLatin1(sql));
                db->CommitTrans();
            }
            Import(e, reused, titles / 2, scratch("source-half"));
            AddCovers(e, reused);
            const double ratio = double(QFileInfo(reused).size()) / double(QFileInfo(big).size());
            Print("reuse", {ratio, ratio, ratio}, "size after deleting half and importing as many / the big target's: at most 1.5");
        }
        if (memoryTitles > 0) {
            Copy(empty, at("memory-empty.mdb"));
            Copy(big, at("memory-big.mdb"));
            const double intoEmpty = ChildMemory(at("memory-empty.mdb"), memoryTitles, scratch("source-memory"));
            const double intoBig = ChildMemory(at("memory-big.mdb"), memoryTitles, scratch("source-memory"));
            std::printf("%-10s %8.1f MB into an empty target, %.1f MB into the big one (%d titles): under 150 MB, flat\n",
                        "memory", intoEmpty, intoBig, memoryTitles);
        }
        return 0;
    } catch (const std::exception &ex) {
        std::fprintf(stderr, "bench_jet_storage: %s\n", ExceptionMessage(ex).toUtf8().constData());
        return 1;
    }
}
