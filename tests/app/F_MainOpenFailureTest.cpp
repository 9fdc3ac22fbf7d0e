// The box of a target database that cannot be opened: what happened in the
// engine's words first, then what to do, then the operation for a report.
#include "app/F_Main.h"
#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "dao/DAOEngineRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(OpenFailureText, LeadsWithWhatHappenedThenWhatToDoThenTheOperation)
{
    RegisterStandardDAOEngines();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.mdb"));
    CreateTargetJetFile(good);
    const auto copy = [&](const QString &name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(good, path));
        return path;
    };
    const QString readOnly = copy(QStringLiteral("readonly.mdb"));
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database at all");
    }
    const QString damaged = copy(QStringLiteral("damaged.mdb"));
    QFile::resize(damaged, 4096 * 3 + 100);
    const QString held = copy(QStringLiteral("held.mdb"));
    std::unique_ptr<DAOLocalEngine> holder = CreateDefaultDAOEngine();
    std::unique_ptr<DAODatabase> holding = holder->OpenDatabase(held, Variant(true), Variant(false));

    struct Case {
        QString Path;
        int Number;
        QString Lead;    // the engine's words begin so
        QString Advice;  // what to do begins so
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.mdb")), 3024, QStringLiteral("Could not find file"),
         QStringLiteral("Check the name and the folder")},
        {readOnly, 3051, QStringLiteral("Cannot open the database"), QStringLiteral("The import writes into")},
        {held, 3356, QStringLiteral("You attempted to open a database that is already opened exclusively"),
         QStringLiteral("\"%1\" is in use by another program.\r\n\r\nMake sure Marquelle is not running!").arg(held)},
        {damaged, 3049, QStringLiteral("The database"), QStringLiteral("If it is a Marquelle database, repair it")},
        {junk, 3343, QStringLiteral("Unrecognized database format"), QStringLiteral("Choose a Marquelle database")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
        QString text;
        try {
            engine->OpenDatabase(c.Path, Variant(true), Variant(false), DAOOmittedParam);
            ADD_FAILURE() << "opened";
            continue;
        } catch (...) {
            text = OpenFailureText(std::current_exception(), c.Path);
        }
        const QStringList parts = text.split(QStringLiteral("\r\n\r\n"));
        ASSERT_GE(parts.size(), 3) << text.toStdString();
        EXPECT_TRUE(parts.front().startsWith(c.Lead)) << text.toStdString();
        EXPECT_FALSE(parts.front().contains(QStringLiteral("failed"))) << "the wrapper's context comes last";
        EXPECT_TRUE(text.mid(parts.front().size() + 4).startsWith(c.Advice)) << text.toStdString();
        EXPECT_EQ(parts.back(), QStringLiteral("For a report: DAODBEngine.OpenDatabase failed (error %1).").arg(c.Number));
    }
}

TEST(OpenFailureText, WithoutTheEnginesWordsTheMessageLeads)
{
    const std::exception_ptr plain = std::make_exception_ptr(Exception(QStringLiteral("Something failed")));
    EXPECT_EQ(OpenFailureText(plain, QStringLiteral("x.mdb")), QStringLiteral("Something failed"));
}
