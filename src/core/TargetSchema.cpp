// The development schema of the target database. May call: the DAO
// wrappers (schema objects only).
#include "core/TargetSchema.h"

#include "dao/DAO3x.h"
#include "platform/daoengine/jet/JetCreate.h"
#include "platform/daoengine/jet/JetNewFile.h"
#include "platform/ole/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

using namespace dao;

// What a line of the table below stands for. A Memo is two fields: the
// long binary F and the memo F + "_PlainText". LongText is a memo field of
// its own: a text that some writer stores uncut, so no width would do.
enum class K { Text, LongText, Long, Int, Byte, Double, Bool, Date, Binary, Memo };

struct Col {
    const char *Name;
    K Kind;
    int Size = 0;
};

// Text widths: 255 where every writer cuts to at most that.
constexpr int Wide = 255;
// "YYYYMMDD" and partial dates.
constexpr int DateText = 8;

// Non-lookup tables: name, then the fields after the key.
struct TableLine {
    const char *Name;
    std::vector<Col> Cols;
};

const std::vector<TableLine> &PlainTables()
{
    static const std::vector<TableLine> tables = {
        {"Video",
         {{"Title", K::LongText},            {"TitleSort", K::LongText},       {"NumberOfSegments", K::Int},
          {"ReferenceNo", K::LongText},      {"Barcode", K::LongText},         {"FormatID", K::Long},
          {"StatusID", K::Long},             {"RegionID", K::Long},            {"OwnerID", K::Long},
          {"LocationID", K::Long},           {"AcquiredFromID", K::Long},      {"DistributorID", K::Long},
          {"VideoStandardID", K::Long},      {"LaserFormatID", K::Long},       {"VideoSeriesID", K::Long},
          {"CountryID", K::Long},            {"TypeID", K::Long},              {"Price", K::Double},
          {"Value", K::Double},              {"DateAcquired", K::Text, DateText}, {"Registered", K::Text, DateText},
          {"ReleaseYear", K::Text, Wide},    {"Length", K::Long},              {"TapeNo", K::Long},
          {"CatalogNo", K::Text, 25},        {"LastModified", K::Date},        {"SpecialFeaturesDetails", K::Memo},
          {"HiddenFeatures", K::Memo},       {"Notes", K::Memo},               {"FlipRequired", K::Bool},
          {"DualLayer", K::Bool}}},
        {"Contents",
         {{"VideoID", K::Long},              {"Index", K::Int},                {"Title", K::LongText},
          {"TitleSort", K::LongText},        {"OriginalTitle", K::LongText},   {"IMDbID", K::LongText},
          {"CountryID", K::Long},            {"SeriesID", K::Long},            {"PersonalRatingID", K::Long},
          {"ColorID", K::Long},              {"AspectRatioID", K::Long},       {"TypeID", K::Long},
          {"PrimaryGenreID", K::Long},       {"ProductionYear", K::LongText},  {"Length", K::Long},
          {"CounterStart", K::Long},         {"LastViewed", K::Text, DateText}, {"ViewCount", K::Int},
          {"Synopsis", K::Memo},             {"Notes", K::Memo},               {"Reviews", K::Memo},
          {"Tagline", K::Text, Wide},        {"IMDbRating", K::Double},        {"Letterbox", K::Bool},
          {"PanAndScan", K::Bool},           {"FullFrame", K::Bool},           {"Widescreen", K::Bool},
          {"Season", K::Long},               {"EpisodeNo", K::Long},           {"OrigAirDate", K::LongText},
          {"LastModified", K::Date}}},
        {"Media", {{"VideoID", K::Long}, {"Title", K::LongText}, {"Length", K::Long}}},
        {"VideoCustom",
         {{"VideoID", K::Long},       {"Custom01", K::LongText}, {"Custom02", K::LongText},
          {"Custom03", K::LongText}, {"Custom04", K::LongText}, {"Custom05ID", K::Long},
          {"Custom06ID", K::Long},    {"Custom07ID", K::Long},    {"Custom08ID", K::Long},
          {"Custom10", K::Long}}},
        {"ContentsCustom",
         {{"ContentsID", K::Long},     {"Custom01", K::LongText}, {"Custom02", K::LongText},
          {"Custom03", K::LongText}, {"Custom18", K::LongText}, {"Custom19", K::LongText},
          {"Custom04ID", K::Long},     {"Custom05ID", K::Long},     {"Custom06ID", K::Long}}},
        {"ViewHistory", {{"ContentsID", K::Long}, {"Date", K::Text, DateText}, {"Notes", K::Text, Wide}}},
        // Link tables: the owner key, then the fields.
        {"GenreLink", {{"ContentsID", K::Long}, {"GenreID", K::Long}}},
        {"StudioLink", {{"ContentsID", K::Long}, {"StudioID", K::Long}}},
        {"AudioLink", {{"ContentsID", K::Long}, {"AudioID", K::Long}, {"LanguageID", K::Long}}},
        {"SubtitleLanguageLink", {{"ContentsID", K::Long}, {"LanguageID", K::Long}}},
        {"DialogLanguageLink", {{"ContentsID", K::Long}, {"LanguageID", K::Long}}},
        {"CertificationLink", {{"ContentsID", K::Long}, {"CertificationID", K::Long}}},
        {"CreditsLink",
         {{"ContentsID", K::Long}, {"PersonID", K::Long}, {"RoleType", K::Byte}, {"RoleID", K::Long},
          {"Character", K::LongText}}},
        {"WebLinks", {{"ContentsID", K::Long}, {"URL", K::LongText}, {"Title", K::Text, 100}}},
        {"AwardLink",
         {{"ContentsID", K::Long}, {"AwardID", K::Long}, {"Year", K::Text, Wide}, {"Details", K::LongText}}},
        {"NominationLink",
         {{"ContentsID", K::Long}, {"AwardID", K::Long}, {"Year", K::Text, Wide}, {"Details", K::LongText}}},
        {"SpecialFeatureLink", {{"VideoID", K::Long}, {"SpecialFeatureID", K::Long}}},
        {"PersonWebLinks", {{"PersonID", K::Long}, {"URL", K::LongText}}},
        // Pictures.
        {"VideoImage",
         {{"VideoID", K::Long},    {"Index", K::Int},          {"Image", K::Binary},
          {"ImageThumbnail", K::Binary}, {"ImageType", K::Byte}, {"ImageExternal", K::Bool},
          {"ImageFilename", K::LongText}}},
        {"ContentsImage",
         {{"ContentsID", K::Long}, {"Index", K::Int}, {"Image", K::Binary}, {"ImageThumbnail", K::Binary},
          {"ImageType", K::Byte}}},
        {"PersonImage",
         {{"PersonID", K::Long}, {"Index", K::Int}, {"Image", K::Binary}, {"ImageThumbnail", K::Binary},
          {"ImageType", K::Byte}}},
    };
    return tables;
}

// Lookup tables: key T + "ID", text field T (50) indexed as T, SortBy (52).
// Borrower is not written by any importer; the surname-first sort rule of
// the lookup routine names it.
const char *const LookupTables[] = {
    "Format",        "Country",        "Status",           "Series",           "PersonalRating",
    "AcquiredFrom",  "Owner",          "Certification",    "Region",           "Genre",
    "AspectRatio",   "Language",       "Location",         "Color",            "Studio",
    "Distributor",   "Audio",          "SpecialFeature",   "VideoStandard",    "CrewRole",
    "Award",         "ContentsType",   "VideoType",        "VideoSeries",      "LaserFormat",
    "VideoCustom05", "VideoCustom06",  "VideoCustom07",    "VideoCustom08",    "ContentsCustom04",
    "ContentsCustom05", "ContentsCustom06", "Borrower",
};

// Person: a lookup on "Name" with facts about the person. Name and SortBy
// are wider than a lookup's: one writer keeps 100 characters of a name and
// forms the sort key from it.
const std::vector<Col> PersonCols = {
    {"Name", K::Text, 100},       {"SortBy", K::Text, 102},      {"IMDBID", K::LongText},
    {"BirthName", K::Text, 50},   {"CountryID", K::Long},        {"Notes", K::Memo},
    {"Biography", K::Memo},       {"BirthLocation", K::Text, 150}, {"Born", K::Text, DateText},
    {"Dead", K::Text, DateText},  {"AltName", K::LongText},
};

void AddCols(TSchemaTable &table, const std::vector<Col> &cols)
{
    for (const Col &c : cols) {
        const QString name = QString::fromLatin1(c.Name);
        switch (c.Kind) {
        case K::Text: table.Fields.push_back({name, dbText, c.Size}); break;
        case K::LongText: table.Fields.push_back({name, dbMemo, 0}); break;
        case K::Long: table.Fields.push_back({name, dbLong, 0}); break;
        case K::Int: table.Fields.push_back({name, dbInteger, 0}); break;
        case K::Byte: table.Fields.push_back({name, dbByte, 0}); break;
        case K::Double: table.Fields.push_back({name, dbDouble, 0}); break;
        case K::Bool: table.Fields.push_back({name, dbBoolean, 0}); break;
        case K::Date: table.Fields.push_back({name, dbDate, 0}); break;
        case K::Binary: table.Fields.push_back({name, dbLongBinary, 0}); break;
        case K::Memo:
            table.Fields.push_back({name, dbLongBinary, 0});
            table.Fields.push_back({name + QStringLiteral("_PlainText"), dbMemo, 0});
            break;
        }
    }
}

TSchemaTable NewTable(const QString &name)
{
    TSchemaTable table;
    table.Name = name;
    table.Key = name + QStringLiteral("ID");
    table.Fields.push_back({table.Key, dbLong, 0});
    return table;
}

std::vector<TSchemaTable> BuildSchema()
{
    std::vector<TSchemaTable> schema;
    for (const TableLine &line : PlainTables()) {
        TSchemaTable table = NewTable(QString::fromLatin1(line.Name));
        AddCols(table, line.Cols);
        schema.push_back(std::move(table));
    }
    TSchemaTable person = NewTable(QStringLiteral("Person"));
    person.LookupField = QStringLiteral("Name");
    AddCols(person, PersonCols);
    schema.push_back(std::move(person));
    for (const char *name : LookupTables) {
        TSchemaTable table = NewTable(QString::fromLatin1(name));
        table.LookupField = table.Name;
        table.Fields.push_back({table.Name, dbText, 50});
        if (table.Name == QLatin1String("CrewRole"))
            table.Fields.push_back({QStringLiteral("FIELD_GUID"), dbText, 38});
        else
            table.Fields.push_back({QStringLiteral("SortBy"), dbText, 52});
        schema.push_back(std::move(table));
    }
    return schema;
}

void AppendIndex(DAOTableDef &tdef, const QString &name, const QString &field, bool primary)
{
    std::unique_ptr<DAOIndex> index = tdef.CreateIndex(name);
    if (primary) {
        index->SetPrimary(true);
        index->SetUnique(true);
    }
    std::unique_ptr<DAOField> indexField = index->CreateField(field);
    index->Fields()->Append(*indexField);
    tdef.Indexes()->Append(*index);
}

} // namespace

const std::vector<TSchemaTable> &TargetSchema()
{
    static const std::vector<TSchemaTable> schema = BuildSchema();
    return schema;
}

const TSchemaTable *FindSchemaTable(const QString &name)
{
    for (const TSchemaTable &table : TargetSchema())
        if (table.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

void CreateTargetTables(DAODatabase &db)
{
    for (const TSchemaTable &table : TargetSchema()) {
        std::unique_ptr<DAOTableDef> tdef = db.CreateTableDef(table.Name);
        for (const TSchemaField &f : table.Fields) {
            std::unique_ptr<DAOField> field =
                f.Type == dbText ? tdef->CreateField(f.Name, Variant(f.Type), Variant(f.Size))
                                 : tdef->CreateField(f.Name, Variant(f.Type));
            if (f.Name == table.Key)
                field->SetAttributes(dbFixedField | dbAutoIncrField);
            if (f.Type == dbText || f.Type == dbMemo)
                field->SetAllowZeroLength(true);
            field->SetRequired(false);
            tdef->Fields()->Append(*field);
        }
        AppendIndex(*tdef, QStringLiteral("PrimaryKey"), table.Key, true);
        if (!table.LookupField.isEmpty())
            AppendIndex(*tdef, table.LookupField, table.LookupField, false);
        db.TableDefs()->Append(*tdef);
    }
}

std::unique_ptr<DAODatabase> CreateTargetDatabase(DAODBEngine &engine, const QString &path)
{
    if (QFileInfo::exists(path))
        throw Exception(QStringLiteral("The file \"%1\" already exists.").arg(QDir::toNativeSeparators(path)));
    std::unique_ptr<DAODatabase> db = engine.CreateDatabase(path, QString::fromLatin1(dbLangGeneral));
    try {
        CreateTargetTables(*db);
    } catch (...) {
        // No half-made database is left behind.
        try {
            db->Close();
        } catch (...) {
        }
        db.reset();
        QFile::remove(path);
        throw;
    }
    return db;
}

void CreateTargetDatabaseFile(DAODBEngine &engine, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path))
        throw Exception(QStringLiteral("The file \"%1\" already exists.").arg(shown));
    // A fresh temporary name beside the target (the same file system, so the
    // rename cannot fall back to a copy).
    QString temporary;
    {
        QTemporaryFile reserve(path + QStringLiteral(".part-XXXXXX"));
        if (!reserve.open())
            throw Exception(QStringLiteral("Cannot create a file beside \"%1\". %2").arg(shown, reserve.errorString()));
        temporary = reserve.fileName();
    }  // removed again: the engine creates the file itself
    try {
        std::unique_ptr<DAODatabase> db = CreateTargetDatabase(engine, temporary);
        db->Close();
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    if (!QFile::rename(temporary, path)) {
        const bool exists = QFileInfo::exists(path);
        QFile::remove(temporary);
        throw Exception(exists ? QStringLiteral("The file \"%1\" already exists.").arg(shown)
                               : QStringLiteral("Cannot create \"%1\".").arg(shown));
    }
}

void CreateTargetJetFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path))
        throw Exception(QStringLiteral("The file \"%1\" already exists.").arg(shown));
    QList<JetNewTable> tables;
    for (const TSchemaTable &table : TargetSchema()) {
        JetNewTable t;
        t.name = table.Name;
        for (const TSchemaField &f : table.Fields) {
            JetNewColumn c;
            c.name = f.Name;
            switch (f.Type) {
            case dbText: c.type = JetNewType::Text; c.size = f.Size; break;
            case dbLong: c.type = JetNewType::Long; break;
            case dbInteger: c.type = JetNewType::Integer; break;
            case dbByte: c.type = JetNewType::Byte; break;
            case dbDouble: c.type = JetNewType::Double; break;
            case dbBoolean: c.type = JetNewType::Boolean; break;
            case dbDate: c.type = JetNewType::DateTime; break;
            case dbLongBinary: c.type = JetNewType::LongBinary; break;
            case dbMemo: c.type = JetNewType::Memo; break;
            default:
                throw Exception(QStringLiteral("Field \"%1.%2\" has a type a Jet file is not made with here.")
                                    .arg(table.Name, f.Name));
            }
            c.autoNumber = f.Name == table.Key;
            t.columns.append(c);
        }
        t.indexes.append(JetNewIndex{QStringLiteral("PrimaryKey"), {table.Key}, JetNewIndexKind::Primary, false});
        if (!table.LookupField.isEmpty())
            t.indexes.append(JetNewIndex{table.LookupField, {table.LookupField}, JetNewIndexKind::Plain, false});
        tables.append(t);
    }
    QString why;
    const QByteArray bytes = JetCreateDatabase(tables, &why);
    if (bytes.isEmpty())
        throw Exception(QStringLiteral("The Jet database \"%1\" cannot be made: %2").arg(shown, why));
    // Whole or not at all, never over a file that appeared meanwhile.
    if (!JetWriteNewFile(path, bytes, &why))
        throw Exception(why);
}
