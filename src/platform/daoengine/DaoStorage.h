// Storage: one SQLite connection per open database, the file lock that
// stands for Jet's exclusive and shared opens, prepared statements, and
// Jet's nested transactions on savepoints.
//
// May call: SQLite, JetSql and JetFunctions (registration, the functions'
// error numbers), DaoErrors, jet/JetLock.
//
// Locks. Every open holds the lock of jet/JetLock.h on the database file
// itself (not on a name of it), taken without waiting before anything of
// the file is read: shared for a shared open, exclusive for an exclusive
// one (read-only or not), with Jet's lock file beside it. So an exclusive
// open is refused while any other connection (of this or another process,
// through any name, link or hard link) has the file open (3045), and any
// open while another holds it exclusively (3356). SQLite's own POSIX locks
// are separate and unaffected. The lock goes with the connection.
//
// Transactions. Level 0 is autocommit. BeginTrans at level 0 runs BEGIN
// IMMEDIATE (the write lock is taken at once, within the busy timeout; a
// read-only connection runs BEGIN), at level n (0 < n < 5) SAVEPOINT
// dao_(n+1); either goes to level n+1; a sixth level is refused with Jet's
// 3003. CommitTrans at level 1 runs COMMIT, at level n > 1 RELEASE dao_n;
// Rollback runs ROLLBACK, or ROLLBACK TO dao_n then RELEASE dao_n; both go
// to level n-1, and at level 0 both are refused with 3034. Close rolls back
// every open level.
//
// SQLite itself rolls back the whole transaction after some failures (a
// full disk, an I/O error): the failing call reports its cause, the level
// reads 0 from then on, the Rollback calls for the levels that were open
// succeed without doing anything, and a CommitTrans is refused with 3034.
//
// Failures. A file another program holds is reported in use (3045 at the
// open, 3260 at a write or BeginTrans after the busy timeout), never as
// damaged; a full disk is 3026. A read-only open first rolls back the
// journal a crashed writer left where the file may be written, and reports
// it (3051) where it may not.
//
// Writes SQLite's update hook does not see (those of virtual tables, such
// as the tables of a Jet file written in place) are reported through
// NotifyWrite to the hook set with SetUpdateHook.
#pragma once

#include "platform/daoengine/DaoErrors.h"
#include "platform/daoengine/DaoStepBehind.h"
#include "platform/daoengine/jet/JetLock.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_vtab;

namespace daoengine {

enum class FileFormat { Ours, Jet, Unknown };

// The machine's name, as Jet's errors about locks give it.
QString LocalHostName();

// Jet's lock file of a database: its resolved name with the extension
// ".ldb".
QString LockFilePath(const QString &path);

// Makes path an empty file with the mode the umask gives (SQLite would make
// a new file 0644 whatever the umask), for SQLite to open and fill. With
// mustBeNew an existing file is refused (EEXIST); otherwise it is left as
// it is. 0 or the errno of the failure.
int CreateEmptyFile(const QString &path, bool mustBeNew);

// A prepared statement reset when the holder goes out of scope.
class StmtUse
{
public:
    explicit StmtUse(sqlite3_stmt *s) : FStmt(s) {}
    ~StmtUse();
    StmtUse(const StmtUse &) = delete;
    StmtUse &operator=(const StmtUse &) = delete;
    sqlite3_stmt *get() const { return FStmt; }
    operator sqlite3_stmt *() const { return FStmt; }

private:
    sqlite3_stmt *FStmt;
};

class Connection;

// Steps a statement of the engine's own (see VectorState.h: the cursor's
// name lookups come between its steps).
int StepStatement(sqlite3_stmt *s);

// A statement prepared once (for SQL texts from callers), finalized on exit.
class Statement
{
public:
    Statement(Connection &c, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return FStmt; }
    operator sqlite3_stmt *() const { return FStmt; }

private:
    sqlite3_stmt *FStmt = nullptr;
};

class Connection
{
public:
    static constexpr int kMaxTransactionLevels = 5;

    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Takes the lock of the file at `path` (see above) before anything
    // reads it: what its first bytes say it is. Open and OpenMemoryFor of
    // the same path and mode then keep it. Throws JetFailure (3024 missing,
    // 3051 unreadable, 3043 a disk error, 3343 not a file, 3045, 3356).
    FileFormat LockFile(const QString &path, bool exclusive);
    // Opens an existing database file of ours; throws JetFailure with Jet's
    // numbers (3024, 3045, 3051, 3343, 3356, 3049). A read-only open rolls
    // back the crash journal a stopped writer left, where the file may be
    // written, unless `mayWrite` is false (the link of a read-only
    // database): such a file is then refused (3051) and left as it is.
    void Open(const QString &path, bool exclusive, bool readOnly, bool mayWrite = true);
    // A private temporary database standing for the file at `path` (a real
    // Jet file being read): holds the file's lock like Open; writable until
    // MarkReadOnly.
    void OpenMemoryFor(const QString &path, bool exclusive);
    // Takes over the lock `from` holds (`from` is closed), so that a fresh
    // connection stands for the file without letting it go.
    void AdoptLock(Connection &from);
    // Runs `work` (a crash journal's playback) while the file is held
    // exclusively: a shared open converts its lock for the time of it.
    // Throws 3045 when other opens have the file meanwhile, 3356 when
    // another took it exclusively.
    void RunExclusive(const std::function<void()> &work);
    // Holds the file exclusively from now on (a shared open that is about
    // to write): false when another open has it.
    bool TakeForWriting();
    // Whether the file's lock is still held (a refused TakeForWriting may
    // lose it to another open that took the file exclusively meanwhile).
    bool HoldsFile() const { return FLock.held(); }
    // The file the lock is on.
    jetlock::FileId LockedFile() const { return FLock.file(); }
    // A name of the file the lock is on, whatever is at its own name by now
    // (the lock's descriptor, under /proc/self/fd).
    QString LockedFileName() const { return QStringLiteral("/proc/self/fd/%1").arg(FLock.fd()); }
    // `reason` (optional) is the text every refused write reports.
    void MarkReadOnly(const QString &reason = QString())
    {
        FReadOnly = true;
        FReadOnlyReason = reason;
    }
    // Refuses a write to a read-only connection: 3027, with the reason.
    [[noreturn]] void ThrowReadOnly() const;
    // SQLite holds one authorizer per connection. A standing one (the Jet
    // writer's refusals) stays in force: code that installs its own for a
    // while asks Authorize() and puts the standing one back with
    // RestoreAuthorizer().
    using Authorizer = int (*)(void *, int, const char *, const char *, const char *, const char *);
    void SetStandingAuthorizer(Authorizer fn, void *arg);
    int Authorize(int action, const char *a, const char *b, const char *c, const char *d) const
    {
        return FAuthorizer ? FAuthorizer(FAuthorizerArg, action, a, b, c, d) : 0;
    }
    void RestoreAuthorizer();
    // The text of a write the standing authorizer refused (error 3027).
    void SetRefusal(const QString &text) { FRefusal = text; }
    // SQLite's update hook, also told of the writes NotifyWrite reports.
    using UpdateHook = void (*)(void *, int, const char *, const char *, long long);
    void SetUpdateHook(UpdateHook hook, void *arg);
    void NotifyWrite(int op, const char *table, long long rowid)
    {
        if (FUpdateHook)
            FUpdateHook(FUpdateHookArg, op, "main", table, rowid);
    }
    // Creates a new database file (3204 when it exists).
    void Create(const QString &path);
    void Close();

    bool IsOpen() const { return FDb != nullptr; }
    bool ReadOnly() const { return FReadOnly; }
    bool Exclusive() const { return FExclusive; }
    const QString &Path() const { return FPath; }
    // The handle, for SQLite's own calls: an insert written behind is
    // written first (its failure, if any, is thrown by the next Settle).
    sqlite3 *Handle() const
    {
        if (MustSettle())
            SettleQuietly();
        return FDb;
    }

    // Writing behind. An insert whose failure could only be the disk's or
    // the memory's (the caller has checked the row, the table has no
    // trigger and no unique index but its AutoNumber's, and the new number
    // is one no row has) may be stepped on a thread of its own while the
    // caller goes on: only on a database open exclusive and for writing,
    // inside a transaction, with neither update hook nor authorizer in
    // force. The connection is then serialized by SQLite itself, and every
    // use of it - Prepare, Exec, a Statement, StepStatement, Handle, the
    // transactions - waits for the insert first, so nothing reads the
    // database without it; a failure of the insert is thrown by the next
    // of them (a commit included), and dropped by a rollback.
    bool MayWriteBehind() const;
    // Queues the insert `s` with its values (StepBehind::Push) into the
    // table whose stamp (TableStamp) is `table` (null: not known); `s`
    // comes from PrepareBehind and is the writer's until the next Settle.
    void WriteBehind(sqlite3_stmt *s, std::vector<Variant> values, const uint64_t *table);
    // Prepare for an insert written behind: a statement prepared before
    // is handed out without waiting for the inserts queued.
    sqlite3_stmt *PrepareBehind(const QString &sql);
    // Waits for the inserts written behind; throws a failure of theirs,
    // once (every table's rows then count as changed: what cursors noted
    // of the inserts is forgotten).
    void Settle()
    {
        if (FBehindFailed || MustSettle())
            SettleAndThrow();
    }
    // While one stands, the connection is used to read one table alone
    // (its stamp; null for any table): that goes on beside inserts written
    // behind into other tables (it waits for those into this one first,
    // and no longer).
    // It holds SQLite's lock of the connection meanwhile, so that the
    // writer's inserts come between two reads, not between the calls of
    // one; so they do not nest, and nothing within one writes.
    class TableRead
    {
    public:
        TableRead(Connection &c, const uint64_t *table);
        ~TableRead();
        TableRead(const TableRead &) = delete;
        TableRead &operator=(const TableRead &) = delete;

    private:
        Connection &FConn;
        const uint64_t *FOuter;
        bool FOuterSettled;
        sqlite3_mutex *FLock = nullptr;
    };

    // A cached prepared statement for the engine's own SQL (use it through
    // StmtUse, which resets it); throws JetFailure on SQL errors.
    sqlite3_stmt *Prepare(const QString &sql);
    // Statements that cursors keep stepping between their calls (scans of
    // a table in order). They are reset before SQL that writes or changes
    // definitions runs through Exec or a Statement, and before transactions
    // end, so that none of those meets a statement in progress; a cursor
    // finds its statement reset and reads on without it.
    void AddScan(sqlite3_stmt *s) { FScans.push_back(s); }
    void RemoveScan(sqlite3_stmt *s);
    void ResetScans();
    // Runs SQL without results (one or more statements).
    void Exec(const QString &sql);
    // Undoes and ends the savepoint `name` after a failure, when SQLite has
    // not rolled it back already; never fails (the failure is the caller's).
    void UndoSavepoint(const QString &name) noexcept;
    // Throws the Jet error for an SQLite failure code of this connection
    // (SqliteFailure with the connection's message).
    [[noreturn]] void ThrowSqlite(int rc) const;
    void Check(int rc) const;

    // Bumped on every write through this connection (and by rollbacks), so
    // cursors can tell that their key lists are stale.
    uint64_t DataVersion() const { return FDataVersion; }
    // A write whose tables are not known (SQL, definitions, rollbacks):
    // every table's version moves.
    void Touch()
    {
        ++FDataVersion;
        FAnyTableStamp = FDataVersion;
    }
    // The version of one table's rows moves with every write to that table
    // and with every write whose tables are not known, so what a cursor
    // read from a table stays valid while other tables are written. A
    // table's stamp (by its name, without regard to case) stays at the same
    // address for the life of the connection.
    uint64_t *TableStamp(const QString &table);
    uint64_t TableVersion(const uint64_t *stamp) const { return std::max(*stamp, FAnyTableStamp); }
    // Moves with every write whose tables are not known (SQL, definitions,
    // rollbacks).
    uint64_t AnyTableStamp() const { return FAnyTableStamp; }
    void TouchTable(uint64_t *stamp)
    {
        ++FDataVersion;
        *stamp = FDataVersion;
    }

    static constexpr int kBusyTimeoutMs = 2000;
    int TransactionLevel() const;
    void BeginTrans();
    void CommitTrans();
    void Rollback();

private:
    // Whether this use of the connection waits for the inserts written
    // behind (see TableRead).
    bool MustSettle() const { return FBehindPending && !(FReading && FReadingSettled); }
    // The cached statement for `sql`, if any (no SQLite call).
    sqlite3_stmt *Prepared(const QString &sql);
    void SettleQuietly() const noexcept;
    void SettleAndThrow();
    // Forgets a failure written behind (the transaction is undone).
    void DropBehind() noexcept;
    void Lock(bool exclusive);
    // The settings of a database opened for writing: synchronous NORMAL and
    // a page cache of 16 MiB.
    void SetWriteSettings();
    bool RolledBackBySqlite() const;
    // Takes note of a rollback SQLite made on its own (see above).
    void TakeSqliteRollback();
    void Unlock();
    // Whether the lock taken by LockFile stands for this open.
    bool HoldsLock(const QString &path, bool exclusive) const;
    // What the first bytes of the locked file say it is; one that cannot be
    // read is refused (3043, 3051) and its lock let go.
    FileFormat LockedFormat();
    void Finalize();

    sqlite3 *FDb = nullptr;
    jetlock::Lock FLock;
    QString FPath;
    bool FReadOnly = false;
    QString FReadOnlyReason;
    bool FExclusive = false;
    int FLevel = 0;
    QString FRefusal;
    UpdateHook FUpdateHook = nullptr;
    void *FUpdateHookArg = nullptr;
    Authorizer FAuthorizer = nullptr;
    void *FAuthorizerArg = nullptr;
    int FLostLevels = 0;  // levels SQLite rolled back on its own, not yet rolled back by the caller
    uint64_t FDataVersion = 1;
    uint64_t FAnyTableStamp = 1;
    std::deque<uint64_t> FTableStamps;
    QHash<QString, uint64_t *> FTableStampByName;
    QHash<QString, sqlite3_stmt *> FStatements;
    std::vector<sqlite3_stmt *> FScans;
    struct RecentStatement {
        QString sql;
        sqlite3_stmt *stmt = nullptr;
    };
    static constexpr size_t kRecentStatements = 64;
    RecentStatement FRecent[kRecentStatements];
    RecentStatement &RecentSlot(const QString &sql)
    {
        return FRecent[(reinterpret_cast<uintptr_t>(sql.constData()) >> 4) % kRecentStatements];
    }
    bool FSerialized = false;  // opened with SQLite's own mutex (see MayWriteBehind)
    mutable std::unique_ptr<StepBehind> FBehind;
    mutable bool FBehindPending = false;
    mutable bool FBehindFailed = false;
    mutable int FBehindRc = SQLITE_DONE;
    mutable QString FBehindMessage;
    mutable std::exception_ptr FBehindError;
    // The tables of the inserts pending, each with the number of its last
    // one (StepBehind::Push), and the last of a table not known (0: none).
    mutable std::vector<std::pair<const uint64_t *, uint32_t>> FBehindTables;
    mutable uint32_t FBehindAnyTable = 0;
    const uint64_t *FReading = nullptr;  // see TableRead
    bool FReadingSettled = false;        // the inserts into it are written
};

// The Jet error for an SQLite failure: its (extended) result code and
// message, and the database's path. The one mapping of SQLite's errors:
// every number and text that reaches the Errors collection is Jet's, never
// SQLite's. SQL errors are told apart by their messages (an unknown table
// 3078, an unknown column 3061, a subquery with several columns 3306, ...;
// the run-time errors of Jet's functions keep their numbers and texts);
// the others by their codes (a locked database 3218, a read-only one 3027,
// a damaged file 3049, no memory or disk 3035, ...); whatever has no
// nearer Jet error is 3000 with the code.
JetFailure SqliteFailure(int rc, const QString &message, const QString &path = QString());
// A virtual table's failure with Jet's number and text, as SqliteFailure
// reads it back ("jettext:<number>:<text>"); returns SQLITE_CONSTRAINT.
int SetVtabError(sqlite3_vtab *vtab, int number, const QString &text);

// Quotes an identifier for SQLite ("a""b").
QString QuoteName(const QString &name);
// Quotes a text as an SQL string literal ('it''s').
QString Literal(QString s);

}  // namespace daoengine
