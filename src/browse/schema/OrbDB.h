// The schema of the product database: one TDBTable per table, one TDBField
// (or a subclass) per field, the links between tables, display and XML
// names, sort and index fields, behaviour flags, and the user's view setup
// of a table stored in the component-stream encoding. The names and counts
// that depend on other tables are answered through the program-wide
// database object as the schema layer sees it (SchemaDatabase.h).
#pragma once

#include "browse/schema/ComponentStream.h"
#include "core/OrbAppServices.h"
#include "core/VekList.h"
#include "platform/ole/Variant.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <bitset>
#include <functional>
#include <optional>

class DAORecordset;
class TDBTable;
class TDBTables;
class TDBField;
class TDBFields;

enum TDBFieldLinkType {
    fltNone,
    fltSimple,
    fltOne2Many,
    fltImageOne2Many,
    fltMediaOne2Many,
    fltWebLinks,
    fltFileLinks,
    fltRecordLinks,
    fltAudioLink,
    fltVideoLink,
    fltDocuments,
};

// Members of a field's Exclude set that carry a meaning here.
constexpr int kExcludeFromXML = 22;
constexpr int kExcludeFromCopy = 26;
using TDBFieldExclude = std::bitset<32>;

// ---------------------------------------------------------------- links

class TDBSubtable : public TVekListItem
{
public:
    explicit TDBSubtable(TCollection *collection = nullptr) : TVekListItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TDBSubtable"); }
};

class TDBSubtables : public TVekList
{
public:
    TDBSubtables() : TVekList(CollectionItemClassOf<TDBSubtable>()) {}
    QString ClassName() const override { return QStringLiteral("TDBSubtables"); }
    TDBSubtable *Add(const QString &name) { return static_cast<TDBSubtable *>(TVekList::Add(name)); }
    TDBSubtable *GetItem(const Variant &key) const { return static_cast<TDBSubtable *>(TVekList::GetItem(key)); }
};

class TDBTableLink : public TVekListItem
{
public:
    explicit TDBTableLink(TCollection *collection = nullptr) : TVekListItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TDBTableLink"); }
    void Assign(const TPersistent &source) override;

    bool DeleteRecord = true;
    QString Field;
    QString FldName;
    QString Index;
    bool One2Many = false;
    QString RoleField;
    bool SplitIgnore = false;
    QString Table;
};

class TDBTableLinks : public TVekList
{
public:
    TDBTableLinks() : TVekList(CollectionItemClassOf<TDBTableLink>()) {}
    QString ClassName() const override { return QStringLiteral("TDBTableLinks"); }
    TDBTableLink *Add(const QString &name) { return static_cast<TDBTableLink *>(TVekList::Add(name)); }
    TDBTableLink *GetItem(const Variant &key) const { return static_cast<TDBTableLink *>(TVekList::GetItem(key)); }
};

class TDBFieldLink : public TVekListItem
{
public:
    explicit TDBFieldLink(TCollection *collection = nullptr) : TVekListItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TDBFieldLink"); }
    void Assign(const TPersistent &source) override;

    QString TableFrom;
    QString TableTo;
    QString IDFieldFrom;
    QString IDFieldTo;
    QString Criteria;
};

class TDBFieldLinks : public TVekList
{
public:
    TDBFieldLinks() : TVekList(CollectionItemClassOf<TDBFieldLink>()) {}
    QString ClassName() const override { return QStringLiteral("TDBFieldLinks"); }
    TDBFieldLink *Add(const QString &name) { return static_cast<TDBFieldLink *>(TVekList::Add(name)); }
    TDBFieldLink *GetItem(const Variant &key) const { return static_cast<TDBFieldLink *>(TVekList::GetItem(key)); }
};

// ---------------------------------------------------------------- fields

class TDBField : public TVekListItem
{
public:
    explicit TDBField(TCollection *collection = nullptr) : TVekListItem(collection) {}
    QString ClassName() const override { return QStringLiteral("TDBField"); }
    // A new field of this field's own class in collection (the virtual
    // constructor): every field class overrides it, the product's too, so
    // that copies of a field list keep each field's class.
    virtual TDBField *CreateLike(TCollection *collection) const { return new TDBField(collection); }
    // From a TDBField: Data1..3, DefValue, the source's effective
    // FldNameUser, Group, InUse, FldType, SetDef and AltName (not Name).
    void Assign(const TPersistent &source) override;

    // The view-setup entry of the field (a list of its own values).
    virtual void ReadData(TReader &r);
    virtual void WriteData(TWriter &w) const;

    bool IsLookup() const { return LinkType == fltSimple || LinkType == fltOne2Many; }
    // The column of the lookup table that holds the lookup rows' pictures;
    // a product's picture-lookup field class names it, others have none.
    virtual QString LookupPictureField() const { return QString(); }
    // A product's numeric field class stores the count of decimal places
    // its values are shown with; every other field has none.
    virtual std::optional<int8_t> NumericDecimals() const { return std::nullopt; }
    // A product's length field class stores how its running times are
    // shown; every other field has none.
    virtual std::optional<TVekLengthType> LengthType() const { return std::nullopt; }
    // Byte, Integer, Long, Currency, Single or Double.
    bool IsNumeric() const;

    // The list's table (nullptr for a field in no table's list).
    TDBTable *Table() const;
    QString TblName() const;
    DAORecordset *Recordset() const;
    // The size of the thumbnails a product's thumbnail field makes (its
    // fields "Thumbnail" + n); empty for every other field.
    virtual QSize ThumbnailSize() const { return QSize(); }

    // Stored values with read rules.
    QString FldNameUser() const { return FFldNameUser.isEmpty() ? FldNameDef : FFldNameUser; }
    const QString &StoredFldNameUser() const { return FFldNameUser; }
    void SetFldNameUser(const QString &v) { FFldNameUser = v; }
    bool IsName() const { return FIsName; }
    void SetIsName(bool v) { FIsName = v; IsNameCapitalize = v; }
    QString SortField() const;
    void SetSortField(const QString &v) { FSortField = v; }
    QString XMLName() const { return FXMLName.isEmpty() ? Name().toLower() : FXMLName; }
    void SetXMLName(const QString &v) { FXMLName = v; }
    QString XMLFldName() const { return FXMLFldName.isEmpty() ? XMLName() : FXMLFldName; }
    void SetXMLFldName(const QString &v) { FXMLFldName = v; }
    QString XMLNameHeader() const { return FXMLNameHeader.isEmpty() ? XMLName() : FXMLNameHeader; }
    void SetXMLNameHeader(const QString &v) { FXMLNameHeader = v; }

    bool AllowDuplicates = false;
    bool AutoAddLabel = true;
    bool CopyData = false;
    Variant Data1;
    Variant Data3;
    Variant Data2;
    bool DateAndTime = false;
    Variant DefValue;
    QString DirectIDField;
    QString FldName;
    QString FldNameDef;
    // The column's DAO field type (dao::dbText, dao::dbLong ...; DAO3x.h).
    int32_t FldType = 0;
    QString Group;
    bool ImageField = false;
    bool ImageFieldCustomPainting = false;
    bool InUse = true;
    bool InUseOld = false;
    bool IsNameCapitalize = false;
    QString Level2FldName;
    // Listed by field trees only when their main table is the database
    // object's first record level; set by the product, never stored.
    bool MainTableOnly = false;
    bool Level2VirtualFld = false;
    TDBFieldLinkType LinkType = fltNone;
    bool Lookup = true;
    QString LookupDropdownFilter;
    bool RealDate = false;
    bool RoleNameFld = false;
    bool SearchFromLookup = false;
    QString Subtable;
    bool SummaryByID = true;
    bool UseTmpTable = false;
    QString XMLName2;
    TDBFieldExclude Exclude;
    int16_t FldSize = 0;
    QString HelperSortField;
    TDBFieldLinks Links;
    QString LinksLookup;
    bool Required = false;
    bool SaveToXML = false;
    bool SearchDirectID = true;
    bool SetDef = false;
    bool SetRequired = false;

private:
    QString FFldNameUser;
    bool FIsName = false;
    QString FSortField;
    QString FXMLFldName;
    QString FXMLName;
    QString FXMLNameHeader;
};

class TDBFieldLookupMultivalue : public TDBField
{
public:
    explicit TDBFieldLookupMultivalue(TCollection *collection = nullptr) : TDBField(collection) {}
    QString ClassName() const override { return QStringLiteral("TDBFieldLookupMultivalue"); }
    TDBField *CreateLike(TCollection *collection) const override { return new TDBFieldLookupMultivalue(collection); }
    void Assign(const TPersistent &source) override;
    void ReadData(TReader &r) override;
    void WriteData(TWriter &w) const override;

    bool SuppressRepeatedNames = false;
    bool SwapColumns = false;
};

class TDBFieldLookupRole;

class TDBFieldLookupRoleMaster : public TDBFieldLookupMultivalue
{
public:
    explicit TDBFieldLookupRoleMaster(TCollection *collection = nullptr) : TDBFieldLookupMultivalue(collection) {}
    QString ClassName() const override { return QStringLiteral("TDBFieldLookupRoleMaster"); }
    TDBField *CreateLike(TCollection *collection) const override { return new TDBFieldLookupRoleMaster(collection); }
    void Assign(const TPersistent &source) override;
    void ReadData(TReader &r) override;
    void WriteData(TWriter &w) const override;

    QString DefaultRole;
    QString Prefix;
    QString RoleTable;
    int32_t RoleType = -1;
    bool SetDefaultRole = true;
    // The role fields that belong to this master (not owned).
    std::vector<TDBFieldLookupRole *> SubRoleFields;
    QString XMLRoleListItem = QStringLiteral("role");
    QString XMLRoleList = QStringLiteral("roles");
};

// Made at run time by the database object; never written to a stream.
class TDBFieldLookupRole : public TDBField
{
public:
    explicit TDBFieldLookupRole(TCollection *collection = nullptr) : TDBField(collection) {}
    QString ClassName() const override { return QStringLiteral("TDBFieldLookupRole"); }
    TDBField *CreateLike(TCollection *collection) const override { return new TDBFieldLookupRole(collection); }
    void Assign(const TPersistent &source) override;

    QString GUID;
    QString Role;
    int32_t RoleID = 0;
    TDBFieldLookupRoleMaster *RoleMaster = nullptr;
};

// Makes a field of a given class inside a list.
using TDBFieldClass = TCollectionItemClass;

class TDBFields : public TVekList
{
public:
    explicit TDBFields(TDBTable *table = nullptr)
        : TVekList(CollectionItemClassOf<TDBField>()), FTable(table) {}
    QString ClassName() const override { return QStringLiteral("TDBFields"); }

    TDBTable *Table() const { return FTable; }

    TDBField *Add(const QString &name) { return static_cast<TDBField *>(TVekList::Add(name)); }
    // A field of the given class (e.g. CollectionItemClassOf<TDBFieldLookupMultivalue>()).
    TDBField *Add(const TDBFieldClass &fieldClass, const QString &name);
    template <typename T> T *Add(const QString &name)
    {
        return static_cast<T *>(Add(CollectionItemClassOf<T>(), name));
    }
    TDBField *GetItem(const Variant &key) const { return static_cast<TDBField *>(TVekList::GetItem(key)); }
    TDBField *Field(int index) const { return static_cast<TDBField *>(Items(index)); }

    // Clears, then adds a field of each source field's class assigned from
    // it. A field class that does not make its own kind (CreateLike) is
    // refused with EConvertError before anything changes.
    void Assign(const TPersistent &source) override;

    virtual void ReadData(TReader &r, bool keepFldNameUser);
    virtual void WriteData(TWriter &w) const;

protected:
    // Names that no field bears go to the database object's role fields.
    TVekListItem *ResolveKey(const QString &key) const override;

private:
    TDBTable *FTable;
};

// ---------------------------------------------------------------- tables

class TDBTable : public TVekListItem
{
public:
    explicit TDBTable(TCollection *collection = nullptr);
    QString ClassName() const override { return QStringLiteral("TDBTable"); }
    void Assign(const TPersistent &source) override;

    // The main and sort fields differ (as read: ItemIndex and "SortBy"
    // stand in for names not set).
    bool HasSortByField() const { return FieldMainName() != FieldSortName(); }

    // Cached counts: counted through the database object while -1.
    int RecordCount();
    void SetRecordCount(int v) { FRecordCount = v; }
    int RecordCountMarked();
    void SetRecordCountMarked(int v) { FRecordCountMarked = v; }
    void RecordCountIncrease();
    void RecordCountDecrease();

    void ResetCopyData();
    void ResetInUseOld();
    void UpdateSaveToXML(bool value, bool allFields);

    // The view setup, written at / read from the stream position.
    void SaveToStream(QByteArray &stream, qsizetype position = -1) const;
    // Returns the position after the setup.
    qsizetype LoadFromStream(const QByteArray &stream, qsizetype position = 0);

    // The fields named by FieldID, FieldMain and FieldSort.
    TDBField *FldID() const { return Fields.GetItem(FieldIDName()); }
    TDBField *FldMain() const { return Fields.GetItem(FieldMainName()); }
    TDBField *FldSort() const { return Fields.GetItem(FieldSortName()); }

    // Stored values with read rules.
    QString DefSortField() const { return FDefSortField.isEmpty() ? QStringLiteral("SortBy") : FDefSortField; }
    void SetDefSortField(const QString &v) { FDefSortField = v; }
    QString DummyFieldNewRecord() const;
    void SetDummyFieldNewRecord(const QString &v) { FDummyFieldNewRecord = v; }
    QString FieldIDName() const { return FieldID.isEmpty() ? DefIndex : FieldID; }
    QString FieldMainName() const { return FieldMain.isEmpty() ? ItemIndex : FieldMain; }
    QString FieldSortName() const { return FieldSort.isEmpty() ? QStringLiteral("SortBy") : FieldSort; }
    QString IndexIDName() const { return IndexID.isEmpty() ? DefIndex : IndexID; }
    QString IndexMainName() const { return IndexMain.isEmpty() ? ItemIndex : IndexMain; }
    QString IndexSortName() const { return IndexSort.isEmpty() ? QStringLiteral("SortBy") : IndexSort; }
    bool ImageFields() const { return FImageFields; }
    void SetImageFields(bool v);
    bool Lookup() const { return FLookup; }
    void SetLookup(bool v);
    bool RoleTable() const { return FRoleTable; }
    void SetRoleTable(bool v);
    bool SaveViewSetupToTemplate() const { return FSaveViewSetupToTemplate || FLookup || CanEditRecord; }
    void SetSaveViewSetupToTemplate(bool v) { FSaveViewSetupToTemplate = v; }
    QString TblNameUser() const { return FTblNameUser.isEmpty() ? TblNameDef : FTblNameUser; }
    const QString &StoredTblNameUser() const { return FTblNameUser; }
    void SetTblNameUser(const QString &v) { FTblNameUser = v; }
    QString XMLName() const { return FXMLName.isEmpty() ? Name().toLower() : FXMLName; }
    void SetXMLName(const QString &v) { if (v != FXMLName) FXMLName = v; }
    QString XSLTemplate() const;
    void SetXSLTemplate(const QString &v) { if (v != FXSLTemplate) FXSLTemplate = v; }
    QString XSLTemplatePreviewPane() const;
    void SetXSLTemplatePreviewPane(const QString &v) { if (v != FXSLTemplatePreviewPane) FXSLTemplatePreviewPane = v; }

    bool AutoMark = true;
    bool CanAddRecord = true;
    bool CanCloneRecord = false;
    bool CanDeactivate = true;
    bool CanEditProperties = true;
    bool CanEditRecord = true;
    QPoint CardList_DefSize{100, 100};
    int32_t CardList_TitleLines = 1;
    bool CheckRecordCount = false;
    // Stored names; the *Name() readers above apply the defaults.
    QString FieldID;
    QString FieldMain;
    QString FieldSort;
    int32_t HelpContext = 0;
    QString IndexID;
    QString IndexMain;
    QString IndexSort;
    bool InUse = true;
    bool IsNameTable = false;
    bool PersonName = false;
    bool SearchFromLookup = false;
    bool ShowSortBy = false;
    bool SplitShowRole = false;
    QString SplitShowRoleTable;
    TDBSubtables Subtables;
    QString TblName;
    QString TblNameDef;
    bool ThumbnailFields = false;
    bool UpdateHelperSort = false;
    bool UseSortField = true;
    QPoint VirtualImage_Size{300, 300};
    bool AutoOpen = true;
    QString DefIndex;
    TDBFields Fields{this};
    QString ItemIndex;
    TDBTableLinks Links;
    // Set and closed by the database object; not owned.
    DAORecordset *Recordset = nullptr;

private:
    int CountRecords(const QString &condition) const;

    QString FDefSortField;
    QString FDummyFieldNewRecord;
    bool FImageFields = false;
    bool FLookup = false;
    int FRecordCount = -1;
    int FRecordCountMarked = -1;
    bool FRoleTable = false;
    bool FSaveViewSetupToTemplate = false;
    QString FTblNameUser;
    QString FXMLName;
    QString FXSLTemplate;
    QString FXSLTemplatePreviewPane;
};

// The database object's table list.
class TDBTables : public TVekList
{
public:
    TDBTables() : TVekList(CollectionItemClassOf<TDBTable>()) {}
    QString ClassName() const override { return QStringLiteral("TDBTables"); }
    TDBTable *Add(const QString &name) { return static_cast<TDBTable *>(TVekList::Add(name)); }
    TDBTable *GetItem(const Variant &key) const { return static_cast<TDBTable *>(TVekList::GetItem(key)); }
    TDBTable *Table(int index) const { return static_cast<TDBTable *>(Items(index)); }
    // The Name of the first table whose XMLName equals xmlName ignoring
    // case; xmlName itself when none does.
    QString XMLNameToTableName(const QString &xmlName) const;
};
