#include "browse/schema/OrbDB.h"
#include "browse/explorer/OrbDatabase.h"
#include "core/OrbApp.h"

#include "core/OrbApp.h"

#include "platform/ole/FormatSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The database object as the schema sees it.
class FakeDatabase : public TOrbDatabase
{
public:
    FakeDatabase()
    {
        Level2Table = QStringLiteral("Episodes");
        App.UseSameLookupTemplate = false;
        SetOrbDatabase(this);
    }

    TDBField *GetRoleField(const QString &tableName, const QString &name) override
    {
        RoleQueries.push_back(tableName + QLatin1Char('/') + name);
        return name.compare(QLatin1String("Director"), Qt::CaseInsensitive) == 0 ? RoleField : nullptr;
    }
    int CountRecords(const QString &tblName, const QString &condition) override
    {
        Counts.push_back(tblName + QLatin1Char('|') + condition);
        return condition.isEmpty() ? 42 : 7;
    }
    void UpdateSaveToXML(const QString &tableName, bool value, bool allFields) override
    {
        XmlUpdates.push_back(QStringLiteral("%1 %2 %3").arg(tableName).arg(value).arg(allFields));
    }

    // The application object's template choice.
    TOrbApp App;
    TDBTables &TableList = Tables;
    TDBField *RoleField = nullptr;
    std::vector<QString> RoleQueries;
    std::vector<QString> Counts;
    std::vector<QString> XmlUpdates;
};

class Schema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Video = Db.TableList.Add(QStringLiteral("Video"));
        Video->TblName = QStringLiteral("tblVideo");
        Video->TblNameDef = QStringLiteral("Movies");
        Title = Video->Fields.Add(QStringLiteral("Title"));
        Title->SetAltName(QStringLiteral("Name|OrigTitle"));
        Title->FldName = QStringLiteral("VideoTitle");
        Title->FldNameDef = QStringLiteral("Title");
        Title->FldType = 10;
        Genre = Video->Fields.Add<TDBFieldLookupMultivalue>(QStringLiteral("Genre"));
        Cast = Video->Fields.Add<TDBFieldLookupRoleMaster>(QStringLiteral("Cast"));
        Rating = Video->Fields.Add(QStringLiteral("Rating"));
        Rating->FldType = 7;
        Role = Video->Fields.Add<TDBFieldLookupRole>(QStringLiteral("Actor"));
        Role->RoleMaster = Cast;
        Db.RoleField = Role;
        People = Db.TableList.Add(QStringLiteral("People"));
        People->TblName = QStringLiteral("tblPeople");
    }

    FakeDatabase Db;
    TDBTable *Video = nullptr;
    TDBTable *People = nullptr;
    TDBField *Title = nullptr;
    TDBFieldLookupMultivalue *Genre = nullptr;
    TDBFieldLookupRoleMaster *Cast = nullptr;
    TDBField *Rating = nullptr;
    TDBFieldLookupRole *Role = nullptr;
};

}  // namespace

TEST_F(Schema, FieldLookupOrder)
{
    EXPECT_EQ(Video->Fields.GetItem(Variant(int32_t(1))), Genre);
    EXPECT_EQ(Video->Fields.GetItem(QStringLiteral("title")), Title);
    EXPECT_TRUE(Db.RoleQueries.empty());  // a name found asks no role question
    EXPECT_EQ(Video->Fields.GetItem(QStringLiteral("DIRECTOR")), Role);
    EXPECT_EQ(Db.RoleQueries.back(), QStringLiteral("Video/DIRECTOR"));
    EXPECT_EQ(Video->Fields.GetItem(QStringLiteral("origtitle")), Title);
    EXPECT_THROW(Video->Fields.GetItem(QStringLiteral("Nothing")), EVekListError);
    EXPECT_THROW(Video->Fields.GetItem(Variant(int32_t(9))), EListError);

    // The role answer comes before the alternative names.
    Genre->SetAltName(QStringLiteral("Director"));
    EXPECT_EQ(Video->Fields.GetItem(QStringLiteral("Director")), Role);

    // Computed fields of the table and a missing table.
    Video->FieldID = QStringLiteral("Title");
    Video->ItemIndex = QStringLiteral("Genre");
    EXPECT_EQ(Video->FldID(), Title);
    EXPECT_EQ(Video->FldMain(), Genre);
    EXPECT_THROW(Db.TableList.GetItem(QStringLiteral("Missing")), EVekListError);
    EXPECT_EQ(Db.TableList.GetItem(QStringLiteral("people")), People);
    EXPECT_EQ(Title->Table(), Video);
}

TEST_F(Schema, LinksAndSubtables)
{
    TDBTableLink *tl = Video->Links.Add(QStringLiteral("ToPeople"));
    EXPECT_TRUE(tl->DeleteRecord);
    EXPECT_FALSE(tl->SplitIgnore);
    tl->Table = QStringLiteral("People");
    EXPECT_EQ(Video->Links.GetItem(QStringLiteral("topeople"))->Table, QStringLiteral("People"));
    EXPECT_EQ(Video->Subtables.Add(QStringLiteral("Seasons"))->Name(), QStringLiteral("Seasons"));
    EXPECT_EQ(Video->Subtables.GetItem(Variant(int32_t(0)))->Name(), QStringLiteral("Seasons"));

    TDBFieldLink *fl = Genre->Links.Add(QStringLiteral("g"));
    fl->TableTo = QStringLiteral("tblGenre");
    EXPECT_EQ(Genre->Links.GetItem(QStringLiteral("G")), fl);

    // Table name of a field: subtable, level 2, last link of a non-lookup, own table.
    Genre->Lookup = false;
    Genre->Links.Add(QStringLiteral("h"))->TableTo = QStringLiteral("tblGenre2");
    EXPECT_EQ(Genre->TblName(), QStringLiteral("tblGenre2"));
    Genre->Lookup = true;
    EXPECT_EQ(Genre->TblName(), QStringLiteral("tblVideo"));
    Genre->Level2VirtualFld = true;
    EXPECT_EQ(Genre->TblName(), QStringLiteral("Episodes"));
    Genre->Subtable = QStringLiteral("People");
    EXPECT_EQ(Genre->TblName(), QStringLiteral("tblPeople"));
    Genre->Subtable = QStringLiteral("Gone");
    EXPECT_THROW(Genre->TblName(), EVekListError);

    // Recordset: picture links use the first link's table.
    auto *rsVideo = reinterpret_cast<DAORecordset *>(0x10);
    auto *rsPeople = reinterpret_cast<DAORecordset *>(0x20);
    Video->Recordset = rsVideo;
    People->Recordset = rsPeople;
    EXPECT_EQ(Title->Recordset(), rsVideo);
    Title->LinkType = fltImageOne2Many;
    EXPECT_EQ(Title->Recordset(), nullptr);  // no link to follow
    Title->Links.Add(QStringLiteral("pic"))->TableTo = QStringLiteral("People");
    EXPECT_EQ(Title->Recordset(), rsPeople);
}

TEST_F(Schema, TableDefaultsAndReadRules)
{
    TDBTable t;
    t.SetName(QStringLiteral("Video"));
    EXPECT_TRUE(t.AutoMark && t.CanAddRecord && !t.CanCloneRecord && t.InUse && t.UseSortField && t.AutoOpen);
    EXPECT_EQ(t.CardList_DefSize, QPoint(100, 100));
    EXPECT_EQ(t.VirtualImage_Size, QPoint(300, 300));
    EXPECT_EQ(t.XMLName(), QStringLiteral("video"));
    EXPECT_EQ(t.XSLTemplate(), QStringLiteral("Video.xsl"));
    EXPECT_EQ(t.DefSortField(), QStringLiteral("SortBy"));
    EXPECT_EQ(t.FieldSortName(), QStringLiteral("SortBy"));
    EXPECT_EQ(t.IndexSortName(), QStringLiteral("SortBy"));
    t.DefIndex = QStringLiteral("ID");
    t.ItemIndex = QStringLiteral("Title");
    EXPECT_EQ(t.FieldIDName(), QStringLiteral("ID"));
    EXPECT_EQ(t.IndexMainName(), QStringLiteral("Title"));
    EXPECT_EQ(t.DummyFieldNewRecord(), QString());
    EXPECT_TRUE(t.SaveViewSetupToTemplate());  // CanEditRecord
    t.CanEditRecord = false;
    EXPECT_FALSE(t.SaveViewSetupToTemplate());

    t.SetLookup(true);
    EXPECT_TRUE(t.SearchFromLookup);
    EXPECT_EQ(t.DummyFieldNewRecord(), QStringLiteral("Marked"));
    EXPECT_TRUE(t.SaveViewSetupToTemplate());
    t.SetRoleTable(true);
    EXPECT_FALSE(t.SearchFromLookup);
    t.SetImageFields(true);
    EXPECT_TRUE(t.ThumbnailFields);
    EXPECT_EQ(t.TblNameUser(), QString());
    t.TblNameDef = QStringLiteral("Movies");
    EXPECT_EQ(t.TblNameUser(), QStringLiteral("Movies"));

    EXPECT_EQ(t.XSLTemplatePreviewPane(), QStringLiteral("VideoBrowse.xsl"));
    Db.App.UseSameLookupTemplate = true;
    EXPECT_EQ(t.XSLTemplatePreviewPane(), QStringLiteral("Video.xsl"));
    t.SetXSLTemplatePreviewPane(QStringLiteral("Pane"));
    EXPECT_EQ(t.XSLTemplatePreviewPane(), QStringLiteral("Pane.xsl"));

    // The names as read: ItemIndex and "SortBy" stand in for names not set.
    const struct {
        const char *fieldMain, *fieldSort, *itemIndex;
        bool sortBy;
    } sortCases[] = {
        {"", "", "Title", true},
        {"", "", "SortBy", false},
        {"SortBy", "", "Title", false},
        {"Title", "Title", "", false},
        {"Title", "TitleSort", "", true},
    };
    for (const auto &c : sortCases) {
        t.FieldMain = QString::fromLatin1(c.fieldMain);
        t.FieldSort = QString::fromLatin1(c.fieldSort);
        t.ItemIndex = QString::fromLatin1(c.itemIndex);
        EXPECT_EQ(t.HasSortByField(), c.sortBy) << c.fieldMain << "/" << c.fieldSort << "/" << c.itemIndex;
    }
}

TEST_F(Schema, FieldDefaultsAndReadRules)
{
    TDBField f;
    f.SetName(QStringLiteral("OrigTitle"));
    f.FldName = QStringLiteral("Orig");
    EXPECT_TRUE(f.InUse && f.Lookup && f.AutoAddLabel && f.SummaryByID && f.SearchDirectID);
    EXPECT_EQ(f.XMLName(), QStringLiteral("origtitle"));
    EXPECT_EQ(f.XMLFldName(), QStringLiteral("origtitle"));
    f.SetXMLName(QStringLiteral("orig"));
    EXPECT_EQ(f.XMLNameHeader(), QStringLiteral("orig"));
    EXPECT_EQ(f.SortField(), QStringLiteral("Orig"));
    f.LinkType = fltOne2Many;
    EXPECT_EQ(f.SortField(), QStringLiteral("SortBy"));
    EXPECT_TRUE(f.IsLookup());
    f.LinkType = fltWebLinks;
    EXPECT_FALSE(f.IsLookup());
    for (int type = 0; type <= 12; ++type) {
        f.FldType = type;
        EXPECT_EQ(f.IsNumeric(), type >= 2 && type <= 7) << type;
    }
    f.SetIsName(true);
    EXPECT_TRUE(f.IsNameCapitalize);
    EXPECT_EQ(Cast->RoleType, -1);
    EXPECT_EQ(Cast->XMLRoleList, QStringLiteral("roles"));
    EXPECT_EQ(Cast->XMLRoleListItem, QStringLiteral("role"));
}

TEST_F(Schema, CountsAndFieldFlags)
{
    EXPECT_EQ(Video->RecordCount(), 42);
    EXPECT_EQ(Video->RecordCount(), 42);
    EXPECT_EQ(Db.Counts.size(), 1u);  // cached
    EXPECT_EQ(Video->RecordCountMarked(), 7);
    EXPECT_EQ(Db.Counts.back(), QStringLiteral("tblVideo|Marked"));
    Video->RecordCountIncrease();
    Video->RecordCountIncrease();
    Video->RecordCountDecrease();
    EXPECT_EQ(Video->RecordCount(), 43);
    EXPECT_EQ(Video->RecordCountMarked(), 7);
    Video->SetRecordCount(-1);
    Video->RecordCountIncrease();  // counts afresh instead of adding
    EXPECT_EQ(Video->RecordCount(), 42);

    Title->Exclude.set(kExcludeFromCopy);
    Genre->Exclude.set(kExcludeFromXML);
    Rating->InUse = false;
    Video->ResetCopyData();
    EXPECT_FALSE(Title->CopyData);
    EXPECT_TRUE(Genre->CopyData);
    Video->ResetInUseOld();
    EXPECT_TRUE(Title->InUseOld);
    EXPECT_FALSE(Rating->InUseOld);

    Video->UpdateSaveToXML(true, false);
    EXPECT_EQ(Db.XmlUpdates.back(), QStringLiteral("Video 1 0"));
    EXPECT_TRUE(Title->SaveToXML);
    EXPECT_FALSE(Genre->SaveToXML);
    EXPECT_FALSE(Rating->SaveToXML);
    Video->UpdateSaveToXML(true, true);
    EXPECT_TRUE(Rating->SaveToXML);
    EXPECT_FALSE(Genre->SaveToXML);
    Video->UpdateSaveToXML(false, true);
    EXPECT_FALSE(Title->SaveToXML);
}

TEST_F(Schema, AssignKeepsClassesAndLeavesNamesEmpty)
{
    Genre->SwapColumns = true;
    Genre->Group = QStringLiteral("Info");
    Cast->DefaultRole = QStringLiteral("Actor");
    Cast->Prefix = QStringLiteral("not copied");
    Title->DefValue = Variant(QStringLiteral("x"));
    Role->Role = QStringLiteral("Director");

    TDBFields copy;
    copy.Assign(Video->Fields);
    ASSERT_EQ(copy.Count(), Video->Fields.Count());
    for (int i = 0; i < copy.Count(); ++i) {
        EXPECT_EQ(copy.Field(i)->ClassName(), Video->Fields.Field(i)->ClassName());
        EXPECT_TRUE(copy.Field(i)->Name().isEmpty());
    }
    EXPECT_EQ(copy.Field(0)->FldNameUser(), QStringLiteral("Title"));  // effective name
    EXPECT_EQ(copy.Field(0)->StoredFldNameUser(), QStringLiteral("Title"));
    EXPECT_EQ(copy.Field(0)->AltName(), QStringLiteral("Name|OrigTitle"));
    EXPECT_EQ(copy.Field(0)->FldName, QString());  // not copied
    EXPECT_EQ(copy.Field(0)->DefValue.ToString(), QStringLiteral("x"));
    EXPECT_TRUE(static_cast<TDBFieldLookupMultivalue *>(copy.Field(1))->SwapColumns);
    EXPECT_EQ(copy.Field(1)->Group, QStringLiteral("Info"));
    auto *master = static_cast<TDBFieldLookupRoleMaster *>(copy.Field(2));
    EXPECT_EQ(master->DefaultRole, QStringLiteral("Actor"));
    EXPECT_TRUE(master->Prefix.isEmpty());
    EXPECT_EQ(static_cast<TDBFieldLookupRole *>(copy.Field(4))->Role, QStringLiteral("Director"));
}

namespace {

// A product's own field class, and one that forgets to make its own kind.
class ProductField : public TDBField
{
public:
    using TDBField::TDBField;
    QString ClassName() const override { return QStringLiteral("ProductField"); }
    TDBField *CreateLike(TCollection *collection) const override { return new ProductField(collection); }
};

class CarelessField : public TDBField
{
public:
    using TDBField::TDBField;
};

}  // namespace

TEST_F(Schema, AssignKeepsAProductsFieldClass)
{
    Video->Fields.Add<ProductField>(QStringLiteral("Own"))->Group = QStringLiteral("Mine");
    TDBFields copy;
    copy.Assign(Video->Fields);
    ASSERT_EQ(copy.Count(), Video->Fields.Count());
    auto *own = dynamic_cast<ProductField *>(copy.Field(copy.Count() - 1));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Group, QStringLiteral("Mine"));
    EXPECT_EQ(own->Collection(), &copy);

    // A class that cannot make its own kind is refused; the list is kept.
    Video->Fields.Add<CarelessField>(QStringLiteral("Careless"));
    const int before = copy.Count();
    EXPECT_THROW(copy.Assign(Video->Fields), EConvertError);
    EXPECT_EQ(copy.Count(), before);
    EXPECT_NE(dynamic_cast<ProductField *>(copy.Field(before - 1)), nullptr);
}

TEST_F(Schema, ViewSetupRoundTrip)
{
    Video->SetTblNameUser(QStringLiteral("Meine Filme"));
    Video->ShowSortBy = true;
    Video->AutoMark = false;
    Title->SetFldNameUser(QStringLiteral("Titel"));
    Title->Group = QStringLiteral("Main");
    Title->DefValue = Variant(int32_t(300));
    Genre->InUse = false;
    Genre->SuppressRepeatedNames = true;
    Cast->DefaultRole = QStringLiteral("Actor");
    Cast->SwapColumns = true;

    QByteArray stream("xx");  // written from the position given
    Video->SaveToStream(stream, 2);
    EXPECT_TRUE(stream.startsWith("xxTPF0"));

    TDBTable other;
    other.SetName(QStringLiteral("Another"));
    auto *t = other.Fields.Add(QStringLiteral("Title"));
    auto *g = other.Fields.Add<TDBFieldLookupMultivalue>(QStringLiteral("Genre"));
    auto *c = other.Fields.Add<TDBFieldLookupRoleMaster>(QStringLiteral("Cast"));
    EXPECT_EQ(other.LoadFromStream(stream, 2), stream.size());
    EXPECT_EQ(other.StoredTblNameUser(), QStringLiteral("Meine Filme"));
    EXPECT_TRUE(other.ShowSortBy);
    EXPECT_FALSE(other.AutoMark);
    EXPECT_EQ(t->StoredFldNameUser(), QStringLiteral("Titel"));
    EXPECT_EQ(t->Group, QStringLiteral("Main"));
    EXPECT_EQ(t->DefValue.ToInt(), 300);
    EXPECT_FALSE(g->InUse);
    EXPECT_TRUE(g->SuppressRepeatedNames);
    EXPECT_EQ(c->DefaultRole, QStringLiteral("Actor"));
    EXPECT_TRUE(c->SwapColumns);
}

TEST_F(Schema, ViewSetupByteLayout)
{
    TDBTable t;
    t.SetName(QStringLiteral("Roles"));
    t.Fields.Add<TDBFieldLookupRole>(QStringLiteral("Actor"));
    QByteArray s;
    t.SaveToStream(s);
    // TPF0, ident "Roles", list: "" as wide string, True, False, True, end,
    // then an empty fields block.
    EXPECT_EQ(s.toHex(), QByteArray("54504630" "0705526f6c6573" "01" "1200000000" "09" "08" "09" "00" "0100"));

    TDBTable one;
    one.SetName(QStringLiteral("T"));
    one.Fields.Add(QStringLiteral("F"));
    QByteArray s2;
    one.SaveToStream(s2);
    EXPECT_TRUE(s2.endsWith(QByteArray::fromHex("01" "070146" "01" "01" "1200000000" "09" "1200000000" "0d" "00" "00" "00")));
}

TEST_F(Schema, ViewSetupTolerantReading)
{
    // An old setup without AutoMark; an unknown field; a role field by name;
    // a Double default as text.
    QByteArray s;
    TWriter w(s);
    w.WriteSignature();
    w.WriteIdent(QStringLiteral("Old"));
    w.WriteListBegin();
    w.WriteString(QStringLiteral("Filme"));
    w.WriteBoolean(true);
    w.WriteBoolean(false);
    w.WriteListEnd();
    w.WriteListBegin();
    const auto entry = [&w](const QString &name, const QString &user, const Variant &def) {
        w.WriteIdent(name);
        w.WriteListBegin();
        w.WriteListBegin();
        w.WriteString(user);
        w.WriteBoolean(true);
        w.WriteString(QString());
        w.WriteVariant(def);
        w.WriteListEnd();
        w.WriteListEnd();
    };
    entry(QStringLiteral("Vanished"), QStringLiteral("gone"), Variant(int32_t(1)));
    entry(QStringLiteral("Director"), QStringLiteral("Regie"), Variant());
    entry(QStringLiteral("Rating"), QStringLiteral("Bewertung"), Variant(QStringLiteral("12.5")));
    // A broken entry: Title's data list holds an integer where a Boolean is due.
    w.WriteIdent(QStringLiteral("Title"));
    w.WriteListBegin();
    w.WriteListBegin();
    w.WriteString(QStringLiteral("T"));
    w.WriteInteger(5);
    w.WriteListEnd();
    w.WriteListEnd();
    // The last entry is broken too (no multivalue list): still only skipped.
    entry(QStringLiteral("Genre"), QStringLiteral("not multivalue data"), Variant());
    w.WriteListEnd();

    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scoped(fs);
    Video->AutoMark = false;
    Video->LoadFromStream(s);
    EXPECT_FALSE(Video->AutoMark);  // unchanged
    EXPECT_EQ(Video->StoredTblNameUser(), QStringLiteral("Filme"));
    EXPECT_EQ(Role->StoredFldNameUser(), QStringLiteral("Regie"));
    EXPECT_EQ(Rating->StoredFldNameUser(), QStringLiteral("Bewertung"));
    EXPECT_EQ(Rating->DefValue.ToString(), QStringLiteral("12,5"));
    EXPECT_EQ(Genre->StoredFldNameUser(), QStringLiteral("not multivalue data"));

    // Structural faults fail with the reader's error.
    const QByteArray bad[] = {QByteArray("TPF1"), s.left(3), s.left(12), s.left(s.size() - 1),
                              QByteArray::fromHex("545046300701410100")};
    for (const QByteArray &b : bad) {
        TDBTable t;
        EXPECT_THROW(t.LoadFromStream(b), EReadError) << b.toHex().constData();
    }
}

TEST(SchemaField, FloatDefaultGetsTheUserSeparator)
{
    TFormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scoped(fs);
    struct Case {
        int fldType;
        Variant stored;
        const char *expected;
    } cases[] = {
        {7, Variant(QStringLiteral("12.5")), "12,5"},
        {6, Variant(QStringLiteral("-0.25")), "-0,25"},   // the sign stays
        {7, Variant(QStringLiteral("1e5")), "1e5"},       // no separator to change
        {7, Variant(QStringLiteral("300")), "300"},
        {10, Variant(QStringLiteral("12.5")), "12.5"},    // text fields as read
        {7, Variant::Null(), ""},
    };
    for (const Case &c : cases) {
        QByteArray s;
        TWriter w(s);
        w.WriteListBegin();
        w.WriteString(QString());
        w.WriteBoolean(true);
        w.WriteString(QString());
        w.WriteVariant(c.stored);
        w.WriteListEnd();
        TDBField f;
        f.FldType = c.fldType;
        TReader r(s);
        f.ReadData(r);
        EXPECT_EQ(f.DefValue.IsNull() ? QString() : f.DefValue.ToString(), QString::fromLatin1(c.expected)) << c.expected;
        EXPECT_TRUE(r.AtEnd());
    }
}

// The database object in force hands the application object the open
// recordsets of its tables; without one there is none.
TEST(OrbDatabaseRecordsets, ReachTheApplicationObjectWhileInstalled)
{
    {
        FakeDatabase db;
        TDBTable *links = db.TableList.Add(QStringLiteral("WebLinks"));
        int token = 0;
        links->Recordset = reinterpret_cast<DAORecordset *>(&token);
        ASSERT_TRUE(bool(TOrbApp::AppDatabaseRecordset));
        EXPECT_EQ(TOrbApp::AppDatabaseRecordset(QStringLiteral("weblinks")), links->Recordset);
        links->Recordset = nullptr;
        EXPECT_EQ(TOrbApp::AppDatabaseRecordset(QStringLiteral("WebLinks")), nullptr);
    }
    // The object is gone: no recordset.
    EXPECT_TRUE(!TOrbApp::AppDatabaseRecordset || !TOrbApp::AppDatabaseRecordset(QStringLiteral("WebLinks")));
    SetOrbDatabase(nullptr);
    EXPECT_FALSE(bool(TOrbApp::AppDatabaseRecordset));
}
