// JetFile: read-only access to a real Jet database file (Jet 3 = Access 97,
// Jet 4 = Access 2000-2003; the .mdb, .dmv and .amm files of other
// programs) for the database engine. Built on mdbtools' libmdb for the
// catalog, the table definitions and the walk over a table's data pages;
// every page, row and long value is bounds-checked here first (JetPages.h),
// so a damaged, truncated or foreign file fails once with a JetError and
// never reaches libmdb unchecked.
//
// May call: JetPages, libmdb, platform/ole (Variant, ANSI code page),
// DaoFileIo (the file calls that open the file).
//
//   JetError err;
//   auto db = JetFile::open(path, &err);          // nullptr on failure
//   for (const QString &name : db->tableNames()) {
//       const JetTable *t = db->table(name);       // columns, indexes
//       db->readRows(name, [&](const QList<Variant> &row) { ...; return true; }, &err);
//   }
//
// Values (Variant kinds): Yes/No VT_BOOL; Byte VT_UI1; Integer VT_I2; Long
// VT_I4; Currency VT_CY (integer * 10000); Single VT_R4; Double VT_R8;
// Date/Time VT_DATE (OLE date); Text and Memo VT_BSTR; Binary, OLE object
// and GUID (16 bytes, Windows byte order) byte arrays; Decimal VT_BSTR with
// its exact digits; a Null field VT_NULL (distinct from an empty text).
//
// Encrypted files (the database key of page 0 set) are decrypted in memory
// first. Database passwords are not checked (Jet's own password is a check
// of the caller, not a protection of the pages).
//
// Thread safety: one JetFile may be used by one thread at a time; calls into
// libmdb from all JetFiles are serialised on one process-wide lock.
#pragma once

#include "platform/daoengine/jet/JetProperties.h"
#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class JetVersion { Jet3, Jet4 };

enum class JetFailure {
    None,
    FileNotFound,        // no such file
    CannotRead,          // exists but cannot be read
    UnrecognizedFormat,  // not a Jet 3/4 file: ACE (.accdb), other data
    Damaged,             // a Jet file whose structures are broken or truncated
    NoSuchTable,         // readRows/table of a name that is not a user table
};

struct JetError {
    JetFailure failure = JetFailure::None;
    QString message;  // English detail for logs and tests
    // The Jet error number the engine reports for this failure: 3024 file
    // not found, 3343 unrecognized database format (also damaged files and
    // read failures), 3078 input table not found.
    int jetErrorNumber() const;
};

// DAO field type numbers (DataTypeEnum).
enum JetDaoType : int {
    JetDaoBoolean = 1,
    JetDaoByte = 2,
    JetDaoInteger = 3,
    JetDaoLong = 4,
    JetDaoCurrency = 5,
    JetDaoSingle = 6,
    JetDaoDouble = 7,
    JetDaoDate = 8,
    JetDaoBinary = 9,
    JetDaoText = 10,
    JetDaoLongBinary = 11,
    JetDaoMemo = 12,
    JetDaoGUID = 15,
    JetDaoDecimal = 20,
};

struct JetColumn {
    QString name;
    int daoType = 0;          // JetDaoType
    int size = 0;             // DAO Size: characters for Text, bytes otherwise, 0 Memo/OLE
    int jetType = 0;          // column type code in the file
    int precision = 0;        // Decimal only
    int scale = 0;            // Decimal only
    bool autoNumber = false;  // AutoNumber (Long, incremented)
    bool guidAutoNumber = false;
    bool fixedLength = false;
};

struct JetIndexField {
    QString name;
    int column = 0;           // position in JetTable::columns
    bool descending = false;
};

struct JetIndex {
    QString name;
    QList<JetIndexField> fields;
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool required = false;
};

struct JetTable {
    QString name;
    QList<JetColumn> columns;   // in ordinal order
    QList<JetIndex> indexes;    // foreign-key entries left out
    // The foreign-key entries of the table's relationships (named as the
    // relationship; their fields are the relationship's foreign fields).
    QStringList foreignIndexes;
    // The design properties of the table and its columns (empty when the
    // file holds none or they cannot be read).
    JetPropertySets properties;
    qint64 storedRowCount = 0;  // the count the definition holds (may be stale)
    int columnIndex(const QString &name) const;  // case-insensitive; -1 when none
    const JetIndex *index(const QString &name) const;  // case-insensitive
};

// A relationship as MSysRelationships holds it: the primary (one) table
// and the foreign (many) table, the fields pairwise, Jet's attributes
// (DAO's Relation.Attributes).
struct JetRelation {
    QString name;
    QString table;
    QString foreignTable;
    QStringList fields;
    QStringList foreignFields;
    int attributes = 0;
};

// A linked table as MSysObjects holds it (Type 6): the other database
// (Database), the table's name there (ForeignName, its own name when
// Null) and what the connect string holds besides DATABASE= (Connect).
struct JetLinkedTable {
    QString name;
    QString database;
    QString foreignName;
    QString connect;
    double created = 0;
    double updated = 0;
};

class JetFile
{
public:
    // Reads the file into a private temporary copy it maps (or, where no
    // copy can be made, into memory) and checks it; nullptr and *error on
    // failure. The file itself is not kept open or locked afterwards: later
    // changes to it are not seen.
    static std::unique_ptr<JetFile> open(const QString &path, JetError *error = nullptr);
    // The same from bytes already in memory (fuzzing, embedded files).
    static std::unique_ptr<JetFile> openBuffer(const QByteArray &bytes, JetError *error = nullptr);
    // The file mapped into memory rather than read: its pages are read as
    // they are reached and may be dropped again, so memory does not grow
    // with the file. The file must not shrink while the JetFile lives (the
    // caller holds it exclusively).
    static std::unique_ptr<JetFile> openMapped(const QString &path, JetError *error = nullptr);
    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    JetVersion version() const;
    // User tables (no system or linked tables), in name order as DAO lists
    // them (case-insensitive).
    QStringList tableNames() const;
    // Case-insensitive; nullptr when there is no such user table.
    const JetTable *table(const QString &name) const;
    // All user tables, in the order of tableNames().
    const QList<JetTable> &tables() const;
    // The relationships between user tables (none when the file's
    // MSysRelationships cannot be read).
    const QList<JetRelation> &relations() const;
    // The linked tables the catalog lists.
    const QList<JetLinkedTable> &links() const;

    // Every row of a table in physical order, each as its values in column
    // order. The callback returns false to stop early (not an error); it may
    // throw (no C library frame lies between it and the caller).
    // Returns false with *error when the table is missing or damaged; rows
    // delivered before the damage was found stay delivered.
    bool readRows(const QString &table, const std::function<bool(const QList<Variant> &)> &row,
                  JetError *error = nullptr);
    // All rows at once.
    bool readTable(const QString &table, QList<QList<Variant>> *rows, JetError *error = nullptr);

private:
    struct Private;
    explicit JetFile(std::unique_ptr<Private> d);
    static std::unique_ptr<JetFile> load(std::unique_ptr<Private> d, JetError *error);
    std::unique_ptr<Private> d;
};
