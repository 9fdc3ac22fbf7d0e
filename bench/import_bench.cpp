// Import speed: each case's importer runs headless through the real dialog
// code into a fresh development database, each case in a process of its own
// (so that its peak memory is its own).
//
//   bench_import_bench [--jet] [titles [case ...]]   (default: 2000 titles, all cases)
//
// With --jet each case runs once more into a Jet 4 target, and its titles per
// second are set against the SQLite target's.
//
// The movie-collector case repeats the movies of the real Movie Collector
// export beside the checkout (VEK_REAL_TESTDATA_DIR) up to the number of
// titles; "bench_import_bench 2002 movie-collector" is the 2,002-title file.
// It is skipped with a message when that export is absent.
#include "CsvBenchCases.h"
#include "DVDProfiler3Bench.h"
#include "ImportBench.h"
#include "JetBenchCases.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/ButtonEdit.h"
#include "support/UserFolders.h"

#include "importers/F_MovieCollector.h"
#include "importers/MovieCollectorFormat.h"
#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const kMovieCollectorExport = "moviecollector/tellico_collectorz_movies.xml";

QString MovieCollectorExportPath()
{
    return QStringLiteral(VEK_REAL_TESTDATA_DIR "/") + QLatin1String(kMovieCollectorExport);
}

// Movie Collector: the real export's movies repeated up to n titles, inside
// the export's own document (everything before the first and after the last
// movie kept as it is).
TImportBenchCase MovieCollectorCase()
{
    return {QStringLiteral("movie-collector"), [](int n, const QString &folder) -> std::unique_ptr<TImporterDialog> {
                QFile source(MovieCollectorExportPath());
                if (!source.open(QIODevice::ReadOnly))
                    throw Exception(QStringLiteral("cannot read ") + source.fileName());
                const QByteArray xml = source.readAll();
                QList<QByteArray> movies;
                qsizetype from = xml.indexOf("<movie>");
                const qsizetype head = from;
                qsizetype tail = -1;
                while (from >= 0) {
                    const qsizetype end = xml.indexOf("</movie>", from);
                    if (end < 0)
                        break;
                    tail = end + qsizetype(sizeof "</movie>") - 1;
                    movies << xml.mid(from, tail - from);
                    from = xml.indexOf("<movie>", tail);
                }
                if (movies.isEmpty())
                    throw Exception(QStringLiteral("no movies in ") + source.fileName());
                const QString path = QDir(folder).filePath(QStringLiteral("movies.xml"));
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(xml.left(head)) < 0)
                    throw Exception(QStringLiteral("cannot write the source"));
                for (int i = 0; i < n; ++i)
                    file.write(movies.at(i % movies.size()) + "\n    ");
                file.write(xml.mid(tail));
                file.close();
                auto dialog = std::make_unique<TfrmMovieCollector>();
                dialog->txtXML->setText(path);
                return dialog;
            },
            TBenchSource::Xml, [](const QString &path) {
                TXmlRecordReader xml;
                xml.Open(path, QStringLiteral("movie"), false);
                for (TXmlNode m = xml.Next(); !m.IsNull(); m = xml.Next())
                    (void)ReadMcTitle(m);
            }};
}

// One row per importer; importer engineers add theirs here.
std::vector<TImportBenchCase> Cases()
{
    return {SyntheticListCase(),          MovieCollectorCase(),       DVDProfiler3Case(),
            DVDProfiler3NoCoversCase(),   AntMovieCatalogCase(),      AntMovieCatalogCase(true),
            DVDCollectorCase(),           ExtremeMovieManagerCase(),  MovieLibraryCase(),
            AllMyMoviesCase(true),        AllMyMoviesCase(false)};
}

// Runs one case in this process, into an SQLite or (jet) a Jet 4 target.
// With speedLine, a last line "speed=<titles per second>" tells the parent
// process the figure it sets the Jet run against.
int RunCase(const TImportBenchCase &c, int titles, bool jet, bool speedLine)
{
    if (c.Name == QLatin1String("movie-collector") && !QFileInfo::exists(MovieCollectorExportPath())) {
        std::printf("%-26s skipped: the real export %s is not in %s\n", c.Name.toUtf8().constData(),
                    kMovieCollectorExport, VEK_REAL_TESTDATA_DIR);
        return 0;
    }
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    // BENCH_KEEP set: the source and the target stay for a look at them.
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) {
        scratch.setAutoRemove(false);
        std::fprintf(stderr, "kept in %s\n", QFile::encodeName(scratch.path()).constData());
    }
    try {
        const TImportBenchResult r = RunImportBench(c, titles, scratch.path(), jet);
        PrintImportBench(r);
        if (speedLine)
            std::printf("speed=%.6f\n", r.TitlesPerSecond());
        return r.Succeeded ? 0 : 1;
    } catch (const std::exception &e) {
        std::printf("%-26s error: %s\n", c.Name.toUtf8().constData(), ExceptionMessage(e).toUtf8().constData());
        return 1;
    }
}

// Runs one case in a child process of this program; returns its titles per
// second (0 when it failed or was skipped) and counts a failure.
double RunCaseInChild(const TImportBenchCase &c, int titles, bool jet, int *failures)
{
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--child")};
    if (jet)
        args << QStringLiteral("--jet");
    args << QString::number(titles) << c.Name;
    child.start(QCoreApplication::applicationFilePath(), args);
    double speed = 0;
    const bool finished = child.waitForFinished(-1);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("speed="))
            speed = line.mid(6).toDouble();
        else if (!line.isEmpty())
            std::printf("%s\n", line.constData());
    }
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ++*failures;
        return 0;
    }
    return speed;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The importers' debug log and settings go to a scratch home, never into
    // the user's Documents.
    QTemporaryDir folders;
    vektest::RedirectUserFolders(folders.path());
    QApplication app(argc, argv);

    QStringList args;
    bool jet = false;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--jet")
            jet = true;
        else if (QByteArray(argv[i]) == "--child")
            child = true;
        else
            args << QString::fromLocal8Bit(argv[i]);
    }
    const int titles = !args.isEmpty() ? args[0].toInt() : 2000;
    if (titles < 0) {
        std::fprintf(stderr, "usage: %s [--jet] [titles [case ...]]\n", argv[0]);
        return 2;
    }
    const QStringList wanted = args.mid(1);

    std::vector<const TImportBenchCase *> chosen;
    const std::vector<TImportBenchCase> cases = Cases();
    for (const TImportBenchCase &c : cases)
        if (wanted.isEmpty() || wanted.contains(c.Name))
            chosen.push_back(&c);
    if (child && chosen.size() == 1)
        return RunCase(*chosen.front(), titles, jet, true);
    if (chosen.size() == 1 && !jet)
        return RunCase(*chosen.front(), titles, false, false);

    // Each case (and with --jet each target) in a child process of this
    // program, so that its peak memory is its own.
    int failures = 0;
    for (const TImportBenchCase *c : chosen) {
        const double sqlite = RunCaseInChild(*c, titles, false, &failures);
        if (!jet)
            continue;
        const double jetSpeed = RunCaseInChild(*c, titles, true, &failures);
        if (sqlite > 0 && jetSpeed > 0)
            std::printf("%-26s Jet target at %.2f of the SQLite target's titles per second\n",
                        c->Name.toUtf8().constData(), jetSpeed / sqlite);
    }
    return failures ? 1 : 0;
}
