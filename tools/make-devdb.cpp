// Creates an empty Marquelle database for development: every table and
// field the importers write, AutoNumber keys and the lookup indexes.
//
//   make-devdb PATH          creates PATH in the engine's own format (SQLite)
//   make-devdb --jet PATH    creates PATH as a real Jet 4 (.mdb) file
// Refuses when a file of that name exists.
//
// The database is built under a temporary name beside PATH and renamed when
// it is complete, so a run that is stopped part-way never leaves a half
// database at PATH; a Jet file takes the mode the umask gives.
#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool jet = args.size() == 3 && args[1] == QLatin1String("--jet");
    if (jet)
        args.removeAt(1);
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "Usage: make-devdb [--jet] PATH\nCreates an empty Marquelle database at PATH;"
                             " --jet makes it a Jet 4 (.mdb) file.\n");
        return 2;
    }
    const QString path = args[1];
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "make-devdb: %s already exists; nothing was changed.\n", qPrintable(path));
        return 1;
    }
    if (jet) {
        try {
            CreateTargetJetFile(path);
        } catch (const Exception &e) {
            std::fprintf(stderr, "make-devdb: %s\n", qPrintable(e.Message()));
            return 1;
        }
        std::printf("Created %s as a Jet 4 file (%d tables).\n", qPrintable(path), int(TargetSchema().size()));
        return 0;
    }
    std::unique_ptr<DAOLocalEngine> engine;
    try {
        RegisterStandardDAOEngines();
        engine = CreateDefaultDAOEngine();
        CreateTargetDatabaseFile(*engine, path);
    } catch (const Exception &e) {
        std::fprintf(stderr, "make-devdb: %s\n", qPrintable(e.Message()));
        // The engine's own description of what it refused.
        try {
            if (engine && engine->Errors()->Count() > 0)
                std::fprintf(stderr, "  %s\n", qPrintable(engine->Errors()->GetItem(Variant(int32_t(0)))->Description()));
        } catch (...) {
        }
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-devdb: %s\n", e.what());
        return 1;
    }
    std::printf("Created %s (%d tables).\n", qPrintable(path), int(TargetSchema().size()));
    return 0;
}
