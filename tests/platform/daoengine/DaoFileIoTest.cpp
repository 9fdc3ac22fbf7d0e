// The engine's file layer: a plan fails, stops or ends exactly the call it
// names, and nothing else; without one every call is the system's.
#include "platform/daoengine/DaoFileIo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using daofileio::Kind;
using daofileio::Op;
using daofileio::Rule;

namespace {

// Writes "0", "1", "2", "3" at offsets 0..3 of a new file, one call each,
// then flushes it; returns which calls succeeded ("+" or the errno) and
// leaves the file's bytes in *bytes.
std::string WriteFour(const QString &path, QByteArray *bytes)
{
    std::string outcome;
    const QByteArray name = QFile::encodeName(path);
    const int fd = daofileio::Open(Kind::Database, name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return "open " + std::to_string(errno);
    for (int i = 0; i < 4; ++i) {
        const char c = char('0' + i);
        outcome += daofileio::WriteAt(Kind::Database, fd, &c, 1, i) ? "+" : std::to_string(errno);
    }
    outcome += daofileio::Sync(Kind::Database, fd) == 0 ? " synced" : " sync " + std::to_string(errno);
    ::close(fd);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    *bytes = f.readAll();
    return outcome;
}

}  // namespace

TEST(DaoFileIo, APlanFailsTheCallsItNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    struct Case {
        const char *name;
        std::vector<Rule> rules;
        std::string outcome;
        QByteArray bytes;
    } const cases[] = {
        {"no rule", {}, "++++ synced", "0123"},
        {"the second write, once", {{Kind::Database, Op::Write, 2, Rule::Fail, EIO}}, "+5++ synced", QByteArray("0\0" "23", 4)},
        {"from the third write on", {{Kind::Database, Op::Write, 3, Rule::FailFromThen, ENOSPC}}, "++2828 synced", "01"},
        {"a write made, then reported failed", {{Kind::Database, Op::Write, 4, Rule::Fail, EIO, true}}, "+++5 synced", "0123"},
        {"the fourth call of any kind: the third write", {{Kind::Database, Op::Any, 4, Rule::Fail, EIO}}, "++5+ synced",
         QByteArray("01\0" "3", 4)},
        {"the flush", {{Kind::Database, Op::Sync, 1, Rule::Fail, EIO}}, "++++ sync 5", "0123"},
        {"another kind of file", {{Kind::Journal, Op::Write, 1, Rule::FailFromThen, EIO}}, "++++ synced", "0123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        daofileio::Plan plan(c.rules);
        daofileio::ScopedPlan inForce(plan);
        QByteArray bytes;
        EXPECT_EQ(WriteFour(path, &bytes), c.outcome);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(plan.count(Kind::Database, Op::Write), 4);
        EXPECT_EQ(plan.count(Kind::Database), 6);
        EXPECT_EQ(plan.count(Kind::Journal), 0);
    }
    // A failed open made after the call leaves no descriptor behind.
    daofileio::Plan plan({{Kind::Folder, Op::Open, 1, Rule::Fail, EACCES, true}});
    daofileio::ScopedPlan inForce(plan);
    EXPECT_EQ(daofileio::SyncFolder(QFile::encodeName(dir.path()).constData()), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(plan.faults(), 1);
    EXPECT_EQ(daofileio::SyncFolder(QFile::encodeName(dir.path()).constData()), 0);
}

// A process stopped at a call has made the calls before it and not that
// one; once let go it goes on. One ended there has made no call after.
TEST(DaoFileIo, APlanStopsOrEndsTheProcessAtACall)
{
    QTemporaryDir dir;
    for (const Rule::Action action : {Rule::Stop, Rule::Kill}) {
        SCOPED_TRACE(action == Rule::Stop ? "stop" : "kill");
        const QString path = dir.filePath(action == Rule::Stop ? QStringLiteral("s.mdb") : QStringLiteral("k.mdb"));
        const pid_t pid = fork();
        if (pid == 0) {
            daofileio::Plan plan({{Kind::Database, Op::Write, 3, action}});
            daofileio::SetPlan(&plan);
            QByteArray bytes;
            WriteFour(path, &bytes);
            _exit(bytes == "0123" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("01"));
        if (action == Rule::Stop) {
            ASSERT_TRUE(WIFSTOPPED(status));
            kill(pid, SIGCONT);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
    }
}
