// The database engine's object model: DAO's objects as abstract,
// reference-counted interfaces. Callers (the DAO wrapper classes) reach
// every database through these; nothing here knows how data is stored.
//
// Conventions of every member:
// - returns an HRESULT (S_OK, or JetHResult(n) with Jet's error number n;
//   the engine's Errors collection then holds the number and description);
// - writes its result through the last out-parameter: Variant for VARIANTs,
//   QString for BSTRs, int16_t for VARIANT_BOOL (-1/0) and SmallInt,
//   int32_t for Long, float for Single, QByteArray for bookmark arrays,
//   IDaoX** for objects (the object comes AddRef'ed; the caller releases);
// - optional arguments are `const Variant &` and receive OmittedParam()
//   (VT_ERROR / DISP_E_PARAMNOTFOUND) when left out;
// - collections are indexed from 0 by position or by name (case-insensitive).
//
// Members are named after DAO's; DAO's members with a leading underscore
// and a capital take the nearest legal name: _NewEnum -> NewEnum,
// _Copy -> Copy, _OpenRecordset -> OpenRecordset_.
#pragma once

#include "platform/ole/HResult.h"
#include "platform/ole/Unknown.h"
#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// DAO's constants that the engine understands.
namespace dao {
// Recordset types
constexpr int16_t dbOpenTable = 1;
constexpr int16_t dbOpenDynaset = 2;
constexpr int16_t dbOpenSnapshot = 4;
constexpr int16_t dbOpenForwardOnly = 8;
// Recordset and Execute options
constexpr int32_t dbDenyWrite = 1;
constexpr int32_t dbDenyRead = 2;
constexpr int32_t dbReadOnly = 4;
constexpr int32_t dbAppendOnly = 8;
constexpr int32_t dbSeeChanges = 512;
constexpr int32_t dbFailOnError = 128;
// Field types
constexpr int16_t dbBoolean = 1;
constexpr int16_t dbByte = 2;
constexpr int16_t dbInteger = 3;
constexpr int16_t dbLong = 4;
constexpr int16_t dbCurrency = 5;
constexpr int16_t dbSingle = 6;
constexpr int16_t dbDouble = 7;
constexpr int16_t dbDate = 8;
constexpr int16_t dbBinary = 9;
constexpr int16_t dbText = 10;
constexpr int16_t dbLongBinary = 11;
constexpr int16_t dbMemo = 12;
constexpr int16_t dbGUID = 15;
constexpr int16_t dbBigInt = 16;
constexpr int16_t dbDecimal = 20;
// Field attributes
constexpr int32_t dbFixedField = 1;
constexpr int32_t dbVariableField = 2;
constexpr int32_t dbAutoIncrField = 16;
constexpr int32_t dbUpdatableField = 32;
// TableDef attributes
constexpr int32_t dbSystemObject = int32_t(0x80000002u);
constexpr int32_t dbHiddenObject = 1;
constexpr int32_t dbAttachedTable = 0x40000000;  // a linked table
constexpr int32_t dbDescending = 1;  // attribute of an index field
// Edit modes
constexpr int16_t dbEditNone = 0;
constexpr int16_t dbEditInProgress = 1;
constexpr int16_t dbEditAdd = 2;
// Database options (CreateDatabase)
constexpr int32_t dbVersion30 = 32;
constexpr int32_t dbVersion40 = 64;
inline const char *const dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";
// Relation attributes
constexpr int32_t dbRelationUnique = 1;
constexpr int32_t dbRelationDontEnforce = 2;
constexpr int32_t dbRelationUpdateCascade = 256;
constexpr int32_t dbRelationDeleteCascade = 4096;
// Property types (DAO data type codes are used for properties too)
}  // namespace dao

class IDaoProperties;
class IDaoProperty;
class IDaoWorkspaces;
class IDaoWorkspace;
class IDaoErrors;
class IDaoError;
class IDaoDatabases;
class IDaoDatabase;
class IDaoTableDefs;
class IDaoTableDef;
class IDaoQueryDefs;
class IDaoQueryDef;
class IDaoRelations;
class IDaoRelation;
class IDaoContainers;
class IDaoContainer;
class IDaoRecordsets;
class IDaoRecordset;
class IDaoFields;
class IDaoField;
class IDaoIndexes;
class IDaoIndex;
class IDaoIndexFields;
class IDaoParameters;
class IDaoParameter;
class IDaoUsers;
class IDaoUser;
class IDaoGroups;
class IDaoGroup;

// An enumerator over a collection (what _NewEnum returns): Next gives the
// members in order as VT_DISPATCH variants and S_FALSE after the last.
class IDaoEnumVariant : public IUnknown
{
public:
    virtual HRESULT Next(Variant *item) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
};

// Every collection: Count, _NewEnum, Refresh.
class IDaoCollection : public IDispatch
{
public:
    virtual HRESULT get_Count(int16_t *out) = 0;
    virtual HRESULT NewEnum(IUnknown **out) = 0;  // an IDaoEnumVariant
    virtual HRESULT Refresh() = 0;
};

// A collection that also takes Append and Delete.
class IDaoDynaCollection : public IDaoCollection
{
public:
    virtual HRESULT Append(IDispatch *object) = 0;
    virtual HRESULT Delete(const QString &name) = 0;
};

// A DAO object that carries a Properties collection.
class IDaoObject : public IDispatch
{
public:
    virtual HRESULT get_Properties(IDaoProperties **out) = 0;
};

// ---------------------------------------------------------------- Property

class IDaoProperty : public IDaoObject
{
public:
    virtual HRESULT get_Value(Variant *out) = 0;
    virtual HRESULT put_Value(const Variant &value) = 0;
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT get_Type(int16_t *out) = 0;
    virtual HRESULT put_Type(int16_t type) = 0;
    virtual HRESULT get_Inherited(int16_t *out) = 0;
};

class IDaoProperties : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoProperty **out) = 0;
};

// ------------------------------------------------------------------ Errors

class IDaoError : public IDispatch
{
public:
    virtual HRESULT get_Number(int32_t *out) = 0;
    virtual HRESULT get_Source(QString *out) = 0;
    virtual HRESULT get_Description(QString *out) = 0;
    virtual HRESULT get_HelpFile(QString *out) = 0;
    virtual HRESULT get_HelpContext(int32_t *out) = 0;
};

class IDaoErrors : public IDaoCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoError **out) = 0;
};

// ---------------------------------------------------------------- DBEngine

class IDaoDBEngine : public IDaoObject
{
public:
    virtual HRESULT get_Version(QString *out) = 0;
    virtual HRESULT get_IniPath(QString *out) = 0;
    virtual HRESULT put_IniPath(const QString &path) = 0;
    virtual HRESULT put_DefaultUser(const QString &user) = 0;
    virtual HRESULT put_DefaultPassword(const QString &password) = 0;
    virtual HRESULT get_LoginTimeout(int16_t *out) = 0;
    virtual HRESULT put_LoginTimeout(int16_t seconds) = 0;
    virtual HRESULT get_Workspaces(IDaoWorkspaces **out) = 0;
    virtual HRESULT get_Errors(IDaoErrors **out) = 0;
    virtual HRESULT get_SystemDB(QString *out) = 0;
    virtual HRESULT put_SystemDB(const QString &path) = 0;

    virtual HRESULT Idle(const Variant &action) = 0;
    virtual HRESULT CompactDatabase(const QString &srcName, const QString &dstName, const Variant &dstConnect,
                                    const Variant &options, const Variant &srcConnect) = 0;
    virtual HRESULT RepairDatabase(const QString &name) = 0;
    virtual HRESULT RegisterDatabase(const QString &dsn, const QString &driver, int16_t silent,
                                     const QString &attributes) = 0;
    virtual HRESULT CreateWorkspace(const QString &name, const QString &userName, const QString &password,
                                    IDaoWorkspace **out) = 0;
    virtual HRESULT OpenDatabase(const QString &name, const Variant &exclusive, const Variant &readOnly,
                                 const Variant &connect, IDaoDatabase **out) = 0;
    virtual HRESULT CreateDatabase(const QString &name, const QString &connect, const Variant &option,
                                   IDaoDatabase **out) = 0;
    virtual HRESULT FreeLocks() = 0;
    virtual HRESULT BeginTrans() = 0;
    virtual HRESULT CommitTrans(int32_t options) = 0;
    virtual HRESULT Rollback() = 0;
    virtual HRESULT SetDefaultWorkspace(const QString &name, const QString &password) = 0;
    virtual HRESULT SetDataAccessOption(int16_t option, const Variant &value) = 0;
    virtual HRESULT ISAMStats(int32_t statNum, const Variant &reset, int32_t *out) = 0;
};

// Makes a new engine (DAO version "3.6"); *out comes AddRef'ed.
HRESULT CreateDaoDBEngine(IDaoDBEngine **out);

// --------------------------------------------------------------- Workspace

class IDaoWorkspace : public IDaoObject
{
public:
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT get_UserName(QString *out) = 0;
    virtual HRESULT put_UserName(const QString &name) = 0;
    virtual HRESULT put_Password(const QString &password) = 0;
    virtual HRESULT get_IsolateODBCTrans(int16_t *out) = 0;
    virtual HRESULT put_IsolateODBCTrans(int16_t value) = 0;
    virtual HRESULT get_Databases(IDaoDatabases **out) = 0;
    virtual HRESULT get_Users(IDaoUsers **out) = 0;
    virtual HRESULT get_Groups(IDaoGroups **out) = 0;

    virtual HRESULT BeginTrans() = 0;
    virtual HRESULT CommitTrans(int32_t options) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Rollback() = 0;
    virtual HRESULT OpenDatabase(const QString &name, const Variant &exclusive, const Variant &readOnly,
                                 const Variant &connect, IDaoDatabase **out) = 0;
    virtual HRESULT CreateDatabase(const QString &name, const QString &connect, const Variant &option,
                                   IDaoDatabase **out) = 0;
    virtual HRESULT CreateUser(const Variant &name, const Variant &pid, const Variant &password,
                               IDaoUser **out) = 0;
    virtual HRESULT CreateGroup(const Variant &name, const Variant &pid, IDaoGroup **out) = 0;
};

class IDaoWorkspaces : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoWorkspace **out) = 0;
};

// ---------------------------------------------------------------- Database

class IDaoDatabase : public IDaoObject
{
public:
    virtual HRESULT get_CollatingOrder(int32_t *out) = 0;
    virtual HRESULT get_Connect(QString *out) = 0;
    virtual HRESULT put_Connect(const QString &connect) = 0;
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT get_QueryTimeout(int16_t *out) = 0;
    virtual HRESULT put_QueryTimeout(int16_t seconds) = 0;
    virtual HRESULT get_Transactions(int16_t *out) = 0;
    virtual HRESULT get_Updatable(int16_t *out) = 0;
    virtual HRESULT get_Version(QString *out) = 0;
    virtual HRESULT get_RecordsAffected(int32_t *out) = 0;
    virtual HRESULT get_TableDefs(IDaoTableDefs **out) = 0;
    virtual HRESULT get_QueryDefs(IDaoQueryDefs **out) = 0;
    virtual HRESULT get_Relations(IDaoRelations **out) = 0;
    virtual HRESULT get_Containers(IDaoContainers **out) = 0;
    virtual HRESULT get_Recordsets(IDaoRecordsets **out) = 0;
    virtual HRESULT get_ReplicaID(QString *out) = 0;
    virtual HRESULT get_DesignMasterID(QString *out) = 0;
    virtual HRESULT put_DesignMasterID(const QString &id) = 0;

    virtual HRESULT Close() = 0;
    virtual HRESULT Execute(const QString &query, const Variant &options) = 0;
    virtual HRESULT OpenRecordset(const QString &name, const Variant &type, const Variant &options,
                                  IDaoRecordset **out) = 0;
    virtual HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value,
                                   const Variant &ddl, IDaoProperty **out) = 0;
    virtual HRESULT CreateRelation(const Variant &name, const Variant &table, const Variant &foreignTable,
                                   const Variant &attributes, IDaoRelation **out) = 0;
    virtual HRESULT CreateTableDef(const Variant &name, const Variant &attributes,
                                   const Variant &sourceTableName, const Variant &connect,
                                   IDaoTableDef **out) = 0;
    virtual HRESULT BeginTrans() = 0;
    virtual HRESULT CommitTrans(int32_t options) = 0;
    virtual HRESULT Rollback() = 0;
    virtual HRESULT CreateDynaset(const QString &name, const Variant &options, const Variant &inconsistent,
                                  IDaoRecordset **out) = 0;
    virtual HRESULT CreateQueryDef(const Variant &name, const Variant &sqlText, IDaoQueryDef **out) = 0;
    virtual HRESULT CreateSnapshot(const QString &source, const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT DeleteQueryDef(const QString &name) = 0;
    virtual HRESULT ExecuteSQL(const QString &sql, int32_t *out) = 0;
    virtual HRESULT ListFields(const QString &name, IDaoRecordset **out) = 0;
    virtual HRESULT ListTables(IDaoRecordset **out) = 0;
    virtual HRESULT OpenQueryDef(const QString &name, IDaoQueryDef **out) = 0;
    virtual HRESULT OpenTable(const QString &name, const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT Synchronize(const QString &dbPathName, const Variant &exchangeType) = 0;
    virtual HRESULT MakeReplica(const QString &pathName, const QString &description, const Variant &options) = 0;
    virtual HRESULT NewPassword(const QString &oldPassword, const QString &newPassword) = 0;
};

class IDaoDatabases : public IDaoCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoDatabase **out) = 0;
};

// ---------------------------------------------------------------- TableDef

class IDaoTableDef : public IDaoObject
{
public:
    virtual HRESULT get_Attributes(int32_t *out) = 0;
    virtual HRESULT put_Attributes(int32_t value) = 0;
    virtual HRESULT get_Connect(QString *out) = 0;
    virtual HRESULT put_Connect(const QString &connect) = 0;
    virtual HRESULT get_DateCreated(Variant *out) = 0;
    virtual HRESULT get_LastUpdated(Variant *out) = 0;
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT get_SourceTableName(QString *out) = 0;
    virtual HRESULT put_SourceTableName(const QString &name) = 0;
    virtual HRESULT get_Updatable(int16_t *out) = 0;
    virtual HRESULT get_ValidationText(QString *out) = 0;
    virtual HRESULT put_ValidationText(const QString &text) = 0;
    virtual HRESULT get_ValidationRule(QString *out) = 0;
    virtual HRESULT put_ValidationRule(const QString &rule) = 0;
    virtual HRESULT get_RecordCount(int32_t *out) = 0;
    virtual HRESULT get_Fields(IDaoFields **out) = 0;
    virtual HRESULT get_Indexes(IDaoIndexes **out) = 0;
    virtual HRESULT get_ConflictTable(QString *out) = 0;

    virtual HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT RefreshLink() = 0;
    virtual HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size,
                                IDaoField **out) = 0;
    virtual HRESULT CreateIndex(const Variant &name, IDaoIndex **out) = 0;
    virtual HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value,
                                   const Variant &ddl, IDaoProperty **out) = 0;
};

class IDaoTableDefs : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoTableDef **out) = 0;
};

// ------------------------------------------------------------------- Field

class IDaoField : public IDaoObject
{
public:
    virtual HRESULT get_CollatingOrder(int32_t *out) = 0;
    virtual HRESULT get_Type(int16_t *out) = 0;
    virtual HRESULT put_Type(int16_t type) = 0;
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT get_Size(int32_t *out) = 0;
    virtual HRESULT put_Size(int32_t size) = 0;
    virtual HRESULT get_SourceField(QString *out) = 0;
    virtual HRESULT get_SourceTable(QString *out) = 0;
    virtual HRESULT get_Value(Variant *out) = 0;
    virtual HRESULT put_Value(const Variant &value) = 0;
    virtual HRESULT get_Attributes(int32_t *out) = 0;
    virtual HRESULT put_Attributes(int32_t value) = 0;
    virtual HRESULT get_OrdinalPosition(int16_t *out) = 0;
    virtual HRESULT put_OrdinalPosition(int16_t value) = 0;
    virtual HRESULT get_ValidationText(QString *out) = 0;
    virtual HRESULT put_ValidationText(const QString &text) = 0;
    virtual HRESULT get_ValidateOnSet(int16_t *out) = 0;
    virtual HRESULT put_ValidateOnSet(int16_t value) = 0;
    virtual HRESULT get_ValidationRule(QString *out) = 0;
    virtual HRESULT put_ValidationRule(const QString &rule) = 0;
    // DAO 3.6 carries the default value as a VARIANT (a text or Null).
    virtual HRESULT get_DefaultValue(Variant *out) = 0;
    virtual HRESULT put_DefaultValue(const Variant &value) = 0;
    virtual HRESULT get_Required(int16_t *out) = 0;
    virtual HRESULT put_Required(int16_t value) = 0;
    virtual HRESULT get_AllowZeroLength(int16_t *out) = 0;
    virtual HRESULT put_AllowZeroLength(int16_t value) = 0;
    virtual HRESULT get_DataUpdatable(int16_t *out) = 0;
    virtual HRESULT get_ForeignName(QString *out) = 0;
    virtual HRESULT put_ForeignName(const QString &name) = 0;
    virtual HRESULT get_CollectionIndex(int16_t *out) = 0;

    virtual HRESULT AppendChunk(const Variant &value) = 0;
    virtual HRESULT GetChunk(int32_t offset, int32_t bytes, Variant *out) = 0;
    virtual HRESULT FieldSize(int32_t *out) = 0;
    virtual HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value,
                                   const Variant &ddl, IDaoProperty **out) = 0;
};

class IDaoFields : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoField **out) = 0;
};

// ------------------------------------------------------------------- Index

// An index's field list (DAO carries it in a VARIANT holding its dispatch).
class IDaoIndexFields : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoField **out) = 0;
};

class IDaoIndex : public IDaoObject
{
public:
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT get_Foreign(int16_t *out) = 0;
    virtual HRESULT get_Unique(int16_t *out) = 0;
    virtual HRESULT put_Unique(int16_t value) = 0;
    virtual HRESULT get_Clustered(int16_t *out) = 0;
    virtual HRESULT put_Clustered(int16_t value) = 0;
    virtual HRESULT get_Required(int16_t *out) = 0;
    virtual HRESULT put_Required(int16_t value) = 0;
    virtual HRESULT get_IgnoreNulls(int16_t *out) = 0;
    virtual HRESULT put_IgnoreNulls(int16_t value) = 0;
    virtual HRESULT get_Primary(int16_t *out) = 0;
    virtual HRESULT put_Primary(int16_t value) = 0;
    virtual HRESULT get_DistinctCount(int32_t *out) = 0;
    // A VT_DISPATCH variant holding the IDaoIndexFields.
    virtual HRESULT get_Fields(Variant *out) = 0;
    // Accepts a VT_DISPATCH IDaoIndexFields, or a text of field names
    // separated by ';' (each optionally prefixed by '+' or '-').
    virtual HRESULT put_Fields(const Variant &fields) = 0;

    virtual HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size,
                                IDaoField **out) = 0;
    virtual HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value,
                                   const Variant &ddl, IDaoProperty **out) = 0;
};

class IDaoIndexes : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoIndex **out) = 0;
};

// --------------------------------------------------------------- Recordset

class IDaoRecordset : public IDaoObject
{
public:
    virtual HRESULT get_BOF(int16_t *out) = 0;
    virtual HRESULT get_Bookmark(QByteArray *out) = 0;
    virtual HRESULT put_Bookmark(const QByteArray &bookmark) = 0;
    virtual HRESULT get_Bookmarkable(int16_t *out) = 0;
    virtual HRESULT get_DateCreated(Variant *out) = 0;
    virtual HRESULT get_EOF(int16_t *out) = 0;
    virtual HRESULT get_Filter(QString *out) = 0;
    virtual HRESULT put_Filter(const QString &filter) = 0;
    virtual HRESULT get_Index(QString *out) = 0;
    virtual HRESULT put_Index(const QString &name) = 0;
    virtual HRESULT get_LastModified(QByteArray *out) = 0;
    virtual HRESULT get_LastUpdated(Variant *out) = 0;
    virtual HRESULT get_LockEdits(int16_t *out) = 0;
    virtual HRESULT put_LockEdits(int16_t value) = 0;
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT get_NoMatch(int16_t *out) = 0;
    virtual HRESULT get_Sort(QString *out) = 0;
    virtual HRESULT put_Sort(const QString &sort) = 0;
    virtual HRESULT get_Transactions(int16_t *out) = 0;
    virtual HRESULT get_Type(int16_t *out) = 0;
    virtual HRESULT get_RecordCount(int32_t *out) = 0;
    virtual HRESULT get_Updatable(int16_t *out) = 0;
    virtual HRESULT get_Restartable(int16_t *out) = 0;
    virtual HRESULT get_ValidationText(QString *out) = 0;
    virtual HRESULT get_ValidationRule(QString *out) = 0;
    virtual HRESULT get_CacheStart(QByteArray *out) = 0;
    virtual HRESULT put_CacheStart(const QByteArray &bookmark) = 0;
    virtual HRESULT get_CacheSize(int32_t *out) = 0;
    virtual HRESULT put_CacheSize(int32_t size) = 0;
    virtual HRESULT get_PercentPosition(float *out) = 0;
    virtual HRESULT put_PercentPosition(float value) = 0;
    virtual HRESULT get_AbsolutePosition(int32_t *out) = 0;
    virtual HRESULT put_AbsolutePosition(int32_t position) = 0;
    virtual HRESULT get_EditMode(int16_t *out) = 0;
    virtual HRESULT get_ODBCFetchCount(int32_t *out) = 0;
    virtual HRESULT get_ODBCFetchDelay(int32_t *out) = 0;
    virtual HRESULT get_Parent(IDaoDatabase **out) = 0;
    virtual HRESULT get_Fields(IDaoFields **out) = 0;
    virtual HRESULT get_Indexes(IDaoIndexes **out) = 0;

    virtual HRESULT CancelUpdate() = 0;
    virtual HRESULT AddNew() = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT Delete() = 0;
    virtual HRESULT Edit() = 0;
    virtual HRESULT FindFirst(const QString &criteria) = 0;
    virtual HRESULT FindLast(const QString &criteria) = 0;
    virtual HRESULT FindNext(const QString &criteria) = 0;
    virtual HRESULT FindPrevious(const QString &criteria) = 0;
    virtual HRESULT MoveFirst() = 0;
    virtual HRESULT MoveLast() = 0;
    virtual HRESULT MoveNext() = 0;
    virtual HRESULT MovePrevious() = 0;
    // DAO's Seek: a comparison ("=", "<", "<=", ">", ">=") and 13 keys, the
    // unused ones OmittedParam().
    virtual HRESULT Seek(const QString &comparison, const Variant &key1, const Variant &key2,
                         const Variant &key3, const Variant &key4, const Variant &key5, const Variant &key6,
                         const Variant &key7, const Variant &key8, const Variant &key9, const Variant &key10,
                         const Variant &key11, const Variant &key12, const Variant &key13) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT Clone(IDaoRecordset **out) = 0;
    virtual HRESULT Requery(const Variant &newQueryDef) = 0;
    // StartBookmark: a byte-array variant, or OmittedParam().
    virtual HRESULT Move(int32_t rows, const Variant &startBookmark) = 0;
    virtual HRESULT FillCache(const Variant &rows, const Variant &startBookmark) = 0;
    virtual HRESULT CreateDynaset(const Variant &options, const Variant &inconsistent, IDaoRecordset **out) = 0;
    virtual HRESULT CreateSnapshot(const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT CopyQueryDef(IDaoQueryDef **out) = 0;
    virtual HRESULT ListFields(IDaoRecordset **out) = 0;
    virtual HRESULT ListIndexes(IDaoRecordset **out) = 0;
    virtual HRESULT GetRows(const Variant &rows, Variant *out) = 0;
    virtual HRESULT GetCollect(const Variant &item, Variant *out) = 0;
    virtual HRESULT SetCollect(const Variant &item, const Variant &value) = 0;
};

class IDaoRecordsets : public IDaoCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoRecordset **out) = 0;
};

// ---------------------------------------------------------------- QueryDef

class IDaoParameter : public IDaoObject
{
public:
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT get_Value(Variant *out) = 0;
    virtual HRESULT put_Value(const Variant &value) = 0;
    virtual HRESULT get_Type(int16_t *out) = 0;
    virtual HRESULT put_Type(int16_t type) = 0;
    virtual HRESULT get_Direction(int16_t *out) = 0;
    virtual HRESULT put_Direction(int16_t direction) = 0;
};

class IDaoParameters : public IDaoCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoParameter **out) = 0;
};

class IDaoQueryDef : public IDaoObject
{
public:
    virtual HRESULT get_DateCreated(Variant *out) = 0;
    virtual HRESULT get_LastUpdated(Variant *out) = 0;
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT get_ODBCTimeout(int16_t *out) = 0;
    virtual HRESULT put_ODBCTimeout(int16_t seconds) = 0;
    virtual HRESULT get_Type(int16_t *out) = 0;
    virtual HRESULT get_SQL(QString *out) = 0;
    virtual HRESULT put_SQL(const QString &sql) = 0;
    virtual HRESULT get_Updatable(int16_t *out) = 0;
    virtual HRESULT get_Connect(QString *out) = 0;
    virtual HRESULT put_Connect(const QString &connect) = 0;
    virtual HRESULT get_ReturnsRecords(int16_t *out) = 0;
    virtual HRESULT put_ReturnsRecords(int16_t value) = 0;
    virtual HRESULT get_RecordsAffected(int32_t *out) = 0;
    virtual HRESULT get_Fields(IDaoFields **out) = 0;
    virtual HRESULT get_Parameters(IDaoParameters **out) = 0;

    virtual HRESULT Close() = 0;
    virtual HRESULT OpenRecordset(const Variant &type, const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT OpenRecordset_(const Variant &type, const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT Copy(IDaoQueryDef **out) = 0;
    virtual HRESULT Execute(const Variant &options) = 0;
    virtual HRESULT Compare(IDaoQueryDef *other, int16_t *out) = 0;
    virtual HRESULT CreateDynaset(const Variant &options, const Variant &inconsistent, IDaoRecordset **out) = 0;
    virtual HRESULT CreateSnapshot(const Variant &options, IDaoRecordset **out) = 0;
    virtual HRESULT ListParameters(IDaoRecordset **out) = 0;
    virtual HRESULT CreateProperty(const Variant &name, const Variant &type, const Variant &value,
                                   const Variant &ddl, IDaoProperty **out) = 0;
};

class IDaoQueryDefs : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoQueryDef **out) = 0;
};

// ---------------------------------------------------------------- Relation

class IDaoRelation : public IDaoObject
{
public:
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT get_Table(QString *out) = 0;
    virtual HRESULT put_Table(const QString &name) = 0;
    virtual HRESULT get_ForeignTable(QString *out) = 0;
    virtual HRESULT put_ForeignTable(const QString &name) = 0;
    virtual HRESULT get_Attributes(int32_t *out) = 0;
    virtual HRESULT put_Attributes(int32_t value) = 0;
    virtual HRESULT get_Fields(IDaoFields **out) = 0;
    virtual HRESULT CreateField(const Variant &name, const Variant &type, const Variant &size,
                                IDaoField **out) = 0;
};

class IDaoRelations : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoRelation **out) = 0;
};

// ----------------------------------------------------------- Users, Groups

class IDaoUser : public IDaoObject
{
public:
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT put_PID(const QString &pid) = 0;
    virtual HRESULT put_Password(const QString &password) = 0;
    virtual HRESULT get_Groups(IDaoGroups **out) = 0;
    virtual HRESULT NewPassword(const QString &oldPassword, const QString &newPassword) = 0;
    virtual HRESULT CreateGroup(const Variant &name, const Variant &pid, IDaoGroup **out) = 0;
};

class IDaoUsers : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoUser **out) = 0;
};

class IDaoGroup : public IDaoObject
{
public:
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT put_Name(const QString &name) = 0;
    virtual HRESULT put_PID(const QString &pid) = 0;
    virtual HRESULT get_Users(IDaoUsers **out) = 0;
    virtual HRESULT CreateUser(const Variant &name, const Variant &pid, const Variant &password,
                               IDaoUser **out) = 0;
};

class IDaoGroups : public IDaoDynaCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoGroup **out) = 0;
};

// --------------------------------------------------------------- Container

class IDaoContainer : public IDaoObject
{
public:
    virtual HRESULT get_Name(QString *out) = 0;
    virtual HRESULT get_Owner(QString *out) = 0;
    virtual HRESULT put_Owner(const QString &owner) = 0;
    virtual HRESULT get_UserName(QString *out) = 0;
    virtual HRESULT put_UserName(const QString &name) = 0;
    virtual HRESULT get_Permissions(int32_t *out) = 0;
    virtual HRESULT put_Permissions(int32_t value) = 0;
    virtual HRESULT get_Inherit(int16_t *out) = 0;
    virtual HRESULT put_Inherit(int16_t value) = 0;
    virtual HRESULT get_AllPermissions(int32_t *out) = 0;
};

class IDaoContainers : public IDaoCollection
{
public:
    virtual HRESULT get_Item(const Variant &index, IDaoContainer **out) = 0;
};
