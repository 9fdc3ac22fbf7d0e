// The make-devdb tool as a user runs it: a Jet 4 file by default, the
// engine's SQLite format with --sqlite (--jet still accepted), the new file
// with the mode the umask gives, usage errors for anything else.
#include "core/TargetSchema.h"
#include "dao/DAO3x.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Runs make-devdb with args under the umask given (the child inherits it).
ToolRun RunMakeDevdb(const QStringList &args, mode_t mask)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const mode_t saved = ::umask(mask);
    p.start(QStringLiteral(VEK_MAKE_DEVDB), args);
    const bool started = p.waitForStarted(30000);
    ::umask(saved);
    if (!started || !p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

QByteArray Head(const QString &path, qint64 n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

bool IsJet4(const QString &path)
{
    const QByteArray head = Head(path, 0x15);
    return head.size() == 0x15 && head.mid(4, 15) == QByteArray("Standard Jet DB") && head[0x14] == 1;
}

bool IsSqlite(const QString &path)
{
    return Head(path, 16) == QByteArray("SQLite format 3\0", 16);
}

int UserTables(const QString &path)
{
    if (!HasDAOEngineProvider(3))
        RegisterStandardDAOEngines();
    std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
    std::unique_ptr<DAODatabase> db = engine->OpenDatabase(path, Variant(true), Variant(false));
    int n = 0;
    for (int i = 0; i < db->TableDefs()->Count(); ++i)
        if (!(db->TableDefs()->GetItem(Variant(int32_t(i)))->Attributes() & dao::dbSystemObject))
            ++n;
    return n;
}

TEST(MakeDevdbTool, MakesAJetFileByDefaultWithTheModeTheUmaskGives)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QStringList options;
        bool jet;
        mode_t mask;
        unsigned mode;
    };
    const Case cases[] = {
        {{}, true, 022, 0644},
        {{}, true, 002, 0664},
        {{QStringLiteral("--jet")}, true, 022, 0644},
        {{QStringLiteral("--sqlite")}, false, 022, 0644},
        {{QStringLiteral("--sqlite")}, false, 002, 0664},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("db%1.mdb").arg(++n));
        const QString label = c.options.join(u' ') + QStringLiteral(" umask 0%1").arg(c.mask, 0, 8);
        const ToolRun run = RunMakeDevdb(c.options + QStringList{path}, c.mask);
        ASSERT_EQ(run.exitCode, 0) << label.toStdString() << ": " << run.output.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << label.toStdString();
        EXPECT_EQ(st.st_mode & 07777, c.mode) << label.toStdString();
        EXPECT_EQ(IsJet4(path), c.jet) << label.toStdString();
        EXPECT_EQ(IsSqlite(path), !c.jet) << label.toStdString();
        EXPECT_TRUE(run.output.contains(c.jet ? QStringLiteral("Jet 4") : QStringLiteral("SQLite")))
            << label.toStdString() << ": " << run.output.toStdString();
    }
    // Both kinds open in the engine with the whole schema.
    EXPECT_EQ(UserTables(dir.filePath(QStringLiteral("db1.mdb"))), int(TargetSchema().size()));
    EXPECT_EQ(UserTables(dir.filePath(QStringLiteral("db4.mdb"))), int(TargetSchema().size()));
}

TEST(MakeDevdbTool, RefusesAnExistingFileAndWrongArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("there.mdb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    const ToolRun exists = RunMakeDevdb({path}, 022);
    EXPECT_EQ(exists.exitCode, 1);
    EXPECT_TRUE(exists.output.contains(QStringLiteral("already exists"))) << exists.output.toStdString();
    EXPECT_EQ(Head(path, 100), QByteArray("keep me"));

    const QString fresh = dir.filePath(QStringLiteral("fresh.mdb"));
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("--access"), fresh},
                                    QStringList{QStringLiteral("--sqlite"), QStringLiteral("--jet"), fresh},
                                    QStringList{fresh, dir.filePath(QStringLiteral("second.mdb"))}}) {
        const ToolRun run = RunMakeDevdb(args, 022);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("Usage: make-devdb [--sqlite] PATH")))
            << run.output.toStdString();
    }
    EXPECT_FALSE(QFile::exists(fresh));
}

}  // namespace
