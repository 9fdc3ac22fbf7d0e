#include "browse/explorer/OrbDatabase.h"

#include "browse/schema/OrbSearch.h"
#include "browse/pages/ParseSRC.h"
#include "browse/schema/OrbSql.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "dao/DAOChunks.h"
#include "platform/vcl/PictureCodec.h"
#include "platform/win/PathUtils.h"
#include "platform/win/SystemInfo.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>

namespace {

TOrbDatabase *gOrbDatabase = nullptr;

QString Text(const Variant &v) { return v.IsEmptyOrNull() ? QString() : v.ToString(); }

// The column of a table's field key (the key itself when the table has no
// such field).
QString ColumnOf(const TDBTable &table, const QString &fieldKey)
{
    for (int i = 0; i < table.Fields.Count(); ++i)
        if (table.Fields.Field(i)->Name().compare(fieldKey, Qt::CaseInsensitive) == 0)
            return table.Fields.Field(i)->FldName.isEmpty() ? fieldKey : table.Fields.Field(i)->FldName;
    return fieldKey;
}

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

// Decodes a stored picture with the decoders of the formats a lookup
// picture may have, each forced in turn.
bool DecodeStoredPicture(const QByteArray &data, QImage &image)
{
    for (const char *format : {"png", "gif", "jpeg", "bmp"})
        if (DecodePicture(data, format, image))
            return true;
    return false;
}

}  // namespace

TOrbDatabase *OrbDatabase() { return gOrbDatabase; }
void SetOrbDatabase(TOrbDatabase *Db)
{
    gOrbDatabase = Db;
    // The application object reads the open recordsets of the tables (the
    // web links of its menus) through the database object in force.
    if (!Db) {
        TOrbApp::AppDatabaseRecordset = nullptr;
        TOrbApp::ExplorerWildcardCheck = nullptr;
        return;
    }
    // Its default wildcard decision asks the lookup tables of the database
    // object in force.
    TOrbApp::ExplorerWildcardCheck = ExplorerCheckForWildcards;
    TOrbApp::AppDatabaseRecordset = [](const QString &table) -> DAORecordset * {
        TOrbDatabase *current = OrbDatabase();
        if (!current)
            return nullptr;
        TDBTable *t = current->Tables.GetItem(Variant(table));
        return t ? t->Recordset : nullptr;
    };
}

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
    const QString sql = QStringLiteral("SELECT ") + ColumnOf(*table, IDField) + QStringLiteral(" FROM ") +
                        table->TblName + QStringLiteral(" WHERE ") + ColumnOf(*table, MainField) +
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

TOrbDatabase::TOrbDatabase()
    : Lookups(std::make_unique<TOrbLookups>(*this)), SearchHelper(std::make_unique<TOrbSearchHelper>())
{
}

TOrbDatabase::~TOrbDatabase()
{
    FreeExplorerWindows();
    if (gOrbDatabase == this)
        gOrbDatabase = nullptr;
}

DAODatabase &TOrbDatabase::OpenDatabase() const
{
    if (!Database)
        throw Exception(QStringLiteral("No database is open"));
    return *Database;
}

void TOrbDatabase::UpdateSaveToXML(const QString &, bool, bool) {}
void TOrbDatabase::AddRoleField(TDBFieldLookupRoleMaster &, TDBFieldLookupRole &) {}
TDBField *TOrbDatabase::FindField(const QString &, const QString &) { return nullptr; }
void TOrbDatabase::PlayRecord(int, bool) {}
void TOrbDatabase::PlayRange(int, int, bool) {}
void TOrbDatabase::PlayFilter(const QString &, bool) {}
void TOrbDatabase::PlayPlaylist(int, bool) {}
bool TOrbDatabase::LocateRecord(int, const QString &) { return false; }
bool TOrbDatabase::RunCommand(const QString &, QObject *) { return false; }
void TOrbDatabase::EditRecord(TDBTable &, int) {}
void TOrbDatabase::GetFieldValue(TDBField &, bool, int, int, int, int, Variant &) {}
void TOrbDatabase::AmendCriteria(TSearchCriteria &, int) {}
void TOrbDatabase::OpenFile(const QString &, bool) {}
void TOrbDatabase::DefaultSortOrder(TDBTable &, TSortOrder &) {}
bool TOrbDatabase::IsLinkOfKind(const QString &, int) { return false; }
void TOrbDatabase::GetVideoFrame(QImage &, const QString &, int) {}

// ---------------------------------------------------------------- counting

int TOrbDatabase::CountRecords(const QString &TableName, const QString &Where)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + TableName;
    if (!Where.isEmpty())
        sql += QStringLiteral(" WHERE ") + Where;
    std::unique_ptr<DAORecordset> rs = OpenDatabase().OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
    return rs->GetCollect(Variant(int32_t(0))).ToInt();
}

int TOrbDatabase::GetRecordCount(DAORecordset &Recordset)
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

bool TOrbDatabase::GotoFirst(DAORecordset &Recordset) { return MoveIfAny(Recordset, &DAORecordset::MoveFirst); }
bool TOrbDatabase::GotoLast(DAORecordset &Recordset) { return MoveIfAny(Recordset, &DAORecordset::MoveLast); }

// ---------------------------------------------------------------- pictures

void TOrbDatabase::BinaryFieldToStream(QByteArray &Stream, DAORecordset &Recordset, const QString &FieldName)
{
    Stream.clear();
    try {
        ReadBinaryChunks(Recordset, FieldName, Stream);
    } catch (...) {
        // A piece that cannot be read leaves no half picture behind.
        Stream.clear();
    }
}

void TOrbDatabase::ReadBinaryField(QByteArray &Stream, const TDBTable &Table, const Variant &Key1,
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

void TOrbDatabase::TextToGIF(const QString &Text, const QFont *Font, QByteArray &Gif)
{
    const QFont font = Font ? *Font : QFont(GetDefaultFontName(), GetDefaultFontSize());
    const QFontMetrics metrics(font);
    const QSize size(qMax(1, metrics.horizontalAdvance(Text)), qMax(1, metrics.height()));
    const QRgb brush = qRgb(255, 255, 255);
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(brush);
    {
        QPainter painter(&bitmap);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
    }
    QString error;
    if (!EncodeGifWithTransparentColor(bitmap, brush, Gif, &error))
        throw Exception(QStringLiteral("The text \"%1\" could not be drawn as a picture: %2").arg(Text, error));
}

void TOrbDatabase::LoadLookupImage(const TDBField &Field, int ID, QImage &Image, const QFont *Font)
{
    if (Field.Links.Count() == 0)
        throw Exception(QStringLiteral("The field \"%1\" has no lookup table.").arg(Field.Name()));
    const QString lookupName = static_cast<const TDBFieldLink *>(Field.Links.Item(Field.Links.Count() - 1))->TableTo;
    const TDBTable *lookup = Tables.GetItem(lookupName);
    DAORecordset *rs = lookup->Recordset;
    if (!rs)
        throw Exception(QStringLiteral("The table \"%1\" is not open.").arg(lookup->Name()));
    rs->Seek1(QStringLiteral("="), Variant(int32_t(ID)));
    if (rs->NoMatch()) {
        const TOrbConfig *config = AppInstance ? AppInstance->Config() : nullptr;
        if (config && config->ImagePlaceholderPersonalRatingUse()) {
            const QString placeholder = config->ImagePlaceholderPersonalRating();
            QImage picture;
            if (QFileInfo(placeholder).isFile() && DecodePictureFile(placeholder, picture))
                Image = picture;
        }
        return;
    }
    QByteArray stream;
    const QString pictureField = Field.LookupPictureField();
    if (!pictureField.isEmpty())
        BinaryFieldToStream(stream, *rs, pictureField);
    QImage picture;
    if (!stream.isEmpty() && DecodeStoredPicture(stream, picture)) {
        Image = picture;
        return;
    }
    // No picture (or none that can be read): the row's text.
    const QString text = Text(rs->GetCollect(Variant(ColumnOf(*lookup, lookup->FieldMainName()))));
    QByteArray gif;
    TextToGIF(text, Font, gif);
    if (DecodePicture(gif, "gif", picture))
        Image = picture;
}

// ---------------------------------------------------------------- role fields

TDBFieldLookupRole *TOrbDatabase::CreateRoleField(TDBFieldLookupRoleMaster &RoleMaster, int RoleID)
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
    const QString role = Text(rs->GetCollect(Variant(ColumnOf(*roleTable, roleTable->FieldMainName()))));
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

TDBField *TOrbDatabase::GetRoleField(const QString &TableName, const QString &FieldName)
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

bool TOrbDatabase::TableExists(const QString &Name)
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

void TOrbDatabase::DeleteTable(const QString &Name)
{
    if (!TableExists(Name))
        return;
    try {
        OpenDatabase().TableDefs()->Delete(Name);
    } catch (...) {
    }
}

QString TOrbDatabase::TempTableName(const QString &Suffix)
{
    const TSystemNames info = SystemNames();
    QString name = QStringLiteral("TMP_") + MakeValidIdentifier(info.ComputerName) + QLatin1Char('_') +
                   MakeValidIdentifier(info.UserName) + QLatin1Char('_') + Suffix;
    if (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return name.left(64);
}

QString TOrbDatabase::MakeAbsoluteFileName(unsigned char Kind, const QString &Folder, const QString &FileName,
                                           bool Flag)
{
    QString path = FileName;
    if (!Folder.isEmpty()) {
        // A folder written by Windows keeps its backslashes.
        const QChar sep = Folder.contains(QLatin1Char('\\')) || HasDriveLetter(Folder) ? QLatin1Char('\\')
                                                                                       : QLatin1Char('/');
        path = Folder + (IsPathDelimiter(Folder.back()) ? QString() : QString(sep)) + FileName;
    }
    return MakeAbsolutePath(path, Kind, QString(), Flag);
}

void TOrbDatabase::StampLastModified(const QString &TableName, int ID)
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

void TOrbDatabase::PlayVideo(int ID)
{
    DAORecordset *rs = Tables.GetItem(QStringLiteral("VideoFileLink"))->Recordset;
    if (!rs)
        throw Exception(QStringLiteral("The table \"VideoFileLink\" is not open."));
    rs->Seek1(QStringLiteral("="), Variant(int32_t(ID)));
    if (rs->NoMatch())
        return;
    const QString path = MakeAbsoluteFileName(pkVideo, Text(rs->GetCollect(Variant(QStringLiteral("Folder")))),
                                              Text(rs->GetCollect(Variant(QStringLiteral("Filename")))), true);
    OpenFile(path, false);
}

void TOrbDatabase::FillGroupedMenu(const QString &TableName, const QString &IDField,
                                   const std::function<void(QAction *)> &OnClick, int CurrentID, QMenu &Menu,
                                   const QString &GroupField, const QString &CaptionField)
{
    std::unique_ptr<DAORecordset> rs = OpenDatabase().OpenRecordset(
        QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" ORDER BY ") + GroupField +
            QStringLiteral(", ") + CaptionField,
        Variant(int32_t(dao::dbOpenSnapshot)));
    QString group = QStringLiteral("\t");
    QMenu *sub = nullptr;
    auto amp = [](QString s) { return s.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    if (GotoFirst(*rs)) {
        while (!rs->EOF_()) {
            const QString rowGroup = Text(rs->GetCollect(Variant(GroupField)));
            if (rowGroup != group || !sub) {
                group = rowGroup;
                sub = Menu.addMenu(amp(rowGroup));
            }
            const QString caption = Text(rs->GetCollect(Variant(CaptionField)));
            const Variant id = rs->GetCollect(Variant(IDField));
            QAction *action = sub->addAction(caption.isEmpty() ? QStringLiteral(".") : amp(caption));
            action->setData(QVariant(id.IsEmptyOrNull() ? 0 : id.ToInt()));
            if (OnClick)
                QObject::connect(action, &QAction::triggered, action, [OnClick, action] { OnClick(action); });
            if (!id.IsEmptyOrNull() && id.ToInt() == CurrentID) {
                action->setCheckable(true);
                action->setChecked(true);
                action->setProperty("ImageIndex", 0);
                sub->menuAction()->setProperty("ImageIndex", 0);
            }
            rs->MoveNext();
        }
    }
}
