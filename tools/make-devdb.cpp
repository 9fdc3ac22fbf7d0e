// Creates an empty Marquelle database: every table and field the importers
// write, AutoNumber keys and the lookup indexes.
//
//   make-devdb PATH            creates PATH as a Jet 4 (.mdb) file, as a
//                              user's Marquelle database is
//   make-devdb --sqlite PATH   creates PATH in the engine's own SQLite
//                              format instead (for development)
// (--jet, the Jet 4 file, is accepted for older scripts.) Refuses when a file
// of that name exists.
//
// The database is built under a temporary name beside PATH and renamed when
// it is complete, so a run that is stopped part-way never leaves a half
// database at PATH; the new file takes the mode the umask gives.
#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "Usage: make-devdb [--sqlite] PATH\n"
                         "Creates an empty Marquelle database at PATH as a Jet 4 (.mdb) file;\n"
                         "--sqlite makes it in the database engine's own SQLite format instead (for development).\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool jet = true;
    bool jetNamed = false;
    QStringList paths;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--sqlite"))
            jet = false;
        else if (arg == QLatin1String("--jet"))
            jetNamed = true;
        else if (arg.startsWith(QLatin1Char('-')))
            return Usage();
        else
            paths.append(arg);
    }
    if (paths.size() != 1 || (jetNamed && !jet))
        return Usage();
    const QString path = paths.first();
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
    std::printf("Created %s in the engine's SQLite format (%d tables).\n", qPrintable(path), int(TargetSchema().size()));
    return 0;
}
