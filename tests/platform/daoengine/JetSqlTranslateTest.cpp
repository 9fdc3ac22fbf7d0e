// File-driven cases of the Jet SQL translator: testdata/jetsql/*.txt holds
// pairs of lines, a Jet statement and its expectation ("= " + SQLite text,
// or "-- ERROR: n"); every case is named by the line of its statement.
#include "SqlCaseFile.h"
#include "platform/daoengine/JetSql.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

std::vector<SqlCase> LoadCases()
{
    std::vector<SqlCase> cases;
    const QDir dir(QStringLiteral(VEK_TESTDATA_DIR "/jetsql"));
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        const std::vector<SqlCase> more = ReadSqlCases(dir.filePath(name));
        cases.insert(cases.end(), more.begin(), more.end());
    }
    return cases;
}

TEST(JetSqlTranslate, CaseFiles)
{
    const std::vector<SqlCase> cases = LoadCases();
    ASSERT_GT(cases.size(), 20u);
    for (const SqlCase &c : cases) {
        SCOPED_TRACE((c.file + QLatin1Char(':') + QString::number(c.line)).toStdString());
        const JetSqlResult r = TranslateJetSql(c.statement);
        QString actual;
        if (r.ok)
            actual = QStringLiteral("= ") + r.sql;
        else
            actual = QStringLiteral("-- ERROR: %1").arg(r.jetError);
        EXPECT_EQ(actual.toStdString(), c.expected.toStdString())
            << "statement: " << c.statement.toStdString() << "\nerror text: " << r.errorText.toStdString();
    }
}

TEST(JetSqlTranslate, ResultFieldsOfSelectIntoAndParameters)
{
    JetSqlResult r = TranslateJetSql(QStringLiteral("SELECT DISTINCT Video.VideoID INTO [Explorer 1] FROM Video WHERE Title Like \"a*\";"));
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(r.kind, JetSqlResult::SelectInto);
    EXPECT_EQ(r.intoTable, QStringLiteral("Explorer 1"));
    EXPECT_EQ(r.selectSql, QStringLiteral("SELECT DISTINCT Video.VideoID FROM Video WHERE Title LIKE 'a*'"));
    EXPECT_EQ(r.sql, QStringLiteral("CREATE TABLE \"Explorer 1\" AS ") + r.selectSql);

    r = TranslateJetSql(QStringLiteral("PARAMETERS [Which Year] Text (4), MinLen Long; SELECT * FROM Video WHERE Year = [Which Year] AND Length >= minlen AND Notes <> [Which Year]"));
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(r.parameterNames, QStringList({QStringLiteral("Which Year"), QStringLiteral("MinLen")}));
    EXPECT_EQ(r.sql, QStringLiteral("SELECT * FROM Video WHERE Year = ?1 AND Length >= ?2 AND Notes <> ?1"));

    for (const char *stmt : {"DELETE FROM t", "UPDATE t SET a = 1", "INSERT INTO t (a) VALUES (1)", "CREATE TABLE t (a TEXT(10))"}) {
        r = TranslateJetSql(QString::fromLatin1(stmt));
        ASSERT_TRUE(r.ok) << stmt;
    }
    EXPECT_EQ(TranslateJetSql(QStringLiteral("DELETE FROM t")).kind, JetSqlResult::Delete);
    EXPECT_EQ(TranslateJetSql(QStringLiteral("UPDATE t SET a = 1")).kind, JetSqlResult::Update);
    EXPECT_EQ(TranslateJetSql(QStringLiteral("INSERT INTO t (a) VALUES (1)")).kind, JetSqlResult::Insert);
    EXPECT_EQ(TranslateJetSql(QStringLiteral("DROP TABLE t")).kind, JetSqlResult::Ddl);
}

TEST(JetSqlTranslate, ErrorTextsAreJets)
{
    JetSqlResult r = TranslateJetSql(QStringLiteral("SELECT * FROM t WHERE a = 1 b"));
    EXPECT_EQ(r.jetError, 3075);
    EXPECT_EQ(r.errorText, QStringLiteral("Syntax error (missing operator) in query expression 'a = 1 b'."));
    r = TranslateJetSql(QStringLiteral("SELECT * FROM t; SELECT * FROM u"));
    EXPECT_EQ(r.jetError, 3142);
    EXPECT_EQ(r.errorText, QStringLiteral("Characters found after end of SQL statement."));
    r = TranslateJetSql(QStringLiteral("SELECT * FROM t INNER JOIN u"));
    EXPECT_EQ(r.errorText, QStringLiteral("Syntax error in FROM clause."));
    EXPECT_EQ(TranslateJetSql(QString()).jetError, 3129);
    EXPECT_EQ(TranslateJetSql(QStringLiteral(" ; ")).jetError, 3129);
    r = TranslateJetSql(QStringLiteral("SELECT Foo(a) FROM t"));
    EXPECT_EQ(r.jetError, 3085);
    EXPECT_EQ(r.errorText, QStringLiteral("Undefined function 'Foo' in expression."));
}

TEST(JetSqlTranslate, CriteriaAndSortListsForFindFilterSort)
{
    JetSqlResult r = TranslateJetExpression(QStringLiteral("Title Like \"a*\" And UCase(Notes) = \"X\" Or Added > #1/1/2000#"));
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(r.sql, QStringLiteral("Title LIKE 'a*' AND jet_ucase(Notes) COLLATE JETTEXT = 'X' OR Added > 36526"));
    r = TranslateJetOrderBy(QStringLiteral("Title DESC, Left(Year, 2)"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sql, QStringLiteral("Title DESC, jet_left(Year, 2) COLLATE JETTEXT"));
    for (const char *bad : {"Title = ", "a b", "", "x = 1; y = 2"}) {
        r = TranslateJetExpression(QString::fromLatin1(bad));
        EXPECT_EQ(r.jetError, 3077) << bad;
        EXPECT_EQ(r.errorText, QStringLiteral("Syntax error (missing operator) in expression."));
    }
}

TEST(JetSqlTranslate, DeepNestingFailsCleanly)
{
    const int n = 100000;
    for (const QString &open : {QStringLiteral("("), QStringLiteral("NOT "), QStringLiteral("-")}) {
        const JetSqlResult r = TranslateJetSql(QStringLiteral("SELECT * FROM t WHERE ") + open.repeated(n) + QStringLiteral("1"));
        EXPECT_EQ(r.jetError, 3360);
        EXPECT_EQ(r.errorText, QStringLiteral("Query is too complex."));
    }
    EXPECT_EQ(TranslateJetSql(QStringLiteral("SELECT * FROM ") + QStringLiteral("(").repeated(n) + QStringLiteral("t")).jetError, 3360);
    const QString fifty = QStringLiteral("SELECT * FROM t WHERE ") + QStringLiteral("(").repeated(50) + QStringLiteral("a = 1") + QStringLiteral(")").repeated(50);
    EXPECT_TRUE(TranslateJetSql(fifty).ok);
}

// Random token soups: the translator answers every one (ok or a Jet error)
// and never crashes or hangs.
TEST(JetSqlTranslate, TokenSoupNeverCrashes)
{
    static const char *const pieces[] = {
        "SELECT", "FROM", "WHERE", "INTO", "DELETE", "UPDATE", "SET", "INSERT", "VALUES", "*", "t", "[a b]", "\"x\"",
        "'y", "#1/2/2003#", "#bad#", "(", ")", ",", ".", "!", "=", "<>", "+", "&", "\\", "Mod", "Not", "And", "Or",
        "Like", "Is", "Null", "Between", "In", "LEFT", "RIGHT", "INNER", "JOIN", "ON", "IIF(", "FORMAT(", "TOP",
        "5", "PERCENT", "DISTINCTROW", "ORDER BY", "GROUP BY", "HAVING", "UNION", ";", "PARAMETERS", "p", "Text",
        "True", "False", "-", "^", "[", "]", "\"", "#", "Exists", "AS", "x", "1.5e3", "ä", "\t",
    };
    QRandomGenerator rng(20261212);
    const int n = static_cast<int>(std::size(pieces));
    for (int round = 0; round < 4000; ++round) {
        QString sql;
        const int len = 1 + static_cast<int>(rng.bounded(18));
        if (rng.bounded(2))
            sql = QStringLiteral("SELECT ");
        for (int k = 0; k < len; ++k)
            sql += QString::fromUtf8(pieces[rng.bounded(n)]) + QLatin1Char(' ');
        const JetSqlResult r = TranslateJetSql(sql);
        if (!r.ok) {
            EXPECT_NE(r.jetError, 0) << sql.toStdString();
            EXPECT_FALSE(r.errorText.isEmpty()) << sql.toStdString();
        }
    }
}

} // namespace
