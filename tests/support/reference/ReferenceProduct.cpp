#include "support/reference/ReferenceProduct.h"
#include "support/reference/ReferenceXMLBuilder.h"

#include "core/TargetSchema.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "dao/DAOEngineRegistry.h"
#include "platform/vcl/PictureCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>

namespace reference {

namespace {

TDBTable *NewTable(TDBTables &tables, const QString &name, const QString &user, const QString &mainField)
{
    TDBTable *t = tables.Add(name);
    t->TblName = name;
    t->TblNameDef = user;
    t->DefIndex = QStringLiteral("PrimaryKey");
    t->FieldID = name + QStringLiteral("ID");
    t->FieldMain = mainField;
    return t;
}

TDBField *NewField(TDBTable *t, const QString &name, int type, const QString &user = QString(),
                   const QString &fldName = QString())
{
    TDBField *f = t->Fields.Add(name);
    f->FldType = type;
    f->FldNameDef = user.isEmpty() ? name : user;
    f->FldName = fldName.isEmpty() ? name : fldName;
    return f;
}

template <typename T>
T *NewFieldOf(TDBTable *t, const QString &name, int type, const QString &user, const QString &fldName)
{
    T *f = t->Fields.Add<T>(name);
    f->FldType = type;
    f->FldNameDef = user;
    f->FldName = fldName;
    return f;
}

TDBFieldLink *NewLink(TDBField *f, const QString &from, const QString &to, const QString &idFrom,
                      const QString &idTo, const QString &criteria = QString())
{
    TDBFieldLink *l = f->Links.Add(to);
    l->TableFrom = from;
    l->TableTo = to;
    l->IDFieldFrom = idFrom;
    l->IDFieldTo = idTo;
    l->Criteria = criteria;
    return l;
}

// A lookup table: ID, the text field named like the table, SortBy.
TDBTable *NewLookup(TDBTables &tables, const QString &name, const QString &user)
{
    TDBTable *t = NewTable(tables, name, user, name);
    t->FieldSort = QStringLiteral("SortBy");
    t->SetLookup(true);
    NewField(t, name + QStringLiteral("ID"), 4);
    NewField(t, name, 10);
    NewField(t, QStringLiteral("SortBy"), 10);
    return t;
}

QString Text(const Variant &v) { return v.IsEmptyOrNull() ? QString() : v.ToString(); }

}  // namespace

// ---------------------------------------------------------------- SQL

std::unique_ptr<TOrbSql> TRefSql::NewInstance() const { return std::make_unique<TRefSql>(Db); }

void TRefSql::Reset(const QString &AMainTable)
{
    TOrbSql::Reset(AMainTable);
    AddTable(Db.Tables.GetItem(AMainTable)->TblName);
}

void TRefSql::JoinLink(const TDBFieldLink &Link)
{
    const QString start = Link.TableFrom + QStringLiteral(" LEFT JOIN ") + Link.TableTo + QStringLiteral(" ON ");
    AddTable(Link.TableTo);
    if (!HasJoin(start))
        AddJoin(start + Link.TableFrom + QLatin1Char('.') + Link.IDFieldFrom + QStringLiteral(" = ") + Link.TableTo +
                QLatin1Char('.') + Link.IDFieldTo);
}

QString TRefSql::FieldExpression(const TDBField &Field, bool UseSortBy)
{
    const TDBTable *owner = Field.Table();
    if (!Field.Subtable.isEmpty())
        return Db.Tables.GetItem(Field.Subtable)->TblName + QLatin1Char('.') + Field.FldName;
    auto link = [&](int i) { return static_cast<const TDBFieldLink *>(Field.Links.Item(i)); };
    if (Field.IsLookup() && Field.Links.Count() > 0) {
        // Through every link to the lookup table, whose text (or sort
        // form) is the value.
        for (int i = 0; i < Field.Links.Count(); ++i)
            JoinLink(*link(i));
        const TDBTable *lookup = Db.Tables.GetItem(link(Field.Links.Count() - 1)->TableTo);
        if (lookup->IsNameTable && UseSortBy)
            return lookup->TblName + QStringLiteral(".SortBy, ") + lookup->TblName + QStringLiteral(".Name");
        return lookup->TblName + QLatin1Char('.') + (UseSortBy ? QStringLiteral("SortBy") : lookup->FieldMainName());
    }
    if (Field.FldType == 1 && UseSortBy)
        return QStringLiteral("IIF(") + owner->TblName + QLatin1Char('.') + Field.FldName + QStringLiteral(", 1, 0)");
    return owner->TblName + QLatin1Char('.') + (UseSortBy ? Field.SortField() : Field.FldName);
}

void TRefSql::SelectExpression(const QString &TableName, const QString &FieldName, QString &Expr, bool UseSortBy)
{
    Expr = FieldExpression(*SchemaField(TableName, FieldName), UseSortBy);
}

void TRefSql::OrderByExpression(const QString &TableName, const QString &FieldName, TSortFieldOrder, bool UseSortBy,
                                int, QString &Expr)
{
    Expr = FieldExpression(*SchemaField(TableName, FieldName), UseSortBy);
}

void TRefSql::AddLinkJoin(const QString &TableName, const QString &FieldName, bool)
{
    const TDBField *field = SchemaField(TableName, FieldName);
    JoinLink(*static_cast<const TDBFieldLink *>(field->Links.Item(0)));
}

bool TRefSql::IsUnquotedField(const TDBField &Field) const
{
    return dynamic_cast<const TRefFieldDateTime *>(&Field) != nullptr;
}

void TRefSql::FormatSearchItem(TSearchItem &Item, QString &Value1Text, QString &Value2Text, bool &Handled,
                               QString &FieldExpr)
{
    const TDBField *field = SchemaField(Item.Table, Item.Field);
    const bool textLike = field->FldType == 10 || field->FldType == 12 || field->FldType == 8;
    // "Is empty" compares with the empty text, or with "no value" (-1) for
    // lookups and 0 for numbers.
    if (Item.SearchOperator == opEmpty || Item.SearchOperator == opNotEmpty) {
        Item.SearchOperator = Item.SearchOperator == opEmpty ? opEqualTo : opNotEqualTo;
        Item.Value1 = textLike ? Variant(QString())
                               : Variant(field->LinkType == fltOne2Many ? QStringLiteral("-1") : QStringLiteral("0"));
    }
    Handled = false;
    Value1Text = Text(Item.Value1);
    Value2Text = Text(Item.Value2);
    const QString owner = field->Table()->TblName;

    if (field->FldType == 1) {
        // The whole condition; a value that is no Boolean is refused.
        const bool wanted = Item.Value1.ToBool() != (Item.SearchOperator == opNotEqualTo);
        const QString f = owner + QLatin1Char('.') + field->FldName;
        FieldExpr = wanted ? f + QStringLiteral("=True") : QLatin1Char('(') + f + QStringLiteral("=False OR ") + f +
                                                               QStringLiteral(" IS NULL)");
        return;
    }
    if (field->FldType == 11) {
        // Records with (True) or without (False) a linked picture.
        const auto *link = static_cast<const TDBFieldLink *>(field->Links.Item(0));
        const bool with = Item.Value1.ToBool() != (Item.SearchOperator == opNotEqualTo);
        FieldExpr = link->TableTo + QLatin1Char('.') + link->TableTo + QStringLiteral("ID IS ") +
                    (with ? QStringLiteral("NOT NULL") : QStringLiteral("NULL"));
        return;
    }
    if (IsUnquotedField(*field)) {
        auto literal = [](const Variant &v) {
            if (v.Type() == VT_DATE)
                return QLatin1Char('#') + v.ToDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                       QLatin1Char('#');
            const QString t = Trim(Text(v));
            return t.startsWith(QLatin1Char('#')) ? t : QLatin1Char('#') + t + QLatin1Char('#');
        };
        Value1Text = literal(Item.Value1);
        Value2Text = literal(Item.Value2);
    }
    if (field->IsLookup() && !textLike) {
        auto link = [&](int i) { return static_cast<const TDBFieldLink *>(field->Links.Item(i)); };
        if (Item.Value1.IsNull())
            Value1Text = QStringLiteral("-1");  // no value
        QString number;
        if (!Value1Text.isEmpty() && !SqlNumberLiteral(Value1Text, number)) {
            // A lookup's text is compared on the lookup table.
            for (int i = 0; i < field->Links.Count(); ++i)
                JoinLink(*link(i));
            const TDBTable *lookup = Db.Tables.GetItem(link(field->Links.Count() - 1)->TableTo);
            FieldExpr = lookup->TblName + QLatin1Char('.') + lookup->FieldMainName();
            Value1Text = QLatin1Char('"') + DoubleQuotes(Value1Text) + QLatin1Char('"');
            Value2Text = QLatin1Char('"') + DoubleQuotes(Value2Text) + QLatin1Char('"');
            Handled = true;
            return;
        }
    }
    if (field->LinkType == fltOne2Many || field->LinkType == fltWebLinks) {
        // The link table's column: one row per linked value.
        const auto *link = static_cast<const TDBFieldLink *>(field->Links.Item(0));
        JoinLink(*link);
        FieldExpr = link->TableTo + QLatin1Char('.') + field->FldName;
        return;
    }
    if (!field->Subtable.isEmpty()) {
        FieldExpr = Db.Tables.GetItem(field->Subtable)->TblName + QLatin1Char('.') + field->FldName;
        return;
    }
    FieldExpr = owner + QLatin1Char('.') + field->FldName;
}

QString TRefSql::Statement()
{
    QString sql = QStringLiteral("SELECT ") + GetSelectList() + QStringLiteral(" FROM ") + GetTables() + GetJoins();
    const QString where = GetWhere();
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    const QString order = GetOrderBy();
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

// ---------------------------------------------------------------- database

namespace {

// The product's tables beyond the target schema.
const char *const kExtraDdl[] = {
    "ALTER TABLE PersonalRating ADD COLUMN Picture LONGBINARY",
    "CREATE TABLE Loan (LoanID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, VideoID LONG, BorrowerID LONG, "
    "DateLoaned TEXT(8))",
    "CREATE TABLE VideoFileLink (VideoFileLinkID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, VideoID LONG, "
    "Folder TEXT(255), Filename TEXT(255))",
    "ALTER TABLE ContentsImage ADD COLUMN ImageCompressed BIT",
    "ALTER TABLE ContentsImage ADD COLUMN ImageExternal BIT",
    "ALTER TABLE ContentsImage ADD COLUMN ImageFilename MEMO",
    "CREATE UNIQUE INDEX ContentsIndex ON ContentsImage (ContentsID, [Index])",
    "ALTER TABLE Genre ADD COLUMN MainGenre TEXT(50)",
    "ALTER TABLE Genre ADD COLUMN SubGenre TEXT(50)",
    "CREATE INDEX ContentsID ON GenreLink (ContentsID)",
    "CREATE INDEX SortBy ON PersonalRating (SortBy)",
};

// The empty database is made once per process and copied for each
// object: making it is most of the time a test spends.
QString TemplateFile(DAODBEngine &engine)
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        const QString file = dir.filePath(QStringLiteral("template.mdb"));
        std::unique_ptr<DAODatabase> db = CreateTargetDatabase(engine, file);
        for (const char *ddl : kExtraDdl)
            db->Execute(QString::fromLatin1(ddl));
        db->Close();
        path = file;
    }
    return path;
}

}  // namespace

TRefDatabase::TRefDatabase(const QString &Folder)
{
    ResetDAOEngineFactory();
    RegisterStandardDAOEngines();
    DBEngine = CreateDefaultDAOEngine();
    DatabaseFile = QDir(Folder).filePath(QStringLiteral("reference.mdb"));
    if (!QFile::copy(TemplateFile(*DBEngine), DatabaseFile))
        throw Exception(QStringLiteral("Cannot create \"%1\".").arg(DatabaseFile));
    QFile::setPermissions(DatabaseFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Database = DBEngine->OpenDatabase(DatabaseFile, Variant(true), Variant(false));
    Level1Table = QStringLiteral("Video");
    Level2Table = QStringLiteral("Contents");
    FillSchema();
    OpenRecordsets();
    Sql = std::make_unique<TRefSql>(*this);
    XMLBuilder = std::make_unique<TRefXMLBuilder>(*this);
    NoDatabase = false;
    SetOrbDatabase(this);
}

TRefDatabase::~TRefDatabase()
{
    CloseRecordsets();
}

void TRefDatabase::CloseRecordsets()
{
    for (int i = 0; i < Tables.Count(); ++i)
        Tables.GetItem(Variant(int32_t(i)))->Recordset = nullptr;
    FRecordsets.clear();
}

void TRefDatabase::Execute(const QString &JetSql) { Database->Execute(JetSql); }

QStringList TRefDatabase::Column(const QString &JetSql)
{
    QStringList values;
    std::unique_ptr<DAORecordset> rs = Database->OpenRecordset(JetSql, Variant(int32_t(dao::dbOpenSnapshot)));
    while (!rs->EOF_()) {
        const Variant v = rs->GetCollect(Variant(int32_t(0)));
        values << (v.IsNull() ? QStringLiteral("<null>") : v.ToString());
        rs->MoveNext();
    }
    return values;
}

TDBField *TRefDatabase::FindField(const QString &TableName, const QString &FieldName)
{
    const TDBTable *table = Tables.GetItem(TableName);
    for (int i = 0; i < table->Fields.Count(); ++i)
        if (auto *master = dynamic_cast<TDBFieldLookupRoleMaster *>(table->Fields.Field(i)))
            if (!master->Prefix.isEmpty() && FieldName.startsWith(master->Prefix))
                return master;
    return nullptr;
}

void TRefDatabase::AddRoleField(TDBFieldLookupRoleMaster &RoleMaster, TDBFieldLookupRole &Field)
{
    Field.Lookup = RoleMaster.Lookup;
    Field.Links.Assign(RoleMaster.Links);
    static_cast<TDBFieldLink *>(Field.Links.Item(0))->Criteria = QStringLiteral("RoleID=%1").arg(Field.RoleID);
}

bool TRefDatabase::LocateRecord(int ID, const QString &TableName)
{
    DAORecordset *rs = Tables.GetItem(TableName)->Recordset;
    rs->Seek1(QStringLiteral("="), Variant(int32_t(ID)));
    return !rs->NoMatch();
}

void TRefDatabase::OpenFile(const QString &Path, bool) { OpenedFiles << Path; }

void TRefDatabase::FillSchema()
{
    TDBTable *video = NewTable(Tables, QStringLiteral("Video"), QStringLiteral("Videos"), QStringLiteral("Title"));
    video->FieldSort = QStringLiteral("TitleSort");
    video->SetImageFields(true);
    NewField(video, QStringLiteral("VideoID"), 4, QStringLiteral("ID"));
    NewField(video, QStringLiteral("Title"), 10)->SetSortField(QStringLiteral("TitleSort"));
    NewField(video, QStringLiteral("TitleSort"), 10, QStringLiteral("Title (sort)"));
    NewFieldOf<TRefFieldNumeric>(video, QStringLiteral("Price"), 7, QStringLiteral("Price"), QStringLiteral("Price"))
        ->Decimals = 2;
    NewField(video, QStringLiteral("NumberOfSegments"), 3, QStringLiteral("Segments"));
    NewField(video, QStringLiteral("DateAcquired"), 8, QStringLiteral("Acquired"));
    TDBField *modified = NewFieldOf<TRefFieldDateTime>(video, QStringLiteral("LastModified"), 8,
                                                      QStringLiteral("Last modified"), QStringLiteral("LastModified"));
    modified->RealDate = true;
    NewField(video, QStringLiteral("DualLayer"), 1, QStringLiteral("Dual layer"));
    TDBField *format = NewField(video, QStringLiteral("Format"), 4, QString(), QStringLiteral("FormatID"));
    format->LinkType = fltSimple;
    NewLink(format, QStringLiteral("Video"), QStringLiteral("Format"), QStringLiteral("FormatID"),
            QStringLiteral("FormatID"));
    TDBField *pictures = NewField(video, QStringLiteral("Pictures"), 11);
    pictures->LinkType = fltImageOne2Many;
    NewLink(pictures, QStringLiteral("Video"), QStringLiteral("VideoImage"), QStringLiteral("VideoID"),
            QStringLiteral("VideoID"), QStringLiteral("VideoImage.ImageType=2"));
    NewField(video, QStringLiteral("Custom01"), 10, QStringLiteral("Shelf"))->Subtable = QStringLiteral("VideoCustom");

    TDBTable *contents =
        NewTable(Tables, QStringLiteral("Contents"), QStringLiteral("Titles"), QStringLiteral("Title"));
    NewField(contents, QStringLiteral("ContentsID"), 4, QStringLiteral("ID"));
    NewField(contents, QStringLiteral("Title"), 10);
    NewFieldOf<TRefFieldLength>(contents, QStringLiteral("Length"), 4, QStringLiteral("Length"), QStringLiteral("Length"));
    NewField(contents, QStringLiteral("ProductionYear"), 10, QStringLiteral("Year"));
    NewField(contents, QStringLiteral("Notes"), 12, QString(), QStringLiteral("Notes_PlainText"));
    auto *genre = NewFieldOf<TDBFieldLookupMultivalue>(contents, QStringLiteral("Genre"), 4, QStringLiteral("Genre"),
                                                       QStringLiteral("GenreID"));
    genre->LinkType = fltOne2Many;
    genre->Lookup = false;
    NewLink(genre, QStringLiteral("Contents"), QStringLiteral("GenreLink"), QStringLiteral("ContentsID"),
            QStringLiteral("ContentsID"));
    NewLink(genre, QStringLiteral("GenreLink"), QStringLiteral("Genre"), QStringLiteral("GenreID"),
            QStringLiteral("GenreID"));
    TDBField *rating = NewFieldOf<TRefFieldLookupPicture>(contents, QStringLiteral("PersonalRating"), 4,
                                                          QStringLiteral("Rating"), QStringLiteral("PersonalRatingID"));
    rating->LinkType = fltSimple;
    NewLink(rating, QStringLiteral("Contents"), QStringLiteral("PersonalRating"), QStringLiteral("PersonalRatingID"),
            QStringLiteral("PersonalRatingID"));
    auto *crew = NewFieldOf<TDBFieldLookupRoleMaster>(contents, QStringLiteral("Crew"), 4, QStringLiteral("Crew"),
                                                      QStringLiteral("PersonID"));
    crew->LinkType = fltOne2Many;
    crew->Lookup = false;
    crew->RoleTable = QStringLiteral("CrewRole");
    crew->Prefix = QStringLiteral("_");
    crew->SetIsName(true);
    NewLink(crew, QStringLiteral("Contents"), QStringLiteral("CreditsLink"), QStringLiteral("ContentsID"),
            QStringLiteral("ContentsID"), QStringLiteral("RoleType=1"));
    NewLink(crew, QStringLiteral("CreditsLink"), QStringLiteral("Person"), QStringLiteral("PersonID"),
            QStringLiteral("PersonID"));
    TDBField *web = NewField(contents, QStringLiteral("WebLinks"), 10, QStringLiteral("Web links"),
                             QStringLiteral("URL"));
    web->LinkType = fltWebLinks;
    web->Lookup = false;
    NewLink(web, QStringLiteral("Contents"), QStringLiteral("WebLinks"), QStringLiteral("ContentsID"),
            QStringLiteral("ContentsID"));

    TDBTable *genres = NewLookup(Tables, QStringLiteral("Genre"), QStringLiteral("Genres"));
    NewField(genres, QStringLiteral("MainGenre"), 10, QStringLiteral("Main genre"));
    NewField(genres, QStringLiteral("SubGenre"), 10, QStringLiteral("Sub-genre"));
    // A title's genres, one row each, found by the title.
    TDBTable *genreLink = NewTable(Tables, QStringLiteral("GenreLink"), QStringLiteral("Genre links"), QString());
    genreLink->IndexID = QStringLiteral("ContentsID");
    NewField(genreLink, QStringLiteral("GenreLinkID"), 4);
    NewField(genreLink, QStringLiteral("ContentsID"), 4);
    NewField(genreLink, QStringLiteral("GenreID"), 4);
    NewLookup(Tables, QStringLiteral("Format"), QStringLiteral("Formats"));
    TDBTable *ratings = NewLookup(Tables, QStringLiteral("PersonalRating"), QStringLiteral("Ratings"));
    NewField(ratings, QStringLiteral("Picture"), 11);
    NewLookup(Tables, QStringLiteral("Borrower"), QStringLiteral("Borrowers"));
    TDBTable *person = NewTable(Tables, QStringLiteral("Person"), QStringLiteral("People"), QStringLiteral("Name"));
    person->IsNameTable = true;
    person->SetLookup(true);
    NewField(person, QStringLiteral("PersonID"), 4);
    NewField(person, QStringLiteral("Name"), 10)->SetIsName(true);
    NewField(person, QStringLiteral("SortBy"), 10);
    TDBTable *roles = NewTable(Tables, QStringLiteral("CrewRole"), QStringLiteral("Roles"), QStringLiteral("CrewRole"));
    roles->SetRoleTable(true);
    NewField(roles, QStringLiteral("CrewRoleID"), 4);
    NewField(roles, QStringLiteral("CrewRole"), 10);
    NewField(roles, QStringLiteral("FIELD_GUID"), 10);

    TDBTable *images = NewTable(Tables, QStringLiteral("VideoImage"), QStringLiteral("Pictures"), QString());
    NewField(images, QStringLiteral("VideoImageID"), 4);
    NewField(images, QStringLiteral("VideoID"), 4);
    NewField(images, QStringLiteral("Image"), 11);
    // A title's pictures, found by title and number.
    TDBTable *titleImages =
        NewTable(Tables, QStringLiteral("ContentsImage"), QStringLiteral("Title pictures"), QString());
    titleImages->DefIndex = QStringLiteral("ContentsIndex");
    NewField(titleImages, QStringLiteral("ContentsImageID"), 4);
    NewField(titleImages, QStringLiteral("ContentsID"), 4);
    NewField(titleImages, QStringLiteral("Index"), 3);
    NewField(titleImages, QStringLiteral("Image"), 11);
    NewField(titleImages, QStringLiteral("ImageThumbnail"), 11);
    TDBTable *custom = NewTable(Tables, QStringLiteral("VideoCustom"), QStringLiteral("Custom"), QString());
    custom->FieldID = QStringLiteral("VideoID");
    NewField(custom, QStringLiteral("VideoID"), 4);
    NewField(custom, QStringLiteral("Custom01"), 10);
    TDBTable *loan = NewTable(Tables, QStringLiteral("Loan"), QStringLiteral("Loans"), QStringLiteral("DateLoaned"));
    NewField(loan, QStringLiteral("LoanID"), 4);
    NewField(loan, QStringLiteral("DateLoaned"), 8, QStringLiteral("Loaned"));
    TDBTable *files = NewTable(Tables, QStringLiteral("VideoFileLink"), QStringLiteral("Files"), QStringLiteral("Filename"));
    NewField(files, QStringLiteral("Folder"), 10);
    NewField(files, QStringLiteral("Filename"), 10);
}

void TRefDatabase::OpenRecordsets()
{
    for (int i = 0; i < Tables.Count(); ++i) {
        TDBTable *t = Tables.GetItem(Variant(int32_t(i)));
        if (!t->AutoOpen)
            continue;
        std::unique_ptr<DAORecordset> rs = Database->OpenRecordset(t->TblName, Variant(int32_t(dao::dbOpenTable)));
        rs->SetIndex(t->IndexIDName());
        t->Recordset = rs.get();
        FRecordsets.push_back(std::move(rs));
    }
}

void TRefDatabase::LoadSampleCollection()
{
    const char *statements[] = {
        "INSERT INTO Genre (Genre, SortBy, MainGenre, SubGenre) VALUES ('Drama', 'Drama', 'Drama', 'Drama')",
        "INSERT INTO Genre (Genre, SortBy, MainGenre, SubGenre) VALUES ('Comedy', 'Comedy', 'Comedy', 'Comedy')",
        "INSERT INTO Genre (Genre, SortBy, MainGenre, SubGenre) "
        "VALUES ('Sci-Fi', 'Sci-Fi', 'Fantasy & Sci-Fi', 'Sci-Fi')",
        "INSERT INTO Format (Format, SortBy) VALUES ('DVD', 'DVD')",
        "INSERT INTO Format (Format, SortBy) VALUES ('Blu-ray', 'Blu-ray')",
        "INSERT INTO PersonalRating (PersonalRating, SortBy) VALUES ('Good', 'Good')",
        "INSERT INTO PersonalRating (PersonalRating, SortBy) VALUES ('Great', 'Great')",
        "INSERT INTO Person (Name, SortBy) VALUES ('Ann Lee', 'Lee, Ann')",
        "INSERT INTO Person (Name, SortBy) VALUES ('Bob Stone', 'Stone, Bob')",
        "INSERT INTO CrewRole (CrewRole, FIELD_GUID) VALUES ('Director', '{A1}')",
        "INSERT INTO CrewRole (CrewRole, FIELD_GUID) VALUES ('Writer', '{B2}')",
        "INSERT INTO Borrower (Borrower, SortBy) VALUES ('Carl', 'Carl')",
        "INSERT INTO Video (Title, TitleSort, Price, NumberOfSegments, DateAcquired, LastModified, DualLayer, FormatID)"
        " VALUES ('Alien', 'Alien', 9.5, 2, '20010203', #2020-01-02#, True, 1)",
        "INSERT INTO Video (Title, TitleSort, Price, NumberOfSegments, DateAcquired, DualLayer, FormatID)"
        " VALUES ('Brazil', 'Brazil', 12, 0, '19990101', False, 2)",
        "INSERT INTO Video (Title, TitleSort) VALUES ('Casablanca', 'Casablanca')",
        "INSERT INTO Video (Title, TitleSort) VALUES ('A*[B', 'A*[B')",
        "INSERT INTO Contents (VideoID, Title, ProductionYear, Length, PersonalRatingID) "
        "VALUES (1, 'Alien', '1979', 117, 1)",
        "INSERT INTO Contents (VideoID, Title, ProductionYear, Length, PersonalRatingID) "
        "VALUES (2, 'Brazil', '1985', 132, 2)",
        "INSERT INTO Contents (VideoID, Title, ProductionYear, Length) VALUES (3, 'Casablanca', '1942', 102)",
        "INSERT INTO Contents (VideoID, Title) VALUES (3, 'Extras')",
        "INSERT INTO Contents (VideoID, Title) VALUES (4, '50% [x]')",
        "INSERT INTO GenreLink (ContentsID, GenreID) VALUES (1, 3)",
        "INSERT INTO GenreLink (ContentsID, GenreID) VALUES (2, 2)",
        "INSERT INTO GenreLink (ContentsID, GenreID) VALUES (2, 3)",
        "INSERT INTO GenreLink (ContentsID, GenreID) VALUES (3, 1)",
        "INSERT INTO CreditsLink (ContentsID, PersonID, RoleType, RoleID) VALUES (1, 1, 1, 1)",
        "INSERT INTO CreditsLink (ContentsID, PersonID, RoleType, RoleID) VALUES (2, 2, 1, 1)",
        "INSERT INTO CreditsLink (ContentsID, PersonID, RoleType, RoleID) VALUES (2, 1, 1, 2)",
        "INSERT INTO WebLinks (ContentsID, URL) VALUES (1, 'http://a.example')",
        "INSERT INTO WebLinks (ContentsID, URL) VALUES (2, 'http://b.example')",
        "INSERT INTO VideoImage (VideoID, ImageType) VALUES (1, 2)",
        "INSERT INTO VideoImage (VideoID, ImageType) VALUES (2, 1)",
        "INSERT INTO VideoCustom (VideoID, Custom01) VALUES (1, 'A')",
        "INSERT INTO Loan (VideoID, BorrowerID, DateLoaned) VALUES (1, 1, '20210305')",
    };
    Database->BeginTrans();
    for (const char *sql : statements)
        Execute(QString::fromLatin1(sql));

    // The picture of rating 1: a red PNG of 4 x 3.
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    EncodePicture(red, "png", png);
    DAORecordset *rs = Tables.GetItem(QStringLiteral("PersonalRating"))->Recordset;
    rs->Seek1(QStringLiteral("="), Variant(int32_t(1)));
    rs->Edit();
    rs->Fields()->GetItem(QStringLiteral("Picture"))->AppendChunk(Variant(png));
    rs->Update();
    Database->CommitTrans();
}

}  // namespace reference
