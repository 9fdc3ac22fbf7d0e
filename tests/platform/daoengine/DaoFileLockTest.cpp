// The lock of a database file and Jet's lock file beside it, on both
// storages: a second open of the same file by any name (a symbolic link, a
// hard link, another spelling of the path), in this process or another,
// meets the lock as an open of the same name does; a journal is never played
// back while a writer holds the file; the lock file is never a stranger's
// file.
#include "DaoJetTestFiles.h"
#include "DaoStorageCases.h"
#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/jet/JetPageFile.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

HRESULT OpenDb(IDaoDBEngine *engine, const QString &path, bool exclusive, bool readOnly, ComPtr<IDaoDatabase> *db)
{
    IDaoDatabase *d = nullptr;
    const HRESULT hr = engine->OpenDatabase(path, Variant(exclusive), Variant(readOnly), OmittedParam(), &d);
    *db = ComPtr<IDaoDatabase>::adopt(d);
    return hr;
}

struct OpenMode {
    bool exclusive;
    bool readOnly;
    const char *name;
};
constexpr OpenMode kModes[] = {
    {true, false, "exclusive"},
    {true, true, "exclusive read-only"},
    {false, false, "shared"},
    {false, true, "shared read-only"},
};

// The Jet error a second open meets while the first holds the file.
int Refusal(const OpenMode &first, const OpenMode &second)
{
    return first.exclusive ? 3356 : (second.exclusive ? 3045 : 0);
}

class DaoFileLockTest : public DaoStorageTest
{
protected:
    // The database and other names of it: a symbolic link, a hard link and
    // a path that climbs out of a folder and back.
    QStringList Names(const QString &path)
    {
        const QString link = Path(QStringLiteral("link.mdb"));
        const QString hard = Path(QStringLiteral("hard.mdb"));
        EXPECT_TRUE(QFile::link(path, link));
        EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
        EXPECT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sub")));
        return {path, link, hard, FDir.path() + QStringLiteral("/sub/../") + QFileInfo(path).fileName()};
    }
};

}  // namespace

TEST_P(DaoFileLockTest, ASecondOpenByAnyNameMeetsTheLockAsBySameName)
{
    const QString path = NewDatabase(QStringLiteral("movies.mdb"));
    const QStringList names = Names(path);
    for (const OpenMode &first : kModes) {
        ComPtr<IDaoDatabase> held;
        ASSERT_OK(OpenDb(FEngine.get(), path, first.exclusive, first.readOnly, &held));
        for (const QString &name : names) {
            for (const OpenMode &second : {kModes[0], kModes[3]}) {
                SCOPED_TRACE(QStringLiteral("%1 held, %2 open of %3")
                                 .arg(QLatin1String(first.name), QLatin1String(second.name), name)
                                 .toStdString());
                const int expected = Refusal(first, second);
                ComPtr<IDaoDatabase> other;
                const HRESULT hr = OpenDb(FEngine.get(), name, second.exclusive, second.readOnly, &other);
                if (expected) {
                    EXPECT_JET_ERROR(FEngine.get(), hr, expected);
                } else {
                    EXPECT_EQ(hr, S_OK) << LastErrorText(FEngine.get()).toStdString();
                }
                other.reset();
                EXPECT_EQ(OpenInChild(name, second.exclusive, second.readOnly), expected % 256);
            }
        }
        ASSERT_OK(held->Close());
    }
    // Let go of, any open works again; the children ended without closing,
    // and the lock files they left go with the next last holder.
    for (const QString &name : names) {
        ComPtr<IDaoDatabase> db;
        ASSERT_OK(OpenDb(FEngine.get(), name, true, false, &db));
        ASSERT_OK(db->Close());
    }
    EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*.ldb")}, QDir::Files | QDir::System), QStringList());
}

INSTANTIATE_BOTH_STORAGES(DaoFileLockTest);

namespace {

class DaoJetLockTest : public DaoStorageBase
{
protected:
    void TearDown() override
    {
        daofileio::SetPlan(nullptr);
        JetPageFile::setDefaultCacheLimit(0);
    }
    // A Jet file with the table Films (ID AutoNumber key, Title) and two
    // rows.
    QString MakeFilms(const QString &name)
    {
        const QString path = NewDatabase(name, StorageKind::Jet);
        auto db = OpenExclusive(path);
        for (const char *sql : {"CREATE TABLE Films (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Title TEXT(80))",
                                "INSERT INTO Films (Title) VALUES ('Alien')", "INSERT INTO Films (Title) VALUES ('Brazil')"})
            EXPECT_EQ(Run(db.get(), QString::fromUtf8(sql)), QStringLiteral("= ok")) << sql;
        EXPECT_EQ(S_OK, db->Close());
        return path;
    }
    int Films(const QString &path)
    {
        auto db = OpenExclusive(path);
        const QString n = Run(db.get(), QStringLiteral("SELECT Count(*) FROM Films"));
        EXPECT_EQ(S_OK, db->Close());
        return n.section(QLatin1Char(' '), 2).toInt();
    }
};

// Starts a child that opens the file by `name`, adds 40 films in a
// transaction and stops itself (SIGSTOP) at the second write into the
// file, during the commit, its journal hot; let go on, it finishes the
// commit. Returns once the child has stopped: *pid is its id.
void StopAWriterInItsCommit(const QString &name, pid_t *pid)
{
    *pid = fork();
    if (*pid == 0) {
        static daofileio::Plan stop({{daofileio::Kind::Database, daofileio::Op::Write, 2, daofileio::Rule::Stop}});
        daofileio::SetPlan(&stop);
        IDaoDBEngine *e = nullptr;
        CreateDaoDBEngine(&e);
        IDaoDatabase *d = nullptr;
        if (Failed(e->OpenDatabase(name, Variant(true), Variant(false), OmittedParam(), &d)))
            _exit(2);
        d->BeginTrans();
        for (int i = 0; i < 40; ++i)
            if (Failed(d->Execute(QStringLiteral("INSERT INTO Films (Title) VALUES ('Stopped %1 %2')")
                                      .arg(i)
                                      .arg(QString(60, QLatin1Char('x'))),
                                  OmittedParam())))
                _exit(3);
        _exit(Succeeded(d->CommitTrans(0)) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(*pid, &status, WUNTRACED), *pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the writer ended before its commit: " << status;
}

}  // namespace

// A writer stopped in the middle of its commit, through one name: every
// open through another name, read-only ones too, is refused as in use and
// leaves its journal and the file alone; let go on, the writer's commit
// holds.
TEST_F(DaoJetLockTest, AJournalIsNeverPlayedBackWhileItsWriterHoldsTheFile)
{
    const QString path = MakeFilms(QStringLiteral("films.mdb"));
    const QString hard = Path(QStringLiteral("hard.mdb"));
    const QString link = Path(QStringLiteral("link.mdb"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(hard, link));
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sub")));
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(StopAWriterInItsCommit(hard, &pid));
    int status = 0;
    const QString journal = QFileInfo(hard).canonicalFilePath() + QStringLiteral("-journal");
    ASSERT_TRUE(QFile::exists(journal));
    const QByteArray file = Hash(path), journalBytes = Hash(journal);
    for (const QString &name : {path, link, Path(QStringLiteral("sub/../films.mdb"))}) {
        for (const OpenMode &mode : kModes) {
            SCOPED_TRACE(QStringLiteral("%1 open of %2").arg(QLatin1String(mode.name), name).toStdString());
            ComPtr<IDaoDatabase> db;
            EXPECT_JET_ERROR(FEngine.get(), OpenDb(FEngine.get(), name, mode.exclusive, mode.readOnly, &db), 3356);
            EXPECT_EQ(Hash(path), file);
            EXPECT_EQ(Hash(journal), journalBytes);
        }
    }
    ::kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(Films(link), 42);
    ExpectJetFileSound(path);
}

// Another database put at the name while a shared open (one that plays a
// journal back under its own lock) is being opened: the journal of that
// database, whose writer is stopped in the middle of its commit, is not
// played back under the lock of the file being opened; let go on, the
// writer's commit holds.
TEST_F(DaoJetLockTest, AJournalOfAFilePutAtTheNameIsNotPlayedBackUnderAnothersLock)
{
    const QString path = MakeFilms(QStringLiteral("films.mdb"));
    const QString other = MakeFilms(QStringLiteral("other.mdb"));
    pid_t writer = 0;
    ASSERT_NO_FATAL_FAILURE(StopAWriterInItsCommit(other, &writer));
    int status = 0;
    const QString journal = other + QStringLiteral("-journal");
    ASSERT_TRUE(QFile::exists(journal));
    const QByteArray otherBytes = Hash(other), journalBytes = Hash(journal);
    // The open stops at its second open of the file, after its lock's; the
    // other database takes the name meanwhile.
    std::fflush(nullptr);
    const pid_t opener = fork();
    if (opener == 0) {
        daofileio::Plan plan({{daofileio::Kind::Database, daofileio::Op::Open, 2, daofileio::Rule::Stop}});
        daofileio::SetPlan(&plan);
        IDaoDBEngine *e = nullptr;
        CreateDaoDBEngine(&e);
        IDaoDatabase *d = nullptr;
        const HRESULT hr = e->OpenDatabase(path, Variant(false), Variant(true), OmittedParam(), &d);
        _exit(plan.faults() == 0 ? 2 : Succeeded(hr) ? 0 : 1);
    }
    ASSERT_EQ(waitpid(opener, &status, WUNTRACED), opener);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const bool swapped = QFile::rename(path, path + QStringLiteral(".moved")) && QFile::rename(other, path);
    ::kill(opener, swapped ? SIGCONT : SIGKILL);
    ASSERT_EQ(waitpid(opener, &status, 0), opener);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << status;
    EXPECT_EQ(Hash(path), otherBytes);
    EXPECT_EQ(Hash(journal), journalBytes);
    ::kill(writer, SIGCONT);
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(Films(path), 42);
    ExpectJetFileSound(path);
}

// Jet's lock file is made beside the database and removed by the last
// holder, but a file the engine did not make as its lock file is never
// written or removed, and a link at its name never followed.
TEST_F(DaoJetLockTest, TheLockFileIsNeverAStrangersFile)
{
    const QString path = MakeFilms(QStringLiteral("films.mdb"));
    const QString ldb = Path(QStringLiteral("films.ldb"));
    const QString elsewhere = Path(QStringLiteral("precious.txt"));
    struct Case {
        const char *name;
        std::function<void()> place;  // what lies at films.ldb before the open
        bool removed;                 // gone after the last holder closed
    } const cases[] = {
        {"nothing", [] {}, true},
        {"a stranger's file", [&] { QFile f(ldb); f.open(QIODevice::WriteOnly); f.write("keep me"); }, false},
        {"a stranger's text of 64 characters, as long as a record",
         [&] {
             QFile f(ldb);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(32, 'k') + QByteArray(32, 'v'));
         },
         false},
        {"an empty file", [&] { QFile f(ldb); f.open(QIODevice::WriteOnly); }, false},
        {"a symbolic link", [&] { QFile::link(elsewhere, ldb); }, false},
        {"a dangling symbolic link", [&] { QFile::remove(elsewhere); QFile::link(elsewhere, ldb); }, false},
        {"a hard link of a stranger's lock file",
         [&] {
             QFile f(elsewhere);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray("host") + QByteArray(28, '\0') + QByteArray("Admin") + QByteArray(27, '\0'));
             f.close();
             ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(ldb).constData());
         },
         false},
        {"a lock file a killed program left",
         [&] {
             QFile f(ldb);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray("other-host") + QByteArray(22, '\0') + QByteArray("Admin") + QByteArray(27, '\0'));
         },
         true},
    };
    const QByteArray films = Hash(path);
    for (const Case &c : cases) {
        for (const OpenMode &mode : kModes) {
            SCOPED_TRACE(QStringLiteral("%1, %2 open").arg(QLatin1String(c.name), QLatin1String(mode.name)).toStdString());
            QFile::remove(ldb);
            QFile f(elsewhere);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("precious");
            f.close();
            c.place();
            QFileInfo placed(ldb);
            placed.setCaching(false);
            const bool wasThere = placed.exists() || placed.isSymLink();
            const QByteArray ldbBytes = Hash(ldb), elsewhereBytes = Hash(elsewhere);
            ComPtr<IDaoDatabase> db;
            ASSERT_OK(OpenDb(FEngine.get(), path, mode.exclusive, mode.readOnly, &db));
            if (wasThere) {
                EXPECT_EQ(Hash(ldb), ldbBytes);
            } else {
                EXPECT_TRUE(QFile::exists(ldb));
            }
            ASSERT_OK(db->Close());
            EXPECT_EQ(!(placed.exists() || placed.isSymLink()), c.removed);
            if (!c.removed) {
                EXPECT_EQ(Hash(ldb), ldbBytes);
            }
            EXPECT_EQ(Hash(elsewhere), elsewhereBytes);
            EXPECT_EQ(QFileInfo::exists(elsewhere), elsewhereBytes != "missing");
            EXPECT_EQ(Hash(path), films);
        }
    }
    EXPECT_EQ(Films(path), 2);

    // A database named as a lock file is its own: it opens, is written and
    // keeps its data.
    const QString named = Path(QStringLiteral("x.ldb"));
    ASSERT_TRUE(QFile::copy(path, named));
    for (const OpenMode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        ComPtr<IDaoDatabase> db;
        ASSERT_OK(OpenDb(FEngine.get(), named, mode.exclusive, mode.readOnly, &db));
        if (mode.exclusive && !mode.readOnly) {
            EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Films (Title) VALUES ('Kept')")), QStringLiteral("= ok"));
        }
        ASSERT_OK(db->Close());
        ASSERT_TRUE(QFile::exists(named));
    }
    EXPECT_EQ(Films(named), 3);
    ExpectJetFileSound(named);
}

// A lock file the disk refuses (it cannot be made, or its record cannot be
// written) leaves nothing at its name: the open goes on without it, and the
// database stays as it was.
TEST_F(DaoJetLockTest, ALockFileTheDiskRefusesLeavesNothingAtItsName)
{
    const QString path = MakeFilms(QStringLiteral("films.mdb"));
    const QByteArray before = Hash(path);
    const struct {
        const char *name;
        daofileio::Rule rule;
    } cases[] = {
        {"it cannot be made", {daofileio::Kind::Lock, daofileio::Op::Open, 1, daofileio::Rule::Fail, EACCES}},
        {"its record cannot be written", {daofileio::Kind::Lock, daofileio::Op::Write, 1, daofileio::Rule::Fail, ENOSPC}},
    };
    for (const auto &c : cases) {
        for (const OpenMode &mode : kModes) {
            SCOPED_TRACE(QStringLiteral("%1, %2 open").arg(QLatin1String(c.name), QLatin1String(mode.name)).toStdString());
            daofileio::Plan plan({c.rule});
            ComPtr<IDaoDatabase> db;
            {
                daofileio::ScopedPlan inForce(plan);
                ASSERT_OK(OpenDb(FEngine.get(), path, mode.exclusive, mode.readOnly, &db));
            }
            EXPECT_EQ(plan.faults(), 1);
            EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("films.ldb"))));
            EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Count(*) FROM Films")), QStringLiteral("= Long 2"));
            ASSERT_OK(db->Close());
            EXPECT_EQ(Hash(path), before);
            EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("films.mdb")});
        }
    }
}

namespace {

// The names in `folder` that a process opened for writing, or changed,
// since the watch began (inotify's close-after-write and modify events).
class WriteWatch
{
public:
    explicit WriteWatch(const QString &folder) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE | IN_MODIFY);
    }
    ~WriteWatch() { ::close(FFd); }
    QStringList Written()
    {
        QStringList names;
        alignas(struct inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(FFd, buffer, sizeof buffer)) > 0;)
            for (char *p = buffer; p < buffer + n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(p);
                if (e->len && !names.contains(QFile::decodeName(e->name)))
                    names << QFile::decodeName(e->name);
                p += sizeof(struct inotify_event) + e->len;
            }
        names.sort();
        return names;
    }

private:
    int FFd;
};

}  // namespace

// A linked table's database is opened as Jet opens it: shared, never
// exclusive, and with no more rights than the database that links to it.
// An import source (read-only, or a Jet file served read-only) reads it
// without ever opening it for writing; a writable database writes it,
// taking it alone at its first change.
TEST_F(DaoJetLockTest, ALinkedDatabaseIsSharedAndGetsNoMoreRightsThanItsLinker)
{
    const QString linked = MakeFilms(QStringLiteral("linked.mdb"));
    const QString source = MakeFilms(QStringLiteral("source.mdb"));
    {
        auto db = OpenExclusive(source);
        ASSERT_OK(Link(db.get(), QStringLiteral("Linked"), QStringLiteral("Films"), QStringLiteral(";DATABASE=") + linked));
        ASSERT_OK(db->Close());
    }
    const QByteArray before = Hash(linked);
    // As the importers open their sources: shared (eXtreme Movie Manager,
    // Movie Library) or exclusive and read-only (All My Movies).
    for (const OpenMode &mode : {kModes[2], kModes[1], kModes[3]}) {
        SCOPED_TRACE(mode.name);
        WriteWatch watch(FDir.path());
        ComPtr<IDaoDatabase> db;
        ASSERT_OK(OpenDb(FEngine.get(), source, mode.exclusive, mode.readOnly, &db));
        EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Title FROM Linked ORDER BY ID")),
                  QStringLiteral("= Text \"Alien\" ; Text \"Brazil\""));
        EXPECT_EQ(OpenInChild(linked, false, true), 0);
        EXPECT_EQ(OpenInChild(linked, true), 3045 % 256);
        EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Linked (Title) VALUES ('Never')")),
                  QStringLiteral("-- ERROR: 3027"));
        ASSERT_OK(db->Close());
        EXPECT_EQ(Hash(linked), before);
        const QStringList written = watch.Written();
        EXPECT_FALSE(written.contains(QStringLiteral("linked.mdb"))) << written.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(written.contains(QStringLiteral("linked.mdb-journal")));
    }
    // A journal a stopped writer left beside the linked file is not played
    // back through a read-only database: the link cannot be read, and the
    // linked file and its journal stay as they are until it is opened.
    {
        pid_t pid = 0;
        ASSERT_NO_FATAL_FAILURE(StopAWriterInItsCommit(linked, &pid));
        int status = 0;
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // The link to `file` of the read-only source is refused, the file and
    // its journal left as they are.
    auto leftAlone = [&](const QString &link, const QString &file) {
        const QString journal = file + QStringLiteral("-journal");
        ASSERT_TRUE(QFile::exists(journal));
        const QByteArray bytes = Hash(file), journalBytes = Hash(journal);
        WriteWatch watch(FDir.path());
        ComPtr<IDaoDatabase> db;
        ASSERT_OK(OpenDb(FEngine.get(), source, true, true, &db));
        EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Title FROM ") + link), QStringLiteral("-- ERROR: 3051"));
        ASSERT_OK(db->Close());
        EXPECT_EQ(Hash(file), bytes);
        EXPECT_EQ(Hash(journal), journalBytes);
        EXPECT_FALSE(watch.Written().contains(QFileInfo(file).fileName()));
    };
    leftAlone(QStringLiteral("Linked"), linked);
    EXPECT_EQ(Films(linked), 2);  // played back by an open that may write it
    {
        auto db = OpenExclusive(source);
        EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Count(*) FROM Linked")), QStringLiteral("= Long 2"));
        EXPECT_EQ(OpenInChild(linked, false, true), 0);
        // While another open has the file, the first change is refused and
        // writes nothing; once it is closed the change is made.
        {
            ComPtr<IDaoDatabase> reader;
            ASSERT_OK(OpenDb(FEngine.get(), linked, false, true, &reader));
            const QByteArray held = Hash(linked);
            EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Linked (Title) VALUES ('Refused')")),
                      QStringLiteral("-- ERROR: 3260"));
            EXPECT_EQ(Hash(linked), held);
            ASSERT_OK(reader->Close());
        }
        EXPECT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Linked (Title) VALUES ('Written')")), QStringLiteral("= ok"));
        EXPECT_EQ(OpenInChild(linked, false, true), 3356 % 256);
        ASSERT_OK(db->Close());
    }
    EXPECT_EQ(Films(linked), 3);
    ExpectJetFileSound(linked);

    // The same of a linked database of the engine's own storage: the crash
    // journal a writer killed in the middle of its change left beside it is
    // not rolled back through a read-only database either.
    const QString own = NewDatabase(QStringLiteral("own.mdb"), StorageKind::Engine);
    {
        auto db = OpenExclusive(own);
        ASSERT_EQ(Run(db.get(), QStringLiteral("CREATE TABLE Films (ID COUNTER, Title TEXT(80))")), QStringLiteral("= ok"));
        ASSERT_EQ(Run(db.get(), QStringLiteral("INSERT INTO Films (Title) VALUES ('Alien')")), QStringLiteral("= ok"));
        ASSERT_OK(db->Close());
        auto linker = OpenExclusive(source);
        ASSERT_OK(Link(linker.get(), QStringLiteral("Own"), QStringLiteral("Films"), QStringLiteral(";DATABASE=") + own));
        ASSERT_OK(linker->Close());
    }
    {
        const pid_t pid = fork();
        if (pid == 0) {
            // Pages of the change spill into the file before the kill.
            sqlite3 *db = nullptr;
            if (sqlite3_open(QFile::encodeName(own).constData(), &db) != SQLITE_OK
                || sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                    "SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO Films (Title) "
                                    "SELECT printf('%0200d', i) FROM n;",
                                nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(2);
            ::kill(getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    leftAlone(QStringLiteral("Own"), own);
    auto db = OpenExclusive(source);
    EXPECT_EQ(Run(db.get(), QStringLiteral("SELECT Title FROM Own")), QStringLiteral("= Text \"Alien\""));
    ASSERT_OK(db->Close());
    EXPECT_FALSE(QFile::exists(own + QStringLiteral("-journal")));
}
