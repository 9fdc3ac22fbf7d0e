// A process killed in the middle of a transaction leaves the file exactly
// as it was before the transaction, and sound.
#include "platform/daoengine/DaoTestSupport.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child: opens the file exclusively, adds `rows` rows in a transaction
// (committing it when `commit`), tells the parent through the pipe, waits
// to be killed.
[[noreturn]] void ChildWork(const QString &path, int rows, bool commit, int fd)
{
    IDaoDBEngine *e = nullptr;
    CreateDaoDBEngine(&e);
    IDaoDatabase *d = nullptr;
    if (Failed(e->OpenDatabase(path, Variant(true), Variant(false), OmittedParam(), &d)))
        _exit(2);
    IDaoRecordset *r = nullptr;
    d->OpenRecordset(QStringLiteral("Movies"), Variant(int32_t(1)), OmittedParam(), &r);
    d->BeginTrans();
    for (int i = 0; i < rows; ++i) {
        r->AddNew();
        r->SetCollect(Variant("Title"), Variant(QStringLiteral("Crash %1").arg(i)));
        r->SetCollect(Variant("Code"), Variant(QStringLiteral("C%1-%2").arg(rows).arg(i)));
        r->SetCollect(Variant("Cover"), Variant(QByteArray(2000, char(i))));
        if (Failed(r->Update()))
            _exit(3);
    }
    if (commit)
        d->CommitTrans(0);
    const char ready = 'r';
    if (write(fd, &ready, 1) != 1)
        _exit(4);
    for (;;)
        pause();
}

}  // namespace

TEST_F(DaoEngineTest, KilledProcessLeavesTheFileAsItWasBeforeItsTransaction)
{
    {
        auto db = CreateMoviesDb();
        auto rs = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
        AddMovie(rs.get(), QStringLiteral("Before"), 2000, QStringLiteral("B"));
    }
    const QString path = Path("movies.mdb");
    int expected = 1;
    struct Step {
        int rows;
        bool commit;
    } const steps[] = {{1, false}, {300, false}, {5000, false}, {20, true}, {3000, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.rows);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            ChildWork(path, step.rows, step.commit, fds[1]);
        }
        close(fds[1]);
        char c = 0;
        ASSERT_EQ(read(fds[0], &c, 1), 1) << "the child failed before it was ready";
        close(fds[0]);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (step.commit)
            expected += step.rows;

        ASSERT_OK(FEngine->RepairDatabase(path));
        IDaoDatabase *d = nullptr;
        ASSERT_OK(FEngine->OpenDatabase(path, Variant(false), Variant(false), OmittedParam(), &d));
        auto db = ComPtr<IDaoDatabase>::adopt(d);
        auto rs = Open(db.get(), QStringLiteral("Movies"), dao::dbOpenTable);
        EXPECT_EQ(RecordCount(rs.get()), expected);
        ASSERT_OK(rs->MoveFirst());
        EXPECT_EQ(Get(rs.get(), "Title").ToString(), QStringLiteral("Before"));
    }
}
