// A real Jet 3 file (Northwind) through the engine, once the Jet file
// reader is part of the build.
#include "platform/daoengine/DaoObjects.h"
#include "platform/daoengine/DaoTestSupport.h"

#include "support/RealTestData.h"

#include <QFile>

#if __has_include("platform/daoengine/jet/JetFile.h")

// The read-only flag passed here is false, yet Edit and DELETE are expected to fail with Jet error
// 3027. The refusal therefore comes from how the engine treats this Jet 3 file, not from the open
// call.
TEST_F(DaoEngineTest, RealJetFileOpensReadOnlyWithItsTablesAndIndexes)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb/mdbtestdata_nwind.mdb");
    const QString path = vektest::RealTestDataPath(QStringLiteral("jet-mdb/mdbtestdata_nwind.mdb"));
    IDaoDatabase *d = nullptr;
    // The arguments are path, exclusive=false, read-only=false, an omitted connect string, and the
    // out pointer. adopt takes over the reference OpenDatabase handed back.
    ASSERT_OK(FEngine->OpenDatabase(path, Variant(false), Variant(false), OmittedParam(), &d));
    auto db = ComPtr<IDaoDatabase>::adopt(d);
    auto products = Open(db.get(), QStringLiteral("Products"), dao::dbOpenTable);
    // Northwind's Products table holds 77 rows. Reading the count from a table-type recordset
    // needs no MoveLast first.
    EXPECT_EQ(RecordCount(products.get()), 77);
    ASSERT_OK(products->put_Index(QStringLiteral("PrimaryKey")));
    // Seek only works once put_Index has chosen an index, which is why PrimaryKey is set on the
    // line before.
    ASSERT_OK(Seek(products.get(), "=", {Variant(int32_t(1))}));
    EXPECT_FALSE(NoMatch(products.get()));
    EXPECT_EQ(Get(products.get(), "ProductID"), Variant(int32_t(1)));
    // Positioning on a row succeeds, but starting an edit on it is refused.
    EXPECT_JET_ERROR(FEngine.get(), products->Edit(), 3027);
    auto c = Open(db.get(), QStringLiteral("SELECT ProductName FROM Products WHERE ProductName LIKE 'C*' ORDER BY ProductName"),
                  dao::dbOpenSnapshot);
    // MoveLast runs before RecordCount so the snapshot has visited every row. DAO counts only the
    // rows reached so far, so without it the count could stay at 1.
    ASSERT_OK(c->MoveLast());
    EXPECT_GT(RecordCount(c.get()), 1);
    ASSERT_OK(c->MoveFirst());
    // The first row sorted by name must begin with C under the Jet wildcard pattern 'C*'. The
    // check ignores case.
    EXPECT_TRUE(Get(c.get(), "ProductName").ToString().startsWith(QLatin1Char('C'), Qt::CaseInsensitive));
    // The database object refuses action queries in the same way as the recordset refuses Edit.
    EXPECT_JET_ERROR(FEngine.get(), db->Execute(QStringLiteral("DELETE FROM Products"), OmittedParam()), 3027);
}

namespace {

// Failure is a non-fatal expectation that names the item. The caller then gets a ComPtr holding
// whatever pointer get_Item left, which is null if it left none.
template <class Coll, class Item>
ComPtr<Item> ItemOf(Coll *c, const char *name)
{
    Item *i = nullptr;
    EXPECT_EQ(S_OK, c->get_Item(Variant(name), &i)) << name;
    return ComPtr<Item>::adopt(i);
}

// A missing property comes back as an E_FAIL error Variant rather than aborting, so the test's
// equality check fails and reports the case.
Variant PropertyOf(IDaoObject *o, const char *name)
{
    IDaoProperties *ps = nullptr;
    o->get_Properties(&ps);
    auto props = ComPtr<IDaoProperties>::adopt(ps);
    IDaoProperty *p = nullptr;
    if (Failed(props->get_Item(Variant(name), &p)))
        return Variant::FromError(E_FAIL);
    Variant v;
    ComPtr<IDaoProperty>::adopt(p)->get_Value(&v);
    return v;
}

}  // namespace

// Each test in this fixture opens Northwind with the read-only flag true. The tests then read it
// through FDb.
class DaoNorthwindTest : public DaoEngineTest
{
protected:
    void SetUp() override
    {
        DaoEngineTest::SetUp();
        // The test is skipped when the data file is absent, and this check must come before
        // OpenDatabase.
        VEK_REQUIRE_REAL_TESTDATA(QStringLiteral("jet-mdb/mdbtestdata_nwind.mdb"));
        IDaoDatabase *d = nullptr;
        ASSERT_OK(FEngine->OpenDatabase(vektest::RealTestDataPath(QStringLiteral("jet-mdb/mdbtestdata_nwind.mdb")),
                                        Variant(false), Variant(true), OmittedParam(), &d));
        FDb = ComPtr<IDaoDatabase>::adopt(d);
    }
    // A fresh TableDefs collection is fetched on each call, so every lookup sees the database's
    // current definitions.
    ComPtr<IDaoTableDef> Table(const char *name)
    {
        IDaoTableDefs *ts = nullptr;
        FDb->get_TableDefs(&ts);
        return ItemOf<IDaoTableDefs, IDaoTableDef>(ComPtr<IDaoTableDefs>::adopt(ts).get(), name);
    }
    ComPtr<IDaoField> Column(const char *table, const char *name)
    {
        IDaoFields *fs = nullptr;
        Table(table)->get_Fields(&fs);
        return ItemOf<IDaoFields, IDaoField>(ComPtr<IDaoFields>::adopt(fs).get(), name);
    }
    ComPtr<IDaoDatabase> FDb;
};

// Microsoft DAO 3.6 reference, Relation object and Index.Foreign: the
// relationships Northwind keeps in MSysRelationships, and the index each
// keeps on its foreign table.
TEST_F(DaoNorthwindTest, RelationsAndForeignIndexesAreRead)
{
    IDaoRelations *rs = nullptr;
    ASSERT_OK(FDb->get_Relations(&rs));
    auto relations = ComPtr<IDaoRelations>::adopt(rs);
    int16_t n = 0;
    relations->get_Count(&n);
    // Northwind keeps seven relationships. Only three of them are checked in detail below.
    EXPECT_EQ(n, 7);
    struct Case {
        const char *name, *table, *foreignTable, *field, *foreignField;
        int32_t attributes;
    };
    // The cases cover an update-cascade relation, a delete-cascade relation, and one with no
    // attributes (0). ShippersOrders also shows that the foreign field may be named differently
    // (ShipperID to ShipVia).
    const Case cases[] = {
        {"CustomersOrders", "Customers", "Orders", "CustomerID", "CustomerID", dao::dbRelationUpdateCascade},
        {"OrdersOrder Details", "Orders", "Order Details", "OrderID", "OrderID", dao::dbRelationDeleteCascade},
        {"ShippersOrders", "Shippers", "Orders", "ShipperID", "ShipVia", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The relation names are the primary table's name followed by the foreign table's name,
        // e.g. "OrdersOrder Details".
        auto r = ItemOf<IDaoRelations, IDaoRelation>(relations.get(), c.name);
        QString s;
        r->get_Table(&s);
        EXPECT_EQ(s, QLatin1String(c.table));
        r->get_ForeignTable(&s);
        EXPECT_EQ(s, QLatin1String(c.foreignTable));
        int32_t a = -1;
        r->get_Attributes(&a);
        EXPECT_EQ(a, c.attributes);
        IDaoFields *fs = nullptr;
        r->get_Fields(&fs);
        auto f = ItemOf<IDaoFields, IDaoField>(ComPtr<IDaoFields>::adopt(fs).get(), c.field);
        f->get_ForeignName(&s);
        EXPECT_EQ(s, QLatin1String(c.foreignField));

        IDaoIndexes *is = nullptr;
        // The foreign table carries an index with the same name as the relation.
        Table(c.foreignTable)->get_Indexes(&is);
        auto idx = ItemOf<IDaoIndexes, IDaoIndex>(ComPtr<IDaoIndexes>::adopt(is).get(), c.name);
        int16_t foreign = 0;
        idx->get_Foreign(&foreign);
        // DAO reports a true Boolean as -1, so -1 means the index is foreign.
        EXPECT_EQ(foreign, -1);
    }
    IDaoIndexes *is = nullptr;
    Table("Orders")->get_Indexes(&is);
    int16_t foreign = -1;
    // A table's own PrimaryKey is not a foreign index, so 0 is expected. The variable starts at -1
    // so a call that writes nothing also fails the check.
    ItemOf<IDaoIndexes, IDaoIndex>(ComPtr<IDaoIndexes>::adopt(is).get(), "PrimaryKey")->get_Foreign(&foreign);
    EXPECT_EQ(foreign, 0);
}

// Microsoft DAO 3.6 reference, Field object (Required, AllowZeroLength,
// DefaultValue, ValidationRule, ValidationText) and the Description
// property: as Northwind's design properties hold them.
TEST_F(DaoNorthwindTest, ColumnAndTablePropertiesAreRead)
{
    struct Case {
        const char *table, *field, *property;
        Variant value;
    };
    const Case cases[] = {
        {"Customers", "CompanyName", "Required", Variant(true)},
        {"Customers", "ContactName", "Required", Variant(false)},
        {"Customers", "CompanyName", "AllowZeroLength", Variant(false)},
        {"Order Details", "Quantity", "DefaultValue", Variant("1")},
        {"Order Details", "Quantity", "ValidationRule", Variant(">0")},
        {"Order Details", "Quantity", "ValidationText", Variant("Quantity must be greater than 0")},
        {"Employees", "BirthDate", "ValidationRule", Variant("<Date()")},
        {"Categories", "CategoryName", "Description", Variant("Name of food category.")},
        {"Categories", nullptr, "Description", Variant("Categories of Northwind products.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + (c.field ? c.field : "") + " " + c.property);
        // A null field selects the table itself, so table-level properties such as Description are
        // looked up on the TableDef instead of a Field.
        const ComPtr<IDaoObject> o =
            c.field ? ComPtr<IDaoObject>(Column(c.table, c.field).get()) : ComPtr<IDaoObject>(Table(c.table).get());
        EXPECT_EQ(PropertyOf(o.get(), c.property), c.value);
    }
    int16_t required = 0;
    // The same Required setting read through the typed getter comes back as -1, where the property
    // collection gives Variant(true).
    Column("Customers", "CompanyName")->get_Required(&required);
    EXPECT_EQ(required, -1);
}

// Jet returns the rows of a table without a current index in the order
// they are stored, not in key order; the system tables list the file's
// objects.
TEST_F(DaoNorthwindTest, RowsComeInStoredOrderAndTheSystemTablesListTheObjects)
{
    auto orders = Open(FDb.get(), QStringLiteral("Orders"), dao::dbOpenTable);
    // With no index chosen, the first row is the first one stored, OrderID 10330, not the lowest
    // key.
    EXPECT_EQ(Get(orders.get(), "OrderID"), Variant(int32_t(10330)));
    ASSERT_OK(orders->put_Index(QStringLiteral("PrimaryKey")));
    // After PrimaryKey is chosen, MoveFirst lands on the lowest key, 10248.
    ASSERT_OK(orders->MoveFirst());
    EXPECT_EQ(Get(orders.get(), "OrderID"), Variant(int32_t(10248)));

    auto objects = Open(FDb.get(), QStringLiteral("SELECT Count(*) AS N FROM MSysObjects WHERE Type = 8"),
                        dao::dbOpenSnapshot);
    EXPECT_EQ(Get(objects.get(), "N").ToInt(), 7);
    // The name is given in lower case, but the stored spelling "Order Details" comes back. This
    // shows the comparison ignores case.
    auto table = Open(FDb.get(), QStringLiteral("SELECT Name FROM MSysObjects WHERE Type = 1 AND Name = 'order details'"),
                      dao::dbOpenSnapshot);
    EXPECT_EQ(Get(table.get(), "Name"), Variant("Order Details"));
    int32_t attributes = 0;
    Table("MSysObjects")->get_Attributes(&attributes);
    // The system table's attributes are exactly dbSystemObject, with no other bits set.
    EXPECT_EQ(attributes, dao::dbSystemObject);
}

// Every real Jet file reads the same opened exclusive and read-only (a Jet
// 4 file the engine understands is then read in place) as opened shared
// (read into a private copy): every table, row for row in the same order.
TEST_F(DaoEngineTest, RealJetFilesReadInPlaceAsTheirCopiesRead)
{
    VEK_REQUIRE_REAL_TESTDATA("jet-mdb");
    const QDir real(vektest::RealTestDataPath(QStringLiteral("jet-mdb")));
    int inPlace = 0;
    // Files are visited in name order, so traces and failures repeat the same way from run to run.
    for (const QString &name : real.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        // A copy of our own: an exclusive open leaves a lock file beside it.
        const QString path = Path(name);
        ASSERT_TRUE(QFile::copy(real.filePath(name), path));
        // The lambda opens the copy read-only, exclusive or shared as asked. It returns one line
        // per user table: the table name followed by that table's rendered query result.
        auto tables = [&](bool exclusive) {
            QStringList out;
            IDaoDatabase *d = nullptr;
            EXPECT_EQ(S_OK, FEngine->OpenDatabase(path, Variant(exclusive), Variant(true), OmittedParam(), &d))
                << LastErrorText(FEngine.get()).toStdString();
            // A failed open yields an empty list, which the isEmpty check on the exclusive read
            // then catches.
            if (!d)
                return out;
            auto db = ComPtr<IDaoDatabase>::adopt(d);
            IDaoTableDefs *ts = nullptr;
            db->get_TableDefs(&ts);
            auto defs = ComPtr<IDaoTableDefs>::adopt(ts);
            int16_t count = 0;
            defs->get_Count(&count);
            for (int16_t i = 0; i < count; ++i) {
                IDaoTableDef *t = nullptr;
                defs->get_Item(Variant(int32_t(i)), &t);
                QString table;
                ComPtr<IDaoTableDef>::adopt(t)->get_Name(&table);
                // MSys tables are skipped, so only user tables are compared between the two kinds
                // of open.
                if (!table.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                    out << table + QLatin1Char(' ') + ShowQuery(db.get(), QStringLiteral("SELECT * FROM [%1]").arg(table));
            }
            // The exclusive open is closed before the shared open of the same path runs.
            db->Close();
            return out;
        };
        const QStringList read = tables(true);
        EXPECT_FALSE(read.isEmpty());
        EXPECT_EQ(read, tables(false));
        // A non-null jetStore for an exclusive read-only open marks a file read in place. At least
        // one file must be read that way, or the comparison never exercises the in-place path.
        inPlace += daoengine::OpenDatabaseState(path, true, true, QString())->jetStore != nullptr;
    }
    EXPECT_GT(inPlace, 0);
}

#endif

