// Tests run on both storages of the engine: its own database files and a
// Jet 4 file written in place (opened read-write and exclusive). Case
// files of statements (SqlCaseFile.h) run through Run(), which also takes
// a few words of its own to show a design:
//   FIELDS t      "= name Type(size) ; ..." (size for Text and Binary)
//   INDEXES t     "= name(+a;-b) flags ; ..." (P primary, U unique, F foreign),
//                 in name order
//   RELATIONS     "= name table(fields) foreign(fields) attributes ; ...",
//                 in name order
//   TABLES        "= name ; ..." the TableDefs that are not system tables
//   BEGIN, COMMIT, ROLLBACK   the database's transactions
// A SELECT (not SELECT ... INTO) shows its rows (ShowQuery); any other
// statement runs through Execute: "= ok", or "-- ERROR: n".
#pragma once

#include "platform/daoengine/DaoTestSupport.h"

#include <QString>

#include <string>
#include <tuple>

enum class StorageKind { Engine, Jet };

inline const char *StorageName(StorageKind k)
{
    return k == StorageKind::Engine ? "Engine" : "Jet";
}

class DaoStorageBase : public DaoEngineTest
{
protected:
    // A new empty database of the storage at Path(name) (closed).
    QString NewDatabase(const QString &name, StorageKind kind);
    // A table's definition, its fields' and indexes' collections (null when
    // the table is missing).
    ComPtr<IDaoTableDef> TableDefOf(IDaoDatabase *db, const QString &table);
    ComPtr<IDaoFields> FieldsOf(IDaoDatabase *db, const QString &table);
    ComPtr<IDaoIndexes> IndexesOf(IDaoDatabase *db, const QString &table);
    QString Run(IDaoDatabase *db, const QString &statement);
    // Appends a linked table `name` of `source` in the database `connect`
    // names (";DATABASE=path"); its HRESULT.
    HRESULT Link(IDaoDatabase *db, const QString &name, const QString &source, const QString &connect);
    // Every table's FIELDS and INDEXES, then RELATIONS: the whole design.
    QString Design(IDaoDatabase *db);
    // Runs the cases of a file in order; each failure names its line.
    void RunCaseFile(IDaoDatabase *db, const QString &path);
};

class DaoStorageTest : public DaoStorageBase, public ::testing::WithParamInterface<StorageKind>
{
protected:
    using DaoStorageBase::NewDatabase;
    QString NewDatabase(const QString &name) { return NewDatabase(name, GetParam()); }
};

struct StorageParamName {
    std::string operator()(const ::testing::TestParamInfo<StorageKind> &info) const
    {
        return StorageName(info.param);
    }
};

#define INSTANTIATE_BOTH_STORAGES(suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Storages, suite, ::testing::Values(StorageKind::Engine, StorageKind::Jet),      \
                             StorageParamName())

// Tests of two databases: this one's storage and the other one's.
using StoragePair = std::tuple<StorageKind, StorageKind>;

class DaoStoragePairTest : public DaoStorageBase, public ::testing::WithParamInterface<StoragePair>
{
protected:
    StorageKind Local() const { return std::get<0>(GetParam()); }
    StorageKind Other() const { return std::get<1>(GetParam()); }
};

struct StoragePairName {
    std::string operator()(const ::testing::TestParamInfo<StoragePair> &info) const
    {
        return std::string(StorageName(std::get<0>(info.param))) + "To" + StorageName(std::get<1>(info.param));
    }
};

#define INSTANTIATE_STORAGE_PAIRS(suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(Storages, suite,                                                                 \
                             ::testing::Combine(::testing::Values(StorageKind::Engine, StorageKind::Jet),     \
                                                ::testing::Values(StorageKind::Engine, StorageKind::Jet)),    \
                             StoragePairName())
