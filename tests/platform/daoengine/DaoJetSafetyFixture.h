// The fixture of the tests of a user's Jet 4 file written in place: a small
// file the test makes, films added to it in a transaction (in this process
// or in a child that a fault plan stops or ends during the commit), and
// the checks of what is left: the file's bytes, the files beside it, the
// walkers.
#pragma once

#include "DaoJetTestFiles.h"
#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/DaoTestSupport.h"
#include "platform/daoengine/jet/JetPageFile.h"
#include "support/jetwriter/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Files in the folder beside the target.
inline QStringList FolderFiles(const QString &path)
{
    return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

class JetSafetyTest : public DaoEngineTest
{
protected:
    void TearDown() override
    {
        daofileio::SetPlan(nullptr);
        JetPageFile::setDefaultCacheLimit(0);
    }
    // Films (ID AutoNumber primary key, Title indexed, Plot memo, Cover
    // OLE) and Notes (Text), a few rows each.
    QString MakeFile(const QString &name = QStringLiteral("films.mdb"))
    {
        JetWriter w;
        w.addTable("Films")
            .addColumn("ID", JetType::Long, 0, true)
            .addColumn("Title", JetType::Text, 100)
            .addColumn("Plot", JetType::Memo)
            .addColumn("Cover", JetType::LongBinary)
            .addIndex("PrimaryKey", {"ID"}, JetIndexKind::Primary)
            .addIndex("Title", {"Title"})
            .addRow({JetValue(), "Alien", "In space", JetValue()})
            .addRow({JetValue(), "Brazil", JetValue(), JetValue()});
        w.addTable("Notes").addColumn("Text", JetType::Text, 50).addRow({"first"});
        const QString path = Path(name);
        QString why;
        EXPECT_TRUE(w.save(path, &why)) << why.toStdString();
        return path;
    }
    // Adds `rows` films, each with a plot and a cover of several pages.
    void AddFilms(IDaoDatabase *db, int rows, const QString &prefix = QStringLiteral("Film"))
    {
        auto rs = Open(db, QStringLiteral("Films"), dao::dbOpenTable);
        for (int i = 0; i < rows; ++i) {
            ASSERT_OK(rs->AddNew());
            ASSERT_OK(rs->SetCollect(Variant("Title"), Variant(QStringLiteral("%1 %2").arg(prefix).arg(i))));
            ASSERT_OK(rs->SetCollect(Variant("Plot"), Variant(QString(3000 + i, QLatin1Char('p')))));
            ASSERT_OK(rs->SetCollect(Variant("Cover"), Variant(QByteArray(9000, char(i)))));
            ASSERT_OK(rs->Update()) << LastErrorText(FEngine.get()).toStdString();
        }
    }
    int Count(IDaoDatabase *db, const char *table = "Films")
    {
        auto q = Open(db, QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(QLatin1String(table)), dao::dbOpenSnapshot);
        return Get(q.get(), "n").ToInt();
    }
    // The films of the file, opened exclusive through `path`; -1 and the
    // error's text in *why when it does not open.
    int FilmsIn(const QString &path, QString *why = nullptr)
    {
        IDaoDatabase *d = nullptr;
        if (FEngine->OpenDatabase(path, Variant(true), Variant(false), OmittedParam(), &d) != S_OK) {
            if (why)
                *why = LastErrorText(FEngine.get());
            return -1;
        }
        auto db = ComPtr<IDaoDatabase>::adopt(d);
        const int n = Count(db.get());
        db->Close();
        return n;
    }
    void ExpectWalksClean(const QString &path) { ExpectJetFileSound(path); }
    // Puts bytes into the file at `path` (its inode kept; made where
    // missing).
    static void Restore(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Opens `path` exclusive for writing (a cache of `cachePages`, 0 the
    // default) and adds `rows` films in a transaction, `rules` in force
    // from the open on (`fromOpen`) or from the commit on, and commits it.
    // 0 when every step succeeded, 1 when the commit was refused, 2 when a
    // step before it failed, 3 when the open did.
    int Commit(const QString &path, int rows, std::vector<daofileio::Rule> rules, bool fromOpen = false,
               size_t cachePages = 0, daofileio::Plan *counted = nullptr)
    {
        JetPageFile::setDefaultCacheLimit(cachePages);
        daofileio::Plan own(std::move(rules));
        daofileio::Plan &plan = counted ? *counted : own;
        if (fromOpen)
            daofileio::SetPlan(&plan);
        IDaoDatabase *d = nullptr;
        if (FEngine->OpenDatabase(path, Variant(true), Variant(false), OmittedParam(), &d) != S_OK)
            return 3;
        auto db = ComPtr<IDaoDatabase>::adopt(d);
        IDaoRecordset *r = nullptr;
        db->OpenRecordset(QStringLiteral("Films"), Variant(int32_t(1)), OmittedParam(), &r);
        auto rs = ComPtr<IDaoRecordset>::adopt(r);
        db->BeginTrans();
        for (int i = 0; i < rows; ++i) {
            rs->AddNew();
            rs->SetCollect(Variant("Title"), Variant(QStringLiteral("Child %1").arg(i)));
            rs->SetCollect(Variant("Cover"), Variant(QByteArray(9000, char(i))));
            if (rs->Update() != S_OK)
                return 2;
        }
        daofileio::SetPlan(&plan);
        const int result = db->CommitTrans(0) == S_OK ? 0 : 1;
        daofileio::SetPlan(nullptr);
        rs->Close();
        db->Close();
        return result;
    }
    // Commit() in a child process; its pid.
    pid_t CommitInChild(const QString &path, int rows, std::vector<daofileio::Rule> rules, bool fromOpen = false,
                        size_t cachePages = 0)
    {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(Commit(path, rows, std::move(rules), fromOpen, cachePages));
        return pid;
    }
    static int Wait(pid_t pid, int options = 0)
    {
        int status = 0;
        waitpid(pid, &status, options);
        return status;
    }
};
