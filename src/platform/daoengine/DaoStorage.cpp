// Storage on SQLite (see DaoStorage.h for the lock and transaction rules).
#include "platform/daoengine/DaoStorage.h"

#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/JetFunctions.h"
#include "platform/daoengine/JetSql.h"
#include "platform/daoengine/VectorState.h"
#include "platform/daoengine/jet/JetLock.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daoengine {

QString LockFilePath(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return jetlock::lockFilePath(resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved);
}

namespace {

// What a file's first bytes say it is.
FileFormat FormatOfHead(const QByteArray &head)
{
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileFormat::Ours;
    if (head.size() >= 20 && (head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB")
                              || head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB")))
        return FileFormat::Jet;
    return FileFormat::Unknown;
}

// A database file that cannot be read: said to be so, with the system's
// words where it is more than a lack of permission; a disk that fails is
// Jet's disk error, not a matter of permission.
[[noreturn]] void ThrowUnreadable(const QString &path, int error)
{
    if (error == 0 || error == EACCES || error == EPERM)
        ThrowJet(kErrCannotOpenFile, {path});
    ThrowJetText(error == EIO ? kErrDiskIo : kErrCannotOpenFile, QStringLiteral("Cannot read the file '%1': %2.")
                                         .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

int CreateEmptyFile(const QString &path, bool mustBeNew)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mustBeNew ? O_EXCL : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

namespace {
// Before SQLite's first use in the process: the engine never asks SQLite for
// its memory figures, so SQLite need not keep them (keeping them takes a
// process-wide lock on every allocation). Once SQLite runs, the setting
// can no longer change and the call is refused, harmlessly.
void ConfigureSqliteOnce()
{
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}
}  // namespace

QString LocalHostName()
{
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0)
        return QStringLiteral("localhost");
    return QString::fromLocal8Bit(buf);
}

// The connection of this thread with inserts written behind, if any, and
// its handle: a statement a cursor keeps stepping reaches SQLite without the
// connection. (A connection, as every object of the engine, is used by one
// thread at a time.)
namespace {
struct BehindNote {
    Connection *conn = nullptr;
    sqlite3 *db = nullptr;
};
thread_local BehindNote tBehind;
}  // namespace

int StepStatement(sqlite3_stmt *s)
{
    // Only a statement of that connection waits for its inserts: the rows
    // of another database (a source being read) are not theirs.
    if (tBehind.db && sqlite3_db_handle(s) == tBehind.db)
        tBehind.conn->Settle();
    ClearVectorUpperState();
    return sqlite3_step(s);
}

Statement::Statement(Connection &c, const QString &sql)
{
    c.Settle();
    if (!c.Handle())
        ThrowJet(kErrObjectInvalid);
    const void *tail = nullptr;
    const int rc = sqlite3_prepare16_v2(c.Handle(), sql.utf16(), int(sql.size() * 2), &FStmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        c.ThrowSqlite(sqlite3_extended_errcode(c.Handle()));
    }
    if (FStmt && !sqlite3_stmt_readonly(FStmt))
        c.ResetScans();
    // One statement per call: anything after it is refused, not ignored.
    const qsizetype used = (static_cast<const char16_t *>(tail) - reinterpret_cast<const char16_t *>(sql.utf16()));
    if (!sql.mid(used).trimmed().remove(QLatin1Char(';')).trimmed().isEmpty()) {
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        ThrowJet(3142);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(FStmt);
}

StmtUse::~StmtUse()
{
    if (FStmt) {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
}

QString QuoteName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString Literal(QString s)
{
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

Connection::~Connection()
{
    Close();
}

void Connection::Lock(bool exclusive)
{
    // The lock is on the database file itself, whatever name it has here
    // (JetLock.h), taken before anything of the file is read.
    switch (FLock.acquire(FPath, exclusive ? jetlock::Mode::Exclusive : jetlock::Mode::Shared)) {
    case jetlock::Outcome::Locked: return;
    case jetlock::Outcome::Missing: ThrowJet(kErrFileNotFound, {FPath});
    case jetlock::Outcome::NotAFile: ThrowJet(kErrUnrecognizedFormat, {FPath});
    case jetlock::Outcome::Unreadable: ThrowUnreadable(FPath, FLock.error());
    case jetlock::Outcome::HeldExclusively:
        ThrowJet(kErrOpenedExclusively, {QStringLiteral("admin"), LocalHostName()});
    case jetlock::Outcome::InUse: ThrowJet(kErrFileInUse, {FPath});
    }
}

void Connection::Unlock()
{
    FLock.release();
}

FileFormat Connection::LockFile(const QString &path, bool exclusive)
{
    ConfigureSqliteOnce();
    Close();
    FPath = path;
    FExclusive = exclusive;
    Lock(exclusive);
    return LockedFormat();
}

FileFormat Connection::LockedFormat()
{
    struct stat st {};
    if (daofileio::Fstat(daofileio::Kind::Database, FLock.fd(), &st) == 0) {
        QByteArray head(qsizetype(std::min<int64_t>(st.st_size, 32)), '\0');
        if (head.isEmpty()
            || daofileio::ReadAt(daofileio::Kind::Database, FLock.fd(), head.data(), size_t(head.size()), 0))
            return FormatOfHead(head);
    }
    // A file whose first bytes cannot be read is said to be so now: read
    // again by an open that follows, they could come (a passing error) and
    // the file be taken for one of another format.
    const int error = errno;
    const QString path = FPath;
    Close();
    ThrowUnreadable(path, error);
}

bool Connection::HoldsLock(const QString &path, bool exclusive) const
{
    return !FDb && FLock.held() && FPath == path && FExclusive == exclusive;
}

void Connection::AdoptLock(Connection &from)
{
    Close();
    FPath = from.FPath;
    FExclusive = from.FExclusive;
    FLock = std::move(from.FLock);
    from.Close();
}

void Connection::RunExclusive(const std::function<void()> &work)
{
    const bool ran = FLock.exclusively(work);
    if (!FLock.held())
        ThrowJet(kErrOpenedExclusively, {QStringLiteral("admin"), LocalHostName()});
    if (!ran)
        ThrowJet(kErrFileInUse, {FPath});
}

bool Connection::TakeForWriting()
{
    return FLock.makeExclusive();
}

namespace {

// The first read of a database: where SQLite rolls back the journal a
// crashed writer left (a "hot" journal), and finds out whether the file is
// a database at all. Returns SQLite's extended result code.
int FirstRead(sqlite3 *db)
{
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK
               ? SQLITE_OK
               : sqlite3_extended_errcode(db);
}

// A read-only connection cannot roll back a crash journal: when one lies
// beside the file, a short read-write connection does it first, where the
// file and its folder may be written. Anything else is left to the
// read-only open, which reports it.
void RollBackCrashJournal(const QString &path)
{
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (!journal.exists() || journal.size() == 0 || !QFileInfo(path).isWritable()
        || !QFileInfo(journal.absolutePath()).isWritable())
        return;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK)
        FirstRead(db);  // no waiting: a journal whose writer is still at work is not hot
    sqlite3_close_v2(db);
}

}  // namespace

void Connection::Open(const QString &path, bool exclusive, bool readOnly, bool mayWrite)
{
    if ((HoldsLock(path, exclusive) ? LockedFormat() : LockFile(path, exclusive)) != FileFormat::Ours) {
        Close();
        ThrowJet(kErrUnrecognizedFormat, {path});
    }
    if (!readOnly && !QFileInfo(path).isWritable()) {
        Close();
        ThrowJet(kErrCannotOpenFile, {path});
    }
    FReadOnly = readOnly;
    if (readOnly && mayWrite)
        RollBackCrashJournal(path);
    // A database open exclusive for writing may be written behind
    // (MayWriteBehind): SQLite then guards the connection itself.
    FSerialized = exclusive && !readOnly && sqlite3_threadsafe() != 0;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE)
                      | (FSerialized ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        Close();
        ThrowJet(kErrCannotOpenDatabase, {path});
    }
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    RegisterJetFunctions(FDb);
    // A file another program is writing is in use, not damaged; one with a
    // crash journal that could not be rolled back says so; a file that is
    // SQLite only by its header is refused.
    const int first = FirstRead(FDb);
    if (first != SQLITE_OK) {
        Close();
        const int primary = first & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            ThrowJet(kErrFileInUse, {path});
        if (first == SQLITE_READONLY_ROLLBACK || first == SQLITE_READONLY_RECOVERY || primary == SQLITE_CANTOPEN)
            ThrowJetText(kErrCannotOpenFile,
                         JetErrorText(kErrCannotOpenFile, {path})
                             + QStringLiteral(" A program that stopped while writing it left an unfinished "
                                              "change (the journal '%1-journal'), which only an open with write "
                                              "permission can undo.")
                                   .arg(path));
        ThrowJet(kErrCannotOpenDatabase, {path});
    }
    if (!readOnly)
        SetWriteSettings();
}

void Connection::SetWriteSettings()
{
    sqlite3_exec(FDb, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    // An import writes some twenty tables and their indexes row by row, a
    // title's rows into all of them at once: with SQLite's 2 MiB of pages
    // the pages of one table are dropped and read back between one title
    // and the next. The cache grows to its size only as pages are used.
    sqlite3_exec(FDb, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);  // KiB
}

void Connection::OpenMemoryFor(const QString &path, bool exclusive)
{
    if (!HoldsLock(path, exclusive))
        LockFile(path, exclusive);
    FReadOnly = false;
    // A private temporary database: kept in memory while small, spilled to a
    // temporary file (removed on close) when large pictures make it grow.
    if (sqlite3_open_v2("", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        Close();
        ThrowJet(3035);
    }
    sqlite3_extended_result_codes(FDb, 1);
    RegisterJetFunctions(FDb);
}

void Connection::Create(const QString &path)
{
    ConfigureSqliteOnce();
    Close();
    if (QFileInfo::exists(path))
        ThrowJet(kErrDatabaseExists);
    QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.isDir())
        ThrowJet(3044, {QFileInfo(path).absolutePath()});
    if (const int err = CreateEmptyFile(path, true); err == EEXIST)
        ThrowJet(kErrDatabaseExists);
    else if (err != 0)
        ThrowJet(kErrCannotOpenFile, {path});
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Close();
        QFile::remove(path);
        ThrowJet(kErrCannotOpenFile, {path});
    }
    FPath = path;
    FReadOnly = false;
    FExclusive = false;
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    RegisterJetFunctions(FDb);
    SetWriteSettings();
    // Make the file a real SQLite file at once, then hold the shared lock.
    Exec(QStringLiteral("PRAGMA application_id=1246057521"));  // "JET1"
    Lock(false);
}

void Connection::Finalize()
{
    for (sqlite3_stmt *s : std::as_const(FStatements))
        sqlite3_finalize(s);
    FStatements.clear();
    for (RecentStatement &r : FRecent)
        r = RecentStatement();
}

void Connection::Close()
{
    DropBehind();
    FBehind.reset();
    FSerialized = false;
    if (FDb) {
        ResetScans();
        FScans.clear();  // their cursors finalize them
        if (FLevel > 0) {
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            FLevel = 0;
            Touch();
        }
        FLostLevels = 0;
        Finalize();
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
    Unlock();
}

void Connection::ThrowReadOnly() const
{
    if (FReadOnlyReason.isEmpty())
        ThrowJet(kErrReadOnlyObject);
    ThrowJetText(kErrReadOnlyObject, FReadOnlyReason);
}

void Connection::SetStandingAuthorizer(Authorizer fn, void *arg)
{
    SettleQuietly();  // the inserts queued were allowed without it
    FAuthorizer = fn;
    FAuthorizerArg = arg;
    RestoreAuthorizer();
}

void Connection::RestoreAuthorizer()
{
    SettleQuietly();
    if (FDb)
        sqlite3_set_authorizer(FDb, FAuthorizer, FAuthorizerArg);
}

void Connection::SetUpdateHook(UpdateHook hook, void *arg)
{
    SettleQuietly();  // the inserts queued are not the hook's to hear of
    FUpdateHook = hook;
    FUpdateHookArg = arg;
    if (FDb)
        sqlite3_update_hook(FDb, hook, arg);
}

void Connection::ThrowSqlite(int rc) const
{
    if ((rc & 0xFF) == SQLITE_AUTH && !FRefusal.isEmpty())
        ThrowJetText(kErrReadOnlyObject, FRefusal);
    throw SqliteFailure(rc, FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString(), FPath);
}

namespace {

// The part of an SQLite message after "prefix", up to `end` when given.
bool After(const QString &msg, const char *prefix, QString *rest, const char *end = nullptr)
{
    if (!msg.startsWith(QLatin1String(prefix)))
        return false;
    QString r = msg.mid(qsizetype(qstrlen(prefix))).trimmed();
    if (end) {
        const qsizetype at = r.indexOf(QLatin1String(end));
        if (at >= 0)
            r = r.left(at);
    }
    if (r.size() > 1 && r.startsWith(QLatin1Char('"')) && r.endsWith(QLatin1Char('"')))
        r = r.mid(1, r.size() - 2);
    if (rest)
        *rest = r;
    return true;
}

JetFailure Jet(int number, const QStringList &args = {})
{
    return JetFailure{number, JetErrorText(number, args)};
}

// An SQL error (SQLITE_ERROR) by its message: the errors of the SQL the
// translator wrote, of Jet's functions, and of SQLite's own checks.
JetFailure SqlError(int rc, const QString &msg)
{
    if (const int fn = JetErrorOfFunctionMessage(msg))
        return JetFailure{fn, msg};  // Jet's own text
    QString name;
    if (After(msg, "no such table:", &name))
        return Jet(kErrInputTableNotFound, {name.section(QLatin1Char('.'), -1)});
    if (After(msg, "no such column:", &name))
        return Jet(kErrTooFewParameters, {QStringLiteral("1")});
    if (After(msg, "ambiguous column name:", &name))
        return Jet(3079, {name});
    if (After(msg, "no such function:", &name))
        return JetFailure{3085, QStringLiteral("Undefined function '%1' in expression.").arg(name)};
    if (After(msg, "wrong number of arguments to function", &name))
        return JetFailure{kErrSyntaxInQuery,
                          QStringLiteral("Wrong number of arguments used with function in query expression '%1'.").arg(name)};
    const QLatin1String noColumn(" has no column named ");
    if (msg.startsWith(QLatin1String("table ")) && msg.contains(noColumn))
        return Jet(3127, {msg.mid(msg.indexOf(noColumn) + noColumn.size()).trimmed()});
    if (msg.startsWith(QLatin1String("sub-select returns")) || msg.startsWith(QLatin1String("row value misused")))
        return Jet(3306);
    if (msg.contains(QLatin1String("do not have the same number of result columns")))
        return Jet(3307);
    if (msg.contains(QLatin1String(" values for ")) || msg.contains(QLatin1String(" values were supplied")))
        return Jet(3346);
    if (After(msg, "misuse of aggregate", &name))
        return Jet(3095, {name.remove(QLatin1String("function")).remove(QLatin1Char(':')).trimmed()});
    if (msg.startsWith(QLatin1String("aggregate functions are not allowed")))
        return Jet(3095, {QString()});
    if (msg.contains(QLatin1String("too many")) || msg.contains(QLatin1String("too large")) ||
        msg.contains(QLatin1String("stack overflow")) || msg.contains(QLatin1String("too deep")))
        return Jet(3360);
    if (msg == QLatin1String("integer overflow"))
        return Jet(kErrNumericOverflow);
    if (After(msg, "near", &name, ":"))
        return Jet(kErrSyntaxInQuery, {name});
    return Jet(3000, {QString::number(rc)});
}

}  // namespace

int SetVtabError(sqlite3_vtab *v, int number, const QString &text)
{
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("jettext:%d:%s", number, text.toUtf8().constData());
    return SQLITE_CONSTRAINT;
}

JetFailure SqliteFailure(int rc, const QString &msg, const QString &path)
{
    // The engine's virtual tables give Jet's errors whole:
    // "jettext:<number>:<text>".
    if (msg.startsWith(QLatin1String("jettext:"))) {
        const int colon = msg.indexOf(QLatin1Char(':'), 8);
        if (colon > 8)
            return JetFailure{msg.mid(8, colon - 8).toInt(), msg.mid(colon + 1)};
    }
    // The engine's own triggers raise Jet's errors as "jet:<number>:<name>".
    if ((rc & 0xFF) == SQLITE_CONSTRAINT && msg.startsWith(QLatin1String("jet:")))
        return Jet(msg.section(QLatin1Char(':'), 1, 1).toInt(), {msg.section(QLatin1Char(':'), 2)});
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return Jet(kErrDuplicateKey);
    case SQLITE_CONSTRAINT_NOTNULL: return Jet(kErrRequired, {msg.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char('.'), -1)});
    case SQLITE_CONSTRAINT_FOREIGNKEY: return Jet(3201);
    default: break;
    }
    switch (rc & 0xFF) {
    case SQLITE_ERROR: return SqlError(rc, msg);
    case SQLITE_READONLY: return Jet(kErrReadOnlyObject);
    case SQLITE_BUSY:  // another program holds the file (the busy timeout has passed)
    case SQLITE_LOCKED: return Jet(kErrLockedByUser, {QStringLiteral("admin"), LocalHostName()});
    case SQLITE_PROTOCOL: return Jet(3218);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return Jet(kErrCannotOpenDatabase, {path});
    case SQLITE_FULL: return Jet(kErrDiskFull);
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG: return Jet(3035);
    case SQLITE_IOERR: return Jet(kErrDiskIo);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: return Jet(kErrCannotOpenFile, {path});
    case SQLITE_AUTH: return Jet(3033, {path});
    case SQLITE_INTERRUPT: return Jet(3059);
    case SQLITE_MISMATCH: return Jet(3464);
    default: return Jet(3000, {QString::number(rc)});
    }
}

void Connection::UndoSavepoint(const QString &name) noexcept
{
    // After a failure that made SQLite roll back the whole transaction the
    // savepoint is gone with it; there is nothing left to undo then.
    SettleQuietly();
    if (!FDb || sqlite3_get_autocommit(FDb))
        return;
    const QByteArray sql = QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(name).toUtf8();
    sqlite3_exec(FDb, sql.constData(), nullptr, nullptr, nullptr);
}

void Connection::Check(int rc) const
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        ThrowSqlite(rc);
}

sqlite3_stmt *Connection::Prepared(const QString &sql)
{
    // The engine prepares the same few texts over and over, mostly the very
    // same QString objects (kept per table): a text whose characters are
    // the ones last seen in its slot is found without hashing it. The slot
    // holds a reference, so those characters cannot change or be freed
    // while it is there.
    RecentStatement &recent = RecentSlot(sql);
    if (recent.stmt && recent.sql.constData() == sql.constData() && recent.sql.size() == sql.size())
        return recent.stmt;
    auto it = FStatements.constFind(sql);
    if (it != FStatements.constEnd()) {
        recent = {sql, it.value()};
        return it.value();
    }
    return nullptr;
}

sqlite3_stmt *Connection::Prepare(const QString &sql)
{
    Settle();
    if (!FDb)
        ThrowJet(kErrObjectInvalid);
    ClearVectorUpperState();
    if (sqlite3_stmt *s = Prepared(sql))
        return s;
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare16_v3(FDb, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(rc);
    FStatements.insert(sql, s);
    RecentSlot(sql) = {sql, s};
    return s;
}

void Connection::RemoveScan(sqlite3_stmt *s)
{
    FScans.erase(std::remove(FScans.begin(), FScans.end(), s), FScans.end());
}

void Connection::ResetScans()
{
    SettleQuietly();
    for (sqlite3_stmt *s : FScans)
        sqlite3_reset(s);
}

void Connection::Exec(const QString &sql)
{
    Settle();
    if (!FDb)
        ThrowJet(kErrObjectInvalid);
    ResetScans();
    const int rc = sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(sqlite3_extended_errcode(FDb));
}

uint64_t *Connection::TableStamp(const QString &table)
{
    const QString key = table.toCaseFolded();
    auto it = FTableStampByName.constFind(key);
    if (it != FTableStampByName.constEnd())
        return it.value();
    uint64_t *stamp = &FTableStamps.emplace_back(FDataVersion);
    FTableStampByName.insert(key, stamp);
    return stamp;
}

int Connection::TransactionLevel() const
{
    return RolledBackBySqlite() ? 0 : FLevel;
}

bool Connection::RolledBackBySqlite() const
{
    SettleQuietly();
    return FDb && FLevel > 0 && sqlite3_get_autocommit(FDb);
}

void Connection::TakeSqliteRollback()
{
    if (!RolledBackBySqlite())
        return;
    FLostLevels = FLevel;
    FLevel = 0;
    Touch();
}

void Connection::BeginTrans()
{
    Settle();
    TakeSqliteRollback();
    FLostLevels = 0;
    if (FLevel >= kMaxTransactionLevels)
        ThrowJet(kErrTooManyTransactions);
    // The outermost level takes the write lock at once (waiting out the
    // busy timeout), so a database another program is writing is reported
    // here and not at the first write.
    if (FLevel == 0)
        Exec(FReadOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    else
        Exec(QStringLiteral("SAVEPOINT dao_%1").arg(FLevel + 1));
    ++FLevel;
}

void Connection::CommitTrans()
{
    // An insert written behind that failed fails the commit.
    Settle();
    TakeSqliteRollback();
    if (FLevel == 0 && FLostLevels > 0) {
        // The work of the transaction is gone: nothing may be reported as
        // committed.
        FLostLevels = 0;
        ThrowJet(kErrNoTransaction);
    }
    if (FLevel == 0)
        ThrowJet(kErrNoTransaction);
    Exec(FLevel == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE dao_%1").arg(FLevel));
    --FLevel;
}

void Connection::Rollback()
{
    DropBehind();
    TakeSqliteRollback();
    if (FLevel == 0 && FLostLevels > 0) {
        --FLostLevels;  // SQLite has rolled it back already
        return;
    }
    if (FLevel == 0)
        ThrowJet(kErrNoTransaction);
    Exec(FLevel == 1 ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO dao_%1; RELEASE dao_%1").arg(FLevel));
    --FLevel;
    Touch();
}

// ------------------------------------------------------------ writing behind

bool Connection::MayWriteBehind() const
{
    // While inserts are queued only a failure of theirs can end the
    // transaction, and the writer writes nothing after a failure.
    return FDb && FSerialized && FExclusive && !FReadOnly && FLevel > 0 && !FUpdateHook && !FAuthorizer
           && !FBehindFailed && (FBehindPending || !sqlite3_get_autocommit(FDb));
}

void Connection::WriteBehind(sqlite3_stmt *s, std::vector<Variant> values, const uint64_t *table)
{
    if (tBehind.conn && tBehind.conn != this)
        tBehind.conn->SettleQuietly();
    if (!FBehind)
        FBehind = std::make_unique<StepBehind>(FDb);
    const uint32_t number = FBehind->Push(s, std::move(values));
    FBehindPending = true;
    if (!table) {
        FBehindAnyTable = number;
    } else {
        auto it = std::find_if(FBehindTables.begin(), FBehindTables.end(), [&](const auto &e) { return e.first == table; });
        if (it != FBehindTables.end())
            it->second = number;
        else
            FBehindTables.emplace_back(table, number);
    }
    tBehind = {this, FDb};
}

Connection::TableRead::TableRead(Connection &c, const uint64_t *table)
    : FConn(c), FOuter(c.FReading), FOuterSettled(c.FReadingSettled)
{
    // One at a time: waiting for the writer while one holds the lock would
    // never end.
    Q_ASSERT(!FOuterSettled);
    c.FReading = table;
    c.FReadingSettled = false;
    try {
        // The last insert into this table (or into one not known) written
        // behind is waited for, not those queued after it.
        uint32_t last = 0;
        if (c.FBehindPending && table) {
            last = c.FBehindAnyTable;
            for (const auto &[stamp, number] : c.FBehindTables)
                if (stamp == table && (!last || int32_t(number - last) > 0))
                    last = number;
        }
        if (table && c.FBehindPending && !c.FBehindFailed) {
            if (last && !c.FBehind->WaitFor(last))
                c.SettleQuietly();  // a failure: thrown below
            if (c.FBehindFailed)
                c.SettleAndThrow();
        } else {
            c.Settle();
        }
    } catch (...) {
        c.FReading = FOuter;
        c.FReadingSettled = FOuterSettled;
        throw;
    }
    c.FReadingSettled = true;
    // Nothing waits for the writer from here on: it needs the lock.
    if (c.FBehindPending && c.FDb) {
        FLock = sqlite3_db_mutex(c.FDb);
        LockSpinning(FLock);
    }
}

Connection::TableRead::~TableRead()
{
    if (FLock)
        sqlite3_mutex_leave(FLock);
    FConn.FReading = FOuter;
    FConn.FReadingSettled = FOuterSettled;
}

sqlite3_stmt *Connection::PrepareBehind(const QString &sql)
{
    if (FDb)
        if (sqlite3_stmt *s = Prepared(sql))
            return s;
    return Prepare(sql);
}

void Connection::SettleQuietly() const noexcept
{
    if (!FBehindPending)
        return;
    int rc = SQLITE_DONE;
    QString message;
    std::exception_ptr error;
    const bool written = FBehind->Finish(&rc, &message, &error);
    FBehindPending = false;
    FBehindTables.clear();
    FBehindAnyTable = 0;
    if (tBehind.conn == this)
        tBehind = {};
    if (!written && !FBehindFailed) {
        FBehindFailed = true;
        FBehindRc = rc;
        FBehindMessage = message;
        FBehindError = error;
    }
}

void Connection::SettleAndThrow()
{
    if (MustSettle())
        SettleQuietly();
    if (!FBehindFailed)
        return;
    FBehindFailed = false;
    Touch();
    if (std::exception_ptr error = std::exchange(FBehindError, nullptr))
        std::rethrow_exception(error);
    QString message;
    message.swap(FBehindMessage);
    throw SqliteFailure(FBehindRc, message, FPath);
}

void Connection::DropBehind() noexcept
{
    SettleQuietly();
    FBehindFailed = false;
    FBehindMessage.clear();
    FBehindError = nullptr;
}

}  // namespace daoengine
