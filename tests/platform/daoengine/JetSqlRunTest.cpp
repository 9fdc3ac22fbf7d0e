// Translated Jet statements run on a small in-memory database with the Jet
// functions registered: proves the jet_* functions, LIKE and JETTEXT together
// with the translator's output.
#include "platform/daoengine/JetFunctions.h"
#include "platform/daoengine/JetSql.h"
#include "platform/ole/FormatSettings.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class JetSqlRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(RegisterJetFunctions(db), SQLITE_OK);
        // Tables as the engine declares them: text columns COLLATE JETTEXT,
        // Yes/No -1/0, dates as OLE numbers.
        Exec("CREATE TABLE Video (VideoID INTEGER PRIMARY KEY, Title TEXT COLLATE JETTEXT, Year TEXT COLLATE JETTEXT,"
             " Added REAL, Seen INTEGER, Price REAL, Notes TEXT COLLATE JETTEXT)");
        Exec("INSERT INTO Video VALUES (1, 'ÄRGER im Paradies', '1999', 36526.5, -1, 9.5, NULL),"
             " (2, 'ärger', '2004', 38367, 0, 12, 'n'), (3, 'Alien', '1979', 28856, -1, 3.25, ''),"
             " (4, 'alien', NULL, NULL, 0, NULL, 'x'), (5, 'Zulu 2', '1964', 23600, 0, 7, NULL)");
        // The All My Movies shapes.
        Exec("CREATE TABLE Genres (GenreID INTEGER PRIMARY KEY, Name TEXT COLLATE JETTEXT)");
        Exec("CREATE TABLE GenresLink (MovieID INTEGER, GenreID INTEGER)");
        Exec("INSERT INTO Genres VALUES (1, 'Drama'), (2, 'Horror'), (3, 'Comedy')");
        Exec("INSERT INTO GenresLink VALUES (10, 1), (10, 3), (11, 2)");
        Exec("CREATE TABLE images (MovieID INTEGER, Cover INTEGER, image BLOB)");
        Exec("INSERT INTO images VALUES (10, -1, x'01'), (10, 0, x'02'), (10, 0, x'03'), (11, -1, x'04')");
        Exec("CREATE TABLE Loan (LoanID INTEGER PRIMARY KEY, VideoID INTEGER, BorrowerID INTEGER)");
        Exec("CREATE TABLE Borrower (BorrowerID INTEGER PRIMARY KEY, Name TEXT COLLATE JETTEXT)");
        Exec("INSERT INTO Loan VALUES (1, 1, 1), (2, 3, 1), (3, 5, 2)");
        Exec("INSERT INTO Borrower VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy')");
    }
    void TearDown() override { sqlite3_close(db); }

    void Exec(const char *sql)
    {
        char *err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }

    // Rows as "a|b ; c|d"; NULL as "NULL"; an SQLite error as "ERROR: text".
    std::string Run(const QString &jet, const JetSqlSchema *schema = nullptr)
    {
        const JetSqlResult r = TranslateJetSql(jet, schema);
        if (!r.ok)
            return "JET " + std::to_string(r.jetError);
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = r.sql.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return std::string("PREPARE: ") + sqlite3_errmsg(db) + " in " + sql.toStdString();
        std::string out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!out.empty())
                out += " ; ";
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c)
                    out += "|";
                const unsigned char *t = sqlite3_column_text(st, c);
                out += t ? reinterpret_cast<const char *>(t) : "NULL";
            }
        }
        if (rc != SQLITE_DONE)
            out = std::string("ERROR: ") + sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return out;
    }

    sqlite3 *db = nullptr;
};

struct RunCase {
    const char *jet;
    const char *rows;
};

TEST_F(JetSqlRun, StatementsGiveJetsRows)
{
    ScopedFormatSettings fs(InvariantFormatSettings());
    const RunCase cases[] = {
        // Case-insensitive comparison, order, grouping and LIKE, all of Unicode.
        {"SELECT VideoID FROM Video WHERE Title = \"ärger\"", "2"},
        {"SELECT VideoID FROM Video WHERE Title = \"ÄRGER\" OR Title = \"ALIEN\" ORDER BY VideoID", "2 ; 3 ; 4"},
        {"SELECT VideoID FROM Video WHERE Title Like \"ärg*\" ORDER BY VideoID", "1 ; 2"},
        {"SELECT VideoID FROM Video WHERE Title Like \"* #\"", "5"},
        {"SELECT VideoID FROM Video WHERE Title Like \"[!a-m]*\"", "5"},
        {"SELECT COUNT(*) FROM Video WHERE UCase(Title) = \"alien\"", "2"},
        {"SELECT DISTINCT LCase(Left(Title, 5)) AS T FROM Video WHERE Title Like \"a*\"", "alien"},
        {"SELECT COUNT(*) AS N FROM Video GROUP BY Left(Title, 5) ORDER BY Left(Title, 5)", "2 ; 2 ; 1"},
        {"SELECT DISTINCT TOP 2 LCase(Left(Title, 5)) AS FieldValue, COUNT(*) AS CalcValue FROM Video WHERE (LEN(TRIM(Title)) > 0) GROUP BY LCase(Left(Title, 5)) ORDER BY LCase(Left(Title, 5))",
         "alien|2 ; ärger|2"},
        {"SELECT Title FROM Video WHERE VideoID < 5 ORDER BY Title, VideoID", "Alien ; alien ; ärger ; ÄRGER im Paradies"},
        // & and + with Null and numbers.
        {"SELECT Title & Notes, Notes + \"!\", Price + 1, Year + \"0101\" FROM Video WHERE VideoID IN (1, 2)",
         "ÄRGER im Paradies|NULL|10.5|19990101 ; ärgern|n!|13.0|20040101"},
        {"SELECT \"1\" + 2, 7 \\ 2, 7 Mod 3, -7 Mod 3, 7 / 2, 2 ^ 10", "3|3|1|-1|3.5|1024.0"},
        // Text functions.
        {"SELECT Left(\"abcdef\", 2), Right(\"abcdef\", 2), Mid(\"abcdef\", 3), Mid(\"abcdef\", 2, 2), Len(\"abc\"),"
         " \"[\" & Trim(\"  a b  \") & \"]\", LTrim(\" x\"), RTrim(\"x \"), UCase(\"ärger\"), LCase(\"ÄB\")",
         "ab|ef|cdef|bc|3|[a b]|x|x|ÄRGER|äb"},
        {"SELECT Left(Notes, 2), Len(Notes), Mid(\"abc\", 9) FROM Video WHERE VideoID = 1", "NULL|NULL|"},
        {"SELECT InStr(\"Das Boot\", \"BOOT\"), InStr(5, \"abcabc\", \"b\"), InStr(1, \"aB\", \"b\", 0), InStr(\"abc\", \"\")",
         "5|5|0|1"},
        {"SELECT Nz(Notes, \"-\"), IIf(Seen, \"seen\", \"new\"), IIf(Notes Is Null, 1, 2) FROM Video WHERE VideoID = 1", "-|seen|1"},
        {"SELECT Val(\" 12 34abc\"), Val(\"&H1F\"), Val(\"x\"), CStr(12), CLng(2.5), CLng(3.5), CInt(\"-7\"), CDbl(\"1.5\")",
         "1234.0|31.0|0.0|12|2|4|-7|1.5"},
        // Dates: OLE numbers, #literals#, FORMAT and the date parts.
        {"SELECT Format(Added, \"yyyymmdd\"), Year(Added), Month(Added), Day(Added) FROM Video WHERE VideoID = 2", "20050115|2005|1|15"},
        {"SELECT Format(#12/31/1999 18:05:09#, \"yyyy-mm-dd hh:nn:ss\"), Format(#2/3/2004#, \"d/m/yy\"), Format(#2/3/2004#, \"dddd mmmm\")",
         "1999-12-31 18:05:09|3/2/04|Tuesday February"},
        {"SELECT Format(1234567.891, \"#,##0.00\"), Format(5, \"000\"), Format(0.5, \"#.##\"), Format(-3, \"0;(0)\"), Format(0.25, \"Percent\")",
         "1,234,567.89|005|.5|(3)|25.00%"},
        {"SELECT LEFT(FORMAT(Added, \"yyyymmdd\"), 4) AS Y FROM Video WHERE Added >= #1/1/1999# AND Added < #2000-01-02# ORDER BY 1", "2000"},
        {"SELECT VideoID FROM Video WHERE Seen = True ORDER BY VideoID", "1 ; 3"},
        {"SELECT Title Like \"a*\" AS A, Seen = False AS B FROM Video WHERE VideoID = 3", "-1|0"},
        // The queries of the All My Movies importer.
        {"SELECT Genres.* FROM Genres, GenresLink, Genres LEFT JOIN GenresLink ON Genres.GenreID = GenresLink.GenreID WHERE GenresLink.MovieID = 10 ORDER BY Genres.Name",
         "3|Comedy ; 1|Drama"},
        {"SELECT images.* FROM images WHERE Cover = TRUE AND images.MovieID = 10", "10|-1|\x01"},
        {"SELECT COUNT(*) FROM images WHERE Cover = FALSE AND images.MovieID = 10", "2"},
        // RIGHT JOIN, TOP, TOP PERCENT.
        {"SELECT Borrower.Name, Loan.LoanID FROM Loan RIGHT JOIN Borrower ON Loan.BorrowerID = Borrower.BorrowerID ORDER BY Borrower.Name, Loan.LoanID",
         "Ann|1 ; Ann|2 ; Bob|3 ; Cy|NULL"},
        {"SELECT Loan.LoanID, Video.Title FROM (Loan INNER JOIN Video ON Loan.VideoID = Video.VideoID) RIGHT JOIN Borrower ON Loan.BorrowerID = Borrower.BorrowerID WHERE Borrower.Name = \"bob\"",
         "3|Zulu 2"},
        {"SELECT TOP 2 VideoID FROM Video ORDER BY VideoID DESC", "5 ; 4"},
        {"SELECT TOP 50 PERCENT VideoID FROM Video ORDER BY VideoID", "1 ; 2 ; 3"},
        // Run-time errors keep Jet's texts.
        {"SELECT CLng(\"abc\")", "ERROR: Type mismatch"},
        {"SELECT 1 / 0", "ERROR: Division by zero"},
        {"SELECT CInt(40000)", "ERROR: Overflow"},
        {"SELECT CStr(Notes) FROM Video WHERE VideoID = 1", "ERROR: Invalid use of Null"},
        {"SELECT Left(\"a\", -1)", "ERROR: Invalid procedure call or argument"},
    };
    for (const RunCase &c : cases)
        EXPECT_EQ(Run(QString::fromUtf8(c.jet)), c.rows) << c.jet << "\n-> " << TranslateJetSql(QString::fromUtf8(c.jet)).sql.toStdString();
}

// UCase and LCase change text as Qt's full mapping does, whichever way a
// text is worked: every code point below U+0800 among ASCII, characters
// that map to more than one ("ß" -> "SS"), others beyond, malformed bytes.
TEST_F(JetSqlRun, CaseFunctionsFollowQtsMapping)
{
    QString every;
    for (char16_t c = 0x80; c < 0x800; ++c)
        every += QChar(c);
    const QByteArray texts[] = {
        every.toUtf8(), QStringLiteral("Ärger straße ŉ İstanbul ǰ").toUtf8(), QStringLiteral("Ωmega ɐ ǅ").toUtf8(),
        QStringLiteral("x漢字\U0001D400y").toUtf8(), QByteArray("a\xC3"), QByteArray("\xC0\xAF" "b"), QByteArray("c\x80"),
    };
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT jet_ucase(?1), jet_lcase(?1), ?1", -1, &st, nullptr), SQLITE_OK);
    for (const QByteArray &t : texts) {
        sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        auto column = [st](int i) {
            return QString(static_cast<const QChar *>(sqlite3_column_text16(st, i)), sqlite3_column_bytes16(st, i) / 2);
        };
        const QString given = column(2);
        EXPECT_EQ(column(0), given.toUpper()) << t.toHex().constData();
        EXPECT_EQ(column(1), given.toLower()) << t.toHex().constData();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

TEST_F(JetSqlRun, DeleteAndUpdateChangeTheRightRows)
{
    EXPECT_EQ(Run(QStringLiteral("DELETE Loan.* FROM Loan INNER JOIN Borrower ON Loan.BorrowerID = Borrower.BorrowerID WHERE Borrower.Name = \"ANN\"")), "");
    EXPECT_EQ(Run(QStringLiteral("SELECT LoanID FROM Loan")), "3");
    EXPECT_EQ(Run(QStringLiteral("UPDATE Video SET Video.Notes = Trim(Title) & \"!\", Seen = True WHERE Title = \"zulu 2\"")), "");
    EXPECT_EQ(Run(QStringLiteral("SELECT Notes, Seen FROM Video WHERE VideoID = 5")), "Zulu 2!|-1");
    EXPECT_EQ(Run(QStringLiteral("UPDATE Borrower LEFT JOIN Loan ON Loan.BorrowerID = Borrower.BorrowerID SET Borrower.Name = Borrower.Name & \"/\" & Nz(Loan.LoanID, \"none\")")), "");
    EXPECT_EQ(Run(QStringLiteral("SELECT Name FROM Borrower ORDER BY BorrowerID")), "Ann/none ; Bob/3 ; Cy/none");
    EXPECT_EQ(Run(QStringLiteral("DELETE * FROM Borrower;")), "");
    EXPECT_EQ(Run(QStringLiteral("SELECT COUNT(*) FROM Borrower")), "0");
}

TEST_F(JetSqlRun, NowAndDateFollowTheClock)
{
    SetJetClock([] { return 45000.75; });
    EXPECT_EQ(Run(QStringLiteral("SELECT Now(), Date(), Format(Now(), \"yyyymmdd hh:nn\")")), "45000.75|45000.0|20230315 18:00");
    SetJetClock({});
    EXPECT_NE(Run(QStringLiteral("SELECT Year(Now())")), "2023");
}

} // namespace

namespace {

// Random statements from Jet pieces: whatever the translator accepts, SQLite
// must parse (name errors aside), so the emitter never writes broken SQL
// (a "--" comment, an integer read as a column position, a bad join).
QString RandomFrom(QRandomGenerator &rng, int depth)
{
    static const char *const tables[] = {"Video", "Loan", "Borrower", "[Video]", "Loan AS l", "Borrower b"};
    static const char *const joins[] = {" INNER JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " LEFT OUTER JOIN "};
    auto primary = [&]() -> QString {
        const int k = static_cast<int>(rng.bounded(depth > 1 ? 6 : 8));
        if (k < 6)
            return QString::fromLatin1(tables[k]);
        if (k == 6)
            return QLatin1Char('(') + RandomFrom(rng, depth + 1) + QLatin1Char(')');
        return QStringLiteral("(SELECT * FROM Genres) AS q");
    };
    QString s = primary();
    for (int j = static_cast<int>(rng.bounded(3)); j > 0; --j)
        s += QString::fromLatin1(joins[rng.bounded(4)]) + primary() + QStringLiteral(" ON 1 = 1");
    return s;
}

// The tables of the test database as the translator's schema.
class TestSchema : public JetSqlSchema
{
public:
    explicit TestSchema(sqlite3 *db) : FDb(db) {}
    bool TableColumns(QString &name, std::vector<JetSqlColumn> &columns) const override
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(FDb, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr);
        const QByteArray n = name.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            columns.push_back(JetSqlColumn{QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), 0});
        sqlite3_finalize(st);
        return !columns.empty();
    }
    bool QuerySql(QString &, QString &) const override { return false; }

private:
    sqlite3 *FDb;
};

} // namespace

TEST_F(JetSqlRun, AcceptedStatementsAlwaysParseInSqlite)
{
    static const char *const pieces[] = {
        "VideoID", "Title", "[Title]", "Video.Year", "\"s\"", "1", "2.5", "#1/2/2003#", "(", ")", ",", "=", "<>", "<",
        "+", "-", "*", "/", "&", "\\", "Mod", "^", "Not", "And", "Or", "Like \"a*\"", "Is Null", "Is Not Null",
        "Between 1 And 2", "In (1, \"x\")", "IIF(Seen, 1, \"a\")", "LEFT(Title, 1)", "FORMAT(Added, \"yyyymmdd\")",
        "True", "False", "- True", "- -2", "Null", "Exists (SELECT * FROM Genres)", "(SELECT COUNT(*) FROM Genres)", "Nz(Notes)"};
    static const char *const heads[] = {"SELECT VideoID FROM Video WHERE ", "SELECT DISTINCT TOP 3 VideoID, ",
                                        "UPDATE Video SET Notes = ", "DELETE FROM Video WHERE ",
                                        "SELECT Title FROM Video ORDER BY ", "SELECT COUNT(*) FROM Video GROUP BY ",
                                        "SELECT TOP 2 Title, Video.* FROM Video ORDER BY ",
                                        "SELECT TOP 20 PERCENT * FROM Video, Loan ORDER BY ",
                                        "SELECT DISTINCTROW Video.Title FROM Video INNER JOIN Loan ON Video.VideoID = Loan.VideoID WHERE "};
    QRandomGenerator rng(4711);
    const TestSchema schema(db);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QString jet;
        if (round % 3 == 0) {
            jet = QStringLiteral("SELECT * FROM ") + RandomFrom(rng, 0);
            for (int e = static_cast<int>(rng.bounded(3)); e > 0; --e)
                jet += QStringLiteral(", ") + RandomFrom(rng, 0);
        } else {
            jet = QString::fromLatin1(heads[rng.bounded(static_cast<int>(std::size(heads)))]);
            for (int k = 1 + static_cast<int>(rng.bounded(7)); k > 0; --k)
                jet += QString::fromUtf8(pieces[rng.bounded(static_cast<int>(std::size(pieces)))]) + QLatin1Char(' ');
            if (jet.startsWith(QLatin1String("SELECT DISTINCT")))
                jet += QStringLiteral(" FROM Video");
        }
        const JetSqlResult r = TranslateJetSql(jet);
        if (!r.ok)
            continue;
        ++accepted;
        // With the schema, names resolve (or are parameters) and TOP and
        // DISTINCTROW take their other shapes: no name SQLite lacks.
        const JetSqlResult named = TranslateJetSql(jet, &schema);
        for (const JetSqlResult *t : {&r, &named}) {
            if (!t->ok)
                continue;
            sqlite3_stmt *st = nullptr;
            const QByteArray sql = t->sql.toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
                const std::string msg = sqlite3_errmsg(db);
                const bool nameError = (t == &r && msg.find("no such column") != std::string::npos) ||
                                       msg.find("ambiguous") != std::string::npos ||
                                       msg.find("more than once") != std::string::npos;
                EXPECT_TRUE(nameError) << jet.toStdString() << "\n-> " << sql.toStdString() << "\n" << msg;
            }
            sqlite3_finalize(st);
        }
    }
    EXPECT_GT(accepted, 1000);
}

// TOP in a SELECT of a UNION limits that SELECT, as in Jet (not the union):
// ranked by the union's ORDER BY with the ties of the last row, or exactly
// n rows without an ORDER BY or without the schema.
TEST_F(JetSqlRun, TopInAUnionLimitsItsOwnSelect)
{
    const TestSchema schema(db);
    const RunCase named[] = {
        {"SELECT TOP 1 Title FROM Video UNION ALL SELECT TOP 2 Name FROM Borrower ORDER BY Title DESC",
         "Zulu 2 ; Cy ; Bob"},
        {"SELECT TOP 1 Seen FROM Video UNION ALL SELECT TOP 2 BorrowerID FROM Borrower ORDER BY Seen", "-1 ; -1 ; 1 ; 2"},
        {"SELECT TOP 40 PERCENT VideoID FROM Video UNION SELECT TOP 1 BorrowerID + 10 FROM Borrower ORDER BY VideoID DESC",
         "13 ; 5 ; 4"},
        {"SELECT Name FROM Borrower UNION ALL SELECT TOP 1 Title FROM Video WHERE VideoID > 2 ORDER BY Name DESC",
         "Zulu 2 ; Cy ; Bob ; Ann"},
        // "Alien" and "alien" tie as the first row.
        {"SELECT COUNT(*) FROM (SELECT Name FROM Borrower UNION ALL SELECT TOP 1 Title FROM Video ORDER BY Name)", "5"},
        {"SELECT COUNT(*) FROM (SELECT TOP 2 Name FROM Borrower UNION ALL SELECT Title FROM Video ORDER BY Name)", "7"},
    };
    for (const RunCase &c : named)
        EXPECT_EQ(Run(QString::fromUtf8(c.jet), &schema), c.rows)
            << c.jet << "\n-> " << TranslateJetSql(QString::fromUtf8(c.jet), &schema).sql.toStdString();
    for (const JetSqlSchema *s : {static_cast<const JetSqlSchema *>(&schema), static_cast<const JetSqlSchema *>(nullptr)}) {
        EXPECT_EQ(Run(QStringLiteral("SELECT COUNT(*) FROM (SELECT TOP 2 VideoID FROM Video UNION ALL "
                                     "SELECT TOP 1 BorrowerID FROM Borrower)"), s), "3");
        EXPECT_EQ(Run(QStringLiteral("SELECT COUNT(*) FROM (SELECT TOP 2 Name FROM Borrower UNION ALL "
                                     "SELECT TOP 50 PERCENT Title FROM Video)"), s), "5");
    }
}
