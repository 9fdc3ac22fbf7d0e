// Reading speed of the Jet file reader: writes a Jet 4 file of N movies
// (default 10,000), each with a cover picture, into a temporary folder, then
// reads every row of every table with JetFile and, in the same run, exports
// every table with mdbtools' mdb-export; prints both times and their ratio.
//
//   bench_jetread [rows] [picture-bytes]
#include "platform/daoengine/jet/JetFile.h"
#include "support/jetwriter/JetWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int pictureBytes = argc > 2 ? std::max(0, atoi(argv[2])) : 20000;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath("bench.mdb");
    {
        JetWriter w;
        JetTableBuilder &t = w.addTable("Movies");
        t.addColumn("MovieID", JetType::Long, 0, true)
            .addColumn("Title", JetType::Text, 100)
            .addColumn("Year", JetType::Integer)
            .addColumn("Added", JetType::DateTime)
            .addColumn("Price", JetType::Currency)
            .addColumn("Seen", JetType::Boolean)
            .addColumn("Plot", JetType::Memo)
            .addColumn("Cover", JetType::LongBinary);
        t.addIndex("PrimaryKey", {"MovieID"}, JetIndexKind::Primary);
        QByteArray picture(pictureBytes, '\0');
        for (int i = 0; i < pictureBytes; ++i)
            picture[i] = char((i * 37) & 0xFF);
        for (int i = 0; i < rows; ++i)
            t.addRow({JetValue(), QStringLiteral("Movie number %1").arg(i), 1950 + i % 70, 30000.0 + i,
                      JetValue::currency(int64_t(i) * 125), i % 2 == 0,
                      QStringLiteral("The plot of movie %1, told at some length. ").arg(i).repeated(4), picture});
        QString err;
        if (!w.save(path, &err)) {
            std::fprintf(stderr, "cannot write the test file: %s\n", qPrintable(err));
            return 1;
        }
    }
    std::printf("file: %d rows, %d-byte pictures, %lld bytes\n", rows, pictureBytes,
                (long long)QFileInfo(path).size());

    QElapsedTimer timer;
    timer.start();
    JetError err;
    auto db = JetFile::open(path, &err);
    if (!db) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(err.message));
        return 1;
    }
    qint64 seen = 0, bytes = 0;
    for (const QString &table : db->tableNames()) {
        const bool ok = db->readRows(
            table,
            [&](const QList<Variant> &values) {
                ++seen;
                for (const Variant &v : values)
                    bytes += v.IsByteArray() ? v.RawBytes().size() : v.IsString() ? v.RawString().size() : 0;
                return true;
            },
            &err);
        if (!ok) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(table), qPrintable(err.message));
            return 1;
        }
    }
    const double ours = timer.nsecsElapsed() / 1e6;
    std::printf("JetFile:    %10.1f ms (%lld rows, %lld value bytes/chars)\n", ours, (long long)seen, (long long)bytes);

    if (QStandardPaths::findExecutable("mdb-export").isEmpty()) {
        std::printf("mdb-export not installed: no ratio\n");
        return 0;
    }
    timer.restart();
    for (const QString &table : db->tableNames()) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("mdb-export", {path, table});
        p.waitForFinished(-1);
    }
    const double theirs = timer.nsecsElapsed() / 1e6;
    std::printf("mdb-export: %10.1f ms\n", theirs);
    std::printf("ratio JetFile / mdb-export: %.3f\n", ours / theirs);
    return 0;
}
