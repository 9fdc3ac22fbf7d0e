// JetDatabase: a Jet 4 file opened for writing its user tables' rows. The
// catalog (MSysObjects, table definition at page 2) names the tables: a
// row of Type 1 whose Flags have neither 0x80000000 (system) nor 2
// (hidden) is a user table, its definition at page Id & 0xFFFFFF.
//
// The pages are changed in place (JetPageFile): marks note states to roll
// back to, commit() writes the changes into the file under a rollback
// journal, discard() drops them. After a rollback every table reads its
// definition and indexes again.
//
// A page the file's map lists free is used again only when no table
// claims it (its data, index and long-value maps, its definition pages);
// else the write is refused as one into a damaged file.
//
//   QString why;
//   auto db = JetDatabase::open(path, &why);      // nullptr: not writable
//   JetTableRows *t = db->table("Movies");
//   const size_t m = db->mark();
//   if (!t->insert(values, &dp, &why)) db->rollbackTo(m);
//   db->forget(m);
//   db->commit(&why);
#pragma once

#include "platform/daoengine/jet/JetPageFile.h"
#include "platform/daoengine/jet/JetTableRows.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class JetDatabase
{
public:
    // readOnly: opened for reading alone (JetPageFile::open), every write
    // refused.
    static std::unique_ptr<JetDatabase> open(const QString &path, QString *why,
                                             JetPageFile::Refusal *refusal = nullptr, bool readOnly = false);
    static std::unique_ptr<JetDatabase> fromBytes(const QByteArray &bytes, QString *why);

    JetPageFile &file() { return *FFile; }
    QStringList tableNames() const;
    // Case-insensitive; nullptr when there is no such user table.
    JetTableRows *table(const QString &name);
    // Any table, the system tables included (MSysObjects, the catalog;
    // MSysRelationships); nullptr when there is none.
    JetTableRows *anyTable(const QString &name);
    JetTableRows &catalog() { return *FTables.front().table; }

    size_t mark() { return FFile->mark(); }
    void rollbackTo(size_t mark);
    void forget(size_t mark) { FFile->forget(mark); }
    // Writes every change into the file; false and *why on failure (the
    // file and the tables then as at the last commit).
    bool commit(QString *why);
    // Back to the last commit, every change dropped.
    void discard();
    // The catalog and every definition read again (after a change of the
    // design, or a rollback): a table that stays keeps its object, one that
    // went is kept (unused) until the database closes.
    bool reload(QString *why = nullptr);

private:
    bool load(QString *why);
    bool claimed(uint32_t page, const uint8_t *bytes, QString *why) const;

    std::unique_ptr<JetPageFile> FFile;
    struct Entry {
        QString name;
        uint32_t tdef = 0;
        bool user = false;
        std::unique_ptr<JetTableRows> table;
    };
    std::vector<Entry> FTables;  // the catalog first, then user and system tables
    std::vector<std::unique_ptr<JetTableRows>> FGone;
};
