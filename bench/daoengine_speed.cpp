// Speed of the database engine against plain prepared SQLite statements in
// the same run: 100,000 rows of a ten-field table added through a
// table-type recordset in one transaction, and 100,000 Seeks on an indexed
// text field. Prints each as a ratio (engine time / SQLite time).
#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/JetSql.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kRows = 100000;

QString TitleOf(int i)
{
    return QStringLiteral("Movie title number %1").arg((i * 7919) % kRows);
}

void Check(HRESULT hr, const char *what)
{
    if (Failed(hr)) {
        std::fprintf(stderr, "%s failed: Jet error %d\n", what, JetErrorOf(hr));
        std::exit(1);
    }
}

ComPtr<IDaoField> Field(IDaoTableDef *t, const char *name, int16_t type, int32_t size = 0)
{
    IDaoField *f = nullptr;
    Check(t->CreateField(Variant(name), Variant(int32_t(type)), size ? Variant(size) : OmittedParam(), &f), "CreateField");
    return ComPtr<IDaoField>::adopt(f);
}

void EngineRun(const QString &path, double *addMs, double *seekMs)
{
    IDaoDBEngine *e = nullptr;
    CreateDaoDBEngine(&e);
    auto engine = ComPtr<IDaoDBEngine>::adopt(e);
    IDaoDatabase *d = nullptr;
    Check(engine->CreateDatabase(path, QString(), OmittedParam(), &d), "CreateDatabase");
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    IDaoTableDef *t = nullptr;
    db->CreateTableDef(Variant("Movies"), OmittedParam(), OmittedParam(), OmittedParam(), &t);
    auto td = ComPtr<IDaoTableDef>::adopt(t);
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
    IDaoIndex *i = nullptr;
    td->CreateIndex(Variant("Title"), &i);
    auto idx = ComPtr<IDaoIndex>::adopt(i);
    idx->put_Fields(Variant("Title"));
    IDaoIndexes *is = nullptr;
    td->get_Indexes(&is);
    ComPtr<IDaoIndexes>::adopt(is)->Append(idx.get());
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    Check(ComPtr<IDaoTableDefs>::adopt(ts)->Append(td.get()), "TableDefs.Append");

    IDaoRecordset *r = nullptr;
    Check(db->OpenRecordset(QStringLiteral("Movies"), Variant(int32_t(1)), OmittedParam(), &r), "OpenRecordset");
    auto rs = ComPtr<IDaoRecordset>::adopt(r);
    const Variant fTitle("Title"), fCode("Code"), fYear("Year"), fRuntime("Runtime"), fRating("Rating"),
        fAdded("Added"), fSeen("Seen"), fPrice("Price"), fNotes("Notes");
    QElapsedTimer timer;
    timer.start();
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
    *addMs = double(timer.nsecsElapsed()) / 1e6;

    rs->put_Index(QStringLiteral("Title"));
    Variant o = OmittedParam();
    int found = 0;
    timer.restart();
    for (int n = 0; n < kRows; ++n) {
        Check(rs->Seek(QStringLiteral("="), Variant(TitleOf(n * 3)), o, o, o, o, o, o, o, o, o, o, o, o), "Seek");
        int16_t noMatch = 0;
        rs->get_NoMatch(&noMatch);
        found += noMatch ? 0 : 1;
    }
    *seekMs = double(timer.nsecsElapsed()) / 1e6;
    if (found != kRows)
        std::fprintf(stderr, "engine: %d of %d seeks found\n", found, kRows);
}

void SqliteRun(const QString &path, double *addMs, double *seekMs)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    RegisterJetFunctions(db);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE Movies(ID INTEGER PRIMARY KEY AUTOINCREMENT, Title VARCHAR(100) COLLATE JETTEXT, "
                 "Code VARCHAR(20) COLLATE JETTEXT, Year SMALLINT, Runtime INTEGER, Rating DOUBLE, Added DATETIME, "
                 "Seen BIT, Price CURRENCY, Notes LONGTEXT COLLATE JETTEXT);"
                 "CREATE INDEX MoviesTitle ON Movies(Title);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Movies(Title, Code, Year, Runtime, Rating, Added, Seen, Price, Notes) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                       -1, &ins, nullptr);
    QElapsedTimer timer;
    timer.start();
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
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    *addMs = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_finalize(ins);

    sqlite3_stmt *sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM Movies WHERE Title = ?1 LIMIT 1", -1, &sel, nullptr);
    int found = 0;
    timer.restart();
    for (int n = 0; n < kRows; ++n) {
        const QString title = TitleOf(n * 3);
        sqlite3_bind_text16(sel, 1, title.utf16(), int(title.size() * 2), SQLITE_TRANSIENT);
        found += sqlite3_step(sel) == SQLITE_ROW ? 1 : 0;
        sqlite3_reset(sel);
    }
    *seekMs = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_finalize(sel);
    sqlite3_close(db);
    if (found != kRows)
        std::fprintf(stderr, "sqlite: %d of %d seeks found\n", found, kRows);
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    double engineAdd = 0, engineSeek = 0, plainAdd = 0, plainSeek = 0;
    SqliteRun(dir.filePath(QStringLiteral("plain.db")), &plainAdd, &plainSeek);
    EngineRun(dir.filePath(QStringLiteral("engine.mdb")), &engineAdd, &engineSeek);
    std::printf("AddNew/Update, %d rows, one transaction: engine %.0f ms, SQLite %.0f ms, ratio %.2f\n", kRows,
                engineAdd, plainAdd, engineAdd / plainAdd);
    std::printf("Seek \"=\" on an indexed text field, %d seeks: engine %.0f ms, SQLite %.0f ms, ratio %.2f\n", kRows,
                engineSeek, plainSeek, engineSeek / plainSeek);
    return 0;
}
