// A small product over the catalogue-browsing library, for tests: a
// database object and an SQL builder over a Marquelle-shaped schema, on a
// fresh target database in a folder the test owns. The database is made
// by the project's own target-schema code (plus the product's few tables)
// once per process and copied for each object.
//
// Schema (key Name = table name in the file; user names in brackets):
//   Video [Videos]        first record level: Title, TitleSort, Price
//                         (Double, two decimals), NumberOfSegments
//                         [Segments] (Integer),
//                         DateAcquired [Acquired] (date as "YYYYMMDD"),
//                         LastModified (a real date, written as #date#),
//                         DualLayer (Boolean), Format (a lookup: searched
//                         by ID, or by its text when the value is no number),
//                         Pictures (link to VideoImage: JPEG pictures),
//                         Custom01 [Shelf] (in the sub-table VideoCustom)
//   Contents [Titles]     second record level: Title, Length (seconds, shown
//                         in hours, minutes and seconds), ProductionYear
//                         [Year] (text), Notes (memo), Genre (through
//                         GenreLink), PersonalRating [Rating] (lookup with
//                         pictures), Crew (people through CreditsLink,
//                         RoleType 1, with role fields "_" + GUID + "_" +
//                         role), WebLinks (URL texts)
//   Genre (+ MainGenre, SubGenre), Format, PersonalRating (+ Picture;
//   index SortBy), Person, CrewRole (with FIELD_GUID), Borrower: lookups;
//   GenreLink (recordset indexed by ContentsID), VideoImage, VideoCustom,
//   Loan, VideoFileLink: tables the browser reaches; ContentsImage: a
//   title's pictures by title and number (index ContentsIndex), stored,
//   compressed or in external files (ImageCompressed, ImageExternal,
//   ImageFilename).
//
// The sample collection (LoadSampleCollection), by ID:
//   Video 1 "Alien"       9.5, 2 segments, 20010203, 2020-01-02, dual layer,
//                         DVD, a JPEG picture, shelf "A", loaned to Carl
//   Video 2 "Brazil"      12, 0 segments, 19990101, Blu-ray, a GIF picture
//   Video 3 "Casablanca"  no price, no segments, no format
//   Video 4 "A*[B"        a title with LIKE's special characters
//   Contents 1 Alien (1979, 117 min, Sci-Fi, rating 1, director Ann Lee,
//              http://a.example), 2 Brazil (1985, Comedy + Sci-Fi,
//              rating 2, director Bob Stone, writer Ann Lee,
//              http://b.example), 3 Casablanca (1942, Drama), 4 Extras
//              (video 3, nothing else), 5 "50% [x]" (video 4)
//   Genre 1 Drama, 2 Comedy, 3 Sci-Fi (main genres Drama, Comedy,
//   "Fantasy & Sci-Fi"; sub-genres as the genres); Format 1 DVD, 2 Blu-ray;
//   PersonalRating 1 "Good" (with a red PNG of 4 x 3), 2 "Great" (without);
//   Person 1 Ann Lee, 2 Bob Stone; CrewRole 1 Director {A1}, 2 Writer {B2}
//
// Its XML builder (ReferenceXMLBuilder.h) writes the record browser's page
// XML of that collection.
#pragma once

#include "browse/explorer/OrbDatabase.h"
#include "browse/schema/OrbSql.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace reference {

// Date fields of real date values: their search values are #date#
// literals, not quoted texts.
class TRefFieldDateTime : public TDBField
{
public:
    explicit TRefFieldDateTime(TCollection *collection = nullptr) : TDBField(collection) {}
    QString ClassName() const override { return QStringLiteral("TRefFieldDateTime"); }
    TDBField *CreateLike(TCollection *collection) const override { return new TRefFieldDateTime(collection); }
};

// Numbers shown with a count of decimal places.
class TRefFieldNumeric : public TDBField
{
public:
    explicit TRefFieldNumeric(TCollection *collection = nullptr) : TDBField(collection) {}
    QString ClassName() const override { return QStringLiteral("TRefFieldNumeric"); }
    TDBField *CreateLike(TCollection *collection) const override { return new TRefFieldNumeric(collection); }
    std::optional<int8_t> NumericDecimals() const override { return Decimals; }

    int8_t Decimals = 0;
};

// Running times in seconds, shown as Format.
class TRefFieldLength : public TDBField
{
public:
    explicit TRefFieldLength(TCollection *collection = nullptr) : TDBField(collection) {}
    QString ClassName() const override { return QStringLiteral("TRefFieldLength"); }
    TDBField *CreateLike(TCollection *collection) const override { return new TRefFieldLength(collection); }
    std::optional<TVekLengthType> LengthType() const override { return Format; }

    TVekLengthType Format = ltyHo1Mi2Se2;
};

// A lookup whose rows carry a picture in the column PictureField.
class TRefFieldLookupPicture : public TDBField
{
public:
    explicit TRefFieldLookupPicture(TCollection *collection = nullptr) : TDBField(collection) {}
    QString ClassName() const override { return QStringLiteral("TRefFieldLookupPicture"); }
    TDBField *CreateLike(TCollection *collection) const override { return new TRefFieldLookupPicture(collection); }
    QString LookupPictureField() const override { return PictureField; }

    QString PictureField = QStringLiteral("Picture");
};

class TRefSql : public TOrbSql
{
public:
    using TOrbSql::TOrbSql;
    std::unique_ptr<TOrbSql> NewInstance() const override;
    void Reset(const QString &AMainTable) override;
    void SelectExpression(const QString &TableName, const QString &FieldName, QString &Expr,
                          bool UseSortBy) override;
    void OrderByExpression(const QString &TableName, const QString &FieldName, TSortFieldOrder SortOrder,
                           bool UseSortBy, int Length, QString &Expr) override;
    void FormatSearchItem(TSearchItem &Item, QString &Value1Text, QString &Value2Text, bool &Handled,
                          QString &FieldExpr) override;
    void AddLinkJoin(const QString &TableName, const QString &FieldName, bool Flag) override;
    bool IsUnquotedField(const TDBField &Field) const override;

    // The statement of the builder's pieces ("SELECT " select list " FROM "
    // tables joins [" WHERE " condition] [" ORDER BY " order]).
    QString Statement();

private:
    // Joins the link's two tables (LEFT JOIN on its ID fields).
    void JoinLink(const TDBFieldLink &Link);
    // The expression of a field and the joins it needs.
    QString FieldExpression(const TDBField &Field, bool UseSortBy);
};

class TRefDatabase : public TOrbDatabase
{
public:
    // Creates Folder/reference.mdb with the schema, opens the table
    // recordsets and becomes the program-wide database object.
    explicit TRefDatabase(const QString &Folder);
    ~TRefDatabase() override;

    void LoadSampleCollection();

    // The role master of a table for names starting with its prefix.
    TDBField *FindField(const QString &TableName, const QString &FieldName) override;
    // A role field searches its master's link table for its own role.
    void AddRoleField(TDBFieldLookupRoleMaster &RoleMaster, TDBFieldLookupRole &Field) override;
    // Seeks the ID on the table's recordset (its index is the ID's).
    bool LocateRecord(int ID, const QString &TableName) override;
    // Records the path instead of opening it.
    void OpenFile(const QString &Path, bool Flag) override;

    QStringList OpenedFiles;

    TRefSql &RefSql() { return static_cast<TRefSql &>(*Sql); }
    // Runs Jet SQL through the engine; the values of column 0 as text
    // ("<null>" for Null), in the statement's row order.
    QStringList Column(const QString &JetSql);
    void Execute(const QString &JetSql);
    // The tables' recordsets, as the product keeps them open; a change of a
    // table's design needs them closed (Jet refuses it on an open table).
    void CloseRecordsets();
    void OpenRecordsets();

private:
    void FillSchema();

    std::vector<std::unique_ptr<DAORecordset>> FRecordsets;
};

}  // namespace reference
