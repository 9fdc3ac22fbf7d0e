// JetCreate: a new, empty Jet 4 database file (Access 2000-2003 format)
// holding the given tables, ready for the Jet 4 writer (JetDatabase) to
// fill. The file holds what the engine's own CreateDatabase puts in every
// Jet 4 file: the system tables MSysObjects (the catalog, with its
// containers and indexes), MSysACEs, MSysQueries and MSysRelationships,
// their usage maps and the map of free pages, laid out as in files of the
// original engine (JetCreate.cpp describes it). The development database
// tool makes Jet targets with it; the test fixture writer builds its files
// on it. JetWriteNewFile (JetNewFile.h) puts the bytes on disk.
//
//   JetNewTable t{"Movies", {{"ID", JetNewType::Long, 0, true},
//                            {"Title", JetNewType::Text, 100}},
//                 {{"PrimaryKey", {"ID"}, JetNewIndexKind::Primary}}};
//   QString why;
//   QByteArray file = JetCreateDatabase({t}, &why);   // empty on failure
//
// Every limit is checked; a bad definition fails once with a message
// naming the table, column or index.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

enum class JetNewType {
    Boolean,     // Yes/No, stored in the row's null mask
    Byte,        // 1 byte, unsigned
    Integer,     // 2 bytes
    Long,        // 4 bytes
    Currency,    // 8 bytes, value * 10000
    Single,      // 4-byte float
    Double,      // 8-byte float
    DateTime,    // 8-byte OLE date
    Binary,      // up to 255 bytes
    Text,        // up to 255 characters, Unicode (compressed where shorter)
    LongBinary,  // OLE object, any length, on LVAL pages when long
    Memo,        // long text, on LVAL pages when long
    Guid,        // 16 bytes (replication ID)
};

enum class JetNewIndexKind { Plain, Unique, Primary };

struct JetNewColumn {
    QString name;
    JetNewType type = JetNewType::Long;
    int size = 0;             // Text: characters (1..255, 0 = 255); Binary: bytes
    bool autoNumber = false;  // Long only
};

struct JetNewIndex {
    QString name;
    QStringList columns;      // a leading '-' marks a descending column
    JetNewIndexKind kind = JetNewIndexKind::Plain;
    bool ignoreNulls = false;
    bool required = false;  // no Null in its columns (DISALLOW NULL); a primary key is
};

struct JetNewTable {
    QString name;
    QList<JetNewColumn> columns;
    QList<JetNewIndex> indexes;
};

// A relationship between two of the new tables: the primary ("one") table
// and its fields (those of its primary key or of a unique index), the
// foreign ("many") table and its fields, pairwise; attributes as DAO's
// Relation.Attributes (2 not enforced, 0x100 cascading updates, 0x1000
// cascading deletes; one-to-one relationships are not made). An enforced
// one gets its indexes on both tables, as Jet keeps them.
struct JetNewRelation {
    QString name;
    QString table;
    QStringList fields;
    QString foreignTable;
    QStringList foreignFields;
    int attributes = 0;
};

// The bytes of the new file; empty and *why when a definition is bad.
QByteArray JetCreateDatabase(const QList<JetNewTable> &tables, QString *why);

// Where a failure of a new file's design or rows lies, for its message:
// table "T", column "C", row n (1-based; parts left out when not given).
QString JetCreateWhere(const QString &table, const QString &column = {}, int row = -1);
QByteArray JetCreateDatabase(const QList<JetNewTable> &tables, const QList<JetNewRelation> &relations, QString *why);
