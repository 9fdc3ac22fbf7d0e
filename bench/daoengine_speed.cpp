// Speed of the database engine against plain prepared SQLite statements in
// the same run, each printed as a ratio (engine time / SQLite time):
//   - AddNew/Update of 100,000 rows of a ten-field table through a
//     table-type recordset in one transaction, against a prepared INSERT;
//   - 100,000 Seeks on an indexed text field, against a prepared SELECT;
//   - a table-type scan reading three fields of every row, against
//     sqlite3_step over the same columns;
//   - Jet LIKE and UCase in a query, against SQLite's own like() and upper();
//   - 100,000 lookups (find-or-add through the shared import routine, on one
//     table-type recordset kept open as an import keeps it) on a lookup
//     table of the target schema, against a prepared SELECT with an INSERT
//     when it finds nothing.
// Every loop runs inside one transaction on both sides.
#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "dao/DAOEngineRegistry.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/JetCollation.h"
#include "platform/daoengine/JetSql.h"
#include "platform/daoengine/VectorState.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRows = 100000;
constexpr int kLookups = 100000;
constexpr int kLookupNames = 5000;

QString TitleOf(int i)
{
    return QStringLiteral("Movie title number %1").arg(qint64(i) * 7919 % kRows);
}

QString LookupNameOf(int i)
{
    return QStringLiteral("Person name %1").arg(qint64(i) * 104729 % kLookupNames);
}

void Check(HRESULT hr, const char *what)
{
    if (Failed(hr)) {
        std::fprintf(stderr, "%s failed: Jet error %d\n", what, JetErrorOf(hr));
        std::exit(1);
    }
}

void CheckSqlite(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s failed: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Starts a timed section with the upper halves of the vector registers
// clear, so that neither side pays for the state the bench's own Qt calls
// left behind (VectorState.h); what a side leaves while it runs is its own.
void Start(QElapsedTimer &timer)
{
    ClearVectorUpperState();
    timer.start();
}

double Ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Times {
    double add = 0, seek = 0, scan = 0, like = 0, ucase = 0, lookup = 0;
};

ComPtr<IDaoField> Field(IDaoTableDef *t, const char *name, int16_t type, int32_t size = 0)
{
    IDaoField *f = nullptr;
    Check(t->CreateField(Variant(name), Variant(int32_t(type)), size ? Variant(size) : OmittedParam(), &f), "CreateField");
    return ComPtr<IDaoField>::adopt(f);
}

// Runs a one-value query through the engine and returns its value.
int32_t EngineCount(IDaoDatabase *db, const QString &sql)
{
    IDaoRecordset *r = nullptr;
    Check(db->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)), OmittedParam(), &r), "OpenRecordset(query)");
    auto rs = ComPtr<IDaoRecordset>::adopt(r);
    Variant v;
    Check(rs->GetCollect(Variant(int32_t(0)), &v), "GetCollect(0)");
    return v.ToInt();
}

void EngineRun(const QString &path, Times *t)
{
    IDaoDBEngine *e = nullptr;
    CreateDaoDBEngine(&e);
    auto engine = ComPtr<IDaoDBEngine>::adopt(e);
    IDaoDatabase *d = nullptr;
    Check(engine->CreateDatabase(path, QString(), OmittedParam(), &d), "CreateDatabase");
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    IDaoTableDef *td0 = nullptr;
    db->CreateTableDef(Variant("Movies"), OmittedParam(), OmittedParam(), OmittedParam(), &td0);
    auto td = ComPtr<IDaoTableDef>::adopt(td0);
    IDaoFields *fs = nullptr;
    td->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    auto id = Field(td.get(), "ID", dao::dbLong);
    id->put_Attributes(dao::dbAutoIncrField);
    fields->Append(id.get());
    fields->Append(Field(td.get(), "Title", dao::dbText, 100).get());
    fields->Append(Field(td.get(), "Code", dao::dbText, 20).get());
    fields->Append(Field(td.get(), "Year", dao::dbInteger).get());
    fields->Append(Field(td.get(), "Runtime", dao::dbLong).get());
    fields->Append(Field(td.get(), "Rating", dao::dbDouble).get());
    fields->Append(Field(td.get(), "Added", dao::dbDate).get());
    fields->Append(Field(td.get(), "Seen", dao::dbBoolean).get());
    fields->Append(Field(td.get(), "Price", dao::dbCurrency).get());
    auto notes = Field(td.get(), "Notes", dao::dbMemo);
    notes->put_AllowZeroLength(-1);
    fields->Append(notes.get());
    IDaoIndexes *is = nullptr;
    td->get_Indexes(&is);
    auto indexes = ComPtr<IDaoIndexes>::adopt(is);
    IDaoIndex *i = nullptr;
    td->CreateIndex(Variant("PrimaryKey"), &i);
    auto pk = ComPtr<IDaoIndex>::adopt(i);
    pk->put_Fields(Variant("ID"));
    pk->put_Primary(-1);
    Check(indexes->Append(pk.get()), "Indexes.Append(PrimaryKey)");
    td->CreateIndex(Variant("Title"), &i);
    auto idx = ComPtr<IDaoIndex>::adopt(i);
    idx->put_Fields(Variant("Title"));
    Check(indexes->Append(idx.get()), "Indexes.Append(Title)");
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    Check(ComPtr<IDaoTableDefs>::adopt(ts)->Append(td.get()), "TableDefs.Append");

    IDaoRecordset *r = nullptr;
    Check(db->OpenRecordset(QStringLiteral("Movies"), Variant(int32_t(1)), OmittedParam(), &r), "OpenRecordset");
    auto rs = ComPtr<IDaoRecordset>::adopt(r);
    const Variant fTitle("Title"), fCode("Code"), fYear("Year"), fRuntime("Runtime"), fRating("Rating"),
        fAdded("Added"), fSeen("Seen"), fPrice("Price"), fNotes("Notes");
    QElapsedTimer timer;
    Start(timer);
    Check(db->BeginTrans(), "BeginTrans");
    for (int n = 0; n < kRows; ++n) {
        Check(rs->AddNew(), "AddNew");
        rs->SetCollect(fTitle, Variant(TitleOf(n)));
        rs->SetCollect(fCode, Variant(QStringLiteral("C%1").arg(n)));
        rs->SetCollect(fYear, Variant(int32_t(1900 + n % 120)));
        rs->SetCollect(fRuntime, Variant(int32_t(n)));
        rs->SetCollect(fRating, Variant(n / 1000.0));
        rs->SetCollect(fAdded, Variant::FromDate(40000.0 + n));
        rs->SetCollect(fSeen, Variant(n % 2 == 0));
        rs->SetCollect(fPrice, Variant(Currency{n * 100LL}));
        rs->SetCollect(fNotes, Variant(QStringLiteral("Some notes")));
        Check(rs->Update(), "Update");
    }
    Check(db->CommitTrans(0), "CommitTrans");
    t->add = Ms(timer);

    Check(rs->put_Index(QStringLiteral("Title")), "Index = Title");
    Variant o = OmittedParam();
    int found = 0;
    Start(timer);
    Check(db->BeginTrans(), "BeginTrans");
    for (int n = 0; n < kRows; ++n) {
        Check(rs->Seek(QStringLiteral("="), Variant(TitleOf(n * 3)), o, o, o, o, o, o, o, o, o, o, o, o), "Seek");
        int16_t noMatch = 0;
        rs->get_NoMatch(&noMatch);
        found += noMatch ? 0 : 1;
    }
    Check(db->CommitTrans(0), "CommitTrans");
    t->seek = Ms(timer);
    if (found != kRows)
        std::fprintf(stderr, "engine: %d of %d seeks found\n", found, kRows);

    Check(rs->put_Index(QStringLiteral("PrimaryKey")), "Index = PrimaryKey");
    qint64 sum = 0;
    Start(timer);
    Check(db->BeginTrans(), "BeginTrans");
    Check(rs->MoveFirst(), "MoveFirst");
    for (;;) {
        int16_t eof = 0;
        rs->get_EOF(&eof);
        if (eof)
            break;
        Variant title, year, runtime;
        rs->GetCollect(fTitle, &title);
        rs->GetCollect(fYear, &year);
        rs->GetCollect(fRuntime, &runtime);
        sum += year.ToInt() + runtime.ToInt() + title.ToString().size();
        Check(rs->MoveNext(), "MoveNext");
    }
    Check(db->CommitTrans(0), "CommitTrans");
    t->scan = Ms(timer);
    rs.reset();
    if (sum == 0)
        std::fprintf(stderr, "engine: empty scan\n");

    Start(timer);
    const int32_t likes = EngineCount(db.get(), QStringLiteral("SELECT COUNT(*) FROM Movies WHERE Title LIKE '*number 1*'"));
    t->like = Ms(timer);
    Start(timer);
    const int32_t ucases = EngineCount(db.get(), QStringLiteral("SELECT COUNT(*) FROM Movies WHERE UCase(Title) = 'MOVIE TITLE NUMBER 1'"));
    t->ucase = Ms(timer);
    if (likes == 0 || ucases != 1)
        std::fprintf(stderr, "engine: LIKE found %d, UCase found %d\n", likes, ucases);
}

void SqliteRun(const QString &path, Times *t)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    RegisterJetFunctions(db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    CheckSqlite(sqlite3_exec(db,
                             "CREATE TABLE Movies(ID INTEGER PRIMARY KEY AUTOINCREMENT, Title VARCHAR(100) COLLATE JETTEXT, "
                             "Code VARCHAR(20) COLLATE JETTEXT, Year SMALLINT, Runtime INTEGER, Rating DOUBLE, Added DATETIME, "
                             "Seen BIT, Price CURRENCY, Notes LONGTEXT COLLATE JETTEXT);"
                             "CREATE INDEX MoviesTitle ON Movies(Title);",
                             nullptr, nullptr, nullptr),
                db, "CREATE TABLE");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Movies(Title, Code, Year, Runtime, Rating, Added, Seen, Price, Notes) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                       -1, &ins, nullptr);
    QElapsedTimer timer;
    Start(timer);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n < kRows; ++n) {
        const QString title = TitleOf(n);
        const QString code = QStringLiteral("C%1").arg(n);
        const QString notes = QStringLiteral("Some notes");
        sqlite3_bind_text16(ins, 1, title.utf16(), int(title.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(ins, 2, code.utf16(), int(code.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 3, 1900 + n % 120);
        sqlite3_bind_int(ins, 4, n);
        sqlite3_bind_double(ins, 5, n / 1000.0);
        sqlite3_bind_double(ins, 6, 40000.0 + n);
        sqlite3_bind_int(ins, 7, n % 2 == 0 ? -1 : 0);
        sqlite3_bind_double(ins, 8, n / 100.0);
        sqlite3_bind_text16(ins, 9, notes.utf16(), int(notes.size() * 2), SQLITE_TRANSIENT);
        CheckSqlite(sqlite3_step(ins), db, "INSERT");
        sqlite3_reset(ins);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t->add = Ms(timer);
    sqlite3_finalize(ins);

    sqlite3_stmt *sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Movies WHERE Title = ?1 ORDER BY Title, ID LIMIT 1", -1, &sel, nullptr);
    int found = 0;
    Start(timer);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n < kRows; ++n) {
        const QString title = TitleOf(n * 3);
        sqlite3_bind_text16(sel, 1, title.utf16(), int(title.size() * 2), SQLITE_TRANSIENT);
        found += sqlite3_step(sel) == SQLITE_ROW ? 1 : 0;
        sqlite3_reset(sel);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t->seek = Ms(timer);
    sqlite3_finalize(sel);
    if (found != kRows)
        std::fprintf(stderr, "sqlite: %d of %d seeks found\n", found, kRows);

    sqlite3_stmt *scan = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Movies ORDER BY ID", -1, &scan, nullptr);
    qint64 sum = 0;
    Start(timer);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    while (sqlite3_step(scan) == SQLITE_ROW) {
        const QString title = QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_text16(scan, 1)),
                                                 sqlite3_column_bytes16(scan, 1) / 2);
        sum += sqlite3_column_int(scan, 3) + sqlite3_column_int(scan, 4) + title.size();
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t->scan = Ms(timer);
    sqlite3_finalize(scan);
    sqlite3_close(db);
    if (sum == 0)
        std::fprintf(stderr, "sqlite: empty scan\n");

    // SQLite's own like() and upper(): a connection with only the collation.
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    RegisterJetCollation(db);
    auto count = [db](const char *sql) {
        sqlite3_stmt *s = nullptr;
        CheckSqlite(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
        CheckSqlite(sqlite3_step(s), db, sql);
        const int n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    Start(timer);
    const int likes = count("SELECT COUNT(*) FROM Movies WHERE Title LIKE '%number 1%'");
    t->like = Ms(timer);
    Start(timer);
    const int ucases = count("SELECT COUNT(*) FROM Movies WHERE upper(Title) = 'MOVIE TITLE NUMBER 1'");
    t->ucase = Ms(timer);
    sqlite3_close(db);
    if (likes == 0 || ucases != 1)
        std::fprintf(stderr, "sqlite: LIKE found %d, upper found %d\n", likes, ucases);
}

// Lookups through the shared import routine on an empty target database,
// as an import makes them: on one table-type recordset of the lookup table
// kept open for the run.
double EngineLookups(const QString &path)
{
    ResetDAOEngineFactory();
    RegisterStandardDAOEngines();
    std::unique_ptr<DAOLocalEngine> engine = CreateDefaultDAOEngine();
    std::unique_ptr<DAODatabase> db = CreateTargetDatabase(*engine, path);
    const QString table = QStringLiteral("Person"), field = QStringLiteral("Name");
    qint64 sum = 0;
    QElapsedTimer timer;
    Start(timer);
    db->BeginTrans();
    {
        std::unique_ptr<DAORecordset> rs = db->OpenRecordset(table, Variant(int32_t(dao::dbOpenTable)));
        rs->SetIndex(field);
        for (int n = 0; n < kLookups; ++n)
            sum += ImportRoutines::SaveLookupItem(*rs, table, field, LookupNameOf(n), QString(), QString());
    }
    db->CommitTrans();
    const double ms = Ms(timer);
    db.reset();
    engine.reset();
    ResetDAOEngineFactory();
    if (sum <= 0)
        std::fprintf(stderr, "engine: lookups returned no keys\n");
    return ms;
}

// The same lookups as a prepared SELECT, with a prepared INSERT of the
// name and its sort text when nothing is found, on a copy of the empty
// target database.
double SqliteLookups(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    RegisterJetFunctions(db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt *sel = nullptr, *ins = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db, "SELECT * FROM Person WHERE Name = ?1 ORDER BY Name, PersonID LIMIT 1", -1,
                                   &sel, nullptr),
                db, "SELECT Person");
    CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO Person(Name, SortBy, IMDBID) VALUES (?1, ?2, ?3)", -1, &ins,
                                   nullptr),
                db, "INSERT Person");
    qint64 sum = 0;
    QElapsedTimer timer;
    Start(timer);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n < kLookups; ++n) {
        const QString name = LookupNameOf(n).trimmed();
        sqlite3_bind_text16(sel, 1, name.utf16(), int(name.size() * 2), SQLITE_TRANSIENT);
        if (sqlite3_step(sel) == SQLITE_ROW) {
            sum += sqlite3_column_int(sel, 0);
        } else {
            const QString sortBy = ImportRoutines::SortByName(name);
            sqlite3_bind_text16(ins, 1, name.utf16(), int(name.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_text16(ins, 2, sortBy.utf16(), int(sortBy.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_text16(ins, 3, u"", 0, SQLITE_STATIC);
            CheckSqlite(sqlite3_step(ins), db, "INSERT Person");
            sqlite3_reset(ins);
            sum += sqlite3_last_insert_rowid(db);
        }
        sqlite3_reset(sel);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = Ms(timer);
    sqlite3_finalize(sel);
    sqlite3_finalize(ins);
    sqlite3_close(db);
    if (sum <= 0)
        std::fprintf(stderr, "sqlite: lookups returned no keys\n");
    return ms;
}

void Print(const char *what, double engine, double plain)
{
    std::printf("%-58s engine %8.1f ms  SQLite %8.1f ms  ratio %5.2f\n", what, engine, plain, engine / plain);
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    Times engine, plain;
    SqliteRun(dir.filePath(QStringLiteral("plain.db")), &plain);
    EngineRun(dir.filePath(QStringLiteral("engine.mdb")), &engine);

    const QString lookupTarget = dir.filePath(QStringLiteral("lookups.mdb"));
    const QString lookupPlain = dir.filePath(QStringLiteral("lookups-plain.mdb"));
    {
        ResetDAOEngineFactory();
        RegisterStandardDAOEngines();
        std::unique_ptr<DAOLocalEngine> e = CreateDefaultDAOEngine();
        CreateTargetDatabase(*e, lookupPlain);
    }
    ResetDAOEngineFactory();
    plain.lookup = SqliteLookups(lookupPlain);
    engine.lookup = EngineLookups(lookupTarget);

    char what[128];
    std::snprintf(what, sizeof what, "AddNew/Update, %d rows, one transaction:", kRows);
    Print(what, engine.add, plain.add);
    std::snprintf(what, sizeof what, "Seek \"=\" on an indexed text field, %d seeks:", kRows);
    Print(what, engine.seek, plain.seek);
    std::snprintf(what, sizeof what, "Table scan of %d rows, three fields read:", kRows);
    Print(what, engine.scan, plain.scan);
    Print("LIKE '*number 1*' over the table:", engine.like, plain.like);
    Print("UCase(Title) = ... over the table:", engine.ucase, plain.ucase);
    std::snprintf(what, sizeof what, "Lookups (find or add), %d of %d names:", kLookups, kLookupNames);
    Print(what, engine.lookup, plain.lookup);
    return 0;
}
