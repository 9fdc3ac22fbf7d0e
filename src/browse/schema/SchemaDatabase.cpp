#include "browse/schema/SchemaDatabase.h"

#include "browse/schema/OrbSearch.h"
#include "browse/schema/OrbSql.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "dao/DAOChunks.h"
#include "platform/win/SystemInfo.h"

#include <QDateTime>

namespace {

TSchemaDatabase *gSchemaDatabase = nullptr;

QString Text(const Variant &v) { return v.IsEmptyOrNull() ? QString() : v.ToString(); }

// XML 1.0 (fifth edition) name characters, without the colon of
// qualified names.
bool IsNameStartChar(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

DAORecordset &RecordsetOf(const TDBTable &Table)
{
    if (!Table.Recordset)
        throw Exception(QStringLiteral("The table \"%1\" is not open.").arg(Table.Name()));
    return *Table.Recordset;
}

QString TableFieldColumn(const TDBTable &table, const QString &fieldKey)
{
    for (int i = 0; i < table.Fields.Count(); ++i)
        if (table.Fields.Field(i)->Name().compare(fieldKey, Qt::CaseInsensitive) == 0)
            return table.Fields.Field(i)->FldName.isEmpty() ? fieldKey : table.Fields.Field(i)->FldName;
    return fieldKey;
}

TSchemaDatabase *SchemaDatabase() { return gSchemaDatabase; }
void SetSchemaDatabase(TSchemaDatabase *Db) { gSchemaDatabase = Db; }

QString ValidXMLElementName(const QString &Text)
{
    QString name;
    for (char32_t c : Text.toUcs4()) {
        const char32_t ok = IsNameChar(c) ? c : U'_';
        name += QString::fromUcs4(&ok, 1);
    }
    if (name.isEmpty() || !IsNameStartChar(name.toUcs4().front()))
        name.prepend(QLatin1Char('_'));
    return name;
}

// ---------------------------------------------------------------- lookups

int TOrbLookups::FindID(const QString &TableName, const QString &MainField, const QString &Text,
                        const QString &IDField)
{
    const TDBTable *table = Db.Tables.GetItem(TableName);
    // A text no statement can carry is in no row.
    if (SqlUncarriableCharAt(Text) >= 0)
        return -1;
    const QString sql = QStringLiteral("SELECT ") + TableFieldColumn(*table, IDField) + QStringLiteral(" FROM ") +
                        table->TblName + QStringLiteral(" WHERE ") + TableFieldColumn(*table, MainField) +
                        QStringLiteral("=\"") + DoubleQuotes(Text) + QLatin1Char('"');
    if (!Db.Database)
        throw Exception(QStringLiteral("No database is open"));
    std::unique_ptr<DAORecordset> rs = Db.Database->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
    if (rs->EOF_())
        return -1;
    const Variant id = rs->GetCollect(Variant(int32_t(0)));
    return id.IsEmptyOrNull() ? -1 : id.ToInt();
}

// ---------------------------------------------------------------- object

TSchemaDatabase::TSchemaDatabase()
    : Lookups(std::make_unique<TOrbLookups>(*this)), SearchHelper(std::make_unique<TOrbSearchHelper>())
{
}

TSchemaDatabase::~TSchemaDatabase()
{
    if (gSchemaDatabase == this)
        gSchemaDatabase = nullptr;
}

DAODatabase &TSchemaDatabase::OpenDatabase() const
{
    if (!Database)
        throw Exception(QStringLiteral("No database is open"));
    return *Database;
}

void TSchemaDatabase::UpdateSaveToXML(const QString &, bool, bool) {}
void TSchemaDatabase::AddRoleField(TDBFieldLookupRoleMaster &, TDBFieldLookupRole &) {}
TDBField *TSchemaDatabase::FindField(const QString &, const QString &) { return nullptr; }
bool TSchemaDatabase::LocateRecord(int, const QString &) { return false; }
void TSchemaDatabase::GetFieldValue(TDBField &, bool, int, int, int, int, Variant &) {}
void TSchemaDatabase::AmendCriteria(TSearchCriteria &, int) {}
void TSchemaDatabase::DefaultSortOrder(TDBTable &, TSortOrder &) {}

// ---------------------------------------------------------------- counting

int TSchemaDatabase::CountRecords(const QString &TableName, const QString &Where)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + TableName;
    if (!Where.isEmpty())
        sql += QStringLiteral(" WHERE ") + Where;
    std::unique_ptr<DAORecordset> rs = OpenDatabase().OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
    return rs->GetCollect(Variant(int32_t(0))).ToInt();
}

int TSchemaDatabase::GetRecordCount(DAORecordset &Recordset)
{
    GotoLast(Recordset);
    GotoFirst(Recordset);
    return Recordset.RecordCount();
}

namespace {

// False for a recordset without rows (or whose count cannot be read) and
// when the move fails.
bool MoveIfAny(DAORecordset &Recordset, void (DAORecordset::*Move)())
{
    try {
        if (Recordset.RecordCount() == 0)
            return false;
        (Recordset.*Move)();
        return true;
    } catch (const Exception &) {
        return false;
    }
}

}  // namespace

bool TSchemaDatabase::GotoFirst(DAORecordset &Recordset) { return MoveIfAny(Recordset, &DAORecordset::MoveFirst); }
bool TSchemaDatabase::GotoLast(DAORecordset &Recordset) { return MoveIfAny(Recordset, &DAORecordset::MoveLast); }

// ---------------------------------------------------------------- binary fields

void TSchemaDatabase::BinaryFieldToStream(QByteArray &Stream, DAORecordset &Recordset, const QString &FieldName)
{
    Stream.clear();
    try {
        ReadBinaryChunks(Recordset, FieldName, Stream);
    } catch (...) {
        // A piece that cannot be read leaves no half picture behind.
        Stream.clear();
    }
}

void TSchemaDatabase::ReadBinaryField(QByteArray &Stream, const TDBTable &Table, const Variant &Key1,
                                      const Variant &Key2, const QString &FieldName)
{
    Stream.clear();
    try {
        std::unique_ptr<DAORecordset> rs =
            OpenDatabase().OpenRecordset(Table.TblName, Variant(int32_t(dao::dbOpenTable)));
        rs->SetIndex(Table.DefIndex);
        if (Key2.IsEmpty())
            rs->Seek1(QStringLiteral("="), Key1);
        else
            rs->Seek2(QStringLiteral("="), Key1, Key2);
        if (!rs->NoMatch())
            BinaryFieldToStream(Stream, *rs, FieldName);
    } catch (...) {
        Stream.clear();
    }
}

// ---------------------------------------------------------------- role fields

TDBFieldLookupRole *TSchemaDatabase::CreateRoleField(TDBFieldLookupRoleMaster &RoleMaster, int RoleID)
{
    const TDBTable *roleTable = Tables.GetItem(RoleMaster.RoleTable);
    TDBTable *owner = RoleMaster.Table();
    if (!owner)
        throw Exception(QStringLiteral("The field \"%1\" belongs to no table.").arg(RoleMaster.Name()));
    std::unique_ptr<DAORecordset> rs =
        OpenDatabase().OpenRecordset(roleTable->TblName, Variant(int32_t(dao::dbOpenTable)));
    rs->SetIndex(roleTable->IndexIDName());
    rs->Seek1(QStringLiteral("="), Variant(int32_t(RoleID)));
    if (rs->NoMatch())
        return nullptr;
    const QString role = Text(rs->GetCollect(Variant(TableFieldColumn(*roleTable, roleTable->FieldMainName()))));
    if (role.isEmpty())
        return nullptr;
    const QString guid = Text(rs->GetCollect(Variant(QStringLiteral("FIELD_GUID"))));

    auto *field = owner->Fields.Add<TDBFieldLookupRole>(RoleMaster.Prefix + guid + QLatin1Char('_') + role);
    RoleMaster.SubRoleFields.push_back(field);
    field->RoleMaster = &RoleMaster;
    field->FldNameDef = role;
    field->Group = RoleMaster.Group;
    field->RoleID = RoleID;
    field->GUID = guid;
    field->Role = role;
    field->FldName = RoleMaster.FldName;
    field->FldType = RoleMaster.FldType;
    field->FldSize = RoleMaster.FldSize;
    field->SetIsName(RoleMaster.IsName());
    field->IsNameCapitalize = RoleMaster.IsNameCapitalize;
    field->LinkType = RoleMaster.LinkType;
    field->LinksLookup = RoleMaster.LinksLookup;
    field->SearchFromLookup = false;
    // Whatever the role's text holds, its element name is a valid one.
    QString xml = role;
    xml.remove(QLatin1Char(' '));
    xml.remove(QLatin1Char('-'));
    xml = ValidXMLElementName(xml.toLower());
    field->SetXMLName(xml);
    field->SetXMLNameHeader(xml + QStringLiteral("list"));
    AddRoleField(RoleMaster, *field);
    return field;
}

TDBField *TSchemaDatabase::GetRoleField(const QString &TableName, const QString &FieldName)
{
    TDBTable *table = Tables.GetItem(TableName);
    if (!FieldName.startsWith(QLatin1Char('_'))) {
        // A role field asked for by its role alone.
        for (int i = 0; i < table->Fields.Count(); ++i) {
            const QString name = table->Fields.Field(i)->Name();
            if (!name.startsWith(QLatin1Char('_')))
                continue;
            const qsizetype p = name.indexOf(QLatin1String("}_"));
            const QString role = p >= 0 ? name.mid(p + 2) : name.mid(1);
            if (role.compare(FieldName, Qt::CaseInsensitive) == 0)
                return table->Fields.Field(i);
        }
        return nullptr;
    }
    TDBField *found = FindField(TableName, FieldName);
    auto *master = dynamic_cast<TDBFieldLookupRoleMaster *>(found);
    if (!master)
        return found;
    const qsizetype open = FieldName.indexOf(QLatin1String("_{"));
    const qsizetype close = FieldName.indexOf(QLatin1String("}_"));
    if (open < 0 || close < 0)
        return master;
    const qsizetype brace = FieldName.indexOf(QLatin1Char('{'));
    const qsizetype braceEnd = FieldName.indexOf(QLatin1Char('}'), brace);
    const QString guid = FieldName.mid(brace, braceEnd - brace + 1);
    const QString role = FieldName.mid(close + 2);
    for (TDBFieldLookupRole *f : master->SubRoleFields)
        if (f->GUID == guid)
            return f;
    for (TDBFieldLookupRole *f : master->SubRoleFields)
        if (f->Role.compare(role, Qt::CaseInsensitive) == 0)
            return f;
    const TDBTable *roleTable = Tables.GetItem(master->RoleTable);
    const QString last = FieldName.mid(FieldName.lastIndexOf(QLatin1Char('_')) + 1);
    const int id = Lookups->FindID(roleTable->Name(), roleTable->FieldMainName(), last, roleTable->FieldIDName());
    // A role of the role table answers with its new field, which a row
    // without a role text does not give.
    if (id >= 0)
        return CreateRoleField(*master, id);
    return master;
}

// ---------------------------------------------------------------- tables

bool TSchemaDatabase::TableExists(const QString &Name)
{
    try {
        DAOTableDefs *defs = OpenDatabase().TableDefs();
        defs->Refresh();
        const QString wanted = Name.toUpper();
        for (int i = 0; i < defs->Count(); ++i)
            if (defs->GetItem(Variant(int32_t(i)))->Name().toUpper() == wanted)
                return true;
    } catch (...) {
    }
    return false;
}

void TSchemaDatabase::DeleteTable(const QString &Name)
{
    if (!TableExists(Name))
        return;
    try {
        OpenDatabase().TableDefs()->Delete(Name);
    } catch (...) {
    }
}

QString TSchemaDatabase::TempTableName(const QString &Suffix)
{
    const TSystemNames info = SystemNames();
    QString name = QStringLiteral("TMP_") + MakeValidIdentifier(info.ComputerName) + QLatin1Char('_') +
                   MakeValidIdentifier(info.UserName) + QLatin1Char('_') + Suffix;
    if (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return name.left(64);
}

void TSchemaDatabase::StampLastModified(const QString &TableName, int ID)
{
    if (TableName.compare(Level1Table, Qt::CaseInsensitive) != 0 &&
        TableName.compare(Level2Table, Qt::CaseInsensitive) != 0)
        return;
    if (!LocateRecord(ID, TableName))
        return;
    DAORecordset *rs = Tables.GetItem(TableName)->Recordset;
    if (!rs)
        throw Exception(QStringLiteral("The table \"%1\" is not open.").arg(TableName));
    rs->Edit();
    rs->SetCollect(Variant(QStringLiteral("LastModified")), Variant::FromDateTime(QDateTime::currentDateTime()));
    rs->Update();
}
