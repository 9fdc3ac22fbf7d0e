// Jet DDL on the catalogue (see DaoDdl.h).
//
// Grammar taken:
//   CREATE TABLE t ( item [, item]... )
//     item: column | [CONSTRAINT c] PRIMARY KEY (cols) | [CONSTRAINT c] UNIQUE (cols)
//     column: name type [(n [, m])] [NOT NULL | NULL | DEFAULT literal
//             | [CONSTRAINT c] PRIMARY KEY | [CONSTRAINT c] UNIQUE | WITH COMP[RESSION]]...
//   CREATE [UNIQUE] INDEX i ON t (col [ASC|DESC], ...) [WITH PRIMARY | DISALLOW NULL | IGNORE NULL]...
//   DROP TABLE t;  DROP INDEX i ON t
//   ALTER TABLE t ADD [COLUMN] column
#include "platform/daoengine/DaoDdl.h"

namespace daoengine {

namespace {

struct Tok {
    enum Kind { Word, Name, Number, String, Punct, End } kind;
    QString text;
};

std::vector<Tok> Tokenize(const QString &s)
{
    std::vector<Tok> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString t;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close == QLatin1Char('"') && i + 1 < n && s[i + 1] == close) {
                        t += close;
                        i += 2;
                        continue;
                    }
                    break;
                }
                t += s[i++];
            }
            ++i;
            out.push_back({Tok::Name, t});
        } else if (c == QLatin1Char('\'')) {
            QString t;
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        t += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    break;
                }
                t += s[i++];
            }
            ++i;
            out.push_back({Tok::String, t});
        } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Tok::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else {
            out.push_back({Tok::Punct, QString(c)});
            ++i;
        }
    }
    out.push_back({Tok::End, QString()});
    return out;
}

class DdlParser
{
public:
    DdlParser(DbState &db, const QString &sql) : FDb(db), FToks(Tokenize(sql)) {}

    void Run()
    {
        if (Accept("CREATE")) {
            if (Accept("TABLE"))
                return CreateTable();
            const bool unique = Accept("UNIQUE");
            if (Accept("INDEX"))
                return CreateIndex(unique);
            ThrowJet(3290);
        }
        if (Accept("DROP")) {
            FError = 3295;
            if (Accept("TABLE")) {
                const QString t = Name();
                End();
                if (!FDb.catalog->FindTable(t))
                    ThrowJet(3376, {t});
                FDb.catalog->DropTable(t);
                return;
            }
            if (Accept("INDEX")) {
                const QString i = Name();
                Expect("ON");
                const QString t = Name();
                End();
                FDb.catalog->DropIndex(t, i);
                return;
            }
            ThrowJet(3295);
        }
        if (Accept("ALTER")) {
            FError = 3293;
            Expect("TABLE");
            const QString t = Name();
            if (!FDb.catalog->FindTable(t))
                ThrowJet(kErrObjectNotFound, {t});
            if (Accept("ADD")) {
                Accept("COLUMN");
                std::vector<IndexDef> idx;
                const ColumnDef c = Column(idx);
                End();
                FDb.catalog->AddColumn(t, c);
                for (const IndexDef &d : idx)
                    FDb.catalog->AddIndex(t, d);
                return;
            }
            ThrowJet(kErrNotSupported);
        }
        ThrowJet(kErrNotSupported);
    }

private:
    const Tok &Cur() const { return FToks[FPos]; }
    bool IsWord(const char *w) const
    {
        return Cur().kind == Tok::Word && Cur().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool Accept(const char *w)
    {
        if (!IsWord(w))
            return false;
        ++FPos;
        return true;
    }
    bool AcceptP(char p)
    {
        if (Cur().kind != Tok::Punct || Cur().text != QLatin1Char(p))
            return false;
        ++FPos;
        return true;
    }
    void Expect(const char *w)
    {
        if (!Accept(w))
            ThrowJet(FError);
    }
    void ExpectP(char p)
    {
        if (!AcceptP(p))
            ThrowJet(FError);
    }
    QString Name()
    {
        if (Cur().kind != Tok::Word && Cur().kind != Tok::Name)
            ThrowJet(FError);
        return FToks[FPos++].text;
    }
    void End()
    {
        AcceptP(';');
        if (Cur().kind != Tok::End)
            ThrowJet(FError);
    }
    std::vector<IndexFieldDef> ColumnList()
    {
        std::vector<IndexFieldDef> cols;
        ExpectP('(');
        do {
            IndexFieldDef f;
            f.name = Name();
            if (Accept("DESC"))
                f.descending = true;
            else
                Accept("ASC");
            cols.push_back(f);
        } while (AcceptP(','));
        ExpectP(')');
        return cols;
    }

    ColumnDef Column(std::vector<IndexDef> &indexes)
    {
        FError = 3292;
        ColumnDef c;
        c.name = Name();
        const QString type = Name().toUpper();
        int size = -1;
        if (AcceptP('(')) {
            if (Cur().kind != Tok::Number)
                ThrowJet(3292);
            size = FToks[FPos++].text.toInt();
            while (AcceptP(','))
                ++FPos;
            ExpectP(')');
        }
        auto is = [&](std::initializer_list<const char *> names) {
            for (const char *n : names)
                if (type == QLatin1String(n))
                    return true;
            return false;
        };
        if (is({"TEXT", "CHAR", "VARCHAR", "ALPHANUMERIC", "STRING", "NCHAR", "NVARCHAR", "CHARACTER", "NTEXT"}))
            c.type = size < 0 && (type == QLatin1String("NTEXT")) ? 12 : 10;
        else if (is({"MEMO", "LONGTEXT", "LONGCHAR", "NOTE"}))
            c.type = 12;
        else if (is({"BYTE", "TINYINT", "INTEGER1"}))
            c.type = 2;
        else if (is({"SHORT", "SMALLINT", "INTEGER2"}))
            c.type = 3;
        else if (is({"LONG", "INT", "INTEGER", "INTEGER4"}))
            c.type = 4;
        else if (is({"COUNTER", "AUTOINCREMENT", "IDENTITY"})) {
            c.type = 4;
            c.attributes = 1 | 16;
        } else if (is({"SINGLE", "REAL", "FLOAT4", "IEEESINGLE"}))
            c.type = 6;
        else if (is({"DOUBLE", "FLOAT", "FLOAT8", "NUMBER", "IEEEDOUBLE"}))
            c.type = 7;
        else if (is({"NUMERIC", "DECIMAL", "DEC"}))
            c.type = 20;
        else if (is({"CURRENCY", "MONEY"}))
            c.type = 5;
        else if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP"}))
            c.type = 8;
        else if (is({"BIT", "YESNO", "LOGICAL", "LOGICAL1", "BOOLEAN"}))
            c.type = 1;
        else if (is({"BINARY", "VARBINARY"}))
            c.type = 9;
        else if (is({"LONGBINARY", "OLEOBJECT", "IMAGE", "GENERAL"}))
            c.type = 11;
        else if (is({"GUID", "UNIQUEIDENTIFIER"}))
            c.type = 15;
        else
            ThrowJet(3292);
        if (c.type == 10)
            c.size = size > 0 ? std::min(size, 255) : 255;
        else if (c.type == 9)
            c.size = size > 0 ? std::min(size, 510) : 510;
        else
            c.size = DefaultSizeOf(c.type);
        if (!(c.attributes & 16))
            c.attributes = c.type == 10 || c.type == 9 ? 2 : 1;
        for (;;) {
            if (Accept("NOT")) {
                Expect("NULL");
                c.required = true;
            } else if (Accept("NULL")) {
            } else if (Accept("DEFAULT")) {
                const Tok &t = FToks[FPos++];
                c.defaultValue = t.kind == Tok::String ? QLatin1Char('"') + t.text + QLatin1Char('"') : t.text;
            } else if (Accept("WITH")) {
                if (!Accept("COMPRESSION"))
                    Expect("COMP");
            } else if (IsWord("CONSTRAINT") || IsWord("PRIMARY") || IsWord("UNIQUE")) {
                QString cname;
                if (Accept("CONSTRAINT"))
                    cname = Name();
                IndexDef d;
                if (Accept("PRIMARY")) {
                    Expect("KEY");
                    d.primary = d.unique = d.required = true;
                    d.name = cname.isEmpty() ? QStringLiteral("PrimaryKey") : cname;
                } else if (Accept("UNIQUE")) {
                    d.unique = true;
                    d.name = cname.isEmpty() ? QStringLiteral("Index_") + c.name : cname;
                } else {
                    ThrowJet(3289);
                }
                d.fields.push_back({c.name, false});
                indexes.push_back(d);
            } else {
                break;
            }
        }
        return c;
    }

    void CreateTable()
    {
        FError = 3290;
        TableDef def;
        def.name = Name();
        if (FDb.catalog->FindTable(def.name))
            ThrowJet(kErrTableExists, {def.name});
        ExpectP('(');
        do {
            if (IsWord("CONSTRAINT") || IsWord("PRIMARY") || (IsWord("UNIQUE") && FToks[FPos + 1].kind == Tok::Punct)) {
                FError = 3289;
                QString cname;
                if (Accept("CONSTRAINT"))
                    cname = Name();
                IndexDef d;
                if (Accept("PRIMARY")) {
                    Expect("KEY");
                    d.primary = d.unique = d.required = true;
                    d.name = cname.isEmpty() ? QStringLiteral("PrimaryKey") : cname;
                } else if (Accept("UNIQUE")) {
                    d.unique = true;
                    d.name = cname;
                } else {
                    ThrowJet(3289);
                }
                d.fields = ColumnList();
                if (d.name.isEmpty())
                    d.name = QStringLiteral("Index_") + d.fields.front().name;
                def.indexes.push_back(d);
            } else {
                def.columns.push_back(Column(def.indexes));
            }
            FError = 3290;
        } while (AcceptP(','));
        ExpectP(')');
        End();
        for (ColumnDef &c : def.columns)
            c.allowZeroLength = false;
        FDb.catalog->CreateTable(def);
    }

    void CreateIndex(bool unique)
    {
        FError = 3291;
        IndexDef d;
        d.unique = unique;
        d.name = Name();
        Expect("ON");
        const QString table = Name();
        d.fields = ColumnList();
        if (Accept("WITH")) {
            do {
                if (Accept("PRIMARY")) {
                    d.primary = d.unique = d.required = true;
                } else if (Accept("DISALLOW")) {
                    Expect("NULL");
                    d.required = true;
                } else if (Accept("IGNORE")) {
                    Expect("NULL");
                    d.ignoreNulls = true;
                } else {
                    ThrowJet(3291);
                }
            } while (!IsWord("") && Cur().kind == Tok::Word);
        }
        End();
        if (!FDb.catalog->FindTable(table))
            ThrowJet(kErrObjectNotFound, {table});
        FDb.catalog->AddIndex(table, d);
    }

    DbState &FDb;
    std::vector<Tok> FToks;
    size_t FPos = 0;
    int FError = 3290;
};

}  // namespace

void ExecuteJetDdl(DbState &db, const QString &ddl)
{
    db.CheckOpen();
    if (db.conn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    DdlParser(db, ddl).Run();
}

}  // namespace daoengine
