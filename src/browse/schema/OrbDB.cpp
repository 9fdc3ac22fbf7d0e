#include "browse/schema/OrbDB.h"

#include "browse/schema/SchemaDatabase.h"
#include "core/OrbApp.h"
#include "dao/DAO3x.h"
#include "platform/ole/FormatSettings.h"

#include <memory>
#include <typeinfo>
#include <vector>

namespace {

TSchemaDatabase &Database()
{
    TSchemaDatabase *db = SchemaDatabase();
    if (!db)
        throw Exception(QStringLiteral("No database is open"));
    return *db;
}

}  // namespace

// ---------------------------------------------------------------- links

void TDBTableLink::Assign(const TPersistent &source)
{
    if (auto *s = dynamic_cast<const TDBTableLink *>(&source)) {
        TVekListItem::Assign(source);
        SetAltName(s->AltName());
        DeleteRecord = s->DeleteRecord;
        Field = s->Field;
        FldName = s->FldName;
        Index = s->Index;
        One2Many = s->One2Many;
        RoleField = s->RoleField;
        SplitIgnore = s->SplitIgnore;
        Table = s->Table;
        return;
    }
    TVekListItem::Assign(source);
}

void TDBFieldLink::Assign(const TPersistent &source)
{
    if (auto *s = dynamic_cast<const TDBFieldLink *>(&source)) {
        TVekListItem::Assign(source);
        SetAltName(s->AltName());
        TableFrom = s->TableFrom;
        TableTo = s->TableTo;
        IDFieldFrom = s->IDFieldFrom;
        IDFieldTo = s->IDFieldTo;
        Criteria = s->Criteria;
        return;
    }
    TVekListItem::Assign(source);
}

// ---------------------------------------------------------------- fields

bool TDBField::IsNumeric() const { return FldType >= dao::dbByte && FldType <= dao::dbDouble; }

void TDBField::Assign(const TPersistent &source)
{
    auto *s = dynamic_cast<const TDBField *>(&source);
    if (!s) {
        TVekListItem::Assign(source);
        return;
    }
    Data1 = s->Data1;
    Data2 = s->Data2;
    Data3 = s->Data3;
    DefValue = s->DefValue;
    FFldNameUser = s->FldNameUser();
    Group = s->Group;
    InUse = s->InUse;
    FldType = s->FldType;
    SetDef = s->SetDef;
    SetAltName(s->AltName());
}

TDBTable *TDBField::Table() const
{
    auto *list = dynamic_cast<TDBFields *>(Collection());
    return list ? list->Table() : nullptr;
}

QString TDBField::TblName() const
{
    if (!Subtable.isEmpty())
        return Database().Tables.GetItem(Subtable)->TblName;
    if (Level2VirtualFld)
        return Database().Level2Table;
    if (!Lookup && Links.Count() > 0)
        return static_cast<TDBFieldLink *>(Links.Item(Links.Count() - 1))->TableTo;
    TDBTable *t = Table();
    return t ? t->TblName : QString();
}

DAORecordset *TDBField::Recordset() const
{
    if (LinkType == fltImageOne2Many || LinkType == fltAudioLink || LinkType == fltVideoLink) {
        // A link type that needs a link but has none: no recordset rather
        // than an index error.
        if (Links.Count() == 0)
            return nullptr;
        const QString to = static_cast<TDBFieldLink *>(Links.Item(0))->TableTo;
        return Database().Tables.GetItem(to)->Recordset;
    }
    if (!Subtable.isEmpty())
        return Database().Tables.GetItem(Subtable)->Recordset;
    TDBTable *t = Table();
    return t ? t->Recordset : nullptr;
}

QString TDBField::SortField() const
{
    if (!FSortField.isEmpty())
        return FSortField;
    if (LinkType == fltSimple || LinkType == fltOne2Many)
        return QStringLiteral("SortBy");
    return FldName;
}

void TDBField::WriteData(TWriter &w) const
{
    w.WriteListBegin();
    w.WriteString(FFldNameUser);
    w.WriteBoolean(InUse);
    w.WriteString(Group);
    w.WriteVariant(DefValue);
    w.WriteListEnd();
}

void TDBField::ReadData(TReader &r)
{
    r.ReadListBegin();
    FFldNameUser = r.ReadString();
    InUse = r.ReadBoolean();
    Group = r.ReadString();
    DefValue = r.ReadVariant();
    if (FldType == dao::dbSingle || FldType == dao::dbDouble) {
        // A float default is kept as text with the user's decimal separator.
        try {
            // The first character after the digits (and a leading sign)
            // is the separator; anything else there (an exponent, a
            // stray letter) leaves the value as read.
            const QString text = DefValue.ToString();
            qsizetype i = (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0;
            while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
                ++i;
            if (i < text.size() && (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(','))) {
                QString local = text;
                local[i] = FormatSettings().DecimalSeparator;
                DefValue = Variant(local);
            }
        } catch (const Exception &) {
            // The value stays as read.
        }
    }
    r.ReadListEnd();
}

void TDBFieldLookupMultivalue::Assign(const TPersistent &source)
{
    if (auto *s = dynamic_cast<const TDBFieldLookupMultivalue *>(&source)) {
        SuppressRepeatedNames = s->SuppressRepeatedNames;
        SwapColumns = s->SwapColumns;
    }
    TDBField::Assign(source);
}

void TDBFieldLookupMultivalue::WriteData(TWriter &w) const
{
    TDBField::WriteData(w);
    w.WriteListBegin();
    w.WriteBoolean(SuppressRepeatedNames);
    w.WriteBoolean(SwapColumns);
    w.WriteListEnd();
}

void TDBFieldLookupMultivalue::ReadData(TReader &r)
{
    TDBField::ReadData(r);
    r.ReadListBegin();
    SuppressRepeatedNames = r.ReadBoolean();
    SwapColumns = r.ReadBoolean();
    r.ReadListEnd();
}

void TDBFieldLookupRoleMaster::Assign(const TPersistent &source)
{
    if (auto *s = dynamic_cast<const TDBFieldLookupRoleMaster *>(&source))
        DefaultRole = s->DefaultRole;
    TDBFieldLookupMultivalue::Assign(source);
}

void TDBFieldLookupRoleMaster::WriteData(TWriter &w) const
{
    TDBFieldLookupMultivalue::WriteData(w);
    w.WriteListBegin();
    w.WriteString(DefaultRole);
    w.WriteListEnd();
}

void TDBFieldLookupRoleMaster::ReadData(TReader &r)
{
    TDBFieldLookupMultivalue::ReadData(r);
    r.ReadListBegin();
    DefaultRole = r.ReadString();
    r.ReadListEnd();
}

void TDBFieldLookupRole::Assign(const TPersistent &source)
{
    if (auto *s = dynamic_cast<const TDBFieldLookupRole *>(&source)) {
        GUID = s->GUID;
        Role = s->Role;
    }
    TDBField::Assign(source);
}

// ---------------------------------------------------------------- field list

TDBField *TDBFields::Add(const TDBFieldClass &fieldClass, const QString &name)
{
    auto *f = static_cast<TDBField *>(fieldClass(this));
    f->SetName(name);
    return f;
}

void TDBFields::Assign(const TPersistent &source)
{
    auto *s = dynamic_cast<const TDBFields *>(&source);
    if (!s) {
        TVekList::Assign(source);
        return;
    }
    if (s == this)
        return;
    // The copies are made outside the list first, so that a failing one
    // leaves the list as it was.
    std::vector<std::unique_ptr<TDBField>> copies;
    for (int i = 0; i < s->Count(); ++i) {
        const TDBField *from = s->Field(i);
        std::unique_ptr<TDBField> copy(from->CreateLike(nullptr));
        const TDBField *made = copy.get();
        if (!made || typeid(*made) != typeid(*from))
            throw EConvertError(QStringLiteral("Cannot copy the field \"%1\": its class %2 does not make fields "
                                               "of its own class.")
                                    .arg(from->Name(), from->ClassName()));
        copy->Assign(*from);
        copies.push_back(std::move(copy));
    }
    Clear();
    for (std::unique_ptr<TDBField> &copy : copies)
        copy.release()->SetCollection(this);
}

TVekListItem *TDBFields::ResolveKey(const QString &key) const
{
    // Only the lists of the database object's own tables have role fields.
    TSchemaDatabase *db = SchemaDatabase();
    if (!db || !FTable || !db->Tables.Find(FTable->Name()))
        return nullptr;
    return db->GetRoleField(FTable->Name(), key);
}

void TDBFields::WriteData(TWriter &w) const
{
    w.WriteListBegin();
    for (int i = 0; i < Count(); ++i) {
        const TDBField *f = Field(i);
        if (dynamic_cast<const TDBFieldLookupRole *>(f))
            continue;
        w.WriteIdent(f->Name());
        w.WriteListBegin();
        f->WriteData(w);
        w.WriteListEnd();
    }
    w.WriteListEnd();
}

void TDBFields::ReadData(TReader &r, bool keepFldNameUser)
{
    r.ReadListBegin();
    while (!r.EndOfList()) {
        const qsizetype entryStart = r.Position();
        try {
            const QString name = r.ReadIdent();
            TDBField *f = GetItem(name);
            if (!f)
                throw EVekListError(name);
            r.ReadListBegin();
            const QString kept = f->StoredFldNameUser();
            f->ReadData(r);
            if (keepFldNameUser)
                f->SetFldNameUser(kept);
            r.ReadListEnd();
        } catch (const Exception &) {
            // Skip the whole entry (its name and its list) so that reading
            // goes on with the next field, the last entry included. An entry
            // that cannot be skipped by its structure is passed over up to
            // the next name; a stream ending meanwhile fails below.
            try {
                r.SetPosition(entryStart);
                r.ReadIdent();
                r.SkipValue();
            } catch (const Exception &) {
                try {
                    while (!r.AtEnd() && r.NextValue() != vaIdent)
                        r.SkipValue();
                } catch (const Exception &) {
                }
                if (r.AtEnd())
                    break;
            }
        }
    }
    r.ReadListEnd();
}

// ---------------------------------------------------------------- tables

QString TDBTables::XMLNameToTableName(const QString &xmlName) const
{
    for (int i = 0; i < Count(); ++i)
        if (Table(i)->XMLName().compare(xmlName, Qt::CaseInsensitive) == 0)
            return Table(i)->Name();
    return xmlName;
}

TDBTable::TDBTable(TCollection *collection) : TVekListItem(collection) {}

void TDBTable::Assign(const TPersistent &source)
{
    auto *s = dynamic_cast<const TDBTable *>(&source);
    if (!s) {
        TVekListItem::Assign(source);
        return;
    }
    TVekListItem::Assign(source);
    SetAltName(s->AltName());
    AutoMark = s->AutoMark;
    CanAddRecord = s->CanAddRecord;
    CanCloneRecord = s->CanCloneRecord;
    CanDeactivate = s->CanDeactivate;
    CanEditProperties = s->CanEditProperties;
    CanEditRecord = s->CanEditRecord;
    CardList_DefSize = s->CardList_DefSize;
    CardList_TitleLines = s->CardList_TitleLines;
    CheckRecordCount = s->CheckRecordCount;
    FieldID = s->FieldID;
    FieldMain = s->FieldMain;
    FieldSort = s->FieldSort;
    HelpContext = s->HelpContext;
    IndexID = s->IndexID;
    IndexMain = s->IndexMain;
    IndexSort = s->IndexSort;
    InUse = s->InUse;
    IsNameTable = s->IsNameTable;
    PersonName = s->PersonName;
    SearchFromLookup = s->SearchFromLookup;
    ShowSortBy = s->ShowSortBy;
    SplitShowRole = s->SplitShowRole;
    SplitShowRoleTable = s->SplitShowRoleTable;
    Subtables.Assign(s->Subtables);
    TblName = s->TblName;
    TblNameDef = s->TblNameDef;
    ThumbnailFields = s->ThumbnailFields;
    UpdateHelperSort = s->UpdateHelperSort;
    UseSortField = s->UseSortField;
    VirtualImage_Size = s->VirtualImage_Size;
    AutoOpen = s->AutoOpen;
    DefIndex = s->DefIndex;
    Fields.Assign(s->Fields);
    ItemIndex = s->ItemIndex;
    Links.Assign(s->Links);
    FDefSortField = s->FDefSortField;
    FDummyFieldNewRecord = s->FDummyFieldNewRecord;
    FImageFields = s->FImageFields;
    FLookup = s->FLookup;
    FRoleTable = s->FRoleTable;
    FSaveViewSetupToTemplate = s->FSaveViewSetupToTemplate;
    FTblNameUser = s->FTblNameUser;
    FXMLName = s->FXMLName;
    FXSLTemplate = s->FXSLTemplate;
    FXSLTemplatePreviewPane = s->FXSLTemplatePreviewPane;
}

QString TDBTable::DummyFieldNewRecord() const
{
    if (!FDummyFieldNewRecord.isEmpty())
        return FDummyFieldNewRecord;
    return FLookup ? QStringLiteral("Marked") : QString();
}

void TDBTable::SetImageFields(bool v)
{
    FImageFields = v;
    if (v)
        ThumbnailFields = true;
}

void TDBTable::SetLookup(bool v)
{
    FLookup = v;
    if (v)
        SearchFromLookup = true;
}

void TDBTable::SetRoleTable(bool v)
{
    FRoleTable = v;
    if (v)
        SearchFromLookup = false;
}

QString TDBTable::XSLTemplate() const
{
    return (FXSLTemplate.isEmpty() ? Name() : FXSLTemplate) + QStringLiteral(".xsl");
}

QString TDBTable::XSLTemplatePreviewPane() const
{
    if (!FXSLTemplatePreviewPane.isEmpty())
        return FXSLTemplatePreviewPane + QStringLiteral(".xsl");
    const QString base = FXSLTemplate.isEmpty() ? Name() : FXSLTemplate;
    // The application object's choice; its default when there is none.
    if (AppInstance && !AppInstance->UseSameLookupTemplate)
        return base + QStringLiteral("Browse.xsl");
    return base + QStringLiteral(".xsl");
}

int TDBTable::CountRecords(const QString &condition) const
{
    return Database().CountRecords(TblName, condition);
}

int TDBTable::RecordCount()
{
    if (FRecordCount == -1)
        FRecordCount = CountRecords(QString());
    return FRecordCount;
}

int TDBTable::RecordCountMarked()
{
    if (FRecordCountMarked == -1)
        FRecordCountMarked = CountRecords(QStringLiteral("Marked"));
    return FRecordCountMarked;
}

void TDBTable::RecordCountIncrease()
{
    if (FRecordCount == -1)
        FRecordCount = CountRecords(QString());
    else
        ++FRecordCount;
}

void TDBTable::RecordCountDecrease()
{
    if (FRecordCount == -1)
        FRecordCount = CountRecords(QString());
    else
        --FRecordCount;
}

void TDBTable::ResetCopyData()
{
    for (int i = 0; i < Fields.Count(); ++i)
        Fields.Field(i)->CopyData = !Fields.Field(i)->Exclude.test(kExcludeFromCopy);
}

void TDBTable::ResetInUseOld()
{
    for (int i = 0; i < Fields.Count(); ++i)
        Fields.Field(i)->InUseOld = Fields.Field(i)->InUse;
}

void TDBTable::UpdateSaveToXML(bool value, bool allFields)
{
    Database().UpdateSaveToXML(Name(), value, allFields);
    for (int i = 0; i < Fields.Count(); ++i) {
        TDBField *f = Fields.Field(i);
        if (!value)
            f->SaveToXML = false;
        else if (allFields)
            f->SaveToXML = !f->Exclude.test(kExcludeFromXML);
        else
            f->SaveToXML = f->InUse && !f->Exclude.test(kExcludeFromXML);
    }
}

void TDBTable::SaveToStream(QByteArray &stream, qsizetype position) const
{
    TWriter w(stream, position);
    w.WriteSignature();
    w.WriteIdent(Name());
    w.WriteListBegin();
    w.WriteString(FTblNameUser);
    w.WriteBoolean(InUse);
    w.WriteBoolean(ShowSortBy);
    w.WriteBoolean(AutoMark);
    w.WriteListEnd();
    Fields.WriteData(w);
}

qsizetype TDBTable::LoadFromStream(const QByteArray &stream, qsizetype position)
{
    TReader r(stream, position);
    r.ReadSignature();
    r.ReadIdent();
    r.ReadListBegin();
    FTblNameUser = r.ReadString();
    InUse = r.ReadBoolean();
    ShowSortBy = r.ReadBoolean();
    if (!r.EndOfList())
        AutoMark = r.ReadBoolean();
    r.ReadListEnd();
    Fields.ReadData(r, false);
    return r.Position();
}
