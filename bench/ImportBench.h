// The import benchmark harness.
//
// A case builds a synthetic source of N titles in a scratch folder and
// returns its importer dialog ready to Start (path edits filled). The harness
// makes a fresh development target database, runs the dialog's real Start
// headless (RunImportHeadless: message boxes answered, no modal loop),
// then times, for comparison, the faithful raw write of the same rows: the
// target's tables, columns, indexes and collation, filled with the imported
// rows through prepared SQLite statements in one transaction.
//
// Reported per case: titles per second, peak resident memory of the import
// (the kernel's high-water mark, reset just before it; the harness runs each
// case in a process of its own), rows written, the ratio of the import's time to
// the raw write's time, and the import's CPU seconds (all threads, and the
// import's own thread: the picture workers' share is the difference). With --jet each case runs a second time (in a process
// of its own) into a Jet 4 target, and the Jet run's titles per second are
// set against the SQLite target's of the same run.
//
// Adding an importer: write a maker
//     std::unique_ptr<TImporterDialog> MakeMyCase(int n, const QString &folder)
// that writes an n-title source file into folder and returns the dialog with
// its path edit(s) set, and add {"name", MakeMyCase} to the case table in
// import_bench.cpp.
#pragma once

#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "dao/DAOEngineRegistry.h"
#include "importers/ImporterFrame.h"
#include "importers/CsvText.h"
#include "importers/ImporterHeadless.h"
#include "platform/vcl/ButtonEdit.h"
#include "platform/daoengine/JetSql.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QString>

#include <malloc.h>
#include <libxml/xmlreader.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// The kind of a case's source (its first path edit), for the plain read
// set beside the import: an XML export streamed with libxml2's reader and
// thrown away, a text export decoded and split into its fields, a Jet
// database whose tables are each read once, every field of every row.
enum class TBenchSource { None, Xml, Csv, Jet };

struct TImportBenchCase {
    QString Name;
    std::function<std::unique_ptr<TImporterDialog>(int n, const QString &folder)> Make;
    TBenchSource Source = TBenchSource::None;
    // The importer's own reading of the source (its format reader, every
    // title taken apart, nothing written), on one thread; none for the Jet
    // sources, which the importers read while they write.
    std::function<void(const QString &path)> FormatRead;
};

struct TImportBenchResult {
    QString Name;
    int Titles = 0;        // records counted by Start
    qint64 Rows = 0;       // rows in the target after the import
    double Seconds = 0;    // Start, from the click to the report
    double SqliteSeconds = 0;
    double ReadSeconds = 0;  // the plain read of the source
    double FormatReadSeconds = 0;  // the importer's own reading of it
    long PeakRssKb = 0;
    double CpuSeconds = 0;      // CPU time of the import, every thread of the process
    double MainCpuSeconds = 0;  // of it, the import's own thread
    bool Succeeded = false;
    QString Report;        // the last message box's text

    double TitlesPerSecond() const { return Seconds > 0 ? Titles / Seconds : 0; }
    double Ratio() const { return SqliteSeconds > 0 ? Seconds / SqliteSeconds : 0; }
    double ReadRatio() const { return ReadSeconds > 0 ? Seconds / ReadSeconds : 0; }
};

// The plain read of a source of that kind (see TBenchSource); returns the
// seconds it took.
inline double PlainReadSeconds(TBenchSource kind, const QString &path, DAOLocalEngine &engine)
{
    QElapsedTimer timer;
    timer.start();
    switch (kind) {
    case TBenchSource::None:
        return 0;
    case TBenchSource::Xml: {
        xmlTextReaderPtr reader = xmlReaderForFile(QFile::encodeName(path).constData(), nullptr, 0);
        if (!reader)
            throw std::runtime_error("cannot read the XML source");
        int ret;
        while ((ret = xmlTextReaderRead(reader)) == 1) {
        }
        xmlFreeTextReader(reader);
        if (ret < 0)
            throw std::runtime_error("the XML source is not well-formed");
        break;
    }
    case TBenchSource::Csv: {
        CsvText::TLineReader reader(true);
        reader.Open(path);
        QString line;
        qsizetype fields = 0;
        while (reader.Next(line))
            fields += CsvText::SplitCsvFields(line, true).size();
        if (fields < 0)
            throw std::runtime_error("unreachable");
        break;
    }
    case TBenchSource::Jet: {
        std::unique_ptr<DAODatabase> db = engine.OpenDatabase(path, Variant(true), Variant(true));
        DAOTableDefs *defs = db->TableDefs();
        QStringList tables;
        for (int i = 0, count = defs->Count(); i < count; ++i) {
            const QString name = defs->GetItem(Variant(int32_t(i)))->Name();
            if (!name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                tables << name;
        }
        for (const QString &table : tables) {
            std::unique_ptr<DAORecordset> rs = db->OpenRecordset(table, Variant(int32_t(1)));
            const int fields = rs->Fields()->Count();
            if (rs->EOF_())
                continue;
            for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext())
                for (int f = 0; f < fields; ++f)
                    rs->GetCollect(Variant(int32_t(f)));
        }
        break;
    }
    }
    return timer.nsecsElapsed() / 1e9;
}

// The import's own peak: before it, the memory the source's making freed is
// handed back and the kernel's high-water mark is set to the memory in use
// (clear_refs 5); after it, that mark (VmHWM). Where the mark cannot be
// reset, the process's peak so far (getrusage).
inline bool ResetPeakRss()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Profiling only the import: with BENCH_PERF_CTL naming perf's control FIFO
// (perf record -D -1 --control fifo:FIFO ...), sampling is enabled for the
// import alone, not for making the source or the raw write.
inline void PerfControl(const char *command)
{
    const QByteArray fifo = qgetenv("BENCH_PERF_CTL");
    if (fifo.isEmpty())
        return;
    QFile ctl(QString::fromLocal8Bit(fifo));
    if (ctl.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        ctl.write(QByteArray(command) + '\n');
}

// CPU seconds (user and system) of the whole process and of the calling
// thread so far.
inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

inline long PeakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The faithful raw write of what an import wrote: a new SQLite file with the
// target's own tables and indexes (the same columns, types and collation,
// created from the target's schema), the same synchronous setting, and every
// row of the importer's tables copied into it through one prepared INSERT per
// table inside one transaction. The rows are read from the target in chunks
// outside the timing; only binding and stepping the INSERTs is timed.
// Returns the seconds; rows receives the number of rows written.
inline double FaithfulSqliteCopySeconds(const QString &target, const QString &path, qint64 *rows)
{
    auto open = [](const QString &file, int flags) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("cannot open a comparison database");
        }
        RegisterJetFunctions(db);
        return std::unique_ptr<sqlite3, decltype(&sqlite3_close)>(db, &sqlite3_close);
    };
    auto src = open(target, SQLITE_OPEN_READONLY);
    auto dst = open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    auto exec = [](sqlite3 *db, const QByteArray &sql) {
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    };
    auto prepare = [](sqlite3 *db, const QByteArray &sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>(stmt, &sqlite3_finalize);
    };
    exec(dst.get(), "PRAGMA synchronous=NORMAL");
    {
        // Tables first, then their indexes, as the schema lists them.
        auto schema = prepare(src.get(), "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL "
                                         "AND substr(name, 1, 7) <> 'sqlite_' ORDER BY type = 'index', rowid");
        while (sqlite3_step(schema.get()) == SQLITE_ROW)
            exec(dst.get(), QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(schema.get(), 0))));
    }

    constexpr int kChunk = 20000;
    double seconds = 0;
    *rows = 0;
    ::sync();  // the import's writes reach the disk before, not during, the timing
    exec(dst.get(), "BEGIN");
    for (const TSchemaTable &t : TargetSchema()) {
        const QByteArray name = '"' + t.Name.toUtf8() + '"';
        auto select = prepare(src.get(), "SELECT * FROM " + name + " ORDER BY rowid");
        const int columns = sqlite3_column_count(select.get());
        QByteArray sql = "INSERT INTO " + name + " VALUES (";
        for (int c = 0; c < columns; ++c)
            sql += c ? ",?" : "?";
        auto insert = prepare(dst.get(), sql + ')');
        std::vector<sqlite3_value *> chunk;
        chunk.reserve(size_t(kChunk) * columns);
        bool more = true;
        while (more) {
            chunk.clear();
            int n = 0;
            while (n < kChunk && (more = sqlite3_step(select.get()) == SQLITE_ROW)) {
                for (int c = 0; c < columns; ++c)
                    chunk.push_back(sqlite3_value_dup(sqlite3_column_value(select.get(), c)));
                ++n;
            }
            QElapsedTimer timer;
            timer.start();
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < columns; ++c)
                    sqlite3_bind_value(insert.get(), c + 1, chunk[size_t(r) * columns + c]);
                if (sqlite3_step(insert.get()) != SQLITE_DONE)
                    throw std::runtime_error(sqlite3_errmsg(dst.get()));
                sqlite3_reset(insert.get());
            }
            seconds += timer.nsecsElapsed() / 1e9;
            for (sqlite3_value *v : chunk)
                sqlite3_value_free(v);
            *rows += n;
        }
    }
    QElapsedTimer timer;
    timer.start();
    exec(dst.get(), "COMMIT");
    return seconds + timer.nsecsElapsed() / 1e9;
}

// Runs one case with n titles in a scratch folder of its own below folder,
// into a new target (with jet, a real Jet 4 file as make-devdb makes it)
// opened read-write and exclusive, as the program opens a user's Marquelle
// database.
inline TImportBenchResult RunImportBench(const TImportBenchCase &c, int n, const QString &folder, bool jet = false)
{
    // With BENCH_SOURCES naming a folder, a case's sources are kept there
    // (in <case>-<titles>) and used again by later runs: the Jet sources
    // take long to write. Only the targets are made anew.
    const QString kept = qEnvironmentVariable("BENCH_SOURCES");
    const QString dir = !kept.isEmpty() ? QDir(kept).filePath(c.Name + QLatin1Char('-') + QString::number(n))
                                        : QDir(folder).filePath(c.Name + (jet ? QStringLiteral("-jet") : QString()));
    if (kept.isEmpty())
        QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    for (const char *made : {"target.mdb", "plain.sqlite"})
        QFile::remove(QDir(dir).filePath(QLatin1String(made)));

    TImportBenchResult result;
    result.Name = c.Name + (jet ? QStringLiteral(" (Jet)") : QString());
    ResetDAOEngineFactory();
    RegisterStandardDAOEngines();
    std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
    const QString target = QDir(dir).filePath(QStringLiteral("target.mdb"));
    if (jet)
        CreateTargetJetFile(target);
    else
        CreateTargetDatabaseFile(*engine, target);
    std::unique_ptr<DAODatabase> db = engine->OpenDatabase(target, Variant(true), Variant(false));
    std::unique_ptr<TImporterDialog> dialog = c.Make(n, dir);
    const QString sourcePath = dialog->PathEdits.empty() ? QString() : dialog->PathEdits.front()->text();

    // The source and the target are made: their writes reach the disk
    // before the timing, not during it.
    ::sync();
    ResetPeakRss();
    PerfControl("enable");
    const double cpuBefore = ProcessCpuSeconds(), mainBefore = ThreadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    const THeadlessRun run = RunImportHeadless(*dialog, *db);
    result.Seconds = timer.nsecsElapsed() / 1e9;
    result.MainCpuSeconds = ThreadCpuSeconds() - mainBefore;
    result.CpuSeconds = ProcessCpuSeconds() - cpuBefore;
    PerfControl("disable");
    result.PeakRssKb = PeakRssKb();
    result.Titles = run.RecordCount;
    result.Succeeded = run.Succeeded;
    result.Report = run.Report().Text;

    // The plain read of the source, on the import's engine.
    if (!jet && !sourcePath.isEmpty())
        result.ReadSeconds = PlainReadSeconds(c.Source, sourcePath, *engine);

    // A Jet target is set against the SQLite target's run, not against a raw
    // write (the faithful copy reads its rows from an SQLite target).
    if (jet)
        for (const TSchemaTable &t : TargetSchema())
            result.Rows += db->OpenRecordset(t.Name, Variant(int32_t(1)))->RecordCount();
    dialog.reset();
    db.reset();
    engine.reset();
    ResetDAOEngineFactory();

    if (!jet)
        result.SqliteSeconds = FaithfulSqliteCopySeconds(target, QDir(dir).filePath(QStringLiteral("plain.sqlite")),
                                                         &result.Rows);
    if (!jet && !sourcePath.isEmpty() && c.FormatRead) {
        QElapsedTimer timer;
        timer.start();
        c.FormatRead(sourcePath);
        result.FormatReadSeconds = timer.nsecsElapsed() / 1e9;
    }
    return result;
}

inline void PrintImportBench(const TImportBenchResult &r)
{
    std::printf("%-26s %7d titles %8.3f s %9.1f titles/s  peak RSS %6.1f MB  rows %8lld",
                r.Name.toUtf8().constData(), r.Titles, r.Seconds, r.TitlesPerSecond(), r.PeakRssKb / 1024.0,
                static_cast<long long>(r.Rows));
    if (r.SqliteSeconds > 0)
        std::printf("  raw write %7.4f s  ratio %7.1f", r.SqliteSeconds, r.Ratio());
    std::printf("  cpu %7.3f s (main thread %7.3f s)", r.CpuSeconds, r.MainCpuSeconds);
    if (r.ReadSeconds > 0)
        std::printf("  plain read %7.4f s  import/read %6.1f", r.ReadSeconds, r.ReadRatio());
    if (r.ReadSeconds > 0 && r.FormatReadSeconds > 0)
        std::printf("  format read %7.4f s (%.1f x plain read)", r.FormatReadSeconds,
                    r.FormatReadSeconds / r.ReadSeconds);
    std::printf("%s\n", r.Succeeded ? "" : "  FAILED");
    if (!r.Succeeded)
        std::printf("    %s\n", r.Report.toUtf8().constData());
}

// ------------------------------------------------------------ Pictures

// A cover as a scanner or a web site gives it: 400 x 600, a gradient with
// some grain, JPEG at quality 85 (about 45 KB). Each seed gives other
// pixels, so no two covers of a run share their bytes.
inline QByteArray BenchCoverJpeg(int seed)
{
    QImage image(400, 600, QImage::Format_RGB32);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28);
            line[x] = qRgb((x * 200 / 400 + grain + seed * 37) & 0xff, (y * 200 / 600 + grain) & 0xff,
                           (120 + grain + (x ^ y) / 16) & 0xff);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The same cover as a PNG.
inline QByteArray BenchCoverPng(int seed)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage::fromData(BenchCoverJpeg(seed)).save(&buffer, "PNG");
    return bytes;
}

// Writes a cover of its own under each of the names: the k-th name (from
// 0) gets cover(firstSeed + k).
inline void WriteBenchCovers(const QString &folder, const QStringList &names, int firstSeed,
                             QByteArray (*cover)(int) = BenchCoverJpeg)
{
    QDir().mkpath(folder);
    for (qsizetype k = 0; k < names.size(); ++k) {
        const QByteArray bytes = cover(firstSeed + int(k));
        QFile file(QDir(folder).filePath(names.at(k)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a cover");
    }
}

// ------------------------------------------------------------ Synthetic case

// A tiny importer over an in-memory list: per title the five rows, a title,
// a sort title, a format lookup, a genre link and a synopsis memo. It stands
// for the per-title cost of the frame until the real importers have cases.
class TBenchListImporter : public TImporterDialog
{
public:
    explicit TBenchListImporter(int n) : TImporterDialog(ImporterLayout(1)), FCount(n) {}

protected:
    QStringList TargetTables() const override
    {
        return {QStringLiteral("Video"),       QStringLiteral("Contents"),       QStringLiteral("Media"),
                QStringLiteral("VideoCustom"), QStringLiteral("ContentsCustom"), QStringLiteral("GenreLink")};
    }
    void OpenSource() override { FPos = 0; }
    bool NextRecord() override { return ++FPos <= FCount; }
    void ImportRecord() override
    {
        static const QString formats[] = {QStringLiteral("DVD"), QStringLiteral("Blu-ray"), QStringLiteral("VHS")};
        static const QString genres[] = {QStringLiteral("Drama"), QStringLiteral("Comedy"), QStringLiteral("Western"),
                                         QStringLiteral("Horror"), QStringLiteral("Documentary")};
        const QString title = QStringLiteral("The Synthetic Title %1").arg(FPos);
        Rows().CreateTitleRows();
        DAORecordset &video = Rows().Rs(QStringLiteral("Video"));
        DAORecordset &contents = Rows().Rs(QStringLiteral("Contents"));
        for (DAORecordset *rs : {&video, &contents}) {
            rs->SetCollect(QStringLiteral("Title"), Variant(title));
            rs->SetCollect(QStringLiteral("TitleSort"), Variant(QStringLiteral("Synthetic Title %1, The").arg(FPos)));
        }
        Rows().Rs(QStringLiteral("Media")).SetCollect(QStringLiteral("Title"), Variant(title));
        video.SetCollect(QStringLiteral("NumberOfSegments"), Variant(uint8_t(1)));
        Rows().SetLookup(video, QStringLiteral("FormatID"), QStringLiteral("Format"), formats[FPos % 3]);
        TImportRows::SetMemo(contents, QStringLiteral("Synopsis"),
                QStringLiteral("A synthetic synopsis of title %1, long enough to be a real one.").arg(FPos));
        Rows().AddLinkRow(QStringLiteral("GenreLink"), QStringLiteral("ContentsID"), QStringLiteral("GenreID"),
                   QStringLiteral("Genre"), genres[FPos % 5]);
        Rows().UpdateTitleRows();
    }

private:
    int FCount;
    int FPos = 0;
};

inline TImportBenchCase SyntheticListCase()
{
    return {QStringLiteral("synthetic-list"),
            [](int n, const QString &) -> std::unique_ptr<TImporterDialog> {
                return std::make_unique<TBenchListImporter>(n);
            },
            TBenchSource::None, {}};
}
