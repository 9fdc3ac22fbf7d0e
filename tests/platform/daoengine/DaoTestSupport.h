// Shared helpers of the engine tests: an engine, a temporary folder, and a
// check of the exact Jet error number of a failing call.
#pragma once

#include "platform/daoengine/DaoInterfaces.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const Variant &v, std::ostream *os)
{
    *os << v.DebugString().toStdString();
}

// Fails the test unless `hr` is Jet's error `number` and the engine's Errors
// collection holds that number as its only entry.
::testing::AssertionResult IsJetError(IDaoDBEngine *engine, HRESULT hr, int number);
#define EXPECT_JET_ERROR(engine, call, number) EXPECT_TRUE(IsJetError((engine), (call), (number)))
#define ASSERT_OK(call) ASSERT_EQ(S_OK, (call))

// The description of the engine's first error entry.
QString LastErrorText(IDaoDBEngine *engine);

// Opens the file in a child process with an engine of its own; the exit
// code is the Jet error number of the open modulo 256 (0 when it opened).
int OpenInChild(const QString &path, bool exclusive, bool readOnly = false);

// The rows a snapshot of `sql` gives, as "= Type value | Type value ; ..."
// (texts in quotes, dates as #yyyy-mm-dd[ hh:nn:ss]#, bytes in hex, a
// value whose kind is not its field's type with that kind), or
// "-- ERROR: n" with Jet's error number.
QString ShowQuery(IDaoDatabase *db, const QString &sql);

class DaoEngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    QString Path(const QString &name) const { return FDir.filePath(name); }

    // A new database file with the table "Movies": ID (AutoNumber, primary
    // key "PrimaryKey"), Title (Text 50, AllowZeroLength false, index
    // "Title"), Year (Integer), Seen (Boolean), Added (Date), Price
    // (Currency), Notes (Memo, AllowZeroLength), Cover (Long binary),
    // Code (Text 10, Required, unique index "Code").
    ComPtr<IDaoDatabase> CreateMoviesDb(const QString &name = QStringLiteral("movies.mdb"));
    ComPtr<IDaoRecordset> Open(IDaoDatabase *db, const QString &source, int type);
    // The database at path, opened exclusive and read-write (as the
    // program opens its target).
    ComPtr<IDaoDatabase> OpenExclusive(const QString &path);
    // Adds a movie through a table recordset; returns LastModified.
    QByteArray AddMovie(IDaoRecordset *rs, const QString &title, int year, const QString &code);
    Variant Get(IDaoRecordset *rs, const char *field);
    HRESULT Seek(IDaoRecordset *rs, const QString &cmp, const std::vector<Variant> &keys);
    bool NoMatch(IDaoRecordset *rs);
    bool Eof(IDaoRecordset *rs);
    bool Bof(IDaoRecordset *rs);
    int RecordCount(IDaoRecordset *rs);

    ComPtr<IDaoDBEngine> FEngine;
    QTemporaryDir FDir;
};
