// Jet SQL run through the engine against real rows: the statements of
// testdata/jetsql/engine/results.txt with the rows, field types and errors the
// reference documents give for them (each case names its source).
#include "SqlCaseFile.h"
#include "platform/daoengine/DaoTestSupport.h"
#include "platform/daoengine/JetFunctions.h"
#include "platform/ole/FormatSettings.h"

#include <algorithm>

namespace {

// The cases with "=~ " (rows in any order) told apart.
struct Case {
    SqlCase sql;
    bool anyOrder = false;
};

std::vector<Case> LoadCases()
{
    std::vector<Case> cases;
    for (SqlCase c : ReadSqlCases(QStringLiteral(VEK_TESTDATA_DIR "/jetsql/engine/results.txt"))) {
        const bool anyOrder = c.expected.startsWith(QLatin1String("=~ "));
        if (anyOrder)
            c.expected = QStringLiteral("= ") + c.expected.mid(3);
        cases.push_back(Case{c, anyOrder});
    }
    return cases;
}

QStringList SortedRows(const QString &rows)
{
    QStringList list = rows.split(QStringLiteral(" ; "));
    std::sort(list.begin(), list.end());
    return list;
}

class DaoSqlResults : public DaoEngineTest
{
protected:
    void SetUp() override
    {
        DaoEngineTest::SetUp();
        SetJetClock([] { return 45000.75; });  // 2023-03-15 18:00
        FDb = CreateMoviesDb();
        ASSERT_TRUE(FDb);
        const char *const statements[] = {
            "INSERT INTO Movies (Title, [Year], Seen, Added, Price, Code) VALUES (\"Brazil\", 1985, True, #1/15/2005#, 9.99, \"B1\")",
            "INSERT INTO Movies (Title, [Year], Seen, Added, Price, Code) VALUES (\"Alien\", 1979, False, #3/1/2004 18:30#, 12.5, \"A1\")",
            "INSERT INTO Movies (Title, [Year], Seen, Added, Price, Code) VALUES (\"Aliens\", 1986, True, #3/1/2004#, 12.5, \"A2\")",
            "INSERT INTO Movies (Title, [Year], Seen, Code) VALUES (\"Zelig\", 1983, False, \"Z1\")",
            "INSERT INTO Movies (Title, [Year], Seen, Added, Price, Code) VALUES (\"Heat\", 1995, True, #12/31/1999 23:59:59#, 7.25, \"H1\")",
            "CREATE TABLE Loans (LoanID COUNTER, MovieID LONG, Borrower TEXT(30), Lent DATETIME)",
            "INSERT INTO Loans (MovieID, Borrower, Lent) VALUES (1, \"Ann\", #2/1/2005#)",
            "INSERT INTO Loans (MovieID, Borrower, Lent) VALUES (1, \"Bob\", #2/2/2005#)",
            "INSERT INTO Loans (MovieID, Borrower, Lent) VALUES (2, \"Ann\", #2/3/2005#)",
            "INSERT INTO Loans (MovieID, Borrower) VALUES (3, \"Cy\")",
        };
        for (const char *sql : statements)
            ASSERT_OK(FDb->Execute(QString::fromUtf8(sql), OmittedParam())) << sql << ": " << LastErrorText(FEngine.get()).toStdString();
        const char *const queries[][2] = {
            {"Seen Movies", "SELECT ID, Title, Added FROM Movies WHERE Seen"},
            {"Movies Of Year", "PARAMETERS [Which Year] Short; SELECT Title FROM Movies WHERE [Year] = [Which Year]"},
            {"Loop A", "SELECT * FROM [Loop B]"},
            {"Loop B", "SELECT * FROM [Loop A]"},
        };
        for (const auto &q : queries) {
            IDaoQueryDef *d = nullptr;
            ASSERT_OK(FDb->CreateQueryDef(Variant(q[0]), Variant(q[1]), &d));
            ComPtr<IDaoQueryDef>::adopt(d);
        }
    }
    void TearDown() override { SetJetClock({}); }

    ComPtr<IDaoDatabase> FDb;
};

TEST_F(DaoSqlResults, CaseFile)
{
    ScopedFormatSettings fs(InvariantFormatSettings());
    const std::vector<Case> cases = LoadCases();
    ASSERT_GT(cases.size(), 40u);
    for (const Case &c : cases) {
        const QString actual = ShowQuery(FDb.get(), c.sql.statement);
        if (c.anyOrder && actual.startsWith(QLatin1String("= ")) && c.sql.expected.startsWith(QLatin1String("= "))) {
            EXPECT_EQ(SortedRows(actual.mid(2)), SortedRows(c.sql.expected.mid(2)))
                << "results.txt:" << c.sql.line << ": " << c.sql.statement.toStdString() << "\n   got " << actual.toStdString();
            continue;
        }
        EXPECT_EQ(actual.toStdString(), c.sql.expected.toStdString()) << "results.txt:" << c.sql.line << ": " << c.sql.statement.toStdString()
                                                                 << "\n" << LastErrorText(FEngine.get()).toStdString();
    }
}

}  // namespace
