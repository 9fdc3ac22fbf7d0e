// Jet's rules on written rows, alike for recordsets and SQL: field size,
// type, Required, zero-length, field and table validation rules, defaults;
// and the referential integrity of enforced relations.
#include "platform/daoengine/DaoTestSupport.h"

namespace {

ComPtr<IDaoTableDef> TableDefOf(IDaoDatabase *db, const char *name)
{
    IDaoTableDefs *ts = nullptr;
    db->get_TableDefs(&ts);
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    IDaoTableDef *t = nullptr;
    EXPECT_EQ(S_OK, tables->get_Item(Variant(name), &t));
    return ComPtr<IDaoTableDef>::adopt(t);
}

ComPtr<IDaoField> FieldOf(IDaoTableDef *t, const char *name)
{
    IDaoFields *fs = nullptr;
    t->get_Fields(&fs);
    auto fields = ComPtr<IDaoFields>::adopt(fs);
    IDaoField *f = nullptr;
    EXPECT_EQ(S_OK, fields->get_Item(Variant(name), &f));
    return ComPtr<IDaoField>::adopt(f);
}

}  // namespace

class DaoIntegrityTest : public DaoEngineTest
{
protected:
    void SetUp() override
    {
        DaoEngineTest::SetUp();
        FDb = CreateMoviesDb();
        ASSERT_TRUE(FDb);
    }
    HRESULT Exec(const QString &sql) { return FDb->Execute(sql, OmittedParam()); }
    int Count(const QString &table)
    {
        auto rs = Open(FDb.get(), QStringLiteral("SELECT Count(*) AS N FROM [%1]").arg(table), dao::dbOpenSnapshot);
        return Get(rs.get(), "N").ToInt();
    }
    ComPtr<IDaoDatabase> FDb;
};

// Microsoft DAO 3.6 reference, ValidationRule, Required, AllowZeroLength
// and DefaultValue properties; Microsoft Jet SQL reference, INSERT INTO and
// UPDATE statements: an action query obeys the same rules as a recordset.
TEST_F(DaoIntegrityTest, SqlAndRecordsetWritesObeyTheSameFieldAndTableRules)
{
    auto movies = TableDefOf(FDb.get(), "Movies");
    auto year = FieldOf(movies.get(), "Year");
    ASSERT_OK(year->put_ValidationRule(QStringLiteral("Between 1880 And 2100")));
    ASSERT_OK(year->put_DefaultValue(Variant("1999")));
    auto title = FieldOf(movies.get(), "Title");
    ASSERT_OK(title->put_ValidationRule(QStringLiteral("Not Like 'x*'")));
    ASSERT_OK(title->put_ValidationText(QStringLiteral("No titles with x, please.")));
    ASSERT_OK(movies->put_ValidationRule(QStringLiteral("[Seen] = False Or [Added] Is Not Null")));
    ASSERT_OK(movies->put_ValidationText(QStringLiteral("A movie seen needs the day it was added.")));
    // A required field with a default: an INSERT that gives it Null is
    // refused; one that leaves it out gets the default.
    ASSERT_OK(FieldOf(movies.get(), "Code")->put_DefaultValue(Variant("'D'")));

    struct Case {
        const char *title;  // Null when nullptr
        const char *year;   // as the SQL writes it; omitted when nullptr
        const char *code;
        const char *seen;
        int error;
    };
    const Case cases[] = {
        {"Alien", "1979", "'A1'", "False", 0},
        {"Alien", nullptr, "'A2'", "False", 0},                       // the default 1999
        {"Alien", "'1979'", "'A3'", "False", 0},                      // text that is a number
        {"Alien", "'soon'", "'A4'", "False", 3421},
        {"Alien", "40000", "'A5'", "False", 3349},
        {"Alien", "1500", "'A6'", "False", 3317},
        {"Xenon", "1990", "'A7'", "False", 3316},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", "1990", "'A8'", "False", 3163},
        {"Alien", "1990", "Null", "False", 3314},
        {"Alien", "1990", "''", "False", 3315},
        {"Alien", "1990", "'A9'", "True", 3316},                      // the table's rule
        {"Alien", "Null", "'B1'", "False", 0},                        // a Null given stays Null
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + (c.year ? c.year : "-") + " " + c.code + " " + c.seen);
        const QString cols = c.year ? QStringLiteral("Title, Year, Code, Seen") : QStringLiteral("Title, Code, Seen");
        const QString vals = QStringLiteral("'%1', %2%3, %4")
                                 .arg(QLatin1String(c.title),
                                      c.year ? QLatin1String(c.year) + QStringLiteral(", ") : QString(),
                                      QLatin1String(c.code), QLatin1String(c.seen));
        const HRESULT insert = Exec(QStringLiteral("INSERT INTO Movies (%1) VALUES (%2)").arg(cols, vals));
        if (c.error) {
            EXPECT_JET_ERROR(FEngine.get(), insert, c.error);
        } else {
            EXPECT_EQ(insert, S_OK) << LastErrorText(FEngine.get()).toStdString();
            ++n;
        }
        // The same values set through UPDATE on a row that passes.
        ASSERT_OK(Exec(QStringLiteral("INSERT INTO Movies (Title, Code) VALUES ('Spare', 'S')")));
        const QString sets = QStringLiteral("Title = '%1', %2Code = %3, Seen = %4")
                                 .arg(QLatin1String(c.title),
                                      c.year ? QStringLiteral("Year = %1, ").arg(QLatin1String(c.year)) : QString(),
                                      QLatin1String(c.code), QLatin1String(c.seen));
        const HRESULT update = Exec(QStringLiteral("UPDATE Movies SET %1 WHERE Code = 'S'").arg(sets));
        if (c.error) {
            EXPECT_JET_ERROR(FEngine.get(), update, c.error);
            ASSERT_OK(Exec(QStringLiteral("DELETE FROM Movies WHERE Code = 'S'")));
        } else {
            EXPECT_JET_ERROR(FEngine.get(), update, 3022);  // the same code twice
            ASSERT_OK(Exec(QStringLiteral("DELETE FROM Movies WHERE Code = 'S'")));
        }
    }
    EXPECT_EQ(Count(QStringLiteral("Movies")), n);
    // Values are stored as their column's type, defaults filled in.
    auto rs = Open(FDb.get(), QStringLiteral("SELECT Year FROM Movies ORDER BY Code"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(rs.get(), "Year"), Variant(int16_t(1979)));
    rs->MoveNext();
    EXPECT_EQ(Get(rs.get(), "Year"), Variant(int16_t(1999)));
    rs->MoveNext();
    EXPECT_EQ(Get(rs.get(), "Year"), Variant(int16_t(1979)));
    rs->MoveNext();
    EXPECT_TRUE(Get(rs.get(), "Year").IsNull());
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Movies (Title) VALUES ('Omitted')")));
    auto omitted = Open(FDb.get(), QStringLiteral("SELECT Code, Year FROM Movies WHERE Title = 'Omitted'"),
                        dao::dbOpenSnapshot);
    EXPECT_EQ(Get(omitted.get(), "Code"), Variant("D"));
    EXPECT_EQ(Get(omitted.get(), "Year"), Variant(int16_t(1999)));
    ASSERT_OK(Exec(QStringLiteral("DELETE FROM Movies WHERE Title = 'Omitted'")));
    ASSERT_OK(Exec(QStringLiteral("UPDATE Movies SET Added = '2001-02-03', Seen = True WHERE Code = 'A1'")));
    auto added = Open(FDb.get(), QStringLiteral("SELECT Code FROM Movies WHERE Added > #1/1/2001#"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(added.get(), "Code"), Variant("A1"));

    // The table's rule through a recordset, whole row and part of it.
    auto table = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    ASSERT_OK(table->AddNew());
    table->SetCollect(Variant("Code"), Variant("T1"));
    table->SetCollect(Variant("Seen"), Variant(true));
    EXPECT_JET_ERROR(FEngine.get(), table->Update(), 3316);
    EXPECT_EQ(LastErrorText(FEngine.get()), QStringLiteral("A movie seen needs the day it was added."));
    table->SetCollect(Variant("Added"), Variant::FromDate(EncodeOleDate(2020, 1, 1)));
    ASSERT_OK(table->Update());
    auto part = Open(FDb.get(), QStringLiteral("SELECT Code, Added FROM Movies WHERE Code = 'T1'"), dao::dbOpenDynaset);
    ASSERT_OK(part->Edit());
    part->SetCollect(Variant("Added"), Variant::Null());
    EXPECT_JET_ERROR(FEngine.get(), part->Update(), 3316);
    ASSERT_OK(part->CancelUpdate());
    // A dynaset without a required field cannot add a row.
    auto noCode = Open(FDb.get(), QStringLiteral("SELECT Title FROM Movies"), dao::dbOpenDynaset);
    ASSERT_OK(noCode->AddNew());
    noCode->SetCollect(Variant("Title"), Variant("Nameless"));
    EXPECT_JET_ERROR(FEngine.get(), noCode->Update(), 3314);
}

class DaoRelationTest : public DaoIntegrityTest
{
protected:
    void SetUp() override
    {
        DaoIntegrityTest::SetUp();
        for (const char *sql : {"CREATE TABLE Customers (ID LONG CONSTRAINT PK PRIMARY KEY, Name TEXT(20), Tag TEXT(5))",
                                "CREATE TABLE Orders (ID COUNTER, CustID LONG, Note TEXT(20))",
                                "CREATE TABLE Lines (ID COUNTER, OrderID LONG)",
                                "INSERT INTO Customers (ID, Name) VALUES (1, 'Ann')",
                                "INSERT INTO Customers (ID, Name) VALUES (2, 'Bob')",
                                "INSERT INTO Orders (CustID, Note) VALUES (1, 'a')",
                                "INSERT INTO Orders (CustID, Note) VALUES (1, 'b')"})
            ASSERT_OK(Exec(QString::fromLatin1(sql))) << sql << LastErrorText(FEngine.get()).toStdString();
    }
    HRESULT Relate(const char *name, const char *table, const char *foreign, int32_t attributes,
                   const QStringList &fieldNames, const QStringList &foreignFields)
    {
        IDaoRelation *r = nullptr;
        HRESULT hr = FDb->CreateRelation(Variant(name), Variant(table), Variant(foreign), Variant(attributes), &r);
        if (Failed(hr))
            return hr;
        auto rel = ComPtr<IDaoRelation>::adopt(r);
        IDaoFields *fs = nullptr;
        rel->get_Fields(&fs);
        auto fields = ComPtr<IDaoFields>::adopt(fs);
        for (int i = 0; i < fieldNames.size(); ++i) {
            IDaoField *f = nullptr;
            rel->CreateField(Variant(fieldNames[i]), OmittedParam(), OmittedParam(), &f);
            auto field = ComPtr<IDaoField>::adopt(f);
            field->put_ForeignName(i < foreignFields.size() ? foreignFields[i] : QString());
            fields->Append(field.get());
        }
        IDaoRelations *rs = nullptr;
        FDb->get_Relations(&rs);
        auto relations = ComPtr<IDaoRelations>::adopt(rs);
        return relations->Append(rel.get());
    }
};

// Microsoft DAO 3.6 reference, Relation object and CreateRelation method:
// what a relation must be before it can be appended.
TEST_F(DaoRelationTest, RelationDefinitionsAreCheckedWhenAppended)
{
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Orders (CustID, Note) VALUES (9, 'orphan')")));
    const int32_t loose = dao::dbRelationDontEnforce;
    struct Case {
        const char *table;
        const char *foreign;
        int32_t attributes;
        QStringList fields, foreignFields;
        int error;
    };
    const Case cases[] = {
        {"Customers", "Orders", 0, {}, {}, 3366},
        {"Customers", "Orders", 0, {"ID"}, {"Note"}, 3368},
        {"Customers", "Orders", 0, {"Nope"}, {"CustID"}, 3409},
        {"Customers", "Orders", 0, {"Name"}, {"Note"}, 3609},   // Name is not uniquely indexed
        {"Customers", "Orders", 0, {"ID"}, {"CustID"}, 3379},   // the orphan
        {"Nowhere", "Orders", 0, {"ID"}, {"CustID"}, 3011},
        {"Customers", "Orders", loose, {"ID"}, {"CustID"}, 0},  // not enforced: the orphan may stay
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QByteArray name = QByteArray("R") + QByteArray::number(n++);
        const HRESULT hr = Relate(name.constData(), c.table, c.foreign, c.attributes, c.fields, c.foreignFields);
        if (c.error) {
            EXPECT_JET_ERROR(FEngine.get(), hr, c.error);
        } else {
            EXPECT_EQ(hr, S_OK) << LastErrorText(FEngine.get()).toStdString();
        }
    }
    IDaoRelations *rs = nullptr;
    FDb->get_Relations(&rs);
    auto relations = ComPtr<IDaoRelations>::adopt(rs);
    int16_t count = 0;
    relations->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_JET_ERROR(FEngine.get(), Relate("r6", "Customers", "Orders", loose, {"ID"}, {"CustID"}), 3367);
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Orders (CustID) VALUES (10)")));
}

// Microsoft Jet error reference, errors 3200 and 3201: an enforced relation
// refuses a foreign key without its primary row and keeps primary rows that
// have related rows; both through SQL and through recordsets.
TEST_F(DaoRelationTest, EnforcedRelationsRefuseOrphansAndKeepPrimaryRowsThatHaveRelatedOnes)
{
    ASSERT_OK(Relate("CustOrders", "Customers", "Orders", 0, {"ID"}, {"CustID"}));
    struct Case {
        const char *sql;
        int error;
    };
    const Case cases[] = {
        {"INSERT INTO Orders (CustID, Note) VALUES (9, 'x')", 3201},
        {"INSERT INTO Orders (CustID, Note) VALUES (Null, 'x')", 0},
        {"UPDATE Orders SET CustID = 9 WHERE Note = 'a'", 3201},
        {"UPDATE Orders SET CustID = 2 WHERE Note = 'a'", 0},
        {"DELETE FROM Customers WHERE ID = 1", 3200},
        {"UPDATE Customers SET ID = 5 WHERE ID = 1", 3200},
        {"UPDATE Customers SET Name = 'Anne' WHERE ID = 1", 0},
        {"INSERT INTO Customers (ID, Name) VALUES (3, 'Cy')", 0},
        {"DELETE FROM Customers WHERE ID = 3", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const HRESULT hr = Exec(QString::fromLatin1(c.sql));
        if (c.error) {
            EXPECT_JET_ERROR(FEngine.get(), hr, c.error);
        } else {
            EXPECT_EQ(hr, S_OK) << LastErrorText(FEngine.get()).toStdString();
        }
    }
    EXPECT_JET_ERROR(FEngine.get(), Exec(QStringLiteral("INSERT INTO Orders (CustID) VALUES (9)")), 3201);
    EXPECT_EQ(LastErrorText(FEngine.get()),
              QStringLiteral("You cannot add or change a record because a related record is required in table 'Customers'."));

    auto orders = Open(FDb.get(), QStringLiteral("Orders"), dao::dbOpenTable);
    ASSERT_OK(orders->AddNew());
    orders->SetCollect(Variant("CustID"), Variant(int32_t(8)));
    EXPECT_JET_ERROR(FEngine.get(), orders->Update(), 3201);
    orders->SetCollect(Variant("CustID"), Variant(int32_t(2)));
    ASSERT_OK(orders->Update());
    auto customers = Open(FDb.get(), QStringLiteral("Customers"), dao::dbOpenTable);
    ASSERT_OK(customers->put_Index(QStringLiteral("PK")));
    ASSERT_OK(Seek(customers.get(), QStringLiteral("="), {Variant(int32_t(2))}));
    EXPECT_JET_ERROR(FEngine.get(), customers->Delete(), 3200);
    EXPECT_EQ(LastErrorText(FEngine.get()),
              QStringLiteral("The record cannot be deleted or changed because table 'Orders' includes related records."));
    ASSERT_OK(customers->Edit());
    customers->SetCollect(Variant("ID"), Variant(int32_t(20)));
    EXPECT_JET_ERROR(FEngine.get(), customers->Update(), 3200);

    // The foreign table keeps an index named as the relation, Foreign.
    auto td = TableDefOf(FDb.get(), "Orders");
    IDaoIndexes *is = nullptr;
    td->get_Indexes(&is);
    auto indexes = ComPtr<IDaoIndexes>::adopt(is);
    IDaoIndex *i = nullptr;
    ASSERT_OK(indexes->get_Item(Variant("CustOrders"), &i));
    int16_t foreign = 0;
    ComPtr<IDaoIndex>::adopt(i)->get_Foreign(&foreign);
    EXPECT_EQ(foreign, -1);
    // A table in a relation stays; without the relation, nothing is enforced.
    IDaoTableDefs *ts = nullptr;
    FDb->get_TableDefs(&ts);
    auto tables = ComPtr<IDaoTableDefs>::adopt(ts);
    EXPECT_JET_ERROR(FEngine.get(), tables->Delete(QStringLiteral("Customers")), 3303);
    IDaoRelations *rs = nullptr;
    FDb->get_Relations(&rs);
    auto relations = ComPtr<IDaoRelations>::adopt(rs);
    ASSERT_OK(relations->Delete(QStringLiteral("custorders")));
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Orders (CustID) VALUES (9)")));
    EXPECT_JET_ERROR(FEngine.get(), indexes->get_Item(Variant("CustOrders"), &i), 3265);
}

// Microsoft DAO 3.6 reference, Attributes property of a Relation:
// dbRelationUpdateCascade and dbRelationDeleteCascade carry a change or a
// deletion of the primary row on to its related rows, level by level; a
// related level that does not cascade still keeps its rows.
TEST_F(DaoRelationTest, CascadesCarryChangesAndDeletionsToRelatedRows)
{
    ASSERT_OK(Relate("CustOrders", "Customers", "Orders",
                     dao::dbRelationUpdateCascade | dao::dbRelationDeleteCascade, {"ID"}, {"CustID"}));
    ASSERT_OK(Exec(QStringLiteral("CREATE UNIQUE INDEX OrderKey ON Orders (ID)")));
    ASSERT_OK(Relate("OrderLines", "Orders", "Lines", dao::dbRelationDeleteCascade, {"ID"}, {"OrderID"}));
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Lines (OrderID) SELECT ID FROM Orders")));

    ASSERT_OK(Exec(QStringLiteral("UPDATE Customers SET ID = 7 WHERE ID = 1")));
    EXPECT_EQ(Count(QStringLiteral("Orders")), 2);
    auto moved = Open(FDb.get(), QStringLiteral("SELECT Count(*) AS N FROM Orders WHERE CustID = 7"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(moved.get(), "N").ToInt(), 2);

    auto customers = Open(FDb.get(), QStringLiteral("SELECT * FROM Customers WHERE ID = 7"), dao::dbOpenDynaset);
    ASSERT_OK(customers->Delete());
    EXPECT_EQ(Count(QStringLiteral("Orders")), 0);
    EXPECT_EQ(Count(QStringLiteral("Lines")), 0);

    // Lines that do not cascade keep their order, and so its customer.
    IDaoRelations *rs = nullptr;
    FDb->get_Relations(&rs);
    auto relations = ComPtr<IDaoRelations>::adopt(rs);
    ASSERT_OK(relations->Delete(QStringLiteral("OrderLines")));
    ASSERT_OK(Relate("OrderLines", "Orders", "Lines", 0, {"ID"}, {"OrderID"}));
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Orders (CustID, Note) VALUES (2, 'c')")));
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Lines (OrderID) SELECT ID FROM Orders")));
    EXPECT_JET_ERROR(FEngine.get(), Exec(QStringLiteral("DELETE FROM Customers WHERE ID = 2")), 3200);
    EXPECT_EQ(Count(QStringLiteral("Customers")), 1);
    EXPECT_EQ(Count(QStringLiteral("Orders")), 1);
}

// A row a table-type recordset has read stays what it reads while other
// tables are written, and is read anew once its own table changes: through
// another recordset, through SQL, or through a relation that cascades.
TEST_F(DaoRelationTest, RowsReadStayCurrentWhateverTableIsWritten)
{
    ASSERT_OK(Relate("CustOrders", "Customers", "Orders", dao::dbRelationUpdateCascade, {"ID"}, {"CustID"}));
    auto orders = Open(FDb.get(), QStringLiteral("Orders"), dao::dbOpenTable);
    ASSERT_OK(orders->put_Index(QStringLiteral("CustOrders")));
    ASSERT_OK(Seek(orders.get(), QStringLiteral("="), {Variant(int32_t(1))}));
    ASSERT_EQ(Get(orders.get(), "Note").ToString(), QStringLiteral("a"));

    // Another table written through a recordset and through SQL.
    auto lines = Open(FDb.get(), QStringLiteral("Lines"), dao::dbOpenTable);
    ASSERT_OK(lines->AddNew());
    ASSERT_OK(lines->SetCollect(Variant("OrderID"), Variant(int32_t(1))));
    ASSERT_OK(lines->Update());
    ASSERT_OK(Exec(QStringLiteral("INSERT INTO Lines (OrderID) VALUES (2)")));
    EXPECT_EQ(Get(orders.get(), "Note").ToString(), QStringLiteral("a"));

    // The same row changed by another recordset.
    auto other = Open(FDb.get(), QStringLiteral("Orders"), dao::dbOpenTable);
    ASSERT_OK(other->put_Index(QStringLiteral("CustOrders")));
    ASSERT_OK(Seek(other.get(), QStringLiteral("="), {Variant(int32_t(1))}));
    ASSERT_OK(other->Edit());
    ASSERT_OK(other->SetCollect(Variant("Note"), Variant("x")));
    ASSERT_OK(other->Update());
    EXPECT_EQ(Get(orders.get(), "Note").ToString(), QStringLiteral("x"));

    // A key changed through the primary table's recordset cascades.
    auto customers = Open(FDb.get(), QStringLiteral("Customers"), dao::dbOpenTable);
    ASSERT_OK(customers->put_Index(QStringLiteral("PK")));
    ASSERT_OK(Seek(customers.get(), QStringLiteral("="), {Variant(int32_t(1))}));
    ASSERT_OK(customers->Edit());
    ASSERT_OK(customers->SetCollect(Variant("ID"), Variant(int32_t(7))));
    ASSERT_OK(customers->Update());
    EXPECT_EQ(Get(orders.get(), "CustID").ToInt(), 7);
}

// Microsoft Jet database engine: which queries can be updated. A dynaset
// over joined tables writes the fields of each table whose key it holds
// (the many side of a one-to-many join, or a one side with its key); other
// fields refuse with 3164, a dynaset holding no key refuses with 3027, and
// Delete removes the record's row of the many side.
TEST_F(DaoRelationTest, DynasetsOverJoinsWriteTheTablesWhoseKeysTheyHold)
{
    ASSERT_OK(Exec(QStringLiteral("CREATE UNIQUE INDEX OrderKey ON Orders (ID) WITH PRIMARY")));
    const QString both = QStringLiteral(
        "SELECT Orders.ID, Orders.Note, Orders.CustID, Customers.ID AS CustomerKey, Customers.Name "
        "FROM Customers INNER JOIN Orders ON Customers.ID = Orders.CustID ORDER BY Orders.Note");
    const QString manyOnly = QStringLiteral(
        "SELECT Orders.ID, Orders.Note, Customers.Name FROM Customers INNER JOIN Orders ON Customers.ID = Orders.CustID "
        "ORDER BY Orders.Note");
    struct Case {
        const QString *sql;
        const char *field;
        bool updatable;
    };
    const Case cases[] = {
        {&both, "Note", true}, {&both, "Name", true}, {&both, "ID", false},  // an AutoNumber
        {&manyOnly, "Note", true}, {&manyOnly, "Name", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        auto rs = Open(FDb.get(), *c.sql, dao::dbOpenDynaset);
        IDaoFields *fs = nullptr;
        rs->get_Fields(&fs);
        IDaoField *f = nullptr;
        ASSERT_OK(ComPtr<IDaoFields>::adopt(fs)->get_Item(Variant(c.field), &f));
        int16_t updatable = 0;
        ComPtr<IDaoField>::adopt(f)->get_DataUpdatable(&updatable);
        EXPECT_EQ(updatable != 0, c.updatable);
    }

    // Edits reach the tables; every record of the same customer shows them.
    auto rs = Open(FDb.get(), both, dao::dbOpenDynaset);
    ASSERT_OK(rs->Edit());
    ASSERT_OK(rs->SetCollect(Variant("Note"), Variant("a2")));
    ASSERT_OK(rs->SetCollect(Variant("Name"), Variant("Annie")));
    ASSERT_OK(rs->Update());
    ASSERT_OK(rs->MoveNext());
    EXPECT_EQ(Get(rs.get(), "Name"), Variant("Annie"));
    auto check = Open(FDb.get(), QStringLiteral("SELECT Name FROM Customers WHERE ID = 1"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(check.get(), "Name"), Variant("Annie"));
    auto notes = Open(FDb.get(), QStringLiteral("SELECT Count(*) AS N FROM Orders WHERE Note = 'a2'"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(notes.get(), "N").ToInt(), 1);
    // The table's rules apply as through the table itself.
    ASSERT_OK(rs->Edit());
    EXPECT_JET_ERROR(FEngine.get(), rs->SetCollect(Variant("Note"), Variant(QString(21, QLatin1Char('x')))), 3163);

    // A new record adds the row of the table its fields belong to.
    ASSERT_OK(rs->CancelUpdate());
    ASSERT_OK(rs->AddNew());
    ASSERT_OK(rs->SetCollect(Variant("Note"), Variant("c")));
    ASSERT_OK(rs->SetCollect(Variant("CustID"), Variant(int32_t(2))));
    ASSERT_OK(rs->Update());
    QByteArray last;
    ASSERT_OK(rs->get_LastModified(&last));
    ASSERT_OK(rs->put_Bookmark(last));
    EXPECT_EQ(Get(rs.get(), "ID").ToInt(), 3);
    EXPECT_EQ(Count(QStringLiteral("Orders")), 3);

    // Delete removes the order, not its customer.
    ASSERT_OK(rs->MoveFirst());
    ASSERT_OK(rs->Delete());
    Variant v;
    EXPECT_JET_ERROR(FEngine.get(), rs->GetCollect(Variant("Note"), &v), 3167);
    EXPECT_EQ(Count(QStringLiteral("Orders")), 2);
    EXPECT_EQ(Count(QStringLiteral("Customers")), 2);
    ASSERT_OK(rs->put_Bookmark(last));  // bookmarks outlive the deletion of other records
    EXPECT_EQ(Get(rs.get(), "Note"), Variant("c"));

    // Fields of a table without its key, and queries holding no key at all.
    auto part = Open(FDb.get(), manyOnly, dao::dbOpenDynaset);
    ASSERT_OK(part->Edit());
    EXPECT_JET_ERROR(FEngine.get(), part->SetCollect(Variant("Name"), Variant("x")), 3164);
    ASSERT_OK(part->CancelUpdate());
    for (const char *sql : {"SELECT Orders.Note, Customers.Name FROM Customers INNER JOIN Orders ON Customers.ID = Orders.CustID",
                            "SELECT a.ID, a.Name, b.Name AS Other FROM Customers AS a, Customers AS b WHERE a.ID <> b.ID",
                            "SELECT CustID, Count(*) AS N FROM Orders GROUP BY CustID"}) {
        SCOPED_TRACE(sql);
        auto ro = Open(FDb.get(), QString::fromLatin1(sql), dao::dbOpenDynaset);
        int16_t updatable = -1;
        ro->get_Updatable(&updatable);
        EXPECT_EQ(updatable, 0);
        EXPECT_JET_ERROR(FEngine.get(), ro->Edit(), 3027);
    }
}

// A dynaset over a stored query holding its table's key writes through it
// like a dynaset over the table.
TEST_F(DaoIntegrityTest, ADynasetOverAStoredQueryWithTheKeyIsUpdatable)
{
    auto add = Open(FDb.get(), QStringLiteral("Movies"), dao::dbOpenTable);
    AddMovie(add.get(), QStringLiteral("Alien"), 1979, QStringLiteral("A1"));
    IDaoQueryDef *q = nullptr;
    ASSERT_OK(FDb->CreateQueryDef(Variant("Old"), Variant("SELECT ID, Title, Year FROM Movies WHERE Year < 1990"), &q));
    ComPtr<IDaoQueryDef>::adopt(q).reset();
    auto rs = Open(FDb.get(), QStringLiteral("SELECT * FROM Old"), dao::dbOpenDynaset);
    ASSERT_OK(rs->Edit());
    ASSERT_OK(rs->SetCollect(Variant("Title"), Variant("Aliens")));
    ASSERT_OK(rs->Update());
    auto check = Open(FDb.get(), QStringLiteral("SELECT Title FROM Movies"), dao::dbOpenSnapshot);
    EXPECT_EQ(Get(check.get(), "Title"), Variant("Aliens"));
}
