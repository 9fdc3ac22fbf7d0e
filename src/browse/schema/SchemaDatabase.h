// What the schema layer knows of the application database object: the open
// database, its schema (the table list), the SQL builder, the page-XML
// writer's table and field lookup, and the database services the schema,
// the search criteria and every layer above rely on: counting records,
// reading long binary fields, role fields, temporary tables and stamping
// changes. The page layer extends it (TPageDatabase) and the record browser
// completes it (TOrbDatabase); the product derives its own class from the
// last one, fills the schema, opens the tables' recordsets and implements
// the virtual operations.
//
// The object in force is registered once (SetOrbDatabase registers it with
// every layer) and reached here through SchemaDatabase(); the registration
// is cleared when the object dies.
#pragma once

#include "browse/schema/OrbDB.h"
#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QString>

#include <memory>

class DAODatabase;
class DAODBEngine;
class DAORecordset;
class TOrbSearchHelper;
class TOrbSql;
class TSchemaDatabase;
class TSearchCriteria;
class TSortOrder;
class TXMLBuilder;

// Finds lookup rows by their text.
class TOrbLookups
{
public:
    explicit TOrbLookups(TSchemaDatabase &Db) : Db(Db) {}
    virtual ~TOrbLookups() = default;
    // The ID of the first row of the table named TableName (a key of the
    // table list) whose MainField equals Text as the database compares
    // texts; -1 when there is none. Field names are keys of the table's
    // fields (or columns when the table lacks them).
    virtual int FindID(const QString &TableName, const QString &MainField, const QString &Text,
                       const QString &IDField);

protected:
    TSchemaDatabase &Db;
};

class TSchemaDatabase
{
public:
    TSchemaDatabase();
    virtual ~TSchemaDatabase();
    TSchemaDatabase(const TSchemaDatabase &) = delete;
    TSchemaDatabase &operator=(const TSchemaDatabase &) = delete;

    // ---- operations of the product (the defaults do nothing)

    // Before the fields of a table change their XML flags.
    virtual void UpdateSaveToXML(const QString &TableName, bool Value, bool AllFields);
    // After CreateRoleField has made and filled a role field.
    virtual void AddRoleField(TDBFieldLookupRoleMaster &RoleMaster, TDBFieldLookupRole &Field);
    // The role master under which a name starting with "_" belongs.
    virtual TDBField *FindField(const QString &TableName, const QString &FieldName);
    // True when the table's Recordset now stands on the record ID.
    virtual bool LocateRecord(int ID, const QString &TableName);
    // The field's value in the current record (the sites menu's
    // placeholders pass Flag True and the four numbers 0).
    virtual void GetFieldValue(TDBField &Field, bool Flag, int Arg1, int Arg2, int Arg3, int Arg4, Variant &Value);
    // May change the criteria of a link before its records are counted.
    virtual void AmendCriteria(TSearchCriteria &Criteria, int ValidateFlag);
    // The table's default sort order, for a list whose order is empty.
    virtual void DefaultSortOrder(TDBTable &Table, TSortOrder &SortOrder);

    // ---- services

    // "SELECT COUNT(*) FROM " TableName [" WHERE " Where], column 0.
    virtual int CountRecords(const QString &TableName, const QString &Where);
    // Number of rows after moving to the last and back to the first.
    static int GetRecordCount(DAORecordset &Recordset);
    // False when the recordset has no rows (or its count cannot be read)
    // or the move fails.
    static bool GotoFirst(DAORecordset &Recordset);
    static bool GotoLast(DAORecordset &Recordset);

    // The long binary field of the recordset's current row, read in
    // 262144-byte pieces. Never raises: on a failure Stream is empty.
    static void BinaryFieldToStream(QByteArray &Stream, DAORecordset &Recordset, const QString &FieldName);
    // The same from the row of Table whose index DefIndex has the keys
    // (Key2 Empty: one key); empty when there is no such row.
    void ReadBinaryField(QByteArray &Stream, const TDBTable &Table, const Variant &Key1, const Variant &Key2,
                         const QString &FieldName);

    // A new role field of RoleMaster for the row RoleID of its role table
    // (nullptr when there is no such row or its text is empty).
    TDBFieldLookupRole *CreateRoleField(TDBFieldLookupRoleMaster &RoleMaster, int RoleID);
    // The role field of a table that answers to FieldName, or nullptr (the
    // field lists ask for every name they lack).
    virtual TDBField *GetRoleField(const QString &TableName, const QString &FieldName);

    // Whether the database has a table of that name (ignoring case); any
    // failure answers False.
    bool TableExists(const QString &Name);
    // Deletes the table when it exists; failures are swallowed.
    void DeleteTable(const QString &Name);
    // "TMP_" computer "_" user "_" Suffix as an identifier (trailing "_"
    // dropped, at most 64 characters).
    static QString TempTableName(const QString &Suffix);
    // Sets "LastModified" of a record of either record level to now.
    void StampLastModified(const QString &TableName, int ID);

    // ---- state

    std::unique_ptr<TOrbLookups> Lookups;
    std::unique_ptr<TOrbSearchHelper> SearchHelper;
    // The SQL builder: the product's class, made by the product.
    std::unique_ptr<TOrbSql> Sql;
    bool NoDatabase = true;
    // Declared before Database, so that the database is closed first.
    std::unique_ptr<DAODBEngine> DBEngine;
    QString Level1Table;
    QString Level2Table;
    // The writer of the record browser's page XML: the product's class,
    // made by the product.
    std::unique_ptr<TXMLBuilder> XMLBuilder;
    std::unique_ptr<DAODatabase> Database;
    QString DatabaseFile;
    bool GuestReadOnly = false;
    TDBTables Tables;

protected:
    // The open database; raises "No database is open" when there is none.
    DAODatabase &OpenDatabase() const;
};

// The database object in force for the schema layer (nullptr while there
// is none). SetOrbDatabase registers the application's object here.
TSchemaDatabase *SchemaDatabase();
void SetSchemaDatabase(TSchemaDatabase *Db);

// The column of a table's field key (the key itself when the table has no
// such field).
QString TableFieldColumn(const TDBTable &Table, const QString &FieldKey);

// The table's open recordset (TDBTable::Recordset); raises "The table
// "<name>" is not open." when it has none.
DAORecordset &RecordsetOf(const TDBTable &Table);

// Text made a valid XML element name: characters a name may not hold
// become "_", and "_" goes before a first character that may not begin
// one (a digit, "." ...); an empty text gives "_".
QString ValidXMLElementName(const QString &Text);
