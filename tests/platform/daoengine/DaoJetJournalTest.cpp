// The rollback journal of a Jet 4 file written in place, driven through the
// engine's file layer: a crash at any call of a commit or of its playback,
// a disk that refuses a call, a journal of another state of the file or a
// damaged one, and whatever lies at the journal's name all leave the file
// at a committed state, byte for byte, with nothing else beside it changed
// and an error exactly where the change was not committed.
#include "DaoJetSafetyFixture.h"

#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/stat.h>

using daofileio::Kind;
using daofileio::Op;
using daofileio::Rule;

namespace {

class DaoJetJournalTest : public JetSafetyTest
{
protected:
    // The test's file made anew in an empty folder.
    QString FreshFile()
    {
        QDir(FDir.path()).removeRecursively();
        QDir().mkpath(FDir.path());
        return MakeFile();
    }
    static QByteArray Bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Leaves a hot journal beside the file at `path` (a child is killed
    // amid the pages of a commit of Rows films, made through `name`); the
    // journal's path.
    QString LeaveHotJournal(const QString &path, const QString &name = QString())
    {
        const QByteArray before = Bytes(path);
        const int status = Wait(CommitInChild(name.isEmpty() ? path : name, Rows, {{Kind::Database, Op::Write, 2, Rule::Kill}}));
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_NE(Bytes(path), before);
        const QString journal = (name.isEmpty() ? path : name) + QStringLiteral("-journal");
        EXPECT_TRUE(QFile::exists(journal));
        return journal;
    }
    static constexpr int Rows = 20;
};

}  // namespace

// kill -9 at any file call of a commit (on the file, its journal or its
// folder), and at any call of the playback of the journal it leaves, leaves
// the file byte for byte as before or after the commit once it is opened
// again, and nothing beside it.
TEST_F(DaoJetJournalTest, AKillAtAnyCallOfACommitOrOfItsPlaybackLeavesACommittedState)
{
    const QString path = MakeFile();
    const QByteArray before = Bytes(path);
    // The commit made whole, its calls counted.
    daofileio::Plan counted;
    ASSERT_EQ(Commit(path, Rows, {}, false, 0, &counted), 0);
    const QByteArray after = Bytes(path);
    ASSERT_NE(after, before);
    struct Kill {
        Kind kind;
        int calls;
    } const kills[] = {{Kind::Database, counted.count(Kind::Database)},
                       {Kind::Journal, counted.count(Kind::Journal)},
                       {Kind::Folder, counted.count(Kind::Folder)}};
    EXPECT_GT(counted.count(Kind::Journal), 5);
    int beforeSeen = 0, afterSeen = 0;
    for (const Kill &k : kills) {
        for (int n = 1; n <= k.calls + (k.kind == Kind::Journal); ++n) {
            // The last case of the journal: right after its last call.
            const bool last = n > k.calls;
            SCOPED_TRACE(QStringLiteral("kind %1, call %2%3").arg(int(k.kind)).arg(last ? n - 1 : n).arg(last ? " (after)" : "").toStdString());
            Restore(path, before);
            const int status = Wait(CommitInChild(path, Rows, {{k.kind, Op::Any, last ? n - 1 : n, Rule::Kill, 0, last}}));
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended otherwise: " << status;
            const int films = FilmsIn(path);
            const QByteArray now = Bytes(path);
            ASSERT_TRUE(now == before || now == after) << films << " films";
            EXPECT_EQ(films, now == before ? 2 : 2 + Rows);
            (now == before ? beforeSeen : afterSeen)++;
            EXPECT_EQ(FolderFiles(path), QStringList{QStringLiteral("films.mdb")});
        }
    }
    EXPECT_GT(beforeSeen, 0);
    EXPECT_GT(afterSeen, 0);

    // A kill at every call of the playback of a journal left amid the
    // file's pages: the next open still puts the file back.
    Restore(path, before);
    ASSERT_TRUE(WIFSIGNALED(Wait(CommitInChild(path, Rows, {{Kind::Database, Op::Write, 2, Rule::Kill}}))));
    const QByteArray half = Bytes(path);
    const QByteArray journal = Bytes(path + QStringLiteral("-journal"));
    ASSERT_NE(half, before);
    daofileio::Plan playback;
    {
        daofileio::ScopedPlan inForce(playback);
        ASSERT_EQ(FilmsIn(path), 2);
    }
    ASSERT_EQ(Bytes(path), before);
    for (const Kind kind : {Kind::Database, Kind::Journal, Kind::Folder}) {
        for (int n = 1; n <= playback.count(kind); ++n) {
            SCOPED_TRACE(QStringLiteral("playback: kind %1, call %2").arg(int(kind)).arg(n).toStdString());
            Restore(path, half);
            Restore(path + QStringLiteral("-journal"), journal);
            const pid_t pid = fork();
            if (pid == 0) {
                daofileio::Plan plan({{kind, Op::Any, n, Rule::Kill}});
                daofileio::SetPlan(&plan);
                _exit(FilmsIn(path) == 2 ? 0 : 1);
            }
            const int status = Wait(pid);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
            EXPECT_EQ(FilmsIn(path), 2);
            EXPECT_EQ(Bytes(path), before);
            EXPECT_EQ(FolderFiles(path), QStringList{QStringLiteral("films.mdb")});
        }
    }
    ExpectWalksClean(path);
}

// A commit the disk refuses at any step says what the system said, on
// which file, and leaves the file as at its last commit: at once where the
// file could be put back (the database then goes on), else through its
// journal at the next open, the database refusing every read and write
// until it is opened again. One whose end is on disk is done.
TEST_F(DaoJetJournalTest, ACommitTheDiskRefusesIsReportedAsWhatItIs)
{
    enum Outcome { Unchanged, ErrorState, Committed };
    struct Case {
        const char *name;
        std::vector<Rule> rules;
        Outcome outcome;
        std::vector<const char *> said;
    } const cases[] = {
        {"the journal cannot be made", {{Kind::Journal, Op::Open, 1, Rule::Fail, EACCES}}, Unchanged,
         {"cannot create the rollback journal", "films.mdb-journal", "Permission denied"}},
        {"no room for the journal", {{Kind::Journal, Op::Write, 2, Rule::Fail, ENOSPC}}, Unchanged,
         {"films.mdb-journal", "No space left on device"}},
        {"the journal cannot be flushed", {{Kind::Journal, Op::Sync, 1, Rule::Fail, EIO}}, Unchanged,
         {"films.mdb-journal", "Input/output error"}},
        {"the folder cannot be flushed", {{Kind::Folder, Op::Sync, 1, Rule::Fail, EIO}}, Unchanged,
         {"cannot flush the folder", "Input/output error"}},
        {"a page cannot be written", {{Kind::Database, Op::Write, 1, Rule::Fail, EIO}}, Unchanged,
         {"cannot write page", "Input/output error"}},
        {"the file cannot be flushed", {{Kind::Database, Op::Sync, 1, Rule::Fail, EIO}}, Unchanged,
         {"cannot flush the file", "Input/output error"}},
        {"the journal's end cannot be flushed, once", {{Kind::Journal, Op::Sync, 3, Rule::Fail, EIO}}, Unchanged,
         {"films.mdb-journal", "Input/output error"}},
        {"a page cannot be written, nor the journal read back",
         {{Kind::Database, Op::Write, 1, Rule::Fail, EIO}, {Kind::Journal, Op::Read, 1, Rule::Fail, EIO}}, ErrorState,
         {"cannot write page", "half written", "do not delete the journal"}},
        {"a page cannot be written, nor put back",
         {{Kind::Database, Op::Write, 1, Rule::Fail, EIO}, {Kind::Database, Op::Write, 2, Rule::FailFromThen, EIO}},
         ErrorState, {"could not be put back", "films.mdb-journal"}},
        {"the journal cannot be written from its end on", {{Kind::Journal, Op::Write, 4, Rule::FailFromThen, EIO}},
         ErrorState, {"put back as at its last commit", "do not delete the rollback journal"}},
        {"the journal cannot be ended nor read back",
         {{Kind::Journal, Op::Write, 4, Rule::FailFromThen, EIO}, {Kind::Journal, Op::Read, 1, Rule::FailFromThen, EIO}},
         ErrorState, {"the change was written", "settled by the next open", "do not delete the journal"}},
        {"the ended journal's name cannot be removed", {{Kind::Journal, Op::Unlink, 1, Rule::Fail, EIO}}, Committed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FreshFile();
        const QByteArray before = Bytes(path);
        {
            auto db = OpenExclusive(path);
            ASSERT_OK(db->BeginTrans());
            AddFilms(db.get(), Rows);
            HRESULT hr = S_OK;
            {
                daofileio::Plan plan(c.rules);
                daofileio::ScopedPlan inForce(plan);
                hr = db->CommitTrans(0);
                EXPECT_GT(plan.faults(), 0);
            }
            if (c.outcome == Committed) {
                ASSERT_EQ(hr, S_OK) << LastErrorText(FEngine.get()).toStdString();
                // The journal left (ended) does not keep the next commit.
                ASSERT_OK(db->BeginTrans());
                AddFilms(db.get(), 1, QStringLiteral("Next"));
                ASSERT_OK(db->CommitTrans(0)) << LastErrorText(FEngine.get()).toStdString();
                ASSERT_OK(db->Close());
                EXPECT_EQ(FilmsIn(path), 2 + Rows + 1);
                EXPECT_EQ(FolderFiles(path), QStringList{QStringLiteral("films.mdb")});
                ExpectWalksClean(path);
                continue;
            }
            EXPECT_JET_ERROR(FEngine.get(), hr, 3040);
            const QString text = LastErrorText(FEngine.get());
            for (const char *said : c.said)
                EXPECT_TRUE(text.contains(QLatin1String(said))) << said << " in " << text.toStdString();
            EXPECT_EQ(text.contains(QLatin1String("The file was not changed.")), c.outcome == Unchanged) << text.toStdString();
            ASSERT_OK(db->Rollback());
            if (c.outcome == Unchanged) {
                EXPECT_EQ(Bytes(path), before);
                EXPECT_EQ(FolderFiles(path).filter(QStringLiteral("-journal")), QStringList());
                EXPECT_EQ(Count(db.get()), 2);
                ASSERT_OK(db->BeginTrans());
                AddFilms(db.get(), 1, QStringLiteral("Again"));
                ASSERT_OK(db->CommitTrans(0)) << LastErrorText(FEngine.get()).toStdString();
                ASSERT_OK(db->Close());
                EXPECT_EQ(FilmsIn(path), 3);
                continue;
            }
            // The error state: the journal stays, nothing is read or written.
            EXPECT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
            IDaoRecordset *r = nullptr;
            EXPECT_JET_ERROR(FEngine.get(), db->OpenRecordset(QStringLiteral("SELECT * FROM Films"), OmittedParam(),
                                                              OmittedParam(), &r),
                             3049);
            EXPECT_TRUE(LastErrorText(FEngine.get()).contains(QLatin1String("open it again")))
                << LastErrorText(FEngine.get()).toStdString();
            EXPECT_NE(db->Execute(QStringLiteral("INSERT INTO Notes ([Text]) VALUES ('x')"), OmittedParam()), S_OK);
            ASSERT_OK(db->Close());
        }
        // The next open puts the file back.
        EXPECT_EQ(FilmsIn(path), 2);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(FolderFiles(path), QStringList{QStringLiteral("films.mdb")});
        ExpectWalksClean(path);
    }
}

// One passing error at any call of a commit (on the file, its journal or
// its folder; the call refused, or made and reported failed) lets the
// commit hold or ends it with what the system said, and is never taken
// for another program's change: the next commit holds.
TEST_F(DaoJetJournalTest, APassingErrorInACommitIsNeverTakenForAnotherProgramsChange)
{
    const QString path = MakeFile();
    const QByteArray pristine = Bytes(path);
    // Films added and committed under `plan`, then one more: whether the
    // first commit held.
    const auto commitTwice = [&](daofileio::Plan &plan) {
        Restore(path, pristine);
        auto db = OpenExclusive(path);
        EXPECT_EQ(S_OK, db->BeginTrans());
        AddFilms(db.get(), 5);
        HRESULT hr = S_OK;
        {
            daofileio::ScopedPlan inForce(plan);
            hr = db->CommitTrans(0);
        }
        if (hr != S_OK) {
            const QString text = LastErrorText(FEngine.get());
            EXPECT_TRUE(text.contains(QLatin1String("Input/output error")) && !text.contains(QLatin1String("program")))
                << text.toStdString();
            EXPECT_EQ(S_OK, db->Rollback());
            EXPECT_EQ(Bytes(path), pristine);
        }
        EXPECT_EQ(S_OK, db->BeginTrans());
        AddFilms(db.get(), 1, QStringLiteral("Next"));
        EXPECT_EQ(S_OK, db->CommitTrans(0)) << LastErrorText(FEngine.get()).toStdString();
        EXPECT_EQ(S_OK, db->Close());
        EXPECT_EQ(FilmsIn(path), hr == S_OK ? 8 : 3);
        return hr == S_OK;
    };
    daofileio::Plan counted;
    ASSERT_TRUE(commitTwice(counted));
    for (const Kind kind : {Kind::Database, Kind::Journal, Kind::Folder})
        for (int op = 0; op < daofileio::OpCount; ++op)
            for (int n = 1; n <= counted.count(kind, Op(op)); ++n)
                for (const bool after : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("kind %1, operation %2, call %3%4")
                                     .arg(int(kind))
                                     .arg(op)
                                     .arg(n)
                                     .arg(after ? " (after)" : "")
                                     .toStdString());
                    daofileio::Plan plan({{kind, Op(op), n, Rule::Fail, EIO, after}});
                    commitTwice(plan);
                    EXPECT_EQ(plan.faults(), 1);
                }
    ExpectWalksClean(path);
}

// A journal is played back only onto the state of the file it was written
// against; onto any other (a copy put back over the file after the crash,
// a page another program wrote, a file cut short) it is refused, naming
// the journal and what to do, and nothing is changed.
TEST_F(DaoJetJournalTest, AJournalIsPlayedBackOnlyOntoTheStateItWasWrittenAgainst)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path, const QByteArray &copy, const QByteArray &journal)> change;
        bool played;
    } const cases[] = {
        {"the file as the crash left it", [](const QString &, const QByteArray &, const QByteArray &) {}, true},
        {"a copy put back over the file", [](const QString &path, const QByteArray &copy, const QByteArray &) { Restore(path, copy); },
         false},
        {"a page of the journal written by another program",
         [](const QString &path, const QByteArray &, const QByteArray &journal) {
             const uint32_t page = uint8_t(journal[512]) | uint8_t(journal[513]) << 8;  // the first record's
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(qint64(page) * 4096 + 1000);
             f.write("another program");
         },
         false},
        {"the file cut short", [](const QString &path, const QByteArray &, const QByteArray &) { QFile::resize(path, 3 * 4096); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FreshFile();
        const QByteArray copy = Bytes(path);  // an older committed state
        ASSERT_EQ(Commit(path, 3, {}), 0);
        const QByteArray committed = Bytes(path);
        const QString journal = LeaveHotJournal(path);
        const QByteArray journalBytes = Bytes(journal);
        c.change(path, copy, journalBytes);
        const QByteArray changed = Bytes(path);
        QString why;
        const int films = FilmsIn(path, &why);
        if (c.played) {
            EXPECT_EQ(films, 5) << why.toStdString();
            EXPECT_EQ(Bytes(path), committed);
            EXPECT_FALSE(QFile::exists(journal));
            continue;
        }
        EXPECT_EQ(films, -1);
        EXPECT_TRUE(why.contains(journal) && why.contains(QLatin1String("another state"))
                    && why.contains(QLatin1String("move the journal out of this folder")))
            << why.toStdString();
        // Read-only, shared, it is refused as well; nothing changes.
        IDaoDatabase *d = nullptr;
        EXPECT_JET_ERROR(FEngine.get(), FEngine->OpenDatabase(path, Variant(false), Variant(true), OmittedParam(), &d), 3049);
        EXPECT_EQ(Bytes(path), changed);
        EXPECT_EQ(Bytes(journal), journalBytes);
        if (changed == copy) {
            // Kept under another name in the folder it still names the
            // file; moved out of the folder it no longer keeps the copy from
            // opening.
            ASSERT_TRUE(QFile::rename(journal, FDir.filePath(QStringLiteral("kept-journal"))));
            EXPECT_EQ(FilmsIn(path), -1);
            QTemporaryDir elsewhere;
            ASSERT_TRUE(QFile::rename(FDir.filePath(QStringLiteral("kept-journal")), elsewhere.filePath(QStringLiteral("j"))));
            EXPECT_EQ(FilmsIn(path), 2);
            EXPECT_EQ(Bytes(path), copy);
        }
    }
}

// A journal that cannot be read whole (a flipped bit, cut short) is never
// played back in part nor removed: the file is refused (3049), saying so,
// and it and the journal stay as they are; so is one of a form another
// version wrote.
TEST_F(DaoJetJournalTest, ADamagedJournalKeepsTheFileFromOpeningAndStays)
{
    struct Case {
        const char *name;
        std::function<void(QByteArray &journal)> damage;
        const char *said;
    } const cases[] = {
        {"a bit flipped in its header", [](QByteArray &j) { j[21] = char(j[21] ^ 0x10); }, "is damaged"},
        {"a bit flipped in a record", [](QByteArray &j) { j[512 + 3000] = char(j[512 + 3000] ^ 0x01); }, "is damaged"},
        {"cut short", [](QByteArray &j) { j.truncate(512 + 2000); }, "is damaged"},
        {"of another form",
         [](QByteArray &j) {
             j[8] = 1;  // its format, the header's checksum (FNV-1a) made again
             uint32_t h = 2166136261u;
             for (int i = 0; i < 60; ++i)
                 h = (h ^ uint8_t(j[i])) * 16777619u;
             for (int i = 0; i < 4; ++i)
                 j[60 + i] = char(h >> (8 * i));
         },
         "another version of this program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FreshFile();
        const QString journal = LeaveHotJournal(path);
        QByteArray bytes = Bytes(journal);
        c.damage(bytes);
        Restore(journal, bytes);
        const QByteArray half = Bytes(path);
        for (const bool readOnly : {false, true}) {
            IDaoDatabase *d = nullptr;
            EXPECT_JET_ERROR(FEngine.get(),
                             FEngine->OpenDatabase(path, Variant(true), Variant(readOnly), OmittedParam(), &d), 3049);
            const QString text = LastErrorText(FEngine.get());
            EXPECT_TRUE(text.contains(journal) && text.contains(QLatin1String(c.said))
                        && text.contains(QLatin1String("not delete")))
                << text.toStdString();
        }
        EXPECT_EQ(Bytes(path), half);
        EXPECT_EQ(Bytes(journal), bytes);
    }
}

// Whatever lies at the journal's name and is not a journal of this program
// (a named pipe, a link to another file, another program's file, a file of
// another user) is never opened for writing, cut or removed, and never
// waited on: a read goes on, a write is refused naming it. One that appears
// while the file is open refuses the commit the same way.
TEST_F(DaoJetJournalTest, WhateverLiesAtTheJournalsNameIsNeverWrittenNorWaitedOn)
{
    struct Case {
        const char *name;
        std::function<void(const QByteArray &journal, const QByteArray &other)> make;
        const char *said;  // in the refusal; null: not refused, and removed
    };
    std::vector<Case> cases = {
        {"a named pipe", [](const QByteArray &j, const QByteArray &) { ASSERT_EQ(::mkfifo(j.constData(), 0600), 0); },
         "a named pipe"},
        {"a hard link to another file",
         [](const QByteArray &j, const QByteArray &o) { ASSERT_EQ(::link(o.constData(), j.constData()), 0); },
         "is a file of another program"},
        {"a symbolic link to another file",
         [](const QByteArray &j, const QByteArray &o) { ASSERT_EQ(::symlink(o.constData(), j.constData()), 0); },
         "a symbolic link"},
        {"another program's file", [](const QByteArray &j, const QByteArray &) { Restore(QFile::decodeName(j), "notes\n"); },
         "a file of another program"},
        {"a file whose header is empty",
         [](const QByteArray &j, const QByteArray &) { Restore(QFile::decodeName(j), QByteArray(600, '\0')); },
         "holds no journal"},
        {"an empty file", [](const QByteArray &j, const QByteArray &) { Restore(QFile::decodeName(j), QByteArray()); },
         nullptr},
    };
    if (::geteuid() == 0)
        cases.push_back({"an empty file of another user",
                         [](const QByteArray &j, const QByteArray &) {
                             Restore(QFile::decodeName(j), QByteArray());
                             ASSERT_EQ(::chown(j.constData(), 65534, 65534), 0);
                         },
                         "belongs to another user"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FreshFile();
        const QString journal = path + QStringLiteral("-journal");
        const QString other = Path(QStringLiteral("notes.txt"));
        Restore(other, "someone's notes\n");
        c.make(QFile::encodeName(journal), QFile::encodeName(other));
        struct stat made {};
        ASSERT_EQ(::lstat(QFile::encodeName(journal).constData(), &made), 0);
        const QByteArray madeBytes = S_ISREG(made.st_mode) ? Bytes(journal) : QByteArray();  // a pipe is not read
        const QByteArray before = Bytes(path);
        ::alarm(60);  // a wait on a pipe ends the test
        for (const bool exclusive : {false, true}) {
            IDaoDatabase *d = nullptr;
            ASSERT_OK(FEngine->OpenDatabase(path, Variant(exclusive), Variant(true), OmittedParam(), &d))
                << LastErrorText(FEngine.get()).toStdString();
            auto db = ComPtr<IDaoDatabase>::adopt(d);
            EXPECT_EQ(Count(db.get()), 2);
            db->Close();
        }
        QString why;
        const int films = FilmsIn(path, &why);
        ::alarm(0);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(Bytes(other), QByteArray("someone's notes\n"));
        if (!c.said) {
            EXPECT_EQ(films, 2) << why.toStdString();
            EXPECT_FALSE(QFileInfo::exists(journal));
            continue;
        }
        EXPECT_EQ(films, -1);
        EXPECT_TRUE(why.contains(journal) && why.contains(QLatin1String(c.said))
                    && why.contains(QLatin1String("Move it out of the folder")))
            << why.toStdString();
        struct stat now {};
        ASSERT_EQ(::lstat(QFile::encodeName(journal).constData(), &now), 0);
        EXPECT_EQ(now.st_ino, made.st_ino);
        EXPECT_EQ(now.st_mode, made.st_mode);
        EXPECT_EQ(now.st_size, made.st_size);
        if (S_ISREG(made.st_mode)) {
            EXPECT_EQ(Bytes(journal), madeBytes);
        }
    }

    // Made while the database is open: the commit is refused.
    const QString path = Path(QStringLiteral("films.mdb"));
    const QString journal = path + QStringLiteral("-journal");
    QFile::remove(journal);
    const QByteArray before = Bytes(path);
    auto db = OpenExclusive(path);
    ASSERT_OK(db->BeginTrans());
    AddFilms(db.get(), 1);
    Restore(journal, "notes\n");
    EXPECT_JET_ERROR(FEngine.get(), db->CommitTrans(0), 3040);
    EXPECT_TRUE(LastErrorText(FEngine.get()).contains(journal)) << LastErrorText(FEngine.get()).toStdString();
    ASSERT_OK(db->Rollback());
    ASSERT_OK(db->Close());
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(Bytes(journal), QByteArray("notes\n"));
}

// After a crash while writing through one hard link, an open through
// another name of the file finds the journal (by the name it was left
// under, or, that name gone, by the file its header names) and plays it
// back.
TEST_F(DaoJetJournalTest, AJournalLeftThroughAnotherNameOfTheFileIsFound)
{
    const QString path = MakeFile();
    const QByteArray before = Bytes(path);
    const QString hard = Path(QStringLiteral("hard.mdb"));
    for (const bool nameGone : {false, true}) {
        SCOPED_TRACE(nameGone ? "that name removed" : "that name kept");
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
        const QString journal = LeaveHotJournal(path, hard);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
        if (nameGone) {
            ASSERT_TRUE(QFile::remove(hard));
        }
        EXPECT_EQ(FilmsIn(path), 2);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_FALSE(QFile::exists(journal));
        QFile::remove(hard);
        EXPECT_EQ(FolderFiles(path).filter(QStringLiteral("journal")), QStringList());
    }
    ExpectWalksClean(path);
}

// A transaction larger than the cache keeps its pages in a temporary file
// of its own that no one sees: the file stays byte for byte as at its last
// commit until the commit writes it, also where the file system cannot
// make a file without a name, or where the process is killed meanwhile. A
// disk too full for those pages is said to be so.
TEST_F(DaoJetJournalTest, ATransactionLargerThanTheCacheLeavesTheFileAsItWasUntilItsCommit)
{
    struct Case {
        const char *name;
        std::vector<Rule> rules;
        bool full;
    } const cases[] = {
        {"a file without a name", {}, false},
        {"a file made and its name removed", {{Kind::Side, Op::Open, 1, Rule::Fail, EOPNOTSUPP}}, false},
        {"no room for it", {{Kind::Side, Op::Write, 3, Rule::FailFromThen, ENOSPC}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = FreshFile();
        const QByteArray before = Bytes(path);
        const QStringList files = {QStringLiteral("films.ldb"), QStringLiteral("films.mdb")};
        JetPageFile::setDefaultCacheLimit(16);
        auto db = OpenExclusive(path);
        ASSERT_OK(db->BeginTrans());
        daofileio::Plan plan(c.rules);
        {
            daofileio::ScopedPlan inForce(plan);
            auto rs = Open(db.get(), QStringLiteral("Films"), dao::dbOpenTable);
            HRESULT hr = S_OK;
            for (int i = 0; i < 40 && hr == S_OK; ++i) {
                rs->AddNew();
                rs->SetCollect(Variant("Title"), Variant(QStringLiteral("Film %1").arg(i)));
                rs->SetCollect(Variant("Cover"), Variant(QByteArray(9000, char(i))));
                hr = rs->Update();
            }
            EXPECT_EQ(Bytes(path), before);
            EXPECT_EQ(FolderFiles(path), files);
            if (c.full) {
                EXPECT_JET_ERROR(FEngine.get(), hr, 3026);
                const QString text = LastErrorText(FEngine.get());
                EXPECT_TRUE(text.contains(QLatin1String("No space left on device"))
                            && text.contains(QLatin1String("temporary file")) && text.contains(path))
                    << text.toStdString();
                rs->CancelUpdate();
            } else {
                ASSERT_EQ(hr, S_OK) << LastErrorText(FEngine.get()).toStdString();
            }
        }
        EXPECT_GT(plan.count(Kind::Side, Op::Write), c.full ? 3 : 5);
        if (c.full) {
            ASSERT_OK(db->Rollback());
            ASSERT_OK(db->BeginTrans());
            AddFilms(db.get(), 40);
        }
        ASSERT_OK(db->CommitTrans(0)) << LastErrorText(FEngine.get()).toStdString();
        EXPECT_EQ(FolderFiles(path), files);
        ASSERT_OK(db->Close());
        EXPECT_EQ(FilmsIn(path), 42);
        ExpectWalksClean(path);
    }

    // Killed amid the transaction, nothing of it is anywhere.
    const QString path = Path(QStringLiteral("films.mdb"));
    const QByteArray before = Bytes(path);
    const int status = Wait(CommitInChild(path, 60, {{Kind::Side, Op::Write, 3, Rule::Kill}}, true, 16));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(FolderFiles(path), (QStringList{QStringLiteral("films.ldb"), QStringLiteral("films.mdb")}));
}

// A disk that fails is said to fail, on which file, never taken for a
// damaged file or one of another format: at the open (also where the
// error passes, so that the file's first bytes read again could be
// had), and reading pages during a write or a read in place.
TEST_F(DaoJetJournalTest, ADiskThatFailsIsSaidToFailNeverToBeDamagedOrOfAnotherFormat)
{
    const QString path = MakeFile();
    {
        auto db = OpenExclusive(path);
        AddFilms(db.get(), 30);
    }
    const QByteArray before = Bytes(path);
    enum When { AtOpen, AtOpenOnce, Writing, ReadingInPlace };
    for (const When when : {AtOpen, AtOpenOnce, Writing, ReadingInPlace}) {
        SCOPED_TRACE(int(when));
        JetPageFile::setDefaultCacheLimit(16);
        daofileio::Plan plan({{Kind::Database, Op::Read, 1, when == AtOpenOnce ? Rule::Fail : Rule::FailFromThen, EIO}});
        IDaoDatabase *d = nullptr;
        HRESULT hr = S_OK;
        if (when == AtOpen || when == AtOpenOnce) {
            daofileio::ScopedPlan inForce(plan);
            hr = FEngine->OpenDatabase(path, Variant(true), Variant(false), OmittedParam(), &d);
        } else {
            ASSERT_OK(FEngine->OpenDatabase(path, Variant(true), Variant(when == ReadingInPlace), OmittedParam(), &d));
            auto db = ComPtr<IDaoDatabase>::adopt(d);
            daofileio::ScopedPlan inForce(plan);
            if (when == Writing) {
                hr = db->Execute(QStringLiteral("UPDATE Films SET Title = Title & '!'"), OmittedParam());
            } else {
                IDaoRecordset *r = nullptr;
                hr = db->OpenRecordset(QStringLiteral("SELECT Title, Cover FROM Films ORDER BY Title"), OmittedParam(),
                                       OmittedParam(), &r);
                if (r)
                    r->Release();
            }
            db->Close();
        }
        EXPECT_NE(hr, S_OK);
        EXPECT_GT(plan.faults(), 0);
        if (when == AtOpen || when == AtOpenOnce) {
            EXPECT_JET_ERROR(FEngine.get(), hr, 3043);  // Jet's disk error: not a matter of permission
        }
        const QString text = LastErrorText(FEngine.get());
        EXPECT_TRUE(text.contains(QLatin1String("Input/output error")) && text.contains(path)) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("damaged")) || text.contains(QLatin1String("Unrecognized")))
            << text.toStdString();
        EXPECT_EQ(Bytes(path), before);
    }
}
